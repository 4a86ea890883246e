// The engine skeleton (factory, loading, registration, tables, values, storing), driven
// through the Modbus engine against an in-memory Modbus slave.
#include <string.h>

#include <memory>
#include <string>

#include "EngineFixture.h"
#include "ModbusSlave.h"
#include "PointItem.h"
#include "SMManager.h"
#include "engines/SMModbus.h"
#include "ScriptChannel.h"
#include "TestDb.h"
#include "gtest/gtest.h"

namespace {

// The hex type 0x1200 is 4608 in decimal, which is the value the SQL checks below look for in the
// Type and Kind columns. Tests that need a different definition file pass another type to Make.
const int kType = 0x1200;  // SM4608.def

// A temperature/humidity device: holding registers 0 and 1 in tenths.
const char kTH[] =
    "[comm]\n"
    "note=TH-01\n"
    "model=QX-TH\n"
    "delay=0\n"
    "brief=T=%1% H=%2%\n"
    "[flds]\n"
    "cnt=2\n"
    "1=40001\n"
    "2=40002\n"
    "[flds.def]\n"
    "1='Temp',1,'T',0,10,1,0,'',600,''\n"
    "2='Hum',1,'H',0,1,1,0,'',900,''\n"
    "[regs3]\n"
    "0=2\n";

// A fixture for one handler. It holds a board root for definition files, a main and a history test
// database, a Modbus slave at address 1 behind a scripted channel, and point 7 of kType. The
// handler has an explicit deleting lambda, so a test can replace it through Make or leave it empty
// when the factory gives null.
struct Rig {
    BoardRoot root;
    NoSleep nosleep;
    TestDb db, hist;
    qxsim::ModbusSlave slave{1};
    qxtest::ScriptChannel ch;
    qxhost::PointItem item{7, kType};
    std::unique_ptr<CSMModbus, void (*)(CSMModbus*)> h{nullptr, [](CSMModbus* p) { delete p; }};

    Rig() {
        // Each frame the handler writes on the channel goes to the slave as an RTU request, and
        // the slave's answer bytes are what the handler reads back. A slave fault such as Silence
        // therefore becomes a channel with no reply.
        ch.SetResponder([this](const qxtest::Bytes& req) {
            return slave.HandleRtu(req.data(), req.size()).bytes;
        });
        // Address 1 matches the slave's own address and the address Poll passes to DataGet. Port 3
        // and SID 7 reappear in the tbModbus row checked below, as "7,4608,3,1,-1".
        item.Addr(1).Port(3).Name("th");
    }
    // Writes the file and makes the handler through the factory.
    CSMModbus* Make(const std::string& def, int type = kType) {
        // The file has to exist before the factory call, because NewModbusHandler gives null for a
        // type with no definition file.
        root.WriteDef(type, def);
        // reset frees any handler left by an earlier Make call before the new one is stored.
        h.reset(static_cast<CSMModbus*>(NewModbusHandler(type)));
        if (h) {
            // Slot 0 is the main database and slot 1 the history one. ChkDb creates the engine's
            // tables in both, and a null slot leaves that database without tables.
            h->SetDb(&db, 0);
            h->SetDb(&hist, 1);
        }
        return h.get();
    }
    // DoItem binds the handler to the point first. DataGet then reads the device at address 1 over
    // the scripted channel and returns 1 on an answer, 0 on none.
    int Poll() {
        h->DoItem(item, 0);
        return h->DataGet(&ch, 1, 0);
    }
};

// The factory gives null until SM4660.def exists (0x1234 is 4660), then gives a loaded handler
// reporting that type. RegDb records Kind 4608, with the model as Name and the note as Note.
TEST(EngineFactory, NoFileNoHandlerElseOneReportingTheCode) {
    Rig r;
    EXPECT_EQ(NewModbusHandler(0x1234), nullptr);
    r.root.WriteDef(0x1234, kTH);  // SM4660.def
    // The path is checked relative to the board root: the file name is SM followed by the decimal
    // type.
    ASSERT_EQ(r.root.DefPath(0x1234).substr(r.root.Path().size()), "/NandFlash/SM/SM4660.def");
    std::unique_ptr<CSMModbus, void (*)(CSMModbus*)> h(
        static_cast<CSMModbus*>(NewModbusHandler(0x1234)), [](CSMModbus* p) { delete p; });
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetType(), 0x1234);
    EXPECT_TRUE(h->Loaded());
    h->RegDb(&r.db, 0);
    EXPECT_EQ(r.db.Int("select Kind from tbSMType where Type=4660"), 4608);
    EXPECT_EQ(r.db.Str("select Name from tbSMType where Type=4660"), "QX-TH");
    EXPECT_EQ(r.db.Str("select Note from tbSMType where Type=4660"), "TH-01");
}

