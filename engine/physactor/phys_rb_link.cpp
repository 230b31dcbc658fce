/*
 * Turns the points of an entity's life into queued physics operations on the body set of its
 * instance. Attach queues CREATE_CMD, which runs CreateBodySet and through it CreateCompanion and
 * AttachToActor; Update asks physRbNeedsUpdate and queues a pooled UPDATE_CMD; Detach queues
 * RELEASE_CMD. The link keeps no pointer to the set: GetBodySet asks the instance each time, so
 * methods work before the set exists, after it is released and after it is replaced. The update
 * pool and the companion depth counter are shared by all links.
 */
#include "engine/physactor/phys_rb_link.h"

#include <memory>
#include <vector>

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fio/fio_file.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_log_output.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd.h"
#include "engine/phys/phys_cmd_body.h"
#include "engine/phys/phys_cmd_body_set.h"
#include "engine/physactor/phys_mp_rb.h"
#include "engine/physactor/phys_rb_desc.h"
#include "engine/physkit/phys_constraints.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_system.h"
#include "engine/physkit/phys_system_hk.h"

namespace {

// The set's runtime flags that always ask for its frame.
constexpr uint32_t kPendingWork =
    physSET_BOUNDS_DIRTY | physSET_BODY_CHECK | physSET_BODY_LISTS | physSET_BODIES_CHANGED | physSET_FOLLOWS_TARGETS;
// Update operations a pool block holds.
constexpr size_t kBlockRecords = 1000;

// The breakable's values from the class's settings.
physBREAKABLE_DESC BreakableDesc(const physRB_PARAMS& params)
{
    physBREAKABLE_DESC desc;
    desc.set = params;
    return desc;
}

class CREATE_CMD final : public physCMD {
public:
    explicit CREATE_CMD(physRB_HKX_LINK* link) : m_link(link) {}
    void Apply() override
    {
        if (physRB_HKX_LINK* link = m_link.Get())
            link->CreateBodySet();
    }

private:
    dsWEAK_REF<physRB_HKX_LINK> m_link;
};

// Refers to the set and not to the link, so a release queued by Detach still takes place when the
// link is gone by the time it is applied.
class RELEASE_CMD final : public physCMD {
public:
    explicit RELEASE_CMD(physBODY_SET* set) : m_set(set) {}
    void Apply() override
    {
        physBODY_SET* set = m_set.Get();
        if (!set)
            return;
        if (physSYSTEM* system = physGetSystem())
            system->ReportProgress();
        objINSTANCE* instance = set->GetInstance();
        // Compared again at apply time because the instance may hold another set by now. A set
        // that is still the instance's is given up through physAttachBodySet; one that is not is
        // deleted here, leaving the instance's present set alone.
        if (instance && physGetBodySet(instance) == set)
            physAttachBodySet(instance, nullptr);
        else
            delete set;
    }

private:
    dsWEAK_REF<physBODY_SET> m_set;
};

// The pooled update: records of the pool, taken by `new`, returned by
// `delete` (the registry deletes every operation it is given).
class UPDATE_CMD final : public physCMD {
public:
    UPDATE_CMD(physRB_HKX_LINK* link, float frameTime) : m_link(link), m_frameTime(frameTime) {}
    void Apply() override
    {
        physRB_HKX_LINK* link = m_link.Get();
        // Looked up when the operation is applied: a set replaced since the request gets the frame
        // in its place, and a released one makes this a no-op.
        physBODY_SET* set = link ? link->GetBodySet() : nullptr;
        if (!set)
            return;
        set->Update(m_frameTime);
    }
    static void* operator new(size_t size);
    static void operator delete(void* record);

private:
    dsWEAK_REF<physRB_HKX_LINK> m_link;
    float m_frameTime;
};

// Blocks of records, each with a free flag; a cursor walks them in turn
// and a new block is appended when the record under it is in use.
class UPDATE_POOL {
public:
    // Never destroyed: operations still queued at exit return to it.
    static UPDATE_POOL& Get()
    {
        static UPDATE_POOL* pool = new UPDATE_POOL;
        return *pool;
    }
    void* Take()
    {
        // Only the record under the cursor is tested; free records elsewhere are not searched for.
        // With one block, the 1001st Take finds the cursor back at record 0: if that was given
        // back it is reused, else a second block is appended and the cursor jumps to its start.
        if (m_blocks.empty() || !m_blocks[m_block][m_index].free) {
            // The vector owns the blocks by pointer, so its growth moves no record and operations
            // already queued keep their addresses.
            m_blocks.push_back(std::make_unique<RECORD[]>(kBlockRecords));
            m_block = m_blocks.size() - 1;
            m_index = 0;
        }
        RECORD& record = m_blocks[m_block][m_index];
        record.free = false;
        ++m_live;
        if (++m_index == kBlockRecords) {
            m_index = 0;
            // After the last block the cursor returns to block 0, whose records have had the
            // longest time to come back. When a block was appended while the cursor stood in an
            // earlier one, the records skipped there are reached on this next round.
            m_block = (m_block + 1) % m_blocks.size();
        }
        return record.bytes;
    }
    void Give(void* bytes)
    {
        if (!bytes)
            return;
        // The pointer handed out by Take is that of the record's bytes, which works as the
        // record's own address only while `bytes` is the first member of RECORD.
        reinterpret_cast<RECORD*>(bytes)->free = true;
        --m_live;
    }
    int32_t CountBlocks() const { return static_cast<int32_t>(m_blocks.size()); }
    int32_t CountLive() const { return m_live; }

private:
    struct RECORD {
        alignas(UPDATE_CMD) unsigned char bytes[sizeof(UPDATE_CMD)];
        // Kept beside the bytes, not in them, so constructing or destroying an operation in the
        // record leaves the flag untouched.
        bool free = true;
    };
    std::vector<std::unique_ptr<RECORD[]>> m_blocks;
    size_t m_block = 0;
    size_t m_index = 0;
    int32_t m_live = 0;
};

// The class is final: every request is one record's size.
void* UPDATE_CMD::operator new(size_t) { return UPDATE_POOL::Get().Take(); }

void UPDATE_CMD::operator delete(void* record) { UPDATE_POOL::Get().Give(record); }

// A body's target: a node of another entity's instance (or the instance),
// followed through the entity's weak reference.
class ACTOR_TARGET final : public physBODY_TARGET {
public:
    explicit ACTOR_TARGET(const gsOBJ_PATH& part) : m_part(part) {}
    bool GetMatrix(m3dMATR& out) override { return m_part.GetMatrix(out); }

private:
    gsOBJ_PATH m_part;
};

// An activity bit that is already set keeps the set updating after the camera has left the range;
// without it, only the camera's nearness counts. The distance is squared, as in the parameters.
bool RangeAsks(const physBODY_SET& set, float squaredDistance, uint8_t activity)
{
    return (set.GetActivity() & activity) != 0 || set.CameraNear(squaredDistance);
}

}   // namespace

