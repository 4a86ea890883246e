// Whole polls of the RTVS battery monitor and the EB90 cell monitor as a host makes them: both
// plug-ins loaded with dlopen, a serial channel on a pseudo-terminal to each simulated device,
// a silent point of the same type beside each, and every check read back from SQLite.
#include <string>

#include <atomic>
#include <vector>

#include "BattRtvs.h"
#include "BodEb90.h"
#include "E2eRig.h"
#include "HostLimits.h"
#include "PtySim.h"
#include "gtest/gtest.h"

namespace {

class BattCellE2e : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(rig.Load()); }
    void TearDown() override {
        rig.Close();
        pty.Stop();
    }
    ISerBase* Open() {
        EXPECT_TRUE(pty.Start());
        return rig.Channel(pty.Definition(), qxtest::E2eRig::kSerial | pty.Number());
    }
    std::string Brief(int sid) {
        return db.Str("select Brief from tbSMBrief where SID=" + std::to_string(sid));
    }
    long long Detail(int sid) {
        return db.Int("select State from tbSubSysDetail where SID=" + std::to_string(sid));
    }

    // A poll and its update as the host makes them, its limits checked: DataGet's result, and
    // the fields out of limits ("-" after a poll without answer).
    std::string HostPoll(ISMBase* h, qxhost::PointItem& item, ISerBase* ch, int type,
                         int wait = 0) {
        h->DoItem(item, 0);
        if (!h->DataGet(ch, item.Get().Addr, wait)) {
            EXPECT_EQ(1, h->DataUpd(0, nullptr, nullptr, -1, &hist));
            return "-";
        }
        std::vector<int32_t> bits;
        const std::string out = powertest::OutOfLimits(*h, db, type, bits);
        EXPECT_EQ(1, h->DataUpd(out.empty() ? 0 : 1, bits.data(), nullptr, -1, &hist));
        return out;
    }

    qxtest::E2eRig rig;
    TestDb& db = rig.db;
    TestDb& hist = rig.hist;
    qxsim::PtySim pty;
};

}  // namespace

TEST_F(BattCellE2e, RtvsModuleAndSilentTwin) {
    qxsim::BattRtvs module(1);
    module.SetRecords(1, {{21, 250, 85, 0, 122, 0}});  // channel 2: one cell of two
    module.Serve(pty);
    ISerBase* ch = Open();
    ASSERT_NE(nullptr, ch);
    ISMBase* h = rig.Handler(0x403);
    ASSERT_NE(nullptr, h);
    qxhost::PointItem item(31, 0x403), twin(32, 0x403);
    item.Name("RTVS-1").Port(1).Addr(1).Ext(0x0203, 0).Ser(ch);
    twin.Name("RTVS-2").Port(1).Addr(2).Ext(0x0101, 0).Ser(ch);
    ASSERT_NO_FATAL_FAILURE(rig.AddPoint(h, item));
    ASSERT_NO_FATAL_FAILURE(rig.AddPoint(h, twin));
    EXPECT_EQ(6, db.Int("select count(*) from tbBATTRTVS where SID=31"));
    EXPECT_EQ(::Hex(std::string("电池监测 QX-BATTRTVS")),
              ::Hex(db.Str("select Name from tbSMType where Type=1027")));

    int bits[76] = {};
    for (int poll = 1; poll <= 2; poll++) {
        EXPECT_EQ(1, rig.Poll(h, item, ch, bits)) << poll;
        EXPECT_EQ(0, rig.Poll(h, twin, ch, bits)) << poll;
    }
    EXPECT_EQ("0/100/-50/535", db.Str("select State||'/'||TI1||'/'||TI2||'/'||TV from tbBATTRTVS "
                                      "where SID=31 and GlobalId=0"));
    EXPECT_EQ("1:0/1/90/25/26/122 2:0/2/90/25/26/122 3:0/3/90/25/26/122 4:0/21/240/25/0/122 "
              "5:2/0/0/0/0/0",
              db.Str("select group_concat(r,' ') from (select GlobalId||':'||State||'/'||MAddr||'/'"
                     "||R1||'/'||T1||'/'||T2||'/'||V1 as r from tbBATTRTVS where SID=31 and "
                     "GlobalId>0 order by GlobalId)"));
    // Channels 3 and 4 have no cells and are not asked: the summary leaves them out.
    EXPECT_EQ(::Hex(std::string("电流1:正常,电流2:正常,通道1电压:正常,通道2电压:正常")), ::Hex(Brief(31)));
    EXPECT_EQ(0, Detail(31));
    // Two polls: the module row and four cells read, twice.
    EXPECT_EQ(10, hist.Int("select count(*) from tbBATTRTVS where SID=31"));

    // The twin never answered: its rows and summary say so.
    EXPECT_EQ(2, Detail(32));
    EXPECT_EQ(3, db.Int("select count(*) from tbBATTRTVS where SID=32 and State=2"));
    EXPECT_EQ(::Hex(std::string("通讯中断")), ::Hex(Brief(32)));

    // A module-current reply without its CR: the point has no answer.
    module.FaultOnce(qxsim::RtvsFault::NoCr);
    EXPECT_EQ(0, rig.Poll(h, item, ch, bits));
    EXPECT_EQ(2, Detail(31));
    EXPECT_EQ(0, db.Int("select TI1 from tbBATTRTVS where SID=31 and GlobalId=0"));
    EXPECT_EQ(0, db.Failures()) << db.Error();
    EXPECT_EQ(0, hist.Failures()) << hist.Error();
}

