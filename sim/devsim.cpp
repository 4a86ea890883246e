// devsim: serves simulated devices by name until it is stopped, and says where each listens.
//
//   devsim [--fault NAME=KIND]... [--mark N] NAME[:tcp][+KIND]...
//   devsim --list                (one line per device: name, about, forms, its point)
//
// Each device is served on a pseudo-terminal (or, with ":tcp", on a loopback TCP port where
// the device has a network form) and announced on one line of standard output:
//
//   q1ups pts=/dev/pts/5 def=pts/5:2400,N,8,1 chtype=0x100005
//   modbus-th tcp=127.0.0.1:40231 def=127.0.0.1:40231 chtype=0x209D27
//
// `def` and `chtype` are what a site file names as the point's channel and channel type code;
// `type` is the device type code a point of that device takes, and `variant`, `ext1`, `ext2`
// and `wait`, where they are not 0, the point's parameters that the simulated device
// matches (a cell string's length, a model). Every device names them in its kind's row
// (sim/DevsimKind.h; each family's rows beside its simulators, sim/ups/UpsKinds.cpp and so
// on), so that scripts/soak polls it as a site would. `kept` names where the point's handler
// keeps a poll's state when that is not tbSubSysDetail (a host table, or "none"), and
// "answers=unread" marks a device whose poll does not depend on its answers (the alarm
// outputs), so that a fault planned for it does not show in the poll. "alarms=" names the
// fields on which the sound device still alarms because the type's default limits exclude
// its realistic reading, each with that limit; scripts/soak allows a sound point's alarm on
// those fields only.
// Serial channels are told apart by the port digit in front of the ':', so the devices get
// pseudo-terminals with distinct last digits. After the last device a line "ready" follows.
//
// Faults, for every answer: silence, short, garbage, split, badcheck, exception; "--fault
// NAME=KIND" plans one for every device of that name, "NAME+KIND" for that device alone.
// Device states, the same way: "alarm" (and "alarm2" where a kind has a second) serves the
// device in trouble, reporting the faults its protocol carries; the kind's list line names
// the fields each state raises ("raises=", "raises2=") and the text its summary then shows
// ("brief=", "brief2="), and the device's line ends "(alarm)" or "(alarm2)".
//
// Marks: with "--mark N" the sound devices that can answer a value of their own do so, the first
// device N, the next N+1 and so on: one field holds a fixed value derived from its mark and
// announced on its line as "mark=FIELD=VALUE" (FIELD as the host's field reference reads it),
// with "stored=TABLE.COLUMN[/KEY/VALUE]" naming where a poll stores it for the point. Many
// devices of one kind then answer distinct values, so that a host that stores one device's
// reading under another point shows it (scripts/soak checks this).
//
// SNMP devices (kinds with an agent) are served by net-snmp's snmpd on loopback UDP with the
// objects of the device's state (sim/snmp/SnmpAgent.h), and announced with no channel and the
// address text a site file gives such a point:
//
//   winserver snmp=udp:127.0.0.1:40117 channel=none addrtext=udp:127.0.0.1:40117 type=0xE10
//   pex-snmp snmp=udp:127.0.0.2:161 channel=none addrtext=udp:127.0.0.2:161 type=0x831 ...
//
// A driver that always asks port 161 gets an agent on 127.0.0.N:161, N counting the devices
// from 1: devsim then runs in a network namespace of its own (`unshare -rn devsim ...`; it
// brings the loopback up) and refuses such a device where it cannot bind port 161. Of the
// faults an agent takes silence only (its process stopped). The agents end with devsim.
//
// The board's GPIO lines (kinds with a GPIO form) are served by a stand-in file laid with the
// lines of the device's state, announced with the file that the host is given in QX_GPIO_SIM
// and the channel a site names ("silence" makes every sample fail); a host takes one such file:
//
//   dio gpio=/tmp/devsim-gpio.X/1-dio def=QXI1: chtype=0x800000 type=0x900 ...
//
// A network target (kinds with a host) is announced with no channel and the text a site gives
// as the point's `host`: "host=127.0.0.1" or a loopback port devsim listens on (or keeps
// closed). A target that must not answer and is no port is unreachable only inside a network
// namespace of its own, where devsim then has to run with the point's host.
//
// SIGINT or SIGTERM ends the program.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DevsimKind.h"
#include "PtySim.h"
#include "SimDevice.h"
#include "SnmpAgent.h"
#ifdef QX_SIM_NET
#include "NetSim.h"
#endif

