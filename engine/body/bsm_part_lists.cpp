/*
 * Keeps the table that says which part kind a body uses, and moves the body through its chosen
 * parts each frame. The table is a sorted list of groups, each with sorted pairs of part and kind,
 * read from a description section. The mover takes the first part of each category, and its Update
 * reads the body's frame, applies a ride, advances the animation, integrates the requests, moves
 * through the collision part and then measures the fall. The body's move block and the instance's
 * matrix hold the same frame, so steps that change one also write the other. Whether the last move
 * collided and stood on the floor is kept between frames and decides if the next one falls.
 */
#include "engine/body/bsm_part_lists.h"

#include <cstdio>

#include "engine/actor/gs_obj_path.h"
#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_body_data.h"
#include "engine/body/bsm_motion_ctrl.h"
#include "engine/body/bsm_mover_parts.h"
#include "engine/body/bsm_part_set.h"
#include "engine/body/bsm_rag_parts.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/cover/ho_interaction.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"

namespace {

// The goal distance within which the body has arrived.
constexpr float kArrivedDistance = 0.05f;

// Binary search for the first group not below the id, which is also where a missing group belongs.
// The list has to stay sorted by bfsmIdBelow, so new groups go in only at this position.
size_t GroupBound(const std::vector<bfsmPART_GROUP>& groups, dsSTRID group)
{
    const auto at = std::lower_bound(groups.begin(), groups.end(), group,
                                     [](const bfsmPART_GROUP& g, dsSTRID key) { return bfsmIdBelow(g.group, key); });
    return size_t(at - groups.begin());
}

// The same search over one group's pairs, with the same need for sorted order.
size_t PairBound(const std::vector<bfsmPART_PAIR>& pairs, dsSTRID part)
{
    const auto at = std::lower_bound(pairs.begin(), pairs.end(), part,
                                     [](const bfsmPART_PAIR& p, dsSTRID key) { return bfsmIdBelow(p.part, key); });
    return size_t(at - pairs.begin());
}

// The gap between the floor and the body sphere's bottom when a collision
// part is placed.
constexpr float kPartListsPlaceLift = 0.2f;
// The lift of a raised collision sphere.
constexpr float kPartListsRaisedLift = 0.6f;

// Matrices here keep their vectors in rows: 1 is up, 2 is forward, 3 is the position.
m3dV PartListsRow(const m3dMATR& m, int r) { return m3dV{m.m[r][0], m.m[r][1], m.m[r][2]}; }

// The body's instance and its move block at the matrix (an axis that does
// not normalise keeps the block's last one).
void PartListsPlaceBody(bfsmBODY& body, const m3dMATR& matrix)
{
    if (objINSTANCE* instance = body.GetInstance())
        instance->SetMatrix(matrix);
    bfsmMOVE_BLOCK& block = body.state.move;
    block.position = PartListsRow(matrix, 3);
    m3dV forward = PartListsRow(matrix, 2);
    m3dV up = PartListsRow(matrix, 1);
    if (forward.Normalize())
        block.forward = forward;
    if (up.Normalize())
        block.up = up;
}

// The part pointer of a category's first entry; null for an empty list.
template <class PART>
dsSHARED_PTR<PART> First(const bfsmPART_LIST<PART>& list)
{
    return list.Count() > 0 ? list.At(0).part : dsSHARED_PTR<PART>();
}

}   // namespace

// --- the part table ---------------------------------------------------------------------

int32_t bfsmPART_TABLE::FindGroup(dsSTRID group) const
{
    const size_t at = GroupBound(groups, group);
    return at < groups.size() && groups[at].group == group ? int32_t(at) : -1;
}

// An insertion moves the groups behind it and may reallocate the list, so positions and references
// taken before the call may no longer fit.
int32_t bfsmPART_TABLE::FindOrAddGroup(dsSTRID group)
{
    const size_t at = GroupBound(groups, group);
    if (at == groups.size() || groups[at].group != group)
        groups.insert(groups.begin() + std::ptrdiff_t(at), bfsmPART_GROUP{group, {}});
    return int32_t(at);
}

