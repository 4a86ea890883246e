// A request of a UPS poll that may go unanswered without failing the poll (the flag reads of
// the Link and IPGuard units, the Smart's status query answered "NA", the East's "G1" and
// "G3", the default handler's "Q2"): its fields keep what that point's last answer gave, so
// that a lost reply neither clears an alarm nor raises one; a point it has never answered
// passes them over; and no point ever shows another point's figures. Two points of one
// handler, each with its own unit, through the host's limit check and DataUpd.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Limits.h"
#include "ModbusSlave.h"
#include "PointItem.h"
#include "Q1Ups.h"
#include "ScriptChannel.h"
#include "SingleUps.h"
#include "SleepLog.h"
#include "TestDb.h"
#include "UpsModbusMaps.h"
#include "gtest/gtest.h"
#include "ups/SMUps.h"
#include "ups/SMUpsEast.h"
#include "ups/SMUpsIPGuard.h"
#include "ups/SMUpsLink.h"
#include "ups/SMUpsSmart.h"

using qxtest::Bytes;

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new qxtest::RecordSleeps);

// One unit behind the shared channel: the point's responder and whether its optional request
// is refused (exception, or silence where `silent`).
using Serve = std::function<Bytes(const Bytes& req, bool fault, bool refuse)>;

int Sid(qxhost::PointItem& p) { return static_cast<tagSMItem*>(p)->SID; }

// A handler with its rows registered, two points (SID 41 and 42) on one channel.
struct Site {
    Site(CSMUpsTbUps* handler) : h(handler), a(41, handler->GetType()), b(42, handler->GetType()) {
        h->SetDb(&db, 0);
        h->SetDb(&hist, 1);
        h->RegDb(&db, 0);
        rows = qxhost::LoadLimits(db, h->GetType());
        for (qxhost::PointItem* p : {&a, &b}) {
            p->Name("UPS").Port(3).Addr(1).Ser(&ch);
            EXPECT_EQ(1, h->ChkDb(*p));
            db.Run("insert into tbSubSysDetail(SID,Type,State) values(" + std::to_string(Sid(*p)) +
                   "," + std::to_string(h->GetType()) + ",-1)");
        }
    }
    // One poll of a point as the host runs it: the exchange, the limit check, the store.
    // Returns the point's state row.
    int Poll(qxhost::PointItem& p, const std::function<Bytes(const Bytes&)>& unit) {
        ch.SetResponder(unit);
        h->DoItem(p, 0);
        const int got = h->DataGet(&ch, 1, 0);
        EXPECT_EQ(1, got) << "the poll stands";
        std::vector<int32_t> bits;
        const int out = qxhost::CheckLimits(rows, h->DataSize(),
                                            [this](int f) { return h->DataVal(f); }, bits);
        EXPECT_EQ(1, h->DataUpd(out ? 1 : 0, got ? bits.data() : nullptr, nullptr, -1, &hist));
        return db.Int("select State from tbSubSysDetail where SID=" + std::to_string(Sid(p)));
    }
    std::string Stored(qxhost::PointItem& p, const std::string& col) {
        return db.Str("select " + col + " from tbUps where SID=" + std::to_string(Sid(p)));
    }

    TestDb db, hist;
    std::unique_ptr<CSMUpsTbUps> h;
    std::vector<qxhost::LimitRow> rows;
    qxtest::ScriptChannel ch;
    qxhost::PointItem a, b;
};

// A Modbus exception reply of unit 1 to function fn.
Bytes Exception(uint8_t fn) {
    Bytes f = {0x01, (uint8_t)(fn | 0x80), 0x02};
    const uint16_t crc = qxsim::ModbusSlave::Crc16(f.data(), f.size());
    f.push_back((uint8_t)crc);
    f.push_back((uint8_t)(crc >> 8));
    return f;
}

// A Link unit: sound readings; with `fault` its charger has failed (b0); with `refuse` it
// refuses the read of the alarm word (register 0).
Bytes LinkUnit(const Bytes& req, bool fault, bool refuse) {
    qxsim::ModbusSlave s(1);
    qxsim::SetLinkUps(s, qxsim::LinkUps());
    s.SetHolding(0, fault ? 0x0400 : 0);
    if (refuse && req.size() >= 4 && req[1] == 3 && req[2] == 0 && req[3] == 0) return Exception(3);
    return s.HandleRtu(req.data(), req.size()).bytes;
}

