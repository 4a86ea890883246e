// The simulator program as a site engineer uses it: every device it lists names the point
// that polls it, the GSM modem is served by name with its faults, and a unit refusing one
// request, answering late, behind UDP or behind a serial server is served as such.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BattRtvs.h"
#include "DevsimRun.h"
#include "QxGpio.h"
#include "YdtDevice.h"
#include "gtest/gtest.h"

namespace {

using namespace devsimrun;

// Every device devsim lists names the device type code of the point that polls it (the soak
// polls only those), in the form its device lines give it.
TEST(Devsim, EveryDeviceListedNamesItsTypeCode) {
    Ran list = Shell(Quoted(Program(DEVSIM_PATH)) + " --list");
    ASSERT_EQ(0, list.rc) << list.out;
    std::istringstream lines(list.out);
    int devices = 0;
    const std::regex type(" type=0x[0-9A-F]+( |$)");
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        devices++;
        EXPECT_TRUE(std::regex_search(line, type)) << "no type code: " << line;
        EXPECT_EQ(std::string::npos, line.find(" type=0x0 ")) << line;
    }
    EXPECT_GT(devices, 100) << list.out;
}

// The board's GPIO lines are a stand-in file per device, laid with the lines of its state:
// inputs (line 18) high at rest and pulled low in alarm, contacts (line 17) open; "silence"
// fails every sample. The files go with devsim.
TEST(Devsim, LaysTheBoardLinesOfEachGpioDevice) {
    std::vector<std::string> files;
    {
        Devsim sim({"dio", "dio+alarm", "dio+silence", "almdo"});
        ASSERT_TRUE(sim.Ready()) << sim.Text();
        const struct {
            uint16_t inputs;
            uint32_t failReads;
        } want[] = {{0xFF, 0}, {0x00, 0}, {0xFF, 1}, {0xFF, 0}};
        for (size_t i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ("QXI1:", sim.Field(i, "def"));
            EXPECT_EQ("0x800000", sim.Field(i, "chtype"));
            files.push_back(sim.Field(i, "gpio"));
            qxgpio::SimImage image;
            ASSERT_TRUE(qxgpio::SimLoad(files.back().c_str(), &image)) << sim.Text();
            EXPECT_STREQ("QXGPIO1", image.magic);
            EXPECT_EQ(want[i].inputs, image.level[18]);
            EXPECT_EQ(0xFF, image.level[17]);
            EXPECT_EQ(want[i].failReads, image.failReads);
        }
        EXPECT_EQ(4u, std::set<std::string>(files.begin(), files.end()).size()) << "one file per device";
        EXPECT_EQ("tbDio", sim.Field(3, "kept"));
    }
    for (const std::string& f : files) EXPECT_NE(0, access(f.c_str(), F_OK)) << f << " left behind";
}

// The reachability targets: a loopback port that takes a connection, in alarm one that refuses
// it; the ping target the loopback. Neither takes a fault.
TEST(Devsim, ServesTheReachabilityTargets) {
    Devsim sim({"netping-port", "netping-port+alarm", "netping"});
    ASSERT_TRUE(sim.Ready()) << sim.Text();
    EXPECT_EQ("127.0.0.1", sim.Field(2, "host"));
    for (size_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ("none", sim.Field(i, "channel"));
        EXPECT_EQ("1", sim.Field(i, "variant"));
        const std::string host = sim.Field(i, "host");
        ASSERT_EQ(0u, host.find("127.0.0.1:")) << sim.Text();
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)atoi(host.c_str() + 10));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(s, 0);
        const int rc = connect(s, (sockaddr*)&a, sizeof a);
        const int err = errno;
        close(s);
        if (i == 0) EXPECT_EQ(0, rc) << strerror(err);
        else EXPECT_TRUE(rc != 0 && err == ECONNREFUSED) << rc << " " << strerror(err);
    }
    Ran faulty = Shell(Quoted(Program(DEVSIM_PATH)) + " netping-port+silence");
    EXPECT_NE(0, faulty.rc) << faulty.out;
}

