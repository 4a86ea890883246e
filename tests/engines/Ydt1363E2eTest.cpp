// End to end: the built plug-ins loaded as a host loads them, a YD/T 1363 unit simulated
// behind a pseudo-terminal, the generic YD/T engine configured by its definition file, and the
// rows it leaves in SQLite.
#include <atomic>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "GbkText.h"
#include "EngineFixture.h"
#include "Limits.h"
#include "PtySim.h"
#include "YdtDcUnit.h"
#include "YdtDevice.h"
#include "gtest/gtest.h"

namespace {

const int kType = 0x1400;  // SM5120.def

// A rectifier shelf: CID1 41, analog values as floats (42H), states as bytes (43H),
// one control command.
const char kShelf[] =
    "[comm]\n"
    "note=RECT-YD\n"
    "delay=0\n"
    "bak=1\n"
    "ver=21\n"
    "cid1=41\n"
    "cid2=42,43\n"
    "brief=U=%1% I=%2%\n"
    "Yk01=2F\n"
    "[42H]\n"
    "dinfo=F\n"
    "dflag=1\n"
    "dfac=10\n"
    "[43H]\n"
    "dinfo=B\n"
    "1bit=1\n"
    "[flds]\n"
    "cnt=3\n"
    "1=42H01\n"
    "2=42H02\n"
    "3=43H01\n"
    "[flds.def]\n"
    "1='Uout',1,'U',0,10,1,0,'',600,''\n"
    "2='Iout',1,'I',0,10,1,0,'',1000,''\n"
    "3='St',1,'S',0,1,0,0,'',0,''\n";

// The host, with the board root its definition files are read from.
struct Host : qxtest::E2eRig {
    BoardRoot root;
    ~Host() { Close(); }
};

// Two DC distribution units of the example on one RS-485 bus behind a pseudo-terminal, at
// addresses 1 and 2; each answers its own ADR. The replies to one command may come late.
struct DcBus {
    qxsim::YdtDevice a{1, 0x42, 0x21}, b{2, 0x42, 0x21};
    std::atomic<int> lateCid2{-1};  // the command whose replies come lateMs after its request
    std::atomic<int> lateMs{0};
    qxsim::PtySim pty;

    DcBus() {
        pty.SetFramer(qxsim::FrameByTerminator('\r'));
        pty.SetResponder([this](const qxsim::Bytes& request, qxsim::Fault, qxsim::Reply& reply) {
            const std::string req(request.begin(), request.end());
            std::string r = a.Handle(req);
            if (r.empty()) r = b.Handle(req);
            if (r.empty()) return false;
            reply.data.assign(r.begin(), r.end());
            if (qxtest::Cid2Of(req) == lateCid2) reply.delayMs = lateMs;
            return true;
        });
    }
};

// The example DC distribution unit's type on a host with its limit rows, polled as smhost
// polls: DataGet, the limit check of the type's rows on what DataVal gives, DataUpd.
struct DcSite : Host {
    DcBus bus;
    ISMBase* h = nullptr;
    ISerBase* ch = nullptr;
    std::vector<qxhost::LimitRow> limits;

