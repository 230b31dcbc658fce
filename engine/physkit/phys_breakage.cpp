/*
 * Splits a breakable's body into new bodies, one for each surviving child piece below the common
 * ancestor of the leaves it holds. A break comes either from RequestBreak, which queues it for the
 * start of the next step, or from physBreakOnContacts, which reads Bullet's contact impulses. Both
 * end in physDESTRUCTIBLE::Break: it sorts the held leaves into staying and leaving ones, passes
 * the leaving pieces through the explosion filter, replaces the old body and queues the notice to
 * the owner.
 */
#include "engine/physkit/phys_breakage.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <memory>

#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_cmd.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world.h"

namespace {

// An impulse below this squared length is not applied to the body.
constexpr float kLeastImpulse2 = 1e-12f;

// A break asked for a piece, applied at the start of the next step while
// the breakable and the body still exist.
class physBREAK_REQUEST : public physCMD {
public:
    physBREAK_REQUEST(physDESTRUCTIBLE* breakable, physBODY* body, const m3dV& point, const m3dV& impulse)
        : physCMD(physCMD_NO_TARGET, nullptr), m_breakable(breakable), m_body(body), m_point(point), m_impulse(impulse)
    {
    }
    void Apply() override
    {
        // The constructor takes only a physDESTRUCTIBLE, so the cast down from physBODY_SET holds.
        // The piece is looked up again here because an earlier request may have changed what the
        // body belongs to; Break answers false for a null piece.
        auto* breakable = static_cast<physDESTRUCTIBLE*>(m_breakable.Get());
        physBODY* body = m_body.Get();
        if (breakable && body)
            breakable->Break(breakable->FindBreakable(body), m_point, m_impulse);
    }

private:
    dsWEAK_REF<physBODY_SET> m_breakable;
    dsWEAK_REF<physBODY> m_body;
    m3dV m_point;
    m3dV m_impulse;
};

// A break told to the owner of the breakable after the step (the post-step
// pass), while the breakable exists.
class physBREAK_OFF : public physCMD {
public:
    explicit physBREAK_OFF(physBODY_SET* breakable) : physCMD(physCMD_NO_TARGET, nullptr), m_breakable(breakable) {}
    void Apply() override
    {
        physBODY_SET* breakable = m_breakable.Get();
        physBODY_SET_HOST* host = physGetBodySetHost();
        if (breakable && host)
            host->OwnerBroke(*breakable);
    }

private:
    dsWEAK_REF<physBODY_SET> m_breakable;
};

// Joins the flags of a piece with those of all its ancestors, so that a mark on a parent counts
// for every leaf under it. With parents 5 -> 2 -> 0 -> -1, starting at 5 gives the flags of 5, 2
// and 0 or-ed together.
uint8_t FlagsUpFrom(const physDESTRUCTIBLE& d, int32_t system, int32_t index, const physASSET_BREAKABLE& tree,
                    int32_t piece)
{
    uint8_t flags = 0;
    const int32_t count = int32_t(tree.pieces.size());
    // The step count ends the walk even if the parent indices form a loop: no more than count + 1
    // pieces are visited.
    for (int32_t at = piece, steps = 0; at >= 0 && at < count && steps <= count; ++steps) {
        flags |= d.FindPieceFlags(system, index, at);
        at = tree.pieces[size_t(at)].parent;
    }
    return flags;
}

}   // namespace

std::vector<int32_t> physFilterBrokenPieces(const std::vector<physBROKEN_PIECE>& pieces, int32_t& brokenOff,
                                            int32_t minParts, float fraction, const std::function<float()>& random)
{
    // Counted before anything is dropped, so pieces the filter removes below still add to the
    // total. Break passes its member m_brokenOff, which therefore grows from one break to the
    // next.
    for (const physBROKEN_PIECE& piece : pieces)
        brokenOff += piece.fixed ? 0 : 1;
    std::vector<int32_t> kept;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const physBROKEN_PIECE& piece = pieces[i];
        if (!piece.fixed && piece.hasGraphics && (piece.flags & physPIECE_FILTER_EXPLOSION) != 0)
            continue;
        kept.push_back(int32_t(i));
    }
    // With brokenOff at 3, minParts 5 and two loose pieces the total is 5 and the random pass is
    // left out; a third loose piece makes it 6 and the pass runs.
    if (brokenOff <= minParts)
        return kept;
    std::vector<int32_t> passed;
    for (int32_t i : kept) {
        const physBROKEN_PIECE& piece = pieces[size_t(i)];
        const bool mayBeSkipped =
            piece.hasGraphics && !piece.fixed && !piece.hasChildren && (piece.flags & physPIECE_FILTER_NEVER_SKIP) == 0;
        // The generator is drawn from only for pieces that may be skipped, so the number of draws
        // depends on the pieces. With fraction 0.25 a draw of 0.25 keeps the piece and 0.26 drops
        // it.
        if (!mayBeSkipped || random() <= fraction)
            passed.push_back(i);
    }
    return passed;
}

