#pragma once
// Serving a device on a byte stream (a pseudo-terminal master, a TCP connection): the
// transports' shared loop. Private to the simulator library.
#include <stdint.h>

#include "SimDevice.h"

namespace qxsim {

// The answers a transport still has to write, each piece at its own time: an answer's
// delay counts from its request's arrival, and answers leave in the order of their requests
// (an answer is never written before the one in front of it), so a slow or late answer does
// not keep the transport from reading the next request meanwhile.
class AnswerQueue {
public:
    // Queues the pieces of the answers to the requests that arrived at `nowMs`; `tag` goes
    // with them (a datagram transport's peer).
    void Add(std::vector<std::vector<Chunk>>& answers, int64_t nowMs, uint32_t tag = 0);
    bool Empty() const { return m_pieces.empty(); }
    // Milliseconds until the next piece is due (0: due now), -1 with none queued.
    int Due(int64_t nowMs) const;
    // The next piece once it is due: true with its bytes, and *last set when it ends its answer.
    bool Take(int64_t nowMs, Bytes* data, bool* last, uint32_t* tag = nullptr);
    void Clear() { m_pieces.clear(); }

private:
    struct Piece {
        int64_t dueMs;
        Bytes data;
        bool last;
        uint32_t tag;
    };
    std::vector<Piece> m_pieces;
    int64_t m_lastDueMs = 0;
};

// A monotonic clock in milliseconds.
int64_t NowMs();

// A unit's side of a serial line: the bytes that arrived cut into requests (by the device's
// framer, or by the quiet gap), and their answers queued in order, each piece due at its time.
// The stream transports and the serial server keep one each.
class UnitLine {
public:
    explicit UnitLine(Device& device) : m_device(device) {}
    // Milliseconds until something is due (an answer's piece, the end of a quiet gap); -1 none.
    int Due(int64_t nowMs) const;
    // Bytes that came on the line.
    void Received(const uint8_t* data, size_t size);
    // Time passes: a request ended by the quiet gap is answered.
    void Tick(int64_t nowMs);
    // Hands each piece that is due to `write`, which says whether it was written; an answer
    // each of whose pieces was written is counted as answered. False when a write failed.
    template <class Write>
    bool Flush(int64_t nowMs, Write write) {
        Bytes data;
        bool last = false, all = true;
        while (m_queue.Take(nowMs, &data, &last)) {
            const bool written = write(data);
            all = all && written;
            m_whole = m_whole && written;
            if (!last) continue;
            if (m_whole) m_device.NoteAnswered();
            m_whole = true;
        }
        return all;
    }

private:
    Device& m_device;
    Bytes m_pending;
    std::vector<std::vector<Chunk>> m_answers;
    AnswerQueue m_queue;
    // The end of the quiet gap that ends an unframed request, while bytes are pending.
    int64_t m_quietAt = -1;
    bool m_whole = true;  // every piece of the answer being written so far was written
};

// Why ServeStream returned.
enum class StreamEnd { Stopped, Closed };

// Reads requests from fd and writes the answers until the wake descriptor becomes readable
// (Stopped) or the stream ends or fails (Closed).
StreamEnd ServeStream(Device& device, int fd, int wakeFd);

// Waits up to ms for the wake descriptor; true when it woke (stop requested).
bool WaitWake(int wakeFd, int ms);

// Writes all bytes to a (possibly non-blocking) descriptor within about a second.
bool WriteAll(int fd, const uint8_t* data, size_t size);

// A self-pipe that wakes a transport's thread.
class Waker {
public:
    Waker();
    ~Waker();
    bool Ok() const { return m_fd[0] >= 0; }
    int Fd() const { return m_fd[0]; }
    void Wake();
    void Reset();

private:
    int m_fd[2];
};

}  // namespace qxsim
