// The weapon-list tests' fixture: weapon classes, an owner with a list
// started at level start, and a recorder of the list's events.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/level/lvl_template_library.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/wpn/wpn_list.h"
#include "tests/actor/ent_entity_test_support.h"

namespace wpn_test {

// WeaponClass pastes this machine, with its single state UNDEF, into each gun block.
inline const char kMachine[] = "descFsm { nameStateFactory = \"common\"\n states { UNDEF { type = \"base\" } } }\n";

// A weapon entity class CLS with the weapon type TYPE and the priority,
// made from template CLS_tpl.
inline std::string WeaponClass(const char* cls, const char* type, int priority = 0, const std::string& extra = "")
{
    // The name, type and extra text are pasted in unescaped. extra lands inside the gun block
    // after the priority, so it may hold whole sections such as a shooter. With "shotgun_cls",
    // "shotgun", 7 the text names template "shotgun_cls_tpl" and sets priority = 7.
    return std::string("nameTpl = \"") + cls + "_tpl\"\nproperties {\n gun {\n type = \"weapon\"\n wpnType = \"" +
           type + "\"\n priority = " + std::to_string(priority) + "\n" + extra + " " + kMachine + " }\n}\n";
}

// Records the list's events.
struct EVENTS {
    std::vector<std::string> names;
    // One entry per event heard by Heard, in order of arrival, so the size counts events and
    // back() is the latest.
    std::vector<WPN_EVENT_ARG> args;
    std::vector<std::vector<WPN_LIST_INFO>> lists;

    // The list is given this object's address, so the recorder must stay in place while the list
    // can send. Several lists may share one recorder; their events then mix in arrival order.
    void Listen(wpnLIST& list)
    {
        for (const char* name : {"cur_wpn_changed", "wpn_created", "wpn_deleted", "wpn_activate", "wpn_deactivate",
                                 "reset", "cur_ammo_changed"})
            list.Subscribe(wpnListEventId(name), &EVENTS::Heard, this);
        // This event carries a vector of WPN_LIST_INFO, not a WPN_EVENT_ARG, so it needs its own
        // handler and leaves args untouched.
        list.Subscribe(wpnListEventId("list_changed"), &EVENTS::HeardList, this);
    }
    static void Heard(void* self, void* data)
    {
        auto* events = static_cast<EVENTS*>(self);
        events->names.push_back("event");
        // An event without data still counts: it is stored as a default WPN_EVENT_ARG.
        events->args.push_back(data ? *static_cast<WPN_EVENT_ARG*>(data) : WPN_EVENT_ARG{});
    }
    static void HeardList(void* self, void* data)
    {
        static_cast<EVENTS*>(self)->lists.push_back(*static_cast<std::vector<WPN_LIST_INFO>*>(data));
    }
    void Clear()
    {
        names.clear();
        args.clear();
        lists.clear();
    }
};

class WpnList : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // A failed ASSERT leaves only this function; a derived SetUp that called it carries on.
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        ASSERT_TRUE(wpnRegisterWeapon());
        ASSERT_TRUE(wpnRegisterListClasses());
        // Each name must match the nameTpl that WeaponClass writes, so a fixture adding a weapon
        // class adds its "_tpl" template too.
        for (const char* cls : {"pistol_cls", "rifle_cls", "rifle_g1", "rifle_g2", "item_cls", "shotgun_cls"})
            Template((std::string(cls) + "_tpl").c_str());
        Derive("pistol_cls", "entity", WeaponClass("pistol_cls", "pistol"));
        Derive("rifle_cls", "entity", WeaponClass("rifle_cls", "rifle"));
        Derive("rifle_g1", "entity", WeaponClass("rifle_g1", "rifle"));
        Derive("rifle_g2", "entity", WeaponClass("rifle_g2", "rifle"));
        Derive("shotgun_cls", "entity", WeaponClass("shotgun_cls", "shotgun", 7));
    }
    void TearDown() override
    {
        // The managers are shared between tests, so entities go first, then the templates, and the
        // base fixture last.
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
    }

    void Template(const char* name)
    {
        objTEMPLATE* object = m_scene->AllocTemplate();
        object->SetName(name);
        lvlTEMPLATE_LIBRARY::Get().Add(name, "", psSECTION(), object);
    }

    // Reads the weapon-list text as a class section.
    WPN_LIST_PARAMS Read(const std::string& text, bool* ok = nullptr)
    {
        WPN_LIST_PARAMS params;
        dsSTRING error;
        // The error text is dropped; on failure the params are still returned, and only ok tells
        // the caller.
        const bool read = params.Read(Section(text), error);
        if (ok)
            *ok = read;
        return params;
    }

    // An owner of class "hero" with the weapon list text; started, the level
    // started (its defaults made).
    wpnLIST* Owner(const std::string& listText, const std::string& extra = "", const char* cls = "hero")
    {
        // listText goes inside the weapons block, extra beside it among the properties. For cls
        // "hero1" the entity is named "hero1_1".
        Derive(cls, "entity", "properties {\n weapons {\n type = \"wpn_list\"\n" + listText + "\n }\n" + extra + "}\n");
        m_owner = StartEntity(cls, (std::string(cls) + "_1").c_str());
        if (!m_owner)
            return nullptr;
        wpnLIST* list = wpnFindList(m_owner);
        // Subscribed before the level starts, so events from making the defaults are recorded too;
        // a test that wants only later ones calls Clear first.
        if (list)
            m_events.Listen(*list);
        StartLevel();
        return list;
    }

    // The owner from the latest Owner call, null if that entity failed to start.
    entENTITY* m_owner = nullptr;
    EVENTS m_events;
};

}   // namespace wpn_test
