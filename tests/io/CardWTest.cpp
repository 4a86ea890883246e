// Door controller W: the 64-byte packet, the swipe record with its BCD time, short replies,
// the current row written in full only with a new record, and commands that send nothing.
#include <string.h>

#include <string>

#include "CardRig.h"
#include "PiecesLine.h"
#include "core/SMSql.h"
#include "io/SMCardW.h"

namespace {

using iotest::Slice;
using qxtest::Bytes;

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new iotest::NoSleep);

struct CardWRig : iotest::CardRig<CSMCardW, qxsim::CardW> {
    CardWRig() : CardRig(9, 0xD03, 0x12345678u) { item.Addr(0x12345678); }
    std::string Row(int sid = 9) {
        return db.Str("select State||'|'||Rec||'|'||Card||'|'||Door||'|'||St||'|'||LogDate from tbCardLog where SID=" +
                      std::to_string(sid));
    }
};

qxsim::CardEvent Event(uint32_t rec, uint32_t card) {
    qxsim::CardEvent e;
    e.rec = rec;
    e.card = card;
    e.door = 2;
    e.st = 1;
    return e;
}

TEST(CardW, RequestPacket) {
    CSMCardW h;
    ASSERT_EQ(64, h.CmdPack(0x12345678, 0xB0));
    EXPECT_EQ("17 B0 00 00 78 56 34 12 FF FF FF FF 00", qxtest::Hex(h.m_cmd, 13));
    EXPECT_EQ(0, h.m_cmd[63]);
}

TEST(CardW, SwipeRecord) {
    CardWRig r;
    r.dev.SetEvent(Event(300, 0x00ABCDEF));
    ASSERT_EQ(1, r.Poll());
    ASSERT_EQ(1u, r.ch.Written().size());
    EXPECT_EQ(64u, r.ch.Written()[0].size());
    // Time bytes 20 14 03 05 08 09 10.
    EXPECT_EQ("20 14 03 05 08 09 10", qxtest::Hex(r.h.m_reply + 20, 7));
    for (int f : {0, 1, 2, 17}) EXPECT_EQ(-1, r.h.DataVal(f));
    int bits[1] = {0};
    ASSERT_EQ(1, r.h.DataUpd(0, bits, nullptr, -1, &r.hist));
    EXPECT_EQ("0|300|11259375|2|1|2014-03-05 08:09:10", r.Row());
    EXPECT_EQ("9|2014-03-05 08:09:10", r.hist.Str("select SID||'|'||LogDate from tbCardLog"));
}

TEST(CardW, ShortRepliesAndChannel) {
    struct Case {
        size_t len;
        int want;
    } cases[] = {{0, 0}, {27, 0}, {28, 1}, {63, 1}, {64, 1}};  // the record ends with byte 27
    for (const Case& c : cases) {
        CardWRig r;
        r.dev.SetEvent(Event(5, 6));
        r.dev.SetReplyLength(c.len);
        EXPECT_EQ(c.want, r.Poll()) << c.len;
    }
    CardWRig r;
    EXPECT_EQ(0, r.h.DataGet(nullptr, 1, 0));
    r.ch.SetOpen(false);
    EXPECT_EQ(0, r.Poll());
    EXPECT_TRUE(r.ch.Written().empty());
    r.ch.SetOpen(true);
    ASSERT_EQ(1, r.Poll(40));
    EXPECT_EQ(std::vector<int>{40}, iotest::Sleeps());
}

// The 64-byte reply of controller 0x12345678 to a poll, with this event.
Bytes Packet(uint32_t rec, uint32_t card) {
    qxsim::CardW dev(0x12345678u);
    dev.SetEvent(Event(rec, card));
    return dev.Answer(qxsim::CardW::Request(0x12345678u, 0xB0));
}

