/*
 * Builds snmpd override configurations from typed values and runs net-snmp's snmpd as a child
 * process that serves them on UDP. The value helpers turn numbers, bytes and OIDs into the type
 * and value words of an override line. SnmpScalar and SnmpCell pair those words with a dotted OID,
 * SnmpDrop removes subtrees from the list, and SnmpdConfig joins the list into lines.
 * SnmpAgent::Start checks the objects, writes the configuration into a new temporary folder,
 * spawns snmpd through StartSnmpd and polls it with SnmpdAnswers until it replies. Stop ends the
 * process with EndProcess and removes the folder, and Silence pauses and resumes the process.
 */
#include "SnmpAgent.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

// Declared so that StartSnmpd can copy this process's environment into the child's.
extern char** environ;

namespace qxsim {

namespace {

// Accepts only digits and dots with no empty component: a dot needs a digit before it unless it is
// the first character, and the last character must be a digit. ".1.3.6" and "1.3" pass, while
// "1..3", "1.3." and "." fail.
bool ValidOid(const std::string& oid) {
    if (oid.empty()) return false;
    bool digit = false;
    for (size_t i = 0; i < oid.size(); i++) {
        const char c = oid[i];
        if (c >= '0' && c <= '9') digit = true;
        else if (c == '.' && (digit || i == 0)) digit = false;
        else return false;
    }
    return digit;
}

// Prefixes a dot to a non-empty OID that lacks one, so "1.3.6" and ".1.3.6" compare equal. An
// empty OID stays empty.
std::string Dotted(const std::string& oid) { return !oid.empty() && oid[0] != '.' ? "." + oid : oid; }

// These are the six type words the value helpers produce. Start rejects an object with any other
// type.
bool KnownType(const std::string& t) {
    for (const char* k : {"integer", "uinteger", "counter", "timeticks", "octet_str", "object_id"})
        if (t == k) return true;
    return false;
}

void SleepMs(int ms) {
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    // nanosleep writes the time still left into ts, so after a signal interrupts it the loop
    // sleeps only the remainder and the whole delay passes.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// A file that cannot be opened yields an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// One SNMPv1 GET of sysUpTime.0 with community "public"; true when anything came back within
// 100 ms.
bool Answers(const std::string& address, uint16_t port) {
    // 30 LL 02 01 00 04 06 "public" A0 LL 02 02 12 67 02 01 00 02 01 00 30 LL 30 LL 06 08
    // 2B 06 01 02 01 01 03 00 05 00
    static const uint8_t kMsg[] = {0x30, 0x27, 0x02, 0x01, 0x00, 0x04, 0x06, 'p',  'u',  'b',
                                   'l',  'i',  'c',  0xA0, 0x1A, 0x02, 0x02, 0x12, 0x67, 0x02,
                                   0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0E, 0x30, 0x0C, 0x06,
                                   0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x03, 0x00, 0x05,
                                   0x00};
    // Each call uses its own socket and closes it, so a reply that arrives after the 100 ms window
    // is never counted by a later call.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    a.sin_port = htons(port);
    bool ok = false;
    if (sendto(fd, kMsg, sizeof kMsg, 0, reinterpret_cast<sockaddr*>(&a), sizeof a) > 0) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            uint8_t buf[1500];
            // Only the first byte is checked, against the same leading byte the request starts
            // with. The rest of the datagram is not inspected.
            ok = recv(fd, buf, sizeof buf, 0) > 0 && buf[0] == 0x30;
        } else {
            // This pause, and the one after a failed send, paces SnmpdAnswers' loop. A try
            // therefore takes up to about 120 ms rather than returning at once.
            SleepMs(20);
        }
    } else {
        SleepMs(20);
    }
    close(fd);
    return ok;
}

}  // namespace

// ---------------------------------------------------------------- values and objects

SnmpValue SnmpInteger(int32_t v) { return {"integer", std::to_string(v)}; }
SnmpValue SnmpGauge(uint32_t v) { return {"uinteger", std::to_string(v)}; }
SnmpValue SnmpCounter(uint32_t v) { return {"counter", std::to_string(v)}; }
SnmpValue SnmpTicks(uint32_t hundredths) { return {"timeticks", std::to_string(hundredths)}; }

