// The default UPS handler and the Q1-family drivers on the tbUps shape: what each reply
// decodes to, which replies are refused, the read-once rating and identification, commands,
// display keys, and what one update stores in the host's tables.
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "PointItem.h"
#include "Q1Ups.h"
#include "QxPlatform.h"
#include "ScriptChannel.h"
#include "SleepLog.h"
#include "TestDb.h"
#include "gtest/gtest.h"
#include "ups/SMUps.h"
#include "ups/SMUpsEast.h"
#include "ups/SMUpsGXGD.h"

namespace {

// A reference to the shared sleep log that the RecordSleeps environment fills. Rig clears it after
// construction, and the wait tests clear it again before the poll they measure, so only that
// poll's sleeps are compared.
std::vector<int>& g_sleeps = qxtest::Sleeps();
// Registering at static initialisation puts the sleep recorder in place before any test runs.
// gtest takes ownership of the environment object, so it is never deleted here.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new qxtest::RecordSleeps);

using Dialect = qxsim::Q1Ups::Dialect;

// Maps a dialect to its handler class. Every dialect other than East and GXGD, including kDefault,
// gets the plain CSMUps. The caller owns the returned object, and the callers here hold it in a
// unique_ptr.
CSMUpsTbUps* NewHandler(Dialect d) {
    switch (d) {
    case Dialect::kEast: return new CSMUpsEast;
    case Dialect::kGxgd: return new CSMUpsGXGD;
    default: return new CSMUps;
    }
}

// A scripted channel whose writes the simulated device answers.
struct UpsChannel : qxtest::ScriptChannel {
    // The responder captures the device by reference, so the channel must not outlive the device.
    // Each reply is the device's answer to the written bytes taken as text, turned back into
    // bytes.
    explicit UpsChannel(qxsim::Q1Ups& dev) {
        SetResponder([&dev](const qxtest::Bytes& request) {
            std::string reply = dev.Feed(std::string(request.begin(), request.end()));
            return qxtest::Bytes(reply.begin(), reply.end());
        });
    }
    // Returns the i-th recorded write as text, so a request can be compared with a literal such as
    // "Q1\r\n".
    std::string Write(size_t i) const {
        const qxtest::Bytes& b = Written().at(i);
        return std::string(b.begin(), b.end());
    }
    // Joins every write in order. A command that sends nothing therefore compares equal to "".
    std::string AllWritten() const {
        std::string s;
        for (const qxtest::Bytes& b : Written()) s.append(b.begin(), b.end());
        return s;
    }
};

// One handler, one point, one simulated device behind an in-memory channel.
struct Rig {
    // Members are built in declaration order: dev, then ch, which needs dev, then item, then h.
    // DoItem makes the item the handler's current point, and clearing the sleeps drops anything
    // recorded during setup.
    explicit Rig(Dialect d = Dialect::kDefault, int type = 0x300)
        : dev(d), ch(dev), item(7, type), h(NewHandler(d)) {
        item.Name("UPS-A").Port(1).Addr(1);
        h->DoItem(item, 0);
        g_sleeps.clear();
    }
    // The wait argument goes straight to DataGet. The wait tests show how it turns into sleeps for
    // each dialect.
    int Poll(int wait = 0) { return h->DataGet(&ch, 1, wait); }
    // Fields whose values stand for text are read back through TextOfVal, as the company, model
    // and version checks do.
    std::string Text(int field) { return qxhost::TextOfVal(h->DataVal(field)); }

    // The declaration order of these four members matters: ch keeps a reference to dev, and h is
    // given item through DoItem.
    qxsim::Q1Ups dev;
    UpsChannel ch;
    qxhost::PointItem item;
    std::unique_ptr<CSMUpsTbUps> h;
};

// Field numbers by name, for readable expectations.
struct Expect {
    // A field number from the kUps constants or a raw index such as 34 or 35.
    int fld;
    int value;
};

// Uses EXPECT rather than ASSERT so every mismatching field of a case is reported. Each message
// names the case and the field.
void ExpectFields(CSMUpsTbUps& h, const std::vector<Expect>& want, const std::string& what) {
    for (const Expect& e : want) EXPECT_EQ(e.value, h.DataVal(e.fld)) << what << " field " << e.fld;
}

// Compares texts as hex so that CR, NUL and two-byte characters show plainly when an expectation
// fails.
std::string Hex(const char* s) { return ::Hex(std::string(s)); }

}  // namespace

// ---------------------------------------------------------------- construction

TEST(UpsTbUps, EachHandlerStartsWithItsTypeNoteAndBatteryDefaults) {
    // One row per handler: its dialect, the type number it reports, and its note text.
    struct Case {
        Dialect d;
        int type;
        const char* note;
    } cases[] = {
        {Dialect::kDefault, 0x300, "RE-RIRA"},
        {Dialect::kEast, 0x306, "QXUPS-EAST"},
        {Dialect::kGxgd, 0x310, "RE-RIRA"},
    };
    // Each handler starts with 35 fields. Pbatt is preset to 1000 and Mbatt to 120, while fields
    // 34 and 35 and the input voltage start at zero.
    for (const Case& c : cases) {
        std::unique_ptr<CSMUpsTbUps> h(NewHandler(c.d));
        EXPECT_EQ(c.type, h->GetType());
        EXPECT_STREQ(c.note, h->GetNote());
        EXPECT_EQ(35, h->DataSize());
        EXPECT_EQ(1000, h->DataVal(kUpsPbatt));
        EXPECT_EQ(120, h->DataVal(kUpsMbatt));
        // Fields 34 and 35 are later set to 1 once the identification and the rating have been
        // read, so both start unread.
        EXPECT_EQ(0, h->DataVal(34));
        EXPECT_EQ(0, h->DataVal(35));
        EXPECT_EQ(0, h->DataVal(kUpsVin1));
        // The company text starts empty until an identification reply or the point name fills it.
        EXPECT_EQ("", std::string(qxhost::TextOfVal(h->DataVal(kUpsCompany))));
    }
}

// ---------------------------------------------------------------- the scanner and trimmer

TEST(UpsTbUps, ScannerSplitsOnItsSeparatorsAndStopsAtMax) {
    // text is scanned from pos, at most max numbers are stored, seps lists the characters that end
    // a field, and scale multiplies each number.
    struct Case {
        const char* text;
        int max;
        const char* seps;
        int32_t scale;
        std::vector<int> want;
        // The position the scanner leaves in pos. In the first row, "(1.5  2/3.25 abc" stops at
        // index 13, the start of "abc", once three numbers are stored.
        int posAfter;
    } cases[] = {
        // several separators in a row end one field only; pos stops on the next field
        {"(1.5  2/3.25 abc", 3, " /\r", 100, {150, 200, 325}, 13},
        // a field not ended by a separator before the end is not stored
        {"(1 2 3", 5, " /\r", 100, {100, 200}, 5},
        // a number is taken as the unit wrote it: 2.26 and 33.8 in hundredths are 226 and
        // 3380, not the 225 and 3379 of their double products; decimals beyond the scale's
        // round to the nearest (halves away from zero), never cut off
        {"(2.26\r", 1, " /\r", 100, {226}, 6},
        {"(33.8 2.259 -2.255\r", 3, " /\r", 100, {3380, 226, -226}, 19},
        // the East dialect separates on '+' and counts tenths
        {"(1+2.55+3\r", 4, " /+\r", 10, {10, 26, 30}, 10},
        {"(27.46+50.04\r", 2, " /+\r", 10, {275, 500}, 13},
        // a field that opens with no number counts 0, as the unit's text reads
        {"(x 5\r", 2, " /\r", 10, {0, 50}, 5},
        {"(27.4+33.8\r", 2, " /+\r", 10, {274, 338}, 11},
        // a number out of the int range stops the scan at its field
        {"(1 1e30 2\r", 3, " /\r", 100, {100}, 3},
        {"(1 nan 2\r", 3, " /\r", 100, {100}, 3},
    };
    // Starting at pos 1 skips the opening bracket, as the handlers do with their status lines.
    for (const Case& c : cases) {
        int out[16] = {0};
        int pos = 1;
        // The scanner returns how many numbers it stored. In "(1 2 3" the final "3" reaches the
        // text's end with no separator, so only 100 and 200 are stored and pos stays at 5.
        int n = CSMUpsTbUps::ScanNumbers(out, c.text, pos, (int)strlen(c.text), c.max, c.seps,
                                         c.scale);
        // ASSERT so that a wrong count never reads past the numbers actually stored in out.
        ASSERT_EQ((int)c.want.size(), n) << c.text;
        for (int i = 0; i < n; i++) EXPECT_EQ(c.want[i], out[i]) << c.text << " #" << i;
        EXPECT_EQ(c.posAfter, pos) << c.text;
    }
}

// Only spaces at either end are dropped, and only within the first n bytes. " A B  xyz" with n 6
// sees " A B  " and keeps "A B". A leading tab stays.
TEST(UpsTbUps, TrimmerDropsOnlyOuterSpaces) {
    struct Case {
        const char* text;
        int n;
        const char* want;
    } cases[] = {
        {"  ABC  ", 7, "ABC"},
        {"       ", 7, ""},
        {" A B  xyz", 6, "A B"},
        {"\tAB ", 4, "\tAB"},
    };
    for (const Case& c : cases) {
        char out[16];
        // The return value is the trimmed length, and out receives the trimmed text ending in a
        // NUL.
        EXPECT_EQ((int)strlen(c.want), CSMUpsTbUps::IvalTrim(out, c.text, c.n)) << c.text;
        EXPECT_STREQ(c.want, out);
    }
}

