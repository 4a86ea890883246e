// A sound site: every device devsim serves (on a serial line, on loopback TCP where it has no
// serial form, an SNMP agent on loopback UDP), sound, polled once by smhost. Each
// point reads normal, or alarms only on the fields its kind's list line names ("alarms="), the
// readings that the type's default limits exclude though they are realistic. Fields outside
// the limits that the handler passed over are fields its model does not have, each named on
// the line ("passes="): a handler that passes over a field its device has would lose alarms.
//
// Each point is polled right after a twin of it that reaches no unit (a closed loopback port,
// no agent there): every field whose value the sound poll changed from what the handler held
// then was filled from the unit, and its kind names it in "reads=" (what the soak compares) or
// "leaves=" (with why not). The twin's values are the handler's own before the unit answered
// (its texts' addresses, its constants, what an earlier point of its type left), so only what
// the unit's answer changed counts; a field the unit fills with the value held already (0,
// mostly) cannot be told so.
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SmHostRun.h"

namespace {

using namespace smhosttest;

// The kinds are shared out among the groups by their place in the list (kind i in group
// i % kGroups), so every kind is in one group however many there are; a group's kinds are
// served ten at a time, one per serial port digit.
constexpr int kGroups = 14;
constexpr size_t kPerHost = 10;

// The kinds whose reads= does not yet name every field their unit fills, with those fields:
// work left, each value to be worked out from the kind's simulator. A kind whose unnamed
// fields differ from its entry fails, so the table only shrinks.
const std::map<std::string, std::set<int>> kNotYetRead = {
};

// Every field number a site's "values=" names: beyond the handler's values smhost prints "?".
constexpr int kMaxField = 600;

// The site section of a point that reaches no unit, from the section of the point: its
// channel a closed loopback port (an agent's or a target's address likewise).
std::string Unreached(const std::string& section, const std::string& label, int sid) {
    std::string out = "[" + label + "]\nsid=" + std::to_string(sid) + "\n";
    std::istringstream in(section);
    std::string line;
    std::getline(in, line);  // [label]
    while (std::getline(in, line)) {
        const std::string key = line.substr(0, line.find('='));
        if (key == "sid") continue;
        if (key == "channel" && line != "channel=none") line = "channel=127.0.0.1:1";
        else if (key == "chtype") line = "chtype=0x200001";
        else if (key == "addrtext") line = "addrtext=udp:127.0.0.1:1";
        else if (key == "host") line = "host=127.0.0.1:1";
        out += line + "\n";
    }
    return out;
}

// {field: value as printed} of a poll line's " | values:" list.
std::map<int, std::string> Values(const std::string& line) {
    std::map<int, std::string> got;
    const size_t at = line.find(" | values:");
    if (at == std::string::npos) return got;
    std::istringstream in(line.substr(at + 10, line.find(" | ", at + 1) - at - 10));
    for (std::string w; in >> w;) {
        const size_t eq = w.find('=');
        if (eq != std::string::npos) got[atoi(w.c_str())] = w.substr(eq + 1);
    }
    return got;
}

// The field numbers of a kind's "NAME(FIELD)..." list: reads=, or leaves= (with its reasons,
// up to "unraised=").
std::set<int> FieldNumbers(const std::string& text) {
    std::set<int> out;
    for (const std::string& ref : FieldRefs(text)) out.insert(atoi(ref.c_str() + ref.find('(') + 1));
    return out;
}

std::string LeavesOf(const std::string& line) {
    const size_t at = line.find(" leaves=");
    if (at == std::string::npos) return "";
    const size_t end = line.find(" unraised=", at);
    // Only the fields in front of each reason.
    std::string refs;
    std::istringstream groups(line.substr(at + 8, end == std::string::npos ? end : end - at - 8));
    for (std::string g; std::getline(groups, g, '|');) refs += " " + g.substr(0, g.find('='));
    return refs;
}

// The fields a poll line's values show changed from its twin's (which reached no unit), each
// as "FIELD=VALUE (BEFORE before)", that a kind's list line names neither in reads= nor in
// leaves=; their numbers in *fields.
std::string UnnamedFilled(const std::string& kindLine, const std::string& twin, const std::string& line,
                          std::set<int>* fields) {
    std::set<int> named = FieldNumbers(ListField(kindLine, "reads"));
    const std::set<int> left = FieldNumbers(LeavesOf(kindLine));
    named.insert(left.begin(), left.end());
    const std::map<int, std::string> before = Values(twin), after = Values(line);
    std::string unnamed;
    for (const auto& v : after) {
        auto b = before.find(v.first);
        if (v.second == "?" || b == before.end() || b->second == v.second || named.count(v.first)) continue;
        unnamed += " " + std::to_string(v.first) + "=" + v.second + " (" + b->second + " before)";
        fields->insert(v.first);
    }
    return unnamed;
}

// A kind's fields filled and not named: none, or, for a kind not yet complete, those its entry
// in kNotYetRead lists.
void ExpectFilledNamed(const Listed& k, const std::string& twin, const std::string& line) {
    std::set<int> fields;
    const std::string unnamed = UnnamedFilled(k.line, twin, line, &fields);
    auto pending = kNotYetRead.find(k.name);
    if (pending == kNotYetRead.end())
        EXPECT_EQ("", unnamed) << "fields the unit filled that its kind names neither in reads= nor in leaves=: "
                               << line.substr(0, 300);
    else
        EXPECT_EQ(pending->second, fields) << "the fields its kind does not name yet (kNotYetRead) differ:" << unnamed;
}

class SoundSite : public SmHostFixture, public ::testing::WithParamInterface<int> {
protected:
    // Serves the kinds' devices and polls them once, each right after its twin that reaches
    // no unit (sid 2i + 1, label "ARG-unreached"; the point itself sid 2i + 2), every field's
    // value printed. `sim` has stopped on return.
    Run PollWithTwins(const std::vector<Listed>& batch, Devsim& sim) {
        std::vector<std::string> args;
        for (const Listed& k : batch) args.push_back(k.arg);
        Run r;
        if (!sim.Start(args, dir + "/devsim.txt")) {
            r.out = sim.Text();
            return r;
        }
        std::string values = "values=";
        for (int f = 1; f <= kMaxField; f++) values += " " + std::to_string(f);
        std::string site, gpio;
        for (size_t i = 0; i < batch.size(); i++) {
            const std::string section = Section(sim, batch[i].name, batch[i].arg, (int)(2 * i + 2)) + values + "\n";
            const std::string file = sim.Field(batch[i].name, "gpio");
            if (!file.empty()) gpio = file;
            // The board's lines have no channel to miss.
            if (file.empty()) site += Unreached(section, batch[i].arg + "-unreached", (int)(2 * i + 1));
            site += section;
        }
        ForgetDatabases();
        if (!gpio.empty()) setenv("QX_GPIO_SIM", gpio.c_str(), 1);
        r = Poll({"--site", Site(site), "--cycles", "1"}, 180);
        unsetenv("QX_GPIO_SIM");
        EXPECT_TRUE(sim.Stop());
        return r;
    }
};

TEST_P(SoundSite, EveryPointIsNormalOrAlarmsOnlyOnTheFieldsItsKindNames) {
    // The cameras keep their pictures in the board's web folder.
    for (const char* sub : {"/root/NandFlash/www", "/root/NandFlash/www/wwwpub", "/root/NandFlash/www/wwwpub/images"})
        ASSERT_EQ(0, mkdir((dir + sub).c_str(), 0755)) << sub;
    std::string list;
    const std::vector<Listed> all = ListedKinds(&list);
    const std::string network = OwnNetworkFor(all);
    ASSERT_EQ("", network) << "the agents on port 161 need a network namespace of their own";
    ASSERT_GT(all.size(), (size_t)kGroups) << list;
    std::vector<Listed> mine;
    for (size_t i = GetParam(); i < all.size(); i += kGroups) mine.push_back(all[i]);

    for (size_t next = 0; next < mine.size();) {
        // A host takes one device of the board's GPIO lines.
        std::vector<Listed> batch;
        bool gpio = false;
        for (; next < mine.size() && batch.size() < kPerHost && !(gpio && OnGpio(mine[next].line)); next++) {
            gpio = gpio || OnGpio(mine[next].line);
            batch.push_back(mine[next]);
        }
        Devsim sim;
        Run r = PollWithTwins(batch, sim);
        ASSERT_EQ(0, r.rc) << r.out << r.err;
        for (size_t i = 0; i < batch.size(); i++) {
            const Listed& k = batch[i];
            SCOPED_TRACE(k.line);
            const std::string head = "cycle 1 [" + k.arg + "] sid " + std::to_string(2 * i + 2) + ": state ";
            const std::string line = PointLine(r.out, k.arg);
            ASSERT_EQ(head, line.substr(0, head.size())) << r.out;
            // Every field the unit's answer changed is one its kind names in reads= or leaves=.
            const std::string twin = PointLine(r.out, k.arg + "-unreached");
            if (!twin.empty() && k.line.find(" answers=unread") == std::string::npos) ExpectFilledNamed(k, twin, line);
            const char state = line[head.size()];
            ASSERT_TRUE(state == '0' || state == '1') << line;
            const std::set<std::string> passes = FieldRefs(sim.Field(k.name, "passes"));
            const std::set<std::string> named = FieldRefs(sim.Field(k.name, "alarms"));
            std::string unnamed, alarms;
            for (const std::string& f : OutOfLimits(line)) {
                if (!named.count(f) && !passes.count(f)) unnamed += " " + f;
                if (!passes.count(f)) alarms += " " + f;
            }
            if (state == '0') {
                EXPECT_EQ("", alarms) << "fields passed over that its kind does not name: " << line;
                continue;
            }
            EXPECT_NE("", alarms) << "in alarm with no field out of limits but those passed over: " << line;
            EXPECT_EQ("", unnamed) << "fields in alarm its kind does not name: " << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SoundSite, ::testing::Range(0, kGroups));

}  // namespace
