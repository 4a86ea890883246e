// The simulated SNMP agent (snmpd serving a device's objects) read as the SNMP handlers read
// it: GETs of every type a driver takes, walks of tables indexed by several sub-identifiers
// over GETNEXT (version 1) and GETBULK (version 2c) ending where the listed rows end, and the
// agent's process stopped, silenced and refused as devsim needs it; the agents of devsim's
// SNMP devices read by their handlers.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "PointItem.h"
#include "SnmpAgent.h"
#include "SnmpServer.h"
#include "engines/SMSnmpSvr.h"
#include "engines/SnmpWalk.h"
#include "gtest/gtest.h"
#include "snmp/snmp_pp.h"

using namespace Snmp_pp;

namespace {

#define APC ".1.3.6.1.4.1.318.1.1.1."
#define HR_STORAGE "1.3.6.1.2.1.25.2.3.1"

// Builds the object list shared by the suite's agent. SnmpScalar takes a full identifier. SnmpCell
// takes a table entry, a column and index sub-identifiers that are joined after it, so the
// identifiers the tests ask for below belong to these objects.
std::vector<qxsim::SnmpObject> Objects() {
    std::vector<qxsim::SnmpObject> o;
    // Listed out of order: the agent serves them in identifier order.
    o.push_back(qxsim::SnmpScalar("1.3.6.1.2.1.1.5.0", qxsim::SnmpText("db-srv")));
    // A negative integer checks that INTEGER keeps its sign; the get test expects the printable
    // -5.
    o.push_back(qxsim::SnmpScalar(APC "2.2.1.0", qxsim::SnmpInteger(-5)));
    // 4000000000 lies above the largest signed 32-bit value, so reading it back as 4000000000
    // rather than a negative number shows the gauge is served unsigned.
    o.push_back(qxsim::SnmpScalar(APC "2.2.2.0", qxsim::SnmpGauge(4000000000u)));
    o.push_back(qxsim::SnmpScalar(APC "2.2.3.0", qxsim::SnmpCounter(17)));
    // Written with a leading dot while the get test asks for it without one, so both spellings
    // must name the same object. 9650405 hundredths are 96504.05 s. One day of 86400 s leaves
    // 10104.05 s, which is 2 h 48 min 24.05 s, the printable the test expects.
    o.push_back(qxsim::SnmpScalar(".1.3.6.1.2.1.25.1.1.0", qxsim::SnmpTicks(9650405)));
    // Quotes and a trailing backslash must reach snmpd intact; the get test reads them back byte
    // for byte.
    o.push_back(qxsim::SnmpScalar(APC "2.2.4.0", qxsim::SnmpText("say \"on\" C:\\")));
    // Bytes outside printable ASCII, which snmp++ prints as a hex dump; that dump is what the get
    // test compares.
    o.push_back(qxsim::SnmpScalar(APC "2.2.5.0", qxsim::SnmpText("\xC4\xE3\xBA\xC3")));
    // An empty string must still be served as an octet string and print as empty.
    o.push_back(qxsim::SnmpScalar(APC "2.2.6.0", qxsim::SnmpText("")));
    o.push_back(qxsim::SnmpScalar(APC "2.2.7.0", qxsim::SnmpOidValue("1.3.6.1.4.1.318")));
    // A phase table indexed by table, line and phase: input phases 3, 2, 1 of line 1.
    for (uint32_t phase = 3; phase >= 1; phase--) {
        // Each pass adds columns 3 and 6 of the row indexed 1.1.phase. For phase 2 that gives
        // ...9.2.3.1.3.1.1.2 with gauge 231 and ...9.2.3.1.6.1.1.2 with integer 20. The unsigned
        // counter stops after phase 1 because 0 fails phase >= 1. Rows go in backwards, so the
        // walk test shows the agent sorts them.
        o.push_back(qxsim::SnmpCell(APC "9.2.3.1", 3, {1, 1, phase}, qxsim::SnmpGauge(229 + phase)));
        o.push_back(qxsim::SnmpCell(APC "9.2.3.1", 6, {1, 1, phase}, qxsim::SnmpInteger(10 * phase)));
    }
    // A walk of the table must stop at the table's last cell and must not return this scalar,
    // whose identifier follows the table's.
    o.push_back(qxsim::SnmpScalar(APC "11.1.1.0", qxsim::SnmpInteger(99)));  // after the table
    // Two storage areas as a host agent numbers them.
    o.push_back(qxsim::SnmpCell(HR_STORAGE, 3, {1}, qxsim::SnmpText("C:\\ Label")));
    // Indices 1 and 31 are not adjacent, yet a walk of each column must return just these two
    // rows.
    o.push_back(qxsim::SnmpCell(HR_STORAGE, 4, {1}, qxsim::SnmpInteger(4096)));
    o.push_back(qxsim::SnmpCell(HR_STORAGE, 3, {31}, qxsim::SnmpText("Physical Memory")));
    o.push_back(qxsim::SnmpCell(HR_STORAGE, 4, {31}, qxsim::SnmpInteger(65536)));
    return o;
}

// Shares one agent across the suite: it is started once in SetUpTestSuite, while each test gets
// its own Snmp session in SetUp.
class SimSnmpAgent : public ::testing::Test {
protected:
    // When snmpd cannot be found, s_agent stays null and every test of the suite skips in SetUp. A
    // failed Start leaves its reason in s_why for SetUp to report.
    static void SetUpTestSuite() {
        if (qxsim::SnmpAgent::Program().empty()) return;
        s_agent = new qxsim::SnmpAgent;
        s_started = s_agent->Start(Objects(), &s_why);
    }
    // Deleting the agent ends it after the suite's last test.
    static void TearDownTestSuite() {
        delete s_agent;
        s_agent = nullptr;
    }
    void SetUp() override {
        if (!s_agent) GTEST_SKIP() << "snmpd is not installed";
        // Start's outcome is checked in every test, so each failing test shows the reason.
        ASSERT_TRUE(s_started) << s_why;
        int status = -99;
        // snmp++ reports the session's construction result through status. Port 0 lets it take any
        // free local port, and false keeps it off IPv6.
        m_snmp.reset(new Snmp(status, 0, false));
        ASSERT_EQ(SNMP_CLASS_SUCCESS, status);
    }
    static CTarget Target(snmp_version v, const char* community = "public") {
        UdpAddress a(s_agent->Address().c_str());
        a.set_port(s_agent->Port());
        CTarget t(a);
        t.set_version(v);
        t.set_readcommunity(community);
        return t;
    }
    // Walks the subtree under base with qx::SnmpWalk and collects each binding's printable
    // identifier and value in arrival order. A walk that does not report complete fails the
    // calling test, and the rows gathered so far are still returned.
    std::vector<std::pair<std::string, std::string>> Walk(snmp_version v, const char* base) {
        std::vector<std::pair<std::string, std::string>> rows;
        Pdu pdu;
        pdu += Vb(Oid(base));
        qx::SnmpWalkEnd end = qx::SnmpWalk(*m_snmp, pdu, Target(v), Oid(base), 10, 50, [&](const Vb& vb) {
            rows.emplace_back(vb.get_printable_oid(), vb.get_printable_value());
        });
        EXPECT_TRUE(end.complete) << base;
        return rows;
    }

