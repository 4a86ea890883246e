/*
 * Builds and answers the frames of six device models: controllers A, T and W, reader K, the people
 * counter and the RS-485 reader. Each model's static Frame or Request lays out its protocol's
 * bytes and check value. Answer validates a request, updates or reads the model's state under its
 * mutex and returns the reply bytes, empty for none. Serve fits a device with a framer and, for
 * most models, a check description and form notes, then attaches the model through ServeModel.
 * Setters only store values under the same mutex, so a test can change them while a device thread
 * answers.
 */
#include "CardDevices.h"

#include "YdtDevice.h"

#include <stdio.h>
#include <string.h>

#include <cmath>

namespace qxsim {

namespace {

// Packs a two-digit value as BCD with the tens in the high nibble: 59 gives 0x59. Values of 100 or
// more do not fit, so years are passed as Bcd(year / 100) and Bcd(year % 100).
uint8_t Bcd(int v) { return (uint8_t)((v / 10) << 4 | (v % 10)); }

const char kHex[] = "0123456789ABCDEF";

// Appends b as two upper-case hex digits, high nibble first: 0x4A gives "4A".
void PutHex(std::string& s, uint8_t b) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
}

// XOR of n bytes, written as two hex characters; this is the RS-485 reader's check text. The bytes
// '1' and '2' (0x31 ^ 0x32 = 0x03) give "03".
std::string XorText(const uint8_t* p, size_t n) {
    uint8_t x = 0;
    for (size_t i = 0; i < n; i++) x ^= p[i];
    std::string s;
    PutHex(s, x);
    return s;
}

// A responder over a model's Answer; the model spoils its own check value for BadCheck.
template <class M>
void ServeModel(Device& device, M* model, bool ownCheck) {
    // The lambda holds the raw model pointer, so the model must outlive the device. An empty
    // answer returns false, and no reply is sent. faultDone is set only when the model has already
    // spoiled its own check for BadCheck, so a model served with ownCheck false leaves that fault
    // to the device.
    device.SetResponder([model, ownCheck](const Bytes& request, Fault fault, Reply& reply) {
        reply.data = model->Answer(request, fault);
        reply.faultDone = ownCheck && fault == Fault::BadCheck;
        return !reply.data.empty();
    });
}


}  // namespace

// ---------------------------------------------------------------- controller A

void CardA::SetEvent(const CardEvent& e) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_event = e;
}

void CardA::SetStatus(uint8_t status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status = status;
}

void CardA::SetRepeating(bool repeating) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_repeat = repeating;
}

// State 0 leaves the model untouched. Any other state sets an event of status 0x05 and turns
// repeating on, so each poll reports it under a new record number.
void AlarmCardA(CardA& m, int state) {
    if (!state) return;
    CardEvent e;
    e.st = 0x05;
    m.SetEvent(e);
    m.SetRepeating(true);
}

std::vector<uint16_t> CardA::Commands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

// Data longer than 26 bytes is cut, and shorter data leaves zeros. The sum covers bytes 1 to 30
// (address, command and data) but not the leading 0x7E. It is stored little-endian at 31 and 32,
// before the CR.
Bytes CardA::Frame(uint16_t addr, uint16_t cmd, const Bytes& data) {
    Bytes f(34, 0);
    f[0] = 0x7E;
    f[1] = (uint8_t)addr;
    f[2] = (uint8_t)(addr >> 8);
    f[3] = (uint8_t)cmd;
    f[4] = (uint8_t)(cmd >> 8);
    for (size_t i = 0; i < data.size() && i < 26; i++) f[5 + i] = data[i];
    unsigned sum = 0;
    for (int i = 1; i <= 30; i++) sum += f[i];
    f[31] = (uint8_t)sum;
    f[32] = (uint8_t)(sum >> 8);
    f[33] = 0x0D;
    return f;
}

