/*
 * Keeps the list of flares, owns them, and makes them from placed level objects or named records.
 * The manager is an entity that Ensure creates on demand and whose constructor publishes it in
 * gManager. Creation loads the description and its texture before AddFlare, because the list is
 * kept sorted by texture name for the drawing. Changes to the list run under gsFlareLock, while
 * UpdateFlares walks it without the lock on several workers, so the list must stay still during
 * that step. Messages keep the flares' region flags and attachments current.
 */
#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ds/ds_data.h"
#include "engine/env/env_flares.h"
#include "engine/env/vis_system.h"
#include "engine/level/gs_class_handler_registry.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_class.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_visibility.h"

namespace {

// Set by the constructor and cleared by Term or the destructor, but only if it still names that
// manager, so a newer one is not wiped.
gsFLARE_MNG* gManager = nullptr;

// Flares without a texture come first, then by texture name (byte order).
bool DrawsBefore(const gsFLARE& a, const gsFLARE& b)
{
    const txmTEXTURE* ta = a.GetDesc().texture.Get();
    const txmTEXTURE* tb = b.GetDesc().texture.Get();
    // Two flares without a texture are equal here: neither comes before the other, which the
    // search in AddFlare relies on.
    if (!ta || !tb)
        return !ta && tb;
    return std::strcmp(ta->GetName().CStr(), tb->GetName().CStr()) < 0;
}

void DestroyQuery(vidOCCLUSION_QUERY*& query)
{
    if (!query)
        return;
    // The driver destroys the query; when there is no driver any more the object is deleted
    // directly. The caller's pointer is nulled below, so that Term followed by the destructor does
    // not free it twice.
    if (vidDRIVER* driver = vidGetDriver())
        driver->DestroyOcclusionQuery(query);
    else
        delete query;
    query = nullptr;
}

// The cast through iaIACTOR has to match the type the pointer had when it became a void pointer;
// an actor of another class gives null and the script call does nothing.
gsFLARE_MNG* ManagerOf(void* owner) { return dynamic_cast<gsFLARE_MNG*>(static_cast<iaIACTOR*>(owner)); }

void NativeShowFlare(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    const dsSTRING name = count > 0 && arguments ? arguments[0].AsString() : dsSTRING();
    if (gsFLARE_MNG* manager = ManagerOf(owner))
        manager->ShowFlare(name.CStr());
}

void NativeHideFlare(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    const dsSTRING name = count > 0 && arguments ? arguments[0].AsString() : dsSTRING();
    if (gsFLARE_MNG* manager = ManagerOf(owner))
        manager->HideFlare(name.CStr());
}

void CopyFlareManagerDesc(dscDESC* destination, const dscDESC* source)
{
    auto* to = dynamic_cast<gsFLARE_MNG_DESC*>(destination);
    if (!to || to == source)
        return;
    if (const auto* from = dynamic_cast<const gsFLARE_MNG_DESC*>(source))
        *to = *from;
    else if (const auto* base = dynamic_cast<const entity*>(source))
        static_cast<entity&>(*to) = *base;
}

// The level loader's "flare" objects: each placed instance becomes a flare
// that follows it; without a manager nothing is made and the loader removes
// the instance again.
class FLARE_CLASS_HANDLER final : public gsCLASS_HANDLER {
public:
    bool TakeInstance(objINSTANCE* instance) override { return gsFlareCreateFromObject(instance); }
};

FLARE_CLASS_HANDLER gFlareClassHandler;

}   // namespace

osCRITICAL_SECTION& gsFlareLock()
{
    // Kept to the end of the program: flares may be released at exit.
    static osCRITICAL_SECTION* lock = new osCRITICAL_SECTION;
    return *lock;
}

// --- the class --------------------------------------------------------------------------------

bool gsFLARE_MNG_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    if (m_functionsBound)
        return true;
    // Set before the functions are added, so parsing the same description again does not add them
    // to the class a second time.
    m_functionsBound = 1;
    BuildClass(false, false);
    const sslCLASS_REF cls = GetClass();
    int index = -1;
    return cls.AddCbFunc("ShowFlare(nameObj : string)", &NativeShowFlare, context, &index).IsOk() &&
           cls.AddCbFunc("HideFlare(nameObj : string)", &NativeHideFlare, context, &index).IsOk();
}

