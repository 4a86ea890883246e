// The device simulator library: framing, table answers, fault injection, refusal and lateness
// (without a transport), the pseudo-terminal transport from the port's side, and a serial
// unit behind loopback UDP and behind a serial server in TCP mode from the network channel's
// side.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "ModbusSlave.h"
#include "NetSim.h"
#include "PrecisionAirc.h"
#include "PtySim.h"
#include "SimDevice.h"
#include "TemplateDev.h"
#include "YdtDevice.h"
#include "gtest/gtest.h"

namespace {

using namespace qxsim;

TEST(SimBytes, HexTextRoundTrips) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"01 03 0a ff", "01 03 0A FF"}, {"0103", "01 03"}, {"", ""},
        {"7e 3", "7E"},  // an odd digit is left out
        {"12 zz 34", "12"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, ToHex(Hex(c.in))) << c.in;
    EXPECT_EQ("51 31 0D", ToHex(Text("Q1\r")));
}

// The answer a device gives to one request, as the bytes of each piece.
std::vector<std::string> AnswerOf(Device& d, const Bytes& request) {
    std::vector<std::string> out;
    for (const Chunk& c : d.Answer(request)) out.push_back(ToHex(c.data));
    return out;
}
using Pieces = std::vector<std::string>;

TEST(SimDevice, TableAnswersExactRequests) {
    Device d;
    d.SetTable(Table().Add("Q1\r", "(OK\r").Add(Hex("01 02"), Hex("03 04"), 250));
    EXPECT_EQ(Pieces{"28 4F 4B 0D"}, AnswerOf(d, Text("Q1\r")));
    EXPECT_EQ(Pieces{}, AnswerOf(d, Text("Q1")));  // no row: no answer
    auto chunks = d.Answer(Hex("01 02"));
    ASSERT_EQ(1u, chunks.size());
    EXPECT_EQ(250, chunks[0].delayMs);
    d.SetDelay(40);
    EXPECT_EQ(40, d.Answer(Text("Q1\r"))[0].delayMs);
    d.SetTable(Table().Add("A", "B").Otherwise(Hex("EE")));
    EXPECT_EQ(Pieces{"EE"}, AnswerOf(d, Text("zzz")));
    EXPECT_EQ(5u, d.RequestCount());
    EXPECT_EQ("7A 7A 7A", ToHex(d.LastRequest()));
}

TEST(SimDevice, FaultsShapeTheNextAnswers) {
    const Bytes answer = Hex("01 03 04 00 0A 00 0B 5A 31");
    struct Case {
        Fault fault;
        size_t shortLength;
        Pieces pieces;
    } cases[] = {
        {Fault::None, 0, {"01 03 04 00 0A 00 0B 5A 31"}},
        {Fault::Silence, 0, {}},
        {Fault::Short, 0, {"01 03 04 00"}},
        {Fault::Short, 3, {"01 03 04"}},
        {Fault::Short, 50, {"01 03 04 00 0A 00 0B 5A"}},  // never the whole answer
        {Fault::Split, 0, {"01 03 04 00", "0A 00 0B 5A 31"}},
        {Fault::BadCheck, 0, {"01 03 04 00 0A 00 0B 5A CE"}},
        {Fault::Exception, 0, {"01 03 04 00 0A 00 0B 5A 31"}},  // only a protocol knows one
    };
    for (const Case& c : cases) {
        Device d;
        d.SetTable(Table().Add(Hex("AA"), answer));
        d.SetShortLength(c.shortLength);
        d.InjectFault(c.fault);
        EXPECT_EQ(c.pieces, AnswerOf(d, Hex("AA"))) << (int)c.fault;
        EXPECT_EQ(Pieces{ToHex(answer)}, AnswerOf(d, Hex("AA"))) << "only once";
    }
}

TEST(SimDevice, GarbageKeepsTheLengthButNotTheBytes) {
    Device d;
    d.SetTable(Table().Add(Hex("AA"), Hex("01 03 02 00 FA 38 07")).Add(Hex("BB"), Bytes()));
    d.InjectFault(Fault::Garbage, 2);
    Pieces a = AnswerOf(d, Hex("AA"));
    ASSERT_EQ(1u, a.size());
    EXPECT_EQ(ToHex(Hex("01 03 02 00 FA 38 07")).size(), a[0].size());
    EXPECT_NE("01 03 02 00 FA 38 07", a[0]);
    EXPECT_EQ(8u, d.Answer(Hex("BB"))[0].data.size());  // noise where there was no answer
    EXPECT_EQ(Pieces{}, AnswerOf(d, Hex("BB")));
}

// A reply's check by its layout: BadCheck changes the check and keeps the end bytes; Noise
// changes every byte of the data in kind (a byte its complement, a hex digit its complement, a
// digit another digit) and keeps the check as the unit computed it, one byte otherwise where
// the complements would cancel in an XOR or a sum; Split cuts inside the data, off its half.
TEST(SimDevice, CheckFaultsFollowTheLayout) {
    const CheckLayout rtu = ModbusRtuCheck(), ydt = YdtCheck();
    struct Case {
        const char* what;
        CheckLayout layout;
        Bytes answer;
        Fault fault;
        Pieces pieces;
    } cases[] = {
        {"rtu badcheck", rtu, Hex("01 03 04 00 0A 00 0B 5A 31"), Fault::BadCheck, {"01 03 04 00 0A 00 0B 5A CE"}},
        // Four complements would leave the XOR of the data as it was: the last byte keeps bit 0.
        {"rtu noise", rtu, Hex("01 03 04 00 0A 00 0B 5A 31"), Fault::Noise, {"01 03 04 FF F5 FF F5 5A 31"}},
        {"rtu noise, odd count", rtu, Hex("01 03 03 00 0A 00 5A 31"), Fault::Noise, {"01 03 03 FF F5 FF 5A 31"}},
        // A sum of the complements that is 0 mod 256 (FF + 01 = 0x100): one byte otherwise.
        {"sum noise", CheckOf("sum", 1, 1, 0), Hex("AA 00 7F 5B"), Fault::Noise, {"AA FF 81 5B"}},
        {"rtu split", rtu, Hex("01 03 08 00 0A 00 0B 00 0C 00 0D 12 34"), Fault::Split,
         {"01 03 08 00 0A 00", "0B 00 0C 00 0D 12 34"}},
        // ~ VER ADR CID1 RTN LENGTH | INFO | CHKSUM CR: hex digits stay hex digits, CR stays.
        {"ydt badcheck", ydt, Text("~20014100E0041234FC9B\r"), Fault::BadCheck, {ToHex(Text("~20014100E0041234FC0C\r"))}},
        // 12 34 to ED CB would leave the XOR of the INFO's bytes: the last digit keeps bit 0.
        {"ydt noise", ydt, Text("~20014100E0041234FC9B\r"), Fault::Noise, {ToHex(Text("~20014100E004EDCAFC9B\r"))}},
        {"ydt split", ydt, Text("~20014100E0041234FC9B\r"), Fault::Split,
         {ToHex(Text("~20014100E0041")), ToHex(Text("234FC9B\r"))}},
        // Noise lands on a digit, not on a separator or a sign.
        {"text noise", CheckLayout{"xor", 1, 3, 2, 1, true}, Text("!+.-9A3\r"), Fault::Noise,
         {ToHex(Text("!+.-0A3\r"))}},
        // A reply too short for the check (an acknowledgement) is left as it is.
        {"ack", rtu, Hex("06"), Fault::BadCheck, {"06"}},
        {"ack noise", rtu, Hex("06"), Fault::Noise, {"06"}},
    };
    for (const Case& c : cases) {
        Device d;
        d.SetTable(Table().Add(Hex("AA"), c.answer));
        d.SetCheck(c.layout);
        d.InjectFault(c.fault);
        EXPECT_EQ(c.pieces, AnswerOf(d, Hex("AA"))) << c.what;
    }
}

