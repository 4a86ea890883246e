#include "power/SMBattRTVS.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/QxPlatform.h"
#include "core/ReplyCheck.h"
#include "core/SMSkeleton.h"
#include "power/BattTables.h"

using qx::sql::DefRow;

namespace {

const char kTable[] = "tbBATTRTVS";
const char kColumns[] =
    "DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,Addr INTEGER,DateUpd "
    "DATETIME,State INTEGER,SnapID INTEGER,GlobalId INTEGER,MAddr INTEGER,R1 INTEGER,T1 "
    "INTEGER,T2 INTEGER,V1 INTEGER,S1 INTEGER,TV INTEGER,TI1 INTEGER,TI2 INTEGER";

#define QX_LOW_V "最小值|允许最低电压,低于此值报警"
#define QX_HIGH_V "最大值|允许最高电压,超过此值报警"
#define QX_LOW "最小值|允许最低值,低于此值报警"
#define QX_HIGH "最大值|允许最高值,超过此值报警"

// Kind 2: the cells per channel (configuration, not monitored); kind 3: the module totals;
// kind 4: the five values of cell 0, standing for every cell (fields 11 + 5c .. 15 + 5c).
// Some high limits are written with a decimal point, as stored definitions have them. The
// bulge status is an alarm flag (alarm kind 1, 0 normal): a cell's state takes the alarm bits
// of all five of its fields, and without a kind no host would raise the bulge's.
const DefRow kDefs[] = {
    {0, "", 2, "每路电池数量(不做检测)", 0, 0, 0, "", 0, "", 0},
    {1, "BR1", 2, "第1路电池数", 1, 0, 0, "第1路实际接入电池数", 0, "预留", 0},
    {2, "BR2", 2, "第2路电池数", 1, 0, 0, "第2路实际接入电池数", 0, "预留", 0},
    {3, "BR3", 2, "第3路电池数", 1, 0, 0, "第3路实际接入电池数", 0, "预留", 0},
    {4, "BR4", 2, "第4路电池数", 1, 0, 0, "第4路实际接入电池数", 0, "预留", 0},
    {0, "", 3, "总电压电流", 0, 0, 0, "", 0, "", 0},
    {5, "TI0", 3, "模块电流1(I)", 10, 10, -200, "最小值|允许最低电流,低于此值报警", 200,
     "最大值|允许最高电流,超过此值报警", 0},
    {6, "TI1", 3, "模块电流2(I)", 10, 10, -200, "最小值|允许最低电流,低于此值报警", 200,
     "最大值|允许最高电流,超过此值报警", 0},
    {7, "TV0", 3, "通道1总电压(V)", 10, 10, 0, QX_LOW_V, 125, QX_HIGH_V, 0, 0, "125.0"},
    {8, "TV1", 3, "通道2总电压(V)", 10, 10, 0, QX_LOW_V, 125, QX_HIGH_V, 0},
    {9, "TV2", 3, "通道3总电压(V)", 10, 10, 0, QX_LOW_V, 125, QX_HIGH_V, 0, 0, "125.0"},
    {10, "TV3", 3, "通道4总电压(V)", 10, 10, 0, QX_LOW_V, 125, QX_HIGH_V, 0},
    {0, "", 4, "详细信息（每5个一组）", 0, 0, 0, "", 0, "", 0},
    {11, "Res", 4, "电池内阻(mΩ)", 10, 10, 0, QX_LOW, 125, QX_HIGH, -1, 0, "125.0"},
    {12, "Tem1", 4, "模块CPU温度(℃)", 1, 10, 0, QX_LOW, 45, QX_HIGH, -1},
    {13, "Tem2", 4, "电池表面温度(℃)", 1, 10, 0, QX_LOW, 45, QX_HIGH, -1, 0, "45.0"},
    {14, "Vol", 4, "电池电压(V)", 10, 10, 0, QX_LOW_V, 125, QX_HIGH_V, -1},
    {15, "Bump", 4, "鼓包状态", 1, 1, 0, "0-正常  1-告警", 0, "", -1},
};

constexpr uint8_t kCmdCurr = 0xF1, kCmdVolt = 0x91, kCmdCells = 0xE1;
constexpr int kWaitMs = 100;  // before each channel reply
constexpr int kRowMs = 10;    // after each cell row written and after each channel
// Gathering a reply: a look for a byte after an end where the form's data is whole takes
// this many characters of the line; a reply comes in this many pieces at most, and a reply
// longer than its channel's cells ask for (more records) is read on in chunks of this size
// (a network channel waits 10 ms more for each byte asked for when nothing comes).
constexpr int kLookChars = 5;
constexpr int kMaxPieces = 64;
constexpr int kMoreChunk = 7 * 8;

// The word at d + 1, when it lies before the CR.
bool Word(const uint8_t* rx, int n, int d, int* w) {
    if (n < d + 4) return false;
    *w = rx[d + 1] << 8 | rx[d + 2];
    return true;
}

// Channel k's cells o .. o + count - 1 and its cells-read count, from one value block to another.
void CopyCells(CSMBattRTVS::Values& to, const CSMBattRTVS::Values& from, int k, int o, int count) {
    const size_t n = (size_t)count;
    memcpy(to.res + o, from.res + o, n * sizeof(to.res[0]));
    memcpy(to.t1 + o, from.t1 + o, n * sizeof(to.t1[0]));
    memcpy(to.t2 + o, from.t2 + o, n * sizeof(to.t2[0]));
    memcpy(to.volt + o, from.volt + o, n * sizeof(to.volt[0]));
    memcpy(to.bulge + o, from.bulge + o, n * sizeof(to.bulge[0]));
    memcpy(to.state + o, from.state + o, n * sizeof(to.state[0]));
    memcpy(to.maddr + o, from.maddr + o, n * sizeof(to.maddr[0]));
    to.cellsRead[k] = from.cellsRead[k];
}

// The statement of a row's values: the current-row update and the history insert share them.
struct RowVals {
    int state, snap, gid, maddr, r, t1, t2, v, s, tv, ti1, ti2;
};

int UpdRow(IDbBase* db, const RowVals& v, int sid) {
    return qx::sql::Exec(db,
                         "update tbBATTRTVS set DateUpd=" QX_SQL_NOW ",State=%d,SnapID=%d,MAddr=%d,"
                         "R1=%d,T1=%d, T2=%d, V1=%d, S1=%d, TV=%d, TI1=%d, TI2=%d where sid=%d and "
                         "GlobalId=%d",
                         v.state, v.snap, v.maddr, v.r, v.t1, v.t2, v.v, v.s, v.tv, v.ti1, v.ti2,
                         sid, v.gid);
}

}  // namespace

