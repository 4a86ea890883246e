/*
 * Lays each air-conditioner's readings onto a ModbusSlave. Every Set function first declares the
 * register, coil or input ranges the slave serves, then writes the struct's fields into them.
 * Alarm functions edit a struct in place into a trouble state, which a later Set call publishes,
 * so Alarm must run before Set. Fault coils are bool arrays indexed by position in the k...Coils
 * tables. Coils walks a table and its array in step. Wider values are packed bytes or big-endian
 * floats split over two registers.
 */
#include "AircModbusMaps.h"

#include <string.h>

namespace qxsim {

// Coil addresses in the order of each struct's bool array: entry k of the array goes to the k-th
// address here.
const uint16_t kLineGiCoils[23] = {23, 24, 25, 30, 31, 37, 38, 39, 40, 41, 49, 50,
                                   51, 52, 53, 54, 55, 57, 62, 63, 64, 65, 66};
const uint16_t kLineGtCoils[12] = {2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 37};
const uint16_t kMatrixCoils[14] = {14, 15, 16, 17, 18, 19, 25, 31, 32, 33, 34, 61, 63, 64};

namespace {
// N is deduced from both arrays, so a table and a bool array of different lengths fail to compile.
template <size_t N>
void Coils(ModbusSlave& s, const uint16_t (&at)[N], const bool (&on)[N]) {
    for (size_t k = 0; k < N; k++) s.SetCoil(at[k], on[k]);
}
}  // namespace

void SetLineGi(ModbusSlave& s, const LineGi& m) {
    s.ServeHolding(4, 3);
    s.ServeHolding(15);
    s.ServeHolding(27);
    s.ServeHolding(133);
    // The span ends at 23 + 44 - 1 = 66, the last entry of kLineGiCoils, so every table coil lies
    // inside it.
    s.ServeCoils(23, 44);  // 23-66, read in blocks around the fault coils
    s.SetHolding(4, m.sfwd);
    s.SetHolding(5, m.hfwd);
    s.SetHolding(6, m.hfsd);
    s.SetHolding(15, m.wdset);
    s.SetHolding(27, m.sdset);
    s.SetHolding(133, m.state);
    Coils(s, kLineGiCoils, m.faults);
}

void AlarmLineGi(LineGi& m, int state) {
    // Faults by their place in kLineGiCoils.
    static const int kHot[] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 20, 21};
    static const int kCold[] = {3, 13, 18, 19, 22};
    // Other states leave m untouched. Both states raise return air to 380 (38.0 C) and only set
    // faults, never clearing ones already set.
    if (state != 1 && state != 2) return;
    m.hfwd = 380;
    if (state == 1)
        for (int k : kHot) m.faults[k] = true;
    else
        for (int k : kCold) m.faults[k] = true;
}

void SetLineGt(ModbusSlave& s, const LineGt& m) {
    s.ServeHolding(1, 7);
    s.ServeHolding(129);
    // 2 + 36 - 1 = 37, the last entry of kLineGtCoils.
    s.ServeCoils(2, 36);  // 2-37
    // The array order is register order: hfwd is register 1 and sdset2 is register 7.
    const uint16_t regs[7] = {m.hfwd, m.hfsd, m.sfwd, m.wdset, m.wdset2, m.sdset, m.sdset2};
    for (int k = 0; k < 7; k++) s.SetHolding((uint16_t)(1 + k), regs[k]);
    s.SetHolding(129, m.state);
    Coils(s, kLineGtCoils, m.faults);
}

void AlarmLineGt(LineGt& m, int state) {
    if (state != 1) return;
    m.hfwd = 380;
    for (bool& f : m.faults) f = true;
}