// A split cuts each request's replies in turn inside the data and right before the last byte
// (a reader that takes a reply as whole one byte early has it then), each request keeping its
// own turn; CutLate cuts inside the data and sends the rest when SetCutLate says, counted from
// the request, a split gap after the first piece at the least.
TEST(SimDevice, SplitCutsInTurnBeforeTheLastByteAndCutLateSendsTheRestLate) {
    const CheckLayout rtu = ModbusRtuCheck();
    const Bytes a = Hex("AA"), b = Hex("BB");
    Device d;
    d.SetTable(Table().Add(a, Hex("01 03 08 00 0A 00 0B 00 0C 00 0D 12 34"), 30).Add(b, Hex("01 03 02 00 0A 38 43"), 30));
    d.SetCheck(rtu);
    d.SetSplitGap(300);
    d.InjectFault(Fault::Split, -1);
    const Pieces aMiddle{"01 03 08 00 0A 00", "0B 00 0C 00 0D 12 34"}, aLast{"01 03 08 00 0A 00 0B 00 0C 00 0D 12", "34"};
    const Pieces bMiddle{"01 03 02 00", "0A 38 43"}, bLast{"01 03 02 00 0A 38", "43"};
    EXPECT_EQ(aMiddle, AnswerOf(d, a));
    EXPECT_EQ(bMiddle, AnswerOf(d, b)) << "each request has its own turn";
    EXPECT_EQ(aLast, AnswerOf(d, a));
    EXPECT_EQ(bLast, AnswerOf(d, b));
    const std::vector<Chunk> last = d.Answer(a);
    ASSERT_EQ(2u, last.size());
    EXPECT_EQ(30, last[0].delayMs);
    EXPECT_EQ(300, last[1].delayMs);
    EXPECT_EQ(aLast, AnswerOf(d, a));

    d.InjectFault(Fault::CutLate, -1);
    d.SetSplitGap(20);
    d.SetCutLate(10);
    std::vector<Chunk> cut = d.Answer(a);
    ASSERT_EQ(2u, cut.size());
    EXPECT_EQ(aMiddle, (Pieces{ToHex(cut[0].data), ToHex(cut[1].data)})) << "always cut inside the data";
    EXPECT_EQ(30, cut[0].delayMs);
    EXPECT_EQ(20, cut[1].delayMs) << "never sooner than a split gap after the first piece";
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    d.SetSplitGap(300);
    d.SetCutLate(1000);
    const size_t requests = d.RequestCount();
    cut = d.Answer(a);
    ASSERT_EQ(2u, cut.size());
    EXPECT_EQ(970, cut[1].delayMs) << "the rest comes 1000 ms after the request";
    EXPECT_EQ(Pieces{}, AnswerOf(d, b)) << "a request sent while the rest is due goes unheard";
    EXPECT_EQ(requests + 2, d.RequestCount()) << "and is logged";
}

// A count of faults narrowed to one request counts that request's replies: the first reply to
// the second request is short, the others and its later replies whole.
TEST(SimDevice, AOnceOnlyFaultOnOneRequestOfThePoll) {
    const Bytes a = Hex("AA"), b = Hex("BB");
    Device d;
    d.SetTable(Table().Add(a, Hex("01 02 03 04")).Add(b, Hex("05 06 07 08")));
    d.InjectFault(Fault::Short, 1);
    d.SetFaultOnRequest(2);
    EXPECT_EQ(Pieces{"01 02 03 04"}, AnswerOf(d, a));
    EXPECT_EQ(Pieces{"05 06"}, AnswerOf(d, b));
    EXPECT_EQ(Pieces{"01 02 03 04"}, AnswerOf(d, a));
    EXPECT_EQ(Pieces{"05 06 07 08"}, AnswerOf(d, b));
    EXPECT_EQ(1u, d.FaultedCount());
}

// EndSplit cuts a reply right after each byte inside it that its form could end at (never
// after its last), each piece a split's gap after the one before; a reply without such a byte,
// or a device that names none, answers whole, and only the replies cut count as faulted.
TEST(SimDevice, EndSplitCutsRightAfterEachEndByteInside) {
    struct Case {
        const char* what;
        Bytes ends;
        Bytes answer;
        Pieces pieces;
        size_t faulted;
    } cases[] = {
        {"a record beginning with CR", Hex("0D"), Hex("7E E1 01 0C 00 64 0D 00 64 0D"),
         {"7E E1 01 0C 00 64 0D", "00 64 0D"}, 1},
        {"two inside", Hex("0D"), Hex("7E 0D 0D 01 0D"), {"7E 0D", "0D", "01 0D"}, 1},
        {"either end byte", Hex("0D 16"), Hex("EA 16 0D 16"), {"EA 16", "0D", "16"}, 1},
        {"none inside", Hex("0D"), Hex("7E F1 01 00 00 64 0D"), {"7E F1 01 00 00 64 0D"}, 0},
        {"no end bytes named", Bytes(), Hex("7E 0D 0D"), {"7E 0D 0D"}, 0},
    };
    for (const Case& c : cases) {
        Device d;
        d.SetTable(Table().Add(Hex("AA"), c.answer, 30));
        d.SetEndBytes(c.ends);
        d.SetSplitGap(300);
        d.InjectFault(Fault::EndSplit, -1);
        const std::vector<Chunk> chunks = d.Answer(Hex("AA"));
        Pieces got;
        for (const Chunk& k : chunks) got.push_back(ToHex(k.data));
        EXPECT_EQ(c.pieces, got) << c.what;
        for (size_t i = 0; i < chunks.size(); i++) EXPECT_EQ(i ? 300 : 30, chunks[i].delayMs) << c.what << " " << i;
        EXPECT_EQ(c.faulted, d.FaultedCount()) << c.what;
    }
}

