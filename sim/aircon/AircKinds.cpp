// The air-conditioners devsim serves: their setup functions and their kinds.
#include <stdio.h>
#include <string.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DevsimKind.h"
#include "AircCtrl.h"
#include "AircModbusMaps.h"
#include "AircMitsubishi.h"
#include "AircSnmpPex.h"
#include "AircYdtMaps.h"
#include "ModbusSlave.h"
#include "PrecisionAirc.h"
#include "SimDevice.h"
#include "YdtDevice.h"

namespace devsim {
namespace {

// The "refuse" state of each kind whose poll sends several requests: the unit refuses the
// request that carries its alarm or fault flags, with its protocol's refusal (a Modbus
// exception, 02 for a block it lacks or 01 for a function it lacks, YD/T RTN 04, an object its
// agent lacks, silence where the protocol has no refusal), and answers the others as the sound
// unit. Most of these handlers
// end their poll at the first request that fails, as their Parts do: such a point then reads
// "no answer". The Hiross, the DME3000 over YD/T 1363, the JADC0110 and the PeX over SNMP go
// on without it.
void RefuseHaiRuiFuAlarms(qxsim::ModbusSlave& s) { s.Refuse(4, 30, 13); }     // fault codes
void RefuseRdaInputs(qxsim::ModbusSlave& s) { s.Refuse(2, 14, 52); }         // alarm inputs
void RefuseCanatalFlags(qxsim::ModbusSlave& s) { s.Refuse(2, 10001, 7); }    // alarm and states
void RefuseLcpDxFlags(qxsim::ModbusSlave& s) { s.Refuse(3, 2, 2); }          // run state, fault
void RefusePlcFault(qxsim::ModbusSlave& s) { s.Refuse(3, 203, 1); }          // fault flag
void RefuseLineGiCoils(qxsim::ModbusSlave& s) { s.Refuse(1, 49, 7); }        // faults 49-55
void RefuseLineGtCoils(qxsim::ModbusSlave& s) { s.Refuse(1, 8, 7); }         // faults 8-14
void RefuseMatrixCoils(qxsim::ModbusSlave& s) { s.Refuse(1, 14, 52); }       // states, faults
void RefusePexRoom(qxsim::ModbusSlave& s) { s.Refuse(4, 109, 4); }          // return, supply air
void RefuseStationAlarms(qxsim::ModbusSlave& s) { s.Refuse(1, 8, 19); }      // alarm coils
void RefuseStation1Alarms(qxsim::ModbusSlave& s) { s.Refuse(1, 0, 19); }
void RefuseEmersonAlarms(qxsim::YdtDevice& u) { u.Refuse(0x60, 0x85); }
void RefuseEvoDxAlarms(qxsim::YdtDevice& u) { u.Refuse(0x60, 0x44); }
void RefuseDme3000State(qxsim::YdtDevice& u) { u.Refuse(0x60, 0x83); }      // state, mode, locks

void SetupAircMitsubishi(qxsim::Device& dev, Running& r) {
    auto ac = std::make_shared<qxsim::AircMitsubishi>(1);
    qxsim::AlarmAircMitsubishi(*ac, r.alarm);
    ac->Serve(dev);
    r.model = ac;
}

// The JADC0110 unit, address 1: an 'S', a 'U' and a 'B' block per poll, then the last block
// again. Its rows have no alarm bit and limits 0 to 0 (no upper bound): in alarm it runs in a
// hard winter, the outdoor temperature at -15.0 C below the row's 0.0; in alarm2 the shelter
// has frozen with it (its heating lost): the room at -2.0 C, the supply air at -3.0 C.
void SetupJadc(qxsim::Device& dev, Running& r) {
    auto unit = std::make_shared<qxsim::JadcUnit>(1);
    const uint16_t outdoor = r.alarm ? (uint16_t)-150 : 313;
    const uint16_t room = r.alarm == 2 ? (uint16_t)-20 : 235;
    const uint16_t supply = r.alarm == 2 ? (uint16_t)-30 : 183;
    unit->AddBlock(qxsim::JadcUnit::Words('S', 1, {450, room, outdoor, supply, 220}));
    unit->AddBlock(qxsim::JadcUnit::Words('U', 11, {1200, 300, 900, 850}));
    unit->AddBlock(qxsim::JadcUnit::Bits(33, {0x23, 0x01, 0x01}));
    if (r.refuse) unit->Skip('S');  // silent to the ENQ of the temperatures' block
    unit->Serve(dev);
    // 02 '1' | block | 03 c c: the check two characters after the ETX.
    qxsim::CheckLayout check;
    check.name = "chars";
    check.head = 2;
    check.tail = 3;
    check.checkLen = 2;
    dev.SetCheck(check);
    r.model = unit;
}

// The same unit ending its blocks with the one-byte end 00, after which it starts its queue
// over: a poll that reads the end stops there, one that misses it runs on to its last cycle.
void SetupJadcEnd(qxsim::Device& dev, Running& r) {
    SetupJadc(dev, r);
    std::static_pointer_cast<qxsim::JadcUnit>(r.model)->SetEndByte(true);
}

// The Delta unit over Modbus ASCII, unit 1: 23.5 C, 45.0 %, running, no fault. In alarm: every
// fault register set, the fan and system A stopped, 38.0 C.
void SetupDeltaAscii(qxsim::Device& dev, Running& r) {
    auto slave = std::make_shared<qxsim::ModbusSlave>(1);
    const uint16_t regs[] = {2168, 2199, 2208, 2209, 2210, 2216, 2217, 2223, 4312, 4322, 4509, 4513};
    for (uint16_t reg : regs) slave->ServeHolding(reg);
    slave->ServeHolding(2848, 7);  // the running states, read as one block
    slave->SetHolding(4312, 235);
    slave->SetHolding(4322, 450);
    slave->SetHolding(4509, 220);
    slave->SetHolding(4513, 50);
    slave->SetHolding(2168, 1);
    slave->SetHolding(2848, 1);
    slave->SetHolding(2849, 1);
    if (r.alarm == 1) {
        for (uint16_t reg : {2199, 2208, 2209, 2210, 2216, 2217, 2223}) slave->SetHolding(reg, 1);
        slave->SetHolding(2848, 0);
        slave->SetHolding(2849, 0);
        slave->SetHolding(4312, 380);
    }
    if (r.refuse) slave->Refuse(3, 2199, 1);  // the general fault
    qxsim::ServeModbusAscii(dev, *slave);
    r.model = slave;
}

// The Sunrise unit on GOS, address 1: 25.3 C, 50 %, fan and cooling on.
void SetupSunriseGos(qxsim::Device& dev, Running& r) {
    auto unit = std::make_shared<qxsim::GosUnit>(1);
    qxsim::GosUnit::Status s;
    s.state = 0x0A;
    qxsim::GosUnit::Alarm(s, r.alarm);
    unit->Set(s);
    unit->Serve(dev);
    // GOS has no refusal: silent to the temperature set point (R03).
    if (r.refuse) dev.Refuse(qxsim::StartsWith(qxsim::Bytes{0x02, 'R', '0', '1', '0', '3', 0x03}));
    r.model = unit;
}

// The Sunrise unit over Modbus RTU, unit 1, holding registers 1-8: set points, state (fan and
// cooling), 25.3 C and 50 %, the alarm words 6 and 7. In alarm 1, overheating at 39.0 C and
// 80 %, the fan alone running: compressor high pressure, air flow, fan, filter, high
// temperature and humidity, the probes, supply air, humidifier current, water temperature,
// overflow, user, smoke and water-flow alarms; in alarm 2, 15.0 C and 30 % with the heaters
// on: compressor low pressure, heater overload, low temperature and humidity, humidifier
// without water or current.
void SetupSunriseModbus(qxsim::Device& dev, Running& r) {
    auto slave = std::make_shared<qxsim::ModbusSlave>(1);
    slave->ServeHolding(1, 8);
    uint16_t regs[8] = {220, 50, 0x000A, 253, 50, 0, 0, 0};
    if (r.alarm == 1) {
        const uint16_t hot[5] = {0x0002, 390, 80, 0xB6BE, 0x9385};
        for (int k = 0; k < 5; k++) regs[2 + k] = hot[k];
    } else if (r.alarm == 2) {
        const uint16_t cold[5] = {0x0006, 150, 30, 0x4940, 0x6002};
        for (int k = 0; k < 5; k++) regs[2 + k] = cold[k];
    }
    for (int k = 0; k < 8; k++) slave->SetHolding((uint16_t)(1 + k), regs[k]);
    qxsim::ServeModbusRtu(dev, *slave);
    r.model = slave;
}

// The Stulz C5000, address 1, running: the 512-byte record's words 3..15 in tenths, chilled
// water 12.2 C, return air 24.0 C and 45.0 %, supply air 16.0 C and 60.0 %, outdoor 30.0 C
// and 70.0 % (the water, supply and outdoor values the C7000 serves).
// In alarm it has stopped: return air 38.0 C, supply air 37.0 C; its record carries no alarm
// bit, so the chilled water below the row's 20.0 C is what alarms.
void SetupStulzC5000(qxsim::Device& dev, Running& r) {
    auto unit = std::make_shared<qxsim::C5000Unit>(1);
    uint16_t words[7] = {122, 240, 160, 450, 600, 300, 700};
    if (r.alarm == 1) words[1] = 380, words[2] = 370;
    for (int k = 0; k < 7; k++) unit->SetWord((size_t)(3 + 2 * k), words[k]);
    unit->SetByte(134, r.alarm == 1 ? 0 : 1);
    unit->Serve(dev);
    r.model = unit;
}

// The Stulz C7000 over Modbus RTU, unit 1: floats in the holding registers, coil 1013.
void SetupStulzC7000(qxsim::Device& dev, Running& r) {
    auto slave = std::make_shared<qxsim::ModbusSlave>(1);
    qxsim::SetStulzC7000(*slave, ModelOf<qxsim::StulzC7000, qxsim::AlarmStulzC7000>(r));
    if (r.refuse) slave->Refuse(3, 2340, 4);  // the room's temperature and humidity
    qxsim::ServeModbusRtu(dev, *slave);
    r.model = slave;
}

template <class M, void (*Set)(qxsim::ModbusSlave&, const M&, int), int Variant,
          void (*Alarm)(M&, int) = nullptr, void (*Refuse)(qxsim::ModbusSlave&) = nullptr>
void SetupAircVariant(qxsim::Device& dev, Running& r) {
    auto ac = std::make_shared<qxsim::ModbusSlave>(1);
    Set(*ac, ModelOf<M, Alarm>(r), Variant);
    void (*const refuse)(qxsim::ModbusSlave&) = Refuse;
    if (refuse && r.refuse) refuse(*ac);
    qxsim::ServeModbusRtu(dev, *ac);
    r.model = ac;
}

template <bool FirstBlockOnly>
void SetupHiross(qxsim::Device& dev, Running& r) {
    auto ac = std::make_shared<qxsim::ModbusSlave>(1);
    qxsim::SetHiross(*ac, ModelOf<qxsim::Hiross, qxsim::AlarmHiross>(r));
    if (r.refuse) ac->Refuse(3, 48, 6);  // the second block (the one-block unit is silent to it)
    qxsim::ServeHiross(dev, *ac, FirstBlockOnly);
    r.model = ac;
}

// The precision air-conditioners over YD/T 1363, address 1, CID1 60.
void SetupEmerson(qxsim::Device& dev, Running& r) {
    SetupYdtUps<qxsim::EmersonUnit, qxsim::SetEmerson, qxsim::AlarmEmerson, RefuseEmersonAlarms>(dev, r, 0x60,
                                                                                              0x21);
}

void SetupEvoDx(qxsim::Device& dev, Running& r) {
    SetupYdtUps<qxsim::EvoDxUnit, qxsim::SetEvoDx, qxsim::AlarmEvoDx, RefuseEvoDxAlarms>(dev, r, 0x60, 0x21);
}

void SetupDme3000(qxsim::Device& dev, Running& r) {
    SetupYdtUps<qxsim::Dme3000Unit, qxsim::SetDme3000, qxsim::AlarmDme3000, RefuseDme3000State>(dev, r, 0x60,
                                                                                            0x21);
}

void SetupTeMaster(qxsim::Device& dev, Running& r) {
    SetupYdtUps<qxsim::TeMasterUnit, qxsim::SetTeMaster, qxsim::AlarmTeMaster>(dev, r, 0x60, 0x20);
}

// An EVO DX with indoor sensor 1 only: the others read 7FFF (not measured).
void SetEvoDxOneSensor(qxsim::YdtDevice& dev, const qxsim::EvoDxUnit& laid) {
    qxsim::EvoDxUnit u = laid;
    qxsim::FitEvoDxSensors(u, 1);
    qxsim::SetEvoDx(dev, u);
}
void SetupEvoDxOneSensor(qxsim::Device& dev, Running& r) {
    SetupYdtUps<qxsim::EvoDxUnit, SetEvoDxOneSensor, qxsim::AlarmEvoDx, RefuseEvoDxAlarms>(dev, r, 0x60, 0x21);
}

// An EVO DX that sends a wrong CHKSUM in every reply, as the units a site sets up with a
// nonzero Variant do.
void SetupEvoDxWrongSums(qxsim::Device& dev, Running& r) {
    auto unit = std::make_shared<qxsim::YdtDevice>(1, 0x60, 0x21);
    qxsim::SetEvoDx(*unit, ModelOf<qxsim::EvoDxUnit, qxsim::AlarmEvoDx>(r));
    unit->SetFault(qxsim::YdtFault::BadChecksum);
    if (r.refuse) RefuseEvoDxAlarms(*unit);
    qxsim::ServeYdt(dev, *unit);
    dev.SetCheck(qxsim::CheckLayout());  // a CHKSUM always wrong is no check: its point skips it
    r.model = unit;
}

// A T-MASTER without a humidity sensor (8001), sound or in alarm.
void SetupTeMasterNoHum(qxsim::Device& dev, Running& r) {
    auto unit = std::make_shared<qxsim::YdtDevice>(1, 0x60, 0x20);
    qxsim::TeMasterUnit u;
    qxsim::AlarmTeMasterNoHum(u, r.alarm);
    qxsim::SetTeMaster(*unit, u);
    qxsim::ServeYdt(dev, *unit);
    r.model = unit;
}

// The comfort air-conditioner controller, address 1 (qxsim::LayAircCtrl): both units cooling;
// in alarm both stopped, each with its exception.
void SetupAircCtrl(qxsim::Device& dev, Running& r) {
    auto ctrl = std::make_shared<qxsim::AircCtrl>(1);
    qxsim::LayAircCtrl(*ctrl, r.alarm);
    if (r.refuse) ctrl->Refuse(9);  // a controller without the vendor function 9
    ctrl->Serve(dev);
    r.model = ctrl;
}

// The DME3000 over Modbus RTU, unit 1.
void SetupDme3000Modbus(qxsim::Device& dev, Running& r) {
    auto slave = std::make_shared<qxsim::ModbusSlave>(1);
    qxsim::SetDme3000Modbus(*slave, ModelOf<qxsim::Dme3000Regs, qxsim::AlarmDme3000Modbus>(r));
    if (r.refuse) slave->Refuse(2, 14, 20);  // the switch and alarm inputs
    qxsim::ServeModbusRtu(dev, *slave);
    r.model = slave;
}

// The object of the return air's temperature, which the PeX's agent lacks in the "refuse" state.
const char kPexTem[] = ".1.3.6.1.4.1.476.1.42.3.4.1.3.3.1.3.1";

// The PeX over SNMP: its agent (on port 161, the only port its driver asks) serves the
// environmental group in whole degrees and percent (the temperature tolerance and both dead
// bands in tenths), a 22 C room at 45 % with dead bands of 1.0 C and 2.0 %; in alarm a 40 C
// room dried to 15 %. Marked, its cooling capacity (percent, shown as the agent gives it) is
// fixed.
std::vector<SnmpObject> SnmpPexAgent(const Running& r) {
    qxsim::SnmpPexUnit u = ModelOf<qxsim::SnmpPexUnit, qxsim::AlarmSnmpPex>(r);
    if (r.mark >= 0) {
        u.coolCap = MarkValue(r.mark, 0, 100);
        r.marked = "xqZl=" + std::to_string(u.coolCap);
    }
    std::vector<SnmpObject> o = qxsim::SnmpPexObjects(u);
    // Refusing: the agent lacks the return air's temperature (its sensor table's cell).
    if (r.refuse) qxsim::SnmpDrop(o, kPexTem);
    return o;
}

// The alarm codes of the EVO DX's CID2 44 reply (fields 19 to 60), which its unit refuses in the
// "refuse" state.
const char kEvoDxAlarms[] =
    "AStTemRH(19),AStTemRL(20),AStHumRH(21),AStHumRL(22),AStElcHum(23),AStInFan(24),"
    "AStElcHumCH(25),AStElcHumCL(26),AStElcHumWH(27),AStInfHumWTP(28),AStInfHumWH(29),"
    "AStInfHumWL(30),AStWetHumWH(31),AStWetHumHL(32),AStFlNotOpen(33),AStFlNotClose(34),"
    "AStAirLose(35),AStAirFilth(36),AStNewAirLose(37),AStNewAirFilth(38),AStFloorLeak(39),"
    "AStSmoke(40),AStElecRate(41),AStPowOV(42),AStPowUV(43),AStPowPL(44),AStPowAP(45),"
    "AStAirTSIn(46),AStAirTSOut(47),AStAIRHSIn(48),AStDifPreSen(49),AStCPLose(50),AStTSenOut(51),"
    "AStHSenOut(52),AStPumpSen(53),AStPumpOV(54),AStPumpUV(55),AStPumpPL(56),AStPumpAP(57),"
    "AStPumpWL(58),AStPumpCom(59),AStNewSysDP(60)";

// reads= of every kind below: each field of its type's rows that the handler fills from the
// sound unit, worked out from what the unit sends and the row's divisor (tenths of a degree,
// a percent, a volt or a hertz; the PeX's agent in whole degrees and percent, its rows in
// hundredths; the Mitsubishi's whole degrees in tenths). Left out: a field the model does not
// send (the GOS unit's heating state, which its handler stores as -1, and the alarms it has no
// bit for; the HST26JF's fan outputs; the C5000's room; the DME3000's outdoor temperature,
// user, power and lock alarms, unit state and mode over Modbus; the Station's fan overloads in
// Variant 1; an EVO DX sensor not fitted, a T-MASTER humidity without its sensor) and the
// fields past a type's DataSize. The values of several kinds, and the EVO DX's alarm codes,
// none raised:
#define EVO_DX_NO_ALARMS \
    "AStTemRH(19)=0,AStTemRL(20)=0,AStHumRH(21)=0,AStHumRL(22)=0,AStElcHum(23)=0," \
    "AStInFan(24)=0,AStElcHumCH(25)=0,AStElcHumCL(26)=0,AStElcHumWH(27)=0,AStInfHumWTP(28)=0," \
    "AStInfHumWH(29)=0,AStInfHumWL(30)=0,AStWetHumWH(31)=0,AStWetHumHL(32)=0,AStFlNotOpen(33)=0," \
    "AStFlNotClose(34)=0,AStAirLose(35)=0,AStAirFilth(36)=0,AStNewAirLose(37)=0," \
    "AStNewAirFilth(38)=0,AStFloorLeak(39)=0,AStSmoke(40)=0,AStElecRate(41)=0,AStPowOV(42)=0," \
    "AStPowUV(43)=0,AStPowPL(44)=0,AStPowAP(45)=0,AStAirTSIn(46)=0,AStAirTSOut(47)=0," \
    "AStAIRHSIn(48)=0,AStDifPreSen(49)=0,AStCPLose(50)=0,AStTSenOut(51)=0,AStHSenOut(52)=0," \
    "AStPumpSen(53)=0,AStPumpOV(54)=0,AStPumpUV(55)=0,AStPumpPL(56)=0,AStPumpAP(57)=0," \
    "AStPumpWL(58)=0,AStPumpCom(59)=0,AStNewSysDP(60)=0"
// Its running states: the indoor fan and compressor 1 on, the refrigerant pump's state 2 and the
// humidifier's 3 as the unit sends them.
#define EVO_DX_RUNNING "RStFanIn(61)=1,RStComp1(62)=1,RStRefPump(67)=2,RStHumSt(68)=3"
// The outdoor humidity as the unit sends it (8000, which is no 7FFF), shown unsigned.
#define EVO_DX_OTHERS "TemAirOut(7)=150,HumOutd(13)=32768,TemRecPump(14)=20,"
#define EVO_DX_CURRENTS "CurHumer(17)=12,CurComp(18)=34,"
const char kEvoDxReads[] =
    "TemInd1(1)=231,TemInd2(2)=232,TemInd3(3)=233,TemInd4(4)=234,TemInd5(5)=235,HumInd1(8)=451,"
    "HumInd2(9)=452,HumInd3(10)=453,HumInd4(11)=454,HumInd5(12)=455," EVO_DX_OTHERS
    "TemIndAvg(15)=233,HumIndAvg(16)=453," EVO_DX_CURRENTS EVO_DX_NO_ALARMS "," EVO_DX_RUNNING;
const char kScaReads[] =
    "TemRetSet(1)=240,HumRetSet(2)=500,StOnOff(3)=1,StFan(4)=0,StHeater(5)=0,StRefriger(6)=0,"
    "StHumidifier(7)=0,StDeHumidifier(8)=0,"
    "StRunMode(9)=0,StAlm(10)=0,TemRet(11)=251,HumRet(12)=452,AlmTRH(13)=0,AlmTRL(14)=0,"
    "AlmHRH(15)=0,AlmHRL(16)=0,AlmTSH(17)=0,AlmTSL(18)=0,AlmFanFault(19)=0,AlmFanOT(20)=0,"
    "AlmComp1Hp(21)=0,AlmComp1Hpl(22)=0,AlmComp1Lp(23)=0,AlmComp1Lpl(24)=0,AlmComp1SC(25)=0,"
    "AlmComp1OT(26)=0,AlmComp2Hp(27)=0,AlmComp2Hpl(28)=0,AlmComp2Lp(29)=0,AlmComp2Lpl(30)=0,"
    "AlmComp2SC(31)=0,AlmComp2OT(32)=0,AlmHumLC(33)=0,AlmHumParch(34)=0,AlmHumOT(35)=0,"
    "AlmHeatOVL(36)=0,AlmHeat1OT(37)=0,AlmHeat2OT(38)=0,AlmPD(39)=0,AlmPhase(40)=0,"
    "AlmFreqH(41)=0,AlmFreqL(42)=0,AlmVolHA(43)=0,AlmVolHB(44)=0,AlmVolHC(45)=0,AlmVolLA(46)=0,"
    "AlmVolLB(47)=0,AlmVolLC(48)=0,AlmPhaseLA(49)=0,AlmPhaseLB(50)=0,AlmPhaseLC(51)=0,"
    "AlmAirLose(52)=0,AlmFiltOT(53)=0,AlmFileJam(54)=0,AlmRemoteSD(55)=0,AlmLeak(56)=0,"
    "AlmGrup(57)=0,AlmFire(58)=0,AlmHumFault(59)=0,AlmHumOvL(60)=0,TemSupSet(61)=180,HumSupSet(62)=550,"
    "TemSup(63)=183,HumSup(64)=561,"
    "IHum(65)=25,Cond(66)=40,FanSpeed(67)=75";
// The PeX's readings and set points, on either map.
#define PEX_READS "s_tem(8)=183,r_tem(9)=235,r_hum(10)=450,temset(11)=240,humset(12)=500"
const char kHirossReads[] =
    "r00(1)=1,r01(2)=1,r02(3)=0,r11(18)=235,r12(19)=480,s00(36)=1,s01(37)=0,s02(38)=0,s03(39)=0,s04(40)=0,"
    "s05(41)=0,s06(42)=0";

}  // namespace

// The JADC0110 units (with and without the one-byte end): what they leave unraised, the fields
// of the 'S' block a refusing unit drops, and what a sound unit serves.
const char kJadcUnraised[] = "HumAmb(3)=its row's limits 0..0 alarm below 0 % only, which no relative humidity reaches";
const char kJadcRefused[] = "TemIn(1),TemExt(2),HumAmb(3),TemSup(4),TemSet(5)";
const char kJadcReads[] =
    "TemIn(1)=235,TemExt(2)=313,HumAmb(3)=450,TemSup(4)=183,TemSet(5)=220,FanRun(13)=1200,FilRun(14)=300,"
    "CompRun(15)=900,CompRun2(16)=850,StOn(20)=1,StOn(21)=1,StOn(23)=0,StOn(25)=1,StEnHum(27)=1";

const std::vector<Kind>& AircKinds() {
    static const std::vector<Kind> kinds = {
        // alarms= of matrix, sunrise-gos, sunrise-modbus, stulz-c5000, stulz-c7000, emerson-airc, dme3000,
        //   dme3000-modbus, tmaster, sca-airc, hst12-airc, hst26jf-airc, rda-airc, airc-mitsubishi, pex,
        //   pex-1:
        // Air-conditioners. Room and return air at 23.5 to 26.2 C lie below the 30.0 C low limit
        // of the temperature rows (the Mitsubishi's set point of 25 C too), DME3000's outdoor 31.3 C
        // below its 35.0 (over Modbus the unit sends none, which its handler passes over), the HST
        // coil's 12.2 C below 20.0, the Stulz's chilled water at 12.2 C below 20.0 (the C5000
        // sends no room values, passed over). Emerson: 230.4, 229.8 and 231.2 V phases, a 3.5 A
        // humidifier and 50.1 Hz against limits 20.0 to 38.0 (78.0 for vb).
        // SCA: 45.2 % and 56.1 % humidity above 35.0, supply air 18.3 C and 2.5 A below 25.0. PeX:
        // supply air 18.3 C below 23.0, 45.0 % humidity above 38.0 (its rows share the limits).
        // raises= of every kind below:
        // "alarm": the unit overheating, its room above the temperature rows' 38.0 C where it has
        // one, with its high-temperature, high-humidity, high-pressure, filter, humidifier, fan,
        // compressor, water and smoke alarms (DME3000 and T-MASTER: 40.0 C and 80 %); "alarm2"
        // where a unit's alarms of a cold, dry room, low pressure or a weak supply exclude those:
        // 15.0 to 18.0 C. The fields out of limits in the sound state (room readings below the
        // rows' low limits, Emerson's phases, the DME3000's outdoor temperature) stay so and are
        // named. The PeX, Matrix and Station summaries are empty; the K200's names its state.
        // Not raised: the C5000's room temperature and humidity (its record has none, the handler
        // passes them over), the DME3000 over Modbus and the Station of Variant 1 likewise what
        // their maps do not carry.
        // late=: in the middle of the settle that follows each request's wait (as long as the
        // wait, 3 s at most), one and a half waits after the request: on the line the wait is the
        // handler's own sleep before it reads and the serial channel's two silent reads of 0.2 s
        // (a sleep of 100 ms: 0.75 s; 200 ms: 0.9 s; the Delta's 300 ms: 1.05 s; the JADC0110's
        // 2 s before reading a block: 3.6 s); on the network forms the sleep, 1 s and 10 ms for
        // each byte the handler's first read asks for (past a wait of over 3 s: 1.5 s after it).
        // The comfort controller of two units by infrared (its type code 0x700 serves every
        // 0x7NN code of no handler of its own): sound, both units cooling; in alarm both stopped
        // with an exception each, unit 2's named in the summary.
        {.name = "airc-ctrl",
         .about = "comfort air-conditioner controller of two units, Modbus RTU framing unit 1, function 4 record, function 9",
         .line = "9600,N,8,1", .serial = SetupAircCtrl, .type = 0x700,
         .alarm = {"StatusV(10),ExceptV(11),StatusV2(21),ExceptV2(22)", "异常状态2:16(红外发送错误)"},
         .refuse = {"fn9@64+1", nullptr, true}, .lateNetMs = 2800,
         .reads = "Sfkwd(1)=1650,Hfkwd(2)=2610,Ct(3)=24,Ht(4)=30,Lt(5)=16,Dl(7)=150,Hdl(8)=200,Ldl(9)=50,"
                  "StatusV(10)=1,ExceptV(11)=0,Sfkwd2(12)=1720,Hfkwd2(13)=2590,Ct2(14)=24,Ht2(15)=30,"
                  "Lt2(16)=16,Dl2(18)=145,Hdl2(19)=200,Ldl2(20)=50,StatusV2(21)=1,ExceptV2(22)=0"},
        {.name = "emerson-airc",
         .about = "Emerson precision air-conditioner, YD/T 1363 VER 21 CID1 60, address 1 (CID2 42, 47, 82, 85)",
         .line = "9600,N,8,1", .serial = SetupEmerson, .type = 0x801,
         .alarms = "va(3)>38.0,vb(4)>78.0,vc(5)>38.0,c(6)<20.0,pl(7)>38.0",
         .alarm = {"Tem(1),Hum(2),va(3),vb(4),vc(5),c(6),pl(7),warn(21)", "告警:"},
         .refuse = {"85H", "warn(21)", true}, .lateMs = 900, .lateNetMs = 4500,
         .reads = "Tem(1)=235,Hum(2)=450,va(3)=2304,vb(4)=2298,vc(5)=2312,c(6)=35,pl(7)=501,"
                  "hftemset(8)=300,temset(9)=240,temoff(10)=10,humoff(11)=50,temdead(12)=5,humdead(13)=10,"
                  "htemw(14)=350,ltemw(15)=150,hhumw(16)=800,lhumw(17)=200,sftemw(18)=300,sftemset(19)=180,"
                  "status(20)=1,warn(21)=0"},
        {.name = "evo-dx",
         .about = "EVO CyberMate DX air-conditioner, YD/T 1363 VER 21 CID1 60, address 1 (CID2 42, 43, 44)",
         .line = "9600,N,8,1", .serial = SetupEvoDx, .type = 0x80E,
         .alarm = {"TemInd1(1),TemInd2(2),TemInd3(3),TemInd4(4),TemInd5(5),HumInd1(8),HumInd2(9),HumInd3(10),"
                   "HumInd4(11),HumInd5(12),AStTemRH(19),AStHumRH(21),AStElcHum(23),AStInFan(24),"
                   "AStElcHumCH(25),AStElcHumWH(27),AStInfHumWTP(28),AStInfHumWH(29),AStWetHumWH(31),"
                   "AStWetHumHL(32),AStFlNotOpen(33),AStAirLose(35),AStAirFilth(36),AStNewAirLose(37),"
                   "AStNewAirFilth(38),AStFloorLeak(39),AStSmoke(40),AStElecRate(41),AStPowOV(42),"
                   "AStAirTSIn(46),AStAirTSOut(47),AStAIRHSIn(48),AStDifPreSen(49),AStCPLose(50),"
                   "AStTSenOut(51),AStHSenOut(52),AStPumpSen(53),AStPumpOV(54),AStPumpWL(58),AStPumpCom(59),"
                   "AStNewSysDP(60)", "告警:"},
         .alarm2 = {"TemInd1(1),TemInd2(2),TemInd3(3),TemInd4(4),TemInd5(5),HumInd1(8),HumInd2(9),HumInd3(10),"
                    "HumInd4(11),HumInd5(12),AStTemRL(20),AStHumRL(22),AStElcHumCL(26),AStInfHumWL(30),"
                    "AStFlNotClose(34),AStPowUV(43),AStPowPL(44),AStPowAP(45),AStPumpUV(55),AStPumpPL(56),"
                    "AStPumpAP(57)", "告警:"},
         .refuse = {"44H", kEvoDxAlarms, true}, .lateMs = 1000, .lateNetMs = 7850,
         .reads = kEvoDxReads},
        // The EVO DX with indoor sensor 1 only (sensors 2 to 5 send 7FFF, not measured: its handler
        // passes them over) and the one set up with a nonzero Variant, whose replies carry wrong
        // sums; both in alarm as the unit with five sensors.
        // passes= of evo-dx-1: the sensors the unit has not fitted.
        {.name = "evo-dx-1",
         .about = "EVO CyberMate DX air-conditioner with indoor sensor 1 only (7FFF for 2-5), YD/T 1363 VER 21 CID1 60, address 1",
         .line = "9600,N,8,1", .serial = SetupEvoDxOneSensor, .type = 0x80E,
         .passes = "TemInd2(2),TemInd3(3),TemInd4(4),TemInd5(5),HumInd2(9),HumInd3(10),HumInd4(11),HumInd5(12)",
         .alarm = {"TemInd1(1),HumInd1(8),"
                   "AStTemRH(19),AStHumRH(21),AStElcHum(23),AStInFan(24),"
                   "AStElcHumCH(25),AStElcHumWH(27),AStInfHumWTP(28),AStInfHumWH(29),AStWetHumWH(31),"
                   "AStWetHumHL(32),AStFlNotOpen(33),AStAirLose(35),AStAirFilth(36),AStNewAirLose(37),"
                   "AStNewAirFilth(38),AStFloorLeak(39),AStSmoke(40),AStElecRate(41),AStPowOV(42),"
                   "AStAirTSIn(46),AStAirTSOut(47),AStAIRHSIn(48),AStDifPreSen(49),AStCPLose(50),"
                   "AStTSenOut(51),AStHSenOut(52),AStPumpSen(53),AStPumpOV(54),AStPumpWL(58),AStPumpCom(59),"
                   "AStNewSysDP(60)", "告警:"},
         .alarm2 = {"TemInd1(1),HumInd1(8),"
                    "AStTemRL(20),AStHumRL(22),AStElcHumCL(26),AStInfHumWL(30),"
                    "AStFlNotClose(34),AStPowUV(43),AStPowPL(44),AStPowAP(45),AStPumpUV(55),AStPumpPL(56),"
                    "AStPumpAP(57)", "告警:"},
         .refuse = {"44H", kEvoDxAlarms, true}, .lateMs = 1000, .lateNetMs = 7850,
         .reads = "TemInd1(1)=231,HumInd1(8)=451," EVO_DX_OTHERS "TemIndAvg(15)=231,HumIndAvg(16)=451,"
                  EVO_DX_CURRENTS EVO_DX_NO_ALARMS "," EVO_DX_RUNNING},
        {.name = "evo-dx-sums",
         .about = "EVO CyberMate DX air-conditioner sending wrong sums (Variant 1), YD/T 1363 VER 21 CID1 60, address 1",
         .line = "9600,N,8,1", .serial = SetupEvoDxWrongSums, .type = 0x80E, .variant = 1,
         .alarm = {"TemInd1(1),TemInd2(2),TemInd3(3),TemInd4(4),TemInd5(5),HumInd1(8),HumInd2(9),HumInd3(10),"
                   "HumInd4(11),HumInd5(12),"
                   "AStTemRH(19),AStHumRH(21),AStElcHum(23),AStInFan(24),"
                   "AStElcHumCH(25),AStElcHumWH(27),AStInfHumWTP(28),AStInfHumWH(29),AStWetHumWH(31),"
                   "AStWetHumHL(32),AStFlNotOpen(33),AStAirLose(35),AStAirFilth(36),AStNewAirLose(37),"
                   "AStNewAirFilth(38),AStFloorLeak(39),AStSmoke(40),AStElecRate(41),AStPowOV(42),"
                   "AStAirTSIn(46),AStAirTSOut(47),AStAIRHSIn(48),AStDifPreSen(49),AStCPLose(50),"
                   "AStTSenOut(51),AStHSenOut(52),AStPumpSen(53),AStPumpOV(54),AStPumpWL(58),AStPumpCom(59),"
                   "AStNewSysDP(60)", "告警:"},
         .alarm2 = {"TemInd1(1),TemInd2(2),TemInd3(3),TemInd4(4),TemInd5(5),HumInd1(8),HumInd2(9),HumInd3(10),"
                    "HumInd4(11),HumInd5(12),"
                    "AStTemRL(20),AStHumRL(22),AStElcHumCL(26),AStInfHumWL(30),"
                    "AStFlNotClose(34),AStPowUV(43),AStPowPL(44),AStPowAP(45),AStPumpUV(55),AStPumpPL(56),"
                    "AStPumpAP(57)", "告警:"},
         .refuse = {"44H", kEvoDxAlarms, true}, .lateMs = 1000, .lateNetMs = 7850,
         .reads = kEvoDxReads},
        {.name = "dme3000",
         .about = "DME3000 air-conditioner, YD/T 1363 VER 21 CID1 60, address 1 (CID2 82, 42, 47, 83; 45, 49)",
         .line = "9600,N,8,1", .serial = SetupDme3000, .type = 0x809,
         .alarms = "Tem(14)<30.0,temout(16)<35.0",
         .alarm = {"s_gy(7),s_gw(9),s_gs(11),Tem(14),Hum(15),temout(16),s_usr1(19),s_usr2(20),s_mainmt(21),"
                   "s_hummt(22),s_filtmt(23),s_commfault(24),s_humfault(26),s_senlost(27),s_exhaust(28),"
                   "s_leak(33),s_englost(34),s_vhlock(37),s_exhaustlock(39)", "告警:"},
         .alarm2 = {"s_dy(8),s_dw(10),s_ds(12),s_elec(13),Tem(14),Hum(15),temout(16),s_panfrost(25),"
                    "s_powlost(29),s_powlow(30),s_phaselost(31),s_freqlost(32),s_vllock(38)", "告警:"},
         .refuse = {"83H", "s_mstate(35),s_mmode(36),s_vhlock(37),s_vllock(38),s_exhaustlock(39)"},
         .lateMs = 750, .lateNetMs = 5000,
         .reads = "s_pow(1)=1,s_fj(2)=1,s_gy(7)=0,s_dy(8)=0,s_gw(9)=0,s_dw(10)=0,s_gs(11)=0,s_ds(12)=0,"
                  "s_elec(13)=0,Tem(14)=235,Hum(15)=450,temout(16)=313,temset(17)=240,humset(18)=500,"
                  "s_usr1(19)=0,s_usr2(20)=0,"
                  "s_mainmt(21)=0,s_hummt(22)=0,s_filtmt(23)=0,s_commfault(24)=0,"
                  "s_panfrost(25)=0,s_humfault(26)=0,s_senlost(27)=0,s_exhaust(28)=0,"
                  "s_powlost(29)=0,s_powlow(30)=0,s_phaselost(31)=0,s_freqlost(32)=0,"
                  "s_leak(33)=0,s_englost(34)=0,s_mstate(35)=1,s_mmode(36)=1,s_vhlock(37)=0,"
                  "s_vllock(38)=0,s_exhaustlock(39)=0"},
        // passes= of dme3000-modbus, stulz-c5000:
        // Air-conditioners: the DME3000 over Modbus sends no outdoor temperature, the C5000's
        // record no room temperature or humidity.
        {.name = "dme3000-modbus",
         .about = "DME3000 air-conditioner over Modbus RTU, unit 1, input registers 0-123, inputs 14-86",
         .line = "9600,N,8,1", .serial = SetupDme3000Modbus, .type = 0x809, .variant = 1,
         .alarms = "Tem(14)<30.0",
         .passes = "temout(16)",
         .alarm = {"s_gy(7),s_gw(9),s_gs(11),Tem(14),Hum(15)", "告警:"},
         .alarm2 = {"s_dy(8),s_dw(10),s_ds(12),s_elec(13),Tem(14),Hum(15)", "告警:"},
         .refuse = {"fn2@14+20", "s_gy(7),s_dy(8),s_gw(9),s_dw(10),s_gs(11),s_ds(12)", true}, .lateMs = 750,
         .lateNetMs = 3300,
         .reads = "s_fj(2)=1,s_zl(3)=1,s_gy(7)=0,s_dy(8)=0,s_gw(9)=0,s_dw(10)=0,s_gs(11)=0,s_ds(12)=0,"
                  "s_elec(13)=0,Tem(14)=235,Hum(15)=450,temset(17)=240,humset(18)=500"},
        {.name = "tmaster",
         .about = "T-MASTER/E-MASTER air-conditioner, YD/T 1363 VER 20 CID1 60, address 1 (CID2 E0)",
         .line = "9600,N,8,1", .serial = SetupTeMaster, .type = 0x80C,
         .alarms = "tem(1)<30.0",
         .alarm = {"tem(1),hum(2),almst1(19),almst2(20),almst3(21),almst4(22)", "告警:"},
         .oneRequest = true,
         .lateNetMs = 3400,
         .reads = "tem(1)=235,hum(2)=450,temh(3)=300,teml(4)=150,humh(5)=700,huml(6)=300,temset(7)=240,"
                  "humset(8)=500,worktime(9)=1234,onoff(10)=1,stfj(11)=1,stys2(13)=1,workmode(18)=2,"
                  "almst1(19)=255,almst2(20)=255,almst3(21)=255,almst4(22)=255"},
        // passes= of tmaster-nohum: the humidity of a unit without its sensor (8001).
        {.name = "tmaster-nohum",
         .about = "T-MASTER/E-MASTER air-conditioner without a humidity sensor (8001), YD/T 1363 VER 20 CID1 60, address 1",
         .line = "9600,N,8,1", .serial = SetupTeMasterNoHum, .type = 0x80C,
         .alarms = "tem(1)<30.0",
         .passes = "hum(2)",
         .alarm = {"tem(1),almst1(19),almst2(20),almst3(21),almst4(22)", "告警:"},
         .oneRequest = true,
         .lateNetMs = 3400,
         .reads = "tem(1)=235,temh(3)=300,teml(4)=150,humh(5)=700,huml(6)=300,temset(7)=240,humset(8)=500,"
                  "worktime(9)=1234,onoff(10)=1,stfj(11)=1,stys2(13)=1,workmode(18)=2,almst1(19)=255,"
                  "almst2(20)=255,almst3(21)=255,almst4(22)=255"},
        {.name = "sca-airc",
         .about = "SCA air-conditioning unit, Modbus unit 1, holding registers 1-36",
         .line = "9600,N,8,1",
         .serial = SetupModbusAirc<qxsim::ScaAirc, qxsim::SetScaAirc, qxsim::AlarmScaAirc>,
         .type = 0x81B,
         .alarms = "HumRet(12)>35.0,TemSup(63)<25.0,HumSup(64)>35.0,IHum(65)<25.0",
         .alarm = {"StAlm(10),TemRet(11),HumRet(12),AlmTRH(13),AlmHRH(15),AlmTSH(17),AlmFanFault(19),"
                   "AlmFanOT(20),AlmComp1Hp(21),AlmComp1Hpl(22),AlmComp1SC(25),AlmComp1OT(26),AlmComp2Hp(27),"
                   "AlmComp2Hpl(28),AlmComp2SC(31),AlmComp2OT(32),AlmHumLC(33),AlmHumParch(34),AlmHumOT(35),"
                   "AlmFreqH(41),AlmVolHA(43),AlmVolHB(44),AlmVolHC(45),AlmAirLose(52),AlmFiltOT(53),"
                   "AlmFileJam(54),AlmLeak(56),AlmGrup(57),AlmFire(58),AlmHumFault(59),AlmHumOvL(60),"
                   "TemSup(63),HumSup(64),IHum(65),Cond(66),FanSpeed(67)", "告警:"},
         .alarm2 = {"StAlm(10),TemRet(11),HumRet(12),AlmTRL(14),AlmHRL(16),AlmTSL(18),AlmComp1Lp(23),"
                    "AlmComp1Lpl(24),AlmComp2Lp(29),AlmComp2Lpl(30),AlmHeatOVL(36),AlmHeat1OT(37),"
                    "AlmHeat2OT(38),AlmPD(39),AlmPhase(40),AlmFreqL(42),AlmVolLA(46),AlmVolLB(47),"
                    "AlmVolLC(48),AlmPhaseLA(49),AlmPhaseLB(50),AlmPhaseLC(51),AlmRemoteSD(55),TemSup(63),"
                    "HumSup(64),IHum(65)", "告警:"},
         .oneRequest = true,
         .lateMs = 1050, .lateNetMs = 5350,
         .reads = kScaReads},
        {.name = "sca-airc-1",
         .about = "SCA air-conditioning unit (Variant 1: return air in its summary), Modbus unit 1, holding registers 1-36",
         .line = "9600,N,8,1",
         .serial = SetupModbusAirc<qxsim::ScaAirc, qxsim::SetScaAirc, qxsim::AlarmScaAirc>,
         .type = 0x81B, .variant = 1,
         .alarms = "HumRet(12)>35.0,TemSup(63)<25.0,HumSup(64)>35.0,IHum(65)<25.0",
         .alarm = {"StAlm(10),TemRet(11),HumRet(12),AlmTRH(13),AlmHRH(15),AlmTSH(17),AlmFanFault(19),"
                   "AlmFanOT(20),AlmComp1Hp(21),AlmComp1Hpl(22),AlmComp1SC(25),AlmComp1OT(26),AlmComp2Hp(27),"
                   "AlmComp2Hpl(28),AlmComp2SC(31),AlmComp2OT(32),AlmHumLC(33),AlmHumParch(34),AlmHumOT(35),"
                   "AlmFreqH(41),AlmVolHA(43),AlmVolHB(44),AlmVolHC(45),AlmAirLose(52),AlmFiltOT(53),"
                   "AlmFileJam(54),AlmLeak(56),AlmGrup(57),AlmFire(58),AlmHumFault(59),AlmHumOvL(60),"
                   "TemSup(63),HumSup(64),IHum(65),Cond(66),FanSpeed(67)", "告警:"},
         .alarm2 = {"StAlm(10),TemRet(11),HumRet(12),AlmTRL(14),AlmHRL(16),AlmTSL(18),AlmComp1Lp(23),"
                    "AlmComp1Lpl(24),AlmComp2Lp(29),AlmComp2Lpl(30),AlmHeatOVL(36),AlmHeat1OT(37),"
                    "AlmHeat2OT(38),AlmPD(39),AlmPhase(40),AlmFreqL(42),AlmVolLA(46),AlmVolLB(47),"
                    "AlmVolLC(48),AlmPhaseLA(49),AlmPhaseLB(50),AlmPhaseLC(51),AlmRemoteSD(55),TemSup(63),"
                    "HumSup(64),IHum(65)", "告警:"},
         .oneRequest = true,
         .lateMs = 1050, .lateNetMs = 5350,
         .reads = kScaReads},
        {.name = "hst12-airc",
         .about = "HST12 air-conditioner, Modbus unit 1, holding registers 0-15 (floats)",
         .line = "9600,N,8,1",
         .serial = SetupAircVariant<qxsim::HstAirc, qxsim::SetHstAirc, 0, qxsim::AlarmHst12Airc>,
         .type = 0x819,
         .alarms = "TemInCiol(15)<20.0",
         .alarm = {"StPreHighProt(2),StCompOverLoad(3),TemExtCiol(14),TemInCiol(15),TemIn(16),"
                   "AlmPreHighProt(19),AlmCompOverLoad(20),ErrTemExtCiol(22),ErrTemInCiol(23)", "告警:"},
         .alarm2 = {"StPhaseErr(1),StPreLowProt(4),TemInCiol(15),TemIn(16),HumIn(17),AlmPhaseErr(18),"
                    "AlmPreLowProt(21),ErrTemIn(24),ErrHumIn(25)", "告警:"},
         .oneRequest = true,
         .lateMs = 1050, .lateNetMs = 5350,
         .reads = "StPhaseErr(1)=0,StPreHighProt(2)=0,StCompOverLoad(3)=0,StPreLowProt(4)=0,"
                  "StComp(5)=1,StFanOut(6)=1,StFanIn(7)=1,StHeater1On(8)=0,StHumOn(9)=0,"
                  "StCoolerOn(10)=0,StDeHumOn(11)=0,StFWValue(12)=0,StHeater2On(13)=0,"
                  "TemExtCiol(14)=303,TemInCiol(15)=122,TemIn(16)=234,HumIn(17)=553,"
                  "AlmPhaseErr(18)=0,AlmPreHighProt(19)=0,AlmCompOverLoad(20)=0,"
                  "AlmPreLowProt(21)=0,ErrTemExtCiol(22)=0,ErrTemInCiol(23)=0,ErrTemIn(24)=0,"
                  // The set points, floats 24.0 C and 50.0 % kept in tenths: no rows, named by
                  // their columns.
                  "ErrHumIn(25)=0,TemSet(26)=240,HumSet(27)=500"},
        {.name = "hst26jf-airc",
         .about = "HST26JF air-conditioner, Modbus unit 1, holding registers 0-23 (floats)",
         .line = "9600,N,8,1",
         .serial = SetupAircVariant<qxsim::HstAirc, qxsim::SetHstAirc, 1, qxsim::AlarmHst26JfAirc>,
         .type = 0x819, .variant = 1,
         .alarms = "TemInCiol(15)<20.0",
         .alarm = {"StPreHighProt(2),StCompOverLoad(3),TemExtCiol(14),TemInCiol(15),TemIn(16),"
                   "AlmPreHighProt(19),AlmCompOverLoad(20),ErrTemExtCiol(22),ErrTemInCiol(23)", "告警:"},
         .alarm2 = {"StPhaseErr(1),StPreLowProt(4),TemInCiol(15),TemIn(16),HumIn(17),AlmPhaseErr(18),"
                    "AlmCompOverLoad(20),AlmPreLowProt(21),ErrTemIn(24),ErrHumIn(25)", "告警:"},
         .oneRequest = true,
         .lateMs = 1050, .lateNetMs = 5350,
         .reads = "StPhaseErr(1)=0,StPreHighProt(2)=0,StCompOverLoad(3)=0,StPreLowProt(4)=0,"
                  "StComp(5)=1,StHeater1On(8)=0,StHumOn(9)=0,StCoolerOn(10)=0,StDeHumOn(11)=0,"
                  "StFWValue(12)=0,StHeater2On(13)=0,TemExtCiol(14)=303,TemInCiol(15)=122,"
                  "TemIn(16)=234,HumIn(17)=553,AlmPhaseErr(18)=0,AlmPreHighProt(19)=0,"
                  "AlmCompOverLoad(20)=0,AlmPreLowProt(21)=0,ErrTemExtCiol(22)=0,"
                  "ErrTemInCiol(23)=0,ErrTemIn(24)=0,ErrHumIn(25)=0,TemSet(26)=240,HumSet(27)=500"},
        {.name = "hairuifu-airc",
         .about = "HaiRuiFu air-conditioner, Modbus unit 1, input registers 1-2, 30-42, "
                  "discrete inputs 0-6, 20-22",
         .line = "9600,N,8,1",
         .serial = SetupModbusAirc<qxsim::HaiRuiFuAirc, qxsim::SetHaiRuiFuAirc, qxsim::AlarmHaiRuiFuAirc,
                                 RefuseHaiRuiFuAlarms>,
         .type = 0x815,
         .alarm = {"FanGz(3),YsGy(4),JsGz(7),Fire(8),Leak(9),TemHigh(11),HumHigh(13),TemSenErr(15),"
                   "ComAlm(16)", "告警:"},
         .alarm2 = {"Tem(1),Hum(2),YsDy(5),JrGz(6),Phase(10),TemLow(12),HumLow(14),ComAlm(16)", "告警:"},
         .refuse = {"fn4@30+13", "FanGz(3),YsGy(4),YsDy(5),JrGz(6),JsGz(7),Fire(8),Leak(9),Phase(10),TemHigh(11),"
                                "TemLow(12),HumHigh(13),HumLow(14),TemSenErr(15)", true},
         .lateMs = 750, .lateNetMs = 3300,
         .reads = "Tem(1)=235,Hum(2)=456,FanGz(3)=0,YsGy(4)=0,YsDy(5)=0,JrGz(6)=0,JsGz(7)=0,"
                  "Fire(8)=0,Leak(9)=0,Phase(10)=0,TemHigh(11)=0,TemLow(12)=0,HumHigh(13)=0,"
                  "HumLow(14)=0,TemSenErr(15)=0,ComAlm(16)=0,FanStat(17)=1,YsState(18)=1,"
                  "JrState(19)=0,JsState(20)=0,CoMode(21)=0,CsMode(22)=0,JsMode(23)=0,"
                  "ZlMode(24)=1"},
        {.name = "rda-airc",
         .about = "RDA air-conditioner, Modbus unit 1, discrete inputs 14-65, holding 0-3, "
                  "input registers 9-12",
         .line = "9600,N,8,1",
         .serial = SetupModbusAirc<qxsim::RdaAirc, qxsim::SetRdaAirc, qxsim::AlarmRdaAirc, RefuseRdaInputs>,
         .type = 0x80F,
         .alarms = "tem(1)<30.0",
         .alarm = {"tem(1),hum(2),gsbj(10),gwbj(12),yhbj(14)", "告警:"},
         .alarm2 = {"tem(1),hum(2),dsbj(11),dwbj(13),sjbj(15)", "告警:"},
         .refuse = {"fn2@14+52", "gsbj(10),dsbj(11),gwbj(12),dwbj(13),yhbj(14),sjbj(15)", true}, .lateMs = 750,
         .lateNetMs = 3300,
         .reads = "tem(1)=262,hum(2)=540,temset(3)=220,humset(4)=500,fj(5)=1,ys1(6)=1,ys2(7)=1,jr1(8)=1,"
                  "jr2(9)=1,gsbj(10)=0,dsbj(11)=0,gwbj(12)=0,dwbj(13)=0,yhbj(14)=0,sjbj(15)=0"},
        {.name = "canatal-airc",
         .about = "Canatal air-conditioner, Modbus unit 1, coil 1, inputs 10001-10007, 10021-10024, "
                  "input registers 30002-30003, holding 40015-40022",
         .line = "9600,N,8,1",
         .serial = SetupModbusAirc<qxsim::CanatalAirc, qxsim::SetCanatalAirc, qxsim::AlarmCanatalAirc,
                                 RefuseCanatalFlags>,
         .type = 0x807,
         .alarm = {"s_alarm(2)", "告警:"},
         .refuse = {"fn2@10001+7", "s_alarm(2)", true}, .lateMs = 750, .lateNetMs = 2000,
         .reads = "status(1)=1,s_alarm(2)=0,s_fj(3)=1,s_ysj(4)=1,r_cs(9)=1,r_zl(11)=1,tem(13)=245,hum(14)=513,"
                  "temset(15)=230,humset(16)=500"},
        {.name = "airc-das",
         .about = "air-conditioner control module, Modbus RTU unit 1, holding registers 40001-40009",
         .line = "9600,N,8,1",
         .serial = SetupModbusAirc<qxsim::AircDas, qxsim::SetAircDas, qxsim::AlarmAircDas>,
         .type = 0x701,
         .alarm = {"WorkStatus(1),Humidity(5),TempGet(6)", "告警:"},
         .oneRequest = true,
         .lateMs = 750,
         .lateNetMs = 2000,
         .reads = "WorkStatus(1)=1,WorkMode(2)=2,WindSpeed(3)=3,TempSet(4)=26,Humidity(5)=60,TempGet(6)=25,"
                  "CurrentGet(7)=300,CurrentSet(8)=800,LowTemp(9)=16,HighTemp(10)=32,SwitchTime(11)=5,"
                  "CtrlMode(12)=1,BrandA(13)=7,BrandB(14)=17,BrandC(15)=9,Address(16)=1"},
        {.name = "lcp-dx",
         .about = "in-row air-conditioner, Modbus RTU unit 1, input 30022-30049, holding 40003-40004, coil 30",
         .line = "9600,N,8,1",
         .serial = SetupModbusAirc<qxsim::LcpDx, qxsim::SetLcpDx, qxsim::AlarmLcpDx, RefuseLcpDxFlags>, .type = 0x702,
         .alarm = {"RunSt(1),Fault(2)", "告警:"},
         .refuse = {"fn3@2+2", "RunSt(1),Fault(2)", true}, .lateMs = 750, .lateNetMs = 3000,
         .reads = "RunSt(1)=1,Fault(2)=0,TI1(3)=265,TO1(4)=180,TemSet(5)=220"},
        {.name = "airc-mitsubishi",
         .about = "Mitsubishi air-conditioner adapter, address 1, 55 00 addr .. AA queries",
         .line = "9600,N,8,1", .serial = SetupAircMitsubishi, .type = 0x705,
         .alarms = "TemSet(4)<30.0,Tem(5)<30.0",
         .alarm = {"TemSet(4),Tem(5),StFilter(7),StFaultCode(11)", "告警:"},
         // Any reply of four bytes or more is decoded, from byte 3 after a 0x55, else from byte 2.
         .repliesUntested = true,
         .oneRequest = true,
         .lateMs = 850,
         .lateNetMs = 1850,
         .reads = "StOnOff(1)=0,StMode(2)=7,StFan(3)=3,TemSet(4)=250,Tem(5)=250,StWind(6)=1,"
                  "StFilter(7)=0,StComp(8)=1,StAir(9)=0,StRemote(10)=0,StFaultCode(11)=0"},
        {.name = "plc-qsm50",
         .about = "PLC precision air-conditioner, Modbus RTU unit 1, holding 40001-40002, 40061, 40068, 40201, 40204",
         .line = "9600,N,8,1",
         .serial = SetupModbusAirc<qxsim::PlcQsm50, qxsim::SetPlcQsm50, qxsim::AlarmPlcQsm50, RefusePlcFault>,
         .type = 0x804,
         .alarm = {"fault(2)", "告警:"},
         .refuse = {"fn3@203+1", "fault(2)", true}, .lateMs = 750, .lateNetMs = 1800,
         .reads = "started(1)=1,fault(2)=0,tem(3)=253,hum(4)=601,tem2(5)=248,hum2(6)=555"},
        {.name = "k200",
         .about = "K200 precision air-conditioner, Modbus RTU unit 1, holding registers 40001-40008",
         .line = "9600,N,8,1", .serial = SetupModbusAirc<qxsim::K200, qxsim::SetK200, qxsim::AlarmK200>,
         .type = 0x812,
         .alarm = {"hfwd(3),hfsd(4)", "空调(报警)"},
         .oneRequest = true,
         .lateNetMs = 1950,
         .reads = "sdwd(1)=220,sdsd(2)=50,hfwd(3)=235,hfsd(4)=48,status(5)=1,zl(8)=1,fj(10)=1"},
        {.name = "line-gi",
         .about = "GI in-row air-conditioner, Modbus unit 1, holding 4-6, 15, 27, 133, coils 23-66",
         .line = "9600,N,8,1",
         .serial = SetupModbusAirc<qxsim::LineGi, qxsim::SetLineGi, qxsim::AlarmLineGi, RefuseLineGiCoils>, .type = 0x806,
         .alarm = {"gz23(1),gz24(2),gz25(3),gz31(5),gz37(6),gz38(7),gz39(8),gz40(9),gz41(10),gz49(11),"
                   "gz50(12),gz51(13),gz53(15),gz54(16),gz55(17),gz57(18),gz64(21),gz65(22)", "告警:"},
         .alarm2 = {"gz30(4),gz52(14),gz62(19),gz63(20),gz66(23)", "告警:"},
         .refuse = {"fn1@49+7", "gz49(11),gz50(12),gz51(13),gz52(14),gz53(15),gz54(16),gz55(17)", true},
         .lateMs = 750, .lateNetMs = 1900,
         .reads = "gz23(1)=0,gz24(2)=0,gz25(3)=0,gz30(4)=0,gz31(5)=0,gz37(6)=0,gz38(7)=0,"
                  "gz39(8)=0,gz40(9)=0,gz41(10)=0,gz49(11)=0,gz50(12)=0,gz51(13)=0,gz52(14)=0,"
                  "gz53(15)=0,gz54(16)=0,gz55(17)=0,gz57(18)=0,gz62(19)=0,gz63(20)=0,gz64(21)=0,"
                  "gz65(22)=0,gz66(23)=0,aircstate(24)=1,sfwd(26)=180,hfwd(27)=245,hfsd(28)=505,"
                  "wdset(34)=240,sdset(36)=500"},
        {.name = "line-gt",
         .about = "GT in-row air-conditioner, Modbus unit 1, holding 1-7, 129, coils 2-37",
         .line = "9600,N,8,1",
         .serial = SetupModbusAirc<qxsim::LineGt, qxsim::SetLineGt, qxsim::AlarmLineGt, RefuseLineGtCoils>, .type = 0x805,
         .alarm = {"hfwdgz(1),sfwdgz(2),hfsdgz(3),sfgz(4),yj1gzgz(5),yj2gzgz(6),yj1dygz(7),yj2dygz(8),"
                   "jrgz(9),jsgz(10),flkglgz(11),flkglbj(12)", "告警:"},
         .refuse = {"fn1@8+7", "yj1gzgz(5),yj2gzgz(6),yj1dygz(7),yj2dygz(8),jrgz(9),jsgz(10),flkglgz(11)", true},
         .lateMs = 750, .lateNetMs = 2400,
         .reads = "hfwdgz(1)=0,sfwdgz(2)=0,hfsdgz(3)=0,sfgz(4)=0,yj1gzgz(5)=0,yj2gzgz(6)=0,"
                  "yj1dygz(7)=0,yj2dygz(8)=0,jrgz(9)=0,jsgz(10)=0,flkglgz(11)=0,flkglbj(12)=0,"
                  "aircstate(13)=1,hfwd(14)=240,hfsd(15)=480,sfwd(16)=180,wdset(17)=230,wdset2(18)=250,"
                  "sdset(19)=500,sdset2(20)=550"},
        {.name = "pex",
         .about = "PeX precision air-conditioner (variants but 1), Modbus unit 1, inputs 10-30 one byte each, input registers 15, 109-112, 129-130",
         .line = "9600,N,8,1",
         .serial = SetupAircVariant<qxsim::Pex, qxsim::SetPex, 0, qxsim::AlarmPex, RefusePexRoom>, .type = 0x808,
         .alarms = "s_tem(8)<23.0,r_hum(10)>38.0",
         .alarm = {"s_tem(8),r_hum(10)", nullptr},
         .refuse = {"fn4@109+4", "s_tem(8)", true}, .lateNetMs = 5000,
         .reads = "unit(1)=1,ds(2)=3,s_fj(3)=1,s_zl(4)=1," PEX_READS},
        {.name = "pex-1",
         .about = "PeX precision air-conditioner (variant 1), Modbus unit 1, holding registers 0-63",
         .line = "9600,N,8,1",
         .serial = SetupAircVariant<qxsim::Pex, qxsim::SetPex, 1, qxsim::AlarmPex>, .type = 0x808,
         .variant = 1,
         .alarms = "s_tem(8)<23.0,r_hum(10)>38.0",
         .alarm = {"s_tem(8),r_hum(10)", nullptr},
         .oneRequest = true,
         .lateNetMs = 5050,
         .reads = PEX_READS},
        // The humidity row of the PeX over SNMP has the temperature's limits (20.00 to 23.50): a
        // realistic 45 % lies above them. In alarm the room is at 40.0 C, its air at 15 %.
        {.name = "pex-snmp",
         .about = "PeX precision air-conditioner over SNMP, its agent's environmental group (476.1.42.3.4)",
         .type = 0x831, .stored = "tbCyberPexS.xqZl",
         .alarms = "hum(5)>23.50",
         .alarm = {"tem(1),hum(5)", "当前温度:40.0"}, .alarm2 = {},
         .agent = SnmpPexAgent, .port161 = true,
         .refuse = {"tem(.1.3.6.1.4.1.476.1.42.3.4.1.3.3.1.3.1)", "tem(1)"},
         .reads = "tem(1)=2200,temS(2)=2200,temP(3)=100,temD(4)=100,hum(5)=4500,humS(6)=4500,humP(7)=500,"
                  "humD(8)=200,temH(9)=2700,temL(10)=1800,humH(11)=6000,humL(12)=3500,stXt(13)=1,stZl(14)=1,"
                  "stJs(15)=2,stCs(16)=2,stFj(17)=1,stZr(18)=2,stOff(19)=1,stRun(20)=1,xqZl(21)=60,"
                  "xqFj(23)=80"},
        {.name = "hiross",
         .about = "Hiross precision air-conditioner, Modbus unit 1, holding 16-34, 48-53, 112-121",
         .line = "9600,N,8,1", .serial = SetupHiross<false>, .type = 0x80D,
         .alarm = {"r11(18),r12(19),s01(37),s02(38),s03(39),s04(40),s05(41),s06(42)", "告警:"},
         .refuse = {"fn3@48+6", nullptr}, .lateMs = 750, .lateNetMs = 2300,
         .reads = kHirossReads},
        {.name = "hiross-block1",
         .about = "Hiross precision air-conditioner answering only holding 16-34, unit 1",
         .line = "9600,N,8,1", .serial = SetupHiross<true>, .type = 0x80D,
         .alarm = {"r11(18),r12(19),s01(37),s02(38),s03(39),s04(40),s05(41),s06(42)", "告警:"},
         .refuse = {"fn3@48+6", nullptr}, .lateMs = 750, .lateNetMs = 2300,
         .reads = kHirossReads},
        {.name = "matrix",
         .about = "Matrix precision air-conditioner, Modbus unit 1, coils 14-65, holding 1-15",
         .line = "9600,N,8,1",
         .serial = SetupModbusAirc<qxsim::Matrix, qxsim::SetMatrix, qxsim::AlarmMatrix, RefuseMatrixCoils>, .type = 0x80A,
         .alarms = "tem(1)<30.0",
         .alarm = {"tem(1),hum(2),fjgz(12),ys1gz(13),ys2gz(14),jr1gz(15),jr2gz(16),lfj1gz(17),lfj2gz(18)", nullptr},
         .refuse = {"fn1@14+52", "fj(5),ys1(6),ys2(7),jr1(8),jr2(9),cs(10),js(11),fjgz(12),ys1gz(13),ys2gz(14),"
                                "jr1gz(15),jr2gz(16),lfj1gz(17),lfj2gz(18)", true},
         .lateNetMs = 3200,
         .reads = "tem(1)=235,hum(2)=480,settem(3)=240,sethum(4)=500,fj(5)=1,ys1(6)=1,ys2(7)=0,jr1(8)=0,jr2(9)=0,cs(10)=0,"
                  "js(11)=0,fjgz(12)=0,ys1gz(13)=0,ys2gz(14)=0,jr1gz(15)=0,jr2gz(16)=0,"
                  "lfj1gz(17)=0,lfj2gz(18)=0"},
        {.name = "station",
         .about = "Station precision air-conditioner (variants but 1), Modbus unit 1, coils 8-26, 127-136, holding 652-653, 704-705",
         .line = "9600,N,8,1",
         .serial = SetupAircVariant<qxsim::Station, qxsim::SetStation, 0, qxsim::AlarmStation, RefuseStationAlarms>,
         .type = 0x80B,
         .alarm = {"gsbj(10),gwbj(12),fj1gz(14),fj2gz(15)", nullptr},
         .alarm2 = {"dsbj(11),dwbj(13)", nullptr},
         .refuse = {"fn1@8+19", "gsbj(10),dsbj(11),gwbj(12),dwbj(13),fj1gz(14),fj2gz(15)", true}, .lateMs = 900,
         .lateNetMs = 3500,
         .reads = "fj(1)=1,ys1(2)=1,ys2(3)=1,gsbj(10)=0,dsbj(11)=0,gwbj(12)=0,dwbj(13)=0,fj1gz(14)=0,"
                  "fj2gz(15)=0"},
        {.name = "station-1",
         .about = "Station precision air-conditioner (variant 1), Modbus unit 1, coils 0-18, 128-137, holding 2-3, 703-704",
         .line = "9600,N,8,1",
         .serial = SetupAircVariant<qxsim::Station, qxsim::SetStation, 1, qxsim::AlarmStation, RefuseStation1Alarms>,
         .type = 0x80B, .variant = 1,
         .alarm = {"gsbj(10),gwbj(12)", nullptr},
         .alarm2 = {"dsbj(11),dwbj(13)", nullptr},
         .refuse = {"fn1@0+19", "gsbj(10),dsbj(11),gwbj(12),dwbj(13),fj1gz(14),fj2gz(15)", true}, .lateMs = 900,
         .lateNetMs = 3500,
         .reads = "fj(1)=1,ys1(2)=1,ys2(3)=1,gsbj(10)=0,dsbj(11)=0,gwbj(12)=0,dwbj(13)=0"},
        // unraised=: the JADC0110's room humidity, whose row (limits 0 and 0) alarms below 0 %
        // only; the Delta's temperature and humidity, unsigned words under rows of limits 0 and
        // 0, which no reading lies below.
        {.name = "jadc0110",
         .about = "JADC0110 air-conditioner, STX/ENQ/ACK link, address 1 ('S', 'U', 'B' blocks)",
         .line = "9600,N,8,1", .serial = SetupJadc, .type = 0x81C,
         .alarm = {"TemExt(2)", "告警:"},
         .alarm2 = {"TemIn(1),TemExt(2),TemSup(4)", "告警:"},
         .unraised = kJadcUnraised,
         .refuse = {"ENQ-S", kJadcRefused}, .lateMs = 3600,
         .lateNetMs = 7050,
         // Its enquiry cycles wait 0.25 s to 2.4 s on the line (1.8 s to 5.6 s behind the
         // network), one after another: no one lateness fits them all. Its replies come in the
         // middle of the settle after the longest, a block enquiry's.
         .latePartial = "enquiries wait 0.25-2.4 s",
         .reads = kJadcReads},
        {.name = "jadc0110-end",
         .about = "JADC0110 air-conditioner, STX/ENQ/ACK link, address 1 ('S', 'U', 'B' blocks, then the "
                  "one-byte end 00)",
         .line = "9600,N,8,1", .serial = SetupJadcEnd, .type = 0x81C,
         .alarm = {"TemExt(2)", "告警:"},
         .alarm2 = {"TemIn(1),TemExt(2),TemSup(4)", "告警:"},
         .unraised = kJadcUnraised,
         .refuse = {"ENQ-S", kJadcRefused}, .lateMs = 3600,
         .lateNetMs = 7050,
         // As jadc0110: its enquiry cycles' waits differ too much for one lateness.
         .latePartial = "enquiries wait 0.25-2.4 s",
         .reads = kJadcReads},
        {.name = "delta-airc",
         .about = "Delta air-conditioner, Modbus ASCII unit 1, holding registers 2168, 2199, 2208-2210, 2216-2217, "
                  "2223, 2848-2854, 4312, 4322, 4509, 4513",
         .line = "9600,N,8,1", .serial = SetupDeltaAscii, .type = 0x81E,
         .alarm = {"Fault(6),FanFault(7),SysAFault(8),SysBFault(9),LowPowAFault(10),LowPowBFault(11),"
                   "SenFault(12)", "告警:"},
         .unraised = "Tem(1) Hum(2)=the unit sends them as unsigned words and their rows' limits "
                     "0..0 alarm below 0 only, which no word lies below; its faults are its alarms",
         .refuse = {"fn3@2199+1", "Fault(6)", true}, .lateMs = 1050, .lateNetMs = 5500,
         .reads = "Tem(1)=235,Hum(2)=450,TemSet(3)=220,HumSet(4)=50,RunSt(5)=1,Fault(6)=0,FanFault(7)=0,SysAFault(8)=0,"
                  "SysBFault(9)=0,LowPowAFault(10)=0,LowPowBFault(11)=0,SenFault(12)=0,"
                  "FanRunSt(13)=1,SysARunSt(14)=1,SysBRunSt(15)=0,HeatRunSt(16)=0,HumRunSt(17)=0"},
        {.name = "sunrise-gos",
         .about = "Sunrise air-conditioner on GOS, address 1 (L status, R03, R04)",
         .line = "9600,N,8,1", .serial = SetupSunriseGos, .type = 0x810, .variant = 1,
         .alarms = "tem(1)<30.0",
         .alarm = {"tem(1),hum(2),ATemHigh(14),AHumHigh(16),AOverFlow(27),AFire(29)", "告警:"},
         .alarm2 = {"tem(1),hum(2),ATemLow(15),AHumLow(17)", "告警:"},
         .refuse = {"R03", nullptr, true}, .lateMs = 750, .lateNetMs = 3300,
         .reads = "tem(1)=253,hum(2)=500,StFj(3)=1,StCs(4)=0,StJs(5)=0,StZl(6)=1,ATemHigh(14)=0,"
                  "ATemLow(15)=0,AHumHigh(16)=0,AHumLow(17)=0,AOverFlow(27)=0,AFire(29)=0,temset(33)=220,"
                  "humset(34)=500",
         .leaves = "StZr(7)=the handler's mark -1 (no state): GOS sends no heating state",
         .formsEachRequest = true},
        {.name = "sunrise-modbus",
         .about = "Sunrise air-conditioner, Modbus unit 1, holding registers 1-8",
         .line = "9600,N,8,1", .serial = SetupSunriseModbus, .type = 0x810,
         .alarms = "tem(1)<30.0",
         .alarm = {"tem(1),hum(2),AComp1High(8),AAircLost(10),AFanOv(11),AFilter(13),ATemHigh(14),"
                   "AHumHigh(16),ATSFaultRes(18),ATSFaultSup(19),AHSFaultRes(20),AHSFaultSup(21),ATemSup(22),"
                   "ACurHumHigh(23),ATemH2OHigh(26),AOverFlow(27),AUser(28),AFire(29),AComp2High(30),"
                   "AH2OOn(32)", "告警:"},
         .alarm2 = {"tem(1),hum(2),AComp1Low(9),AHeatOv(12),ATemLow(15),AHumLow(17),AHumLackH2O(24),"
                    "ACurHumZero(25),AComp2Low(31)", "告警:"},
         .oneRequest = true,
         .lateMs = 750, .lateNetMs = 3450,
         .reads = "tem(1)=253,hum(2)=500,StFj(3)=1,StCs(4)=0,StJs(5)=0,StZl(6)=1,StZr(7)=0,"
                  "AComp1High(8)=0,AComp1Low(9)=0,AAircLost(10)=0,AFanOv(11)=0,AHeatOv(12)=0,"
                  "AFilter(13)=0,ATemHigh(14)=0,ATemLow(15)=0,AHumHigh(16)=0,AHumLow(17)=0,"
                  "ATSFaultRes(18)=0,ATSFaultSup(19)=0,AHSFaultRes(20)=0,AHSFaultSup(21)=0,"
                  "ATemSup(22)=0,ACurHumHigh(23)=0,AHumLackH2O(24)=0,ACurHumZero(25)=0,"
                  "ATemH2OHigh(26)=0,AOverFlow(27)=0,AUser(28)=0,AFire(29)=0,AComp2High(30)=0,"
                  "AComp2Low(31)=0,AH2OOn(32)=0,temset(33)=220,humset(34)=500"},
        {.name = "stulz-c5000", .about = "Stulz C5000, address 1, 5-byte request, 512-byte record",
         .line = "9600,N,8,1", .serial = SetupStulzC5000, .type = 0x802, .variant = 1,
         .alarms = "watertemp(8)<20.0",
         .passes = "Tem(2),Hum(3)",
         .alarm = {"watertemp(8)", "告警:"},
         // No length, address or check-sum test is made on the reply.
         .repliesUntested = true,
         .oneRequest = true,
         .lateMs = 750, .lateNetMs = 7700,
         .reads = "RunSt(1)=1,watertemp(8)=122,TemR(9)=240,TemS(10)=160,HumR(11)=450,HumS(12)=600,TemO(13)=300,"
                  "HumO(14)=700"},
        {.name = "stulz-c7000",
         .about = "Stulz C7000, Modbus unit 1, float registers 2340-13623, coil 1013",
         .line = "9600,N,8,1", .serial = SetupStulzC7000, .type = 0x802,
         .alarms = "watertemp(8)<20.0",
         .alarm = {"Tem(2),Hum(3),watertemp(8)", "告警:"},
         .refuse = {"fn3@2340+4", "Tem(2),Hum(3)", true}, .lateMs = 750, .lateNetMs = 3500,
         .reads = "RunSt(1)=1,Tem(2)=234,Hum(3)=453,TemSet(4)=220,TemSetS(5)=10,HumSet(6)=500,HumSetS(7)=50,"
                  "watertemp(8)=122,TemR(9)=240,TemS(10)=160,HumR(11)=440,HumS(12)=600,TemO(13)=300,HumO(14)=700,"
                  "TemRH(15)=300,TemSH(16)=180,TemRL(17)=200,TemSL(18)=120,TemWH(19)=250,TemWL(20)=50,"
                  "HumRH(21)=600,HumSH(22)=800,HumRL(23)=300,HumSL(24)=200,TemDCS(26)=15,TemDCE(27)=25,"
                  "HumIn(29)=60,HumInB(30)=65,HumDe(31)=35,HumDeB(32)=45"},
    };
    return kinds;
}

}  // namespace devsim
