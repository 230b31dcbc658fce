// The unit's weapon user: one slot per strike its weapons offer, what
// decides whether a strike may be used (the slot's enable bits, its lock,
// the strike filter against the situation tags), its parameters reached by
// name, and the start and end of a strike.
//
// A slot is valid when it has a weapon index, a strike descriptor and a
// usable object; it is usable when valid and its three enable bits are set
// (20 script, 21 zero gravity, 22 weapon user; a new slot has 20 and 21).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/actor/ia_actor.h"
#include "engine/ai/ai_cond_program.h"
#include "engine/ai/ai_wpn_usable.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

// The slot's enable bits.
enum : uint32_t {
    aiSLOT_BY_SCRIPT = 0x100000,
    aiSLOT_IN_ZERO_G = 0x200000,
    aiSLOT_BY_USER = 0x400000,
    aiSLOT_ALL = aiSLOT_BY_SCRIPT | aiSLOT_IN_ZERO_G | aiSLOT_BY_USER,
    aiSLOT_START = aiSLOT_BY_SCRIPT | aiSLOT_IN_ZERO_G,
    // Status bits of the last choice.
    aiSLOT_UNAVAILABLE = 0x10,
    aiSLOT_SPARSED = 0x20,
    aiSLOT_NOT_IN_0G = 0x100,
    aiSLOT_NOT_IN_1G = 0x200,
    aiSLOT_TOO_FAR = 0x1000,
    aiSLOT_SPECIAL = 0x2000,
};

class aiWPN_RUNTIME;

struct aiWEAPON_SLOT {
    int32_t weaponIndex = -1;
    std::shared_ptr<const aiSTRIKE_DESC> strike;
    dsWEAK_REF<iaIACTOR> usable;
    int32_t secondIndex = -1;
    dsSTRID name;
    uint32_t enableFlags = aiSLOT_START;   // also the status bits aiSLOT_...
    float lockTime = 0.0f;                 // locked while above 1e-6
    // The path mark: clear, what blocked it, valid while above 1e-6.
    bool pathClear = false;
    dsWEAK_REF<iaIACTOR> pathHit;
    float pathValidity = 0.0f;
    float pathRefresh = 0.0f;

    bool IsValid() const { return weaponIndex != -1 && strike && usable.Get() != nullptr; }
    bool IsUsable() const { return IsValid() && (enableFlags & aiSLOT_ALL) == aiSLOT_ALL; }
    // Appends "script-disabled, ", "zerog-disabled, ", "ctrl-disabled, "
    // for each clear bit.
    void DescribeFlags(dsSTRING& text) const;
};

// The unit's strike flags (aiSTATE::strikeFlags).
enum : uint32_t {
    aiSTRIKE_RUNNING = 0x2 | 0x4,   // set by StartStrike
    aiSTRIKE_ENDED = 0x100,
    aiSTRIKE_SWITCH_A = 0x20,
    aiSTRIKE_SWITCH_B = 0x200,
};

// The request that starts a strike.
struct aiSTRIKE_REQUEST {
    int32_t slot = -1;
    int32_t words[4] = {0, 0, 0, 0};
};

class aiWEAPON_USER {
public:
    // "spreadScale", "spreadWln", "mayShoot" (value > 0.5): true; any other
    // name false (for the next handler).
    bool SetParam(const char* name, float value);
    // "CUR_STRIKE_NAME": the current strike's name, "none" without one;
    // empty for other names.
    dsSTRING GetParam(const char* name) const;
    // The current strike's name; null without one.
    dsSTRID CurrentStrikeName() const;

