// The NMYG, Sentry, Link and Smart UPS drivers on the tbUps shape, each through a scripted
// channel answered by its device model: requests, waits, what replies decode to, which are
// refused and what a refusal keeps, commands, display keys, registration and storing.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ModbusSlave.h"
#include "PointItem.h"
#include "Q1Ups.h"
#include "ScriptChannel.h"
#include "SingleUps.h"
#include "SleepLog.h"
#include "TestDb.h"
#include "gtest/gtest.h"
#include "ups/SMUpsLink.h"
#include "ups/SMUpsNMYG.h"
#include "ups/SMUpsSentry.h"
#include "ups/SMUpsSmart.h"
#include "UpsModbusMaps.h"

using qxtest::Bytes;
using qxtest::HexBytes;

namespace {

// Each test compares this list with the waits, in milliseconds, that followed its requests: for
// example {150, 150, 150} for an NMYG poll with a wait of 150.
std::vector<int>& g_sleeps = qxtest::Sleeps();
// Registered at namespace scope so the environment exists before any test runs; gtest takes
// ownership of it, and the pointer is kept only so the call has a place to run.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new qxtest::RecordSleeps);

// A field number paired with the value DataVal must return for it after a poll.
struct Expect {
    int fld;
    int value;
};

// The message names the case and the field, so a failing row of a table says which one broke.
void ExpectFields(CSMUpsTbUps& h, const std::vector<Expect>& want, const std::string& what) {
    for (const Expect& e : want) EXPECT_EQ(e.value, h.DataVal(e.fld)) << what << " field " << e.fld;
}

// Every numeric field and flag of the record, to show that a refusal changed nothing.
std::vector<int> Values(CSMUpsTbUps& h) {
    std::vector<int> v;
    // Takes only fields 1 through 30. The tests compare two such snapshots, one from before and
    // one from after a refused poll, to show the refusal changed nothing.
    for (int f = 1; f <= 30; f++) v.push_back(h.DataVal(f));
    return v;
}

// A driver answering through a scripted channel from its device model, one point of it.
template <class H>
struct Rig {
    // item is built before owned and h, so the type is still unknown here. The body runs after
    // every member exists and rebuilds the point with the handler's real type.
    explicit Rig(int sid = 41) : item(sid, 0) {
        item = qxhost::PointItem(sid, h.GetType());
        item.Name("UPS").Port(3).Addr(1).Ser(&ch);
        // Hands the point to the handler before any poll or command that a test makes through it.
        h.DoItem(item, 0);
        // Drops the waits recorded while setting up, so a test sees only those of its own calls.
        g_sleeps.clear();
    }
    std::string Sent(size_t i) {
        const std::vector<Bytes>& w = ch.Written();
        return i < w.size() ? std::string(w[i].begin(), w[i].end()) : "<none>";
    }
    qxtest::ScriptChannel ch;
    qxhost::PointItem item;
    // On the heap, where the handler hands out its texts as addresses in an int.
    std::unique_ptr<H> owned{new H};
    // Valid because owned is declared before h and is therefore constructed first.
    H& h = *owned;
};

// Compares texts as hex, so a mismatch in the non-ASCII summaries shows up as bytes.
std::string H(const std::string& s) { return Hex(s); }

}  // namespace

// ================================================================ construction

TEST(SingleUps, EachStartsEmptyWithItsTypeNoteAndCounts) {
    struct Case {
        std::unique_ptr<CSMUpsTbUps> h;
        int type;
        const char* note;
        int size;
        // For the Sentry this is 35 while DataSize is 38, so the two counts are checked
        // separately.
        int lastField;  // DataVal answers 0..lastField
    } cases[] = {
        {std::unique_ptr<CSMUpsTbUps>(new CSMUpsNMYG), 0x30E, "QX-NMYG", 35, 35},
        {std::unique_ptr<CSMUpsTbUps>(new CSMUpsSentry), 0x30A, "UPS-SENTRY", 38, 35},
        {std::unique_ptr<CSMUpsTbUps>(new CSMUpsLink), 0x30F, "QXUPS-EAST", 35, 35},
        {std::unique_ptr<CSMUpsTbUps>(new CSMUpsSmart), 0x303, "QX-UPSSMART", 36, 36},
    };
    // Each driver is checked on a fresh handler that has had no reply yet.
    for (const Case& c : cases) {
        EXPECT_EQ(c.type, c.h->GetType());
        EXPECT_STREQ(c.note, c.h->GetNote());
        EXPECT_EQ(c.size, c.h->DataSize()) << c.note;
        // Nothing before the first reply: no battery defaults either.
        for (int f = 0; f <= c.lastField; f++) {
            // The text fields are skipped: DataVal returns a text as an address in an int, so they
            // are checked through TextOfVal instead.
            if (f < kUpsCompany || f > kUpsVersion) {
                EXPECT_EQ(0, c.h->DataVal(f)) << c.note << f;
            }
        }
        EXPECT_EQ("", std::string(qxhost::TextOfVal(c.h->DataVal(kUpsCompany)))) << c.note;
        // One past the last field and a negative field both answer -1.
        EXPECT_EQ(-1, c.h->DataVal(c.lastField + 1)) << c.note;
        EXPECT_EQ(-1, c.h->DataVal(-1)) << c.note;
    }
    // No display keys for the Sentry UPS.
    CSMUpsSentry h;
    // The buffer must stay unchanged when VarEval refuses a key with -1.
    char buf[16] = ".Vout";
    EXPECT_EQ(-1, h.VarEval(buf));
    EXPECT_STREQ(".Vout", buf);
}

// ================================================================ NMYG

namespace {

// The NMYG model is fed each written request as text and returns its answer as the reply bytes.
struct Nmyg : Rig<CSMUpsNMYG> {
    Nmyg() : dev(qxsim::Q1Ups::kNmyg) {
        ch.SetResponder([this](const Bytes& req) {
            std::string out = dev.Feed(std::string(req.begin(), req.end()));
            return Bytes(out.begin(), out.end());
        });
    }
    // Polls unit address 1 and waits the given number of milliseconds after each request.
    int Poll(int wait = 0) { return h.DataGet(&ch, 1, wait); }
    qxsim::Q1Ups dev;
};

// The readings in tenths that the model's default replies decode to: Vin1 2201 is 220.1 V, as
// VarEval shows. Fout, Pout and Pbatt stay 0 because no NMYG request carries them.
const std::vector<Expect> kNmygGood = {
    {kUpsVin1, 2201}, {kUpsVin2, 2210}, {kUpsVin3, 2198}, {kUpsVout, 2200}, {kUpsV2, 2202},
    {kUpsV3, 2199},   {kUpsAout, 350},  {kUpsAed, 301},   {kUpsV4, 287},    {kUpsTem, 265},
    {kUpsFin, 500},   {kUpsVbatt, 2720}, {kUpsMbatt, 450}, {kUpsFout, 0},   {kUpsPout, 0},
    {kUpsPbatt, 0},   {kUpsStatus, 0},
};

}  // namespace


// A poll sends RS, RD and RN, in that order and each ended by CR, and succeeds only when RS and RD
// decode.
TEST(NmygPoll, AsksRsRdRnAndDecodes) {
    Nmyg r;
    // Sets flags n1 and n5 so the b4 and b3 flags can be told apart from the default all-zero
    // reply.
    r.dev.replies["RS"] = "(1 0 0 0 1\r";
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ("RS\r", r.Sent(0));
    EXPECT_EQ("RD\r", r.Sent(1));
    EXPECT_EQ("RN\r", r.Sent(2));
    EXPECT_EQ(3, r.ch.Purges()) << "stale input goes before each request";
    ExpectFields(r.h, kNmygGood, "good");
    // The leading "(" is passed over; flags n1..n5 are b4, b5, b7, b6, b3; status not packed.
    ExpectFields(r.h, {{kUpsB4, 1}, {kUpsB3, 1}, {kUpsB5, 0}, {kUpsB7, 0}, {kUpsB6, 0},
                       {kUpsStatus, 0}},
                 "flags");
}