CSMBattRTVS::CSMBattRTVS() : CSMBase(0x403) {
    m_iDataCnt = 2401;
    snprintf(m_note, sizeof(m_note), "%s", "QX-BATTRTVS");
    memset(&m_v, 0, sizeof(m_v));
}

int CSMBattRTVS::Channels(int ext1, int count[kChannels]) {
    int total = 0;
    for (int k = 0; k < kChannels; k++) {
        int c = (int)(((uint32_t)ext1 >> (8 * k)) & 0xFF);
        if (c > kCells - total) c = kCells - total;
        count[k] = c;
        total += c;
    }
    return total;
}

int CSMBattRTVS::FormatCmd(unsigned char addr, unsigned char cmd, unsigned char arg) {
    m_cmd[0] = 0x7E;
    m_cmd[1] = cmd;
    m_cmd[2] = addr;
    m_cmd[3] = arg;
    m_cmd[4] = (uint8_t)(addr + cmd + arg);
    m_cmd[5] = 0x0D;
    return 6;
}

int CSMBattRTVS::GetBattSt(int g, const int* alarmBits) const {
    if (!alarmBits || g < 0 || g >= kCells) return 0;
    for (int b = 10 + 5 * g; b <= 14 + 5 * g; b++)
        if ((uint32_t)alarmBits[b / 32] >> (b % 32) & 1) return 1;
    return 0;
}

void CSMBattRTVS::RegDb(IDbBase* db, int force) {
    qx::sql::RegDb(*this, db, force, qx::batt::kType, kDefs, sizeof(kDefs) / sizeof(kDefs[0]));
}

