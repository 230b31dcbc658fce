// The entity-reference manager's description and records: reading
// "listEntities", the start check, requests, creation, tracking, set,
// clear and termination, and the script events (prop_ent_ref_mng.h).
#include "engine/mpactor/prop_ent_ref_mng.h"

#include <cstdio>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_param_list.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/mp_sync_script.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section_iter.h"
#include "engine/ssl/ssl_obj_ref.h"

// Turns declared records into live references to other entities. The description reads them into
// tables, Init copies them into the manager, and a request then sorts the class by its syncable
// entity to decide whether the entity is made here, asked of the whole session, or left to the
// host's synchronisation. Requests made before the start wait in m_pending until Update passes its
// start check. GetState refreshes a record as it reads it, so code that decides on a state goes
// through it. Local and remote creations meet again in SetEntity, AttachTracking and OnCreated.
// Script events can re-enter the manager, so records are looked up afresh after them.
dsCLASS_MASK propENT_REF_MNG_DESC::s_classMask;

namespace {

// The object is static because GetCreation hands it out by reference, so it has to outlive the
// call.
const ENT_REF_CREATION& EntRefEmptyCreation()
{
    static const ENT_REF_CREATION empty;
    return empty;
}

dsSTRID EntRefSectionStrId(const psSECTION& section, const char* key)
{
    dsSTRING text;
    if (!section.GetString(key, text) || text.IsEmpty())
        return dsSTRID();
    return dsSTRID(text.CStr());
}

// A null id becomes an empty string without GetStr being asked for its text.
dsSTRING EntRefText(dsSTRID id) { return id.IsEmpty() ? dsSTRING() : dsSTRING(id.GetStr()); }

bool EntRefHolds(int32_t state) { return state == ERS_CREATED || state == ERS_SET; }
bool EntRefRequesting(int32_t state) { return state == ERS_REQUESTED || state == ERS_REQUEST_QUEUED; }

// The first syncable entity description of a container tree.
const propSYNCABLE_ENTITY_DESC* EntRefFirstSyncableEntity(const propCONTAINER_DESC* container, int depth)
{
    // The root is depth 0, so containers down to depth 16 are searched and anything nested deeper
    // counts as not found. This bounds the recursion whatever the tree looks like.
    if (!container || depth > 16)
        return nullptr;
    // At each level the plain children come before the named ones, and an inner container is
    // searched fully before its next sibling. The first match wins when a tree holds several.
    for (const auto* list : {&container->GetPlainChildren(), &container->GetNamedChildren()}) {
        for (const dsREF_PTR<propDESC>& child : *list) {
            if (!child)
                continue;
            if (child->GetClassMask().Includes(propGetKindMask(propKIND_SYNCABLE_ENTITY)))
                return dynamic_cast<const propSYNCABLE_ENTITY_DESC*>(child.Get());
            if (const auto* inner = dynamic_cast<const propCONTAINER_DESC*>(child.Get()))
                if (const propSYNCABLE_ENTITY_DESC* found = EntRefFirstSyncableEntity(inner, depth + 1))
                    return found;
        }
    }
    return nullptr;
}

// The event manager's "IsMP": a multiplayer game runs. A running network
// session counts as one too (the in-process sessions of tools and tests
// set no variable).
bool EntRefIsMp()
{
    // The index object is static, so it is built once, on the first call. A negative index means
    // there is no variable to read, and the session test below decides alone.
    static const dsVAR_INDEX isMp("IsMP", false);
    const int32_t index = isMp.Get();
    if (index >= 0 && dsEVENT_MGR::GetVar(index).AsBool())
        return true;
    return mpENTITY_MAP::Get().IsSessionRunning();
}

}   // namespace

// --- texts and classes ---------------------------------------------------------

int32_t propEntRefTrackMode(const char* text)
{
    if (!text)
        return propENT_REF_TRACK_UNDEF;
    if (std::strcmp(text, "SNAP") == 0)
        return propENT_REF_TRACK_SNAP;
    if (std::strcmp(text, "FOLLOW") == 0)
        return propENT_REF_TRACK_FOLLOW;
    return propENT_REF_TRACK_UNDEF;
}

