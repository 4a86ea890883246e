// The tbUps drivers of the APM150 family: APM150 and iTrust over YD/T 1363, and AHP over
// Modbus RTU or YD/T 1363. Requests, decode, the replies they refuse, waits, and what they
// store. The units are the simulator's models behind a scripted channel.
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Limits.h"
#include "ModbusSlave.h"
#include "PointItem.h"
#include "ScriptChannel.h"
#include "SleepLog.h"
#include "TestDb.h"
#include "UpsModbusMaps.h"
#include "YdtDevice.h"
#include "YdRefusals.h"
#include "YdtUps.h"
#include "gtest/gtest.h"
#include "ups/SMUpsAHP.h"
#include "ups/SMUpsAPM150.h"
#include "ups/SMUpsITrustAdapt.h"

using qxtest::Bytes;

namespace {

// The recorded sleep list that every test reads. Rig clears it after setting up its point, so a
// test sees only the sleeps of the polls it makes itself.
std::vector<int>& g_sleeps = qxtest::Sleeps();
// Registering at namespace scope puts the sleep recorder in place before any test runs. gtest
// takes ownership of the environment it is given.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new qxtest::RecordSleeps);

// One handler and one point of it; the channel answers with the YD/T unit or, where one is
// given, the Modbus slave.
template <class H>
struct Rig {
    // type is the point's type, variant picks the handler's path, and cid1 and ver set the CID1
    // and VER the simulated YD/T unit answers with. Point id 41 is the SID that the Stored queries
    // select on.
    Rig(int type, int variant, int cid1 = 0x2A, int ver = 0x10)
        : dev(1, cid1, ver), item(41, type) {
        item.Name("UPS-A").Port(1).Addr(1).Variant(variant).Ser(&ch);
        // Once UseModbus has set a slave, it answers every request in place of the YD/T unit. The
        // lambda holds this, so the rig must stay where it was built.
        ch.SetResponder([this](const Bytes& req) {
            if (modbus) return modbus->HandleRtu(req.data(), req.size()).bytes;
            return dev.Handle(req);
        });
        // Makes this point the handler's current one before any poll. The sleep list is cleared
        // only after it.
        h.DoItem(item, 0);
        g_sleeps.clear();
    }
    // Tests treat 1 as a good poll and 0 as a failed one. adr defaults to 1, the point's and the
    // unit's address.
    int Poll(int wait = 0, int adr = 1) { return h.DataGet(&ch, adr, wait); }
    std::string Sent(size_t i) const {
        const std::vector<Bytes>& w = ch.Written();
        return i < w.size() ? std::string(w[i].begin(), w[i].end()) : "<none>";
    }
    int Val(int fld) { return h.DataVal(fld); }
    // Replaces any earlier slave with one at unit address 1 holding the default AHP registers.
    // From then on the responder routes requests to it.
    void UseModbus() {
        modbus.reset(new qxsim::ModbusSlave(1));
        qxsim::SetAhpUps(*modbus, qxsim::AhpUpsRegs());
    }

    qxsim::YdtDevice dev;
    std::unique_ptr<qxsim::ModbusSlave> modbus;
    qxtest::ScriptChannel ch;
    qxhost::PointItem item;
    // Declared last, so it is built after the unit, channel and point it works with and destroyed
    // before them.
    H h;
};

// 0x30D is 781, the Type under which RegDb writes this handler's tbSMType and tbSMDef rows.
struct Apm : Rig<CSMUpsAPM150> {
    explicit Apm(int variant, const qxsim::ApmFigures& f = qxsim::ApmFigures())
        : Rig(0x30D, variant) {
        // The unit takes the Variant 0 layout only when variant is 0. Any other variant, 7
        // included, gets the other layout.
        qxsim::SetApm150(dev, f, variant == 0);
    }
};

struct ITrust : Rig<CSMUpsITrustAdapt> {
    // 0x311 is type 785. Variant 4 is the 5K-10K unit at VER 0x21 with its own figures; every
    // other variant is an APM150-style unit at VER 0x10.
    explicit ITrust(int variant) : Rig(0x311, variant, 0x2A, variant == 4 ? 0x21 : 0x10) {
        if (variant == 4)
            qxsim::SetITrust5k(dev, qxsim::ITrust5kFigures());
        else
            qxsim::SetApm150(dev, qxsim::ApmFigures(), false);
    }
};

struct Ahp : Rig<CSMUpsAHP> {
    // 0x313 is type 787. The YD/T unit always answers at CID1 0x40, and the default VER of 0x21
    // can be overridden to show that requests follow the version the unit reports. Variant 0 adds
    // the Modbus slave, which then answers every request.
    explicit Ahp(int variant, int ver = 0x21) : Rig(0x313, variant, 0x40, ver) {
        qxsim::SetAhpYdt(dev, qxsim::AhpYdtFigures());
        if (variant == 0) UseModbus();
    }
};

// Comparing hex strings makes a failure print control bytes, checksums and UTF-8 text legibly.
std::string H(const std::string& s) { return Hex(s); }

}  // namespace

// ---------------------------------------------------------------- requests