Bytes CardA::Answer(const Bytes& q, Fault fault) {
    // A request is checked the same way Frame builds one, comparing only the low 16 bits of the
    // sum. A wrong length, start byte, sum or address gives an empty answer, and a command is
    // recorded only after its address matches.
    if (q.size() != 34 || q[0] != 0x7E) return Bytes();
    unsigned sum = 0;
    for (int i = 1; i <= 30; i++) sum += q[i];
    if ((uint16_t)sum != (uint16_t)(q[31] | q[32] << 8)) return Bytes();
    uint16_t addr = (uint16_t)(q[1] | q[2] << 8), cmd = (uint16_t)(q[3] | q[4] << 8);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (addr != m_addr) return Bytes();
    m_commands.push_back(cmd);
    // Data area: reply offsets 5 onward.
    Bytes d(26, 0);
    // Every reply, the poll's included, carries the status byte at data index 0, which is frame
    // offset 5.
    d[0] = m_status;
    if (cmd == 0x1081) {
        // Record numbers are 24 bits; 0 is none.
        if (m_repeat) m_event.rec = m_event.rec >= 0xFFFFFF ? 1 : m_event.rec + 1;
        const CardEvent& e = m_event;
        d[12 - 5] = (uint8_t)e.rec;
        d[13 - 5] = (uint8_t)(e.rec >> 8);
        d[14 - 5] = (uint8_t)(e.rec >> 16);
        // The card number splits at 100000: the remainder goes in two little-endian bytes and the
        // quotient in one, so the default 12345 gives 39 30 00.
        uint16_t low = (uint16_t)(e.card % 100000);
        d[17 - 5] = (uint8_t)low;
        d[18 - 5] = (uint8_t)(low >> 8);
        d[19 - 5] = (uint8_t)(e.card / 100000);
        d[20 - 5] = e.st;
        // The date packs years since 2000 from bit 9 up, the month in bits 5 to 8 and the day in
        // bits 0 to 4. The time packs hour, minute and half the second, so an odd second is
        // rounded down. The default 2014-03-05 08:09:10 gives date 0x1C65 and time 0x4125.
        uint16_t date = (uint16_t)((e.year - 2000) << 9 | e.month << 5 | e.day);
        uint16_t time = (uint16_t)(e.hour << 11 | e.minute << 5 | e.second / 2);
        d[21 - 5] = (uint8_t)date;
        d[22 - 5] = (uint8_t)(date >> 8);
        d[23 - 5] = (uint8_t)time;
        d[24 - 5] = (uint8_t)(time >> 8);
        d[25 - 5] = 0x01;
        d[26 - 5] = e.door;
    }
    Bytes f = Frame(addr, cmd, d);
    // BadCheck flips bits in the low sum byte only after the frame is built, so every other byte
    // stays right.
    if (fault == Fault::BadCheck) f[31] ^= 0x5A;
    return f;
}

void CardA::Serve(Device& device) {
    // Requests and replies are both fixed 34-byte frames.
    device.SetFramer(FrameByLength(34));
    // The controller's replies are read whatever address they carry.
    FormFaults forms;
    forms.addressOpen = "the-reply-address-is-not-examined";
    device.SetFormFaults(forms);
    device.SetCheck(CheckOf("sum16", 5, 2, 1));  // '~' addr cmd | data | sum CR
    ServeModel(device, this, true);
}

// ---------------------------------------------------------------- reader K

void CardK::SetEvent(const CardEvent& e) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_event = e;
}
void CardK::SetLowerCase(bool lower) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lower = lower;
}
void CardK::SetBadChecksum(bool bad) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_badSum = bad;
}
void CardK::SetBadLengthCheck(bool bad) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_badLen = bad;
}
void CardK::SetInfoLength(int n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_infoLen = n;
}
void CardK::SetAccept(uint8_t b) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accept = b;
}

// The ASCII text is built first because CHKSUM is taken over the characters, not the bytes. LENID
// is twice the INFO byte count, masked to 12 bits, under a check nibble that makes all four
// nibbles sum to 0 mod 16. For 14 INFO bytes: LENID 0x01C, nibbles 0+1+12 = 13, check 3, LENGTH
// "301C".
Bytes CardK::Frame(uint8_t adr, uint8_t cid1, uint8_t cid2, const Bytes& info) {
    std::string s;
    PutHex(s, 0x10);
    PutHex(s, adr);
    PutHex(s, cid1);
    PutHex(s, cid2);
    unsigned lenid = (unsigned)(2 * info.size()) & 0xFFF;
    unsigned lsum = (16 - ((lenid & 15) + ((lenid >> 4) & 15) + ((lenid >> 8) & 15)) % 16) % 16;
    unsigned length = lsum << 12 | lenid;
    PutHex(s, (uint8_t)(length >> 8));
    PutHex(s, (uint8_t)length);
    for (uint8_t b : info) PutHex(s, b);
    unsigned sum = 0;
    for (char c : s) sum += (uint8_t)c;
    // CHKSUM is the two's complement of the 16-bit sum of the characters after 0x7F, so sum plus
    // CHKSUM is 0 mod 0x10000. A character sum of 0x1234 gives 0xEDCC.
    uint16_t chk = (uint16_t)(0x10000 - (sum & 0xFFFF));
    PutHex(s, (uint8_t)(chk >> 8));
    PutHex(s, (uint8_t)chk);
    Bytes f;
    f.push_back(0x7F);
    f.insert(f.end(), s.begin(), s.end());
    f.push_back(0x0D);
    return f;
}

