// Figures of the line after a fault, for people, never assertions: what a dead unit costs a
// poll, counted in the waits of its requests, and how long the settling before a request takes
// on a noisy line, for the four generic engines and a few handlers of each family. Real time
// on pseudo-terminals and loopback sockets: no wait is shortened.
//
//   qx_line_bench            every handler below
//   qx_line_bench NAME...    the handlers named (modbus, gxgd, ...)
//
// Dead unit: one poll of one point whose unit never answers: a pseudo-terminal nobody answers
// (a serial line), a TCP port that takes the connection and never answers (a gateway whose
// unit is gone), a serial server in TCP mode whose unit is gone (the link a silent read closed
// is opened again and settled before the next request), a UDP port that never answers (a
// serial server in UDP mode whose unit is gone, an SNMP agent that is gone). Columns: the
// requests the poll sent; the wait of one (the mean from its write to its last read; for SNMP
// the library's time-out of one try); the poll's time counted in those waits; the time spent
// between requests settling the line.
//
// Noisy line: two polls of the point on a pseudo-terminal with noise on it (8 bytes every
// 50 ms, never a whole frame) and a unit that never answers. Columns: the requests sent, how
// many of them settled the line first, and the longest settling (bounded by qx::kMaxSettleMs).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "ISMBase.h"
#include "LineNoise.h"
#include "NetSim.h"
#include "PointItem.h"
#include "PtySim.h"
#include "QxPlatform.h"
#include "ReplyCheck.h"
#include "SMBase.h"
#include "SerCom.h"
#include "factory/SMFactory.h"
#include "SerNet.h"
#include "SqliteDb.h"
#include "TimedChannel.h"

namespace {

enum class Line { Serial, Tcp, Udp, Snmp, Server };

struct Target {
    const char* name;
    const char* family;
    int type;
    Line dead;       // the line of the dead unit
    bool noisy;      // measured on a noisy line too
    const char* def = nullptr;  // an engine's definition: its text, or "@FILE" of the examples
    int variant = 0, ext1 = 0, ext2 = 0, wait = 0;  // wait: DataGet's third argument
};

const char kModbusDef[] =
    "[comm]\ndelay=0\n[flds]\ncnt=4\n1=40001\n2=40002\n3=30001\n4=30002\n[regs3]\n0=2\n[regs4]\n0=2\n";

const Target kTargets[] = {
    {"modbus", "engine", 0x1201, Line::Serial, true, kModbusDef},
    {"modbus-tcp", "engine", 0x1201, Line::Tcp, false, kModbusDef},
    // RTU frames behind a serial server in UDP mode (the engine's flag for RTU on a network).
    {"modbus-udp", "engine", 0x1201, Line::Udp, false, kModbusDef, 0, 0, 0, 0x10000},
    // RTU frames behind a serial server in TCP mode.
    {"modbus-server", "engine", 0x1201, Line::Server, false, kModbusDef, 0, 0, 0, 0x10000},
    {"ydt1363", "engine", 0x1400, Line::Serial, true, "@SM5120.def"},
    {"ydt1363-server", "engine", 0x1400, Line::Server, false, "@SM5120.def"},
    {"template", "engine", 0x1600, Line::Serial, true, "@SM5632.def"},
    {"snmp", "engine", 0x1000, Line::Snmp, false, "@SM4096.def"},
    {"q1ups", "ups", 0x300, Line::Serial, true},
    {"gxgd", "ups", 0x310, Line::Serial, true, nullptr, 0, 12000},
    {"emerson-ups", "ups", 0x301, Line::Serial, true},
    {"symmetra", "ups", 0x307, Line::Serial, true},
    {"emerson-airc", "aircon", 0x801, Line::Serial, true},
    {"hst12-airc", "aircon", 0x819, Line::Serial, true},
    {"jadc0110", "aircon", 0x81C, Line::Serial, false},
    {"adu1000", "power", 0x401, Line::Serial, true},
    {"rtvs", "power", 0x403, Line::Serial, true},
    {"eb90", "power", 0x405, Line::Serial, true, nullptr, 0, 4, 0, 4},
    {"envir", "io", 0x500, Line::Serial, true},
    {"kw7", "io", 0x907, Line::Serial, true, nullptr, 1},
    {"card-a", "io", 0xD00, Line::Serial, true},
    {"people-counter", "io", 0xD04, Line::Serial, true},
};

// The SNMP library's time-out of one try (CTarget's default: 100 hundredths of a second).
const int kSnmpTryMs = 1000;

std::string g_root;

// The board root of the engines' definition files.
void MakeRoot() {
    char tmpl[] = "/tmp/qx-line-bench-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    g_root = tmpl;
    if (system(("mkdir -p '" + g_root + "/NandFlash/SM'").c_str()) != 0) abort();
    setenv("QX_ROOT", g_root.c_str(), 1);
    for (const Target& t : kTargets) {
        if (!t.def) continue;
        char path[64];
        snprintf(path, sizeof path, "/NandFlash/SM/SM%04d.def", t.type);
        if (t.def[0] == '@') {
            const std::string cp = std::string("cp '" QX_EXAMPLES "/NandFlash/SM/") + (t.def + 1) +
                                   "' '" + g_root + path + "'";
            if (system(cp.c_str()) != 0) abort();
            continue;
        }
        FILE* f = fopen((g_root + path).c_str(), "wb");
        if (!f) abort();
        fputs(t.def, f);
        fclose(f);
    }
}

// The handlers' own log lines go nowhere while they poll: the figures stay readable.
class Quiet {
public:
    Quiet() {
        fflush(stdout);
        m_saved = dup(1);
        FILE* null = fopen("/dev/null", "w");
        if (null) {
            dup2(fileno(null), 1);
            fclose(null);
        }
    }
    ~Quiet() {
        fflush(stdout);
        if (m_saved >= 0) {
            dup2(m_saved, 1);
            close(m_saved);
        }
    }

private:
    int m_saved = -1;
};

// One point of a target's handler, with the host's databases in memory.
struct Point {
    qxhost::SqliteDb db, hist;
    ISMBase* h = nullptr;
    std::unique_ptr<qxhost::PointItem> item;

