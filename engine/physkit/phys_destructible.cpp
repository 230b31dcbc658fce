/*
 * Keeps the bodies, breakable pieces and constraints of one destructible object and swaps a body
 * for smaller ones when it breaks. Each body has a record that ties it to its place in the asset
 * and owns its breakable piece, while the destruction world holds only a plain pointer to that
 * piece. A pre-break selects leaves in PreBreak and passes them to Replace, which creates the new
 * bodies, removes the old one and registers the pieces through AddBody and AttachPiece. Pieces of
 * a flexible tree are then joined by breakable ball constraints. A piece must leave the
 * destruction world before its record is erased.
 */
#include "engine/physkit/phys_destructible.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"
#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_constraints.h"
#include "engine/physkit/phys_destr_library.h"
#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_system_hk.h"

namespace {

// The event the physics system hears for every body a breakable removes.
constexpr int kBodyRemovedEvent = 1030;

// The controller kind of a tree whose pieces are joined flexibly.
constexpr uint8_t kFlexibleJointController = 5;
// Body flag of a piece a break made.
constexpr uint32_t kPieceOfBreak = 0x800000;
// The collision layers of pieces: every piece's, then that of pieces that
// do not collide with their own breakable.
constexpr int32_t kPieceLayer = 1;
constexpr int32_t kSeparatePieceLayer = 24;
// The quality classes of moving pieces (quality type 4) and of debris
// (type 2: the least continuous collision).
constexpr int32_t kMovingQuality = 1;
constexpr int32_t kDebrisQuality = 0;
// Pieces whose boxes come this close are neighbours (metres).
constexpr float kTouchMargin = 0.01f;

}   // namespace

physDESTRUCTIBLE::physDESTRUCTIBLE(objINSTANCE* instance, const physBREAKABLE_DESC& desc, physSYSTEM_HK* system,
                                   physDESTR_ASSET* asset)
    : physBODY_SET(instance, desc.set), m_desc(desc), m_system(system), m_asset(asset)
{
    // The flags already set are read first and written back with the additions, so none of them is
    // lost.
    uint32_t flags = GetRuntimeFlags();
    if (desc.set.Has(physRB_NO_ANY_COLLISIONS))
        flags |= physSET_NO_COLLISIONS;
    if (desc.set.Has(physRB_NO_STAT_COLLISIONS))
        flags |= physSET_CLOSED_TO_UNOWNED;
    SetRuntimeFlags(flags);
    if (desc.set.timeNoAnyActorCollision > 0.0f)
        BlockObjectCollisions(desc.set.timeNoAnyActorCollision);
}

physDESTRUCTIBLE::~physDESTRUCTIBLE()
{
    // The system drops its reference before the bodies go. RemoveAllBodies has to run in this
    // destructor, while m_records and m_constraints still exist; they are gone by the time the
    // base class is destroyed.
    if (m_system)
        m_system->ForgetBreakable(this);
    RemoveAllBodies();
}

physDESTRUCTIBLE::RECORD* physDESTRUCTIBLE::Find(const physBODY* body)
{
    for (RECORD& r : m_records)
        if (r.object == body)
            return &r;
    return nullptr;
}

const physDESTRUCTIBLE::RECORD* physDESTRUCTIBLE::Find(const physBODY* body) const
{
    for (const RECORD& r : m_records)
        if (r.object == body)
            return &r;
    return nullptr;
}

// Registers the body and takes over its piece; a null piece gives a body that cannot break. The
// impulse limit is set before the destruction world gets the piece. A tree strength of 50 with
// destrStrengthMult 0.5 gives a limit of 25; a negative product gives 0.
void physDESTRUCTIBLE::AddBody(physRIGID_OBJECT* object, int32_t system, int32_t body,
                               std::unique_ptr<physBREAKABLE_BODY> piece)
{
    if (!object)
        return;
    if (piece) {
        piece->SetOwner(this);
        // Its limit: the strength of the lowest tree piece holding all its
        // leaves, times destrStrengthMult (never below 0, so that a body
        // breaks only on a contact).
        const int32_t node = physCommonAncestor(*piece->GetTree(), piece->GetLeaves());
        if (node >= 0)
            piece->SetImpulseLimit(
                std::max(0.0f, piece->GetTree()->pieces[size_t(node)].strength * m_desc.set.destrStrengthMult));
    }
    RECORD record;
    record.object = object;
    record.system = system;
    record.body = body;
    record.breakable = std::move(piece);
    // The world gets the address of the piece itself, which stays valid when m_records moves its
    // elements, as the record only holds a pointer to it.
    if (record.breakable && m_system && m_system->GetDestructionWorld())
        m_system->GetDestructionWorld()->Add(record.breakable.get());
    // The record is stored before the base set takes the body, so a lookup by body from here on
    // finds it.
    m_records.push_back(std::move(record));
    Add(object);
    SetRuntimeFlags(GetRuntimeFlags() | physSET_CHOOSE_MAIN_BODY);
}