SnmpValue SnmpText(const std::string& bytes) {
    bool plain = true;
    for (unsigned char c : bytes) plain = plain && c >= 0x20 && c < 0x7F;
    if (plain) {
        std::string q = "\"";
        for (char c : bytes) {
            if (c == '"' || c == '\\') q += '\\';
            q += c;
        }
        return {"octet_str", q + "\""};
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string h = "0x";
    for (unsigned char c : bytes) {
        h += kDigits[c >> 4];
        h += kDigits[c & 15];
    }
    return {"octet_str", h};
}

SnmpValue SnmpOidValue(const std::string& oid) { return {"object_id", Dotted(oid)}; }

SnmpObject SnmpScalar(const std::string& oid, const SnmpValue& v) { return {Dotted(oid), v.type, v.value}; }

// Example: entry "1.2.3", column 4 and index {5, 6} give ".1.2.3.4.5.6". An empty index gives
// entry.column alone.
std::string SnmpCellOid(const std::string& entry, uint32_t column, std::initializer_list<uint32_t> index) {
    std::string oid = Dotted(entry) + "." + std::to_string(column);
    for (uint32_t i : index) oid += "." + std::to_string(i);
    return oid;
}

SnmpObject SnmpCell(const std::string& entry, uint32_t column, std::initializer_list<uint32_t> index,
                    const SnmpValue& v) {
    return {SnmpCellOid(entry, column, index), v.type, v.value};
}

// Both sides are normalised with Dotted before comparing. The check for a '.' after the prefix
// keeps ".1.3.6.1.10" from counting as below ".1.3.6.1.1". remove_if keeps the survivors in their
// order, and the return value is the number removed.
size_t SnmpDrop(std::vector<SnmpObject>& objects, const std::string& oid) {
    const std::string at = Dotted(oid);
    const size_t before = objects.size();
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [&](const SnmpObject& o) {
                                     const std::string d = Dotted(o.oid);
                                     return d == at || (d.size() > at.size() && d.compare(0, at.size(), at) == 0 &&
                                                        d[at.size()] == '.');
                                 }),
                  objects.end());
    return before - objects.size();
}

// Writes one line per object in list order. Values are not checked here; Start does that.
std::string SnmpdConfig(const std::vector<SnmpObject>& objects) {
    std::string c;
    for (const SnmpObject& o : objects) c += "override " + Dotted(o.oid) + " " + o.type + " " + o.value + "\n";
    return c;
}

// ---------------------------------------------------------------- the agent

SnmpAgent::SnmpAgent() {}
// Stopping here means neither the child process nor the temporary folder outlives the object.
SnmpAgent::~SnmpAgent() { Stop(); }