    bool Make(const Target& t, ISerBase* ch, const std::string& addrText = "") {
        if (!db.Open(":memory:") || !db.CreateHostTables() || !hist.Open(":memory:") ||
            !hist.CreateHostTables())
            return false;
        h = SMFactoryNew(t.type);
        if (!h) return false;
        h->SetDb(&db, 0);
        h->SetDb(&hist, 1);
        h->RegDb(&db, 0);
        item.reset(new qxhost::PointItem(1, t.type));
        item->Name(t.name).Addr(1).Port(1).Variant(t.variant).Ext(t.ext1, t.ext2).Ser(ch);
        if (!addrText.empty()) item->AddrText(addrText.c_str());
        h->ChkDb(*item);
        return true;
    }
    int Poll(ISerBase* ch, int wait) {
        h->DoItem(*item, 0);
        return h->DataGet(ch, 1, wait);
    }
    ~Point() { delete static_cast<CSMBase*>(h); }
};

struct Dead {
    int requests = -1;  // sent; -1: not through a channel (SNMP)
    int unsent = 0;     // requests the channel did not take (a link left closed)
    double waitMs = 0;
    int64_t pollMs = 0;
    int64_t settledMs = 0;
};

void Summarize(const TimedChannel& ch, Dead& d) {
    d.requests = 0;
    int waited = 0;
    for (const TimedChannel::Request& r : ch.Requests()) {
        (r.sent ? d.requests : d.unsent)++;
        if (r.waitMs >= 0) {
            d.waitMs += (double)r.waitMs;
            waited++;
        }
        // Between two requests: settling the line (a sleep on a network link, looks on a
        // serial one) and purging.
        if (r.settleMs > 0) d.settledMs += r.settleMs;
    }
    if (waited) d.waitMs /= waited;
}

bool PollDead(const Target& t, Dead& d) {
    if (t.dead == Line::Snmp) {
        // An agent that is gone: a port that takes the datagrams and never answers.
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (s < 0 || bind(s, (sockaddr*)&a, sizeof a) != 0 || getsockname(s, (sockaddr*)&a, &len) != 0)
            return false;
        Point p;
        const bool made = p.Make(t, nullptr, "snmp127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
        const int64_t t0 = qx::MonoMs();
        if (made) p.Poll(nullptr, t.wait);
        d.pollMs = qx::MonoMs() - t0;
        d.waitMs = kSnmpTryMs;
        close(s);
        return made;
    }
    qxsim::PtySim pty;
    qxsim::TcpSim gateway;
    qxsim::UdpSim server;
    qxsim::SerialServerSim tcpServer;  // no responder: its unit is gone
    std::unique_ptr<ISerBase> line;
    if (t.dead == Line::Server) {
        if (!tcpServer.Start()) return false;
        line.reset(new CSerNet(tcpServer.Definition().c_str()));
    } else if (t.dead == Line::Tcp) {
        if (!gateway.Start()) return false;
        line.reset(new CSerNet(gateway.Definition().c_str()));
    } else if (t.dead == Line::Udp) {
        if (!server.Start()) return false;
        line.reset(new CSerNet(server.Definition().c_str()));
    } else {
        if (!pty.Start()) return false;
        line.reset(new CSerCom(pty.Definition().c_str()));
    }
    if (line->Open(nullptr) != 1) return false;
    TimedChannel ch(*line);
    Point p;
    if (!p.Make(t, &ch)) return false;
    const int64_t t0 = qx::MonoMs();
    p.Poll(&ch, t.wait);
    d.pollMs = qx::MonoMs() - t0;
    Summarize(ch, d);
    line->Close();
    return true;
}

struct Noisy {
    int requests = 0;
    int settled = 0;
    int64_t longestMs = 0;
};

bool PollNoisy(const Target& t, Noisy& n) {
    qxsim::PtySim pty;
    if (!pty.Start()) return false;
    CSerCom port(pty.Definition().c_str());
    if (port.Open(nullptr) != 1) return false;
    TimedChannel ch(port);
    Point p;
    if (!p.Make(t, &ch)) return false;
    {
        LineNoise noise(pty);
        for (int poll = 0; poll < 2; poll++) p.Poll(&ch, t.wait);
    }
    for (const TimedChannel::Request& r : ch.Requests()) {
        n.requests++;
        if (r.looks == 0) continue;
        n.settled++;
        if (r.settleMs > n.longestMs) n.longestMs = r.settleMs;
    }
    port.Close();
    return true;
}

bool Wanted(const Target& t, int argc, char** argv) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], t.name) == 0) return true;
    return false;
}

