// End to end: the built plug-ins loaded as a host loads them, a device of a template-described
// byte protocol simulated behind a pseudo-terminal, the template engine configured by its
// definition file, and the rows it leaves in SQLite.
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "EngineFixture.h"
#include "Limits.h"
#include "PtySim.h"
#include "TemplateDev.h"
#include "gtest/gtest.h"

namespace {

const int kType = 0x1600;  // SM5632.def

// A meter answering two commands in frames 7E len adr cmd dat crc 0D; command 01 gives two
// words (voltage and current in tenths), command 02 a status byte with its bits; Yk01
// switches an output.
const char kTemplate[] = "7E len adr cmd dat crc 0D";
const char kMeter[] =
    "[comm]\n"
    "note=TPL-METER\n"
    "model=QX-TPL\n"
    "delay=0\n"
    "SND=7E len adr cmd dat crc 0D\n"
    "chk0=1\n"
    "chk=3\n"
    "dat0=4\n"
    "cmds=01,02\n"
    "brief=U=%1% I=%2% it's\n"
    "Yk01=05,01\n"
    "[01H]\n"
    "cdat=0010\n"
    "[02H]\n"
    "dinfo=B\n"
    "1bit=1\n"
    "[flds]\n"
    "cnt=3\n"
    "1=01H01\n"
    "2=01H02\n"
    "3=02H01-7\n"
    "[flds.def]\n"
    "1='Volt',1,'U',0,10,1,0,'',2600,''\n"
    "2='Curr',1,'I',0,10,1,0,'',500,''\n"
    "3='Alarm',1,'A',0,1,0,0,'',0,''\n";

// The host, with the board root its definition files are read from.
struct Host : qxtest::E2eRig {
    BoardRoot root;
    ~Host() { Close(); }
};

TEST(NormalE2e, FactoryNeedsTheDefinitionFile) {
    Host host;
    host.Load();
    EXPECT_EQ(host.mgr->GetSM(kType), nullptr);
    host.root.WriteDef(0x17FF, kMeter);
    ISMBase* h = host.mgr->GetSM(0x17FF);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetType(), 0x17FF);
    EXPECT_STREQ(h->GetNote(), "TPL-METER");
    EXPECT_EQ(host.mgr->GetSM(0x17FF), h);
    h->RegDb(&host.db, 0);
    EXPECT_EQ(host.db.Str("select Type||'/'||Name from tbSMType where Type=6143"), "6143/QX-TPL");
    EXPECT_EQ(host.db.Int("select count(*) from tbSMDef where Type=6143"), 3);
}