// ---------------------------------------------------------------- requests

TEST(UpsTbUps, StatusRequestFollowsTheVariant) {
    // The status request depends on the dialect and the point's variant. The default handler sends
    // "Q1\r\n" for 0, "Q6\r\n" for 1, "QGS\r" for 2 and "Q1\r" for 3, and falls back to "Q1\r\n"
    // for unlisted variants such as 9. East always sends "Q1\r".
    struct Case {
        Dialect d;
        int variant;
        const char* request;
    } cases[] = {
        {Dialect::kDefault, 0, "Q1\r\n"}, {Dialect::kDefault, 1, "Q6\r\n"},
        {Dialect::kDefault, 2, "QGS\r"},  {Dialect::kDefault, 3, "Q1\r"},
        {Dialect::kDefault, 9, "Q1\r\n"}, {Dialect::kEast, 0, "Q1\r"},
        {Dialect::kEast, 1, "Q1\r"},      {Dialect::kGxgd, 0, "Q1\r\n"},
        {Dialect::kGxgd, 1, "Q6\r\n"},    {Dialect::kGxgd, 3, "Q1\r\n"},
    };
    for (const Case& c : cases) {
        Rig r(c.d);
        r.item.Variant(c.variant);
        // A silent device never answers, so the poll fails with 0. The first write is still
        // recorded and can be checked.
        r.dev.silent = true;
        EXPECT_EQ(0, r.Poll());
        ASSERT_FALSE(r.ch.Written().empty());
        EXPECT_EQ(c.request, r.ch.Write(0)) << c.d << "/" << c.variant;
    }
}

// With no DoItem call there is no current point, yet the default handler still polls with its
// variant-0 request and succeeds.
TEST(UpsTbUps, DefaultHandlerWithoutPointAsksQ1) {
    qxsim::Q1Ups dev;
    UpsChannel ch(dev);
    CSMUps h;
    EXPECT_EQ(1, h.DataGet(&ch, 1, 0));
    EXPECT_EQ("Q1\r\n", ch.Write(0));
}

TEST(UpsTbUps, DefaultHandlerAsksQ2FAndIOnFirstPollThenOnlyQ2) {
    Rig r;
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ((std::vector<std::string>{"Q1", "Q2", "F", "I"}), r.dev.requests);
    EXPECT_EQ(4, r.ch.Purges());  // stale input goes before each request
    r.dev.requests.clear();
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ((std::vector<std::string>{"Q1", "Q2"}), r.dev.requests);
}

TEST(UpsTbUps, EastAsksG1G3ThenRatingAndIdentificationOnce) {
    Rig r(Dialect::kEast, 0x306);
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ((std::vector<std::string>{"Q1", "G1", "G3", "F", "I"}), r.dev.requests);
    EXPECT_EQ(5, r.ch.Purges());  // stale input goes before each request
    r.dev.requests.clear();
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ((std::vector<std::string>{"Q1", "G1", "G3"}), r.dev.requests);
}

// Ext1 of 1000 is the GXGD battery scale of 1.0, in thousandths as the decode cases show. GXGD
// never asks for a rating or identification, so fields 34 and 35 stay 0.
TEST(UpsTbUps, GxgdAsksTheStatusAlone) {
    Rig r(Dialect::kGxgd, 0x310);
    r.item.Ext(1000, 0);
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ((std::vector<std::string>{"Q1"}), r.dev.requests);
    EXPECT_EQ(1, r.ch.Purges());  // stale input goes before the request
    EXPECT_EQ(0, r.h->DataVal(34));
    EXPECT_EQ(0, r.h->DataVal(35));
}

// Bytes waiting before the request (the end of a line that came late, noise) are purged: the
// poll reads the unit's own reply.
TEST(UpsTbUps, GxgdDropsStaleInputBeforeItsRequest) {
    // The stale inputs are a line's tail, a whole status line with other readings, and a single
    // zero byte.
    for (const char* stale : {"00000001\r", "(999.9 999.9 999.9 099 60.0 9.99 99.9 11111111\r", "\x00"}) {
        Rig r(Dialect::kGxgd, 0x310);
        r.item.Ext(1000, 0);
        // A NUL literal is an empty C string, so the lone zero byte is built explicitly.
        r.ch.Inject(qxtest::TextBytes(stale[0] ? stale : std::string(1, '\0')));
        ASSERT_EQ(1, r.Poll()) << stale;
        // 2300 is the simulated unit's own reading. The stale line's 999.9 would have made it
        // 9999.
        EXPECT_EQ(2300, r.h->DataVal(kUpsVout)) << stale;
    }
}

// The device's every reply cut where `cuts` says (positions past a reply's end left out),
// after `noise`, each piece one read: as a serial server or a slow line hands it over.
struct PiecesChannel : UpsChannel {
    // Cut positions are counted within the reply. The noise is prepended to every reply, so each
    // cut is shifted by the noise length.
    PiecesChannel(qxsim::Q1Ups& dev, std::vector<size_t> cuts, std::string noise)
        : UpsChannel(dev), m_dev(dev), m_cuts(std::move(cuts)), m_noise(std::move(noise)) {
        // Clears the base responder so the only replies are the chunks this Write queues.
        SetResponder(nullptr);
    }
    using qxtest::ScriptChannel::Write;
    // The device answers the request, and the answer is split into chunks that are queued before
    // the base Write records the request. For noise "\0\r\n" and cut 15, the first chunk holds the
    // three noise bytes and 15 reply bytes, and the second chunk holds the rest.
    int Write(const unsigned char* buffer, int length) override {
        const std::string reply = m_dev.Feed(std::string(buffer, buffer + length));
        std::vector<qxtest::Bytes> chunks;
        // An empty answer queues no chunks, so a silent device gives nothing to read.
        if (!reply.empty()) {
            const std::string all = m_noise + reply;
            size_t from = 0;
            for (size_t cut : m_cuts) {
                // A cut at or past the reply's end ends the splitting. Because the cuts are listed
                // in ascending order, no later cut could apply either.
                if (cut + m_noise.size() >= all.size()) break;
                chunks.push_back(qxtest::TextBytes(all.substr(from, cut + m_noise.size() - from)));
                from = cut + m_noise.size();
            }
            // Whatever follows the last cut that applied goes as the final chunk. With no cut
            // applied, that is the whole reply.
            chunks.push_back(qxtest::TextBytes(all.substr(from)));
        }
        ReplyChunks(chunks);
        return qxtest::ScriptChannel::Write(buffer, length);
    }
    qxsim::Q1Ups& m_dev;
    std::vector<size_t> m_cuts;
    std::string m_noise;
};

// A serial server or a slow line hands every reply line over in pieces, cut anywhere, perhaps
// after noise: each line is gathered whole to its CR from its opening character, and the poll
// reads what the replies given whole give (status, follow-ups, rating and identification).
TEST(UpsTbUps, RepliesInPiecesAreGatheredWhole) {
    struct Pieces {
        const char* what;
        std::vector<size_t> cuts;
        std::string noise;
    } pieces[] = {
        {"1+rest", {1}, ""},
        {"10+rest", {10}, ""},
        {"all but the CR", {46}, ""},
        {"3+17+rest", {3, 20}, ""},
        {"noise, 15+rest", {15}, std::string("\0\r\n", 3)},
    };
    struct Kind {
        Dialect d;
        int type;
    } kinds[] = {{Dialect::kDefault, 0x300}, {Dialect::kEast, 0x306}, {Dialect::kGxgd, 0x310}};
    // For each dialect, a reference rig is polled with whole replies. Its requests and fields are
    // what every cut pattern must reproduce.
    for (const Kind& k : kinds) {
        Rig whole(k.d, k.type);
        whole.item.Ext(1000, 0);
        ASSERT_EQ(1, whole.Poll());
        // Each cut pattern gets a new device, channel, point and handler, so no kept rating,
        // identification or leftover input carries over between patterns.
        for (const Pieces& p : pieces) {
            qxsim::Q1Ups dev(k.d);
            PiecesChannel ch(dev, p.cuts, p.noise);
            qxhost::PointItem item(7, k.type);
            item.Name("UPS-A").Port(1).Addr(1).Ext(1000, 0);
            std::unique_ptr<CSMUpsTbUps> h(NewHandler(k.d));
            h->DoItem(item, 0);
            ASSERT_EQ(1, h->DataGet(&ch, 1, 0)) << k.d << " " << p.what;
            // The requests must match in kind and order. A follow-up must not be skipped or
            // repeated because its reply came in pieces.
            EXPECT_EQ(whole.dev.requests, dev.requests) << k.d << " " << p.what;
            // Fields 1 to 35 are compared. The identification fields are compared as texts through
            // TextOfVal, because their values point into each handler's own storage.
            for (int f = 1; f <= 35; f++) {
                if (f >= kUpsCompany && f <= kUpsVersion)
                    EXPECT_EQ(whole.Text(f), qxhost::TextOfVal(h->DataVal(f))) << k.d << " " << p.what << " field " << f;
                else
                    EXPECT_EQ(whole.h->DataVal(f), h->DataVal(f)) << k.d << " " << p.what << " field " << f;
            }
        }
    }
}