int32_t physRbUpdateBlocks() { return UPDATE_POOL::Get().CountBlocks(); }
int32_t physRbUpdatesLive() { return UPDATE_POOL::Get().CountLive(); }

bool physRbNeedsUpdate(const physBODY_SET& set, const entENTITY* owner)
{
    const uint32_t flags = set.GetRuntimeFlags();
    // Tested before the pending work, so a terminated or empty-marked set gets no frame even with
    // dirty bounds or followed targets.
    if (set.GetState() == 2 || (flags & physSET_EMPTY))
        return false;
    if (flags & kPendingWork)
        return true;
    const physRB_PARAMS& params = set.GetParams();
    // A positive swing distance decides alone: with one set, a camera out of range and no swing
    // activity give false, whatever the wind range, timers or attachments below would say. The
    // wind range does the same to everything after it.
    if (params.swingDistanceSq > 0.0f)
        return RangeAsks(set, params.swingDistanceSq, physSET_SWING_ACTIVE);
    if (params.windActiveDistanceSq > 0.0f)
        return RangeAsks(set, params.windActiveDistanceSq, physSET_WIND_ACTIVE);
    // The two timers are read in opposite senses: the life timer asks while it is above 0, the
    // actor window while its timer has not passed ACTOR_WINDOW_SECONDS.
    if (set.GetLifeTimer() > 0.0f || set.GetActorWindowTimer() <= physBODY_SET::ACTOR_WINDOW_SECONDS ||
        set.GetSwingZ() > 0.0f || set.CountAttachments() > 0 || set.CountSwitchOut() > 0 || set.GetState() == 1)
        return true;
    if (set.Count() == 0)
        return !params.Has(physRB_NO_TERM_EVEN_ZERO_BODIES);
    const bool follows = owner && owner->GetFollowLink().IsSet();
    // Asks for a frame only while the owner's follow link and the set's flag disagree. Link set
    // and flag clear gives true, as does the reverse; both set or both clear gives false, so
    // steady following does not by itself keep the set awake.
    return follows != ((flags & physSET_FOLLOWING) != 0);
}

