/*
 * Keeps level entities alive only while they are needed. Each pass checks automatic entries
 * against their range and visibility, queues creations and destructions, and runs the queue until
 * a time or destruction limit stops it; what is left waits for a later pass. A full pass looks at
 * the whole automatic list and a sweep at a moving window of it, while entries on the second,
 * on-demand list are created and destroyed by name and left out of passes. Entries come from level
 * objects or from entities that already live, and both ways need the farm registered and the seeds
 * service set. World access goes through a replaceable service, so the pass logic itself touches
 * no clock, camera or physics directly.
 */
#include "engine/actor/ent_farm.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/draw/rnd_submit_job.h"
#include "engine/ds/ds_event.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/level/gs_class_handler_registry.h"
#include "engine/level/lvl_template_library.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_phys_hold.h"
#include "engine/os/os_clock.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_system.h"

namespace {

// Distances beyond this give the lowest full-pass priority.
constexpr float kFarPriority = 100.0f;

// The one farm of the program. entFarmRegister sets it and the farm's destructor clears it, so the
// free functions test it for null on each call.
entFARM* gFarm = nullptr;
fioFILE_MEM* gStateFile = nullptr;
// Borrowed, not deleted here. Without it no entry can be made and net ids are not given back.
entFARM_SEEDS* gSeeds = nullptr;
entFARM_WORLD gDefaultWorld;
entFARM_WORLD* gWorld = nullptr;
entFARM_VISIBILITY* gVisibility = nullptr;

// A named variable as bool; false while unset or without the event
// manager. Looked up each time: the manager's tables may be made anew.
bool ReadVar(const char* name)
{
    // A negative index means the variable could not be looked up; the tests run left to right, so
    // the value is only read after a successful copy.
    const int32_t index = dsEVENT_MGR::RegisterVarByText(name, false);
    dsDATA value;
    return index >= 0 && dsEVENT_MGR::GetVarCopy(index, value) && value.AsBool();
}

// A multiplayer game that is not co-operative.
bool IsVersusGame() { return ReadVar("IsMP") && !ReadVar("IsCoop"); }

// An empty kind mask is refused first, so that a kind without any bits matches no description
// instead of depending on what including an empty mask means.
bool IsOfKind(const propDESC* desc, propFIND_KIND kind)
{
    const dsCLASS_MASK& mask = propGetKindMask(kind);
    return desc && !mask.IsEmpty() && desc->GetClassMask().Includes(mask);
}

// The first description of the syncable kind directly in one list.
const propDESC* SyncableIn(const dsVECTOR<dsREF_PTR<propDESC>>& list)
{
    for (const dsREF_PTR<propDESC>& child : list)
        if (IsOfKind(child.Get(), propKIND_SYNCABLE) || IsOfKind(child.Get(), propKIND_SYNCABLE_ENTITY))
            return child.Get();
    return nullptr;
}

bool HasSyncableProperty(const entity* desc)
{
    const propCONTAINER_DESC* container = desc ? desc->GetContainerDesc() : nullptr;
    return container && (SyncableIn(container->GetPlainChildren()) || SyncableIn(container->GetNamedChildren()));
}

BRAND_ENTRY* FindClassEntry(const char* className)
{
    BRAND_KIND* brand = iaGetActorBrand();
    return brand && className && *className ? brand->FindDesc(className) : nullptr;
}

// The description tree is parsed before the prototype is read, so callers need not care whether
// the class was used before. The result is null for a class whose description is not an entity's.
entity* EntityDesc(BRAND_ENTRY* entry)
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !entry)
        return nullptr;
    brand->ParseDescTree(entry);
    return dynamic_cast<entity*>(entry->prototype.Get());
}

// Whether the class descends from "ai_brain" (when that class exists).
bool IsAiBrain(const entity* desc)
{
    BRAND_KIND* brand = iaGetActorBrand();
    BRAND_ENTRY* brain = brand ? brand->FindDesc("ai_brain") : nullptr;
    if (!desc || !brain)
        return false;
    brand->ParseDescTree(brain);
    const auto* brainDesc = dynamic_cast<const iactor*>(brain->prototype.Get());
    if (!brainDesc)
        return false;
    dsCLASS_MASK own;
    dsCLASS_MASK kind;
    desc->GetClassMask(own);
    brainDesc->GetClassMask(kind);
    // Own must contain all of the brain's bits. The two other tests keep a brain class with an
    // empty mask, or with nothing beyond the plain actor's mask, from matching every actor class.
    return !kind.IsEmpty() && own.Includes(kind) && dsCLASS_MASK::Compare(kind, iactor::ClassMask()) != 0;
}

float DistanceSq(const m3dV& a, const m3dV& b) { return (a - b).LengthSq(); }

// "Create" and "CreateAlways" on the farm's script object.
entFARM* FarmOf(void* owner) { return owner ? dynamic_cast<entFARM*>(static_cast<iaIACTOR*>(owner)) : nullptr; }

void NativeCreate(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    (void)result;
    // The owner arrives as a bare pointer that FarmOf reads as an iaIACTOR, so the binding must
    // pass exactly that type. A null owner or another kind of actor makes the call do nothing, and
    // the script is not told the index Create returns.
    if (entFARM* farm = FarmOf(owner))
        farm->Create(iaArgString(count, arguments, 0).CStr());
}

