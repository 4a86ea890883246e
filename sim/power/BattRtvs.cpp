/*
 * Simulates the RTVS module behind one mutex. The setters change the address, the layout, the
 * current and voltage words and the per-channel record lists, and ignore an index out of range;
 * the Alarm and Runaway helpers change the module only through those setters. Answer checks a
 * 6-byte request, logs its command, draws the next planned fault and builds the reply for the
 * command's family. Serve attaches Answer to a device behind a 6-byte framer.
 */
#include "BattRtvs.h"

namespace qxsim {

BattRtvs::BattRtvs(uint8_t address, bool stepped)
    : m_address(address), m_stepped(stepped), m_curr{0x0064, 0x1032}, m_volt{535, 535, 535, 535} {
    // Each channel k gets four records with module addresses 4k+1 to 4k+4 (channel 3 gets 13 to
    // 16). The current word 0x0064 is +10.0 A, and 0x1032 is the sign flag over 50, which is -5.0
    // A.
    for (int k = 0; k < 4; k++)
        for (int j = 0; j < 4; j++)
            m_records[k].push_back({(uint8_t)(4 * k + j + 1), 100, 85, 86, 122, 0});
}

void BattRtvs::SetAddress(uint8_t address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_address = address;
}

void BattRtvs::SetStepped(bool stepped) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stepped = stepped;
}

void BattRtvs::SetCurrent(int k, uint16_t word) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (k >= 0 && k < 2) m_curr[k] = word;
}

void BattRtvs::SetVoltage(int k, uint16_t word) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (k >= 0 && k < 4) m_volt[k] = word;
}

void BattRtvs::SetRecords(int k, const std::vector<RtvsRecord>& records) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (k >= 0 && k < 4) m_records[k] = records;
}

void AlarmBattRtvs(BattRtvs& m, int) {
    m.SetCurrent(0, 0x1000 | 350);
    m.SetCurrent(1, 0x1000 | 260);
    for (int k = 0; k < 4; k++) m.SetVoltage(k, 460);
    std::vector<RtvsRecord> cells;
    for (int j = 0; j < 4; j++) cells.push_back({(uint8_t)(j + 1), 100, 85, 86, 115, 0});
    // Only channel 0's records are replaced; channels 1 to 3 keep what they held.
    cells[0] = {1, 160, 88, 107, 98, 1};
    m.SetRecords(0, cells);
}

void AlarmBattRtvsCell(BattRtvs& m, int channel, int cell) {
    if (channel < 0 || channel > 3 || cell < 0 || cell > 3) return;
    std::vector<RtvsRecord> cells;
    // The channel is rebuilt from the four default records, so any records set on it earlier are
    // dropped; channel 2, cell 1 gets module address 10.
    for (int j = 0; j < 4; j++) cells.push_back({(uint8_t)(4 * channel + j + 1), 100, 85, 86, 122, 0});
    cells[(size_t)cell] = {(uint8_t)(4 * channel + cell + 1), 160, 88, 107, 98, 1};
    m.SetRecords(channel, cells);
}

void RunawayBattRtvsCell(BattRtvs& m, int channel, int cell) {
    if (channel < 0 || channel > 3 || cell < 0 || cell > 3) return;
    std::vector<RtvsRecord> cells;
    for (int j = 0; j < 4; j++) cells.push_back({(uint8_t)(4 * channel + j + 1), 100, 85, 86, 122, 0});
    // Raw 148 is 14.8 V; t2 121 and t1 112 read as 61 and 52 C once the handler takes 60 off.
    cells[(size_t)cell] = {(uint8_t)(4 * channel + cell + 1), 100, 112, 121, 148, 1};
    m.SetRecords(channel, cells);
}

void BattRtvs::SetFault(RtvsFault fault, int param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.Set(fault, param);
}

void BattRtvs::FaultOnce(RtvsFault fault, int param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.Once(fault, param);
}

void BattRtvs::ClearFault() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.Clear();
}

std::vector<uint8_t> BattRtvs::Asked() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_asked;
}

Bytes BattRtvs::Request(uint8_t address, uint8_t command) {
    // The argument byte is 0, so the sum is address + command mod 256: address 1 with command F1
    // gives F2.
    return {0x7E, command, address, 0, (uint8_t)(address + command), 0x0D};
}

Bytes BattRtvs::Answer(const Bytes& req, Fault fault) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (req.size() != 6 || req[0] != 0x7E || req[5] != 0x0D || req[2] != m_address ||
        req[4] != (uint8_t)(req[1] + req[2] + req[3]))
        return {};
    const uint8_t cmd = req[1];
    // The command is logged before the fault is drawn, so a silenced request still shows in Asked,
    // as does a command that gets no reply.
    m_asked.push_back(cmd);
    FaultPlan<RtvsFault>::Planned f = m_faults.Next();
    (void)fault;  // the transport's faults apply to the whole reply (its replies carry no check)
    if (f.kind == RtvsFault::Silence) return {};

    Bytes b = {0x7E, cmd};
    auto word = [&b](uint16_t w) {
        b.push_back((uint8_t)(w >> 8));
        b.push_back((uint8_t)w);
    };
    if (cmd == 0xF1 || cmd == 0xF2) {
        b.push_back(m_address);
        if (m_stepped) b.push_back(0);
        word(m_curr[cmd - 0xF1]);
    } else if (cmd >= 0x91 && cmd <= 0x94) {
        b.push_back(m_address);
        word(m_volt[cmd - 0x91]);
    } else if (cmd >= 0xE1 && cmd <= 0xE4) {
        if (m_stepped) b.push_back(m_address);
        // This is a copy, so FewerRecords and ZeroRecord alter this reply only and leave the
        // stored channel as it is.
        std::vector<RtvsRecord> recs = m_records[cmd - 0xE1];
        if (f.kind == RtvsFault::FewerRecords) {
            // A param of -1 drops one record. Dropping as many records as there are, or more,
            // leaves none, and the reply is just 7E cmd [addr] 0D.
            size_t drop = f.param < 0 ? 1 : (size_t)f.param;
            recs.resize(drop < recs.size() ? recs.size() - drop : 0);
        }
        if (f.kind == RtvsFault::ZeroRecord && !recs.empty()) recs[0] = RtvsRecord{0, 0, 0, 0, 0, 0};
        for (const RtvsRecord& r : recs) {
            b.push_back(r.maddr);
            word(r.res);
            b.push_back(r.t1);
            b.push_back(r.t2);
            b.push_back(r.volt);
            b.push_back(r.status);
        }
    } else {
        return {};
    }
    b.push_back(0x0D);
    if (f.kind == RtvsFault::NoCr) b.back() = 0x0A;
    // Short keeps the first param bytes, or 3 when param is unset; a param past the reply's length
    // keeps the reply whole. For example, the channel-voltage reply 7E 91 01 02 17 0D cut to 3
    // bytes is 7E 91 01.
    if (f.kind == RtvsFault::Short) b.resize(f.param < 0 ? 3 : (size_t)f.param < b.size() ? (size_t)f.param : b.size());
    return b;
}

void BattRtvs::Serve(Device& device) {
    device.SetFramer(FrameByLength(6));
    device.SetResponder([this](const Bytes& request, Fault fault, Reply& reply) {
        reply.data = Answer(request, Fault::None);
        return !reply.data.empty();
    });
}

}  // namespace qxsim
