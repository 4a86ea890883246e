// The INI document of the engines: loading, comments and descriptions, saving in the same
// shape, typed values, and the placeholder expansion of summary texts.
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SimpleIni.h"
#include "gtest/gtest.h"

namespace {

class Ini : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TMPDIR is used only when it is set and non-empty, otherwise /tmp; mkdtemp needs the six
        // trailing X's, which it replaces in place with a unique suffix.
        const char* tmp = getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/qxini.XXXXXX";
        // mkdtemp writes into its argument, so the template is copied into a writable,
        // NUL-terminated buffer first.
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        // An assert in SetUp ends the test here, leaving dir empty, so no later step runs against
        // an unmade directory.
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir = buf.data();
    }
    // rmdir only removes an empty directory, so a file written without going through Write or Path
    // would leave the directory behind.
    void TearDown() override
    {
        for (const std::string& f : files)
            unlink(f.c_str());
        rmdir(dir.c_str());
    }
    std::string Write(const std::string& content, const char* name = "t.ini")
    {
        std::string path = dir + "/" + name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned; binary mode keeps newlines byte for byte.
        std::ofstream(path, std::ios::binary) << content;
        files.push_back(path);
        return path;
    }
    std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Path creates nothing: it only records the name so that a file the code under test writes
    // there is removed in TearDown.
    std::string Path(const char* name)
    {
        std::string p = dir + "/" + name;
        files.push_back(p);
        return p;
    }

    std::string dir;
    std::vector<std::string> files;
};

// Keys lists the key names in the order the key iterator yields them, which the tests compare
// against exact vectors.
std::vector<std::string> Keys(SimpleIni& ini, const std::string& section)
{
    std::vector<std::string> keys;
    for (auto it = ini.beginKey(section); it != ini.endKey(section); ++it)
        keys.push_back(it->first);
    return keys;
}

std::vector<std::string> Sections(SimpleIni& ini)
{
    std::vector<std::string> names;
    for (auto it = ini.beginSection(); it != ini.endSection(); ++it)
        names.push_back(it->first);
    return names;
}

