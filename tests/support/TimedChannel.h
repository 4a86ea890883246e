#pragma once
// A channel in front of a real one (a serial port on a pseudo-terminal, a network link) that
// times each Write and Read, so that a test or a benchmark can tell what a poll spent on what:
//
//   TimedChannel ch(*port);
//   handler->DataGet(&ch, 1, 0);
//   for (const TimedChannel::Request& r : ch.Requests()) ... r.waitMs, r.settleMs, r.looks
//
// A request is a Write (sent: the channel took all of it). Its wait runs from the write to the
// end of the last read with
// time-out 0 (the exchanges' own reads) before the next write. The settling before it runs
// from the end of the request before it to its write; the reads in between with a time-out
// above 0 are the settling's short looks.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "ISerBase.h"
#include "QxPlatform.h"
#include "ReplyCheck.h"

class TimedChannel : public ISerBase {
public:
    explicit TimedChannel(ISerBase& line) : m_line(line) {}
    ~TimedChannel() { qx::ForgetLine(this); }
    TimedChannel(const TimedChannel&) = delete;
    TimedChannel& operator=(const TimedChannel&) = delete;

    struct Request {
        bool sent = false;      // the channel took the whole request
        int64_t waitMs = -1;    // -1: nothing read for it
        int64_t settleMs = -1;  // -1: the first request
        int looks = 0;          // short looks before it
    };
    std::vector<Request> Requests() const {
        std::vector<Request> out;
        int64_t wrote = 0, lastRead = -1, endOfLast = -1;
        int looks = 0;
        for (const Event& e : m_events) {
            if (e.write) {
                if (!out.empty()) {
                    out.back().waitMs = lastRead < 0 ? -1 : lastRead - wrote;
                    endOfLast = lastRead < 0 ? wrote : lastRead;
                }
                Request r;
                r.sent = e.sent;
                r.settleMs = endOfLast < 0 ? -1 : e.at - endOfLast;
                r.looks = looks;
                out.push_back(r);
                wrote = e.at;
                lastRead = -1;
                looks = 0;
            } else if (e.timeout > 0) {
                looks++;
            } else if (!out.empty()) {
                lastRead = e.at;
            }
        }
        if (!out.empty()) out.back().waitMs = lastRead < 0 ? -1 : lastRead - wrote;
        return out;
    }
    void Clear() { m_events.clear(); }

    void Lock() override { m_line.Lock(); }
    void Unlock() override { m_line.Unlock(); }
    bool IsBusy() override { return m_line.IsBusy(); }
    int GetType() override { return m_line.GetType(); }
    const char* GetNote() override { return m_line.GetNote(); }
    int Open(const char* d) override { return m_line.Open(d); }
    int Close() override { return m_line.Close(); }
    int IsOpened() override { return m_line.IsOpened(); }
    int GetHandle() override { return m_line.GetHandle(); }
    int SetDef(const char* d) override { return m_line.SetDef(d); }
    int SetPort(int p) override { return m_line.SetPort(p); }
    int SetBaud(int b) override { return m_line.SetBaud(b); }
    int SetTimeout(int perByte, int fixed) override { return m_line.SetTimeout(perByte, fixed); }
    int Purge() override { return m_line.Purge(); }
    int Read(unsigned char* buffer, int length, int timeout) override {
        const int r = m_line.Read(buffer, length, timeout);
        m_events.push_back({false, false, timeout, qx::MonoMs()});
        return r;
    }
    int Write(const unsigned char* buffer, int length) override {
        const int64_t at = qx::MonoMs();
        const int r = m_line.Write(buffer, length);
        m_events.push_back({true, r == length, 0, at});
        return r;
    }
    int Write(const unsigned char* text) override {
        const int64_t at = qx::MonoMs();
        const int r = m_line.Write(text);
        m_events.push_back({true, text && r == (int)strlen((const char*)text), 0, at});
        return r;
    }
    int InsertObserver(ISerObserver* o) override { return m_line.InsertObserver(o); }
    int RemoveObserver(ISerObserver* o) override { return m_line.RemoveObserver(o); }

private:
    struct Event {
        bool write;
        bool sent;
        int timeout;
        int64_t at;
    };
    ISerBase& m_line;
    std::vector<Event> m_events;
};
