/*
 * Simulates two single-request UPS protocols and fills the East dialect's replies. SentryUps
 * answers the one byte 0xC0 with a binary frame built from its Readings, and SmartUps answers
 * one-letter queries from a table of CR LF-ended texts. Each class keeps its state under a mutex
 * that its setters and AsResponder share. SetEastUps formats EastFigures into Q1, G1 and G3
 * replies on a Q1Ups, and the Alarm functions set figures or answers to alarm states.
 */
#include "SingleUps.h"

#include <stdio.h>

namespace qxsim {

// ---------------------------------------------------------------- Sentry

void SentryUps::Set(const Readings& r) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_r = r;
}

SentryUps::Readings SentryUps::Get() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_r;
}

void SentryUps::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

Bytes SentryUps::Frame() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Built at least 70 bytes long so every fixed offset up to 69 can be written, then cut to
    // length: with 50, fin, vbatt and tem survive but vout and fout are dropped.
    Bytes f(m_r.length < 70 ? 70 : m_r.length, 0x20);
    f[0] = 0x01;  // never 0: a serial port takes a leading NUL for line noise
    f[1] = m_r.mark;
    // fin is little-endian and vbatt big-endian, so 500 gives F4 01 at 41 and 01 F4 at 43.
    f[41] = (uint8_t)m_r.fin, f[42] = (uint8_t)(m_r.fin >> 8);
    f[43] = (uint8_t)(m_r.vbatt >> 8), f[44] = (uint8_t)m_r.vbatt;
    f[48] = m_r.tem;
    f[59] = m_r.vout[0], f[60] = m_r.vout[1], f[61] = m_r.vout[2];
    f[68] = (uint8_t)m_r.fout, f[69] = (uint8_t)(m_r.fout >> 8);
    f.resize(m_r.length);
    return f;
}

Responder SentryUps::AsResponder() {
    return [this](const Bytes& request, Fault, Reply& reply) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The lock is released before Frame, which takes the same non-recursive mutex itself;
            // calling it inside this block would deadlock.
            if (m_silent || request.size() != 1 || request[0] != 0xC0) return false;
        }
        reply.data = Frame();
        return true;
    };
}

// ---------------------------------------------------------------- Smart

SmartUps::SmartUps() {
    const char* const rows[][2] = {
        {"Y", "SM"},    {"C", "031.5"}, {"Q", "08"},    {"g", "024"},   {"B", "27.40"},
        {"f", "100.0"}, {"L", "220.4"}, {"M", "235.0"}, {"N", "196.0"}, {"O", "220.0"},
        {"F", "50.00"}, {"P", "041.0"}, {"j", "0042:"},
    };
    // Keyed by the first character of each letter string, each answer stored with CR LF appended.
    for (const auto& r : rows) m_answers[r[0][0]] = std::string(r[1]) + "\r\n";
}

// SetRaw stores the bytes as given, so an empty string makes that letter go unanswered.
void SmartUps::SetAnswer(char letter, const std::string& text) { SetRaw(letter, text + "\r\n"); }

void SmartUps::SetRaw(char letter, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers[letter] = bytes;
}

void SmartUps::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

std::string SmartUps::Queries() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queries;
}

int SmartUps::Commands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

Responder SmartUps::AsResponder() {
    return [this](const Bytes& request, Fault, Reply& reply) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (request.size() != 1) return false;
        const char letter = (char)request[0];
        // Every one-byte query is logged, even when silent; 'W' is counted as a command and never
        // answered.
        m_queries += letter;
        if (letter == 'W') {
            m_commands++;
            return false;
        }
        auto it = m_answers.find(letter);
        if (m_silent || it == m_answers.end() || it->second.empty()) return false;
        reply.data.assign(it->second.begin(), it->second.end());
        return true;
    };
}

// ---------------------------------------------------------------- alarm states

void AlarmSentryUps(SentryUps::Readings& r, int state) {
    // Changes only the readings passed in; Set must lay them again, and states other than 1 leave
    // them alone.
    if (state != 1) return;
    r.fin = 0;
    r.vbatt = 196;
    r.tem = 45;
}

// State 2 changes only the Q answer; state 1 rewrites eight answers, each gaining CR LF through
// SetAnswer.
void AlarmSmartUps(SmartUps& ups, int state) {
    if (state == 2) {
        ups.SetAnswer('Q', "88");
        return;
    }
    if (state != 1) return;
    const char* const rows[][2] = {
        {"C", "045.5"}, {"Q", "70"},    {"B", "20.10"}, {"f", "012.0"},
        {"L", "000.0"}, {"O", "220.0"}, {"P", "105.0"}, {"j", "0003:"},
    };
    for (const auto& r : rows) ups.SetAnswer(r[0][0], r[1]);
}

// ---------------------------------------------------------------- East

void SetEastUps(Q1Ups& ups, const EastFigures& f) {
    Q1Status q;
    q.vin = f.vin;
    q.vfault = 0.0;
    q.vout = f.vout;
    q.load = f.load;
    q.hz = f.hz;
    // The battery voltage goes into the per-cell field of the Q1 line, and the input fault voltage
    // is always 0.
    q.vcell = f.vbatt;
    q.tem = f.tem;
    q.bits = f.bits;
    ups.SetReply("Q1", q.Text());
    char line[128];
    snprintf(line, sizeof line, "!000 %05.1f %05.1f 2.5 000 000 000 %04.1f\r", f.pbatt, f.mbatt,
             f.fout);
    ups.SetReply("G1", line);
    snprintf(line, sizeof line, "!000 %05.1f %05.1f 1.0 2.0 3.0 000 000 000 000 000 %03d\r",
             f.vin2, f.vin3, f.loadG3);
    ups.SetReply("G3", line);
}

// The bits string is replaced whole rather than merged, with b0 kept set in both states; other
// states leave f unchanged.
void AlarmEastUps(EastFigures& f, int state) {
    if (state == 1) {
        f.vin = f.vin2 = f.vin3 = 0.0;
        f.hz = 0.0;
        f.vout = 220.0;
        f.load = f.loadG3 = 45;
        f.vbatt = 21.0;
        f.tem = 42.0;
        f.pbatt = 8.0;
        f.mbatt = 2.0;
        f.bits = "11000001";  // mains failed, battery low
    } else if (state == 2) {
        f.vout = f.vin;
        f.load = f.loadG3 = 95;
        f.tem = 45.0;
        f.bits = "00110001";  // on bypass, UPS failed
    }
}

}  // namespace qxsim
