// Whole polls of the Modbus RTU air-conditioners (SCA, HST12, HST26JF, HaiRuiFu, RDA,
// Canatal) as a host makes them: both plug-ins loaded with dlopen, a serial channel on a
// pseudo-terminal to the simulated unit, the host's SQLite databases. Each type has a point
// that answers and a silent twin (an address no unit answers) on the same line.
#include <string.h>

#include <functional>
#include <string>

#include "AircModbusMaps.h"
#include "E2eRig.h"
#include "ModbusSlave.h"
#include "PtySim.h"
#include "gtest/gtest.h"

namespace {

// One row of the table below: the handler type and point variant, the register map the simulated
// unit gets, the table its values land in, the count of tbSMDef rows the type brings, and the
// column list and summary a good poll must produce.
struct Kind {
    const char* name;
    int type, variant;
    std::function<void(qxsim::ModbusSlave&)> fill;
    const char* table;
    int defs;
    const char* columns;  // a few value columns, joined by ','
    const char* row;      // what they hold after a poll
    const char* brief;    // summary without alarms
    int alarmFld;         // a field whose caption the alarm test changes
};

// Both SCA rows share type 0x81B and both HST rows share 0x819; only the variant differs. The two
// HST variants expect the same row and summary from the same simulated values. RDA expects an
// empty summary.
const Kind kKinds[] = {
    {"SCA four values", 0x81B, 0,
     [](qxsim::ModbusSlave& s) { qxsim::SetScaAirc(s, qxsim::ScaAirc()); }, "tbCyberSCA", 63,
     "TemRetSet||','||StOnOff||','||TemRet||','||HumRet||','||TemSup||','||FanSpeed",
     "240,1,251,452,183,75",
     "送风温度:18.3°C, 回风温度:25.1°C, 送风湿度:56.1%, 回风湿度:45.2%", 22},
    {"SCA two values", 0x81B, 1,
     [](qxsim::ModbusSlave& s) { qxsim::SetScaAirc(s, qxsim::ScaAirc()); }, "tbCyberSCA", 63,
     "TemRet||','||HumRet", "251,452", "回风温度:25.1°C, 回风湿度:45.2%", 22},
    {"HST12", 0x819, 0,
     [](qxsim::ModbusSlave& s) { qxsim::SetHstAirc(s, qxsim::HstAirc(), 0); }, "tbCyberHstx", 25,
     "TemExtCiol||','||TemInCiol||','||TemIn||','||HumIn||','||TemSet||','||HumSet",
     "303,122,234,553,240,500", "外盘管温度:30.3, 内盘管温度:12.2, 室内温度:23.4, 室内湿度:55.3", 20},
    {"HST26JF", 0x819, 1,
     [](qxsim::ModbusSlave& s) { qxsim::SetHstAirc(s, qxsim::HstAirc(), 1); }, "tbCyberHstx", 25,
     "TemExtCiol||','||TemInCiol||','||TemIn||','||HumIn||','||TemSet||','||HumSet",
     "303,122,234,553,240,500", "外盘管温度:30.3, 内盘管温度:12.2, 室内温度:23.4, 室内湿度:55.3", 20},
    {"HaiRuiFu", 0x815, 0,
     [](qxsim::ModbusSlave& s) { qxsim::SetHaiRuiFuAirc(s, qxsim::HaiRuiFuAirc()); },
     "tbCyberHairf", 24, "Tem||','||Hum||','||FanStat||','||YsState||','||ZlMode",
     "235,456,1,1,1", "现场温度:23.5, 现场湿度:45.6", 8},
    {"RDA", 0x80F, 0, [](qxsim::ModbusSlave& s) { qxsim::SetRdaAirc(s, qxsim::RdaAirc()); },
     "tbRDA050CXTILI", 8, "temset||','||humset||','||tem||','||hum||','||fj||','||jr2",
     "220,500,262,540,1,1", "", 14},
    {"Canatal", 0x807, 0,
     [](qxsim::ModbusSlave& s) { qxsim::SetCanatalAirc(s, qxsim::CanatalAirc()); }, "tbCanatal",
     1, "status||','||s_alarm||','||s_fj||','||r_cs||','||tem||','||hum||','||temset||','||humset",
     "1,0,1,1,245,513,230,500", "现场温度24.5℃, 现场湿度51.3%", 2},
};

class CyberAircE2e : public ::testing::TestWithParam<Kind> {
protected:
    // The steps depend on each other: the unit is filled before it is served on the
    // pseudo-terminal, and the channel, handler and points are made only after the plug-ins load.
    // Any failed ASSERT stops SetUp, so the test body never runs without a handler.
    void SetUp() override {
        const Kind& k = GetParam();
        k.fill(unit);
        qxsim::ServeModbusRtu(pty, unit);
        ASSERT_TRUE(pty.Start());
        ASSERT_NO_FATAL_FAILURE(rig.Load());
        // The channel is opened on the pseudo-terminal's device, with kSerial combined with the
        // terminal's number.
        ch = rig.Channel(pty.Definition(), qxtest::E2eRig::kSerial | pty.Number());
        ASSERT_NE(nullptr, ch);
        h = rig.Handler(k.type);
        ASSERT_NE(nullptr, h);
        // Both points use the same port and channel and differ only by address: 1 for the live
        // point and 2 for the twin.
        live.Name("AC-1").Port(1).Addr(1).Variant(k.variant).Ser(ch);
        twin.Name("AC-2").Port(1).Addr(2).Variant(k.variant).Ser(ch);
        ASSERT_NO_FATAL_FAILURE(rig.AddPoint(h, live));
        ASSERT_NO_FATAL_FAILURE(rig.AddPoint(h, twin));
    }
    void TearDown() override {
        rig.Close();
        pty.Stop();
    }
    // The tests read a result of 1 as an answered poll and 0 as a failed one.
    int Poll(qxhost::PointItem& item, int* bits) { return rig.Poll(h, item, ch, bits, 0, 1); }
    // This joins the kind's columns into one string per row, so a whole row compares at once, for
    // example "251,452" for the two-value SCA.
    std::string Cur(int sid) {
        return db.Str(std::string("select ") + GetParam().columns + " from " + GetParam().table +
                      " where SID=" + std::to_string(sid));
    }
    std::string Brief(int sid) {
        return db.Str("select Brief from tbSMBrief where SID=" + std::to_string(sid));
    }