// The int16_t readings are cast to uint16_t, so a negative value keeps its two's-complement bits:
// -5 (-0.5 C) is stored as 0xFFFB.
void SetPex(ModbusSlave& s, const Pex& m, int variant) {
    if (variant == 1) {
        // One block, 0-63, holds registers 3, 4 and 60-63. Variant 1 returns before the
        // discrete-input map, so it serves holding registers only.
        s.ServeHolding(0, 64);
        s.SetHolding(3, (uint16_t)m.rTem);
        s.SetHolding(4, (uint16_t)m.rHum);
        s.SetHolding(60, (uint16_t)m.temset);
        s.SetHolding(61, (uint16_t)m.sTem);
        s.SetHolding(62, (uint16_t)m.humset);
        s.SetHolding(63, m.csj);
        return;
    }
    // 10 + 21 - 1 = 30, so the span covers input 10 and inputs 24-30.
    s.ServeDiscrete(10, 21);
    s.ServeInput(15);
    // Serves 109-112, though only 109-111 are written below.
    s.ServeInput(109, 4);
    s.ServeInput(129, 2);
    s.SetDiscrete(10, m.unit);
    s.SetDiscrete(24, m.fj);
    s.SetDiscrete(25, m.zl);
    s.SetDiscrete(28, m.jrq);
    s.SetDiscrete(29, m.jsq);
    s.SetDiscrete(30, m.csj);
    s.SetInput(15, m.ds);
    s.SetInput(109, (uint16_t)m.rTem);
    s.SetInput(110, (uint16_t)m.temset);
    s.SetInput(111, (uint16_t)m.sTem);
    s.SetInput(129, (uint16_t)m.rHum);
    s.SetInput(130, (uint16_t)m.humset);
    s.SetFault(ModbusFault::BytePerInput);  // the unit's own way of answering function 2
}

void AlarmPex(Pex& m, int state) {
    if (state != 1) return;
    m.zl = false;
    m.sTem = 390;
    m.rTem = 395;
}

void SetHiross(ModbusSlave& s, const Hiross& m) {
    // Register 16 + k holds r[k], so r[17] is register 33 and r[18] is register 34. The blocks
    // 48-53 and 112-121 take st and v the same way.
    s.ServeHolding(16, 19);
    s.ServeHolding(48, 6);
    s.ServeHolding(112, 10);
    for (int k = 0; k < 19; k++) s.SetHolding((uint16_t)(16 + k), m.r[k]);
    for (int k = 0; k < 6; k++) s.SetHolding((uint16_t)(48 + k), m.st[k]);
    for (int k = 0; k < 10; k++) s.SetHolding((uint16_t)(112 + k), m.v[k]);
}

void ServeHiross(Device& device, ModbusSlave& slave, bool firstBlockOnly) {
    if (!firstBlockOnly) return ServeModbusRtu(device, slave);
    // Only the first block: function 3 from register 16.
    ServeModbusRtu(device, slave, [](const uint8_t* q, size_t n) {
        // The filter accepts only requests with function 3 and start address 16 (high byte 0, low
        // byte 16). The n >= 4 test comes first, so a short request returns false instead of being
        // read past its end.
        return n >= 4 && q[1] == 3 && q[2] == 0 && q[3] == 16;
    });
}

void AlarmHiross(Hiross& m, int state) {
    if (state != 1) return;
    m.r[0] = 0x007E;  // flags 1..6, not running
    // Registers 33 and 34, in tenths: 40.0 C and 80.0 %.
    m.r[17] = 400;
    m.r[18] = 800;
}

void SetMatrix(ModbusSlave& s, const Matrix& m) {
    s.ServeHolding(1, 15);
    // Spans 14 to 65, which holds every entry of kMatrixCoils.
    s.ServeCoils(14, 52);
    s.SetHolding(1, m.hum);
    s.SetHolding(4, m.tem);
    s.SetHolding(10, m.settem);
    s.SetHolding(13, m.sethum);
    Coils(s, kMatrixCoils, m.coils);
}

void AlarmMatrix(Matrix& m, int state) {
    if (state != 1) return;
    m.tem = 400, m.hum = 800;
    // Positions 0-6 (coils 14-19 and 25) go false and positions 7-13 (coils 31-34, 61, 63, 64) go
    // true.
    for (int k = 0; k < 14; k++) m.coils[k] = k >= 7;  // no state, every overload
}

