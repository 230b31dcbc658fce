/*
 * Implements visibility domains: volumes that list the static objects, instances and other domains
 * belonging to them. The description reads flags and link names from the script and binds four
 * script methods; the domain builds its lists from these once its volume exists. Later script
 * calls and camera crossings change only counts and flags, and mark the visSYSTEM dirty instead of
 * rebuilding lists. Activators, instances and links are held as plain pointers, so DropEntity has
 * to run while an entity is going away.
 */
#include "engine/env/vis_domain.h"

#include <algorithm>

#include "engine/actor/ia_actor.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/ds/ds_string.h"
#include "engine/env/vis_system.h"
#include "engine/level/dom_domain_query.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_object.h"

namespace {

// Application state of the entity farm while it restores entities: an
// instance is then tested by its reference point, its collision parts may
// not be placed yet.
constexpr uint32_t kFarmRestoring = 0x4000000u | 0x10000000u;
// The links read at most (the keys stop at the first gap long before).
constexpr int32_t kMaxLinks = 1024;
// Room an instance list starts with.
constexpr int32_t kInstanceRoom = 32;

// A void pointer must be cast back to the very type it was stored as, so the owner has to be given
// as an iaIACTOR*. An actor that is no visDOMAIN yields null, and the native methods then do
// nothing.
visDOMAIN* VisDomainOf(void* owner)
{
    return owner ? dynamic_cast<visDOMAIN*>(static_cast<iaIACTOR*>(owner)) : nullptr;
}

// A call without a calling object, or from one with no native side, gives null, which Activate and
// Deactivate ignore.
const iaOBJECT* ActivatorOf(const sslOBJ_REF& caller)
{
    return caller && caller->native ? static_cast<const iaOBJECT*>(static_cast<iaIACTOR*>(caller->native)) : nullptr;
}

// The calling object itself is the activator; the script passes no arguments.
void NativeActivate(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)result;
    if (visDOMAIN* domain = VisDomainOf(owner))
        domain->Activate(ActivatorOf(caller));
}

void NativeDeactivate(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)result;
    if (visDOMAIN* domain = VisDomainOf(owner))
        domain->Deactivate(ActivatorOf(caller));
}

// The caller plays no part here: disabling is a single flag, not a count, so one Enable undoes any
// number of Disable calls.
void NativeEnable(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)result;
    (void)caller;
    if (visDOMAIN* domain = VisDomainOf(owner))
        domain->Enable();
}

void NativeDisable(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)result;
    (void)caller;
    if (visDOMAIN* domain = VisDomainOf(owner))
        domain->Disable();
}

// The volume's object-overlap test as a node filter.
class IN_VOLUME : public objNODE_FILTER {
public:
    // Keeps a reference, so the filter must not outlive the volume; BuildStaticList uses it only
    // as a temporary for one call.
    explicit IN_VOLUME(const cdtDOMAIN_VOLUME& volume) : m_volume(volume) {}
    bool Accept(const m3dOBJECT* node) const override { return m_volume.OverlapsObject(const_cast<m3dOBJECT*>(node)); }

private:
    const cdtDOMAIN_VOLUME& m_volume;
};

}   // namespace

// Used both when an instance is listed and when it is dropped. Its flags must still give the same
// answer at the drop, or DropEntity will not look for it.
bool visIsStayingInstance(const objINSTANCE& instance)
{
    return (instance.GetFlags() & cdtINST_SURFACE_SAMPLE) && !(instance.GetFlags2() & cdtINST2_UPDATE_PVS);
}

// --- the description --------------------------------------------------------------------------

visDOMAIN_DESC::visDOMAIN_DESC() { SetPriority(visDOMAIN_PRIORITY); }

