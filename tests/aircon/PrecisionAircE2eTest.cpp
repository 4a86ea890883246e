// Whole polls of the precision air-conditioners on links of their own, as a host makes them:
// both plug-ins loaded with dlopen, serial channels on pseudo-terminals to the simulated
// units, the host's SQLite databases. Every type is polled beside a silent twin of its type.
#include <string.h>

#include <atomic>
#include <memory>
#include <string>

#include "AircModbusMaps.h"
#include "E2eRig.h"
#include "ModbusSlave.h"
#include "NetSim.h"
#include "PrecisionAirc.h"
#include "PtySim.h"
#include "gtest/gtest.h"

namespace {

// A rig with two serial lines: the unit under test on one, nothing answering on the other.
class PrecisionE2e : public ::testing::Test {
protected:
    // Both pseudo-terminals start before the plug-ins load, so the rig never loads without the
    // lines it needs.
    void SetUp() override {
        ASSERT_TRUE(live.Start());
        ASSERT_TRUE(dead.Start());
        ASSERT_NO_FATAL_FAILURE(rig.Load());
    }
    // The rig is closed before the lines stop.
    void TearDown() override {
        rig.Close();
        live.Stop();
        dead.Stop();
    }
    // The handler of `type`, a point on the live line and its silent twin on the dead one.
    // live: the channel of the unit under test where it is not the live line's.
    void Points(int type, int variant, ISerBase* other = nullptr) {
        // When other is given, the live point uses that channel instead of the live line; the dead
        // line always gets its own channel.
        chLive = other ? other : rig.Channel(live.Definition(), qxtest::E2eRig::kSerial | live.Number());
        chDead = rig.Channel(dead.Definition(), qxtest::E2eRig::kSerial | dead.Number());
        ASSERT_NE(nullptr, chLive);
        ASSERT_NE(nullptr, chDead);
        h = rig.Handler(type);
        ASSERT_NE(nullptr, h);
        // The loaded handler must report the type it was asked for.
        ASSERT_EQ(type, h->GetType());
        a = std::make_unique<qxhost::PointItem>(81, type);
        b = std::make_unique<qxhost::PointItem>(82, type);
        // The two points differ by port and line rather than by address: both use address 1.
        a->Name("AC-A").Port(1).Addr(1).Variant(variant).Ser(chLive);
        b->Name("AC-B").Port(2).Addr(1).Variant(variant).Ser(chDead);
        ASSERT_NO_FATAL_FAILURE(rig.AddPoint(h, *a));
        ASSERT_NO_FATAL_FAILURE(rig.AddPoint(h, *b));
    }
    // bits0 becomes the first word of the two-word alarm mask; field f sets bit f-1.
    int PollA(int bits0 = 0) {
        int bits[2] = {bits0, 0};
        return rig.Poll(h, *a, chLive, bits);
    }
    int PollB() {
        int bits[2] = {0, 0};
        return rig.Poll(h, *b, chDead, bits);
    }
    std::string Brief(int sid) { return db.Str("select Brief from tbSMBrief where SID=" + std::to_string(sid)); }
    long long Detail(int sid) {
        return db.Int("select State from tbSubSysDetail where SID=" + std::to_string(sid));
    }
    // The live point answered and its twin did not: rows of both in every table.
    void CheckBoth(const char* table, const std::string& cols, const std::string& want) {
        const std::string q = "select " + cols + " from " + table + " where SID=";
        EXPECT_EQ(want, db.Str(q + "81"));
        EXPECT_EQ(want, hist.Str(q + "81"));
        EXPECT_EQ(0, Detail(81));
        EXPECT_EQ(2, Detail(82));
        // The twin's row exists in the type's table, but with State 2.
        EXPECT_EQ(2, db.Int(std::string("select State from ") + table + " where SID=82"));
        const std::string dead = Brief(82);
        EXPECT_NE(std::string::npos, dead.find(std::string("通讯中断"))) << Hex(dead);
        EXPECT_EQ(std::string::npos, dead.find(std::string("正常"))) << Hex(dead);
        // The twin's failed poll still writes exactly one history row.
        EXPECT_EQ(1, hist.Int(std::string("select count(*) from ") + table + " where SID=82"));
        EXPECT_EQ(0, db.Failures()) << db.Error();
    }