int32_t bfsmPART_TABLE::FindPair(const bfsmPART_GROUP& group, dsSTRID part)
{
    const size_t at = PairBound(group.pairs, part);
    return at < group.pairs.size() && group.pairs[at].part == part ? int32_t(at) : -1;
}

void bfsmPART_TABLE::SetPair(bfsmPART_GROUP& group, dsSTRID part, dsSTRID kind)
{
    const size_t at = PairBound(group.pairs, part);
    if (at < group.pairs.size() && group.pairs[at].part == part)
        group.pairs[at].kind = kind;
    else
        group.pairs.insert(group.pairs.begin() + std::ptrdiff_t(at), bfsmPART_PAIR{part, kind});
}

// Erases up to n pairs from the position on, clipped to the end of the list. A position of -1, as
// FindPair gives for a missing part, erases nothing, and Set relies on that.
void bfsmPART_TABLE::ErasePairs(bfsmPART_GROUP& group, int32_t position, int32_t n)
{
    const int32_t count = int32_t(group.pairs.size());
    if (position < 0 || position >= count || n <= 0)
        return;
    // Compared by subtraction so that a huge n cannot overflow position + n. With 5 pairs,
    // position 3 and n 10, 10 is above 2, so the end is 5 and pairs 3 and 4 go.
    const int32_t end = n > count - position ? count : position + n;
    group.pairs.erase(group.pairs.begin() + position, group.pairs.begin() + end);
}

// Keeps the first n groups in id order; a negative n or one not below the count changes nothing.
void bfsmPART_TABLE::TruncateGroups(int32_t n)
{
    if (n >= 0 && n < Count())
        groups.erase(groups.begin() + n, groups.end());
}

// The kind "empty" is a removal: it takes the pair out but leaves the group, and does not create a
// group that is missing. Another kind adds the pair or replaces its kind.
void bfsmPART_TABLE::Set(dsSTRID group, dsSTRID part, dsSTRID kind)
{
    static const dsSTRID empty("empty");
    if (kind == empty) {
        const int32_t at = FindGroup(group);
        if (at >= 0)
            ErasePairs(groups[size_t(at)], FindPair(groups[size_t(at)], part), 1);
        return;
    }
    SetPair(groups[size_t(FindOrAddGroup(group))], part, kind);
}

// Gives the null id both for a missing group and for a missing part.
dsSTRID bfsmPART_TABLE::Kind(dsSTRID group, dsSTRID part) const
{
    const int32_t at = FindGroup(group);
    if (at < 0)
        return dsSTRID();
    const bfsmPART_GROUP& g = groups[size_t(at)];
    const int32_t pair = FindPair(g, part);
    return pair >= 0 ? g.pairs[size_t(pair)].kind : dsSTRID();
}

// Lays the section over what the table already holds: pairs it does not name stay, pairs it names
// are replaced, and the value "empty" removes one. This lets one description be read on top of
// another.
void bfsmPART_TABLE::Read(const psSECTION& body)
{
    if (body.IsNull())
        return;
    for (int32_t category = 0; category < bfsmPART_CATEGORY_COUNT; ++category) {
        const dsSTRID group = bfsmPartGroupName(category);
        psSECTION parts;
        if (!body.ReadSection(group.GetStr(), parts) || parts.IsNull())
            continue;
        // The group is added even if its section yields no pair, so the table shows that the
        // section was there.
        FindOrAddGroup(group);
        for (int i = 0; i < parts.Count(); ++i) {
            const dsSTRID part = parts.GetKeyName(i);
            dsSTRING kind;
            if (part.IsValid() && dsDataToString(parts.GetValueAt(i), kind) && kind.Length() > 0)
                Set(group, part, dsSTRID(kind));
        }
    }
}

// --- the mover --------------------------------------------------------------------------

