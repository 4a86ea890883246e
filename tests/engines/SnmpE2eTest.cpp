// End to end: the built plug-in loaded as a host loads it, net-snmp's snmpd as the agent, the
// generic SNMP engine configured by its definition file, and the rows it leaves in SQLite.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "E2eRig.h"
#include "EngineFixture.h"
#include "Limits.h"
#include "SnmpAgent.h"
#include "engines/EnvMonAgent.h"
#include "gtest/gtest.h"
#include "support/SnmpdAgent.h"

namespace {

const int kType = 0x1000;  // SM4096.def

// net-snmp sets up its transports and defaults once per load and frees them only with the
// process. A host keeps the plug-in, and so net-snmp, loaded for its lifetime; these tests
// load and unload the plug-in per test, so net-snmp is kept resident here as it would be
// (otherwise each unload drops that state unfreed and the leak checker reports it).
void* const g_netsnmp = dlopen(NETSNMP_PATH, RTLD_NOW | RTLD_NODELETE);

// A UPS-like agent: scalars under .1, a table (entry .2.1) of four columns by three rows, and
// an object after the table.
std::string AgentConfig() {
    std::string c =
        "rocommunity talvik 127.0.0.1\n"
        "override .1.3.6.1.4.1.99999.1.1.0 integer 230\n"
        // In quoted text a backslash escapes the next one: the value is C:\ Label.
        "override .1.3.6.1.4.1.99999.1.2.0 octet_str \"C:\\\\ Label\"\n"
        "override .1.3.6.1.4.1.99999.1.3.0 uinteger 4000000000\n"
        "override .1.3.6.1.4.1.99999.1.4.0 octet_str \"On Line\"\n"
        "override .1.3.6.1.4.1.99999.1.5.0 timeticks 9650405\n"
        "override .1.3.6.1.4.1.99999.3.0 integer 99\n";
    for (int row = 1; row <= 3; ++row) {
        std::string r = std::to_string(row);
        c += "override .1.3.6.1.4.1.99999.2.1.1." + r + " integer " + r + "\n";
        c += "override .1.3.6.1.4.1.99999.2.1.2." + r + " uinteger " + r + "000\n";
        c += "override .1.3.6.1.4.1.99999.2.1.3." + r + " counter 1" + r + "\n";
        c += "override .1.3.6.1.4.1.99999.2.1.4." + r + " octet_str \"d\\\\" + r + "\"\n";
    }
    return c;
}

const char kDef[] =
    "[comm]\n"
    "note=UPS-SNMP\n"
    "brief=UPS %1% it's\n"
    "[flds]\n"
    "cnt=3\n"
    "1=load\n"
    "2=tab\n"
    "3=tab_2a\n"
    "[flds.def]\n"
    "1='Load',1,'L',0,10,0,0,'',0,''\n"
    "2='Rows',1,'R',0,1,0,0,'',0,''\n"
    "3='Avg',1,'A',0,1,0,0,'',0,''\n"
    "[oids]\n"
    "1.3.6.1.4.1.99999.1.1.0=load\n"
    "1.3.6.1.4.1.99999.1.2.0=label\n"
    "1.3.6.1.4.1.99999.1.3.0=gauge\n"
    "1.3.6.1.4.1.99999.1.4.0=status\n"
    "1.3.6.1.4.1.99999.1.5.0=uptime\n"
    "1.3.6.1.4.1.99999.2.1=tab:,2,3,4,\n"
    "[vals.str]\n"
    "label=1\n"
    "tab.4=1\n"
    "[vals.ext]\n"
    "tab.2=1\n"
    "tab.3=1\n";

// The host, with the board root its definition files are read from.
struct Host : qxtest::E2eRig {
    BoardRoot root;
    ~Host() { Close(); }
};

class SnmpE2e : public qxtest::SnmpdSuite<AgentConfig> {};

struct Row {
    const char* fld;
    const char* val;
    const char* valStr;
};

TEST_F(SnmpE2e, AgentPolledIntoSqlite) {
    Host host;
    host.root.WriteDef(kType, kDef);
    host.Load();
    EXPECT_EQ(host.mgr->GetSM(kType + 1), nullptr);  // no SM4097.def
    ISMBase* h = host.mgr->GetSM(kType);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetType(), kType);
    EXPECT_STREQ(h->GetNote(), "UPS-SNMP");
    EXPECT_EQ(h->DataSize(), 3);
    host.Bind(h);
    EXPECT_EQ(host.db.Str("select Type||'/'||Kind||'/'||Name||'/'||Note from tbSMType"),
              "4096/4096/QXSNMP-base/UPS-SNMP");
    EXPECT_EQ(host.db.Str("select group_concat(Fld||'='||FldName) from tbSMDef where Type=4096"),
              "1=Load,2=Rows,3=Avg");

