#include "Limits.h"

#include <stdio.h>

#include <algorithm>
#include <map>

#include "IDbBase.h"

namespace qxhost {

namespace {
// The stride of a type's per-cell rows: the number of its per-cell fields (Cell -1), checked
// or not; 0 when it has none. first gets the lowest of them.
int CellStride(IDbBase& db, int type, int& first) {
    char sql[192];
    snprintf(sql, sizeof sql,
             "select count(distinct Fld) as n,min(Fld) as f from tbSMDef where Type=%d and SID=0 "
             "and Fld>0 and Cell=-1",
             type);
    first = 0;
    void* r = db.Query(sql, -1);
    if (!r) return 0;
    int n = db.Eof(r) ? 0 : db.GetInt(r, "n");
    if (n > 0) first = db.GetInt(r, "f");
    db.FreeResult(r);
    return n > 0 ? n : 0;
}
}  // namespace

std::vector<LimitRow> LoadLimits(IDbBase& db, int type) {
    std::vector<LimitRow> rows;
    int first = 0;
    const int stride = CellStride(db, type, first);
    char sql[256];
    snprintf(sql, sizeof sql,
             "select Fld,AlmKind,vref,HiLmt,FldName,Cell from tbSMDef where Type=%d and SID=0 "
             "and Fld>0 and AlmKind<>0 order by Fld",
             type);
    void* r = db.Query(sql, -1);
    if (!r) return rows;
    while (!db.Eof(r)) {
        const char* name = db.GetStr(r, "FldName");
        rows.push_back(LimitRow{db.GetInt(r, "Fld"), db.GetInt(r, "AlmKind"), db.GetInt(r, "vref"),
                                db.GetInt(r, "HiLmt"), name ? name : "",
                                db.GetInt(r, "Cell") == -1 ? stride : 0,
                                db.GetInt(r, "Cell") == -1 ? first : 0});
        db.Next(r);
    }
    db.FreeResult(r);
    return rows;
}

bool OutOfLimits(const LimitRow& row, int value) {
    if (row.almKind == 0) return false;
    if (row.almKind == 1) return value < row.low || value > std::max(row.low, row.high);
    if (value < row.low) return true;
    return row.high > row.low && value > row.high;
}

int CheckLimits(const std::vector<LimitRow>& rows, int fieldCount,
                const std::function<int(int)>& value, std::vector<int32_t>& bits,
                std::vector<LimitRow>* outRows) {
    // A value count from a handler is capped: no type has anywhere near this many fields.
    fieldCount = std::max(0, std::min(fieldCount, 1 << 16));
    bits.assign((size_t)std::max(1, (fieldCount + 31) / 32), 0);
    int out = 0;
    std::vector<LimitRow> found;
    // Whether the cell of a per-cell field is one the handler does not have: every one of its
    // fields answers -1.
    std::map<int, bool> absent;
    auto cellAbsent = [&](const LimitRow& row, int fld) {
        if (row.stride <= 0 || fld < row.cellFirst) return false;
        const int first = row.cellFirst + (fld - row.cellFirst) / row.stride * row.stride;
        auto it = absent.find(first);
        if (it != absent.end()) return it->second;
        bool none = true;
        for (int f = first; f < first + row.stride && f <= fieldCount && none; f++) none = value(f) == -1;
        absent[first] = none;
        return none;
    };
    for (const LimitRow& row : rows) {
        // A per-cell row: the same field of every cell the value count reaches.
        const int step = row.stride > 0 ? row.stride : fieldCount + 1;
        for (int fld = row.fld; fld >= 1 && fld <= fieldCount; fld += step) {
            int i = fld - 1;
            int32_t mask = (int32_t)(1u << (i % 32));
            if ((bits[(size_t)(i / 32)] & mask) || !OutOfLimits(row, value(fld))) continue;
            bits[(size_t)(i / 32)] |= mask;
            if (outRows && !cellAbsent(row, fld)) {
                found.push_back(row);
                found.back().fld = fld;
            }
            out++;
        }
    }
    if (outRows) {
        std::stable_sort(found.begin(), found.end(),
                         [](const LimitRow& a, const LimitRow& b) { return a.fld < b.fld; });
        outRows->insert(outRows->end(), found.begin(), found.end());
    }
    return out;
}

}  // namespace qxhost
