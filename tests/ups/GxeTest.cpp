// The GXE UPS with its own table tbUpsGXE: requests, decode of the raw values, the replies it
// refuses, its display keys and what it stores. The unit is the simulator's model behind a
// scripted channel.
#include <string.h>

#include <string>
#include <vector>

#include "PointItem.h"
#include "ScriptChannel.h"
#include "SleepLog.h"
#include "TestDb.h"
#include "YdtDevice.h"
#include "YdRefusals.h"
#include "YdtUps.h"
#include "gtest/gtest.h"
#include "ups/SMUpsGXE.h"

using qxtest::Bytes;

namespace {

// The shared sleep list; the fixture clears it after binding, so a test's entries start with its
// first poll.
std::vector<int>& g_sleeps = qxtest::Sleeps();
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new qxtest::RecordSleeps);

// The sound unit's figures with state bytes 1..9, so that each shows the column it came from.
qxsim::GxeFigures Traced() {
    // State bytes 1..9 land in fields 23..31, which is why the last nine values of kDefault are
    // 1..9.
    qxsim::GxeFigures f;
    for (int i = 0; i < 9; i++) f.state[i] = (uint8_t)(i + 1);
    return f;
}

struct Gxe {
    // Address 1, CID1 0x2A, version 0x21; the written frames therefore begin "~21012A".
    Gxe() : dev(1, 0x2A, 0x21), item(41, 0x314) {
        qxsim::SetGxe(dev, Traced());
        item.Name("UPS-G").Port(1).Addr(1).Ser(&ch);
        ch.SetResponder([this](const Bytes& req) { return dev.Handle(req); });
        // Binds the handler to point 41 of type 0x314. Sleeps recorded while binding are dropped
        // so that tests see only their own polls.
        h.DoItem(item, 0);
        g_sleeps.clear();
    }
    // Returns 1 for a complete poll, and 0 for a refused reply or a bad address or channel.
    int Poll(int wait = 0, int adr = 1) { return h.DataGet(&ch, adr, wait); }
    // Fields 1..31 read back; 0 reads 0 and anything outside the range reads -1.
    int Val(int fld) { return h.DataVal(fld); }

    qxsim::YdtDevice dev;
    qxtest::ScriptChannel ch;
    qxhost::PointItem item;
    CSMUpsGXE h;
};

// Column names in field order, so field n is kNames[n-1]. These are also the display keys and the
// column names of tbUpsGXE.
const char* const kNames[31] = {
    "VinA", "VinB", "VinC", "VoutA", "VoutB", "VoutC", "BV", "IoutA", "IoutB", "IoutC", "BI",
    "AVin", "Pout", "Pin", "APout", "RPout", "Lodaout", "BP", "ibatt", "Mbatt", "iTem",
    "userDefNum", "powerType", "userDefStatusNum", "powerStatus2", "battCharge", "battCheck",
    "battCheck2", "VbattAlam", "battMaintain", "powerStatus",
};
// The table as the host's tools know it.
const char kCreate[] =
    "create table tbUpsGXE(DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,"
    "Addr INTEGER,DateUpd DATETIME,State INTEGER,SnapID INTEGER,VinA INTEGER,VinB INTEGER,"
    "VinC INTEGER,VoutA INTEGER,VoutB INTEGER,VoutC INTEGER,BV INTEGER,IoutA INTEGER,"
    "IoutB INTEGER,IoutC INTEGER,BI INTEGER,AVin INTEGER,Pout INTEGER,Pin INTEGER,"
    "APout INTEGER,RPout INTEGER,Lodaout INTEGER,BP INTEGER,ibatt INTEGER,Mbatt INTEGER,"
    "iTem INTEGER,userDefNum INTEGER,powerType INTEGER,userDefStatusNum INTEGER,"
    "powerStatus2 INTEGER,battCharge INTEGER,battCheck INTEGER,battCheck2 INTEGER,"
    "VbattAlam INTEGER,battMaintain INTEGER,powerStatus INTEGER)";
