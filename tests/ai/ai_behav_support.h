// Test support for behaviours: a behaviour that writes what the stack does
// to it into a log and can finish itself, a game factory that makes one of
// any kind, and a unit that records its script events.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_data.h"
#include "tests/actor/ia_actor_test_support.h"

namespace bhv_test {

// The shared log of every test behaviour and unit: "name:operation".
inline std::vector<std::string> gLog;

class TEST_BHV : public bhvBASE {
public:
    explicit TEST_BHV(aiUNIT* unit) : bhvBASE(unit) {}
    void ApplyParams(const bhvPARAMS& params) override
    {
        bhvBASE::ApplyParams(params);
        if (const auto* dead = dynamic_cast<const bhvDEAD_PARAMS*>(&params))
            death = dead->death;
    }
    void OnStart() override
    {
        Log("OnStart");
        if (finishOnStart)
            Finish();
    }
    void OnTop() override { Log("OnTop"); }
    void OnLeaveTop() override { Log("OnLeaveTop"); }
    void OnInterrupted() override { Log("OnInterrupted"); }
    void Activate() override { Log("Activate"); }
    void Deactivate() override { Log("Deactivate"); }
    void TopSignalC() override { Log("TopSignalC"); }
    void OnPendingDanger() override { Log("OnPendingDanger"); }
    void OnLinkedFailed(int32_t other, int32_t otherKind) override
    {
        Log("OnLinkedFailed " + std::to_string(other) + " " + std::to_string(otherKind));
    }
    void Update() override
    {
        ++updates;
        if (frames >= 0 && updates >= frames)
            Finish();
    }
    void Log(const std::string& what) const { gLog.push_back(std::string(GetName()) + ":" + what); }

    bool finishOnStart = false;
    int frames = -1;   // finishes after this many updates; never when negative
    int updates = 0;
    const aiDEATH_RECORD* death = nullptr;
};

inline bhvBASE* MakeTestBehaviour(int32_t kind, aiUNIT* unit)
{
    (void)kind;
    return new TEST_BHV(unit);
}

// A unit that logs its end events as "unit:EVENT NAME".
class EVENT_UNIT : public aiUNIT {
public:
    void RaiseScriptEvent(const char* name, int count, dsDATA* arguments) override
    {
        std::string line = std::string("unit:") + name;
        dsSTRING text;
        if (count == 1 && arguments[0].GetString(text, dsCONV_EXPLICIT))
            line += " " + std::string(text.CStr());
        gLog.push_back(line);
    }
};

// Installs the test factory and clears the log; takes both back after.
class BHV_FIXTURE : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        gLog.clear();
        bhvSetGameFactory(&MakeTestBehaviour);
    }
    void TearDown() override
    {
        bhvSetGameFactory(nullptr);
        gLog.clear();
        IaActorTest::TearDown();
    }
    // The log since the last call.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(gLog);
        return taken;
    }
};

// Pushes a test behaviour of the kind under the name, major or background.
inline TEST_BHV* Push(bhvSTACK& stack, const char* name, bool major = true, int32_t kind = bhvSTAY_KIND)
{
    bhvPARAMS params;
    params.kind = kind;
    if (!stack.PushByParams(params, major, name))
        return nullptr;
    return static_cast<TEST_BHV*>(stack.Entry(stack.EntryCount() - 1));
}

}   // namespace bhv_test
