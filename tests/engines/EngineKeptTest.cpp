// What the engine skeleton keeps of each point between polls: a request that did not answer
// neither clears nor raises an alarm. Driven through a scripted engine whose poll hands the
// skeleton the values a unit sent (a key left out: its request failed; an empty value: the
// unit marks the field not measured), judged by the host's own limit check.
#include <map>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "Limits.h"
#include "PointItem.h"
#include "engines/SMEngine.h"
#include "TestDb.h"
#include "gtest/gtest.h"

namespace {

const int kType = 0x1400;

// A -48 V DC distribution unit: 41H carries the bus voltage, the load current and the
// battery temperature, 44H the battery fuse (0 whole, 1 broken).
const char kDcpd[] =
    "[comm]\n"
    "brief=U=%1%V I=%2%A Tbat=%3%C Fuse=%4%\n"
    "[flds]\n"
    "cnt=4\n"
    "1=41H01\n"
    "2=41H02\n"
    "3=41H03\n"
    "4=44H01\n"
    "[flds.def]\n"
    "1='U',1,'U',0,10,2,420,'low',580,'high'\n"
    "2='I',1,'I',0,10,2,0,'',1000,'high'\n"
    "3='Tbat',1,'Tbat',0,10,2,0,'cold',450,'hot'\n"
    "4='BatFuse',1,'Fuse',0,1,1,0,'',0,'broken'\n";

const SMEngineDesc kDesc = {"CSMScripted", "QXYD-base", "QXYD-base", "tbScripted",
                            "tbScriptedDat", "", false, nullptr};

// An engine whose poll stores what the test gives it.
class ScriptedEngine : public CSMEngine {
public:
    explicit ScriptedEngine(int type) : CSMEngine(type, kDesc) {}
    std::map<std::string, std::string> next;  // the values of the next poll
    bool answers = true;

protected:
    const SMEngineDesc& Desc() const override { return kDesc; }
    int Poll(ISerBase*, int, int) override {
        ClearVals();
        if (!answers) return 0;
        for (const auto& kv : next) {
            if (kv.second.empty()) SetNone(kv.first.c_str());
            else SetVal(kv.first.c_str(), std::stoi(kv.second));
        }
        return 1;
    }
};

using Vals = std::map<std::string, std::string>;

const Vals kSound = {{"41H01", "535"}, {"41H02", "120"}, {"41H03", "253"}, {"44H01", "0"}};

struct Rig {
    BoardRoot root;
    TestDb db, hist;
    ScriptedEngine* h = nullptr;
    std::vector<qxhost::LimitRow> limits;
    std::map<int, qxhost::PointItem> items;

    Rig() {
        root.WriteDef(kType, kDcpd);
        h = new ScriptedEngine(kType);
        h->LoadDef(root.DefPath(kType).c_str());
        h->SetDb(&db, 0);
        h->SetDb(&hist, 1);
        h->RegDb(&db, 0);
        limits = qxhost::LoadLimits(db, kType);
    }
    ~Rig() { delete h; }

    qxhost::PointItem& Item(int sid) {
        auto it = items.find(sid);
        if (it == items.end()) {
            it = items.emplace(sid, qxhost::PointItem(sid, kType)).first;
            it->second.Addr(1);
            h->ChkDb(it->second);
        }
        return it->second;
    }

    // One poll of point sid as the host runs it: DoItem, DataGet, the limit check, DataUpd.
    // Returns the fields the host found out of limits.
    std::vector<int> Poll(int sid, const Vals& vals, bool answers = true) {
        h->DoItem(Item(sid), 0);
        h->next = vals;
        h->answers = answers;
        const int got = h->DataGet(nullptr, 1, 0);
        std::vector<int> out;
        if (!got) {
            h->DataUpd(0, nullptr, nullptr, -1, &hist);
            return out;
        }
        std::vector<int32_t> bits;
        std::vector<qxhost::LimitRow> rows;
        const int n = qxhost::CheckLimits(limits, h->DataSize(),
                                          [&](int f) { return h->DataVal(f); }, bits, &rows);
        for (const auto& r : rows) out.push_back(r.fld);
        h->DataUpd(n ? 1 : 0, bits.data(), nullptr, -1, &hist);
        return out;
    }