// Every reply line of the Q1 family is read whole by ReadLine, in one piece or in pieces,
// whatever came before it: the status line "(", the rating and identification lines "#", the
// East's G1 and G3 lines "!", each through its CR; a LF after the CR is no part of it. A line
// whose CR never came is no line.
TEST(UpsTbUps, ReadLineTakesEveryReplyLine) {
    // A full status line: a bracket, seven numbers, eight status characters and a CR.
    const std::string status = "(230.0 000.0 229.5 012 50.0 2.25 30.0 00001001\r";
    const std::string rating = "#220.0 004 024.0 50.0\r";
    const std::string g1 = "!0 100 045 012 0 0 0 50.0\r";
    const struct {
        const char* what;
        std::vector<std::string> pieces;
        std::string line;  // what ReadLine hands back
        bool whole;
    } cases[] = {
        {"status", {status}, status, true},
        {"status in pieces", {status.substr(0, 1), status.substr(1, 20), status.substr(21)}, status, true},
        {"status, its CR alone", {status.substr(0, status.size() - 1), "\r"}, status, true},
        {"rating", {rating}, rating, true},
        {"rating in pieces", {rating.substr(0, 7), rating.substr(7)}, rating, true},
        {"G1", {g1}, g1, true},
        {"G1 in pieces", {g1.substr(0, 2), g1.substr(2)}, g1, true},
        {"noise before the line", {std::string("\0\r\n", 3) + status}, status, true},
        {"CR LF", {rating + "\n"}, rating, true},
        {"no CR", {status.substr(0, status.size() - 1)}, status.substr(0, status.size() - 1), false},
    };
    // Each case uses a fresh channel. Its chunks are queued as the reply to the request written
    // next.
    for (const auto& c : cases) {
        qxtest::ScriptChannel ch;
        std::vector<qxtest::Bytes> chunks;
        for (const std::string& p : c.pieces) chunks.push_back(qxtest::TextBytes(p));
        ch.ReplyChunks(chunks);
        ch.Write((const unsigned char*)"Q1\r", 3);
        // The buffer has one byte more than the 256 that ReadLine is allowed to fill.
        uint8_t reply[257];
        // ReadLine returns the byte count it placed in reply. For the "no CR" case, it still hands
        // back the partial bytes.
        const int n = CSMUpsTbUps::ReadLine(&ch, reply, 256);
        EXPECT_EQ(Hex(c.line.c_str()), ::Hex(std::string((const char*)reply, (size_t)n))) << c.what;
        // WholeLine tells a line ending in its CR from a partial one. Only the "no CR" case is
        // refused.
        EXPECT_EQ(c.whole, CSMUpsTbUps::WholeLine(reply, n)) << c.what;
    }
}

// Only the first piece of the status line comes within the wait: the poll fails, and the rest
// of the line, arriving late before the next request or in its window ahead of the unit's
// reply, is never read as the next poll's reply.
TEST(UpsTbUps, FirstPieceOfAStatusLineAloneIsNoReply) {
    struct Kind {
        Dialect d;
        int type;
    } kinds[] = {{Dialect::kDefault, 0x300}, {Dialect::kEast, 0x306}, {Dialect::kGxgd, 0x310}};
    // Each dialect is run with the late tail arriving two ways: injected as stale input before the
    // request, or delivered ahead of the next reply.
    for (const Kind& k : kinds) {
        for (bool tailAfterRequest : {false, true}) {
            const std::string name = std::to_string(k.d) + (tailAfterRequest ? " tail late" : " tail stale");
            Rig r(k.d, k.type);
            r.item.Ext(1000, 0);
            // The exact line the device would send for Q1, which is cut at byte 20 below.
            const std::string line = r.dev.Answer("Q1");
            ASSERT_GT(line.size(), 20u);
            // Only the first 20 bytes are given as the reply. The line's CR never comes, so the
            // poll must fail.
            r.ch.Reply(line.substr(0, 20));
            EXPECT_EQ(0, r.Poll()) << name;
            r.dev.requests.clear();
            // The unit's readings have changed by the next poll.
            std::string next = line;
            // Bytes 1 to 5 hold the input voltage. Changing them to 220.0 tells the new line apart
            // from the tail of the old one.
            next.replace(1, 5, "220.0");
            r.dev.replies["Q1"] = next;
            const std::string tail = line.substr(20);
            if (tailAfterRequest)
                r.ch.Reply(tail + next);
            else
                r.ch.Inject(qxtest::TextBytes(tail));
            ASSERT_EQ(1, r.Poll()) << name;
            // 2200 shows the new line was decoded. A line spliced from the old tail, or the old
            // line itself, could not give 2200.
            EXPECT_EQ(2200, r.h->DataVal(kUpsVin1)) << name;
        }
    }
}

// ---------------------------------------------------------------- decode tables

TEST(UpsTbUps, StatusRepliesDecodePerHandlerAndVariant) {
    // Each case sets the dialect, variant, Ext1 and Ext2, and the status reply, and lists the
    // fields the decode must produce. Status characters map left to right to bits 7 down to 0, so
    // "00001001" is 8 + 1 = 9 and "1x0000Z1" is 128 + 64 + 2 + 1 = 195.
    struct Case {
        const char* what;
        Dialect d;
        int variant, ext1, ext2;
        const char* reply;
        std::vector<Expect> want;
    } cases[] = {
        {"default", Dialect::kDefault, 0, 0, 0,
         "(230.0 000.0 229.5 012 50.0 2.25 30.0 00001001\r",
         {{kUpsVin1, 2300}, {kUpsV1, 0}, {kUpsVout, 2295}, {kUpsAout, 120}, {kUpsFin, 500},
          {kUpsFout, 500}, {kUpsVbatt, 23}, {kUpsTem, 300}, {kUpsB7, 0}, {kUpsB6, 0},
          {kUpsB5, 0}, {kUpsB4, 0}, {kUpsB3, 1}, {kUpsB2, 0}, {kUpsB1, 0}, {kUpsB0, 1},
          {kUpsStatus, 9}, {kUpsPout, 0}, {kUpsPbatt, 0}, {kUpsMbatt, 0}}},
        // The battery voltage in tenths, as its row reads it, to the nearest: 2.26 V is 2.3 V,
        // never the 2.2 V a truncation leaves.
        {"battery 2.26 rounds", Dialect::kDefault, 0, 0, 0,
         "(230.0 000.0 229.5 012 50.0 2.26 30.0 00001001\r", {{kUpsVbatt, 23}}},
        // Readings as the unit sent them, whatever their double products: 33.8 C is 338, not
        // 337; 230.7 V 2307.
        {"readings as sent", Dialect::kDefault, 1, 0, 0,
         "(230.7 000.0 229.9 012 49.9 2.25 33.8 00001001\r",
         {{kUpsVin1, 2307}, {kUpsVout, 2299}, {kUpsFin, 499}, {kUpsTem, 338}}},
        {"slashes and blank runs", Dialect::kDefault, 3, 0, 0,
         "(230.0/180.5  229.5 012/50.0   2.25 30.0 11111111\r",
         {{kUpsVin1, 2300}, {kUpsV1, 1805}, {kUpsVout, 2295}, {kUpsFin, 500},
          {kUpsStatus, 255}, {kUpsB7, 1}}},
        // Times the battery factor (Ext2 in tenths: the cells one reading stands for): 2.25 V
        // times twelve cells is 27.0 V; 7.00 V times 1.3 is 9.1 V, which the single-precision
        // product 909.99994 truncated to 9.0 V; 2.13 V times twelve is 25.56 V, 25.6 V.
        {"battery factor from Ext2", Dialect::kDefault, 0, 0, 120,
         "(230.0 000.0 229.5 012 50.0 2.25 30.0 00001001\r", {{kUpsVbatt, 270}}},
        {"battery factor 1.3", Dialect::kDefault, 0, 0, 13,
         "(230.0 000.0 229.5 012 50.0 7.00 30.0 00001001\r", {{kUpsVbatt, 91}}},
        {"battery factor 12 rounds", Dialect::kDefault, 3, 0, 120,
         "(230.0 000.0 229.5 012 50.0 2.13 30.0 00001001\r", {{kUpsVbatt, 256}}},
        {"QGS battery factor", Dialect::kDefault, 2, 0, 120,
         "(231.0 50.1 229.0 50.0 000.0 015 000.0 000.0 2.27 000.0 31.0 HL10000001\r",
         {{kUpsVbatt, 272}}},
        {"any non-zero status character is set", Dialect::kDefault, 0, 0, 0,
         "(230.0 000.0 229.5 012 50.0 2.25 30.0 1x0000Z1\r",
         {{kUpsB7, 1}, {kUpsB6, 1}, {kUpsB1, 1}, {kUpsB0, 1}, {kUpsStatus, 195}}},
        {"QGS", Dialect::kDefault, 2, 0, 0,
         "(231.0 50.1 229.0 50.0 000.0 015 000.0 000.0 2.27 000.0 31.0 HL10000001\r",
         {{kUpsVin1, 2310}, {kUpsFin, 501}, {kUpsVout, 2290}, {kUpsFout, 500}, {kUpsAout, 150},
          {kUpsVbatt, 23}, {kUpsTem, 310}, {kUpsV1, 0}, {kUpsB7, 1}, {kUpsB0, 1},
          {kUpsStatus, 129}}},
        {"east", Dialect::kEast, 0, 0, 0, "(230.0 000.0 229.5 012 50.0 27.5 30.0 00000000\r",
         {{kUpsVin1, 2300}, {kUpsVout, 2295}, {kUpsAout, 120}, {kUpsFin, 500}, {kUpsVbatt, 275},
          {kUpsTem, 300}, {kUpsStatus, 0}}},
        {"east plus signs", Dialect::kEast, 0, 0, 0,
         "(230.0+001.0+229.5+012+50.0+27.5+30.0 00100000\r",
         {{kUpsVin1, 2300}, {kUpsVout, 2295}, {kUpsTem, 300}, {kUpsB5, 1}, {kUpsStatus, 32}}},
        // Scanned in hundredths, kept in tenths as the family's rows read them.
        {"gxgd", Dialect::kGxgd, 0, 1000, 0, "(230.0 000.0 230.0 012 50.0 2.25 30.0 00000001\r",
         {{kUpsVin1, 2300}, {kUpsVout, 2300}, {kUpsAout, 120}, {kUpsFin, 500},
          {kUpsFout, 500}, {kUpsVbatt, 23}, {kUpsTem, 300}, {kUpsB0, 1}, {kUpsStatus, 1}}},
        // 2.27 V times the scale 12.053 is 27.36 V: 27.4 V, never the 27.3 V a truncation
        // leaves.
        {"gxgd rounds", Dialect::kGxgd, 0, 12053, 0,
         "(230.0 000.0 230.0 012 50.0 2.27 30.0 00000001\r", {{kUpsVbatt, 274}}},
        {"gxgd without Ext1", Dialect::kGxgd, 0, 0, 0,
         "(230.0 000.0 230.0 012 50.0 2.25 30.0 00000001\r", {{kUpsVbatt, 0}}},
        // Ext1 times the battery number does not fit 32 bits; the scaled result does
        {"gxgd large Ext1", Dialect::kGxgd, 0, 2000000000, 0,
         "(230.0 000.0 230.0 012 50.0 2.25 30.0 00000001\r", {{kUpsVbatt, 45000000}}},
    };
    for (const Case& c : cases) {
        Rig r(c.d);
        r.item.Variant(c.variant).Ext(c.ext1, c.ext2);
        r.dev.replies.clear();
        // Variant 2 asks QGS. Setting Q6 as well lets variant 1 read the same line.
        r.dev.replies[c.variant == 2 ? "QGS" : "Q1"] = c.reply;
        r.dev.replies["Q6"] = c.reply;
        ASSERT_EQ(1, r.Poll()) << c.what;
        ExpectFields(*r.h, c.want, c.what);
    }
}