void NativeCreateAlways(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    (void)result;
    if (entFARM* farm = FarmOf(owner))
        farm->CreateAlways(iaArgString(count, arguments, 0).CStr());
}

// Handed out by reference through ClassMask, so registration and GetClassMask work on the same
// object.
dsCLASS_MASK gFarmMask;

}   // namespace

// --- services ------------------------------------------------------------------------------

void entFarmSetSeeds(entFARM_SEEDS* seeds) { gSeeds = seeds; }
entFARM_SEEDS* entFarmGetSeeds() { return gSeeds; }

uint64_t entFARM_WORLD::GetTicks() { return osGetTicks(); }
int64_t entFARM_WORLD::GetTickFrequency() { return osGetTickFrequency(); }
int32_t entFARM_WORLD::GetViewerCount() { return gsGetCameraCount(); }
// On false the output is left untouched. FullPass counts on this: it sets its reference point to
// zero first and keeps that when there is no camera.
bool entFARM_WORLD::GetViewer(int32_t index, m3dV& out)
{
    const m3dCAMERA* camera = gsGetCamera(index);
    if (!camera)
        return false;
    out = camera->GetPosition();
    return true;
}

void entFarmSetVisibility(entFARM_VISIBILITY* visibility) { gVisibility = visibility; }

entFARM_VISIBILITY* entFarmGetVisibility() { return gVisibility; }

bool entFARM_WORLD::HasVisibilitySystem() { return gVisibility != nullptr; }

bool entFARM_WORLD::VisibilityChanged() { return gVisibility && gVisibility->HasChanged(); }

int32_t entFARM_WORLD::GetActiveVisibilityDomains() { return gVisibility ? gVisibility->GetActiveDomainCount() : 0; }

// Without a visibility system every point counts as visible, so entries that depend on visibility
// are not held back.
bool entFARM_WORLD::IsPointVisible(const m3dV& point) { return !gVisibility || gVisibility->IsVisible(point); }

// True only when this very call took the hold. It fails when physics is busy, when there is no
// hold service or when a hold is already ours; a caller may release only after true, otherwise it
// would end a hold someone else relies on.
bool entFARM_WORLD::HoldPhysics()
{
    physSTEP_HOLD* hold = objGetPhysHold();
    if (!hold || m_heldPhysics || !hold->HoldIfIdle())
        return false;
    m_heldPhysics = hold;
    return true;
}

void entFARM_WORLD::ReleasePhysics()
{
    // A system replaced since the hold was never held by us.
    physSTEP_HOLD* hold = objGetPhysHold();
    if (hold && hold == m_heldPhysics)
        hold->ReleaseHold();
    // Cleared even when nothing was released, because HoldPhysics refuses as long as this is set.
    m_heldPhysics = nullptr;
}

void entFARM_WORLD::WaitRenderSubmission() { rndWaitSubmitJob(); }

void entFarmSetWorld(entFARM_WORLD* world) { gWorld = world; }
// The default world answers until another is installed, and again after null is set. Callers
// therefore get a usable reference at all times, but should fetch it per operation rather than
// store it.
entFARM_WORLD& entFarmWorld() { return gWorld ? *gWorld : gDefaultWorld; }

const char* entFarmOpName(int code)
{
    switch (code) {
    case entFARM_OP_CREATE: return "CREATE";
    case entFARM_OP_DESTROY: return "DESTROY";
    case entFARM_OP_CREATE_GROUP: return "CREATE_GROUP";
    case entFARM_OP_DESTROY_GROUP: return "DESTROY_GROUP";
    default: return "UNKNOWN";
    }
}

// --- the description ---------------------------------------------------------------------

entFARM_DESC::entFARM_DESC() { SetPriority(entFARM_PRIORITY); }

dsCLASS_MASK& entFARM_DESC::ClassMask() { return gFarmMask; }
void entFARM_DESC::GetClassMask(dsCLASS_MASK& out) const { out = ClassMask(); }

// The base class is asked on each call, but the farm's own two functions are added only on the
// first. BuildClass has to come before GetClass, whose result the functions are added to.
bool entFARM_DESC::RegisterScriptMethods()
{
    if (!iactor::RegisterScriptMethods())
        return false;
    if (m_nativesBound)
        return true;
    m_nativesBound = true;
    BuildClass(false, true);
    const sslCLASS_REF cls = GetClass();
    if (!cls.AddCbFunc("Create(nameActor : string = \"\")", &NativeCreate, "", &m_createIndex).IsOk())
        return false;
    return cls.AddCbFunc("CreateAlways(nameActor : string = \"\")", &NativeCreateAlways, "", &m_createAlwaysIndex)
        .IsOk();
}

// --- the farm ------------------------------------------------------------------------------

entFARM::entFARM() { SetUpdatePriority(entFARM_PRIORITY); }

entFARM::~entFARM()
{
    ReleaseEntries();
    // Only the registered farm clears the global; destroying some other farm object must not
    // unhook the live one.
    if (gFarm == this)
        gFarm = nullptr;
}

