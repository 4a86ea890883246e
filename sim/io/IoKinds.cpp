// The sensors, I/O modules, leak detectors, alarm outputs, panels, cameras and doors devsim
// serves: their setup functions and their kinds.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DevsimKind.h"
#include "AlarmUnits.h"
#include "Camera.h"
#include "CardDevices.h"
#include "GsmModem.h"
#include "IoModbusMaps.h"
#include "IoModules.h"
#include "ModbusSlave.h"
#include "SimDevice.h"
#include "TextIoModules.h"

namespace devsim {
namespace {

// The board's own lines (QxGpio.h): the eight inputs are sampled as one byte on line 18 and
// pull low to raise their alarm; the outputs' state byte is line 17, a bit set for an open
// contact. At rest every input is high and every contact open; in alarm every input is
// pulled low (a door, smoke and water contact all closed).
void SetupBoardLines(qxgpio::SimImage& image, Running& r) {
    image.level[18] = r.alarm ? 0x00 : 0xFF;
    image.level[17] = 0xFF;
}

// A network target on loopback: a TCP port that listens (every connection taken and closed, so
// the backlog never fills), or one kept closed (bound, never listening: a connection is refused).
struct LoopbackPort {
    int fd = -1;
    int port = 0;
    std::thread taker;
    bool Open(bool listening) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd, (sockaddr*)&a, sizeof a) != 0 || getsockname(fd, (sockaddr*)&a, &len) != 0) return false;
        port = ntohs(a.sin_port);
        if (!listening) return true;
        if (listen(fd, 64) != 0) return false;
        const int s = fd;
        taker = std::thread([s] {
            for (int c; (c = accept(s, nullptr, nullptr)) >= 0 || errno == EINTR || errno == ECONNABORTED;)
                if (c >= 0) close(c);
        });
        return true;
    }
    ~LoopbackPort() {
        if (fd >= 0) shutdown(fd, SHUT_RDWR);  // wakes the taker
        if (taker.joinable()) taker.join();
        if (fd >= 0) close(fd);
    }
};

// The reachability check's targets. Port mode: a loopback port that listens, in alarm one
// that refuses. Ping mode: the loopback, in alarm an address of the documentation range
// (203.0.113.1) that has no route: true only in a network namespace of devsim's own with the
// loopback alone, where the echo request fails at once (elsewhere the address could route
// somewhere and cost a time-out per poll, so devsim then refuses it).
std::string PortTarget(Running& r) {
    auto p = std::make_shared<LoopbackPort>();
    if (!p->Open(!r.alarm)) return "";
    r.model = p;
    return "127.0.0.1:" + std::to_string(p->port);
}
std::string PingTarget(Running& r) {
    if (!r.alarm) return "127.0.0.1";
    const char* const unreachable = "203.0.113.1";
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return "";
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(7);
    inet_pton(AF_INET, unreachable, &a.sin_addr);
    const bool routed = connect(s, (sockaddr*)&a, sizeof a) == 0;
    close(s);
    return routed ? "" : unreachable;
}

// A Modbus module at unit 1 whose registers `set` lays once.
void ServeModule(qxsim::Device& dev, Running& r, void (*set)(qxsim::ModbusSlave&)) {
    auto io = std::make_shared<qxsim::ModbusSlave>(1);
    r.model = io;
    set(*io);
    qxsim::ServeModbusRtu(dev, *io);
}

// A Modbus module at unit 1 laid from its model (the sound module, or in an alarm state the
// module in trouble); `Refuse`, where given, lays the refusal of the kind's "refuse" state.
template <class M, void (*Set)(qxsim::ModbusSlave&, const M&), void (*Alarm)(M&, int),
          void (*Refuse)(qxsim::ModbusSlave&) = nullptr>
void SetupModule(qxsim::Device& dev, Running& r) {
    SetupModbusAirc<M, Set, Alarm, Refuse>(dev, r);
}

// A six-input switch module, Modbus unit 1, input registers 0-2 one byte per input: every
// input normal (0); in alarm every contact open.
void SetupOnOff(qxsim::Device& dev, Running& r) {
    SetupModule<qxsim::OnOffModule, qxsim::SetOnOff, qxsim::AlarmOnOff>(dev, r);
}

// The Modbus DIO modules, unit 1: the PD220-6 with its six 220 V inputs powered, its dry
// contacts open and its outputs off (in alarm the mains of its inputs lost); the FD220 with
// its switch off; the RD230 with every contact open (in alarm every contact closed).
void SetupPd2206(qxsim::Device& dev, Running& r) {
    SetupModule<qxsim::Pd2206Module, qxsim::SetPd2206, qxsim::AlarmPd2206>(dev, r);
}

void SetupFd220(qxsim::Device& dev, Running& r) {
    ServeModule(dev, r, [](qxsim::ModbusSlave& s) { qxsim::SetFd220(s, false); });
}

void SetupRd230(qxsim::Device& dev, Running& r) {
    SetupModule<qxsim::Rd230Module, qxsim::SetRd230, qxsim::AlarmRd230>(dev, r);
}

// The AD5DA5 module, unit 1, with the room sensors of qxsim::Ad5Da5Module on its inputs (in
// alarm the room's ventilation stopped). Its calibrated form reads the same registers.
// Refusing, it lacks its five input registers (exception 02).
void RefuseAd5Da5Inputs(qxsim::ModbusSlave& s) { s.Refuse(4, 0, 5); }

void SetupAd5Da5(qxsim::Device& dev, Running& r) {
    SetupModule<qxsim::Ad5Da5Module, qxsim::SetAd5Da5, qxsim::AlarmAd5Da5, RefuseAd5Da5Inputs>(dev, r);
}

// The distribution board, unit 1: every module's first breaker closed, the second open, the
// third not connected.
void SetupMlanBoard(qxsim::Device& dev, Running& r) {
    auto io = std::make_shared<qxsim::ModbusSlave>(1);
    r.model = io;
    uint8_t b[72];
    for (int i = 0; i < 72; i++) b[i] = (uint8_t)(i % 3 == 0 ? 2 : i % 3 == 1 ? 1 : 0);
    qxsim::SetMlanBoard(*io, b);
    qxsim::ServeModbusRtu(dev, *io);
}

// The serial JPEG camera and the 3GE camera, each with a picture of its own. Refusing, the
// JPEG camera is silent to the frame command of a poll (56 00 36 01 00): its protocol has no
// refusal.
void SetupCamera(qxsim::Device& dev, Running& r) {
    auto cam = std::make_shared<qxsim::JpegCamera>();
    r.model = cam;
    qxsim::ServeCamera(dev, *cam);
    if (r.refuse) dev.Refuse(qxsim::StartsWith(qxsim::Hex("56 00 36 01 00")));
}

void SetupCamera3ge(qxsim::Device& dev, Running& r) {
    auto cam = std::make_shared<qxsim::Camera3ge>();
    r.model = cam;
    qxsim::ServeCamera3ge(dev, *cam);
}

