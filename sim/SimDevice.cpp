#include "SimDevice.h"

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
CheckLayout ModbusAsciiCheck() { return CheckOf("lrc", 7, 2, 2, true); }
CheckLayout YdtCheck() { return CheckOf("sum", 13, 4, 1, true); }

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

bool SpoilData(Bytes& reply, const CheckLayout& c, long at) {
    if (!c.name || reply.size() <= c.head + c.tail) return false;
    const size_t n = reply.size() - c.head - c.tail;
    size_t i = at >= 0 ? std::min((size_t)at, n - 1) : n / 2;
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
    int delay, splitGap, late;
    size_t shortLength, place;
    CheckLayout check;
    FormFaults forms;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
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
        if (m_faultCount > 0 && --m_faultCount == 0) m_fault = Fault::None;
        if (m_faultCount < 0 && m_faultRequest && place != m_faultRequest) fault = Fault::None;
        delay = m_delayMs;
        splitGap = m_splitGapMs;
        check = m_check;
        shortLength = m_shortLength;
        late = m_latenessMs;
    }
    Reply reply;
    // A refused request is not taken in at all: no model sees it.
    bool answered = !(refused && refused(request)) && responder && responder(request, fault, reply);
    // Logged once the model has taken it in, so that a test woken by WaitRequests sees what
    // the request did to the model (a command it records, a setting it changed).
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.Add(request);
        if (answered && fault != Fault::None) ++m_faulted;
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
            if (data.size() >= 2) {
                // Inside the data: a third into it, at an odd place (inside a register, a hex
                // pair, a number), never at a record's edge the protocol marks; without a
                // layout at the half.
                size_t cut = 0;
                if (check.name && data.size() > check.head + check.tail + 1) {
                    const size_t n = data.size() - check.head - check.tail;
                    cut = check.head + (n / 3 | 1);
                }
                if (!cut) cut = data.size() / 2;
                cut = std::min(cut, data.size() - 1);
                out.push_back(Chunk{delay, Bytes(data.begin(), data.begin() + (ptrdiff_t)cut)});
                out.push_back(Chunk{splitGap, Bytes(data.begin() + (ptrdiff_t)cut, data.end())});
                return out;
            }
            break;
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
        case Fault::Noise:
            SpoilData(data, check);
            break;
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
