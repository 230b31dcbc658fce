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

}   // namespace

physDESTRUCTIBLE::physDESTRUCTIBLE(objINSTANCE* instance, const physBREAKABLE_DESC& desc, physSYSTEM_HK* system,
                                   physDESTR_ASSET* asset)
    : physBODY_SET(instance, desc.set), m_desc(desc), m_system(system), m_asset(asset)
{
    uint32_t flags = GetRuntimeFlags();
    if (desc.noAnyCollisions)
        flags |= physSET_NO_COLLISIONS;
    if (desc.noStatCollisions)
        flags |= physSET_CLOSED_TO_UNOWNED;
    SetRuntimeFlags(flags);
    if (desc.timeNoAnyActorCollision > 0.0f)
        BlockObjectCollisions(desc.timeNoAnyActorCollision);
}

physDESTRUCTIBLE::~physDESTRUCTIBLE()
{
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

void physDESTRUCTIBLE::AddBody(physRIGID_OBJECT* object, int32_t system, int32_t body,
                               std::unique_ptr<physBREAKABLE_BODY> piece)
{
    if (!object)
        return;
    RECORD record;
    record.object = object;
    record.system = system;
    record.body = body;
    record.breakable = std::move(piece);
    if (record.breakable && m_system && m_system->GetDestructionWorld())
        m_system->GetDestructionWorld()->Add(record.breakable.get());
    m_records.push_back(std::move(record));
    Add(object);
    SetRuntimeFlags(GetRuntimeFlags() | physSET_CHOOSE_MAIN_BODY);
}

void physDESTRUCTIBLE::AddConstraint(physCONSTRAINT* constraint)
{
    if (constraint)
        m_constraints.emplace_back(constraint);
}

bool physDESTRUCTIBLE::GetAssetIndex(const physBODY* body, int32_t& system, int32_t& index) const
{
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

physPIECE_GRAPHICS* physDESTRUCTIBLE::FindPieceGraphics(int32_t system, int32_t index, int32_t piece) const
{
    if (!m_asset)
        return nullptr;
    for (const physDESTR_ASSET_RECORD& r : m_asset->records)
        if (r.system == system && r.body == index && r.piece == piece)
            return r.object.get();
    return nullptr;
}

void physDESTRUCTIBLE::RemoveBody(physBODY* body)
{
    SetRuntimeFlags(GetRuntimeFlags() | physSET_CHOOSE_MAIN_BODY | physSET_BOUNDS_DIRTY);
    if (m_system)
        m_system->OnObjectEvent(body, kBodyRemovedEvent);
    auto found = std::find_if(m_records.begin(), m_records.end(), [body](const RECORD& r) { return r.object == body; });
    if (found == m_records.end())
        return;
    physRIGID_OBJECT* object = found->object;
    btRigidBody* kitBody = object->GetKitBody();
    // The constraints that hold the body go from the world; the handles the
    // set keeps empty with them.
    if (m_system && m_system->GetConstraintSet() && kitBody)
        m_system->GetConstraintSet()->RemoveBody(kitBody);
    if (found->breakable) {
        if (m3dOBJECT* node = object->GetLink().GetNode(0))
            node->hideFlags |= m3dHIDE_NODE;
        if (m_system && m_system->GetDestructionWorld())
            m_system->GetDestructionWorld()->Remove(found->breakable.get());
    }
    if (m_system)
        m_system->RemoveFromWorld(object);
    m_records.erase(found);
}

void physDESTRUCTIBLE::Forget(const physBODY* body)
{
    auto found = std::find_if(m_records.begin(), m_records.end(), [body](const RECORD& r) { return r.object == body; });
    if (found != m_records.end()) {
        if (found->breakable && m_system && m_system->GetDestructionWorld())
            m_system->GetDestructionWorld()->Remove(found->breakable.get());
        m_records.erase(found);
    }
    physBODY_SET::Forget(body);
}

void physDESTRUCTIBLE::RemoveAllBodies()
{
    for (std::unique_ptr<physCONSTRAINT>& constraint : m_constraints)
        if (m_system && !constraint->IsEmpty())
            m_system->DestroyConstraint(constraint.get());
    m_constraints.clear();
    for (int32_t i = Count() - 1; i >= 0; --i)
        Remove(i);
    m_records.clear();
}

void physDESTRUCTIBLE::ApplyInitialRandomDestruction(const std::function<float()>& random)
{
    // The pre-break chance is 1: whenever the description asks for it.
    if (!(m_desc.initRandomDestr >= 0.0f))
        return;
    const std::function<float()> draw = random ? random : [] { return m3dGlobalRand().NextFloat(); };
    std::vector<physBREAKABLE_BODY*> pieces;
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (physBREAKABLE_BODY* piece = FindBreakable(At(i)))
            pieces.push_back(piece);
    for (physBREAKABLE_BODY* piece : pieces)
        PreBreak(piece, m_desc.initRandomDestr, draw);
}

void physDESTRUCTIBLE::PreBreak(physBREAKABLE_BODY* breakable, float x, const std::function<float()>& random)
{
    if (!breakable || !m_system || !m_system->GetDestructionWorld())
        return;
    physDESTRUCTION_WORLD* world = m_system->GetDestructionWorld();
    uint8_t controller = breakable->GetControllerKind();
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
    auto flagsOf = [this, system, index](int32_t piece) {
        const physPIECE_GRAPHICS* graphics = FindPieceGraphics(system, index, piece);
        return graphics ? graphics->pieceFlags : uint8_t(0);
    };
    std::vector<physPIECE_PLACE> stay;
    std::vector<physPIECE_PLACE> go;
    physPreBreakSelect(tree, breakable->GetLeaves(), x, random, flagsOf, stay, go);
    if (go.empty())
        return;

    physRIGID_OBJECT* old = breakable->GetObject();
    std::vector<NEW_PIECE> made;
    NEW_PIECE kept;
    kept.place.SetIdentity();
    for (int32_t n = 0; n < 3; ++n)
        kept.nodes[n] = old->GetLink().GetNode(n);
    if (!stay.empty()) {
        kept.leaves = stay;
        made.push_back(kept);
    }
    for (const physPIECE_PLACE& leaf : go) {
        NEW_PIECE piece = kept;
        piece.leaves = {leaf};
        made.push_back(piece);
    }
    Replace(old, made);
}

std::vector<physBODY*> physDESTRUCTIBLE::Replace(physRIGID_OBJECT* old, const std::vector<NEW_PIECE>& made)
{
    std::vector<physBODY*> bodies;
    RECORD* record = Find(old);
    if (!record || !record->breakable || !m_system)
        return bodies;
    const physASSET_BREAKABLE& tree = *record->breakable->GetTree();
    const int32_t system = record->system;
    const int32_t index = record->body;
    // The new bodies take the old one's description, place and motion.
    const physASSET_BODY& source = m_asset->data.systems[size_t(system)].bodies[size_t(index)];
    m3dMATR frame;
    old->GetProxy()->GetTransform(frame);
    const m3dV linear = physFromKit(old->GetKitBody()->getLinearVelocity());
    const m3dV angular = physFromKit(old->GetKitBody()->getAngularVelocity());
    // The pieces of a flexible-joint body keep its activity; any other's
    // wake.
    const bool awake =
        tree.pieces.empty() || tree.pieces[0].controller != kFlexibleJointController || old->GetKitBody()->isActive();
    size_t leafCount = 0;
    for (const NEW_PIECE& piece : made)
        leafCount += piece.leaves.size();
    leafCount = std::max<size_t>(leafCount, 1);

    for (const NEW_PIECE& piece : made) {
        std::shared_ptr<btCollisionShape> shape = physKitShapeOfLeaves(tree, piece.leaves);
        if (!shape)
            continue;
        std::unique_ptr<physSHAPE> wrapper = physSHAPE::CreatePrimitive(shape);
        physBODY_DESC desc;
        desc.motionKind = piece.fixed ? int32_t(physDESC_MOTION_FIXED) : source.motion;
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
        object->SetCollisionLayer(1);
        std::vector<int32_t> leaves;
        for (const physPIECE_PLACE& leaf : piece.leaves)
            leaves.push_back(leaf.piece);
        AddBody(object, system, index,
                std::make_unique<physBREAKABLE_BODY>(&tree, object, std::move(leaves), piece.frame));
        m_system->AddToWorld(object);
        if (!piece.fixed) {
            object->GetProxy()->SetLinearVelocity(linear);
            object->GetProxy()->SetAngularVelocity(angular);
        }
        if (awake)
            object->GetProxy()->Activate();
        else
            object->GetKitBody()->setActivationState(ISLAND_SLEEPING);
        bodies.push_back(object);
    }
    // The old body's observers hear the pieces; then it goes, and its
    // constraints with it.
    old->TellBreakObservers(bodies.data(), int32_t(bodies.size()));
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (At(i) == old)
            Remove(i);
    // The removal hid the old body's node; a piece bound to it shows it.
    for (physBODY* body : bodies)
        if (m3dOBJECT* node = body->GetLink().GetNode(0))
            node->hideFlags &= ~m3dHIDE_NODE;
    return bodies;
}