// A leak detector of one model, unit 1, on a dry floor: no water on its cable (a leak is a
// fault of the room, which a sound site does not have). In its alarm states water lies on the
// cable at a distance, or its sensing wires are broken (qxsim::AlarmLeak). Refusing, it lacks
// the registers of its water and wire states (exception 02): model 0 its input registers 1-4
// (the position and the pair that tells water), models 1 and 2 register 0, model 3 input
// register 2; with `RefusesLength`, a model 1 refuses the write of its cable length instead
// (exception 02), its registers all there.
template <int Model, bool RefusesLength = false>
void SetupLeak(qxsim::Device& dev, Running& r) {
    auto leak = std::make_shared<qxsim::LeakDetector>(1);
    r.model = leak;
    qxsim::Leak l;  // dry, its wires whole
    l.position = 50;
    qxsim::AlarmLeak(l, Model, r.alarm);
    leak->Set(Model, l);
    if (r.refuse && RefusesLength) {
        leak->RefuseLengthWrites();
    } else if (r.refuse) {
        const struct {
            int function;
            uint16_t first, count;
        } states[4] = {{4, 1, 4}, {3, 0, 2}, {4, 0, 1}, {4, 2, 1}};
        leak->Slave().Refuse(states[Model].function, states[Model].first, states[Model].count);
    }
    leak->Serve(dev);
}

// The W70XX module, unit 1, read as the point's Variant says (six inputs and four relays,
// sixteen or fourteen inputs): every input at rest (0, normal), the first and third relays
// on; in alarm every alarm input closed. Refusing (the relay module's kinds), it lacks its
// discrete inputs (exception 02).
void SetupW70xx(qxsim::Device& dev, Running& r) {
    auto io = std::make_shared<qxsim::IoModule>(1);
    r.model = io;
    const qxsim::W70xxPoints p = ModelOf<qxsim::W70xxPoints, qxsim::AlarmW70xx>(r);
    io->SetInputs(p.inputs);
    io->SetCoils(p.coils);
    if (r.refuse) io->Slave().Refuse(2, 0, 16);
    io->Serve(dev);
}

// The W7017 analog module, unit 1: 24.70 degrees on its thermistor, the two threshold
// registers inside their limits; in alarm an overheated thermistor with every register in
// trouble (qxsim::W7017Regs).
void SetupW7017(qxsim::Device& dev, Running& r) {
    auto io = std::make_shared<qxsim::IoModule>(1);
    r.model = io;
    io->SetRegisters(ModelOf<qxsim::W7017Regs, qxsim::AlarmW7017>(r).r);
    io->Serve(dev);
}

// The KW7 module at address 01 in the layout of the point's Ext1 (outputs * 100 + inputs; 0
// for 10 inputs and 6 relays), each group in 4 digits where it has more than 8 points, else
// 2: every input open (0, normal), the first relay closed; in alarm every input closed.
template <int Ext1>
void SetupKw7(qxsim::Device& dev, Running& r) {
    auto kw7 = std::make_shared<qxsim::Kw7Module>(1);
    const int outs = Ext1 <= 0 ? 6 : Ext1 / 100 > 16 ? 16 : Ext1 / 100;
    qxsim::Kw7Points p;
    p.ins = Ext1 <= 0 ? 10 : Ext1 % 100 > 16 ? 16 : Ext1 % 100;
    qxsim::AlarmKw7(p, r.alarm);
    kw7->SetLayout(p.ins > 8 ? 4 : 2, outs > 8 ? 4 : 2);
    kw7->SetPoints(p.inputs, outs ? p.outputs : 0);
    r.model = kw7;
    kw7->Serve(dev);
}

// The BLE scanner with the seven known tags at 24 to 26 degrees, equipment resting on each
// (in alarm the room gone cold: qxsim::BleTags). Each scan lists them from one tag further
// on, so that the handler, which reads six records a scan, has heard every tag from its
// second scan on. Refusing, it is silent to the plain "AT" that opens a poll (its commands
// have no refusal of their own); the scan is answered.
void SetupBle(qxsim::Device& dev, Running& r) {
    auto ble = std::make_shared<qxsim::BleScanner>();
    r.model = ble;
    const qxsim::BleTags tags = ModelOf<qxsim::BleTags, qxsim::AlarmBleTags>(r);
    for (const auto& t : tags.tags) ble->SetTag(t.address, t.r, t.g);
    ble->SetRotating(true);
    ble->Serve(dev);
    if (r.refuse) dev.Refuse([](const qxsim::Bytes& q) { return q == qxsim::Bytes{'A', 'T'}; });
}

// The QX-TH485 temperature/humidity sensor, Modbus unit 1: registers 0 and 1 in the kind and
// order of the point's Variant (qxsim::SetEnvirSensor) hold the room's temperature, in two's
// complement, and relative humidity in tenths (qxsim::EnvirRoom); in alarm its cooling has
// failed, in alarm2 its heating (-3.0 C).
template <int Variant>
void SetupEnvir(qxsim::Device& dev, Running& r) {
    auto th = std::make_shared<qxsim::ModbusSlave>(1);
    r.model = th;
    qxsim::SetEnvirSensor(*th, Variant, ModelOf<qxsim::EnvirRoom, qxsim::AlarmEnvirRoom>(r));
    qxsim::ServeModbusRtu(dev, *th);
}

// The QX-PM485 dust sensor, Modbus unit 1, holding register 3 in ug/m3: a clean machine
// room's air; in alarm a heavy haze (qxsim::DustRoom).
void SetupDust(qxsim::Device& dev, Running& r) {
    auto pm = std::make_shared<qxsim::ModbusSlave>(1);
    r.model = pm;
    qxsim::SetDustSensor(*pm, ModelOf<qxsim::DustRoom, qxsim::AlarmDustRoom>(r).pm);
    qxsim::ServeModbusRtu(dev, *pm);
}

// The W70XX module with 8 analog registers (a point of Variant 4), unit 1: eight live 4-20 mA
// loops; in alarm every loop over its range (qxsim::W70xxAnalog).
void SetupW70xxAnalog(qxsim::Device& dev, Running& r) {
    auto io = std::make_shared<qxsim::IoModule>(1);
    r.model = io;
    const qxsim::W70xxAnalog m = ModelOf<qxsim::W70xxAnalog, qxsim::AlarmW70xxAnalog>(r);
    io->SetRegisters(m.r);
    io->Serve(dev);
}

// The KW7 module at address 01 answering its outputs first, 4 + 4 digits (a point of
// Variant 0), with 10 inputs and 6 relays: every input open, the first relay closed; in alarm
// every input closed.
void SetupKw7OutputsFirst(qxsim::Device& dev, Running& r) {
    auto kw7 = std::make_shared<qxsim::Kw7Module>(1);
    qxsim::Kw7Points p;
    qxsim::AlarmKw7(p, r.alarm);
    kw7->SetLayout(0, 0);
    kw7->SetPoints(p.inputs, p.outputs);
    r.model = kw7;
    kw7->Serve(dev);
}

