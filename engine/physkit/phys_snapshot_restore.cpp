// Saving a breakable's physical state and restoring it into a breakable
// freshly made from the same asset (the records and their file form in
// phys_snapshot.h).
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <memory>

#include "engine/ds/ds_ref.h"
#include "engine/fio/fio_file.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_cmd.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_constraints.h"
#include "engine/physkit/phys_destr_library.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_snapshot.h"

namespace {

// The controller kind of a tree whose pieces are joined flexibly.
constexpr uint8_t kSnapFlexibleController = 5;

// The kept constraint made from the asset's constraint source (end when
// none was kept).
template <class CONSTRAINTS>
auto FindKept(CONSTRAINTS& constraints, const physASSET_CONSTRAINT& source)
{
    return std::find_if(constraints.begin(), constraints.end(),
                        [&source](const auto& c) { return c.source == &source; });
}

// Body B of the asset's constraint as saved: -1 for the world.
int32_t SavedBodyB(const physASSET_CONSTRAINT& source) { return source.bodyB >= 0 ? source.bodyB : -1; }

btTransform SavedTransform(const float position[4], const float rotation[4])
{
    btQuaternion q(rotation[0], rotation[1], rotation[2], rotation[3]);
    q = q.length2() < SIMD_EPSILON ? btQuaternion::getIdentity() : q.normalized();
    return btTransform(q, btVector3(position[0], position[1], position[2]));
}

// The record's flags, place and motion from the body.
void FillRecord(physSNAPSHOT_BODY& r, physRIGID_OBJECT& object)
{
    physBODY_PROXY* proxy = object.GetProxy();
    const uint32_t flags = object.GetFlags();
    r.flags = 0;
    if (proxy->IsFixed())
        r.flags |= physSNAP_FIXED;
    if (!object.GetKitBody()->isActive())
        r.flags |= physSNAP_INACTIVE;
    if (flags & physBODY_FROZEN)
        r.flags |= physSNAP_FROZEN;
    if (flags & physBODY_KEYFRAMED)
        r.flags |= physSNAP_ANIM_DRIVEN;
    if (flags & physBODY_CONSTRAINTS_OFF)
        r.flags |= physSNAP_CONSTRAINTS_OFF;
    m3dMATR at;
    proxy->GetTransform(at);
    physSavedPlace(at, r.position, r.rotation);
    m3dV v;
    proxy->GetLinearVelocity(v);
    r.linear[0] = v.x;
    r.linear[1] = v.y;
    r.linear[2] = v.z;
    r.linear[3] = 0.0f;
    proxy->GetAngularVelocity(v);
    r.angular[0] = v.x;
    r.angular[1] = v.y;
    r.angular[2] = v.z;
    r.angular[3] = 0.0f;
}

// Applies the record to the body when it is the body's: its place and
// motion, then its flags. False, nothing changed, when it is not.
bool ApplyRecord(const physSNAPSHOT_BODY& r, physRIGID_OBJECT& object)
{
    physBODY_PROXY* proxy = object.GetProxy();
    btRigidBody* kit = object.GetKitBody();
    if (!proxy || !kit || !r.Matches(&object))
        return false;
    proxy->Deactivate();
    m3dMATR at;
    physFromKit(SavedTransform(r.position, r.rotation), at);
    proxy->SetTransform(at);
    proxy->Activate();
    proxy->SetLinearVelocity(m3dV{r.linear[0], r.linear[1], r.linear[2]});
    proxy->Activate();
    proxy->SetAngularVelocity(m3dV{r.angular[0], r.angular[1], r.angular[2]});
    // The nodes are placed again at the next update.
    object.ClearFlagBits(physBODY_NODES_SYNCED);
    if (r.flags & physSNAP_FROZEN) {
        if (!(r.flags & physSNAP_ANIM_DRIVEN)) {
            object.Freeze(true);
            return true;
        }
        object.SetFlagBits(physBODY_FROZEN);
    }
    if (r.flags & physSNAP_FIXED) {
        proxy->MakeFixed();
        return true;
    }
    if (r.flags & physSNAP_CONSTRAINTS_OFF) {
        object.SetFlagBits(physBODY_CONSTRAINTS_OFF);
        object.SetConstraintsActive(false);
    }
    if (!(r.flags & physSNAP_INACTIVE))
        proxy->Activate();
    else if (proxy->IsInWorld())
        // Asleep as it was saved, not only allowed to fall asleep.
        kit->setActivationState(ISLAND_SLEEPING);
    return true;
}

// What a piece's restore hands its break observer: the records naming
// other pieces of the body, and the pieces the break made.
struct PENDING_PIECES {
    std::vector<std::unique_ptr<physSNAPSHOT_BODY>> records;
    std::vector<dsWEAK_REF<physBODY>> pieces;
};

// Hears the pieces a restore made of a body (they are listed in their
// breakable only once the break is done).
class physSNAPSHOT_OBSERVER : public physBREAK_OBSERVER {
public:
    explicit physSNAPSHOT_OBSERVER(std::shared_ptr<PENDING_PIECES> pending) : m_pending(std::move(pending)) {}
    void PieceCreated(physBODY* piece) override { m_pending->pieces.emplace_back(piece); }

private:
    std::shared_ptr<PENDING_PIECES> m_pending;
};

// A piece made by a restore takes its record; applied while it exists.
class physCMD_SNAPSHOT_PIECE : public physCMD {
public:
    physCMD_SNAPSHOT_PIECE(physBODY* piece, std::unique_ptr<physSNAPSHOT_BODY> record)
        : m_piece(piece), m_record(std::move(record))
    {
    }
    void ApplyToSet(physBODY_SET* set) override
    {
        physBODY* piece = m_piece.Get();
        if (!set || !piece)
            return;
        set->SetRuntimeFlags(set->GetRuntimeFlags() & ~physSET_UPDATED);
        ApplyRecord(*m_record, *static_cast<physRIGID_OBJECT*>(piece));
    }

private:
    dsWEAK_REF<physBODY> m_piece;
    std::unique_ptr<physSNAPSHOT_BODY> m_record;
};

// A piece made by a restore that no record names leaves its breakable.
class physCMD_SNAPSHOT_REMOVE : public physCMD {
public:
    explicit physCMD_SNAPSHOT_REMOVE(physBODY* piece) : m_piece(piece) {}
    void ApplyToSet(physBODY_SET* set) override
    {
        physBODY* piece = m_piece.Get();
        if (!set || !piece)
            return;
        for (int32_t i = set->Count() - 1; i >= 0; --i)
            if (set->At(i) == piece) {
                set->Remove(i);
                break;
            }
        set->SetRuntimeFlags(set->GetRuntimeFlags() & ~physSET_UPDATED);
    }

private:
    dsWEAK_REF<physBODY> m_piece;
};

// Whether every record names a body of the asset and every path leads to
// a piece of that body's tree (a compound's to distinct leaves placed in
// one frame): a state that does not is refused before it changes
// anything.
bool NamesTheAsset(const physASSET& asset, const physSNAPSHOT_LIST& bodies,
                   const std::vector<physSNAPSHOT_BROKEN>& broken)
{
    auto bodyOf = [&asset](int32_t system, int32_t body) {
        return system >= 0 && size_t(system) < asset.systems.size() && body >= 0 &&
               size_t(body) < asset.systems[size_t(system)].bodies.size();
    };
    for (const auto& record : bodies.records) {
        if (!bodyOf(record->system, record->body))
            return false;
        if (record->Kind() == physSNAPSHOT_RIGID)
            continue;
        const physASSET_BREAKABLE* tree = asset.FindBreakable(record->system, record->body);
        physSNAPSHOT_SHAPE shape;
        if (!tree || !record->ResolveShape(*tree, shape))
            return false;
    }
    for (const physSNAPSHOT_BROKEN& b : broken) {
        if (!bodyOf(b.system, b.bodyA) || !bodyOf(b.system, b.bodyB))
            return false;
        const physASSET_BREAKABLE* treeA = asset.FindBreakable(b.system, b.bodyA);
        const physASSET_BREAKABLE* treeB = asset.FindBreakable(b.system, b.bodyB);
        if (!treeA || !treeB || physFollowShapePath(*treeA, b.pathA) < 0 || physFollowShapePath(*treeB, b.pathB) < 0)
            return false;
    }
    return true;
}

physDESTRUCTIBLE* DestructibleOf(const physBODY& body)
{
    return dynamic_cast<physDESTRUCTIBLE*>(physGetBodySet(body.GetOwner()));
}

}   // namespace

