/*
 * Serves the CDMA alarm modem: the host stores a number and a text, and a send brings the modem up
 * with AT steps and a signal check. It then builds the message as text bits, one field at a time,
 * and writes it in one AT+CMGS line after switching to PDU mode. DoItem swaps in the point's own
 * signal and set-up flag before the base handling. The second part builds a lazily filled
 * GBK/Unicode pair table from iconv, with lookups and buffer conversions over it.
 */
#include "io/SMAlmPTW75.h"

#include <iconv.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "io/AlmMsg.h"
#include "io/AtModem.h"
#include "io/SmsPdu.h"

namespace {

// CmgsLine refuses longer numbers outright rather than cutting them.
const size_t kMaxNumber = 63;
const size_t kMaxText = 255;

// The n low bits of value, most significant first: Bits(5, 4) gives "0101".
std::string Bits(unsigned value, int n) {
    std::string b;
    for (int i = n - 1; i >= 0; i--) b.push_back((value >> i) & 1 ? '1' : '0');
    return b;
}

// Only upper-case hex counts; a lower-case 'a' gives -1 and is skipped by the bit builders like
// any other non-digit.
int Nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The GBK text as UTF-16 units, big-endian, after the mark FE FF; false when a byte sequence
// is not GBK (the message would go out cut).
bool Utf16(const std::string& gbk, std::vector<uint8_t>* out) {
    iconv_t cd = iconv_open("UTF-16BE", "GBK");
    if (cd == (iconv_t)-1) return false;
    std::vector<char> buf(gbk.size() * 4 + 4);
    char* src = const_cast<char*>(gbk.data());
    size_t srcLeft = gbk.size();
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == (size_t)-1 || srcLeft != 0) return false;
    // The mark is counted as one unit in CmgsLine's k.
    out->assign({0xFE, 0xFF});
    out->insert(out->end(), buf.data(), dst);
    return true;
}

// A length octet as two lower-case hex digits (the callers keep n within 255).
std::string Octet(size_t n) {
    char t[12];
    snprintf(t, sizeof t, "%02x", (unsigned)(n & 0xFF));
    return t;
}

}  // namespace

CSMAlmPTW75::CSMAlmPTW75() : CSMBase(0xA09), m_iSignal(0), m_bGsmInited(0)
{
    m_iDataCnt = 1;
    snprintf(m_note, sizeof(m_note), "%s", "QX-ALM-PTW75");
}

void CSMAlmPTW75::RegDb(IDbBase* db, int force)
{
    qx::sql::RegDb(*this, db, force, qx::alm::kModemType, &qx::alm::kSignalDef, 1);
}

int CSMAlmPTW75::ChkDb(tagSMItem* item)
{
    return qx::alm::ChkDb(*this, item);
}

int CSMAlmPTW75::DataGet(ISerBase* ser, int addr, int wait)
{
    return qx::alm::QuietPoll(*this, ser, addr, "SMAlmGsm", m_iSignal);
}

int CSMAlmPTW75::DataVal(int fld)
{
    return fld == 1 ? m_iSignal : -1;
}

int CSMAlmPTW75::DataUpd(int flags, int* alarmBits, int* snapId, int sid, IDbBase* hist)
{
    return qx::alm::UpdAlmGsm(*this, m_iSignal, flags, alarmBits, snapId, sid, hist);
}

std::string CSMAlmPTW75::AddressBits(const std::string& number)
{
    std::string digits;
    for (char c : number)
        if (Nibble(c) >= 0)
            digits += Bits((unsigned)Nibble(c), 4);
    // For "139": digits "0001 0011 1001", count "00000011", 22 bits with the two leading mode
    // bits.
    std::string b = "00" + Bits((unsigned)(digits.size() / 4), 8) + digits;
    // Zero bits up to the next octet: the 22 bits of "139" become 24, hex "00c4e4".
    b.append((8 - b.size() % 8) % 8, '0');
    return b;
}

