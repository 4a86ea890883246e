// Every UPS handler polling its simulated unit in trouble (the simulator's alarm states: on
// battery with the battery low, on the bypass, the output failed): each fault the unit reports
// reaches the host's limit check through the handler's decode and its definition rows. The
// fields out of limits after the poll are exactly those the state raises, with those a sound
// unit already shows against the type's default limits.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "EdxUps.h"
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
#include "ups/SMUpsEdxRt6.h"
#include "ups/SMUpsEmerson.h"
#include "ups/SMUpsGX.h"
#include "ups/SMUpsGXGD.h"
#include "ups/SMUpsGXE.h"
#include "ups/SMUpsHR7000.h"
#include "ups/SMUpsHTxx.h"
#include "ups/SMUpsHipulseUSeries.h"
#include "ups/SMUpsIII.h"
#include "ups/SMUpsIPGuard.h"
#include "ups/SMUpsITrustAdapt.h"
#include "ups/SMUpsLink.h"
#include "ups/SMUpsNMYG.h"
#include "ups/SMUpsSANTAK.h"
#include "ups/SMUpsSentry.h"
#include "ups/SMUpsSmart.h"
#include "ups/SMUpsSymmetra.h"

using qxtest::Bytes;
using Responder = qxtest::ScriptChannel::Responder;
using Refs = std::set<std::string>;