Bytes CardK::Answer(const Bytes& q, Fault fault) {
    // Only the start byte and a minimum length of 18 are checked here. Any such request gets the
    // event frame, whatever its CID2.
    if (q.size() < 18 || q[0] != 0x7F) return Bytes();
    std::lock_guard<std::mutex> lock(m_mutex);
    const CardEvent& e = m_event;
    Bytes info = {e.door,
                  (uint8_t)(e.card >> 24),
                  (uint8_t)(e.card >> 16),
                  (uint8_t)(e.card >> 8),
                  (uint8_t)e.card,
                  Bcd(e.year / 100),
                  Bcd(e.year % 100),
                  Bcd(e.month),
                  Bcd(e.day),
                  Bcd(e.hour),
                  Bcd(e.minute),
                  Bcd(e.second),
                  0,
                  m_accept};
    // The 14 INFO bytes are cut or zero-padded to m_infoLen, and a negative length gives an empty
    // INFO.
    info.resize((size_t)(m_infoLen < 0 ? 0 : m_infoLen), 0);
    Bytes f = Frame(0x01, 0x80, 0x00, info);
    if (m_badLen) f[9] = f[9] == '0' ? '1' : '0';  // the LCHKSUM digit
    // f.size() - 2 is the last CHKSUM digit, just before the CR. '0' becomes '1' and any other
    // digit becomes '0', so the digit always changes.
    if (m_badSum || fault == Fault::BadCheck) f[f.size() - 2] = f[f.size() - 2] == '0' ? '1' : '0';
    // Lower-casing spans index 1 up to the byte before the CR, so 0x7F and 0x0D are kept. It runs
    // after the check digits are spoiled, so it reaches them too.
    if (m_lower)
        for (size_t i = 1; i + 1 < f.size(); i++)
            if (f[i] >= 'A' && f[i] <= 'F') f[i] = (uint8_t)(f[i] - 'A' + 'a');
    return f;
}

void CardK::Serve(Device& device) {
    device.SetFramer(FrameByTerminator(0x0D));
    // VER, ADR, CID1, CID2 and the agreement of LENID with the INFO are not examined.
    FormFaults forms;
    forms.addressOpen = "ADR-is-not-examined";
    forms.lengthOpen = "LENID-is-not-compared-with-the-INFO";
    // LENGTH carries its own check nibble, which is compared: a wrong one under a CHKSUM laid
    // again over the frame as sent.
    forms.badLengthCheck = YdtBadLengthCheck;
    device.SetFormFaults(forms);
    device.SetCheck(YdtCheck());
    ServeModel(device, this, true);
}

// ---------------------------------------------------------------- controller T

void CardT::SetEvent(const CardEvent& e, uint32_t stamp, uint8_t doorFlag) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hasEvent = true;
    m_event = e;
    m_stamp = stamp;
    m_doorFlag = doorFlag;
}
void CardT::SetNoEvent() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hasEvent = false;
}
void CardT::SetResult(uint8_t result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result = result;
}

// The length byte is the data count, and the one-byte sum covers every byte from 0xA6 through the
// data. An empty reply to address 1, kind 1, command 1 is A6 01 01 01 00 A9.
Bytes CardT::Frame(uint8_t addr, uint8_t kind, uint8_t cmd, const Bytes& data) {
    Bytes f = {0xA6, addr, kind, cmd, (uint8_t)data.size()};
    for (uint8_t b : data) f.push_back(b);
    unsigned sum = 0;
    for (uint8_t b : f) sum += b;
    f.push_back((uint8_t)sum);
    return f;
}

