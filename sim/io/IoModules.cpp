/*
 * Builds the simulated leak detectors and I/O modules on a ModbusSlave. Set loads one leak model's
 * register map, and the Alarm helpers only edit plain structs, which take effect once passed to a
 * setter again. Serve installs a framer, check, form faults and a responder on a Device: ordinary
 * requests go to the slave's RTU responder, and only the 10-byte function 6 write or the 9-byte
 * function 0x46 frame is answered here. The mutex guards the write log, refuse flag, vendor reply
 * and value log, which the responder changes while a test reads or sets them.
 */
#include "IoModules.h"

#include "IoModbusMaps.h"

namespace qxsim {

namespace {
// The last two bytes must be the CRC of the rest, low byte first; fewer than 3 bytes cannot hold a
// payload and a CRC, so they fail.
bool CrcOk(const uint8_t* d, size_t n) {
    if (n < 3) return false;
    uint16_t crc = ModbusSlave::Crc16(d, n - 2);
    return d[n - 2] == (crc & 0xFF) && d[n - 1] == (crc >> 8);
}

// An exception answer of the device itself (the slave's for its own functions): 04 by
// default, a failure of the device.
Bytes ExceptionOf(const Bytes& request, uint8_t code = 4) {
    // Keeps the request's unit and sets the function's high bit, so function 6 answers as 0x86.
    return WithCrc({request[0], (uint8_t)(request[1] | 0x80), code});
}
}  // namespace

// Appends the CRC of every byte, low byte then high, so a CRC of 0x1234 adds 34 12.
Bytes WithCrc(const Bytes& frame) {
    Bytes b = frame;
    uint16_t crc = ModbusSlave::Crc16(b.data(), b.size());
    b.push_back((uint8_t)crc);
    b.push_back((uint8_t)(crc >> 8));
    return b;
}

// Each case serves only its model's addresses, and a model outside 0-3 leaves the slave untouched.
void LeakDetector::Set(int model, const Leak& l) {
    ModbusSlave& s = m_slave;
    switch (model) {
    case 0:
        s.ServeInput(1, 5);
        s.ServeHolding(1);
        // A dry cable reports its length as the position.
        s.SetInput(1, l.water ? l.position : l.cable);
        s.SetInput(2, l.water ? 500 : 2000);
        s.SetInput(3, l.water ? 10 : 3);
        // A broken wire makes registers 4 and 5 both read 5000 in place of the length and 100.
        s.SetInput(4, l.wire ? 5000 : l.cable);
        s.SetInput(5, l.wire ? 5000 : 100);
        s.SetHolding(1, l.lmd);
        break;
    case 1:
        s.ServeHolding(0, 2);
        s.ServeHolding(8, 4);
        // Water alone gives 1; water and wire together give 3.
        s.SetHolding(0, (uint16_t)((l.water ? 1 : 0) | (l.wire ? 2 : 0)));
        s.SetHolding(1, l.position);
        s.SetHolding(8, l.cable);
        s.SetHolding(10, l.lmd);
        s.SetHolding(11, l.extra);
        break;
    case 2:
        s.ServeInput(0);
        s.ServeHolding(0x1000);
        s.SetInput(0, l.state);
        s.SetHolding(0x1000, l.lmd);
        break;
    case 3:
        s.ServeInput(2);
        s.ServeInput(4);
        s.ServeInput(38);
        // The flags go in the high byte: water and wire give (2 | 1) << 8 = 0x0300.
        s.SetInput(2, (uint16_t)(((l.water ? 2 : 0) | (l.wire ? 1 : 0)) << 8));
        s.SetInput(4, l.position);
        s.SetInput(38, l.cable);
        break;
    default:
        break;
    }
}

void AlarmLeak(Leak& l, int model, int state) {
    if (state == 1) {
        l.water = true;
        // Models 1 and 3 count 1/1.3 of a tenth of a metre: 96 is 12.48 m, 385 is 50.05 m.
        const bool scaled = model == 1 || model == 3;
        // Models 0 and 2 place the water at 125 of a 500 cable.
        l.position = scaled ? 96 : 125;
        l.cable = scaled ? 385 : 500;
        l.wire = scaled;
        l.state = 1;
    } else if (state == 2 && LeakHasAlarm2(model)) {
        l.wire = true;
        l.state = 2;
    }
}

bool LeakHasAlarm2(int model) { return model == 0 || model == 2; }

void LeakDetector::Serve(Device& device) {
    // A function 6 frame is 8 bytes when those check, else the 10-byte form.
    device.SetFramer([](const uint8_t* d, size_t n) -> size_t {
        if (n >= 2 && d[1] == 6) {
            // The standard 8-byte write is tried first, so a 10-byte frame is taken only when its
            // first eight bytes fail the CRC. With 8 or 9 bytes and a failing CRC it returns 0 and
            // waits.
            if (n >= 8 && CrcOk(d, 8)) return 8;
            return n >= 10 ? 10 : 0;
        }
        // Any other function takes the slave's RTU length, and only once that many bytes are
        // present.
        size_t want = ModbusSlave::RtuRequestLength(d, n);
        return want && want <= n ? want : 0;
    });
    device.SetCheck(ModbusRtuCheck());
    device.SetFormFaults(ModbusRtuForms());
    Responder plain = ModbusRtuResponder(m_slave);
    device.SetResponder([this, plain](const Bytes& q, Fault fault, Reply& reply) {
        // The 8-byte function 6 write also goes to the plain responder.
        if (q.size() != 10 || q[1] != 6) return plain(q, fault, reply);
        // A bad CRC or another unit's address gets no reply.
        if (!CrcOk(q.data(), q.size()) || q[0] != m_slave.Unit()) return false;
        if (fault == Fault::Exception) {
            reply.data = ExceptionOf(q);
            reply.faultDone = true;
            return true;
        }
        // Bytes 6-7 hold the value big-endian and bytes 2-3 the register; bytes 4-5 are not read.
        uint16_t value = (uint16_t)(q[6] << 8 | q[7]);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_refuseWrites) {
                // A refused write is neither logged nor applied.
                reply.data = ExceptionOf(q, 2);
                return true;
            }
            m_writes.push_back(value);
        }
        // The register is written after the lock is released; only the flag and the log are under
        // it.
        m_slave.SetHolding((uint16_t)(q[2] << 8 | q[3]), value);
        // The reply echoes the first six bytes with a fresh CRC: 8 bytes.
        reply.data = WithCrc(Bytes(q.begin(), q.begin() + 6));
        return true;
    });
}

