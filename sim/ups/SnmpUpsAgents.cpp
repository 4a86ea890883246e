#include "SnmpUpsAgents.h"

#include <string>

namespace qxsim {

namespace {

class Table {
public:
    std::vector<SnmpObject> objects;
    void Int(const std::string& oid, int32_t v) { objects.push_back(SnmpScalar(oid, SnmpInteger(v))); }
    void Gauge(const std::string& oid, uint32_t v) { objects.push_back(SnmpScalar(oid, SnmpGauge(v))); }
    void Ticks(const std::string& oid, uint32_t v) { objects.push_back(SnmpScalar(oid, SnmpTicks(v))); }
    void Text(const std::string& oid, const std::string& v) { objects.push_back(SnmpScalar(oid, SnmpText(v))); }
};

std::string N(int v) { return std::to_string(v); }

// The 64 state flags of a PowerNet agent, flag n at character n (from 1).
std::string ApcFlags(std::initializer_list<int> set) {
    std::string s(64, '0');
    for (int n : set) s[(size_t)n - 1] = '1';
    return s;
}
// On line (4), serial link to the UPS (6), output on (19).
const std::initializer_list<int> kApcSound = {4, 6, 19};

#define APC ".1.3.6.1.4.1.318.1.1.1."

// A Smart-UPS of 1.5 kVA: 230 V in and out, 35 % load, a 24 V battery (27 V floating), 52 min
// 17 s of run time left (TimeTicks, hundredths of a second: 52.3 minutes). Alarm:
// on battery with its battery low and due for replacement (the input gone); second: on bypass
// after an internal fault.
void PowerNet(Table& t, int state) {
    const bool mainsLost = state == 1;
    t.Gauge(APC "3.2.1.0", mainsLost ? 0 : 230);
    t.Gauge(APC "3.2.2.0", 233);
    t.Gauge(APC "3.2.3.0", mainsLost ? 0 : 228);
    t.Gauge(APC "3.2.4.0", mainsLost ? 0 : 50);
    t.Int(APC "3.2.5.0", mainsLost ? 3 : 1);  // last transfer cause: none, or a blackout
    t.Gauge(APC "2.2.1.0", mainsLost ? 8 : 100);
    t.Gauge(APC "2.2.2.0", 25);
    t.Ticks(APC "2.2.3.0", mainsLost ? 24000 : 313700);
    t.Int(APC "2.2.7.0", 24);
    t.Int(APC "2.2.8.0", mainsLost ? 22 : 27);
    t.Gauge(APC "4.2.1.0", 230);
    t.Gauge(APC "4.2.2.0", 50);
    t.Gauge(APC "4.2.3.0", 35);
    t.Gauge(APC "4.2.4.0", 2);
    t.Gauge(APC "4.2.8.0", 35);
    t.Gauge(APC "4.2.11.0", 0);
    t.Gauge(APC "4.2.12.0", 0);
    if (state == 1) t.Text(APC "11.1.1.0", ApcFlags({1, 2, 3, 5, 6, 19}));
    else if (state == 2) t.Text(APC "11.1.1.0", ApcFlags({1, 6, 14, 19}));
    else t.Text(APC "11.1.1.0", ApcFlags(kApcSound));
}

// A three-phase PowerNet unit of 20 kVA (a 192 V battery floating at 218 V) at 30 % load, 2 h
// 0 min 40 s of run time left (TimeTicks: 120.7 minutes). Its
// phase tables are indexed by table, line and phase. Alarm: on battery with its battery low;
// second: overloaded (130 %) and overheated, its inverter shut down on an internal fault and
// the load on the bypass. A generator feeds its one input (rectifier and bypass alike) at
// 196 V and 48 Hz, inside the unit's bypass window: the output follows it, and the load's
// current runs through the input and the output tables.
void PowerNet3(Table& t, int state) {
    const bool mainsLost = state == 1, bypass = state == 2;
    t.Gauge(APC "3.2.4.0", mainsLost ? 0 : bypass ? 48 : 50);
    for (int p = 1; p <= 3; p++) {
        const std::string in = APC "9.2.3.1.";
        const std::string idx = ".1.1." + N(p);
        t.Int(in + "1" + idx, 1);
        t.Int(in + "2" + idx, p);
        t.Int(in + "3" + idx, mainsLost ? 0 : bypass ? 196 : 229 + p);  // voltage, V
        t.Int(in + "4" + idx, 235);
        t.Int(in + "5" + idx, mainsLost ? 0 : bypass ? 194 : 226);
        t.Int(in + "6" + idx, mainsLost ? 0 : bypass ? 445 + p : 88 + p);   // current, 0.1 A
        t.Int(in + "7" + idx, bypass ? 452 : 120);
        t.Int(in + "8" + idx, 0);
        t.Int(in + "9" + idx, mainsLost ? 0 : bypass ? 8450 + p : 2000 + p); // power, W
        const std::string out = APC "9.3.3.1.";
        t.Int(out + "1" + idx, 1);
        t.Int(out + "2" + idx, p);
        t.Int(out + "3" + idx, bypass ? 196 : 230);      // voltage, V
        t.Int(out + "4" + idx, bypass ? 440 + p : 87 + p);   // current, 0.1 A
        t.Int(out + "5" + idx, bypass ? 448 : 120);
        t.Int(out + "6" + idx, 0);
        t.Int(out + "7" + idx, bypass ? 8620 + p : 2020 + p); // load, VA
        t.Int(out + "8" + idx, bypass ? 8780 : 2500);
        t.Int(out + "9" + idx, 0);
        t.Int(out + "10" + idx, bypass ? 130 : 30);      // load, % of the rating
        t.Int(out + "11" + idx, bypass ? 132 : 38);
        t.Int(out + "12" + idx, 0);
        t.Int(out + "13" + idx, bypass ? 8400 + p : 1990 + p); // power, W
        t.Int(out + "14" + idx, bypass ? 8560 : 2400);
        t.Int(out + "15" + idx, 0);
        t.Int(out + "16" + idx, bypass ? 130 : 30);      // power, % of the rating
    }
    t.Gauge(APC "2.2.1.0", mainsLost ? 9 : 100);
    t.Gauge(APC "2.2.2.0", bypass ? 70 : 25);  // degrees
    t.Ticks(APC "2.2.3.0", mainsLost ? 30000 : 724000);
    t.Int(APC "2.2.7.0", 192);
    t.Int(APC "2.2.8.0", mainsLost ? 190 : 218);
    t.Gauge(APC "4.2.2.0", bypass ? 48 : 50);
    t.Gauge(APC "4.2.8.0", 6000);
    t.Gauge(APC "4.2.11.0", 0);
    t.Gauge(APC "4.2.12.0", 0);
    // Second: abnormal (1), overload (9), on bypass after an internal fault (14), a high
    // battery temperature (26).
    if (state == 1) t.Text(APC "11.1.1.0", ApcFlags({1, 2, 3, 6, 19}));
    else if (state == 2) t.Text(APC "11.1.1.0", ApcFlags({1, 6, 9, 14, 19, 26}));
    else t.Text(APC "11.1.1.0", ApcFlags(kApcSound));
}

#define ITA05 ".1.3.6.1.4.1.13400.2.16.2."
// A 10 kVA unit answering hundredths; its state 3 while on its inverter. Alarm: the input and
// the bypass gone, on battery (5).
void Ita0510k(Table& t, int state) {
    const bool lost = state != 0;
    t.Int(ITA05 "1.1.0", lost ? 5 : 3);
    t.Int(ITA05 "2.1.0", lost ? 0 : 23010);
    t.Int(ITA05 "2.2.0", lost ? 0 : 22980);
    t.Int(ITA05 "2.3.0", lost ? 0 : 23050);
    t.Int(ITA05 "2.4.0", lost ? 0 : 5000);
    t.Int(ITA05 "3.1.0", 22000);
    t.Int(ITA05 "3.2.0", 1590);
    t.Int(ITA05 "3.3.0", 5000);
    t.Int(ITA05 "3.4.0", 320);  // output power, hundredths of a kW
    t.Int(ITA05 "3.5.0", 350);  // apparent power, hundredths of a kVA
    t.Int(ITA05 "3.6.0", 3500);
    t.Int(ITA05 "4.1.0", lost ? 0 : 23000);
    t.Int(ITA05 "4.2.0", 0);
    t.Int(ITA05 "4.3.0", lost ? 0 : 5000);
    t.Int(ITA05 "5.1.0", 2400);
    t.Int(ITA05 "5.2.0", lost ? 600 : 1000);
}

#define ZH1 ".1.3.6.1.4.1.30966.1."
#define ZH2 ".1.3.6.1.4.1.45514.2."
// A 20 kVA three-phase unit, 35 % load, a 384 V battery (432 V floating), fully charged with
// about 45 minutes of run time. The first set answers whole units (minutes), the second tenths
// (of a volt, a percent, a minute); every flag answers 0 while sound. Alarm: the input
// gone and every flag set. Second: overloaded (130 %) and overheated (72 degrees), its
// inverter shut down and the load on the bypass, every flag set. A generator feeds its one
// input (rectifier and bypass alike) at 196 V and 48 Hz, inside the unit's bypass window: the
// output follows it, and the load's current runs through the input, the bypass and the output.
void Zh20klFirst(Table& t, int state) {
    const bool lost = state == 1, bypass = state == 2;
    const int v = bypass ? 196 : 230, f = bypass ? 48 : 50;
    for (int p = 0; p < 3; p++) {
        t.Int(ZH1 "2." + N(1 + 4 * p) + ".0", lost ? 0 : bypass ? v : 230 + p);  // Vin
        t.Int(ZH1 "2." + N(4 + 4 * p) + ".0", lost ? 0 : f);       // Fin
        t.Int(ZH1 "4." + N(1 + 2 * p) + ".0", v);                   // Vout
        t.Int(ZH1 "4." + N(2 + 2 * p) + ".0", bypass ? 130 : 35);   // load %
        t.Int(ZH1 "4." + N(7 + p) + ".0", f);                       // Fout
        t.Int(ZH1 "9." + N(1 + p) + ".0", lost ? 0 : v);            // VB
        t.Int(ZH1 "9." + N(4 + p) + ".0", lost ? 0 : f);            // FB
    }
    t.Int(ZH1 "3.1.0", 432);
    t.Int(ZH1 "3.2.0", bypass ? 72 : 25);
    t.Int(ZH1 "3.3.0", 100);
    t.Int(ZH1 "3.4.0", 45);
    for (int k = 1; k <= 10; k++) t.Int(ZH1 "8." + N(k) + ".0", state ? 1 : 0);
}

void Zh20klSecond(Table& t, int state) {
    const bool lost = state == 1, bypass = state == 2;
    const int v = bypass ? 1960 : 2300, f = bypass ? 480 : 500;
    for (int p = 0; p < 3; p++) {
        t.Int(ZH2 "2." + N(1 + p) + ".0", lost ? 0 : bypass ? v : 2300 + 3 * p);   // Vin
        t.Int(ZH2 "2." + N(7 + p) + ".0", lost ? 0 : bypass ? 445 + p : 102 + p);  // Iin
        t.Int(ZH2 "6." + N(1 + p) + ".0", v);                                       // Vout
        t.Int(ZH2 "6." + N(7 + p) + ".0", bypass ? 440 + p : 101 + p);              // Iout
        t.Int(ZH2 "6." + N(13 + p) + ".0", bypass ? 130 : 35);                      // load %
        t.Int(ZH2 "4." + N(1 + p) + ".0", lost ? 0 : v);                            // VB
        t.Int(ZH2 "4." + N(7 + p) + ".0", bypass ? 440 + p : 0);                    // IB
    }
    t.Int(ZH2 "2.12.0", lost ? 0 : f);
    t.Int(ZH2 "6.12.0", f);
    t.Int(ZH2 "4.12.0", lost ? 0 : f);
    t.Int(ZH2 "8.1.0", 4320);
    t.Int(ZH2 "8.3.0", 1000);  // 100.0 %
    t.Int(ZH2 "8.4.0", 452);   // 45.2 minutes
    t.Int(ZH2 "12.4.0", bypass ? 720 : 250);
    for (const char* o : {"3.1.0", "9.1.0", "9.4.0", "9.5.0", "12.1.0", "12.5.0", "5.1.0", "7.4.0",
                          "7.1.0", "7.2.0", "7.3.0", "10.1.0", "11.1.0", "11.2.0", "11.3.0"})
        t.Int(std::string(ZH2) + o, state ? 1 : 0);
}

#define MGE ".1.3.6.1.4.1.705.1."
// A Galaxy 5000 of 20 kVA, three lines in and out, in the agent's tenths (dV, dHz, dA), a
// 384 V battery floating at 432.0 V, its temperature in degrees, its charge in percent, its
// remaining time in seconds (1234 s: 20.6 minutes; 240 s on battery).
// Its fault objects answer yes(1)/no(2), the input failure cause no(1) or the cause. Alarm: the
// mains gone (bad input, cause utility off, on battery, no bypass available, battery low);
// second: on bypass, overloaded (112 %) and overheated (72 degrees), with a battery fault and
// a charger fault. A generator then feeds its one input (rectifier and bypass alike) at
// 196.0 V and 48.0 Hz, inside the unit's bypass window: the output follows it, and the load's
// current runs through the input lines and the output lines.
void MgG5000(Table& t, int state) {
    const bool mains = state == 1, bypass = state == 2;
    const int yes = 1, no = 2;
    t.Int(MGE "6.1.0", 3);
    t.Int(MGE "7.1.0", 3);
    for (int p = 1; p <= 3; p++) {
        t.Int(MGE "6.2.1.1." + N(p), p);
        t.Int(MGE "6.2.1.2." + N(p), mains ? 0 : bypass ? 1960 : 2297 + p * 3);
        t.Int(MGE "6.2.1.3." + N(p), mains ? 0 : bypass ? 480 : 500);
        t.Int(MGE "6.2.1.6." + N(p), mains ? 0 : bypass ? 385 + p : 85 + p);
        t.Int(MGE "7.2.1.1." + N(p), p);
        t.Int(MGE "7.2.1.2." + N(p), bypass ? 1960 : 2300);
        t.Int(MGE "7.2.1.3." + N(p), bypass ? 480 : 500);
        t.Int(MGE "7.2.1.4." + N(p), bypass ? 112 : 30);
        t.Int(MGE "7.2.1.5." + N(p), bypass ? 380 + p : 86 + p);
    }
    t.Int(MGE "5.1.0", mains ? 240 : 1234);
    t.Int(MGE "5.2.0", mains ? 9 : 100);
    t.Int(MGE "5.5.0", mains ? 3900 : 4320);
    t.Int(MGE "5.7.0", bypass ? 72 : 25);
    t.Int(MGE "5.9.0", bypass ? yes : no);
    t.Int(MGE "5.14.0", mains ? yes : no);
    t.Int(MGE "5.15.0", bypass ? yes : no);
    t.Int(MGE "6.3.0", mains ? yes : no);
    t.Int(MGE "6.4.0", mains ? 4 : 1);
    t.Int(MGE "7.3.0", mains ? yes : no);
    t.Int(MGE "7.4.0", bypass ? yes : no);
    t.Int(MGE "7.5.0", mains ? yes : no);
    t.Int(MGE "7.6.0", mains ? yes : no);
    t.Int(MGE "7.7.0", mains ? yes : no);
    t.Int(MGE "7.10.0", bypass ? yes : no);
    t.Int(MGE "7.11.0", bypass ? yes : no);
}

#define ITA16 ".1.3.6.1.4.1.13400.2.27.2."
// A 20 kVA unit answering hundredths (of a volt, an ampere, a hertz, a degree, a percent, a
// minute: 230.06 V, 9.05 A, 49.98 Hz, 25.47 degrees, 45.37 minutes), state 3 on its inverter.
// Alarm: the input gone, on
// battery (state 5). Second: overloaded (130 %) on its inverter, which faults under the load
// (its output at 195.00 V and 48.50 Hz, out of tolerance) in a hot room (72.00 degrees); the
// rectifier draws the load's current from the input, the bypass is sound.
void Ita1620k(Table& t, int state) {
    const bool lost = state == 1, fault = state == 2;
    auto obj = [&](int k, int v) { t.Int(ITA16 "4." + N(k) + ".0", v); };
    for (int p = 0; p < 3; p++) {
        obj(4 + p, lost ? 0 : 23006 + 20 * p);              // Vin
        obj(7 + p, lost ? 0 : fault ? 3850 + p : 905 + p);  // Iin
        obj(16 + p, fault ? 19500 : 22987);                 // Vout
        obj(19 + p, fault ? 4440 + p : 896 + p);            // Iout
        obj(35 + p, fault ? 13000 : 3500);                  // load %
        obj(41 + p, lost ? 0 : 23017);                      // VB
    }
    obj(10, lost ? 0 : 4998);
    obj(22, fault ? 4850 : 5000);
    obj(44, lost ? 0 : 5003);
    obj(45, 43200);
    obj(46, 0);
    obj(49, lost ? 2500 : 10000);
    obj(50, lost ? 500 : 4537);
    obj(51, fault ? 7200 : 2547);
    t.Int(ITA16 "1.1.0", lost ? 5 : 3);
}

#define WEBPOW ".1.3.6.1.4.1.2468.1.2.1.1."
// The standard UPS MIB's groups under the card's own subtree, in that MIB's units: a 20 kVA
// unit at 30 % load, a 384 V battery at 432.0 V. Alarm: the input gone, on battery. Second:
// overloaded (130 %) on a hot day, its inverter shut down and the load on the bypass (output
// source 4). A generator feeds its one input (rectifier and bypass alike) at 196 V and
// 48.0 Hz, inside the unit's bypass window: the output follows it, and the load's current runs
// through the input, the bypass and the output tables.
void Webpow(Table& t, int state) {
    const bool mains = state == 1, hot = state == 2;
    t.Int(WEBPOW "2.1.0", 2);                  // battery status normal
    t.Int(WEBPOW "2.2.0", mains ? 120 : 0);    // seconds on battery
    t.Int(WEBPOW "2.3.0", mains ? 25 : 45);    // minutes remaining
    t.Int(WEBPOW "2.4.0", mains ? 90 : 100);   // charge %
    t.Int(WEBPOW "2.5.0", mains ? 4150 : 4320);  // 0.1 V
    t.Int(WEBPOW "2.7.0", hot ? 70 : 25);      // degrees
    t.Int(WEBPOW "3.2.0", 3);
    for (int p = 1; p <= 3; p++) {
        const std::string r = "." + N(p);
        t.Int(WEBPOW "3.3.1.1" + r, p);
        t.Int(WEBPOW "3.3.1.2" + r, mains ? 0 : hot ? 480 : 500);            // 0.1 Hz
        t.Int(WEBPOW "3.3.1.3" + r, mains ? 0 : hot ? 196 : 229 + p);        // V
        t.Int(WEBPOW "3.3.1.6" + r, mains ? 0 : hot ? 445 + p : 88 + p);     // 0.1 A
        t.Int(WEBPOW "3.3.1.7" + r, mains ? 0 : hot ? 8450 : 2000);          // W
        t.Int(WEBPOW "4.4.1.1" + r, p);
        t.Int(WEBPOW "4.4.1.2" + r, hot ? 196 : 230);
        t.Int(WEBPOW "4.4.1.3" + r, hot ? 440 + p : 87 + p);
        t.Int(WEBPOW "4.4.1.4" + r, hot ? 8400 + p : 1990 + p);
        t.Int(WEBPOW "4.4.1.5" + r, hot ? 130 : 30);
        t.Int(WEBPOW "5.3.1.1" + r, p);
        t.Int(WEBPOW "5.3.1.2" + r, hot ? 196 : mains ? 0 : 230);
        t.Int(WEBPOW "5.3.1.3" + r, hot ? 440 + p : 0);
        t.Int(WEBPOW "5.3.1.4" + r, hot ? 8400 + p : 0);
    }
    t.Int(WEBPOW "4.1.0", mains ? 5 : hot ? 4 : 3);
    t.Int(WEBPOW "4.2.0", hot ? 480 : 500);
    t.Int(WEBPOW "4.3.0", 3);
    t.Int(WEBPOW "5.1.0", hot ? 480 : mains ? 0 : 500);
    t.Int(WEBPOW "5.2.0", 3);
}

}  // namespace

std::vector<SnmpObject> SnmpUpsObjects(SnmpUpsModel model, int state) {
    Table t;
    switch (model) {
    case SnmpUpsModel::PowerNet: PowerNet(t, state); break;
    case SnmpUpsModel::Ita0510k: Ita0510k(t, state); break;
    case SnmpUpsModel::Zh20klFirst: Zh20klFirst(t, state); break;
    case SnmpUpsModel::Zh20klSecond: Zh20klSecond(t, state); break;
    case SnmpUpsModel::MgG5000: MgG5000(t, state); break;
    case SnmpUpsModel::Ita1620k: Ita1620k(t, state); break;
    case SnmpUpsModel::PowerNet3: PowerNet3(t, state); break;
    case SnmpUpsModel::Webpow: Webpow(t, state); break;
    }
    return t.objects;
}

}  // namespace qxsim
