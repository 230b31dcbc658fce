// What the weightless body states share on a body: the hideout block
// (bfsmBODY_HO_DATA), the queries they ask the state above them, the
// hideout points as the body's interaction, and their animation tables.
//
// The body record carries the hideout block (bfsmBODY_DATA::hideout):
// bfsmAcquireBodyHoData makes it on first use and hands every state of the
// record the same block, which goes with the record (a record made later,
// at whatever address, starts without one).
//
// A hideout point (a movement target, hoMOVER) is held by the body through
// bfsmWLN_POINT_ITRC: valid while its hideout is, finished at once, and
// while holding it places the character at the point's frame (the frame
// turned about its up axis, so that the character faces out of it). The
// flight between two points is bfsmWLN_FLIGHT: a straight path from where
// the flight began to the target's frame at bfsmWLN_FLIGHT_SPEED units a
// second times the block's speed factor, finished on arrival; its point is
// the target's. The body's current interaction is its mover's when it has
// one, else the block's.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/body/bsm_state_base.h"
#include "engine/body/bsm_variant_table.h"
#include "engine/cover/ho_interaction.h"
#include "engine/cover/ho_point_interaction.h"
#include "engine/ds/ds_strid.h"
#include "game/cover/dro_ho_wln_movement.h"
#include "game/cover/dro_wln_sync.h"

class objBODY_SET;
class psSECTION;

// The hideout block of a body: the flags (bfsmHO_ATTACK, bfsmHO_STOP_EACH,
// bfsmHO_GRAPPLER, 0x200 shooting plays in mode 5, 0x2000 shot during the
// last jump), the targets a jump goes on with, the phase the next jump
// state takes (-1 none), the point the last jump started from, the held
// hideout and the game time it was taken at, the aim direction, the
// offset, the flight and shooting turns and the flight's speed factor.
// The held hideout is the character's current one: a jump lets it go at
// its start and takes its landing point, a flip takes its new point; the
// player's cover commands read it there (plrGetCurrentTarget).
struct bfsmBODY_HO_DATA {
    uint32_t flags = 0;
    bfsmHO_TARGETS targets;
    int32_t requestedPhase = -1;
    dsSHARED_PTR<hoMOVER> jumpSource;
    dsSHARED_PTR<hoMOVER> held;
    float heldAt = 0.0f;
    m3dV aimDirection{0.0f, 0.0f, 1.0f};
    m3dV offset{0.0f, 0.0f, 0.0f};
    float flightTurn = 0.0f;
    float shootTurn = 0.0f;
    float speedFactor = 1.0f;
    // The current interaction of a body without a mover.
    std::shared_ptr<hoINTERACTION> current;
};

inline constexpr uint32_t bfsmHO_SHOOT_MODE5 = 0x200;
inline constexpr uint32_t bfsmHO_SHOT_LAST_JUMP = 0x2000;

// The block of the record, made when it has none; null for no record.
const std::shared_ptr<bfsmBODY_HO_DATA>& bfsmAcquireBodyHoData(bfsmBODY_DATA* record);
// The record's block when one was made (none is made); null otherwise.
std::shared_ptr<bfsmBODY_HO_DATA> bfsmFindBodyHoData(const bfsmBODY_DATA* record);
// The block's held hideout becomes `point`, taken now (the game time).
void bfsmHoldHideout(bfsmBODY_HO_DATA& block, const dsSHARED_PTR<hoMOVER>& point);

// The shoot-state query: 0 nobody answers, 1 shooting, 2 the aim hold
// ends.
struct bfsmSHOOT_STATE_QUERY {
    int32_t state = 0;
};
// The aim-target query: kind 0 none, 2 aimed, 3 the aimed pose forced;
// the point aimed at.
struct bfsmAIM_TARGET_QUERY {
    int32_t kind = 0;
    m3dV point{0.0f, 0.0f, 0.0f};
    bool flag0 = false;
    bool flag1 = false;
};

// The point's frame (its hideout's frame); false without a valid hideout.
bool bfsmPointMatrix(const hoMOVER* point, m3dMATR& out);
// The frame the character takes at a point: its frame turned 180 degrees
// about its up axis.
m3dMATR bfsmTurnedAbout(const m3dMATR& frame);
// A point on an edge whose hideout is not high.
bool bfsmPointIsLow(const hoMOVER* point);

// A wall hideout point: the cover system's hideout point, held at once.
class bfsmWLN_POINT_ITRC : public hoPOINT_INTERACTION {
public:
    explicit bfsmWLN_POINT_ITRC(dsSHARED_PTR<hoMOVER> point) : hoPOINT_INTERACTION(std::move(point)) {}
    bool HasReached() const override { return true; }
    // Holding: the placement becomes the point's turned frame.
    bool Hold(m3dMATR& placement, float dt) override;
    void SetHolding(bool on) { m_holding = on; }
    bool IsHolding() const { return m_holding; }
    uint32_t PointFlags() const { return m_point ? m_point->flags : 0u; }

protected:
    bool m_holding = true;
};