// The queue goes first because its operations refer to the entries deleted next, and the groups
// hold bare pointers to them as well. Net ids are not given back here; LevelEnd does that.
void entFARM::ReleaseEntries()
{
    ClearQueue();
    for (entFARM_ENTRY* entry : m_auto)
        delete entry;
    for (entFARM_ENTRY* entry : m_onDemand)
        delete entry;
    m_auto.clear();
    m_onDemand.clear();
    m_groups.clear();
    m_cursor = 0;
}

const entFARM_GROUP* entFARM::FindGroup(dsSTRID id) const
{
    for (const entFARM_GROUP& group : m_groups)
        if (group.id == id)
            return &group;
    return nullptr;
}

void entFARM::AddEntry(entFARM_ENTRY* entry)
{
    if (!entry)
        return;
    const dsSTRID id = entry->GetGroup();
    // Entries without a group id skip all of this and are handled one by one in the passes.
    if (!id.IsEmpty()) {
        // Sorted by the id's interned address.
        auto at = std::lower_bound(m_groups.begin(), m_groups.end(), id, [](const entFARM_GROUP& g, dsSTRID key) {
            return std::less<const char*>()(g.id.GetStr(), key.GetStr());
        });
        // The lower bound is either the group itself or the place where it must be inserted to
        // keep the order. The order follows addresses, so it is not alphabetical and can differ
        // between runs.
        if (at == m_groups.end() || at->id != id) {
            entFARM_GROUP group;
            group.id = id;
            at = m_groups.insert(at, group);
        }
        // The leader is the member with the highest priority, and the earlier one on a tie: adding
        // priorities 3, 5, 5 leaves the second entry leading. Exactly one member carries the flag,
        // so the old leader loses it before the new one gets it.
        if (!at->leader || entry->GetPriority() > at->leader->GetPriority()) {
            if (at->leader)
                at->leader->ClearStateFlags(entFARM_LEADER);
            at->leader = entry;
            entry->SetStateFlags(entFARM_LEADER);
        }
        at->members.push_back(entry);
    }
    m_auto.push_back(entry);
}

void entFARM::RemoveFromGroup(entFARM_ENTRY* entry)
{
    const dsSTRID id = entry->GetGroup();
    if (id.IsEmpty())
        return;
    for (auto group = m_groups.begin(); group != m_groups.end(); ++group) {
        if (group->id != id)
            continue;
        group->members.erase(std::remove(group->members.begin(), group->members.end(), entry), group->members.end());
        // A group never stays behind empty, since leader and front() need a member. Erasing
        // invalidates the iterator, which is harmless because the function returns without
        // stepping the loop again.
        if (group->members.empty()) {
            m_groups.erase(group);
        } else if (group->leader == entry) {
            // The first remaining member takes over, whatever its priority; without a leader the
            // passes would queue nothing for the group any more.
            group->leader = group->members.front();
            group->leader->SetStateFlags(entFARM_LEADER);
        }
        entry->ClearStateFlags(entFARM_LEADER);
        return;
    }
}

// Deletes the entry, so callers must not touch it or step their index afterwards: the next entry
// has moved into its place. An index out of range is ignored.
void entFARM::RemoveAutoEntry(int32_t index, bool releaseId)
{
    if (index < 0 || index >= static_cast<int32_t>(m_auto.size()))
        return;
    entFARM_ENTRY* entry = m_auto[index];
    // Leaves the group while the entry still exists; the group's member list and leader are bare
    // pointers and would dangle after the delete.
    RemoveFromGroup(entry);
    if (releaseId && gSeeds && entry->GetNetId() != -1)
        gSeeds->ReleaseNetId(entry->GetNetId());
    m_auto.erase(m_auto.begin() + index);
    delete entry;
}

void entFARM::ClearQueue() { m_queue.clear(); }

// Keeps at most one operation per entry. Because operations can stay queued over several passes,
// the same wish may come again and must not pile up. A replaced operation keeps its old place and
// priority.
void entFARM::Queue(int8_t code, entFARM_ENTRY* entry, int32_t priority)
{
    if (!entry)
        return;
    for (entFARM_OP& op : m_queue) {
        if (op.entry.Get() != entry)
            continue;
        // The opposite replaces the queued operation in place; anything
        // else for the entry is dropped.
        if (code == -op.code)
            op.code = code;
        return;
    }
    entFARM_OP op;
    op.code = code;
    op.entry.Set(entry);
    op.priority = priority;
    // Destructions are appended in order of arrival, without a search.
    if (priority == entFARM_PRIORITY_DESTROY) {
        m_queue.push_back(std::move(op));
        return;
    }
    size_t low = 0;
    size_t high = m_queue.size();
    // Binary search for the place in ascending order, so lower numbers, meaning nearer entries in
    // a full pass, run first. With priorities 5, 20, 20, 40 a new 30 goes before the 40. A new 20
    // meets an equal one at index 2 and goes in front of it, so equals do not keep their order of
    // arrival.
    while (low < high) {
        const size_t middle = (low + high) / 2;
        const int32_t met = m_queue[middle].priority;
        if (met == priority) {
            low = middle;
            break;
        }
        if (met < priority)
            low = middle + 1;
        else
            high = middle;
    }
    m_queue.insert(m_queue.begin() + static_cast<ptrdiff_t>(low), std::move(op));
}