TEST(UpsTbUps, RefusedStatusRepliesLeaveThePreviousValues) {
    // Each case pairs a dialect and variant with a status reply the handler must refuse.
    struct Case {
        const char* what;
        Dialect d;
        int variant;
        const char* reply;
    } cases[] = {
        {"no reply", Dialect::kDefault, 0, ""},
        {"no opening bracket", Dialect::kDefault, 0, "230.0 000.0 229.5 012 50.0 2.25 30.0 00001001\r"},
        {"no final CR", Dialect::kDefault, 0, "(230.0 000.0 229.5 012 50.0 2.25 30.0 00001001"},
        {"six numbers", Dialect::kDefault, 0, "(230.0 000.0 229.5 012 50.0 2.25 00001001\r"},
        {"seven numbers, no status", Dialect::kDefault, 0, "(230.0 000.0 229.5 012 50.0 2.25 30.0\r"},
        {"status of seven characters", Dialect::kDefault, 0,
         "(230.0 000.0 229.5 012 50.0 2.25 30.0 0000100\r"},
        {"QGS with ten numbers", Dialect::kDefault, 2,
         "(231.0 50.1 229.0 50.0 000.0 015 000.0 000.0 2.27 000.0 HL10000001\r"},
        {"QGS status without its two leading characters", Dialect::kDefault, 2,
         "(231.0 50.1 229.0 50.0 000.0 015 000.0 000.0 2.27 000.0 31.0 10000001\r"},
        {"number out of range", Dialect::kDefault, 0,
         "(230.0 1e300 229.5 012 50.0 2.25 30.0 00001001\r"},
        {"east six numbers", Dialect::kEast, 0, "(230.0 000.0 229.5 012 50.0 27.5 00000000\r"},
        {"east short status", Dialect::kEast, 0, "(230.0 000.0 229.5 012 50.0 27.5 30.0 0000\r"},
        {"gxgd short status", Dialect::kGxgd, 0, "(230.0 000.0 230.0 012 50.0 2.25 30.0 0000000\r"},
        {"gxgd no bracket", Dialect::kGxgd, 0, "#230.0 000.0 230.0 012 50.0 2.25 30.0 00000001\r"},
    };
    for (const Case& c : cases) {
        Rig r(c.d);
        r.item.Variant(c.variant).Ext(1000, 0);
        ASSERT_EQ(1, r.Poll()) << c.what;  // the preset device answers well first
        // These values come from the good preset reply. A refused line must not change any of
        // them, so no field may be written from a line that is later rejected.
        const int vin = r.h->DataVal(kUpsVin1), tem = r.h->DataVal(kUpsTem);
        const int status = r.h->DataVal(kUpsStatus);
        // Replaces only the status reply. The follow-up replies stay as the preset device gives
        // them.
        r.dev.replies[c.variant == 2 ? "QGS" : "Q1"] = c.reply;
        EXPECT_EQ(0, r.Poll()) << c.what;
        EXPECT_EQ(vin, r.h->DataVal(kUpsVin1)) << c.what;
        EXPECT_EQ(tem, r.h->DataVal(kUpsTem)) << c.what;
        EXPECT_EQ(status, r.h->DataVal(kUpsStatus)) << c.what;
    }
}

// A null channel and a closed channel both fail the poll. A closed channel is not written to at
// all.
TEST(UpsTbUps, ClosedMissingOrUnwritableChannelFailsThePoll) {
    for (Dialect d : {Dialect::kDefault, Dialect::kEast, Dialect::kGxgd}) {
        Rig r(d);
        EXPECT_EQ(0, r.h->DataGet(nullptr, 1, 0));
        r.ch.SetOpen(false);
        EXPECT_EQ(0, r.Poll());
        EXPECT_TRUE(r.ch.Written().empty());
        r.ch.SetOpen(true);
        // After the status request's write fails, the poll stops. No follow-up request is
        // recorded.
        r.ch.ShortWrite(0);
        EXPECT_EQ(0, r.Poll());
        EXPECT_EQ(1u, r.ch.Written().size()) << "nothing after a failed status request";
    }
}

// ---------------------------------------------------------------- follow-up requests

TEST(UpsTbUps, SecondAndThirdPhaseInputVoltagesNeedThreeNumbers) {
    // The Q2 reply's second and third numbers become Vin2 and Vin3. A line with two numbers, no
    // reply, or a line without its CR leaves both at 0.
    struct Case {
        const char* reply;
        int vin2, vin3;
    } cases[] = {
        {"(230.0 231.5 232.0\r", 2315, 2320},
        {"(230.0 231.5\r", 0, 0},
        {"", 0, 0},
        {"(230.0 231.5 232.0", 0, 0},
    };
    for (const Case& c : cases) {
        Rig r;
        r.dev.replies["Q2"] = c.reply;
        // The poll still succeeds when Q2 is refused, because the follow-up does not decide the
        // result.
        ASSERT_EQ(1, r.Poll()) << c.reply;
        EXPECT_EQ(c.vin2, r.h->DataVal(kUpsVin2)) << c.reply;
        EXPECT_EQ(c.vin3, r.h->DataVal(kUpsVin3)) << c.reply;
    }
}

TEST(UpsTbUps, RatingIsReadOnceAndKeptAcrossPolls) {
    // "#220.0 004 024.0 50.0" gives Ved 2200, Aed 40, Vdc 240 and Fed 500. VAed is 220.0 V times 4
    // A, which is 880 VA, stored as 88 tens. Field 35 is set to 1.
    struct Case {
        Dialect d;
        std::vector<Expect> want;
    } cases[] = {
        {Dialect::kDefault,
         {{kUpsVed, 2200}, {kUpsAed, 40}, {kUpsVAed, 88}, {kUpsVdc, 240}, {kUpsFed, 500}, {35, 1}}},
        {Dialect::kEast,
         {{kUpsVed, 2200}, {kUpsAed, 40}, {kUpsVAed, 88}, {kUpsVdc, 240}, {kUpsFed, 500}, {35, 1}}},
    };
    for (const Case& c : cases) {
        Rig r(c.d);
        r.dev.replies["F"] = "#220.0 004 024.0 50.0\r";
        ASSERT_EQ(1, r.Poll());
        ExpectFields(*r.h, c.want, "first poll");
        // Without an F reply, the second poll's rating can only come from the values kept from the
        // first.
        r.dev.replies.erase("F");
        ASSERT_EQ(1, r.Poll());
        ExpectFields(*r.h, c.want, "second poll keeps the rating");
    }
}

TEST(UpsTbUps, RatingIsTakenToTheNearest) {
    // 230.0 V times 4.5 A is 1035 VA, 104 tens of volt-amperes (103 truncated); a rated
    // battery of 27.36 V is 27.4 V (27.3 truncated).
    for (Dialect d : {Dialect::kDefault, Dialect::kEast}) {
        Rig r(d);
        // Four numbers with decimals beyond one place. The result is checked against the
        // nearest-value rule stated above.
        r.dev.replies["F"] = "#230.0 004.5 027.36 50.0\r";
        ASSERT_EQ(1, r.Poll());
        ExpectFields(*r.h, {{kUpsVed, 2300}, {kUpsVAed, 104}, {kUpsVdc, 274}, {kUpsFed, 500}},
                     d == Dialect::kEast ? "east" : "default");
    }
}

