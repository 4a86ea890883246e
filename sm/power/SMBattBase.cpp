/*
 * Collects the steps that every battery-table monitor shares. RegDb registers the type and
 * definition rows, then reads the stored cell count into m_count. DoFunc command 0 replaces that
 * count, and PollCells and RowCells cap their counts at the monitor's arrays. A subclass's DataUpd
 * calls BeginUpd first and then StoreBrief.
 */
#include "power/SMBattBase.h"

#include <string>

#include "power/BattTables.h"

CSMBattBase::CSMBattBase(int type, int cells, const qx::sql::DefRow* defs, size_t nDefs)
    : CSMBase(type), m_cells(cells), m_defs(defs), m_nDefs(nDefs) {}

void CSMBattBase::RegDb(IDbBase* db, int force) {
    qx::sql::RegDb(*this, db, force, qx::batt::kType, m_defs, m_nDefs);
    // Runs after the definitions are registered, so m_count starts each run from the stored count.
    qx::batt::ReadCount(db, m_iType, m_count, m_cells);
}

int CSMBattBase::ChkDb(tagSMItem* item) { return qx::batt::ChkDb(*this, item); }

int CSMBattBase::DoFunc(int cmd, void* buf, int len) {
    if (cmd != 0) return CSMBase::DoFunc(cmd, buf, len);
    // Command 0 takes the count from len; buf is not read.
    m_count = qx::batt::CountOf(len, m_cells);
    return 1;
}

int CSMBattBase::PollCells(int count) const { return qx::batt::PollCount(count, m_count, m_cells); }

int CSMBattBase::RowCells() const {
    return m_pItem ? qx::batt::RowCount(m_pItem->Ext1, m_cells) : 0;
}

bool CSMBattBase::BeginUpd(qx::skel::Upd& u, int flags, const int* alarmBits, const int* snapId,
                           int sid) {
    if (!qx::skel::Begin(*this, u, flags, alarmBits, snapId, sid, qx::skel::kSnapFromFlags))
        return false;
    qx::sql::UpdState(m_pDb, u.state, u.sid, u.type);
    return true;
}

void CSMBattBase::StoreBrief(const qx::skel::Upd& u, const std::vector<int>& alarmed) {
    if (!m_pDb) return;
    std::string text;
    if (u.state == 2) {
        text = qx::sql::NoAnswerBrief();
    } else if (u.state == 1) {
        text = "告警:";
        // Cell numbers are 1-based: alarmed {0,4,9,12} gives "告警: 1 5 10...".
        for (size_t k = 0; k < alarmed.size() && k < 3; k++) text += " " + std::to_string(alarmed[k] + 1);
        if (alarmed.size() > 3) text += "...";
    } else {
        text = "正常";
    }
    qx::sql::UpdBrief(m_pDb, u.sid, text.c_str(), u.state);
}
