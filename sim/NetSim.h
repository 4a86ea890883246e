#pragma once
// Simulated devices on loopback sockets, with the same devices (tables, responders, framers,
// faults) as the pseudo-terminal simulator.
//
//   qxsim::TcpSim meter;                  // a Modbus TCP meter on 127.0.0.1:<Port()>
//   meter.SetFramer(qxsim::FrameByLength(12));
//   meter.SetResponder(...);
//   meter.Start();
//   channel->Open(("127.0.0.1:" + std::to_string(meter.Port())).c_str());
//
// TcpSim serves one connection at a time and accepts the next when it ends; each connection
// is a line of its own, its answers written to it alone (a network unit). SerialServerSim
// (below) is a serial unit behind a serial server in TCP mode instead. Besides the
// answer faults, a connection can be refused service: `CloseOnAccept(n)` closes the next n
// connections as soon as they are accepted, and `DropConnection()` closes the current one,
// as a device that restarts does. UdpSim answers the sender of each request, one datagram
// per answer (a split answer is two), as a serial server in UDP mode forwards a serial unit:
// a device with a framer has the datagrams' bytes cut into requests as on its serial line;
// without one every datagram is one request.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "SimDevice.h"
#include "SimStream.h"

namespace qxsim {

class TcpSim : public Device {
public:
    TcpSim();
    ~TcpSim() override;

    // Listens on address:port (port 0: one the system picks) and starts serving.
    bool Start(const std::string& address = "127.0.0.1", int port = 0);
    void Stop();
    int Port() const { return m_port; }
    std::string Definition() const;  // "127.0.0.1:<port>"

    void CloseOnAccept(int count);
    void DropConnection();
    size_t Connections() const { return m_accepted.load(); }  // accepted so far

private:
    void Run();

    int m_listen = -1;
    int m_port = 0;
    std::string m_address;
    std::atomic<int> m_closeOnAccept{0};
    std::atomic<bool> m_drop{false};
    std::atomic<size_t> m_accepted{0};
    Waker m_waker;
    std::thread m_thread;
};

// A serial unit behind a serial server in TCP mode: the server listens, takes one connection
// at a time (a new one replaces the one that was open) and passes bytes both ways between it
// and the unit's line. The unit reads its line as one stream whatever connection the bytes came
// on, answers one request at a time in order, and each byte of an answer goes to the
// connection that is open when it comes, or nowhere. So a reply later than the host waited
// reaches the connection the host opened again after its silent read, after its next request.
// A busy server refuses connection attempts for a while (`RefuseConnections`).
class SerialServerSim : public Device {
public:
    SerialServerSim();
    ~SerialServerSim() override;

    // Listens on address:port (port 0: one the system picks) and starts serving.
    bool Start(const std::string& address = "127.0.0.1", int port = 0);
    void Stop();
    int Port() const { return m_port; }
    std::string Definition() const;  // "127.0.0.1:<port>"
    size_t Connections() const { return m_accepted.load(); }  // accepted so far
    // Bytes of answers that came while no connection was open (dropped).
    size_t Dropped() const { return m_dropped.load(); }
    // A busy server refuses connections: from the moment RefuseConnections(true) returns it
    // does not listen, so that a host's connection attempt fails at once (refused), until
    // RefuseConnections(false) takes the port again. The unit and the connection that is open
    // are left as they are. Callable from any thread, a responder's included. False when the
    // port could not be taken again.
    bool RefuseConnections(bool refuse);

private:
    void Run();
    bool Listening();

    int m_listen = -1;
    int m_port = 0;
    std::string m_address;
    std::atomic<size_t> m_accepted{0};
    std::atomic<size_t> m_dropped{0};
    std::mutex m_listenLock;
    bool m_refusing = false;                // under m_listenLock
    std::atomic<bool> m_relisten{false};    // the thread is woken to listen again
    std::atomic<bool> m_stopping{false};
    Waker m_waker;
    std::thread m_thread;
};

// A responder that relays each request as one datagram to address:port and answers with the
// datagram that comes back within a second (none: no answer): a UdpSim with it stands in
// front of another server, e.g. an SNMP agent whose replies it makes late.
Responder RelayTo(const std::string& address, int port);

class UdpSim : public Device {
public:
    UdpSim();
    ~UdpSim() override;

    // Binds address:port (port 0: one the system picks) and starts serving.
    bool Start(const std::string& address = "127.0.0.1", int port = 0);
    void Stop();
    int Port() const { return m_port; }
    std::string Definition() const;  // "u127.0.0.1:<port>"

private:
    void Run();

    int m_sock = -1;
    int m_port = 0;
    std::string m_address;
    Waker m_waker;
    std::thread m_thread;
};

}  // namespace qxsim