    // This is the simulated unit the whole line shares; SetUp fills it with the kind's map.
    qxsim::ModbusSlave unit{1};
    qxsim::PtySim pty;
    qxtest::E2eRig rig;
    // These are references into the rig: db holds the current rows and hist the history rows.
    TestDb& db = rig.db;
    TestDb& hist = rig.hist;
    ISerBase* ch = nullptr;
    ISMBase* h = nullptr;
    // The live point is SID 61 and the twin SID 62. Both take the parameter's type when the
    // fixture is constructed.
    qxhost::PointItem live{61, GetParam().type};
    qxhost::PointItem twin{62, GetParam().type};
};

}  // namespace

TEST_P(CyberAircE2e, ThePointThatAnswersIsStoredAndItsSilentTwinIsNot) {
    const Kind& k = GetParam();
    const std::string t = std::to_string(k.type);
    // The type must be registered exactly once and must bring exactly the kind's number of
    // definitions.
    EXPECT_EQ(1, db.Int("select count(*) from tbSMType where Type=" + t));
    EXPECT_EQ(k.defs, db.Int("select count(*) from tbSMDef where Type=" + t));
    int bits[3] = {0, 0, 0};
    ASSERT_EQ(1, Poll(live, bits));
    EXPECT_EQ(0, Poll(twin, bits));
    EXPECT_EQ(k.row, Cur(61));
    EXPECT_EQ(k.row, hist.Str(std::string("select ") + k.columns + " from " + k.table +
                              " where SID=61"));
    // State 0 marks the point that answered, and 2 marks the twin whose poll failed.
    EXPECT_EQ(0, db.Int(std::string("select State from ") + k.table + " where SID=61"));
    EXPECT_EQ(2, db.Int(std::string("select State from ") + k.table + " where SID=62"));
    EXPECT_EQ(0, db.Int("select State from tbSubSysDetail where SID=61 and Type=" + t));
    EXPECT_EQ(2, db.Int("select State from tbSubSysDetail where SID=62 and Type=" + t));
    // Comparing in hex shows which bytes of the multi-byte text differ when the check fails.
    EXPECT_EQ(Hex(k.brief), Hex(Brief(61)));
    // The silent twin's summary names the lost link and none of the other point's values.
    const std::string silent = Brief(62);
    EXPECT_NE(std::string::npos, silent.find("通讯中断")) << Hex(silent);
    EXPECT_EQ(std::string::npos, silent.find("正常")) << Hex(silent);
    EXPECT_NE(k.row, Cur(62));
    // One poll of each point leaves two history rows in the kind's table.
    EXPECT_EQ(2, hist.Int(std::string("select count(*) from ") + k.table));
    // Polled again after its twin, the live point still has its own values.
    ASSERT_EQ(1, Poll(live, bits));
    EXPECT_EQ(k.row, Cur(61));
    EXPECT_EQ(0, db.Failures()) << db.Error();
}

