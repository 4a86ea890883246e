// The YD/T 1363 device model: frames it builds, what it answers to good and bad requests,
// the faults it plans, and serving it behind a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "PtySim.h"
#include "YdtDevice.h"
#include "gtest/gtest.h"

using qxsim::YdtDevice;
using qxsim::YdtFault;
using qxsim::YdtFrame;

namespace {

// RTN (characters 7, 8) of a reply, -1 for none.
int Rtn(const std::string& reply) {
    // RTN sits where a request's CID2 does, after '~' and the two-character VER, ADR and CID1
    // fields. A reply shorter than 9 characters has none. For ~21012A04... it reads 04 as 4.
    return reply.size() >= 9 ? std::stoi(reply.substr(7, 2), nullptr, 16) : -1;
}

}  // namespace

// A frame is '~', then VER, ADR, CID1, CID2, the four-character LENGTH, INFO, the four-character
// CHKSUM and CR, all in upper-case hex.
TEST(YdtFrames, BuildersWriteTheKnownFrames) {
    struct Case {
        int ver, adr, cid1, cid2;
        const char* info;
        const char* frame;
    } cases[] = {
        {0x20, 1, 0x40, 0x4F, "", "~2001404F0000FD9F\r"},
        {0x21, 1, 0x60, 0x42, "", "~210160420000FDB0\r"},
        {0x00, 1, 0x60, 0x4F, "", "~0001604F0000FD9F\r"},
        {0x20, 1, 0x60, 0x45, "0102", "~20016045C0040102FCD4\r"},
        {0x11, 1, 0x2A, 0x41, "", "~11012A410000FDA5\r"},
        {0x10, 1, 0x2A, 0xE1, "00", "~10012AE1E00200FD1E\r"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.frame, YdtFrame(c.ver, c.adr, c.cid1, c.cid2, c.info)) << c.frame;
    // LENGTH holds the INFO character count in its low 12 bits, with a check nibble on top equal
    // to minus the digit sum modulo 16. For 2 the sum is 2, giving E; for 0x12 it is 1+2=3, giving
    // D.
    EXPECT_EQ(0xE002, qxsim::YdtLength(2));
    EXPECT_EQ(0xD012, qxsim::YdtLength(0x12));
    // Floats go out as their IEEE bytes low byte first: 1.0f is 0x3F800000, written 0000803F.
    // Words and double words go high byte first, so 500 is written 01F4.
    EXPECT_EQ("0000803F", qxsim::YdtFloat(1.0f));
    EXPECT_EQ("3333B33F", qxsim::YdtFloat(1.4f));
    EXPECT_EQ("01F4", qxsim::YdtWord(500));
    EXPECT_EQ("00800000", qxsim::YdtDword(1u << 23));
}

TEST(YdtDeviceModel, AnswersRequestsAsAUnitDoes) {
    YdtDevice d(1, 0x2A, 0x21);
    d.SetInfo(0x42, "00112233");
    // SetRtn makes CID2 44 answer RTN 05. Its INFO FFFF is then not sent, and the reply carries an
    // empty INFO, as the case below expects.
    d.SetRtn(0x44, 0x05);
    d.SetInfo(0x44, "FFFF");
    std::string good = YdtFrame(0x21, 1, 0x2A, 0x42, "");
    std::string badSum = good;
    // Sets the last CHKSUM character before the CR to 1 if it was 0 and to 0 otherwise, so the sum
    // is always wrong.
    badSum[good.size() - 2] = badSum[good.size() - 2] == '0' ? '1' : '0';
    std::string badLen = YdtFrame(0x21, 1, 0x2A, 0x42, "01");
    // Index 9 is LENGTH's check nibble. A two-character INFO gives E there, so F is wrong.
    badLen[9] = 'F';  // LCHKSUM wrong (the checksum is made right again below)
    {
        // Drops '~' and the trailing four CHKSUM characters and CR, leaving what the checksum
        // covers. With the checksum remade, only LCHKSUM is wrong, so the device answers 03, not
        // 02.
        std::string body = badLen.substr(1, badLen.size() - 6);
        char sum[8];
        snprintf(sum, sizeof sum, "%04X", qxsim::YdtChecksum(body));
        badLen = "~" + body + sum + "\r";
    }
    struct Case {
        const char* what;
        std::string request;
        int rtn;          // -1: no reply
        const char* info;
    } cases[] = {
        {"known command", good, 0, "00112233"},
        {"version query of any VER", YdtFrame(0x00, 1, 0x2A, 0x4F, ""), 0, ""},
        {"another VER", YdtFrame(0x20, 1, 0x2A, 0x42, ""), 0x01, ""},
        {"bad CHKSUM", badSum, 0x02, ""},
        {"bad LCHKSUM", badLen, 0x03, ""},
        {"unknown command", YdtFrame(0x21, 1, 0x2A, 0x47, ""), 0x04, ""},
        {"command set to answer RTN 05", YdtFrame(0x21, 1, 0x2A, 0x44, ""), 0x05, ""},
        {"another address", YdtFrame(0x21, 2, 0x2A, 0x42, ""), -1, ""},
        {"another device class", YdtFrame(0x21, 1, 0x60, 0x42, ""), -1, ""},
        {"no frame", "Q1\r", -1, ""},
    };
    for (const Case& c : cases) {
        std::string r = d.Handle(c.request);
        if (c.rtn < 0) {
            EXPECT_EQ("", r) << c.what;
            continue;
        }
        // Replies echo VER, ADR and CID1, with RTN in place of CID2.
        EXPECT_EQ(YdtFrame(0x21, 1, 0x2A, c.rtn, c.info), r)
            << c.what;
        EXPECT_EQ(c.rtn, Rtn(r)) << c.what;
    }
    // The device logs each request's CID2, and each request frame without its CR.
    EXPECT_EQ(0x42, d.Commands().at(0));
    EXPECT_EQ(cases[0].request.substr(0, cases[0].request.size() - 1), d.Requests().at(0));
}

TEST(YdtDeviceModel, ServesSeveralCid1AtOneAddress) {
    YdtDevice d(1, 0x40, 0x21);
    d.SetInfo(0x41, "0101");             // CID1 40
    d.SetInfo(0x42, 0x41, "0202");       // CID1 42, the same CID2 with its own INFO
    struct Case {
        const char* what;
        int cid1, cid2;
        int rtn;  // -1: no reply
        const char* info;
    } cases[] = {
        {"its own CID1", 0x40, 0x41, 0, "0101"},
        {"the added CID1", 0x42, 0x41, 0, "0202"},
        {"a command the added CID1 lacks", 0x42, 0x44, 0x04, ""},
        {"a CID1 it does not serve", 0x2A, 0x41, -1, ""},
    };
    for (const Case& c : cases) {
        std::string r = d.Handle(YdtFrame(0x21, 1, c.cid1, c.cid2, ""));
        if (c.rtn < 0)
            EXPECT_EQ("", r) << c.what;
        else
            EXPECT_EQ(YdtFrame(0x21, 1, c.cid1, c.rtn, c.info), r) << c.what;
    }
    // The request to the CID1 it does not serve is still logged, though no reply went out.
    EXPECT_EQ((std::vector<int>{0x41, 0x41, 0x44, 0x41}), d.Commands());
}

TEST(YdtDeviceModel, ARefusedCommandGetsItsRtnAndTheOthersTheirInfo) {
    // A DC distribution unit at CID1 42 that does not know its alarm command 44H, and a UPS
    // that refuses the 42H of command group 01 under its inverter's CID1 2A.
    YdtDevice d(1, 0x42, 0x21);
    d.SetInfo(0x41, "00" + qxsim::YdtFloat(53.5f));
    d.SetInfo(0x44, "000000");
    d.SetInfo(0x2A, 0x42, "01AA");
    // Without an RTN given, a refused command answers 04, as an unknown one does.
    d.Refuse(0x42, 0x44);
    // Only requests whose INFO is 01 get RTN 06; any other INFO, or none, gets 01AA.
    d.Refuse(0x2A, 0x42, 0x06, "01");
    struct Case {
        const char* what;
        int cid1, cid2;
        const char* info;
        int rtn;
        std::string reply;
    } cases[] = {
        {"the refused command", 0x42, 0x44, "", 0x04, ""},
        {"its other command", 0x42, 0x41, "", 0, "00" + qxsim::YdtFloat(53.5f)},
        {"refused with its INFO", 0x2A, 0x42, "01", 0x06, ""},
        {"another INFO of that command", 0x2A, 0x42, "02", 0, "01AA"},
        {"no INFO at all", 0x2A, 0x42, "", 0, "01AA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(YdtFrame(0x21, 1, c.cid1, c.rtn, c.reply), d.Handle(YdtFrame(0x21, 1, c.cid1, c.cid2, c.info)))
            << c.what;
    EXPECT_EQ(0x01, Rtn(d.Handle(YdtFrame(0x20, 1, 0x42, 0x44, "")))) << "another VER is that first";
}

TEST(YdtDeviceModel, PlannedFaultsShapeTheNextReplies) {
    YdtDevice d(1, 0x2A, 0x21);
    d.SetInfo(0x42, "00112233");
    const std::string req = YdtFrame(0x21, 1, 0x2A, 0x42, "");
    const std::string good = YdtFrame(0x21, 1, 0x2A, 0, "00112233");
    // Planned faults queue in order and each one shapes a single reply, so these seven calls shape
    // the next seven replies.
    d.FaultOnce(YdtFault::Silence);
    d.FaultOnce(YdtFault::Rtn, 0x06);
    d.FaultOnce(YdtFault::BadChecksum);
    d.FaultOnce(YdtFault::BadLength);
    d.FaultOnce(YdtFault::Short, 10);
    d.FaultOnce(YdtFault::OtherAddress);
    d.FaultOnce(YdtFault::Lowercase);
    EXPECT_EQ("", d.Handle(req));
    EXPECT_EQ(YdtFrame(0x21, 1, 0x2A, 0x06, ""), d.Handle(req));
    std::string r = d.Handle(req);
    // A bad checksum alters only the last four characters before the CR.
    EXPECT_EQ(good.substr(0, good.size() - 5), r.substr(0, r.size() - 5));
    EXPECT_NE(good, r);
    r = d.Handle(req);
    // A bad length alters LENGTH's check nibble at character 9 and nothing after it.
    EXPECT_NE(good.substr(9, 1), r.substr(9, 1));
    EXPECT_EQ(good.substr(10), r.substr(10));
    // Short with 10 cuts the reply to its first 10 characters, with no CR.
    EXPECT_EQ(good.substr(0, 10), d.Handle(req));
    EXPECT_EQ(YdtFrame(0x21, 2, 0x2A, 0, "00112233"), d.Handle(req));
    r = d.Handle(req);
    // Lowercase writes hex letters in lower case, so CID1 2A reads 2a.
    EXPECT_EQ("~21012a00", r.substr(0, 9));
    EXPECT_EQ(good, d.Handle(req));  // the plan is used up
    // Unlike the one-shot plan, SetFault holds until ClearFault.
    d.SetFault(YdtFault::Silence);
    EXPECT_EQ("", d.Handle(req));
    EXPECT_EQ("", d.Handle(req));
    d.ClearFault();
    EXPECT_EQ(good, d.Handle(req));
    // The comma operator sends the request first; then Infos(0x45) lists the INFO carried by each
    // request with CID2 45.
    EXPECT_EQ((std::vector<std::string>{"0102"}),
              (d.Handle(YdtFrame(0x21, 1, 0x2A, 0x45, "0102")), d.Infos(0x45)));
}

TEST(YdtDeviceModel, ServedBehindAPseudoTerminal) {
    YdtDevice d(1, 0x2A, 0x21);
    d.SetInfo(0x42, "0011");
    qxsim::PtySim pty;
    qxsim::ServeYdt(pty, d);
    // ServeYdt is attached before Start. Start fails where no pseudo-terminal can be opened, and
    // the test then skips.
    if (!pty.Start()) GTEST_SKIP() << "no pseudo-terminal available";
    // O_NOCTTY keeps the test from taking the terminal as its controlling one.
    int fd = open(pty.Path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    std::string req = YdtFrame(0x21, 1, 0x2A, 0x42, "");
    ASSERT_EQ((ssize_t)req.size(), write(fd, req.data(), req.size()));
    std::string got;
    const std::string want = YdtFrame(0x21, 1, 0x2A, 0, "0011");
    // Up to 50 polls of 100 ms, about five seconds, gathering pieces until the reply's full length
    // has arrived.
    for (int i = 0; i < 50 && got.size() < want.size(); i++) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[128];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) got.append(buf, (size_t)n);
    }
    close(fd);
    EXPECT_EQ(want, got);
}