void bfsmMOVER_CDT::Attach(cdtCHAR* part)
{
    // Attaching the same part again leaves its matrix source alone. For another part the old one
    // is detached first, since it would otherwise keep a pointer to this object's m_source.
    if (part == m_part)
        return;
    Detach();
    m_part = part;
    if (m_part)
        m_part->SetMatrixSource(&m_source);
}

void bfsmMOVER_CDT::Detach()
{
    // This writes to the part, so the part must still be alive here.
    if (m_part)
        m_part->SetMatrixSource(nullptr);
    m_part = nullptr;
}

bfsmMOVER::bfsmMOVER(dsSHARED_PTR<bfsmPART_SET> parts) : partSet(std::move(parts)) {}

// The members go in reverse order of declaration.
bfsmMOVER::~bfsmMOVER() = default;

void bfsmMOVER::SelectFirstParts()
{
    if (!partSet) {
        // The link is cut before the collision handle is released, because that handle may be the
        // last one keeping the part alive.
        cdt.Detach();
        anim.Release();
        collision.Release();
        movement.Release();
        ragdoll.Release();
        return;
    }
    anim = First(partSet->anim);
    collision = First(partSet->collision);
    movement = First(partSet->movement);
    ragdoll = First(partSet->ragdoll);
    // Only a link to a part that is no longer the chosen one is cut; the newly chosen part is not
    // attached here.
    if (cdt.GetPart() != collision.Get())
        cdt.Detach();
}

void bfsmMOVER::SetGravity(bfsmBODY_DATA& body, const m3dV& gravity) { bfsmApplyGravity(body.move, gravity); }

// Gives the body's frame as a matrix and brings the move block in line with it. The instance's
// matrix is the source where there is one, else the matrix is built from the block, with world Y
// as up and world Z as forward for an axis that does not normalise.
void bfsmMOVER::ReadFrame(bfsmBODY& body, m3dMATR& matrix) const
{
    bfsmMOVE_BLOCK& block = body.state.move;
    if (objINSTANCE* instance = body.GetInstance()) {
        instance->GetMatrix(matrix);
    } else {
        m3dV up = block.up;
        m3dV forward = block.forward;
        if (!up.Normalize())
            up = m3dV{0.0f, 1.0f, 0.0f};
        if (!forward.Normalize())
            forward = m3dV{0.0f, 0.0f, 1.0f};
        matrix.SetIdentity();
        matrix.SetAxes(block.position, nullptr, &up, &forward);
    }
    const m3dV position = PartListsRow(matrix, 3);
    m3dV forward = PartListsRow(matrix, 2);
    m3dV up = PartListsRow(matrix, 1);
    // Each vector is checked on its own, so a bad one keeps the block's last good value while the
    // others are still taken. The matrix given back is not corrected.
    if (position.IsFinite())
        block.position = position;
    if (forward.IsFinite() && forward.Normalize())
        block.forward = forward;
    if (up.IsFinite() && up.Normalize())
        block.up = up;
}

// Parts are chosen first and the frame read next, because Refresh works on the chosen parts and
// centres the collision on the block's position. The animation part is attached only if the body
// set hosts one and holds a different part.
void bfsmMOVER::Init(bfsmBODY& body)
{
    SelectFirstParts();
    m3dMATR matrix;
    ReadFrame(body, matrix);
    objINSTANCE* instance = body.GetInstance();
    objBODY_SET* set = instance ? anmGetBodySet(instance) : nullptr;
    if (auto* part = bfsmAnimPartOf(anim.Get());
        part && set && set->HostsAttachedPart() && bfsmAttachedAnimPart(set) != part)
        part->Attach(set);
    Refresh(body, body.state.states.weaponName, bfsmREFRESH_COLLISION | bfsmREFRESH_MOVER_PART | bfsmREFRESH_FALL);
}

// As Init, but with the parts already chosen.
void bfsmMOVER::LevelStart(bfsmBODY& body)
{
    m3dMATR matrix;
    ReadFrame(body, matrix);
    Refresh(body, body.state.states.weaponName, bfsmREFRESH_COLLISION | bfsmREFRESH_MOVER_PART | bfsmREFRESH_FALL);
}

