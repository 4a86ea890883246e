#include "SimDevice.h"

#include "SimStream.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>

namespace qxsim {

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

Bytes Hex(const char* text) {
    Bytes out;
    if (!text) return out;
    int high = -1;
    for (const char* p = text; *p; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '\n') continue;
        int d = HexDigit(*p);
        if (d < 0) break;
        if (high < 0) {
            high = d;
        } else {
            out.push_back((uint8_t)(high << 4 | d));
            high = -1;
        }
    }
    return out;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string ToHex(const Bytes& bytes) {
    std::string out;
    char two[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        snprintf(two, sizeof(two), "%02X", bytes[i]);
        if (i) out += ' ';
        out += two;
    }
    return out;
}

Framer FrameByTerminator(uint8_t last) {
    return [last](const uint8_t* data, size_t size) -> size_t {
        const void* p = memchr(data, last, size);
        return p ? (size_t)((const uint8_t*)p - data) + 1 : 0;
    };
}

Framer FrameByLength(size_t length) {
    return [length](const uint8_t*, size_t size) -> size_t { return size >= length ? length : 0; };
}

RequestMatch StartsWith(const Bytes& prefix) {
    return [prefix](const Bytes& request) {
        return request.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), request.begin());
    };
}

RequestMatch StartsWith(const std::string& prefix) { return StartsWith(Text(prefix)); }

// ---------------------------------------------------------------- checks

CheckLayout CheckOf(const char* name, size_t head, size_t len, size_t after, bool text) {
    CheckLayout c;
    c.name = name;
    c.head = head;
    c.tail = len + after;
    c.checkLen = len;
    c.after = after;
    c.text = text;
    return c;
}

CheckLayout ModbusRtuCheck() { return CheckOf("crc16", 3, 2, 0); }
CheckLayout ModbusAsciiCheck() {
    CheckLayout c = CheckOf("lrc", 7, 2, 2, true);
    c.hex = true;
    return c;
}
CheckLayout YdtCheck() {
    CheckLayout c = CheckOf("sum", 13, 4, 1, true);
    c.hex = true;
    return c;
}

namespace {
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsHex(uint8_t c) { return HexDigit((char)c) >= 0; }

// Another character of the same class: a digit another digit, a hex letter another hex letter
// of its case.
uint8_t OtherChar(uint8_t c) {
    if (IsDigit(c)) return c == '9' ? '0' : (uint8_t)(c + 1);
    if (c >= 'A' && c <= 'F') return c == 'F' ? 'A' : (uint8_t)(c + 1);
    if (c >= 'a' && c <= 'f') return c == 'f' ? 'a' : (uint8_t)(c + 1);
    return c;
}
}  // namespace

void CheckPart(size_t len, size_t turn, size_t* from, size_t* to) {
    *from = len < 2 || turn % 2 == 0 ? len / 2 : 0;
    *to = len < 2 || turn % 2 == 0 ? len : len / 2;
}

bool SpoilCheck(Bytes& reply, const CheckLayout& c, size_t turn) {
    if (!c.name || c.checkLen == 0 || reply.size() < c.checkLen + c.after) return false;
    size_t from, to;
    CheckPart(c.checkLen, turn, &from, &to);
    const size_t at = reply.size() - c.after - c.checkLen;
    for (size_t i = from; i < to; i++) {
        uint8_t& b = reply[at + i];
        if (c.text && IsHex(b)) b = OtherChar(b);
        else b ^= 0xFF;
    }
    return true;
}

