// The body set's activation pass after the attachments (motion applied
// again, the switch to animation while the owner follows one, the
// animation-driven bodies going after their parts), MakeDynamicFrom, and
// the placement after the body lists: the instance after its main body,
// the nodes at their bodies, the followed targets, the bounds, the watched
// parts and the settled check.
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_anim_side.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body_set.h"

namespace {

// A body is at its target within this squared distance and with its first
// two axes within 1 degree of the target's.
constexpr float kFollowAtTargetSq = 0.0025f;
constexpr float kFollowAtTargetCos = 0.9998477f;
// Within 1 unit and 30 degrees a body is driven to its target by the step
// operation rather than put there (without useHardFollow).
constexpr float kFollowNearSq = 1.0f;
constexpr float kFollowNearCos = 0.8660254f;
// The runtime flags that have every body's nodes placed, the
// animation-driven ones too.
constexpr uint32_t kFollowPlaceAll = physSET_FULL_UPDATE | 0x08;
// A body with this flag keeps its motion when the set changes it.
constexpr uint32_t kFollowRefuses = 0x800;
// Matrix entries closer than this leave the instance where it is.
constexpr float kFollowSameMatrix = 1e-6f;
// The least scale the instance's placement is divided by.
constexpr float kFollowLeastScale = 1e-6f;

m3dV FollowRow(const m3dMATR& m, int row) { return m3dV{m.m[row][0], m.m[row][1], m.m[row][2]}; }

// Whether a is within the squared distance of b and its first two axes
// within the cosine of b's.
bool FollowNear(const m3dMATR& a, const m3dMATR& b, float distanceSq, float cosine)
{
    if ((FollowRow(a, 3) - FollowRow(b, 3)).LengthSq() > distanceSq)
        return false;
    for (int row = 0; row < 2; ++row) {
        m3dV x = FollowRow(a, row);
        m3dV y = FollowRow(b, row);
        if (!x.Normalize() || !y.Normalize() || m3dV::Dot(x, y) < cosine)
            return false;
    }
    return true;
}

// A body without a stored target is where it should be.
bool FollowAtTarget(const physBODY& body)
{
    const m3dMATR* target = body.GetTargetTransform();
    if (!target)
        return true;
    m3dMATR now;
    body.GetTransform(now);
    return FollowNear(now, *target, kFollowAtTargetSq, kFollowAtTargetCos);
}

bool FollowSameMatrix(const m3dMATR& a, const m3dMATR& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > kFollowSameMatrix)
                return false;
    return true;
}

// The node's placement in its instance's tree: the product of the local
// matrices from the node up to the root (world = this x the instance's
// placement). The walk is bounded by the instance's node count.
m3dMATR FollowTreePlacement(const m3dOBJECT* node, const objINSTANCE& instance)
{
    m3dMATR placement;
    placement.SetIdentity();
    const int32_t bound = instance.GetObjectCount() + 1;
    int32_t steps = 0;
    for (const m3dOBJECT* n = node; n && steps <= bound; n = n->parent, ++steps)
        if (!(n->flags & m3dOBJ_PARENT_MATRIX))
            m3dMATR::Mul(placement, n->GetLocal(), placement);
    return placement;
}

}   // namespace

void physBODY_SET::ApplyMotionAgain()
{
    if (!(m_runtimeFlags & physSET_MOTION_AGAIN))
        return;
    if (m_params.Has(physRB_AUTO_ANIM_SWITCH)) {
        const bool evenAnimated = (m_runtimeFlags & kFollowPlaceAll) != 0;
        for (physBODY* body : m_bodies)
            if (!(body->GetFlags() & kFollowRefuses) && (evenAnimated || !body->IsAnimDriven()))
                body->RestoreMotion();
        m_state = 0;
    }
    m_runtimeFlags &= ~physSET_MOTION_AGAIN;
}

void physBODY_SET::CheckFollow()
{
    const bool follows = physGetBodySetHost() && physGetBodySetHost()->OwnerFollowsAnimation(*this);
    const bool following = (m_runtimeFlags & physSET_FOLLOWING) != 0;
    if (follows && !following) {
        m_runtimeFlags |= physSET_FOLLOWING;
        MakeAnimated();
    } else if (!follows && following) {
        m_runtimeFlags &= ~physSET_FOLLOWING;
        if (!m_params.Has(physRB_KEEP_ANIM_MODE_ON_END_FOLLOW))
            MakePhysical();
    }
}

