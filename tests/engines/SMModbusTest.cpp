// The Modbus engine's exchange: requests, framing, decoding, reply checks, bounds, commands.
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "ModbusSlave.h"
#include "PointItem.h"
#include "engines/SMModbus.h"
#include "ScriptChannel.h"
#include "TestDb.h"
#include "gtest/gtest.h"

namespace {

using qxtest::Bytes;
using qxtest::Hex;
using qxtest::HexBytes;

// Type code under which Make writes the definition and then builds the handler, so the two calls
// find the same file.
const int kType = 0x1201;
// Setting a channel to this type makes the handler use the TCP header seen in the TCP tests,
// unless kRtuOnNet is passed.
const int kNet = 0x200000 | 502;  // a network channel's type code

// Takes its argument by value and appends the CRC16, low byte first: "01 03 00 00 00 02" gets C4
// then 0B, which is the request expected by the first poll test.
Bytes Crc(Bytes b) {
    uint16_t c = qxsim::ModbusSlave::Crc16(b.data(), b.size());
    b.push_back((uint8_t)(c & 0xFF));
    b.push_back((uint8_t)(c >> 8));
    return b;
}

// One handler, a slave simulator and a scripted channel per test. h is declared last, so it is
// destroyed before the channel, slave and root it was used with.
struct Rig {
    // Holds the definition files that Make writes and the handler reads.
    BoardRoot root;
    NoSleep nosleep;
    // Answers as unit 1; tests that address another unit call SetUnit first.
    qxsim::ModbusSlave slave{1};
    // Records each request in Written() and answers with the responder or with scripted replies.
    qxtest::ScriptChannel ch;
    // Picks the slave's RTU or TCP parser. It must agree with the channel's type (kNet) or with
    // the kRtuOnNet flag, or the slave cannot parse the request.
    bool tcp = false;
    std::unique_ptr<CSMModbus, void (*)(CSMModbus*)> h{nullptr, [](CSMModbus* p) { delete p; }};

