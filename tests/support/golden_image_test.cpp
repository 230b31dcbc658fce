/*
 * Runs the golden comparison on small generated images to pin its limits, its failure messages and
 * its update mode. The fixture gives each test a fresh folder and clears TVX_UPDATE_GOLDEN,
 * because MatchesGoldenIn reads that variable on every call and would write instead of compare.
 * Mismatches leave their images in golden_out below the working folder, which the fixture does not
 * remove.
 */
#include "tests/support/golden_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// A folder of goldens of its own, removed afterwards.
class GoldenImageTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array, and it holds the
        // real folder name only after the call.
        char pattern[] = "/tmp/tvx_golden_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        unsetenv("TVX_UPDATE_GOLDEN");
    }
    void TearDown() override
    {
        unsetenv("TVX_UPDATE_GOLDEN");
        fs::remove_all(m_folder);
    }
    // A 100 x 100 golden of gradients, written under `name`.
    tvxtest::IMAGE WriteGolden(const std::string& name)
    {
        tvxtest::IMAGE golden(100, 100);
        // Red and green stop at 198 and blue stays 64, so the small additions in the tests never
        // carry into the next channel.
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 100; ++x)
                golden.At(x, y) = 0xFF000000u | uint32_t(x * 2) << 16 | uint32_t(y * 2) << 8 | 0x40;
        EXPECT_TRUE(tvxtest::WriteImagePng(m_folder / (name + ".png"), golden));
        return golden;
    }
    fs::path m_folder;
};

TEST_F(GoldenImageTest, PixelsPassWithinThreeOfEachChannelAndImagesWithinHalfAPercentOfPixels)
{
    const tvxtest::IMAGE golden = WriteGolden("gradient");
    struct CASE {
        const char* what;
        int changed;   // pixels changed (of 10,000)
        uint32_t (*change)(uint32_t);
        bool matches;
    };
    // The pixel limit is 0.005 * 10,000 = 50, so 50 wrong pixels pass and 60 fail. The XOR turns
    // blue 64 into 191, which puts a changed pixel out of tolerance even where inverted red lands
    // close to the old value.
    const CASE cases[] = {
        {"unchanged", 0, [](uint32_t p) { return p; }, true},
        {"every pixel's red off by 3", 10000, [](uint32_t p) { return p + 0x030000u; }, true},
        {"every pixel's blue off by 4", 10000, [](uint32_t p) { return p + 4u; }, false},
        {"alpha off by 4 in every pixel", 10000, [](uint32_t p) { return p - 0x04000000u; }, false},
        {"0.5 % of the pixels wrong", 50, [](uint32_t p) { return p ^ 0x00FF00FFu; }, true},
        {"0.6 % of the pixels wrong", 60, [](uint32_t p) { return p ^ 0x00FF00FFu; }, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        tvxtest::IMAGE got = golden;
        // Spreads the changes without hitting a pixel twice: 50 changes step by 200, 60 by 166.
        // With 0 changes the body never runs, so nothing is divided by zero.
        for (int i = 0; i < c.changed; ++i)
            got.pixels[size_t(i) * (got.pixels.size() / size_t(c.changed))] =
                c.change(got.pixels[size_t(i) * (got.pixels.size() / size_t(c.changed))]);
        EXPECT_EQ(bool(tvxtest::MatchesGoldenIn(m_folder, "gradient", got)), c.matches);
    }
}

TEST_F(GoldenImageTest, ASizeMismatchOrAMissingGoldenFailsAndAFailureWritesWhatItGot)
{
    const tvxtest::IMAGE golden = WriteGolden("gradient");
    tvxtest::IMAGE smaller(99, 100, 0xFF000000u);
    const testing::AssertionResult size = tvxtest::MatchesGoldenIn(m_folder, "gradient", smaller);
    EXPECT_FALSE(size);
    EXPECT_NE(std::string(size.message()).find("99 x 100, the golden 100 x 100"), std::string::npos) << size.message();

    const testing::AssertionResult missing = tvxtest::MatchesGoldenIn(m_folder, "no_such_golden", golden);
    EXPECT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find("no golden"), std::string::npos) << missing.message();

    // A difference: the image got and the difference image are written and
    // named; the difference marks the pixels that are off.
    tvxtest::IMAGE got = golden;
    // The golden's red is at least 100 here, so all 5,000 blackened pixels fail, far above the 50
    // allowed.
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 50; x < 100; ++x)
            got.At(x, y) = 0xFF000000u;
    const testing::AssertionResult differs = tvxtest::MatchesGoldenIn(m_folder, "gradient", got);
    EXPECT_FALSE(differs);
    const fs::path gotPath = fs::absolute("golden_out") / "gradient.got.png";
    const fs::path differencePath = fs::absolute("golden_out") / "gradient.diff.png";
    EXPECT_NE(std::string(differs.message()).find(gotPath.string()), std::string::npos) << differs.message();
    EXPECT_NE(std::string(differs.message()).find(differencePath.string()), std::string::npos) << differs.message();
    tvxtest::IMAGE readBack, difference;
    ASSERT_TRUE(tvxtest::ReadImagePng(gotPath, readBack));
    EXPECT_EQ(readBack.pixels, got.pixels);
    ASSERT_TRUE(tvxtest::ReadImagePng(differencePath, difference));
    // Blue 0x40 shifted right by two is 0x10.
    EXPECT_EQ(difference.At(0, 0), 0xFF000010u);   // matches: the golden dimmed
    EXPECT_EQ(difference.At(99, 99), 0xFFFF00FFu);
}

TEST_F(GoldenImageTest, UpdateWritesTheGoldenThatLaterRunsMatch)
{
    tvxtest::IMAGE image(4, 3);
    // Blue reaches 11 * 20 = 220 and stays within its byte; alpha 0x80 shows whether transparency
    // survives the PNG.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = 0x80000000u | uint32_t(i * 20);
    setenv("TVX_UPDATE_GOLDEN", "1", 1);
    EXPECT_TRUE(tvxtest::MatchesGoldenIn(m_folder, "written", image));
    // Left set, the last check would rewrite the golden and succeed without comparing.
    unsetenv("TVX_UPDATE_GOLDEN");
    tvxtest::IMAGE back;
    ASSERT_TRUE(tvxtest::ReadImagePng(m_folder / "written.png", back));
    EXPECT_EQ(back.pixels, image.pixels);   // alpha kept
    EXPECT_TRUE(tvxtest::MatchesGoldenIn(m_folder, "written", image));
}

}   // namespace
