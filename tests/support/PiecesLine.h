#pragma once
// A scripted line that hands every reply over in pieces, as a serial server or a slow line
// does, for the tests of replies gathered whole.
#include <functional>
#include <utility>
#include <vector>

#include "ScriptChannel.h"

namespace iotest {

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
        std::vector<qxtest::Bytes> chunks;
        if (!reply.empty()) {
            qxtest::Bytes all = m_noise;
            all.insert(all.end(), reply.begin(), reply.end());
            size_t from = 0;
            for (size_t cut : m_cuts) {
                const size_t at = cut + m_noise.size();
                if (at <= from || at >= all.size()) continue;
                chunks.push_back(qxtest::Bytes(all.begin() + (long)from, all.begin() + (long)at));
                from = at;
            }
            chunks.push_back(qxtest::Bytes(all.begin() + (long)from, all.end()));
        }
        ReplyChunks(chunks);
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
