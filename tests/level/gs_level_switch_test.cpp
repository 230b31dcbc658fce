// The level switch tells the shader cache and the sound system of the new
// level, whether or not its scene then loads; a level path that climbs out
// of the folder it is read against is refused.
#include "engine/level/gs_level_switch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/level/gs_level.h"
#include "engine/obj/obj_scene.h"
#include "engine/sound/snd_system.h"
#include "engine/video/vid_sdr_cache.h"

namespace {

class LEVEL_SOUND final : public snd::SYSTEM {
public:
    bool QueryData(const char* name) override
    {
        level = name;
        return true;
    }
    std::string level;
};

TEST(LevelSwitch, TheShaderCacheAndTheSoundSystemTakeTheNewLevel)
{
    vid_sdrCACHE shaders;
    vidSetShaderCache(&shaders);
    LEVEL_SOUND sound;
    snd::SetSystem(&sound);
    objSCENE scene;
    dsSTRING reason;
    // No such level file: the switch fails with its reason, the level is
    // announced all the same.
    EXPECT_FALSE(gsLevelSwitchPackages("/nowhere/SCENES/moon_base.lg", "", scene, reason));
    EXPECT_FALSE(reason.IsEmpty());
    EXPECT_STREQ(shaders.GetLevelName().CStr(), "moon_base");
    EXPECT_EQ(sound.level, "moon_base");
    EXPECT_STREQ(gsCurrentLevelName(), "moon_base");
    snd::SetSystem(nullptr);
    vidSetShaderCache(nullptr);
}

TEST(LevelSwitch, APathThatClimbsOutIsRefused)
{
    const struct {
        const char* path;
        bool out;
    } cases[] = {
        {"demo", false},
        {"SCENES/demo.lg", false},
        {"/data/SCENES/demo.lg", false},
        {"a/..b/c.lg", false},
        {"a/b../c.lg", false},
        {".../x.lg", false},
        {"../x.lg", true},
        {"a/../b.lg", true},
        {"a\\..\\b.lg", true},
        {"..", true},
        {"a/..", true},
        {"../../../../elsewhere/x.lg", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gsLevelPathClimbsOut(c.path), c.out) << c.path;
    // A level file that is there is not read through such a path.
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("tvx_level_climb_" + std::to_string(::getpid()));
    fs::create_directories(folder / "SCENES");
    FILE* file = std::fopen((folder / "x.lg").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("not empty", file);
    std::fclose(file);
    const std::string climbing = (folder / "SCENES" / ".." / "x.lg").string();
    EXPECT_TRUE(gsFindLevelFile(climbing.c_str(), "").IsEmpty());
    objSCENE scene;
    dsSTRING reason;
    EXPECT_FALSE(gsReadLevelGroup(climbing.c_str(), "", scene, &reason));
    EXPECT_NE(std::string(reason.CStr()).find("leaves the data folder"), std::string::npos) << reason.CStr();
    fs::remove_all(folder);
}

}   // namespace
