/*
 * Implements farm seeds, records from which an entity is made when its place becomes visible or a
 * viewer comes near, and into which it is folded back later. CreateEntity builds the entity from
 * the stored names, placement and net id and replays the saved state; DestroyEntity refreshes that
 * data from the live entity and terminates it. The kept flag marks a seed whose entity is waiting
 * to be made. mpFarmSeedRegister connects the seeds to the farm and the network map. The last part
 * packs, sends and handles the message that passes a name to the farm's Create on receiving
 * machines.
 */
#include "engine/mpactor/mp_farm_seed.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_record_type.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mpactor/mp_farm_seed_update.h"
#include "engine/mpactor/mp_farm_world.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

constexpr const char* kSourceFile = "mp_farm_seed";
// The memory file is reset to this many bytes before each save.
constexpr int32_t kStateReserve = 5000;
// The instance flag of an entity being farmed out.
constexpr uint32_t kInstFarming = 0x1000000;
// The managed-object flag that keeps an entity from being farmed out.
constexpr uint32_t kObjectNoFarm = 0x200;
// The entity flag that keeps an entity from being farmed out.
constexpr uint32_t kEntityNoFarm = 0x4000000;
// Entity flags a seed sets.
constexpr uint32_t kEntitySkipSyncable = 0x80;
constexpr uint32_t kEntityHidden = 0x1000;
// The instance name buffer: at most 127 characters.
constexpr size_t kMaxName = 127;

// True while FARM_SEED::Create is inside entCreateFromParams, so code that runs during the
// creation can tell that a seed is behind it.
bool gCreating = false;

// An empty name and "-" count as unregistered without a lookup, and so does any name while there
// is no actor brand.
bool IsClassRegistered(const dsSTRING& className)
{
    BRAND_KIND* brand = iaGetActorBrand();
    return brand && !className.IsEmpty() && !(className == "-") && brand->FindDesc(className.CStr());
}

// A name of 130 bytes comes back as its first 127; shorter names are returned unchanged.
dsSTRING Truncated(const dsSTRING& name)
{
    if (static_cast<size_t>(name.Length()) <= kMaxName)
        return name;
    char buffer[kMaxName + 1];
    std::memcpy(buffer, name.CStr(), kMaxName);
    buffer[kMaxName] = 0;
    return dsSTRING(buffer);
}

// The class part of an entity's "CLASS|TEMPLATE" text.
dsSTRING ClassOfText(const dsSTRING& text)
{
    // For "GUARD|guard_a" the bar is at offset 5 and "GUARD" is returned. A text without a bar
    // comes back whole; one that starts with a bar gives an empty class, which IsClassRegistered
    // refuses.
    const char* bar = std::strchr(text.CStr(), '|');
    if (!bar)
        return text;
    const size_t length = std::min<size_t>(static_cast<size_t>(bar - text.CStr()), kMaxName);
    char buffer[kMaxName + 1];
    std::memcpy(buffer, text.CStr(), length);
    buffer[length] = 0;
    return dsSTRING(buffer);
}

entFARM_WORLD& World() { return entFarmWorld(); }

// While no visibility domain is active, IsVisible answers true for a FARM_PVS seed and the range
// tests ignore the hidden flag.
bool DomainsActive() { return World().GetActiveVisibilityDomains() > 0; }

// Whether some viewer lies within radius of the point (equal counts).
bool ViewerWithin(const m3dV& point, float radius)
{
    entFARM_WORLD& world = World();
    // Squares are compared, so no root is needed: radius 10 gives the limit 100, and a viewer 6
    // and 8 away along two axes is exactly at 100 and still counts. With no viewers the answer is
    // false, which means no creation by distance and out of range for a live entity.
    const float limit = radius * radius;
    const int32_t count = world.GetViewerCount();
    for (int32_t i = 0; i < count; ++i) {
        m3dV viewer;
        if (world.GetViewer(i, viewer) && (viewer - point).LengthSq() <= limit)
            return true;
    }
    return false;
}