// Each flag runs its own step. Placement comes first because the later collision step reads the
// move block that it updates.
void bfsmMOVER::Refresh(bfsmBODY& body, dsSTRID weaponName, uint32_t flags)
{
    bfsmBODY_DATA& data = body.state;
    objINSTANCE* instance = body.GetInstance();
    if (flags & bfsmREFRESH_PLACE) {
        // With an instance the placement goes to the instance and ReadFrame copies position and
        // axes into the block. Without one only the position is taken, and the block keeps its old
        // axes.
        if (instance)
            instance->SetMatrix(data.states.placement);
        else
            data.move.position = PartListsRow(data.states.placement, 3);
        m3dMATR matrix = data.states.placement;
        if (instance)
            ReadFrame(body, matrix);
    }
    if (flags & bfsmREFRESH_WEAPON_HOLDER) {
        static const dsSTRID kWideHolders[] = {dsSTRID("ASSAULT_RIFLE"), dsSTRID("ASSAULT_RIFLE_03"),
                                               dsSTRID("SNIPER_RIFLE"), dsSTRID("SHOTGUN")};
        bool wide = false;
        for (dsSTRID name : kWideHolders)
            wide = wide || (weaponName.IsValid() && weaponName == name);
        auto* part = bfsmAnimPartOf(anim.Get());
        // The wide weapons' holder where the skeleton has one, else the
        // common one; a skeleton with neither binds nothing (an object path
        // to a missing node would stand for the whole instance).
        m3dOBJECT* root = instance ? instance->GetRootObject() : nullptr;
        m3dOBJECT* node = wide && root ? m3dOBJECT::FindByName(root, "Left_Hand_Holder2") : nullptr;
        if (!node && root)
            node = m3dOBJECT::FindByName(root, "Left_Hand_Holder");
        gsOBJ_PATH holder;
        m3dMATR target;
        if (part && node && holder.SetObjectNode(instance, node) && holder.GetMatrix(target))
            part->SetHandTargets(&target, nullptr);
    }
    if (flags & bfsmREFRESH_COLLISION) {
        const bfsmMOVE_BLOCK& block = data.move;
        // A radCdt of 0.25 puts the centre 0.45 above the body's position. The raised lift is 0.6
        // whatever the radius.
        const float lift = (flags & bfsmREFRESH_RAISED_SPHERE) ? kPartListsRaisedLift
                                                               : body.GetCdtParams().radCdt + kPartListsPlaceLift;
        m3dV centre = block.position + block.up * lift;
        if (data.states.flags & bfsmBODY_CDT_FRAME) {
            const m3dV& f = data.states.cdtFrame;
            const m3dV& u = block.up;
            const m3dV& d = block.forward;
            // Forward cross up. With up (0, 1, 0) and forward (0, 0, 1) this is (-1, 0, 0), so a
            // cdtFrame of (0.5, 0, 1) shifts the centre by (-0.5, 0, 1).
            const m3dV right{d.y * u.z - d.z * u.y, d.z * u.x - d.x * u.z, d.x * u.y - d.y * u.x};
            centre = centre + right * f.x + u * f.y + d * f.z;
        }
        const bfsmFLOOR_LINK& link = body.GetFloorLink();
        // A link whose weakly owned target has died is ignored, so its instance is not asked for.
        const bool linked = (flags & bfsmREFRESH_FLOOR_LINK) && link.attached &&
                            (!link.target.HasWeakOwner() || link.target.IsInstanceAlive());
        objINSTANCE* support = linked ? link.target.GetInstance() : nullptr;
        // Every collision part in the set is placed, not only the chosen first one.
        for (int32_t i = 0; partSet && i < partSet->collision.Count(); ++i)
            if (cdtCHAR* part = partSet->collision.At(i).part.Get()) {
                part->Place(centre, false);
                if (support)
                    part->GetSupport().Attach(support, centre, part->IsMovingSupport(support));
            }
    }
    if (flags & bfsmREFRESH_MOVER_PART)
        if (auto* part = bfsmMoverPartOf(movement.Get()))
            part->Reset();
    if (flags & bfsmREFRESH_FALL) {
        // Speed gathered before the refresh must not carry over into the next fall.
        m_fallVelocity = m3dV{0.0f, 0.0f, 0.0f};
        fallHeight = 0.0f;
    }
}

