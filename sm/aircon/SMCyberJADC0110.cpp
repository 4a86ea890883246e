#include "aircon/SMCyberJADC0110.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "BufHelper.h"
#include "QxPlatform.h"
#include "ReplyCheck.h"

using airc::Field;
using airc::W;

namespace {

// Field numbers. Field 2 answers the outdoor temperature and field 3 the humidity, as their
// definition rows name them; the value block and the table keep Hum before TemExt.
enum Fld : uint8_t {
    kTem = 1, kTemExt, kHum, kTemSup, kTemSet, kTemCool, kEmHeat, kTemMin, kTemMax, kHumSet,
    kHumMin, kHumMax, kFanRun, kFilRun, kCompRun, kCompRun2, kCoolMode, kHeadMode, kHumMng,
    kStOn, kStComp, kStComp2, kStHeat, kStHeat2, kStFan, kStDehum, kStEnHum, kStKey,
};
const int kFieldCount = 28;

const Field kFields[] = {
    {kTem, "Tem", W::I16},           {kHum, "Hum", W::I16},         {kTemExt, "TemExt", W::I16},
    {kTemSup, "TemSup", W::I16},     {kTemSet, "TemSet", W::I16},   {kTemCool, "TemCool", W::I16},
    {kEmHeat, "emHeat", W::I16},     {kTemMin, "TemMin", W::I16},   {kTemMax, "TemMax", W::I16},
    {kHumSet, "HumSet", W::I16},     {kHumMin, "HumMin", W::I16},   {kHumMax, "HumMax", W::I16},
    {kFanRun, "FanRun", W::I16},     {kFilRun, "FilRun", W::I16},   {kCompRun, "CompRun", W::I16},
    {kCompRun2, "CompRun2", W::I16}, {kCoolMode, "CoolMode", W::I16},
    {kHeadMode, "HeadMode", W::I16}, {kHumMng, "HumMng", W::I16},
    {kStOn, "StOn", W::U8},          {kStComp, "StComp", W::U8},    {kStComp2, "StComp2", W::U8},
    {kStHeat, "StHeat", W::U8},      {kStHeat2, "StHeat2", W::U8},  {kStFan, "StFan", W::U8},
    {kStDehum, "StDehum", W::U8},    {kStEnHum, "StEnHum", W::U8},  {kStKey, "StKey", W::U8},
};
const uint8_t kColumns[] = {kTem,      kHum,     kTemExt,   kTemSup,  kTemSet,  kTemCool,
                            kEmHeat,   kTemMin,  kTemMax,   kHumSet,  kHumMin,  kHumMax,
                            kFanRun,   kFilRun,  kCompRun,  kCompRun2, kCoolMode, kHeadMode,
                            kHumMng,   kStOn,    kStComp,   kStComp2, kStHeat,  kStHeat2,
                            kStFan,    kStDehum, kStEnHum,  kStKey};

#define T(n, name, caption) \
    {n, name, 1, caption, 10, 10, 0, "最小值,低于此值告警", 0, "最大值,超过此值告警", 0}
// On/off, compressor, heating and fan are states of the running unit: no limit is checked.
#define S(n, caption, legend) airc::StateRow(n, "StOn", caption, legend)
const qx::sql::DefRow kDefs[] = {
    T(1, "TemIn", "室内温度"),
    T(2, "TemExt", "室外温度"),
    T(3, "HumAmb", "室内湿度"),
    T(4, "TemSup", "送风温度"),
    S(20, "开关机", "开关机状态"),
    S(21, "压缩机", "压缩机状态"),
    S(23, "制热", "制热状态"),
    S(25, "风扇", "风扇状态"),
    // The key's state lies beyond DataSize and is no alarm: no limit is checked on it.
    airc::FlagRow(28, "StOn", "开关按键", "开关按键状态", 0),
};
#undef T
#undef S

const airc::Shape kShape = {
    {2048, "Cyber", "JADC0110 海瑞弗空调 ..."},
    kDefs, sizeof kDefs / sizeof kDefs[0],
    {"tbCyberJADC0110b",
     "DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,Addr INTEGER,"
     "DateUpd DATETIME,State INTEGER,SnapID INTEGER,Tem INTEGER,Hum INTEGER,TemExt DATETIME,"
     "TemSup INTEGER,TemSet INTEGER,TemCool INTEGER,emHeat INTEGER,TemMin INTEGER,"
     "TemMax INTEGER,HumSet INTEGER,HumMin INTEGER,HumMax INTEGER, FanRun INTEGER,"
     "FilRun INTEGER,CompRun INTEGER,CompRun2 INTEGER,CoolMode INTEGER,HeadMode INTEGER,"
     "HumMng INTEGER, StOn INTEGER,StComp INTEGER,StComp2 INTEGER,StHeat INTEGER,"
     "StHeat2 INTEGER,StFan INTEGER,StDehum INTEGER,StEnHum INTEGER,StKey INTEGER "},
    kFields, sizeof kFields / sizeof kFields[0],
    27,  // DataSize; DataVal also answers field 28
    kColumns, sizeof kColumns,
    kFieldCount,  // no answer: every value zeroed
    nullptr, 0,
    airc::kBriefAlarms,  // no St column
    "精密空调",
};

const uint8_t kStx = 0x02, kEtx = 0x03, kEnq = 0x05, kAck = 0x06, kSoh = 0x01;
const int kCycles = 30;
const int kSilentEnd = 6;  // silent cycles in a row that end the poll
// A unit that has not sent one byte to an enquiry of this poll is let go sooner: two silent
// cycles (6 s) end the poll, so a dead unit does not hold the host for six.
const int kSilentDeadEnd = 2;
const int kRecv = 256;

// What the bytes of an answer gathered so far say of its length: a block (STX first) runs to
// the two sum characters after its ETX; any other answer is what the first read brought.
int AnswerLength(const uint8_t* data, int have) {
    if (have < 1) return INT_MAX;
    if (data[0] != kStx) return have;
    for (int i = 5; i < have; i++)
        if (data[i] == kEtx) return i + 3;
    return INT_MAX;
}

// One answer of the exchange: a block is gathered across reads to its sum characters (a serial
// server or a slow line hands it over in pieces), so that its rest never falls into the read
// after the acknowledgement; a failed read (negative) counts as silence.
int ReadSome(ISerBase* ser, uint8_t* buf) {
    const int n = qx::FrameRead(ser, buf, kRecv, AnswerLength);
    const int got = n > 0 ? (n < kRecv ? n : kRecv) : 0;
    buf[got] = '\0';
    return got;
}

// ---- the unit's one-byte end on a serial line
//
// A serial channel drops a zero that opens a reply, and a zero alone: an RS-485 driver leaves
// one on the line as it turns round, whether the unit answers or not. This unit ends its poll
// with the one byte 0x00, so an enquiry's answer is looked at on the port's descriptor as well:
// a single byte that came and after which the line stayed quiet for the port's own wait
// between bytes, which the channel's read then drops, was that zero. Everything is still read
// through the channel. A network link hands the zero over as it came; a channel without a
// terminal behind it (a scripted one) is read as it is.

// The descriptor of a serial channel's terminal, -1 for any other channel.
int SerialTerminal(ISerBase* ser) {
    const int category = ser->GetType() & 0xFF0000;
    if (category != 0x100000 && category != 0x110000 && category != 0x120000) return -1;
    const int fd = ser->GetHandle();
    return fd >= 0 && isatty(fd) ? fd : -1;
}

// Bytes waiting in the terminal's input queue (0 when it cannot tell).
int Waiting(int fd) {
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? n : 0;
}

// The port's wait for a byte (VTIME, tenths of a second) in milliseconds; 200 where none is set.
int PortWaitMs(int fd) {
    struct termios tio;
    if (tcgetattr(fd, &tio) == 0 && tio.c_cc[VTIME] > 0) return tio.c_cc[VTIME] * 100;
    return 200;
}

// A wait of the line's own (as a read's wait for a byte), not one of the exchange's sleeps.
void LineWaitMs(int ms) {
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
}

// Whether the one byte in the queue stays alone: the line quiet for the port's wait after it.
bool StaysAlone(int fd, int portWaitMs) {
    const int step = 5;
    for (int waited = 0; waited < portWaitMs; waited += step) {
        if (Waiting(fd) != 1) return false;
        LineWaitMs(step);
    }
    return Waiting(fd) == 1;
}

// The answer to an enquiry into buf (NUL-terminated), its length: a block, gathered as
// ReadSome does, or (1, buf[0] 0x00) the unit's one-byte end; 0 for silence.
int EnquiryAnswer(ISerBase* ser, uint8_t* buf) {
    const int fd = SerialTerminal(ser);
    if (fd < 0) return ReadSome(ser, buf);
    const int wait = PortWaitMs(fd);
    // Silent as long as the channel's read of a silent line waits (two of the port's waits).
    if (!Waiting(fd)) {
        struct pollfd p = {fd, POLLIN, 0};
        int r;
        do {
            r = poll(&p, 1, 2 * wait);
        } while (r < 0 && errno == EINTR);
        if (r == 0) {
            buf[0] = '\0';
            return 0;
        }
        if (r < 0) return ReadSome(ser, buf);
    }
    const bool alone = StaysAlone(fd, wait);
    const int n = ReadSome(ser, buf);
    // The channel dropped the byte that came alone: nothing but a zero is dropped.
    if (alone && n == 0) {
        buf[0] = 0x00;
        buf[1] = '\0';
        return 1;
    }
    return n;
}

// Characters of data a typed block carries for its count: four per item of an 'S' or 'U'
// block, two per whole byte of bits of a 'B' block (count / 8); -1 for another type or a
// count character below '0'.
int DataChars(uint8_t type, int count) {
    if (count < 0) return -1;
    switch (type) {
    case 'S':
    case 'U': return 4 * count;
    case 'B': return 2 * (count / 8);
    default: return -1;
    }
}

// The link's two check characters of the n bytes from the STX through the ETX: 0x30 + each
// nibble of their sum, modulo 256, high nibble first.
void CheckChars(const uint8_t* d, int n, uint8_t out[2]) {
    const uint8_t s = (uint8_t)CBufHelper::sum(d, n);
    out[0] = (uint8_t)(0x30 + (s >> 4));
    out[1] = (uint8_t)(0x30 + (s & 0x0F));
}

// Whether both check characters after the ETX at `etx` arrived and are those of the bytes
// from the STX through the ETX.
bool SumMatches(const uint8_t* d, int etx, int len) {
    if (etx + 2 >= len) return false;
    uint8_t c[2];
    CheckChars(d, etx + 1, c);
    return d[etx + 1] == c[0] && d[etx + 2] == c[1];
}

// Where the ETX of a typed block ('S', 'U', 'B') of `len` bytes lies when the block is whole
// and checked: STX first, the ETX where the block's count puts it and matching check
// characters after it. -1 for anything else: a block cut short, one whose count and ETX
// disagree, one changed on the line.
int CheckedBlockEtx(const uint8_t* d, int len) {
    if (!d || len < 5 || d[0] != kStx) return -1;
    const int chars = DataChars(d[2], (int)d[4] - 0x30);
    if (chars < 0) return -1;
    const int etx = 5 + chars;
    if (etx >= len || d[etx] != kEtx || !SumMatches(d, etx, len)) return -1;
    return etx;
}

// Whether an answer of `len` bytes is what an exchange expects: a frame that checks (a typed
// block as CheckedBlockEtx says, any other STX frame whole to the check characters of its
// first ETX and matching them), or (end) the unit's one-byte end. Anything else (a cut or
// changed block, noise) is no answer: the line is settled before the next command.
bool WholeAnswer(const uint8_t* buf, int len, bool end) {
    if (len == 1 && buf[0] == 0x00) return end;
    if (len < 5 || buf[0] != kStx) return false;
    if (DataChars(buf[2], 0) >= 0) return CheckedBlockEtx(buf, len) >= 0;
    const int whole = AnswerLength(buf, len);
    return whole <= len && SumMatches(buf, whole - 3, len);
}

// Sends one command through SendRequest (the line settled first, stale input dropped, a
// network link that a silent read closed opened again). Returns when it went out, the start
// of its wait for qx::ReplyEnd; 0 when it was not written whole, so that its end changes
// nothing of what the line waits for.
int64_t Send(ISerBase* ser, const char* cmd) {
    return qx::SendRequest(ser, cmd) == (int)strlen(cmd) ? qx::MonoMs() : 0;
}

}  // namespace

