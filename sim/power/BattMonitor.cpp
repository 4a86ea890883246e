/*
 * Simulates battery monitors. Batt100 and Db100 structs are loaded onto a ModbusSlave's registers,
 * and Bod800 answers its own RTU frames from a cell table guarded by a mutex. Adu1000 values are
 * encoded into YDT info fields. The Alarm helpers edit the structs and recompute the sums, and a
 * struct must be loaded again to take effect.
 */
#include "BattMonitor.h"

#include <math.h>

#include <utility>
#include <vector>

namespace qxsim {

namespace {
// Modbus exception codes.
const uint8_t kIllegalFunction = 1, kIllegalValue = 3, kIllegalAddress = 2, kDeviceFailure = 4;

// Takes the frame by value and appends its CRC, low byte first.
Bytes WithCrc(Bytes b) {
    uint16_t crc = ModbusSlave::Crc16(b.data(), b.size());
    b.push_back((uint8_t)crc);
    b.push_back((uint8_t)(crc >> 8));
    return b;
}
}  // namespace

void SetBatt100(ModbusSlave& slave, const Batt100& m) {
    // 0x404 registers from 0x100 reach 0x503: four 256-register arrays and the group block.
    slave.ServeInput(0x100, 0x404);  // the four cell arrays and the group block 0x500-0x503
    // Negative currents are cast to uint16, so they read in two's complement.
    slave.SetInput(0x500, (uint16_t)m.curr1);
    slave.SetInput(0x501, (uint16_t)m.curr2);
    slave.SetInput(0x502, m.volt);
    slave.SetInput(0x503, m.temp);
    // All 256 cells exist: those not listed read 0, as an unfitted channel does.
    for (uint16_t i = 0; i < 256; i++) {
        Batt100::Cell c = i < m.cells.size() ? m.cells[i] : Batt100::Cell{0, 0, 0, 0};
        slave.SetInput((uint16_t)(0x100 + i), c.v);
        // Each cell's voltage is at 0x100 + i, its resistance at 0x400 + i and its temperatures at
        // 0x200 + i and 0x300 + i.
        slave.SetInput((uint16_t)(0x400 + i), c.r);
        slave.SetInput((uint16_t)(0x200 + i), c.t);
        slave.SetInput((uint16_t)(0x300 + i), c.t2);
    }
}

// The state is ignored: the alarm always falls on cell 0.
void AlarmBatt100(Batt100& m, int) { AlarmBatt100Cell(m, 0); }

void AlarmBatt100Cell(Batt100& m, int cell) {
    if (cell < 0 || cell >= 256) return;
    // Growing the list fills each new cell up to the alarm cell with Cell{133, 300, 251, 250}; for
    // cell 5 on an empty list, six cells are added.
    if ((int)m.cells.size() <= cell) m.cells.resize((size_t)cell + 1, Batt100::Cell{133, 300, 251, 250});
    m.cells[(size_t)cell].v = 79;
    m.cells[(size_t)cell].r = 1850;
    m.cells[(size_t)cell].t = 365;
}

Bod800::Bod800(uint8_t unit) : m_unit(unit) {}

void Bod800::SetCell(int cell, const Cell& c) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (cell >= 0 && cell < kCells) m_cells[cell] = c;
}

void Bod800::SetHealthy(int n) {
    for (int i = 0; i < n && i < kCells; i++) {
        Cell c;
        // Voltages cycle 120-129, so cell 13 gets 123; an n above kCells stops at kCells.
        c.volt = (uint8_t)(120 + i % 10);
        c.temp = 250;
        SetCell(i, c);
    }
}

void Bod800::SetAlarm(int) { SetAlarmCell(0); }

void Bod800::SetAlarmCell(int cell) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (cell < 0 || cell >= kCells) return;
    m_cells[cell].status = 1;
    m_cells[cell].volt = 75;
}

void Bod800::RefuseCell(int cell) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (cell >= 0 && cell < kCells) m_cells[cell].refused = true;
}

size_t Bod800::RequestCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

Bytes Bod800::Answer(const Bytes& req, Fault fault) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Short frames and frames for another unit get no reply; the CRC is checked low byte first.
    if (req.size() < 4 || req[0] != m_unit) return {};
    const size_t n = req.size() - 2;
    if (ModbusSlave::Crc16(req.data(), n) != (uint16_t)(req[n] | req[n + 1] << 8)) return {};
    // Every checked request is counted, including refused and silent ones.
    m_requests++;
    // The Exception fault answers 0x84 04 whatever the function.
    if (fault == Fault::Exception) return WithCrc({m_unit, 0x84, kDeviceFailure});
    // The monitor reads with function 4 only, three registers from 128 + the cell: another
    // function is illegal, a count Modbus does not allow an illegal value, any other read
    // one of addresses it does not have.
    const bool read = req.size() == 8;
    // The cell is the start register minus 128, so a start of 130 reads cell 2. A function 4 frame
    // of another length gets count 0 and then an illegal value.
    const int cell = read ? (req[2] << 8 | req[3]) - 128 : -1;
    const int count = read ? req[4] << 8 | req[5] : 0;
    uint8_t refused = 0;
    if (req[1] != 4)
        refused = kIllegalFunction;
    else if (count < 1 || count > 125)
        refused = kIllegalValue;
    else if (cell < 0 || cell >= kCells || count != 3 || m_cells[cell].refused)
        refused = kIllegalAddress;
    if (refused) return WithCrc({m_unit, (uint8_t)(req[1] | 0x80), refused});
    const Cell& c = m_cells[cell];
    // A silent cell sends nothing, but it was counted above.
    if (c.silent) return {};
    // Six data bytes: status, voltage, temperature big-endian (250 is 00 FA) and two zeros.
    Bytes b = WithCrc({m_unit, 4, 6, c.status, c.volt, (uint8_t)(c.temp >> 8), (uint8_t)c.temp, 0, 0});
    // Flipping bits of the CRC's high byte makes the reply fail its check.
    if (fault == Fault::BadCheck) b.back() ^= 0x5A;
    return b;
}

