// Every class of the factory table and every model its code tells apart has a devsim kind.
// The model table (models/*.inc, one file per family) names, for each parameter set a
// handler's code tells apart (Variant, Ext1, Ext2), the kind devsim serves that model as; this
// test holds it against the factory table and against `devsim --list`:
//   - every class of the factory table has a row, and so has each generic engine (a type of
//     its range) and every type whose definition file the examples' board root carries;
//   - every row's kind is listed, with that type and exactly those parameters;
//   - every row's kind has an alarm state ("raises=") where its type has alarm rows (a default
//     row whose alarm kind is not 0, as the handler registers it), so the soak drives each
//     model into alarm too (a model whose poll asks its device nothing, "answers=unread",
//     has no state of the device to alarm on);
//   - every kind whose poll reads its device over a line, a port or an agent says how many
//     requests its poll sends: one ("requests=1"), or several, when it has a "refuse" state
//     ("refuse=", the request refused, and "refused=", the fields of that request, each a
//     row of its type), so the soak serves it refusing one request and answering late;
//   - every kind whose poll reads its device into field rows says what its sound unit serves
//     ("reads=", NAME(FIELD)=INTEGER for each field), each field a row of its type or one of
//     the handler's values that no row has (named by its table's column), so the soak checks
//     every reading a sound point stores.
// A new handler or model without a simulator then fails here.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EmptyRootSuite.h"
#include "FactoryCases.h"
#include "ISMBase.h"
#include "SMManager.h"
#include "TestDb.h"
#include "support/ProgramRun.h"

namespace {

struct Model {
    int type, variant, ext1, ext2;
    const char* kind;
    const char* what;  // what the handler's code tells apart
};

const Model kModels[] = {
#include "models/ups.inc"
#include "models/snmp.inc"
#include "models/aircon.inc"
#include "models/power.inc"
#include "models/io.inc"
#include "models/engines.inc"
};

// A kind as `devsim --list` gives it.
struct Listed {
    int type = -1, variant = 0, ext1 = 0, ext2 = 0;
    bool raises = false;
    bool unread = false;  // "answers=unread": its poll does not depend on the device
    bool board = false;   // a GPIO stand-in or a network target: no request to refuse
    bool one = false;     // "requests=1"
    std::string refuse, refused;  // "refuse=", "refused="
    std::string reads;            // "reads="
    std::string line;
};

int Number(const std::string& line, const std::string& key, int base) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return 0;
    return (int)strtol(line.c_str() + at + key.size() + 2, nullptr, base);
}

// The text of " KEY=TEXT" up to the next blank, "" without it.
std::string Word(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 2;
    return line.substr(from, line.find(' ', from) - from);
}

std::map<std::string, Listed> ListKinds(std::string* out) {
    std::string cmd;
    for (const std::string& a : progrun::Program(DEVSIM_PATH)) cmd += "'" + a + "' ";
    cmd += "--list";
    std::map<std::string, Listed> kinds;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return kinds;
    char buf[8192];
    while (fgets(buf, sizeof buf, p)) {
        std::string line(buf);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        *out += line + "\n";
        if (line.empty()) continue;
        Listed k;
        k.line = line;
        if (line.find(" type=0x") != std::string::npos) k.type = Number(line, "type", 16);
        k.variant = Number(line, "variant", 10);
        k.ext1 = Number(line, "ext1", 10);
        k.ext2 = Number(line, "ext2", 10);
        k.raises = line.find(" raises=") != std::string::npos;
        k.unread = line.find(" answers=unread") != std::string::npos;
        k.board = line.find(" (GPIO stand-in file") != std::string::npos ||
                  line.find(" (network target") != std::string::npos;
        k.one = line.find(" requests=1") != std::string::npos;
        k.refuse = Word(line, "refuse");
        k.refused = Word(line, "refused");
        k.reads = Word(line, "reads");
        kinds[line.substr(0, line.find(' '))] = k;
    }
    pclose(p);
    return kinds;
}

std::string Hex(int v) {
    char s[16];
    snprintf(s, sizeof s, "0x%X", (unsigned)v);
    return s;
}