TEST(UpsTbUps, EachPointKeepsItsOwnRatingAndIdentification) {
    // Two UPS units of one type on one handler: each is asked for its own rating and
    // identification once, and neither shows the other's.
    for (Dialect d : {Dialect::kDefault, Dialect::kEast}) {
        // East points use type 0x306, and default points use 0x300, as the construction case table
        // gives.
        const int type = d == Dialect::kEast ? 0x306 : 0x300;
        Rig a(d, type);
        qxsim::Q1Ups devB(d);
        UpsChannel chB(devB);
        qxhost::PointItem itemB(8, type);
        itemB.Name("UPS-B").Port(1).Addr(2);
        a.dev.replies["F"] = "#220.0 004 024.0 50.0\r";
        // Ident builds a whole identification reply from the maker, model and version texts.
        a.dev.replies["I"] = qxsim::Q1Ups::Ident("MAKER-A", "MA", "VA");
        devB.replies["F"] = "#110.0 002 012.0 60.0\r";
        devB.replies["I"] = qxsim::Q1Ups::Ident("MAKER-B", "MB", "VB");
        struct Step {
            bool b;
            int ved, fed;
            const char* company;
            int asked;  // rating and identification requests this poll
        } steps[] = {
            {false, 2200, 500, "MAKER-A", 2},
            {true, 1100, 600, "MAKER-B", 2},
            {false, 2200, 500, "MAKER-A", 0},
            {true, 1100, 600, "MAKER-B", 0},
        };
        // DoItem switches the handler's current point before each poll. Each point's rating, texts
        // and read flags must follow the switch.
        for (const Step& s : steps) {
            qxsim::Q1Ups& dev = s.b ? devB : a.dev;
            dev.requests.clear();
            // The casts give both branches of the conditional one type.
            a.h->DoItem(s.b ? (tagSMItem*)itemB : (tagSMItem*)a.item, 0);
            ASSERT_EQ(1, a.h->DataGet(s.b ? &chB : &a.ch, 1, 0)) << d;
            const std::string what = std::string(s.b ? "B " : "A ") + std::to_string((int)d);
            EXPECT_EQ(s.ved, a.h->DataVal(kUpsVed)) << what;
            EXPECT_EQ(s.fed, a.h->DataVal(kUpsFed)) << what;
            EXPECT_EQ(s.company, a.Text(kUpsCompany)) << what;
            EXPECT_EQ(1, a.h->DataVal(34)) << what;
            EXPECT_EQ(1, a.h->DataVal(35)) << what;
            EXPECT_EQ(s.asked, std::count(dev.requests.begin(), dev.requests.end(), "F") +
                                   std::count(dev.requests.begin(), dev.requests.end(), "I"))
                << what;
        }
    }
}

// One handler serves both units: the texts one of them gave are its own, and the other's
// keys show nothing until its own "I" answers.
TEST(UpsTbUps, IdentificationKeysShowOnlyThePointsOwnTexts) {
    for (Dialect d : {Dialect::kDefault, Dialect::kEast}) {
        const int type = d == Dialect::kEast ? 0x306 : 0x300;
        Rig a(d, type);
        qxsim::Q1Ups devB(d);
        // Device B never answers I, so B's texts are never read.
        devB.replies.erase("I");
        UpsChannel chB(devB);
        qxhost::PointItem itemB(8, type);
        itemB.Name("UPS-B").Port(1).Addr(2);
        a.dev.replies["I"] = qxsim::Q1Ups::Ident("MAKER-A", "MA", "VA");
        // VarEval rewrites the buffer with the shown text and returns a negative value when
        // nothing is shown. "-" stands for that case.
        auto key = [&a](const char* k) {
            char text[64];
            snprintf(text, sizeof text, "%s", k);
            return a.h->VarEval(text) < 0 ? std::string("-") : std::string(text);
        };
        const struct {
            bool b;
            const char* company;  // "-": nothing shown
            const char* version;
        } steps[] = {
            {false, "MAKER-A", "VA"}, {true, "-", "-"}, {false, "MAKER-A", "VA"}, {true, "-", "-"},
        };
        for (const auto& s : steps) {
            a.h->DoItem(s.b ? (tagSMItem*)itemB : (tagSMItem*)a.item, 0);
            ASSERT_EQ(1, a.h->DataGet(s.b ? &chB : &a.ch, 1, 0)) << d;
            const std::string what = std::string(s.b ? "B " : "A ") + std::to_string((int)d);
            EXPECT_EQ(s.company, key(".company")) << what;
            EXPECT_EQ(s.version, key(".version")) << what;
        }
    }
}

// The three replies are one with only three numbers, one with the wrong opening character, and no
// reply. Each leaves the rating unread.
TEST(UpsTbUps, BadRatingRepliesAreAskedAgain) {
    for (const char* reply : {"#220.0 004 024.0\r", "(220.0 004 024.0 50.0\r", ""}) {
        Rig r;
        r.dev.replies["F"] = reply;
        ASSERT_EQ(1, r.Poll());
        EXPECT_EQ(0, r.h->DataVal(35)) << reply;
        EXPECT_EQ(0, r.h->DataVal(kUpsVed)) << reply;
        r.dev.requests.clear();
        ASSERT_EQ(1, r.Poll());
        // An unread rating is asked for again on the next poll, exactly once.
        EXPECT_EQ(1, std::count(r.dev.requests.begin(), r.dev.requests.end(), "F")) << reply;
    }
}

TEST(UpsTbUps, IdentificationTextsAreTrimmedAndReadOnce) {
    Rig r;
    // The padding at the ends is dropped. Inner spaces and the quote stay.
    r.dev.replies["I"] = qxsim::Q1Ups::Ident("  ACME O'Neil", " QX-1000", "V2.10  ");
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ("ACME O'Neil", r.Text(kUpsCompany));
    EXPECT_EQ("QX-1000", r.Text(kUpsMode));
    EXPECT_EQ("V2.10", r.Text(kUpsVersion));
    EXPECT_EQ(1, r.h->DataVal(34));
    r.dev.requests.clear();
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ(0, std::count(r.dev.requests.begin(), r.dev.requests.end(), "I"));
    EXPECT_EQ("ACME O'Neil", r.Text(kUpsCompany)) << "kept once read";
}

TEST(UpsTbUps, ShortIdentificationIsIgnoredAndAskedAgain) {
    Rig r;
    std::string reply = qxsim::Q1Ups::Ident("ACME", "M", "V");
    // 37 bytes of the whole reply plus a CR make 38. That is too short to hold the texts, so the
    // reply is no answer.
    r.dev.replies["I"] = reply.substr(0, 37) + "\r";  // 38 bytes
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ(0, r.h->DataVal(34));
    EXPECT_EQ("", r.Text(kUpsCompany));
    r.dev.replies["I"] = reply;
    // The full reply is accepted on the next poll because the short one left field 34 at 0.
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ("ACME", r.Text(kUpsCompany));
}

TEST(UpsTbUps, BlankMakerTakesThePointNameCutToFifteenBytes) {
    // name is the point's name, and company is the expected company text when the maker is blank.
    struct Case {
        const char* name;
        const char* company;
    } cases[] = {
        {"UPS-A", "UPS-A"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "ABCDEFGHIJKLMNO"},
        // fourteen ASCII bytes and a GBK character do not fit: the character is left out
        // whole rather than cut in half
        {"ABCDEFGHIJKLMN机房", "ABCDEFGHIJKLMN"},
        {"机房一号UPS1电源", "机房一号UPS1电"},
    };
    // The cut falls on a whole character. "机房一号UPS1电" is 8 + 4 + 2 = 14 bytes, and the next
    // two-byte character would make 16, more than 15.
    for (const Case& c : cases) {
        Rig r;
        r.item.Name(c.name);
        r.dev.replies["I"] = qxsim::Q1Ups::Ident("", "M", "V");
        ASSERT_EQ(1, r.Poll());
        // Compared as hex so that a split two-byte character would show.
        EXPECT_EQ(Hex(c.company), Hex(r.Text(kUpsCompany).c_str()));
    }
}

// With no point to take a name from, a blank maker is stored as a single space.
TEST(UpsTbUps, BlankMakerWithoutPointIsABlank) {
    qxsim::Q1Ups dev;
    dev.replies["I"] = qxsim::Q1Ups::Ident("", "M", "V");
    UpsChannel ch(dev);
    std::unique_ptr<CSMUps> h(new CSMUps);  // texts are handed out from the handler's area
    ASSERT_EQ(1, h->DataGet(&ch, 1, 0));
    EXPECT_STREQ(" ", qxhost::TextOfVal(h->DataVal(kUpsCompany)));
}

