// The demo's HUD and its walker: the walker's pain script sends the health
// into the pipe "hud", where the HUD movie (data/demo/hud.uif playing
// data/demo/hud.gfx) shows it in its field "health".
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/ui/ui_gfx_frame.h"
#include "engine/ui/ui_gfx_manager.h"
#include "tests/support/source_path.h"
#include "tests/ui/ui_test_support.h"

using namespace ui_new;

namespace {

std::string ReadDemoFile(const char* name)
{
    std::ifstream in(tvxtest::SourcePath("data/demo") / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The demo's movies, read from its data folder.
class DEMO_MOVIES final : public pltUI_FILE_OPENER {
public:
    pltUI_OPEN_RESULT Read(const std::string& name, size_t, std::vector<uint8_t>& bytes) override
    {
        const std::string text = ReadDemoFile(name.c_str());
        if (text.empty())
            return pltUI_OPEN_MISSING;
        bytes.assign(text.begin(), text.end());
        return pltUI_OPEN_OK;
    }
};

class UiDemoHud : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(dsPipeMgrRegisterScript());
        StartUi();
        ASSERT_TRUE(GFX_GetManager());
        GFX_GetManager()->SetFileOpener(&m_movies);
    }
    void TearDown() override
    {
        for (UI_FRAME* f : m_frames)
            delete f;
        UiTest::TearDown();
    }
    UI_FRAME* Start(const char* name)
    {
        UI_FRAME* frame = CreateFrame(name, name, nullptr, -1);
        EXPECT_TRUE(frame) << name;
        if (!frame)
            return nullptr;
        m_frames.push_back(frame);
        frame->Load();
        frame->Activate();
        return frame;
    }
    static std::string HudField(UI_GFX_FRAME* hud, const char* field)
    {
        pltUI_VALUE v;
        GFX_KIT_LOCK hold;
        const std::string path = std::string("_level0.topHUD.hud.") + field + ".text";
        return hud->GetView() && hud->GetView()->GetVariable(path, v) ? v.ToText() : "(missing)";
    }

    DEMO_MOVIES m_movies;
    std::vector<UI_FRAME*> m_frames;
};

TEST_F(UiDemoHud, TheWalkersPainShowsItsHealthOnTheHud)
{
    Write("hud.uif", ReadDemoFile("hud.uif"));
    auto* hud = dynamic_cast<UI_GFX_FRAME*>(Start("hud"));
    ASSERT_TRUE(hud && hud->GetView());
    EXPECT_EQ(HudField(hud, "health"), "100");

    // The walker's script as its class gives it, up to its overrides of the
    // entity's events (which a frame's class has not), with the entity's
    // functions it calls.
    const std::string walker = ReadDemoFile("demo_walker.cls");
    const size_t begin = walker.find("#ssl_begin\n");
    const size_t end = walker.find("override OnHit");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string script = "func Hp() : float\n  return 70\nend\nfunc Log(text : string)\n  Note(text)\nend\n" +
                               walker.substr(begin + 11, end - begin - 11);
    Write("walker_pain.uif", "type = \"ui_iface\"\nssl = <<<\n" + script + ">>>\n");
    UI_FRAME* pain = Start("walker_pain");
    ASSERT_TRUE(pain);
    ASSERT_FALSE(pain->GetScriptObject().IsNull());

    struct CASE {
        float health;
        bool heartBeat;
        const char* shown;
        const char* note;
    };
    const CASE cases[] = {
        {85.0f, false, "85", nullptr},
        {70.0f, true, "70", "walker: heartbeat starts at health 70.000000"},
        {62.5f, true, "62.5", nullptr},
        {100.0f, false, "100", "walker: heartbeat ends at health 70.000000"},
    };
    for (const CASE& c : cases) {
        uitest::gNotes.clear();
        dsDATA args[2] = {dsDATA::FromFloat(c.health), dsDATA(c.heartBeat)};
        ASSERT_TRUE(pain->GetScriptObject().CallFuncByName(dsSTRID("StartPainEffects"), args, 2, nullptr).IsOk());
        EXPECT_EQ(HudField(hud, "health"), c.shown) << c.health;
        EXPECT_EQ(uitest::gNotes, c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{}) << c.health;
    }
    EXPECT_EQ(HudField(hud, "ammo"), "0") << "the other field keeps its text";
}

}   // namespace