TEST_F(BattCellE2e, Eb90SweepOfTwoCellsAndSilentTwin) {
    qxsim::BodEb90 cells(10, 2);
    cells.SetCell(1, 12900, 4100, 263);
    cells.Serve(pty);
    ISerBase* ch = Open();
    ASSERT_NE(nullptr, ch);
    ISMBase* h = rig.Handler(0x405);
    ASSERT_NE(nullptr, h);
    qxhost::PointItem item(41, 0x405), twin(42, 0x405);
    item.Name("EB90-1").Port(1).Addr(10).Ext(2, 0).Ser(ch);
    twin.Name("EB90-2").Port(1).Addr(30).Ext(1, 0).Ser(ch);
    ASSERT_NO_FATAL_FAILURE(rig.AddPoint(h, item));
    ASSERT_NO_FATAL_FAILURE(rig.AddPoint(h, twin));

    // The first sweep measures each cell's resistance after its 5 s settle.
    int bits[2] = {};
    EXPECT_EQ(1, rig.Poll(h, item, ch, bits, 0, 2));
    EXPECT_EQ(0, rig.Poll(h, twin, ch, bits, 0, 1));
    EXPECT_EQ(1, rig.Poll(h, item, ch, bits, 0, 2));
    EXPECT_EQ("1:0/10/13200/3500/251 2:0/11/12900/4100/263",
              db.Str("select group_concat(r,' ') from (select Fld||':'||State||'/'||Addr||'/'||Vol"
                     "||'/'||Reg||'/'||Tem as r from tbBattEb90Val where SID=41 order by Fld)"));
    EXPECT_EQ(::Hex(std::string("总电压: 26.100V 正常 ")), ::Hex(Brief(41)));
    EXPECT_EQ("0/0/0", db.Str("select State||'/'||Volt||'/'||Curr from tbBattEB90 where SID=41"));
    EXPECT_EQ(0, Detail(41));
    EXPECT_EQ(3, hist.Int("select count(*) from tbBattEb90Val where SID=41"));
    EXPECT_EQ(6u, cells.Asked().size());

    // The twin's cell never answered; named "-2", its string's cells are numbered after the
    // first string's one cell.
    EXPECT_EQ(2, Detail(42));
    EXPECT_EQ(::Hex(std::string(" 故障: 2")), ::Hex(Brief(42)));
    EXPECT_EQ(2, db.Int("select State from tbBattEb90Val where SID=42 and Addr=30"));

    // The second sweep within the day: voltage and temperature only, resistance kept.
    cells.SetCell(0, 13000, 9000, 240);
    EXPECT_EQ(1, rig.Poll(h, item, ch, bits, 0, 2));
    EXPECT_EQ("13000/3500/240",
              db.Str("select Vol||'/'||Reg||'/'||Tem from tbBattEb90Val where SID=41 and Fld=1"));
    EXPECT_EQ(8u, cells.Asked().size());
    EXPECT_EQ(0, db.Failures()) << db.Error();
    EXPECT_EQ(0, hist.Failures()) << hist.Error();
}