    // The lambda captures this and reads tcp on every request, so switching tcp between calls
    // changes the framing of later answers. A Rig must not be copied or moved.
    Rig() {
        ch.SetResponder([this](const Bytes& req) {
            return tcp ? slave.HandleTcp(req.data(), req.size()).bytes
                       : slave.HandleRtu(req.data(), req.size()).bytes;
        });
    }
    // The test's text follows a fixed [comm] prefix. reset deletes any handler built earlier, and
    // the result is null when the factory returns null.
    CSMModbus* Make(const std::string& def) {
        root.WriteDef(kType, "[comm]\ndelay=0\n" + def);
        h.reset(static_cast<CSMModbus*>(NewModbusHandler(kType)));
        return h.get();
    }
    std::string Val(const char* key) { return h->Ini().GetValue(SEC_VALS, key, "<none>"); }
    // Counts every key in the values section, so a test can prove that no extra keys were stored.
    size_t Vals() {
        size_t n = 0;
        for (auto it = h->Ini().beginKey(SEC_VALS); it != h->Ini().endKey(SEC_VALS); ++it) n++;
        return n;
    }
};

// Request: unit 1, function 3, start 0, count 2. The reply's words 00 FA and 01 2C decode to 250
// and 300 under keys 40001 and 40002, which are the start plus one with the prefix 4.
TEST(ModbusPoll, HoldingRegistersOnASerialChannel) {
    Rig r;
    ASSERT_NE(r.Make("[regs3]\n0=2\n"), nullptr);
    // With no responder, the channel returns only the bytes queued by Reply.
    r.ch.SetResponder(nullptr);
    r.ch.Reply(Crc(HexBytes("01 03 04 00 FA 01 2C")));
    EXPECT_EQ(r.h->DataGet(&r.ch, 1, 0), 1);
    ASSERT_EQ(r.ch.Written().size(), 1u);
    EXPECT_EQ(Hex(r.ch.Written()[0]), "01 03 00 00 00 02 C4 0B");
    EXPECT_EQ(r.Val("40001"), "250");
    EXPECT_EQ(r.Val("40002"), "300");
    EXPECT_EQ(r.Vals(), 2u);
}

// The value of "1bit" is a byte count: 1 splits 8 bits, 2 splits 16, 3 is capped at 16 and -1
// splits none. Its key 1 is the register at offset 1, so the split keys hang off 40002.
TEST(ModbusPoll, BitSplitOfRegisters) {
    struct Case {
        const char* def;
        const char* key;
        int bits;
    } cases[] = {
        {"[regs3]\n0=2\n1bit=2\n", "40002", 16},
        {"[regs3]\n0=2\n1bit=1\n", "40002", 8},
        {"[regs4]\n0=2\n1bit=3\n", "30002", 16},  // at most 16, not 24
        {"[regs4]\n0=2\n1bit=-1\n", "30002", 0},
    };
    for (const Case& c : cases) {
        Rig r;
        ASSERT_NE(r.Make(c.def), nullptr);
        r.slave.SetHolding(1, 300);  // 0x012C: bits 2, 3, 5, 8
        r.slave.SetInput(1, 300);
        ASSERT_EQ(r.h->DataGet(&r.ch, 1, 0), 1) << c.def;
        EXPECT_EQ(r.ch.Written().size(), 1u) << c.def;  // the bit key sends nothing
        EXPECT_EQ(r.Val(c.key), "300");
        // j runs to 16, so the first absent bit key is checked as well.
        for (int j = 0; j < 17; j++) {
            std::string k = std::string(c.key) + "-" + std::to_string(j);
            // With bits = 8, j = 8 must be absent even though bit 8 of 300 is set.
            std::string want = j >= c.bits ? "<none>" : (j == 2 || j == 3 || j == 5 || j == 8) ? "1" : "0";
            EXPECT_EQ(r.Val(k.c_str()), want) << c.def << " " << k;
        }
    }
}

// Coils use the key prefix 0 and discrete inputs the prefix 1. Each key keeps its bit masked out
// of the data byte, not 0 or 1.
TEST(ModbusPoll, CoilsAndInputsKeepTheirBitValue) {
    for (int f : {1, 2}) {
        Rig r;
        ASSERT_NE(r.Make(f == 1 ? "[regs1]\n10=8\n" : "[regs2]\n10=8\n"), nullptr);
        r.ch.SetResponder(nullptr);
        // Reply: unit, function, byte count 1, data 0x05 (bits 0 and 2).
        r.ch.Reply(Crc({0x01, (uint8_t)f, 0x01, 0x05}));
        ASSERT_EQ(r.h->DataGet(&r.ch, 1, 0), 1);
        // Only the first six bytes are compared; the CRC differs by function.
        EXPECT_EQ(Hex(r.ch.Written()[0]).substr(0, 17), f == 1 ? "01 01 00 0A 00 08" : "01 02 00 0A 00 08");
        const char* p = f == 1 ? "0" : "1";
        EXPECT_EQ(r.Val((std::string(p) + "0011").c_str()), "1");
        EXPECT_EQ(r.Val((std::string(p) + "0012").c_str()), "0");
        // Bit 2 of 0x05 is stored as its mask, 4.
        EXPECT_EQ(r.Val((std::string(p) + "0013").c_str()), "4");
        for (int n = 14; n <= 18; n++)
            EXPECT_EQ(r.Val((std::string(p) + "00" + std::to_string(n)).c_str()), "0");
        // The count is 8, but the whole reply byte is split, so there are 8 keys.
        EXPECT_EQ(r.Vals(), 8u);
    }
}

TEST(ModbusPoll, AllBitsOfTheLastByteGetKeys) {
    Rig r;
    // Three coils are asked for, but the whole data byte yields keys 00001..00008. Coil 2 is
    // stored as 4.
    ASSERT_NE(r.Make("[regs1]\n0=3\n"), nullptr);
    r.slave.SetCoil(0, true);
    r.slave.SetCoil(2, true);
    ASSERT_EQ(r.h->DataGet(&r.ch, 1, 0), 1);
    EXPECT_EQ(r.Vals(), 8u);
    EXPECT_EQ(r.Val("00003"), "4");
    EXPECT_EQ(r.Val("00008"), "0");
}

// Sections are read in function order whatever their order in the file. Keys within a section go
// in byte order, so "10" comes before "2".
TEST(ModbusPoll, RequestsInSectionAndKeyOrder) {
    Rig r;
    ASSERT_NE(r.Make("[regs4]\n5=1\n[regs3]\n2=1\n10=1\n[regs1]\n0=1\n[regs2]\n7=0\n"), nullptr);
    r.slave.SetHolding(65535, 0xFFFF);
    ASSERT_EQ(r.h->DataGet(&r.ch, 1, 0), 1);
    std::vector<std::string> heads;
    // Keeps the unit, function and start address of each request.
    for (const Bytes& w : r.ch.Written()) heads.push_back(Hex(w).substr(0, 11));
    // Count 0 sends nothing; keys in byte order ("10" before "2").
    EXPECT_EQ(heads, (std::vector<std::string>{"01 01 00 00", "01 03 00 0A", "01 03 00 02", "01 04 00 05"}));
}

// Start 65535 gives key "4" + 65536 = 465536. Smaller addresses are padded to four digits, as
// 40001 shows.
TEST(ModbusPoll, FullWordRange) {
    Rig r;
    ASSERT_NE(r.Make("[regs3]\n65535=1\n"), nullptr);
    r.slave.SetHolding(65535, 0xFFFF);
    ASSERT_EQ(r.h->DataGet(&r.ch, 1, 0), 1);
    EXPECT_EQ(r.Val("465536"), "65535");
}

// Each TCP frame is a transaction id, protocol 0, length 6, then the unit and the PDU with no CRC.
// The id goes up by one per poll: 00 01, then 00 02.
TEST(ModbusPoll, TcpFramingAndTransactionIds) {
    Rig r;
    r.tcp = true;
    ASSERT_NE(r.Make("[regs3]\n0=2\n"), nullptr);
    r.ch.SetType(kNet);
    r.slave.SetHolding(0, 250);
    ASSERT_EQ(r.h->DataGet(&r.ch, 1, 0), 1);
    ASSERT_EQ(r.h->DataGet(&r.ch, 1, 0), 1);
    ASSERT_EQ(r.ch.Written().size(), 2u);
    EXPECT_EQ(Hex(r.ch.Written()[0]), "00 01 00 00 00 06 01 03 00 00 00 02");
    EXPECT_EQ(Hex(r.ch.Written()[1]), "00 02 00 00 00 06 01 03 00 00 00 02");
    EXPECT_EQ(r.Val("40001"), "250");

    // RTU on the same network channel with the flag.
    r.tcp = false;
    // The flag forces RTU framing with a CRC on a network channel. tcp is cleared first so the
    // slave parses the request as RTU.
    ASSERT_EQ(r.h->DataGet(&r.ch, 1, CSMModbus::kRtuOnNet), 1);
    EXPECT_EQ(Hex(r.ch.Written()[2]), "01 03 00 00 00 02 C4 0B");
    // TransId reads 3 after the two TCP polls and this RTU request.
    EXPECT_EQ(r.h->TransId(), 3);
}

// The scripted reply has MBAP length 4 (unit, function, count, one data byte). Data 0x81 sets bit
// 0 (key 00017 = 1) and bit 7 (key 00024 = 128).
TEST(ModbusPoll, TcpCoilsStartAtTheFirstDataByte) {
    Rig r;
    ASSERT_NE(r.Make("[regs1]\n16=8\n"), nullptr);
    r.ch.SetType(kNet);
    r.ch.SetResponder(nullptr);
    r.ch.Reply(HexBytes("00 01 00 00 00 04 01 01 01 81"));
    ASSERT_EQ(r.h->DataGet(&r.ch, 1, 0), 1);
    EXPECT_EQ(r.Val("00017"), "1");
    EXPECT_EQ(r.Val("00024"), "128");
    EXPECT_EQ(r.Vals(), 8u);
}

// Replies that are not a good answer to the request yield nothing for that block: the poll
// takes none of their bytes, keeps what the other blocks gave and goes on to the next block.
TEST(ModbusPoll, ABlockThatFailsYieldsNothingAndThePollGoesOn) {
    struct Case {
        const char* name;
        bool tcp;
        qxsim::ModbusFault fault;
        int param;
    } cases[] = {
        {"silence", false, qxsim::ModbusFault::Silence, -1},
        {"exception", false, qxsim::ModbusFault::Exception, 2},
        {"short with good CRC", false, qxsim::ModbusFault::Short, -1},
        {"header only", false, qxsim::ModbusFault::Short, 3},
        {"bad CRC", false, qxsim::ModbusFault::BadCrc, -1},
        {"wrong function", false, qxsim::ModbusFault::WrongFunction, -1},
        {"wrong address", false, qxsim::ModbusFault::WrongAddress, -1},
        {"wrong byte count", false, qxsim::ModbusFault::WrongCount, -1},
        {"tcp silence", true, qxsim::ModbusFault::Silence, -1},
        {"tcp exception", true, qxsim::ModbusFault::Exception, 4},
        {"tcp short", true, qxsim::ModbusFault::Short, -1},
        {"tcp transaction", true, qxsim::ModbusFault::WrongTransaction, -1},
        {"tcp protocol", true, qxsim::ModbusFault::WrongProtocol, -1},
        {"tcp unit", true, qxsim::ModbusFault::WrongAddress, -1},
        {"tcp function", true, qxsim::ModbusFault::WrongFunction, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.tcp = c.tcp;
        // Three blocks: holding 0 (answered), input 0..1 (the faulted reply) and input 5
        // (answered).
        ASSERT_NE(r.Make("[regs3]\n0=1\n[regs4]\n0=2\n5=1\n"), nullptr);
        if (c.tcp) r.ch.SetType(kNet);
        r.slave.SetHolding(0, 2307);  // 230.7 V
        r.slave.SetInput(0, 235);     // 23.5 C
        r.slave.SetInput(1, 451);     // 45.1 %
        r.slave.SetInput(5, 4998);    // 49.98 Hz
        // FaultOnce queues one behaviour per reply in order. The None entry lets the first reply
        // through, so the fault lands on the second request.
        r.slave.FaultOnce(qxsim::ModbusFault::None);
        r.slave.FaultOnce(c.fault, c.param);  // the second request's reply
        EXPECT_EQ(r.h->DataGet(&r.ch, 1, 0), 1);
        EXPECT_EQ(r.ch.Written().size(), 3u);
        EXPECT_EQ(r.Val("40001"), "2307");
        // The faulted block leaves neither of its two keys.
        EXPECT_EQ(r.Val("30001"), "<none>");
        EXPECT_EQ(r.Val("30002"), "<none>");
        EXPECT_EQ(r.Val("30006"), "4998");
        EXPECT_EQ(r.Vals(), 2u);
    }
}

// What ends a poll early, and what it returns: a unit that falls silent costs two waits, not
// one per block; a refusal or a bad reply between two silent blocks is a reply; a poll in
// which no block gave a good reply is 0 (no answer), whatever the unit sent.
TEST(ModbusPoll, TwoSilentBlocksInARowEndThePoll) {
    using F = qxsim::ModbusFault;
    struct Case {
        const char* name;
        std::vector<F> replies;  // the unit's reply to each block, in order
        size_t sent;
        int result;
        const char* stored;  // the registers of the blocks stored
    } cases[] = {
        {"sound", {F::None, F::None, F::None, F::None}, 4, 1, "40001,40002,40003,40004"},
        {"silent after the first", {F::None, F::Silence, F::Silence, F::None}, 3, 1, "40001"},
        {"silent from the start", {F::Silence, F::Silence, F::None, F::None}, 2, 0, ""},
        {"one silent block", {F::Silence, F::None, F::Silence, F::None}, 4, 1, "40002,40004"},
        {"a refusal between", {F::Silence, F::Exception, F::Silence, F::None}, 4, 1, "40004"},
        {"a bad CRC between", {F::Silence, F::BadCrc, F::Silence, F::Silence}, 4, 0, ""},
        {"every block refused", {F::Exception, F::Exception, F::Exception, F::Exception}, 4, 0, ""},
        {"a short reply between", {F::Silence, F::Short, F::Silence, F::None}, 4, 1, "40004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        ASSERT_NE(r.Make("[regs3]\n0=1\n1=1\n2=1\n3=1\n"), nullptr);
        for (int a = 0; a < 4; a++) r.slave.SetHolding((uint16_t)a, (uint16_t)(2300 + a));
        // Only exceptions take a parameter, exception code 2; other faults take -1.
        for (F f : c.replies) r.slave.FaultOnce(f, f == F::Exception ? 2 : -1);
        EXPECT_EQ(r.h->DataGet(&r.ch, 1, 0), c.result);
        // "a bad CRC between": Silence, BadCrc, Silence, Silence. The bad CRC counts as a reply
        // and breaks the run of silences, so all 4 requests are sent, but no good reply means 0.
        EXPECT_EQ(r.ch.Written().size(), c.sent);
        std::string stored;
        // Joins the stored keys with commas, in iteration order.
        for (auto it = r.h->Ini().beginKey(SEC_VALS); it != r.h->Ini().endKey(SEC_VALS); ++it)
            stored += (stored.empty() ? "" : ",") + it->first;
        EXPECT_EQ(stored, c.stored);
    }
}

// The injected bytes sit in the channel before the request. Had they been taken as the reply,
// 40001 would read 99 (0x63) instead of 7.
TEST(ModbusPoll, StaleBytesAreNotTakenForTheReply) {
    Rig r;
    ASSERT_NE(r.Make("[regs3]\n0=1\n"), nullptr);
    r.slave.SetHolding(0, 7);
    r.ch.Inject(Crc(HexBytes("01 03 02 00 63")));  // a late answer to an earlier request
    ASSERT_EQ(r.h->DataGet(&r.ch, 1, 0), 1);
    EXPECT_EQ(r.Val("40001"), "7");
}

// The MBAP header arrives split. Its length 7 covers unit, function, count and four data bytes,
// and the reply must be gathered before 01 2C = 300 can be decoded.
TEST(ModbusPoll, SplitReplyIsGathered) {
    Rig r;
    ASSERT_NE(r.Make("[regs3]\n0=2\n"), nullptr);
    r.ch.SetType(kNet);
    r.ch.SetResponder(nullptr);
    r.ch.ReplyChunks({HexBytes("00 01 00 00"), HexBytes("00 07 01 03 04 00 FA 01 2C")});
    ASSERT_EQ(r.h->DataGet(&r.ch, 1, 0), 1);
    EXPECT_EQ(r.Val("40002"), "300");
}

TEST(ModbusPoll, NothingSentWithoutLoadedFileOrOpenChannel) {
    Rig r;
    ASSERT_NE(r.Make("[regs3]\n0=1\n[vals]\nold=1\n"), nullptr);
    // Null channel: the result is 0 and the file's old value is already gone.
    EXPECT_EQ(r.h->DataGet(nullptr, 1, 0), 0);
    EXPECT_EQ(r.Vals(), 0u);  // emptied before the checks
    r.ch.SetOpen(false);
    EXPECT_EQ(r.h->DataGet(&r.ch, 1, 0), 0);
    EXPECT_TRUE(r.ch.Written().empty());
}

// A request the channel does not take whole ends the poll; what answered before it stands.
TEST(ModbusPoll, ShortWriteEndsThePoll) {
    // With failing 1, the Reply is queued before ShortWrite, so the first request is answered
    // (0x0903 = 2307) and the second is cut short. Written() still records the cut request.
    for (int failing : {0, 1}) {
        SCOPED_TRACE(failing);
        Rig r;
        ASSERT_NE(r.Make("[regs3]\n0=1\n1=1\n2=1\n"), nullptr);
        r.slave.SetHolding(0, 2307);
        r.ch.SetResponder(nullptr);
        if (failing == 1) r.ch.Reply(Crc(HexBytes("01 03 02 09 03")));
        r.ch.ShortWrite(3);
        EXPECT_EQ(r.h->DataGet(&r.ch, 1, 0), failing);
        EXPECT_EQ(r.ch.Written().size(), (size_t)failing + 1);
        EXPECT_EQ(r.Val("40001"), failing ? "2307" : "<none>");
    }
}

// Limits shown: 125 registers, 2000 bits, and a block must end within 65535, so 65534+2 passes and
// 65535+2 does not. Negative counts, start 65536 and non-numeric keys send nothing, and a poll
// that sends nothing returns 0.
TEST(ModbusPoll, BlockBounds) {
    struct Case {
        const char* def;
        bool sent;  // the block is read
    } cases[] = {
        {"[regs3]\n0=125\n", true},   {"[regs3]\n0=126\n", false}, {"[regs4]\n0=-1\n", false},
        {"[regs1]\n0=2000\n", true},  {"[regs2]\n0=2001\n", false},
        {"[regs3]\n65535=2\n", false}, {"[regs3]\n65534=2\n", true},
        {"[regs3]\n65536=1\n", false}, {"[regs3]\nx=1\n", false},
    };
    for (bool tcp : {false, true}) {
        for (const Case& c : cases) {
            Rig r;
            r.tcp = tcp;
            ASSERT_NE(r.Make(c.def), nullptr);
            if (tcp) r.ch.SetType(kNet);
            EXPECT_EQ(r.h->DataGet(&r.ch, 1, 0), c.sent ? 1 : 0) << c.def << tcp;
            EXPECT_EQ(r.ch.Written().size(), c.sent ? 1u : 0u) << c.def << tcp;
        }
    }
}

// Yk03 holds a PDU in hex: function 06, register 0x0010, value 1. RTU puts unit 2 in front and the
// CRC after it.
TEST(ModbusCommand, WriteRegisterOnSerialAndNetwork) {
    Rig r;
    r.slave.SetUnit(2);
    ASSERT_NE(r.Make("[comm]\nYk03=0600100001\n"), nullptr);
    EXPECT_EQ(r.h->DoFunc(&r.ch, 2, 3, nullptr, 0), 1);
    EXPECT_EQ(Hex(r.ch.Written()[0]), Hex(Crc(HexBytes("02 06 00 10 00 01"))));
    EXPECT_EQ(r.slave.Holding(0x10), 1);

    r.tcp = true;
    r.ch.SetType(kNet);
    EXPECT_EQ(r.h->DoFunc(&r.ch, 2, 3, nullptr, 0), 1);
    EXPECT_EQ(Hex(r.ch.Written()[1]), "00 01 00 00 00 06 02 06 00 10 00 01");
    r.tcp = false;
    EXPECT_EQ(r.h->DoFunc(&r.ch, 2, 3, nullptr, CSMModbus::kRtuOnNet), 1);
    // 1 unit byte + 5 PDU bytes + 2 CRC bytes = 8.
    EXPECT_EQ(r.ch.Written()[2].size(), 8u);
}

// A write succeeds only on an exact echo with the right unit and a valid CRC. Exception 0x86, a
// changed value, another unit, a zeroed CRC or no bytes all fail.
TEST(ModbusCommand, RepliesThatFailTheCommand) {
    struct Case {
        const char* name;
        const char* reply;  // without CRC; null: the slave with a fault
        bool crc;
        bool ok;
    } cases[] = {
        {"echo", "02 06 00 10 00 01", true, true},
        {"exception", "02 86 02", true, false},
        {"bad CRC", "02 06 00 10 00 01 00 00", false, false},
        {"other unit", "03 06 00 10 00 01", true, false},
        {"no echo", "02 06 00 10 00 02", true, false},
        {"silence", "", false, false},
    };
    for (const Case& c : cases) {
        Rig r;
        ASSERT_NE(r.Make("[comm]\nYk03=0600100001\n"), nullptr);
        r.ch.SetResponder(nullptr);
        Bytes reply = HexBytes(c.reply);
        r.ch.Reply(c.crc ? Crc(reply) : reply);
        EXPECT_EQ(r.h->DoFunc(&r.ch, 2, 3, nullptr, 0), c.ok ? 1 : 0) << c.name;
    }
}

// The first case sets bits 16..23 of the command number. The empty definition has only the fixed
// [comm] prefix, so it has no Yk entry.
TEST(ModbusCommand, CommandsNotSent) {
    struct Case {
        const char* def;
        int cmd;
        int flags;
    } cases[] = {
        {"[comm]\nYk03=0600100001\n", 0x10003, 0},  // bits 16..23
        {"[comm]\nYk03=0600100001\n", 4, 0},        // no entry
        {"[comm]\nYk03=060010000\n", 3, 0},         // odd digit count
        {"[comm]\nYk03=06001000GG\n", 3, 0},        // not hexadecimal
        {"", 3, 0},
    };
    for (const Case& c : cases) {
        Rig r;
        ASSERT_NE(r.Make(c.def), nullptr);
        EXPECT_EQ(r.h->DoFunc(&r.ch, 1, c.cmd, nullptr, c.flags), 0) << c.def << c.cmd;
        EXPECT_TRUE(r.ch.Written().empty()) << c.def << c.cmd;
    }
}

// Both framings cap the frame at 64 bytes: 61 PDU bytes + 3 (unit, CRC) and 57 + 7 (MBAP header
// and unit).
TEST(ModbusCommand, PduMustFitTheRequestBuffer) {
    struct Case {
        int bytes;
        bool tcp;
        bool sent;
    } cases[] = {{61, false, true}, {62, false, false}, {57, true, true}, {58, true, false}};
    for (const Case& c : cases) {
        Rig r;
        // Function 0x41 (user-defined): the slave answers exception 1, but it was sent.
        ASSERT_NE(r.Make("[comm]\nYk01=" + std::string("41") + std::string(2 * (c.bytes - 1), '0') + "\n"),
                  nullptr);
        if (c.tcp) r.ch.SetType(kNet);
        r.h->DoFunc(&r.ch, 1, 1, nullptr, 0);
        ASSERT_EQ(r.ch.Written().size(), c.sent ? 1u : 0u) << c.bytes << c.tcp;
        if (c.sent) {
            EXPECT_EQ(r.ch.Written()[0].size(), (size_t)c.bytes + (c.tcp ? 7 : 3));
        }
    }
}

TEST(ModbusCommand, NotLoadedOrChannelClosed) {
    Rig r;
    ASSERT_NE(r.Make("[comm]\nYk00=0600100001\n"), nullptr);
    EXPECT_EQ(r.h->DoFunc(nullptr, 1, 0, nullptr, 0), 0);
    r.ch.SetOpen(false);
    EXPECT_EQ(r.h->DoFunc(&r.ch, 1, 0, nullptr, 0), 0);
    // The three-argument form goes through the current point's channel.
    r.ch.SetOpen(true);
    // Addr and Ser chain, giving the point address 1 on this channel.
    qxhost::PointItem item(1, kType);
    item.Addr(1).Ser(&r.ch);
    // DoItem makes item the current point, so it must come before the three-argument DoFunc, which
    // here sends Yk00 to unit 1.
    r.h->DoItem(item, 0);
    EXPECT_EQ(r.h->DoFunc(0, nullptr, 0), 1);
}

}  // namespace

// The unit is one byte on both framings: an address beyond it is refused, never cut to the
// unit its low bits name (257 would read unit 1 into this point). 255 and 1 are sent.
TEST(ModbusPoll, AddressThatDoesNotFitTheUnitByteSendsNothing) {
    struct Case {
        int addr;
        bool sent;
    } cases[] = {{1, true}, {255, true}, {0, true}, {256, false}, {257, false}, {65537, false}, {-1, false}};
    for (bool tcp : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((tcp ? "TCP, addr " : "RTU, addr ") + std::to_string(c.addr));
            Rig r;
            r.tcp = tcp;
            ASSERT_NE(r.Make("[regs3]\n0=1\n[comm]\nYk03=0600100001\n"), nullptr);
            if (tcp) r.ch.SetType(kNet);
            r.slave.SetHolding(0, 250);
            // A refused address must also make DoFunc send nothing.
            int got = r.h->DataGet(&r.ch, c.addr, 0);
            if (!c.sent) {
                EXPECT_EQ(0, got);
                EXPECT_EQ(0, r.h->DoFunc(&r.ch, c.addr, 3, nullptr, 0));
                EXPECT_TRUE(r.ch.Written().empty());
                continue;
            }
            // Only address 1 matches the slave's unit, so only there is the result checked. For 0
            // and 255 only the bytes sent are checked.
            if (c.addr == 1) {
                EXPECT_EQ(1, got);
            }
            ASSERT_EQ(1u, r.ch.Written().size());
            // The unit byte follows the six-byte MBAP header in TCP and leads the frame in RTU.
            EXPECT_EQ(c.addr, r.ch.Written()[0][tcp ? 6 : 0]);
        }
    }
}