void AlarmStation(Station& m, int state) {
    // alarms: high humidity, low humidity, high temperature, low temperature, fan 1, fan 2.
    if (state == 1) {
        m.tem = 380, m.hum = 800;
        // Sets alarms 0, 2, 4 and 5: high humidity, high temperature and both fans. Neither state
        // clears alarms already set.
        m.alarms[0] = m.alarms[2] = m.alarms[4] = m.alarms[5] = true;
    } else if (state == 2) {
        m.tem = 150, m.hum = 250;
        m.alarms[1] = m.alarms[3] = true;
    }
}

void SetStation(ModbusSlave& s, const Station& m, int variant) {
    if (variant == 1) {
        s.ServeCoils(0, 19);
        s.ServeCoils(128, 10);
        s.ServeHolding(2, 2);
        s.ServeHolding(703, 2);
        // Coil 9 + k takes alarms[k] for k 0 to 3; alarms[4] and alarms[5] get no coil in this
        // variant. The states are picked out of order, as the map in the header lists them.
        for (int k = 0; k < 4; k++) s.SetCoil((uint16_t)(9 + k), m.alarms[k]);
        s.SetCoil(128, m.states[0]);
        s.SetCoil(129, m.states[3]);
        s.SetCoil(130, m.states[1]);
        s.SetCoil(131, m.states[6]);
        s.SetHolding(2, m.temset);
        s.SetHolding(3, m.humset);
        s.SetHolding(703, m.hum);
        s.SetHolding(704, m.tem);
        return;
    }
    s.ServeCoils(8, 19);
    s.ServeCoils(127, 10);
    s.ServeHolding(652, 2);
    s.ServeHolding(704, 2);
    // alarms[k] goes to the k-th address: alarms[4], fan 1, is coil 18.
    const uint16_t alarms[6] = {8, 9, 10, 11, 18, 26};
    for (int k = 0; k < 6; k++) s.SetCoil(alarms[k], m.alarms[k]);
    // states[k] lands on coil 127 + k (127 to 135), inside the 127-136 span served above.
    for (int k = 0; k < 9; k++) s.SetCoil((uint16_t)(127 + k), m.states[k]);
    s.SetHolding(652, m.temset);
    s.SetHolding(653, m.humset);
    s.SetHolding(704, m.tem);
    s.SetHolding(705, m.hum);
}

void SetAircDas(ModbusSlave& slave, const AircDas& m) {
    slave.ServeHolding(0, 9);
    // pack puts high in bits 8-15 and low in bits 0-7: workMode 2 and workStatus 1 give 0x0201.
    auto pack = [](uint8_t high, uint8_t low) { return (uint16_t)(high << 8 | low); };
    // lowFirst swaps the bytes: currentGet 300 (0x012C) is stored as 0x2C01, so its low byte goes
    // first on the wire.
    auto lowFirst = [](uint16_t v) { return (uint16_t)((v & 0xFF) << 8 | v >> 8); };
    // brandB comes before brandA, so brandB is the high byte of register 7.
    const uint16_t regs[9] = {
        pack(m.workMode, m.workStatus), pack(m.windSpeed, m.tempSet),
        pack(m.humidity, m.tempGet),    lowFirst(m.currentGet),
        lowFirst(m.currentSet),         pack(m.lowTemp, m.highTemp),
        pack(m.switchTime, m.ctrlMode), pack(m.brandB, m.brandA),
        pack(m.brandC, m.address),
    };
    for (int r = 0; r < 9; r++) slave.SetHolding((uint16_t)r, regs[r]);
}

void AlarmAircDas(AircDas& m, int state) {
    if (state != 1) return;
    m.workStatus = 0;
    // These fields are single bytes in whole degrees and percent, not tenths.
    m.tempGet = 38;
    m.humidity = 85;
}