bool physDESTRUCTIBLE::Break(physBREAKABLE_BODY* breakable, const m3dV& point, const m3dV& impulse,
                             const std::function<float()>& random)
{
    if (!breakable || !m_system || !m_asset)
        return false;
    RECORD* record = Find(breakable->GetObject());
    // The record must still hold this very piece; a body that now carries another one is not
    // broken on its behalf.
    if (!record || record->breakable.get() != breakable)
        return false;
    const physASSET_BREAKABLE& tree = *breakable->GetTree();
    const std::vector<int32_t>& held = breakable->GetLeaves();
    // The split happens at the lowest level where the held leaves part ways. A node without
    // children has nothing to split into, so the break is refused.
    const int32_t node = physCommonAncestor(tree, held);
    if (node < 0)
        return false;
    const std::vector<int32_t> children = physPieceChildren(tree, node);
    if (children.empty())
        return false;
    const int32_t system = record->system;
    const int32_t index = record->body;
    const int32_t frame = breakable->GetFrame();
    physRIGID_OBJECT* old = breakable->GetObject();

    // The leaves marked "physics_disable_break" stay in the old body.
    NEW_PIECE kept;
    // The staying leaves keep the old body's frame with an identity place, and take over the three
    // nodes of its link.
    kept.frame = frame;
    kept.place.SetIdentity();
    for (int32_t n = 0; n < 3; ++n)
        kept.nodes[n] = old->GetLink().GetNode(n);
    std::vector<NEW_PIECE> leaving;
    std::vector<physBROKEN_PIECE> info;
    for (int32_t child : children) {
        NEW_PIECE piece;
        piece.frame = child;
        if (!physPlaceInFrame(tree, frame, child, piece.place))
            continue;
        for (const physPIECE_PLACE& leaf : physHeldLeavesBelow(tree, child, held)) {
            // The mark is searched from the leaf up to the root, so it also works when set on a
            // piece above the one being split.
            if ((FlagsUpFrom(*this, system, index, tree, leaf.piece) & physPIECE_DISABLE_BREAK) != 0) {
                physPIECE_PLACE stays;
                stays.piece = leaf.piece;
                // Leaves in kept are placed relative to the old frame, unlike those in piece,
                // which belong to the child's frame.
                physPlaceInFrame(tree, frame, leaf.piece, stays.transform);
                kept.leaves.push_back(stays);
            } else {
                piece.leaves.push_back(leaf);
            }
        }
        if (piece.leaves.empty())
            continue;
        const physGFX_SHAPE* graphics = FindPieceGraphics(system, index, child);
        piece.fixed = tree.pieces[size_t(child)].fixed != 0;
        physBROKEN_PIECE about;
        about.fixed = piece.fixed;
        about.hasGraphics = graphics != nullptr;
        about.hasChildren = !physPieceChildren(tree, child).empty();
        about.flags = FindPieceFlags(system, index, child);
        // info and leaving grow together, so an index returned by the filter names the same piece
        // in both.
        info.push_back(about);
        leaving.push_back(std::move(piece));
    }
    // Nothing can leave: return before the impulse, the broken-off count or the body has been
    // touched.
    if (leaving.empty())
        return false;

    // The push goes to the old body and so has to come before Replace. The limit is on the squared
    // length: 1e-12 means an impulse of 1e-6.
    if (impulse.x * impulse.x + impulse.y * impulse.y + impulse.z * impulse.z >= kLeastImpulse2)
        old->GetProxy()->ApplyPointImpulse(impulse, point);

    const std::function<float()> draw = random ? random : [] { return m3dGlobalRand().NextFloat(); };
    std::vector<NEW_PIECE> made;
    if (!kept.leaves.empty())
        made.push_back(kept);
    std::vector<bool> survives(leaving.size(), false);
    for (int32_t i :
         physFilterBrokenPieces(info, m_brokenOff, m_desc.set.minParts2ExplFilter, m_desc.set.filterExplParts, draw))
        survives[size_t(i)] = true;
    // The pieces dropped stay hidden with the old body's parts.
    for (size_t i = 0; i < leaving.size(); ++i)
        if (survives[i])
            made.push_back(leaving[i]);
    // The list may be empty when no leaf stays and the filter dropped every piece; the old body is
    // replaced all the same and the break counts as done.
    Replace(old, made);
    // Stage 1 of the post-step pass: after the pieces' own operations.
    m_system->GetOperations().QueueOrdered(new physBREAK_OFF(this), 1);
    return true;
}

