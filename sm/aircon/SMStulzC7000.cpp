/*
 * Polls a precision air conditioner in one of two protocols and fills the 32 fields of one record.
 * DataGet hands the poll to DataGet_C5000 or DataGet_C7000 according to the point's variant;
 * UnreadFields and BriefText treat variant 1 as the C5000. The C5000 answers a five-byte request
 * with a 512-byte binary record, decoded through kC5000. The C7000 takes the Modbus
 * holding-register reads of float pairs listed in kReads, then one coil read of the running state.
 * DoFunc writes one pair of registers, and BriefText shows the temperature and humidity fields
 * that the variant actually reads.
 */
#include "aircon/SMStulzC7000.h"

#include <stdio.h>
#include <string.h>

#include "BufHelper.h"
#include "QxPlatform.h"

using airc::Field;
using airc::W;

namespace {

// Field numbers count up from kRunSt = 1 to kHumDeB = 32; kCount and the static_assert below must
// move with any field added here.
enum Fld : uint8_t {
    kRunSt = 1, kTem, kHum, kTemSet, kTemSetS, kHumSet, kHumSetS, kTemW, kTemR, kTemS, kHumR,
    kHumS, kTemO, kHumO, kTemRH, kTemSH, kTemRL, kTemSL, kTemWH, kTemWL, kHumRH, kHumSH,
    kHumRL, kHumSL, kTemGC, kTemDCS, kTemDCE, kTemPump, kHumIn, kHumInB, kHumDe, kHumDeB,
};
const int kCount = 32;

#define F(n, c) {n, c, W::I16}
const Field kFields[] = {
    F(kRunSt, "RunSt"),   F(kTem, "Tem"),       F(kHum, "Hum"),       F(kTemSet, "TemSet"),
    F(kTemSetS, "TemSetS"), F(kHumSet, "HumSet"), F(kHumSetS, "HumSetS"), F(kTemW, "TemW"),
    F(kTemR, "TemR"),     F(kTemS, "TemS"),     F(kHumR, "HumR"),     F(kHumS, "HumS"),
    F(kTemO, "TemO"),     F(kHumO, "HumO"),     F(kTemRH, "TemRH"),   F(kTemSH, "TemSH"),
    F(kTemRL, "TemRL"),   F(kTemSL, "TemSL"),   F(kTemWH, "TemWH"),   F(kTemWL, "TemWL"),
    F(kHumRH, "HumRH"),   F(kHumSH, "HumSH"),   F(kHumRL, "HumRL"),   F(kHumSL, "HumSL"),
    F(kTemGC, "TemGC"),   F(kTemDCS, "TemDCS"), F(kTemDCE, "TemDCE"), F(kTemPump, "TemPump"),
    F(kHumIn, "HumIn"),   F(kHumInB, "HumInB"), F(kHumDe, "HumDe"),   F(kHumDeB, "HumDeB"),
};
#undef F
static_assert(sizeof kFields / sizeof kFields[0] == kCount, "fields 1..32");

// Only room temperature, room humidity and water temperature carry limits; with divisor 10 the
// stored tenths 200 and 350 read as 20.0 and 35.0.
const qx::sql::DefRow kDefs[] = {
    {kTem, "Tem", 1, "室内温度", 10, 10, 200, "最小值|允许最低室内温度,低于此值告警", 350,
     "最大值|允许最高室内温度,超过此值告警", 0},
    {kHum, "Hum", 1, "室内湿度", 10, 10, 350, "最小值|允许最低室内湿度,低于此值告警", 800,
     "最大值|允许最高室内湿度,超过此值告警", 0},
    {kTemW, "watertemp", 1, "水温", 10, 10, 200, "最小值|允许最低水温,低于此值告警", 800,
     "最大值|允许最高水温,超过此值告警", 0},
};

const airc::Shape kShape = airc::WholeBlock(
    {2048, "世图兹精密空调", "485接口..."}, kDefs,
    {"tbCybStulz",
     AIRC_TABLE_HEAD
     "RunSt INTEGER,Tem INTEGER,Hum INTEGER,TemSet INTEGER,TemSetS INTEGER,HumSet INTEGER,"
     "HumSetS INTEGER,TemW INTEGER,TemR INTEGER, TemS INTEGER, HumR INTEGER, HumS INTEGER,"
     " TemO INTEGER, HumO INTEGER,TemRH INTEGER,TemSH INTEGER,TemRL INTEGER,TemSL INTEGER,"
     "TemWH INTEGER,TemWL INTEGER,HumRH INTEGER,HumSH INTEGER,HumRL INTEGER,HumSL INTEGER,"
     "TemGC INTEGER,TemDCS INTEGER,TemDCE INTEGER,TemPump INTEGER,HumIn INTEGER,"
     " HumInB INTEGER, HumDe INTEGER, HumDeB INTEGER"},
    kFields, airc::kBriefState | airc::kBriefAlarms, "精密空调");

// C7000: the reads of a poll. Value k of a read (a single in registers reg + 2k, reg + 2k + 1)
// goes to fld[k]; 0 stores nothing. `zero`: a field the read refreshes as 0.
struct Read {
    uint16_t reg;
    uint8_t count;  // registers
    // Up to ten values, because the largest read (20 registers at 4478) carries ten floats; this
    // also bounds v[10] in DataGet_C7000.
    uint8_t fld[10];
    // 0 when unused; field numbers start at 1, so 0 never names a field.
    uint8_t zero;
};
// Example: {13618, 6, {kHumDe, 0, kHumDeB}} reads registers 13618..13623 as three floats, stores
// the first in HumDe, skips the one at 13620 and stores the third in HumDeB. The reads at 11618
// and 10416 keep no value and only set TemPump and TemGC to 0.
const Read kReads[] = {
    {2340, 4, {kTem, kHum}, 0},
    {2348, 6, {kTemSet, kTemSetS, kHumSet}, 0},
    {2356, 2, {kHumSetS}, 0},
    {2382, 14, {kTemW, kTemR, kTemS, kHumR, kHumS, kTemO, kHumO}, 0},
    {4478, 20, {kTemRH, kTemRL, kTemSH, kTemSL, kTemWH, kTemWL, kHumRH, kHumSH, kHumRL, kHumSL}, 0},
    {10816, 4, {kTemDCS, kTemDCE}, 0},
    {11618, 2, {0}, kTemPump},
    {10416, 2, {0}, kTemGC},
    {13618, 6, {kHumDe, 0, kHumDeB}, 0},
    {12834, 2, {kHumIn}, 0},
    {12840, 2, {kHumInB}, 0},
};
// Read with function 1 after all register reads; its status byte becomes RunSt.
const int kRunCoil = 1013;
// Sizes both the reply buffer and the link; the largest read needs 3 header bytes, 40 data bytes
// and 2 CRC bytes, 45 in all.
const int kC7000Reply = 144;
const airc::Link kC7000Link = {false, 100, -1, kC7000Reply};

// C5000: the record's fields. Words (low byte first) at 3..15, bytes from 55 on; the running
// state is bit 0 of byte 134, the last byte decoded.
struct Src {
    uint8_t fld;
    // Byte offset into the 512-byte reply.
    uint8_t at;
    // True: a 16-bit word, low byte at `at`, high byte at `at`+1; false: one unsigned byte.
    bool word;
};
const Src kC5000[] = {
    {kTemW, 3, true},    {kTemR, 5, true},    {kTemS, 7, true},    {kHumR, 9, true},
    {kHumS, 11, true},   {kTemO, 13, true},   {kHumO, 15, true},   {kTemRH, 55, false},
    {kTemSH, 56, false}, {kTemRL, 57, false}, {kTemSL, 58, false}, {kTemWH, 59, false},
    {kTemWL, 60, false}, {kHumRH, 61, false}, {kHumRL, 62, false}, {kHumSH, 63, false},
    {kHumSL, 64, false}, {kTemDCS, 69, false}, {kTemDCE, 70, false}, {kTemPump, 71, false},
    {kTemGC, 72, false}, {kHumDe, 83, false}, {kHumDeB, 84, false}, {kHumIn, 87, false},
    {kHumInB, 88, false},
};
// The highest offset decoded, so a usable reply must be longer than 134 bytes.
const int kC5000RunAt = 134;
const int kC5000Record = 512;

// The C5000 record is taken whole: ask for all of it.
int C5000Length(const uint8_t*, int) { return kC5000Record; }

}  // namespace

