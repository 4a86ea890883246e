#include "ups/SMSnmpUpsIta1620k.h"

#include <stdio.h>
#include <string.h>

#include "ups/SnmpUpsFields.h"

const char* OIDA_ITA1620K = ".1.3.6.1.4.1.13400.2.27.2.4.%d.0";

namespace {

// Objects of the pattern: the number of phase 1 (phase i adds i-1) and the fields of phases
// 1..3, or a fixed number and the fields that take its one value.
struct Numbered {
    int number;
    uint8_t fld[3];
    bool x10;         // the value times ten (else hundredths into tenths)
    const char* log;  // printed after the read with the phase and the value
};
const Numbered kPhases[] = {
    {4, {kExVin1, kExVin2, kExVin3}, false, nullptr},
    {7, {kExIin1, kExIin2, kExIin3}, false, "Iin%d=%d\n"},
    {16, {kExVout1, kExVout2, kExVout3}, false, nullptr},
    {35, {kExPout1, kExPout2, kExPout3}, false, nullptr},
    {19, {kExIout1, kExIout2, kExIout3}, false, "Iout%d=%d\n"},
    {41, {kExVB1, kExVB2, kExVB3}, false, "VB%d=%d\n"},
};
const Numbered kFixed[] = {
    {10, {kExFin1, kExFin2, kExFin3}, false, nullptr},
    {22, {kExFout1, kExFout2, kExFout3}, false, nullptr},
    {44, {kExFB1, kExFB2, kExFB3}, false, nullptr},
    {45, {kExVbatt, 0, 0}, false, nullptr},
    {51, {kExTem, 0, 0}, false, nullptr},
    {49, {kExPbatt, 0, 0}, false, nullptr},
    {50, {kExMbatt, 0, 0}, false, nullptr},
    {46, {kExV2, 0, 0}, true, nullptr},
};

// The state object: 3 while the unit runs on its inverter.
const char kStateOid[] = ".1.3.6.1.4.1.13400.2.27.2.1.1.0";
const int32_t kStateNormal = 3;
const CSMSnmpUpsEx::Flag kFlags[] = {{kExB0, 0, kStateNormal}};

const qx::sql::DefRow kStateRow[1] = {
    {39, "b0", 1, "UPS状态", 1, 1, kStateNormal, "3:正常，其它:告警", kStateNormal, "0", 0},
};

}  // namespace

CSMSnmpUpsIta1620k::CSMSnmpUpsIta1620k() : CSMSnmpUpsEx(0x327) {
    snprintf(m_note, sizeof(m_note), "%s", "QX-UPS-ita 1620k");
}

CSMSnmpUpsIta1620k::~CSMSnmpUpsIta1620k() {}

int CSMSnmpUpsIta1620k::ChkDef(IDbBase* db, int force) {
    // The base's rows up to b1, its state row in place of b0's, the base's last 12.
    return DefRows(db, force, {{kUpsExDefRows, 34}, {kStateRow, 1}, {kUpsExDefRows + 35, 12}});
}

int CSMSnmpUpsIta1620k::DataGet(ISerBase*, int, int) {
    if (!OIDA_ITA1620K) return 0;
    qx::SnmpPoll poll;
    if (!poll.Open(m_pItem, "UpsIta1620kl SNMP.err %s\n")) return 0;
    ClearRecord();
    std::vector<int> asked;
    auto at = [&](int fld) { return qx::SnmpAt((size_t)((char*)Field(fld) - (char*)&m_rec)); };
    // Phase 0..2 of a per-phase object, or (phase -1) a fixed one into all its fields.
    auto read = [&](const Numbered& o, int phase) {
        char oid[64];
        snprintf(oid, sizeof oid, OIDA_ITA1620K, o.number + (phase < 0 ? 0 : phase));
        int32_t v = 0;
        // Hundredths into tenths to the nearest.
        const bool got = o.x10 ? poll.Get10(oid, v) : poll.GetScaled(oid, 1, 10, v);
        for (int i = 0; i < 3; i++) {
            const int fld = o.fld[i];
            if (!fld || (phase >= 0 && i != phase)) continue;
            asked.push_back(fld);
            if (!got) continue;
            *Field(fld) = v;
            poll.MarkTook(at(fld));
        }
        if (o.log && phase >= 0) printf(o.log, phase + 1, (int)*Field(o.fld[phase]));
    };
    for (int i = 0; i < 3; i++)
        for (const Numbered& o : kPhases) read(o, i);
    for (const Numbered& o : kFixed) read(o, -1);
    int32_t state = 0;
    asked.push_back(kExB0);
    if (poll.Get(kStateOid, state)) {
        m_rec.b0 = state;
        poll.MarkTook(at(kExB0));
    }
    if (!poll.Answered()) return 0;
    Settle(poll, asked, {});
    FlagStatus(kFlags, 1);
    const UpsExRecord& r = m_rec;
    printf("SNMP Iin=%d,%d,%d  Iout=%d,%d,%d VB=%d,%d,%d\n", r.Iin1, r.Iin2, r.Iin3, r.Iout1,
           r.Iout2, r.Iout3, r.VB1, r.VB2, r.VB3);
    return 1;
}
