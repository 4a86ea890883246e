#pragma once
// The kinds of device that devsim serves. Each family of devices has its kinds in a file of
// its own beside its simulators (sim/ups/UpsKinds.cpp, sim/aircon/AircKinds.cpp,
// sim/power/PowerKinds.cpp, sim/io/IoKinds.cpp, sim/engines/EngineKinds.cpp): the functions
// that set a device up on its transport, and one row per kind. devsim lists them in that
// order. A new simulator is then its model and one row:
//
//   {.name = "q1ups", .about = "Q1-family UPS (...)", .line = "2400,N,8,1", .serial = SetupQ1Ups,
//    .type = 0x300, .stored = "tbUps.Tem",
//    .alarm = {"Vin1(1),b7(11),b6(12)", "告警:"}, .alarm2 = {"b5(13),b4(14)", "告警:"}},
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ModbusSlave.h"
#include "QxGpio.h"
#include "SimDevice.h"
#include "SnmpAgent.h"
#include "YdtDevice.h"

namespace devsim {

// One running device: its transport, the model behind it and a tick for models that change.
// The transport is declared last, so that it stops before the model it serves goes.
struct Running {
    std::string name;
    std::shared_ptr<void> model;
    std::function<void(double)> tick;  // seconds since the start
    int code = 0;                      // channel type code of a serial device
    int mark = -1;                     // the device's mark, -1 without
    // "FIELD=VALUE" of the marked field, set by the setup (or by an SNMP kind's agent function,
    // which is given the device as const: hence mutable).
    mutable std::string marked;
    int alarm = 0;                     // 0 sound; 1 "alarm", 2 "alarm2": the faults it reports
    // "refuse": the unit refuses the one request its kind names (Kind::refuse) and answers the
    // others as the sound unit does. The setup (or an SNMP kind's agent function) lays the
    // refusal with its protocol's hook: ModbusSlave::Refuse (an exception), YdtDevice::Refuse
    // (RTN not 00), qxsim::SnmpDrop (an object left out), Device::Refuse (silence to the
    // requests a predicate picks, for a text or byte protocol without a refusal of its own).
    bool refuse = false;
    // "late": every reply comes later than the handler waits for it (Kind::lateMs). The
    // transport delays the replies itself (Device::SetLateness; an SNMP agent's, a relay in
    // front of it): a setup need not look.
    bool late = false;
    // Served behind loopback UDP (":udp"), as a serial server in UDP mode forwards a serial
    // unit: the serial setup, one datagram per reply. A setup need not look either, nor at
    // the ":server" form (a serial server in TCP mode), which devsim serves the same way.
    bool udp = false;
    std::unique_ptr<qxsim::Device> transport;
};

// The model of a device: its sound default, or in an alarm state the default with the faults
// that `Alarm` lays for that state (1 "alarm", 2 "alarm2"). A kind without an alarm state of
// its own gives no `Alarm`.
template <class M, void (*Alarm)(M&, int) = nullptr>
M ModelOf(const Running& r) {
    M m{};
    // Not a constant expression for every compiler (the sanitizer build's): tested at run time.
    void (*const alarm)(M&, int) = Alarm;
    if (alarm && r.alarm) alarm(m, r.alarm);
    return m;
}

// The value of a marked field: inside [low, high], so that marked devices stay in their
// normal range, and distinct for up to high - low + 1 consecutive marks.
inline int MarkValue(int mark, int low, int high) { return low + mark % (high - low + 1); }

// A YD/T 1363 unit at address 1 (the UPS units of the tbUps drivers, the precision
// air-conditioners), laid from its figures; `Refuse`, where given, lays the refusal of the
// kind's "refuse" state (e.g. u.Refuse(0x2A, 0x44)).
template <class F, void (*Set)(qxsim::YdtDevice&, const F&), void (*Alarm)(F&, int) = nullptr,
          void (*Refuse)(qxsim::YdtDevice&) = nullptr>
void SetupYdtUps(qxsim::Device& dev, Running& r, int cid1, int ver) {
    auto ups = std::make_shared<qxsim::YdtDevice>(1, cid1, ver);
    Set(*ups, ModelOf<F, Alarm>(r));
    void (*const refuse)(qxsim::YdtDevice&) = Refuse;
    if (refuse && r.refuse) refuse(*ups);
    qxsim::ServeYdt(dev, *ups);
    r.model = ups;
}

// A Modbus RTU unit 1 laid from its map's model (the air-conditioners of the serial drivers,
// the power-plant controllers); `Refuse` as above (e.g. s.Refuse(3, 100, 20)).
template <class M, void (*Set)(qxsim::ModbusSlave&, const M&), void (*Alarm)(M&, int) = nullptr,
          void (*Refuse)(qxsim::ModbusSlave&) = nullptr>
void SetupModbusAirc(qxsim::Device& dev, Running& r) {
    auto ac = std::make_shared<qxsim::ModbusSlave>(1);
    Set(*ac, ModelOf<M, Alarm>(r));
    void (*const refuse)(qxsim::ModbusSlave&) = Refuse;
    if (refuse && r.refuse) refuse(*ac);
    qxsim::ServeModbusRtu(dev, *ac);
    r.model = ac;
}

// An alarm state of a kind: `fields` names, as smhost names a field out of limits, every
// field the state raises ("NAME(FIELD)", comma-separated); `brief` is a text the point's
// summary then shows, where the handler's summary names its alarms ("告警:" from the alarm
// rows' captions, or a caption of its own; no blank in it), else nullptr. scripts/soak
// requires the point of such a device in state 1 with every field named out of limits and its
// summary showing `brief`.
struct Raises {
    const char* fields = nullptr;
    const char* brief = nullptr;
};

// The "refuse" state of a kind whose poll sends several requests: `what` names the request
// the unit refuses, for --list ("refuse=44H", "refuse=fn3@40100+20", "refuse=Q6",
// "refuse=.1.3.6.1.4.1.99999.20.2.3.0"; no blank in it); `fields` names every field that
// request fills, as smhost names a field ("NAME(FIELD)", comma-separated; "refused=" on the
// list line). Pick the request whose loss hurts most (the one carrying alarm or state fields)
// among those whose failure does not fail the whole poll (a UPS status request whose failure
// is the poll's stays out). scripts/soak requires a point of the state polled 1 in every
// cycle, every field of `fields` passed over or kept, no alarm but the kind's "alarms=", and
// its mark (a field of another request) stored.
//
// Where the handler's own rule makes any failed request the failure of the poll (a meter
// whose reads must all answer, a module whose inputs and relays are read together), no
// request can be refused without the poll failing: `failsPoll` says so ("fails=poll" on the
// list line), and scripts/soak then requires the point "no answer" in every cycle, with
// nothing stored from the refused reply and no alarm, instead of polled 1.
struct Refusal {
    const char* what = nullptr;
    const char* fields = nullptr;
    bool failsPoll = false;
};

// One object an SNMP agent serves (SnmpAgent.h: its builders for scalars and table cells).
using qxsim::SnmpObject;

// A kind of device and the point that matches it: the type code, Variant, Ext1, Ext2 and
// wait (DataGet's third argument) a site gives a point of that device.
struct Kind {
    const char* name;
    const char* about;        // one line for --list
    const char* line = "";    // serial line settings announced in the definition ("" none)
    void (*serial)(qxsim::Device&, Running&) = nullptr;  // served on a pseudo-terminal
    void (*tcp)(qxsim::Device&, Running&) = nullptr;     // served on loopback TCP (":tcp")
    int type = 0;                  // device type code a site polls it as
    const char* stored = nullptr;  // where a poll stores the marked field: "TABLE.COLUMN[/KEY/VALUE]"
    int variant = 0;               // the Variant its points take
    int ext1 = 0, ext2 = 0;        // their Ext1 and Ext2
    int wait = 0;                  // their wait (0: the handler's own)
    // The wait of a point reaching the device behind UDP or a serial server (":udp",
    // ":server"), where it differs: a
    // handler that speaks Modbus TCP on a network channel unless its flags say RTU (the
    // Modbus engine's 0x10000), as a serial server in UDP mode passes RTU frames through.
    int udpWait = 0;
    // The alarm outputs: their handlers keep a poll's state in the host's table tbAlmGsm, or
    // nowhere ("none"), not in tbSubSysDetail ...
    const char* kept = nullptr;
    // ... and a poll of theirs does not depend on what the device answers (no traffic, or
    // answers not looked at), so a device fault never shows in it ("answers=unread").
    bool unread = false;
    // "alarms=": the fields on which the sound device still alarms. Its readings are
    // realistic, but the type's default limits exclude them (an operator sets a site's own
    // limits). Each is named as smhost names a field out of limits, NAME(FIELD), with the
    // limit it falls outside: "<30.0" below a low limit, ">3000" above a high one, "!=255" a
    // state other than its normal code; comma-separated. A kind without them polls normal
    // when it is sound; scripts/soak allows a sound point's alarm on those fields only.
    const char* alarms = nullptr;
    // "passes=": the fields that the handler of the kind's point passes over, since its model
    // does not have them (phases B and C of a single-phase meter, an I/O module's relay
    // outputs, a reading its protocol does not carry): the host's limit check finds them
    // outside the type's limits, but the handler stores no alarm for them. Each is named as
    // smhost names it, NAME(FIELD). scripts/soak and the sound-site test take a sound point
    // that the handler stored normal beside such fields only when its kind names each of them
    // here, so a handler that passed over a field its device has is caught; on a point in
    // alarm for other reasons smhost cannot tell them apart, and they are allowed beside the
    // kind's "alarms=".
    const char* passes = nullptr;
    // The alarm states: a device in alarm reports the faults its protocol carries, as the
    // real unit does in trouble (inputs closed, alarm bits and fault codes set, a UPS on
    // battery with its battery low, a room overheating, a phase lost, water on the cable, a
    // door forced), and where a kind has no alarm bit a reading outside its type's default
    // limits stands in. "alarm" ("raises=", "brief=") is every kind's first state; "alarm2"
    // ("raises2=", "brief2=") raises what one reply cannot carry beside it (on battery versus
    // on bypass). A state without fields is not served.
    Raises alarm = {}, alarm2 = {};
    // An SNMP agent: the objects it serves in the running device's state. A kind with an
    // agent is served by snmpd on loopback UDP ...
    std::vector<SnmpObject> (*agent)(const Running&) = nullptr;
    // ... on port 161 of a loopback address of its own, where the driver always asks port 161.
    bool port161 = false;
    // The board's GPIO lines: the device is a stand-in file (QxGpio.h) that devsim lays with
    // the lines of the device's state; the site's host is given it in QX_GPIO_SIM. One such
    // file per host process: a host polls one GPIO device.
    void (*gpio)(qxgpio::SimImage&, Running&) = nullptr;
    // A network target that a point names with the site key `host` (no channel): the setup
    // opens what the target needs (a listening port, a closed one; kept in Running::model) and
    // returns the host text. A target that must not answer and is no loopback port is
    // unreachable only inside a network namespace of its own: its setup returns "" elsewhere.
    std::string (*host)(Running&) = nullptr;
    // "unraised=": the alarm rows of the kind's type that no alarm state of it raises, each
    // group with the reason ("NAME(FIELD) NAME(FIELD)=why|NAME(FIELD)=why"): a row the
    // handler never fills, a reading the protocol does not carry, limits no value can leave.
    // Only --list prints it, last on the line (its reasons have blanks); scripts/soak
    // --coverage gives these reasons for the rows it finds not raised.
    const char* unraised = nullptr;
    // "replies=untested": the kind's protocol makes no test of a reply that noise could fail
    // (no start or end byte, no check, address or length beyond the bytes its data need, every
    // first byte a form of its own), so a reply of garbage as long as a sound one decodes by
    // design. scripts/soak serves every kind that reads its device garbage for each reply and
    // requires "no answer" in every cycle, but of these kinds only a poll in every cycle, with
    // no other alarm than the host's check of what the garbage decoded (they are counted apart).
    bool repliesUntested = false;
    // The faults of a site that are no alarm: a kind whose poll sends more than one request
    // has a "refuse" state (`refuse`); a kind whose poll sends one request says so
    // (`oneRequest`, "requests=1" on the list line). tests/sim/ModelKindsTest holds every kind
    // that reads its device to one of the two, and scripts/soak counts the requests of a
    // "requests=1" kind's polls. Every kind that reads its device has a "late" state.
    Refusal refuse = {};
    bool oneRequest = false;
    // "late": how late each reply comes, in ms: inside the window between the end of the wait of
    // the request it answers and the moment the next request is sent (the settle that request
    // makes first), at least a margin load cannot cross from each end (0.1 s or a quarter of
    // the window, whichever is more): in the window's middle, so that the settle drops it and
    // no request reads it; after a poll's last request, within the settle the next poll makes
    // first (the same request would read it a poll behind). tests/sim/LateWaitsTest measures
    // the windows. 0: devsim's default for the form, kLateSerialMs on a pseudo-terminal (a
    // request that waits 0.4 s: the serial channel's two waits of 0.2 s for a first byte),
    // kLateNetMs on TCP, behind UDP or a serial server (a request that waits about 1.1 s: the
    // network channel waits 1 s and 10 ms for each byte a read asks for, and closes the link
    // after a silent read: a late reply there is lost rather than misread, but behind a serial
    // server in TCP mode it comes on the link opened for the next request), kLateAgentMs for
    // an SNMP agent; lateMs and lateNetMs for a kind whose handler waits otherwise.
    int lateMs = 0;
    int lateNetMs = 0;
    // Where no single lateness fits every request of the kind's poll (waits too different: a
    // long first request beside short ones, a link whose requests each wait their own time),
    // why ("late=MS/MS:partial" on the list line): its late replies then come inside the
    // windows of some requests only, and scripts/soak holds such a point to what it can show
    // (no alarm, and where it reads, the sound unit's values) rather than "no answer" in every
    // cycle. tests/sim/LateWaitsTest holds every other kind's lateness to every request's
    // window on each form, and such a kind to having no fitting one.
    const char* latePartial = nullptr;
    // When the rest of a reply cut late comes (devsim's cutlate, on the line), in ms from its
    // request: 0, as late as the "late" state's reply and the channel's wait between bytes
    // later. A kind whose lateness answers a long wait of another request than the one cut
    // (its cut reply's wait ends sooner) gives its own, inside that request's settle.
    int cutLateMs = 0;
    // "reads=": what the sound unit serves, field by field, as the host must store it:
    // "NAME(FIELD)=INTEGER", comma-separated, every field that the handler fills from the unit
    // (readings, counters, states, set points), named as its row of the type names it, or, for
    // a field without a row (an energy counter that only its table's column keeps), as that
    // column. Each integer is worked out from the value the simulated unit sends and the
    // row's divisor and caption, as a person reading the unit's own display would (230.4 V in
    // a row of tenths: 2304), never copied from a poll. scripts/soak requires each of them
    // stored on every sound point (the marked field, where it is among them, holds the
    // device's mark instead), and tests/sim/ModelKindsTest every kind that reads its device to
    // have them. tests/host/SoundSiteE2eTest polls each sound unit once and takes every field
    // the poll changed from what the handler held just before (a poll of the same point that
    // reached no unit) as filled from the unit: each is in reads= or in leaves=. (A field the
    // unit fills with the value the handler held, 0 mostly, cannot be told that way.)
    const char* reads = nullptr;
    // "leaves=": the fields the handler fills from the unit that reads= leaves out, each group
    // with the reason ("NAME(FIELD) NAME(FIELD)=why|NAME(FIELD)=why"): a counter the unit
    // advances while it runs, a clock. A field that has no row of the type is named by the
    // column the handler stores it in. Printed on the list line before "unraised=" (its
    // reasons have blanks).
    const char* leaves = nullptr;
    // "split=MS/MS": the gap between the two pieces of a split reply on the pseudo-terminal and
    // on the network forms, where the kind's handler waits too little after a reply's first
    // bytes for devsim's gaps (kSplitSerialMs, kSplitNetMs) with a margin that load cannot
    // cross; 0: devsim's gap for the form. Such a gap still lies inside the reply's wait, and
    // on the pseudo-terminal it may lie within the serial channel's wait between bytes, where
    // the channel gathers the reply and the split shows nothing of the handler's own gathering:
    // the list line says so by naming the gap.
    // A longer gap, where the handler reads a while after the reply's first bytes came (it
    // sleeps before it reads): the channel's wait between bytes, counted from that read, would
    // bridge devsim's gap, and a reply cut there (endsplit) would reach the handler whole. The
    // gap then outlasts the sleep and the channel's wait, and still lands inside the handler's
    // next read.
    int splitMs = 0;
    int splitNetMs = 0;
    // The faults of a reply's form (sim/SimDevice.h, FormFaults), served where the kind's
    // setup lays them on its device: "otheraddr" another unit's reply, whole and checked, where
    // the handler compares the reply's unit address; "badlength" a whole frame whose length or
    // end lies where the request's form does not allow; "otherfn" the reply of another
    // function (a Modbus function code not sent, not an exception); "badlenchk" a LENGTH whose
    // check nibble is wrong under a frame check laid again ("forms=otheraddr,badlength,otherfn,
    // badlenchk" on the list line). scripts/soak requires such a point "no answer" in every cycle, with nothing
    // stored, on the kind's line and behind a serial server. Where the kind's protocol leaves
    // its reply's length open, no length is invented and the list line says why
    // ("length=open:WHY", no blank in it), as its serve helper says it (FormFaults::lengthOpen)
    // or, for the kind alone, `lengthOpen`; `addressOpen` likewise where the handler compares no
    // unit address of the reply ("address=open:WHY").
    const char* lengthOpen = nullptr;
    const char* addressOpen = nullptr;
    // Served also on the replies to each request of a poll in turn ("NAME+FAULT@K";
    // "forms=...@each" on the list line), where the fault on every reply fails the poll at its
    // first request before a later request's form is met (a status request whose reply is
    // another form too).
    bool formsEachRequest = false;
};

// devsim's lateness of a "late" reply where the kind gives none: in the middle of the 0.4 s
// settle that follows a wait of 0.4 s on the line; of the 1.1 s settle that follows a network
// wait of 1.1 s.
constexpr int kLateSerialMs = 600;
constexpr int kLateNetMs = 1650;
// An SNMP agent's: the handlers' sessions wait 1 s and ask once more.
constexpr int kLateAgentMs = 3000;

// How late a reply of the "late" state comes: on a network form (TCP, behind UDP or a serial
// server; an SNMP agent's relay) or on the pseudo-terminal.
inline int LateMsOf(const Kind& k, bool net) {
    if (net) return k.lateNetMs ? k.lateNetMs : k.agent ? kLateAgentMs : kLateNetMs;
    return k.lateMs ? k.lateMs : kLateSerialMs;
}
// The gap between the two pieces of a split reply. The serial channel's read gathers bytes that
// come up to 0.2 s apart, and the shared gathering reads again for up to 0.4 s more: a gap of
// 0.3 s comes in a second read, 0.1 s beyond the channel's wait and 0.3 s before the gathering
// gives up. A network read returns what has come, and the gathering's next read waits the
// network channel's 1 s and more: a gap of 0.4 s outlasts a handler's short pause before it
// reads and leaves 0.6 s of that wait.
constexpr int kSplitSerialMs = 300;
constexpr int kSplitNetMs = 400;

// The kinds of each family, in the order devsim lists them.
const std::vector<Kind>& UpsKinds();
const std::vector<Kind>& AircKinds();
const std::vector<Kind>& PowerKinds();
const std::vector<Kind>& IoKinds();
const std::vector<Kind>& EngineKinds();

}  // namespace devsim