std::string CSMAlmPTW75::UserDataBits(const std::string& unitsHex)
{
    std::string units;
    for (char c : unitsHex)
        if (Nibble(c) >= 0)
            units += Bits((unsigned)Nibble(c), 4);
    // The count is in 16-bit units, and 5 + 8 + 3 bits make two octets, so the result is always
    // whole octets: "FEFF0041" gives 32 unit bits, count 2, and 48 bits in all.
    return "00100" + Bits((unsigned)(units.size() / 16), 8) + units + "000";
}

std::string CSMAlmPTW75::BitsToHex(const std::string& bits)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    if (bits.size() % 4)
        return hex;
    for (size_t i = 0; i < bits.size(); i += 4) {
        unsigned v = 0;
        bool ok = true;
        for (size_t j = i; j < i + 4; j++) {
            ok = ok && (bits[j] == '0' || bits[j] == '1');
            v = v << 1 | (bits[j] == '1');
        }
        // A group holding other characters is dropped, so the hex comes out shorter than
        // bits.size() / 4.
        if (!ok) {
            printf("\r\n no this char \r");
            continue;
        }
        hex.push_back(kDigits[v]);
    }
    return hex;
}

std::string CSMAlmPTW75::CmgsLine(const std::string& number, const std::string& gbkText)
{
    if (number.size() > kMaxNumber)
        return "";
    // The text goes whole as far as the message carries it: its bytes (255) and its units
    // (the mark and 122 characters, since the lengths are single octets), cut after the last
    // whole character; a byte that is not GBK goes as '?'.
    const std::string text = qx::alm::Carriable(gbkText, kMaxText, (size_t)kMaxUnits - 1, false);
    std::vector<uint8_t> utf16;
    if (!Utf16(text, &utf16))
        return "";
    // k counts the units with the mark: a 2-character text gives k = 3.
    size_t k = utf16.size() / 2;
    // The user data and bearer lengths are single octets: (k + 1) * 2 + 7 must stay within 255.
    if (k > (size_t)kMaxUnits)
        return "";
    std::vector<char> unitsHex(utf16.size() * 2 + 1);
    gsmBytes2String(utf16.data(), unitsHex.data(), (int)utf16.size());

    std::string addrBits = AddressBits(number);
    // Bits 2 to 9 hold the digit count; all zeros means the number held no digit Nibble accepts.
    if (addrBits.compare(2, 8, Bits(0, 8)) == 0)
        return "";  // no digit to call
    std::string addr = BitsToHex(addrBits);
    std::string ud = BitsToHex(UserDataBits(unitsHex.data()));
    // Two octets of encoding, count and padding plus two per unit: k = 2 gives 6, matching the 48
    // bits above.
    size_t udl = (k + 1) * 2;
    std::string line = "AT+CMGS=,\"";
    // The address length in octets: "139" gives "03".
    line += "000002100204" + Octet(addr.size() / 2) + addr;
    // The bearer length covers the 5 octets of "0003200000", the 2 of "01" and its length, and the
    // user data: 255 at k = 123.
    line += "08" + Octet(5 + 2 + udl) + "0003200000";
    line += "01" + Octet(udl) + ud;
    line += "\"\r\n";
    return line;
}

int CSMAlmPTW75::CdmaInit(ISerBase* ser)
{
    if (!ser || !ser->IsOpened())
        return 0;
    // The loop leaves r holding the last step's reply, so the signal is read from the AT+CSQ?
    // answer.
    static const char* const kSteps[] = {"AT\r\n", "ATZ\r\n", "ATE0\r\n", "AT+CSQ?\r\n"};
    qx::at::Reply r;
    // Each step needs OK in its own reply.
    for (const char* step : kSteps)
        if (qx::at::Exchange(ser, step, 100, r, qx::at::kReplyDefault, qx::at::kText) <= 0 ||
            !r.Has("OK"))
            return 0;
    int signal = 0;
    // A signal below 6 fails. The signal and the set-up flag change only when every step passed; a
    // failure leaves the flag as it was.
    if (!qx::at::CsqValue(r, &signal) || signal < 6)
        return 0;
    m_iSignal = signal;
    m_bGsmInited = 1;
    return 1;
}

