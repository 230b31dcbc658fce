// In-world screens over the null device: the object-modifier classes "gfx"
// and "video", a see-through screen on the scope view, a UI screen opened
// and shown through the GUI render targets, the failures that open nothing,
// and the video parameters passed to the screen's frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/env/env_startup.h"
#include "engine/env/prop_obj_modifier.h"
#include "engine/obj/m3d_object.h"
#include "engine/ps/ps_bool.h"
#include "engine/ps/ps_section.h"
#include "engine/render/gs_video_gui.h"
#include "engine/render/gsr_sniper_screen.h"
#include "engine/render/gsr_startup.h"
#include "engine/render/gsr_ui_screen.h"
#include "engine/ui/ui_screens.h"
#include "tests/render/gsr_test_support.h"

namespace {

// One recorded call. Only the number of parameters is kept, so the tests can't check their values.
struct CALL {
    std::string function;
    int32_t count = 0;
};

// A screen table that opens every name as the next handle (or refuses with
// a set error), keeps a frame per open handle and records the calls.
class FAKE_SCREENS final : public uiSCREENS, public uiSCREEN_FRAME {
public:
    int32_t Open(const char* name, const char* tag) override
    {
        // Recorded before the refusal check, so this list counts attempts, including refused ones.
        // Both strings must be non-null.
        opened.push_back(std::string(name) + "/" + tag);
        if (refuse < 0)
            return refuse;
        open.push_back(next);
        return next++;
    }
    // Only records the handle: it stays in the open list, and GetFrame still answers for it.
    void Close(int32_t screen) override { closed.push_back(screen); }
    void Invoke(int32_t screen, const char* function, const dsPARAM_LIST_VIEW& params) override
    {
        (void)screen;
        invoked.push_back({function, params.Count()});
    }
    // The table is its own frame for any handle from 0 up, so script calls from all screens land
    // in one list. A negative handle, such as a refusal, has no frame.
    uiSCREEN_FRAME* GetFrame(int32_t screen) override { return withFrames && screen >= 0 ? this : nullptr; }
    int32_t CallScript(const char* function, const dsPARAM_LIST_VIEW& params) override
    {
        scripts.push_back({function, params.Count()});
        return 0;
    }

    // The first handle is 3, which the closing check in the tests relies on.
    int32_t next = 3;
    // A negative value is returned by Open as its error; 0 lets screens open.
    int32_t refuse = 0;
    bool withFrames = true;
    std::vector<std::string> opened;
    std::vector<int32_t> open;
    std::vector<int32_t> closed;
    std::vector<CALL> invoked;
    std::vector<CALL> scripts;
};

// Hands the modifier the tree in which it looks up the node named by uiNameObj. It doesn't own the
// root, and the fixture sets it before any Init.
class OWNER final : public propMODIFIER_OWNER {
public:
    m3dOBJECT* GetObject3D() override { return root; }
    m3dOBJECT* root = nullptr;
};

class GsrUiScreenTest : public tvxtest::RENDERER_FIXTURE {
protected:
    // The render targets and the scope view exist before the screen classes are registered, and
    // the fake table is installed before any modifier can open a screen.
    void SetUp() override
    {
        StartVideo("/tmp/tvx_gsr_ui_screen", 1280, 720);
        ASSERT_TRUE(gsrGUI_TARGETS::Create());
        ASSERT_TRUE(gsrSNIPER_SCREEN::Create());
        ASSERT_TRUE(propRegisterObjModifier());
        ASSERT_TRUE(gsRegisterWorldScreens());
        uiSetScreens(&m_screens);
        m_root = tvxtest::MakeTexturedNode("screen root");
        ASSERT_TRUE(m_root->SetName("root"));
        m_panel = tvxtest::MakeTexturedNode("screen panel");
        ASSERT_TRUE(m_panel->SetName("panel"));
        // From here the root's tree owns the panel, so TearDown deletes only the root.
        m_root->AddChild(m_panel);
        m_owner.root = m_root;
    }
    void TearDown() override
    {
        // The instance goes before its descriptor, the screen table and the nodes, so that all it
        // may refer to still exists while it is destroyed.
        m_instance.reset();
        m_desc = dsREF_PTR<dscDESC>();
        uiSetScreens(nullptr);
        propReleaseObjModifiers();
        gsShutdownWorldScreens();
        m3dOBJECT::DeleteTree(m_root);
        StopVideo();
    }