    static inline qxsim::SnmpAgent* s_agent = nullptr;
    static inline bool s_started = false;
    static inline std::string s_why;
    std::unique_ptr<Snmp> m_snmp;
};

TEST_F(SimSnmpAgent, ServesEveryTypeOnBothVersionsAndCommunities) {
    const struct {
        const char* oid;
        SmiUINT32 syntax;
        const char* printable;
    } cases[] = {
        {"1.3.6.1.2.1.1.5.0", sNMP_SYNTAX_OCTETS, "db-srv"},  // replaces the agent's own name
        {"1.3.6.1.4.1.318.1.1.1.2.2.1.0", sNMP_SYNTAX_INT32, "-5"},
        {"1.3.6.1.4.1.318.1.1.1.2.2.2.0", sNMP_SYNTAX_GAUGE32, "4000000000"},
        {"1.3.6.1.4.1.318.1.1.1.2.2.3.0", sNMP_SYNTAX_CNTR32, "17"},
        {"1.3.6.1.2.1.25.1.1.0", sNMP_SYNTAX_TIMETICKS, "1 day 2:48:24.05"},
        {"1.3.6.1.4.1.318.1.1.1.2.2.4.0", sNMP_SYNTAX_OCTETS, "say \"on\" C:\\"},
        {"1.3.6.1.4.1.318.1.1.1.2.2.5.0", sNMP_SYNTAX_OCTETS,
         "C4 E3 BA C3                                        ....\n"},
        {"1.3.6.1.4.1.318.1.1.1.2.2.6.0", sNMP_SYNTAX_OCTETS, ""},
        {"1.3.6.1.4.1.318.1.1.1.2.2.7.0", sNMP_SYNTAX_OID, "1.3.6.1.4.1.318"},
        {"1.3.6.1.4.1.318.1.1.1.9.2.3.1.3.1.1.2", sNMP_SYNTAX_GAUGE32, "231"},
    };
    // Every case is read under both versions and under both communities the agent accepts.
    for (snmp_version v : {version1, version2c})
        for (const char* community : {"public", "talvik"}) {
            CTarget target = Target(v, community);
            Pdu pdu;
            // This placeholder only gives the PDU its one binding; each case overwrites its
            // identifier before the get.
            pdu += Vb(Oid("1.3.6.1.2.1.1.1.0"));
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.oid) + " " + community + (v == version1 ? " v1" : " v2c"));
                pdu[0].set_oid(Oid(c.oid));
                ASSERT_EQ(SNMP_CLASS_SUCCESS, m_snmp->get(pdu, target));
                Vb vb;
                pdu.get_vb(vb, 0);
                EXPECT_EQ(c.syntax, vb.get_syntax());
                EXPECT_EQ(std::string(c.printable), vb.get_printable_value());
            }
        }
    // Another community is not answered.
    Pdu pdu;
    pdu += Vb(Oid("1.3.6.1.2.1.1.5.0"));
    // With a timeout of 20 hundredths and no retry, the unanswered community costs one 0.2 s wait
    // before get reports failure.
    CTarget other = Target(version1, "private");
    other.set_timeout(20);
    other.set_retry(0);
    EXPECT_NE(SNMP_CLASS_SUCCESS, m_snmp->get(pdu, other));
}