// A flag is set whenever its number is non-zero after scaling to tenths: "-5" reads as 50 and
// "0.05" rounds to 1.
TEST(NmygPoll, EachFlagFromItsNumber) {
    struct Case {
        const char* rs;
        int b4, b5, b7, b6, b3;
    } cases[] = {
        {"(1 0 0 0 1\r", 1, 0, 0, 0, 1},
        {"(0 2 0 0 0\r", 0, 1, 0, 0, 0},
        {"(0 0 1 0 0\r\n", 0, 0, 1, 0, 0},
        {"(0 0 0 -5 0\n", 0, 0, 0, 1, 0},     // the sign is no part of the number: 50
        {"(0.05 0 0 0 0.1\r", 1, 0, 0, 0, 1},  // 0.5 to the nearest: 1; 1
        {"1 1 1 1 1 1\r", 1, 1, 1, 1, 1},     // the first byte is passed over: "1 1 1 1 1"
    };
    for (const Case& c : cases) {
        Nmyg r;
        r.dev.replies["RS"] = c.rs;
        ASSERT_EQ(1, r.Poll()) << c.rs;
        ExpectFields(r.h, {{kUpsB4, c.b4}, {kUpsB5, c.b5}, {kUpsB7, c.b7}, {kUpsB6, c.b6},
                           {kUpsB3, c.b3}, {kUpsStatus, 0}},
                     c.rs);
    }
}

// GetVals starts at pos, multiplies each number by ten and rounds to the nearest integer, then
// returns how many it stored: "0.19" gives 1.9, which rounds to 2, and "0.04" gives 0.4, which
// rounds to 0.
TEST(NmygPoll, NumberScanner) {
    struct Case {
        const char* text;
        int pos;
        std::vector<int> want;
    } cases[] = {
        {"(1 0 0 0 1\r", 1, {10, 0, 0, 0, 10}},
        {"(-5 +2.5 .5\r", 1, {50, 25, 50}},       // sign and point before a digit passed over
        {"(0.05 0.19 0.04\r", 1, {1, 2, 0}},       // to the nearest tenth
        {"(12 34", 1, {120}},                      // the last number has no end: lost
        {"(5-3 7x\n", 1, {50, 70}},                // characters after the digit stay in it
        {"(a b 1\r", 1, {10}},
        {"(1\r\n\r 2 ", 1, {10, 20}},
        {"(1e400 2\r", 1, {}},                     // no finite number stops the scan
        {"(3e9 2\r", 1, {}},                       // nor does one beyond int
        {"12 34\r", 0, {120, 340}},
    };
    // Each case gets a fresh position, because GetVals takes pos by reference.
    for (const Case& c : cases) {
        int out[32];
        int pos = c.pos;
        int n = CSMUpsNMYG::GetVals(out, c.text, pos, (int)strlen(c.text), 13);
        EXPECT_EQ(std::vector<int>(out, out + n), c.want) << c.text;
    }
    // At most 32 numbers.
    std::string many = "(";
    for (int i = 0; i < 40; i++) many += std::to_string(i) + " ";
    int out[32];
    int pos = 1;
    // The scan stops after 32 numbers, so out[31] holds the 32nd number, 31, scaled to 310.
    EXPECT_EQ(32, CSMUpsNMYG::GetVals(out, many.c_str(), pos, (int)many.size(), 13));
    EXPECT_EQ(310, out[31]);
}

// Each reply is refused in turn, after a good first poll, to see which values the handler keeps.
TEST(NmygPoll, RefusalsAndWhatTheyKeep) {
    enum Keeps { kAll, kFlagsOnly, kNew };
    struct Case {
        const char* what;
        // A null text removes the model's reply so the unit stays silent; an empty text keeps the
        // model's default; any other text replaces it.
        const char* rs;  // null: silence; "" the model's
        const char* rd;
        const char* rn;
        Keeps keeps;
        int result;
    } cases[] = {
        {"RS silent", nullptr, "", "", kAll, 0},
        {"RS without line end", "(1 0 0 0 1", "", "", kAll, 0},
        {"RS four numbers", "(1 0 0 0\r", "", "", kAll, 0},
        {"RS garbage", "\x01\xfe\x80\r", "", "", kAll, 0},
        {"RS infinite", "(1 0 1e999 0 1\r", "", "", kAll, 0},
        {"RD silent", "(1 0 0 0 1\r", nullptr, "", kFlagsOnly, 0},
        {"RD twelve numbers", "(1 0 0 0 1\r", "(1 2 3 4 5 6 7 8 9 10 11 12\r", "", kFlagsOnly, 0},
        {"RD without line end", "(1 0 0 0 1\r", "(1 2 3 4 5 6 7 8 9 10 11 12 13", "", kFlagsOnly, 0},
        {"RD beyond int", "(1 0 0 0 1\r", "(1 2 3 4 5 6 7 8 9 10 11 12 1e9\r", "", kFlagsOnly, 0},
        {"RN silent", "(1 0 0 0 1\r", "", nullptr, kNew, 1},
        {"RN empty line", "(1 0 0 0 1\r", "", "\r", kNew, 1},
    };
    for (const Case& c : cases) {
        Nmyg r;
        // The default RS reply sets no flag, so the flags set by the case's RS reply show which
        // step decoded.
        ASSERT_EQ(1, r.Poll());  // the model's values: no flag set
        const std::vector<int> before = Values(r.h);
        auto set = [&](const char* req, const char* text) {
            if (!text) r.dev.replies.erase(req);
            else if (*text) r.dev.replies[req] = text;
        };
        set("RS", c.rs);
        set("RD", c.rd);
        set("RN", c.rn);
        // RS and RD failures make the poll return 0, but an RN failure still returns 1 with the
        // new values.
        EXPECT_EQ(c.result, r.Poll()) << c.what;
        // A refused RS leaves every field exactly as the good poll left it.
        if (c.keeps == kAll) {
            EXPECT_EQ(before, Values(r.h)) << c.what;
        } else if (c.keeps == kFlagsOnly) {
            ExpectFields(r.h, {{kUpsB4, 1}, {kUpsB3, 1}, {kUpsVin1, 0}, {kUpsMbatt, 0},
                               {kUpsVbatt, 0}},
                         c.what);
        } else {
            ExpectFields(r.h, kNmygGood, c.what);
        }
    }
}

// The RN request itself goes out short: the poll returns 0, yet the readings from RS and RD and
// the new b4 flag stay.
TEST(NmygPoll, RnWriteFailureKeepsTheNewValuesAndFails) {
    Nmyg r;
    r.dev.replies["RS"] = "(1 0 0 0 1\r";
    r.ch.Reply(r.dev.replies["RS"]).Reply(r.dev.replies["RD"]).ShortWrite(2);
    EXPECT_EQ(0, r.Poll());
    ExpectFields(r.h, kNmygGood, "RN short write");
    EXPECT_EQ(1, r.h.DataVal(kUpsB4));
}

// A short first write ends the poll before any further request. A closed channel and a null
// channel both fail without writing, so only the one short write is ever recorded.
TEST(NmygPoll, ShortWriteOrClosedChannel) {
    Nmyg r;
    r.ch.ShortWrite(2);
    EXPECT_EQ(0, r.Poll());
    r.ch.SetOpen(false);
    EXPECT_EQ(0, r.Poll());
    EXPECT_EQ(0, r.h.DataGet(nullptr, 1, 0));
    EXPECT_EQ(1u, r.ch.Written().size());
}

// Stale flags "9 9 9 9 9" wait on the line before RS. The purge before the request drops them, so
// B4 stays 0.
TEST(NmygPoll, RepliesInPiecesAndStaleInput) {
    Nmyg r;
    r.ch.Inject(qxtest::TextBytes("(9 9 9 9 9 "));
    const std::string rd = r.dev.replies["RD"];
    r.ch.Reply(r.dev.replies["RS"]);
    // Splits the RD reply after 17 and 37 bytes; the handler must put the three pieces back
    // together.
    r.ch.ReplyChunks({qxtest::TextBytes(rd.substr(0, 17)), qxtest::TextBytes(rd.substr(17, 20)),
                      qxtest::TextBytes(rd.substr(37))});
    ASSERT_EQ(1, r.Poll());
    ExpectFields(r.h, kNmygGood, "pieces");
    EXPECT_EQ(0, r.h.DataVal(kUpsB4)) << "stale flags not read";
}

