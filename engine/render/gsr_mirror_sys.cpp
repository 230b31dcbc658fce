/*
 * Keeps an actor's ordered list of mirror and portal surfaces and turns them into extra camera
 * views. Registration has to succeed before creation can find the class; the created actor then
 * passes update and level messages on to its surfaces. For drawing, SetupViews sorts the list,
 * marks the last active surface and stores a camera slot in each active one, and RenderViews
 * consumes those slots and resets them to -1, so the two run as a pair in that order. Both rely on
 * flags held in the surfaces, which change with each visibility test. A listed surface belongs to
 * the system and is deleted by it unless RemoveSurface takes it out first.
 */
#include "engine/render/gsr_mirror_sys.h"

#include <cstring>
#include <new>

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/ds/ds_data.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"
#include "engine/render/gsr_mirror_surface.h"
#include "engine/render/gsr_pipeline_steps.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {
// This one string is the key for registering, looking up and creating the class, so the three must
// keep using the same constant.
constexpr const char* kClassName = "mirrorSys";
constexpr const char* kObjectName = "mirror_sys";

// Does not own the actor. It is set only after a successful start, and cleared by the destructor
// or by gsrMirrorSysRemove, whichever comes first.
gsrMIRROR_SYS* gMirrorSys = nullptr;

struct STATE_NAME {
    const char* text;
    int32_t state;
};
// The script's state text is compared with these entries by strcmp, so case and spacing must match
// exactly.
constexpr STATE_NAME kStates[] = {
    {"update off", gsrMIRROR_STATE_OFF},
    {"update norm", gsrMIRROR_STATE_NORM},
    {"update rare", gsrMIRROR_STATE_RARE},
    {"disable", gsrMIRROR_STATE_DISABLE},
};

// Script entry point for SetMirrorState. A null owner, an actor of another type or fewer than two
// arguments makes the call do nothing, and the result of SetMirrorState is dropped, so a script is
// not told about an unknown name or state.
void NativeSetMirrorState(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    auto* actor = static_cast<iaIACTOR*>(owner);
    auto* system = actor ? dynamic_cast<gsrMIRROR_SYS*>(actor) : nullptr;
    if (!system || count < 2 || !arguments)
        return;
    // Named locals keep the strings alive while their CStr pointers are in use below.
    const dsSTRING name = arguments[0].AsString();
    const dsSTRING state = arguments[1].AsString();
    system->SetMirrorState(name.CStr(), state.CStr());
}

// The description of "mirrorSys": the actor's, with "SetMirrorState" on
// its script class.
class MIRROR_SYS_DESC : public iactor {
public:
    bool RegisterScriptMethods() override
    {
        if (!iactor::RegisterScriptMethods())
            return false;
        // The base registration runs on each call, but the class is built and the method added
        // just once per description.
        if (m_mirrorBound)
            return true;
        m_mirrorBound = true;
        // A class of its own, derived from the actor's shared one.
        BuildClass(false, true);
        return GetClass()
            .AddCbFunc("SetMirrorState(name : string, state : string)", &NativeSetMirrorState, kClassName,
                       &m_setMirrorState)
            .IsOk();
    }

private:
    bool m_mirrorBound = false;
    int m_setMirrorState = -1;
};

// The depth in camera space the sort compares: the first object's instance
// position, or the bounds' centre.
float SortDepth(const gsrMIRROR_SURFACE* surface, const m3dCAMERA& camera)
{
    m3dV at;
    const m3dOBJECT* first = surface->GetObject(0);
    const m3dOBJECT* root = first->instance ? first->instance->GetRootObject() : nullptr;
    if (root) {
        const m3dMATR& world = root->GetWorld();
        // Row 3 of the world matrix holds the translation.
        at = {world.m[3][0], world.m[3][1], world.m[3][2]};
    } else {
        const m3dBOX& box = surface->GetBounds();
        // The midpoint of the box: a min z of 2 and a max z of 6 give 4.
        at = (box.min + box.max) * 0.5f;
    }
    m3dV view;
    camera.TransformPoint(at, view);
    return view.z;
}