// The restore of a state read whole (a set operation, so only ever a
// physDESTRUCTIBLE's).
class physCMD_RESTORE_STATE : public physCMD {
public:
    explicit physCMD_RESTORE_STATE(std::unique_ptr<physDESTRUCTIBLE::LOADED_STATE> state) : m_state(std::move(state)) {}
    void ApplyToSet(physBODY_SET* set) override
    {
        if (set)
            static_cast<physDESTRUCTIBLE*>(set)->ApplyState(*m_state);
    }

private:
    std::unique_ptr<physDESTRUCTIBLE::LOADED_STATE> m_state;
};

void physRIGID_OBJECT::CaptureState(physSNAPSHOT_LIST& list)
{
    if (!GetKitBody() || !GetProxy())
        return;
    // Ids a body of no breakable lacks read as 0.
    int32_t system = 0;
    int32_t index = 0;
    if (const physDESTRUCTIBLE* owner = DestructibleOf(*this))
        owner->GetAssetIndex(this, system, index);
    std::unique_ptr<physSNAPSHOT_BODY> record;
    if (const physBREAKABLE_BODY* piece = GetBreakable()) {
        record = physNewSnapshotRecord(physIsWholePiece(*piece) ? physSNAPSHOT_SINGLE : physSNAPSHOT_COMPOUND);
        record->CaptureExtra(*piece);
    } else {
        record = physNewSnapshotRecord(physSNAPSHOT_RIGID);
    }
    record->system = system;
    record->body = index;
    FillRecord(*record, *this);
    list.records.push_back(std::move(record));
}