// A missing key leaves an empty text, which becomes a null id here, or propENT_REF_TRACK_UNDEF for
// "modeTrk". The result holds its own values and does not point into the parameter list.
ENT_REF_CREATION propEntRefCreationFromParams(const dsVECTOR_PARAM_LIST& params)
{
    auto text = [&](const char* key) {
        dsSTRING value;
        if (const dsPARAM* entry = params.FindEntry(dsSTRID(key)))
            entry->value.GetString(value, 0);
        return value;
    };
    auto id = [&](const char* key) {
        const dsSTRING value = text(key);
        return value.IsEmpty() ? dsSTRID() : dsSTRID(value.CStr());
    };
    ENT_REF_CREATION creation;
    creation.nameClass = id("nameClass");
    creation.nameEnt = id("nameEnt");
    creation.nameTrk = id("nameTrk");
    creation.nameTpl = id("nameTpl");
    creation.modeTrk = propEntRefTrackMode(text("modeTrk").CStr());
    return creation;
}

propENT_REF_CREATE_KIND propClassifyEntRefClass(const char* className)
{
    BRAND_KIND* brand = iaGetActorBrand();
    // A missing registry and a null or empty name all end as CREATE_NONE, the same as an unknown
    // class. A record without a declared class therefore fails in ProcessCreate instead of
    // reaching entCreateEntity.
    BRAND_ENTRY* entry = brand && className && *className ? brand->FindDesc(className) : nullptr;
    if (!entry)
        return CREATE_NONE;
    // The tree is parsed before the prototype is touched, because the container examined next
    // hangs off that prototype.
    brand->ParseDescTree(entry);
    const auto* desc = dynamic_cast<const entity*>(entry->prototype.Get());
    const propSYNCABLE_ENTITY_DESC* syncable = desc ? EntRefFirstSyncableEntity(desc->GetContainerDesc(), 0) : nullptr;
    if (!syncable)
        return CREATE_LOCAL;
    // Network management is tested first, so a class that sets both keys is CREATE_MANAGED and not
    // CREATE_SYNCED.
    if (syncable->IsNetworkManaged())
        return CREATE_MANAGED;
    return syncable->IsSynchronizeCreation() ? CREATE_SYNCED : CREATE_LOCAL;
}

// --- the description -------------------------------------------------------------

const dsCLASS_MASK& propENT_REF_MNG_DESC::GetClassMask() const { return s_classMask; }

void propENT_REF_MNG_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propNATIVES_DESC<propSYNCABLE_DESC>::ReadParams(section, context);
    // Without the key the method returns before the clears, and the records already in the
    // description stay.
    psSECTION list;
    if (!section.ReadSection("listEntities", list))
        return;
    // The three tables are emptied together: m_creationOf runs parallel to m_records and holds
    // indices into m_creations, so clearing only some of them would leave wrong links.
    m_records.clear();
    m_creations.clear();
    m_creationOf.clear();
    for (psSECTION_ITERATOR it(list, PS_KIND_SECTION); !it.IsEnd(); it.Next()) {
        const psSECTION record = it.GetSection();
        const dsSTRID name = it.GetKeyName();
        if (record.IsNull() || name.IsEmpty())
            continue;
        // The duplicate is skipped before anything is pushed, which keeps the parallel tables the
        // same length. FindRecord returns the first match, so a second entry could never be
        // reached by name anyway.
        if (FindRecord(name) >= 0) {
            std::fprintf(stderr, "prop_ent_ref_mng: %s: record %s declared twice, the first kept\n",
                         context ? context : "?", name.GetStr());
            continue;
        }
        ENT_REF_REC rec;
        rec.name = name;
        psSECTION flags;
        // Each flag passes its current bit as the default, so a key left out keeps its value. With
        // only isConst = false, the default 0x0E becomes 0x0C: synchronised and terminated on
        // detach, but open to set and term.
        if (record.ReadSection("paramsRec", flags)) {
            flags.GetByteFlag("isCreateOnInit", &rec.flags, propENT_REF_CREATE_ON_INIT,
                              (rec.flags & propENT_REF_CREATE_ON_INIT) != 0);
            flags.GetByteFlag("isConst", &rec.flags, propENT_REF_CONST, (rec.flags & propENT_REF_CONST) != 0);
            flags.GetByteFlag("isSyncRec", &rec.flags, propENT_REF_SYNC_REC, (rec.flags & propENT_REF_SYNC_REC) != 0);
            flags.GetByteFlag("isTermOnDetach", &rec.flags, propENT_REF_TERM_ON_DETACH,
                              (rec.flags & propENT_REF_TERM_ON_DETACH) != 0);
        }
        // Stays -1 when the record has no "paramsCreation". For three records of which only the
        // second lacks the section, m_creationOf ends as 0, -1, 1 and m_creations holds two
        // entries.
        int32_t creationIndex = -1;
        psSECTION creation;
        if (record.ReadSection("paramsCreation", creation)) {
            ENT_REF_CREATION params;
            params.nameClass = EntRefSectionStrId(creation, "nameClass");
            params.nameEnt = EntRefSectionStrId(creation, "nameEnt");
            params.nameTrk = EntRefSectionStrId(creation, "nameTrk");
            params.nameTpl = EntRefSectionStrId(creation, "nameTpl");
            dsSTRING mode;
            creation.GetString("modeTrk", mode);
            params.modeTrk = propEntRefTrackMode(mode.CStr());
            creationIndex = int32_t(m_creations.size());
            m_creations.push_back(params);
        }
        m_records.push_back(rec);
        m_creationOf.push_back(creationIndex);
    }
}

