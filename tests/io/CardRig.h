#pragma once
// One door or card handler with its point, scripted channel and databases (TestRig.h), answered
// by a simulator's model, and the host's poll: the point handed over, read, and stored with
// alarm bits only where the device answered.
#include <functional>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "CardDevices.h"
#include "PiecesLine.h"
#include "TestRig.h"

namespace iotest {

template <class H, class M>
struct CardRig : Rig<H> {
    template <class... A>
    CardRig(int sid, int type, A&&... modelArgs) : Rig<H>(sid, type), dev(std::forward<A>(modelArgs)...) {
        this->ch.SetResponder([this](const qxtest::Bytes& q) { return dev.Answer(q); });
    }
    // DataGet's result; the update must succeed either way.
    int CycleAt(qxhost::PointItem& p, int flags = 0) {
        this->h.DoItem(p, 0);
        int got = this->h.DataGet(&this->ch, p.Get().Addr, 0);
        int bits[1] = {0};
        EXPECT_EQ(1, this->h.DataUpd(flags, got ? bits : nullptr, nullptr, -1, &this->hist));
        return got;
    }
    int Cycle(int flags = 0) { return CycleAt(this->item, flags); }
    // A second point of the handler's type on the same channel.
    qxhost::PointItem& Twin(int sid, int addr) {
        twin = std::make_unique<qxhost::PointItem>(sid, this->item.Get().Type);
        twin->Name("P2").Port(2).Addr(addr).Ser(&this->ch);
        EXPECT_EQ(1, this->h.ChkDb(*twin));
        return *twin;
    }

    M dev;
    std::unique_ptr<qxhost::PointItem> twin;
};

// A line whose unit answers every request late: each reply arrives with the second read after
// its request (the request's own read finds nothing), after whatever purge came between, as a
// unit on a long line answers after the handler's wait and into the next request's. After
// OnTime the replies to later requests come at once (those on their way still come late).
class LateLine : public qxtest::ScriptChannel {
public:
    explicit LateLine(std::function<qxtest::Bytes(const qxtest::Bytes&)> answer) {
        SetResponder([this, answer](const qxtest::Bytes& q) {
            if (m_onTime) return answer(q);
            m_coming.push_back({answer(q), 0});
            return qxtest::Bytes();
        });
    }
    void OnTime() { m_onTime = true; }
    int Read(unsigned char* buffer, int length, int timeout) override {
        for (auto it = m_coming.begin(); it != m_coming.end();) {
            if (it->reads++ < 1) {
                ++it;
                continue;
            }
            if (!it->reply.empty()) Inject(it->reply);
            it = m_coming.erase(it);
        }
        return ScriptChannel::Read(buffer, length, timeout);
    }

private:
    struct Coming {
        qxtest::Bytes reply;
        int reads;
    };
    std::list<Coming> m_coming;
    bool m_onTime = false;
};

}  // namespace iotest
