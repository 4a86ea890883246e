// Every model of the SNMP UPS drivers against net-snmp's snmpd serving its agent's objects (the
// tables devsim serves), sound and in each alarm state, polled as the host polls: the fields
// out of the type's limits, which of them the driver passes over, the state it stores, the
// readings in their rows' units and the summary. The drivers always ask port 161: the test
// process runs in a network namespace of its own, and each case starts and stops its snmpd on
// 127.0.0.1:161.
#include <stdio.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "GbkText.h"
#include "Limits.h"
#include "PointItem.h"
#include "SnmpUpsAgents.h"
#include "TestDb.h"
#include "gtest/gtest.h"
#include "support/NetNamespace.h"
#include "support/SnmpdAgent.h"
#include "ups/SMSnmpUpsIta0510k.h"
#include "ups/SMSnmpUpsIta1620k.h"
#include "ups/SMSnmpUpsMgG5000.h"
#include "ups/SMSnmpUpsPowerNet.h"
#include "ups/SMSnmpUpsPowerNet3.h"
#include "ups/SMSnmpUpsWebpow.h"
#include "ups/SMSnmpUpsZh20kl.h"

using qxsim::SnmpUpsModel;
using qxsim::SnmpObject;

namespace {

std::string& NoNamespace() {
    static std::string why = "not set up";
    return why;
}

using Objects = std::vector<SnmpObject>;

// snmpd on 127.0.0.1:161 serving objects, for one case.
struct Agent {
    qxtest::SnmpdAgent snmpd;
    std::string why;
    bool up = false;
    explicit Agent(const Objects& objects) { up = snmpd.Start(qxsim::SnmpdConfig(objects), &why, 161); }
};

CSMBase* NewHandler(int type) {
    switch (type) {
    case 0x31B: return new CSMSnmpUpsPowerNet;
    case 0x31E: return new CSMSnmpUpsIta0510k;
    case 0x323: return new CSMSnmpUpsZh20kl;
    case 0x324: return new CSMSnmpUpsMgG5000;
    case 0x327: return new CSMSnmpUpsIta1620k;
    case 0x328: return new CSMSnmpUpsPowerNet3;
    case 0x32C: return new CSMSnmpUpsWebpow;
    }
    return nullptr;
}

// A handler of one type, its database and its points, polled as the host polls.
struct Host {
    std::unique_ptr<CSMBase> h;
    TestDb db;
    int type;
    explicit Host(int t) : h(NewHandler(t)), type(t) {
        h->SetDb(&db, 0);
        h->RegDb(&db, 0);
    }
    qxhost::PointItem Point(int sid, int variant) {
        qxhost::PointItem item(sid, type);
        item.AddrText("udp:127.0.0.1").Variant(variant);
        EXPECT_EQ(1, h->ChkDb(item));
        db.Run("insert into tbSubSysDetail(SID,Type,State) values(" + std::to_string(sid) + "," +
               std::to_string(type) + ",-1)");
        return item;
    }
    int State(int sid) { return (int)db.Int("select State from tbSubSysDetail where SID=" + std::to_string(sid)); }
    std::string Brief(int sid) {
        return qxtest::Utf8(db.Str("select Brief from tbSMBrief where SID=" + std::to_string(sid)));
    }
    // One poll: DoItem, DataGet (its result in got), the limit check, DataUpd. The fields out
    // of limits as "NAME(FIELD)" in field order, and each one's number.
    std::string Poll(qxhost::PointItem& item, int& got, std::vector<int>* fields = nullptr) {
        h->DoItem(item, 0);
        got = h->DataGet(nullptr, 0, 0);
        std::vector<int32_t> bits;
        std::vector<qxhost::LimitRow> out;
        if (got) qxhost::CheckLimits(qxhost::LoadLimits(db, type), h->DataSize(), [&](int f) { return h->DataVal(f); },
                                     bits, &out);
        std::string names;
        for (const qxhost::LimitRow& r : out) {
            names += (names.empty() ? "" : ",") + r.name + "(" + std::to_string(r.fld) + ")";
            if (fields) fields->push_back(r.fld);
        }
        h->DataUpd(got ? (out.empty() ? 0 : 1) : 0, got ? (int*)bits.data() : nullptr, nullptr, -1, nullptr);
        return names;
    }
    // The state DataUpd stores when the host finds exactly `fields` out of limits.
    int StateWith(qxhost::PointItem& item, const std::vector<int>& fields) {
        std::vector<int32_t> bits((size_t)(h->DataSize() + 31) / 32, 0);
        for (int f : fields) bits[(size_t)(f - 1) / 32] |= (int32_t)(1u << ((f - 1) % 32));
        h->DoItem(item, 0);
        h->DataUpd(fields.empty() ? 0 : 1, (int*)bits.data(), nullptr, -1, nullptr);
        return State(item.Get().SID);
    }
};

struct Reading {
    int fld;
    int value;
};

struct Case {
    const char* name;
    int type, variant;
    SnmpUpsModel model;
    int state;                     // the agent's: 0 sound, 1 alarm, 2 second alarm
    const char* alarms;            // out of limits, stored as alarms
    const char* passes;            // out of limits, passed over by the driver
    std::vector<Reading> readings; // stored values
    const char* brief;             // the summary begins so ("" not checked)
    std::function<void(Objects&)> edit = nullptr;
};

std::vector<int> FieldsOf(const std::string& names) {
    std::vector<int> f;
    for (size_t p = names.find('('); p != std::string::npos; p = names.find('(', p + 1))
        f.push_back(atoi(names.c_str() + p + 1));
    return f;
}

std::string Join(const char* a, const char* b) {
    // The two lists merged in field order.
    std::vector<std::pair<int, std::string>> all;
    for (const char* list : {a, b}) {
        std::string s = list;
        size_t start = 0;
        while (start < s.size()) {
            size_t end = s.find(')', start);
            if (end == std::string::npos) break;
            std::string item = s.substr(start, end + 1 - start);
            all.push_back({atoi(item.c_str() + item.find('(') + 1), item});
            start = end + 2;
        }
    }
    std::sort(all.begin(), all.end());
    std::string out;
    for (auto& i : all) out += (out.empty() ? "" : ",") + i.second;
    return out;
}

// Battery figures a three-phase unit reports that the type's default rows (200.0..235.0 for
// voltage, charge and remaining time alike) reject: a site sets its own.
#define BATT3 "Vbatt(40),Pbatt(41),Mbatt(42)"
#define VIN3 "Vin1(1),Vin2(2),Vin3(3)"
#define FIN3 "Fin1(13),Fin2(14),Fin3(15)"
#define BYPASS3 "VB1(55),VB2(56),VB3(57),FB1(61),FB2(62),FB3(63)"
// An overloaded unit whose output is out of tolerance: its output voltages and currents, its
// input currents, its output frequencies and its temperature.
#define OUT3 "Vout1(4),Vout2(5),Vout3(6),Iin1(7),Iin2(8),Iin3(9),Iout1(10),Iout2(11),Iout3(12)"
#define FOUT3 "Fout1(16),Fout2(17),Fout3(18),Tem(22)"

std::vector<Case> Cases() {
    return {
        // Its run time is TimeTicks: 313700 hundredths of a second ("0:52:17.00") are 52.3
        // minutes.
        {"powernet sound", 0x31B, 0, SnmpUpsModel::PowerNet, 0, "", "",
         {{kUpsVin1, 2300}, {kUpsFin, 500}, {kUpsVout, 2300}, {kUpsAout, 20}, {kUpsPout, 350},
          {kUpsB7, 0}, {kUpsStatus, 0}, {kUpsMbatt, 523}},
         "输入电压:230.0V, 输出电压:230.0V, 输出负载:35.0%"},
        // An object the agent never answered is left out of the summary, never shown as 0.
        {"powernet without its output voltage", 0x31B, 0, SnmpUpsModel::PowerNet, 0, "", "",
         {{kUpsVin1, 2300}}, "输入电压:230.0V, 输出负载:35.0%",
         [](Objects& o) { qxsim::SnmpDrop(o, ".1.3.6.1.4.1.318.1.1.1.4.2.1.0"); }},
        {"powernet without its input voltage and load", 0x31B, 0, SnmpUpsModel::PowerNet, 0, "", "Vin1(1)",
         {{kUpsVout, 2300}}, "输出电压:230.0V",
         [](Objects& o) {
             qxsim::SnmpDrop(o, ".1.3.6.1.4.1.318.1.1.1.3.2.1.0");
             qxsim::SnmpDrop(o, ".1.3.6.1.4.1.318.1.1.1.4.2.3.0");
         }},
        {"powernet on battery", 0x31B, 0, SnmpUpsModel::PowerNet, 1, "Vin1(1),b7(11),b6(12),b4(14)", "",
         {{kUpsB7, 1}, {kUpsB6, 1}, {kUpsB5, 0}, {kUpsB4, 1}, {kUpsStatus, 0xD0}}, ""},
        {"powernet on bypass", 0x31B, 0, SnmpUpsModel::PowerNet, 2, "b5(13),b4(14)", "",
         {{kUpsB7, 0}, {kUpsB5, 1}, {kUpsStatus, 0x30}}, ""},
        {"ita0510k sound", 0x31E, 0, SnmpUpsModel::Ita0510k, 0, "", "",
         {{kUpsVin1, 23010}, {kUpsV3, 23000}, {kUpsV4, 0}, {kUpsStatus, 3}},
         "输入电压:230.10V, 输出电压:220.00V, 输出负载:35.00%"},
        // A binding that carries no integer gives no reading: the summary leaves it out.
        {"ita0510k output voltage as text", 0x31E, 0, SnmpUpsModel::Ita0510k, 0, "", "",
         {{kUpsVin1, 23010}}, "输入电压:230.10V, 输出负载:35.00%",
         [](Objects& o) {
             for (auto& x : o)
                 if (x.oid == ".1.3.6.1.4.1.13400.2.16.2.3.1.0") x = qxsim::SnmpScalar(x.oid, qxsim::SnmpText("220.00"));
         }},
        {"ita0510k input lost", 0x31E, 0, SnmpUpsModel::Ita0510k, 1, "Vin1(1),Vin2(2),Vin3(3),V3(29)", "",
         {{kUpsStatus, 5}}, ""},
        // The first set has no current objects: the summary shows none.
        {"zh20kl first set sound", 0x323, 1, SnmpUpsModel::Zh20klFirst, 0, "Vbatt(40),Pbatt(41),Mbatt(42)", "",
         {{kExVin1, 2300}, {kExFin1, 500}, {kExVB3, 2300}, {kExTem, 250}, {kExStatus, 0}},
         "输入电压:230.0V, 231.0V, 232.0V, 输出电压:230.0V, 230.0V, 230.0V, 电池电压:432.0V"},
        {"zh20kl first set alarm", 0x323, 1, SnmpUpsModel::Zh20klFirst, 1,
         VIN3 ",b9(30),b8(31),b7(32),b6(33),b5(34),b4(35),b3(36),b2(37),b1(38),b0(39)," BATT3 ","
              "VB1(55),VB2(56),VB3(57),FB1(61),FB2(62),FB3(63)," FIN3,
         "", {{kExB0, 1}, {kExStatus, 0x3FF}}, ""},
        {"zh20kl first set on bypass", 0x323, 1, SnmpUpsModel::Zh20klFirst, 2,
         VIN3 ",Vout1(4),Vout2(5),Vout3(6)," FIN3 "," FOUT3 ",b9(30),b8(31),b7(32),b6(33),b5(34),b4(35),"
              "b3(36),b2(37),b1(38),b0(39)," BATT3 "," BYPASS3,
         "", {{kExVout1, 1960}, {kExFout3, 480}, {kExPout2, 1300}, {kExTem, 720}, {kExIout1, 0}}, ""},
        // The second set answers tenths throughout: 100.0 % and 45.2 minutes.
        {"zh20kl second set sound", 0x323, 0, SnmpUpsModel::Zh20klSecond, 0, BATT3, "",
         {{kExVin1, 2300}, {kExIin1, 102}, {kExFB2, 500}, {kExTem, 250}, {kExStatus, 0},
          {kExPbatt, 1000}, {kExMbatt, 452}},
         "输入电压:230.0V, 230.3V, 230.6V"},
        {"zh20kl second set alarm", 0x323, 0, SnmpUpsModel::Zh20klSecond, 1,
         VIN3 "," FIN3 ",b14(25),b13(26),b12(27),b11(28),b10(29),b9(30),b8(31),b7(32),b6(33),b5(34),"
              "b4(35),b3(36),b2(37),b1(38),b0(39)," BATT3 "," BYPASS3,
         "", {{kExStatus, 0x7FFF}}, ""},
        {"zh20kl second set on bypass", 0x323, 0, SnmpUpsModel::Zh20klSecond, 2,
         VIN3 "," OUT3 "," FIN3 "," FOUT3 ",b14(25),b13(26),b12(27),b11(28),b10(29),b9(30),b8(31),b7(32),"
              "b6(33),b5(34),b4(35),b3(36),b2(37),b1(38),b0(39)," BATT3 ",VB1(55),VB2(56),VB3(57),IB1(58),"
              "IB2(59),IB3(60),FB1(61),FB2(62),FB3(63)",
         "", {{kExVout2, 1960}, {kExIin1, 445}, {kExIout3, 442}, {kExIB2, 441}, {kExFout1, 480},
              {kExTem, 720}, {kExStatus, 0x7FFF}}, ""},
        // Its remaining time in seconds in tenths of a minute: 1234 s are 20.6 minutes.
        {"mgg5000 sound", 0x324, 0, SnmpUpsModel::MgG5000, 0, BATT3, BYPASS3,
         {{kExVin1, 2300}, {kExFin3, 500}, {kExIout1, 87}, {kExTem, 250}, {kExPbatt, 1000}, {kExB0, 2},
          {kExB1, 1}, {kExStatus, 0}, {kExMbatt, 206}},
         "输入电压:230.0V, 230.3V, 230.6V, 输出电压:230.0V"},
        {"mgg5000 on battery", 0x324, 0, SnmpUpsModel::MgG5000, 1,
         VIN3 "," FIN3 ",b10(29),b6(33),b5(34),b4(35),b2(37),b1(38),b0(39)," BATT3, BYPASS3,
         {{kExB1, 4}, {kExStatus, 0x477}, {kExMbatt, 40}}, ""},
        {"mgg5000 on bypass", 0x324, 0, SnmpUpsModel::MgG5000, 2,
         VIN3 "," OUT3 "," FIN3 "," FOUT3 ",b11(28),b9(30),b8(31),b7(32),b3(36)," BATT3, BYPASS3,
         {{kExVout1, 1960}, {kExFout2, 480}, {kExIin1, 386}, {kExIout3, 383}, {kExTem, 720},
          {kExStatus, 0xB88}}, ""},
        // The charge comes in whole percent: 95 % is stored as 950 under its row's divisor 10;
        // half an hour (1800 s) as 300.
        {"mgg5000 battery 95 percent half an hour", 0x324, 0, SnmpUpsModel::MgG5000, 0, BATT3, BYPASS3,
         {{kExPbatt, 950}, {kExMbatt, 300}}, "",
         [](Objects& o) {
             for (auto& x : o) {
                 if (x.oid == ".1.3.6.1.4.1.705.1.5.2.0") x.value = "95";
                 if (x.oid == ".1.3.6.1.4.1.705.1.5.1.0") x.value = "1800";
             }
         }},
        // Lines the agent does not count are no phases lost: the summary names the one it has.
        {"mgg5000 one input line", 0x324, 0, SnmpUpsModel::MgG5000, 0, BATT3, "Vin2(2),Vin3(3),Fin2(14),Fin3(15)," BYPASS3,
         {{kExVin1, 2300}, {kExVin2, 0}, {kExIin3, 0}},
         "输入电压:A相230.0V, 输出电压:230.0V, 230.0V, 230.0V, 输出电流:8.7A,8.8A,8.9A",
         [](Objects& o) {
             for (auto& x : o)
                 if (x.oid == ".1.3.6.1.4.1.705.1.6.1.0") x.value = "1";
         }},
        // Its hundredths in their nearest tenths: 230.06 V is 230.1, 9.05 A 9.1, 49.98 Hz 50.0,
        // 25.47 degrees 25.5, 45.37 minutes 45.4.
        {"ita1620k sound", 0x327, 0, SnmpUpsModel::Ita1620k, 0, BATT3, "",
         {{kExVin1, 2301}, {kExVin3, 2305}, {kExIin1, 91}, {kExIout1, 90}, {kExFin1, 500}, {kExVB1, 2302},
          {kExTem, 255}, {kExMbatt, 454}, {kExB0, 3}, {kExStatus, 0}},
         "输入电压:230.1V, 230.3V, 230.5V, 输出电压:229.9V, 229.9V, 229.9V, 输出电流:9.0A,9.0A,9.0A, "
         "电池电压:432.0V"},
        {"ita1620k on battery", 0x327, 0, SnmpUpsModel::Ita1620k, 1,
         VIN3 "," FIN3 ",b0(39)," BATT3 "," BYPASS3, "", {{kExB0, 5}, {kExStatus, 1}}, ""},
        {"ita1620k inverter fault", 0x327, 0, SnmpUpsModel::Ita1620k, 2, OUT3 "," FOUT3 "," BATT3, "",
         {{kExVout1, 1950}, {kExIin1, 385}, {kExIout2, 444}, {kExPout3, 1300}, {kExFout1, 485},
          {kExTem, 720}, {kExVin1, 2301}, {kExVB1, 2302}, {kExIB1, 0}, {kExB0, 3}, {kExStatus, 0}}, ""},
        {"powernet3 sound", 0x328, 0, SnmpUpsModel::PowerNet3, 0, "Pbatt(41),Mbatt(42)", BYPASS3,
         {{kExVin1, 2300}, {kExVin2, 2310}, {kExVin3, 2320}, {kExIin2, 90}, {kExVout3, 2300},
          {kExIout3, 90}, {kExPout1, 30}, {kExVbatt, 2180}, {kExStatus, 0}, {kExVB1, 0},
          {kExMbatt, 1207}},
         "输入电压:230.0V, 231.0V, 232.0V, 输出电压:230.0V, 230.0V, 230.0V, 输出电流:8.8A,8.9A,9.0A"},
        // A phase the agent's table lacks is passed over and left out of the summary.
        {"powernet3 without output phase 3", 0x328, 0, SnmpUpsModel::PowerNet3, 0, "Pbatt(41),Mbatt(42)",
         "Vout3(6)," BYPASS3, {{kExVout1, 2300}, {kExVout3, 0}, {kExIout3, 90}},
         "输入电压:230.0V, 231.0V, 232.0V, 输出电压:A相230.0V, B相230.0V, 输出电流:8.8A,8.9A,9.0A",
         [](Objects& o) { qxsim::SnmpDrop(o, ".1.3.6.1.4.1.318.1.1.1.9.3.3.1.3.1.1.3"); }},
        {"powernet3 on battery", 0x328, 0, SnmpUpsModel::PowerNet3, 1,
         VIN3 "," FIN3 ",b7(32),b6(33),b4(35),Vbatt(40),Pbatt(41),Mbatt(42)", BYPASS3,
         {{kExB7, 1}, {kExB6, 1}, {kExB4, 1}, {kExStatus, 0xD0}, {kExMbatt, 50}}, ""},
        {"powernet3 on bypass", 0x328, 0, SnmpUpsModel::PowerNet3, 2,
         VIN3 "," OUT3 "," FIN3 "," FOUT3 ",b5(34),b4(35),Pbatt(41),Mbatt(42)", BYPASS3,
         {{kExB5, 1}, {kExStatus, 0x30}, {kExVout1, 1960}, {kExIin2, 447}, {kExIout1, 441},
          {kExFout3, 480}, {kExTem, 700}}, ""},
        {"webpow sound", 0x32C, 0, SnmpUpsModel::Webpow, 0, BATT3, "",
         {{kExVin1, 2300}, {kExFin1, 500}, {kExIin1, 89}, {kExVout1, 2300}, {kExIout1, 88},
          {kExIB1, 0}, {kExVB1, 2300}, {kExFout1, 500}, {kExFB1, 500}, {kExTem, 250}, {kExVbatt, 4320},
          {kExPbatt, 1000}, {kExMbatt, 450}},
         "输入电压:230.0V, 231.0V, 232.0V, 输出电压:230.0V"},
        // The standard MIB's charge in percent and minutes remaining in minutes, each stored in
        // its row's tenths: 95.0 % and 38.0 minutes.
        {"webpow battery 95 percent 38 minutes", 0x32C, 0, SnmpUpsModel::Webpow, 0, BATT3, "",
         {{kExPbatt, 950}, {kExMbatt, 380}}, "",
         [](Objects& o) {
             for (auto& x : o) {
                 if (x.oid == ".1.3.6.1.4.1.2468.1.2.1.1.2.4.0") x.value = "95";
                 if (x.oid == ".1.3.6.1.4.1.2468.1.2.1.1.2.3.0") x.value = "38";
             }
         }},
        {"webpow input lost", 0x32C, 0, SnmpUpsModel::Webpow, 1, VIN3 "," FIN3 "," BATT3 "," BYPASS3, "",
         {}, ""},
        {"webpow overloaded on bypass", 0x32C, 0, SnmpUpsModel::Webpow, 2,
         VIN3 "," OUT3 "," FIN3 "," FOUT3 "," BATT3 ",VB1(55),VB2(56),VB3(57),IB1(58),IB2(59),IB3(60),"
              "FB1(61),FB2(62),FB3(63)",
         "", {{kExTem, 700}, {kExVout1, 1960}, {kExIout2, 442}, {kExIB3, 443}, {kExFout1, 480}}, ""},
    };
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SnmpUpsModels : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (!NoNamespace().empty()) GTEST_SKIP() << "needs a network namespace of its own: " << NoNamespace();
        if (qxtest::SnmpdAgent::Program().empty()) GTEST_SKIP() << "snmpd is not installed";
    }
};

