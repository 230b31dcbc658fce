// The weapon-list controller tests' fixture: a list with a holster, a back
// and a hand, a controller on a scripted machine that reports ready on
// demand, attached to a host context with a use processor.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_processor.h"
#include "engine/wpn/wpn_ctrl_ops.h"
#include "engine/wpn/wpn_list_ctrl.h"
#include "tests/wpn/wpn_list_test_support.h"

namespace wpn_test {

// A machine that records the events sent to it and is ready when told.
class SCRIPTED_MACHINE : public fsmMACHINE {
public:
    bool IsInTargetState() const override { return ready; }
    void HandleEventId(fsmEVENT_ID eventId) override { events.emplace_back(eventId.GetStr()); }
    void ReceiveEvent(fsmEVENT_ID /*eventId*/, void* /*data*/) override {}
    void Update(float /*dt*/) override {}

    bool ready = true;
    std::vector<std::string> events;
};

inline const char kCtrlList[] = "slots {\n"
                                " holster { objName = \"hip\" }\n"
                                " right_hand { objName = \"hand\"\n isActive = true }\n"
                                " back { objName = \"spine\" }\n"
                                "}\n"
                                "weapons {\n"
                                " pistol { class_name = \"pistol_cls\"\n slotActive = \"right_hand\"\n"
                                "  slotTakeOff = [\"holster\"] }\n"
                                " rifle { class_name = \"rifle_cls\"\n slotActive = \"right_hand\"\n"
                                "  slotTakeOff = [\"back\"] }\n"
                                "}\n";

class WpnListCtrl : public WpnList {
protected:
    void SetUp() override
    {
        WpnList::SetUp();
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(ctrlRegisterOperators());
        ASSERT_TRUE(wpnRegisterListController());
        ASSERT_TRUE(wpnRegisterListOperators());
    }
    void TearDown() override
    {
        m_controller.Release();
        delete m_processor;
        m_processor = nullptr;
        WpnList::TearDown();
    }

    // The list of kCtrlList (no defaults) with the weapons "SLOT:KIND".
    wpnLIST* List(std::initializer_list<const char*> weapons, const std::string& extra = "")
    {
        wpnLIST* list = Owner(kCtrlList, extra, ("hero" + std::to_string(++m_heroes)).c_str());
        if (list)
            for (const char* entry : weapons)
                Put(*list, entry);
        m_list = list;
        return list;
    }
    static void Put(wpnLIST& list, const std::string& entry)
    {
        const size_t colon = entry.find(':');
        list.SetSlotWeapon(
            list.FindSlotIndex(dsSTRID(entry.substr(0, colon).c_str())),
            list.CreateWeaponOfKind(list.GetParams().FindWeapon(dsSTRID(entry.substr(colon + 1).c_str())), -1));
    }

    // The controller of the description text on the scripted machine,
    // attached to the host context; null when it does not initialise.
    ctrlWPN_LIST* Controller(const std::string& text = "")
    {
        dsREF_PTR<ctrlWPN_LIST_DESC> desc(new ctrlWPN_LIST_DESC());
        desc->DeclareFields(Section(text), "test");
        m_controller = dsREF_PTR<ctrlWPN_LIST>(new ctrlWPN_LIST());
        m_controller->SetDesc(desc.Get());
        m_controller->SetActor(m_owner);
        m_machine = new SCRIPTED_MACHINE();
        m_controller->SetMachine(dsSHARED_PTR<fsmMACHINE>(m_machine));
        if (!m_processor)
            m_processor = new usePROCESSOR();
        m_host.SetValue(gCtrlKeyUseProcessor, m_processor);
        return m_controller->Attach(&m_host) ? m_controller.Get() : nullptr;
    }

    // A request on the controller's own table.
    void Request(const char* name, const char* from, const char* to = nullptr)
    {
        WPN_LIST_EVENT_INFO info{from ? dsSTRID(from) : dsSTRID(), to ? dsSTRID(to) : dsSTRID(), false};
        m_controller->DeliverEvent(wpnListEventId(name), &info);
    }
    // One frame's update; the events the machine received in it.
    std::vector<std::string> Frame()
    {
        m_machine->events.clear();
        m_controller->Update(0.03f);
        return m_machine->events;
    }
    bool InUse() const { return m_processor->IsPropertySetImm("wpn_change_in_use"); }

    // Interns the names (the controller sends only names something interned).
    static void Names(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            dsSTRID{name};
    }

    using EVENTS_SEEN = std::vector<std::string>;

    wpnLIST* m_list = nullptr;
    ctrlCONTEXT m_host;
    usePROCESSOR* m_processor = nullptr;
    dsREF_PTR<ctrlWPN_LIST> m_controller;
    SCRIPTED_MACHINE* m_machine = nullptr;
    int m_heroes = 0;
};

}   // namespace wpn_test
