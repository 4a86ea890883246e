// The shared reply checks and exchanges: a reply is accepted only when every byte the caller
// reads arrived in a frame that checks against the request that was sent.
#include <string.h>

#include <string>
#include <vector>

#include "BufHelper.h"
#include "QxPlatform.h"
#include "ReplyCheck.h"
#include "ScriptChannel.h"
#include "SleepLog.h"
#include "TeFrame.h"
#include "YdFrameText.h"
#include "gtest/gtest.h"

using qx::MbFraming;
using qx::ReplyStatus;
using qxtest::Bytes;
using qxtest::Hex;
using qxtest::HexBytes;
using qxtest::ScriptChannel;
using qxtest::TextBytes;

// Statuses print by name in failure messages.
namespace qx {
// Defined inside namespace qx so that argument-dependent lookup finds it when gtest streams a
// ReplyStatus from EXPECT_EQ; without it a failure would print the enum's raw bytes.
std::ostream& operator<<(std::ostream& os, ReplyStatus s)
{
    return os << ReplyStatusText(s);
}
}  // namespace qx

namespace {

// The frame with its CRC appended, low byte first (the CRC itself is checked against known
// frames in the codec tests).
Bytes WithCrc(const char* hex)
{
    Bytes b = HexBytes(hex);
    // The CRC runs over every byte HexBytes produced, so the text must be the frame without its
    // CRC; a frame that already carries one would get a second pair appended.
    uint16_t crc = CBufHelper::crc16(b.data(), (int)b.size());
    b.push_back((uint8_t)crc);
    b.push_back((uint8_t)(crc >> 8));
    return b;
}


// ------------------------------------------------------------------ Modbus RTU
TEST(MbCheckRtu, ReadOfTwoRegisters)
{
    // A function-3 read of two registers from address 0 of unit 1, with C4 0B as its CRC; the good
    // reply carries byte count 04 and the words 00 FA (250) and 01 2C (300).
    const Bytes req = HexBytes("01 03 00 00 00 02 C4 0B");
    Bytes good = HexBytes("01 03 04 00 FA 01 2C DA 4F");
    Bytes badCrc = good;
    // Flipping the lowest bit of the CRC's high byte keeps the frame whole, so only the CRC
    // comparison can refuse it.
    badCrc.back() ^= 1;
    Bytes trailing = good;
    // The reply's length comes from its byte count, 3 + 4 + 2 = 9, so a byte after that is never
    // read and the frame still checks with frameLen 9.
    trailing.push_back(0x55);
    // exception is the code the check should report in r.exception; it stays 0 in every case that
    // is not a clean exception frame, including one whose CRC fails.
    struct Case {
        const char* name;
        Bytes reply;
        ReplyStatus status;
        int exception;
    } cases[] = {
        {"good", good, ReplyStatus::Ok, 0},
        {"a stray byte after the frame", trailing, ReplyStatus::Ok, 0},
        {"nothing", Bytes(), ReplyStatus::NoReply, 0},
        {"four bytes", HexBytes("01 03 04 00"), ReplyStatus::Short, 0},
        {"cut in its data", Bytes(good.begin(), good.begin() + 7), ReplyStatus::Short, 0},
        {"bad CRC", badCrc, ReplyStatus::BadCrc, 0},
        {"other address", WithCrc("02 03 04 00 FA 01 2C"), ReplyStatus::BadAddress, 0},
        {"other function", WithCrc("01 04 04 00 FA 01 2C"), ReplyStatus::BadFunction, 0},
        {"exception", HexBytes("01 83 02 C0 F1"), ReplyStatus::Exception, 2},
        {"exception with a bad CRC", HexBytes("01 83 02 C0 F2"), ReplyStatus::BadCrc, 0},
        {"one register instead of two", HexBytes("01 03 02 00 FA 38 07"), ReplyStatus::BadCount, 0},
    };
    for (const Case& c : cases) {
        // An empty reply is passed as a null pointer with length 0, so NoReply is tested on null
        // rather than on whatever data() gives an empty vector.
        qx::MbReply r = qx::MbCheckRtu(c.reply.empty() ? nullptr : c.reply.data(), (int)c.reply.size(),
                                       req.data(), (int)req.size());
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.exception, c.exception) << c.name;
        // Only an Ok reply exposes data: frameLen counts address, function, count, four data bytes
        // and CRC (9), and dataLen counts the data alone (4).
        if (r.ok()) {
            EXPECT_EQ(r.frameLen, 9) << c.name;
            EXPECT_EQ(r.dataLen, 4) << c.name;
            // Word(i) joins bytes 2i and 2i+1 high byte first: 00 FA gives 250 and 01 2C gives
            // 300.
            EXPECT_EQ(r.Word(0), 250) << c.name;
            EXPECT_EQ(r.Word(1), 300) << c.name;
            // Word(2) would start at byte 4, past dataLen 4, and reads as 0 instead of beyond the
            // data.
            EXPECT_EQ(r.Word(2), 0) << c.name << ": beyond the data";
        } else {
            // Every refused reply leaves dataLen at 0, so a caller that skips the status still
            // reads no data from it.
            EXPECT_EQ(r.dataLen, 0) << c.name;
        }
    }
}

