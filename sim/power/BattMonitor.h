#pragma once
// The battery monitors and inspection units on RS-485. Modbus function 4:
//   - BAT100: input registers laid on a ModbusSlave (group block 0x500-0x503, cell arrays
//     0x100 voltage, 0x400 resistance, 0x200 temperature, 0x300 T2, 256 cells each);
//   - BOD-800: one request per cell (register 128 + cell, count 3) answered with the cell's
//     status byte, voltage byte and temperature word; its reply overlaps the next cell's
//     registers, so it is a responder of its own, not a register map. Another function is
//     answered with exception 01 (illegal function), a count outside 1-125 with 03, any
//     other read, and the read of a cell it lacks (RefuseCell), with 02 (illegal data address).
//
//   qxsim::ModbusSlave slave(1);
//   qxsim::Batt100 b; b.volt = 5350; b.cells = {{136, 310, 251, 0}, ...};
//   qxsim::SetBatt100(slave, b);
//
//   qxsim::Bod800 bod(1);
//   bod.SetCell(0, {0, 131, 255});
//   bod.Serve(pty);
#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "ModbusSlave.h"
#include "SimDevice.h"
#include "YdtDevice.h"

namespace qxsim {

struct Batt100 {
    int16_t curr1 = 125, curr2 = 0;  // tenths of an ampere, negative while discharging
    uint16_t volt = 5350, temp = 251;
    struct Cell {
        uint16_t v, r, t, t2;
    };
    std::vector<Cell> cells;  // at most 256 are laid
};
void SetBatt100(ModbusSlave& slave, const Batt100& m);
// The monitor in trouble ("alarm"): its first block failing, 7.9 V with 185.0 mOhm of internal
// resistance at 36.5 C.
void AlarmBatt100(Batt100& m, int state);
// Block `cell` (0-based) of the string failing the same way, the others as they are: a block
// past the first in trouble (the string grows to it when shorter).
void AlarmBatt100Cell(Batt100& m, int cell);

class Bod800 {
public:
    static constexpr int kCells = 128;
    struct Cell {
        uint8_t status = 0, volt = 0;
        uint16_t temp = 0;
        bool silent = false;  // this cell's module does not answer
        bool refused = false; // the monitor lacks this cell: its read is refused (exception 02)
    };

    explicit Bod800(uint8_t unit = 1);
    void SetCell(int cell, const Cell& c);
    // Cells 0..n-1 answer with status 0, 12.0 + cell/10 V and 25.0 C.
    void SetHealthy(int n);
    // The first cell in trouble ("alarm"): status 1 (not 0, normal) and 7.5 V.
    void SetAlarm(int state);
    // Cell `cell` (0-based) in trouble the same way, the others as they are.
    void SetAlarmCell(int cell);
    // The read of cell `cell` (0-based) refused with exception 02, illegal data address, as a
    // monitor answers for a cell it has no module of (a kind's "refuse" state).
    void RefuseCell(int cell);
    void Serve(Device& device);
    // The answer to one request frame; empty for none. Exception and BadCheck faults are
    // applied here.
    Bytes Answer(const Bytes& request, Fault fault);
    size_t RequestCount() const;

private:
    mutable std::mutex m_mutex;
    uint8_t m_unit;
    Cell m_cells[kCells];
    size_t m_requests = 0;
};

// ADU1000 battery inspection unit, YD/T 1363 VER 20 CID1 46: CID2 41 answered with the 49
// cell voltages and the two groups' totals, currents and temperatures as floats (INFO of 452
// characters, reply of 470). The defaults: 12 V blocks on float charge, 13.271 to 13.320 V
// (13.271 + 0.007 a block, eight apart: the floats of all of them lie a hair below their
// decimals); blocks 1-25 make group 1 and 26-49 group 2, whose totals are their sums to the
// hundredth (332.36 and 319.09 V); group 1 recharges at 10.20 A after its discharge test,
// group 2 takes a float current of 1.15 A; the rooms at 23.4 and 24.6 C. Each value is the
// float nearest its decimal, as the unit sends it.
//
//   qxsim::YdtDevice adu(1, 0x46, 0x20);
//   qxsim::Adu1000 a; a.cells[0] = 13.3f; qxsim::SetAdu1000(adu, a);
struct Adu1000 {
    float cells[49];
    float total1 = 0, total2 = 0;  // volts
    float curr1 = 10.20f, curr2 = 1.15f;  // amperes
    float temp1 = 23.4f, temp2 = 24.6f;   // degrees
    Adu1000();
};
// The totals of the groups: the sums of their blocks (1-25, 26-49) to the hundredth of a volt.
void Adu1000Totals(Adu1000& m);
void SetAdu1000(YdtDevice& device, const Adu1000& m);
// The unit in trouble; the totals the sums of their blocks. State 1 ("alarm"): block 7
// collapsed to 9.2 V, group 1 recharging at 31.2 A after a discharge, both battery rooms hot
// (33.5 and 32.0 C). State 2 ("alarm2"): both groups deep discharged, still feeding the load
// (the currents sent negative, 11.8 and 10.6 A) after a long mains outage that no low-voltage
// disconnect ended: every block at 8.10 to 8.38 V, the totals below 210 V.
void AlarmAdu1000(Adu1000& m, int state);
// The INFO of its reply.
std::string Adu1000Info(const Adu1000& m);

// DB100 battery inspection unit, Modbus unit 1: holding registers 0x200-0x21D, signed but the
// string's total voltage, which is never negative (up to 655.35 V).
struct Db100 {
    uint16_t volt = 5350;  // hundredths of a volt
    int16_t curr = 250;   // hundredths of an ampere, negative while discharging
    int16_t temp = 251;   // tenths of a degree
    uint16_t cells[24];   // thousandths of a volt
    uint16_t range = 10000, count = 24, model = 12;
    Db100() {
        for (int i = 0; i < 24; i++) cells[i] = (uint16_t)(13300 + 10 * (i % 8));
    }
};
void SetDb100(ModbusSlave& slave, const Db100& m);
// A string of n blocks (1 to 24): the unit reports n cells, the cells beyond read 0, the
// total is the sum of the blocks.
Db100 Db100String(int n);
// The string on an equalising charge: every block it has at 14.06 to 14.09 V (block i at
// 14.060 + 0.010 ((i - 1) mod 4) V), the total their sum (337.80 V for 24 blocks).
void EqualiseDb100(Db100& m);
// The unit in trouble; the total the sum of the blocks it reports. State 1 ("alarm"): its
// string discharging at 15.20 A, 12.40 V a block but the second collapsed to 9.80 V, the room
// at 38.2 C. State 2 ("alarm2"): the string deep discharged, still feeding the load at 6.80 A
// after a long mains outage: every block at 9.50 to 9.62 V, the room at 24.0 C.
void AlarmDb100(Db100& m, int state);

}  // namespace qxsim