// The pseudo-terminal of a served device, raw: bytes written, the answer read until it holds
// what is expected or the line stays quiet.
class Terminal {
public:
    explicit Terminal(const std::string& path) {
        m_fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        if (m_fd < 0) return;
        struct termios t;
        tcgetattr(m_fd, &t);
        cfmakeraw(&t);
        cfsetspeed(&t, B115200);
        tcsetattr(m_fd, TCSANOW, &t);
    }
    ~Terminal() {
        if (m_fd >= 0) close(m_fd);
    }
    bool Open() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    std::string Ask(const std::string& request, const std::string& expected) {
        if (write(m_fd, request.data(), request.size()) != (ssize_t)request.size()) return "<write failed>";
        std::string got;
        // Up to two seconds for the answer, then a tenth of a second of quiet for any more.
        for (int quietMs = 2000;;) {
            struct pollfd p = {m_fd, POLLIN, 0};
            if (poll(&p, 1, quietMs) <= 0) break;
            char buf[256];
            ssize_t n = read(m_fd, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, (size_t)n);
            if (got.size() >= expected.size()) quietMs = 100;
        }
        return got;
    }

private:
    int m_fd = -1;
};

TEST(Devsim, ServesTheGsmModemByName) {
    // An SMS-SUBMIT of "hi" to 123: 12 octets after the empty centre field.
    const std::string pdu = "0011000381" "21F3" "0000AA02E834";
    struct Exchange {
        const char* request;
        std::string answer;
    };
    struct Case {
        const char* device;
        std::vector<Exchange> exchanges;
    } cases[] = {
        {"gsm-modem",
         {{"AT\r", "AT\r\r\nOK\r\n"},  // echo until ATE0
          {"ATE0\r", "ATE0\r\r\nOK\r\n"},
          {"AT+CSQ\r", "\r\n+CSQ: 23,99\r\n\r\nOK\r\n"},
          {"AT+CPIN?\r", "\r\n+CPIN: READY\r\n\r\nOK\r\n"},
          {"AT+COPS?\r", "\r\n+COPS: 0,0,\"China Mobile\"\r\n\r\nOK\r\n"},
          {"AT+CMGF=0\r", "\r\nOK\r\n"},
          {"AT+CMGS=12\r", "\r\n> "},
          {nullptr, "\r\n+CMGS: 1\r\n\r\nOK\r\n"},  // the PDU, ended by Ctrl-Z
          {"AT+CMGS=12\r", "\r\n> "},
          {nullptr, "\r\n+CMGS: 2\r\n\r\nOK\r\n"}}},
        // Refused: every command and the PDU answered ERROR.
        {"gsm-modem+exception",
         {{"AT\r", "\r\nERROR\r\n"}, {"AT+CMGS=12\r", "\r\nERROR\r\n"}, {nullptr, "\r\nERROR\r\n"}}},
        {"gsm-modem+silence", {{"AT\r", ""}, {"AT+CSQ\r", ""}}},
        {"gsm-modem+short", {{"AT+CSQ\r", "AT+CSQ\r\r\n+CSQ:"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Devsim sim({c.device});
        ASSERT_TRUE(sim.Ready()) << sim.Text();
        EXPECT_EQ("0xA01", sim.Field(0, "type")) << sim.Text();
        EXPECT_EQ("tbAlmGsm", sim.Field(0, "kept")) << sim.Text();
        Terminal t(sim.Field(0, "pts"));
        ASSERT_TRUE(t.Open()) << sim.Text();
        for (const Exchange& e : c.exchanges) {
            std::string request = e.request ? e.request : pdu + "\x1A";
            EXPECT_EQ(e.answer, t.Ask(request, e.answer)) << request;
        }
    }
}

// A sound device reads on every poll when its point takes the parameters devsim names for it:
// the cell string of four sensors is swept by Ext1 and wait 4 (a point without them sweeps 32
// cells, and from the fifth poll on asks sensors the string does not have). The first sweep
// measures each cell's resistance, 5.5 s a poll.
TEST(Devsim, TheCellStringPointSweepsTheCellsTheStringHas) {
    Devsim sim({"eb90"});
    ASSERT_TRUE(sim.Ready()) << sim.Text();
    std::string site = "[EB90]\nsid = 1\ntype = " + sim.Field(0, "type") + "\nchannel = " + sim.Field(0, "def") +
                       "\nchtype = " + sim.Field(0, "chtype") + "\naddr = 1\n";
    for (const char* key : {"variant", "ext1", "ext2", "wait"})
        if (!sim.Field(0, key).empty()) site += std::string(key) + " = " + sim.Field(0, key) + "\n";
    Ran r = SmHostOnSite(site, 6);
    EXPECT_EQ(0, r.rc) << site << r.out;
    for (int cycle = 1; cycle <= 6; cycle++)
        EXPECT_NE(std::string::npos, r.out.find("cycle " + std::to_string(cycle) + " [EB90] sid 1: state 0 "))
            << "cycle " << cycle << "\n" << site << r.out;
}

// One UDP exchange with a device devsim serves behind loopback UDP ("u127.0.0.1:PORT"): the
// datagrams that answer within two seconds, joined.
std::string AskUdp(const std::string& def, const std::string& request) {
    const size_t colon = def.rfind(':');
    if (def.compare(0, 11, "u127.0.0.1:") != 0 || colon == std::string::npos) return "<not a UDP definition: " + def + ">";
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)atoi(def.c_str() + colon + 1));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0 || connect(s, (sockaddr*)&a, sizeof a) != 0 || send(s, request.data(), request.size(), 0) < 0) {
        if (s >= 0) close(s);
        return "<no UDP exchange>";
    }
    std::string got;
    for (int waitMs = 2000;;) {
        struct pollfd p = {s, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) break;
        char buf[1024];
        ssize_t n = recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, (size_t)n);
        waitMs = 100;
    }
    close(s);
    return got;
}