TEST(MbCheckRtu, WritesCoilsAndOtherFunctions)
{
    // dataLen is what the check should expose: 4 for an echoed single or multiple write (address
    // and value or count), the byte count for coils, and 0 on any refusal.
    struct Case {
        const char* name;
        Bytes request;
        Bytes reply;
        ReplyStatus status;
        int dataLen;
    } cases[] = {
        {"single register echoed", WithCrc("01 06 00 10 00 01"), WithCrc("01 06 00 10 00 01"),
         ReplyStatus::Ok, 4},
        {"single register, other value", WithCrc("01 06 00 10 00 01"), WithCrc("01 06 00 10 00 02"),
         ReplyStatus::BadEcho, 0},
        {"single register, exception", WithCrc("02 06 00 10 00 01"), WithCrc("02 86 03"),
         ReplyStatus::Exception, 0},
        {"multiple registers", WithCrc("01 10 00 01 00 02 04 00 0A 00 0B"),
         HexBytes("01 10 00 01 00 02 10 08"), ReplyStatus::Ok, 4},
        {"multiple registers, other count", WithCrc("01 10 00 01 00 02 04 00 0A 00 0B"),
         WithCrc("01 10 00 01 00 03"), ReplyStatus::BadEcho, 0},
        {"multiple registers, cut", WithCrc("01 10 00 01 00 02 04 00 0A 00 0B"),
         HexBytes("01 10 00 01 00 02 10"), ReplyStatus::Short, 0},
        {"ten coils in two bytes", WithCrc("01 01 00 00 00 0A"), WithCrc("01 01 02 05 01"),
         ReplyStatus::Ok, 2},
        {"ten coils in one byte", WithCrc("01 01 00 00 00 0A"), WithCrc("01 01 01 05"),
         ReplyStatus::BadCount, 0},
        {"report id, taken as it came", WithCrc("01 11"), HexBytes("01 11 03 41 42 FF DD 79"),
         ReplyStatus::Ok, 4},
        {"report id, bad CRC", WithCrc("01 11"), HexBytes("01 11 03 41 42 FF DD 7A"),
         ReplyStatus::BadCrc, 0},
    };
    // Each case pairs its own request with its reply, because what is compared (echo, coil byte
    // count, nothing at all) depends on the request's function.
    for (const Case& c : cases) {
        qx::MbReply r = qx::MbCheckRtu(c.reply.data(), (int)c.reply.size(), c.request.data(),
                                       (int)c.request.size());
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.dataLen, c.dataLen) << c.name;
    }
    // Ten coils need (10 + 7) / 8 = 2 data bytes, which is why the one-byte reply above is
    // BadCount.
    Bytes coils = WithCrc("01 01 02 05 01");
    Bytes req = WithCrc("01 01 00 00 00 0A");
    qx::MbReply r = qx::MbCheckRtu(coils.data(), (int)coils.size(), req.data(), (int)req.size());
    std::string bits;
    // Bit(i) takes bit i % 8 of data byte i / 8, lowest bit first: 05 sets bits 0 and 2, 01 sets
    // bit 8, giving 1010000010000000.
    for (int i = 0; i < 16; i++)
        bits += r.Bit(i) ? '1' : '0';
    EXPECT_EQ(bits, "1010000010000000");
}

TEST(MbCheckRtu, RequestsThatCannotBeCheckedAgainst)
{
    // A valid one-register read reply; only the request varies below.
    Bytes reply = HexBytes("01 03 02 00 FA 38 07");
    Bytes shortRead = HexBytes("01 03 00 00");  // a read request without its count
    // Without a request, or with a read request that stops before its count, there is no expected
    // byte count, so the check refuses the call instead of judging the reply.
    EXPECT_EQ(qx::MbCheckRtu(reply.data(), 7, nullptr, 8).status, ReplyStatus::BadArgument);
    EXPECT_EQ(qx::MbCheckRtu(reply.data(), 7, shortRead.data(), 4).status, ReplyStatus::BadArgument);
}

// The optional last argument overrides the byte count the reply must carry; -1 keeps the standard
// (count + 7) / 8.
TEST(MbCheckRtu, ByteCountOfADeviceThatAnswersOneBytePerInput)
{
    // Function 2, 10 inputs: the standard reply carries 2 bytes, this device one per input.
    const Bytes req = WithCrc("01 02 00 10 00 0A");
    // Byte count 0A and ten data bytes, one per input, against the standard two bytes for ten
    // inputs.
    const Bytes perInput = WithCrc("01 02 0A 01 00 01 00 00 00 00 00 00 01");
    const Bytes standard = WithCrc("01 02 02 05 02");
    struct Case {
        const char* name;
        Bytes reply;
        int dataBytes;
        ReplyStatus status;
    } const cases[] = {
        {"one byte per input, asked so", perInput, 10, ReplyStatus::Ok},
        {"one byte per input, standard asked", perInput, -1, ReplyStatus::BadCount},
        {"standard reply, one per input asked", standard, 10, ReplyStatus::BadCount},
        {"standard reply, standard asked", standard, -1, ReplyStatus::Ok},
        {"one byte per input, cut before its CRC", Bytes(perInput.begin(), perInput.end() - 3), 10,
         ReplyStatus::Short},
        {"exception", WithCrc("01 82 02"), 10, ReplyStatus::Exception},
    };
    // The same request is judged with the expected byte count each case asks for, so each reply is
    // Ok only under its matching rule.
    for (const Case& c : cases) {
        qx::MbReply r = qx::MbCheckRtu(c.reply.data(), (int)c.reply.size(), req.data(),
                                       (int)req.size(), c.dataBytes);
        EXPECT_EQ(r.status, c.status) << c.name;
        if (r.ok()) {
            // dataLen follows the rule asked: 10 with one byte per input, 2 with the standard
            // count.
            EXPECT_EQ(r.dataLen, c.dataBytes < 0 ? 2 : c.dataBytes) << c.name;
        }
    }
    // MbReplyLength uses the same rule: 3 + 10 + 2 = 15 bytes with one per input, 3 + 2 + 2 = 7
    // for the standard reply.
    EXPECT_EQ(qx::MbReplyLength(req.data(), (int)req.size(), MbFraming::Rtu, 10), 15);
    EXPECT_EQ(qx::MbReplyLength(req.data(), (int)req.size(), MbFraming::Rtu), 7);
}