void SetLcpDx(ModbusSlave& slave, const LcpDx& m) {
    // Spans 21-48, which takes 21, 22 and 45.
    slave.ServeInput(21, 28);
    slave.ServeHolding(2, 2);
    slave.ServeCoils(29);  // 00030
    slave.SetInput(21, m.outlet);
    slave.SetInput(22, m.inlet);
    slave.SetInput(45, m.tempSet);
    slave.SetHolding(2, m.runSt);
    slave.SetHolding(3, m.fault);
    // Lets the slave accept a coil write whose value field is 0x0001, the value this unit sends,
    // rather than the usual 0xFF00.
    slave.SetCoilValueOne(true);
}

void AlarmLcpDx(LcpDx& m, int state) {
    if (state != 1) return;
    m.runSt = 2;
    m.fault = 1;
    m.inlet = 380;
    m.outlet = 370;
}

void SetPlcQsm50(ModbusSlave& slave, const PlcQsm50& m) {
    // Each range is exactly a register written below: 0-1, 60, 67, 200 and 203.
    slave.ServeHolding(0, 2);
    slave.ServeHolding(60);
    slave.ServeHolding(67);
    slave.ServeHolding(200);
    slave.ServeHolding(203);
    slave.SetHolding(200, m.started);
    slave.SetHolding(203, m.fault);
    slave.SetHolding(0, m.tem);
    slave.SetHolding(1, m.hum);
    slave.SetHolding(60, m.tem2);
    slave.SetHolding(67, m.hum2);
}

void AlarmPlcQsm50(PlcQsm50& m, int state) {
    if (state != 1) return;
    m.started = 0;
    m.fault = 1;
    // Only the first temperature changes; tem2 and both humidities keep their values.
    m.tem = 380;
}

void AlarmK200(K200& m, int state) {
    if (state != 1) return;
    // The default 0x0A is bits 1 and 3, fan and cooling. Here only bit 1 is left.
    m.running = 0x02;  // the fan only
    m.retTemp = 320;
    m.retHum = 82;
}

void SetK200(ModbusSlave& slave, const K200& m) {
    slave.ServeHolding(0, 8);
    const uint16_t regs[8] = {m.status, m.setTemp, m.setHum, m.running,
                              m.retTemp, m.retHum, m.probes, m.reg7};
    for (int r = 0; r < 8; r++) slave.SetHolding((uint16_t)r, regs[r]);
}

void SetFloatBE(ModbusSlave& slave, uint16_t reg, float value) {
    uint32_t bits;
    // Copies the float's bit pattern instead of casting a pointer. Example: 1.0f is 0x3F800000, so
    // reg gets 0x3F80 and reg + 1 gets 0x0000.
    memcpy(&bits, &value, sizeof bits);
    slave.SetHolding(reg, (uint16_t)(bits >> 16));
    slave.SetHolding((uint16_t)(reg + 1), (uint16_t)bits);
}

void SetStulzC7000(ModbusSlave& slave, const StulzC7000& s) {
    // Each block holds exactly the floats written into it, two registers per float: 2382 with 14
    // registers takes w's 7 floats, and 4478 with 20 takes the 10 limits.
    const struct {
        uint16_t first, count;
    } blocks[] = {{2340, 4}, {2348, 6}, {2356, 2}, {2382, 14}, {4478, 20}, {10416, 2},
                  {10816, 4}, {11618, 2}, {12834, 2}, {12840, 2}, {13618, 6}};
    for (const auto& b : blocks) slave.ServeHolding(b.first, b.count);
    slave.ServeCoils(1013, 8);
    auto floats = [&slave](uint16_t reg, const float* v, int n) {
        // Float k sits at reg + 2k, so sets[2] (humSet) lands in 2352-2353.
        for (int k = 0; k < n; k++) SetFloatBE(slave, (uint16_t)(reg + 2 * k), v[k]);
    };
    const float room[2] = {s.tem, s.hum};
    const float sets[3] = {s.temSet, s.temSetS, s.humSet};
    const float dc[2] = {s.dcs, s.dce};
    floats(2340, room, 2);
    floats(2348, sets, 3);
    // A single field is passed as a one-element array, so n must stay 1.
    floats(2356, &s.humSetS, 1);
    floats(2382, s.w, 7);
    floats(4478, s.limits, 10);
    floats(10816, dc, 2);
    floats(11618, &s.pump, 1);
    floats(10416, &s.gc, 1);
    floats(13618, s.humDe, 3);
    floats(12834, &s.humIn, 1);
    floats(12840, &s.humInB, 1);
    // runSt 1 sets only coil 1013; the other seven coils are written false.
    for (int i = 0; i < 8; i++) slave.SetCoil((uint16_t)(1013 + i), (s.runSt >> i) & 1);
}