// True when a goes before b.
bool SortsBefore(const gsrMIRROR_SURFACE* a, const gsrMIRROR_SURFACE* b, const m3dCAMERA& camera)
{
    if (a->GetPriority() != b->GetPriority())
        return a->GetPriority() < b->GetPriority();
    const bool aEmpty = a->GetObjectCount() == 0;
    const bool bEmpty = b->GetObjectCount() == 0;
    if (aEmpty != bEmpty)
        return aEmpty;
    // Two empty surfaces have no depth to compare, so neither goes before the other.
    if (aEmpty)
        return false;
    return SortDepth(a, camera) < SortDepth(b, camera);
}

// Either flag alone is enough to hide a surface. The flags are read as they stand, so the answer
// is only as recent as the last visibility update.
bool Hidden(const gsrMIRROR_SURFACE* surface) { return (surface->GetFlags() & (gsrSURF_OUTSIDE | gsrSURF_BACK)) != 0; }
}   // namespace

gsrMIRROR_SYS::~gsrMIRROR_SYS()
{
    for (gsrMIRROR_SURFACE* surface : m_surfaces)
        delete surface;
    m_surfaces.Clear();
    // The comparison matters: a system that failed to start, or an older one replaced by a later
    // gsrMirrorSysCreate, must not clear the pointer to the current one.
    if (gMirrorSys == this)
        gMirrorSys = nullptr;
}

int gsrMIRROR_SYS::PreMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    switch (id) {
    case iaMSG_UPDATE:
        for (gsrMIRROR_SURFACE* surface : m_surfaces)
            surface->Update();
        break;
    case iaMSG_LEVEL_STARTED:
        for (gsrMIRROR_SURFACE* surface : m_surfaces)
            surface->OnLevelStart();
        break;
    case iaMSG_LEVEL_ENDED:
        for (gsrMIRROR_SURFACE* surface : m_surfaces)
            surface->OnLevelEnd();
        break;
    default: break;
    }
    // The surfaces run before the base class sees the message, and no case returns early, so the
    // actor's own handling still takes place.
    return iaIACTOR::PreMessage(id, data, sender);
}

int32_t gsrMIRROR_SYS::IndexOf(const gsrMIRROR_SURFACE* surface) const
{
    for (int32_t i = 0; i < m_surfaces.Count(); ++i)
        if (m_surfaces[i] == surface)
            return i;
    return -1;
}

bool gsrMIRROR_SYS::AddSurface(gsrMIRROR_SURFACE* surface)
{
    // A duplicate is refused because the destructor deletes each entry, and a surface listed twice
    // would be deleted twice. With 49 surfaces listed one more fits; with 50 the call fails.
    if (!surface || m_surfaces.Count() >= MAX_SURFACES || IndexOf(surface) >= 0)
        return false;
    m_surfaces.Push(surface);
    return true;
}

void gsrMIRROR_SYS::RemoveSurface(gsrMIRROR_SURFACE* surface)
{
    const int32_t at = IndexOf(surface);
    // A surface that is not listed leaves the list unchanged.
    if (at >= 0)
        m_surfaces.Erase(at);
}

// If several surfaces hold the object, the first in list order is returned, and SortForCamera can
// change that order.
gsrMIRROR_SURFACE* gsrMIRROR_SYS::FindSurfaceOfObject(const m3dOBJECT* object) const
{
    for (gsrMIRROR_SURFACE* surface : m_surfaces)
        if (surface->HoldsObject(object))
            return surface;
    return nullptr;
}

void gsrMIRROR_SYS::RemoveObject(m3dOBJECT* object)
{
    // Walks backwards so that erasing entry i does not shift entries still to be visited.
    for (int32_t i = m_surfaces.Count() - 1; i >= 0; --i) {
        gsrMIRROR_SURFACE* surface = m_surfaces[i];
        // Both conditions are needed: a surface that was empty already and did not give up this
        // object stays in the list.
        if (surface->RemoveObject(object) && surface->GetObjectCount() == 0) {
            m_surfaces.Erase(i);
            delete surface;
        }
    }
}

