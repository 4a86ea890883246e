#pragma once
// Register maps of the Modbus RTU sensors and I/O modules that the dedicated handlers poll
// (temperature/humidity sensor, on/off module, PD220-6, FD220, RD230, AD5DA5, distribution
// board, dust sensor), laid on a ModbusSlave from readings in the units people use, so a test
// or the simulator program sets "23.5 C" and the device holds the registers its model holds.
//
//   qxsim::ModbusSlave slave(1);
//   qxsim::SetThSensor(slave, 1, 235, 450);   // Variant 1: input registers, temperature first
//   qxsim::PtySim pty;
//   qxsim::ServeModbusRtu(pty, slave);
//   pty.Start();
#include <stdint.h>

#include "ModbusSlave.h"

namespace qxsim {

// Temperature/humidity sensor: registers 0 and 1, both in tenths. The variant selects the
// register kind and order as the handler expects them: 0 holding, humidity first;
// 1 input, temperature first; 2 holding, temperature first; 3 input, humidity first.
void SetThSensor(ModbusSlave& slave, int variant, uint16_t temTenths, uint16_t humTenths);
// The same readings laid again on a sensor already served (its registers stay).
void LayThSensor(ModbusSlave& slave, int variant, uint16_t temTenths, uint16_t humTenths);

// Six-input switch module: input registers 0-2 hold the inputs one byte each (high byte of
// register 0 is the first); 0 closed, anything else open.
void SetOnOff(ModbusSlave& slave, const uint8_t inputs[6]);

// PD220-6 DIO module: input registers 0..11 are its twelve points (1 active, 0 not), which it
// answers one byte each: the slave is set to answer so (ModbusFault::BytePerRegister, standing).
// Its outputs 11 and 12 are written by function 8 to holding registers 0x40 and 0x41.
void SetPd2206(ModbusSlave& slave, const uint8_t points[12]);

// FD220 module: coil 0 is its discharge switch as read (the command writes coil 500, or 0
// with Variant 1).
void SetFd220(ModbusSlave& slave, bool on);

// RD230 module: discrete inputs 0..7 from the bits of `inputs` (a closed contact is a 0 bit).
void SetRd230(ModbusSlave& slave, uint8_t inputs);

// AD5DA5 analog module (also with curves): input registers 0..4 the inputs, holding
// registers 0..4 the outputs, counts 0..4095 for 0..10 V. Output writes (6, 16) land in the
// holding registers.
void SetAd5Da5(ModbusSlave& slave, const uint16_t inputs[5], const uint16_t outputs[5]);

// Distribution board: holding registers 1964..2035, breaker b of module m at 1964 + 3(m-1) +
// b - 1 (0 not connected, 1 open, 2 closed).
void SetMlanBoard(ModbusSlave& slave, const uint8_t breakers[72]);

// The sensors and I/O modules as a site has them. Each model's default is the sound device;
// its Alarm function lays what the device reports in trouble (state 1 "alarm", 2 "alarm2").
//
// A room's temperature/humidity sensor, in tenths: 25.3 C and 45.1 %. In alarm the room's
// cooling has failed: 41.5 C, and the relative humidity of its air down to 18.0 % (the same
// water in warmer air).
struct ThRoom {
    uint16_t tem = 253, hum = 451;
};
void AlarmThRoom(ThRoom& m, int state);

// The six-input switch module: every input closed (0). In alarm every contact is open.
struct OnOffModule {
    uint8_t in[6] = {0, 0, 0, 0, 0, 0};
};
void SetOnOff(ModbusSlave& slave, const OnOffModule& m);
void AlarmOnOff(OnOffModule& m, int state);

// The PD220-6 module: its six 220 V inputs powered, its dry contacts open, its outputs off.
// In alarm the mains feeding the six inputs is lost.
struct Pd2206Module {
    uint8_t points[12] = {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
};
void SetPd2206(ModbusSlave& slave, const Pd2206Module& m);
void AlarmPd2206(Pd2206Module& m, int state);

// The RD230 module: every contact open (each bit 1). In alarm every contact is closed.
struct Rd230Module {
    uint8_t inputs = 0xFF;
};
void SetRd230(ModbusSlave& slave, const Rd230Module& m);
void AlarmRd230(Rd230Module& m, int state);

// The AD5DA5 module with the room sensors of an animal house on its inputs (counts of 10 V /
// 4095): about 8 ppm of ammonia (26, 0.06 V), 25 degrees (410, 1.00 V), 50 % humidity (830,
// 2.03 V), 5 air changes (1507, 3.68 V) and a pressure difference of 25 (267, 0.65 V); its
// outputs at a quarter, half and full scale. In alarm the ventilation has stopped: ammonia
// at 45 ppm (156, 0.38 V), 33 degrees (580, 1.42 V), 85 % humidity (1266, 3.09 V), no air
// change (205, 0.50 V) and no pressure difference (102, 0.25 V).
struct Ad5Da5Module {
    uint16_t in[5] = {26, 410, 830, 1507, 267};
    uint16_t out[5] = {1024, 2048, 4095, 0, 0};
};
void SetAd5Da5(ModbusSlave& slave, const Ad5Da5Module& m);
void AlarmAd5Da5(Ad5Da5Module& m, int state);

// PM2.5 dust sensor: holding register 3 holds the reading in ug/m3.
void SetDustSensor(ModbusSlave& slave, uint16_t pm);

}  // namespace qxsim
