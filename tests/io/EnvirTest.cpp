// The temperature/humidity and dust sensors: requests and decoding per Variant, the replies
// refused, the waits, and what one update stores.
#include <string.h>

#include "TestRig.h"
#include "io/SMEnvir.h"
#include "io/SMEnvirPm.h"

namespace {

using iotest::BadCrc;
using iotest::Rtu;
using iotest::Sleeps;
using qxtest::HexBytes;

// The environment is registered during static initialisation, so gtest applies it to every test.
// The wait tests read the requested waits back through Sleeps().
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new iotest::NoSleep);

using EnvirRig = iotest::Rig<CSMEnvir>;
using PmRig = iotest::Rig<CSMEnvirPm>;

// ---------------------------------------------------------------- CSMEnvir: DataGet

TEST(Envir, VariantSelectsFunctionAndRegisterOrder) {
    // Registers 0 and 1 hold 0x01C2 and 0x00EB.
    struct Case {
        // The even Variants 0 and 2 send function 3 and the odd ones function 4. Variants 0 and 3
        // take the temperature from register 1, while Variants 1 and 2 take it from register 0.
        int variant;
        const char* request;
        int tem, hum;
    } cases[] = {
        {0, "01 03 00 00 00 02 C4 0B", 0x00EB, 0x01C2},
        {1, "01 04 00 00 00 02 71 CB", 0x01C2, 0x00EB},
        {2, "01 03 00 00 00 02 C4 0B", 0x01C2, 0x00EB},
        {3, "01 04 00 00 00 02 71 CB", 0x00EB, 0x01C2},
    };
    for (const Case& c : cases) {
        EnvirRig r;
        r.item.Variant(c.variant);
        // The function byte of the expected request picks the reply to queue, so the reply always
        // matches what the Variant sends. For example, "01 03 ..." gives 0x03.
        int fn = HexBytes(c.request)[1];
        r.ch.Reply(Rtu(fn == 3 ? "01 03 04 01 C2 00 EB" : "01 04 04 01 C2 00 EB"));
        ASSERT_EQ(1, r.Poll(200)) << c.variant;
        // Exactly one request, including its CRC, goes out per poll.
        ASSERT_EQ(1u, r.ch.Written().size());
        EXPECT_EQ(c.request, qxtest::Hex(r.ch.Written()[0])) << c.variant;
        EXPECT_EQ(c.tem, r.h.DataVal(1)) << c.variant;
        EXPECT_EQ(c.hum, r.h.DataVal(2)) << c.variant;
        // The wire-order copy holds temperature then humidity, big-endian.
        const uint8_t* block = (const uint8_t*)r.h.Data();
        EXPECT_EQ(c.tem, block[0] << 8 | block[1]);
        EXPECT_EQ(c.hum, block[2] << 8 | block[3]);
    }
}

// A good poll with Variant 0 first sets the values. After that, an unknown Variant makes DataGet
// return 0 without writing anything, and the old values stay.
TEST(Envir, UnknownVariantReadsNothing) {
    for (int variant : {4, -1, 99}) {
        EnvirRig r;
        r.item.Variant(0);
        r.ch.Reply(Rtu("01 03 04 01 C2 00 EB"));
        ASSERT_EQ(1, r.Poll());
        r.item.Variant(variant);
        EXPECT_EQ(0, r.Poll()) << variant;
        EXPECT_EQ(1u, r.ch.Written().size()) << variant;  // no second request
        EXPECT_EQ(0x00EB, r.h.DataVal(1));
    }
}