void AlarmStulzC7000(StulzC7000& s, int state) {
    if (state != 1) return;
    s.tem = 38.0f;
    s.hum = 82.0f;
}

void SetScaAirc(ModbusSlave& s, const ScaAirc& a) {
    // Registers 1-36 take every write below: 1-5, 6-11, 21-26 and 35.
    s.ServeHolding(1, 36);
    const uint16_t regs[] = {a.temRetSet, a.humRetSet, a.status, a.temRet, a.humRet};
    for (int i = 0; i < 5; i++) s.SetHolding((uint16_t)(1 + i), regs[i]);
    for (int i = 0; i < 6; i++) s.SetHolding((uint16_t)(6 + i), a.alarms[i]);
    const uint16_t sup[] = {a.temSupSet, a.humSupSet, a.temSup, a.humSup, a.iHum, a.cond};
    for (int i = 0; i < 6; i++) s.SetHolding((uint16_t)(21 + i), sup[i]);
    s.SetHolding(35, a.fanSpeed);
}

void AlarmScaAirc(ScaAirc& a, int state) {
    if (state != 1 && state != 2) return;
    const bool hot = state == 1;
    // ORs in bit 14, keeping bit 0 (on) and any other bits already set.
    a.status |= 1u << 14;
    // Registers 6..11: the bits of the alarms of each state.
    static const uint16_t kHot[6] = {
        1u << 0 | 1u << 2 | 1u << 4 | 1u << 11,                                         // TRH HRH TSH fan
        1u << 1 | 1u << 7 | 1u << 8 | 1u << 13 | 1u << 14 | 1u << 15,                  // fan time, comp 1, comp 2 HP
        1u << 0 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 9 | 1u << 10,                   // comp 2, humidifier
        1u << 0 | 1u << 2 | 1u << 3 | 1u << 4 | 1u << 11 | 1u << 12 | 1u << 13 | 1u << 15,  // freq, volts, air, filter, leak
        1u << 0 | 1u << 4,                                                              // group, smoke
        1u << 1 | 1u << 3,                                                              // humidifier
    };
    static const uint16_t kCold[6] = {
        1u << 1 | 1u << 3 | 1u << 5,                                                    // TRL HRL TSL
        1u << 9 | 1u << 10,                                                             // comp 1 LP
        1u << 1 | 1u << 2 | 1u << 11 | 1u << 12 | 1u << 13 | 1u << 14 | 1u << 15,      // comp 2 LP, heaters, power
        1u << 1 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 8 | 1u << 9 | 1u << 10 | 1u << 14,  // freq, volts, phases, remote
        0,
        0,
    };
    // Assignment, not OR: a later call with the other state replaces the first state's alarm
    // words, while bit 14 stays set.
    for (int i = 0; i < 6; i++) a.alarms[i] = hot ? kHot[i] : kCold[i];
    if (hot) {
        a.temRet = 380, a.temSup = 370, a.cond = 65, a.fanSpeed = 95;
    } else {
        // Only the cold case writes humidities; the hot case leaves them as they were.
        a.temRet = 150, a.humRet = 200, a.temSup = 120, a.humSup = 200, a.iHum = 0;
    }
}

