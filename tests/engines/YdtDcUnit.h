#pragma once
// The DC distribution unit of the examples for the YD/T engine's tests: its definition file
// (examples/NandFlash/SM/SM5120.def, as a site installs it; QX_EXAMPLES names the folder) and
// the replies the unit gives, laid on the YD/T device model.
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "YdtDevice.h"
#include "gtest/gtest.h"

namespace qxtest {

// The text of the example's definition file.
inline std::string ExampleDcpd() {
    std::ifstream in(std::string(QX_EXAMPLES) + "/NandFlash/SM/SM5120.def", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << "no SM5120.def under " << QX_EXAMPLES;
    return text.str();
}

// A definition text with one piece of it replaced ("ver=21\n" by "": no version in the file).
inline std::string Edited(std::string text, const std::string& piece, const std::string& by) {
    size_t at = text.find(piece);
    EXPECT_NE(at, std::string::npos) << piece;
    if (at != std::string::npos) text.replace(at, piece.size(), by);
    return text;
}

// What the unit answers: 41H its analog values as floats (DATAFLAG, output voltage, load
// current, one battery string's current, one user value: the battery temperature), 44H its
// alarm bytes (DATAFLAG, voltage state 0 normal / 1 below / 2 above its limit, one battery
// fuse, two load fuses, a fuse 0 whole / 3 broken). The default is a sound unit floating its
// battery at 53.5 V under a 48.2 A load, the battery taking 1.2 A at 25.3 C.
struct DcUnit {
    float vout = 53.5f, iload = 48.2f, ibat = 1.2f;
    std::string tbat = qxsim::YdtFloat(25.3f);  // "20202020": not measured
    int voutSt = 0, batFuse = 0, loadFuse1 = 0, loadFuse2 = 0;

    std::string Info41() const {
        using qxsim::YdtByte;
        using qxsim::YdtFloat;
        return "00" + YdtFloat(vout) + YdtFloat(iload) + YdtByte(1) + YdtFloat(ibat) + YdtByte(1) + tbat;
    }
    std::string Info44() const {
        using qxsim::YdtByte;
        return "00" + YdtByte(voutSt) + YdtByte(1) + YdtByte(batFuse) + YdtByte(2) + YdtByte(loadFuse1) +
               YdtByte(loadFuse2);
    }
    void Lay(qxsim::YdtDevice& dev) const {
        dev.SetInfo(0x41, Info41());
        dev.SetInfo(0x44, Info44());
    }
};

// The CID2 of a YD/T request (characters 7 and 8), or -1 when it is no frame.
template <class Text>
int Cid2Of(const Text& req) {
    if (req.size() < 9 || req[0] != '~') return -1;
    return (int)strtol(std::string(req.begin() + 7, req.begin() + 9).c_str(), nullptr, 16);
}

}  // namespace qxtest