// The alarm output units: the remote alarm module (signal 23, GSM and line ready), the GSM
// modem (signal 23, SIM ready, message centre +8613800100500), the CDMA modem (signal 20) and
// the text-command unit (signal 18, buzzer off). Their handlers keep no current row of their
// own: the host's tbAlmGsm holds the state of a poll (types 0xA01, 0xA08, 0xA09), or nothing
// is written (0xA00).
template <class M>
void SetupAlarmUnit(qxsim::Device& dev, Running& r) {
    auto m = std::make_shared<M>();
    m->Serve(dev);
    r.model = m;
}

// Door and card devices: a new card event every 30 seconds (record number, card and time
// moving on), the people counter's counts wandering.
qxsim::CardEvent TickEvent(double t) {
    qxsim::CardEvent e;
    int n = (int)(t / 30);
    e.rec = (uint32_t)(n + 1);
    e.card = (uint32_t)(300000 + 12345 + n);
    e.second = (2 * n) % 60;
    e.minute = (n / 30) % 60;
    return e;
}

template <class M>
void SetupCard(qxsim::Device& dev, Running& r, std::shared_ptr<M> m,
               std::function<void(M&, const qxsim::CardEvent&, double)> set) {
    m->Serve(dev);
    r.model = m;
    r.tick = [m, set](double t) { set(*m, TickEvent(t), t); };
    r.tick(0);
}

// Controller A reports its latest event, a card read at the door under record 1207 (its row
// CardId holds the record number); in alarm a door forced open on every poll
// (qxsim::AlarmCardA).
void SetupCardA(qxsim::Device& dev, Running& r) {
    auto m = std::make_shared<qxsim::CardA>(1);
    qxsim::CardEvent e;
    e.rec = 1207;
    e.card = 312345;
    m->SetEvent(e);
    qxsim::AlarmCardA(*m, r.alarm);
    m->Serve(dev);
    r.model = m;
}

void SetupCardK(qxsim::Device& dev, Running& r) {
    SetupCard<qxsim::CardK>(dev, r, std::make_shared<qxsim::CardK>(),
                            [](qxsim::CardK& m, const qxsim::CardEvent& e, double) { m.SetEvent(e); });
}

void SetupCardT(qxsim::Device& dev, Running& r) {
    SetupCard<qxsim::CardT>(dev, r, std::make_shared<qxsim::CardT>(1),
                            [](qxsim::CardT& m, const qxsim::CardEvent& e, double) {
                                m.SetEvent(e, 1394000000u + 30u * e.rec);
                            });
}

void SetupCardW(qxsim::Device& dev, Running& r) {
    SetupCard<qxsim::CardW>(dev, r, std::make_shared<qxsim::CardW>(1),
                            [](qxsim::CardW& m, const qxsim::CardEvent& e, double) { m.SetEvent(e); });
}

// The people counter's day (qxsim::PeopleCounterDay; in alarm a crowd inside). Refusing, it
// is silent to the read of its counts ('f'): its frames have no refusal.
void SetupPeopleCounter(qxsim::Device& dev, Running& r) {
    const int state = r.alarm;
    SetupCard<qxsim::PeopleCounter>(dev, r, std::make_shared<qxsim::PeopleCounter>(1),
                                    [state](qxsim::PeopleCounter& m, const qxsim::CardEvent&, double t) {
                                        qxsim::PeopleCounterDay(m, t, state);
                                    });
    if (r.refuse) dev.Refuse(qxsim::StartsWith(qxsim::Bytes{0xFA, 'f'}));
}

// The RS-485 card reader at address 1 (in alarm a reader of a serial number the site does not
// allow: qxsim::Rs485ReaderId). Refusing, it is silent to the request of the last card
// (0x09 'A', its address digit, 'F'): its frames have no refusal.
void SetupRs485Reader(qxsim::Device& dev, Running& r) {
    const qxsim::Rs485ReaderId id = ModelOf<qxsim::Rs485ReaderId, qxsim::AlarmRs485Reader>(r);
    SetupCard<qxsim::Rs485Reader>(dev, r, std::make_shared<qxsim::Rs485Reader>(id.addr, id.serial),
                                  [](qxsim::Rs485Reader& m, const qxsim::CardEvent& e, double) {
                                      char card[16];
                                      snprintf(card, sizeof card, "%08u", (unsigned)(e.card % 100000000u));
                                      m.SetCard(card);
                                  });
    if (r.refuse)
        dev.Refuse([](const qxsim::Bytes& q) { return q.size() == 7 && q[0] == 0x09 && q[3] == 'F'; });
}

// reads= pieces: the DIO points first..last (their rows D01, D02, ...), each holding value.
std::string Points(int first, int last, int value) {
    std::string s;
    for (int n = first; n <= last; n++) {
        char f[32];
        snprintf(f, sizeof f, "%sD%02d(%d)=%d", s.empty() ? "" : ",", n, n, value);
        s += f;
    }
    return s;
}

// The pieces joined by commas, kept for the program's life (a kind's reads= text).
const char* Reads(std::initializer_list<std::string> pieces) {
    static std::deque<std::string> kept;
    std::string s;
    for (const std::string& p : pieces)
        if (!p.empty()) s += (s.empty() ? "" : ",") + p;
    kept.push_back(s);
    return kept.back().c_str();
}

// The distribution board's breakers as SetupMlanBoard lays them: 2 closed, 1 open, 0 not
// connected, module by module.
const char* MlanReads() {
    std::string s;
    for (int m = 0; m < 24; m++)
        s += (m ? "," : "") + Points(3 * m + 1, 3 * m + 1, 2) + "," + Points(3 * m + 2, 3 * m + 2, 1) + "," +
             Points(3 * m + 3, 3 * m + 3, 0);
    return Reads({s});
}

}  // namespace