bool gsFlareRegister()
{
    gsCLASS_HANDLER_REGISTRY::Add("flare", &gFlareClassHandler);
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("entity"))
        return false;
    if (!brand->FindDesc(gsFLARE_MNG_CLASS))
        BrandRegisterKindClass(brand, gsFLARE_MNG_CLASS, "entity", &BrandCreateDesc<gsFLARE_MNG_DESC>,
                               &CopyFlareManagerDesc, &iaCreateActorObject<gsFLARE_MNG>, entity::ClassMask(),
                               &iactor::ClassMask());
    return brand->FindDesc(gsFLARE_MNG_CLASS) != nullptr;
}

// --- the manager ------------------------------------------------------------------------------

gsFLARE_MNG::gsFLARE_MNG() { gManager = this; }

// Repeats the release done by Term for a manager destroyed without it; after Term the list is
// empty and the queries are null, so nothing is freed twice.
gsFLARE_MNG::~gsFLARE_MNG()
{
    Clear();
    for (gsFLARE_LENS& lens : m_lens)
        DestroyQuery(lens.sunQuery);
    if (gManager == this)
        gManager = nullptr;
}

gsFLARE_MNG* gsFLARE_MNG::Get() { return gManager; }

bool gsFLARE_MNG::Ensure()
{
    if (gManager)
        return true;
    // An invisible entity of the current scene, drawing nothing.
    return entCreateServiceEntity(gsFLARE_MNG_CLASS, true) != nullptr && gManager != nullptr;
}

bool gsFLARE_MNG::Init(intptr_t data)
{
    if (!entENTITY::Init(data))
        return false;
    iaMANAGER::Get().AddListener(visMSG_VISIBILITY_CHANGED, this);
    iaMANAGER::Get().AddListener(entMSG_TERMINATED, this);
    ClearLens();
    return true;
}

void gsFLARE_MNG::Term()
{
    Clear();
    for (gsFLARE_LENS& lens : m_lens)
        DestroyQuery(lens.sunQuery);
    iaMANAGER::Get().RemoveListener(this, 0);
    entENTITY::Term();
    if (gManager == this)
        gManager = nullptr;
}

int gsFLARE_MNG::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (id == visMSG_VISIBILITY_CHANGED)
        RefreshVisibilityRegions();
    else if (id == entMSG_TERMINATED)
        if (auto* gone = dynamic_cast<entENTITY*>(sender))
            ForgetInstance(gone->GetInstance());
    return entENTITY::DefaultMessage(id, data, sender);
}

void gsFLARE_MNG::OnLevelStarted()
{
    entENTITY::OnLevelStarted();
    gsFlareReport();
}

void gsFLARE_MNG::ClearLens()
{
    for (gsFLARE_LENS& lens : m_lens) {
        lens.current = lens.previous = nullptr;
        lens.blend = 1.0f;
    }
}

// Takes ownership. The binary search finds the place after the last flare of the same texture
// name: adding "b" to "a", "b", "b", "c" tests index 2, then 3, and inserts at 3, so flares of one
// texture keep the order in which they came.
void gsFLARE_MNG::AddFlare(gsFLARE* flare)
{
    if (!flare)
        return;
    dsLOCK_GUARD hold(&gsFlareLock());
    int32_t low = 0;
    int32_t high = m_flares.Count();
    while (low < high) {
        const int32_t middle = (low + high) / 2;
        if (DrawsBefore(*m_flares[middle], *flare) || !DrawsBefore(*flare, *m_flares[middle]))
            low = middle + 1;
        else
            high = middle;
    }
    // The search compares names, not flares, so the whole list is walked for the pointer; a second
    // entry would make Clear delete the flare twice.
    for (gsFLARE* listed : m_flares)
        if (listed == flare)
            return;
    m_flares.Insert(low, flare);
}

