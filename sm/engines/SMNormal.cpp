/*
 * Polls a device type whose request layout, checks and field formats all come from its definition
 * file, and sends its control commands. For each code in [comm] cmds, Poll has NormalCmd build the
 * request from the SND template, which also records that request's layout. Exchange sends the
 * request and reads until NormalChk, using that layout, accepts the reply. ValsByDefault then cuts
 * the reply into fields in [vals]. DoFunc builds and sends a [comm] YkNN command the same way.
 * NormalCmd and NormalChk share m_cmd and the m_iSendLen, m_uHeadMask and m_wChk* state, so each
 * check must follow the build of its own request.
 */
#include "SMNormal.h"

#include <stdio.h>
#include <string.h>

#include "BufHelper.h"
#include "QxPlatform.h"
#include "ReplyCheck.h"

namespace {

// Loading prints no summary line and no line before it, and there are no further detail columns.
const SMEngineDesc kDesc = {
    "CSMNormal", "QXYD-base", "QXYD-base", "tbNormal", "tbNormalDat", "", false, nullptr,
};

// Reads gathered for one reply that arrives in parts.
const int kMaxReads = 8;

// These are the kinds NormalCmd records for the template's last check token and NormalChk
// verifies. kNone means the template has no check.
enum ChkKind : uint16_t { kNone = 0, kCrc = 1, kSum = 2, kXor = 3 };

// Pairs of hexadecimal digits (either case); the empty text is none.
bool HexText(const char* s) {
    size_t n = 0;
    for (; s[n]; n++) {
        char c = s[n];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    }
    // The empty text passes, so an empty command or data adds no bytes.
    return n % 2 == 0;
}

}  // namespace

ISMBase* NewNormalHandler(int type) { return NewEngine<CSMNormal>(type); }

// Defaults when [comm] lacks them: field format "I" (2 bytes) and at most 200 reply bytes.
CSMNormal::CSMNormal(int type)
    : CSMEngine(type, kDesc), m_sDinfo("I"), m_iDmax(200), m_iChk(0), m_iChk0(0), m_iDat0(0),
      m_iSendLen(0), m_iHeadLen(0), m_iTailLen(0), m_uHeadMask(0), m_wChkKind(0),
      m_wChkDist(0) {
    memset(m_data, 0, sizeof m_data);
    m_pData = m_data;
}

CSMNormal::~CSMNormal() {}

const SMEngineDesc& CSMNormal::Desc() const { return kDesc; }

// Only digits and upper-case A-F count. A token starting with a lower-case letter is read as a
// keyword, so a literal must begin with a digit or an upper-case letter.
int CSMNormal::_ishex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// ---------------------------------------------------------------- loading

