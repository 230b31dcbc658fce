/*
 * Implements the domain kinds that teleport, end a level, damage and trigger script events, and
 * registers them along with the effect and force field kinds. A description object reads a kind's
 * keys from its config section and binds script members, and the live domain fetches that
 * description through GetClassDesc and a dynamic_cast. Overrides call the base domain first as a
 * rule, then add their own work at level start or on each update while no lock is held. Entity
 * searches have two stages: a coarse collection near the volume, then an exact ContainsPoint test
 * by the caller. Kind registration also gives the damage and trigger kinds class masks of their
 * own, and until then they answer with the general domain mask.
 */
#include "engine/actor/dom_kinds.h"

#include <cstring>

#include "engine/actor/ai_unit_query.h"
#include "engine/actor/brand.h"
#include "engine/actor/dom_system.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_health_link.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/ds/ds_data.h"
#include "engine/level/gs_level.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_object.h"

namespace {

// Sets or clears an option bit of a domain description from a key that is
// present.
void ReadOption(gsDOMAIN_DESC& desc, const psSECTION& section, const char* key, uint32_t bit)
{
    // An absent key leaves the bit as it was, so whatever the base description set stays in force.
    // Only a key that is present can clear it.
    int value = 0;
    if (section.GetBool(key, value))
        desc.SetOptions(value ? (desc.GetOptions() | bit) : (desc.GetOptions() & ~bit));
}

// Copies a name into a fixed field, cut (and logged) when it does not fit.
template <size_t N>
void CopyBounded(char (&field)[N], const char* name, const char* what, const gsDOMAIN& domain)
{
    // The scan stops after N characters, so a length of N means no terminator was found in the
    // space the field has. With N = 8, a name of 7 characters is kept whole and one of 8 is cut to
    // 7.
    const size_t length = strnlen(name, N);
    if (length >= N)
        osLogOutput("dom_reload %s: the %s name \"%.32s...\" is longer than %d characters and is cut",
                    domain.GetName().CStr(), what, name, static_cast<int>(N - 1));
    const size_t kept = length >= N ? N - 1 : length;
    std::memcpy(field, name, kept);
    // The copy above brings no terminator along, and kept is at most N - 1, so this write stays
    // inside the field even after a cut.
    field[kept] = '\0';
}

void NativeReload(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)result;
    (void)caller;
    // A void pointer cannot be the source of a dynamic_cast, so the owner is first taken as the
    // actor base and then tested for the reload kind. An owner of another kind, or null, makes the
    // script call do nothing.
    iaIACTOR* actor = static_cast<iaIACTOR*>(owner);
    if (gsDOMAIN_RELOAD* domain = actor ? dynamic_cast<gsDOMAIN_RELOAD*>(actor) : nullptr)
        domain->Reload();
}

// Instances whose entity may raise domain events.
class EVENT_ENTITY_FILTER : public cdtFILTER {
public:
    EVENT_ENTITY_FILTER() : cdtFILTER(0x100, 0xFFFFFFFFu, cdtTYPE_MASK_ALL) {}
    bool AcceptInstance(objINSTANCE* instance) override
    {
        if (!cdtFILTER::AcceptInstance(instance))
            return false;
        const entENTITY* entity = instance->GetEntity();
        // An instance without an entity is refused here, so the flag test never reads through
        // null.
        return entity && (entity->GetEntityFlags() & gsDOM_EVENT_ENTITY_FLAG) != 0;
    }
};

}   // namespace

int32_t gsDomainCollectEventEntities(const cdtDOMAIN_VOLUME& volume, objINSTANCE** out)
{
    // The filter lives on the stack and is used during this call. The array behind out must have
    // room for gsDOM_COLLECT_CAPACITY pointers, as that is the limit passed on to the collision
    // world.
    EVENT_ENTITY_FILTER filter;
    return gsDomainCollectNear(volume, filter, out);
}