    // The channel is closed before the bus stops.
    ~DcSite() { Close(); }
    // False when no pseudo-terminal can be had.
    bool Start() {
        root.WriteDef(kType, qxtest::ExampleDcpd());
        Load();
        if (!bus.pty.Start()) return false;
        h = mgr->GetSM(kType);
        EXPECT_NE(h, nullptr);
        if (!h) return false;
        Bind(h);
        limits = qxhost::LoadLimits(db, kType);
        EXPECT_FALSE(limits.empty());
        ch = Channel(bus.pty.Definition(), 0x100000 | (bus.pty.Number() % 10));
        return ch != nullptr;
    }
    qxhost::PointItem Point(int sid, int addr) {
        qxhost::PointItem item(sid, kType);
        item.Name("dcpd").Addr(addr).Port(ch->GetType() & 0xFFFF).Ser(ch);
        AddPoint(h, item);
        return item;
    }
    // The fields the host finds out of limits; got: DataGet's result.
    std::vector<int> Poll(qxhost::PointItem& item, int* got) {
        h->DoItem(item, 0);
        *got = h->DataGet(ch, item.Get().Addr, 0);
        std::vector<int> out;
        std::vector<int32_t> bits;
        int alarms = 0;
        if (*got == 1) {
            std::vector<qxhost::LimitRow> rows;
            alarms = qxhost::CheckLimits(limits, h->DataSize(), [this](int f) { return h->DataVal(f); },
                                         bits, &rows);
            for (const qxhost::LimitRow& r : rows) out.push_back(r.fld);
        }
        EXPECT_EQ(1, h->DataUpd(alarms ? 1 : 0, *got == 1 ? bits.data() : nullptr, nullptr, -1, &hist));
        return out;
    }
    long long State(int sid) {
        return db.Int("select State from tbSubSysDetail where SID=" + std::to_string(sid));
    }
    std::string Brief(int sid) { return db.Str("select Brief from tbSMBrief where SID=" + std::to_string(sid)); }
    // The current detail rows of the file's fields.
    std::string Fields(int sid) {
        return db.Str("select group_concat(Fld||'='||ifnull(Val,'null')) from (select * from tbYdt1363Dat "
                      "where SID=" + std::to_string(sid) + " and DID=0 and Fld in ('V41H01','V41H02',"
                      "'V41H04','V41H06','V44H01','V44H03','V44H05','V44H06') order by Fld)");
    }
};

// Point 71's unit is sound; point 72's unit, beside it on the bus, has lost its battery fuse.
const char kSoundFields[] = "V41H01=535,V41H02=482,V41H04=12,V41H06=253,V44H01=0,V44H03=0,V44H05=0,V44H06=0";
const char kFuseFields[] = "V41H01=521,V41H02=364,V41H04=0,V41H06=279,V44H01=0,V44H03=3,V44H05=0,V44H06=0";

qxtest::DcUnit FuseBroken() {
    qxtest::DcUnit u;
    u.vout = 52.1f, u.iload = 36.4f, u.ibat = 0.0f, u.tbat = qxsim::YdtFloat(27.9f);
    u.batFuse = 3;
    return u;
}

}  // namespace

