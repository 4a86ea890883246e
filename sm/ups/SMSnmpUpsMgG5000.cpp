#include "ups/SMSnmpUpsMgG5000.h"

#include <stdio.h>

#include "ups/SnmpUpsFields.h"

using qx::sql::DefRow;

namespace {

#define EX SNMP_EX
#define PHASES SNMP_EX3
#define M ".1.3.6.1.4.1.705.1."

// The objects of one line (%d its number 1..3) and the fields of lines 1..3.
struct LineObject {
    const char* oid;
    uint8_t fld[3];
};
const LineObject kInput[] = {
    {M "6.2.1.2.%d", {kExVin1, kExVin2, kExVin3}},
    {M "6.2.1.3.%d", {kExFin1, kExFin2, kExFin3}},
    {M "6.2.1.6.%d", {kExIin1, kExIin2, kExIin3}},
};
const LineObject kOutput[] = {
    {M "7.2.1.2.%d", {kExVout1, kExVout2, kExVout3}},
    {M "7.2.1.3.%d", {kExFout1, kExFout2, kExFout3}},
    {M "7.2.1.4.%d", {kExPout1, kExPout2, kExPout3}},
    {M "7.2.1.5.%d", {kExIout1, kExIout2, kExIout3}},
};

const int32_t kYes = 1, kNo = 2;

const qx::SnmpStep kFixed[] = {
    qx::SnmpGet(M "5.5.0", EX(Vbatt)), qx::SnmpGet10(M "5.7.0", EX(Tem)),
    // The charge in percent and the remaining time in seconds, stored in their rows' tenths
    // of a percent and of a minute.
    qx::SnmpGet10(M "5.2.0", EX(Pbatt)), qx::SnmpGetMinutes10(M "5.1.0", EX(Mbatt), 60),
    qx::SnmpFlag(M "6.3.0", EX(b0), 0, kNo),   qx::SnmpFlag(M "6.4.0", EX(b1), 1, 1),
    qx::SnmpFlag(M "7.3.0", EX(b2), 2, kNo),   qx::SnmpFlag(M "7.4.0", EX(b3), 3, kNo),
    qx::SnmpFlag(M "7.5.0", EX(b4), 4, kNo),   qx::SnmpFlag(M "7.6.0", EX(b5), 5, kNo),
    qx::SnmpFlag(M "7.7.0", EX(b6), 6, kNo),   qx::SnmpFlag(M "7.10.0", EX(b7), 7, kNo),
    qx::SnmpFlag(M "7.11.0", EX(b8), 8, kNo),  qx::SnmpFlag(M "5.9.0", EX(b9), 9, kNo),
    // The battery's low and charger fault objects after the ten flags.
    qx::SnmpFlag(M "5.14.0", EX(b10), 10, kNo), qx::SnmpFlag(M "5.15.0", EX(b11), 11, kNo),
};

const CSMSnmpUpsEx::Flag kFlags[] = {
    {kExB0, 0, kNo},  {kExB1, 1, 1},    {kExB2, 2, kNo},   {kExB3, 3, kNo},
    {kExB4, 4, kNo},  {kExB5, 5, kNo},  {kExB6, 6, kNo},   {kExB7, 7, kNo},
    {kExB8, 8, kNo},  {kExB9, 9, kNo},  {kExB10, 10, kNo}, {kExB11, 11, kNo},
};

// The bypass: no object of the agent is read for it.
const int kBypass[] = {kExVB1, kExVB2, kExVB3, kExIB1, kExIB2, kExIB3, kExFB1, kExFB2, kExFB3};

#define YESNO "1:是，2:否"
#define FAULT(fld, name, cap) {fld, name, 1, cap, 1, 1, kNo, YESNO, kNo, "", 0}
// Its fault objects between the base's analog rows: fields 24..27 (b15..b12) are the base's
// unused flags.
const DefRow kOwnRows[13] = {
    UPSEX_ANALOG(22, "Tem", "电池温度", 200, 650, "温度"),
    FAULT(28, "b11", "充电器故障"),
    FAULT(29, "b10", "电池低电压"),
    FAULT(30, "b9", "电池故障"),
    FAULT(31, "b8", "输出过温"),
    FAULT(32, "b7", "输出过载"),
    FAULT(33, "b6", "市电中断"),
    FAULT(34, "b5", "无旁路"),
    FAULT(35, "b4", "旁路不可用"),
    FAULT(36, "b3", "旁路供电"),
    FAULT(37, "b2", "电池供电"),
    {38, "b1", 1, "市电故障原因", 1, 1, 1, "1:无，2:电压超限，3:频率超限，4:市电中断", 1, "", 0},
    FAULT(39, "b0", "市电异常"),
};

#undef FAULT
#undef YESNO

}  // namespace

CSMSnmpUpsMgG5000::CSMSnmpUpsMgG5000() : CSMSnmpUpsEx(0x324) {
    snprintf(m_note, sizeof(m_note), "%s", "QX-UPS-MG Galaxy5000");
}

CSMSnmpUpsMgG5000::~CSMSnmpUpsMgG5000() {}

int CSMSnmpUpsMgG5000::ChkDef(IDbBase* db, int force) {
    // The base's rows 1-18 (Vin1 .. Fout3), its Tem row's place, b15..b12, then its own flag
    // rows, the base's last 12 (Vbatt .. FB3).
    return DefRows(db, force,
                   {{kUpsExDefRows, 18}, {kOwnRows, 1}, {kUpsExDefRows + 19, 4}, {kOwnRows + 1, 12},
                    {kUpsExDefRows + 35, 12}});
}

int CSMSnmpUpsMgG5000::DataGet(ISerBase*, int, int) {
    qx::SnmpPoll poll;
    if (!poll.Open(m_pItem, "UpsZh20kl SNMP.err %s\n")) return 0;
    ClearRecord();
    std::vector<int> asked = FieldsOf(kFixed, sizeof kFixed / sizeof kFixed[0]);
    std::vector<int> lacks(kBypass, kBypass + sizeof kBypass / sizeof kBypass[0]);
    struct Group {
        const char* count;
        const LineObject* objects;
        size_t n;
    } groups[] = {{M "6.1.0", kInput, 3}, {M "7.1.0", kOutput, 4}};
    for (const Group& g : groups) {
        int32_t lines = 0;
        const bool counted = poll.Get(g.count, lines);
        // Only three lines have fields: more are not asked for, a negative count is none.
        if (lines > 3) lines = 3;
        if (lines < 0) lines = 0;
        for (int i = 0; i < 3; i++) {
            for (size_t k = 0; k < g.n; k++) {
                const int fld = g.objects[k].fld[i];
                // Without a count the line's fields keep the point's last readings.
                if (counted && i >= lines) {
                    lacks.push_back(fld);
                    continue;
                }
                asked.push_back(fld);
                if (!counted) continue;
                char oid[64];
                snprintf(oid, sizeof oid, g.objects[k].oid, i + 1);
                const qx::SnmpStep s = qx::SnmpGet(oid, qx::SnmpAt((size_t)((char*)Field(fld) - (char*)&m_rec)));
                poll.Run(&s, 1, &m_rec, sizeof m_rec, true);
            }
        }
    }
    poll.Run(kFixed, &m_rec, sizeof m_rec, true);
    if (!poll.Answered()) return 0;
    Settle(poll, asked, lacks);
    FlagStatus(kFlags, sizeof kFlags / sizeof kFlags[0]);
    return 1;
}