const std::vector<Kind>& IoKinds() {
    // refuse= and requests=1: most sensors and modules answer one read a poll. The kinds of
    // several requests refuse the one of their alarm or state fields; the AD5DA5 modules, the
    // leak detectors, the W70XX relay module, the JPEG camera and the people counter fail the
    // poll at the first request that does not answer, so such a point reads "no answer". The
    // model-1 leak detector whose point gives a length refuses the length write, which its poll
    // goes on without (and sends again), the BLE scanner the plain "AT" whose answer is only
    // printed, the RS-485 reader the request of the last card (the poll goes on without it).
    // late=: in the middle of the settle that follows each request's wait (as long as the
    // wait), one and a half waits after the request. On the line the wait is the handler's
    // sleep before its read and the serial channel's read of a silent line (two waits of
    // 0.2 s): 600 ms where the handler reads at once, 750 and 900 ms past sleeps of 100 ms
    // (the AD5DA5, the camera's frame command) and 200 ms (the plain leak detector); the BLE
    // scanner's scan waits longer than its other requests, and its 660 ms fits them all. On
    // the network forms the wait is the network channel's 1 s and 10 ms a byte asked for.
    //
    // reads=: what each sound unit serves, in its rows' units. The sensors' registers are in
    // tenths (23.5 C, 45.0 %; 12 ug/m3 is 120 in the dust row's tenths); the switch and DIO
    // modules' points are their states (1 powered, closed or on; 0 otherwise: a RD230 or board
    // input bit at 1 is an open contact, 0); the AD5DA5 hands its counts over as they are. Its
    // calibrated form reads them through its curves, each to the nearest unit of its row:
    // 26 counts (0.0635 V) are 7.96 ppm of ammonia (80 tenths), 410 (1.0012 V) 25.03 C (250),
    // 830 (2.0269 V) 50.196 % (502), 1507 (3.6801 V) 5.04 air changes (5), 267 (0.652 V) a
    // pressure difference of 25.1 (25); it keeps the counts too (D01-D05), its outputs' counts
    // (D11-D15) and their share of 4095 to the nearest percent (D16-D20: 1024 is 25.006 %, 25;
    // 2048 50.01 %, 50; 4095 100). The W7017's thermistor reads 24.698 C (2470 in
    // hundredths) and the BLE tags' 25.286, 24.528, 26.048, 25.438, 24.377 and 24.579 C (their
    // weights above 500: 1); the seventh tag (D15, D16) is beyond the six records of the first
    // scan, so its fields are read from the second poll on and left out. The leak detectors
    // are dry and whole (state 0 each): model 0's length register reads 500 (50.0 m, in tenths
    // of a metre) and no position; models 1 and 3 count 1/1.3 of a tenth of a metre, so their
    // position register's 50 is 6.5 m (65) and their length's 500 65.0 m (650; the point of
    // leak-1-len writes its Ext1 500 into that register as it is). The cameras' pictures are
    // 3000 and 2000 bytes long. W70XX inputs at rest (0), the relay module's relays 1
    // and 3 on; KW7 inputs open, its first relay closed; the board's alarm outputs all open
    // (the state byte 0xFF); controller A's latest record 1207, card 312345 at door 1 on
    // 2014-03-05 08:09:10 (year << 16 | month << 8 | day: 131990277; hour << 16 | minute << 8 |
    // second: 526602), its byte 25 at 1; card reader K's door 1, its event time's BCD bytes
    // 20 14 03 05 08 read as they are (32, 20, 3, 5, 8); controller T's door 1 with its flag
    // (1 << 4 | 1: 17), its last byte 9; 55 persons inside the people counter's room; the RS-485
    // reader's serial 00012345 and device number 3; a reachable target online (1).
    static const char* const kEnvirReads = "Tem(1)=235,Hum(2)=450";
    static const char* const kLeakReads = "status(2)=0,LineRB(3)=0,LineYG(4)=0";
    static const char* const kLeak0Reads = "status(2)=0,LineRB(3)=0,LineYG(4)=0,Locate(5)=0,Cable(7)=500";
    static const char* const kLeakScaledReads = "status(2)=0,LineRB(3)=0,LineYG(4)=0,Locate(5)=65,Cable(7)=650";
    static const char* const kLeakLocatingLeaves =
        "Kind(1)=the handler's mark of a locating model, set by the point's Variant: no reading of the unit";
    static const char* const kW70xxRelayReads =
        Reads({Points(1, 6, 0), "D09(9)=1,D10(10)=0,D11(11)=1,D12(12)=0"});
    static const char* const kKw7Reads = Reads({Points(1, 10, 0), Points(11, 11, 1), Points(12, 16, 0)});
    static const std::vector<Kind> kinds = {
        // Sensors. alarms=: the room's 23.5 C lies below the temperature row's low limit of
        // 30.0 C. raises=: the cooling failed (41.5 C above 38.0, 18.0 % below 35.0);
        // raises2=: the heating failed in winter (-3.0 C, 85.0 % above 78.0).
        {.name = "envir",
         .about = "QX-TH485 temperature/humidity sensor, Modbus unit 1, holding registers 40001 "
                  "(humidity) and 40002 (temperature, two's complement) in tenths",
         .line = "9600,N,8,1", .serial = SetupEnvir<0>, .type = 0x500,
         .alarms = "Tem(1)<30.0",
         .alarm = {"Tem(1),Hum(2)", "温度:41.5"}, .alarm2 = {"Tem(1),Hum(2)", "温度:-3.0"},
         .oneRequest = true,
         .lateMs = 750,
         .reads = kEnvirReads},
        {.name = "envir-1",
         .about = "QX-TH485 temperature/humidity sensor (Variant 1), Modbus unit 1, input registers "
                  "30001 (temperature, two's complement) and 30002 (humidity) in tenths",
         .line = "9600,N,8,1", .serial = SetupEnvir<1>, .type = 0x500, .variant = 1,
         .alarms = "Tem(1)<30.0",
         .alarm = {"Tem(1),Hum(2)", "温度:41.5"}, .alarm2 = {"Tem(1),Hum(2)", "温度:-3.0"},
         .oneRequest = true,
         .lateMs = 750,
         .reads = kEnvirReads},
        {.name = "envir-2",
         .about = "QX-TH485 temperature/humidity sensor (Variant 2), Modbus unit 1, holding registers "
                  "40001 (temperature, two's complement) and 40002 (humidity) in tenths",
         .line = "9600,N,8,1", .serial = SetupEnvir<2>, .type = 0x500, .variant = 2,
         .alarms = "Tem(1)<30.0",
         .alarm = {"Tem(1),Hum(2)", "温度:41.5"}, .alarm2 = {"Tem(1),Hum(2)", "温度:-3.0"},
         .oneRequest = true,
         .lateMs = 750,
         .reads = kEnvirReads},
        {.name = "envir-3",
         .about = "QX-TH485 temperature/humidity sensor (Variant 3), Modbus unit 1, input registers "
                  "30001 (humidity) and 30002 (temperature, two's complement) in tenths",
         .line = "9600,N,8,1", .serial = SetupEnvir<3>, .type = 0x500, .variant = 3,
         .alarms = "Tem(1)<30.0",
         .alarm = {"Tem(1),Hum(2)", "温度:41.5"}, .alarm2 = {"Tem(1),Hum(2)", "温度:-3.0"},
         .oneRequest = true,
         .lateMs = 750,
         .reads = kEnvirReads},
        // alarms=: a clean machine room's 10 to 14 ug/m3 lies below the row's low limit of
        // 30.0. raises=: a haze of 480 ug/m3, above its 38.0.
        {.name = "envir-pm",
         .about = "QX-PM485 dust sensor, Modbus unit 1, holding register 40004 (PM2.5 in ug/m3)",
         .line = "9600,N,8,1", .serial = SetupDust, .type = 0x502,
         .alarms = "Pm(1)<30.0",
         .alarm = {"Pm(1)", "PM2.5:480"}, .oneRequest = true,
         .reads = "Pm(1)=120"},
        // raises=
        // Every contact open, which the summary calls 断开.
        {.name = "onoff",
         .about = "six-input switch module, Modbus unit 1, input registers 30001-30006 (one byte per input in the first three)",
         .line = "9600,N,8,1", .serial = SetupOnOff, .type = 0x200,
         .alarm = {"sd1(1),sd2(2),sd3(3),sd4(4),sd5(5),sd6(6)", "断开"}, .oneRequest = true,
         .reads = "sd1(1)=0,sd2(2)=0,sd3(3)=0,sd4(4)=0,sd5(5)=0,sd6(6)=0"},
        // raises= of dio-pd2206, dio-rd230, dio-ad5da5, dio-ad5da5-ivc:
        // The DIO modules' summary names each point in alarm ("DI n:告警"). The PD220-6's mains
        // lost on its six 220 V inputs (its dry contacts and outputs are states); every RD230
        // contact closed; a stopped ventilation on the AD5DA5's room sensors, whose calibrated
        // form shows each reading out of its limits ("=33.0 (告警)").
        {.name = "dio-pd2206",
         .about = "PD220-6 DIO module, Modbus unit 1, input registers 30001-30012 one byte each, "
                  "outputs 40065-40066 by function 8",
         .line = "9600,N,8,1", .serial = SetupPd2206, .type = 0x903,
         .alarm = {"D01(1),D02(2),D03(3),D04(4),D05(5),D06(6)", ":告警"}, .oneRequest = true,
         .reads = Reads({Points(1, 6, 1), Points(7, 12, 0)})},
        {.name = "dio-fd220",
         .about = "FD220 discharge switch module, Modbus unit 1, coil 1 (written at 501)",
         .line = "9600,N,8,1", .serial = SetupFd220, .type = 0x902, .oneRequest = true,
         .lateMs = 750,
         .reads = "D01(1)=0"},
        {.name = "dio-rd230", .about = "RD230 eight-input module, Modbus unit 1, inputs 10001-10008",
         .line = "9600,N,8,1", .serial = SetupRd230, .type = 0x906,
         .alarm = {"D01(1),D02(2),D03(3),D04(4),D05(5),D06(6),D07(7),D08(8)", ":告警"}, .oneRequest = true,
         .lateMs = 750,
         .reads = Reads({Points(1, 8, 0)})},
        // alarms= of w7017, dio-ad5da5:
        // I/O modules. Their rows take any reading but 0 for an alarm: the W7017's temperature
        // (about 25.21 degrees, stored 2521) and the AD5DA5's analog inputs (counts of 10 V).
        {.name = "dio-ad5da5",
         .about = "AD5DA5 analog module, Modbus unit 1, input registers 30001-30005, holding "
                  "40001-40005",
         .line = "9600,N,8,1", .serial = SetupAd5Da5, .type = 0x905,
         .alarms = "D01(1)!=0,D02(2)!=0,D03(3)!=0,D04(4)!=0,D05(5)!=0",
         .alarm = {"D01(1),D02(2),D03(3),D04(4),D05(5)", ":告警"},
         .refuse = {"fn4@0+5", "D01(1),D02(2),D03(3),D04(4),D05(5)", true}, .lateMs = 750,
         .lateNetMs = 1900,
         .reads = "D01(1)=26,D02(2)=410,D03(3)=830,D04(4)=1507,D05(5)=267,D06(6)=1024,D07(7)=2048,D08(8)=4095,"
                  "D09(9)=0,D10(10)=0"},
        // alarms=
        // Room sensors: about 8 ppm of ammonia, below the default low limit of 100.0.
        {.name = "dio-ad5da5-ivc",
         .about = "AD5DA5 analog module with room sensors (calibration curves), Modbus unit 1",
         .line = "9600,N,8,1", .serial = SetupAd5Da5, .type = 0x90A,
         .alarms = "D06(6)<100.0",
         .alarm = {"D06(6),D07(7),D08(8)", "(告警)"},
         .refuse = {"fn4@0+5", "D06(6),D07(7),D08(8),D09(9),D10(10)", true},
         .reads = "D01(1)=26,D02(2)=410,D03(3)=830,D04(4)=1507,D05(5)=267,"
                  "D06(6)=80,D07(7)=250,D08(8)=502,D09(9)=5,D10(10)=25,"
                  "D11(11)=1024,D12(12)=2048,D13(13)=4095,D14(14)=0,D15(15)=0,"
                  "D16(16)=25,D17(17)=50,D18(18)=100,D19(19)=0,D20(20)=0",
         .leaves = "D21(21)=the state of the point's last update (0 normal, 1 alarm, 2 no answer), which "
                   "the host's check decides: no reading of the unit|"
                   "D22(22) D23(23) D24(24) D25(25) D26(26)=the host's alarm flag of each of D06 to D10 "
                   "after its limit check: no reading of the unit"},
        {.name = "mlan7vxpxj",
         .about = "distribution board, 24 modules of 3 breakers, Modbus unit 1, holding "
                  "registers 41965-42036",
         .line = "9600,N,8,1", .serial = SetupMlanBoard, .type = 0x909, .oneRequest = true,
         .lateMs = 750, .lateNetMs = 3900,
         .reads = MlanReads()},
        {.name = "camera",
         .about = "serial JPEG camera (56 00 commands: reset, frame, length, read picture, settings)",
         .line = "115200,N,8,1", .serial = SetupCamera, .type = 0xC00,
         .refuse = {"36", nullptr, true}, .lateMs = 750,
         .reads = "PicLen(1)=3000"},
        {.name = "camera3ge",
         .about = "3GE serial camera (\"UG3#\" snapshot, UP length header, streamed picture)",
         .line = "115200,N,8,1", .serial = SetupCamera3ge, .type = 0xC01, .oneRequest = true, .lateMs = 750,
         .reads = "PicLen(1)=2000"},
        // raises= of leak, leak-1, leak-2, leak-3:
        // Leak detectors: water on the cable at 12.5 m, the position in the summary; the models
        // whose state register carries it beside the water with their sensing wire broken too,
        // the others with broken wires in a state of their own (qxsim::AlarmLeak).
        {.name = "leak",
         .about = "locating leak detector (model 0), Modbus unit 1, input registers 1-5, holding 1",
         .line = "9600,N,8,1", .serial = SetupLeak<0>, .type = 0x600,
         .alarm = {"status(2)", "泄漏位置:12.5米"},
         .alarm2 = {"LineRB(3),LineYG(4)", "红黑线断"},
         .refuse = {"fn4@1+4", "status(2)", true},
         .reads = kLeak0Reads, .leaves = kLeakLocatingLeaves},
        {.name = "leak-1",
         .about = "locating leak detector (model 1), Modbus unit 1, holding 0-1, 8-11, 10-byte length write",
         .line = "9600,N,8,1", .serial = SetupLeak<1>, .type = 0x600, .variant = 1,
         .alarm = {"status(2),LineRB(3),LineYG(4)", "泄漏位置:12.5米"},
         .refuse = {"fn3@0+2", "status(2),LineRB(3),LineYG(4)", true},
         .reads = kLeakScaledReads, .leaves = kLeakLocatingLeaves},
        // Model 1 with the cable's length in the point's Ext1 (500): the handler writes it to
        // register 8 as it is once the detector confirms it (in its units of 1/1.3 of a tenth of
        // a metre: 65.0 m), then reads as without it.
        {.name = "leak-1-len",
         .about = "locating leak detector (model 1) whose point gives the cable length (Ext1 500), Modbus unit 1",
         .line = "9600,N,8,1", .serial = SetupLeak<1, true>, .type = 0x600, .variant = 1, .ext1 = 500,
         .alarm = {"status(2),LineRB(3),LineYG(4)", "泄漏位置:12.5米"},
         .refuse = {"fn6@8", nullptr},
         .reads = kLeakScaledReads, .leaves = kLeakLocatingLeaves},
        {.name = "leak-2",
         .about = "plain leak detector (model 2), Modbus unit 1, input register 0, holding 0x1000",
         .line = "9600,N,8,1", .serial = SetupLeak<2>, .type = 0x600, .variant = 2,
         .alarm = {"status(2)", "(报警)"},
         .alarm2 = {"status(2),LineRB(3),LineYG(4)", "黄绿线断"},
         .refuse = {"fn4@0+1", "status(2),LineRB(3),LineYG(4)", true}, .lateMs = 900,
         .lateNetMs = 1900,
         .reads = kLeakReads},
        {.name = "leak-3",
         .about = "locating leak detector (model 3), Modbus unit 1, input registers 2, 4, 38",
         .line = "9600,N,8,1", .serial = SetupLeak<3>, .type = 0x600, .variant = 3,
         .alarm = {"status(2),LineRB(3),LineYG(4)", "泄漏位置:12.5米"},
         .refuse = {"fn4@2+1", "status(2),LineRB(3),LineYG(4)", true},
         .reads = kLeakScaledReads, .leaves = kLeakLocatingLeaves},
        // passes= of w70xx, w70xx-82, kw7, kw7-412, ble-scanner:
        // I/O modules: relay outputs, whose rows are inputs of other layouts (a relay switched on
        // lies outside the input row's limits); the BLE scanner's slot 7, which has no tag.
        // raises= of w70xx, w70xx-82, w70xx-16, w70xx-14:
        // Every alarm input closed: the relay module's six (its D07 and D08 read 0, D09-D12 are
        // its relays), all of the 16- and 14-input modules' (D15, D16 of the 14 read 0).
        {.name = "w70xx",
         .about = "W70XX I/O module with 6 inputs and 4 relays, Modbus unit 1, inputs 10001-10016, "
                  "coils 1-4, holding 40001-40008, function 0x46",
         .line = "9600,N,8,1", .serial = SetupW70xx, .type = 0x904, .variant = 2,
         .passes = "D09(9),D10(10),D11(11),D12(12)",
         .alarm = {"D01(1),D02(2),D03(3),D04(4),D05(5),D06(6)", ":告警"},
         .refuse = {"fn2@0+8", "D01(1),D02(2),D03(3),D04(4),D05(5),D06(6),D07(7),D08(8)", true},
         .reads = kW70xxRelayReads},
        {.name = "w70xx-82",
         .about = "W70XX I/O module with 6 inputs and 4 relays (Variant 0x82: polled as 2, no relay "
                  "command taken), Modbus unit 1, inputs 10001-10016, coils 1-4, holding 40001-40008",
         .line = "9600,N,8,1", .serial = SetupW70xx, .type = 0x904, .variant = 0x82,
         .passes = "D09(9),D10(10),D11(11),D12(12)",
         .alarm = {"D01(1),D02(2),D03(3),D04(4),D05(5),D06(6)", ":告警"},
         .refuse = {"fn2@0+8", "D01(1),D02(2),D03(3),D04(4),D05(5),D06(6),D07(7),D08(8)", true},
         .reads = kW70xxRelayReads},
        {.name = "w70xx-16",
         .about = "W70XX I/O module with 16 inputs, Modbus unit 1, inputs 10001-10016, coils 1-4, holding 40001-40008",
         .line = "9600,N,8,1", .serial = SetupW70xx, .type = 0x904, .variant = 1,
         .alarm = {"D01(1),D02(2),D03(3),D04(4),D05(5),D06(6),D07(7),D08(8),D09(9),D10(10),"
                   "D11(11),D12(12),D13(13),D14(14),D15(15),D16(16)", ":告警"}, .oneRequest = true,
         .reads = Reads({Points(1, 16, 0)})},
        {.name = "w70xx-14",
         .about = "W70XX I/O module with 14 inputs, Modbus unit 1, inputs 10001-10016, coils 1-4, holding 40001-40008",
         .line = "9600,N,8,1", .serial = SetupW70xx, .type = 0x904, .variant = 3,
         .alarm = {"D01(1),D02(2),D03(3),D04(4),D05(5),D06(6),D07(7),D08(8),D09(9),D10(10),"
                   "D11(11),D12(12),D13(13),D14(14)", ":告警"}, .oneRequest = true,
         .reads = Reads({Points(1, 14, 0)})},
        // raises=
        // An overheated thermistor and every register in trouble: all that its one read of eight
        // registers fills. unraised=: D02 and D09-D16, which the poll sets to 0 in every Variant.
        {.name = "w7017",
         .about = "W7017 analog module, Modbus unit 1, holding registers 40001-40008 (inputs 10001-10016, coils 1-4)",
         .line = "9600,N,8,1", .serial = SetupW7017, .type = 0x90B,
         .alarms = "D01(1)!=0",
         .alarm = {"D01(1),D03(3),D04(4),D05(5),D06(6),D07(7),D08(8)", ":告警"},
         .unraised = "D02(2)=no register feeds it: the poll stores 0 there in every Variant|"
                     "D09(9) D10(10) D11(11) D12(12) D13(13) D14(14) D15(15) D16(16)=the poll reads "
                     "eight registers into D01 to D08 and stores 0 in D09 to D16 in every Variant",
         .oneRequest = true,
         .lateNetMs = 1800,
         .reads = "D01(1)=2470,D03(3)=0,D04(4)=0,D05(5)=0,D06(6)=0,D07(7)=0,D08(8)=0"},
        // raises= of kw7, kw7-16, kw7-412:
        // Every input closed; the relays are states.
        {.name = "kw7", .about = "KW7 ASCII I/O module, address 01, '$AA6' with 10 inputs and 6 relays",
         .line = "9600,N,8,1", .serial = SetupKw7<0>, .type = 0x907, .variant = 1,
         .passes = "D11(11),D12(12),D13(13),D14(14),D15(15),D16(16)",
         .alarm = {"D01(1),D02(2),D03(3),D04(4),D05(5),D06(6),D07(7),D08(8),D09(9),D10(10)", ":告警"}, .oneRequest = true,
         .lateMs = 850, .lateNetMs = 3650,
         .reads = kKw7Reads},
        {.name = "kw7-16",
         .about = "KW7 ASCII I/O module, address 01, '$AA6' with 16 inputs and no relay (Ext1 16)",
         .line = "9600,N,8,1", .serial = SetupKw7<16>, .type = 0x907, .variant = 1, .ext1 = 16,
         .alarm = {"D01(1),D02(2),D03(3),D04(4),D05(5),D06(6),D07(7),D08(8),D09(9),D10(10),D11(11),"
                   "D12(12),D13(13),D14(14),D15(15),D16(16)", ":告警"}, .oneRequest = true,
         .lateMs = 850, .lateNetMs = 3650,
         .reads = Reads({Points(1, 16, 0)})},
        {.name = "kw7-412",
         .about = "KW7 ASCII I/O module, address 01, '$AA6' with 12 inputs and 4 relays (Ext1 412)",
         .line = "9600,N,8,1", .serial = SetupKw7<412>, .type = 0x907, .variant = 1, .ext1 = 412,
         .passes = "D13(13),D14(14),D15(15),D16(16)",
         .alarm = {"D01(1),D02(2),D03(3),D04(4),D05(5),D06(6),D07(7),D08(8),D09(9),D10(10),"
                   "D11(11),D12(12)", ":告警"}, .oneRequest = true,
         .lateMs = 850, .lateNetMs = 3650,
         .reads = Reads({Points(1, 12, 0), Points(13, 13, 1), Points(14, 16, 0)})},
        // W70XX: the 8-input module, the 16- and 14-input modules of a point whose Variant has
        // its high bit set (polled as 1 and 3), and the analog module. raises=: every alarm input
        // closed; the analog module's loops over their range. alarms=: the analog module's rows
        // are the inputs' (0 normal), so any live loop alarms.
        {.name = "w70xx-8",
         .about = "W70XX I/O module with 8 inputs, Modbus unit 1, inputs 10001-10016, coils 1-4, holding 40001-40008",
         .line = "9600,N,8,1", .serial = SetupW70xx, .type = 0x904,
         .alarm = {"D01(1),D02(2),D03(3),D04(4),D05(5),D06(6),D07(7),D08(8)", ":告警"}, .oneRequest = true,
         .reads = Reads({Points(1, 8, 0)})},
        {.name = "w70xx-16h",
         .about = "W70XX I/O module with 16 inputs (Variant 0x81), Modbus unit 1, inputs 10001-10016, "
                  "coils 1-4, holding 40001-40008",
         .line = "9600,N,8,1", .serial = SetupW70xx, .type = 0x904, .variant = 0x81,
         .alarm = {"D01(1),D02(2),D03(3),D04(4),D05(5),D06(6),D07(7),D08(8),D09(9),D10(10),"
                   "D11(11),D12(12),D13(13),D14(14),D15(15),D16(16)", "16:告警"}, .oneRequest = true,
         .reads = Reads({Points(1, 16, 0)})},
        {.name = "w70xx-14h",
         .about = "W70XX I/O module with 14 inputs (Variant 0x83), Modbus unit 1, inputs 10001-10016, "
                  "coils 1-4, holding 40001-40008",
         .line = "9600,N,8,1", .serial = SetupW70xx, .type = 0x904, .variant = 0x83,
         .alarm = {"D01(1),D02(2),D03(3),D04(4),D05(5),D06(6),D07(7),D08(8),D09(9),D10(10),"
                   "D11(11),D12(12),D13(13),D14(14)", "14:告警"}, .oneRequest = true,
         .reads = Reads({Points(1, 14, 0)})},
        {.name = "w70xx-analog",
         .about = "W70XX module with 8 analog registers (Variant 4), Modbus unit 1, holding 40001-40008 "
                  "(4-20 mA loops in uA)",
         .line = "9600,N,8,1", .serial = SetupW70xxAnalog, .type = 0x904, .variant = 4,
         .alarms = "D01(1)!=0,D02(2)!=0,D03(3)!=0,D04(4)!=0,D05(5)!=0,D06(6)!=0,D07(7)!=0,D08(8)!=0",
         .alarm = {"D01(1),D02(2),D03(3),D04(4),D05(5),D06(6),D07(7),D08(8)", ":告警"}, .oneRequest = true,
         .lateNetMs = 1800,
         .reads = "D01(1)=12000,D02(2)=8650,D03(3)=15200,D04(4)=5010,D05(5)=18950,D06(6)=6000,D07(7)=10000,"
                  "D08(8)=12500"},
        {.name = "kw7-0",
         .about = "KW7 ASCII I/O module (Variant 0), address 01, '$AA6' with outputs then inputs in "
                  "4 + 4 digits, 10 inputs and 6 relays",
         .line = "9600,N,8,1", .serial = SetupKw7OutputsFirst, .type = 0x907,
         .passes = "D11(11),D12(12),D13(13),D14(14),D15(15),D16(16)",
         .alarm = {"D01(1),D02(2),D03(3),D04(4),D05(5),D06(6),D07(7),D08(8),D09(9),D10(10)", ":告警"}, .oneRequest = true,
         .lateMs = 850, .lateNetMs = 3650,
         .reads = kKw7Reads},
        {.name = "dio-fd220-1",
         .about = "FD220 discharge switch module (Variant 1: its switch written at coil 1), Modbus unit 1, coil 1",
         .line = "9600,N,8,1", .serial = SetupFd220, .type = 0x902, .variant = 1, .oneRequest = true,
         .lateMs = 750,
         .reads = "D01(1)=0"},
        // The touch panels take the host's frames and answer nothing.
        {.name = "dgus-panel", .about = "DGUS serial touch panel, A5 5A frames, never answers",
         .line = "115200,N,8,1", .serial = SetupAlarmUnit<qxsim::TouchPanel>, .type = 0xB00,
         .kept = "tbAlmGsm", .unread = true},
        {.name = "diwen-panel", .about = "Diwen serial touch panel, A5 5A frames, never answers",
         .line = "115200,N,8,1", .serial = SetupAlarmUnit<qxsim::TouchPanel>, .type = 0xB01,
         .kept = "none", .unread = true},
        // alarms=
        // The BLE scanner: a weight field holds 0 or 1 (equipment on the tag or not), below its low
        // limit of 100 either way.
        // passes=
        // Slot 7 has no tag: D13 and D14 are never read. The seventh tag (slot 8) is beyond the
        // six records of the first scan: until the second, its D15 and D16 hold no reading and
        // are passed over.
        // raises=
        // Every tag gone cold (8.00 C, below 12.00; the seventh tag's from the second scan on),
        // the weights below their limit as in the sound state.
        {.name = "ble-scanner",
         .about = "BLE scanner module, AT commands without line end, seven wireless tags",
         .line = "9600,N,8,1", .serial = SetupBle, .type = 0x90C,
         .alarms = "D02(2)<100,D04(4)<100,D06(6)<100,D08(8)<100,D10(10)<100,D12(12)<100,"
                   "D16(16)<100",
         .passes = "D13(13),D14(14),D15(15),D16(16)",
         .alarm = {"D01(1),D02(2),D03(3),D04(4),D05(5),D06(6),D07(7),D08(8),D09(9),D10(10),"
                   "D11(11),D12(12),D15(15),D16(16)", ":告警"},
         .refuse = {"AT", nullptr}, .lateMs = 660, .lateNetMs = 1650,
         .reads = "D01(1)=2529,D02(2)=1,D03(3)=2453,D04(4)=1,D05(5)=2605,D06(6)=1,D07(7)=2544,D08(8)=1,"
                  "D09(9)=2438,D10(10)=1,D11(11)=2458,D12(12)=1"},
        // The board's own inputs and contacts on its GPIO lines. raises=: every input pulled low.
        {.name = "dio", .about = "the board's eight digital inputs and two dry contacts (GPIO lines 18 and 17)",
         .type = 0x900,
         .alarm = {"D01(1),D02(2),D03(3),D04(4),D05(5),D06(6),D07(7),D08(8)", ":告警"},
         .gpio = SetupBoardLines,
         .reads = Reads({Points(1, 10, 0)})},
        // The board's alarm outputs: switched on the host's command; a poll samples the state
        // byte (GPIO line 18) into tbDio, no point state, no summary. No alarm rows.
        {.name = "almdo", .about = "the board's dry-contact alarm outputs, state byte on GPIO line 18",
         .type = 0xA02, .kept = "tbDio", .gpio = SetupBoardLines,
         .reads = "D01(1)=255"},
        {.name = "alarm-module",
         .about = "remote alarm module, AA-framed commands 01-33 (SMS, TTS, dialling, relays)",
         .line = "115200,N,8,1", .serial = SetupAlarmUnit<qxsim::AlarmModule>, .type = 0xA00,
         .kept = "none", .unread = true},
        {.name = "gsm-modem",
         .about = "GSM modem, AT commands ended by CR (ATZ, ATE0, +CSQ, +CPIN?, +COPS?, +CSCA?), "
                  "AT+CMGS with its '> ' prompt, the PDU ended by Ctrl-Z answered +CMGS",
         .line = "115200,N,8,1", .serial = SetupAlarmUnit<qxsim::GsmModem>, .type = 0xA01,
         .kept = "tbAlmGsm", .unread = true},
        // The same modem on a point of another Variant: its set-up asks no SIM state or operator.
        {.name = "gsm-modem-1",
         .about = "GSM modem on a point of Variant 1 (set-up without the SIM and operator queries)",
         .line = "115200,N,8,1", .serial = SetupAlarmUnit<qxsim::GsmModem>, .type = 0xA01, .variant = 1,
         .kept = "tbAlmGsm", .unread = true},
        {.name = "cdma-modem",
         .about = "CDMA modem, AT commands on CR LF lines, AT+CMGS with the message as hex text",
         .line = "115200,N,8,1", .serial = SetupAlarmUnit<qxsim::CdmaModem>, .type = 0xA09,
         .kept = "tbAlmGsm", .unread = true},
        {.name = "text-alarm",
         .about = "text-command alarm unit, csq() get_buzzer() send_sms(...) ... answered OK",
         .line = "115200,N,8,1", .serial = SetupAlarmUnit<qxsim::TextUnit>, .type = 0xA08,
         .kept = "tbAlmGsm", .unread = true,
         // Its poll asks csq() and get_buzzer(): the signal strength it answers, 18.
         .reads = "Signal(1)=18"},
        // alarms=
        // Door controller A: a card read or a door opened sets its "进出" row, whose limits take
        // any passage for an alarm.
        // raises=
        // A door forced and held open, reported on every poll.
        {.name = "card-a",
         .about = "door controller A, address 1, 34-byte '~' frames with a 16-bit sum (poll 1081)",
         .line = "9600,N,8,1", .serial = SetupCardA, .type = 0xD00,
         .alarms = "CardFound(17)!=0",
         .alarm = {"CardFound(17)", "有开门"}, .oneRequest = true,
         .lateNetMs = 2000,
         .reads = "CardId(1)=1207,Card(2)=312345,LogDate(3)=131990277,LogDate(4)=526602,St(5)=0,"
                  "Byte25(7)=1,Door(8)=1"},
        {.name = "card-k", .about = "card reader K, 0x7F ASCII-hex frames, ADR 01 CID1 80 (CID2 4A)",
         .line = "9600,N,8,1", .serial = SetupCardK, .type = 0xD01, .oneRequest = true,
         .reads = "Door(1)=1,LogDate(3)=32,LogDate(4)=20,LogDate(5)=3,LogDate(6)=5,LogDate(7)=8",
         .leaves = "Card(2) LogDate(8) LogDate(9)=the reader's latest event moves on every 30 s (TickEvent), "
                   "its card number, minute and second with it|"
                   "Info(10) Info(11) Info(12) Info(13) Info(14)=no values: a decoded reply sets the handler's "
                   "count of values to its 14 INFO bytes while it knows fields 1 to 9 only (-1 beyond)"},
        {.name = "card-t",
         .about = "door controller T, address 1, A6 frames with an 8-bit sum (poll 01, event 42)",
         .line = "9600,N,8,1", .serial = SetupCardT, .type = 0xD02, .oneRequest = true,
         .reads = "St(5)=0,Door(8)=17,Byte20(9)=9",
         .leaves = "Card(2) LogDate(3) LogDate(4)=the controller's latest event moves on every 30 s "
                   "(TickEvent), its card number and Unix time stamp with it; the stamp's date and time are "
                   "the host's local time, which its zone decides"},
        {.name = "card-w", .about = "door controller W, serial number 1, 64-byte packets (poll B0)",
         .line = "9600,N,8,1", .serial = SetupCardW, .type = 0xD03, .oneRequest = true, .lateNetMs = 2450},
        // raises=
        // A crowd of 430 inside (the summary gives the counts, no alarm caption).
        {.name = "people-counter",
         .about = "door people counter, address 1, 16-byte FA frames with XOR (a b c e f)",
         .line = "9600,N,8,1", .serial = SetupPeopleCounter, .type = 0xD04,
         .alarm = {"EEnum(3)", nullptr},
         .refuse = {"f", "EEnum(3)", true},
         .reads = "EEnum(3)=55",
         .leaves = "curEnter(1) curExport(2)=the day's counts of persons in and out, which the unit advances "
                   "while it runs (one in and one out every 10 s: their difference, EEnum, stays 55)"},
        // raises=
        // A reader of a serial number outside the allowed range.
        {.name = "rs485-reader",
         .about = "RS-485 card reader, address 1, serial 00012345, 09 'A' ASCII frames with XOR text",
         .line = "9600,N,8,1", .serial = SetupRs485Reader, .type = 0xD05,
         .alarm = {"idevSN(1)", nullptr},
         .refuse = {"F", nullptr},
         .lateNetMs = 2450,
         .reads = "idevSN(1)=12345,DevID(3)=3"},
        // The reachability check of a network target, the site's `host`. raises=: the target
        // offline.
        {.name = "netping", .about = "reachability by ping: the loopback answers its echo request",
         .type = 0xD07, .alarm = {"iPingState(1)", "离线"}, .port161 = true, .host = PingTarget,
         .reads = "iPingState(1)=1"},
        {.name = "netping-port",
         .about = "reachability of a TCP port by nmap (Variant 1): a loopback port that listens",
         .type = 0xD07, .variant = 1, .alarm = {"iPingState(1)", "离线"}, .host = PortTarget,
         .reads = "iPingState(1)=1"},
    };
    return kinds;
}

}  // namespace devsim