void physDESTRUCTIBLE::AddConstraint(physCONSTRAINT* constraint, const physASSET_CONSTRAINT* source)
{
    if (!constraint)
        return;
    // The set owns the constraint from here on. source may be null, as it is for the joints made
    // between flexible pieces.
    CONSTRAINT& kept = m_constraints.emplace_back();
    kept.handle.reset(constraint);
    kept.source = source;
    // The constraint listener may have switched it off as it was made.
    kept.enabled = constraint->GetInstance() && constraint->GetInstance()->isEnabled();
    kept.inWorld = constraint->GetInstance() != nullptr;
    MotorizeConstraint(kept);
}

bool physDESTRUCTIBLE::GetAssetIndex(const physBODY* body, int32_t& system, int32_t& index) const
{
    // For a body without a record both outputs keep their old values.
    const RECORD* r = Find(body);
    if (!r)
        return false;
    system = r->system;
    index = r->body;
    return true;
}

physBREAKABLE_BODY* physDESTRUCTIBLE::FindBreakable(const physBODY* body) const
{
    const RECORD* r = Find(body);
    return r ? r->breakable.get() : nullptr;
}

int32_t physDESTRUCTIBLE::CountPieces() const
{
    int32_t pieces = 0;
    for (const RECORD& r : m_records)
        pieces += r.breakable ? 1 : 0;
    return pieces;
}

// The answer is a plain pointer: the asset's record keeps the shape alive. Null means no asset, no
// record for the piece, or a record without a shape.
physGFX_SHAPE* physDESTRUCTIBLE::FindPieceGraphics(int32_t system, int32_t index, int32_t piece) const
{
    if (!m_asset)
        return nullptr;
    for (const physDESTR_ASSET_RECORD& r : m_asset->records)
        if (r.system == system && r.body == index && r.piece == piece)
            return r.shape.get();
    return nullptr;
}

// 0 stands both for a piece without a record and for one whose flags are clear.
uint8_t physDESTRUCTIBLE::FindPieceFlags(int32_t system, int32_t index, int32_t piece) const
{
    if (!m_asset)
        return 0;
    for (const physDESTR_ASSET_RECORD& r : m_asset->records)
        if (r.system == system && r.body == index && r.piece == piece)
            return r.flags;
    return 0;
}

// Picks the cheapest shape that shows exactly the given leaves. With leaves 1, 2 and 3 below frame
// piece 0, {2} gives the shape of piece 2, {1, 2, 3} gives that of piece 0, and {1, 2} needs a new
// compound. Only the number of leaves is compared, so they must all lie below the frame piece and
// appear once.
std::shared_ptr<physGFX_SHAPE> physDESTRUCTIBLE::PieceShape(const physASSET_BREAKABLE& tree, int32_t system,
                                                            int32_t index, const std::vector<int32_t>& leaves,
                                                            int32_t frame) const
{
    // Reads m_asset without a test, so it may be called only after the null check that follows.
    auto shapeOf = [this, system, index](int32_t piece) -> std::shared_ptr<physGFX_SHAPE> {
        for (const physDESTR_ASSET_RECORD& r : m_asset->records)
            if (r.system == system && r.body == index && r.piece == piece)
                return r.shape;
        return nullptr;
    };
    if (!m_asset || leaves.empty())
        return nullptr;
    if (leaves.size() == 1)
        return shapeOf(leaves[0]);
    // Every leaf below the frame piece: that piece's own compound.
    size_t below = 0;
    m3dMATR unused;
    for (size_t p = 0; p < tree.pieces.size(); ++p)
        if (physPieceChildren(tree, int32_t(p)).empty() && physPlaceInFrame(tree, frame, int32_t(p), unused))
            ++below;
    if (below == leaves.size())
        return shapeOf(frame);
    std::vector<std::shared_ptr<physGFX_SHAPE>> children;
    // A leaf without a shape adds a null entry, so children keeps the order and length of leaves.
    for (int32_t leaf : leaves)
        children.push_back(shapeOf(leaf));
    physGFX_SYSTEM* graphics = m_system ? m_system->GetGraphicsSystem() : nullptr;
    return graphics ? graphics->CreateCompoundShape(children) : nullptr;
}