namespace {

// The filter of a damage volume: instances of AI units that are alive.
class LIVE_UNIT_FILTER : public cdtFILTER {
public:
    LIVE_UNIT_FILTER() : cdtFILTER(0x100, 0xFFFFFFFFu, cdtTYPE_MASK_ALL) {}
    bool AcceptInstance(objINSTANCE* instance) override
    {
        if (!cdtFILTER::AcceptInstance(instance))
            return false;
        const entENTITY* entity = instance->GetEntity();
        // The order matters: null is ruled out first, and the dead-unit test is asked only of
        // entities that passed as AI units.
        return entity && aiIsBrain(entity) && !aiIsDeadUnit(entity);
    }
};

}   // namespace

int32_t gsDomainCollectNear(const cdtDOMAIN_VOLUME& volume, cdtFILTER& filter, objINSTANCE** out)
{
    m3dBOX box;
    volume.WorldBounds(box);
    // For an aligned volume the world bounds serve directly as the search box. Otherwise a sphere
    // is used, and it reaches beyond the box, so callers must still test each position against the
    // volume.
    if (volume.aligned)
        return cdtWORLD::CollectInBox(box, &filter, out, gsDOM_COLLECT_CAPACITY);
    const m3dV centre = {(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                         (box.min.z + box.max.z) * 0.5f};
    const m3dV diagonal = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
    // A segment whose two ends coincide is a point, so the radius turns the query into a sphere.
    // Half the diagonal is the smallest radius that takes in every corner: a box of 2 by 4 by 4
    // has a diagonal of 6 and gives a radius of 3.
    return cdtWORLD::CollectOnSegment(centre, centre, diagonal.Length() * 0.5f, &filter, out, gsDOM_COLLECT_CAPACITY,
                                      true, false);
}

// --- dom_tpt --------------------------------------------------------------------------------

void gsDOMAIN_TPT_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    gsDOMAIN_DESC::DeclareFields(section, context);
    psSECTION teleport;
    // Without the section the anchor name stays empty, and the level start handler then skips its
    // search.
    if (!section.ReadSection("teleport", teleport) || teleport.IsNull())
        return;
    ReadOption(*this, teleport, "isDelayed", gsDOM_KIND_OPTION);
    teleport.GetString("nameAnchor", m_anchorName);
}

int gsDOMAIN_TPT::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    const int answer = gsDOMAIN::DefaultMessage(id, data, sender);
    if (id == iaMSG_LEVEL_STARTED) {
        const auto* desc = dynamic_cast<const gsDOMAIN_TPT_DESC*>(GetClassDesc());
        objSCENE* scene = objGetScene();
        // The search needs the right description, a scene and a non-empty name. If one is missing,
        // or no instance is found, m_anchor is not written.
        objINSTANCE* anchor = desc && scene && !desc->GetAnchorName().IsEmpty()
                                  ? scene->FindInstance(desc->GetAnchorName().CStr())
                                  : nullptr;
        if (anchor)
            anchor->GetMatrix(m_anchor);
    }
    return answer;
}

// --- dom_reload -----------------------------------------------------------------------------

void gsDOMAIN_RELOAD_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    gsDOMAIN_DESC::DeclareFields(section, context);
    // Binding comes before the section check, so a class with no "reload" section still offers
    // Reload() to scripts.
    RegisterScriptMethods();
    psSECTION reload;
    if (!section.ReadSection("reload", reload) || reload.IsNull())
        return;
    ReadOption(*this, reload, "isMapComplete", gsDOM_KIND_OPTION);
    reload.GetString("nameAnchor", m_anchorName);
    reload.GetString("nameScene", m_sceneName);
}

bool gsDOMAIN_RELOAD_DESC::RegisterScriptMethods()
{
    if (!gsDOMAIN_DESC::RegisterScriptMethods())
        return false;
    // DeclareFields calls this on each run, so the flag keeps a second run from building the class
    // and adding the method again.
    if (m_reloadBound)
        return true;
    m_reloadBound = 1;
    // A class of its own: the domain's class is shared by every domain kind.
    BuildClass(false, true);
    return GetClass().AddCbFunc("Reload()", &NativeReload, "dom_reload", &m_reloadIndex).IsOk();
}

gsDOMAIN_RELOAD::~gsDOMAIN_RELOAD() { DropExitVolume(); }

