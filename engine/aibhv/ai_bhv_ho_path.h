// The hideout path bhvHO_PATH (kind 6, descriptor type "d_ho_path"): moves
// an AI unit along a chain of hideouts without leaving cover.
//
// The chain is a list of hideout ids (navigation node ids), in travel
// order, each node's hideout being a place on a cover edge (HideoutEdge).
// The cover path is the unit's current place in cover, read from its
// hideout agent (aiHO_AGENT::CurrentHideout) every frame: its edge names
// the current hideout, its distance the position along the cover line. The
// behaviour slides the unit along the current edge ("move__move_left"
// towards lower positions, "move__move_right" towards higher ones) to the
// target position: the first or second end of the edge, where the link to
// the next hideout leaves (the agent's StartLinkFlag and EndLinkFlag), or,
// on the last hideout, the end offset clamped onto the edge. A link that
// needs a jump or flip is a side change (SendChangeSide) to the next
// hideout; mode 4 lasts while the body shows "flip". Past the last hideout
// the behaviour finishes and sets the aim word's 0x2000 (path done, which
// the path below consumes at its next OnTop).
//
// Stuck detection ("enableStuckDetection", "timeStuckDetection",
// "precisionStuckDetection"): while the unit tries to move (state word
// 0x1000) on one hideout and its position changes by less than the
// precision for the time, or the movement finds it stuck (0x200), the unit
// leaves cover and the behaviour finishes. A link the agent cannot place,
// no cover path within 10 frames, or a side change that yields none fails
// it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/cover/ho_edge.h"
#include "engine/ds/ds_vector.h"

class bhvHO_PATH_PARAMS : public bhvSIMPLE_PARAMS {
public:
    bhvHO_PATH_PARAMS() { kind = bhvHO_PATH_KIND; }
    // The simple layer's keys and the descriptor's "enableStuckDetection",
    // "timeStuckDetection" and "precisionStuckDetection".
    void ReadFromDesc(const psSECTION& section, aiUNIT* unit) override;

    dsVECTOR<int32_t> hideoutIds;
    float endOffset = 0.0f;
    hoEDGE_REF coverPath;
    bool freeTarget = false;
    bool stuckDetection = true;
    float stuckTime = 1.5f;
    float stuckPrecision = 0.2f;
};

class bhvHO_PATH : public bhvSIMPLE {
public:
    enum MODE : int32_t { IDLE = 0, TO_LOWER = 1, TO_HIGHER = 2, CHANGE_PENDING = 3, CHANGING = 4, CHOOSE = 5 };

    explicit bhvHO_PATH(aiUNIT* owner) : bhvSIMPLE(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    void ApplyParams(const bhvPARAMS& params) override;
    void UpdateLate() override;
    void UpdateBackground() override {}
    void Tick(float dt) override;
    // The movement stopped.
    void TopSignalF(float time) override;
    void Activate() override;
    void Deactivate() override;
    const char* DescTypeName() const override { return "d_ho_path"; }
    void PoseStep() override;
    void ShootStep() override;
    void LookStep() override;

    int32_t CurrentIndex() const { return m_index; }
    int32_t Mode() const { return m_mode; }
    float TargetPosition() const { return m_target; }
    const hoEDGE_REF& CoverPath() const { return m_cover; }

protected:
    // To the next hideout of the list.
    virtual void Advance();
    // The cover edge of the hideout id's node; null for none.
    virtual hoEDGE* HideoutEdge(int32_t id) const;

private:
    // The list's id whose edge the cover path is on; -1 for none.
    int32_t CurrentHideoutId() const;
    bool IsStuck();

    dsVECTOR<int32_t> m_ids;
    dsVECTOR<const hoEDGE*> m_edges;   // HideoutEdge of each id, found at apply
    int32_t m_index = -1;
    float m_endOffset = 0.0f;
    hoEDGE_REF m_cover;
    bool m_waiting = false;
    int32_t m_retries = 0;
    int32_t m_nextId = 0;
    bool m_last = false;
    bool m_special = false;
    float m_target = 0.0f;
    float m_start = 0.0f;
    int32_t m_mode = IDLE;
    bool m_free = false;
    bool m_stuckOn = true;
    float m_stuckTime = 1.5f;
    float m_stuckPrecision = 0.2f;
    float m_stuckTimer = 0.0f;
    int32_t m_lastHideout = -1;
    float m_lastPosition = -1.0f;
};
