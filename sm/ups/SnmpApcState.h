#pragma once
// The state flags of the PowerNet agents: upsBasicStateOutputState
// (1.3.6.1.4.1.318.1.1.1.11.1.1.0) is a text of 64 characters '0' or '1', flag n being
// character n counted from 1 at the left. An agent that cannot tell the UPS's state answers
// "UNKNOWN": then no flag is read.
#include <string>

namespace qx {

struct ApcState {
    bool read = false;      // the text carried the 64 flags
    bool abnormal = false;  // 1 abnormal condition present
    bool onBattery = false; // 2 on battery
    bool lowBattery = false;// 3 low battery
    bool replaceBattery = false;  // 5 replace battery
    bool onBypass = false;  // 12 manual, 13 software, 14-16 bypass by internal, supply, fan fault
    bool selfTest = false;  // 29 self test in progress
};

inline ApcState DecodeApcState(const std::string& text) {
    ApcState s;
    if (text.size() != 64) return s;
    for (char c : text)
        if (c != '0' && c != '1') return s;
    auto flag = [&](int n) { return text[(size_t)n - 1] == '1'; };
    s.read = true;
    s.abnormal = flag(1);
    s.onBattery = flag(2);
    s.lowBattery = flag(3);
    s.replaceBattery = flag(5);
    s.onBypass = flag(12) || flag(13) || flag(14) || flag(15) || flag(16);
    s.selfTest = flag(29);
    return s;
}

// The family's state bits of a record from the flags: b7 mains abnormal (on battery), b6
// battery low, b5 on bypass, b4 UPS fault (an abnormal condition or a battery to replace), b2
// self test. The agent has no flag for b3, b1 or b0.
template <class Record>
void SetStateBits(Record& r, const ApcState& s) {
    r.b7 = s.onBattery;
    r.b6 = s.lowBattery;
    r.b5 = s.onBypass;
    r.b4 = s.abnormal || s.replaceBattery;
    r.b2 = s.selfTest;
}

}  // namespace qx