void CSMNormal::LoadEngine() {
    m_sDinfo = Comm("dinfo", "I");
    m_iDmax = CommInt("dmax", 200);
    m_sSnd = Comm("SND");
    m_sRcv = Comm("RCV");
    m_iChk = CommInt("chk", 0);
    m_iChk0 = CommInt("chk0", 0);
    m_iDat0 = CommInt("dat0", 0);
    // An out-of-range dmax is only reported here, and Dmax clamps it at each use. dat0, by
    // contrast, is clamped now.
    if (m_iDmax < 1 || m_iDmax > kMaxReply)
        printf("CSMNormal: [comm] dmax=%d outside 1..%d, held to it\n", m_iDmax, kMaxReply);
    if (m_iDat0 < 0 || m_iDat0 > kMaxReply) {
        printf("CSMNormal: [comm] dat0=%d outside 0..%d, held to it\n", m_iDat0, kMaxReply);
        m_iDat0 = m_iDat0 < 0 ? 0 : kMaxReply;
    }

    // Every request the file describes is built once, so that a template, command or data
    // that cannot be sent is reported now rather than at each poll.
    std::string cmds = Comm("cmds");
    // Codes are two characters taken every three, with one separator between them. "42,43" gives
    // 42 and 43, read from sections 42H and 43H.
    for (size_t i = 0; i < cmds.size(); i += 3) {
        std::string code = cmds.substr(i, 2);
        std::string sec = code + "H";
        // Built with address 0 only to validate it; nothing is sent.
        if (NormalCmd(m_cmd, 0, code.c_str(), m_ini.GetValue(sec, "cdat", "").c_str()) == 0)
            printf("CSMNormal: command %s refused\n", code.c_str());
        int dmax = m_ini.GetValue<int>(sec, "dmax", m_iDmax);
        if (dmax < 1 || dmax > kMaxReply)
            printf("CSMNormal: [%s] dmax=%d outside 1..%d, held to it\n", sec.c_str(), dmax,
                   kMaxReply);
    }
    for (SimpleIni::KeyIterator it = m_ini.beginKey(SEC_COMM); it != m_ini.endKey(SEC_COMM); ++it) {
        const std::string& key = it->first;
        // Only keys of exactly four characters starting with Yk are commands. Their text is
        // "code,data", and without a comma the whole text is the code.
        if (key.size() != 4 || key.compare(0, 2, "Yk") != 0) continue;
        const std::string& text = it->second.value;
        size_t comma = text.find(',');
        std::string code = text.substr(0, comma);
        std::string data = comma == std::string::npos ? "" : text.substr(comma + 1);
        if (!text.empty() && NormalCmd(m_cmd, 0, code.c_str(), data.c_str()) == 0)
            printf("CSMNormal: [comm] %s refused\n", key.c_str());
    }
    // The validation builds left their layout behind. It is cleared so that no check runs against
    // a request that was never sent.
    m_iSendLen = m_iHeadLen = m_iTailLen = 0;
    m_uHeadMask = 0;
    m_wChkKind = m_wChkDist = 0;
}

int CSMNormal::Dmax(const std::string& section) const {
    int dmax = m_ini.GetValue<int>(section, "dmax", m_iDmax);
    // Clamped at use: 0 gives 1, and anything above kMaxReply gives kMaxReply.
    return dmax < 1 ? 1 : dmax > kMaxReply ? kMaxReply : dmax;
}

// ---------------------------------------------------------------- requests