int CSMAlmPTW75::send_message_CDMA(ISerBase* ser)
{
    if (!ser || !ser->IsOpened())
        return 0;
    // An init is tried only when the flag is not set; whether it worked is judged by the flag just
    // after.
    if (m_bGsmInited != 1)
        CdmaInit(ser);
    if (m_bGsmInited != 1 || m_strPhone.empty() || m_strText.empty())
        return 0;
    std::string line = CmgsLine(m_strPhone, m_strText);
    if (line.empty()) {
        printf("[CSMAlmPTW75] number or text cannot be sent\n");
        return 0;
    }
    // PDU mode is set again before every send.
    if (!qx::at::Expect(ser, "AT+CMGF=0\r\n", 100, "OK", qx::at::kReplyMax, qx::at::kText))
        return 0;
    qx::at::Reply r;
    if (qx::at::Exchange(ser, line.c_str(), 100, r, qx::at::kReplyMax, qx::at::kText) <= 0)
        return 0;
    // Any reply without ERROR counts as sent; no reply at all fails in the line above.
    return r.Has("ERROR") ? 0 : 1;
}

int CSMAlmPTW75::DoItem(tagSMItem* item, int n)
{
    if (item) {
        const Modem m = m_modems.Select(item->SID, Modem{m_iSignal, m_bGsmInited});
        m_iSignal = m.signal;
        m_bGsmInited = m.inited;
    }
    return CSMBase::DoItem(item, n);
}