// The simulator's default figures, field by field.
const int kDefault[31] = {2300, 2301, 2302, 2200, 2201, 2202, 2720, 1050, 1051, 1052, 15,
                          11,   500,  499,  4000, 300,  4567, 98,   3,    120,  255,  4,
                          1,    2,    3,    4,    5,    6,    7,    8,    9};

}  // namespace

TEST(Gxe, TypeNoteAndRequests) {
    Gxe r;
    EXPECT_EQ(0x314, r.h.GetType());
    EXPECT_STREQ("QX-GXE", r.h.GetNote());
    EXPECT_EQ(35, r.h.DataSize());
    ASSERT_EQ(1, r.Poll());
    // Two requests without INFO: CID2 42 for the values, then 43 for the state bytes.
    ASSERT_EQ(2u, r.ch.Written().size());
    const struct {
        size_t i;
        const char* frame;
    } cases[] = {{0, "~21012A420000FDA3\r"}, {1, "~21012A430000FDA2\r"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.frame, std::string(r.ch.Written()[c.i].begin(), r.ch.Written()[c.i].end()));
    // A zero wait becomes 100 ms per request; any positive wait, even 1, is used as given.
    EXPECT_EQ(std::vector<int>(2, 100), g_sleeps);
    for (int wait : {1, 250}) {
        g_sleeps.clear();
        ASSERT_EQ(1, r.Poll(wait));
        EXPECT_EQ(std::vector<int>(2, wait), g_sleeps);
    }
}

TEST(Gxe, EveryFieldRawFromItsColumn) {
    Gxe r;
    ASSERT_EQ(1, r.Poll());
    // Each field is the raw value the unit sent; for example, VinA reads 2300, not 230.
    for (int f = 1; f <= 31; f++) EXPECT_EQ(kDefault[f - 1], r.Val(f)) << kNames[f - 1];
    EXPECT_EQ(0, r.Val(0));
    EXPECT_EQ(-1, r.Val(32));
    EXPECT_EQ(-1, r.Val(-1));

    // 08FC at column 15: 2300; the widest values; bytes as bytes.
    qxsim::GxeFigures f = Traced();
    // 0x08FC = 2300, the first input voltage at column 15.
    f.vin[0] = 0x08FC;
    // The largest word and byte come back unsigned: 65535 for Mbatt and 255 for ibatt.
    f.mbatt = 0xFFFF;
    f.ibatt = 0xFF;
    // State byte 9 (field 31) is kept whole as 0xE1 = 225, with no bit picked out.
    f.state[8] = 0xE1;
    qxsim::SetGxe(r.dev, f);
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ(2300, r.Val(1));
    EXPECT_EQ(65535, r.Val(20));
    EXPECT_EQ(255, r.Val(19));
    EXPECT_EQ(0xE1, r.Val(31));
}

TEST(Gxe, DisplayKeysAreTheExactNamesUnscaled) {
    Gxe r;
    ASSERT_EQ(1, r.Poll());
    for (int f = 1; f <= 31; f++) {
        char text[64];
        // VarEval takes "." plus the exact column name, writes the value over the text and returns
        // its length. For example, ".VinA" becomes "2300" and returns 4.
        snprintf(text, sizeof text, ".%s", kNames[f - 1]);
        const std::string want = std::to_string(kDefault[f - 1]);
        EXPECT_EQ((int)want.size(), r.h.VarEval(text)) << kNames[f - 1];
        EXPECT_EQ(want, text);
    }
    // Wrong case, no dot, a trailing blank, a prefix, a bare dot or empty text all return -1 and
    // leave the buffer as it was.
    for (const char* other : {".vina", ".VINA", "VinA", ".VinA ", ".Vin", ".", ""}) {
        char text[32];
        snprintf(text, sizeof text, "%s", other);
        EXPECT_EQ(-1, r.h.VarEval(text)) << other;
        EXPECT_STREQ(other, text) << "left unchanged";
    }
    EXPECT_EQ(-1, r.h.VarEval(nullptr));
}

// A refused CID2 42 reply leaves the previous record; a refused CID2 43 the analog values of
// this poll with the state bytes 0. Either fails the poll.
TEST(Gxe, RefusedRepliesFailThePoll) {
    // Each YD/T refusal is tried on the 42 reply (at 0) and on the 43 reply (at 1).
    for (const qxtest::YdRefusal& c : qxtest::YdRefusals()) {
        for (int at : {0, 1}) {
            Gxe r;
            ASSERT_EQ(1, r.Poll());
            // num[0] is field 1 and state[8] is field 31. They are set by hand so a kept record
            // can be told apart from a new one.
            r.h.m_rec.num[0] = 1234;
            r.h.m_rec.state[8] = 77;
            // Lets the 42 reply through so the fault falls on the 43 reply.
            if (at) r.dev.FaultOnce(qxsim::YdtFault::None);
            r.dev.FaultOnce(c.fault, c.param);
            EXPECT_EQ(0, r.Poll()) << c.what << " at " << at;
            if (at == 0) {
                EXPECT_EQ(1234, r.Val(1)) << c.what;
                EXPECT_EQ(77, r.Val(31)) << c.what;
                // Two requests from the first poll plus the refused 42; the 43 is never asked.
                EXPECT_EQ(3u, r.ch.Written().size()) << c.what << ": nothing asked after it";
            } else {
                // 2300 is this poll's own 42 value, while the state bytes in fields 23..31 read 0.
                EXPECT_EQ(2300, r.Val(1)) << c.what;
                for (int f = 23; f <= 31; f++) EXPECT_EQ(0, r.Val(f)) << c.what << " " << f;
            }
        }
    }
}

TEST(Gxe, ReplyMustCoverEveryColumnRead) {
    const struct {
        int cid2;
        int need;  // the first character after the last one read
    } cases[] = {{0x42, 99}, {0x43, 33}};
    for (const auto& c : cases) {
        Gxe r;
        // INFO starts at column 13, so need - 13 characters reach the last column read. For 42: 86
        // characters pass and 84 fail.
        r.dev.SetInfo(c.cid2, std::string((size_t)(c.need - 13 - 2), '0'));
        EXPECT_EQ(0, r.Poll()) << c.cid2;
        r.dev.SetInfo(c.cid2, std::string((size_t)(c.need - 13), '0'));
        EXPECT_EQ(1, r.Poll()) << c.cid2;
    }
}

TEST(Gxe, NoAddressBeyondOneByteNoCommandNoClosedChannel) {
    Gxe r;
    // An address outside one byte fails the poll.
    EXPECT_EQ(0, r.Poll(0, 256));
    EXPECT_EQ(0, r.Poll(0, -1));
    // A null channel fails the poll.
    EXPECT_EQ(0, r.h.DataGet(nullptr, 1, 0));
    int minutes = 5;
    // Commands 0, 1, 8000 and 8001 all return 0 with a 5-minute argument.
    for (int cmd : {0, 1, 8000, 8001}) EXPECT_EQ(0, r.h.DoFunc(&r.ch, 1, cmd, &minutes, 4));
    // With the channel closed the poll fails. No poll in this test wrote anything, the bad-address
    // ones included.
    r.ch.SetOpen(false);
    EXPECT_EQ(0, r.Poll());
    EXPECT_TRUE(r.ch.Written().empty());
}

// ---------------------------------------------------------------- storing

namespace {

struct GxeDb : Gxe {
    GxeDb() {
        // The main database is slot 0 and history is slot 1. The type rows go to the main one, and
        // ChkDb must return 1 for the point.
        h.SetDb(&db, 0);
        h.SetDb(&hist, 1);
        h.RegDb(&db, 0);
        EXPECT_EQ(1, h.ChkDb(item));
        // A subsystem row for SID 41, type 788 (0x314), state -1. The tests read its State after
        // each update.
        db.Run("insert into tbSubSysDetail(SID,Type,State) values(41,788,-1)");
    }
    int Upd(bool answered, int* bits = nullptr) {
        int none[2] = {0, 0};
        // An unanswered update passes no bits, while an answered one without bits passes two zero
        // words.
        return h.DataUpd(0, answered ? (bits ? bits : none) : nullptr, nullptr, -1, &hist);
    }
    std::string Brief() { return db.Str("select Brief from tbSMBrief where SID=41"); }
    TestDb db, hist;
};

// Selects all 31 columns joined by "|", newest row first, to compare with kDefault joined the same
// way.
std::string Concat(const char* table) {
    std::string cols;
    for (const char* n : kNames) cols += std::string(cols.empty() ? "" : "||'|'||") + n;
    return std::string("select ") + cols + " from " + table + " where SID=41 order by DID desc";
}

}  // namespace

TEST(GxeDb, TypeRowAndTwelveRowsVoltsAndHertzInTenths) {
    TestDb db;
    CSMUpsGXE h;
    h.RegDb(&db, 0);
    EXPECT_EQ(Hex("UPS QX-GXE|768|UPS GXE..."),
              Hex(db.Str("select Name||'|'||Kind||'|'||Note from tbSMType where Type=788")));
    // Twelve rows in insertion order, with 14 stored before 4.
    EXPECT_EQ("1,2,3,14,4,5,6,8,9,10,13,29",
              db.Str("select group_concat(Fld) from (select Fld from tbSMDef order by rowid)"));
    // Voltages and frequencies in tenths (the limits 2000 and 2350 are 200.0 V and 235.0 V), the
    // output currents in hundredths; the battery voltage alarm a whole state byte.
    EXPECT_EQ("10,10,10,10,10,10,10,100,100,100,10,1",
              db.Str("select group_concat(Ratio) from (select Ratio from tbSMDef order by rowid)"));
    // Of the state bytes only the battery voltage alarm has a row: every value but 0 alarms.
    EXPECT_EQ(Hex("VbattAlam|电池电压告警|1|1|0|0"),
              Hex(db.Str("select FldName||'|'||Note||'|'||Ratio||'|'||AlmKind||'|'||vref||'|'||"
                         "HiLmt from tbSMDef where Fld=29")));
    // No state field other than 29 has a row.
    EXPECT_EQ(0, db.Int("select count(*) from tbSMDef where Fld between 23 and 31 and Fld<>29"));
    const struct {
        int fld;
        const char* row;
    } rows[] = {
        {14, "Pin|输入频率|10|0|490|最小值|允许最低输入频率,低于此值告警|510|"
             "最大值|允许最高输入频率,超过此值告警"},
        {13, "Pout|输出频率|10|0|490|最小值|允许最低输出频率,低于此值告警|2350|"
             "最大值|允许最高输出频率,超过此值告警"},
        {1, "VinA|输入电压A|10|6|2000|最小值|允许最低输入电压,低于此值告警|2350|"
            "最大值|允许最高输入电压,超过此值告警"},
    };
    // Each row is compared as FldName|Note|Ratio|AlmKind|vref|LoText|HiLmt|HiText.
    for (const auto& r : rows)
        EXPECT_EQ(Hex(r.row),
                  Hex(db.Str("select FldName||'|'||Note||'|'||Ratio||'|'||AlmKind||'|'||vref||"
                             "'|'||LoText||'|'||HiLmt||'|'||HiText from tbSMDef where Fld=" +
                             std::to_string(r.fld))))
            << r.fld;
}

TEST(GxeDb, TableInBothDatabasesAndItsRows) {
    GxeDb r;
    // The table exists in both the main and the history database once ChkDb has run.
    EXPECT_EQ(1, r.db.TableExists("tbUpsGXE"));
    EXPECT_EQ(1, r.hist.TableExists("tbUpsGXE"));
    // The columns as the host's tools know them, in both databases.
    const std::string columns = strchr(kCreate, '(');
    for (TestDb* d : {&r.db, &r.hist}) {
        const std::string sql = d->Str("select sql from sqlite_master where name='tbUpsGXE'");
        EXPECT_EQ(columns, sql.substr(sql.find('(')));
    }
    ASSERT_EQ(1, r.Poll());
    // An answered update with zero bits writes the raw values into both databases.
    ASSERT_EQ(1, r.Upd(true));
    std::string want;
    for (int v : kDefault) want += std::string(want.empty() ? "" : "|") + std::to_string(v);
    EXPECT_EQ(want, r.db.Str(Concat("tbUpsGXE")));
    EXPECT_EQ(want, r.hist.Str(Concat("tbUpsGXE")));
    EXPECT_EQ(1, r.hist.Int("select count(*) from tbUpsGXE"));
    // State 0 in the table row and in tbSubSysDetail after an answered update.
    EXPECT_EQ(0, r.db.Int("select State from tbUpsGXE where SID=41"));
    EXPECT_EQ(0, r.db.Int("select State from tbSubSysDetail where SID=41"));
    // Tenths of a volt, the load in hundredths of a per cent as the unit sent it (4567 is
    // 45.67 %, never cut to 45).
    EXPECT_EQ(Hex("输入电压:230.0V, 输出电压:220.0V, 输出负载:45.67%"), Hex(r.Brief()));
    // Bit 0 of the first word marks field 1, VinA, and the brief appends its note after "告警:".
    int bits[2] = {1 << 0, 0};
    ASSERT_EQ(1, r.Upd(true, bits));
    EXPECT_EQ(Hex("输入电压:230.0V, 输出电压:220.0V, 输出负载:45.67%告警:输入电压A"), Hex(r.Brief()));

    // No answer: state 2, zeros, and a summary that says so with no value read as a reading.
    ASSERT_EQ(1, r.Upd(false));
    EXPECT_EQ(2, r.db.Int("select State from tbUpsGXE where SID=41"));
    EXPECT_EQ(0, r.db.Int("select VinA from tbUpsGXE where SID=41"));
    EXPECT_EQ(2, r.db.Int("select State from tbSubSysDetail where SID=41"));
    // After the unanswered update the handler's own value is 0 as well.
    EXPECT_EQ(0, r.Val(1));
    const std::string brief = r.Brief();
    EXPECT_EQ(Hex("通讯中断"), Hex(brief));
    EXPECT_EQ(std::string::npos, brief.find("正常"));
    EXPECT_EQ(std::string::npos, brief.find("0.0V"));
    // One history row per update: two answered and this one.
    EXPECT_EQ(3, r.hist.Int("select count(*) from tbUpsGXE"));
    EXPECT_EQ(0, r.db.Failures()) << r.db.Error();
    EXPECT_EQ(0, r.hist.Failures()) << r.hist.Error();
}

TEST(GxeDb, WithoutAMainDatabase) {
    Gxe r;
    TestDb hist;
    r.h.SetDb(&hist, 1);
    // With only a history database ChkDb returns 0. The table is then created by hand, and DataUpd
    // still writes the history row from the polled values.
    EXPECT_EQ(0, r.h.ChkDb(r.item));
    hist.Run(kCreate);
    ASSERT_EQ(1, r.Poll());
    int bits[2] = {0, 0};
    EXPECT_EQ(1, r.h.DataUpd(0, bits, nullptr, -1, &hist)) << "the history row alone";
    EXPECT_EQ(4567, hist.Int("select Lodaout from tbUpsGXE where SID=41"));
}