// Raises one of the actor's farm events with the list, or without
// arguments when list is null.
void RaiseFarmEvent(entENTITY* entity, iaMEMBER member, dsDATA* list)
{
    const iactor* desc = entity->GetClassDesc();
    const sslOBJ_REF& script = entity->GetSslObj();
    // An actor whose class does not declare the event, or that has no script object, is passed
    // over silently.
    if (!desc || script.IsNull() || desc->GetMemberIndex(member) < 0)
        return;
    script.HandleEvent(desc->GetMemberIndex(member), list ? 1 : 0, list);
}

// The list a script state value holds; null when it holds none.
dsVECTOR_PARAM_LIST* StateList(dsDATA& value)
{
    // The type has to be tested before the cast, because the data of any other type would be
    // misread as a list reference.
    if (value.GetType() != &dsGetRefParamListType())
        return nullptr;
    auto* ref = static_cast<dsVECTOR_PARAM_LIST::REF*>(value.GetData());
    return ref ? ref->Get() : nullptr;
}

// The replication code's side of the farm.
class SEEDS final : public entFARM_SEEDS {
public:
    entFARM_ENTRY* MakeFromObject(const entFARM_LEVEL_OBJECT& object, const FARM_PARAMS& params, int mode,
                                  bool onDemand) override
    {
        (void)mode;
        (void)onDemand;
        auto* seed = new FARM_SEED(params, -1);
        entINST_PARAMS instance;
        if (object.params)
            instance = *object.params;
        // The result is ignored on purpose of the return type only: a seed of an unregistered
        // class is still handed to the caller, and Create refuses it later.
        seed->FromCreateData(object.className.CStr(), object.templateName.CStr(), instance);
        return seed;
    }
    entFARM_ENTRY* MakeForEntity(entENTITY* entity, const FARM_PARAMS& params, int32_t netId) override
    {
        auto* seed = new FARM_SEED(params, netId);
        // Unlike FromCreateData, FromInstance does not set the kept flag. The entity is already
        // live, so the seed must not count as waiting until DestroyEntity has run.
        seed->FromInstance(entity ? entity->GetInstance() : nullptr);
        seed->SetEntity(entity);
        return seed;
    }
    void ReleaseNetId(int32_t id) override
    {
        if (id != -1)
            mpENTITY_MAP::Get().Release(id);
    }
    bool IsCreating() const override { return gCreating; }
};

SEEDS gSeeds;

}   // namespace

// --- the seed ------------------------------------------------------------------------------

FARM_SEED::FARM_SEED(const FARM_PARAMS& params, int32_t netId)
{
    m_params = params;
    m_netId = netId;
    // An entity made on demand from a seed that says "isDestroyOnFarm" is
    // destroyed, not farmed out.
    if (params.flags & FARM_DESTROY_ON_FARM)
        SetStateFlags(entFARM_MARK_ON_DEMAND);
}

bool FARM_SEED::FromCreateData(const char* className, const char* templateName, const entINST_PARAMS& params)
{
    m_className = dsSTRING(className ? className : "");
    m_templateName = dsSTRING(templateName ? templateName : "");
    m_instParams = params;
    m_instParams.name = Truncated(params.name);
    m_instParams.merged = false;
    m_reference = {params.matrix.m[3][0], params.matrix.m[3][1], params.matrix.m[3][2]};
    SetStateFlags(entFARM_KEPT);
    // A FARM_PVS seed starts hidden. With domains active, IsVisible clears the flag once the
    // reference point can be seen.
    if (m_params.flags & FARM_PVS)
        SetStateFlags(entFARM_HIDDEN);
    return IsClassRegistered(m_className);
}

bool FARM_SEED::FromInstance(objINSTANCE* instance)
{
    if (!instance)
        return false;
    instance->GetPos(m_reference);
    m3dMATR matrix;
    instance->GetMatrix(matrix);
    m_instParams.matrix = matrix;
    m_instParams.scale = instance->GetScale();
    m_instParams.name = Truncated(instance->GetName());
    m_templateName = instance->GetTemplateName();
    // The created class name is preferred because the class text may carry a template part that
    // has to be cut off. An instance without an entity leaves the seed's class name as it was.
    if (const entENTITY* entity = instance->GetEntity()) {
        if (!entity->GetCreatedClassName().IsEmpty())
            m_className = entity->GetCreatedClassName();
        else
            m_className = ClassOfText(entity->ClassNameText());
    }
    return IsClassRegistered(m_className);
}