TEST_F(Ini, FiveLineDocumentLoadsAndSavesInItsShape)
{
    // Traced: "; head" before the header becomes the description of s under the empty key, "a = 1
    // ;note" gives key a, value 1 and comment note, "b" without '=' gives key b with an empty
    // value, and "#x=2" after the last key becomes neither a key nor a description.
    std::string path = Write("; head\n[s]\na = 1 ;note\nb\n#x=2\n");
    SimpleIni ini;
    ASSERT_TRUE(ini.Load(path));
    EXPECT_EQ(Sections(ini), std::vector<std::string>{"s"});
    EXPECT_EQ(Keys(ini, "s"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ini.GetValue("s", "a", "?"), "1");
    EXPECT_EQ(ini.GetComment("s", "a"), "note");
    EXPECT_EQ(ini.GetValue("s", "b", "?"), "");
    EXPECT_EQ(ini.GetComment("s", "b"), "");
    EXPECT_EQ(ini.Descriptions().at("s").at(""), " head");
    EXPECT_EQ(ini.Descriptions().at("s").count("a"), 0u);
    EXPECT_EQ(ini.Descriptions().at("s").count("b"), 0u);
    EXPECT_EQ(ini.Path(), path);

    std::string out = Path("out.ini");
    ASSERT_TRUE(ini.SaveAs(out));
    // On save the description mark becomes '#', blanks around '=' are dropped, a comment follows a
    // tab and ';', "b" is written as "b=", and the trailing "#x=2" is gone.
    EXPECT_EQ(Read(out), "# head\n[s]\na=1\t;note\nb=\n");
}

TEST_F(Ini, EntryLines)
{
    struct Case {
        const char* line;
        const char* key;
        const char* value;
        const char* comment;
    } cases[] = {
        {"k=v#c;d", "k", "v", "c;d"},      // the earlier mark counts
        {"k=v;c#d", "k", "v", "c#d"},
        {"k=v ; c ", "k", "v", " c "},     // the comment keeps its blanks
        {" k \t= v w \t", "k", "v w", ""},
        {"k=a=b", "k", "a=b", ""},
        {"k", "k", "", ""},
        {"=v", "", "v", ""},
        {"k=v\r", "k", "v", ""},           // CR LF
        {"k=v\r\r", "k", "v\r", ""},       // only the last control character goes
    };
    // Each case is one line under [t]: the comment starts at whichever of '#' or ';' comes first
    // and keeps every later character, key and value are trimmed of blanks and tabs but the
    // comment is not, only the first '=' splits, and one trailing control character is removed.
    for (const Case& c : cases) {
        SimpleIni ini;
        ASSERT_TRUE(ini.Load(Write(std::string("[t]\n") + c.line + "\n")));
        // Every case yields exactly one key, including the empty key that "=v" produces.
        EXPECT_EQ(Keys(ini, "t"), std::vector<std::string>{c.key}) << c.line;
        EXPECT_EQ(ini.GetValue("t", c.key, "?"), c.value) << c.line;
        EXPECT_EQ(ini.GetComment("t", c.key), c.comment) << c.line;
    }
}

TEST_F(Ini, SectionHeaders)
{
    struct Case {
        const char* header;
        const char* name;
    } cases[] = {
        {"[ s1 ]x", "s1"},   // text after the bracket is ignored
        {"[abc", "abc"},     // no closing bracket: the rest of the line
        {"[\ta b\t]", "a b"},
        {"[comm]\r", "comm"},
        {"[]", ""},
    };
    // Inside the brackets, blanks and tabs are trimmed; a missing ']' takes the rest of the line,
    // and "[]" gives a section with an empty name that still holds k.
    for (const Case& c : cases) {
        SimpleIni ini;
        ASSERT_TRUE(ini.Load(Write(std::string(c.header) + "\nk=1\n")));
        EXPECT_EQ(Sections(ini), std::vector<std::string>{c.name}) << c.header;
        EXPECT_EQ(ini.GetValue(c.name, "k", "?"), "1") << c.header;
    }
}

TEST_F(Ini, DescriptionsBelongToTheNextSectionOrKey)
{
    std::string text =
        "top=0\n"
        "#about s\n"
        ";second line\n"
        "[s]\n"
        "\n"
        "# about k\n"
        "k=1\n"
        "[r]\n"
        "x=2#tail\n"
        "#orphan\n";
    SimpleIni ini;
    ASSERT_TRUE(ini.Load(Write(text)));
    // Sections come back sorted by name, not in file order: the empty section that holds "top"
    // comes before r and s.
    EXPECT_EQ(Sections(ini), (std::vector<std::string>{"", "r", "s"}));
    EXPECT_EQ(ini.GetValue("", "top", "?"), "0");
    // Consecutive comment lines join with a newline and lose their mark, whether '#' or ';'; the
    // blank line after [s] does not detach "# about k" from k, and the orphan at the end is
    // dropped.
    EXPECT_EQ(ini.Descriptions().at("s").at(""), "about s\nsecond line");
    EXPECT_EQ(ini.Descriptions().at("s").at("k"), " about k");
    EXPECT_EQ(ini.GetComment("r", "x"), "tail");

    std::string out = Path("out.ini");
    ASSERT_TRUE(ini.SaveAs(out));
    // Sections are saved in sorted order with a blank line before each header, and a multi-line
    // description is written as one '#' line per line.
    EXPECT_EQ(Read(out),
              "top=0\n"
              "\n"
              "[r]\n"
              "x=2\t;tail\n"
              "\n"
              "#about s\n"
              "#second line\n"
              "[s]\n"
              "# about k\n"
              "k=1\n");

    // What was saved loads back to the same document.
    SimpleIni again;
    // Reloading the saved text must give back the same sections, comments and descriptions.
    ASSERT_TRUE(again.Load(out));
    EXPECT_EQ(Sections(again), Sections(ini));
    EXPECT_EQ(again.GetComment("r", "x"), "tail");
    EXPECT_EQ(again.Descriptions(), ini.Descriptions());
}

TEST_F(Ini, EmptyKeyWithCommentIsSavedAsAComment)
{
    SimpleIni ini;
    // The comment is set on the empty key with no value: the save writes it as a '#' line after
    // the header instead of an "=" entry.
    ini.SetComment("s", "", "note");
    ini.SetValue("s", "k", "v");
    std::string out = Path("out.ini");
    ASSERT_TRUE(ini.SaveAs(out));
    EXPECT_EQ(Read(out), "[s]\n#note\nk=v\n");
}

TEST_F(Ini, KeysAreOrderedAsBytes)
{
    SimpleIni ini;
    // Byte order puts digits before uppercase before lowercase, "10" before "9", and 0xC0 after
    // every ASCII key, so bytes compare as unsigned.
    for (const char* k : {"b", "a", "B", "\xC0", "10", "9"})
        ini.SetValue("s", k, "1");
    EXPECT_EQ(Keys(ini, "s"), (std::vector<std::string>{"10", "9", "B", "a", "b", "\xC0"}));
    EXPECT_TRUE(ini.beginKey("missing") == ini.endKey("missing"));
    EXPECT_EQ(Sections(ini), std::vector<std::string>{"s"});
}

TEST_F(Ini, ValuesAndComments)
{
    SimpleIni ini;
    // A comment set before the value survives SetValue, and changing the comment leaves the value
    // alone.
    ini.SetComment("s", "k", "c");
    ini.SetValue("s", "k", "v");
    EXPECT_EQ(ini.GetValue("s", "k", "?"), "v");
    EXPECT_EQ(ini.GetComment("s", "k"), "c");
    ini.SetComment("s", "k", "d");
    EXPECT_EQ(ini.GetValue("s", "k", "?"), "v");
    EXPECT_EQ(ini.GetValue("s", "missing", "dflt"), "dflt");
    EXPECT_EQ(ini.GetValue("nosuch", "k", "dflt"), "dflt");
    EXPECT_EQ(ini.GetComment("nosuch", "k"), "");

    // The integer form stores decimal text; char arrays of 64 and 1 bytes check that an array
    // stores only the text up to its NUL.
    ini.SetValue<int>("n", "i", -42);
    char text64[64] = "text of 64";
    char text1[1] = "";
    ini.SetValue("n", "t", text64);
    ini.SetValue("n", "e", text1);
    EXPECT_EQ(ini.GetValue("n", "i", "?"), "-42");
    EXPECT_EQ(ini.GetValue("n", "t", "?"), "text of 64");
    EXPECT_EQ(ini.GetValue("n", "e", "?"), "");
}

TEST_F(Ini, IntegerValues)
{
    struct Case {
        const char* value;  // nullptr: no key
        int expect;
    } cases[] = {
        {nullptr, 7},
        {"42abc", 42},
        {" -7", -7},
        {"+3", 3},
        {";", 7},           // the text that stands for a missing key
        {"abc", 7},         // no number at all
        {"", 7},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    // GetValue<int> reads a leading number: leading blanks and a sign are accepted, trailing text
    // is ignored, and out-of-range text clamps to INT_MAX or INT_MIN; no digits at all gives the
    // default 7.
    for (const Case& c : cases) {
        SimpleIni ini;
        if (c.value)
            ini.SetValue("s", "k", std::string(c.value));
        EXPECT_EQ(ini.GetValue<int>("s", "k", 7), c.expect) << (c.value ? c.value : "(none)");
    }
}

TEST_F(Ini, DeleteKey)
{
    SimpleIni ini;
    ini.SetValue("s", "a", "1");
    ini.SetValue("s", "b", "2");
    ini.SetValue("t", "a", "3");
    ini.DeleteKey("s", "a");
    EXPECT_EQ(Keys(ini, "s"), std::vector<std::string>{"b"});
    // "#all" clears every key of s, while section t keeps its own key a.
    ini.DeleteKey("s", "#all");
    EXPECT_TRUE(Keys(ini, "s").empty());
    EXPECT_EQ(ini.GetValue("t", "a", "?"), "3");
    // Deleting from a missing section creates that section empty, so "new" appears in the list.
    ini.DeleteKey("new", "x");
    EXPECT_EQ(Sections(ini), (std::vector<std::string>{"new", "s", "t"}));
}

TEST_F(Ini, FilesThatCannotBeOpened)
{
    std::string missing = dir + "/none.ini";
    // The path constructor throws a std::string naming the file when it cannot be opened.
    try {
        SimpleIni ini(missing);
        ADD_FAILURE() << "no exception";
    } catch (const std::string& text) {
        EXPECT_EQ(text, "Unable to open the file " + missing + " in read mode.");
    }

    SimpleIni ini(Write("[s]\nk=1\n#d\n[t]\n"));
    EXPECT_EQ(ini.GetValue("s", "k", "?"), "1");
    EXPECT_EQ(ini.Descriptions().at("t").at(""), "d");
    // A failed Load returns false and clears the sections, yet it records the new path and keeps
    // the earlier descriptions.
    EXPECT_FALSE(ini.Load(missing));
    EXPECT_TRUE(Sections(ini).empty());
    EXPECT_EQ(ini.Path(), missing);
    EXPECT_EQ(ini.Descriptions().at("t").at(""), "d");  // descriptions stay
    // Saving into a directory that does not exist reports false instead of throwing.
    EXPECT_FALSE(ini.SaveAs(dir + "/no/such/dir.ini"));
}

TEST_F(Ini, SaveWritesToTheLoadedPath)
{
    std::string path = Write("[s]\nk = 1\n");
    SimpleIni ini(path);
    ini.SetValue("s", "j", "2");
    ASSERT_TRUE(ini.Save());
    // Save rewrites the loaded path with keys sorted, so j comes before k, and with the blanks
    // around '=' dropped.
    EXPECT_EQ(Read(path), "[s]\nj=2\nk=1\n");
}

// ------------------------------------------------------------------ VarByIni
SimpleIni Fields(int cnt, const std::vector<std::vector<std::string>>& fields)
{
    // fields: {number, name, scale or "", value or ""}
    SimpleIni ini;
    // The field count goes in SEC_FLDS; each field's name is keyed by its number in SEC_FLDS, its
    // scale by number in SEC_FLDSVAL, and its value by name in SEC_VALS, and empty entries are not
    // written at all.
    ini.SetValue<int>(SEC_FLDS, "cnt", cnt);
    for (const auto& f : fields) {
        if (!f[1].empty())
            ini.SetValue(SEC_FLDS, f[0], f[1]);
        if (!f[2].empty())
            ini.SetValue(SEC_FLDSVAL, f[0], f[2]);
        if (!f[3].empty())
            ini.SetValue(SEC_VALS, f[1], f[3]);
    }
    return ini;
}

TEST(VarByIni, Expansion)
{
    struct Case {
        const char* name;
        const char* text;
        int cnt;
        std::vector<std::vector<std::string>> fields;
        const char* result;
    } cases[] = {
        {"scaled and plain", "T=%1% H=%2%", 2, {{"1", "t", "10", "253"}, {"2", "h", "", "45"}}, "T=25.3 H=45"},
        // A divisor of ten to the n shows the n decimals the stored integer carries.
        {"power factor in hundredths", "PF=%1%", 1, {{"1", "pf", "100", "95"}}, "PF=0.95"},
        {"frequency in hundredths", "%1%Hz", 1, {{"1", "f", "100", "4998"}}, "49.98Hz"},
        {"thousandths", "%1%", 1, {{"1", "v", "1000", "-2500"}}, "-2.500"},
        {"ten-thousandths", "%1%", 1, {{"1", "v", "10000", "123456"}}, "12.3456"},
        {"another scale leaves the value", "%1%", 1, {{"1", "v", "7", "253"}}, "253"},
        {"a text is not scaled", "%1%", 1, {{"1", "v", "10", "on"}}, "on"},
        {"a field without a name stays", "a%1%b", 1, {{"1", "", "", ""}}, "a%1%b"},
        {"a field without a value empties", "a%1%b", 1, {{"1", "v", "", ""}}, "ab"},
        {"beyond cnt stays", "%1% %2%", 1, {{"1", "a", "", "x"}, {"2", "b", "", "y"}}, "x %2%"},
        {"only the first occurrence", "%1%-%1%", 1, {{"1", "a", "", "x"}}, "x-%1%"},
        {"values are cut to 15 characters", "[%1%]", 1, {{"1", "a", "", "0123456789abcdefXYZ"}},
         "[0123456789abcde]"},
    };
    // Traced: scale 10 on 253 gives 25.3, scale 100 on 4998 gives 49.98, and scale 7 leaves 253
    // unchanged. A non-numeric value is not scaled, a field with no name leaves its placeholder, a
    // named field with no value vanishes, numbers above cnt stay, only the first occurrence is
    // replaced, and values are cut to 15 characters.
    for (const Case& c : cases) {
        SimpleIni ini = Fields(c.cnt, c.fields);
        char text[128];
        // VarByIni rewrites the text in place, so each case gets its own writable 128-byte copy.
        snprintf(text, sizeof text, "%s", c.text);
        VarByIni(text, ini);
        EXPECT_STREQ(text, c.result) << c.name;
    }
}

TEST(VarByIni, TwelveFields)
{
    std::vector<std::vector<std::string>> fields;
    for (int n = 1; n <= 12; n++)
        fields.push_back({std::to_string(n), "f" + std::to_string(n), "", "v" + std::to_string(n)});
    SimpleIni ini = Fields(12, fields);
    // %1% must not match the start of %11% or %12%, so two-digit placeholders are taken whole.
    char text[128] = "a=%1% k=%11% l=%12% b=%2%";
    VarByIni(text, ini);
    EXPECT_STREQ(text, "a=v1 k=v11 l=v12 b=v2");
}

TEST(VarByIni, BoundedFormNeverOverflows)
{
    SimpleIni ini = Fields(2, {{"1", "a", "", "0123456789"}, {"2", "b", "", "xy"}});
    // Limit 12: putting the 10 characters of %1% in place of its 3 would make 14 characters plus
    // NUL, 15 bytes, so it is skipped; putting "xy" in place of %2% gives 6 characters and fits.
    char text[16] = "%1%|%2%";  // 7 characters
    // With %1% the text would need 15 bytes: only %2% fits in 12.
    VarByIni(text, 12, ini);
    EXPECT_STREQ(text, "%1%|xy");
    char whole[32] = "%1%|%2%";
    // With 32 bytes, both replacements fit, giving 13 characters.
    VarByIni(whole, sizeof whole, ini);
    EXPECT_STREQ(whole, "0123456789|xy");
}

}  // namespace