TEST(UpsTbUps, EastBatteryFiguresComeOnlyFromG1) {
    Rig r(Dialect::kEast, 0x306);
    // Without G1, East has no battery capacity, V4 or output frequency figures.
    r.dev.replies.erase("G1");
    // Never answered: no figures (the record's defaults are no reading), and no output
    // frequency either: the status's is the input's.
    for (int i = 0; i < 3; i++) ASSERT_EQ(1, r.Poll());
    // The decode leaves 0 here, not the 1000 and 120 the handler starts with.
    ExpectFields(*r.h, {{kUpsPbatt, 0}, {kUpsMbatt, 0}, {kUpsV4, 0}, {kUpsFout, 0}}, "no G1");
    // The buffer is sized so that VarEval can rewrite it in place.
    char key[16] = ".Fout";
    EXPECT_EQ(-1, r.h->VarEval(key)) << "an output frequency never read shows nothing";
    // The second, third, fourth and eighth numbers are used: 095 gives Pbatt 950, 045 gives Mbatt
    // 450, 2.5 gives V4 25, and 50.1 gives Fout 501.
    r.dev.replies["G1"] = "!000 095 045 2.5 000 000 000 50.1\r";
    ASSERT_EQ(1, r.Poll());
    ExpectFields(*r.h, {{kUpsPbatt, 950}, {kUpsMbatt, 450}, {kUpsV4, 25}, {kUpsFout, 501}}, "G1");
    r.dev.replies["G1"] = "!000 095\r";  // too few numbers: this point's last G1 figures
    ASSERT_EQ(1, r.Poll());
    ExpectFields(*r.h, {{kUpsPbatt, 950}, {kUpsMbatt, 450}, {kUpsV4, 25}, {kUpsFout, 501}},
                 "short G1");
}

TEST(UpsTbUps, EastG3FillsPhasesAndLoad) {
    // The simulated device's own G3 reply gives phases 2 and 3 and the load.
    Rig r(Dialect::kEast, 0x306);
    ASSERT_EQ(1, r.Poll());
    ExpectFields(*r.h,
                 {{kUpsVin2, 2310}, {kUpsVin3, 2320}, {kUpsV1, 10}, {kUpsV2, 20}, {kUpsV3, 30},
                  {kUpsPout, 350}},
                 "G3");
    // The reply has eleven numbers, which is too few, so the point's previous G3 figures stay.
    r.dev.replies["G3"] = "!000 231.0 232.0 1.0 2.0 3.0 000 000 000 000 000\r";
    ASSERT_EQ(1, r.Poll());
    ExpectFields(*r.h, {{kUpsVin2, 2310}, {kUpsVin3, 2320}, {kUpsPout, 350}},
                 "G3 with eleven numbers: this point's last G3 figures");
}

// Unlike the default handler, GXGD refuses to poll without a current point and writes nothing.
TEST(UpsTbUps, GxgdNeedsACurrentPoint) {
    qxsim::Q1Ups dev(Dialect::kGxgd);
    UpsChannel ch(dev);
    CSMUpsGXGD h;
    EXPECT_EQ(0, h.DataGet(&ch, 1, 0));
    EXPECT_TRUE(ch.Written().empty());
}

TEST(UpsTbUps, WaitsFollowTheWaitArgument) {
    // A dialect, the wait argument, whether the poll is the point's first, and the exact sleep
    // sequence expected.
    struct Case {
        Dialect d;
        int wait;
        bool firstPoll;  // rating and identification still to be read
        // Default, traced: wait 0 gives status 150, then 150 after the write and 150 before the
        // read for each follow-up. Wait 200 gives status 200, then 200, 150, 200 for each
        // follow-up. East's status sleep is always 100, and its read sleep is the larger of 100
        // and the wait.
        std::vector<int> sleeps;
    } cases[] = {
        // status, then per follow-up: before the write, after it, before the read
        {Dialect::kDefault, 0, true, {150, 150, 150, 150, 150, 150, 150}},
        {Dialect::kDefault, 0, false, {150, 150, 150}},
        {Dialect::kDefault, 200, false, {200, 200, 150, 200}},
        {Dialect::kDefault, 200, true, {200, 200, 150, 200, 200, 150, 200, 200, 150, 200}},
        // status, then per follow-up: before the write, before the read
        {Dialect::kEast, 0, true, {100, 100, 100, 100, 100}},
        {Dialect::kEast, 50, false, {100, 50, 100, 50, 100}},
        {Dialect::kEast, 300, false, {100, 300, 300, 300, 300}},
        {Dialect::kGxgd, 300, true, {150}},
    };
    for (const Case& c : cases) {
        Rig r(c.d);
        r.item.Ext(1000, 0);
        // A point that is not polling for the first time has its rating and identification read
        // already, so only the status and Q2 or G1 and G3 remain.
        if (!c.firstPoll) {
            ASSERT_EQ(1, r.Poll());
        }
        g_sleeps.clear();
        // Only this poll's sleeps are recorded.
        ASSERT_EQ(1, r.Poll(c.wait));
        EXPECT_EQ(c.sleeps, g_sleeps) << c.d << " wait " << c.wait << " first " << c.firstPoll;
    }
}

TEST(UpsTbUps, GxgdTracesTheReplyAsReceived) {
    // The trace is printed to stdout, so it is captured around the two polls.
    Rig r(Dialect::kGxgd, 0x310);
    r.item.Ext(1000, 0);
    const std::string reply = "(230.0 000.0 230.0 012 50.0 2.25 30.0 00000001\r";
    // A long reply, then a short one into the same place: the trace shows the short one only.
    r.ch.Reply("(" + std::string(90, 'X') + "\r").Reply(reply);
    ::testing::internal::CaptureStdout();
    // The first reply is a line of 92 bytes, and that poll fails.
    const int first = r.Poll();
    const int second = r.Poll();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, first);
    EXPECT_EQ(1, second);
    // The traced buffer holds exactly the second reply. Nothing of the longer first line's bytes
    // shows after it.
    EXPECT_NE(std::string::npos, out.find("SMUps::DataGet buf: " + reply + "\r\n"));
}

TEST(UpsTbUps, GxgdWaitsOnlyOnNetworkChannels) {
    // The channel type, the wait argument, and whether one sleep of exactly that wait should
    // occur.
    struct Case {
        int type;
        int wait;
        bool waited;
    } cases[] = {
        {0x100001, 500, false},
        {0x200001, 500, true},
        {0x200001, 0, false},
    };
    for (const Case& c : cases) {
        Rig r(Dialect::kGxgd, 0x310);
        r.ch.SetType(c.type);
        ASSERT_EQ(1, r.Poll(c.wait));
        // Only type 0x200001 with a non-zero wait sleeps the 500. Type 0x100001, or a wait of 0,
        // does not.
        EXPECT_EQ(c.waited, std::count(g_sleeps.begin(), g_sleeps.end(), 500) == 1)
            << std::hex << c.type << " wait " << std::dec << c.wait;
    }
}

// ---------------------------------------------------------------- values and display keys

TEST(UpsTbUps, DataValOutsideTheRecordIsMinusOne) {
    Rig r;
    // Field 0 is inside the record, so valid fields are 0 to 35. 36 and negative numbers return
    // -1.
    EXPECT_EQ(0, r.h->DataVal(0));
    EXPECT_EQ(-1, r.h->DataVal(36));
    EXPECT_EQ(-1, r.h->DataVal(-1));
}

TEST(UpsTbUps, VarEvalPrintsKnownKeysOnly) {
    // Each case polls once and then asks VarEval for one key.
    struct Case {
        Dialect d;
        const char* key;
        const char* want;  // null: unknown or not read, -1 and untouched
        int variant = 0;
        const char* ident = nullptr;  // the unit's "I" reply instead of its own ("": silent)
    } cases[] = {
        {Dialect::kDefault, ".Vin", "230.0"},   {Dialect::kDefault, ".Vin1", nullptr},
        {Dialect::kDefault, ".Fin", "50.0"},    {Dialect::kDefault, ".Vbatt", "23"},
        {Dialect::kDefault, ".B3", "1"},        {Dialect::kDefault, ".status", "9"},
        {Dialect::kDefault, ".VAed", "88"},     {Dialect::kDefault, ".company", "ACME POWER"},
        {Dialect::kDefault, ".Vfault", "0"},    {Dialect::kDefault, "Vin", nullptr},
        {Dialect::kGxgd, ".Vin", "230.0"},      {Dialect::kGxgd, ".Vbatt", "27.1"},
        {Dialect::kGxgd, ".Tem", "300"},        {Dialect::kEast, ".Vbatt", "275"},
        {Dialect::kGxgd, ".Aout", "12.0"},      {Dialect::kGxgd, ".Fin", "50.0"},
        // What the unit does not report shows nothing, never a 0: the Q1 status carries no
        // load and no battery capacity, the GXGD no rating and no phases 2 and 3.
        {Dialect::kDefault, ".Pout", nullptr},  {Dialect::kDefault, ".Pbatt", nullptr},
        {Dialect::kGxgd, ".Pbatt", nullptr},    {Dialect::kGxgd, ".Ved", nullptr},
        {Dialect::kEast, ".Pbatt", "950"},
        // The maker, model and version show once "I" answered the point, whatever its
        // status request; until then nothing, never an empty text. A line too short to hold
        // them is no answer. No GXGD request carries them.
        {Dialect::kDefault, ".company", nullptr, 0, ""},
        {Dialect::kDefault, ".mode", nullptr, 1, ""},
        {Dialect::kDefault, ".version", nullptr, 2, ""},
        {Dialect::kDefault, ".company", nullptr, 3, ""},
        {Dialect::kDefault, ".mode", nullptr, 0, "#ACME POWER      QX-1000\r"},
        {Dialect::kDefault, ".mode", "QX-1000", 2},
        {Dialect::kDefault, ".version", "V2.10", 3},
        {Dialect::kEast, ".company", nullptr, 0, ""},
        {Dialect::kEast, ".version", nullptr, 0, "#EAST            EA8610\r"},
        {Dialect::kEast, ".mode", "EA8610"},
        {Dialect::kGxgd, ".company", nullptr},
        {Dialect::kGxgd, ".mode", nullptr, 1},
        {Dialect::kGxgd, ".version", nullptr},
    };
    // Each case uses its own rig, so an ident override and a variant affect only that case.
    for (const Case& c : cases) {
        Rig r(c.d);
        r.item.Ext(12053, 0);  // GXGD: 2.25 V times 12.053 is 27.119 V
        r.item.Variant(c.variant);
        // An empty ident makes the unit silent on I, and a short one is refused. Either way, the
        // texts stay unread.
        if (c.ident) r.dev.replies["I"] = c.ident;
        ASSERT_EQ(1, r.Poll());
        char text[64];
        snprintf(text, sizeof text, "%s", c.key);
        // Keys begin with a dot. "Vin" without one is unknown, and ".Vin1" is not a key even
        // though ".Vin" is.
        int n = r.h->VarEval(text);
        if (!c.want) {
            EXPECT_EQ(-1, n) << c.key << " variant " << c.variant;
            // An unknown or unread key leaves the buffer as written.
            EXPECT_STREQ(c.key, text);
        } else {
            // The return value is the length of the text printed into the buffer.
            EXPECT_EQ((int)strlen(c.want), n) << c.key << " variant " << c.variant;
            EXPECT_STREQ(c.want, text) << c.key;
        }
    }
}