int32_t propENT_REF_MNG_DESC::FindRecord(dsSTRID name) const
{
    if (name.IsEmpty())
        return -1;
    for (size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i].name == name)
            return int32_t(i);
    return -1;
}

const ENT_REF_CREATION& propENT_REF_MNG_DESC::GetCreation(int32_t index) const
{
    // The index is checked against m_creationOf, not m_creations, because it is a record index.
    // The -1 of a record without parameters takes the same way out as an index outside the table.
    if (index < 0 || size_t(index) >= m_creationOf.size() || m_creationOf[size_t(index)] < 0)
        return EntRefEmptyCreation();
    return m_creations[size_t(m_creationOf[size_t(index)])];
}

// --- the manager: records ------------------------------------------------------------

const propENT_REF_MNG_DESC* propENT_REF_MNG::GetRefDesc() const
{
    return dynamic_cast<const propENT_REF_MNG_DESC*>(GetDesc());
}

// The pointer goes into m_records and is dead once TermAll empties the table. A script handler can
// cause that, so call this again after raising an event instead of keeping the pointer.
ENT_REF_REC* propENT_REF_MNG::Rec(int32_t index)
{
    return index >= 0 && size_t(index) < m_records.size() ? &m_records[size_t(index)] : nullptr;
}

const ENT_REF_REC* propENT_REF_MNG::GetRecord(int32_t index) const
{
    return index >= 0 && size_t(index) < m_records.size() ? &m_records[size_t(index)] : nullptr;
}

int32_t propENT_REF_MNG::FindRecord(dsSTRID name) const
{
    // After TermAll the table is empty: no name is known any more.
    const propENT_REF_MNG_DESC* desc = GetRefDesc();
    // The name is looked up in the description, whose order the manager's copy keeps, so one index
    // serves both tables.
    const int32_t index = desc ? desc->FindRecord(name) : -1;
    return index >= 0 && size_t(index) < m_records.size() ? index : -1;
}

int32_t propENT_REF_MNG::GetState(int32_t index)
{
    ENT_REF_REC* rec = Rec(index);
    if (!rec)
        return ERS_UNDEF;
    // The entity is a weak reference, and its loss is noticed only here, on the next read.
    // SetEntity with a null entity relies on this too: it stores a holding state, and this step
    // turns it into ERS_LOST.
    if (EntRefHolds(rec->state) && !rec->entity.Get()) {
        rec->state = ERS_LOST;
        rec->netId = -1;
        rec->flags &= uint8_t(~propENT_REF_HAS_SYNCABLE);
    }
    return rec->state;
}

