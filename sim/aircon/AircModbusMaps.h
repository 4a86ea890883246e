#pragma once
// Register and coil maps of the Modbus RTU air-conditioners that the dedicated handlers poll
// (the control module; the precision and in-row units GI, GT, PeX, Hiross, Matrix, Station,
// LCP DX, PLC QSM50, K200, Stulz C7000, SCA, HST, HaiRuiFu, RDA, Canatal), laid on a
// ModbusSlave from the readings as the units keep them (temperatures and humidities in
// tenths, where a map says no other).
//
//   qxsim::ModbusSlave slave(1);
//   qxsim::LineGi gi;
//   gi.hfwd = 245;                        // 24.5 C return air
//   gi.faults[0] = true;                  // coil 23, filter clogged
//   qxsim::SetLineGi(slave, gi);
//   qxsim::PtySim pty;
//   qxsim::ServeModbusRtu(pty, slave);
//   pty.Start();
#include <stdint.h>

#include "ModbusSlave.h"

namespace qxsim {

class Device;

// GI: holding registers 4 (supply air), 5 (return air), 6 (return humidity), 15 (temperature
// set point), 27 (humidity set point), 133 (unit state); fault coils 23-25, 30, 31, 37-41,
// 49-55, 57, 62-66 (faults[k] is the k-th of them in that order).
struct LineGi {
    uint16_t sfwd = 180, hfwd = 245, hfsd = 505, wdset = 240, sdset = 500, state = 1;
    bool faults[23] = {};
};
void SetLineGi(ModbusSlave& slave, const LineGi& m);
extern const uint16_t kLineGiCoils[23];
// A unit in trouble, 38.0 C return air. State 1: the filter, supply fan, smoke, return probe,
// run time, discharge, inverter, pressure difference, compressor current and overload,
// supply over-voltage, motor and inverter temperature, inverter current, start, high
// evaporating and condensing faults; state 2: low pressure, supply under-voltage, low
// superheat, low evaporating and suction temperatures.
void AlarmLineGi(LineGi& m, int state);

// GT: holding registers 1-7 (return air, return humidity, supply air, two temperature and two
// humidity set points) and 129 (unit state); fault coils 2-5, 8-14 and 37 (faults[k] in that
// order).
struct LineGt {
    uint16_t hfwd = 240, hfsd = 480, sfwd = 180, wdset = 230, wdset2 = 250, sdset = 500,
             sdset2 = 550, state = 1;
    bool faults[12] = {};
};
void SetLineGt(ModbusSlave& slave, const LineGt& m);
extern const uint16_t kLineGtCoils[12];
// A unit in trouble (state 1): every fault coil set, 38.0 C return air.
void AlarmLineGt(LineGt& m, int state);

// PeX over Modbus. Variant 1: holding registers 3 (return temperature), 4 (return humidity),
// 60-63 (temperature set point, supply temperature, humidity set point, dehumidifier). Any
// other variant: discrete inputs 10 (unit), 24 (fan), 25 (compressor), 28 (heater),
// 29 (humidifier), 30 (dehumidifier), read one byte per input as this unit answers them;
// input registers 15 (ds), 109-111 (return temperature, temperature set point, supply
// temperature), 129-130 (return humidity, humidity set point).
struct Pex {
    bool unit = true, fj = true, zl = true, jrq = false, jsq = false, csj = false;
    uint16_t ds = 3;
    int16_t rTem = 235, sTem = 183, temset = 240, rHum = 450, humset = 500;
};
void SetPex(ModbusSlave& slave, const Pex& m, int variant);
// A unit whose compressor stopped (state 1): supply air 39.0 C, return air 39.5 C.
void AlarmPex(Pex& m, int state);

// Hiross: holding registers 16-34 (r[0] the status word whose bits 0-6 are the flags), 48-53
// and 112-121.
struct Hiross {
    uint16_t r[19] = {0x0001, 1, 0};
    uint16_t st[6] = {};
    uint16_t v[10] = {};
    Hiross() { r[17] = 235; r[18] = 480; }
};
void SetHiross(ModbusSlave& slave, const Hiross& m);
// A unit stopped on its faults (state 1): the buzzer, fault, total-stop, CRC, parameter and
// second fault flags set, the running flag clear, the room at 40.0 C and 80.0 %.
void AlarmHiross(Hiross& m, int state);
// Serves the Hiross on a device. A unit without the second and third blocks (firstBlockOnly)
// answers only the read of 16-34 and stays silent to every other request.
void ServeHiross(Device& device, ModbusSlave& slave, bool firstBlockOnly);

// Matrix: holding registers 1 (humidity), 4 (temperature), 10 and 13 (set points); coils
// 14-19, 25, 31-34, 61, 63, 64 (coils[k] is the k-th of them, in field order fj .. lfj2gz).
struct Matrix {
    uint16_t tem = 235, hum = 480, settem = 240, sethum = 500;
    bool coils[14] = {true, true};
};
void SetMatrix(ModbusSlave& slave, const Matrix& m);
extern const uint16_t kMatrixCoils[14];
// A unit stopped on its overloads (state 1): fan, compressors, heaters and condenser fans
// overloaded, nothing running, the room at 40.0 C and 80.0 %.
void AlarmMatrix(Matrix& m, int state);

// Station. Any variant but 1: alarm coils 8-11, 18, 26 (alarms[k] in field order gsbj ..
// fj2gz), state coils 127-135 (states[k]: fj, ys1, ys2, jr1, jr2, cs, js, lfj1, lfj2), holding
// registers 652-653 (set points), 704 (temperature), 705 (humidity). Variant 1: alarm coils
// 9-12 (alarms[0..3]; the fan overloads lie beyond the coils its poll reads), coil 128 fan,
// 129 heaters (states[3]), 130 compressors (states[1]), 131 humidifier (states[6]); holding
// registers 2-3 (set points), 703 (humidity), 704 (temperature).
struct Station {
    uint16_t temset = 240, humset = 500, tem = 235, hum = 480;
    bool states[9] = {true, true, true};
    bool alarms[6] = {};
};
void SetStation(ModbusSlave& slave, const Station& m, int variant);
// A unit in trouble. State 1: high humidity and temperature (38.0 C, 80.0 %), both fans
// overloaded; state 2: low humidity and temperature (15.0 C, 25.0 %).
void AlarmStation(Station& m, int state);

// Air-conditioner control module: holding registers 0..8, two fields to a register (the
// high byte first on the wire), the two currents low byte first within their register.
// Writes (function 6) land in the registers and stay in the slave's request log.
struct AircDas {
    uint8_t workStatus = 1, workMode = 2, windSpeed = 3, tempSet = 26, humidity = 60,
            tempGet = 25;
    uint16_t currentGet = 300, currentSet = 800;
    uint8_t lowTemp = 16, highTemp = 32, switchTime = 5, ctrlMode = 1, brandA = 7, brandB = 17,
            brandC = 9, address = 1;
};
void SetAircDas(ModbusSlave& slave, const AircDas& m);
// A unit that tripped (state 1): off, the room at 38 degrees and 85 %.
void AlarmAircDas(AircDas& m, int state);

// In-row air-conditioner: input registers 21 (outlet), 22 (inlet), 45 (set temperature),
// tenths of a degree; holding registers 2 (running state) and 3 (fault flag). Its coil write
// carries the value field 0x0001: the slave is set to take it.
struct LcpDx {
    uint16_t outlet = 180, inlet = 265, tempSet = 220;
    uint16_t runSt = 1, fault = 0;
};
void SetLcpDx(ModbusSlave& slave, const LcpDx& m);
// A unit in fault (state 1): running state 2 (alarm), the fault flag set, inlet 38.0 C.
void AlarmLcpDx(LcpDx& m, int state);

// PLC-controlled precision air-conditioner: holding registers 200 (started), 203 (fault),
// 0 and 1 (temperature and humidity, tenths), 60 and 67 (the second pair).
struct PlcQsm50 {
    uint16_t started = 1, fault = 0, tem = 253, hum = 601, tem2 = 248, hum2 = 555;
};
void SetPlcQsm50(ModbusSlave& slave, const PlcQsm50& m);
// A unit in fault (state 1): stopped, the fault flag set, the room at 38.0 C.
void AlarmPlcQsm50(PlcQsm50& m, int state);

// K200 precision air-conditioner: holding registers 0..7: 0 unit status (nonzero on), 1 set
// temperature (tenths), 2 set humidity, 3 running bits in the low byte (bit 5 dehumidifier,
// 4 humidifier, 3 cooling, 2 heating, 1 fan), 4 return-air temperature (tenths), 5 return-air
// humidity, 6 probe faults in the low byte (bit 5 return temperature, 4 supply temperature,
// 3 return humidity, 2 outdoor temperature).
struct K200 {
    uint16_t status = 0x0100, setTemp = 220, setHum = 50, running = 0x0A, retTemp = 235,
             retHum = 48, probes = 0, reg7 = 0;
};
void SetK200(ModbusSlave& slave, const K200& m);
// A unit whose cooling stopped (state 1): only the fan running, return air at 32.0 C and
// 82 %.
void AlarmK200(K200& m, int state);

// A big-endian IEEE single in two holding registers, the high half in `reg` (the C7000's
// floats).
void SetFloatBE(ModbusSlave& slave, uint16_t reg, float value);

// The Stulz C7000 controller: its readings as floats in the holding registers the handler
// reads (2340 room temperature and humidity, 2348 set points, 2356, 2382 water, return,
// supply and outdoor values, 4478 limits, 10816, 12834, 12840, 13618) and the running
// state in coils 1013..1020 (bit i of runSt is coil 1013 + i).
struct StulzC7000 {
    float tem = 23.4f, hum = 45.3f;
    float temSet = 22.0f, temSetS = 1.0f, humSet = 50.0f, humSetS = 5.0f;
    float w[7] = {12.2f, 24.0f, 16.0f, 44.0f, 60.0f, 30.0f, 70.0f};  // 2382: TemW..HumO
    float limits[10] = {30, 20, 18, 12, 25, 5, 60, 80, 30, 20};       // 4478: values 0..9
    float dcs = 1.5f, dce = 2.5f;                                     // 10816
    float pump = 9.9f, gc = 8.8f;                                     // 11618, 10416
    float humDe[3] = {3.5f, 7.7f, 4.5f};                              // 13618
    float humIn = 6.0f, humInB = 6.5f;                                // 12834, 12840
    uint8_t runSt = 1;
};
void SetStulzC7000(ModbusSlave& slave, const StulzC7000& s);
// A unit in trouble (state 1): the room at 38.0 C and 82.0 %.
void AlarmStulzC7000(StulzC7000& s, int state);

// SCA air-conditioning unit: holding registers 1..36 as the unit keeps them. status is
// register 3 (bit 0 on, 14 alarm), alarms[k] register 6 + k (6..11); readings in tenths.
struct ScaAirc {
    uint16_t temRetSet = 240, humRetSet = 500, status = 0x0001;
    uint16_t temRet = 251, humRet = 452;
    uint16_t alarms[6] = {0, 0, 0, 0, 0, 0};
    uint16_t temSupSet = 180, humSupSet = 550, temSup = 183, humSup = 561, iHum = 25, cond = 40;
    uint16_t fanSpeed = 75;  // register 35
};
void SetScaAirc(ModbusSlave& slave, const ScaAirc& a);
// A unit in trouble, its alarm state bit set. State 1, overheating: return and supply air at
// 38.0 and 37.0 C, the high-temperature and -humidity, fan, compressor high-pressure,
// short-cycle and run-time, humidifier, high frequency and over-voltage, air-flow, filter,
// leak, group and smoke alarms, conductivity 65 and the fan at 95; state 2, too cold: 15.0 C
// and 20.0 %, the low-temperature and -humidity, compressor low-pressure, heater, power-down,
// phase, low frequency, under-voltage, phase-loss and remote-shutdown alarms.
void AlarmScaAirc(ScaAirc& a, int state);

// HST12 (variant other than 1) or HST26JF (variant 1): readings as floats in holding
// registers, most significant word first, and the status words of the map. HST12: prot in
// register 0, out 1, alarm 10, err 11; HST26JF: prot 12, out 13, alarm | err 14.
struct HstAirc {
    float temExtCoil = 30.3f, temInCoil = 12.2f, temIn = 23.4f, humIn = 55.3f;
    float temSet = 24.0f, humSet = 50.0f;
    uint16_t prot = 0, out = 0x0007, alarm = 0, err = 0;  // out: compressor and fans on
};
void SetHstAirc(ModbusSlave& slave, const HstAirc& a, int variant);
// A unit in trouble, in the words of the HST12 or the HST26JF map. State 1: high-pressure
// protection and compressor overload, the coil sensors failed, the outer coil at 45.0 C and
// the room at 39.0 C; state 2:
// phase error and low-pressure protection, the room sensors failed, 15.0 C and 30.0 %.
void AlarmHst12Airc(HstAirc& a, int state);
void AlarmHst26JfAirc(HstAirc& a, int state);

// HaiRuiFu: input registers 1 (temperature) and 2 (humidity) in tenths, 30..42 the alarm
// codes, discrete inputs 0..6 from `states` bits and 20..22 from `modes` bits.
struct HaiRuiFuAirc {
    uint16_t tem = 235, hum = 456;
    uint16_t alarms[13] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t states = 0x06, modes = 0x04;
};
void SetHaiRuiFuAirc(ModbusSlave& slave, const HaiRuiFuAirc& a);
// A unit in trouble, the common alarm set. State 1: fan overload, compressor high pressure,
// humidifier overload, fire, an acknowledged leak, high temperature and humidity, a broken
// temperature sensor (38.0 C, 80.0 %); state 2: compressor low pressure, heater overload,
// phase, low temperature and humidity (15.0 C, 18.0 %).
void AlarmHaiRuiFuAirc(HaiRuiFuAirc& a, int state);

// RDA: holding registers 0 humidity and 3 temperature, input registers 9 and 12 the set
// points, discrete inputs 14..18 from `states` bits 0..4 and the alarms by name.
struct RdaAirc {
    uint16_t tem = 262, hum = 540, temset = 220, humset = 500;
    uint8_t states = 0x1F;
    bool gsbj = false, dsbj = false, gwbj = false, dwbj = false, yhbj = false, sjbj = false;
};
void SetRdaAirc(ModbusSlave& slave, const RdaAirc& a);
// A unit in trouble. State 1: high humidity and temperature and smoke, the compressors
// stopped, 39.0 C and 82.0 %; state 2: low humidity and temperature and water on the floor,
// 15.0 C and 30.0 %.
void AlarmRdaAirc(RdaAirc& a, int state);

// Canatal at its reference numbers: coil 1 the unit's status, discrete inputs 10001..10007
// from `s` bits 0..6 and 10021..10024 from `r` bits 0..3, input registers 30002 and 30003,
// holding registers 40015 and 40019.
struct CanatalAirc {
    bool on = true;
    uint8_t s = 0x06, r = 0x05;
    uint16_t tem = 245, hum = 513, temset = 230, humset = 500;
};
void SetCanatalAirc(ModbusSlave& slave, const CanatalAirc& a);
// A unit in trouble (state 1): its alarm inputs set, the compressor stopped, 38.0 C.
void AlarmCanatalAirc(CanatalAirc& a, int state);

}  // namespace qxsim
