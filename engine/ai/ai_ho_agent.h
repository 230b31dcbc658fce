// aiHO_AGENT: an AI unit's hideout agent, through which the cover system
// and the navigation code ask about the unit and its hideouts, and through
// which the unit enters and leaves them.
//
// Entering and leaving are events of the body's state machine, class
// "hideout" ("hideout__enter", "hideout__leave", "hideout__enter_stand",
// "hideout__enter_back", "hideout__change_side", each with the hideout
// reference as data), and the unit's script events "OnEnterHO()" and
// "OnLeaveHO()". Entering the hideout the unit is already in raises no
// "OnEnterHO()". The agent remembers the hideout it last sent the body
// into as the body's current one (CurrentHideout) until it sends it out.
//
// The leave countdown: UpdateHideout, once a frame while the unit holds a
// hideout, arms it at 1; TickLeaveCountdown leaves the hideout when it
// reaches 0 and then lowers it to -1 (idle). Entering, switching or
// CancelLeave disarms it. A unit of a class with "alwaysInHO" never arms it.
//
// Routes: FindHideoutRoute searches the cheapest chain of at most 4
// linked segments (cover edges), none twice, from the unit's segment to a
// target, depth first with a bound. A segment's start side is its
// distance-0 side (the edge's end 1, ho_edge.h) and its end side the
// distance-length side (end 0); a side links on when its end flags have a
// bit of 0x12 (connected, outer corner). Moving along a segment costs the
// distance times a direction factor: 1, or, with a preferred direction, down
// to 0.45 along it (dot above 0.5) and 2 - dot against it (dot below 0);
// each link costs 0.25 more, a jump 0.125. Segments of different systems
// (SegmentSystem: the record kind) never join; a target in the start's
// group (SegmentGroup: the segment itself) is reached without a search.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_nav_user.h"

class aiUNIT;
class hideout_sys;

// The hideout record flags the agent reads.
inline constexpr uint16_t hoLINKABLE_END = 0x12;   // hoEND_CONNECTED | hoEND_OUTER
inline constexpr uint16_t hoREPORTED_END = 0x10;   // what StartLinkFlag / EndLinkFlag report
// The route search's bound at its start.
inline constexpr float aiHO_ROUTE_FAR = 2000000.0f;
inline constexpr int32_t aiHO_ROUTE_MAX = 4;
// The node flags ResolveNodeHideout sets: no hideout found; a low hideout,
// which the cover behaviour shoots over without stepping out to its side
// (navNODE_SIDE_COMPUTED).
inline constexpr uint32_t aiNODE_NO_HIDEOUT = 0x1;
inline constexpr uint32_t aiNODE_LOW_HIDEOUT = 0x40000;

class aiHO_AGENT : public aiNAV_USER {
public:
    // The countdown idle; "alwaysInHO" and the four "enterHO..." shifts of
    // the unit's class (1.0 each without a class), read from the class the
    // unit has when they are first asked for.
    explicit aiHO_AGENT(aiUNIT* unit);

