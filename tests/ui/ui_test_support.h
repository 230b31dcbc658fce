// Test support for the UI layer: the engine parts the UI stands on (actor
// manager, event manager, parameter-script loader over a scratch folder
// of ".uif" files the test writes, the script side with a global
// "Note(text : string)" that leaves lines in `uitest::gNotes`, the pipes,
// the user manager), the UI started with UI_Init, a UI class
// "test_frame" whose frames record what reaches them, and a kit renderer
// that counts the glyphs drawn.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_event.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_types.h"
#include "engine/scripts/ssl_init.h"
#include "engine/scripts/ssl_ps_loader.h"
#include "engine/ssl/ds_pipe.h"
#include "engine/ssl/ssl_system.h"
#include "engine/ui/ui_frame_desc.h"
#include "engine/ui/ui_frame_mgr.h"
#include "engine/ui/ui_loading_screen.h"
#include "engine/ui/ui_manager.h"
#include "engine/user/gs_user_mng.h"
#include "platform/uikit/plt_ui_movie.h"
#include "tests/support/error_capture.h"

namespace uitest {

inline std::vector<std::string> gNotes;
// What reached the recording frames, "NAME:WHAT" in order.
inline std::vector<std::string> gCalls;
// The answer of a recording frame's IsReady, by description name (true
// when not listed).
inline std::map<std::string, bool> gNotReady;

inline void NoteNative(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    gNotes.push_back(count > 0 ? arguments[0].AsString().CStr() : "");
}

// A frame of "test_frame": records its input, focus, activation, mouse
// events and unloads; its readiness is `gNotReady`'s.
class RECORDING_FRAME : public ui_new::UI_FRAME {
public:
    void Activate() override
    {
        Record("Activate");
        UI_FRAME::Activate();
    }
    void SetFocus(bool focused) override { Record(focused ? "SetFocus(true)" : "SetFocus(false)"); }
    void HandleInput() override { Record("HandleInput"); }
    void HandleMouseEvent(const dsPARAM_LIST_VIEW& params) override
    {
        Record("mouse " + std::string(params.Find(dsSTRID("type"))->AsString().CStr()) + " user " +
               std::to_string(params.Find(dsSTRID("userID"))->AsInt()) + " at " +
               std::to_string(static_cast<int>(params.Find(dsSTRID("x"))->AsFloat())) + "," +
               std::to_string(static_cast<int>(params.Find(dsSTRID("y"))->AsFloat())));
    }
    void Unload() override { Record("Unload"); }
    void Draw() override { Record("Draw"); }
    bool IsReady() override { return !gNotReady.count(GetDescriptionName().GetStr()); }

private:
    void Record(const std::string& what) { gCalls.push_back(std::string(GetDescriptionName().GetStr()) + ":" + what); }
};

// Counts the glyph quads drawn and gives textures that hold nothing.
class GLYPH_COUNTER final : public pltUI_RENDERER {
public:
    struct PAGE final : pltUI_TEXTURE {
        void Update(int, int, int, int, const uint8_t*, size_t) override {}
    };
    void BeginDisplay(const pltUI_VIEWPORT&, float, float, float) override {}
    void FillRect(const pltUI_RECT&, uint32_t) override {}
    void DrawImage(const pltUI_RECT&, pltUI_IMAGE&, float) override {}
    std::unique_ptr<pltUI_TEXTURE> CreateUpdatableTexture(int, int) override { return std::make_unique<PAGE>(); }
    void DrawGlyphs(pltUI_TEXTURE&, const pltUI_GLYPH_QUAD*, size_t count, uint32_t rgba) override
    {
        quads += count;
        lastColor = rgba;
    }
    void EndDisplay() override {}

    size_t quads = 0;
    uint32_t lastColor = 0;
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gNotes.clear();
        gCalls.clear();
        gNotReady.clear();
        psRegisterTypes();
        apResetState(0);
        iaMANAGER::Get().Init();
        ASSERT_TRUE(dsEVENT_MGR::Create());
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = std::filesystem::path(::testing::TempDir()) / (std::string("ui_") + test->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        psLoaderCreate();
        psGetIncludePreprocessor().AddSearchDirectory(m_folder.string().c_str(), true);
        ASSERT_TRUE(sslInitScriptSystem());
        ASSERT_TRUE(sslCreatePSLoader());
        ASSERT_TRUE(sslGetSystem()
                        ->GetGlobalObject()
                        .GetClass()
                        .AddCbFuncEx("Note(text : string)", &NoteNative, "", nullptr)
                        .IsOk());
        dsPipeMgrCreate();
        sslUserMng::Create();
        uiSetLoadingScreenActive(false);
    }

    void TearDown() override
    {
        ui_new::UI_Shutdown();
        uiSetLoadingScreenActive(false);
        sslUserMng::Destroy();
        dsPipeMgrDestroy();
        sslShutdownScriptSystem();
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().ClearQueues();
        iaMANAGER::Get().NextFrame();
        iaMANAGER::Get().GetListenerMap().Clear();
        psGetIncludePreprocessor().RemoveSearchDirectory(m_folder.string().c_str());
        psLoaderDestroy();
        dsEVENT_MGR::Destroy();
        std::filesystem::remove_all(m_folder);
    }

    // Writes FILE (a name with its extension) into the scratch folder.
    void Write(const std::string& file, const std::string& text) const
    {
        std::ofstream(m_folder / file, std::ios::binary) << text;
    }

    // UI_Init (the root frame from "root", when the test wrote one), then
    // "test_frame" registered below "ui_iface".
    static void StartUi()
    {
        ASSERT_TRUE(ui_new::UI_Init());
        AddTestClass();
    }

    static void AddTestClass()
    {
        using ui_new::UI_FRAME_DESC;
        ASSERT_NE(
            (ui_new::UI_AddClass<UI_FRAME_DESC, RECORDING_FRAME>(ui_new::UI_GetClassBrand(), "test_frame", "ui_iface")),
            nullptr);
    }

    static ui_new::UI_MANAGER* Manager() { return ui_new::UI_GetManager(); }

    // A new frame of the description, loaded and started, as a root or a
    // container would make it.
    static ui_new::UI_FRAME* Started(const char* name, ui_new::UI_FRAME_HOST* host = nullptr, int32_t user = -1)
    {
        ui_new::UI_FRAME* frame = ui_new::CreateFrame(name, name, host, user);
        if (frame) {
            frame->Load();
            frame->Activate();
        }
        return frame;
    }

    // Calls a script function of a frame's object; the result.
    static dsDATA Call(const sslOBJ_REF& object, const char* function, std::vector<dsDATA> arguments = {})
    {
        dsDATA result;
        EXPECT_TRUE(
            object.CallFuncByName(dsSTRID(function), arguments.data(), static_cast<int>(arguments.size()), &result)
                .IsOk())
            << function;
        return result;
    }

    std::filesystem::path m_folder;
    tvxtest::ERROR_CAPTURE m_errors;
};

}   // namespace uitest
