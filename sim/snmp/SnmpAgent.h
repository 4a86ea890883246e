#pragma once
// Simulated SNMP agents: net-snmp's snmpd serving a fixed set of objects on loopback UDP.
//
// A device's agent is the list of objects it serves, laid by its family's kinds file:
//
//   #define APC ".1.3.6.1.4.1.318.1.1.1."
//   std::vector<qxsim::SnmpObject> o;
//   o.push_back(qxsim::SnmpScalar(APC "2.2.1.0", qxsim::SnmpInteger(100)));   // a scalar
//   for (int phase = 1; phase <= 3; phase++)                                   // a table cell:
//       o.push_back(qxsim::SnmpCell(APC "9.2.3.1", 3, {1, 1, phase},          // entry, column,
//                                   qxsim::SnmpGauge(230)));                     // index
//   o.push_back(qxsim::SnmpScalar(".1.3.6.1.2.1.1.5.0", qxsim::SnmpText("db-srv")));
//
//   qxsim::SnmpAgent agent;
//   std::string why;
//   if (!agent.Start(o, &why)) ...                // a free port on 127.0.0.1
//   agent.AddrText()                              // "udp:127.0.0.1:PORT", a point's address text
//   agent.Start(o, &why, "127.0.0.3", 161);       // port 161: in a network namespace of its own
//
// The agent answers GET, GETNEXT and GETBULK (versions 1 and 2c, communities "public" and
// "talvik", the SNMP engine's default, from any loopback address) for exactly these objects,
// besides the system group (sysDescr, sysUpTime, sysName, ...: an object of the list replaces
// the agent's own) and its access-control tables: no host resources, interfaces or ip group of
// the machine it runs on, so a walk of a table ends where the listed rows end. Objects are
// served in identifier order whatever the order of the list. Values are fixed for the agent's
// life: serve another state with another agent.
//
// snmpd runs as `snmpd -f -Lo -C -c FILE -I override,vacm_conf,system_mib -m '' udp:ADDR:PORT`
// with its configuration, persistent directory and output in a temporary folder of its own,
// each object an `override OID TYPE VALUE` line. Types it can serve so: INTEGER, Gauge32
// (also Unsigned32), Counter32, TimeTicks, OCTET STRING and OBJECT IDENTIFIER. IpAddress and
// Counter64 cannot be overridden. The process ends with the object (SIGTERM, then SIGKILL
// after two seconds, always reaped) and with the process that started it (parent-death
// signal), and the folder is removed.
#include <stdint.h>
#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace qxsim {

// One object an agent serves: snmpd's `override OID TYPE VALUE`, the OID numeric and dotted
// with a leading dot, the type one of snmpd's (integer, uinteger, counter, timeticks,
// octet_str, object_id) and the value as the line writes it.
struct SnmpObject {
    std::string oid;
    std::string type;
    std::string value;
};

// A value of a given type, as an override line writes it.
struct SnmpValue {
    std::string type;
    std::string value;
};
SnmpValue SnmpInteger(int32_t v);             // INTEGER
SnmpValue SnmpGauge(uint32_t v);              // Gauge32 / Unsigned32
SnmpValue SnmpCounter(uint32_t v);            // Counter32
SnmpValue SnmpTicks(uint32_t hundredths);     // TimeTicks
SnmpValue SnmpText(const std::string& bytes); // OCTET STRING (any bytes; GBK as it is)
SnmpValue SnmpOidValue(const std::string& oid);  // OBJECT IDENTIFIER, dotted

// The object at oid ("1.3.6..." or ".1.3.6...", a scalar's ending in ".0").
SnmpObject SnmpScalar(const std::string& oid, const SnmpValue& v);
// The cell of `column` in the row `index` (one or more sub-identifiers) of the table whose
// entry is `entry`: entry.column.index...
SnmpObject SnmpCell(const std::string& entry, uint32_t column, std::initializer_list<uint32_t> index,
                    const SnmpValue& v);
std::string SnmpCellOid(const std::string& entry, uint32_t column, std::initializer_list<uint32_t> index);

// Leaves out the object at oid and every object below it (a column, a row, a subtree): the
// agent then answers noSuchObject (version 2c) or noSuchName (version 1) for it, as an agent
// without that object does (the "refuse" state of a kind). Returns the objects left out.
size_t SnmpDrop(std::vector<SnmpObject>& objects, const std::string& oid);

// The snmpd configuration lines of the objects (after the access lines).
std::string SnmpdConfig(const std::vector<SnmpObject>& objects);

class SnmpAgent {
public:
    SnmpAgent();
    ~SnmpAgent();
    SnmpAgent(const SnmpAgent&) = delete;
    SnmpAgent& operator=(const SnmpAgent&) = delete;

    // Path of snmpd, or empty when it is not installed.
    static std::string Program();

    // Starts snmpd on udp:address:port serving objects (port 0: a free one). Returns once the
    // agent answers; false, with why, when snmpd is missing, an object is malformed, the port
    // cannot be bound (port 161 needs a network namespace of the caller's own, where it is
    // root) or snmpd does not come up (its output is in why).
    bool Start(const std::vector<SnmpObject>& objects, std::string* why,
               const std::string& address = "127.0.0.1", uint16_t port = 0);
    void Stop();

    // Silence: the agent stops answering (its process is stopped) or answers again.
    void Silence(bool on);

    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    uint16_t Port() const { return m_port; }
    const std::string& Address() const { return m_address; }
    // "udp:ADDRESS:PORT", the address text a point of the agent takes.
    std::string AddrText() const;
    // The folder of its configuration (snmpd.conf) and output (snmpd.log).
    const std::string& Folder() const { return m_dir; }

private:
    pid_t m_pid = -1;
    uint16_t m_port = 0;
    std::string m_address;
    std::string m_dir;
    bool m_silent = false;
};

// ---- snmpd processes, for the agent above and for tests that run snmpd on a configuration of
// their own

// A free UDP port of address (0 when none could be had).
uint16_t FreeUdpPort(const std::string& address);

// Runs snmpd: args are the program (Program()) and its arguments. Its environment is this
// process's with SNMP_PERSISTENT_DIR=persist, MIBS empty and no SNMPCONFPATH; input is
// /dev/null and output goes to the end of the file log. It runs in a process group of its own
// and gets SIGTERM when the thread that started it ends. Its process id, or -1 with why.
pid_t StartSnmpd(std::vector<std::string> args, const std::string& persist, const std::string& log,
                 std::string* why);
// Waits about `seconds` for the snmpd of *pid to answer a GET of sysUpTime.0 (version 1,
// community "public") on udp:address:port. False when it did not answer; *pid is then -1 where
// the process has ended (it is reaped).
bool SnmpdAnswers(pid_t* pid, const std::string& address, uint16_t port, int seconds);
// Ends a process started so: SIGTERM (a stopped one is continued to take it), SIGKILL after two
// seconds, always reaped.
void EndProcess(pid_t pid);

// Brings the loopback interface up (in a network namespace of one's own it starts down).
// Empty when it is up, else why not.
std::string LoopbackUp();
// Whether this process may bind UDP address:port (an agent then can); empty when it may,
// else why not.
std::string CanBindUdp(const std::string& address, uint16_t port);

}  // namespace qxsim
