/*
 * Builds and reads YD/T 1363 ASCII frames and plays a unit that answers them, then wires such a
 * unit to a simulated transport. Each frame is hex text: '~', VER, ADR, CID1, CID2 or RTN, a
 * LENGTH whose top nibble checks LENID, INFO, and a CHKSUM over everything between '~' and CHKSUM.
 * Handle takes the device's single mutex, records the request without its line ends, and calls
 * Answer under that lock. Answer picks an RTN by a fixed order of checks, then applies at most one
 * fault before and after building the reply. ServeYdt adds the transport's form faults (YdtNoInfo,
 * YdtBadLengthCheck), which rebuild or patch a reply the device has already built.
 */
#include "YdtDevice.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

namespace qxsim {

namespace {

// Upper-case and zero-padded to at least `digits`; a wider value is printed in full, not cut.
std::string Hex(unsigned v, int digits) {
    char b[16];
    snprintf(b, sizeof b, "%0*X", digits, v);
    return b;
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Value of n hexadecimal characters at s[pos]; -1 when one is not a digit.
long HexAt(const std::string& s, size_t pos, size_t n) {
    if (pos + n > s.size()) return -1;
    long v = 0;
    for (size_t i = 0; i < n; i++) {
        char c = s[pos + i];
        if (!IsHex(c)) return -1;
        // Upper and lower case give the same value, so 'a' and 'A' both read as 10.
        v = v * 16 + (isdigit((unsigned char)c) ? c - '0' : (toupper((unsigned char)c) - 'A' + 10));
    }
    return v;
}

}  // namespace

// Two's complement of the byte sum, so body plus CHKSUM sums to 0 mod 65536: for body "21",
// 0x32+0x31 = 0x63 gives 0xFF9D.
uint16_t YdtChecksum(const std::string& body) {
    unsigned sum = 0;
    for (unsigned char c : body) sum += c;
    return (uint16_t)((~sum + 1) & 0xFFFF);
}

// LCHKSUM is the negated sum of LENID's three nibbles mod 16: lenid 0x010 has digit sum 1 and
// gives 0xF010.
uint16_t YdtLength(int lenid) {
    lenid &= 0xFFF;
    unsigned s = (lenid & 0xF) + ((lenid >> 4) & 0xF) + ((lenid >> 8) & 0xF);
    unsigned lchk = (~s + 1) & 0xF;
    return (uint16_t)(lchk << 12 | lenid);
}

std::string YdtFrame(int ver, int adr, int cid1, int cid2, const std::string& info) {
    std::string body = Hex(ver & 0xFF, 2) + Hex(adr & 0xFF, 2) + Hex(cid1 & 0xFF, 2) +
                       Hex(cid2 & 0xFF, 2) + Hex(YdtLength((int)info.size()), 4) + info;
    // CHKSUM covers the 12 header characters and INFO, not '~' or CR; an INFO over 0xFFF
    // characters has its LENID masked.
    return "~" + body + Hex(YdtChecksum(body), 4) + "\r";
}

std::string YdtInfoAt(const std::vector<std::pair<int, std::string>>& fields, int end) {
    // Column 13 is INFO index 0. Fields before it are skipped, a field past `end` lengthens INFO,
    // and a later field overwrites an earlier one where they overlap.
    std::string info(end > 13 ? (size_t)(end - 13) : 0, '0');
    for (const auto& f : fields) {
        if (f.first < 13) continue;
        const size_t at = (size_t)(f.first - 13);
        if (at + f.second.size() > info.size()) info.resize(at + f.second.size(), '0');
        info.replace(at, f.second.size(), f.second);
    }
    return info;
}

std::string YdtFloat(float v) {
    uint32_t bits;
    memcpy(&bits, &v, sizeof bits);
    std::string s;
    // Bytes of the float's bit pattern, least significant first: 1.0f (0x3F800000) gives
    // "0000803F".
    for (int i = 0; i < 4; i++) s += Hex((bits >> (8 * i)) & 0xFF, 2);
    return s;
}

std::string YdtWord(unsigned v) { return Hex(v & 0xFFFF, 4); }
std::string YdtByte(unsigned v) { return Hex(v & 0xFF, 2); }
std::string YdtDword(uint32_t v) { return Hex(v, 8); }

YdtDevice::YdtDevice(int adr, int cid1, int ver) : m_adr(adr & 0xFF), m_cid1(cid1 & 0xFF), m_ver(ver & 0xFF) {}

void YdtDevice::SetAddress(int adr) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_adr = adr & 0xFF;
}

void YdtDevice::SetVersion(int ver) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ver = ver & 0xFF;
}

