/*
 * Simulates Q1-family UPS units as line-based ASCII devices. The constructor presets a reply table
 * for each dialect. Feed gathers bytes into CR-ended lines and passes each one to Answer, which
 * records the line, swallows the reply-less commands and looks up the rest in the table.
 * AsResponder runs Feed under the same mutex the locked setters and getters take. The status
 * structs format their figures with snprintf, and the struct Alarm functions change only figures,
 * so the text must be formatted and laid again through SetReply.
 */
#include "Q1Ups.h"

#include <ctype.h>
#include <stdio.h>

namespace qxsim {

namespace {

// Cuts to n characters or pads with blanks to exactly n, so a maker "ACME POWER" (10 characters)
// fills its 15-wide field with five trailing blanks.
std::string Pad(const std::string& s, size_t n) {
    std::string t = s.substr(0, n);
    t.resize(n, ' ');
    return t;
}

// Only these forms count: "T05" is a command, but "T5" and "T123" are not, so they fall through to
// the reply table and are met with silence unless a reply is set for them.
bool IsCommand(const std::string& line) {
    if (line == "Q" || line == "T" || line == "TL" || line == "CT") return true;
    return line.size() == 3 && line[0] == 'T' && isdigit((unsigned char)line[1]) &&
           isdigit((unsigned char)line[2]);
}

}  // namespace

Q1Ups::Q1Ups(Dialect dialect) {
    switch (dialect) {
    case kDefault:
        replies["Q1"] = "(230.0 000.0 229.5 012 50.0 2.25 30.0 00001001\r";
        // A copy made at construction, so a later change to replies["Q1"] leaves Q6 as it was.
        replies["Q6"] = replies["Q1"];
        replies["QGS"] = "(231.0 50.1 229.0 50.0 000.0 015 000.0 000.0 2.27 000.0 31.0 HL00000000\r";
        replies["Q2"] = "(230.0 231.5 232.0\r";
        replies["F"] = "#220.0 004 024.0 50.0\r";
        replies["I"] = Ident("ACME POWER", "QX-1000", "V2.10");
        break;
    case kEast:
        replies["Q1"] = "(230.0 000.0 229.5 012 50.0 27.5 30.0 00000000\r";
        replies["G1"] = "!000 095 045 2.5 000 000 000 50.1\r";
        replies["G3"] = "!000 231.0 232.0 1.0 2.0 3.0 000 000 000 000 000 035\r";
        replies["F"] = "#220.0 004 024.0 50.0\r";
        replies["I"] = Ident("EAST", "EA8610", "V1.0");
        break;
    case kGxgd:
        replies["Q1"] = "(230.0 000.0 230.0 012 50.0 2.25 30.0 00000001\r";
        replies["Q6"] = replies["Q1"];
        break;
    case kSantak:
        // Every token ends in a blank but the status closing a Q3GS line.
        replies["Q2"] =
            "(220.0 221.0 219.0 000.0 220.0 000.0 000.0 012 040 000 50.0 27.4 30.0 00001000 01.2 100 \r";
        replies["Q6"] = "(220.0 221.0 219.0 50.0 220.0 000.0 000.0 50 012 040 000 27.4 000 045 100 \r";
        replies["WA"] = "(231.0 232.0 00010000\r";
        replies["Q3GS"] =
            "(220.0 221.0 219.0 50.0 220.0 000.0 000.0 50 012 040 000 1 2 3 27.4 0 00001001\r";
        replies["QA"] =
            "(220.0 221.0 219.0 000.0 220.0 000.0 000.0 012 040 000 50.0 27.4 1 2 00001000 01.2 100 \r";
        break;
    case kNmyg:
        // Flags: fault, bypass, mains failure, battery low, discharging.
        replies["RS"] = "(0 0 0 0 0\r";
        // Input A B C, output A B C, load A B C, temperature, input frequency, battery
        // voltage, thirteenth value.
        replies["RD"] = "(220.1 221.0 219.8 220.0 220.2 219.9 35.0 30.1 28.7 26.5 50.0 272.0 45.0\r";
        replies["RN"] = "(0\r";
        break;
    }
}

// The fields are fixed-width whatever the input, so every reply is 1 + 15 + 1 + 10 + 1 + 10 + 1 =
// 39 characters.
std::string Q1Ups::Ident(const std::string& maker, const std::string& model,
                         const std::string& version) {
    return "#" + Pad(maker, 15) + " " + Pad(model, 10) + " " + Pad(version, 10) + "\r";
}

// The line is recorded before anything else, so commands and requests made while silent still show
// in requests.
std::string Q1Ups::Answer(const std::string& line) {
    requests.push_back(line);
    if (IsCommand(line)) {
        commands.push_back(line);
        return "";
    }
    // Silence suppresses only replies: commands above are still collected, and every line is still
    // logged.
    if (silent) return "";
    auto it = replies.find(line);
    return it == replies.end() ? "" : it->second;
}

// m_pending carries a partial line across calls, so a request split over two reads is answered
// once its CR arrives; "Q1\r\nF\r" returns the Q1 and F replies concatenated.
std::string Q1Ups::Feed(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        // An LF that arrives after other bytes of a line is kept as part of that line.
        if (c == '\n' && m_pending.empty()) continue;  // the LF of a CR LF pair
        if (c != '\r') {
            m_pending.push_back(c);
            continue;
        }
        // A lone CR passes an empty line, which is logged as a request and usually finds no reply.
        out += Answer(m_pending);
        m_pending.clear();
    }
    return out;
}

}  // namespace qxsim

