// Line noise (another master on an RS-485 bus, a unit that talks on its own, a broken bias):
// 8 bytes every 50 ms on a pseudo-terminal, never a whole frame, in front of the shared
// exchanges and each engine that reads a line. The unit keeps silent to the first request of
// a poll, so that only noise answers it (refused), and answers the next one. Before that next
// request goes out the line is settled: the noise that came until then is read and dropped
// (until the line falls quiet or settling reaches its bound, then purged), and the unit's
// reply that follows the request is read and decoded, with not one noise byte in it. How long
// settling takes is measured in bench/ (qx_line_bench), not here.
#include <stdint.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CaseName.h"
#include "EngineFixture.h"
#include "ISMBase.h"
#include "LineNoise.h"
#include "ModbusSlave.h"
#include "PtySim.h"
#include "QxPlatform.h"
#include "ReplyCheck.h"
#include "SerCom.h"
#include "TemplateDev.h"
#include "TimedChannel.h"
#include "YdtDevice.h"
#include "engines/SMEngine.h"
#include "gtest/gtest.h"

namespace {

using qxsim::Bytes;
// A unit's answer to one request (empty: none).
using Answer = std::function<Bytes(const Bytes&)>;

// A unit on a pseudo-terminal with noise on its line: silent to the first request, it
// answers every later one as `answer` says, and keeps what it answered.
struct NoisyLine {
    qxsim::PtySim pty;
    std::unique_ptr<CSerCom> port;
    std::unique_ptr<LineNoise> noise;
    std::mutex lock;
    int requests = 0;
    std::vector<Bytes> answers;

    bool Start(Answer answer) {
        pty.SetResponder([this, answer](const Bytes& request, qxsim::Fault, qxsim::Reply& reply) {
            std::lock_guard<std::mutex> hold(lock);
            if (requests++ == 0) return false;
            reply.data = answer(request);
            answers.push_back(reply.data);
            return !reply.data.empty();
        });
        if (!pty.Start()) return false;
        port.reset(new CSerCom(pty.Definition().c_str()));
        if (port->Open(nullptr) != 1) return false;
        noise.reset(new LineNoise(pty));
        return true;
    }
    std::vector<Bytes> Answers() {
        std::lock_guard<std::mutex> hold(lock);
        return answers;
    }
    ~NoisyLine() {
        noise.reset();
        if (port) port->Close();
    }
};

// The port as the poll sees it, timed, keeping the bytes read: those the settling's short
// looks took before the second request, and every byte read after that request went out.
// The noise stops when the settling purges (after its looks), so that whatever comes after
// the second request is the unit's alone.
class WatchedLine : public TimedChannel {
public:
    WatchedLine(ISerBase& line, LineNoise& noise) : TimedChannel(line), m_noise(noise) {}