    // An instance of the class with a descriptor read from the section.
    objMOD_BASE* Make(const char* className, const psSECTION& section)
    {
        // The previous instance is dropped before its descriptor is replaced. The returned pointer
        // belongs to the fixture and is valid only until the next Make or TearDown.
        m_instance.reset();
        m_desc = objModMakeDesc(className, section, "test");
        const auto* desc = dynamic_cast<const objMOD_DESC*>(m_desc.Get());
        // EXPECT does not stop the function, so the null check below is needed before the
        // descriptor is used.
        EXPECT_NE(desc, nullptr) << className;
        if (!desc)
            return nullptr;
        m_instance.reset(desc->CreateModifier());
        return m_instance.get();
    }

    // A null screen name leaves the key out altogether, which is how a test describes a screen
    // without a name.
    static psSECTION ScreenSection(const char* screen, const char* node = "panel")
    {
        psSECTION s;
        if (screen)
            s.SetValue("uiNameScreen", dsDATA::FromString(screen));
        s.SetValue("uiTag", dsDATA::FromString("tag"));
        s.SetValue("uiNameObj", dsDATA::FromString(node));
        s.SetValue("uiResX", dsMakeIntData(128));
        s.SetValue("uiResY", dsMakeIntData(64));
        return s;
    }

    FAKE_SCREENS m_screens;
    OWNER m_owner;
    m3dOBJECT* m_root = nullptr;
    m3dOBJECT* m_panel = nullptr;
    dsREF_PTR<dscDESC> m_desc;
    std::unique_ptr<objMOD_BASE> m_instance;
};

TEST_F(GsrUiScreenTest, TheClassesHangUnderTheirParents)
{
    EXPECT_STREQ(propGetObjModifierParent("gfx"), "base");
    EXPECT_STREQ(propGetObjModifierParent("video"), "gfx");
    EXPECT_EQ(propGetObjModifierParent("base"), nullptr);
    // Registering again is refused.
    EXPECT_FALSE(gsRegisterWorldScreens());
    // A copy of a descriptor takes every value.
    BRAND_ENTRY* video = objModFindClass("video");
    ASSERT_NE(video, nullptr);
    psSECTION section = ScreenSection("monitor");
    // The dotted key puts speed into a nested params section, which the descriptor reads as one
    // parameter.
    section.SetValue("params.speed", dsMakeIntData(2));
    dsREF_PTR<dscDESC> source(video->createFunc());
    static_cast<objMOD_DESC*>(source.Get())->ReadParams(section);
    dsREF_PTR<dscDESC> copy(video->createFunc());
    // The destination comes first, then the source. Both were made by the same class entry, so the
    // cast below is valid.
    video->copyFunc(copy.Get(), source.Get());
    const auto& c = static_cast<const gsrVIDEO_SCREEN_DESC&>(*copy);
    EXPECT_STREQ(c.uiNameScreen.CStr(), "monitor");
    EXPECT_EQ(c.uiResX, 128);
    EXPECT_EQ(c.uiResY, 64);
    EXPECT_EQ(c.params.Count(), 1);
}

TEST_F(GsrUiScreenTest, AScreenOpensAndShowsOnTheNamedNode)
{
    objMOD_BASE* screen = Make("gfx", ScreenSection("monitor"));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Init(m_owner), 1);
    EXPECT_EQ(m_screens.opened, (std::vector<std::string>{"monitor/tag"}));
    // The flag goes on the panel, the node named in the section, and not on the owner's root.
    EXPECT_NE(m_panel->flags & gsrNODE_GUI_SCREEN, 0u);
    EXPECT_EQ(gsrGUI_TARGETS::Get()->GetScreenCount(), 1);
    // The event's name becomes the function invoked on the open screen.
    screen->Event("Blink", dsVECTOR_PARAM_LIST());
    ASSERT_EQ(m_screens.invoked.size(), 1u);
    EXPECT_EQ(m_screens.invoked[0].function, "Blink");
    screen->Release();
    EXPECT_EQ(m_panel->flags & gsrNODE_GUI_SCREEN, 0u);
    // Release closes the handle that Open gave, the first one, 3.
    EXPECT_EQ(m_screens.closed, (std::vector<int32_t>{3}));
    // Released: events go nowhere.
    screen->Event("Blink", dsVECTOR_PARAM_LIST());
    EXPECT_EQ(m_screens.invoked.size(), 1u);
}

