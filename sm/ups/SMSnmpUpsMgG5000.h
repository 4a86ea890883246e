#pragma once
#include "ups/SMSnmpUpsEx.h"

// Galaxy 5000 three-phase UPS over SNMP: the agent reports its input and output line counts,
// then each line is read. Type 0x324. The agent is named by the point's address text. Its
// readings come in the agent's tenths (dV, dHz, dA) as the rows read them, the temperature in
// whole degrees, the battery charge in percent and its remaining time in seconds (stored in
// tenths of a degree, of a percent and of a minute); its fault objects answer yes(1)/no(2),
// the input failure cause no(1) or the cause. Phases beyond the counts and the bypass, which
// it does not read, are passed over.
class CSMSnmpUpsMgG5000 : public CSMSnmpUpsEx {
public:
    CSMSnmpUpsMgG5000();
    ~CSMSnmpUpsMgG5000() override;

    int DataGet(ISerBase* channel, int address, int wait) override;
    int ChkDef(IDbBase* db, int force) override;
};