// A positive wait is slept after each of the three requests on both channel types; zero or
// negative waits sleep nothing.
TEST(NmygPoll, WaitAfterEachRequest) {
    struct Case {
        int wait;
        int channelType;
        std::vector<int> sleeps;
    } cases[] = {
        {150, 0x100001, {150, 150, 150}},
        {150, 0x200000, {150, 150, 150}},
        {0, 0x100001, {}},
        {0, 0x200000, {}},
        {-20, 0x200000, {}},
    };
    for (const Case& c : cases) {
        Nmyg r;
        r.ch.SetType(c.channelType);
        ASSERT_EQ(1, r.Poll(c.wait));
        EXPECT_EQ(c.sleeps, g_sleeps) << c.wait << " " << std::hex << c.channelType;
    }
}

// No NMYG command writes anything, whether it is sent on a given channel or through the point.
TEST(NmygCommand, NoneIsSent) {
    Nmyg r;
    for (int cmd : {0, 1, 2}) EXPECT_EQ(0, r.h.DoFunc(&r.ch, 1, cmd, nullptr, 0)) << cmd;
    EXPECT_EQ(0, r.h.DoFunc(1, nullptr, 0));
    EXPECT_TRUE(r.ch.Written().empty());
}

// VarEval writes the reading into the key's buffer and returns its length. The NMYG shows readings
// in tenths, so Tem 265 appears as "26.5".
TEST(NmygVarEval, EveryReadingInTenths) {
    Nmyg r;
    r.dev.replies["RS"] = "(1 0 0 0 1\r";
    ASSERT_EQ(1, r.Poll());
    // nullptr: the key shows nothing, since no request of the unit carries its field.
    struct Case {
        const char* key;
        const char* out;
    } cases[] = {
        {".Vin", "220.1"}, {".Tem", "26.5"}, {".Vbatt", "272.0"}, {".Aed", "30.1"},
        {".Fin", "50.0"},  {".B4", "1"},     {".B3", "1"},        {".status", nullptr},
        {".Vfault", nullptr}, {".Pbatt", nullptr}, {".Fout", nullptr}, {".Pout", nullptr},
        {".B2", nullptr},  {".B0", nullptr}, {".Ved", nullptr},   {".VAed", nullptr},
        {".Vdc", nullptr}, {".Fed", nullptr}, {".company", nullptr}, {".version", nullptr},
    };
    for (const Case& c : cases) {
        char buf[32];
        snprintf(buf, sizeof buf, "%s", c.key);
        if (!c.out) {
            EXPECT_EQ(-1, r.h.VarEval(buf)) << c.key << " shows " << buf;
            continue;
        }
        EXPECT_EQ((int)strlen(c.out), r.h.VarEval(buf)) << c.key;
        EXPECT_STREQ(c.out, buf) << c.key;
    }
    // Only ".Vin" is a key; ".Vin1" is refused.
    char buf[32] = ".Vin1";
    EXPECT_EQ(-1, r.h.VarEval(buf));
}

// ================================================================ Sentry

namespace {

// The model answers only the single byte 0xC0; any other request gets silence.
struct Sentry : Rig<CSMUpsSentry> {
    Sentry() {
        ch.SetResponder([this](const Bytes& req) {
            return req.size() == 1 && req[0] == 0xC0 ? dev.Frame() : Bytes();
        });
    }
    int Poll(int wait = 0) { return h.DataGet(&ch, 1, wait); }
    qxsim::SentryUps dev;
};

// A reply of n bytes with the fields at their offsets.
Bytes SentryFrame(size_t n, std::vector<std::pair<int, uint8_t>> bytes) {
    Bytes f(n, 0x20);
    if (n > 1) f[1] = 'g';
    for (auto& b : bytes) f[b.first] = b.second;
    return f;
}

}  // namespace


// Bytes 41-42 are the input frequency, low byte first: 0xF4, 0x01 gives 500. Bytes 43-44 are the
// battery, high byte first: 0x01, 0x0E gives 0x010E = 270. Bytes 68-69 are the output frequency.
TEST(SentryPoll, FixedOffsets) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, uint8_t>> bytes;
        std::vector<Expect> fields;
    } cases[] = {
        {"frequencies and battery",
         {{41, 0xF4}, {42, 0x01}, {43, 0x01}, {44, 0x0E}, {68, 0xF4}, {69, 0x01}},
         {{kUpsFin, 500}, {kUpsVbatt, 270}, {kUpsFout, 500}, {kUpsB7, 0}, {kUpsStatus, 0}}},
        {"mains failure", {{41, 0}, {42, 0}, {68, 0xF4}, {69, 0x01}},
         {{kUpsFin, 0}, {kUpsB7, 1}, {kUpsStatus, 128}, {kUpsFout, 500}}},
        // The output voltages come in whole volts and are kept in tenths.
        {"bytes", {{41, 1}, {42, 0}, {48, 31}, {59, 220}, {60, 0xFF}, {61, 0}},
         {{kUpsFin, 1}, {kUpsTem, 31}, {kUpsVout, 2200}, {kUpsV2, 2550}, {kUpsV3, 0},
          {kUpsVin1, 0}, {kUpsPbatt, 0}, {kUpsMbatt, 0}}},
    };
    for (const Case& c : cases) {
        Sentry r;
        r.ch.Reply(SentryFrame(80, c.bytes));
        ASSERT_EQ(1, r.Poll()) << c.what;
        EXPECT_EQ("C0", qxtest::Hex(r.ch.Written().at(0))) << c.what;
        ExpectFields(r.h, c.fields, c.what);
    }
}

// One wait per poll, never under 100 ms: 0 and -5 become 100, while 101 stays 101.
TEST(SentryPoll, WaitIsAtLeastATenthOfASecond) {
    for (auto c : {std::make_pair(0, 100), std::make_pair(100, 100), std::make_pair(101, 101),
                   std::make_pair(-5, 100)}) {
        Sentry r;
        ASSERT_EQ(1, r.Poll(c.first));
        EXPECT_EQ(std::vector<int>{c.second}, g_sleeps) << c.first;
    }
}

// Silence, a frame under 70 bytes and a capital 'G' are all refused, and each refusal leaves the
// fields of the earlier poll as they were.
TEST(SentryPoll, RefusedRepliesKeepTheLastPoll) {
    struct Case {
        const char* what;
        Bytes reply;  // empty: silence
    } cases[] = {
        {"silence", {}},
        {"69 bytes", SentryFrame(69, {{41, 7}})},
        {"no g", SentryFrame(80, {{1, 'G'}, {41, 7}})},
        {"two bytes", SentryFrame(2, {})},
    };
    for (const Case& c : cases) {
        Sentry r;
        ASSERT_EQ(1, r.Poll());
        const std::vector<int> before = Values(r.h);
        if (c.reply.empty()) r.ch.Silence();
        else r.ch.Reply(c.reply);
        EXPECT_EQ(0, r.Poll()) << c.what;
        EXPECT_EQ(before, Values(r.h)) << c.what;
    }
    // Exactly 70 bytes carry every field.
    Sentry r;
    r.ch.Reply(SentryFrame(70, {{68, 0xF4}, {69, 0x01}}));
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ(500, r.h.DataVal(kUpsFout));
}