TEST(ApmFamily, FrameExamples) {
    // Each helper returns a callable that builds a fresh rig when the case is evaluated, so every
    // case polls a unit of its own and checks that the poll succeeded before returning frame i.
    auto apm = [](int variant, size_t i) {
        return [=] {
            Apm r(variant);
            EXPECT_EQ(1, r.Poll());
            return r.Sent(i);
        };
    };
    auto itrust = [](size_t i) {
        return [=] {
            ITrust r(4);
            EXPECT_EQ(1, r.Poll());
            return r.Sent(i);
        };
    };
    auto ahp = [](int variant, size_t i) {
        return [=] {
            Ahp r(variant);
            EXPECT_EQ(1, r.Poll());
            return r.Sent(i);
        };
    };
    // YD/T frames read '~', VER, ADR, CID1, CID2, LENGTH, INFO, checksum, CR. For example,
    // "~10012A41E00200FD2F" is VER 10, ADR 01, CID1 2A, CID2 41, LENGTH E002 and INFO "00". The
    // Modbus frame is unit 1, function 03, start 0x0064 (100), count 0x0029 (41), then the CRC.
    const struct {
        const char* what;
        std::function<std::string()> sent;
        std::string frame;
    } cases[] = {
        {"APM150 Variant 0, first", apm(0, 0), "~10012A41E00200FD2F\r"},
        {"APM150 Variant 1, first", apm(1, 0), "~10012A410000FDA6\r"},
        {"APM150 Variant 1, third", apm(1, 2), "~10012AE7C0040100FCB7\r"},
        {"APM150 Variant 0, third", apm(0, 2), "~10012AE7C0040100FCB7\r"},
        {"iTrust Variant 4, first", itrust(0), "~21012A420000FDA3\r"},
        {"iTrust Variant 4, second", itrust(1), "~21012A440000FDA1\r"},
        {"AHP Variant 0", ahp(0, 0), std::string("\x01\x03\x00\x64\x00\x29\xC5\xCB", 8)},
        {"AHP Variant 2, version", ahp(2, 0), "~0001404F0000FDA1\r"},
        {"AHP Variant 2, at VER 21", ahp(2, 1), "~21014041E00202FD3A\r"},
    };
    // Each case's callable runs here, inside the loop, so the rigs are built and torn down one at
    // a time.
    for (const auto& c : cases) EXPECT_EQ(H(c.frame), H(c.sent())) << c.what;
}

TEST(ApmFamily, EachPathAsksItsCommands) {
    {
        Apm r(1);
        ASSERT_EQ(1, r.Poll());
        // Commands lists the CID2 of each request in the order asked. Infos gives the INFO sent
        // with each request of one CID2.
        EXPECT_EQ((std::vector<int>{0x41, 0xE1, 0xE7, 0x44}), r.dev.Commands());
        EXPECT_EQ((std::vector<std::string>{""}), r.dev.Infos(0x41));
        EXPECT_EQ((std::vector<std::string>{"00"}), r.dev.Infos(0xE1));
        EXPECT_EQ((std::vector<std::string>{"0100"}), r.dev.Infos(0xE7));
        // Four requests and four purges, one per request.
        EXPECT_EQ(4, r.ch.Purges()) << "each request on an emptied input";
    }
    // iTrust: TV and NX ask the APM150 sequence with INFO 00 first only for Variant 0.
    for (int variant : {0, 1, 2, 5, -1}) {
        ITrust r(variant);
        ASSERT_EQ(1, r.Poll()) << variant;
        EXPECT_EQ((std::vector<int>{0x41, 0xE1, 0xE7, 0x44}), r.dev.Commands()) << variant;
        // Only Variant 0 sends INFO "00" with CID2 41. Variants 1, 2, 5 and -1 send it empty.
        EXPECT_EQ((std::vector<std::string>{variant == 0 ? "00" : ""}), r.dev.Infos(0x41))
            << variant;
    }
    {
        ITrust r(4);
        ASSERT_EQ(1, r.Poll());
        // The 5K-10K path asks two commands, 42 then 44, against the four of the APM150 sequence.
        EXPECT_EQ((std::vector<int>{0x42, 0x44}), r.dev.Commands());
    }
    // AHP over YD/T: the version, then five requests at the unit's VER with the data group.
    for (int variant : {2, -1, 1}) {
        Ahp r(variant, 0x22);
        ASSERT_EQ(1, r.Poll()) << variant;
        // Variant 2 asks data group 02. Variants -1 and 1 both ask group 01.
        const std::string g = variant == 2 ? "02" : "01";
        std::vector<std::string> heads, infos;
        // Requests keep no trailing CR. Characters 1 to 8 are VER, ADR, CID1 and CID2, and INFO
        // starts at 13 and stops before the four checksum characters. For "~10012A41E00200FD2F"
        // (19 characters) that is substr(13, 2), giving "00".
        for (const std::string& q : r.dev.Requests()) {
            heads.push_back(q.substr(1, 8));
            infos.push_back(q.substr(13, q.size() - 17));
        }
        // The version request goes out at VER 00 with CID2 4F. The five that follow use VER 22,
        // the version this unit reports, not the rig's default 21. Of these, CID1 42 with CID2 41
        // is the only one sent without the group.
        EXPECT_EQ((std::vector<std::string>{"0001404F", "22014041", "22014241", "22014043",
                                            "22014044", "22014046"}),
                  heads)
            << variant;
        EXPECT_EQ((std::vector<std::string>{"", g, "", g, g, g}), infos) << variant;
    }
}

TEST(ApmFamily, AddressBeyondOneByteSendsNothing) {
    // 0x101 and 257 are the same value. Each address, -1 included, is refused by all four paths
    // before anything is written. Fresh rigs per address keep one refusal from hiding another.
    for (int adr : {256, 257, 0x101, -1}) {
        Apm apm(1);
        EXPECT_EQ(0, apm.Poll(0, adr)) << adr;
        ITrust it5(4);
        EXPECT_EQ(0, it5.Poll(0, adr)) << adr;
        Ahp modbus(0), ydt(1);
        EXPECT_EQ(0, modbus.Poll(0, adr)) << adr;
        EXPECT_EQ(0, ydt.Poll(0, adr)) << adr;
        EXPECT_TRUE(apm.ch.Written().empty() && it5.ch.Written().empty() &&
                    modbus.ch.Written().empty() && ydt.ch.Written().empty())
            << adr;
    }
    // 255 is an address like any other.
    Apm apm(1);
    // The unit is moved to 255 so that a good poll there proves the address reached the frame.
    apm.dev.SetAddress(255);
    EXPECT_EQ(1, apm.Poll(0, 255));
}

TEST(ApmFamily, NoCommandIsSent) {
    Apm apm(1);
    ITrust it(1);
    Ahp ahp(0);
    // Commands 0, 1, 8000, 8001 and 77 are each tried through both DoFunc overloads with the same
    // int argument. Every call returns 0.
    for (int cmd : {0, 1, 8000, 8001, 77}) {
        int minutes = 5;
        EXPECT_EQ(0, apm.h.DoFunc(&apm.ch, 1, cmd, &minutes, 4)) << cmd;
        EXPECT_EQ(0, it.h.DoFunc(&it.ch, 1, cmd, &minutes, 4)) << cmd;
        EXPECT_EQ(0, ahp.h.DoFunc(&ahp.ch, 1, cmd, &minutes, 4)) << cmd;
        EXPECT_EQ(0, ahp.h.DoFunc(cmd, &minutes, 4)) << cmd;
    }
    EXPECT_TRUE(apm.ch.Written().empty());
    EXPECT_TRUE(it.ch.Written().empty());
    EXPECT_TRUE(ahp.ch.Written().empty());
}