int32_t physRIGID_OBJECT::RestoreState(physSNAPSHOT_LIST& list)
{
    if (!GetKitBody() || !GetProxy())
        return 0;
    if (const physBREAKABLE_BODY* piece = GetBreakable(); piece && piece->GetOwner())
        return piece->GetOwner()->RestorePiece(this, list);
    // The record applied is taken from the list, as a piece takes its own.
    for (auto record = list.records.begin(); record != list.records.end(); ++record)
        if (ApplyRecord(**record, *this)) {
            list.records.erase(record);
            return 0;
        }
    return 1;
}

int32_t physDESTRUCTIBLE::RestorePiece(physRIGID_OBJECT* object, physSNAPSHOT_LIST& list)
{
    const RECORD* own = Find(object);
    if (!own || !own->breakable)
        return 1;
    const physASSET_BREAKABLE& tree = *own->breakable->GetTree();
    const int32_t frame = own->breakable->GetFrame();
    m3dMATR at;
    object->GetProxy()->GetTransform(at);
    const btTransform inverse = physToKit(at).inverse();
    auto pending = std::make_shared<PENDING_PIECES>();
    std::vector<NEW_PIECE> made;
    for (size_t k = list.records.size(); k-- > 0;) {
        if (list.records[k]->system != own->system || list.records[k]->body != own->body)
            continue;
        std::unique_ptr<physSNAPSHOT_BODY> record = std::move(list.records[k]);
        list.records.erase(list.records.begin() + std::ptrdiff_t(k));
        if (record->Matches(object)) {
            ApplyRecord(*record, *object);
            return 0;
        }
        physSNAPSHOT_SHAPE shape;
        if (record->ResolveShape(tree, shape)) {
            NEW_PIECE piece;
            piece.frame = shape.frame;
            piece.leaves = physHeldLeavesBelow(tree, shape.frame, shape.leaves);
            piece.fixed = (record->flags & physSNAP_FIXED) && !(record->flags & physSNAP_FROZEN);
            // Made where it was saved, so that what joins it to the other
            // pieces is made where they are.
            physFromKit(inverse * SavedTransform(record->position, record->rotation), piece.place);
            // A piece of several leaves in the body's own frame keeps its
            // nodes, as the body a break keeps does.
            if (shape.frame == frame && shape.leaves.size() > 1)
                for (int32_t n = 0; n < 3; ++n)
                    piece.nodes[n] = object->GetLink().GetNode(n);
            made.push_back(std::move(piece));
        }
        pending->records.push_back(std::move(record));
    }
    if (made.empty())
        return 1;
    object->AddBreakObserver(new physSNAPSHOT_OBSERVER(pending));
    Replace(object, made);
    // Each piece takes the first record that is its own; a piece without
    // one goes.
    for (const dsWEAK_REF<physBODY>& ref : pending->pieces) {
        physBODY* piece = ref.Get();
        if (!piece)
            continue;
        auto found = std::find_if(pending->records.begin(), pending->records.end(),
                                  [piece](const auto& record) { return record->Matches(piece); });
        if (found == pending->records.end()) {
            physCMD::SubmitToSet(this, new physCMD_SNAPSHOT_REMOVE(piece));
            continue;
        }
        std::unique_ptr<physSNAPSHOT_BODY> record = std::move(*found);
        pending->records.erase(found);
        physCMD::SubmitToSet(this, new physCMD_SNAPSHOT_PIECE(piece, std::move(record)));
    }
    return 0;
}