int CSMBattRTVS::ChkDb(tagSMItem* item) {
    if (!m_pDb) return 0;
    const qx::skel::Table tables[] = {{kTable, kColumns, qx::skel::kBothDbs}};
    int created = qx::skel::ChkDb(*this, tables, 1, nullptr, kTable, true);
    if (!item) return created;
    // The point's rows: the module row, then one per configured cell.
    qx::sql::Exec(m_pDb, "delete from %s where SID=%d", kTable, item->SID);
    int count[kChannels];
    const int total = Channels(item->Ext1, count);
    for (int gid = 0; gid <= total; gid++)
        qx::sql::Exec(m_pDb,
                      "insert into %s(SID,Type,Port,Addr,DateUpd,State,SnapID,GlobalId) "
                      "values(%d,%d,%d,%d," QX_SQL_NOW ",%d,%d,%d)",
                      kTable, item->SID, item->Type, item->Port, item->Addr, -1, 0, gid);
    return ChkDbDatInit(kTable, item);
}

int CSMBattRTVS::DataVal(int fld) {
    if (fld >= 1 && fld <= 4) return m_v.cellsRead[fld - 1];
    if (fld == 5 || fld == 6) return m_v.curr[fld - 5];
    if (fld >= 7 && fld <= 10) return m_v.chanVolt[fld - 7];
    if (fld < 11 || fld > 10 + 5 * kCells) return -1;
    const int c = (fld - 11) / 5;
    // A cell past those configured on the channels is no cell of the module's strings.
    int count[kChannels];
    if (c >= (m_pItem ? Channels(m_pItem->Ext1, count) : 0)) return -1;
    switch ((fld - 11) % 5) {
    case 0: return m_v.res[c];
    case 1: return m_v.t1[c];
    case 2: return m_v.t2[c];
    case 3: return m_v.volt[c];
    default: return m_v.bulge[c];
    }
}

void CSMBattRTVS::ClearValues() {
    uint16_t kept[kChannels];
    memcpy(kept, m_v.cellsRead, sizeof(kept));
    memset(&m_v, 0, sizeof(m_v));
    memcpy(m_v.cellsRead, kept, sizeof(kept));
}

int CSMBattRTVS::DataOffset(const uint8_t* rx, int have, bool stepped) {
    return (have > 0 && rx[0] != 0x7E ? 1 : 2) + (stepped ? 1 : 0);
}

int CSMBattRTVS::FullLength(const Form& form, const uint8_t* rx, int have) {
    const int d = DataOffset(rx, have, form.stepped);
    return form.cells ? d + 1 + 7 * form.records : d + 4;
}

bool CSMBattRTVS::CanEnd(const uint8_t* rx, int n, const Form& form) {
    if (n < 1 || rx[n - 1] != 0x0D) return false;
    const int d = DataOffset(rx, n, form.stepped);
    return form.cells ? n >= d + 1 && (n - d - 1) % 7 == 0 : n == d + 4;
}

// Reads the reply into rx (kReplyMax bytes) until it ends: a CR where its form can end
// (CanEnd) after which the line stays quiet. Where its data is whole that is a look of a few
// characters; a network link is not looked at (a silent read drops a TCP link), the rest of
// a longer reply left to the next request's purge. Short of that (a cell reply with fewer
// records than the channel has cells, or a CR inside the records), the read waits for the
// rest as long as it waits for a reply. A reply that never ends stops at kReplyMax bytes, at
// kMaxPieces reads or at the first read without bytes.
int CSMBattRTVS::Gather(ISerBase* ser, uint8_t* rx, const Form& form, bool* whole) {
    // A read that finds a TCP link silent drops it: a network link gets no look for quiet
    // after a reply whose data is whole.
    const bool net = qx::IsNetworkLink(ser);
    int got = 0;
    for (int reads = 0; reads < kMaxPieces && got < kReplyMax; reads++) {
        const int full = FullLength(form, rx, got);
        const bool end = CanEnd(rx, got, form);
        if (end && net && got >= full) {
            *whole = true;
            return got;
        }
        int want = got < full ? full - got : kMoreChunk;
        if (want > kReplyMax - got) want = kReplyMax - got;
        const int look = end && got >= full ? qx::LineCharsMs(ser, kLookChars) : 0;
        const int r = ser->Read(rx + got, want, look);
        if (r <= 0) {
            *whole = end;
            return got;
        }
        got += r > want ? want : r;
    }
    // The buffer full: nothing after it is looked for.
    *whole = got >= kReplyMax && CanEnd(rx, got, form);
    return got;
}

