// The scene's script section on file (chunk 542): through a scene save and
// load, and its absence when the scene has none.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_scene_script.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "tests/obj/obj_load_files.h"

namespace {

using objtest::BYTES;
using objtest::LOAD_FILE;

// Installs the section's chunk handlers for the length of one test and clears both slots on the
// way out. They are registered through free functions, so without the destructor they would stay
// in place for later tests in the same process; it also runs when a failed ASSERT returns early.
struct SCENE_SCRIPT_HOOKS {
    SCENE_SCRIPT_HOOKS() { objInstallSceneScriptChunk(); }
    ~SCENE_SCRIPT_HOOKS()
    {
        objSetChunkReader(objCHUNK_SCENE_SCRIPT, true, nullptr);
        objSetChunkWriter(objCHUNK_SCENE_SCRIPT, true, nullptr);
    }
};

TEST(ObjSceneScript, SaveAndLoadCarryTheSection)
{
    SCENE_SCRIPT_HOOKS hooks;
    objSCENE source;
    psLOADER loader;
    source.params = loader.ParseText(dsSTRING("start_pos = [ { pos = [1 2 3]; dir = [0 0 1] } ]\n"
                                              "script_containers = [ { name = \"c\"; script = \"$crate\" } ]\n"),
                                     "params", "", "mem");
    ASSERT_FALSE(source.params.IsNull()) << loader.GetError().CStr();
    int saved = 0;
    const BYTES bytes = objtest::SavedBytes([&] { return source.Save(); }, &saved);
    EXPECT_EQ(saved, 1);

    objSCENE copy;
    {
        // Load takes no file argument, so the LOAD_FILE object has to be alive during the call.
        // The braces end it before the values are checked, so the loaded params are read without
        // it.
        LOAD_FILE file(bytes);
        EXPECT_EQ(copy.Load(), 1);
    }
    ASSERT_FALSE(copy.params.IsNull());
    const psARRAY positions = copy.params.GetArray("start_pos");
    ASSERT_EQ(positions.Count(), 1);
    const m3dV zero{0.0f, 0.0f, 0.0f};
    EXPECT_FLOAT_EQ(positions.GetSection(0).GetVectorDef("pos", zero).y, 2.0f);
    const psARRAY containers = copy.params.GetArray("script_containers");
    ASSERT_EQ(containers.Count(), 1);
    EXPECT_STREQ(containers.GetSection(0).GetStringDef("script", dsSTRING()).CStr(), "$crate");
}

TEST(ObjSceneScript, ASceneWithoutASectionWritesNoChunk)
{
    // The handlers are installed although no chunk is expected, so that the count of 0 below comes
    // from the null params and not from a missing writer.
    SCENE_SCRIPT_HOOKS hooks;
    objSCENE source;
    const BYTES bytes = objtest::SavedBytes([&] { return source.Save(); });
    const std::vector<int> ids = objtest::TopLevelIds(bytes);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), int(objCHUNK_SCENE_SCRIPT)), 0);
    objSCENE copy;
    {
        LOAD_FILE file(bytes);
        EXPECT_EQ(copy.Load(), 1);
    }
    EXPECT_TRUE(copy.params.IsNull());
}

}   // namespace
