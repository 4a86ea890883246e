// A sound UPS on mains, as the operator sees it: the simulated unit's realistic reply polled
// by its handler, the host's limit check over the type's rows, and the stored row. Each
// stored integer divided by its row's divisor is the reading in the row's unit, the summary
// shows that reading in that unit (volts, hertz), and nothing is out of limits. A unit whose
// poll leaves fields with a row unread is in alarm only on the fields it reads.
#include <math.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CaseName.h"
#include "GbkText.h"
#include "IIIUps.h"
#include "Limits.h"
#include "ModbusSlave.h"
#include "PointItem.h"
#include "Q1Ups.h"
#include "ScriptChannel.h"
#include "SingleUps.h"
#include "SleepLog.h"
#include "TestDb.h"
#include "Ups9EBlock.h"
#include "UpsModbusMaps.h"
#include "YdtDevice.h"
#include "YdtUps.h"
#include "gtest/gtest.h"
#include "ups/SMUPS9EModbus.h"
#include "ups/SMUps.h"
#include "ups/SMUpsAHP.h"
#include "ups/SMUpsAPM150.h"
#include "ups/SMUpsApcMegGalaxy5000.h"
#include "ups/SMUpsEast.h"
#include "ups/SMUpsEmerson.h"
#include "ups/SMUpsGX.h"
#include "ups/SMUpsGXE.h"
#include "ups/SMUpsGXGD.h"
#include "ups/SMUpsHR7000.h"
#include "ups/SMUpsHTxx.h"
#include "ups/SMUpsHipulseUSeries.h"
#include "ups/SMUpsIII.h"
#include "ups/SMUpsIPGuard.h"
#include "ups/SMUpsITrustAdapt.h"
#include "ups/SMUpsLink.h"
#include "ups/SMUpsSANTAK.h"
#include "ups/SMUpsSentry.h"
#include "ups/SMUpsSymmetra.h"

using qxtest::Bytes;
using qxtest::Gbk;

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new qxtest::RecordSleeps);

// The unit behind the channel; what is returned keeps the device model alive.
using Serve = std::function<std::shared_ptr<void>(qxtest::ScriptChannel&)>;

// A Modbus unit 1, its registers laid by `lay`.
Serve ModbusModel(const std::function<void(qxsim::ModbusSlave&)>& lay) {
    return [lay](qxtest::ScriptChannel& ch) {
        auto slave = std::make_shared<qxsim::ModbusSlave>(1);
        lay(*slave);
        ch.SetResponder([slave](const Bytes& req) { return slave->HandleRtu(req.data(), req.size()).bytes; });
        return std::shared_ptr<void>(slave);
    };
}

// A single-phase Modbus UPS at 220 V, 50 Hz, its registers laid by `lay`.
Serve ModbusUnit(void (*lay)(qxsim::ModbusSlave&, const qxsim::UpsReadings&)) {
    return ModbusModel([lay](qxsim::ModbusSlave& slave) {
        qxsim::UpsReadings u;
        u.vin1 = 2200, u.vin2 = 2210, u.vin3 = 2190, u.fin = 500;
        u.vout = u.v2 = u.v3 = 2200, u.fout = 500;
        u.aout = u.aed = u.v4 = 120;
        u.vbatt = 2720, u.pbatt = 1000, u.mbatt = 300, u.tem = 250;
        lay(slave, u);
    });
}
void LayGx(qxsim::ModbusSlave& s, const qxsim::UpsReadings& u) { qxsim::SetUpsGx(s, u); }
void LayHr7000(qxsim::ModbusSlave& s, const qxsim::UpsReadings& u) { qxsim::SetUpsHr7000(s, u); }

// A YD/T 1363 unit at address 1 with the simulator's figures of its model.
template <class Figures, void (*Set)(qxsim::YdtDevice&, const Figures&)>
Serve YdtUnit(int cid1 = 0x2A, int ver = 0x21) {
    return [cid1, ver](qxtest::ScriptChannel& ch) {
        auto dev = std::make_shared<qxsim::YdtDevice>(1, cid1, ver);
        Set(*dev, Figures());
        ch.SetResponder([dev](const Bytes& req) { return dev->Handle(req); });
        return std::shared_ptr<void>(dev);
    };
}

// The iTrust TV and NX: the APM150's replies at the columns of a nonzero Variant.
void LayITrust(qxsim::YdtDevice& d, const qxsim::ApmFigures& f) { qxsim::SetApm150(d, f, false); }
// An APM150 of Variant 0: its replies at that Variant's columns.
void LayApm150(qxsim::YdtDevice& d, const qxsim::ApmFigures& f) { qxsim::SetApm150(d, f, true); }

