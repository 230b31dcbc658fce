// Test support for the use processor and its usables: a user entity with a
// state machine whose root records the events that reach it and a use
// processor with the test's input table ("use"), doors whose usable runs a
// controller class of the test, and the frames of a processor.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_processor.h"
#include "engine/fsm/use_usable_system.h"
#include "engine/input/gsi_context.h"
#include "engine/input/inp_action.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/online/gs_player_list.h"
#include "engine/smart/so_registration.h"
#include "engine/smart/use_usable_prop.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/memory_files.h"

namespace usetest {

using EVENTS = std::vector<std::string>;

// The user's machine: records the events that reach it, and shows each
// with its data to `onEvent` when set.
class USER_ROOT : public fsmMACHINE {
public:
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override
    {
        events.push_back(eventId.GetStr());
        if (onEvent)
            onEvent(eventId, data);
        fsmMACHINE::ReceiveEvent(eventId, data);
    }
    EVENTS events;
    std::function<void(fsmEVENT_ID, void*)> onEvent;
};

inline fsmSTATE* NewUserRoot() { return new USER_ROOT(); }

inline constexpr const char kUserFsm[] =
    "fsm {\n type = \"fsm\"\n descFsm {\n nameStateFactory = \"common\"\n states {\n"
    "  UNDEF { type = \"base\" } } } }\n";

// The network identity a smart object asks of its user.
inline constexpr const char kUserIdentity[] = " id { type = \"prop_syncable_entity\" }\n";

// A door whose usable (external) runs one controller of class `ctrlClass`.
inline std::string UsableDoorClass(const char* ctrlClass, const char* usableKeys = "")
{
    return std::string("properties {\n usable {\n type = \"usable\"\n isExternalRegister = true\n") + usableKeys +
           "\n controllers {\n door { type = \"" + ctrlClass + "\" } } } }\n";
}

// A character with a state machine and a use processor.
inline std::string UserClass(bool isPlayer, const char* more = "")
{
    return std::string("properties {\n") + kUserFsm + more +
           " use_processor {\n type = \"use_processor\"\n isPlayer = " + (isPlayer ? "true" : "false") + "\n }\n}\n";
}

class UseTest : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        m_files.ignoreFolders = true;
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        if (!fsmLibrary().FindFactory(dsSTRID("common")))
            fsmLibrary().AddFactory(dsSTRID("common"), fsmGetCommonFactory());
        fsmLibrary().SetRootCreator(&NewUserRoot);
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(usableRegister());
        ASSERT_TRUE(soRegisterUseProcessor());
        ASSERT_NE(useUSABLE_SYSTEM::Get(), nullptr);

        m_use = m_input.AddCmd(dsSTRID("use"));
        const dsSTRID use("use");
        auto* action = new inpACTION_SIMPLE(dsSTRID(inpACTION_SIMPLE_CLASS), inpACTION_SIMPLE::MODE_ON);
        action->Bind(m_input, &use, 1);
        m_actions.Add(action);
    }
    void TearDown() override
    {
        EntityTest::TearDown();
        ctrlUnregisterDescriptions();
        if (psLOADER* loader = psLOADER::Get())
            loader->SetIncludePreprocessor(nullptr);
        fsmLibrary().Clear();
        fsmLibrary().SetRootCreator(nullptr);
        fsmReleaseEventMaps();
        gsGetPlayerList().Clear();
    }

    // Registers the controller class "<name>.ctrl" with the trigger text.
    void ControllerClass(const char* name, const std::string& triggers)
    {
        m_files.files[std::string(name) + ".ctrl"] =
            std::string(name) + " { parentDesc = \"ctrl_plain\"\n triggers {\n" + triggers + " } }";
        ASSERT_NE(ctrlRegisterClassFile(name), nullptr) << name;
    }

    // A started user at level start, with the test's input table.
    usePROCESSOR* StartUser(const char* name, bool isPlayer, const char* more = "")
    {
        Derive(name, "entity", UserClass(isPlayer, more));
        m_user = StartEntity(name, name);
        if (!m_user)
            return nullptr;
        m_user->LevelStart();
        usePROCESSOR* processor = useFindProcessor(m_user);
        if (processor)
            processor->GetUser().inputTable = &m_actions;
        return processor;
    }
    entENTITY* StartDoor(const char* name, const std::string& text)
    {
        Derive(name, "entity", text);
        entENTITY* door = StartEntity(name, name);
        if (door)
            door->LevelStart();
        return door;
    }
    static propUSABLE* UsableOf(const entENTITY* entity)
    {
        return entity ? dynamic_cast<propUSABLE*>(propFindByMask(entity->GetContainer(), propUSABLE_DESC::s_classMask))
                      : nullptr;
    }

    USER_ROOT* UserRoot()
    {
        auto* fsm = dynamic_cast<propFSM*>(propFindFsm(m_user->GetContainer()));
        return fsm ? dynamic_cast<USER_ROOT*>(fsm->GetRoot()) : nullptr;
    }

    void SetUse(bool on) { m_use->state = on ? gsiCMD_ON | gsiCMD_JUST_ON : 0; }

    // One frame of the processor.
    void Frame(usePROCESSOR* processor, float dt = 0.35f)
    {
        gsFRAME_STATE::SetFrameTime(dt);
        m_actions.Update(dt);
        processor->PreUpdate();
        processor->Update();
    }

    tvxtest::MEMORY_FILES m_files;
    gsiCONTEXT m_input;
    inpACTION_LIST m_actions;
    gsiCOMMAND* m_use = nullptr;
    entENTITY* m_user = nullptr;
};

}   // namespace usetest
