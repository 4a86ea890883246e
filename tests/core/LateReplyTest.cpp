// A late reply is never decoded as the next request's: after a request without a valid reply,
// the shared exchanges first wait until the line is quiet and discard what came.
#include <stdint.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ModbusSlave.h"
#include "YdtDevice.h"
#include "NetSim.h"
#include "PtySim.h"
#include "RefusingLink.h"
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

// A Modbus RTU unit 1 (holding registers r = 2300 + r) behind a serial server in TCP mode,
// whose first answer comes lateMs after its request and every other one at once.
struct LateRtuUnit {
    qxsim::ModbusSlave slave{1};
    qxsim::SerialServerSim server;
    std::atomic<int> answered{0};
    explicit LateRtuUnit(int lateMs) {
        for (int r = 0; r < 20; r++) slave.SetHolding(r, (uint16_t)(2300 + r));
        server.SetResponder([this, lateMs](const qxsim::Bytes& req, qxsim::Fault, qxsim::Reply& reply) {
            reply.data = slave.HandleRtu(req.data(), req.size()).bytes;
            reply.delayMs = answered++ == 0 ? lateMs : 0;
            return !reply.data.empty();
        });
        server.SetIdleGap(5);
    }
};

class BehindASerialServer : public ::testing::TestWithParam<ServerCase> {};

