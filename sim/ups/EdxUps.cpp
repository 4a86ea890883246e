/*
 * Simulates a UPS that answers a polled byte protocol. Each 11-byte request starts 0x81 0x88 and
 * ends with an XOR of bytes 2-9, and it names a block id. The answer is a 0x84 block that carries
 * the data stored for that id, with its own XOR. The per-id data, the silent flag, the injected
 * faults and the list of asked ids sit behind m_mutex, so setters may run while a Device thread
 * calls Answer. Serve connects Answer to a Device as its responder.
 */
#include "EdxUps.h"

namespace qxsim {

namespace {

uint8_t Xor(const uint8_t* p, size_t n) {
    uint8_t x = 0;
    for (size_t i = 0; i < n; i++) x ^= p[i];
    return x;
}

}  // namespace

// Ids without an entry here get no answer until SetData adds one.
EdxUps::EdxUps() {
    // Bytes counted from the flag; data begin at byte 3.
    m_data[0x01] = {1, 0, 1, 0, 1};                         // 3 mains, 4 low, 5 charging, 7 output
    m_data[0x06] = {100};                                   // 3 capacity %
    m_data[0x07] = {35, 220, 0};                            // 3 load %, 4-5 battery V
    m_data[0x31] = {50, 0xE6, 0x00};                        // 3 Hz, 4-5 input V
    m_data[0x38] = {0, 0, 0, 0, 0};                         // 3..7 bypass flags
    m_data[0x3A] = {0, 0xE6, 0x00};                         // 3 bypass A, 4-5 bypass V
    m_data[0x41] = {1, 0, 0, 0};                            // 3..6 status bits 0..3
    m_data[0x42] = {0, 0, 0xE8, 0x03, 4, 50, 80, 0xE6, 0};  // 5-6 VA, 7 A, 8 Hz, 9 pf, 10-11 V
}

void EdxUps::SetData(uint8_t id, const Bytes& data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Data is cut to 14 bytes because Block stores 1 + size in a 4-bit nibble, and 14 bytes give
    // 15, the largest value the nibble holds.
    m_data[id] = Bytes(data.begin(), data.begin() + (data.size() > 14 ? 14 : data.size()));
}

void EdxUps::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

void EdxUps::SetFault(EdxFault fault) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.Set(fault, -1);
}

void EdxUps::FaultOnce(EdxFault fault) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.Once(fault, -1);
}

void EdxUps::ClearFault() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.Clear();
}

std::vector<uint8_t> EdxUps::Asked() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_asked.Items();
}

Bytes EdxUps::Request(uint8_t id) {
    // This is the request a poller sends for id. The XOR of bytes 2-9 goes into byte 10, which is
    // what Answer checks.
    Bytes r = {0x81, 0x88, 0xA1, 0x01, id, 0x03, 0x00, 0x00, 0x12, 0x00};
    r.push_back(Xor(r.data() + 2, 8));
    return r;
}

Bytes EdxUps::Block(uint8_t id, const Bytes& data) {
    // The layout is 0x84, a length nibble of 1 + the data size, the id, the data, then the XOR of
    // the id and data. Example: id 0x06 with data {100} gives 84 02 06 64 62.
    Bytes b(data.size() + 4);
    b[0] = 0x84;
    b[1] = (uint8_t)((1 + data.size()) & 0x0F);
    b[2] = id;
    for (size_t i = 0; i < data.size(); i++) b[3 + i] = data[i];
    b.back() = Xor(b.data() + 2, b.size() - 3);
    return b;
}

Bytes EdxUps::Answer(const Bytes& req, Fault fault) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A request of any other shape or checksum gets an empty reply, which means no answer.
    if (req.size() != 11 || req[0] != 0x81 || req[1] != 0x88 || Xor(req.data() + 2, 8) != req[10])
        return {};
    const uint8_t id = req[4];
    m_asked.Add(id);
    // A fault is taken from m_faults for every well-formed request. A device BadCheck fault then
    // overrides it as BadXor.
    EdxFault f = m_faults.Next().kind;
    if (fault == Fault::BadCheck) f = EdxFault::BadXor;
    auto it = m_data.find(id);
    // An id with no stored data is treated like silence.
    if (m_silent || f == EdxFault::Silence || it == m_data.end()) return {};

    Bytes data = it->second;
    // TooShort drops the last data byte before Block, so the header still matches the shortened
    // block. WrongId answers with id + 1, which wraps 0xFF to 0x00.
    if (f == EdxFault::TooShort && !data.empty()) data.pop_back();
    Bytes b = Block(f == EdxFault::WrongId ? (uint8_t)(id + 1) : id, data);
    const size_t n = b[1] & 0x0F;
    switch (f) {
    case EdxFault::BadXor: b.back() ^= 0x5A; break;
    // Longer and Shorter rewrite only the length nibble and leave the bytes as they are. With n =
    // 4, the header says 3 or 5.
    case EdxFault::Longer: b[1] = (uint8_t)((b[1] & 0xF0) | ((n - 1) & 0x0F)); break;
    case EdxFault::Shorter: b[1] = (uint8_t)((b[1] & 0xF0) | ((n + 1) & 0x0F)); break;
    default: break;
    }
    // Ack puts 0x06 before the block and Trailing adds a zero byte after it. Neither changes the
    // XOR.
    if (f == EdxFault::Ack) b.insert(b.begin(), 0x06);
    if (f == EdxFault::Trailing) b.push_back(0x00);
    return b;
}

void EdxUps::Serve(Device& device) {
    device.SetFramer(FrameByLength(11));
    device.SetCheck(CheckOf("xor", 3, 1, 0));  // 84 n id | data | xor
    // The responder returns false on an empty reply, so that request goes unanswered. faultDone is
    // set only for BadCheck, which Answer has already applied as a bad XOR.
    device.SetResponder([this](const Bytes& request, Fault fault, Reply& reply) {
        reply.data = Answer(request, fault);
        reply.faultDone = fault == Fault::BadCheck;
        return !reply.data.empty();
    });
}

// State 1 and state 2 each overwrite only the ids they list. State 2 after state 1 therefore keeps
// 0x06, 0x31 and 0x3A as state 1 left them, and any other state changes nothing.
void AlarmEdxUps(EdxUps& ups, int state) {
    if (state == 1) {
        ups.SetData(0x01, {0, 1, 0, 0, 1});                        // mains lost, battery low, output on
        ups.SetData(0x06, {12});                                   // 12 % left
        ups.SetData(0x07, {48, 186, 0});                           // 48 % load, 186 V
        ups.SetData(0x31, {0, 0, 0});                              // no input
        ups.SetData(0x38, {1, 1, 0, 0, 0});                        // bypass frequency, bypass abnormal
        ups.SetData(0x3A, {0, 0, 0});                              // no bypass
    } else if (state == 2) {
        ups.SetData(0x01, {1, 0, 1, 0, 0});                        // mains, charging, no output
        ups.SetData(0x07, {0, 220, 0});
        ups.SetData(0x38, {0, 0, 1, 0, 0});                        // bypass overloaded
        ups.SetData(0x42, {0, 0, 0, 0, 0, 0, 0, 0, 0});            // no output
    }
}

}  // namespace qxsim