// A standing fault on the replies to one request of a poll: the k-th distinct request, told
// by its bytes, wherever it stands. A poll that ends at the failed request (the handler stops
// there), a retry of it and a first poll's once-only query move it to no other request.
TEST(SimDevice, StandingFaultOnOneRequestOfThePoll) {
    const Bytes a = Hex("AA"), b = Hex("BB"), c = Hex("CC"), d = Hex("DD");
    const std::string soundA = "01 03 02 00 0A 38 43", noisyA = "01 03 02 FF F4 38 43";
    const std::string soundB = "01 03 02 00 14 B8 4B", noisyB = "01 03 02 FF EA B8 4B";
    const std::string soundC = "01 03 02 00 1E 38 4C", noisyC = "01 03 02 FF E0 38 4C";
    struct Step {
        const Bytes* request;
        std::string answer;
    };
    struct Case {
        const char* what;
        size_t k;
        std::vector<Step> steps;
        size_t faulted, distinct;
    } cases[] = {
        {"the second request of each poll", 2,
         {{&a, soundA}, {&b, noisyB}, {&c, soundC}, {&a, soundA}, {&b, noisyB}, {&c, soundC}}, 2, 3},
        // The handler ends its poll at the failed request: the next poll's first request is no
        // second one, as a count of answers would have it.
        {"a poll that ends at it", 2, {{&a, soundA}, {&b, noisyB}, {&a, soundA}, {&b, noisyB}, {&b, noisyB}}, 3, 2},
        {"the first", 1, {{&a, noisyA}, {&b, soundB}, {&c, soundC}, {&a, noisyA}}, 2, 3},
        {"the last", 3, {{&a, soundA}, {&b, soundB}, {&c, noisyC}, {&a, soundA}, {&c, noisyC}}, 2, 3},
        {"every request", 0, {{&a, noisyA}, {&b, noisyB}, {&c, noisyC}}, 3, 3},
        {"a request the poll never sends", 4, {{&a, soundA}, {&b, soundB}, {&c, soundC}}, 0, 3},
        // A request the unit is silent to (an acknowledgement, a block it lacks) has no place.
        {"past a request not answered", 2, {{&a, soundA}, {&d, ""}, {&b, noisyB}, {&d, ""}, {&c, soundC}}, 1, 3},
    };
    for (const Case& t : cases) {
        Device dev;
        dev.SetTable(Table()
                       .Add(a, Hex("01 03 02 00 0A 38 43"))
                       .Add(b, Hex("01 03 02 00 14 B8 4B"))
                       .Add(c, Hex("01 03 02 00 1E 38 4C")));
        dev.SetCheck(ModbusRtuCheck());
        dev.InjectFault(Fault::Noise, -1);
        dev.SetFaultOnRequest(t.k);
        for (size_t i = 0; i < t.steps.size(); i++)
            EXPECT_EQ(t.steps[i].answer.empty() ? Pieces{} : Pieces{t.steps[i].answer},
                      AnswerOf(dev, *t.steps[i].request))
                << t.what << ", step " << i;
        EXPECT_EQ(t.faulted, dev.FaultedCount()) << t.what;
        EXPECT_EQ(t.distinct, dev.DistinctRequests()) << t.what;
    }
}

// The serve helpers lay their protocol's check: noise changes a value under the check the unit
// computed (so the check no longer holds), a bad check changes the check alone.
TEST(SimDevice, ServedProtocolsSpoilTheirOwnCheck) {
    ModbusSlave slave(1);
    slave.ServeHolding(0, 4);
    for (uint16_t r = 0; r < 4; r++) slave.SetHolding(r, (uint16_t)(100 + r));
    Bytes read = Hex("01 03 00 00 00 04");
    const uint16_t crc = ModbusSlave::Crc16(read.data(), read.size());
    read.push_back((uint8_t)crc);
    read.push_back((uint8_t)(crc >> 8));
    YdtDevice ydt(1, 0x2A, 0x21);
    ydt.SetInfo(0x42, "0102030405060708");
    const std::string ydtAsk = YdtFrame(0x21, 1, 0x2A, 0x42, "");
    struct Case {
        const char* what;
        std::function<void(Device&)> serve;
        Bytes request;
        size_t head, tail;
    } cases[] = {
        {"modbus rtu", [&](Device& d) { ServeModbusRtu(d, slave); }, read, 3, 2},
        {"modbus ascii", [&](Device& d) { ServeModbusAscii(d, slave); }, ModbusAsciiLine(read), 7, 4},
        {"ydt", [&](Device& d) { ServeYdt(d, ydt); }, Text(ydtAsk), 13, 5},
    };
    for (const Case& c : cases) {
        Device d;
        c.serve(d);
        ASSERT_NE(nullptr, d.Check().name) << c.what;
        const std::vector<Chunk> sound = d.Answer(c.request);
        ASSERT_EQ(1u, sound.size()) << c.what;
        const Bytes& s = sound[0].data;
        ASSERT_GT(s.size(), c.head + c.tail) << c.what;
        // A bad check changes the second half of the check, then its first half, in turn.
        size_t turn = 0;
        for (Fault f : {Fault::Noise, Fault::BadCheck, Fault::BadCheck, Fault::BadCheck}) {
            d.InjectFault(f);
            const std::vector<Chunk> spoilt = d.Answer(c.request);
            ASSERT_EQ(1u, spoilt.size()) << c.what;
            const Bytes& b = spoilt[0].data;
            ASSERT_EQ(s.size(), b.size()) << c.what;
            std::vector<size_t> changed;
            for (size_t i = 0; i < s.size(); i++)
                if (s[i] != b[i]) changed.push_back(i);
            if (f == Fault::Noise) {
                // Every byte of the data, nothing else.
                std::vector<size_t> data;
                for (size_t i = c.head; i < s.size() - c.tail; i++) data.push_back(i);
                EXPECT_EQ(data, changed) << c.what << ": " << ToHex(b);
            } else {
                // That half of the check, and nothing else.
                const CheckLayout k = d.Check();
                const size_t at = s.size() - k.after - k.checkLen, half = k.checkLen / 2;
                std::vector<size_t> check;
                for (size_t i = turn % 2 ? 0 : half; i < (turn % 2 ? half : k.checkLen); i++) check.push_back(at + i);
                EXPECT_EQ(check, changed) << c.what << " turn " << turn << ": " << ToHex(b);
                turn++;
            }
        }
    }
}