TEST_P(BehindASerialServer, ALateModbusRtuReplyIsNeverTheNextBlocks)
{
    LateRtuUnit unit(500);
    qxsim::SerialServerSim& server = unit.server;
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
// opens the link again, waits out what is left of the first's late window and goes; no more.
// The window is the first request's wait, timed by the wall clock: the test holds the settle
// to the window it measured around that request, never to a fixed bound. A settle that
// starts only after the window is over (the test process was not run for a whole wait) has
// nothing left to sleep: then no sleep is asked at all.
TEST(LateReply, ADeadUnitBehindASerialServerCostsTwoWaitsAndOneSettle)
{
    qxsim::SerialServerSim server;
    server.SetResponder([](const qxsim::Bytes&, qxsim::Fault, qxsim::Reply&) { return false; });
    ASSERT_TRUE(server.Start());
    NetLink link;
    ASSERT_TRUE(link.Open(server.Definition()));
    uint8_t rx[64];
    const int64_t before = qx::MonoMs();
    qx::MbReply first = qx::MbRead(link.ch.get(), qx::MbFraming::Rtu, 0, 1, 3, 0, 2, rx, sizeof rx, 0);
    const int64_t window = qx::MonoMs() - before;  // at least the first request's wait
    EXPECT_EQ(qx::ReplyStatus::NoReply, first.status);
    EXPECT_TRUE(RealSleeps().empty());  // nothing to settle before the first request
    qx::MbReply second = qx::MbRead(link.ch.get(), qx::MbFraming::Rtu, 0, 1, 3, 10, 2, rx, sizeof rx, 0);
    EXPECT_EQ(qx::ReplyStatus::NoReply, second.status);
    ASSERT_LE(RealSleeps().size(), 1u);  // one settle, on the link opened again
    if (!RealSleeps().empty()) {
        EXPECT_GE(RealSleeps()[0], 1);
        EXPECT_LE(RealSleeps()[0], window);  // the rest of the first request's window
    }
    EXPECT_TRUE(server.WaitRequests(2, 5000));  // both requests reached the unit
}

// A reconnect that the serial server refuses leaves the line to be settled: the request fails
// without a second connection attempt, and the next request that opens the link first waits
// out the late reply there. The unit answers block 1 later than the read waits; the server is
// busy when block 2 tries to open the link again; block 3 reads its own registers, never
// block 1's late reply.
TEST(LateReply, ARefusedReconnectLeavesTheLineToBeSettled)
{
    LateRtuUnit unit(450);
    qxsim::SerialServerSim& server = unit.server;
    ASSERT_TRUE(server.Start());
    NetLink link;
    ASSERT_TRUE(link.Open(server.Definition()));
    uint8_t rx[64];
    EXPECT_FALSE(qx::MbRead(link.ch.get(), qx::MbFraming::Rtu, 0, 1, 3, 0, 2, rx, sizeof rx, 0).ok());
    ASSERT_TRUE(server.RefuseConnections(true));
    qx::MbReply second = qx::MbRead(link.ch.get(), qx::MbFraming::Rtu, 0, 1, 3, 10, 2, rx, sizeof rx, 0);
    EXPECT_EQ(qx::ReplyStatus::WriteFailed, second.status);
    EXPECT_TRUE(qx::LineUnsettled(link.ch.get()));
    EXPECT_TRUE(RealSleeps().empty());
    ASSERT_TRUE(server.RefuseConnections(false));
    qx::MbReply third = qx::MbRead(link.ch.get(), qx::MbFraming::Rtu, 0, 1, 3, 4, 2, rx, sizeof rx, 0);
    ASSERT_TRUE(third.ok()) << qx::ReplyStatusText(third.status);
    EXPECT_EQ(2304, third.Word(0));  // register 4, not the late 2300 of register 0
    EXPECT_EQ(2305, third.Word(1));
    EXPECT_EQ(1u, RealSleeps().size());  // the settle on the link opened for block 3
    EXPECT_FALSE(qx::LineUnsettled(link.ch.get()));
    EXPECT_EQ(2u, server.Requests().size());  // block 2 never went out
}

// The same through each shared exchange, on a scripted TCP link: one connection attempt a
// request, a request whose link does not open sends nothing and fails, and the line waits to
// be settled until a request has opened the link and settled it.
TEST(LateReply, ALinkThatDoesNotOpenCostsOneAttemptAndKeepsTheLineUnsettled)
{
    const uint8_t frameRequest[] = {0xAA, 0x04, 0x01, 0x31};
    auto headAndLength = [](const uint8_t* d, int have) { return have < 2 ? 2 : d[1]; };
    struct Case {
        const char* name;
        qxtest::Bytes reply;                 // a good reply to the third request
        std::function<bool(ISerBase*)> ask;  // one request; true: a good reply
        std::function<bool(ISerBase*)> notSent;  // the failure of a request that was not sent
    };
    uint8_t rx[128];
    const std::string yd = qxsim::YdtFrame(0x21, 1, 0x2A, 0, "11111111");
    const Case cases[] = {
        {"MbRead", HexBytes("01 03 04 08 FE 08 FF DE 23"),
         [&](ISerBase* ch) { return qx::MbRead(ch, qx::MbFraming::Rtu, 0, 1, 3, 10, 2, rx, sizeof rx, 0).ok(); },
         [&](ISerBase* ch) {
             return qx::MbRead(ch, qx::MbFraming::Rtu, 0, 1, 3, 10, 2, rx, sizeof rx, 0).status ==
                    qx::ReplyStatus::WriteFailed;
         }},
        {"YdRequest", qxtest::Bytes(yd.begin(), yd.end()),
         [&](ISerBase* ch) { return qx::YdRequest(ch, 0x21, 1, 0x2A, 0x41, nullptr, 0, rx, sizeof rx, 0, 21).ok(); },
         [&](ISerBase* ch) {
             return qx::YdRequest(ch, 0x21, 1, 0x2A, 0x41, nullptr, 0, rx, sizeof rx, 0, 21).status ==
                    qx::ReplyStatus::WriteFailed;
         }},
        {"FrameExchange", HexBytes("AA 06 01 31 12 34"),
         [&](ISerBase* ch) {
             return qx::FrameExchange(ch, frameRequest, sizeof frameRequest, rx, sizeof rx, 0, headAndLength) == 6;
         },
         [&](ISerBase* ch) {
             return qx::FrameExchange(ch, frameRequest, sizeof frameRequest, rx, sizeof rx, 0, headAndLength) < 0;
         }},
    };
    qx::SetSleepHook(qxtest::RecordSleep);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qxtest::RefusingLink ch;
        ch.Silence();
        ch.Reply(c.reply);
        EXPECT_FALSE(c.ask(&ch));  // silent: the read closes the link
        EXPECT_TRUE(qx::LineUnsettled(&ch));
        ch.RefuseNext(1);
        EXPECT_TRUE(c.notSent(&ch));
        EXPECT_EQ(1, ch.Attempts());
        EXPECT_EQ(1u, ch.Written().size());
        EXPECT_TRUE(qx::LineUnsettled(&ch));
        EXPECT_TRUE(c.ask(&ch));  // opened, settled, then sent
        EXPECT_EQ(2, ch.Attempts());
        EXPECT_EQ(2u, ch.Written().size());
        EXPECT_FALSE(qx::LineUnsettled(&ch));
        // SettleLine alone: the same, and nothing to do once settled.
        ch.Silence();
        EXPECT_FALSE(c.ask(&ch));
        ch.RefuseNext(1);
        EXPECT_FALSE(qx::SettleLine(&ch));
        EXPECT_TRUE(qx::LineUnsettled(&ch));
        EXPECT_TRUE(qx::SettleLine(&ch));
        EXPECT_FALSE(qx::LineUnsettled(&ch));
        EXPECT_TRUE(qx::SettleLine(&ch));
        EXPECT_EQ(4, ch.Attempts());
    }
    qx::SetSleepHook(nullptr);
}