void physBODY_SET::FollowParts()
{
    m_runtimeFlags &= ~physSET_FULL_UPDATE;
    if (m_state != 1)
        return;
    // The targets are taken from the parts again when a physical move was
    // asked for, and while the instance's animation plays parts.
    const objANIM_SIDE* animation = m_instance ? m_instance->GetAnimSide() : nullptr;
    const bool refresh = (m_runtimeFlags & physSET_PHYSICAL_MOVE) != 0 || (animation && animation->GetPartCount() > 0);
    m_runtimeFlags &= ~physSET_PHYSICAL_MOVE;
    const bool hard = m_params.Has(physRB_NO_COLL_IF_BOTH_CONSTRAINED);
    const m3dV zero{0.0f, 0.0f, 0.0f};
    for (physBODY* body : m_bodies) {
        // A body with a follow value or a target is placed by them.
        if (body->GetLink().followTarget != 0 || GetTarget(body))
            continue;
        if (refresh) {
            if (body->GetFlags() & physBODY_CONSTRUCTED) {
                m3dOBJECT* part = body->GetLink().GetNode(0);
                if (part && m_instance) {
                    m3dMATR target;
                    part->GetWorldMatrix(m_instance, &target);
                    body->SetTargetTransform(target);
                }
                if (FollowAtTarget(*body))
                    continue;
                body->SetFlagBits(physBODY_MOVED_BY_SET);
                body->ClearFlagBits(physBODY_CONSTRUCTED);
            }
        } else if (!(body->GetFlags() & physBODY_CONSTRUCTED) && FollowAtTarget(*body)) {
            body->SetFlagBits(physBODY_CONSTRUCTED);
            body->SetLinearVelocity(zero);
            body->SetAngularVelocity(zero);
        }
        const m3dMATR* target = body->GetTargetTransform();
        if (body->GetFlags() & physBODY_CONSTRUCTED || !target)
            continue;
        m3dMATR now;
        body->GetTransform(now);
        if (!hard && FollowNear(now, *target, kFollowNearSq, kFollowNearCos)) {
            body->DriveToTarget();
        } else {
            body->SetTransform(*target);
            body->SetLinearVelocity(zero);
            body->SetAngularVelocity(zero);
        }
    }
}

void physBODY_SET::MakeDynamicFrom(physBODY* body)
{
    if (!body)
        return;
    dsVECTOR<physBODY*> joined;
    body->AddToList(joined);
    // The list grows while it is walked; the bound keeps a large web of
    // constraints from running on.
    for (int32_t i = 0; i < joined.Count() && joined.Count() < DYNAMIC_FROM_MAX; ++i)
        joined[i]->ForConstrainedObjects(joined, true);
    const int32_t count = joined.Count() < DYNAMIC_FROM_MAX ? joined.Count() : DYNAMIC_FROM_MAX;
    for (int32_t i = 0; i < count; ++i) {
        physBODY* other = joined[i];
        if (Lists(other) && other->IsAnimDriven() && !(other->GetFlags() & kFollowRefuses) && !other->IsFixed())
            other->RestoreMotion();
    }
    for (const physBODY* mine : m_bodies)
        if (mine->IsAnimDriven())
            return;
    m_state = 0;
}

bool physBODY_SET::FollowMainBody()
{
    physBODY* main = GetMainBody();
    m3dOBJECT* part = main ? main->GetLink().GetNode(0) : nullptr;
    if (m_state != 0 || !part || !m_instance || part->flags & m3dOBJ_SKIN)
        return false;
    // The node's world is its tree placement times the scaled instance
    // matrix (the scale on the axis rows, S x M), and the body's nodes are
    // put at S x B: M = inverse(S) x inverse(tree) x S x B.
    float sx = 1.0f, sy = 1.0f, sz = 1.0f;
    m_instance->GetScale(sx, sy, sz);
    if (std::fabs(sx) < kFollowLeastScale || std::fabs(sy) < kFollowLeastScale || std::fabs(sz) < kFollowLeastScale)
        return false;
    m3dMATR inverseTree;
    if (!FollowTreePlacement(part, *m_instance).Invert(inverseTree))
        return false;
    m3dMATR scale, unscale, bodyMatrix, placed;
    scale.SetScaling(sx, sy, sz);
    unscale.SetScaling(1.0f / sx, 1.0f / sy, 1.0f / sz);
    main->GetStepTransform(bodyMatrix);
    m3dMATR::Mul(unscale, inverseTree, placed);
    m3dMATR::Mul(placed, scale, placed);
    m3dMATR::Mul(placed, bodyMatrix, placed);
    m3dMATR current;
    m_instance->GetMatrix(current);
    if (FollowSameMatrix(current, placed))
        return false;
    m_instance->SetMatrix(placed, 0);
    // The tree follows the instance now, so that the nodes put at their
    // bodies next are not taken back to the tree's placement later.
    m_instance->Update(objDIRTY_TREE);
    return true;
}

void physBODY_SET::PlaceNodes(bool all)
{
    const bool animatedToo = (m_runtimeFlags & kFollowPlaceAll) != 0;
    for (physBODY* body : m_bodies) {
        if (body->IsAnimDriven() && !animatedToo)
            continue;
        // A body at rest places its nodes only when asked to again.
        if (all)
            body->ClearFlagBits(physBODY_NODES_SYNCED);
        body->SyncNodes();
    }
}