void visDOMAIN_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    gsDOMAIN_DESC::DeclareFields(section, context);
    // Set again after the base has read its fields, so that this priority stands whatever the base
    // did.
    SetPriority(visDOMAIN_PRIORITY);
    RegisterScriptMethods();
    // The defaults go in before the keys are read, so that a key can also clear a bit. Without a
    // "DOM_VIS" section they stand, with no links.
    m_flags |= visDOM_DEFAULT_FLAGS;
    m_links.Clear();
    psSECTION vis;
    if (!section.ReadSection("DOM_VIS", vis) || vis.IsNull())
        return;
    struct KEY {
        const char* name;
        uint32_t bit;
    };
    static constexpr KEY kKeys[] = {{"isUnhideByCamera", visDOM_UNHIDE_BY_CAMERA},
                                    {"isIncludeStat", visDOM_INCLUDE_STAT},
                                    {"isIncludeAnim", visDOM_INCLUDE_ANIM},
                                    {"isIncludeDom", visDOM_INCLUDE_DOM}};
    for (const KEY& key : kKeys) {
        int value = 0;
        // A missing key leaves its bit alone; a given one sets or clears just that bit.
        if (vis.GetBool(key.name, value))
            m_flags = value ? (m_flags | key.bit) : (m_flags & ~key.bit);
    }
    for (int32_t i = 0; i < kMaxLinks; ++i) {
        // The keys run "vis", "vis_1", "vis_2" and so on. With "vis", "vis_1" and "vis_3" given,
        // only the first two are read.
        const dsSTRING key = i == 0 ? dsSTRING("vis") : dsStrFormat("vis_%d", i);
        dsSTRING name;
        if (!vis.GetString(key.CStr(), name))
            break;
        // A longer name is cut, and BuildLinks then looks for the domain under the cut name.
        if (name.Length() > visMAX_LINK_NAME)
            name = dsSTRING(name.CStr(), visMAX_LINK_NAME);
        m_links.Push(dsSTRID(name));
    }
}

bool visDOMAIN_DESC::RegisterScriptMethods()
{
    if (!gsDOMAIN_DESC::RegisterScriptMethods())
        return false;
    // The methods are bound once per description, however often its fields are declared.
    if (m_visBound)
        return true;
    m_visBound = 1;
    BuildClass(false, true);
    const sslCLASS_REF cls = GetClass();
    struct METHOD {
        const char* signature;
        sslCB_FUNC_MEMBER callback;
    };
    static constexpr METHOD kMethods[] = {{"Activate()", &NativeActivate},
                                          {"Deactivate()", &NativeDeactivate},
                                          {"Enable()", &NativeEnable},
                                          {"Disable()", &NativeDisable}};
    for (const METHOD& m : kMethods) {
        int index = -1;
        if (!cls.AddCbFunc(m.signature, m.callback, "dom_vis", &index).IsOk())
            return false;
    }
    return true;
}

// --- the domain -------------------------------------------------------------------------------

uint32_t visDOMAIN::GetDescFlags() const
{
    // A missing description, or one of another class, counts as having the default flags.
    const auto* desc = dynamic_cast<const visDOMAIN_DESC*>(GetClassDesc());
    return desc ? desc->GetFlags() : visDOM_DEFAULT_FLAGS;
}

// Null without a system or with one of another class, so callers must test the result.
visSYSTEM* visDOMAIN::System() const { return dynamic_cast<visSYSTEM*>(GetSystem()); }

void visDOMAIN::MarkSystemDirty() const
{
    if (visSYSTEM* system = System())
        system->MarkDirty();
}

// Active as long as any activator still has a count. If A activates twice and B once the sum is 3;
// after A has deactivated twice it is 1, and the domain stays active.
bool visDOMAIN::IsActivated() const
{
    int32_t sum = 0;
    for (const ACTIVATOR& a : m_activators)
        sum += a.count;
    return sum > 0;
}

void visDOMAIN::Activate(const iaOBJECT* activator)
{
    if (!activator)
        return;
    auto it = std::find_if(m_activators.begin(), m_activators.end(),
                           [activator](const ACTIVATOR& a) { return a.object == activator; });
    // Calls are counted per object, so each Activate needs its own Deactivate. Once
    // visMAX_ACTIVATORS entries are held, a new object is not recorded, while known ones still
    // count up.
    if (it != m_activators.end()) {
        ++it->count;
    } else if (m_activators.Count() < visMAX_ACTIVATORS) {
        m_activators.Push(ACTIVATOR{activator, 1});
    }
    MarkSystemDirty();
}

void visDOMAIN::Deactivate(const iaOBJECT* activator)
{
    if (!activator)
        return;
    // Takes back only the caller's own activations and stops at 0, so a surplus call cannot cancel
    // another object's. An entry at 0 keeps its slot until DropEntity removes it.
    for (ACTIVATOR& a : m_activators)
        if (a.object == activator && a.count > 0)
            --a.count;
    MarkSystemDirty();
}

void visDOMAIN::Enable()
{
    ClearStateFlags(visDOM_DISABLED);
    MarkSystemDirty();
}