int32_t gsrMIRROR_SYS::CreateSurfaces(objINSTANCE* instance)
{
    if (!instance)
        return 0;
    const psSECTION params = instance->GetParamSection();
    int32_t made = 0;
    // Takes over the new surface and either hands it to the list or deletes it. A missing or null
    // section, parameters that fail to read and a full list all end in the delete, so nothing
    // leaks and the count rises only for listed surfaces.
    auto make = [&](const char* sectionName, gsrMIRROR_SURFACE* surface) {
        psSECTION sub;
        if (!surface)
            return;
        if (params.ReadSection(sectionName, sub) && !sub.IsNull() &&
            surface->ReadParams(instance->GetRootObject(), sub) && AddSurface(surface)) {
            ++made;
            return;
        }
        delete surface;
    };
    make("MIRROR", new (std::nothrow) gsrMIRROR);
    make("PORTAL", new (std::nothrow) gsrPORTAL);
    return made;
}

bool gsrMIRROR_SYS::SetMirrorState(const char* name, const char* state)
{
    // Stays -1 when the text matches no entry or is null, so a bad state is rejected before any
    // surface is searched.
    int32_t value = -1;
    for (const STATE_NAME& entry : kStates)
        if (state && std::strcmp(state, entry.text) == 0)
            value = entry.state;
    if (value < 0)
        return false;
    for (gsrMIRROR_SURFACE* surface : m_surfaces)
        if (surface->FindObjectNamed(name)) {
            surface->SetState(value);
            return true;
        }
    return false;
}

void gsrMIRROR_SYS::SortForCamera(const m3dCAMERA& camera)
{
    // Insertion sort: stable, and the list holds at most 50. On equal keys
    // the later surface of a pair goes first, so it moves past its equals.
    for (int32_t i = 1; i < m_surfaces.Count(); ++i) {
        gsrMIRROR_SURFACE* moving = m_surfaces[i];
        int32_t j = i;
        while (j > 0 && !SortsBefore(m_surfaces[j - 1], moving, camera)) {
            m_surfaces[j] = m_surfaces[j - 1];
            --j;
        }
        m_surfaces[j] = moving;
    }
}

void gsrMIRROR_SYS::SetupViews(const m3dCAMERA& game, rendVIEW_LIST& views)
{
    if (m_surfaces.Count() == 0)
        return;
    // Planes are refreshed for the whole list before sorting, visibility tests and camera setup,
    // so that those steps do not work with last frame's planes.
    for (gsrMIRROR_SURFACE* surface : m_surfaces)
        surface->ComputePlane();
    SortForCamera(game);
    gsrMIRROR_SURFACE* lastActive = nullptr;
    for (gsrMIRROR_SURFACE* surface : m_surfaces) {
        surface->UpdateVisibility(game, true);
        surface->ClearFlags(gsrSURF_LAST_ACTIVE);
        // Overwritten by each active surface in sorted order, so the last one wins. If the first
        // and third of three are active, the third gets the flag; clearing it on every surface in
        // the same loop leaves at most one holder.
        if (surface->IsActive())
            lastActive = surface;
    }
    if (lastActive)
        lastActive->SetFlags(gsrSURF_LAST_ACTIVE);
    for (gsrMIRROR_SURFACE* surface : m_surfaces) {
        // A surface that still has a slot keeps it instead of being given a second view;
        // RenderViews frees it for the next setup.
        if (surface->cameraSlot >= 0 || !surface->IsActive())
            continue;
        uint32_t slotFlags = 0;
        surface->MakeCamera(game, surface->camera, slotFlags);
        surface->cameraSlot = rendDRIVER::AddView(views, surface->camera, slotFlags, -1, rendVIEW_VALUES{});
    }
}

