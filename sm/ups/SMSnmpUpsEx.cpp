/*
 * Keeps each point's record for the three-phase SNMP UPS drivers and works out which fields a poll
 * read. FieldsOf maps request offsets back to field numbers through FldAt. After an answered poll,
 * Settle passes the asked, lacking and taken fields to m_kept. FlagStatus then builds status from
 * the flag fields, skipping those that UnreadFields reports.
 */
#include "ups/SMSnmpUpsEx.h"

#include <algorithm>

CSMSnmpUpsEx::CSMSnmpUpsEx(int type) : CSMUpsBase(type) {}

CSMSnmpUpsEx::~CSMSnmpUpsEx() {}

int CSMSnmpUpsEx::DoItem(tagSMItem* item, int n) {
    // The record shown between polls is the point's own.
    m_points.Switch(m_rec, item);
    return CSMUpsBase::DoItem(item, n);
}

int CSMSnmpUpsEx::FldAt(uint16_t at) const {
    const char* base = reinterpret_cast<const char*>(&m_rec);
    // Scans every field in turn; the first field whose storage lies at that byte offset wins, and
    // fields without storage are skipped.
    for (int f = 1; f <= kExLastField; f++) {
        const int32_t* p = Field(f);
        if (p && reinterpret_cast<const char*>(p) - base == at) return f;
    }
    return 0;
}

std::vector<int> CSMSnmpUpsEx::FieldsOf(const qx::SnmpStep* steps, size_t n) const {
    std::vector<int> out;
    // kSnmpNone and offsets matching no field are dropped, and repeats keep only their first
    // place.
    auto add = [&](uint16_t at) {
        const int f = at == qx::kSnmpNone ? 0 : FldAt(at);
        if (f && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    };
    for (size_t i = 0; i < n; i++) {
        const qx::SnmpStep& s = steps[i];
        if (s.columns) {
            for (size_t c = 0; c < s.columnCount; c++)
                for (uint16_t at : s.columns[c].at) add(at);
        } else {
            for (uint16_t at : s.at) add(at);
        }
    }
    return out;
}

void CSMSnmpUpsEx::Settle(const qx::SnmpPoll& poll, const std::vector<int>& asked,
                          const std::vector<int>& lacksThisPoll) {
    if (!m_pItem) return;
    const char* base = reinterpret_cast<const char*>(&m_rec);
    // A field no request of the point's model asks for is no reading of its unit either
    // (status is made from the flags: it is none where the model asks for no flag).
    bool flags = false;
    // Status counts as asked when any field from kExB15 to kExB0 is asked.
    for (int f = kExB15; f <= kExB0; f++)
        flags = flags || std::find(asked.begin(), asked.end(), f) != asked.end();
    std::vector<int> lacks = lacksThisPoll;
    for (int f = 1; f <= kExLastField; f++)
        if ((f != kExStatus || !flags) && Field(f) &&
            std::find(asked.begin(), asked.end(), f) == asked.end() &&
            std::find(lacks.begin(), lacks.end(), f) == lacks.end())
            lacks.push_back(f);
    std::vector<int> unread;
    m_kept.Settle(
        m_pItem->SID, asked, lacks,
        [&](int f) {
            const int32_t* p = Field(f);
            // A field counts as taken only when this poll marked its offset with MarkTook.
            return p && poll.Took((uint16_t)(reinterpret_cast<const char*>(p) - base));
        },
        [&](int f) { return *Field(f); }, [&](int f, int32_t v) { *Field(f) = v; }, unread);
}

void CSMSnmpUpsEx::FlagStatus(const Flag* flags, size_t n) {
    const std::vector<int> unread = UnreadFields();
    uint32_t word = 0;
    for (size_t i = 0; i < n; i++) {
        const Flag& f = flags[i];
        // A flag whose field went unread sets no bit. For example, flag {kExB0, 0, 3} with b0 at 5
        // gives status 1, and with b0 at 3 gives status 0.
        if (std::find(unread.begin(), unread.end(), f.fld) != unread.end()) continue;
        if (*Field(f.fld) != f.normal && f.bit >= 0 && f.bit < 32) word |= 1u << f.bit;
    }
    m_rec.status = (int32_t)word;
}

std::vector<int> CSMSnmpUpsEx::UnreadFields() const {
    // No agent of these models is asked for an identification text.
    std::vector<int> out = {kExCompany, kExMode, kExVersion};
    if (m_pItem) {
        const std::vector<int> unread = m_kept.Unread(m_pItem->SID);
        out.insert(out.end(), unread.begin(), unread.end());
    }
    return out;
}
