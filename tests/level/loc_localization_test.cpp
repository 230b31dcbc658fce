/*
 * Tests the string table from raw file bytes up to the game's start-up load. The first tests feed
 * byte buffers straight to a table and check its texts, numbers and result codes; the fixture
 * tests go through the configuration and a temporary file on disk. The last two compare a large
 * index with expected texts after loads, adds, removals and resets. Two pieces of state outlive a
 * single table: the current string table and the localization table set by locSetLocalization.
 * Each test that changes them has to leave them cleared for the next one.
 */
#include "engine/level/loc_localization.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/level/gs_level_startup.h"
#include "engine/level/gs_preload_mng.h"
#include "tests/level/loc_test_support.h"

using loctest::Load;
using loctest::StrBytes;
using loctest::Text;

namespace {

// One file's text and the lookups it must answer. The keys are bare pointers, so a key built at
// run time must live as long as the list of cases.
struct FILE_CASE {
    const char* what;
    std::u16string file;
    std::vector<std::pair<const char*, std::u16string>> expected;   // key, text ("" also for absent keys)
};

}   // namespace

TEST(StringTable, FileLinesGiveTheirTexts)
{
    // Only the stored key is cut, not the one asked for: a lookup with 255 characters finds the
    // text, and one with all 300 finds nothing.
    const std::string longKey(300, 'k');
    const std::u16string longKeyWide(longKey.begin(), longKey.end());
    const std::string cutKey(255, 'k');
    // In the escape rows a backslash and 0 start a hexadecimal character code, so \0e9 gives
    // U+00E9 and \07 gives U+0007. With no hexadecimal digit after it, as in \0zz, the whole line
    // is dropped.
    const std::vector<FILE_CASE> cases = {
        {"the _PC text wins after the plain line",
         u"menu plain\r\nmenu_PC pc\r\n",
         {{"menu", u"pc"}, {"menu_PC", u""}}},
        {"the _PC text wins before the plain line", u"menu_PC pc\nmenu plain\n", {{"menu", u"pc"}}},
        {"an empty _PC text replaces nothing", u"menu plain\nmenu_PC \"\"\n", {{"menu", u"plain"}}},
        {"other platforms' variants never appear",
         u"menu plain\nmenu_PS3 ps3\nmenu_XENON xenon\nonly_PS3 x\n",
         {{"menu", u"plain"}, {"menu_PS3", u""}, {"menu_XENON", u""}, {"only", u""}, {"only_PS3", u""}}},
        {"the first plain line wins", u"k one\nk two\nK three\n", {{"k", u"one"}}},
        {"lookups ignore case", u"MixedCase text\n", {{"mixedcase", u"text"}, {"MIXEDCASE", u"text"}}},
        {"a quoted text is kept whole, an unquoted one keeps its first word",
         u"quoted \"two words\"\nplain two words\n",
         {{"quoted", u"two words"}, {"plain", u"two"}}},
        {"tabs separate, comments and empty lines are skipped",
         u"; comment line\n\n\r\n\ttabbed\ttext\n;hidden no\n",
         {{"tabbed", u"text"}, {";hidden", u""}}},
        {"escapes",
         u"q a\\\"b\nb a\\\\b\nn a\\nb\nhex a\\0e9\nhex4 \\0263A\none \\07\n",
         {{"q", u"a\"b"},
          {"b", u"a\\b"},
          {"n", u"a\nb"},
          {"hex", u"a\u00e9"},
          {"hex4", u"\u263a"},
          {"one", u"\u0007"}}},
        {"bad lines are skipped, the next ones load",
         u"bad1 a\\x\nbad2 \"open\nbad3 \\0zz\nbad\u00e94 text\nbad5 end\\\ngood fine\n",
         {{"bad1", u""}, {"bad2", u""}, {"bad3", u""}, {"bad5", u""}, {"good", u"fine"}}},
        {"a key alone has the empty text", u"alone\nnext text\n", {{"alone", u""}, {"next", u"text"}}},
        {"a 300-character key is cut to 255",
         longKeyWide + u" long\n",
         {{cutKey.c_str(), u"long"}, {longKey.c_str(), u""}}},
    };
    for (const FILE_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh table for each row, because the first plain text of a key wins and many rows
        // reuse the key "menu".
        locSTRING_TABLE table;
        // A file with bad lines still loads with locLOAD_OK; the skipped lines show only in the
        // lookups.
        ASSERT_EQ(Load(table, StrBytes(c.file)), locLOAD_OK);
        for (const auto& [key, text] : c.expected)
            EXPECT_EQ(Text(table, key), text) << key;
    }
}