// A request that was not sent says nothing of the line: its ReplyEnd (no start: 0 or less)
// changes no mark, whether it tells of a reply or of none. A serial line whose last request
// waited 2000 ms without a valid reply is still to be settled for those 2000 ms after it.
TEST(LateReply, ARequestNotSentLeavesTheMarkAsItWas)
{
    struct Case {
        const char* name;
        bool valid;
        int64_t started;
    } cases[] = {
        {"no reply, no start", false, 0},
        {"a reply, no start", true, 0},
        {"no reply, a start before any", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qxtest::ScriptChannel ch;
        ch.SetNote("ttyS1:9600,N,8,1");
        qx::ReplyEnd(&ch, false, qx::MonoMs() - 2000);
        qx::ReplyEnd(&ch, c.valid, c.started);
        EXPECT_TRUE(qx::LineUnsettled(&ch));
        EXPECT_TRUE(qx::SettleLine(&ch));
        EXPECT_FALSE(qx::LineUnsettled(&ch));
        // The looks of the settle, a silent line each time, add up to the 2000 ms waited (a
        // little more where the test was held up between the start and the end it gave; a
        // mark replaced by the request not sent would read the longest settle, 3000 ms).
        int quiet = 0;
        for (int t : ch.ReadTimeouts()) quiet += t;
        EXPECT_GE(quiet, 2000);
        EXPECT_LT(quiet, 2500);
    }
}

// Noise that never stops (another master on the bus, a broken bias) holds the settle of a
// serial line no longer than kMaxSettleMs: each look asks for no more than the time left to
// that bound can bring at one byte per look time-out, and the request goes out after it. The
// line here brings noise at exactly that pace, so every look takes what it asked for.
class EndlessNoise : public qxtest::ScriptChannel {
public:
    struct Look {
        int want, timeout;
    };
    std::vector<Look> looks;
    int Read(unsigned char* buffer, int length, int timeout) override
    {
        if (timeout <= 0)
            return ScriptChannel::Read(buffer, length, timeout);
        looks.push_back({length, timeout});
        const int64_t ms = (int64_t)length * timeout;
        struct timespec t = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
        nanosleep(&t, nullptr);
        memset(buffer, 0xFF, (size_t)length);
        return length;
    }
};

TEST(LateReply, SettlingANoisyLineStopsAtItsBound)
{
    EndlessNoise ch;
    ch.Silence();
    ch.Reply(HexBytes("01 03 04 08 FE 08 FF DE 23"));
    uint8_t rx[64];
    EXPECT_FALSE(qx::MbRead(&ch, qx::MbFraming::Rtu, 0, 1, 3, 0, 2, rx, sizeof rx, 0).ok());
    const int64_t before = qx::MonoMs();
    qx::MbReply r = qx::MbRead(&ch, qx::MbFraming::Rtu, 0, 1, 3, 10, 2, rx, sizeof rx, 0);
    const int64_t after = qx::MonoMs();
    EXPECT_TRUE(r.ok()) << qx::ReplyStatusText(r.status);
    ASSERT_EQ(2u, ch.Written().size());  // the request went out after the noise
    ASSERT_FALSE(ch.looks.empty());
    // The settle went on until its bound, never stopping for a quiet line...
    EXPECT_GE(after - before, qx::kMaxSettleMs);
    // ...and its looks, one after the other, asked for no more than the bound holds: each
    // no more than the time left could bring.
    int64_t asked = 0;
    for (const EndlessNoise::Look& l : ch.looks) {
        EXPECT_GE(l.want, 1);
        asked += (int64_t)l.want * l.timeout;
    }
    EXPECT_LE(asked, qx::kMaxSettleMs);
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