std::string ModelText(const Model& m) {
    return Hex(m.type) + " variant " + std::to_string(m.variant) + " ext1 " + std::to_string(m.ext1) +
           " ext2 " + std::to_string(m.ext2) + " (" + m.what + ")";
}

class ModelKinds : public qxtest::EmptyRootSuite<CSMManager::FreeInstance> {};

TEST_F(ModelKinds, EveryClassOfTheFactoryHasAModel) {
    std::set<int> typed;
    for (const Model& m : kModels) typed.insert(m.type);
    std::set<int> seen;
    std::ostringstream missing;
    for (const factory_cases::ClassCase& c : factory_cases::kClasses)
        if (seen.insert(c.reported).second && !typed.count(c.reported))
            missing << "\n  " << Hex(c.reported) << " " << c.cls;
    EXPECT_EQ("", missing.str()) << "classes without a row in tests/sim/models";
}

// The generic engines the factory creates for the codes of their ranges, each from the code's
// definition file.
struct Engine {
    int first, last;
    const char* cls;
};
const Engine kEngines[] = {
    {0x1000, 0x11FF, "CSMSnmpPub"},
    {0x1200, 0x13FF, "CSMModbus"},
    {0x1400, 0x15FF, "CSMYdt1363"},
    {0x1600, 0x17FF, "CSMNormal"},
};

// The codes of the definition files (SM<code in decimal>.def) of the examples' board root,
// which the site tests, the soak and the benchmarks copy under theirs.
std::vector<int> ExampleDefinitionCodes(std::string* folder) {
    std::string src = __FILE__;
    *folder = src.substr(0, src.rfind("/tests/sim/")) + "/examples/NandFlash/SM";
    std::vector<int> codes;
    for (const std::string& name : progrun::FilesEndingIn(*folder, ".def")) {
        int code = 0;
        char tail[8] = "";
        if (sscanf(name.c_str(), "SM%d%7s", &code, tail) == 2 && strcmp(tail, ".def") == 0) codes.push_back(code);
    }
    return codes;
}

TEST_F(ModelKinds, EveryEngineAndEveryExampleDefinitionHasAModel) {
    std::ostringstream missing;
    for (const Engine& e : kEngines) {
        bool found = false;
        for (const Model& m : kModels) found = found || (m.type >= e.first && m.type <= e.last);
        if (!found) missing << "\n  " << Hex(e.first) << ".." << Hex(e.last) << " " << e.cls;
    }
    std::string folder;
    const std::vector<int> codes = ExampleDefinitionCodes(&folder);
    EXPECT_FALSE(codes.empty()) << "no definition file in " << folder;
    for (int code : codes) {
        bool found = false;
        for (const Model& m : kModels) found = found || m.type == code;
        if (!found) missing << "\n  " << Hex(code) << " SM" << code << ".def";
    }
    EXPECT_EQ("", missing.str()) << "engines and definition files without a row in tests/sim/models";
}

TEST_F(ModelKinds, EveryModelIsServedWithItsParameters) {
    std::string list;
    const std::map<std::string, Listed> kinds = ListKinds(&list);
    ASSERT_FALSE(kinds.empty()) << list;
    std::set<std::vector<int>> models;
    for (const Model& m : kModels) {
        SCOPED_TRACE(std::string(m.kind) + ": " + ModelText(m));
        EXPECT_TRUE(models.insert({m.type, m.variant, m.ext1, m.ext2}).second) << "a second row of the model";
        auto k = kinds.find(m.kind);
        if (k == kinds.end()) {
            ADD_FAILURE() << "devsim lists no such kind";
            continue;
        }
        const Listed& l = k->second;
        EXPECT_EQ(Hex(m.type), Hex(l.type)) << l.line;
        EXPECT_EQ(m.variant, l.variant) << l.line;
        EXPECT_EQ(m.ext1, l.ext1) << l.line;
        EXPECT_EQ(m.ext2, l.ext2) << l.line;
    }
}

