/*
 * Shared code for the short-message alarm units. It holds constant rows for the modem type, the
 * signal definition and the tbAlarm table. ChkDb checks tbAlarm, and UpdAlmGsm writes the unit's
 * state row through the handler's m_pDb. QuietPoll serves a unit that is asked nothing. Message
 * stores the number, text and extra text in the handler's own strings. Carriable trims a text to
 * what a unit can carry, using iconv from GBK to tell whole characters.
 */
#include "io/AlmMsg.h"

#include <iconv.h>
#include <stdio.h>
#include <string.h>

#include "io/AtModem.h"
#include "core/SMSkeleton.h"

namespace qx {
namespace alm {

const qx::sql::TypeRow kModemType = {2560, "短信猫", "232接口,支持短信 彩信 GPRS等"};

const qx::sql::DefRow kSignalDef = {
    1, "Signal", 1, "信号强度", 1, 0, 2, "最弱|可发出短信最弱强度", 0, "", 0,
};

const qx::sql::TableDef kTbAlarm = {
    "tbAlarm",
    "DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,Addr INTEGER,"
    "DateUpd DATETIME,State INTEGER,SnapID INTEGER,DevId INTEGER,Status INTEGER,"
    "Signal INTEGER,iSignal INTEGER",
};

int ChkDb(CSMBase& h, tagSMItem* item, bool secondDb) {
    // One table is passed, and its name also names the item's table for the current row.
    const qx::skel::Table t = {kTbAlarm.name, kTbAlarm.columns,
                               secondDb ? qx::skel::kBothDbs : qx::skel::kMainDb};
    return qx::skel::ChkDb(h, &t, 1, item, kTbAlarm.name);
}

int UpdAlmGsm(CSMBase& h, int signal, int flags, const int* alarmBits, const int* snapId, int sid,
              IDbBase* hist, bool signalCols) {
    int state = qx::sql::PollState(flags, alarmBits);
    int snap = qx::sql::PollSnap(flags, snapId);
    int value = alarmBits ? signal : 0;
    // Example: alarmBits[0] = 5 writes iSignal 1.
    int flag = alarmBits ? (alarmBits[0] & 1) : 2;
    if (sid < 0 && h.m_pItem) sid = h.m_pItem->SID;
    // The modem's row is a current row: it lives in the main database. There is no history
    // table of it, so a history database is not written.
    (void)hist;
    IDbBase* db = h.m_pDb;
    // Without a database nothing is written and 0 is returned.
    if (!db) return 0;
    if (!signalCols) {
        int rc = qx::sql::Exec(db, "update tbAlmGsm set DateUpd=" QX_SQL_NOW ",State=%d,SnapID=%d where sid=%d",
                               state, snap, sid);
        // Exec's 0 means success, returned as 1.
        return rc == 0 ? 1 : 0;
    }
    int rc = qx::sql::Exec(db,
                           "update tbAlmGsm set DateUpd=" QX_SQL_NOW
                           ",State=%d,SnapID=%d,Signal=%d,iSignal=%d where sid=%d",
                           state, snap, value, flag, sid);
    return rc == 0 ? 1 : 0;
}

int QuietPoll(CSMBase& h, ISerBase* ser, int addr, const char* tag, int signal) {
    if (!ser || !ser->IsOpened()) return 0;
    printf("[P%02d] %s: s=%d \r\n", h.m_pItem ? h.m_pItem->Addr : addr, tag, signal);
    return 1;
}

// The number stored by rule; false (phone empty) when the rule refuses it.
static bool Number(const char* buf, PhoneRule rule, std::string* phone) {
    // International clears phone first, so a refused number leaves it empty.
    if (rule == k86) return qx::at::International(buf, phone);
    *phone = buf;
    return true;
}

int Message::Store(int cmd, const char* buf, PhoneRule rule) {
    std::string* target;
    switch (cmd) {
    case 31:
    case 51:
        if (!buf) return 0;
        // Number's result is not needed here: a refused number leaves phone empty, and its size 0
        // is returned. Command 51 always stores the number as given.
        Number(buf, cmd == 31 ? rule : kAsGiven, &phone);
        return (int)phone.size();
    case 32:
    case 52:
        target = &text;
        break;
    case 33:
        target = &ext;
        break;
    default:
        return -1;
    }
    // For the text commands a null buffer stores nothing.
    if (!buf) return 0;
    *target = buf;
    return (int)target->size();
}

bool Message::SetNumberText(const char* buf, PhoneRule rule) {
    if (!buf) return true;
    const char* semi = strchr(buf, ';');
    if (!semi) {
        text = buf;
        return true;
    }
    // The number is copied out so that Number sees it ended at the ';'. On refusal the text is
    // left as it was.
    if (!Number(std::string(buf, (size_t)(semi - buf)).c_str(), rule, &phone)) return false;
    text = semi + 1;
    return true;
}

namespace {

// True when the two bytes at p are one GBK character.
bool GbkPair(iconv_t cd, const char* p) {
    // When iconv_open failed, no pair counts as GBK, so every byte from 0x80 up becomes '?'.
    if (cd == (iconv_t)-1) return false;
    char* src = const_cast<char*>(p);
    size_t srcLeft = 2;
    char out[8];
    char* dst = out;
    size_t dstLeft = sizeof out;
    // Resets the conversion state so that an earlier conversion does not affect this pair.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    return rc != (size_t)-1 && srcLeft == 0;
}

}  // namespace

std::string Carriable(const std::string& text, size_t maxBytes, size_t maxChars, bool oneLine) {
    iconv_t cd = iconv_open("UCS-2BE", "GBK");
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = (uint8_t)text[i];
        std::string ch;
        size_t used = 1;
        if (c < 0x80) {
            ch.assign(1, (char)c);
            if (oneLine && (c == '\r' || c == '\n')) {
                ch = " ";
                // CR LF is consumed as one unit, so it becomes one blank and counts as one
                // character.
                if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') used = 2;
            } else if (oneLine && c == '"') {
                ch = "'";
            }
        } else if (i + 1 < text.size() && GbkPair(cd, text.data() + i)) {
            ch = text.substr(i, 2);
            used = 2;
        } else {
            ch = "?";
        }
        // Example: with maxBytes 5 and out "abc", a GBK pair fits (3 + 2 = 5) and the next
        // character breaks the loop. maxChars counts the pair as one character.
        if ((maxBytes && out.size() + ch.size() > maxBytes) || (maxChars && chars + 1 > maxChars))
            break;
        out += ch;
        chars++;
        i += used;
    }
    if (cd != (iconv_t)-1) iconv_close(cd);
    return out;
}

}  // namespace alm
}  // namespace qx