void bfsmMOVER::StartRide(const gsOBJ_PATH& track, bool keepOrientation)
{
    m_rideTrack = track;
    m_riding = true;
    m_rideKeepOrientation = keepOrientation;
    m_rideProgress = 0.0f;
    // The frame the ride starts from: the character is carried by the
    // track's changes after this moment, not by where the track is.
    m_rideSeen = m_rideTrack.GetMatrix(m_rideLast) && m_rideLast.IsFinite();
}

void bfsmMOVER::EndRide()
{
    // The last track matrix may stay, since it is not used while m_rideSeen is false.
    m_rideTrack.Reset();
    m_riding = false;
    m_rideSeen = false;
    m_rideProgress = 0.0f;
}

dsSTRING bfsmMOVER::GetRideTrackName()
{
    if (m_rideTrack.GetKind() == gsOBJ_PATH::KIND_NONE || !m_rideTrack.IsInstanceAlive())
        return dsSTRING();
    return m_rideTrack.GetName();
}

// Moves the body by what the track did since the last frame. The matrix is updated in place, so
// the rest of Update goes on from the carried frame.
void bfsmMOVER::CarryOnRide(bfsmBODY& body, m3dMATR& matrix, float dt)
{
    if (dt > 0.0f)
        m_rideProgress += dt;
    m3dMATR now;
    if (!m_rideTrack.GetMatrix(now) || !now.IsFinite()) {
        // The old sample is forgotten, so when the track can be read again the first frame only
        // records it and the body does not jump across the gap.
        m_rideSeen = false;
        return;
    }
    // The previous sample is saved before it is replaced. The new one is stored even if this frame
    // cannot carry the body, so the next change covers one frame only.
    const bool seen = m_rideSeen;
    const m3dMATR last = m_rideLast;
    m_rideLast = now;
    m_rideSeen = true;
    m3dMATR inverse;
    if (!seen || !last.Invert(inverse))
        return;
    // The change of the track since the last frame: inverse(last) * now.
    m3dMATR change;
    // If the track goes from (10, 0, 0) to (12, 0, 0) without turning, the change is a shift of
    // (2, 0, 0), and a body at (11, 1, 0) ends at (13, 1, 0).
    m3dMATR::Mul(inverse, now, change);
    m3dMATR carried;
    // A turning track still swings the position around it, but the body's axes stay as they were.
    if (m_rideKeepOrientation) {
        m3dV position = PartListsRow(matrix, 3);
        change.TransformPoint(position);
        carried = matrix;
        carried.m[3][0] = position.x;
        carried.m[3][1] = position.y;
        carried.m[3][2] = position.z;
    } else {
        m3dMATR::Mul(matrix, change, carried);
    }
    if (!carried.IsFinite())
        return;
    matrix = carried;
    PartListsPlaceBody(body, matrix);
    // The collision parts follow at once; otherwise they would stay where the last frame left
    // them.
    Refresh(body, body.state.states.weaponName, bfsmREFRESH_COLLISION);
}

namespace {

// The frame's motion bent by the approach controllers: their state is the
// body's frame and its own motion, the delta they leave is the motion the
// character makes.
void RunApproachControllers(const std::vector<std::shared_ptr<bodyMOTION_CTRL>>& controllers, const m3dMATR& frame,
                            float dt, bfsmMOTION& motion)
{
    bodyMOTION_STATE state;
    state.dt = dt;
    state.frame = frame;
    state.motion.position = motion.translation;
    state.motion.rotation = motion.rotation;
    // The delta starts as the motion itself, so controllers that change nothing leave it as it
    // was. A result with a non-finite position is dropped whole, rotation included.
    navMOTION delta = state.motion;
    bodyRunMotionControllers(controllers, state, delta);
    if (!delta.position.IsFinite())
        return;
    motion.translation = delta.position;
    motion.rotation = delta.rotation;
}

}   // namespace

