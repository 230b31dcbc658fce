/*
 * Tracks one attached item against two radii around an anchor, then follows it as a released item,
 * and tells the spawner's script object of each change. Scripts enter through SpawnerAttachEntity,
 * which leads to AttachEntity; Update moves the item from m_attached to m_released, and
 * IsItemAtRest judges it there. RegisterScriptMethods ties the binding indices that Raise uses to
 * reach the script. An event may call straight back into AttachEntity, so state is changed before
 * the event is raised and read again after it.
 */
#include "game/fx/dro_spawner.h"

#include <cstddef>

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_native.h"
#include "engine/ds/ds_strid.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "game/gravity/dro_prop_gravity_base.h"

namespace {

droSPAWNER* SpawnerOf(const sslOBJ_REF& self)
{
    void* native = self.IsNull() ? nullptr : self.GetNative();
    // The native pointer is untyped and must be taken as iaIACTOR before any other cast. The
    // dynamic_cast then gives null for an actor that is not a spawner.
    return native ? dynamic_cast<droSPAWNER*>(static_cast<iaIACTOR*>(native)) : nullptr;
}

void SpawnerAttachEntity(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    droSPAWNER* spawner = SpawnerOf(self);
    if (!spawner)
        return;
    if (count < 1 || !arguments) {
        ds_data_call::ReportMissingArguments(1);
        return;
    }
    sslOBJ_REF item;
    // An argument that is no object, or a null one, leaves the present item attached.
    if (!sslDataToObjRef(arguments[0], item).IsOk() || item.IsNull())
        return;
    void* native = item.GetNative();
    spawner->AttachEntity(native ? dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(native)) : nullptr);
}

void FillSpawnerNatives(sslNATIVE_LIST& list)
{
    // Each entry is tied to its slot in droSPAWNER_BINDINGS by byte offset, so a new event needs
    // both a field there and a line here. Only AttachEntity has native functions; the five events
    // pass null for them because the script supplies their bodies.
    sslAddNative(list, &SpawnerAttachEntity, &SpawnerAttachEntity, offsetof(droSPAWNER_BINDINGS, attachEntity),
                 "AttachEntity(ent : object)");
    sslAddNative(list, nullptr, nullptr, offsetof(droSPAWNER_BINDINGS, onLeaveInner), "OnLeaveInner(ent : object)");
    sslAddNative(list, nullptr, nullptr, offsetof(droSPAWNER_BINDINGS, onLeaveOuter), "OnLeaveOuter(ent : object)");
    sslAddNative(list, nullptr, nullptr, offsetof(droSPAWNER_BINDINGS, onStartRest), "OnStartRest(ent : object)");
    sslAddNative(list, nullptr, nullptr, offsetof(droSPAWNER_BINDINGS, onStopRest), "OnStopRest(ent : object)");
    sslAddNative(list, nullptr, nullptr, offsetof(droSPAWNER_BINDINGS, onItemsLimit), "OnItemsLimit(ent : object)");
}

// constinit makes the list ready before any dynamic initialiser runs.
constinit sslNATIVE_LIST gSpawnerNatives{&FillSpawnerNatives};

bool SpawnerBodyStill(const physBODY& body)
{
    m3dV linear;
    m3dV angular;
    body.GetLinearVelocity(linear);
    body.GetAngularVelocity(angular);
    // Squared lengths are compared to spare the square roots, so the limit here is 1e-12.
    const float limitSq = droSPAWNER_REST_SPEED * droSPAWNER_REST_SPEED;
    return linear.LengthSq() < limitSq && angular.LengthSq() < limitSq;
}

}   // namespace

// --- droSPAWNER_DESC -----------------------------------------------------------------------

bool droSPAWNER_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    anchorObj = section.GetStringDef("anchorObj", anchorObj);
    section.GetFloat("innerRadius", innerRadius);
    section.GetFloat("outerRadius", outerRadius);
    // The limit is read into a local and copied only on success, so a missing key keeps the value
    // already held.
    int limit = itemsLimit;
    if (section.GetInt("itemsLimit", limit))
        itemsLimit = limit;
    return true;
}