    qxsim::PtySim live, dead;
    qxtest::E2eRig rig;
    TestDb& db = rig.db;
    TestDb& hist = rig.hist;
    ISerBase* chLive = nullptr;
    ISerBase* chDead = nullptr;
    ISMBase* h = nullptr;
    std::unique_ptr<qxhost::PointItem> a, b;
};

}  // namespace

TEST_F(PrecisionE2e, StulzC7000AndItsRegisterWrite) {
    qxsim::ModbusSlave slave(1);
    qxsim::SetStulzC7000(slave, qxsim::StulzC7000());
    qxsim::ServeModbusRtu(live, slave);
    ASSERT_NO_FATAL_FAILURE(Points(0x802, 0));
    // 2050 is 0x802, the type handed to Points.
    EXPECT_EQ(1, db.Int("select count(*) from tbSMType where Type=2050"));
    EXPECT_EQ(3, db.Int("select count(*) from tbSMDef where Type=2050"));
    ASSERT_EQ(1, PollA());
    EXPECT_EQ(0, PollB());
    CheckBoth("tbCybStulz", "RunSt||','||Tem||','||Hum||','||TemR||','||TemPump||','||HumDeB",
              "1,234,453,240,0,45");
    EXPECT_EQ(Hex(std::string("温度:23.4℃ 湿度:45.3%RH")), Hex(Brief(81)));
    EXPECT_EQ(0, db.Int("select St from tbSMBrief where SID=81"));

    // DoItem selects point a before the command is sent to its unit.
    h->DoItem(*a, 0);
    int v = 0x00010002;
    // The function code (16) sits in the upper half and the register (2340) in the lower half. The
    // value 0x00010002 is written upper word first: 1 goes to register 2340 and 2 to register
    // 2341.
    EXPECT_EQ(1, h->DoFunc(16 << 16 | 2340, &v, 4));
    EXPECT_EQ(1, slave.Holding(2340));
    EXPECT_EQ(2, slave.Holding(2341));
    // With an exception injected, the same write must report failure.
    live.InjectFault(qxsim::Fault::Exception);
    EXPECT_EQ(0, h->DoFunc(16 << 16 | 2340, &v, 4));
}

TEST_F(PrecisionE2e, StulzC5000) {
    qxsim::C5000Unit unit(1);
    // Word 5 ends up in TemR and word 9 in HumR, and byte 55 in TemRH: the row reads
    // "1,0,241,452,30" and the summary shows 24.1 and 45.2.
    unit.SetWord(5, 241);
    unit.SetWord(9, 452);
    unit.SetByte(55, 30);
    unit.SetByte(134, 1);
    unit.Serve(live);
    // The C5000 is variant 1 of the same type 0x802 and fills the same table as the C7000.
    ASSERT_NO_FATAL_FAILURE(Points(0x802, 1));
    ASSERT_EQ(1, PollA());
    EXPECT_EQ(0, PollB());
    CheckBoth("tbCybStulz", "RunSt||','||Tem||','||TemR||','||HumR||','||TemRH", "1,0,241,452,30");
    EXPECT_EQ(Hex(std::string("温度:24.1℃ 湿度:45.2%RH")), Hex(Brief(81)));
    // Once records stop at 20 bytes, the poll fails and the live point's detail turns to State 2.
    unit.SetRecordBytes(20);
    EXPECT_EQ(0, PollA()) << "a record that stops short";
    EXPECT_EQ(2, Detail(81));
}