void FARM_SEED::SetEntity(entENTITY* entity) { m_entity.Set(entity); }

m3dV FARM_SEED::GetPosition() const
{
    return {m_instParams.matrix.m[3][0], m_instParams.matrix.m[3][1], m_instParams.matrix.m[3][2]};
}

void FARM_SEED::SetPosition(const m3dV& position)
{
    m_instParams.matrix.m[3][0] = position.x;
    m_instParams.matrix.m[3][1] = position.y;
    m_instParams.matrix.m[3][2] = position.z;
    // Visibility is tested at the reference point and distance at the matrix's translation, so
    // both have to move together.
    m_reference = position;
}

bool FARM_SEED::IsVisible()
{
    if (!(m_params.flags & FARM_PVS))
        return false;
    if (!DomainsActive())
        return true;
    if (!World().IsPointVisible(m_reference)) {
        SetStateFlags(entFARM_HIDDEN);
        return false;
    }
    ClearStateFlags(entFARM_HIDDEN);
    return true;
}

bool FARM_SEED::IsInCreateRange()
{
    // A seed without FARM_DISTANCE gets false here, which is why CanCreate looks at that flag
    // itself before asking.
    if ((IsHidden() && DomainsActive()) || !(m_params.flags & FARM_DISTANCE))
        return false;
    return ViewerWithin(GetPosition(), m_params.radCreate);
}

// Asks for more than a live entity: it must also be farmable and carry neither of the two flags
// that block farming out.
bool FARM_SEED::IsEntityAlive() const
{
    entENTITY* entity = GetEntity();
    return entity && !(entity->GetFlags() & kObjectNoFarm) && entity->IsFarmable() &&
           !(entity->GetEntityFlags() & kEntityNoFarm);
}

// Besides answering, this brings the hidden flag into line with the instance; ShouldFarmOut
// depends on that.
bool FARM_SEED::IsHiddenInstance()
{
    entENTITY* entity = GetEntity();
    const objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    if ((m_params.flags & FARM_PVS) && instance && instance->IsHidden()) {
        SetStateFlags(entFARM_HIDDEN);
        return true;
    }
    ClearStateFlags(entFARM_HIDDEN);
    return false;
}

bool FARM_SEED::IsOutOfDestroyRange()
{
    if (IsHidden() && DomainsActive())
        return true;
    if (!(m_params.flags & FARM_DISTANCE))
        return false;
    // A live entity may have moved away from its seed, so its current position replaces the stored
    // one. With radCreate 50 and radDestroy 60, a viewer 55 away keeps a live entity but does not
    // cause a new one, which stops it flickering at the border.
    m3dV position = GetPosition();
    entENTITY* entity = GetEntity();
    if (objINSTANCE* instance = entity ? entity->GetInstance() : nullptr)
        instance->GetPos(position);
    return !ViewerWithin(position, m_params.radDestroy);
}

bool FARM_SEED::CanCreate()
{
    if (GetEntity() || !IsKept())
        return false;
    // IsVisible has to come first, since it refreshes the hidden flag that IsInCreateRange reads.
    // A kept seed with neither FARM_PVS nor FARM_DISTANCE can be created at once.
    if ((m_params.flags & FARM_PVS) && !IsVisible())
        return false;
    return !(m_params.flags & FARM_DISTANCE) || IsInCreateRange();
}

// The order matters: when IsHiddenInstance answers false it has just cleared the hidden flag, so
// IsOutOfDestroyRange then decides by distance alone.
bool FARM_SEED::ShouldFarmOut() { return IsEntityAlive() && (IsHiddenInstance() || IsOutOfDestroyRange()); }

entENTITY* FARM_SEED::CreateEntity()
{
    // A seed detached from the network map is disabled: it makes nothing new and returns the
    // entity it already has, if any.
    if (m_disabled)
        return GetEntity();
    // A successful Create clears the hidden flag, so its earlier value is kept here and set again
    // afterwards.
    const uint32_t hidden = GetStateFlags() & entFARM_HIDDEN;
    entFarmSetCurrentCreation(m_instParams.name, m_className, m_templateName);
    entENTITY* entity = Create();
    entFarmClearCurrentCreation();
    SetStateFlags(hidden);
    return entity;
}