int CSMNormal::NormalCmd(unsigned char* buf, int adr, const char* cmd, const char* dat) {
    // Cleared first so that a refused build leaves m_iSendLen at 0, and NormalChk then compares no
    // head or tail bytes.
    m_iSendLen = m_iHeadLen = m_iTailLen = 0;
    m_uHeadMask = 0;
    m_wChkKind = m_wChkDist = 0;
    if (!buf) return 0;
    if (!cmd) cmd = "";
    if (!dat) dat = "";

    const char* why = nullptr;
    if (!HexText(cmd))
        why = "the command code is not pairs of hexadecimal digits";
    else if (!HexText(dat))
        why = "the data is not pairs of hexadecimal digits";

    // Positions of the check and length bytes; both are written once the layout is done.
    struct Check {
        int pos;
        uint16_t kind;
    } checks[kMaxRequest];
    int nChecks = 0;
    int lens[kMaxRequest];
    int nLens = 0;

    int n = 0, head = 0, tail = 0;
    // The head a reply repeats: literals, the address and the code before the first data or
    // check token. Past the data the reply's bytes move with its own data length; a check
    // and the length bytes ("len", "dlen") hold the reply's own values.
    uint64_t headMask = 0;
    bool inHead = true;
    const std::string& t = m_sSnd;
    // Tokens are split at single blanks, and runs of blanks give empty tokens that are skipped. An
    // empty template builds 0 bytes, which callers treat as not sent.
    for (size_t start = 0; !why && start <= t.size();) {
        size_t end = t.find(' ', start);
        if (end == std::string::npos) end = t.size();
        const std::string tok = t.substr(start, end - start);
        const bool last = end == t.size();
        start = end + 1;
        if (tok.empty()) {
            if (last) break;
            continue;
        }

        int width;
        const char* hex = nullptr;  // bytes written from hexadecimal text
        // Keywords match by their first three or four characters, so "length" counts as len and
        // "address" as adr.
        if (_ishex(tok[0])) {
            if (!HexText(tok.c_str())) {
                why = "a literal is not pairs of hexadecimal digits";
                break;
            }
            hex = tok.c_str();
            width = (int)tok.size() / 2;
        } else if (tok.compare(0, 4, "dlen") == 0) {
            width = 1;
        } else if (tok.compare(0, 3, "adr") == 0) {
            if (!qx::AddrFits(adr)) {
                why = "the address does not fit its byte";
                break;
            }
            width = 1;
        } else if (tok.compare(0, 3, "sum") == 0 || tok.compare(0, 3, "xor") == 0 ||
                   tok.compare(0, 3, "len") == 0) {
            width = 1;
        } else if (tok.compare(0, 3, "crc") == 0) {
            width = 2;
        } else if (tok.compare(0, 3, "cmd") == 0) {
            hex = cmd;
            width = (int)strlen(cmd) / 2;
        } else if (tok.compare(0, 3, "dat") == 0) {
            hex = dat;
            width = (int)strlen(dat) / 2;
        } else {
            continue;  // not a token of the template: no bytes
        }
        // Checked before any byte is written, so a request longer than kMaxRequest is refused
        // without writing past it.
        if (width > kMaxRequest - n) {
            why = "the request is longer than 64 bytes";
            break;
        }

        // Literals, the address and the command code are bytes the reply repeats; len and dlen are
        // lengths. Any other token (data or a check) ends the head for good. Length bytes inside
        // the head stay out of the mask.
        const bool repeated = _ishex(tok[0]) || tok[0] == 'a' || tok.compare(0, 3, "cmd") == 0;
        const bool length = tok[0] == 'l' || tok.compare(0, 4, "dlen") == 0;
        if (!repeated && !length) inHead = false;  // the data or a check: the head ends
        if (inHead && repeated)
            for (int i = 0; i < width; i++) headMask |= (uint64_t)1 << (n + i);

        if (hex) {
            CBufHelper::BufFromStr(buf + n, hex, width * 2);
            if (_ishex(tok[0])) {
                // head is the width of a literal at byte 0. tail is the width of a literal that is
                // the final token, with nothing after it, not even a blank.
                if (n == 0) head = width;
                if (last) tail = width;
            }
        } else if (tok[0] == 'd') {
            // dlen holds the data's byte count, so data "0102" gives 2.
            buf[n] = (uint8_t)(strlen(dat) / 2);
        } else if (tok[0] == 'a') {
            buf[n] = (uint8_t)adr;
        } else if (tok[0] == 'l') {
            buf[n] = 0;
            lens[nLens++] = n;
        } else {
            buf[n] = 0;
            if (width == 2) buf[n + 1] = 0;
            // A check's bytes are zeroed and its position is kept. The kind comes from the first
            // letter: c is CRC, s is sum, anything else is xor.
            checks[nChecks++] = {n, tok[0] == 'c' ? kCrc : tok[0] == 's' ? kSum : kXor};
        }
        n += width;
    }

    // The length first, then the checks in template order: a check then covers the length
    // byte and any check before it as they are sent.
    for (int i = 0; !why && i < nLens; i++) buf[lens[i]] = (uint8_t)n;
    // Example: template "7E adr cmd len dat sum 0D" with address 1, code 42, data 0102 and chk0 1
    // lays out 7E 01 42 len 01 02 sum 0D. len becomes 8, and the sum covers 01 42 08 01 02.
    for (int i = 0; !why && i < nChecks; i++) {
        const int pos = checks[i].pos;
        // chk0 is the first byte every check covers, so a check placed before it cannot be
        // computed.
        if (m_iChk0 < 0 || m_iChk0 > pos) {
            why = "chk0 lies beyond the check";
            break;
        }
        const uint8_t* from = buf + m_iChk0;
        const int count = pos - m_iChk0;
        // The CRC is written low byte first.
        if (checks[i].kind == kCrc)
            CBufHelper::wdToBufLH(buf + pos, CBufHelper::crc16(from, count));
        else if (checks[i].kind == kSum)
            buf[pos] = (uint8_t)CBufHelper::sum(from, count);
        else
            buf[pos] = CBufHelper::Xor(from, count);
    }
    if (why) {
        printf("CSMNormal: request refused: %s\n", why);
        return 0;
    }

    m_iHeadLen = head;
    m_iTailLen = tail;
    m_uHeadMask = headMask;
    // Only the last check is remembered, by its kind and its distance from the request's end. In
    // the example, the sum at byte 6 of 8 gives distance 2, head 1, tail 1 and head mask bits
    // 0..2.
    if (nChecks) {
        m_wChkKind = checks[nChecks - 1].kind;
        m_wChkDist = (uint16_t)(n - checks[nChecks - 1].pos);
    }
    m_iSendLen = n;
    return n;
}

