// The unit's approach watch (the "approach" subsystem): "OnEnter" when a
// watched party comes within the radius of the unit, "OnLeave" when it
// leaves. The watch is one of the class's "APPROACH" sub-sections:
// "radius" (2; -1: someone is always near), "notice" (a list of "player1",
// "player2", "ally"; without it all of them), "isActOnce". The parties:
// the first player, the other players, and the AI unit whose class's
// on-screen marker index is 0.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_subsystems.h"
#include "engine/ds/ds_string.h"

class psSECTION;

// The NULL approach: ignores every call and answers false.
class aiAPPROACH_NULL : public aiUNIT_SUBSYSTEM {
public:
    using aiUNIT_SUBSYSTEM::aiUNIT_SUBSYSTEM;
    int32_t GetKind() const override;
    virtual bool Select(const char* name)
    {
        (void)name;
        return false;
    }
    virtual void SetEnabled(bool on) { (void)on; }
    void Disable() { SetEnabled(false); }
};

class aiAPPROACH : public aiAPPROACH_NULL {
public:
    enum : uint32_t {
        ENABLED = 0x1,
        NEAR = 0x10,
        ACT_ONCE = 0x100,
        PARSED = 0x200,
        PLAYER1 = 0x1000,
        PLAYERS = 0x2000,
        ALLY = 0x3000,
    };
    using aiAPPROACH_NULL::aiAPPROACH_NULL;
    int32_t GetKind() const override;
    // While enabled: the proximity test; a change raises "OnEnter" or
    // "OnLeave" with the approach's name.
    void Update(float dt) override;
    // The class's "APPROACH" sub-section of the name: false, nothing
    // changed, without one; false (the name kept) when it does not parse.
    bool Select(const char* name) override;
    void SetEnabled(bool on) override { m_flags = on ? m_flags | ENABLED : m_flags & ~ENABLED; }
    // Reads the watch; false for a malformed "notice".
    bool Parse(const psSECTION& section);
    // Whether a watched party is within the radius (strictly).
    bool SomeoneNear() const;

    uint32_t GetFlags() const { return m_flags; }
    const dsSTRING& GetName() const { return m_name; }
    float GetRadius() const { return m_radius; }

private:
    uint32_t m_flags = 0;
    dsSTRING m_name;
    float m_radius = 2.0f;
};