int YdtDevice::Version() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ver;
}

void YdtDevice::SetInfo(int cid2, const std::string& info) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_info[m_cid1 << 8 | (cid2 & 0xFF)] = info;
}

void YdtDevice::SetInfo(int cid1, int cid2, const std::string& info) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_info[(cid1 & 0xFF) << 8 | (cid2 & 0xFF)] = info;
}

void YdtDevice::SetRtn(int cid2, int rtn) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (rtn)
        m_rtn[cid2 & 0xFF] = rtn & 0xFF;
    else
        m_rtn.erase(cid2 & 0xFF);
}

void YdtDevice::Remove(int cid2) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_info.erase(m_cid1 << 8 | (cid2 & 0xFF));
    m_rtn.erase(cid2 & 0xFF);
}

void YdtDevice::Refuse(int cid1, int cid2, int rtn, const std::string& info) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An RTN whose low byte is 0 becomes 04, so a refusal never answers RTN 00.
    m_refused.push_back(Refused{cid1 & 0xFF, cid2 & 0xFF, rtn & 0xFF ? rtn & 0xFF : 0x04, info});
}

void YdtDevice::SetFault(YdtFault fault, int param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.Set(fault, param);
}

void YdtDevice::FaultOnce(YdtFault fault, int param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.Once(fault, param);
}

void YdtDevice::ClearFault() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.Clear();
}

std::vector<std::string> YdtDevice::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.Items();
}

std::vector<int> YdtDevice::Commands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<int> out;
    // CID2 stands at characters 7-8; a request too short or not hex there is listed as -1.
    for (const std::string& r : m_requests.Items()) out.push_back((int)HexAt(r, 7, 2));
    return out;
}

std::vector<std::string> YdtDevice::Infos(int cid2) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const std::string& r : m_requests.Items())
        if (HexAt(r, 7, 2) == (cid2 & 0xFF) && r.size() >= 17) out.push_back(r.substr(13, r.size() - 17));
    return out;
}

void YdtDevice::ClearRequests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.Clear();
}

std::vector<uint8_t> YdtDevice::Handle(const std::vector<uint8_t>& request) {
    // The byte form forces no fault, so the device's planned faults still apply.
    std::string r = Handle(std::string(request.begin(), request.end()));
    return std::vector<uint8_t>(r.begin(), r.end());
}

std::string YdtDevice::Handle(const std::string& request, YdtFault forced) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string frame = request;
    while (!frame.empty() && (frame.back() == '\r' || frame.back() == '\n')) frame.pop_back();
    // Every request is recorded, including those later ignored as another unit's or malformed.
    m_requests.Add(frame);
    return Answer(frame, forced);
}

bool YdtDevice::Serves(int cid1) const {
    // A CID1 counts as served when it is the device's own or the high byte of any SetInfo key.
    if (cid1 == m_cid1) return true;
    for (const auto& i : m_info)
        if (i.first >> 8 == cid1) return true;
    return false;
}