    bool UsesHideouts() const override { return true; }
    void TickLeaveCountdown() override;
    // The node of the id in the AI system's navigation; -1 when none.
    int32_t NodeIdOf(int32_t id) const override;
    // Disarms the countdown; unless already in it: leaves the current
    // hideout, "OnEnterHO()", then the body sent in.
    void SwitchHideout(const hoEDGE_REF& ref) override;
    // Disarms the countdown; "OnEnterHO()" unless already in it.
    void EnterHideout(const hoEDGE_REF& ref) override;
    void UpdateHideout() override;
    void CancelLeave() override;
    void SendLeaveEvent() override { SendLeave(); }
    hoEDGE_REF CurrentHideout() const override;
    // A node not blocked, the unit in a hideout, and the node's hideout one
    // of the same cover object.
    bool CanUseNode(const navNODE* node) const override;
    bool IsInHideout() const override { return !CurrentHideout().IsEmpty(); }
    // The hideout system's hideout for a query the body filled, placed at
    // a (current) and b (wanted); null without a hideout system or none.
    hoEDGE_HIDEOUT* FindHideout(const m3dMATR& a, const m3dMATR& b) override;
    void SendChangeSide(hoEDGE_REF& out, const hoEDGE_REF& ref) override;
    // Into the usable range [start margin, length - end margin] when the
    // segment is long enough for it; unchanged otherwise.
    float ClampOnSegment(float position, const hoEDGE& segment) const override;
    // Whether the link leaves the segment's start (end) side; flag = that
    // side's 0x10 bit.
    bool StartLinkFlag(const hoEDGE& segment, const hoEDGE* link, bool& flag) const override;
    bool EndLinkFlag(const hoEDGE& segment, const hoEDGE* link, bool& flag) const override;
    m3dV GetOrigin() const override;
    bool FindHideoutRoute(const aiHO_ROUTE_STEP& step, aiHO_ROUTE& route, float* cost = nullptr) const override;
    // The hideout the hideout system finds for the node (the caller owns
    // it): the query filled for the node, both radii the radius when above
    // 1e-6, hoQF_STATIC_RAYS as the flag says; none found sets the node's
    // aiNODE_NO_HIDEOUT, a low one its aiNODE_LOW_HIDEOUT, a high one
    // clears it.
    hoEDGE_HIDEOUT* ResolveNodeHideout(navNODE* node, int32_t mode, float radius, bool flag, bool adjust) override;
    // The unit's aiSTATE_LOW_HIDEOUT follows whether the hideout's edge is
    // low.
    void ApplySideFlag(const hoEDGE_REF& ref) override;
    bool ExtendRoute(const aiHO_ROUTE_STEP& step, aiHO_ROUTE& route, float cost, float* best) const override;
    // The jump is allowed by the segment's hoEDGE_JUMP_OVER flag.
    bool IsJumpAllowed(const aiHO_ROUTE_STEP& step, const hoEDGE& jump) const override;
    // When in a hideout: the body sent out, then "OnLeaveHO()".
    void LeaveHideout() override;
    // The side (facing the edge's direction at below -45 degrees) and
    // whether the unit enters from behind (strictly between -90 and 0),
    // unless weightless ("wln"); then "hideout__enter", "hideout__enter_stand"
    // unless the body runs or sprints, "hideout__enter_back" from behind.
    // With TVX_DEBUG_OUTPUT: "ai: UNIT takes cover at OBJECT (low|high)".
    void OnEnteredHideout(const hoEDGE_REF& ref) override;
    void SendLeave() override;
    bool IsCurrentHideout(const hoEDGE_REF& ref) const override;
    // Both valid and of the same cover object (the record; an edge without
    // a record is only its own).
    bool SameHideoutSystem(const hoEDGE_REF& a, const hoEDGE_REF& b) const override;
    // The body fills the query ("bfsm__get_ho_enter_param").
    void FillQuery(hoEDGE_QUERY& query) override;
    // FillQuery, then the query placed at the node's matrix (type 3).
    void FillQueryForNode(const navNODE* node, hoEDGE_QUERY& query, bool adjust) override;
    // start = the usable start, end = length - the usable end.
    void SegmentMargins(const hoEDGE& segment, float& start, float& end) const override;

    // The route search's system and group of a segment.
    virtual int32_t SegmentSystem(const hoEDGE& segment) const;
    virtual const void* SegmentGroup(const hoEDGE& segment) const { return &segment; }

    aiUNIT* GetUnit() const { return m_unit; }
    int32_t GetLeaveCountdown() const { return m_leaveCountdown; }
    bool IsAlwaysInHideout() const { return Config().alwaysInHideout; }
    // What OnEnteredHideout measured last.
    bool GetEnterSide() const { return m_enterSide; }
    bool EntersFromBehind() const { return m_fromBehind; }
    // The class's "enterHOPenaltyCenterShiftToHO", "...ToCorner",
    // "enterHOPosShiftToHO" and "enterHOPosShiftToCorner".
    float GetPenaltyShiftToHideout() const { return Config().penaltyShiftToHideout; }
    float GetPenaltyShiftToCorner() const { return Config().penaltyShiftToCorner; }
    float GetPosShiftToHideout() const { return Config().posShiftToHideout; }
    float GetPosShiftToCorner() const { return Config().posShiftToCorner; }

    // The hideout system the agents ask (not owned; null for none): the
    // level's, set by it.
    static void SetHideoutSystem(hideout_sys* system);
    static hideout_sys* GetHideoutSystem();

protected:
    // Whether the unit's cover request (its AI state record's) asks it out
    // of cover.
    virtual bool IsAskedOutOfCover() const;
    // Sends the body event of the name with the data; whether handled.
    bool SendBodyEvent(const char* name, const void* data) const;
    // By the id, for the shared ids of ai_event_ids.h.
    bool SendBodyEvent(dsSTRID name, const void* data) const;
    bool BodyHasFlag(const char* name) const;

private:
    float DirectionFactor(const aiHO_ROUTE_STEP& step, const hoEDGE& segment) const;

    // The values of the unit's class, read once the unit has its class (a
    // unit is made before its class description is given to it).
    struct CONFIG {
        bool read = false;
        bool alwaysInHideout = false;
        float penaltyShiftToHideout = 1.0f;
        float penaltyShiftToCorner = 1.0f;
        float posShiftToHideout = 1.0f;
        float posShiftToCorner = 1.0f;
    };
    const CONFIG& Config() const;

    aiUNIT* m_unit;
    int32_t m_leaveCountdown = -1;
    mutable CONFIG m_config;
    hoEDGE_REF m_bodyHideout;
    bool m_enterSide = false;
    bool m_fromBehind = false;
};
