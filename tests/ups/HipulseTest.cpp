// The Hipulse U series YD/T 1363 UPS on the three-phase base: its four requests, the floats
// and state codes at their columns, the waits, the replies it refuses (return code included)
// and what each refusal keeps, and its 43 definition rows. The unit is the YD/T device model
// behind a scripted channel.
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "UpsUnitRig.h"
#include "YdtDevice.h"
#include "YdtUps.h"
#include "gtest/gtest.h"
#include "ups/SMUpsHipulseUSeries.h"

using qxtest::Bytes;

namespace {

// The shared sleep list; each poll of this unit adds one entry per request.
std::vector<int>& g_sleeps = qxtest::Sleeps();
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new qxtest::RecordSleeps);

// One Hipulse unit (address 1, a healthy unit's replies) and one point of it.
struct Rig : upstest::Rig<CSMUpsHipulseUSeries> {
    // Point 61 of type 0x31A. Set loads the replies before Serve puts the device behind the
    // channel.
    Rig() : upstest::Rig<CSMUpsHipulseUSeries>(61, 0x31A) {
        Set();
        Serve(dev);
    }
    // Rebuilds every reply from unit, so a test that changes unit must call it again before
    // polling.
    void Set() { qxsim::SetHipulseUps(dev, unit); }

    // Address 1, CID1 0x2A, version 0x11, which is why every frame starts "~11".
    qxsim::YdtDevice dev{1, 0x2A, 0x11};
    qxsim::HipulseUps unit;
};

}  // namespace

// Type 0x31A, which is 794 in the definition rows.
TEST(Hipulse, StartsAsTheThreePhaseBase) {
    CSMUpsHipulseUSeries h;
    EXPECT_EQ(0x31A, h.GetType());
    EXPECT_STREQ("QXUPS-Hipulse-U Series", h.GetNote());
    EXPECT_EQ(63, h.DataSize());
    EXPECT_EQ(10, h.m_iDivisor);
    qxtest::ScriptChannel ch;
    EXPECT_EQ(0, h.DoFunc(&ch, 1, 1, nullptr, 0));
    EXPECT_TRUE(ch.Written().empty());
}

TEST(Hipulse, AsksFourCommandsWithoutInfo) {
    struct Case {
        int addr;
        const char* first;
    } cases[] = {{1, "~11012A410000FDA5\r"}, {0x1F, "~111F2A410000FD8F\r"}};
    for (const Case& c : cases) {
        Rig rig;
        // Device and poll use the same address; 0x1F changes both the address characters and the
        // checksum.
        rig.dev.SetAddress(c.addr);
        ASSERT_EQ(1, rig.Poll(0, c.addr)) << c.addr;
        ASSERT_EQ(4u, rig.ch.Written().size());
        EXPECT_EQ(c.first, std::string(rig.ch.Written()[0].begin(), rig.ch.Written()[0].end()));
        // The order is 41, E1, E3, 43. Each request is 17 characters, version "11" and CID1 "2A".
        EXPECT_EQ((std::vector<int>{0x41, 0xE1, 0xE3, 0x43}), rig.dev.Commands());
        for (const std::string& r : rig.dev.Requests()) {
            EXPECT_EQ(17u, r.size()) << r;  // no INFO
            EXPECT_EQ("11", r.substr(1, 2)) << r;
            EXPECT_EQ("2A", r.substr(5, 2)) << r;
        }
    }
}