Bytes CardT::Answer(const Bytes& q, Fault) {
    // Requests shorter than six bytes, with another start byte or for another address go
    // unanswered. Answer does not recompute the request's sum.
    if (q.size() < 6 || q[0] != 0xA6) return Bytes();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (q[1] != m_addr) return Bytes();
    uint8_t cmd = q[3];
    // Any command other than 1 is answered with kind 1 and data of the command and m_result:
    // command 5 with result 2 gives data 05 02.
    if (cmd != 0x01) return Frame(m_addr, 0x01, cmd, Bytes{cmd, m_result});
    if (!m_hasEvent) return Frame(m_addr, 0x01, 0x01, Bytes());
    const CardEvent& e = m_event;
    // The sixteen data bytes are: door flag, door, status, the card big-endian, the fixed word 00
    // 00 12 34, the stamp big-endian, then 0x09.
    Bytes d = {m_doorFlag, e.door, e.st,
               (uint8_t)(e.card >> 24), (uint8_t)(e.card >> 16), (uint8_t)(e.card >> 8), (uint8_t)e.card,
               0, 0, 0x12, 0x34,
               (uint8_t)(m_stamp >> 24), (uint8_t)(m_stamp >> 16), (uint8_t)(m_stamp >> 8), (uint8_t)m_stamp,
               0x09};
    return Frame(m_addr, 0x01, 0x42, d);
}

void CardT::Serve(Device& device) {
    // A frame is complete once five header bytes, p[4] data bytes and the sum byte are in. A
    // length byte of 16 waits for 22 bytes, and fewer than five bytes always wait.
    device.SetFramer([](const uint8_t* p, size_t n) -> size_t {
        if (n < 5) return 0;
        size_t len = (size_t)p[4] + 6;
        return n >= len ? len : 0;
    });
    device.SetCheck(CheckOf("sum", 5, 1, 0));  // A6 addr kind cmd n | data | sum
    ServeModel(device, this, false);  // the sum is the last byte
}

// ---------------------------------------------------------------- controller W

void CardW::SetEvent(const CardEvent& e) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_event = e;
}
void CardW::SetReplyLength(size_t n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_len = n;
}

// The request is 64 bytes: 0x17, the function, two zero bytes, the serial little-endian at 4 to 7
// and FF in bytes 8 to 11. The rest is zero.
Bytes CardW::Request(uint32_t serial, uint8_t func) {
    Bytes f(64, 0);
    f[0] = 0x17;
    f[1] = func;
    for (int i = 0; i < 4; i++) f[4 + i] = (uint8_t)(serial >> (8 * i));
    for (int i = 8; i < 12; i++) f[i] = 0xFF;
    return f;
}

Bytes CardW::Answer(const Bytes& q, Fault) {
    if (q.size() != 64 || q[0] != 0x17) return Bytes();
    // q[7] is cast to uint32_t before the shift by 24, so the top byte never lands in the sign bit
    // of an int.
    uint32_t serial = (uint32_t)(q[4] | q[5] << 8 | q[6] << 16 | (uint32_t)q[7] << 24);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (serial != m_serial) return Bytes();
    // The reply echoes the request's function byte and serial bytes whatever the function, so
    // every function gets the swipe record.
    Bytes f(64, 0);
    f[0] = 0x17;
    f[1] = q[1];
    memcpy(&f[4], &q[4], 4);
    const CardEvent& e = m_event;
    // The record index and card are little-endian here, unlike controller T's big-endian card. The
    // time is seven BCD bytes, from century down to second.
    for (int i = 0; i < 4; i++) f[8 + i] = (uint8_t)(e.rec >> (8 * i));
    f[12] = 1;
    f[13] = e.st;
    f[14] = e.door;
    f[15] = 1;
    for (int i = 0; i < 4; i++) f[16 + i] = (uint8_t)(e.card >> (8 * i));
    const int t[7] = {e.year / 100, e.year % 100, e.month, e.day, e.hour, e.minute, e.second};
    for (int i = 0; i < 7; i++) f[20 + i] = Bcd(t[i]);
    f[27] = 0x02;
    // The reply is cut to m_len bytes, at most 64. An m_len of 0 gives an empty answer, and so no
    // reply at all.
    f.resize(m_len < 64 ? m_len : 64);
    return f;
}

void CardW::Serve(Device& device) {
    device.SetFramer(FrameByLength(64));
    ServeModel(device, this, false);
}