TEST(StringTable, KeysAndTextsKeepTheirNumbersAndTheEmptyKeyStays)
{
    locSTRING_TABLE table;
    EXPECT_FALSE(table.HoldsLoadedStrings());
    // The _PC line comes first and already gives b its number, so the later plain line adds none.
    // "_PC" without its suffix is the empty key, so the last two lines both aim at text 0 and must
    // not change it.
    ASSERT_EQ(Load(table, StrBytes(u"b_PC second\na first\nb plain\n\"\" empty_key\n_PC not_text_0\n")), locLOAD_OK);
    EXPECT_TRUE(table.HoldsLoadedStrings());
    // New keys are numbered in the order they first appear.
    EXPECT_EQ(table.IndexOf("b"), 1);
    EXPECT_EQ(table.IndexOf("A"), 2);
    // The empty key, b and a.
    EXPECT_EQ(table.GetTextCount(), 3);
    // Text 0, the answer for missing keys, stays empty.
    EXPECT_EQ(std::u16string(table.TextAt(0)), u"");
    EXPECT_EQ(std::u16string(table.GetText("missing")), u"");
    // Numbers outside the table, above or below, give the empty text and not null.
    EXPECT_EQ(std::u16string(table.TextAt(99)), u"");
    EXPECT_EQ(std::u16string(table.TextAt(-1)), u"");
}

TEST(StringTable, ALaterLoadKeepsTextsExceptPlatformOnes)
{
    locSTRING_TABLE table;
    ASSERT_EQ(Load(table, StrBytes(u"a one\nb one\n")), locLOAD_OK);
    // The rules within one file hold across files too: the plain text of a stays "one", while the
    // _PC text of b replaces the earlier one. Only c is new, so it takes the next number, 3.
    ASSERT_EQ(Load(table, StrBytes(u"a two\nb_PC two\nc two\n")), locLOAD_OK);
    EXPECT_EQ(Text(table, "a"), u"one");
    EXPECT_EQ(Text(table, "b"), u"two");
    EXPECT_EQ(Text(table, "c"), u"two");
    EXPECT_EQ(table.IndexOf("c"), 3);
}