// The order of the steps matters: the ride changes the frame the move starts from,
// IntegrateRequests sets the frame time Move uses, and the fall is measured from where the body
// ends up.
void bfsmMOVER::Update(float dt, bfsmBODY& body)
{
    bfsmBODY_DATA& data = body.state;
    bfsmMOVE_BLOCK& block = data.move;
    m3dMATR matrix;
    ReadFrame(body, matrix);
    if (m_riding)
        CarryOnRide(body, matrix, dt);
    if (auto* part = bfsmAnimPartOf(anim.Get())) {
        // The part works from its own copy of the body's control record
        // (its requests, aim and look targets, scales); the layers it
        // played last frame stay its own.
        bfsmPART_CONTROL& control = part->GetControl();
        if (&control != static_cast<bfsmPART_CONTROL*>(&data)) {
            std::vector<int32_t> played;
            // The assignment below would overwrite the part's own layer list, so the list is
            // swapped out and back in. A part that works directly on the body's record needs no
            // copy.
            played.swap(control.playedLayers);
            control = static_cast<const bfsmPART_CONTROL&>(data);
            control.playedLayers.swap(played);
        }
        part->Advance();
    }
    // Read before IntegrateRequests, which clears this flag at its end. A driven body is moved in
    // there, and the part's motion and Move are skipped.
    const bool driven = (block.flags2 & bfsmMOVE2_MOVER_ACTIVE) != 0;
    IntegrateRequests(data, dt);
    if (!driven) {
        bfsmMOTION motion;
        auto* part = bfsmMoverPartOf(movement.Get());
        if (part)
            part->ComputeMotion(data, motion);
        if (!motionControllers.empty())
            RunApproachControllers(motionControllers, matrix, dt, motion);
        const bool flying = part && part->IsFlying();
        const bool frozen =
            (block.flags2 & bfsmMOVE2_VELOCITY_FROZEN) != 0 || (block.motionFlags & bfsmMOVE_FROZEN) != 0;
        const bool weightless = (block.flags2 & bfsmMOVE2_WEIGHTLESS) != 0;
        // Collision and ground state come from the last Move, so a body falls only after a move
        // that collided and found no floor.
        const bool falls = m_collides && !flying && !frozen && !weightless && !m_onGround;
        Move(body, matrix, motion.translation, motion.rotation, falls);
    }
    MeasureFall(body);
    ComputeStateWord(body);
    if (auto* part = bfsmRagdollPartOf(ragdoll.Get()))
        part->FollowPose();
}

