#pragma once
#include <stdint.h>

#include <map>
#include <vector>

#include "power/SMBattBase.h"

// BOD-800 battery monitor. Type 0x404.
class CSMBattBod800 : public CSMBattBase {
public:
    CSMBattBod800();

    int DataVal(int fld) override;
    // count: the cells to read in this poll (0: the stored count), not a wait.
    int DataGet(ISerBase* ser, int addr, int count) override;
    int DataUpd(int flags, int* alarmBits, int* snapId, int sid, IDbBase* hist) override;

    static constexpr int kCells = 128;
    static constexpr uint16_t kNoReply = 256;  // status of a cell without a valid reply

private:
    // The cells of one point as its polls left them: a cell's values are those of the last
    // poll of the point that read it; `read` marks the cells read since the host started.
    struct Cells {
        uint16_t st[kCells], v[kCells], t[kCells];
        bool read[kCells];
        int count = 0;  // the cells its last poll asked for
        Cells();
    };
    const Cells& Current() const;  // the current point's
    std::vector<int> Unread(const Cells& c) const;

    std::map<int, Cells> m_cells;  // per SID
};