entENTITY* FARM_SEED::Create()
{
    if (entENTITY* live = GetEntity())
        return live;
    objSCENE* scene = objGetScene();
    if (!scene || !IsClassRegistered(m_className))
        return nullptr;
    // The earlier value is restored instead of false, so a seed created during another seed's
    // creation does not end the outer one's mark.
    const bool wasCreating = gCreating;
    gCreating = true;
    // Each creation starts from the record: the template's parameters are
    // merged into a copy.
    entINST_PARAMS params = m_instParams;
    entCREATE_PARAMS record(m_className.CStr(), m_templateName.CStr(), &params, 0);
    record.netId = m_netId;
    entENTITY* entity = entCreateFromParams(scene, record, nullptr);
    gCreating = wasCreating;
    // On failure the state flags are untouched, so a kept seed can be tried again later.
    if (!entity)
        return nullptr;
    SetEntity(entity);
    entity->SetEntityFlags(entFLAG_FARM_REGISTERED);
    if (const objINSTANCE* instance = entity->GetInstance())
        if (instance->GetFlags() & objINST_DISABLED)
            entity->SetEntityFlags(kEntityHidden);
    RestoreState(entity);
    ClearStateFlags(entFARM_HIDDEN | entFARM_KEPT | mpFARM_SEED_LOCAL_INTEREST);
    return entity;
}

void FARM_SEED::DestroyEntity()
{
    entENTITY* entity = GetEntity();
    if (!entity)
        return;
    // An on-demand entity is ended without saving its state, and the seed is not marked as kept
    // here.
    if (entity->GetEntityFlags() & entFLAG_FARM_ON_DEMAND) {
        entity->Terminate(0.0f);
        return;
    }
    objINSTANCE* instance = entity->GetInstance();
    if (instance) {
        instance->SetFlagsOn(kInstFarming);
        // FromInstance updates the stored placement and names first. The state is saved only for a
        // registered class, since Create could not rebuild the entity otherwise.
        if (FromInstance(instance))
            SaveState(instance);
        if ((m_params.flags & FARM_PVS) && instance->IsHidden())
            SetStateFlags(entFARM_HIDDEN);
    }
    // Read while the entity still exists. The next Create passes this id on, so the entity returns
    // under the same one; -1 leaves the id stored earlier in place.
    const int32_t id = mpGetEntityNetId(entity);
    if (id != -1)
        m_netId = id;
    entity->SetEntityFlags(kEntitySkipSyncable);
    entity->Terminate(0.0f);
    // CanCreate needs both steps: it refuses a seed that still refers to an entity or is not kept.
    m_entity.Release();
    SetStateFlags(entFARM_KEPT);
}

void FARM_SEED::SaveState(objINSTANCE* instance)
{
    entENTITY* entity = instance ? instance->GetEntity() : nullptr;
    if (!entity)
        return;
    // A state already stored, even one of size 0, is left alone unless the seed has
    // FARM_FROM_SECTION. This also covers a state that came through SetStateFromStream.
    if (m_savedSize >= 0 && !(m_params.flags & FARM_FROM_SECTION))
        return;
    // The farm's shared memory file is used when there is one, otherwise a local file that lasts
    // for this call.
    fioFILE_MEM* file = entFarmStateFile();
    fioFILE_MEM scratch;
    if (!file)
        file = &scratch;
    if (!file->OpenWrite(kStateReserve, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS))
        return;
    entity->SaveState(file);
    const int32_t size = file->GetSize();
    // Closing writes the chunks' ends into their headers; the bytes stay.
    file->Close();
    // A size of 0 or less is stored as an empty blob and 0, and RestoreState then returns at once.
    m_blob.assign(file->GetBuffer(), file->GetBuffer() + (size > 0 ? size : 0));
    m_blobIsStream = false;
    m_savedSize = size > 0 ? size : 0;

    // A new empty list: the script adds its own state to it.
    dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
    m_scriptState.Clear();
    m_scriptState.AssignTyped(&dsGetRefParamListType(), &list);
    // What the script adds through this argument has to land in the list m_scriptState refers to,
    // because RestoreState hands that list back.
    dsDATA argument = m_scriptState;
    RaiseFarmEvent(entity, iaMEMBER_ON_FARM_SAVE_STATE, &argument);
}