CSMCyberJADC0110::CSMCyberJADC0110() : CSMAircShape(0x81C, "QX-Cyber-JADC0110", kShape) {
    KeepPerPoint();
    // A block the unit leaves out of a poll keeps what the point's last blocks read, also
    // past a poll without answer.
    KeepReadAcrossNoAnswer();
}

CSMCyberJADC0110::~CSMCyberJADC0110() {}

// ---------------------------------------------------------------- frames

char* CSMCyberJADC0110::StxCmd(char* buf, int addr, const char* text) {
    if (!buf) return nullptr;
    int k = 0;
    buf[k++] = (char)kStx;
    buf[k++] = (char)(0x30 + addr);
    for (const char* t = text; t && *t && k < kFrameMax - 4; t++) buf[k++] = *t;
    buf[k++] = (char)kEtx;
    uint8_t c[2];
    CheckChars((const uint8_t*)buf, k, c);
    buf[k++] = (char)c[0];
    buf[k++] = (char)c[1];
    buf[k] = '\0';
    return buf;
}

char* CSMCyberJADC0110::AckCmd(char* buf, int) {
    if (!buf) return nullptr;
    buf[0] = (char)kAck;
    buf[1] = '\0';
    return buf;
}

char* CSMCyberJADC0110::Enq5Cmd(char* buf, int addr) {
    if (!buf) return nullptr;
    buf[0] = (char)kEnq;
    buf[1] = (char)(0x30 + addr);
    buf[2] = '\0';
    return buf;
}

