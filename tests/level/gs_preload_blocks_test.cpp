// The preload block handlers: list blocks and the purge they start, list
// membership, "TexturesInfo" records, texture and template blocks, the
// file-cache kinds with their level scope, font movies, the physics hooks,
// and the purge of templates, textures and level-scoped cache entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fio_system.h"
#include "engine/level/gs_preload_hooks.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/level/lvl_template_library.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/picture/pct_file.h"
#include "engine/picture/pct_header.h"
#include "engine/picture/pct_picture.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/txm_manager.h"
#include "tests/support/data_runtime.h"

namespace {

using BYTES = std::vector<uint8_t>;

void PutU32(BYTES& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void PutName(BYTES& out, const std::string& name)
{
    PutU32(out, uint32_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

BYTES TextBytes(const std::string& text) { return BYTES(text.begin(), text.end()); }

// One "TexturesInfo" record: the name and seven ints counting up from `first`.
void InfoRecord(BYTES& out, const std::string& name, int32_t first)
{
    PutName(out, name);
    for (int i = 0; i < 7; ++i)
        PutU32(out, uint32_t(first + i));
}

// The bytes of a picture file of a w x h picture.
BYTES PictureBytes(int32_t w, int32_t h)
{
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(pctFindFormat("ARGB8888"), w, h);
    EXPECT_NE(picture, nullptr);
    std::memset(picture->images[0], 0x7F, size_t(pctPICTURE::ImageSize(picture)));
    fioFILE_MEM file;
    file.OpenWrite(0, fioFLAG_WRITE);
    EXPECT_TRUE(pctWritePicture(&file, picture));
    pctPICTURE::Delete(picture);
    return BYTES(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

// The bytes of a template file (with its texture list) holding a template
// with one empty object.
BYTES TemplateBytes(const char* name)
{
    objTEMPLATE tpl;
    tpl.name = name;
    m3dOBJECT* root = m3dOBJECT::Create();
    root->SetName(name);
    tpl.AdoptRoot(root);
    fioFILE_MEM file;
    file.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    objSetLoadFile(&file, false);
    EXPECT_NE(tpl.Save(true), 0);
    objSetLoadFile(nullptr, false);
    file.Close();
    return BYTES(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

// An empty package block of the file cache: no entries, items, data or names.
BYTES EmptyCacheBlock() { return BYTES(16, 0); }

// The manager with its list state reachable, counting its purges.
class TEST_PRELOAD : public gsPRELOAD_MNG {
public:
    void PurgeUnlisted() override
    {
        ++purges;
        if (runPurge)
            gsPRELOAD_MNG::PurgeUnlisted();
    }
    void SetInitial(bool initial) { m_initialList = initial ? 1 : 0; }
    bool SkipsNextPurge() const { return m_skipNextPurge != 0; }
    void SetSkipNextPurge(bool skip) { m_skipNextPurge = skip ? 1 : 0; }
    const psSECTION& List() const { return m_currentList; }
    void ClearList() { m_currentList.Release(); }

    int purges = 0;
    bool runPurge = true;
};

class PreloadBlocksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_level_preload"));
        pctInitFormats();
        psLoaderCreate();
        txmSetManager(&m_textures);
        objSetScene(&m_scene);
        fioSYSTEM::Get().Clear();
    }
    void TearDown() override
    {
        gsSetPreloadPhysicsHooks(gsPRELOAD_PHYSICS_HOOKS());
        fioSYSTEM::Get().Clear();
        objSetScene(nullptr);
        txmSetManager(nullptr);
        psLoaderDestroy();
    }

    // Hands the bytes to ProcessBlock as one block; `left` receives the
    // bytes the handler did not read.
    bool Block(const char* name, int kind, const BYTES& bytes, int32_t* left = nullptr)
    {
        BYTES copy = bytes;
        fioFILE_MEM file;
        file.OpenBuffer(copy.data(), int32_t(copy.size()), fioFLAG_READ);
        const bool ok = m_preload.ProcessBlock(name, kind, file);
        if (left)
            *left = file.GetBytesLeft();
        return ok;
    }
    // Makes `text` the current list through a non-initial list block that
    // starts no purge.
    void UseList(const std::string& text)
    {
        m_preload.SetSkipNextPurge(true);
        ASSERT_TRUE(Block("level_list", 0, TextBytes(text)));
    }
    static bool CacheHas(const char* name)
    {
        fioFILE* file = fioSYSTEM::Get().OpenFromRecords("", name, fioFLAG_READ);
        const bool found = file != nullptr || fioSYSTEM::Get().FindBlock(name) != nullptr;
        fioCloseFile(file);
        return found;
    }

    txmMANAGER m_textures;
    objSCENE m_scene;
    TEST_PRELOAD m_preload;
};

TEST_F(PreloadBlocksTest, ListMembershipFollowsTheKindsArray)
{
    EXPECT_TRUE(m_preload.IsListed("anything", 6));   // no list yet
    UseList("Textures = [\"rock\", \"Sky\"]\nTemplates = []\n");
    const struct {
        const char* name;
        int kind;
        bool listed;
    } cases[] = {
        {"rock", 6, true},   {"Sky", 6, true}, {"sky", 6, false},   // equal names only
        {"rock", 12, false},                                        // an empty array
        {"rock", 8, false},                                         // no array of that kind
        {"rock", 40, false},                                        // a kind without a name
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_preload.IsListed(c.name, c.kind), c.listed) << c.name << " " << c.kind;
}

TEST_F(PreloadBlocksTest, ListBlocksPurgeUnlessInitialOrSkippedAndFlagTheInfoTextures)
{
    m_preload.runPurge = false;
    BYTES info;
    InfoRecord(info, "wall", 1);
    ASSERT_TRUE(Block("level_info", 5, info));

    // After construction the first non-initial list skips the purge and
    // clears the flag; initial lists never purge nor clear it.
    ASSERT_TRUE(m_preload.SkipsNextPurge());
    ASSERT_TRUE(Block("initial_tpls", 0, TextBytes("Templates = [\"a\"]")));
    EXPECT_EQ(m_preload.purges, 0);
    EXPECT_TRUE(m_preload.SkipsNextPurge());
    ASSERT_TRUE(Block("level1", 0, TextBytes("Templates = [\"b\"]")));
    EXPECT_EQ(m_preload.purges, 0);
    EXPECT_FALSE(m_preload.SkipsNextPurge());
    ASSERT_TRUE(Block("level2", 0, TextBytes("Templates = [\"c\"]")));
    EXPECT_EQ(m_preload.purges, 1);
    EXPECT_TRUE(m_preload.IsListed("c", 12));
    EXPECT_FALSE(m_preload.IsListed("b", 12));
    EXPECT_EQ(m_preload.List().GetName(), dsSTRID("(pak) preload list"));

    txmTEXTURE* wall = m_textures.FindTexture("wall");
    ASSERT_NE(wall, nullptr);
    EXPECT_TRUE(wall->flags & gsTXM_IN_TEXTURE_INFO);

    // A list that does not parse fails and leaves an empty list: nothing
    // is listed any more.
    EXPECT_FALSE(Block("level3", 0, TextBytes("Templates = [\"d\"")));
    EXPECT_FALSE(m_preload.List().IsNull());
    EXPECT_FALSE(m_preload.IsListed("c", 12));
    EXPECT_FALSE(m_preload.IsListed("d", 12));
}

TEST_F(PreloadBlocksTest, TextureInfoRecordsAreKeptSortedOnceEachAndReplacedByTheNextBlock)
{
    BYTES info;
    InfoRecord(info, "b", 10);
    InfoRecord(info, "a", 20);
    InfoRecord(info, "b", 30);   // a second record of a name is not inserted
    InfoRecord(info, "C", 40);   // byte order: upper case first
    ASSERT_TRUE(Block("info", 5, info));
    const dsVECTOR<gsTEXTURE_INFO_RECORD>& records = m_preload.GetTextureInfoRecords();
    ASSERT_EQ(records.Count(), 3);
    EXPECT_EQ(records[0].name, dsSTRING("C"));
    EXPECT_EQ(records[1].name, dsSTRING("a"));
    EXPECT_EQ(records[2].name, dsSTRING("b"));
    ASSERT_NE(m_preload.FindTextureInfo("b"), nullptr);
    EXPECT_EQ(m_preload.FindTextureInfo("b")->values[0], 10);
    EXPECT_EQ(m_preload.FindTextureInfo("b")->values[6], 16);
    EXPECT_EQ(m_preload.FindTextureInfo("B"), nullptr);

    // A record cut short fails the block; the records before it stay.
    BYTES cut;
    InfoRecord(cut, "z", 1);
    InfoRecord(cut, "y", 1);
    cut.resize(cut.size() - 3);
    EXPECT_FALSE(Block("info", 5, cut));
    ASSERT_EQ(records.Count(), 1);
    EXPECT_EQ(records[0].name, dsSTRING("z"));
}

TEST_F(PreloadBlocksTest, TextureBlocksLoadOnlyWhenListedAndKind7HasNoMipByte)
{
    UseList("Textures = [\"six\", \"seven\", \"made\", \"broken\", \"resident\"]");
    const BYTES picture = PictureBytes(4, 2);
    BYTES withMipByte{1};
    withMipByte.insert(withMipByte.end(), picture.begin(), picture.end());

    // Unlisted: accepted, nothing read, no texture made.
    int32_t left = 0;
    EXPECT_TRUE(Block("other", 6, withMipByte, &left));
    EXPECT_EQ(left, int32_t(withMipByte.size()));
    EXPECT_EQ(m_textures.FindTexture("other"), nullptr);
    EXPECT_TRUE(Block("other", 7, picture, &left));
    EXPECT_EQ(m_textures.FindTexture("other"), nullptr);

    ASSERT_TRUE(Block("six", 6, withMipByte));
    ASSERT_TRUE(Block("seven", 7, picture));
    for (const char* name : {"six", "seven"}) {
        txmTEXTURE* texture = m_textures.FindTexture(name);
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_TRUE(texture->flags & txmFLAG_LOADED) << name;
        EXPECT_EQ(texture->width, 4) << name;
    }
    // The picture read as kind 6 lacks its first byte.
    EXPECT_FALSE(Block("broken", 6, picture));

    // A loaded texture stays resident: the block is accepted unread.
    EXPECT_TRUE(Block("six", 6, BYTES{0, 1, 2}, &left));
    EXPECT_EQ(left, 3);
    // A generated texture refuses a load from a block.
    m_textures.GetTexture("made", txmFLAG_GENERATED);
    EXPECT_FALSE(Block("made", 7, picture));
}

TEST_F(PreloadBlocksTest, CacheKindsStoreLevelScopedUnlessInitialAndThePurgeDropsThem)
{
    m_preload.SetInitial(true);
    ASSERT_TRUE(Block("initial_block", 2, EmptyCacheBlock()));
    ASSERT_TRUE(Block("initial.shd", 3, TextBytes("shader")));
    m_preload.SetInitial(false);
    ASSERT_TRUE(Block("level_block", 2, EmptyCacheBlock()));
    ASSERT_TRUE(Block("empty_block", 2, BYTES{}));   // an empty block stores nothing
    ASSERT_TRUE(Block("COMMON_cache", 4, EmptyCacheBlock()));
    ASSERT_TRUE(Block("level_cache", 4, EmptyCacheBlock()));
    ASSERT_TRUE(Block("level.shd", 3, TextBytes("shader")));
    EXPECT_FALSE(Block("torn_block", 2, BYTES{1, 0}));   // a block the cache refuses
    for (const char* name : {"initial_block", "initial.shd", "level_block", "COMMON_cache", "level_cache", "level.shd"})
        EXPECT_TRUE(CacheHas(name)) << name;
    EXPECT_FALSE(CacheHas("empty_block"));

    m_preload.PurgeUnlisted();
    for (const char* name : {"initial_block", "initial.shd", "COMMON_cache", "level.shd"})
        EXPECT_TRUE(CacheHas(name)) << name;
    for (const char* name : {"level_block", "level_cache"})
        EXPECT_FALSE(CacheHas(name)) << name;
}

TEST_F(PreloadBlocksTest, ShaderCachesAreSkippedWhenTheConfigurationSaysSo)
{
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    apConfigSetInt("Debug", "SkipShaderCacheFromPak", 1);
    int32_t left = 0;
    EXPECT_TRUE(Block("level_cache", 4, EmptyCacheBlock(), &left));
    EXPECT_EQ(left, 16);
    EXPECT_FALSE(CacheHas("level_cache"));
    // Read once: a later change does not count.
    apConfigSetInt("Debug", "SkipShaderCacheFromPak", 0);
    EXPECT_TRUE(Block("level_cache", 4, EmptyCacheBlock()));
    EXPECT_FALSE(CacheHas("level_cache"));
    apConfigDestroyGlobal();

    TEST_PRELOAD fresh;
    BYTES bytes = EmptyCacheBlock();
    fioFILE_MEM file;
    file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    EXPECT_TRUE(fresh.ProcessBlock("level_cache", 4, file));
    EXPECT_TRUE(CacheHas("level_cache"));
}

TEST_F(PreloadBlocksTest, OnlyTheFontMovieOfTheCurrentLanguageIsCached)
{
    m_preload.SetInitial(false);
    int32_t left = 0;
    EXPECT_TRUE(Block("fonts_fr.gfx", 18, TextBytes("movie"), &left));
    EXPECT_EQ(left, 5);
    EXPECT_FALSE(CacheHas("fonts_fr.gfx"));
    EXPECT_TRUE(Block("fonts_en.gfx", 18, TextBytes("movie")));
    EXPECT_TRUE(Block("hud.gfx", 18, TextBytes("movie")));
    EXPECT_TRUE(CacheHas("fonts_en.gfx"));
    EXPECT_TRUE(CacheHas("hud.gfx"));
    // A loading-screen movie of any name is cached.
    EXPECT_TRUE(Block("fonts_fr.gfx", 21, TextBytes("movie")));
    EXPECT_TRUE(CacheHas("fonts_fr.gfx"));
}

std::vector<std::string> gReadyMovies;

void OnLoadingScreenReady(const dsEVENT* event)
{
    const dsDATA* name = event->FindParam(dsSTRID("name"));
    gReadyMovies.push_back(name ? name->AsString().CStr() : "(none)");
}

TEST_F(PreloadBlocksTest, ALoadingScreenMovieIsCachedAndAnnounced)
{
    const int32_t ready = dsEVENT_MGR::RegisterEventByText("OnLoadingScreenReady");
    ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(ready, OnLoadingScreenReady, 0));
    gReadyMovies.clear();
    EXPECT_TRUE(Block("loading_a.gfx", 21, TextBytes("movie")));
    EXPECT_TRUE(Block("hud.gfx", 18, TextBytes("movie")));
    dsEVENT_MGR::ProcessEvents();
    dsEVENT_MGR::Unsubscribe(ready, OnLoadingScreenReady, 0);
    EXPECT_EQ(gReadyMovies, std::vector<std::string>{"loading_a.gfx"});
    EXPECT_TRUE(CacheHas("loading_a.gfx"));
}

// A scene or template block that does not read fails the block and marks
// the list refused, with the first such block's reason, as the object
// tools give it.
TEST_F(PreloadBlocksTest, SceneBlocksLoadIntoTheCurrentSceneAndFailWhenTheyDoNotRead)
{
    EXPECT_FALSE(m_preload.HasRefusedBlock());
    EXPECT_FALSE(Block("level.lg", 16, TextBytes("not a scene")));
    EXPECT_TRUE(m_preload.HasRefusedBlock());
    EXPECT_EQ(std::string(m_preload.GetLoadError().CStr()),
              "scene \"level.lg\": ends early at byte 11 (chunk 28526 at byte 0 runs to byte 543236212)");
    EXPECT_FALSE(Block("other.lg", 16, TextBytes("")));
    EXPECT_EQ(std::string(m_preload.GetLoadError().CStr()).rfind("scene \"level.lg\": ", 0), 0u);
    EXPECT_TRUE(m_preload.GetCurrentSceneName().IsEmpty());
    objSetScene(nullptr);   // no scene: accepted unread
    int32_t left = 0;
    EXPECT_TRUE(Block("level.lg", 16, TextBytes("not a scene"), &left));
    EXPECT_EQ(left, 11);
}

TEST_F(PreloadBlocksTest, TemplateBlocksLoadWhenListedAndInitialOnesSurviveEveryPurge)
{
    m_preload.SetInitial(true);
    m_preload.ClearList();   // no list: everything is listed
    ASSERT_TRUE(Block("boot", 12, TemplateBytes("boot")));
    objTEMPLATE* boot = m_scene.FindTemplate("boot");
    ASSERT_NE(boot, nullptr);
    EXPECT_TRUE(boot->flags & gsTPL_INITIAL_LIST);
    EXPECT_TRUE(boot->flags & objTPL_IN_SCENE);

    m_preload.SetInitial(false);
    UseList("Templates = [\"crate\", \"barrel\"]");
    int32_t left = 0;
    const BYTES unlisted = TemplateBytes("rock");
    EXPECT_TRUE(Block("rock", 12, unlisted, &left));
    EXPECT_EQ(left, int32_t(unlisted.size()));
    EXPECT_EQ(m_scene.FindTemplate("rock"), nullptr);
    ASSERT_TRUE(Block("crate", 12, TemplateBytes("crate")));
    ASSERT_NE(m_scene.FindTemplate("crate"), nullptr);
    EXPECT_FALSE(m_scene.FindTemplate("crate")->flags & gsTPL_INITIAL_LIST);
    // A template that does not read fails the block and leaves no template.
    EXPECT_FALSE(m_preload.HasRefusedBlock());
    EXPECT_FALSE(Block("barrel", 12, TextBytes("not a template")));
    EXPECT_EQ(m_scene.FindTemplate("barrel"), nullptr);
    EXPECT_TRUE(m_preload.HasRefusedBlock());
    EXPECT_EQ(std::string(m_preload.GetLoadError().CStr()).rfind("template \"barrel\": ", 0), 0u);

    // Purges by a list naming neither keep the initial one only.
    for (int i = 0; i < 2; ++i) {
        UseList("Templates = [\"other\"]");
        m_preload.PurgeUnlisted();
        EXPECT_NE(m_scene.FindTemplate("boot"), nullptr);
        EXPECT_EQ(m_scene.FindTemplate("crate"), nullptr);
    }
}

TEST_F(PreloadBlocksTest, PurgeKeepsListedUsedAndPinnedTemplatesAndListedOrFixedTextures)
{
    const char* names[] = {"listed", "used", "persistent", "initial", "gone"};
    for (const char* name : names) {
        objTEMPLATE* tpl = m_scene.AllocTemplate();
        ASSERT_NE(tpl, nullptr);
        tpl->SetName(name);
        m_scene.IndexTemplateName(name);
    }
    lvlTEMPLATE_LIBRARY::Get().Add("gone", "gone_class", psSECTION(), m_scene.FindTemplate("gone"));
    m_scene.FindTemplate("persistent")->flags |= objTPL_PERSISTENT;
    m_scene.FindTemplate("initial")->flags |= gsTPL_INITIAL_LIST;
    ASSERT_NE(m_scene.AllocInstance(m_scene.FindTemplate("used")), nullptr);

    m_textures.GetTexture("kept_tex", 0);
    m_textures.GetTexture("fixed_tex", txmFLAG_FIXED_DROP);
    m_textures.GetTexture("gone_tex", 0);
    txmTEXTURE* held = m_textures.GetTexture("held_tex", 0);
    held->AddRef();

    std::vector<std::string> kept;
    gsPRELOAD_PHYSICS_HOOKS hooks;
    static std::vector<std::string>* gKept;
    gKept = &kept;
    hooks.onTemplateKept = [](objTEMPLATE* tpl) { gKept->push_back(tpl->name.CStr()); };
    gsSetPreloadPhysicsHooks(hooks);

    UseList("Templates = [\"LISTED\"]\nTextures = [\"kept_tex\"]");
    m_preload.PurgeUnlisted();
    for (const char* name : {"listed", "used", "persistent", "initial"}) {
        ASSERT_NE(m_scene.FindTemplate(name), nullptr) << name;
        EXPECT_FALSE(m_scene.FindTemplate(name)->flags & gsTPL_PURGE_MARK) << name;
    }
    EXPECT_EQ(m_scene.FindTemplate("gone"), nullptr);
    EXPECT_EQ(lvlTEMPLATE_LIBRARY::Get().Find("gone"), nullptr);   // the library forgot it too
    // Every template left, the default one too, goes to the physics hook.
    EXPECT_EQ(kept.size(), 5u);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "gone"), 0);
    for (const char* name : {"kept_tex", "fixed_tex", "held_tex"})
        EXPECT_NE(m_textures.FindTexture(name), nullptr) << name;
    EXPECT_EQ(m_textures.FindTexture("gone_tex"), nullptr);
    EXPECT_EQ(m_textures.FindTexture("kept_tex")->GetRefCount(), 0);   // the purge's hold is given back
    held->DropRef();
}

TEST_F(PreloadBlocksTest, PhysicsKindsGoThroughTheInstalledHooks)
{
    // Unset: a ragdoll is still cached, an asset accepted unread.
    int32_t left = 0;
    ASSERT_TRUE(Block("ragdoll_a", 15, TextBytes("rd")));
    EXPECT_TRUE(CacheHas("ragdoll_a"));
    EXPECT_TRUE(Block("asset", 17, TextBytes("hkx"), &left));
    EXPECT_EQ(left, 3);

    static std::vector<std::string> gCalls;
    gCalls.clear();
    gsPRELOAD_PHYSICS_HOOKS hooks;
    hooks.registerRagdoll = [](const char* name) { gCalls.push_back(std::string("ragdoll ") + name); };
    hooks.loadAsset = [](const char* name, fioFILE& stream) {
        char first = 0;
        stream.Read(&first, 1);
        gCalls.push_back(std::string("asset ") + name + " " + first);
    };
    gsSetPreloadPhysicsHooks(hooks);
    ASSERT_TRUE(Block("ragdoll_b", 15, TextBytes("rd")));
    ASSERT_TRUE(Block("asset", 17, TextBytes("hkx")));
    EXPECT_TRUE(CacheHas("ragdoll_b"));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"ragdoll ragdoll_b", "asset asset h"}));
}

TEST_F(PreloadBlocksTest, KindsWithoutAnOwnerAreAcceptedUnread)
{
    for (int kind : {1, 8, 9, 10, 11, 13, 14, 19, 20, 22, 31, 40, -1}) {
        int32_t left = 0;
        EXPECT_TRUE(Block("block", kind, TextBytes("data"), &left)) << kind;
        EXPECT_EQ(left, 4) << kind;
    }
    EXPECT_FALSE(CacheHas("block"));
}

}   // namespace
