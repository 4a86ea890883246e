// A late reply is never decoded as the next request's: after a request without a valid reply,
// the shared exchanges first wait until the line is quiet and discard what came.
#include <stdint.h>
#include <time.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ModbusSlave.h"
#include "YdtDevice.h"
#include "NetSim.h"
#include "PtySim.h"
#include "QxPlatform.h"
#include "ReplyCheck.h"
#include "ScriptChannel.h"
#include "SerCom.h"
#include "SerNet.h"
#include "SleepLog.h"
#include "TimedChannel.h"
#include "gtest/gtest.h"

namespace {

using qxtest::HexBytes;

// A Modbus unit on a pseudo-terminal whose first answer comes `lateMs` after its request,
// later than the serial channel's wait for a reply, and every other one at once.
struct LateUnit {
    qxsim::ModbusSlave slave{1};
    qxsim::PtySim pty;
    std::atomic<int> answered{0};
    std::unique_ptr<CSerCom> ch;

    explicit LateUnit(int lateMs) {
        for (int r = 0; r < 20; r++) slave.SetHolding(r, (uint16_t)(2300 + r));
        pty.SetResponder([this, lateMs](const qxsim::Bytes& req, qxsim::Fault, qxsim::Reply& reply) {
            qxsim::ModbusReply m = slave.HandleRtu(req.data(), req.size());
            reply.data = m.bytes;
            reply.delayMs = answered++ == 0 ? lateMs : 0;
            return !reply.data.empty();
        });
        pty.SetIdleGap(5);
    }
    bool Start() {
        if (!pty.Start()) return false;
        ch.reset(new CSerCom(pty.Definition().c_str()));
        return ch->Open(nullptr) == 1;
    }
};

TEST(LateReply, ALateModbusReplyOfTheSameShapeIsNeverTheNextBlocks)
{
    // Two blocks of two holding registers: the same function and byte count, so the late
    // reply of the first passes every check of the second but its register values.
    LateUnit unit(600);
    if (!unit.Start()) GTEST_SKIP() << "no pseudo-terminal";
    uint8_t rx[64];
    const int64_t t0 = qx::MonoMs();
    qx::MbReply first = qx::MbRead(unit.ch.get(), qx::MbFraming::Rtu, 0, 1, 3, 0, 2, rx, sizeof rx, 0);
    EXPECT_FALSE(first.ok()) << qx::MonoMs() - t0;
    EXPECT_TRUE(qx::LineUnsettled(unit.ch.get()));

    qx::MbReply second = qx::MbRead(unit.ch.get(), qx::MbFraming::Rtu, 0, 1, 3, 10, 2, rx, sizeof rx, 0);
    ASSERT_TRUE(second.ok()) << qx::ReplyStatusText(second.status);
    EXPECT_EQ(second.Word(0), 2310);  // register 10, not the late 2300 of register 0
    EXPECT_EQ(second.Word(1), 2311);
    EXPECT_FALSE(qx::LineUnsettled(unit.ch.get()));
}

TEST(LateReply, AnAnsweredRequestLeavesNothingToSettle)
{
    LateUnit unit(0);
    if (!unit.Start()) GTEST_SKIP() << "no pseudo-terminal";
    TimedChannel ch(*unit.ch);
    uint8_t rx[64];
    for (int reg : {0, 10}) {
        qx::MbReply r = qx::MbRead(&ch, qx::MbFraming::Rtu, 0, 1, 3, reg, 2, rx, sizeof rx, 0);
        ASSERT_TRUE(r.ok()) << reg;
        EXPECT_EQ(r.Word(0), 2300 + reg);
        EXPECT_FALSE(qx::LineUnsettled(&ch));
    }
    // On time: no look for a quiet line before either request.
    ASSERT_EQ(2u, ch.Requests().size());
    for (const TimedChannel::Request& q : ch.Requests()) EXPECT_EQ(0, q.looks);
}

TEST(LateReply, ANetworkLinkSleepsOutTheLateReplyAndPurges)
{
    // A read of a network link that finds nothing drops the link: the late reply is awaited
    // through the sleep seam and purged instead.
    std::vector<int>& sleeps = qxtest::Sleeps();
    sleeps.clear();
    qx::SetSleepHook(qxtest::RecordSleep);
    qxtest::ScriptChannel ch;
    ch.SetType(0x200001);
    ch.SetSilentRead(-1);
    ch.Silence();
    ch.Reply(HexBytes("01 03 04 08 FE 08 FF DE 23"));
    uint8_t rx[64];
    EXPECT_FALSE(qx::MbRead(&ch, qx::MbFraming::Rtu, 0, 1, 3, 0, 2, rx, sizeof rx, 0).ok());
    const int purges = ch.Purges();
    qx::MbReply r = qx::MbRead(&ch, qx::MbFraming::Rtu, 0, 1, 3, 10, 2, rx, sizeof rx, 0);
    qx::SetSleepHook(nullptr);
    EXPECT_EQ(sleeps.size(), 1u);
    EXPECT_GE(ch.Purges(), purges + 2);  // the settling's and the exchange's own
    EXPECT_TRUE(r.ok());
}

// Waits through qx::SleepMs recorded and slept for real, where a test needs a late reply to
// come while the exchange waits for it.
std::vector<int>& RealSleeps() {
    static std::vector<int> s;
    return s;
}
void RecordAndSleep(int ms) {
    RealSleeps().push_back(ms);
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

// A network channel to a simulated unit whose silent read gives up after 0.3 s, waits slept
// for real and recorded.
struct NetLink {
    std::unique_ptr<CSerNet> ch;
    NetLink() { qx::SetSleepHook(RecordAndSleep); RealSleeps().clear(); }
    ~NetLink() { qx::SetSleepHook(nullptr); if (ch) ch->Close(); }
    bool Open(const std::string& def) {
        ch.reset(new CSerNet(def.c_str()));
        ch->SetTimeout(0, kWaitMs);
        return ch->Open(nullptr) == 1;
    }
    static constexpr int kWaitMs = 300;
};

// A serial unit behind a serial server in TCP mode answers its first request later than the
// channel waits (by less than one further wait) and the others at once. The silent read
// closes the link; the unit's late reply comes on the link the next request opens, so that
// request first waits it out there and drops it: each request reads its own reply.
struct ServerCase {
    const char* name;
    bool openFirst;  // the handler opens the link itself before the request (IsOpened)
};

void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }

class BehindASerialServer : public ::testing::TestWithParam<ServerCase> {};

TEST_P(BehindASerialServer, ALateModbusRtuReplyIsNeverTheNextBlocks)
{
    qxsim::ModbusSlave slave(1);
    for (int r = 0; r < 20; r++) slave.SetHolding(r, (uint16_t)(2300 + r));
    qxsim::SerialServerSim server;
    std::atomic<int> answered{0};
    server.SetResponder([&](const qxsim::Bytes& req, qxsim::Fault, qxsim::Reply& reply) {
        reply.data = slave.HandleRtu(req.data(), req.size()).bytes;
        reply.delayMs = answered++ == 0 ? 500 : 0;
        return !reply.data.empty();
    });
    server.SetIdleGap(5);
    ASSERT_TRUE(server.Start());
    NetLink link;
    ASSERT_TRUE(link.Open(server.Definition()));
    uint8_t rx[64];
    EXPECT_FALSE(qx::MbRead(link.ch.get(), qx::MbFraming::Rtu, 0, 1, 3, 0, 2, rx, sizeof rx, 0).ok());
    EXPECT_TRUE(qx::LineUnsettled(link.ch.get()));
    if (GetParam().openFirst) {
        EXPECT_EQ(1, link.ch->IsOpened());
    }
    // Two blocks of the same size: the late reply of the first passes every check of the
    // second but its register values.
    qx::MbReply second = qx::MbRead(link.ch.get(), qx::MbFraming::Rtu, 0, 1, 3, 10, 2, rx, sizeof rx, 0);
    ASSERT_TRUE(second.ok()) << qx::ReplyStatusText(second.status);
    EXPECT_EQ(2310, second.Word(0));
    EXPECT_EQ(2311, second.Word(1));
    EXPECT_EQ(1u, RealSleeps().size());  // the settle on the link opened again
    EXPECT_GE(server.Connections(), 2u);
    EXPECT_EQ(0u, server.Dropped());     // the late reply reached the new link, where it was dropped
    // In step again: the next block needs no settle.
    qx::MbReply third = qx::MbRead(link.ch.get(), qx::MbFraming::Rtu, 0, 1, 3, 4, 2, rx, sizeof rx, 0);
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(2304, third.Word(0));
    EXPECT_EQ(1u, RealSleeps().size());
}

TEST_P(BehindASerialServer, ALateYdtReplyIsNeverTheNextCommands)
{
    qxsim::YdtDevice unit(1, 0x2A, 0x21);
    unit.SetInfo(0x41, "11111111");
    unit.SetInfo(0x44, "44444444");
    qxsim::SerialServerSim server;
    qxsim::ServeYdt(server, unit);
    ASSERT_TRUE(server.Start());
    NetLink link;
    ASSERT_TRUE(link.Open(server.Definition()));
    uint8_t rx[128];
    server.SetLateness(500);
    EXPECT_FALSE(qx::YdRequest(link.ch.get(), 0x21, 1, 0x2A, 0x41, nullptr, 0, rx, sizeof rx, 0, 21).ok());
    server.SetLateness(0);  // the 41H reply is on its way; the next ones come at once
    if (GetParam().openFirst) {
        EXPECT_EQ(1, link.ch->IsOpened());
    }
    qx::YdReply r = qx::YdRequest(link.ch.get(), 0x21, 1, 0x2A, 0x44, nullptr, 0, rx, sizeof rx, 0, 21);
    ASSERT_TRUE(r.ok()) << qx::ReplyStatusText(r.status);
    EXPECT_EQ(std::string("44444444"), std::string((const char*)rx + 13, 8));
    EXPECT_EQ(1u, RealSleeps().size());
}

INSTANTIATE_TEST_SUITE_P(LateReply, BehindASerialServer,
                         ::testing::Values(ServerCase{"the request opens the link", false},
                                           ServerCase{"the handler opens the link", true}),
                         [](const ::testing::TestParamInfo<ServerCase>& i) {
                             return std::string(i.param.openFirst ? "HandlerOpens" : "RequestOpens");
                         });

// A dead unit behind such a server costs a poll two waits and one settle: the second request
// opens the link again, waits out the first's late window and goes; no more.
TEST(LateReply, ADeadUnitBehindASerialServerCostsTwoWaitsAndOneSettle)
{
    qxsim::SerialServerSim server;
    server.SetResponder([](const qxsim::Bytes&, qxsim::Fault, qxsim::Reply&) { return false; });
    ASSERT_TRUE(server.Start());
    NetLink link;
    ASSERT_TRUE(link.Open(server.Definition()));
    uint8_t rx[64];
    for (int reg : {0, 10}) {
        qx::MbReply r = qx::MbRead(link.ch.get(), qx::MbFraming::Rtu, 0, 1, 3, reg, 2, rx, sizeof rx, 0);
        EXPECT_EQ(qx::ReplyStatus::NoReply, r.status);
    }
    ASSERT_EQ(1u, RealSleeps().size());
    EXPECT_LE(RealSleeps()[0], NetLink::kWaitMs + 20);  // the rest of the first request's window
    EXPECT_LE(RealSleeps()[0], qx::kMaxSettleMs);
}

// Modbus TCP carries its request's transaction number: after a silent read the next request
// goes out at once on the link it opens again, and a late reply of the earlier transaction
// that reaches that link is dropped while the read goes on for its own. A meter behind a
// gateway (unit 1).
TEST(LateReply, ModbusTcpGoesOnAtOnceAndDropsAReplyOfAnotherTransaction)
{
    qxsim::ModbusSlave slave(1);
    slave.SetHolding(0, 2304);  // 230.4 V
    slave.SetHolding(1, 501);   // 50.1 Hz
    slave.SetHolding(10, 1020);  // 10.20 A
    slave.SetHolding(11, 502);   // PF 0.502
    struct Case {
        const char* name;
        qxsim::Fault fault;
        size_t shortLength;  // of a short reply; 0: half of it
        int lateMs;          // the first reply this late (forwarded to the link open then)
    } cases[] = {
        {"silence", qxsim::Fault::Silence, 0, 0},
        {"a reply one register short", qxsim::Fault::Short, 11, 0},
        {"a reply of 8 bytes", qxsim::Fault::Short, 8, 0},
        {"a reply later than the wait", qxsim::Fault::None, 0, 450},
    };
    int transaction = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qxsim::SerialServerSim server;
        std::atomic<int> answered{0};
        const int lateMs = c.lateMs;
        server.SetResponder([&](const qxsim::Bytes& req, qxsim::Fault, qxsim::Reply& reply) {
            reply.data = slave.HandleTcp(req.data(), req.size()).bytes;
            reply.delayMs = answered++ == 0 ? lateMs : 0;
            return !reply.data.empty();
        });
        server.SetFramer(qxsim::FrameByLength(12));
        server.SetShortLength(c.shortLength);
        if (c.fault != qxsim::Fault::None) server.InjectFault(c.fault, 1);
        ASSERT_TRUE(server.Start());
        NetLink link;
        ASSERT_TRUE(link.Open(server.Definition()));
        uint8_t rx[64];
        EXPECT_FALSE(qx::MbRead(link.ch.get(), qx::MbFraming::Tcp, ++transaction, 1, 3, 0, 2, rx, sizeof rx, 0).ok());
        qx::MbReply r = qx::MbRead(link.ch.get(), qx::MbFraming::Tcp, ++transaction, 1, 3, 10, 2, rx, sizeof rx, 0);
        ASSERT_TRUE(r.ok()) << qx::ReplyStatusText(r.status);
        EXPECT_EQ(1020, r.Word(0));
        EXPECT_EQ(502, r.Word(1));
        EXPECT_EQ(std::vector<int>(), RealSleeps());
        EXPECT_FALSE(qx::LineUnsettled(link.ch.get()));
    }
}