// A missing type is not remembered. Each of the two rounds prints the null message and returns
// null, and once the file is written the same call gives a handler that later calls return
// unchanged. FreeInstance drops the singleton so later tests start from a fresh manager.
TEST(EngineFactory, ManagerAsksAgainUntilTheFileExists) {
    Rig r;
    CSMManager* m = CSMManager::GetInstance();
    for (int round = 0; round < 2; round++) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(m->GetSM(0x13FF), nullptr);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("CSMManager::GetSM NULL: type=5119\r\n"),
                  std::string::npos);
    }
    r.root.WriteDef(0x13FF, kTH);
    ISMBase* h = m->GetSM(0x13FF);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetType(), 0x13FF);
    EXPECT_EQ(m->GetSM(0x13FF), h);
    CSMManager::FreeInstance();
}

// Without a readable file, LoadDef returns -1 and the handler keeps its defaults. These are one
// field whose value is -1, the note QXMB-base, and a DataGet that returns 0 without writing a
// byte. RegDb still writes the tbSMType row but writes no tbSMDef rows.
TEST(EngineFactory, UnreadableFileLeavesAnUnloadedHandler) {
    Rig r;
    std::unique_ptr<CSMModbus, void (*)(CSMModbus*)> h(new CSMModbus(kType),
                                                       [](CSMModbus* p) { delete p; });
    EXPECT_EQ(h->LoadDef((r.root.Path() + "/none.def").c_str()), -1);
    EXPECT_FALSE(h->Loaded());
    EXPECT_EQ(h->DataSize(), 1);
    EXPECT_EQ(h->DataVal(1), -1);
    EXPECT_EQ(h->DataGet(&r.ch, 1, 0), 0);
    EXPECT_TRUE(r.ch.Written().empty());
    EXPECT_STREQ(h->GetNote(), "QXMB-base");
    h->RegDb(&r.db, 1);
    EXPECT_EQ(r.db.Str("select Name||'/'||Note from tbSMType where Type=4608"), "QXMB-base/QXMB-base");
    EXPECT_EQ(r.db.Int("select count(*) from tbSMDef"), 0);
}

// An empty file still counts as loaded but declares zero fields. DataGet therefore has nothing to
// ask, returns 1 and leaves the channel unwritten.
TEST(EngineLoad, EmptyFileGivesALoadedHandlerWithDefaults) {
    Rig r;
    ASSERT_NE(r.Make(""), nullptr);
    EXPECT_TRUE(r.h->Loaded());
    EXPECT_EQ(r.h->DataSize(), 0);
    EXPECT_STREQ(r.h->GetNote(), "QXMB-base");
    r.h->DoItem(r.item, 0);
    EXPECT_EQ(r.h->DataGet(&r.ch, 1, 0), 1);  // nothing to read
    EXPECT_TRUE(r.ch.Written().empty());
    EXPECT_EQ(r.h->DataVal(1), -1);
    r.h->RegDb(&r.db, 0);
    EXPECT_EQ(r.db.Str("select Type||'/'||Kind||'/'||Name||'/'||Note from tbSMType"),
              "4608/4608/QXMB-base/QXMB-base");
    EXPECT_EQ(r.db.Int("select count(*) from tbSMDef"), 0);
}

