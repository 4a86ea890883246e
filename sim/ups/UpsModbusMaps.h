#pragma once
// Register maps of the Modbus RTU UPS units that the dedicated UPS handlers poll, laid on a
// ModbusSlave from one set of readings, so a test or the simulator program sets "230.0 V" once
// and each model holds it where its registers are.
//
//   qxsim::ModbusSlave slave(1);
//   qxsim::UpsReadings r;
//   r.vin1 = 2300;                      // tenths of a volt, as the registers hold it
//   qxsim::SetUpsGx(slave, r);
//   qxsim::PtySim pty;
//   qxsim::ServeModbusRtu(pty, slave);
//   pty.Start();
//
// Values are the register words the handlers store unchanged; where a model keeps a value in
// other units (the AHP and the Galaxy in whole units) its map says so.
#include <stdint.h>

#include "ModbusSlave.h"

namespace qxsim {

// A single-phase UPS (three input phases; the output phases of a three-phase output in vout,
// v2, v3 and aout, aed, v4).
struct UpsReadings {
    uint16_t vin1 = 0, vin2 = 0, vin3 = 0, fin = 0;
    uint16_t vout = 0, aout = 0, fout = 0, pout = 0, tem = 0;
    uint16_t vbatt = 0, pbatt = 0, mbatt = 0;
    uint16_t ved = 0, aed = 0, vaed = 0, vdc = 0, fed = 0;
    uint16_t v2 = 0, v3 = 0, v4 = 0;
};

// The readings of a UPS in trouble, in the units of `r` (tenths): state 1 on battery with its
// battery low (no input and no input frequency, the battery down to 10.5 V a block from 13.6,
// 15 % and a tenth of its time left, the unit warm); state 2 on its bypass (its inverter
// failed) with the mains out of tolerance, 250 V at 48.5 Hz, which the output follows, and
// the load above the rating that made it transfer (156.0 A on each phase of an 80 kVA unit).
void AlarmUpsReadings(UpsReadings& r, int state);

// GX: holding registers 13..56 (input register 81 answers the check read).
void SetUpsGx(ModbusSlave& slave, const UpsReadings& r);

// HR7000: input registers 1..53; `fault` goes to fault word 58 (words 59..66 stay 0).
void SetUpsHr7000(ModbusSlave& slave, const UpsReadings& r, uint16_t fault = 0);
// The HR7000's fault word in trouble: a fault code in state 1, none otherwise.
uint16_t AlarmUpsHr7000Fault(int state);

// IPGuard: input registers 25..75, and the 21 inputs 17..37 (inputs[k] is input 17 + k). The
// slave answers function 2 with one byte per input, as this UPS does (a standing fault of the
// slave: ClearFault ends it, one-shot faults go before it).
void SetUpsIpGuard(ModbusSlave& slave, const UpsReadings& r, const bool inputs[21]);
// The IPGuard's inputs in trouble: state 1 on battery (input fault) overloaded and hot, its
// bypass failed, a composite state input of each group set (inputs 17, 18, 20, 21, 23, 31);
// state 2 its output failed and off (inputs 19, 22) after the mains went out of tolerance.
void AlarmUpsIpGuardInputs(bool inputs[21], int state);

class Device;
// Serves the IPGuard on a device: Modbus RTU, and the beeper command "Q\r", which the UPS takes
// without answer (the device's request log shows it). A request starting with 'Q' is that
// command, so this simulator has no Modbus unit 81.
void ServeUpsIpGuard(Device& device, ModbusSlave& slave);

// 9E over Modbus: input registers 257..338 and the status inputs; bits holds b7..b0 as bits
// 7..0: b7, b6, b5, b4, b3 are inputs 1128, 1130..1133, b2 input 1169 (which the handler also
// reads for b0), b1 input 1218. fin and fout in tenths (the registers' units).
void SetUps9E(ModbusSlave& slave, const UpsReadings& r, uint8_t bits);
// The 9E's status bits (b7..b0 as bits 7..0) in trouble: state 1 on battery (the bypass
// abnormal in every respect, the rectifier without input: b7, b6, b5, b4, b1), state 2 its
// inverter failed and the load on the bypass, the charger faulty (b3, b2, b0).
uint8_t AlarmUps9EBits(int state);

// A three-phase UPS: per phase input and output voltage, current and frequency (hundredths of
// a hertz, as the HTxx registers hold it), the battery, and sixteen status words b15..b0.
struct UpsExReadings {
    uint16_t vin[3] = {0, 0, 0}, iin[3] = {0, 0, 0}, fin[3] = {0, 0, 0};
    uint16_t vout[3] = {0, 0, 0}, iout[3] = {0, 0, 0}, fout[3] = {0, 0, 0};
    uint16_t vbatt = 0, tem = 0, mbatt = 0, pbatt = 0;
    uint16_t states[16] = {0};  // states[0] is b15, states[15] b0
};

// HTxx: holding registers 13..56 and input registers 83..113.
void SetUpsHtxx(ModbusSlave& slave, const UpsExReadings& r);
// The HTxx in trouble: state 1 on battery (no input) to its end of discharge, overloaded
// and hot, with the faults that come with a lost mains (AC input, bypass, neutral, the
// redundancy; words b12, b10, b9, b7, b5, b3, b1); state 2 its output shorted, the load on the
// bypass with the mains high (250 V, 52 Hz) and overloaded, the emergency stop pressed, the
// battery reversed, a bypass fan failed and the end-of-discharge system inhibited (b13, b8,
// b4, b2, b0).
void AlarmUpsHtxx(UpsExReadings& r, int state);

// The AHP UPS: holding registers 100..140, read in one request of 41. Voltages, currents,
// frequencies and the temperature in whole units (the handler stores tenths); registers
// 137..139 carry the flag bits. The defaults are a unit on mains with its battery floating
// (20 blocks at 272 V): battery, mains and bypass input present (register 137 bits 0..2),
// no alarm.
struct AhpUpsRegs {
    uint16_t vin[3] = {220, 221, 222};      // 100..102
    uint16_t vout[3] = {230, 231, 232};     // 110..112
    uint16_t iout[3] = {10, 11, 12};        // 113..115
    uint16_t vbatt = 272, tem = 25, fin = 50, fout = 50;  // 119, 124, 125, 126
    uint16_t r137 = 0x0007, r138 = 0, r139 = 0;
};
void SetAhpUps(ModbusSlave& slave, const AhpUpsRegs& m);
// The AHP in trouble: state 1 on battery (mains and bypass gone, only the battery input
// present), its output overloaded, rectifier, inverter and room overheated, the bypass
// frequency out; state 2 its inverter output shorted, the load on the bypass with the mains
// high (250 V, 52 Hz).
void AlarmAhpUps(AhpUpsRegs& m, int state);

// A Link UPS: holding registers 170 input voltage, 171 input frequency, 172 output voltage,
// 173 output frequency, 174 output current, 175 load, 178 battery voltage, 180 temperature
// (each in tenths), and register 0 the alarm word.
struct LinkUps {
    uint16_t vin = 2200, fin = 500, vout = 2201, fout = 499, aout = 35, pout = 41;
    uint16_t vbatt = 2720, tem = 280;
    uint16_t alarms = 0;  // high byte bits 7, 6, 5, 3, 2: b4, b3, b2, b1, b0; low bits 2, 1, 0: b7, b6, b5
};
void SetLinkUps(ModbusSlave& slave, const LinkUps& u);
// The Link in trouble: state 1 on battery with its battery low, overloaded and hot, its fan
// locked and the bypass frequency unstable (no mains); state 2 on mains with its charger
// failed and the battery overcharged, the emergency stop pressed (no output).
void AlarmLinkUps(LinkUps& u, int state);

// Symmetra UPS: status in holding registers 0-4 (the flags the handler reads: register 0
// bit 3 bypass, register 1 bit 7 fault, register 3 bits 7, 6, 3, 2, 1, 0), measurements in
// holding registers 7-51 as the unit keeps them (tenths where the handler's rows divide by
// 10). The defaults are a unit on mains with a full battery.
struct SymmetraUps {
    uint16_t reg0 = 0, reg1 = 0, reg3 = 0;
    uint16_t pbatt = 1000, mbatt = 450, vbatt = 2730, fin = 500;
    uint16_t vin[3] = {2300, 2310, 2320};
    uint16_t vout = 2200, aout = 120, v2 = 0, aed = 0, v3 = 0, v4 = 0;
    uint16_t tem[2] = {250, 255};  // registers 47 and 49
};
void SetSymmetraUps(ModbusSlave& slave, const SymmetraUps& u);
// The Symmetra in trouble: state 1 on battery with its battery low (register 3 bits 7, 6 and
// the beeper, bit 0; no input), state 2 failed over to its bypass (register 0 bit 3, register 1
// bit 7, the beeper).
void AlarmSymmetraUps(SymmetraUps& u, int state);

// Galaxy 5000 three-phase UPS: measurements in holding registers 256-331 as the unit keeps
// them (whole units; the handler stores tenths), status bits in holding registers 64-79. The
// defaults are a unit on mains with a full battery (20 blocks floating at 272 V, 45 minutes
// left, 100 %): the system working and the engine on (register 64 bits 3 and 11), no alarm.
struct GalaxyUps {
    uint16_t iin[3] = {12, 13, 14}, ib[3] = {0, 0, 0}, iout[3] = {10, 11, 12};
    uint16_t vin[3] = {230, 231, 232}, vb[3] = {229, 229, 230}, vout[3] = {220, 220, 221};
    uint16_t vbatt = 272, fin = 50, fb = 50, fout = 50, mbatt = 45, tem = 25, pbatt = 100;
    uint16_t status[16] = {0x0808, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // 64-79
};
void SetGalaxyUps(ModbusSlave& slave, const GalaxyUps& u);
// The Galaxy in trouble: state 1 on battery (no mains, no bypass) with its battery low and
// hot, its output overloaded (register 64 bits 0, 2, 5; 66 bit 10; 79 bit 0); state 2 on its
// bypass after an inverter fault with the mains high, overloaded, the charger faulty (64 bit
// 2, 65 bit 6, 73 bit 0, 77 bit 5).
void AlarmGalaxyUps(GalaxyUps& u, int state);

}  // namespace qxsim
