#include "SMUpsEast.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <iterator>
#include <vector>

#include "Decimal.h"
#include "QxPlatform.h"

// East dialect of the Q1 family, numbers scanned in tenths (each to the nearest) and stored as
// they are.
//
//   "Q1\r"   (230.0 000.0 229.5 012 50.0 27.5 30.0 00000000<cr>
//             Vin   -     Vout  load Hz  Vbat Tem  b7..b0
//   "G1\r"   !x Pbatt Mbatt v4 x x x Fout<cr>                  (8 numbers)
//   "G3\r"   !x Vin2 Vin3 v1 v2 v3 x x x x x Pout<cr>          (12 numbers)
//   "F\r"    #220.0 004 024.0 50.0<cr>                         rated V, A, battery V, Hz
//   "I\r"    #<maker 15> <model 10> <version 10><cr>
//
// Battery capacity, remaining time and output frequency come from the "G1" answer only, phases 2 and 3 and the
// load from "G3". Either may go unanswered without failing the poll: its fields then keep
// what this point's last answer gave (passed over before its first), never another point's.

namespace {

// The default handler's rows with b0 a setting: the status character b0 is the beeper
// enabled, which a sound unit reports as it comes configured; it is never a fault.
const std::vector<qx::sql::DefRow> kRows = [] {
    std::vector<qx::sql::DefRow> rows(std::begin(kTbUpsDefRows), std::end(kTbUpsDefRows));
    for (qx::sql::DefRow& r : rows)
        if (r.fld == kUpsB0) r.alarmKind = 0;
    return rows;
}();

const TbUpsShape kShape = {
    "易事特 EA86系列及兼容...",
    kRows.data(), (int)kRows.size(),
    kTbUpsColumns, (int)(sizeof kTbUpsColumns),
    kTbUpsKeys, (int)(sizeof kTbUpsKeys / sizeof kTbUpsKeys[0]),
    5, true, false,
};

// The bytes a reply is gathered into: a line with what came before its opening character.
const int kExtraMax = 128;

}  // namespace

CSMUpsEast::CSMUpsEast() : CSMUpsTbUps(0x306, "QXUPS-EAST", kShape) {}

CSMUpsEast::~CSMUpsEast() {}

int CSMUpsEast::GetVals(int* out, const char* text, int& pos, int len, int max) {
    return ScanNumbers(out, text, pos, len, max, " /+\r", 10);
}

int CSMUpsEast::Exchange(ISerBase* ch, const char* request, int wait, uint8_t* reply, int max) {
    if (wait > 0) qx::SleepMs(wait);
    const int len = (int)strlen(request);
    // Stale input is purged: nothing that came before the request is its reply.
    if (qx::SendRequest(ch, (const uint8_t*)request, len) != len) return 0;
    const int64_t started = qx::MonoMs();
    qx::SleepMs(wait <= 100 ? 100 : wait);
    // The line is gathered whole to its CR, from its opening character.
    const int n = ReadLine(ch, reply, max);
    qx::ReplyEnd(ch, WholeLine(reply, n), started);
    return n;
}

int CSMUpsEast::DataGet(ISerBase* ch, int address, int wait) {
    if (!ch || !ch->IsOpened()) return 0;

    // A late reply of the last request that went unanswered on this line is let in and
    // dropped, here and before each request below, never taken for the reply of another;
    // stale input is purged.
    if (qx::SendRequest(ch, (const uint8_t*)"Q1\r", 3) != 3) return 0;
    const int64_t started = qx::MonoMs();
    qx::SleepMs(100);
    // The status line is gathered whole to its CR (a serial server or a slow line hands it
    // over in pieces), from its '(' (noise before it skipped).
    uint8_t reply[kExtraMax + 1];
    int n = ReadLine(ch, reply, kExtraMax);
    qx::ReplyEnd(ch, WholeLine(reply, n), started);
    if (n < 1 || !Framed(reply, n, '(')) return 0;
    const char* text = (const char*)reply;

    int N[12] = {0};
    int pos = 1;
    if (GetVals(N, text, pos, n, 7) < 7) return 0;
    if (n - 1 - pos < 8) return 0;  // eight status characters before the final CR

    TbUpsRecord& r = m_rec;
    r.Pout = r.Fout = r.v1 = r.v2 = r.v3 = r.v4 = 0;
    r.Vin1 = N[0];
    r.Vout = N[2];
    r.Aout = N[3];
    r.Fin = N[4];
    r.Vbatt = N[5];
    r.Tem = N[6];
    SetStatusBits(text + pos);
    r.Vin2 = r.Vin3 = 0;
    if (!m_bRatingRead) r.Ved = r.Aed = r.VAed = r.Vdc = r.Fed = 0;
    if (!m_bIdentRead) r.company[0] = r.mode[0] = r.version[0] = '\0';

    // Battery capacity, remaining time, output frequency.
    n = Exchange(ch, "G1\r", wait, reply, kExtraMax);
    pos = 1;
    const bool g1 = Framed(reply, n, '!') && GetVals(N, (const char*)reply, pos, n, 8) == 8;
    if (g1) {
        r.Pbatt = N[1];
        r.Mbatt = N[2];
        r.v4 = N[3];
        r.Fout = N[7];
    }
    // The output frequency is G1's alone: the status frequency is the input's, which on
    // battery or bypass is no reading of the output.
    KeepFields(g1, {kUpsPbatt, kUpsMbatt, kUpsV4, kUpsFout});

    // Input voltages of phases 2 and 3, output figures, load.
    n = Exchange(ch, "G3\r", wait, reply, kExtraMax);
    pos = 1;
    const bool g3 = Framed(reply, n, '!') && GetVals(N, (const char*)reply, pos, n, 12) == 12;
    if (g3) {
        r.Vin2 = N[1];
        r.Vin3 = N[2];
        r.v1 = N[3];
        r.v2 = N[4];
        r.v3 = N[5];
        r.Pout = N[11];
    }
    KeepFields(g3, {kUpsVin2, kUpsVin3, kUpsV1, kUpsV2, kUpsV3, kUpsPout});

    if (!m_bRatingRead) {
        n = Exchange(ch, "F\r", wait, reply, kExtraMax);
        pos = 1;
        if (Framed(reply, n, '#') && GetVals(N, (const char*)reply, pos, n, 4) == 4) {
            m_bRatingRead = 1;
            r.Ved = N[0];
            r.Aed = N[1];
            // Tenths of a volt times tenths of an ampere over 1000: tens of volt-amperes.
            r.VAed = qx::RoundedRatio((int64_t)N[1] * N[0], 1, 1000);
            r.Vdc = N[2];
            r.Fed = N[3];
        }
    }

    if (!m_bIdentRead) {
        n = Exchange(ch, "I\r", wait, reply, kExtraMax);
        TakeIdent(reply, n);
    }
    return 1;
}

std::vector<int> CSMUpsEast::UnreadFields() const {
    std::vector<int> out = CSMUpsTbUps::UnreadFields();
    if (!m_bRatingRead) out.insert(out.end(), std::begin(kRatingFields), std::end(kRatingFields));
    if (!m_bIdentRead) out.insert(out.end(), {kUpsCompany, kUpsMode, kUpsVersion});
    return out;
}

void CSMUpsEast::BriefText(char* out, size_t size) {
    // The summary is the alarm text alone.
    if (size) out[0] = '\0';
}

int CSMUpsEast::DoFunc(ISerBase* ch, int address, int command, void* buffer, int length) {
    return BeeperToggle(ch, command);  // the only command of this UPS
}
