#pragma once
// Single-phase UPS models of small protocols, for tests and the simulator program. Each is
// a responder for a transport (PtySim) and knows nothing of it; the transport's generic
// faults (silence, short, garbage, split, bad check) come on top, from Device::InjectFault.
//
//   qxsim::SentryUps sentry;                      // one request byte C0, binary reply
//   qxsim::PtySim pty;
//   pty.SetFramer(qxsim::FrameByLength(1));
//   pty.SetResponder(sentry.AsResponder());
//
//   qxsim::SmartUps smart;                        // one-letter queries, CR LF answers
//   pty.SetFramer(qxsim::FrameByLength(1));
//   pty.SetResponder(smart.AsResponder());
//   smart.SetAnswer('P', "041.0");
//
// The NMYG "RS"/"RD"/"RN" lines are a dialect of Q1Ups; the Link UPS is a register map on a
// ModbusSlave (UpsModbusMaps.h).
#include <stdint.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Q1Ups.h"
#include "SimDevice.h"

namespace qxsim {

// Answers the byte C0 with a binary frame: 'g' at offset 1, the input frequency (41-42, low
// byte first), battery voltage (43-44, high byte first), temperature (48), output voltages
// (59-61) and output frequency (68-69, low byte first). Other request bytes go unanswered.
class SentryUps {
public:
    struct Readings {
        uint16_t fin = 500;    // tenths of a hertz; 0 is a mains failure
        uint16_t vbatt = 270;
        uint8_t tem = 31;
        uint8_t vout[3] = {220, 221, 219};
        uint16_t fout = 500;
        size_t length = 80;    // bytes of the frame (at least 70 carry every field)
        uint8_t mark = 'g';    // byte 1
    };

    void Set(const Readings& r);
    Readings Get() const;
    void SetSilent(bool silent);
    Bytes Frame() const;
    Responder AsResponder();

private:
    mutable std::mutex m_mutex;
    Readings m_r;
    bool m_silent = false;
};

// The Sentry in trouble (state 1): on battery, the mains gone (input frequency 0, which is
// how the unit tells a mains failure), the battery run down and the unit warm.
void AlarmSentryUps(SentryUps::Readings& r, int state);

// Answers each query letter with its text and CR LF; "W" is a command without an answer.
// Letters without an answer go unanswered.
class SmartUps {
public:
    SmartUps();  // a healthy unit on mains: "SM", 31.5 C, status 08, ...

    void SetAnswer(char letter, const std::string& text);  // the text before CR LF
    void SetRaw(char letter, const std::string& bytes);    // the whole answer, as sent
    void SetSilent(bool silent);
    std::string Queries() const;                           // every letter received, in order
    int Commands() const;                                  // "W" received
    Responder AsResponder();

private:
    mutable std::mutex m_mutex;
    std::map<char, std::string> m_answers;
    std::string m_queries;
    int m_commands = 0;
    bool m_silent = false;
};

// The Smart unit in trouble: state 1 on battery with its battery low and its output
// overloaded (status 70: bits 6, 5 and 4), no input voltage, the battery nearly empty;
// state 2 on line with its battery worn out (status 88: bit 7, replace battery, and bit 3).
void AlarmSmartUps(SmartUps& ups, int state);

// The East UPS, a Q1Ups of the dialect kEast, in the units people use: its Q1 status line
// (the battery voltage in the cell column: 27.5 V), the battery capacity and remaining time
// of "G1" and the phases and load of "G3". The defaults are an online unit on mains at rest,
// its beeper enabled.
struct EastFigures {
    double vin = 230.0, vout = 229.5, hz = 50.0, vbatt = 27.5, tem = 30.0;
    int load = 12;
    std::string bits = "00000001";                  // b7 .. b0
    double pbatt = 95.0, mbatt = 45.0, fout = 50.1;  // G1: per cent, minutes, hertz
    double vin2 = 231.0, vin3 = 232.0;               // G3
    int loadG3 = 35;
};
void SetEastUps(Q1Ups& ups, const EastFigures& f);
// The East in trouble: state 1 on battery with its battery low (mains gone on every phase,
// the battery nearly empty); state 2 failed over to its bypass (UPS fault, mains present).
void AlarmEastUps(EastFigures& f, int state);

}  // namespace qxsim