void gsDOMAIN_RELOAD::DropExitVolume()
{
    // Deleting null does nothing, and the pointer is cleared at once. So iaMSG_TERM followed by
    // the destructor frees the volume a single time, and a volume already handed to the level
    // control is not touched.
    delete m_exitVolume;
    m_exitVolume = nullptr;
}

int gsDOMAIN_RELOAD::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    // The volume is released before the base domain handles its own termination.
    if (id == iaMSG_TERM)
        DropExitVolume();
    const int answer = gsDOMAIN::DefaultMessage(id, data, sender);
    // The check on m_exitVolume keeps a repeated level start from replacing, and so leaking, a
    // volume this domain still owns.
    if (id == iaMSG_LEVEL_STARTED && !m_exitVolume) {
        m3dOBJECT* node = GetVolume().sourceObject;
        // A node without a child gives no exit volume, and the level change record then carries
        // null.
        if (node && node->firstChild) {
            auto* exit = new cdtDOMAIN_VOLUME();
            exit->sourceObject = node->firstChild;
            exit->defaultHeight = GetVolume().defaultHeight;
            exit->Build();
            // The source node is set just for Build. Clearing it leaves the volume, which may pass
            // to the level control, with no pointer to a node of this domain.
            exit->sourceObject = nullptr;
            m_exitVolume = exit;
        }
    }
    return answer;
}

void gsDOMAIN_RELOAD::UpdateVolumes()
{
    gsDOMAIN::UpdateVolumes();
    // This holds on every update while someone stays inside. The state bit tested in Reload is
    // what keeps the request from being repeated.
    if (GetLockCount() <= 0 && IsAnyoneInside())
        Reload();
}

void gsDOMAIN_RELOAD::Reload()
{
    // Locks and occupancy are checked in UpdateVolumes and not here, so a script calling Reload()
    // can end the level while the domain is locked or empty.
    if (gsFRAME_STATE::TestMode(gsMODE_CINEMATIC) || (GetState() & gsDOM_KIND_STATE))
        return;
    const auto* desc = dynamic_cast<const gsDOMAIN_RELOAD_DESC*>(GetClassDesc());
    // Both pointers refer to text held by the description, or to a literal when there is none, so
    // they are copied into the record's own fields below.
    const char* scene = desc ? desc->GetSceneName().CStr() : "";
    const char* anchor = desc ? desc->GetAnchorName().CStr() : "";
    // Static storage keeps the address given to the listeners and to the message queue valid after
    // this function returns. All domains of this kind share the one record.
    static gsLEVEL_CHANGE_REC record;
    // Resetting first keeps a flag from an earlier request, such as mapComplete, from appearing
    // beside newLevel in this one.
    record = gsLEVEL_CHANGE_REC();
    // A scene name that matches no level group is replaced by "menu.lg", so the record does not
    // name a missing group.
    CopyBounded(record.sceneName, gsLevelGroupExists(scene) ? scene : "menu.lg", "scene", *this);
    CopyBounded(record.anchorName, anchor, "anchor", *this);
    record.exitVolume = m_exitVolume;
    if (IsMapComplete()) {
        record.mapComplete = 1;
        // Leaving here sends no message and sets no state bit, so the domain keeps its exit volume
        // and can make the request again once the level-end state is over.
        if (apTestState(APP_LEVEL_END))
            return;
    } else {
        record.newLevel = 1;
    }

    iaMANAGER& manager = iaMANAGER::Get();
    // Listeners are told while the domain still owns the exit volume in the record. Ownership
    // moves only after the message below has been queued.
    manager.NotifyListeners(gsMSG_LEVEL_EXIT, reinterpret_cast<intptr_t>(&record), this);
    iaOBJECT* control = gsGetLevelControlActor();
    if (control && !(control->GetFlags() & iaFLAG_TERM_QUEUED)) {
        iaQueueMessage(control, gsMSG_LEVEL_CHANGE, &record, this);
        // The level control owns the exit volume from here on.
        m_exitVolume = nullptr;
    }
    // Set whether or not a level control took the message, so with none present the request is
    // still not repeated.
    SetStateFlags(gsDOM_KIND_STATE);
}

// --- dom_kill -------------------------------------------------------------------------------

