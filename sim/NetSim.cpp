/*
 * Runs simulated devices on loopback sockets, each on its own thread. TcpSim, SerialServerSim and
 * UdpSim bind a socket through StartServing, and their Run loops pass received bytes to the Device
 * machinery: ServeStream, UnitLine, or Feed/Answer with an AnswerQueue. That machinery decides
 * what is answered and when, and the loop writes the resulting chunks back. Stop wakes the thread
 * through its Waker, joins it, then closes the descriptor. RelayTo builds a responder that
 * forwards each request to another UDP server.
 */
#include "NetSim.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>

namespace qxsim {

namespace {
// Returns the bound descriptor, or -1 if the address does not parse or if socket, bind,
// getsockname or listen fails, closing any socket it opened; boundPort receives the port actually
// bound.
int BoundSocket(int type, const std::string& address, int port, int* boundPort) {
    struct sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) return -1;
    int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    // A listening port comes back at once after a stop. Not for UDP: there it would let the
    // system give a port that another simulator of the process already holds.
    int on = 1;
    if (type == SOCK_STREAM) setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    // Reading the address back after bind gives the port the system picked when port was 0.
    socklen_t len = sizeof(a);
    if (bind(s, (struct sockaddr*)&a, sizeof(a)) != 0 || getsockname(s, (struct sockaddr*)&a, &len) != 0 ||
        (type == SOCK_STREAM && listen(s, 8) != 0)) {
        close(s);
        return -1;
    }
    *boundPort = ntohs(a.sin_port);
    return s;
}

// The half of every Start and Stop that the loopback transports share: a bound socket and the
// thread that serves it, woken to stop.
bool StartServing(int type, const std::string& address, int port, int* fd, int* boundPort,
                  std::string* boundAddress, Waker& waker, std::thread& thread,
                  std::function<void()> run) {
    // A Start while the thread runs returns true without rebinding, so the first address and port
    // stay.
    if (thread.joinable()) return true;
    if (!waker.Ok()) return false;
    *fd = BoundSocket(type, address, port, boundPort);
    if (*fd < 0) return false;
    *boundAddress = address;
    // Clears a wake left over from an earlier Stop or drop, since the new thread would take it as
    // a stop on its first poll.
    waker.Reset();
    thread = std::thread(std::move(run));
    return true;
}

// Wake, then join, and only then close, so the thread never polls a descriptor that has been
// closed under it.
void StopServing(int* fd, Waker& waker, std::thread& thread) {
    if (thread.joinable()) {
        waker.Wake();
        thread.join();
        waker.Reset();
    }
    if (*fd >= 0) close(*fd);
    *fd = -1;
}
}  // namespace

// ---------------------------------------------------------------- TCP

TcpSim::TcpSim() {}
TcpSim::~TcpSim() { Stop(); }

bool TcpSim::Start(const std::string& address, int port) {
    return StartServing(SOCK_STREAM, address, port, &m_listen, &m_port, &m_address, m_waker, m_thread,
                        [this] { Run(); });
}

void TcpSim::Stop() {
    // Cleared before the wake so Run reads it as a stop; a pending drop would make Run reset the
    // waker and carry on, and the join would never return.
    m_drop = false;
    StopServing(&m_listen, m_waker, m_thread);
}

std::string TcpSim::Definition() const { return m_address + ":" + std::to_string(m_port); }

void TcpSim::CloseOnAccept(int count) { m_closeOnAccept = count; }

void TcpSim::DropConnection() {
    // Set before the wake so the thread that sees the wake knows it is a drop, not a stop.
    m_drop = true;
    m_waker.Wake();
}

void TcpSim::Run() {
    for (;;) {
        struct pollfd p[2] = {{m_listen, POLLIN, 0}, {m_waker.Fd(), POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[1].revents) {
            if (!m_drop.exchange(false)) return;  // a stop
            m_waker.Reset();                      // a drop with no connection: nothing to do
            continue;
        }
        int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) continue;
        ++m_accepted;
        // For example, CloseOnAccept(2) closes the next two accepted connections, both counted in
        // Connections(); the third is served.
        if (m_closeOnAccept > 0) {
            --m_closeOnAccept;
            close(c);
            continue;
        }
        StreamEnd end = ServeStream(*this, c, m_waker.Fd());
        close(c);
        // Stopped means the waker fired; on a drop the connection is closed above and the listener
        // is polled again.
        if (end == StreamEnd::Stopped) {
            if (!m_drop.exchange(false)) return;
            m_waker.Reset();
        }
    }
}

// ---------------------------------------------------------------- serial server, TCP mode

SerialServerSim::SerialServerSim() {}
SerialServerSim::~SerialServerSim() { Stop(); }