TEST_P(CyberAircE2e, AnAlarmCaptionWithAQuoteIsAppendedIntact) {
    const Kind& k = GetParam();
    // The doubled quote is SQL escaping, so the stored caption holds a single quote.
    db.Run("update tbSMDef set Note='O''Brien 告警' where Type=" + std::to_string(k.type) +
           " and Fld=" + std::to_string(k.alarmFld));
    int bits[3] = {0, 0, 0};
    // Field f maps to bit (f-1)%32 of word (f-1)/32. For HST's field 20 that is bit 19 of bits[0];
    // for Canatal's field 2 it is bit 1.
    bits[(k.alarmFld - 1) / 32] = 1 << ((k.alarmFld - 1) % 32);
    ASSERT_EQ(1, Poll(live, bits));
    EXPECT_EQ(Hex(std::string(k.brief) + "告警:O'Brien 告警"), Hex(Brief(61)));
    EXPECT_EQ(0, db.Failures()) << db.Error();
}

TEST_P(CyberAircE2e, FaultyRepliesFailThePollAndASplitReplyIsGathered) {
    int bits[3] = {0, 0, 0};
    for (qxsim::Fault f : {qxsim::Fault::BadCheck, qxsim::Fault::Exception, qxsim::Fault::Short,
                           qxsim::Fault::Garbage, qxsim::Fault::Silence}) {
        // Each fault affects a single reply. The handler's log output is captured and then
        // dropped.
        pty.InjectFault(f, 1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, Poll(live, bits)) << (int)f;
        testing::internal::GetCapturedStdout();
        // Every failed poll must leave the live point's detail at State 2.
        EXPECT_EQ(2, db.Int("select State from tbSubSysDetail where SID=61")) << (int)f;
    }
    // The split reply arrives in two pieces, and the poll must join them into one reply.
    pty.InjectFault(qxsim::Fault::Split, 1);
    EXPECT_EQ(1, Poll(live, bits)) << "a reply in two pieces";
    EXPECT_EQ(GetParam().row, Cur(61));
}

// Test names may not contain spaces, so "SCA four values" becomes "SCA_four_values".
INSTANTIATE_TEST_SUITE_P(Units, CyberAircE2e, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& i) {
                             std::string n = i.param.name;
                             for (char& c : n)
                                 if (c == ' ') c = '_';
                             return n;
                         });
