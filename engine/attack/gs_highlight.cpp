/*
 * Records which 3D objects are highlighted, for whom and in which mode, and carries each request
 * down the object's child tree as flag bits or a render override. Set is the way in: it compares a
 * request with the recorded entries and decides whether to mark, unmark, pass on or ignore it.
 * Entries leave by withdrawal, or through the destroyed hook, the removal message, the periodic
 * update and the level end, which drop records without touching the objects. Starting and stopping
 * go through the actor manager, with two globals tracking the active registry and the started one.
 */
#include "engine/attack/gs_highlight.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_stand_in.h"
#include "engine/os/os_thread.h"

namespace {

gsHIGHLIGHT_REGISTRY* gHighlightRegistry = nullptr;
// The registry made by gsStartHighlightRegistry, kept apart from the active one above so that
// stopping never removes a registry constructed elsewhere.
gsHIGHLIGHT_REGISTRY* gStarted = nullptr;
gsGRAPPLED_OVERRIDE gGrappledOverride = nullptr;

entENTITY* OwnerOf(const m3dOBJECT* object)
{
    return object && object->instance ? object->instance->GetEntity() : nullptr;
}

// Calls f for each direct child (the sibling ring under firstChild).
template <class FN>
void ForEachChild(m3dOBJECT* object, FN f)
{
    m3dOBJECT* first = object ? object->firstChild : nullptr;
    for (m3dOBJECT* child = first; child;) {
        // The next sibling is read before the callback runs, so the callback may unlink the child.
        // The ring closes on the first child: for A, B, C the step after C finds A again and ends,
        // and an only child that links to itself is visited once.
        m3dOBJECT* next = child->nextSibling != first ? child->nextSibling : nullptr;
        f(child);
        child = next;
    }
}

void ClearChangedTree(m3dOBJECT* node)
{
    node->flags &= ~gsHIGHLIGHT_CHANGED;
    ForEachChild(node, [](m3dOBJECT* child) { ClearChangedTree(child); });
}

// A node is destroyed: its entries go with it, so that a node made later at
// its address inherits none. The registry lives on the main thread; nodes
// another thread destroys are its own (being loaded), never marked.
void ForgetDestroyedNode(m3dOBJECT* node)
{
    // Without the thread check, a loading thread could erase entries while the main thread walks
    // them.
    if (gHighlightRegistry && osGetThreadIndex() <= 0)
        gHighlightRegistry->Forget(node);
}

}   // namespace

TVX_STAND_IN("gsSwitchHighlightParts",
             "the highlight registry's switchable parts: the parts of an object are not switched yet; the "
             "entries keep their toggleParts and applied marks");
void gsSwitchHighlightParts(m3dOBJECT*, bool) {}

uint32_t gsHighlightBits(uint32_t side)
{
    switch (side) {
    case 0: return gsHIGHLIGHT_FIRST | gsHIGHLIGHT_SECOND;
    case 1: return gsHIGHLIGHT_FIRST;
    case 2: return gsHIGHLIGHT_SECOND;
    default: return 0;
    }
}

void gsSetGrappledOverride(gsGRAPPLED_OVERRIDE override) { gGrappledOverride = override; }

gsHIGHLIGHT_REGISTRY::gsHIGHLIGHT_REGISTRY()
{
    // The first registry to exist stays the active one; a later one neither replaces it nor
    // touches the hook.
    if (gHighlightRegistry)
        return;
    gHighlightRegistry = this;
    m3dOBJECT::SetDestroyedHook(&ForgetDestroyedNode);
}

gsHIGHLIGHT_REGISTRY::~gsHIGHLIGHT_REGISTRY()
{
    // Only the active registry may take the hook down, otherwise destroying a second one would cut
    // off the first.
    if (gHighlightRegistry == this) {
        m3dOBJECT::SetDestroyedHook(nullptr);
        gHighlightRegistry = nullptr;
    }
    if (gStarted == this)
        gStarted = nullptr;
}