// Tries each non-empty PATH directory in order, then /usr/sbin and /usr/local/sbin, and returns
// the first executable snmpd it finds.
std::string SnmpAgent::Program() {
    std::vector<std::string> dirs;
    if (const char* path = getenv("PATH")) {
        std::stringstream ss(path);
        std::string d;
        while (std::getline(ss, d, ':'))
            if (!d.empty()) dirs.push_back(d);
    }
    dirs.push_back("/usr/sbin");
    dirs.push_back("/usr/local/sbin");
    for (const std::string& d : dirs) {
        std::string p = d + "/snmpd";
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return std::string();
}

std::string SnmpAgent::AddrText() const { return "udp:" + m_address + ":" + std::to_string(m_port); }

bool SnmpAgent::Start(const std::vector<SnmpObject>& objects, std::string* why, const std::string& address,
                      uint16_t port) {
    // A restart first ends any earlier agent and removes its folder.
    Stop();
    // Every failure records the reason and then stops, which ends any process already started and
    // removes the folder.
    auto failed = [&](const std::string& text) {
        if (why) *why = text;
        Stop();
        return false;
    };
    const std::string program = Program();
    if (program.empty()) return failed("snmpd is not installed (apt-get install snmpd)");
    in_addr ip;
    if (inet_pton(AF_INET, address.c_str(), &ip) != 1) return failed("not a dotted IPv4 address: " + address);
    // An override line is one line of the configuration, so an empty value or a CR or LF in it
    // would break or split that line.
    for (const SnmpObject& o : objects) {
        if (!ValidOid(o.oid) || !KnownType(o.type) || o.value.empty() ||
            o.value.find_first_of("\r\n") != std::string::npos)
            return failed("not an object snmpd can serve: " + o.oid + " " + o.type + " " + o.value);
    }
    // With port 0 the bind test is skipped, because the port is picked further down.
    if (port) {
        const std::string bind = CanBindUdp(address, port);
        if (!bind.empty()) return failed(bind);
    }

    // mkdtemp replaces the XXXXXX in place and creates the folder with owner-only access.
    char tmpl[] = "/tmp/qx-devsim-snmpd-XXXXXX";
    if (!mkdtemp(tmpl)) return failed(std::string("no temporary folder: ") + strerror(errno));
    m_dir = tmpl;
    m_address = address;
    const std::string conf = m_dir + "/snmpd.conf";
    {
        std::ofstream f(conf);
        f << "rocommunity public 127.0.0.0/8\nrocommunity talvik 127.0.0.0/8\n" << SnmpdConfig(objects);
        if (!f) return failed("cannot write " + conf);
    }
    const std::string persist = m_dir + "/persist";
    mkdir(persist.c_str(), 0700);
    const std::string log = m_dir + "/snmpd.log";

    // A free port may be taken before snmpd binds it: then another.
    for (int attempt = 0; attempt < 3; attempt++) {
        m_port = port ? port : FreeUdpPort(address);
        if (!m_port) continue;
        std::string spawn;
        // -f keeps snmpd in the foreground, so m_pid stays the process that Silence and EndProcess
        // signal. -Lo sends its log to standard output, which StartSnmpd points at the log file.
        m_pid = StartSnmpd({program, "-f", "-Lo", "-C", "-c", conf, "-I", "override,vacm_conf,system_mib", "-m",
                            "", "udp:" + address + ":" + std::to_string(m_port)},
                           persist, log, &spawn);
        // StartSnmpd returns -1 only when there is nothing to run or fork fails. A failed exec
        // shows up later as an exited process.
        if (m_pid < 0) return failed(spawn);
        // Allows about five seconds: up to 50 tries of roughly 100-120 ms each.
        if (SnmpdAnswers(&m_pid, address, m_port, 5)) return true;
        // m_pid is -1 here only when SnmpdAnswers has reaped an snmpd that exited, for example one
        // that lost the race for the port it was given.
        if (m_pid > 0 || port) break;  // running but silent, or no other port to try
    }
    // The log is read while the call's argument is built, which happens before failed() runs Stop
    // and deletes the folder.
    return failed("snmpd on udp:" + address + ":" + std::to_string(m_port) +
                  " did not answer; its output:\n" + ReadFile(log));
}

void SnmpAgent::Silence(bool on) {
    // Nothing happens without a running process or when the agent is already in the asked state,
    // so the SIGSTOP and SIGCONT signals stay paired.
    if (m_pid <= 0 || on == m_silent) return;
    kill(m_pid, on ? SIGSTOP : SIGCONT);
    m_silent = on;
}

// Each step checks its own state first, so a second call, or a call before Start, does nothing
// more.
void SnmpAgent::Stop() {
    if (m_pid > 0) {
        EndProcess(m_pid);
        m_pid = -1;
    }
    m_silent = false;
    if (!m_dir.empty()) {
        std::error_code ec;
        // The error_code overload reports a problem through ec instead of throwing, so Stop can
        // run in the destructor.
        std::filesystem::remove_all(m_dir, ec);
        m_dir.clear();
    }
    m_port = 0;
}

// ---------------------------------------------------------------- snmpd processes

uint16_t FreeUdpPort(const std::string& address) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    // Binding to port 0 lets the kernel choose, and getsockname reads the choice back. Closing the
    // socket frees the port, so the number is only a hint that another socket may take first.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

pid_t StartSnmpd(std::vector<std::string> args, const std::string& persist, const std::string& log,
                 std::string* why) {
    if (args.empty()) {
        if (why) *why = "no program to run";
        return -1;
    }
    std::vector<std::string> env;
    // The three variables are dropped and two are then set here, so the caller's environment
    // cannot redirect snmpd's persistent directory or MIB loading. SNMPCONFPATH is left unset.
    for (char** e = environ; *e; ++e)
        if (strncmp(*e, "SNMP_PERSISTENT_DIR=", 20) != 0 && strncmp(*e, "MIBS=", 5) != 0 &&
            strncmp(*e, "SNMPCONFPATH=", 13) != 0)
            env.push_back(*e);
    env.push_back("SNMP_PERSISTENT_DIR=" + persist);
    env.push_back("MIBS=");
    std::vector<char*> argv, envp;
    // argv and envp point into args and env, which are built before fork so that the child needs
    // no allocation.
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    // The parent's id is taken before fork so the child can tell whether the parent died before
    // prctl took effect.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        if (why) *why = std::string("fork: ") + strerror(errno);
        return -1;
    }
    if (pid == 0) {
        // Only async-signal-safe calls here: the agent goes with whoever started it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        sigset_t none;
        sigemptyset(&none);
        // execve keeps the signal mask, so without this snmpd would inherit any signals blocked in
        // the starting thread, SIGTERM among them.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int in = open("/dev/null", O_RDONLY);
        // The log is opened for appending and created with mode 0600. stdout and stderr both go to
        // it.
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (in < 0 || out < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        setpgid(0, 0);  // a terminal's interrupt goes to the starter (devsim), which stops it
        execve(argv[0], argv.data(), envp.data());
        // This is reached only when execve fails. The 127 exit is then seen by SnmpdAnswers as an
        // ended process.
        _exit(127);
    }
    return pid;
}

// Makes seconds × 10 tries. Before each try a non-blocking waitpid reaps an snmpd that has exited,
// so no zombie is left and the caller sees -1. With seconds ≤ 0 there is no try, and the result is
// false.
bool SnmpdAnswers(pid_t* pid, const std::string& address, uint16_t port, int seconds) {
    // A try is one GET with 100 ms for its answer; early out when the process has ended.
    for (int i = 0; i < seconds * 10 && *pid > 0; i++) {
        int st;
        if (waitpid(*pid, &st, WNOHANG) == *pid) {
            *pid = -1;
            break;
        }
        if (Answers(address, port)) return true;
    }
    return false;
}

void EndProcess(pid_t pid) {
    // The guard matters because kill with pid 0 or -1 would signal a whole process group or every
    // permitted process.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);  // a stopped process takes its SIGTERM only once continued
    int st;
    bool gone = false;
    // Polls up to 100 times, 20 ms apart, which is about two seconds. Only then does it send
    // SIGKILL and wait without a time limit.
    for (int i = 0; i < 100 && !gone; i++) {
        if (waitpid(pid, &st, WNOHANG) == pid) gone = true;
        else SleepMs(20);
    }
    if (!gone) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
    }
}