// A template unit's bad check changes its check and nothing else: a CRC-16's high byte, then
// its low byte (so that a CRC compared on either byte only meets a reply it takes); a one-byte
// check every time.
TEST(SimDevice, TemplateBadCheckChangesEveryCheckByte) {
    for (const char* tmpl : {"7E len adr cmd dat crc 0D", "7E adr cmd dat sum 0D", "7E adr cmd dat xor 0D"}) {
        TemplateDev tpl(1);
        tpl.SetRequest(tmpl, 1);
        tpl.SetReply(tmpl, 1);
        tpl.SetData(0x01, Hex("00 64 01 F4"));
        const Bytes ask = TemplateDev::Build(tmpl, 1, 1, Hex("01"), {});
        int at = -1;
        size_t len = 0;
        const Bytes sound = TemplateDev::Build(tmpl, 1, 1, Hex("01"), Hex("00 64 01 F4"), &at, &len);
        ASSERT_LE(0, at) << tmpl;
        for (size_t turn = 0; turn < 3; turn++) {
            const Bytes bad = tpl.Answer(ask, Fault::BadCheck);
            ASSERT_EQ(sound.size(), bad.size()) << tmpl;
            std::vector<size_t> changed, check;
            for (size_t i = 0; i < sound.size(); i++)
                if (sound[i] != bad[i]) changed.push_back(i);
            if (len == 1) check = {(size_t)at};
            else check = {(size_t)at + (turn % 2 ? 0 : 1)};
            EXPECT_EQ(check, changed) << tmpl << " turn " << turn << ": " << ToHex(bad);
        }
    }
}

// The faults of a reply's form, as each protocol's serve helper lays them: another unit's
// reply with its check laid again, and a whole frame of a length (or an end) the request does
// not allow, checked too. A reply that has no such form goes as it is.
TEST(SimDevice, ServedProtocolsLayTheFormsOfAReply) {
    auto rtu = [](const char* hex) {
        Bytes b = Hex(hex);
        const uint16_t crc = ModbusSlave::Crc16(b.data(), b.size());
        b.push_back((uint8_t)crc);
        b.push_back((uint8_t)(crc >> 8));
        return b;
    };
    ModbusSlave slave(1);
    slave.SetHolding(0, 100);
    slave.SetHolding(1, 101);
    slave.SetCoil(2, true);
    slave.Refuse(4, 9, 1);
    YdtDevice ydt(1, 0x2A, 0x21);
    ydt.SetInfo(0x42, "0102030405060708");
    ydt.Refuse(0x2A, 0x44);
    auto ydtText = [](int adr, int cid2, const std::string& info) { return Text(YdtFrame(0x21, adr, 0x2A, cid2, info)); };
    TemplateDev tpl(1);
    tpl.SetRequest("7E len adr cmd dat crc 0D", 1);
    tpl.SetReply("7E len adr cmd dat crc 0D", 1);
    tpl.SetData(0x01, Hex("00 64 01 F4"));
    GosUnit gos(1);
    const Bytes gosStatus = Text("\x02L01"), gosSet = Text("\x02R0103");
    auto gosAsk = [](Bytes b) { b.push_back(0x03); return b; };
    const Bytes statusReply = gos.Answer(gosAsk(gosStatus)), setReply = gos.Answer(gosAsk(gosSet));
    ASSERT_EQ(23u, statusReply.size());
    ASSERT_EQ(11u, setReply.size());

    struct Case {
        const char* what;
        std::function<void(Device&)> serve;
        Fault fault;
        Bytes request, want;  // want empty: the device lays no such fault
    } cases[] = {
        {"rtu holding read, another unit", [&](Device& d) { ServeModbusRtu(d, slave); }, Fault::OtherUnit,
         rtu("01 03 00 00 00 02"), rtu("02 03 04 00 64 00 65")},
        {"rtu holding read, a register more", [&](Device& d) { ServeModbusRtu(d, slave); }, Fault::BadLength,
         rtu("01 03 00 00 00 02"), rtu("01 03 06 00 64 00 65 00 00")},
        {"rtu coil read, a byte more", [&](Device& d) { ServeModbusRtu(d, slave); }, Fault::BadLength,
         rtu("01 01 00 00 00 08"), rtu("01 01 02 04 00")},
        {"rtu write, its echo longer", [&](Device& d) { ServeModbusRtu(d, slave); }, Fault::BadLength,
         rtu("01 06 00 05 00 07"), rtu("01 06 00 05 00 07 00 00")},
        {"rtu exception keeps its length", [&](Device& d) { ServeModbusRtu(d, slave); }, Fault::BadLength,
         rtu("01 04 00 09 00 01"), rtu("01 84 02")},
        {"rtu exception, another unit", [&](Device& d) { ServeModbusRtu(d, slave); }, Fault::OtherUnit,
         rtu("01 04 00 09 00 01"), rtu("02 84 02")},
        {"ascii read, another unit", [&](Device& d) { ServeModbusAscii(d, slave); }, Fault::OtherUnit,
         ModbusAsciiLine(rtu("01 03 00 00 00 02")), ModbusAsciiLine(rtu("02 03 04 00 64 00 65"))},
        {"ascii read, a register more", [&](Device& d) { ServeModbusAscii(d, slave); }, Fault::BadLength,
         ModbusAsciiLine(rtu("01 03 00 00 00 02")), ModbusAsciiLine(rtu("01 03 06 00 64 00 65 00 00"))},
        {"ydt, another unit", [&](Device& d) { ServeYdt(d, ydt); d.SetFormFaults(YdtOtherUnitForm()); },
         Fault::OtherUnit, ydtText(1, 0x42, ""), ydtText(2, 0x00, "0102030405060708")},
        {"ydt, its ADR read as it comes", [&](Device& d) { ServeYdt(d, ydt); }, Fault::OtherUnit,
         ydtText(1, 0x42, ""), {}},
        {"ydt, a LENGTH that covers no INFO", [&](Device& d) { ServeYdt(d, ydt); }, Fault::BadLength,
         ydtText(1, 0x42, ""), ydtText(1, 0x00, "")},
        {"ydt refusal, no INFO to leave out", [&](Device& d) { ServeYdt(d, ydt); }, Fault::BadLength,
         ydtText(1, 0x44, ""), ydtText(1, 0x04, "")},
        {"template, another unit", [&](Device& d) { tpl.Serve(d); }, Fault::OtherUnit,
         TemplateDev::Build("7E len adr cmd dat crc 0D", 1, 1, Hex("01"), {}),
         TemplateDev::Build("7E len adr cmd dat crc 0D", 1, 2, Hex("01"), Hex("00 64 01 F4"))},
        {"template, its length left open", [&](Device& d) { tpl.Serve(d); }, Fault::BadLength,
         TemplateDev::Build("7E len adr cmd dat crc 0D", 1, 1, Hex("01"), {}), {}},
        {"gos status, the set point's frame", [&](Device& d) { gos.Serve(d); }, Fault::BadLength,
         gosAsk(gosStatus), setReply},
        {"gos set point, the status frame", [&](Device& d) { gos.Serve(d); }, Fault::BadLength,
         gosAsk(gosSet), statusReply},
        {"gos, no address compared", [&](Device& d) { gos.Serve(d); }, Fault::OtherUnit, gosAsk(gosStatus), {}},
        // Another function's reply: the sibling's code, the body kept, never an exception.
        {"rtu holding read, input registers' code", [&](Device& d) { ServeModbusRtu(d, slave); },
         Fault::OtherFunction, rtu("01 03 00 00 00 02"), rtu("01 04 04 00 64 00 65")},
        {"rtu coil read, inputs' code", [&](Device& d) { ServeModbusRtu(d, slave); }, Fault::OtherFunction,
         rtu("01 01 00 00 00 08"), rtu("01 02 01 04")},
        {"rtu register write, a coil write's code", [&](Device& d) { ServeModbusRtu(d, slave); },
         Fault::OtherFunction, rtu("01 06 00 05 00 07"), rtu("01 05 00 05 00 07")},
        {"rtu exception stays", [&](Device& d) { ServeModbusRtu(d, slave); }, Fault::OtherFunction,
         rtu("01 04 00 09 00 01"), rtu("01 84 02")},
        {"ascii read, input registers' code", [&](Device& d) { ServeModbusAscii(d, slave); }, Fault::OtherFunction,
         ModbusAsciiLine(rtu("01 03 00 00 00 02")), ModbusAsciiLine(rtu("01 04 04 00 64 00 65"))},
        // LENGTH F010 (LCHKSUM F for LENID 010) carries 0; the CHKSUM is laid over that.
        {"ydt, a wrong LCHKSUM", [&](Device& d) { ServeYdt(d, ydt); }, Fault::BadLengthCheck,
         ydtText(1, 0x42, ""), [&] {
             std::string f = YdtFrame(0x21, 1, 0x2A, 0x00, "0102030405060708");
             f[9] = '0';
             const std::string body = f.substr(1, f.size() - 6);
             char sum[5];
             snprintf(sum, sizeof sum, "%04X", YdtChecksum(body));
             return Text("~" + body + sum + "\r");
         }()},
    };
    for (const Case& c : cases) {
        Device d;
        c.serve(d);
        const FormFaults forms = d.Forms();
        const FormFault& form = c.fault == Fault::OtherUnit       ? forms.otherUnit
                                : c.fault == Fault::BadLength     ? forms.badLength
                                : c.fault == Fault::OtherFunction ? forms.otherFunction
                                                                  : forms.badLengthCheck;
        const bool laid = form != nullptr;
        EXPECT_EQ(!c.want.empty(), laid) << c.what;
        // A fault its protocol has no form for comes with the reason, for the kind's list line.
        if (c.fault == Fault::OtherUnit || c.fault == Fault::BadLength) {
            const char* open = c.fault == Fault::OtherUnit ? forms.addressOpen : forms.lengthOpen;
            EXPECT_EQ(laid, open == nullptr) << c.what;
        }
        if (!laid) continue;
        d.InjectFault(c.fault);
        const std::vector<Chunk> got = d.Answer(c.request);
        ASSERT_EQ(1u, got.size()) << c.what;
        EXPECT_EQ(ToHex(c.want), ToHex(got[0].data)) << c.what;
    }
}