namespace qxsim {

// The lambda captures this, so the Q1Ups must outlive the responder; Feed and Answer take no lock
// of their own, hence the lock here, held only around Feed.
Responder Q1Ups::AsResponder() {
    return [this](const Bytes& request, Fault, Reply& reply) {
        std::string answer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            answer = Feed(std::string(request.begin(), request.end()));
        }
        if (answer.empty()) return false;
        reply.data.assign(answer.begin(), answer.end());
        return true;
    };
}

void Q1Ups::SetReply(const std::string& request, const std::string& reply) {
    std::lock_guard<std::mutex> lock(m_mutex);
    replies[request] = reply;
}

void Q1Ups::SetSilent(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    silent = on;
}

std::vector<std::string> Q1Ups::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return requests;
}

std::vector<std::string> Q1Ups::Commands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return commands;
}

}  // namespace qxsim

namespace qxsim {

// With the defaults this gives "(230.0 000.0 229.5 012 50.0 2.25 30.0 00001001\r": %05.1f turns
// 0.0 into "000.0", %03d turns 12 into "012", and %.8s cuts the bits to eight.
std::string Q1Status::Text() const {
    char reply[96];
    snprintf(reply, sizeof reply, "(%05.1f %05.1f %05.1f %03d %04.1f %4.2f %04.1f %.8s\r", vin, vfault,
             vout, load, hz, vcell, tem, bits.c_str());
    return reply;
}

namespace {

// Sets the status bits named "1" in `faults` (b7 first), keeping the unit's own.
void SetBits(std::string& bits, const char* faults) {
    // The resize pads a short string with '0' and cuts a long one to eight; bits are only ever
    // set, so "00001001" with "11000000" becomes "11001001".
    bits.resize(8, '0');
    for (size_t i = 0; i < 8 && faults[i]; i++)
        if (faults[i] == '1') bits[i] = '1';
}

}  // namespace

void AlarmQ1Status(Q1Status& s, int state) {
    if (state == 1) {
        s.vin = 0.0;
        s.vfault = 0.0;
        s.vout = 220.0;
        s.load = 45;
        s.vcell = 1.75;
        s.tem = 42.0;
        SetBits(s.bits, "11000000");
    } else if (state == 2) {
        // Copied before the bits change, so the output follows whatever input voltage the status
        // already holds.
        s.vout = s.vin;
        s.load = 95;
        s.tem = 45.0;
        SetBits(s.bits, "00110000");
    }
}

// Its Text equals the kGxgd preset Q1 line, "(230.0 000.0 230.0 012 50.0 2.25 30.0 00000001\r".
Q1Status GxgdStatus() {
    Q1Status s;
    s.vout = 230.0;
    s.bits = "00000001";
    return s;
}

// Type and bits are joined without a blank, "10" and "00000001" giving "1000000001"; %05.1f turns
// iout 4.2 into "004.2" and %05.2f turns vcell 2.27 into "02.27".
std::string QgsStatus::Text() const {
    char reply[128];
    snprintf(reply, sizeof reply,
             "(%05.1f %04.1f %05.1f %04.1f %05.1f %03d %05.1f %05.1f %05.2f %05.1f %05.1f %.2s%.8s\r",
             vin, fin, vout, fout, iout, load, pbus, nbus, vcell, nbatt, tem, type.c_str(),
             bits.c_str());
    return reply;
}

void AlarmQgsStatus(QgsStatus& s, int state) {
    if (state == 1) {
        s.vin = 0.0;
        s.fin = 0.0;
        s.vout = 220.0;
        s.load = 45;
        s.iout = 12.5;
        s.vcell = 1.75;
        s.nbatt = 210.0;
        s.tem = 42.0;
        SetBits(s.bits, "11000000");
    } else if (state == 2) {
        s.vout = s.vin;
        s.load = 95;
        s.iout = 26.5;
        s.tem = 45.0;
        SetBits(s.bits, "00110000");
    }
}

// Each variant lays only its own lines, leaving the other presets of the reply table untouched;
// the forms whose template puts a blank before CR carry one there.
void SetSantakUps(Q1Ups& ups, const SantakStatus& s, int variant) {
    char line[256];
    switch (variant) {
    case 0:
        snprintf(line, sizeof line,
                 "(%05.1f %05.1f %05.1f %05.1f %05.1f %05.1f %05.1f %03d %03d %03d %04.1f %05.1f "
                 "%04.1f %.8s %04.1f %03d \r",
                 s.vin[0], s.vin[1], s.vin[2], s.vfault, s.vout[0], s.vout[1], s.vout[2],
                 s.iout[0], s.iout[1], s.iout[2], s.fout, s.vbatt, s.tem, s.bits.c_str(), s.hours,
                 s.pbatt);
        ups.SetReply("Q2", line);
        break;
    case 1:
        snprintf(line, sizeof line,
                 "(%05.1f %05.1f %05.1f %04.1f %05.1f %05.1f %05.1f %02d %03d %03d %03d %05.1f "
                 "%03d %03d %03d \r",
                 s.vin[0], s.vin[1], s.vin[2], s.fin, s.vout[0], s.vout[1], s.vout[2],
                 (int)(s.fout + 0.5), s.iout[0], s.iout[1], s.iout[2], s.vbatt, 0, s.minutes,
                 s.pbatt);
        ups.SetReply("Q6", line);
        snprintf(line, sizeof line, "(%05.1f %05.1f %.8s\r", s.vout[0], s.vin[0],
                 s.bits.c_str());
        ups.SetReply("WA", line);
        break;
    case 2:
        snprintf(line, sizeof line,
                 "(%05.1f %05.1f %05.1f %04.1f %05.1f %05.1f %05.1f %02d %03d %03d %03d 1 2 3 "
                 "%05.1f 0 %.8s\r",
                 s.vin[0], s.vin[1], s.vin[2], s.fin, s.vout[0], s.vout[1], s.vout[2],
                 (int)(s.fout + 0.5), s.iout[0], s.iout[1], s.iout[2], s.vbatt, s.bits.c_str());
        ups.SetReply("Q3GS", line);
        break;
    case 3:
        snprintf(line, sizeof line,
                 "(%05.1f %05.1f %05.1f %05.1f %05.1f %05.1f %05.1f %03d %03d %03d %04.1f %05.1f "
                 "1 2 %.8s %04.1f %03d \r",
                 s.vin[0], s.vin[1], s.vin[2], s.vfault, s.vout[0], s.vout[1], s.vout[2],
                 s.iout[0], s.iout[1], s.iout[2], s.fout, s.vbatt, s.bits.c_str(), s.hours,
                 s.pbatt);
        ups.SetReply("QA", line);
        break;
    // Any variant outside 0 to 3, such as 4 or -1, lands here.
    default:
        snprintf(line, sizeof line,
                 "(%05.1f %05.1f %05.1f %05.1f %05.1f %05.1f %05.1f %03d %03d %03d %05.1f \r",
                 s.vin[0], s.vin[1], s.vin[2], s.vfault, s.vout[0], s.vout[1], s.vout[2],
                 s.iout[0], s.iout[1], s.iout[2], s.vbatt);
        ups.SetReply("Q2", line);
        break;
    }
}

// Changes the struct only; SetSantakUps must be called again for the replies to change, and output
// voltages are left as they were in both states.
void AlarmSantakStatus(SantakStatus& s, int state) {
    if (state == 1) {
        for (double& v : s.vin) v = 0.0;
        s.fin = 0.0;
        s.vbatt = 196.0;
        s.hours = 0.1;
        s.minutes = 4;
        s.pbatt = 8;
        SetBits(s.bits, "11000000");
    } else if (state == 2) {
        s.iout[0] = 43;
        s.tem = 45.0;
        SetBits(s.bits, "00110000");
    }
}

// Writes the replies directly and leaves RN alone; in state 2 the output readings repeat the input
// figures 220.1 221.0 219.8.
void AlarmNmygUps(Q1Ups& ups, int state) {
    if (state == 1) {
        // Flags: fault, bypass, mains failure, battery low, discharging.
        ups.SetReply("RS", "(0 0 1 1 1\r");
        ups.SetReply("RD", "(0.0 0.0 0.0 220.0 220.2 219.9 48.0 46.5 47.1 31.5 0.0 192.0 3.0\r");
    } else if (state == 2) {
        ups.SetReply("RS", "(1 1 0 0 0\r");
        ups.SetReply("RD", "(220.1 221.0 219.8 220.1 221.0 219.8 35.0 30.1 28.7 33.5 50.0 272.0 45.0\r");
    }
}

}  // namespace qxsim
