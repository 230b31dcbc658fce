// Test support for the smart-object, turret and idle behaviours: a body
// controller that logs its events and shows chosen state flags, a unit that
// owns a behaviour stack, stands in navigation system 0 and logs its
// script events, and a fixture with the
// AI system, the "prop_smt" and "turret_aim" classes and a class "bench"
// whose smart object has the entries "sit" (1 m ahead) and "lie" (5 m to
// the side).
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/actor/prop_container.h"
#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_data.h"
#include "engine/props/prop_turret_aim.h"
#include "engine/smart/so_smart_prop.h"
#include "tests/actor/ent_entity_test_support.h"

namespace smart_test {

class SMART_BODY : public aiBODY_CTRL {
public:
    using aiBODY_CTRL::aiBODY_CTRL;
    bool SendEventArg(dsSTRID event, void* record) override
    {
        (void)record;
        events.push_back(event.GetStr());
        return accept;
    }
    bool SendEventIdArg(dsSTRID id, void* record) override
    {
        (void)record;
        events.push_back(id.GetStr());
        return true;
    }
    bool HasStateFlag(const aiBODY_FLAG& flag) const override { return flags.count(flag.name.GetStr()) != 0; }
    int Count(const std::string& event) const
    {
        int n = 0;
        for (const std::string& e : events)
            n += e == event ? 1 : 0;
        return n;
    }
    std::vector<std::string> events;
    std::set<std::string> flags;
    bool accept = true;
};

class SMART_UNIT : public aiUNIT {
public:
    SMART_UNIT()
    {
        body = new SMART_BODY(this);
        SetBody(body);
        stack = new bhvSTACK(this);
        GetSubsystems().best = dsSHARED_PTR<base_stack>(stack);
        // In a navigation system: the commands that need one pass.
        auto* goal = new aiGOAL_FULL(this);
        goal->SetNavSys(0);
        GetSubsystems().goal = dsSHARED_PTR<aiGOAL>(goal);
    }
    ~SMART_UNIT() override { GetSubsystems().Clear(); }
    void RaiseScriptEvent(const char* name, int count, dsDATA* arguments) override
    {
        std::string line = name;
        dsSTRING text;
        if (count == 1 && arguments[0].GetString(text, dsCONV_EXPLICIT))
            line += " " + std::string(text.CStr());
        events.push_back(line);
    }
    iaIACTOR* GetEnemy() const override { return enemy; }
    // One frame of the stack.
    void Frame(float dt = 0.1f) { stack->FrameStep(dt); }
    bhvBASE* Top() const { return stack->Top(); }

    SMART_BODY* body;
    bhvSTACK* stack;
    std::vector<std::string> events;
    iaIACTOR* enemy = nullptr;
};

inline constexpr const char* kBenchClass =
    "properties {\n smt {\n  type = \"prop_smt\"\n  smt { action_list { enter = [\n"
    "   { name = \"sit\" ; placeChecker { pos = [0, 0, 1] } },\n"
    "   { name = \"lie\" ; placeChecker { pos = [5, 0, 0] ; dir = [1, 0, 0] } } ] } }\n }\n}\n";

class SmartTest : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(aiRegisterUnitClasses());
        ASSERT_TRUE(propRegisterSmt());
        ASSERT_TRUE(propRegisterTurretAim());
        Derive("bench", "entity", kBenchClass);
        aiSetSystem(&m_system);
    }
    void TearDown() override
    {
        m_system.GetTargets().Clear();
        aiSetSystem(nullptr);
        EntityTest::TearDown();
    }
    // A started entity of the class at the point.
    entENTITY* Place(const char* cls, const char* name, const m3dV& at)
    {
        entENTITY* entity = StartEntity(cls, name);
        EXPECT_NE(entity, nullptr) << name;
        if (entity)
            entity->GetInstance()->SetPosition(at);
        return entity;
    }
    // A turret: a bench with the aiming property, facing +z.
    entENTITY* Turret(const char* name, const m3dV& at)
    {
        entENTITY* turret = Place("bench", name, at);
        if (!turret)
            return nullptr;
        auto* aim = new propTURRET_AIM();
        aim->SetDesc(m_aimDesc.Get());
        turret->GetContainer()->AppendPlain(aim);
        aim->Attach(turret, propCREATE_CONTEXT());
        return turret;
    }
    aiSYSTEM m_system;
    dsREF_PTR<propTURRET_AIM_DESC> m_aimDesc{new propTURRET_AIM_DESC()};
};

}   // namespace smart_test
