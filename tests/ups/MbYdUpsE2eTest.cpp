// Whole polls of the Symmetra and Galaxy 5000 Modbus UPS and the Hipulse U series YD/T 1363
// UPS as a host makes them: both plug-ins loaded with dlopen, a serial channel of qxSer on a
// pseudo-terminal to each simulated unit, the host's SQLite databases. Each type has a
// healthy point and a silent twin; every check reads rows back from SQLite.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "E2eRig.h"
#include "GbkText.h"
#include "ModbusSlave.h"
#include "PtySim.h"
#include "UpsModbusMaps.h"
#include "YdtDevice.h"
#include "YdtUps.h"
#include "gtest/gtest.h"

namespace {

using qxtest::Gbk;

// One unit behind its own pseudo-terminal and channel, and its point. Declared after the
// device model it serves, so that the terminal stops before the model goes.
struct Unit {
    // The terminal is stopped before any member is destroyed; pty is declared first, so it would
    // otherwise be destroyed last, after the point.
    ~Unit() { pty.Stop(); }
    qxsim::PtySim pty;
    // Set by Add from rig.Channel and used by Poll; nothing in Unit deletes it.
    ISerBase* ch = nullptr;
    std::unique_ptr<qxhost::PointItem> item;
    // Valid only after Add has created the point; before that, item is null.
    int Sid() const { return item->Get().SID; }
};

// Each test builds its own rig in a new fixture object; SetUp loads it and TearDown closes it.
class MbYdUpsE2e : public ::testing::Test {
protected:
    // A fatal failure in Load ends the test here, before its body runs.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(rig.Load()); }
    void TearDown() override { rig.Close(); }

    // Serves the unit (serve puts the device model on the terminal), opens its channel and
    // registers point sid of the type with the handler.
    void Add(Unit& u, ISMBase* h, int sid, int type, const std::function<void(qxsim::PtySim&)>& serve) {
        // serve installs the model before Start. If Start fails, the test is marked skipped and
        // Add returns before any channel is opened.
        serve(u.pty);
        if (!u.pty.Start()) GTEST_SKIP() << "no pseudo-terminal available";
        // The channel kind is the serial flag combined with the terminal's number. Port below
        // keeps the low 16 bits of the channel's type.
        u.ch = rig.Channel(u.pty.Definition(), qxtest::E2eRig::kSerial | u.pty.Number());
        ASSERT_NE(nullptr, u.ch);
        // reset replaces any earlier point of this Unit.
        u.item.reset(new qxhost::PointItem(sid, type));
        u.item->Name("UPS").Port(u.ch->GetType() & 0xFFFF).Addr(1).Ser(u.ch);
        ASSERT_NO_FATAL_FAILURE(rig.AddPoint(h, *u.item));
    }

    // One poll as the host makes it: DataGet's result and DataUpd's.
    std::pair<int, int> Poll(ISMBase* h, Unit& u, int wait) {
        // DoItem makes this point the handler's current one, which is why DataUpd below can pass
        // -1 instead of a SID.
        h->DoItem(*u.item, 0);
        const int got = h->DataGet(u.ch, u.item->Get().Addr, wait);
        // A zeroed bits array marks an answered poll with no alarm bits, and a null one tells
        // DataUpd the unit gave no answer. For example, the silent Symmetra twin yields (0, 0) on
        // its first two failed rounds and (0, 1) on the third.
        int bits[2] = {0, 0};
        return {got, h->DataUpd(0, got ? bits : nullptr, nullptr, -1, &hist)};
    }