TEST_P(SnmpUpsModels, PolledAsTheHostPolls) {
    const Case& c = GetParam();
    Objects objects = qxsim::SnmpUpsObjects(c.model, c.state);
    if (c.edit) c.edit(objects);
    Agent agent(objects);
    ASSERT_TRUE(agent.up) << agent.why;
    Host host(c.type);
    qxhost::PointItem item = host.Point(7, c.variant);
    int got = 0;
    std::vector<int> out;
    const std::string names = host.Poll(item, got, &out);
    ASSERT_EQ(got, 1);
    const std::string passes = c.passes;
    EXPECT_EQ(names, Join(c.alarms, passes.c_str())) << c.name;
    EXPECT_EQ(host.State(7), c.alarms[0] ? 1 : 0) << c.name << ": " << names;
    for (const Reading& r : c.readings) EXPECT_EQ(host.h->DataVal(r.fld), r.value) << c.name << " field " << r.fld;
    if (c.brief[0]) {
        EXPECT_EQ(host.Brief(7).rfind(c.brief, 0), 0u) << c.name << ": " << host.Brief(7);
    }
    // Each field the driver passes over leaves the point normal; each alarm raises it.
    EXPECT_EQ(host.StateWith(item, FieldsOf(passes)), 0) << c.name;
    for (int f : FieldsOf(c.alarms)) EXPECT_EQ(host.StateWith(item, {f}), 1) << c.name << " field " << f;
}