// ---------------------------------------------------------------- commands

TEST(UpsTbUps, CommandsAreSentAndReportedOnlyWhenSent) {
    // These are the command arguments, passed by address.
    int five = 5, many = 120, negative = -3;
    struct Case {
        // A dialect, a command number, its argument pointer, the expected result and the exact
        // bytes sent.
        Dialect d;
        int cmd;
        void* buf;
        int result;
        const char* sent;
    } cases[] = {
        {Dialect::kDefault, 1, nullptr, 1, "Q\r"},
        {Dialect::kDefault, 8000, nullptr, 1, "T\r"},
        {Dialect::kDefault, 8001, &five, 1, "T05\r"},
        {Dialect::kDefault, 8001, &many, 1, "T99\r"},
        {Dialect::kDefault, 8001, nullptr, 0, ""},
        {Dialect::kDefault, 8001, &negative, 0, ""},
        {Dialect::kDefault, 8002, nullptr, 1, "TL\r"},
        {Dialect::kDefault, 8003, nullptr, 1, "CT\r"},
        {Dialect::kDefault, 77, nullptr, 0, ""},
        {Dialect::kEast, 1, nullptr, 1, "Q\r"},
        {Dialect::kEast, 8000, nullptr, 0, ""},
        {Dialect::kGxgd, 1, nullptr, 1, "Q\r"},
        {Dialect::kGxgd, 8003, nullptr, 0, ""},
    };
    for (const Case& c : cases) {
        Rig r(c.d);
        // Command 8001 takes a two-digit count: 5 becomes "T05" and 120 is held at "T99". A null
        // or negative argument sends nothing and returns 0. East sends only command 1 of those
        // listed, and GXGD refuses 8003.
        EXPECT_EQ(c.result, r.h->DoFunc(&r.ch, 1, c.cmd, c.buf, 4)) << c.d << "/" << c.cmd;
        EXPECT_EQ(c.sent, r.ch.AllWritten()) << c.d << "/" << c.cmd;
    }
}

TEST(UpsTbUps, CommandsFailOnAClosedChannelOrAFailedWrite) {
    for (Dialect d : {Dialect::kDefault, Dialect::kEast, Dialect::kGxgd}) {
        Rig r(d);
        // A null or closed channel fails the command before anything is written.
        EXPECT_EQ(0, r.h->DoFunc(nullptr, 1, 1, nullptr, 0));
        r.ch.SetOpen(false);
        EXPECT_EQ(0, r.h->DoFunc(&r.ch, 1, 1, nullptr, 0));
        r.ch.SetOpen(true);
        // A write that reports fewer bytes than the command's length fails the command.
        r.ch.ShortWrite(1);
        EXPECT_EQ(0, r.h->DoFunc(&r.ch, 1, 1, nullptr, 0)) << "short write";
        // the three-argument form goes through the point's channel
        r.item.Ser(&r.ch);
        // The three-argument form returns 0 when the point has no channel.
        EXPECT_EQ(1, r.h->DoFunc(1, nullptr, 0));
        r.item.Ser(nullptr);
        EXPECT_EQ(0, r.h->DoFunc(1, nullptr, 0));
    }
}

// ---------------------------------------------------------------- registration and storage

namespace {

// Registers the handler with a main database (slot 0) and a history database (slot 1), then checks
// the point's table and row. The subsystem row starts at State -1, so an update's state change
// shows.
struct DbRig : Rig {
    explicit DbRig(Dialect d = Dialect::kDefault, int type = 0x300) : Rig(d, type) {
        h->SetDb(&db, 0);
        h->SetDb(&hist, 1);
        h->RegDb(&db, 0);
        EXPECT_EQ(1, h->ChkDb(item));
        db.Run("insert into tbSubSysDetail(SID,type,State) values(7," + std::to_string(type) + ",-1)");
    }
    // Reads an integer column of point 7's current row.
    long long Cur(const std::string& col) {
        return db.Int("select " + col + " from tbUps where SID=7");
    }
    // Reads a text column. A NULL column reads as "<null>", as later checks compare.
    std::string CurText(const std::string& col) {
        return db.Str("select " + col + " from tbUps where SID=7");
    }
    // The point's summary text.
    std::string Brief() { return db.Str("select Brief from tbSMBrief where SID=7"); }
    TestDb db;
    TestDb hist;
};

}  // namespace

TEST(UpsTbUpsDb, RegistersTypeAndSixteenRowsOnceUnlessForced) {
    // Each handler's dialect and type, and the Ratio its eight analog rows carry.
    struct Case {
        Dialect d;
        int type;
        int analogScale;
    } cases[] = {
        {Dialect::kDefault, 0x300, 10},
        {Dialect::kEast, 0x306, 10},
        {Dialect::kGxgd, 0x310, 10},
    };
    for (const Case& c : cases) {
        TestDb db;
        std::unique_ptr<CSMUpsTbUps> h(NewHandler(c.d));
        h->RegDb(&db, 0);
        const std::string t = std::to_string(c.type);
        // One type row, with kind 768 for all three handlers, named "UPS " followed by the
        // handler's note.
        EXPECT_EQ(1, db.Int("select count(*) from tbSMType where Type=" + t));
        EXPECT_EQ(768, db.Int("select Kind from tbSMType where Type=" + t));
        EXPECT_EQ("UPS " + std::string(h->GetNote()), db.Str("select Name from tbSMType where Type=" + t));
        // Sixteen definition rows: eight with Ratio 10 and eight with Ratio 1. Field 7's high
        // limit is 2350.
        EXPECT_EQ(16, db.Int("select count(*) from tbSMDef where Type=" + t));
        EXPECT_EQ(8, db.Int("select count(*) from tbSMDef where Ratio=" +
                            std::to_string(c.analogScale) + " and Type=" + t));
        EXPECT_EQ(8, db.Int("select count(*) from tbSMDef where Ratio=1 and Type=" + t));
        EXPECT_EQ(2350, db.Int("select HiLmt from tbSMDef where Fld=7 and Type=" + t));
        // The rows are marked so a later rewrite would show.
        db.Run("update tbSMDef set Note='x' where Type=" + t);
        // A second unforced registration leaves the existing rows as they are, marks included.
        h->RegDb(&db, 0);
        EXPECT_EQ(16, db.Int("select count(*) from tbSMDef where Type=" + t));
        EXPECT_EQ(16, db.Int("select count(*) from tbSMDef where Note='x' and Type=" + t));
        // A forced registration rewrites all sixteen rows, which drops the marks, and still keeps
        // a single type row.
        h->RegDb(&db, 1);
        EXPECT_EQ(16, db.Int("select count(*) from tbSMDef where Type=" + t));
        EXPECT_EQ(0, db.Int("select count(*) from tbSMDef where Note='x' and Type=" + t));
        EXPECT_EQ(1, db.Int("select count(*) from tbSMType where Type=" + t));
    }
}

TEST(UpsTbUpsDb, RegDbWithoutDatabaseDoesNothing) {
    std::unique_ptr<CSMUps> h(new CSMUps);
    // With no database, registration returns without doing anything, and a later ChkDb gives 0.
    h->RegDb(nullptr, 1);
    EXPECT_EQ(0, h->ChkDb(nullptr));
}

TEST(UpsTbUpsDb, ChkDbCreatesTheTableInBothDatabasesAndOneRowPerPoint) {
    DbRig r;
    EXPECT_TRUE(r.hist.TableExists("tbUps"));
    // Checking again adds no second row. The row keeps State -1 until an update runs.
    EXPECT_EQ(1, r.h->ChkDb(r.item));
    EXPECT_EQ(1, r.db.Int("select count(*) from tbUps where SID=7"));
    EXPECT_EQ(-1, r.Cur("State"));
    EXPECT_EQ(1, r.db.Int("select count(*) from tbSMBrief where SID=7"));
    // With databases set, ChkDb(nullptr) still returns 1.
    EXPECT_EQ(1, r.h->ChkDb(nullptr));

    // A handler given no database through SetDb refuses the check.
    CSMUps lone;
    EXPECT_EQ(0, lone.ChkDb(r.item)) << "no main database";
}