int CSMBattRTVS::Exchange(ISerBase* ser, uint8_t addr, uint8_t cmd, int waitMs, const Form& form,
                          uint8_t* rx, bool* whole) {
    *whole = false;
    const int len = FormatCmd(addr, cmd, 0);
    if (qx::SendRequest(ser, m_cmd, len) != len) return -1;
    const int64_t started = qx::MonoMs();
    if (waitMs > 0) qx::SleepMs(waitMs);
    const int n = Gather(ser, rx, form, whole);
    qx::ReplyEnd(ser, *whole, started);
    return n;
}

int CSMBattRTVS::DataGet(ISerBase* ser, int addr, int wait) {
    (void)wait;
    if (!qx::skel::Ready(ser, false)) return 0;
    if (!qx::AddrFits(addr)) return 0;
    // The cells-read counts are the point's: another point's poll left none of them.
    const int sid = m_pItem ? m_pItem->SID : -1;
    if (sid != m_countsSid) {
        memset(m_v.cellsRead, 0, sizeof(m_v.cellsRead));
        m_countsSid = sid;
    }
    ClearValues();
    memset(m_currRead, 0, sizeof(m_currRead));
    memset(m_voltRead, 0, sizeof(m_voltRead));
    auto at = m_kept.find(sid);
    if (at == m_kept.end()) {
        at = m_kept.emplace(sid, Kept()).first;
        memset(&at->second, 0, sizeof(Kept));
    }
    Kept& kept = at->second;

    // A reply is decoded only when it came whole (Exchange); a request without one leaves its
    // fields as the point's last poll that read them left them.
    uint8_t* rx = m_rx;
    bool whole = false;
    int w = 0;
    int decoded = 0;  // replies that came whole
    for (int k = 0; k < 2; k++) {
        const Form form = {false, !m_pItem || m_pItem->Variant == 0, 0};
        int n = Exchange(ser, (uint8_t)addr, (uint8_t)(kCmdCurr + k), 0, form, rx, &whole);
        if (n < 4 || rx[n - 1] != 0x0D) return 0;
        if (whole && Word(rx, n, DataOffset(rx, n, form.stepped), &w)) {
            kept.v.curr[k] = (w & 0xF000) ? -(w & 0x0FFF) : (w & 0x0FFF);
            kept.curr[k] = true;
            decoded++;
        }
        m_v.curr[k] = kept.v.curr[k];
        m_currRead[k] = kept.curr[k];
    }

    if (m_pItem && m_pItem->Ext1 != 0) {
        int count[kChannels];
        Channels(m_pItem->Ext1, count);
        int o = 0;
        for (int k = 0; k < kChannels; o += count[k], k++) {
            m_v.cellsRead[k] = 0;
            if (count[k] == 0) continue;
            const Form volt = {false, false, 0};
            int n = Exchange(ser, (uint8_t)addr, (uint8_t)(kCmdVolt + k), kWaitMs, volt, rx,
                             &whole);
            if (n < 4) return 0;
            if (whole && Word(rx, n, DataOffset(rx, n, false), &w)) {
                kept.v.chanVolt[k] = w;
                kept.volt[k] = true;
                decoded++;
            }
            m_v.chanVolt[k] = kept.v.chanVolt[k];
            m_voltRead[k] = kept.volt[k];

            const Form cells = {true, m_pItem->Variant == 0, count[k]};
            n = Exchange(ser, (uint8_t)addr, (uint8_t)(kCmdCells + k), kWaitMs, cells, rx, &whole);
            if (n < 0) return 0;
            if (whole) {
                decoded++;
                // The records of the reply, no more than the channel has cells; the cells it
                // has no record of are without data.
                const int d = DataOffset(rx, n, cells.stepped);
                int records = (n - d - 1) / 7;
                if (records > count[k]) records = count[k];
                for (int r = 0; r < records; r++) {
                    const uint8_t* p = rx + d + 7 * r;
                    const int g = o + r;
                    const int res = p[1] << 8 | p[2];
                    m_v.maddr[g] = p[0];
                    m_v.res[g] = res ? res - 10 : 0;
                    m_v.t1[g] = p[3] ? p[3] - 60 : 0;
                    m_v.t2[g] = p[4] ? p[4] - 60 : 0;
                    m_v.volt[g] = p[5];
                    m_v.bulge[g] = p[6] & 0x0F;
                    if (!m_v.res[g] && !m_v.t1[g] && !m_v.t2[g] && !m_v.volt[g] && !m_v.bulge[g])
                        m_v.state[g] = 2;
                }
                m_v.cellsRead[k] = (uint16_t)records;
                for (int j = records; j < count[k]; j++) m_v.state[o + j] = 2;
                CopyCells(kept.v, m_v, k, o, count[k]);
                kept.cells[k] = true;
                kept.offset[k] = o;
                kept.count[k] = count[k];
            } else if (kept.cells[k] && kept.offset[k] == o && kept.count[k] == count[k]) {
                CopyCells(m_v, kept.v, k, o, count[k]);
            } else {
                for (int j = 0; j < count[k]; j++) m_v.state[o + j] = 2;  // never read
            }
        }
    }
    printf("[A%02d] CSMBattRTVS: x%08X-%02d-%02d-%02d-%02d R=%d T1=%d T2=%d V=%d S=%d\r\n",
           m_pItem ? m_pItem->Addr : addr, m_pItem ? (unsigned)m_pItem->Ext1 : 0u,
           m_v.cellsRead[0], m_v.cellsRead[1], m_v.cellsRead[2], m_v.cellsRead[3], m_v.res[0],
           m_v.t1[0], m_v.t2[0], m_v.volt[0], m_v.bulge[0]);
    // A poll none of whose replies came whole read nothing of the module: it is no answer,
    // never a module stored normal from the readings kept.
    return decoded > 0 ? 1 : 0;
}