    qxhost::PointItem item(31, kType);
    item.Name("ups").AddrText(("snmp127.0.0.1:" + std::to_string(s_agent->port())).c_str());
    ASSERT_EQ(h->ChkDb(item), 1);
    host.db.Run("insert into tbSubSysDetail(SID,Type,State) values(31,4096,-1)");

    h->DoItem(item, 0);
    ASSERT_EQ(h->DataGet(nullptr, 1, 0), 1);
    EXPECT_EQ(h->DataVal(1), 230);
    EXPECT_EQ(h->DataVal(2), 3);
    // Row 1 across columns 2..4 (column 1 not listed, so from 0): 1000 + 11 + 0, by 3 rows.
    EXPECT_EQ(h->DataVal(3), 337);
    char buf[32] = ".Rows";
    EXPECT_EQ(h->VarEval(buf), 1);
    EXPECT_STREQ(buf, "3");

    int bits = 0;
    ASSERT_EQ(h->DataUpd(0, &bits, nullptr, -1, &host.hist), 1);
    const Row rows[] = {
        {"gauge", "4000000000", "<null>"},
        {"label", "<null>", "C:  Label"},
        {"load", "230", "<null>"},
        {"status", "<null>", "On Line"},
        {"tab", "3", "<null>"},
        {"tab1_2", "1000", "<null>"},
        {"tab1_3", "11", "<null>"},
        {"tab1_4", "<null>", "d 1"},
        {"tab2_2", "2000", "<null>"},
        {"tab2_3", "12", "<null>"},
        {"tab2_4", "<null>", "d 2"},
        {"tab3_2", "3000", "<null>"},
        {"tab3_3", "13", "<null>"},
        {"tab3_4", "<null>", "d 3"},
        {"tab_2X", "1000", "<null>"},
        {"tab_2a", "337", "<null>"},
        {"tab_2x", "0", "<null>"},
        {"tab_3X", "2000", "<null>"},
        {"tab_3a", "671", "<null>"},  // (2000 + 12 + 0) / 3 = 670.67, to the nearest
        {"tab_3x", "0", "<null>"},
        {"uptime", "<null>", "1 day 2:48:24.05"},
    };
    EXPECT_EQ(host.db.Int("select count(*) from tbSnmpDat where SID=31 and DID=0"),
              (long long)(sizeof rows / sizeof rows[0]));
    const long long did = host.hist.Int("select DID from tbSnmp where SID=31");
    EXPECT_GT(did, 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fld);
        std::string main = std::string(" from tbSnmpDat where SID=31 and DID=0 and Fld='") + r.fld + "'";
        EXPECT_EQ(host.db.Str("select ifnull(Val,'<null>')" + main), r.val);
        EXPECT_EQ(host.db.Str("select ifnull(ValStr,'<null>')" + main), r.valStr);
        std::string hist = std::string(" from tbSnmpDat where SID=31 and DID=") +
                           std::to_string(did) + " and Fld='" + r.fld + "'";
        EXPECT_EQ(host.hist.Str("select ifnull(Val,'<null>')" + hist), r.val);
        EXPECT_EQ(host.hist.Str("select ifnull(ValStr,'<null>')" + hist), r.valStr);
    }
    EXPECT_EQ(host.db.Str("select Brief||'/'||St from tbSMBrief where SID=31"), "UPS %1% it's/0");
    EXPECT_EQ(host.db.Int("select State from tbSnmp where SID=31"), 0);
    EXPECT_EQ(host.db.Int("select State from tbSubSysDetail where SID=31"), 0);
}