char* CSMCyberJADC0110::EnqCmd(char* buf, int addr) {
    if (!buf) return nullptr;
    buf[0] = (char)kSoh;
    buf[1] = (char)(0x30 + addr);
    buf[2] = '\0';
    return buf;
}

// ---------------------------------------------------------------- blocks

int CSMCyberJADC0110::Words(const char* block, int len, uint8_t type, Take take) {
    const uint8_t* d = reinterpret_cast<const uint8_t*>(block);
    if (CheckedBlockEtx(d, len) < 0 || d[2] != type) return 0;
    const int start = d[3] - 0x30, count = d[4] - 0x30;
    for (int k = 0; k < count; k++)
        (this->*take)(start + k, (int)CBufHelper::HexVal(block + 5 + 4 * k, 4));
    return count > 0 ? 1 : 0;
}

void CSMCyberJADC0110::TakeS(int item, int v) {
    static const uint8_t kItems[21] = {0,       kHum,    kTem,    kTemExt, kTemSup, kTemSet, 0,
                                       0,       0,       0,       0,       kTemCool, kEmHeat,
                                       kTemMin, kTemMax, 0,       0,       0,       kHumSet,
                                       kHumMin, kHumMax};
    if (item < 1 || item > 20 || !kItems[item]) return;
    // An outdoor or supply-air temperature of 0 means none measured: the last one stays.
    if ((item == 3 || item == 4) && v == 0) return;
    Set(kItems[item], v);
}