TEST(SimDevice, FaultCountsAndResponderHandledFaults) {
    Device d;
    std::vector<Fault> seen;
    d.SetResponder([&](const Bytes& req, Fault f, Reply& r) {
        seen.push_back(f);
        r.data = req;
        if (f == Fault::Exception) {  // a protocol's own form of the fault
            r.data = Hex("01 83 02");
            r.faultDone = true;
        }
        return true;
    });
    d.InjectFault(Fault::Silence, 2);
    EXPECT_EQ(Pieces{}, AnswerOf(d, Hex("01")));
    EXPECT_EQ(Pieces{}, AnswerOf(d, Hex("01")));
    EXPECT_EQ(Pieces{"01"}, AnswerOf(d, Hex("01")));
    d.InjectFault(Fault::Exception, -1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Pieces{"01 83 02"}, AnswerOf(d, Hex("01")));
    d.ClearFaults();
    EXPECT_EQ(Pieces{"01"}, AnswerOf(d, Hex("01")));
    EXPECT_EQ((std::vector<Fault>{Fault::Silence, Fault::Silence, Fault::None, Fault::Exception,
                                  Fault::Exception, Fault::Exception, Fault::None}),
              seen);
}

// Noise counts as laid only on a reply it changed: a reply without data (an acknowledgement, a
// frame of no data) goes as it was and is counted apart, so that a caller does not take its
// request for one that met the noise.
TEST(SimDevice, NoiseOnAReplyWithoutDataIsSpared) {
    Device d;
    d.SetTable(Table().Add(Hex("AA"), Hex("01 03 02 00 0A 38 43")).Add(Hex("BB"), Hex("01 06 5A 31")));
    d.SetCheck(ModbusRtuCheck());
    d.InjectFault(Fault::Noise, -1);
    EXPECT_EQ(Pieces{"01 06 5A 31"}, AnswerOf(d, Hex("BB")));
    EXPECT_EQ(0u, d.FaultedCount());
    EXPECT_EQ(1u, d.SparedCount());
    EXPECT_EQ(Pieces{"01 03 02 FF F4 38 43"}, AnswerOf(d, Hex("AA")));
    EXPECT_EQ(1u, d.FaultedCount());
    EXPECT_EQ(1u, d.SparedCount());
}