int CSMAlmPTW75::DoFunc(ISerBase* ser, int addr, int cmd, void* buf, int len)
{
    const char* text = static_cast<const char*>(buf);
    printf("[CSMAlmPTW75::DoFunc] addr=%d, func=%d, buf=%s\n", addr, cmd, qx::alm::Show(text));
    // Every command needs an open channel, so even the store commands 31 to 33 answer 0 on a
    // closed one.
    if (!ser || !ser->IsOpened())
        return 0;
    qx::alm::Message msg{m_strPhone, m_strText, m_strExt};
    switch (cmd) {
    case 0:
    case 2:
        return 1;
    case 1:
        return CdmaInit(ser);
    case 3:
        if (m_bGsmInited != 1 && !CdmaInit(ser))
            return 0;
        // The result of SetNumberText is not checked: the send goes to whatever number and text
        // are stored afterwards.
        msg.SetNumberText(text, qx::alm::kAsGiven);
        return send_message_CDMA(ser);
    case 30:
        // Without a text, 30 only reports 1; with one, it runs the initialisation.
        return text ? CdmaInit(ser) : 1;
    case 31:
    case 32:
    case 33:
        return msg.Store(cmd, text, qx::alm::kAsGiven);
    case 34:
        return send_message_CDMA(ser);
    case 35:
        if (!text)
            return 0;
        m_strText = text;
        return send_message_CDMA(ser);
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- the GBK pairs

namespace qx {
namespace cdma {

namespace {

struct Pair {
    uint16_t gb;  // the two bytes in text order
    uint16_t u;
};

std::vector<Pair> Build() {
    std::vector<Pair> t;
    iconv_t cd = iconv_open("UTF-16BE", "GBK");
    if (cd == (iconv_t)-1) return t;
    // Every lead 0x81 to 0xFD with trail 0x40 to 0xFE except 0x7F: up to 125 × 190 codes.
    for (unsigned lead = 0x81; lead <= 0xFD; lead++) {
        for (unsigned trail = 0x40; trail <= 0xFE; trail++) {
            if (trail == 0x7F) continue;
            char in[2] = {(char)lead, (char)trail};
            uint8_t out[4];
            char* src = in;
            size_t srcLeft = 2;
            char* dst = reinterpret_cast<char*>(out);
            size_t dstLeft = sizeof out;
            // The converter state is reset before each code, so a failed code cannot affect the
            // next.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Only codes that convert to exactly one 16-bit unit are kept.
            if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == (size_t)-1 || dstLeft != 2) continue;
            Pair p;
            // The two bytes are copied in text order, so gb's numeric value depends on host byte
            // order; lookups copy their input the same way.
            memcpy(&p.gb, in, 2);
            p.u = (uint16_t)(out[0] << 8 | out[1]);
            t.push_back(p);
        }
    }
    iconv_close(cd);
    // A stable sort keeps GB order among codes sharing a Unicode value, so getgb returns the
    // lowest of them.
    std::stable_sort(t.begin(), t.end(), [](const Pair& a, const Pair& b) { return a.u < b.u; });
    return t;
}

const std::vector<Pair>& Pairs() {
    static const std::vector<Pair> t = Build();
    return t;
}

// Builds a value whose bytes lie high first in memory; Host reads them back the other way.
uint16_t Network(uint16_t v) {
    const uint8_t b[2] = {(uint8_t)(v >> 8), (uint8_t)v};
    uint16_t n;
    memcpy(&n, b, 2);
    return n;
}

uint16_t Host(uint16_t n) {
    uint8_t b[2];
    memcpy(b, &n, 2);
    return (uint16_t)(b[0] << 8 | b[1]);
}

}  // namespace

size_t GbPairs() { return Pairs().size(); }

uint16_t getun(uint16_t gb) {
    // Each lookup scans the whole table linearly.
    for (const Pair& p : Pairs())
        if (p.gb == gb) return Network(p.u);
    return 0xFFFF;
}

uint16_t getgb(uint16_t u) {
    uint16_t v = Host(u);
    for (const Pair& p : Pairs())
        if (p.u == v) return p.gb;
    return 0xFFFF;
}

int gb2unicode(uint8_t* out, size_t outSize, const uint8_t* gbk, int n) {
    if (!out || !gbk || n < 0) return -1;
    size_t o = 0;
    for (int i = 0; i < n;) {
        if (o + 2 > outSize) return -1;
        // Only bytes above 0x80 start a pair, so 0x80 goes as a single unit. A lead byte with no
        // byte after it also goes as one unit, 00 then the byte.
        if (gbk[i] > 0x80 && i + 1 < n) {
            uint16_t gb;
            memcpy(&gb, gbk + i, 2);
            uint16_t u = getun(gb);
            // getun already gives network order, so the high byte lands first; a code not in the
            // table writes FF FF.
            memcpy(out + o, &u, 2);
            i += 2;
        } else {
            out[o] = 0;
            out[o + 1] = gbk[i];
            i++;
        }
        o += 2;
    }
    return (int)o;
}

int unicode2gb(uint8_t* out, size_t outSize, const uint8_t* units, int octets) {
    if (!out || !units || octets < 0) return -1;
    size_t o = 0;
    // An odd last octet is ignored.
    for (int i = 0; i + 1 < octets; i += 2) {
        uint16_t u = (uint16_t)(units[i] << 8 | units[i + 1]);
        // Units above 0xFF go through getgb, so one not in the table writes FF FF. Lower units
        // become a single byte.
        if (u > 0xFF) {
            if (o + 2 > outSize) return -1;
            uint16_t n;
            memcpy(&n, units + i, 2);
            uint16_t gb = getgb(n);
            memcpy(out + o, &gb, 2);
            o += 2;
        } else {
            if (o + 1 > outSize) return -1;
            out[o++] = (uint8_t)u;
        }
    }
    return (int)o;
}

}  // namespace cdma
}  // namespace qx