namespace {
// A character's other value of its class: a hex digit of hex data its complement (every bit of
// its nibble changed; a letter stays in its case where the complement is a letter), a decimal
// digit 9 - d, a hex letter of decimal text its mirror (A-F, B-E, C-D); `alt` from 1 picks
// another value of the class instead (of hex, the nibble with bits of `alt` kept, so that most
// still change), or the character itself where the class has no more. Anything else is left
// as it is.
uint8_t ComplementChar(uint8_t c, bool hex, int alt) {
    const bool digit = IsDigit(c), upper = c >= 'A' && c <= 'F', lower = c >= 'a' && c <= 'f';
    if (!digit && !upper && !lower) return c;
    if (hex) {
        if (alt >= 15) return c;
        const int v = HexDigit((char)c);
        const int w = v ^ (15 ^ alt);
        if (w < 10) return (uint8_t)('0' + w);
        return (uint8_t)((lower ? 'a' : 'A') + w - 10);
    }
    if (digit) return alt >= 10 ? c : (uint8_t)('0' + (alt ? (c - '0' + alt) % 10 : 9 - (c - '0')));
    const char base = upper ? 'A' : 'a';
    return alt >= 6 ? c : (uint8_t)(base + (alt ? (c - base + alt) % 6 : 5 - (c - base)));
}

// A byte's other value: its complement, or from `alt` 1 on the complement with the bits of
// `alt` kept (the byte itself once none is left).
uint8_t ComplementByte(uint8_t b, int alt) { return alt >= 255 ? b : (uint8_t)(b ^ (0xFF ^ alt)); }

// Whether changes to the data cancel in a common check: the sum of the bytes (mod 256), their
// XOR, and for hex data the sum and XOR of the bytes its pairs carry (an LRC's).
bool ChangesCancel(const Bytes& was, const Bytes& now, const CheckLayout& c) {
    unsigned sum = 0, x = 0, pairSum = 0, pairX = 0;
    for (size_t i = c.head; i + c.tail < now.size(); i++) {
        sum += (unsigned)(now[i] - was[i]);
        x ^= (unsigned)(now[i] ^ was[i]);
    }
    if (c.hex) {
        for (size_t i = c.head; i + 1 + c.tail < now.size(); i += 2) {
            const int a = HexDigit((char)was[i]), b = HexDigit((char)was[i + 1]);
            const int p = HexDigit((char)now[i]), q = HexDigit((char)now[i + 1]);
            if (a < 0 || b < 0 || p < 0 || q < 0) continue;
            pairSum += (unsigned)((p << 4 | q) - (a << 4 | b));
            pairX ^= (unsigned)((p << 4 | q) ^ (a << 4 | b));
        }
        if ((pairSum & 0xFF) == 0 || pairX == 0) return true;
    }
    return (sum & 0xFF) == 0 || x == 0;
}
}  // namespace

bool SpoilData(Bytes& reply, const CheckLayout& c, long at) {
    if (!c.name || reply.size() <= c.head + c.tail) return false;
    const size_t n = reply.size() - c.head - c.tail;
    if (at >= 0) {
        const size_t i = std::min((size_t)at, n - 1);
        if (!c.text) {
            reply[c.head + i] ^= 0x01;
            return true;
        }
        // The digit nearest the chosen place (a value, not a separator or a sign).
        for (size_t d = 0; d < n; d++) {
            for (long j : {(long)i + (long)d, (long)i - (long)d}) {
                if (j < 0 || (size_t)j >= n) continue;
                uint8_t& b = reply[c.head + (size_t)j];
                if (IsDigit(b) || IsHex(b)) {
                    b = OtherChar(b);
                    return true;
                }
            }
        }
        return false;
    }
    // Every byte of the data: a byte its complement, a character another of its class.
    const Bytes was = reply;
    std::vector<size_t> changed;
    for (size_t i = c.head; i < c.head + n; i++) {
        uint8_t& b = reply[i];
        const uint8_t other = c.text ? ComplementChar(b, c.hex, 0) : ComplementByte(b, 0);
        if (other != b) changed.push_back(i);
        b = other;
    }
    if (changed.empty()) return false;
    // Changes that cancel in a sum or an XOR: one byte, from the last on, changed otherwise.
    for (size_t k = changed.size(); k-- > 0 && ChangesCancel(was, reply, c);) {
        const size_t i = changed[k];
        for (int alt = 1; alt < 256 && ChangesCancel(was, reply, c); alt++) {
            const uint8_t other = c.text ? ComplementChar(was[i], c.hex, alt) : ComplementByte(was[i], alt);
            reply[i] = other != was[i] ? other : reply[i];
        }
        if (ChangesCancel(was, reply, c)) reply[i] = c.text ? ComplementChar(was[i], c.hex, 0) : ComplementByte(was[i], 0);
    }
    return true;
}