TEST(ApmFamily, WaitsFollowTheWaitArgument) {
    struct Case {
        int wait;
        int apm, ahpModbus;
    } cases[] = {{0, 100, 200}, {-3, 100, 200}, {1, 1, 200}, {100, 100, 200}, {101, 101, 101},
                 {350, 350, 350}};
    for (const Case& c : cases) {
        Apm apm(1);
        ASSERT_EQ(1, apm.Poll(c.wait));
        // One sleep per request: four for the APM150 sequence, two for the 5K-10K, one Modbus
        // read, and six YD/T requests for AHP.
        EXPECT_EQ(std::vector<int>(4, c.apm), g_sleeps) << c.wait;
        ITrust it(4);
        ASSERT_EQ(1, it.Poll(c.wait));
        EXPECT_EQ(std::vector<int>(2, c.apm), g_sleeps) << c.wait;
        Ahp modbus(0);
        ASSERT_EQ(1, modbus.Poll(c.wait));
        EXPECT_EQ(std::vector<int>(1, c.ahpModbus), g_sleeps) << c.wait;
        Ahp ydt(3);
        ASSERT_EQ(1, ydt.Poll(c.wait));
        EXPECT_EQ(std::vector<int>(6, 200), g_sleeps) << "fixed, whatever the wait";
    }
}

// ---------------------------------------------------------------- decode

// A float is the decimal the unit sent, times 10 (the remaining time times 100): the float
// nearest 230.4 lies just below it, and its binary product would be 2303.99.
TEST(Apm150, FloatsAreTakenAsTheUnitsDecimals) {
    struct Case {
        float vin, mbatt;
        // vin1 is vin times 10 and stored is mbatt times 100, rounded to the nearest integer.
        // 1.239 gives 123.9, stored as 124. -12.25 gives -122.5, which rounds away from zero to
        // -123. 3.0e10 times 10 exceeds INT32_MAX and is clamped to it.
        int vin1, stored;
    } cases[] = {
        {230.5f, 0.75f, 2305, 75},
        {230.4f, 0.7f, 2304, 70},
        {50.1f, 1.239f, 501, 124},  // a decimal beyond the row's: the nearest
        {229.7f, 0.53f, 2297, 53},
        {-12.25f, 0.0f, -123, 0},  // halves away from zero
        {3.0e10f, 1.0f, INT32_MAX, 100},  // beyond the int range: held to it
    };
    // Both layouts apply the same conversion.
    for (int variant : {0, 1}) {
        for (const Case& c : cases) {
            qxsim::ApmFigures f;
            f.vin[0] = c.vin;
            f.mbatt = c.mbatt;
            Apm r(variant, f);
            ASSERT_EQ(1, r.Poll());
            EXPECT_EQ(c.vin1, r.Val(kUpsVin1)) << variant << " " << c.vin;
            EXPECT_EQ(c.stored, r.Val(kUpsMbatt)) << variant << " " << c.mbatt;
        }
    }
}

TEST(Apm150, EveryFieldFromItsColumnInBothLayouts) {
    // Variant 7 decodes like Variant 1. Fields the reply does not fill, Pout through status and
    // fields 34 and 35, stay 0.
    for (int variant : {0, 1, 7}) {
        Apm r(variant);
        ASSERT_EQ(1, r.Poll());
        const struct {
            int fld, value;
        } want[] = {
            {kUpsVin1, 2304}, {kUpsVin2, 2312}, {kUpsVin3, 2297}, {kUpsVout, 2204},
            {kUpsV2, 2209},   {kUpsV3, 2197},   {kUpsAout, 102},  {kUpsAed, 114},
            {kUpsV4, 127},    {kUpsVbatt, 2724}, {kUpsFout, 501}, {kUpsFin, 498},
            {kUpsMbatt, 70},  {kUpsTem, 234},   {kUpsPout, 0},    {kUpsVed, 0},
            {kUpsFed, 0},     {kUpsPbatt, 0},   {kUpsStatus, 0},  {34, 0}, {35, 0},
        };
        for (const auto& w : want) EXPECT_EQ(w.value, r.Val(w.fld)) << variant << " field " << w.fld;
    }
    // Without a current point the unit is read as one of Variant 0.
    Apm r(0);
    // With the current point cleared, the next poll falls back to Variant 0 framing, shown by the
    // INFO "00" in its first request. Tem still decodes from the Variant 0 unit's columns.
    r.h.DoItem(nullptr, 0);
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ("~10012A41E00200FD2F", r.dev.Requests().at(0));
    EXPECT_EQ(234, r.Val(kUpsTem));
}

