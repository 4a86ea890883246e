#pragma once
// Noise on a serial line as a bus with a broken bias, another master or a unit that talks on
// its own brings it: bursts of 8 bytes every 50 ms from the device's side of a pseudo-terminal,
// never a whole frame of any protocol here (no frame head; a CR among them ends a YD/T or
// text read as it would on the line).
//
//   qxsim::PtySim pty;           // a unit that never answers
//   pty.Start();
//   LineNoise noise(pty);        // until it goes
#include <atomic>
#include <chrono>
#include <thread>

#include "PtySim.h"

class LineNoise {
public:
    explicit LineNoise(qxsim::PtySim& pty) : m_pty(pty) {
        m_thread = std::thread([this] {
            while (m_on) {
                m_pty.Send(Burst());
                std::this_thread::sleep_for(std::chrono::milliseconds(kEveryMs));
            }
        });
    }
    ~LineNoise() { Stop(); }
    LineNoise(const LineNoise&) = delete;
    LineNoise& operator=(const LineNoise&) = delete;

    void Stop() {
        m_on = false;
        if (m_thread.joinable()) m_thread.join();
    }
    static const qxsim::Bytes& Burst() {
        static const qxsim::Bytes burst = {0xFF, 0x00, 0xFE, 0x80, 0x0D, 0x7F, 0x01, 0xF0};
        return burst;
    }
    enum { kEveryMs = 50 };  // between bursts

private:
    qxsim::PtySim& m_pty;
    std::atomic<bool> m_on{true};
    std::thread m_thread;
};
