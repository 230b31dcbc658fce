// The hideout special move bhvHO_SPEC_MOVE (kind 7, descriptor type
// "d_ho_spec_move", tag "HOSPEC"): one special move of a unit between two
// hideouts, pushed by the path behaviour where a route crosses a hideout
// link: a jump (short or long, from cover or open ground, into cover or
// out of it), a slide, or a change of hideout by a roll.
//
// The block names the start and target navigation nodes, a start hideout
// (optional), whether the move ends in a hideout and the move kind (1 jump
// or slide, 2 change; any other fails in ApplyParams). Activate resolves
// the hideouts through the unit's hideout agent and plans the move: the
// gap between the two hideout points (less 0.01) chooses the short jump
// below 0.9 and the long one from 0.9; a slide needs a gap of 0.9, an
// approach move with its two events and the unit facing along the target
// node (dot 0.9). PoseStep sends the move's body events until the body
// shows "ho_spec_move"; UpdateLate ends the behaviour (aim-word bit 0x2000,
// path done) once the body has left it again.
//
// A change waits for the body's "hideout_change_enabled"; before rolling
// it asks the script ("On_HOSPEC_PrepareRoll"), which may make the unit
// fire blindly on the way (HOSPEC_ForceBlindShoot): the roll then waits
// the given delay, counted from the first "hideout_change_enabled", and
// the given event goes to the body instead of "hideout__change".
//
// Events that carry a hideout or the move's transition ("hideout__change",
// "action__attach_itrc") go out through the event sender: the body's
// handlers read records of their own, which the AI cannot build (the body
// library builds on it). The default sender sends the event without a
// record, which those handlers ignore; the body side installs one that
// builds its record.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_vector.h"

class sslCLASS_REF;
struct navNODE;

// The AI state bits the special move writes.
inline constexpr uint32_t bhvHOSPEC_AIM_DONE = 0x2000;          // aim word: the move is done
inline constexpr uint32_t bhvHOSPEC_COMBAT_IN_COVER = 0x2000;   // combat word: the unit is in cover
// Below this gap the short jump, from it the long one; a slide needs it.
inline constexpr float bhvHOSPEC_LONG_GAP = 0.9f;

// The interaction-attach object of a move: the hideout the body attaches
// to and how it blends there.
struct bhvHOSPEC_TRANSITION {
    dsSHARED_PTR<hoEDGE_HIDEOUT> hideout;
    int32_t type = 3;
    float weight = 1.0f;
    float range = 320.0f;
    bool turned = false;   // turned by 180 degrees (a move into cover)
    float blend = 0.0f;    // 0.5 when turned
};

// Sends the body the event with the hideout or the transition it carries
// (either may be null); whether it was sent.
using bhvHOSPEC_EVENT_SENDER = bool (*)(aiUNIT& unit, dsSTRID event, const hoEDGE_HIDEOUT* hideout,
                                        const bhvHOSPEC_TRANSITION* transition);
// Installs the sender; null restores the default.
void bhvSetHoSpecEventSender(bhvHOSPEC_EVENT_SENDER sender);

class bhvHO_SPEC_MOVE_PARAMS : public bhvSIMPLE_PARAMS {
public:
    bhvHO_SPEC_MOVE_PARAMS() { kind = bhvHO_SPEC_MOVE_KIND; }
    dsSHARED_PTR<hoEDGE_HIDEOUT> startPath;   // may be empty
    int16_t startNode = -1;
    int16_t targetNode = -1;
    bool toHideout = false;   // the move ends in a hideout
    int32_t moveKind = 0;     // 1 jump or slide, 2 change
    aiMOVE_RECORD approach;   // brings the unit to the start first; empty
};

class bhvHO_SPEC_MOVE : public bhvSIMPLE {
public:
    enum MODE : int32_t { NONE = 0, JUMP = 1, SLIDE = 2, CHANGE = 3 };

