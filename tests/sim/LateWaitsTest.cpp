// Every kind's "late" state against the waits of its handler. A silent unit of each kind is
// polled on each of its forms (its serial line, behind UDP, behind a serial server in TCP mode,
// on TCP where it has one) through the built plug-ins and the real channels, as the host polls
// it, and polled again at once; the unit notes when each request reaches it. From those times
// and the first poll's end come the windows of its requests:
//
//   - a request that got no valid reply leaves its line unsettled, and the next request first
//     settles it: for as long as the request waited, at most kMaxSettleMs. So the time from a
//     request to the next one is its wait and that settle: w + min(w, kMaxSettleMs), and its
//     window is that settle;
//   - the last request's wait ends with the poll, and its window with the first request of
//     the next poll, which that poll sends once it has settled the line. (On a link whose
//     replies carry their request's transaction number, Modbus TCP, it goes out at once: the
//     reader of that request drops a late reply, and the window runs to the end of its wait.)
//
// A late reply is timed by the unit from its request, as the wait is. It must come inside the
// window between the end of the wait of the request it answers and the moment the next request
// is sent (the settle that request makes first), at least a margin that load cannot cross from
// either end: 0.1 s or a quarter of the window, whichever is more. At the window's start it
// would be read in time, as its own request's reply; at its end it would meet the next
// request, dropped by the settle or read as that request's reply as scheduling has it. Inside,
// the settle drops it, and the point reads "no answer" whatever the load. After the poll's last
// request the next request is the next poll's first, polled back to back as a site with one
// unit on its line polls it (and as the soak polls a late unit behind a serial server, whose
// late reply then comes on the link opened for the next poll): the reply comes within the
// settle that poll makes first, never in that request's own window, a poll behind.
//
// The windows are measured, not worked out from the handlers: the unit's times, and the waits
// by the settle rule. Scheduling moves those times by a few ms, now and then by up to about
// 0.1 s where many processes start polls at once on a loaded machine: a kind whose lateness
// misses a window on a form is polled there again, fewer at once, and fails only when it
// misses it in both polls.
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
// in ms from its start, and when the first request of the next poll, made at once, reached it
// (-1: that poll sent none).
struct Measured {
    std::string error;  // empty: measured
    int got = 0;
    std::vector<int64_t> at;
    int64_t end = 0;
    int64_t next = -1;
};

// The poll of a silent unit of a kind on a form, and the first request of the next poll; run
// in a process of its own.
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
    size_t polled;
    {
        std::lock_guard<std::mutex> g(lock);
        polled = at.size();
    }
    // The next poll, back to back: its first request goes out once it has settled the line.
    h->DoItem(item, 0);
    h->DataGet(ch, 1, wait);
    std::lock_guard<std::mutex> g(lock);
    for (size_t i = 0; i < polled; i++) m.at.push_back(at[i] - start);
    if (at.size() > polled) m.next = at[polled] - start;
    return m;
}

