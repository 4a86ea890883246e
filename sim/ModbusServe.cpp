// Serving a ModbusSlave on a simulated device (pseudo-terminal or TCP).
#include <algorithm>

#include "ModbusSlave.h"
#include "SimDevice.h"

namespace qxsim {

namespace {
// Length of the MBAP frame at the start of the data, 0 while incomplete.
size_t TcpFrameLength(const uint8_t* d, size_t have) {
    if (have < 6) return 0;
    size_t n = 6u + (size_t)(d[4] << 8 | d[5]);
    return have >= n ? n : 0;
}

Responder MakeResponder(ModbusSlave& slave, bool tcp, ModbusFilter filter = nullptr) {
    return [&slave, tcp, filter](const Bytes& request, Fault fault, Reply& reply) {
        if (filter && !filter(request.data(), request.size())) return false;
        if (fault == Fault::Exception) slave.FaultOnce(ModbusFault::Exception, 4);
        // BadCheck is laid by the device on the CRC (ModbusRtuCheck), a byte of it in turn.
        ModbusReply r = tcp ? slave.HandleTcp(request.data(), request.size())
                            : slave.HandleRtu(request.data(), request.size());
        if (r.bytes.empty()) return false;
        reply.data = r.bytes;
        reply.delayMs = r.delayMs;
        reply.faultDone = fault == Fault::Exception;
        return true;
    };
}
uint8_t Lrc(const uint8_t* p, size_t n) {
    uint8_t s = 0;
    for (size_t i = 0; i < n; i++) s = (uint8_t)(s + p[i]);
    return (uint8_t)(0x100 - s);
}

int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
// The frame's CRC laid again over its bytes before it.
void RecomputeCrc(Bytes& frame) {
    const uint16_t crc = ModbusSlave::Crc16(frame.data(), frame.size() - 2);
    frame[frame.size() - 2] = (uint8_t)crc;
    frame[frame.size() - 1] = (uint8_t)(crc >> 8);
}

// Another unit's reply: the address of the unit after this one on the bus (1 to 247).
bool RtuOtherUnit(const Bytes&, Bytes& frame) {
    if (frame.size() < 4) return false;
    frame[0] = frame[0] >= 247 ? 1 : (uint8_t)(frame[0] + 1);
    RecomputeCrc(frame);
    return true;
}

// A whole frame one element longer than the request allows: a read's byte count and data one
// element more (a byte of bits, a register), a write's echo two bytes more; the CRC over it
// all. A vendor function's reply, whose length is the unit's, and an exception keep theirs.
bool RtuLonger(const Bytes&, Bytes& frame) {
    if (frame.size() < 5 || (frame[1] & 0x80)) return false;
    const uint8_t fn = frame[1];
    Bytes body(frame.begin(), frame.end() - 2);
    if (fn >= 1 && fn <= 4) {
        const uint8_t extra = fn <= 2 ? 1 : 2;
        body[2] = (uint8_t)(body[2] + extra);
        body.insert(body.end(), extra, 0);
    } else if (fn == 5 || fn == 6 || fn == 8 || fn == 15 || fn == 16) {
        body.insert(body.end(), 2, 0);
    } else {
        return false;
    }
    body.insert(body.end(), 2, 0);
    frame = body;
    RecomputeCrc(frame);
    return true;
}

// The reply of another function, whole and with its CRC laid again: the function code of the
// request's sibling (a read of coils for one of inputs, of input registers for one of holding
// registers, a coil's write for a register's, of many coils for many registers, and back), or
// the next code for another; never
// an exception (bit 7 clear). The body is kept, so only the function code tells it apart.
bool RtuOtherFunction(const Bytes&, Bytes& frame) {
    if (frame.size() < 4 || (frame[1] & 0x80)) return false;
    static const uint8_t kSibling[][2] = {{1, 2}, {2, 1}, {3, 4}, {4, 3}, {5, 6}, {6, 5}, {15, 16}, {16, 15}};
    uint8_t other = frame[1] >= 0x7F ? 1 : (uint8_t)(frame[1] + 1);
    for (const auto& s : kSibling)
        if (s[0] == frame[1]) other = s[1];
    frame[1] = other;
    RecomputeCrc(frame);
    return true;
}

// An RTU form fault laid on an ASCII line (with or without its ':'), the LRC laid again.
FormFault OnAsciiLine(bool (*rtuFault)(const Bytes&, Bytes&)) {
    return [rtuFault](const Bytes& request, Bytes& line) {
        const bool colon = !line.empty() && line[0] == ':';
        Bytes whole(line.size() + (colon ? 0 : 1), ':');
        std::copy(line.begin(), line.end(), whole.end() - (ptrdiff_t)line.size());
        Bytes rtu = ModbusRtuOfLine(whole);
        if (rtu.empty() || !rtuFault(request, rtu)) return false;
        line = ModbusAsciiLine(rtu);
        if (!colon) line.erase(line.begin());
        return true;
    };
}
}  // namespace

FormFaults ModbusRtuForms() {
    FormFaults forms;
    forms.otherUnit = RtuOtherUnit;
    forms.badLength = RtuLonger;
    forms.otherFunction = RtuOtherFunction;
    return forms;
}

std::vector<uint8_t> ModbusAsciiLine(const std::vector<uint8_t>& rtu) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::vector<uint8_t> line;
    if (rtu.size() < 3) return line;
    const size_t n = rtu.size() - 2;
    line.push_back(':');
    auto put = [&line](uint8_t b) {
        line.push_back((uint8_t)kDigits[b >> 4]);
        line.push_back((uint8_t)kDigits[b & 0xF]);
    };
    for (size_t i = 0; i < n; i++) put(rtu[i]);
    put(Lrc(rtu.data(), n));
    line.push_back('\r');
    line.push_back('\n');
    return line;
}

