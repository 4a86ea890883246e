#include "SMUps.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <iterator>

#include "Decimal.h"
#include "QxPlatform.h"

// Q1 family, as this handler speaks it.
//
//   status   "Q1\r\n" (variant 3: "Q1\r", 1: "Q6\r\n", 2: "QGS\r")
//            (230.0 000.0 229.5 012 50.0 2.25 30.0 00001001<cr>
//             Vin   Vfault Vout load Hz  Vbat  Tem  b7..b0
//   variant 2 (QGS): Vin Fin Vout Fout . Aout . . Vbatt . Tem, two characters, b7..b0
//   "Q2\r"   (x Vin2 Vin3<cr>
//   "F\r"    #220.0 004 024.0 50.0<cr>          rated V, A, battery V, Hz
//   "I\r"    #<maker 15> <model 10> <version 10><cr>
//
// Numbers are scanned in hundredths and stored in tenths, each to the nearest (a reading of
// 2.27 is 23 tenths, never the 22 a truncation leaves); the battery voltage is scaled by the
// point's battery factor (Ext2 / 10: the cells per reading) before: 7.00 V with Ext2 13 is
// 9.1 V, stored 91.

namespace {

const TbUpsShape kShape = {
    "UPS山特兼容KR APC...",
    kTbUpsQ1Rows, 16,
    kTbUpsColumns, (int)(sizeof kTbUpsColumns),
    kTbUpsKeys, (int)(sizeof kTbUpsKeys / sizeof kTbUpsKeys[0]),
    3, false, false,
};

const int kReplyMax = 256;

// A reading of the status reply: its field and the scanned number it is, kept in tenths.
struct Slot {
    uint8_t fld;
    uint8_t number;
};
const Slot kQ1Slots[] = {{kUpsVin1, 0}, {kUpsV1, 1}, {kUpsVout, 2}, {kUpsAout, 3},
                         {kUpsFin, 4},  {kUpsFout, 4}, {kUpsTem, 6}};
const Slot kQgsSlots[] = {{kUpsVin1, 0}, {kUpsFin, 1}, {kUpsVout, 2},
                          {kUpsFout, 3}, {kUpsAout, 5}, {kUpsTem, 10}};

// Status characters after the scanned numbers, and what the request is by variant.
struct StatusForm {
    const char* request;
    int numbers;  // numbers scanned before the status characters
    int skip;     // characters passed over before b7..b0
    const Slot* slots;
    int slotCount;
    int battery;  // the scanned number of the battery voltage
};

StatusForm FormOf(const tagSMItem* item) {
    const int q1 = (int)(sizeof kQ1Slots / sizeof kQ1Slots[0]);
    switch (item ? item->Variant : 0) {
    case 1: return {"Q6\r\n", 7, 0, kQ1Slots, q1, 5};
    case 2: return {"QGS\r", 11, 2, kQgsSlots, (int)(sizeof kQgsSlots / sizeof kQgsSlots[0]), 8};
    case 3: return {"Q1\r", 7, 0, kQ1Slots, q1, 5};
    default: return {"Q1\r\n", 7, 0, kQ1Slots, q1, 5};
    }
}

}  // namespace

CSMUps::CSMUps() : CSMUpsTbUps(0x300, "RE-RIRA", kShape) {}

CSMUps::~CSMUps() {}

int CSMUps::GetVals(int* out, const char* text, int& pos, int len, int max) {
    return ScanNumbers(out, text, pos, len, max, " /\r", 100);
}

int32_t CSMUps::Tenths(int32_t hundredths) { return qx::RoundedRatio(hundredths, 1, 10); }

int32_t CSMUps::BatteryTenths(int32_t hundredths, const tagSMItem* item) {
    // Ext2 is the factor in tenths: hundredths of a volt times Ext2 tenths are thousandths
    // of a volt; without a factor, hundredths are the tenths times ten.
    return item && item->Ext2 > 0 ? qx::RoundedRatio(hundredths, item->Ext2, 100)
                                  : Tenths(hundredths);
}

int CSMUps::Exchange(ISerBase* ch, const char* request, int wait, uint8_t* reply) {
    if (wait > 0) qx::SleepMs(wait);
    // Stale input is purged: nothing that came before the request is its reply.
    const int written = qx::SendRequest(ch, (const uint8_t*)request, (int)strlen(request));
    const int64_t started = qx::MonoMs();
    qx::SleepMs(150);
    if (written != (int)strlen(request)) return 0;
    qx::SleepMs(wait > 0 ? wait : 150);
    // The line is gathered whole to its CR, from its opening character.
    const int n = ReadLine(ch, reply, kReplyMax);
    qx::ReplyEnd(ch, WholeLine(reply, n), started);
    return n;
}

