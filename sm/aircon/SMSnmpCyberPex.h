#pragma once
#include <stddef.h>
#include <stdint.h>

#include <map>

#include "aircon/AircShape.h"

// PeX precision air-conditioner over SNMP. Type 0x831. Each poll reads 26 integer objects of
// the unit's agent (the environmental group of its vendor's MIB), named by the point's address
// text (the channel, the address and the wait are not used): temperatures and humidities with
// their set points and limits, states and requests.
//
// Units. The agent gives temperatures in whole degrees Celsius and relative humidities in whole
// percent (the temperature tolerance, temP, in tenths of a degree). They are stored in
// hundredths, the unit of the type's definition rows (divisor 100): a room at 23 C is 2300. The
// display keys and the summary show that reading ("23.0"). States and requests are stored as
// the agent gives them.
//
// Per point. The values are the current point's own (one handler serves every point of the
// type). An object the agent did not answer in a poll that otherwise answered keeps what the
// point's last poll read of it; one never read for the point is passed over (no alarm from its
// 0). A poll without any answer, stored in state 2, empties the point's values.
class CSMSnmpCyberPex : public CSMAircShape {
public:
    CSMSnmpCyberPex();
    ~CSMSnmpCyberPex() override;

    // Selects the point, and its values for DataVal and VarEval.
    int DoItem(tagSMItem* item, int n) override;
    int DataGet(ISerBase* channel, int address, int wait) override;
    int DataUpd(int flags, int* alarmBits, int* snapId, int sid, IDbBase* history) override;

protected:
    void BriefText(char* out, size_t size, int state) override;
    std::vector<int> UnreadFields() const override;

private:
    // The fields read for each point since the host started (bit f-1: field f).
    std::map<int, uint32_t> m_read;
    uint32_t ReadMask() const;
};
