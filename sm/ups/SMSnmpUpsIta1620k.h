#pragma once
#include "QxExport.h"
#include "ups/SMSnmpUpsEx.h"

// ITA 16-20k three-phase UPS over SNMP. Type 0x327. The agent is named by the point's address
// text. The agent answers its readings in hundredths (as the vendor's 5-10k unit does); they
// are stored in the tenths of the tbUpsEx rows and summary. Its state object answers 3 while
// the unit runs normally (on its inverter) and another value (bypass, battery, off) otherwise.
class CSMSnmpUpsIta1620k : public CSMSnmpUpsEx {
public:
    CSMSnmpUpsIta1620k();
    ~CSMSnmpUpsIta1620k() override;

    int DataGet(ISerBase* channel, int address, int wait) override;
    int ChkDef(IDbBase* db, int force) override;
};

// The identifier pattern of the UPS's objects, %d the object's number.
extern "C" QX_EXPORT const char* OIDA_ITA1620K;
