/*
 * Lays device readings on a ModbusSlave: each raw Set function first serves the register ranges,
 * then writes values into them, and the model overloads pass their fields to those raw versions.
 * Alarm functions only change a model in place, so the caller passes the changed model to its Set
 * function afterwards.
 */
#include "IoModbusMaps.h"

#include <string.h>

namespace qxsim {

void SetThSensor(ModbusSlave& slave, int variant, uint16_t tem, uint16_t hum) {
    if (variant == 1 || variant == 3) slave.ServeInput(0, 2);
    else slave.ServeHolding(0, 2);
    LayThSensor(slave, variant, tem, hum);
}

// The variant sets two flags. For example, variant 3 means input registers and not temperature
// first, so tem 235 and hum 450 give input 0 = 450 and input 1 = 235. This function only writes,
// so the registers must already be served.
void LayThSensor(ModbusSlave& slave, int variant, uint16_t tem, uint16_t hum) {
    const bool input = variant == 1 || variant == 3;
    const bool temFirst = variant == 1 || variant == 2;
    const uint16_t first = temFirst ? tem : hum, second = temFirst ? hum : tem;
    if (input) {
        slave.SetInput(0, first);
        slave.SetInput(1, second);
    } else {
        slave.SetHolding(0, first);
        slave.SetHolding(1, second);
    }
}

void SetOnOff(ModbusSlave& slave, const uint8_t in[6]) {
    slave.ServeInput(0, 6);  // read as six, the inputs packed in the first three
    // Each register holds two bytes, with the even-indexed byte high: in = {0, 1, ...} makes
    // register 0 equal 0x0001.
    for (int r = 0; r < 3; r++) slave.SetInput((uint16_t)r, (uint16_t)(in[2 * r] << 8 | in[2 * r + 1]));
}

void SetPd2206(ModbusSlave& slave, const uint8_t points[12]) {
    slave.ServeInput(0, 12);
    slave.ServeHolding(0x40, 2);
    for (int i = 0; i < 12; i++) slave.SetInput((uint16_t)i, points[i]);
    slave.SetFault(ModbusFault::BytePerRegister);
}

void SetFd220(ModbusSlave& slave, bool on) {
    slave.ServeCoils(0);
    slave.ServeCoils(500);
    slave.SetCoil(0, on);
}

void SetRd230(ModbusSlave& slave, uint8_t inputs) {
    slave.ServeDiscrete(0, 8);
    // Bit i goes to discrete input i: 0xFE makes input 0 a 0 and inputs 1 to 7 a 1.
    for (int i = 0; i < 8; i++) slave.SetDiscrete((uint16_t)i, (inputs >> i) & 1);
}

void SetAd5Da5(ModbusSlave& slave, const uint16_t inputs[5], const uint16_t outputs[5]) {
    slave.ServeInput(0, 5);
    slave.ServeHolding(0, 5);
    for (int i = 0; i < 5; i++) {
        slave.SetInput((uint16_t)i, inputs[i]);
        slave.SetHolding((uint16_t)i, outputs[i]);
    }
}

void SetMlanBoard(ModbusSlave& slave, const uint8_t breakers[72]) {
    slave.ServeHolding(1964, 72);
    // Breaker index i goes to register 1964 + i, so module 2, breaker 1 (i = 3) is register 1967.
    for (int i = 0; i < 72; i++) slave.SetHolding((uint16_t)(1964 + i), breakers[i]);
}

// Any nonzero state lays the same readings, and state 0 leaves the model unchanged; the same holds
// for each Alarm function below.
void AlarmThRoom(ThRoom& m, int state) {
    if (!state) return;
    m.tem = 415;
    m.hum = 180;
}

void SetOnOff(ModbusSlave& slave, const OnOffModule& m) { SetOnOff(slave, m.in); }
void AlarmOnOff(OnOffModule& m, int state) {
    if (state) memset(m.in, 1, sizeof m.in);
}

void SetPd2206(ModbusSlave& slave, const Pd2206Module& m) { SetPd2206(slave, m.points); }
void AlarmPd2206(Pd2206Module& m, int state) {
    // Clears only points 0 to 5; points 6 to 11 keep their values.
    if (state) memset(m.points, 0, 6);
}

void SetRd230(ModbusSlave& slave, const Rd230Module& m) { SetRd230(slave, m.inputs); }
void AlarmRd230(Rd230Module& m, int state) {
    if (state) m.inputs = 0x00;
}

void SetAd5Da5(ModbusSlave& slave, const Ad5Da5Module& m) { SetAd5Da5(slave, m.in, m.out); }
void AlarmAd5Da5(Ad5Da5Module& m, int state) {
    if (!state) return;
    const uint16_t stopped[5] = {156, 580, 1266, 205, 102};
    memcpy(m.in, stopped, sizeof m.in);
}

void SetDustSensor(ModbusSlave& slave, uint16_t pm) {
    slave.ServeHolding(0, 4);
    slave.SetHolding(3, pm);
}

}  // namespace qxsim
