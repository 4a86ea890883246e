// The Symmetra Modbus UPS on the tbUps shape: its two reads, the status bits and measurement
// map, the waits, the replies it refuses and what each refusal keeps, and what its updates
// store (rows, columns, summary, the failure counter of each point). The unit is the Modbus
// slave model behind a scripted channel.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "UpsModbusMaps.h"
#include "UpsUnitRig.h"
#include "gtest/gtest.h"
#include "ups/SMUpsSymmetra.h"

using qxtest::Bytes;

namespace {

// Durations the unit under test sleeps, in order. The wait test expects exactly two entries for
// one poll, one before each read.
std::vector<int>& g_sleeps = qxtest::Sleeps();
// Registering the environment at static initialisation makes sleeps recorded for every test in
// this binary without any test asking for it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new qxtest::RecordSleeps);

// One Symmetra unit (Modbus unit 1, a healthy unit's registers) and one point of it.
struct Rig : upstest::Rig<CSMUpsSymmetra> {
    // Point SID 41 with type 0x307, which is 775 in decimal: the Type stored in tbSubSysDetail and
    // tbSMType by the database tests below.
    Rig() : upstest::Rig<CSMUpsSymmetra>(41, 0x307) {
        // The registers are loaded before Serve, so the very first poll already reads a healthy
        // unit.
        qxsim::SetSymmetraUps(slave, qxsim::SymmetraUps());
        Serve(slave);
    }
    // Modbus unit 1 is the leading 01 of every request checked below.
    qxsim::ModbusSlave slave{1};
};

}  // namespace

// With no poll, all of the first 30 fields read 0. DoFunc with a null command and length 0 returns
// 0 and writes nothing to the channel.
TEST(Symmetra, StartsEmptyOnTheTbUpsShape) {
    CSMUpsSymmetra h;
    EXPECT_EQ(0x307, h.GetType());
    EXPECT_STREQ("QXUPS-Symmetra", h.GetNote());
    EXPECT_EQ(35, h.DataSize());
    for (int f = 1; f <= 30; f++) EXPECT_EQ(0, h.DataVal(f)) << f;
    qxtest::ScriptChannel ch;
    EXPECT_EQ(0, h.DoFunc(&ch, 1, 1, nullptr, 0)) << "no command";
    EXPECT_TRUE(ch.Written().empty());
}

// Two function-03 reads. The first covers registers 0 to 4 (start 0, count 5). The second starts
// at register 7 with count 0x2D = 45, so it covers registers 7 to 51.
TEST(Symmetra, AsksStatusThenMeasurements) {
    Rig rig;
    ASSERT_EQ(1, rig.Poll());
    ASSERT_EQ(2u, rig.ch.Written().size());
    EXPECT_EQ("01 03 00 00 00 05 85 C9", qxtest::Hex(rig.ch.Written()[0]));
    const Bytes& m = rig.ch.Written()[1];
    ASSERT_EQ(8u, m.size());
    EXPECT_EQ("01 03 00 07 00 2D", qxtest::Hex(m.data(), 6));
    // The CRC trails the frame low byte first: m[6] is the low byte and m[7] the high byte.
    EXPECT_EQ(qxsim::ModbusSlave::Crc16(m.data(), 6), (uint16_t)(m[6] | m[7] << 8));
}