// The sound unit's figures (230.4 V, 50.1 Hz, 45.3 minutes), each the decimal it sent in tenths.
TEST(Hipulse, FloatsAtTheirColumnsInTenths) {
    Rig rig;
    ASSERT_EQ(1, rig.Poll());
    struct Case {
        int fld;
        int value;
    } cases[] = {
        {kExVin1, 2304},  {kExVin2, 2312},  {kExVin3, 2297},  {kExVout1, 2204}, {kExVout2, 2209},
        {kExVout3, 2197}, {kExIout1, 102},  {kExIout2, 114},  {kExIout3, 127},  {kExVbatt, 2724},
        {kExFout1, 501},  {kExFout2, 501},  {kExFout3, 501},  {kExIin1, 122},   {kExIin2, 129},
        {kExIin3, 134},   {kExFin1, 498},   {kExFin2, 498},   {kExFin3, 498},   {kExVB1, 2294},
        {kExVB2, 2299},   {kExVB3, 2302},   {kExFB1, 501},    {kExFB2, 501},    {kExFB3, 501},
        {kExMbatt, 453},
    };
    // Each value is the sent float times ten, so 230.4 V reads 2304.
    for (const Case& c : cases) EXPECT_EQ(c.value, rig.Val(c.fld)) << c.fld;
    // Fields with no column in these replies stay 0.
    for (int f : {kExPout1, kExIB1, kExIB3, kExTem, kExPbatt, kExVed, kExAed, kExVdc, kExFed, kExV1})
        EXPECT_EQ(0, rig.Val(f)) << f;
}

TEST(Hipulse, FloatExamples) {
    struct Case {
        const char* what;
        std::string chars;  // the eight characters at column 15 of the 41 reply
        int vin1;
    } cases[] = {
        {"100.0", "0000C842", 1000},
        {"230.4", qxsim::YdtFloat(230.4f), 2304},
        {"230.46, to the nearest tenth", qxsim::YdtFloat(230.46f), 2305},
        {"-12.25, halves away from zero", qxsim::YdtFloat(-12.25f), -123},
        {"a blank in the float", "0000C 42", 0},
        {"all blanks", "        ", 0},
        {"NaN", "0000C07F", 0},
        {"infinity", "0000807F", INT32_MAX},
        {"minus infinity", "000080FF", INT32_MIN},
        {"beyond the int range", qxsim::YdtFloat(3.0e9f), INT32_MAX},
    };
    for (const Case& c : cases) {
        Rig rig;
        // Floats at columns 15 and 23 in an INFO to column 103. The case's eight characters
        // replace the first float, and the second must still read 231.0 as 2310.
        std::string info = qxsim::YdtInfoAt({{15, qxsim::YdtFloat(230.0f)}, {23, qxsim::YdtFloat(231.0f)}}, 103);
        // Column 15 is offset 2 in INFO, which begins at column 13.
        info.replace(15 - 13, 8, c.chars);
        rig.dev.SetInfo(0x41, info);
        ASSERT_EQ(1, rig.Poll()) << c.what;
        // For example, 230.46 gives 2305 and -12.25 gives -123. Blanks and NaN give 0, and
        // infinities or values past the int range give INT32_MAX or INT32_MIN.
        EXPECT_EQ(c.vin1, rig.Val(kExVin1)) << c.what;
        EXPECT_EQ(2310, rig.Val(kExVin2)) << c.what << ": the next float is its own";
    }
}

TEST(Hipulse, StateCodesAsSentAndTheirSum) {
    Rig rig;
    for (unsigned& s : rig.unit.state) s = 0;
    // state[1] is b14, so 0xE1 reads whole as 225. The status adds each code times 2^n, here 225 *
    // 16384.
    rig.unit.state[1] = 0xE1;  // b14 at column 17
    rig.Set();
    ASSERT_EQ(1, rig.Poll());
    EXPECT_EQ(225, rig.Val(kExB14));
    EXPECT_EQ(225 * 16384, rig.Val(kExStatus));

    // Each field at its column: b15 at 13, b14 .. b0 from 17; 15 and 16 are not read.
    for (int k = 0; k < 16; k++) rig.unit.state[k] = 0xE0 + (unsigned)k;
    rig.Set();
    // INFO to column 47. Code E0+k goes at column 13 for k = 0, then at 17 + 2(k-1); for example,
    // k = 15 (b0) is at 45.
    std::string info = qxsim::YdtInfoAt({}, 47);
    for (int k = 0; k < 16; k++) {
        const int col = k == 0 ? 13 : 17 + 2 * (k - 1);
        info.replace((size_t)(col - 13), 2, qxsim::YdtByte(0xE0 + (unsigned)k));
    }
    // Columns 15 and 16 get FF, which no field may read.
    info.replace(15 - 13, 2, "FF");
    rig.dev.SetInfo(0x43, info);
    ASSERT_EQ(1, rig.Poll());
    long long sum = 0;
    for (int k = 0; k < 16; k++) {
        EXPECT_EQ(0xE0 + k, rig.Val(kExB15 + k)) << "b" << 15 - k;
        // Each code times 2^(15-k); the total is compared as the 32-bit value the status field
        // holds.
        sum += (long long)(0xE0 + k) << (15 - k);
    }
    EXPECT_EQ((int)(uint32_t)sum, rig.Val(kExStatus));
}

