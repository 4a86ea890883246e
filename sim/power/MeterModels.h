#pragma once
// The electricity meters of the meter handler's models 1 to 34, laid on a ModbusSlave from one
// reading: each model keeps the reading in its own registers (integers in its own units,
// IEEE singles high or low word first, 64-bit counters), so that a test or the simulator
// program sets "220.0 V" once and every model's meter holds it the way that model does.
//
//   qxsim::ModbusSlave slave(1);
//   qxsim::MeterReading r = qxsim::MeterReading::Typical();
//   uint32_t laid = qxsim::SetMeterModel(slave, 16, r);   // bit f - 1: field f readable
//   qxsim::PtySim pty;
//   qxsim::ServeModbusRtu(pty, slave);                     // model 13: ServeModbusTcp
//
// A field is "readable" when the meter holds it in a register the handler reads and in a
// scale that the handler turns back into exactly the reading's value. Fields the model does
// not have, values that its registers cannot hold (a 16-bit register of 1/10000 Hz cannot
// hold 50 Hz) and values the handler takes unscaled (apparent powers of models 29 and 31,
// which the meter keeps in kVA) are laid as the meter would or left out, and their bit is
// clear.
#include <stdint.h>

#include "ModbusSlave.h"

namespace qxsim {

// The 24 values in the handler's field order and stored units: energy in Wh; powers in W,
// var and VA (total, then phases A, B, C); power factors in thousandths; frequency in
// hundredths of a hertz; voltages in tenths of a volt; currents in hundredths of an ampere.
struct MeterReading {
    enum Field {
        kYgzdn = 1,
        kZyggl, kAyggl, kByggl, kCyggl,
        kZwggl, kAwggl, kBwggl, kCwggl,
        kZszgl, kAszgl, kBszgl, kCszgl,
        kZglys, kAglys, kBglys, kCglys,
        kPl,
        kAdy, kBdy, kCdy,
        kAdl, kBdl, kCdl,
        kFields = kCdl
    };
    int32_t v[kFields] = {};
    int32_t& operator[](int field) { return v[field - 1]; }
    int32_t operator[](int field) const { return v[field - 1]; }

    // An unbalanced three-phase load of about 4 kW on 230 V mains, with the decimals a meter
    // shows (and a conversion through a binary fraction cuts a unit low: 2.10 A, 8.40 A, a
    // power factor of 0.502, 1.004 kvar, 4.095 kW): 1234.000 kWh; phases A, B, C at
    // 230.4/229.8/231.2 V, 10.20/2.10/8.40 A, P 2.191/0.242/1.662 kW (4.095 kW in all), Q
    // 0.850/0.418/1.004 kvar (2.272), S 2.350/0.483/1.942 kVA (4.775), PF 0.932/0.502/0.856
    // (0.858); 50.10 Hz. Each model's meter holds what its registers can.
    static MeterReading Typical();
};

// The reading of a sound meter of the model (1 to 34): Typical() where the model's registers
// hold its voltages and currents. Model 7 keeps whole volts and amperes: 230/229/231 V,
// 10/2/8 A. The current registers of models 19 and 33 hold at most 6.5535 A (a meter on the
// secondary of 5 A current transformers, its multiplier not set): 5.10/2.10/4.20 A at the
// same voltages, P 1095/242/831 W, Q 426/418/502 var, S 1175/483/971 VA, the same power
// factors, frequency and energy.
MeterReading SoundMeterReading(int model);

// The reading of the model's meter in trouble (0 to 34; the device state "alarm"): its sound
// reading with a phase lost. That phase's voltage, current and powers read 0 and so does its
// power factor; the totals are those of the phases left; the frequency and the energy stay.
// The three-phase models lose phase C, the single-phase ones (12, 26, 30) their one phase A:
// the meters keep answering on their auxiliary supply.
MeterReading AlarmMeterReading(int model);

// A meter of model 0: ratios in holding registers 2 (PT) and 3 (CT), the energy count in
// 64-65, the three-phase block in holding registers 192-206 and the single-phase block in
// input registers 0-6. The handler stores PT * CT * energy / 12000 Wh, PT * U / 1000 tenths
// of a volt, CT * I / 100 hundredths of an ampere, and powers as PT * CT * register / 10000
// (times 3 for the three-phase totals).
struct HcMeter {
    uint16_t pt = 1, ct = 1;
    uint32_t energy = 0;
    uint16_t u[3] = {0, 0, 0};   // phase voltages (registers 192-194; single-phase: input 0)
    uint16_t i[3] = {0, 0, 0};   // phase currents (195-197; input 1)
    int16_t p = 0, q = 0;        // total active and reactive power (198, 199; input 2, 3)
    uint16_t s = 0;              // total apparent power (200; input 4)
    uint16_t pf = 0;             // power factor (201; input 5)
    uint16_t f = 0;              // frequency, hundredths of a hertz (202; input 6)
    int16_t pa[3] = {0, 0, 0};   // phase active power (204-206)
};
void SetHcMeter(ModbusSlave& slave, const HcMeter& m);

// The registers of the default model's meter (model 0, ratios PT = CT = 100: voltages and
// currents in hundredths, powers in watts) holding a reading: its totals are three times
// their registers, the energy is counted in 1/12000 of PT x CT. Phase reactive and apparent
// powers and power factors it has none of.
HcMeter HcMeterOf(const MeterReading& r);

// Lays the reading on the registers of the model (0 to 34) and answers the readable fields
// (bit f - 1 for field f); from then on the slave serves only the registers that model's
// meter has. Registers the model reads that carry no value of the reading are
// set as the model's meter keeps them (ratios of 1, range registers, current codes). Models
// with Ext1/Ext2 scales are laid for Ext1 0; model 1's energy for Ext2 10 and model 4's for
// Ext2 1, the settings that take the count as it stands. Model 0: SetHcMeter. Other numbers
// lay nothing and answer 0.
uint32_t SetMeterModel(ModbusSlave& slave, int model, const MeterReading& reading);

// Models whose meter speaks Modbus TCP (MBAP framing): 13.
bool MeterModelTcp(int model);

// An IEEE single in two registers: high word first at reg (f32), or low word first (wf32).
void SetMeterFloat(ModbusSlave& slave, int kind, uint16_t reg, float value, bool lowWordFirst);

}  // namespace qxsim