std::vector<uint8_t> ModbusRtuOfLine(const std::vector<uint8_t>& line) {
    std::vector<uint8_t> bytes;
    if (line.size() < 5 || line[0] != ':' || line[line.size() - 2] != '\r' || line.back() != '\n' ||
        line.size() % 2 == 0)
        return bytes;
    for (size_t i = 1; i + 2 < line.size(); i += 2) {
        const int hi = HexDigit(line[i]), lo = HexDigit(line[i + 1]);
        if (hi < 0 || lo < 0) return {};
        bytes.push_back((uint8_t)(hi << 4 | lo));
    }
    if (bytes.size() < 2 || Lrc(bytes.data(), bytes.size() - 1) != bytes.back()) return {};
    bytes.pop_back();
    const uint16_t crc = ModbusSlave::Crc16(bytes.data(), bytes.size());
    bytes.push_back((uint8_t)crc);
    bytes.push_back((uint8_t)(crc >> 8));
    return bytes;
}

void ServeModbusAscii(Device& device, ModbusSlave& slave, const std::atomic<bool>* dropColon) {
    device.SetFramer(FrameByTerminator('\n'));
    device.SetCheck(ModbusAsciiCheck());
    FormFaults forms;
    forms.otherUnit = OnAsciiLine(RtuOtherUnit);
    forms.badLength = OnAsciiLine(RtuLonger);
    forms.otherFunction = OnAsciiLine(RtuOtherFunction);
    device.SetFormFaults(forms);
    device.SetResponder([&slave, dropColon](const Bytes& request, Fault fault, Reply& reply) {
        const Bytes rtu = ModbusRtuOfLine(request);
        if (rtu.empty()) return false;  // a line that does not check goes unanswered
        if (fault == Fault::Exception) slave.FaultOnce(ModbusFault::Exception, 4);
        ModbusReply r = slave.HandleRtu(rtu.data(), rtu.size());
        if (r.bytes.empty()) return false;
        Bytes line = ModbusAsciiLine(r.bytes);
        // BadCheck and Noise are laid by the device (ModbusAsciiCheck), before the colon goes.
        if (fault == Fault::Noise) SpoilData(line, ModbusAsciiCheck());
        if (dropColon && dropColon->load()) line.erase(line.begin());
        reply.data = line;
        reply.delayMs = r.delayMs;
        reply.faultDone = fault == Fault::Exception || fault == Fault::Noise;
        return true;
    });
}

Framer ModbusRtuFramer() {
    return [](const uint8_t* d, size_t n) -> size_t {
        size_t want = ModbusSlave::RtuRequestLength(d, n);
        return want && want <= n ? want : 0;
    };
}

void ServeModbusRtu(Device& device, ModbusSlave& slave, ModbusFilter answered) {
    device.SetFramer(ModbusRtuFramer());
    device.SetCheck(ModbusRtuCheck());
    device.SetFormFaults(ModbusRtuForms());
    device.SetResponder(MakeResponder(slave, false, answered));
}

Responder ModbusRtuResponder(ModbusSlave& slave, ModbusFilter answered) {
    return MakeResponder(slave, false, answered);
}

void ServeModbusTcp(Device& device, ModbusSlave& slave) {
    device.SetFramer(TcpFrameLength);
    device.SetResponder(MakeResponder(slave, true));
}

}  // namespace qxsim