// An IPGuard unit: sound readings; with `fault` input 17 (b0, over-temperature) set; with
// `refuse` it does not answer the read of its inputs.
Bytes IpGuardUnit(const Bytes& req, bool fault, bool refuse) {
    qxsim::ModbusSlave s(1);
    qxsim::UpsReadings u;
    u.vin1 = u.vin2 = u.vin3 = u.vout = 2300;
    u.fin = u.fout = 500;
    u.vbatt = 2720;
    u.pbatt = 1000;
    bool inputs[21] = {};
    inputs[0] = fault;
    qxsim::SetUpsIpGuard(s, u, inputs);
    if (refuse && req.size() >= 2 && req[1] == 2) return Bytes();
    return s.HandleRtu(req.data(), req.size()).bytes;
}

// A Smart unit: sound; with `fault` its battery low (status 48: b6 beside b3, on line); with
// `refuse` it answers the status query "NA", a reading it does not have.
Bytes SmartUnit(const Bytes& req, bool fault, bool refuse) {
    qxsim::SmartUps dev;
    dev.SetAnswer('Q', refuse ? "NA" : fault ? "48" : "08");
    qxsim::Reply reply;
    if (!dev.AsResponder()(req, qxsim::Fault::None, reply)) return Bytes();
    return reply.data;
}

struct FlagCase {
    const char* what;
    std::function<CSMUpsTbUps*()> make;
    Serve unit;
    const char* flag;  // the column of the fault flag
};

const FlagCase kFlagCases[] = {
    {"Link", [] { return new CSMUpsLink; }, LinkUnit, "b0"},
    {"IPGuard", [] { return new CSMUpsIPGuard; }, IpGuardUnit, "b0"},
    {"Smart", [] { return new CSMUpsSmart; }, SmartUnit, "b6"},
};

}  // namespace

TEST(UpsKeptFields, ARefusedFlagReadKeepsThePointsAlarmAndNoOtherPointsFlags) {
    for (const FlagCase& c : kFlagCases) {
        SCOPED_TRACE(c.what);
        Site s(c.make());
        auto unit = [&c](bool fault, bool refuse) {
            return [&c, fault, refuse](const Bytes& req) { return c.unit(req, fault, refuse); };
        };
        // Point A in alarm on its flag, its flag read answered.
        ASSERT_EQ(1, s.Poll(s.a, unit(true, false)));
        ASSERT_EQ("1", s.Stored(s.a, c.flag));
        // Point B, sound, whose unit has never answered the flag read: nothing of A's.
        EXPECT_EQ(0, s.Poll(s.b, unit(false, true)));
        EXPECT_EQ("0", s.Stored(s.b, c.flag));
        // A again, its flag read refused: still in alarm on that flag.
        EXPECT_EQ(1, s.Poll(s.a, unit(true, true)));
        EXPECT_EQ("1", s.Stored(s.a, c.flag));
        // B answers, sound; A's lost reply still changes nothing, even with its unit's
        // fault cleared meanwhile (the reply that would tell it never came).
        EXPECT_EQ(0, s.Poll(s.b, unit(false, false)));
        EXPECT_EQ(1, s.Poll(s.a, unit(false, true)));
        EXPECT_EQ("1", s.Stored(s.a, c.flag));
        // Its next answer clears it.
        EXPECT_EQ(0, s.Poll(s.a, unit(false, false)));
        EXPECT_EQ("0", s.Stored(s.a, c.flag));
        // And a sound point whose read is then refused stays sound.
        EXPECT_EQ(0, s.Poll(s.a, unit(true, true)));
        EXPECT_EQ("0", s.Stored(s.a, c.flag));
    }
}

TEST(UpsKeptFields, FlagsNeverReadForAPointArePassedOver) {
    // Whatever a site's limits make of a flag never read, its 0 raises no alarm, and its
    // display key shows no value.
    for (const FlagCase& c : kFlagCases) {
        SCOPED_TRACE(c.what);
        Site s(c.make());
        s.ch.SetResponder([&c](const Bytes& req) { return c.unit(req, false, true); });
        s.h->DoItem(s.b, 0);
        ASSERT_EQ(1, s.h->DataGet(&s.ch, 1, 0));
        int bits[2] = {1 << (kUpsB0 - 1), 0};
        ASSERT_EQ(1, s.h->DataUpd(1, bits, nullptr, -1, nullptr));
        EXPECT_EQ(0, s.db.Int("select State from tbSubSysDetail where SID=42"));
        char key[16] = ".B0";
        EXPECT_EQ(-1, s.h->VarEval(key));
        // Once read, the same bit is an alarm, and shown.
        s.ch.SetResponder([&c](const Bytes& req) { return c.unit(req, false, false); });
        ASSERT_EQ(1, s.h->DataGet(&s.ch, 1, 0));
        ASSERT_EQ(1, s.h->DataUpd(1, bits, nullptr, -1, nullptr));
        EXPECT_EQ(1, s.db.Int("select State from tbSubSysDetail where SID=42"));
        EXPECT_EQ(1, s.h->VarEval(key));
        EXPECT_STREQ("0", key);
    }
}