// Gives a piece its graphics and, if a break made it, its release timer. The piece must already
// have its rigid object, and the object must carry kPieceOfBreak by now, or the timer is not set.
void physDESTRUCTIBLE::AttachPiece(physBREAKABLE_BODY* breakable, std::shared_ptr<physGFX_SHAPE> shape)
{
    if (!breakable || !breakable->GetObject())
        return;
    physRIGID_OBJECT* object = breakable->GetObject();
    breakable->AttachGraphics(m_system ? m_system->GetGraphicsSystem() : nullptr, std::move(shape));
    if (breakable->GetControllerKind() == kFlexibleJointController) {
        object->SetFlagBits(physBODY_HIT_LATER);
        SetGraphicsFlags(physDESTR_FLEXIBLE);
    }
    SetGraphicsFlags(physDESTR_PIECES_CHANGED);
    physGFX_BODY* graphics = breakable->GetGraphics();
    // The parts are bound at the body's present transform, so that transform must be set before
    // this call.
    if (graphics) {
        m3dMATR at;
        object->GetProxy()->GetTransform(at);
        graphics->BindParts(at);
    }
    if (object->GetFlags() & kPieceOfBreak) {
        const physRB_PARAMS& params = m_desc.set;
        float timer = params.timeLife;
        // A negative timeLife is passed on unchanged. Otherwise size decides: with timeLife 10 and
        // size2Hide 0.5, a piece of bounding radius 0.8 gets 10, while one of radius 1.2 exceeds 2
        // * 0.5 and gets -1.
        if (!(params.timeLife < 0.0f)) {
            if (object->GetBoundingRadius() > 2.0f * params.size2Hide)
                timer = -1.0f;
            if (graphics)
                graphics->hideWhenWatched = params.Has(physRB_HIDE_WHEN_WATCHED);
        }
        object->SetReleaseTimer(timer);
    }
    object->GetLocalBounds();
}

void physDESTRUCTIBLE::UpdateGraphics()
{
    for (RECORD& r : m_records)
        if (r.breakable)
            r.breakable->UpdateGraphics();
}

// Takes one body out of everything that refers to it, in order: constraints, graphics, destruction
// world, physics world, record. The flags and the event come first and apply even to a body that
// has no record.
void physDESTRUCTIBLE::RemoveBody(physBODY* body)
{
    SetRuntimeFlags(GetRuntimeFlags() | physSET_CHOOSE_MAIN_BODY | physSET_BOUNDS_DIRTY);
    if (m_system)
        m_system->OnObjectEvent(body, kBodyRemovedEvent);
    auto found = std::find_if(m_records.begin(), m_records.end(), [body](const RECORD& r) { return r.object == body; });
    if (found == m_records.end())
        return;
    physRIGID_OBJECT* object = found->object;
    // Needed as the key for the constraints; they go while the body is still in the physics world,
    // so no constraint is left holding a body that has been taken out.
    btRigidBody* kitBody = object->GetKitBody();
    // The constraints that hold the body go from the world; the handles the
    // set keeps empty with them.
    if (m_system && m_system->GetConstraintSet() && kitBody)
        m_system->GetConstraintSet()->RemoveBody(kitBody);
    if (found->breakable) {
        if (physGFX_BODY* graphics = found->breakable->GetGraphics(); graphics && m_system)
            m_system->GetGraphicsSystem()->DestroyBody(*graphics);
        // The destruction world holds a plain pointer to the piece, which the erase below frees;
        // without this call it would dangle.
        if (m_system && m_system->GetDestructionWorld())
            m_system->GetDestructionWorld()->Remove(found->breakable.get());
    }
    if (m_system)
        m_system->RemoveFromWorld(object);
    m_records.erase(found);
}