// The reader of a Modbus TCP reply drops whole frames of another transaction, in whatever
// pieces they come, and reads on for its own; a frame of another transaction whose rest never
// comes ends the read as no reply (never a loop on it).
TEST(LateReply, ModbusTcpReadDropsFramesOfAnotherTransactionInAnyPieces)
{
    // Request: transaction 0x0007, unit 1, fn 3, register 10, count 2. Its reply and the reply
    // to transaction 0x0006 (the same shape, other values).
    const qxtest::Bytes own = HexBytes("00 07 00 00 00 07 01 03 04 03 FC 01 F6");
    const qxtest::Bytes other = HexBytes("00 06 00 00 00 07 01 03 04 09 00 01 F5");
    auto cat = [](std::vector<qxtest::Bytes> parts) {
        qxtest::Bytes all;
        for (const qxtest::Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    auto part = [](const qxtest::Bytes& b, size_t from, size_t to) {
        return qxtest::Bytes(b.begin() + (long)from, b.begin() + (long)to);
    };
    struct Case {
        const char* name;
        std::vector<qxtest::Bytes> chunks;  // one read each
        bool ok;
    } cases[] = {
        {"own reply alone", {own}, true},
        {"another's, then own", {other, own}, true},
        {"another's and own in one read", {cat({other, own})}, true},
        {"another's in pieces, then own", {part(other, 0, 4), part(other, 4, 13), own}, true},
        {"another's head only, then own", {part(other, 0, 6), part(other, 6, 13), own}, true},
        {"two others, then own", {other, other, own}, true},
        {"another's head, then silence", {part(other, 0, 6)}, false},
        {"another's whole, then silence", {other}, false},
        {"a head that is no Modbus TCP frame", {HexBytes("00 06 00 01 00 07 01 03 04 09 00 01 F5")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qxtest::ScriptChannel ch;
        ch.SetType(0x201F6);
        ch.ReplyChunks(c.chunks);
        uint8_t rx[64];
        qx::MbReply r = qx::MbRead(&ch, qx::MbFraming::Tcp, 7, 1, 3, 10, 2, rx, sizeof rx, 0);
        EXPECT_EQ(c.ok, r.ok()) << qx::ReplyStatusText(r.status);
        if (c.ok) {
            EXPECT_EQ(1020, r.Word(0));
            EXPECT_EQ(502, r.Word(1));
        }
    }
}

}  // namespace