// ---------------------------------------------------------------- replies

int CSMNormal::NormalChk(const unsigned char* reply, int r, int dataStart) {
    if (!reply || r <= 0) return kChkShort;
    // The reply's check is sought at the request's distance from the end. Distance 2 in a 10-byte
    // reply puts it at byte 8, whatever the reply's data length.
    const int p = r - m_wChkDist;  // the check's position in the reply
    if (m_wChkKind != kNone) {
        // Too few bytes to hold the check after chk0 counts as short, so Exchange may still read
        // more.
        if (p < m_iChk0 || p < 0) return kChkShort;
        const uint8_t* from = reply + m_iChk0;
        const int count = p - m_iChk0;
        switch (m_wChkKind) {
        case kSum:
            if ((uint8_t)CBufHelper::sum(from, count) != reply[p]) return kChkSum;
            break;
        case kXor:
            if (CBufHelper::Xor(from, count) != reply[p]) return kChkXor;
            break;
        // This branch handles kCrc: low byte at p, high byte at p + 1, as NormalCmd writes it.
        default: {
            uint16_t crc = CBufHelper::crc16(from, count);
            if (reply[p] != (uint8_t)crc || reply[p + 1] != (uint8_t)(crc >> 8)) return kChkCrc;
        }
        }
    }
    // chk bit 0: every head byte the mask marks must come back at the same index. A reply too
    // short to hold one fails the head test rather than counting as short.
    if (m_iChk & 1) {
        for (int i = 0; i < m_iSendLen && i < kMaxRequest; i++)
            if (((m_uHeadMask >> i) & 1) && (i >= r || reply[i] != m_cmd[i])) return kChkHead;
    }
    // chk bit 1: the reply must end with the request's trailing literal, compared from the last
    // byte backwards.
    if ((m_iChk & 2) && m_iTailLen) {
        if (r < m_iTailLen) return kChkTail;
        for (int i = 0; i < m_iTailLen && i < m_iSendLen; i++)
            if (reply[r - 1 - i] != m_cmd[m_iSendLen - 1 - i]) return kChkTail;
    }
    // A reply whose check lies before dat0 holds no data, and neither does one that ends before
    // dat0 when there is no check.
    if (p < dataStart) return kChkShort;
    return 0;
}

int CSMNormal::NormalSize(const char* format) {
    char c = format ? format[0] : '\0';
    if (c == 'F' || c == 'f') return 4;
    if (c == 'I' || c == 'i') return 2;
    return 1;
}

