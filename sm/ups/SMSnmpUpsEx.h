#pragma once
#include <vector>

#include "engines/SnmpPoll.h"
#include "ups/SMUpsBase.h"
#include "ups/SnmpUpsKept.h"

// What the three-phase SNMP UPS drivers add to the tbUpsEx shape: each point's last readings
// (SnmpUpsKept: a request without answer keeps the point's last reading of its fields, a field
// never answered for the point is passed over), the fields a point's unit lacks passed over,
// and the fault flags: each flag field holds the agent's value, its row alarms off the agent's
// sound value, and `status` has bit k set where flag k is off its sound value.
class CSMSnmpUpsEx : public CSMUpsBase {
public:
    explicit CSMSnmpUpsEx(int type);
    ~CSMSnmpUpsEx() override;

    int DoItem(tagSMItem* item, int n) override;

    // A fault flag: its field (kExB15..kExB0), its bit in status, the agent's sound value.
    struct Flag {
        int fld;
        int bit;
        int32_t normal;
    };

protected:

    // The field whose int32 lies at `at` of the record (0 for none).
    int FldAt(uint16_t at) const;
    // The fields the requests write.
    std::vector<int> FieldsOf(const qx::SnmpStep* steps, size_t n) const;

    // After a poll that answered: asked, the fields the point's requests ask for; lacks, those
    // its unit does not have this poll. Every other value field (but status, where a flag is
    // asked for) is no reading of the model's either: passed over as the lacking ones.
    void Settle(const qx::SnmpPoll& poll, const std::vector<int>& asked,
                const std::vector<int>& lacks);
    // status from the flag fields (after Settle): bit k for flag k off its sound value; a flag
    // passed over sets none.
    void FlagStatus(const Flag* flags, size_t n);

    // The fields the point's last answered poll passed over, and the identification texts,
    // which no model asks for.
    std::vector<int> UnreadFields() const override;

private:
    qx::SnmpUpsKept m_kept;
    qx::SnmpPointRecords<UpsExRecord> m_points;
};