// Each case first stores 0x00EB/0x01C2 from a good reply with the default Variant, then checks
// that the faulty reply changes neither value. "byte count" announces 2 bytes where 4 are needed.
TEST(Envir, RefusedRepliesLeaveTheValues) {
    struct Case {
        const char* what;
        qxtest::Bytes reply;
    } cases[] = {
        {"exception", Rtu("01 83 02")},
        {"short", HexBytes("01 03 04 02 00")},
        {"four bytes", HexBytes("01 03 04 02")},
        {"bad CRC", BadCrc("01 03 04 02 00 01 00")},
        {"other function", Rtu("01 04 04 02 00 01 00")},
        {"other address", Rtu("02 03 04 02 00 01 00")},
        {"byte count", Rtu("01 03 02 02 00")},
        {"silence", {}},
    };
    for (const Case& c : cases) {
        EnvirRig r;
        r.ch.Reply(Rtu("01 03 04 01 C2 00 EB"));
        ASSERT_EQ(1, r.Poll());
        // An empty reply stands for no answer at all, so the channel is silenced instead of being
        // given zero bytes.
        if (c.reply.empty())
            r.ch.Silence();
        else
            r.ch.Reply(c.reply);
        EXPECT_EQ(0, r.Poll()) << c.what;
        EXPECT_EQ(0x00EB, r.h.DataVal(1)) << c.what;
        EXPECT_EQ(0x01C2, r.h.DataVal(2)) << c.what;
    }
}

// A null channel yields 0. A closed channel yields 0 before any purge. A write of 7 of the 8
// request bytes yields 0 with no read attempted.
TEST(Envir, ChannelFailures) {
    EnvirRig r;
    EXPECT_EQ(0, r.h.DataGet(nullptr, 1, 0));
    r.ch.SetOpen(false);
    EXPECT_EQ(0, r.Poll());
    EXPECT_EQ(0, r.ch.Purges());
    r.ch.SetOpen(true);
    r.ch.ShortWrite(7);
    EXPECT_EQ(0, r.Poll());
    EXPECT_EQ(0, r.ch.Reads());  // nothing is read after a short write
}

// Without DoItem there is no current point. DataGet then returns 0 even with a reply queued, and
// DataUpd returns 0.
TEST(Envir, NoCurrentItemReadsNothing) {
    CSMEnvir h;
    qxtest::ScriptChannel ch;
    ch.Reply(Rtu("01 03 04 01 C2 00 EB"));
    EXPECT_EQ(0, h.DataGet(&ch, 1, 0));
    EXPECT_EQ(0, h.DataUpd(0, nullptr, nullptr, 5, nullptr));
}

// Waits of 4 or less, including zero and negative ones, become 100, while 5 and above are slept as
// given. For example, 3 gives 100 and 250 gives 250.
TEST(Envir, WaitBeforeReading) {
    struct Case {
        int wait, slept;
    } cases[] = {{3, 100}, {4, 100}, {0, 100}, {-5, 100}, {5, 5}, {250, 250}};
    for (const Case& c : cases) {
        EnvirRig r;
        r.ch.Reply(Rtu("01 03 04 01 C2 00 EB"));
        ASSERT_EQ(1, r.Poll(c.wait));
        EXPECT_EQ(std::vector<int>{c.slept}, Sleeps()) << c.wait;
    }
}