void entFARM::RunGroup(entFARM_ENTRY* entry, bool create)
{
    const entFARM_GROUP* group = FindGroup(entry->GetGroup());
    if (!group) {
        // A group gone meanwhile: the entry alone.
        if (create) {
            entry->CreateEntity();
            ++m_creations;
        } else {
            entry->DestroyEntity();
            ++m_destructions;
        }
        return;
    }
    // Creating and destroying never change the group's members.
    const std::vector<entFARM_ENTRY*> members = group->members;
    // Runs the whole group as one operation, and the budget is checked only between operations, so
    // a group is not split over passes. Each member is counted, so destroying a group of five adds
    // five towards the limit.
    for (entFARM_ENTRY* member : members) {
        if (create) {
            member->CreateEntity();
            ++m_creations;
        } else {
            member->DestroyEntity();
            ++m_destructions;
        }
    }
}

// Runs operations from the front and returns how many it took off, including those whose entry has
// gone meanwhile. The rest stays queued: a later sweep adds to it, while a full pass clears it and
// decides anew.
int32_t entFARM::RunQueue()
{
    entFARM_WORLD& world = entFarmWorld();
    const uint64_t start = world.GetTicks();
    const int64_t frequency = world.GetTickFrequency();
    const int32_t destructionsBefore = m_destructions;
    size_t ran = 0;
    while (ran < m_queue.size()) {
        // The operation is copied out: running it may queue nothing, but
        // the entry's weak reference must stay valid while it runs.
        const int8_t code = m_queue[ran].code;
        entFARM_ENTRY* entry = m_queue[ran].entry.Get();
        ++ran;
        // Null when the entry was deleted after it was queued; the operation is then dropped
        // without effect.
        if (entry) {
            switch (code) {
            case entFARM_OP_CREATE:
                entry->CreateEntity();
                ++m_creations;
                break;
            case entFARM_OP_DESTROY:
                entry->DestroyEntity();
                ++m_destructions;
                break;
            case entFARM_OP_CREATE_GROUP: RunGroup(entry, true); break;
            case entFARM_OP_DESTROY_GROUP: RunGroup(entry, false); break;
            default: break;
            }
        }
        // The limits are tested after an operation, so each call gets at least one done and the
        // queue moves on even when a single creation exceeds the time.
        if (m_unbudgeted)
            continue;
        const uint64_t now = world.GetTicks();
        // Ticks to milliseconds: at 10,000,000 ticks per second, 25,000 ticks are 2.5 ms. With a
        // frequency of 0 the time counts as 0 and only the destruction limit can stop the loop.
        const double elapsedMs =
            frequency > 0 ? static_cast<double>(now - start) * 1000.0 / static_cast<double>(frequency) : 0.0;
        // Both comparisons are strict, so the limit of destructions may be passed by one, or by
        // more when the last operation was a group.
        if (elapsedMs > entFARM_BUDGET_MS || m_destructions - destructionsBefore > entFARM_MAX_DESTRUCTIONS)
            break;
    }
    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<ptrdiff_t>(ran));
    return static_cast<int32_t>(ran);
}

// Turns a pass's decision into a queued operation. For a grouped entry only the leader's decision
// counts and is queued for the whole group; other members' wishes are dropped here. Create wins if
// both are set.
void entFARM::UpdateEntry(entFARM_ENTRY* entry, bool create, bool destroy, int32_t priority)
{
    const bool grouped = !entry->GetGroup().IsEmpty();
    const bool leader = (entry->GetStateFlags() & entFARM_LEADER) != 0;
    if (create) {
        if (!grouped)
            Queue(entFARM_OP_CREATE, entry, priority);
        else if (leader)
            Queue(entFARM_OP_CREATE_GROUP, entry, priority);
        return;
    }
    if (destroy) {
        // Nothing to destroy, so the entry only notes its state. A sweep gets here with a hidden
        // entry that has no living entity; a full pass asks for destruction only of living ones.
        if (!entry->IsEntityAlive())
            entry->MarkOutOfRange();
        else if (!grouped)
            Queue(entFARM_OP_DESTROY, entry, entFARM_PRIORITY_DESTROY);
        else if (leader)
            Queue(entFARM_OP_DESTROY_GROUP, entry, entFARM_PRIORITY_DESTROY);
        return;
    }
    entry->MarkInRange();
}

// Decides anew for every automatic entry, so operations left from earlier passes are thrown away
// first. Creations are ordered by distance from the first viewer.
void entFARM::FullPass()
{
    entFARM_WORLD& world = entFarmWorld();
    // Set at level start and kept until the first full pass, which may come several passes later.
    // That pass then runs its whole queue, however long it takes.
    if (m_forceOnFullPass)
        m_unbudgeted = true;
    ClearQueue();
    m_reference = m3dVZero;
    world.GetViewer(0, m_reference);
    m_inFullPass = true;
    for (size_t i = 0; i < m_auto.size();) {
        entFARM_ENTRY* entry = m_auto[i];
        // An entry earns its place by a current entity or by being kept for re-creation. With
        // neither, or when excluded, it is deleted and its net id given back; i stays, since the
        // next entry has moved to it.
        if (!((entry->GetEntity() || entry->IsKept()) && !entry->IsExcluded())) {
            RemoveAutoEntry(static_cast<int32_t>(i), true);
            continue;
        }
        const bool alive = entry->IsEntityAlive();
        // A condition the entry does not use counts as met, so an entry with neither visibility
        // nor radius is created at once. Unlike in a sweep, an entry without a radius can be
        // created here.
        const bool create = !alive && entry->IsKept() && (!entry->IsPvs() || entry->IsVisible()) &&
                            (!entry->HasRadius() || entry->IsInCreateRange());
        const bool destroy =
            alive && !create && ((entry->IsPvs() && entry->IsHiddenInstance()) || entry->IsOutOfDestroyRange());
        // The distance, cut off at 100 and truncated, becomes the priority: an entry 37.8 away
        // gets 37, one 250 away gets 100. Only the first viewer counts for this order.
        const float distance = m3dSqrt(DistanceSq(m_reference, entry->GetPosition()));
        // A position without a distance (NaN) counts as far.
        const int32_t priority =
            static_cast<int32_t>(distance >= 0.0f ? std::min(distance, kFarPriority) : kFarPriority);
        UpdateEntry(entry, create, destroy, priority);
        ++i;
    }
    m_inFullPass = false;
    m_fullPassRequested = false;
    m_forceOnFullPass = false;
}