// ---------------------------------------------------------------- the network namespace

std::string LoopbackUp() {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return std::string("no socket: ") + strerror(errno);
    struct ifreq ifr;
    memset(&ifr, 0, sizeof ifr);
    strcpy(ifr.ifr_name, "lo");
    std::string err;
    // The flags are read first and IFF_UP is set only when it is missing, so an interface that is
    // already up needs no privilege. Setting the flags needs network-admin rights in the
    // namespace.
    if (ioctl(s, SIOCGIFFLAGS, &ifr) != 0) {
        err = std::string("loopback flags: ") + strerror(errno);
    } else if (!(ifr.ifr_flags & IFF_UP)) {
        ifr.ifr_flags |= IFF_UP;
        if (ioctl(s, SIOCSIFFLAGS, &ifr) != 0) err = std::string("cannot bring the loopback up: ") + strerror(errno);
    }
    close(s);
    return err;
}

std::string CanBindUdp(const std::string& address, uint16_t port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("no socket: ") + strerror(errno);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
        close(fd);
        return "not a dotted IPv4 address: " + address;
    }
    std::string err;
    // The socket is closed at once, so an empty result is only a snapshot: the port can still be
    // taken before snmpd binds it. Ports below 1024, such as 161, need privilege.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        err = "cannot bind udp:" + address + ":" + std::to_string(port) + ": " + strerror(errno);
    close(fd);
    return err;
}

}  // namespace qxsim