// The DC distribution unit (YD/T 1363, CID1 42: floats 41H, alarm bytes 44H) sound, refusing
// its alarm command, behind UDP refusing it, and answering late: the refused command gets RTN
// 04 and the other its sound INFO; the late unit answers each request 0.6 s after it, as its
// kind's list line says.
TEST(Devsim, ServesAUnitRefusingOneRequestAnsweringLateAndBehindUdp) {
    Devsim sim({"ydt-dcpd", "ydt-dcpd+refuse", "ydt-dcpd:udp+refuse", "ydt-dcpd+late", "ydt-dcpd:udp"});
    ASSERT_TRUE(sim.Ready()) << sim.Text();
    EXPECT_EQ("44H", sim.Field(0, "refuse")) << sim.Text();
    EXPECT_EQ("VoutSt(5),BatFuse(6),LoadFuse1(7),LoadFuse2(8)", sim.Field(0, "refused")) << sim.Text();
    EXPECT_EQ("600/7600", sim.Field(0, "late")) << sim.Text();
    const std::string floats = qxsim::YdtFrame(0x21, 1, 0x42, 0x41, "");
    const std::string alarms = qxsim::YdtFrame(0x21, 1, 0x42, 0x44, "");
    const std::string refused = qxsim::YdtFrame(0x21, 1, 0x42, 0x04, "");
    Terminal sound(sim.Field(0, "pts"));
    ASSERT_TRUE(sound.Open()) << sim.Text();
    const std::string soundFloats = sound.Ask(floats, "~");
    const std::string soundAlarms = sound.Ask(alarms, "~");
    ASSERT_EQ(0u, soundFloats.find("~21014200")) << soundFloats;
    ASSERT_EQ(0u, soundAlarms.find("~21014200")) << soundAlarms;

    Terminal refusing(sim.Field(1, "pts"));
    ASSERT_TRUE(refusing.Open()) << sim.Text();
    EXPECT_EQ(soundFloats, refusing.Ask(floats, soundFloats));
    EXPECT_EQ(refused, refusing.Ask(alarms, refused));
    EXPECT_EQ("(refuse)", sim.Text().substr(sim.Text().find(" (refuse)") + 1, 8));

    ASSERT_EQ("u" + sim.Field(2, "udp"), sim.Field(2, "def")) << sim.Text();
    EXPECT_EQ(0x200000 + atoi(sim.Field(2, "udp").c_str() + 10), (int)strtol(sim.Field(2, "chtype").c_str(), nullptr, 16));
    EXPECT_EQ(soundFloats, AskUdp(sim.Field(2, "def"), floats));
    EXPECT_EQ(refused, AskUdp(sim.Field(2, "def"), alarms));
    EXPECT_EQ(soundAlarms, AskUdp(sim.Field(4, "def"), alarms)) << "sound behind UDP";

    Terminal late(sim.Field(3, "pts"));
    ASSERT_TRUE(late.Open()) << sim.Text();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(soundFloats, late.Ask(floats, soundFloats));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 0.6);
}

