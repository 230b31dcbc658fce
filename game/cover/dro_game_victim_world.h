// The game's world for the finishing-move victim selector
// (dro_fatality_selector.h).
//
// Main thread only.
#pragma once

#include "game/cover/dro_fatality_selector.h"

// The game's world: the entities' instances, the player list, the AI
// system's units, the properties by kind (game-info team, use processor,
// health, gravity), the team table, the named variables "IsMP" and
// "IsHost", and a collision segment test that ignores the owner's and the
// candidate's instances. On a client the network entities are those the
// session sync object created (mpactor/mp_sync_script.h). A candidate is
// held when its gravity property's connected master is the owner; its mode
// is the low byte of the flags of the body the link holds (bit 7: the body
// came within 1 of its hold target), or of its first body.
class droGAME_VICTIM_WORLD final : public droVICTIM_WORLD {
public:
    bool Frame(const entENTITY& entity, m3dV& position, m3dV& up, m3dV& forward) override;
    // The user's player camera's look direction; zero without a camera.
    m3dV LookDirection(const useUSER& user) override;
    bool HasFlag(const useUSER& user, const char* flag) override;
    bool IsMultiplayer() override;
    bool IsHost() override;
    bool MpOption(const char* name, dsSTRING& value) override;
    void Candidates(const entENTITY& owner, bool client, std::vector<entENTITY*>& out) override;
    // The entity's class or one of its parents has the name.
    bool IsOfClass(const entENTITY& entity, dsSTRID className) override;
    // The flags of the processor's user, else those its machine reported.
    const STRID_FLAGS* UseFlags(const entENTITY& entity) override;
    bool Team(const entENTITY& entity, dsSTRID& team) override;
    int32_t Relation(dsSTRID a, dsSTRID b) override;
    // Dead or dying: the health property's dead or death-pending bit.
    bool Fireable(const entENTITY& entity, bool& deadOrDying, float& health) override;
    bool IsAiLike(const entENTITY& entity) override;
    bool HeldBy(const entENTITY& candidate, const entENTITY& owner, uint8_t& mode) override;
    bool LineClear(const m3dV& a, const m3dV& b, const entENTITY& owner, const entENTITY& candidate) override;
};