entENTITY* propENT_REF_MNG::GetEntity(int32_t index)
{
    // Called for its side effect: a record whose entity went is marked ERS_LOST before the pointer
    // is read.
    GetState(index);
    const ENT_REF_REC* rec = GetRecord(index);
    return rec ? rec->entity.Get() : nullptr;
}

bool propENT_REF_MNG::Init()
{
    if (!propSYNCABLE::Init())
        return false;
    const propENT_REF_MNG_DESC* desc = GetRefDesc();
    // The copy is made once. A further Init keeps the states and entities the records have by
    // then, and after TermAll the table stays empty.
    if (!m_recordsCopied) {
        m_records = desc ? desc->GetRecords() : std::vector<ENT_REF_REC>();
        m_recordsCopied = true;
    }
    // The manager has normally not started at this point, so these requests only queue and raise
    // no script event during Init.
    for (int32_t i = 0; i < GetRecordCount(); ++i)
        if (m_records[size_t(i)].flags & propENT_REF_CREATE_ON_INIT)
            RequestCreate(i, nullptr);
    return true;
}

void propENT_REF_MNG::Update()
{
    propSYNCABLE::Update();
    if (IsStarted())
        return;
    // Outside a session, or for an owner without a syncable entity, the manager starts at once as
    // its own host. HAS_SYNCABLE then stays clear, which is what keeps set, term and the sync
    // request from sending anything.
    propSYNCABLE_ENTITY* identity = EntRefIsMp() ? mpFindSyncableEntity(GetOwner()) : nullptr;
    if (!identity) {
        m_bits |= STARTED | HOST;
    } else {
        m_bits |= HAS_SYNCABLE;
        const bool managed = identity->IsMPManaged();
        m_bits = uint8_t(managed ? (m_bits | MANAGED) : (m_bits & ~MANAGED));
        // Who decides depends on the owner: a managed one asks for the managed host, any other
        // asks whether it is hosted on this machine.
        const bool host = managed ? identity->IsManagedHost() : identity->IsHostedHere();
        m_bits = uint8_t(host ? (m_bits | HOST) : (m_bits & ~HOST));
        // The host starts at once. Another machine waits until the interface reports an active
        // client, and until then this whole check runs again on every Update.
        if (host || propEntRefMngInterface().GetActiveClientMask() != 0)
            m_bits |= STARTED;
    }
    if (!IsStarted())
        return;
    // The order matters. On a machine that is not the host, RunPending returns queued synchronised
    // records to ERS_UNDEF, and the sync request then asks the host for them. The script hears of
    // the start last, after the queue has been worked through.
    RunPending();
    if (!IsHost() && HasSyncable())
        SendRequestSync();
    OnStarted(IsHost());
}

void propENT_REF_MNG::RunPending()
{
    // Both containers are swapped out first, because creations raise script events that may change
    // m_pending while this loop runs. New requests made by those scripts run directly, since
    // STARTED is already set.
    std::vector<int32_t> pending;
    pending.swap(m_pending);
    std::map<int32_t, ENT_REF_CREATION> params;
    params.swap(m_pendingParams);
    for (int32_t index : pending) {
        // An earlier creation's handler may have cleared this record or emptied the table.
        // GetState answers ERS_UNDEF for an index that no longer exists, so such entries are
        // passed over.
        if (!EntRefRequesting(GetState(index)))
            continue;
        const auto found = params.find(index);
        if (found != params.end()) {
            const ENT_REF_CREATION own = found->second;
            params.erase(found);
            ProcessCreate(index, &own);
        } else {
            ProcessCreate(index, nullptr);
        }
    }
}

void propENT_REF_MNG::Term()
{
    // The records let go of their entities before the base is torn down.
    TermAll();
    propSYNCABLE::Term();
}

// --- requests and creation -----------------------------------------------------------------