// ------------------------------------------------------------------ Modbus TCP
TEST(MbCheckTcp, ReadOfTwoRegisters)
{
    // The TCP request: transaction 00 07, protocol 00 00, length 6 covering unit and PDU, unit 1,
    // then the same read of two registers.
    const Bytes req = HexBytes("00 07 00 00 00 06 01 03 00 00 00 02");
    struct Case {
        const char* name;
        const char* reply;
        ReplyStatus status;
        int exception;
    } cases[] = {
        {"good", "00 07 00 00 00 07 01 03 04 00 FA 01 2C", ReplyStatus::Ok, 0},
        {"other transaction", "00 08 00 00 00 07 01 03 04 00 FA 01 2C", ReplyStatus::BadHeader, 0},
        {"protocol 1", "00 07 00 01 00 07 01 03 04 00 FA 01 2C", ReplyStatus::BadHeader, 0},
        {"length beyond what arrived", "00 07 00 00 00 08 01 03 04 00 FA 01 2C", ReplyStatus::Short, 0},
        {"length short of the byte count", "00 07 00 00 00 06 01 03 04 00 FA 01", ReplyStatus::BadCount, 0},
        {"length field 2", "00 07 00 00 00 02 01 03 04", ReplyStatus::BadCount, 0},
        {"other unit", "00 07 00 00 00 07 02 03 04 00 FA 01 2C", ReplyStatus::BadAddress, 0},
        {"other function", "00 07 00 00 00 07 01 04 04 00 FA 01 2C", ReplyStatus::BadFunction, 0},
        {"one register", "00 07 00 00 00 05 01 03 02 00 FA", ReplyStatus::BadCount, 0},
        {"exception", "00 07 00 00 00 03 01 83 02", ReplyStatus::Exception, 2},
        {"eight bytes", "00 07 00 00 00 07 01 03", ReplyStatus::Short, 0},
    };
    for (const Case& c : cases) {
        // Each reply is parsed from its text case by case, so the cases stay readable and carry no
        // CRC.
        Bytes reply = HexBytes(c.reply);
        qx::MbReply r = qx::MbCheckTcp(reply.data(), (int)reply.size(), req.data(), (int)req.size());
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.exception, c.exception) << c.name;
        if (r.ok()) {
            EXPECT_EQ(r.Word(0), 250);
            EXPECT_EQ(r.Word(1), 300);
            EXPECT_EQ(r.frameLen, 13);
        }
    }
    // A write of one register: the reply echoes it.
    Bytes wreq = HexBytes("00 09 00 00 00 06 05 06 00 10 00 01");
    // A single-register write is answered by the request itself, header included.
    Bytes echo = wreq;
    EXPECT_EQ(qx::MbCheckTcp(echo.data(), 12, wreq.data(), 12).status, ReplyStatus::Ok);
    // Byte 11 is the low byte of the value written; changing it from 01 to 02 is enough to refuse
    // the echo.
    echo[11] = 2;
    EXPECT_EQ(qx::MbCheckTcp(echo.data(), 12, wreq.data(), 12).status, ReplyStatus::BadEcho);
}

// ------------------------------------------------------------------ Modbus exchange
std::vector<int>& g_sleeps = qxtest::Sleeps();
using qxtest::RecordSleep;

class Exchange : public ::testing::Test {
protected:
    // Runs once per TEST_F, not per table case, so the tests clear g_sleeps again inside their
    // loops.
    void SetUp() override
    {
        g_sleeps.clear();
        qx::SetSleepHook(RecordSleep);
    }
    // The hook is removed so later tests do not record into a log this fixture no longer clears.
    void TearDown() override { qx::SetSleepHook(nullptr); }
};

TEST_F(Exchange, ModbusRtuRead)
{
    const Bytes good = HexBytes("01 03 04 00 FA 01 2C DA 4F");
    struct Case {
        const char* name;
        std::vector<Bytes> chunks;  // empty: silence
        Bytes stale;                // waiting before the request
        // shortWrite of -1 lets the whole request go out; 0 or more makes the channel accept only
        // that many bytes.
        int shortWrite;
        ReplyStatus status;
    } cases[] = {
        {"good", {good}, {}, -1, ReplyStatus::Ok},
        {"split across reads", {HexBytes("01 03"), HexBytes("04 00 FA"), HexBytes("01 2C DA 4F")}, {}, -1,
         ReplyStatus::Ok},
        {"stale bytes are purged first", {good}, HexBytes("01 03 04 00 00"), -1, ReplyStatus::Ok},
        {"exception", {HexBytes("01 83 02 C0 F1")}, {}, -1, ReplyStatus::Exception},
        {"silence", {}, {}, -1, ReplyStatus::NoReply},
        {"short reply", {Bytes(good.begin(), good.begin() + 6)}, {}, -1, ReplyStatus::Short},
        {"bad CRC", {HexBytes("01 03 04 00 FA 01 2C DA 4E")}, {}, -1, ReplyStatus::BadCrc},
        {"short write", {}, {}, 4, ReplyStatus::WriteFailed},
    };
    for (const Case& c : cases) {
        // A fresh channel per case keeps written requests, purges and queued bytes from leaking
        // between cases.
        ScriptChannel ch;
        if (!c.stale.empty())
            ch.Inject(c.stale);
        if (c.shortWrite >= 0)
            ch.ShortWrite(c.shortWrite);
        else
            ch.ReplyChunks(c.chunks);
        g_sleeps.clear();
        uint8_t rx[256];
        // A read of two registers from address 0 of unit 1, function 3, with a 50 ms wait after
        // the write; this is the same request MbCheckRtu checked above.
        qx::MbReply r = qx::MbRead(&ch, MbFraming::Rtu, 0, 1, 3, 0, 2, rx, sizeof rx, 50);
        EXPECT_EQ(r.status, c.status) << c.name;
        // Exactly one request goes out whatever the outcome: a failed reply is not retried here.
        ASSERT_EQ(ch.Written().size(), 1u) << c.name;
        EXPECT_EQ(Hex(ch.Written()[0]), "01 03 00 00 00 02 C4 0B") << c.name;
        // One purge before the write discards the stale bytes, which is why the stale case still
        // parses the good reply.
        EXPECT_EQ(ch.Purges(), 1) << c.name;
        // The wait follows only a complete write; a short write returns WriteFailed before any
        // sleep.
        EXPECT_EQ(g_sleeps, c.shortWrite >= 0 ? std::vector<int>() : std::vector<int>{50}) << c.name;
        if (c.shortWrite < 0) {
            // The first read asks for the whole expected reply, 3 + 4 + 2 = 9 bytes, as computed
            // from the request; later reads ask for the rest.
            EXPECT_EQ(ch.ReadLengths()[0], 9) << c.name << ": asks for the reply's length";
        }
        if (r.ok()) {
            EXPECT_EQ(r.Word(1), 300) << c.name;
        }
    }
}