CSMStulzC7000::CSMStulzC7000() : CSMAircShape(0x802, "QX-STULZ-C7000", kShape) { KeepPerPoint(); }

CSMStulzC7000::~CSMStulzC7000() {}

int CSMStulzC7000::DataGet(ISerBase* channel, int address, int wait) {
    return PollByVariant(channel, address, wait, &CSMStulzC7000::DataGet_C5000,
                         &CSMStulzC7000::DataGet_C7000);
}

// Writes address, 0x01, 0x02 and a 16-bit checksum that brings the byte sum to zero mod 0x10000,
// low byte first. Address 5: sum 8, checksum 0xFFF8, sent as F8 FF. Returns 0 and writes nothing
// for a null buffer or an address AddrFits rejects.
int CSMStulzC7000::C5000Cmd(uint8_t* out, int address) {
    if (!out || !qx::AddrFits(address)) return 0;
    out[0] = (uint8_t)address;
    out[1] = 0x01;
    out[2] = 0x02;
    CBufHelper::wdToBufLH(out + 3, (uint16_t)(0x10000 - CBufHelper::sum(out, 3)));
    return 5;
}

int CSMStulzC7000::DataGet_C5000(ISerBase* channel, int address, int) {
    uint8_t request[5];
    if (!C5000Cmd(request, address)) return 0;  // no address field holds it
    uint8_t reply[kC5000Record];
    memset(reply, 0, sizeof reply);
    // C5000Length asks for the whole record whatever the bytes received so far say.
    const int got = qx::FrameExchange(channel, request, 5, reply, sizeof reply, 100, C5000Length);
    // Every byte decoded must have arrived: a shorter record keeps the last values.
    if (got <= kC5000RunAt) return 0;
    // Reached only after the length check. TemSet, TemSetS, HumSet, HumSetS, Tem and Hum have no
    // entry in kC5000 and are not set below.
    ClearFields(kCount);
    // Example: bytes 3 and 4 holding 0x0F and 0x01 give TemW = 0x010F = 271.
    for (const Src& s : kC5000) Set(s.fld, s.word ? CBufHelper::wdFromBufLH(reply + s.at) : reply[s.at]);
    Set(kRunSt, reply[kC5000RunAt] & 1);
    return 1;
}