std::string YdtDevice::Answer(const std::string& f, YdtFault forced) {
    // Not a frame at all, another unit or another class of device: silence.
    if (f.size() < 17 || f[0] != '~') return "";
    long ver = HexAt(f, 1, 2), adr = HexAt(f, 3, 2), cid1 = HexAt(f, 5, 2), cid2 = HexAt(f, 7, 2);
    long length = HexAt(f, 9, 4);
    if (ver < 0 || adr < 0 || cid1 < 0 || cid2 < 0 || length < 0) return "";
    // Address and CID1 are checked before the sums, so a bad frame for another unit gets silence,
    // not RTN 02.
    if (adr != m_adr || !Serves((int)cid1)) return "";
    const int key = (int)(cid1 << 8 | cid2);

    int rtn = 0, refused = 0;
    std::string info;
    // A refusal matches when INFO starts with its prefix; with several matches the last added
    // wins.
    for (const Refused& r : m_refused)
        if (r.cid1 == cid1 && r.cid2 == cid2 && f.compare(13, r.info.size(), r.info) == 0 &&
            f.size() >= 17 + r.info.size())
            refused = r.rtn;
    long sum = HexAt(f, f.size() - 4, 4);
    int lenid = (int)(length & 0xFFF);
    // The order decides which RTN wins: a request with a wrong VER and a bad CHKSUM gets 02; CID2
    // 4F skips the VER test and answers 00 with no INFO; SetRtn applies only under the device's
    // own CID1.
    if (sum < 0 || (uint16_t)sum != YdtChecksum(f.substr(1, f.size() - 5)))
        rtn = 0x02;
    else if (YdtLength(lenid) != (uint16_t)length || (size_t)lenid != f.size() - 17)
        rtn = 0x03;
    else if (cid2 == 0x4F)
        rtn = 0;
    else if (ver != m_ver)
        rtn = 0x01;
    else if (refused)
        rtn = refused;
    else if (cid1 == m_cid1 && m_rtn.count((int)cid2))
        rtn = m_rtn[(int)cid2];
    else if (!m_info.count(key))
        rtn = 0x04;
    else
        info = m_info[key];

    // A forced fault replaces the plan for this reply without taking a planned one; param -1
    // selects each fault's default.
    Planned p = forced != YdtFault::None ? Planned{forced, -1} : m_faults.Next();
    int replyAdr = m_adr;
    // These faults shape the fields before the frame is built; the switch below edits the finished
    // text.
    switch (p.kind) {
    case YdtFault::Silence: return "";
    case YdtFault::Rtn:
        rtn = p.param >= 0 ? p.param : 0x04;
        info.clear();
        break;
    case YdtFault::OtherAddress: replyAdr = (m_adr + 1) & 0xFF; break;
    default: break;
    }
    std::string reply = YdtFrame(m_ver, replyAdr, (int)cid1, rtn, info);
    switch (p.kind) {
    case YdtFault::BadChecksum: {
        // Last CHKSUM digit, just before CR: '0' becomes '1', any other digit '0'.
        char& c = reply[reply.size() - 2];
        c = c == '0' ? '1' : '0';
        break;
    }
    case YdtFault::BadLength: {
        // Character 9 is LENGTH's first digit, the LCHKSUM nibble.
        char& c = reply[9];
        c = c == '0' ? '1' : '0';
        break;
    }
    case YdtFault::Short:
        // A param of 0 leaves an empty string, which callers take as no reply.
        reply.resize(p.param >= 0 && (size_t)p.param < reply.size() ? (size_t)p.param
                                                                    : reply.size() / 2);
        break;
    case YdtFault::NoSoi: reply.erase(0, 1); break;
    case YdtFault::Lowercase: {
        // Lower-case digits with a CHKSUM that is right for them.
        std::string body = reply.substr(1, reply.size() - 6);
        for (char& c : body) c = (char)tolower((unsigned char)c);
        std::string sum = Hex(YdtChecksum(body), 4);
        for (char& c : sum) c = (char)tolower((unsigned char)c);
        reply = "~" + body + sum + "\r";
        break;
    }
    default: break;
    }
    return reply;
}