// Looks at a window of at most entFARM_SWEEP entries to spread the cost over passes. If that were
// 10, a list of 25 would be covered as 0 to 9, 10 to 19 and 20 to 24, then from 0 again.
void entFARM::Sweep()
{
    const bool domains = entFarmWorld().GetActiveVisibilityDomains() > 0;
    // The list may have shrunk since the last sweep, so the cursor is checked before use.
    if (m_cursor >= static_cast<int32_t>(m_auto.size()))
        m_cursor = 0;
    int32_t end = std::min(m_cursor + entFARM_SWEEP, static_cast<int32_t>(m_auto.size()));
    for (int32_t i = m_cursor; i < end;) {
        entFARM_ENTRY* entry = m_auto[i];
        if (!((entry->GetEntity() || entry->IsKept()) && !entry->IsExcluded())) {
            RemoveAutoEntry(i, true);
            // The list became one shorter, and the end must follow or the loop could read past the
            // last entry.
            --end;
            continue;
        }
        // The hidden state counts only while visibility domains are active; otherwise the radius
        // alone decides.
        const bool hidden = entry->IsHidden() && domains;
        const bool alive = entry->IsEntityAlive();
        // Needs a radius, so entries that depend on visibility alone wait for a full pass to be
        // created.
        const bool create = !hidden && entry->HasRadius() && !alive && entry->IsKept() && entry->IsInCreateRange();
        const bool destroy = !create && (hidden || (entry->HasRadius() && alive && entry->IsOutOfDestroyRange()));
        // All creations of a sweep share one priority; distance plays no part in their order.
        UpdateEntry(entry, create, destroy, entFARM_PRIORITY_CREATE);
        ++i;
    }
    m_cursor += entFARM_SWEEP;
    if (m_cursor >= static_cast<int32_t>(m_auto.size()))
        m_cursor = 0;
}

// One complete pass. Render submission is waited for and physics held before any entity is made or
// removed, and the application state is set around the work so that IsCurrentCreation can answer.
// When physics could not be held the pass still runs.
void entFARM::RunPass()
{
    entFARM_WORLD& world = entFarmWorld();
    world.WaitRenderSubmission();
    const bool held = world.HoldPhysics();
    apSetState(entFARM_APP_PASS);
    ++m_passCount;
    const bool changed = world.VisibilityChanged();
    if (changed) {
        m_visibilityChangeFrame = m_passCount;
        m_createdLastPass = true;
    }
    // Right after level start without active domains no visibility change announces the first
    // creations, so they are marked here. The mark then stays until a pass creates nothing.
    if (m_levelJustStarted && world.GetActiveVisibilityDomains() == 0)
        m_createdLastPass = true;

    m_creations = 0;
    m_destructions = 0;
    if (changed || m_fullPassRequested)
        FullPass();
    else
        Sweep();
    RunQueue();
    m_lastCreations = m_creations;
    m_lastDestructions = m_destructions;
    if (m_creations == 0)
        m_createdLastPass = false;

    apClearState(entFARM_APP_PASS);
    m_levelJustStarted = false;
    // The lifted budget is valid for one pass only. It is cleared after the queue has run, and the
    // delayed request below is turned into the next pass's setting only after that.
    m_unbudgeted = false;
    if (m_unbudgetedAfterNext) {
        m_unbudgeted = true;
        m_unbudgetedAfterNext = false;
    }
    // Releases only a hold taken by this pass.
    if (held)
        world.ReleasePhysics();
}

void entFARM::Update()
{
    RunPass();
    iaIACTOR::Update();
}

// Lifts the budget for this pass so the queue is run to its end. It is still a sweep unless
// visibility changed or a full pass was requested.
void entFARM::RunForcedPass()
{
    m_unbudgeted = true;
    RunPass();
}

bool entFARM::LevelStart()
{
    m_levelJustStarted = true;
    m_unbudgeted = true;
    m_forceOnFullPass = true;
    m_unbudgetedAfterNext = false;
    entFARM_WORLD& world = entFarmWorld();
    // A visibility system without active domains may report no change, so the full pass is
    // requested outright. In the other cases the first passes are sweeps until a change or a
    // request comes.
    if (world.HasVisibilitySystem() && world.GetActiveVisibilityDomains() == 0)
        m_fullPassRequested = true;
    return iaIACTOR::LevelStart();
}

