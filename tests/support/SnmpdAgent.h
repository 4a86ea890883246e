// net-snmp's snmpd as a real SNMP agent for tests, on a free loopback UDP port.
//
//   qxtest::SnmpdAgent agent;
//   std::string why;
//   if (qxtest::SnmpdAgent::Program().empty()) GTEST_SKIP() << "snmpd is not installed ...";
//   ASSERT_TRUE(agent.Start("override .1.3.6.1.4.1.99999.1.0 integer 5\n", &why)) << why;
//   ... UdpAddress("127.0.0.1"), set_port(agent.port()) ...
//
// The configuration given is written after the line "rocommunity public 127.0.0.1"; use
// numeric identifiers (no MIB is loaded). Objects are best made with `override OID TYPE VALUE`
// lines; the types this snmpd accepts there are integer, uinteger (Gauge32), counter,
// timeticks, octet_str (quoted text or 0x hex bytes; a backslash in quoted text is an escape)
// and object_id. IpAddress and Counter64 values cannot be overridden: use SnmpScriptAgent.
// The agent's own MIB-II (system group and so on) answers as well.
//
// snmpd runs as `snmpd -f -Lo -C -c FILE -I -smux -m '' udp:127.0.0.1:PORT` with its persistent
// directory and output (file "snmpd.log") in a temporary folder, and is stopped by its process
// id when the object goes or Stop() is called (and by its parent-death signal when the thread
// that started it ends). Start() returns once the agent has answered a GET of sysUpTime.0, and
// fails (with the agent's output in *why) when it does not come up. The process is run, awaited
// and ended by the simulator library's snmpd functions (sim/snmp/SnmpAgent.h); what is this
// helper's own is the configuration text and the agent's full MIB-II.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "SnmpAgent.h"
#include "gtest/gtest.h"

namespace qxtest {

class SnmpdAgent {
public:
    SnmpdAgent() {}
    ~SnmpdAgent() { Stop(); }
    SnmpdAgent(const SnmpdAgent&) = delete;
    SnmpdAgent& operator=(const SnmpdAgent&) = delete;

    // Path of the snmpd program, or empty when it is not installed.
    static std::string Program() { return qxsim::SnmpAgent::Program(); }

    // fixedPort: listen on this port (for example 161 in a network namespace of the test's
    // own) instead of a free one.
    bool Start(const std::string& config, std::string* why, uint16_t fixedPort = 0) {
        Stop();
        std::string program = Program();
        if (program.empty()) {
            if (why) *why = "snmpd is not installed";
            return false;
        }
        char tmpl[] = "/tmp/qx-snmpd-XXXXXX";
        if (!mkdtemp(tmpl)) {
            if (why) *why = "mkdtemp failed";
            return false;
        }
        m_dir = tmpl;
        const std::string conf = m_dir + "/snmpd.conf";
        {
            std::ofstream f(conf);
            f << "rocommunity public 127.0.0.1\n" << config << "\n";
        }
        std::string persist = m_dir + "/persist";
        mkdir(persist.c_str(), 0700);
        std::string log = m_dir + "/snmpd.log";

        // A port found free may be taken before snmpd binds it: then try another.
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_port = fixedPort ? fixedPort : qxsim::FreeUdpPort("127.0.0.1");
            if (!m_port) continue;
            std::string spawn;
            m_pid = qxsim::StartSnmpd({program, "-f", "-Lo", "-C", "-c", conf, "-I", "-smux", "-m", "",
                                       "udp:127.0.0.1:" + std::to_string(m_port)},
                                      persist, log, &spawn);
            if (m_pid < 0) {
                if (why) *why = spawn;
                Stop();
                return false;
            }
            // Up to ten seconds for the first answer; early out when snmpd has exited.
            if (qxsim::SnmpdAnswers(&m_pid, "127.0.0.1", m_port, 10)) return true;
            if (m_pid > 0 || fixedPort) break;  // running but silent, or no other port to try
        }
        if (why) *why = "snmpd did not answer; its output:\n" + ReadFile(log);
        Stop();
        return false;
    }

    void Stop() {
        qxsim::EndProcess(m_pid);
        m_pid = -1;
        if (!m_dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
            m_dir.clear();
        }
        m_port = 0;
    }

    uint16_t port() const { return m_port; }
    pid_t pid() const { return m_pid; }
    const std::string& dir() const { return m_dir; }

private:
    static std::string ReadFile(const std::string& path) {
        std::ifstream f(path);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    pid_t m_pid = -1;
    uint16_t m_port = 0;
    std::string m_dir;
};

// A test suite whose tests share one snmpd, started with Config() before the first test and
// stopped after the last; each test is skipped where snmpd is not installed and fails where it
// did not start:
//   class MySuite : public qxtest::SnmpdSuite<AgentConfig> {};   ... s_agent->port() ...
template <std::string (*Config)()>
class SnmpdSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (SnmpdAgent::Program().empty()) return;
        s_agent = new SnmpdAgent;
        s_started = s_agent->Start(Config(), &s_why);
    }
    static void TearDownTestSuite() {
        delete s_agent;
        s_agent = nullptr;
    }
    void SetUp() override {
        if (!s_agent) GTEST_SKIP() << "snmpd is not installed (apt-get install snmpd): skipped";
        ASSERT_TRUE(s_started) << s_why;
    }

    static inline SnmpdAgent* s_agent = nullptr;
    static inline bool s_started = false;
    static inline std::string s_why;
};

}  // namespace qxtest
