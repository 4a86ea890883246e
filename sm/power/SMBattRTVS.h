#pragma once
#include <stdint.h>

#include <map>
#include <vector>

#include "core/SMBase.h"

// RTVS battery monitor. Type 0x403: a module with four channels (battery strings) on an
// RS-485 bus, asked with 6-byte frames
//
//   7E cmd addr 00 sum 0D          sum = (addr + cmd + arg) mod 256
//
// for its two module currents (F1, F2), the total voltage of each channel (91 + k) and the
// 7-byte cell records of each channel (E1 + k):
//
//   module address, resistance high, resistance low, temperature 1, temperature 2, voltage,
//   status
//
// The cells connected to each channel are the point's Ext1, one byte per channel (channel 1
// in the low byte); the cells are numbered across the channels, channel 1's first, and keep
// one row each in tbBATTRTVS (GlobalId 1..), beside the module row (GlobalId 0). The arrays
// hold kCells cells: counts beyond them are cut there, and a reply's records beyond its
// channel's count are not taken.
//
// Replies carry no check. They begin with '~' (or the command byte) and end with a CR:
//
//   word (module current, channel voltage)   7E cmd addr [x] hi lo 0D
//   cell records                             7E cmd [x] rec... 0D
//
// The data starts at d = 2 after a '~' (1 without one), one further (the bracketed byte) for
// the module currents and cell records of a module that points with Variant 0 poll; a word
// lies at d + 1, record r at d + 7r. A reply is decoded only when it came whole: a word reply
// is its CR at d + 3; a cell reply ends on a CR after whole records, at the records the
// channel's cells ask for or where the line then stays quiet, so a CR inside the records
// (a byte 0x0D, module address 13) that more bytes follow ends nothing. Every request goes
// out on a line purged of stale input, and after one without a whole reply the line is
// settled first: the rest of a reply is never the next's.
class CSMBattRTVS : public CSMBase {
public:
    CSMBattRTVS();

    void RegDb(IDbBase* db, int force) override;
    int ChkDb(tagSMItem* item) override;
    int DataVal(int fld) override;
    int DataGet(ISerBase* ser, int addr, int wait) override;
    int DataUpd(int flags, int* alarmBits, int* snapId, int sid, IDbBase* hist) override;

    // The request frame into m_cmd; its length, 6.
    int FormatCmd(unsigned char addr, unsigned char cmd, unsigned char arg);
    // 1 when one of the alarm bits of cell g's five fields (fields 11 + 5g to 15 + 5g) is set.
    int GetBattSt(int g, const int* alarmBits) const;

    static constexpr int kCells = 400;
    static constexpr int kChannels = 4;
    static constexpr int kReplyMax = 4400;

    // The cells of each channel from Ext1, the total cut at kCells; returns the total.
    static int Channels(int ext1, int count[kChannels]);

    // The value block of the last poll.
    struct Values {
        uint16_t cellsRead[kChannels];
        int32_t res[kCells];    // tenths of a milliohm
        int32_t t1[kCells];     // degrees Celsius
        int32_t t2[kCells];
        uint8_t volt[kCells];   // tenths of a volt
        uint8_t bulge[kCells];  // 0 normal, 1 alarm
        int32_t chanVolt[kChannels];
        int32_t curr[2];        // tenths of an ampere, signed
        int32_t state[kCells];  // 0 normal, 1 alarm, 2 no data
        uint8_t maddr[kCells];
    };
    Values m_v;

    // The shape of the reply to a request: a 16-bit word (module current, channel voltage) or
    // a channel's cell records, with the byte a module of Variant 0 puts before the data
    // (`stepped`: module currents and cell records) or without.
    struct Form {
        bool cells;
        bool stepped;
        int records;  // cell records: the cells configured on the channel
    };
    // Where a reply's data starts: 2 after a '~', else 1; one more when stepped.
    static int DataOffset(const uint8_t* rx, int have, bool stepped);
    // The bytes of the form's reply with its data whole, by what has come of it: a word's
    // d + 4 (word, CR), a channel's d + 1 + 7 a configured cell.
    static int FullLength(const Form& form, const uint8_t* rx, int have);
    // Whether n bytes may be a whole reply of the form: they end in a CR where the form can
    // end, a word reply right after its word, cell records after a whole record. A CR inside
    // the records can pass too (a record whose module address is 13): only the line falling
    // quiet after it makes an end.
    static bool CanEnd(const uint8_t* rx, int n, const Form& form);

private:
    // The values a point's polls last read, request by request: a request without a whole
    // reply in a poll that answered leaves its fields as the point's last poll that read them
    // left them (per SID), or unread until one has.
    struct Kept {
        Values v;
        bool curr[2];
        bool volt[kChannels];
        bool cells[kChannels];
        int offset[kChannels], count[kChannels];  // the cells of the channel's records
    };

    // One request and its reply gathered into rx (Gather): the bytes read, or -1 when the
    // request did not go out whole; whole: the reply came whole.
    int Exchange(ISerBase* ser, uint8_t addr, uint8_t cmd, int waitMs, const Form& form,
                 uint8_t* rx, bool* whole);
    int Gather(ISerBase* ser, uint8_t* rx, const Form& form, bool* whole);
    void ClearValues();
    std::vector<int> Unread() const;

    uint8_t m_rx[kReplyMax];
    int m_countsSid = -1;  // the point whose poll left the cells-read counts
    bool m_currRead[2] = {};          // the module currents the last poll read or kept
    bool m_voltRead[kChannels] = {};  // the channel voltages likewise
    std::map<int, Kept> m_kept;       // per SID
};