// Each [flds.def] row maps its quoted name to its field number. When the divisor is not 1, it also
// maps the field number to the divisor. With kTH this gives Temp→1 and 1→10, and Hum→2 with no
// entry for 2.
TEST(EngineLoad, FieldModelFromTheDefinitionRows) {
    Rig r;
    ASSERT_NE(r.Make(kTH), nullptr);
    SimpleIni& ini = r.h->Ini();
    EXPECT_EQ(ini.GetValue(SEC_FLDSVAL, "Temp", ""), "1");
    EXPECT_EQ(ini.GetValue(SEC_FLDSVAL, "1", ""), "10");
    EXPECT_EQ(ini.GetValue(SEC_FLDSVAL, "Hum", ""), "2");
    EXPECT_EQ(ini.GetValue(SEC_FLDSVAL, "2", "<none>"), "<none>");  // divisor "1": no entry
    EXPECT_EQ(r.h->DataSize(), 2);
    EXPECT_STREQ(r.h->GetNote(), "TH-01");
}

// Row 1 has no quoted name, so it yields no entry at all. Row 2 has fewer than five commas, so it
// gets its name but no divisor. Row 3 keeps its divisor text with the spaces around it.
TEST(EngineLoad, RowsWithoutNameOrDivisor) {
    Rig r;
    ASSERT_NE(r.Make("[flds]\ncnt=3\n[flds.def]\n1=Temp,1,2,3,4,5\n2='A',1,'x',0\n3='B',1,'x',0, 100 ,1\n"),
              nullptr);
    SimpleIni& ini = r.h->Ini();
    EXPECT_EQ(ini.GetValue(SEC_FLDSVAL, "1", "<none>"), "<none>");  // no "',": nothing
    EXPECT_EQ(ini.GetValue(SEC_FLDSVAL, "A", ""), "2");
    EXPECT_EQ(ini.GetValue(SEC_FLDSVAL, "2", "<none>"), "<none>");  // fewer than five commas
    EXPECT_EQ(ini.GetValue(SEC_FLDSVAL, "3", ""), " 100 ");         // verbatim
}

// Several bounds are checked. The note is cut to 31 bytes and a huge cnt is capped at kMaxFields.
// A 64-byte name gets no mapping while a 63-byte one does.
TEST(EngineLoad, BoundsOfTheDefinition) {
    Rig r;
    std::string longName(64, 'n');
    std::string def = "[comm]\nnote=" + std::string(40, 'M') +
                      "\n[flds]\ncnt=99999999\n[flds.def]\n1='" + longName + "',1,'x',0,10,0\n2='" +
                      longName.substr(1) + "',1,'x',0,10,0\n";
    ASSERT_NE(r.Make(def), nullptr);
    EXPECT_EQ(strlen(r.h->GetNote()), 31u);
    EXPECT_EQ(r.h->DataSize(), CSMEngine::kMaxFields);
    EXPECT_EQ(r.h->Ini().GetValue(SEC_FLDSVAL, longName, "<none>"), "<none>");
    EXPECT_EQ(r.h->Ini().GetValue(SEC_FLDSVAL, longName.substr(1), ""), "2");
}

// Cutting at 31 bytes would split the two-byte character at bytes 30 and 31. The whole character
// is therefore dropped, and only the 30 ASCII bytes remain.
TEST(EngineLoad, ModelTextCutWholeCharacters) {
    Rig r;
    // 30 ASCII bytes, then a two-byte character that would end at byte 32.
    std::string note = std::string(30, 'a') + "\xB0\xA1";
    ASSERT_NE(r.Make("[comm]\nnote=" + note + "\n"), nullptr);
    EXPECT_EQ(std::string(r.h->GetNote()), std::string(30, 'a'));
}