// A serial server or a slow line hands the packet over in pieces, cut anywhere, perhaps after
// line noise: the packet is gathered whole and its record stored once.
TEST(CardW, PacketInPiecesIsGatheredWhole) {
    struct Case {
        const char* name;
        Bytes noise;
        std::vector<size_t> cuts;  // where the packet is cut
    } cases[] = {
        {"whole", {}, {}},
        {"30+34", {}, {30}},
        {"1+63", {}, {1}},
        {"27+37", {}, {27}},
        {"63+1", {}, {63}},
        {"10+20+34", {}, {10, 30}},
        {"noise, 30+34", {0x00, 0xFF}, {30}},
    };
    for (const Case& c : cases) {
        CardWRig r;
        const Bytes packet = Packet(300, 0x00ABCDEF);
        r.ch.ReplyChunks(iotest::CutInPieces(packet, c.cuts, c.noise));
        EXPECT_EQ(1, r.Cycle()) << c.name;
        EXPECT_EQ("0|300|11259375|2|1|2014-03-05 08:09:10", r.Row()) << c.name;
        EXPECT_EQ(1, r.hist.Int("select count(*) from tbCardLog")) << c.name;
        EXPECT_EQ(0u, r.ch.Pending()) << c.name;
    }
}

// Only the first piece comes within the wait: short of the record (bytes 0 to 27) it is no
// record, and what holds the record is read once. The rest of the packet, arriving late, is
// never read as the next poll's reply, whether it comes before the next request or in its
// window ahead of the controller's reply.
TEST(CardW, FirstPieceAloneIsNoRecordUnlessItHoldsTheRecord) {
    struct Case {
        size_t first;
        bool tailAfterRequest;
        const char* logged;  // Rec|Card of the rows logged (the first record only where its
                             // first piece held it)
    } cases[] = {
        {1, false, "301|4242"},
        {27, false, "301|4242"},
        {27, true, "301|4242"},
        {28, false, "300|11259375,301|4242"},
        {30, true, "300|11259375,301|4242"},
        {63, true, "300|11259375,301|4242"},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.first) + (c.tailAfterRequest ? " tail late" : " tail stale");
        CardWRig r;
        const Bytes packet = Packet(300, 0x00ABCDEF);
        r.ch.ReplyChunks({Slice(packet, 0, c.first)});
        EXPECT_EQ(c.first >= 28 ? 1 : 0, r.Cycle()) << name;
        const Bytes tail = Slice(packet, c.first, packet.size());
        if (c.tailAfterRequest)
            r.ch.ReplyChunks({tail, Packet(301, 4242)});
        else
            r.ch.Inject(tail);
        r.dev.SetEvent(Event(301, 4242));
        EXPECT_EQ(1, r.Cycle()) << name;
        EXPECT_EQ("0|301|4242|2|1|2014-03-05 08:09:10", r.Row()) << name;
        EXPECT_EQ(c.logged, r.hist.Str("select group_concat(Rec||'|'||Card) from (select * from tbCardLog order by DID)"))
            << name;
    }
}

// Every reply the controller may send: the 64-byte packet, or a shorter one that ends after the
// record (28 bytes or more), each whole and in pieces; one short of the record is none. What a
// shorter reply did not carry reads 0 in the reply area.
TEST(CardW, EveryReplyLengthThatHoldsTheRecordIsRead) {
    struct Case {
        size_t len;
        std::vector<size_t> cuts;
        int want;
    } cases[] = {
        {64, {}, 1}, {64, {20, 40}, 1}, {63, {}, 1}, {40, {27}, 1}, {28, {}, 1},
        {28, {1, 14}, 1}, {27, {}, 0}, {27, {10}, 0},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.len) + " in " + std::to_string(c.cuts.size() + 1);
        CardWRig r;
        memset(r.h.m_reply, 0xEE, sizeof r.h.m_reply);
        const Bytes packet = Packet(300, 0x00ABCDEF);
        r.ch.ReplyChunks(iotest::CutInPieces(Slice(packet, 0, c.len), c.cuts));
        EXPECT_EQ(c.want, r.Cycle()) << name;
        EXPECT_EQ(c.want, r.hist.Int("select count(*) from tbCardLog")) << name;
        if (!c.want) continue;
        EXPECT_EQ("0|300|11259375|2|1|2014-03-05 08:09:10", r.Row()) << name;
        EXPECT_EQ(qxtest::Hex(packet.data(), c.len), qxtest::Hex(r.h.m_reply, c.len)) << name;
        EXPECT_EQ(std::string(64 - c.len, '\0'),
                  std::string((const char*)r.h.m_reply + c.len, 64 - c.len)) << name;
    }
}