// A point whose agent does not answer: no answer, stored as such.
TEST_F(SnmpE2e, PointWithoutAgentIsNoAnswer) {
    Host host;
    host.root.WriteDef(kType, kDef);
    host.Load();
    ISMBase* h = host.mgr->GetSM(kType);
    ASSERT_NE(h, nullptr);
    h->SetDb(&host.db, 0);
    h->RegDb(&host.db, 0);

    // The agent's port with a community it does not know: snmpd drops such requests.
    qxhost::PointItem item(32, kType);
    item.Name("gone").AddrText(
        ("snmp127.0.0.1:" + std::to_string(s_agent->port()) + ":nobody").c_str());
    ASSERT_EQ(h->ChkDb(item), 1);
    host.db.Run("insert into tbSubSysDetail(SID,Type,State) values(32,4096,-1)");
    h->DoItem(item, 0);
    EXPECT_EQ(h->DataGet(nullptr, 1, 0), 0);
    EXPECT_EQ(h->DataVal(1), -1);
    EXPECT_EQ(h->DataUpd(0, nullptr, nullptr, -1, nullptr), 1);
    EXPECT_EQ(host.db.Int("select State from tbSnmp where SID=32"), 2);
    EXPECT_EQ(host.db.Int("select State from tbSubSysDetail where SID=32"), 2);
}

// ---------------------------------------------------------------- objects that did not come

using Env = qxsim::EnvRoom;