int CSMUps::DataGet(ISerBase* ch, int address, int wait) {
    if (!ch || !ch->IsOpened()) return 0;
    // A late reply of the last request that went unanswered on this line is let in and
    // dropped, here and before each request below, never taken for the reply of another.
    const StatusForm form = FormOf(m_pItem);
    if (qx::SendRequest(ch, form.request) < 1) return 0;
    const int64_t started = qx::MonoMs();
    qx::SleepMs(wait > 0 ? wait : 150);

    // The status line is gathered whole to its CR (a serial server or a slow line hands it
    // over in pieces), from its '(' (noise before it skipped).
    uint8_t reply[kReplyMax + 1];
    int n = ReadLine(ch, reply, kReplyMax);
    qx::ReplyEnd(ch, WholeLine(reply, n), started);
    if (n < 1 || !Framed(reply, n, '(')) return 0;
    const char* text = (const char*)reply;

    // Every number the variant reads, then the status characters before the final CR: a
    // shorter reply is refused rather than stored with values it does not hold.
    int N[11] = {0};
    int pos = 1;
    if (GetVals(N, text, pos, n, form.numbers) < form.numbers) return 0;
    if (n - 1 - pos < form.skip + 8) return 0;

    ClearRecord(m_bRatingRead != 0, m_bIdentRead != 0);
    TbUpsRecord& r = m_rec;
    for (int i = 0; i < form.slotCount; i++)
        SetField(form.slots[i].fld, Tenths(N[form.slots[i].number]));
    r.Vbatt = BatteryTenths(N[form.battery], m_pItem);
    SetStatusBits(text + pos + form.skip);

    // Input voltages of phases 2 and 3; without them the point keeps its last ones.
    n = Exchange(ch, "Q2\r", wait, reply);
    pos = 1;
    const bool q2 = Framed(reply, n, '(') && GetVals(N, (const char*)reply, pos, n, 3) == 3;
    if (q2) {
        r.Vin2 = Tenths(N[1]);
        r.Vin3 = Tenths(N[2]);
    }
    KeepFields(q2, {kUpsVin2, kUpsVin3});

    // The point's rating, until its unit has answered "F": kept per point, and cleared by a
    // poll without answer, so that the next poll asks again.
    if (!m_bRatingRead) {
        n = Exchange(ch, "F\r", wait, reply);
        pos = 1;
        if (Framed(reply, n, '#') && GetVals(N, (const char*)reply, pos, n, 4) == 4) {
            m_bRatingRead = 1;
            r.Ved = Tenths(N[0]);
            r.Aed = Tenths(N[1]);
            // Volts times amperes in tens of volt-amperes: hundredths times hundredths over
            // 10^5.
            r.VAed = qx::RoundedRatio((int64_t)N[1] * N[0], 1, 100000);
            r.Vdc = Tenths(N[2]);
            r.Fed = Tenths(N[3]);
        }
    }

    // The point's identification ("I"), likewise.
    if (!m_bIdentRead) {
        n = Exchange(ch, "I\r", wait, reply);
        TakeIdent(reply, n);
    }
    return 1;
}

std::vector<int> CSMUps::UnreadFields() const {
    std::vector<int> out = CSMUpsTbUps::UnreadFields();
    out.insert(out.end(), {kUpsPout, kUpsPbatt, kUpsMbatt});
    if (FormOf(m_pItem).slots == kQgsSlots) out.push_back(kUpsV1);
    if (!m_bRatingRead) out.insert(out.end(), std::begin(kRatingFields), std::end(kRatingFields));
    if (!m_bIdentRead) out.insert(out.end(), {kUpsCompany, kUpsMode, kUpsVersion});
    return out;
}

void CSMUps::BriefText(char* out, size_t size) {
    ReadingsBrief(out, size, kTbUpsLoadBrief, 3, ", ");
}

int CSMUps::DoFunc(ISerBase* ch, int address, int command, void* buffer, int length) {
    if (!ch || !ch->IsOpened()) return 0;
    char text[16];
    switch (command) {
    case 1: snprintf(text, sizeof text, "Q\r"); break;        // beeper on/off
    case 8000: snprintf(text, sizeof text, "T\r"); break;     // short battery test
    case 8001: {                                              // test for N minutes
        if (!buffer) return 0;
        int minutes = *(const int*)buffer;
        if (minutes < 0) return 0;
        snprintf(text, sizeof text, "T%02d\r", minutes > 99 ? 99 : minutes);
        break;
    }
    case 8002: snprintf(text, sizeof text, "TL\r"); break;    // test until battery low
    case 8003: snprintf(text, sizeof text, "CT\r"); break;    // cancel the test
    default: return 0;
    }
    return ch->Write((const unsigned char*)text) == (int)strlen(text) ? 1 : 0;
}
