#pragma once
#include "QxExport.h"
#include "ups/SMSnmpUpsEx.h"

// PowerNet three-phase UPS over SNMP. Type 0x328. The agent is named by the point's address
// text; the channel, the address and the wait are not used. Its phase tables are indexed by
// table, line and phase (the phase is the last index); their voltages come in whole volts and
// are stored in tenths. The output table's load (VA), power (W) and power share (%) are no
// bypass readings: the bypass fields are passed over. The state flags of the agent's 64-flag
// text give b7 (on battery), b6 (battery low), b5 (on bypass), b4 (UPS fault) and b2 (self
// test); status packs b15..b0.
class CSMSnmpUpsPowerNet3 : public CSMSnmpUpsEx {
public:
    CSMSnmpUpsPowerNet3();
    ~CSMSnmpUpsPowerNet3() override;

    int DataGet(ISerBase* channel, int address, int wait) override;
    int ChkDef(IDbBase* db, int force) override;
};

// The identifier pattern of the vendor's scalar objects (the poll names its objects in full).
extern "C" QX_EXPORT const char* OIDA_POWERNET;
