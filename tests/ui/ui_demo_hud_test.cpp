// The demo's HUD and its walker: the walker's pain script sends the health
// into the pipe "hud", where the HUD movie (data/demo/hud.uif playing
// data/demo/hud.gfx) shows it in its field "health"; the fields draw in the
// font of the demo's font configuration, as does the title.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/ui/ui_gfx_file.h"
#include "engine/ui/ui_gfx_frame.h"
#include "engine/ui/ui_gfx_manager.h"
#include "tests/support/build_path.h"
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
    // What a test installs in the kit, kept until the UI ends.
    uitest::GLYPH_COUNTER m_renderer;
    std::unique_ptr<QuarnGFxFileOpener> m_opener;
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

// The HUD's fields draw in the font the demo's font configuration maps
// "$NormalFont" to: DejaVu Sans of the font library movie, which reads it
// beside the movies, where the build puts it. Beside the source movies
// (no font there) and beside a file FreeType refuses, the font library is
// refused in one error line and the fields draw nothing.
TEST_F(UiDemoHud, TheHudsFieldsDrawInTheFontLibrarysDejaVuSans)
{
    Write("hud.uif", ReadDemoFile("hud.uif"));
    Write("gfx_font_config.ps", ReadDemoFile("gfx_font_config.ps"));
    const std::filesystem::path refused = m_folder / "refused";
    std::filesystem::create_directories(refused);
    for (const char* movie : {"fontlib.gfx", "hud.gfx"})
        std::filesystem::copy_file(tvxtest::SourcePath("data/demo") / movie, refused / movie);
    std::ofstream(refused / "DejaVuSans.ttf") << "not a font\n";

    struct CASE {
        std::filesystem::path movies;
        const char* error;   // the one error line's start; null: none
    };
    // The failures first: a font library that loaded stays.
    const CASE cases[] = {
        {tvxtest::SourcePath("data/demo"), "fontlib(4): font 'sans': cannot read DejaVuSans.ttf"},
        {refused, "fontlib(4): font 'sans': FreeType refuses DejaVuSans.ttf: "},
        {tvxtest::BuildPath("apps/PREBUILD/SWF"), nullptr},
    };
    GFX_GetManager()->SetRenderer(&m_renderer);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.movies.string());
        GFX_FILE_FOLDERS folders;
        folders.movies = (c.movies.string() + "/").c_str();
        auto opener = std::make_unique<QuarnGFxFileOpener>(folders);
        GFX_GetManager()->SetFileOpener(opener.get());
        m_opener = std::move(opener);
        tvxtest::ERROR_CAPTURE::Lines().clear();
        EXPECT_EQ(GFX_GetManager()->LoadFontConfig("english"), c.error == nullptr);
        const auto& errors = tvxtest::ERROR_CAPTURE::Lines();
        if (c.error) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
        } else {
            EXPECT_TRUE(errors.empty());
            auto font = GFX_GetManager()->GetLoader().GetFontLib()->Find("sans", pltUI_FONT_STYLE_NORMAL);
            ASSERT_TRUE(font);
            EXPECT_EQ(font->GetFamily(), "DejaVu Sans");
        }
        auto* hud = dynamic_cast<UI_GFX_FRAME*>(Start("hud"));
        ASSERT_TRUE(hud && hud->GetView());
        m_renderer.quads = 0;
        pltUI_VALUE width;
        {
            GFX_KIT_LOCK hold;
            hud->GetView()->Display();
            ASSERT_TRUE(hud->GetView()->GetVariable("_level0.topHUD.hud.health.textWidth", width));
        }
        // "TORVEXION DEMO", "0" and "100": thirteen glyphs (the space has
        // none), one and three.
        EXPECT_EQ(m_renderer.quads, c.error ? 0u : 17u);
        EXPECT_EQ(width.GetNumber() > 0.0, c.error == nullptr) << width.GetNumber();
        // The next case's HUD is a new movie view.
        delete hud;
        m_frames.pop_back();
    }
}

}   // namespace
