#include "ups/SMSnmpUpsTbUps.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

CSMSnmpUpsTbUps::CSMSnmpUpsTbUps(int type, const char* note, const TbUpsShape& shape)
    : CSMUpsTbUps(type, note, shape) {
    // Nothing read yet: no value, no text.
    memset(&m_rec, 0, sizeof m_rec);
}

CSMSnmpUpsTbUps::~CSMSnmpUpsTbUps() {}

int CSMSnmpUpsTbUps::DoItem(tagSMItem* item, int n) {
    // The whole record goes with its point (the shape's keeping of the rating and the texts
    // per point is part of it).
    m_points.Switch(m_rec, item);
    return CSMBase::DoItem(item, n);
}

int CSMSnmpUpsTbUps::DataUpd(int flags, int* alarmBits, int* snapId, int sid, IDbBase* history) {
    m_iState = qx::sql::PollState(flags, alarmBits);
    // The shape empties the record whenever no alarm bits come; in state 1 (flag bit 0) the
    // values stay, so the shape is given no alarm as it would be for an answered poll: zeroed
    // bits as many as its fields take.
    std::vector<int> none;
    alarmBits = qx::sql::KeptAlarmBits(flags, alarmBits, m_iDataCnt, none);
    return CSMUpsTbUps::DataUpd(flags, alarmBits, snapId, sid, history);
}

void CSMSnmpUpsTbUps::Readings(char* out, size_t size, double k, int decimals) const {
    static const struct {
        const char* caption;
        int fld;
        const char* unit;
    } kShown[] = {{"输入电压", kUpsVin1, "V"}, {"输出电压", kUpsVout, "V"}, {"输出负载", kUpsPout, "%"}};
    const std::vector<int> unread = UnreadFields();
    std::string text;
    for (const auto& s : kShown) {
        if (std::find(unread.begin(), unread.end(), s.fld) != unread.end()) continue;
        char part[64];
        snprintf(part, sizeof part, "%s%s:%1.*f%s", text.empty() ? "" : ", ", s.caption, decimals,
                 (double)FieldValue(s.fld) * k, s.unit);
        text += part;
    }
    snprintf(out, size, "%s", text.c_str());
}

void CSMSnmpUpsTbUps::BriefText(char* out, size_t size) {
    if (m_iState == 2) snprintf(out, size, "%s", "通讯故障");
    else Summary(out, size);
}

namespace {

#define TB_AT(f, fld) {(uint16_t)offsetof(TbUpsRecord, f), fld}
const struct {
    uint16_t at;
    int fld;
} kAt[] = {
    TB_AT(Vin1, kUpsVin1), TB_AT(Vin2, kUpsVin2), TB_AT(Vin3, kUpsVin3), TB_AT(Fin, kUpsFin),
    TB_AT(Vout, kUpsVout), TB_AT(Aout, kUpsAout), TB_AT(Fout, kUpsFout), TB_AT(Pout, kUpsPout),
    TB_AT(Tem, kUpsTem),   TB_AT(status, kUpsStatus), TB_AT(b7, kUpsB7), TB_AT(b6, kUpsB6),
    TB_AT(b5, kUpsB5),     TB_AT(b4, kUpsB4),     TB_AT(b3, kUpsB3),     TB_AT(b2, kUpsB2),
    TB_AT(b1, kUpsB1),     TB_AT(b0, kUpsB0),     TB_AT(Vbatt, kUpsVbatt),
    TB_AT(Pbatt, kUpsPbatt), TB_AT(Mbatt, kUpsMbatt), TB_AT(Ved, kUpsVed), TB_AT(Aed, kUpsAed),
    TB_AT(VAed, kUpsVAed), TB_AT(Vdc, kUpsVdc),   TB_AT(Fed, kUpsFed),   TB_AT(v1, kUpsV1),
    TB_AT(v2, kUpsV2),     TB_AT(v3, kUpsV3),     TB_AT(v4, kUpsV4),
};
#undef TB_AT

}  // namespace

int CSMSnmpUpsTbUps::FldAt(uint16_t at) {
    for (const auto& a : kAt)
        if (a.at == at) return a.fld;
    return 0;
}

void CSMSnmpUpsTbUps::Settle(const qx::SnmpPoll& poll, const std::vector<int>& asked) {
    if (!m_pItem) return;
    // A field no request asks for is no reading of the unit (status is made from the flags).
    std::vector<int> lacks;
    for (const auto& a : kAt)
        if (a.fld != kUpsStatus && std::find(asked.begin(), asked.end(), a.fld) == asked.end())
            lacks.push_back(a.fld);
    std::vector<int> unread;
    m_kept.Settle(
        m_pItem->SID, asked, lacks,
        [&](int f) {
            for (const auto& a : kAt)
                if (a.fld == f) return poll.Took(a.at);
            return false;
        },
        [&](int f) { return (int32_t)FieldValue(f); }, [&](int f, int32_t v) { SetField(f, v); },
        unread);
}

std::vector<int> CSMSnmpUpsTbUps::UnreadFields() const {
    // No agent of these models is asked for an identification text.
    std::vector<int> out = {kUpsCompany, kUpsMode, kUpsVersion};
    if (m_pItem) {
        const std::vector<int> unread = m_kept.Unread(m_pItem->SID);
        out.insert(out.end(), unread.begin(), unread.end());
    }
    return out;
}