void gsFLARE_MNG::RemoveFlare(gsFLARE* flare)
{
    dsLOCK_GUARD hold(&gsFlareLock());
    for (int32_t i = 0; i < m_flares.Count(); ++i)
        if (m_flares[i] == flare) {
            RemoveAt(i);
            return;
        }
}

// Deletes the flare after undoing what refers to it. RemoveFlare and Clear call this with the lock
// held, so the lock must allow the same thread to take it again.
void gsFLARE_MNG::RemoveAt(int32_t index)
{
    dsLOCK_GUARD hold(&gsFlareLock());
    if (index < 0 || index >= m_flares.Count())
        return;
    gsFLARE* flare = m_flares[index];
    m_flares.Erase(index);
    for (int32_t v = 0; v < gsFLARE_VIEWS; ++v)
        DestroyQuery(flare->View(v).query);
    // A placed flare takes its own instance out of the scene with it; an instance it is merely
    // attached to stays.
    if (objINSTANCE* own = flare->GetOwnInstance())
        if (objSCENE* scene = own->GetScene())
            scene->RemoveInstance(own);
    // ResolveView reads these pointers later, so they must not outlive the flare.
    for (gsFLARE_LENS& lens : m_lens) {
        if (lens.current == flare)
            lens.current = nullptr;
        if (lens.previous == flare)
            lens.previous = nullptr;
    }
    delete flare;
}

void gsFLARE_MNG::Clear()
{
    dsLOCK_GUARD hold(&gsFlareLock());
    ClearLens();
    while (m_flares.Count() > 0)
        RemoveAt(0);
}

void gsFLARE_MNG::ShowFlare(const char* name)
{
    dsLOCK_GUARD hold(&gsFlareLock());
    // Only the first flare of that name changes, in texture order; a null name counts as empty.
    for (gsFLARE* flare : m_flares)
        if (flare->GetName() == (name ? name : "")) {
            flare->SetFlags(uint8_t(flare->GetFlags() & ~gsFLARE_HIDDEN));
            return;
        }
}

void gsFLARE_MNG::HideFlare(const char* name)
{
    dsLOCK_GUARD hold(&gsFlareLock());
    for (gsFLARE* flare : m_flares)
        if (flare->GetName() == (name ? name : "")) {
            flare->SetFlags(uint8_t(flare->GetFlags() | gsFLARE_HIDDEN));
            return;
        }
}

void gsFLARE_MNG::AttachFlareByName(const char* name, objINSTANCE* instance)
{
    dsLOCK_GUARD hold(&gsFlareLock());
    for (gsFLARE* flare : m_flares)
        if (flare->GetName() == (name ? name : "")) {
            flare->AttachTo(nullptr, instance, false);
            return;
        }
}

void gsFLARE_MNG::RefreshVisibilityRegions()
{
    dsLOCK_GUARD hold(&gsFlareLock());
    for (gsFLARE* flare : m_flares) {
        const bool visible = visIsPointVisible(flare->GetPosition(), nullptr);
        flare->SetFlags(uint8_t(visible ? flare->GetFlags() | gsFLARE_IN_VISIBLE_REGION
                                        : flare->GetFlags() & ~gsFLARE_IN_VISIBLE_REGION));
    }
}

// Detaches the flares from an instance whose entity has ended, since TestFlare and ScreenSize read
// through the attachment; the flares themselves stay in the list.
void gsFLARE_MNG::ForgetInstance(const objINSTANCE* instance)
{
    if (!instance)
        return;
    dsLOCK_GUARD hold(&gsFlareLock());
    for (gsFLARE* flare : m_flares)
        if (flare->GetAttachment() == instance)
            flare->AttachTo(nullptr, nullptr, false);
}