TEST_F(Exchange, ModbusTcpReadAndWrite)
{
    ScriptChannel ch;
    ch.SetType(0x200000);
    ch.ReplyChunks({HexBytes("00 07 00 00 00 07 01"), HexBytes("03 04 00 FA 01 2C")});
    uint8_t rx[64];
    // With 0x10007 passed, the request written carries transaction 00 07, and a wait of 0 records
    // no sleep.
    qx::MbReply r = qx::MbRead(&ch, MbFraming::Tcp, 0x10007, 1, 3, 0, 2, rx, sizeof rx, 0);
    EXPECT_EQ(r.status, ReplyStatus::Ok);
    EXPECT_EQ(Hex(ch.Written()[0]), "00 07 00 00 00 06 01 03 00 00 00 02");
    EXPECT_EQ(r.Word(0), 250);
    EXPECT_TRUE(g_sleeps.empty());

    // A write through the general exchange: the reply must echo it.
    const Bytes wreq = WithCrc("01 06 00 10 00 01");
    ScriptChannel rtu;
    // Two replies are queued: an exact echo for the first exchange, then one whose value is 00 00
    // instead of 00 01 for the second.
    rtu.Reply(wreq);
    rtu.Reply(WithCrc("01 06 00 10 00 00"));
    // MbExchange sends a request the caller built and checks the reply against it just as
    // MbCheckRtu would.
    EXPECT_EQ(qx::MbExchange(&rtu, MbFraming::Rtu, wreq.data(), (int)wreq.size(), rx, sizeof rx, 0).status,
              ReplyStatus::Ok);
    EXPECT_EQ(qx::MbExchange(&rtu, MbFraming::Rtu, wreq.data(), (int)wreq.size(), rx, sizeof rx, 0).status,
              ReplyStatus::BadEcho);
}

// A vendor function's reply, whose length its request does not tell, in pieces: gathered until
// it makes a frame (RTU: its CRC checks; TCP: the length its header gives), never taken from
// its first read; a frame whose CRC never checks is judged on what came.
TEST_F(Exchange, ModbusReplyOfAVendorFunctionInPieces)
{
    // Function 41 is not one whose reply length the request gives, so the reply must be gathered
    // until it forms a frame.
    const Bytes req = WithCrc("01 41 00 10 00 02");
    const Bytes rtu = WithCrc("01 41 04 00 FA 01 2C");
    struct Case {
        const char* name;
        MbFraming framing;
        int type;
        Bytes request;
        std::vector<Bytes> chunks;
        ReplyStatus status;
        int dataLen;
    } cases[] = {
        {"rtu whole", MbFraming::Rtu, 0x100001, req, {rtu}, ReplyStatus::Ok, 5},
        {"rtu in pieces", MbFraming::Rtu, 0x100001, req,
         {Bytes(rtu.begin(), rtu.begin() + 3), Bytes(rtu.begin() + 3, rtu.begin() + 6), Bytes(rtu.begin() + 6, rtu.end())},
         ReplyStatus::Ok, 5},
        {"rtu silence", MbFraming::Rtu, 0x100001, req, {}, ReplyStatus::NoReply, 0},
        {"tcp in pieces", MbFraming::Tcp, 0x200000, HexBytes("00 05 00 00 00 06 01 41 00 10 00 02"),
         {HexBytes("00 05 00 00 00 07 01 41"), HexBytes("04 00 FA 01 2C")}, ReplyStatus::Ok, 5},
    };
    for (const Case& c : cases) {
        ScriptChannel ch;
        ch.SetType(c.type);
        // Silence queues nothing, so the exchange sees no byte at all and reports NoReply rather
        // than Short.
        if (c.chunks.empty())
            ch.Silence();
        else
            ch.ReplyChunks(c.chunks);
        uint8_t rx[64];
        const qx::MbReply r = qx::MbExchange(&ch, c.framing, c.request.data(), (int)c.request.size(), rx, sizeof rx, 0);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.dataLen, c.dataLen) << c.name;
        if (r.ok()) {
            EXPECT_EQ(r.Word(1), 0xFA01) << c.name;
        }
    }
    // A frame whose CRC does not check: what came is judged, and refused.
    ScriptChannel ch;
    Bytes bad = rtu;
    // Inverting the CRC's last byte means no prefix of the gathered bytes ever checks, so once the
    // channel falls silent the whole of what came is judged.
    bad.back() ^= 0xFF;
    ch.ReplyChunks({Bytes(bad.begin(), bad.begin() + 3), Bytes(bad.begin() + 3, bad.end())});
    uint8_t rx[64];
    EXPECT_EQ(qx::MbExchange(&ch, MbFraming::Rtu, req.data(), (int)req.size(), rx, sizeof rx, 0).status,
              ReplyStatus::BadCrc);
}

TEST_F(Exchange, ModbusBadArgumentsAndClosedChannel)
{
    ScriptChannel ch;
    uint8_t rx[16];
    const Bytes req = HexBytes("01 03 00 00 00 01 84 0A");
    // Each null argument is refused before anything is written, as the next check confirms.
    EXPECT_EQ(qx::MbExchange(nullptr, MbFraming::Rtu, req.data(), 8, rx, 16, 0).status,
              ReplyStatus::BadArgument);
    EXPECT_EQ(qx::MbExchange(&ch, MbFraming::Rtu, nullptr, 8, rx, 16, 0).status, ReplyStatus::BadArgument);
    EXPECT_EQ(qx::MbExchange(&ch, MbFraming::Rtu, req.data(), 8, nullptr, 16, 0).status,
              ReplyStatus::BadArgument);
    EXPECT_TRUE(ch.Written().empty());
    // A closed channel fails the write itself, which reports WriteFailed rather than NoReply.
    ch.SetOpen(false);
    EXPECT_EQ(qx::MbExchange(&ch, MbFraming::Rtu, req.data(), 8, rx, 16, 0).status,
              ReplyStatus::WriteFailed);
    // A reply longer than the buffer cannot be whole.
    ScriptChannel big;
    // Ten registers need 3 + 20 + 2 = 25 bytes, more than rx's 16, so the reply can never be whole
    // in the buffer.
    big.Reply(HexBytes("01 03 14 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0A 00 00"));
    EXPECT_EQ(qx::MbRead(&big, MbFraming::Rtu, 0, 1, 3, 0, 10, rx, sizeof rx, 0).status,
              ReplyStatus::Short);
}

