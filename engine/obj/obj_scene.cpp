/*
 * Keeps a scene's templates and instances in fixed slot tables and creates, finds and frees their
 * entries. Creating an instance takes a slot from the free list, clones the template's tree, fills
 * in names and flags, hides the instance and tells the listeners last. Removal runs the listeners,
 * the physics hook and the grid update while the instance is still linked, then unlinks and
 * deletes it. Template lookups use a sorted index of slots that grows as names are found.
 */
#include "engine/obj/obj_scene.h"

#include <strings.h>

#include <atomic>

#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_instance_grid.h"
#include "engine/obj/obj_instance_retire.h"
#include "engine/obj/obj_render_hooks.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_stand_in.h"
#include "engine/os/os_thread.h"

namespace {

// Ends the free list; it lies outside the slot range 0 to 1499, so it cannot be mistaken for a
// slot.
constexpr uint16_t kNoSlot = 0xFFFF;

objSCENE* gScene = nullptr;
std::atomic<objRELEASE_PHYSICS_HOOK> gReleasePhysicsHook{nullptr};
std::atomic<uint32_t> gSceneGeneration{0};

}   // namespace

// Load is in obj_scene_load.cpp; its mark is kept here, in the source every
// program that has a scene links.
TVX_STAND_IN("objSCENE::Load", "instance records are read but no instances made from them");

objSCENE* objGetScene() { return gScene; }
void objSetScene(objSCENE* scene) { gScene = scene; }
uint32_t objGetSceneGeneration() { return gSceneGeneration.load(std::memory_order_relaxed); }
void objSetReleasePhysicsHook(objRELEASE_PHYSICS_HOOK hook) { gReleasePhysicsHook.store(hook); }

dsSTRING objSCENE_ID::Format() const
{
    dsSTRING text;
    text.Format("%x%x%x%x", words[0], words[1], words[2], words[3]);
    return text;
}

bool objSCENE_ID::operator==(const objSCENE_ID& other) const
{
    for (int i = 0; i < 4; ++i)
        if (words[i] != other.words[i])
            return false;
    return true;
}

objSCENE::objSCENE() : m_templates(new objTEMPLATE[objSCENE_TEMPLATE_SLOTS])
{
    // Chains the slots in ascending order, so a fresh scene hands out 0, 1, 2 and so on; slot 1499
    // gets the end mark.
    for (int32_t i = 0; i < objSCENE_INSTANCE_SLOTS; ++i) {
        m_slots[i] = nullptr;
        m_freeNext[i] = i + 1 < objSCENE_INSTANCE_SLOTS ? uint16_t(i + 1) : kNoSlot;
    }
    m_defaultTemplate = AllocTemplate();
    m_defaultTemplate->SetName(objTEMPLATE_DUMMY_NAME);
    m_defaultTemplate->flags = objTPL_DUMMY_FLAGS;
}

objSCENE::~objSCENE()
{
    // The grids go first, so the grid update inside each RemoveInstance below finds none to work
    // on.
    DestroyInstanceGrid();
    // Its instances waiting for removal go with it.
    objForgetRetiredInstances(this);
    // Clearing the list here means the removals below notify nobody.
    m_listeners.Clear();
    // Each removal moves m_first on to the next instance, which is what ends the loop.
    while (m_first)
        RemoveInstance(m_first);
    // The level (its templates, tree, tables and cell data) before the
    // template table goes.
    UnloadLevel();
    delete[] m_templates;
    delete camera;
    if (gScene == this)
        gScene = nullptr;
}

void objSCENE::DropTemplates(bool onlyFromFile)
{
    for (int32_t i = 0; i < objSCENE_TEMPLATE_SLOTS; ++i) {
        objTEMPLATE* tpl = &m_templates[i];
        if (!tpl->IsUsed() || tpl == m_defaultTemplate || (onlyFromFile && !(tpl->flags & objTPL_FROM_SCENE)))
            continue;
        // Instances point straight into the template table, so a slot still referred to must not
        // be reset. The check walks the whole instance list for each candidate.
        if (!IsTemplateReferred(tpl))
            ReleaseTemplate(tpl);
    }
}