// The temperature comes in two's complement: a cold room reads below zero, stored, shown and
// checked against the limits as that reading.
TEST(Envir, TemperatureIsSigned) {
    struct Case {
        const char* reply;  // registers 0 and 1 with Variant 2: temperature, humidity
        int tem, hum;
        const char* text;   // VarEval(".Tem")
        const char* brief;  // with the temperature out of limits
    } cases[] = {
        {"01 03 04 FF E2 01 C2", -30, 450, "-3.0", "温度:-3.0 (告警),湿度:45.0 (正常)"},
        {"01 03 04 FF 9C 03 20", -100, 800, "-10.0", "温度:-10.0 (告警),湿度:80.0 (正常)"},
        {"01 03 04 80 00 00 00", -32768, 0, "-3276.8", "温度:-3276.8 (告警),湿度:0.0 (正常)"},
        {"01 03 04 7F FF 03 E8", 32767, 1000, "3276.7", "温度:3276.7 (告警),湿度:100.0 (正常)"},
        {"01 03 04 00 EB 01 C2", 235, 450, "23.5", "温度:23.5 (告警),湿度:45.0 (正常)"},
    };
    // Variant 2 takes register 0 as the temperature. For example, FF E2 reads as -30 and shows as
    // "-3.0", and 80 00 reads as -32768 and shows as "-3276.8".
    for (const Case& c : cases) {
        EnvirRig r;
        r.item.Variant(2);
        r.ch.Reply(Rtu(c.reply));
        ASSERT_EQ(1, r.Poll()) << c.reply;
        EXPECT_EQ(c.tem, r.h.DataVal(1)) << c.reply;
        EXPECT_EQ(c.hum, r.h.DataVal(2)) << c.reply;
        // Bit 0 marks the temperature out of limits. That is why each summary shows it as an
        // alarm, whatever its sign.
        int bits[1] = {1};
        ASSERT_EQ(1, r.h.DataUpd(1, bits, nullptr, -1, &r.hist)) << c.reply;
        char text[32] = ".Tem";
        r.h.VarEval(text);
        EXPECT_STREQ(c.text, text) << c.reply;
        // The database keeps the signed tenths, not their unsigned register bits.
        EXPECT_EQ(std::to_string(c.tem) + "|" + std::to_string(c.hum),
                  r.db.Str("select Tem||'|'||Hum from tbEnvir where SID=7")) << c.reply;
        EXPECT_EQ(Hex(c.brief), Hex(r.db.Str("select Brief from tbSMBrief where SID=7")))
            << c.reply;
    }
}

TEST(Envir, DataValAndSize) {
    EnvirRig r;
    r.ch.Reply(Rtu("01 03 04 01 C2 00 EB"));
    ASSERT_EQ(1, r.Poll());
    // The data block holds two 16-bit registers. Only fields 1 and 2 have values, and every other
    // field gives -1.
    EXPECT_EQ(4, r.h.DataSize());
    for (int f : {0, 3, 4, 5, -1}) EXPECT_EQ(-1, r.h.DataVal(f)) << f;
    EXPECT_EQ(0x0500, r.h.GetType());
    EXPECT_STREQ("QX-TH485", r.h.GetNote());
}

// After the update, 0x00EB shows as "23.5" and 0x01C2 as "45.0". Each value has an English and a
// Chinese key. A key must match exactly, including its leading dot and case, with no trailing
// space and no prefix. On a miss the buffer is left unchanged and -1 comes back.
TEST(Envir, VarEvalKeys) {
    EnvirRig r;
    r.ch.Reply(Rtu("01 03 04 01 C2 00 EB"));
    ASSERT_EQ(1, r.Poll());
    int bits[1] = {0};
    ASSERT_EQ(1, r.h.DataUpd(0, bits, nullptr, -1, &r.hist));
    struct Case {
        const char* in;
        int len;
        const char* out;
    } cases[] = {
        {".Tem", 4, "23.5"}, {".温度", 4, "23.5"}, {".Hum", 4, "45.0"}, {".湿度", 4, "45.0"},
        {".tem", -1, ".tem"}, {"Tem", -1, "Tem"}, {".Tem ", -1, ".Tem "}, {"", -1, ""},
        {".Te", -1, ".Te"},
    };
    for (const Case& c : cases) {
        char text[32];
        // The input is copied into a writable buffer because VarEval overwrites its argument with
        // the value.
        snprintf(text, sizeof(text), "%s", c.in);
        EXPECT_EQ(c.len, r.h.VarEval(text)) << Hex(c.in);
        EXPECT_STREQ(c.out, text) << Hex(c.in);
    }
    EXPECT_EQ(-1, r.h.VarEval(nullptr));
}

// ---------------------------------------------------------------- CSMEnvir: registration

