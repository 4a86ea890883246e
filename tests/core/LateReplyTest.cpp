// A late reply is never decoded as the next request's: after a request without a valid reply,
// the shared exchanges first wait until the line is quiet and discard what came.
#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "ModbusSlave.h"
#include "PtySim.h"
#include "QxPlatform.h"
#include "ReplyCheck.h"
#include "ScriptChannel.h"
#include "SerCom.h"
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

}  // namespace