// The network path to an agent: UDP datagrams relayed both ways to the agent it is set to,
// or, from the first request that names a given object (BER bytes of its identifier) until it
// is set again, nothing: an agent that falls silent part way through a poll.
class Relay {
public:
    Relay() {
        m_front = Bound();
        m_back = Bound();
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(m_front, (sockaddr*)&a, &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~Relay() {
        m_stop = true;
        m_thread.join();
        close(m_front);
        close(m_back);
    }
    uint16_t port() const { return m_port; }
    // The agent behind, answering every request (silentFrom empty) or falling silent.
    void To(uint16_t agent, const std::vector<uint8_t>& silentFrom = {}) {
        std::lock_guard<std::mutex> g(m_lock);
        m_agent = agent;
        m_silentFrom = silentFrom;
        m_silent = false;
    }

private:
    static int Bound() {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(0, bind(fd, (sockaddr*)&a, sizeof a));
        return fd;
    }
    void Run() {
        sockaddr_in client{};
        uint8_t buf[65536];
        while (!m_stop) {
            pollfd p[2] = {{m_front, POLLIN, 0}, {m_back, POLLIN, 0}};
            if (poll(p, 2, 50) <= 0) continue;
            if (p[0].revents & POLLIN) {
                socklen_t len = sizeof client;
                ssize_t n = recvfrom(m_front, buf, sizeof buf, 0, (sockaddr*)&client, &len);
                std::lock_guard<std::mutex> g(m_lock);
                if (n > 0 && !m_silentFrom.empty() &&
                    std::search(buf, buf + n, m_silentFrom.begin(), m_silentFrom.end()) != buf + n)
                    m_silent = true;
                if (n > 0 && !m_silent) {
                    sockaddr_in to{};
                    to.sin_family = AF_INET;
                    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    to.sin_port = htons(m_agent);
                    sendto(m_back, buf, (size_t)n, 0, (sockaddr*)&to, sizeof to);
                }
            }
            if (p[1].revents & POLLIN) {
                ssize_t n = recv(m_back, buf, sizeof buf, 0);
                if (n > 0) sendto(m_front, buf, (size_t)n, 0, (sockaddr*)&client, sizeof client);
            }
        }
    }

    int m_front = -1, m_back = -1;
    uint16_t m_port = 0;
    std::mutex m_lock;
    uint16_t m_agent = 0;
    std::vector<uint8_t> m_silentFrom;
    bool m_silent = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The BER bytes of .1.3.6.1.4.1.99999.20.2: every request for one of the contacts names them.
const std::vector<uint8_t> kContacts = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x86, 0x8D, 0x1F, 0x14, 0x02};

// Room A sound; room B with its cooling failed, every probe out of limits, water, smoke and
// the door propped open.
const Env kRoomA = {224, 452, 318, 385, 0, 0, 0};
const Env kRoomB = {386, 162, 473, 124, 1, 1, 1};
const char kAllOfB[] = "T1(1),H1(2),T2(3),H2(4),Leak(5),Smoke(6),Door(7)";

// An agent that does not give some of its objects, met by a point that has never read them
// (A, first poll), then by one that has (A, then B, each after its own earlier poll). The
// rooms change meanwhile, the lost objects with them; the fields of objects that did not come
// keep the point's own last readings (A's closed door, never B's open one; B's alarms not
// cleared by replies that did not come), a point that never read them passes them over (the
// host's check sees their -1, the state stored does not), and everything that came is stored.
struct LostCase {
    const char* name;
    const char* drop;  // the object or cell the agent lacks, or null
    bool silent;       // the agent falls silent at the contacts
    Env laterA, laterB;
    const char* neverRead;  // fields of A's first poll (DataVal 1..7), and the host's check
    const char* neverReadOutside;
    const char* keptA;
    const char* keptB;
};

const LostCase kLostCases[] = {
    {"an agent without the door contact", QX_ENV "2.3.0", false,
     {231, 448, 320, 383, 0, 0, 1}, {380, 170, 470, 130, 1, 1, 0},
     "231,448,320,383,0,0,-1", "Door(7)", "231,448,320,383,0,0,0", "380,170,470,130,1,1,1"},
    {"a table without probe 2's humidity", QX_ENV "1.1.4.2", false,
     {231, 448, 320, 100, 0, 0, 0}, {380, 170, 470, 500, 1, 1, 1},
     "231,448,320,-1,0,0,0", "H2(4)", "231,448,320,385,0,0,0", "380,170,470,124,1,1,1"},
    {"an agent falling silent after the probe table", nullptr, true,
     {231, 448, 320, 383, 1, 1, 1}, {380, 170, 470, 130, 0, 0, 0},
     "231,448,320,383,-1,-1,-1", "Leak(5),Smoke(6),Door(7)", "231,448,320,383,0,0,0",
     "380,170,470,130,1,1,1"},
};

class SnmpE2eLost : public ::testing::Test {
protected:
    void SetUp() override {
        if (qxsim::SnmpAgent::Program().empty()) GTEST_SKIP() << "snmpd is not installed";
    }
    // An agent serving a room, lacking `drop` when given.
    static void Serve(qxsim::SnmpAgent& agent, const Env& e, const char* name, const char* drop) {
        std::vector<qxsim::SnmpObject> o = qxsim::EnvMonObjects(e, name);
        if (drop) {
            ASSERT_EQ(1u, qxsim::SnmpDrop(o, drop));
        }
        std::string why;
        ASSERT_TRUE(agent.Start(o, &why)) << why;
    }
};

std::string Fields(ISMBase* h) {
    std::string s;
    for (int f = 1; f <= h->DataSize(); f++) s += (f > 1 ? "," : "") + std::to_string(h->DataVal(f));
    return s;
}

TEST_F(SnmpE2eLost, ObjectsThatDidNotComeKeepThePointsOwnReadings) {
    qxsim::SnmpAgent roomA, roomB;
    ASSERT_NO_FATAL_FAILURE(Serve(roomA, kRoomA, "envmon-a", nullptr));
    ASSERT_NO_FATAL_FAILURE(Serve(roomB, kRoomB, "envmon-b", nullptr));
    std::ifstream in(std::string(QX_EXAMPLES) + "/NandFlash/SM/SM4096.def", std::ios::binary);
    std::stringstream def;
    def << in.rdbuf();
    ASSERT_FALSE(def.str().empty()) << "no SM4096.def under " << QX_EXAMPLES;

    for (const LostCase& c : kLostCases) {
        SCOPED_TRACE(c.name);
        qxsim::SnmpAgent laterA, laterB;
        ASSERT_NO_FATAL_FAILURE(Serve(laterA, c.laterA, "envmon-a", c.drop));
        ASSERT_NO_FATAL_FAILURE(Serve(laterB, c.laterB, "envmon-b", c.drop));
        const std::vector<uint8_t> silentFrom = c.silent ? kContacts : std::vector<uint8_t>();
        Relay pathA, pathB;

        Host host;
        host.root.WriteDef(kType, def.str());
        ASSERT_NO_FATAL_FAILURE(host.Load());
        ISMBase* h = host.Handler(kType);
        ASSERT_NE(h, nullptr);
        const std::vector<qxhost::LimitRow> limits = qxhost::LoadLimits(host.db, kType);
        qxhost::PointItem a(41, kType), b(42, kType);
        a.Name("room-A").AddrText(("udp:127.0.0.1:" + std::to_string(pathA.port())).c_str());
        b.Name("room-B").AddrText(("udp:127.0.0.1:" + std::to_string(pathB.port())).c_str());
        ASSERT_NO_FATAL_FAILURE(host.AddPoint(h, a));
        ASSERT_NO_FATAL_FAILURE(host.AddPoint(h, b));

        struct Step {
            const char* what;
            qxhost::PointItem& point;
            Relay& path;
            uint16_t agent;
            bool lost;
            const char* fields;
            const char* outside;
            int state;
        } steps[] = {
            {"A, never read", a, pathA, laterA.Port(), true, c.neverRead, c.neverReadOutside, 0},
            {"B, in alarm", b, pathB, roomB.Port(), false, "386,162,473,124,1,1,1", kAllOfB, 1},
            {"A, all read", a, pathA, roomA.Port(), false, "224,452,318,385,0,0,0", "", 0},
            {"A, kept", a, pathA, laterA.Port(), true, c.keptA, "", 0},
            {"B, kept", b, pathB, laterB.Port(), true, c.keptB, kAllOfB, 1},
        };
        for (Step& s : steps) {
            SCOPED_TRACE(s.what);
            s.path.To(s.agent, s.lost ? silentFrom : std::vector<uint8_t>());
            h->DoItem(s.point, 0);
            ASSERT_EQ(h->DataGet(nullptr, 0, 0), 1);
            EXPECT_EQ(Fields(h), s.fields);
            std::vector<int32_t> bits;
            std::vector<qxhost::LimitRow> out;
            const int alarms = qxhost::CheckLimits(limits, h->DataSize(),
                                                   [h](int f) { return h->DataVal(f); }, bits, &out);
            std::string outside;
            for (const qxhost::LimitRow& r : out)
                outside += (outside.empty() ? "" : ",") + r.name + "(" + std::to_string(r.fld) + ")";
            EXPECT_EQ(outside, s.outside);
            EXPECT_EQ(h->DataUpd(alarms ? 1 : 0, bits.data(), nullptr, -1, &host.hist), 1);
            const int sid = s.point.Get().SID;
            EXPECT_EQ(host.db.Int("select State from tbSubSysDetail where SID=" + std::to_string(sid)),
                      s.state);
            // The summary is the file's text as it stands.
            EXPECT_EQ(host.db.Str("select Brief from tbSMBrief where SID=" + std::to_string(sid)),
                      "Machine room environment");
        }
    }
}

}  // namespace