TEST(Hipulse, WaitsTheirOwnOrAQuarterSecond) {
    struct Case {
        int wait, slept;
    } cases[] = {{0, 250}, {-1, 250}, {1, 1}, {100, 100}};
    for (const Case& c : cases) {
        Rig rig;
        ASSERT_EQ(1, rig.Poll(c.wait));
        EXPECT_EQ(std::vector<int>(4, c.slept), g_sleeps) << c.wait;
    }
}

// A refused first reply keeps the last poll's record; a refused later one keeps what the
// earlier replies of this poll gave and 0 in the rest. Either fails the poll, and nothing is
// asked after it.
TEST(Hipulse, RefusedRepliesAndWhatTheyKeep) {
    for (const auto& c : upstest::YdRefusals()) {
        // Each refusal is tried at each of the four replies in request order: 41, E1, E3, 43.
        for (int at = 0; at < 4; at++) {
            Rig rig;
            ASSERT_EQ(1, rig.Poll());
            rig.h.m_rec.Vin1 = 1234;  // the previous poll's record
            rig.h.m_rec.Mbatt = 4321;
            rig.h.m_rec.b15 = 7;
            // Lets the first `at` replies through, so the fault lands on reply number `at`.
            for (int i = 0; i < at; i++) rig.dev.FaultOnce(qxsim::YdtFault::None);
            rig.dev.FaultOnce(c.fault, c.param);
            const std::string where = std::string(c.what) + " at " + std::to_string(at);
            EXPECT_EQ(0, rig.Poll()) << where;
            // Commands past the first poll's four: the refused request is the last one asked.
            EXPECT_EQ((size_t)at + 1, rig.dev.Commands().size() - 4) << where;
            EXPECT_EQ(at == 0 ? 1234 : 2304, rig.Val(kExVin1)) << where;
            // Iin1 comes from E1. At 0 the old record still holds 122, so it reads 0 only when E1
            // itself is refused.
            EXPECT_EQ(at == 1 ? 0 : 122, rig.Val(kExIin1)) << where;
            // Mbatt comes from E3: the old 4321 is kept at 0, 453 appears when E3 was taken (at
            // 3), and otherwise it reads 0.
            EXPECT_EQ(at == 0 ? 4321 : at == 3 ? 453 : 0, rig.Val(kExMbatt)) << where;
            // b15 comes from 43, the last reply, which is never taken here. It reads 7 only when
            // the old record is kept.
            EXPECT_EQ(at == 0 ? 7 : 0, rig.Val(kExB15)) << where;
        }
    }
}

TEST(Hipulse, ReplyMustHoldEveryColumnRead) {
    struct Case {
        int cid2;
        int end;  // the INFO ends before this column, one short of the last character read
    } cases[] = {{0x41, 102}, {0xE1, 112}, {0xE3, 120}, {0x43, 46}};
    for (const Case& c : cases) {
        Rig rig;
        ASSERT_EQ(1, rig.Poll());
        // An INFO ending before column `end` lacks the last character read; one column more
        // passes. For 43, b0's second character is column 46.
        rig.dev.SetInfo(c.cid2, qxsim::YdtInfoAt({}, c.end));
        EXPECT_EQ(0, rig.Poll()) << std::hex << c.cid2;
        rig.dev.SetInfo(c.cid2, qxsim::YdtInfoAt({}, c.end + 1));
        EXPECT_EQ(1, rig.Poll()) << std::hex << c.cid2;
    }
}