// A TCP link to a device devsim serves behind a serial server ("127.0.0.1:PORT"): -1 when
// it could not connect.
int LinkTo(const std::string& def) {
    const size_t colon = def.rfind(':');
    if (def.compare(0, 10, "127.0.0.1:") != 0 || colon == std::string::npos) return -1;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)atoi(def.c_str() + colon + 1));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s >= 0 && connect(s, (sockaddr*)&a, sizeof a) == 0) return s;
    if (s >= 0) close(s);
    return -1;
}

// The YD/T frames (each ending in CR) that come on a link until `frames` came or nothing
// came for waitMs, joined.
std::string ReadFrames(int s, size_t frames, int waitMs = 3000) {
    std::string got;
    while ((size_t)std::count(got.begin(), got.end(), '\r') < frames) {
        struct pollfd p = {s, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) break;
        char buf[1024];
        ssize_t n = recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, (size_t)n);
    }
    return got;
}

// The DC distribution unit behind a serial server in TCP mode, sound and late, and a Modbus
// sensor there with its network wait: the server form is announced with the channel type code
// of a TCP point; the late unit's reply to a request whose link the host closed comes on the
// next link, ahead of the reply to the request sent there.
TEST(Devsim, ServesAUnitBehindASerialServer) {
    Devsim sim({"ydt-dcpd:server", "ydt-dcpd:server+late", "modbus-th:server", "modbus-th:udp"});
    ASSERT_TRUE(sim.Ready()) << sim.Text();
    for (int i : {0, 1, 2}) {
        ASSERT_FALSE(sim.Field(i, "server").empty()) << sim.Text();
        EXPECT_EQ(sim.Field(i, "server"), sim.Field(i, "def")) << sim.Text();
        EXPECT_EQ(0x200000 + atoi(sim.Field(i, "server").c_str() + 10),
                  (int)strtol(sim.Field(i, "chtype").c_str(), nullptr, 16));
    }
    EXPECT_FALSE(sim.Field(3, "wait").empty()) << sim.Text();
    EXPECT_EQ(sim.Field(3, "wait"), sim.Field(2, "wait")) << "the network wait, as behind UDP: " << sim.Text();
    EXPECT_EQ("(late)", sim.Text().substr(sim.Text().find(" (late)") + 1, 6));
    const std::string floats = qxsim::YdtFrame(0x21, 1, 0x42, 0x41, "");
    const std::string alarms = qxsim::YdtFrame(0x21, 1, 0x42, 0x44, "");

    int s = LinkTo(sim.Field(0, "def"));
    ASSERT_GE(s, 0) << sim.Text();
    ASSERT_EQ((ssize_t)floats.size(), send(s, floats.data(), floats.size(), 0));
    const std::string soundFloats = ReadFrames(s, 1);
    ASSERT_EQ((ssize_t)alarms.size(), send(s, alarms.data(), alarms.size(), 0));
    const std::string soundAlarms = ReadFrames(s, 1);
    close(s);
    ASSERT_EQ(0u, soundFloats.find("~21014200")) << soundFloats;
    ASSERT_EQ(0u, soundAlarms.find("~21014200")) << soundAlarms;

    s = LinkTo(sim.Field(1, "def"));
    ASSERT_GE(s, 0) << sim.Text();
    ASSERT_EQ((ssize_t)floats.size(), send(s, floats.data(), floats.size(), 0));
    EXPECT_EQ("", ReadFrames(s, 1, 500)) << "a read that gives up";
    close(s);
    s = LinkTo(sim.Field(1, "def"));
    ASSERT_GE(s, 0) << sim.Text();
    ASSERT_EQ((ssize_t)alarms.size(), send(s, alarms.data(), alarms.size(), 0));
    // Each reply 7.6 s after its request (the unit's network lateness).
    EXPECT_EQ(soundFloats + soundAlarms, ReadFrames(s, 2, 10000)) << "the late reply first, on the new link";
    close(s);
}