    // col is pasted into the SQL, so it may be an expression: "Pout is null" reads 1 when that
    // column was never written.
    long long Cur(const char* table, const Unit& u, const std::string& col) {
        return db.Int("select " + col + " from " + table + " where SID=" + std::to_string(u.Sid()));
    }
    // Reads the point's state row: 0 while healthy, and 2 once a failure has been stored, as the
    // tests expect.
    long long Detail(const Unit& u) {
        return db.Int("select State from tbSubSysDetail where SID=" + std::to_string(u.Sid()));
    }
    // Counts the point's rows in the history database, one for each update that was stored there.
    long long HistCount(const char* table, const Unit& u) {
        return hist.Int(std::string("select count(*) from ") + table + " where SID=" + std::to_string(u.Sid()));
    }
    std::string Brief(const Unit& u) {
        return db.Str("select Brief from tbSMBrief where SID=" + std::to_string(u.Sid()));
    }
    // The summary of a unit that did not answer says nothing is normal.
    void ExpectNoNormalWord(const Unit& u) {
        const std::string brief = Brief(u);
        EXPECT_EQ(std::string::npos, brief.find(Gbk("正常"))) << Hex(brief);
    }

    qxtest::E2eRig rig;
    TestDb& db = rig.db;
    TestDb& hist = rig.hist;
};

}  // namespace

TEST_F(MbYdUpsE2e, SymmetraCountsFailuresPerPoint) {
    // 0x307 is 775, the Type its rows are registered under in tbSMType and tbSMDef.
    ISMBase* h = rig.Handler(0x307);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(Hex(Gbk("施耐德Symmetra系列及兼容...")), Hex(db.Str("select Note from tbSMType where Type=775")));
    EXPECT_EQ(16, db.Int("select count(*) from tbSMDef where Type=775"));

    qxsim::ModbusSlave good(1), dead(1);
    qxsim::SymmetraUps figures;
    // 0x00C9 is 201, the status the good unit's row must show below.
    figures.reg3 = 0x00C9;
    qxsim::SetSymmetraUps(good, figures);
    qxsim::SetSymmetraUps(dead, figures);
    Unit a, b;
    ASSERT_NO_FATAL_FAILURE(Add(a, h, 71, 0x307, [&](qxsim::PtySim& p) { qxsim::ServeModbusRtu(p, good); }));
    // Both slaves start with the same figures, and dead only falls silent after the first round,
    // so b has answered once before it fails.
    ASSERT_NO_FATAL_FAILURE(Add(b, h, 72, 0x307, [&](qxsim::PtySim& p) { qxsim::ServeModbusRtu(p, dead); }));

    EXPECT_EQ(std::make_pair(1, 1), Poll(h, a, 0));
    EXPECT_EQ(std::make_pair(1, 1), Poll(h, b, 0));
    EXPECT_EQ(2300, Cur("tbUps", a, "Vin1"));
    EXPECT_EQ(2320, Cur("tbUps", a, "Vin3"));
    EXPECT_EQ(253, Cur("tbUps", a, "Tem"));
    EXPECT_EQ(201, Cur("tbUps", a, "status"));
    EXPECT_EQ(1, Cur("tbUps", a, "b7"));
    EXPECT_EQ(1, Cur("tbUps", a, "Pout is null"));
    EXPECT_EQ(Hex(Gbk("输入电压1:230.0V,输入电压2:231.0V,输入电压3:232.0V")), Hex(Brief(a)));
    EXPECT_EQ(1, HistCount("tbUps", a));
    // The history row keeps the battery voltage, 2730, which the current-row checks above do not
    // read.
    EXPECT_EQ(2730, hist.Int("select Vbatt from tbUps where SID=71"));

    // b falls silent while a keeps answering: b is reported on its own third update.
    dead.SetFault(qxsim::ModbusFault::Silence);
    // b is polled before a in each round, so a's good polls come between b's failures without
    // restarting b's count. Only b's third silent update is stored, with state 2.
    for (int round = 1; round <= 3; round++) {
        EXPECT_EQ(std::make_pair(0, round == 3 ? 1 : 0), Poll(h, b, 0)) << round;
        EXPECT_EQ(std::make_pair(1, 1), Poll(h, a, 0)) << round;
        EXPECT_EQ(round == 3 ? 2 : 0, Detail(b)) << round;
        EXPECT_EQ(0, Detail(a)) << round;
    }
    // After that update, b's row is zeroed with state 2, and history holds its first good row and
    // this failure.
    EXPECT_EQ(2, Cur("tbUps", b, "State"));
    EXPECT_EQ(0, Cur("tbUps", b, "Vin1"));
    EXPECT_EQ(2, HistCount("tbUps", b));
    EXPECT_EQ(2, hist.Int("select State from tbUps where SID=72 order by DID desc limit 1"));
    ExpectNoNormalWord(b);
    EXPECT_EQ(2300, Cur("tbUps", a, "Vin1"));
    EXPECT_EQ(0, Cur("tbUps", a, "State"));
    // Any failed statement on either database would count here.
    EXPECT_EQ(0, db.Failures()) << db.Error();
    EXPECT_EQ(0, hist.Failures()) << hist.Error();
}

