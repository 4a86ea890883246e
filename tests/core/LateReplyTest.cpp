// A late reply is never decoded as the next request's: after a request without a valid reply,
// the shared exchanges first wait until the line is quiet and discard what came.
#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "ModbusSlave.h"
#include "NetSim.h"
#include "PtySim.h"
#include "QxPlatform.h"
#include "ReplyCheck.h"
#include "ScriptChannel.h"
#include "SerCom.h"
#include "SerNet.h"
#include "SleepLog.h"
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
    uint8_t rx[64];
    for (int reg : {0, 10}) {
        const int64_t t0 = qx::MonoMs();
        qx::MbReply r = qx::MbRead(unit.ch.get(), qx::MbFraming::Rtu, 0, 1, 3, reg, 2, rx, sizeof rx, 0);
        ASSERT_TRUE(r.ok()) << reg;
        EXPECT_EQ(r.Word(0), 2300 + reg);
        EXPECT_FALSE(qx::LineUnsettled(unit.ch.get()));
        // On time: no wait for a quiet line (the exchange itself takes a few ms).
        EXPECT_LT(qx::MonoMs() - t0, 150) << reg;
    }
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

// A silent read closes a TCP link: no late reply can reach the link the next request opens,
// so nothing is slept for it, and that request opens the link again rather than end the poll.
// A meter behind a gateway (unit 1) that answers one request badly and the next one well.
TEST(LateReply, ATcpLinkASilentReadClosedHasNothingToSettleAndIsOpenedAgain)
{
    qxsim::ModbusSlave slave(1);
    slave.SetHolding(0, 2304);  // 230.4 V
    slave.SetHolding(1, 501);   // 50.1 Hz
    qxsim::TcpSim dev;
    qxsim::ServeModbusTcp(dev, slave);
    ASSERT_TRUE(dev.Start());
    CSerNet ch(dev.Definition().c_str());
    ASSERT_EQ(1, ch.Open(nullptr));
    ch.SetTimeout(0, 300);  // a silent read gives up after 0.3 s
    for (int i = 0; i < 200 && dev.Connections() < 1; i++) qx::SleepMs(10);
    struct Case {
        const char* name;
        qxsim::Fault fault;
        size_t shortLength;  // of a short reply; 0: half of it
    } cases[] = {
        {"silence", qxsim::Fault::Silence, 0},
        {"a reply one register short", qxsim::Fault::Short, 11},
        {"a reply of 8 bytes", qxsim::Fault::Short, 8},
    };
    std::vector<int>& sleeps = qxtest::Sleeps();
    qx::SetSleepHook(qxtest::RecordSleep);
    int transaction = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev.SetShortLength(c.shortLength);
        dev.InjectFault(c.fault, 1);
        const size_t links = dev.Connections();
        uint8_t rx[64];
        sleeps.clear();
        EXPECT_FALSE(qx::MbRead(&ch, qx::MbFraming::Tcp, ++transaction, 1, 3, 0, 2, rx, sizeof rx, 0).ok());
        EXPECT_FALSE(qx::LineUnsettled(&ch));
        qx::MbReply r = qx::MbRead(&ch, qx::MbFraming::Tcp, ++transaction, 1, 3, 0, 2, rx, sizeof rx, 0);
        ASSERT_TRUE(r.ok()) << qx::ReplyStatusText(r.status);
        EXPECT_EQ(2304, r.Word(0));
        EXPECT_EQ(501, r.Word(1));
        EXPECT_EQ(std::vector<int>(), sleeps);
        EXPECT_EQ(links + 1, dev.Connections());
    }
    qx::SetSleepHook(nullptr);
}

}  // namespace
