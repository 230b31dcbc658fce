/*
 * Drives the content-package system against a fake pack service whose packs are real folders under
 * the temporary directory. Each test builds its folders, hands them to the service, and turns the
 * system's update loop until it rests. It then checks the packs, strings and textures that arrived
 * and how often the service was asked to enumerate or mount. The service's state is the link
 * between the two sides: the fake sets it in answer to calls, and a test sets it directly to
 * announce changed content.
 */
#include "engine/level/gs_package_sys.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/picture/pct_convert.h"
#include "engine/picture/pct_file.h"
#include "engine/picture/pct_picture.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "platform/plt_content_packs.h"
#include "tests/level/loc_test_support.h"

namespace fs = std::filesystem;

namespace {

// A content-package service over folders of this machine: an enumeration
// finishes at once, a mount is ready at once (or fails for an empty
// folder), a release finishes the mount.
class FAKE_PACKS : public pltCONTENT_PACKS {
public:
    int GetState() override { return state; }
    bool StartEnumeration(int) override
    {
        // The counter lets a test tell a new enumeration from a result that was kept.
        ++enumerations;
        state = pltCONTENT_ENUMERATED;
        return true;
    }
    int GetPackCount() override { return static_cast<int>(folders.size()); }
    std::string MountPack(int index, int purpose) override
    {
        // Counted before the checks, so a failed mount counts as well. `purpose` is used directly
        // as an index and has to be 0 or 1.
        ++mounts[purpose];
        if (index < 0 || index >= GetPackCount() || folders[static_cast<size_t>(index)].empty()) {
            state = pltCONTENT_MOUNT_FAILED;
            return std::string();
        }
        state = pltCONTENT_MOUNT_READY;
        return folders[static_cast<size_t>(index)];
    }
    void ReleaseMount(const std::string& name, int purpose) override
    {
        // Name and purpose are joined into one string, so releasing "dlc1" for purpose 0 is
        // recorded as "dlc1/0".
        released.push_back(name + "/" + std::to_string(purpose));
        state = pltCONTENT_MOUNT_DONE;
    }

    std::vector<std::string> folders;
    std::vector<std::string> released;
    int state = 0;
    int enumerations = 0;
    int mounts[2] = {0, 0};
};

class PackageSystem : public loctest::CONFIG_FIXTURE {
protected:
    void SetUp() override
    {
        loctest::CONFIG_FIXTURE::SetUp();
        pctInitFormats();
        // The process id keeps test processes that run at the same time out of each other's
        // folders. What an earlier run with the same id left behind is removed next.
        m_root = fs::temp_directory_path() / ("tvx_packs_" + std::to_string(getpid()));
        fs::remove_all(m_root);
        locSetLocalization(&m_strings);
        txmSetManager(&m_textures);
    }
    void TearDown() override
    {
        // Both globals point at members of this fixture, so they are cleared before those members
        // are destroyed.
        txmSetManager(nullptr);
        locSetLocalization(nullptr);
        fs::remove_all(m_root);
        loctest::CONFIG_FIXTURE::TearDown();
    }