std::string Text(const Measured& m) {
    std::ostringstream s;
    if (!m.error.empty()) {
        s << "error " << m.error;
        return s.str();
    }
    s << "got " << m.got << " end " << m.end << " next " << m.next << " at";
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
    s >> m.got >> word >> m.end >> word >> m.next >> word;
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

// The margin that load cannot cross, for a window: 0.1 s or a quarter of the window, whichever
// is more.
int64_t MarginOf(int64_t window) { return std::max<int64_t>(100, window / 4); }

// Where a late reply must come for every request of a measured poll, in ms after its request:
// (low, high); a failure text when the poll showed nothing to judge.
struct Window {
    int64_t low = 0, high = 0;
    std::vector<int64_t> waits;
    // When the request after each is sent: the next one of the poll, or after the poll's last
    // request the next poll's first, once the settle it makes first has passed.
    std::vector<int64_t> nexts;
    // Each request's own (low, high).
    std::vector<std::pair<int64_t, int64_t>> each;
    std::string error;
};

Window WindowOf(const Measured& m) {
    Window w;
    if (!m.error.empty()) return w.error = m.error, w;
    if (m.at.empty()) return w.error = "the unit got no request", w;
    if (m.got) return w.error = "a poll of the silent unit answered 1", w;
    const size_t n = m.at.size();
    for (size_t i = 0; i + 1 < n; i++) {
        w.waits.push_back(WaitOfGap(m.at[i + 1] - m.at[i]));
        w.nexts.push_back(m.at[i + 1] - m.at[i]);
    }
    // The last request's wait ends with the poll; the next poll's first request goes out once
    // the settle it makes first has passed (where that poll sent none, when it would have).
    const int64_t last = std::max<int64_t>(0, m.end - m.at[n - 1]);
    w.waits.push_back(last);
    if (m.next < m.end)
        w.nexts.push_back(last + std::min<int64_t>(last, qx::kMaxSettleMs));
    else if (m.next - m.end < last / 4)
        // It went out at once, unsettled: a link whose replies carry their request's
        // transaction number (Modbus TCP), where the next request's reader drops a late reply
        // wherever it comes in its wait (or a last request that wants no reply, the JADC0110's
        // acknowledgement). The window runs to the end of that wait, as long as the same
        // request's in this poll.
        w.nexts.push_back(m.next - m.at[n - 1] + w.waits[0]);
    else
        w.nexts.push_back(m.next - m.at[n - 1]);
    w.low = 0;
    w.high = INT64_MAX;
    for (size_t i = 0; i < n; i++) {
        const int64_t margin = MarginOf(w.nexts[i] - w.waits[i]);
        w.each.emplace_back(w.waits[i] + margin, w.nexts[i] - margin);
        w.low = std::max(w.low, w.each.back().first);
        w.high = std::min(w.high, w.each.back().second);
    }
    return w;
}

std::string Describe(const Case& c, int late, const Window& w) {
    std::ostringstream s;
    s << c.kind->name << " " << FormName(c.form) << ": late=" << late << " ms, windows";
    for (size_t i = 0; i < w.waits.size(); i++) s << " " << w.waits[i] << "-" << w.nexts[i];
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

// What one measured case shows: whether its windows leave room for a lateness, and why the
// kind's lateness is not held there (empty: it is).
struct Verdict {
    bool room = false;
    std::string failure;
};

Verdict Judge(const Case& c, bool verbose) {
    Verdict v;
    const int late = devsim::LateMsOf(*c.kind, IsNet(c.form));
    const Window w = WindowOf(c.measured);
    if (!w.error.empty()) {
        v.failure = std::string(c.kind->name) + " " + FormName(c.form) + ": " + w.error;
        return v;
    }
    if (verbose) printf("%s\n", Describe(c, late, w).c_str());
    v.room = w.low + 2 * kSlackMs < w.high;
    if (c.kind->latePartial && !v.room) {
        // No lateness fits every request: it comes inside the window of some.
        bool some = false;
        for (const auto& e : w.each) some = some || (late > e.first && late < e.second);
        if (!some) v.failure = "(late=partial) " + Describe(c, late, w);
        return v;
    }
    if (!(late > w.low && late < w.high)) v.failure = Describe(c, late, w);
    return v;
}

void HoldFamily(const std::vector<Kind>& kinds) {
    std::vector<Case> cases = CasesOf(kinds);
    ASSERT_FALSE(cases.empty());
    MeasureAll(cases, 16);
    const bool verbose = getenv("QX_LATE_WAITS_VERBOSE") != nullptr;
    std::vector<Verdict> verdicts;
    for (const Case& c : cases) verdicts.push_back(Judge(c, verbose));
    // A case whose lateness misses is polled again, a few at once: a poll that met a burst of
    // load moved its times. It fails only when it misses in that poll too.
    std::vector<Case> again;
    std::vector<size_t> of;
    for (size_t i = 0; i < cases.size(); i++)
        if (!verdicts[i].failure.empty()) {
            again.push_back(Case{cases[i].kind, cases[i].form, {}});
            of.push_back(i);
        }
    MeasureAll(again, 4);
    for (size_t j = 0; j < again.size(); j++) {
        Verdict v = Judge(again[j], verbose);
        Verdict& first = verdicts[of[j]];
        if (!v.failure.empty())
            ADD_FAILURE() << v.failure << "; polled first: " << first.failure;
        else
            printf("missed in a first poll only, held in a second: %s\n", first.failure.c_str());
        first = v;
    }
    std::map<const Kind*, bool> fits;  // every form of the kind has room for a lateness
    for (size_t i = 0; i < cases.size(); i++) fits.emplace(cases[i].kind, true).first->second &= verdicts[i].room;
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

// The model of the windows, on polls whose times are known: a request followed by the next
// after its wait and settle, the last one's wait ending with the poll and its window with the
// next poll's first request.
TEST(LateWaits, WindowOfAPoll) {
    const struct {
        const char* what;
        std::vector<int64_t> at;
        int64_t end, next;
        std::vector<int64_t> waits, nexts;
        int64_t low, high;
    } rows[] = {
        {"one request: 0.1 s clear of each end", {0}, 400, 805, {400}, {805}, 501, 704},
        {"a window over 0.4 s: a quarter of it clear of each end", {0}, 1200, 2400, {1200}, {2400}, 1500, 2100},
        {"a wait over the longest settle: the window is that settle", {0, 8000}, 8000 + 400, 8000 + 810,
         {5000, 400}, {8000, 810}, 5750, 708},
        {"two requests, each settled before the next", {0, 810}, 810 + 405, 810 + 815, {405, 405}, {810, 815}, 507,
         709},
        // A reply 0.8 s late there comes 5 ms before the next request goes out.
        {"a gap of 805 ms", {0, 805}, 805 + 400, 805 + 800, {402, 400}, {805, 800}, 502, 700},
        {"a window under 0.2 s holds none", {0}, 150, 300, {150}, {300}, 250, 200},
        // The next poll sent nothing: its request would have gone out after its settle.
        {"no next poll: its settle", {0}, 400, -1, {400}, {800}, 500, 700},
        {"no next poll after a long wait: the longest settle", {0}, 5000, -1, {5000}, {8000}, 5750, 7250},
        // Modbus TCP: the next poll's request goes out at once, and its reader drops the late
        // reply of another transaction within its own wait.
        {"the next request unsettled: its wait", {0}, 3490, 3495, {3490}, {6985}, 4363, 6112},
    };
    for (const auto& r : rows) {
        Measured m;
        m.at = r.at;
        m.end = r.end;
        m.next = r.next;
        const Window w = WindowOf(m);
        ASSERT_EQ("", w.error) << r.what;
        EXPECT_EQ(r.waits, w.waits) << r.what;
        EXPECT_EQ(r.nexts, w.nexts) << r.what;
        EXPECT_EQ(r.low, w.low) << r.what;
        EXPECT_EQ(r.high, w.high) << r.what;
    }
    Measured none;
    EXPECT_NE("", WindowOf(none).error);
    none.at = {0};
    none.got = 1;
    EXPECT_NE("", WindowOf(none).error) << "a silent unit's poll that answered";
}

}  // namespace
