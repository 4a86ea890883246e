/*
 * Polls a door controller over a serial line with fixed 34-byte frames and turns its latest event
 * into logged data. CmdPack builds the request in m_cmd, Exchange sends it and keeps a reply in
 * m_reply only when its sum checks, and Decode unpacks that reply into an event. DataGet ties
 * these together and compares the record number with the one stored for the current SID in
 * m_points, setting m_newEvent. DataVal and DataUpd then read that stored event, so they depend on
 * a DataGet having run first.
 */
#include "io/SMCardA.h"

#include <stdio.h>
#include <string.h>

#include "core/QxPlatform.h"
#include "core/SMSkeleton.h"

using qx::sql::DefRow;
using qx::sql::TypeRow;

namespace {

const TypeRow kType = {3329, "CardA", "485接口..."};
const DefRow kDefs[] = {
    {1, "CardId", 1, "卡号", 1, 0, 0, "卡ID|允许卡ID范围 小值", 0, "卡ID|允许卡ID范围 大值", 0},
    {17, "CardFound", 1, "进出", 1, 1, 0, "1有人进出", 0, "", 0},
};

const int kPoll = 0x1081;
const int kStatus = 0x109D;

uint16_t Le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

uint16_t Sum16(const uint8_t* p, int n) {
    unsigned s = 0;
    for (int i = 0; i < n; i++) s += p[i];
    return (uint16_t)s;
}

}  // namespace

CSMCardA::CSMCardA() : CSMBase(0xD00) {
    // Keeps the base model text.
    m_iDataCnt = 17;
    m_pData = m_reply;
}

void CSMCardA::RegDb(IDbBase* db, int force) {
    qx::sql::RegDb(*this, db, force, kType, kDefs, sizeof kDefs / sizeof kDefs[0]);
}

int CSMCardA::ChkDb(tagSMItem* item) { return qx::card::ChkDb(*this, item); }

int CSMCardA::CmdPack(int addr, int cmd, const void* data, int len) {
    if (len < 0 || len > kMaxData) return 0;
    // Clearing the whole frame keeps unused data bytes at zero, so bytes left from an earlier,
    // longer command never enter the sum.
    memset(m_cmd, 0, kFrame);
    m_cmd[0] = 0x7E;
    m_cmd[1] = (uint8_t)addr;
    m_cmd[2] = (uint8_t)(addr >> 8);
    m_cmd[3] = (uint8_t)cmd;
    m_cmd[4] = (uint8_t)(cmd >> 8);
    if (data && len > 0)
        memcpy(m_cmd + 5, data, (size_t)len);
    else if (data)
        m_cmd[5] = *(const uint8_t*)data;
    // Bytes 0x7E, the sum and CR stay outside the sum. For a poll to address 1, bytes 1-4 are 01
    // 00 81 10 and the rest are zero, so the sum is 0x92 and bytes 31-32 are 92 00.
    uint16_t sum = Sum16(m_cmd + 1, 30);
    m_cmd[31] = (uint8_t)sum;
    m_cmd[32] = (uint8_t)(sum >> 8);
    m_cmd[33] = 0x0D;
    return kFrame;
}

int CSMCardA::ChkPack(const uint8_t* reply, int n) {
    if (!reply || n != kFrame) return 0;
    return Sum16(reply + 1, 30) == Le16(reply + 31) ? 1 : 0;
}

bool CSMCardA::Exchange(ISerBase* ser, int delayMs) {
    // Twice a frame leaves room for a whole frame after any noise that comes before its 0x7E.
    uint8_t rx[2 * kFrame];
    const int n = qx::FrameExchange(ser, m_cmd, kFrame, rx, sizeof rx, delayMs,
                                    qx::card::FixedFrameLength<0x7E, kFrame>);
    const int at = n > 0 ? qx::card::FrameStart(rx, n, 0x7E) : 0;
    // When nothing was read, n is at most 0 and at is 0, so the length test fails before ChkPack
    // runs.
    if (n - at < kFrame || !ChkPack(rx + at, kFrame)) return false;
    // m_reply changes only on a checked frame, so a failed exchange leaves the previous reply in
    // place.
    memcpy(m_reply, rx + at, kFrame);
    return true;
}