void Bod800::Serve(Device& device) {
    device.SetFramer(ModbusRtuFramer());
    device.SetCheck(ModbusRtuCheck());
    device.SetFormFaults(ModbusRtuForms());
    device.SetResponder([this](const Bytes& request, Fault fault, Reply& reply) {
        reply.data = Answer(request, fault);
        reply.faultDone = fault == Fault::Exception || fault == Fault::BadCheck;
        return !reply.data.empty();
    });
}

std::string Adu1000Info(const Adu1000& m) {
    std::vector<std::pair<int, std::string>> fields;
    // Cell i sits at offset 17 + 8i, so cell 48 is at 401; the totals, currents and temperatures
    // follow at fixed offsets.
    for (int i = 0; i < 49; i++) fields.push_back({17 + 8 * i, YdtFloat(m.cells[i])});
    fields.push_back({411, YdtFloat(m.total1)});
    fields.push_back({419, YdtFloat(m.total2)});
    fields.push_back({429, YdtFloat(m.curr1)});
    fields.push_back({437, YdtFloat(m.curr2)});
    fields.push_back({447, YdtFloat(m.temp1)});
    fields.push_back({455, YdtFloat(m.temp2)});
    return YdtInfoAt(fields, 465);
}

void SetAdu1000(YdtDevice& device, const Adu1000& m) { device.SetInfo(0x41, Adu1000Info(m)); }

Adu1000::Adu1000() {
    // Cells cycle from 13.271 to 13.320 every eight cells, so cell 9 is 13.278.
    for (int i = 0; i < 49; i++) cells[i] = (float)((13271 + 7 * (i % 8)) / 1000.0);
    Adu1000Totals(*this);
}

void Adu1000Totals(Adu1000& m) {
    long mv[2] = {0, 0};
    // Cells 0-24 sum into total1 and cells 25-48 into total2, each rounded to mV. Then (mv + 5) /
    // 10 rounds to tens of mV: 331775 gives 33178, which is 331.78.
    for (int i = 0; i < 49; i++) mv[i < 25 ? 0 : 1] += lround(m.cells[i] * 1000.0);
    m.total1 = (float)((mv[0] + 5) / 10 / 100.0);
    m.total2 = (float)((mv[1] + 5) / 10 / 100.0);
}

void AlarmAdu1000(Adu1000& m, int state) {
    if (state == 2) {
        for (int i = 0; i < 49; i++) m.cells[i] = 8.1f + 0.04f * (float)(i % 8);
        m.curr1 = -11.8f;
        m.curr2 = -10.6f;
    } else {
        m.cells[6] = 9.2f;
        m.curr1 = 31.2f;
        m.temp1 = 33.5f;
        m.temp2 = 32.0f;
    }
    Adu1000Totals(m);
}

Db100 Db100String(int n) {
    Db100 m;
    // n is clamped to 1-24, and the cells from n on are zeroed before the sum.
    n = n < 1 ? 1 : n > 24 ? 24 : n;
    m.count = (uint16_t)n;
    int sum = 0;
    for (int i = 0; i < 24; i++) {
        if (i >= n) m.cells[i] = 0;
        sum += m.cells[i];
    }
    // Integer division: cells summing to 27005 give 2700.
    m.volt = (uint16_t)(sum / 10);
    return m;
}

void EqualiseDb100(Db100& m) {
    int sum = 0;
    // Only the first count cells change; the rest keep their values but still count toward volt.
    for (int i = 0; i < m.count && i < 24; i++) {
        m.cells[i] = (uint16_t)(14060 + 10 * (i % 4));
        sum += m.cells[i];
    }
    m.volt = (uint16_t)(sum / 10);
}

void AlarmDb100(Db100& m, int state) {
    const bool deep = state == 2;
    m.curr = deep ? -680 : -1520;
    m.temp = deep ? 240 : 382;
    int sum = 0;
    for (int i = 0; i < 24; i++) {
        if (i < m.count)
            m.cells[i] = (uint16_t)(deep ? 9500 + 40 * (i % 4) : i == 1 ? 9800 : 12400 + 10 * (i % 4));
        sum += m.cells[i];
    }
    m.volt = (uint16_t)(sum / 10);
}

void SetDb100(ModbusSlave& slave, const Db100& m) {
    // 30 registers cover 0x200-0x21D, the highest written here.
    slave.ServeHolding(0x200, 30);
    slave.SetHolding(0x200, m.volt);
    // Negative values are cast to two's complement: -680 reads 0xFD58.
    slave.SetHolding(0x201, (uint16_t)m.curr);
    slave.SetHolding(0x202, (uint16_t)m.temp);
    for (uint16_t i = 0; i < 24; i++) slave.SetHolding((uint16_t)(0x203 + i), m.cells[i]);
    slave.SetHolding(0x21B, m.range);
    slave.SetHolding(0x21C, m.count);
    slave.SetHolding(0x21D, m.model);
}

}  // namespace qxsim
