#pragma once
// A scripted line that hands every reply over in pieces, as a serial server or a slow line
// does, for the tests of replies gathered whole.
#include <functional>
#include <utility>
#include <vector>

#include "ScriptChannel.h"

namespace iotest {

// Bytes [from, to) of `b`.
inline qxtest::Bytes Slice(const qxtest::Bytes& b, size_t from, size_t to) {
    return qxtest::Bytes(b.begin() + (long)from, b.begin() + (long)to);
}

// `reply` after `noise`, cut where `cuts` says (positions within the reply, in order; those
// past its end left out): the pieces a serial server or a slow line hands over.
inline std::vector<qxtest::Bytes> CutInPieces(const qxtest::Bytes& reply, const std::vector<size_t>& cuts,
                                              const qxtest::Bytes& noise = {}) {
    qxtest::Bytes all = noise;
    all.insert(all.end(), reply.begin(), reply.end());
    std::vector<qxtest::Bytes> pieces;
    size_t from = 0;
    for (size_t cut : cuts) {
        const size_t at = cut + noise.size();
        if (at <= from || at >= all.size()) continue;
        pieces.push_back(qxtest::Bytes(all.begin() + (long)from, all.begin() + (long)at));
        from = at;
    }
    pieces.push_back(qxtest::Bytes(all.begin() + (long)from, all.end()));
    return pieces;
}

// A line that hands every reply over in pieces, as a serial server or a slow line does: each
// answer cut where `cuts` says (positions within the reply; those past its end left out),
// after `noise`, one read a piece.
class PiecesLine : public qxtest::ScriptChannel {
public:
    PiecesLine(std::function<qxtest::Bytes(const qxtest::Bytes&)> answer, std::vector<size_t> cuts,
               qxtest::Bytes noise = {})
        : m_answer(std::move(answer)), m_cuts(std::move(cuts)), m_noise(std::move(noise)) {}
    using qxtest::ScriptChannel::Write;
    int Write(const unsigned char* buffer, int length) override {
        const qxtest::Bytes reply = m_answer(qxtest::Bytes(buffer, buffer + length));
        ReplyChunks(reply.empty() ? std::vector<qxtest::Bytes>() : CutInPieces(reply, m_cuts, m_noise));
        return qxtest::ScriptChannel::Write(buffer, length);
    }

private:
    std::function<qxtest::Bytes(const qxtest::Bytes&)> m_answer;
    std::vector<size_t> m_cuts;
    qxtest::Bytes m_noise;
};

// The rest of one reply arrives a little after its first piece: once a read has found the line
// silent, or at the latest before the next request is written.
struct LateRestLine : qxtest::ScriptChannel {
    qxtest::Bytes rest;
    int Read(unsigned char* buffer, int length, int timeout) override {
        const int got = qxtest::ScriptChannel::Read(buffer, length, timeout);
        if (got <= 0) Arrive();
        return got;
    }
    using qxtest::ScriptChannel::Write;
    int Write(const unsigned char* buffer, int length) override {
        Arrive();
        return qxtest::ScriptChannel::Write(buffer, length);
    }
    void Arrive() {
        if (!rest.empty()) Inject(rest);
        rest.clear();
    }
};

}  // namespace iotest
