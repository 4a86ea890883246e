#pragma once
// The reference host's limit check on a polled handler: the limits of its type's own
// definition rows, checked over fields 1 to DataSize (qxhost::CheckLimits).
#include <stdint.h>

#include <string>
#include <vector>

#include "ISMBase.h"
#include "Limits.h"

namespace powertest {

// The fields of h out of the limits of type's rows in db as the host names them, "NAME(FIELD)"
// comma-separated ("" for none); bits gets the alarm bits the host hands to DataUpd (with flag
// bit 0 when the text is not empty). A per-cell row is checked on every cell DataSize reaches
// and named with the cell's field ("V1(68)"). With lastField the names stop there (the cells
// of a string, where the fields beyond are cells the string does not have and the handler
// passes over); the bits are the host's, all of them.
inline std::string OutOfLimits(ISMBase& h, IDbBase& db, int type, std::vector<int32_t>& bits,
                               int lastField = 0) {
    std::vector<qxhost::LimitRow> out;
    qxhost::CheckLimits(qxhost::LoadLimits(db, type), h.DataSize(), [&h](int f) { return h.DataVal(f); },
                        bits, &out);
    std::string names;
    for (const qxhost::LimitRow& r : out)
        if (lastField <= 0 || r.fld <= lastField)
            names += (names.empty() ? "" : ",") + r.name + "(" + std::to_string(r.fld) + ")";
    return names;
}

}  // namespace powertest
