// A dead unit on an RS-485 line whose driver still turns round after every request: each
// request is answered by the single byte 0x00, which the serial channel reads as nothing. The
// engines and the cell monitor, polled over a real serial channel on a pseudo-terminal, must
// then cost what a silent unit costs (two requests without a byte end a poll; the cell monitor
// stops at its first) and read "no answer": nothing is decoded from the zero, with or without a
// check in the reply's form.

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "CaseName.h"
#include "EngineFixture.h"
#include "ISMBase.h"
#include "PointItem.h"
#include "PtySim.h"
#include "SerCom.h"
#include "engines/SMEngine.h"
#include "gtest/gtest.h"
#include "power/SMBattBod800.h"

namespace {

std::string ExampleDef(const char* name) {
    std::ifstream in(std::string(QX_EXAMPLES "/NandFlash/SM/") + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One poll of a handler on the channel: its result.
using Poll = std::function<int(ISerBase*)>;

// An engine of the type, its definition file written first.
Poll Engine(int type, std::string def) {
    return [type, def](ISerBase* ch) {
        BoardRoot root;
        root.WriteDef(type, def);
        ISMBase* h = type < 0x1400 ? NewModbusHandler(type) : type < 0x1600 ? NewYdt1363Handler(type)
                                                                              : NewNormalHandler(type);
        EXPECT_NE(h, nullptr);
        if (!h) return -1;
        const int r = h->DataGet(ch, 1, 0);
        delete static_cast<CSMEngine*>(h);
        return r;
    };
}

// The cell monitor of 20 cells, one request a cell.
int Bod800Cells(ISerBase* ch) {
    CSMBattBod800 h;
    qxhost::PointItem item(7, 0x404);
    item.Addr(1).Ser(ch);
    h.DoItem(item, 0);
    return h.DataGet(ch, 1, 20);
}

struct Case {
    const char* name;
    Poll poll;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A template whose reply form has no check: with its data from the first byte a zero read as a
// reply would be stored as a 0 that the limits alarm on, with its data after the address it
// would be an answered poll with nothing in it.
const char kNoCheckFromByte0[] =
    "[comm]\ndelay=0\nSND=adr cmd\ncmds=01,02,03,04,05,06\ndat0=0\ndinfo=B\n"
    "[flds]\ncnt=1\n1=01H01\n[flds.def]\n1='V',1,'Voltage',0,1,10,1,'min',9,'max'\n";
const char kNoCheckFromByte1[] =
    "[comm]\ndelay=0\nSND=adr cmd\ncmds=01,02,03,04,05,06\ndat0=1\ndinfo=B\n[flds]\ncnt=1\n1=01H01\n";

const Case kCases[] = {
    {"Modbus engine, six blocks",
     Engine(0x1200, "[comm]\ndelay=0\n[regs3]\n0=1\n10=1\n20=1\n30=1\n40=1\n50=1\n[flds]\ncnt=1\n1=40001\n")},
    {"YD/T engine, six commands",
     Engine(0x1400, "[comm]\ndelay=0\nver=21\ncid1=42\ncid2=41,42,43,44,45,46\n[flds]\ncnt=1\n1=41H01\n")},
    {"template engine, six requests", Engine(0x1600, [] {
         std::string d = ExampleDef("SM5632.def");
         const size_t at = d.find("cmds=01,02");
         if (at != std::string::npos) d.replace(at, 10, "cmds=01,02,03,04,05,06");
         return d;
     }())},
    {"template without a check, data from byte 0", Engine(0x1601, kNoCheckFromByte0)},
    {"template without a check, data from byte 1", Engine(0x1602, kNoCheckFromByte1)},
    {"Bod800, twenty cells", Bod800Cells},
};

// The requests a poll sends to a unit with the fault on every reply, and the poll's result.
struct Outcome {
    size_t requests;
    int result;
};

Outcome PollUnit(const Case& c, qxsim::Fault fault, bool* skipped) {
    qxsim::PtySim pty;
    pty.InjectFault(fault, -1);
    if (!pty.Start()) {
        *skipped = true;
        return {0, -1};
    }
    CSerCom port(pty.Definition().c_str());
    EXPECT_EQ(1, port.Open(nullptr));
    const int result = c.poll(&port);
    // The last request's answer (none, or the zero) has come by the time the poll ended.
    const size_t requests = pty.RequestCount();
    port.Close();
    return {requests, result};
}

class LoneZeroUnit : public ::testing::TestWithParam<Case> {};

TEST_P(LoneZeroUnit, CostsWhatASilentUnitCostsAndReadsNoAnswer) {
    NoSleep quick;  // the handlers' own pauses; the line's waits stay real
    bool skipped = false;
    const Outcome silent = PollUnit(GetParam(), qxsim::Fault::Silence, &skipped);
    const Outcome zero = PollUnit(GetParam(), qxsim::Fault::Zero, &skipped);
    if (skipped) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(0, silent.result);
    EXPECT_EQ(0, zero.result) << "a lone zero is no answer";
    EXPECT_GT(silent.requests, 0u);
    EXPECT_EQ(silent.requests, zero.requests) << "requests a poll: the lone-zero unit against a silent one";
}

INSTANTIATE_TEST_SUITE_P(EnginesAndCells, LoneZeroUnit, ::testing::ValuesIn(kCases), CaseName());

}  // namespace
