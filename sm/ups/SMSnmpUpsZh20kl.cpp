/*
 * Polls a three-phase UPS over SNMP through one of two object sets, chosen by the point's Variant:
 * the first reads every value times ten and ten flags (b0..b9), the second reads values as
 * answered and fifteen flags (b0..b14). DataGet opens the poll on the point, clears the record,
 * runs the chosen set, and only on an answer settles the asked fields and names the flags at fault
 * in status. ChkDef lays out the rows: the base's analog rows, this driver's fifteen flag rows,
 * then the base's battery and bypass rows.
 */
#include "ups/SMSnmpUpsZh20kl.h"

#include <stdio.h>

#include "ups/SnmpUpsFields.h"

namespace {

#define EX SNMP_EX
// Subtree prefixes of the two sets; each step puts a leading dot before them to form the full
// identifier.
#define A "1.3.6.1.4.1.30966.1."
#define B "1.3.6.1.4.1.45514.2."

const qx::SnmpStep kFirst[] = {
    qx::SnmpGet10("." A "2.1.0", EX(Vin1)),   qx::SnmpGet10("." A "2.4.0", EX(Fin1)),
    qx::SnmpGet10("." A "2.5.0", EX(Vin2)),   qx::SnmpGet10("." A "2.8.0", EX(Fin2)),
    qx::SnmpGet10("." A "2.9.0", EX(Vin3)),   qx::SnmpGet10("." A "2.12.0", EX(Fin3)),
    qx::SnmpGet10("." A "4.1.0", EX(Vout1)),  qx::SnmpGet10("." A "4.2.0", EX(Pout1)),
    qx::SnmpGet10("." A "4.3.0", EX(Vout2)),  qx::SnmpGet10("." A "4.4.0", EX(Pout2)),
    qx::SnmpGet10("." A "4.5.0", EX(Vout3)),  qx::SnmpGet10("." A "4.6.0", EX(Pout3)),
    qx::SnmpGet10("." A "4.7.0", EX(Fout1)),  qx::SnmpGet10("." A "4.8.0", EX(Fout2)),
    qx::SnmpGet10("." A "4.9.0", EX(Fout3)),
    qx::SnmpGet10("." A "9.1.0", EX(VB1)),    qx::SnmpGet10("." A "9.2.0", EX(VB2)),
    qx::SnmpGet10("." A "9.3.0", EX(VB3)),
    qx::SnmpGet10("." A "9.4.0", EX(FB1)),    qx::SnmpGet10("." A "9.5.0", EX(FB2)),
    qx::SnmpGet10("." A "9.6.0", EX(FB3)),
    qx::SnmpGet10("." A "3.1.0", EX(Vbatt)),  qx::SnmpGet10("." A "3.2.0", EX(Tem)),
    qx::SnmpGet10("." A "3.3.0", EX(Pbatt)),  qx::SnmpGet10("." A "3.4.0", EX(Mbatt)),
    qx::SnmpFlag("." A "8.1.0", EX(b0), 0),   qx::SnmpFlag("." A "8.2.0", EX(b1), 1),
    qx::SnmpFlag("." A "8.3.0", EX(b2), 2),   qx::SnmpFlag("." A "8.4.0", EX(b3), 3),
    qx::SnmpFlag("." A "8.5.0", EX(b4), 4),   qx::SnmpFlag("." A "8.6.0", EX(b5), 5),
    qx::SnmpFlag("." A "8.7.0", EX(b6), 6),   qx::SnmpFlag("." A "8.8.0", EX(b7), 7),
    qx::SnmpFlag("." A "8.9.0", EX(b8), 8),   qx::SnmpFlag("." A "8.10.0", EX(b9), 9),
};

// The set for any other Variant: values stored as answered, and one frequency object per group
// fills all three phase fields.
const qx::SnmpStep kSecond[] = {
    qx::SnmpGet("." B "2.1.0", EX(Vin1)),  qx::SnmpGet("." B "2.2.0", EX(Vin2)),
    qx::SnmpGet("." B "2.3.0", EX(Vin3)),
    qx::SnmpGet("." B "2.7.0", EX(Iin1)),  qx::SnmpGet("." B "2.8.0", EX(Iin2)),
    qx::SnmpGet("." B "2.9.0", EX(Iin3)),
    qx::SnmpGet("." B "2.12.0", EX(Fin1), EX(Fin2), EX(Fin3)),
    qx::SnmpGet("." B "6.1.0", EX(Vout1)), qx::SnmpGet("." B "6.2.0", EX(Vout2)),
    qx::SnmpGet("." B "6.3.0", EX(Vout3)),
    qx::SnmpGet("." B "6.7.0", EX(Iout1)), qx::SnmpGet("." B "6.8.0", EX(Iout2)),
    qx::SnmpGet("." B "6.9.0", EX(Iout3)),
    qx::SnmpGet("." B "6.13.0", EX(Pout1)), qx::SnmpGet("." B "6.14.0", EX(Pout2)),
    qx::SnmpGet("." B "6.15.0", EX(Pout3)),
    qx::SnmpGet("." B "6.12.0", EX(Fout1), EX(Fout2), EX(Fout3)),
    qx::SnmpGet("." B "4.1.0", EX(VB1)),   qx::SnmpGet("." B "4.2.0", EX(VB2)),
    qx::SnmpGet("." B "4.3.0", EX(VB3)),
    qx::SnmpGet("." B "4.7.0", EX(IB1)),   qx::SnmpGet("." B "4.8.0", EX(IB2)),
    qx::SnmpGet("." B "4.9.0", EX(IB3)),
    qx::SnmpGet("." B "4.12.0", EX(FB1), EX(FB2), EX(FB3)),
    qx::SnmpGet("." B "8.1.0", EX(Vbatt)), qx::SnmpGet("." B "8.3.0", EX(Pbatt)),
    qx::SnmpGet("." B "8.4.0", EX(Mbatt)), qx::SnmpGet("." B "12.4.0", EX(Tem)),
    qx::SnmpFlag("." B "3.1.0", EX(b0), 0),   qx::SnmpFlag("." B "9.1.0", EX(b1), 1),
    qx::SnmpFlag("." B "9.4.0", EX(b2), 2),   qx::SnmpFlag("." B "9.5.0", EX(b3), 3),
    qx::SnmpFlag("." B "12.1.0", EX(b4), 4),  qx::SnmpFlag("." B "12.5.0", EX(b5), 5),
    qx::SnmpFlag("." B "5.1.0", EX(b6), 6),   qx::SnmpFlag("." B "7.4.0", EX(b7), 7),
    qx::SnmpFlag("." B "7.1.0", EX(b8), 8),   qx::SnmpFlag("." B "7.2.0", EX(b9), 9),
    qx::SnmpFlag("." B "7.3.0", EX(b10), 10), qx::SnmpFlag("." B "10.1.0", EX(b11), 11),
    qx::SnmpFlag("." B "11.1.0", EX(b12), 12), qx::SnmpFlag("." B "11.2.0", EX(b13), 13),
    qx::SnmpFlag("." B "11.3.0", EX(b14), 14),
};

// Every flag of both sets: 0 sound, any other value the fault.
const CSMSnmpUpsEx::Flag kFlags[] = {
    {kExB0, 0, 0},   {kExB1, 1, 0},   {kExB2, 2, 0},   {kExB3, 3, 0},   {kExB4, 4, 0},
    {kExB5, 5, 0},   {kExB6, 6, 0},   {kExB7, 7, 0},   {kExB8, 8, 0},   {kExB9, 9, 0},
    {kExB10, 10, 0}, {kExB11, 11, 0}, {kExB12, 12, 0}, {kExB13, 13, 0}, {kExB14, 14, 0},
};

// Every flag row takes the base's fault form, with the caption reading 0 as normal and any other
// value as an alarm.
#define FAULT(fld, name, cap) UPSEX_FAULT(fld, name, cap, "0:正常，其它:告警", "")
// The flag rows b15..b0 (fields 24..39): b15 is never written and stays the base's.
const qx::sql::DefRow kFlagRows[15] = {
    FAULT(25, "b14", "b14"), FAULT(26, "b13", "b13"), FAULT(27, "b12", "b12"),
    FAULT(28, "b11", "b11"), FAULT(29, "b10", "b10"), FAULT(30, "b9", "b09"),
    FAULT(31, "b8", "b08"),  FAULT(32, "b7", "b07"),  FAULT(33, "b6", "b06"),
    FAULT(34, "b5", "b05"),  FAULT(35, "b4", "b04"),  FAULT(36, "b3", "b03"),
    FAULT(37, "b2", "b02"),  FAULT(38, "b1", "b01"),  FAULT(39, "b0", "b00"),
};
#undef FAULT

}  // namespace