// Drops the record of a body without removing the body itself: body is only compared by address
// here, and no event, constraint or physics world call is made. The base set is told even when
// there was no record.
void physDESTRUCTIBLE::Forget(const physBODY* body)
{
    auto found = std::find_if(m_records.begin(), m_records.end(), [body](const RECORD& r) { return r.object == body; });
    if (found != m_records.end()) {
        if (found->breakable && m_system) {
            if (physGFX_BODY* graphics = found->breakable->GetGraphics())
                m_system->GetGraphicsSystem()->DestroyBody(*graphics);
            if (m_system->GetDestructionWorld())
                m_system->GetDestructionWorld()->Remove(found->breakable.get());
        }
        m_records.erase(found);
    }
    physBODY_SET::Forget(body);
}

void physDESTRUCTIBLE::RemoveAllBodies()
{
    // Drives stop first, then the constraints go, then the bodies, so no constraint outlives a
    // body it holds.
    StopDrives();
    // A handle already emptied, as when RemoveBody took the constraint out with its body, has
    // nothing left to destroy.
    for (CONSTRAINT& constraint : m_constraints)
        if (m_system && !constraint.handle->IsEmpty())
            m_system->DestroyConstraint(constraint.handle.get());
    m_constraints.clear();
    // Counting down keeps the remaining indices valid as each removal shortens the set.
    for (int32_t i = Count() - 1; i >= 0; --i)
        Remove(i);
    m_records.clear();
}

void physDESTRUCTIBLE::ApplyInitialRandomDestruction(const std::function<float()>& random)
{
    // The pre-break chance is 1: whenever the description asks for it.
    if (!(m_desc.set.initRandomDestr >= 0.0f))
        return;
    const std::function<float()> draw = random ? random : [] { return m3dGlobalRand().NextFloat(); };
    // The pieces are collected before any is broken, because PreBreak removes bodies and adds new
    // ones while it works. Bodies made in this pass are therefore not broken again by it.
    std::vector<physBREAKABLE_BODY*> pieces;
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (physBREAKABLE_BODY* piece = FindBreakable(At(i)))
            pieces.push_back(piece);
    for (physBREAKABLE_BODY* piece : pieces)
        PreBreak(piece, m_desc.set.initRandomDestr, draw);
}

// Splits a body at random before play: the leaves selected to go become bodies of their own, and
// the rest stay together as one. breakable is freed on the way when a split happens, so the caller
// must not use it afterwards.
void physDESTRUCTIBLE::PreBreak(physBREAKABLE_BODY* breakable, float x, const std::function<float()>& random)
{
    if (!breakable || !m_system || !m_system->GetDestructionWorld())
        return;
    physDESTRUCTION_WORLD* world = m_system->GetDestructionWorld();
    uint8_t controller = breakable->GetControllerKind();
    // Kind 0 means the world's default. Only kind 1 is pre-broken: a piece of kind 0 breaks if the
    // default is 1, while one of kind 5 is left whole.
    if (controller == 0)
        controller = world->GetDefaultControllerKind();
    if (controller != 1)
        return;
    RECORD* record = Find(breakable->GetObject());
    if (!record)
        return;
    const physASSET_BREAKABLE& tree = *breakable->GetTree();
    const int32_t system = record->system;
    const int32_t index = record->body;
    auto flagsOf = [this, system, index](int32_t piece) { return FindPieceFlags(system, index, piece); };
    std::vector<physPIECE_PLACE> stay;
    std::vector<physPIECE_PLACE> go;
    physPreBreakSelect(tree, breakable->GetLeaves(), x, random, flagsOf, stay, go);
    if (go.empty())
        return;

    physRIGID_OBJECT* old = breakable->GetObject();
    std::vector<NEW_PIECE> made;
    // The leaves that stay form one body that takes over the three graphics nodes of the old one.
    // If none stay, it is not made. Of five leaves with two going, three bodies result: one of
    // three leaves and two of one leaf.
    NEW_PIECE kept;
    kept.place.SetIdentity();
    for (int32_t n = 0; n < 3; ++n)
        kept.nodes[n] = old->GetLink().GetNode(n);
    if (!stay.empty()) {
        kept.leaves = stay;
        made.push_back(kept);
    }
    // A leaf that goes takes its own part as its first node.
    for (const physPIECE_PLACE& leaf : go) {
        NEW_PIECE piece;
        // The identity place leaves the new body exactly where the old body's frame is.
        piece.place.SetIdentity();
        piece.leaves = {leaf};
        made.push_back(piece);
    }
    Replace(old, made);
}