TEST_F(GsrUiScreenTest, AttachFailuresOpenNothing)
{
    // The field result is what Init returns and opens is how often the table was asked. A refusal
    // of -7 is passed on unchanged after one attempt; the other two cases return 0 without asking.
    struct CASE {
        const char* what;
        const char* screen;
        const char* node;
        int32_t refuse;
        int32_t result;
        size_t opens;
    };
    const CASE cases[] = {
        {"no screen name, not see-through", nullptr, "panel", 0, 0, 0},
        {"no node of the name", "monitor", "missing", 0, 0, 0},
        {"the UI layer refuses", "monitor", "panel", -7, -7, 1},
    };
    for (const CASE& c : cases) {
        // The table is shared by all cases, so its record and its refusal are set anew for each.
        m_screens.opened.clear();
        m_screens.refuse = c.refuse;
        objMOD_BASE* screen = Make("gfx", ScreenSection(c.screen, c.node));
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->Init(m_owner), c.result) << c.what;
        EXPECT_EQ(m_screens.opened.size(), c.opens) << c.what;
        EXPECT_EQ(m_panel->flags & gsrNODE_GUI_SCREEN, 0u) << c.what;
    }
    // Without an installed screen table nothing opens either.
    uiSetScreens(nullptr);
    objMOD_BASE* screen = Make("gfx", ScreenSection("monitor"));
    EXPECT_EQ(screen->Init(m_owner), uiSCREEN_NO_LAYER);
}

TEST_F(GsrUiScreenTest, ASeeThroughScreenUsesTheScopeView)
{
    for (const char* className : {"gfx", "video"}) {
        psSECTION section = ScreenSection("monitor");
        // The section also names a screen, yet see-through wins: the panel is registered with the
        // scope view and the table is never asked.
        section.SetValue("isSeethru", dsDataFromPsBool(psBOOL(true)));
        section.SetValue("params.speed", dsMakeIntData(2));
        objMOD_BASE* screen = Make(className, section);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->Init(m_owner), 1) << className;
        EXPECT_TRUE(m_screens.opened.empty()) << className;
        // Parameters are present, so this shows that a see-through video screen sends none of
        // them.
        EXPECT_TRUE(m_screens.scripts.empty()) << className;
        EXPECT_NE(m_panel->flags & gsrNODE_SCOPE_SCREEN, 0u) << className;
        screen->Release();
        EXPECT_EQ(m_panel->flags & gsrNODE_SCOPE_SCREEN, 0u) << className;
        // Release must leave no entry, or the next class would start with the panel still
        // registered.
        EXPECT_EQ(gsrSNIPER_SCREEN::Get()->GetCount(), 0) << className;
    }
}

TEST_F(GsrUiScreenTest, VideoParametersReachTheScreensFrame)
{
    // The field calls is the number of script calls expected, and count the number of parameters
    // in that call. An empty section and a missing one both give one call with 0 parameters;
    // without a frame there is no call.
    struct CASE {
        const char* what;
        bool withParams;
        bool emptyParams;
        bool withFrames;
        size_t calls;
        int32_t count;
    };
    const CASE cases[] = {
        {"two parameters", true, false, true, 1, 2},
        {"an empty params section", true, true, true, 1, 0},
        {"no params section", false, false, true, 1, 0},
        {"a handle without a frame", true, false, false, 0, 0},
    };
    for (const CASE& c : cases) {
        m_screens.scripts.clear();
        m_screens.withFrames = c.withFrames;
        psSECTION section = ScreenSection("monitor");
        // The emptyParams field matters only together with withParams; when both are false the key
        // is left out.
        if (c.withParams && c.emptyParams) {
            section.SetValue("params", dsDataFromSection(psSECTION()));
        } else if (c.withParams) {
            section.SetValue("params.file", dsDATA::FromString("intro"));
            section.SetValue("params.loop", dsMakeIntData(1));
        }
        objMOD_BASE* screen = Make("video", section);
        ASSERT_NE(screen, nullptr);
        // Init succeeds even when the handle has no frame; only the parameters go unsent.
        EXPECT_EQ(screen->Init(m_owner), 1) << c.what;
        // Must be an ASSERT, since the first record is read below and would not exist after a
        // missing call.
        ASSERT_EQ(m_screens.scripts.size(), c.calls) << c.what;
        if (c.calls) {
            EXPECT_EQ(m_screens.scripts[0].function, "SetVideoParams") << c.what;
            EXPECT_EQ(m_screens.scripts[0].count, c.count) << c.what;
        }
        screen->Release();
    }
}

}   // namespace