void SetHstAirc(ModbusSlave& s, const HstAirc& a, int variant) {
    // Variant 1 serves 0-23 but writes only 0-14; the other map serves 0-15, exactly its writes.
    s.ServeHolding(0, variant == 1 ? 24 : 16);
    if (variant == 1) {
        SetFloatBE(s, 0, a.temIn);
        SetFloatBE(s, 2, a.humIn);
        SetFloatBE(s, 4, a.temInCoil);
        SetFloatBE(s, 6, a.humSet);
        SetFloatBE(s, 8, a.temExtCoil);
        SetFloatBE(s, 10, a.temSet);
        s.SetHolding(12, a.prot);
        s.SetHolding(13, a.out);
        // Alarm and err share one word by OR: alarm 0x0122 with err 0 stays 0x0122.
        s.SetHolding(14, (uint16_t)(a.alarm | a.err));
        return;
    }
    s.SetHolding(0, a.prot);
    s.SetHolding(1, a.out);
    SetFloatBE(s, 2, a.temExtCoil);
    SetFloatBE(s, 4, a.temInCoil);
    SetFloatBE(s, 6, a.temIn);
    SetFloatBE(s, 8, a.humIn);
    s.SetHolding(10, a.alarm);
    s.SetHolding(11, a.err);
    SetFloatBE(s, 12, a.humSet);
    SetFloatBE(s, 14, a.temSet);
}

void AlarmHst12Airc(HstAirc& a, int state) {
    // prot and alarm: bit 0 phase, 1 high pressure, 2 overload, 3 low pressure; err: bits
    // 0..3 the outer coil, inner coil, room temperature and humidity sensors.
    if (state == 1) {
        // 0x0006 is bits 1 and 2, high pressure and overload. err 0x0003 is bits 0 and 1, the
        // outer and inner coil sensors.
        a.prot = a.alarm = 0x0006;
        a.err = 0x0003;
        a.out = 0x0006;  // fans on, the compressor stopped
        a.temIn = 39.0f;
        a.temExtCoil = 45.0f;  // the condenser coil in high pressure
    } else if (state == 2) {
        // 0x0009 is bits 0 and 3, phase and low pressure. err 0x000C is bits 2 and 3, the room
        // sensors.
        a.prot = a.alarm = 0x0009;
        a.err = 0x000C;
        a.temIn = 15.0f, a.humIn = 30.0f;
    }
}

void AlarmHst26JfAirc(HstAirc& a, int state) {
    // Register 12 (prot): bit 0 phase, 1 high pressure, 2 overload, 6 low pressure. Register
    // 14 (alarm and err): bit 0 phase, 1 high pressure, 2 low pressure, 5 outer coil sensor,
    // 8 overload and inner coil sensor, 9 overload and room temperature sensor, 10 room
    // humidity sensor.
    if (state == 1) {
        a.prot = 0x0006;
        // 0x0122 is bits 1, 5 and 8: high pressure, the outer coil sensor, and overload with the
        // inner coil sensor.
        a.alarm = 0x0122;
        a.temIn = 39.0f;
        a.temExtCoil = 45.0f;
    } else if (state == 2) {
        // 0x0041 is bits 0 and 6, phase and low pressure. alarm 0x0605 is bits 0, 2, 9 and 10.
        a.prot = 0x0041;
        a.alarm = 0x0605;
        a.temIn = 15.0f, a.humIn = 30.0f;
    }
    // err is cleared for any state, including ones neither branch handles, so in variant 1 it adds
    // no bits beside alarm's in register 14.
    a.err = 0;
}

void SetHaiRuiFuAirc(ModbusSlave& s, const HaiRuiFuAirc& a) {
    // The served ranges match the writes below exactly: inputs 1-2 and 30-42, discrete inputs 0-6
    // and 20-22.
    s.ServeInput(1, 2);
    s.ServeInput(30, 13);
    s.ServeDiscrete(0, 7);
    s.ServeDiscrete(20, 3);
    s.SetInput(1, a.tem);
    s.SetInput(2, a.hum);
    for (int i = 0; i < 13; i++) s.SetInput((uint16_t)(30 + i), a.alarms[i]);
    // Bit b of states drives discrete input b: the default 0x06 sets inputs 1 and 2.
    for (int b = 0; b < 7; b++) s.SetDiscrete((uint16_t)b, (a.states >> b) & 1);
    for (int b = 0; b < 3; b++) s.SetDiscrete((uint16_t)(20 + b), (a.modes >> b) & 1);
}