dsCLASS_MASK& gsDOMAIN_KILL_DESC::ClassMask()
{
    // A local static is built on first use, so the mask exists however early it is asked for. It
    // stays empty until gsDomainKindsRegister fills it.
    static dsCLASS_MASK mask;
    return mask;
}

void gsDOMAIN_KILL_DESC::GetClassMask(dsCLASS_MASK& out) const
{
    out = ClassMask().IsEmpty() ? gsDOMAIN_DESC::ClassMask() : ClassMask();
}

void gsDOMAIN_KILL_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    gsDOMAIN_DESC::DeclareFields(section, context);
    psSECTION kill;
    if (section.ReadSection("DOM_KILL", kill) && !kill.IsNull()) {
        int value = 0;
        if (kill.GetBool("isNoPlr", value))
            m_killFlags = value ? (m_killFlags | gsDOM_KILL_NO_PLAYER) : (m_killFlags & ~gsDOM_KILL_NO_PLAYER);
        if (kill.GetBool("isNoAI", value))
            m_killFlags = value ? (m_killFlags | gsDOM_KILL_NO_AI) : (m_killFlags & ~gsDOM_KILL_NO_AI);
        psARRAY damages;
        if (kill.ReadArray("damage", damages)) {
            // A "damage" array that is present replaces the records held so far; an absent one
            // leaves them. An empty array ends with no records and so gets the default below.
            m_damages.Clear();
            for (int i = 0; i < damages.Count(); ++i) {
                const psSECTION element = damages.GetSection(i);
                if (element.IsNull())
                    continue;
                // GetString overwrites this when dmgType is present, so a record without the key
                // deals "instant" damage. The default record below has an empty type name instead.
                dsSTRING typeName("instant");
                element.GetString("dmgType", typeName);
                m_damages.Push(gsDOM_KILL_DAMAGE{typeName, element.GetFloatDef("amount", 0.0f)});
            }
        }
    }
    // Guarantees at least one record, so a class that lists no damage still hurts. At 5000 per
    // second, a frame of 0.02 seconds deals 100.
    if (m_damages.IsEmpty())
        m_damages.Push(gsDOM_KILL_DAMAGE{dsSTRING(), gsDOM_KILL_DEFAULT_AMOUNT});
}

uint32_t gsDOMAIN_KILL::GetKillFlags() const
{
    const auto* desc = dynamic_cast<const gsDOMAIN_KILL_DESC*>(GetClassDesc());
    // Without a matching description no flag is set, which means that neither AI units nor players
    // are exempt.
    return desc ? desc->GetKillFlags() : 0;
}

bool gsDOMAIN_KILL::UsesActivationGrid() const { return (GetKillFlags() & gsDOM_KILL_NO_AI) != 0; }

int gsDOMAIN_KILL::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    const int answer = gsDOMAIN::DefaultMessage(id, data, sender);
    if (id == iaMSG_LEVEL_STARTED) {
        // A factor set through SetFactor before level start is lost here.
        m_factor = 1.0f;
        // The isNoPlr flag is turned into a state bit once, at level start. Update tests the bit
        // and not the flag, so changing the bit later switches player damage on or off.
        if (GetKillFlags() & gsDOM_KILL_NO_PLAYER)
            ClearStateFlags(gsDOM_KIND_STATE);
        else
            SetStateFlags(gsDOM_KIND_STATE);
    }
    return answer;
}

void gsDOMAIN_KILL::Update()
{
    gsDOMAIN::Update();
    // The base update above runs even when locked; only the damage is held back.
    if (GetLockCount() > 0)
        return;
    if (!(GetKillFlags() & gsDOM_KILL_NO_AI)) {
        LIVE_UNIT_FILTER filter;
        objINSTANCE* found[gsDOM_COLLECT_CAPACITY];
        // The result may include units near the volume but outside it, so each goes through
        // DamageIfInside.
        const int32_t count = gsDomainCollectNear(GetVolume(), filter, found);
        for (int32_t i = 0; i < count; ++i)
            if (entENTITY* unit = found[i]->GetEntity())
                DamageIfInside(unit);
    }
    if (!(GetState() & gsDOM_KIND_STATE))
        return;
    // Players come from the player list and not from the collision query, so the live-unit filter
    // has no say over them.
    const gsPLAYER_LIST& players = gsGetPlayerList();
    for (int32_t i = 0; i < players.GetCount(); ++i) {
        const gsPLAYER* player = players.GetPlayer(i);
        auto* entity = player ? dynamic_cast<entENTITY*>(player->entity) : nullptr;
        if (!entity)
            continue;
        // Players whose health is down are skipped, so they take no further damage while they lie
        // inside.
        if (iaIsHealthDown(entity))
            continue;
        DamageIfInside(entity);
    }
}