int CSMNormal::NormalVal(const unsigned char* bytes, const char* format, int factor, bool* ok) {
    if (ok) *ok = true;
    switch (NormalSize(format)) {
    case 4: {
        int32_t v;
        // fvNearest turns the float, with factor, into an int32. When it cannot, ok is false and 0
        // is returned.
        if (!CBufHelper::fvNearest(CBufHelper::fvFromBuf(bytes), factor, &v)) {
            if (ok) *ok = false;
            return 0;
        }
        return v;
    }
    case 2:
        return CBufHelper::wdFromBuf(bytes);
    default:
        return bytes[0];
    }
}

void CSMNormal::ValsByDefault(const unsigned char* reply, int r, const char* section,
                              const char* dinfo) {
    if (!reply || !section || !dinfo) return;
    const int dfac = m_ini.GetValue<int>(section, "dfac", 1);
    const int limit = r - m_wChkDist;  // fields lie before the check
    int p = m_iDat0;
    // Fields follow one another from dat0 until the reply runs out, so the reply sets how many
    // there are. Example: dat0 6, dinfo I, and a 12-byte reply with check distance 2 give 42H01 at
    // bytes 6..7 and 42H02 at bytes 8..9.
    for (int n = 1; p < limit; n++) {
        char k[16];
        snprintf(k, sizeof k, "%d", n);
        std::string format = m_ini.GetValue(section, k, "");
        int w = NormalSize(dinfo);
        // A format starting with '-' skips the field at the default width dinfo gives.
        if (format[0] != '-') {
            const char* f = format.empty() ? dinfo : format.c_str();
            w = NormalSize(f);
            // A field the reply does not hold whole ends this section's fields; the earlier fields
            // stay stored.
            if (p + w > limit) {
                if (m_iDebug) Log("[%s] field %d cut short by the reply's end\n", section, n);
                break;
            }
            char key[80];
            // The key is the section name cut to 63 characters, then the two-digit field number,
            // as in 42H01.
            snprintf(key, sizeof key, "%.63s%02d", section, n);
            bool ok;
            int v = NormalVal(reply + p, f, dfac, &ok);
            if (!ok) {
                Log("[%s] field %d: float beyond an integer, not stored\n", section, n);
            } else {
                SetVal(key, v);
                snprintf(k, sizeof k, "%dbit", n);
                int bytes = m_ini.GetValue<int>(section, k, 0);
                // 1..3 bytes give 8, 16 or 24 bits, 4 or more give 32, and 0 or less give none.
                // Each bit is stored as 0 or 1 under key-j.
                int bits = bytes <= 0 ? 0 : bytes >= 4 ? 32 : 8 * bytes;
                for (int j = 0; j < bits; j++) {
                    char sub[96];
                    snprintf(sub, sizeof sub, "%s-%d", key, j);
                    SetVal(sub, (int)(((uint32_t)v >> j) & 1));
                }
            }
        }
        p += w;
    }
}

// ---------------------------------------------------------------- exchanges

int CSMNormal::Exchange(ISerBase* ser, int len, unsigned char* reply, int max, int dataStart,
                        int* chk) {
    *chk = kChkShort;
    // A reply that came after an earlier request's wait is discarded, never read as this one;
    // nothing left from an earlier answer may shift this one.
    int written = qx::SendRequest(ser, m_cmd, len);
    // A request not written whole returns -1, which ends a poll.
    if (written < len) return -1;
    const int64_t started = qx::MonoMs();
    if (m_iDelay) qx::SleepMs(m_iDelay);
    int got = 0;
    // Stops at a read that yields nothing, at max bytes, or as soon as NormalChk accepts what has
    // come, so a failed check on a partial reply only means more is awaited.
    for (int reads = 0; reads < kMaxReads && got < max; reads++) {
        int r = ser->Read(reply + got, max - got, 0);
        if (r <= 0) break;
        // Each read is clamped to the room left, so got never exceeds max.
        got += r > max - got ? max - got : r;
        if ((*chk = NormalChk(reply, got, dataStart)) == 0) break;
    }
    qx::ReplyEnd(ser, *chk == 0, started);
    return got;
}