TEST(StringTable, MalformedFilesLoadWhatIsSoundAndNoMore)
{
    struct CASE {
        const char* what;
        std::vector<uint8_t> bytes;
        // The result and the loaded state are checked apart, since a file can be accepted and
        // still add nothing.
        int result;
        bool loads;
    };
    std::vector<uint8_t> odd = StrBytes(u"k v\n");
    // Half of a 16-bit character left at the end; the complete line before it must still load.
    odd.push_back('x');
    // The quotes make the 100000 characters one text, and the line after it shows that reading
    // goes on at the right place.
    std::vector<uint8_t> longLine = StrBytes(u"long \"" + std::u16string(100000, u'x') + u"\"\nafter text\n");
    const std::vector<CASE> cases = {
        {"no byte-order mark", StrBytes(u"k v\n", false), locLOAD_NO_BYTE_ORDER_MARK, false},
        {"a byte-order mark only", StrBytes(u""), locLOAD_OK, false},
        {"one byte", {0xFF}, locLOAD_NO_BYTE_ORDER_MARK, false},
        {"empty", {}, locLOAD_NO_BYTE_ORDER_MARK, false},
        {"an odd byte count", odd, locLOAD_OK, true},
        {"a very long line", longLine, locLOAD_OK, true},
        {"only lines of keys the table has", StrBytes(u"\"\" text\n_PC other\n"), locLOAD_OK, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        locSTRING_TABLE table;
        EXPECT_EQ(Load(table, c.bytes), c.result);
        EXPECT_EQ(table.HoldsLoadedStrings(), c.loads);
    }
    // The tables of the loop are gone, so the long file is loaded once more to look at its texts.
    locSTRING_TABLE table;
    ASSERT_EQ(Load(table, longLine), locLOAD_OK);
    EXPECT_EQ(Text(table, "long").size(), 100000u);
    EXPECT_EQ(Text(table, "after"), u"text");
}

TEST(StringTable, AddRemoveAndIndexOperations)
{
    locSTRING_TABLE table;
    EXPECT_EQ(table.AddString(u"alpha", "a"), 1);
    EXPECT_EQ(table.AddString(u"beta", "b"), 2);
    EXPECT_EQ(table.AddString(u"gamma", "c"), 3);
    // "B" is the key b in another case. A key already present is refused with 0, the number of the
    // empty text, and its old text stays.
    EXPECT_EQ(table.AddString(u"other", "B"), 0);
    EXPECT_EQ(Text(table, "b"), u"beta");
    EXPECT_EQ(table.IndexOfFormatted("%c", 'c'), 3);
    // Find answers -1 for a missing key, so it can tell it from the empty key, whose number is 0.
    EXPECT_EQ(table.Find("zz"), -1);

    table.RemoveString("B");
    EXPECT_EQ(Text(table, "b"), u"");
    // Removing b closes the gap, so c moves from 3 to 2. A text number kept from before a removal
    // may therefore name another text or none.
    EXPECT_EQ(table.IndexOf("c"), 2);
    EXPECT_EQ(Text(table, "c"), u"gamma");
    EXPECT_EQ(Text(table, "a"), u"alpha");
    table.RemoveString("");   // the empty key stays
    // Still in the index, at whatever place its hash gives, and still the
    // first text.
    EXPECT_GE(table.Find(""), 0);
    EXPECT_EQ(table.IndexOf(""), 0);

    const std::u16string longText(100, u'x');
    const int n = table.AddString(longText.c_str(), "long");
    char16_t buffer[64];
    table.CopyText(n, buffer);
    // 63 characters and the terminator fill the 64 elements; the rest of the text is cut.
    EXPECT_EQ(std::u16string(buffer), std::u16string(63, u'x'));

    // A key formatted past 4096 bytes is cut there, never written past.
    const std::string big(5000, 'z');
    EXPECT_EQ(table.IndexOfFormatted("%s", big.c_str()), 0);
}

TEST(StringTable, TextConversions)
{
    locSTRING_TABLE table;
    char buffer[8];
    EXPECT_TRUE(table.WideToNarrow(u"abc", buffer, sizeof buffer, '?'));
    EXPECT_STREQ(buffer, "abc");
    // False reports a loss, yet the buffer still holds a usable text with the replacement in place
    // of the character that does not fit.
    EXPECT_FALSE(table.WideToNarrow(u"a\u00e9c", buffer, sizeof buffer, '_'));
    EXPECT_STREQ(buffer, "a_c");
    // Cutting counts as a loss as well: size 4 leaves room for three characters and the
    // terminator.
    EXPECT_FALSE(table.WideToNarrow(u"abcdefghij", buffer, 4, '?'));
    EXPECT_STREQ(buffer, "abc");
    EXPECT_FALSE(table.WideToNarrow(u"a", buffer, 0, '?'));

    // The text has UTF-8 sequences of one, two, three and four bytes; the last becomes a surrogate
    // pair in UTF-16.
    EXPECT_EQ(std::u16string(table.ToWide("a\xc3\xa9\xe2\x98\xba\xf0\x9f\x98\x80")), u"a\u00e9\u263a\U0001F600");
    EXPECT_STREQ(table.ToNarrow(u"a\u00e9\u263a\U0001F600"), "a\xc3\xa9\xe2\x98\xba\xf0\x9f\x98\x80");
    // In order: a sequence cut short, an overlong form, an encoded surrogate, a byte that UTF-8
    // never uses, and a code above U+10FFFF. Each refuses the whole text with null.
    for (const char* bad : {"\xc3", "\xc0\x80", "\xed\xa0\x80", "\xff", "\xf4\x90\x80\x80"})
        EXPECT_EQ(table.ToWide(bad), nullptr) << bad;
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(table.ToNarrow(lone), nullptr);
    const std::string tooLong(5000, 'a');
    // A text too long to convert is refused with null, unlike WideToNarrow, which cuts it.
    EXPECT_EQ(table.ToWide(tooLong.c_str()), nullptr);
}

TEST(StringTable, TheFirstLoadMakesATableCurrentAndItsEndClearsIt)
{
    // Holds only if each table of an earlier test gave up its place when it was destroyed.
    ASSERT_EQ(locGetCurrentStringTable(), nullptr);
    {
        locSTRING_TABLE table;
        EXPECT_EQ(Load(table, StrBytes(u"k v\n", false)), locLOAD_NO_BYTE_ORDER_MARK);
        // A refused load must not make the table current.
        EXPECT_EQ(locGetCurrentStringTable(), nullptr);
        ASSERT_EQ(Load(table, StrBytes(u"k v\n")), locLOAD_OK);
        EXPECT_EQ(locGetCurrentStringTable(), &table);
        EXPECT_EQ(std::u16string(locFindWideText("K")), u"v");
        EXPECT_STREQ(locFindNarrowText("k"), "v");
        locSTRING_TABLE second;
        ASSERT_EQ(Load(second, StrBytes(u"k w\n")), locLOAD_OK);
        // A table that loads while another is current does not take its place. It is also
        // destroyed first, being declared later, and that must not disturb the first one.
        EXPECT_EQ(locGetCurrentStringTable(), &table);
    }
    EXPECT_EQ(locGetCurrentStringTable(), nullptr);
}

// Adds one temporary string file to the configuration fixture. m_path remembers a single file for
// the clean-up, so a test should call WriteFile at most once.
class StringTableConfig : public loctest::CONFIG_FIXTURE {
protected:
    // A loose string file of that text in a new temporary folder.
    std::string WriteFile(const std::u16string& text)
    {
        // A writable array, because mkdtemp replaces the six X characters in place with the name
        // it chose.
        char pattern[] = "/tmp/tvx_level_str_XXXXXX";
        const char* folder = mkdtemp(pattern);
        // Not an ASSERT, which needs a function returning void; on failure the path falls back to
        // /tmp.
        EXPECT_NE(folder, nullptr);
        m_path = std::string(folder ? folder : "/tmp") + "/strings_test.str";
        const std::vector<uint8_t> bytes = StrBytes(text);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a test opens the file.
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return m_path;
    }
    // The file goes before its folder, because rmdir removes only an empty folder. The base class
    // clean-up comes last.
    void TearDown() override
    {
        if (!m_path.empty()) {
            unlink(m_path.c_str());
            rmdir(std::filesystem::path(m_path).parent_path().c_str());
        }
        loctest::CONFIG_FIXTURE::TearDown();
    }
    std::string m_path;
};

TEST_F(StringTableConfig, ALooseListNamingTheStringFileLoadsIt)
{
    const std::string path = WriteFile(u"greeting loose\n");
    // The key named after the language holds the path of its string file.
    apConfigSetString("Language", "english", path.c_str());
    locSTRING_TABLE table;
    locSetLocalization(&table);
    gsPRELOAD_MNG preload;
    preload.SetCurrentList(psLOADER::Get()->ParseText(dsSTRING("Strings = [\"other\"]"), nullptr, nullptr, ""));
    // True does not mean that something was loaded: "other" is not part of the configured path, so
    // the list is passed over without an error.
    EXPECT_TRUE(preload.LoadKindLoose(gsPRELOAD_KIND_STRINGS));
    EXPECT_FALSE(table.HoldsLoadedStrings());
    // A listed name inside the configured path, in another case.
    preload.SetCurrentList(psLOADER::Get()->ParseText(dsSTRING("Strings = [\"STRINGS_TEST\"]"), nullptr, nullptr, ""));
    // "STRINGS_TEST" has neither folder nor extension; being found inside the path, with case
    // ignored, is enough.
    EXPECT_TRUE(preload.LoadKindLoose(gsPRELOAD_KIND_STRINGS));
    EXPECT_EQ(Text(table, "greeting"), u"loose");
    // The table is a local of this test, so the pointer set above has to be cleared before it is
    // destroyed.
    locSetLocalization(nullptr);
}

TEST_F(StringTableConfig, LanguageNamesFollowTheConfiguration)
{
    struct CASE {
        const char* what;
        const char* language;   // null: left as the built-in configuration has it
        const char* fallback;
        const char* fallbackShort;
        const char* name;
        const char* shortName;
    };
    const CASE cases[] = {
        {"the built-in configuration", nullptr, nullptr, nullptr, "english", "en"},
        {"a language with a path key", "french", nullptr, nullptr, "french", "en"},
        {"a language without a path key takes the defaults", "klingon", nullptr, nullptr, "english", "en"},
        {"a language without a path key takes Default and DefaultShort", "klingon", "german", "de", "german", "de"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // The configuration is built anew for each row, otherwise the Language, Default and
        // DefaultShort values of earlier rows would carry over to rows that leave them null.
        apConfigDestroyGlobal();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg", true));
        if (c.language)
            apConfigSetString("Language", "Language", c.language);
        if (c.fallback)
            apConfigSetString("Language", "Default", c.fallback);
        if (c.fallbackShort)
            apConfigSetString("Language", "DefaultShort", c.fallbackShort);
        locSTRING_TABLE table;
        // The configured language counts only if it has a path key. "klingon" has none, so Default
        // and DefaultShort answer: "english" and "en" as built in, "german" and "de" once the row
        // sets them.
        EXPECT_EQ(dsSTRING(table.GetLanguageNames(false)), c.name);
        EXPECT_EQ(dsSTRING(table.GetLanguageNames(true)), c.shortName);
    }
    // The path is the fallback language's (the last case's).
    locSTRING_TABLE table;
    EXPECT_STREQ(table.GetStringFilePath().CStr(), "..\\prebuild\\texts\\strings_german.str");
}

TEST_F(StringTableConfig, StringFilesLoadFromLooseFilesThroughTheFileLayer)
{
    const std::string path = WriteFile(u"greeting \"hello there\"\n");
    {
        locSTRING_TABLE table;
        EXPECT_EQ(table.LoadStringFile(path.c_str()), locLOAD_OK);
        EXPECT_EQ(Text(table, "GREETING"), u"hello there");
    }
    {
        // A missing file: result 5 and empty texts.
        locSTRING_TABLE table;
        EXPECT_EQ(table.LoadStringFile((path + ".missing").c_str()), locLOAD_CANNOT_OPEN);
        EXPECT_EQ(Text(table, "greeting"), u"");
        EXPECT_FALSE(table.HoldsLoadedStrings());
    }
    {
        // An empty path is the current language's configured file.
        apConfigSetString("Language", "english", path.c_str());
        locSTRING_TABLE table;
        EXPECT_EQ(table.LoadStringFile(""), locLOAD_OK);
        EXPECT_EQ(Text(table, "greeting"), u"hello there");
    }
}

// The order of the steps matters, since each relies on the table being empty or filled by the step
// before: unwanted block, refused block, loaded block, start-up load, reset, start-up load again,
// late block.
TEST_F(StringTableConfig, TheStartUpLoadAndStringsBlocksFillOnlyAnEmptyGameTable)
{
    const std::string path = WriteFile(u"greeting hello\n");
    apConfigSetString("Language", "english", path.c_str());
    locSTRING_TABLE table;
    locSetLocalization(&table);

    // A block whose name is not in the configured path is not wanted.
    std::vector<uint8_t> block = StrBytes(u"greeting from_block\n");
    fioFILE_MEM file;
    file.OpenBuffer(block.data(), static_cast<int32_t>(block.size()), fioFLAG_READ);
    // An unwanted block is no error, so the answer is true. The same file object is passed again
    // below and must then still load from its beginning, mark included.
    EXPECT_TRUE(locLoadStringsBlock("strings_french.str", file));
    EXPECT_FALSE(table.HoldsLoadedStrings());
    // A block without the mark is refused when wanted.
    std::vector<uint8_t> unmarked = StrBytes(u"greeting x\n", false);
    fioFILE_MEM bad;
    bad.OpenBuffer(unmarked.data(), static_cast<int32_t>(unmarked.size()), fioFLAG_READ);
    // The name matches the configured path with case ignored, so this block is read and its
    // missing mark is an error. The table stays empty, which lets the next block in.
    EXPECT_FALSE(locLoadStringsBlock("STRINGS_TEST.STR", bad));
    EXPECT_TRUE(locLoadStringsBlock("STRINGS_TEST.STR", file));
    EXPECT_EQ(Text(table, "greeting"), u"from_block");

    // The start-up load leaves a table that holds strings as it is.
    EXPECT_TRUE(locLoadLanguages());
    EXPECT_EQ(Text(table, "greeting"), u"from_block");
    // Empties the table, so the next start-up load reads "hello" from the file on disk.
    table.Reset();
    EXPECT_TRUE(locLoadLanguages());
    EXPECT_EQ(Text(table, "greeting"), u"hello");
    // Nor does a later block replace them.
    std::vector<uint8_t> again = StrBytes(u"greeting again\n");
    fioFILE_MEM later;
    later.OpenBuffer(again.data(), static_cast<int32_t>(again.size()), fioFLAG_READ);
    // True again without a load: the block is wanted by name, but the table is no longer empty.
    EXPECT_TRUE(locLoadStringsBlock("strings_test.str", later));
    EXPECT_EQ(Text(table, "greeting"), u"hello");
    locSetLocalization(nullptr);
}

TEST(StringTable, EveryKeyIsFoundAfterLoadsAddsAndRemovals)
{
    // Keys of several loads and single adds share one index; each must be
    // found by its own text in any letter case.
    locSTRING_TABLE table;
    std::u16string first, second;
    for (int i = 0; i < 3000; ++i) {
        const std::string key = "Key_" + std::to_string(i);
        // Odd numbers go to the first file and even ones to the second, so the second load puts
        // its keys among those already indexed.
        std::u16string& file = i % 2 ? first : second;
        file += std::u16string(key.begin(), key.end()) + u" t" + std::u16string(key.begin(), key.end()) + u"\n";
    }
    ASSERT_EQ(Load(table, StrBytes(first)), locLOAD_OK);
    // Single adds between the two loads, so the index has to take both ways of growing in turn.
    for (int i = 3000; i < 3500; ++i)
        table.AddString(u"added", ("key_" + std::to_string(i)).c_str());
    ASSERT_EQ(Load(table, StrBytes(second)), locLOAD_OK);
    // Key 7 came with the first load. Removing it moves the numbers of the texts after it, and
    // each of those keys must still lead to its own text.
    table.RemoveString("KEY_7");
    for (int i = 0; i < 3500; ++i) {
        const std::string key = "KEY_" + std::to_string(i);
        const std::string stored = "Key_" + std::to_string(i);
        // Key_5 must give "tKey_5", spelled as in the file, although it is asked for as KEY_5. The
        // removed key 7 gives the empty text.
        const std::u16string expected = i == 7      ? u""
                                        : i >= 3000 ? u"added"
                                                    : u"t" + std::u16string(stored.begin(), stored.end());
        ASSERT_EQ(Text(table, key.c_str()), expected) << key;
    }
}

TEST(StringTable, LookupsAfterEachChangeMatchAPlainMapOfTheKeys)
{
    // Every change of the index (a load, an add, a removal, a reset) comes
    // between two rounds of lookups; each round asks every key ever used,
    // in other letter cases, of lengths on both sides of 8 and 16 bytes,
    // and the answers are those of a plain map of the folded keys.
    const auto fold = [](std::string key) {
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return key;
    };
    const auto shout = [](std::string key) {
        for (char& c : key)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return key;
    };
    // Widens one char at a time, with no UTF-8 decoding. Stored and expected texts both come from
    // here, so bytes above 127 agree on both sides.
    const auto wide = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
    // Lengths 0 to 18, the characters next to the capitals, bytes above 127.
    std::vector<std::string> keys = {"",
                                     "a",
                                     "ab",
                                     "Abcdefg",
                                     "ABCDEFGH",
                                     "abcdefghi",
                                     "Menu_Item_Label_",
                                     "Menu_Item_Label_0",
                                     "Menu_Item_Label_01",
                                     "[at]@Z_`z{",
                                     "\xC4\xD6_key",
                                     "\xE4\xD6_key"};
    // Twelve fixed keys come before these, so Key_0 has index 12 and the last key has index 311.
    // The ranges and steps below are indexes into this list.
    for (int i = 0; i < 300; ++i)
        keys.push_back("Key_" + std::to_string(i * 37));

    locSTRING_TABLE table;
    std::map<std::string, std::u16string> expected;
    const auto check = [&](const char* after) {
        for (const std::string& key : keys) {
            const auto it = expected.find(fold(key));
            const std::u16string want = it == expected.end() ? u"" : it->second;
            // Asks for the key as written, in small letters and in capitals; all three must give
            // the same text.
            for (const std::string& asked : {key, fold(key), shout(key)})
                ASSERT_EQ(Text(table, asked.c_str()), want) << "after " << after << ": " << asked;
        }
    };
    // Loads keys first to last - 1 as one file and records the same change in the map.
    const auto load = [&](int first, int last, const char* text) {
        std::u16string file;
        for (int i = first; i < last; ++i) {
            const std::string& key = keys[static_cast<size_t>(i)];
            // The cast matters where char is signed: a byte above 127 would be negative and never
            // reach 0x80.
            if (key.empty() || static_cast<unsigned char>(key[0]) >= 0x80)
                continue;
            file += wide(key) + u" \"" + wide(text) + u"\"\r\n";
            // emplace leaves a key that is present alone, which is the table's own rule that the
            // first plain text wins.
            expected.emplace(fold(key), wide(text));
        }
        ASSERT_EQ(Load(table, StrBytes(file)), locLOAD_OK);
    };
    expected[""] = u"";
    // Keys with bytes above 127 (which a file's keys never start with) come
    // by AddString: 0xC4 and 0xE4 differ only in the capitals' case bit, so
    // folding either would make them one key.
    for (const std::string key : {"\xC4\xD6_key", "\xE4\xD6_key"}) {
        ASSERT_NE(table.AddString(wide("high " + key).c_str(), key.c_str()), 0);
        expected.emplace(key, wide("high " + key));
    }

    check("the start");
    load(0, 150, "first");
    check("the first load");
    // Indexes 100 to 148 came with the first load, so those adds are refused with 0 and the map
    // stays as it is. From 151 on the keys are new.
    for (int i = 100; i < 200; i += 3) {
        const std::string& key = keys[static_cast<size_t>(i)];
        if (table.AddString(wide("added " + key).c_str(), shout(key).c_str()) != 0)
            expected.emplace(fold(key), wide("added " + key));
    }
    check("adds");
    // Some of these keys were never stored, such as index 204, so removing an absent key is
    // covered too and must change nothing.
    for (int i = 1; i < 250; i += 7) {
        table.RemoveString(shout(keys[static_cast<size_t>(i)]).c_str());
        expected.erase(fold(keys[static_cast<size_t>(i)]));
    }
    check("removals");
    // Index 120 was removed above and now gets "second", while 121 still has "first". Index 311
    // lies outside each load, so that key is asked for in every round without ever being stored.
    load(120, 311, "second");
    check("the second load");
    table.Reset();
    // A reset leaves the empty key in place, so the map starts again with that entry and not with
    // none.
    expected = {{"", u""}};
    check("a reset");
    load(50, 90, "third");
    check("a load after the reset");
}
