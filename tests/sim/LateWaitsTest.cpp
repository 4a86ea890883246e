// Every kind's "late" state against the waits of its handler. A silent unit of each kind is
// polled once on each of its forms (its serial line, behind UDP, behind a serial server in TCP
// mode, on TCP where it has one) through the built plug-ins and the real channels, as the host
// polls it; the unit notes when each request reaches it. From those times and the poll's end
// come the waits of the requests:
//
//   - a request that got no valid reply leaves its line unsettled, and the next request first
//     settles it: for as long as the request waited, at most kMaxSettleMs. So the time from a
//     request to the next one is its wait and that settle: w + min(w, kMaxSettleMs);
//   - the last request's wait ends with the poll.
//
// A late reply is timed by the unit from its request, as the wait is. It must come after the
// wait of the request it answers by a margin that load cannot cross, max(0.3 s, a quarter of
// the wait), and before the next request's wait ends by the same margin: in the settle that
// follows the request, or in the next request's own window (which then finds another
// request's reply), never in its own wait, never later than one request on. After the poll's
// last request the next request is the next poll's first, the same request: its reply must
// not reach that request's own window, where it would be read a poll behind. Behind a network
// link the soak polls a late unit back to back (behind a serial server the late reply then
// comes on the link opened for the next poll), so there the last reply must come within the
// settle the next poll makes first; on a serial line the next poll of the point comes after
// the other points of its line's host, and the reply, come before it, is purged then (it is
// held to the next request's wait as within a poll). Such a point is then "no answer" in every
// cycle, whatever the load.
//
// Each kind and form is polled in a process of its own (a handler serves one point at a
// time), many at once: the polls mostly wait.
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "DevsimKind.h"
#include "E2eRig.h"
#include "NetSim.h"
#include "PtySim.h"
#include "ReplyCheck.h"
#include "gtest/gtest.h"