TEST_F(SimSnmpAgent, TablesWalkInIndexOrderAndEndWithTheirRows) {
    // Expected in identifier order: column 3 before column 6, and within each column phase 1 to 3,
    // although Objects listed the phases from 3 down to 1.
    const std::vector<std::pair<std::string, std::string>> phases = {
        {"1.3.6.1.4.1.318.1.1.1.9.2.3.1.3.1.1.1", "230"}, {"1.3.6.1.4.1.318.1.1.1.9.2.3.1.3.1.1.2", "231"},
        {"1.3.6.1.4.1.318.1.1.1.9.2.3.1.3.1.1.3", "232"}, {"1.3.6.1.4.1.318.1.1.1.9.2.3.1.6.1.1.1", "10"},
        {"1.3.6.1.4.1.318.1.1.1.9.2.3.1.6.1.1.2", "20"},  {"1.3.6.1.4.1.318.1.1.1.9.2.3.1.6.1.1.3", "30"},
    };
    // The host's own storage is not served: only the listed areas.
    const std::vector<std::pair<std::string, std::string>> storage = {
        {"1.3.6.1.2.1.25.2.3.1.3.1", "C:\\ Label"}, {"1.3.6.1.2.1.25.2.3.1.3.31", "Physical Memory"},
        {"1.3.6.1.2.1.25.2.3.1.4.1", "4096"},       {"1.3.6.1.2.1.25.2.3.1.4.31", "65536"},
    };
    for (snmp_version v : {version1, version2c}) {
        SCOPED_TRACE(v == version1 ? "v1 (GETNEXT)" : "v2c (GETBULK)");
        EXPECT_EQ(Walk(v, "1.3.6.1.4.1.318.1.1.1.9.2.3.1"), phases);
        EXPECT_EQ(Walk(v, HR_STORAGE), storage);
        // A subtree with no listed objects must return no rows and still count as a complete walk,
        // which Walk checks.
        EXPECT_TRUE(Walk(v, "1.3.6.1.2.1.25.3.3.1").empty());  // no processor table listed
    }
}

TEST_F(SimSnmpAgent, SilencedAgentIsUnreachableUntilItAnswersAgain) {
    Pdu pdu;
    pdu += Vb(Oid("1.3.6.1.4.1.318.1.1.1.2.2.1.0"));
    CTarget t = Target(version1);
    // One request with no retry times out after 0.3 s while the agent is silenced. The same target
    // succeeds once silence is lifted, so the agent keeps running in between.
    t.set_timeout(30);  // hundredths
    t.set_retry(0);
    s_agent->Silence(true);
    EXPECT_EQ(SNMP_CLASS_TIMEOUT, m_snmp->get(pdu, t));
    s_agent->Silence(false);
    EXPECT_EQ(SNMP_CLASS_SUCCESS, m_snmp->get(pdu, t));
}