// The types whose handler registers alarm rows.
std::set<int> TypesWithAlarmRows() {
    std::set<int> types;
    std::set<int> seen;
    for (const Model& m : kModels) {
        if (!seen.insert(m.type).second) continue;
        ISMBase* h = CSMManager::GetInstance()->GetSM(m.type);
        if (!h) {
            types.insert(m.type);  // no handler without its definition file: take it as alarming
            continue;
        }
        TestDb db, hist;
        h->SetDb(&db, 0);
        h->SetDb(&hist, 1);
        h->RegDb(&db, 1);
        void* r = db.Query(("select count(*) as n from tbSMDef where SID=0 and Fld>0 and AlmKind<>0 and Type=" +
                            std::to_string(h->GetType()))
                               .c_str(),
                           -1);
        if (r && !db.Eof(r) && db.GetInt(r, "n") > 0) types.insert(m.type);
        if (r) db.FreeResult(r);
    }
    return types;
}

TEST_F(ModelKinds, EveryModelOfATypeWithAlarmRowsHasAnAlarmState) {
    std::string list;
    const std::map<std::string, Listed> kinds = ListKinds(&list);
    ASSERT_FALSE(kinds.empty()) << list;
    const std::set<int> alarming = TypesWithAlarmRows();
    ASSERT_FALSE(alarming.empty()) << "no handler registered an alarm row";
    std::ostringstream silent;
    for (const Model& m : kModels) {
        auto k = kinds.find(m.kind);
        if (k == kinds.end() || !alarming.count(m.type)) continue;
        // A model whose poll asks its device nothing (a demonstration path) has no state of
        // the device to alarm on.
        if (k->second.unread) continue;
        if (!k->second.raises) silent << "\n  " << m.kind << ": " << ModelText(m);
    }
    EXPECT_EQ("", silent.str()) << "kinds without raises= whose type has alarm rows";
}

// The rows of a type as the handler registers them: "NAME(FIELD)" of each field row, and the
// names of its per-cell rows (whose fields repeat cell by cell), or false without a handler.
bool TypeRows(int type, std::set<std::string>* rows, std::set<std::string>* perCell, int* size = nullptr) {
    ISMBase* h = CSMManager::GetInstance()->GetSM(type);
    if (!h) return false;
    if (size) *size = h->DataSize();
    TestDb db, hist;
    h->SetDb(&db, 0);
    h->SetDb(&hist, 1);
    h->RegDb(&db, 1);
    void* r = db.Query(("select FldName, Fld, Cell from tbSMDef where SID=0 and Fld>0 and Type=" +
                        std::to_string(h->GetType()))
                           .c_str(),
                       -1);
    for (; r && !db.Eof(r); db.Next(r)) {
        const char* n = db.GetStr(r, "FldName");
        const std::string name = n ? n : "";
        rows->insert(name + "(" + std::to_string(db.GetInt(r, "Fld")) + ")");
        if (db.GetInt(r, "Cell") == -1) perCell->insert(name);
    }
    if (r) db.FreeResult(r);
    return true;
}

// The type code of each kind of the model table.
std::map<std::string, int> TypeOfKinds() {
    std::map<std::string, int> typeOf;
    for (const Model& m : kModels) typeOf[m.kind] = m.type;
    return typeOf;
}

// Whether NAME(FIELD) is a row of a type: one of its rows, or a cell's field of a per-cell row.
bool IsRow(const std::set<std::string>& rows, const std::set<std::string>& perCell, const std::string& ref) {
    return rows.count(ref) || perCell.count(ref.substr(0, ref.find('(')));
}

// Whether NAME(FIELD) is a field without a row of the type: FIELD is one of the handler's
// `size` values and no row (nor a per-cell row's name) has that number under another name.
bool IsColumnField(const std::set<std::string>& rows, const std::set<std::string>& perCell, int size,
                   const std::string& ref) {
    const size_t open = ref.find('(');
    const int field = atoi(ref.c_str() + open + 1);
    if (field < 1 || field > size || perCell.count(ref.substr(0, open))) return false;
    for (const std::string& r : rows)
        if (atoi(r.c_str() + r.find('(') + 1) == field) return false;
    return true;
}

