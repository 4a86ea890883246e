// The UPS units devsim serves: their setup functions and their kinds.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DevsimKind.h"
#include "EdxUps.h"
#include "IIIUps.h"
#include "ModbusSlave.h"
#include "Q1Ups.h"
#include "SimDevice.h"
#include "SingleUps.h"
#include "SnmpUpsAgents.h"
#include "Ups9EBlock.h"
#include "UpsModbusMaps.h"
#include "YdtDevice.h"
#include "YdtUps.h"

namespace devsim {
namespace {

// The requests of a line protocol that begin with `text`: an LF that ends the line before
// (a "Q1\r\n" framed at its CR) is passed over, as the unit passes it over.
qxsim::RequestMatch LineStartsWith(const std::string& text) {
    return [text](const qxsim::Bytes& q) {
        size_t at = 0;
        while (at < q.size() && q[at] == '\n') at++;
        return q.size() - at >= text.size() && std::equal(text.begin(), text.end(), q.begin() + at);
    };
}

// The 0x81 0x88 request frames (EDX, 9E block protocol) that ask for data identifier `id`.
qxsim::RequestMatch Frame8188Of(uint8_t id) {
    return [id](const qxsim::Bytes& q) {
        return q.size() == 11 && q[0] == 0x81 && q[1] == 0x88 && q[4] == id;
    };
}

// A Q1-family UPS at rest: mains present, battery full, no fault bit set, its beeper enabled
// as delivered; in an alarm state on battery or on its bypass (qxsim::AlarmQ1Status; the QGS
// status of an online unit likewise, qxsim::AlarmQgsStatus). Sound, it serves the readings of
// kReadsQ1 and kReadsQgs: decimals a truncation loses (its cells float at 2.28 V, 2.3 V in the
// row's tenths). Marked, its temperature is fixed at the
// mark's value (tenths of a degree, 20.0 to 64.9). A point that reads its battery through a
// battery factor (Ext2, `Cells` in tenths: the cells one reading stands for) is marked on its
// cell voltage instead: 2.10 to 2.25 V floating, 1.70 to 1.80 V run down on battery, the
// point's battery voltage that many cells times the cell's, in tenths of a volt to the nearest.
template <int Cells = 0>
void SetupQ1Ups(qxsim::Device& dev, Running& r) {
    auto ups = std::make_shared<qxsim::Q1Ups>(qxsim::Q1Ups::kDefault);
    dev.SetFramer(qxsim::FrameByTerminator('\r'));
    dev.SetResponder(ups->AsResponder());
    r.model = ups;
    int tem = -1, cell = -1;  // cell: hundredths of a volt
    if (r.mark >= 0 && Cells > 0) {
        cell = r.alarm == 1 ? MarkValue(r.mark, 170, 180) : MarkValue(r.mark, 210, 225);
        r.marked = "Vbatt=" + std::to_string((cell * Cells + 50) / 100);
    } else if (r.mark >= 0) {
        tem = MarkValue(r.mark, 200, 649);
        r.marked = "Tem=" + std::to_string(tem);
    }
    qxsim::Q1Status s;
    s.vin = 230.4, s.vout = 229.6, s.hz = 50.1, s.vcell = 2.28, s.tem = 23.4;
    qxsim::QgsStatus g;
    g.vin = 231.2, g.fin = 50.1, g.vout = 229.6, g.fout = 49.9, g.vcell = 2.28, g.tem = 23.4;
    qxsim::AlarmQ1Status(s, r.alarm);
    qxsim::AlarmQgsStatus(g, r.alarm);
    if (tem >= 0) s.tem = g.tem = tem / 10.0;
    if (cell >= 0) s.vcell = g.vcell = cell / 100.0;
    ups->SetReply("Q1", s.Text());
    ups->SetReply("Q6", s.Text());
    ups->SetReply("QGS", g.Text());
    // Refusing: silent to Q2, the input voltages of phases 2 and 3.
    if (r.refuse) dev.Refuse(LineStartsWith("Q2\r"));
}

// The EDX UPS on mains at rest, one block per data identifier.
void SetupEdxUps(qxsim::Device& dev, Running& r) {
    auto ups = std::make_shared<qxsim::EdxUps>();
    // Identifier 0x42: output VA (bytes 5-6), current, frequency, power factor in hundredths
    // (0.86), output voltage (bytes 10-11): kReadsEdx.
    ups->SetData(0x42, {0, 0, 0xE8, 0x03, 4, 50, 86, 0xE6, 0});
    qxsim::AlarmEdxUps(*ups, r.alarm);
    ups->Serve(dev);
    // Refusing: silent to identifier 0x01, the alarm flags.
    if (r.refuse) dev.Refuse(Frame8188Of(0x01));
    r.model = ups;
}

// The III UPS at bus address 1 on mains at rest.
void SetupIIIUps(qxsim::Device& dev, Running& r) {
    auto ups = std::make_shared<qxsim::IIIUps>(1);
    // The measurement reply's words in tenths (kReadsIII): inputs, output, battery, DC bus,
    // output frequency; its battery reply says 100 %. The DC bus at 360.6 V (0E16) puts a 0x16,
    // the frame's end byte, inside the data (served cut right after it too).
    const uint8_t measure = 0x81;  // the measurement request's command
    const struct {
        int at;
        uint16_t v;
    } words[] = {{6, 2204}, {8, 2212}, {10, 2197}, {12, 2206}, {36, 2214}, {38, 3606}, {44, 501}};
    for (const auto& w : words) ups->SetWord(measure, w.at, w.v);
    qxsim::AlarmIIIUps(*ups, r.alarm);
    ups->Serve(dev);
    dev.SetEndBytes({0x16});
    // Refusing: silent to the measurement request (0x81), which carries the mains flag.
    if (r.refuse)
        dev.Refuse([](const qxsim::Bytes& q) { return q.size() == 8 && q[0] == 0xEA && q[5] == 0x81; });
    r.model = ups;
}

// A Symmetra UPS, Modbus unit 1: status registers 0-4, measurements 7-51, each as the sound
// unit keeps it (the readings its kind's reads= names).
void SetupSymmetra(qxsim::Device& dev, Running& r) {
    auto ups = std::make_shared<qxsim::ModbusSlave>(1);
    qxsim::SetSymmetraUps(*ups, ModelOf<qxsim::SymmetraUps, qxsim::AlarmSymmetraUps>(r));
    if (r.refuse) ups->Refuse(3, 0, 5);  // the status registers
    r.model = ups;
    qxsim::ServeModbusRtu(dev, *ups);
}

// A Galaxy 5000 three-phase UPS, Modbus unit 1: measurements 256-331, status 64-79.
void SetupGalaxy(qxsim::Device& dev, Running& r) {
    auto ups = std::make_shared<qxsim::ModbusSlave>(1);
    qxsim::SetGalaxyUps(*ups, ModelOf<qxsim::GalaxyUps, qxsim::AlarmGalaxyUps>(r));
    if (r.refuse) ups->Refuse(3, 64, 16);  // the status registers
    r.model = ups;
    qxsim::ServeModbusRtu(dev, *ups);
}

// A Hipulse U series UPS over YD/T 1363, address 1, VER 11, CID1 2A: CID2 41, E1, E3, 43.
void SetupHipulse(qxsim::Device& dev, Running& r) {
    auto ups = std::make_shared<qxsim::YdtDevice>(1, 0x2A, 0x11);
    qxsim::SetHipulseUps(*ups, ModelOf<qxsim::HipulseUps, qxsim::AlarmHipulseUps>(r));
    if (r.refuse) ups->Refuse(0x2A, 0x43);  // the state bytes
    r.model = ups;
    qxsim::ServeYdt(dev, *ups);
}

void SetApm(qxsim::YdtDevice& d, const qxsim::ApmFigures& f) { qxsim::SetApm150(d, f, false); }

// The refusals of the YD/T 1363 units of CID1 2A: the alarm bytes (CID2 44), the state bytes
// (CID2 43).
void RefuseAlarms44(qxsim::YdtDevice& d) { d.Refuse(0x2A, 0x44); }
void RefuseStates43(qxsim::YdtDevice& d) { d.Refuse(0x2A, 0x43); }

void SetupApm150(qxsim::Device& dev, Running& r) {
    SetupYdtUps<qxsim::ApmFigures, SetApm, qxsim::AlarmApm, RefuseAlarms44>(dev, r, 0x2A, 0x10);
}

void SetupITrust5k(qxsim::Device& dev, Running& r) {
    SetupYdtUps<qxsim::ITrust5kFigures, qxsim::SetITrust5k, qxsim::AlarmITrust5k, RefuseAlarms44>(
        dev, r, 0x2A, 0x21);
}

void SetupGxe(qxsim::Device& dev, Running& r) {
    SetupYdtUps<qxsim::GxeFigures, qxsim::SetGxe, qxsim::AlarmGxe, RefuseStates43>(dev, r, 0x2A, 0x21);
}

// The AHP unit over YD/T 1363 holds the data group it is set to (1 as delivered; a point's
// Variant above 0 names it): a CID1 40 request for another group is refused with RTN 06
// (invalid data), as the unit does.
template <int Group>
void SetupAhpYdt(qxsim::Device& dev, Running& r) {
    auto ups = std::make_shared<qxsim::YdtDevice>(1, 0x40, 0x21);
    qxsim::SetAhpYdt(*ups, ModelOf<qxsim::AhpYdtFigures, qxsim::AlarmAhpYdt>(r));
    if (r.refuse) ups->Refuse(0x40, 0x44);  // the alarm states
    qxsim::ServeYdt(dev, *ups);
    qxsim::YdtDevice* unit = ups.get();
    dev.SetResponder([unit](const qxsim::Bytes& request, qxsim::Fault fault, qxsim::Reply& reply) {
        const std::string f(request.begin(), request.end());
        // ~ VER ADR CID1 CID2 LENGTH INFO: the group is INFO's first byte.
        if (f.size() >= 19 && f[0] == '~' && f.compare(5, 2, "40") == 0 && f.compare(7, 2, "4F") != 0 &&
            strtol(f.substr(13, 2).c_str(), nullptr, 16) != Group) {
            unit->Handle(f);  // the request is heard
            const std::string refused = qxsim::YdtFrame(unit->Version(), 1, 0x40, 0x06, "");
            reply.data.assign(refused.begin(), refused.end());
            return true;
        }
        const std::string r = unit->Handle(f, fault == qxsim::Fault::BadCheck ? qxsim::YdtFault::BadChecksum
                                                                              : qxsim::YdtFault::None);
        if (r.empty()) return false;
        reply.data.assign(r.begin(), r.end());
        reply.faultDone = fault == qxsim::Fault::BadCheck;
        return true;
    });
    r.model = ups;
}

// The AHP UPS over Modbus RTU, unit 1.
void SetupAhpModbus(qxsim::Device& dev, Running& r) {
    auto ups = std::make_shared<qxsim::ModbusSlave>(1);
    qxsim::SetAhpUps(*ups, ModelOf<qxsim::AhpUpsRegs, qxsim::AlarmAhpUps>(r));
    qxsim::ServeModbusRtu(dev, *ups);
    r.model = ups;
}

// The Modbus RTU UPS units, unit 1, on mains with nothing wrong, in the tenths their
// registers hold (kReadsModbusUps): three input phases about 230 V, the output at 229.6 V,
// 50.1 Hz in and 49.9 Hz out, a full battery of 272.4 V with 45.2 minutes left, 35 % load; in
// an alarm state as qxsim::AlarmUpsReadings lays them.
qxsim::UpsReadings UpsAtRest() {
    qxsim::UpsReadings u;
    u.vin1 = 2304, u.vin2 = 2312, u.vin3 = 2297;
    u.vout = 2296, u.v2 = 2301, u.v3 = 2293;
    u.aout = 123, u.aed = 118, u.v4 = 121;
    u.fin = 501, u.fout = 499;
    u.pout = 350;
    u.vbatt = 2724;
    u.pbatt = 1000;
    u.mbatt = 452;
    u.tem = 234;
    u.ved = 2300, u.vaed = 100, u.vdc = 2400, u.fed = 500;
    return u;
}

qxsim::UpsReadings UpsIn(const Running& r) {
    qxsim::UpsReadings u = UpsAtRest();
    qxsim::AlarmUpsReadings(u, r.alarm);
    return u;
}

// A UPS over Modbus RTU, unit 1, whose registers `lay` sets for the device's state.
void ServeUps(qxsim::Device& dev, Running& r,
              const std::function<void(qxsim::ModbusSlave&, const Running&)>& lay) {
    auto slave = std::make_shared<qxsim::ModbusSlave>(1);
    lay(*slave, r);
    r.model = slave;
    qxsim::ServeModbusRtu(dev, *slave);
}

void SetupUpsGx(qxsim::Device& dev, Running& r) {
    ServeUps(dev, r, [](qxsim::ModbusSlave& s, const Running& r) {
        qxsim::SetUpsGx(s, UpsIn(r));
        if (r.refuse) s.Refuse(3, 1, 56);  // the readings
    });
}

void SetupUpsHr7000(qxsim::Device& dev, Running& r) {
    ServeUps(dev, r, [](qxsim::ModbusSlave& s, const Running& r) {
        qxsim::SetUpsHr7000(s, UpsIn(r), qxsim::AlarmUpsHr7000Fault(r.alarm));
    });
}

void SetupUpsIpGuard(qxsim::Device& dev, Running& r) {
    ServeUps(dev, r, [](qxsim::ModbusSlave& s, const Running& r) {
        bool inputs[21] = {};
        qxsim::AlarmUpsIpGuardInputs(inputs, r.alarm);
        qxsim::SetUpsIpGuard(s, UpsIn(r), inputs);
        // Refusing: the input states 17-37 (function 2), illegal data address.
        if (r.refuse) s.Refuse(2, 17, 21);
    });
    qxsim::ServeUpsIpGuard(dev, *std::static_pointer_cast<qxsim::ModbusSlave>(r.model));
}

// The 9E on mains with nothing wrong, in the tenths its registers hold: three input phases,
// three output phases and their currents, 50 Hz, its battery a string of 16 blocks floating at
// 218.4 V (within its battery voltage row, 200.0-235.0 V) and full.
qxsim::UpsReadings Ups9EIn(const Running& r) {
    qxsim::UpsReadings u;
    u.vin1 = 2304, u.vin2 = 2312, u.vin3 = 2297;
    u.vout = 2204, u.v2 = 2209, u.v3 = 2197;
    u.aout = 102, u.aed = 114, u.v4 = 127;
    u.fin = u.fout = 500;
    u.vbatt = 2184, u.pbatt = 1000, u.mbatt = 453, u.tem = 250;
    qxsim::AlarmUpsReadings(u, r.alarm);
    return u;
}

void SetupUps9E(qxsim::Device& dev, Running& r) {
    ServeUps(dev, r, [](qxsim::ModbusSlave& s, const Running& r) {
        qxsim::SetUps9E(s, Ups9EIn(r), qxsim::AlarmUps9EBits(r.alarm));
        if (r.refuse) s.Refuse(2, 1128, 8);  // the inputs of the flags b7 to b3
    });
}

void SetupUpsHtxx(qxsim::Device& dev, Running& r) {
    ServeUps(dev, r, [](qxsim::ModbusSlave& s, const Running& r) {
        // kReadsHtxx: tenths, the frequencies in hundredths of a hertz (49.96 Hz is 50.0 in the
        // rows' tenths, 50.07 Hz 50.1).
        qxsim::UpsExReadings u = {{2304, 2312, 2297}, {121, 118, 124}, {5007, 5004, 4996},
                                  {2296, 2301, 2293}, {123, 119, 126}, {4996, 5003, 5007}};
        u.vbatt = 2724;
        u.pbatt = 1000;
        u.mbatt = 452;  // 45.2 minutes
        u.tem = 234;
        u.states[0] = 1;  // b15: battery connected
        qxsim::AlarmUpsHtxx(u, r.alarm);
        qxsim::SetUpsHtxx(s, u);
        if (r.refuse) s.Refuse(4, 83, 57);  // the state words
    });
}

// The 9E on its block protocol: readings in the units it sends (frequencies in hertz, battery
// voltage in volts: its string of 16 blocks floating at 218 V).
void SetupUps9EBlock(qxsim::Device& dev, Running& r) {
    auto ups = std::make_shared<qxsim::Ups9EBlock>();
    qxsim::UpsReadings u = Ups9EIn(r);
    u.fin /= 10;
    u.fout /= 10;
    u.vbatt /= 10;
    ups->SetReadings(u, qxsim::AlarmUps9EBits(r.alarm));
    dev.SetFramer(qxsim::Ups9EBlock::RequestFramer());
    dev.SetResponder(ups->AsResponder());
    // Refusing: silent to identifier 0x01, the mains flag.
    if (r.refuse) dev.Refuse(Frame8188Of(0x01));
    r.model = ups;
}

// The single-phase UPS of small protocols, at rest on mains.
void SetupNmygUps(qxsim::Device& dev, Running& r) {
    auto ups = std::make_shared<qxsim::Q1Ups>(qxsim::Q1Ups::kNmyg);
    qxsim::AlarmNmygUps(*ups, r.alarm);
    dev.SetFramer(qxsim::FrameByTerminator('\r'));
    dev.SetResponder(ups->AsResponder());
    r.model = ups;
    // Refusing: silent to RN, the one request whose answer the poll does not need.
    if (r.refuse) dev.Refuse(LineStartsWith("RN\r"));
}

void SetupSentryUps(qxsim::Device& dev, Running& r) {
    auto ups = std::make_shared<qxsim::SentryUps>();
    ups->Set(ModelOf<qxsim::SentryUps::Readings, qxsim::AlarmSentryUps>(r));
    dev.SetFramer(qxsim::FrameByLength(1));
    dev.SetResponder(ups->AsResponder());
    r.model = ups;
}

void SetupLinkUps(qxsim::Device& dev, Running& r) {
    auto ups = std::make_shared<qxsim::ModbusSlave>(1);
    qxsim::SetLinkUps(*ups, ModelOf<qxsim::LinkUps, qxsim::AlarmLinkUps>(r));
    // Refusing: the alarm word, register 0, illegal data address.
    if (r.refuse) ups->Refuse(3, 0, 1);
    r.model = ups;
    qxsim::ServeModbusRtu(dev, *ups);
}

void SetupSmartUps(qxsim::Device& dev, Running& r) {
    auto ups = std::make_shared<qxsim::SmartUps>();
    // kReadsSmart: decimals a truncation to the rows' tenths loses.
    const char* const sound[][2] = {
        {"B", "27.46"}, {"L", "230.4"}, {"O", "229.8"}, {"F", "50.06"}, {"P", "041.3"}};
    for (const auto& a : sound) ups->SetAnswer(a[0][0], a[1]);
    qxsim::AlarmSmartUps(*ups, r.alarm);
    // Refusing: the status query answered "NA", the unit's answer for what it does not have.
    if (r.refuse) ups->SetAnswer('Q', "NA");
    dev.SetFramer(qxsim::FrameByLength(1));
    dev.SetResponder(ups->AsResponder());
    r.model = ups;
}

// A SANTAK UPS in the form its Variant asks for (qxsim::SetSantakUps): an online unit on
// mains at rest, its beeper enabled, serving kReadsSantak...; in an alarm state on battery
// with its battery low, or failed over to its bypass (qxsim::AlarmSantakStatus).
template <int Variant>
void SetupSantakUps(qxsim::Device& dev, Running& r) {
    auto ups = std::make_shared<qxsim::Q1Ups>(qxsim::Q1Ups::kSantak);
    dev.SetFramer(qxsim::FrameByTerminator('\r'));
    dev.SetResponder(ups->AsResponder());
    r.model = ups;
    qxsim::SantakStatus s;
    s.vin[0] = 220.4, s.vin[1] = 221.3, s.vin[2] = 219.7;
    s.vout[0] = 220.6;
    s.fin = s.fout = 50.1;  // the Q6 and Q3GS forms send whole hertz: 50
    s.vbatt = 272.4, s.tem = 23.4;
    qxsim::AlarmSantakStatus(s, r.alarm);
    qxsim::SetSantakUps(*ups, s, Variant);
    // Refusing (the form of Variant 1, whose flags come alone): silent to WA.
    if (r.refuse) dev.Refuse(LineStartsWith("WA\r"));
}

// The GXGD UPS (Q1 or Q6 status alone): an online unit at rest, its beeper enabled, serving
// kReadsGxgd (its cells float at 2.28 V, twelve of them, the point's Ext1 12000, 27.4 V); in
// an alarm state as the Q1 unit (qxsim::AlarmQ1Status).
void SetupGxgdUps(qxsim::Device& dev, Running& r) {
    auto ups = std::make_shared<qxsim::Q1Ups>(qxsim::Q1Ups::kGxgd);
    dev.SetFramer(qxsim::FrameByTerminator('\r'));
    dev.SetResponder(ups->AsResponder());
    r.model = ups;
    qxsim::Q1Status s = qxsim::GxgdStatus();
    s.vin = 230.4, s.vout = 229.8, s.hz = 49.9, s.vcell = 2.28, s.tem = 23.4;
    qxsim::AlarmQ1Status(s, r.alarm);
    ups->SetReply("Q1", s.Text());
    ups->SetReply("Q6", s.Text());
}

// The Emerson UPS over YD/T 1363, address 1, in the profile of its Variant
// (qxsim::SetEmersonUps), in an alarm state as qxsim::AlarmEmersonUps lays it.
template <int Variant>
void SetupEmersonUps(qxsim::Device& dev, Running& r) {
    auto ups = std::make_shared<qxsim::YdtDevice>(1, 0x2A, qxsim::EmersonUpsVer(Variant));
    qxsim::SetEmersonUps(*ups, ModelOf<qxsim::EmersonUps, qxsim::AlarmEmersonUps>(r), Variant);
    // Refusing: the state bytes (CID2 43); Variant 3, whose states come with its outputs, its
    // bypass (CID2 82).
    if (r.refuse) ups->Refuse(0x2A, Variant == 3 ? 0x82 : 0x43);
    qxsim::ServeYdt(dev, *ups);
    r.model = ups;
}

// The object an SNMP UPS agent lacks when it refuses (the kind's "refuse" state): the state
// or a fault flag the driver GETs alone, or, for an agent without either, its input table.
const char* SnmpUpsRefused(qxsim::SnmpUpsModel m) {
    switch (m) {
    case qxsim::SnmpUpsModel::PowerNet:
    case qxsim::SnmpUpsModel::PowerNet3: return ".1.3.6.1.4.1.318.1.1.1.11.1.1.0";
    case qxsim::SnmpUpsModel::Zh20klFirst: return ".1.3.6.1.4.1.30966.1.8.1.0";
    case qxsim::SnmpUpsModel::Zh20klSecond: return ".1.3.6.1.4.1.45514.2.3.1.0";
    case qxsim::SnmpUpsModel::MgG5000: return ".1.3.6.1.4.1.705.1.6.3.0";
    case qxsim::SnmpUpsModel::Ita1620k: return ".1.3.6.1.4.1.13400.2.27.2.1.1.0";
    case qxsim::SnmpUpsModel::Webpow: return ".1.3.6.1.4.1.2468.1.2.1.1.3.3.1";
    case qxsim::SnmpUpsModel::Ita0510k: break;  // one request of all its objects
    }
    return nullptr;
}

// The SNMP UPS agents (snmpd serving qxsim::SnmpUpsObjects): the device's state is the
// agent's: sound, "alarm" or "alarm2"; refusing, without the object SnmpUpsRefused names.
template <qxsim::SnmpUpsModel M>
std::vector<SnmpObject> SnmpUpsAgent(const Running& r) {
    std::vector<SnmpObject> out;
    for (const auto& o : qxsim::SnmpUpsObjects(M, r.alarm)) out.push_back({o.oid, o.type, o.value});
    if (r.refuse && SnmpUpsRefused(M)) qxsim::SnmpDrop(out, SnmpUpsRefused(M));
    return out;
}

// What each sound SNMP UPS agent serves (qxsim::SnmpUpsObjects, state 0), in its rows' units:
// tenths of a volt, an ampere, a hertz, a degree, a percent and a minute (hundredths for the
// ITA 5-10k's own rows), the flags as their codes. Whole units of an agent are times ten
// (230 V is 2300), an agent's hundredths are its nearest tenths (230.06 V is 2301), a run time
// is its minutes (TimeTicks of 724000 are 120.67 minutes, 1207; 1234 s are 206).
#define SNMP3_FREQ500 "Fin1(13)=500,Fin2(14)=500,Fin3(15)=500,Fout1(16)=500,Fout2(17)=500,Fout3(18)=500"
#define SNMP3_VOUT(v) "Vout1(4)=" v ",Vout2(5)=" v ",Vout3(6)=" v
#define SNMP3_BYPASS(v, f) "VB1(55)=" v ",VB2(56)=" v ",VB3(57)=" v ",FB1(61)=" f ",FB2(62)=" f ",FB3(63)=" f
// The PowerNet unit's battery: 27 V floating (270) at 100 % charge (1000). Its flags carry
// nothing for b3, b1 and b0, which the handler keeps at 0 unread.
const char kReadsPowerNet[] =
    "Vin1(1)=2300,Fin(4)=500,Vout(5)=2300,Aout(6)=20,Fout(7)=500,Pout(8)=350,b7(11)=0,b6(12)=0,"
    "b5(13)=0,b4(14)=0,b2(16)=0,Vbatt(19)=270,Pbatt(20)=1000";
const char kReadsIta0510k[] =
    "Vin1(1)=23010,Vin2(2)=22980,Vin3(3)=23050,Fin(4)=5000,Vout(5)=22000,Aout(6)=1590,Fout(7)=5000,"
    "Pout(8)=3500,Vbatt(19)=2400,Pbatt(20)=1000,Fed(26)=5000,V1(27)=320,V2(28)=350,V3(29)=23000,V4(30)=0";
const char kReadsZh20klFirst[] =
    "Vin1(1)=2300,Vin2(2)=2310,Vin3(3)=2320," SNMP3_VOUT("2300") "," SNMP3_FREQ500 ",Tem(22)=250,"
    "b9(30)=0,b8(31)=0,b7(32)=0,b6(33)=0,b5(34)=0,b4(35)=0,b3(36)=0,b2(37)=0,b1(38)=0,b0(39)=0,"
    "Vbatt(40)=4320,Pbatt(41)=1000,Mbatt(42)=450," SNMP3_BYPASS("2300", "500");
const char kReadsZh20klSecond[] =
    "Vin1(1)=2300,Vin2(2)=2303,Vin3(3)=2306," SNMP3_VOUT("2300") ",Iin1(7)=102,Iin2(8)=103,Iin3(9)=104,"
    "Iout1(10)=101,Iout2(11)=102,Iout3(12)=103," SNMP3_FREQ500 ",Tem(22)=250,b14(25)=0,b13(26)=0,"
    "b12(27)=0,b11(28)=0,b10(29)=0,b9(30)=0,b8(31)=0,b7(32)=0,b6(33)=0,b5(34)=0,b4(35)=0,b3(36)=0,"
    "b2(37)=0,b1(38)=0,b0(39)=0,Vbatt(40)=4320,Pbatt(41)=1000,Mbatt(42)=452," SNMP3_BYPASS("2300", "500")
    ",IB1(58)=0,IB2(59)=0,IB3(60)=0";
// Its fault objects answer no (2), the input failure cause none (1).
const char kReadsMgG5000[] =
    "Vin1(1)=2300,Vin2(2)=2303,Vin3(3)=2306," SNMP3_VOUT("2300") ",Iin1(7)=86,Iin2(8)=87,Iin3(9)=88,"
    "Iout1(10)=87,Iout2(11)=88,Iout3(12)=89," SNMP3_FREQ500 ",Tem(22)=250,b11(28)=2,b10(29)=2,b9(30)=2,"
    "b8(31)=2,b7(32)=2,b6(33)=2,b5(34)=2,b4(35)=2,b3(36)=2,b2(37)=2,b1(38)=1,b0(39)=2,Vbatt(40)=4320,"
    "Pbatt(41)=1000,Mbatt(42)=206";
// 230.06, 230.26, 230.46 V in; 229.87 V out; 9.05-9.07 A in and 8.96-8.98 A out; 49.98 Hz in,
// 50.03 Hz on the bypass; 25.47 degrees; 45.37 minutes; its state 3.
const char kReadsIta1620k[] =
    "Vin1(1)=2301,Vin2(2)=2303,Vin3(3)=2305," SNMP3_VOUT("2299") ",Iin1(7)=91,Iin2(8)=91,Iin3(9)=91,"
    "Iout1(10)=90,Iout2(11)=90,Iout3(12)=90," SNMP3_FREQ500 ",Tem(22)=255,b0(39)=3,Vbatt(40)=4320,"
    "Pbatt(41)=1000,Mbatt(42)=454," SNMP3_BYPASS("2302", "500");
const char kReadsPowerNet3[] =
    "Vin1(1)=2300,Vin2(2)=2310,Vin3(3)=2320," SNMP3_VOUT("2300") ",Iin1(7)=89,Iin2(8)=90,Iin3(9)=91,"
    "Iout1(10)=88,Iout2(11)=89,Iout3(12)=90," SNMP3_FREQ500 ",Tem(22)=250,b7(32)=0,b6(33)=0,b5(34)=0,"
    "b4(35)=0,b2(37)=0,Vbatt(40)=2180,Pbatt(41)=1000,Mbatt(42)=1207";
const char kReadsWebpow[] =
    "Vin1(1)=2300,Vin2(2)=2310,Vin3(3)=2320," SNMP3_VOUT("2300") ",Iin1(7)=89,Iin2(8)=90,Iin3(9)=91,"
    "Iout1(10)=88,Iout2(11)=89,Iout3(12)=90," SNMP3_FREQ500 ",Tem(22)=250,Vbatt(40)=4320,Pbatt(41)=1000,"
    "Mbatt(42)=450," SNMP3_BYPASS("2300", "500") ",IB1(58)=0,IB2(59)=0,IB3(60)=0";
#undef SNMP3_FREQ500
#undef SNMP3_VOUT
#undef SNMP3_BYPASS

// ---- upsb: the East, the iTrust paths and the APM150 of Variant 0.

// The APM150 of Variant 0: its E1, E7 and 44 replies without the leading DATAFLAG byte.
void SetApmVariant0(qxsim::YdtDevice& d, const qxsim::ApmFigures& f) { qxsim::SetApm150(d, f, true); }
void SetupApm150Variant0(qxsim::Device& dev, Running& r) {
    SetupYdtUps<qxsim::ApmFigures, SetApmVariant0, qxsim::AlarmApm, RefuseAlarms44>(dev, r, 0x2A, 0x10);
}

// The iTrust TV and NX: the APM150's replies, its alarm bytes read as the iTrust's own
// (qxsim::AlarmITrust).
void SetupITrust(qxsim::Device& dev, Running& r) {
    SetupYdtUps<qxsim::ApmFigures, SetApm, qxsim::AlarmITrust, RefuseAlarms44>(dev, r, 0x2A, 0x10);
}

// The iTrust demonstration unit: its poll asks nothing and shows fixed values, so it has no
// alarm state; the unit behind it is an iTrust at rest.
void SetupITrustTest(qxsim::Device& dev, Running& r) {
    SetupYdtUps<qxsim::ApmFigures, SetApm>(dev, r, 0x2A, 0x10);
}

// The East UPS on mains at rest, its beeper enabled; in an alarm state on battery or on its
// bypass (qxsim::AlarmEastUps).
void SetupEastUps(qxsim::Device& dev, Running& r) {
    auto ups = std::make_shared<qxsim::Q1Ups>(qxsim::Q1Ups::kEast);
    // kReadsEast: its battery of 27.46 V is 27.5 V in the row's tenths, its capacity 95.7 %.
    qxsim::EastFigures f;
    f.vin = 230.4, f.vout = 229.6, f.hz = 50.1, f.vbatt = 27.46, f.tem = 23.4;
    f.pbatt = 95.7, f.fout = 49.9, f.vin2 = 231.2, f.vin3 = 229.7;
    qxsim::AlarmEastUps(f, r.alarm);
    qxsim::SetEastUps(*ups, f);
    dev.SetFramer(qxsim::FrameByTerminator('\r'));
    dev.SetResponder(ups->AsResponder());
    r.model = ups;
    // Refusing: silent to G1, the battery's capacity and remaining time.
    if (r.refuse) dev.Refuse(LineStartsWith("G1\r"));
}

// ---- reads= of the text, byte and Modbus single-phase units and the HTxx, each worked out
// from what the sound unit sends and its row's divisor: tenths of a volt, an ampere, a hertz
// and a per cent (a load in whole per cent times ten), to the nearest; flags as sent.

// The Q1 status of the default handler (SetupQ1Ups): 230.4 V in, 229.6 V out, 12 % load,
// 50.1 Hz, cells at 2.28 V (2.3 V; twelve of them, Ext2 120, 27.36 V: 27.4 V), 23.4 degrees, a
// standby unit (b3) with its beeper enabled (b0): its status characters 00001001 packed, 9.
// Every status form is followed by the unit's Q2 (phases 2 and 3 at 231.5 V and 232.0 V) and,
// once, its rating F (220.0 V, 4 A: 880 VA in tens, a 24.0 V battery, 50.0 Hz).
#define Q1_RATING_READS                                                                        \
    "Vin2(2)=2315,Vin3(3)=2320,Tem(9)=234,Ved(22)=2200,Aed(23)=40,VAed(24)=88,Vdc(25)=240,"     \
    "Fed(26)=500,"
#define Q1_READS(vbatt)                                                                       \
    "Vin1(1)=2304,Fin(4)=501,Vout(5)=2296,Aout(6)=120,Fout(7)=501,b7(11)=0,b6(12)=0,b5(13)=0,"  \
    "b4(14)=0,b3(15)=1,b2(16)=0,b1(17)=0,b0(18)=1,Vbatt(19)=" vbatt "," Q1_RATING_READS "status(10)=9"
const char kReadsQ1[] = Q1_READS("23");
const char kReadsQ1Cells[] = Q1_READS("274");
#undef Q1_READS
// Its QGS status: 231.2 V and 50.1 Hz in, 229.6 V and 49.9 Hz out, 15 % load, 2.28 V cells, an
// online unit with its beeper enabled (00000001: 1).
const char kReadsQgs[] =
    "Vin1(1)=2312,Fin(4)=501,Vout(5)=2296,Aout(6)=150,Fout(7)=499,b7(11)=0,b6(12)=0,b5(13)=0,"
    "b4(14)=0,b3(15)=0,b2(16)=0,b1(17)=0,b0(18)=1,Vbatt(19)=23," Q1_RATING_READS "status(10)=1";
#undef Q1_RATING_READS
// The read-once marks of the handlers that ask a unit's rating (F) and identity (I) once.
#define LEAVES_READ_ONCE                                                                        \
    "IdentRead(34)=the handler's mark that the unit's identity, asked once, has been read: no "    \
    "reading of the unit|RatingRead(35)=the handler's mark that the unit's rating, asked once, "   \
    "has been read: no reading of the unit"
// The flags of an online unit with its beeper enabled.
#define ONLINE_BEEPER "b7(11)=0,b6(12)=0,b5(13)=0,b4(14)=0,b3(15)=0,b2(16)=0,b1(17)=0,b0(18)=1"
// SANTAK (SetupSantakUps): 220.4, 221.3 and 219.7 V in, 220.6 V out, 12 A, 50.1 Hz (the Q6
// and Q3GS forms send whole hertz, 50), its battery at 272.4 V and 100 %, its status
// characters 00000001 packed (1); its battery time of 1.2 hours in hundredths of an hour where
// the form sends hours (Q2, QA), 45 minutes as sent by Q6; the room at 23.4 degrees where the
// form sends it (Q2). A unit of Variant 4 and up sends no flags, frequency or capacity.
#define SANTAK_PHASES "Vin2(2)=2213,Vin3(3)=2197,"
const char kReadsSantak[] = "Vin1(1)=2204," SANTAK_PHASES "Vout(5)=2206,Aout(6)=120,Fout(7)=501," ONLINE_BEEPER
                            ",status(10)=1,Vbatt(19)=2724,Pbatt(20)=1000,Mbatt(21)=120";
const char kReadsSantakQ2[] = "Vin1(1)=2204," SANTAK_PHASES "Vout(5)=2206,Aout(6)=120,Fout(7)=501,Tem(9)=234,"
                              ONLINE_BEEPER ",status(10)=1,Vbatt(19)=2724,Pbatt(20)=1000,Mbatt(21)=120";
const char kReadsSantakQ6[] = "Vin1(1)=2204," SANTAK_PHASES "Fin(4)=501,Vout(5)=2206,Aout(6)=120,Fout(7)=500,"
                              ONLINE_BEEPER ",status(10)=1,Vbatt(19)=2724,Pbatt(20)=1000,Mbatt(21)=45";
const char kReadsSantakQ3gs[] = "Vin1(1)=2204," SANTAK_PHASES "Fin(4)=501,Vout(5)=2206,Aout(6)=120,Fout(7)=500,"
                                ONLINE_BEEPER ",status(10)=1,Vbatt(19)=2724";
const char kReadsSantak4[] = "Vin1(1)=2204," SANTAK_PHASES "Vout(5)=2206,Aout(6)=120,Vbatt(19)=2724";
#undef SANTAK_PHASES
// GXGD (SetupGxgdUps): 230.4 V in, 229.8 V out, 49.9 Hz, 12 % load, 27.4 V, 23.4 degrees, its
// status characters 00000001 packed (1).
const char kReadsGxgd[] = "Vin1(1)=2304,Fin(4)=499,Vout(5)=2298,Aout(6)=120,Fout(7)=499,Tem(9)=234,"
                          ONLINE_BEEPER ",status(10)=1,Vbatt(19)=274";
// East (SetupEastUps): the Q1 status as the default handler's unit at 50.1 Hz and 23.4
// degrees, its status characters 00000001 packed (1); of G1 its battery's 95.7 % and 45.0
// minutes, the 2.5 it sends third (v4) and the output frequency (49.9 Hz); of G3 phases 2 and 3
// at 231.2 V and 229.7 V, the 1.0, 2.0 and 3.0 it sends after them (v1, v2, v3) and its load
// (35 %); its battery of 27.46 V; once, its rating F (220.0 V, 4 A: 880 VA in tens, a 24.0 V
// battery, 50.0 Hz).
const char kReadsEast[] = "Vin1(1)=2304,Vin2(2)=2312,Vin3(3)=2297,Fin(4)=501,Vout(5)=2296,Aout(6)=120,"
                          "Fout(7)=499,Pout(8)=350,Tem(9)=234,status(10)=1," ONLINE_BEEPER
                          ",Vbatt(19)=275,Pbatt(20)=957,Mbatt(21)=450,Ved(22)=2200,Aed(23)=40,VAed(24)=88,"
                          "Vdc(25)=240,Fed(26)=500,v1(27)=10,v2(28)=20,v3(29)=30,v4(30)=25";
#undef ONLINE_BEEPER
// Smart (SetupSmartUps): L 230.4, O 229.8, F 50.06 Hz, P 41.3 % (also the current's field),
// status 08 (on line), B 27.46 V, f 100.0 %, j 42 minutes, C 31.5 degrees, g 24 (whole), M
// 235.0 and N 196.0 (v1, v2). Fin is no reading of the unit.
const char kReadsSmart[] =
    "Vin1(1)=2304,Vout(5)=2298,Aout(6)=413,Fout(7)=501,Pout(8)=413,Tem(9)=315,status(10)=8,B7(11)=0,"
    "B6(12)=0,B5(13)=0,B4(14)=0,B3(15)=1,Vbatt(19)=275,Pbatt(20)=1000,Mbatt(21)=42,Vdc(25)=24,"
    "v1(27)=2350,v2(28)=1960";
// EDX (qxsim::EdxUps, SetupEdxUps): whole units times ten; mains present, charging, output
// on; 1000 VA at a power factor of 0.86 (0.9 in its row's tenths).
const char kReadsEdx[] =
    "Vin1(1)=2300,Fin(4)=500,Vout(5)=2300,Aout(6)=40,Fout(7)=500,Pout(8)=350,status(10)=1,"
    "B7(11)=1,B6(12)=0,B5(13)=1,B4(14)=1,B3(15)=0,B2(16)=0,B1(17)=0,B0(18)=0,Vbatt(19)=2200,"
    "Pbatt(20)=1000,v1(27)=0,v2(28)=2300,v3(29)=10000,v4(30)=9";
// III (SetupIIIUps): its words in tenths, its capacity of 100 % in the row's tenths: the
// input phases 2 and 3 (221.2 V, 219.7 V), the output phases 2 and 3 (v2, v3: 221.0 V,
// 219.0 V), the output currents of phases 1 to 3 (Aout, Aed, v4: 5.2 A, 4.8 A, 5.0 A), the DC
// bus (Vdc, 360.6 V).
const char kReadsIII[] = "Vin1(1)=2204,Vin2(2)=2212,Vin3(3)=2197,Vout(5)=2206,Aout(6)=52,Fout(7)=501,b7(11)=0,"
                         "Vbatt(19)=2214,Pbatt(20)=1000,Aed(23)=48,Vdc(25)=3606,v2(28)=2210,v3(29)=2190,"
                         "v4(30)=50";
// The Modbus units (UpsAtRest): their registers in tenths as sent; the IPGuard's flags all
// clear, its battery time in tenths of a minute. The GX and HR7000 read the output phases 2
// and 3 (v2, v3: 230.1 V, 229.3 V) and their currents (Aed, v4: 11.8 A, 12.1 A), the room at
// 23.4 degrees, the battery (272.4 V, 100 %, 45.2 minutes); the IPGuard its rating registers
// (230.0 V, 11.8 A, VAed 100 as sent, a 240.0 V battery, 50.0 Hz) and the room.
#define MODBUS_UPS_READS "Vin1(1)=2304,Fin(4)=501,Vout(5)=2296,Aout(6)=123,Fout(7)=499"
#define MODBUS_UPS_PHASES                                                                      \
    ",Vin2(2)=2312,Vin3(3)=2297,Tem(9)=234,Vbatt(19)=2724,Pbatt(20)=1000,Mbatt(21)=452,Aed(23)=118," \
    "v2(28)=2301,v3(29)=2293,v4(30)=121"
const char kReadsGx[] = MODBUS_UPS_READS MODBUS_UPS_PHASES;
const char kReadsHr7000[] = MODBUS_UPS_READS MODBUS_UPS_PHASES ",b4(14)=0";
#undef MODBUS_UPS_PHASES
const char kReadsIpGuard[] =
    MODBUS_UPS_READS ",Vin2(2)=2312,Vin3(3)=2297,Pout(8)=350,b7(11)=0,b6(12)=0,b5(13)=0,b4(14)=0,"
    "b3(15)=0,b2(16)=0,b1(17)=0,b0(18)=0,Vbatt(19)=2724,Pbatt(20)=1000,Mbatt(21)=452,Tem(9)=234,"
    "Ved(22)=2300,Aed(23)=118,VAed(24)=100,Vdc(25)=2400,Fed(26)=500";
#undef MODBUS_UPS_READS
// HTxx (SetupUpsHtxx): tenths, its frequencies of 50.07, 50.04 and 49.96 Hz in and 49.96,
// 50.03 and 50.07 Hz out to the nearest tenth; the battery connected (b15), no other state:
// the sixteen words packed, b15 times 2^15 (32768).
const char kReadsHtxx[] =
    "status(23)=32768,Vin1(1)=2304,Vin2(2)=2312,Vin3(3)=2297,Vout1(4)=2296,Vout2(5)=2301,Vout3(6)=2293,Iin1(7)=121,"
    "Iin2(8)=118,Iin3(9)=124,Iout1(10)=123,Iout2(11)=119,Iout3(12)=126,Fin1(13)=501,Fin2(14)=500,"
    "Fin3(15)=500,Fout1(16)=500,Fout2(17)=500,Fout3(18)=501,Tem(22)=234,b15(24)=1,b14(25)=0,"
    "b13(26)=0,b12(27)=0,b11(28)=0,b10(29)=0,b9(30)=0,b8(31)=0,b7(32)=0,b6(33)=0,b5(34)=0,b4(35)=0,"
    "b3(36)=0,b2(37)=0,b1(38)=0,b0(39)=0,Vbatt(40)=2724,Pbatt(41)=1000,Mbatt(42)=452";

}  // namespace

// The Emerson UPS in a profile that reads every phase: on battery ("alarm") and on its bypass
// ("alarm2"); `tem` adds the battery temperature where the profile reads it.
#define EMERSON_ON_BATTERY                                                                    \
    "Vin1(1),Vin2(2),Vin3(3),Iout1(10),Iout2(11),Iout3(12),Fin1(13),Fin2(14),Fin3(15),"       \
    "Vbatt(40),Mbatt(42),VB1(55),VB2(56),VB3(57),FB1(61),FB2(62),FB3(63)"
#define EMERSON_ON_BYPASS                                                                     \
    "Vin1(1),Vin2(2),Vin3(3),Vout1(4),Vout2(5),Vout3(6),Iin1(7),Iin2(8),Iin3(9),Iout1(10),"   \
    "Iout2(11),Iout3(12),Fin1(13),Fin2(14),Fin3(15),Fout1(16),Fout2(17),Fout3(18),Vbatt(40),"  \
    "Mbatt(42),VB1(55),VB2(56),VB3(57),FB1(61),FB2(62),FB3(63)"
// The sixteen state fields b15..b0 of the three-phase record (tbUpsEx).
#define UPSEX_STATES                                                                          \
    "b15(24),b14(25),b13(26),b12(27),b11(28),b10(29),b9(30),b8(31),b7(32),b6(33),b5(34),"     \
    "b4(35),b3(36),b2(37),b1(38),b0(39)"
// The eight flags b7..b0 of the single-phase record (tbUps).
#define TBUPS_FLAGS "b7(11),b6(12),b5(13),b4(14),b3(15),b2(16),b1(17),b0(18)"
// reads= of the units whose eight flags all read clear.
#define TBUPS_FLAGS_CLEAR "b7(11)=0,b6(12)=0,b5(13)=0,b4(14)=0,b3(15)=0,b2(16)=0,b1(17)=0,b0(18)=0"
// reads= of the sound Emerson unit in a profile that reads every phase (qxsim::EmersonUps), and
// of the sound Hipulse U series (qxsim::HipulseUps), which sends the same figures: 230.4 V
// in, 220.4 V out, 10.2 A, 49.8 Hz in and 50.1 Hz out and on the bypass, its battery at
// 272.4 V with 45.3 minutes left, each in tenths; the state codes of a unit on its inverter as
// sent (01H, E1H, E0H, ...), and status their plain sum, each code times its bit's weight (b15
// times 2^15 + b14 times 2^14 + ... + b0: the codes above 1 overlap), 7394824.
#define UPSEX_YDT_READS                                                                        \
    "Vin1(1)=2304,Vin2(2)=2312,Vin3(3)=2297,Vout1(4)=2204,Vout2(5)=2209,Vout3(6)=2197,"        \
    "Iin1(7)=122,Iin2(8)=129,Iin3(9)=134,Iout1(10)=102,Iout2(11)=114,Iout3(12)=127,"           \
    "Fin1(13)=498,Fin2(14)=498,Fin3(15)=498,Fout1(16)=501,Fout2(17)=501,Fout3(18)=501,"        \
    "b15(24)=1,b14(25)=225,b13(26)=224,b12(27)=225,b11(28)=224,b10(29)=225,b9(30)=225,"        \
    "b8(31)=224,b7(32)=225,b6(33)=225,b5(34)=224,b4(35)=226,b3(36)=225,b2(37)=224,b1(38)=224,"  \
    "b0(39)=224,Vbatt(40)=2724,Mbatt(42)=453,VB1(55)=2294,VB2(56)=2299,VB3(57)=2302,"           \
    "FB1(61)=501,FB2(62)=501,FB3(63)=501,status(23)=7394824"
#define EMERSON_UPS(kind, v, proto, passed, tem, temRead)                                     \
    {.name = kind,                                                                            \
     .about = "Emerson three-phase UPS over YD/T 1363, address 1, Variant " #v ": " proto,    \
     .line = "9600,N,8,1", .serial = SetupEmersonUps<v>, .type = 0x301, .variant = v,         \
     .alarms = "Vbatt(40)>235.0,Mbatt(42)<200.0", .passes = passed,                           \
     .alarm = {EMERSON_ON_BATTERY tem, "告警:"}, .alarm2 = {EMERSON_ON_BYPASS, "告警:"},       \
     .refuse = {"43H", UPSEX_STATES, true}, .lateMs = 1000, .lateNetMs = 7850,                 \
     .reads = UPSEX_YDT_READS temRead}

// reads= of the sound APM150 of either layout (qxsim::ApmFigures): its floats as the decimals
// it sends, in tenths (the battery's remaining time 0.7 in hundredths: 70); alarm bytes E0H, no
// alarm.
#define APM150_READS                                                                           \
    "Vin1(1)=2304,Vin2(2)=2312,Vin3(3)=2297,Fin(4)=498,Vout(5)=2204,Aout(6)=102,Fout(7)=501,"   \
    "Tem(9)=234," TBUPS_FLAGS_CLEAR ",Vbatt(19)=2724,Mbatt(21)=70,Aed(23)=114,v2(28)=2209,"     \
    "v3(29)=2197,v4(30)=127"
// reads= of the sound iTrust TV (the APM150's figures, the bypass voltage in Pout and its
// frequency in Fed, the two figures after them in Ved and Vdc: 220.0 V, 240.0 V); the NX's
// without the bypass. Its output currents of phases 2 and 3 (Aed, v4), the battery's
// remaining time in hundredths (0.7: 70) and the battery temperature (23.4 degrees).
#define ITRUST_NX_READS                                                                        \
    "Vin1(1)=2304,Vin2(2)=2312,Vin3(3)=2297,Fin(4)=498,Vout(5)=2204,Aout(6)=102,Fout(7)=501,"   \
    "Tem(9)=234," TBUPS_FLAGS_CLEAR ",Vbatt(19)=2724,Mbatt(21)=70,Aed(23)=114,V2(28)=2209,"      \
    "V3(29)=2197,v4(30)=127"
#define ITRUST_TV_READS ITRUST_NX_READS ",Pout(8)=2194,Ved(22)=2200,Vdc(25)=2400,Fed(26)=501"
// reads= of the sound AHP over YD/T 1363 of either data group (qxsim::AhpYdtFigures): its floats
// in tenths, its state bytes as sent (the bypass input present, b2); the input frequency
// (49.8 Hz), the bypass voltage (v1, 219.4 V) and frequency (Fed, 50.1 Hz).
#define AHP_YDT_READS                                                                          \
    "Vin1(1)=2304,Vin2(2)=2312,Vin3(3)=2297,Fin(4)=498,Vout(5)=2204,Aout(6)=102,b7(11)=0,"      \
    "b6(12)=0,b5(13)=0,b4(14)=0,b3(15)=0,b2(16)=1,Fed(26)=501,v1(27)=2194,v2(28)=2209,"         \
    "v3(29)=2197,v4(30)=114"
// reads= of the 9E (Ups9EIn) on Modbus, its registers as sent; on its block protocol its
// battery in whole volts (218 V) and no capacity or bypass flags b6, b5, b4.
#define UPS9E_COMMON_READS                                                                     \
    "Vin1(1)=2304,Vin2(2)=2312,Vin3(3)=2297,Fin(4)=500,Vout(5)=2204,Aout(6)=102,Fout(7)=500,"   \
    "b7(11)=0,b3(15)=0,b2(16)=0,b1(17)=0,b0(18)=0,Aed(23)=114,v2(28)=2209,v3(29)=2197,v4(30)=127"

const std::vector<Kind>& UpsKinds() {
    // refuse=: the request refused is the one of the kind's alarm or state fields. The default
    // handler goes on past its Q2, the East past G1, the Link past its alarm word, the IPGuard
    // past its inputs, the NMYG past RN, the Smart past a query answered "NA" and the SNMP
    // drivers past an object the agent lacks. The others fail their poll as a whole on any
    // request that fails (the YD/T 1363 units, the Modbus units but the Link and IPGuard, the
    // EDX, III and 9E byte protocols, SANTAK's flags of Variant 1): refused, such a point reads
    // "no answer" (fails=poll).
    // late=: in the middle of the settle that follows each request's wait (as long as the wait,
    // 3 s at most): one and a half waits after the request, or the wait and 1.5 s past a wait
    // of over 3 s. On a pseudo-terminal that wait is the sleep before the read and the serial
    // channel's read of a silent line (two waits of 0.2 s); behind UDP the sleep and the
    // network channel's 1 s and 10 ms for each byte asked for (6.1 s for a YD/T 1363 reply read
    // into 511 bytes, 3.6 s for the default handler's 256).
    static const std::vector<Kind> kinds = {
        // raises= of every kind below (the Q1 family's beeper, b0, is a setting and raises
        // nothing):
        // "alarm": on battery with the battery low (no input voltage or frequency, the battery run
        // down), with the faults the unit reports beside it (overload, heat, the bypass lost with
        // the mains); "alarm2", where one reply cannot carry it beside that: on the bypass after an
        // inverter fault or an emergency stop, the output failed, the charger faulty.
        {.name = "q1ups",
         .about = "Q1-family UPS (Q1/Q6/QGS status, Q2, F, I; test and beeper commands)",
         .line = "2400,N,8,1", .serial = SetupQ1Ups<>, .type = 0x300, .stored = "tbUps.Tem",
         .alarm = {"Vin1(1),b7(11),b6(12)", "告警:"},
         .alarm2 = {"b5(13),b4(14)", "告警:"},
         .refuse = {"Q2", "Vin2(2),Vin3(3)"}, .lateMs = 850, .lateNetMs = 5200, .reads = kReadsQ1,
         .leaves = LEAVES_READ_ONCE},
        // The default handler's other status forms: Q6 (Variant 1), QGS of an online unit
        // (Variant 2), "Q1" ended by CR alone (Variant 3). The beeper (b0) is enabled in every
        // state, a setting that raises nothing.
        {.name = "q1ups-q6", .about = "Q1-family UPS asked Q6 (Variant 1), then Q2, F, I",
         .line = "2400,N,8,1", .serial = SetupQ1Ups<>, .type = 0x300, .stored = "tbUps.Tem",
         .variant = 1,
         .alarm = {"Vin1(1),b7(11),b6(12)", "告警:"}, .alarm2 = {"b5(13),b4(14)", "告警:"},
         .refuse = {"Q2", "Vin2(2),Vin3(3)"}, .lateMs = 850, .lateNetMs = 5200, .reads = kReadsQ1,
         .leaves = LEAVES_READ_ONCE},
        {.name = "q1ups-qgs",
         .about = "Q1-family online UPS asked QGS (Variant 2: eleven readings, type, b7..b0)",
         .line = "2400,N,8,1", .serial = SetupQ1Ups<>, .type = 0x300, .stored = "tbUps.Tem",
         .variant = 2,
         .alarm = {"Vin1(1),b7(11),b6(12)", "告警:"}, .alarm2 = {"b5(13),b4(14)", "告警:"},
         .refuse = {"Q2", "Vin2(2),Vin3(3)"}, .lateMs = 850, .lateNetMs = 5200, .reads = kReadsQgs,
         .leaves = LEAVES_READ_ONCE},
        {.name = "q1ups-q1", .about = "Q1-family UPS asked Q1 ended by CR alone (Variant 3)",
         .line = "2400,N,8,1", .serial = SetupQ1Ups<>, .type = 0x300, .stored = "tbUps.Tem",
         .variant = 3,
         .alarm = {"Vin1(1),b7(11),b6(12)", "告警:"}, .alarm2 = {"b5(13),b4(14)", "告警:"},
         .refuse = {"Q2", "Vin2(2),Vin3(3)"}, .lateMs = 850, .lateNetMs = 5200, .reads = kReadsQ1,
         .leaves = LEAVES_READ_ONCE},
        // A unit of a 24 V string read per cell: its point's battery factor (Ext2 120) makes the
        // reading twelve cells' voltage.
        {.name = "q1ups-cells",
         .about = "Q1-family UPS sending its battery voltage per cell, a point of battery factor 12.0 (Ext2 120)",
         .line = "2400,N,8,1", .serial = SetupQ1Ups<120>, .type = 0x300, .stored = "tbUps.Vbatt",
         .ext2 = 120,
         .alarm = {"Vin1(1),b7(11),b6(12)", "告警:"}, .alarm2 = {"b5(13),b4(14)", "告警:"},
         .refuse = {"Q2", "Vin2(2),Vin3(3)"}, .lateMs = 850, .lateNetMs = 5200, .reads = kReadsQ1Cells,
         .leaves = LEAVES_READ_ONCE},
        // SANTAK in each form its Variant asks for; an online unit, its beeper enabled. A unit
        // of Variant 4 and up sends no status characters: only its input voltage tells trouble.
        {.name = "santak", .about = "SANTAK UPS asked Q2 (Variant 0: sixteen tokens with b7..b0)",
         .line = "2400,N,8,1", .serial = SetupSantakUps<0>, .type = 0x304,
         .alarm = {"Vin1(1),b7(11),b6(12)", "告警:"}, .alarm2 = {"b5(13),b4(14)", "告警:"},
         .oneRequest = true, .lateMs = 1050, .lateNetMs = 4200, .reads = kReadsSantakQ2},
        {.name = "santak-q6", .about = "SANTAK UPS asked Q6, its flags WA (Variant 1)",
         .line = "2400,N,8,1", .serial = SetupSantakUps<1>, .type = 0x304, .variant = 1,
         .alarm = {"Vin1(1),b7(11),b6(12)", "告警:"}, .alarm2 = {"b5(13),b4(14)", "告警:"},
         .refuse = {"WA", TBUPS_FLAGS, true}, .lateMs = 1050, .lateNetMs = 4200, .reads = kReadsSantakQ6},
        {.name = "santak-q3gs", .about = "SANTAK UPS asked Q3GS (Variant 2)",
         .line = "2400,N,8,1", .serial = SetupSantakUps<2>, .type = 0x304, .variant = 2,
         .alarm = {"Vin1(1),b7(11),b6(12)", "告警:"}, .alarm2 = {"b5(13),b4(14)", "告警:"},
         .oneRequest = true, .lateMs = 1050, .lateNetMs = 4200, .reads = kReadsSantakQ3gs},
        {.name = "santak-qa", .about = "SANTAK UPS asked QA (Variant 3)",
         .line = "2400,N,8,1", .serial = SetupSantakUps<3>, .type = 0x304, .variant = 3,
         .alarm = {"Vin1(1),b7(11),b6(12)", "告警:"}, .alarm2 = {"b5(13),b4(14)", "告警:"},
         .oneRequest = true, .lateMs = 1050, .lateNetMs = 4200, .reads = kReadsSantak},
        {.name = "santak-4",
         .about = "SANTAK UPS asked Q2, eleven readings without status (Variant 4 and up)",
         .line = "2400,N,8,1", .serial = SetupSantakUps<4>, .type = 0x304, .variant = 4,
         .alarm = {"Vin1(1)", "告警:"},
         .oneRequest = true, .lateMs = 1050, .lateNetMs = 4200, .reads = kReadsSantak4},
        // GXGD: the status request alone, its battery scale in Ext1 (twelve cells).
        {.name = "gxgd", .about = "GXGD UPS asked Q1 alone (Variant 0), battery scale Ext1 12000",
         .line = "2400,N,8,1", .serial = SetupGxgdUps, .type = 0x310, .ext1 = 12000,
         .alarm = {"Vin1(1),b7(11),b6(12)", "告警:"}, .alarm2 = {"b5(13),b4(14)", "告警:"},
         .oneRequest = true, .lateMs = 850, .lateNetMs = 3250, .reads = kReadsGxgd},
        {.name = "gxgd-q6", .about = "GXGD UPS asked Q6 alone (Variant 1), battery scale Ext1 12000",
         .line = "2400,N,8,1", .serial = SetupGxgdUps, .type = 0x310, .variant = 1, .ext1 = 12000,
         .alarm = {"Vin1(1),b7(11),b6(12)", "告警:"}, .alarm2 = {"b5(13),b4(14)", "告警:"},
         .oneRequest = true, .lateMs = 850, .lateNetMs = 3250, .reads = kReadsGxgd},
        // The Emerson UPS in each profile (Variant): a battery string floats at 272.5 V with 45
        // minutes left, where the battery rows carry the input voltage range 200.0-235.0. The
        // float profiles read no battery temperature; Variant 3 reads one output and one bypass
        // phase: the handler passes the others over. "alarm": on battery (mains and bypass
        // gone) with the battery run down, the output overloaded and the room hot; "alarm2" on
        // the bypass with the mains high (250 V, 52 Hz), the load over the rating.
        EMERSON_UPS("emerson-ups", 0, "VER 11, floats (CID2 41, E1, E3, 43)", "Tem(22)", "", ""),
        EMERSON_UPS("emerson-ups-1", 1, "VER 10, floats (CID2 41, E1, E3, 43)", "Tem(22)", "", ""),
        EMERSON_UPS("emerson-ups-2", 2, "VER 10, floats, E1 with INFO 00 (CID2 41, E1, E3, 43)",
                    "Tem(22)", "", ""),
        {.name = "emerson-ups-3",
         .about = "Emerson three-phase UPS over YD/T 1363, address 1, Variant 3: VER 21, 16-bit "
                  "tenths (CID2 8B, 80, 82)",
         .line = "9600,N,8,1", .serial = SetupEmersonUps<3>, .type = 0x301, .variant = 3,
         .alarms = "Vbatt(40)>235.0,Mbatt(42)<200.0",
         .passes = "Vout2(5),Vout3(6),Fout2(17),Fout3(18),VB2(56),VB3(57),FB2(62),FB3(63)",
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),Iout1(10),Fin1(13),Fin2(14),Fin3(15),Tem(22),Vbatt(40),"
                   "Mbatt(42),VB1(55),FB1(61)",
                   "告警:"},
         .alarm2 = {"Vin1(1),Vin2(2),Vin3(3),Vout1(4),Iin1(7),Iin2(8),Iin3(9),Iout1(10),Fin1(13),"
                    "Fin2(14),Fin3(15),Fout1(16),Vbatt(40),Mbatt(42),VB1(55),FB1(61)",
                    "告警:"},
         .refuse = {"82H", "VB1(55),VB2(56),VB3(57),FB1(61),FB2(62),FB3(63)", true}, .lateMs = 1000,
         .lateNetMs = 7850,
         // One output and bypass phase; the states from its supply mode 3 and state word.
         .reads = "Vin1(1)=2304,Vin2(2)=2312,Vin3(3)=2297,Vout1(4)=2204,Iin1(7)=122,Iin2(8)=129,"
                  "Iin3(9)=134,Iout1(10)=102,Fin1(13)=498,Fin2(14)=498,Fin3(15)=498,Fout1(16)=501,"
                  "Tem(22)=234,b15(24)=1,b14(25)=225,b13(26)=225,b12(27)=225,b11(28)=227,b10(29)=225,"
                  "b9(30)=224,b8(31)=224,b7(32)=224,b6(33)=224,b5(34)=224,b4(35)=224,b3(36)=224,"
                  "b2(37)=224,b1(38)=224,b0(39)=224,Vbatt(40)=2724,Mbatt(42)=453,VB1(55)=2294,"
                  // its battery's 100 % in the tenths its word holds (Pbatt, no row)
                  "FB1(61)=501,Pbatt(41)=1000"},
        EMERSON_UPS("emerson-ups-4", 4, "VER 21, floats in tenths (CID2 42, E1, E3, 43)",
                    "Tem(22)", "", ""),
        EMERSON_UPS("emerson-ups-5", 5, "VER 21, 16-bit tenths (CID2 42, E0, E1, E3, 43)",
                    nullptr, ",Tem(22)", ",Tem(22)=234,Pbatt(41)=1000"),
        {.name = "nmyg-ups", .about = "NMYG UPS (RS flags, RD readings, RN)",
         .line = "9600,N,8,1", .serial = SetupNmygUps, .type = 0x30E,
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),b7(11),b6(12)", "告警:"},
         .alarm2 = {"b5(13),b4(14)", "告警:"},
         .refuse = {"RN", nullptr}, .lateMs = 600, .lateNetMs = 2250,
         .reads = "Vin1(1)=2201,Vin2(2)=2210,Vin3(3)=2198,Fin(4)=500,Vout(5)=2200,Aout(6)=350,Tem(9)=265,"
                  "b7(11)=0,b6(12)=0,b5(13)=0,b4(14)=0,b3(15)=0,Vbatt(19)=2720,Aed(23)=301,v2(28)=2202,"
                  // RD's last reading, 45.0 minutes of battery left, in tenths (Mbatt, no row).
                  "v3(29)=2199,v4(30)=287,Mbatt(21)=450"},
        {.name = "sentry-ups", .about = "Sentry UPS (one request byte C0, binary reply)",
         .line = "2400,N,8,1", .serial = SetupSentryUps, .type = 0x30A,
         .alarm = {"b7(11)", "告警:"},
         .oneRequest = true,
         // The output voltages in whole volts (220, 221, 219 V), the frequencies in tenths of a
         // hertz, the battery's word as sent (270: 27.0 V), the temperature byte as sent: whole
         // degrees (31), which its decode stores unscaled (no row reads it).
         .lateMs = 750, .lateNetMs = 3450,
         .reads = "Fin(4)=500,Vout(5)=2200,Fout(7)=500,Tem(9)=31,b7(11)=0,Vbatt(19)=270,v2(28)=2210,"
                  "v3(29)=2190"},
        {.name = "link-ups",
         .about = "Link UPS, Modbus unit 1, holding registers 170-180 and the alarm word 0",
         .line = "9600,N,8,1", .serial = SetupLinkUps, .type = 0x30F,
         .alarm = {"Vin1(1),b7(11),b5(13),b4(14),b3(15),b1(17)", "告警:"},
         .alarm2 = {"b6(12),b2(16),b0(18)", "告警:"},
         .refuse = {"fn3@0+1", TBUPS_FLAGS}, .lateMs = 750, .lateNetMs = 2050,
         // Its registers in tenths as sent: the room at 28.0 degrees.
         .reads = "Vin1(1)=2200,Fin(4)=500,Vout(5)=2201,Aout(6)=35,Fout(7)=499,Pout(8)=41,Tem(9)=280,"
                  TBUPS_FLAGS_CLEAR ",Vbatt(19)=2720"},
        {.name = "smart-ups",
         .about = "Smart UPS (one-letter queries Y C Q g B f L M N O F P j, command W)",
         .line = "2400,N,8,1", .serial = SetupSmartUps, .type = 0x303,
         .alarm = {"Vin1(1),B6(12),B5(13),B4(14)", "告警:"},
         // on line with its battery worn out: replace battery
         .alarm2 = {"B7(11)", "告警:"},
         .refuse = {"Q", "status(10),B7(11),B6(12),B5(13),B4(14),B3(15)"}, .lateMs = 750, .lateNetMs = 2400,
         .reads = kReadsSmart,
         .leaves = "Fin(4) Ved(22)=the handler's constants (50.0 Hz, 220.0 V) that every answered poll "
                   "stores: no reading of the unit|IdentRead(34)=the handler's mark that the maker's "
                   "texts it writes itself are set: no reading of the unit"},
        {.name = "edxups",
         .about = "EDX UPS, 11-byte requests answered by one XOR-checked block per data identifier",
         .line = "9600,N,8,1", .serial = SetupEdxUps, .type = 0x308,
         .alarm = {"Vin1(1),B7(11),B6(12),B3(15),B2(16)", "告警:"},
         .alarm2 = {"B4(14),B1(17)", "告警:"},
         .refuse = {"id01", "B7(11),B6(12),B5(13),B4(14)", true}, .lateMs = 750, .reads = kReadsEdx,
         .leaves = "IdentRead(34)=the handler's mark that the unit's identity, asked once, has been read: "
                   "no reading of the unit"},
        {.name = "iiiups",
         .about = "III UPS, address 1, EA/16-framed measurement (0x81) and battery (0x86) replies",
         .line = "9600,N,8,1", .serial = SetupIIIUps, .type = 0x309,
         .alarm = {"Vin1(1),b7(11)", "告警:"},
         .refuse = {"81", "Vin1(1),Vout(5),Fout(7),b7(11),Vbatt(19)", true}, .lateMs = 750,
         .reads = kReadsIII,
         // The handler sleeps 0.1 s before it reads a reply, as RTVS does: a split's pieces
         // 0.5 s apart on the line, beyond that sleep and the channel's wait between bytes.
         .splitMs = 500},
        {.name = "symmetra",
         .about = "Symmetra UPS over Modbus RTU, unit 1, status 40001-40005, measurements 40008-40052",
         .line = "9600,N,8,1", .serial = SetupSymmetra, .type = 0x307,
         .alarm = {"Vin1(1),b7(11),b6(12),b0(18)", "告警:"},
         .alarm2 = {"b5(13),b4(14),b0(18)", "告警:"},
         .refuse = {"fn3@0+5", TBUPS_FLAGS, true}, .lateMs = 750, .lateNetMs = 1900,
         // Its input phases 2 and 3, the battery's 45.0 minutes in the tenths its register holds
         // (Mbatt, no row), the temperature the rounded mean of its two registers (25.0 and 25.5
         // degrees: 25.3).
         .reads = "Vin1(1)=2300,Vin2(2)=2310,Vin3(3)=2320,Fin(4)=500,Vout(5)=2200,Aout(6)=120,Tem(9)=253,"
                  TBUPS_FLAGS_CLEAR ",Vbatt(19)=2730,Pbatt(20)=1000,Mbatt(21)=450"},
        // alarms= of galaxy5000, hipulse, ahp, ups-htxx:
        // Three-phase UPS units: a battery string of 20 blocks floats at 272 V, a full battery
        // is 100 % with 45 minutes left, where the types' battery rows carry the input voltage
        // range 200.0-235.0 (the AHP's battery voltage 20.0-235.0).
        {.name = "galaxy5000",
         .about = "Galaxy 5000 three-phase UPS over Modbus RTU, unit 1, registers 40065-40080, 40257-40332",
         .line = "9600,N,8,1", .serial = SetupGalaxy, .type = 0x318,
         .alarms = "Vbatt(40)>235.0,Pbatt(41)<200.0,Mbatt(42)<200.0",
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),Iout1(10),Iout2(11),Iout3(12),Fin1(13),Fin2(14),Fin3(15),Tem(22),"
                   "b15(24),b9(30),b5(34),b1(38),b0(39),Vbatt(40),Pbatt(41),Mbatt(42),VB1(55),VB2(56),VB3(57),"
                   "FB1(61),FB2(62),FB3(63)", "告警:"},
         .alarm2 = {"Vin1(1),Vin2(2),Vin3(3),Vout1(4),Vout2(5),Vout3(6),Iin1(7),Iin2(8),Iin3(9),Iout1(10),"
                    "Iout2(11),Iout3(12),Fin1(13),Fin2(14),Fin3(15),Fout1(16),Fout2(17),Fout3(18),b14(25),b12(27),"
                    "b5(34),VB1(55),VB2(56),VB3(57),IB1(58),IB2(59),IB3(60),FB1(61),FB2(62),FB3(63)", "告警:"},
         .refuse = {"fn3@64+16", UPSEX_STATES, true}, .lateMs = 900, .lateNetMs = 4150,
         // Whole units in its registers, kept in tenths; its system working and its engine on.
         .reads = "Vin1(1)=2300,Vin2(2)=2310,Vin3(3)=2320,Vout1(4)=2200,Vout2(5)=2200,Vout3(6)=2210,"
                  "Iin1(7)=120,Iin2(8)=130,Iin3(9)=140,Iout1(10)=100,Iout2(11)=110,Iout3(12)=120,"
                  "Fin1(13)=500,Fin2(14)=500,Fin3(15)=500,Fout1(16)=500,Fout2(17)=500,Fout3(18)=500,"
                  "Tem(22)=250,b15(24)=0,b14(25)=0,b13(26)=0,b12(27)=0,b11(28)=0,b10(29)=0,b9(30)=0,"
                  "b8(31)=0,b7(32)=0,b6(33)=0,b5(34)=0,b4(35)=0,b3(36)=1,b2(37)=1,b1(38)=0,b0(39)=0,"
                  // status: b3 and b2 packed at their bits' weights, 8 + 4
                  "status(23)=12,Vbatt(40)=2720,Pbatt(41)=1000,Mbatt(42)=450,VB1(55)=2290,VB2(56)=2290,VB3(57)=2300,"
                  "IB1(58)=0,IB2(59)=0,IB3(60)=0,FB1(61)=500,FB2(62)=500,FB3(63)=500"},
        // passes= of ahp-ydt-1, ahp-ydt, hipulse, ups-9e-block:
        // UPS units: the AHP over YD/T 1363 reads no output frequency, temperature or battery
        // voltage, the Hipulse U series no battery temperature, the 9E on its block protocol no
        // battery capacity.
        {.name = "hipulse",
         .about = "Hipulse U series three-phase UPS over YD/T 1363, address 1 (CID2 41, E1, E3, 43)",
         .line = "9600,N,8,1", .serial = SetupHipulse, .type = 0x31A,
         .alarms = "Vbatt(40)>235.0,Mbatt(42)<200.0",
         .passes = "Tem(22)",
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),Iout1(10),Iout2(11),Iout3(12),Fin1(13),Fin2(14),Fin3(15),Vbatt(40),"
                   "Mbatt(42),VB1(55),VB2(56),VB3(57),FB1(61),FB2(62),FB3(63)", "告警:"},
         .alarm2 = {"Vin1(1),Vin2(2),Vin3(3),Vout1(4),Vout2(5),Vout3(6),Iin1(7),Iin2(8),Iin3(9),Iout1(10),"
                    "Iout2(11),Iout3(12),Fin1(13),Fin2(14),Fin3(15),Fout1(16),Fout2(17),Fout3(18),VB1(55),"
                    "VB2(56),VB3(57),FB1(61),FB2(62),FB3(63)", "告警:"},
         .refuse = {"43H", UPSEX_STATES, true}, .lateMs = 1000, .lateNetMs = 7850,
         .reads = UPSEX_YDT_READS},
        {.name = "apm150",
         .about = "APM150/iTrust UPS, YD/T 1363 VER 10 CID1 2A, address 1 (CID2 41, E1, E7, 44)",
         .line = "9600,N,8,1", .serial = SetupApm150, .type = 0x30D, .variant = 1,
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),b7(11),b6(12),b3(15),b2(16),b1(17),b0(18)", "告警:"},
         .alarm2 = {"b5(13),b4(14)", "告警:"},
         .refuse = {"44H", TBUPS_FLAGS, true}, .lateMs = 750, .lateNetMs = 7700,
         .reads = APM150_READS},
        {.name = "itrust-5k",
         .about = "iTrust 5K-10K UPS, YD/T 1363 VER 21 CID1 2A, address 1 (CID2 42, 44)",
         .line = "9600,N,8,1", .serial = SetupITrust5k, .type = 0x311, .variant = 4,
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),Pout(8),b1(17),b0(18)", "告警:"},
         .alarm2 = {"b2(16),V2(28),V3(29)", "告警:"},
         .refuse = {"44H", TBUPS_FLAGS, true}, .lateMs = 750, .lateNetMs = 7700,
         // Its 16-bit words in tenths as sent; the bypass voltage is Pout; the output currents of
         // phases 2 and 3 in Aed and v4, the word after the bypass voltage (7) in v1.
         .reads = "Vin1(1)=2201,Vin2(2)=2202,Vin3(3)=2203,Fin(4)=499,Vout(5)=2211,Aout(6)=101,"
                  "Fout(7)=500,Pout(8)=2190," TBUPS_FLAGS_CLEAR ",Vbatt(19)=2720,Aed(23)=102,Fed(26)=501,"
                  "v1(27)=7,V2(28)=2212,V3(29)=2213,v4(30)=103"},
        {.name = "gxe", .about = "GXE UPS, YD/T 1363 VER 21 CID1 2A, address 1 (CID2 42, 43)",
         .line = "9600,N,8,1", .serial = SetupGxe, .type = 0x314,
         .alarm = {"VinA(1),VinB(2),VinC(3),VbattAlam(29)", "告警:"},
         .refuse = {"43H", "VbattAlam(29)", true}, .lateMs = 750, .lateNetMs = 7700,
         // Its words as sent: tenths of a volt and a hertz, hundredths of an ampere and of the
         // load; the fields without a row as their words and bytes are (the battery voltage BV,
         // its current BI, AVin, the powers APout and RPout, the load Lodaout 45.67 %, BP, ibatt,
         // Mbatt, the temperature iTem 25.5 degrees, userDefNum), the nine state bytes of 43H as
         // sent: on mains (powerType 0, powerStatus2 0, powerStatus 0), no user state, float
         // charging (battCharge 1), no battery test (battCheck 0, battCheck2 0), no battery
         // voltage alarm, no maintenance.
         .reads = "VinA(1)=2300,VinB(2)=2301,VinC(3)=2302,VoutA(4)=2200,VoutB(5)=2201,VoutC(6)=2202,"
                  "BV(7)=2720,IoutA(8)=1050,IoutB(9)=1051,IoutC(10)=1052,BI(11)=15,AVin(12)=11,Pout(13)=500,"
                  "Pin(14)=499,APout(15)=4000,RPout(16)=300,Lodaout(17)=4567,BP(18)=98,ibatt(19)=3,"
                  "Mbatt(20)=120,iTem(21)=255,userDefNum(22)=4,powerType(23)=0,userDefStatusNum(24)=0,"
                  "powerStatus2(25)=0,battCharge(26)=1,battCheck(27)=0,battCheck2(28)=0,VbattAlam(29)=0,"
                  "battMaintain(30)=0,powerStatus(31)=0"},
        {.name = "ahp", .about = "AHP UPS, Modbus RTU unit 1, holding registers 100-140",
         .line = "9600,N,8,1", .serial = SetupAhpModbus, .type = 0x313,
         .alarms = "Vbatt(19)>235.0",
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),Aout(6),Tem(9),b7(11),b6(12),b5(13),b3(15),Aed(23),v4(30)", "告警:"},
         .alarm2 = {"Vin1(1),Vin2(2),Vin3(3),Vout(5),Fout(7),b4(14),v2(28),v3(29)", "告警:"},
         .oneRequest = true,
         // Whole units in its registers, kept in tenths; the battery, mains and bypass inputs
         // present (b0, b1, b2).
         .lateMs = 900, .lateNetMs = 3100,
         // Its input frequency of 50 Hz (Fin, no row); status packs b7..b0 (00000111: 7).
         .reads = "Vin1(1)=2200,Vin2(2)=2210,Vin3(3)=2220,Fin(4)=500,Vout(5)=2300,Aout(6)=100,Fout(7)=500,"
                  "Tem(9)=250,status(10)=7,b7(11)=0,b6(12)=0,b5(13)=0,b4(14)=0,b3(15)=0,b2(16)=1,b1(17)=1,"
                  "b0(18)=1,Vbatt(19)=2720,Aed(23)=110,v2(28)=2310,v3(29)=2320,v4(30)=120"},
        {.name = "ahp-ydt-1",
         .about = "AHP UPS, YD/T 1363 VER 21 CID1 40 (data group 1, as delivered) and 42, address 1",
         .line = "9600,N,8,1", .serial = SetupAhpYdt<1>, .type = 0x313, .variant = 1,
         .passes = "Fout(7),Tem(9),Vbatt(19)",
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),Aout(6),b7(11),b6(12),b5(13),b3(15),v4(30)", "告警:"},
         .alarm2 = {"Vin1(1),Vin2(2),Vin3(3),Vout(5),b4(14),v2(28),v3(29)", "告警:"},
         .refuse = {"40H/44H", "b6(12),b5(13),b4(14),b3(15),b2(16)", true},
         .lateMs = 900, .lateNetMs = 7800, .reads = AHP_YDT_READS},
        {.name = "ahp-ydt", .about = "AHP UPS, YD/T 1363 VER 21 CID1 40 (data group 2) and 42, address 1",
         .line = "9600,N,8,1", .serial = SetupAhpYdt<2>, .type = 0x313, .variant = 2,
         .passes = "Fout(7),Tem(9),Vbatt(19)",
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),Aout(6),b7(11),b6(12),b5(13),b3(15),v4(30)", "告警:"},
         .alarm2 = {"Vin1(1),Vin2(2),Vin3(3),Vout(5),b4(14),v2(28),v3(29)", "告警:"},
         .refuse = {"40H/44H", "b6(12),b5(13),b4(14),b3(15),b2(16)", true},
         .lateMs = 900, .lateNetMs = 7800, .reads = AHP_YDT_READS},
        {.name = "ups-gx", .about = "GX UPS, Modbus unit 1, holding registers 1-56, input register 81",
         .line = "9600,N,8,1", .serial = SetupUpsGx, .type = 0x30C,
         .alarm = {"Vin1(1)", "告警:"},
         .unraised = "b7(11) b5(13) b4(14)=the unit's registers carry no state word: holding registers 1-56 "
                     "are readings and input register 81 is asked only to see that it answers",
         .refuse = {"fn3@1+56", "Vin1(1),Fin(4),Vout(5),Aout(6),Fout(7)", true},
         .lateMs = 600, .lateNetMs = 3250, .reads = kReadsGx},
        {.name = "ups-hr7000", .about = "HR7000 UPS, Modbus unit 1, input registers 1-66",
         .line = "9600,N,8,1", .serial = SetupUpsHr7000, .type = 0x30B,
         .alarm = {"Vin1(1),b4(14)", "告警:"},
         .oneRequest = true, .lateMs = 750, .lateNetMs = 3700, .reads = kReadsHr7000},
        {.name = "ups-ipguard",
         .about = "IPGuard UPS, Modbus unit 1, input registers 25-75, inputs 17-37 one byte each",
         .line = "9600,N,8,1", .serial = SetupUpsIpGuard, .type = 0x305,
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),b7(11),b6(12),b4(14),b3(15),b1(17),b0(18)", "告警:"},
         .alarm2 = {"Vin1(1),Vin2(2),Vin3(3),b5(13),b2(16)", "告警:"},
         .refuse = {"fn2@17+21", TBUPS_FLAGS}, .lateMs = 750, .lateNetMs = 3250, .reads = kReadsIpGuard},
        {.name = "ups-htxx",
         .about = "HTxx three-phase UPS, Modbus unit 1, holding 13-69 and input 83-139 registers",
         .line = "9600,N,8,1", .serial = SetupUpsHtxx, .type = 0x315,
         .alarms = "Vbatt(40)>235.0,Pbatt(41)<200.0,Mbatt(42)<200.0",
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),Iout1(10),Iout2(11),Iout3(12),Fin1(13),Fin2(14),Fin3(15),Tem(22),"
                   "b12(27),b10(29),b9(30),b7(32),b5(34),b3(36),b1(38),Vbatt(40),Pbatt(41),Mbatt(42)", "告警:"},
         .alarm2 = {"Vin1(1),Vin2(2),Vin3(3),Vout1(4),Vout2(5),Vout3(6),Iin1(7),Iin2(8),Iin3(9),Iout1(10),"
                    "Iout2(11),Iout3(12),Fin1(13),Fin2(14),Fin3(15),Fout1(16),Fout2(17),Fout3(18),b13(26),b8(31),"
                    "b4(35),b2(37),b0(39)", "告警:"},
         .refuse = {"fn4@83+57", UPSEX_STATES, true}, .lateMs = 900, .lateNetMs = 3600,
         .reads = kReadsHtxx},
        {.name = "ups-9e", .about = "9E UPS, Modbus unit 1, input registers 257-338, inputs 1128-1225",
         .line = "9600,N,8,1", .serial = SetupUps9E, .type = 0x312,
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),Fin(4),b7(11),b6(12),b5(13),b4(14),b1(17),Vbatt(19),Pbatt(20)", "告警:"},
         // on the bypass: the mains out of tolerance, the load above the rating
         .alarm2 = {"Vin1(1),Vin2(2),Vin3(3),Fin(4),Vout(5),Aout(6),Fout(7),b2(16),b0(18),Aed(23),v2(28),"
                    "v3(29),v4(30)", "告警:"},
         .refuse = {"fn2@1128+8", "b7(11),b6(12),b5(13),b4(14),b3(15)", true},
         .lateMs = 750, .lateNetMs = 4200,
         // Its battery's 45.3 minutes left, in the tenths its register holds (Mbatt, no row).
         .reads = UPS9E_COMMON_READS ",b6(12)=0,b5(13)=0,b4(14)=0,Vbatt(19)=2184,Pbatt(20)=1000,Mbatt(21)=453"},
        {.name = "ups-9e-block",
         .about = "9E UPS on its block protocol (0x16, 81 88 frames, blocks acknowledged with 0x06)",
         .line = "9600,N,8,1", .serial = SetupUps9EBlock, .type = 0x312, .variant = 1,
         .passes = "Pbatt(20)",
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),Fin(4),b7(11),b1(17),Vbatt(19)", "告警:"},
         .alarm2 = {"Vin1(1),Vin2(2),Vin3(3),Fin(4),Vout(5),Aout(6),Fout(7),b2(16),b0(18),Aed(23),v2(28),"
                    "v3(29),v4(30)", "告警:"},
         .refuse = {"id01", "b7(11)", true}, .lateMs = 900, .lateNetMs = 1800,
         .reads = UPS9E_COMMON_READS ",Vbatt(19)=2180"},

        // ---- upsb: the East, the iTrust paths and the APM150 of Variant 0.
        {.name = "east-ups",
         .about = "East UPS (Q1 status, G1 battery, G3 phases, F, I; beeper command)",
         .line = "2400,N,8,1", .serial = SetupEastUps, .type = 0x306,
         .alarm = {"Vin1(1),b7(11),b6(12)", "告警:"},
         .alarm2 = {"b5(13),b4(14)", "告警:"},
         // G1 carries the battery's capacity and remaining time and the output frequency.
         .refuse = {"G1", "Fout(7),Pbatt(20),Mbatt(21),v4(30)"}, .lateMs = 750, .lateNetMs = 3550, .reads = kReadsEast,
         .leaves = LEAVES_READ_ONCE},
        {.name = "apm150-0",
         .about = "APM150 UPS of Variant 0, YD/T 1363 VER 10 CID1 2A, address 1 (CID2 41 with INFO 00, E1, E7, 44)",
         .line = "9600,N,8,1", .serial = SetupApm150Variant0, .type = 0x30D,
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),b7(11),b6(12),b3(15),b2(16),b1(17),b0(18)", "告警:"},
         .alarm2 = {"b5(13),b4(14)", "告警:"},
         .refuse = {"44H", TBUPS_FLAGS, true}, .lateMs = 750, .lateNetMs = 7700,
         .reads = APM150_READS},
        // iTrust TV, NX: "alarm" on battery with its battery low in a hot room (no input, no
        // bypass); "alarm2" its output cut by an emergency stop, the bypass state set.
        {.name = "itrust-tv",
         .about = "iTrust TV UPS, YD/T 1363 VER 10 CID1 2A, address 1 (CID2 41 with INFO 00, E1 with the bypass, E7, 44)",
         .line = "9600,N,8,1", .serial = SetupITrust, .type = 0x311,
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),Pout(8),b7(11),b6(12),b3(15),b1(17),b0(18)", "告警:"},
         .alarm2 = {"b5(13),b4(14),b2(16),V2(28),V3(29)", "告警:"},
         .refuse = {"44H", TBUPS_FLAGS, true}, .lateMs = 750, .lateNetMs = 7700,
         .reads = ITRUST_TV_READS},
        {.name = "itrust-tv-1",
         .about = "iTrust TV UPS of Variant 1 (and 5 up), YD/T 1363 VER 10 CID1 2A, address 1 (CID2 41, E1 with the bypass, E7, 44)",
         .line = "9600,N,8,1", .serial = SetupITrust, .type = 0x311, .variant = 1,
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),Pout(8),b7(11),b6(12),b3(15),b1(17),b0(18)", "告警:"},
         .alarm2 = {"b5(13),b4(14),b2(16),V2(28),V3(29)", "告警:"},
         .refuse = {"44H", TBUPS_FLAGS, true}, .lateMs = 750, .lateNetMs = 7700,
         .reads = ITRUST_TV_READS},
        // The NX reads no bypass voltage or frequency: their rows are passed over.
        {.name = "itrust-nx",
         .about = "iTrust NX UPS, YD/T 1363 VER 10 CID1 2A, address 1 (CID2 41, E1, E7, 44)",
         .line = "9600,N,8,1", .serial = SetupITrust, .type = 0x311, .variant = 2,
         .passes = "Pout(8)",
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),b7(11),b6(12),b3(15),b1(17),b0(18)", "告警:"},
         .alarm2 = {"b5(13),b4(14),b2(16),V2(28),V3(29)", "告警:"},
         .refuse = {"44H", TBUPS_FLAGS, true}, .lateMs = 750, .lateNetMs = 7700,
         .reads = ITRUST_NX_READS},
        // The demonstration path asks nothing and shows fixed values: no alarm state, no
        // bypass voltage (passed over).
        {.name = "itrust-test",
         .about = "iTrust demonstration unit (Variant 3): fixed values, nothing asked",
         .line = "9600,N,8,1", .serial = SetupITrustTest, .type = 0x311, .variant = 3,
         .unread = true, .passes = "Pout(8)"},

        // ---- SNMP UPS agents: snmpd on 127.0.0.N:161 (their drivers always ask port 161).
        // A three-phase unit's battery figures (a 384 V string floating at 432.0 V, 100 %
        // charge, its remaining time) lie outside the type's default battery rows, which carry
        // the input voltage range 200.0-235.0: alarms=. The tbUps drivers' summaries name no
        // alarm captions: no brief.
        {.name = "snmp-powernet",
         .about = "PowerNet single-phase UPS over SNMP (a 1.5 kVA unit; its state as the 64-flag text)",
         .type = 0x31B,
         .alarm = {"Vin1(1),b7(11),b6(12),b4(14)"}, .alarm2 = {"b5(13),b4(14)"},
         .agent = SnmpUpsAgent<qxsim::SnmpUpsModel::PowerNet>, .port161 = true,
         .unraised = "b0(18)=the agent's 64 state flags carry no beeper state: the handler keeps b0 at 0",
         .refuse = {"state(.1.3.6.1.4.1.318.1.1.1.11.1.1.0)", "b7(11),b6(12),b5(13),b4(14),b2(16)"},
         .reads = kReadsPowerNet},
        {.name = "snmp-ita0510k", .about = "ITA 5-10k UPS over SNMP (hundredths; one request of 16 objects)",
         .type = 0x31E, .alarm = {"Vin1(1),Vin2(2),Vin3(3),V3(29)"},
         .agent = SnmpUpsAgent<qxsim::SnmpUpsModel::Ita0510k>, .port161 = true,
         .unraised = "V4(30)=its row's high limit of 235.00 A is over five times the full-load current of a "
                     "10 kVA unit and its low limit is 0",
         .oneRequest = true, .reads = kReadsIta0510k},
        {.name = "snmp-zh20kl-1",
         .about = "ZH 20kL three-phase UPS over SNMP, first object set (Variant 1: whole units, 10 flags)",
         .type = 0x323, .variant = 1, .alarms = "Vbatt(40)>235.0,Pbatt(41)<200.0,Mbatt(42)<200.0",
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),Fin1(13),Fin2(14),Fin3(15),b9(30),b8(31),b7(32),b6(33),b5(34),"
                   "b4(35),b3(36),b2(37),b1(38),b0(39),Vbatt(40),Pbatt(41),Mbatt(42),VB1(55),VB2(56),VB3(57),"
                   "FB1(61),FB2(62),FB3(63)", "告警:"},
         .alarm2 = {"Vin1(1),Vin2(2),Vin3(3),Vout1(4),Vout2(5),Vout3(6),Fin1(13),Fin2(14),Fin3(15),Fout1(16),"
                    "Fout2(17),Fout3(18),Tem(22),b9(30),b8(31),b7(32),b6(33),b5(34),b4(35),b3(36),b2(37),b1(38),"
                    "b0(39),Vbatt(40),Pbatt(41),Mbatt(42),VB1(55),VB2(56),VB3(57),FB1(61),FB2(62),FB3(63)", "告警:"},
         .agent = SnmpUpsAgent<qxsim::SnmpUpsModel::Zh20klFirst>, .port161 = true,
         .refuse = {"flag(.1.3.6.1.4.1.30966.1.8.1.0)", "b0(39)"}, .reads = kReadsZh20klFirst},
        {.name = "snmp-zh20kl",
         .about = "ZH 20kL three-phase UPS over SNMP, second object set (tenths, 15 flags)",
         .type = 0x323, .alarms = "Vbatt(40)>235.0,Pbatt(41)<200.0,Mbatt(42)<200.0",
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),Fin1(13),Fin2(14),Fin3(15),b14(25),b13(26),b12(27),b11(28),"
                   "b10(29),b9(30),b8(31),b7(32),b6(33),b5(34),b4(35),b3(36),b2(37),b1(38),b0(39),Vbatt(40),"
                   "Pbatt(41),Mbatt(42),VB1(55),VB2(56),VB3(57),FB1(61),FB2(62),FB3(63)", "告警:"},
         .alarm2 = {"Vin1(1),Vin2(2),Vin3(3),Vout1(4),Vout2(5),Vout3(6),Iin1(7),Iin2(8),Iin3(9),Iout1(10),"
                    "Iout2(11),Iout3(12),Fin1(13),Fin2(14),Fin3(15),Fout1(16),Fout2(17),Fout3(18),Tem(22),b14(25),"
                    "b13(26),b12(27),b11(28),b10(29),b9(30),b8(31),b7(32),b6(33),b5(34),b4(35),b3(36),b2(37),"
                    "b1(38),b0(39),Vbatt(40),Pbatt(41),Mbatt(42),VB1(55),VB2(56),VB3(57),IB1(58),IB2(59),IB3(60),"
                    "FB1(61),FB2(62),FB3(63)", "告警:"},
         .agent = SnmpUpsAgent<qxsim::SnmpUpsModel::Zh20klSecond>, .port161 = true,
         .refuse = {"flag(.1.3.6.1.4.1.45514.2.3.1.0)", "b0(39)"}, .reads = kReadsZh20klSecond},
        // The Galaxy 5000's agent has no bypass objects: the driver passes its bypass over.
        {.name = "snmp-mgg5000",
         .about = "Galaxy 5000 three-phase UPS over SNMP (MGE agent: 3 lines in and out, yes/no flags)",
         .type = 0x324, .alarms = "Vbatt(40)>235.0,Pbatt(41)<200.0,Mbatt(42)<200.0",
         .passes = "VB1(55),VB2(56),VB3(57),FB1(61),FB2(62),FB3(63)",
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),Fin1(13),Fin2(14),Fin3(15),b10(29),b6(33),b5(34),b4(35),b2(37),"
                   "b1(38),b0(39),Vbatt(40),Pbatt(41),Mbatt(42)", "告警:"},
         .alarm2 = {"Vin1(1),Vin2(2),Vin3(3),Vout1(4),Vout2(5),Vout3(6),Iin1(7),Iin2(8),Iin3(9),Iout1(10),"
                    "Iout2(11),Iout3(12),Fin1(13),Fin2(14),Fin3(15),Fout1(16),Fout2(17),Fout3(18),Tem(22),b11(28),"
                    "b9(30),b8(31),b7(32),b3(36),Vbatt(40),Pbatt(41),Mbatt(42)", "告警:"},
         .agent = SnmpUpsAgent<qxsim::SnmpUpsModel::MgG5000>, .port161 = true,
         .unraised = "IB1(58) IB2(59) IB3(60)=the handler reads no bypass object of the agent and passes the "
                     "bypass over",
         .refuse = {"inputBad(.1.3.6.1.4.1.705.1.6.3.0)", "b0(39)"}, .reads = kReadsMgG5000},
        {.name = "snmp-ita1620k", .about = "ITA 16-20k three-phase UPS over SNMP (hundredths, state 3 normal)",
         .type = 0x327, .alarms = "Vbatt(40)>235.0,Pbatt(41)<200.0,Mbatt(42)<200.0",
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),Fin1(13),Fin2(14),Fin3(15),b0(39),Vbatt(40),Pbatt(41),Mbatt(42),"
                   "VB1(55),VB2(56),VB3(57),FB1(61),FB2(62),FB3(63)", "告警:"},
         .alarm2 = {"Vout1(4),Vout2(5),Vout3(6),Iin1(7),Iin2(8),Iin3(9),Iout1(10),Iout2(11),Iout3(12),"
                    "Fout1(16),Fout2(17),Fout3(18),Tem(22),Vbatt(40),Pbatt(41),Mbatt(42)", "告警:"},
         .agent = SnmpUpsAgent<qxsim::SnmpUpsModel::Ita1620k>, .port161 = true,
         .unraised = "IB1(58) IB2(59) IB3(60)=the handler reads no bypass current object and keeps the fields "
                     "at 0",
         .refuse = {"state(.1.3.6.1.4.1.13400.2.27.2.1.1.0)", "b0(39)"}, .reads = kReadsIta1620k},
        // A PowerNet unit's 192 V battery floats at 218 V, inside the default rows; its phase
        // tables carry no bypass reading: the driver passes the bypass over.
        {.name = "snmp-powernet3",
         .about = "PowerNet three-phase UPS over SNMP (phase tables by table, line, phase; 64-flag state)",
         .type = 0x328, .alarms = "Pbatt(41)<200.0,Mbatt(42)<200.0",
         .passes = "VB1(55),VB2(56),VB3(57),FB1(61),FB2(62),FB3(63)",
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),Fin1(13),Fin2(14),Fin3(15),b7(32),b6(33),b4(35),Vbatt(40),"
                   "Pbatt(41),Mbatt(42)", "告警:"},
         .alarm2 = {"Vin1(1),Vin2(2),Vin3(3),Vout1(4),Vout2(5),Vout3(6),Iin1(7),Iin2(8),Iin3(9),Iout1(10),"
                    "Iout2(11),Iout3(12),Fin1(13),Fin2(14),Fin3(15),Fout1(16),Fout2(17),Fout3(18),Tem(22),b5(34),"
                    "b4(35),Pbatt(41),Mbatt(42)", "告警:"},
         .agent = SnmpUpsAgent<qxsim::SnmpUpsModel::PowerNet3>, .port161 = true,
         .unraised = "IB1(58) IB2(59) IB3(60)=the agent's phase tables carry no bypass reading: the handler "
                     "passes the bypass over",
         .refuse = {"state(.1.3.6.1.4.1.318.1.1.1.11.1.1.0)", "b7(32),b6(33),b5(34),b4(35),b2(37)"},
         .reads = kReadsPowerNet3},
        {.name = "snmp-webpow",
         .about = "Webpower three-phase UPS over SNMP (the standard UPS MIB's groups under its own subtree)",
         .type = 0x32C, .alarms = "Vbatt(40)>235.0,Pbatt(41)<200.0,Mbatt(42)<200.0",
         .alarm = {"Vin1(1),Vin2(2),Vin3(3),Fin1(13),Fin2(14),Fin3(15),Vbatt(40),Pbatt(41),Mbatt(42),VB1(55),"
                   "VB2(56),VB3(57),FB1(61),FB2(62),FB3(63)", "告警:"},
         .alarm2 = {"Vin1(1),Vin2(2),Vin3(3),Vout1(4),Vout2(5),Vout3(6),Iin1(7),Iin2(8),Iin3(9),Iout1(10),"
                    "Iout2(11),Iout3(12),Fin1(13),Fin2(14),Fin3(15),Fout1(16),Fout2(17),Fout3(18),Tem(22),"
                    "Vbatt(40),Pbatt(41),Mbatt(42),VB1(55),VB2(56),VB3(57),IB1(58),IB2(59),IB3(60),FB1(61),"
                    "FB2(62),FB3(63)", "告警:"},
         .agent = SnmpUpsAgent<qxsim::SnmpUpsModel::Webpow>, .port161 = true,
         .refuse = {"inputTable(.1.3.6.1.4.1.2468.1.2.1.1.3.3.1)",
                    "Vin1(1),Vin2(2),Vin3(3),Iin1(7),Iin2(8),Iin3(9),Fin1(13),Fin2(14),Fin3(15)"},
         .reads = kReadsWebpow},
    };
    return kinds;
}

}  // namespace devsim