TEST(Hipulse, RefusedBeforeSending) {
    Rig rig;
    upstest::ExpectRefusedBeforeSending(rig);
}

// ---------------------------------------------------------------- definition rows

TEST(HipulseDb, RegistersFortyThreeRows) {
    TestDb db;
    CSMUpsHipulseUSeries h;
    h.RegDb(&db, 0);
    EXPECT_EQ(Hex(std::string("UPS QXUPS-Hipulse-U Series")), Hex(db.Str("select Name from tbSMType where Type=794")));
    EXPECT_EQ(Hex(std::string("UPS 三相输入输出...")), Hex(db.Str("select Note from tbSMType where Type=794")));
    // Rows in insertion order. Fields 19..21, 23, 41, 43..54 and 58..60 have no row.
    EXPECT_EQ("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,22,24,25,26,27,28,29,30,31,32,33,34,"
              "35,36,37,38,39,40,42,55,56,57,61,62,63",
              db.Str("select group_concat(Fld) from (select Fld from tbSMDef where Type=794 order by rowid)"));
    // Sixteen state rows, each with the unit's code text and a reference.
    upstest::ExpectStateRows(db, 794, {
        {"供电方式", "01H：UPS供电 02H：旁路供电 E9H：均不供电", ""},
        {"电池自检中", "E0H：自检中 E1H：没在自检", ""},
        {"均充/浮充（正组）", "E0H：浮充 E1H：均充 E2H：非充电状态", ""},
        {"开机/关机", "E0H：关机 E1H：开机", ""},
        {"UPS供电", "E0H：主路逆变供电 E1H：电池逆变供电 E2H：联合逆变供电 E3H:  整流电池均不供电", ""},
        {"发电机接入", "E0H：发电机接入 E1H：发电机没接入", "0"},
        {"输入开关状态", "E0H：断开状态 E1H：闭合状态", ""},
        {"维修旁路开关状态", "E0H：断开状态 E1H：闭合状态", "0"},
        {"旁路开关状态", "E0H：断开状态 E1H：闭合状态", ""},
        {"输出开关状态", "E0H：断开状态 E1H：闭合状态", ""},
        {"并机系统供电状态", "E0H：主路逆变供电 E1H：电池逆变供电 E2H：旁路供电 E3H:  均不供电", ""},
        {"旋转开关状态(不用,预留)",
         "E0H：关闭状态 E1H：测试状态（逆变调测模式） E2H：正常状态 E3H：旁路状态 E4H：维修状态 "
         "E5H：逆变步进调试模式",
         ""},
        {"滤波器状态", "E0H：未接入 E1H：接入", ""},
        {"休眠状态", "E0H：未休眠 E1H：本机休眠", "0"},
        {"整流器工作状态", "E0H：正常工作状态 E1H：PFC工作状态", ""},
        {"ECO模式状态", "E0H：正常模式 E1H：ECO模式", "0"},
    });
    // A sample of the analog rows with their notes, kinds and limits.
    upstest::ExpectAnalogRows(db, 794, {
        {1, "输入电压A", "输入电压", 2000, 2350},   {9, "输入电流C", "输入电流", 0, 150},
        {16, "输出频率A", "输出频率", 490, 510},    {22, "电池温度", "温度", 200, 650},
        {40, "电池电压", "电池电压", 2000, 2350},   {42, "电池剩于时间", "电池剩于时间", 2000, 2350},
        {56, "旁路电压B", "输出电压", 2000, 2350},  {61, "旁路频率A", "输出频率", 490, 510},
    });
    // No SQL statement failed during registration.
    EXPECT_EQ(0, db.Failures()) << db.Error();
}