TEST_F(Exchange, ModbusReadAsksForTheCountGivenAndRefusesAnAddressBeyondOneByte)
{
    ScriptChannel ch;
    ch.Reply(WithCrc("07 02 03 01 00 01"));
    uint8_t rx[32];
    // Function 2 from address 0x11 of unit 7, three inputs, with the last argument asking three
    // data bytes, one per input.
    qx::MbReply r = qx::MbRead(&ch, MbFraming::Rtu, 0, 7, 2, 0x11, 3, rx, sizeof rx, 0, 3);
    EXPECT_EQ(r.status, ReplyStatus::Ok);
    // 3 + 3 + 2 = 8: the first read is sized from the data byte count given, not from the standard
    // rule.
    EXPECT_EQ(ch.ReadLengths()[0], 8) << "asks for the reply of three data bytes";
    // The data bytes are 01 00 01, so data[2] is the third input.
    EXPECT_EQ(r.data[2], 1);

    // Unit 256 is not unit 0, nor 257 unit 1: nothing goes out.
    for (int address : {-1, 256, 257, 0x10001}) {
        ScriptChannel idle;
        EXPECT_EQ(qx::MbRead(&idle, MbFraming::Rtu, 0, address, 3, 0, 1, rx, sizeof rx, 0).status,
                  ReplyStatus::AddressTooWide) << address;
        EXPECT_EQ(qx::MbRead(&idle, MbFraming::Tcp, 0, address, 3, 0, 1, rx, sizeof rx, 0).status,
                  ReplyStatus::AddressTooWide) << address;
        EXPECT_TRUE(idle.Written().empty()) << address;
        EXPECT_EQ(idle.Purges(), 0) << address;
    }
    EXPECT_TRUE(qx::AddrFits(0));
    EXPECT_TRUE(qx::AddrFits(255));
}

// ------------------------------------------------------------------ YD/T 1363
std::string Yd(const std::string& head8, const std::string& info)
{
    uint8_t buf[600];
    // head8 holds VER, ADR, CID1 and CID2 as hex pairs in that order; TE_CmdPack takes VER, CID1,
    // CID2 then ADR, so the offsets below reorder them.
    Bytes raw = HexBytes(info);
    // TE_CmdPack writes the same frame shape as a reply: CID2 stands where RTN is.
    int n = TE_CmdPack(buf, (int)CBufHelper::HexVal(head8.c_str(), 2),
                       (int)CBufHelper::HexVal(head8.c_str() + 4, 2),
                       (int)CBufHelper::HexVal(head8.c_str() + 6, 2),
                       (int)CBufHelper::HexVal(head8.c_str() + 2, 2), raw.data(), (int)raw.size(), '~', '\r');
    // TE_CmdPack returns the frame's length, so the string holds exactly the frame with SOI and
    // EOI.
    return std::string(reinterpret_cast<char*>(buf), (size_t)n);
}

TEST(YdCheck, Replies)
{
    const std::string good = Yd("21012A00", "00FA012C");
    // 26 characters: SOI, the 8-character head, the 4-character LENGTH, 8 INFO characters, 4
    // CHKSUM characters and EOI.
    ASSERT_EQ(good, "~21012A00800800FA012CFBDC\r");
    std::string lower = good;
    // Replaces the four CHKSUM characters, which start five from the end, with the same value in
    // lower case.
    lower.replace(good.size() - 5, 4, "fbdc");
    std::string lowerInfo = good;
    // Character 16 is the A of 00FA inside INFO, which runs from character 13 to 20.
    lowerInfo[16] = 'a';
    std::string badChk = good;
    // The last CHKSUM character before EOI, C, becomes D.
    badChk[good.size() - 2] = 'D';
    std::string badL = good;
    // Character 9 is the first of the LENGTH field, so its LCHKSUM no longer matches.
    badL[9] = '9';
    std::string noCr = good;
    noCr.back() = '0';
    // A unit sends blanks for a value it does not have: INFO may hold them, no other field.
    const std::string blankInfo = qxtest::YdFrame("21012A00", "00FA 12C");
    // Built by the helper with a valid CHKSUM, then one CHKSUM character is blanked, so only the
    // blank can refuse it.
    std::string blankChk = qxtest::YdFrame("21012A00", "00FA012C");
    blankChk[good.size() - 3] = ' ';
    const std::string blankHead = qxtest::YdFrame("21 12A00", "00FA012C");
    struct Case {
        const char* name;
        std::string reply;
        // need is how many characters from the frame's start the caller will use; adr -1 skips the
        // address comparison.
        int need, adr;
        ReplyStatus status;
        // rtn is -1 while the frame itself is refused and the frame's RTN once it parses, 0 for
        // good.
        int rtn;
    } cases[] = {
        {"good", good, 0, -1, ReplyStatus::Ok, 0},
        {"covers its INFO", good, 13 + 8, -1, ReplyStatus::Ok, 0},
        {"a field past the INFO", good, 13 + 8 + 1, -1, ReplyStatus::NotCovered, 0},
        {"the same ADR", good, 0, 1, ReplyStatus::Ok, 0},
        {"another ADR", good, 0, 2, ReplyStatus::BadAddress, 0},
        {"characters after the CR", good + "~2", 21, -1, ReplyStatus::Ok, 0},
        {"RTN 04", Yd("21012A04", ""), 0, -1, ReplyStatus::ReturnCode, 4},
        {"lower-case CHKSUM", lower, 0, -1, ReplyStatus::BadFrame, -1},
        {"lower-case INFO", lowerInfo, 0, -1, ReplyStatus::BadFrame, -1},
        {"wrong CHKSUM", badChk, 0, -1, ReplyStatus::BadChecksum, -1},
        {"wrong LCHKSUM", badL, 0, -1, ReplyStatus::BadLength, -1},
        {"no EOI", noCr, 0, -1, ReplyStatus::BadFrame, -1},
        {"a blank in the INFO", blankInfo, 21, -1, ReplyStatus::Ok, 0},
        {"a blank in the CHKSUM", blankChk, 0, -1, ReplyStatus::BadFrame, -1},
        {"a blank in the head", blankHead, 0, -1, ReplyStatus::BadFrame, -1},
        {"no SOI", "#" + good.substr(1), 0, -1, ReplyStatus::BadFrame, -1},
        {"seventeen characters", good.substr(0, 17), 0, -1, ReplyStatus::Short, -1},
        {"cut inside the INFO", good.substr(0, 20), 0, -1, ReplyStatus::Short, -1},
        {"nothing", "", 0, -1, ReplyStatus::NoReply, -1},
    };
    for (const Case& c : cases) {
        // The string's characters are passed as bytes, since the frame is ASCII text.
        qx::YdReply r = qx::YdCheck(reinterpret_cast<const uint8_t*>(c.reply.data()), (int)c.reply.size(),
                                    c.need, c.adr);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.rtn, c.rtn) << c.name;
        if (r.ok()) {
            // Every Ok case is the same 26-character frame with eight INFO characters from ADR 01.
            EXPECT_EQ(r.infoLen, 8) << c.name;
            EXPECT_EQ(r.frameLen, 26) << c.name;
            EXPECT_EQ(r.adr, 1) << c.name;
        }
    }
}