    int Read(unsigned char* buffer, int length, int timeout) override {
        const int r = TimedChannel::Read(buffer, length, timeout);
        if (m_writes == 1 && timeout > 0) {
            m_looked = true;
            if (r > 0) m_dropped += r;
        }
        if (m_writes >= 2 && r > 0) m_afterSecond.insert(m_afterSecond.end(), buffer, buffer + r);
        return r;
    }
    int Purge() override {
        if (m_looked) m_noise.Stop();
        return TimedChannel::Purge();
    }
    int Write(const unsigned char* buffer, int length) override {
        m_writes++;
        return TimedChannel::Write(buffer, length);
    }
    int Write(const unsigned char* text) override {
        m_writes++;
        return TimedChannel::Write(text);
    }
    // Noise bytes the settling read and dropped.
    int Dropped() const { return m_dropped; }
    // What was read for the second request.
    const Bytes& AfterSecond() const { return m_afterSecond; }

private:
    LineNoise& m_noise;
    int m_writes = 0;
    bool m_looked = false;
    int m_dropped = 0;
    Bytes m_afterSecond;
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

// ---- the units

// Modbus unit 1: holding registers 10, 11 (the shared exchange's second read) and input
// registers 0, 1 (the Modbus engine's second read) hold 230.4 V and 50.1 Hz in tenths.
Answer ModbusUnit() {
    auto slave = std::make_shared<qxsim::ModbusSlave>(1);
    slave->SetHolding(10, 2304);
    slave->SetHolding(11, 501);
    slave->SetInput(0, 2304);
    slave->SetInput(1, 501);
    return [slave](const Bytes& q) { return slave->HandleRtu(q.data(), q.size()).bytes; };
}

// The DC distribution unit of SM5120.def (ADR 1, CID1 42, VER 21): its analog values (41H)
// and its states (44H), the fuse of load branch 2 broken (3).
Answer YdtUnit() {
    auto unit = std::make_shared<qxsim::YdtDevice>(1, 0x42, 0x21);
    using qxsim::YdtByte;
    using qxsim::YdtFloat;
    unit->SetInfo(0x41, "00" + YdtFloat(53.3f) + YdtFloat(48.3f) + YdtByte(1) + YdtFloat(1.3f) + YdtByte(1) +
                            YdtFloat(25.3f));
    unit->SetInfo(0x44, "00" + YdtByte(0) + YdtByte(1) + YdtByte(0) + YdtByte(2) + YdtByte(0) + YdtByte(3));
    return [unit](const Bytes& q) { return unit->Handle(q); };
}

// A vendor unit answering every request with one frame of six bytes.
Answer FrameUnit() {
    return [](const Bytes&) { return Bytes{0xAA, 0x06, 0x01, 0x31, 0x12, 0x34}; };
}

// The AC meter of SM5632.def, address 1: its readings (command 01) and its alarm byte
// (command 02) with over-voltage and over-current set.
Answer TemplateUnit() {
    auto meter = std::make_shared<qxsim::TemplateDev>(1);
    meter->SetRequest("7E len adr cmd dat crc 0D", 1);
    meter->SetReply("7E len adr cmd dat crc 0D", 1);
    meter->SetData(0x01, Bytes{0x08, 0xEE, 0x04, 0xD8, 0x13, 0x88, 0x0A, 0x85, 0x00, 0x5F});
    meter->SetData(0x02, Bytes{0x05});
    return [meter](const Bytes& q) { return meter->Answer(q); };
}

// ---- the polls of the shared exchanges: the valid replies among two requests

int TwoModbusReads(ISerBase* ch) {
    uint8_t rx[64];
    int ok = 0;
    for (int reg : {0, 10}) {
        const qx::MbReply r = qx::MbRead(ch, qx::MbFraming::Rtu, 0, 1, 3, reg, 2, rx, sizeof rx, 0);
        ok += r.ok() && r.Word(0) == 2304 && r.Word(1) == 501;
    }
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
        ok += got == 6 && rx[0] == 0xAA && rx[4] == 0x12 && rx[5] == 0x34;
    }
    return ok;
}

// One poll of two requests on the noisy line: the first answered by noise alone, the second
// by the unit after the line was settled.
struct Case {
    const char* name;
    Answer (*unit)();
    int type;             // an engine's type code; 0: the shared exchanges alone
    const char* example;  // the engine's definition file among the examples
    const char* def;      // or its text
    std::function<int(ISerBase*)> poll;  // without an engine: the valid replies read
    int field, value;     // with an engine: a field of the second request and its value
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"MbRead", ModbusUnit, 0, nullptr, nullptr, TwoModbusReads, 0, 0},
    {"YdRequest", YdtUnit, 0, nullptr, nullptr, TwoYdRequests, 0, 0},
    {"FrameExchange", FrameUnit, 0, nullptr, nullptr, TwoFrames, 0, 0},
    // Holding registers first (unanswered), then the input registers into fields 3 and 4.
    {"Modbus engine", ModbusUnit, 0x1201, nullptr,
     "[comm]\ndelay=0\n[flds]\ncnt=4\n1=40001\n2=40002\n3=30001\n4=30002\n[regs3]\n0=2\n[regs4]\n0=2\n", nullptr,
     3, 2304},
    // 41H unanswered, then 44H: field 8, the fuse of load branch 2.
    {"YD/T 1363 engine", YdtUnit, 0x1400, "SM5120.def", nullptr, nullptr, 8, 3},
    // Command 01 unanswered, then 02: field 6, the over-voltage bit.
    {"template engine", TemplateUnit, 0x1600, "SM5632.def", nullptr, nullptr, 6, 1},
};

class NoisyLineSettle : public ::testing::TestWithParam<Case> {};

TEST_P(NoisyLineSettle, DropsTheNoiseAndReadsTheNextReply) {
    const Case& c = GetParam();
    BoardRoot root;
    NoisyLine line;
    if (!line.Start(c.unit())) GTEST_SKIP() << "no pseudo-terminal";
    WatchedLine ch(*line.port, *line.noise);
    if (c.type) {
        root.WriteDef(c.type, c.example ? ExampleDef(c.example) : std::string(c.def));
        ISMBase* h = c.type < 0x1400   ? NewModbusHandler(c.type)
                     : c.type < 0x1600 ? NewYdt1363Handler(c.type)
                                       : NewNormalHandler(c.type);
        ASSERT_NE(h, nullptr);
        // The second request's reply was decoded and stored.
        EXPECT_EQ(1, h->DataGet(&ch, 1, 0));
        EXPECT_EQ(c.value, h->DataVal(c.field));
        delete static_cast<CSMEngine*>(h);
    } else {
        EXPECT_EQ(1, c.poll(&ch)) << "the second reply is valid, the first (noise) is not";
    }
    const std::vector<TimedChannel::Request> requests = ch.Requests();
    ASSERT_EQ(2u, requests.size()) << "both requests go out";
    EXPECT_GT(requests[1].looks, 0) << "the line was settled";
    EXPECT_GT(ch.Dropped(), 0) << "the settling read the noise and dropped it";
    // Read for the second request: the unit's reply, whole, and nothing of the noise that
    // came before the request went out.
    const std::vector<Bytes> answers = line.Answers();
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(qxsim::ToHex(answers[0]), qxsim::ToHex(ch.AfterSecond()));
}

INSTANTIATE_TEST_SUITE_P(SharedExchangesAndEngines, NoisyLineSettle, ::testing::ValuesIn(kCases), CaseName());

}  // namespace
