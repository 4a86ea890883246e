// The modem alarms over a real serial channel on a pseudo-terminal, where one command of the
// dialogue is answered by the single byte 0x00 alone (an RS-485 driver turning round, the
// modem itself saying nothing): the channel reads that as nothing, so the step it answers has
// failed. A message after AT+CMGS is not sent; the GSM set-up is not done on a zero in place of
// the CMGF or CMEE acknowledgement.
#include <string.h>

#include <string>

#include "AlarmUnits.h"
#include "GsmModem.h"
#include "PtySim.h"
#include "QxPlatform.h"
#include "SerCom.h"
#include "gtest/gtest.h"
#include "io/SMAlmGsm.h"
#include "io/SMAlmPTW75.h"

namespace {

using qxsim::Bytes;

void NoSleep(int) {}

struct Quick {
    Quick() { qx::SetSleepHook(NoSleep); }
    ~Quick() { qx::SetSleepHook(nullptr); }
};

bool Begins(const Bytes& request, const char* prefix) {
    const std::string r(request.begin(), request.end());
    return r.compare(0, strlen(prefix), prefix) == 0;
}

// Serves the modem on the line, but for the command that begins with `zeroed`, which is
// answered by the single byte 0x00 alone.
template <class Modem>
void ServeZeroing(Modem& modem, qxsim::PtySim& pty, const char* zeroed) {
    modem.Serve(pty);
    pty.SetResponder([&modem, zeroed](const Bytes& request, qxsim::Fault, qxsim::Reply& reply) {
        if (Begins(request, zeroed)) {
            reply.data = Bytes{0x00};
            return true;
        }
        const std::string text = modem.Respond(std::string(request.begin(), request.end()));
        reply.data.assign(text.begin(), text.end());
        return !text.empty();
    });
}

TEST(CdmaOnALine, ALoneZeroAfterTheMessageIsNotSent) {
    Quick quick;
    qxsim::CdmaModem modem;
    qxsim::PtySim pty;
    ServeZeroing(modem, pty, "AT+CMGS");
    if (!pty.Start()) GTEST_SKIP() << "no pseudo-terminal";
    CSerCom port(pty.Definition().c_str());
    ASSERT_EQ(1, port.Open(nullptr));
    CSMAlmPTW75 h;
    const char number[] = "13912345678", text[] = "fire";
    ASSERT_EQ(11, h.DoFunc(&port, 1, 31, (void*)number, 0));
    ASSERT_EQ(4, h.DoFunc(&port, 1, 32, (void*)text, 0));
    EXPECT_EQ(0, h.DoFunc(&port, 1, 34, nullptr, 0)) << "reported sent on a lone zero";
    bool offered = false;
    for (const Bytes& r : pty.Requests()) offered = offered || Begins(r, "AT+CMGS");
    EXPECT_TRUE(offered) << "the set-up went through and the message was offered";
    port.Close();
}

TEST(GsmOnALine, ALoneZeroIsNoAcknowledgementOfTheSetUp) {
    for (const char* step : {"AT+CMGF", "AT+CMEE"}) {
        SCOPED_TRACE(step);
        Quick quick;
        qxsim::GsmModem modem;
        qxsim::PtySim pty;
        ServeZeroing(modem, pty, step);
        if (!pty.Start()) GTEST_SKIP() << "no pseudo-terminal";
        CSerCom port(pty.Definition().c_str());
        ASSERT_EQ(1, port.Open(nullptr));
        CSMAlmGsm h;
        const char any[] = "1";
        EXPECT_EQ(0, h.DoFunc(&port, 1, 30, (void*)any, 0)) << "set up on a lone zero";
        port.Close();
    }
}

}  // namespace