// Needs no agent: SnmpDrop edits the list in place and returns how many objects it removed.
TEST(SimSnmpObjects, DropLeavesOutAnObjectAndWhatLiesBelowItOnly) {
    // An agent without its door contact, without a probe table's column, without a row.
    struct Case {
        const char* what;
        const char* oid;
        size_t dropped;
        std::vector<std::string> left;
    } cases[] = {
        {"a scalar and what lies below it, not its namesakes", ".1.3.6.1.4.1.99999.20.2.1.0", 2,
         {"1.1.3.1", "1.1.3.2", "1.1.4.1", "1.1.4.2", "2.10.0"}},
        {"a column", "1.3.6.1.4.1.99999.20.1.1.3", 2, {"1.1.4.1", "1.1.4.2", "2.1.0", "2.10.0", "2.1.0.1"}},
        {"a whole table", ".1.3.6.1.4.1.99999.20.1", 4, {"2.1.0", "2.10.0", "2.1.0.1"}},
        {"nothing it serves", ".1.3.6.1.4.1.99999.20.3", 0,
         {"1.1.3.1", "1.1.3.2", "1.1.4.1", "1.1.4.2", "2.1.0", "2.10.0", "2.1.0.1"}},
    };
    for (const auto& c : cases) {
        // The list is rebuilt for each case because SnmpDrop changes it.
        std::vector<qxsim::SnmpObject> o;
        for (uint32_t row = 1; row <= 2; row++) {
            o.push_back(qxsim::SnmpCell(".1.3.6.1.4.1.99999.20.1.1", 3, {row}, qxsim::SnmpInteger(224)));
            o.push_back(qxsim::SnmpCell(".1.3.6.1.4.1.99999.20.1.1", 4, {row}, qxsim::SnmpInteger(452)));
        }
        o.push_back(qxsim::SnmpScalar(".1.3.6.1.4.1.99999.20.2.1.0", qxsim::SnmpInteger(0)));
        o.push_back(qxsim::SnmpScalar(".1.3.6.1.4.1.99999.20.2.10.0", qxsim::SnmpInteger(1)));
        o.push_back(qxsim::SnmpScalar("1.3.6.1.4.1.99999.20.2.1.0.1", qxsim::SnmpInteger(2)));
        EXPECT_EQ(c.dropped, qxsim::SnmpDrop(o, c.oid)) << c.what;
        std::vector<std::string> left;
        // Keeps only what follows 99999.20., so identifiers with and without a leading dot compare
        // alike. Both sides are sorted because the order of what remains is not checked.
        for (const auto& x : o) left.push_back(x.oid.substr(x.oid.find("99999.20.") + 9));
        std::sort(left.begin(), left.end());
        std::vector<std::string> want = c.left;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, left) << c.what;
    }
}

TEST_F(SimSnmpAgent, AnObjectLeftOutIsOneTheAgentLacks) {
    // What SnmpDrop leaves out is no object of the agent: noSuchObject on version 2c,
    // noSuchName on version 1, as the handlers meet a refused object.
    for (snmp_version v : {version1, version2c}) {
        Pdu pdu;
        pdu += Vb(Oid(APC "2.2.9.0"));
        // Version 1 reports the missing object as a noSuchName error status from get. Version 2c
        // answers successfully and marks the binding with the noSuchObject exception, which is
        // checked next.
        ASSERT_EQ(v == version1 ? SNMP_ERROR_NO_SUCH_NAME : SNMP_CLASS_SUCCESS, m_snmp->get(pdu, Target(v)))
            << "version " << (int)v;
        Vb vb;
        pdu.get_vb(vb, 0);
        if (v == version2c) {
            EXPECT_EQ(sNMP_SYNTAX_NOSUCHOBJECT, vb.get_syntax());
        }
    }
}

TEST(SimSnmpAgentProcess, StopEndsAndReapsTheAgentAndRemovesItsFolder) {
    if (qxsim::SnmpAgent::Program().empty()) GTEST_SKIP() << "snmpd is not installed";
    qxsim::SnmpAgent agent;
    std::string why;
    ASSERT_TRUE(agent.Start({qxsim::SnmpScalar("1.3.6.1.4.1.9.1.0", qxsim::SnmpInteger(1))}, &why)) << why;
    // The agent listens on loopback at a port it picked, which Port gives back.
    EXPECT_EQ(agent.AddrText(), "udp:127.0.0.1:" + std::to_string(agent.Port()));
    const pid_t pid = agent.Pid();
    const std::string folder = agent.Folder();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(std::filesystem::exists(folder + "/snmpd.conf"));
    agent.Silence(true);  // a stopped agent is ended as well
    agent.Stop();
    // Signal 0 only checks that the process exists, and a zombie still would. So ESRCH shows the
    // child was both ended and waited for.
    EXPECT_EQ(-1, kill(pid, 0));  // neither running nor a zombie: reaped
    EXPECT_EQ(ESRCH, errno);
    // Stop also removes the folder that held snmpd.conf.
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_FALSE(agent.Running());
}