// The instance is taken once, here. Without an owner it is null, GetBodySet then answers null and
// the other methods find no set to work on.
physRB_HKX_LINK::physRB_HKX_LINK(entENTITY* owner, const physRB_HKX_DESC* desc)
    : m_owner(owner), m_instance(owner ? owner->GetInstance() : nullptr), m_desc(desc)
{
}

physRB_HKX_LINK::~physRB_HKX_LINK() { Destroy(); }

int32_t physRB_HKX_LINK::CountCompanionJoints() const
{
    // Handles stay in the list after their joint is gone, so the list's size is no count of live
    // joints; each handle has to be asked.
    int32_t live = 0;
    for (const auto& joint : m_companionJoints)
        live += joint->IsEmpty() ? 0 : 1;
    return live;
}

physBODY_SET* physRB_HKX_LINK::GetBodySet() const { return m_instance ? physGetBodySet(m_instance) : nullptr; }

void physRB_HKX_LINK::Attach()
{
    if (m_instance) {
        m_instance->SetGroups(cdtGROUP_PHYS_REGULAR);
        m_instance->RefreshGrid();
        if (m_desc && m_desc->params.Has(physRB_CAN_STAND)) {
            m_instance->SetGroups(physRB_GROUP_CAN_STAND);
            m_instance->RefreshGrid();
        }
    }
    // Queued even without an instance or description; CreateBodySet checks both when the operation
    // is applied.
    physCMD::SubmitNoTarget(new CREATE_CMD(this));
}

void physRB_HKX_LINK::CreateBodySet()
{
    auto* system = dynamic_cast<physSYSTEM_HK*>(physGetSystem());
    // The test for an existing set makes a repeated Attach harmless to it: the second creation
    // leaves the first set in place.
    if (!system || !m_instance || !m_desc || GetBodySet())
        return;
    physBODY_SET* set = system->CreateBreakableFrom(m_instance, BreakableDesc(m_desc->params));
    if (!set)
        return;
    for (int32_t i = 0; i < set->Count(); ++i) {
        physBODY_LINK& link = set->At(i)->GetLink();
        const int weight = system->GetWeightClass(&link);
        // The conditional binds looser than the ||, so this reads as (0 or 5) ? 3 : weight: an
        // answer of 0 or 5 becomes 3, while 2 stays 2.
        link.weightClass = weight == 0 || weight == 5 ? 3 : weight;
    }
    m_mp = physMpRegisterRigidBody(set, m_owner, m_desc->params.Has(physRB_MP_SYNC_UPDATE));
    for (const dsSTRING& name : m_desc->watchOBBs) {
        gsOBJ_PATH path;
        // The kind is checked as well because a path can name something other than a node, and
        // GetNode is wanted only for a node.
        if (path.SetByNodeName(m_instance, name.CStr()) && path.GetKind() == gsOBJ_PATH::KIND_NODE)
            set->AddWatchedPart(path.GetNode());
    }
    if (m_desc->params.initRandomDestr > 0.0f && !(m_instance->GetFlags() & physRB_INST_NO_RANDOM_DESTRUCTION))
        if (auto* breakable = dynamic_cast<physDESTRUCTIBLE*>(set))
            breakable->ApplyInitialRandomDestruction();
    // From here on `set` must not be used: making the companion can run code that replaces it.
    // AttachToActor and the last step therefore each fetch the set again.
    if (!m_desc->corpseName.IsEmpty())
        CreateCompanion();
    AttachToActor(nullptr);
    // The set may have been replaced meanwhile (a companion's scripts).
    if (physBODY_SET* now = GetBodySet())
        now->CollectMarkedObjects();
}