TEST_F(PrecisionE2e, SunriseGos) {
    qxsim::GosUnit unit(1);
    qxsim::GosUnit::Status s;
    s.state = 0x0A;
    s.alarmA = 0x0080;
    unit.Set(s);
    unit.Serve(live);
    ASSERT_NO_FATAL_FAILURE(Points(0x810, 1));
    // 2064 is 0x810.
    EXPECT_EQ(32, db.Int("select count(*) from tbSMDef where Type=2064"));
    // An alarm caption that holds a quote is appended intact.
    db.Run("update tbSMDef set Note='high ''T''' where Type=2064 and Fld=14");
    // 1 << 13 flags field 14, the field whose caption was just changed.
    ASSERT_EQ(1, PollA(1 << 13));
    EXPECT_EQ(0, PollB());
    const std::string q = "select temset||','||humset||','||tem||','||hum||','||fj||','||zl||','||zr||','||"
                          "ATemHigh from tbSunrise where SID=";
    // zr reads -1 in this row, while the other flags read 1.
    EXPECT_EQ("220,500,253,500,1,1,-1,1", db.Str(q + "81"));
    EXPECT_EQ("220,500,253,500,1,1,-1,1", hist.Str(q + "81"));
    EXPECT_EQ(0, Detail(81));
    EXPECT_EQ(Hex(std::string("温度:25.3℃ 湿度:50.0%RH告警:") + "high 'T'"), Hex(Brief(81)));
    EXPECT_EQ(2, Detail(82));
    EXPECT_EQ(0, db.Failures()) << db.Error();

    // Cutting the status reply to 21 characters must fail the poll.
    unit.SetReplyChars(21);
    EXPECT_EQ(0, PollA()) << "a status reply that stops short";
}

TEST_F(PrecisionE2e, SunriseModbus) {
    qxsim::ModbusSlave slave(1);
    // These values go to holding registers 1 to 8. The row shows humidities ten times larger (50
    // becomes 500, 45 becomes 450), while temperatures stay as sent (220, 250).
    const uint16_t regs[8] = {220, 50, 0x0026, 250, 45, 0, 0, 0};
    for (int k = 0; k < 8; k++) slave.SetHolding((uint16_t)(1 + k), regs[k]);
    qxsim::ServeModbusRtu(live, slave);
    ASSERT_NO_FATAL_FAILURE(Points(0x810, 0));
    ASSERT_EQ(1, PollA());
    EXPECT_EQ(0, PollB());
    CheckBoth("tbSunrise", "temset||','||humset||','||tem||','||hum||','||fj||','||cs||','||zr",
              "220,500,250,450,1,1,1");
    for (qxsim::Fault f : {qxsim::Fault::Exception, qxsim::Fault::BadCheck, qxsim::Fault::Short}) {
        live.InjectFault(f);
        EXPECT_EQ(0, PollA()) << (int)f;
    }
    live.InjectFault(qxsim::Fault::Split);
    EXPECT_EQ(1, PollA());
}

TEST_F(PrecisionE2e, DeltaOverModbusAscii) {
    qxsim::ModbusSlave slave(1);
    slave.SetHolding(4312, 235);
    slave.SetHolding(4322, 450);
    slave.SetHolding(2168, 1);
    slave.SetHolding(2852, 1);
    // The flag is shared with the serving unit. Setting it later makes the unit send replies
    // without the leading ':'.
    std::atomic<bool> noColon{false};
    qxsim::ServeModbusAscii(live, slave, &noColon);
    ASSERT_NO_FATAL_FAILURE(Points(0x81E, 0));
    // 2078 is 0x81E, and the type's name is compared byte for byte.
    EXPECT_EQ(Hex("Cyber QX-Cyber-JADC0110"), Hex(db.Str("select Name from tbSMType where Type=2078")));
    ASSERT_EQ(1, PollA());
    EXPECT_EQ(0, PollB());
    CheckBoth("tbCyberDelta", "Tem||','||Hum||','||RunSt||','||HumRunSt", "235,450,1,1");
    EXPECT_EQ(Hex(std::string("当前温度:23.5°C, 当前湿度:45.0%")), Hex(Brief(81)));
    // Each fault affects one poll, and each poll must fail on its own.
    for (qxsim::Fault f : {qxsim::Fault::Exception, qxsim::Fault::BadCheck, qxsim::Fault::Garbage}) {
        live.InjectFault(f);
        EXPECT_EQ(0, PollA()) << (int)f;
    }
    live.InjectFault(qxsim::Fault::Split);
    EXPECT_EQ(1, PollA()) << "a reply in two pieces";
    noColon = true;
    EXPECT_EQ(1, PollA()) << "replies without ':'";
}

