#pragma once
// YD/T 1363 UPS units laid on a YdtDevice from readings in the units people use, so a test or
// the simulator program sets "230.5 V" and the device answers the INFO its model sends.
//
//   qxsim::YdtDevice dev(1, 0x2A, 0x11);
//   qxsim::HipulseUps u;                  // a healthy unit
//   u.vin[0] = 0;                         // phase A lost
//   qxsim::SetHipulseUps(dev, u);
//
// The units of the APM150 family and the GXE likewise (SetApm150, SetITrust5k, SetGxe,
// SetAhpYdt), their figures at the columns they send them in.
#include <stdint.h>

#include "YdtDevice.h"

namespace qxsim {

// Hipulse U series (VER 11, CID1 2A): CID2 41 (DATAFLAG, then floats: input and output
// voltages and currents per phase, battery voltage, output frequency), E1 (input currents
// from column 41, input frequency at 65, bypass voltages from 81, bypass frequency at 105),
// E3 (remaining battery time at 113) and 43 (the state code of b15 at 13, then b14 .. b0 from
// 17, two characters each). A state code of 0x100 or more is sent as two blanks.
//
// The figures of a sound unit have decimals that a float read by truncation loses (the float
// nearest 230.4 lies below it): a handler must take the decimal the unit sent.
struct HipulseUps {
    float vin[3] = {230.4f, 231.2f, 229.7f}, vout[3] = {220.4f, 220.9f, 219.7f};
    float iout[3] = {10.2f, 11.4f, 12.7f}, vbatt = 272.4f, fout = 50.1f;
    float iin[3] = {12.2f, 12.9f, 13.4f}, fin = 49.8f, vb[3] = {229.4f, 229.9f, 230.2f};
    float fb = 50.1f, mbatt = 45.3f;  // minutes left
    unsigned state[16] = {0x01, 0xE1, 0xE0, 0xE1, 0xE0, 0xE1, 0xE1, 0xE0,
                          0xE1, 0xE1, 0xE0, 0xE2, 0xE1, 0xE0, 0xE0, 0xE0};  // b15 .. b0
};
void SetHipulseUps(YdtDevice& dev, const HipulseUps& u);
// The Hipulse in trouble: state 1 on battery (mains and bypass gone) with its battery run down
// and its output overloaded; state 2 on its bypass (supply code 02) with the mains high and the
// load over the rating.
void AlarmHipulseUps(HipulseUps& u, int state);

// APM150 and iTrust units (VER 10, CID1 2A): CID2 41 (phase values), E1 (input frequency and
// bypass), E7 (battery), 44 (alarm bytes, F0 an alarm). Variant-0 units send the E1, E7 and
// 44 replies without the leading DATAFLAG byte, so their columns lie two (Tem: six) lower.
// A sound unit's decimals are ones a truncated float product loses (230.4 V, 50.1 Hz, 0.7).
struct ApmFigures {
    float vin[3] = {230.4f, 231.2f, 229.7f};
    float vout[3] = {220.4f, 220.9f, 219.7f};
    float iout[3] = {10.2f, 11.4f, 12.7f};
    float vbatt = 272.4f, fout = 50.1f;
    float fin = 49.8f;                                              // E1
    float bypass = 219.4f, ved = 220.0f, vdc = 240.0f, fbypass = 50.1f;  // E1, after Fin
    float mbatt = 0.7f, tem = 23.4f;                                // E7
    uint8_t alarm[8] = {0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0};  // b7 .. b0
};
void SetApm150(YdtDevice& d, const ApmFigures& f, bool variant0);
// The APM150 in trouble: state 1 on battery with its battery low, overloaded, the room hot,
// a fan failed and the mains fuse blown (alarm bytes b7, b6, b3, b2, b1, b0 F0; no input);
// state 2 on its bypass after an emergency stop (b5, b4).
void AlarmApm(ApmFigures& f, int state);

// The iTrust TV and NX units: the APM150's replies at the columns of a nonzero Variant
// (SetApm150 without variant0), whose alarm bytes the iTrust reads as its own: b7 mains
// abnormal, b6 battery low, b5 on bypass, b4 emergency stop, b3 room too hot, b2 output
// fault, b1 battery voltage low, b0 on battery. In trouble: state 1 on battery with its
// battery low in a hot room (no input, no bypass); state 2 its output cut by an emergency
// stop (no output on any phase), the bypass state set.
void AlarmITrust(ApmFigures& f, int state);

// The iTrust 5K-10K unit (VER 21, CID1 2A): CID2 42 with raw 16-bit values, 44 with the
// alarm bytes at the columns of the APM150's nonzero-Variant reply.
struct ITrust5kFigures {
    uint16_t vin[3] = {2201, 2202, 2203}, vout[3] = {2211, 2212, 2213};
    uint16_t iout[3] = {101, 102, 103};
    uint16_t vbatt = 2720, fout = 500, fin = 499, bypass = 2190, v1 = 7, fbypass = 501;
    uint8_t alarm[8] = {0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0};
};
void SetITrust5k(YdtDevice& d, const ITrust5kFigures& f);
// The 5K-10K unit in trouble: state 1 on battery with its battery low (b0, b1; no input, no
// bypass), state 2 its output failed (b2; no output on any phase).
void AlarmITrust5k(ITrust5kFigures& f, int state);

// The GXE unit (VER 21, CID1 2A): CID2 42 with raw 16-bit (and three 8-bit) values, 43 with
// nine state bytes. Voltages and frequencies are in tenths, output currents and the load in
// hundredths.
struct GxeFigures {
    uint16_t vin[3] = {2300, 2301, 2302}, vout[3] = {2200, 2201, 2202};
    uint16_t iout[3] = {1050, 1051, 1052};
    uint16_t avin = 11, fout = 500, fin = 499, bv = 2720, bi = 15, rpout = 300;
    uint16_t apout = 4000, load = 4567, bp = 98, mbatt = 120, tem = 255;
    uint8_t ibatt = 3, userDefNum = 4;
    // powerType, userDefStatusNum, powerStatus2, battCharge, battCheck, battCheck2,
    // VbattAlam, battMaintain, powerStatus: on mains, float charging, no battery alarm.
    uint8_t state[9] = {0, 0, 0, 1, 0, 0, 0, 0, 0};
};
void SetGxe(YdtDevice& d, const GxeFigures& f);
// The GXE in trouble (state 1): on battery, no input on any phase, the battery running down
// with its battery voltage alarm (VbattAlam 1) and the load high.
void AlarmGxe(GxeFigures& f, int state);

// The AHP unit over YD/T 1363: CID1 40 (input, state bytes, bypass and phase values of the
// data group asked for) and CID1 42 (output), at the VER the device was made with; it tells
// its VER to a version query (CID2 4F). The state bytes are 0 (no) or 1 (yes): by default no
// over-temperature, short circuit or bypass frequency fault, the bypass input present.
struct AhpYdtFigures {
    float vin[3] = {230.4f, 231.2f, 229.7f}, fin = 49.8f;  // 40/41
    float vout = 220.4f, iout = 10.2f;                    // 42/41
    uint8_t b7 = 0;                                       // 40/43
    uint8_t b6b2[5] = {0, 0, 0, 0, 1};                    // 40/44
    // The bypass voltage, the output voltages of phases B and C, the output current of C.
    float v[4] = {219.4f, 220.9f, 219.7f, 11.4f}, fbypass = 50.1f;  // 40/46
};
void SetAhpYdt(YdtDevice& d, const AhpYdtFigures& f);
// The AHP in trouble: state 1 on battery (no input, no bypass: its frequency out) overloaded,
// with rectifier, inverter and room overheated; state 2 its inverter output shorted, the load
// on the bypass with the mains high (250 V, 52 Hz).
void AlarmAhpYdt(AhpYdtFigures& f, int state);

// The Emerson three-phase UPS (CID1 2A) in each protocol profile its handler tells apart by
// the point's Variant, laid from one reading in volts, amperes, hertz, minutes, per cent and
// degrees. Variants 0 (VER 11), 1 and 2 (VER 10) send floats in those units; Variant 4
// (VER 21) floats in tenths; Variant 5 (VER 21) 16-bit values in tenths with CID2 42, E0, E1,
// E3 and 43; Variant 3 (VER 21) 16-bit values in tenths with CID2 8B (input), 80 (output,
// battery, its supply-mode byte and state word) and 82 (bypass, its frequency in hundredths),
// one output and bypass phase only. The state codes of CID2 43 (b15 .. b0) are those of a
// unit on its inverter. A sound unit's decimals are ones a truncated float product loses.
struct EmersonUps {
    float vin[3] = {230.4f, 231.2f, 229.7f}, vout[3] = {220.4f, 220.9f, 219.7f};
    float iout[3] = {10.2f, 11.4f, 12.7f}, iin[3] = {12.2f, 12.9f, 13.4f};
    float vb[3] = {229.4f, 229.9f, 230.2f};
    float fin = 49.8f, fout = 50.1f, fb = 50.1f;
    float vbatt = 272.4f, mbatt = 45.3f, pbatt = 100.0f, tem = 23.4f;  // minutes left, %, °C
    float v[3] = {0.0f, 0.0f, 0.0f};  // Variant 5's CID2 E1 figures
    unsigned state[16] = {0x01, 0xE1, 0xE0, 0xE1, 0xE0, 0xE1, 0xE1, 0xE0,
                          0xE1, 0xE1, 0xE0, 0xE2, 0xE1, 0xE0, 0xE0, 0xE0};  // b15 .. b0
    unsigned mode = 3;     // Variant 3's supply mode: 3 on the inverter, 2 on bypass
    // Variant 3's state word: charging (bit 17), the parallel system on its inverters (bits
    // 3..2 = 10).
    uint32_t word = 1u << 17 | 2u << 2;
};
// The VER a unit of that Variant speaks.
int EmersonUpsVer(int variant);
void SetEmersonUps(YdtDevice& dev, const EmersonUps& u, int variant);
// The unit in trouble: state 1 on battery (mains and bypass gone) with its battery run down,
// its output overloaded and the room hot; state 2 on its bypass with the mains high (250 V,
// 52 Hz) and the load over the rating.
void AlarmEmersonUps(EmersonUps& u, int state);

}  // namespace qxsim