// Stale bytes are on the line before the request, and the reply comes in pieces of 30, 39 and the
// rest.
TEST(SentryPoll, AReplyInPiecesIsGathered) {
    Sentry r;
    r.ch.Inject(HexBytes("00 67 01 02"));
    const Bytes f = r.dev.Frame();
    r.ch.ReplyChunks({Bytes(f.begin(), f.begin() + 30), Bytes(f.begin() + 30, f.begin() + 69),
                      Bytes(f.begin() + 69, f.end())});
    ASSERT_EQ(1, r.Poll());
    ExpectFields(r.h, {{kUpsFin, 500}, {kUpsVbatt, 270}, {kUpsVout, 2200}, {kUpsFout, 500}},
                 "pieces");
    // One purge before the single request clears the stale bytes.
    EXPECT_EQ(1, r.ch.Purges());
}

// A write that comes up short fails the poll; a closed channel or a null channel fails as well.
TEST(SentryPoll, ShortWriteOrClosedChannel) {
    Sentry r;
    r.ch.ShortWrite(0);
    EXPECT_EQ(0, r.Poll());
    r.ch.SetOpen(false);
    EXPECT_EQ(0, r.Poll());
    EXPECT_EQ(0, r.h.DataGet(nullptr, 1, 0));
}

// The Sentry driver has no commands: every command number returns 0 and nothing is written.
TEST(SentryCommand, NoneIsSent) {
    Sentry r;
    for (int cmd : {0, 1, 2}) EXPECT_EQ(0, r.h.DoFunc(&r.ch, 1, cmd, nullptr, 0)) << cmd;
    EXPECT_EQ(0, r.h.DoFunc(nullptr, 1, 1, nullptr, 0));
    EXPECT_TRUE(r.ch.Written().empty());
}

// ================================================================ Link

namespace {

// An RTU slave at unit 1 loaded with the default Link register map answers each written request.
struct Link : Rig<CSMUpsLink> {
    Link() : slave(1) {
        qxsim::SetLinkUps(slave, qxsim::LinkUps());
        ch.SetResponder([this](const Bytes& req) {
            qxsim::ModbusReply m = slave.HandleRtu(req.data(), req.size());
            return m.bytes;
        });
    }
    // The address is a parameter so that out-of-range units can be tried.
    int Poll(int wait = 0, int addr = 1) { return h.DataGet(&ch, addr, wait); }
    qxsim::ModbusSlave slave;
};

// A function-3 reply of unit 1 with these data bytes and the count given, CRC appended.
Bytes MbReply(const Bytes& data, int count = -1) {
    Bytes f(3 + data.size());
    f[0] = 0x01, f[1] = 0x03, f[2] = (uint8_t)(count < 0 ? data.size() : (size_t)count);
    std::copy(data.begin(), data.end(), f.begin() + 3);
    uint16_t crc = qxsim::ModbusSlave::Crc16(f.data(), f.size());
    f.push_back((uint8_t)crc);
    f.push_back((uint8_t)(crc >> 8));
    return f;
}

// Register values are stored as they are: Vin1 2200 is register 170 read raw.
const std::vector<Expect> kLinkGood = {
    {kUpsVin1, 2200}, {kUpsFin, 500},    {kUpsVout, 2201}, {kUpsFout, 499}, {kUpsAout, 35},
    {kUpsPout, 41},   {kUpsVbatt, 2720}, {kUpsTem, 280},   {kUpsVin2, 0},   {kUpsVin3, 0},
    {kUpsPbatt, 0},   {kUpsMbatt, 0},
};

}  // namespace


// The first request reads 11 registers from 0x00AA (170), the second reads the single alarm word
// at 0. Each is followed by a 100 ms wait when the poll's wait is 0.
TEST(LinkPoll, RequestsAndRegisters) {
    Link r;
    r.slave.SetHolding(0, 0x8007);
    ASSERT_EQ(1, r.Poll());
    ASSERT_EQ(2u, r.ch.Written().size());
    EXPECT_EQ("01 03 00 AA 00 0B 24 2D", qxtest::Hex(r.ch.Written()[0]));
    EXPECT_EQ("01 03 00 00 00 01 84 0A", qxtest::Hex(r.ch.Written()[1]));
    EXPECT_EQ((std::vector<int>{100, 100}), g_sleeps);
    ExpectFields(r.h, kLinkGood, "registers");
}

// Alarm word bits 14, 13, 11 and 10 give status bits 3, 2, 1 and 0. 0x8007 (bit 15 and bits 0 to
// 2) gives 0xF0. Flags b7 to b0 mirror the status bits.
TEST(LinkPoll, AlarmWordBits) {
    struct Case {
        uint16_t word;
        int status;
        std::vector<Expect> flags;
    } cases[] = {
        {0x8007, 0xF0, {{kUpsB7, 1}, {kUpsB6, 1}, {kUpsB5, 1}, {kUpsB4, 1}, {kUpsB3, 0}}},
        {0x4000, 0x08, {{kUpsB3, 1}, {kUpsB4, 0}}},
        {0x2000, 0x04, {{kUpsB2, 1}}},
        {0x0800, 0x02, {{kUpsB1, 1}}},
        {0x0400, 0x01, {{kUpsB0, 1}}},
        {0x13F8, 0x00, {{kUpsB7, 0}, {kUpsB0, 0}}},  // bits no flag reads
        {0xFFFF, 0xFF, {{kUpsB7, 1}, {kUpsB0, 1}}},
    };
    for (const Case& c : cases) {
        Link r;
        r.slave.SetHolding(0, c.word);
        ASSERT_EQ(1, r.Poll()) << c.word;
        EXPECT_EQ(c.status, r.h.DataVal(kUpsStatus)) << std::hex << c.word;
        ExpectFields(r.h, c.flags, std::to_string(c.word));
    }
}

// A good first reply is 27 bytes: 3 of header, 22 of data for 11 registers, and 2 of CRC.
TEST(LinkPoll, FirstReplyLengthAndChecks) {
    Bytes data(22, 0);
    // Register 170 is the input voltage, so a reply that is accepted sets Vin1 to 16.
    data[1] = 0x10;  // register 170: 16
    struct Case {
        const char* what;
        Bytes reply;
        int result;
    } cases[] = {
        {"27 bytes", MbReply(data), 1},
        {"26 bytes", [&] { Bytes b = MbReply(data); b.pop_back(); return b; }(), 0},
        {"bad CRC", [&] { Bytes b = MbReply(data); b[26] ^= 0xFF; return b; }(), 0},
        {"count 20", MbReply(Bytes(data.begin(), data.begin() + 20)), 0},
        {"exception", HexBytes("01 83 04 40 F3"), 0},
        {"another unit", [&] {
             Bytes b = MbReply(data);
             b[0] = 2;
             // Changing the unit byte needs a new CRC over the first 25 bytes, so that only the
             // wrong address is left to refuse the reply.
             uint16_t crc = qxsim::ModbusSlave::Crc16(b.data(), 25);
             b[25] = (uint8_t)crc, b[26] = (uint8_t)(crc >> 8);
             return b;
         }(), 0},
        {"garbage", HexBytes("55 AA 55 AA 55 AA 55 AA 55 AA 55 AA 55 AA 55 AA 55 AA 55 AA 55 AA 55 AA 55 AA 55"), 0},
    };
    for (const Case& c : cases) {
        Link r;
        ASSERT_EQ(1, r.Poll());
        const std::vector<int> before = Values(r.h);
        r.ch.Reply(c.reply);
        EXPECT_EQ(c.result, r.Poll()) << c.what;
        if (c.result) {
            EXPECT_EQ(16, r.h.DataVal(kUpsVin1)) << c.what;
        } else {
            EXPECT_EQ(before, Values(r.h)) << c.what;
            // Two writes from the good poll plus this poll's first request: a refused first reply
            // never sends the second request.
            EXPECT_EQ(3u, r.ch.Written().size()) << c.what << ": no second request";
        }
    }
    Link r;
    // A first poll met with silence leaves the fields at their initial 0.
    r.ch.Silence();
    EXPECT_EQ(0, r.Poll()) << "silence";
    EXPECT_EQ(0, r.h.DataVal(kUpsVin1));
}

