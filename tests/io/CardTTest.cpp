// Door controller T: the A6 frame, the event report with its time stamp, refused and short
// replies, commands, and the per-point time stamps and rows.
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "CardRig.h"
#include "PiecesLine.h"
#include "ReplyCheck.h"
#include "core/SMSql.h"
#include "io/SMCardT.h"

namespace {

using iotest::Slice;
using qxtest::Bytes;
using qxtest::HexBytes;

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new iotest::NoSleep);

// Local time is UTC+8 in these tests (the board's zone); a time stamp then reads as local.
struct Zone {
    Zone() {
        setenv("TZ", "CST-8", 1);
        tzset();
    }
};

struct CardTRig : Zone, iotest::CardRig<CSMCardT, qxsim::CardT> {
    CardTRig() : CardRig(9, 0xD02, 1) {}
};

// 2014-03-05 08:09:10 at UTC+8.
const uint32_t kStamp = 1393978150u;

qxsim::CardEvent Event(uint32_t card, uint8_t door = 3, uint8_t st = 1) {
    qxsim::CardEvent e;
    e.card = card;
    e.door = door;
    e.st = st;
    return e;
}

TEST(CardT, Frames) {
    CSMCardT h;
    const uint8_t data[2] = {0x10, 0x20};
    ASSERT_EQ(6, h.CmdPack(1, 1, 1, nullptr, 0));
    EXPECT_EQ("A6 01 01 01 00 A9", qxtest::Hex(h.m_cmd, 6));
    ASSERT_EQ(8, h.CmdPack(0x12, 1, 0x05, data, 2));
    EXPECT_EQ("A6 12 01 05 02 10 20 F0", qxtest::Hex(h.m_cmd, 8));
    EXPECT_EQ(6, h.CmdPack(1, 1, 5, nullptr, 9));  // no data: length 0
    uint8_t big[64] = {0};
    EXPECT_EQ(64, h.CmdPack(1, 1, 5, big, 58));
    EXPECT_EQ(0, h.CmdPack(1, 1, 5, big, 59));
    EXPECT_EQ(0, h.CmdPack(1, 1, 5, big, -1));

    struct Case {
        const char* what;
        Bytes reply;
        int ok;
    } cases[] = {
        {"poll request", HexBytes("A6 01 01 01 00 A9"), 1},
        {"length byte not compared", HexBytes("A6 01 01 01 09 B2"), 1},
        {"bad sum", HexBytes("A6 01 01 01 00 AA"), 0},
        {"other head", HexBytes("A7 01 01 01 00 AA"), 0},
        {"empty", Bytes(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ok, CSMCardT::ChkPack(c.reply.data(), (int)c.reply.size())) << c.what;
}

// What the bytes gathered so far say of a frame's length: noise before the A6 counts, the
// length byte gives the rest.
TEST(CardT, FrameLength) {
    struct Case {
        const char* what;
        Bytes have;
        int want;
    } cases[] = {
        {"nothing yet", Bytes(), 5},
        {"before the length byte", HexBytes("A6 01 01"), 5},
        {"no data", HexBytes("A6 01 01 01 00"), 6},
        {"report", HexBytes("A6 09 01 42 10"), 22},
        {"after noise", HexBytes("00 FF A6 09 01 42 10 01"), 24},
        {"noise only", HexBytes("00 FF 0D"), 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, CSMCardT::FrameLength(c.have.data(), (int)c.have.size())) << c.what;
}

TEST(CardT, EventReport) {
    CardTRig r;
    r.dev.SetEvent(Event(0x00BC614E, 3, 1), kStamp);
    ASSERT_EQ(1, r.Poll());
    struct Field {
        int fld, want;
    } fields[] = {{1, 0}, {2, 0x00BC614E}, {3, 2014 << 16 | 3 << 8 | 5}, {4, 8 << 16 | 9 << 8 | 10},
                  {5, 1}, {6, 0}, {7, 0}, {8, 3 << 4 | 1}, {9, 9}, {17, 1}, {10, -1}};
    for (const Field& f : fields) EXPECT_EQ(f.want, r.h.DataVal(f.fld)) << f.fld;

    // The same time stamp with another card: no new event, the old card stays.
    r.dev.SetEvent(Event(777), kStamp);
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ(0, r.h.DataVal(17));
    EXPECT_EQ(0x00BC614E, r.h.DataVal(2));

    // Door flag 0: Door stays, the rest changes.
    r.dev.SetEvent(Event(778, 6, 4), kStamp + 60, 0);
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ(1, r.h.DataVal(17));
    EXPECT_EQ(778, r.h.DataVal(2));
    EXPECT_EQ(4, r.h.DataVal(5));
    EXPECT_EQ(3 << 4 | 1, r.h.DataVal(8));
    EXPECT_EQ(8 << 16 | 10 << 8 | 10, r.h.DataVal(4));

    // No event report: answered, nothing decoded.
    r.dev.SetNoEvent();
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ(0, r.h.DataVal(17));
    EXPECT_EQ(778, r.h.DataVal(2));
}

TEST(CardT, RefusedReplies) {
    Bytes report = qxsim::CardT::Frame(1, 1, 0x42, Bytes(16, 0x11));
    // A report cut after its byte 15 whose sum is right for what came.
    Bytes cut(report.begin(), report.begin() + 16);
    unsigned sum = 0;
    for (uint8_t b : cut) sum += b;
    cut.push_back((uint8_t)sum);
    Bytes bad = report;
    bad.back() ^= 1;
    struct Case {
        const char* what;
        std::vector<Bytes> chunks;
    } cases[] = {{"silence", {}}, {"bad sum", {bad}}, {"17-byte report", {cut}}, {"garbage", {Bytes(22, 0x5A)}}};
    for (const Case& c : cases) {
        CardTRig r;
        r.dev.SetEvent(Event(55), kStamp);
        ASSERT_EQ(1, r.Poll());
        r.ch.ReplyChunks(c.chunks);
        EXPECT_EQ(0, r.Poll()) << c.what;
        EXPECT_EQ(55, r.h.DataVal(2)) << c.what;
    }
    CardTRig r;
    EXPECT_EQ(0, r.h.DataGet(nullptr, 1, 0));
    EXPECT_EQ(0, r.h.DataGet(&r.ch, 256, 0));
    EXPECT_TRUE(r.ch.Written().empty());
}

// The 22-byte report of controller 9 with this card, at kStamp + late.
Bytes Report(uint32_t card, uint32_t late = 0) {
    qxsim::CardT dev(9);
    dev.SetEvent(Event(card), kStamp + late);
    return dev.Answer(qxsim::CardT::Frame(9, 1, 1, Bytes()));
}

// A serial server or a slow line hands the report over in pieces, cut anywhere, perhaps after
// line noise: it is gathered whole to its length byte and its event logged once.
TEST(CardT, ReportInPiecesIsGatheredWhole) {
    struct Case {
        const char* name;
        Bytes noise;
        std::vector<size_t> cuts;  // where the report is cut
    } cases[] = {
        {"whole", {}, {}},
        {"1+21", {}, {1}},
        {"4+18", {}, {4}},
        {"5+17", {}, {5}},
        {"11+11", {}, {11}},
        {"21+1", {}, {21}},
        {"3+7+12", {}, {3, 10}},
        {"noise, 12+10", {0x00, 0xFF, 0x0D}, {12}},
    };
    for (const Case& c : cases) {
        CardTRig r;
        const Bytes report = Report(0x00BC614E);
        r.ch.ReplyChunks(iotest::CutInPieces(report, c.cuts, c.noise));
        EXPECT_EQ(1, r.Cycle()) << c.name;
        EXPECT_EQ(0x00BC614E, r.h.DataVal(2)) << c.name;
        EXPECT_EQ("2014-03-05 08:09:10", r.hist.Str("select group_concat(LogDate) from tbCardLog")) << c.name;
        EXPECT_EQ(0u, r.ch.Pending()) << c.name;
    }
}

// Every poll reply the controller may send is read whole to the length its byte 4 announces,
// at once and in pieces: a reply that is no event report (byte 3 not 0x42) with or without
// data, the report of 16 data bytes and one with more (up to the 64-byte frame). Its sum is
// compared before anything is taken from it.
TEST(CardT, EveryPollReplyLengthIsRead) {
    // door flag, door, status, card 0x00BC614E, a second word, the time stamp, byte 20
    Bytes data = HexBytes("01 03 01 00 BC 61 4E 00 00 00 07");
    for (int i = 3; i >= 0; i--) data.push_back((uint8_t)(kStamp >> (8 * i)));
    data.push_back(0x09);
    Bytes longer = data;
    longer.insert(longer.end(), {0x55, 0x66, 0x77, 0x88});
    Bytes most = data;
    most.resize(58, 0x5A);
    struct Case {
        const char* what;
        Bytes reply;
        int card;  // field 2 after the poll (0: nothing decoded)
    } cases[] = {
        {"no report, no data", qxsim::CardT::Frame(1, 1, 0x01, Bytes()), 0},
        {"no report, 3 data bytes", qxsim::CardT::Frame(1, 1, 0x01, HexBytes("00 01 02")), 0},
        {"report", qxsim::CardT::Frame(1, 1, 0x42, data), 0x00BC614E},
        {"report with 20 data bytes", qxsim::CardT::Frame(1, 1, 0x42, longer), 0x00BC614E},
        {"report of the whole frame", qxsim::CardT::Frame(1, 1, 0x42, most), 0x00BC614E},
    };
    for (const Case& c : cases) {
        for (const std::vector<size_t>& cuts : {std::vector<size_t>{}, {2, 5, 9, 21}}) {
            const std::string name = std::string(c.what) + (cuts.empty() ? ", at once" : ", in pieces");
            CardTRig r;
            r.ch.ReplyChunks(iotest::CutInPieces(c.reply, cuts));
            EXPECT_EQ(1, r.Poll()) << name;
            EXPECT_EQ(c.card, r.h.DataVal(2)) << name;
            EXPECT_EQ(c.card ? 1 : 0, r.h.DataVal(17)) << name;
            EXPECT_FALSE(qx::LineUnsettled(&r.ch)) << name;
            EXPECT_EQ(0u, r.ch.Pending()) << name;
            // The same reply with its sum spoilt is none: nothing is taken from it.
            CardTRig bad;
            Bytes spoilt = c.reply;
            spoilt.back() ^= 0x01;
            bad.ch.ReplyChunks(iotest::CutInPieces(spoilt, cuts));
            EXPECT_EQ(0, bad.Poll()) << name;
            EXPECT_EQ(0, bad.h.DataVal(2)) << name;
            EXPECT_EQ(0, bad.h.DataVal(17)) << name;
        }
    }
}

// Only the first piece of a report comes within the wait: no event is logged, even when the
// piece's last byte happens to be the sum of the bytes before it, and the rest of the report,
// arriving late, is never read as the next poll's reply, whether it comes before the next
// request or in its window ahead of the controller's reply.
TEST(CardT, FirstPieceAloneIsNoRecord) {
    // Card bytes 8-11; the low byte makes the first 12 bytes a frame whose sum checks.
    Bytes probe = Report(0x00BC6100);
    unsigned sum = 0;
    for (size_t i = 0; i < 11; i++) sum += probe[i];
    const uint32_t sumCard = 0x00BC6100u | (uint8_t)sum;
    struct Case {
        size_t first;
        uint32_t card;
        bool tailAfterRequest;
    } cases[] = {{12, sumCard, false}, {12, sumCard, true}, {4, 0x00BC614E, false},
                 {11, 0x00BC614E, true}, {21, 0x00BC614E, false}, {21, 0x00BC614E, true}};
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.first) + (c.tailAfterRequest ? " tail late" : " tail stale");
        CardTRig r;
        const Bytes report = Report(c.card);
        const Bytes first = Slice(report, 0, c.first);
        if (c.card == sumCard) {
            ASSERT_EQ(1, CSMCardT::ChkPack(first.data(), (int)first.size())) << name;
        }
        r.ch.ReplyChunks({first});
        EXPECT_EQ(0, r.Cycle()) << name;
        EXPECT_EQ(0, r.hist.Int("select count(*) from tbCardLog")) << name;
        const Bytes tail = Slice(report, c.first, report.size());
        if (c.tailAfterRequest)
            r.ch.ReplyChunks({tail, Report(4242, 60)});
        else
            r.ch.Inject(tail);
        r.dev.SetEvent(Event(4242), kStamp + 60);
        EXPECT_EQ(1, r.Cycle()) << name;
        EXPECT_EQ(4242, r.h.DataVal(2)) << name;
        EXPECT_EQ("4242|2014-03-05 08:10:10",
                  r.hist.Str("select group_concat(Card||'|'||LogDate) from tbCardLog")) << name;
    }
}

TEST(CardT, Commands) {
    const uint8_t arg[2] = {1, 2};
    const char* const withData = "A6 01 01 05 02 01 02 B2";
    const char* const noData = "A6 01 01 05 00 AD";
    struct Case {
        const char* what;
        int len;  // 2: the data arg, 0: none
        Bytes reply;
        int want;
    } cases[] = {
        {"done", 2, qxsim::CardT::Frame(1, 1, 5, HexBytes("05 00")), 1},
        {"refused", 2, qxsim::CardT::Frame(1, 1, 5, HexBytes("05 02")), 0},
        {"other command", 2, qxsim::CardT::Frame(1, 1, 5, HexBytes("06 00")), 0},
        {"bad sum", 2, HexBytes("A6 01 01 05 02 05 00 00"), 0},
        {"no bytes 5 and 6", 2, qxsim::CardT::Frame(1, 1, 5, Bytes()), 0},
        // A reply longer than the request is read and checked whole.
        {"no data, done", 0, qxsim::CardT::Frame(1, 1, 5, HexBytes("05 00")), 1},
        {"no data, refused", 0, qxsim::CardT::Frame(1, 1, 5, HexBytes("05 02")), 0},
        {"no data, reply with more data", 0, qxsim::CardT::Frame(1, 1, 5, HexBytes("05 00 11 22 33 44")), 1},
        {"no data, last byte spoilt", 0, HexBytes("A6 01 01 05 02 05 00 00"), 0},
        {"no data, cut reply", 0, HexBytes("A6 01 01 05 02 05"), 0},
        // Half a reply of six data bytes whose last byte is the sum of the bytes before it.
        {"no data, half a reply that sums", 0, HexBytes("A6 01 01 05 06 05 00 BE"), 0},
        {"reply after noise", 2, HexBytes("00 0D A6 01 01 05 02 05 00 B4"), 1},
    };
    for (const Case& c : cases) {
        CardTRig r;
        r.ch.Reply(c.reply);
        EXPECT_EQ(c.want, r.h.DoFunc(&r.ch, 1, 5, c.len ? (void*)arg : nullptr, c.len)) << c.what;
        EXPECT_EQ(c.len ? withData : noData, qxtest::Hex(r.ch.Written()[0])) << c.what;
        EXPECT_EQ(std::vector<int>{100}, iotest::Sleeps());
        iotest::Sleeps().clear();
        // Nothing of the reply is left for the next poll.
        r.dev.SetEvent(Event(0x00BC614E), kStamp);
        EXPECT_EQ(1, r.Poll()) << c.what;
        EXPECT_EQ(0x00BC614E, r.h.DataVal(2)) << c.what;
    }
    CardTRig r;
    uint8_t big[64] = {0};
    EXPECT_EQ(0, r.h.DoFunc(&r.ch, 1, 5, big, 59));
    EXPECT_EQ(0, r.h.DoFunc(nullptr, 1, 5, big, 2));
    r.ch.SetOpen(false);
    EXPECT_EQ(0, r.h.DoFunc(&r.ch, 1, 5, big, 2));
    EXPECT_TRUE(r.ch.Written().empty());
}

TEST(CardT, RowsPerPoint) {
    CardTRig r;
    qxhost::PointItem& two = r.Twin(10, 2);
    r.dev.SetEvent(Event(41), kStamp);
    ASSERT_EQ(1, r.Cycle());
    EXPECT_EQ("0|0|41|49|1|2014-03-05 08:09:10",
              r.db.Str("select State||'|'||Rec||'|'||Card||'|'||Door||'|'||St||'|'||LogDate from tbCardLog where SID=9"));
    EXPECT_EQ(std::string("正常"), r.db.Str("select Brief from tbSMBrief where SID=9"));

    // The second controller does not answer; its row shows no card of the first.
    EXPECT_EQ(0, r.CycleAt(two));
    EXPECT_EQ("2|0", r.db.Str("select State||'|'||Card from tbCardLog where SID=10"));
    EXPECT_EQ(qx::sql::NoAnswerBrief(), r.db.Str("select Brief from tbSMBrief where SID=10"));
    EXPECT_EQ(0, r.h.DataVal(2));

    // Back at the first: the same time stamp is no new event.
    ASSERT_EQ(1, r.Cycle());
    EXPECT_EQ(1, r.hist.Int("select count(*) from tbCardLog"));
    r.ch.Silence();
    EXPECT_EQ(0, r.Cycle());
    EXPECT_EQ("2|41", r.db.Str("select State||'|'||Card from tbCardLog where SID=9"));
}

}  // namespace