// Register 3 bits 7, 6 and 3..0 give b7, b6 and b3..b0. Register 0 bit 3 gives b5, and register 1
// bit 7 gives b4. Status packs b7..b0 into one byte: register 3 = 0xC9 sets b7, b6, b3 and b0, so
// status is 0xC9. Register 0 = 0x0008 sets only b5, so status is 0x20.
TEST(Symmetra, StatusBitsOfRegistersZeroOneAndThree) {
    struct Case {
        uint16_t r0, r1, r3;
        int status;
        int b7, b6, b5, b4, b3, b2, b1, b0;
    } cases[] = {
        {0, 0, 0x00C9, 0xC9, 1, 1, 0, 0, 1, 0, 0, 1},
        {0x0008, 0, 0, 0x20, 0, 0, 1, 0, 0, 0, 0, 0},
        {0, 0x0080, 0, 0x10, 0, 0, 0, 1, 0, 0, 0, 0},
        {0, 0, 0x000F, 0x0F, 0, 0, 0, 0, 1, 1, 1, 1},
        // Bits the unit does not define here are not read.
        {0xFFF7, 0xFF7F, 0xFF30, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFF, 1, 1, 1, 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.slave.SetHolding(0, c.r0);
        rig.slave.SetHolding(1, c.r1);
        rig.slave.SetHolding(3, c.r3);
        ASSERT_EQ(1, rig.Poll());
        const int want[] = {c.status, c.b7, c.b6, c.b5, c.b4, c.b3, c.b2, c.b1, c.b0};
        // The loop relies on status and b7 down to b0 being nine consecutive fields starting at
        // kUpsStatus.
        for (int i = 0; i < 9; i++)
            EXPECT_EQ(want[i], rig.Val(kUpsStatus + i)) << std::hex << c.r0 << "/" << c.r1 << "/" << c.r3 << " field " << std::dec << kUpsStatus + i;
    }
}

// Each mapped register holds 1000 plus its own number, so a field fed from the wrong register
// shows up as a wrong value.
TEST(Symmetra, MeasurementRegisterMap) {
    Rig rig;
    struct Case {
        uint16_t reg;
        int fld;
    } cases[] = {
        {7, kUpsPbatt}, {8, kUpsMbatt}, {9, kUpsVbatt}, {19, kUpsFin}, {20, kUpsVin1},
        {26, kUpsVout}, {27, kUpsAout}, {29, kUpsVin2}, {35, kUpsV2},  {36, kUpsAed},
        {38, kUpsVin3}, {44, kUpsV3},   {45, kUpsV4},
    };
    for (uint16_t r = 7; r <= 51; r++) rig.slave.SetHolding(r, 0);
    for (const Case& c : cases) rig.slave.SetHolding(c.reg, (uint16_t)(1000 + c.reg));
    // 0xFFFF here would surface in any field that read register 51.
    rig.slave.SetHolding(51, 0xFFFF);  // the last register of the block, read by nothing
    ASSERT_EQ(1, rig.Poll());
    for (const Case& c : cases) EXPECT_EQ(1000 + c.reg, rig.Val(c.fld)) << "register " << c.reg;
    // Fields this unit never reports.
    for (int f : {kUpsPout, kUpsV1, kUpsFout, kUpsVed, kUpsVAed, kUpsVdc, kUpsFed, kUpsTem})
        EXPECT_EQ(0, rig.Val(f)) << f;

    // Registers are unsigned words.
    rig.slave.SetHolding(20, 0xFFFE);
    // 0xFFFE must come back as 65534. Read as a signed word it would be -2.
    ASSERT_EQ(1, rig.Poll());
    EXPECT_EQ(65534, rig.Val(kUpsVin1));
}

// The mean rounds halves up. For 250 and 255 the sum is 505, and 252.5 rounds to 253. For 0 and 1
// the result is 1. With 65535 twice the sum exceeds 16 bits, yet the mean still comes out as
// 65535.
TEST(Symmetra, TemperatureIsTheRoundedMeanOfRegisters47And49) {
    struct Case {
        uint16_t a, b;
        int tem;
    } cases[] = {{250, 255, 253}, {250, 251, 251}, {250, 250, 250}, {0, 0, 0}, {0, 1, 1},
                 {65535, 65535, 65535}};
    for (const Case& c : cases) {
        Rig rig;
        rig.slave.SetHolding(47, c.a);
        rig.slave.SetHolding(49, c.b);
        ASSERT_EQ(1, rig.Poll());
        EXPECT_EQ(c.tem, rig.Val(kUpsTem)) << c.a << "+" << c.b;
    }
}

// The unit reports no rating, output frequency or texts, so an accepted poll zeroes the values
// left in the record.
TEST(Symmetra, AnAcceptedPollEmptiesRatingAndTexts) {
    Rig rig;
    TbUpsRecord& r = rig.h.m_rec;
    r.Ved = 2200, r.VAed = 3000, r.Vdc = 240, r.Fed = 500, r.Fout = 499;
    snprintf(r.company, sizeof r.company, "old");
    snprintf(r.mode, sizeof r.mode, "old");
    snprintf(r.version, sizeof r.version, "old");
    ASSERT_EQ(1, rig.Poll());
    for (int f : {kUpsVed, kUpsVAed, kUpsVdc, kUpsFed, kUpsFout}) EXPECT_EQ(0, rig.Val(f)) << f;
    EXPECT_STREQ("", r.company);
    EXPECT_STREQ("", r.mode);
    EXPECT_STREQ("", r.version);
}

// Waits below 100 ms, including 0 and negative ones, become 100. Larger waits are kept as given,
// and the same wait is used once before each of the two reads.
TEST(Symmetra, WaitsAtLeastAHundredMilliseconds) {
    struct Case {
        int wait, slept;
    } cases[] = {{0, 100}, {-3, 100}, {100, 100}, {101, 101}, {250, 250}};
    for (const Case& c : cases) {
        Rig rig;
        ASSERT_EQ(1, rig.Poll(c.wait));
        EXPECT_EQ(std::vector<int>(2, c.slept), g_sleeps) << c.wait;
    }
}

// A refused status reply keeps the last poll's record; a refused measurement reply keeps the
// new status bits and the last measurements. Either fails the poll.
TEST(Symmetra, RefusedRepliesAndWhatTheyKeep) {
    // at = 0 refuses the status reply. at = 1 lets the status reply pass with fault None and
    // refuses the measurement reply.
    for (const auto& c : upstest::MbRefusals()) {
        for (int at : {0, 1}) {
            Rig rig;
            ASSERT_EQ(1, rig.Poll());
            rig.h.m_rec.Vin1 = 1234;  // the previous poll's record
            rig.h.m_rec.b7 = 1;
            rig.h.m_rec.status = 0x80;
            // Register 3 = 0x0001 gives status 0x01 with only b0 set. It differs from the planted
            // status 0x80 and b7, so the test can tell which record survived.
            rig.slave.SetHolding(3, 0x0001);  // the new poll's status: b0 only
            for (int i = 0; i < at; i++) rig.slave.FaultOnce(qxsim::ModbusFault::None);
            rig.slave.FaultOnce(c.fault, c.param);
            const std::string where = std::string(c.what) + " at " + std::to_string(at);
            EXPECT_EQ(0, rig.Poll()) << where;
            EXPECT_EQ(1234, rig.Val(kUpsVin1)) << where;
            EXPECT_EQ(at == 0 ? 0x80 : 0x01, rig.Val(kUpsStatus)) << where;
            EXPECT_EQ(at == 0 ? 1 : 0, rig.Val(kUpsB7)) << where;
            EXPECT_EQ(at == 0 ? 0 : 1, rig.Val(kUpsB0)) << where;
            // The first poll wrote two requests. A refused poll stops after the refused request,
            // so it adds at + 1 more.
            EXPECT_EQ((size_t)at + 3, rig.ch.Written().size()) << where;
        }
    }
}

TEST(Symmetra, RefusedBeforeSending) {
    Rig rig;
    upstest::ExpectRefusedBeforeSending(rig);
}

// ---------------------------------------------------------------- what updates store

namespace {

// Point 41 is given a second point, SID 42 at port 4, address 2. db sits in slot 0 and hist in
// slot 1. Both points get tbSubSysDetail rows of type 775 with State -1, so a write of a later
// state is visible.
struct DbRig : Rig {
    DbRig() : other(42, 0x307) {
        h.SetDb(&db, 0);
        h.SetDb(&hist, 1);
        h.RegDb(&db, 0);
        other.Port(4).Addr(2);
        EXPECT_EQ(1, h.ChkDb(item));
        EXPECT_EQ(1, h.ChkDb(other));
        db.Run("insert into tbSubSysDetail(SID,Type,State) values(41,775,-1)");
        db.Run("insert into tbSubSysDetail(SID,Type,State) values(42,775,-1)");
    }
    // DoItem selects the point first. An answered update passes an all-zero alarm mask; an
    // unanswered one passes null.
    int Upd(qxhost::PointItem& p, bool answered) {
        h.DoItem(p, 0);
        int bits[2] = {0, 0};
        return h.DataUpd(0, answered ? bits : nullptr, nullptr, -1, &hist);
    }
    // Reads the State column of tbUps, not the one in tbSubSysDetail.
    long long State(int sid) { return db.Int("select State from tbUps where SID=" + std::to_string(sid)); }

    TestDb db, hist;
    qxhost::PointItem other;
};

}  // namespace

// 775|768 is the type 0x307 with the kind 0x300. The text columns are compared as hex so that
// multibyte text matches byte for byte.
TEST(SymmetraDb, RegistersItsTypeWithTheSantakRows) {
    TestDb db;
    CSMUpsSymmetra h;
    h.RegDb(&db, 0);
    EXPECT_EQ("775|768", db.Str("select Type||'|'||Kind from tbSMType"));
    EXPECT_EQ(Hex(std::string("UPS QXUPS-Symmetra")), Hex(db.Str("select Name from tbSMType")));
    EXPECT_EQ(Hex(std::string("施耐德Symmetra系列及兼容...")), Hex(db.Str("select Note from tbSMType")));
    EXPECT_EQ("1,4,5,6,7,8,11,12,13,14,15,16,17,18,19,20",
              db.Str("select group_concat(Fld) from (select Fld from tbSMDef order by rowid)"));
    EXPECT_EQ(Hex(std::string("b7市电异常")), Hex(db.Str("select Note from tbSMDef where Fld=11")));
}

// Status 201 is 0xC9 from register 3. The brief shows each input voltage divided by 10: 2300 is
// written as 230.0V.
TEST(SymmetraDb, StoresThePollWithoutOutputLoad) {
    DbRig r;
    r.slave.SetHolding(3, 0x00C9);
    ASSERT_EQ(1, r.Poll());
    // Pout is set by hand, and the null check below shows the update does not store it.
    r.h.m_rec.Pout = 77;  // never read from this unit; never stored either
    ASSERT_EQ(1, r.Upd(r.item, true));
    EXPECT_EQ("0|2300|2310|2320|500|2200|120|2730|1000|450|253|201|1|1|0|1",
              r.db.Str("select State||'|'||Vin1||'|'||Vin2||'|'||Vin3||'|'||Fin||'|'||Vout||'|'||"
                       "Aout||'|'||Vbatt||'|'||Pbatt||'|'||Mbatt||'|'||Tem||'|'||status||'|'||b7||'|'||"
                       "b6||'|'||b5||'|'||b0 from tbUps where SID=41"));
    EXPECT_EQ(1, r.db.Int("select Pout is null and VAed is null from tbUps where SID=41"));
    EXPECT_EQ(Hex(std::string("输入电压1:230.0V,输入电压2:231.0V,输入电压3:232.0V")),
              Hex(r.db.Str("select Brief from tbSMBrief where SID=41")));
    EXPECT_EQ("253|201|2730", r.hist.Str("select Tem||'|'||status||'|'||Vbatt from tbUps where SID=41"));
    EXPECT_EQ(1, r.hist.Int("select Pout is null from tbUps where SID=41"));
    EXPECT_EQ(0, r.db.Int("select State from tbSubSysDetail where SID=41"));
    EXPECT_EQ(0, r.db.Failures()) << r.db.Error();
}

// The failure counter belongs to each point. Point 42's successful updates between point 41's
// silent ones do not reset it. Point 41 reaches state 2 on its third silent update, and that
// update returns 1.
TEST(SymmetraDb, ASilentUpsBesideAHealthyOneReachesStateTwoOnItsThirdUpdate) {
    DbRig r;
    for (int round = 1; round <= 3; round++) {
        EXPECT_EQ(round == 3 ? 1 : 0, r.Upd(r.item, false)) << round;
        EXPECT_EQ(1, r.Upd(r.other, true)) << round;
        EXPECT_EQ(round == 3 ? 2 : -1, r.db.Int("select State from tbSubSysDetail where SID=41")) << round;
    }
    EXPECT_EQ(2, r.State(41));
    EXPECT_EQ(0, r.State(42));
    EXPECT_EQ(0, r.db.Int("select State from tbSubSysDetail where SID=42"));
    // A normal state is written at once.
    EXPECT_EQ(1, r.Upd(r.item, true));
    EXPECT_EQ(0, r.State(41));
}

TEST(SymmetraDb, AnAlarmIsStoredAtOnceEvenWhenItLastsOnePoll) {
    // On battery (register 3 bits 7, 6 and 0) for one poll, then back on mains: the alarm of
    // that poll reaches the point's state and its captions, and the normal poll follows it.
    DbRig r;
    qxsim::SymmetraUps u;
    qxsim::AlarmSymmetraUps(u, 1);
    qxsim::SetSymmetraUps(r.slave, u);
    ASSERT_EQ(1, r.Poll());
    r.h.DoItem(r.item, 0);
    // Field f is alarmed by bit f - 1 of bits[0]. Here the mask marks Vin1 and b7, whose names
    // appear in the brief below.
    int bits[2] = {1 << (kUpsVin1 - 1) | 1 << (kUpsB7 - 1), 0};
    EXPECT_EQ(1, r.h.DataUpd(1, bits, nullptr, -1, &r.hist));
    EXPECT_EQ(1, r.State(41));
    EXPECT_EQ(1, r.db.Int("select State from tbSubSysDetail where SID=41"));
    EXPECT_EQ(Hex(std::string("输入电压1:0.0V,输入电压2:0.0V,输入电压3:0.0V告警:输入电压 b7市电异常")),
              Hex(r.db.Str("select Brief from tbSMBrief where SID=41")));
    qxsim::SetSymmetraUps(r.slave, qxsim::SymmetraUps());
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ(1, r.Upd(r.item, true));
    EXPECT_EQ(0, r.db.Int("select State from tbSubSysDetail where SID=41"));
    // The alarm poll and the normal poll each add a row to hist.
    EXPECT_EQ(2, r.hist.Int("select count(*) from tbUps where SID=41"));
}