void CSMCyberJADC0110::TakeU(int item, int v) {
    static const uint8_t kItems[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       kFanRun, kFilRun, kCompRun, kCompRun2, 0, 0, 0, 0,
                                       kCoolMode, kHeadMode, kHumMng};
    if (item < 1 || item > 21 || !kItems[item]) return;
    Set(kItems[item], v);
}

int CSMCyberJADC0110::StxDatS(const char* block, int len) {
    return Words(block, len, 'S', &CSMCyberJADC0110::TakeS);
}

int CSMCyberJADC0110::StxDatU(const char* block, int len) {
    return Words(block, len, 'U', &CSMCyberJADC0110::TakeU);
}

int CSMCyberJADC0110::StxDatB(const char* block, int len) {
    const uint8_t* d = reinterpret_cast<const uint8_t*>(block);
    if (CheckedBlockEtx(d, len) < 0 || d[2] != 'B') return 0;
    const int start = d[3] - 0x30, bytes = (d[4] - 0x30) / 8;
    for (int j = 0; j < bytes; j++) {
        const int b = (int)CBufHelper::HexVal(block + 5 + 2 * j, 2);
        switch (start + 8 * j) {
        case 33:
            for (int i = 0; i < 7; i++) Set(kStOn + i, b >> i & 1);
            break;
        case 41: Set(kStEnHum, b & 1); break;
        case 49: Set(kStKey, b & 1); break;
        default: break;
        }
    }
    return bytes > 0 ? 1 : 0;
}

// ---------------------------------------------------------------- poll