// ---------------------------------------------------------------- Table

Table& Table::Add(const Bytes& request, const Bytes& answer, int delayMs) {
    m_rows.push_back(Row{request, answer, delayMs});
    return *this;
}

Table& Table::Add(const std::string& request, const std::string& answer, int delayMs) {
    return Add(Text(request), Text(answer), delayMs);
}

Table& Table::Otherwise(const Bytes& answer) {
    m_hasOtherwise = true;
    m_otherwise = answer;
    return *this;
}

Responder Table::AsResponder() const {
    Table copy = *this;
    return [copy](const Bytes& request, Fault, Reply& reply) {
        for (const Row& row : copy.m_rows) {
            if (row.request == request) {
                reply.data = row.answer;
                reply.delayMs = row.delayMs;
                return true;
            }
        }
        if (!copy.m_hasOtherwise) return false;
        reply.data = copy.m_otherwise;
        return true;
    };
}

// ---------------------------------------------------------------- Device

Device::Device() {}
Device::~Device() {}

void Device::SetResponder(Responder responder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_responder = std::move(responder);
}

void Device::SetFramer(Framer framer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_framer = std::move(framer);
}

void Device::SetIdleGap(int ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idleGapMs = ms > 0 ? ms : 1;
}

void Device::SetDelay(int ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delayMs = ms > 0 ? ms : 0;
}

void Device::SetSplitGap(int ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_splitGapMs = ms > 0 ? ms : 0;
}

void Device::SetCutLate(int ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cutLateMs = ms > 0 ? ms : 0;
}

void Device::SetCheck(const CheckLayout& layout) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_check = layout;
}

CheckLayout Device::Check() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_check;
}

void Device::SetFormFaults(const FormFaults& forms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (forms.addressOpen) m_forms.addressOpen = forms.addressOpen;
    if (forms.lengthOpen) m_forms.lengthOpen = forms.lengthOpen;
    if (forms.otherUnit) m_forms.otherUnit = forms.otherUnit, m_forms.addressOpen = nullptr;
    if (forms.badLength) m_forms.badLength = forms.badLength, m_forms.lengthOpen = nullptr;
    if (forms.otherFunction) m_forms.otherFunction = forms.otherFunction;
    if (forms.badLengthCheck) m_forms.badLengthCheck = forms.badLengthCheck;
}

FormFaults Device::Forms() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_forms;
}

void Device::SetShortLength(size_t n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shortLength = n;
}

void Device::SetEndBytes(const Bytes& ends) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ends = ends;
}

Bytes Device::EndBytes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ends;
}

void Device::SetLateness(int ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_latenessMs = ms > 0 ? ms : 0;
}

void Device::Refuse(RequestMatch match) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refused = std::move(match);
}

void Device::InjectFault(Fault fault, int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fault = count == 0 ? Fault::None : fault;
    m_faultCount = count;
}

void Device::SetFaultOnRequest(size_t k) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faultRequest = k;
}

size_t Device::DistinctRequests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_distinct.size();
}

size_t Device::FaultedCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_faulted;
}

size_t Device::SparedCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_spared;
}

void Device::ClearFaults() { InjectFault(Fault::None, 0); }

size_t Device::RequestCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.Total();
}

std::vector<Bytes> Device::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.Items();
}

Bytes Device::LastRequest() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.Empty() ? Bytes() : m_requests.Last();
}

size_t Device::AnswerCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_answers;
}

void Device::ClearLog() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.Clear();
    m_answers = 0;
}

bool Device::WaitRequests(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_requests.Total() >= count; });
}

bool Device::WaitAnswers(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_answers >= count; });
}

int Device::IdleGap() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_idleGapMs;
}