    // Adds a slot for the strike of the weapon (its index in the weapon
    // array, grown as needed) and its usable object; the slot's index.
    int32_t AddSlot(int32_t weaponIndex, std::shared_ptr<const aiSTRIKE_DESC> strike, iaIACTOR* usable);
    // The first weapon whose usable object is the one given; -1.
    int32_t FindWeapon(const iaIACTOR* usable) const;
    // The first slot of the name; -1.
    int32_t FindSlot(dsSTRID name) const;
    // Bit 20 of the first slot of the name; false without one.
    bool SetSlotEnabledByScript(dsSTRID name, bool on);
    // Bit 21 of every slot whose filter holds for the tags; whether one did.
    bool SetZeroGravityEnable(const aiSTRIKE_TAGS& tags, bool on);
    // Bit 22 of every slot (the weapon user's own readiness).
    void SetUserEnable(bool on);
    // Whether some usable, unlocked slot's filter holds for the
    // situation's tags (built here).
    bool HasUsableStrike(aiSTRIKE_SITUATION& situation) const;
    // Whether a usable, unlocked slot has the name.
    bool HasUsableStrikeNamed(dsSTRID name) const;
    // A time below -1e-6 unlocks the slot of the strike, any other locks it
    // for that long; false without such a slot.
    bool LockSlot(dsSTRID name, float time);
    // Counts the slots' locks down.
    void Update(float dt);

    // The request becomes the current strike (a slot that is not valid is
    // refused: false); the strike flags get aiSTRIKE_RUNNING; the shooting
    // time is drawn from the strike's timeShooting; the elapsed time 0, the
    // re-aim timer 0.3.
    bool StartStrike(const aiSTRIKE_REQUEST& request, uint32_t& strikeFlags);
    // The current strike is dropped (the unit went down).
    void CancelCurrent() { m_current = aiSTRIKE_REQUEST(); }
    // The current strike keeps the user busy for the time longer; nothing
    // without one.
    void ExtendCurrent(float time)
    {
        if (m_current.slot >= 0)
            m_shootingTime += time;
    }
    // Clears the current strike; aiSTRIKE_ENDED set, the two switches
    // cleared.
    void EndStrike(uint32_t& strikeFlags);

    // A weapon's AI runtime took the unit as its user, or left it (false
    // when it was not attached).
    bool UsableAttached(aiWPN_RUNTIME* runtime);
    bool UsableDetached(aiWPN_RUNTIME* runtime);
    int32_t CountRuntimes() const { return m_runtimes.Count(); }
    const dsVECTOR<aiWPN_RUNTIME*>& GetRuntimes() const { return m_runtimes; }
    // The strike the last choice selected (aiChooseStrike, ShootNow);
    // false, nothing changed, for a slot that is not valid.
    bool SelectStrike(const aiSTRIKE_REQUEST& request);
    // The first slot of the strike name becomes the selected one.
    bool SelectStrikeOf(dsSTRID name);
    int32_t GetSelectedSlot() const { return m_selected.slot; }

    const dsVECTOR<aiWEAPON_SLOT>& GetSlots() const { return m_slots; }
    dsVECTOR<aiWEAPON_SLOT>& GetSlots() { return m_slots; }
    float GetSpreadScale() const { return m_spreadScale; }
    float GetSpreadWln() const { return m_spreadWln; }
    bool MayShoot() const { return m_mayShoot; }
    float GetShootingTime() const { return m_shootingTime; }
    float GetElapsed() const { return m_elapsed; }
    float GetReaimTimer() const { return m_reaimTimer; }
    int32_t GetCurrentSlot() const { return m_current.slot; }

private:
    const aiWEAPON_SLOT* Current() const;

    dsVECTOR<aiWEAPON_SLOT> m_slots;
    dsVECTOR<dsWEAK_REF<iaIACTOR>> m_weapons;   // the usable object of each weapon
    dsVECTOR<aiWPN_RUNTIME*> m_runtimes;        // not owned; each detaches itself
    aiSTRIKE_REQUEST m_current;
    aiSTRIKE_REQUEST m_selected;
    float m_spreadScale = 1.0f;
    float m_spreadWln = 1.0f;
    bool m_mayShoot = true;
    float m_shootingTime = 0.0f;
    float m_elapsed = 0.0f;
    float m_reaimTimer = 0.0f;
};
