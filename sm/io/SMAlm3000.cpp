#include "io/SMAlm3000.h"

#include <limits.h>

#include "QxPlatform.h"
#include "ReplyCheck.h"

#include <stdio.h>

#include "io/AlmMsg.h"
#include "io/card.h"

ISerBase* CSMAlm3000::_AlarmHandler = nullptr;

namespace {

const qx::sql::TypeRow kType = {2560, "", "232接口,支持短信 彩信 电话等"};

// The port functions behind the module link's transport pointers.
uint8_t OpenPort(uint8_t, uint32_t) {
    if (CSMAlm3000::_AlarmHandler) CSMAlm3000::_AlarmHandler->Open(nullptr);
    return 0;
}

// When the last request went out (0: it was not sent): a reply that did not come whole leaves
// the line to be settled before the next request, for as long as that one waited.
int64_t g_sentMs = 0;

// A request goes out through SendRequest: the line is settled first when the last reply did
// not come (so that it coming late is not read as this one's), and a network link that a
// silent read closed is opened again. The link purged the input just before.
int SendData(const uint8_t* buf, uint32_t len) {
    ISerBase* ser = CSMAlm3000::_AlarmHandler;
    if (!ser) return 1;
    int n = qx::SendRequest(ser, buf, (int)len, qx::kSendKeepInput);
    // A serial port that went away: open it once more and write again. Not where the line is
    // still unsettled (the request would go out before a late reply was dropped), nor on a
    // network link, which SendRequest has tried to open already: one connection attempt a
    // request, and the next request opens it.
    if (n < 0 && !qx::IsNetworkLink(ser) && !qx::LineUnsettled(ser)) {
        ser->Close();
        ser->Open(nullptr);
        n = ser->Write(buf, (int)len);
    }
    // A request not written whole has no start: its end changes nothing (qx::ReplyEnd).
    const bool sent = n >= 0 && (uint32_t)n == len;
    g_sentMs = sent ? qx::MonoMs() : 0;
    return sent ? 0 : 1;
}

void ReplyEnd(int valid) {
    if (CSMAlm3000::_AlarmHandler) qx::ReplyEnd(CSMAlm3000::_AlarmHandler, valid != 0, g_sentMs);
}

// The FrameLength of a read of the bytes the link asks for: all of them.
int AsAsked(const uint8_t*, int) { return INT_MAX; }

// The bytes asked for are gathered across reads (a serial server or a slow line hands a reply
// over in pieces); fewer came only when the line fell silent.
int RecvData(uint8_t* buf, uint32_t len, uint32_t* got) {
    ISerBase* ser = CSMAlm3000::_AlarmHandler;
    int n = ser ? (len > 0 ? qx::FrameRead(ser, buf, (int)len, AsAsked) : ser->Read(buf, 0, 0)) : -1;
    if (got) *got = (uint32_t)n;
    return 0;
}

uint8_t ClosePort(uint8_t) {
    if (CSMAlm3000::_AlarmHandler) CSMAlm3000::_AlarmHandler->Close();
    return 0;
}

uint8_t SetTimeout(uint32_t perByte, uint32_t total) {
    if (CSMAlm3000::_AlarmHandler) CSMAlm3000::_AlarmHandler->SetTimeout((int)perByte, (int)total);
    return 0;
}

uint8_t PurgePort(uint8_t) {
    if (CSMAlm3000::_AlarmHandler) CSMAlm3000::_AlarmHandler->Purge();
    return 0;
}

int Ok(int rc) { return rc == 0 ? 1 : 0; }

// A text to speak as one request carries it: cut after the last whole character that fits
// with its NUL.
std::string Spoken(const std::string& text) {
    return qx::alm::Carriable(text, qx::rmt::kMaxData - 1, 0, false);
}

}  // namespace

CSMAlm3000::CSMAlm3000() : CSMBase(0xA00), m_iSignal(0), m_iValue2(0)
{
    m_iDataCnt = 2;
    snprintf(m_note, sizeof(m_note), "%s", "QX3000");
    open_port = OpenPort;
    send_data = SendData;
    recv_data = RecvData;
    close_port = ClosePort;
    set_timeout = SetTimeout;
    purge_port = PurgePort;
    reply_end = ReplyEnd;
}

void CSMAlm3000::RegDb(IDbBase* db, int force)
{
    qx::sql::RegDb(*this, db, force, kType, &qx::alm::kSignalDef, 1);
}

int CSMAlm3000::ChkDb(tagSMItem* item)
{
    return qx::alm::ChkDb(*this, item, false);
}

int CSMAlm3000::DoItem(tagSMItem* item, int n)
{
    if (item) _AlarmHandler = item->Ser;
    return CSMBase::DoItem(item, n);
}

int CSMAlm3000::DataGet(ISerBase* ser, int addr, int wait)
{
    return qx::alm::QuietPoll(*this, ser, addr, "SMAlm3000", m_iSignal);
}

int CSMAlm3000::DataVal(int fld)
{
    return fld == 1 ? m_iSignal : fld == 2 ? m_iValue2 : -1;
}

int CSMAlm3000::DataUpd(int, int*, int*, int, IDbBase*)
{
    return 1;
}

int CSMAlm3000::SendSms()
{
    // The number and the text with their NULs fill one request: the text is cut after the last
    // whole character that fits (a number that does not fit is refused by the module link).
    const size_t room = qx::rmt::kMaxData > m_strPhone.size() + 2 ? qx::rmt::kMaxData - m_strPhone.size() - 2 : 0;
    const std::string text = qx::alm::Carriable(m_strText, room, 0, false);
    // The module answers a status byte: 0 sent, anything else refused.
    uint8_t status[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (rmt_send_sms(m_strPhone.c_str(), text.c_str(), status) != 0)
        return 0;
    if (status[0] != 0) {
        printf("[CSMAlm3000] short message refused, status %u\n", (unsigned)status[0]);
        return 0;
    }
    return 1;
}

int CSMAlm3000::DoFunc(ISerBase* ser, int addr, int cmd, void* buf, int len)
{
    const char* text = static_cast<const char*>(buf);
    qx::alm::Message msg{m_strPhone, m_strText, m_strExt};
    int stored = msg.Store(cmd, text, qx::alm::k86);
    if (stored >= 0)
        return stored;

    if (!ser || !ser->IsOpened())
        return 0;
    if (cmd == 36) {
        ser->SetTimeout(10, 1000);
        return 0;
    }
    // The module link has no channel before the first DoItem with an item.
    if (!_AlarmHandler)
        return 0;
    uint8_t status[4];
    switch (cmd) {
    case 10:
    case 11:
        if (!m_pItem)
            return 0;
        return Ok(rmt_ctrl_relay(m_pItem->Ext1 ? 1 : 0, cmd == 11 ? 1 : 0));
    case 20:
        return text ? Ok(rmt_tts_local(Spoken(text).c_str())) : 0;
    case 30:
        if (text)
            return Ok(rmt_reset_gsm());
        return rmt_get_status(status) == 0 && status[1] <= 14 ? 1 : 0;
    case 34:
        return SendSms();
    case 35:
        if (!text)
            return 0;
        m_strText = text;
        return SendSms();
    case 50:
        if (text)
            return Ok(rmt_reset_pstn());
        if (rmt_get_status(status) != 0)
            return 0;
        return status[2] == 0 ? 1 : status[2] == 1 ? 2 : 0;
    case 53:
        return Ok(rmt_pstn_dial(m_strPhone.c_str(), Spoken(m_strText).c_str()));
    default:
        return 0;
    }
}
