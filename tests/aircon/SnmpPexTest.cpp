// The PeX air-conditioner over SNMP against its simulated agent (snmpd serving the unit's
// environmental objects, as devsim serves it) on port 161, polled and stored as the reference
// host does: one reading in the rows' unit, the display keys and the summary; values kept per
// point; an object the agent lacks passed over or kept, never stored as an alarming 0. The
// handler always asks port 161, so the test process runs in a network namespace of its own
// (skipped where none can be made).
#include <string>
#include <vector>

#include "AircHostPoll.h"
#include "AircSnmpPex.h"
#include "SnmpAgent.h"
#include "aircon/SMSnmpCyberPex.h"
#include "gtest/gtest.h"
#include "support/NetNamespace.h"

namespace {

std::string g_noNamespace = "not set up";

// Agents by address: a sound unit, one in alarm, one without temperature and humidity
// tables (its sensors not fitted), one without the temperature table, one set to wider dead
// bands (2.0 C and 5.0 %); nothing on 127.0.0.9.
struct Agents {
    qxsim::SnmpAgent sound, alarm, bare, noTem, wide;
    std::string why;
    bool ok = false;
    Agents() {
        qxsim::SnmpPexUnit hot;
        qxsim::AlarmSnmpPex(hot, 1);
        qxsim::SnmpPexUnit wideBands;
        wideBands.temDead = 20;  // the agent's tenths
        wideBands.humDead = 50;
        std::vector<qxsim::SnmpObject> all = qxsim::SnmpPexObjects(qxsim::SnmpPexUnit{}), none, noTemObjects;
        for (const qxsim::SnmpObject& o : all) {
            const bool tem = o.oid.find(".476.1.42.3.4.1.") != std::string::npos;
            const bool hum = o.oid.find(".476.1.42.3.4.2.") != std::string::npos;
            if (!tem && !hum) none.push_back(o);
            if (!tem) noTemObjects.push_back(o);
        }
        ok = sound.Start(all, &why, "127.0.0.1", 161) && alarm.Start(qxsim::SnmpPexObjects(hot), &why, "127.0.0.2", 161) &&
             bare.Start(none, &why, "127.0.0.3", 161) && noTem.Start(noTemObjects, &why, "127.0.0.4", 161) &&
             wide.Start(qxsim::SnmpPexObjects(wideBands), &why, "127.0.0.5", 161);
    }
};

Agents* g_agents = nullptr;

class SnmpPex : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_noNamespace.empty()) GTEST_SKIP() << "needs a network namespace of its own: " << g_noNamespace;
        if (qxsim::SnmpAgent::Program().empty()) GTEST_SKIP() << "snmpd is not installed";
        if (!g_agents) g_agents = new Agents;
        ASSERT_TRUE(g_agents->ok) << g_agents->why;
    }
};

struct Pex : AircHostPoll<CSMSnmpCyberPex> {
    explicit Pex(const char* addr, int sid = 90) : AircHostPoll<CSMSnmpCyberPex>(0x831, 0, sid) { At(addr); }
    void At(const char* addr) { item.AddrText(addr); }
    std::string Eval(const char* key) {
        char text[64];
        snprintf(text, sizeof text, "%s", key);
        return h.VarEval(text) < 0 ? "-1" : text;
    }
};

// The agent's whole degrees and percent are stored in hundredths, the rows' unit: a sound
// 22 C room lies inside the temperature limits (20.00..23.50), and its 45 % only outside the
// humidity row's default high limit of 23.50 (a site sets its own); a 40 C, 15 % room alarms
// on both. Keys and summary show the same reading.
TEST_F(SnmpPex, OneReadingInRowsKeysAndSummary) {
    const struct {
        const char* addr;
        int tem, hum;
        std::vector<int> out;
        const char* temKey;
        const char* brief;
    } cases[] = {
        {"udp:127.0.0.1", 2200, 4500, {5}, "22.0", "当前温度:22.0 ℃, 当前湿度:45.0 %"},
        {"udp:127.0.0.2", 4000, 1500, {1, 5}, "40.0", "当前温度:40.0 ℃, 当前湿度:15.0 %"},
    };
    for (const auto& c : cases) {
        Pex p(c.addr);
        ASSERT_EQ(1, p.Poll()) << c.addr;
        EXPECT_EQ(c.tem, p.h.DataVal(1)) << c.addr;
        EXPECT_EQ(c.hum, p.h.DataVal(5)) << c.addr;
        EXPECT_EQ(c.out, p.out) << c.addr;
        EXPECT_EQ(1, p.State()) << c.addr;
        EXPECT_EQ(c.temKey, p.Eval(".tem")) << c.addr;
        EXPECT_EQ(c.brief, p.Brief()) << c.addr;
        EXPECT_EQ(std::to_string(c.tem), p.Cur("tbCyberPexS", "tem")) << c.addr;
    }
    // Set points, thresholds and the tolerance (tenths from the agent) in the same unit;
    // states and capacities as the agent gives them.
    Pex p("udp:127.0.0.1");
    ASSERT_EQ(1, p.Poll());
    EXPECT_EQ("22.0", p.Eval(".temS"));
    EXPECT_EQ("1.0", p.Eval(".temP"));
    EXPECT_EQ("27.0", p.Eval(".temH"));
    EXPECT_EQ("35.0", p.Eval(".humL"));
    EXPECT_EQ("1", p.Eval(".stZl"));
    EXPECT_EQ("60", p.Eval(".xqZl"));
}

