// The level switch tells the shader cache and the sound system of the new
// level, whether or not its scene then loads.
#include "engine/level/gs_level_switch.h"

#include <gtest/gtest.h>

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

}   // namespace