// Swaps old for one new body per entry of made and answers the bodies created. The answer is
// empty, and old stays, if old has no breakable record or there is no system.
std::vector<physBODY*> physDESTRUCTIBLE::Replace(physRIGID_OBJECT* old, const std::vector<NEW_PIECE>& made)
{
    std::vector<physBODY*> bodies;
    RECORD* record = Find(old);
    if (!record || !record->breakable || !m_system)
        return bodies;
    const physASSET_BREAKABLE& tree = *record->breakable->GetTree();
    // Copied out, because the record goes with the old body further down. The tree is still used
    // after that, so it must outlive the old piece.
    const int32_t system = record->system;
    const int32_t index = record->body;
    // The new bodies take the old one's description, place and motion.
    const physASSET_BODY& source = m_asset->data.systems[size_t(system)].bodies[size_t(index)];
    m3dMATR frame;
    // Place and motion are read now, while the old body is still in the set.
    old->GetProxy()->GetTransform(frame);
    const m3dV linear = physFromKit(old->GetKitBody()->getLinearVelocity());
    const m3dV angular = physFromKit(old->GetKitBody()->getAngularVelocity());
    // The pieces of a flexible-joint body keep its activity; any other's
    // wake.
    const bool flexible = !tree.pieces.empty() && tree.pieces[0].controller == kFlexibleJointController;
    const bool awake = !flexible || old->GetKitBody()->isActive();
    const int32_t broke = physCommonAncestor(tree, record->breakable->GetLeaves());
    const float strength = broke >= 0 ? tree.pieces[size_t(broke)].strength * m_desc.set.destrStrengthMult : 0.0f;
    size_t leafCount = 0;
    for (const NEW_PIECE& piece : made)
        leafCount += piece.leaves.size();
    leafCount = std::max<size_t>(leafCount, 1);

    // Runs parallel to bodies: entries without a shape or a body are skipped, so an index into
    // made would no longer match.
    std::vector<const NEW_PIECE*> pieceOf;
    for (const NEW_PIECE& piece : made) {
        std::shared_ptr<btCollisionShape> shape = physKitShapeOfLeaves(tree, piece.leaves);
        if (!shape)
            continue;
        std::unique_ptr<physSHAPE> wrapper = physSHAPE::CreatePrimitive(shape);
        physBODY_DESC desc;
        desc.motionKind = piece.fixed ? int32_t(physDESC_MOTION_FIXED) : source.motion;
        // Mass is shared by leaf count, not by volume: a 10 kg body split into pieces of 3, 1 and
        // 1 leaves gives 6, 2 and 2 kg. A skipped piece's share is not passed to the others.
        desc.mass = piece.fixed ? 0.0f : source.mass * float(piece.leaves.size()) / float(leafCount);
        desc.friction = source.friction;
        desc.restitution = source.restitution;
        desc.linearDamping = source.linearDamping;
        desc.angularDamping = source.angularDamping;
        m3dMATR::Mul(piece.place, frame, desc.transform);
        physRIGID_OBJECT* object = m_system->CreateRigidBody(&desc, wrapper.get(), GetInstance());
        if (!object)
            continue;
        object->GetLink().kind = 0;
        physSetBits(object->GetLink().state, physLINK_REPORTS);
        for (int32_t n = 0; n < 3; ++n)
            object->GetLink().SetNode(n, piece.nodes[n]);
        // Must be set before AttachPiece, which starts the release timer only for bodies with this
        // flag.
        object->SetFlagBits(flexible ? kPieceOfBreak | physBODY_BLAST_RELEASE : kPieceOfBreak);
        bodies.push_back(object);
        pieceOf.push_back(&piece);
    }
    // The old body's observers hear the pieces; then it goes, and its
    // constraints with it, its parts hidden.
    old->TellBreakObservers(bodies.data(), int32_t(bodies.size()));
    // Nothing after this loop may use old or its record.
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (At(i) == old)
            Remove(i);
    // The pieces show their own parts.
    const bool separate = !m_desc.set.Has(physRB_SELF_COLLISIONS_ALWAYS);
    for (size_t k = 0; k < bodies.size(); ++k) {
        auto* object = static_cast<physRIGID_OBJECT*>(bodies[k]);
        const NEW_PIECE& piece = *pieceOf[k];
        std::vector<int32_t> leaves;
        for (const physPIECE_PLACE& leaf : piece.leaves)
            leaves.push_back(leaf.piece);
        // Has to come before the piece is made, as that moves the leaves away.
        std::shared_ptr<physGFX_SHAPE> graphics = PieceShape(tree, system, index, leaves, piece.frame);
        auto breakable = std::make_unique<physBREAKABLE_BODY>(&tree, object, std::move(leaves), piece.frame);
        physBREAKABLE_BODY* held = breakable.get();
        AddBody(object, system, index, std::move(breakable));
        // Read before AttachPiece takes the graphics pointer over.
        const bool debris = graphics && (graphics->GetNode()->flags & physPIECE_QUALITY_DEBRIS) != 0;
        AttachPiece(held, std::move(graphics));
        object->SetCollisionLayer(kPieceLayer);
        if (separate)
            object->SetCollisionLayer(kSeparatePieceLayer);
        object->GetProxy()->SetQualityClass(debris ? kDebrisQuality : kMovingQuality);
        // Layer and quality class are set before the body enters the world, so it is never
        // simulated there with other values.
        m_system->AddToWorld(object);
        // A fixed piece has no motion to inherit; every other piece starts with the old body's two
        // velocities.
        if (!piece.fixed) {
            object->GetProxy()->SetLinearVelocity(linear);
            object->GetProxy()->SetAngularVelocity(angular);
        }
        if (awake)
            object->GetProxy()->Activate();
        else
            object->GetKitBody()->setActivationState(ISLAND_SLEEPING);
    }
    // Joined last, when every piece exists, because each is compared with all the others.
    if (flexible)
        JoinFlexiblePieces(bodies, strength);
    return bodies;
}