// A reply of another controller (a late one on a shared line) or of another function is none.
TEST(CardW, ReplyMustAnswerTheRequest) {
    struct Case {
        size_t at;
        uint8_t value;
    } cases[] = {{0, 0x18}, {1, 0xB1}, {4, 0x79}, {7, 0x13}};
    for (const Case& c : cases) {
        CardWRig r;
        Bytes packet = Packet(300, 0x00ABCDEF);
        packet[c.at] = c.value;
        r.ch.Reply(packet);
        EXPECT_EQ(0, r.Cycle()) << c.at;
        EXPECT_EQ(0, r.hist.Int("select count(*) from tbCardLog")) << c.at;
    }
}

TEST(CardW, UnchangedIndexWritesOnlyStateAndSnap) {
    CardWRig r;
    r.dev.SetEvent(Event(7, 70));
    ASSERT_EQ(1, r.Cycle());
    r.db.Run("update tbCardLog set Card=-5,LogDate='kept' where SID=9");
    ASSERT_EQ(1, r.Cycle(1));  // the same index
    EXPECT_EQ("1|7|-5|2|1|kept", r.Row());
    EXPECT_EQ(std::string("有开门"), r.db.Str("select Brief from tbSMBrief where SID=9"));
    r.ch.Silence();
    EXPECT_EQ(0, r.Cycle());
    EXPECT_EQ("2|7|-5|2|1|kept", r.Row());
    EXPECT_EQ(qx::sql::NoAnswerBrief(), r.db.Str("select Brief from tbSMBrief where SID=9"));
    r.dev.SetEvent(Event(8, 80));
    ASSERT_EQ(1, r.Cycle());
    EXPECT_EQ("0|8|80|2|1|2014-03-05 08:09:10", r.Row());
    // Another card in the same second: a passage of its own.
    EXPECT_EQ("70,80", r.hist.Str("select group_concat(Card) from (select Card from tbCardLog order by DID)"));
}

TEST(CardW, TwoControllersKeepTheirOwnIndex) {
    CardWRig r;
    qxsim::CardW dev2(2);
    qxhost::PointItem& two = r.Twin(10, 2);
    r.ch.SetResponder([&](const Bytes& q) {
        Bytes a = r.dev.Answer(q);
        return a.empty() ? dev2.Answer(q) : a;
    });
    r.dev.SetEvent(Event(7, 70));
    qxsim::CardEvent e2 = Event(7, 71);
    e2.second = 40;
    dev2.SetEvent(e2);
    EXPECT_EQ(1, r.CycleAt(r.item));
    EXPECT_EQ(1, r.CycleAt(two));
    EXPECT_EQ(1, r.CycleAt(r.item));
    EXPECT_EQ(1, r.CycleAt(two));
    EXPECT_EQ(2, r.hist.Int("select count(*) from tbCardLog"));
    EXPECT_EQ("0|7|71|2|1|2014-03-05 08:09:40", r.Row(10));
    // The second falls silent: its row keeps its own card.
    r.ch.SetResponder([&](const Bytes& q) { return r.dev.Answer(q); });
    EXPECT_EQ(0, r.CycleAt(two));
    EXPECT_EQ("2|7|71|2|1|2014-03-05 08:09:40", r.Row(10));
    EXPECT_EQ("0|7|70|2|1|2014-03-05 08:09:10", r.Row(9));
}

TEST(CardW, CommandsSendNothing) {
    CardWRig r;
    int arg = 1;
    EXPECT_EQ(0, r.h.DoFunc(&r.ch, 1, 1, &arg, 1));
    EXPECT_EQ(0, r.h.DoFunc(1, &arg, 1));
    EXPECT_TRUE(r.ch.Written().empty());
}

}  // namespace