    explicit bhvHO_SPEC_MOVE(aiUNIT* owner) : bhvSIMPLE(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    // The mode from the move kind (fails for one but 1 and 2), the approach
    // and its speeds, the nodes checked.
    void ApplyParams(const bhvPARAMS& params) override;
    // The simple layer's step; the approach's arrival; the end once the
    // body has left "ho_spec_move".
    void UpdateLate() override;
    void UpdateBackground() override {}
    // Counts the blind delay down once the body has shown
    // "hideout_change_enabled".
    void Tick(float dt) override;
    void TopSignalF(float time) override;
    const char* Tag() const override { return "HOSPEC"; }
    void FillShootRequest(aiSHOOT_REQUEST& request) override;
    // Stops the movement, updates the hideout and cancels its leave,
    // chooses the hideouts and plans the move; the weapon user stops.
    void Activate() override;
    // Stops the movement; in a hideout the stack gets the hideout request
    // of the target node.
    void Deactivate() override;
    const char* DescTypeName() const override { return "d_ho_spec_move"; }
    void PoseStep() override;
    void ShootStep() override;
    void LookStep() override;

    // The start and target hideouts for the mode; false (the behaviour
    // failed or finished) when they cannot be had.
    bool ChoosePaths();
    // The gap, the final mode and the transition; false (failed) when a
    // hideout is not valid.
    bool PlanMove();

    // "HOSPEC_ForceBlindShoot".
    void ForceBlindShoot(float delay, dsSTRID event);

    // The jump event for the gap and where the move starts and ends.
    static dsSTRID JumpEvent(float gap, bool startedInHideout, bool toHideout);

    int32_t Mode() const { return m_mode; }
    float Gap() const { return m_gap; }
    bool StartedInHideout() const { return m_startedInHideout; }
    bool ToHideout() const { return m_toHideout; }
    bool BodyMoveSeen() const { return m_bodyMoveSeen; }
    bool ForcedBlind() const { return m_forceBlind; }
    float BlindDelay() const { return m_blindDelay; }
    const aiMOVE_RECORD& Approach() const { return m_approach; }
    bool HasApproach() const;
    const m3dV& TargetPoint() const { return m_targetPoint; }
    const m3dV& LookPoint() const { return m_lookPoint; }
    const bhvHOSPEC_TRANSITION* Transition() const { return m_transition.Get(); }
    const hoEDGE_HIDEOUT* StartPath() const { return m_startPath.Get(); }
    const hoEDGE_HIDEOUT* TargetPath() const { return m_targetPath.Get(); }

private:
    // The node's hideout through the unit's hideout agent; empty for none.
    dsSHARED_PTR<hoEDGE_HIDEOUT> Resolve(int16_t node, float radius) const;
    // Whether the unit stands within 0.2 of the target point.
    bool AtTargetPoint() const;
    // The target point and the gap from the two hideouts.
    void MeasureGap();
    void ChangeStep();
    void Send(dsSTRID event, const hoEDGE_HIDEOUT* hideout = nullptr, const bhvHOSPEC_TRANSITION* transition = nullptr);

    dsSHARED_PTR<hoEDGE_HIDEOUT> m_startPath;
    dsSHARED_PTR<hoEDGE_HIDEOUT> m_targetPath;
    float m_gap = -1.0f;
    int32_t m_mode = NONE;
    aiMOVE_RECORD m_approach;
    int16_t m_startNode = -1;
    int16_t m_targetNode = -1;
    bool m_toHideout = false;
    bool m_startedInHideout = false;
    m3dV m_targetPoint = {0.0f, 0.0f, 0.0f};
    m3dV m_lookPoint = {0.0f, 0.0f, 0.0f};
    dsSHARED_PTR<bhvHOSPEC_TRANSITION> m_transition;
    bool m_bodyMoveSeen = false;
    bool m_changeEnabledSeen = false;
    bool m_lookSet = false;
    bool m_forceBlind = false;
    float m_blindDelay = 0.0f;
    dsSTRID m_blindEvent;
};

// The unit's current behaviour when it is an unfinished special move; null.
bhvHO_SPEC_MOVE* bhvCurrentHoSpecMove(aiUNIT& unit);

// "HOSPEC_ForceBlindShoot" on the unit's script class; false when it does
// not bind.
bool bhvRegisterHoSpecScriptFunctions(const sslCLASS_REF& unitClass);