TEST(SimDevice, RefusedRequestsGoUnansweredAndTheOthersAsBefore) {
    // A Q1-style UPS that lacks the rating query "F", and a byte protocol that lacks command
    // 02 of address 01: silence to those, every other request answered.
    Device d;
    int seen = 0;
    d.SetResponder([&](const Bytes& req, Fault, Reply& r) {
        ++seen;
        r.data = req.size() > 1 && req[0] == 'Q' ? Text("(230.4 229.8 230.1 018 49.9 2.25 24.5 00001000\r")
                                                 : Hex("7E 01 06");
        return true;
    });
    d.Refuse(StartsWith("F\r"));
    EXPECT_EQ(Pieces{}, AnswerOf(d, Text("F\r")));
    EXPECT_EQ(1u, AnswerOf(d, Text("Q1\r")).size());
    EXPECT_EQ(1u, AnswerOf(d, Text("F")).size()) << "a shorter request is not the refused one";
    d.Refuse(StartsWith(Hex("7E 01 02")));
    EXPECT_EQ(Pieces{}, AnswerOf(d, Hex("7E 01 02 00 0D")));
    EXPECT_EQ(Pieces{"7E 01 06"}, AnswerOf(d, Hex("7E 01 01 00 0D")));
    EXPECT_EQ(1u, AnswerOf(d, Text("F\r")).size()) << "a new refusal replaces the old";
    d.Refuse(nullptr);
    EXPECT_EQ(Pieces{"7E 01 06"}, AnswerOf(d, Hex("7E 01 02 00 0D")));
    EXPECT_EQ(7u, d.RequestCount()) << "refused requests are counted";
    EXPECT_EQ(5, seen) << "the model never sees a refused request";
}

TEST(SimDevice, LatenessDelaysEveryAnswerOnTopOfItsOwnDelay) {
    Device d;
    d.SetTable(Table().Add("A", "1").Add("B", "2", 250).Add("C", "345678"));
    d.SetDelay(40);
    d.SetLateness(600);
    EXPECT_EQ(640, d.Answer(Text("A"))[0].delayMs);
    EXPECT_EQ(850, d.Answer(Text("B"))[0].delayMs);
    d.SetSplitGap(50);
    d.InjectFault(Fault::Split);
    auto split = d.Answer(Text("C"));
    ASSERT_EQ(2u, split.size());
    EXPECT_EQ(640, split[0].delayMs);
    EXPECT_EQ(50, split[1].delayMs) << "the gap inside an answer stays";
    d.SetLateness(0);
    EXPECT_EQ(40, d.Answer(Text("A"))[0].delayMs);
}

TEST(SimDevice, FramersCutTheStreamIntoRequests) {
    Device d;
    d.SetTable(Table().Add("A\r", "1").Add("B\r", "2"));
    d.SetFramer(FrameByTerminator('\r'));
    Bytes pending = Text("A\rB\rA");
    std::vector<std::vector<Chunk>> answers;
    d.Feed(pending, answers);
    EXPECT_EQ(2u, answers.size());
    EXPECT_EQ("41", ToHex(pending));  // the incomplete third request waits
    d.Quiet(pending, answers);        // and is dropped when the line stays quiet
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(2u, d.RequestCount());

    Device f;
    f.SetFramer(FrameByLength(3));
    pending = Hex("01 02 03 04 05 06 07");
    answers.clear();
    f.Feed(pending, answers);
    EXPECT_EQ(2u, f.RequestCount());
    EXPECT_EQ("07", ToHex(pending));

    Device q;  // no framer: the quiet line ends the request
    pending = Hex("01 02 03");
    answers.clear();
    q.Feed(pending, answers);
    EXPECT_EQ(0u, q.RequestCount());
    q.Quiet(pending, answers);
    EXPECT_EQ("01 02 03", ToHex(q.LastRequest()));
}

// ---------------------------------------------------------------- pseudo-terminal transport

