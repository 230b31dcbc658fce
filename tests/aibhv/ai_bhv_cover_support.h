// Test support for the simple layer and the cover behaviour: a body that
// logs its events and shows chosen state flags, a weapon user with settable
// answers, a unit holding both, and a stack whose script answers hooks from
// a table and logs every call.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_wpn_user_base.h"
#include "engine/ds/ds_data.h"

namespace cover_test {

class LOG_BODY : public aiBODY {
public:
    using aiBODY::aiBODY;
    bool SendEventArg(dsSTRID event, void* data) override
    {
        (void)data;
        events.push_back(event.GetStr());
        return true;
    }
    bool HasStateFlag(const aiBODY_FLAG& flag) const override
    {
        const dsSTRID name = flag.name;
        for (const std::string& flag : flags)
            if (flag == name.GetStr())
                return true;
        return false;
    }
    void SetMoveTarget(const m3dV& point, float value) override
    {
        moveTarget = point;
        moveValue = value;
        ++moves;
    }
    float BodyRadius() const override { return radius; }
    std::vector<std::string> events;
    std::vector<std::string> flags;
    float radius = 1.0f;
    m3dV moveTarget = {0.0f, 0.0f, 0.0f};
    float moveValue = -1.0f;
    int moves = 0;
};

class TEST_WEAPON : public wpnUSER_BASE {
public:
    bool AcceptsShoot(const aiSHOOT_REQUEST& request) const override
    {
        (void)request;
        return accepts;
    }
    bool TakeShoot(const aiSHOOT_REQUEST& request) override
    {
        last = request;
        ++taken;
        return takes;
    }
    bool MayStartShot() const override { return mayStart; }
    bool IsBusy() const override { return busy; }
    void SetBlindMode(bool on) override { blind = on; }
    void StartUse() override { ++starts; }
    void StopUse() override { ++stops; }
    bool accepts = true;
    bool takes = true;
    bool mayStart = true;
    bool busy = false;
    bool blind = false;
    int taken = 0;
    int starts = 0;
    int stops = 0;
    aiSHOOT_REQUEST last;
};

class COVER_UNIT : public aiUNIT {
public:
    COVER_UNIT()
    {
        body = new LOG_BODY(this);
        SetBody(body);
        weapon = new TEST_WEAPON();
        body->SetWeaponUser(dsSHARED_PTR<wpnUSER_BASE>(weapon));
    }
    LOG_BODY* body;
    TEST_WEAPON* weapon;
};

// Hooks answer from `answers` (a missing name is a missing member); each
// call is logged by name, and `onCall` runs inside it.
class HOOK_STACK : public bhvSTACK {
public:
    explicit HOOK_STACK(aiUNIT* unit) : bhvSTACK(unit) {}
    bool CallScript(dsSTRID name, dsDATA* arguments, int count, dsDATA* result, bool onlyWhenPresent) override
    {
        (void)onlyWhenPresent;
        std::string line = name.GetStr();
        float value = 0.0f;
        if (count == 1 && arguments[0].GetFloat(value, dsCONV_EXPLICIT))
            line += " " + std::to_string(int(value));
        calls.push_back(line);
        if (onCall)
            onCall(name.GetStr());
        const auto found = answers.find(name.GetStr());
        if (found == answers.end())
            return false;
        if (result)
            result->AssignBool(found->second);
        return true;
    }
    std::map<std::string, bool> answers;
    std::vector<std::string> calls;
    std::function<void(const std::string&)> onCall;
};

}   // namespace cover_test