namespace {

using devsim::Kind;
using devsim::Running;

// Every kind, family by family.
const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> all = [] {
        std::vector<Kind> v;
        for (const std::vector<Kind>* f : {&devsim::UpsKinds(), &devsim::AircKinds(), &devsim::PowerKinds(),
                                          &devsim::IoKinds(), &devsim::EngineKinds()})
            v.insert(v.end(), f->begin(), f->end());
        return v;
    }();
    return all;
}

// The alarm state of a kind (1 "alarm", 2 "alarm2"), or nullptr where it has none.
const devsim::Raises* AlarmRaisesOf(const Kind& k, int state) {
    const devsim::Raises& a = state == 1 ? k.alarm : k.alarm2;
    return (state == 1 || state == 2) && a.fields ? &a : nullptr;
}

// The point of a kind as "type=0x... [variant=N] [ext1=N] [ext2=N] [wait=N] [kept=TABLE]
// [answers=unread] [alarms=NAME(FIELD)LIMIT,...] [passes=NAME(FIELD),...]
// [raises=NAME(FIELD),... [brief=TEXT]]
// [raises2=... [brief2=TEXT]]", with a blank in front; parameters that are 0 are left out.
std::string PointText(const Kind& k) {
    char text[32];
    snprintf(text, sizeof text, " type=0x%X", k.type);
    std::string s = text;
    const struct {
        const char* key;
        int value;
    } params[] = {{"variant", k.variant}, {"ext1", k.ext1}, {"ext2", k.ext2}, {"wait", k.wait}};
    for (const auto& p : params)
        if (p.value) s += std::string(" ") + p.key + "=" + std::to_string(p.value);
    if (k.kept) s += std::string(" kept=") + k.kept;
    if (k.unread) s += " answers=unread";
    if (k.alarms) s += std::string(" alarms=") + k.alarms;
    if (k.passes) s += std::string(" passes=") + k.passes;
    for (int state = 1; state <= 2; state++) {
        const devsim::Raises* a = AlarmRaisesOf(k, state);
        if (!a) continue;
        const std::string n = state == 1 ? "" : std::to_string(state);
        s += " raises" + n + "=" + a->fields;
        if (a->brief) s += " brief" + n + "=" + a->brief;
    }
    return s;
}

const Kind* FindKind(const std::string& name) {
    for (const Kind& k : Kinds())
        if (name == k.name) return &k;
    return nullptr;
}

struct FaultName {
    const char* name;
    qxsim::Fault fault;
} const kFaults[] = {
    {"silence", qxsim::Fault::Silence}, {"short", qxsim::Fault::Short},
    {"garbage", qxsim::Fault::Garbage}, {"split", qxsim::Fault::Split},
    {"badcheck", qxsim::Fault::BadCheck}, {"exception", qxsim::Fault::Exception},
};

int Usage(FILE* f) {
    fprintf(f, "usage: devsim [--fault NAME=KIND]... [--mark N] NAME[:tcp][+KIND]...\n"
               "       devsim --list\n"
               "faults: silence short garbage split badcheck exception\n"
               "device states: alarm alarm2 (where the kind's list line names raises= or raises2=)\n");
    return f == stderr ? 1 : 0;
}

// How a kind is served, for --list: its forms, or its agent with the point's address text.
const char* FormsOf(const Kind& k) {
    if (k.agent && k.port161)
        return " (SNMP agent on port 161, devsim in a network namespace of its own: channel=none "
               "addrtext=udp:127.0.0.N:161)";
    if (k.agent) return " (SNMP agent: channel=none addrtext=udp:127.0.0.1:PORT)";
    if (k.gpio) return " (GPIO stand-in file: gpio=PATH for QX_GPIO_SIM, def=QXI1: chtype=0x800000)";
    if (k.host && k.port161)
        return " (network target: channel=none host=127.0.0.1[:PORT]; in alarm unreachable, devsim in a "
               "network namespace of its own)";
    if (k.host) return " (network target: channel=none host=127.0.0.1:PORT)";
    return !k.serial ? " (only :tcp)" : k.tcp ? " (also :tcp)" : "";
}

// The loopback address of the n-th agent on port 161 (n from 0): 127.0.0.1, 127.0.0.2, ...
std::string Port161Address(int n) {
    return "127.0." + std::to_string(n / 254) + "." + std::to_string(1 + n % 254);
}