TEST(Apm150, AlarmBytesAreFlagsOnlyForF0) {
    struct Case {
        uint8_t bytes[8];
        int status;
    } cases[] = {
        {{0xF0, 0, 0, 0, 0, 0, 0, 0xF0}, 129},
        {{0x01, 0xE0, 0x00, 0xF1, 0x0F, 0xFF, 0xF0, 0x00}, 2},
        {{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}, 255},
        {{0x00, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 64},
    };
    for (int variant : {0, 1}) {
        for (const Case& c : cases) {
            qxsim::ApmFigures f;
            memcpy(f.alarm, c.bytes, 8);
            Apm r(variant, f);
            ASSERT_EQ(1, r.Poll());
            for (int i = 0; i < 8; i++)
                EXPECT_EQ(c.bytes[i] == 0xF0 ? 1 : 0, r.Val(kUpsB7 + i)) << variant << " b" << 7 - i;
            EXPECT_EQ(c.status, r.Val(kUpsStatus)) << variant;
        }
    }
}

TEST(ITrust, BeforeItsFirstPollAndTheTestPath) {
    // Variant 3 is the demonstration path.
    ITrust r(3);
    EXPECT_EQ(0x311, r.h.GetType());
    EXPECT_STREQ("QX-ITrustAdapt", r.h.GetNote());
    EXPECT_EQ(35, r.h.DataSize());
    // Before any poll the record holds nonzero starting values, Pbatt 1000 and Mbatt 120. The
    // first poll overwrites both with 0.
    EXPECT_EQ(1000, r.Val(kUpsPbatt));
    EXPECT_EQ(120, r.Val(kUpsMbatt));
    // The demonstration unit: its values, nothing sent; 0 on a closed channel.
    ASSERT_EQ(1, r.Poll());
    EXPECT_TRUE(r.ch.Written().empty());
    const struct {
        int fld, value;
    } want[] = {{kUpsVin1, 2235}, {kUpsVin2, 2210}, {kUpsVin3, 2324}, {kUpsVout, 2341},
                {kUpsV2, 2267},   {kUpsV3, 2250},   {kUpsFin, 498},   {kUpsFout, 499},
                {kUpsTem, 310},   {kUpsAout, 0},    {kUpsVbatt, 0},   {kUpsPbatt, 0},
                {kUpsMbatt, 0},   {kUpsStatus, 0}};
    for (const auto& w : want) EXPECT_EQ(w.value, r.Val(w.fld)) << "field " << w.fld;
    r.ch.SetOpen(false);
    EXPECT_EQ(0, r.Poll());
    // A null channel fails as a closed one does.
    EXPECT_EQ(0, r.h.DataGet(nullptr, 1, 0));
}

TEST(ITrust, TvTakesTheBypassNxDoesNot) {
    const struct {
        int variant;
        int pout, ved, vdc, fed;
    } cases[] = {{0, 2194, 2200, 2400, 501}, {1, 2194, 2200, 2400, 501},
                 {9, 2194, 2200, 2400, 501}, {2, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        ITrust r(c.variant);
        ASSERT_EQ(1, r.Poll()) << c.variant;
        EXPECT_EQ(c.pout, r.Val(kUpsPout)) << c.variant;
        EXPECT_EQ(c.ved, r.Val(kUpsVed)) << c.variant;
        EXPECT_EQ(c.vdc, r.Val(kUpsVdc)) << c.variant;
        EXPECT_EQ(c.fed, r.Val(kUpsFed)) << c.variant;
        // Both read every reply at the columns of a nonzero Variant, Variant 0 included.
        EXPECT_EQ(498, r.Val(kUpsFin)) << c.variant;
        EXPECT_EQ(234, r.Val(kUpsTem)) << c.variant;
        EXPECT_EQ(70, r.Val(kUpsMbatt)) << c.variant;
        EXPECT_EQ(2204, r.Val(kUpsVout)) << c.variant;
    }
}

TEST(ITrust, FiveToTenKTakesRawWords) {
    ITrust r(4);
    ASSERT_EQ(1, r.Poll());
    const struct {
        int fld, value;
    } want[] = {
        {kUpsVin1, 2201}, {kUpsVin2, 2202}, {kUpsVin3, 2203}, {kUpsVout, 2211}, {kUpsV2, 2212},
        {kUpsV3, 2213},   {kUpsAout, 101},  {kUpsAed, 102},   {kUpsV4, 103},    {kUpsVbatt, 2720},
        {kUpsFout, 500},  {kUpsFin, 499},   {kUpsPout, 2190}, {kUpsV1, 7},      {kUpsFed, 501},
        {kUpsMbatt, 0},   {kUpsTem, 0},     {kUpsPbatt, 0},
    };
    for (const auto& w : want) EXPECT_EQ(w.value, r.Val(w.fld)) << "field " << w.fld;
    qxsim::ITrust5kFigures f;
    // 0xFFFF comes out as 65535, not -1. The alarm bytes follow the APM150 rule, so b7 and b0 at
    // 0xF0 give status 129.
    f.vin[0] = 0xFFFF;
    f.alarm[0] = f.alarm[7] = 0xF0;
    qxsim::SetITrust5k(r.dev, f);
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ(65535, r.Val(kUpsVin1)) << "unsigned";
    EXPECT_EQ(129, r.Val(kUpsStatus));
}

TEST(Ahp, ModbusRegistersTimesTenAndFlagBits) {
    struct Case {
        uint16_t r137, r138, r139;
        int b[8];  // b0 .. b7
        int status;
    } cases[] = {
        {0x0005, 0, 0, {1, 0, 1, 0, 0, 0, 0, 0}, 5},
        {0, 0x0010, 0, {0, 0, 0, 0, 1, 0, 0, 0}, 16},
        {0, 0x0001, 0x0007, {0, 0, 0, 1, 0, 1, 1, 1}, 232},
        {0xFFF8, 0xFFEE, 0xFFF8, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        Ahp r(0);
        qxsim::AhpUpsRegs m;
        m.r137 = c.r137, m.r138 = c.r138, m.r139 = c.r139;
        // Replaces the registers UseModbus loaded in the constructor, before the first poll.
        qxsim::SetAhpUps(*r.modbus, m);
        ASSERT_EQ(1, r.Poll());
        for (int i = 0; i < 8; i++) EXPECT_EQ(c.b[i], r.Val(kUpsB0 - i)) << c.r137 << " b" << i;
        EXPECT_EQ(c.status, r.Val(kUpsStatus));
    }
    Ahp r(0);
    ASSERT_EQ(1, r.Poll());
    const struct {
        int fld, value;
    } want[] = {
        {kUpsVin1, 2200}, {kUpsVin2, 2210}, {kUpsVin3, 2220}, {kUpsVout, 2300}, {kUpsV2, 2310},
        {kUpsV3, 2320},   {kUpsAout, 100},  {kUpsAed, 110},   {kUpsV4, 120},    {kUpsVbatt, 2720},
        {kUpsTem, 250},   {kUpsFin, 500},   {kUpsFout, 500},  {kUpsMbatt, 0},   {kUpsPbatt, 0},
    };
    for (const auto& w : want) EXPECT_EQ(w.value, r.Val(w.fld)) << "field " << w.fld;
    // All fields come from a single register read.
    EXPECT_EQ(1u, r.modbus->RequestCount());
}

TEST(Ahp, YdtStateBytesAsSentAndNoStatus) {
    // A code of its own in each state byte.
    qxsim::AhpYdtFigures f;
    // Each state byte gets a distinct value, so a byte read at the wrong column or reduced to a
    // flag shows as a mismatch. b1 and b0 have no byte on this path and stay 0, and status is
    // never packed from them.
    f.b7 = 0xE0;
    for (int i = 0; i < 5; i++) f.b6b2[i] = (uint8_t)(0xE1 + i);
    for (int variant : {-1, 1, 5}) {
        Ahp r(variant);
        qxsim::SetAhpYdt(r.dev, f);
        ASSERT_EQ(1, r.Poll()) << variant;
        const struct {
            int fld, value;
        } want[] = {
            {kUpsVin1, 2304}, {kUpsVin2, 2312}, {kUpsVin3, 2297}, {kUpsFin, 498},
            {kUpsVout, 2204}, {kUpsAout, 102},  {kUpsB7, 0xE0},   {kUpsB6, 0xE1},
            {kUpsB5, 0xE2},   {kUpsB4, 0xE3},   {kUpsB3, 0xE4},   {kUpsB2, 0xE5},
            {kUpsB1, 0},      {kUpsB0, 0},      {kUpsStatus, 0},  {kUpsV1, 2194},
            {kUpsV2, 2209},   {kUpsV3, 2197},   {kUpsV4, 114},    {kUpsFed, 501},
            {kUpsVbatt, 0},   {kUpsTem, 0},
        };
        for (const auto& w : want) EXPECT_EQ(w.value, r.Val(w.fld)) << variant << " field " << w.fld;
    }
    // A group that does not fit its INFO byte is not cut to it.
    Ahp r(256);
    EXPECT_EQ(0, r.Poll());
    EXPECT_TRUE(r.ch.Written().empty());
}

// A YD/T poll of one AHP point leaves values the Modbus poll of another does not read (Fed,
// v1, the state bytes): the Modbus poll must not carry them into its point's row.
TEST(Ahp, ModbusPollKeepsNothingOfAnotherPointsPoll) {
    Ahp r(1);
    ASSERT_EQ(1, r.Poll());
    // Confirms the YD/T poll filled Fed before the point changes.
    ASSERT_EQ(501, r.Val(kUpsFed));
    r.UseModbus();
    qxhost::PointItem other(42, 0x313);
    other.Name("UPS-M").Port(1).Addr(1).Variant(0).Ser(&r.ch);
    // A second point, Variant 0 on the same channel, becomes current. Its poll goes to the Modbus
    // slave that UseModbus installed.
    r.h.DoItem(other, 0);
    ASSERT_EQ(1, r.Poll());
    // Fed, V1 and B5 are zero, not left over from the earlier YD/T poll, while Vin1 comes from the
    // Modbus registers.
    EXPECT_EQ(0, r.Val(kUpsFed));
    EXPECT_EQ(0, r.Val(kUpsV1));
    EXPECT_EQ(0, r.Val(kUpsB5));
    EXPECT_EQ(2200, r.Val(kUpsVin1));
}

// ---------------------------------------------------------------- refusals

namespace {

// A refused reply on request `at` of a poll, after the record was marked as the previous
// poll's.
template <class R>
void FailAt(R& r, const qxtest::YdRefusal& f, int at) {
    // A good first poll fills the record.
    ASSERT_EQ(1, r.Poll());
    // Marker values that no reply carries, so a field still holding one was not touched by the
    // failing poll.
    r.h.m_rec.Vin1 = 1234;  // the previous poll's record
    r.h.m_rec.Tem = 4321;
    r.h.m_rec.b0 = 1;
    // Clearing the log makes the request count below cover only the failing poll.
    r.dev.ClearRequests();
    // Queues a fault-free answer for each of the first at requests, then the refusal for request
    // at.
    for (int i = 0; i < at; i++) r.dev.FaultOnce(qxsim::YdtFault::None);
    r.dev.FaultOnce(f.fault, f.param);
    EXPECT_EQ(0, r.Poll()) << f.what << " at " << at;
    // Exactly at+1 requests means the poll stopped at the refused reply and asked nothing further.
    EXPECT_EQ((size_t)at + 1, r.dev.Requests().size()) << f.what << ": nothing asked after it";
}

}  // namespace

TEST(ApmFamily, RefusedYdtRepliesFailThePoll) {
    for (const qxtest::YdRefusal& f : qxtest::YdRefusals()) {
        for (int variant : {0, 1}) {
            Apm first(variant);
            // A refusal on the first request leaves the marked record as it was.
            FailAt(first, f, 0);
            EXPECT_EQ(1234, first.Val(kUpsVin1)) << f.what << ": the previous record stays";
            EXPECT_EQ(4321, first.Val(kUpsTem)) << f.what;
            Apm later(variant);
            // A later refusal leaves what this poll's earlier replies stored. Every field of the
            // refused reply and of the replies after it is 0, including b0, which was marked 1.
            FailAt(later, f, 2);  // CID2 E7
            EXPECT_EQ(2304, later.Val(kUpsVin1)) << f.what << ": this poll's first reply";
            EXPECT_EQ(498, later.Val(kUpsFin)) << f.what;
            EXPECT_EQ(0, later.Val(kUpsTem)) << f.what << ": nothing of the refused reply";
            EXPECT_EQ(0, later.Val(kUpsMbatt)) << f.what;
            EXPECT_EQ(0, later.Val(kUpsB0)) << f.what;
            Apm last(variant);
            FailAt(last, f, 3);  // CID2 44
            EXPECT_EQ(0, last.Val(kUpsB0)) << f.what;
            EXPECT_EQ(0, last.Val(kUpsStatus)) << f.what;
        }
        ITrust tv(1), k5(4);
        // For the TV, a refusal on request 1 (E1) zeroes Pout while Vin1 from request 0 stands.
        FailAt(tv, f, 1);
        EXPECT_EQ(0, tv.Val(kUpsPout)) << f.what;
        EXPECT_EQ(2304, tv.Val(kUpsVin1)) << f.what;
        FailAt(k5, f, 0);
        EXPECT_EQ(1234, k5.Val(kUpsVin1)) << f.what;
        Ahp ahpFirst(1), ahpLater(1);
        FailAt(ahpFirst, f, 0);
        EXPECT_EQ(1234, ahpFirst.Val(kUpsVin1)) << f.what;
        // Request 5 is the sixth, CID1 40 with CID2 46: Vin1 comes from earlier replies and Fed is
        // cleared.
        FailAt(ahpLater, f, 5);  // 40/46
        EXPECT_EQ(2304, ahpLater.Val(kUpsVin1)) << f.what;
        EXPECT_EQ(0, ahpLater.Val(kUpsFed)) << f.what;
    }
}

TEST(ApmFamily, ReplyMustCoverEveryColumnRead) {
    // Valid frames whose INFO ends just before the last character read.
    {
        Apm r(1);
        // Lengths are the last column read plus its width, minus the 13 characters before INFO.
        // CID2 44 reads a 2-character field at 205, so 205+2-13 = 194 characters are just enough
        // and 193 fail.
        r.dev.SetInfo(0x44, std::string(205 + 2 - 13 - 1, '0'));
        EXPECT_EQ(0, r.Poll());
        r.dev.SetInfo(0x44, std::string(205 + 2 - 13, '0'));
        EXPECT_EQ(1, r.Poll());
    }
    {
        Apm r(0);  // Variant 0 reads less: b0 at 203
        // Variant 0 reads b0 at 203, so 192 characters suffice.
        r.dev.SetInfo(0x44, std::string(203 + 2 - 13, '0'));
        EXPECT_EQ(1, r.Poll());
        // 57 characters: one short of the 8-character field at 63 in the E7 reply.
        r.dev.SetInfo(0xE7, std::string(63 + 8 - 13 - 1, '0'));
        EXPECT_EQ(0, r.Poll());
    }
    {
        ITrust tv(1), nx(2);
        // 62 characters cover the 8-character field at 67 (Fin) and nothing beyond it.
        const std::string upToFin(67 + 8 - 13, '0');
        tv.dev.SetInfo(0xE1, upToFin);
        nx.dev.SetInfo(0xE1, upToFin);
        EXPECT_EQ(0, tv.Poll()) << "TV reads the bypass up to 130";
        EXPECT_EQ(1, nx.Poll()) << "NX reads Fin only";
    }
    {
        ITrust r(4);
        // 81 characters: one short of the 4-character field at 91 in the 42 reply.
        r.dev.SetInfo(0x42, std::string(91 + 4 - 13 - 1, '0'));
        EXPECT_EQ(0, r.Poll());
    }
    {
        Ahp r(1);
        // CID1 40 with CID2 46 reads an 8-character field at 45, so 40 characters pass and 39
        // fail.
        r.dev.SetInfo(0x40, 0x46, std::string(45 + 8 - 13 - 1, '0'));
        EXPECT_EQ(0, r.Poll());
        r.dev.SetInfo(0x40, 0x46, std::string(45 + 8 - 13, '0'));
        EXPECT_EQ(1, r.Poll());
    }
}

TEST(ApmFamily, RefusedModbusRepliesChangeNothing) {
    const struct {
        const char* what;
        qxsim::ModbusFault fault;
        int param;
    } cases[] = {
        {"silence", qxsim::ModbusFault::Silence, -1},
        {"exception", qxsim::ModbusFault::Exception, 4},
        {"short", qxsim::ModbusFault::Short, 40},
        {"one byte", qxsim::ModbusFault::Short, 1},
        {"bad CRC", qxsim::ModbusFault::BadCrc, -1},
        {"other unit", qxsim::ModbusFault::WrongAddress, -1},
        {"other function", qxsim::ModbusFault::WrongFunction, -1},
        {"wrong count", qxsim::ModbusFault::WrongCount, -1},
    };
    for (const auto& c : cases) {
        // A fresh rig per fault, each with a good poll first.
        Ahp r(0);
        ASSERT_EQ(1, r.Poll());
        r.h.m_rec.Vin1 = 1234;
        // Fed is not read by the Modbus poll, yet a refused Modbus reply still leaves the old
        // value in place.
        r.h.m_rec.Fed = 77;
        r.modbus->FaultOnce(c.fault, c.param);
        EXPECT_EQ(0, r.Poll()) << c.what;
        EXPECT_EQ(1234, r.Val(kUpsVin1)) << c.what;
        EXPECT_EQ(77, r.Val(kUpsFed)) << c.what;
    }
}

TEST(ApmFamily, ClosedMissingOrUnwritableChannel) {
    Apm apm(1);
    Ahp ahp(0);
    // With no channel object both handlers fail without writing.
    EXPECT_EQ(0, apm.h.DataGet(nullptr, 1, 0));
    EXPECT_EQ(0, ahp.h.DataGet(nullptr, 1, 0));
    apm.ch.SetOpen(false);
    ahp.ch.SetOpen(false);
    EXPECT_EQ(0, apm.Poll());
    EXPECT_EQ(0, ahp.Poll());
    EXPECT_TRUE(apm.ch.Written().empty() && ahp.ch.Written().empty());
    apm.ch.SetOpen(true);
    // After a short write the poll fails. Written() holds one frame, so no further request went
    // out.
    apm.ch.ShortWrite(5);
    EXPECT_EQ(0, apm.Poll());
    EXPECT_EQ(1u, apm.ch.Written().size());
}

// ---------------------------------------------------------------- storing

namespace {

template <class R>
struct Stored : R {
    template <class... A>
    explicit Stored(A... a) : R(a...) {
        // Slot 0 is the current database and slot 1 the history database. RegDb writes the type
        // and definition rows into the current one, and ChkDb must accept the point.
        this->h.SetDb(&db, 0);
        this->h.SetDb(&hist, 1);
        this->h.RegDb(&db, 0);
        EXPECT_EQ(1, this->h.ChkDb(this->item));
        // The tbSubSysDetail row starts at State -1, so the 0, 1 or 2 read back later was written
        // by DataUpd.
        db.Run("insert into tbSubSysDetail(SID,Type,State) values(41," +
               std::to_string(this->item.Get().Type) + ",-1)");
    }
    int Upd(bool answered, int* bits = nullptr) {
        int none[2] = {0, 0};
        // An unanswered update passes no bits at all. An answered one without bits passes two
        // all-zero words.
        return this->h.DataUpd(0, answered ? (bits ? bits : none) : nullptr, nullptr, -1, &hist);
    }
    std::string Cur(const std::string& cols) {
        return db.Str("select " + cols + " from tbUps where SID=41");
    }
    std::string Hist(const std::string& cols) {
        // Orders by DID descending so the newest history row is read.
        return hist.Str("select " + cols + " from tbUps where SID=41 order by DID desc");
    }
    std::string Brief() { return db.Str("select Brief from tbSMBrief where SID=41"); }
    TestDb db, hist;
};

std::string Fields(TestDb& db, int type) {
    // Lists a type's definition fields in the order they were inserted.
    return db.Str("select group_concat(Fld) from (select Fld from tbSMDef where Type=" +
                  std::to_string(type) + " order by rowid)");
}

}  // namespace

TEST(ApmFamilyDb, TypeAndDefinitionRows) {
    TestDb db;
    CSMUpsAPM150 apm;
    CSMUpsITrustAdapt it;
    CSMUpsAHP ahp;
    // Only RegDb runs here, on handlers with no point or channel.
    apm.RegDb(&db, 0);
    it.RegDb(&db, 0);
    ahp.RegDb(&db, 0);
    EXPECT_EQ(H("UPS QX-APM150|768|UPS APM150..."),
              H(db.Str("select Name||'|'||Kind||'|'||Note from tbSMType where Type=781")));
    EXPECT_EQ(H("UPS QX-ITrustAdapt|768|UPS山特兼容KR APC..."),
              H(db.Str("select Name||'|'||Kind||'|'||Note from tbSMType where Type=785")));
    EXPECT_EQ(H("UPS QXUPS-AHP|768|AHP-ModbusRTU通信..."),
              H(db.Str("select Name||'|'||Kind||'|'||Note from tbSMType where Type=787")));
    // 781 and 787 list field 9 last. 785 lists 8 and 26 and ends at 19. 787 has no field 4.
    EXPECT_EQ("1,2,3,4,5,28,29,6,23,30,7,11,12,13,14,15,16,17,18,19,9", Fields(db, 781));
    EXPECT_EQ("1,2,3,4,5,6,7,28,29,8,26,11,12,13,14,15,16,17,18,19", Fields(db, 785));
    EXPECT_EQ("1,2,3,5,28,29,6,23,30,7,11,12,13,14,15,16,17,18,19,9", Fields(db, 787));
    const struct {
        int type, fld;
        const char* row;  // FldName|Note|Ratio|AlmKind|vref|LoText|HiLmt|HiText
    } rows[] = {
        {781, 7, "Fout|输出频率|10|0|490|最小值|允许最低输出频率,低于此值告警|2350|"
                 "最大值|允许最高输出频率,超过此值告警"},
        {781, 18, "b0|b0容量过载告警|1|1|0|1表示蜂鸣响起|0|0"},
        {781, 9, "Tem|电池温度|10|0|200|最小值|允许最低温度,低于此值告警|650|"
                 "最大值|允许最高温度,超过此值告警"},
        {785, 28, "V2|输出电压2|10|6|2000|最小值|允许最低输入电压,低于此值告警|2350|"
                  "最大值|允许最高输入电压,超过此值告警"},
        {781, 16, "b2|b2风扇故障|1|1|0|1表示测试中|0|0"},
        {785, 17, "b1|b1 电池状态|1|1|0|0－正常；1－电池电压低|0|"},
        {785, 16, "b2|b2 UPS输出状态|1|1|0|0－正常；1－故障|0|0"},
        // The alarm bytes the iTrust decodes at the APM150's columns are faults under the
        // APM150's captions; b0's byte is its supply from the battery.
        {785, 11, "b7|b7主路电压异常|1|1|0|1表示异常|0|"},
        {785, 12, "b6|b6电池组状态|1|1|0|1表示低电压|0|"},
        {785, 13, "b5|b5旁路状态|1|1|0|1表示旁路模式|0|"},
        {785, 14, "b4|b4紧急关机|1|1|0|1表示紧急关机|0|"},
        {785, 15, "b3|b3环境温度过高|1|1|0|1表示温度过高|0|"},
        {785, 18, "b0|b0 UPS电池供电|1|1|0|0－正常；1－电池供电|0|0"},
        {787, 11, "b7|整流器过温|1|1|0|0:否，1:是|0|"},
        {785, 26, "Fed|旁路频率|10|0|490|最小值|允许最低输出频率,低于此值告警|2350|"
                  "最大值|允许最高输出频率,超过此值告警"},
        {787, 6, "Aout|输出电流A|10|10|0|最小值|允许最低输出电流,低于此值告警|150|"
                 "最大值|允许最高输出电流,超过此值告警"},
        {787, 17, "b1|有市电输入|1|0|0|0:关闭，1:开启|0|"},
        {787, 9, "Tem|环境温度|10|10|20|最小值|允许最低温度,低于此值告警|650|"
                 "最大值|允许最高温度,超过此值告警"},
    };
    // Each expected row is compared as hex, so a difference in the Chinese captions prints
    // legibly.
    for (const auto& r : rows)
        EXPECT_EQ(H(std::string(r.row)),
                  H(db.Str("select FldName||'|'||Note||'|'||Ratio||'|'||AlmKind||'|'||vref||'|'||"
                           "LoText||'|'||HiLmt||'|'||HiText from tbSMDef where Type=" +
                           std::to_string(r.type) + " and Fld=" + std::to_string(r.fld))))
            << r.type << " " << r.fld;
}

TEST(ApmFamilyDb, Apm150StoresItsColumnsAndSummary) {
    Stored<Apm> r(1);
    ASSERT_EQ(1, r.Poll());
    ASSERT_EQ(1, r.Upd(true));
    const std::string cols = "State||'|'||Vin1||'|'||Vin3||'|'||Fin||'|'||Vout||'|'||v2||'|'||"
                             "v3||'|'||Aout||'|'||Aed||'|'||v4||'|'||Fout||'|'||Vbatt||'|'||"
                             "Mbatt||'|'||Tem||'|'||status";
    // After an answered update, the history row matches the current row field for field.
    const std::string want = "0|2304|2297|498|2204|2209|2197|102|114|127|501|2724|70|234|0";
    EXPECT_EQ(want, r.Cur(cols));
    EXPECT_EQ(want, r.Hist(cols));
    // The APM150 writes neither Pout nor VAed, so both stay NULL.
    EXPECT_EQ("<null>|<null>", r.Cur("ifnull(Pout,'<null>')||'|'||ifnull(VAed,'<null>')"));
    EXPECT_EQ(0, r.db.Int("select State from tbSubSysDetail where SID=41"));
    // The summary divides by ten: Vin1 2304 gives 230.4V, Vout 2204 gives 220.4V and Aout 102
    // gives 10.2A.
    EXPECT_EQ(H("输入电压:230.4V, 输出电压:220.4V, 输出负载:10.2A"), H(r.Brief()));
    // Out-of-limit fields add their captions.
    int bits[2] = {1 << (kUpsVin1 - 1), 0};
    ASSERT_EQ(1, r.Upd(true, bits));
    EXPECT_EQ(H("输入电压:230.4V, 输出电压:220.4V, 输出负载:10.2A告警:输入电压A"), H(r.Brief()));
    // No answer: state 2, zeros, and a summary that reads no cleared value as a reading.
    ASSERT_EQ(1, r.Upd(false));
    EXPECT_EQ("2|0|0", r.Cur("State||'|'||Vin1||'|'||Mbatt"));
    EXPECT_EQ(H("通讯中断"), H(r.Brief()));
    EXPECT_EQ(2, r.db.Int("select State from tbSubSysDetail where SID=41"));
    EXPECT_EQ(0, r.db.Failures()) << r.db.Error();
    EXPECT_EQ(0, r.hist.Failures()) << r.hist.Error();
}

// The bypass voltage (Pout) goes to the history row as to the current one.
TEST(ApmFamilyDb, ITrustStoresTheBypassVoltageInBothRows) {
    Stored<ITrust> r(1);
    ASSERT_EQ(1, r.Poll());
    ASSERT_EQ(1, r.Upd(true));
    // Pout 2194 is the bypass voltage read on the TV path.
    EXPECT_EQ("2194|501|2209", r.Cur("Pout||'|'||Fed||'|'||v2"));
    EXPECT_EQ("2194|501|2209", r.Hist("Pout||'|'||Fed||'|'||v2"));
    EXPECT_EQ(H("输入电压1:230.4V,输入电压2:231.2V,输入电压3:229.7V"), H(r.Brief()));
}

TEST(ApmFamilyDb, SummaryByVariant) {
    {
        Stored<ITrust> r(4);
        ASSERT_EQ(1, r.Poll());
        ASSERT_EQ(1, r.Upd(true));
        // Hundredths of the raw values, the third one named the bypass.
        EXPECT_EQ(H("输入电压:220.1V,输出电压:221.1V,旁路电压:219.0V"), H(r.Brief()));
    }
    for (int variant : {0, -1}) {
        Stored<Ahp> r(variant);
        ASSERT_EQ(1, r.Poll());
        ASSERT_EQ(1, r.Upd(true));
        if (variant == 0)
            EXPECT_EQ(H("输入电压:220.0V, 221.0V, 222.0V, 输出电压:230.0V, 231.0V, 232.0V, "
                            "输出电流:10.0A,11.0A,12.0A, 电池电压:272.0V"),
                      H(r.Brief()));
        else
            // The YD/T poll reads no output current of phase B and no battery voltage: the
            // long summary shows neither, never a 0.0 for them.
            EXPECT_EQ(H("输入电压:230.4V, 231.2V, 229.7V, 输出电压:220.4V, 220.9V, 219.7V, "
                            "输出电流:A相10.2A,C相11.4A"),
                      H(r.Brief()))
                << "Variant -1: the YD/T poll, the long summary";
    }
    Stored<Ahp> r(3);
    ASSERT_EQ(1, r.Poll());
    ASSERT_EQ(1, r.Upd(true));
    // Variant 3 shows only the three input voltages, with Pout left NULL and status 0.
    EXPECT_EQ(H("输入电压:230.4V, 231.2V, 229.7V"), H(r.Brief()));
    EXPECT_EQ("<null>|0", r.Cur("ifnull(Pout,'<null>')||'|'||status"));
}

// A sound iTrust of each path through the host's limit check and the store: the bypass
// voltage's row stands on a field the NX and the demonstration unit never fill, so there it is
// passed over; the TV and the 5K-10K read it, and a TV whose bypass is gone alarms on it.
TEST(ApmFamilyDb, ITrustBypassRowOnlyWhereThePathReadsIt) {
    struct Case {
        int variant;
        bool bypassLost;
        int state;
        const char* brief;  // the alarm text of the summary, "" for none
    } cases[] = {
        {0, false, 0, ""}, {1, false, 0, ""}, {2, false, 0, ""}, {3, false, 0, ""},
        {4, false, 0, ""}, {1, true, 1, "告警:旁路电压"}, {2, true, 0, ""},
    };
    for (const Case& c : cases) {
        // Labels every failure in the loop with its case.
        SCOPED_TRACE("Variant " + std::to_string(c.variant) + (c.bypassLost ? " bypass lost" : ""));
        Stored<ITrust> r(c.variant);
        if (c.bypassLost) {
            qxsim::ApmFigures f;
            // Only the bypass reading is set to 0; all the other figures stay at their defaults.
            f.bypass = 0.0f;
            qxsim::SetApm150(r.dev, f, false);
        }
        ASSERT_EQ(1, r.Poll());
        std::vector<int32_t> bits;
        // Limits for type 0x311 come from the rows RegDb wrote. CheckLimits fills the out-of-limit
        // bits, and a nonzero result is passed to DataUpd as 1.
        const int out = qxhost::CheckLimits(qxhost::LoadLimits(r.db, 0x311), r.h.DataSize(),
                                            [&r](int f) { return r.h.DataVal(f); }, bits);
        ASSERT_EQ(1, r.h.DataUpd(out ? 1 : 0, bits.data(), nullptr, -1, &r.hist));
        // State 1 only for the TV with the bypass gone. The NX with the same loss stays 0, since
        // its poll never fills that field.
        EXPECT_EQ(c.state, r.db.Int("select State from tbSubSysDetail where SID=41"));
        const std::string brief = r.Brief();
        if (*c.brief) EXPECT_NE(std::string::npos, brief.find(c.brief)) << H(brief);
        else EXPECT_EQ(std::string::npos, brief.find("告警")) << H(brief);
    }
}