TEST(Ydt1363E2e, UnitDescribedByItsFileIsPolledIntoSqlite) {
    Host host;
    host.root.WriteDef(kType, kShelf);
    host.Load();
    EXPECT_EQ(host.mgr->GetSM(0x1401), nullptr);  // no file of its own

    qxsim::YdtDevice dev(1, 0x41, 0x21);
    // 53.5 V and 12.25 A: in tenths 535 and 123 (to the nearest, a half away from zero).
    dev.SetInfo(0x42, "00" + qxsim::YdtFloat(53.5f) + qxsim::YdtFloat(12.25f));
    dev.SetInfo(0x43, "05");
    dev.SetInfo(0x45, "");
    qxsim::PtySim pty;
    qxsim::ServeYdt(pty, dev);
    if (!pty.Start()) GTEST_SKIP() << "no pseudo-terminal available";

    ISMBase* h = host.mgr->GetSM(kType);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetType(), kType);
    EXPECT_STREQ(h->GetNote(), "RECT-YD");
    host.Bind(h);
    EXPECT_EQ(3, host.db.Int("select count(*) from tbSMDef where Type=5120"));

    // The channel code the definition describes: serial, the port's last digit.
    const std::string def = pty.Definition();
    ISerBase* ch = host.Channel(def, 0x100000 | (pty.Number() % 10));
    ASSERT_NE(ch, nullptr);

    qxhost::PointItem item(61, kType);
    item.Name("rect").Addr(1).Port(ch->GetType() & 0xFFFF).Ser(ch);
    ASSERT_NO_FATAL_FAILURE(host.AddPoint(h, item));

    // A good poll.
    h->DoItem(item, 0);
    ASSERT_EQ(h->DataGet(ch, 1, 0), 1);
    EXPECT_EQ(h->DataVal(1), 535);
    EXPECT_EQ(h->DataVal(2), 123);
    EXPECT_EQ(h->DataVal(3), 5);
    int bits = 0;
    ASSERT_EQ(h->DataUpd(0, &bits, nullptr, -1, &host.hist), 1);
    EXPECT_EQ(host.db.Str("select Brief||'/'||St from tbSMBrief where SID=61"), "U=53.5 I=12.3/0");
    EXPECT_EQ(host.db.Int("select State from tbYdt1363 where SID=61"), 0);
    EXPECT_EQ(host.db.Int("select State from tbSubSysDetail where SID=61"), 0);
    EXPECT_EQ(host.db.Str("select group_concat(Fld||'='||Val) from (select * from tbYdt1363Dat "
                          "where SID=61 and DID=0 order by Fld)"),
              "V42H01=535,V42H02=123,V43H01=5,V43H01-0=1,V43H01-1=0,V43H01-2=1,V43H01-3=0,"
              "V43H01-4=0,V43H01-5=0,V43H01-6=0,V43H01-7=0");
    EXPECT_EQ(host.hist.Int("select count(*) from tbYdt1363 where SID=61"), 1);
    EXPECT_EQ(host.hist.Int("select count(*) from tbYdt1363Dat d join tbYdt1363 m on d.DID=m.DID"), 11);
    EXPECT_EQ((std::vector<int>{0x42, 0x43}), dev.Commands());
    EXPECT_EQ("~210141420000FDB1", dev.Requests().at(0));

    // A control command.
    EXPECT_EQ(h->DoFunc(1, nullptr, 0), 1);
    EXPECT_EQ((std::vector<std::string>{"2F"}), dev.Infos(0x45));

    // Failed polls (both commands of the poll fail): the host stores "no answer"; the point's
    // last readings stay, in DataVal and in the detail rows of its fields.
    struct Fault {
        const char* name;
        qxsim::YdtFault kind;
        int param;
    } faults[] = {
        {"RTN 04", qxsim::YdtFault::Rtn, 0x04},
        {"bad CHKSUM", qxsim::YdtFault::BadChecksum, -1},
        {"silence", qxsim::YdtFault::Silence, -1},
    };
    int history = 1;
    for (const Fault& f : faults) {
        dev.FaultOnce(f.kind, f.param);
        dev.FaultOnce(f.kind, f.param);
        h->DoItem(item, 0);
        EXPECT_EQ(h->DataGet(ch, 1, 0), 0) << f.name;
        EXPECT_EQ(h->DataVal(1), 535) << f.name;
        ASSERT_EQ(h->DataUpd(0, nullptr, nullptr, -1, &host.hist), 1) << f.name;
        EXPECT_EQ(host.db.Int("select State from tbYdt1363 where SID=61"), 2) << f.name;
        EXPECT_EQ(host.db.Int("select State from tbSubSysDetail where SID=61"), 2) << f.name;
        EXPECT_EQ(host.db.Str("select group_concat(Fld||'='||Val) from (select * from tbYdt1363Dat "
                              "where SID=61 and DID=0 order by Fld)"),
                  "V42H01=535,V42H02=123,V43H01=5")
            << f.name;
        // The summary says the unit did not answer, not the emptied values.
        EXPECT_EQ(Hex(qxtest::Gbk("通讯中断")), Hex(host.db.Str("select Brief from tbSMBrief where SID=61")))
            << f.name;
        EXPECT_EQ(host.hist.Int("select count(*) from tbYdt1363 where SID=61"), ++history) << f.name;

        // And the next good poll is stored again.
        h->DoItem(item, 0);
        ASSERT_EQ(h->DataGet(ch, 1, 0), 1) << f.name;
        ASSERT_EQ(h->DataUpd(0, &bits, nullptr, -1, &host.hist), 1);
        history++;
        EXPECT_EQ(host.db.Int("select Val from tbYdt1363Dat where SID=61 and DID=0 and Fld='V42H01'"), 535);
    }
    ch->Close();
    pty.Stop();
}