bool SerialServerSim::Start(const std::string& address, int port) {
    return StartServing(SOCK_STREAM, address, port, &m_listen, &m_port, &m_address, m_waker, m_thread,
                        [this] { Run(); });
}

void SerialServerSim::Stop() {
    // Set before the wake so Run ends even when a relisten wake is pending; the flags are reset
    // after the join so the next Start listens normally.
    m_stopping = true;
    StopServing(&m_listen, m_waker, m_thread);
    m_stopping = false;
    m_relisten = false;
    std::lock_guard<std::mutex> hold(m_listenLock);
    m_refusing = false;
}

bool SerialServerSim::RefuseConnections(bool refuse) {
    std::lock_guard<std::mutex> hold(m_listenLock);
    // Nothing to do, and success, when the server is not started or is already in the asked state.
    if (m_listen < 0 || refuse == m_refusing) return true;
    if (refuse) {
        // Out of the listening state at once: a connection attempt meets no listener.
        if (shutdown(m_listen, SHUT_RDWR) != 0) return false;
        m_refusing = true;
        return true;
    }
    // Binds the same descriptor again to the stored address and port; if that fails, the server
    // stays refusing.
    struct sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)m_port);
    if (inet_pton(AF_INET, m_address.c_str(), &a.sin_addr) != 1) return false;
    if (bind(m_listen, (struct sockaddr*)&a, sizeof(a)) != 0 || listen(m_listen, 8) != 0) return false;
    m_refusing = false;
    // Set before the wake so Run takes it as a relisten, not a stop.
    m_relisten = true;
    m_waker.Wake();  // the thread polls the listener again
    return true;
}

bool SerialServerSim::Listening() {
    std::lock_guard<std::mutex> hold(m_listenLock);
    return !m_refusing;
}

std::string SerialServerSim::Definition() const { return m_address + ":" + std::to_string(m_port); }

void SerialServerSim::Run() {
    UnitLine line(*this);  // the unit's line outlives every connection
    int conn = -1;
    auto drop = [&conn] {
        if (conn >= 0) close(conn);
        conn = -1;
    };
    for (;;) {
        if (m_stopping) break;
        // A refusing server leaves its listener out (a negative descriptor is not polled).
        const int listener = Listening() ? m_listen : -1;
        struct pollfd p[3] = {{m_waker.Fd(), POLLIN, 0}, {listener, POLLIN, 0}, {conn, POLLIN, 0}};
        // The timeout comes from the line, so the loop wakes when its next timed step is due even
        // without traffic.
        int r = poll(p, conn >= 0 ? 3 : 2, line.Due(NowMs()));
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (p[0].revents) {
            // Woken to listen again, not to stop: on with the listener.
            if (!m_relisten.exchange(false) || m_stopping) break;
            // Reset only after a relisten, so a later wake is still seen.
            m_waker.Reset();
            continue;
        }
        if (listener >= 0 && (p[1].revents & POLLIN)) {
            int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (c >= 0) {
                ++m_accepted;
                // A new connection replaces the open one; unit bytes sent from now on go to the
                // new one.
                drop();
                conn = c;
                continue;  // the new connection is polled from the next turn
            }
        }
        // Hang-up and error flags are included so a broken connection is read, and its zero or
        // error result drops it.
        if (conn >= 0 && (p[2].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
            uint8_t buf[512];
            ssize_t n = read(conn, buf, sizeof(buf));
            if (n > 0)
                line.Received(buf, (size_t)n);
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                drop();  // the host closed: what the unit sends now goes nowhere
        }
        // Tick and Flush run on every turn, read or not, so timed answer bytes leave when due; a
        // failed write, or no connection, counts the chunk's bytes as dropped.
        line.Tick(NowMs());
        line.Flush(NowMs(), [&](const Bytes& data) {
            if (conn >= 0 && WriteAll(conn, data.data(), data.size())) return true;
            drop();
            m_dropped += data.size();
            return false;
        });
    }
    drop();
}

// ---------------------------------------------------------------- UDP

Responder RelayTo(const std::string& address, int port) {
    // Shared by every copy of the responder; the socket closes when the last copy goes.
    struct Link {
        int fd = -1;
        ~Link() {
            if (fd >= 0) close(fd);
        }
    };
    auto link = std::make_shared<Link>();
    struct sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    // On a bad address or a failed connect the descriptor stays -1, and every request gets no
    // answer.
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) == 1) {
        link->fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (link->fd >= 0 && connect(link->fd, (struct sockaddr*)&a, sizeof(a)) != 0) {
            close(link->fd);
            link->fd = -1;
        }
    }
    return [link](const Bytes& request, Fault, Reply& reply) {
        if (link->fd < 0) return false;
        uint8_t stale[2048];
        // Drains replies that came after an earlier request's wait, so they are not taken as this
        // request's answer.
        while (recv(link->fd, stale, sizeof(stale), MSG_DONTWAIT) > 0) {
        }
        if (send(link->fd, request.data(), request.size(), 0) != (ssize_t)request.size()) return false;
        struct pollfd p = {link->fd, POLLIN, 0};
        // Waits one second; a timeout or error means no answer.
        if (poll(&p, 1, 1000) <= 0) return false;
        uint8_t buf[65536];
        ssize_t n = recv(link->fd, buf, sizeof(buf), 0);
        if (n <= 0) return false;
        reply.data.assign(buf, buf + n);
        return true;
    };
}

