// devsim's SNMP devices as a site engineer uses them: an agent announced with no channel and
// the address text its point takes, polled by smhost; the agents end with devsim; what devsim
// cannot serve (port 161 out of reach, a TCP form, faults other than silence) is refused.
#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DevsimRun.h"
#include "gtest/gtest.h"

namespace {

using namespace devsimrun;

bool HaveSnmpd() { return access("/usr/sbin/snmpd", X_OK) == 0 || access("/usr/local/sbin/snmpd", X_OK) == 0; }

// The processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> kids;
    DIR* d = opendir("/proc");
    if (!d) return kids;
    while (dirent* e = readdir(d)) {
        const pid_t p = (pid_t)atoi(e->d_name);
        if (p <= 0) continue;
        const std::string stat = ReadFile("/proc/" + std::string(e->d_name) + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state;
        int ppid = 0;
        if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == pid) kids.push_back(p);
    }
    closedir(d);
    return kids;
}

TEST(DevsimSnmp, AnAgentIsPolledAsAPointWithoutChannel) {
    if (!HaveSnmpd()) GTEST_SKIP() << "snmpd is not installed";
    Devsim sim({"winserver"});
    ASSERT_TRUE(sim.Ready()) << sim.Text();
    EXPECT_EQ("none", sim.Field(0, "channel"));
    const std::string addr = sim.Field(0, "addrtext");
    EXPECT_EQ(0u, addr.rfind("udp:127.0.0.1:", 0)) << sim.Text();
    EXPECT_EQ(addr, sim.Field(0, "snmp"));
    const std::string site = "[SVR]\nsid = 1\ntype = " + sim.Field(0, "type") + "\nchannel = none\naddrtext = " +
                             addr + "\naddr = 1\n";
    Ran r = SmHostOnSite(site, 2);
    EXPECT_EQ(0, r.rc) << site << r.out;
    for (int cycle = 1; cycle <= 2; cycle++)
        EXPECT_NE(std::string::npos, r.out.find("cycle " + std::to_string(cycle) +
                                                " [SVR] sid 1: state 0 normal | 设备: DB-SRV01 运行: 12 days, 2:30:23.00"))
            << r.out;
}

// Every agent is a process of devsim's own, stopped and reaped when devsim stops: none is
// left behind, silenced or not.
TEST(DevsimSnmp, AgentsEndWithDevsim) {
    if (!HaveSnmpd()) GTEST_SKIP() << "snmpd is not installed";
    std::vector<pid_t> kids;
    {
        Devsim sim({"winserver", "winserver+silence"});
        ASSERT_TRUE(sim.Ready()) << sim.Text();
        EXPECT_NE(std::string::npos, sim.Text().find(" (faulty)\n")) << sim.Text();
        kids = ChildrenOf(sim.Pid());
        EXPECT_EQ(2u, kids.size());
    }
    for (pid_t k : kids) {
        EXPECT_EQ(-1, kill(k, 0)) << k;
        EXPECT_EQ(ESRCH, errno) << k;
    }
}

TEST(DevsimSnmp, RefusesWhatItCannotServe) {
    // Port 161 held by this test (where it may bind it; where it may not, devsim may not either):
    // the driver's agent cannot be served, and devsim says how it can.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(161);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const struct {
        const char* args;
        int rc;
        const char* says;
    } cases[] = {
        {"pex-snmp", 2, "in a network namespace of its own (unshare -rn devsim ...)"},
        {"pex-snmp:tcp", 1, "it has no TCP form"},
        {"winserver+garbage", 1, "of the faults it takes silence only"},
    };
    for (const auto& c : cases) {
        if (c.rc == 2 && !HaveSnmpd()) continue;
        Ran r = Shell(Quoted(Program(DEVSIM_PATH)) + " " + c.args);
        EXPECT_EQ(c.rc, r.rc) << c.args << "\n" << r.out;
        EXPECT_NE(std::string::npos, r.out.find(c.says)) << c.args << "\n" << r.out;
        EXPECT_EQ(std::string::npos, r.out.find(" snmp=")) << c.args << "\n" << r.out;  // nothing served
    }
    close(fd);
}

}  // namespace