namespace {

// AddGlobalTestEnvironment takes ownership of the RecordSleeps object and runs its SetUp before
// any test. Keeping the returned pointer in a namespace-scope constant makes the registration
// happen during static initialization, before the test runner starts.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new qxtest::RecordSleeps);

// The fields of a polled handler out of limits by the host's rule over the rows it registers,
// as the host names them: NAME(FIELD).
Refs OutOfLimits(CSMBase& h) {
    // A new database is built on each call, so only the rows of the handler under test are loaded
    // and checked.
    TestDb db;
    // The handler writes its definition rows into the database here. This has to happen before
    // LoadLimits, which reads the limit rows for the handler's type back from that same database.
    h.RegDb(&db, 0);
    Refs out;
    // Rows whose field lies outside 1..DataSize() are skipped, so DataVal is only asked for fields
    // the handler holds. A row for field 0, or one past the handler's data, never counts. The rest
    // are named as NAME(FIELD), e.g. a row "Vin1" on field 1 gives "Vin1(1)".
    for (const qxhost::LimitRow& row : qxhost::LoadLimits(db, h.GetType()))
        if (row.fld >= 1 && row.fld <= h.DataSize() && qxhost::OutOfLimits(row, h.DataVal(row.fld)))
            out.insert(row.name + "(" + std::to_string(row.fld) + ")");
    // The result is a std::set, so names come out sorted and a repeated row is counted once. The
    // order of names in a case's expected list therefore does not matter.
    return out;
}

// One poll of a point of handler H (Variant `variant`, address 1) answered by `serve`.
template <class H>
Refs Poll(const Responder& serve, int variant = 0) {
    // The scripted channel hands each request the handler writes to the responder and returns what
    // it gives back as the reply.
    qxtest::ScriptChannel ch;
    ch.SetResponder(serve);
    std::unique_ptr<H> h(new H);
    // The point item is built with the handler's own type, so the item and the handler always
    // agree on the type.
    qxhost::PointItem item(41, h->GetType());
    // The item's Ser binds it to the scripted channel. DoItem has to see this binding before the
    // poll, or the handler would have no line to talk on.
    item.Name("UPS").Port(3).Addr(1).Variant(variant).Ser(&ch);
    h->DoItem(item, 0);
    // A result other than 1 fails with the handler's note attached. Because this is EXPECT rather
    // than ASSERT, the limit check below still runs, so a failed poll also shows which fields it
    // left out of limits.
    EXPECT_EQ(1, h->DataGet(&ch, 1, 0)) << h->GetNote();
    return OutOfLimits(*h);
}

// A device model's transport responder, for the scripted channel.
Responder Through(qxsim::Responder device) {
    // Every request goes to the device model with no injected fault. A request the model refuses
    // (false) is answered with empty bytes, which the handler sees as no reply.
    return [device](const Bytes& req) {
        qxsim::Reply reply;
        return device(req, qxsim::Fault::None, reply) ? reply.data : Bytes();
    };
}
// The slave is captured by reference, so it has to live until Poll returns. Each caller keeps it
// as a local for the whole poll.
Responder Through(qxsim::ModbusSlave& slave) {
    return [&slave](const Bytes& req) { return slave.HandleRtu(req.data(), req.size()).bytes; };
}
Responder Through(qxsim::YdtDevice& dev) {
    return [&dev](const Bytes& req) { return dev.Handle(req); };
}

// The Modbus units at rest on mains: 230 V in and out, 50 Hz, a full battery.
qxsim::UpsReadings AtRest(uint16_t vbatt = 2720) {
    // Figures are in tenths, as the comment above gives them: 2300 is 230.0 V and 500 is 50.0 Hz.
    // Every input phase, the output and v2/v3 share the one voltage.
    qxsim::UpsReadings u;
    u.vin1 = u.vin2 = u.vin3 = u.vout = u.v2 = u.v3 = 2300;
    u.aout = u.aed = u.v4 = 120;
    u.fin = u.fout = 500;
    u.vbatt = vbatt;
    u.pbatt = 1000;
    u.mbatt = 300;
    u.tem = 250;
    return u;
}
// The alarm state rewrites the at-rest readings. Whatever the alarm function leaves alone keeps
// its at-rest value, including the vbatt passed in (2720, or 2184 for the 9E polls).
qxsim::UpsReadings InState(int state, uint16_t vbatt = 2720) {
    qxsim::UpsReadings u = AtRest(vbatt);
    qxsim::AlarmUpsReadings(u, state);
    return u;
}

// Each kind in each of its alarm states: its poll and the fields out of limits.
struct Case {
    // Shown in the failure trace to tell which handler and profile a mismatch belongs to.
    const char* kind;
    // 1 or 2. The test labels 1 as "alarm" and any other value as "alarm2".
    int state;
    // Called with state, it builds the simulated unit in that state, polls it once and returns the
    // fields out of limits.
    std::function<Refs(int state)> poll;
    // The exact set expected. Any extra or missing field fails the case.
    Refs raised;
};

// A device whose model, laid by the model's alarm function for the state, `set` serves.
template <class H, class M, class Dev>
Refs PollModel(Dev& dev, void (*alarm)(M&, int), void (*set)(Dev&, const M&), int state, int variant = 0) {
    // Value-initialized, so every field the alarm function does not set starts at zero. The "0
    // lies below the row" expectations in kCases rest on such zeros.
    M m{};
    alarm(m, state);
    set(dev, m);
    return Poll<H>(Through(dev), variant);
}

// Q1Ups works on text: the request bytes become a string, and the reply string goes back as bytes.
// The device is captured by reference and must outlive the poll.
Responder Fed(qxsim::Q1Ups& dev) {
    return [&dev](const Bytes& req) {
        const std::string out = dev.Feed(std::string(req.begin(), req.end()));
        return Bytes(out.begin(), out.end());
    };
}
// The default handler's unit in each status form its Variant asks for.
template <int Variant>
Refs PollQ1(int state) {
    qxsim::Q1Ups dev;
    qxsim::Q1Status s;
    qxsim::AlarmQ1Status(s, state);
    // Q1 and Q6 get the same status line, so each Variant reads the same figures whichever of the
    // two commands it sends.
    dev.replies["Q1"] = dev.replies["Q6"] = s.Text();
    qxsim::QgsStatus g;
    qxsim::AlarmQgsStatus(g, state);
    // The QGS reply carries its own alarm layout, used by the Variant that asks for QGS.
    dev.replies["QGS"] = g.Text();
    return Poll<CSMUps>(Fed(dev), Variant);
}
template <int Variant>
Refs PollSantak(int state) {
    qxsim::Q1Ups dev(qxsim::Q1Ups::kSantak);
    qxsim::SantakStatus s;
    qxsim::AlarmSantakStatus(s, state);
    // The simulator also gets the Variant, so the status it serves is in the form the handler's
    // Variant reads.
    qxsim::SetSantakUps(dev, s, Variant);
    return Poll<CSMUpsSANTAK>(Fed(dev), Variant);
}
template <int Variant>
Refs PollGxgd(int state) {
    qxsim::Q1Ups dev(qxsim::Q1Ups::kGxgd);
    // The GXGD base status comes first. The alarm then changes only the fields its state touches.
    qxsim::Q1Status s = qxsim::GxgdStatus();
    qxsim::AlarmQ1Status(s, state);
    dev.replies["Q1"] = dev.replies["Q6"] = s.Text();
    return Poll<CSMUpsGXGD>(Fed(dev), Variant);
}
template <int Variant>
Refs PollEmerson(int state) {
    // The device's third argument comes from EmersonUpsVer for the same Variant the handler is
    // given, so device and handler are set up for one profile.
    qxsim::YdtDevice dev(1, 0x2A, qxsim::EmersonUpsVer(Variant));
    qxsim::EmersonUps u;
    qxsim::AlarmEmersonUps(u, state);
    qxsim::SetEmersonUps(dev, u, Variant);
    return Poll<CSMUpsEmerson>(Through(dev), Variant);
}
Refs PollNmyg(int state) {
    qxsim::Q1Ups dev(qxsim::Q1Ups::kNmyg);
    // Here the alarm function lays the state straight onto the device, with no separate readings
    // object.
    qxsim::AlarmNmygUps(dev, state);
    // Same text-to-bytes bridge as Fed.
    return Poll<CSMUpsNMYG>([&dev](const Bytes& req) {
        const std::string out = dev.Feed(std::string(req.begin(), req.end()));
        return Bytes(out.begin(), out.end());
    });
}
Refs PollSentry(int state) {
    qxsim::SentryUps dev;
    qxsim::SentryUps::Readings r;
    qxsim::AlarmSentryUps(r, state);
    dev.Set(r);
    return Poll<CSMUpsSentry>(Through(dev.AsResponder()));
}
Refs PollLink(int state) {
    qxsim::ModbusSlave slave(1);
    return PollModel<CSMUpsLink>(slave, qxsim::AlarmLinkUps, qxsim::SetLinkUps, state);
}
Refs PollSmart(int state) {
    qxsim::SmartUps dev;
    qxsim::AlarmSmartUps(dev, state);
    return Poll<CSMUpsSmart>(Through(dev.AsResponder()));
}
Refs PollEdx(int state) {
    qxsim::EdxUps dev;
    qxsim::AlarmEdxUps(dev, state);
    return Poll<CSMUpsEdxRt6>([&dev](const Bytes& req) { return dev.Answer(req); });
}
Refs PollIII(int state) {
    qxsim::IIIUps dev(1);
    qxsim::AlarmIIIUps(dev, state);
    return Poll<CSMUpsIII>([&dev](const Bytes& req) { return dev.Answer(req); });
}
Refs PollSymmetra(int state) {
    qxsim::ModbusSlave slave(1);
    return PollModel<CSMUpsSymmetra>(slave, qxsim::AlarmSymmetraUps, qxsim::SetSymmetraUps, state);
}
Refs PollGalaxy(int state) {
    qxsim::ModbusSlave slave(1);
    return PollModel<CSMUpsApcMegGalaxy5000>(slave, qxsim::AlarmGalaxyUps, qxsim::SetGalaxyUps, state);
}
Refs PollHipulse(int state) {
    qxsim::YdtDevice dev(1, 0x2A, 0x11);
    return PollModel<CSMUpsHipulseUSeries>(dev, qxsim::AlarmHipulseUps, qxsim::SetHipulseUps, state);
}
Refs PollApm(int state) {
    qxsim::YdtDevice dev(1, 0x2A, 0x10);
    qxsim::ApmFigures f;
    qxsim::AlarmApm(f, state);
    // The flag given to SetApm150 is paired with the handler's Variant: false with Variant 1 here,
    // true with Variant 0 in PollApm0.
    qxsim::SetApm150(dev, f, false);
    return Poll<CSMUpsAPM150>(Through(dev), 1);
}
Refs PollApm0(int state) {
    qxsim::YdtDevice dev(1, 0x2A, 0x10);
    qxsim::ApmFigures f;
    qxsim::AlarmApm(f, state);
    qxsim::SetApm150(dev, f, true);
    return Poll<CSMUpsAPM150>(Through(dev), 0);
}
// The iTrust TV (Variant 0 or 1) and NX (Variant 2).
Refs PollITrust(int state, int variant) {
    qxsim::YdtDevice dev(1, 0x2A, 0x10);
    qxsim::ApmFigures f;
    qxsim::AlarmITrust(f, state);
    qxsim::SetApm150(dev, f, false);
    return Poll<CSMUpsITrustAdapt>(Through(dev), variant);
}
Refs PollEast(int state) {
    qxsim::Q1Ups dev(qxsim::Q1Ups::kEast);
    qxsim::EastFigures f;
    qxsim::AlarmEastUps(f, state);
    qxsim::SetEastUps(dev, f);
    return Poll<CSMUpsEast>([&dev](const Bytes& req) {
        const std::string out = dev.Feed(std::string(req.begin(), req.end()));
        return Bytes(out.begin(), out.end());
    });
}
Refs PollITrust5k(int state) {
    qxsim::YdtDevice dev(1, 0x2A, 0x21);
    // Variant 4 is the profile this device layout is built for.
    return PollModel<CSMUpsITrustAdapt>(dev, qxsim::AlarmITrust5k, qxsim::SetITrust5k, state, 4);
}
Refs PollGxe(int state) {
    qxsim::YdtDevice dev(1, 0x2A, 0x21);
    return PollModel<CSMUpsGXE>(dev, qxsim::AlarmGxe, qxsim::SetGxe, state);
}
Refs PollAhp(int state) {
    qxsim::ModbusSlave slave(1);
    return PollModel<CSMUpsAHP>(slave, qxsim::AlarmAhpUps, qxsim::SetAhpUps, state);
}
Refs PollAhpYdt(int state) {
    qxsim::YdtDevice dev(1, 0x40, 0x21);
    // This YD/T device differs from the other YD/T polls in its second argument, and the handler
    // is given Variant 2. The kCases note on ahp-ydt lists the fields this transport leaves at 0.
    return PollModel<CSMUpsAHP>(dev, qxsim::AlarmAhpYdt, qxsim::SetAhpYdt, state, 2);
}
Refs PollGx(int state) {
    qxsim::ModbusSlave slave(1);
    qxsim::SetUpsGx(slave, InState(state));
    return Poll<CSMUpsGX>(Through(slave));
}
Refs PollHr7000(int state) {
    qxsim::ModbusSlave slave(1);
    // The fault word comes from its own alarm function, set beside the common readings.
    qxsim::SetUpsHr7000(slave, InState(state), qxsim::AlarmUpsHr7000Fault(state));
    return Poll<CSMUpsHR7000>(Through(slave));
}
Refs PollIpGuard(int state) {
    qxsim::ModbusSlave slave(1);
    // All 21 inputs start false, so only those the state's alarm function sets are seen as active.
    bool inputs[21] = {};
    qxsim::AlarmUpsIpGuardInputs(inputs, state);
    qxsim::SetUpsIpGuard(slave, InState(state), inputs);
    return Poll<CSMUpsIPGuard>(Through(slave));
}
Refs PollHtxx(int state) {
    qxsim::ModbusSlave slave(1);
    qxsim::UpsExReadings u;
    // All three phases start equal, so a field the alarm leaves alone stays within its limits.
    for (int p = 0; p < 3; p++) {
        u.vin[p] = u.vout[p] = 2300;
        u.iin[p] = u.iout[p] = 120;
        u.fin[p] = u.fout[p] = 5000;
    }
    u.vbatt = 2720;
    u.pbatt = 1000;
    u.mbatt = 450;
    u.tem = 250;
    u.states[0] = 1;  // b15: battery connected
    qxsim::AlarmUpsHtxx(u, state);
    qxsim::SetUpsHtxx(slave, u);
    return Poll<CSMUpsHTxx>(Through(slave));
}
Refs Poll9E(int state) {
    qxsim::ModbusSlave slave(1);
    // Battery voltage starts at 2184 instead of the usual 2720. The alarm bits come from their own
    // function and are served beside the readings.
    qxsim::SetUps9E(slave, InState(state, 2184), qxsim::AlarmUps9EBits(state));
    return Poll<CSMUPS9EModbus>(Through(slave));
}
Refs Poll9EBlock(int state) {
    qxsim::Ups9EBlock dev;
    qxsim::UpsReadings u = InState(state, 2184);
    // Dividing the tenths by 10 truncates: 500 becomes 50 and a battery of 2184 becomes 218.
    u.fin /= 10;  // the block protocol sends hertz and volts
    u.fout /= 10;
    u.vbatt /= 10;
    dev.SetReadings(u, qxsim::AlarmUps9EBits(state));
    // Variant 1 makes the 9E handler speak the block protocol to this device, against Variant 0
    // for the Modbus map in Poll9E.
    return Poll<CSMUPS9EModbus>([&dev](const Bytes& req) { return dev.Answer(req); }, 1);
}

// The Emerson UPS on battery (1) and on its bypass (2), in the profiles that read every phase;
// the battery rows carry the input voltage range, which a floating battery lies outside.
#define EMERSON_1                                                                              \
    "Vin1(1)", "Vin2(2)", "Vin3(3)", "Iout1(10)", "Iout2(11)", "Iout3(12)", "Fin1(13)",        \
        "Fin2(14)", "Fin3(15)", "Vbatt(40)", "Mbatt(42)", "VB1(55)", "VB2(56)", "VB3(57)",     \
        "FB1(61)", "FB2(62)", "FB3(63)"
// Compared with EMERSON_1, the bypass state adds every output voltage, every input current and
// every output frequency.
#define EMERSON_2                                                                              \
    "Vin1(1)", "Vin2(2)", "Vin3(3)", "Vout1(4)", "Vout2(5)", "Vout3(6)", "Iin1(7)", "Iin2(8)", \
        "Iin3(9)", "Iout1(10)", "Iout2(11)", "Iout3(12)", "Fin1(13)", "Fin2(14)", "Fin3(15)",  \
        "Fout1(16)", "Fout2(17)", "Fout3(18)", "Vbatt(40)", "Mbatt(42)", "VB1(55)", "VB2(56)", \
        "VB3(57)", "FB1(61)", "FB2(62)", "FB3(63)"
// Variant 3 reads one output and one bypass phase: the others' 0 lies below their rows (the
// handler passes them over).
#define EMERSON3_UNREAD \
    "Vout2(5)", "Vout3(6)", "Fout2(17)", "Fout3(18)", "VB2(56)", "VB3(57)", "FB2(62)", "FB3(63)"

// Each entry is checked as a whole set against the poll's result. A kind polled in only one state
// has no entry for state 2.
const Case kCases[] = {
    // The Q1 family's beeper (b0) is enabled in every state: a setting, never raised.
    {"q1ups", 1, PollQ1<0>, {"Vin1(1)", "b7(11)", "b6(12)"}},
    {"q1ups", 2, PollQ1<0>, {"b5(13)", "b4(14)"}},
    {"q1ups-q6", 1, PollQ1<1>, {"Vin1(1)", "b7(11)", "b6(12)"}},
    {"q1ups-q6", 2, PollQ1<1>, {"b5(13)", "b4(14)"}},
    {"q1ups-qgs", 1, PollQ1<2>, {"Vin1(1)", "b7(11)", "b6(12)"}},
    {"q1ups-qgs", 2, PollQ1<2>, {"b5(13)", "b4(14)"}},
    {"q1ups-q1", 1, PollQ1<3>, {"Vin1(1)", "b7(11)", "b6(12)"}},
    {"q1ups-q1", 2, PollQ1<3>, {"b5(13)", "b4(14)"}},
    {"santak", 1, PollSantak<0>, {"Vin1(1)", "b7(11)", "b6(12)"}},
    {"santak", 2, PollSantak<0>, {"b5(13)", "b4(14)"}},
    {"santak-q6", 1, PollSantak<1>, {"Vin1(1)", "b7(11)", "b6(12)"}},
    {"santak-q6", 2, PollSantak<1>, {"b5(13)", "b4(14)"}},
    {"santak-q3gs", 1, PollSantak<2>, {"Vin1(1)", "b7(11)", "b6(12)"}},
    {"santak-q3gs", 2, PollSantak<2>, {"b5(13)", "b4(14)"}},
    {"santak-qa", 1, PollSantak<3>, {"Vin1(1)", "b7(11)", "b6(12)"}},
    {"santak-qa", 2, PollSantak<3>, {"b5(13)", "b4(14)"}},
    // Without status characters only the input voltage tells the trouble.
    {"santak-4", 1, PollSantak<4>, {"Vin1(1)"}},
    {"gxgd", 1, PollGxgd<0>, {"Vin1(1)", "b7(11)", "b6(12)"}},
    {"gxgd", 2, PollGxgd<0>, {"b5(13)", "b4(14)"}},
    {"gxgd-q6", 1, PollGxgd<1>, {"Vin1(1)", "b7(11)", "b6(12)"}},
    {"gxgd-q6", 2, PollGxgd<1>, {"b5(13)", "b4(14)"}},
    // The float profiles read no battery temperature: its 0 lies below the row (passed over).
    {"emerson-ups", 1, PollEmerson<0>, {EMERSON_1, "Tem(22)"}},
    {"emerson-ups", 2, PollEmerson<0>, {EMERSON_2, "Tem(22)"}},
    {"emerson-ups-1", 1, PollEmerson<1>, {EMERSON_1, "Tem(22)"}},
    {"emerson-ups-1", 2, PollEmerson<1>, {EMERSON_2, "Tem(22)"}},
    {"emerson-ups-2", 1, PollEmerson<2>, {EMERSON_1, "Tem(22)"}},
    {"emerson-ups-2", 2, PollEmerson<2>, {EMERSON_2, "Tem(22)"}},
    {"emerson-ups-4", 1, PollEmerson<4>, {EMERSON_1, "Tem(22)"}},
    {"emerson-ups-4", 2, PollEmerson<4>, {EMERSON_2, "Tem(22)"}},
    // Variant 5 reads the battery temperature: the room overheats on battery.
    {"emerson-ups-5", 1, PollEmerson<5>, {EMERSON_1, "Tem(22)"}},
    {"emerson-ups-5", 2, PollEmerson<5>, {EMERSON_2}},
    {"emerson-ups-3", 1, PollEmerson<3>,
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Iout1(10)", "Fin1(13)", "Fin2(14)", "Fin3(15)", "Tem(22)",
      "Vbatt(40)", "Mbatt(42)", "VB1(55)", "FB1(61)", EMERSON3_UNREAD}},
    {"emerson-ups-3", 2, PollEmerson<3>,
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Vout1(4)", "Iin1(7)", "Iin2(8)", "Iin3(9)", "Iout1(10)",
      "Fin1(13)", "Fin2(14)", "Fin3(15)", "Fout1(16)", "Vbatt(40)", "Mbatt(42)", "VB1(55)",
      "FB1(61)", EMERSON3_UNREAD}},
    {"nmyg-ups", 1, PollNmyg, {"Vin1(1)", "Vin2(2)", "Vin3(3)", "b7(11)", "b6(12)"}},
    {"nmyg-ups", 2, PollNmyg, {"b5(13)", "b4(14)"}},
    {"sentry-ups", 1, PollSentry, {"b7(11)"}},
    {"link-ups", 1, PollLink, {"Vin1(1)", "b7(11)", "b5(13)", "b4(14)", "b3(15)", "b1(17)"}},
    {"link-ups", 2, PollLink, {"b6(12)", "b2(16)", "b0(18)"}},
    {"smart-ups", 1, PollSmart, {"Vin1(1)", "B6(12)", "B5(13)", "B4(14)"}},
    {"smart-ups", 2, PollSmart, {"B7(11)"}},
    {"east-ups", 1, PollEast, {"Vin1(1)", "b7(11)", "b6(12)"}},
    {"east-ups", 2, PollEast, {"b5(13)", "b4(14)"}},
    {"edxups", 1, PollEdx, {"Vin1(1)", "B7(11)", "B6(12)", "B3(15)", "B2(16)"}},
    {"edxups", 2, PollEdx, {"B4(14)", "B1(17)"}},
    {"iiiups", 1, PollIII, {"Vin1(1)", "b7(11)"}},
    {"symmetra", 1, PollSymmetra, {"Vin1(1)", "b7(11)", "b6(12)", "b0(18)"}},
    {"symmetra", 2, PollSymmetra, {"b5(13)", "b4(14)", "b0(18)"}},
    {"galaxy5000", 1, PollGalaxy,
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Iout1(10)", "Iout2(11)", "Iout3(12)", "Fin1(13)", "Fin2(14)",
      "Fin3(15)", "Tem(22)", "b15(24)", "b9(30)", "b5(34)", "b1(38)", "b0(39)", "Vbatt(40)",
      "Pbatt(41)", "Mbatt(42)", "VB1(55)", "VB2(56)", "VB3(57)", "FB1(61)", "FB2(62)", "FB3(63)"}},
    {"galaxy5000", 2, PollGalaxy,
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Vout1(4)", "Vout2(5)", "Vout3(6)", "Iin1(7)", "Iin2(8)",
      "Iin3(9)", "Iout1(10)", "Iout2(11)", "Iout3(12)", "Fin1(13)", "Fin2(14)", "Fin3(15)",
      "Fout1(16)", "Fout2(17)", "Fout3(18)", "b14(25)", "b12(27)", "b5(34)", "VB1(55)", "VB2(56)",
      "VB3(57)", "IB1(58)", "IB2(59)", "IB3(60)", "FB1(61)", "FB2(62)", "FB3(63)",
      // the battery rows carry the input voltage range: a floating battery lies outside it
      "Vbatt(40)", "Pbatt(41)", "Mbatt(42)"}},
    // The Hipulse poll reads no battery temperature: its 0 lies below the row (the handler
    // passes it over).
    {"hipulse", 1, PollHipulse,
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Iout1(10)", "Iout2(11)", "Iout3(12)", "Fin1(13)", "Fin2(14)",
      "Fin3(15)", "Vbatt(40)", "Mbatt(42)", "VB1(55)", "VB2(56)", "VB3(57)", "FB1(61)", "FB2(62)",
      "FB3(63)", "Tem(22)"}},
    {"hipulse", 2, PollHipulse,
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Vout1(4)", "Vout2(5)", "Vout3(6)", "Iin1(7)", "Iin2(8)",
      "Iin3(9)", "Iout1(10)", "Iout2(11)", "Iout3(12)", "Fin1(13)", "Fin2(14)", "Fin3(15)",
      "Fout1(16)", "Fout2(17)", "Fout3(18)", "VB1(55)", "VB2(56)", "VB3(57)", "FB1(61)", "FB2(62)",
      "FB3(63)", "Tem(22)", "Vbatt(40)", "Mbatt(42)"}},
    {"apm150", 1, PollApm,
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "b7(11)", "b6(12)", "b3(15)", "b2(16)", "b1(17)", "b0(18)"}},
    {"apm150", 2, PollApm, {"b5(13)", "b4(14)"}},
    {"apm150-0", 1, PollApm0,
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "b7(11)", "b6(12)", "b3(15)", "b2(16)", "b1(17)", "b0(18)"}},
    {"apm150-0", 2, PollApm0, {"b5(13)", "b4(14)"}},
    {"itrust-tv", 1, [](int s) { return PollITrust(s, 0); },
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Pout(8)", "b7(11)", "b6(12)", "b3(15)", "b1(17)", "b0(18)"}},
    {"itrust-tv", 2, [](int s) { return PollITrust(s, 0); },
     {"b5(13)", "b4(14)", "b2(16)", "V2(28)", "V3(29)"}},
    {"itrust-tv-1", 1, [](int s) { return PollITrust(s, 1); },
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Pout(8)", "b7(11)", "b6(12)", "b3(15)", "b1(17)", "b0(18)"}},
    {"itrust-tv-1", 2, [](int s) { return PollITrust(s, 1); },
     {"b5(13)", "b4(14)", "b2(16)", "V2(28)", "V3(29)"}},
    // The NX reads no bypass voltage: its 0 lies below the row (the handler passes it over).
    {"itrust-nx", 1, [](int s) { return PollITrust(s, 2); },
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Pout(8)", "b7(11)", "b6(12)", "b3(15)", "b1(17)", "b0(18)"}},
    {"itrust-nx", 2, [](int s) { return PollITrust(s, 2); },
     {"b5(13)", "b4(14)", "b2(16)", "V2(28)", "V3(29)", "Pout(8)"}},
    {"itrust-5k", 1, PollITrust5k, {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Pout(8)", "b1(17)", "b0(18)"}},
    {"itrust-5k", 2, PollITrust5k, {"b2(16)", "V2(28)", "V3(29)"}},
    {"gxe", 1, PollGxe, {"VinA(1)", "VinB(2)", "VinC(3)", "VbattAlam(29)"}},
    {"ahp", 1, PollAhp,
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Aout(6)", "Tem(9)", "b7(11)", "b6(12)", "b5(13)", "b3(15)",
      "Aed(23)", "v4(30)"}},
    {"ahp", 2, PollAhp,
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Vout(5)", "Fout(7)", "b4(14)", "v2(28)", "v3(29)", "Vbatt(19)"}},
    // Over YD/T 1363 the AHP sends no output frequency, temperature or battery voltage: their 0
    // lies below the rows (the handler passes them over).
    {"ahp-ydt", 1, PollAhpYdt,
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Aout(6)", "b7(11)", "b6(12)", "b5(13)", "b3(15)", "v4(30)",
      "Fout(7)", "Tem(9)", "Vbatt(19)"}},
    {"ahp-ydt", 2, PollAhpYdt,
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Vout(5)", "b4(14)", "v2(28)", "v3(29)", "Fout(7)", "Tem(9)",
      "Vbatt(19)"}},
    {"ups-gx", 1, PollGx, {"Vin1(1)"}},
    {"ups-hr7000", 1, PollHr7000, {"Vin1(1)", "b4(14)"}},
    {"ups-ipguard", 1, PollIpGuard,
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "b7(11)", "b6(12)", "b4(14)", "b3(15)", "b1(17)", "b0(18)"}},
    {"ups-ipguard", 2, PollIpGuard, {"Vin1(1)", "Vin2(2)", "Vin3(3)", "b5(13)", "b2(16)"}},
    {"ups-htxx", 1, PollHtxx,
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Iout1(10)", "Iout2(11)", "Iout3(12)", "Fin1(13)", "Fin2(14)",
      "Fin3(15)", "Tem(22)", "b12(27)", "b10(29)", "b9(30)", "b7(32)", "b5(34)", "b3(36)", "b1(38)",
      "Vbatt(40)", "Pbatt(41)", "Mbatt(42)"}},
    {"ups-htxx", 2, PollHtxx,
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Vout1(4)", "Vout2(5)", "Vout3(6)", "Iin1(7)", "Iin2(8)",
      "Iin3(9)", "Iout1(10)", "Iout2(11)", "Iout3(12)", "Fin1(13)", "Fin2(14)", "Fin3(15)",
      "Fout1(16)", "Fout2(17)", "Fout3(18)", "b13(26)", "b8(31)", "b4(35)", "b2(37)", "b0(39)",
      "Vbatt(40)", "Pbatt(41)", "Mbatt(42)"}},
    {"ups-9e", 1, Poll9E,
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Fin(4)", "b7(11)", "b6(12)", "b5(13)", "b4(14)", "b1(17)",
      "Vbatt(19)", "Pbatt(20)"}},
    {"ups-9e", 2, Poll9E,
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Fin(4)", "Vout(5)", "Aout(6)", "Fout(7)", "b2(16)", "b0(18)",
      "Aed(23)", "v2(28)", "v3(29)", "v4(30)"}},
    // The block protocol sends no battery capacity: its 0 lies below the row (passed over).
    {"ups-9e-block", 1, Poll9EBlock,
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Fin(4)", "b7(11)", "b1(17)", "Vbatt(19)", "Pbatt(20)"}},
    {"ups-9e-block", 2, Poll9EBlock,
     {"Vin1(1)", "Vin2(2)", "Vin3(3)", "Fin(4)", "Vout(5)", "Aout(6)", "Fout(7)", "b2(16)", "b0(18)",
      "Aed(23)", "v2(28)", "v3(29)", "v4(30)", "Pbatt(20)"}},
};

// Joins the set in its sorted order with commas, so one string comparison shows both lists in full
// on failure. An empty set gives an empty string.
std::string Text(const Refs& refs) {
    std::string s;
    for (const std::string& r : refs) s += (s.empty() ? "" : ",") + r;
    return s;
}

}  // namespace

// All cases run inside one test. EXPECT_EQ lets the remaining cases run after a mismatch, and the
// trace names the kind and state of each failure.
TEST(UpsAlarmStates, EveryFaultReachesTheHostsLimitCheck) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.kind) + (c.state == 1 ? " alarm" : " alarm2"));
        // The expected set comes first. c.poll builds a fresh device and handler for each case, so
        // no state carries over between cases.
        EXPECT_EQ(Text(c.raised), Text(c.poll(c.state)));
    }
}