// Carries out one frame's motion: adds the fall, lets the collision part correct the path, then
// writes the result to the matrix, the instance and the move block.
void bfsmMOVER::Move(bfsmBODY& body, m3dMATR& matrix, const m3dV& translation, const m3dQUAT& rotation, bool falls)
{
    bfsmBODY_DATA& data = body.state;
    bfsmMOVE_BLOCK& block = data.move;
    const float dt = block.frameTime;
    const m3dV motion = translation.IsFinite() ? translation : m3dV{0.0f, 0.0f, 0.0f};
    m3dV displacement = motion;
    if (falls && dt > 0.0f && block.gravity.IsFinite()) {
        // Speed grows before it is used. With gravity 10 and steps of 0.1 from rest, the first
        // frame drops 0.1 and the second 0.2. A frame that does not fall resets the speed.
        m_fallVelocity += block.gravity * dt;
        displacement += m_fallVelocity * dt;
    } else {
        m_fallVelocity = m3dV{0.0f, 0.0f, 0.0f};
    }
    const m3dV position = PartListsRow(matrix, 3);
    m3dV moved = position + displacement;
    m_collides = false;
    if (cdtCHAR* part = collision.Get()) {
        cdtMOVE_REQUEST request;
        m3dV down = block.gravity;
        // Without a usable gravity direction, down is the opposite of the body's up.
        request.downDir = down.Normalize() ? down : block.up * -1.0f;
        request.params = body.GetCdtParams();
        request.position = position;
        request.sideX = PartListsRow(matrix, 0);
        request.up = block.up;
        request.sideZ = PartListsRow(matrix, 2);
        request.dt = dt;
        request.displacement = displacement;
        request.rotation = rotation;
        request.collide = data.states.collisionEnabled;
        request.mayPushCharacters = data.states.char2charAffect;
        request.honourSpecialConstraints = data.states.passSpecialConstraints;
        request.moveAsPhysicsObject = data.states.switchCdtToPhys;
        m_collides = part->MoveNow(request);
        if (m_collides) {
            moved = part->GetResult().newPosition;
            m_onGround = part->IsOnFloor();
        }
    }
    if (!m_collides) {
        // Without a collision part that moves it (none, or one whose owner
        // gives it no filters) the character makes its motion unchecked,
        // and nothing holds it up to fall from.
        moved = position + motion;
        m_onGround = false;
    }
    // Standing again, the fall is over.
    if (m_onGround || !m_collides)
        m_fallVelocity = m3dV{0.0f, 0.0f, 0.0f};
    // A non-finite result leaves the body in place, though the rotation is still applied below.
    if (!moved.IsFinite())
        moved = position;
    ReportLanding(body, position, moved);
    cdtApplyMotion(matrix, position, moved - position, rotation);
    PartListsPlaceBody(body, matrix);
}

// Tracks one stay in the air across calls. The first airborne move stores the height it started
// from, later ones wait, and the move that finds the floor prints the drop: leaving at height 3
// and landing at 1 prints 2.00. Heights are measured along the body's up.
void bfsmMOVER::ReportLanding(const bfsmBODY& body, const m3dV& from, const m3dV& to)
{
    m3dV up = body.state.move.up;
    if (!up.Normalize())
        up = m3dV{0.0f, 1.0f, 0.0f};
    if (m_collides && !m_onGround && !m_inAir) {
        m_inAir = true;
        m_airFrom = m3dV::Dot(from, up);
    }
    if (!m_inAir || (m_collides && !m_onGround))
        return;
    m_inAir = false;
    // A move without a collision part ends the time in the air unreported.
    if (!m_collides)
        return;
    const objINSTANCE* instance = body.GetInstance();
    char line[256];
    std::snprintf(line, sizeof line, "body: %s lands on the floor at (%.2f, %.2f, %.2f), %.2f below where it left it\n",
                  instance ? instance->GetName().CStr() : "?", to.x, to.y, to.z, m_airFrom - m3dV::Dot(to, up));
    osDebugPrint(line);
}

// The distance to the floor below an airborne body. It is 0 on the ground or without collision,
// and kMoverFallProbe when the ray hits nothing, so that value means at least this far.
void bfsmMOVER::MeasureFall(bfsmBODY& body)
{
    if (!m_collides || m_onGround) {
        fallHeight = 0.0f;
        return;
    }
    const bfsmMOVE_BLOCK& block = body.state.move;
    m3dV down = block.gravity;
    if (!down.Normalize())
        down = block.up * -1.0f;
    cdtRESULT hit;
    fallHeight = cdtWORLD::CastRay(block.position, down, kMoverFallProbe, body.GetCdtFilter(cdtCHAR_FILTER_FLOOR), &hit)
                     ? hit.GetDist()
                     : kMoverFallProbe;
}

void bfsmMOVER::ComputeStateWord(const bfsmBODY& body) { m_stateWord = body.GetShootingFlags(); }

