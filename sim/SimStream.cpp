/*
 * Serves a Device on a byte stream. ServeStream polls the descriptor and the wake pipe, with a
 * timeout from UnitLine::Due. Bytes read go to UnitLine::Received, Tick ends requests once the
 * line stays quiet, and Flush writes each due piece through WriteAll. AnswerQueue keeps pieces in
 * non-decreasing due order, so answers leave in request order while reading goes on. A Waker's
 * self-pipe lets another thread stop the loop.
 */
#include "SimStream.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace qxsim {

Waker::Waker() {
    // On failure both ends are -1, so Ok is false and Wake and Reset do nothing.
    if (pipe2(m_fd, O_CLOEXEC | O_NONBLOCK) != 0) m_fd[0] = m_fd[1] = -1;
}

Waker::~Waker() {
    if (m_fd[0] >= 0) close(m_fd[0]);
    if (m_fd[1] >= 0) close(m_fd[1]);
}

void Waker::Wake() {
    if (m_fd[1] < 0) return;
    uint8_t b = 1;
    // A full non-blocking pipe makes this write fail, but the pipe is then already readable, so
    // the wake still holds.
    ssize_t r = write(m_fd[1], &b, 1);
    (void)r;
}

void Waker::Reset() {
    uint8_t b[64];
    // Drains until read returns 0 or fails, as it does with EAGAIN once the non-blocking pipe is
    // empty.
    while (m_fd[0] >= 0 && read(m_fd[0], b, sizeof(b)) > 0) {
    }
}

bool WaitWake(int wakeFd, int ms) {
    struct pollfd p = {wakeFd, POLLIN, 0};
    int r;
    do {
        // A signal restarts the wait with the whole ms again.
        r = poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

namespace {
ssize_t WriteSome(int fd, const uint8_t* data, size_t size) {
    // Sockets must not raise SIGPIPE when the peer has gone; other descriptors take write.
    ssize_t r = send(fd, data, size, MSG_NOSIGNAL);
    // Pseudo-terminal masters and pipes are not sockets, so send fails with ENOTSOCK there.
    if (r < 0 && errno == ENOTSOCK) r = write(fd, data, size);
    return r;
}
}  // namespace

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    size_t done = 0;
    int waits = 0;
    while (done < size) {
        ssize_t r = WriteSome(fd, data + done, size - done);
        if (r > 0) {
            done += (size_t)r;
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        // At most ten waits of up to 100 ms on a full descriptor, about a second, then false; a
        // zero return also ends in false.
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waits++ < 10) {
            struct pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        return false;
    }
    return true;
}

int64_t NowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void AnswerQueue::Add(std::vector<std::vector<Chunk>>& answers, int64_t nowMs, uint32_t tag) {
    for (auto& answer : answers) {
        int64_t at = nowMs;
        for (size_t i = 0; i < answer.size(); ++i) {
            // Each delay counts from the piece before it: delays 10 and 50 at nowMs 1000 give dues
            // 1010 and 1060; negative delays count as zero.
            at += answer[i].delayMs > 0 ? answer[i].delayMs : 0;
            // If the answer before ends at 1200, this first piece moves to 1200 and the next one
            // to 1250, so answers never overtake.
            if (i == 0 && at < m_lastDueMs) at = m_lastDueMs;
            m_pieces.push_back(Piece{at, std::move(answer[i].data), i + 1 == answer.size(), tag});
        }
        if (!answer.empty()) m_lastDueMs = at;
    }
    answers.clear();
}

int AnswerQueue::Due(int64_t nowMs) const {
    if (m_pieces.empty()) return -1;
    int64_t wait = m_pieces.front().dueMs - nowMs;
    return wait > 0 ? (int)wait : 0;
}

bool AnswerQueue::Take(int64_t nowMs, Bytes* data, bool* last, uint32_t* tag) {
    // Dues never decrease along the queue, so the front is always the earliest.
    if (m_pieces.empty() || m_pieces.front().dueMs > nowMs) return false;
    data->swap(m_pieces.front().data);
    *last = m_pieces.front().last;
    if (tag) *tag = m_pieces.front().tag;
    m_pieces.erase(m_pieces.begin());
    return true;
}

int UnitLine::Due(int64_t nowMs) const {
    int due = m_queue.Due(nowMs);
    if (m_quietAt >= 0) {
        int quiet = m_quietAt > nowMs ? (int)(m_quietAt - nowMs) : 0;
        if (due < 0 || quiet < due) due = quiet;
    }
    return due;
}

void UnitLine::Received(const uint8_t* data, size_t size) {
    m_pending.insert(m_pending.end(), data, data + size);
    m_device.Feed(m_pending, m_answers);
    // Each arrival restarts the wait. With a framer, leftover bytes get a second before Quiet;
    // without one, the idle gap ends the request.
    m_quietAt = m_pending.empty() ? -1 : NowMs() + (m_device.HasFramer() ? 1000 : m_device.IdleGap());
    m_queue.Add(m_answers, NowMs());
}

void UnitLine::Tick(int64_t nowMs) {
    if (m_quietAt < 0 || nowMs < m_quietAt) return;
    m_device.Quiet(m_pending, m_answers);
    m_quietAt = -1;
    m_queue.Add(m_answers, NowMs());
}

StreamEnd ServeStream(Device& device, int fd, int wakeFd) {
    UnitLine line(device);
    for (;;) {
        struct pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // With nothing due, -1 blocks until bytes come or a wake.
        int r = poll(p, 2, line.Due(NowMs()));
        if (r < 0) {
            if (errno == EINTR) continue;
            return StreamEnd::Closed;
        }
        // The stop wins even with bytes waiting, and the wake byte is left unread.
        if (p[1].revents) return StreamEnd::Stopped;
        if (r > 0 && (p[0].revents & POLLIN)) {
            uint8_t buf[512];
            ssize_t n = read(fd, buf, sizeof(buf));
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return StreamEnd::Closed;
            line.Received(buf, (size_t)n);
        } else if (r > 0 && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
            return StreamEnd::Closed;
        }
        // Runs after every return of poll, timeouts included, so quiet gaps and due pieces are
        // handled without new bytes.
        line.Tick(NowMs());
        if (!line.Flush(NowMs(), [fd](const Bytes& data) { return WriteAll(fd, data.data(), data.size()); }))
            return StreamEnd::Closed;
    }
}

}  // namespace qxsim