void physBODY_SET::Place()
{
    const bool first = !(m_runtimeFlags & physSET_UPDATED);
    const bool recompute = first || (m_runtimeFlags & (physSET_BODIES_CHANGED | physSET_BOUNDS_DIRTY)) != 0;
    bool moved = false;
    if (recompute) {
        ChooseMainBody();
        moved = FollowMainBody();
    }
    // The instance moved first (the nodes keep their placement only until
    // the tree is next recomputed from the instance), then the nodes.
    if (first || moved || (m_runtimeFlags & (physSET_FOLLOWS_TARGETS | physSET_BODIES_CHANGED)))
        PlaceNodes(first || moved);
    if (m_runtimeFlags & physSET_FOLLOWS_TARGETS)
        FollowTargets();
    if (recompute && m_instance) {
        m3dBOX bounds;
        GetBounds(bounds);
        TestMoved(bounds);
        CheckWatchedParts(bounds);
    }
    CheckSettled();
}

void physBODY_SET::CheckSettled()
{
    if (!(m_runtimeFlags & physSET_BODIES_CHANGED) || !(m_runtimeFlags & (physSET_BODY_CHECK | physSET_ASLEEP)))
        return;
    for (const physBODY* body : m_bodies)
        if (!physTestBits(body->GetLink().state, physLINK_LEFT_WORLD) && body->GetFlags() & physBODY_AWAKE)
            return;
    m_runtimeFlags &= ~physSET_BODIES_CHANGED;
}

bool physBODY_SET::Lists(const physBODY* body) const { return IndexOf(body) >= 0; }

void physBODY_SET::SetTarget(physBODY* body, std::unique_ptr<physBODY_TARGET> target)
{
    if (!body || !Lists(body))
        return;
    for (TARGET& earlier : m_targets) {
        if (earlier.body.Get() == body) {
            if (target)
                earlier.target = std::move(target);
            else
                DropTarget(body);
            return;
        }
    }
    if (target)
        m_targets.push_back(TARGET{dsWEAK_REF<physBODY>(body), std::move(target)});
}

physBODY_TARGET* physBODY_SET::GetTarget(const physBODY* body) const
{
    for (const TARGET& record : m_targets)
        if (body && record.body.Get() == body)
            return record.target.get();
    return nullptr;
}

void physBODY_SET::DropTarget(const physBODY* body)
{
    for (size_t i = m_targets.size(); i-- > 0;)
        if (m_targets[i].body.Get() == body || !m_targets[i].body.IsAlive())
            m_targets.erase(m_targets.begin() + static_cast<std::ptrdiff_t>(i));
}

void physBODY_SET::FollowTargets()
{
    for (size_t i = m_targets.size(); i-- > 0;) {
        physBODY* body = m_targets[i].body.Get();
        if (!body) {
            m_targets.erase(m_targets.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        m3dMATR placed;
        if (m_targets[i].target->GetMatrix(placed))
            body->SetTransform(placed);
    }
}

void physBODY_SET::AddWatchedPart(m3dOBJECT* part)
{
    if (!part || !m_instance || part->instance != m_instance || m_instance->GetObject(part->nodeIndex) != part)
        return;
    for (const int32_t watched : m_watched)
        if (watched == part->nodeIndex)
            return;
    m_watched.Push(part->nodeIndex);
}

m3dOBJECT* physBODY_SET::GetWatchedPart(int32_t i) const
{
    return i >= 0 && i < m_watched.Count() && m_instance ? m_instance->GetObject(m_watched[i]) : nullptr;
}

void physBODY_SET::CollectMarkedObjects()
{
    m_marked.Clear();
    if (!m_instance)
        return;
    dsVECTOR<m3dOBJECT*> nodes;
    m3dOBJECT::CollectTree(m_instance->GetRootObject(), nodes);
    for (m3dOBJECT* node : nodes)
        if ((node->flags64[0] & physOBJ_MARKED) && node->GetParts() && m_instance->GetObject(node->nodeIndex) == node)
            m_marked.Push(node->nodeIndex);
}

m3dOBJECT* physBODY_SET::GetMarkedObject(int32_t i) const
{
    return i >= 0 && i < m_marked.Count() && m_instance ? m_instance->GetObject(m_marked[i]) : nullptr;
}

void physBODY_SET::CheckWatchedParts(const m3dBOX& bounds)
{
    const bool personal = m_params.Has(physRB_WATCH_OBB_PERSONAL_LOGIC);
    for (int32_t i = m_watched.Count() - 1; i >= 0; --i) {
        m3dOBJECT* part = GetWatchedPart(i);
        bool keep = part && FindBodyByPart(part);
        if (keep) {
            // The box is read as stored: the node's matrix first brought up
            // to date.
            part->GetWorldMatrix(m_instance, nullptr);
            m3dOBOX partBox;
            part->GetOBox(partBox);
            if (!personal) {
                keep = partBox.IntersectsBox(bounds);
            } else {
                keep = false;
                for (int32_t b = 0; b < m_bodies.Count() && !keep; ++b) {
                    m3dOBOX bounds;
                    m_bodies[b]->GetShrunkWorldBounds(bounds);
                    keep = partBox.Intersects(bounds);
                }
            }
        }
        if (!keep)
            m_watched.Erase(i);
    }
}