    // A pack folder with its description text (none when empty), its
    // strings and the pictures of the named textures.
    std::string MakePack(const std::string& name, const std::string& description, const std::u16string& strings = u"",
                         const std::vector<std::string>& pictures = {})
    {
        const fs::path folder = m_root / name;
        fs::create_directories(folder / "texts");
        fs::create_directories(folder / "textures");
        if (!description.empty())
            std::ofstream(folder / "gs_pkg_desc.cls") << description;
        if (!strings.empty()) {
            const std::vector<uint8_t> bytes = loctest::StrBytes(strings);
            std::ofstream(folder / "texts" / "strings_english.str", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        // Only the names given here get a picture file. A texture that the description lists but
        // this list omits is how a test makes a missing picture.
        for (const std::string& picture : pictures) {
            pctPICTURE* image = pctPICTURE::CreateWithFormat(0, 4, 4, 1);
            EXPECT_NE(image, nullptr);
            // The pixels are set before saving so that the file does not depend on what the new
            // picture's memory held.
            std::memset(image->images[0], 0, size_t(pctPICTURE::ImageSize(image)));
            EXPECT_TRUE(pctSavePicture((folder / "textures" / (picture + ".pct")).c_str(), image));
            pctPICTURE::Delete(image);
        }
        return folder.string();
    }

    // Maps get the keys m0, m1 and so on in the order given, and textures become one array: "a"
    // and "b" give immediate = ["a", "b"]. Names are not escaped, so they must not contain quotes.
    static std::string Description(const char* name, const std::vector<std::string>& maps,
                                   const std::vector<std::string>& textures = {})
    {
        std::string text = std::string("gs_pkg_desc = {\n  name = \"") + name + "\"\n  maps = {\n    multiplayer = {\n";
        for (size_t i = 0; i < maps.size(); ++i)
            text += "      m" + std::to_string(i) + " = \"" + maps[i] + "\"\n";
        text += "    }\n  }\n  textures = {\n    immediate = [";
        for (size_t i = 0; i < textures.size(); ++i)
            text += (i ? ", \"" : "\"") + textures[i] + "\"";
        text += "]\n  }\n}\n";
        return text;
    }

    // Updates (and the main loop's texture load) until the system is idle
    // with nothing pending; at most `limit` turns.
    static void RunUntilIdle(gsPACKAGE_SYS& system, int limit = 50)
    {
        for (int i = 0; i < limit; ++i) {
            // Update comes before the test for rest. A system at rest learns of a changed service
            // state only here, so testing first would return at once and miss it.
            system.Update();
            if (system.HasPendingWork())
                system.LoadMenuTextures();
            // IsBusy alone is not taken as rest: work that is requested but not yet started, or a
            // cleanup still pending, also keeps the loop going.
            const uint32_t busy = gsPACKAGE_SYS::ENUMERATION_RUNNING | gsPACKAGE_SYS::ENUMERATION_REQUESTED |
                                  gsPACKAGE_SYS::TEXTURES_REQUESTED | gsPACKAGE_SYS::SMALL_CLEANUP_PENDING;
            if (!system.IsBusy() && !(system.GetFlags() & busy))
                return;
        }
        ADD_FAILURE() << "the package system did not come to rest";
    }

    fs::path m_root;
    locSTRING_TABLE m_strings;
    txmMANAGER m_textures;
};

}   // namespace

TEST_F(PackageSystem, MapsAreFoundInTheFirstPackThatListsThem)
{
    FAKE_PACKS service;
    service.folders = {MakePack("a", Description("first", {"mp_shared", "mp_only_a"})),
                       MakePack("broken", "gs_pkg_desc = { name = "),
                       MakePack("b", Description("second", {"mp_shared", "mp_only_b"}))};
    // The service is declared before the system that refers to it, so it is destroyed after it.
    gsPACKAGE_SYS system(service);
    // Before any enumeration no pack is known, so even a map that a folder lists is not found.
    EXPECT_EQ(system.FindPackFolder("mp_shared.lg"), "");
    system.OnLevelStarted();
    RunUntilIdle(system);

    // The pack whose description does not parse is skipped.
    ASSERT_EQ(system.GetPackCount(), 2);
    EXPECT_EQ(system.GetPackName(0), "first");
    EXPECT_EQ(system.GetPackName(1), "second");
    // Taken after the enumeration, so the check below counts just the mounts made by the lookups.
    const int mapMounts = service.mounts[pltCONTENT_MOUNT_FOR_MAP];
    EXPECT_EQ(system.FindPackFolder("mp_shared.lg"), (service.folders[0] + "\\").c_str());
    // The second pack is the service's third folder, so a pack has to keep its service index and
    // not its place in the list. The name also matches without the ".lg" ending.
    EXPECT_EQ(system.FindPackFolder("mp_only_b"), (service.folders[2] + "\\").c_str());
    EXPECT_EQ(system.FindPackFolder("mp_absent.lg"), "");
    // Each of the two maps found mounts its pack once, and the absent map mounts nothing.
    EXPECT_EQ(service.mounts[pltCONTENT_MOUNT_FOR_MAP], mapMounts + 2);
    // Only the part before the colon is the mount's name; the rest of the path is dropped.
    system.ReleasePackFolder("dlc1:\\maps\\");
    EXPECT_EQ(service.released.back(), "dlc1/0");
}

TEST_F(PackageSystem, OnlyTheFirstLevelStartEnumeratesAndLoadsMenuTextures)
{
    FAKE_PACKS service;
    service.folders = {MakePack("a", Description("first", {"mp_a"}, {"pack_logo", "pack_map_small", "pack_missing"}),
                                u"pack_title \"From the pack\"\nshared pack_text\n", {"pack_logo", "pack_map_small"})};
    // The text comes first and the key second. The key is there before the pack's strings load,
    // which sets up the clash checked below.
    m_strings.AddString(u"game_text", "shared");
    gsPACKAGE_SYS system(service);
    // Updates alone must not enumerate; the first level start is what asks for it.
    RunUntilIdle(system);
    EXPECT_EQ(service.enumerations, 0);

    system.OnLevelStarted();
    RunUntilIdle(system);
    EXPECT_EQ(service.enumerations, 1);
    const int mounts = service.mounts[pltCONTENT_MOUNT_FOR_READING];
    EXPECT_EQ(mounts, 2);   // the description, then the textures

    // The pack's strings joined the table; keys it had keep their texts.
    EXPECT_EQ(loctest::Text(m_strings, "pack_title"), u"From the pack");
    EXPECT_EQ(loctest::Text(m_strings, "shared"), u"game_text");

    // After the pass, "_small" textures lost the fixed flag, others kept it;
    // the texture whose picture is missing was dropped from the pack.
    txmTEXTURE* logo = m_textures.FindTexture("pack_logo");
    txmTEXTURE* small = m_textures.FindTexture("pack_map_small");
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(logo->flags & txmFLAG_LOADED);
    EXPECT_TRUE(logo->flags & txmFLAG_FIXED_DROP);
    EXPECT_FALSE(small->flags & txmFLAG_FIXED_DROP);
    // Three textures were listed and two have pictures.
    EXPECT_EQ(system.GetPackTextureCount(0), 2);

    system.OnLevelStarted();
    RunUntilIdle(system);
    EXPECT_EQ(service.enumerations, 1);
    // The second level start mounts nothing for reading either, so the count is still the 2 taken
    // above.
    EXPECT_EQ(service.mounts[pltCONTENT_MOUNT_FOR_READING], mounts);
}

TEST_F(PackageSystem, ContentChangesEnumerateAgainAndNoPacksEndTheEnumeration)
{
    FAKE_PACKS service;
    gsPACKAGE_SYS system(service);
    system.OnLevelStarted();
    RunUntilIdle(system);
    EXPECT_EQ(service.enumerations, 1);
    EXPECT_EQ(system.GetPackCount(), 0);

    service.folders = {MakePack("late", Description("late", {"mp_late"}))};
    // Changed content is enough to enumerate again; no further level start is needed.
    service.state = pltCONTENT_CHANGED;
    RunUntilIdle(system);
    EXPECT_EQ(service.enumerations, 2);
    ASSERT_EQ(system.GetPackCount(), 1);
    EXPECT_EQ(system.GetPackName(0), "late");

    // A pack that cannot be mounted ends the pass with what was read.
    service.folders.insert(service.folders.begin(), std::string());
    service.state = pltCONTENT_CHANGED;
    RunUntilIdle(system);
    // The empty folder at index 0 fails to mount, so "late", now at index 1, is not reached. It is
    // gone from the list as well, because a new enumeration does not keep the packs of the one
    // before. A description that does not parse costs only its own pack.
    EXPECT_EQ(system.GetPackCount(), 0);
}
