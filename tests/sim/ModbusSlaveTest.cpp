// The Modbus slave simulator: what it answers, and each of its faults, without a transport;
// then its framing on a device.
#include <string>

#include "ModbusSlave.h"
#include "SimDevice.h"
#include "gtest/gtest.h"

namespace {

using namespace qxsim;

// Appends the Modbus RTU CRC low byte first, then high byte, so a frame written without its CRC
// can be sent or compared as the wire carries it.
Bytes Crc(Bytes b) {
    uint16_t c = ModbusSlave::Crc16(b.data(), b.size());
    b.push_back((uint8_t)(c & 0xFF));
    b.push_back((uint8_t)(c >> 8));
    return b;
}

// Adds the CRC to the hex text, hands the frame to HandleRtu, and returns the reply bytes as hex.
// The cases below expect an empty string when the slave stays silent.
std::string Rtu(ModbusSlave& s, const char* request) {
    Bytes req = Crc(Hex(request));
    return ToHex(s.HandleRtu(req.data(), req.size()).bytes);
}
// No CRC is added here: the MBAP header at the front of the text is all the framing Modbus TCP
// needs.
std::string Tcp(ModbusSlave& s, const char* request) {
    Bytes req = Hex(request);
    return ToHex(s.HandleTcp(req.data(), req.size()).bytes);
}

// Coils 10 and 12 read from 0x0A come back packed as bits 0 and 2, which is 0x05. Nine discrete
// inputs take two bytes: 01 holds input 0, and 00 holds input 8.
TEST(ModbusSlave, Answers) {
    ModbusSlave s(1);
    s.SetHolding(0, 0x00FA);
    s.SetHolding(1, 0x012C);
    s.SetInput(5, 0xFFFF);
    s.SetCoil(10, true);
    s.SetCoil(12, true);
    s.SetDiscrete(0, true);
    struct Case {
        const char* request;  // RTU without CRC
        const char* reply;    // with CRC; "" for none
    } cases[] = {
        {"01 03 00 00 00 02", "01 03 04 00 FA 01 2C"},
        {"01 04 00 05 00 01", "01 04 02 FF FF"},
        {"01 01 00 0A 00 08", "01 01 01 05"},
        {"01 02 00 00 00 09", "01 02 02 01 00"},
        {"01 06 00 10 00 01", "01 06 00 10 00 01"},
        {"01 05 00 02 FF 00", "01 05 00 02 FF 00"},
        {"01 0F 00 20 00 0A 02 FF 03", "01 0F 00 20 00 0A"},
        {"01 10 00 30 00 02 04 00 01 00 02", "01 10 00 30 00 02"},
        {"01 2B 0E 01 00", "01 AB 01"},          // unknown function
        {"01 03 00 00 00 7E", "01 83 03"},       // 126 registers
        {"01 03 FF FF 00 02", "01 83 02"},       // beyond the map
        {"01 05 00 02 12 34", "01 85 03"},       // not a coil value
        {"02 03 00 00 00 01", ""},               // another unit
        {"00 06 00 11 00 07", ""},               // broadcast: done, no answer
    };
    // Each reply is written without its CRC, so the CRC is added before comparing. An empty reply
    // means the slave must say nothing.
    for (const Case& c : cases) {
        std::string want = *c.reply ? ToHex(Crc(Hex(c.reply))) : "";
        EXPECT_EQ(Rtu(s, c.request), want) << c.request;
    }
    // The writes took effect, including the broadcast to 0x11, which got no answer.
    EXPECT_EQ(s.Holding(0x10), 1);
    EXPECT_TRUE(s.Coil(2));
    EXPECT_TRUE(s.Coil(0x20));
    // Bytes FF 03 over ten coils set 0x20 through 0x27, and the low two bits of 03 set 0x28 and
    // 0x29. That leaves 0x2A off.
    EXPECT_TRUE(s.Coil(0x27));
    EXPECT_TRUE(s.Coil(0x29));
    EXPECT_FALSE(s.Coil(0x2A));
    EXPECT_EQ(s.Holding(0x31), 2);
    EXPECT_EQ(s.Holding(0x11), 7);

    // Flipping one bit of the CRC's high byte makes the frame fail its check.
    Bytes bad = Crc(Hex("01 03 00 00 00 01"));
    bad.back() ^= 1;
    EXPECT_TRUE(s.HandleRtu(bad.data(), bad.size()).bytes.empty());  // a bad request: silence
    // Every HandleRtu call counts, silent ones included: the 14 cases plus the bad CRC make 15.
    EXPECT_EQ(s.RequestCount(), sizeof cases / sizeof cases[0] + 1);

    // The length field of 5 covers the unit, function, byte count and two data bytes. Over TCP,
    // unit FF is answered, whereas RTU stays silent for another unit.
    EXPECT_EQ(Tcp(s, "12 34 00 00 00 06 01 03 00 01 00 01"), "12 34 00 00 00 05 01 03 02 01 2C");
    EXPECT_EQ(Tcp(s, "12 34 00 00 00 06 FF 03 00 01 00 01"), "12 34 00 00 00 05 FF 03 02 01 2C");
    EXPECT_EQ(Tcp(s, "12 34 00 01 00 06 01 03 00 01 00 01"), "");  // protocol id 1
    EXPECT_EQ(Tcp(s, "12 34 00 00 00 07 01 03 00 01 00 01"), "");  // length field wrong
}

// Once the addresses a device has are named, a request that touches any other, read or
// write, is answered with exception 02 and does nothing; counts and values are checked
// first (exception 03). A table with no address named then has none.
TEST(ModbusSlave, AddressesTheDeviceLacksGetExceptionTwo) {
    // Once any address is named, every unnamed address in every table is refused.
    ModbusSlave s(1);
    s.ServeHolding(10, 4);  // 10-13
    s.ServeHolding(14, 2);  // 14-15: adjoining ranges read as one block
    s.ServeInput(0, 2);
    s.ServeCoils(5);
    // ServeCoils(5) names coil 5 alone: reading 4-5 or writing 6 below is refused.
    s.ServeDiscrete(0, 8);
    s.SetHolding(10, 0x1234);
    s.SetHolding(15, 0x5678);
    struct Case {
        const char* request;  // RTU without CRC
        const char* reply;
    } cases[] = {
        {"01 03 00 0A 00 06", "01 03 0C 12 34 00 00 00 00 00 00 00 00 56 78"},
        {"01 03 00 09 00 02", "01 83 02"},  // starts before the range
        {"01 03 00 0F 00 02", "01 83 02"},  // ends after it
        {"01 03 00 20 00 01", "01 83 02"},
        {"01 03 00 0A 00 7E", "01 83 03"},  // a count beyond the limit first
        {"01 04 00 00 00 02", "01 04 04 00 00 00 00"},
        {"01 04 00 01 00 02", "01 84 02"},
        {"01 04 00 0A 00 01", "01 84 02"},  // a holding register is not an input register
        {"01 01 00 05 00 01", "01 01 01 00"},
        {"01 01 00 04 00 02", "01 81 02"},
        {"01 02 00 00 00 08", "01 02 01 00"},
        {"01 02 00 00 00 09", "01 82 02"},
        {"01 06 00 0B 00 07", "01 06 00 0B 00 07"},
        {"01 06 00 10 00 07", "01 86 02"},
        {"01 05 00 05 FF 00", "01 05 00 05 FF 00"},
        {"01 05 00 06 FF 00", "01 85 02"},
        {"01 05 00 06 12 34", "01 85 03"},  // not a coil value: 03 before the address
        {"01 0F 00 05 00 02 01 03", "01 8F 02"},
        {"01 10 00 0E 00 02 04 00 01 00 02", "01 10 00 0E 00 02"},
        {"01 10 00 0F 00 02 04 00 03 00 04", "01 90 02"},
        {"01 08 00 0C 00 01 00 09", "01 08 00 0C 00 01 00 09"},
        {"01 08 00 20 00 01 00 09", "01 88 02"},
    };
    // The first case reads 10 through 15 across both named ranges, which is 6 registers in 12
    // (0x0C) bytes.
    for (const Case& c : cases) EXPECT_EQ(Rtu(s, c.request), ToHex(Crc(Hex(c.reply)))) << c.request;
    // A TCP exception reply has a length of 3: the unit, the function with 0x80 set, and the code.
    EXPECT_EQ(Tcp(s, "00 09 00 00 00 06 01 03 00 10 00 01"), "00 09 00 00 00 03 01 83 02");
    // The refused writes left the map as it was; the others took effect.
    EXPECT_EQ(s.Holding(0x10), 0);
    // 0x0E-0x0F hold 1 and 2 from the accepted write. The write of 3 and 4 starting at 0x0F was
    // refused as a whole, so 0x0F still holds 2.
    EXPECT_EQ(s.Holding(0x0F), 2);
    EXPECT_EQ(s.Holding(0x0B), 7);
    // Function 08 wrote 9 to 0x0C through the same address check as 06 and 10.
    EXPECT_EQ(s.Holding(0x0C), 9);
    EXPECT_FALSE(s.Coil(6));
    EXPECT_TRUE(s.Coil(5));

    // Only holding 0 is named here, so the input and coil tables, with nothing named, refuse every
    // address.
    ModbusSlave h(1);
    h.ServeHolding(0);
    h.ServeHolding(0);  // named again: still the one register
    EXPECT_EQ(Rtu(h, "01 03 00 00 00 01"), ToHex(Crc(Hex("01 03 02 00 00"))));
    EXPECT_EQ(Rtu(h, "01 03 00 00 00 02"), ToHex(Crc(Hex("01 83 02"))));
    EXPECT_EQ(Rtu(h, "01 01 00 00 00 01"), ToHex(Crc(Hex("01 81 02")))) << "no coil named: none";
    EXPECT_EQ(Rtu(h, "01 04 00 00 00 01"), ToHex(Crc(Hex("01 84 02"))));

    // A slave serving one device after another: ClearMap serves every address again.
    s.ClearMap();
    // After ClearMap an address that was refused before is read as 0, since no map limits the
    // slave any more.
    EXPECT_EQ(Rtu(s, "01 03 00 20 00 01"), ToHex(Crc(Hex("01 03 02 00 00"))));
    EXPECT_EQ(Rtu(s, "01 01 00 06 00 01"), ToHex(Crc(Hex("01 01 01 00"))));
}

// Refuse blocks reads only: holding 100-119 get exception 02, and discrete 10-15 get the code 04
// given as the fourth argument. The write case shows a refused block still accepts writes.
TEST(ModbusSlave, ARefusedBlockGetsItsExceptionAndTheOtherReadsTheirValues) {
    // An air-conditioner without its alarm block (holding 40101-40120, 0-based 100-119) and
    // without discrete inputs 10-15: reads touching them are refused, the rest answered.
    ModbusSlave s(1);
    s.SetHolding(0, 235);  // 23.5 C
    s.SetHolding(99, 512);
    s.SetInput(100, 2307);
    // 0x64 is 100 and 0x77 is 119. A read of 8 from 0x60 spans 96-103, so it reaches into the
    // block and is refused whole.
    s.Refuse(3, 100, 20);
    s.Refuse(2, 10, 6, 4);
    struct Case {
        const char* what;
        const char* request;  // RTU without CRC
        const char* reply;
    } cases[] = {
        {"the block before", "01 03 00 00 00 01", "01 03 02 00 EB"},
        {"up to the refused block", "01 03 00 63 00 01", "01 03 02 02 00"},
        {"the refused block", "01 03 00 64 00 14", "01 83 02"},
        {"its last register", "01 03 00 77 00 01", "01 83 02"},
        {"a read reaching into it", "01 03 00 60 00 08", "01 83 02"},
        {"just after it", "01 03 00 78 00 01", "01 03 02 00 00"},
        {"the same addresses of another table", "01 04 00 64 00 01", "01 04 02 09 03"},
        {"refused inputs, their own code", "01 02 00 08 00 04", "01 82 04"},
        {"inputs before them", "01 02 00 00 00 0A", "01 02 02 00 00"},
        {"a write to the refused block", "01 06 00 64 00 01", "01 06 00 64 00 01"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToHex(Crc(Hex(c.reply))), Rtu(s, c.request)) << c.what;
    EXPECT_EQ("00 05 00 00 00 03 01 83 02", Tcp(s, "00 05 00 00 00 06 01 03 00 64 00 02"));

    ModbusSlave any(1);
    // Function 0 refuses addresses 40-41 for every read function: input 0x29 (41) and coil 0x28
    // (40) both fail.
    any.Refuse(0, 40, 2);
    EXPECT_EQ(ToHex(Crc(Hex("01 84 02"))), Rtu(any, "01 04 00 29 00 01")) << "function 0: every read";
    EXPECT_EQ(ToHex(Crc(Hex("01 81 02"))), Rtu(any, "01 01 00 28 00 01"));
    // ClearMap lifts refusals as well as named addresses.
    any.ClearMap();
    EXPECT_EQ(ToHex(Crc(Hex("01 04 02 00 00"))), Rtu(any, "01 04 00 29 00 01")) << "a new device refuses nothing";
}

// Each case uses a fresh slave with one fault planned and reads holding 0-1. By default Exception
// answers code 04, and Short drops the last data byte but keeps a valid CRC over what remains.
// WrongCount claims 5 bytes where 4 follow. Over TCP, Short also lowers the length field to match,
// and WrongTransaction answers transaction 7 as 8.
TEST(ModbusSlave, Faults) {
    struct Case {
        ModbusFault fault;
        int param;
        bool tcp;
        const char* reply;  // RTU: without CRC unless crc is false
        bool crc;
    } cases[] = {
        {ModbusFault::Silence, -1, false, "", false},
        {ModbusFault::Exception, -1, false, "01 83 04", true},
        {ModbusFault::Exception, 2, false, "01 83 02", true},
        {ModbusFault::Short, -1, false, "01 03 04 00 FA 01", true},
        {ModbusFault::Short, 3, false, "01 03 04", true},
        {ModbusFault::BadCrc, -1, false, "01 03 04 00 FA 01 2C 25 4F", false},  // DA 4F inverted
        {ModbusFault::WrongFunction, -1, false, "01 04 04 00 FA 01 2C", true},
        {ModbusFault::WrongAddress, -1, false, "02 03 04 00 FA 01 2C", true},
        {ModbusFault::WrongCount, -1, false, "01 03 05 00 FA 01 2C", true},
        {ModbusFault::Exception, -1, true, "00 07 00 00 00 03 01 83 04", false},
        {ModbusFault::Short, -1, true, "00 07 00 00 00 06 01 03 04 00 FA 01", false},
        {ModbusFault::WrongTransaction, -1, true, "00 08 00 00 00 07 01 03 04 00 FA 01 2C", false},
        {ModbusFault::WrongProtocol, -1, true, "00 07 00 01 00 07 01 03 04 00 FA 01 2C", false},
        {ModbusFault::WrongAddress, -1, true, "00 07 00 00 00 07 02 03 04 00 FA 01 2C", false},
    };
    for (const Case& c : cases) {
        ModbusSlave s(1);
        s.SetHolding(0, 0x00FA);
        s.SetHolding(1, 0x012C);
        s.FaultOnce(c.fault, c.param);
        std::string got = c.tcp ? Tcp(s, "00 07 00 00 00 06 01 03 00 00 00 02")
                                : Rtu(s, "01 03 00 00 00 02");
        // Cases with crc false are compared byte for byte as written: bad CRCs and TCP frames.
        std::string want = !*c.reply ? "" : c.crc ? ToHex(Crc(Hex(c.reply))) : ToHex(Hex(c.reply));
        EXPECT_EQ(got, want) << (int)c.fault << " tcp=" << c.tcp;
        // A fault planned once is used once.
        EXPECT_EQ(Rtu(s, "01 03 00 00 00 01"), ToHex(Crc(Hex("01 03 02 00 FA"))));
    }
}

// BytePerInput gives each discrete input a whole byte (00 01 01) instead of packing them as bits 1
// and 2 into 0x06. SetFault stands over both reads until ClearFault.
TEST(ModbusSlave, StandingFaultsLateRepliesAndOneBytePerInput) {
    ModbusSlave s(1);
    s.SetDiscrete(1, true);
    s.SetDiscrete(2, true);
    s.SetFault(ModbusFault::BytePerInput);
    EXPECT_EQ(Rtu(s, "01 02 00 00 00 03"), ToHex(Crc(Hex("01 02 03 00 01 01"))));
    EXPECT_EQ(Rtu(s, "01 02 00 00 00 03"), ToHex(Crc(Hex("01 02 03 00 01 01"))));
    s.ClearFault();
    EXPECT_EQ(Rtu(s, "01 02 00 00 00 03"), ToHex(Crc(Hex("01 02 01 06"))));

    // A late reply keeps its usual bytes and carries the delay in delayMs, for the transport to
    // wait on.
    s.FaultOnce(ModbusFault::Late, 700);
    Bytes req = Crc(Hex("01 02 00 00 00 03"));
    ModbusReply r = s.HandleRtu(req.data(), req.size());
    EXPECT_EQ(r.delayMs, 700);
    EXPECT_EQ(ToHex(r.bytes), ToHex(Crc(Hex("01 02 01 06"))));
}

// BytePerRegister sends only each input register's low byte: 0x0102 comes back as 02. Holding
// registers keep two bytes.
TEST(ModbusSlave, ModuleInputRegistersOneByteEach) {
    ModbusSlave s(1);
    s.SetInput(0, 1);
    s.SetInput(2, 0x0102);
    s.SetFault(ModbusFault::BytePerRegister);
    EXPECT_EQ(Rtu(s, "01 04 00 00 00 03"), ToHex(Crc(Hex("01 04 03 01 00 02"))));
    EXPECT_EQ(Rtu(s, "01 03 00 00 00 01"), ToHex(Crc(Hex("01 03 02 00 00")))) << "holding registers stay two bytes";
    s.SetFault(ModbusFault::BytePerInput);
    EXPECT_EQ(Rtu(s, "01 04 00 00 00 01"), ToHex(Crc(Hex("01 04 02 00 01")))) << "inputs one byte, registers two";
}

// Function 08 carries address, count and then count values with no byte count. The slave writes
// them and echoes the request, and a count of 2 with one value gets exception 03.
TEST(ModbusSlave, ModuleOutputWriteWithoutByteCountIsEchoed) {
    ModbusSlave s(1);
    EXPECT_EQ(Rtu(s, "01 08 00 41 00 01 00 01"), ToHex(Crc(Hex("01 08 00 41 00 01 00 01"))));
    EXPECT_EQ(1, s.Holding(0x41));
    EXPECT_EQ(Rtu(s, "01 08 00 41 00 02 00 01"), ToHex(Crc(Hex("01 88 03"))));
    const Bytes req = Crc(Hex("01 08 00 41 00 02 00 01 00 02"));
    // With 5 bytes the count is not known yet, so 0 means more bytes are needed. With 6 bytes the
    // count of 2 gives 6 + 4 + 2 CRC = 12 bytes.
    EXPECT_EQ(0u, ModbusSlave::RtuRequestLength(req.data(), 5));
    EXPECT_EQ(req.size(), ModbusSlave::RtuRequestLength(req.data(), 6));
}

// Feed cuts each whole request out of pending and answers it, leaving a partial one in place for
// the next Feed.
TEST(ModbusSlave, ServedOnADeviceCutsRequestsAndAppliesDeviceFaults) {
    ModbusSlave s(1);
    s.SetHolding(0, 9);
    Device rtu;
    ServeModbusRtu(rtu, s);
    std::vector<std::vector<Chunk>> answers;
    Bytes pending = Crc(Hex("01 03 00 00 00 01"));
    Bytes second = Crc(Hex("01 06 00 00 00 05"));
    pending.insert(pending.end(), second.begin(), second.begin() + 3);
    rtu.Feed(pending, answers);  // one whole request and the start of the next
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(pending.size(), 3u);
    pending.insert(pending.end(), second.begin() + 3, second.end());
    rtu.Feed(pending, answers);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(s.Holding(0), 5);

    // A Late fault planned on the slave reaches the device's chunk as its delayMs.
    s.FaultOnce(ModbusFault::Late, 300);  // the device waits before it answers
    std::vector<Chunk> late = rtu.Answer(Crc(Hex("01 03 00 00 00 01")));
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].delayMs, 300);

    // A fault injected on the device itself replaces the reply: the last chunk is exception 04.
    rtu.InjectFault(Fault::Exception, 1);
    std::vector<Chunk> a = rtu.Answer(Crc(Hex("01 03 00 00 00 01")));
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(ToHex(a.back().data), ToHex(Crc(Hex("01 83 04"))));

    // The TCP device reads the same slave, so holding 0 is 5 from the earlier RTU write. The 4
    // bytes after the 12-byte frame stay pending.
    Device tcp;
    ServeModbusTcp(tcp, s);
    answers.clear();
    pending = Hex("00 01 00 00 00 06 01 03 00 00 00 01 00 02 00 00");
    tcp.Feed(pending, answers);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(pending.size(), 4u);
    std::string all;
    for (const Chunk& c : answers[0]) all += ToHex(c.data);
    EXPECT_EQ(all, "00 01 00 00 00 05 01 03 02 00 05");
}

}  // namespace
