// The game's script side brought up as the engine start-up does it: the
// actor manager, the global parameter-script loader searching the fixture
// folder fixtures/instances, the script start-up and the loader for
// scripts. The loader reads files through a counting preprocessor, and the
// global class gets "Note(text : string)", which scripts call to leave
// lines in `notes`.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/app/gs_frame.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_types.h"
#include "engine/scripts/ssl_gscls.h"
#include "engine/scripts/ssl_init.h"
#include "engine/scripts/ssl_instance.h"
#include "engine/scripts/ssl_ps_loader.h"
#include "engine/scripts/ssl_sys_actor.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"
#include "tests/scripts/script_string_data.h"
#include "tests/support/source_path.h"

namespace script_side_test {

inline std::string FixtureFolder() { return tvxtest::SourcePath("tests/scripts/fixtures/instances").string(); }

// Reads through the global preprocessor and counts the reads of each file
// name (in lower case).
class COUNTING_FILES : public INCLUDE_PREPROCESSOR {
public:
    bool ReadFile(const char* name, dsSTRING& text) override
    {
        ++reads[Lower(name)];
        psINCLUDE_PREPROCESSOR& files = psGetIncludePreprocessor();
        if (files.ReadFile(name, text))
            return true;
        m_error = files.GetError();
        return false;
    }
    dsSTRING GetFileKey(const char* name) const override { return psGetIncludePreprocessor().GetFileKey(name); }

    int Reads(const char* name) const
    {
        const auto it = reads.find(Lower(name));
        return it == reads.end() ? 0 : it->second;
    }

    std::map<std::string, int> reads;

private:
    static std::string Lower(const char* name)
    {
        std::string out(name ? name : "");
        for (char& c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    }
};

inline std::vector<std::string> notes;
inline std::vector<std::string> logLines;

inline void NoteNative(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    notes.push_back(count > 0 ? arguments[0].AsString().CStr() : "");
}

inline void CaptureLog(int, const char* text, int) { logLines.push_back(text ? text : ""); }

class ScriptSideTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        psRegisterTypes();
        gsFRAME::ResetState();
        apResetState(0);
        iaMANAGER::Get().Init();
        notes.clear();
        logLines.clear();
        psLoaderCreate();
        psGetIncludePreprocessor().AddSearchDirectory(FixtureFolder().c_str(), true);
        psLOADER::Get()->SetIncludePreprocessor(&files);
        ASSERT_TRUE(sslInitScriptSystem());
        ASSERT_TRUE(sslCreatePSLoader());
        system = sslGetSystem();
        actor = sslGetSysActor();
        ASSERT_NE(actor, nullptr);
        ASSERT_EQ(
            system->GetGlobalObject().GetClass().AddCbFuncEx("Note(text : string)", &NoteNative, "", nullptr).code, 0);
    }

    void TearDown() override
    {
        if (!shutDown)
            sslShutdownScriptSystem();
        sslSetLogCallback(nullptr);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().ClearQueues();
        iaMANAGER::Get().NextFrame();
        iaMANAGER::Get().GetListenerMap().Clear();
        gsFRAME::ResetState();
        psLOADER::Get()->SetIncludePreprocessor(nullptr);
        psGetIncludePreprocessor().RemoveSearchDirectory(FixtureFolder().c_str());
        psLoaderDestroy();
    }

    void ShutDown()
    {
        sslShutdownScriptSystem();
        shutDown = true;
    }

    // One frame of the actor manager: queued messages, then the updates.
    static void RunFrame()
    {
        iaMANAGER& manager = iaMANAGER::Get();
        manager.DeliverQueued();
        manager.Purge();
        manager.Flush();
        manager.UpdateAll(nullptr);
        manager.Flush();
        manager.NextFrame();
    }

    // Calls a function of `object` by name; fails the test on a status.
    static dsDATA Call(const sslOBJ_REF& object, const char* name, std::vector<dsDATA> arguments = {})
    {
        dsDATA result;
        const sslRESULT r =
            object.CallFuncByName(dsSTRID(name), arguments.data(), static_cast<int>(arguments.size()), &result);
        EXPECT_EQ(r.code, 0) << name;
        return result;
    }

    static dsDATA Var(const sslOBJ_REF& object, const char* name)
    {
        dsDATA value;
        EXPECT_EQ(object.GetVarByName(dsSTRID(name), value).code, 0) << name;
        return value;
    }

    COUNTING_FILES files;
    sslSystem* system = nullptr;
    sslSYS_ACTOR* actor = nullptr;
    bool shutDown = false;
};

using script_string_data::Str;

}   // namespace script_side_test