// Empties both lists and gives each net id back before its entry is deleted. The farm object
// itself stays for the next level, so the cursor and the vectors' memory are reset too.
void entFARM::LevelEnd()
{
    ClearQueue();
    for (entFARM_ENTRY* entry : m_auto) {
        if (gSeeds && entry->GetNetId() != -1)
            gSeeds->ReleaseNetId(entry->GetNetId());
        delete entry;
    }
    m_auto.clear();
    m_auto.shrink_to_fit();
    m_groups.clear();
    for (entFARM_ENTRY* entry : m_onDemand) {
        if (gSeeds && entry->GetNetId() != -1)
            gSeeds->ReleaseNetId(entry->GetNetId());
        delete entry;
    }
    m_onDemand.clear();
    m_onDemand.shrink_to_fit();
    m_cursor = 0;
    iaIACTOR::LevelEnd();
}

// Entering the cinematic mode lifts the budget for the next pass. Leaving it lifts the budget one
// pass later: the next pass runs with its usual limits, and its end arms the one after. A change
// that leaves the bit as it was does neither.
void entFARM::ChangeSuspendMask(uint32_t previousMode, uint32_t newMode)
{
    constexpr uint32_t kCinematic = 0x10;
    const bool was = (previousMode & kCinematic) != 0;
    const bool is = (newMode & kCinematic) != 0;
    if (is && !was)
        m_unbudgeted = true;
    else if (was && !is)
        m_unbudgetedAfterNext = true;
    iaIACTOR::ChangeSuspendMask(previousMode, newMode);
}

void entFARM::SetCurrentCreation(const dsSTRING& name, const dsSTRING& className, const dsSTRING& templateName)
{
    m_currentName = name;
    m_currentClass = className;
    m_currentTemplate = templateName;
}

void entFARM::ClearCurrentCreation()
{
    m_currentName = dsSTRING();
    m_currentClass = dsSTRING();
    m_currentTemplate = dsSTRING();
}

// Tells whether the entity is the one being made right now, by comparing name, class and template
// exactly with what SetCurrentCreation stored. Outside the farm's two application states the
// answer is false, so names left over from earlier cannot match.
bool entFARM::IsCurrentCreation(entENTITY* entity) const
{
    if (!entity || !apTestState(entFARM_APP_PASS | entFARM_APP_ON_DEMAND))
        return false;
    const objINSTANCE* instance = entity->GetInstance();
    if (!instance)
        return false;
    return std::strcmp(entity->GetName().CStr(), m_currentName.CStr()) == 0 &&
           std::strcmp(entity->GetCreatedClassName().CStr(), m_currentClass.CStr()) == 0 &&
           std::strcmp(instance->GetTemplateName().CStr(), m_currentTemplate.CStr()) == 0;
}

