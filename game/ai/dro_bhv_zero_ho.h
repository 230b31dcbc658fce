// droBHV_ZERO_HO: the zero-gravity cover behaviour (kind ZERO_HO 35, on
// bhvHO: tag "HO", descriptor type "d_ho"). A weightless unit flies to its
// hideout, so it works on a pair of hideout nodes: the current one it starts
// from (bhvHO's hideout) and the target it takes.
//
// The target at the start: the hideout-use component's hideout from the
// current one (the game's component: the best neighbouring hideout of a
// wall node; the engine's: the node itself); when that gives none, the
// stack's pending hideout request: its target must exist and be reachable,
// its source must exist and link to it, and then the target is the
// request's and the current hideout its source. With neither the behaviour
// fails at the start. bhvHO then runs on the target; the height above it is
// 0.0. The is-kind test answers true for ZERO_HO and
// HO, so a script asking whether the unit runs an HO behaviour gets true.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/aibhv/ai_bhv_ho.h"

inline constexpr int32_t droBHV_ZERO_HO_KIND = 35;

// What the pair choice asks of the navigation (node ids).
struct droHO_PAIR_NODES {
    std::function<bool(int32_t id)> exists;
    std::function<bool(int32_t id)> reachable;
    std::function<bool(int32_t from, int32_t to)> linked;
};
// The navigation manager's nodes, the links of the level's hideout
// waypoints (by the nodes' names) where it has them.
droHO_PAIR_NODES droNavPairNodes();

struct droHO_PAIR {
    int32_t current = -1;
    int32_t target = -1;
};
// The pair from the request (source, target); false (out untouched) when
// its target is not a valid, existing, reachable node or its source does
// not exist or does not link to it.
bool droHoPairFromRequest(int32_t source, int32_t target, const droHO_PAIR_NODES& nodes, droHO_PAIR& out);
// The start's choice: with a current hideout, `hideoutFrom` (-1: none);
// without an answer, the request (null: none). False when neither gives a
// target.
bool droZeroHoStartPair(int32_t current, const std::function<int32_t(int32_t)>& hideoutFrom,
                        const bhvHO_REQUEST* request, const droHO_PAIR_NODES& nodes, droHO_PAIR& out);

class droBHV_ZERO_HO : public bhvHO {
public:
    explicit droBHV_ZERO_HO(aiUNIT* owner) : bhvHO(owner) {}

    bool IsKind(int32_t kind) const override { return kind == droBHV_ZERO_HO_KIND || kind == bhvHO_KIND; }
    // The pair chosen from the request's hideout (the current one), then
    // bhvHO's start on the target; fails when no target is found.
    void ApplyParams(const bhvPARAMS& params) override;

    // No shot from the hideout while the unit is in the zero-gravity pose
    // (aiMOTION_ZERO_G_POSE); else bhvHO's gate.
    bool ShotGate() override;

    int32_t CurrentHideout() const { return m_pair.current; }
    int32_t TargetHideout() const { return m_pair.target; }
    float HideoutHeight() const { return 0.0f; }

private:
    droHO_PAIR m_pair;
};

bool droRegisterZeroHoBehaviour();