// kYdSkipSums leaves out only CHKSUM and LCHKSUM: framing, case, RTN and coverage are still
// judged, so a skipped sum can expose the next fault in order.
TEST(YdCheck, SumsLeftOutForUnitsThatSendThemWrong)
{
    // Only the two sums are left out: the frame, its RTN and the coverage still count.
    const std::string good = Yd("21012A00", "00FA012C");
    std::string badChk = good;
    badChk[good.size() - 2] = 'D';
    std::string badL = good;
    badL[9] = '9';
    struct Case {
        const char* name;
        std::string reply;
        int need;
        ReplyStatus plain, skipped;
    } cases[] = {
        {"good", good, 21, ReplyStatus::Ok, ReplyStatus::Ok},
        {"wrong CHKSUM", badChk, 21, ReplyStatus::BadChecksum, ReplyStatus::Ok},
        {"wrong LCHKSUM", badL, 21, ReplyStatus::BadLength, ReplyStatus::Ok},
        {"wrong CHKSUM, RTN 04", Yd("21012A04", "").substr(0, 13) + "0000\r", 0,
         ReplyStatus::BadChecksum, ReplyStatus::ReturnCode},
        {"wrong CHKSUM, a field past the INFO", badChk, 22, ReplyStatus::BadChecksum,
         ReplyStatus::NotCovered},
        {"no SOI", "#" + good.substr(1), 0, ReplyStatus::BadFrame, ReplyStatus::BadFrame},
        {"lower case", good.substr(0, 16) + "a" + good.substr(17), 0, ReplyStatus::BadFrame,
         ReplyStatus::BadFrame},
        {"no EOI", good.substr(0, good.size() - 1) + "0", 0, ReplyStatus::BadFrame,
         ReplyStatus::BadFrame},
        {"cut inside the INFO", good.substr(0, 20), 0, ReplyStatus::Short, ReplyStatus::Short},
    };
    for (const Case& c : cases) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(c.reply.data());
        // Each reply is checked twice, plain and with the sums skipped, to show which refusals the
        // flag removes.
        EXPECT_EQ(qx::YdCheck(p, (int)c.reply.size(), c.need).status, c.plain) << c.name;
        EXPECT_EQ(qx::YdCheck(p, (int)c.reply.size(), c.need, -1, qx::kYdSkipSums).status, c.skipped)
            << c.name;
    }
}

TEST_F(Exchange, YdKeepInputLeavesOutThePurge)
{
    ScriptChannel ch;
    // The reply is queued before the exchange; with the flag the channel is not purged, so it is
    // still there to read.
    ch.Reply(TextBytes(Yd("21012A00", "00")));
    uint8_t req[32], rx[64];
    // TE_CmdPack takes VER, CID1, CID2, ADR and the INFO; no INFO here.
    int n = TE_CmdPack(req, 0x21, 0x2A, 0x42, 1, nullptr, 0, '~', '\r');
    EXPECT_TRUE(qx::YdExchange(&ch, req, n, rx, sizeof rx, 0, 15, qx::kYdKeepInput).ok());
    // kYdKeepInput is what leaves the purge out; without it one purge precedes the write.
    EXPECT_EQ(ch.Purges(), 0);
}

TEST_F(Exchange, YdRequests)
{
    const std::string good = Yd("21012A00", "00FA012C");
    struct Case {
        const char* name;
        std::vector<std::string> chunks;  // empty: silence
        int need;
        int replySize;
        ReplyStatus status;
    } cases[] = {
        {"good", {good}, 21, 512, ReplyStatus::Ok},
        {"split across reads", {good.substr(0, 5), good.substr(5, 12), good.substr(17)}, 21, 512,
         ReplyStatus::Ok},
        {"silence", {}, 0, 512, ReplyStatus::NoReply},
        {"lower-case CHKSUM", {good.substr(0, 21) + "fbdc\r"}, 0, 512, ReplyStatus::BadFrame},
        {"RTN 02", {Yd("21012A02", "")}, 0, 512, ReplyStatus::ReturnCode},
        {"fields beyond the INFO", {good}, 59 + 4, 512, ReplyStatus::NotCovered},
        {"reply buffer too small", {good}, 0, 20, ReplyStatus::Short},
    };
    for (const Case& c : cases) {
        ScriptChannel ch;
        // Injected bytes sit on the channel before the request and must be purged, or they would
        // precede the reply's SOI.
        ch.Inject(TextBytes("~stale"));
        std::vector<Bytes> chunks;
        for (const std::string& s : c.chunks)
            chunks.push_back(TextBytes(s));
        ch.ReplyChunks(chunks);
        g_sleeps.clear();
        // Filled with EE so the check at rx[received] proves the request wrote a 0 there rather
        // than finding one already present.
        std::vector<uint8_t> rx((size_t)c.replySize, 0xEE);
        // VER 21, ADR 1, CID1 2A, CID2 42, no INFO, a 200 ms wait after the write, and need from
        // the case.
        qx::YdReply r = qx::YdRequest(&ch, 0x21, 1, 0x2A, 0x42, nullptr, 0, rx.data(), c.replySize, 200,
                                      c.need);
        EXPECT_EQ(r.status, c.status) << c.name;
        ASSERT_EQ(ch.Written().size(), 1u) << c.name;
        // The request written is the same frame Yd builds with CID2 42 in the place of RTN.
        EXPECT_EQ(std::string(ch.Written()[0].begin(), ch.Written()[0].end()), Yd("21012A42", ""))
            << c.name;
        EXPECT_EQ(ch.Purges(), 1) << c.name;
        // The wait is recorded in every case, since each write here is whole.
        EXPECT_EQ(g_sleeps, std::vector<int>{200}) << c.name;
        EXPECT_EQ(rx[(size_t)r.received], 0) << c.name << ": terminated after what was read";
        if (r.ok()) {
            // Characters 17 to 20 are the last four of INFO, 012C.
            EXPECT_EQ(CBufHelper::HexVal(rx.data() + 17, 4), 0x012Cu) << c.name;
        }
    }
}