// ---------------------------------------------------------------- people counter

void PeopleCounter::SetCounts(int in, int out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_in = in;
    m_out = out;
}
void PeopleCounterDay(PeopleCounter& m, double t, int state) {
    // k counts ten-second steps since the start of the day t falls in, so both counts rise by one
    // every ten seconds and drop back each day: t = 86410 gives k = 1. In alarm, in exceeds out by
    // 430; otherwise by 55.
    const int k = (int)(std::fmod(t, 86400.0) / 10);
    if (state) {
        m.SetCounts(630 + k, 200 + k);
        return;
    }
    const int inside = 55;
    m.SetCounts(200 + k, 200 + k - inside);
}

void PeopleCounter::SetState(const uint8_t st[8]) {
    std::lock_guard<std::mutex> lock(m_mutex);
    memcpy(m_state, st, 8);
}
void PeopleCounter::SetBadXor(bool bad) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_badXor = bad;
}
std::vector<Bytes> PeopleCounter::ClockFrames() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clock;
}

Bytes PeopleCounter::Frame(uint8_t letter, uint16_t addr, const uint8_t data[8]) {
    // The letter's complement sits at byte 2, so 'f' (0x66) gives 0x99. The address is big-endian
    // at bytes 3 and 4, unlike controller A's.
    Bytes f = {0xFA, letter, (uint8_t)(0xFF - letter), (uint8_t)(addr >> 8), (uint8_t)addr};
    for (int i = 0; i < 8; i++) f.push_back(data[i]);
    uint8_t x = 0;
    for (uint8_t b : f) x ^= b;
    f.push_back(x);
    f.push_back(0x0D);
    f.push_back(0x0A);
    return f;
}

Bytes PeopleCounter::Answer(const Bytes& q, Fault fault) {
    if (q.size() != 16 || q[0] != 0xFA) return Bytes();
    // A request must be 16 bytes starting with 0xFA and carry this counter's address. Its XOR and
    // complement bytes are not checked here.
    uint16_t addr = (uint16_t)(q[3] << 8 | q[4]);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (addr != m_addr) return Bytes();
    const bool bad = m_badXor || fault == Fault::BadCheck;
    // f[13] is the XOR byte, after five header bytes and eight data bytes. XOR with 0x21 always
    // changes it.
    auto frame = [&](uint8_t letter, const uint8_t d[8]) {
        Bytes f = Frame(letter, m_addr, d);
        if (bad) f[13] ^= 0x21;
        return f;
    };
    uint8_t d[8] = {0};
    switch (q[1]) {
    case 'a':
        // The clock frame's eight data bytes are recorded, then echoed unchanged in the reply.
        m_clock.push_back(Bytes(q.begin() + 5, q.begin() + 13));
        return frame('a', &q[5]);
    case 'b':
        return frame('b', m_state);
    case 'e': {
        const uint8_t cfg[8] = {1, 2, 3, 4, 8, 0, 20, 0};
        return frame('e', cfg);
    }
    case 'f':
        // The counts go big-endian into data bytes 2-3 (in) and 6-7 (out). Only the low 16 bits of
        // each count are kept.
        d[2] = (uint8_t)(m_in >> 8);
        d[3] = (uint8_t)m_in;
        d[6] = (uint8_t)(m_out >> 8);
        d[7] = (uint8_t)m_out;
        return frame('f', d);
    case 'c': {
        // Twenty records, one an hour back from 2014-03-05 19:00: data bytes from offset 4
        // (year, month, day, hour, minute) then the in and out counts.
        Bytes all;
        for (int i = 0; i < 20; i++) {
            // Each record frame is built by frame and then overwritten at bytes 4 to 12. The XOR
            // is therefore recomputed over bytes 0 to 12, and spoiled again when bad. Record i has
            // hour 19 - i, in count 10 + i and out count 5 + i.
            Bytes f = frame('c', d);
            f[4] = 14;
            f[5] = 3;
            f[6] = 5;
            f[7] = (uint8_t)(19 - i);
            f[8] = 0;
            f[9] = 0;
            f[10] = (uint8_t)(10 + i);
            f[11] = 0;
            f[12] = (uint8_t)(5 + i);
            uint8_t x = 0;
            for (int k = 0; k < 13; k++) x ^= f[k];
            f[13] = bad ? (uint8_t)(x ^ 0x21) : x;
            all.insert(all.end(), f.begin(), f.end());
        }
        // The twenty 16-byte frames go out together as one 320-byte answer.
        return all;
    }
    default:
        return Bytes();
    }
}

