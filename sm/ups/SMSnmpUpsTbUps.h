#pragma once
#include "engines/SnmpPoll.h"
#include "ups/SMUpsTbUps.h"
#include "ups/SnmpUpsKept.h"

// What the SNMP UPS drivers kept in tbUps add to the tbUps shape: a record per point (they
// keep values from one poll to the next), the values emptied only by an update in state 2 (an
// update in state 1 keeps them), a summary without alarm captions that says "通讯故障" when the
// UPS did not answer (a shape with ownFault; otherwise the shape's no-answer words). A driver
// gives its DataGet and its Summary.
class CSMSnmpUpsTbUps : public CSMUpsTbUps {
public:
    CSMSnmpUpsTbUps(int type, const char* note, const TbUpsShape& shape);
    ~CSMSnmpUpsTbUps() override;

    int DoItem(tagSMItem* item, int n) override;
    int DataUpd(int flags, int* alarmBits, int* snapId, int sid, IDbBase* history) override;

protected:
    // The summary of an answered poll.
    virtual void Summary(char* out, size_t size) = 0;
    // The drivers' summary: "输入电压:230.4V, 输出电压:230.0V, 输出负载:35.2%" from Vin1, Vout and
    // Pout, each shown with `decimals` decimals of its stored value times k. A field the point
    // has not read (UnreadFields) is left out with its caption, never shown as 0.
    void Readings(char* out, size_t size, double k, int decimals) const;

    // The field (1..30) whose value lies at `at` of the record (0 for none).
    static int FldAt(uint16_t at);
    // After a poll that answered: the fields asked for that took no value keep the point's
    // last reading, or are passed over when no answer has given them yet (SnmpUpsKept); the
    // fields not asked for (but status) are passed over.
    void Settle(const qx::SnmpPoll& poll, const std::vector<int>& asked);
    // The fields the point's last answered poll passed over, and the identification texts,
    // which no model asks for.
    std::vector<int> UnreadFields() const override;

private:
    void BriefText(char* out, size_t size) final;

    qx::SnmpPointRecords<TbUpsRecord> m_points;
    qx::SnmpUpsKept m_kept;
    int m_iState = 0;  // state of the update being stored
};