// The unit behind a serial server in TCP mode: the commands that open the poll go unanswered,
// and a read that finds nothing closes the link. Every later request of the poll opens it again
// rather than being lost on the closed link.
struct JadcLine {
    // The name only labels the parameter in test output.
    const char* name;
    bool server;
};

class PrecisionE2eJadc : public PrecisionE2e, public ::testing::WithParamInterface<JadcLine> {};

// Google Test calls this to print a parameter, so a failure names the line instead of dumping raw
// bytes.
void PrintTo(const JadcLine& l, std::ostream* os) { *os << l.name; }

TEST_P(PrecisionE2eJadc, Link) {
    qxsim::JadcUnit unit(1);
    // The unit holds two word blocks, tagged 'S' and 'U', and one bit block; the row checked below
    // takes values from all three.
    unit.AddBlock(qxsim::JadcUnit::Words('S', 1, {450, 235, 310, 180, 220}));
    unit.AddBlock(qxsim::JadcUnit::Words('U', 11, {1200, 300, 900, 850}));
    unit.AddBlock(qxsim::JadcUnit::Bits(33, {0x23, 0x01, 0x01}));
    qxsim::SerialServerSim server;
    ISerBase* net = nullptr;
    // On the server path, the live point uses a channel to the serial server instead of the live
    // pseudo-terminal.
    if (GetParam().server) {
        unit.Serve(server);
        ASSERT_TRUE(server.Start());
        net = rig.Channel(server.Definition(), 0x200000 | server.Port());
        ASSERT_NE(nullptr, net);
    } else {
        unit.Serve(live);
    }
    ASSERT_NO_FATAL_FAILURE(Points(0x81C, 0, net));
    // 2076 is 0x81C, the type polled here.
    EXPECT_EQ(9, db.Int("select count(*) from tbSMDef where Type=2076"));
    // Three blocks, then the last again: the poll ends on the repeated head.
    ASSERT_EQ(1, PollA());
    EXPECT_EQ(4, unit.Enquiries());
    EXPECT_EQ(0, PollB());
    CheckBoth("tbCyberJADC0110b",
              "Tem||','||Hum||','||TemExt||','||TemSup||','||TemSet||','||FanRun||','||CompRun2||','||"
              "StOn||','||StComp||','||StFan||','||StEnHum||','||StKey",
              "235,450,310,180,220,1200,850,1,1,1,1,1");
    EXPECT_EQ(Hex(std::string("室内温度:23.5°C, 室内湿度:45.0%")), Hex(Brief(81)));
    // Unlike the Stulz point, whose St is 0, this type leaves St in the summary row null.
    EXPECT_EQ(1, db.Int("select St is null from tbSMBrief where SID=81"));
}

// The names contain spaces, so each test is named by whether a serial server sits in front of the
// unit.
INSTANTIATE_TEST_SUITE_P(Lines, PrecisionE2eJadc,
                         ::testing::Values(JadcLine{"serial line", false},
                                           JadcLine{"behind a serial server in TCP mode", true}),
                         [](const ::testing::TestParamInfo<JadcLine>& i) {
                             return std::string(i.param.server ? "SerialServer" : "SerialLine");
                         });