int32_t entFARM::FindOnDemand(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < m_onDemand.size(); ++i) {
        const entFARM_ENTRY* entry = m_onDemand[i];
        const entENTITY* entity = entry->GetEntity();
        // A living entity goes by its present name, so after a renaming the creation name no
        // longer finds it. Without an entity the creation name is used; the first match wins.
        const dsSTRING own = entity ? entity->GetName() : entry->GetCreationName();
        if (std::strcmp(own.CStr(), name) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t entFARM::CreateOnDemand(const char* name)
{
    const int32_t index = FindOnDemand(name);
    if (index < 0)
        return -1;
    entFARM_ENTRY* entry = m_onDemand[index];
    // An entry has at most one entity, so a second request while it exists is refused with the
    // same -1 as an unknown name.
    if (entry->GetEntity())
        return -1;
    // The state lets entFarmRegisterEntity accept the new entity although the seeds are creating;
    // it must be cleared again right after.
    apSetState(entFARM_APP_ON_DEMAND);
    entENTITY* entity = entry->CreateEntity();
    if (entity && (entry->GetStateFlags() & entFARM_MARK_ON_DEMAND))
        entity->SetEntityFlags(entFLAG_FARM_ON_DEMAND);
    apClearState(entFARM_APP_ON_DEMAND);
    // Says that the entry was found and tried, not that an entity came of it; callers ask the
    // entry for that.
    return index;
}

entFARM_ENTRY* entFARM::DestroyOnDemand(const char* name)
{
    const int32_t index = FindOnDemand(name);
    if (index < 0)
        return nullptr;
    entFARM_ENTRY* entry = m_onDemand[index];
    entry->DestroyEntity();
    return entry;
}

// Removes every match, not just the first. As -1 stands for no net id, callers must rule it out
// beforehand or all entries without an id would go.
void entFARM::RemoveOnDemandByNetId(int32_t id)
{
    for (size_t i = 0; i < m_onDemand.size();) {
        if (m_onDemand[i]->GetNetId() == id) {
            delete m_onDemand[i];
            m_onDemand.erase(m_onDemand.begin() + static_cast<ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// Uses the entry up: the entity lives on without the farm's registered mark and cannot be made
// from this entry again. The returned index no longer names the entry, since the later ones have
// moved down, so only its sign is of use.
int32_t entFARM::Create(const char* name)
{
    const int32_t index = CreateOnDemand(name);
    if (index < 0)
        return index;
    entFARM_ENTRY* entry = m_onDemand[index];
    if (entENTITY* entity = entry->GetEntity())
        entity->ClearEntityFlags(entFLAG_FARM_REGISTERED);
    m_onDemand.erase(m_onDemand.begin() + index);
    delete entry;
    return index;
}

// Unlike Create this keeps the entry, so the index stays usable and the same name can be created
// again once the entity is gone.
int32_t entFARM::CreateAlways(const char* name)
{
    const int32_t index = CreateOnDemand(name);
    if (index < 0)
        return index;
    if (entENTITY* entity = m_onDemand[index]->GetEntity())
        entity->ClearEntityFlags(entFLAG_FARM_REGISTERED);
    return index;
}

// --- registration and the program-wide entry points -----------------------------------------

bool entFarmRegister()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return false;
    // A repeated call is harmless and keeps the running farm.
    if (gFarm)
        return true;
    if (!brand->FindDesc("farm"))
        iaRegisterActorClass<entFARM_DESC, entFARM>(brand, "farm", entFARM_DESC::ClassMask());
    iaIACTOR* actor = iaCreateFromEntry(brand, brand->FindDesc("farm"));
    entFARM* farm = dynamic_cast<entFARM*>(actor);
    // Another class could be registered under this name, so an actor that is no farm is deleted;
    // deleting null is fine when none was made.
    if (!farm) {
        delete actor;
        return false;
    }
    // 103 unless the class section gives a priority.
    const iactor* desc = farm->GetClassDesc();
    farm->SetUpdatePriority(desc && (desc->GetFlags() & iaDESC_PRIORITY_FROM_DATA) ? desc->GetPriority()
                                                                                   : entFARM_PRIORITY);
    farm->SetName(dsSTRING("farm"));
    // Set before the start, so that code run by StartObject already finds the farm, and taken back
    // if the start fails.
    gFarm = farm;
    if (!iaMANAGER::Get().StartObject(farm, 0)) {
        gFarm = nullptr;
        delete farm;
        return false;
    }
    if (!gStateFile)
        gStateFile = new fioFILE_MEM();
    return true;
}

entFARM* entFarmGet() { return gFarm; }
fioFILE_MEM* entFarmStateFile() { return gStateFile; }

void entFarmRelease()
{
    delete gStateFile;
    gStateFile = nullptr;
}

// Returns 0 for no syncable property, a brain or an unknown class, 1 for a syncable one and 2 for
// a network-managed one. The first source that answers wins: plain properties, the vehicle class
// name, named properties, then the object's own section. So a "ws_vehicle" with an unmanaged plain
// syncable property gives 1, not 2.
int entFarmMode(const entFARM_LEVEL_OBJECT& object)
{
    if (object.className.IsEmpty())
        return 0;
    const entity* desc = EntityDesc(FindClassEntry(object.className.CStr()));
    if (!desc)
        return 0;
    if (IsAiBrain(desc))
        return 0;
    const propCONTAINER_DESC* container = desc->GetContainerDesc();
    if (container) {
        if (const propDESC* syncable = SyncableIn(container->GetPlainChildren()))
            return syncable->IsNetworkManaged() ? 2 : 1;
    }
    if (strcasecmp(object.className.CStr(), "ws_vehicle") == 0)
        return 2;
    if (container) {
        if (const propDESC* syncable = SyncableIn(container->GetNamedChildren()))
            return syncable->IsNetworkManaged() ? 2 : 1;
    }
    const psSECTION syncable = object.section.GetSectionDef("properties").GetSectionDef("prop_syncable_entity");
    // Managed unless the section says otherwise: a section without the key gives 2.
    if (!syncable.IsNull())
        return syncable.GetBoolDef("MPIsManaged", 1) ? 2 : 1;
    return 0;
}

// True means the farm has taken the object over as an entry; false leaves it to the caller. The
// checks build on each other, and no entry is made before the last one has passed.
bool entFarmAdmitLevelObject(const entFARM_LEVEL_OBJECT& object, const lvlTEMPLATE* tpl)
{
    if (!gFarm || !gSeeds || object.className.IsEmpty())
        return false;
    // A class a system claims through the class handler registry is that
    // system's, not an entity the farm keeps.
    if (gsCLASS_HANDLER_REGISTRY::Find(object.className.CStr(), size_t(object.className.Length())))
        return false;
    entity* desc = EntityDesc(FindClassEntry(object.className.CStr()));
    if (!desc)
        return false;
    // The object's own section replaces the template's parameters as a whole; the two are not
    // merged.
    const psSECTION section = !object.section.IsNull() ? object.section : (tpl ? tpl->params : psSECTION());
    const psSECTION farm = section.GetSectionDef("farm");
    const bool hasFarm = !farm.IsNull();
    const bool isFarm = hasFarm && farm.GetBoolDef("isFarm", 0) != 0;
    const int mode = entFarmMode(object);
    // The hook may hand back another description. The mode was worked out before from the class's
    // own, while parameters, flags and properties below come from the hooked one.
    desc = gSeeds->HookDescription(desc, object);
    if (!desc)
        return false;

    // Starts from a copy of the class's parameters, so values read from the farm section change
    // this object only.
    FARM_PARAMS params = desc->GetFarmParams();
    if (hasFarm)
        FARM_PARAMS::Read(farm, params);
    // On-demand objects are settled before the tests below, so they need neither a distance nor
    // visibility and are not refused by the no-farm setting.
    if (isFarm) {
        entFARM_ENTRY* entry = gSeeds->MakeFromObject(object, params, mode, true);
        if (!entry)
            return false;
        gFarm->AddOnDemandEntry(entry);
        return true;
    }
    // A farm section decides alone: if it lacks "isNoFarm" the object is admitted even when its
    // class carries the no-farm flag.
    const bool noFarm = hasFarm ? farm.GetBoolDef("isNoFarm", 0) != 0 : desc->HasFlag(entDESC_NO_FARM);
    if (noFarm)
        return false;
    // Without a distance or a visibility condition a pass would have no ground to remove the
    // entity, so it is not farmed.
    if (!(params.flags & (FARM_DISTANCE | FARM_PVS)))
        return false;
    if (IsVersusGame() && HasSyncableProperty(desc))
        return false;
    entFARM_ENTRY* entry = gSeeds->MakeFromObject(object, params, mode, false);
    if (!entry)
        return false;
    gFarm->AddEntry(entry);
    return true;
}

bool entFarmRegisterEntity(objINSTANCE* instance, const FARM_PARAMS& params, entity* desc, int32_t netId)
{
    if (!gFarm || !gSeeds || !instance)
        return false;
    // An entity the seeds are making belongs to an entry already; registering it here would give
    // it a second one. On-demand creation is the exception.
    if (gSeeds->IsCreating() && !apTestState(entFARM_APP_ON_DEMAND))
        return false;
    if (gFarm->IsDisabled())
        return false;
    entENTITY* entity = instance->GetEntity();
    if (!entity || (entity->GetEntityFlags() & entFLAG_FARM_REGISTERED))
        return false;
    // The name is already taken by an entry. That is a success if the entry holds this same
    // entity, and a refusal if it holds another or none.
    if (entFARM_ENTRY* found = entFarmFindByName(instance->GetName().CStr()))
        return found->GetEntity() == entity;
    if (IsVersusGame() && HasSyncableProperty(desc))
        return false;
    entFARM_ENTRY* entry = gSeeds->MakeForEntity(entity, params, netId);
    if (!entry)
        return false;
    entity->SetEntityFlags(entFLAG_FARM_REGISTERED);
    gFarm->AddEntry(entry);
    return true;
}

// Goes through the list twice so that the name of any living instance comes before any creation
// name. An entity renamed since its creation can thus still be found by its old name, unless a
// living one now bears it.
entFARM_ENTRY* entFarmFindByName(const char* name)
{
    if (!gFarm || !name)
        return nullptr;
    for (entFARM_ENTRY* entry : gFarm->GetAutoEntries()) {
        const entENTITY* entity = entry->GetEntity();
        const objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
        if (instance && std::strcmp(instance->GetName().CStr(), name) == 0)
            return entry;
    }
    for (entFARM_ENTRY* entry : gFarm->GetAutoEntries())
        if (std::strcmp(entry->GetCreationName().CStr(), name) == 0)
            return entry;
    return nullptr;
}

entFARM_ENTRY* entFarmFindByNetId(int32_t id)
{
    if (!gFarm || id == -1)
        return nullptr;
    for (entFARM_ENTRY* entry : gFarm->GetAutoEntries())
        if (entry->GetNetId() == id)
            return entry;
    for (entFARM_ENTRY* entry : gFarm->GetOnDemandEntries())
        if (entry->GetNetId() == id)
            return entry;
    return nullptr;
}

int32_t entFarmCreateOnDemand(const char* name) { return gFarm ? gFarm->CreateOnDemand(name) : -1; }

entFARM_ENTRY* entFarmDestroyOnDemand(const char* name) { return gFarm ? gFarm->DestroyOnDemand(name) : nullptr; }

// False only for the id -1. An unknown id or a missing farm also gives true, so the result says
// that no such entry remains, not that one was removed.
bool entFarmRemoveByNetId(int32_t id)
{
    if (id == -1)
        return false;
    if (!gFarm)
        return true;
    const std::vector<entFARM_ENTRY*>& automatic = gFarm->GetAutoEntries();
    for (size_t i = 0; i < automatic.size(); ++i) {
        if (automatic[i]->GetNetId() == id) {
            // The id is not given back to the seeds on this path. The loop must end here, as the
            // list has just changed.
            gFarm->RemoveAutoEntry(static_cast<int32_t>(i), false);
            return true;
        }
    }
    gFarm->RemoveOnDemandByNetId(id);
    return true;
}

void entFarmSetCurrentCreation(const dsSTRING& name, const dsSTRING& className, const dsSTRING& templateName)
{
    if (gFarm)
        gFarm->SetCurrentCreation(name, className, templateName);
}

void entFarmClearCurrentCreation()
{
    if (gFarm)
        gFarm->ClearCurrentCreation();
}

void entFarmSamplePlacements()
{
    if (!gFarm)
        return;
    for (entFARM_ENTRY* entry : gFarm->GetAutoEntries())
        entry->SamplePlacement();
    for (entFARM_ENTRY* entry : gFarm->GetOnDemandEntries())
        entry->SamplePlacement();
}
