// The engine control made as start-up makes it, on a fresh actor manager,
// script run time, configuration and event manager; script calls go
// through the script object "sslEngineCtrl" as a script makes them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_native.h"
#include "engine/levelsys/gs_engine_control.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_system.h"
#include "tests/support/data_runtime.h"

namespace ectest {

// Records the named events it is subscribed to, in firing order, with
// their parameters.
struct EVENT_LOG {
    struct ENTRY {
        std::string name;
        std::vector<std::pair<std::string, dsDATA>> params;
        const dsDATA* Find(const char* key) const
        {
            for (const auto& param : params)
                if (param.first == key)
                    return &param.second;
            return nullptr;
        }
    };
    std::vector<ENTRY> entries;
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const ENTRY& entry : entries)
            names.push_back(entry.name);
        return names;
    }
    int Count(const char* name) const
    {
        int count = 0;
        for (const ENTRY& entry : entries)
            count += entry.name == name;
        return count;
    }
};

inline EVENT_LOG gEvents;

inline void RecordEvent(const dsEVENT* event)
{
    EVENT_LOG::ENTRY entry;
    entry.name = dsEVENT_MGR::GetEventName(event->eventIndex).GetStr();
    for (int32_t i = 0; i < event->paramCount; ++i)
        entry.params.emplace_back(event->params[i].name.GetStr(), event->params[i].value);
    gEvents.entries.push_back(entry);
}

class ENGINE_CONTROL_TEST : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_levelsys"));
        sslGetSystem()->Init();
        psLoaderCreate();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        apResetState(0);
        apResetState2(0);
        gsFRAME_STATE::ResetState();
        iaMANAGER::Get().Init();
        gEvents.entries.clear();
        ASSERT_TRUE(gsCreateEngineControl());
        m_control = gsGetEngineControl();
        ASSERT_NE(m_control, nullptr);
        m_object = sslGetSystem()->FindObject("sslEngineCtrl");
        ASSERT_FALSE(m_object.IsNull());
    }
    void TearDown() override
    {
        for (const auto& [index, name] : m_subscribed)
            dsEVENT_MGR::Unsubscribe(index, RecordEvent, 0);
        m_object.Release();
        gsDestroyEngineControl();
        iaMANAGER& manager = iaMANAGER::Get();
        manager.RemoveAll();
        manager.ClearQueues();
        manager.NextFrame();
        manager.GetListenerMap().Clear();
        gsFRAME_STATE::ResetState();
        apConfigDestroyGlobal();
        psLoaderDestroy();
        apResetState(0);
        apResetState2(0);
    }

    void Subscribe(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const int32_t index = dsEVENT_MGR::RegisterEventByText(name);
            ASSERT_GE(index, 0);
            ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(index, RecordEvent, 0));
            m_subscribed.emplace_back(index, name);
        }
    }

    // Calls the script function with the arguments; the result is left
    // empty when the function stores none.
    dsDATA Call(const char* name, std::vector<dsDATA> arguments = {})
    {
        dsDATA result;
        EXPECT_EQ(m_object.CallFuncByName(dsSTRID(name), arguments.data(), int(arguments.size()), &result).code, 0)
            << name;
        dsEVENT_MGR::ProcessEvents();
        return result;
    }

    // Calls the function's native as the run time would, with any count of
    // arguments (the run time itself refuses too few).
    void CallNative(const char* name, std::vector<dsDATA> arguments, dsDATA& result)
    {
        const sslCLASS_REF cls = m_object.GetClass();
        const int index = cls->FindMember(dsSTRID(name));
        ASSERT_GE(index, 0) << name;
        const sslMEMBER* member = cls->GetMember(index);
        ASSERT_TRUE(member && member->kind == MK_CB_FUNC && member->cbFunc && member->cbFunc->staticCallback) << name;
        member->cbFunc->staticCallback(int(arguments.size()), arguments.data(), m_object, &result, sslOBJ_REF());
    }

    static dsDATA Str(const char* text) { return dsDATA::FromString(dsSTRING(text)); }
    static dsDATA Int(int value) { return dsDATA(value); }
    static dsDATA Bool(bool value) { return dsDATA::FromBool(value); }

    // Sets a named event variable.
    static void SetVar(const char* name, bool value)
    {
        const int32_t index = dsEVENT_MGR::RegisterVarByText(name, false);
        ASSERT_GE(index, 0);
        dsEVENT_MGR::SetVar(index, dsDATA::FromBool(value));
    }

    // Delivers what was queued for the next frame.
    static void NextFrame()
    {
        iaMANAGER& manager = iaMANAGER::Get();
        manager.NextFrame();
        manager.DeliverQueued();
        dsEVENT_MGR::ProcessEvents();
    }

    gsENGINE_CONTROL* m_control = nullptr;
    sslOBJ_REF m_object;
    std::vector<std::pair<int32_t, std::string>> m_subscribed;
};

}   // namespace ectest