// Once the readings have been accepted, a refused alarm reply still counts as an answer, but the
// flags and status stay those of the previous poll.
TEST(LinkPoll, SecondReplyRefusedKeepsThePointsFlags) {
    struct Case {
        const char* what;
        Bytes reply;  // empty: silence
    } cases[] = {
        {"silence", {}},
        {"bad CRC", HexBytes("01 03 02 80 07 00 00")},
        {"exception", HexBytes("01 83 02 C0 F1")},
        {"four registers", MbReply(HexBytes("80 07 80 07"))},
        {"cut short", HexBytes("01 03 02 80")},
    };
    for (const Case& c : cases) {
        Link r;
        r.slave.SetHolding(0, 0x8007);
        ASSERT_EQ(1, r.Poll());
        ASSERT_EQ(0xF0, r.h.DataVal(kUpsStatus));
        // The first reply carries all-zero registers, so Vin1 0 shows that this poll's readings
        // stood.
        r.ch.Reply(MbReply(Bytes(22, 0)));
        if (c.reply.empty()) r.ch.Silence();
        else r.ch.Reply(c.reply);
        EXPECT_EQ(1, r.Poll()) << c.what;
        EXPECT_EQ(0, r.h.DataVal(kUpsVin1)) << c.what << ": the readings of this poll";
        EXPECT_EQ(0xF0, r.h.DataVal(kUpsStatus)) << c.what;
        // B7 has the lowest field number of the flags, so f <= kUpsB4 selects b7 through b4, which
        // 0x8007 had set.
        for (int f = kUpsB7; f <= kUpsB0; f++)
            EXPECT_EQ(f <= kUpsB4 ? 1 : 0, r.h.DataVal(f)) << c.what << f;
    }
}

// The second request fails to write: the poll returns 0, yet Vin1 already holds the first reply's
// 0x21, which is 33.
TEST(LinkPoll, SecondWriteFailureKeepsTheFirstReply) {
    Link r;
    r.slave.SetHolding(0, 0x8007);
    ASSERT_EQ(1, r.Poll());
    Bytes data(22, 0);
    data[1] = 0x21;
    r.ch.Reply(MbReply(data)).ShortWrite(3);
    EXPECT_EQ(0, r.Poll());
    EXPECT_EQ(0x21, r.h.DataVal(kUpsVin1));
}

// An address outside 0 to 255 is refused before anything is written.
TEST(LinkPoll, AddressOutsideOneByteIsRefusedUnsent) {
    for (int addr : {256, -1, 0x101, 100000}) {
        Link r;
        EXPECT_EQ(0, r.Poll(0, addr)) << addr;
        EXPECT_TRUE(r.ch.Written().empty()) << addr;
    }
    Link r;
    r.slave.SetUnit(255);
    // 255 fits in the address byte and goes out as FF.
    EXPECT_EQ(1, r.Poll(0, 255));
    EXPECT_EQ("FF 03 00 AA 00 0B", qxtest::Hex(Bytes(r.ch.Written()[0].begin(), r.ch.Written()[0].begin() + 6)));
}

TEST(LinkPoll, WaitsSplitRepliesAndClosedChannel) {
    Link r;
    ASSERT_EQ(1, r.Poll(250));
    // A wait of 250 is used after both requests.
    EXPECT_EQ((std::vector<int>{250, 250}), g_sleeps);
    qxsim::ModbusReply m = r.slave.HandleRtu(HexBytes("01 03 00 AA 00 0B 24 2D").data(), 8);
    // A reply split after 9 bytes is gathered into one reply.
    r.ch.ReplyChunks({Bytes(m.bytes.begin(), m.bytes.begin() + 9), Bytes(m.bytes.begin() + 9, m.bytes.end())});
    EXPECT_EQ(1, r.Poll());
    EXPECT_EQ(2200, r.h.DataVal(kUpsVin1));
    r.ch.SetOpen(false);
    EXPECT_EQ(0, r.Poll());
    EXPECT_EQ(0, r.h.DataGet(nullptr, 1, 0));
}

// The Link driver has no commands.
TEST(LinkCommand, NoneIsSent) {
    Link r;
    for (int cmd : {0, 1, 2}) EXPECT_EQ(0, r.h.DoFunc(&r.ch, 1, cmd, nullptr, 0)) << cmd;
    EXPECT_TRUE(r.ch.Written().empty());
}

// ================================================================ Smart

namespace {

// A false result from the model's responder becomes silence on the channel; otherwise its reply
// bytes are returned.
struct Smart : Rig<CSMUpsSmart> {
    Smart() {
        ch.SetResponder([this](const Bytes& req) {
            qxsim::Reply reply;
            if (!responder(req, qxsim::Fault::None, reply)) return Bytes();
            return reply.data;
        });
    }
    int Poll() { return h.DataGet(&ch, 1, 0); }
    // Each request is a single letter, so joining every write spells out the order of the queries.
    std::string Letters() {
        std::string s;
        for (const Bytes& w : ch.Written()) s += std::string(w.begin(), w.end());
        return s;
    }
    qxsim::SmartUps dev;
    qxsim::Responder responder = dev.AsResponder();
};

// The text fields are checked apart from these through Text(). Ved 2200 and Fin 500 are set even
// though no query answers them, while Pbatt 1000 comes with a complete poll.
const std::vector<Expect> kSmartGood = {
    {kUpsTem, 315},  {kUpsStatus, 8},  {kUpsB3, 1},      {kUpsB7, 0},     {kUpsVdc, 24},
    {kUpsVbatt, 274}, {kUpsPbatt, 1000}, {kUpsVin1, 2204}, {kUpsV1, 2350},  {kUpsV2, 1960},
    {kUpsV3, 0},     {kUpsVout, 2200}, {kUpsFout, 500},  {kUpsPout, 410}, {kUpsAout, 410},
    {kUpsMbatt, 42}, {kUpsFin, 500},   {kUpsVed, 2200},  {kUpsAed, 0},    {kUpsVAed, 0},
    {kUpsVin2, 0},   {kUpsVin3, 0},    {kUpsV4, 0},      {kUpsFed, 0},
};

std::string Text(int val) { return qxhost::TextOfVal(val); }

}  // namespace


// Thirteen one-letter queries, from Y to j, each followed by a 100 ms wait.
TEST(SmartPoll, ThirteenQueriesAndTheirValues) {
    Smart r;
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ("YCQgBfLMNOFPj", r.Letters());
    EXPECT_EQ(std::vector<int>(13, 100), g_sleeps);
    ExpectFields(r.h, kSmartGood, "good");
    EXPECT_EQ("APC", Text(r.h.DataVal(kUpsCompany)));
    EXPECT_EQ("UPS Smart", Text(r.h.DataVal(kUpsMode)));
    EXPECT_EQ("v", Text(r.h.DataVal(kUpsVersion)));
    EXPECT_EQ(1, r.h.DataVal(34));
    EXPECT_EQ(0, r.h.DataVal(36));
}

// Q's answer is hex and only its low byte is kept; the decimal answers are stored in tenths,
// rounding to the nearest.
TEST(SmartPoll, AnswerForms) {
    struct Case {
        char letter;
        const char* answer;
        std::vector<Expect> fields;
    } cases[] = {
        {'Q', "08", {{kUpsStatus, 8}, {kUpsB3, 1}, {kUpsB7, 0}, {kUpsB0, 0}}},
        {'Q', "81", {{kUpsStatus, 0x81}, {kUpsB7, 1}, {kUpsB0, 1}, {kUpsB3, 0}}},
        {'Q', "1FF", {{kUpsStatus, 0xFF}}},        // the low byte
        {'Q', "zz", {{kUpsStatus, 0}}},
        {'j', "0042:", {{kUpsMbatt, 42}, {kUpsFin, 500}}},
        {'P', "041.0", {{kUpsPout, 410}, {kUpsAout, 410}}},
        // to the nearest, halves away from zero (a truncation left -32 and 12)
        {'P', "-3.25", {{kUpsPout, -33}, {kUpsAout, -33}}},
        {'B', "27.46", {{kUpsVbatt, 275}}},
        {'C', "ab", {{kUpsTem, 0}}},
        {'g', "12.9", {{kUpsVdc, 13}}},
    };
    for (const Case& c : cases) {
        Smart r;
        r.dev.SetAnswer(c.letter, c.answer);
        ASSERT_EQ(1, r.Poll()) << c.answer;
        ExpectFields(r.h, c.fields, c.answer);
    }
}