// The first of the two commands of a poll fails in each way a unit can fail it: the second
// command is still asked, its values are stored and readable, the failed command's fields
// keep the point's last readings, and the poll counts as read. When both fail the poll is 0
// and the last readings stay.
TEST(Ydt1363E2e, AFailedCommandDoesNotCostTheOthers) {
    Host host;
    host.root.WriteDef(kType, kShelf);
    host.Load();
    const std::string good = "00" + qxsim::YdtFloat(53.5f) + qxsim::YdtFloat(12.25f);
    qxsim::YdtDevice dev(1, 0x41, 0x21);
    dev.SetInfo(0x42, good);
    dev.SetInfo(0x43, "05");
    qxsim::PtySim pty;
    qxsim::ServeYdt(pty, dev);
    if (!pty.Start()) GTEST_SKIP() << "no pseudo-terminal available";
    ISMBase* h = host.mgr->GetSM(kType);
    ASSERT_NE(h, nullptr);
    host.Bind(h);
    ISerBase* ch = host.Channel(pty.Definition(), 0x100000 | (pty.Number() % 10));
    ASSERT_NE(ch, nullptr);
    qxhost::PointItem item(62, kType);
    item.Name("rect").Addr(1).Port(ch->GetType() & 0xFFFF).Ser(ch);
    ASSERT_NO_FATAL_FAILURE(host.AddPoint(h, item));

    const std::string states =
        "V43H01=5,V43H01-0=1,V43H01-1=0,V43H01-2=1,V43H01-3=0,V43H01-4=0,V43H01-5=0,V43H01-6=0,"
        "V43H01-7=0";
    struct Case {
        const char* what;
        qxsim::YdtFault fault;  // on the reply to 42
        int param;
        std::string info42;     // INFO of 42 for this poll
        int val1, val2;         // DataVal(1), DataVal(2): 42H01, 42H02
        std::string details42;  // detail rows of 42 before those of 43
    } cases[] = {
        {"never answered", qxsim::YdtFault::Rtn, 0x04, good, -1, -1, ""},
        {"answered", qxsim::YdtFault::None, -1, good, 535, 123, "V42H01=535,V42H02=123,"},
        {"RTN 04", qxsim::YdtFault::Rtn, 0x04, good, 535, 123, "V42H01=535,V42H02=123,"},
        {"bad CHKSUM", qxsim::YdtFault::BadChecksum, -1, good, 535, 123, "V42H01=535,V42H02=123,"},
        {"no SOI", qxsim::YdtFault::NoSoi, -1, good, 535, 123, "V42H01=535,V42H02=123,"},
        {"bad LCHKSUM", qxsim::YdtFault::BadLength, -1, good, 535, 123, "V42H01=535,V42H02=123,"},
        {"another unit's ADR", qxsim::YdtFault::OtherAddress, -1, good, 535, 123,
         "V42H01=535,V42H02=123,"},
        {"reply cut short", qxsim::YdtFault::Short, 20, good, 535, 123, "V42H01=535,V42H02=123,"},
        {"last field cut short", qxsim::YdtFault::None, -1,
         "00" + qxsim::YdtFloat(54.1f) + qxsim::YdtFloat(12.25f).substr(0, 6), 541, 123,
         "V42H01=541,V42H02=123,"},
        {"silent", qxsim::YdtFault::Silence, -1, good, 541, 123, "V42H01=541,V42H02=123,"},
    };
    int bits = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev.SetInfo(0x42, c.info42);
        dev.ClearRequests();
        dev.FaultOnce(c.fault, c.param);
        h->DoItem(item, 0);
        const int got = h->DataGet(ch, 1, 0);
        EXPECT_EQ(1, got);
        EXPECT_EQ((std::vector<int>{0x42, 0x43}), dev.Commands());
        EXPECT_EQ(c.val1, h->DataVal(1));
        EXPECT_EQ(c.val2, h->DataVal(2));
        EXPECT_EQ(5, h->DataVal(3));
        ASSERT_EQ(1, h->DataUpd(0, got ? &bits : nullptr, nullptr, -1, &host.hist));
        EXPECT_EQ(0, host.db.Int("select State from tbYdt1363 where SID=62"));
        EXPECT_EQ(0, host.db.Int("select State from tbSubSysDetail where SID=62"));
        EXPECT_EQ(c.details42 + states,
                  host.db.Str("select group_concat(Fld||'='||Val) from (select * from tbYdt1363Dat "
                              "where SID=62 and DID=0 order by Fld)"));
        EXPECT_EQ(c.details42 + states,
                  host.hist.Str("select group_concat(Fld||'='||Val) from (select * from tbYdt1363Dat "
                                "where DID=(select max(DID) from tbYdt1363 where SID=62) order by Fld)"));
    }

    // Both commands fail: nothing was read, the point is "no answer" with its last readings.
    dev.SetInfo(0x42, good);
    dev.ClearRequests();
    dev.FaultOnce(qxsim::YdtFault::Rtn, 0x04);
    dev.FaultOnce(qxsim::YdtFault::BadChecksum);
    h->DoItem(item, 0);
    EXPECT_EQ(0, h->DataGet(ch, 1, 0));
    EXPECT_EQ((std::vector<int>{0x42, 0x43}), dev.Commands());
    EXPECT_EQ(541, h->DataVal(1));
    EXPECT_EQ(123, h->DataVal(2));
    EXPECT_EQ(5, h->DataVal(3));
    ASSERT_EQ(1, h->DataUpd(0, nullptr, nullptr, -1, &host.hist));
    EXPECT_EQ(2, host.db.Int("select State from tbSubSysDetail where SID=62"));
    EXPECT_EQ("V42H01=541,V42H02=123,V43H01=5",
              host.db.Str("select group_concat(Fld||'='||Val) from (select * from tbYdt1363Dat "
                          "where SID=62 and DID=0 order by Fld)"));
    // The history takes the silent poll's row in state 2 alone: no reading of that time.
    const std::string silent = std::to_string(host.hist.Int("select max(DID) from tbYdt1363 where SID=62"));
    EXPECT_EQ(2, host.hist.Int("select State from tbYdt1363 where DID=" + silent));
    EXPECT_EQ(0, host.hist.Int("select count(*) from tbYdt1363Dat where DID=" + silent));
    ch->Close();
    pty.Stop();
}

