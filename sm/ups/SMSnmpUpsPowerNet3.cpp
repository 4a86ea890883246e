#include "ups/SMSnmpUpsPowerNet3.h"

#include <stdio.h>

#include <string>

#include "ups/SnmpApcState.h"
#include "ups/SnmpUpsFields.h"

const char* OIDA_POWERNET = ".1.3.6.1.4.1.13400.2.27.2.4.%d.0";

namespace {

#define EX SNMP_EX
#define PHASES SNMP_EX3

// Phase tables, rows indexed by table, line and phase: input voltage (V), current (0.1 A),
// power (W); output voltage (V), current (0.1 A), load share (%).
const qx::SnmpColumn kInput[] = {
    {3, PHASES(Vin), true}, {6, PHASES(Iin), false}, {9, {EX(v1), EX(v2), EX(v3)}, false},
};
const qx::SnmpColumn kOutput[] = {
    {3, PHASES(Vout), true}, {4, PHASES(Iout), false}, {10, PHASES(Pout), false},
};

const qx::SnmpStep kSteps[] = {
    qx::SnmpGet10("1.3.6.1.4.1.318.1.1.1.3.2.4.0", EX(Fin1), EX(Fin2), EX(Fin3)),
    qx::SnmpTableByLast("1.3.6.1.4.1.318.1.1.1.9.2.3.1", kInput),
    qx::SnmpGet10("1.3.6.1.4.1.318.1.1.1.2.2.1.0", EX(Pbatt)),
    qx::SnmpGet10("1.3.6.1.4.1.318.1.1.1.2.2.2.0", EX(Tem)),
    // The run time remaining (TimeTicks) in tenths of a minute.
    qx::SnmpGetMinutes10("1.3.6.1.4.1.318.1.1.1.2.2.3.0", EX(Mbatt), 6000),
    qx::SnmpGet10("1.3.6.1.4.1.318.1.1.1.2.2.7.0", EX(Vdc)),
    qx::SnmpGet10("1.3.6.1.4.1.318.1.1.1.2.2.8.0", EX(Vbatt)),
    qx::SnmpGet10("1.3.6.1.4.1.318.1.1.1.4.2.2.0", EX(Fout1), EX(Fout2), EX(Fout3)),
    qx::SnmpTableByLast("1.3.6.1.4.1.318.1.1.1.9.3.3.1", kOutput),
    qx::SnmpGet10("1.3.6.1.4.1.318.1.1.1.4.2.8.0", EX(Ved)),
    qx::SnmpGet10("1.3.6.1.4.1.318.1.1.1.4.2.11.0", EX(Aed)),
    qx::SnmpGet10("1.3.6.1.4.1.318.1.1.1.4.2.12.0", EX(v4)),
};

const char kStateOid[] = "1.3.6.1.4.1.318.1.1.1.11.1.1.0";

// No object of the agent is a bypass reading.
const int kBypass[] = {kExVB1, kExVB2, kExVB3, kExIB1, kExIB2, kExIB3, kExFB1, kExFB2, kExFB3};
const int kStateFields[] = {kExB7, kExB6, kExB5, kExB4, kExB2};

// Its state rows b7..b4 (fields 32..35), as the single-phase PowerNet's.
const qx::sql::DefRow kStateRows[4] = {
    {32, "b7", 1, "b7市电异常", 1, 1, 0, "1表示异常", 0, "", 0},
    {33, "b6", 1, "b6电池低电压", 1, 1, 0, "1表示低电压", 0, "", 0},
    {34, "b5", 1, "b5旁路模式", 1, 1, 0, "1表示旁路模式", 0, "", 0},
    {35, "b4", 1, "b4 UPS故障", 1, 1, 0, "1表示UPS故障", 0, "", 0},
};

}  // namespace

CSMSnmpUpsPowerNet3::CSMSnmpUpsPowerNet3() : CSMSnmpUpsEx(0x328) {
    snprintf(m_note, sizeof(m_note), "%s", "QX-UPS-POWERNET3");
}

CSMSnmpUpsPowerNet3::~CSMSnmpUpsPowerNet3() {}

int CSMSnmpUpsPowerNet3::ChkDef(IDbBase* db, int force) {
    // The base's rows up to b8, the state rows, the base's b3 .. FB3.
    return DefRows(db, force, {{kUpsExDefRows, 27}, {kStateRows, 4}, {kUpsExDefRows + 31, 16}});
}

int CSMSnmpUpsPowerNet3::DataGet(ISerBase*, int, int) {
    qx::SnmpPoll poll;
    if (!poll.Open(m_pItem, "UpsIta1620kl SNMP.err %s\n")) return 0;
    ClearRecord();
    poll.Run(kSteps, &m_rec, sizeof m_rec, true);
    std::string text;
    const bool got = poll.GetText(kStateOid, text);
    const qx::ApcState st = qx::DecodeApcState(text);
    if (got) printf("SNMP state %s\n", text.c_str());
    std::vector<int> asked = FieldsOf(kSteps, sizeof kSteps / sizeof kSteps[0]);
    std::vector<int> lacks(kBypass, kBypass + sizeof kBypass / sizeof kBypass[0]);
    if (st.read) {
        qx::SetStateBits(m_rec, st);
        for (int f : kStateFields) poll.MarkTook((uint16_t)((char*)Field(f) - (char*)&m_rec));
    }
    // A state the agent answered without its flags ("UNKNOWN") is no reading of them, as a
    // state it did not answer: the point keeps the flags of its last poll that read them.
    asked.insert(asked.end(), std::begin(kStateFields), std::end(kStateFields));
    if (!poll.Answered()) return 0;
    Settle(poll, asked, lacks);
    PackStatus();
    return 1;
}