// Every query except Y is answered with text that holds no number. The poll still succeeds, and
// each field is 0 except the fixed Ved 2200 and Fin 500.
TEST(SmartPoll, NoNumbersAtAll) {
    Smart r;
    for (char l : std::string("CQgBfLMNOFPj")) r.dev.SetAnswer(l, "xx");
    ASSERT_EQ(1, r.Poll());
    for (int f = 1; f <= 30; f++) {
        const int want = f == kUpsVed ? 2200 : f == kUpsFin ? 500 : 0;
        EXPECT_EQ(want, r.h.DataVal(f)) << f;
    }
}

TEST(SmartPoll, AReadingTheUnitDoesNotHaveKeepsThePointsLast) {
    // "NA" is the unit's answer for a reading it lacks: no reading, not a 0 (an input voltage
    // of 0.0 V would be a mains failure).
    struct Case {
        char letter;
        const char* first;
        std::vector<Expect> kept;
    } cases[] = {
        {'L', "218.5", {{kUpsVin1, 2185}}},
        {'C', "036.5", {{kUpsTem, 365}}},
        {'P', "087.0", {{kUpsPout, 870}, {kUpsAout, 870}}},
        {'Q', "48", {{kUpsStatus, 0x48}, {kUpsB6, 1}, {kUpsB3, 1}}},
    };
    for (const Case& c : cases) {
        Smart r;
        r.dev.SetAnswer(c.letter, c.first);
        ASSERT_EQ(1, r.Poll()) << c.letter;
        r.dev.SetAnswer(c.letter, "NA");
        // Changes O on the second poll, to show that the fields which were not answered "NA" still
        // take new values.
        r.dev.SetAnswer('O', "221.0");
        ASSERT_EQ(1, r.Poll()) << c.letter;
        ExpectFields(r.h, c.kept, std::string(1, c.letter));
        EXPECT_EQ(2210, r.h.DataVal(kUpsVout)) << c.letter << ": the others are this poll's";
    }
}

// After a good poll, the queries get answers that differ from the old ones ("1", and "80" for Q),
// then one query is broken. decoded is how many queries before the broken one still stand.
TEST(SmartPoll, RefusalsKeepWhatWasDecodedBefore) {
    struct Case {
        const char* what;
        char letter;
        const char* raw;  // null: silence
        int decoded;      // queries whose values stand
    } cases[] = {
        {"Y silent", 'Y', nullptr, 0},
        {"Y not SM", 'Y', "SX\r\n", 0},
        {"Y too short", 'Y', "S\r\n", 0},
        {"Y without LF", 'Y', "SM\r", 0},
        {"C without LF", 'C', "031.5\r", 1},
        {"C only CR", 'C', "\r", 1},
        {"C without CR", 'C', "031.5\n", 1},
        {"C one byte", 'C', "\n", 1},
        {"L infinite", 'L', "1e999\r\n", 6},
        {"j beyond int", 'j', "99999999999\r\n", 12},
        {"P beyond int", 'P', "300000000\r\n", 11},
        {"garbage", 'B', "\x80\xff\x01", 4},
    };
    for (const Case& c : cases) {
        Smart r;
        ASSERT_EQ(1, r.Poll());
        // The old values differ from the new ones wherever a query decodes.
        for (char l : std::string("CgBfLMNOFPj")) r.dev.SetAnswer(l, "1");
        r.dev.SetAnswer('Q', "80");
        if (c.raw) r.dev.SetRaw(c.letter, c.raw);
        else r.dev.SetRaw(c.letter, "");
        const std::vector<int> before = Values(r.h);
        EXPECT_EQ(0, r.Poll()) << c.what;
        // The first poll wrote 13 requests; this poll writes every query up to the broken one and
        // none after it.
        EXPECT_EQ((size_t)c.decoded + 1, r.ch.Written().size() - 13) << c.what << ": stops there";
        // A refused Y ends the poll before anything changes.
        if (c.decoded == 0) {
            EXPECT_EQ(before, Values(r.h)) << c.what;
            continue;
        }
        // Y's clearing stands: Vin1..3, Fin and v1..v4 zero, Ved 2200.
        ExpectFields(r.h, {{kUpsVed, 2200}, {kUpsVin2, 0}, {kUpsV4, 0}}, c.what);
        // L is the 7th query, so its "1" (10 in tenths) stands only when at least 7 queries
        // decoded; P is the 12th.
        EXPECT_EQ(c.decoded >= 7 ? 10 : 0, r.h.DataVal(kUpsVin1)) << c.what;
        EXPECT_EQ(c.decoded >= 2 ? 0x80 : 8, r.h.DataVal(kUpsStatus)) << c.what;
        EXPECT_EQ(c.decoded >= 12 ? 10 : 410, r.h.DataVal(kUpsPout)) << c.what;
        // Y sets Fin to 0, and only a complete poll puts 500 back, so every refused poll leaves it
        // at 0.
        EXPECT_EQ(0, r.h.DataVal(kUpsFin)) << c.what << ": the mains frequency only when complete";
        EXPECT_EQ(c.decoded >= 1 ? 2200 : 0, r.h.DataVal(kUpsVed)) << c.what;
    }
}

TEST(SmartPoll, ShortWriteClosedChannelAndPieces) {
    Smart r;
    // A short first write ends the poll with that one write and no further query.
    r.ch.ShortWrite(0);
    EXPECT_EQ(0, r.Poll());
    EXPECT_EQ(1u, r.ch.Written().size());
    r.ch.SetOpen(false);
    EXPECT_EQ(0, r.Poll());
    EXPECT_EQ(0, r.h.DataGet(nullptr, 1, 0));

    Smart s;
    // The stale "99" line is purged, Y's "SM" arrives in three pieces and C's answer in two, and
    // the poll still decodes every field.
    s.ch.Inject(qxtest::TextBytes("99\r\n"));
    s.ch.ReplyChunks({qxtest::TextBytes("S"), qxtest::TextBytes("M\r"), qxtest::TextBytes("\n")});
    s.ch.ReplyChunks({qxtest::TextBytes("031"), qxtest::TextBytes(".5\r\n")});
    ASSERT_EQ(1, s.Poll());
    ExpectFields(s.h, kSmartGood, "pieces");
}

// The texts follow the point the handler is on and are refilled by each complete poll.
TEST(SmartPoll, EveryCompletePollNamesTheMakerForEachPoint) {
    Smart r;
    TestDb db;
    r.h.SetDb(&db, 0);
    ASSERT_EQ(1, r.h.ChkDb(r.item));
    ASSERT_EQ(1, r.Poll());
    // An update without answer empties the texts; the next complete poll fills them again.
    ASSERT_EQ(1, r.h.DataUpd(0, nullptr, nullptr, -1, nullptr));
    EXPECT_EQ("", Text(r.h.DataVal(kUpsCompany)));
    EXPECT_EQ(0, r.h.DataVal(34));
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ("APC", Text(r.h.DataVal(kUpsCompany)));
    EXPECT_EQ("v", Text(r.h.DataVal(kUpsVersion)));
    // A second point of the type gets them with its own first complete poll.
    qxhost::PointItem other(42, 0x303);
    other.Ser(&r.ch);
    // Switching to another point starts it with empty texts until its own first complete poll.
    r.h.DoItem(other, 0);
    EXPECT_EQ("", Text(r.h.DataVal(kUpsCompany)));
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ("UPS Smart", Text(r.h.DataVal(kUpsMode)));
}