bool droSPAWNER_DESC::RegisterScriptMethods()
{
    if (!entity::RegisterScriptMethods())
        return false;
    if (m_nativesBound)
        return true;
    // Marked before the work, so the binding is attempted once for each description.
    m_nativesBound = 1;
    BuildClass(false, true);
    const sslCLASS_REF cls = GetClass();
    if (cls.IsNull())
        return false;
    return sslRegisterNativeList(gSpawnerNatives, &bindings, sizeof bindings, cls, true) != 0;
}

// --- droSPAWNER ----------------------------------------------------------------------------

dsCLASS_MASK droSPAWNER::s_classMask;

// Null when the description is of another class; unlike a set of defaults, this has to be checked
// by each caller.
const droSPAWNER_DESC* droSPAWNER::Keys() const { return dynamic_cast<const droSPAWNER_DESC*>(GetDesc()); }

bool droSPAWNER::Init(intptr_t data)
{
    if (!entENTITY::Init(data))
        return false;
    if (const droSPAWNER_DESC* keys = Keys()) {
        // Squared once at Init, so later changes to the keys have no effect on this spawner. With
        // the default radii 1 and -1 both squares are 1, and an item leaves both areas in the same
        // frame.
        m_innerSq = keys->innerRadius * keys->innerRadius;
        m_outerSq = keys->outerRadius * keys->outerRadius;
    }
    ResolveAnchor();
    return true;
}

void droSPAWNER::ResolveAnchor()
{
    objINSTANCE* instance = GetInstance();
    // Without an instance the anchor stays unset, and Update tries again each frame until it is
    // resolved.
    if (!instance)
        return;
    const droSPAWNER_DESC* keys = Keys();
    if (keys && !keys->anchorObj.IsEmpty())
        m_anchor.SetByNodeName(instance, keys->anchorObj.CStr());
    else
        m_anchor.SetObject(instance);
}

void droSPAWNER::Raise(int32_t index, entENTITY* item)
{
    if (index < 0)
        return;
    const sslOBJ_REF self = GetSslObj();
    if (self.IsNull())
        return;
    dsDATA argument;
    // A missing item is sent as a null object, so the handler still gets its one argument.
    dsDataFromObjectRef(argument, item ? item->GetSslObj() : sslOBJ_REF());
    self.HandleEvent(index, 1, &argument);
}

void droSPAWNER::AttachEntity(entENTITY* item)
{
    if (!item)
        return;
    m_attached = dsWEAK_REF<entENTITY>(item);
    item->SetNamedFlag(dsSTRID(droSPAWNER_ITEM_FLAG), true);
    // Both flags are set whatever the item's real distance, so one attached beyond a radius raises
    // the matching event at the next Update.
    m_insideInner = true;
    m_insideOuter = true;
    const droSPAWNER_DESC* keys = Keys();
    // With a limit of 3 and three items released, this attach drops the oldest and leaves two,
    // which makes room for the new item when it is released in turn.
    if (!keys || keys->itemsLimit <= 0 || m_released.Count() < keys->itemsLimit)
        return;
    // Taken out before the event: the script may attach or release again.
    dsWEAK_REF<entENTITY> oldest = m_released[0].item;
    m_released.Erase(0);
    Raise(keys->bindings.onItemsLimit, oldest.Get());
}

