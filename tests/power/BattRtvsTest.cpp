// The RTVS battery monitor over the scripted channel, answered by the simulated module: its
// frames, the reply offsets, the cell records and their numbering across the channels, the
// bounds on counts and records, and the tbBATTRTVS rows, summary and history of an update.
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "BattRtvs.h"
#include "HostLimits.h"
#include "PiecesLine.h"
#include "TestRig.h"
#include "power/SMBattRTVS.h"

namespace {

using iotest::Bytes;
using qxtest::Hex;
using qxtest::HexBytes;

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new iotest::NoSleep);

// One handler and point on the scripted channel, answered by a module at address 1.
struct RtvsRig : iotest::Rig<CSMBattRTVS> {
    explicit RtvsRig(int ext1 = 0, int variant = 0) : iotest::Rig<CSMBattRTVS>(7, 0x403) {
        item.Variant(variant).Ext(ext1, 0);
        EXPECT_EQ(1, h.ChkDb(item));
        ch.SetResponder([this](const Bytes& req) { return module.Answer(req); });
        db.Run("insert into tbSubSysDetail(SID,Type,State) values(7,1027,-1)");
    }
    // "State/MAddr/R1/T1/T2/V1/S1/TV" of the point's rows by GlobalId, from first on.
    std::string Rows(TestDb& d, int first = 1) {
        return d.Str("select group_concat(r, ' ') from (select GlobalId||':'||State||'/'||"
                     "ifnull(MAddr,'-')||'/'||ifnull(R1,'-')||'/'||ifnull(T1,'-')||'/'||"
                     "ifnull(T2,'-')||'/'||ifnull(V1,'-')||'/'||ifnull(S1,'-')||'/'||ifnull(TV,'-')"
                     " as r from tbBATTRTVS where SID=7 and GlobalId>=" + std::to_string(first) +
                     " order by GlobalId, DID)");
    }
    std::string Brief() { return db.Str("select Brief from tbSMBrief where SID=7"); }

    qxsim::BattRtvs module{1};
};

std::vector<qxsim::RtvsRecord> Records(int n, uint8_t first = 1) {
    std::vector<qxsim::RtvsRecord> v;
    for (int i = 0; i < n; i++) v.push_back({(uint8_t)(first + i), (uint16_t)(110 + i), 85, 86, 122, 0});
    return v;
}

// ---------------------------------------------------------------- frames and numbering

TEST(BattRtvs, RequestFrames) {
    CSMBattRTVS h;
    const struct {
        uint8_t addr, cmd;
        const char* frame;
    } cases[] = {
        {1, 0xF1, "7E F1 01 00 F2 0D"},
        {1, 0x93, "7E 93 01 00 94 0D"},
        {0x20, 0xE4, "7E E4 20 00 04 0D"},  // the sum keeps its low 8 bits
    };
    for (const auto& c : cases) {
        ASSERT_EQ(6, h.FormatCmd(c.addr, c.cmd, 0));
        EXPECT_EQ(c.frame, Hex(h.m_cmd, 6));
    }
}

TEST(BattRtvs, PointRowsFollowExt1AndStopAtTheArrays) {
    const struct {
        int ext1;
        int rows;
        int lastGid;
    } cases[] = {
        {0, 1, 0},
        {0xA05, 16, 15},                  // channel 1: 5 cells, channel 2: 10
        {0x01000001, 3, 2},               // channels 1 and 4
        {(int)0xFFFFFFFF, 401, 400},      // 4 x 255 cells: cut at the 400 of the arrays
    };
    for (const auto& c : cases) {
        RtvsRig r(c.ext1);
        EXPECT_EQ(c.rows, r.db.Int("select count(*) from tbBATTRTVS where SID=7")) << c.ext1;
        EXPECT_EQ(c.lastGid, r.db.Int("select max(GlobalId) from tbBATTRTVS where SID=7")) << c.ext1;
        EXPECT_EQ(c.rows, r.db.Int("select count(*) from tbBATTRTVS where SID=7 and State=-1 and "
                                   "Type=1027 and Port=2 and Addr=1"));
    }
    // ChkDb again rewrites the rows of the point: a smaller Ext1 leaves fewer.
    RtvsRig r(0xA05);
    r.item.Ext(0x3, 0);
    ASSERT_EQ(1, r.h.ChkDb(r.item));
    EXPECT_EQ(4, r.db.Int("select count(*) from tbBATTRTVS where SID=7"));
}

TEST(BattRtvs, Registration) {
    RtvsRig r;
    EXPECT_EQ(1024, r.db.Int("select Kind from tbSMType where Type=1027"));
    EXPECT_EQ(::Hex(std::string("电池监测 QX-BATTRTVS")), ::Hex(r.db.Str("select Name from tbSMType where Type=1027")));
    EXPECT_EQ(18, r.db.Int("select count(*) from tbSMDef where Type=1027"));
    EXPECT_EQ(-200, r.db.Int("select vref from tbSMDef where Type=1027 and FldName='TI0'"));
    EXPECT_EQ(125, r.db.Int("select HiLmt from tbSMDef where Type=1027 and FldName='TV0'"));
    EXPECT_EQ(-1, r.db.Int("select Cell from tbSMDef where Type=1027 and FldName='Bump'"));
    EXPECT_EQ(nullptr, r.h.Data());
    EXPECT_EQ(2401, r.h.DataSize());
    for (TestDb* db : {&r.db, &r.hist})
        EXPECT_EQ(1, db->Int("select count(*) from sqlite_master where name='tbBATTRTVS'"));
    CSMBattRTVS lone;
    EXPECT_EQ(0, lone.ChkDb(nullptr));
}

// ---------------------------------------------------------------- DataGet

TEST(BattRtvs, PollAsksCurrentsThenEachConfiguredChannel) {
    RtvsRig r(0x0300 | 2);  // channel 1: 2 cells, channel 2: 3
    r.module.SetRecords(0, Records(2, 1));
    r.module.SetRecords(1, Records(3, 11));
    ASSERT_EQ(1, r.Poll());
    std::vector<std::string> sent;
    for (const Bytes& w : r.ch.Written()) sent.push_back(Hex(w));
    const std::vector<std::string> want = {"7E F1 01 00 F2 0D", "7E F2 01 00 F3 0D",
                                           "7E 91 01 00 92 0D", "7E E1 01 00 E2 0D",
                                           "7E 92 01 00 93 0D", "7E E2 01 00 E3 0D"};
    EXPECT_EQ(want, sent);
    EXPECT_EQ(6, r.ch.Purges());  // stale input dropped before every request
    EXPECT_EQ(std::vector<int>(4, 100), iotest::Sleeps());  // none before the currents
    EXPECT_EQ(2, r.h.DataVal(1));
    EXPECT_EQ(3, r.h.DataVal(2));
    EXPECT_EQ(0, r.h.DataVal(3));
    EXPECT_EQ(535, r.h.DataVal(7));
    EXPECT_EQ(535, r.h.DataVal(8));
    // Cell 2 (GlobalId 3) is channel 2's first: module address 11, resistance 110 - 10.
    EXPECT_EQ(100, r.h.DataVal(11 + 5 * 2));
    EXPECT_EQ(11, r.h.m_v.maddr[2]);
    EXPECT_EQ(102, r.h.DataVal(11 + 5 * 4));
}