// Only command 1 writes "W" and waits 100 ms afterwards. A short write returns 0 and skips the
// wait.
TEST(SmartCommand, OnlyCommandOneWritesW) {
    struct Case {
        int command;
        bool shortWrite;
        int result;
        const char* sent;
    } cases[] = {
        {1, false, 1, "W"}, {1, true, 0, "W"}, {2, false, 0, nullptr}, {0, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        Smart r;
        if (c.shortWrite) r.ch.ShortWrite(0);
        EXPECT_EQ(c.result, r.h.DoFunc(&r.ch, 1, c.command, nullptr, 0)) << c.command;
        if (c.sent) {
            EXPECT_EQ(c.sent, r.Sent(0));
            EXPECT_EQ(c.result ? std::vector<int>{100} : std::vector<int>{}, g_sleeps);
        } else {
            EXPECT_TRUE(r.ch.Written().empty()) << c.command;
        }
    }
    Smart r;
    // Without a channel argument, the command goes out through the point's own channel and reaches
    // the model once.
    EXPECT_EQ(1, r.h.DoFunc(1, nullptr, 0)) << "through the point's channel";
    EXPECT_EQ(1, r.dev.Commands());
    r.ch.SetOpen(false);
    // A closed channel or a null channel makes command 1 fail.
    EXPECT_EQ(0, r.h.DoFunc(&r.ch, 1, 1, nullptr, 0));
    EXPECT_EQ(0, r.h.DoFunc(nullptr, 1, 1, nullptr, 0));
}

// ".Vin" and ".Pout" are shown in tenths, while ".Vfault" and ".Tem" show the stored number as it
// is.
TEST(SmartVarEval, TheDefaultKeys) {
    Smart r;
    ASSERT_EQ(1, r.Poll());
    struct Case {
        const char* key;
        const char* out;
    } cases[] = {{".Vin", "220.4"}, {".Pout", "41.0"}, {".Vfault", "2350"}, {".Tem", "315"},
                 {".company", "APC"}, {".B3", "1"}};
    for (const Case& c : cases) {
        char buf[32];
        snprintf(buf, sizeof buf, "%s", c.key);
        EXPECT_EQ((int)strlen(c.out), r.h.VarEval(buf)) << c.key;
        EXPECT_STREQ(c.out, buf) << c.key;
    }
    // No query gives a rated current, power or frequency: nothing shown, never a 0.
    for (const char* k : {".Aed", ".VAed", ".Fed"}) {
        char buf[32];
        snprintf(buf, sizeof buf, "%s", k);
        EXPECT_EQ(-1, r.h.VarEval(buf)) << k;
    }
}

// ================================================================ registration and storing

namespace {

// Registers a driver in a fresh database, polls point 41 once and stores it with history.
template <class R>
struct Stored {
    // Index 0 is the current database and index 1 the history. RegDb writes the type rows and
    // ChkDb the point's row. The State of -1 in the detail row lets a test see it change to 0 or
    // 2.
    Stored() {
        r.h.SetDb(&db, 0);
        r.h.SetDb(&hist, 1);
        r.h.RegDb(&db, 0);
        EXPECT_EQ(1, r.h.ChkDb(r.item));
        db.Run("insert into tbSubSysDetail(SID,Type,State) values(41," +
               std::to_string(r.h.GetType()) + ",-1)");
    }
    // bit is a field number reported out of limits, stored as bit (bit - 1) of the first word:
    // kUpsB4 sets bit kUpsB4 - 1. Passing no answer gives a null array.
    int Store(bool answered, int bit = 0) {
        int bits[2] = {bit ? 1 << (bit - 1) : 0, 0};
        // Selects point 41 again before each update.
        r.h.DoItem(r.item, 0);
        return r.h.DataUpd(0, answered ? bits : nullptr, nullptr, -1, &hist);
    }
    std::string Row(const std::string& cols, TestDb& d) {
        // The row with the highest DID is the latest one written.
        return d.Str("select " + cols + " from tbUps where SID=41 order by DID desc limit 1");
    }
    R r;
    TestDb db, hist;
};

std::string Flds(TestDb& db) {
    // The field numbers in the order they were inserted.
    return db.Str("select group_concat(Fld) from (select Fld from tbSMDef order by rowid)");
}

}  // namespace

TEST(SingleUpsDb, TypeAndDefinitionRows) {
    {
        Stored<Nmyg> s;
        // 782 is 0x30E, the NMYG type, and 768 is 0x300, the kind shared by all four drivers.
        EXPECT_EQ("782|768", s.db.Str("select Type||'|'||Kind from tbSMType"));
        EXPECT_EQ(H("UPS QX-NMYG"), H(s.db.Str("select Name from tbSMType")));
        EXPECT_EQ(H("UPS山特兼容KR APC..."), H(s.db.Str("select Note from tbSMType")));
        EXPECT_EQ("1,2,3,4,5,28,29,6,23,30,11,12,13,14,15,19,9", Flds(s.db));
        EXPECT_EQ(H("b6电池电压"), H(s.db.Str("select Note from tbSMDef where Fld=12")));
        EXPECT_EQ(H("b3 放电状态"), H(s.db.Str("select Note from tbSMDef where Fld=15")));
        EXPECT_EQ(H("输出负载C|10|0|1500"),
                  H(s.db.Str("select Note||'|'||Ratio||'|'||AlmKind||'|'||HiLmt from tbSMDef where Fld=30")));
    }
    {
        Stored<Sentry> s;
        // 778 is 0x30A, the Sentry type; it defines only fields 11, 5 and 7.
        EXPECT_EQ("778|768", s.db.Str("select Type||'|'||Kind from tbSMType"));
        EXPECT_EQ(H("SENTRY UPS UPS-SENTRY"), H(s.db.Str("select Name from tbSMType")));
        EXPECT_EQ(H("232接口..."), H(s.db.Str("select Note from tbSMType")));
        EXPECT_EQ("11,5,7", Flds(s.db));
    }
    {
        Stored<Link> s;
        // 783 is 0x30F, the Link type.
        EXPECT_EQ("783|768", s.db.Str("select Type||'|'||Kind from tbSMType"));
        EXPECT_EQ(H("UPS QXUPS-EAST"), H(s.db.Str("select Name from tbSMType")));
        EXPECT_EQ(H("易事特 EA86系列及兼容..."), H(s.db.Str("select Note from tbSMType")));
        EXPECT_EQ("1,4,5,6,7,8,11,12,13,14,15,16,17,18,19,20", Flds(s.db));
        EXPECT_EQ(H("b2 EPO激活|0"), H(s.db.Str("select Note||'|'||HiText from tbSMDef where Fld=16")));
    }
    {
        Stored<Smart> s;
        // 771 is 0x303, the Smart type.
        EXPECT_EQ("771|768", s.db.Str("select Type||'|'||Kind from tbSMType"));
        EXPECT_EQ(H("UPS QX-UPSSMART"), H(s.db.Str("select Name from tbSMType")));
        EXPECT_EQ(H("APC UPS Smart..."), H(s.db.Str("select Note from tbSMType")));
        EXPECT_EQ("1,4,5,6,7,8,11,12,13,14,15,19,20,21", Flds(s.db));
        EXPECT_EQ("B7,B6,B5,B4,B3", s.db.Str("select group_concat(FldName) from tbSMDef where Fld between 11 and 15"));
        // Bit 7 of the status, replace battery, is a fault.
        EXPECT_EQ(H("更换电池|1|1|0"),
                  H(s.db.Str("select Note||'|'||Ratio||'|'||AlmKind||'|'||vref from tbSMDef where Fld=11")));
        EXPECT_EQ(H("电池时间|1|5|最小值|允许最低电池时间,低于此值告警|0|"),
                  H(s.db.Str("select Note||'|'||Ratio||'|'||vref||'|'||LoText||'|'||HiLmt||'|'||HiText from tbSMDef where Fld=21")));
        EXPECT_EQ(H("最大值|允许最高输出负载,超过此值告警"),
                  H(s.db.Str("select HiText from tbSMDef where Fld=8")));
    }
}

// A column that is NULL would turn the whole SQLite concatenation into NULL, so every column a
// driver may leave NULL is wrapped as ifnull(..., '-').
TEST(SingleUpsDb, EachDriversColumnsAndSummary) {
    // Columns a driver does not write stay as the row had them (NULL in a new row).
    const std::string cols =
        "State||'|'||Vin1||'|'||Vin2||'|'||Fin||'|'||Vout||'|'||Aout||'|'||Fout||'|'||"
        "ifnull(Pout,'-')||'|'||Tem||'|'||status||'|'||b7||'|'||b4||'|'||b3||'|'||Vbatt||'|'||"
        "Pbatt||'|'||ifnull(Mbatt,'-')||'|'||Ved||'|'||Aed||'|'||ifnull(VAed,'-')||'|'||Vdc||'|'||"
        "ifnull(Fed,'-')||'|'||v1||'|'||ifnull(v2,'-')||'|'||ifnull(v3,'-')||'|'||ifnull(v4,'-')||"
        "'|'||company||'|'||mode||'|'||version";
    {
        Stored<Nmyg> s;
        s.r.dev.replies["RS"] = "(1 0 0 0 1\r";
        ASSERT_EQ(1, s.r.Poll());
        // Reporting kUpsB4 out of limits adds the b4 alarm text after the readings in the summary.
        ASSERT_EQ(1, s.Store(true, kUpsB4));
        const char* want = "0|2201|2210|500|2200|350|0|-|265|0|0|1|1|2720|0|450|0|301|-|0|0|0|2202|2199|287|||";
        EXPECT_EQ(want, s.Row(cols, s.db));
        EXPECT_EQ(want, s.Row(cols, s.hist));
        EXPECT_EQ(H("输入电压:220.1V, 输出电压:220.0V, 输出负载:35.0%告警:b4 UPS故障"),
                  H(s.db.Str("select Brief from tbSMBrief where SID=41")));
        EXPECT_EQ(0, s.db.Int("select State from tbSubSysDetail where SID=41"));
        EXPECT_EQ(0, s.db.Failures()) << s.db.Error();
    }
    {
        Stored<Sentry> s;
        ASSERT_EQ(1, s.r.Poll());
        // With no field reported, the Sentry summary carries only its readings and no alarm part.
        ASSERT_EQ(1, s.Store(true));
        const char* want = "0|0|0|500|2200|0|500|-|31|0|0|0|0|270|0|0|0|0|-|0|0|0|2210|2190|0|||";
        EXPECT_EQ(want, s.Row(cols, s.db));
        EXPECT_EQ(want, s.Row(cols, s.hist));
        EXPECT_EQ(H("输入频率:50.0Hz,输出电压1:220.0V,输出电压2:221.0V,输出电压3:219.0V"),
                  H(s.db.Str("select Brief from tbSMBrief where SID=41")));
    }
    {
        Stored<Link> s;
        s.r.slave.SetHolding(0, 0x8007);
        ASSERT_EQ(1, s.r.Poll());
        ASSERT_EQ(1, s.Store(true, kUpsB7));
        const char* want = "0|2200|0|500|2201|35|499|-|280|240|1|1|0|2720|0|-|0|0|-|0|0|0|-|-|-|||";
        EXPECT_EQ(want, s.Row(cols, s.db));
        EXPECT_EQ(want, s.Row(cols, s.hist));
        EXPECT_EQ(H("输入电压:220.0V, 输出电压:220.1V, 输出负载:4.1%, 电池电压:272.0V告警:b7旁路频率不稳定"),
                  H(s.db.Str("select Brief from tbSMBrief where SID=41")));
    }
    {
        Stored<Smart> s;
        ASSERT_EQ(1, s.r.Poll());
        ASSERT_EQ(1, s.Store(true));
        const char* want =
            "0|2204|0|500|2200|410|500|410|315|8|0|0|1|274|1000|42|2200|0|0|24|-|2350|1960|0|-|APC|UPS Smart|v";
        EXPECT_EQ(want, s.Row(cols, s.db));
        EXPECT_EQ(want, s.Row(cols, s.hist));
        EXPECT_EQ(H("输入电压:220.4V, 输出电压:220.0V, 输出负载:41.0%"),
                  H(s.db.Str("select Brief from tbSMBrief where SID=41")));
    }
}

// A reading answered "NA" in every poll is left out of the summary. Answering all of L, O and P
// this way leaves the summary empty. L read once and then "NA" stays shown.
TEST(SingleUpsDb, SmartSummaryLeavesOutWhatTheUnitAnsweredNaSinceStart) {
    // A reading answered "NA" since the host started was never read: the summary leaves it
    // out, never shows it as 0.0 (an input of 0.0 V reads as a mains failure). One read
    // before is the point's last reading and stays shown.
    struct Case {
        const char* na;       // letters answered "NA" in every poll
        const char* first;    // letters answered "NA" from the second poll on
        const char* brief;
    } cases[] = {
        {"L", "", "输出电压:220.0V, 输出负载:41.0%"},
        {"O", "", "输入电压:220.4V, 输出负载:41.0%"},
        {"P", "", "输入电压:220.4V, 输出电压:220.0V"},
        {"LOP", "", ""},
        {"", "L", "输入电压:220.4V, 输出电压:220.0V, 输出负载:41.0%"},
    };
    for (const Case& c : cases) {
        Stored<Smart> s;
        // These letters are "NA" from the first poll on.
        for (const char* l = c.na; *l; l++) s.r.dev.SetAnswer(*l, "NA");
        ASSERT_EQ(1, s.r.Poll()) << c.na;
        // These letters are "NA" only from the second poll, after one good reading.
        for (const char* l = c.first; *l; l++) s.r.dev.SetAnswer(*l, "NA");
        ASSERT_EQ(1, s.r.Poll()) << c.na;
        ASSERT_EQ(1, s.Store(true));
        EXPECT_EQ(H(c.brief), H(s.db.Str("select Brief from tbSMBrief where SID=41")))
            << c.na << c.first;
    }
}

// A single update without an answer stores state 2 in both databases and in the detail row, with
// the readings cleared to 0.
TEST(SingleUpsDb, NoAnswerIsWrittenAtOnce) {
    // None of these drivers withholds an abnormal state: the first update without answer
    // stores state 2 and a cleared row.
    Stored<Link> s;
    ASSERT_EQ(1, s.r.Poll());
    ASSERT_EQ(1, s.Store(true));
    ASSERT_EQ(1, s.Store(false));
    EXPECT_EQ("2|0|0", s.Row("State||'|'||Vin1||'|'||Vbatt", s.db));
    EXPECT_EQ(2, s.db.Int("select State from tbSubSysDetail where SID=41"));
    EXPECT_EQ("2|0", s.Row("State||'|'||Vin1", s.hist));
    EXPECT_EQ(H("通讯中断"), H(s.db.Str("select Brief from tbSMBrief where SID=41")));
}

// Aout stores register 174 as it is, while the summary's load comes from register 175 in tenths:
// 41 is shown as 4.1%.
TEST(SingleUpsDb, LinkSummaryShowsTheLoadRegisterInPerCent) {
    // Register 174 is the output current and 175 the load, both in tenths: the summary's load
    // is 175's, never the current's count.
    struct Case {
        uint16_t current, load;
        const char* shown;
    } cases[] = {
        {35, 41, "输出负载:4.1%"},
        {350, 1000, "输出负载:100.0%"},
        {120, 0, "输出负载:0.0%"},
    };
    for (const Case& c : cases) {
        Stored<Link> s;
        s.r.slave.SetHolding(174, c.current);
        s.r.slave.SetHolding(175, c.load);
        ASSERT_EQ(1, s.r.Poll());
        ASSERT_EQ(1, s.Store(true));
        const std::string brief = s.db.Str("select Brief from tbSMBrief where SID=41");
        // The load text is searched for inside the summary; the hex of the whole summary is
        // printed if it fails.
        EXPECT_NE(std::string::npos, brief.find(c.shown)) << c.load << ": " << H(brief);
        EXPECT_EQ(std::to_string(c.current), s.Row("Aout", s.db)) << "the current stays stored";
    }
}
