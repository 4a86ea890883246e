// devsim: serves simulated devices by name until it is stopped, and says where each listens.
//
//   devsim [--fault NAME=KIND]... [--mark N] NAME[:tcp|:udp|:server][+KIND]...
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
// Faults, for every answer: silence, short, garbage, split (cut inside the data), badcheck,
// exception, noise, endsplit, otheraddr, badlength, otherfn, badlenchk,
// zero (a dead unit on an RS-485 line: its
// driver, turning round, answers every request with the single byte 0x00, which a serial
// channel reads as nothing); "--fault NAME=KIND" plans one for every device of that name,
// "NAME+KIND" for that device alone. A kind whose replies carry a check names it on its list
// line ("check=crc16", "check=sum", ...): badcheck changes that check, keeping the framing and
// the end bytes, and noise changes every byte of the reply's data (so every field the reply
// carries), keeping the check the unit computed (a kind without a check takes no noise). A
// kind whose unit serves a byte its replies could end at inside a reply (a CR among binary
// records, the 0x16 of a frame in its data) names those bytes ("ends=0D"): endsplit cuts each
// reply right after every such byte inside it, the pieces a split's gap apart. "NAME+KIND@K" lays the fault on the
// replies to one request of the poll only, the K-th distinct request the unit answered (from
// 1, in the order each was first answered; a request told by its bytes), the others answered
// sound, so that each request of a poll meets it in a point of its own ("ydt-dcpd+noise@3").
// "cutlate" (on a unit's line, for a kind that reads its device) cuts each reply inside its data
// as split does and sends the rest after the request's wait, inside the settle that follows it:
// as late as a "late" reply, and later by the channel's wait between bytes (the first piece
// stretches the request's wait by that much). A handler that takes the broken reply as answered
// and sends its next request at once reads that rest as the next reply ("NAME+cutlate@K").
// "cutlateonce" cuts the first reply to its request only ("NAME+cutlateonce@K"): where the
// failed request ends the poll, the next poll's first request, sent at once, meets the rest.
// The end line says how many distinct requests each unit answered ("distinct=") and how many
// answers it laid a
// fault on ("faulted="), so that a caller learns a poll's requests from a sound unit and sees
// that a fault met its request, and how many answers noise found no data in ("spared=": an
// acknowledgement, a frame without data, sent as it was).
// A split answer comes in two pieces, the second kSplitSerialMs after the first on the
// pseudo-terminal (beyond the serial channel's 0.2 s wait between bytes, so that the pieces
// come in two reads) and kSplitNetMs on the network forms (a network read returns what has
// come; the gap outlasts a handler's short pause before it reads); a kind whose handler waits
// too little for that gap has its own ("split=MS/MS" on its list line, sim/DevsimKind.h).
// A kind whose protocol makes no test of its reply that noise could fail says
// "replies=untested": garbage as long as a sound reply decodes there by design
// (sim/DevsimKind.h).
// "otheraddr" answers with another unit's reply, whole and checked (the next address, the check
// laid again), and "badlength" with a whole frame whose length or end lies where the request's
// form does not allow (a Modbus byte count one element more, a YD/T LENGTH that covers no INFO,
// the GOS status reply to a set-point request): a kind whose setup lays them names them
// ("forms=otheraddr,badlength"; "@each" where each request of a poll meets them in turn), and
// where its protocol leaves the address or the length open it says why ("address=open:WHY",
// "length=open:WHY"; sim/SimDevice.h FormFaults, sim/DevsimKind.h). "otherfn" answers with the
// reply of another function, whole and checked (a Modbus function code the request did not
// send, not an exception), and "badlenchk" with a whole frame whose LENGTH's check nibble is
// wrong under a CHKSUM laid again (YD/T and Card K frames): named the same way
// ("forms=...,otherfn,badlenchk").
// Device states, the same way: "alarm" (and "alarm2" where a kind has a second) serves the
// device in trouble, reporting the faults its protocol carries; the kind's list line names
// the fields each state raises ("raises=", "raises2=") and the text its summary then shows
// ("brief=", "brief2="), and the device's line ends "(alarm)" or "(alarm2)".
// "refuse" (a kind whose list line names refuse=) serves the unit refusing the one request
// named there (a Modbus exception, YD/T RTN not 00, an SNMP object left out, or silence to
// that request) and answering the others as the sound unit does; "late" sends every reply
// inside the settle between the wait of the request it answers and the moment the next
// request is sent, by a margin load cannot cross from each end ("late=" on the list line:
// milliseconds on the pseudo-terminal / on the network forms, ":partial" after them where no
// one lateness fits every request of the kind's poll; an SNMP agent's replies are held by a
// relay in front of it). A kind whose poll
// sends one request says "requests=1" instead. States combine with each other and with a
// form: "ydt-dcpd:udp+refuse+late", "ydt-dcpd:server+late".
// "reads=NAME(FIELD)=INTEGER,..." says what the sound unit serves, field by field, as the
// host must hold it (sim/DevsimKind.h); scripts/soak checks each of them on every sound point.
// "leaves=" names, with the reason, the fields the handler fills from the unit that reads=
// leaves out; it comes last but for "unraised=", both with blanks in their reasons.
//
// ":udp" serves a serial device behind loopback UDP as a serial server in UDP mode forwards
// it, one datagram per reply, announced as "udp=127.0.0.1:PORT def=u127.0.0.1:PORT".
// ":server" serves it behind a serial server in TCP mode on a loopback port, announced as
// "server=127.0.0.1:PORT def=127.0.0.1:PORT" with the channel type code of a TCP point: the
// server takes one connection at a time (a new one replaces the open one), the unit's line
// outlives the connections, and each answer goes to whichever connection is open when it comes
// (none: it is lost). A reply later than the host waited thus reaches the link the host opened
// again after its silent read, behind its next request. On both forms the point takes the
// kind's network wait ("wait=" from the kind's udpWait, where it has one: a handler that must
// speak RTU on a network channel) and the "late" state the network lateness.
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
// SIGINT or SIGTERM ends the program; it then says, for each device on a line or a port, the
// requests it took and the answers it wrote: "end INDEX NAME requests=N answers=N", INDEX
// counting the device lines from 0.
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

