#include "power/SMBattBod800.h"

#include <stdio.h>

#include "core/SMSkeleton.h"
#include "power/BattTables.h"

using qx::sql::DefRow;

namespace {

// The cell's status is an alarm code (alarm kind 1: anything but 0, normal, alarms, and so
// does 256, a cell that gave no reply) and its voltage a value checked against its limits
// (kind 6): their legends call them alarms, and without a kind no host would raise one. The
// temperature row keeps kind 0: its limits, 10.0 to 20.0 C, would alarm on every battery at
// room temperature.
const DefRow kDefs[] = {
    {0, "", 1, "整体", 0, 0, 0, "", 0, "", 0},
    {1, "BT100_Itm", 1, "电池数", 1, 0, 20, "监测电池数量(按实际,最多128)", 0, "", 0},
    {0, "", 3, "单体", 0, 0, 0, "", 0, "", 0},
    {11, "St1", 3, "状态", 1, 1, 0, "单体状态,0正常", 0, "", -1},
    {12, "V1", 3, "电压", 10, 6, 80, "单体电压,一般超出范围报警", 160, "", -1},
    {13, "T1", 3, "温度", 10, 0, 100, "单体温度,一般超出范围报警", 200, "", -1},
};

// One request per cell, function 4, three registers from 128 + cell:
//   request  01 04 00 80 00 03 B0 23      cell 0
//   reply    01 04 06 SS VV TT TT xx xx CRC
//            SS status, VV voltage (one byte), TTTT temperature big-endian
constexpr int kCellReg = 128;
// Cell c's status, voltage and temperature are fields 11 + 3c, 12 + 3c, 13 + 3c.
constexpr qx::batt::CellFields kCellFields = {11, 3};
constexpr int kWaitMs = 10;

}  // namespace

CSMBattBod800::Cells::Cells() {
    for (int i = 0; i < kCells; i++) {
        st[i] = kNoReply;
        v[i] = t[i] = 0;
        read[i] = false;
    }
}

CSMBattBod800::CSMBattBod800() : CSMBattBase(0x404, kCells, kDefs, sizeof(kDefs) / sizeof(kDefs[0])) {
    // Every field of every cell (fields 11.. three per cell) lies within the fields a host
    // checks: the last cell's temperature is field 10 + 3 * 128.
    m_iDataCnt = 10 + 3 * kCells;
    snprintf(m_note, sizeof(m_note), "%s", "QX-BOD-800");
}

const CSMBattBod800::Cells& CSMBattBod800::Current() const {
    static const Cells kNone;  // a point without a poll in this run: no cell read
    if (!m_pItem) return kNone;
    auto it = m_cells.find(m_pItem->SID);
    return it == m_cells.end() ? kNone : it->second;
}

int CSMBattBod800::DataGet(ISerBase* ser, int addr, int count) {
    if (!m_pItem) return 0;
    // A cell that gives no valid reply keeps what the point's last poll that read it read;
    // one never read reads "no reply" (256) and is passed over.
    Cells& c = m_cells[m_pItem->SID];
    if (!qx::skel::Ready(ser)) return 0;
    const int n = PollCells(count);
    c.count = n;
    int answered = 0;
    for (int i = 0; i < n; i++) {
        uint8_t rx[16];
        qx::MbReply r = qx::skel::MbPoll(*this, ser, addr, 4, kCellReg + i, 3, rx, sizeof(rx), kWaitMs);
        if (r.status == qx::ReplyStatus::WriteFailed || r.status == qx::ReplyStatus::AddressTooWide ||
            r.status == qx::ReplyStatus::BadArgument || r.received == 0)
            return 0;  // a short write or nothing at all ends the poll
        if (!r.ok()) continue;  // a short or corrupt reply: only this cell is not read
        c.st[i] = r.data[0];
        c.v[i] = r.data[1];
        c.t[i] = (uint16_t)(r.data[2] << 8 | r.data[3]);
        c.read[i] = true;
        answered++;
    }
    if (!answered) return 0;
    for (int i = 0; i < n; i++) printf("batt[%02d]  St=%d V=%d T=%d\r\n", i, c.st[i], c.v[i], c.t[i]);
    return 1;
}

int CSMBattBod800::DataVal(int fld) {
    if (fld == 1) return m_count;
    if (fld < 11 || fld > 10 + 3 * kCells) return -1;
    const Cells& c = Current();
    int i = (fld - 11) / 3;
    if (i >= c.count) return -1;  // beyond the cells the poll asked for: no such cell
    const bool read = c.read[i];
    switch ((fld - 11) % 3) {
    case 0: return read ? c.st[i] : kNoReply;
    case 1: return read ? c.v[i] : 0;
    default: return read ? c.t[i] : 0;
    }
}

// The fields of the cells the point's last poll did not read: those beyond the cells it asked
// for (fields the string does not have) and those that have never answered.
std::vector<int> CSMBattBod800::Unread(const Cells& c) const {
    std::vector<int> out = kCellFields.From(c.count, m_iDataCnt);
    for (int i = 0; i < c.count; i++)
        if (!c.read[i])
            for (int f = 11 + 3 * i; f < 14 + 3 * i; f++) out.push_back(f);
    return out;
}

int CSMBattBod800::DataUpd(int flags, int* alarmBits, int* snapId, int sid, IDbBase* hist) {
    (void)hist;  // no history rows for this monitor
    if (!m_pItem) return 0;
    const Cells& c = Current();
    std::vector<int> own;
    alarmBits = qx::sql::PassOver(flags, alarmBits, m_iDataCnt, Unread(c), own);
    qx::skel::Upd u;
    if (!BeginUpd(u, flags, alarmBits, snapId, sid)) return 0;
    // No group row; each cell row carries the cell's status as its State, or 1 where one of
    // its values is out of limits with the status 0. The summary names the cells in alarm.
    std::vector<int> alarmed;
    for (int i = 0; i < c.count; i++)
        if (c.read[i] && kCellFields.Alarm(alarmBits, i, m_iDataCnt)) alarmed.push_back(i);
    StoreBrief(u, alarmed);
    return StoreRows(u, 0, 0, 0, nullptr, [&](int i) {
        int st = c.st[i];
        if (st == 0 && i < c.count && kCellFields.Alarm(alarmBits, i, m_iDataCnt)) st = 1;
        return qx::batt::Row{st, c.v[i], 0, c.t[i], 0};
    });
}
