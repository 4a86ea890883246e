#pragma once
#include "ups/SMSnmpUpsEx.h"

// Three-phase UPS over SNMP with two object sets: the point's Variant 1 reads the first set
// (values times ten, flags 8.1 to 8.10), any other Variant the second (values as delivered,
// 15 flags). Type 0x323. Every flag answers 0 when sound; status has bit k set for flag k at
// fault. A request without answer keeps the point's last reading of its fields.
class CSMSnmpUpsZh20kl : public CSMSnmpUpsEx {
public:
    CSMSnmpUpsZh20kl();
    ~CSMSnmpUpsZh20kl() override;

    int DataGet(ISerBase* channel, int address, int wait) override;
    int ChkDef(IDbBase* db, int force) override;
};