void visDOMAIN::Disable()
{
    SetStateFlags(visDOM_DISABLED);
    MarkSystemDirty();
}

void visDOMAIN::ObjectEnter(int32_t index)
{
    gsDOMAIN::ObjectEnter(index);
    // Marks the system only if the domain opens by camera and no activator holds it already; other
    // crossings ask for no update.
    if (!IsActivated() && (GetDescFlags() & visDOM_UNHIDE_BY_CAMERA))
        MarkSystemDirty();
}

void visDOMAIN::ObjectLeave(int32_t index)
{
    gsDOMAIN::ObjectLeave(index);
    if (!IsActivated() && (GetDescFlags() & visDOM_UNHIDE_BY_CAMERA))
        MarkSystemDirty();
}

// Runs when the volume is ready, because the box and both object lists are measured against it.
// Links are looked up by name at this moment, so a linked domain must already be known to the
// system.
void visDOMAIN::OnVolumeBuilt()
{
    GetVolume().WorldBounds(m_box);
    BuildStaticList();
    BuildInstanceList();
    BuildLinks();
}

void visDOMAIN::BuildStaticList()
{
    m_statics.Clear();
    if (!(GetDescFlags() & visDOM_INCLUDE_STAT))
        return;
    visSYSTEM* system = System();
    const int32_t position = system ? system->GetDomainPosition(this) : -1;
    // The tests run in this order for a reason: a position of 0 or more implies a system, and the
    // block must be loaded before its list can be taken. If any step fails, the volume is tested
    // against the objects instead.
    if (position >= 0 && system->LoadPrecomputed() && system->TakePrecomputedStatics(position, m_statics))
        return;
    domCollectVisObjects(IN_VOLUME(GetVolume()), m_statics);
}

bool visDOMAIN::TakesInstance(objINSTANCE* instance) const
{
    // The cheap flag tests come first, so that the volume test runs only for instances that could
    // be listed.
    if (!instance || !(GetDescFlags() & visDOM_INCLUDE_ANIM) || !visIsStayingInstance(*instance))
        return false;
    if (apTestState(kFarmRestoring))
        return GetVolume().ContainsPoint(domInstanceReferencePoint(*instance), nullptr);
    return GetVolume().OverlapsInstance(instance);
}

void visDOMAIN::BuildInstanceList()
{
    m_instances.Clear();
    m_instances.Reserve(kInstanceRoom);
    // Instances carry no persistent ids in this engine: every instance is
    // tested, and precomputed ids have nothing to match.
    visSYSTEM* system = System();
    const int32_t position = system ? system->GetDomainPosition(this) : -1;
    // The list is replaced by an empty one, as nothing will use its ids. With no system the
    // position is -1, so the null pointer is never followed.
    if (domVIS_INDEX_LIST* ids = position >= 0 ? system->GetPrecomputedInstances(position) : nullptr)
        *ids = domVIS_INDEX_LIST();
    if (const objSCENE* scene = objGetScene())
        for (objINSTANCE* instance = scene->NextInstance(nullptr); instance; instance = scene->NextInstance(instance))
            if (TakesInstance(instance))
                m_instances.Push(instance);
    m_instances.ShrinkToFit();
}

void visDOMAIN::BuildLinks()
{
    m_links.Clear();
    const auto* desc = dynamic_cast<const visDOMAIN_DESC*>(GetClassDesc());
    const gsDOMAIN_SYS* system = GetSystem();
    if (!desc || !system)
        return;
    // A name with no domain behind it, or one of another kind, is skipped, so there may be fewer
    // links than names.
    for (const dsSTRID& name : desc->GetLinkNames())
        if (auto* linked = dynamic_cast<visDOMAIN*>(system->FindDomain(name.GetStr())))
            m_links.Push(linked);
}

void visDOMAIN::DropEntity(const iaOBJECT* entity, objINSTANCE* instance)
{
    // Removes the entity whatever its count, so its activations end with it. After an erase the
    // index stays put, because another entry may now be in that slot.
    for (int32_t i = 0; i < m_activators.Count();) {
        if (m_activators[i].object == entity)
            m_activators.Erase(i);
        else
            ++i;
    }
    // Only staying instances can be in the list, so for others the search is spared.
    if (instance && visIsStayingInstance(*instance)) {
        const int32_t at = m_instances.FindFrom(instance);
        if (at >= 0)
            m_instances.Erase(at);
    }
}