// The East on mains at rest, its beeper enabled as a sound unit's is.
std::shared_ptr<void> EastUnit(qxtest::ScriptChannel& ch) {
    auto ups = std::make_shared<qxsim::Q1Ups>(qxsim::Q1Ups::kEast);
    qxsim::SetEastUps(*ups, qxsim::EastFigures());
    ch.SetResponder([ups](const Bytes& req) {
        const std::string out = ups->Feed(std::string(req.begin(), req.end()));
        return Bytes(out.begin(), out.end());
    });
    return ups;
}

std::shared_ptr<void> IIIUnit(qxtest::ScriptChannel& ch) {
    auto ups = std::make_shared<qxsim::IIIUps>(1);
    ch.SetResponder([ups](const Bytes& req) { return ups->Answer(req); });
    return ups;
}

std::shared_ptr<void> SentryUnit(qxtest::ScriptChannel& ch) {
    auto ups = std::make_shared<qxsim::SentryUps>();
    qxsim::Responder answer = ups->AsResponder();
    ch.SetResponder([answer](const Bytes& req) {
        qxsim::Reply reply;
        return answer(req, qxsim::Fault::None, reply) ? reply.data : Bytes();
    });
    return ups;
}

// A unit of the Q1 family (its dialect's replies), the replies laid by `lay`.
Serve Q1Unit(qxsim::Q1Ups::Dialect d, const std::function<void(qxsim::Q1Ups&)>& lay) {
    return [d, lay](qxtest::ScriptChannel& ch) {
        auto ups = std::make_shared<qxsim::Q1Ups>(d);
        lay(*ups);
        ch.SetResponder([ups](const Bytes& req) {
            const std::string out = ups->Feed(std::string(req.begin(), req.end()));
            return Bytes(out.begin(), out.end());
        });
        return std::shared_ptr<void>(ups);
    };
}
// The default handler's unit at rest, its beeper enabled (the Q1 and Q6 status, QGS).
Serve Q1AtRest() {
    return Q1Unit(qxsim::Q1Ups::kDefault, [](qxsim::Q1Ups& u) {
        u.replies["Q1"] = u.replies["Q6"] = qxsim::Q1Status().Text();
        u.replies["QGS"] = qxsim::QgsStatus().Text();
    });
}
// A SANTAK unit at rest in the form of its Variant.
Serve SantakAtRest(int variant) {
    return Q1Unit(qxsim::Q1Ups::kSantak, [variant](qxsim::Q1Ups& u) {
        u.replies.clear();
        qxsim::SetSantakUps(u, qxsim::SantakStatus(), variant);
    });
}
// A GXGD unit at rest (an online unit, its beeper enabled: the reply of its description).
Serve GxgdAtRest() { return Q1Unit(qxsim::Q1Ups::kGxgd, [](qxsim::Q1Ups&) {}); }

// One stored value: its column (field `fld`), the integer stored, and the reading it is in
// the unit of its row (NAN for a field without a row).
struct Stored {
    const char* column;
    int fld;
    int value;
    double reading;
};

struct Case {
    const char* name;
    int type;
    int variant;
    const char* table;
    std::function<std::unique_ptr<CSMBase>()> make;
    Serve serve;
    std::vector<Stored> stored;
    const char* brief;  // UTF-8
};

template <class H>
std::function<std::unique_ptr<CSMBase>()> Make() {
    return [] { return std::unique_ptr<CSMBase>(new H); };
}

