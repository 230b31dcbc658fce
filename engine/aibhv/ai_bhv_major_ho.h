// The major hideout behaviour (kind MAJOR_HO, 15; descriptor type
// "d_simple", tag "undef"): brings the unit into a hideout and holds it
// there as a major behaviour by pushing the cover behaviour (kind HO) for
// it, named "sub bhv of NAME" after its own script name. When that cover
// behaviour fails, the next check is skipped and the one after pushes it
// again, this time under an approach walk ("MoveToHO via MAJOR_HO") when
// the hideout lies farther than the approach distance. While the body is
// uncontrolled or falling it neither pushes nor finishes; once the pushed
// cover behaviour has ended normally it finishes.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/aibhv/ai_bhv_ho.h"
#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/ds/ds_string.h"

// How near the hideout (along the unit's route) the approach walk is left
// out.
inline constexpr float bhvMAJOR_HO_APPROACH = 0.65f;

class bhvMAJOR_HO : public bhvSIMPLE {
public:
    explicit bhvMAJOR_HO(aiUNIT* owner) : bhvSIMPLE(owner) {}

    // The cover behaviour's parameters, whose hideout id names the hideout.
    bhvPARAMS& GetDefaultParams() override;
    // Keeps the cover request (linked to this behaviour, kind HO) and the
    // script name; the check starts afresh.
    void ApplyParams(const bhvPARAMS& params) override;
    // The pushed cover behaviour failed: skip one check, then push again
    // behind an approach walk.
    void OnLinkedFailed(int32_t id, int32_t kind) override;
    void UpdateLate() override;
    void OnTop() override;
    // The unit's hold on the hideout (MoveToHO reserves it for the walk)
    // goes with the behaviour, unless an open cover behaviour of the stack
    // holds the same hideout.
    void OnEnded() override;

    // One check; false once the pushed cover behaviour has ended (the
    // caller finishes).
    bool Check();
    const bhvHO_PARAMS& SubRequest() const { return m_sub; }
    bool ViaPath() const { return m_viaPath; }

private:
    bool Approach();

    bhvHO_PARAMS m_sub;
    dsSTRING m_scriptName;
    int32_t m_skip = 0;
    bool m_lastAnswer = true;
    bool m_viaPath = false;
    bool m_hold = false;
};