// Seconds from the first bytes of a reply on a descriptor to the bytes that end it (a CR),
// after the request was written: the gap between a split reply's pieces. -1 when no reply.
double PieceGap(int fd, const std::string& request) {
    if (write(fd, request.data(), request.size()) != (ssize_t)request.size()) return -1;
    std::string got;
    std::chrono::steady_clock::time_point first;
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 3000) <= 0) return -1;
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return -1;
        if (got.empty()) first = std::chrono::steady_clock::now();
        got.append(buf, (size_t)n);
        if (got.back() == '\r')
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
    }
}

// A split reply's second piece comes beyond the serial channel's 0.2 s wait between bytes on
// the line, and with a gap of its own behind a serial server; noise laid on one request of a
// poll spoils the replies to that request alone, and devsim's end line says how many distinct
// requests the unit took and how many replies met the fault.
TEST(Devsim, SplitsByFormAndLaysNoiseOnOneRequest) {
    Devsim sim({"ydt-dcpd+split", "ydt-dcpd:server+split", "ydt-dcpd", "ydt-dcpd+noise@2"});
    ASSERT_TRUE(sim.Ready()) << sim.Text();
    const std::string floats = qxsim::YdtFrame(0x21, 1, 0x42, 0x41, "");
    const std::string alarms = qxsim::YdtFrame(0x21, 1, 0x42, 0x44, "");

    Terminal split(sim.Field(0, "pts"));
    ASSERT_TRUE(split.Open()) << sim.Text();
    const double onLine = PieceGap(split.Fd(), floats);
    EXPECT_GE(onLine, 0.28) << "beyond the serial channel's wait between bytes";
    EXPECT_LT(onLine, 0.6) << "well inside the gathering's next read";
    const int s = LinkTo(sim.Field(1, "def"));
    ASSERT_GE(s, 0) << sim.Text();
    const double behindServer = PieceGap(s, floats);
    close(s);
    EXPECT_GE(behindServer, 0.38) << "beyond a handler's short pause before it reads";
    EXPECT_LT(behindServer, 1.0) << "inside the network channel's wait";

    Terminal sound(sim.Field(2, "pts")), noisy(sim.Field(3, "pts"));
    ASSERT_TRUE(sound.Open() && noisy.Open()) << sim.Text();
    const std::string soundFloats = sound.Ask(floats, "~"), soundAlarms = sound.Ask(alarms, "~");
    ASSERT_EQ(0u, soundAlarms.find("~21014200")) << soundAlarms;
    for (int poll = 0; poll < 2; poll++) {
        EXPECT_EQ(soundFloats, noisy.Ask(floats, soundFloats)) << "the first request, poll " << poll;
        const std::string a = noisy.Ask(alarms, soundAlarms);
        EXPECT_EQ(soundAlarms.size(), a.size()) << a;
        EXPECT_NE(soundAlarms, a) << "the second request, poll " << poll;
    }
    EXPECT_EQ(soundFloats, noisy.Ask(floats, soundFloats)) << "a retry of the first request";
    const std::string ends = sim.Stop();
    EXPECT_NE(std::string::npos, ends.find("end 3 ydt-dcpd requests=5 answers=5 distinct=2 faulted=2")) << ends;
}