TEST_F(Exchange, YdRefusals)
{
    ScriptChannel ch;
    uint8_t rx[64];
    std::vector<uint8_t> info(256, 0x11);
    // 256 bytes of INFO are refused before the write, so nothing is sent.
    EXPECT_EQ(qx::YdRequest(&ch, 0x21, 1, 0x2A, 0x42, info.data(), 256, rx, sizeof rx, 0, 0).status,
              ReplyStatus::BadArgument);
    EXPECT_TRUE(ch.Written().empty());
    EXPECT_EQ(qx::YdRequest(nullptr, 0x21, 1, 0x2A, 0x42, nullptr, 0, rx, sizeof rx, 0, 0).status,
              ReplyStatus::BadArgument);
    // The channel takes only 10 bytes of the request, so the write fails before any reply is read.
    ch.ShortWrite(10);
    EXPECT_EQ(qx::YdRequest(&ch, 0x21, 1, 0x2A, 0x42, nullptr, 0, rx, sizeof rx, 0, 0).status,
              ReplyStatus::WriteFailed);
}

}  // namespace

// YdRequest builds its frame too: an ADR that does not fit its byte sends nothing, 255 is
// the last one sent. Wider fields take wider addresses.
TEST(AddressFit, YdRequestRefusesAnAdrBeyondOneByte)
{
    struct Case {
        int addr;
        bool sent;
    } cases[] = {{0, true}, {1, true}, {255, true}, {256, false}, {65537, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addr);
        // AddrFits with no width judges one byte, the width of YdRequest's ADR field.
        EXPECT_EQ(c.sent, qx::AddrFits(c.addr));
        uint8_t rx[64];
        ScriptChannel ch;
        qx::YdReply y = qx::YdRequest(&ch, 0x21, c.addr, 0x2A, 0x42, nullptr, 0, rx, sizeof rx, 0, 0);
        // The refusal happens before the write, so a refused ADR leaves the channel with no
        // request and no purge.
        ASSERT_EQ(c.sent ? 1u : 0u, ch.Written().size());
        if (!c.sent) {
            EXPECT_EQ(ReplyStatus::AddressTooWide, y.status);
            EXPECT_EQ(0, ch.Purges());
        }
    }
    // With a width of 16, 65535 is the last address that fits.
    EXPECT_TRUE(qx::AddrFits(65535, 16));
    EXPECT_FALSE(qx::AddrFits(65536, 16));
}

// ------------------------------------------------------------------ vendor byte frames
namespace {
// A frame whose second byte gives its whole length.
int LengthInSecond(const uint8_t* d, int have)
{
    // Until two bytes are in, it asks for two; then the second byte's value is the whole frame's
    // length, e.g. AA 04 01 02 gives 4.
    return have < 2 ? 2 : d[1];
}
}  // namespace

// The mark a channel leaves after a request without a valid reply is its own: a channel of
// another line made where one that went away was (its type code or description differs) has
// nothing to settle, and its first request reads nothing before it goes out.
TEST_F(Exchange, AChannelMadeWhereAnUnsettledOneWasHasNothingToSettle)
{
    struct Case {
        const char* name;
        int type;
        const char* note;
        bool unsettled;
    } cases[] = {
        {"the same channel", 0x100001, "ttyS1:9600,N,8,1", true},
        {"another port", 0x100002, "ttyS2:9600,N,8,1", false},
        {"another line on the same port", 0x100001, "pts/11:9600,N,8,1", false},
        {"a network link", 0x200001, "NET 502 10.0.0.5:502", false},
    };
    // A valid reply queued after the failed read, so the next read succeeds and settles the line.
    const Bytes good = HexBytes("01 03 04 08 FE 08 FF DE 23");
    for (const Case& c : cases) {
        ScriptChannel ch;
        ch.SetNote("ttyS1:9600,N,8,1");
        ch.Silence();
        uint8_t rx[64];
        // A read that meets silence leaves the line unsettled.
        EXPECT_FALSE(qx::MbRead(&ch, qx::MbFraming::Rtu, 0, 1, 3, 0, 2, rx, sizeof rx, 0).ok()) << c.name;
        ASSERT_TRUE(qx::LineUnsettled(&ch)) << c.name;
        // Changing the type code or the description makes the same object look like another line,
        // which the mark is not carried to.
        ch.SetType(c.type);
        ch.SetNote(c.note);
        EXPECT_EQ(c.unsettled, qx::LineUnsettled(&ch)) << c.name;
        // The read count before the second exchange, so ReadTimeouts()[reads] is that exchange's
        // first read.
        const int reads = ch.Reads();
        ch.Reply(good);
        EXPECT_TRUE(qx::MbRead(&ch, qx::MbFraming::Rtu, 0, 1, 3, 0, 2, rx, sizeof rx, 0).ok()) << c.name;
        // The settling's looks (time-out above 0) come before the exchange's own read.
        EXPECT_EQ(c.unsettled, ch.ReadTimeouts()[reads] > 0) << c.name;
        // A good reply clears the mark.
        EXPECT_FALSE(qx::LineUnsettled(&ch)) << c.name;
    }
}