void physDESTRUCTIBLE::JoinFlexiblePieces(const std::vector<physBODY*>& pieces, float strength)
{
    // Each pair is looked at once: four pieces give six pairs. The boxes are aligned to the world
    // axes, so two pieces can count as neighbours although their shapes do not touch.
    for (size_t i = 0; i < pieces.size(); ++i) {
        auto* a = static_cast<physRIGID_OBJECT*>(pieces[i]);
        btVector3 minA;
        btVector3 maxA;
        a->GetKitBody()->getAabb(minA, maxA);
        for (size_t j = i + 1; j < pieces.size(); ++j) {
            auto* b = static_cast<physRIGID_OBJECT*>(pieces[j]);
            btVector3 minB;
            btVector3 maxB;
            b->GetKitBody()->getAabb(minB, maxB);
            const btVector3 margin(kTouchMargin, kTouchMargin, kTouchMargin);
            // Only the first box is widened, so the margin counts once: a gap of 0.008 m is
            // joined, one of 0.015 m is not.
            if (!TestAabbAgainstAabb2(minA - margin, maxA + margin, minB, maxB))
                continue;
            physCONSTRAINT_DESC desc;
            desc.kind = physCONSTRAINT_BALL;
            desc.flags = physCONSTRAINT_BREAKABLE;
            // The pivot lies midway between the two centres of mass, in world space.
            desc.pivot = physFromKit(
                0.5f * (a->GetKitBody()->getCenterOfMassPosition() + b->GetKitBody()->getCenterOfMassPosition()));
            physBODY_PAIR pair;
            pair.first = a;
            pair.second = b;
            physCONSTRAINT* joint = m_system->CreatePairConstraint(desc, pair, nullptr);
            if (!joint)
                continue;
            // The joint holds while it keeps the lighter piece's speed
            // change below the strength.
            const float lighter = std::max(a->GetKitBody()->getInvMass(), b->GetKitBody()->getInvMass());
            // The larger inverse mass belongs to the lighter piece, so this is strength times its
            // mass: strength 20 with pieces of 2 and 5 kg gives 20 / 0.5 = 40. If neither piece
            // can move, both inverse masses are 0 and the threshold stays as it was made.
            if (lighter > 0.0f && joint->GetInstance())
                joint->GetInstance()->setBreakingImpulseThreshold(strength / lighter);
            // The set now owns the joint, so RemoveAllBodies destroys it with the other
            // constraints.
            AddConstraint(joint);
        }
    }
}