bool droSPAWNER::IsItemAtRest(entENTITY* item)
{
    objINSTANCE* instance = item ? item->GetInstance() : nullptr;
    physBODY_SET* set = instance ? physGetBodySet(instance) : nullptr;
    // A null item, one without an instance and one without physics bodies all end up here and
    // count as resting.
    if (!set)
        return true;
    bool awake = false;
    for (int32_t i = 0; i < set->Count(); ++i) {
        const physBODY* body = set->At(i);
        awake = awake || (body && body->IsActive());
    }
    if (!awake)
        return true;
    // Awake bodies rest only when the gravity code holds nothing back for
    // them and they no longer move.
    propGRAVITY* gravity = droFindGravityProperty(item);
    // An awake item without a gravity property is never at rest, however slowly it moves; it has
    // to fall asleep first.
    if (!gravity || gravity->HasPendingMaster())
        return false;
    for (int32_t i = 0; i < set->Count(); ++i) {
        const physBODY* body = set->At(i);
        // Sleeping bodies are skipped, so one awake and moving body is enough to keep the whole
        // item from resting.
        if (body && body->IsActive() && !SpawnerBodyStill(*body))
            return false;
    }
    return true;
}

void droSPAWNER::Update()
{
    entENTITY::Update();
    const droSPAWNER_DESC* keys = Keys();
    if (!keys)
        return;
    if (m_anchor.GetKind() == gsOBJ_PATH::KIND_NONE)
        ResolveAnchor();
    m3dV anchor{0.0f, 0.0f, 0.0f};
    m_anchor.GetPosition(anchor);

    entENTITY* attached = m_attached.Get();
    objINSTANCE* instance = attached ? attached->GetInstance() : nullptr;
    // An attached item that is alive but has no instance matches neither branch: it stays attached
    // and raises nothing until it has one.
    if (attached && instance) {
        m3dV at;
        instance->GetPos(at);
        const float distanceSq = (at - anchor).LengthSq();
        // The flag makes this fire once an attachment, and coming back inside does not set it
        // again. With radii 2 and 5, an item that jumps to distance 6 has a squared distance of
        // 36, above both 4 and 25, and raises both events in this frame.
        if (m_insideInner && distanceSq > m_innerSq) {
            m_insideInner = false;
            Raise(keys->bindings.onLeaveInner, attached);
        }
        // The script may have attached another item meanwhile.
        if (m_attached.Get() == attached && m_insideOuter && distanceSq > m_outerSq) {
            m_insideOuter = false;
            // Cleared before the event, so an item that the script attaches in its handler is not
            // wiped out afterwards. The released entry starts as not resting, so an item already
            // still when it leaves can raise OnStartRest in the loop below during the same frame.
            m_attached = dsWEAK_REF<entENTITY>();
            m_released.Push(RELEASED{dsWEAK_REF<entENTITY>(attached), false});
            Raise(keys->bindings.onLeaveOuter, attached);
        }
    } else if (!attached && m_insideOuter) {
        m_insideOuter = false;
        m_insideInner = false;
        Raise(keys->bindings.onLeaveOuter, nullptr);
    }

    // Events may attach items, so the list is walked by index and each
    // entry read again after an event.
    for (int32_t i = 0; i < m_released.Count();) {
        entENTITY* item = m_released[i].item.Get();
        if (!item) {
            m_released.Erase(i);
            // The index stays put, since the next entry has moved into this place.
            continue;
        }
        const bool rest = !item->GetInstance() || IsItemAtRest(item);
        // Only a change of state raises an event, and the new state is stored first so that it is
        // already in place when the script runs.
        if (rest != m_released[i].resting) {
            m_released[i].resting = rest;
            Raise(rest ? keys->bindings.onStartRest : keys->bindings.onStopRest, item);
        }
        ++i;
    }
}

// --- registration --------------------------------------------------------------------------

bool droRegisterSpawner()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return true;
    // The "entity" class has to exist before a class can be registered under it.
    if (!entRegisterEntityClasses())
        return false;
    if (!brand->FindDesc(droSPAWNER_CLASS))
        BrandRegisterKindClass(brand, droSPAWNER_CLASS, "entity", &BrandCreateDesc<droSPAWNER_DESC>,
                               &BrandCopyDesc<droSPAWNER_DESC>, &iaCreateActorObject<droSPAWNER>,
                               droSPAWNER::s_classMask, &entity::ClassMask());
    // The final lookup is the result, so a registration that did not take shows as false.
    return brand->FindDesc(droSPAWNER_CLASS) != nullptr;
}
