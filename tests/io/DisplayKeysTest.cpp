// The display keys of the sensors and I/O modules show a reading of the point asked for, and
// nothing where it has none: before its first answered update, after an update without answer
// (whose zeros are no reading) and while the handler's values are another point's.
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "TestRig.h"
#include "io/SMDioAd5Da5Ivc.h"
#include "io/SMDioRd230.h"
#include "io/SMEnvir.h"
#include "io/SMEnvirPm.h"
#include "io/SMLeak.h"
#include "io/SMOnOff.h"

namespace {

using iotest::Rtu;
using qxtest::Bytes;

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new iotest::NoSleep);

std::string Shown(ISMBase& h, const char* key) {
    char text[64];
    snprintf(text, sizeof text, "%s", key);
    return h.VarEval(text) < 0 ? "none" : text;
}

// What the key shows: before any poll | after an answered update | for another point then |
// for the point after an update without answer.
template <class H>
std::string Steps(int type, const std::vector<const char*>& replies, const char* key) {
    iotest::Rig<H> r(7, type);
    std::string out = Shown(r.h, key);
    for (const char* reply : replies) r.ch.Reply(Rtu(reply));
    if (r.Poll() != 1) return "the poll failed";
    std::vector<int> bits = iotest::AlarmWords(r.h.DataSize());
    r.h.DataUpd(0, bits.data(), nullptr, -1, &r.hist);
    out += "|" + Shown(r.h, key);
    qxhost::PointItem other(8, type);
    other.Ser(&r.ch);
    r.h.DoItem(other, 0);
    out += "|" + Shown(r.h, key);
    r.h.DoItem(r.item, 0);
    r.ch.Silence();
    if (r.Poll() != 0) return "a silent poll answered";
    r.h.DataUpd(0, nullptr, nullptr, -1, &r.hist);
    return out + "|" + Shown(r.h, key);
}

TEST(DisplayKeys, OnlyAReadingOfThePointAskedFor) {
    struct Case {
        const char* what;
        std::function<std::string()> steps;
        std::string want;
    } cases[] = {
        {"temperature and humidity sensor",
         [] { return Steps<CSMEnvir>(0x500, {"01 03 04 01 C8 00 EA"}, ".Tem"); }, "none|23.4|none|none"},
        {"dust sensor", [] { return Steps<CSMEnvirPm>(0x502, {"01 03 02 00 0C"}, ".PM"); }, "none|12|none|none"},
        {"leak detector",
         [] {
             return Steps<CSMLeak>(0x600, {"01 04 08 00 7D 01 F4 00 0A 01 F4", "01 03 02 00 00", "01 04 04 00 10 00 10"},
                                   ".Locate");
         },
         "none|12.5|none|none"},
        {"switch module",
         [] { return Steps<CSMOnOff>(0x200, {"01 04 0C 00 01 00 00 00 00 00 00 00 00 00 00"}, ".sd2"); },
         "none|闭合|none|none"},
        {"eight-input module", [] { return Steps<CSMDioRd230>(0x906, {"01 02 01 7F"}, ".D8"); },
         "none|告警|none|none"},
        // 830 counts, 2.0269 V: 50.196 %.
        {"analog module with room sensors",
         [] {
             return Steps<CSMDioAd5Da5Ivc>(0x90A, {"01 04 0A 00 1A 01 9A 03 3E 05 E3 01 0B", "01 03 0A 04 00 08 00 0F FF 00 00 00 00"},
                                           ".湿度");
         },
         "none|50.2|none|none"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.want, c.steps()) << c.what;
}

}  // namespace