// Two of the inserted rows have empty names and are registered as Fld 0, while 'x1' and '3=' are
// not registered. With Temp and Hum this makes four tbSMDef rows for 4608.
TEST(EngineRegDb, DefinitionRowsAndForce) {
    Rig r;
    std::string def = kTH;
    def.insert(def.find("[regs3]"), "01='',2,'g',0,1,0,0,'',0,''\n02='',3,'g',0,1,0,0,'',0,''\n"
                                    "x1='X',1,'x',0,1,0,0,'',0,''\n3=\n");
    ASSERT_NE(r.Make(def), nullptr);
    r.h->RegDb(&r.db, 0);
    EXPECT_EQ(r.db.Int("select count(*) from tbSMDef where Type=4608"), 4);
    EXPECT_EQ(r.db.Int("select count(*) from tbSMDef where Type=4608 and Fld=0"), 2);
    EXPECT_EQ(r.db.Str("select FldName||Ratio from tbSMDef where Fld=1"), "Temp10");
    EXPECT_EQ(r.db.Int("select count(*) from tbSMType"), 1);

    // A second RegDb without force leaves the existing rows alone, so the edited note survives.
    // Force 1 rewrites them from the file and restores Note 'T'. tbSMType keeps a single row
    // throughout.
    r.db.Run("update tbSMDef set Note='edited' where Fld=1");
    r.h->RegDb(&r.db, 0);  // rows present, no force: nothing changes
    EXPECT_EQ(r.db.Int("select count(*) from tbSMDef where Type=4608"), 4);
    EXPECT_EQ(r.db.Str("select Note from tbSMDef where Fld=1"), "edited");
    r.h->RegDb(&r.db, 1);  // force: rewritten
    EXPECT_EQ(r.db.Int("select count(*) from tbSMDef where Type=4608"), 4);
    EXPECT_EQ(r.db.Str("select Note from tbSMDef where Fld=1"), "T");
    EXPECT_EQ(r.db.Int("select count(*) from tbSMType"), 1);
}

// Single quotes in the model and the note reach tbSMType intact.
TEST(EngineRegDb, ModelAndNoteAreEscaped) {
    Rig r;
    ASSERT_NE(r.Make("[comm]\nnote=O'Neil\nmodel=it's\n"), nullptr);
    r.h->RegDb(&r.db, 0);
    EXPECT_EQ(r.db.Str("select Name||'|'||Note from tbSMType where Type=4608"), "it's|O'Neil");
}

// ChkDb(nullptr) only creates the two tables in both databases. Given the point, it also adds the
// point's tbModbus row with State -1 and its tbSMBrief row. With no main database set, it returns
// 0.
TEST(EngineChkDb, TablesInBothDatabasesAndThePointRows) {
    Rig r;
    ASSERT_NE(r.Make(kTH), nullptr);
    EXPECT_EQ(r.h->ChkDb(nullptr), 1);
    for (TestDb* db : {&r.db, &r.hist}) {
        EXPECT_TRUE(db->TableExists("tbModbus"));
        EXPECT_TRUE(db->TableExists("tbModbusDat"));
    }
    EXPECT_EQ(r.db.Str("select sql from sqlite_master where name='tbModbus'"),
              "CREATE TABLE tbModbus(DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTGER,"
              "Addr INTEGER,DateUpd DATETIME,State INTEGER,SnapID INTEGER)");
    EXPECT_EQ(r.db.Str("select sql from sqlite_master where name='tbModbusDat'"),
              "CREATE TABLE tbModbusDat(LID INTEGER PRIMARY KEY,DID INTEGER,SID INTEGER,"
              "Fld VARCHAR(64),Val INTEGER)");
    EXPECT_EQ(r.h->ChkDb(r.item), 1);
    EXPECT_EQ(r.db.Str("select SID||','||Type||','||Port||','||Addr||','||State from tbModbus"),
              "7,4608,3,1,-1");
    EXPECT_EQ(r.db.Int("select count(*) from tbSMBrief where SID=7"), 1);

    CSMModbus* h = r.h.get();
    h->SetDb(nullptr, 0);
    EXPECT_EQ(h->ChkDb(r.item), 0);
}

// After a poll the fields read 253 and 45, and field numbers outside 1..2 give -1. VarEval
// replaces ".Name" with the field's value and returns its length, which is 3 for "253". For an
// unknown name it returns -1 and leaves the text unchanged. The brief divides Temp by its divisor
// 10, so %1% becomes 25.3, while Hum stays 45.
TEST(EngineValues, DataValVarEvalAndTheSummary) {
    Rig r;
    ASSERT_NE(r.Make(kTH), nullptr);
    r.h->ChkDb(r.item);
    r.slave.SetHolding(0, 253);
    r.slave.SetHolding(1, 45);
    ASSERT_EQ(r.Poll(), 1);
    EXPECT_EQ(r.h->DataVal(1), 253);
    EXPECT_EQ(r.h->DataVal(2), 45);
    for (int fld : {3, 0, -1}) EXPECT_EQ(r.h->DataVal(fld), -1) << fld;

    char buf[32] = ".Temp";
    EXPECT_EQ(r.h->VarEval(buf), 3);
    EXPECT_STREQ(buf, "253");
    char unknown[32] = ".Nope";
    EXPECT_EQ(r.h->VarEval(unknown), -1);
    EXPECT_STREQ(unknown, ".Nope");

    int bits = 0;
    EXPECT_EQ(r.h->DataUpd(0, &bits, nullptr, -1, nullptr), 1);
    EXPECT_EQ(r.db.Str("select Brief||'/'||St from tbSMBrief where SID=7"), "T=25.3 H=45/0");
}

