/*
 * Simulates the two-unit comfort controller as a Modbus RTU slave. RequestLength cuts request
 * frames out of the incoming bytes, and Answer checks the address and CRC, then picks a reply by
 * function code. Serve installs both on a Device. The setters change state under m_mutex, and
 * Record lays that state out as the function-4 reply. Command frames (8 and 11) are logged and
 * echoed back.
 */
#include "AircCtrl.h"

#include <string.h>

namespace qxsim {

namespace {

// Modbus CRC-16: it starts at 0xFFFF and shifts each bit out through the reflected polynomial
// 0xA001.
uint16_t Crc16(const uint8_t* p, size_t n) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int b = 0; b < 8; b++) crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ 0xA001) : (uint16_t)(crc >> 1);
    }
    return crc;
}

// Appends the CRC, low byte first.
Bytes WithCrc(Bytes b) {
    uint16_t crc = Crc16(b.data(), b.size());
    b.push_back((uint8_t)crc);
    b.push_back((uint8_t)(crc >> 8));
    return b;
}

void PutLH(Bytes& b, size_t at, uint16_t v) {
    // Skips a word whose high byte would fall past the buffer, so a record shortened by
    // SetRecordBytes drops its trailing fields instead of writing past its end.
    if (at + 1 >= b.size()) return;
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

void Put(Bytes& b, size_t at, uint8_t v) {
    if (at < b.size()) b[at] = v;
}

}  // namespace

AircCtrl::AircCtrl(uint8_t address) : m_address(address) {
    memset(m_unit, 0, sizeof m_unit);
}

void AircCtrl::SetAddress(uint8_t address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_address = address;
}

void AircCtrl::SetUnit(int unit, const Unit& u) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (unit == 0 || unit == 1) m_unit[unit] = u;
}

void AircCtrl::SetDigital(uint8_t di1, uint8_t di2, uint8_t do1, uint8_t do2) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_di[0] = di1, m_di[1] = di2, m_do[0] = do1, m_do[1] = do2;
}

void AircCtrl::SetByte9(uint8_t v) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_byte9 = v;
}

void AircCtrl::SetRecordBytes(int n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The clamp keeps the count within the single count byte: 2 becomes 3 and 300 becomes 250.
    m_recordBytes = n < 3 ? 3 : n > 250 ? 250 : n;
}

void AircCtrl::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

void AircCtrl::Refuse(uint8_t function) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refused = function;
}

std::vector<Bytes> AircCtrl::Commands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

Bytes AircCtrl::Record() const {
    // Three header bytes plus m_recordBytes data bytes. With the default 60 that is 63 bytes, and
    // the CRC makes 65. It takes no lock because Answer calls it while holding m_mutex.
    Bytes b(3 + (size_t)m_recordBytes, 0);
    b[0] = m_address;
    b[1] = 4;
    b[2] = (uint8_t)m_recordBytes;
    for (int u = 0; u < 2; u++) {
        const Unit& x = m_unit[u];
        // Unit 2 therefore fills bytes 27..42.
        const size_t o = u == 0 ? 0 : 24;  // unit 2 sits 24 bytes after unit 1
        PutLH(b, 3 + o, x.supply);
        PutLH(b, 5 + o, x.ret);
        Put(b, 7 + o, x.set);
        Put(b, 8 + o, x.high);
        Put(b, 9 + o, x.low);
        Put(b, 11 + o, x.current);
        Put(b, 14 + o, x.currentHigh);
        PutLH(b, 15 + o, x.currentLow);
        Put(b, 17 + o, x.status);
        Put(b, 18 + o, x.except);
    }
    Put(b, 51, m_di[0]);
    Put(b, 52, m_di[1]);
    Put(b, 53, m_do[0]);
    Put(b, 54, m_do[1]);
    return WithCrc(b);
}

size_t AircCtrl::RequestLength(const uint8_t* d, size_t n) {
    if (n < 6) return 0;
    // Commands carry n data bytes after the count field; reads are 8 bytes.
    size_t len = (d[1] == 8 || d[1] == 11) ? 8 + (size_t)(d[4] << 8 | d[5]) : 8;
    return len <= n ? len : 0;
}

Bytes AircCtrl::Answer(const Bytes& req, Fault fault) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_silent || req.size() < 8 || req[0] != m_address) return {};
    // The CRC covers everything except the last two bytes, which hold it low byte first.
    if (Crc16(req.data(), req.size() - 2) != (uint16_t)(req[req.size() - 2] | req[req.size() - 1] << 8))
        return {};
    const uint8_t fn = req[1];
    // An injected exception fault overrides a refusal and every function. A silent controller or a
    // bad frame still gets no reply.
    if (fault == Fault::Exception) return WithCrc({m_address, (uint8_t)(fn | 0x80), 4});
    if (fn == m_refused) return WithCrc({m_address, (uint8_t)(fn | 0x80), 1});
    switch (fn) {
    case 4: return Record();
    case 9: return WithCrc({m_address, 9, 1, m_byte9});
    case 8:
    // The whole frame is stored for Commands() and echoed unchanged as the reply.
    case 11: m_commands.push_back(req); return req;
    default: return WithCrc({m_address, (uint8_t)(fn | 0x80), 1});
    }
}

void AircCtrl::Serve(Device& device) {
    device.SetFramer([](const uint8_t* d, size_t n) { return RequestLength(d, n); });
    device.SetCheck(ModbusRtuCheck());
    device.SetResponder([this](const Bytes& request, Fault fault, Reply& reply) {
        reply.data = Answer(request, fault);
        // Reports that the exception fault was used up by producing its reply.
        reply.faultDone = fault == Fault::Exception;
        return !reply.data.empty();
    });
}

void LayAircCtrl(AircCtrl& c, int state) {
    // Values follow Unit's field order: supply, ret, set, high, low, current, currentHigh,
    // currentLow, status, except.
    AircCtrl::Unit u1 = {1650, 2610, 24, 30, 16, 150, 200, 50, 1, 0};
    AircCtrl::Unit u2 = {1720, 2590, 24, 30, 16, 145, 200, 50, 1, 0};
    if (state == 1) {
        u1.status = 0, u1.except = 2;    // stopped, over its upper temperature limit
        u1.supply = 3150, u1.ret = 3320, u1.current = 0;
        u2.status = 0, u2.except = 16;   // stopped, infrared commands not sent
        u2.supply = 3080, u2.ret = 3290, u2.current = 0;
    }
    c.SetUnit(0, u1);
    c.SetUnit(1, u2);
    c.SetDigital(0, 0, 0, 0);
    c.SetByte9(0);
}

}  // namespace qxsim
