// Line noise (another master on an RS-485 bus, a unit that talks on its own, a broken bias):
// 8 bytes every 50 ms on a pseudo-terminal, never a whole frame, in front of the shared
// exchanges and each engine that reads a line. After a request without a valid reply the next
// request first lets a late reply arrive and drops it; on a line that never falls quiet that
// settling still ends within qx::kMaxSettleMs of wall time, the request then goes out, and
// what is read for it is checked as every reply is (noise again: refused).
#include <ctype.h>
#include <stdint.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "ISMBase.h"
#include "LineNoise.h"
#include "PtySim.h"
#include "QxPlatform.h"
#include "ReplyCheck.h"
#include "SerCom.h"
#include "TimedChannel.h"
#include "engines/SMEngine.h"
#include "gtest/gtest.h"

namespace {

// A pseudo-terminal whose unit never answers, with noise on its line.
struct NoisyLine {
    qxsim::PtySim pty;
    std::unique_ptr<CSerCom> port;
    std::unique_ptr<LineNoise> noise;

    bool Start() {
        if (!pty.Start()) return false;
        port.reset(new CSerCom(pty.Definition().c_str()));
        if (port->Open(nullptr) != 1) return false;
        noise.reset(new LineNoise(pty));
        return true;
    }
    ~NoisyLine() {
        noise.reset();
        if (port) port->Close();
    }
};

std::string ExampleDef(const char* name) {
    std::ifstream in(std::string(QX_EXAMPLES "/NandFlash/SM/") + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A vendor frame: head 0xAA, its length in the second byte. Bytes before a head are waited
// past (the gathering asks for one more), so noise never makes a whole frame.
int HeadAndLength(const uint8_t* d, int have) {
    if (have < 2) return 2;
    if (d[0] != 0xAA) return have + 1;
    return d[1];
}

// Two requests on the noisy line, as one poll of the case makes them: what was read for each
// is refused, and each settling in between ends within its bound.
struct Case {
    const char* name;
    int type;             // an engine's type code; 0: the shared exchanges alone
    const char* example;  // the engine's definition file among the examples
    const char* def;      // or its text
    std::function<int(ISerBase*)> poll;  // without an engine: the valid replies read
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

int TwoModbusReads(ISerBase* ch) {
    uint8_t rx[64];
    int ok = 0;
    for (int reg : {0, 10})
        ok += qx::MbRead(ch, qx::MbFraming::Rtu, 0, 1, 3, reg, 2, rx, sizeof rx, 0).ok();
    return ok;
}

int TwoYdRequests(ISerBase* ch) {
    uint8_t rx[256];
    int ok = 0;
    for (int cid2 : {0x41, 0x44})
        ok += qx::YdRequest(ch, 0x21, 1, 0x42, cid2, nullptr, 0, rx, sizeof rx, 0, 13).ok();
    return ok;
}

int TwoFrames(ISerBase* ch) {
    const uint8_t request[] = {0xAA, 0x04, 0x01, 0x31};
    uint8_t rx[64];
    int ok = 0;
    for (int k = 0; k < 2; k++) {
        const int got = qx::FrameExchange(ch, request, sizeof request, rx, sizeof rx, 0, HeadAndLength);
        ok += got > 0 && HeadAndLength(rx, got) <= got;
    }
    return ok;
}

const Case kCases[] = {
    {"MbRead", 0, nullptr, nullptr, TwoModbusReads},
    {"YdRequest", 0, nullptr, nullptr, TwoYdRequests},
    {"FrameExchange", 0, nullptr, nullptr, TwoFrames},
    {"Modbus engine", 0x1201, nullptr,
     "[comm]\ndelay=0\n[flds]\ncnt=4\n1=40001\n2=40002\n3=30001\n4=30002\n[regs3]\n0=2\n[regs4]\n0=2\n",
     nullptr},
    {"YD/T 1363 engine", 0x1400, "SM5120.def", nullptr, nullptr},
    {"template engine", 0x1600, "SM5632.def", nullptr, nullptr},
};

class NoisyLineSettle : public ::testing::TestWithParam<Case> {};

TEST_P(NoisyLineSettle, EndsWithinItsBoundAndTheNextReplyIsStillChecked) {
    const Case& c = GetParam();
    BoardRoot root;
    NoisyLine line;
    if (!line.Start()) GTEST_SKIP() << "no pseudo-terminal";
    TimedChannel ch(*line.port);
    if (c.type) {
        root.WriteDef(c.type, c.example ? ExampleDef(c.example) : std::string(c.def));
        ISMBase* h = c.type < 0x1400   ? NewModbusHandler(c.type)
                     : c.type < 0x1600 ? NewYdt1363Handler(c.type)
                                       : NewNormalHandler(c.type);
        ASSERT_NE(h, nullptr);
        // Noise answered every request: no reading, no value stored.
        EXPECT_EQ(0, h->DataGet(&ch, 1, 0));
        delete static_cast<CSMEngine*>(h);
    } else {
        EXPECT_EQ(0, c.poll(&ch));
    }
    const std::vector<TimedChannel::Request> requests = ch.Requests();
    ASSERT_EQ(2u, requests.size()) << "both requests go out";
    const TimedChannel::Request& second = requests[1];
    EXPECT_GT(second.looks, 0) << "the line was settled";
    EXPECT_GE(second.settleMs, 0);
    // Settling ends at its bound (noise never lets the line fall quiet); a little more is the
    // machine's scheduling.
    EXPECT_LE(second.settleMs, qx::kMaxSettleMs + 500) << second.looks << " looks";
}

INSTANTIATE_TEST_SUITE_P(SharedExchangesAndEngines, NoisyLineSettle, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; p++)
                                 if (isalnum((unsigned char)*p)) n += *p;
                             return n;
                         });

}  // namespace
