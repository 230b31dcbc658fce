// The interactive grass: the game's grass class "dro_grass" (parent
// "grass"), whose grass lifts while gravity is off and is stirred by the
// gravity pump (the float states of dro_grass_state.h).
//
// Each update, after the grass entity's, it keeps one domain state per
// gravity domain (rebuilt, with the batches wholly inside each, whenever
// the domain list changes), then steps the domain states, the disturbers
// (the pump's, handed over through grsAddDisturber while this entity is
// the grass singleton) and the global state. Once a frame before drawing
// the states are copied to a draw side, and every active batch of a
// positive "droScale" whose grass some lifted state reaches is switched to
// the interactive render state. Such a batch's animation registers are
// seven: its domain's state (else the global one) as (settleTime, phase x
// s, releaseAmount x s, amount x s) with s its "droScale", then for each of
// three disturbers its sphere (x, y, z, radius) and its state likewise
// (zeros for a missing one). Volume batches and those of "droScale" 0 or
// less keep the grass entity's four.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/env/grass/grs_entity.h"
#include "game/env/dro_grass_state.h"

inline constexpr const char* droGRASS_CLASS = "dro_grass";

class droGRASS : public grsGRASS {
public:
    droGRASS();
    ~droGRASS() override;

    // The grass entity's Init, then the pump's disturbances come here.
    bool Init(intptr_t data) override;
    void Term() override;
    // The grass entity's level start, then the disturbers are emptied.
    bool LevelStart() override;
    void Update() override;
    void ApplyRequests() override;
    int32_t FillAnimConstants(const grsBATCH& batch, float (*out)[4]) override;

    // The pump's disturbance (grsAddDisturberTo on the update side).
    void AddDisturber(const m3dV& position, float radius);
    // Rebuilds the domain states when the gravity domains changed: one per
    // domain in list order, listing the batches wholly inside it.
    void FollowDomains();
    // Steps the states by t seconds (the update's work after the domains).
    void StepStates(float t);

    grsGLOBAL_STATE& GetGlobalState() { return m_global; }
    dsVECTOR<grsDOMAIN_STATE>& GetDomainStates() { return m_domains; }
    dsVECTOR<grsDISTURBER>& GetDisturbers() { return m_disturbers; }
    const dsVECTOR<grsDISTURBER>& GetDrawDisturbers() const { return m_drawDisturbers; }

private:
    grsGLOBAL_STATE m_global;
    dsVECTOR<grsDOMAIN_STATE> m_domains;
    dsVECTOR<grsDISTURBER> m_disturbers;
    grsGLOBAL_STATE m_drawGlobal;
    dsVECTOR<grsDOMAIN_STATE> m_drawDomains;
    dsVECTOR<grsDISTURBER> m_drawDisturbers;
};

// Registers "grass" (when missing) and "dro_grass" under it. False without
// the entity class.
bool droRegisterGrassClasses();