double Now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    struct Want {
        std::string name;
        const Kind* kind;
        bool tcp;
        std::vector<qxsim::Fault> faults;
        int mark;
        int alarm = 0;  // its alarm state: 0 sound, 1 "alarm", 2 "alarm2"
    };
    std::vector<Want> wants;
    std::vector<std::pair<std::string, qxsim::Fault>> faults;
    std::vector<std::pair<std::string, int>> alarms;  // --fault NAME=alarm: (name, state)
    long nextMark = -1;
    auto faultNamed = [](const std::string& text) -> const FaultName* {
        for (const FaultName& n : kFaults)
            if (text == n.name) return &n;
        return nullptr;
    };
    // "alarm" 1, "alarm2" 2, anything else 0.
    auto alarmNamed = [](const std::string& text) { return text == "alarm" ? 1 : text == "alarm2" ? 2 : 0; };
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") return Usage(stdout);
        if (a == "--list") {
            for (const Kind& k : Kinds())
                printf("%-10s %s%s%s%s%s\n", k.name, k.about, FormsOf(k), PointText(k).c_str(),
                       k.unraised ? " unraised=" : "", k.unraised ? k.unraised : "");
            return 0;
        }
        if (a == "--fault") {
            std::string v = i + 1 < argc ? argv[++i] : "";
            size_t eq = v.find('=');
            const int alarm = eq == std::string::npos ? 0 : alarmNamed(v.substr(eq + 1));
            if (alarm) {
                alarms.emplace_back(v.substr(0, eq), alarm);
                continue;
            }
            const FaultName* f = eq == std::string::npos ? nullptr : faultNamed(v.substr(eq + 1));
            if (!f) {
                fprintf(stderr, "devsim: --fault takes NAME=KIND, not '%s'\n", v.c_str());
                return Usage(stderr);
            }
            faults.emplace_back(v.substr(0, eq), f->fault);
            continue;
        }
        if (a == "--mark") {
            char* end = nullptr;
            const char* v = i + 1 < argc ? argv[++i] : "";
            nextMark = strtol(v, &end, 10);
            if (!*v || *end || nextMark < 0 || nextMark > 1000000) {
                fprintf(stderr, "devsim: --mark takes a number from 0, not '%s'\n", v);
                return Usage(stderr);
            }
            continue;
        }
        std::string name = a;
        const FaultName* own = nullptr;
        int ownAlarm = 0;
        size_t plus = name.find('+');
        if (plus != std::string::npos) {
            ownAlarm = alarmNamed(name.substr(plus + 1));
            own = ownAlarm ? nullptr : faultNamed(name.substr(plus + 1));
            if (!own && !ownAlarm) {
                fprintf(stderr, "devsim: '%s' names no fault after '+'\n", a.c_str());
                return Usage(stderr);
            }
            name.resize(plus);
        }
        bool tcp = false;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ":tcp") == 0) {
            tcp = true;
            name.resize(name.size() - 4);
        }
        const Kind* k = FindKind(name);
        if (!k) {
            fprintf(stderr, "devsim: no device named '%s' (devsim --list names them)\n", name.c_str());
            return 1;
        }
        if ((k->agent || k->gpio || k->host) && tcp) {
            fprintf(stderr, "devsim: %s is an SNMP agent on loopback UDP, it has no TCP form\n", name.c_str());
            return 1;
        }
        if (!tcp && !k->serial && !k->agent && !k->gpio && !k->host) {
            fprintf(stderr, "devsim: %s is served on loopback TCP only (%s:tcp)\n", name.c_str(),
                    name.c_str());
            return 1;
        }
        if (tcp && !k->tcp) {
            fprintf(stderr, "devsim: %s has no network form\n", name.c_str());
            return 1;
        }
        wants.push_back(Want{name, k, tcp, {}, nextMark < 0 ? -1 : (int)nextMark++});
        if (own) wants.back().faults.push_back(own->fault);
        wants.back().alarm = ownAlarm;
    }
    if (wants.empty()) return Usage(stderr);
    for (auto& f : faults) {
        bool found = false;
        for (Want& w : wants)
            if (w.name == f.first) {
                w.faults.push_back(f.second);
                found = true;
            }
        if (!found) {
            fprintf(stderr, "devsim: --fault names %s, which is not served\n", f.first.c_str());
            return 1;
        }
    }
    for (auto& a : alarms) {
        bool found = false;
        for (Want& w : wants)
            if (w.name == a.first) {
                w.alarm = a.second;
                found = true;
            }
        if (!found) {
            fprintf(stderr, "devsim: --fault names %s, which is not served\n", a.first.c_str());
            return 1;
        }
    }
    for (Want& w : wants)
        for (qxsim::Fault f : w.faults)
            if ((w.kind->agent || w.kind->gpio) && f != qxsim::Fault::Silence) {
                fprintf(stderr, "devsim: %s is %s: of the faults it takes silence only\n", w.name.c_str(),
                        w.kind->agent ? "an SNMP agent" : "a GPIO stand-in");
                return 1;
            } else if (w.kind->host) {
                fprintf(stderr, "devsim: %s is a network target: it takes no fault, only its alarm state\n",
                        w.name.c_str());
                return 1;
            }
    for (Want& w : wants)
        if (w.alarm && !AlarmRaisesOf(*w.kind, w.alarm)) {
            fprintf(stderr, "devsim: %s has no alarm state \"%s\"\n", w.name.c_str(),
                    w.alarm == 1 ? "alarm" : "alarm2");
            return 1;
        }

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, nullptr);  // the serving threads inherit the mask

    std::vector<std::unique_ptr<Running>> running;
    std::vector<std::unique_ptr<qxsim::PtySim>> spare;  // held until every device has its port
    // The SNMP agents; each ends (stopped and reaped) when devsim returns.
    std::vector<std::unique_ptr<qxsim::SnmpAgent>> agents;
    int on161 = 0;  // agents on port 161 so far
    for (Want& w : wants)
        if (w.kind->agent || w.kind->host) {
            // In a network namespace of devsim's own the loopback starts down.
            const std::string lo = qxsim::LoopbackUp();
            if (!lo.empty()) fprintf(stderr, "devsim: %s\n", lo.c_str());
            break;
        }
    // The GPIO stand-ins, in a folder of devsim's own removed when it ends.
    std::string gpioDir;
    int gpios = 0;
    struct GpioFolder {
        std::string* dir;
        ~GpioFolder() {
            if (dir->empty()) return;
            std::string cmd = "rm -rf '" + *dir + "'";
            if (system(cmd.c_str()) != 0) fprintf(stderr, "devsim: could not remove %s\n", dir->c_str());
        }
    } gpioFolder{&gpioDir};
    for (Want& w : wants) {
        std::unique_ptr<Running> r(new Running);
        r->name = w.name;
        // A device in alarm answers the values of its trouble, not a mark.
        r->mark = w.alarm ? -1 : w.mark;
        r->alarm = w.alarm;
        if (w.kind->agent) {
            std::unique_ptr<qxsim::SnmpAgent> agent(new qxsim::SnmpAgent);
            const std::vector<qxsim::SnmpObject> objects = w.kind->agent(*r);
            std::string why;
            const bool up = w.kind->port161 ? agent->Start(objects, &why, Port161Address(on161++), 161)
                                            : agent->Start(objects, &why);
            if (!up) {
                if (w.kind->port161)
                    fprintf(stderr,
                            "devsim: %s: its driver asks port 161, which devsim serves only in a network "
                            "namespace of its own (unshare -rn devsim ...): %s\n",
                            w.name.c_str(), why.c_str());
                else
                    fprintf(stderr, "devsim: %s: no SNMP agent: %s\n", w.name.c_str(), why.c_str());
                return 2;
            }
            if (!w.faults.empty()) agent->Silence(true);
            std::string about = PointText(*w.kind);
            if (!r->marked.empty()) {
                about += " mark=" + r->marked;
                if (w.kind->stored) about += std::string(" stored=") + w.kind->stored;
            }
            printf("%s snmp=%s channel=none addrtext=%s%s%s%s\n", w.name.c_str(), agent->AddrText().c_str(),
                   agent->AddrText().c_str(), about.c_str(), w.faults.empty() ? "" : " (faulty)",
                   w.alarm == 1 ? " (alarm)" : w.alarm == 2 ? " (alarm2)" : "");
            agents.push_back(std::move(agent));
            running.push_back(std::move(r));
            continue;
        }
        if (w.kind->gpio || w.kind->host) {
            std::string where;
            if (w.kind->gpio) {
                if (gpioDir.empty()) {
                    char tmpl[] = "/tmp/devsim-gpio.XXXXXX";
                    if (!mkdtemp(tmpl)) {
                        fprintf(stderr, "devsim: %s: no folder for the GPIO stand-in\n", w.name.c_str());
                        return 2;
                    }
                    gpioDir = tmpl;
                }
                const std::string path = gpioDir + "/" + std::to_string(++gpios) + "-" + w.name;
                qxgpio::SimImage image;
                bool ok = qxgpio::SimCreate(path.c_str()) && qxgpio::SimLoad(path.c_str(), &image);
                if (ok) {
                    w.kind->gpio(image, *r);
                    image.failReads = w.faults.empty() ? 0 : 1;
                    ok = qxgpio::SimStore(path.c_str(), image);
                }
                if (!ok) {
                    fprintf(stderr, "devsim: %s: could not lay the GPIO stand-in %s\n", w.name.c_str(), path.c_str());
                    return 2;
                }
                where = "gpio=" + path + " def=QXI1: chtype=0x800000";
            } else {
                const std::string host = w.kind->host(*r);
                if (host.empty()) {
                    fprintf(stderr,
                            "devsim: %s: no target %s here (one that must not answer is unreachable only in a "
                            "network namespace of its own: unshare -rn devsim ...)\n",
                            w.name.c_str(), w.alarm ? "that cannot be reached" : "to listen on");
                    return 2;
                }
                where = "channel=none host=" + host;
            }
            printf("%s %s%s%s%s\n", w.name.c_str(), where.c_str(), PointText(*w.kind).c_str(),
                   w.faults.empty() ? "" : " (faulty)", w.alarm == 1 ? " (alarm)" : w.alarm == 2 ? " (alarm2)" : "");
            running.push_back(std::move(r));
            continue;
        }
        std::string where, def;
        char code[16] = "";
        if (w.tcp) {
#ifdef QX_SIM_NET
            std::unique_ptr<qxsim::TcpSim> t(new qxsim::TcpSim);
            w.kind->tcp(*t, *r);
            if (!t->Start()) {
                fprintf(stderr, "devsim: %s: no loopback port to listen on\n", w.name.c_str());
                return 2;
            }
            def = t->Definition();
            where = "tcp=" + def;
            snprintf(code, sizeof code, "0x%X", 0x200000 + (t->Port() & 0xFFFF));
            r->transport = std::move(t);
#endif
        } else {
            std::unique_ptr<qxsim::PtySim> p;
            for (int tries = 0; tries < 20 && !p; tries++) {
                // Started unbound: a spare is never served (nobody opens it anyway).
                std::unique_ptr<qxsim::PtySim> c(new qxsim::PtySim);
                if (!c->Start()) {
                    fprintf(stderr, "devsim: %s: no pseudo-terminal\n", w.name.c_str());
                    return 2;
                }
                int mine = 0x100000 + c->Number() % 10;
                bool clash = false;
                for (auto& o : running) clash = clash || (o->code && o->code == mine);
                if (clash) spare.push_back(std::move(c));
                else p = std::move(c), r->code = mine;
            }
            if (!p) {
                fprintf(stderr, "devsim: %s: no pseudo-terminal with a free port digit\n", w.name.c_str());
                return 2;
            }
            w.kind->serial(*p, *r);
            def = p->Definition(w.kind->line);
            where = "pts=" + p->Path();
            snprintf(code, sizeof code, "0x%X", r->code);
            r->transport = std::move(p);
        }
        for (qxsim::Fault f : w.faults) r->transport->InjectFault(f, -1);
        std::string about = PointText(*w.kind);
        if (!r->marked.empty()) {
            about += " mark=" + r->marked;
            if (w.kind->stored) about += std::string(" stored=") + w.kind->stored;
        }
        printf("%s %s def=%s chtype=%s%s%s%s\n", w.name.c_str(), where.c_str(), def.c_str(), code,
               about.c_str(), w.faults.empty() ? "" : " (faulty)",
               w.alarm == 1 ? " (alarm)" : w.alarm == 2 ? " (alarm2)" : "");
        running.push_back(std::move(r));
    }
    for (auto& s : spare) s->Stop();
    spare.clear();
    printf("ready\n");

    double start = Now();
    for (;;) {
        struct timespec second = {1, 0};
        int sig = sigtimedwait(&stop, nullptr, &second);
        if (sig == SIGINT || sig == SIGTERM) break;
        for (auto& r : running)
            if (r->tick) r->tick(Now() - start);
    }
    running.clear();  // stops every transport before its model goes
    return 0;
}