struct Port {
    explicit Port(const std::string& path) {
        fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        struct termios tio;
        if (fd >= 0 && tcgetattr(fd, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(fd, TCSANOW, &tio);
        }
    }
    ~Port() {
        if (fd >= 0) close(fd);
    }
    void Put(const Bytes& b) { ASSERT_EQ((ssize_t)b.size(), write(fd, b.data(), b.size())); }
    // Whatever arrives until the line has been quiet for quietMs.
    // The bytes that come until the line is quiet for quietMs, waiting up to firstMs for the
    // first of them.
    Bytes Get(int quietMs = 300, int firstMs = -1) {
        Bytes out;
        uint8_t buf[256];
        struct pollfd p = {fd, POLLIN, 0};
        while (poll(&p, 1, out.empty() && firstMs >= 0 ? firstMs : quietMs) > 0) {
            ssize_t n = read(fd, buf, sizeof(buf));
            if (n <= 0) break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }
    int fd;
};

TEST(PtySim, AnswersThroughTheTerminalAndSurvivesReopening) {
    PtySim sim;
    ASSERT_TRUE(sim.Start());
    EXPECT_GE(sim.Number(), 0);
    EXPECT_EQ("/dev/pts/" + std::to_string(sim.Number()), sim.Path());
    EXPECT_EQ("pts/" + std::to_string(sim.Number()) + ":4800,E,7,1", sim.Definition("4800,E,7,1"));
    sim.SetFramer(FrameByTerminator('\r'));
    sim.SetTable(Table().Add("Q1\r", "(230.0\r"));
    for (int round = 0; round < 3; ++round) {
        Port port(sim.Path());
        ASSERT_GE(port.fd, 0);
        port.Put(Text("Q1\r"));
        EXPECT_EQ("(230.0\r", [&] { Bytes b = port.Get(); return std::string(b.begin(), b.end()); }())
            << "round " << round;
    }
    ASSERT_TRUE(sim.WaitAnswers(3u, 2000)) << "an answer is counted once its write returned";
    EXPECT_EQ(3u, sim.AnswerCount());
}

TEST(PtySim, UnsolicitedBytesAndSplitAnswers) {
    PtySim sim;
    ASSERT_TRUE(sim.Start());
    Port port(sim.Path());
    ASSERT_TRUE(sim.Send(Text("RING\r\n")));
    EXPECT_EQ("52 49 4E 47 0D 0A", ToHex(port.Get()));

    sim.SetTable(Table().Add(Hex("01"), Hex("0A 0B 0C 0D")));
    sim.SetSplitGap(600);
    sim.InjectFault(Fault::Split);
    port.Put(Hex("01"));
    // The first half, then a quiet line: the second half is not there yet (a loaded machine
    // may be slow to deliver the first half, never early with the second).
    EXPECT_EQ("0A 0B", ToHex(port.Get(150, 2000)));
    EXPECT_EQ("0C 0D", ToHex(port.Get(300, 2000)));
}

TEST(PtySim, RunningSimulatorsEndInDifferentDigits) {
    // Hold ten terminals, start one simulator after them, then free the held terminal that
    // ends in the same digit: the lowest free number is now that one, and the next
    // simulator must pass it by.
    int held[10];
    for (int& fd : held) fd = posix_openpt(O_RDWR | O_NOCTTY);
    PtySim first;
    ASSERT_TRUE(first.Start());
    int digit = first.Number() % 10;
    for (int& fd : held) {
        unsigned int n = 0;
        if (fd >= 0 && ioctl(fd, TIOCGPTN, &n) == 0 && (int)n % 10 == digit) {
            close(fd);
            fd = -1;
        }
    }
    PtySim second, third;
    ASSERT_TRUE(second.Start());
    ASSERT_TRUE(third.Start());
    EXPECT_NE(digit, second.Number() % 10);
    EXPECT_NE(digit, third.Number() % 10);
    EXPECT_NE(second.Number() % 10, third.Number() % 10);
    first.Stop();
    PtySim fourth;  // the digit is free again once its simulator stops
    ASSERT_TRUE(fourth.Start());
    for (int fd : held)
        if (fd >= 0) close(fd);
}

TEST(PtySim, LateAnswersComeInOrderWithoutHoldingBackTheNextRequest) {
    // A unit on a long line: every answer 1.2 s late. The second request, sent while the
    // first answer is still due, is taken in at once and answered 1.2 s after it came, right
    // behind the first answer, not 1.2 s after that one was written.
    PtySim sim;
    ASSERT_TRUE(sim.Start());
    sim.SetFramer(FrameByTerminator('\r'));
    sim.SetTable(Table().Add("Q1\r", "(230.4\r").Add("Q2\r", "(49.98\r"));
    sim.SetLateness(1200);
    Port port(sim.Path());
    const auto t0 = std::chrono::steady_clock::now();
    port.Put(Text("Q1\r"));
    port.Put(Text("Q2\r"));
    ASSERT_TRUE(sim.WaitRequests(2, 1000));
    EXPECT_EQ(0u, sim.AnswerCount()) << "the first answer is not due yet";
    // Both answers, close together: answered one after the other, the second would come
    // 1.2 s after the first, long after the line had been quiet for 0.3 s.
    const Bytes got = port.Get(300, 3000);
    const double end = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ("(230.4\r(49.98\r", std::string(got.begin(), got.end()));
    EXPECT_GE(end, 1.2 + 0.3) << "the answers came early";
}

TEST(PtySim, StopDoesNotWaitForADelayedAnswer) {
    PtySim sim;
    ASSERT_TRUE(sim.Start());
    sim.SetTable(Table().Add(Hex("01"), Hex("02"), 60000));
    Port port(sim.Path());
    port.Put(Hex("01"));
    ASSERT_TRUE(sim.WaitRequests(1, 5000));
    auto t0 = std::chrono::steady_clock::now();
    sim.Stop();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 30.0);
    EXPECT_FALSE(sim.Running());
    EXPECT_EQ(0u, sim.AnswerCount());
}

// ---------------------------------------------------------------- UDP transport

// A UDP socket on the loopback talking to one simulator.
struct Peer {
    explicit Peer(int port) {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)port);
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        connected = fd >= 0 && connect(fd, (struct sockaddr*)&a, sizeof a) == 0;
    }
    ~Peer() {
        if (fd >= 0) close(fd);
    }
    void Put(const std::string& text) { ASSERT_EQ((ssize_t)text.size(), send(fd, text.data(), text.size(), 0)); }
    // The datagrams that arrive until none has come for quietMs (waiting firstMs for the first).
    std::vector<std::string> Get(int quietMs, int firstMs) {
        std::vector<std::string> out;
        char buf[2048];
        struct pollfd p = {fd, POLLIN, 0};
        while (poll(&p, 1, out.empty() ? firstMs : quietMs) > 0) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n < 0) break;
            out.emplace_back(buf, (size_t)n);
        }
        return out;
    }
    int fd;
    bool connected = false;
};

TEST(UdpSim, ASerialUnitBehindUdpIsFramedAsOnItsLineAndAnswersOneDatagramPerReply) {
    // A serial server in UDP mode forwards what the host sends to the unit's line as it
    // comes: a request in two datagrams is one request, two requests in one datagram are two.
    UdpSim sim;
    sim.SetFramer(FrameByTerminator('\r'));
    sim.SetTable(Table().Add("Q1\r", "(230.4 229.8 49.9\r").Add("F\r", "#220.0 018 48.0 50.0\r"));
    ASSERT_TRUE(sim.Start());
    EXPECT_EQ("u127.0.0.1:" + std::to_string(sim.Port()), sim.Definition());
    Peer host(sim.Port());
    ASSERT_TRUE(host.connected);
    host.Put("Q");
    host.Put("1\r");
    EXPECT_EQ(std::vector<std::string>{"(230.4 229.8 49.9\r"}, host.Get(200, 2000));
    host.Put("Q1\rF\r");
    EXPECT_EQ((std::vector<std::string>{"(230.4 229.8 49.9\r", "#220.0 018 48.0 50.0\r"}), host.Get(200, 2000));
    EXPECT_EQ(3u, sim.RequestCount());

    // Late: each reply 0.6 s after its request, in order, to its sender.
    sim.SetLateness(600);
    Peer other(sim.Port());
    const auto t0 = std::chrono::steady_clock::now();
    host.Put("F\r");
    other.Put("Q1\r");
    std::vector<std::string> got = host.Get(200, 2000);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 0.6);
    EXPECT_EQ(std::vector<std::string>{"#220.0 018 48.0 50.0\r"}, got);
    EXPECT_EQ(std::vector<std::string>{"(230.4 229.8 49.9\r"}, other.Get(200, 2000));
}

TEST(UdpSim, EverySimulatorOfAProcessHoldsAPortOfItsOwn) {
    // devsim serves every serial kind behind UDP at once: no two on one port, where one of
    // them would never see a datagram.
    std::vector<std::unique_ptr<UdpSim>> sims;
    std::set<int> ports;
    for (int i = 0; i < 300; ++i) {
        sims.emplace_back(new UdpSim);
        ASSERT_TRUE(sims.back()->Start());
        EXPECT_TRUE(ports.insert(sims.back()->Port()).second) << "port " << sims.back()->Port() << " given twice";
    }
}

TEST(UdpSim, WithoutAFramerEveryDatagramIsOneRequest) {
    UdpSim sim;
    sim.SetTable(Table().Add(Hex("01 03 00 00 00 02 C4 0B"), Hex("01 03 04 00 EB 01 C5 6A 0E")));
    ASSERT_TRUE(sim.Start());
    Peer host(sim.Port());
    const Bytes q = Hex("01 03 00 00 00 02 C4 0B");
    host.Put(std::string(q.begin(), q.end()));
    std::vector<std::string> got = host.Get(200, 2000);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("01 03 04 00 EB 01 C5 6A 0E", ToHex(Bytes(got[0].begin(), got[0].end())));
}