TEST(Envir, Registration) {
    TestDb db;
    CSMEnvir h;
    h.RegDb(&db, 0);
    // 1280 is 0x500, the category code. The type row names both the sensor and its category.
    EXPECT_EQ(Hex("温湿度 QX-TH485"), Hex(db.Str("select Name from tbSMType where Type=1280")));
    EXPECT_EQ(1280, db.Int("select Kind from tbSMType where Type=1280"));
    EXPECT_EQ(Hex("485接口,量程..."), Hex(db.Str("select Note from tbSMType where Type=1280")));
    EXPECT_EQ(2, db.Int("select count(*) from tbSMDef where Type=1280"));
    // The temperature field is stored in tenths (Ratio 10) with limits from 300 to 380. It has no
    // ANote, which reads back as "<null>".
    EXPECT_EQ("1|Tem|1|0|10|6|300|380|0",
              db.Str("select Fld||'|'||FldName||'|'||Kind||'|'||Rsv||'|'||Ratio||'|'||AlmKind||'|'||"
                     "vref||'|'||HiLmt||'|'||Cell from tbSMDef where Type=1280 and Fld=1"));
    EXPECT_EQ("2|Hum|10|350|780",
              db.Str("select Fld||'|'||FldName||'|'||Ratio||'|'||vref||'|'||HiLmt from tbSMDef "
                     "where Type=1280 and Fld=2"));
    EXPECT_EQ(Hex("湿度值"), Hex(db.Str("select Note from tbSMDef where Type=1280 and Fld=2")));
    EXPECT_EQ(Hex("最小值|允许最低湿度,低于此值告警"),
              Hex(db.Str("select LoText from tbSMDef where Type=1280 and Fld=2")));
    EXPECT_EQ(Hex("最大值|允许最高湿度,超过此值告警"),
              Hex(db.Str("select HiText from tbSMDef where Type=1280 and Fld=2")));
    EXPECT_EQ("<null>", db.Str("select ANote from tbSMDef where Type=1280 and Fld=1"));

    // Without force nothing changes; with force the rows are written again; the type row is
    // never rewritten.
    db.Run("update tbSMDef set vref=1 where Type=1280");
    db.Run("update tbSMType set Note='mine' where Type=1280");
    h.RegDb(&db, 0);
    EXPECT_EQ(2, db.Int("select count(*) from tbSMDef where Type=1280"));
    EXPECT_EQ(2, db.Int("select count(*) from tbSMDef where Type=1280 and vref=1"));
    // Forcing rewrites both field rows in place: their count stays 2 and the changed vref is gone.
    h.RegDb(&db, 1);
    EXPECT_EQ(2, db.Int("select count(*) from tbSMDef where Type=1280"));
    EXPECT_EQ(0, db.Int("select count(*) from tbSMDef where Type=1280 and vref=1"));
    EXPECT_EQ(1, db.Int("select count(*) from tbSMType where Type=1280"));
    EXPECT_EQ("mine", db.Str("select Note from tbSMType where Type=1280"));
}

TEST(Envir, TablesAndPointRows) {
    TestDb db, hist;
    CSMEnvir h;
    // With neither database set, ChkDb creates nothing and returns 0.
    EXPECT_EQ(0, h.ChkDb(nullptr));  // no database at all
    h.SetDb(&db, 0);
    h.SetDb(&hist, 1);
    EXPECT_EQ(1, h.ChkDb(nullptr));
    const char* cols =
        "DID,SID,Type,Port,Addr,DateUpd,State,SnapID,Tem,Hum,iTem,iHum";
    for (TestDb* d : {&db, &hist}) {
        EXPECT_EQ(1, d->TableExists("tbEnvir"));
        // Selecting every named column only works if each one exists, and the count of 0 shows
        // that the new table is empty.
        EXPECT_EQ("0", d->Str(std::string("select count(*) from (select ") + cols + " from tbEnvir)"));
    }
    // The statement counts show that the second check issues no statements once the tables exist.
    int before = db.Statements() + hist.Statements();
    EXPECT_EQ(1, h.ChkDb(nullptr));  // present: no create runs
    EXPECT_EQ(before, db.Statements() + hist.Statements());

    qxhost::PointItem item(9, 0x503);
    item.Port(3).Addr(4);
    // The row stores the point's own type, 0x503 = 1283, with State -1 before any reading. It also
    // adds a summary row, but only in the main database.
    EXPECT_EQ(1, h.ChkDb(item));
    EXPECT_EQ("9|1283|3|4|-1", db.Str("select SID||'|'||Type||'|'||Port||'|'||Addr||'|'||State "
                                      "from tbEnvir"));
    EXPECT_EQ(1, db.Int("select count(*) from tbSMBrief where SID=9"));
    EXPECT_EQ(0, hist.Int("select count(*) from tbEnvir"));
}