TEST(NormalE2e, MeterPolledIntoSqlite) {
    Host host;
    host.root.WriteDef(kType, kMeter);
    host.Load();
    qxsim::TemplateDev dev(7);
    dev.SetRequest(kTemplate, 1);
    dev.SetReply(kTemplate, 1);
    dev.SetData(0x01, qxsim::Hex("08 FC 00 2D"));  // 230.0 V, 4.5 A
    dev.SetData(0x02, qxsim::Hex("81"));
    dev.SetData(0x05, {});
    qxsim::PtySim pty;
    dev.Serve(pty);
    if (!pty.Start()) GTEST_SKIP() << "no pseudo-terminal available";

    ISMBase* h = host.mgr->GetSM(kType);
    ASSERT_NE(h, nullptr);
    host.Bind(h);
    // The serial channel of the terminal, requested by the code its definition describes.
    ISerBase* ch = host.Channel(pty.Definition(), 0x100000 + pty.Number() % 10);
    ASSERT_NE(ch, nullptr);

    qxhost::PointItem item(21, kType);
    item.Name("meter").Addr(7).Port(ch->GetType() & 0xFFFF).Ser(ch);
    ASSERT_NO_FATAL_FAILURE(host.AddPoint(h, item));

    h->DoItem(item, 0);
    ASSERT_EQ(h->DataGet(ch, 7, 0), 1);
    EXPECT_EQ(h->DataSize(), 3);
    EXPECT_EQ(h->DataVal(1), 2300);
    EXPECT_EQ(h->DataVal(2), 45);
    EXPECT_EQ(h->DataVal(3), 1);
    char text[32] = ".Curr";
    EXPECT_EQ(h->VarEval(text), 2);
    EXPECT_STREQ(text, "45");
    int bits = 0;
    EXPECT_EQ(h->DataUpd(0, &bits, nullptr, -1, &host.hist), 1);
    EXPECT_EQ(host.db.Str("select group_concat(Fld||'='||Val,' ') from (select * from tbNormalDat "
                          "where SID=21 and DID=0 order by Fld)"),
              "V01H01=2300 V01H02=45 V02H01=129 V02H01-0=1 V02H01-1=0 V02H01-2=0 V02H01-3=0 "
              "V02H01-4=0 V02H01-5=0 V02H01-6=0 V02H01-7=1");
    EXPECT_EQ(host.db.Str("select Brief||'/'||St from tbSMBrief where SID=21"), "U=230.0 I=4.5 it's/0");
    EXPECT_EQ(host.db.Int("select State from tbNormal where SID=21"), 0);
    EXPECT_EQ(host.db.Int("select State from tbSubSysDetail where SID=21"), 0);
    EXPECT_EQ(host.hist.Int("select count(*) from tbNormal where SID=21"), 1);
    EXPECT_EQ(host.hist.Int("select count(*) from tbNormalDat d join tbNormal m on d.DID=m.DID"), 11);
    auto cmds = dev.Commands();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(qxsim::ToHex(cmds[0].data), "00 10");

    // The control command through the point's channel.
    EXPECT_EQ(h->DoFunc(1, nullptr, 0), 1);
    cmds = dev.Commands();
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(qxsim::ToHex(cmds[2].code) + "/" + qxsim::ToHex(cmds[2].data), "05/01");

    // Failed commands: the device is silent, its check is wrong, its answer short or in parts,
    // to the first command (the second still answers: the poll goes on) or to both (no
    // answer). The point keeps its readings either way.
    struct Fault {
        const char* name;
        qxsim::Fault kind;
        int count;  // answers it spoils
        int result;
    } faults[] = {
        {"silence", qxsim::Fault::Silence, 1, 1},   {"silence twice", qxsim::Fault::Silence, 2, 0},
        {"bad check", qxsim::Fault::BadCheck, 1, 1}, {"bad check twice", qxsim::Fault::BadCheck, 2, 0},
        {"short", qxsim::Fault::Short, 1, 1},        {"garbage twice", qxsim::Fault::Garbage, 2, 0},
        {"split", qxsim::Fault::Split, 1, 1},
    };
    for (const Fault& f : faults) {
        pty.InjectFault(f.kind, f.count);
        h->DoItem(item, 0);
        EXPECT_EQ(h->DataGet(ch, 7, 0), f.result) << f.name;
        EXPECT_EQ(h->DataVal(1), 2300) << f.name;
        EXPECT_EQ(h->DataUpd(0, f.result ? &bits : nullptr, nullptr, -1, nullptr), 1) << f.name;
        EXPECT_EQ(host.db.Int("select State from tbNormal where SID=21"), f.result ? 0 : 2) << f.name;
        // The rows of the fields stay; an answer stores every value it read.
        EXPECT_EQ(host.db.Str("select group_concat(Fld||'='||Val,' ') from (select * from tbNormalDat "
                              "where SID=21 and DID=0 and Fld in ('V01H01','V01H02','V02H01-7') order by Fld)"),
                  "V01H01=2300 V01H02=45 V02H01-7=1") << f.name;
        if (f.result) {
            EXPECT_EQ(host.db.Int("select count(*) from tbNormalDat where SID=21 and DID=0"), 11) << f.name;
        }
        pty.ClearFaults();
    }
    ch->Close();
}


// ---------------------------------------------------------------- the example AC meter

