// The YD/T 1363 engine against the serial server simulator and the network channel: a late
// reply and a reconnect that the server refuses.
#include <time.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "NetSim.h"
#include "ReplyCheck.h"
#include "SerNet.h"
#include "YdtDcUnit.h"
#include "YdtDevice.h"
#include "engines/SMYdt1363.h"
#include "gtest/gtest.h"

namespace {

using qxtest::Cid2Of;
using qxtest::DcUnit;
using qxtest::ExampleDcpd;

const int kType = 0x1401;

// The YD/T 1363 engine behind a busy serial server in TCP mode (the serial server simulator
// and the network channel): the unit answers
// 41H later than the engine waits, and the server is busy when the engine opens the link for
// 44H. Nothing of that poll is stored. The next poll waits out the late 41H reply on the link
// it opens and reads the unit as it is now (its output voltage has moved meanwhile): neither
// 41H's old values nor its INFO in 44H's state fields.
TEST(YdtEnginePoll, ALateReplyBehindABusySerialServerIsNeverTheNextPolls) {
    BoardRoot root;
    std::vector<int> sleeps;
    static std::vector<int>* s_sleeps;
    s_sleeps = &sleeps;
    qx::SetSleepHook([](int ms) {
        s_sleeps->push_back(ms);
        struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
        nanosleep(&t, nullptr);
    });
    qxsim::YdtDevice dev(1, 0x42, 0x21);
    DcUnit unit;
    unit.loadFuse2 = 3;
    unit.Lay(dev);
    qxsim::SerialServerSim server;
    std::atomic<bool> late{false};
    server.SetFramer(qxsim::FrameByTerminator('\r'));
    server.SetResponder([&](const qxsim::Bytes& req, qxsim::Fault, qxsim::Reply& reply) {
        const std::string r = dev.Handle(std::string(req.begin(), req.end()));
        reply.data.assign(r.begin(), r.end());
        if (Cid2Of(req) == 0x41 && late.exchange(false)) {
            reply.delayMs = 450;             // beyond the engine's wait of 300 ms
            server.RefuseConnections(true);  // and the server busy from now on
        }
        return !reply.data.empty();
    });
    ASSERT_TRUE(server.Start());
    CSerNet ch(server.Definition().c_str());
    ch.SetTimeout(0, 300);
    ASSERT_EQ(1, ch.Open(nullptr));
    root.WriteDef(kType, ExampleDcpd());
    std::unique_ptr<CSMYdt1363> h(static_cast<CSMYdt1363*>(NewYdt1363Handler(kType)));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(1, h->DataGet(&ch, 1, 0));

    late = true;
    EXPECT_EQ(0, h->DataGet(&ch, 1, 0));
    EXPECT_TRUE(qx::LineUnsettled(&ch));
    EXPECT_EQ((std::vector<int>{0x41, 0x44, 0x41}), dev.Commands());  // 44H never went out
    ASSERT_TRUE(server.RefuseConnections(false));
    unit.vout = 54.1f;
    unit.Lay(dev);
    sleeps.clear();
    EXPECT_EQ(1, h->DataGet(&ch, 1, 0));
    EXPECT_EQ(541, h->DataVal(1));
    for (int f : {5, 6, 7}) EXPECT_EQ(0, h->DataVal(f)) << f;
    EXPECT_EQ(3, h->DataVal(8));
    EXPECT_EQ(1u, sleeps.size());  // the settle before 41H
    EXPECT_FALSE(qx::LineUnsettled(&ch));
    qx::SetSleepHook(nullptr);
    ch.Close();
    qx::ForgetLine(&ch);
}

}  // namespace