// The fields the last poll did not read: a module current or channel voltage that no poll of
// the point read whole, the voltage of a channel without cells (not asked for), the cells a
// channel's whole reply held no record of, those of a channel no poll read whole, a record
// without data (all 0), and every field past the configured cells (fields the strings do not
// have).
std::vector<int> CSMBattRTVS::Unread() const {
    std::vector<int> out;
    int count[kChannels] = {};
    const int total = m_pItem ? Channels(m_pItem->Ext1, count) : 0;
    for (int k = 0; k < 2; k++)
        if (!m_currRead[k]) out.push_back(5 + k);
    for (int k = 0; k < kChannels; k++)
        if (count[k] == 0 || !m_voltRead[k]) out.push_back(7 + k);
    for (int g = 0; g < total; g++)
        if (m_v.state[g] == 2)
            for (int f = 11 + 5 * g; f < 16 + 5 * g; f++) out.push_back(f);
    for (int f = 11 + 5 * total; f <= m_iDataCnt; f++) out.push_back(f);
    return out;
}

int CSMBattRTVS::DataUpd(int flags, int* alarmBits, int* snapId, int sid, IDbBase* hist) {
    std::vector<int> own;
    alarmBits = qx::sql::PassOver(flags, alarmBits, m_iDataCnt, Unread(), own);
    qx::skel::Upd u;
    if (!qx::skel::Begin(*this, u, flags, alarmBits, snapId, sid, qx::skel::kSnapFromFlags))
        return 0;
    qx::sql::UpdState(m_pDb, u.state, u.sid, u.type);

    // Module current 1, 2, channel 1 to 4 voltage.
    const char* words[6];
    for (const char*& w : words) w = "正常";
    if (u.state == 2) {
        ClearValues();
        for (int32_t& s : m_v.state) s = 2;
        for (const char*& w : words) w = "故障";
    }
    if (m_pDb) {
        if (u.state == 1 && alarmBits)
            for (int i = 0; i < 6; i++)
                if ((uint32_t)alarmBits[0] >> (4 + i) & 1) words[i] = "告警";
        // A channel without cells (its byte of Ext1 0) is not asked for its voltage: the
        // summary leaves it out rather than call a value never read normal.
        int count[kChannels];
        Channels(m_pItem->Ext1, count);
        std::string brief = std::string("电流1:") + words[0] + ",电流2:" + words[1];
        for (int k = 0; k < kChannels; k++)
            if (count[k] > 0) brief += ",通道" + std::to_string(k + 1) + "电压:" + words[2 + k];
        // A module that did not answer: the summary says so, and no battery is in alarm.
        qx::sql::UpdBrief(m_pDb, u.sid, u.state == 2 ? qx::sql::NoAnswerBrief().c_str() : brief.c_str(), u.state);
    }

    RowVals row = {u.state,   u.snap,        0, 0, m_v.res[0], m_v.t1[0], m_v.t2[0], m_v.volt[0],
                   m_v.bulge[0], m_v.chanVolt[0], m_v.curr[0], m_v.curr[1]};
    int rc = m_pDb ? UpdRow(m_pDb, row, u.sid) : 0;
    if (hist)
        rc = qx::sql::Exec(hist,
                           "insert into tbBATTRTVS(SID,DateUpd,State,SnapID, GlobalId, R1, T1, T2, "
                           "V1, S1,TV,TI1,TI2) values(%d," QX_SQL_NOW ",%d,%d,%d,%d,%d,%d,%d,%d,%d,"
                           "%d,%d)",
                           u.sid, row.state, row.snap, 0, row.r, row.t1, row.t2, row.v, row.s,
                           row.tv, row.ti1, row.ti2);

    int alarmed = 0;
    if (m_pDb && m_pItem->Ext1 != 0) {
        int count[kChannels];
        Channels(m_pItem->Ext1, count);
        int o = 0;
        for (int k = 0; k < kChannels; o += count[k], k++) {
            const int read = m_v.cellsRead[k] < count[k] ? m_v.cellsRead[k] : count[k];
            for (int j = 0; j < read; j++) {
                const int g = o + j;
                if (m_v.state[g] == 0) m_v.state[g] = GetBattSt(g, alarmBits);
                if (m_v.state[g] == 1) alarmed++;  // a cell without data (2) is no battery alarm
                RowVals c = {m_v.state[g], u.snap,     g + 1,       m_v.maddr[g],
                             m_v.res[g],   m_v.t1[g],  m_v.t2[g],   m_v.volt[g],
                             m_v.bulge[g], m_v.chanVolt[k], m_v.curr[0], m_v.curr[1]};
                rc = UpdRow(m_pDb, c, u.sid);
                if (hist)
                    rc = qx::sql::Exec(hist,
                                       "insert into tbBATTRTVS(SID,DateUpd,State,SnapID, GlobalId, "
                                       "MAddr,R1, T1, T2, V1, S1,TV,TI1,TI2) values(%d," QX_SQL_NOW
                                       ",%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d)",
                                       u.sid, c.state, c.snap, c.gid, c.maddr, c.r, c.t1, c.t2, c.v,
                                       c.s, c.tv, c.ti1, c.ti2);
                qx::SleepMs(kRowMs);
            }
            if (read < count[k])
                rc = qx::sql::Exec(m_pDb,
                                   "update tbBATTRTVS set DateUpd=" QX_SQL_NOW ",State=2,SnapID=0,"
                                   "MAddr=0,R1=0,T1=0, T2=0, V1=0, S1=0, TV=0, TI1=0, TI2=0 where "
                                   "sid=%d and GlobalId>%d and GlobalId<=%d",
                                   u.sid, o + read, o + count[k]);
            qx::SleepMs(kRowMs);
        }
    }
    if (alarmed > 0 && u.state != 2)
        qx::sql::Exec(m_pDb, "update tbSMBrief set Brief=Brief || ',电池告警' where SID=%d", u.sid);
    return rc == 0 ? 1 : 0;
}