gsHIGHLIGHT_REGISTRY* gsHIGHLIGHT_REGISTRY::Instance() { return gHighlightRegistry; }

void gsHIGHLIGHT_REGISTRY::ApplyNode(m3dOBJECT* node, const gsHIGHLIGHT_REQUEST& request)
{
    // The grappled mode leaves bits 64 and 128 alone, which is why Set treats its entries
    // separately on withdrawal.
    if (request.mode == gsHIGHLIGHT_GRAPPLED) {
        if (gGrappledOverride)
            gGrappledOverride(node, request.set);
        ClearChangedTree(node);
        return;
    }
    const uint32_t bits = gsHighlightBits(request.side);
    if (request.set) {
        // For side 0 the mask is 192, so a node that already carries 64 is left as it is and does
        // not gain 128.
        if (!(node->flags & bits))
            node->flags |= bits;
    } else {
        node->flags &= ~bits;
    }
    node->flags &= ~gsHIGHLIGHT_CHANGED;
}

void gsHIGHLIGHT_REGISTRY::Apply(const gsHIGHLIGHT_REQUEST& request)
{
    // The object must not be null here; Set checks it, and the recursion passes only existing
    // children.
    m3dOBJECT* object = request.object;
    // An object without visual geometry is not marked itself; its children
    // are.
    if (request.toggleParts || object->geom)
        ApplyNode(object, request);
    ForEachChild(object, [&request](m3dOBJECT* child) {
        gsHIGHLIGHT_REQUEST forChild = request;
        forChild.object = child;
        Apply(forChild);
    });
}

int32_t gsHIGHLIGHT_REGISTRY::Find(const m3dOBJECT* object, uint32_t side, uint32_t mode) const
{
    for (int32_t i = 0; i < m_entries.Count(); ++i) {
        const gsHIGHLIGHT_REQUEST& r = m_entries[i].request;
        if (r.object == object && r.side == side && r.mode == mode)
            return i;
    }
    return -1;
}

int32_t gsHIGHLIGHT_REGISTRY::FindFirst(const m3dOBJECT* object) const
{
    // The lowest matching index stands for the object as a whole: its applied mark tells whether
    // the parts are switched, and its withdrawal clears bits.
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].request.object == object)
            return i;
    return -1;
}

void gsHIGHLIGHT_REGISTRY::Set(const gsHIGHLIGHT_REQUEST& request)
{
    m3dOBJECT* object = request.object;
    if (!object)
        return;
    // The exact match decides whether this request is already recorded; the first match tells
    // whether the registry knows the object at all, under any side or mode.
    const int32_t exact = Find(object, request.side, request.mode);
    const int32_t first = FindFirst(object);
    if (exact < 0 && request.set) {
        // Another system's highlight: left to it.
        if (first < 0 && (object->flags & (gsHIGHLIGHT_FIRST | gsHIGHLIGHT_SECOND)))
            return;
        ENTRY entry;
        entry.request = request;
        entry.request.set = true;
        entry.owner.Set(OwnerOf(object));
        // Parts are switched on once per object, however many requests ask for it; the mark on the
        // first entry remembers that for the later ones.
        if (request.toggleParts && (first < 0 || !m_entries[first].applied)) {
            gsSwitchHighlightParts(object, true);
            entry.applied = true;
            if (first >= 0)
                m_entries[first].applied = true;
        }
        Apply(entry.request);
        m_entries.Push(entry);
        return;
    }
    // Only withdrawals get here, as an unrecorded set request has returned above. Each child is
    // searched in turn, so withdrawing on a parent also finds entries recorded on its descendants.
    if (exact < 0) {
        ForEachChild(object, [this, &request](m3dOBJECT* child) {
            gsHIGHLIGHT_REQUEST forChild = request;
            forChild.object = child;
            Set(forChild);
        });
        return;
    }
    // Repeated set requests are not counted, so a single withdrawal ends them all.
    if (request.set)
        return;
    ENTRY entry = m_entries[exact];
    // An exact match is also an object match, so the first index is valid here and not above the
    // exact one. The reference must not be used after the erase below.
    ENTRY& firstEntry = m_entries[first];
    if (entry.request.toggleParts && !firstEntry.request.toggleParts) {
        gsSwitchHighlightParts(object, false);
        firstEntry.applied = false;
    }
    // With a grappled entry at index 0, withdrawing a side 1 entry at index 2 still clears bit 64,
    // because the grappled entry does not rely on that bit.
    if (exact == first || entry.request.mode == gsHIGHLIGHT_GRAPPLED ||
        firstEntry.request.mode == gsHIGHLIGHT_GRAPPLED) {
        gsHIGHLIGHT_REQUEST withdraw = entry.request;
        withdraw.set = false;
        Apply(withdraw);
    }
    m_entries.Erase(exact);
}