std::vector<uint16_t> LeakDetector::LengthWrites() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writes;
}

void LeakDetector::RefuseLengthWrites() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refuseWrites = true;
}

void AlarmW70xxAnalog(W70xxAnalog& m, int state) {
    if (!state) return;
    // Every loop is set above 20000.
    const uint16_t over[8] = {21500, 22000, 23000, 21800, 22500, 21600, 22200, 22900};
    for (int i = 0; i < 8; i++) m.r[i] = over[i];
}

void AlarmEnvirRoom(EnvirRoom& m, int state) {
    if (state == 1) {
        m.tem = 415;
        m.hum = 180;
    } else if (state == 2) {
        // SetEnvirSensor casts -30 to uint16, so the register reads 0xFFE2.
        m.tem = -30;
        m.hum = 850;
    }
}

void SetEnvirSensor(ModbusSlave& slave, int variant, const EnvirRoom& m) {
    SetThSensor(slave, variant, (uint16_t)m.tem, m.hum);
}

void LayEnvirSensor(ModbusSlave& slave, int variant, const EnvirRoom& m) {
    LayThSensor(slave, variant, (uint16_t)m.tem, m.hum);
}

void AlarmDustRoom(DustRoom& m, int state) {
    if (state) m.pm = 480;
}

void AlarmW70xx(W70xxPoints& m, int state) {
    if (state) m.inputs = 0xFFFF;
}

void AlarmW7017(W7017Regs& m, int state) {
    if (!state) return;
    const uint16_t hot[8] = {1000, 488, 1, 1, 1, 55, 10200, 1};
    for (int i = 0; i < 8; i++) m.r[i] = hot[i];
}

// Serves discrete inputs 0-15, coils 0-3 and holding registers 0-7.
IoModule::IoModule(uint8_t unit) : m_slave(unit) {
    m_slave.ServeDiscrete(0, 16);
    m_slave.ServeCoils(0, 4);
    m_slave.ServeHolding(0, 8);
}

void IoModule::SetInputs(uint16_t bits) {
    // Bit i goes to input i: 0x00FF sets inputs 0-7.
    for (int i = 0; i < 16; i++) m_slave.SetDiscrete((uint16_t)i, (bits >> i) & 1);
}

void IoModule::SetCoils(uint8_t bits) {
    for (int i = 0; i < 4; i++) m_slave.SetCoil((uint16_t)i, (bits >> i) & 1);
}

void IoModule::SetRegisters(const uint16_t regs[8]) {
    for (int i = 0; i < 8; i++) m_slave.SetHolding((uint16_t)i, regs[i]);
}

void IoModule::SetVendorReply(const Bytes& frame) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vendorReply = frame;
}

Bytes IoModule::VendorValues() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_vendorValues;
}

void IoModule::Serve(Device& device) {
    device.SetFramer([](const uint8_t* d, size_t n) -> size_t {
        // A 0x46 request is always 9 bytes; 0 is returned until all of them arrive.
        if (n >= 2 && d[1] == 0x46) return n >= 9 ? 9 : 0;
        size_t want = ModbusSlave::RtuRequestLength(d, n);
        return want && want <= n ? want : 0;
    });
    device.SetCheck(ModbusRtuCheck());
    device.SetFormFaults(ModbusRtuForms());
    Responder plain = ModbusRtuResponder(m_slave);
    device.SetResponder([this, plain](const Bytes& q, Fault fault, Reply& reply) {
        if (q.size() != 9 || q[1] != 0x46) return plain(q, fault, reply);
        if (!CrcOk(q.data(), q.size()) || q[0] != m_slave.Unit()) return false;
        if (fault == Fault::Exception) {
            reply.data = ExceptionOf(q);
            reply.faultDone = true;
            return true;
        }
        // The lock is held while the reply is chosen, so SetVendorReply cannot change it during an
        // answer.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vendorValues.push_back(q[3]);
        // An empty reply echoes the request as received, CRC included.
        reply.data = m_vendorReply.empty() ? q : WithCrc(m_vendorReply);
        return true;
    });
}

}  // namespace qxsim