INSTANTIATE_TEST_SUITE_P(, SnmpUpsModels, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (!isalnum((unsigned char)ch)) ch = '_';
                             return n;
                         });

// A reply that did not come neither clears nor raises an alarm: the point polled in alarm whose
// fault objects are then refused (the agent no longer knows them) stays in alarm on them, a
// point polled in between on a sound agent changes nothing, and a point whose fault objects
// have never answered passes them over.
TEST(SnmpUpsKept, RefusedFaultObjectsKeepThePointsLastReading) {
    if (!NoNamespace().empty()) GTEST_SKIP() << "needs a network namespace of its own: " << NoNamespace();
    if (qxtest::SnmpdAgent::Program().empty()) GTEST_SKIP() << "snmpd is not installed";
    struct KeptCase {
        int type;
        SnmpUpsModel model;
        std::vector<std::string> refused;  // identifiers the second agent does not know
        const char* faults;                // the fault fields of the alarm state
        std::vector<Reading> kept;
        const char* answer = nullptr;      // or answers with this text, without its flags
    } cases[] = {
        {0x324, SnmpUpsModel::MgG5000,
         {".1.3.6.1.4.1.705.1.6.3.0", ".1.3.6.1.4.1.705.1.6.4.0", ".1.3.6.1.4.1.705.1.7.3.0",
          ".1.3.6.1.4.1.705.1.7.5.0", ".1.3.6.1.4.1.705.1.7.6.0", ".1.3.6.1.4.1.705.1.7.7.0",
          ".1.3.6.1.4.1.705.1.5.14.0"},
         "b10(29),b6(33),b5(34),b4(35),b2(37),b1(38),b0(39)",
         {{kExB0, 1}, {kExB1, 4}, {kExB2, 1}, {kExStatus, 0x477}}},
        {0x31B, SnmpUpsModel::PowerNet, {".1.3.6.1.4.1.318.1.1.1.11.1.1.0"}, "b7(11),b6(12),b4(14)",
         {{kUpsB7, 1}, {kUpsB6, 1}, {kUpsB4, 1}, {kUpsStatus, 0xD0}}},
        {0x31B, SnmpUpsModel::PowerNet, {".1.3.6.1.4.1.318.1.1.1.11.1.1.0"}, "b7(11),b6(12),b4(14)",
         {{kUpsB7, 1}, {kUpsB6, 1}, {kUpsB4, 1}, {kUpsStatus, 0xD0}}, "UNKNOWN"},
        {0x328, SnmpUpsModel::PowerNet3, {".1.3.6.1.4.1.318.1.1.1.11.1.1.0"}, "b7(32),b6(33),b4(35)",
         {{kExB7, 1}, {kExB6, 1}, {kExB4, 1}}, "UNKNOWN"},
    };
    for (const KeptCase& c : cases) {
        Host host(c.type);
        qxhost::PointItem faulty = host.Point(7, 0), sound = host.Point(8, 0), fresh = host.Point(9, 0);
        int got = 0;
        std::string names;
        {
            Agent a(qxsim::SnmpUpsObjects(c.model, 1));
            ASSERT_TRUE(a.up) << a.why;
            names = host.Poll(faulty, got);
            ASSERT_EQ(got, 1);
        }
        {
            Agent a(qxsim::SnmpUpsObjects(c.model, 0));
            ASSERT_TRUE(a.up) << a.why;
            host.Poll(sound, got);
            ASSERT_EQ(got, 1);
        }
        Objects refusing;
        for (const SnmpObject& o : qxsim::SnmpUpsObjects(c.model, 1))
            if (std::find(c.refused.begin(), c.refused.end(), o.oid) == c.refused.end())
                refusing.push_back(o);
            else if (c.answer)
                refusing.push_back(qxsim::SnmpScalar(o.oid, qxsim::SnmpText(c.answer)));
        Agent a(refusing);
        ASSERT_TRUE(a.up) << a.why;
        const std::string again = host.Poll(faulty, got);
        ASSERT_EQ(got, 1);
        EXPECT_EQ(again, names) << c.type;
        for (int f : FieldsOf(c.faults)) {
            EXPECT_NE(again.find("(" + std::to_string(f) + ")"), std::string::npos) << c.type << " field " << f;
            EXPECT_EQ(host.StateWith(faulty, {f}), 1) << c.type << " field " << f;
        }
        for (const Reading& r : c.kept) EXPECT_EQ(host.h->DataVal(r.fld), r.value) << c.type << " field " << r.fld;
        // A point whose fault objects never answered shows no fault and passes them over.
        const std::string first = host.Poll(fresh, got);
        ASSERT_EQ(got, 1);
        std::vector<int> faults = FieldsOf(c.faults);
        EXPECT_EQ(host.StateWith(fresh, faults), 0) << c.type << ": " << first;
        for (const Reading& r : c.kept) EXPECT_EQ(host.h->DataVal(r.fld), 0) << c.type << " field " << r.fld;
        // The sound point kept its own.
        host.h->DoItem(sound, 0);
        EXPECT_EQ(host.h->DataVal(c.kept[0].fld), c.type == 0x324 ? 2 : 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!::testing::GTEST_FLAG(list_tests)) NoNamespace() = qxtest::EnterNamespace();
    return RUN_ALL_TESTS();
}
