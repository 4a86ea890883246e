#pragma once
// A scripted TCP link (type 0x200001) as the network channel behaves towards a serial server:
// a read that finds nothing closes the link, and Open, or IsOpened on a closed link, is a
// connection attempt, which the test may have refused.
//
//   qxtest::RefusingLink ch;
//   ch.Silence();                 // the first request gets nothing: the link closes
//   ch.RefuseNext(1);             // the next connection attempt fails
//   ... requests ...
//   EXPECT_EQ(1, ch.Attempts());  // connection attempts so far
#include "ScriptChannel.h"

namespace qxtest {

class RefusingLink : public ScriptChannel {
public:
    RefusingLink()
    {
        SetType(0x200001);
        SetSilentRead(-1);
    }
    void RefuseNext(int attempts) { m_refuse = attempts; }
    int Attempts() const { return m_attempts; }

    // A connection attempt: Open, or IsOpened on a closed link.
    int Open(const char* definition) override
    {
        m_attempts++;
        if (m_refuse > 0) {
            m_refuse--;
            return 0;
        }
        return ScriptChannel::Open(definition);
    }
    int IsOpened() override { return ScriptChannel::IsOpened() ? 1 : Open(nullptr); }
    int Read(unsigned char* buffer, int length, int timeout) override
    {
        const int r = ScriptChannel::Read(buffer, length, timeout);
        if (r < 0)
            SetOpen(false);
        return r;
    }

private:
    int m_refuse = 0;
    int m_attempts = 0;
};

}  // namespace qxtest