void propENT_REF_MNG::RequestCreate(int32_t index, const ENT_REF_CREATION* params)
{
    // GetState also gives ERS_UNDEF for an index outside the table, hence the second test. A
    // record in ERS_LOST is refused as well: it has to be back in ERS_UNDEF before it can be
    // requested again.
    if (GetState(index) != ERS_UNDEF || !Rec(index))
        return;
    if (IsStarted()) {
        Rec(index)->state = ERS_REQUESTED;
        ProcessCreate(index, params);
        return;
    }
    Rec(index)->state = ERS_REQUEST_QUEUED;
    m_pending.push_back(index);
    // The parameters are copied, so the caller's object need not live until the start.
    if (params)
        m_pendingParams[index] = *params;
}

void propENT_REF_MNG::ProcessCreate(int32_t index, const ENT_REF_CREATION* params)
{
    const propENT_REF_MNG_DESC* desc = GetRefDesc();
    if (!Rec(index) || !desc)
        return;
    // A reference into the caller's parameters or the description. It replaces the declared
    // parameters as a whole; fields left empty in `params` are not filled in from the declaration.
    const ENT_REF_CREATION& use = params ? *params : desc->GetCreation(index);
    propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(GetOwner());
    const propENT_REF_CREATE_KIND kind = propClassifyEntRefClass(use.nameClass.GetStr());
    // A failed creation is told to the script, which would otherwise wait
    // for an entity that never comes.
    auto fail = [&] {
        Rec(index)->state = ERS_LOST;
        OnFailed(index);
    };
    if (kind == CREATE_NONE)
        return fail();
    if (kind == CREATE_LOCAL && (Rec(index)->flags & propENT_REF_HAS_SYNCABLE))
        return fail();
    // Remembered now because SetEntity overwrites the state. At the end it decides who is told:
    // every other client, or only those that already asked.
    const bool queued = Rec(index)->state == ERS_REQUEST_QUEUED;
    if (kind == CREATE_MANAGED || kind == CREATE_SYNCED) {
        if (!identity)
            return fail();
        if (queued && !IsHost() && (Rec(index)->flags & propENT_REF_SYNC_REC)) {
            // The host's synchronisation delivers this record.
            Rec(index)->state = ERS_UNDEF;
            return;
        }
        // The world host passes a managed class on in place of making it here. While
        // APP_APPLYING_HOST_STATE is set this branch is skipped and the entity is made locally
        // below, so applying received state does not send out another creation.
        if (kind == CREATE_MANAGED && mpENTITY_MAP::Get().IsHost() && !apTestState(APP_APPLYING_HOST_STATE)) {
            if (IsManaged()) {
                SendManagedCreate(index, params);
                return;
            }
            // Every machine makes the entity when the session's creation
            // event runs; it comes back here through OnNetEntityCreated.
            if (!RequestRemoteCreation(index, use))
                return fail();
            return;
        }
    }
    entENTITY* made = CreateLocalEntity(index, use);
    // A failed creation is stored as null. The GetState call below then reads ERS_LOST, which
    // selects OnFailed.
    SetEntity(index, made);
    if (GetState(index) == ERS_CREATED) {
        // Tracking comes before the event, so the script's handler sees the entity already placed
        // or linked.
        AttachTracking(index, &use);
        OnCreated(index, made);
    } else {
        OnFailed(index);
    }
    // Everything is tested again because the OnCreated handler may have terminated the record or
    // emptied the table. Only a synchronised class in a synchronised record that still holds its
    // entity is announced.
    if (kind != CREATE_SYNCED || !Rec(index) || !(Rec(index)->flags & propENT_REF_SYNC_REC) ||
        GetState(index) != ERS_CREATED)
        return;
    if (!queued)
        SendToOthers(params ? propENT_REF_MSG_ACCEPT_DESC : propENT_REF_MSG_ACCEPT, index, Rec(index)->netId, params);
    else
        AnnounceToAskers(index);
}