// Reply offsets: 12-14 record number (24 bits), 15-16 a word, 17-18 and 19 the card (byte 19
// counts hundred thousands), 20 status, 21-22 the date (year since 2000 in bits 15-9, month
// 8-5, day 4-0), 23-24 the time (hour 15-11, minute 10-5, seconds / 2 in 4-0), 25, 26 door,
// 28. All little-endian.
qx::card::Event CSMCardA::Decode(const uint8_t* r) {
    qx::card::Event e;
    e.rec = (uint32_t)(r[12] | r[13] << 8 | r[14] << 16);
    // Byte 19 = 2 and bytes 17-18 = 39 30 give 2 * 100000 + 0x3039, card 212345.
    e.card = (uint32_t)r[19] * 100000u + Le16(r + 17);
    e.st = r[20];
    uint16_t date = Le16(r + 21), time = Le16(r + 23);
    // Date 0x2A65 decodes to year 2021, month 3, day 5; time 0x4125 decodes to 08:09:10. Seconds
    // are stored halved, so odd seconds come back one lower.
    e.year = 2000 + (date >> 9);
    e.month = (date >> 5) & 0x0F;
    e.day = date & 0x1F;
    e.hour = time >> 11;
    e.minute = (time >> 5) & 0x3F;
    e.second = 2 * (time & 0x1F);
    e.extra[0] = Le16(r + 15);
    e.extra[1] = r[25];
    e.door = r[26];
    e.extra[2] = r[28];
    return e;
}

int CSMCardA::DataGet(ISerBase* ser, int addr, int wait) {
    if (!qx::skel::Ready(ser, false)) return 0;
    if (addr < 0 || addr > 0xFFFF) return 0;  // the frame carries 16 bits
    CmdPack(addr, kPoll, nullptr, 0);
    // The line is settled and purged first; the reply frame is gathered whole from its 0x7E
    // (a serial server or a slow line hands it over in pieces).
    if (!Exchange(ser, wait > 200 ? wait : 0)) {
        printf("CSMCardA::DataGet false\r\n");
        return 0;
    }
    // Each SID has its own mark and event, so several points can share this object without one
    // point's record hiding another's.
    qx::card::PointLog& p = m_points.Of(qx::card::CurrentSid(*this));
    uint32_t rec = (uint32_t)(m_reply[12] | m_reply[13] << 8 | m_reply[14] << 16);
    // An unchanged record number still counts as a successful poll; only the new-event flag is
    // cleared.
    if (rec == p.mark) {
        m_newEvent = 0;
        printf("CSMCardA::DataGet ok 0\r\n");
        return 1;
    }
    m_newEvent = 1;
    p.mark = rec;
    p.ev = Decode(m_reply);
    printf("CSMCardA::DataGet ok 1 cid=%d st=%d r=%02x b=%02x\r\n", (int)p.ev.card, p.ev.st,
           m_reply[25], m_reply[26]);
    return 1;
}

int CSMCardA::DataVal(int fld) {
    // Values come from the stored event of the current SID, not from the last reply. Field 3 for
    // 2021-03-05 is 0x07E50305.
    const qx::card::Event& e = m_points.Get(qx::card::CurrentSid(*this)).ev;
    switch (fld) {
    case 1: return (int)e.rec;
    case 2: return (int)e.card;
    case 3: return e.year << 16 | e.month << 8 | e.day;
    case 4: return e.hour << 16 | e.minute << 8 | e.second;
    case 5: return e.st;
    case 6: return e.extra[0];
    case 7: return e.extra[1];
    case 8: return e.door;
    case 9: return e.extra[2];
    case 17: return m_newEvent;
    default: break;
    }
    // Fields 10-16 return raw bytes 5-11 of the last checked reply.
    if (fld >= 10 && fld <= 16) return m_reply[fld - 5];
    return -1;
}

int CSMCardA::DataUpd(int flags, int* alarmBits, int* snapId, int sid, IDbBase* hist) {
    (void)snapId;
    return qx::card::Store(*this, m_points, m_newEvent, qx::card::kYearDashed, true, flags,
                           alarmBits, sid, hist);
}

// A command frame and its answer: 1 once a valid reply came (for the status command 0x109D
// only when the reply's status byte is 0).
int CSMCardA::DoFunc(ISerBase* ser, int addr, int cmd, void* buf, int len) {
    if (!qx::skel::Ready(ser, false)) return 0;
    if (addr < 0 || addr > 0xFFFF) return 0;
    if (!CmdPack(addr, cmd, buf, len)) return 0;
    if (!Exchange(ser, 100)) return 0;
    // For the status command, the reply has to come back with 0 in byte 5 for DoFunc to count it
    // as success.
    if (cmd == kStatus) return m_reply[5] == 0 ? 1 : 0;
    return 1;
}