void gsrMIRROR_SYS::RenderViews(int32_t gameView, rendVIEW_LIST& views, vidREND_DRIVER* driver)
{
    for (int32_t i = 0; i < m_surfaces.Count(); ++i) {
        gsrMIRROR_SURFACE* surface = m_surfaces[i];
        const int32_t slot = surface->cameraSlot;
        // Skips surfaces that got no view, and slots that do not index this view list.
        if (slot < 0 || slot >= views.count)
            continue;
        // The clip encloses the target: the target ends once both queues are drawn, while the clip
        // stays on until the other surfaces have been drawn into the view.
        surface->BeginClip(driver);
        surface->BeginTarget(driver);
        if (driver) {
            driver->SetFlags(gsrREND_SURFACE_VIEW);
            driver->SetCamera(slot, &views.views[slot].camera);
        }
        gsrDrawRenderQueue(gsrQUEUE_OPAQUE, slot, 0, 255);
        gsrDrawRenderQueue(gsrQUEUE_TRANSLUCENT, slot, 0, 255);
        surface->EndTarget(driver);
        for (int32_t j = 0; j < m_surfaces.Count(); ++j) {
            if (j == i)
                continue;
            // Visibility is recomputed for this slot's camera, which overwrites the flags
            // SetupViews left for the game camera.
            m_surfaces[j]->UpdateVisibility(views.views[slot].camera, false);
            if (!Hidden(m_surfaces[j]))
                m_surfaces[j]->DrawSurface(driver, true);
        }
        surface->EndClip(driver);
        if (driver) {
            driver->ClearFlags(gsrREND_SURFACE_VIEW);
            // An index outside the list leaves the slot's camera set on the driver.
            if (gameView >= 0 && gameView < views.count)
                driver->SetCamera(gameView, &views.views[gameView].camera);
        }
        // False only for the surface SetupViews marked as last active; the value goes to each mask
        // drawn in this pass.
        const bool drawMask = !(surface->GetFlags() & gsrSURF_LAST_ACTIVE);
        // Covers this surface and those sorted before it: at i = 2, entries 0, 1 and 2 get a mask
        // unless hidden.
        for (int32_t j = 0; j <= i; ++j)
            if (!Hidden(m_surfaces[j]))
                m_surfaces[j]->DrawMask(driver, drawMask);
        if (driver)
            driver->ClearFlags(gsrREND_SURFACE_MASK);
        surface->cameraSlot = -1;
    }
    for (gsrMIRROR_SURFACE* surface : m_surfaces)
        if (!Hidden(surface))
            surface->DrawSurface(driver, true);
    for (int32_t i = m_surfaces.Count() - 1; i >= 0; --i) {
        gsrMIRROR_SURFACE* surface = m_surfaces[i];
        const uint32_t done = gsrSURF_ONE_SHOT | gsrSURF_RENDERED;
        // Both bits must be set, so a one-shot surface that has not rendered yet stays for a later
        // call.
        if ((surface->GetFlags() & done) == done) {
            m_surfaces.Erase(i);
            delete surface;
        }
    }
}

int32_t gsrMIRROR_SYS::CountActive() const
{
    int32_t count = 0;
    for (const gsrMIRROR_SURFACE* surface : m_surfaces)
        if (surface->IsActive())
            ++count;
    return count;
}

bool gsrRegisterMirrorSys()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return false;
    // Makes repeated calls harmless: an existing description counts as success and nothing is
    // registered again.
    if (brand->FindDesc(kClassName))
        return true;
    static dsCLASS_MASK mask;
    BRAND_ENTRY* entry = iaRegisterActorClass<MIRROR_SYS_DESC, gsrMIRROR_SYS>(brand, kClassName, mask);
    auto* kind = dynamic_cast<BRAND_KIND_ENTRY*>(entry);
    if (!kind)
        return false;
    // The update pass hands the update to PreMessage, where the surfaces run.
    kind->updateThroughHandlers = true;
    return true;
}

gsrMIRROR_SYS* gsrMirrorSysCreate()
{
    iaIACTOR* actor = iaCreateActorByClass(kClassName);
    if (!actor)
        return nullptr;
    auto* system = dynamic_cast<gsrMIRROR_SYS*>(actor);
    if (!system) {
        // A class of that name from elsewhere makes other actors.
        delete actor;
        return nullptr;
    }
    system->SetName(dsSTRING(kObjectName));
    system->SetUpdatePriority(gsrMIRROR_SYS::PRIORITY);
    // Name and priority are set before the start, so the manager receives a fully set up actor. If
    // the start fails the actor is still owned here and must be deleted.
    if (!iaMANAGER::Get().StartObject(system, 0)) {
        delete system;
        return nullptr;
    }
    gMirrorSys = system;
    return system;
}

gsrMIRROR_SYS* gsrGetMirrorSys() { return gMirrorSys; }

void gsrMirrorSysRemove()
{
    if (gMirrorSys)
        iaMANAGER::Get().RemoveObject(gMirrorSys, nullptr);
    // Cleared at once, so gsrGetMirrorSys returns null even while the actor still awaits
    // destruction.
    gMirrorSys = nullptr;
}