void FARM_SEED::RestoreState(entENTITY* entity)
{
    // Only 0 stops here. A negative size means nothing was stored yet, and such an entity still
    // gets its restore event.
    if (m_savedSize == 0)
        return;
    if (!m_blob.empty()) {
        // The blob has two forms that are not interchangeable: stream bits from
        // SetStateFromStream, or the chunk file written by SaveState.
        if (m_blobIsStream) {
            ds::BIT_STREAM stream(m_blob.data(), static_cast<uint32_t>(m_blob.size()));
            entity->ReadStream(stream);
        } else {
            // The reader gets its own copy: a load never reaches past it.
            std::vector<uint8_t> bytes = m_blob;
            fioFILE_MEM file;
            if (file.OpenBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), fioFLAG_READ)) {
                entity->LoadState(&file);
                file.Close();
            }
        }
    }
    // The chosen event tells the script whether it has state of its own to take back: a list with
    // entries is passed along, while an empty or absent one raises the event without arguments.
    const dsVECTOR_PARAM_LIST* list = StateList(m_scriptState);
    if (list && list->Count() > 0) {
        dsDATA argument = m_scriptState;
        RaiseFarmEvent(entity, iaMEMBER_ON_FARM_RESTORE_STATE, &argument);
    } else {
        RaiseFarmEvent(entity, iaMEMBER_ON_FARM_RESTORE, nullptr);
    }
}

void FARM_SEED::SetStateFromStream(ds::BIT_STREAM& stream)
{
    m_blob.clear();
    m_blobIsStream = true;
    const uint32_t position = stream.GetBitPos();
    const uint32_t total = stream.GetCapacity() * 8;
    // Takes whatever is left of the stream. With a capacity of 10 bytes and the position at bit
    // 13, 80 - 13 = 67 bits remain and (67 + 7) / 8 gives 9 bytes. At the end of the stream the
    // blob stays empty and the size becomes 0.
    if (position < total) {
        const uint32_t bits = total - position;
        m_blob.assign((bits + 7) / 8, 0);
        stream.ReadBits(m_blob.data(), bits);
    }
    m_savedSize = static_cast<int32_t>(m_blob.size());
}

bool mpFarmSeedCreating() { return gCreating; }

namespace {

// Gives null both for an unknown id and for a farm entry that is not a FARM_SEED.
FARM_SEED* FarmSeedOfNetId(int32_t id) { return dynamic_cast<FARM_SEED*>(entFarmFindByNetId(id)); }

// The world registry's way to the seeds (mp/mp_entity_id.h).
bool FarmSeedCreateFor(int32_t id)
{
    FARM_SEED* seed = FarmSeedOfNetId(id);
    return seed && seed->CreateEntity() != nullptr;
}

// Seeds without an id hold -1, so that value is refused before the lookup. The second test keeps
// farm entries of other kinds from being removed.
bool FarmSeedRemoveFor(int32_t id) { return id != -1 && FarmSeedOfNetId(id) && entFarmRemoveByNetId(id); }

FARM_SEED* FarmSeedDetachFor(int32_t id)
{
    FARM_SEED* seed = FarmSeedOfNetId(id);
    if (seed) {
        // The seed stays in existence but can no longer be found by its old id, and CreateEntity
        // makes nothing from it while it is disabled.
        seed->SetNetId(-1);
        seed->SetDisabled(true);
    }
    return seed;
}

}   // namespace

bool mpFarmSeedRegister()
{
    entFarmSetSeeds(&gSeeds);
    mpFARM_SEED_HOOKS hooks;
    hooks.createFromSeed = &FarmSeedCreateFor;
    hooks.removeSeed = &FarmSeedRemoveFor;
    hooks.detachSeed = &FarmSeedDetachFor;
    mpENTITY_MAP::SetFarmSeedHooks(hooks);
    mpFarmWorldInstall();
    // Called for its effect: the first call constructs the interface object.
    mpFarmSyncInterface();
    mpFarmUpdateInstall();
    return true;
}