TEST(Envir, TablesOnTheSecondDatabaseAlone) {
    TestDb hist;
    CSMEnvir h;
    h.SetDb(&hist, 1);
    // With only the second database set, ChkDb still creates the table there. The point's rows,
    // however, cannot be written.
    EXPECT_EQ(1, h.ChkDb(nullptr));
    EXPECT_EQ(1, hist.TableExists("tbEnvir"));
    qxhost::PointItem item(9, 0x500);
    EXPECT_EQ(0, h.ChkDb(item));  // the point's rows need the main database
}

// ---------------------------------------------------------------- CSMEnvir: DataUpd

struct Stored {
    std::string row;    // State|SnapID|Tem|Hum|iTem|iHum of the current row
    std::string brief;  // GBK text
    // St is the state number stored with the summary.
    int st;
};

// The three reads use the same SID, so one Stored value describes a single point.
Stored Read(TestDb& db, int sid) {
    Stored s;
    s.row = db.Str("select State||'|'||SnapID||'|'||Tem||'|'||Hum||'|'||iTem||'|'||iHum from "
                   "tbEnvir where SID=" + std::to_string(sid));
    s.brief = db.Str("select Brief from tbSMBrief where SID=" + std::to_string(sid));
    s.st = (int)db.Int("select St from tbSMBrief where SID=" + std::to_string(sid));
    return s;
}

// In the alarm word, bit 0 marks the temperature and bit 1 the humidity; other bits, such as 4,
// are ignored. Flag 1 forces State 1, and flag 16 leaves SnapID at 0 even though snap is 77. A
// null word means no answer: the values become 0 and the flags 2, with State 2 unless flag 1
// forces 1.
TEST(Envir, UpdateRows) {
    struct Case {
        const char* what;
        int flags;
        bool bits;
        int word;
        const char* row;
        const char* brief;
    } cases[] = {
        {"normal", 0, true, 0, "0|0|235|450|0|0", "温度:23.5 (正常),湿度:45.0 (正常)"},
        {"humidity out", 0, true, 2, "1|0|235|450|0|1", "温度:23.5 (正常),湿度:45.0 (告警)"},
        {"both out", 0, true, 3, "1|0|235|450|1|1", "温度:23.5 (告警),湿度:45.0 (告警)"},
        {"other bits only", 0, true, 4, "0|0|235|450|0|0", "温度:23.5 (正常),湿度:45.0 (正常)"},
        {"forced alarm", 1, true, 0, "1|0|235|450|0|0", "温度:23.5 (正常),湿度:45.0 (正常)"},
        {"snapshot flag ignored", 16, true, 0, "0|0|235|450|0|0",
         "温度:23.5 (正常),湿度:45.0 (正常)"},
        // No answer: the summary names the lost link and shows none of the cleared values.
        {"no answer", 0, false, 0, "2|0|0|0|2|2", "通讯中断"},
        {"no answer, forced alarm", 1, false, 0, "1|0|0|0|2|2", "通讯中断"},
    };
    for (const Case& c : cases) {
        EnvirRig r;
        r.ch.Reply(Rtu("01 03 04 01 C2 00 EB"));
        ASSERT_EQ(1, r.Poll());
        int bits[1] = {c.word};
        int snap = 77;
        EXPECT_EQ(1, r.h.DataUpd(c.flags, c.bits ? bits : nullptr, &snap, -1, &r.hist)) << c.what;
        Stored s = Read(r.db, 7);
        EXPECT_EQ(c.row, s.row) << c.what;
        EXPECT_EQ(Hex(c.brief), Hex(s.brief)) << c.what;
        // St always repeats the row's State digit.
        EXPECT_EQ(s.row[0] - '0', s.st) << c.what;
        EXPECT_EQ(c.row, r.hist.Str("select State||'|'||SnapID||'|'||Tem||'|'||Hum||'|'||iTem||'|'||"
                                    "iHum from tbEnvir where SID=7"))
            << c.what;
        // The values of the last poll stay readable.
        EXPECT_EQ(0x00EB, r.h.DataVal(1)) << c.what;
    }
}