const Case kCases[] = {
    // The Q1 family: its beeper enabled is a setting, no fault; the GXGD's hundredths are kept
    // in the family's tenths. SANTAK sends its currents, the Q6 and Q3GS frequency and its
    // capacity in whole units.
    {"Q1 Variant 0", 0x300, 0, "tbUps", Make<CSMUps>(), Q1AtRest(),
     {{"Vin1", 1, 2300, 230.0}, {"Vout", 5, 2295, 229.5}, {"Fin", 4, 500, 50.0},
      {"Fout", 7, 500, 50.0}, {"Aout", 6, 120, 12.0}, {"b0", 18, 1, 1.0},
      {"Vbatt", 19, 23, 2.3}},
     "输入电压:230.0V, 输出电压:229.5V, 输出负载:12%"},
    {"Q1 Variant 1", 0x300, 1, "tbUps", Make<CSMUps>(), Q1AtRest(),
     {{"Vin1", 1, 2300, 230.0}, {"b0", 18, 1, 1.0}}, "输入电压:230.0V, 输出电压:229.5V, 输出负载:12%"},
    {"Q1 Variant 2", 0x300, 2, "tbUps", Make<CSMUps>(), Q1AtRest(),
     {{"Vin1", 1, 2310, 231.0}, {"Fin", 4, 501, 50.1}, {"Vout", 5, 2290, 229.0},
      {"Fout", 7, 500, 50.0}, {"Aout", 6, 150, 15.0}, {"b0", 18, 1, 1.0}},
     "输入电压:231.0V, 输出电压:229.0V, 输出负载:15%"},
    {"Q1 Variant 3", 0x300, 3, "tbUps", Make<CSMUps>(), Q1AtRest(),
     {{"Vin1", 1, 2300, 230.0}, {"b0", 18, 1, 1.0}}, "输入电压:230.0V, 输出电压:229.5V, 输出负载:12%"},
    {"SANTAK Variant 0", 0x304, 0, "tbUps", Make<CSMUpsSANTAK>(), SantakAtRest(0),
     {{"Vin1", 1, 2200, 220.0}, {"Vout", 5, 2200, 220.0}, {"Aout", 6, 120, 12.0},
      {"Fout", 7, 500, 50.0}, {"Pbatt", 20, 1000, 100.0}, {"b0", 18, 1, 1.0}},
     "输入电压1:220.0V,输入电压2:221.0V,输入电压3:219.0V"},
    {"SANTAK Variant 1", 0x304, 1, "tbUps", Make<CSMUpsSANTAK>(), SantakAtRest(1),
     {{"Vin1", 1, 2200, 220.0}, {"Fin", 4, 500, 50.0}, {"Aout", 6, 120, 12.0},
      {"Fout", 7, 500, 50.0}, {"Pbatt", 20, 1000, 100.0}, {"b0", 18, 1, 1.0}},
     "输入电压1:220.0V,输入电压2:221.0V,输入电压3:219.0V"},
    {"SANTAK Variant 2", 0x304, 2, "tbUps", Make<CSMUpsSANTAK>(), SantakAtRest(2),
     {{"Vin1", 1, 2200, 220.0}, {"Fin", 4, 500, 50.0}, {"Fout", 7, 500, 50.0},
      {"Vbatt", 19, 2724, 272.4}, {"b0", 18, 1, 1.0}},
     "输入电压1:220.0V,输入电压2:221.0V,输入电压3:219.0V"},
    {"SANTAK Variant 3", 0x304, 3, "tbUps", Make<CSMUpsSANTAK>(), SantakAtRest(3),
     {{"Vin1", 1, 2200, 220.0}, {"Aout", 6, 120, 12.0}, {"Fout", 7, 500, 50.0},
      {"Pbatt", 20, 1000, 100.0}, {"b0", 18, 1, 1.0}},
     "输入电压1:220.0V,输入电压2:221.0V,输入电压3:219.0V"},
    {"SANTAK Variant 4", 0x304, 4, "tbUps", Make<CSMUpsSANTAK>(), SantakAtRest(4),
     {{"Vin1", 1, 2200, 220.0}, {"Vbatt", 19, 2724, 272.4}},
     "输入电压1:220.0V,输入电压2:221.0V,输入电压3:219.0V"},
    {"GXGD", 0x310, 0, "tbUps", Make<CSMUpsGXGD>(), GxgdAtRest(),
     {{"Vin1", 1, 2300, 230.0}, {"Vout", 5, 2300, 230.0}, {"Fin", 4, 500, 50.0},
      {"Aout", 6, 120, 12.0}, {"b0", 18, 1, 1.0}},
     "输入电压:230.0V, 输出电压:230.0V, 输出负载:12%"},
    {"GXGD Variant 1", 0x310, 1, "tbUps", Make<CSMUpsGXGD>(), GxgdAtRest(),
     {{"Vin1", 1, 2300, 230.0}, {"b0", 18, 1, 1.0}}, "输入电压:230.0V, 输出电压:230.0V, 输出负载:12%"},
    {"III", 0x309, 0, "tbUps", Make<CSMUpsIII>(), IIIUnit,
     {{"Vin1", 1, 2200, 220.0}, {"Vin2", 2, 2200, NAN}, {"Vout", 5, 2200, 220.0},
      {"Fout", 7, 500, 50.0}},
     "输入电压1:220.0V,输入电压2:220.0V,输入电压3:220.0V"},
    {"GX", 0x30C, 0, "tbUps", Make<CSMUpsGX>(), ModbusUnit(LayGx),
     {{"Vin1", 1, 2200, 220.0}, {"Fin", 4, 500, 50.0}, {"Fout", 7, 500, 50.0}},
     "输入频率:50.0Hz,输入电压1:220.0V,输入电压2:221.0V,输入电压3:219.0V"},
    {"HR7000", 0x30B, 0, "tbUps", Make<CSMUpsHR7000>(), ModbusUnit(LayHr7000),
     {{"Vin1", 1, 2200, 220.0}, {"Fin", 4, 500, 50.0}, {"Fout", 7, 500, 50.0}},
     "输入频率:50.0Hz,输入电压1:220.0V,输入电压2:221.0V,输入电压3:219.0V"},
    // The output voltages arrive in whole volts.
    {"Sentry", 0x30A, 0, "tbUps", Make<CSMUpsSentry>(), SentryUnit,
     {{"Vout", 5, 2200, 220.0}, {"v2", 28, 2210, NAN}, {"v3", 29, 2190, NAN},
      {"Fout", 7, 500, 50.0}, {"Fin", 4, 500, NAN}},
     "输入频率:50.0Hz,输出电压1:220.0V,输出电压2:221.0V,输出电压3:219.0V"},
    // The bypass voltage is Pout; v2 is the second output phase.
    {"iTrust 5K-10K", 0x311, 4, "tbUps", Make<CSMUpsITrustAdapt>(),
     YdtUnit<qxsim::ITrust5kFigures, qxsim::SetITrust5k>(),
     {{"Vin1", 1, 2201, 220.1}, {"Vout", 5, 2211, 221.1}, {"v2", 28, 2212, 221.2},
      {"Pout", 8, 2190, 219.0}, {"Fin", 4, 499, 49.9}, {"Fed", 26, 501, 50.1}},
     "输入电压:220.1V,输出电压:221.1V,旁路电压:219.0V"},
    // The bypass voltage is Pout; v2 the second output phase. The summary shows the inputs.
    // Their floats are the decimals the unit sent (230.4, not the 230.39999 of the float).
    {"iTrust TV", 0x311, 0, "tbUps", Make<CSMUpsITrustAdapt>(),
     YdtUnit<qxsim::ApmFigures, LayITrust>(0x2A, 0x10),
     {{"Vin1", 1, 2304, 230.4}, {"Pout", 8, 2194, 219.4}, {"v2", 28, 2209, 220.9},
      {"Fin", 4, 498, 49.8}, {"Fed", 26, 501, 50.1}, {"Fout", 7, 501, 50.1}},
     "输入电压1:230.4V,输入电压2:231.2V,输入电压3:229.7V"},
    // Its summary is the alarm text alone; the beeper enabled (b0) is a setting.
    {"East", 0x306, 0, "tbUps", Make<CSMUpsEast>(), EastUnit,
     {{"Vin1", 1, 2300, 230.0}, {"Vout", 5, 2295, 229.5}, {"Fin", 4, 500, 50.0},
      {"Pbatt", 20, 950, 95.0}, {"Vin2", 2, 2310, NAN}, {"b0", 18, 1, 1.0}},
     ""},
    {"GXE", 0x314, 0, "tbUpsGXE", Make<CSMUpsGXE>(), YdtUnit<qxsim::GxeFigures, qxsim::SetGxe>(),
     {{"VinA", 1, 2300, 230.0}, {"VoutA", 4, 2200, 220.0}, {"Pin", 14, 499, 49.9},
      {"Pout", 13, 500, 50.0}, {"IoutA", 8, 1050, 10.5}, {"Lodaout", 17, 4567, NAN}},
     "输入电压:230.0V, 输出电压:220.0V, 输出负载:45.67%"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SoundUps : public ::testing::TestWithParam<Case> {};

// One point (SID 61) of a handler, its rows in db, its unit behind the channel.
struct Point {
    Point(const std::function<std::unique_ptr<CSMBase>()>& make, int type, int variant,
          const Serve& serve)
        : h(make()), unit(serve(ch)), item(61, type), type(type) {
        h->SetDb(&db, 0);
        h->SetDb(&hist, 1);
        h->RegDb(&db, 0);
        item.Name("UPS").Port(1).Addr(1).Variant(variant).Ser(&ch);
    }
    // One poll and the host's limit check of its values: the fields out of limits in
    // outOfLimits, their bits in `bits`.
    void Poll(std::vector<int>& outOfLimits) {
        ASSERT_EQ(1, h->ChkDb(item));
        db.Run("insert into tbSubSysDetail(SID,Type,State) values(61," + std::to_string(type) + ",-1)");
        h->DoItem(item, 0);
        ASSERT_EQ(1, h->DataGet(&ch, 1, 0));
        std::vector<qxhost::LimitRow> out;
        qxhost::CheckLimits(qxhost::LoadLimits(db, type), h->DataSize(),
                            [this](int f) { return h->DataVal(f); }, bits, &out);
        for (const qxhost::LimitRow& r : out) outOfLimits.push_back(r.fld);
    }

    TestDb db, hist;
    qxtest::ScriptChannel ch;
    std::unique_ptr<CSMBase> h;
    std::shared_ptr<void> unit;
    qxhost::PointItem item;
    int type;
    std::vector<int32_t> bits;
};

TEST_P(SoundUps, StoresAndShowsTheReadingOfItsRowsWithoutAlarm) {
    const Case& c = GetParam();
    Point p(c.make, c.type, c.variant, c.serve);
    TestDb& db = p.db;
    TestDb& hist = p.hist;
    CSMBase* h = p.h.get();
    std::vector<int> out;
    ASSERT_NO_FATAL_FAILURE(p.Poll(out));
    EXPECT_EQ(std::vector<int>(), out) << "a sound unit is in alarm";
    ASSERT_EQ(1, h->DataUpd(0, p.bits.data(), nullptr, -1, &hist));

    const std::string row = std::string(" from ") + c.table + " where SID=61";
    for (const Stored& s : c.stored) {
        EXPECT_EQ(s.value, h->DataVal(s.fld)) << s.column;
        EXPECT_EQ(s.value, db.Int(std::string("select ") + s.column + row)) << s.column;
        EXPECT_EQ(s.value, hist.Int(std::string("select ") + s.column + row)) << s.column;
        const std::string def = " from tbSMDef where Type=" + std::to_string(c.type) +
                                " and Fld=" + std::to_string(s.fld);
        if (isnan(s.reading)) continue;
        const long long ratio = db.Int("select Ratio" + def);
        ASSERT_GT(ratio, 0) << s.column << ": no row";
        EXPECT_DOUBLE_EQ(s.reading, (double)s.value / (double)ratio) << s.column << " / " << ratio;
    }
    EXPECT_EQ(Hex(Gbk(c.brief)), Hex(db.Str("select Brief from tbSMBrief where SID=61")))
        << qxtest::Utf8(db.Str("select Brief from tbSMBrief where SID=61"));
    EXPECT_EQ(0, db.Int("select State" + row));
    EXPECT_EQ(0, db.Int("select State from tbSubSysDetail where SID=61"));
    EXPECT_EQ(0, db.Failures()) << db.Error();
    EXPECT_EQ(0, hist.Failures()) << hist.Error();
}

INSTANTIATE_TEST_SUITE_P(Handlers, SoundUps, ::testing::ValuesIn(kCases), CaseName());

// ---------------------------------------------------------------- fields a poll does not read

// A 9E at 230 V on mains with its battery voltage and capacity (in the units of its path).
qxsim::UpsReadings NineE(uint16_t vbatt, uint16_t pbatt) {
    qxsim::UpsReadings u;
    u.vin1 = u.vin2 = u.vin3 = u.vout = u.v2 = u.v3 = 2300;
    u.aout = u.aed = u.v4 = 120;
    u.vbatt = vbatt, u.pbatt = pbatt, u.mbatt = 300;
    return u;
}

Serve NineEBlock() {
    return [](qxtest::ScriptChannel& ch) {
        auto ups = std::make_shared<qxsim::Ups9EBlock>();
        qxsim::UpsReadings u = NineE(218, 0);  // volts and hertz on this protocol
        u.fin = u.fout = 50;
        ups->SetReadings(u, 0);
        ch.SetResponder([ups](const Bytes& req) { return ups->Answer(req); });
        return std::shared_ptr<void>(ups);
    };
}

// A 9E on Modbus with its battery at `pbatt` tenths of a percent.
Serve NineEModbus(uint16_t pbatt) {
    return ModbusModel([pbatt](qxsim::ModbusSlave& slave) {
        qxsim::UpsReadings u = NineE(2184, pbatt);
        u.fin = u.fout = 500;
        qxsim::SetUps9E(slave, u, 0);
    });
}

struct UnreadCase {
    const char* name;
    int type;
    int variant;
    std::function<std::unique_ptr<CSMBase>()> make;
    Serve serve;
    std::vector<int> outOfLimits;  // the fields the host finds out of limits
    int state;
    const char* alarms;  // the summary's alarm text (UTF-8), "" for none
};

// A unit whose poll leaves fields with a row unread: the host finds their 0 out of limits, but
// the state and the summary's alarm captions pass over them and follow the fields read.
TEST(UnreadFields, StateAndAlarmCaptionsFollowTheFieldsThePollReads) {
    const UnreadCase cases[] = {
        // The YD/T poll reads no output frequency, temperature or battery voltage.
        {"AHP YD/T", 0x313, 2, Make<CSMUpsAHP>(), YdtUnit<qxsim::AhpYdtFigures, qxsim::SetAhpYdt>(0x40, 0x21),
         {7, 9, 19}, 0, ""},
        // The Modbus poll reads the battery voltage: 272.0 V lies above its row's 235.0 V.
        {"AHP Modbus", 0x313, 0, Make<CSMUpsAHP>(),
         ModbusModel([](qxsim::ModbusSlave& s) { qxsim::SetAhpUps(s, qxsim::AhpUpsRegs()); }), {19}, 1, "告警:电池电压"},
        // The block protocol carries no battery capacity; on Modbus a low battery alarms.
        {"9E block", 0x312, 1, Make<CSMUPS9EModbus>(), NineEBlock(), {20}, 0, ""},
        {"9E Modbus", 0x312, 0, Make<CSMUPS9EModbus>(), NineEModbus(200), {20}, 1, "告警:电池容量"},
        // The iTrust NX reads no bypass voltage, the demonstration path nothing at all.
        {"iTrust NX", 0x311, 2, Make<CSMUpsITrustAdapt>(),
         YdtUnit<qxsim::ApmFigures, LayITrust>(0x2A, 0x10), {8}, 0, ""},
        {"iTrust Test", 0x311, 3, Make<CSMUpsITrustAdapt>(),
         YdtUnit<qxsim::ApmFigures, LayITrust>(0x2A, 0x10), {8}, 0, ""},
        // No battery temperature: the battery rows alone alarm.
        {"Hipulse", 0x31A, 0, Make<CSMUpsHipulseUSeries>(),
         YdtUnit<qxsim::HipulseUps, qxsim::SetHipulseUps>(0x2A, 0x11), {22, 40, 42}, 1,
         "告警:电池电压 电池剩于时间"},
    };
    for (const UnreadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Point p(c.make, c.type, c.variant, c.serve);
        std::vector<int> out;
        ASSERT_NO_FATAL_FAILURE(p.Poll(out));
        EXPECT_EQ(c.outOfLimits, out);
        TestDb& db = p.db;
        ASSERT_EQ(1, p.h->DataUpd(out.empty() ? 0 : 1, p.bits.data(), nullptr, -1, nullptr));
        EXPECT_EQ(c.state, db.Int("select State from tbSubSysDetail where SID=61"));
        const std::string brief = db.Str("select Brief from tbSMBrief where SID=61");
        const size_t at = brief.find(Gbk("告警:"));
        EXPECT_EQ(Hex(Gbk(c.alarms)), Hex(at == std::string::npos ? std::string() : brief.substr(at)))
            << qxtest::Utf8(brief);
        EXPECT_EQ(0, db.Failures()) << db.Error();
    }
}

// A display key shows only a field the point's poll reads: one its protocol or path does not
// carry (never decoded, a rating never asked, a text no reply holds) gives no text (-1), never
// its 0 or an empty text.
TEST(UnreadFields, DisplayKeysShowOnlyFieldsThePollReads) {
    struct KeyCase {
        const char* name;
        int type;
        int variant;
        std::function<std::unique_ptr<CSMBase>()> make;
        Serve serve;
        std::vector<const char*> hidden, shown;
    };
    // Readings of the IPGuard and the HTxx at rest, no input or state set.
    static const bool kNoInputs[21] = {};
    qxsim::UpsReadings ipg;
    ipg.vin1 = ipg.vin2 = ipg.vin3 = ipg.vout = 2200, ipg.fin = ipg.fout = 500, ipg.aout = 120;
    ipg.vbatt = 2720, ipg.pbatt = 1000, ipg.mbatt = 300, ipg.tem = 250;
    qxsim::UpsExReadings htxx;
    for (int i = 0; i < 3; i++) htxx.vin[i] = htxx.vout[i] = 220, htxx.fin[i] = htxx.fout[i] = 500;
    htxx.vbatt = 272, htxx.tem = 25, htxx.mbatt = 45, htxx.pbatt = 100;
    const KeyCase cases[] = {
        // The block protocol carries no battery capacity and no bypass flags b6, b5, b4;
        // neither protocol the load, the temperature, a rating, v1 or a text, nor a status.
        {"9E block", 0x312, 1, Make<CSMUPS9EModbus>(), NineEBlock(),
         {".Pbatt", ".B6", ".B5", ".B4", ".status", ".Pout", ".Tem", ".Ved", ".Vfault", ".company"},
         {".B7", ".B3", ".Vbatt", ".Fin"}},
        {"9E Modbus", 0x312, 0, Make<CSMUPS9EModbus>(), NineEModbus(1000),
         {".status", ".Pout", ".Tem", ".Fed", ".Vfault", ".version"}, {".Pbatt", ".B6", ".B4", ".Aed"}},
        // The Link's registers carry no battery capacity, rating, v1 or text.
        {"Link", 0x30F, 0, Make<CSMUpsLink>(),
         ModbusModel([](qxsim::ModbusSlave& s) { qxsim::SetLinkUps(s, qxsim::LinkUps()); }),
         {".Pbatt", ".Ved", ".Fed", ".Vfault", ".company"}, {".Pout", ".Vbatt", ".B7", ".Tem"}},
        // The Symmetra's registers carry no output frequency, load, rating, v1 or text.
        {"Symmetra", 0x307, 0, Make<CSMUpsSymmetra>(),
         ModbusModel([](qxsim::ModbusSlave& s) { qxsim::SetSymmetraUps(s, qxsim::SymmetraUps()); }),
         {".Fout", ".Pout", ".Ved", ".Vdc", ".Vfault", ".mode"}, {".Fin", ".Pbatt", ".Vbatt", ".Aed"}},
        // The IPGuard's registers carry every value but v1, and no text.
        {"IPGuard", 0x305, 0, Make<CSMUpsIPGuard>(),
         ModbusModel([ipg](qxsim::ModbusSlave& s) { qxsim::SetUpsIpGuard(s, ipg, kNoInputs); }),
         {".Vfault", ".company", ".version"}, {".Vin", ".Ved", ".Pout", ".Tem", ".B7"}},
        // The APM150's four requests carry no load, capacity, rating, v1 or text.
        {"APM150", 0x30D, 0, Make<CSMUpsAPM150>(), YdtUnit<qxsim::ApmFigures, LayApm150>(0x2A, 0x10),
         {".Pout", ".Pbatt", ".Ved", ".Fed", ".Vfault", ".company"}, {".Vin", ".Aed", ".Tem", ".B7"}},
        // The NX reads no bypass voltage, frequency or rating; the TV does. No path reads the
        // capacity or a text, and only the 5K-10K v1.
        {"iTrust NX", 0x311, 2, Make<CSMUpsITrustAdapt>(), YdtUnit<qxsim::ApmFigures, LayITrust>(0x2A, 0x10),
         {".Pout", ".Fed", ".Ved", ".Vdc", ".Pbatt", ".Vfault", ".company"}, {".Vin", ".Fin", ".Tem"}},
        {"iTrust TV", 0x311, 1, Make<CSMUpsITrustAdapt>(), YdtUnit<qxsim::ApmFigures, LayITrust>(0x2A, 0x10),
         {".Pbatt", ".VAed", ".Vfault", ".company"}, {".Pout", ".Fed", ".Ved", ".Vdc"}},
        {"iTrust 5K-10K", 0x311, 4, Make<CSMUpsITrustAdapt>(),
         YdtUnit<qxsim::ITrust5kFigures, qxsim::SetITrust5k>(),
         {".Tem", ".Ved", ".Vdc", ".Pbatt", ".mode"}, {".Vfault", ".Pout", ".Fed", ".B7", ".status"}},
        // The demonstration unit shows its fixed values and nothing else.
        {"iTrust Test", 0x311, 3, Make<CSMUpsITrustAdapt>(), YdtUnit<qxsim::ApmFigures, LayITrust>(0x2A, 0x10),
         {".Pout", ".Fed", ".Aout", ".Aed", ".Vbatt", ".B7", ".B0", ".status", ".Pbatt", ".Vfault",
          ".company"},
         {".Vin", ".Fin", ".Vout", ".Tem"}},
        // The AHP's YD/T replies carry no output current of phase B, no b1 and b0 and no
        // status; its registers no v1 and bypass frequency; neither a load, rating or text.
        {"AHP YD/T", 0x313, 2, Make<CSMUpsAHP>(), YdtUnit<qxsim::AhpYdtFigures, qxsim::SetAhpYdt>(0x40, 0x21),
         {".Aed", ".B1", ".B0", ".Fout", ".Tem", ".Vbatt", ".status", ".Pout", ".Pbatt", ".Ved",
          ".company"},
         {".Vin", ".B2", ".Aout", ".Vfault", ".Fed"}},
        {"AHP Modbus", 0x313, 0, Make<CSMUpsAHP>(),
         ModbusModel([](qxsim::ModbusSlave& s) { qxsim::SetAhpUps(s, qxsim::AhpUpsRegs()); }),
         {".Vfault", ".Fed", ".Pout", ".Pbatt", ".Ved", ".company"},
         {".Aed", ".B1", ".B0", ".Tem", ".status"}},
        // The three-phase Modbus and YD/T units: no output power, rating, V1..V4 or text;
        // the Hipulse no battery temperature, capacity or bypass current, the HTxx no bypass.
        {"Galaxy", 0x318, 0, Make<CSMUpsApcMegGalaxy5000>(),
         ModbusModel([](qxsim::ModbusSlave& s) { qxsim::SetGalaxyUps(s, qxsim::GalaxyUps()); }),
         {".Pout1", ".Pout3", ".Ved", ".Fed", ".V1", ".V4", ".company"},
         {".Vin1", ".IB1", ".FB3", ".Tem", ".Pbatt", ".B0", ".status"}},
        {"HTxx", 0x315, 0, Make<CSMUpsHTxx>(),
         ModbusModel([htxx](qxsim::ModbusSlave& s) { qxsim::SetUpsHtxx(s, htxx); }),
         {".VB1", ".IB2", ".FB3", ".Pout1", ".Ved", ".V4", ".mode"},
         {".Vin1", ".Fout1", ".Tem", ".Pbatt", ".B15", ".status"}},
        {"Hipulse", 0x31A, 0, Make<CSMUpsHipulseUSeries>(),
         YdtUnit<qxsim::HipulseUps, qxsim::SetHipulseUps>(0x2A, 0x11),
         {".Tem", ".Pbatt", ".IB1", ".Pout2", ".Ved", ".V1", ".version"},
         {".Vin1", ".VB1", ".FB1", ".Iin3", ".B15", ".status"}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Point p(c.make, c.type, c.variant, c.serve);
        std::vector<int> out;
        ASSERT_NO_FATAL_FAILURE(p.Poll(out));
        for (const char* key : c.hidden) {
            char text[64];
            snprintf(text, sizeof text, "%s", key);
            EXPECT_EQ(-1, p.h->VarEval(text)) << key << " shows " << text;
        }
        for (const char* key : c.shown) {
            char text[64];
            snprintf(text, sizeof text, "%s", key);
            EXPECT_LT(0, p.h->VarEval(text)) << key;
        }
    }
}

}  // namespace

namespace {

// The Emerson UPS in each protocol profile (its Variant), the simulator's sound unit at 230.4 V.
Serve EmersonAtRest(int variant) {
    return [variant](qxtest::ScriptChannel& ch) {
        auto dev = std::make_shared<qxsim::YdtDevice>(1, 0x2A, qxsim::EmersonUpsVer(variant));
        qxsim::SetEmersonUps(*dev, qxsim::EmersonUps(), variant);
        ch.SetResponder([dev](const Bytes& req) { return dev->Handle(req); });
        return std::shared_ptr<void>(dev);
    };
}

}  // namespace

// Every profile keeps tenths under the rows in tenths, and passes over the fields its profile
// does not read. The battery rows carry the input voltage range, which a floating battery and
// its remaining time lie outside: the site sets its own (the battery's float range, five
// minutes left at least), as an operator does, and nothing is then out of limits.
TEST(SoundEmersonUps, EveryProfileReadsInTenthsWithoutAlarm) {
    const struct {
        int variant;
        std::vector<int> unread;  // fields with a row the profile does not read (passed over)
    } cases[] = {
        {0, {22}}, {1, {22}}, {2, {22}}, {3, {5, 6, 17, 18, 56, 57, 62, 63}}, {4, {22}}, {5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("Variant " + std::to_string(c.variant));
        Point p(Make<CSMUpsEmerson>(), 0x301, c.variant, EmersonAtRest(c.variant));
        p.db.Run("update tbSMDef set vref=2000,HiLmt=3000 where Type=769 and Fld=40");
        p.db.Run("update tbSMDef set vref=50,HiLmt=0 where Type=769 and Fld=42");
        std::vector<int> out;
        ASSERT_NO_FATAL_FAILURE(p.Poll(out));
        EXPECT_EQ(c.unread, out);
        ASSERT_EQ(1, p.h->DataUpd(out.empty() ? 0 : 1, p.bits.data(), nullptr, -1, nullptr));
        TestDb& db = p.db;
        EXPECT_EQ(0, db.Int("select State from tbSubSysDetail where SID=61"));
        EXPECT_EQ(0, db.Int("select State from tbUpsEx where SID=61"));
        EXPECT_EQ(2304, db.Int("select Vin1 from tbUpsEx where SID=61"));
        EXPECT_EQ(498, db.Int("select Fin1 from tbUpsEx where SID=61"));
        EXPECT_EQ(102, db.Int("select Iout1 from tbUpsEx where SID=61"));
        // Variant 3 reads one output phase: its summary shows no other, never as "0.0V".
        const std::string brief = db.Str("select Brief from tbSMBrief where SID=61");
        const std::string want = c.variant == 3
            ? "输入电压:230.4V, 231.2V, 229.7V, 输出电压:A相220.4V, 输出电流:A相10.2A, 电池电压:272.4V"
            : "输入电压:230.4V, 231.2V, 229.7V, 输出电压:220.4V, 220.9V, 219.7V, "
              "输出电流:10.2A,11.4A,12.7A, 电池电压:272.4V";
        EXPECT_EQ(Hex(Gbk(want)), Hex(brief)) << qxtest::Utf8(brief);
        char text[32] = ".Vin1";
        EXPECT_LT(0, p.h->VarEval(text));
        EXPECT_STREQ("230.4", text);
        char iout2[32] = ".Iout2";
        EXPECT_EQ(c.variant == 3 ? -1 : 4, p.h->VarEval(iout2)) << "phase B's output current";
        EXPECT_EQ(0, db.Failures()) << db.Error();
    }
}