namespace {

// An East unit: its Q1 status and F/I answers, G1 and G3 when `answers`, its battery at
// `pbatt` per cent.
std::function<Bytes(const Bytes&)> EastUnit(bool answers, double pbatt) {
    return [answers, pbatt](const Bytes& req) {
        qxsim::Q1Ups dev(qxsim::Q1Ups::kEast);
        qxsim::EastFigures f;
        f.pbatt = pbatt;
        f.vin2 = pbatt > 50 ? 231.0 : 228.0;
        qxsim::SetEastUps(dev, f);
        if (!answers) {
            dev.replies.erase("G1");
            dev.replies["G3"] = "!000 231.0\r";  // too short
        }
        const std::string out = dev.Feed(std::string(req.begin(), req.end()));
        return Bytes(out.begin(), out.end());
    };
}

}  // namespace

TEST(UpsKeptFields, EastBatteryAndPhaseFiguresAreThePointsOwn) {
    Site s(new CSMUpsEast);
    const std::string cols = "Pbatt||'|'||Vin2";
    // A's unit answers G1 and G3.
    EXPECT_EQ(0, s.Poll(s.a, EastUnit(true, 95.0)));
    ASSERT_EQ("950|2310", s.Stored(s.a, cols));
    // B's never does: neither A's battery nor A's phases, and no battery capacity shown.
    EXPECT_EQ(0, s.Poll(s.b, EastUnit(false, 40.0)));
    EXPECT_EQ(0, s.h->DataVal(kUpsPbatt));
    EXPECT_EQ(0, s.h->DataVal(kUpsVin2));
    EXPECT_EQ("0|0", s.Stored(s.b, cols));
    char key[16] = ".Pbatt";
    EXPECT_EQ(-1, s.h->VarEval(key));
    // A's G1 and G3 go unanswered: its own last figures.
    EXPECT_EQ(0, s.Poll(s.a, EastUnit(false, 95.0)));
    EXPECT_EQ("950|2310", s.Stored(s.a, cols));
    EXPECT_EQ(3, s.h->VarEval(key));
    EXPECT_STREQ("950", key);
    // B answers at last, then not: B's own.
    EXPECT_EQ(0, s.Poll(s.b, EastUnit(true, 40.0)));
    EXPECT_EQ(0, s.Poll(s.a, EastUnit(false, 95.0)));
    EXPECT_EQ(0, s.Poll(s.b, EastUnit(false, 40.0)));
    EXPECT_EQ("400|2280", s.Stored(s.b, cols));
    EXPECT_EQ("950|2310", s.Stored(s.a, cols));
}

namespace {

// A unit of the default handler: its status and F/I answers, and `q2` (null: silence) to Q2.
std::function<Bytes(const Bytes&)> Q1Unit(const char* q2) {
    return [q2](const Bytes& req) {
        qxsim::Q1Ups dev(qxsim::Q1Ups::kDefault);
        if (q2) dev.replies["Q2"] = q2;
        else dev.replies.erase("Q2");
        const std::string out = dev.Feed(std::string(req.begin(), req.end()));
        return Bytes(out.begin(), out.end());
    };
}

}  // namespace

TEST(UpsKeptFields, DefaultHandlerPhaseVoltagesAreThePointsOwn) {
    Site s(new CSMUps);
    const std::string cols = "Vin2||'|'||Vin3";
    EXPECT_EQ(0, s.Poll(s.a, Q1Unit("(230.0 231.5 232.0\r")));
    ASSERT_EQ("2315|2320", s.Stored(s.a, cols));
    // B's unit never answers Q2: none of A's voltages.
    EXPECT_EQ(0, s.Poll(s.b, Q1Unit(nullptr)));
    EXPECT_EQ("0|0", s.Stored(s.b, cols));
    // A's Q2 goes unanswered: its own last voltages, not a phase lost.
    EXPECT_EQ(0, s.Poll(s.a, Q1Unit(nullptr)));
    EXPECT_EQ("2315|2320", s.Stored(s.a, cols));
    // B answers once, then not; A still its own.
    EXPECT_EQ(0, s.Poll(s.b, Q1Unit("(229.8 228.7 229.1\r")));
    EXPECT_EQ(0, s.Poll(s.b, Q1Unit(nullptr)));
    EXPECT_EQ("2287|2291", s.Stored(s.b, cols));
    EXPECT_EQ(0, s.Poll(s.a, Q1Unit("(230.0 230.9 231.2\r")));
    EXPECT_EQ("2309|2312", s.Stored(s.a, cols));
}
