// The meters, power-plant controllers and battery monitors devsim serves: their setup
// functions and their kinds.
#include <stdio.h>
#include <string.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "DevsimKind.h"
#include "BattMonitor.h"
#include "BattRtvs.h"
#include "BodEb90.h"
#include "MeterModels.h"
#include "ModbusSlave.h"
#include "PowerMaps.h"
#include "SimDevice.h"
#include "YdtDevice.h"
#ifdef QX_SIM_NET
#include "NetSim.h"
#endif

namespace devsim {
namespace {

// The request of a meter model of several requests that carries its phase voltages and
// currents (its rows' fields, Ady(19) to Cdl(24)): in the "refuse" state the meter lacks that
// block and answers it with exception 02. The model's routine reads each of its requests in
// turn and fails the poll at the first that does not answer, so such a point reads "no answer".
struct MeterBlock {
    int model, ext1, function, first, count;
};
const MeterBlock kMeterPhases[] = {
    {0, 0, 3, 192, 15}, {0, 1, 4, 0, 7},   {3, 0, 3, 512, 28},  {4, 0, 3, 29, 6},
    {5, 0, 3, 97, 23},  {8, 0, 4, 0, 39},  {15, 0, 3, 0, 32},   {16, 0, 3, 10, 18},
    {18, 0, 3, 70, 30}, {20, 0, 4, 10, 18}, {22, 0, 3, 9, 24},  {23, 0, 3, 0, 18},
    {24, 0, 3, 57, 18}, {25, 0, 3, 0, 16}, {28, 0, 4, 0, 29},
};

void RefuseMeterPhases(qxsim::ModbusSlave& meter, int model, int ext1) {
    for (const MeterBlock& b : kMeterPhases)
        if (b.model == model && b.ext1 == ext1)
            meter.Refuse(b.function, (uint16_t)b.first, (uint16_t)b.count);
}

// The electricity meter of a model of the meter handler (its Variant), Modbus unit 1, holding
// an unbalanced three-phase reading of about 4 kW at 230 V with the decimals a meter shows
// (qxsim::SoundMeterReading: whole volts and amperes, or less current, where the model's
// registers hold no more); model 0 the meter of the default model,
// its ratio registers at 100 (no transformers: voltages and currents in hundredths, powers in
// watts). Model 13 speaks Modbus TCP and is served on loopback TCP only (its MBAP frames begin
// with a zero byte, which a serial channel takes for line noise). In alarm a phase is lost
// (qxsim::AlarmMeterReading): phase C, or the one phase of a single-phase model.
template <int Model>
void SetupMeter(qxsim::Device& dev, Running& r) {
    auto meter = std::make_shared<qxsim::ModbusSlave>(1);
    const qxsim::MeterReading reading =
        r.alarm ? qxsim::AlarmMeterReading(Model) : qxsim::SoundMeterReading(Model);
    if (Model == 0)
        qxsim::SetHcMeter(*meter, qxsim::HcMeterOf(reading));
    else
        qxsim::SetMeterModel(*meter, Model, reading);
    if (r.refuse) RefuseMeterPhases(*meter, Model, 0);
    r.model = meter;
    if (qxsim::MeterModelTcp(Model))
        qxsim::ServeModbusTcp(dev, *meter);
    else
        qxsim::ServeModbusRtu(dev, *meter);
}

// The meter models whose layout the point's Ext1 chooses. Model 0 with Ext1 1: a single-phase
// meter read from its input registers 0-6 (voltage, current, powers, power factor,
// frequency), sound on 230.4 V, and in alarm with its one phase lost (voltage, current and
// powers 0). Models 10 and 13 with Ext1 1 and 2: the meter's block of 110 registers from 210
// and 320 in place of 100; in alarm phase C lost. Model 13 on loopback TCP, as SetupMeter.
template <int Model, int Ext1>
void SetupMeterLayout(qxsim::Device& dev, Running& r) {
    auto meter = std::make_shared<qxsim::ModbusSlave>(1);
    if (Model == 0) {
        qxsim::HcMeter m = qxsim::HcMeterOf(r.alarm ? qxsim::AlarmMeterReading(12) : qxsim::SoundMeterReading(0));
        if (r.alarm) {
            m.p = m.q = 0;
            m.s = m.pf = 0;
        }
        qxsim::SetHcMeter(*meter, m);
    } else {
        qxsim::SetMeterModel(*meter, Model, r.alarm ? qxsim::AlarmMeterReading(Model) : qxsim::SoundMeterReading(Model));
        const int base = Ext1 == 1 ? 210 : Ext1 == 2 ? 320 : 100;
        for (int k = 109; k >= 0 && base != 100; k--)
            meter->SetHolding((uint16_t)(base + k), meter->Holding((uint16_t)(100 + k)));
    }
    if (r.refuse) RefuseMeterPhases(*meter, Model, Ext1);
    r.model = meter;
    if (qxsim::MeterModelTcp(Model))
        qxsim::ServeModbusTcp(dev, *meter);
    else
        qxsim::ServeModbusRtu(dev, *meter);
}

// reads= of the meters: the phase voltages (rows of tenths of a volt) and currents (rows of
// hundredths of an ampere) that a sound meter serves (qxsim::SoundMeterReading): 230.4,
// 229.8 and 231.2 V, 10.20, 2.10 and 8.40 A, each as its model's registers hold it (the
// single nearest 230.4, 2304 tenths, 23040 hundredths, 50331 of 65535 of a 300 V range;
// 10.200 A in thousandths, 102 tenths, 33423 of 65535 of a 20 A range). Their other fields
// have no row of the type.
const char kMeterReads[] =
    "Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=1020,Bdl(23)=210,Cdl(24)=840";
// Model 7 keeps whole volts and amperes: 230, 229 and 231 V, 10, 2 and 8 A; its power
// factor a whole number (0.858 as 1: 1000), no phase apparent powers or power factors and no
// frequency.
const char kMeterReads7[] =
    "Ygzdn(1)=1234000,Zyggl(2)=4095,Ayggl(3)=2191,Byggl(4)=242,Cyggl(5)=1662,Zwggl(6)=2272,"
    "Awggl(7)=850,Bwggl(8)=418,Cwggl(9)=1004,Zszgl(10)=4775,Zglys(14)=1000,Ady(19)=2300,"
    "Bdy(20)=2290,Cdy(21)=2310,Adl(22)=1000,Bdl(23)=200,Cdl(24)=800";
// Models 19 and 33 on the secondary of 5 A transformers: 5.10, 2.10 and 4.20 A.
const char kMeterReads19[] =
    "Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=510,Bdl(23)=210,Cdl(24)=420";
// Model 0 reads its ratios (PT 100, CT 100) and then serves, besides the phases' voltages and
// currents: the energy register 1480800 (x 100 x 100 / 12000: 1234.000 kWh), the total
// active power 1365 and the phases' 2191, 242 and 1662 (x 3 x 100 x 100 / 10000 for the total:
// 4.095 kW; 2.191, 0.242, 1.662 kW), the total reactive power 757 (2.271 kvar), the total
// apparent power 1591 (4.773 kVA), the power factor 8580 ten-thousandths (0.858) and the
// frequency 5010 (50.10 Hz). The phases' reactive and apparent powers and power factors it
// does not serve (0). These fields have no row of the type: named by tbElec's columns.
const char kMeterReads0[] =
    "Ygzdn(1)=1234000,Zyggl(2)=4095,Ayggl(3)=2191,Byggl(4)=242,Cyggl(5)=1662,Zwggl(6)=2271,"
    "Zszgl(10)=4773,Zglys(14)=858,Pl(18)=5010,"
    "Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=1020,Bdl(23)=210,Cdl(24)=840";
// Model 0 with Ext1 1 (single-phase, input registers 0-6) serves the same energy register and
// ratios, and the one phase's power 1365 (x 100 x 100 / 10000: 1.365 kW, its total and phase
// A's), reactive power 757 (0.757 kvar), apparent power 1591 (1.591 kVA), power factor 8580
// ten-thousandths (0.858) and frequency 5010 (50.10 Hz).
const char kMeterReads0_1p[] =
    "Ygzdn(1)=1234000,Zyggl(2)=1365,Ayggl(3)=1365,Zwggl(6)=757,Zszgl(10)=1591,Zglys(14)=858,Pl(18)=5010,"
    "Ady(19)=2304,Adl(22)=1020";
// The single-phase meters (models 12, 26, 30, model 0 with Ext1 1): phase A.
const char kMeterReads1p[] = "Ady(19)=2304,Adl(22)=1020";
// The energy, powers, power factors and frequency of the sound meters of models 21 to 34 and
// of models 10 and 13's blocks at 210 and 320 (qxsim::SoundMeterReading), as each model's
// registers hold them and its scale turns them back: energy in Wh (1234.000 kWh); active,
// reactive and apparent powers in W, var and VA (total, then phases A, B, C); power factors in
// thousandths; frequency in hundredths of a hertz. These fields have no row of the type:
// named by tbElec's columns. Models 22 to 25, 27 and 32 keep every field; models 22 to 25, 29
// and 31 in singles (kW, kvar and kVA where the scale is 1000), the others in integers.
#define QX_METER_ENERGY "Ygzdn(1)=1234000,"
#define QX_METER_P "Zyggl(2)=4095,Ayggl(3)=2191,Byggl(4)=242,Cyggl(5)=1662,"
#define QX_METER_Q "Zwggl(6)=2272,Awggl(7)=850,Bwggl(8)=418,Cwggl(9)=1004,"
#define QX_METER_S "Zszgl(10)=4775,Aszgl(11)=2350,Bszgl(12)=483,Cszgl(13)=1942,"
#define QX_METER_PF "Zglys(14)=858,Aglys(15)=932,Bglys(16)=502,Cglys(17)=856,"
#define QX_METER_F "Pl(18)=5010,"
const char kMeterReadsAll[] =
    QX_METER_ENERGY QX_METER_P QX_METER_Q QX_METER_S QX_METER_PF QX_METER_F
    "Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=1020,Bdl(23)=210,Cdl(24)=840";
// Model 21 (input registers 70-94) keeps one power factor, 0.858 at 91, which the handler
// stores for the total and for each phase.
const char kMeterReads21[] =
    QX_METER_ENERGY QX_METER_P QX_METER_Q QX_METER_S
    "Zglys(14)=858,Aglys(15)=858,Bglys(16)=858,Cglys(17)=858," QX_METER_F
    "Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=1020,Bdl(23)=210,Cdl(24)=840";
// Model 28 keeps its powers in ten-thousandths of its ratios' product (40 x 100: 0.4 W), the
// totals in three times that (1.2 W): 4.095 kW in all is 3413 of them, 4095.6 W, shown as
// 4096 W; its other totals come back whole (1893 x 1.2 = 2271.6 var: 2272; 3979 x 1.2 =
// 4774.8 VA: 4775).
const char kMeterReads28[] =
    QX_METER_ENERGY "Zyggl(2)=4096,Ayggl(3)=2191,Byggl(4)=242,Cyggl(5)=1662," QX_METER_Q QX_METER_S
    QX_METER_PF QX_METER_F "Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=1020,Bdl(23)=210,Cdl(24)=840";
// Models 29 and 34 keep no phase apparent powers (model 29 its total only, in kVA: 4.775) and
// model 29 no phase power factors.
const char kMeterReads29[] =
    QX_METER_ENERGY QX_METER_P QX_METER_Q "Zszgl(10)=4775,Zglys(14)=858," QX_METER_F
    "Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=1020,Bdl(23)=210,Cdl(24)=840";
const char kMeterReads34[] =
    QX_METER_ENERGY QX_METER_P QX_METER_Q QX_METER_PF QX_METER_F
    "Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=1020,Bdl(23)=210,Cdl(24)=840";
// Model 30, single-phase: its one phase's energy, powers, power factor and frequency.
const char kMeterReads30[] =
    QX_METER_ENERGY "Ayggl(3)=2191,Awggl(7)=850,Aszgl(11)=2350,Aglys(15)=932," QX_METER_F
    "Ady(19)=2304,Adl(22)=1020";
// Model 31 keeps its apparent powers in kVA (4.775, 2.350, 0.483, 1.942).
const char kMeterReads31[] =
    QX_METER_ENERGY QX_METER_P QX_METER_Q QX_METER_S QX_METER_PF QX_METER_F
    "Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=1020,Bdl(23)=210,Cdl(24)=840";
// Model 32 keeps no phase C current.
const char kMeterReads32[] =
    QX_METER_ENERGY QX_METER_P QX_METER_Q QX_METER_S QX_METER_PF QX_METER_F
    "Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=1020,Bdl(23)=210";
// Model 33 on the secondary of 5 A transformers: 5.10, 2.10 and 4.20 A, P 1095/242/831 W
// (2168), Q 426/418/502 var (1346), S 1175/483/971 VA (2629).
const char kMeterReads33[] =
    QX_METER_ENERGY "Zyggl(2)=2168,Ayggl(3)=1095,Byggl(4)=242,Cyggl(5)=831,"
    "Zwggl(6)=1346,Awggl(7)=426,Bwggl(8)=418,Cwggl(9)=502,"
    "Zszgl(10)=2629,Aszgl(11)=1175,Bszgl(12)=483,Cszgl(13)=971," QX_METER_PF QX_METER_F
    "Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=510,Bdl(23)=210,Cdl(24)=420";
// Models 10 and 13 (their blocks at 210 and 320) keep the phases' powers in tenths of a kW,
// kvar and kVA (2.2, 0.2, 1.7 kW; 0.9, 0.4, 1.0 kvar; 2.4, 0.5, 1.9 kVA), the frequency in
// whole hertz (50) and the energy in kWh (1234); no totals.
const char kMeterReads10Blocks[] =
    QX_METER_ENERGY "Ayggl(3)=2200,Byggl(4)=200,Cyggl(5)=1700,Awggl(7)=900,Bwggl(8)=400,Cwggl(9)=1000,"
    "Aszgl(11)=2400,Bszgl(12)=500,Cszgl(13)=1900,Aglys(15)=932,Bglys(16)=502,Cglys(17)=856,Pl(18)=5000,"
    "Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=1020,Bdl(23)=210,Cdl(24)=840";
#undef QX_METER_ENERGY
#undef QX_METER_P
#undef QX_METER_Q
#undef QX_METER_S
#undef QX_METER_PF
#undef QX_METER_F

// The meters of models 1 to 20 hold the whole sound reading (qxsim::SoundMeterReading) in
// their registers as each keeps it: the energy (1234.000 kWh: 1234000 Wh), the total and phase
// powers (W, var, VA), the power factors (thousandths), the frequency (50.10 Hz: 5010) and the
// phases' voltages and currents. These fields have no row of the type: named by tbElec's
// columns. A meter whose register holds less than that shows it as its registers hold it.
// Models 3, 6, 11, 16, 18 and 20: each field as the reading has it (kMeterReadsAll, above);
// model 3's frequency register holds hundredths of a hertz, as tbElec's Pl column (5010).
// Model 1: its energy counts in tenths of Ext2, which its kind sets to 10 (the count as it stands).
const char kMeterReads1[] =
    "Ygzdn(1)=1234000,Zyggl(2)=4095,Ayggl(3)=2191,Byggl(4)=242,Cyggl(5)=1662,Zwggl(6)=2272,Awggl(7)=850,"
    "Bwggl(8)=418,Cwggl(9)=1004,Zszgl(10)=4775,Aszgl(11)=2350,Bszgl(12)=483,Cszgl(13)=1942,"
    "Zglys(14)=858,Aglys(15)=932,Bglys(16)=502,Cglys(17)=856,Pl(18)=5010,Ady(19)=2304,"
    "Bdy(20)=2298,Cdy(21)=2312,Adl(22)=1020,Bdl(23)=210,Cdl(24)=840";
// Model 2 keeps its powers in tens (4095 W as 410 tens: 4100 W; 2191 as 219, 242 as 24,
// 1662 as 166, 2272 as 227, 418 as 42, 1004 as 100, 4775 as 478, 483 as 48, 1942 as 194).
const char kMeterReads2[] =
    "Ygzdn(1)=1234000,Zyggl(2)=4100,Ayggl(3)=2190,Byggl(4)=240,Cyggl(5)=1660,Zwggl(6)=2270,"
    "Awggl(7)=850,Bwggl(8)=420,Cwggl(9)=1000,Zszgl(10)=4780,Aszgl(11)=2350,Bszgl(12)=480,"
    "Cszgl(13)=1940,Zglys(14)=858,Aglys(15)=932,Bglys(16)=502,Cglys(17)=856,Pl(18)=5010,"
    "Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=1020,Bdl(23)=210,Cdl(24)=840";
// Model 4 keeps its powers in tenths of a kilo-unit (hundreds: 4095 W as 41, 4100 W; 2191
// as 22, 242 as 2, 1662 as 17, 2272 as 23, 850 as 9, 418 as 4, 1004 as 10, 4775 as 48,
// 2350 as 24, 483 as 5, 1942 as 19), its power factor in hundredths (0.858 as 86: 860) and
// no phase power factors; its energy counts in Ext2, which its kind sets to 1 (the count as it
// stands).
const char kMeterReads4[] =
    "Ygzdn(1)=1234000,Zyggl(2)=4100,Ayggl(3)=2200,Byggl(4)=200,Cyggl(5)=1700,Zwggl(6)=2300,Awggl(7)=900,"
    "Bwggl(8)=400,Cwggl(9)=1000,Zszgl(10)=4800,Aszgl(11)=2400,Bszgl(12)=500,Cszgl(13)=1900,"
    "Zglys(14)=860,Pl(18)=5010,Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=1020,"
    "Bdl(23)=210,Cdl(24)=840";
// Model 5 keeps its power factors in hundredths: 0.86, 0.93, 0.50, 0.86.
const char kMeterReads5[] =
    "Ygzdn(1)=1234000,Zyggl(2)=4095,Ayggl(3)=2191,Byggl(4)=242,Cyggl(5)=1662,Zwggl(6)=2272,"
    "Awggl(7)=850,Bwggl(8)=418,Cwggl(9)=1004,Zszgl(10)=4775,Aszgl(11)=2350,Bszgl(12)=483,"
    "Cszgl(13)=1942,Zglys(14)=860,Aglys(15)=930,Bglys(16)=500,Cglys(17)=860,Pl(18)=5010,"
    "Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=1020,Bdl(23)=210,Cdl(24)=840";
// Model 8 keeps no energy and no totals, and its frequency in whole hertz (50: 5000).
const char kMeterReads8[] =
    "Ayggl(3)=2191,Byggl(4)=242,Cyggl(5)=1662,Awggl(7)=850,Bwggl(8)=418,Cwggl(9)=1004,"
    "Aszgl(11)=2350,Bszgl(12)=483,Cszgl(13)=1942,Aglys(15)=932,Bglys(16)=502,Cglys(17)=856,"
    "Pl(18)=5000,Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=1020,Bdl(23)=210,Cdl(24)=840";
// Model 9 keeps one power factor (0.858), which the handler shows for every phase too; no
// phase apparent powers.
const char kMeterReads9[] =
    "Ygzdn(1)=1234000,Zyggl(2)=4095,Ayggl(3)=2191,Byggl(4)=242,Cyggl(5)=1662,Zwggl(6)=2272,"
    "Awggl(7)=850,Bwggl(8)=418,Cwggl(9)=1004,Zszgl(10)=4775,Zglys(14)=858,Aglys(15)=858,"
    "Bglys(16)=858,Cglys(17)=858,Pl(18)=5010,Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,"
    "Adl(22)=1020,Bdl(23)=210,Cdl(24)=840";
// Models 10 and 13 keep no totals, their phase powers in hundreds (2191 W as 22: 2200; 242
// as 2, 1662 as 17, 850 as 9, 418 as 4, 1004 as 10, 2350 as 24, 483 as 5, 1942 as 19) and
// their frequency in whole hertz (50: 5000).
const char kMeterReads10[] =
    "Ygzdn(1)=1234000,Ayggl(3)=2200,Byggl(4)=200,Cyggl(5)=1700,Awggl(7)=900,Bwggl(8)=400,"
    "Cwggl(9)=1000,Aszgl(11)=2400,Bszgl(12)=500,Cszgl(13)=1900,Aglys(15)=932,Bglys(16)=502,"
    "Cglys(17)=856,Pl(18)=5000,Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=1020,"
    "Bdl(23)=210,Cdl(24)=840";
// Model 12 (single-phase): phase A's powers and power factor are its totals.
const char kMeterReads12[] =
    "Ygzdn(1)=1234000,Zyggl(2)=2191,Ayggl(3)=2191,Zwggl(6)=850,Awggl(7)=850,Zszgl(10)=2350,"
    "Aszgl(11)=2350,Zglys(14)=932,Aglys(15)=932,Pl(18)=5010,Ady(19)=2304,Adl(22)=1020";
// Model 14 keeps its apparent powers in tens (4775 VA as 478: 4780; 483 as 48, 1942 as 194).
const char kMeterReads14[] =
    "Ygzdn(1)=1234000,Zyggl(2)=4095,Ayggl(3)=2191,Byggl(4)=242,Cyggl(5)=1662,Zwggl(6)=2272,"
    "Awggl(7)=850,Bwggl(8)=418,Cwggl(9)=1004,Zszgl(10)=4780,Aszgl(11)=2350,Bszgl(12)=480,"
    "Cszgl(13)=1940,Zglys(14)=858,Aglys(15)=932,Bglys(16)=502,Cglys(17)=856,Pl(18)=5010,"
    "Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=1020,Bdl(23)=210,Cdl(24)=840";
// Model 15: the 32 registers the handler reads end with the phases' active powers.
const char kMeterReads15[] =
    "Ayggl(3)=2191,Byggl(4)=242,Cyggl(5)=1662,Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,"
    "Adl(22)=1020,Bdl(23)=210,Cdl(24)=840";
// Model 17 keeps one power factor (0.858), which the handler shows for every phase too.
const char kMeterReads17[] =
    "Ygzdn(1)=1234000,Zyggl(2)=4095,Ayggl(3)=2191,Byggl(4)=242,Cyggl(5)=1662,Zwggl(6)=2272,"
    "Awggl(7)=850,Bwggl(8)=418,Cwggl(9)=1004,Zszgl(10)=4775,Aszgl(11)=2350,Bszgl(12)=483,"
    "Cszgl(13)=1942,Zglys(14)=858,Aglys(15)=858,Bglys(16)=858,Cglys(17)=858,Pl(18)=5010,"
    "Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=1020,Bdl(23)=210,Cdl(24)=840";
// Model 19 on the secondary of 5 A transformers (5.10, 2.10 and 4.20 A): P 1095, 242, 831 W
// (2168), Q 426, 418, 502 var (1346), S 1175, 483, 971 VA (2629).
const char kMeterReads19All[] =
    "Ygzdn(1)=1234000,Zyggl(2)=2168,Ayggl(3)=1095,Byggl(4)=242,Cyggl(5)=831,Zwggl(6)=1346,"
    "Awggl(7)=426,Bwggl(8)=418,Cwggl(9)=502,Zszgl(10)=2629,Aszgl(11)=1175,Bszgl(12)=483,"
    "Cszgl(13)=971,Zglys(14)=858,Aglys(15)=932,Bglys(16)=502,Cglys(17)=856,Pl(18)=5010,"
    "Ady(19)=2304,Bdy(20)=2298,Cdy(21)=2312,Adl(22)=510,Bdl(23)=210,Cdl(24)=420";

#ifdef QX_SIM_NET
#define QX_METER13_TCP SetupMeter<13>
#define QX_METER13_1_TCP SetupMeterLayout<13, 1>
#define QX_METER13_2_TCP SetupMeterLayout<13, 2>
#else
#define QX_METER13_TCP nullptr
#define QX_METER13_1_TCP nullptr
#define QX_METER13_2_TCP nullptr
#endif

// The gap between the pieces of a split RTVS reply on the line: the handler sleeps 0.1 s
// before it reads a channel's reply, and the serial channel's read then waits 0.2 s for each
// byte, so devsim's 0.3 s would be bridged where the first piece came at once; 0.5 s lands in
// the handler's next read (0.3 to 0.7 s), clear of both ends.
constexpr int kRtvsSplitMs = 500;

// The check of the EB90 sensors' replies: EB 90 addr cmd | value | sum 16. (The RTVS module's
// replies carry none.)
qxsim::CheckLayout SumBeforeEnd(size_t head) { return qxsim::CheckOf("sum", head, 1, 1); }

// The RTVS battery module at bus address 1, in the layout that points with Variant 0 poll:
// two module currents, four channels of four cells each. Its protocol has no refusal: in the
// "refuse" state it is silent to the request of module current 2 (F2), whose failure the
// module's poll takes for the module's (a point without channels reads "no answer").
void SetupBattRtvs(qxsim::Device& dev, Running& r) {
    auto m = std::make_shared<qxsim::BattRtvs>(1);
    if (r.alarm) qxsim::AlarmBattRtvs(*m, r.alarm);
    m->Serve(dev);
    if (r.refuse) dev.Refuse(qxsim::StartsWith(qxsim::Bytes{0x7E, 0xF2}));
    r.model = m;
}

// A string of four EB90 cell sensors at bus addresses 1 to 4, in a room at 27.8 C: the
// temperature's first value byte (0x116) is 0x16, the frames' end byte, inside the data (served
// cut right after it too). Their protocol has no refusal: in the "refuse" state the sensors
// are silent to the resistance measurement (command 62), which the poll goes on without.
void ServeBodEb90(qxsim::Device& dev, Running& r, int replyBytes) {
    auto s = std::make_shared<qxsim::BodEb90>(1, 4, replyBytes);
    // Cells of 13.186 V: the sum of cell 1's voltage reply (01 60 82 33 00) is 0x16 itself, so
    // that a 0x16 stands right before the reply's end, and in the 10-byte form at byte 8, where
    // a 9-byte reply would end (the fourth value byte 0 is no sum of them).
    for (int i = 0; i < 4; i++) s->SetCell(i, 13186, 3500, 278);
    if (r.alarm) qxsim::AlarmBodEb90(*s, r.alarm);
    s->Serve(dev);
    dev.SetCheck(SumBeforeEnd(4));
    dev.SetEndBytes({0x16});
    if (r.refuse) dev.Refuse([](const qxsim::Bytes& q) { return q.size() >= 4 && q[3] == 0x62; });
    r.model = s;
}
void SetupBodEb90(qxsim::Device& dev, Running& r) { ServeBodEb90(dev, r, 9); }
// The same string of sensors that answer in the request's own 10-byte shape.
void SetupBodEb90Ten(qxsim::Device& dev, Running& r) { ServeBodEb90(dev, r, 10); }

// A BAT100 battery monitor, Modbus unit 1, on float charge: 24 cells of 13.3 to 13.8 V with
// their resistance and temperatures, the string's 325.2 V their sum, a steady 2.7 A of float
// current, the room at 25.1 C; `fault` lays the trouble of its alarm state. In the "refuse"
// state it refuses the block of the first 64 cell voltages (exception 02), which fails the
// monitor's poll.
void ServeBatt100(qxsim::Device& dev, Running& r, void (*fault)(qxsim::Batt100&)) {
    auto slave = std::make_shared<qxsim::ModbusSlave>(1);
    if (r.refuse) slave->Refuse(4, 0x100, 64);
    r.model = slave;
    qxsim::Batt100 b;
    b.curr1 = 27;
    b.volt = 0;
    for (int i = 0; i < 24; i++) {
        b.cells.push_back({(uint16_t)(133 + i % 6), (uint16_t)(300 + i), 251, 250});
        b.volt = (uint16_t)(b.volt + 133 + i % 6);
    }
    if (r.alarm) fault(b);
    qxsim::SetBatt100(*slave, b);
    qxsim::ServeModbusRtu(dev, *slave);
}

// In alarm its first block fails.
void SetupBatt100(qxsim::Device& dev, Running& r) {
    ServeBatt100(dev, r, [](qxsim::Batt100& b) { qxsim::AlarmBatt100(b, 1); });
}

// The RTVS module with its channels configured (points with Ext1 0x04040404: four cells on
// each channel), in the layout of Variant 0 (Stepped) or of the other Variants (a reply
// without the bracketed byte). In alarm the third cell of channel 2 bulges (the seventh cell
// of the module, past the first), the module's currents and voltages sound; in alarm2 the
// second cell of channel 3 (the module's tenth) runs away thermally. In the "refuse" state the
// module is silent to the cell records of channel 1 (E1), which the poll goes on without.
// The cell modules of channel 4 have the addresses 13 to 16: its reply's first record begins
// with 0x0D, a CR where a reply of no records would end (served cut right after it too).
template <bool Stepped>
void SetupBattRtvsChannels(qxsim::Device& dev, Running& r) {
    auto m = std::make_shared<qxsim::BattRtvs>(1, Stepped);
    if (r.alarm == 1) qxsim::AlarmBattRtvsCell(*m, 1, 2);
    if (r.alarm == 2) qxsim::RunawayBattRtvsCell(*m, 2, 1);
    m->Serve(dev);
    dev.SetEndBytes({0x0D});
    if (r.refuse) dev.Refuse(qxsim::StartsWith(qxsim::Bytes{0x7E, 0xE1}));
    r.model = m;
}

// The RTVS module with a string of 16 cells on channel 1 (points with Ext1 16) whose cell
// modules have the addresses 1 to 16: the thirteenth record begins with 0x0D, a CR inside the
// reply (served cut right after it too: a reply of twelve records ends there). In alarm the
// fifteenth cell (past that CR) bulges, aged and hot on its surface; in the "refuse" state the
// module is silent to the cell records (E1).
void SetupBattRtvs16(qxsim::Device& dev, Running& r) {
    auto m = std::make_shared<qxsim::BattRtvs>(1);
    std::vector<qxsim::RtvsRecord> cells;
    for (int j = 0; j < 16; j++) cells.push_back({(uint8_t)(j + 1), 100, 85, 86, 122, 0});
    if (r.alarm) cells[14] = {15, 160, 88, 107, 98, 1};
    m->SetRecords(0, cells);
    m->Serve(dev);
    dev.SetEndBytes({0x0D});
    if (r.refuse) dev.Refuse(qxsim::StartsWith(qxsim::Bytes{0x7E, 0xE1}));
    r.model = m;
}

// A BAT100 string of 24 blocks read whole (points with wait and Ext1 24): as SetupBatt100; in
// alarm block 20 fails (7.9 V, 185.0 mOhm, 36.5 C), the others sound.
void SetupBatt100String(qxsim::Device& dev, Running& r) {
    ServeBatt100(dev, r, [](qxsim::Batt100& b) { qxsim::AlarmBatt100Cell(b, 19); });
}

// A BOD-800 on a string of three cells (points with wait and Ext1 3); in alarm cell 2 reports
// its alarm status at 7.5 V. In the "refuse" state cell 2's registers are refused (exception
// 02), as a monitor without that cell's module answers; the poll goes on with the others.
void SetupBod800String(qxsim::Device& dev, Running& r) {
    auto bod = std::make_shared<qxsim::Bod800>(1);
    bod->SetHealthy(3);
    if (r.alarm) bod->SetAlarmCell(1);
    if (r.refuse) bod->RefuseCell(1);
    r.model = bod;
    bod->Serve(dev);
}

// A BOD-800 cell monitor, unit 1, with 24 healthy cells answering one request each; in the
// "refuse" state cell 1's registers are refused (exception 02).
void SetupBod800(qxsim::Device& dev, Running& r) {
    auto bod = std::make_shared<qxsim::Bod800>(1);
    bod->SetHealthy(24);
    if (r.alarm) bod->SetAlarm(r.alarm);
    if (r.refuse) bod->RefuseCell(0);
    r.model = bod;
    bod->Serve(dev);
}

// An ADU1000 battery inspection unit, YD/T 1363 address 1: 49 cells near 13.3 V and two groups.
void SetupAdu1000(qxsim::Device& dev, Running& r) {
    auto adu = std::make_shared<qxsim::YdtDevice>(1, 0x46, 0x20);
    qxsim::SetAdu1000(*adu, ModelOf<qxsim::Adu1000, qxsim::AlarmAdu1000>(r));
    r.model = adu;
    qxsim::ServeYdt(dev, *adu);
}

// A DB100 battery inspection unit, Modbus unit 1, a string of Cells blocks on charge, or on
// an equalising charge (the unit reports the count; the cells beyond it read 0).
template <int Cells, bool Equalising = false>
void SetupDb100(qxsim::Device& dev, Running& r) {
    auto slave = std::make_shared<qxsim::ModbusSlave>(1);
    qxsim::Db100 m = qxsim::Db100String(Cells);
    if (Equalising) qxsim::EqualiseDb100(m);
    if (r.alarm) qxsim::AlarmDb100(m, r.alarm);
    qxsim::SetDb100(*slave, m);
    r.model = slave;
    qxsim::ServeModbusRtu(dev, *slave);
}

// The power-plant units in the "refuse" state: each lacks the block of its alarm or state
// fields and answers its read with exception 02. Their polls read every block in turn and fail
// at the first that does not answer, so such a point reads "no answer".
void RefuseTransfCoils(qxsim::ModbusSlave& s) { s.Refuse(1, 0, 4); }       // alarm and trip outputs
void RefuseScadaEngine(qxsim::ModbusSlave& s) { s.Refuse(3, 199, 3); }     // oil pressure, coolant
void RefuseFbjkFaults(qxsim::ModbusSlave& s) { s.Refuse(2, 256, 5); }      // fault inputs
void RefuseHc311aReadings(qxsim::ModbusSlave& s) { s.Refuse(4, 0, 8); }    // voltage, current, temperature
void RefuseHgmCoils(qxsim::ModbusSlave& s) { s.Refuse(1, 0, 88); }         // alarm coils

// reads= of a string's cells: "NAME(FIELD)=VALUE" for each of `cells` cells, the cell's rows
// `names` in field order from field `first` (the next cell's after them), value(cell, row) the
// integer the host must hold for that row of that cell (cell and row 0-based); comma-separated,
// after `head` (the fields of the string as a whole).
std::string CellReads(const std::string& head, std::initializer_list<const char*> names, int first,
                      int cells, int (*value)(int cell, int row)) {
    std::string s = head;
    int fld = first;
    for (int c = 0; c < cells; c++) {
        int row = 0;
        for (const char* n : names) {
            if (!s.empty()) s += ",";
            s += std::string(n) + "(" + std::to_string(fld++) + ")=" + std::to_string(value(c, row++));
        }
    }
    return s;
}

// What the sound units serve (reads=), worked out from their simulators' values and the rows'
// divisors. BAT100 (ServeBatt100): 2.7 A, no second current, 325.2 V, 25.1 C; cell c at
// 13.3 + (c mod 6) / 10 V, 25.1 C and 30.0 + c / 10 mOhm, in the rows' tenths; the point reads
// the cells of its count (the type's 20 or its wait).
template <int Cells>
const char* Batt100Reads() {
    static const std::string s = CellReads("A(1)=27,A2(2)=0,V(3)=3252,T(4)=251", {"V1", "T1", "R1"}, 11, Cells,
                                           [](int c, int row) { return row == 0 ? 133 + c % 6 : row == 1 ? 251 : 300 + c; });
    return s.c_str();
}

// BOD-800 (Bod800::SetHealthy): cell c status 0 (normal), 12.0 + (c mod 10) / 10 V, 25.0 C, in
// the rows' tenths.
template <int Cells>
const char* Bod800Reads() {
    static const std::string s = CellReads("", {"St1", "V1", "T1"}, 11, Cells,
                                           [](int c, int row) { return row == 0 ? 0 : row == 1 ? 120 + c % 10 : 250; });
    return s.c_str();
}

// ADU1000 (qxsim::Adu1000): block n at 13.271 + 0.007 ((n - 1) mod 8) V in thousandths; the
// groups' totals 332.36 and 319.09 V and currents 10.20 and 1.15 A in hundredths, their rooms
// at 23.4 and 24.6 C in tenths.
const char* Adu1000Reads() {
    static const std::string s = [] {
        std::string v = "Dczdy(1)=33236,Cfddl(2)=1020,Dcwd(3)=234";
        for (int n = 1; n <= 49; n++)
            v += ",Dy" + std::to_string(n) + "(" + std::to_string(n + 3) + ")=" + std::to_string(13271 + 7 * ((n - 1) % 8));
        return v + ",Dczdy2(53)=31909,Cfddl2(54)=115,Dcwd2(55)=246";
    }();
    return s.c_str();
}

// DB100 (qxsim::Db100String): a string of Cells blocks, block i at 13.300 + 0.010 ((i - 1)
// mod 8) V (on an equalising charge, qxsim::EqualiseDb100: 14.060 + 0.010 ((i - 1) mod 4) V),
// the total their sum in hundredths (53.26 V for 4 blocks; 337.80 V for 24 on an equalising
// charge, beyond a signed register's 327.67 V), 2.50 A, 25.1 C, the current range 100.00 A,
// the count and the model 12; the blocks beyond the count are fields the string does not
// have.
template <int Cells, bool Equalising = false>
const char* Db100Reads() {
    static const std::string s = [] {
        int sum = 0;
        std::string v;
        for (int i = 1; i <= Cells; i++) {
            const int block = Equalising ? 14060 + 10 * ((i - 1) % 4) : 13300 + 10 * ((i - 1) % 8);
            sum += block;
            v += ",Dy" + std::to_string(i) + "(" + std::to_string(i + 10) + ")=" + std::to_string(block);
        }
        return "Dczdy(1)=" + std::to_string(sum / 10) + ",Cfddl(2)=250,Dcwd(3)=251,Lc(4)=10000,dcsl(5)=" +
               std::to_string(Cells) + ",dcxh(6)=12" + v;
    }();
    return s.c_str();
}

// RTVS (qxsim::BattRtvs) with four cells on each channel: the four records of each channel
// read, module currents 10.0 and -5.0 A, 53.5 V on each channel; every cell 9.0 mOhm (raw 100
// less 10), its CPU at 25 C and its surface at 26 C (raw 85 and 86 less 60), 12.2 V, not
// bulging.
const char* Rtvs4x4Reads() {
    static const std::string s =
        CellReads("BR1(1)=4,BR2(2)=4,BR3(3)=4,BR4(4)=4,TI0(5)=100,TI1(6)=-50,TV0(7)=535,TV1(8)=535,TV2(9)=535,TV3(10)=535",
                  {"Res", "Tem1", "Tem2", "Vol", "Bump"}, 11, 16, [](int, int row) {
                      static const int v[] = {90, 25, 26, 122, 0};
                      return v[row];
                  });
    return s.c_str();
}

// The RTVS string of 16 cells on channel 1 (SetupBattRtvs16): the sixteen records read, the
// other channels without cells; the values of Rtvs4x4Reads.
const char* Rtvs16Reads() {
    static const std::string s =
        CellReads("BR1(1)=16,BR2(2)=0,BR3(3)=0,BR4(4)=0,TI0(5)=100,TI1(6)=-50,TV0(7)=535",
                  {"Res", "Tem1", "Tem2", "Vol", "Bump"}, 11, 16, [](int, int row) {
                      static const int v[] = {90, 25, 26, 122, 0};
                      return v[row];
                  });
    return s.c_str();
}

// The fields of its cell records (E1): the count read (BR1) and the sixteen cells.
const char* Rtvs16Cells() {
    static const std::string s = [] {
        std::string f = "BR1(1)";
        const char* names[] = {"Res", "Tem1", "Tem2", "Vol", "Bump"};
        for (int fld = 11; fld < 11 + 5 * 16; fld++)
            f += std::string(",") + names[(fld - 11) % 5] + "(" + std::to_string(fld) + ")";
        return f;
    }();
    return s.c_str();
}

}  // namespace

// The fields of channel 1's cell records (E1) of an RTVS module of four cells per channel:
// the count of its records read (BR1) and cells 1 to 4, five fields each.
const char kRtvsChannel1Cells[] =
    "BR1(1),Res(11),Tem1(12),Tem2(13),Vol(14),Bump(15),Res(16),Tem1(17),Tem2(18),Vol(19),"
    "Bump(20),Res(21),Tem1(22),Tem2(23),Vol(24),Bump(25),Res(26),Tem1(27),Tem2(28),"
    "Vol(29),Bump(30)";

// late: a string's first request waits 5.4 s on the line (6.1 s behind the network), the
// next 0.66 s (1.3 s): no one lateness comes in the settle after the first wait and in those
// after the short ones. Late replies come in the middle of the settles after the short waits.
const char* const kEb90Late = "the first request waits 5.4 s, the next 0.66 s";

const std::vector<Kind>& PowerKinds() {
    // refuse= and requests=1: a meter model reads its block or blocks in turn and fails the
    // poll at the first that does not answer, as the power-plant units and the BAT100 do, so
    // refused, such a point reads "no answer"; the one refused is the block of the alarm or
    // state fields. The BOD-800 goes on past a cell whose read is refused, the RTVS past a
    // channel's cell records and the EB90 past a resistance measurement.
    // late=: in the middle of the settle that follows each request's wait (as long as the wait,
    // 3 s at most): one and a half waits after the request. On a pseudo-terminal the wait is
    // the sleep before the read and the serial channel's read of a silent line (two waits of
    // 0.2 s): 600 ms for a handler that reads at once, 750 and 900 ms for sleeps of 100 and
    // 200 ms, the EB90's 1 s past the 250 ms before its voltage and temperature. Behind UDP the
    // network channel waits 1 s and 10 ms for each byte it is asked for: a Modbus reply of 125
    // registers is waited for 3.5 s, so each kind gives its own.
    static const std::vector<Kind> kinds = {
        // raises= of meter0 to meter34:
        // A meter loses a phase (qxsim::AlarmMeterReading): phase C of a three-phase model, the one
        // phase of the single-phase models 12, 26 and 30; model 32 has no phase C current.
        {.name = "meter0", .about = "electricity meter of model 0, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<0>, .type = 0x100,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .refuse = {"fn3@192+15", "Ady(19),Bdy(20),Cdy(21),Adl(22),Bdl(23),Cdl(24)", true},
         // A reply to its last request cut ends that request's wait about 0.7 s after it was sent
         // (the late state's lateness answers a longer wait): the rest at 1.4 s would come at the end
         // of the settle that follows, at 1 s it comes well inside.
         .lateMs = 900, .lateNetMs = 2500, .cutLateMs = 1000, .reads = kMeterReads0},
        {.name = "meter1", .about = "electricity meter of model 1, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<1>, .type = 0x100, .variant = 1, .ext2 = 10,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateNetMs = 2550, .reads = kMeterReads1},
        {.name = "meter2", .about = "electricity meter of model 2, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<2>, .type = 0x100, .variant = 2,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateNetMs = 3300, .reads = kMeterReads2},
        {.name = "meter3", .about = "electricity meter of model 3, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<3>, .type = 0x100, .variant = 3,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .refuse = {"fn3@512+28", "Ady(19),Bdy(20),Cdy(21),Adl(22),Bdl(23),Cdl(24)", true},
         .lateMs = 600, .lateNetMs = 2400, .reads = kMeterReadsAll},
        {.name = "meter4", .about = "electricity meter of model 4, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<4>, .type = 0x100, .variant = 4, .ext2 = 1,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .refuse = {"fn3@29+6", "Ady(19),Bdy(20),Cdy(21),Adl(22),Bdl(23),Cdl(24)", true},
         .lateMs = 600, .lateNetMs = 2150, .reads = kMeterReads4},
        {.name = "meter5", .about = "electricity meter of model 5, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<5>, .type = 0x100, .variant = 5,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .refuse = {"fn3@97+23", "Ady(19),Bdy(20),Cdy(21),Adl(22),Bdl(23),Cdl(24)", true},
         .lateMs = 750, .lateNetMs = 2400, .reads = kMeterReads5},
        {.name = "meter6", .about = "electricity meter of model 6, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<6>, .type = 0x100, .variant = 6,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateNetMs = 3300, .reads = kMeterReadsAll},
        {.name = "meter7", .about = "electricity meter of model 7, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<7>, .type = 0x100, .variant = 7,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateMs = 900, .lateNetMs = 3550, .reads = kMeterReads7},
        {.name = "meter8", .about = "electricity meter of model 8, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<8>, .type = 0x100, .variant = 8,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .refuse = {"fn4@0+39", "Ady(19),Bdy(20),Cdy(21),Adl(22),Bdl(23),Cdl(24)", true},
         .lateMs = 900, .lateNetMs = 1950, .reads = kMeterReads8},
        {.name = "meter9", .about = "electricity meter of model 9, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<9>, .type = 0x100, .variant = 9,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateMs = 900, .lateNetMs = 3800, .reads = kMeterReads9},
        {.name = "meter10", .about = "electricity meter of model 10, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<10>, .type = 0x100, .variant = 10,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateMs = 900, .lateNetMs = 4950, .reads = kMeterReads10},
        {.name = "meter11", .about = "electricity meter of model 11, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<11>, .type = 0x100, .variant = 11,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateMs = 900, .lateNetMs = 4700, .reads = kMeterReadsAll},
        // passes= of meter12 to meter32:
        // Meters: the single-phase models have no phases B and C, model 32 no current of phase C.
        {.name = "meter12", .about = "electricity meter of model 12, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<12>, .type = 0x100, .variant = 12,
         .passes = "Bdy(20),Cdy(21),Bdl(23),Cdl(24)",
         .alarm = {"Ady(19),Adl(22)", "告警:"},
         .oneRequest = true, .lateMs = 750, .lateNetMs = 2250, .reads = kMeterReads12},
        {.name = "meter13", .about = "electricity meter of model 13, Modbus TCP unit 1",
         .tcp = QX_METER13_TCP, .type = 0x100, .variant = 13,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateMs = 800, .lateNetMs = 5000, .reads = kMeterReads10},
        {.name = "meter14", .about = "electricity meter of model 14, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<14>, .type = 0x100, .variant = 14,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateMs = 750, .lateNetMs = 3250, .reads = kMeterReads14},
        {.name = "meter15", .about = "electricity meter of model 15, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<15>, .type = 0x100, .variant = 15,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .refuse = {"fn3@0+32", "Ady(19),Bdy(20),Cdy(21),Adl(22),Bdl(23),Cdl(24)", true},
         .lateMs = 750, .lateNetMs = 1750, .reads = kMeterReads15},
        {.name = "meter16", .about = "electricity meter of model 16, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<16>, .type = 0x100, .variant = 16,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .refuse = {"fn3@10+18", "Ady(19),Bdy(20),Cdy(21),Adl(22),Bdl(23),Cdl(24)", true},
         .lateMs = 900, .lateNetMs = 2400, .reads = kMeterReadsAll},
        {.name = "meter17", .about = "electricity meter of model 17, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<17>, .type = 0x100, .variant = 17,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateMs = 750, .lateNetMs = 2650, .reads = kMeterReads17},
        {.name = "meter18", .about = "electricity meter of model 18, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<18>, .type = 0x100, .variant = 18,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .refuse = {"fn3@70+30", "Ady(19),Bdy(20),Cdy(21),Adl(22),Bdl(23),Cdl(24)", true},
         .lateMs = 750, .lateNetMs = 2650, .reads = kMeterReadsAll},
        {.name = "meter19", .about = "electricity meter of model 19, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<19>, .type = 0x100, .variant = 19,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateMs = 750, .lateNetMs = 2950, .reads = kMeterReads19All},
        {.name = "meter20", .about = "electricity meter of model 20, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<20>, .type = 0x100, .variant = 20,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .refuse = {"fn4@10+18", "Ady(19),Bdy(20),Cdy(21),Adl(22),Bdl(23),Cdl(24)", true},
         .lateMs = 900, .lateNetMs = 2400, .reads = kMeterReadsAll},
        {.name = "meter21", .about = "electricity meter of model 21, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<21>, .type = 0x100, .variant = 21,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateMs = 750, .lateNetMs = 2650, .reads = kMeterReads21},
        {.name = "meter22", .about = "electricity meter of model 22, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<22>, .type = 0x100, .variant = 22,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .refuse = {"fn3@9+24", "Ady(19),Bdy(20),Cdy(21),Adl(22),Bdl(23),Cdl(24)", true},
         .lateMs = 900, .lateNetMs = 2600, .reads = kMeterReadsAll},
        {.name = "meter23", .about = "electricity meter of model 23, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<23>, .type = 0x100, .variant = 23,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .refuse = {"fn3@0+18", "Ady(19),Bdy(20),Cdy(21),Adl(22),Bdl(23),Cdl(24)", true},
         .lateMs = 900, .lateNetMs = 2400, .reads = kMeterReadsAll},
        {.name = "meter24", .about = "electricity meter of model 24, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<24>, .type = 0x100, .variant = 24,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .refuse = {"fn3@57+18", "Ady(19),Bdy(20),Cdy(21),Adl(22),Bdl(23),Cdl(24)", true},
         .lateMs = 900, .lateNetMs = 2300, .reads = kMeterReadsAll},
        {.name = "meter25", .about = "electricity meter of model 25, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<25>, .type = 0x100, .variant = 25,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .refuse = {"fn3@0+16", "Ady(19),Bdy(20),Cdy(21),Adl(22),Bdl(23),Cdl(24)", true},
         .lateMs = 900, .lateNetMs = 2200, .reads = kMeterReadsAll},
        {.name = "meter26", .about = "electricity meter of model 26, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<26>, .type = 0x100, .variant = 26,
         .passes = "Bdy(20),Cdy(21),Bdl(23),Cdl(24)",
         .alarm = {"Ady(19),Adl(22)", "告警:"},
         .oneRequest = true, .lateMs = 900, .lateNetMs = 1950, .reads = kMeterReads1p},
        {.name = "meter27", .about = "electricity meter of model 27, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<27>, .type = 0x100, .variant = 27,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateMs = 750, .lateNetMs = 3850, .reads = kMeterReadsAll},
        {.name = "meter28", .about = "electricity meter of model 28, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<28>, .type = 0x100, .variant = 28,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .refuse = {"fn4@0+29", "Ady(19),Bdy(20),Cdy(21),Adl(22),Bdl(23),Cdl(24)", true},
         .lateMs = 750, .lateNetMs = 1800, .reads = kMeterReads28},
        {.name = "meter29", .about = "electricity meter of model 29, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<29>, .type = 0x100, .variant = 29,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateMs = 900, .lateNetMs = 3150, .reads = kMeterReads29},
        {.name = "meter30", .about = "electricity meter of model 30, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<30>, .type = 0x100, .variant = 30,
         .passes = "Bdy(20),Cdy(21),Bdl(23),Cdl(24)",
         .alarm = {"Ady(19),Adl(22)", "告警:"},
         .oneRequest = true, .lateMs = 750, .lateNetMs = 2050, .reads = kMeterReads30},
        {.name = "meter31", .about = "electricity meter of model 31, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<31>, .type = 0x100, .variant = 31,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateMs = 900, .lateNetMs = 3700, .reads = kMeterReads31},
        {.name = "meter32", .about = "electricity meter of model 32, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<32>, .type = 0x100, .variant = 32,
         .passes = "Cdl(24)",
         .alarm = {"Cdy(21)", "告警:"},
         .oneRequest = true, .lateMs = 750, .lateNetMs = 3300, .reads = kMeterReads32},
        {.name = "meter33", .about = "electricity meter of model 33, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<33>, .type = 0x100, .variant = 33,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateMs = 750, .lateNetMs = 2950, .reads = kMeterReads33},
        {.name = "meter34", .about = "electricity meter of model 34, Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeter<34>, .type = 0x100, .variant = 34,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateMs = 750, .lateNetMs = 2950, .reads = kMeterReads34},
        // passes= of meter0-1p: a single-phase meter has no phases B and C.
        {.name = "meter0-1p",
         .about = "single-phase electricity meter of model 0 (Ext1 1: input registers 0-6), Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeterLayout<0, 1>, .type = 0x100, .ext1 = 1,
         .passes = "Bdy(20),Cdy(21),Bdl(23),Cdl(24)",
         .alarm = {"Ady(19),Adl(22)", "告警:"},
         .refuse = {"fn4@0+7", "Ady(19),Bdy(20),Cdy(21),Adl(22),Bdl(23),Cdl(24)", true},
         .lateMs = 900, .lateNetMs = 2500, .cutLateMs = 1000, .reads = kMeterReads0_1p},
        {.name = "meter10-1",
         .about = "electricity meter of model 10 with its block at 210 (Ext1 1), Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeterLayout<10, 1>, .type = 0x100, .variant = 10, .ext1 = 1,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateMs = 900, .lateNetMs = 4950, .reads = kMeterReads10Blocks},
        {.name = "meter10-2",
         .about = "electricity meter of model 10 with its block at 320 (Ext1 2), Modbus RTU unit 1",
         .line = "9600,N,8,1", .serial = SetupMeterLayout<10, 2>, .type = 0x100, .variant = 10, .ext1 = 2,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateMs = 900, .lateNetMs = 4950, .reads = kMeterReads10Blocks},
        {.name = "meter13-1",
         .about = "electricity meter of model 13 with its block at 210 (Ext1 1), Modbus TCP unit 1",
         .tcp = QX_METER13_1_TCP, .type = 0x100, .variant = 13, .ext1 = 1,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateNetMs = 5000, .reads = kMeterReads10Blocks},
        {.name = "meter13-2",
         .about = "electricity meter of model 13 with its block at 320 (Ext1 2), Modbus TCP unit 1",
         .tcp = QX_METER13_2_TCP, .type = 0x100, .variant = 13, .ext1 = 2,
         .alarm = {"Cdy(21),Cdl(24)", "告警:"},
         .oneRequest = true, .lateNetMs = 5000, .reads = kMeterReads10Blocks},
        // raises=
        // The transformer: windings past the trip point with the alarm and trip outputs set; then
        // its sensor cable off (every sensor faulty, the temperatures without a reading).
        {.name = "transf",
         .about = "transformer temperature controller, Modbus unit 1, coils 1-4, input registers 30001-30004",
         .line = "9600,N,8,1",
         .serial = SetupModbusAirc<qxsim::Transformer, qxsim::SetTransformer, qxsim::AlarmTransformer,
                                   RefuseTransfCoils>,
         .type = 0x103,
         .alarm = {"TemA(1),TemB(2),TemC(3),TemI(4),StAlm(11),StTrip(12)", "(告警)"},
         .alarm2 = {"TemA(1),TemB(2),TemC(3),TemI(4),StSenA(5),StSenB(6),StSenC(7),StSenI(8),StSen(9)", "(故障)"},
         .refuse = {"fn1@0+4", "StSen(9),StWind(10),StAlm(11),StTrip(12)", true},
         .lateMs = 600,
         .reads = "TemA(1)=65,TemB(2)=66,TemC(3)=67,TemI(4)=50,StSenA(5)=0,StSenB(6)=0,StSenC(7)=0,StSenI(8)=0,"
                  "StSen(9)=0,StWind(10)=1,StAlm(11)=0,StTrip(12)=0"},
        // raises=
        // The generator set: phase C lost, the oil pressure low, the coolant cold; then shut
        // down on load by its oil pressure (no output on any phase, no oil pressure).
        {.name = "scada",
         .about = "generator SCADA interface, Modbus unit 1, holding registers 40102-40117, 40129-40142, 40200-40202, 40301",
         .line = "9600,N,8,1",
         .serial = SetupModbusAirc<qxsim::PowScada, qxsim::SetPowScada, qxsim::AlarmPowScada,
                                   RefuseScadaEngine>,
         .type = 0x104,
         .alarm = {"Cdy(16),Cdl(19),OilTem(20),OilPre(21)", "告警:"},
         .alarm2 = {"Ady(14),Bdy(15),Cdy(16),Adl(17),Bdl(18),Cdl(19),OilPre(21)", "告警:"},
         .refuse = {"fn3@199+3", "OilTem(20),OilPre(21)", true},
         .lateMs = 750, .lateNetMs = 2200,
         // Besides the rows' fields: 15 kW in all (105-106), -2 kvar in all and -0.6, -0.7, -0.7
         // kvar on the phases (140-141, 128-133), the power-factor codes 1000, 1000, 0 and 1000
         // (102, 134-136), 27.05 V of battery (541 twentieths), automatic (1) and 50.09 Hz (6412
         // of 1/12.8 Hz: 501 tenths). No rows: named by tbPowSCADA's columns.
         .reads = "zsjgl(2)=15000,zwggl(6)=-2000,awggl(7)=-600,bwggl(8)=-700,cwggl(9)=-700,zglys(10)=1000,"
                  "aglys(11)=1000,bglys(12)=0,cglys(13)=1000,"
                  "Ady(14)=2300,Bdy(15)=2310,Cdy(16)=2290,Adl(17)=2100,Bdl(18)=2200,Cdl(19)=2000,OilTem(20)=802,"
                  "OilPre(21)=504,Vbatt(22)=2705,AutoOnOff(23)=1,pl(24)=501"},
        // alarms= of hc311a, fbjk, adu1000:
        // Power: the HC-311A's voltage row admits 10.0-38.0 V and its temperature row 2.5-6.5 C
        // (a meter on 220.0 V at 31.5 C); the DC monitor's line-voltage rows admit up to 250.0 V
        // (380 V inputs) and its bus-bar row nothing below 200.0 V (a 53.5 V bus); the ADU1000's
        // current rows nothing below 10.00 A (group 2's float current of 1.15 A).
        // raises=
        // The DC system: the mains lost (the line voltages at 0, below their rows as the 380 V
        // ones are above), every fault input and the under-voltage set; then the over-voltage of a
        // faulty rectifier while the batteries recharge over the current rows' 25.0 A.
        {.name = "fbjk",
         .about = "DC power system monitor, Modbus unit 1, input registers 30257-30276, 30409-30412, 30439-30442, "
                  "30469-30472, 30499-30502, inputs 10257-10261, 10305-10308",
         .line = "9600,N,8,1",
         .serial = SetupModbusAirc<qxsim::Fbjk, qxsim::SetFbjk, qxsim::AlarmFbjk, RefuseFbjkFaults>,
         .type = 0x105,
         .alarms = "dyuv1(1)>250.0,dyvw1(2)>250.0,dywu1(3)>250.0,dyuv2(4)>250.0,dyvw2(5)>250.0,"
                   "dywu2(6)>250.0,dymp(7)<200.0",
         .alarm = {"dyuv1(1),dyvw1(2),dywu1(3),dyuv2(4),dyvw2(5),dywu2(6),dymp(7),stAC(13),stDC(14),"
                   "stBatt(15),stMod(16),stPart(17),stDCQY(19)", "告警:"},
         .alarm2 = {"dyuv1(1),dyvw1(2),dywu1(3),dyuv2(4),dyvw2(5),dywu2(6),dymp(7),dlA(8),dlB(9),dlC(10),"
                    "dlfc(11),stMod(16),stDCGY(18)", "告警:"},
         .refuse = {"fn2@256+5", "stAC(13),stDC(14),stBatt(15),stMod(16),stPart(17)", true},
         .lateMs = 600, .lateNetMs = 2200,
         .reads = "dyuv1(1)=3800,dyvw1(2)=3810,dywu1(3)=3790,dyuv2(4)=3805,dyvw2(5)=3795,dywu2(6)=3800,dymp(7)=535,"
                  "dlA(8)=17,dlB(9)=18,dlC(10)=16,dlfc(11)=186,stAC(13)=0,stDC(14)=0,stBatt(15)=0,stMod(16)=0,"
                  "stPart(17)=0,stDCGY(18)=0,stDCQY(19)=0,"
                  // No rows: the temperature (register 272, 25 C) and the four battery groups'
                  // values and temperatures (408/409 ... 498/499: 53.5 V in tenths, 25 C), stored
                  // as read.
                  "tem(12)=25,PBatt1(20)=535,PTem1(21)=25,PBatt2(22)=536,PTem2(23)=26,PBatt3(24)=534,"
                  "PTem3(25)=24,PBatt4(26)=535,PTem4(27)=25"},
        // raises=
        // The HC-311A on an overloaded circuit (its voltage and temperature rows alarm when sound).
        {.name = "hc311a",
         .about = "single-phase meter HC-311A, Modbus unit 1, holding 40001-40018, 40065-40080, input 30001-30008, relay coil 1",
         .line = "9600,N,8,1",
         .serial = SetupModbusAirc<qxsim::Hc311a, qxsim::SetHc311a, qxsim::AlarmHc311a, RefuseHc311aReadings>,
         .type = 0x106,
         .alarms = "m_uiAU(1)>38.0,m_iTemp(24)>6.5",
         .alarm = {"m_uiAU(1),m_uiAI(4),m_iTemp(24)", nullptr},
         .refuse = {"fn4@0+8", "m_uiAU(1),m_uiAI(4),m_iTemp(24)", true},
         .lateMs = 900, .lateNetMs = 2400,
         // With factors KU = 1 x 100 and KI = 1 x 100 (K = 10000): 668 VA, 50.12 Hz, 655 W, -131
         // var, a power factor of 0.9805 (981 thousandths), the factors as held, the counters
         // times K / 12000 in Wh (1000 kWh forward and sum active; 20 and 10 kvarh inductive and
         // capacitive, 30 kvarh sum and 10 kvarh net reactive; the net active count -1 of 1/12000
         // K, -0.833 Wh: -1), the relay closed. Only the three rows' fields have rows: the others
         // named by tbHC311A's columns, the factors (which it does not keep) by their members.
         .reads = "m_uiAU(1)=2304,m_uiAI(4)=29,m_uiS(10)=668,m_uiFR(11)=5012,m_iP(15)=655,m_iQ(19)=-131,"
                  "m_iPF(23)=981,m_iTemp(24)=315,m_uiKU1(25)=1,m_uiKU2(26)=100,m_uiKI1(27)=1,m_uiKI2(28)=100,"
                  "m_iEpPH(29)=1000000,m_iEqPH(31)=20000,m_iEqNH(32)=10000,m_iEp_total(33)=1000000,"
                  "m_iEp_net(34)=-1,m_iEq_total(35)=30000,m_iEq_net(36)=10000,m_uRelayState(37)=1"},
        // raises=
        // The generator-set controller stopped on its common, shutdown, warning and trip alarms.
        {.name = "hgm",
         .about = "generator-set controller, Modbus unit 1, coils 1-88, holding registers 40001-40035",
         .line = "9600,N,8,1",
         .serial = SetupModbusAirc<qxsim::Hgm, qxsim::SetHgm, qxsim::AlarmHgm, RefuseHgmCoils>,
         .type = 0x107,
         .alarm = {"s00(1),s01(2),s02(3),s03(4)", nullptr},
         .refuse = {"fn1@0+88", "s00(1),s01(2),s02(3),s03(4)", true},
         .lateMs = 750, .lateNetMs = 1800,
         // Besides the alarm coils: of the coils kept, 0x54 and 0x56 on (0x3F, 0x50 and 0x51 are
         // on too but not kept); the registers it reads as held (0x10, 0x12 and 0x14 it never
         // asks for): the line voltages 400, 401 and 399 V at 6 to 8, the others 1000 plus their
         // number. No rows: named by tbHgm's columns.
         .reads = "s00(1)=0,s01(2)=0,s02(3)=0,s03(4)=0,"
                  "s54(64)=1,s56(66)=1,r00(68)=1000,r01(69)=1001,r02(70)=1002,r03(71)=1003,r04(72)=1004,"
                  "r05(73)=1005,r06(74)=400,r07(75)=401,r08(76)=399,r09(77)=1009,r0a(78)=1010,r0b(79)=1011,"
                  "r0c(80)=1012,r0d(81)=1013,r0e(82)=1014,r0f(83)=1015,r11(85)=1017,r13(87)=1019,"
                  "r15(89)=1021,r16(90)=1022,r17(91)=1023,r18(92)=1024,r19(93)=1025,r1a(94)=1026,"
                  "r1b(95)=1027,r1c(96)=1028,r1d(97)=1029,r1e(98)=1030,r1f(99)=1031,r20(100)=1032,"
                  "r21(101)=1033,r22(102)=1034"},
        // raises= of batt100, bod800:
        // Battery monitors: the first block of the string failing.
        {.name = "batt100",
         .about = "BAT100 battery monitor, Modbus unit 1, input registers 0x500-0x503 and 256 cells "
                  "at 0x100, 0x200, 0x300, 0x400",
         .line = "9600,N,8,1", .serial = SetupBatt100, .type = 0x402,
         .alarm = {"V1(11),T1(12),R1(13)", "告警:"},
         .refuse = {"fn4@256+64",
                    "V1(11),V1(14),V1(17),V1(20),V1(23),V1(26),V1(29),V1(32),V1(35),V1(38),V1(41),V1(44),"
                    "V1(47),V1(50),V1(53),V1(56),V1(59),V1(62),V1(65),V1(68)", true},
         .lateMs = 750, .lateNetMs = 1850,
         .reads = Batt100Reads<20>()},
        {.name = "bod800",
         .about = "BOD-800 cell monitor, unit 1, function 4 register 128 + cell, 24 cells",
         .line = "9600,N,8,1", .serial = SetupBod800, .type = 0x404,
         .alarm = {"St1(11),V1(12)", "告警:"},
         .refuse = {"fn4@128+3", "St1(11),V1(12),T1(13)"},
         .lateMs = 600,
         .reads = Bod800Reads<20>()},
        // raises=
        // A block past the first: block 20 of a string of 24, read whole (wait and Ext1 24: the
        // host checks every block of the string).
        {.name = "batt100-24",
         .about = "BAT100 battery monitor on a string of 24 blocks (points read 24 cells: wait and Ext1 24), "
                  "Modbus unit 1, input registers 0x500-0x503 and the cells at 0x100, 0x200, 0x300, 0x400",
         .line = "9600,N,8,1", .serial = SetupBatt100String, .type = 0x402, .ext1 = 24, .wait = 24,
         .alarm = {"V1(68),T1(69),R1(70)", "告警:"},
         .refuse = {"fn4@256+64",
                    "V1(11),V1(14),V1(17),V1(20),V1(23),V1(26),V1(29),V1(32),V1(35),V1(38),V1(41),V1(44),"
                    "V1(47),V1(50),V1(53),V1(56),V1(59),V1(62),V1(65),V1(68),V1(71),V1(74),V1(77),V1(80)", true},
         .lateMs = 750, .lateNetMs = 1850,
         .reads = Batt100Reads<24>()},
        // raises=
        // A cell past the first: cell 2 of a string of three reports its alarm status, low.
        {.name = "bod800-3",
         .about = "BOD-800 cell monitor on a string of 3 cells (points read 3 cells: wait and Ext1 3), "
                  "unit 1, function 4 register 128 + cell",
         .line = "9600,N,8,1", .serial = SetupBod800String, .type = 0x404, .ext1 = 3, .wait = 3,
         .alarm = {"St1(14),V1(15)", "告警:"},
         .refuse = {"fn4@129+3", "St1(14),V1(15),T1(16)"},
         .lateMs = 650,
         .reads = Bod800Reads<3>()},
        // raises=
        // The ADU1000: block 7 collapsed, group 1 recharging over 25.00 A, both rooms hot (its
        // currents alarm when sound too); then both groups deep discharged, every block and both
        // totals low.
        {.name = "adu1000",
         .about = "ADU1000 battery inspection unit, YD/T 1363 VER 20 CID1 46, address 1 (CID2 41, 49 cells)",
         .line = "9600,N,8,1", .serial = SetupAdu1000, .type = 0x401,
         .alarms = "Cfddl2(54)<10.00",
         .alarm = {"Cfddl(2),Dcwd(3),Dy7(10),Cfddl2(54),Dcwd2(55)", "告警(其他正常)"},
         .alarm2 = {"Dczdy(1),Dy1(4),Dy2(5),Dy3(6),Dy4(7),Dy5(8),Dy6(9),Dy7(10),Dy8(11),Dy9(12),Dy10(13),Dy11(14),Dy12(15),Dy13(16),Dy14(17),Dy15(18),Dy16(19),Dy17(20),Dy18(21),Dy19(22),Dy20(23),Dy21(24),Dy22(25),Dy23(26),Dy24(27),Dy25(28),Dy26(29),Dy27(30),Dy28(31),Dy29(32),Dy30(33),Dy31(34),Dy32(35),Dy33(36),Dy34(37),Dy35(38),Dy36(39),Dy37(40),Dy38(41),Dy39(42),Dy40(43),Dy41(44),Dy42(45),Dy43(46),Dy44(47),Dy45(48),Dy46(49),Dy47(50),Dy48(51),Dy49(52),Dczdy2(53)", "总电压1,电压1,2,3,"},
         .oneRequest = true,
         .lateNetMs = 7850,
         .reads = Adu1000Reads(),
         .leaves = "Lc(56) Dcsl(57) Dcxh(58)=the handler's constants (current range 1000, 49 batteries, model "
                   "code 4) set at every poll the unit answers: no reading of the unit"},
        // raises= of db100, db100-4:
        // The DB100: the string discharging (below the current row's 0), the room hot, block 2
        // collapsed; then the string deep discharged, every block low.
        {.name = "db100",
         .about = "DB100 battery inspection unit on a string of 24 blocks on an equalising charge "
                  "(337.80 V), Modbus unit 1, holding registers 0x200-0x21D",
         .line = "9600,N,8,1", .serial = SetupDb100<24, true>, .type = 0x400,
         .alarm = {"Cfddl(2),Dcwd(3),Dy2(12)", "告警(其他正常)"},
         .alarm2 = {"Cfddl(2),Dy1(11),Dy2(12),Dy3(13),Dy4(14),Dy5(15),Dy6(16),Dy7(17),Dy8(18),Dy9(19),Dy10(20),Dy11(21),Dy12(22),Dy13(23),Dy14(24),Dy15(25),Dy16(26),Dy17(27),Dy18(28),Dy19(29),Dy20(30),Dy21(31),Dy22(32),Dy23(33),Dy24(34)", "充放电电流,电池电压告警"},
         .oneRequest = true,
         .lateNetMs = 2500,
         .reads = Db100Reads<24, true>()},
        // passes=
        // The DB100 on a string of 4 blocks has no cells 5 to 24.
        {.name = "db100-4",
         .about = "DB100 battery inspection unit on a string of 4 blocks (cell count 4, cells 5-24 "
                  "read 0), Modbus unit 1, holding registers 0x200-0x21D",
         .line = "9600,N,8,1", .serial = SetupDb100<4>, .type = 0x400,
         .passes = "Dy5(15),Dy6(16),Dy7(17),Dy8(18),Dy9(19),Dy10(20),Dy11(21),Dy12(22),Dy13(23),Dy14(24),"
                   "Dy15(25),Dy16(26),Dy17(27),Dy18(28),Dy19(29),Dy20(30),Dy21(31),Dy22(32),Dy23(33),Dy24(34)",
         .alarm = {"Cfddl(2),Dcwd(3),Dy2(12)", "告警(其他正常)"},
         .alarm2 = {"Cfddl(2),Dy1(11),Dy2(12),Dy3(13),Dy4(14)", "充放电电流,电池电压告警"},
         .oneRequest = true,
         .lateNetMs = 2500,
         .reads = Db100Reads<4>()},
        // raises=
        // The RTVS module: both strings discharging beyond -20.0 A.
        {.name = "rtvs",
         .about = "RTVS battery module, address 1, '~' requests: module currents F1/F2, channel "
                  "voltages 91-94, cell records E1-E4 (four cells per channel)",
         .line = "9600,N,8,1", .serial = SetupBattRtvs, .type = 0x403,
         .alarm = {"TI0(5),TI1(6)", "电流1:告警"},
         .refuse = {"F2", "TI1(6)", true},
         .lateMs = 600,
         .reads = "TI0(5)=100,TI1(6)=-50"},
        // alarms= of rtvs-4x4, rtvs-4x4-v1:
        // The RTVS channel voltages are string totals (53.5 V), above the rows' 12.5 V.
        // raises=
        // The third cell of channel 2 (the module's seventh: fields 41 to 45) bulging, aged and
        // hot on its surface (its 9.8 V lies inside the row's 0 to 12.5 V): the host checks
        // every configured cell. Then the second cell of channel 3 (the tenth: fields 56 to 60)
        // in thermal runaway: overcharged, bulging, its surface and its sensor module hot.
        {.name = "rtvs-4x4",
         .about = "RTVS battery module with its channels configured (Ext1 0x04040404: four cells per "
                  "channel), address 1, '~' requests: module currents F1/F2, channel voltages 91-94, "
                  "cell records E1-E4",
         .line = "9600,N,8,1", .serial = SetupBattRtvsChannels<true>, .type = 0x403, .ext1 = 0x04040404,
         .alarms = "TV0(7)>12.5,TV1(8)>12.5,TV2(9)>12.5,TV3(10)>12.5",
         .alarm = {"Res(41),Tem2(43),Bump(45)", "电池告警"},
         .alarm2 = {"Tem1(57),Tem2(58),Vol(59),Bump(60)", "电池告警"},
         .refuse = {"E1", kRtvsChannel1Cells},
         .lateMs = 600, .lateNetMs = 1600,
         .reads = Rtvs4x4Reads(),
         .splitMs = kRtvsSplitMs},
        {.name = "rtvs-4x4-v1",
         .about = "RTVS battery module of the layout of Variant 1 (replies without the byte after the "
                  "command), channels configured (Ext1 0x04040404), address 1",
         .line = "9600,N,8,1", .serial = SetupBattRtvsChannels<false>, .type = 0x403, .variant = 1,
         .ext1 = 0x04040404,
         .alarms = "TV0(7)>12.5,TV1(8)>12.5,TV2(9)>12.5,TV3(10)>12.5",
         .alarm = {"Res(41),Tem2(43),Bump(45)", "电池告警"},
         .alarm2 = {"Tem1(57),Tem2(58),Vol(59),Bump(60)", "电池告警"},
         .refuse = {"E1", kRtvsChannel1Cells},
         .lateMs = 600, .lateNetMs = 1600,
         .reads = Rtvs4x4Reads(),
         .splitMs = kRtvsSplitMs},
        // alarms= of rtvs-16: the channel voltage, as for rtvs-4x4.
        // raises=
        // The fifteenth cell of the string (fields 81 to 85), past the record that begins with
        // 0x0D, bulging, aged and hot on its surface.
        {.name = "rtvs-16",
         .about = "RTVS battery module with a string of 16 cells on channel 1 (Ext1 16), cell modules at "
                  "addresses 1-16 (the thirteenth's record begins with 0x0D, a CR inside the reply), "
                  "address 1",
         .line = "9600,N,8,1", .serial = SetupBattRtvs16, .type = 0x403, .ext1 = 16,
         .alarms = "TV0(7)>12.5",
         .alarm = {"Res(81),Tem2(83),Bump(85)", "电池告警"},
         .refuse = {"E1", Rtvs16Cells()},
         .lateMs = 600, .lateNetMs = 1600,
         .reads = Rtvs16Reads(),
         .splitMs = kRtvsSplitMs},
        // raises=
        // The EB90 string: every cell collapsed, aged and hot.
        {.name = "eb90",
         .about = "EB90 cell sensor string, addresses 1-4, EB 90 requests: voltage 60, temperature 61, "
                  "resistance 62 (points sweep 4 cells: Ext1 and wait 4)",
         .line = "9600,N,8,1", .serial = SetupBodEb90, .type = 0x405, .ext1 = 4, .wait = 4,
         .alarm = {"Vol(12),Reg(13),Tem(14)", "告警:"},
         .refuse = {"62", "Reg(13)"},
         .lateMs = 1000, .lateNetMs = 2000, .latePartial = kEb90Late,
         .reads = "St(11)=0,Vol(12)=13186,Reg(13)=3500,Tem(14)=278"},
        // raises=
        // The same string, its sensors answering in the request's 10-byte shape.
        {.name = "eb90-10",
         .about = "EB90 cell sensor string answering in 10-byte frames (the request's shape), "
                  "addresses 1-4, EB 90 requests: voltage 60, temperature 61, resistance 62 "
                  "(points sweep 4 cells: Ext1 and wait 4)",
         .line = "9600,N,8,1", .serial = SetupBodEb90Ten, .type = 0x405, .ext1 = 4, .wait = 4,
         .alarm = {"Vol(12),Reg(13),Tem(14)", "告警:"},
         .refuse = {"62", "Reg(13)"},
         .lateMs = 1000, .lateNetMs = 2000, .latePartial = kEb90Late,
         .reads = "St(11)=0,Vol(12)=13186,Reg(13)=3500,Tem(14)=278"},
        // raises=
        // The same string polled by points that keep every value of a failed poll (Variant 7:
        // voltage, temperature and resistance) and measure resistances every 15 minutes (Ext2).
        {.name = "eb90-7",
         .about = "EB90 cell sensor string, addresses 1-4, polled keeping the last values (Variant 7) "
                  "and measuring resistances every 15 minutes (Ext2 15); Ext1 and wait 4",
         .line = "9600,N,8,1", .serial = SetupBodEb90, .type = 0x405, .variant = 7, .ext1 = 4,
         .ext2 = 15, .wait = 4,
         .alarm = {"Vol(12),Reg(13),Tem(14)", "告警:"},
         .refuse = {"62", "Reg(13)"},
         .lateMs = 1000, .lateNetMs = 2000, .latePartial = kEb90Late,
         .reads = "St(11)=0,Vol(12)=13186,Reg(13)=3500,Tem(14)=278"},
    };
    return kinds;
}

}  // namespace devsim