// A module that answers after the poll's wait: its reply is never read as the next module's on
// the line. Module 1 discharges at 40.0 A, past its row's -20.0 A, and answers its current
// 0.7 s late (the serial channel gives up on a silent line after 0.4 s); module 2 charges at
// 5.0 A. Read in module 2's window, module 1's frame passed every check of module 2's (a whole
// frame ending in its CR) and module 2 alarmed on another module's current.
TEST_F(BattCellE2e, RtvsLateReplyIsNotReadAsTheNextModules) {
    qxsim::BattRtvs one(1), two(2);
    one.SetCurrent(0, 0x1190);  // -40.0 A
    two.SetCurrent(0, 0x0032);  //   5.0 A
    std::atomic<bool> late{true};
    pty.SetFramer(qxsim::FrameByLength(6));
    pty.SetResponder([&](const qxsim::Bytes& req, qxsim::Fault fault, qxsim::Reply& reply) {
        reply.data = one.Answer(req, fault);
        if (!reply.data.empty() && req[1] == 0xF1 && late) reply.delayMs = 700;
        if (reply.data.empty()) reply.data = two.Answer(req, fault);
        return !reply.data.empty();
    });
    ISerBase* ch = Open();
    ASSERT_NE(nullptr, ch);
    ISMBase* h = rig.Handler(0x403);
    ASSERT_NE(nullptr, h);
    qxhost::PointItem first(51, 0x403), second(52, 0x403);
    first.Name("RTVS-1").Port(1).Addr(1).Ser(ch);
    second.Name("RTVS-2").Port(1).Addr(2).Ser(ch);
    ASSERT_NO_FATAL_FAILURE(rig.AddPoint(h, first));
    ASSERT_NO_FATAL_FAILURE(rig.AddPoint(h, second));

    EXPECT_EQ("-", HostPoll(h, first, ch, 0x403));
    EXPECT_EQ("", HostPoll(h, second, ch, 0x403));
    EXPECT_EQ(50, h->DataVal(5));
    EXPECT_EQ(-50, h->DataVal(6));
    EXPECT_EQ(0, Detail(52));
    EXPECT_EQ("50/-50", db.Str("select TI1||'/'||TI2 from tbBATTRTVS where SID=52 and GlobalId=0"));

    // On time, module 1's own discharge alarms on module 1.
    late = false;
    EXPECT_EQ("TI0(5)", HostPoll(h, first, ch, 0x403));
    EXPECT_EQ(1, Detail(51));
    EXPECT_EQ("", HostPoll(h, second, ch, 0x403));
    EXPECT_EQ(0, Detail(52));
}

// A cell that answers its temperature after the poll's wait: its frame is never read as the
// next cell's resistance. Sensor 10 answers 0.9 s late (past the 0.25 s sleep and the serial
// channel's 0.4 s read); sensor 11 has no resistance measurement. Read in the 5 s of sensor
// 11's measurement, sensor 10's 25.1 C passed the frame's checks as 0.251 mOhm, and the string
// alarmed on a cell's resistance it never measured.
TEST_F(BattCellE2e, Eb90LateReplyIsNotReadAsTheNextCells) {
    qxsim::BodEb90 cells(10, 2);
    cells.SetCell(1, 12900, 4100, 263);
    pty.SetFramer(qxsim::FrameByLength(10));
    pty.SetResponder([&cells](const qxsim::Bytes& req, qxsim::Fault fault, qxsim::Reply& reply) {
        if (req.size() >= 4 && req[2] == 11 && req[3] == 0x62) return false;
        reply.data = cells.Answer(req, fault);
        if (req.size() >= 4 && req[2] == 10 && req[3] == 0x61) reply.delayMs = 900;
        return !reply.data.empty();
    });
    ISerBase* ch = Open();
    ASSERT_NE(nullptr, ch);
    ISMBase* h = rig.Handler(0x405);
    ASSERT_NE(nullptr, h);
    qxhost::PointItem item(41, 0x405);
    item.Name("EB90-1").Port(1).Addr(10).Ext(2, 0).Ser(ch);
    ASSERT_NO_FATAL_FAILURE(rig.AddPoint(h, item));

    EXPECT_EQ("-", HostPoll(h, item, ch, 0x405, 2));
    // Cell 11: its resistance never measured, passed over; its voltage and temperature read.
    EXPECT_EQ("Reg(13)", HostPoll(h, item, ch, 0x405, 2));
    EXPECT_EQ(0, h->DataVal(13));
    EXPECT_EQ(12900, h->DataVal(12));
    EXPECT_EQ(263, h->DataVal(14));
    EXPECT_EQ("0/12900/263",
              db.Str("select State||'/'||Vol||'/'||Tem from tbBattEb90Val where SID=41 and Addr=11"));
    EXPECT_EQ(2, Detail(41));  // cell 10's poll failed: a fault of the string, no alarm
    EXPECT_EQ(std::string::npos, Brief(41).find("告警"));
}