void gsDOMAIN_KILL::DamageIfInside(entENTITY* entity)
{
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    if (!instance)
        return;
    m3dV point;
    // The test uses a single point, the instance position. An entity whose body reaches into the
    // volume is not hit while that point is outside.
    instance->GetPos(point);
    if (GetVolume().ContainsPoint(point, nullptr))
        ApplyDamage(entity);
}

void gsDOMAIN_KILL::ApplyDamage(entENTITY* entity)
{
    const auto* desc = dynamic_cast<const gsDOMAIN_KILL_DESC*>(GetClassDesc());
    if (!desc)
        return;
    // Amounts are per second, so scaling by frame time makes the total independent of frame rate.
    // With an amount of 50, a frame of 0.02 seconds and a factor of 1, each frame deals 1.
    const float share = gsFRAME_STATE::GetFrameTime() * m_factor;
    const m3dV up{0.0f, 1.0f, 0.0f};
    for (const gsDOM_KILL_DAMAGE& damage : desc->GetDamages())
        iaDealDamage(entity, damage.typeName.CStr(), damage.amount * share, up);
}

// --- dom_event ------------------------------------------------------------------------------

dsCLASS_MASK& gsDOMAIN_EVENT_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

void gsDOMAIN_EVENT_DESC::GetClassMask(dsCLASS_MASK& out) const
{
    out = ClassMask().IsEmpty() ? gsDOMAIN_DESC::ClassMask() : ClassMask();
}

bool gsDOMAIN_EVENT_DESC::RegisterScriptMethods()
{
    if (!gsDOMAIN_DESC::RegisterScriptMethods())
        return false;
    if (m_eventBound)
        return true;
    m_eventBound = 1;
    // A class of its own: the domain's class is shared by every domain kind.
    BuildClass(false, true);
    const sslCLASS_REF cls = GetClass();
    // The order must match gsDOM_EVENT_MEMBER, because the index stored at position i is later
    // looked up by that enum value. Swapping the two strings would fire OnOut on entry.
    const char* const signatures[gsDOM_EVENT_MEMBER_COUNT] = {
        "OnIn(nameCls : string = \"\", nameInst : string = \"\", ent : object = null)",
        "OnOut(nameCls : string = \"\", nameInst : string = \"\", ent : object = null)"};
    for (int i = 0; i < gsDOM_EVENT_MEMBER_COUNT; ++i)
        if (!cls.AddEvent(signatures[i], 0, "dom_event", &m_members[i]).IsOk())
            return false;
    return true;
}

void gsDOMAIN_EVENT::CallEvent(gsDOM_EVENT_MEMBER member, entENTITY* entity)
{
    const auto* desc = dynamic_cast<const gsDOMAIN_EVENT_DESC*>(GetClassDesc());
    const int index = desc ? desc->GetEventMemberIndex(member) : -1;
    // A member that was never bound keeps the index -1, and a domain may have no script object. In
    // either case the event is dropped.
    if (index < 0 || !GetSslObj())
        return;
    objINSTANCE* instance = entity->GetInstance();
    // The three values follow the parameter order of the signatures: template name, instance name,
    // entity object. An entity without an instance sends two empty strings. The entity itself must
    // not be null.
    dsDATA arguments[3];
    arguments[0].AssignString(instance ? instance->GetTemplateName() : dsSTRING());
    arguments[1].AssignString(instance ? instance->GetName() : dsSTRING());
    dsDataFromObjectRef(arguments[2], entity->GetSslObj());
    GetSslObj().HandleEvent(index, 3, arguments);
}