// --- MP_FARM_CREATE_REC ------------------------------------------------------------------------

namespace {

// Write and Read both use this key, so they reach the same packer; it is computed once, on first
// use.
dsSTRID StrKey()
{
    static const dsSTRID key = mp::PackerKey("MP_FARM_CREATE_REC::str", kSourceFile);
    return key;
}

class FARM_CREATE_TYPE final : public dsRECORD_TYPE<MP_FARM_CREATE_REC> {
public:
    const char* GetTypeName() const override { return "__MP_DATA_WRAPPER__"; }
    void ToText(dsSTRING& out, const void* value) const override { out = Record(value)->str; }
};

dsIMMORTAL<FARM_CREATE_TYPE> gFarmCreateType;

}   // namespace

void MP_FARM_CREATE_REC::Write(ds::BIT_STREAM& stream) const { mp::PACKER_REGISTRY::Pack(StrKey(), stream, str); }

bool MP_FARM_CREATE_REC::Read(ds::BIT_STREAM& stream)
{
    return mp::PACKER_REGISTRY::Unpack(StrKey(), stream, str) && !stream.IsOverflow();
}

const dsDATA_TYPE& mpGetFarmCreateRecType()
{
    // The static makes the index be assigned once, on the first call. Code that took
    // gFarmCreateType directly would miss that step.
    static const int index = dsAssignTypeIndex(gFarmCreateType.object);
    (void)index;
    return gFarmCreateType.object;
}

void mpFarmOnCreateMessage(const MP_FARM_CREATE_REC& record)
{
    // On a machine without a farm the request is dropped.
    if (entFARM* farm = entFarmGet())
        farm->Create(record.str.CStr());
}

// --- FARM_SYNC ---------------------------------------------------------------------------------

namespace {

// "MP_FARM_CREATE": the record from the payload's bytes, then the farm's
// Create.
class FARM_CREATE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        // A message is ignored when this machine has no farm or the payload is empty; a record
        // that does not read completely is dropped further down.
        if (!iface.FindTarget(payload) || payload.record.Count() == 0)
            return;
        ds::BIT_STREAM reader(payload.record.Data(), uint32_t(payload.record.Count()));
        MP_FARM_CREATE_REC record;
        if (record.Read(reader))
            mpFarmOnCreateMessage(record);
    }
};

class FARM_INTERFACE final : public mpSYNC_INTERFACE {
public:
    FARM_INTERFACE() : mpSYNC_INTERFACE("FARM_SYNC") {}

    int PreparePayload(void*, mpPAYLOAD& payload) override
    {
        // Each machine resolves the target to its own farm, so the payload names no object and
        // FindTarget does not look at it.
        payload.contextType = mpCONTEXT_TYPE::STATIC;
        return 0;
    }
    // The machine's one target: the farm, null without one.
    void* FindTarget(const mpPAYLOAD&) override { return entFarmGet(); }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::STATIC; }
    void RegisterMessages() override
    {
        // Static because its address is handed to RegisterMessage and has to stay valid after this
        // function returns.
        static FARM_CREATE_HANDLER createHandler;
        RegisterMessage(mpMP_FARM_CREATE, 2, &createHandler, 1, "MP_FARM_CREATE");
    }
};

}   // namespace

mpSYNC_INTERFACE& mpFarmSyncInterface()
{
    static FARM_INTERFACE iface;
    return iface;
}

void mpFarmSendCreate(uint64_t mask, const char* name)
{
    MP_FARM_CREATE_REC record;
    record.str = dsSTRING(name ? name : "");
    // A name too long for this buffer overflows the stream, and then nothing is sent rather than a
    // cut name. A null name is sent as an empty one.
    ds::BIT_STREAM stream(mpPAYLOAD_MAX_RECORD + 16);
    record.Write(stream);
    if (stream.IsOverflow())
        return;
    const mpTARGET target{mpFarmSyncInterface().GetId(), entFarmGet()};
    mpSendInterfaceRecord(mask, target, mpMP_FARM_CREATE, stream.GetData(), stream.GetByteSize());
}