// Each reply is asked for by its length, at most: a network channel waits 1 s and 10 ms for
// every byte it is asked for, so a module behind a serial server that is silent to a request
// held the host 45 s for the 4400 bytes of the whole buffer. A module current has 7 bytes, a
// channel voltage 6; a channel's cell records 4 and 7 a cell configured. A network link is not
// read again after a reply whose data is whole (a silent read drops a TCP link).
TEST(BattRtvs, RepliesAreAskedForNoMoreThanTheyHold) {
    RtvsRig r(0x0300 | 2);  // channel 1: 2 cells, channel 2: 3
    r.ch.SetType(0x200001);  // a network link
    r.module.SetRecords(0, Records(2, 1));
    r.module.SetRecords(1, Records(3, 11));
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ((std::vector<int>{7, 7, 6, 4 + 7 * 2, 6, 4 + 7 * 3}), r.ch.ReadLengths());
    EXPECT_EQ(102, r.h.DataVal(11 + 5 * 4));

    // Silent to channel 1's cell records: its cells keep the last poll's reading, channel 2's
    // are read.
    r.module.SetRecords(0, Records(2, 5));
    r.module.SetRecords(1, Records(3, 15));
    r.module.FaultOnce(qxsim::RtvsFault::None);
    r.module.FaultOnce(qxsim::RtvsFault::None);
    r.module.FaultOnce(qxsim::RtvsFault::None);
    r.module.FaultOnce(qxsim::RtvsFault::Silence);
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ(2, r.h.DataVal(1));
    EXPECT_EQ(1, r.h.m_v.maddr[0]);
    EXPECT_EQ(3, r.h.DataVal(2));
    EXPECT_EQ(15, r.h.m_v.maddr[2]);

    // One record of channel 1's two: a reply may end there, so the rest of the record that
    // may follow is waited for (the channel's own wait, as for the reply) before it is taken.
    r.module.SetRecords(0, Records(1, 7));
    const size_t before = r.ch.ReadLengths().size();
    ASSERT_EQ(1, r.Poll());
    const std::vector<int> lengths(r.ch.ReadLengths().begin() + (long)before, r.ch.ReadLengths().end());
    const std::vector<int> timeouts(r.ch.ReadTimeouts().begin() + (long)before, r.ch.ReadTimeouts().end());
    EXPECT_EQ((std::vector<int>{7, 7, 6, 4 + 7 * 2, 7, 6, 4 + 7 * 3}), lengths);
    EXPECT_EQ(std::vector<int>(7, 0), timeouts);
    EXPECT_EQ(1, r.h.DataVal(1));
    EXPECT_EQ(7, r.h.m_v.maddr[0]);
    EXPECT_EQ(2, r.h.m_v.state[1]);
    EXPECT_EQ(3, r.h.DataVal(2));
}