void PeopleCounter::Serve(Device& device) {
    device.SetFramer(FrameByLength(16));
    // A reply is read whatever address its bytes 3 and 4 carry.
    FormFaults forms;
    forms.addressOpen = "the-reply-address-is-not-compared";
    device.SetFormFaults(forms);
    device.SetCheck(CheckOf("xor", 5, 1, 2));  // FA letter ~letter addr | data | xor CR LF
    ServeModel(device, this, true);
}

// ---------------------------------------------------------------- RS-485 reader

void Rs485Reader::SetCard(const std::string& card) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_card = card;
}
void Rs485Reader::SetDeviceNumber(int n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devId = n;
}
int Rs485Reader::DeviceNumber() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devId;
}

// Only a nonzero state changes the serial; state 0 leaves the identity as it is.
void AlarmRs485Reader(Rs485ReaderId& m, int state) {
    if (state) m.serial = "40012345";
}

// The XOR text covers every body byte, the leading 0x09 included. Frame("\x09" "A1F") appends "3F"
// (0x09 ^ 0x41 ^ 0x31 ^ 0x46), then CR.
Bytes Rs485Reader::Frame(const std::string& body) {
    Bytes f(body.begin(), body.end());
    std::string x = XorText(f.data(), f.size());
    f.insert(f.end(), x.begin(), x.end());
    f.push_back(0x0D);
    return f;
}

Bytes Rs485Reader::Answer(const Bytes& q, Fault fault) {
    if (q.size() < 7 || q[0] != 0x09 || q[1] != 'A') return Bytes();
    // The two characters before the last byte are compared with the XOR text of everything before
    // them. The last byte, the CR the framer split on, is not examined.
    if (XorText(q.data(), q.size() - 3) != std::string(q.end() - 3, q.end() - 1)) return Bytes();
    std::lock_guard<std::mutex> lock(m_mutex);
    const char digit = (char)('0' + m_addr);
    Bytes f;
    // Serial ('B') and card ('F') queries must be exactly seven bytes long and carry this reader's
    // address digit. The device-number form has 'X' in place of the digit and must carry the
    // serial at bytes 4 to 11.
    if (q.size() == 7 && q[2] == digit && q[3] == 'B') {
        f = Frame(std::string("\x09" "A") + digit + "B" + m_serial);
    } else if (q.size() == 7 && q[2] == digit && q[3] == 'F') {
        // With no card, the reply is 0x09, the digit, 'N' and its XOR text: six bytes and no 'A'.
        // With a card, it carries the eight card characters followed by "1".
        f = m_card.empty() ? Frame(std::string("\x09") + digit + "N")
                           : Frame(std::string("\x09" "A") + digit + "F" + m_card + "1");
    } else if (q[2] == 'X' && q[3] == 'D' && q.size() >= 15 &&
               std::string(q.begin() + 4, q.begin() + 12) == m_serial) {
        // A 16-byte request has one more character after the serial, taken as the new device
        // number. A 15-byte request asks for the current number.
        if (q.size() == 16) {
            m_devId = q[12] - '0';
            f = Frame("\x09" "AXD");
        } else {
            f = Frame(std::string("\x09" "AXD") + (char)('0' + m_devId));
        }
    }
    // The low bit of the last XOR character, just before the CR, is flipped, which always gives a
    // different character.
    if (!f.empty() && fault == Fault::BadCheck) f[f.size() - 2] ^= 0x01;
    return f;
}

void Rs485Reader::Serve(Device& device) {
    device.SetFramer(FrameByTerminator(0x0D));
    // The serial number's reply, whose failure fails the poll, has no length but its check's;
    // only the card reply's is fixed (16 or 6 bytes), and its failure does not fail the poll.
    FormFaults forms;
    forms.lengthOpen = "the-serial-number-reply-has-no-fixed-length";
    device.SetFormFaults(forms);
    device.SetCheck(CheckOf("xor", 4, 2, 1, true));  // 09 'A' addr letter | data | xor text CR
    ServeModel(device, this, true);
}

}  // namespace qxsim
