// The major smart-object behaviour (kind MAJOR_SMART, 26; descriptor type
// "d_major_smart", tag "undef"): it takes an entry point of a smart
// object, walks there with a path behaviour pushed on top of itself, then
// pushes the smart-object behaviour (bhvSMART, kind SMART) for the entry,
// both under "@via_MAJOR_SMART@" and linked to it, and finishes once that
// use has ended. A failing walk or use fails it.
//
// Setup (bhvMAJOR_SMART_PARAMS): the object by reference, else by name
// through the AI system; none, or one no longer valid, fails; an object
// that takes no users finishes at once (a success). A named entry is kept;
// otherwise the nearest entry offered to users (all entries when none is
// offered; then only those the body accepts) with a valid placement and a
// squared distance below 1000 is taken, none failing. The walk there is
// prepared at once (a failure fails): within 2 m the unit's position and
// the entry; else the unit's nav system from its position to the node
// nearest the entry, then the entry (without a system straight to it). The
// entry is reserved for the unit.
//
// States: 0 walking (the entry within the walk's end reach, 1.5, moves on
// to 1; else the walk is pushed; a walk that ended short of it is pushed
// once more, then the entry counts as unreachable and it fails), 1 at the
// entry (the body accepts it and it is free: a request with invitation
// bits at an entry with an invitation (smtINVITATION) first invites units
// of the invitation's team, else of the unit's, to its slots
// (aiInviteToSmartObject: AI units with aiINVITE_AI, players as takers with
// aiINVITE_PLAYER), a refusal failing it; then the use is pushed, state 2;
// busy: with wait-while-busy set a 10 s wait starts and the entry is
// chosen again about once a second, a new one sending it back to 0; the
// wait running out fails; without wait-while-busy it fails), 2 using (on
// top again: finished). While under the walk or the use it keeps the
// object active. Every end drops the reservation.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_unit_commands.h"
#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/aibhv/ai_bhv_smart.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/nav/nav_path.h"
#include "engine/smart/so_smart_obj.h"

// The squared distance within which an entry is chosen; the distance
// within which the walk to it is two points; the walk's end reach; the
// wait while the object is busy, seconds.
inline constexpr float bhvMAJOR_SMART_CHOICE_SQ = 1000.0f;
inline constexpr float bhvMAJOR_SMART_DIRECT = 2.0f;
inline constexpr float bhvMAJOR_SMART_REACH = 1.5f;
inline constexpr float bhvMAJOR_SMART_BUSY_WAIT = 10.0f;
// The request name of the walk and of the use.
inline constexpr char bhvMAJOR_SMART_VIA[] = "@via_MAJOR_SMART@";

// The walk from the unit to the point as the behaviour prepares it (above)
// into the path; false, the path empty, when the unit's nav system finds
// no way there.
bool bhvMajorSmartWalkTo(aiUNIT& unit, const m3dV& entry, navPATH& path);
// Whether that walk reaches one of the object's entries (any entry with a
// valid placement; who may use it and whether it is busy are the use's
// own tests).
bool bhvMajorSmartCanReach(aiUNIT& unit, const smtOBJ& smt);

class bhvMAJOR_SMART_BHV : public bhvSIMPLE {
public:
    enum STATE : int32_t { WALKING = 0, AT_ENTRY = 1, USING = 2 };

    explicit bhvMAJOR_SMART_BHV(aiUNIT* owner) : bhvSIMPLE(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    void ApplyParams(const bhvPARAMS& params) override;
    // Complete, then the reservation goes.
    void OnEnded() override;
    // The walk or the use failed.
    void OnLinkedFailed(int32_t id, int32_t kind) override;
    // The state step, then the simple layer's frame step (standing once at
    // the entry).
    void Update() override;
    // Keeps the object active while the walk or the use runs above.
    void UpdateBackground() override;
    // The busy wait.
    void Tick(float dt) override;
    // The state step, then TopSignalB.
    void OnTop() override;
    const char* DescTypeName() const override { return "d_major_smart"; }
    const char* StatusText() const override;

    int32_t State() const { return m_state; }
    const smtENTRY_ID& GetEntry() const { return m_entry; }
    const navPATH& GetPreparedPath() const { return m_path; }
    float WaitLeft() const { return m_waitTimer; }

private:
    bool SmtValid() const { return m_smt && m_smt->IsValid(); }
    // The nearest acceptable entry below the squared distance; false, the
    // entry unset, for none. busyToo: occupied entries count.
    bool ChooseEntry(bool busyToo);
    // The walk from the unit to the entry into m_path.
    bool PreparePath();
    void StateStep();
    bool EntryReached() const;
    void PushWalk();
    bool PushUse();
    // Another entry while the object is busy; whether it changed.
    bool ChooseAgain();
    // The entry's invitation, when the request invites and the entry has
    // one; false when it is refused.
    bool Invite();

    dsSHARED_PTR<smtOBJ> m_smt;
    smtENTRY_ID m_entry;
    dsSTRID m_typeSpeed;
    navPATH m_path;
    bool m_hasPath = false;
    bool m_waitWhileBusy = true;
    uint32_t m_invite = 0;
    bool m_reserved = false;
    int32_t m_walks = 0;
    float m_waitTimer = -1.0f;
    int32_t m_state = WALKING;
};