void physDESTRUCTIBLE::RequestBreak(physBODY* body, const m3dV& point, const m3dV& impulse)
{
    if (!m_system || !FindBreakable(body))
        return;
    // Only queued here, so a caller may ask for a break while the body is still in use; the
    // request keeps weak references to both objects.
    m_system->GetOperations().QueueStart(new physBREAK_REQUEST(this, body, point, impulse));
}

void physDESTRUCTIBLE::BreakPiece(physBODY* piece, const m3dV& point)
{
    const physBREAKABLE_BODY* breakable = FindBreakable(piece);
    // A piece with several leaves can still be split, and a zero impulse makes Break skip the
    // push. A single leaf is left to the base class.
    if (breakable && breakable->GetLeaves().size() > 1)
        RequestBreak(piece, point, m3dV{0.0f, 0.0f, 0.0f});
    else
        physBODY_SET::BreakPiece(piece, point);
}

void physUpdateBreakableGraphics(physSYSTEM_HK& system)
{
    for (physDESTRUCTIBLE* d : system.GetBreakables())
        d->UpdateGraphics();
}

void physBreakOnContacts(physSYSTEM_HK& system)
{
    const physKIT_WORLD* world = system.GetKitWorld();
    if (!world || system.GetBreakables().empty())
        return;
    struct WATCHED {
        physDESTRUCTIBLE* breakable;
        physBREAKABLE_BODY* piece;
        float speedChange;
        btVector3 point;
    };
    // Hits are gathered first and breaks made in a second pass, so no body is replaced while the
    // contact manifolds are being read.
    std::vector<std::pair<const btCollisionObject*, WATCHED>> watched;
    for (physDESTRUCTIBLE* d : system.GetBreakables())
        for (int32_t i = 0; i < d->Count(); ++i)
            if (physBREAKABLE_BODY* piece = d->FindBreakable(d->At(i)); piece && piece->GetImpulseLimit() >= 0.0f)
                if (const btRigidBody* kit = piece->GetObject()->GetKitBody())
                    watched.push_back({kit, {d, piece, 0.0f, btVector3(0, 0, 0)}});
    if (watched.empty())
        return;
    btDispatcher* dispatcher = world->GetBulletWorld()->getDispatcher();
    for (int m = 0; m < dispatcher->getNumManifolds(); ++m) {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        // Every watched body is tried against the manifold, so when two watched pieces touch each
        // other both get the contact, each with the point on its own side.
        for (auto& [kit, w] : watched) {
            const bool first = manifold->getBody0() == kit;
            if (!first && manifold->getBody1() != kit)
                continue;
            const float inverseMass = static_cast<const btRigidBody*>(kit)->getInvMass();
            for (int p = 0; p < manifold->getNumContacts(); ++p) {
                const btManifoldPoint& point = manifold->getContactPoint(p);
                const float change = point.getAppliedImpulse() * inverseMass;
                // The hardest single contact counts, not the sum. An impulse of 20 on a body with
                // inverse mass 0.5 is a change of 10; a body with inverse mass 0 stays at 0 and
                // cannot exceed a limit.
                if (change > w.speedChange) {
                    w.speedChange = change;
                    w.point = first ? point.getPositionWorldOnA() : point.getPositionWorldOnB();
                }
            }
        }
    }
    for (auto& [kit, w] : watched) {
        // An earlier break may have replaced it.
        if (w.breakable->FindBreakable(w.piece->GetObject()) != w.piece)
            continue;
        if (w.speedChange > w.piece->GetImpulseLimit())
            w.breakable->Break(w.piece, physFromKit(w.point), m3dV{0.0f, 0.0f, 0.0f});
    }
}