    long long State(int sid) {
        return db.Int("select State from tbScripted where SID=" + std::to_string(sid));
    }
    std::string Brief(int sid) {
        return db.Str("select Brief from tbSMBrief where SID=" + std::to_string(sid));
    }
    std::string Detail(int sid) {
        return db.Str("select group_concat(Fld||'='||ifnull(Val,'null')) from (select * from "
                      "tbScriptedDat where SID=" + std::to_string(sid) + " order by Fld)");
    }
};

Vals Without(Vals v, std::initializer_list<const char*> keys) {
    for (const char* k : keys) v.erase(k);
    return v;
}

Vals With(Vals v, const char* key, const char* value) {
    v[key] = value;
    return v;
}

TEST(EngineKept, AFailedRequestKeepsThePointsOwnLastValues) {
    // Point 7 sound, point 8 with a broken fuse and another bus; then each misses 44H or
    // 41H in turn, polled alternately.
    struct Case {
        const char* name;
        int sid;
        Vals vals;
        std::vector<int> outside;  // the host's findings
        int state;
        const char* brief;
        const char* detail;
    } cases[] = {
        {"7 sound", 7, With(kSound, "41H01", "536"), {}, 0, "U=53.6V I=12.0A Tbat=25.3C Fuse=0",
         "V41H01=536,V41H02=120,V41H03=253,V44H01=0"},
        {"8 fuse broken", 8, With(With(kSound, "44H01", "1"), "41H01", "541"), {4}, 1,
         "U=54.1V I=12.0A Tbat=25.3C Fuse=1", "V41H01=541,V41H02=120,V41H03=253,V44H01=1"},
        {"7 without 44H keeps its whole fuse", 7, Without(kSound, {"44H01"}), {}, 0,
         "U=53.5V I=12.0A Tbat=25.3C Fuse=0", "V41H01=535,V41H02=120,V41H03=253,V44H01=0"},
        {"8 without 44H keeps its broken fuse", 8, Without(kSound, {"44H01"}), {4}, 1,
         "U=53.5V I=12.0A Tbat=25.3C Fuse=1", "V41H01=535,V41H02=120,V41H03=253,V44H01=1"},
        {"7 without 41H keeps its own bus", 7, {{"44H01", "0"}}, {}, 0,
         "U=53.5V I=12.0A Tbat=25.3C Fuse=0", "V41H01=535,V41H02=120,V41H03=253,V44H01=0"},
    };
    Rig r;
    for (const Case& c : cases) {
        EXPECT_EQ(r.Poll(c.sid, c.vals), c.outside) << c.name;
        EXPECT_EQ(r.State(c.sid), c.state) << c.name;
        EXPECT_EQ(r.Brief(c.sid), c.brief) << c.name;
        EXPECT_EQ(r.Detail(c.sid), c.detail) << c.name;
    }
}

TEST(EngineKept, FieldsWithoutAReadingArePassedOverAndLeftOutOfTheSummary) {
    struct Case {
        const char* name;
        std::vector<Vals> polls;  // of one point, the last one judged
        int state;
        const char* brief;
    } cases[] = {
        {"41H never answered", {Without(kSound, {"41H01", "41H02", "41H03"})}, 0, "Fuse=0"},
        {"44H never answered", {Without(kSound, {"44H01"})}, 0, "U=53.5V I=12.0A Tbat=25.3C"},
        {"Tbat not measured (20202020)", {With(kSound, "41H03", "")}, 0,
         "U=53.5V I=12.0A Fuse=0"},
        {"not measured is not kept", {kSound, With(kSound, "41H03", ""), Without(kSound, {"41H03"})},
         0, "U=53.5V I=12.0A Fuse=0"},
        {"a real alarm beside one is stored", {With(Without(kSound, {"44H01"}), "41H01", "410")}, 1,
         "U=41.0V I=12.0A Tbat=25.3C"},
    };
    for (const Case& c : cases) {
        Rig r;
        for (const Vals& v : c.polls) r.Poll(9, v);
        EXPECT_EQ(r.State(9), c.state) << c.name;
        EXPECT_EQ(r.Brief(9), c.brief) << c.name;
    }
}

TEST(EngineKept, APollWithoutAnswerIsNoAnswerAndKeepsTheDetailRows) {
    Rig r;
    r.Poll(7, kSound);
    r.Poll(7, kSound, false);
    EXPECT_EQ(r.State(7), 2);
    EXPECT_EQ(r.Detail(7), "V41H01=535,V41H02=120,V41H03=253,V44H01=0");
    EXPECT_EQ(r.Brief(7).find("U="), std::string::npos);
    // The next answer that lacks 44H still has the point's fuse.
    EXPECT_EQ(r.Poll(7, Without(kSound, {"44H01"})), std::vector<int>());
    EXPECT_EQ(r.h->DataVal(4), 0);
}

// A poll without answer puts no reading in the history: its history row (state 2) has no
// detail rows, though the point's current detail rows keep its last readings.
TEST(EngineKept, APollWithoutAnswerPutsNoReadingInTheHistory) {
    Rig r;
    r.Poll(7, kSound);
    r.Poll(7, kSound, false);
    r.Poll(7, With(kSound, "41H01", "536"));
    EXPECT_EQ(r.hist.Str("select group_concat(State) from (select State from tbScripted order by DID)"),
              "0,2,0");
    EXPECT_EQ(r.hist.Str("select group_concat(m.State||':'||d.Fld||'='||d.Val) from (select * from "
                         "tbScriptedDat order by LID) d join tbScripted m on m.DID=d.DID"),
              "0:V41H01=535,0:V41H02=120,0:V41H03=253,0:V44H01=0,"
              "0:V41H01=536,0:V41H02=120,0:V41H03=253,0:V44H01=0");
    EXPECT_EQ(r.Detail(7), "V41H01=536,V41H02=120,V41H03=253,V44H01=0");
}

TEST(EngineKept, ASummaryWithNothingToShowReplacesTheNoAnswerOne) {
    Rig r;
    r.Poll(7, kSound, false);
    ASSERT_NE(r.Brief(7), "");
    r.Poll(7, {{"44H01", ""}});  // answered, but with nothing measured yet
    EXPECT_EQ(r.State(7), 0);
    EXPECT_EQ(r.Brief(7), "");
}

}  // namespace