bool Device::HasFramer() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return (bool)m_framer;
}

void Device::Feed(Bytes& pending, std::vector<std::vector<Chunk>>& answers) {
    for (;;) {
        Framer framer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            framer = m_framer;
        }
        if (!framer || pending.empty()) return;
        size_t n = framer(pending.data(), pending.size());
        if (n == 0) return;
        n = std::min(n, pending.size());
        Bytes request(pending.begin(), pending.begin() + (ptrdiff_t)n);
        pending.erase(pending.begin(), pending.begin() + (ptrdiff_t)n);
        answers.push_back(Answer(request));
    }
}

void Device::Quiet(Bytes& pending, std::vector<std::vector<Chunk>>& answers) {
    if (pending.empty()) return;
    if (HasFramer()) {
        pending.clear();  // a request the framer could not complete
        return;
    }
    Bytes request;
    request.swap(pending);
    answers.push_back(Answer(request));
}

std::vector<Chunk> Device::Answer(const Bytes& request) {
    Responder responder;
    RequestMatch refused;
    Fault fault;
    int delay, splitGap, late, cutLate;
    bool splitLast = false;
    size_t shortLength, place;
    CheckLayout check;
    FormFaults forms;
    Bytes ends;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A unit still sending a reply that broke off (CutLate) does not hear a request sent
        // over it, as on a half-duplex line: it is logged, and neither answered nor numbered.
        if (NowMs() < m_busyUntilMs) {
            m_requests.Add(request);
            m_changed.notify_all();
            return {};
        }
        responder = m_responder;
        forms = m_forms;
        refused = m_refused;
        // The request's place among the distinct ones answered (1 on), numbered as each is
        // first answered; a new one takes the next place, which it keeps once answered.
        place = 0;
        for (size_t i = 0; i < m_distinct.size() && !place; i++)
            if (m_distinct[i] == request) place = i + 1;
        if (!place) place = m_distinct.size() + 1;
        fault = m_fault;
        if (m_faultRequest && place != m_faultRequest && m_faultCount != 0) fault = Fault::None;
        else if (m_faultCount > 0 && --m_faultCount == 0) m_fault = Fault::None;
        delay = m_delayMs;
        splitGap = m_splitGapMs;
        cutLate = m_cutLateMs;
        if (fault == Fault::Split && place <= kMaxDistinct) {
            if (m_splitLast.size() < place) m_splitLast.resize(place, false);
            splitLast = m_splitLast[place - 1];
            m_splitLast[place - 1] = !splitLast;
        }
        check = m_check;
        shortLength = m_shortLength;
        ends = m_ends;
        late = m_latenessMs;
    }
    if (fault == Fault::Zero) {
        // A dead unit: its line driver's turnaround byte answers every request.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.Add(request);
            ++m_faulted;
        }
        m_changed.notify_all();
        return std::vector<Chunk>{Chunk{delay + late, Bytes{0x00}}};
    }
    Reply reply;
    // A refused request is not taken in at all: no model sees it.
    bool answered = !(refused && refused(request)) && responder && responder(request, fault, reply);
    // Logged once the model has taken it in, so that a test woken by WaitRequests sees what
    // the request did to the model (a command it records, a setting it changed).
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.Add(request);
        // EndSplit and a Noise of the device's own count once laid: a reply may give them no place.
        const bool laidLater = fault == Fault::EndSplit || (fault == Fault::Noise && !reply.faultDone);
        if (answered && fault != Fault::None && !laidLater) ++m_faulted;
        if (answered && place > m_distinct.size() && m_distinct.size() < kMaxDistinct) m_distinct.push_back(request);
    }
    m_changed.notify_all();

    std::vector<Chunk> out;
    if (!answered) return out;
    if (reply.delayMs >= 0) delay = reply.delayMs;
    delay += late;
    Bytes& data = reply.data;
    if (!reply.faultDone) {
        switch (fault) {
        case Fault::Silence:
            return out;
        case Fault::Short:
            if (!data.empty()) {
                size_t n = shortLength ? shortLength : data.size() / 2;
                data.resize(std::min(n, data.size() - 1));
            }
            break;
        case Fault::Garbage: {
            size_t n = data.empty() ? 8 : data.size();
            std::lock_guard<std::mutex> lock(m_mutex);
            data.resize(n);
            for (size_t i = 0; i < n; ++i) {
                m_noise ^= m_noise << 13;
                m_noise ^= m_noise >> 17;
                m_noise ^= m_noise << 5;
                data[i] = (uint8_t)(m_noise >> 24);
            }
            break;
        }
        case Fault::Split:
        case Fault::CutLate:
            if (data.size() >= 2) {
                // Inside the data: a third into it, at an odd place (inside a register, a hex
                // pair, a number), never at a record's edge the protocol marks; without a
                // layout at the half. In turn right before the last byte (a split): a reader
                // that takes the reply as whole one byte early has it then.
                size_t cut = 0;
                if (check.name && data.size() > check.head + check.tail + 1) {
                    const size_t n = data.size() - check.head - check.tail;
                    cut = check.head + (n / 3 | 1);
                }
                if (!cut) cut = data.size() / 2;
                if (splitLast) cut = data.size() - 1;
                cut = std::min(cut, data.size() - 1);
                // The rest of a reply broken off comes after the request's wait.
                const int rest = fault == Fault::CutLate ? std::max(cutLate - delay, splitGap) : splitGap;
                if (fault == Fault::CutLate) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_busyUntilMs = NowMs() + std::max(delay, 0) + rest;
                }
                out.push_back(Chunk{delay, Bytes(data.begin(), data.begin() + (ptrdiff_t)cut)});
                out.push_back(Chunk{rest, Bytes(data.begin() + (ptrdiff_t)cut, data.end())});
                return out;
            }
            break;
        case Fault::EndSplit: {
            // Right after each byte inside the reply that its form could end at (not its last):
            // a piece that looks whole where a reader ends at that byte, the rest a gap later.
            size_t from = 0;
            for (size_t i = 0; i + 1 < data.size(); i++) {
                if (std::find(ends.begin(), ends.end(), data[i]) == ends.end()) continue;
                out.push_back(Chunk{out.empty() ? delay : splitGap,
                                    Bytes(data.begin() + (ptrdiff_t)from, data.begin() + (ptrdiff_t)i + 1)});
                from = i + 1;
            }
            if (out.empty()) break;
            out.push_back(Chunk{splitGap, Bytes(data.begin() + (ptrdiff_t)from, data.end())});
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_faulted;
            }
            return out;
        }
        case Fault::BadCheck:
            // A reply too short for the layout's check (an acknowledgement byte) carries none.
            if (!check.name && !data.empty()) {
                data.back() ^= 0xFF;
            } else {
                size_t turn;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    turn = m_badChecks++;
                }
                SpoilCheck(data, check, turn);
            }
            break;
        case Fault::Noise: {
            // A reply without data (an acknowledgement, a frame of no INFO) has no byte to change.
            const bool laid = SpoilData(data, check);
            std::lock_guard<std::mutex> lock(m_mutex);
            ++(laid ? m_faulted : m_spared);
            break;
        }
        case Fault::OtherUnit:
            if (forms.otherUnit && !data.empty()) forms.otherUnit(request, data);
            break;
        case Fault::BadLength:
            if (forms.badLength && !data.empty()) forms.badLength(request, data);
            break;
        case Fault::OtherFunction:
            if (forms.otherFunction && !data.empty()) forms.otherFunction(request, data);
            break;
        case Fault::BadLengthCheck:
            if (forms.badLengthCheck && !data.empty()) forms.badLengthCheck(request, data);
            break;
        default:
            break;
        }
    }
    if (data.empty()) return out;
    out.push_back(Chunk{delay, data});
    return out;
}

void Device::NoteAnswered() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_answers;
    }
    m_changed.notify_all();
}

}  // namespace qxsim
