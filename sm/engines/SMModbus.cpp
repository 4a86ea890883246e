/*
 * Polls a Modbus device type from its definition file and sends its control commands. LoadEngine
 * checks every [regs1]..[regs4] key through Block once at load and prints the ones refused. Poll
 * checks each key again, builds a read request for it, exchanges it in the TCP or RTU framing Tcp
 * picks per call, and stores each returned coil, input or register in [vals] under its
 * Modbus-style key. DoFunc sends a [comm] YkNN PDU written in hex. Both build requests in m_cmd
 * and share m_iTransId, which each TCP request uses and then advances.
 */
#include "SMModbus.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "BufHelper.h"
#include "ReplyCheck.h"

namespace {

// Loading prints the UpdLoad summary line (loadSummary true), with no line before it and no
// further detail columns.
const SMEngineDesc kDesc = {
    "CSMModbus", "QXMB-base", "QXMB-base", "tbModbus", "tbModbusDat", "", true, nullptr,
};

// Channel kind "network" in the channel type code.
const int kNetChannel = 1 << 21;

// Reply buffer: the longest good reply is a TCP one of 2000 coils, 9 + 250 bytes.
const int kReplySize = 260;

// Only a non-empty text of whole hex digit pairs, in either case, passes: "0600100001" does, while
// "060" and "" do not.
bool HexText(const std::string& s) {
    if (s.empty() || s.size() % 2) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

}  // namespace

ISMBase* NewModbusHandler(int type) { return NewEngine<CSMModbus>(type); }

CSMModbus::CSMModbus(int type) : CSMEngine(type, kDesc), m_iTransId(1) {
    memset(m_data, 0, sizeof m_data);
    m_pData = m_data;
}

CSMModbus::~CSMModbus() {}

const SMEngineDesc& CSMModbus::Desc() const { return kDesc; }

// The flags come from the caller: DataGet's ext in Poll and DoFunc's len. A network channel
// without kRtuOnNet gets TCP.
bool CSMModbus::Tcp(ISerBase* ser, int flags) const {
    return (ser->GetType() & kNetChannel) && !(flags & kRtuOnNet);
}

int CSMModbus::Block(int f, const std::string& key, int* start, int* count, const char** why) {
    *why = "";
    // A "1bit"-style key only says how a register splits into bits, so it is never a block.
    if (key.find("bit") != std::string::npos) return 0;
    char sec[8];
    snprintf(sec, sizeof sec, "regs%d", f);
    *count = m_ini.GetValue<int>(sec, key, 0);
    if (*count == 0) return 0;
    char* end = nullptr;
    // strtol takes the key's leading decimal digits as the start address.
    long s = strtol(key.c_str(), &end, 10);
    if (key.empty() || key[0] < '0' || key[0] > '9') {
        *why = "the key is not a start address";
        return -1;
    }
    // Coils and inputs (functions 1 and 2) allow up to 2000 and registers up to 125. A negative
    // count fails the same test.
    int max = f <= 2 ? kMaxBits : kMaxRegs;
    if (*count < 1 || *count > max) {
        *why = f <= 2 ? "count outside 1..2000" : "count outside 1..125";
        return -1;
    }
    // The block must end within the 65536 addresses: 65530=6 ends at 65535 and passes, while
    // 65530=7 is refused.
    if (s > 65535 || s + *count > 65536) {
        *why = "beyond address 65535";
        return -1;
    }
    *start = (int)s;
    return 1;
}

// Runs at load so that a bad block is reported once. Poll still refuses it and logs it at each
// poll.
void CSMModbus::LoadEngine() {
    for (int f = 1; f <= 4; f++) {
        char sec[8];
        snprintf(sec, sizeof sec, "regs%d", f);
        for (SimpleIni::KeyIterator it = m_ini.beginKey(sec); it != m_ini.endKey(sec); ++it) {
            int start, count;
            const char* why;
            if (Block(f, it->first, &start, &count, &why) < 0)
                printf("CSMModbus: [%s] %s=%s refused: %s\n", sec, it->first.c_str(),
                       it->second.value.c_str(), why);
        }
    }
}

int CSMModbus::Poll(ISerBase* ser, int addr, int ext) {
    // Cleared first so that a block that fails leaves its keys absent and the skeleton can put
    // back their last readings.
    ClearVals();
    if (m_bLoaded != true || !ser || !qx::AddrFits(addr) || !ser->IsOpened()) return 0;
    const bool tcp = Tcp(ser, ext);
    const qx::MbFraming framing = tcp ? qx::MbFraming::Tcp : qx::MbFraming::Rtu;
    uint8_t reply[kReplySize];

    // A block that fails yields nothing for its registers and the poll goes on; the skeleton
    // keeps their last readings. What ends it: a request the channel did not take, and the
    // second request in a row without one byte of reply (a unit gone silent).
    int blocks = 0, answered = 0, silentInARow = 0;
    bool over = false;
    for (int f = 1; f <= 4 && !over; f++) {
        char sec[8];
        snprintf(sec, sizeof sec, "regs%d", f);
        if (m_iDebug) printf("%s\n", sec);
        for (SimpleIni::KeyIterator it = m_ini.beginKey(sec); it != m_ini.endKey(sec); ++it) {
            int start = 0, count = 0;
            const char* why;
            int b = Block(f, it->first, &start, &count, &why);
            if (b == 0) continue;
            // Refused blocks are counted too, so a file whose only blocks are refused polls 0, not
            // the 1 of a file with no blocks.
            blocks++;
            if (b < 0) {
                Log("[%s] %s refused: %s\n", sec, it->first.c_str(), why);
                continue;
            }
            if (m_iDebug) printf("%d=%d\n", start, count);

            int len;
            if (tcp) {
                len = ModBusTcpCmd(m_iTransId, addr, f, start, count);
                // Advanced through unsigned arithmetic so that the id wraps instead of overflowing
                // a signed int.
                m_iTransId = (int32_t)((uint32_t)m_iTransId + 1);
            } else {
                len = ModBusCmd(addr, f, start, count);
            }
            qx::MbReply r = qx::MbExchange(ser, framing, m_cmd, len, reply, sizeof reply, m_iDelay);
            if (m_iDebug) printf("ircv=%d\n", r.received);
            if (r.status == qx::ReplyStatus::WriteFailed) {
                Log("[%s] %d=%d: %s, poll ended\n", sec, start, count, qx::ReplyStatusText(r.status));
                over = true;
                break;
            }
            if (!r.ok()) {
                if (r.status == qx::ReplyStatus::Exception)
                    Log("[%s] %d=%d: exception %d\n", sec, start, count, r.exception);
                else
                    Log("[%s] %d=%d: %s\n", sec, start, count, qx::ReplyStatusText(r.status));
                // Any byte received (an exception, a short or a foreign reply) shows the unit is
                // alive and restarts the count; only replies with no bytes at all add up.
                silentInARow = r.received > 0 ? 0 : silentInARow + 1;
                if (silentInARow >= 2) {
                    Log("two requests in a row without reply, poll ended\n");
                    over = true;
                    break;
                }
                continue;
            }
            silentInARow = 0;
            answered = 1;

            char key[32];
            if (f <= 2) {
                // Every bit of every data byte, also those past count in the last byte.
                for (int i = 0; i < r.dataLen; i++)
                    for (int j = 0; j < 8; j++) {
                        // The key is the function digit (0 for coils, 1 for inputs) then address +
                        // 1. With start 10, byte 0 and bit 2 this gives 00013, holding data[0] &
                        // 4.
                        snprintf(key, sizeof key, "%d%04d", f - 1, i * 8 + start + j + 1);
                        SetVal(key, r.data[i] & (1 << j));
                    }
                continue;
            }
            for (int k = 0; k < count; k++) {
                // Holding registers become 4nnnn and input registers 3nnnn. %04d only pads, so
                // address 12345 gives 412346.
                snprintf(key, sizeof key, f == 3 ? "4%04d" : "3%04d", start + k + 1);
                int v = r.Word(k);
                SetVal(key, v);
                char bitKey[24];
                // The bit key uses the address itself, not address + 1, so "1bit" splits 40002.
                snprintf(bitKey, sizeof bitKey, "%dbit", start + k);
                int bits = m_ini.GetValue<int>(sec, bitKey, 0);
                // A value of 1 gives 8 bits, 2 or more gives 16, and 0 or less gives none. Each
                // bit is stored as 0 or 1.
                bits = bits <= 0 ? 0 : bits >= 2 ? 16 : 8 * bits;
                for (int j = 0; j < bits; j++) {
                    char sub[40];
                    snprintf(sub, sizeof sub, "%s-%d", key, j);
                    SetVal(sub, (v >> j) & 1);
                }
            }
        }
    }

    if (m_iDebug) {
        printf("t=%d  iaddr=%d  iext=%d\n", m_iType, addr, ext);
        for (SimpleIni::KeyIterator it = m_ini.beginKey(SEC_VALS); it != m_ini.endKey(SEC_VALS); ++it)
            printf("%s=%s\n", it->first.c_str(), it->second.value.c_str());
    }
    // A file without blocks has nothing to read: that is no failure of the unit.
    return blocks == 0 || answered ? 1 : 0;
}

int CSMModbus::DoFunc(ISerBase* ser, int addr, int cmd, void* buf, int len) {
    if (m_bLoaded != true || !ser || !qx::AddrFits(addr) || !ser->IsOpened()) return 0;
    // The framing flag comes from len here; buf is not used.
    const bool tcp = Tcp(ser, len);
    // Commands with any of bits 16..23 set are not sent. The low 16 bits name the key, so cmd 3
    // gives Yk03.
    if (cmd & 0xFF0000) return 0;
    char key[16];
    snprintf(key, sizeof key, "Yk%02d", cmd & 0xFFFF);
    std::string pdu = Comm(key);
    if (pdu.empty()) return 0;

    // The request must fit m_cmd: address and CRC around an RTU PDU, the MBAP header before
    // a TCP one.
    const int head = tcp ? 7 : 1, tail = tcp ? 0 : 2;
    // The PDU room is m_cmd less one address byte and two CRC bytes for RTU, or less the
    // seven-byte MBAP header for TCP.
    const int maxPdu = (int)sizeof m_cmd - head - tail;
    if (!HexText(pdu) || (int)pdu.size() / 2 > maxPdu) {
        Log("[comm] %s refused: not a PDU of 1..%d bytes in hex\n", key, maxPdu);
        return 0;
    }
    // k is the PDU's byte count, written after the address byte or the header.
    int k = CBufHelper::BufFromStr(m_cmd + head, pdu.c_str(), (int)pdu.size());
    int n;
    if (tcp) {
        // MBAP header: transaction id, protocol id 0, then the length k + 1, which counts the unit
        // byte. The 5-byte Yk03 example goes out as 12 bytes.
        CBufHelper::wdToBuf(m_cmd, (uint16_t)m_iTransId);
        CBufHelper::wdToBuf(m_cmd + 2, 0);
        CBufHelper::wdToBuf(m_cmd + 4, (uint16_t)(k + 1));
        m_cmd[6] = (uint8_t)addr;
        n = k + 7;
        m_iTransId = (int32_t)((uint32_t)m_iTransId + 1);
    } else {
        // RTU layout is address, PDU, then the CRC over address and PDU, so 5 PDU bytes go out as
        // 8.
        m_cmd[0] = (uint8_t)addr;
        // The low-order CRC byte comes first.
        CBufHelper::wdToBufLH(m_cmd + k + 1, CBufHelper::crc16(m_cmd, k + 1));
        n = k + 3;
    }
    uint8_t reply[kReplySize];
    qx::MbReply r = qx::MbExchange(ser, tcp ? qx::MbFraming::Tcp : qx::MbFraming::Rtu, m_cmd, n,
                                   reply, sizeof reply, m_iDelay);
    // Only a good reply counts; its data are not stored.
    if (!r.ok()) {
        if (r.status == qx::ReplyStatus::Exception)
            Log("%s: exception %d\n", key, r.exception);
        else
            Log("%s: %s\n", key, qx::ReplyStatusText(r.status));
        return 0;
    }
    return 1;
}
