#pragma once
#include "ups/SMUpsBase.h"

// HTxx three-phase UPS over Modbus RTU (type 0x315), kept in tbUpsEx. Holding registers
// 13..69 give the phase values and the battery; input registers 83..139 the sixteen status
// words, stored as they come in b15..b0.
class CSMUpsHTxx : public CSMUpsBase {
public:
    CSMUpsHTxx();

    int DataGet(ISerBase* channel, int address, int wait) override;
    int ChkDef(IDbBase* db, int force) override;

protected:
    // The fields neither read carries: the bypass values, the output powers, the rated
    // values, V1..V4 and the identification texts. Their display keys show nothing.
    std::vector<int> UnreadFields() const override;
};