namespace {

using devsim::Kind;

enum class Form { Serial, Udp, Server, Tcp };

const char* FormName(Form f) {
    return f == Form::Serial ? "serial" : f == Form::Udp ? "udp" : f == Form::Server ? "server" : "tcp";
}

bool IsNet(Form f) { return f != Form::Serial; }

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What one silent poll showed: when each request reached the unit and when the poll ended,
// in ms from its start.
struct Measured {
    std::string error;  // empty: measured
    int got = 0;
    std::vector<int64_t> at;
    int64_t end = 0;
};

// The poll of a silent unit of a kind on a form; run in a process of its own.
Measured Measure(const Kind& k, Form form) {
    Measured m;
    devsim::Running r;
    r.udp = form == Form::Udp;
    std::mutex lock;
    std::vector<int64_t> at;
    // Every request refused: noted, never answered.
    const qxsim::RequestMatch silent = [&](const qxsim::Bytes&) {
        std::lock_guard<std::mutex> g(lock);
        at.push_back(NowMs());
        return true;
    };
    std::string def;
    int code = qxtest::E2eRig::kSerial;
    std::unique_ptr<qxsim::Device> unit;
    if (form == Form::Serial) {
        std::unique_ptr<qxsim::PtySim> p(new qxsim::PtySim);
        if (!p->Start()) return m.error = "no pseudo-terminal", m;
        k.serial(*p, r);
        def = p->Definition(k.line);
        unit = std::move(p);
    } else {
        auto serve = [&](auto transport, void (*setup)(qxsim::Device&, devsim::Running&)) {
            setup(*transport, r);
            transport->Refuse(silent);
            if (!transport->Start()) return false;
            def = transport->Definition();
            code = 0x200000 + (transport->Port() & 0xFFFF);
            unit = std::move(transport);
            return true;
        };
        const bool up = form == Form::Udp      ? serve(std::make_unique<qxsim::UdpSim>(), k.serial)
                        : form == Form::Server ? serve(std::make_unique<qxsim::SerialServerSim>(), k.serial)
                                               : serve(std::make_unique<qxsim::TcpSim>(), k.tcp);
        if (!up) return m.error = "no loopback port", m;
    }
    unit->Refuse(silent);

    qxtest::E2eRig rig;
    rig.Load();
    if (!rig.mgr) return m.error = "the plug-ins do not load", m;
    ISMBase* h = rig.Handler(k.type);
    if (!h) return m.error = "no handler", m;
    ISerBase* ch = rig.Channel(def, code);
    if (!ch) return m.error = "no channel for " + def, m;
    qxhost::PointItem item(1, k.type);
    item.Name("P").Addr(1).Variant(k.variant).Ext(k.ext1, k.ext2).ItemDetail(1).Ser(ch).Port(ch->GetType() & 0xFFFF);
    if (IsNet(form)) item.AddrText(def.c_str());
    if (h->ChkDb(item) != 1) return m.error = "the point's rows cannot be made", m;
    // As devsim announces the point: the kind's network wait behind UDP or a serial server.
    const int wait = (form == Form::Udp || form == Form::Server) && k.udpWait ? k.udpWait : k.wait;
    const int64_t start = NowMs();
    h->DoItem(item, 0);
    m.got = h->DataGet(ch, 1, wait);
    m.end = NowMs() - start;
    std::lock_guard<std::mutex> g(lock);
    for (int64_t t : at) m.at.push_back(t - start);
    return m;
}

std::string Text(const Measured& m) {
    std::ostringstream s;
    if (!m.error.empty()) {
        s << "error " << m.error;
        return s.str();
    }
    s << "got " << m.got << " end " << m.end << " at";
    for (int64_t t : m.at) s << " " << t;
    return s.str();
}

Measured Parse(const std::string& text) {
    Measured m;
    std::istringstream s(text);
    std::string word;
    s >> word;
    if (word != "got") {
        m.error = text.empty() ? "the poll's process ended without a word" : text;
        return m;
    }
    s >> m.got >> word >> m.end >> word;
    for (int64_t t; s >> t;) m.at.push_back(t);
    return m;
}

struct Case {
    const Kind* kind;
    Form form;
    Measured measured;
};

// Polls every case, each in a process of its own, `parallel` at a time; a poll that has not
// ended after two minutes is killed and reported.
void MeasureAll(std::vector<Case>& cases, size_t parallel) {
    struct Child {
        pid_t pid;
        int fd;
        size_t index;
        int64_t started;
        std::string out;
    };
    std::vector<Child> running;
    size_t next = 0;
    while (next < cases.size() || !running.empty()) {
        while (next < cases.size() && running.size() < parallel) {
            int fds[2];
            if (pipe(fds) != 0) {
                cases[next++].measured.error = "no pipe";
                continue;
            }
            fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                const std::string text = Text(Measure(*cases[next].kind, cases[next].form)) + "\n";
                if (write(fds[1], text.data(), text.size()) < 0) _exit(2);
                _exit(0);
            }
            close(fds[1]);
            if (pid < 0) {
                close(fds[0]);
                cases[next++].measured.error = "no process";
                continue;
            }
            running.push_back(Child{pid, fds[0], next++, NowMs(), ""});
        }
        std::vector<pollfd> fds;
        for (const Child& c : running) fds.push_back(pollfd{c.fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 500);
        for (size_t i = running.size(); i-- > 0;) {
            Child& c = running[i];
            bool done = false;
            if (fds[i].revents) {
                char buf[4096];
                const ssize_t n = read(c.fd, buf, sizeof buf);
                if (n > 0) c.out.append(buf, (size_t)n);
                done = n <= 0;
            }
            const bool late = NowMs() - c.started > 120000;
            if (!done && !late) continue;
            if (late) kill(c.pid, SIGKILL);
            waitpid(c.pid, nullptr, 0);
            close(c.fd);
            Measured& m = cases[c.index].measured;
            m = Parse(c.out);
            if (late) m.error = "the poll did not end in two minutes";
            running.erase(running.begin() + (ptrdiff_t)i);
        }
    }
}

// The wait of a request that the next request follows `gap` ms after: the wait and the settle
// that the next request makes first (as long as the wait, at most kMaxSettleMs).
int64_t WaitOfGap(int64_t gap) {
    return gap <= 2 * qx::kMaxSettleMs ? gap / 2 : gap - qx::kMaxSettleMs;
}

// The margin that load cannot cross, for a wait: 0.3 s or a quarter of the wait, whichever is
// more, but not over a third of the longest settle (a second), so that a reply due within a
// settle after a wait of over 4 s (the YD/T 1363 units on a network link wait 6 s) still has
// room there: a second from either end, which no load crosses either.
int64_t MarginOf(int64_t wait) { return std::min<int64_t>(std::max<int64_t>(300, wait / 4), qx::kMaxSettleMs / 3); }

// Where a late reply must come for every request of a measured poll, in ms after its request:
// (low, high); a failure text when the poll showed nothing to judge.
struct Window {
    int64_t low = 0, high = 0;
    std::vector<int64_t> waits;
    // Each request's own (low, high).
    std::vector<std::pair<int64_t, int64_t>> each;
    std::string error;
};

Window WindowOf(const Measured& m, bool net) {
    Window w;
    if (!m.error.empty()) return w.error = m.error, w;
    if (m.at.empty()) return w.error = "the unit got no request", w;
    if (m.got) return w.error = "a poll of the silent unit answered 1", w;
    const size_t n = m.at.size();
    for (size_t i = 0; i + 1 < n; i++) w.waits.push_back(WaitOfGap(m.at[i + 1] - m.at[i]));
    w.waits.push_back(std::max<int64_t>(0, m.end - m.at[n - 1]));
    w.low = 0;
    w.high = INT64_MAX;
    for (size_t i = 0; i < n; i++) {
        const int64_t wait = w.waits[i];
        const int64_t margin = MarginOf(wait);
        // The next request: this poll's next, or the next poll's first after this one's settle
        // (on a network link within that settle).
        const int64_t gap = i + 1 < n ? m.at[i + 1] - m.at[i] : wait + std::min<int64_t>(wait, qx::kMaxSettleMs);
        const int64_t nextWait = i + 1 < n || !net ? w.waits[i + 1 < n ? i + 1 : 0] : 0;
        w.each.emplace_back(wait + margin, gap + nextWait - margin);
        w.low = std::max(w.low, wait + margin);
        w.high = std::min(w.high, gap + nextWait - margin);
    }
    return w;
}

std::string Describe(const Case& c, int late, const Window& w) {
    std::ostringstream s;
    s << c.kind->name << " " << FormName(c.form) << ": late=" << late << " ms, waits";
    for (int64_t x : w.waits) s << " " << x;
    s << " ms, the late reply must come between " << w.low << " and " << w.high << " ms after its request ("
      << Text(c.measured) << ")";
    return s.str();
}

// The kinds of a family whose poll reads its device on a line or a port, on each form.
std::vector<Case> CasesOf(const std::vector<Kind>& kinds) {
    std::vector<Case> cases;
    for (const Kind& k : kinds) {
        if (k.unread || k.agent || k.gpio || k.host) continue;
        if (k.serial)
            for (Form f : {Form::Serial, Form::Udp, Form::Server}) cases.push_back(Case{&k, f, {}});
        if (k.tcp) cases.push_back(Case{&k, Form::Tcp, {}});
    }
    return cases;
}

// Room a lateness needs in its window beyond the margins, for the few ms a poll's times vary.
const int64_t kSlackMs = 30;

void HoldFamily(const std::vector<Kind>& kinds) {
    std::vector<Case> cases = CasesOf(kinds);
    ASSERT_FALSE(cases.empty());
    MeasureAll(cases, 16);
    const bool verbose = getenv("QX_LATE_WAITS_VERBOSE") != nullptr;
    std::map<const Kind*, bool> fits;  // every form of the kind has room for a lateness
    for (const Case& c : cases) {
        const int late = devsim::LateMsOf(*c.kind, IsNet(c.form));
        const Window w = WindowOf(c.measured, IsNet(c.form));
        if (!w.error.empty()) {
            ADD_FAILURE() << c.kind->name << " " << FormName(c.form) << ": " << w.error;
            continue;
        }
        if (verbose) printf("%s\n", Describe(c, late, w).c_str());
        const bool room = w.low + 2 * kSlackMs < w.high;
        fits.emplace(c.kind, true).first->second &= room;
        if (c.kind->latePartial && !room) {
            // No lateness fits every request: it comes after the wait of some.
            bool some = false;
            for (const auto& e : w.each) some = some || (late > e.first && late < e.second);
            EXPECT_TRUE(some) << "(late=partial) " << Describe(c, late, w);
            continue;
        }
        EXPECT_TRUE(late > w.low && late < w.high) << Describe(c, late, w);
    }
    // A kind says its lateness fits some requests only where none fits them all.
    for (const auto& f : fits)
        EXPECT_FALSE(f.first->latePartial && f.second)
            << f.first->name << " says late=partial (" << f.first->latePartial
            << "), but a lateness fits every request on each of its forms";
}

TEST(LateWaits, UpsKinds) { HoldFamily(devsim::UpsKinds()); }
TEST(LateWaits, AircKinds) { HoldFamily(devsim::AircKinds()); }
TEST(LateWaits, PowerKinds) { HoldFamily(devsim::PowerKinds()); }
TEST(LateWaits, IoKinds) { HoldFamily(devsim::IoKinds()); }
TEST(LateWaits, EngineKinds) {
    // The generic engines read their definition files from the board root: a copy of the
    // examples' one.
    char dir[] = "/tmp/qx-late-waits-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string copy = std::string("cp -r '") + QX_EXAMPLES + "/NandFlash' '" + dir + "/'";
    ASSERT_EQ(0, system(copy.c_str()));
    setenv("QX_ROOT", dir, 1);
    HoldFamily(devsim::EngineKinds());
    unsetenv("QX_ROOT");
    EXPECT_EQ(0, system((std::string("rm -rf '") + dir + "'").c_str()));
}

// The model of the waits, on polls whose times are known: a request followed by the next after
// its wait and settle, the last one's wait ending with the poll.
TEST(LateWaits, WindowOfAPoll) {
    Measured m;
    m.at = {0, 2040};  // a wait of 1020 ms, then its settle
    m.end = 2040 + 1520;
    Window w = WindowOf(m, false);
    ASSERT_EQ("", w.error);
    EXPECT_EQ((std::vector<int64_t>{1020, 1520}), w.waits);
    EXPECT_EQ(1520 + 380, w.low);                  // after the longest wait and its margin
    EXPECT_EQ(2040 + 1520 - 300, w.high);           // the first reply before the second wait ends
    // On a network link the last reply comes within the settle before the next poll.
    EXPECT_EQ(1520 + 1520 - 380, WindowOf(m, true).high);
    m.at = {0, 8000};                              // a wait of 5000 ms: its settle is cut
    m.end = 8000 + 400;
    w = WindowOf(m, false);
    EXPECT_EQ((std::vector<int64_t>{5000, 400}), w.waits);
    EXPECT_GT(w.low, w.high);                      // no lateness fits both
    m.at = {0};
    m.end = 400;
    w = WindowOf(m, false);
    EXPECT_EQ(700, w.low);
    EXPECT_EQ(400 + 400 + 400 - 300, w.high);     // the next poll's request, after the settle
    m.end = 1200;
    EXPECT_EQ(1200 + 1200 - 300, WindowOf(m, true).high);
    m.at.clear();
    EXPECT_NE("", WindowOf(m, false).error);
}

}  // namespace