// The dead bands come in tenths of a degree and of a percent, as the tolerance does: stored in
// hundredths like every temperature and humidity of the point, shown in the same unit. A dead
// band is a setting and raises nothing.
TEST_F(SnmpPex, DeadBandsComeInTenths) {
    const struct {
        const char* addr;
        int temD, humD;
        const char* temKey;
        const char* humKey;
    } cases[] = {
        {"udp:127.0.0.1", 100, 200, "1.0", "2.0"},
        {"udp:127.0.0.5", 200, 500, "2.0", "5.0"},
    };
    for (const auto& c : cases) {
        Pex p(c.addr);
        ASSERT_EQ(1, p.Poll()) << c.addr;
        EXPECT_EQ(c.temD, p.h.DataVal(4)) << c.addr;
        EXPECT_EQ(c.humD, p.h.DataVal(8)) << c.addr;
        EXPECT_EQ(c.temKey, p.Eval(".temD")) << c.addr;
        EXPECT_EQ(c.humKey, p.Eval(".humD")) << c.addr;
        EXPECT_EQ(std::to_string(c.temD) + "," + std::to_string(c.humD), p.Cur("tbCyberPexS", "temD||','||humD"))
            << c.addr;
        EXPECT_EQ((std::vector<int>{5}), p.out) << c.addr;  // the humidity's default limit alone
        EXPECT_EQ("1.0", p.Eval(".temP")) << c.addr;
    }
}

// One handler serves every point: a point whose poll was refused (a host that does not fit)
// and that the host then marks in alarm without bits stores its own values (none yet), never
// those of the point polled before it.
TEST_F(SnmpPex, PointStoresItsOwnValuesOnly) {
    Pex a("udp:127.0.0.2", 90);
    ASSERT_EQ(1, a.Poll());
    qxhost::PointItem other(91, 0x831);
    other.AddrText("udp:192.168.100.2001");  // 16 characters: refused, nothing sent
    a.db.Run("insert into tbSubSysDetail(SID,Type,State) values(91,2097,-1)");
    ASSERT_EQ(1, a.h.ChkDb(other));
    a.h.DoItem(other, 0);
    EXPECT_EQ(0, a.h.DataGet(nullptr, 0, 0));
    EXPECT_EQ(1, a.h.DataUpd(1, nullptr, nullptr, -1, nullptr));
    EXPECT_EQ("0,0,1", a.db.Str("select tem||','||hum||','||State from tbCyberPexS where SID=91"));
    EXPECT_EQ(0, a.h.DataVal(1));
    // The first point still has its own.
    a.h.DoItem(a.item, 0);
    EXPECT_EQ(4000, a.h.DataVal(1));
    EXPECT_EQ("40.0", a.Eval(".tem"));
}

// An object the agent does not have gives no reading: never read for the point, it is passed
// over (a unit without sensors is normal, its summary and display keys leave it out); read
// before, it keeps the point's last reading. A poll without answer empties the values, and
// what was read before is then no reading any more.
TEST_F(SnmpPex, MissingObjectsArePassedOverOrKept) {
    Pex bare("udp:127.0.0.3");
    ASSERT_EQ(1, bare.Poll());
    EXPECT_EQ((std::vector<int>{1, 5}), bare.out);  // 0 lies outside the limits ...
    EXPECT_EQ(0, bare.State());                       // ... but is no reading
    EXPECT_EQ("", bare.Brief()) << "no reading to show";
    EXPECT_EQ("-1", bare.Eval(".tem")) << "no value to show";
    EXPECT_EQ("-1", bare.Eval(".humS"));
    EXPECT_EQ("1", bare.Eval(".stXt"));

    Pex p("udp:127.0.0.1");
    ASSERT_EQ(1, p.Poll());
    p.At("udp:127.0.0.4");  // the temperature table gone from the agent
    ASSERT_EQ(1, p.Poll());
    EXPECT_EQ(2200, p.h.DataVal(1));
    EXPECT_EQ((std::vector<int>{5}), p.out);
    EXPECT_EQ("当前温度:22.0 ℃, 当前湿度:45.0 %", p.Brief());
    EXPECT_EQ("22.0", p.Eval(".tem")) << "the point's last reading";

    p.At("udp:127.0.0.9");  // nothing answers
    EXPECT_EQ(0, p.Poll());
    EXPECT_EQ(2, p.State());
    EXPECT_EQ("通讯故障", p.Brief());
    EXPECT_EQ("0", p.Cur("tbCyberPexS", "tem"));
    p.At("udp:127.0.0.4");
    ASSERT_EQ(1, p.Poll());
    EXPECT_EQ((std::vector<int>{1, 5}), p.out);
    EXPECT_EQ(1, p.State());  // the humidity's default limit; the emptied temperature is passed over
    EXPECT_EQ("当前湿度:45.0 %", p.Brief()) << "the temperature left out";
    EXPECT_EQ("-1", p.Eval(".tem"));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!::testing::GTEST_FLAG(list_tests)) g_noNamespace = qxtest::EnterNamespace();
    const int rc = RUN_ALL_TESTS();
    delete g_agents;
    return rc;
}
