#pragma once
// Whose reading a handler's value block holds, for its display keys. One handler serves every
// point of its type, and its block holds what the last poll left: a point's display key shows
// a value only when its own last update stored an answered poll. Never answered since the
// host started, its last poll without answer, or the block holding another point's poll: no
// value (VarEval answers -1), never the 0 of a cleared block or another point's reading.
//
//   int CSMEnvir::DataUpd(...) { ...; m_read.Stored(u.sid, u.answered); ... }
//   int CSMEnvir::VarEval(char* text) {
//       if (!m_read.Of(m_pItem)) return -1;
//       ...
//   }
#include "tagSMItem.h"

namespace qx {

class PointRead {
public:
    // The update of point sid stored a poll that answered (or one that did not).
    void Stored(int sid, bool answered) {
        m_sid = sid;
        m_read = answered;
    }
    // Whether the block holds a reading of the point item.
    bool Of(const tagSMItem* item) const { return item && m_read && item->SID == m_sid; }

private:
    int m_sid = 0;
    bool m_read = false;
};

}  // namespace qx