UdpSim::UdpSim() {}
UdpSim::~UdpSim() { Stop(); }

bool UdpSim::Start(const std::string& address, int port) {
    return StartServing(SOCK_DGRAM, address, port, &m_sock, &m_port, &m_address, m_waker, m_thread,
                        [this] { Run(); });
}

void UdpSim::Stop() { StopServing(&m_sock, m_waker, m_thread); }

std::string UdpSim::Definition() const { return "u" + m_address + ":" + std::to_string(m_port); }

void UdpSim::Run() {
    // Each answer goes to the sender of its request; with a framer the datagrams' bytes are
    // cut into requests as on a serial line behind a serial server, else a datagram is one
    // request.
    struct Peer {
        struct sockaddr_in address;
        int answers;  // answers to it still queued
    };
    // Each datagram gets its own tag, so answers go to that datagram's sender even when senders
    // interleave; an entry exists only while answers to it remain.
    std::map<uint32_t, Peer> peers;
    uint32_t next = 0;
    Bytes pending;
    std::vector<std::vector<Chunk>> answers;
    AnswerQueue queue;
    int64_t dropAt = -1;  // when bytes a framer could not complete are dropped
    for (;;) {
        const int64_t now = NowMs();
        // The earlier of the queue's due time and dropAt wins; for example, queue due in 300 ms
        // and dropAt 200 ms away gives 200.
        int timeout = queue.Due(now);
        if (dropAt >= 0) {
            int quiet = dropAt > now ? (int)(dropAt - now) : 0;
            if (timeout < 0 || quiet < timeout) timeout = quiet;
        }
        struct pollfd p[2] = {{m_sock, POLLIN, 0}, {m_waker.Fd(), POLLIN, 0}};
        int r = poll(p, 2, timeout);
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Any wake ends the thread; UdpSim has no drop.
        if (p[1].revents) return;
        if (r > 0 && (p[0].revents & POLLIN)) {
            uint8_t buf[2048];
            struct sockaddr_in from;
            socklen_t len = sizeof(from);
            ssize_t n = recvfrom(m_sock, buf, sizeof(buf), 0, (struct sockaddr*)&from, &len);
            if (n >= 0) {
                // The tag advances on every datagram, an empty one included.
                const uint32_t tag = next++;
                if (HasFramer()) {
                    pending.insert(pending.end(), buf, buf + n);
                    Feed(pending, answers);
                    // Bytes the framer could not complete are kept for one second after the latest
                    // datagram, then cleared in the branch below.
                    dropAt = pending.empty() ? -1 : NowMs() + 1000;
                } else {
                    answers.push_back(Answer(Bytes(buf, buf + n)));
                }
                // The count is of non-empty answers; for example, a datagram holding two answered
                // requests gives the peer 2, and it is erased after the second one's last chunk.
                for (const auto& a : answers)
                    if (!a.empty()) {
                        peers[tag].address = from;
                        ++peers[tag].answers;
                    }
                queue.Add(answers, NowMs(), tag);
            }
        } else if (dropAt >= 0 && NowMs() >= dropAt) {
            pending.clear();
            dropAt = -1;
        }
        Bytes data;
        bool last = false;
        uint32_t tag = 0;
        while (queue.Take(NowMs(), &data, &last, &tag)) {
            auto peer = peers.find(tag);
            // Chunks whose peer is gone are skipped.
            if (peer == peers.end()) continue;
            const bool sent = sendto(m_sock, data.data(), data.size(), 0, (struct sockaddr*)&peer->second.address,
                                     sizeof(peer->second.address)) == (ssize_t)data.size();
            if (!last) continue;
            // Counted as answered only when the last chunk went out whole, yet the answer is used
            // up either way.
            if (sent) NoteAnswered();
            if (--peer->second.answers <= 0) peers.erase(peer);
        }
    }
}

}  // namespace qxsim
