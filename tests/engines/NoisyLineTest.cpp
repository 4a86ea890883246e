// Line noise (another master on an RS-485 bus, a unit that talks on its own, a broken bias):
// 8 bytes every 50 ms on a pseudo-terminal, never a whole frame, in front of the shared
// exchanges and each engine that reads a line. After a request without a valid reply the next
// request first lets a late reply arrive and drops it; on a line that never falls quiet that
// settling still ends within qx::kMaxSettleMs of wall time, the request then goes out, and
// what is read for it is checked as every reply is (noise again: refused).
#include <ctype.h>
#include <stdint.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "ISMBase.h"
#include "PtySim.h"
#include "QxPlatform.h"
#include "ReplyCheck.h"
#include "SerCom.h"
#include "engines/SMEngine.h"
#include "gtest/gtest.h"

namespace {

// What a bus with a broken bias brings: bursts of 8 bytes, no frame head of any protocol here
// (a CR among them ends a YD/T read as it would on the line).
const qxsim::Bytes kBurst = {0xFF, 0x00, 0xFE, 0x80, 0x0D, 0x7F, 0x01, 0xF0};

// The noise on a pseudo-terminal whose unit never answers.
struct NoisyLine {
    qxsim::PtySim pty;
    std::atomic<bool> on{true};
    std::thread noise;
    std::unique_ptr<CSerCom> port;

    bool Start() {
        if (!pty.Start()) return false;
        port.reset(new CSerCom(pty.Definition().c_str()));
        if (port->Open(nullptr) != 1) return false;
        noise = std::thread([this] {
            while (on) {
                pty.Send(kBurst);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        return true;
    }
    ~NoisyLine() {
        on = false;
        if (noise.joinable()) noise.join();
        if (port) port->Close();
    }
};

// The serial channel, each of its writes and reads timed. The settling before a request is
// the time from the end of the last read of the request before it (time-out 0: an exchange's
// own read) to its write; the settling's reads are short looks (time-out above 0).
class TimedChannel : public ISerBase {
public:
    explicit TimedChannel(ISerBase& line) : m_line(line) {}
    ~TimedChannel() { qx::ForgetLine(this); }

    struct Settle {
        int64_t ms;
        int looks;
    };
    // One per request after the first.
    std::vector<Settle> Settles() const {
        std::vector<Settle> out;
        int64_t lastRead = -1;
        int looks = 0;
        bool first = true;
        for (const Event& e : m_events) {
            if (e.write) {
                if (!first) out.push_back({lastRead < 0 ? -1 : e.at - lastRead, looks});
                first = false;
                looks = 0;
            } else if (e.timeout > 0) {
                looks++;
            } else {
                lastRead = e.at;
            }
        }
        return out;
    }
    int Writes() const {
        int n = 0;
        for (const Event& e : m_events) n += e.write;
        return n;
    }

    void Lock() override { m_line.Lock(); }
    void Unlock() override { m_line.Unlock(); }
    bool IsBusy() override { return m_line.IsBusy(); }
    int GetType() override { return m_line.GetType(); }
    const char* GetNote() override { return m_line.GetNote(); }
    int Open(const char* d) override { return m_line.Open(d); }
    int Close() override { return m_line.Close(); }
    int IsOpened() override { return m_line.IsOpened(); }
    int GetHandle() override { return m_line.GetHandle(); }
    int SetDef(const char* d) override { return m_line.SetDef(d); }
    int SetPort(int p) override { return m_line.SetPort(p); }
    int SetBaud(int b) override { return m_line.SetBaud(b); }
    int SetTimeout(int perByte, int fixed) override { return m_line.SetTimeout(perByte, fixed); }
    int Purge() override { return m_line.Purge(); }
    int Read(unsigned char* buffer, int length, int timeout) override {
        const int r = m_line.Read(buffer, length, timeout);
        m_events.push_back({false, timeout, qx::MonoMs()});
        return r;
    }
    int Write(const unsigned char* buffer, int length) override {
        m_events.push_back({true, 0, qx::MonoMs()});
        return m_line.Write(buffer, length);
    }
    int Write(const unsigned char* text) override {
        m_events.push_back({true, 0, qx::MonoMs()});
        return m_line.Write(text);
    }
    int InsertObserver(ISerObserver* o) override { return m_line.InsertObserver(o); }
    int RemoveObserver(ISerObserver* o) override { return m_line.RemoveObserver(o); }

private:
    struct Event {
        bool write;
        int timeout;
        int64_t at;
    };
    ISerBase& m_line;
    std::vector<Event> m_events;
};

std::string ExampleDef(const char* name) {
    std::ifstream in(std::string(QX_EXAMPLES "/NandFlash/SM/") + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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
    ASSERT_EQ(2, ch.Writes()) << "both requests go out";
    for (const TimedChannel::Settle& s : ch.Settles()) {
        EXPECT_GT(s.looks, 0) << "the line was settled";
        EXPECT_GE(s.ms, 0);
        // Settling ends at its bound (noise never lets the line fall quiet); a little more is
        // the machine's scheduling.
        EXPECT_LE(s.ms, qx::kMaxSettleMs + 500) << s.looks << " looks";
    }
}

INSTANTIATE_TEST_SUITE_P(SharedExchangesAndEngines, NoisyLineSettle, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; p++)
                                 if (isalnum((unsigned char)*p)) n += *p;
                             return n;
                         });

}  // namespace