// DataUpd takes flags, per-field alarm bits, a snapshot id, a sid (-1 means the current point's)
// and the history database.
TEST(UpsTbUpsDb, APollIsStoredAsCurrentRowStateSummaryAndHistory) {
    DbRig r;
    ASSERT_EQ(1, r.Poll());
    int bits[2] = {0, 0};
    int snap = 42;
    // The snapshot id 42 is stored in SnapID. Bits of zero give State 0 in both the row and the
    // subsystem.
    ASSERT_EQ(1, r.h->DataUpd(16, bits, &snap, -1, &r.hist));
    EXPECT_EQ(0, r.Cur("State"));
    EXPECT_EQ(42, r.Cur("SnapID"));
    EXPECT_EQ(2300, r.Cur("Vin1"));
    EXPECT_EQ(2315, r.Cur("Vin2"));
    EXPECT_EQ(2295, r.Cur("Vout"));
    EXPECT_EQ(9, r.Cur("status"));
    EXPECT_EQ(1, r.Cur("b3"));
    // VAed and Pout are left NULL, while the readings, Q2's Vin2 and the company are written.
    EXPECT_EQ("<null>", r.CurText("VAed")) << "VAed is not written";
    EXPECT_EQ("ACME POWER", r.CurText("company"));
    EXPECT_EQ(0, r.db.Int("select State from tbSubSysDetail where SID=7"));
    // The summary quotes the input voltage 230.0, the output voltage 229.5 and the 12% load, in
    // that order.
    EXPECT_EQ(Hex("输入电压:230.0V, 输出电压:229.5V, 输出负载:12%"), Hex(r.Brief().c_str()));
    // The history database gets one row of its own with the same readings.
    EXPECT_EQ(1, r.hist.Int("select count(*) from tbUps where SID=7"));
    EXPECT_EQ(2300, r.hist.Int("select Vin1 from tbUps where SID=7"));
    EXPECT_EQ("<null>", r.hist.Str("select Pout from tbUps where SID=7"));
}

TEST(UpsTbUpsDb, IdentificationWithQuotesIsStoredIntact) {
    DbRig r;
    // Quotes in all three texts must reach both tables unchanged.
    r.dev.replies["I"] = qxsim::Q1Ups::Ident("O'Neil's 'UPS'", "it's", "v'1");
    ASSERT_EQ(1, r.Poll());
    int bits[2] = {0, 0};
    ASSERT_EQ(1, r.h->DataUpd(0, bits, nullptr, -1, &r.hist));
    EXPECT_EQ("O'Neil's 'UPS'", r.CurText("company"));
    EXPECT_EQ("it's", r.CurText("mode"));
    EXPECT_EQ("v'1", r.CurText("version"));
    EXPECT_EQ("O'Neil's 'UPS'", r.hist.Str("select company from tbUps"));
}

TEST(UpsTbUpsDb, PointNameWithQuoteAsMakerIsStoredIntact) {
    DbRig r;
    // A quote in the point name, taken as the maker, is stored unchanged.
    r.item.Name("Room 'B' UPS");
    r.dev.replies["I"] = qxsim::Q1Ups::Ident("", "M", "V");
    ASSERT_EQ(1, r.Poll());
    int bits[2] = {0, 0};
    ASSERT_EQ(1, r.h->DataUpd(0, bits, nullptr, -1, nullptr));
    EXPECT_EQ("Room 'B' UPS", r.CurText("company"));
}

TEST(UpsTbUpsDb, NoAnswerStoresStateTwoAndZeros) {
    DbRig r;
    ASSERT_EQ(1, r.Poll());
    // Null bits stand for no answer. The update stores State 2, zeros and an empty company, even
    // though the poll read values.
    ASSERT_EQ(1, r.h->DataUpd(0, nullptr, nullptr, -1, &r.hist));
    EXPECT_EQ(2, r.Cur("State"));
    EXPECT_EQ(0, r.Cur("Vin1"));
    EXPECT_EQ(0, r.Cur("Pbatt"));
    EXPECT_EQ("", r.CurText("company"));
    EXPECT_EQ(2, r.db.Int("select State from tbSubSysDetail where SID=7"));
    // The cleared values are not shown as readings: the summary names the lost link only.
    EXPECT_EQ(Hex("通讯中断"), Hex(r.Brief().c_str()));
    EXPECT_EQ(2, r.hist.Int("select State from tbUps"));
}

TEST(UpsTbUpsDb, RatingAndIdentificationComeBackAfterANoAnswerUpdate) {
    for (Dialect d : {Dialect::kDefault, Dialect::kEast}) {
        DbRig r(d, d == Dialect::kEast ? 0x306 : 0x300);
        ASSERT_EQ(1, r.Poll());
        ASSERT_EQ(1, r.h->DataUpd(0, nullptr, nullptr, -1, nullptr));
        // The no-answer update stored 0 for Ved, even though it was read before.
        EXPECT_EQ(0, r.Cur("Ved"));
        r.dev.requests.clear();
        ASSERT_EQ(1, r.Poll());
        EXPECT_EQ(1, std::count(r.dev.requests.begin(), r.dev.requests.end(), "F")) << d;
        EXPECT_EQ(1, std::count(r.dev.requests.begin(), r.dev.requests.end(), "I")) << d;
        int bits[2] = {0, 0};
        ASSERT_EQ(1, r.h->DataUpd(0, bits, nullptr, -1, nullptr));
        EXPECT_EQ(2200, r.Cur("Ved")) << d;
        EXPECT_NE("", r.CurText("company")) << d;
    }
}

TEST(UpsTbUpsDb, AlarmSummaryQuotesTheCaptionsOfOutOfLimitFields) {
    // A dialect, its type, the update flags, the alarm bits, and the expected state and summary.
    struct Case {
        Dialect d;
        int type;
        int flags;
        int bits;
        int state;
        // The default and GXGD summaries begin with the readings. East's has only the alarm part
        // and is empty without alarms. The default lists three captions and then "...", while East
        // lists its four.
        const char* brief;
    } cases[] = {
        {Dialect::kDefault, 0x300, 1, (1 << 0) | (1 << 10) | (1 << 17), 1,
         "输入电压:230.0V, 输出电压:229.5V, 输出负载:12%告警:输入电压 b7市电异常 b0蜂鸣..."},
        {Dialect::kDefault, 0x300, 1, (1 << 0) | (1 << 3) | (1 << 4) | (1 << 5), 1,
         "输入电压:230.0V, 输出电压:229.5V, 输出负载:12%告警:输入电压 输入频率 输出电压..."},
        {Dialect::kEast, 0x306, 0, 0, 0, ""},
        {Dialect::kEast, 0x306, 1, (1 << 0) | (1 << 3) | (1 << 4) | (1 << 5), 1,
         "告警:输入电压 输入频率 输出电压 输出电流"},
        {Dialect::kGxgd, 0x310, 0, 0, 0, "输入电压:230.0V, 输出电压:230.0V, 输出负载:12%"},
    };
    // Ext1 1000 gives the GXGD rig a battery scale, as in the other GXGD polls.
    for (const Case& c : cases) {
        DbRig r(c.d, c.type);
        r.item.Ext(1000, 0);
        ASSERT_EQ(1, r.Poll());
        int bits[2] = {c.bits, 0};  // 35 fields: two words
        ASSERT_EQ(1, r.h->DataUpd(c.flags, bits, nullptr, -1, nullptr));
        // Flags 1 with bits set give State 1. Flags 0 with no bits give 0.
        EXPECT_EQ(c.state, r.Cur("State"));
        EXPECT_EQ(Hex(c.brief), Hex(r.Brief().c_str())) << c.d << " bits " << c.bits;
        // East also stores the state in the summary's St column.
        if (c.d == Dialect::kEast) {
            EXPECT_EQ(c.state, r.db.Int("select St from tbSMBrief where SID=7"));
        }
    }
}

TEST(UpsTbUpsDb, ResultFollowsTheCurrentRowAndHistory) {
    DbRig r;
    ASSERT_EQ(1, r.Poll());
    int bits[2] = {0, 0};
    // Once the history insert fails, the update returns 0 even though the current row was written.
    r.hist.Run("drop table tbUps");
    EXPECT_EQ(0, r.h->DataUpd(0, bits, nullptr, -1, &r.hist)) << "history insert failed";
    EXPECT_EQ(1, r.h->DataUpd(0, bits, nullptr, -1, nullptr));
    // A missing summary table does not change the result.
    r.db.Run("drop table tbSMBrief");
    EXPECT_EQ(1, r.h->DataUpd(0, bits, nullptr, -1, nullptr)) << "the summary does not decide";
    // with neither database there is nothing to fail
    CSMUps bare;
    bare.DoItem(r.item, 0);
    // With neither database, the update returns 1 for any sid.
    EXPECT_EQ(1, bare.DataUpd(0, bits, nullptr, 5, nullptr));
    // an explicit sid is used as given
    EXPECT_EQ(1, r.h->DataUpd(0, bits, nullptr, 99, nullptr));
    // An explicit sid of 99 leaves point 7's row untouched, so its State stays 0 from the earlier
    // update.
    EXPECT_EQ(0, r.Cur("State"));
}