// The pieces of a reply to a request, as they come on a descriptor: a read after more than
// 0.15 s of quiet begins a new piece, a second of quiet ends the reply. Each piece with the
// seconds since the piece before it (0 for the first).
std::vector<std::pair<qxsim::Bytes, double>> PiecesOf(int fd, const qxsim::Bytes& request) {
    std::vector<std::pair<qxsim::Bytes, double>> out;
    if (write(fd, request.data(), request.size()) != (ssize_t)request.size()) return out;
    std::chrono::steady_clock::time_point last;
    for (int waitMs = 3000;; waitMs = 1000) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) return out;
        uint8_t buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return out;
        const auto now = std::chrono::steady_clock::now();
        const double gap = out.empty() ? 0 : std::chrono::duration<double>(now - last).count();
        if (out.empty() || gap > 0.15) out.push_back({qxsim::Bytes(), out.empty() ? 0 : gap});
        out.back().first.insert(out.back().first.end(), buf, buf + n);
        last = now;
    }
}

// endsplit cuts a reply right after each byte inside it that its form could end at: the RTVS
// cell reply right after the CR that begins the record of cell module 13, the rest a split's
// gap later, on the line and behind a serial server; a reply without such a byte comes whole,
// only the replies cut count as faulted, and a kind whose unit serves no end byte inside a
// reply takes no endsplit.
TEST(Devsim, CutsAReplyRightAfterEachEndByteInsideIt) {
    Devsim sim({"rtvs-16+endsplit", "rtvs-16:server+endsplit"});
    ASSERT_TRUE(sim.Ready()) << sim.Text();
    const qxsim::Bytes cells = qxsim::BattRtvs::Request(1, 0xE1), current = qxsim::BattRtvs::Request(1, 0xF1);
    Terminal line(sim.Field(0, "pts"));
    ASSERT_TRUE(line.Open()) << sim.Text();
    const int s = LinkTo(sim.Field(1, "def"));
    ASSERT_GE(s, 0) << sim.Text();
    const struct {
        const char* form;
        int fd;
        double gap;
    } forms[] = {{"line", line.Fd(), 0.48}, {"serial server", s, 0.38}};
    for (const auto& f : forms) {
        const auto pieces = PiecesOf(f.fd, cells);
        ASSERT_EQ(2u, pieces.size()) << f.form;
        // 7E E1 01, twelve records, then the CR that begins the thirteenth.
        EXPECT_EQ(3u + 12 * 7 + 1, pieces[0].first.size()) << f.form;
        EXPECT_EQ(0x0D, pieces[0].first.back()) << f.form;
        EXPECT_EQ(6u + 3 * 7 + 1, pieces[1].first.size()) << f.form;
        EXPECT_GE(pieces[1].second, f.gap) << f.form;
        EXPECT_LT(pieces[1].second, 1.0) << f.form;
        EXPECT_EQ(1u, PiecesOf(f.fd, current).size()) << f.form << ": no CR inside a current's reply";
    }
    close(s);
    const std::string ends = sim.Stop();
    EXPECT_NE(std::string::npos, ends.find("end 0 rtvs-16 requests=2 answers=2 distinct=2 faulted=1")) << ends;
    EXPECT_NE(std::string::npos, ends.find("end 1 rtvs-16 requests=2 answers=2 distinct=2 faulted=1")) << ends;

    Ran r = Shell(Quoted(Program(DEVSIM_PATH)) + " 'ydt-dcpd+endsplit'");
    EXPECT_NE(0, r.rc) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("names no ends=")) << r.out;
}

TEST(Devsim, RefusesStatesAndFormsAKindDoesNotHave) {
    const struct {
        const char* device;
        const char* why;
    } cases[] = {
        {"modbus-th+refuse", "has no \"refuse\" state"},  // its poll sends one request
        {"netping-port+late", "has no \"late\" state"},  // a network target
        {"snmp-envmon:udp", "it has no UDP form"},
        {"snmp-envmon:server", "it has no serial server form"},
        {"meter13:server", "only serial ones are served behind a serial server"},
        {"ydt-dcpd+refuse+bogus", "names no fault or state 'bogus'"},
    };
    for (const auto& c : cases) {
        Ran r = Shell(Quoted(Program(DEVSIM_PATH)) + " '" + c.device + "'");
        EXPECT_NE(0, r.rc) << c.device << ": " << r.out;
        EXPECT_NE(std::string::npos, r.out.find(c.why)) << c.device << ": " << r.out;
    }
}

}  // namespace