TEST(UdpSim, ARelayPassesEachRequestToItsServerAndItsAnswerBackLate) {
    // An agent (here a UDP unit answering "GET sysName") behind a relay that makes it late:
    // the relay's answer is the agent's, 0.4 s after the request.
    UdpSim agent;
    agent.SetTable(Table().Add("GET sysName", "ENV-ROOM1"));
    ASSERT_TRUE(agent.Start());
    UdpSim relay;
    relay.SetResponder(RelayTo("127.0.0.1", agent.Port()));
    relay.SetLateness(400);
    ASSERT_TRUE(relay.Start());
    Peer host(relay.Port());
    const auto t0 = std::chrono::steady_clock::now();
    host.Put("GET sysName");
    EXPECT_EQ(std::vector<std::string>{"ENV-ROOM1"}, host.Get(100, 2000));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 0.4);
    host.Put("GET sysLocation");  // the agent does not answer: neither does the relay
    EXPECT_EQ(std::vector<std::string>{}, host.Get(100, 1600));
    EXPECT_EQ(2u, agent.RequestCount());
}

// ---------------------------------------------------------------- serial server, TCP mode

// A TCP connection on the loopback to one simulator.
struct Link {
    explicit Link(int port) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)port);
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        connected = fd >= 0 && connect(fd, (struct sockaddr*)&a, sizeof a) == 0;
    }
    ~Link() { Close(); }
    void Close() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    void Put(const std::string& text) { ASSERT_EQ((ssize_t)text.size(), send(fd, text.data(), text.size(), 0)); }
    // What arrives until `size` bytes came, the server closed the link, or nothing came for
    // waitMs; *closed says whether the server closed it.
    std::string Get(size_t size, int waitMs, bool* closed = nullptr) {
        std::string out;
        char buf[256];
        struct pollfd p = {fd, POLLIN, 0};
        if (closed) *closed = false;
        while (out.size() < size && poll(&p, 1, waitMs) > 0) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                if (closed) *closed = true;
                break;
            }
            out.append(buf, (size_t)n);
        }
        return out;
    }
    int fd;
    bool connected = false;
};

// A unit on its line behind the server: "Q1\r" and "Q2\r" answered, every answer `lateMs` late.
void SetUpUnit(SerialServerSim& sim, int lateMs) {
    sim.SetFramer(FrameByTerminator('\r'));
    sim.SetTable(Table().Add("Q1\r", "(230.4\r").Add("Q2\r", "(49.98\r"));
    sim.SetLateness(lateMs);
}

TEST(SerialServerSim, ALateAnswerGoesToTheConnectionOpenWhenItComes) {
    // The host asks on one link and gives up on it; the answer comes after the host opened
    // the next link, and goes there, unasked. Whether the host closed the first link itself
    // or the server dropped it for the new one, the first never sees the answer.
    for (bool hostCloses : {true, false}) {
        SCOPED_TRACE(hostCloses ? "the host closed the first link" : "the new link replaced the first");
        SerialServerSim sim;
        SetUpUnit(sim, 1000);
        ASSERT_TRUE(sim.Start());
        EXPECT_EQ("127.0.0.1:" + std::to_string(sim.Port()), sim.Definition());
        Link first(sim.Port());
        ASSERT_TRUE(first.connected);
        first.Put("Q1\r");
        ASSERT_TRUE(sim.WaitRequests(1, 2000));
        if (hostCloses) first.Close();
        Link second(sim.Port());
        ASSERT_TRUE(second.connected);
        EXPECT_EQ("(230.4\r", second.Get(7, 3000));
        if (!hostCloses) {
            bool closed = false;
            EXPECT_EQ("", first.Get(7, 3000, &closed));
            EXPECT_TRUE(closed) << "the server closes the link it replaced";
        }
        EXPECT_EQ(2u, sim.Connections());
        EXPECT_EQ(0u, sim.Dropped());
        ASSERT_TRUE(sim.WaitAnswers(1u, 2000)) << "an answer is counted once its write returned";
        EXPECT_EQ(1u, sim.AnswerCount());
    }
}

TEST(SerialServerSim, RequestsFromSuccessiveConnectionsAreOneLineAnsweredInOrder) {
    // The first link sends a request and the start of the next, then closes; the second
    // sends the rest. The unit sees two requests on its line, and both answers, late, reach
    // the second link in the order of the requests: the reply to the request it did not
    // send first, a poll behind.
    SerialServerSim sim;
    SetUpUnit(sim, 1000);
    ASSERT_TRUE(sim.Start());
    {
        Link first(sim.Port());
        ASSERT_TRUE(first.connected);
        first.Put("Q1\rQ");
        ASSERT_TRUE(sim.WaitRequests(1, 2000));
    }
    Link second(sim.Port());
    ASSERT_TRUE(second.connected);
    second.Put("2\r");
    EXPECT_EQ("(230.4\r(49.98\r", second.Get(14, 3000));
    EXPECT_EQ(2u, sim.RequestCount());
    EXPECT_EQ("Q2\r", [&] { Bytes b = sim.LastRequest(); return std::string(b.begin(), b.end()); }());
    ASSERT_TRUE(sim.WaitAnswers(2u, 2000)) << "an answer is counted once its write returned";
    EXPECT_EQ(2u, sim.AnswerCount());
}

TEST(SerialServerSim, AnAnswerDueWhileNoConnectionIsOpenIsDroppedAndCounted) {
    SerialServerSim sim;
    SetUpUnit(sim, 300);
    ASSERT_TRUE(sim.Start());
    {
        Link first(sim.Port());
        ASSERT_TRUE(first.connected);
        first.Put("Q1\r");
        ASSERT_TRUE(sim.WaitRequests(1, 2000));
    }
    for (int i = 0; i < 500 && sim.Dropped() == 0; ++i) usleep(10000);
    EXPECT_EQ(7u, sim.Dropped()) << "the answer's bytes, sent with no link open";
    EXPECT_EQ(0u, sim.AnswerCount());
    Link second(sim.Port());
    ASSERT_TRUE(second.connected);
    second.Put("Q2\r");
    EXPECT_EQ("(49.98\r", second.Get(100, 1000)) << "nothing of the dropped answer";
    EXPECT_EQ(7u, sim.Dropped());
    ASSERT_TRUE(sim.WaitAnswers(1u, 2000)) << "an answer is counted once its write returned";
    EXPECT_EQ(1u, sim.AnswerCount());
}

}  // namespace