TEST(SimSnmpAgentProcess, RefusesWhatItCannotServe) {
    if (qxsim::SnmpAgent::Program().empty()) GTEST_SKIP() << "snmpd is not installed";
    const struct {
        qxsim::SnmpObject object;
    } bad[] = {
        {{"1.3.6.x.1", "integer", "1"}},
        {{"", "integer", "1"}},
        {{"1.3.6..1", "integer", "1"}},
        {{"1.3.6.1.0", "ipaddress", "127.0.0.1"}},  // snmpd cannot override it
        {{"1.3.6.1.0", "integer", ""}},
        {{"1.3.6.1.0", "integer", "1\noverride 1.3 integer 2"}},
    };
    for (const auto& b : bad) {
        qxsim::SnmpAgent agent;
        std::string why;
        // A fresh agent is used per object so each refusal is checked alone. Start must fail
        // without leaving a process and must put the reason in why.
        EXPECT_FALSE(agent.Start({b.object}, &why)) << b.object.oid;
        EXPECT_NE(why.find("not an object snmpd can serve"), std::string::npos) << why;
        EXPECT_FALSE(agent.Running());
    }
    // A port another socket holds (as port 161 is out of reach outside a namespace of one's
    // own): refused with the reason, and no process left behind.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    // Binding to port 0 lets the kernel pick a free loopback port, and getsockname reads it back.
    // The socket stays open until the end, so the port is held while Start tries it.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
    ASSERT_EQ(0, getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len));
    qxsim::SnmpAgent agent;
    std::string why;
    // No objects are needed; Start must fail on the bind and say so.
    EXPECT_FALSE(agent.Start({}, &why, "127.0.0.1", ntohs(a.sin_port)));
    EXPECT_NE(why.find("cannot bind udp:127.0.0.1:"), std::string::npos) << why;
    EXPECT_FALSE(agent.Running());
    close(fd);
}

}  // namespace

// The Windows server's agent as the server monitor reads it: name, uptime in seconds, the
// processes, the ip counters, four processors (device indices 2 to 5) and four storage areas.
TEST(SimSnmpAgentModels, ServerMonitorReadsTheWinServer) {
    if (qxsim::SnmpAgent::Program().empty()) GTEST_SKIP() << "snmpd is not installed";
    qxsim::SnmpAgent agent;
    std::string why;
    const qxsim::WinServer server;
    ASSERT_TRUE(agent.Start(qxsim::ServerObjects(server), &why)) << why;
    CSMSnmpSvr h;
    qxhost::PointItem item(5, 0xE10);
    item.AddrText(agent.AddrText().c_str());  // the engines' default community
    // DoItem reads the agent at the item's address into the handler's members checked below.
    h.DoItem(item, 0);
    ASSERT_EQ(1, h.DataGet(nullptr, 0, 0));
    EXPECT_STREQ("DB-SRV01", h.m_sysName);
    EXPECT_EQ(1045823, h.m_iUpTime);
    EXPECT_EQ(87, h.m_iProcs);
    EXPECT_EQ(48211730, h.m_iIpStat[0]);
    EXPECT_EQ(45127845, h.m_iIpStat[3]);
    ASSERT_EQ(4, h.m_iCpuCnt);
    // The loads are compared as one vector, so a value in the wrong position fails the check.
    EXPECT_EQ((std::vector<int>{7, 12, 5, 9}), std::vector<int>(h.m_iCpuLoad, h.m_iCpuLoad + 4));
    ASSERT_EQ(4, h.m_iStorCnt);
    EXPECT_STREQ("C:  Label:System  Serial Number 5a3c1e22", h.m_storDescr[0]);
    EXPECT_STREQ("Physical Memory", h.m_storDescr[3]);
    // m_stor[1] holds the second storage area's three figures.
    EXPECT_EQ(4096, h.m_stor[1][0]);
    EXPECT_EQ(122094847, h.m_stor[1][1]);
    EXPECT_EQ(70254592, h.m_stor[1][2]);
}
