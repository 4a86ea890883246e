/*
 * Lays one set of UPS readings onto a ModbusSlave in the register layout of each supported model,
 * and builds the alarm-state figures a caller passes back through those same functions. Each Set
 * function first calls the slave's Serve functions with a start register and a count to open the
 * ranges the model answers. It then writes values with SetHolding, SetInput or SetDiscrete;
 * registers inside a served range that no map names are left as the slave holds them. The four
 * UpsReadings models share the table-driven Put helper, while the other models write their
 * registers from their own structs. The Alarm functions change only what their state names, so a
 * caller starts from normal readings, applies the alarm, then calls the matching Set function.
 */
#include "UpsModbusMaps.h"

#include <stddef.h>
#include <string.h>

#include <initializer_list>

#include "SimDevice.h"

namespace qxsim {

namespace {

// One map entry: the register number and a pointer to the UpsReadings field whose word goes there,
// so one table per model serves for any readings value.
struct Reg {
    uint16_t reg;
    uint16_t UpsReadings::*value;
};

// Chooses whether Put writes a table to holding or to input registers; each model's table goes
// wholly to one kind.
enum Kind { kHolding, kInput };

// N comes from the array type, so the tables need no terminator or count. r.*m.value reads the
// field the entry points at: {13, &R::vin1} with r.vin1 = 2300 puts 2300 in register 13.
template <size_t N>
void Put(ModbusSlave& slave, Kind kind, const UpsReadings& r, const Reg (&map)[N]) {
    for (const Reg& m : map) {
        if (kind == kHolding) slave.SetHolding(m.reg, r.*m.value);
        else slave.SetInput(m.reg, r.*m.value);
    }
}

using R = UpsReadings;

// A field may sit at different registers in different tables, and fields a table leaves out (here
// pout, ved, vaed, vdc and fed) are never written for that model.
const Reg kGx[] = {
    {13, &R::vin1}, {14, &R::vin2}, {15, &R::vin3}, {19, &R::fin},   {25, &R::vout},
    {26, &R::v2},   {27, &R::v3},   {28, &R::aout}, {29, &R::aed},   {30, &R::v4},
    {31, &R::fout}, {49, &R::tem},  {50, &R::vbatt}, {55, &R::mbatt}, {56, &R::pbatt},
};

const Reg kHr7000[] = {
    {1, &R::fin},   {5, &R::vin1},   {6, &R::vin2},   {7, &R::vin3},  {10, &R::fout},
    {14, &R::vout}, {15, &R::v2},    {16, &R::v3},    {17, &R::aout}, {18, &R::aed},
    {19, &R::v4},   {35, &R::vbatt}, {36, &R::pbatt}, {40, &R::tem},  {53, &R::mbatt},
};

// The only table that carries vdc, fed, ved, vaed and pout.
const Reg kIpGuard[] = {
    {25, &R::vdc},  {26, &R::mbatt}, {29, &R::vbatt}, {34, &R::fin},  {35, &R::vin1},
    {39, &R::vin2}, {43, &R::vin3},  {47, &R::fout},  {49, &R::vout}, {50, &R::aout},
    {61, &R::fed},  {63, &R::ved},   {64, &R::aed},   {65, &R::vaed}, {73, &R::pout},
    {74, &R::pbatt}, {75, &R::tem},
};

// Entries need not be in register order, since Put writes each one on its own.
const Reg k9E[] = {
    {278, &R::vin1}, {279, &R::vin2}, {280, &R::vin3}, {266, &R::aout}, {267, &R::aed},
    {268, &R::v4},   {293, &R::vout}, {294, &R::v2},   {295, &R::v3},   {302, &R::vbatt},
    {319, &R::fin},  {321, &R::fout}, {330, &R::mbatt}, {332, &R::pbatt},
};

}  // namespace

void SetUpsGx(ModbusSlave& slave, const UpsReadings& r) {
    // Serves holding registers 1..56, wider than the 13..56 the table fills, so 1..12 are served
    // but not set here.
    slave.ServeHolding(1, 56);
    slave.ServeInput(81);
    Put(slave, kHolding, r, kGx);
    // Written after Put; register 81 is in no table and answers the check read with 1.
    slave.SetInput(81, 1);
}

void SetUpsHr7000(ModbusSlave& slave, const UpsReadings& r, uint16_t fault) {
    // A count of 66 from register 1 reaches 66, so the fault word at 58 and the words after it are
    // inside the served range.
    slave.ServeInput(1, 66);
    Put(slave, kInput, r, kHr7000);
    slave.SetInput(58, fault);
}

void SetUpsIpGuard(ModbusSlave& slave, const UpsReadings& r, const bool inputs[21]) {
    // 51 input registers from 25 reach 75, the highest register in the IPGuard table.
    slave.ServeInput(25, 51);
    slave.ServeDiscrete(17, 21);
    Put(slave, kInput, r, kIpGuard);
    // inputs[k] goes to input 17 + k, so inputs[0] is input 17 and inputs[20] input 37; the
    // caller's array must hold 21 entries.
    for (int k = 0; k < 21; k++) slave.SetDiscrete((uint16_t)(17 + k), inputs[k]);
    slave.SetFault(ModbusFault::BytePerInput);
}

void ServeUpsIpGuard(Device& device, ModbusSlave& slave) {
    ServeModbusRtu(device, slave);
    // The framer returns the length of the first complete request in the buffer, or 0 while more
    // bytes are needed. It is set after ServeModbusRtu, so it is the last framer given to the
    // device.
    device.SetFramer([](const uint8_t* d, size_t n) -> size_t {
        // A leading 'Q' is framed up to and including the carriage return: for "Q\r" memchr finds
        // CR at index 1 and the frame is 2 bytes; without a CR yet the framer waits.
        if (n && d[0] == 'Q') {
            const void* cr = memchr(d, '\r', n);
            return cr ? (size_t)((const uint8_t*)cr - d) + 1 : 0;
        }
        // Anything else is framed as Modbus RTU; a length of 0, or one longer than the bytes on
        // hand, means the request is not complete yet.
        const size_t want = ModbusSlave::RtuRequestLength(d, n);
        return want && want <= n ? want : 0;
    });
}

void SetUps9E(ModbusSlave& slave, const UpsReadings& r, uint8_t bits) {
    // 82 input registers from 257 reach 338.
    slave.ServeInput(257, 82);
    slave.ServeDiscrete(1128, 98);  // 1128-1225
    Put(slave, kInput, r, k9E);
    // Each flag names the discrete input that takes one bit of `bits`; b0 has no entry and is
    // never written.
    const struct {
        uint16_t input;
        int bit;
    } flags[] = {{1128, 7}, {1130, 6}, {1131, 5}, {1132, 4}, {1133, 3}, {1169, 2}, {1218, 1}};
    // All seven inputs are rewritten on each call, so cleared bits turn inputs off. Example: bits
    // 0x0D has bits 3, 2 and 0 set, so inputs 1133 and 1169 become 1 and the other five 0, while
    // bit 0 changes nothing.
    for (const auto& f : flags) slave.SetDiscrete(f.input, (bits >> f.bit) & 1);
}

void SetUpsHtxx(ModbusSlave& slave, const UpsExReadings& r) {
    slave.ServeHolding(13, 57);
    slave.ServeInput(83, 57);
    // Phase p goes to the p-th register of each three-register block: input voltage 13..15,
    // current 16..18, frequency 19..21, output voltage 25..27, current 28..30, frequency 31..33.
    for (int p = 0; p < 3; p++) {
        slave.SetHolding((uint16_t)(13 + p), r.vin[p]);
        slave.SetHolding((uint16_t)(16 + p), r.iin[p]);
        slave.SetHolding((uint16_t)(19 + p), r.fin[p]);
        slave.SetHolding((uint16_t)(25 + p), r.vout[p]);
        slave.SetHolding((uint16_t)(28 + p), r.iout[p]);
        slave.SetHolding((uint16_t)(31 + p), r.fout[p]);
    }
    slave.SetHolding(50, r.vbatt);
    slave.SetHolding(54, r.tem);
    slave.SetHolding(55, r.mbatt);
    slave.SetHolding(56, r.pbatt);
    // The status registers are not contiguous; states[k] goes to kStateRegs[k], so states[0] (b15)
    // is input 83 and states[15] (b0) is input 113.
    static const uint16_t kStateRegs[16] = {83, 84, 85, 86, 87, 88, 91, 96,
                                            97, 99, 107, 108, 110, 111, 112, 113};
    for (int k = 0; k < 16; k++) slave.SetInput(kStateRegs[k], r.states[k]);
}

// ---------------------------------------------------------------- alarm states

void AlarmUpsReadings(UpsReadings& r, int state) {
    // State 1 drops the input voltages and frequency to 0 and scales the battery in proportion,
    // e.g. vbatt 2720 becomes 2720 * 105 / 136 = 2100. The product is computed in int, so it
    // cannot wrap before the division. Any state other than 1 or 2 leaves r unchanged.
    if (state == 1) {
        r.vin1 = r.vin2 = r.vin3 = 0;
        r.fin = 0;
        r.vbatt = (uint16_t)(r.vbatt * 105 / 136);
        r.pbatt = 150;
        // Integer division keeps a tenth of the time left: 450 becomes 45.
        r.mbatt = (uint16_t)(r.mbatt / 10);
        r.tem = 450;
    } else if (state == 2) {
        // State 2 sets only the mains, output and load fields; the battery fields keep their
        // previous values.
        r.vin1 = r.vin2 = r.vin3 = r.vout = r.v2 = r.v3 = 2500;
        r.fin = r.fout = 485;
        r.aout = r.aed = r.v4 = 1560;
    }
}

// Any state but 1 gives fault word 0.
uint16_t AlarmUpsHr7000Fault(int state) { return state == 1 ? 0x0004 : 0; }

void AlarmUpsIpGuardInputs(bool inputs[21], int state) {
    if (state == 1) {
        // The indices 0, 1, 3, 4, 6, 14 are inputs 17, 18, 20, 21, 23, 31. Inputs are only ever
        // set, never cleared, so the caller starts from a cleared array for one state to show
        // alone.
        for (int k : {0, 1, 3, 4, 6, 14}) inputs[k] = true;
    } else if (state == 2) {
        for (int k : {2, 5}) inputs[k] = true;
    }
}

uint8_t AlarmUps9EBits(int state) {
    // 0xF2 is binary 11110010, bits 7, 6, 5, 4 and 1; 0x0D is 00001101, bits 3, 2 and 0.
    return state == 1 ? 0xF2 : state == 2 ? 0x0D : 0;
}

void AlarmUpsHtxx(UpsExReadings& r, int state) {
    // states[k] is b(15 - k).
    auto set = [&r](std::initializer_list<int> bits) {
        // Bit b goes to states[15 - b]: b12 to states[3], b0 to states[15]. Words are only set to
        // 1, so words already set stay set.
        for (int b : bits) r.states[15 - b] = 1;
    };
    if (state == 1) {
        for (int p = 0; p < 3; p++) {
            r.vin[p] = r.iin[p] = r.fin[p] = 0;
            // Output current steps up per phase: 180, 185, 190.
            r.iout[p] = (uint16_t)(180 + 5 * p);
        }
        r.vbatt = 1750;
        r.pbatt = 50;
        r.mbatt = 20;
        r.tem = 700;
        set({12, 10, 9, 7, 5, 3, 1});
    } else if (state == 2) {
        for (int p = 0; p < 3; p++) {
            r.vin[p] = r.vout[p] = 2500;
            r.iin[p] = r.iout[p] = (uint16_t)(180 + 5 * p);
            // 5200 hundredths of a hertz is 52 Hz.
            r.fin[p] = r.fout[p] = 5200;
        }
        set({13, 8, 4, 2, 0});
    }
}

void SetAhpUps(ModbusSlave& slave, const AhpUpsRegs& m) {
    // One block 100..140; registers in it not listed below (103..109, 116..118, 120..123,
    // 127..136, 140) are served but not set.
    slave.ServeHolding(100, 41);
    const struct {
        uint16_t reg, value;
    } regs[] = {
        {100, m.vin[0]},  {101, m.vin[1]},  {102, m.vin[2]},  {110, m.vout[0]}, {111, m.vout[1]},
        {112, m.vout[2]}, {113, m.iout[0]}, {114, m.iout[1]}, {115, m.iout[2]}, {119, m.vbatt},
        {124, m.tem},     {125, m.fin},     {126, m.fout},    {137, m.r137},    {138, m.r138},
        {139, m.r139},
    };
    for (const auto& r : regs) slave.SetHolding(r.reg, r.value);
}

void AlarmAhpUps(AhpUpsRegs& m, int state) {
    if (state == 1) {
        // State 1 leaves vout and fout as they were, since the output keeps running from the
        // battery.
        for (uint16_t& v : m.vin) v = 0;
        for (uint16_t& i : m.iout) i = 18;
        m.vbatt = 180;
        m.tem = 70;
        m.fin = 0;
        m.r137 = 0x0001;  // the battery input only
        m.r138 = 0x0001;  // bypass frequency out
        m.r139 = 0x0007;  // room, inverter and rectifier overheated
    } else if (state == 2) {
        // State 2 leaves iout, vbatt, tem, r137 and r139 as they were.
        for (int p = 0; p < 3; p++) m.vin[p] = m.vout[p] = 250;
        m.fin = m.fout = 52;
        m.r138 = 0x0010;  // inverter output short circuit
    }
}

void SetLinkUps(ModbusSlave& slave, const LinkUps& u) {
    // Register 0 is served on its own for the alarm word; 170..180 is a second block.
    slave.ServeHolding(0);
    slave.ServeHolding(170, 11);
    // Positions 6, 7 and 9 hold 0, so registers 176, 177 and 179 are always served as 0.
    const uint16_t regs[11] = {u.vin, u.fin, u.vout, u.fout, u.aout, u.pout, 0, 0, u.vbatt, 0, u.tem};
    for (int k = 0; k < 11; k++) slave.SetHolding((uint16_t)(170 + k), regs[k]);
    slave.SetHolding(0, u.alarms);
}

void SetSymmetraUps(ModbusSlave& slave, const SymmetraUps& u) {
    // Two blocks, 0..4 and 7..51; registers 2 and 4 are served but never set here.
    slave.ServeHolding(0, 5);
    slave.ServeHolding(7, 45);
    slave.SetHolding(0, u.reg0);
    slave.SetHolding(1, u.reg1);
    slave.SetHolding(3, u.reg3);
    const struct {
        uint16_t reg, value;
    } words[] = {
        {7, u.pbatt},  {8, u.mbatt}, {9, u.vbatt}, {19, u.fin},   {20, u.vin[0]},
        {26, u.vout},  {27, u.aout}, {29, u.vin[1]}, {35, u.v2},  {36, u.aed},
        {38, u.vin[2]}, {44, u.v3},  {45, u.v4},   {47, u.tem[0]}, {49, u.tem[1]},
    };
    for (const auto& w : words) slave.SetHolding(w.reg, w.value);
}

void AlarmLinkUps(LinkUps& u, int state) {
    if (state == 1) {
        u.vin = 0;
        u.fin = 0;
        u.aout = 52;
        u.pout = 1150;
        u.vbatt = 1980;
        u.tem = 550;
        u.alarms = 0xC805;  // overload, fan lock, high temperature; bypass, battery low
    } else if (state == 2) {
        u.vout = 0;
        u.fout = 0;
        u.aout = 0;
        u.pout = 0;
        u.vbatt = 2890;
        u.alarms = 0x2402;  // EPO, charge failure; battery overcharged
    }
}

void AlarmSymmetraUps(SymmetraUps& u, int state) {
    if (state == 1) {
        u.reg3 = 0x00C1;
        u.fin = 0;
        for (uint16_t& v : u.vin) v = 0;
        u.pbatt = 150;
        u.mbatt = 30;
        u.vbatt = 1950;
    } else if (state == 2) {
        u.reg0 = 0x0008;
        u.reg1 = 0x0080;
        u.reg3 = 0x0001;
        // On bypass the output follows the first input phase.
        u.vout = u.vin[0];
    }
}

void AlarmGalaxyUps(GalaxyUps& u, int state) {
    if (state == 1) {
        for (int p = 0; p < 3; p++) {
            u.vin[p] = u.vb[p] = 0;
            u.iin[p] = u.ib[p] = 0;
            u.iout[p] = (uint16_t)(18 + p);
        }
        u.fin = u.fb = 0;
        u.vbatt = 180;
        u.pbatt = 10;
        u.mbatt = 2;
        u.tem = 70;
        // The OR keeps 0x0808 (system working, engine on) and adds bits 2, 5 and 0, giving 0x082D.
        u.status[0] = 0x0808 | 0x0004 | 0x0020 | 0x0001;  // UPS alarm, battery low, overload protection
        u.status[2] = 0x0400;                             // battery temperature
        u.status[15] = 0x0001;                            // output overload
    } else if (state == 2) {
        for (int p = 0; p < 3; p++) {
            u.vin[p] = u.vb[p] = u.vout[p] = 250;
            u.iin[p] = u.ib[p] = u.iout[p] = (uint16_t)(18 + p);
        }
        u.fin = u.fb = u.fout = 52;
        // Rewrites status[0] without bits 5 and 0, but no other status word is cleared, so flags
        // from an earlier state 1 carry over there.
        u.status[0] = 0x0808 | 0x0004;  // UPS alarm
        u.status[1] = 0x0040;           // on bypass
        u.status[9] = 0x0001;           // charging fault
        u.status[13] = 0x0020;          // inverter fault
    }
}

void SetGalaxyUps(ModbusSlave& slave, const GalaxyUps& u) {
    // 16 status registers 64..79 and 76 measurement registers 256..331.
    slave.ServeHolding(64, 16);
    slave.ServeHolding(256, 76);
    for (int p = 0; p < 3; p++) {
        slave.SetHolding((uint16_t)(256 + p), u.iin[p]);
        slave.SetHolding((uint16_t)(262 + p), u.ib[p]);
        slave.SetHolding((uint16_t)(265 + p), u.iout[p]);
        slave.SetHolding((uint16_t)(277 + p), u.vin[p]);
        slave.SetHolding((uint16_t)(289 + p), u.vb[p]);
        slave.SetHolding((uint16_t)(295 + p), u.vout[p]);
    }
    slave.SetHolding(301, u.vbatt);
    slave.SetHolding(318, u.fin);
    slave.SetHolding(320, u.fb);
    slave.SetHolding(321, u.fout);
    slave.SetHolding(329, u.mbatt);
    slave.SetHolding(330, u.tem);
    slave.SetHolding(331, u.pbatt);
    // status[r] goes to register 64 + r, so status[15] is register 79.
    for (int r = 0; r < 16; r++) slave.SetHolding((uint16_t)(64 + r), u.status[r]);
}

}  // namespace qxsim