TEST_F(ModelKinds, EveryKindThatReadsItsDeviceSaysHowManyRequestsItsPollSends) {
    std::string list;
    const std::map<std::string, Listed> kinds = ListKinds(&list);
    ASSERT_FALSE(kinds.empty()) << list;
    const std::map<std::string, int> typeOf = TypeOfKinds();
    std::ostringstream wrong;
    for (const auto& k : kinds) {
        const Listed& l = k.second;
        if (l.type < 0 || l.unread || l.board) continue;
        if (l.one == !l.refuse.empty()) {
            wrong << "\n  " << k.first << ": " << (l.one ? "requests=1 beside refuse=" : "neither requests=1 nor refuse=");
            continue;
        }
        if (l.refuse.empty() || l.refused.empty()) continue;
        // Every field of the refused request is a row of the type, or a field without a row
        // named by its column (as reads= names it), so the soak judges fields that exist.
        std::set<std::string> rows, perCell;
        auto t = typeOf.find(k.first);
        int size = 0;
        if (t == typeOf.end() || !TypeRows(t->second, &rows, &perCell, &size)) continue;
        std::stringstream fields(l.refused);
        for (std::string f; std::getline(fields, f, ',');)
            if (!IsRow(rows, perCell, f) && !IsColumnField(rows, perCell, size, f))
                wrong << "\n  " << k.first << ": refused=" << f << " is neither a row of type " << Hex(t->second)
                      << " nor a field without a row among its " << size << " values";
    }
    EXPECT_EQ("", wrong.str()) << "kinds that do not say how many requests their poll sends (requests=1, or "
                                  "refuse= with the refused= fields of that request)";
}

TEST_F(ModelKinds, EveryKindThatReadsItsDeviceSaysWhatItsSoundUnitServes) {
    std::string list;
    const std::map<std::string, Listed> kinds = ListKinds(&list);
    ASSERT_FALSE(kinds.empty()) << list;
    const std::map<std::string, int> typeOf = TypeOfKinds();
    std::ostringstream wrong;
    for (const auto& k : kinds) {
        const Listed& l = k.second;
        if (l.type < 0 || l.unread) continue;
        std::set<std::string> rows, perCell;
        auto t = typeOf.find(k.first);
        int size = 0;
        const bool typed = t != typeOf.end() && TypeRows(t->second, &rows, &perCell, &size);
        // A type without field rows (a camera, a card reader's log) stores no reading to check.
        if (typed && rows.empty()) continue;
        if (l.reads.empty()) {
            wrong << "\n  " << k.first << ": no reads=";
            continue;
        }
        std::set<std::string> seen;
        std::stringstream fields(l.reads);
        for (std::string f; std::getline(fields, f, ',');) {
            // NAME(FIELD)=INTEGER
            const size_t close = f.find(")=");
            const std::string ref = f.substr(0, close == std::string::npos ? close : close + 1);
            const std::string value = close == std::string::npos ? "" : f.substr(close + 2);
            char* end = nullptr;
            strtol(value.c_str(), &end, 10);
            if (ref.find('(') == std::string::npos || value.empty() || *end) {
                wrong << "\n  " << k.first << ": reads= '" << f << "' is not NAME(FIELD)=INTEGER";
                continue;
            }
            if (!seen.insert(ref).second) wrong << "\n  " << k.first << ": reads= names " << ref << " twice";
            // A field without a row (a counter only its table's column keeps) is named by that
            // column: its number lies among the handler's values and no row of another name has it.
            if (typed && !IsRow(rows, perCell, ref) && !IsColumnField(rows, perCell, size, ref))
                wrong << "\n  " << k.first << ": reads=" << ref << " is neither a row of type " << Hex(t->second)
                      << " nor a field without a row among its " << size << " values";
        }
    }
    EXPECT_EQ("", wrong.str()) << "kinds that do not say what their sound unit serves (reads=NAME(FIELD)=INTEGER,... "
                                  "over the rows of their type)";
}

}  // namespace