// Turns the requests in the body's record into goal flags, a target direction and, for a driven
// body, a new position. The requests last one frame: they are cleared at the end and must be set
// again for the next.
void bfsmMOVER::IntegrateRequests(bfsmBODY_DATA& body, float dt)
{
    bfsmMOVE_BLOCK& block = body.move;
    objINSTANCE* instance = partSet ? partSet->GetInstance() : nullptr;
    m3dV position = block.position;
    if (instance)
        instance->GetPos(position);
    m3dV up = block.up;
    if (!up.Normalize())
        up = m3dV{0.0f, 1.0f, 0.0f};
    block.frameTime = dt;
    block.goalPosition = body.states.moveTarget;
    // The vertical part of the aim is removed: with up (0, 1, 0), an aim of (0, 0.6, 0.8) gives
    // the target (0, 0, 1). An aim straight up or down leaves nothing to normalise, and the last
    // target stays.
    m3dV forward = body.states.aimDirection - up * m3dV::Dot(body.states.aimDirection, up);
    if (forward.IsFinite() && forward.Normalize())
        block.targetForward = forward;

    if (block.flags2 & bfsmMOVE2_MOVING) {
        m3dV offset = body.states.moveTarget - position;
        // Only the distance across the ground counts, so a goal right above the body is reached.
        offset = offset - up * m3dV::Dot(offset, up);
        const float distance = offset.Length();
        // Both flags are decided anew while moving. With a stop distance of 0.5, a goal 0.3 away
        // sets only NEAR and one 0.03 away sets both. A body that is not moving keeps its last
        // answer.
        block.flags2 &= ~uint32_t(bfsmMOVE2_GOAL_NEAR | bfsmMOVE2_GOAL_EXACT);
        if (distance < kArrivedDistance)
            block.flags2 |= bfsmMOVE2_GOAL_EXACT;
        if (block.stopDistance > 0.0f && distance <= block.stopDistance)
            block.flags2 |= bfsmMOVE2_GOAL_NEAR;
    }

    const bool driving = (block.flags2 & bfsmMOVE2_MOVER_ACTIVE) != 0;
    if (driving && block.jumpRequest && block.carriedVelocity.IsFinite()) {
        // The carried velocity is taken over and zeroed so that it starts one jump only, and the
        // take-off height is kept to tell when the jump ends.
        m_jumpVelocity = block.carriedVelocity;
        m_jumpBase = m3dV::Dot(position, up);
        m_jumping = true;
        block.carriedVelocity = m3dV{0.0f, 0.0f, 0.0f};
    }
    if (!driving)
        m_jumping = false;
    if (driving && dt > 0.0f) {
        m3dV velocity = block.speedAccumulator;
        if (m_jumping) {
            velocity = velocity + m_jumpVelocity;
            // Gravity is taken off after this frame's velocity is formed: a jump at 5 with gravity
            // 10 and steps of 0.1 rises 0.5, then 0.4. Only gravity's length counts here, always
            // against up.
            m_jumpVelocity = m_jumpVelocity - up * (block.gravity.Length() * dt);
        }
        if (velocity.IsFinite()) {
            position = position + velocity * dt;
            // Back at the height it left from, the jump is over.
            const float height = m3dV::Dot(position, up);
            if (m_jumping && m3dV::Dot(m_jumpVelocity, up) < 0.0f && height <= m_jumpBase) {
                // Lifts the body back to the take-off height if the step went below it: at 1.95
                // with a base of 2 it rises by 0.05. The test for a downward velocity keeps the
                // jump from ending as it starts.
                position = position + up * (m_jumpBase - height);
                m_jumping = false;
            }
            block.position = position;
            if (instance)
                instance->SetPosition(position);
        }
    }
    if (!m_jumping)
        m_jumpVelocity = m3dV{0.0f, 0.0f, 0.0f};

    // The goal flags are left set for later readers.
    block.flags2 &= ~uint32_t(bfsmMOVE2_MOVING | bfsmMOVE2_SMOOTH_TURN | bfsmMOVE2_MOVER_ACTIVE);
    block.stopDistance = 0.0f;
    block.jumpRequest = false;
}
