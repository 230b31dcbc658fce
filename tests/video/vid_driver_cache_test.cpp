// The OpenGL driver's shader cache: in the cache folder when it has room,
// off (said in one line) when it is short or missing, and the user's own
// setting left alone.
#include "engine/video/vid_driver_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/error_capture.h"

namespace {

// Saved values are matched to these names by index, so the order must not change between SetUp and
// TearDown.
const char* const kNames[] = {"MESA_SHADER_CACHE_DIR", "MESA_SHADER_CACHE_DISABLE"};

// Takes both variables out of the process environment for each test and puts them back afterwards,
// so a setting of the shell running the tests neither sways the results nor gets lost.
class DriverCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // The marker keeps "was not set" apart from "set but empty", which TearDown must
            // restore differently.
            m_saved.push_back(value ? std::string(value) : std::string("\x01"));
            unsetenv(name);
        }
    }
    void TearDown() override
    {
        for (size_t i = 0; i < m_saved.size(); ++i) {
            if (m_saved[i] == "\x01")
                unsetenv(kNames[i]);
            else
                setenv(kNames[i], m_saved[i].c_str(), 1);
        }
    }
    static std::string Env(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? value : "(unset)";
    }

private:
    std::vector<std::string> m_saved;
};

}   // namespace

// The limit itself is enough room; one byte less is not, and is reported as 63 MB because the
// figure is rounded down. A negative size is reported as 0 MB. The folder may come with or without
// its trailing slash.
TEST_F(DriverCache, GoesIntoTheCacheFolderOnlyWithRoomThere)
{
    const struct {
        const char* folder;
        int64_t freeBytes;
        const char* dir;
        const char* off;
        const char* said;   // null: nothing
    } cases[] = {
        {"/cache/torvexion/", vidDRIVER_CACHE_MIN_FREE, "/cache/torvexion/gl_shaders", "(unset)", nullptr},
        {"/cache/torvexion", int64_t(1) << 40, "/cache/torvexion/gl_shaders", "(unset)", nullptr},
        {"/cache/torvexion/", vidDRIVER_CACHE_MIN_FREE - 1, "(unset)", "true",
         "the cache folder /cache/torvexion/ has 63 MB free, less than 64: the OpenGL driver's shader cache is off\n"},
        {"/cache/torvexion/", 0, "(unset)", "true",
         "the cache folder /cache/torvexion/ has 0 MB free, less than 64: the OpenGL driver's shader cache is off\n"},
        {"/cache/torvexion/", -1, "(unset)", "true",
         "the cache folder /cache/torvexion/ has 0 MB free, less than 64: the OpenGL driver's shader cache is off\n"},
        {nullptr, int64_t(1) << 40, "(unset)", "true",
         "there is no cache folder: the OpenGL driver's shader cache is off\n"},
    };
    for (const auto& c : cases) {
        // The case before left one of the variables set, which would now pass for the user's own
        // setting and stop the call from doing anything.
        for (const char* name : kNames)
            unsetenv(name);
        // A fresh capture for each case, made before the call, holds that case's lines alone.
        tvxtest::ERROR_CAPTURE errors;
        vidPrepareDriverCacheIn(c.folder, c.freeBytes);
        const std::string where = std::string(c.folder ? c.folder : "(none)") + " " + std::to_string(c.freeBytes);
        EXPECT_EQ(Env("MESA_SHADER_CACHE_DIR"), c.dir) << where;
        EXPECT_EQ(Env("MESA_SHADER_CACHE_DISABLE"), c.off) << where;
        EXPECT_EQ(errors.Lines(), c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{}) << where;
    }
}

TEST_F(DriverCache, TheUsersOwnSettingIsLeftAlone)
{
    setenv("MESA_SHADER_CACHE_DIR", "/mine", 1);
    tvxtest::ERROR_CAPTURE errors;
    // With 0 bytes free the cache would be switched off and a line printed, had the user set
    // nothing.
    vidPrepareDriverCacheIn("/cache/torvexion/", 0);
    EXPECT_EQ(Env("MESA_SHADER_CACHE_DIR"), "/mine");
    EXPECT_EQ(Env("MESA_SHADER_CACHE_DISABLE"), "(unset)");
    unsetenv("MESA_SHADER_CACHE_DIR");
    // Even "false" counts as the user's setting: being set matters, not the value.
    setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);
    vidPrepareDriverCacheIn("/cache/torvexion/", 0);
    EXPECT_EQ(Env("MESA_SHADER_CACHE_DIR"), "(unset)");
    EXPECT_EQ(Env("MESA_SHADER_CACHE_DISABLE"), "false");
    EXPECT_TRUE(errors.Lines().empty());
}