// Field 1 reads -1 before any poll. After a poll to a silent slave returns 0, field 1 still gives
// 253.
TEST(EngineValues, NoValueBeforeAPollThePointsLastAfterAFailedOne) {
    Rig r;
    ASSERT_NE(r.Make(kTH), nullptr);
    EXPECT_EQ(r.h->DataVal(1), -1);
    r.slave.SetHolding(0, 253);
    ASSERT_EQ(r.Poll(), 1);
    r.slave.SetFault(qxsim::ModbusFault::Silence);
    EXPECT_EQ(r.Poll(), 0);
    // A poll without answer clears nothing: the point's last reading stays.
    EXPECT_EQ(r.h->DataVal(1), 253);
}

// Each case builds a fresh rig whose tbSubSysDetail row starts at -5, so the checks see that
// DataUpd overwrote it. A null bits pointer means no answer (state 2) unless flag 1 is set, which
// gives alarm. Flag 16 stores the snap id passed in, and otherwise SnapID is 0. For example, flags
// 17 with snap 9 gives state 1 and SnapID 9.
TEST(EngineStore, StateSnapAndCurrentRow) {
    struct Case {
        int flags;
        bool bits;
        int snap;
        int state, snapId;
    } cases[] = {
        {0, false, 5, 2, 0},   // no alarm bits: no answer
        {0, true, 5, 0, 0},    // normal
        {1, true, 5, 1, 0},    // alarm
        {16, true, 5, 0, 5},   // SnapID taken
        {17, false, 9, 1, 9},  // the host's alarm flag wins over no answer
    };
    for (const Case& c : cases) {
        Rig r;
        ASSERT_NE(r.Make(kTH), nullptr);
        r.h->ChkDb(r.item);
        r.db.Run("insert into tbSubSysDetail(SID,Type,State) values(7,4608,-5)");
        r.h->DoItem(r.item, 0);
        int bits = 0, snap = c.snap;
        EXPECT_EQ(r.h->DataUpd(c.flags, c.bits ? &bits : nullptr, &snap, -1, nullptr), 1);
        EXPECT_EQ(r.db.Int("select State from tbModbus where SID=7"), c.state) << c.flags;
        EXPECT_EQ(r.db.Int("select SnapID from tbModbus where SID=7"), c.snapId) << c.flags;
        EXPECT_EQ(r.db.Int("select State from tbSubSysDetail where SID=7"), c.state) << c.flags;
    }
}

// The test runs two polls with a history database. Main keeps one DID-0 row per field, named V
// plus the register code, and rewrites them each time, so it holds 2 rows. History gets one
// tbModbus row per call, and its field rows carry that row's DID, giving 2 device rows and 4
// detail rows across 2 DIDs.
TEST(EngineStore, DetailRowsCurrentAndHistory) {
    Rig r;
    ASSERT_NE(r.Make(kTH), nullptr);
    r.h->ChkDb(r.item);
    r.slave.SetHolding(0, 253);
    r.slave.SetHolding(1, 45);
    int bits = 0;
    for (int poll = 0; poll < 2; poll++) {
        ASSERT_EQ(r.Poll(), 1);
        EXPECT_EQ(r.h->DataUpd(0, &bits, nullptr, -1, &r.hist), 1);
    }
    // Main: one set of DID-0 rows, rewritten every poll.
    EXPECT_EQ(r.db.Int("select count(*) from tbModbusDat"), 2);
    EXPECT_EQ(r.db.Str("select group_concat(Fld||'='||Val||'/'||DID||'/'||SID) from "
                       "(select * from tbModbusDat order by Fld)"),
              "V40001=253/0/7,V40002=45/0/7");
    // History: one device row and one set of detail rows per call, carrying its id.
    EXPECT_EQ(r.hist.Int("select count(*) from tbModbus"), 2);
    EXPECT_EQ(r.hist.Str("select SID||','||Type||','||Port||','||Addr||','||State from tbModbus "
                         "order by DID limit 1"),
              "7,4608,3,1,0");
    EXPECT_EQ(r.hist.Int("select count(*) from tbModbusDat"), 4);
    EXPECT_EQ(r.hist.Int("select count(*) from tbModbusDat d join tbModbus m on m.DID=d.DID"), 4);
    EXPECT_EQ(r.hist.Int("select count(distinct DID) from tbModbusDat"), 2);
}