TEST_F(MbYdUpsE2e, GalaxyStoresTenthsInTbUpsEx) {
    // 0x318 is 792, the Type of the 47 rows checked next.
    ISMBase* h = rig.Handler(0x318);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(47, db.Int("select count(*) from tbSMDef where Type=792"));
    EXPECT_EQ(Hex(Gbk("电池温度")), Hex(db.Str("select Note from tbSMDef where Type=792 and Fld=22")));
    EXPECT_EQ(Hex(Gbk("过载保护")), Hex(db.Str("select Note from tbSMDef where Type=792 and Fld=39")));

    qxsim::ModbusSlave good(1), dead(1);
    qxsim::SetGalaxyUps(good, qxsim::GalaxyUps());
    // dead is silent from the start, yet its very first update below is stored at once with state
    // 2.
    dead.SetFault(qxsim::ModbusFault::Silence);
    Unit a, b;
    ASSERT_NO_FATAL_FAILURE(Add(a, h, 81, 0x318, [&](qxsim::PtySim& p) { qxsim::ServeModbusRtu(p, good); }));
    ASSERT_NO_FATAL_FAILURE(Add(b, h, 82, 0x318, [&](qxsim::PtySim& p) { qxsim::ServeModbusRtu(p, dead); }));

    EXPECT_EQ(std::make_pair(1, 1), Poll(h, a, 101));
    EXPECT_EQ(std::make_pair(0, 1), Poll(h, b, 101));
    const struct {
        const char* col;
        long long value;
    } want[] = {
        {"State", 0}, {"Vin1", 2300}, {"Vin3", 2320}, {"Vout1", 2200}, {"Iout2", 110},
        {"Iin1", 120}, {"Fin2", 500}, {"Fout3", 500}, {"FB1", 500}, {"VB3", 2300},
        {"Vbatt", 2720}, {"Mbatt", 450}, {"Tem", 250}, {"Pbatt", 1000}, {"status", 12},
        {"b0", 0}, {"b2", 1}, {"b3", 1}, {"b15", 0},
    };
    // Readings are kept in tenths: Vin1 2300 is the 230.0 V of the summary, and Iout2 110 is its
    // 11.0 A.
    for (const auto& w : want) EXPECT_EQ(w.value, Cur("tbUpsEx", a, w.col)) << w.col;
    EXPECT_EQ(Hex(Gbk("输入电压:230.0V, 231.0V, 232.0V, 输出电压:220.0V, 220.0V, 221.0V, "
                      "输出电流:10.0A,11.0A,12.0A, 电池电压:272.0V")),
              Hex(Brief(a)));
    EXPECT_EQ(1, HistCount("tbUpsEx", a));
    EXPECT_EQ(2320, hist.Int("select Vin3 from tbUpsEx where SID=81"));
    EXPECT_EQ(12, hist.Int("select status from tbUpsEx where SID=81"));
    EXPECT_EQ(0, Detail(a));

    EXPECT_EQ(2, Cur("tbUpsEx", b, "State"));
    EXPECT_EQ(0, Cur("tbUpsEx", b, "Vin1"));
    EXPECT_EQ(2, Detail(b));
    EXPECT_EQ(1, HistCount("tbUpsEx", b));
    ExpectNoNormalWord(b);
    EXPECT_EQ(0, db.Failures()) << db.Error();
    EXPECT_EQ(0, hist.Failures()) << hist.Error();
}