TEST_F(Exchange, FrameGatheredToItsLengthAndThenAloneOrDroppedWhereAsked)
{
    const int serial = 0x100001, network = 0x200001;
    const qx::FrameEnd whole = qx::FrameEnd::Whole, alone = qx::FrameEnd::Alone,
                       drop = qx::FrameEnd::Drop;
    // A look takes 64 bytes, so 70 bytes fill one look and leave 6 for a second.
    std::string seventy;  // 70 bytes more than one look takes
    for (int i = 0; i < 70; i++)
        seventy += "EE ";
    struct Case {
        const char* name;
        int type;
        std::vector<std::string> chunks;
        qx::FrameEnd end;
        int replySize;
        int got;
        // With LengthInSecond the first read asks 2 for the length byte and the next asks for the
        // rest; split chunks add reads for what is still missing.
        std::vector<int> reads;  // the lengths asked; the looks come last
        int looks;               // reads of a few character times
        size_t left;             // bytes still queued after the exchange
        int purges;              // the exchange's own and a network drop's
    } cases[] = {
        {"whole", serial, {"AA 04 01 02"}, whole, 16, 4, {2, 2}, 0, 0, 1},
        {"whole leaves the byte after unread", serial, {"AA 04 01 02 99"}, whole, 16, 4, {2, 2}, 0, 1, 1},
        {"alone, nothing after", serial, {"AA 04 01 02"}, alone, 16, 4, {2, 2, 1}, 1, 0, 1},
        {"alone counts the byte after", serial, {"AA 04 01 02 99"}, alone, 16, 5, {2, 2, 1}, 1, 0, 1},
        {"alone, the byte after in a read of its own", serial, {"AA 04 01 02", "99"}, alone, 16, 5,
         {2, 2, 1}, 1, 0, 1},
        {"alone, split", serial, {"AA", "04 01", "02"}, alone, 16, 4, {2, 1, 2, 1, 1}, 1, 0, 1},
        {"a frame that stays short is read until silent", serial, {"AA 05 01"}, alone, 16, 3,
         {2, 3, 2}, 0, 0, 1},
        {"a frame that fills the buffer", serial, {"AA 04 01 02 99"}, alone, 4, 4, {2, 2}, 0, 1, 1},
        {"a network link", network, {"AA 04 01 02 99"}, alone, 16, 4, {2, 2}, 0, 1, 1},
        {"drop, nothing after", serial, {"AA 04 01 02"}, drop, 16, 4, {2, 2, 64}, 1, 0, 1},
        {"drop takes the bytes after and counts none", serial, {"AA 04 01 02 99 98"}, drop, 16, 4,
         {2, 2, 64}, 1, 0, 1},
        {"drop, the bytes after in a read of their own", serial, {"AA 04 01 02", "99"}, drop, 16, 4,
         {2, 2, 64}, 1, 0, 1},
        {"drop looks on while a look comes back full", serial, {"AA 04 01 02", seventy}, drop, 16,
         4, {2, 2, 64, 64}, 2, 0, 1},
        {"drop after a frame that fills the buffer", serial, {"AA 04 01 02 99"}, drop, 4, 4,
         {2, 2, 64}, 1, 0, 1},
        {"drop, a frame that stays short", serial, {"AA 05 01"}, drop, 16, 3, {2, 3, 2}, 0, 0, 1},
        {"drop on a network link purges", network, {"AA 04 01 02 99"}, drop, 16, 4, {2, 2}, 0, 0, 2},
    };
    const Bytes request = HexBytes("55 01");
    // Each case runs on a fresh channel so reads, timeouts, purges and pending bytes are its own.
    for (const Case& c : cases) {
        ScriptChannel ch;
        ch.SetType(c.type);
        std::vector<Bytes> chunks;
        for (const std::string& h : c.chunks)
            chunks.push_back(HexBytes(h));
        ch.ReplyChunks(chunks);
        // Sized for the largest replySize; cases with replySize 4 give the exchange only its first
        // four bytes.
        uint8_t rx[16] = {};
        EXPECT_EQ(c.got, qx::FrameExchange(&ch, request.data(), 2, rx, c.replySize, 0, LengthInSecond, c.end))
            << c.name;
        EXPECT_EQ(c.reads, ch.ReadLengths()) << c.name;
        std::vector<int> timeouts(c.reads.size(), 0);
        // Looks are the last reads of an exchange and wait five character times; every other read
        // here has a timeout of 0.
        for (int k = 0; k < c.looks; k++)
            timeouts[timeouts.size() - 1 - k] = qx::LineCharsMs(&ch, 5);
        EXPECT_EQ(timeouts, ch.ReadTimeouts()) << c.name;
        EXPECT_EQ(c.left, ch.Pending()) << c.name;
        EXPECT_EQ(c.purges, ch.Purges()) << c.name;
    }
}

// The reading half alone, after a request the caller wrote itself: nothing is purged or
// written before the reads.
TEST_F(Exchange, FrameReadAfterTheCallersOwnWrite)
{
    ScriptChannel ch;
    // The frame AA 03 01 and a byte after it are already queued, as if a reply to the caller's
    // write.
    ch.Inject(HexBytes("AA 03 01 99"));
    uint8_t rx[8] = {};
    // Drop reads the byte after the frame and discards it: the return counts only the frame's 3
    // bytes.
    EXPECT_EQ(3, qx::FrameRead(&ch, rx, sizeof rx, LengthInSecond, qx::FrameEnd::Drop));
    EXPECT_EQ("AA 03 01", Hex(rx, 3));
    EXPECT_EQ(0u, ch.Pending());
    EXPECT_EQ(0, ch.Purges());
    EXPECT_TRUE(ch.Written().empty());
    EXPECT_EQ(0, qx::FrameRead(&ch, rx, sizeof rx, LengthInSecond, qx::FrameEnd::Drop)) << "silence";
    // A null channel or null length function returns -1 instead of a count; without the last
    // argument the frame end takes its default.
    EXPECT_EQ(-1, qx::FrameRead(nullptr, rx, sizeof rx, LengthInSecond));
    EXPECT_EQ(-1, qx::FrameRead(&ch, rx, sizeof rx, nullptr));
}

// Each character counts 11 bits; the time is rounded up to whole milliseconds, no less than 2 and
// no more than 999.
TEST(LineCharsMs, CharactersOfElevenBitsAtTheSpeedTheChannelNames)
{
    struct Case {
        const char* note;
        int chars;
        int ms;
        // A serial type code by default; the network cases override it.
        int type = 0x100001;
    } cases[] = {
        {"ttyS1:9600,N,8,1", 5, 6},     // 55 bits: 5.7 ms
        {"ttyS1:9600,N,8,1", 1, 2},     // 1.1 ms: the least wait
        {"ttyS2:2400,E,8,1", 5, 23},    // 22.9 ms
        {"pts/3:1200,N,8,1", 10, 92},   // 91.7 ms
        {"ttyUSB0:115200,N,8,1", 5, 2}, // 0.5 ms
        {"ttyS1:50,N,8,1", 10, 999},    // 2.2 s: a short read stays below one second
        {"script", 5, 6},               // no speed: the serial channel's 9600
        {"ttyS1:,N,8,1", 5, 6},
        {"ttyS1:0,N,8,1", 5, 6},
        {"pts/3:1200,N,8,1", 0, 10},    // at least one character: 9.2 ms
        // A network channel names its port after the colon, no speed: port 502 is no 502 baud
        // (110 ms), the line behind the serial server is taken at 9600.
        {"NET 502 10.0.0.5:502", 5, 6, 0x200009},
        {"NET 20600 u127.0.0.1:2400", 5, 6, 0x205078},
    };
    for (const Case& c : cases) {
        ScriptChannel ch;
        ch.SetType(c.type);
        ch.SetNote(c.note);
        EXPECT_EQ(c.ms, qx::LineCharsMs(&ch, c.chars)) << c.note << " " << c.chars;
    }
    // A null channel is timed at 9600: five characters, 5.7 ms, give 6.
    EXPECT_EQ(6, qx::LineCharsMs(nullptr, 5));
}