const char* const kLines[] = {"serial", "tcp", "udp", "udp", "server"};

// One row of a table per target the arguments want: `measure` with the handlers' own output
// kept off, then `print` with the target's name, or "not measured".
template <class Result>
void Table(int argc, char** argv, bool noisyOnly, bool (*measure)(const Target&, Result&),
           void (*print)(const char* name, const Target&, const Result&)) {
    for (const Target& t : kTargets) {
        if ((noisyOnly && !t.noisy) || !Wanted(t, argc, argv)) continue;
        Result r;
        char name[40];
        snprintf(name, sizeof name, "%s (%s)", t.name, t.family);
        bool measured;
        {
            Quiet quiet;
            measured = measure(t, r);
        }
        if (measured)
            print(name, t, r);
        else
            printf("%-27s not measured\n", name);
        fflush(stdout);
    }
}

void PrintDead(const char* name, const Target& t, const Dead& d) {
    char requests[16] = "-";
    if (d.requests >= 0) snprintf(requests, sizeof requests, "%d", d.requests);
    printf("%-27s %-7s %8s %8.0f %8lld %9.2f %11lld%s\n", name, kLines[(int)t.dead], requests, d.waitMs,
           (long long)d.pollMs, d.waitMs > 0 ? (double)d.pollMs / d.waitMs : 0.0,
           (long long)d.settledMs, d.unsent ? "  then write failed" : "");
}

void PrintNoisy(const char* name, const Target&, const Noisy& n) {
    printf("%-27s %8d %8d %10lld\n", name, n.requests, n.settled, (long long)n.longestMs);
}

}  // namespace

int main(int argc, char** argv) {
    MakeRoot();
    printf("dead unit (one poll)        line    requests  wait ms  poll ms  in waits  settled ms\n");
    Table<Dead>(argc, argv, false, PollDead, PrintDead);
    printf("\nnoisy line (two polls)      requests  settled  longest settling ms (bound %d)\n",
           qx::kMaxSettleMs);
    Table<Noisy>(argc, argv, true, PollNoisy, PrintNoisy);
    if (system(("rm -rf '" + g_root + "'").c_str()) != 0) fprintf(stderr, "could not remove %s\n", g_root.c_str());
    return 0;
}