TEST_F(MbYdUpsE2e, HipulseStoresItsFourReplies) {
    // 0x31A is 794, the Type of the 43 rows checked next.
    ISMBase* h = rig.Handler(0x31A);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(43, db.Int("select count(*) from tbSMDef where Type=794"));
    EXPECT_EQ(Hex(Gbk("旋转开关状态(不用,预留)")), Hex(db.Str("select Note from tbSMDef where Type=794 and Fld=35")));
    EXPECT_EQ(Hex(Gbk("E0H：主路逆变供电 E1H：电池逆变供电 E2H：联合逆变供电 E3H:  整流电池均不供电")),
              Hex(db.Str("select LoText from tbSMDef where Type=794 and Fld=28")));

    qxsim::YdtDevice good(1, 0x2A, 0x11), dead(1, 0x2A, 0x11);
    qxsim::SetHipulseUps(good, qxsim::HipulseUps());
    qxsim::SetHipulseUps(dead, qxsim::HipulseUps());
    dead.SetFault(qxsim::YdtFault::Silence);
    Unit a, b;
    ASSERT_NO_FATAL_FAILURE(Add(a, h, 91, 0x31A, [&](qxsim::PtySim& p) { qxsim::ServeYdt(p, good); }));
    ASSERT_NO_FATAL_FAILURE(Add(b, h, 92, 0x31A, [&](qxsim::PtySim& p) { qxsim::ServeYdt(p, dead); }));

    EXPECT_EQ(std::make_pair(1, 1), Poll(h, a, 20));
    EXPECT_EQ(std::make_pair(0, 1), Poll(h, b, 20));
    // The good model's log shows the poll's four requests in this order; they are the four replies
    // the test name counts.
    EXPECT_EQ((std::vector<int>{0x41, 0xE1, 0xE3, 0x43}), good.Commands());
    const struct {
        const char* col;
        long long value;
    } want[] = {
        {"State", 0}, {"Vin1", 2304}, {"Vin2", 2312}, {"Vin3", 2297}, {"Vout2", 2209},
        {"Iout3", 127}, {"Vbatt", 2724}, {"Fout1", 501}, {"Fout3", 501}, {"Iin2", 129},
        {"Fin3", 498}, {"VB1", 2294}, {"FB2", 501}, {"Mbatt", 453}, {"b15", 1},
        {"b14", 0xE1}, {"b4", 0xE2}, {"b0", 0xE0}, {"Tem", 0}, {"IB1", 0},
    };
    // Vin1 2304 is the 230.4 V of the summary, while b14, b4 and b0 hold whole bytes, not one-bit
    // flags.
    for (const auto& w : want) EXPECT_EQ(w.value, Cur("tbUpsEx", a, w.col)) << w.col;
    EXPECT_EQ(Hex(Gbk("输入电压:230.4V, 231.2V, 229.7V, 输出电压:220.4V, 220.9V, 219.7V, "
                      "输出电流:10.2A,11.4A,12.7A, 电池电压:272.4V")),
              Hex(Brief(a)));
    EXPECT_EQ(1, HistCount("tbUpsEx", a));
    EXPECT_EQ(453, hist.Int("select Mbatt from tbUpsEx where SID=91"));

    // The silent twin is stored with state 2 on its first update, as b was in the Galaxy test.
    EXPECT_EQ(2, Cur("tbUpsEx", b, "State"));
    EXPECT_EQ(2, Detail(b));
    EXPECT_EQ(1, HistCount("tbUpsEx", b));
    ExpectNoNormalWord(b);
    EXPECT_EQ(0, db.Failures()) << db.Error();
    EXPECT_EQ(0, hist.Failures()) << hist.Error();
}