bool propENT_REF_MNG::RequestRemoteCreation(int32_t index, const ENT_REF_CREATION& params)
{
    ENT_REF_REC* rec = Rec(index);
    mpSYNC_SCRIPT* session = mpENTITY_MAP::Get().GetSessionSyncScript();
    const propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(GetOwner());
    const int32_t ownerId = identity ? identity->GetUniqueId() : -1;
    // Without an id of its own the owner could never be told the entity
    // arrived: the record would wait for good.
    if (!rec || !session || ownerId < 0)
        return false;
    const dsSTRING name = params.nameEnt.IsEmpty() ? MakeEntityName(index) : dsSTRING(params.nameEnt.GetStr());
    // The returned index is the only link between this request and the entity that arrives later.
    // The record keeps its request state until OnNetEntityCreated finds that index.
    rec->creationIndex = mpSYNC_SCRIPT::IssueCreationFor(session, ownerId, EntRefText(params.nameClass), dsSTRING(),
                                                         name, EntRefText(params.nameTpl));
    return rec->creationIndex >= 0;
}

void propENT_REF_MNG::OnNetEntityCreated(int32_t creationIndex, entENTITY* entity)
{
    propSYNCABLE::OnNetEntityCreated(creationIndex, entity);
    // Idle records carry -1 as their creationIndex, so without this test a negative index would
    // match the first idle record and overwrite it.
    if (creationIndex < 0)
        return;
    for (int32_t i = 0; i < GetRecordCount(); ++i) {
        if (m_records[size_t(i)].creationIndex != creationIndex)
            continue;
        // Reset before any event is raised, so an index is answered once and a handler finds the
        // record free of the old request.
        m_records[size_t(i)].creationIndex = -1;
        SetEntity(i, entity);
        if (GetState(i) == ERS_CREATED) {
            // Null selects the declared tracking, since the record keeps no copy of parameters
            // given with the request.
            AttachTracking(i, nullptr);
            OnCreated(i, entity);
            AnnounceToAskers(i);
        } else {
            OnFailed(i);
        }
        return;
    }
}

dsSTRING propENT_REF_MNG::MakeEntityName(int32_t index) const
{
    const ENT_REF_REC* rec = GetRecord(index);
    const propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(GetOwner());
    // For owner id 12, client 0, record lamp_ref and a first local creation this gives
    // "ref_12_0_lamp_ref_0". CreateLocalEntity builds the name before it raises the count, so its
    // next attempt ends in _1.
    return dsStrFormat("ref_%d_%d_%s_%d", int(identity ? identity->GetUniqueId() : -1),
                       int(mpENTITY_MAP::Get().GetLocalClientId()), rec ? rec->name.GetStr() : "",
                       int(rec ? rec->creationCount : 0));
}

entENTITY* propENT_REF_MNG::CreateLocalEntity(int32_t index, const ENT_REF_CREATION& params)
{
    ENT_REF_REC* rec = Rec(index);
    if (!rec)
        return nullptr;
    entINST_PARAMS instance;
    instance.matrix.SetIdentity();
    instance.name = params.nameEnt.IsEmpty() ? MakeEntityName(index) : dsSTRING(params.nameEnt.GetStr());
    auto* owner = dynamic_cast<entENTITY*>(GetOwner());
    // Both tracking modes start the entity at the owner's node. If the owner has no instance, or
    // the node or its matrix is not found, the identity matrix stays and the creation goes on.
    if (params.modeTrk != propENT_REF_TRACK_UNDEF && !params.nameTrk.IsEmpty() && owner && owner->GetInstance()) {
        gsOBJ_PATH path;
        m3dMATR node;
        if (path.SetByNodeName(owner->GetInstance(), params.nameTrk.GetStr()) && path.GetMatrix(node)) {
            // The node's scale is removed so that the new entity takes only its position and
            // rotation.
            node.RemoveScale();
            instance.matrix = node;
        }
    }
    ++rec->creationCount;
    const char* className = params.nameClass.IsEmpty() ? "" : params.nameClass.GetStr();
    const char* templateName = params.nameTpl.IsEmpty() ? nullptr : params.nameTpl.GetStr();
    return entCreateEntity(objGetScene(), className, templateName, &instance, 0);
}

