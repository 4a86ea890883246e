#pragma once
#include <stdint.h>

#include <map>

#include "core/SMBase.h"

// RS-485 card reader on ASCII frames (0x09, 'A', address digit, letter, XOR text, CR): a poll
// reads the reader's serial number, its device number and the last card presented; every new
// card is logged into tbCardRS485reader. Type 0xD05.
class CSMRS485reader : public CSMBase {
public:
    CSMRS485reader();

    void RegDb(IDbBase* db, int force) override;
    int ChkDb(tagSMItem* item) override;
    int DataGet(ISerBase* ser, int addr, int wait) override;
    int DataVal(int fld) override;
    int DataUpd(int flags, int* alarmBits, int* snapId, int sid, IDbBase* hist) override;
    int DoFunc(ISerBase* ser, int addr, int cmd, void* buf, int len) override;
    int DoFunc(int cmd, void* buf, int len) override;
    int VarEval(char* text) override;

    // The 7-byte request of a two-character command (address digit, letter); 7.
    static int setCMD(uint8_t* buf, const char* cmd);
    // The device-number request for a serial text of 8 characters; 15.
    static int setgetIDCMD(uint8_t* buf, const char* serial);
    // The set-device-number request; 16.
    static int setIDCMD(uint8_t* buf, const char* serial, int id);
    // 1 when the "%02X" text of the XOR of bytes 0 to n-4 is bytes n-3 and n-2.
    static int ChkReply(const uint8_t* reply, int n);
    // The FrameLength (qx::FrameExchange) of a reply: from its 0x09 (noise before it counted)
    // through its end byte, the first after it that is no printable character. Its body
    // (letters, digits, the serial or card characters, the XOR text) is printable; the end is
    // a CR, and the reply's last byte is not examined, so another end byte (LF, NUL) ends it
    // as well. While none has come, as much as the reply can hold.
    static int FrameLength(const uint8_t* data, int have);

    int getDevSN(ISerBase* ser, int addr);
    int getID(ISerBase* ser, int addr);
    int getCard(ISerBase* ser, int addr);
    int setID(ISerBase* ser, int id);

    // What the reader of one point told last.
    struct Reader {
        char serial[9];
        char card[9];
        int32_t devSN;
        int32_t devID;
        bool idRead;  // devID was answered
        int32_t newCard;  // the last poll read a card, not yet logged
    };
    Reader& Cur();  // the current point's

private:
    // One exchange: the request (the line settled and purged first), then the reply gathered
    // whole from its 0x09 to its end byte (FrameLength), noise before it skipped, into rx (at
    // most max bytes): its length, 0 when no whole reply of at most max bytes came, or -1 when
    // nothing could be asked. A reply that did not come whole leaves the line to settle
    // before the next request (qx::SettleLine), so that its late rest is dropped there, never
    // read as another request's.
    int Exchange(ISerBase* ser, const uint8_t* req, int len, uint8_t* rx, int max);

    std::map<int, Reader> m_points;
};
