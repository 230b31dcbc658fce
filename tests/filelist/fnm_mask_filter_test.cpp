/*
 * Checks which names a filter mask lets through, and that a filter can be set anew, copied and
 * given very long words. A name is accepted when at least one included pattern matches and no
 * excluded one does; '|' separates patterns and each '~' switches between including and excluding.
 * The table runs each row on a fresh filter, while the next test reuses one to show that nothing
 * of the old mask remains.
 */
#include "engine/filelist/fnm_mask_filter.h"

#include <gtest/gtest.h>

struct MASK_CASE {
    const char* mask;
    bool caseSensitive;
    const char* name;
    bool accepted;
};

TEST(fnmMASK_FILTER, AcceptsTable)
{
    // In sfx_*_loop*.wav~*_old* the name sfx_gun_old_loop.wav fits the first pattern, by its
    // start, its end and the word _loop between them, and is then refused because _old occurs in
    // it.
    const MASK_CASE cases[] = {
        {"", false, "anything", true},
        {"*", false, "anything", true},
        {"*", false, "", true},
        {"*.txt", false, "a.txt", true},
        {"*.txt", false, ".txt", true},
        {"*.txt", false, "a.txt.bak", false},
        {"*.txt", false, "txt", false},
        {"abc", false, "abc", true},
        {"abc", false, "ABC", true},
        {"abc", true, "ABC", false},
        {"abc", false, "abcd", false},
        {"abc*", false, "abcdef", true},
        {"abc*", false, "xabc", false},
        {"*.txt|*.bak", false, "x.bak", true},
        {"*.txt|*.bak", false, "x.txt", true},
        {"*.txt|*.bak", false, "x.doc", false},
        {"*~*.bak", false, "x.doc", true},
        {"*~*.bak", false, "x.bak", false},
        {"~*.bak", false, "x.doc", true},
        {"~*.bak", false, "x.bak", false},
        {"*.txt~", false, "x.txt", false},   // empty exclusion matches everything
        {"|*.txt", false, "x.doc", true},    // empty alternative matches everything
        {"*.txt|", false, "x.doc", true},
        {"a~b~c", false, "a", true},
        {"a~b~c", false, "c", true},
        {"a~b~c", false, "b", false},
        {"a*b*c*d*e*f*g", false, "abcdexg", true},   // 'f' is past the fourth inner word
        {"a*b*c*d*e*f*g", false, "abcdxg", false},
        {"*ab*ab*", false, "xabyab", true},
        {"*ab*ab*", false, "xaby", false},
        {"*ab*ab*", false, "xabab", true},
        {"a*bc*d", false, "abcd", true},
        {"a*bc*d", false, "abd", false},
        {"a*b*b", false, "ab", false},   // suffix and inner word may not share characters
        {"*.TXT", false, "x.txt", true},
        {"*.TXT", false, "X.Txt", true},
        {"*.TXT", true, "x.txt", false},
        {"*.TXT", true, "x.TXT", true},
        {"sfx_*_loop*.wav~*_old*", false, "SFX_gun_loop2.wav", true},
        {"sfx_*_loop*.wav~*_old*", false, "sfx_gun_old_loop.wav", false},
    };
    for (const MASK_CASE& c : cases) {
        fnmMASK_FILTER f;
        f.Set(c.mask, c.caseSensitive);
        EXPECT_EQ(f.Accepts(c.name), c.accepted)
            << "mask '" << c.mask << "' name '" << c.name << "' case " << c.caseSensitive;
    }
}

TEST(fnmMASK_FILTER, SetReplacesThePreviousMask)
{
    fnmMASK_FILTER f;
    f.Set("*.txt~a*", false);
    EXPECT_EQ(f.GetIncludeCount(), 1);
    EXPECT_EQ(f.GetExcludeCount(), 1);
    EXPECT_FALSE(f.Accepts("b.doc"));
    f.Set("*.doc", false);
    EXPECT_EQ(f.GetExcludeCount(), 0);
    EXPECT_TRUE(f.Accepts("a.doc"));
    EXPECT_FALSE(f.Accepts("a.txt"));
    f.Set("", false);
    EXPECT_TRUE(f.Accepts("a.txt"));
    f.Set(nullptr, false);
    // A null mask accepts everything, even a null name.
    EXPECT_TRUE(f.Accepts(nullptr));

    // A copy owns its own patterns.
    f.Set("*.wav", false);
    fnmMASK_FILTER copy = f;
    f.Set("*.ogg", false);
    // The capitals show that the copy took over the ignoring of case along with the patterns.
    EXPECT_TRUE(copy.Accepts("x.WAV"));
    EXPECT_FALSE(copy.Accepts("x.ogg"));
}

TEST(fnmMASK_FILTER, LongWordsAreHandledSafely)
{
    // 70000 is past 65535, so a word length held in 16 bits would wrap to 4464; the doubled word
    // matches with the '*' standing for nothing.
    std::string word(70000, 'q');
    std::string mask = word + "*" + word;
    fnmMASK_FILTER f;
    f.Set(mask.c_str(), true);
    EXPECT_FALSE(f.Accepts("q"));
    EXPECT_TRUE(f.Accepts((word + word).c_str()));
}