// With the history slot null, ChkDb makes no history tables. Passing the history database to
// DataUpd then fails the insert and returns 0, while the same call with null history returns 1.
TEST(EngineStore, FailedHistoryInsertFailsTheCall) {
    Rig r;
    ASSERT_NE(r.Make(kTH), nullptr);
    r.h->SetDb(&r.db, 0);
    r.h->SetDb(nullptr, 1);
    r.h->ChkDb(r.item);  // the history database gets no tables
    ASSERT_EQ(r.Poll(), 1);
    int bits = 0;
    EXPECT_EQ(r.h->DataUpd(0, &bits, nullptr, -1, &r.hist), 0);
    EXPECT_EQ(r.h->DataUpd(0, &bits, nullptr, -1, nullptr), 1);
}

// The file's [vals] entries are stored as V-prefixed fields even without a poll. An empty value
// becomes NULL, and quotes in a key or a value are stored as written.
TEST(EngineStore, ValueTextsAndKeysGoInSafely) {
    Rig r;
    ASSERT_NE(r.Make(std::string(kTH) + "[vals]\nempty=\nq'k=1\ntext=a'b\n"), nullptr);
    r.h->ChkDb(r.item);
    r.h->DoItem(r.item, 0);  // no poll: the file's own [vals] entries are stored
    int bits = 0;
    EXPECT_EQ(r.h->DataUpd(0, &bits, nullptr, -1, nullptr), 1);
    EXPECT_EQ(r.db.Str("select ifnull(Val,'<null>') from tbModbusDat where Fld='Vempty'"), "<null>");
    EXPECT_EQ(r.db.Int("select Val from tbModbusDat where Fld='Vq''k'"), 1);
    EXPECT_EQ(r.db.Str("select Val from tbModbusDat where Fld='Vtext'"), "a'b");
}

// The quote in the brief text is kept, and Hum reads 0 because only holding 0 was set.
TEST(EngineStore, SummaryWithQuotesAndOverlongSummary) {
    Rig r;
    std::string def = kTH;
    def.replace(def.find("brief="), 6, "brief=it's ");
    ASSERT_NE(r.Make(def), nullptr);
    r.h->ChkDb(r.item);
    r.slave.SetHolding(0, 253);
    ASSERT_EQ(r.Poll(), 1);
    int bits = 0;
    EXPECT_EQ(r.h->DataUpd(0, &bits, nullptr, -1, nullptr), 1);
    EXPECT_EQ(r.db.Str("select Brief from tbSMBrief where SID=7"), "it's T=25.3 H=0");

    // A brief of exactly kMaxBrief bytes is not stored, and the point's Brief stays NULL.
    Rig r2;
    ASSERT_NE(r2.Make("[comm]\nbrief=" + std::string(CSMEngine::kMaxBrief, 'b') + "\n"), nullptr);
    r2.h->ChkDb(r2.item);
    r2.h->DoItem(r2.item, 0);
    EXPECT_EQ(r2.h->DataUpd(0, &bits, nullptr, -1, nullptr), 1);
    EXPECT_EQ(r2.db.Str("select ifnull(Brief,'<null>') from tbSMBrief where SID=7"), "<null>");
}

// With neither database set, DataUpd still returns 1.
TEST(EngineStore, NeitherDatabase) {
    Rig r;
    ASSERT_NE(r.Make(kTH), nullptr);
    r.h->SetDb(nullptr, 0);
    r.h->DoItem(r.item, 0);
    EXPECT_EQ(r.h->DataUpd(0, nullptr, nullptr, -1, nullptr), 1);
}

}  // namespace