void gsHIGHLIGHT_REGISTRY::Forget(const m3dOBJECT* object)
{
    // Walking backwards keeps the indexes still to be visited valid after an erase.
    for (int32_t i = m_entries.Count() - 1; i >= 0; --i)
        if (m_entries[i].request.object == object)
            m_entries.Erase(i);
}

void gsHIGHLIGHT_REGISTRY::ForgetOwner(const iaOBJECT* owner)
{
    // The owner is converted to the base class so that both sides compare as the same pointer
    // type. A null argument would match entries without an owner, so the message handler filters
    // it out.
    for (int32_t i = m_entries.Count() - 1; i >= 0; --i)
        if (static_cast<const iaOBJECT*>(m_entries[i].owner.Get()) == owner)
            m_entries.Erase(i);
}

void gsHIGHLIGHT_REGISTRY::Update()
{
    for (int32_t i = m_entries.Count() - 1; i >= 0; --i) {
        const entENTITY* owner = m_entries[i].owner.Get();
        // An empty reference counts as gone, so an entry recorded for an object without an entity
        // lasts only until the next update.
        if (!owner || (owner->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_DEAD)))
            m_entries.Erase(i);
    }
}

int gsHIGHLIGHT_REGISTRY::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    switch (id) {
    case iaMSG_INIT: iaMANAGER::Get().AddListener(iaMSG_REMOVING, this); return iaREPLY_DONE;
    case iaMSG_TERM: iaMANAGER::Get().RemoveListener(this, iaMSG_REMOVING); return iaREPLY_DONE;
    case iaMSG_REMOVING:
        if (data)
            ForgetOwner(reinterpret_cast<const iaOBJECT*>(data));
        return iaREPLY_DONE;
    case iaMSG_MODE_CHANGE: return iaOBJECT::DefaultMessage(id, data, sender);
    case iaMSG_UPDATE: Update(); return iaREPLY_DONE;
    case iaMSG_LEVEL_ENDED: Clear(); return iaREPLY_DONE;
    default: return iaREPLY_DONE;
    }
}

bool gsStartHighlightRegistry()
{
    if (gStarted && gHighlightRegistry == gStarted)
        return true;
    auto* registry = new gsHIGHLIGHT_REGISTRY();
    // On failure the delete runs the destructor, which takes back the active pointer and the hook
    // that the constructor had claimed.
    if (!iaMANAGER::Get().StartObject(registry, 0)) {
        delete registry;
        return false;
    }
    registry->SetUpdatePriority(0);
    gStarted = registry;
    return true;
}

void gsStopHighlightRegistry()
{
    // The manager may have removed it already (its RemoveAll).
    if (gStarted && gHighlightRegistry == gStarted && !(gStarted->GetFlags() & iaFLAG_DEAD))
        iaMANAGER::Get().RemoveObject(gStarted, nullptr);
    gStarted = nullptr;
}