// Whether a kind is served on loopback TCP or UDP: a serial kind behind UDP or a serial
// server, a kind with a TCP form.
bool HasNetForm(const Kind& k) { return k.serial || k.tcp; }

// How late a reply of the "late" state comes, on a network form (an SNMP agent's relay) or
// the pseudo-terminal.
int LateMs(const Kind& k, bool net) { return devsim::LateMsOf(k, net); }

// The serial channel's wait for the next byte of a reply: a request that got some bytes of
// its reply waits this much longer than one that got none.
constexpr int kSerialByteWaitMs = 200;

// The gap between the two pieces of a split reply, on a network form or the pseudo-terminal.
int SplitMs(const Kind& k, bool net) {
    if (net) return k.splitNetMs ? k.splitNetMs : devsim::kSplitNetMs;
    return k.splitMs ? k.splitMs : devsim::kSplitSerialMs;
}

// The point of a kind as "type=0x... [variant=N] [ext1=N] [ext2=N] [wait=N] [kept=TABLE]
// [answers=unread] [alarms=NAME(FIELD)LIMIT,...] [passes=NAME(FIELD),...]
// [raises=NAME(FIELD),... [brief=TEXT]]
// [raises2=... [brief2=TEXT]] [reads=NAME(FIELD)=INTEGER,...] [requests=1] [replies=untested] [refuse=WHAT refused=NAME(FIELD),... [fails=poll]] [late=MS[/MS]]",
// with a blank in front; parameters that are 0 are left out.
// `net`: the point of a serial unit reached over the network (behind UDP or a serial server).
std::string PointText(const Kind& k, bool net = false) {
    char text[32];
    snprintf(text, sizeof text, " type=0x%X", k.type);
    std::string s = text;
    const struct {
        const char* key;
        int value;
    } params[] = {{"variant", k.variant}, {"ext1", k.ext1}, {"ext2", k.ext2},
                  {"wait", net && k.udpWait ? k.udpWait : k.wait}};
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
    if (k.reads) s += std::string(" reads=") + k.reads;
    if (k.oneRequest) s += " requests=1";
    if (k.repliesUntested) s += " replies=untested";
    // A split gap of the kind's own (its handler waits too little for devsim's): on each form.
    if (!k.unread && (k.splitMs || k.splitNetMs))
        s += " split=" + std::to_string(SplitMs(k, false)) + "/" + std::to_string(SplitMs(k, true));
    if (k.refuse.what) {
        s += std::string(" refuse=") + k.refuse.what;
        if (k.refuse.fields) s += std::string(" refused=") + k.refuse.fields;
        if (k.refuse.failsPoll) s += " fails=poll";
    }
    // The "late" state's lateness, for every kind whose poll reads its device: on the
    // pseudo-terminal, and on the network forms.
    if (!k.unread) {
        std::string late;
        if (k.serial) late = std::to_string(LateMs(k, false));
        if (HasNetForm(k) || k.agent) late += (late.empty() ? "" : "/") + std::to_string(LateMs(k, true));
        if (!late.empty()) s += " late=" + late + (k.latePartial ? ":partial" : "");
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
    {"noise", qxsim::Fault::Noise}, {"endsplit", qxsim::Fault::EndSplit},
    {"otheraddr", qxsim::Fault::OtherUnit}, {"badlength", qxsim::Fault::BadLength},
    {"zero", qxsim::Fault::Zero},
    {"otherfn", qxsim::Fault::OtherFunction}, {"badlenchk", qxsim::Fault::BadLengthCheck},
    {"cutlate", qxsim::Fault::CutLate}, {"cutlateonce", qxsim::Fault::CutLate},
};

// The check its replies carry ("crc16", "sum", "lrc", ...), nullptr for none: as the kind's
// serial setup lays it on its device (Device::SetCheck, most by their protocol's serve helper).
const char* CheckOf(const Kind& k) {
    if (!k.serial) return nullptr;
    Running r;
    qxsim::Device scratch;  // goes before the model it may hold
    k.serial(scratch, r);
    return scratch.Check().name;
}

// The faults of a reply's form its setup lays on its device ("otheraddr", "badlength",
// "otherfn", "badlenchk"), as "otheraddr,badlength", "" for none.
// A kind whose protocol leaves the length or the address open is served no such fault, whatever
// its protocol's serve helper lays; the reason is the kind's, else its helper's.
qxsim::FormFaults ServedForms(const Kind& k, const qxsim::Device& device) {
    qxsim::FormFaults f = device.Forms();
    if (k.lengthOpen) f.badLength = nullptr, f.lengthOpen = k.lengthOpen;
    if (k.addressOpen) f.otherUnit = nullptr, f.addressOpen = k.addressOpen;
    // A unit whose replies carry no check its point compares (a unit sending wrong sums, its
    // point told to skip them) has none in its LENGTH either.
    if (!device.Check().name) f.badLengthCheck = nullptr;
    return f;
}

// What a kind's list line says of the faults of its reply's form, as its serial setup lays them
// on its device: " forms=otheraddr,badlength" (and "@each" where each request of a poll is
// served them in turn too), " address=open:WHY", " length=open:WHY".
std::string FormsText(const Kind& k) {
    if (!k.serial) return "";
    Running r;
    qxsim::Device scratch;  // goes before the model it may hold
    k.serial(scratch, r);
    const qxsim::FormFaults f = ServedForms(k, scratch);
    std::string forms = f.otherUnit ? "otheraddr" : "";
    if (f.badLength) forms += forms.empty() ? "badlength" : ",badlength";
    if (f.otherFunction) forms += forms.empty() ? "otherfn" : ",otherfn";
    if (f.badLengthCheck) forms += forms.empty() ? "badlenchk" : ",badlenchk";
    std::string s;
    if (!forms.empty()) s += " forms=" + forms + (k.formsEachRequest ? "@each" : "");
    if (!f.otherUnit && f.addressOpen) s += std::string(" address=open:") + f.addressOpen;
    if (!f.badLength && f.lengthOpen) s += std::string(" length=open:") + f.lengthOpen;
    return s;
}

// The bytes its replies' forms could end at where they may stand inside a reply too ("0D",
// "0D 16"), "" for none: as the kind's serial setup lays them (Device::SetEndBytes).
std::string EndsOf(const Kind& k) {
    if (!k.serial) return "";
    Running r;
    qxsim::Device scratch;
    k.serial(scratch, r);
    std::string s = qxsim::ToHex(scratch.EndBytes());
    for (char& c : s)
        if (c == ' ') c = ',';
    return s;
}

int Usage(FILE* f) {
    fprintf(f, "usage: devsim [--fault NAME=KIND]... [--mark N] NAME[:tcp|:udp|:server][+KIND]...\n"
               "       devsim --list\n"
               "faults: silence short garbage split badcheck exception noise endsplit zero (noise, and badcheck\n"
               "  on the check itself, where the kind's list line names check=; endsplit where it names ends=;\n"
               "  zero: a dead unit whose line driver answers every request with the single byte 0x00);\n"
               "  otheraddr badlength otherfn badlenchk (where it names them in forms=); NAME+KIND@K: on the\n"
               "  replies to the K-th distinct request answered only; cutlate (on its line, where its list line\n"
               "  names late=): each reply cut inside its data, the rest after the request's wait; cutlateonce:\n"
               "  the first reply only\n"
               "device states: alarm alarm2 (where the kind's list line names raises= or raises2=),\n"
               "  refuse (where it names refuse=), late\n"
               "forms: :tcp (a network unit), :udp and :server (a serial unit behind a serial server in\n"
               "  UDP or TCP mode)\n");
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
    return !k.serial ? " (only :tcp)" : k.tcp ? " (also :tcp, :udp, :server)" : " (also :udp, :server)";
}

// The loopback address of the n-th agent on port 161 (n from 0): 127.0.0.1, 127.0.0.2, ...
std::string Port161Address(int n) {
    return "127.0." + std::to_string(n / 254) + "." + std::to_string(1 + n % 254);
}

// What ends a device's line: its states, " (alarm)", " (alarm2)", " (refuse)", " (late)".
std::string StateText(int alarm, bool refuse, bool late) {
    std::string s = alarm == 1 ? " (alarm)" : alarm == 2 ? " (alarm2)" : "";
    if (refuse) s += " (refuse)";
    if (late) s += " (late)";
    return s;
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
        size_t onRequest = 0;  // its faults on the replies to this distinct request only (0: all)
        int alarm = 0;  // its alarm state: 0 sound, 1 "alarm", 2 "alarm2"
        bool refuse = false, late = false, udp = false;
        bool server = false;  // behind a serial server in TCP mode
        bool once = false;    // "cutlateonce": its fault on the first reply to its request only
    };
    std::vector<Want> wants;
    std::vector<std::pair<std::string, qxsim::Fault>> faults;
    std::vector<std::pair<std::string, int>> alarms;  // --fault NAME=STATE: (name, state)
    long nextMark = -1;
    auto faultNamed = [](const std::string& text) -> const FaultName* {
        for (const FaultName& n : kFaults)
            if (text == n.name) return &n;
        return nullptr;
    };
    // The device states: "alarm" 1, "alarm2" 2, "refuse" kRefuse, "late" kLate; anything else 0.
    enum { kRefuse = 3, kLate = 4 };
    auto alarmNamed = [](const std::string& text) {
        return text == "alarm" ? 1 : text == "alarm2" ? 2 : text == "refuse" ? (int)kRefuse : text == "late" ? (int)kLate : 0;
    };
    // A state into a device's wish.
    auto takeState = [](Want& w, int state) {
        if (state == kRefuse) w.refuse = true;
        else if (state == kLate) w.late = true;
        else w.alarm = state;
    };
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") return Usage(stdout);
        if (a == "--list") {
            for (const Kind& k : Kinds())
                printf("%-10s %s%s%s%s%s%s%s%s%s%s\n", k.name, k.about, FormsOf(k), PointText(k).c_str(),
                       CheckOf(k) ? (std::string(" check=") + CheckOf(k)).c_str() : "", FormsText(k).c_str(),
                       EndsOf(k).empty() ? "" : (" ends=" + EndsOf(k)).c_str(),
                       k.leaves ? " leaves=" : "", k.leaves ? k.leaves : "",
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
        // NAME[:tcp|:udp|:server][+FAULT|+STATE]...
        std::string name = a;
        std::vector<const FaultName*> own;
        std::vector<int> ownStates;
        long onRequest = 0;  // "+FAULT@K": the fault on the replies to the K-th distinct request only
        size_t plus = name.find('+');
        for (size_t at = plus; at != std::string::npos;) {
            const size_t end = name.find('+', at + 1);
            std::string what = name.substr(at + 1, end == std::string::npos ? end : end - at - 1);
            const size_t at_ = what.find('@');
            if (at_ != std::string::npos) {
                char* stop = nullptr;
                onRequest = strtol(what.c_str() + at_ + 1, &stop, 10);
                if (*stop || onRequest < 1 || onRequest > (long)qxsim::Device::kMaxDistinct) {
                    fprintf(stderr, "devsim: '%s': a fault's @K takes a request from 1 to %zu\n", a.c_str(),
                            qxsim::Device::kMaxDistinct);
                    return Usage(stderr);
                }
                what.resize(at_);
            }
            const int state = alarmNamed(what);
            const FaultName* f = state ? nullptr : faultNamed(what);
            if (!f && !state) {
                fprintf(stderr, "devsim: '%s' names no fault or state '%s' after '+'\n", a.c_str(), what.c_str());
                return Usage(stderr);
            }
            if (f) own.push_back(f);
            else ownStates.push_back(state);
            at = end;
        }
        if (plus != std::string::npos) name.resize(plus);
        bool tcp = false, udp = false, server = false;
        auto form = [&name](const char* suffix) {
            const size_t n = strlen(suffix);
            if (name.size() <= n || name.compare(name.size() - n, n, suffix) != 0) return false;
            name.resize(name.size() - n);
            return true;
        };
        tcp = form(":tcp");
        udp = !tcp && form(":udp");
        server = !tcp && !udp && form(":server");
        const Kind* k = FindKind(name);
        if (!k) {
            fprintf(stderr, "devsim: no device named '%s' (devsim --list names them)\n", name.c_str());
            return 1;
        }
        if ((k->agent || k->gpio || k->host) && (tcp || udp || server)) {
            fprintf(stderr, "devsim: %s is %s, it has no %s form\n", name.c_str(),
                    k->agent ? "an SNMP agent on loopback UDP" : k->gpio ? "a GPIO stand-in" : "a network target",
                    tcp ? "TCP" : udp ? "UDP" : "serial server");
            return 1;
        }
        if ((udp || server) && !k->serial) {
            fprintf(stderr, "devsim: %s is no serial device: only serial ones are served behind %s\n",
                    name.c_str(), udp ? "UDP" : "a serial server");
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
        for (const FaultName* f : own) wants.back().faults.push_back(f->fault);
        for (const FaultName* f : own) wants.back().once = wants.back().once || !strcmp(f->name, "cutlateonce");
        wants.back().onRequest = (size_t)onRequest;
        for (int state : ownStates) takeState(wants.back(), state);
        wants.back().udp = udp;
        wants.back().server = server;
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
                takeState(w, a.second);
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
    for (Want& w : wants) {
        if (w.alarm && !AlarmRaisesOf(*w.kind, w.alarm)) {
            fprintf(stderr, "devsim: %s has no alarm state \"%s\"\n", w.name.c_str(),
                    w.alarm == 1 ? "alarm" : "alarm2");
            return 1;
        }
        if (w.refuse && !w.kind->refuse.what) {
            fprintf(stderr, "devsim: %s has no \"refuse\" state (its list line names no refuse=)\n",
                    w.name.c_str());
            return 1;
        }
        if (w.late && (w.kind->gpio || w.kind->host)) {
            fprintf(stderr, "devsim: %s has no \"late\" state: only devices on a line, a loopback port or an "
                    "SNMP agent do\n", w.name.c_str());
            return 1;
        }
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
        r->refuse = w.refuse;
        r->late = w.late;
        r->udp = w.udp;
        if (w.kind->agent) {
            std::unique_ptr<qxsim::SnmpAgent> agent(new qxsim::SnmpAgent);
            const std::vector<qxsim::SnmpObject> objects = w.kind->agent(*r);
            std::string why;
            const std::string address = w.kind->port161 ? Port161Address(on161++) : "127.0.0.1";
            const uint16_t port = w.kind->port161 ? 161 : 0;
            // Late, the agent sits on a port of its own behind a relay that holds each reply.
            std::string addrText;
            bool up = agent->Start(objects, &why, address, w.late ? 0 : port);
#ifdef QX_SIM_NET
            if (up && w.late) {
                std::unique_ptr<qxsim::UdpSim> relay(new qxsim::UdpSim);
                relay->SetResponder(qxsim::RelayTo(address, agent->Port()));
                relay->SetLateness(LateMs(*w.kind, true));
                up = relay->Start(address, port);
                if (!up) why = "no port for the relay of a late agent on " + address;
                addrText = "udp:" + address + ":" + std::to_string(relay->Port());
                r->transport = std::move(relay);
            }
#endif
            if (addrText.empty()) addrText = agent->AddrText();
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
            printf("%s snmp=%s channel=none addrtext=%s%s%s%s\n", w.name.c_str(), addrText.c_str(),
                   addrText.c_str(), about.c_str(), w.faults.empty() ? "" : " (faulty)",
                   StateText(w.alarm, w.refuse, w.late).c_str());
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
                   w.faults.empty() ? "" : " (faulty)", StateText(w.alarm, w.refuse, w.late).c_str());
            running.push_back(std::move(r));
            continue;
        }
        std::string where, def;
        char code[16] = "";
#ifdef QX_SIM_NET
        // A network form: the kind's setup on the transport, started on a loopback port and
        // announced as FORM=127.0.0.1:PORT with the channel type code of its port.
        auto serveOn = [&](auto transport, void (*setup)(qxsim::Device&, Running&), const char* form,
                           const char* why) {
            setup(*transport, *r);
            if (!transport->Start()) {
                fprintf(stderr, "devsim: %s: %s\n", w.name.c_str(), why);
                return false;
            }
            def = transport->Definition();
            where = std::string(form) + "=" + (def[0] == 'u' ? def.substr(1) : def);
            snprintf(code, sizeof code, "0x%X", 0x200000 + (transport->Port() & 0xFFFF));
            r->transport = std::move(transport);
            return true;
        };
#endif
        if (w.tcp) {
#ifdef QX_SIM_NET
            if (!serveOn(std::make_unique<qxsim::TcpSim>(), w.kind->tcp, "tcp", "no loopback port to listen on"))
                return 2;
#endif
        } else if (w.udp) {
#ifdef QX_SIM_NET
            // As a serial server in UDP mode forwards the unit: the serial setup, one datagram
            // per reply.
            if (!serveOn(std::make_unique<qxsim::UdpSim>(), w.kind->serial, "udp", "no loopback UDP port"))
                return 2;
#endif
        } else if (w.server) {
#ifdef QX_SIM_NET
            // Behind a serial server in TCP mode: the serial setup, the answers to whichever
            // connection is open when they come.
            if (!serveOn(std::make_unique<qxsim::SerialServerSim>(), w.kind->serial, "server",
                         "no loopback port to listen on"))
                return 2;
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
        if (!r->transport) {
            fprintf(stderr, "devsim: %s: this build serves no network form\n", w.name.c_str());
            return 2;
        }
        for (qxsim::Fault f : w.faults) {
            if (f == qxsim::Fault::Noise && !r->transport->Check().name) {
                fprintf(stderr, "devsim: %s: its replies carry no check, so noise has no form (its list line names "
                        "no check=)\n", w.name.c_str());
                return 1;
            }
            const qxsim::FormFaults forms = ServedForms(*w.kind, *r->transport);
            const char* unlaid = f == qxsim::Fault::OtherUnit && !forms.otherUnit           ? "otheraddr"
                                 : f == qxsim::Fault::BadLength && !forms.badLength           ? "badlength"
                                 : f == qxsim::Fault::OtherFunction && !forms.otherFunction   ? "otherfn"
                                 : f == qxsim::Fault::BadLengthCheck && !forms.badLengthCheck ? "badlenchk"
                                                                                              : nullptr;
            if (unlaid) {
                fprintf(stderr, "devsim: %s: its setup lays no %s (its list line names no such forms=)\n",
                        w.name.c_str(), unlaid);
                return 1;
            }
            if (f == qxsim::Fault::EndSplit && r->transport->EndBytes().empty()) {
                fprintf(stderr, "devsim: %s: no end byte of its replies stands inside one, so endsplit has no form "
                        "(its list line names no ends=)\n", w.name.c_str());
                return 1;
            }
            if (f == qxsim::Fault::CutLate && (w.tcp || w.udp || w.server || !w.kind->serial)) {
                fprintf(stderr, "devsim: %s: cutlate is served on a unit's line only\n", w.name.c_str());
                return 1;
            }
            r->transport->InjectFault(f, w.once ? 1 : -1);
        }
        r->transport->SetFaultOnRequest(w.onRequest);
        r->transport->SetSplitGap(SplitMs(*w.kind, w.tcp || w.udp || w.server));
        if (w.late) r->transport->SetLateness(LateMs(*w.kind, w.tcp || w.udp || w.server));
        // The rest of a reply cut late comes as a late reply does, and later by the channel's wait
        // between bytes, which the first piece adds to the request's wait.
        r->transport->SetCutLate(w.kind->cutLateMs ? w.kind->cutLateMs : LateMs(*w.kind, false) + kSerialByteWaitMs);
        std::string about = PointText(*w.kind, w.udp || w.server);
        if (!r->marked.empty()) {
            about += " mark=" + r->marked;
            if (w.kind->stored) about += std::string(" stored=") + w.kind->stored;
        }
        printf("%s %s def=%s chtype=%s%s%s%s\n", w.name.c_str(), where.c_str(), def.c_str(), code,
               about.c_str(), w.faults.empty() ? "" : " (faulty)",
               StateText(w.alarm, w.refuse, w.late).c_str());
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
    // The requests each device on a line or a port took, in the order of its lines, so that a
    // caller can hold a kind's "requests=1" to what its polls sent.
    for (size_t i = 0; i < running.size(); i++)
        if (running[i]->transport)
            printf("end %zu %s requests=%zu answers=%zu distinct=%zu faulted=%zu spared=%zu\n", i,
                   running[i]->name.c_str(), running[i]->transport->RequestCount(), running[i]->transport->AnswerCount(),
                   running[i]->transport->DistinctRequests(), running[i]->transport->FaultedCount(),
                   running[i]->transport->SparedCount());
    running.clear();  // stops every transport before its model goes
    return 0;
}
