#pragma once
// What the SNMP UPS drivers keep of each point's readings between polls: a reply that did not
// come neither clears nor raises an alarm. After a poll that answered, every field the point's
// requests ask for either took a value (remembered as that point's last reading of it), or
// keeps the point's last reading, or, when no answer has ever given it for that point since
// the host started, is passed over: its 0 is no reading. Fields a poll finds the unit lacks (a
// phase beyond the line count the agent reports, a column the model does not have) are passed
// over and forgotten, never filled from an earlier poll.
//
//   std::vector<int> unread;
//   m_kept.Settle(sid, asked, [&](int f) { return poll.Took(offset of f); },
//                 [&](int f) { return *Field(f); }, [&](int f, int32_t v) { *Field(f) = v; },
//                 unread);
//   // unread (and the fields the unit lacks) go to DataUpd's pass-over through UnreadFields()
#include <stdint.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace qx {

class SnmpUpsKept {
public:
    using Took = std::function<bool(int fld)>;
    using Get = std::function<int32_t(int fld)>;
    using Set = std::function<void(int fld, int32_t v)>;

    // After a poll of point sid that answered: `asked` the fields its requests ask for, `lacks`
    // those the unit does not have this poll. unread gets the asked fields without a reading
    // and the lacking ones.
    void Settle(int sid, const std::vector<int>& asked, const std::vector<int>& lacks,
                const Took& took, const Get& get, const Set& set, std::vector<int>& unread) {
        std::map<int, int32_t>& last = m_last[sid];
        for (int f : lacks) {
            last.erase(f);
            set(f, 0);
            unread.push_back(f);
        }
        for (int f : asked) {
            if (std::find(lacks.begin(), lacks.end(), f) != lacks.end()) continue;
            if (took(f)) {
                last[f] = get(f);
                continue;
            }
            auto it = last.find(f);
            if (it != last.end()) set(f, it->second);
            else {
                set(f, 0);
                unread.push_back(f);
            }
        }
        m_unread[sid] = unread;
    }

    // The fields the last poll of point sid passed over.
    std::vector<int> Unread(int sid) const {
        auto it = m_unread.find(sid);
        return it == m_unread.end() ? std::vector<int>() : it->second;
    }

    // A poll of point sid without any answer: nothing it would pass over is known yet from it.
    void NoAnswer(int sid) { m_unread.erase(sid); }

private:
    std::map<int, std::map<int, int32_t>> m_last;
    std::map<int, std::vector<int>> m_unread;
};

}  // namespace qx