// The example DC distribution unit refuses or does not answer one of its two commands, the
// other unit of the bus polled in between: the failed command's fields keep that point's own
// last readings (a sound unit's fuses do not alarm, a broken fuse stays in alarm), its other
// fields are read and stored, and the poll counts as read.
TEST(Ydt1363E2e, ExampleUnitRefusingOrOmittingOneCommand) {
    DcSite site;
    if (!site.Start()) GTEST_SKIP() << "no pseudo-terminal available";
    qxtest::DcUnit{}.Lay(site.bus.a);
    FuseBroken().Lay(site.bus.b);
    qxhost::PointItem p71 = site.Point(71, 1), p72 = site.Point(72, 2);

    struct Case {
        const char* what;
        int sid;
        int cid2;               // the command that fails (0: none)
        qxsim::YdtFault fault;
        int param;              // the fault's RTN or length
        std::vector<int> outside;  // the host's findings
        int state;
        const char* brief;
        const char* fields;
    } cases[] = {
        {"71 sound", 71, 0, qxsim::YdtFault::None, -1, {}, 0, "U=53.5V I=48.2A Tbat=25.3C", kSoundFields},
        {"72 battery fuse broken", 72, 0, qxsim::YdtFault::None, -1, {6}, 1, "U=52.1V I=36.4A Tbat=27.9C",
         kFuseFields},
        {"71 refuses 44H", 71, 0x44, qxsim::YdtFault::Rtn, 0x04, {}, 0, "U=53.5V I=48.2A Tbat=25.3C",
         kSoundFields},
        {"72 refuses 44H", 72, 0x44, qxsim::YdtFault::Rtn, 0x04, {6}, 1, "U=52.1V I=36.4A Tbat=27.9C",
         kFuseFields},
        {"71 silent to 44H", 71, 0x44, qxsim::YdtFault::Silence, -1, {}, 0, "U=53.5V I=48.2A Tbat=25.3C",
         kSoundFields},
        {"72 silent to 44H", 72, 0x44, qxsim::YdtFault::Silence, -1, {6}, 1, "U=52.1V I=36.4A Tbat=27.9C",
         kFuseFields},
        {"71 44H fails its CHKSUM", 71, 0x44, qxsim::YdtFault::BadChecksum, -1, {}, 0,
         "U=53.5V I=48.2A Tbat=25.3C", kSoundFields},
        {"71 refuses 41H", 71, 0x41, qxsim::YdtFault::Rtn, 0x06, {}, 0, "U=53.5V I=48.2A Tbat=25.3C",
         kSoundFields},
        {"72 silent to 41H", 72, 0x41, qxsim::YdtFault::Silence, -1, {6}, 1, "U=52.1V I=36.4A Tbat=27.9C",
         kFuseFields},
        {"72 answers 41H cut short", 72, 0x41, qxsim::YdtFault::Short, 40, {6}, 1,
         "U=52.1V I=36.4A Tbat=27.9C", kFuseFields},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qxsim::YdtDevice& unit = c.sid == 71 ? site.bus.a : site.bus.b;
        unit.ClearRequests();
        // The fault falls on the reply to the failing command, the other is answered.
        if (c.cid2 == 0x41) unit.FaultOnce(c.fault, c.param);
        unit.FaultOnce(qxsim::YdtFault::None);
        if (c.cid2 == 0x44) unit.FaultOnce(c.fault, c.param);
        int got = 0;
        EXPECT_EQ(c.outside, site.Poll(c.sid == 71 ? p71 : p72, &got));
        EXPECT_EQ(1, got);
        EXPECT_EQ((std::vector<int>{0x41, 0x44}), unit.Commands());
        EXPECT_EQ(c.state, site.State(c.sid));
        EXPECT_EQ(c.brief, site.Brief(c.sid));
        EXPECT_EQ(c.fields, site.Fields(c.sid));
    }
}