TEST(BattRtvs, ValuesAndTheirAdjustments) {
    const struct {
        const char* what;
        uint16_t curr;
        qxsim::RtvsRecord rec;
        int current, res, t1, t2, volt, bulge, state;
    } cases[] = {
        {"charging", 0x0064, {1, 250, 85, 0, 122, 0}, 100, 240, 25, 0, 122, 0, 0},
        {"discharging", 0x1064, {1, 0, 0, 85, 130, 0x21}, -100, 0, 0, 25, 130, 1, 0},
        {"sign in the top nibble", 0x8FFF, {1, 10, 60, 60, 0, 0}, -4095, 0, 0, 0, 0, 0, 2},
        {"all-zero record", 0xF000, {9, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 0, 2},
    };
    for (const auto& c : cases) {
        RtvsRig r(1);
        r.module.SetCurrent(0, c.curr);
        r.module.SetRecords(0, {c.rec});
        ASSERT_EQ(1, r.Poll()) << c.what;
        EXPECT_EQ(c.current, r.h.DataVal(5)) << c.what;
        EXPECT_EQ(-50, r.h.DataVal(6)) << c.what;
        EXPECT_EQ(c.res, r.h.DataVal(11)) << c.what;
        EXPECT_EQ(c.t1, r.h.DataVal(12)) << c.what;
        EXPECT_EQ(c.t2, r.h.DataVal(13)) << c.what;
        EXPECT_EQ(c.volt, r.h.DataVal(14)) << c.what;
        EXPECT_EQ(c.bulge, r.h.DataVal(15)) << c.what;
        EXPECT_EQ(c.state, r.h.m_v.state[0]) << c.what;
    }
}

// The replies as the module sends them, without a check: a word is '~', command, address,
// (for Variant 0's module currents one byte more), the word and a CR, read at d + 1; cell
// records '~', command, (Variant 0: one byte more), the 7-byte records and a CR. The channel
// voltage takes no step in either layout, and a reply without its '~' starts a byte earlier.
// A reply of the other layout is no whole reply: nothing of it is read.
TEST(BattRtvs, RepliesOfEitherVariantsLayout) {
    // Two cells on channel 1: module 3 at 24.0 mOhm, 25 and 26 C, 12.2 V, bulging; module 4 at
    // 10.0 mOhm, not bulging.
    const char* const recs = "03 00 FA 55 56 7A 01 04 00 6E 55 56 7A 00";
    const struct {
        const char* what;
        int variant;
        const char *curr, *volt, *lead;  // lead: the cell reply's bytes before the records
        int current, voltage, cells;
    } cases[] = {
        {"Variant 1", 1, "7E F1 10 10 64 0D", "7E 91 10 02 17 0D", "7E E1", -100, 535, 2},
        {"Variant 0", 0, "7E F1 10 00 10 64 0D", "7E 91 10 02 17 0D", "7E E1 10", -100, 535, 2},
        {"Variant 1 without '~'", 1, "F1 10 10 64 0D", "91 10 02 17 0D", "E1", -100, 535, 2},
        {"Variant 0 without '~'", 0, "F1 10 00 10 64 0D", "91 10 02 17 0D", "E1 10", -100, 535, 2},
        // A word whose low byte is 13: the CR inside it ends nothing.
        {"a current of 1.3 A", 1, "7E F1 10 00 0D 0D", "7E 91 10 02 0D 0D", "7E E1", 13, 525, 2},
        {"five bytes: no word", 1, "7E F1 01 00 0D", "7E 91 10 02 17 0D", "7E E1", 0, 535, 2},
        // Variant 1's replies to a point of Variant 0: only the channel voltage has its form.
        {"Variant 0 polled, Variant 1 replies", 0, "7E F1 10 10 64 0D", "7E 91 10 02 17 0D", "7E E1", 0, 535, 0},
        {"Variant 1 polled, Variant 0 replies", 1, "7E F1 10 00 10 64 0D", "7E 91 10 02 17 0D", "7E E1 10", 0,
         535, 0},
    };
    for (const auto& c : cases) {
        RtvsRig r(2, c.variant);
        const Bytes curr = HexBytes(c.curr);
        r.ch.Reply(curr).Reply(curr).Reply(HexBytes(c.volt)).Reply(HexBytes(std::string(c.lead) + " " + recs + " 0D"));
        ASSERT_EQ(1, r.Poll()) << c.what;
        EXPECT_EQ(c.current, r.h.DataVal(5)) << c.what;
        EXPECT_EQ(c.current, r.h.DataVal(6)) << c.what;
        EXPECT_EQ(c.voltage, r.h.DataVal(7)) << c.what;
        EXPECT_EQ(c.cells, r.h.DataVal(1)) << c.what;
        const bool read = c.cells > 0;
        EXPECT_EQ(read ? 3 : 0, r.h.m_v.maddr[0]) << c.what;
        EXPECT_EQ(read ? 240 : 0, r.h.DataVal(11)) << c.what;
        EXPECT_EQ(read ? 25 : 0, r.h.DataVal(12)) << c.what;
        EXPECT_EQ(read ? 26 : 0, r.h.DataVal(13)) << c.what;
        EXPECT_EQ(read ? 122 : 0, r.h.DataVal(14)) << c.what;
        EXPECT_EQ(read ? 1 : 0, r.h.DataVal(15)) << c.what;
        EXPECT_EQ(read ? 4 : 0, r.h.m_v.maddr[1]) << c.what;
        EXPECT_EQ(read ? 100 : 0, r.h.DataVal(16)) << c.what;
        EXPECT_EQ(read ? 0 : 2, r.h.m_v.state[1]) << c.what;
        EXPECT_EQ(4u, r.ch.Written().size()) << c.what;
    }
    // A point without channels whose current replies carry no word read nothing: no answer.
    RtvsRig r(0, 1);
    r.ch.Reply(HexBytes("7E F1 01 00 0D")).Reply(HexBytes("7E F2 01 00 0D"));
    EXPECT_EQ(0, r.Poll());
}

TEST(BattRtvs, RefusedRepliesEndThePoll) {
    const struct {
        const char* what;
        qxsim::RtvsFault fault;
        int param;
        int onRequest;  // 0-based request the fault hits
        size_t written;
    } cases[] = {
        {"module current without CR", qxsim::RtvsFault::NoCr, -1, 0, 1},
        {"second module current short", qxsim::RtvsFault::Short, 3, 1, 2},
        {"channel voltage short", qxsim::RtvsFault::Short, 3, 2, 3},
        {"channel voltage silent", qxsim::RtvsFault::Silence, -1, 2, 3},
    };
    for (const auto& c : cases) {
        RtvsRig r(2);
        ASSERT_EQ(1, r.Poll()) << c.what;
        const size_t before = r.ch.Written().size();
        for (int i = 0; i < c.onRequest; i++) r.module.FaultOnce(qxsim::RtvsFault::None);
        r.module.FaultOnce(c.fault, c.param);
        EXPECT_EQ(0, r.Poll()) << c.what;
        EXPECT_EQ(c.written, r.ch.Written().size() - before) << c.what;
        // The values of the earlier poll are gone; those read before the refusal stay.
        EXPECT_EQ(c.onRequest == 0 ? 0 : 100, r.h.DataVal(5)) << c.what;
        EXPECT_EQ(0, r.h.DataVal(7)) << c.what;
    }
    // A channel voltage without CR is no reply: the poll goes on without it (the voltage the
    // point's last poll read, none here); a short write ends the poll.
    RtvsRig r(2);
    r.module.FaultOnce(qxsim::RtvsFault::None, -1);
    r.module.FaultOnce(qxsim::RtvsFault::None, -1);
    r.module.FaultOnce(qxsim::RtvsFault::NoCr, -1);
    EXPECT_EQ(1, r.Poll());
    EXPECT_EQ(0, r.h.DataVal(7));
    EXPECT_EQ(2, r.h.DataVal(1));
    RtvsRig w(2);
    w.ch.ShortWrite(5);
    EXPECT_EQ(0, w.Poll());
    EXPECT_EQ(1u, w.ch.Written().size());
    // An address beyond the address byte sends nothing; a closed or missing channel neither.
    RtvsRig a(2);
    EXPECT_EQ(0, a.h.DataGet(&a.ch, 0x101, 0));
    EXPECT_EQ(0, a.h.DataGet(nullptr, 1, 0));
    a.ch.SetOpen(false);
    EXPECT_EQ(0, a.h.DataGet(&a.ch, 1, 0));
    EXPECT_TRUE(a.ch.Written().empty());
}

// No reply of a poll came whole (a byte short or a byte more before its CR, which a word or a
// whole number of records cannot end on): nothing of the module was read, and the poll is no
// answer rather than a module stored normal. One whole reply makes the poll read.
TEST(BattRtvs, APollWithoutOneWholeReplyIsNoAnswer) {
    const struct {
        const char* what;
        bool more;  // a byte more before the CR, else a data byte less
        bool allButOne;
    } cases[] = {
        {"every reply a byte short", false, false},
        {"every reply a byte long", true, false},
        {"every reply a byte long but the first current's", true, true},
    };
    for (const auto& c : cases) {
        RtvsRig r(0x0203);
        int replies = 0;
        r.ch.SetResponder([&](const Bytes& req) {
            Bytes b = r.module.Answer(req);
            if (!(c.allButOne && replies == 0)) {
                if (c.more) b.insert(b.end() - 1, 0x00);
                else b.erase(b.end() - 2);
            }
            replies++;
            return b;
        });
        EXPECT_EQ(c.allButOne ? 1 : 0, r.Poll()) << c.what;
        EXPECT_EQ(6, replies) << c.what;  // the poll still asked every request
        EXPECT_EQ(0, r.h.DataVal(1)) << c.what;
    }
}

TEST(BattRtvs, CellRepliesShortOfTheChannel) {
    // Channel 1: 5 cells; channel 2: 2 cells whose records must stay theirs.
    const struct {
        const char* what;
        qxsim::RtvsFault fault;
        int param;
        int read;  // records taken from channel 1's reply
    } cases[] = {
        {"whole", qxsim::RtvsFault::None, -1, 5},
        {"three records of five", qxsim::RtvsFault::FewerRecords, 2, 3},
        // 3 + 7 * 3 + 4 bytes: a reply cut inside its fourth record, without its CR, is no
        // reply: not even the three records before the cut are taken.
        {"cut inside a record", qxsim::RtvsFault::Short, 3 + 7 * 3 + 4, 0},
        {"eight bytes: no records", qxsim::RtvsFault::Short, 8, 0},
    };
    for (const auto& c : cases) {
        RtvsRig r(0x0205);
        r.module.SetRecords(0, Records(5, 1));
        r.module.SetRecords(1, Records(2, 21));
        for (int i = 0; i < 3; i++) r.module.FaultOnce(qxsim::RtvsFault::None);
        r.module.FaultOnce(c.fault, c.param);  // on channel 1's cell reply
        ASSERT_EQ(1, r.Poll()) << c.what;
        EXPECT_EQ(c.read, r.h.DataVal(1)) << c.what;
        for (int g = 0; g < 5; g++) {
            EXPECT_EQ(g < c.read ? 0 : 2, r.h.m_v.state[g]) << c.what << " cell " << g;
            EXPECT_EQ(g < c.read ? 100 + g : 0, r.h.DataVal(11 + 5 * g)) << c.what << " cell " << g;
        }
        EXPECT_EQ(21, r.h.m_v.maddr[5]) << c.what;
        EXPECT_EQ(22, r.h.m_v.maddr[6]) << c.what;
    }
}

// A serial server or a slow line hands every reply over in pieces, cut anywhere: each is
// gathered to the CR that ends its form, and the poll reads what whole replies give. A cell whose voltage
// byte is 13 puts a CR inside the records: a piece that ends there is no whole reply.
TEST(BattRtvs, RepliesInPiecesAreGatheredWhole) {
    const std::vector<size_t> cuts[] = {{1}, {3}, {5}, {7}, {2, 4, 6}, {9, 12, 20, 25}, {21}};
    for (const std::vector<size_t>& c : cuts) {
        std::string name;
        for (size_t cut : c) name += std::to_string(cut) + " ";
        RtvsRig whole(0x0203);
        std::vector<qxsim::RtvsRecord> first = Records(3, 1);
        first[1].volt = 13;  // record 2 ends on a CR: byte 3 + 7 + 5 = 15, 0-based 14
        whole.module.SetRecords(0, first);
        whole.module.SetRecords(1, Records(2, 21));
        ASSERT_EQ(1, whole.Poll());

        RtvsRig r(0x0203);
        r.module.SetRecords(0, first);
        r.module.SetRecords(1, Records(2, 21));
        iotest::PiecesLine line([&r](const Bytes& q) { return r.module.Answer(q); }, c);
        r.h.DoItem(r.item, 0);
        ASSERT_EQ(1, r.h.DataGet(&line, 1, 0)) << name;
        for (int f = 1; f <= 10 + 5 * 5; f++) EXPECT_EQ(whole.h.DataVal(f), r.h.DataVal(f)) << name << "field " << f;
        EXPECT_EQ(13, r.h.DataVal(14 + 5)) << name;
        EXPECT_EQ(0u, line.Pending()) << name;
    }
}

// Channel 1's cell reply comes in two pieces, the first ending on the CR of a voltage of 13,
// only the first within the wait: it is no whole reply and none of its records is taken, and
// the rest, arriving late, is never read as channel 2's voltage.
TEST(BattRtvs, FirstPieceEndingOnACrIsNoWholeReply) {
    RtvsRig r(0x0203);
    std::vector<qxsim::RtvsRecord> first = Records(3, 1);
    first[1].volt = 13;
    r.module.SetRecords(0, first);
    r.module.SetRecords(1, Records(2, 21));
    const Bytes cells = r.module.Answer(qxsim::BattRtvs::Request(1, 0xE1));
    const size_t cut = 3 + 7 + 6;  // through record 2's voltage
    ASSERT_EQ(0x0D, cells[cut - 1]);
    iotest::LateRestLine line;
    line.SetResponder([&](const Bytes& q) {
        Bytes a = r.module.Answer(q);
        if (q[1] == 0xE1) {
            line.rest = Bytes(a.begin() + (long)cut, a.end());
            a.resize(cut);
        }
        return a;
    });
    r.h.DoItem(r.item, 0);
    ASSERT_EQ(1, r.h.DataGet(&line, 1, 0));
    EXPECT_EQ(0, r.h.DataVal(1));
    EXPECT_EQ(0, r.h.DataVal(11));
    EXPECT_EQ(2, r.h.m_v.state[0]);
    EXPECT_EQ(535, r.h.DataVal(8));
    EXPECT_EQ(2, r.h.DataVal(2));
    EXPECT_EQ(21, r.h.m_v.maddr[3]);
}

// ---------------------------------------------------------------- reply forms and ends

// A string of 16 cells whose modules have the addresses 1 to 16: the thirteenth record begins
// with 0x0D, a CR inside the records where a reply of twelve records would end.
std::vector<qxsim::RtvsRecord> String16() { return Records(16, 1); }

// The same string whose fourteenth cell has run down to 1.3 V: its voltage byte is 0x0D, a CR
// inside a record, at byte 3 + 7 * 13 + 5.
std::vector<qxsim::RtvsRecord> String16CrInside() {
    std::vector<qxsim::RtvsRecord> recs = String16();
    recs[13].volt = 13;
    return recs;
}

// A line that shapes the reply to one command: cut into pieces (one read a piece), its first
// piece alone within the wait and the rest late (once a read has found the line silent, or
// before the next request), or changed; every other reply comes whole.
struct ShapedLine : iotest::LateRestLine {
    std::function<Bytes(const Bytes&)> answer;
    uint8_t cmd = 0;
    std::vector<size_t> cuts;
    bool restLate = false;
    void (*change)(Bytes&) = nullptr;

    using qxtest::ScriptChannel::Write;
    int Write(const unsigned char* buffer, int length) override {
        Arrive();
        const Bytes q(buffer, buffer + length);
        Bytes a = answer(q);
        if (a.empty()) {
            Silence();
        } else if (q.size() > 1 && q[1] == cmd) {
            if (change) change(a);
            if (restLate && !cuts.empty()) {
                rest = iotest::Slice(a, cuts[0], a.size());
                a.resize(cuts[0]);
                Reply(a);
            } else {
                ReplyChunks(iotest::CutInPieces(a, cuts));
            }
        } else {
            Reply(a);
        }
        return qxtest::ScriptChannel::Write(buffer, length);
    }
};

void ByteMore(Bytes& a) { a.insert(a.end() - 1, 0x00); }
void ByteLess(Bytes& a) { a.erase(a.end() - 2); }

// Every reply form the module may send is read, and only whole: a reply ends at a CR where
// its form can end (after its word, after a whole record) and the line stays quiet after it,
// so a CR inside the records that more bytes follow never ends one. Channel 1 has 16 cells,
// channel 2 two (Ext1 0x0210): channel 2's voltage (53.5 V) and records (modules 21, 22) show
// whether any of channel 1's reply was read as theirs. A reply cut short stores nothing.
TEST(BattRtvs, EveryReplyFormIsReadWholeAndOnlyWhole) {
    const struct {
        const char* what;
        std::vector<qxsim::RtvsRecord> (*records)();
        uint8_t cmd;  // the request whose reply the line shapes
        std::vector<size_t> cuts;
        bool restLate;
        void (*change)(Bytes&);
        Bytes stale;  // on the line before the poll
        int curr1, volt1, read1;
    } cases[] = {
        {"module current, voltage, 16 records", String16, 0, {}, false, nullptr, {}, 100, 535, 16},
        {"module current in pieces", String16, 0xF1, {1, 4, 6}, false, nullptr, {}, 100, 535, 16},
        {"channel voltage in pieces", String16, 0x91, {2, 5}, false, nullptr, {}, 100, 535, 16},
        {"12 of 16 records", [] { return Records(12, 1); }, 0, {}, false, nullptr, {}, 100, 535, 12},
        {"no record", [] { return std::vector<qxsim::RtvsRecord>(); }, 0, {}, false, nullptr, {}, 100, 535, 0},
        {"12 of 16 records in pieces", [] { return Records(12, 1); }, 0xE1, {3, 3 + 7 * 12}, false, nullptr, {},
         100, 535, 12},
        {"records in pieces", String16, 0xE1, {1, 9, 40, 100, 116}, false, nullptr, {}, 100, 535, 16},
        // A piece ends on the CR of module address 13, where twelve records would end.
        {"a piece ends on address 13", String16, 0xE1, {3 + 7 * 12 + 1}, false, nullptr, {}, 100, 535, 16},
        {"a piece ends on a CR inside a record", String16CrInside, 0xE1, {3 + 7 * 13 + 6}, false, nullptr, {},
         100, 535, 16},
        // Cut after address 13, the rest after the reply's wait: the line went quiet after a CR
        // that ends twelve whole records, which it cannot tell from a reply of twelve; the rest
        // is never channel 2's.
        {"cut on address 13, the rest late", String16, 0xE1, {3 + 7 * 12 + 1}, true, nullptr, {}, 100, 535, 12},
        {"cut on a CR inside a record, the rest late", String16CrInside, 0xE1, {3 + 7 * 13 + 6}, true, nullptr,
         {}, 100, 535, 0},
        {"cut inside a record, the rest late", String16, 0xE1, {3 + 7 * 5 + 3}, true, nullptr, {}, 100, 535, 0},
        // A CR where the form cannot end: no reply.
        {"records with a byte more", String16, 0xE1, {}, false, ByteMore, {}, 100, 535, 0},
        {"records a byte short", String16, 0xE1, {}, false, ByteLess, {}, 100, 535, 0},
        {"module current with a byte more", String16, 0xF1, {}, false, ByteMore, {}, 0, 535, 16},
        {"module current a byte short", String16, 0xF1, {}, false, ByteLess, {}, 0, 535, 16},
        {"channel voltage with a byte more", String16, 0x91, {}, false, ByteMore, {}, 100, 0, 16},
        // The rest of an earlier reply on the line is dropped before the request.
        {"stale bytes before the poll", String16, 0, {}, false, nullptr, HexBytes("0D 7E 92 01"), 100, 535, 16},
    };
    for (const auto& c : cases) {
        RtvsRig r(0x0210);
        const std::vector<qxsim::RtvsRecord> recs = c.records();
        r.module.SetRecords(0, recs);
        r.module.SetRecords(1, Records(2, 21));
        ShapedLine line;
        line.answer = [&r](const Bytes& q) { return r.module.Answer(q); };
        line.cmd = c.cmd;
        line.cuts = c.cuts;
        line.restLate = c.restLate;
        line.change = c.change;
        if (!c.stale.empty()) line.Inject(c.stale);
        r.h.DoItem(r.item, 0);
        ASSERT_EQ(1, r.h.DataGet(&line, 1, 0)) << c.what;
        EXPECT_EQ(c.curr1, r.h.DataVal(5)) << c.what;
        EXPECT_EQ(-50, r.h.DataVal(6)) << c.what;
        EXPECT_EQ(c.volt1, r.h.DataVal(7)) << c.what;
        EXPECT_EQ(c.read1, r.h.DataVal(1)) << c.what;
        for (int g = 0; g < 16; g++) {
            const bool read = g < c.read1;
            EXPECT_EQ(read ? 0 : 2, r.h.m_v.state[g]) << c.what << " cell " << g;
            EXPECT_EQ(read ? recs[(size_t)g].maddr : 0, r.h.m_v.maddr[g]) << c.what << " cell " << g;
            EXPECT_EQ(read ? recs[(size_t)g].res - 10 : 0, r.h.DataVal(11 + 5 * g)) << c.what << " cell " << g;
        }
        EXPECT_EQ(535, r.h.DataVal(8)) << c.what;
        EXPECT_EQ(2, r.h.DataVal(2)) << c.what;
        EXPECT_EQ(21, r.h.m_v.maddr[16]) << c.what;
        EXPECT_EQ(22, r.h.m_v.maddr[17]) << c.what;
        EXPECT_EQ(0u, line.Pending()) << c.what;
        EXPECT_EQ(6u, line.Written().size()) << c.what;
    }
}

// A reply that did not come whole is no reading: the cells of its channel, the module current
// or the channel voltage keep what the point's last poll read, so a cell in alarm stays in
// alarm, and a reply cut short clears nothing; the rest of a cut reply is dropped before the
// next poll's first request. Channel 1's fifteenth cell bulges.
TEST(BattRtvs, NoWholeReplyKeepsTheLastReadingAndItsAlarm) {
    const struct {
        const char* what;
        uint8_t cmd;
        std::vector<size_t> cuts;
        bool restLate;
        void (*change)(Bytes&);
    } cases[] = {
        {"cell records cut on a CR inside a record, the rest late", 0xE1, {3 + 7 * 13 + 6}, true, nullptr},
        {"cell records cut inside a record, the rest late", 0xE1, {3 + 7 * 14 + 3}, true, nullptr},
        {"cell records a byte short", 0xE1, {}, false, ByteLess},
        {"module current a byte short", 0xF1, {}, false, ByteLess},
        {"channel voltage with a byte more", 0x91, {}, false, ByteMore},
    };
    for (const auto& c : cases) {
        RtvsRig r(16);
        std::vector<qxsim::RtvsRecord> recs = String16CrInside();
        recs[14].status = 1;
        r.module.SetRecords(0, recs);
        r.module.SetCurrent(0, 0x1000 | 350);  // -35.0 A: beyond the row's -20.0 A
        ShapedLine line;
        line.answer = [&r](const Bytes& q) { return r.module.Answer(q); };
        for (int poll = 0; poll < 3; poll++) {
            line.cmd = poll == 1 ? c.cmd : 0;
            line.cuts = c.cuts;
            line.restLate = c.restLate;
            line.change = c.change;
            r.h.DoItem(r.item, 0);
            ASSERT_EQ(1, r.h.DataGet(&line, 1, 0)) << c.what << " poll " << poll;
            EXPECT_EQ(16, r.h.DataVal(1)) << c.what << " poll " << poll;
            EXPECT_EQ(1, r.h.DataVal(15 + 5 * 14)) << c.what << " poll " << poll;
            EXPECT_EQ(-350, r.h.DataVal(5)) << c.what << " poll " << poll;
            EXPECT_EQ(535, r.h.DataVal(7)) << c.what << " poll " << poll;
            std::vector<int32_t> bits;
            const std::string out = powertest::OutOfLimits(r.h, r.db, 0x403, bits, 85);
            EXPECT_EQ("TI0(5),TV0(7),Bump(85)", out) << c.what << " poll " << poll;
            ASSERT_EQ(1, r.h.DataUpd(1, bits.data(), nullptr, -1, nullptr)) << c.what;
            EXPECT_EQ(1, r.db.Int("select State from tbBATTRTVS where SID=7 and GlobalId=15")) << c.what << " poll " << poll;
            EXPECT_EQ(0, r.db.Int("select State from tbBATTRTVS where SID=7 and GlobalId=16")) << c.what << " poll " << poll;
            EXPECT_EQ(1, r.db.Int("select State from tbSubSysDetail where SID=7")) << c.what << " poll " << poll;
            EXPECT_NE(std::string::npos, r.Brief().find("电池告警")) << c.what << " poll " << poll;
        }
        EXPECT_EQ(0u, line.Pending()) << c.what;
    }
}

TEST(BattRtvs, RecordsBeyondTheChannelAreNotTaken) {
    // Channel 1 has 2 cells and answers 6 records: cells 3.. are channel 2's.
    RtvsRig r(0x0102);
    r.module.SetRecords(0, Records(6, 1));
    r.module.SetRecords(1, Records(1, 31));
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ(2, r.h.DataVal(1));
    EXPECT_EQ(1, r.h.DataVal(2));
    EXPECT_EQ(31, r.h.m_v.maddr[2]);
    EXPECT_EQ(0, r.h.m_v.maddr[3]);

    // 255 cells on every channel: the last channel is cut at cell 400.
    RtvsRig big((int)0xFFFFFFFF);
    for (int k = 0; k < 4; k++) big.module.SetRecords(k, Records(255, 1));
    ASSERT_EQ(1, big.Poll());
    EXPECT_EQ(255, big.h.DataVal(1));
    EXPECT_EQ(145, big.h.DataVal(2));
    EXPECT_EQ(0, big.h.DataVal(3));
    EXPECT_EQ(6u, big.ch.Written().size());  // channels 3 and 4 have no cells left
    EXPECT_EQ(100 + 144, big.h.DataVal(2010 - 4));
}

TEST(BattRtvs, DataValNumbers) {
    RtvsRig r(0x030201);
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ(3, r.h.DataVal(3));
    EXPECT_EQ(2, r.h.DataVal(2));
    EXPECT_EQ(-50, r.h.DataVal(6));
    EXPECT_EQ(535, r.h.DataVal(9));
    EXPECT_EQ(0, r.h.DataVal(10));
    // Past the six configured cells: no cell of the module's strings.
    for (int fld : {0, -1, 11 + 5 * 6, 2010, 2011, 65535}) EXPECT_EQ(-1, r.h.DataVal(fld)) << fld;
}

TEST(BattRtvs, GetBattStLooksAtTheCellsFiveFields) {
    CSMBattRTVS h;
    int bits[64] = {};
    EXPECT_EQ(0, h.GetBattSt(0, bits));
    EXPECT_EQ(0, h.GetBattSt(0, nullptr));
    bits[0] = 1 << 14;  // field 15: cell 0's bulge
    EXPECT_EQ(1, h.GetBattSt(0, bits));
    EXPECT_EQ(0, h.GetBattSt(1, bits));
    bits[0] = 1 << 15;  // field 16: cell 1's resistance
    EXPECT_EQ(0, h.GetBattSt(0, bits));
    EXPECT_EQ(1, h.GetBattSt(1, bits));
    bits[0] = 0;
    bits[62] = 1 << 25;  // bit 2009: field 2010, cell 399's bulge
    EXPECT_EQ(1, h.GetBattSt(399, bits));
    EXPECT_EQ(0, h.GetBattSt(398, bits));
}

TEST(BattRtvs, CountsBelongToThePointThatWasPolled) {
    RtvsRig r(0x0203);
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ(3, r.h.DataVal(1));
    // Another point without cells: no counts of the first one.
    qxhost::PointItem other(8, 0x403);
    other.Name("Q").Port(2).Addr(1).Ser(&r.ch);
    r.h.DoItem(other, 0);
    ASSERT_EQ(1, r.h.DataGet(&r.ch, 1, 0));
    EXPECT_EQ(0, r.h.DataVal(1));
    EXPECT_EQ(0, r.h.DataVal(2));
}

// ---------------------------------------------------------------- DataUpd

TEST(BattRtvs, UpdateWritesModuleCellAndMissingRows) {
    RtvsRig r(0x0205);  // channel 1: 5 cells (three answer), channel 2: 2 cells
    r.module.SetRecords(0, Records(3, 1));
    r.module.SetRecords(1, Records(2, 21));
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ(3, r.h.DataVal(1));
    iotest::Sleeps().clear();
    std::vector<int> bits = iotest::AlarmWords(r.h.DataSize());
    int snap = 5;
    ASSERT_EQ(1, r.h.DataUpd(0x10, bits.data(), &snap, -1, &r.hist));
    EXPECT_EQ("0:0/0/100/25/26/122/0/535", r.Rows(r.db, 0).substr(0, 25));
    EXPECT_EQ(100, r.db.Int("select TI1 from tbBATTRTVS where SID=7 and GlobalId=0"));
    EXPECT_EQ(-50, r.db.Int("select TI2 from tbBATTRTVS where SID=7 and GlobalId=0"));
    EXPECT_EQ("1:0/1/100/25/26/122/0/535 2:0/2/101/25/26/122/0/535 3:0/3/102/25/26/122/0/535 "
              "4:2/0/0/0/0/0/0/0 5:2/0/0/0/0/0/0/0 6:0/21/100/25/26/122/0/535 "
              "7:0/22/101/25/26/122/0/535",
              r.Rows(r.db));
    EXPECT_EQ(8, r.db.Int("select count(*) from tbBATTRTVS where SID=7 and SnapID=(case when "
                          "GlobalId in(4,5) then 0 else 5 end)"));
    EXPECT_EQ(0, r.db.Int("select State from tbSubSysDetail where SID=7"));
    // History: the module row and one per cell read, each with its values.
    EXPECT_EQ(6, r.hist.Int("select count(*) from tbBATTRTVS where SID=7"));
    EXPECT_EQ("1:0/1/100/25/26/122/0/535 2:0/2/101/25/26/122/0/535 3:0/3/102/25/26/122/0/535 "
              "6:0/21/100/25/26/122/0/535 7:0/22/101/25/26/122/0/535",
              r.Rows(r.hist));
    // 10 ms after each cell row and after each channel.
    EXPECT_EQ(std::vector<int>(9, 10), iotest::Sleeps());
    EXPECT_EQ(0, r.db.Failures()) << r.db.Error();
    EXPECT_EQ(0, r.hist.Failures()) << r.hist.Error();
}

TEST(BattRtvs, SummaryByState) {
    // Channels 1 and 2 configured (Ext1 0x0102).
    const std::string normal = "电流1:正常,电流2:正常,通道1电压:正常,通道2电压:正常";
    const struct {
        const char* what;
        int flags;
        bool answered;
        int bits0;
        std::string brief;
        int state;
    } cases[] = {
        {"normal", 0, true, 0, normal, 0},
        {"alarm bits 4 and 7", 1, true, 1 << 4 | 1 << 7, "电流1:告警,电流2:正常,通道1电压:正常,通道2电压:告警", 1},
        {"alarm flag, no bits set", 1, true, 0, normal, 1},
        {"cell 0 in alarm", 1, true, 1 << 12, normal + ",电池告警", 1},
        // A module that did not answer: the summary says so; no battery is in alarm.
        {"no answer", 0, false, 0, "通讯中断", 2},
    };
    for (const auto& c : cases) {
        RtvsRig r(0x0102);
        ASSERT_EQ(1, r.Poll()) << c.what;
        std::vector<int> bits = iotest::AlarmWords(r.h.DataSize());
        bits[0] = c.bits0;
        ASSERT_EQ(1, r.h.DataUpd(c.flags, c.answered ? bits.data() : nullptr, nullptr, -1, &r.hist)) << c.what;
        EXPECT_EQ(::Hex(c.brief), ::Hex(r.Brief())) << c.what;
        EXPECT_EQ(c.state, r.db.Int("select St from tbSMBrief where SID=7")) << c.what;
        EXPECT_EQ(c.state, r.db.Int("select State from tbBATTRTVS where SID=7 and GlobalId=0")) << c.what;
    }
    // Without an answer every cell row is written State 2 with its values cleared.
    RtvsRig r(0x0102);
    ASSERT_EQ(1, r.Poll());
    ASSERT_EQ(1, r.h.DataUpd(0, nullptr, nullptr, -1, nullptr));
    EXPECT_EQ("1:2/0/0/0/0/0/0/0 2:2/0/0/0/0/0/0/0 3:2/0/0/0/0/0/0/0", r.Rows(r.db));
    EXPECT_EQ(0, r.h.DataVal(5));
    EXPECT_EQ(::Hex(std::string("通讯中断")), ::Hex(r.Brief()));
    // A point whose poll read no cell: likewise.
    RtvsRig none(0);
    ASSERT_EQ(1, none.Poll());
    ASSERT_EQ(1, none.h.DataUpd(0, nullptr, nullptr, -1, nullptr));
    EXPECT_EQ(::Hex(std::string("通讯中断")), ::Hex(none.Brief()));
}

// A channel without cells (its byte of Ext1 0) is not asked for its voltage: the summary
// names only the channels configured, and a limit the host finds crossed on the voltage never
// read (a site's low limit on a channel's 0) is passed over, not stored as an alarm.
TEST(BattRtvs, SummaryNamesTheChannelsConfigured) {
    const struct {
        int ext1;
        int bits0;  // alarm bits the host gives besides
        const char* brief;
        int state;
    } cases[] = {
        {0, 0, "电流1:正常,电流2:正常", 0},
        {0x0102, 0, "电流1:正常,电流2:正常,通道1电压:正常,通道2电压:正常", 0},
        {0x04000004, 0, "电流1:正常,电流2:正常,通道1电压:正常,通道4电压:正常", 0},
        {0x01010101, 0, "电流1:正常,电流2:正常,通道1电压:正常,通道2电压:正常,通道3电压:正常,通道4电压:正常", 0},
        // Fields 8 and 9 (TV1, TV2) below a site's low limit: their channels have no cells.
        {0x04000004, 1 << 7 | 1 << 8, "电流1:正常,电流2:正常,通道1电压:正常,通道4电压:正常", 0},
        {0, 0xF << 6, "电流1:正常,电流2:正常", 0},
        // Field 10 (TV3) of channel 4, which has cells: an alarm.
        {0x04000004, 1 << 9, "电流1:正常,电流2:正常,通道1电压:正常,通道4电压:告警", 1},
    };
    for (const auto& c : cases) {
        RtvsRig r(c.ext1);
        ASSERT_EQ(1, r.Poll()) << std::hex << c.ext1;
        std::vector<int> bits = iotest::AlarmWords(r.h.DataSize());
        bits[0] = c.bits0;
        ASSERT_EQ(1, r.h.DataUpd(c.bits0 ? 1 : 0, bits.data(), nullptr, -1, nullptr)) << std::hex << c.ext1;
        EXPECT_EQ(::Hex(std::string(c.brief)), ::Hex(r.Brief())) << std::hex << c.ext1;
        EXPECT_EQ(c.state, r.db.Int("select St from tbSMBrief where SID=7")) << std::hex << c.ext1;
    }
}

TEST(BattRtvs, CellAlarmBitsMarkTheirCell) {
    RtvsRig r(0x0102);
    ASSERT_EQ(1, r.Poll());
    std::vector<int> bits = iotest::AlarmWords(r.h.DataSize());
    bits[0] = 1 << 16 | 1 << 30;  // field 17: cell 1's temperature 1; field 31: cell 4
    ASSERT_EQ(1, r.h.DataUpd(1, bits.data(), nullptr, -1, nullptr));
    EXPECT_EQ("0/1/0", r.db.Str("select group_concat(State,'/') from (select State from "
                                "tbBATTRTVS where SID=7 and GlobalId>0 order by GlobalId)"));
    // Without a current point nothing is written.
    CSMBattRTVS lone;
    lone.SetDb(&r.db, 0);
    EXPECT_EQ(0, lone.DataUpd(0, bits.data(), nullptr, 7, nullptr));
}

// The host checks every configured cell ("每5个一组"): a bulging third cell of channel 1
// (a fire risk) alarms its own row and the point, and the summary says a battery is in alarm.
TEST(BattRtvs, BulgingCellPastTheFirstAlarms) {
    RtvsRig r(3);
    std::vector<qxsim::RtvsRecord> cells = Records(3);
    cells[2].status = 1;
    r.module.SetRecords(0, cells);
    ASSERT_EQ(1, r.Poll());
    std::vector<int32_t> bits;
    const std::string out = powertest::OutOfLimits(r.h, r.db, 0x403, bits, 25);
    EXPECT_NE(std::string::npos, out.find("Bump(25)")) << out;
    EXPECT_EQ(std::string::npos, out.find("Bump(15)")) << out;
    EXPECT_EQ(std::string::npos, out.find("Bump(20)")) << out;
    ASSERT_EQ(1, r.h.DataUpd(1, bits.data(), nullptr, -1, nullptr));
    EXPECT_EQ("0/0/1", r.db.Str("select group_concat(State,'/') from (select State from "
                                "tbBATTRTVS where SID=7 and GlobalId>0 order by GlobalId)"));
    EXPECT_EQ(1, r.db.Int("select State from tbSubSysDetail where SID=7"));
    EXPECT_NE(std::string::npos, r.Brief().find("电池告警"));

    // The cells past the three configured read nothing: passed over, the point normal when
    // they are all that is out of limits.
    cells[2].status = 0;
    r.module.SetRecords(0, cells);
    ASSERT_EQ(1, r.Poll());
    std::vector<int32_t> bits2;
    const std::string all = powertest::OutOfLimits(r.h, r.db, 0x403, bits2);
    ASSERT_EQ(1, r.h.DataUpd(all.empty() ? 0 : 1, bits2.data(), nullptr, -1, nullptr));
    EXPECT_EQ("0/0/0", r.db.Str("select group_concat(State,'/') from (select State from "
                                "tbBATTRTVS where SID=7 and GlobalId>0 order by GlobalId)"));
}

// A cell past the first in trouble on a module whose channels hold four cells each, as devsim
// serves it (Variants 0 and 1): the third cell of channel 2 (qxsim::AlarmBattRtvsCell) aged,
// hot on its surface and bulging; the second cell of channel 3 (qxsim::RunawayBattRtvsCell)
// in thermal runaway, overcharged above its voltage row, its sensor module and its surface hot
// and bulging. Only that cell's row is in alarm, beside the channel voltages (string totals
// above their rows' 12.5 V whatever the string does).
TEST(BattRtvs, CellInTroubleReachesTheHost) {
    const struct {
        const char* what;
        void (*fault)(qxsim::BattRtvs&, int, int);
        int channel, cell;
        const char* out;
        const char* states;
    } cases[] = {
        {"aged cell", qxsim::AlarmBattRtvsCell, 1, 2, "Res(41),Tem2(43),Bump(45)",
         "0/0/0/0/0/0/1/0/0/0/0/0/0/0/0/0"},
        {"thermal runaway", qxsim::RunawayBattRtvsCell, 2, 1, "Tem1(57),Tem2(58),Vol(59),Bump(60)",
         "0/0/0/0/0/0/0/0/0/1/0/0/0/0/0/0"},
    };
    for (const auto& c : cases)
        for (int variant : {0, 1}) {
            RtvsRig r(0x04040404, variant);
            r.module.SetStepped(variant == 0);
            c.fault(r.module, c.channel, c.cell);
            ASSERT_EQ(1, r.Poll()) << c.what << " " << variant;
            std::vector<int32_t> bits;
            EXPECT_EQ(std::string("TV0(7),TV1(8),TV2(9),TV3(10),") + c.out,
                      powertest::OutOfLimits(r.h, r.db, 0x403, bits))
                << c.what << " " << variant;
            ASSERT_EQ(1, r.h.DataUpd(1, bits.data(), nullptr, -1, nullptr)) << c.what << " " << variant;
            EXPECT_EQ(c.states, r.db.Str("select group_concat(State,'/') from (select State from "
                                         "tbBATTRTVS where SID=7 and GlobalId>0 order by GlobalId)"))
                << c.what << " " << variant;
            EXPECT_NE(std::string::npos, r.Brief().find("电池告警")) << c.what << " " << variant;
        }
}

// The module in trouble (qxsim::AlarmBattRtvs) polled as the host polls: both strings
// discharging beyond the module currents' rows; with its channels configured, the first cell
// too (aged, hot and bulging: the host checks the cell rows on cell 0) and the channel
// voltages, which lie above their rows' 12.5 V whatever the string does.
TEST(BattRtvs, ModuleInTroubleReachesTheHost) {
    const std::string alarms = "电流1:告警,电流2:告警,通道1电压:告警,通道2电压:告警,通道3电压:告警,通道4电压:告警";
    const struct {
        int ext1;
        const char* out;
        std::string brief;
    } cases[] = {
        {0, "TI0(5),TI1(6)", "电流1:告警,电流2:告警"},
        {0x04040404, "TI0(5),TI1(6),TV0(7),TV1(8),TV2(9),TV3(10),Res(11),Tem2(13),Bump(15)",
         alarms + ",电池告警"},
    };
    for (const auto& c : cases) {
        RtvsRig r(c.ext1);
        qxsim::AlarmBattRtvs(r.module, 1);
        ASSERT_EQ(1, r.Poll()) << c.ext1;
        std::vector<int32_t> bits;
        const std::string out = powertest::OutOfLimits(r.h, r.db, 0x403, bits, 25);
        EXPECT_EQ(c.out, out) << c.ext1;
        ASSERT_EQ(1, r.h.DataUpd(out.empty() ? 0 : 1, bits.data(), nullptr, -1, nullptr)) << c.ext1;
        EXPECT_EQ(::Hex(c.brief), ::Hex(r.Brief())) << c.ext1;
        EXPECT_EQ(1, r.db.Int("select State from tbSubSysDetail where SID=7")) << c.ext1;
    }
}

}  // namespace