int CSMCyberJADC0110::DataGet(ISerBase* ser, int addr, int) {
    if (!ser || !ser->IsOpened()) return 0;
    if (addr < 0 || addr > 0xFF - 0x30) return 0;  // no address character holds it
    return OnPoint([&] { return Link(ser, addr); });
}

int CSMCyberJADC0110::Link(ISerBase* ser, int addr) {
    char* cmd = reinterpret_cast<char*>(m_cmd);
    uint8_t recv[kRecv + 1], ack[kRecv + 1];
    // Until a block has brought them for this point, its fields have no reading: passed over,
    // not stored as a 0 that a site's limits would judge.
    if (Fresh())
        for (int f = 1; f <= kFieldCount; f++) Mark(f);
    printf("CyberJADC0110 addr=%d\r\n", addr);

    // The commands that open the poll; their answers tell nothing the poll uses. Each command
    // goes out through Send.
    // A command that got no whole answer leaves the line to be settled before the next one, so
    // that its answer coming late is not read as the next one's.
    int64_t t0;
    int n;
    t0 = Send(ser, StxCmd(cmd, addr, "?"));
    qx::SleepMs(100);
    n = ReadSome(ser, recv);
    qx::ReplyEnd(ser, n > 0 && (recv[0] != kStx || WholeAnswer(recv, n, false)), t0);
    t0 = Send(ser, StxCmd(cmd, addr, "F"));
    qx::SleepMs(100);
    n = ReadSome(ser, recv);
    qx::ReplyEnd(ser, n > 0 && (recv[0] != kStx || WholeAnswer(recv, n, false)), t0);
    t0 = Send(ser, AckCmd(cmd, addr));
    qx::SleepMs(100);
    // The acknowledgement has no answer: what comes after it belongs to no request.
    if (ReadSome(ser, recv) > 0) qx::ReplyEnd(ser, false, t0);

    int decoded = 0, silent = 0;
    bool heard = false;  // an enquiry of this poll brought a byte
    uint8_t head[5];
    bool haveHead = false;
    for (int cycle = 0; cycle < kCycles; cycle++) {
        t0 = Send(ser, Enq5Cmd(cmd, addr));
        qx::SleepMs(2000);
        n = EnquiryAnswer(ser, recv);
        // An enquiry is answered by a block or the one-byte end.
        qx::ReplyEnd(ser, WholeAnswer(recv, n, true), t0);
        if (n == 0) {
            t0 = Send(ser, AckCmd(cmd, addr));
            qx::SleepMs(1000);
            if (ReadSome(ser, recv) > 0) qx::ReplyEnd(ser, false, t0);
            if (++silent >= (heard ? kSilentEnd : kSilentDeadEnd)) break;
            continue;
        }
        silent = 0;
        heard = true;
        if (n == 1 && recv[0] == 0x00) break;  // the unit's end
        if (recv[0] == kStx && n >= 3) {
            const char* block = reinterpret_cast<const char*>(recv);
            switch (recv[2]) {
            case 'S': decoded += StxDatS(block, n); break;
            case 'U': decoded += StxDatU(block, n); break;
            case 'B': decoded += StxDatB(block, n); break;
            default: break;
            }
        }
        t0 = Send(ser, AckCmd(cmd, addr));
        qx::SleepMs(1000);
        const int more = ReadSome(ser, ack);
        // No answer is the acknowledgement's; a block in answer to it is, anything else is not.
        if (more > 0) qx::ReplyEnd(ser, WholeAnswer(ack, more, false), t0);
        if (more > 0) {  // an answer to the acknowledgement takes the block's place
            memcpy(recv, ack, (size_t)more + 1);
            n = more;
        }
        // The unit repeats itself: the same head as the cycle before.
        if (n >= 5 && haveHead && memcmp(recv, head, 5) == 0) break;
        haveHead = n >= 5;
        if (haveHead) memcpy(head, recv, 5);
    }
    if (!decoded) return 0;
    printf("CyberJADC0110 done\r\n");
    return 1;
}

void CSMCyberJADC0110::BriefText(char* out, size_t size, int) {
    // A reading no block has brought is left out.
    if (!out || !size) return;
    out[0] = '\0';
    AppendReading(out, size, ", ", "室内温度:", kTem, 10, "°C");
    AppendReading(out, size, ", ", "室内湿度:", kHum, 10, "%");
}