bool objSCENE::IsTemplateReferred(const objTEMPLATE* tpl) const
{
    for (const objINSTANCE* instance = m_first; instance; instance = NextInstance(instance))
        if (instance->GetTemplateRef() == tpl)
            return true;
    return false;
}

// --- templates ------------------------------------------------------------------

objTEMPLATE* objSCENE::AllocTemplate()
{
    for (int32_t i = 0; i < objSCENE_TEMPLATE_SLOTS; ++i)
        if (!m_templates[i].IsUsed()) {
            m_templates[i].marker = objTEMPLATE_MARKER;
            m_templates[i].slot = i;
            return &m_templates[i];
        }
    return nullptr;
}

int32_t objSCENE::FindTemplateSlot(const char* name) const
{
    if (!name || !name[0])
        return -1;
    for (int32_t i = 0; i < objSCENE_TEMPLATE_SLOTS; ++i)
        if (m_templates[i].IsUsed() && strcasecmp(m_templates[i].name.CStr(), name) == 0)
            return i;
    return -1;
}

int32_t objSCENE::SearchIndex(const char* name, bool& found) const
{
    // Everything before lo sorts below name and everything from hi on sorts above it, so on a miss
    // lo is the insert position. With a, c, e and the name d: mid 1 (c) gives lo 2, mid 2 (e)
    // gives hi 2, and 2 is returned, just before e.
    int32_t lo = 0, hi = m_nameIndex.Count();
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int c = strcasecmp(m_templates[m_nameIndex[mid]].name.CStr(), name);
        if (c == 0) {
            found = true;
            return mid;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    found = false;
    return lo;
}

int32_t objSCENE::IndexTemplateName(const char* name)
{
    int32_t slot = FindTemplateSlot(name);
    if (slot >= 0) {
        bool found = false;
        int32_t at = SearchIndex(m_templates[slot].name.CStr(), found);
        // A name already in the index is not entered again, so templates that share a name have
        // one entry between them.
        if (!found)
            m_nameIndex.Insert(at, slot);
    }
    return slot;
}

objTEMPLATE* objSCENE::FindTemplate(const char* name)
{
    if (!name || !name[0])
        return nullptr;
    bool found = false;
    int32_t at = SearchIndex(name, found);
    if (found)
        return &m_templates[m_nameIndex[at]];
    // A miss is not remembered: a name that no template has costs the full slot scan on every
    // call.
    int32_t slot = IndexTemplateName(name);
    return slot >= 0 ? &m_templates[slot] : nullptr;
}

void objSCENE::ReleaseTemplate(objTEMPLATE* tpl)
{
    if (!tpl)
        return;
    if (!tpl->name.IsEmpty()) {
        // The index stores slots and SearchIndex reads the names through them, so the entry must
        // go before the slot is reset; a stale one would break the sort order. Matching by address
        // leaves alone an entry of the same name that belongs to another template.
        for (int32_t i = 0; i < m_nameIndex.Count(); ++i)
            if (&m_templates[m_nameIndex[i]] == tpl) {
                m_nameIndex.Erase(i);
                break;
            }
    }
    // From here on CreateInstance with a null template makes an instance without one, which is why
    // it tests tpl at each use.
    if (tpl == m_defaultTemplate)
        m_defaultTemplate = nullptr;
    tpl->Reset();
}

objTEMPLATE* objSCENE::NextTemplate(const objTEMPLATE* tpl) const
{
    int32_t from = 0;
    if (tpl) {
        if (tpl < m_templates || tpl >= m_templates + objSCENE_TEMPLATE_SLOTS)
            return nullptr;
        // The walk goes by position alone, so the template passed in may have been released since
        // the last step.
        from = int32_t(tpl - m_templates) + 1;
    }
    for (int32_t i = from; i < objSCENE_TEMPLATE_SLOTS; ++i)
        if (m_templates[i].IsUsed())
            return &m_templates[i];
    return nullptr;
}

// --- instances ------------------------------------------------------------------

objINSTANCE* objSCENE::AllocInstance(objTEMPLATE* tpl)
{
    if (m_freeHead == kNoSlot)
        return nullptr;
    const uint16_t slot = m_freeHead;
    m_freeHead = m_freeNext[slot];
    m_freeNext[slot] = kNoSlot;

    objINSTANCE* instance = new objINSTANCE();
    m_slots[slot] = instance;
    ++m_instanceCount;
    if (m_newInstances.IsEmpty())
        m_newInstancesThread = osGetThreadIndex();
    // Keeps the list ascending by scanning from its end: slot 5 into 3, 7 stops after 3 and gives
    // 3, 5, 7.
    int32_t at = m_newInstances.Count();
    while (at > 0 && m_newInstances[at - 1] > slot)
        --at;
    // A slot freed and taken again since the last marking is listed once.
    if (at == 0 || m_newInstances[at - 1] != slot)
        m_newInstances.Insert(at, slot);
    instance->m_marker = objINSTANCE_MARKER;
    instance->m_slot = slot;
    // Replaces the box left by the slot's previous instance, which box queries would otherwise
    // still read.
    m_slotBoxes[slot] = instance->GetBoxUnlocked();
    instance->tpl = tpl;
    instance->m_scene = this;
    instance->m_next = m_first;
    if (m_first)
        m_first->m_prev = instance;
    m_first = instance;
    return instance;
}

objINSTANCE* objSCENE::CreateInstance(objTEMPLATE* tpl, const objINST_PARAMS* params)
{
    if (!tpl)
        tpl = m_defaultTemplate;
    // Tested before a slot is taken, so a refusal leaves nothing to undo.
    if (tpl && tpl->root && tpl->root->instance)
        return nullptr;
    objINSTANCE* instance = AllocInstance(tpl);
    if (!instance)
        return nullptr;
    if (tpl && tpl->root) {
        m3dOBJECT* tree = m3dOBJECT::CloneTree(tpl->root);
        if (!tree) {
            // This also calls OnInstanceRemoved, although OnInstanceCreated has not run yet, so a
            // listener can hear of an instance it has never seen.
            RemoveInstance(instance);
            return nullptr;
        }
        instance->AdoptTree(tree);
    }
    if (tpl) {
        instance->SetAltName(tpl->secondName.CStr());
        instance->SetName(tpl->name.CStr());
        instance->m_propertyText = tpl->propertyText;
    }
    instance->BindObjectTree();
    instance->BuildObjectTable(false);
    if (params) {
        instance->ApplyCreateParams(*params);
        // The parameters' material blocks choose among the variants the
        // template's objects were set up with.
        objApplyMaterialSet(instance, instance->GetPropertyText());
    }
    if (tpl) {
        instance->m_instFlags |= tpl->flags & ~objTPL_LEVEL_MARKS;
        if (tpl->flags & objTPL_PERSISTENT)
            instance->m_instFlags &= ~objINST_PERSISTENT;
    }
    // Hiding also undoes what placing it told the instance grids; its size
    // class is decided when it is first shown, at its final size.
    instance->Hide();
    instance->SetGridSizeClass(objGRID_CLASS_UNKNOWN);
    // The renderer draws it and computes its views; both cameras may see it
    // until the visibility domains say otherwise.
    instance->SetFlags2On(objINST2_IN_RENDER_SET | objINST2_VIEW_SET);
    instance->SetVisState(objVIS_CAMERA0 | objVIS_CAMERA1);
    instance->SetDirty(objDIRTY_TREE | objDIRTY_BOUNDS | objDIRTY_MATRIX);
    // Listeners run last and so see the instance with its tree, names and flags set, and hidden.
    for (objSCENE_LISTENER* listener : m_listeners)
        listener->OnInstanceCreated(instance);
    return instance;
}

void objSCENE::RemoveInstance(objINSTANCE* instance)
{
    // An instance already detached by UnlinkInstance has no scene and is ignored here too, so it
    // is not deleted.
    if (!instance || instance->m_scene != this)
        return;
    for (objSCENE_LISTENER* listener : m_listeners)
        listener->OnInstanceRemoved(instance);
    if (const objRELEASE_PHYSICS_HOOK release = gReleasePhysicsHook.load())
        release(instance);
    UpdateInstanceGrid(instance, true);
    const int32_t slot = instance->m_slot;
    UnlinkInstance(instance);
    // The slot is freed only while the table still names this instance; freeing one that another
    // instance holds would let two share it. With the free head at 5, freeing slot 2 makes the
    // next allocations return 2, then 5.
    if (slot >= 0 && slot < objSCENE_INSTANCE_SLOTS && m_slots[slot] == instance) {
        m_slots[slot] = nullptr;
        m_freeNext[slot] = m_freeHead;
        m_freeHead = uint16_t(slot);
        --m_instanceCount;
    }
    delete instance;
}

// Changes only the list links and the scene pointer. The slot entry, the instance count and the
// object itself are left to the caller.
void objSCENE::UnlinkInstance(objINSTANCE* instance)
{
    if (!instance || instance->m_scene != this)
        return;
    if (instance->m_prev)
        instance->m_prev->m_next = instance->m_next;
    if (instance->m_next)
        instance->m_next->m_prev = instance->m_prev;
    // The head has no predecessor, so its successor's m_prev has just become null, as a new head
    // needs.
    if (m_first == instance)
        m_first = instance->m_next;
    instance->m_prev = nullptr;
    instance->m_next = nullptr;
    instance->m_scene = nullptr;
}

objINSTANCE* objSCENE::NextInstance(const objINSTANCE* instance) const { return instance ? instance->m_next : m_first; }

objINSTANCE* objSCENE::FindInstance(const char* name) const
{
    if (!name || !name[0])
        return nullptr;
    // The list runs newest first, so among instances of equal name the one created last is found.
    for (objINSTANCE* i = m_first; i; i = i->m_next)
        if (strcasecmp(i->name.CStr(), name) == 0)
            return i;
    return nullptr;
}

void objSCENE::RemoveTransientInstances()
{
    // Walks the slots and not the list, because RemoveInstance deletes the instance whose m_next a
    // list walk would need.
    for (int32_t i = 0; i < objSCENE_INSTANCE_SLOTS; ++i)
        if (m_slots[i] && !(m_slots[i]->m_instFlags & objINST_PERSISTENT))
            RemoveInstance(m_slots[i]);
}

void objSCENE::MarkNewInstances()
{
    for (int32_t slot : m_newInstances)
        if (m_slots[slot])
            m_slots[slot]->m_instFlags2 |= objINST2_WAS_NEW;
    m_newInstances.Clear();
    m_newInstancesThread = -1;
}

void objSCENE::AddListener(objSCENE_LISTENER* listener)
{
    // A listener added twice is stored once, so it is told once per event and one RemoveListener
    // is enough.
    if (listener && m_listeners.FindFrom(listener) < 0)
        m_listeners.Push(listener);
}

void objSCENE::RemoveListener(objSCENE_LISTENER* listener)
{
    int32_t i = m_listeners.FindFrom(listener);
    if (i >= 0)
        m_listeners.Erase(i);
}

// --- level ----------------------------------------------------------------------

void objSCENE::Prepare(const objSCENE_ID& id)
{
    m_id = id;
    gSceneGeneration.fetch_add(1, std::memory_order_relaxed);
}

void objSCENE::SetBounds(const m3dBOX* bounds)
{
    // Null only clears the flag and leaves the old box in place, hidden by GetBounds. The box with
    // instances is not recomputed here; it keeps its last value until PrepareLevel runs.
    m_hasBounds = bounds != nullptr;
    if (bounds)
        m_bounds = *bounds;
}