void physDESTRUCTIBLE::SaveState(fioFILE* file, m3dOBJECT* root) const
{
    (void)root;
    if (!file || !m_asset)
        return;
    const uint32_t stamp = m_asset->stamp;
    file->WriteSwapped(&stamp, 4, 4);
    physSNAPSHOT_LIST bodies;
    for (int32_t i = 0; i < Count(); ++i)
        At(i)->CaptureState(bodies);
    physWriteSnapshotBodies(file, bodies);

    std::vector<physSNAPSHOT_CONSTRAINT> constraints;
    for (size_t j = 0; j < m_asset->data.systems.size(); ++j)
        for (const physASSET_CONSTRAINT& source : m_asset->data.systems[j].constraints) {
            physSNAPSHOT_CONSTRAINT& saved = constraints.emplace_back();
            saved.system = int32_t(j);
            saved.name = source.name;
            auto kept = FindKept(m_constraints, source);
            if (kept == m_constraints.end() || kept->handle->IsEmpty())
                continue;
            saved.entityA = source.bodyA;
            saved.entityB = SavedBodyB(source);
            saved.flags = kept->enabled ? 0x01 : 0x00;
        }
    physWriteSnapshotConstraints(file, constraints);
    physWriteSnapshotBroken(file, m_broken);
    m_broken.clear();
}

bool physDESTRUCTIBLE::LoadState(fioFILE* file, int32_t end, m3dOBJECT* root)
{
    (void)root;
    if (!file || !m_asset)
        return false;
    physSNAPSHOT_READER in(file, end);
    int32_t stamp = 0;
    auto state = std::make_unique<LOADED_STATE>();
    // The whole state is read before anything changes.
    if (!in.I32(stamp) || uint32_t(stamp) != m_asset->stamp || !physReadSnapshotBodies(in, state->bodies) ||
        !physReadSnapshotConstraints(in, state->constraints) || !physReadSnapshotBroken(in, state->broken) ||
        !NamesTheAsset(m_asset->data, state->bodies, state->broken))
        return false;
    physCMD::SubmitToSet(this, new physCMD_RESTORE_STATE(std::move(state)));
    return true;
}

void physDESTRUCTIBLE::ApplyState(LOADED_STATE& state)
{
    m_broken.insert(m_broken.end(), state.broken.begin(), state.broken.end());
    std::vector<dsWEAK_REF<physBODY>> bodies;
    for (int32_t i = 0; i < Count(); ++i)
        bodies.emplace_back(At(i));
    for (size_t k = bodies.size(); k-- > 0;) {
        physBODY* body = bodies[k].Get();
        if (!body || body->RestoreState(state.bodies) != 1)
            continue;
        if (!body->GetBreakable())
            if (m3dOBJECT* node = body->GetLink().GetNode(0))
                node->hideFlags |= m3dHIDE_NODE;
        for (int32_t i = Count() - 1; i >= 0; --i)
            if (At(i) == body) {
                Remove(i);
                break;
            }
    }
    SetRuntimeFlags(GetRuntimeFlags() & ~physSET_UPDATED);
    state.bodies.records.clear();

    // The asset's constraints by their position k across the systems.
    size_t k = 0;
    for (size_t j = 0; j < m_asset->data.systems.size(); ++j)
        for (const physASSET_CONSTRAINT& source : m_asset->data.systems[j].constraints) {
            const size_t at = k++;
            auto kept = FindKept(m_constraints, source);
            if (kept == m_constraints.end())
                continue;
            const btTypedConstraint* kit = kept->handle->GetInstance();
            bool enable = false;
            if (kit) {
                bool flexible = false;
                for (const btRigidBody* b : {&kit->getRigidBodyA(), &kit->getRigidBodyB()}) {
                    const physRIGID_OBJECT* object = physRigidObjectOf(b);
                    const physBREAKABLE_BODY* piece = object ? object->GetBreakable() : nullptr;
                    flexible = flexible || (piece && piece->GetControllerKind() == kSnapFlexibleController);
                }
                const physSNAPSHOT_CONSTRAINT* saved = at < state.constraints.size() ? &state.constraints[at] : nullptr;
                enable = !flexible && saved && saved->system == int32_t(j) && saved->entityA == source.bodyA &&
                         saved->entityB == SavedBodyB(source) && (saved->flags & 0x01) != 0;
            }
            SetConstraintEnabled(*kept, enable);
        }
    state.constraints.clear();

    for (int32_t i = 0; i < Count(); ++i)
        At(i)->UpdateCollisionFilter();
    Update(0.0f);
    if (objINSTANCE* instance = GetInstance()) {
        m3dV centre{0.0f, 0.0f, 0.0f};
        instance->GetOBox().GetCenter(centre);
        SetCentre(centre);
    }
}
