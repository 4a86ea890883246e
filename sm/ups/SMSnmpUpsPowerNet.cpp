#include "ups/SMSnmpUpsPowerNet.h"

#include <stddef.h>
#include <stdio.h>

#include <string>

#include "ups/SnmpApcState.h"
#include "ups/SnmpUpsFields.h"

namespace {

#define TB SNMP_TB
#define P "1.3.6.1.4.1.318.1.1.1."

// Columns of the current row and the history row: Pout, Mbatt and VAed are not written.
const uint8_t kColumns[] = {
    kUpsVin1, kUpsVin2, kUpsVin3, kUpsFin, kUpsVout, kUpsAout, kUpsFout, kUpsVbatt, kUpsPbatt,
    kUpsTem, kUpsStatus, kUpsB7, kUpsB6, kUpsB5, kUpsB4, kUpsB3, kUpsB2, kUpsB1, kUpsB0,
    kUpsVed, kUpsAed, kUpsVdc, kUpsFed, kUpsV1, kUpsV2, kUpsV3, kUpsV4,
    kUpsCompany, kUpsMode, kUpsVersion,
};

const TbUpsShape kShape = {
    "UPS山特兼容KR APC...",
    kTbUpsDefRows, 16,
    kColumns, (int)sizeof kColumns,
    kTbUpsKeys, (int)(sizeof kTbUpsKeys / sizeof kTbUpsKeys[0]),
    0, false, false,
};

// Every value times ten, the run time (TimeTicks) in tenths of a minute; a GET without
// answer leaves its field.
const qx::SnmpStep kSteps[] = {
    qx::SnmpGet10(P "3.2.1.0", TB(Vin1)),  qx::SnmpGet10(P "3.2.2.0", TB(Vin2)),
    qx::SnmpGet10(P "3.2.3.0", TB(Vin3)),  qx::SnmpGet10(P "3.2.4.0", TB(Fin)),
    qx::SnmpGet10(P "3.2.5.0", TB(v1)),    qx::SnmpGet10(P "2.2.1.0", TB(Pbatt)),
    qx::SnmpGet10(P "2.2.2.0", TB(Tem)),   qx::SnmpGetMinutes10(P "2.2.3.0", TB(Mbatt), 6000),
    qx::SnmpGet10(P "2.2.7.0", TB(Vdc)),   qx::SnmpGet10(P "2.2.8.0", TB(Vbatt)),
    qx::SnmpGet10(P "4.2.1.0", TB(Vout)),  qx::SnmpGet10(P "4.2.2.0", TB(Fout)),
    qx::SnmpGet10(P "4.2.3.0", TB(Pout)),  qx::SnmpGet10(P "4.2.4.0", TB(Aout)),
    qx::SnmpGet10(P "4.2.8.0", TB(v2)),    qx::SnmpGet10(P "4.2.11.0", TB(v3)),
    qx::SnmpGet10(P "4.2.12.0", TB(v4)),
};

}  // namespace

CSMSnmpUpsPowerNet::CSMSnmpUpsPowerNet() : CSMSnmpUpsTbUps(0x31B, "RE-RIRA", kShape) {}

CSMSnmpUpsPowerNet::~CSMSnmpUpsPowerNet() {}

int CSMSnmpUpsPowerNet::DataGet(ISerBase*, int, int) {
    qx::SnmpPoll poll;
    if (!poll.Open(m_pItem, "UpsPowerNet SNMP.err %s\n")) return 0;
    poll.Run(kSteps, &m_rec, sizeof m_rec, true);
    std::vector<int> asked;
    for (const qx::SnmpStep& s : kSteps) asked.push_back(FldAt(s.at[0]));

    // The state: its 64 flags into the family's state bits (b7 mains abnormal: on battery; b6
    // battery low; b5 on bypass; b4 UPS fault: an abnormal condition or a battery to replace;
    // b2 self test), which status packs. b3, b1 and b0 have no flag of the agent.
    TbUpsRecord& r = m_rec;
    r.b3 = r.b1 = r.b0 = 0;
    std::string text;
    const bool got = poll.GetText(P "11.1.1.0", text);
    const qx::ApcState st = qx::DecodeApcState(text);
    if (got) printf("SNMP state %s\n", text.c_str());
    const int kFlags[] = {kUpsB7, kUpsB6, kUpsB5, kUpsB4, kUpsB2};
    if (st.read) {
        qx::SetStateBits(r, st);
        for (uint16_t at : {offsetof(TbUpsRecord, b7), offsetof(TbUpsRecord, b6),
                            offsetof(TbUpsRecord, b5), offsetof(TbUpsRecord, b4),
                            offsetof(TbUpsRecord, b2)})
            poll.MarkTook(at);
    }
    // An agent that answers without its flags ("UNKNOWN") gives no reading of them either.
    asked.insert(asked.end(), std::begin(kFlags), std::end(kFlags));
    if (!poll.Answered()) return 0;
    Settle(poll, asked);
    r.status = (uint8_t)(r.b7 << 7 | r.b6 << 6 | r.b5 << 5 | r.b4 << 4 | r.b2 << 2);
    return 1;
}

void CSMSnmpUpsPowerNet::Summary(char* out, size_t size) { Readings(out, size, 0.1, 1); }