namespace {

// Companions being made now, one inside another's creation: a class whose
// companion makes its own companion is cut off past this depth.
int gCompanionDepth = 0;
constexpr int kMaxCompanionDepth = 4;

// The world position of the object of that name in the instance; false
// without one.
bool ObjectPosition(objINSTANCE* instance, const dsSTRING& name, m3dV& out)
{
    m3dOBJECT* object = instance && !name.IsEmpty() ? instance->FindObject(name.CStr()) : nullptr;
    m3dMATR matrix;
    if (!object || !object->GetWorldMatrix(instance, &matrix))
        return false;
    // The translation stands in the fourth row of the matrix, x, y and z in its first three
    // columns.
    out = m3dV{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
    return true;
}

// The rigid body of the instance's body set that answers for the object of
// that name; null without one.
physRIGID_OBJECT* RigidOfObject(objINSTANCE* instance, const dsSTRING& name)
{
    physBODY_SET* set = instance ? physGetBodySet(instance) : nullptr;
    m3dOBJECT* object = set && !name.IsEmpty() ? instance->FindObject(name.CStr()) : nullptr;
    return object ? dynamic_cast<physRIGID_OBJECT*>(set->FindBodyByPart(object)) : nullptr;
}

}   // namespace

void physRB_HKX_LINK::CreateCompanion()
{
    m3dOBJECT* point = m_desc->createPoint.IsEmpty() ? nullptr : m_instance->FindObject(m_desc->createPoint.CStr());
    m3dMATR at;
    if (!point || !point->GetWorldMatrix(m_instance, &at))
        return;
    // The counter is 0 for an outermost companion, so depths 0 to 3 are made and a fifth one
    // nested inside them is refused. The test comes before anything is created, so a refusal
    // leaves nothing to undo.
    if (gCompanionDepth >= kMaxCompanionDepth) {
        osLogOutput("physics: %s: no companion made: companions nest deeper than %d\n", m_instance->GetName().CStr(),
                    kMaxCompanionDepth);
        return;
    }
    const m3dV createAt{at.m[3][0], at.m[3][1], at.m[3][2]};
    entINST_PARAMS params;
    params.matrix = at;
    params.name = dsStrFormat("%s%s", m_owner ? m_owner->GetName().CStr() : m_instance->GetName().CStr(),
                              physRB_COMPANION_SUFFIX);
    const bool fromHkx = m_desc->params.Has(physRB_CORPSE_FROM_HKX);
    const dsSTRING& name = m_desc->corpseName;
    const dsSTRING& cls = m_desc->corpseClass;
    // Both names point into the description's strings or at constants, so they stay valid through
    // the creation call.
    const char* className =
        fromHkx ? (cls.IsEmpty() ? physRB_COMPANION_CLASS : cls.CStr()) : (cls.IsEmpty() ? name.CStr() : cls.CStr());
    const char* templateName = fromHkx || !cls.IsEmpty() ? name.CStr() : "";
    // Raised only around the creation call, during which the companion's own link may come back
    // into this method; it must be lowered before any of the returns below.
    ++gCompanionDepth;
    entENTITY* companion = entCreateEntity(m_instance->GetScene(), className, templateName, &params, 0);
    --gCompanionDepth;
    objINSTANCE* other = companion ? companion->GetInstance() : nullptr;
    if (!other)
        return;
    if (!m_desc->posInCorpse.IsEmpty()) {
        m3dV placed;
        if (!ObjectPosition(other, m_desc->posInCorpse, placed))
            return;
        // The move that brings the named object onto the creation point: with the point at (10, 0,
        // 5) and the object at (10, 0, 3) the companion moves by (0, 0, 2). It is a pure shift, so
        // the rotation given at creation stays.
        const m3dV offset = createAt - placed;
        // With a companion from a physics asset the bodies are shifted through its breakable set
        // and the instance's matrix is not written here; otherwise the instance's matrix itself is
        // moved.
        if (fromHkx) {
            if (auto* breakable = dynamic_cast<physDESTRUCTIBLE*>(physGetBodySet(other))) {
                m3dMATR shift;
                shift.SetIdentity();
                shift.SetTranslation(offset.x, offset.y, offset.z);
                breakable->TransformSystems(shift);
            }
        } else {
            m3dMATR matrix;
            other->GetMatrix(matrix);
            matrix.m[3][0] += offset.x;
            matrix.m[3][1] += offset.y;
            matrix.m[3][2] += offset.z;
            other->SetMatrix(matrix, 0);
        }
    }
    auto* system = dynamic_cast<physSYSTEM_HK*>(physGetSystem());
    // Fetched after the companion's creation, since that may have replaced this instance's set.
    physBODY_SET* set = GetBodySet();
    // The anchor list sets the number of joints. A shorter rbObjThis or rbObjCorpse yields a null
    // body at the first index it lacks, which ends the work there; a shorter corpsePoint only
    // means the default pivot.
    const int32_t joints = m_desc->posBallConstr.Count();
    for (int32_t i = 0; i < joints; ++i) {
        physRIGID_OBJECT* mine =
            i < m_desc->rbObjThis.Count() ? RigidOfObject(m_instance, m_desc->rbObjThis[i]) : nullptr;
        physRIGID_OBJECT* theirs =
            i < m_desc->rbObjCorpse.Count() ? RigidOfObject(other, m_desc->rbObjCorpse[i]) : nullptr;
        m3dV anchor;
        // Joints made before a failing entry are kept. With three entries and a bad second one,
        // CountCompanionJoints can give 1 while GetCompanion gives null.
        if (!system || !set || !mine || !theirs || !ObjectPosition(m_instance, m_desc->posBallConstr[i], anchor))
            return;
        // Without a corpse point both sides of the joint use the same world position. With one,
        // the two positions may lie apart when the joint is made.
        m3dV pivot = anchor;
        if (i < m_desc->corpsePoint.Count() && !m_desc->corpsePoint[i].IsEmpty() &&
            !ObjectPosition(other, m_desc->corpsePoint[i], pivot))
            return;
        physCONSTRAINT_DESC joint;
        joint.kind = physCONSTRAINT_BALL;
        joint.pivot = anchor;
        physBODY_PAIR pair;
        pair.first = mine;
        pair.second = theirs;
        physCONSTRAINT* made = system->CreatePairConstraint(joint, pair, &pivot);
        if (!made)
            return;
        m_companionJoints.emplace_back(made);
        physCmdUpdateFilter(theirs->GetMirror());
        physCmdUpdateFilter(mine->GetMirror());
    }
    // Reached when every entry was joined, and also when there are no entries at all: a companion
    // without joints is still marked and held by the set.
    companion->SetEntityFlags(physRB_COMPANION_ENTITY);
    if (set)
        set->SetCompanion(static_cast<iaIACTOR*>(companion));
}

entENTITY* physRB_HKX_LINK::GetCompanion() const
{
    // Only the link sets a set's companion, always to an entity.
    const physBODY_SET* set = GetBodySet();
    // The cast back goes through iaIACTOR because CreateCompanion handed the set that base of the
    // entity; the two routes have to match for the pointer to come out right.
    dsWEAK_TARGET* companion = set ? set->GetCompanion() : nullptr;
    return companion ? static_cast<entENTITY*>(static_cast<iaIACTOR*>(companion)) : nullptr;
}

namespace {

// The instance of the actor a name gives as an object path, or of the
// first player for an empty name; null when it is no entity's.
objINSTANCE* TargetInstance(const dsSTRING& name)
{
    objINSTANCE* instance = nullptr;
    if (name.IsEmpty()) {
        const gsPLAYER* first = gsGetPlayerList().GetPlayer(0);
        const auto* entity = first ? dynamic_cast<const entENTITY*>(first->entity) : nullptr;
        instance = entity ? entity->GetInstance() : nullptr;
    } else {
        gsOBJ_PATH path;
        if (path.SetByPath(name.CStr()))
            instance = path.GetInstance();
    }
    return instance && instance->GetEntity() ? instance : nullptr;
}

}   // namespace

void physRB_HKX_LINK::AttachToActor(const char* actorName)
{
    physBODY_SET* set = GetBodySet();
    // Null and an empty string differ here: null is stopped by physRB_DONT_ATTACH_ON_INIT and
    // otherwise uses the description's actor, while "" passes that test and selects the first
    // player.
    if (!set || !m_desc || m_desc->bodyToAttach.IsEmpty() ||
        (!actorName && m_desc->params.Has(physRB_DONT_ATTACH_ON_INIT)))
        return;
    objINSTANCE* target = TargetInstance(actorName ? dsSTRING(actorName) : m_desc->attachToActor);
    if (!target)
        return;
    for (int32_t i = 0; i < m_desc->bodyToAttach.Count(); ++i) {
        const dsSTRING& name = m_desc->bodyToAttach[i];
        physBODY* body = name.IsEmpty() ? nullptr : set->FindBodyByName(name.CStr());
        if (!body)
            continue;
        gsOBJ_PATH part;
        const bool hasNode = i < m_desc->attachTo.Count() && !m_desc->attachTo[i].IsEmpty();
        if (hasNode)
            part.SetByNodeName(target, m_desc->attachTo[i].CStr());
        else
            part.SetObject(target);
        set->SetTarget(body, std::make_unique<ACTOR_TARGET>(part));
        physCmdPartToAnim(set, name.CStr());
        physBODY::CollectChain(body);
    }
    // Set once a target instance was found, even if each named body was missing. The flag is part
    // of kPendingWork, so physRbNeedsUpdate then answers true ahead of the range and timer tests.
    set->SetRuntimeFlags(set->GetRuntimeFlags() | physSET_FOLLOWS_TARGETS);
}

void physRB_HKX_LINK::Update(float frameTime)
{
    physBODY_SET* set = GetBodySet();
    if (!set)
        return;
    // The rest flag is rewritten on each call, so it follows the set's latest answer. Without a
    // set the method has already returned and the owner's flag keeps its old value.
    if (!physRbNeedsUpdate(*set, m_owner)) {
        if (m_owner)
            m_owner->SetEntityFlags(physRB_AT_REST);
        return;
    }
    if (m_owner)
        m_owner->ClearEntityFlags(physRB_AT_REST);
    physCMD::SubmitNoTarget(new UPDATE_CMD(this, frameTime));
}

void physRB_HKX_LINK::Detach()
{
    if (physBODY_SET* set = GetBodySet())
        physCMD::SubmitNoTarget(new RELEASE_CMD(set));
}

void physRB_HKX_LINK::Activate()
{
    if (physBODY_SET* set = GetBodySet())
        for (int32_t i = 0; i < set->Count(); ++i)
            physCmdActivate(set->At(i)->GetMirror());
}

void physRB_HKX_LINK::Save(fioFILE* file) const
{
    if (!file)
        return;
    const physBODY_SET* set = GetBodySet();
    if (set && set->HasStateToSave()) {
        fioCHUNK chunk;
        file->BeginChunk(physRB_CHUNK_BODY_SET, &chunk);
        // The instance needs no test of its own: GetBodySet gives a set only when there is one.
        set->SaveState(file, m_instance->GetRootObject());
        file->EndChunk(&chunk);
    }
    // Written with or without a set, since Load reads chunks until it meets this marker.
    file->WriteEndChunk();
}

void physRB_HKX_LINK::Load(fioFILE* file)
{
    if (!file)
        return;
    fioCHUNK chunk;
    while (file->HasMoreChunks(&chunk)) {
        // A chunk ending before its header or past the file ends the state.
        if (chunk.end < file->GetPosition() || chunk.end > file->GetSize())
            return;
        if (chunk.id == physRB_CHUNK_BODY_SET)
            if (physBODY_SET* set = GetBodySet())
                set->LoadState(file, chunk.end, m_instance->GetRootObject());
        // Runs after LoadState too, not only for unknown chunks, so the loop goes on from the
        // chunk and not from wherever the set's reader stopped.
        file->SkipChunk(&chunk);
    }
}

void physRB_HKX_LINK::WriteSync(ds::BIT_STREAM& stream)
{
    if (auto* breakable = dynamic_cast<physDESTRUCTIBLE*>(GetBodySet()))
        breakable->WriteSync(stream);
}

void physRB_HKX_LINK::ReadSync(ds::BIT_STREAM& stream)
{
    if (auto* breakable = dynamic_cast<physDESTRUCTIBLE*>(GetBodySet())) {
        // The position is remembered because ReadSync reports nothing: an unchanged position is
        // the only sign that the set took no record and that it still has to be passed over below.
        const uint32_t start = stream.GetBitPos();
        breakable->ReadSync(stream);
        // Dirty bounds count as pending work, so the next Update queues a frame even for a set
        // that was at rest.
        breakable->SetRuntimeFlags(breakable->GetRuntimeFlags() | physSET_BOUNDS_DIRTY);
        if (stream.GetBitPos() != start)
            return;
    }
    // The values read from here on are thrown away; only the stream's advance matters. The 12
    // bytes take the 96 bits of angles, and the vector has to be read with the sync box for the
    // position to end at the next record.
    const m3dBOX box = physSyncBox();
    m3dV position;
    uint8_t angles[12];
    stream.ReadRangedVector(position, box);
    stream.ReadRaw96(angles, 4);
}