int CSMNormal::Poll(ISerBase* ser, int addr, int ext) {
    (void)ext;
    ClearVals();
    // There is no address check here; NormalCmd refuses an address that does not fit only when the
    // template uses adr.
    if (m_bLoaded != true || !ser || !ser->IsOpened()) return 0;

    uint8_t reply[kMaxReply];
    int answered = 0, silent = 0;
    const std::string cmds = Comm("cmds");
    for (size_t i = 0; i < cmds.size(); i += 3) {
        const std::string code = cmds.substr(i, 2);
        const std::string sec = code + "H";
        const std::string dinfo = m_ini.GetValue(sec, "dinfo", m_sDinfo);
        const std::string cdat = m_ini.GetValue(sec, "cdat", "");
        int len = NormalCmd(m_cmd, addr, code.c_str(), cdat.c_str());
        // A request that cannot be built is skipped and does not count as silence.
        if (len <= 0) {
            Log("command %s not sent\n", code.c_str());
            continue;
        }
        int chk;
        // Each section has its own reply bound, and the data start at dat0.
        int r = Exchange(ser, len, reply, Dmax(sec), m_iDat0, &chk);
        if (r < 0) {
            Log("command %s: request not written\n", code.c_str());
            break;
        }
        if (r == 0) {
            Log("command %s: no reply\n", code.c_str());
            // Only consecutive silent commands end the poll. A reply of any bytes, good or not,
            // resets the count.
            if (++silent >= kSilentRequests) {
                Log("%d commands in a row without reply: poll ends\n", silent);
                break;
            }
            continue;
        }
        silent = 0;
        if (chk) {
            Log("command %s: reply of %d bytes refused (check 0x%02X)\n", code.c_str(), r, chk);
            continue;
        }
        ValsByDefault(reply, r, sec.c_str(), dinfo.c_str());
        answered++;
    }

    if (m_iDebug) {
        printf("t=%d  iaddr=%d\n", m_iType, addr);
        for (SimpleIni::KeyIterator it = m_ini.beginKey(SEC_VALS); it != m_ini.endKey(SEC_VALS); ++it)
            printf("%s=%s\n", it->first.c_str(), it->second.value.c_str());
        char brief[kMaxBrief];
        if (BriefText(brief, sizeof brief)) printf("brief=%s\n", brief);
    }
    // With no commands in the file, nothing answers and the poll is 0.
    return answered ? 1 : 0;
}

int CSMNormal::DoFunc(ISerBase* ser, int addr, int cmd, void* buf, int len) {
    (void)buf;
    (void)len;
    // Only a channel is required: neither the loaded flag nor an open channel is tested, and buf
    // and len are unused.
    if (!ser) return 0;
    char key[16];
    // The whole cmd number names the key: 3 gives Yk03 and 100 gives Yk100.
    snprintf(key, sizeof key, "Yk%02d", cmd);
    const std::string text = Comm(key);
    if (text.empty()) return 0;
    const size_t comma = text.find(',');
    const std::string code = text.substr(0, comma);
    const std::string data = comma == std::string::npos ? "" : text.substr(comma + 1);

    int n = NormalCmd(m_cmd, addr, code.c_str(), data.c_str());
    if (n <= 0) {
        Log("%s not sent\n", key);
        return 0;
    }
    uint8_t reply[2 * kMaxRequest];
    int chk;
    // Up to twice the request's length is read, starting at byte 0, and the reply is checked
    // against the request just built.
    int r = Exchange(ser, n, reply, 2 * n, 0, &chk);
    if (r < 0) {
        Log("%s: request not written\n", key);
        return 0;
    }
    // No reply also ends here, as kChkShort, reported as 0 bytes refused. With no check kind and
    // no chk bits, any reply of at least one byte passes.
    if (chk) {
        Log("%s: reply of %d bytes refused (check 0x%02X)\n", key, r, chk);
        return 0;
    }
    return 1;
}