void gsDOMAIN_EVENT::Update()
{
    gsDOMAIN::Update();
    // Returning before the swap keeps the last list intact. An entity that leaves during a lock is
    // reported by OnOut on the first unlocked update, and one that leaves and returns during it
    // causes no event.
    if (GetLockCount() > 0)
        return;
    objINSTANCE* found[gsDOM_COLLECT_CAPACITY];
    const int32_t count = gsDomainCollectEventEntities(GetVolume(), found);

    // After the swap m_before holds who was inside last time, and m_now is refilled from scratch.
    // With A and B before and B and C found now, B is struck off, C gets OnIn, and A is left over
    // and gets OnOut.
    std::swap(m_now, m_before);
    m_now.Clear();
    for (int32_t i = 0; i < count; ++i) {
        entENTITY* entity = found[i]->GetEntity();
        if (!entity)
            continue;
        m3dV point;
        found[i]->GetPos(point);
        if (!GetVolume().ContainsPoint(point, nullptr))
            continue;
        bool wasInside = false;
        // Walking from the end means that an erase shifts only entries already visited, so none is
        // skipped.
        for (int32_t k = m_before.Count() - 1; k >= 0; --k) {
            if (m_before[k].Get() == entity) {
                m_before.Erase(k);
                wasInside = true;
            }
        }
        if (!wasInside)
            CallEvent(gsDOM_EVENT_MEMBER_ON_IN, entity);
        m_now.Push(dsWEAK_REF<entENTITY>(entity));
    }
    // Whatever is still listed was not found inside this time. An entity that no longer exists
    // gives null from its weak reference, so it gets no OnOut.
    for (const dsWEAK_REF<entENTITY>& gone : m_before)
        if (entENTITY* entity = gone.Get())
            CallEvent(gsDOM_EVENT_MEMBER_ON_OUT, entity);
    // Leaves an empty list for the next swap to hand to m_now.
    m_before.Clear();
}

// --- registration ---------------------------------------------------------------------------

bool gsDomainKindsRegister()
{
    bool ok = domRegisterSystemClass("dom_tpt", "domain", "tpt",
                                     gsDomainKindFactories<gsDOMAIN_TPT_DESC, gsDOMAIN_TPT>()) != nullptr;
    // The registration stands to the left of && ok, so it runs even after an earlier one failed.
    // With the operands reversed, one failure would stop all later kinds from being registered.
    ok = domRegisterSystemClass("dom_reload", "domain", "reload",
                                gsDomainKindFactories<gsDOMAIN_RELOAD_DESC, gsDOMAIN_RELOAD>()) != nullptr &&
         ok;
    ok = domRegisterSystemClass("dom_ffield", "domain", "force_field",
                                gsDomainKindFactories<gsDOMAIN_FFIELD_DESC, gsDOMAIN_FFIELD>()) != nullptr &&
         ok;
    ok = domRegisterSystemClass("dom_kill", "domain", "kill",
                                gsDomainKindFactories<gsDOMAIN_KILL_DESC, gsDOMAIN_KILL>()) != nullptr &&
         ok;
    ok = domRegisterSystemClass("dom_sfx", "domain", "sfx", gsDomainKindFactories<gsDOMAIN_SFX_DESC, gsDOMAIN_SFX>()) !=
             nullptr &&
         ok;
    ok = domRegisterSystemClass("dom_event", "domain", "dom_event",
                                gsDomainKindFactories<gsDOMAIN_EVENT_DESC, gsDOMAIN_EVENT>()) != nullptr &&
         ok;
    if (BRAND_KIND* brand = iaGetActorBrand()) {
        // Masks are assigned only while empty, so a second call keeps the existing ones. Without
        // an actor brand they stay empty, and GetClassMask goes on returning the general domain
        // mask.
        if (gsDOMAIN_KILL_DESC::ClassMask().IsEmpty())
            brand->AssignMask(gsDOMAIN_KILL_DESC::ClassMask(), &gsDOMAIN_DESC::ClassMask());
        if (gsDOMAIN_EVENT_DESC::ClassMask().IsEmpty())
            brand->AssignMask(gsDOMAIN_EVENT_DESC::ClassMask(), &gsDOMAIN_DESC::ClassMask());
    }
    return ok;
}