TEST(Envir, UpdateStateRowAndSid) {
    EnvirRig r;
    r.db.Run("insert into tbSubSysDetail(SID,Type,State) values(7,1280,-1)");
    r.db.Run("insert into tbSubSysDetail(SID,Type,State) values(8,1280,-1)");
    r.ch.Reply(Rtu("01 03 04 01 C2 00 EB"));
    ASSERT_EQ(1, r.Poll());
    int bits[1] = {1};
    // A negative sid is the point's; any other is used as given.
    qxhost::PointItem other(8, 1280);
    ASSERT_EQ(1, r.h.ChkDb(other));
    r.h.DoItem(r.item, 0);
    EXPECT_EQ(1, r.h.DataUpd(0, bits, nullptr, -1, nullptr));
    EXPECT_EQ(1, r.db.Int("select State from tbSubSysDetail where SID=7"));
    EXPECT_EQ(-1, r.db.Int("select State from tbSubSysDetail where SID=8"));
    // A sid of 8 with no alarm word writes the no-answer row for point 8, even though point 7 is
    // current.
    EXPECT_EQ(1, r.h.DataUpd(0, nullptr, nullptr, 8, nullptr));
    EXPECT_EQ(2, r.db.Int("select State from tbSubSysDetail where SID=8"));
    EXPECT_EQ("2|0|0|0|2|2", Read(r.db, 8).row);
    EXPECT_EQ(0, r.hist.Int("select count(*) from tbEnvir"));  // no history database given
    // The failure counter is reset by every update.
    r.h.m_iErrCnt = 2;
    r.h.DataUpd(0, bits, nullptr, -1, nullptr);
    EXPECT_EQ(0, r.h.m_iErrCnt);
}

// With a history database, the result comes from its insert. Without one, it comes from the
// current-row update, and it is 1 when there is no main database either. The two history rows come
// from the two updates that succeed.
TEST(Envir, UpdateResult) {
    // With a history database its insert decides; without one the current-row update.
    EnvirRig r;
    r.ch.Reply(Rtu("01 03 04 01 C2 00 EB"));
    ASSERT_EQ(1, r.Poll());
    int bits[1] = {0};
    TestDb noTable;  // lacks tbEnvir: the history insert fails
    EXPECT_EQ(0, r.h.DataUpd(0, bits, nullptr, -1, &noTable));
    EXPECT_EQ(1, r.h.DataUpd(0, bits, nullptr, -1, &r.hist));
    r.h.SetDb(&noTable, 0);
    EXPECT_EQ(0, r.h.DataUpd(0, bits, nullptr, -1, nullptr));
    EXPECT_EQ(1, r.h.DataUpd(0, bits, nullptr, -1, &r.hist));
    r.h.SetDb(nullptr, 0);
    EXPECT_EQ(1, r.h.DataUpd(0, bits, nullptr, -1, nullptr));  // nothing to write to
    EXPECT_EQ(2, r.hist.Int("select count(*) from tbEnvir"));
}

// ---------------------------------------------------------------- CSMEnvirPm

