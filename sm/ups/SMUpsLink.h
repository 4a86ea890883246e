#pragma once
#include <stddef.h>

#include "ups/SMUpsTbUps.h"

// Link single-phase UPS over Modbus RTU (type 0x30F), kept in tbUps: the readings in holding
// registers 170..180, the alarm flags in register 0.
class CSMUpsLink : public CSMUpsTbUps {
public:
    CSMUpsLink();
    ~CSMUpsLink() override;

    // Commands: none (DoFunc is the base's: 0, nothing sent).
    int DataGet(ISerBase* channel, int address, int wait) override;

protected:
    void BriefText(char* out, size_t size) override;
    // What this unit's registers do not carry: the battery capacity (a row of the default
    // handler's) and time, inputs 2 and 3, the rated values, v1..v4 and the identification
    // texts. Their display keys show nothing.
    std::vector<int> UnreadFields() const override;
};