// Fields without a reading: a command that has not answered since the host started, and a
// battery temperature the unit marks not measured (20202020), are passed over: no alarm from
// them, and the summary leaves out their words. A real alarm beside them is stored.
TEST(Ydt1363E2e, ExampleUnitsFieldsWithoutAReadingArePassedOver) {
    DcSite site;
    if (!site.Start()) GTEST_SKIP() << "no pseudo-terminal available";
    struct Case {
        const char* what;
        qxtest::DcUnit unit;
        int cid2;  // refused from the start (0: none)
        int state;
        const char* brief;
    } cases[] = {
        {"41H refused since the start", qxtest::DcUnit{}, 0x41, 0, ""},
        {"44H refused since the start", qxtest::DcUnit{}, 0x44, 0, "U=53.5V I=48.2A Tbat=25.3C"},
        {"battery temperature not measured", [] {
             qxtest::DcUnit u;
             u.tbat = "20202020";
             return u;
         }(), 0, 0, "U=53.5V I=48.2A"},
        {"not measured beside a broken fuse", [] {
             qxtest::DcUnit u = FuseBroken();
             u.tbat = "20202020";
             return u;
         }(), 0, 1, "U=52.1V I=36.4A"},
    };
    int sid = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.unit.Lay(site.bus.a);
        site.bus.a.SetRtn(0x41, c.cid2 == 0x41 ? 0x04 : 0);
        site.bus.a.SetRtn(0x44, c.cid2 == 0x44 ? 0x04 : 0);
        qxhost::PointItem p = site.Point(++sid, 1);
        int got = 0;
        site.Poll(p, &got);
        EXPECT_EQ(1, got);
        EXPECT_EQ(c.state, site.State(sid));
        const std::string brief = site.Brief(sid);
        if (*c.brief) {
            EXPECT_EQ(c.brief, brief);
        }
        // Never captions around empty values ("U=V I=A Tbat=C").
        EXPECT_EQ(std::string::npos, brief.find("=V")) << brief;
        EXPECT_EQ(std::string::npos, brief.find("=C")) << brief;
    }
}

// The unit answers 41H 0.6 s after the request, beyond its window: the reply lands while the
// engine waits for the line to fall quiet before 44H, and is dropped there. No 44H field
// takes 41H's bytes (53.5 V would read as a battery fuse of 86 and load fuses of 205 and 204
// broken), the point keeps its 41H readings, and once the unit answers on time it is read as
// before.
TEST(Ydt1363E2e, ALateReplyIsNeverDecodedAsTheNextCommands) {
    DcSite site;
    if (!site.Start()) GTEST_SKIP() << "no pseudo-terminal available";
    qxtest::DcUnit{}.Lay(site.bus.a);
    qxhost::PointItem p = site.Point(91, 1);
    int got = 0;
    EXPECT_EQ(std::vector<int>(), site.Poll(p, &got));
    ASSERT_EQ(1, got);

    site.bus.lateMs = 600;
    site.bus.lateCid2 = 0x41;
    for (int poll = 0; poll < 2; poll++) {
        SCOPED_TRACE(poll);
        EXPECT_EQ(std::vector<int>(), site.Poll(p, &got));
        EXPECT_EQ(1, got);
        EXPECT_EQ(0, site.State(91));
        EXPECT_EQ(kSoundFields, site.Fields(91));
        EXPECT_EQ("U=53.5V I=48.2A Tbat=25.3C", site.Brief(91));
    }
    site.bus.lateCid2 = -1;
    qxtest::DcUnit warmer;
    warmer.tbat = qxsim::YdtFloat(26.1f);
    warmer.Lay(site.bus.a);
    EXPECT_EQ(std::vector<int>(), site.Poll(p, &got));
    EXPECT_EQ(1, got);
    EXPECT_EQ("U=53.5V I=48.2A Tbat=26.1C", site.Brief(91));
}