void propENT_REF_MNG::SetEntity(int32_t index, entENTITY* entity)
{
    GetState(index);
    ENT_REF_REC* rec = Rec(index);
    if (!rec)
        return;
    const propSYNCABLE_ENTITY* identity = entity ? mpFindSyncableEntity(entity) : nullptr;
    rec->netId = identity ? identity->GetUniqueId() : -1;
    rec->flags = uint8_t(identity ? (rec->flags | propENT_REF_HAS_SYNCABLE) : (rec->flags & ~propENT_REF_HAS_SYNCABLE));
    // The old state picks the new one: ERS_REQUESTED and ERS_REQUEST_QUEUED become ERS_CREATED,
    // anything else becomes ERS_SET. This holds for a null entity too, until the next GetState
    // turns it into ERS_LOST.
    rec->state = EntRefRequesting(rec->state) ? ERS_CREATED : ERS_SET;
    rec->entity.Set(entity);
}

void propENT_REF_MNG::ClearRecord(int32_t index, bool terminate)
{
    GetState(index);
    ENT_REF_REC* rec = Rec(index);
    if (!rec)
        return;
    // Taken before Release, as the pointer is still needed for the termination below. The record
    // is fully emptied before Terminate is called.
    entENTITY* entity = rec->entity.Get();
    rec->netId = -1;
    rec->state = ERS_UNDEF;
    // A remote creation still under way no longer answers this record.
    rec->creationIndex = -1;
    rec->flags &= uint8_t(~propENT_REF_HAS_SYNCABLE);
    rec->entity.Release();
    if (!entity || !(terminate || (rec->flags & propENT_REF_TERM_ON_DETACH)))
        return;
    // An entity hosted by another machine ends there, not here.
    const propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(entity);
    // A managed entity, one hosted here and one without a syncable entity all pass on to
    // Terminate.
    if (identity && !identity->IsMPManaged() && !identity->IsHostedHere())
        return;
    entity->Terminate(0.0f);
}

void propENT_REF_MNG::CancelRequest(int32_t index)
{
    if (!EntRefRequesting(GetState(index)))
        return;
    // Only a request from before the start has an entry here. One already running is found nowhere
    // in the list and is stopped by the resets below.
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (*it == index) {
            m_pending.erase(it);
            break;
        }
    }
    m_pendingParams.erase(index);
    Rec(index)->state = ERS_UNDEF;
    // A remote creation that still arrives then matches no record, and its entity is not taken
    // over.
    Rec(index)->creationIndex = -1;
}

void propENT_REF_MNG::AttachTracking(int32_t index, const ENT_REF_CREATION* params)
{
    const int32_t state = GetState(index);
    entENTITY* entity = GetEntity(index);
    const propENT_REF_MNG_DESC* desc = GetRefDesc();
    auto* owner = dynamic_cast<entENTITY*>(GetOwner());
    if (!EntRefHolds(state) || !entity || !owner || (!params && !desc))
        return;
    const ENT_REF_CREATION& use = params ? *params : desc->GetCreation(index);
    const char* node = use.nameTrk.IsEmpty() ? "" : use.nameTrk.GetStr();
    // With propENT_REF_TRACK_UNDEF neither branch runs and the entity stays where it is.
    if (use.modeTrk == propENT_REF_TRACK_SNAP)
        entity->TransportToEntity(owner, node, true);
    else if (use.modeTrk == propENT_REF_TRACK_FOLLOW)
        entity->SetFollowToEntity(owner, node);
}

// --- set and termination -----------------------------------------------------------

void propENT_REF_MNG::SetEntityByScript(int32_t index, entENTITY* entity)
{
    ENT_REF_REC* rec = Rec(index);
    if (!rec)
        return;
    // A null entity is refused for a synchronised record, while a record without that flag accepts
    // it and afterwards reads ERS_LOST.
    if ((rec->flags & propENT_REF_SYNC_REC) && (!entity || !mpFindSyncableEntity(entity)))
        return;
    if (EntRefHolds(GetState(index))) {
        if (rec->flags & propENT_REF_CONST)
            return;
        // Detaches through SetEntity and not ClearRecord, so the old entity lives on even when the
        // record has isTermOnDetach.
        SetEntity(index, nullptr);
        OnCleared(index);
    }
    // The OnCleared handler may have emptied the table, so the record is looked up again before it
    // is used.
    if (!Rec(index))
        return;
    SetEntity(index, entity);
    OnSet(index, entity);
    // Before the start nothing is sent; a client that asks later receives the held entity through
    // AnswerSyncRequest.
    if (IsStarted() && HasSyncable() && Rec(index) && (Rec(index)->flags & propENT_REF_SYNC_REC))
        SendToOthers(propENT_REF_MSG_SET, index, Rec(index)->netId, nullptr);
}

