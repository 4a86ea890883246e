#include "SMUpsGXGD.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <iterator>

#include "Decimal.h"
#include "QxPlatform.h"
#include "SMUps.h"

// GXGD dialect: the status request only, numbers scanned in hundredths and kept in tenths, as
// the family's rows read them, each to the nearest.
//
//   "Q1\r\n" (variant 1: "Q6\r\n")
//            (230.0 000.0 230.0 012 50.0 2.25 30.0 00000001<cr>
//             Vin   Vfault Vout load Hz  Vbat Tem  b7..b0
//   Vbatt = Vbat * Ext1 / 1000 (Ext1 the battery scale in thousandths), in tenths to the
//   nearest: 2.27 V with Ext1 12000 is 27.24 V, stored 272

namespace {

// The default handler's keys, with the battery voltage in volts.
const TbUpsKey kKeys[] = {
    {".Vin", kUpsVin1, kKeyTenths},      {".Fin", kUpsFin, kKeyTenths},
    {".Vout", kUpsVout, kKeyTenths},     {".Aout", kUpsAout, kKeyTenths},
    {".Fout", kUpsFout, kKeyTenths},     {".Pout", kUpsPout, kKeyTenths},
    {".B7", kUpsB7, kKeyInt},            {".B6", kUpsB6, kKeyInt},
    {".B5", kUpsB5, kKeyInt},            {".B4", kUpsB4, kKeyInt},
    {".B3", kUpsB3, kKeyInt},            {".B2", kUpsB2, kKeyInt},
    {".B1", kUpsB1, kKeyInt},            {".B0", kUpsB0, kKeyInt},
    {".status", kUpsStatus, kKeyInt},    {".Tem", kUpsTem, kKeyInt},
    {".Vbatt", kUpsVbatt, kKeyTenths},   {".Pbatt", kUpsPbatt, kKeyInt},
    {".Ved", kUpsVed, kKeyInt},          {".Aed", kUpsAed, kKeyInt},
    {".VAed", kUpsVAed, kKeyInt},        {".Vdc", kUpsVdc, kKeyInt},
    {".Fed", kUpsFed, kKeyInt},          {".company", kUpsCompany, kKeyText},
    {".mode", kUpsMode, kKeyText},       {".version", kUpsVersion, kKeyText},
    {".Vfault", kUpsV1, kKeyInt},
};

const TbUpsShape kShape = {
    "UPS山特兼容KR APC...",
    kTbUpsQ1Rows, 16,
    kTbUpsColumns, (int)(sizeof kTbUpsColumns),
    kKeys, (int)(sizeof kKeys / sizeof kKeys[0]),
    3, false, false,
};

const int kReplyMax = 100;
const int kNetworkKind = 2;  // bits 20..23 of a channel's type

}  // namespace

CSMUpsGXGD::CSMUpsGXGD() : CSMUpsTbUps(0x310, "RE-RIRA", kShape) {}

CSMUpsGXGD::~CSMUpsGXGD() {}

int CSMUpsGXGD::DataGet(ISerBase* ch, int address, int wait) {
    if (!ch || !ch->IsOpened()) return 0;
    // The battery scale is the point's own: without a current point there is nothing to poll.
    if (!m_pItem) return 0;
    printf("SMUps::DataGet ...\r\n");

    const char* request = m_pItem->Variant == 1 ? "Q6\r\n" : "Q1\r\n";
    // A reply that came after an earlier poll's wait is dropped first (the line settled, stale
    // input purged), never read as this request's: the unit answers only after the request's
    // line end, so nothing of its reply can be waiting before the request goes out.
    const int written = qx::SendRequest(ch, (const uint8_t*)request, 4);
    const int64_t started = qx::MonoMs();
    qx::SleepMs(150);
    printf("SMUps::DataGet write: %d ext1=%d\r\n", written, wait);
    if (written != 4) return 0;
    if (((ch->GetType() >> 20) & 0xF) == kNetworkKind && wait > 0) qx::SleepMs(wait);

    // The status line is gathered whole to its CR (a serial server or a slow line hands it
    // over in pieces), from its '(' (noise before it skipped).
    uint8_t reply[kReplyMax + 1];
    int n = ReadLine(ch, reply, kReplyMax);
    printf("SMUps::DataGet read: %d\r\n", n);
    qx::ReplyEnd(ch, WholeLine(reply, n), started);
    if (n < 1) return 0;
    printf("SMUps::DataGet buf: %s\r\n", (const char*)reply);
    if (!Framed(reply, n, '(')) return 0;
    const char* text = (const char*)reply;

    int N[7] = {0};
    int pos = 1;
    if (CSMUps::GetVals(N, text, pos, n, 7) < 7) return 0;
    if (n - 1 - pos < 8) return 0;  // eight status characters before the final CR

    TbUpsRecord& r = m_rec;
    r.Pout = r.Fout = r.v1 = r.v2 = r.v3 = r.v4 = 0;
    r.Vin1 = CSMUps::Tenths(N[0]);
    r.v1 = CSMUps::Tenths(N[1]);
    r.Vout = CSMUps::Tenths(N[2]);
    r.Aout = CSMUps::Tenths(N[3]);
    r.Fin = CSMUps::Tenths(N[4]);
    r.Fout = CSMUps::Tenths(N[4]);
    // Hundredths of a volt times the scale in thousandths: 10^-5 V, 10^4 of them a tenth.
    r.Vbatt = qx::RoundedRatio(N[5], m_pItem->Ext1, 10000);
    r.Tem = CSMUps::Tenths(N[6]);
    SetStatusBits(text + pos);
    r.Vin2 = r.Vin3 = 0;
    r.Ved = r.Aed = r.VAed = r.Vdc = r.Fed = 0;
    r.company[0] = r.mode[0] = r.version[0] = '\0';
    return 1;
}

std::vector<int> CSMUpsGXGD::UnreadFields() const {
    std::vector<int> out = CSMUpsTbUps::UnreadFields();
    out.insert(out.end(), {kUpsVin2, kUpsVin3, kUpsPout, kUpsPbatt, kUpsMbatt});
    out.insert(out.end(), std::begin(kRatingFields), std::end(kRatingFields));
    out.insert(out.end(), {kUpsCompany, kUpsMode, kUpsVersion});
    return out;
}

void CSMUpsGXGD::BriefText(char* out, size_t size) {
    ReadingsBrief(out, size, kTbUpsLoadBrief, 3, ", ");
}

int CSMUpsGXGD::DoFunc(ISerBase* ch, int address, int command, void* buffer, int length) {
    return BeeperToggle(ch, command);  // the only command of this UPS
}