namespace {
// A reply frame's fields: '~' VER ADR CID1 RTN LENGTH INFO CHKSUM CR; false where it is none.
struct YdtParts {
    long ver, adr, cid1, rtn;
    std::string info;
};
bool YdtSplit(const Bytes& reply, YdtParts& p) {
    const std::string r(reply.begin(), reply.end());
    // A reply still carries its end byte, hence one more than a request's 17.
    if (r.size() < 18 || r[0] != '~') return false;
    p.ver = HexAt(r, 1, 2), p.adr = HexAt(r, 3, 2), p.cid1 = HexAt(r, 5, 2), p.rtn = HexAt(r, 7, 2);
    const long length = HexAt(r, 9, 4);
    if (p.ver < 0 || p.adr < 0 || p.cid1 < 0 || p.rtn < 0 || length < 0) return false;
    const size_t lenid = (size_t)(length & 0xFFF);
    // LENID's INFO, 4 CHKSUM characters and the end byte must fit; characters past them are not
    // read.
    if (r.size() < 13 + lenid + 5) return false;
    p.info = r.substr(13, lenid);
    return true;
}
Bytes YdtJoin(const YdtParts& p) {
    // The rebuilt frame is upper-case, ends in CR, and has LENGTH and CHKSUM computed afresh,
    // whatever the reply had.
    const std::string f = YdtFrame((int)p.ver, (int)p.adr, (int)p.cid1, (int)p.rtn, p.info);
    return Bytes(f.begin(), f.end());
}
// Another unit's reply: the next address (1 to 254), both sums laid again.
bool YdtOtherUnit(const Bytes&, Bytes& reply) {
    YdtParts p;
    if (!YdtSplit(reply, p)) return false;
    // 254 and above wrap to 1.
    p.adr = p.adr >= 254 ? 1 : p.adr + 1;
    reply = YdtJoin(p);
    return true;
}
// A whole frame whose LENGTH covers no INFO character the request reads: its INFO left out,
// LENGTH, LCHKSUM and CHKSUM as they then are. A reply without INFO has no shorter form.
bool YdtNoInfo(const Bytes&, Bytes& reply) {
    YdtParts p;
    // With no INFO the fault is not laid, and the transport keeps the reply as it was.
    if (!YdtSplit(reply, p) || p.info.empty()) return false;
    p.info.clear();
    reply = YdtJoin(p);
    return true;
}
}  // namespace

bool YdtBadLengthCheck(const Bytes&, Bytes& reply) {
    // SOI, VER ADR CID1 RTN (8 characters), LENGTH (4), CHKSUM (4), the end byte.
    if (reply.size() < 18) return false;
    uint8_t& lchk = reply[9];
    // A LCHKSUM character that is not hex means no frame of these rules: nothing is changed.
    const long d = HexAt(std::string(1, (char)lchk), 0, 1);
    if (d < 0) return false;
    const bool lower = lchk >= 'a' && lchk <= 'f';
    // The next digit: one more than the sum of LENID's digits asks, so the nibble is wrong.
    const char* digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    // (d + 1) & 15 wraps F to 0, in the case the reply used.
    lchk = (uint8_t)digits[(d + 1) & 15];
    const size_t at = reply.size() - 5;
    // The CHKSUM is laid again from character 1 to its start, whatever character stands at 0.
    const std::string body(reply.begin() + 1, reply.begin() + (ptrdiff_t)at);
    bool sumLower = false;
    // A lower-case CHKSUM stays lower-case, so only the length check fails.
    for (size_t i = at; i < at + 4; i++) sumLower = sumLower || (reply[i] >= 'a' && reply[i] <= 'f');
    std::string sum = Hex(YdtChecksum(body), 4);
    if (sumLower)
        for (char& c : sum) c = (char)tolower((unsigned char)c);
    std::copy(sum.begin(), sum.end(), reply.begin() + (ptrdiff_t)at);
    return true;
}

FormFaults YdtOtherUnitForm() {
    FormFaults forms;
    // Only otherUnit is set; the other form faults keep FormFaults' defaults.
    forms.otherUnit = YdtOtherUnit;
    return forms;
}

void ServeYdt(Device& transport, YdtDevice& device) {
    transport.SetFramer(FrameByTerminator('\r'));
    transport.SetCheck(YdtCheck());
    // The YD/T exchanges read a reply whatever ADR it carries: another unit's reply is laid
    // only where a handler compares it (YdtOtherUnitForm).
    FormFaults forms;
    forms.badLength = YdtNoInfo;
    forms.badLengthCheck = YdtBadLengthCheck;
    forms.addressOpen = "the-YD/T-exchange-reads-a-reply-whatever-its-ADR";
    transport.SetFormFaults(forms);
    // The device is held by reference, so it must outlive the transport's responder.
    transport.SetResponder([&device](const Bytes& request, Fault fault, Reply& reply) {
        // BadCheck is laid by the transport on the CHKSUM (YdtCheck), a half of it in turn.
        (void)fault;
        // The transport's fault is not passed on: BadCheck and the others are laid by the
        // transport, while the device's own planned faults still apply.
        std::string r = device.Handle(std::string(request.begin(), request.end()), YdtFault::None);
        if (r.empty()) return false;
        reply.data.assign(r.begin(), r.end());
        return true;
    });
}

}  // namespace qxsim