void propENT_REF_MNG::TermRecord(int32_t index)
{
    ENT_REF_REC* rec = Rec(index);
    if (!rec || GetState(index) == ERS_UNDEF || (rec->flags & propENT_REF_CONST))
        return;
    // Read before the clear and the event, because a handler that calls TermAll would leave `rec`
    // pointing into an emptied table.
    const bool sync = (rec->flags & propENT_REF_SYNC_REC) != 0;
    ClearRecord(index, true);
    OnCleared(index);
    if (HasSyncable() && sync)
        SendToOthers(propENT_REF_MSG_TERM, index, -1, nullptr);
}

void propENT_REF_MNG::TermAll()
{
    for (int32_t i = 0; i < GetRecordCount(); ++i)
        ClearRecord(i, true);
    m_records.clear();
    m_pending.clear();
    m_pendingParams.clear();
}

// --- events ---------------------------------------------------------------------

void propENT_REF_MNG::RaiseEvent(const char* name, int32_t index, entENTITY* entity, bool withEntity)
{
    // The property's own script object comes first and the owner's is the fallback. With neither,
    // or with no member of that name, the event is dropped quietly, so scripts need to define only
    // the handlers they use.
    sslOBJ_REF object = GetSslObj();
    if (!object && GetOwner())
        object = GetOwner()->GetSslObj();
    const ENT_REF_REC* rec = GetRecord(index);
    if (!object || !rec)
        return;
    const int member = object.GetClass().FindMember(dsSTRID(name));
    if (member < 0)
        return;
    dsDATA arguments[2];
    arguments[0].AssignString(rec->name.GetStr());
    // `withEntity` sets the number of arguments, not whether an entity exists: a null entity is
    // still passed, as a null object reference.
    if (withEntity)
        dsDataFromObjectRef(arguments[1], entity ? entity->GetSslObj() : sslOBJ_REF());
    object.HandleEvent(member, withEntity ? 2 : 1, arguments);
}

// Does its own lookup because RaiseEvent needs a valid record, and the start concerns the manager
// as a whole, even one with no records.
void propENT_REF_MNG::OnStarted(bool isHost)
{
    sslOBJ_REF object = GetSslObj();
    if (!object && GetOwner())
        object = GetOwner()->GetSslObj();
    if (!object)
        return;
    const int member = object.GetClass().FindMember(dsSTRID("OnEntRefMngStarted"));
    if (member < 0)
        return;
    dsDATA argument;
    argument.AssignBool(isHost);
    object.HandleEvent(member, 1, &argument);
}

void propENT_REF_MNG::OnCreated(int32_t index, entENTITY* entity)
{
    RaiseEvent("OnEntRefMngCreated", index, entity, true);
}
void propENT_REF_MNG::OnFailed(int32_t index) { RaiseEvent("OnEntRefMngFailed", index, nullptr, false); }
void propENT_REF_MNG::OnSet(int32_t index, entENTITY* entity) { RaiseEvent("OnEntRefMngSet", index, entity, true); }
void propENT_REF_MNG::OnCleared(int32_t index) { RaiseEvent("OnEntRefMngCleared", index, nullptr, false); }

// --- registration ------------------------------------------------------------------

bool propRegisterEntRefMng()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    // The interface joins the ring before any dispatcher registers.
    propEntRefMngInterface();
    if (brand->FindDesc("prop_ent_ref_mng"))
        return true;
    // The parent has to be in the registry before the class that names it as its parent is
    // registered.
    if (!brand->FindDesc("prop_syncable"))
        propRegisterSyncable();
    return RegisterKindClass<propENT_REF_MNG_DESC, propENT_REF_MNG>("prop_ent_ref_mng", "prop_syncable", brand,
                                                                    propENT_REF_MNG_DESC::s_classMask,
                                                                    &propGetKindMask(propKIND_SYNCABLE)) != nullptr;
}