// Shares the list among callers: each fetch_add claims the next eight indices, so no flare is
// updated twice in a round. With 20 flares the claims are 0 to 7, 8 to 15 and 16 to 19, and a
// claim starting at 24 ends the loop. The counter is not reset here, so it has to be back at zero
// before the next round.
void gsFLARE_MNG::UpdateFlares(float dt)
{
    // A worker takes a few flares at a time: one interlocked step each
    // would cost as much as a flare's update.
    constexpr int32_t kTake = 8;
    const int32_t count = m_flares.Count();
    for (int32_t first = m_nextFlare.fetch_add(kTake, std::memory_order_relaxed); first < count;
         first = m_nextFlare.fetch_add(kTake, std::memory_order_relaxed)) {
        const int32_t end = std::min(count, first + kTake);
        for (int32_t i = first; i < end; ++i) {
            gsFLARE& flare = *m_flares[i];
            if (!flare.GetDesc().HasTexture())
                continue;
            flare.TakeFrameIntensity();
            flare.Follow();
            if (dt > 0.0f)
                flare.UpdateTimers(dt);
        }
    }
}

// --- creation ---------------------------------------------------------------------------------

bool gsFlareCreateFromObject(objINSTANCE* instance)
{
    // False leaves the instance to the caller; past this point the flare holds it and RemoveAt
    // takes it out of the scene.
    if (!instance || !gsFLARE_MNG::Ensure())
        return false;
    gsFLARE_MNG* manager = gsFLARE_MNG::Get();
    instance->SetEntity(manager);
    instance->InitLod();
    m3dOBJECT::SetGeomFlagsTree(instance->GetRootObject(), (instance->GetFlags() & objINST_NO_ANIM_SWITCHES) ? 1 : 2);
    auto desc = std::make_unique<gsFLARE_DESC>();
    const dsSTRING context = dsStrFormat("while parsing %s", instance->GetName().CStr());
    desc->Load(instance->GetParamSection());
    desc->LoadTexture(context.CStr());
    auto* flare = new gsFLARE(std::move(desc));
    flare->SetOwnInstance(instance);
    flare->InitFromObject(instance);
    flare->ReadAnimProp(instance);
    // Added after LoadTexture, because the list's sort key is the name of the texture loaded
    // above.
    manager->AddFlare(flare);
    instance->Update(objDIRTY_MATRIX);
    return true;
}

gsFLARE* gsFlareCreateByName(const char* name)
{
    if (!name || !*name || !gsFLARE_MNG::Ensure())
        return nullptr;
    psLOADER* loader = psLOADER::Get();
    // Without a loader the section is empty too, so both cases end in the same error line.
    const psSECTION section = loader ? loader->LoadPakRecord(name, "", "") : psSECTION();
    if (section.IsEmpty()) {
        osErrorOutput("flare record \"%s\" is empty; no flare made\n", name);
        return nullptr;
    }
    auto desc = std::make_unique<gsFLARE_DESC>();
    const dsSTRING context = dsStrFormat("while parsing %s", name);
    desc->Load(section);
    desc->LoadTexture(context.CStr());
    auto* flare = new gsFLARE(std::move(desc));
    flare->SetName(dsSTRING(name));
    gsFLARE_MNG::Get()->AddFlare(flare);
    return flare;
}

void gsFlareRemove(gsFLARE* flare)
{
    if (gsFLARE_MNG* manager = gsFLARE_MNG::Get())
        manager->RemoveFlare(flare);
}

void gsFlareReport()
{
    gsFLARE_MNG* manager = gsFLARE_MNG::Get();
    if (!manager || !osDebugOutputOn())
        return;
    dsLOCK_GUARD hold(&gsFlareLock());
    const int32_t count = manager->GetFlareCount();
    dsSTRING line = dsStrFormat("flares: %d flare%s", int(count), count == 1 ? "" : "s");
    if (count > 0) {
        // The list is sorted, so this is the first flare by texture and not the first one made; a
        // single enabled flare named lamp gives "flares: 1 flare, lamp on in view 0".
        const gsFLARE* first = manager->GetFlare(0);
        const bool on = !(first->GetFlags() & gsFLARE_HIDDEN) && (first->View(0).flags & gsFLARE_VIEW_ENABLED);
        line = dsStrFormat("%s, %s %s in view 0", line.CStr(), first->GetName().CStr(), on ? "on" : "off");
    }
    osDebugPrint(dsStrFormat("%s\n", line.CStr()).CStr());
}