// Each float is four bytes taken high byte first via dwFromBuf, unlike CBufHelper::fvFromBuf,
// which takes them low byte first; the bits are copied, not converted. Does nothing when either
// pointer is null.
void CSMStulzC7000::FvFromBuf(float* out, const uint8_t* in, int n) {
    for (int i = 0; out && in && i < n; i++) {
        const uint32_t bits = CBufHelper::dwFromBuf(in + 4 * i);
        memcpy(&out[i], &bits, sizeof bits);
    }
}

// Sends one read and waits with kC7000Link and wait 0. `need` is the address, function and
// byte-count header plus the data bytes MbDataBytes gives for this function and count. Returns 1
// only for an ok reply, which is left in `reply`.
int CSMStulzC7000::GetC7000(ISerBase* channel, int address, int function, int reg, int count,
                            uint8_t* reply, int replyLen) {
    if (!qx::AddrFits(address)) return 0;
    const int len = ModBusCmd(address, function, reg, count);
    const int need = 3 + qx::MbDataBytes(function, count);
    return Request(channel, len, reply, replyLen, kC7000Link, 0, need).ok() ? 1 : 0;
}

int CSMStulzC7000::DataGet_C7000(ISerBase* channel, int address, int) {
    if (!qx::AddrFits(address)) return 0;
    uint8_t reply[kC7000Reply];
    channel->Purge();
    for (const Read& rd : kReads) {
        // Any failed read, including the coil read, ends the poll with 0 at that point; no field
        // is cleared first.
        if (!GetC7000(channel, address, 3, rd.reg, rd.count, reply, sizeof reply)) return 0;
        float v[10];
        // Two registers make one float, so count/2 values start at reply + 3, past the address,
        // function and byte count.
        FvFromBuf(v, reply + 3, rd.count / 2);
        // In tenths, as the unit's decimal; a value that is no number, or beyond the field,
        // is no reading for this poll.
        for (int k = 0; k < rd.count / 2; k++)
            if (rd.fld[k]) SetTenths(rd.fld[k], v[k]);
        // Set once the read has answered; its float is never kept.
        if (rd.zero) Set(rd.zero, 0);
    }
    if (!GetC7000(channel, address, 1, kRunCoil, 1, reply, sizeof reply)) return 0;
    Set(kRunSt, reply[3]);  // the whole coil status byte
    return 1;
}

// Frames into m_cmd, bounded by its size; 0 means the write could not be framed or did not fit.
int CSMStulzC7000::ModBusCmdN(int address, int function, int reg, int count, const uint8_t* data) {
    return CBufHelper::ModBusCmdN(m_cmd, sizeof m_cmd, address, function, reg, count, data);
}

// The low 16 bits of command name the first register. Four bytes from buffer, read as a native
// uint32, go out high byte first across two registers. Example: command 0x00100B40 writes
// registers 2880 and 2881, and v = 0x12345678 sends 12 34 56 78.
int CSMStulzC7000::DoFunc(ISerBase* channel, int address, int command, void* buffer, int) {
    if (!channel || !channel->IsOpened() || !buffer || !qx::AddrFits(address)) return 0;
    if (((command >> 16) & 0xFF) != 16) return 0;  // the controller takes register writes only
    uint32_t v;
    memcpy(&v, buffer, sizeof v);
    uint8_t data[4];
    CBufHelper::dwToBuf(data, v);
    const int len = ModBusCmdN(address, 16, command & 0xFFFF, 2, data);
    // A frame that could not be built sends nothing and returns 0.
    return len > 0 ? Command(channel, len, 50, 100) : 0;
}

std::vector<int> CSMStulzC7000::UnreadFields() const {
    // The C5000 record holds the return air, not the room.
    if (Variant() == 1) return {kTem, kHum};
    // On the C7000 every field has a source in kReads or the coil read.
    return {};
}

void CSMStulzC7000::BriefText(char* out, size_t size, int) {
    // A C5000 shows the return air, a C7000 the room; a value without a reading is left out.
    const bool c5000 = Variant() == 1;
    // Both are shown with divisor 10, as in the definition rows.
    const int tem = c5000 ? kTemR : kTem, hum = c5000 ? kHumR : kHum;
    if (!out || !size) return;
    out[0] = '\0';
    AppendReading(out, size, " ", "温度:", tem, 10, "℃");
    AppendReading(out, size, " ", "湿度:", hum, 10, "%RH");
}