TEST(EnvirPm, Replies) {
    // A seed reply of 7 is stored first. Accepted replies may carry a byte count (7 bytes) or lack
    // one (6 bytes), so "01 03 01 F4" reads 0x1F4 = 500. Refused replies keep the 7.
    struct Case {
        const char* what;
        qxtest::Bytes reply;
        int ok;
        int pm;
    } cases[] = {
        {"seven bytes", Rtu("01 03 02 00 23"), 1, 0x23},
        {"six bytes, no byte count", Rtu("01 03 01 F4"), 1, 0x1F4},
        {"exception", Rtu("01 83 02"), 0, 7},
        {"seven bytes, bad CRC", BadCrc("01 03 02 00 23"), 0, 7},
        {"six bytes, bad CRC", BadCrc("01 03 01 F4"), 0, 7},
        {"six bytes, other function", Rtu("01 04 01 F4"), 0, 7},
        {"five bytes", HexBytes("01 03 02 00 23"), 0, 7},
        {"silence", {}, 0, 7},
    };
    for (const Case& c : cases) {
        PmRig r(7, 0x502);
        r.ch.Reply(Rtu("01 03 02 00 07"));
        ASSERT_EQ(1, r.Poll());
        if (c.reply.empty())
            r.ch.Silence();
        else
            r.ch.Reply(c.reply);
        EXPECT_EQ(c.ok, r.Poll()) << c.what;
        // Each poll reads one register starting at register 3.
        EXPECT_EQ("01 03 00 03 00 01 74 0A", qxtest::Hex(r.ch.LastWritten())) << c.what;
        // DataVal gives the reading times ten, while the data block keeps the raw big-endian
        // register.
        EXPECT_EQ(c.pm * 10, r.h.DataVal(1)) << c.what;
        const uint8_t* block = (const uint8_t*)r.h.Data();
        EXPECT_EQ(c.pm, block[0] << 8 | block[1]) << c.what;
    }
}

// Waits of up to 100 skip the sleep, while 101 and above are slept as given.
TEST(EnvirPm, Wait) {
    struct Case {
        int wait;
        std::vector<int> slept;
    } cases[] = {{0, {}}, {100, {}}, {101, {101}}, {500, {500}}};
    for (const Case& c : cases) {
        PmRig r(7, 0x502);
        r.ch.Reply(Rtu("01 03 02 00 23"));
        ASSERT_EQ(1, r.Poll(c.wait));
        EXPECT_EQ(c.slept, Sleeps()) << c.wait;
    }
}

TEST(EnvirPm, RegistrationAndKeys) {
    PmRig r(7, 0x502);
    EXPECT_EQ(1282, r.h.GetType());
    EXPECT_EQ(1, r.h.DataSize());
    // Constructing the rig already registers the type and creates the tables. The dust type 1282
    // is registered under the same kind, 1280, as the temperature sensor.
    EXPECT_EQ(Hex("粉尘 QX-PM485"), Hex(r.db.Str("select Name from tbSMType where Type=1282")));
    EXPECT_EQ(1280, r.db.Int("select Kind from tbSMType where Type=1282"));
    EXPECT_EQ("1|Pm|10|6|300|380", r.db.Str("select Fld||'|'||FldName||'|'||Ratio||'|'||AlmKind||'|'||"
                                            "vref||'|'||HiLmt from tbSMDef where Type=1282"));
    EXPECT_EQ(Hex("Pm值"), Hex(r.db.Str("select Note from tbSMDef where Type=1282")));
    EXPECT_EQ(1, r.hist.TableExists("tbEnvirPm"));
    r.ch.Reply(Rtu("01 03 02 01 2C"));
    ASSERT_EQ(1, r.Poll());
    int bits[1] = {0};
    ASSERT_EQ(1, r.h.DataUpd(0, bits, nullptr, -1, &r.hist));
    char text[16] = ".PM";
    // ".PM" shows the raw 0x012C = 300, not the stored 3000. Only the exact key ".PM" matches.
    EXPECT_EQ(3, r.h.VarEval(text));
    EXPECT_STREQ("300", text);  // ug/m3, as the sensor sends them
    for (const char* k : {".Pm", ".pm", "PM"}) {
        snprintf(text, sizeof(text), "%s", k);
        EXPECT_EQ(-1, r.h.VarEval(text));
        EXPECT_STREQ(k, text);
    }
    for (int f : {0, 2}) EXPECT_EQ(-1, r.h.DataVal(f));
    // The sensor has no function to run, so DoFunc returns 0.
    EXPECT_EQ(0, r.h.DoFunc(&r.ch, 1, 1, nullptr, 0));
}

