/*
 * Reads an INI file into sections of key entries, each with a value and an inline comment, and
 * keeps whole-line comments as descriptions in m_desc, filed under the key or section header they
 * precede; SaveAs writes them back as '#' lines. Load must run before the getters see anything,
 * and SetValue and SetComment create sections and keys as they go. VarByIni fills %n% marks in a
 * text from the loaded data: [flds] n names a key of [vals], and [flds.val] n gives a divisor that
 * sets how many decimals the value shows.
 */
#include "SimpleIni.h"

#include <stdio.h>
#include <string.h>

#include <fstream>

// An empty key map. beginKey and endKey return its end() for a missing section, so a loop over
// that section runs zero times.
SimpleIni::KeyMap SimpleIni::s_noKeys;

namespace {

// Spaces and tabs only.
std::string Trim(const std::string& s)
{
    // A text of blanks only gives ""; "  a b\t" gives "a b".
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Appends one line to a description block.
void AddDescLine(std::string& desc, const std::string& line)
{
    if (!desc.empty())
        desc += '\n';
    desc += line;
}

// Each line of a description as "#" + text.
void WriteDesc(std::ostream& os, const std::string& desc)
{
    // A description "a\nb" is written as "#a\n#b\n".
    size_t start = 0;
    for (;;) {
        size_t nl = desc.find('\n', start);
        os << '#' << desc.substr(start, nl == std::string::npos ? std::string::npos : nl - start)
           << '\n';
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
}

}  // namespace

SimpleIni::SimpleIni(const std::string& path)
{
    // An empty path leaves an empty object; a file that cannot be opened throws a std::string.
    if (!path.empty() && !Load(path))
        throw std::string("Unable to open the file ") + path + " in read mode.";
}

SimpleIni::~SimpleIni()
{
    Free();
}

bool SimpleIni::Load(const std::string& path)
{
    Free();
    // The path is kept even when opening fails, so a later Save writes to it.
    m_path = path;
    std::ifstream in(path.c_str(), std::ios::in | std::ios::binary);
    if (!in.is_open())
        return false;

    std::string section;  // lines before the first header belong to ""
    std::string pending;  // description waiting for the next section or key
    std::string line;
    while (std::getline(in, line)) {
        // One trailing control character goes (the CR of a CR LF file).
        if (!line.empty() && (unsigned char)line.back() < 0x20)
            line.pop_back();
        // Blank lines are skipped and do not end a pending description.
        if (line.empty())
            continue;

        // The name runs to the first ']', or to the end of the line when there is none, and is
        // trimmed: "[ a ]x" gives "a". A pending description goes under key "", which SaveAs
        // writes above the header.
        if (line[0] == '[') {
            size_t close = line.find(']');
            section = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            if (!pending.empty()) {
                m_desc[section][""] = pending;
                pending.clear();
            }
            continue;
        }

        // The earlier of the first ';' and the first '#' starts the comment.
        size_t mark = line.find_first_of(";#");
        std::string comment;
        // A whole-line comment loses only its first character: "; note" is kept as " note" and
        // saved as "# note".
        if (mark == 0) {
            AddDescLine(pending, line.substr(1));
            continue;
        }
        // "k=v ;c" gives value "v" and comment "c". A '#' or ';' inside a value also cuts it
        // there.
        if (mark != std::string::npos) {
            comment = line.substr(mark + 1);
            line.erase(mark);
        }

        std::string key, value;
        size_t eq = line.find('=');
        // A line without '=' becomes a key with an empty value. A repeated key overwrites the
        // earlier value and comment.
        if (eq == std::string::npos) {
            key = Trim(line);
        } else {
            key = Trim(line.substr(0, eq));
            value = Trim(line.substr(eq + 1));
        }
        IniLine& entry = m_sections[section][key];
        entry.value = value;
        entry.comment = comment;
        if (!pending.empty()) {
            m_desc[section][key] = pending;
            pending.clear();
        }
    }
    return true;
}

bool SimpleIni::Save()
{
    return SaveAs(m_path);
}

bool SimpleIni::SaveAs(const std::string& path)
{
    std::ofstream out(path.c_str(), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out.is_open())
        return false;
    bool first = true;
    for (const auto& sec : m_sections) {
        if (!first)
            out << '\n';
        first = false;
        auto descs = m_desc.find(sec.first);
        if (descs != m_desc.end()) {
            auto d = descs->second.find("");
            if (d != descs->second.end())
                WriteDesc(out, d->second);
        }
        if (!sec.first.empty())
            out << '[' << sec.first << "]\n";
        for (const auto& kv : sec.second) {
            if (descs != m_desc.end()) {
                auto d = descs->second.find(kv.first);
                if (d != descs->second.end())
                    WriteDesc(out, d->second);
            }
            // An entry with an empty key writes only its comment, after '#'. Other comments follow
            // the value after a tab and ';'.
            if (!kv.first.empty())
                out << kv.first << '=' << kv.second.value;
            if (!kv.second.comment.empty())
                out << (kv.first.empty() ? "#" : "\t;") << kv.second.comment;
            out << '\n';
        }
    }
    // The stream is closed before the fail check, so an error while flushing also returns false.
    out.close();
    return !out.fail();
}

void SimpleIni::Free()
{
    m_sections.clear();
}

std::string SimpleIni::GetValue(const std::string& section, const std::string& key,
                                const std::string& def) const
{
    auto s = m_sections.find(section);
    if (s == m_sections.end())
        return def;
    auto k = s->second.find(key);
    return k == s->second.end() ? def : k->second.value;
}

void SimpleIni::SetValue(const std::string& section, const std::string& key,
                         const std::string& value)
{
    m_sections[section][key].value = value;
}

std::string SimpleIni::GetComment(const std::string& section, const std::string& key) const
{
    auto s = m_sections.find(section);
    if (s == m_sections.end())
        return std::string();
    auto k = s->second.find(key);
    return k == s->second.end() ? std::string() : k->second.comment;
}

void SimpleIni::SetComment(const std::string& section, const std::string& key,
                           const std::string& comment)
{
    m_sections[section][key].comment = comment;
}

void SimpleIni::DeleteKey(const std::string& section, const std::string& key)
{
    // operator[] creates the section when it is missing. "#all" empties the section but keeps it,
    // so SaveAs still writes its header.
    KeyMap& keys = m_sections[section];
    if (key == "#all")
        keys.clear();
    else
        keys.erase(key);
}

SimpleIni::KeyIterator SimpleIni::beginKey(const std::string& section)
{
    auto s = m_sections.find(section);
    return s == m_sections.end() ? s_noKeys.end() : s->second.begin();
}

SimpleIni::KeyIterator SimpleIni::endKey(const std::string& section)
{
    auto s = m_sections.find(section);
    return s == m_sections.end() ? s_noKeys.end() : s->second.end();
}

// Leading whitespace and one sign are allowed, and at least one digit must follow. Parsing stops
// at the first non-digit, so "12abc" gives 12 and "-" gives false.
bool SimpleIni::ReadInteger(const std::string& text, long long* out)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
        i++;
    bool neg = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        neg = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return false;
    // Once v reaches 2^40, further digits are ignored. At most v is just under 2^40 * 10, so the
    // long long never overflows, but the result is then not the written number.
    const long long kLimit = 1LL << 40;  // beyond any int; stops growing here
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
        if (v < kLimit)
            v = v * 10 + (text[i] - '0');
    *out = neg ? -v : v;
    return true;
}

namespace {

// Each substituted value is cut to this many characters.
const size_t kMaxValueChars = 15;
const int kMaxFields = 9999;  // a bound on [flds] "cnt" from the file

// For each n up to [flds] cnt, only the first "%n%" is replaced. size counts the NUL, and a
// replacement that would not fit is skipped, leaving its mark. Example: [flds] 3=volt, [flds.val]
// 3=10 and [vals] volt=2305 turn "%3%V" into "230.5V". Other divisors leave the value unchanged,
// and a value that is not an integer is also left as it stands.
void Expand(std::string& text, size_t size, SimpleIni& ini)
{
    int count = ini.GetValue<int>(SEC_FLDS, "cnt", 0);
    if (count > kMaxFields)
        count = kMaxFields;
    for (int n = 1; n <= count; n++) {
        char mark[24];
        snprintf(mark, sizeof mark, "%%%d%%", n);
        size_t at = text.find(mark);
        if (at == std::string::npos)
            continue;
        std::string num = std::to_string(n);
        std::string name = ini.GetValue(SEC_FLDS, num, "");
        if (name.empty())
            continue;
        std::string scale = ini.GetValue(SEC_FLDSVAL, num, "1");
        std::string value = ini.GetValue(SEC_VALS, name, "");
        long long v;
        if (!value.empty() && scale != "1" && SimpleIni::ReadInteger(value, &v)) {
            // A divisor of ten to the n shows n decimals, as many as the stored integer
            // carries: a power factor of 0.95 is "0.95", not "1.0".
            int decimals = scale == "10" ? 1 : scale == "100" ? 2
                         : scale == "1000" ? 3 : scale == "10000" ? 4 : 0;
            if (decimals) {
                static const double kDivisor[] = {1.0, 10.0, 100.0, 1000.0, 10000.0};
                char buf[64];
                snprintf(buf, sizeof buf, "%.*f", decimals, (double)v / kDivisor[decimals]);
                value = buf;
            }
        }
        if (value.size() > kMaxValueChars)
            value.resize(kMaxValueChars);
        size_t markLen = strlen(mark);
        if (text.size() - markLen + value.size() + 1 > size)
            continue;
        text.replace(at, markLen, value);
    }
}

}  // namespace

void VarByIni(char* text, SimpleIni& ini)
{
    if (!text)
        return;
    std::string s(text);
    // The largest size_t as size means no replacement is ever skipped for lack of room.
    Expand(s, (size_t)-1, ini);
    memcpy(text, s.c_str(), s.size() + 1);
}

void VarByIni(char* text, size_t size, SimpleIni& ini)
{
    if (!text || size == 0)
        return;
    // At most size - 1 characters are read, so a buffer without a NUL is still handled, and the
    // result plus its NUL fits in size.
    std::string s(text, strnlen(text, size - 1));
    Expand(s, size, ini);
    memcpy(text, s.c_str(), s.size() + 1);
}