inline constexpr float bfsmWLN_FLIGHT_SPEED = 8.0f;

// The flight is the wall movement's move (hoWLN_MOVEMENT): it starts the
// move's transfer motion from the placement it began at to the target's
// turned frame and answers the motion as its owner: its world matrix the
// placement of its last step, its layer the flight itself (its time so
// far, its end the path's length at the flight's speed, neither transfer
// flag: the path stays the flight's own and the motion adds its roll), no
// attached frame. The motion is dropped on arrival.
class bfsmWLN_FLIGHT final : public bfsmWLN_POINT_ITRC, public hoTRANSFER_OWNER {
public:
    // block: the speed factor read each step (none or gone: 1). Held
    // weakly: the block holds the flight as its current interaction.
    bfsmWLN_FLIGHT(const m3dMATR& from, dsSHARED_PTR<hoMOVER> target, std::weak_ptr<bfsmBODY_HO_DATA> block);
    // Its motion answers to this flight as its owner.
    bfsmWLN_FLIGHT(const bfsmWLN_FLIGHT&) = delete;
    bfsmWLN_FLIGHT& operator=(const bfsmWLN_FLIGHT&) = delete;
    bool HasReached() const override { return m_arrived; }
    // Moves the placement along the path, turned by the move's motion; at
    // the target it takes the target's turned frame.
    bool Hold(m3dMATR& placement, float dt) override;
    float Length() const { return m_length; }
    const hoWLN_MOVEMENT& Movement() const { return m_movement; }

    bool GetWorldMatrix(m3dMATR& out) const override;
    bool GetLayer(hoTRANSFER_LAYER& out) const override;
    bool AttachedFrame(const m3dMATR& goal, m3dMATR& out) const override;

private:
    m3dMATR m_world;
    m3dV m_from;
    float m_length = 0.0f;
    float m_travelled = 0.0f;
    float m_time = 0.0f;
    bool m_arrived = false;
    std::weak_ptr<bfsmBODY_HO_DATA> m_block;
    hoWLN_MOVEMENT m_movement;
};

// The point of a weightless interaction; null for another kind or none.
const dsSHARED_PTR<hoMOVER>* bfsmInteractionPoint(const hoINTERACTION* interaction);

// The hideout moves the block's body is on: its flight while it has not
// arrived (a body flies one flight at a time, so 0 or 1). With an edge,
// only a move whose target lies on that edge counts.
int32_t bfsmActiveHideoutMoves(const bfsmBODY_HO_DATA& block, const hoEDGE* edge = nullptr);

// A state's animation table: the "animation" section of its description
// (groups the animation kinds, keys the qualifiers), resolved for the
// character's set at the first set-up.
class bfsmWLN_ANIM_TABLE {
public:
    void Load(const psSECTION& section);
    void Copy(const bfsmWLN_ANIM_TABLE& other) { m_table = other.m_table; }
    const animVARIANT_TABLE& Table() const { return m_table; }

private:
    animVARIANT_TABLE m_table;
};

class bfsmWLN_ANIMS {
public:
    void Build(const animVARIANT_TABLE& table, const objBODY_SET& set);
    bool IsBuilt() const { return m_built; }
    // A random animation of (kind, qualifier) with the fallbacks through
    // "COMMON"; none ({-1, -1}) for an empty match.
    animSEQ_REF Pick(dsSTRID kind, dsSTRID qualifier) const;

private:
    animVARIANT_REFS m_refs;
    bool m_built = false;
};

// What a weightless state reads and writes on its body.
class bfsmWLN_BODY {
public:
    // The block of the state's record (bfsmAcquireBodyHoData); null without
    // a record.
    static bfsmBODY_HO_DATA* Block(const bfsmBODY_STATE& state);
    static const std::shared_ptr<bfsmBODY_HO_DATA>& SharedBlock(const bfsmBODY_STATE& state);

    // The body's current interaction: its mover's, else the block's.
    static std::shared_ptr<hoINTERACTION> Current(const bfsmBODY_STATE& state, bfsmBODY_HO_DATA* block);
    static void SetCurrent(const bfsmBODY_STATE& state, bfsmBODY_HO_DATA* block,
                           std::shared_ptr<hoINTERACTION> interaction);
    // The character's world matrix: its instance's, else the record's
    // motion block; and back.
    static m3dMATR World(const bfsmBODY_STATE& state);
    static void SetWorld(const bfsmBODY_STATE& state, const m3dMATR& matrix);
    // Holds the body by its current interaction for dt (the instance or the
    // motion block placed).
    static void HoldCurrent(const bfsmBODY_STATE& state, bfsmBODY_HO_DATA* block, float dt);
    // A weightless state's frame: marked weightless for it, so that its
    // mover adds no fall under the world's gravity while pushes and set
    // speeds still move the character.
    static void KeepWeightless(const bfsmBODY_STATE& state);
    // The frame of a weightless state that places the character itself (on
    // a wall, in a jump's flight): weightless, and its velocity frozen so
    // that nothing else moves it off its place.
    static void KeepPlaced(const bfsmBODY_STATE& state);
};