// Type 0x323, with the note the point's summary uses.
CSMSnmpUpsZh20kl::CSMSnmpUpsZh20kl() : CSMSnmpUpsEx(0x323) {
    snprintf(m_note, sizeof(m_note), "%s", "QX-UPS-ZH20KL");
}

CSMSnmpUpsZh20kl::~CSMSnmpUpsZh20kl() {}

int CSMSnmpUpsZh20kl::ChkDef(IDbBase* db, int force) {
    // The base's rows up to b15, the flag rows, the base's last 12 (Vbatt .. FB3).
    return DefRows(db, force, {{kUpsExDefRows, 20}, {kFlagRows, 15}, {kUpsExDefRows + 35, 12}});
}

// The channel, the address and the wait are not used. Returns 0 when the agent cannot be opened or
// gave no answer, and 1 after a settled poll.
int CSMSnmpUpsZh20kl::DataGet(ISerBase*, int, int) {
    qx::SnmpPoll poll;
    if (!poll.Open(m_pItem, "UpsZh20kl SNMP.err %s\n")) return 0;
    // Only Variant 1 selects the first set; 0 and every other value select the second.
    const bool first = m_pItem->Variant == 1;
    const qx::SnmpStep* steps = first ? kFirst : kSecond;
    const size_t n = first ? sizeof kFirst / sizeof kFirst[0] : sizeof kSecond / sizeof kSecond[0];
    // The fields of the set not chosen belong to no reading of this point.
    ClearRecord();
    poll.Run(steps, n, &m_rec, sizeof m_rec, true);
    // With no answer, neither Settle nor FlagStatus runs, so the record stays as ClearRecord left
    // it.
    if (!poll.Answered()) return 0;
    // Only the chosen set's fields count as asked, and no field is named as lacking.
    Settle(poll, FieldsOf(steps, n), {});
    // The flag fields keep the values delivered; status names the flags at fault.
    FlagStatus(kFlags, first ? 10 : 15);
    return 1;
}