void AlarmHaiRuiFuAirc(HaiRuiFuAirc& a, int state) {
    // alarms[k] is field 3 + k.
    if (state == 1) {
        a.tem = 380, a.hum = 800;
        // alarms[k] is input register 30 + k, so the leak code in alarms[6] is register 36.
        for (int k : {0, 1, 4, 5, 8, 10, 12}) a.alarms[k] = 1;
        a.alarms[6] = 2;  // the leak, acknowledged
        a.states = 0x03;  // common alarm, the fan only
    } else if (state == 2) {
        a.tem = 150, a.hum = 180;
        for (int k : {2, 3, 7, 9, 11}) a.alarms[k] = 1;
        // Neither state clears alarm codes set by an earlier call.
        a.states = 0x03;
    }
}

void SetRdaAirc(ModbusSlave& s, const RdaAirc& a) {
    s.ServeHolding(0, 4);
    s.ServeInput(9, 4);
    // 14 + 52 - 1 = 65, which covers inputs 14-18 and the alarm inputs 35-40 and 59.
    s.ServeDiscrete(14, 52);
    s.SetHolding(0, a.hum);
    s.SetHolding(3, a.tem);
    s.SetInput(9, a.temset);
    s.SetInput(12, a.humset);
    // Bits 0-4 go to inputs 14-18; the default 0x1F sets all five.
    for (int b = 0; b < 5; b++) s.SetDiscrete((uint16_t)(14 + b), (a.states >> b) & 1);
    s.SetDiscrete(37, a.gsbj);
    s.SetDiscrete(38, a.dsbj);
    s.SetDiscrete(39, a.gwbj);
    s.SetDiscrete(40, a.dwbj);
    s.SetDiscrete(35, a.yhbj);
    s.SetDiscrete(59, a.sjbj);
}

void AlarmRdaAirc(RdaAirc& a, int state) {
    if (state == 1) {
        a.tem = 390, a.hum = 820;
        a.states = 0x01;  // the fan only: the compressors stopped
        a.gsbj = a.gwbj = a.yhbj = true;
    } else if (state == 2) {
        a.tem = 150, a.hum = 300;
        a.dsbj = a.dwbj = a.sjbj = true;
    }
}

void SetCanatalAirc(ModbusSlave& s, const CanatalAirc& a) {
    // The reference numbers themselves are the addresses (10001, 30002, 40015), with no table
    // offset subtracted.
    s.ServeCoils(1);
    s.ServeDiscrete(10001, 7);
    s.ServeDiscrete(10021, 4);
    s.ServeInput(30002, 2);
    s.ServeHolding(40015, 8);
    s.SetCoil(1, a.on);
    // Bit b of s goes to input 10001 + b: the alarm value 0x43 sets bits 0, 1 and 6, which are
    // inputs 10001, 10002 and 10007.
    for (int b = 0; b < 7; b++) s.SetDiscrete((uint16_t)(10001 + b), (a.s >> b) & 1);
    for (int b = 0; b < 4; b++) s.SetDiscrete((uint16_t)(10021 + b), (a.r >> b) & 1);
    s.SetInput(30002, a.tem);
    s.SetInput(30003, a.hum);
    s.SetHolding(40015, a.temset);
    // The 40015-40022 block holds both set points; humset sits four registers up.
    s.SetHolding(40019, a.humset);
}

void AlarmCanatalAirc(CanatalAirc& a, int state) {
    if (state != 1) return;
    a.s = 0x43;  // alarm, fan, the common alarm input; the compressor stopped
    a.tem = 380;
}

}  // namespace qxsim