// The example meter's definition file (SM5632.def), as a site installs it.
std::string ExampleMeter() {
    std::ifstream in(std::string(QX_EXAMPLES) + "/NandFlash/SM/SM5632.def", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << "no SM5632.def under " << QX_EXAMPLES;
    return text.str();
}

// One meter of the example on a pseudo-terminal of its own, address 1: command 01 answers
// voltage (tenths), current, frequency (hundredths), power (W) and power factor (hundredths)
// as words, command 02 the alarm byte (bit 0 over-voltage, 1 under-voltage, 2 over-current,
// 3 frequency).
struct Meter {
    qxsim::PtySim pty;
    qxsim::TemplateDev dev{1};
    ISerBase* ch = nullptr;
    std::unique_ptr<qxhost::PointItem> item;

    Meter(const char* words, uint8_t alarms) {
        dev.SetRequest(kTemplate, 1);
        dev.SetReply(kTemplate, 1);
        dev.SetData(0x01, qxsim::Hex(words));
        dev.SetData(0x02, {alarms});
        dev.Serve(pty);
    }
    // The unit leaves every request for this command unanswered (0: none).
    void Refuse(uint8_t code) {
        if (!code) return pty.Refuse(nullptr);
        pty.Refuse([code](const qxsim::Bytes& r) { return r.size() > 3 && r[3] == code; });
    }
};

// A site of two example meters polled as the host polls them, through the host's limit check.
struct MeterSite : Host {
    ISMBase* h = nullptr;
    std::vector<qxhost::LimitRow> limits;
    // A sound meter: 228.6 V, 12.40 A, 50.00 Hz, 2693 W, PF 0.95, no alarm bit.
    Meter a{"08 EE 04 D8 13 88 0A 85 00 5F", 0x00};
    // A surge on an overloaded circuit: 253.4 V, 63.80 A, 50.01 Hz, 15364 W, PF 0.95,
    // over-voltage and over-current bits set.
    Meter b{"09 E6 18 EC 13 89 3C 04 00 5F", 0x05};

    bool Start() {
        root.WriteDef(kType, ExampleMeter());
        Load();
        if (!a.pty.Start() || !b.pty.Start()) return false;
        h = mgr->GetSM(kType);
        EXPECT_NE(h, nullptr);
        if (!h) return false;
        Bind(h);
        limits = qxhost::LoadLimits(db, kType);
        int sid = 31;
        for (Meter* m : {&a, &b}) {
            m->ch = Channel(m->pty.Definition(), 0x100000 + m->pty.Number() % 10);
            if (!m->ch) return false;
            m->item.reset(new qxhost::PointItem(sid++, kType));
            m->item->Name("meter").Addr(1).Port(m->ch->GetType() & 0xFFFF).Ser(m->ch);
            AddPoint(h, *m->item);
        }
        return true;
    }

    struct Result {
        int got;
        std::vector<int> outside;  // fields the host found out of limits
    };
    Result Poll(Meter& m) {
        h->DoItem(*m.item, 0);
        Result r{h->DataGet(m.ch, 1, 0), {}};
        if (!r.got) {
            EXPECT_EQ(h->DataUpd(0, nullptr, nullptr, -1, &hist), 1);
            return r;
        }
        std::vector<int32_t> bits;
        std::vector<qxhost::LimitRow> rows;
        const int n = qxhost::CheckLimits(limits, h->DataSize(), [this](int f) { return h->DataVal(f); },
                                          bits, &rows);
        for (const auto& row : rows) r.outside.push_back(row.fld);
        EXPECT_EQ(h->DataUpd(n ? 1 : 0, bits.data(), nullptr, -1, &hist), 1);
        return r;
    }
    // The values of fields 1 to 9 as DataVal gives them.
    std::string Values() {
        std::string s;
        for (int f = 1; f <= h->DataSize(); f++) s += (f > 1 ? " " : "") + std::to_string(h->DataVal(f));
        return s;
    }
    long long State(const Meter& m) {
        return db.Int("select State from tbSubSysDetail where SID=" + std::to_string(m.item->Get().SID));
    }
    std::string Brief(const Meter& m) {
        return db.Str("select Brief from tbSMBrief where SID=" + std::to_string(m.item->Get().SID));
    }
};

const char kSoundA[] = "2286 1240 5000 2693 95 0 0 0 0";
const char kSurgeB[] = "2534 6380 5001 15364 95 1 0 1 0";
const char kBriefA[] = "U=228.6V I=12.40A F=50.00Hz P=2693W";
const char kBriefB[] = "U=253.4V I=63.80A F=50.01Hz P=15364W";

// A meter that refuses one of its two commands (silence: the protocol has no refusal) is
// still read: the other command's fields are stored, the refused command's fields keep the
// point's own last readings (the other meter, polled in between, reads differently), or are
// passed over while the point has never read them. No alarm is raised or cleared by a reply
// that did not come; when neither command answers, the point has no answer.
TEST(NormalE2e, AMeterRefusingOneCommandIsStillRead) {
    MeterSite site;
    if (!site.Start()) GTEST_SKIP() << "no pseudo-terminal available";
    struct Case {
        const char* name;
        Meter MeterSite::*meter;
        uint8_t refused;  // command the meter leaves unanswered, 0 none, 3 both
        int got;
        const char* values;
        std::vector<int> outside;  // the host's findings
        int state;                 // the stored state: 0 normal, 1 alarm, 2 no answer
        const char* brief;
    } cases[] = {
        // Never read: the host's -1 is passed over by the handler.
        {"A without 02, never read", &MeterSite::a, 0x02, 1, "2286 1240 5000 2693 95 -1 -1 -1 -1",
         {6, 7, 8, 9}, 0, kBriefA},
        {"B answers all", &MeterSite::b, 0, 1, kSurgeB, {1, 2, 6, 8}, 1, kBriefB},
        {"A answers all", &MeterSite::a, 0, 1, kSoundA, {}, 0, kBriefA},
        {"B without 02 keeps its alarm bits", &MeterSite::b, 0x02, 1, kSurgeB, {1, 2, 6, 8}, 1, kBriefB},
        {"A without 02 keeps its clear bits", &MeterSite::a, 0x02, 1, kSoundA, {}, 0, kBriefA},
        {"B without 01 keeps its readings", &MeterSite::b, 0x01, 1, kSurgeB, {1, 2, 6, 8}, 1, kBriefB},
        {"A without 01 keeps its readings", &MeterSite::a, 0x01, 1, kSoundA, {}, 0, kBriefA},
        {"A without either: no answer", &MeterSite::a, 0x03, 0, kSoundA, {}, 2, nullptr},
        {"A answers again", &MeterSite::a, 0, 1, kSoundA, {}, 0, kBriefA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Meter& m = site.*c.meter;
        if (c.refused == 3) m.pty.Refuse([](const qxsim::Bytes&) { return true; });
        else m.Refuse(c.refused);
        const size_t asked = m.pty.RequestCount();
        MeterSite::Result r = site.Poll(m);
        EXPECT_EQ(r.got, c.got);
        EXPECT_EQ(m.pty.RequestCount() - asked, 2u);  // the poll went on past the refusal
        EXPECT_EQ(site.Values(), c.values);
        EXPECT_EQ(r.outside, c.outside);
        EXPECT_EQ(site.State(m), c.state);
        if (c.brief) {
            EXPECT_EQ(site.Brief(m), c.brief);
        }
        m.Refuse(0);
    }
}

// A meter that answers command 01 later than the engine waits for it: its reply is never
// read as the reply to 02, whose byte would then be 01's first (0x08: "frequency out of
// range"). The late reply is discarded before 02 is asked, and 02's own answer is read.
TEST(NormalE2e, ALateReplyIsNeverReadAsTheNextCommands) {
    MeterSite site;
    if (!site.Start()) GTEST_SKIP() << "no pseudo-terminal available";
    Meter& m = site.a;
    ASSERT_EQ(site.Poll(m).got, 1);
    ASSERT_EQ(site.Values(), kSoundA);

    // How long the engine waits for a reply that does not come: a silent poll is that wait,
    // the line settled for as long, and the wait of the second command, which ends the poll.
    m.pty.Refuse([](const qxsim::Bytes&) { return true; });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(site.Poll(m).got, 0);
    const int wait = (int)(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - t0).count() / 3);
    m.Refuse(0);
    ASSERT_EQ(site.Poll(m).got, 1);

    // 01 answers one and a half waits late.
    const int late = wait * 3 / 2;
    qxsim::TemplateDev& dev = m.dev;
    m.pty.SetResponder([&dev, late](const qxsim::Bytes& req, qxsim::Fault fault, qxsim::Reply& reply) {
        reply.data = dev.Answer(req, fault);
        if (req.size() > 3 && req[3] == 0x01) reply.delayMs = late;
        return !reply.data.empty();
    });
    for (int poll = 0; poll < 2; poll++) {
        SCOPED_TRACE(poll);
        MeterSite::Result r = site.Poll(m);
        EXPECT_EQ(r.got, 1);
        EXPECT_EQ(site.Values(), kSoundA);
        EXPECT_EQ(r.outside, std::vector<int>());
        EXPECT_EQ(site.State(m), 0);
        EXPECT_EQ(site.db.Int("select Val from tbNormalDat where SID=31 and DID=0 and Fld='V02H01'"), 0);
    }

    // Every reply late: no answer, and nothing of another command read.
    m.pty.SetResponder([&dev](const qxsim::Bytes& req, qxsim::Fault fault, qxsim::Reply& reply) {
        reply.data = dev.Answer(req, fault);
        return !reply.data.empty();
    });
    m.pty.SetLateness(late);
    EXPECT_EQ(site.Poll(m).got, 0);
    EXPECT_EQ(site.Values(), kSoundA);
    EXPECT_EQ(site.State(m), 2);
    m.pty.SetLateness(0);
    EXPECT_EQ(site.Poll(m).got, 1);
    EXPECT_EQ(site.Values(), kSoundA);
    EXPECT_EQ(site.State(m), 0);
}

}  // namespace
