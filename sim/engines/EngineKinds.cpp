// The devices of the generic engines devsim serves: their setup functions and their kinds.
#include <stdio.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DevsimKind.h"
#include "EnvMonAgent.h"
#include "SnmpServer.h"
#include "IoModbusMaps.h"
#include "ModbusSlave.h"
#include "SimDevice.h"
#include "TemplateDev.h"
#include "YdtDevice.h"
#ifdef QX_SIM_NET
#include "NetSim.h"
#endif

namespace devsim {
namespace {

// A temperature/humidity sensor, Modbus unit 1: input registers 30001 (temperature) and
// 30002 (relative humidity) in tenths, the room's (qxsim::ThRoom: 25.3 C, 45.1 %), steady, so
// that every poll reads what the unit serves. Marked, the temperature is fixed at the mark's
// value (5.1 to 34.9 degrees).
std::shared_ptr<qxsim::ModbusSlave> ThSensor(Running& r) {
    auto th = std::make_shared<qxsim::ModbusSlave>(1);
    th->ServeInput(0, 2);
    r.model = th;
    int temp = r.mark < 0 ? -1 : MarkValue(r.mark, 51, 349);
    if (temp >= 0) r.marked = "Temp=" + std::to_string(temp);
    const qxsim::ThRoom room = ModelOf<qxsim::ThRoom, qxsim::AlarmThRoom>(r);
    th->SetInput(0, (uint16_t)(temp >= 0 ? temp : room.tem));
    th->SetInput(1, room.hum);
    return th;
}

void SetupModbusThRtu(qxsim::Device& dev, Running& r) { qxsim::ServeModbusRtu(dev, *ThSensor(r)); }

#ifdef QX_SIM_NET
void SetupModbusThTcp(qxsim::Device& dev, Running& r) { qxsim::ServeModbusTcp(dev, *ThSensor(r)); }
#endif

#ifdef QX_SIM_NET
#define QX_TH_TCP SetupModbusThTcp
#else
#define QX_TH_TCP nullptr
#endif

// A Windows server's agent: its name, uptime and processes, the ip counters, four processors
// and two disks with virtual and physical memory (qxsim::WinServer). The server monitor's type
// has no definition rows: nothing of it alarms.
// Refusing, the agent lacks the processors' loads (the server monitor's walk of them finds
// none) or, for the demonstration handler, the storage table it walks.
std::vector<SnmpObject> WinServerAgent(const Running& r) {
    std::vector<SnmpObject> o = qxsim::ServerObjects(qxsim::WinServer{});
    if (r.refuse) qxsim::SnmpDrop(o, ".1.3.6.1.2.1.25.3.3.1.2");
    return o;
}

std::vector<SnmpObject> DemoServerAgent(const Running& r) {
    std::vector<SnmpObject> o = qxsim::ServerObjects(qxsim::WinServer{});
    if (r.refuse) qxsim::SnmpDrop(o, ".1.3.6.1.2.1.25.2.3.1");
    return o;
}

// A value in tenths as the unit's float (53.5 V from 535).
float Tenths(int v) { return (float)v / 10.0f; }

// The DC distribution unit of a -48 V telecom power system (SM5120.def), YD/T 1363 at address
// 1, CID1 42, VER 21: floating its battery string at 53.3 V with a 48.3 A load, the battery
// taking 1.3 A at 25.3 C; its voltage, its battery fuse and both load fuses sound. Each of
// those floats lies a hair below its decimal (53.2999992...): a truncated product is a tenth
// low.
struct DcDistribution {
    int vout = 533, iload = 483, ibat = 13, tbat = 253;  // tenths
    int voutSt = 0, batFuse = 0, loadFuse1 = 0, loadFuse2 = 0;  // 0 normal, 1 below, 2 above, 3 broken
};

// 1: a rectifier module failed under a heavy load and a load branch shorted: the remaining
// rectifiers hold only 42.4 V at 104.6 A, the load fuse of branch 2 and the battery fuse
// blew (the battery carries nothing), and the battery room reached 47.5 C. 2: an equalising
// charge ran away: 58.1 V, above its limit, and the fuse of load branch 1 broke.
void AlarmDc(DcDistribution& d, int state) {
    if (state == 1) {
        d.vout = 424, d.iload = 1046, d.ibat = 0, d.tbat = 475;
        d.voutSt = 1, d.batFuse = 3, d.loadFuse2 = 3;
    } else {
        d.vout = 581, d.iload = 396, d.ibat = 86, d.tbat = 312;
        d.voutSt = 2, d.loadFuse1 = 3;
    }
}

// Marked, the battery temperature is fixed at the mark's value (15.0 to 34.9 C).
void SetupYdtDc(qxsim::Device& dev, Running& r) {
    auto unit = std::make_shared<qxsim::YdtDevice>(1, 0x42, 0x21);
    DcDistribution d = ModelOf<DcDistribution, AlarmDc>(r);
    if (r.mark >= 0) {
        d.tbat = MarkValue(r.mark, 150, 349);
        r.marked = "Tbat=" + std::to_string(d.tbat);
    }
    using qxsim::YdtByte;
    using qxsim::YdtFloat;
    unit->SetInfo(0x41, "00" + YdtFloat(Tenths(d.vout)) + YdtFloat(Tenths(d.iload)) + YdtByte(1) +
                            YdtFloat(Tenths(d.ibat)) + YdtByte(1) + YdtFloat(Tenths(d.tbat)));
    unit->SetInfo(0x44, "00" + YdtByte(d.voutSt) + YdtByte(1) + YdtByte(d.batFuse) + YdtByte(2) +
                            YdtByte(d.loadFuse1) + YdtByte(d.loadFuse2));
    // Refusing, the unit does not know its alarm command: RTN 04.
    if (r.refuse) unit->Refuse(0x42, 0x44);
    qxsim::ServeYdt(dev, *unit);
    // The engine compares the reply's ADR with the point's address.
    dev.SetFormFaults(qxsim::YdtOtherUnitForm());
    r.model = unit;
}

// A single-phase AC energy meter with a byte protocol (SM5632.def), address 1: 228.6 V, 10.37 A
// at 50.00 Hz, 2252 W at a power factor of 0.95, no alarm bit (bit 0 over-voltage, 1
// under-voltage, 2 over-current, 3 frequency out of range). The current's word 040D puts a CR,
// the frame's end byte, inside the data (served cut right after it too).
struct AcMeter {
    int volt = 2286, curr = 1037, freq = 5000, power = 2252, pf = 95;
    int alarms = 0;
};

// 1: a surge on the supply with the circuit overloaded: 253.4 V and 63.80 A, its
// over-voltage and over-current bits set. 2: the site on a failing generator: 184.2 V at
// 48.20 Hz, its under-voltage and frequency bits set.
void AlarmMeter(AcMeter& m, int state) {
    if (state == 1)
        m.volt = 2534, m.curr = 6380, m.freq = 5001, m.power = 15364, m.pf = 95, m.alarms = 0x01 | 0x04;
    else
        m.volt = 1842, m.curr = 1105, m.freq = 4820, m.power = 1873, m.pf = 92, m.alarms = 0x02 | 0x08;
}

qxsim::Bytes Words(std::initializer_list<int> values) {
    qxsim::Bytes b;
    for (int v : values) {
        b.push_back((uint8_t)(v >> 8));
        b.push_back((uint8_t)v);
    }
    return b;
}

// Marked, the voltage is fixed at the mark's value (210.0 to 240.0 V).
void SetupTemplateMeter(qxsim::Device& dev, Running& r) {
    auto meter = std::make_shared<qxsim::TemplateDev>(1);
    meter->SetRequest("7E len adr cmd dat crc 0D", 1);
    meter->SetReply("7E len adr cmd dat crc 0D", 1);
    AcMeter m = ModelOf<AcMeter, AlarmMeter>(r);
    if (r.mark >= 0) {
        m.volt = MarkValue(r.mark, 2100, 2400);
        r.marked = "Volt=" + std::to_string(m.volt);
    }
    meter->SetData(0x01, Words({m.volt, m.curr, m.freq, m.power, m.pf}));
    meter->SetData(0x02, qxsim::Bytes{(uint8_t)m.alarms});
    meter->Serve(dev);
    dev.SetEndBytes({0x0D});
    // Refusing, the meter keeps silent to the alarm command (its protocol has no refusal).
    if (r.refuse) dev.Refuse([](const qxsim::Bytes& q) { return q.size() > 3 && q[3] == 0x02; });
    r.model = meter;
}

// The DC meter of a -48 V distribution branch (SM5633.def), address 1, its frames checked by an
// additive sum: 53.52 V, 48.3 A, 2582 W (as the meter measures it; its word 0A16 puts a 0x16,
// the frame's end byte, inside the data: served cut right after it too), no alarm bit (bit 0
// over-voltage, 1 under-voltage, 2 overload).
struct DcMeter {
    int volt = 5352, curr = 483, power = 2582;
    int alarms = 0;
};

// The rectifiers lost on a heavy load: the bus sags to 41.80 V with 112.4 A drawn, its
// under-voltage and overload bits set.
void AlarmDcMeter(DcMeter& m, int) { m.volt = 4180, m.curr = 1124, m.power = 4698, m.alarms = 0x02 | 0x04; }

// Marked, the bus voltage is fixed at the mark's value (50.00 to 56.00 V).
void SetupTemplateDcMeter(qxsim::Device& dev, Running& r) {
    auto meter = std::make_shared<qxsim::TemplateDev>(1);
    meter->SetRequest("68 adr cmd dlen dat sum 16", 1);
    meter->SetReply("68 adr cmd dlen dat sum 16", 1);
    DcMeter m = ModelOf<DcMeter, AlarmDcMeter>(r);
    if (r.mark >= 0) {
        m.volt = MarkValue(r.mark, 5000, 5600);
        r.marked = "Vbus=" + std::to_string(m.volt);
    }
    meter->SetData(0x01, Words({m.volt, m.curr, m.power}));
    meter->SetData(0x02, qxsim::Bytes{(uint8_t)m.alarms});
    meter->Serve(dev);
    dev.SetEndBytes({0x16});
    // Refusing, the meter keeps silent to the alarm command (its protocol has no refusal).
    if (r.refuse) dev.Refuse([](const qxsim::Bytes& q) { return q.size() > 2 && q[2] == 0x02; });
    r.model = meter;
}

// A temperature and humidity transmitter (SM5634.def), address 1, its frames checked by an XOR:
// 24.66 C and 52.369 %, as floats (the engine keeps tenths to the nearest: 247 and 524, where a
// cut would keep 246 and 523), no alarm bit (bit 0 temperature high, 1 humidity high). The
// humidity's float 42517A03 puts an ETX, the frame's end byte, inside the data (served cut
// right after it too).
struct ThTransmitter {
    float temp = 24.66f, hum = 52.369152f;
    int alarms = 0;
};

// A room whose cooling failed: 38.62 C at 86.47 %, both alarm bits set.
void AlarmTh(ThTransmitter& t, int) { t.temp = 38.62f, t.hum = 86.47f, t.alarms = 0x01 | 0x02; }

// A float as the transmitter sends it: IEEE 754 single, low byte first.
qxsim::Bytes FloatLowFirst(float v) {
    uint32_t bits;
    memcpy(&bits, &v, sizeof bits);
    return {(uint8_t)bits, (uint8_t)(bits >> 8), (uint8_t)(bits >> 16), (uint8_t)(bits >> 24)};
}

// Marked, the temperature is fixed at the mark's value in whole tenths (18.0 to 27.0 C).
void SetupTemplateTh(qxsim::Device& dev, Running& r) {
    auto th = std::make_shared<qxsim::TemplateDev>(1);
    th->SetRequest("02 adr cmd dat xor 03", 1);
    th->SetReply("02 adr cmd dat xor 03", 1);
    ThTransmitter t = ModelOf<ThTransmitter, AlarmTh>(r);
    if (r.mark >= 0) {
        const int tenths = MarkValue(r.mark, 180, 270);
        t.temp = (float)tenths / 10;
        r.marked = "Temp=" + std::to_string(tenths);
    }
    qxsim::Bytes data = FloatLowFirst(t.temp);
    const qxsim::Bytes hum = FloatLowFirst(t.hum);
    data.insert(data.end(), hum.begin(), hum.end());
    th->SetData(0x01, data);
    th->SetData(0x02, qxsim::Bytes{(uint8_t)t.alarms});
    th->Serve(dev);
    dev.SetEndBytes({0x03});
    // Refusing, the transmitter keeps silent to the alarm command.
    if (r.refuse) dev.Refuse([](const qxsim::Bytes& q) { return q.size() > 2 && q[2] == 0x02; });
    r.model = th;
}

// A machine room's environment monitor (SM4096.def): qxsim::EnvRoom, all quiet.
using qxsim::EnvRoom;

// The room's cooling failed: the cold aisle at 38.6 C and the hot aisle at 47.3 C, the air
// dried to 16.2 % and 12.4 %, the cooling unit's condensate on the floor, smoke from an
// overheated power supply and the door propped open to let the heat out.
void AlarmEnv(EnvRoom& e, int) {
    e.t1 = 386, e.h1 = 162, e.t2 = 473, e.h2 = 124;
    e.leak = 1, e.smoke = 1, e.door = 1;
}

// Marked, the cold aisle's temperature is fixed at the mark's value (18.0 to 27.0 C).
std::vector<SnmpObject> EnvAgent(const Running& r) {
    EnvRoom e = ModelOf<EnvRoom, AlarmEnv>(r);
    if (r.mark >= 0) {
        e.t1 = MarkValue(r.mark, 180, 270);
        r.marked = "T1=" + std::to_string(e.t1);
    }
    std::vector<SnmpObject> o = qxsim::EnvMonObjects(e, "ENV-ROOM1");
    // Refusing, the agent lacks the door contact.
    if (r.refuse) qxsim::SnmpDrop(o, QX_ENV "2.3.0");
    return o;
}

}  // namespace

const std::vector<Kind>& EngineKinds() {
    static const std::vector<Kind> kinds = {
        // raises=
        // A room whose cooling failed: 41.5 C, its air dried to 18.0 % (the engine's summary is
        // the type's template, without alarm captions). Behind UDP the point's flags tell the
        // engine to speak RTU on its network channel.
        {.name = "modbus-th",
         .about = "Modbus temperature/humidity sensor, unit 1, input registers 30001-30002 in tenths",
         .line = "9600,N,8,1", .serial = SetupModbusThRtu, .tcp = QX_TH_TCP, .type = 0x1200,
         .stored = "tbModbusDat.Val/Fld/V30001", .udpWait = 0x10000,
         .alarm = {"Temp(1),Hum(2)", nullptr}, .oneRequest = true, .reads = "Temp(1)=253,Hum(2)=451"},
        // raises=
        // The YD/T 1363 engine with SM5120.def (summary from the type's template, without alarm
        // captions). 1: a rectifier lost under a heavy load, a shorted branch, a hot battery
        // room; 2: a runaway equalising charge and a broken load fuse.
        {.name = "ydt-dcpd",
         .about = "DC distribution unit of a -48 V power system, YD/T 1363 address 1, CID1 42 (floats 41H, alarm bytes 44H)",
         .line = "9600,N,8,1", .serial = SetupYdtDc, .type = 0x1400,
         .stored = "tbYdt1363Dat.Val/Fld/V41H06",
         .alarm = {"Vout(1),Iload(2),Tbat(4),VoutSt(5),BatFuse(6),LoadFuse2(8)", nullptr},
         .alarm2 = {"Vout(1),VoutSt(5),LoadFuse1(7)", nullptr},
         .refuse = {"44H", "VoutSt(5),BatFuse(6),LoadFuse1(7),LoadFuse2(8)"},
         .lateNetMs = 7600,
         .reads = "Vout(1)=533,Iload(2)=483,Ibat(3)=13,Tbat(4)=253,VoutSt(5)=0,BatFuse(6)=0,LoadFuse1(7)=0,"
                  "LoadFuse2(8)=0",
         // The engine walks a reply's fields up to its INFO's end, however long.
         .lengthOpen = "fields-walked-to-the-INFO-end"},
        // The template engine with SM5632.def. 1: a surge on an overloaded circuit; 2: a failing
        // generator's low voltage and frequency.
        {.name = "tpl-acmeter",
         .about = "single-phase AC energy meter, byte frames 7E len adr cmd dat crc 0D, address 1 (words 01, alarm byte 02)",
         .line = "9600,N,8,1", .serial = SetupTemplateMeter, .type = 0x1600,
         .stored = "tbNormalDat.Val/Fld/V01H01",
         .alarm = {"Volt(1),Curr(2),OverVolt(6),OverCurr(8)", nullptr},
         .alarm2 = {"Volt(1),Freq(3),UnderVolt(7),FreqErr(9)", nullptr},
         .refuse = {"02", "OverVolt(6),UnderVolt(7),OverCurr(8),FreqErr(9)"},
         .lateNetMs = 4500,
         .reads = "Volt(1)=2286,Curr(2)=1037,Freq(3)=5000,Power(4)=2252,PF(5)=95,OverVolt(6)=0,UnderVolt(7)=0,"
                  "OverCurr(8)=0,FreqErr(9)=0"},
        // The template engine with SM5633.def, its frames checked by a sum. 1: the rectifiers
        // lost on a heavy load.
        {.name = "tpl-dcmeter",
         .about = "DC meter of a -48 V branch, byte frames 68 adr cmd dlen dat sum 16, address 1 (words 01, alarm byte 02)",
         .line = "9600,N,8,1", .serial = SetupTemplateDcMeter, .type = 0x1601,
         .stored = "tbNormalDat.Val/Fld/V01H01",
         .alarm = {"Vbus(1),Iload(2),UnderVolt(5),Overload(6)", nullptr},
         .refuse = {"02", "OverVolt(4),UnderVolt(5),Overload(6)"},
         .lateNetMs = 4500,
         .reads = "Vbus(1)=5352,Iload(2)=483,Pload(3)=2582,OverVolt(4)=0,UnderVolt(5)=0,Overload(6)=0"},
        // The template engine with SM5634.def, its frames checked by an XOR. 1: a room whose
        // cooling failed.
        {.name = "tpl-thxor",
         .about = "temperature and humidity transmitter, byte frames 02 adr cmd dat xor 03, address 1 (floats 01, alarm byte 02)",
         .line = "9600,N,8,1", .serial = SetupTemplateTh, .type = 0x1602,
         .stored = "tbNormalDat.Val/Fld/V01H01",
         .alarm = {"Temp(1),Hum(2),TempHigh(3),HumHigh(4)", nullptr},
         .refuse = {"02", "TempHigh(3),HumHigh(4)"},
         .lateNetMs = 4500,
         .reads = "Temp(1)=247,Hum(2)=524,TempHigh(3)=0,HumHigh(4)=0"},
        // The SNMP engine with SM4096.def, reading the agent its point's address text names with
        // the engine's default community (its summary is a fixed text). In alarm the room's
        // cooling failed: every probe out of limits, water, smoke and the door open.
        {.name = "snmp-envmon",
         .about = "machine room environment monitor's SNMP agent: two temperature/humidity probes, leak, smoke and door contacts",
         .type = 0x1000, .stored = "tbSnmpDat.Val/Fld/prb1_3",
         .alarm = {"T1(1),H1(2),T2(3),H2(4),Leak(5),Smoke(6),Door(7)", nullptr}, .agent = EnvAgent,
         .refuse = {"door(.1.3.6.1.4.1.99999.20.2.3.0)", "Door(7)"},
         .reads = "T1(1)=224,H1(2)=452,T2(3)=318,H2(4)=385,Leak(5)=0,Smoke(6)=0,Door(7)=0"},
        // The server monitor reads the port and the community from the address text (the
        // engines' default community, which the agent takes, when none is given).
        {.name = "winserver",
         .about = "Windows server's SNMP agent: system, ip, host resources (processors, storage)",
         .type = 0xE10, .alarm = {}, .alarm2 = {}, .agent = WinServerAgent,
         .refuse = {"hrProcessorLoad(.1.3.6.1.2.1.25.3.3.1.2)", nullptr}},
        // The SNMP demonstration handler asks the same agent on port 161 and stores nothing.
        {.name = "snmp-demo",
         .about = "Windows server's SNMP agent for the SNMP demonstration handler (sysDescr, sysName, storage)",
         .type = 0xF00, .kept = "none", .alarm = {}, .alarm2 = {}, .agent = DemoServerAgent, .port161 = true,
         .refuse = {"hrStorageTable(.1.3.6.1.2.1.25.2.3.1)", nullptr}},
    };
    return kinds;
}

}  // namespace devsim