TEST(EnvirPm, UpdateRows) {
    struct Case {
        int flags;
        bool bits;
        int word;
        const char* row;
        const char* brief;
    } cases[] = {
        {0, true, 0, "0|0|350|0", "PM2.5:35 ug/m3(正常)"},
        {0, true, 1, "1|0|350|1", "PM2.5:35 ug/m3(告警)"},
        {1, true, 0, "1|0|350|0", "PM2.5:35 ug/m3(正常)"},
        {0, false, 0, "2|0|0|2", "通讯中断"},  // no answer: no cleared value shown
        {1, false, 0, "1|0|0|2", "通讯中断"},
    };
    for (const Case& c : cases) {
        PmRig r(7, 0x502);
        r.ch.Reply(Rtu("01 03 02 00 23"));
        ASSERT_EQ(1, r.Poll());
        int bits[1] = {c.word};
        int snap = 5;
        // Flag 16 is set in every case, yet SnapID stays 0. Bit 0 of the word sets iPm, and a null
        // word gives the no-answer row.
        EXPECT_EQ(1, r.h.DataUpd(c.flags | 16, c.bits ? bits : nullptr, &snap, -1, &r.hist));
        const char* q = "select State||'|'||SnapID||'|'||Pm||'|'||iPm from tbEnvirPm where SID=7";
        EXPECT_EQ(c.row, r.db.Str(q));
        EXPECT_EQ(c.row, r.hist.Str(q));
        EXPECT_EQ(Hex(c.brief), Hex(r.db.Str("select Brief from tbSMBrief where SID=7")));
        EXPECT_EQ(c.row[0] - '0', r.db.Int("select St from tbSMBrief where SID=7"));
    }
}

// The stored value, its row (divisor 10, limits 30.0 to 38.0) and the summary tell one
// reading: an office at 35 ug/m3 lies within the limits, a haze of 300 ug/m3 above them.
TEST(EnvirPm, StoredReadingIsTheRowsReading) {
    // 0x23 = 35 is stored as 350, which lies within 300 to 380. 0x12C = 300 is stored as 3000,
    // above the limit, and 0x0A = 10 as 100, below it. Only 350 therefore shows as normal.
    struct Case {
        const char* reply;
        int stored;
        double reading;  // stored / the row's divisor
        const char* brief;
    } cases[] = {
        {"01 03 02 00 23", 350, 35.0, "PM2.5:35 ug/m3(正常)"},
        {"01 03 02 01 2C", 3000, 300.0, "PM2.5:300 ug/m3(告警)"},
        {"01 03 02 00 0A", 100, 10.0, "PM2.5:10 ug/m3(告警)"},
    };
    for (const Case& c : cases) {
        PmRig r(7, 0x502);
        r.ch.Reply(Rtu(c.reply));
        ASSERT_EQ(1, r.Poll());
        const int ratio = (int)r.db.Int("select Ratio from tbSMDef where Type=1282 and Fld=1");
        const int low = (int)r.db.Int("select vref from tbSMDef where Type=1282 and Fld=1");
        const int high = (int)r.db.Int("select HiLmt from tbSMDef where Type=1282 and Fld=1");
        const int v = r.h.DataVal(1);
        EXPECT_EQ(c.stored, v) << c.reply;
        EXPECT_DOUBLE_EQ(c.reading, (double)v / ratio) << c.reply;
        // The alarm bit is derived from the row's own limits, so the summary's alarm follows the
        // stored value.
        const bool out = v < low || v > high;
        int bits[1] = {out ? 1 : 0};
        ASSERT_EQ(1, r.h.DataUpd(0, bits, nullptr, -1, &r.hist));
        EXPECT_EQ(c.stored, r.db.Int("select Pm from tbEnvirPm where SID=7")) << c.reply;
        EXPECT_EQ(Hex(c.brief), Hex(r.db.Str("select Brief from tbSMBrief where SID=7"))) << c.reply;
    }
}

}  // namespace
