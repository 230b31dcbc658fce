/*
 * Camera positions become visibility bits in two stages: Classify puts seen bits into the domains'
 * state words, then UpdateVisibility copies them to static objects, registered objects and
 * instances. SetCameras therefore has to come before UpdateVisibility, and the listed objects are
 * rewritten only while visFLAG_DIRTY is set, whereas moving instances are looked at in every
 * update of a level with domains. The queries read the same state words, so they follow a new
 * classification at once, even before the objects do. The free functions at the end forward to one
 * system held by a weak reference.
 */
#include "engine/env/vis_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "engine/actor/ent_instance_of.h"
#include "engine/actor/ia_manager.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/ds/ds_ref.h"
#include "engine/level/gs_level.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"

namespace {

// Weak: the actor manager may destroy the system first (RemoveAll).
dsWEAK_REF<iaIACTOR> gSystem;

// These three bits are replaced as a group; the masks built from them keep the other bits of the
// byte. Showing a byte of 0x81 gives 0x86, hiding it again gives 0x81.
constexpr uint8_t kVisBits = objVIS_NO_CAMERA | objVIS_CAMERA0 | objVIS_CAMERA1;
constexpr uint8_t kSeenByBoth = objVIS_CAMERA0 | objVIS_CAMERA1;

void ShowObject(m3dOBJECT& object) { object.byte = uint8_t((object.byte & ~kVisBits) | kSeenByBoth); }
void HideObject(m3dOBJECT& object) { object.byte = uint8_t((object.byte & ~kVisBits) | objVIS_NO_CAMERA); }
// Adds camera bits instead of replacing them, so several domains can each contribute: a hidden
// object (1) seen through a camera 0 domain becomes 2, and through a camera 1 domain after that 6.
void SeeObject(m3dOBJECT& object, uint8_t cameras)
{
    object.byte = uint8_t((object.byte & ~objVIS_NO_CAMERA) | cameras);
}
void SetInstanceBits(objINSTANCE& instance, uint8_t bits)
{
    // The given bits are the whole new state: the first call clears the group's bits that are not
    // wanted, the second sets the rest. For bits 2 it clears 5, then sets 2. A caller that wants
    // to add a camera has to pass the old bits along.
    instance.SetVisStateBits(uint8_t(kVisBits & ~bits), false);
    instance.SetVisStateBits(bits, true);
}

bool IsExcluded(const objINSTANCE& instance) { return (instance.GetFlags() & cdtINST_EXCLUDE_PVS) != 0; }

void CopyVisDesc(dscDESC* destination, const dscDESC* source)
{
    auto* to = dynamic_cast<visDOMAIN_DESC*>(destination);
    if (!to || to == source)
        return;
    // The derived type is tried first because it would pass the base cast too and then lose its
    // flags and link names. A source that is only a gsDOMAIN_DESC fills the base part and leaves
    // those two as they were.
    if (const auto* from = dynamic_cast<const visDOMAIN_DESC*>(source))
        *to = *from;
    else if (const auto* base = dynamic_cast<const gsDOMAIN_DESC*>(source))
        static_cast<gsDOMAIN_DESC&>(*to) = *base;
}

// std::less orders pointers to unrelated objects, which a plain < does not guarantee. Every search
// and insertion in m_registered has to use this same order.
bool LessAddress(const m3dOBJECT* a, const m3dOBJECT* b) { return std::less<const m3dOBJECT*>()(a, b); }

}   // namespace

// UpdateInstance indexes this table by instance slot, so it is sized once for all of them.
visSYSTEM::visSYSTEM() { m_tested.Resize(objSCENE_INSTANCE_SLOTS); }

visSYSTEM::~visSYSTEM()
{
    // Each reference is cleared only if it still names this system; another one may have been set
    // since, and it must stay in place.
    if (entFarmGetVisibility() == this)
        entFarmSetVisibility(nullptr);
    if (gSystem.Get() == this)
        gSystem.Set(nullptr);
}

int visSYSTEM::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    // m_precomputedTried stays set, so a later LoadPrecomputed in the same level answers false
    // instead of reading the block again.
    if (id == iaMSG_LEVEL_AFTER_START)
        FreePrecomputed();
    return gsDOMAIN_SYS::DefaultMessage(id, data, sender);
}

bool visSYSTEM::LevelStart()
{
    // The block is checked against the number of domains, so they must be in the system's list by
    // now. If something asked for the lists earlier in the level, this call loads nothing more.
    LoadPrecomputed();
    if (GetDomainCount() > 0 && osDebugOutputOn()) {
        const dsSTRING line =
            dsStrFormat("vis: %d domains, lists %s\n", GetDomainCount(), HasPrecomputed() ? "precomputed" : "computed");
        osDebugPrint(line.CStr());
    }
    // In a level without domains UpdateVisibility returns before it writes any object, so these
    // bits are the ones that stay. With domains, the dirty flag set next makes the first update
    // replace them.
    ShowEverything(objGetScene());
    MarkDirty();
    m_reportHidden = true;
    const bool started = gsDOMAIN_SYS::LevelStart();
    m_levelRunning = 1;
    return started;
}

void visSYSTEM::LevelEnd()
{
    gsDOMAIN_SYS::LevelEnd();
    // The pointers are not owned and must not outlive the level's objects.
    m_registered.Clear();
    m_registered.ShrinkToFit();
    FreePrecomputed();
    // Lets the next level read its own block.
    m_precomputedTried = false;
    // Otherwise an instance of the next level with the same slot and address could pass for one
    // that has not moved.
    for (TESTED& tested : m_tested)
        tested = TESTED();
    m_levelRunning = 0;
}

int32_t visSYSTEM::GetCandidateCount() { return gsGetCameraCount(); }

bool visSYSTEM::GetCandidate(int32_t index, m3dV& point, m3dV& up, gsDOMAIN* asking)
{
    (void)asking;
    // Only two positions are kept, so a higher index is refused even if the camera count is
    // larger. Before the first SetCameras the point is visNO_CAMERA on each axis.
    if (index != 0 && index != 1)
        return false;
    point = m_cameras[index];
    up = {0.0f, 0.0f, 0.0f};
    return true;
}

iaIACTOR* visSYSTEM::GetCandidateObject(int32_t index)
{
    (void)index;
    return nullptr;
}

void visSYSTEM::OnObjectStarted(iaOBJECT* object)
{
    objINSTANCE* instance = entInstanceOf(object);
    // Moving instances stay out of the lists because UpdateInstance tests them by position.
    if (!instance || !visIsStayingInstance(*instance))
        return;
    for (int32_t i = 0; i < GetDomainCount(); ++i) {
        visDOMAIN* domain = GetDomain(i);
        // The search keeps the instance listed once if the domain already took it when its lists
        // were built.
        if (domain->TakesInstance(instance) && domain->GetInstanceList().FindFrom(instance) < 0)
            domain->GetInstanceList().Push(instance);
    }
}

void visSYSTEM::OnObjectRemoved(iaOBJECT* object)
{
    // May be null for an entity without an instance; the domains are still told, since the entity
    // can hold activations.
    objINSTANCE* instance = entInstanceOf(object);
    for (int32_t i = 0; i < GetDomainCount(); ++i)
        GetDomain(i)->DropEntity(object, instance);
}

// --- classification ---------------------------------------------------------------------------

void visSYSTEM::Classify(uint32_t bitA, uint32_t bitB, const m3dV* p0, const m3dV* p1)
{
    // UpdateInstance reads this flag to decide whether one camera bit is enough to end its search.
    if (p0 && p1)
        m_visFlags |= visFLAG_TWO_CAMERAS;
    else
        m_visFlags &= ~uint32_t(visFLAG_TWO_CAMERAS);
    // A domain that a camera sees directly also gets visDOM_SEEN_BY_CAMERA, while its links get
    // the bare camera bit: with 0x20 the domain receives 0x420 and each link 0x20. A mark bit such
    // as 0x200 holds no camera bit and passes through unchanged.
    const uint32_t ownA = bitA | ((bitA & visDOM_SEEN_CAMERA0) ? uint32_t(visDOM_SEEN_BY_CAMERA) : 0u);
    const uint32_t ownB = bitB | ((bitB & visDOM_SEEN_CAMERA1) ? uint32_t(visDOM_SEEN_BY_CAMERA) : 0u);
    const int32_t count = GetDomainCount();
    // Clearing needs a pass of its own: links may point to domains later in the list, and clearing
    // inside the next loop would wipe bits an earlier domain had just set there.
    for (int32_t i = 0; i < count; ++i)
        GetDomain(i)->ClearStateFlags(bitA | bitB | visDOM_SEEN_BY_CAMERA);
    for (int32_t i = 0; i < count; ++i) {
        visDOMAIN* domain = GetDomain(i);
        // A disabled domain passes nothing on to its links either. Bits that another domain's link
        // gives it remain in its state, which is why ApplyVisibility and UpdateInstance test
        // visDOM_DISABLED again.
        if (domain->IsDisabled())
            continue;
        // Links are followed one step only; the links of a link stay unmarked unless that domain
        // is marked in its own right. With unhide false the domain itself is passed over, but its
        // links are still marked.
        const auto mark = [domain](uint32_t own, uint32_t linked, bool unhide) {
            if (unhide)
                domain->SetStateFlags(own);
            for (visDOMAIN* link : domain->GetLinks())
                link->SetStateFlags(linked);
        };
        // Activation needs no position, so both bits are set even when only one camera was given.
        if (domain->IsActivated()) {
            mark(ownA, bitA, true);
            mark(ownB, bitB, true);
            continue;
        }
        const cdtDOMAIN_VOLUME& volume = domain->GetVolume();
        const bool unhide = (domain->GetDescFlags() & visDOM_UNHIDE_BY_CAMERA) != 0;
        if (p0 && volume.ContainsPoint(*p0, nullptr))
            mark(ownA, bitA, unhide);
        if (p1 && volume.ContainsPoint(*p1, nullptr))
            mark(ownB, bitB, unhide);
    }
}

void visSYSTEM::SetCameras(bool changed, const m3dV* position0, const m3dV* position1)
{
    // A null position keeps the stored point, but Classify still receives the null and that
    // camera's bits are cleared.
    if (position0)
        m_cameras[0] = *position0;
    if (position1)
        m_cameras[1] = *position1;
    Classify(visDOM_SEEN_CAMERA0, visDOM_SEEN_CAMERA1, position0, position1);
    // Without a change the state words are refreshed, yet the listed objects keep their bits until
    // something marks the system dirty.
    if (changed)
        MarkDirty();
}

void visSYSTEM::Refresh(bool changed, const m3dV* position0, const m3dV* position1, objSCENE* scene)
{
    SetCameras(changed, position0, position1);
    UpdateVisibility(scene);
}

void visSYSTEM::MarkFromPoint(const m3dV& position)
{
    // Uses the camera rules with a bit of its own: an activated domain is marked wherever the
    // point lies, and one without "isUnhideByCamera" is not marked though its links are. Bits 0x20
    // and 0x40 are not among those cleared and survive.
    if (GetDomainCount() > 0 && !(m_visFlags & visFLAG_REQUEST_ALL))
        Classify(visDOM_MARKED, 0, &position, nullptr);
}

bool visSYSTEM::IsPointInMarked(const m3dV& position) const
{
    if (AnswersAll())
        return true;
    for (int32_t i = 0; i < GetDomainCount(); ++i) {
        const visDOMAIN* domain = GetDomain(i);
        if ((domain->GetState() & visDOM_MARKED) && domain->GetVolume().ContainsPoint(position, nullptr))
            return true;
    }
    return false;
}

// --- the update -------------------------------------------------------------------------------

void visSYSTEM::UpdateVisibility(objSCENE* scene)
{
    dsLOCK_GUARD guard(&m_lock);
    // Runs before the test for domains, so visFLAG_REQUEST_ALL ends here in any case and the
    // queries return to real answers.
    if (m_visFlags & (visFLAG_REQUEST | visFLAG_REQUEST_ALL)) {
        m_visFlags &= ~uint32_t(visFLAG_REQUEST | visFLAG_REQUEST_ALL);
        m_visFlags |= visFLAG_DIRTY;
    }
    if (GetDomainCount() == 0) {
        // Nothing can change: the farm must not sweep again every frame
        // for a change of a level that is gone.
        m_visFlags &= ~uint32_t(visFLAG_CHANGED);
        return;
    }
    // Kept in a local because the flag is cleared before the work is finished. visFLAG_CHANGED
    // follows it and so holds from this update to the next.
    const bool dirty = (m_visFlags & visFLAG_DIRTY) != 0;
    if (dirty)
        m_visFlags |= visFLAG_CHANGED;
    else
        m_visFlags &= ~uint32_t(visFLAG_CHANGED);
    // Comes before the early return: a moving instance can cross a domain's border while the
    // cameras and domains stay the same.
    if (scene)
        for (int32_t slot = 0; slot < objSCENE_INSTANCE_SLOTS; ++slot)
            if (objINSTANCE* instance = scene->GetInstance(slot))
                UpdateInstance(instance, dirty, false);
    if (!dirty)
        return;
    // Cleared before the listeners are told, so a listener that calls MarkDirty gets a recompute
    // in the next update instead of losing its request.
    m_visFlags &= ~uint32_t(visFLAG_DIRTY);
    if (scene)
        ApplyVisibility(*scene);
    if (m_reportHidden && scene && osDebugOutputOn())
        ReportHidden(*scene);
    // Dropped even when nothing was printed; only the first recompute of a level may report.
    m_reportHidden = false;
    // Sent with the lock held. A listener on this thread can call UpdateVisibility again because
    // the lock is recursive.
    iaMANAGER::Get().NotifyListeners(visMSG_VISIBILITY_CHANGED, reinterpret_cast<intptr_t>(this), this);
}

void visSYSTEM::UpdateInstance(objINSTANCE* instance, bool force, bool skipMoveTest)
{
    // Staying instances get their bits from the domains' lists in ApplyVisibility, and excluded
    // ones keep whatever they have.
    if (!instance || GetDomainCount() == 0 || !(instance->GetFlags2() & objINST2_WAS_NEW) || !instance->GetEntity() ||
        IsExcluded(*instance) || visIsStayingInstance(*instance))
        return;
    const m3dV position = domInstanceReferencePoint(*instance);
    if (!skipMoveTest) {
        const int32_t slot = instance->GetSlot();
        // An instance whose slot lies outside the table has no remembered position and is tested
        // every time.
        TESTED* tested = slot >= 0 && slot < m_tested.Count() ? &m_tested[slot] : nullptr;
        // Comparing the instance as well as the slot keeps a new occupant from inheriting its
        // predecessor's position.
        if (!force && tested && tested->instance == instance) {
            // The distance is measured from the last tested position, which a skipped test leaves
            // alone, so small steps add up: at 0.004 across per update, 0.004 and 0.008 are
            // skipped and 0.012 is tested.
            const float dx = position.x - tested->position.x;
            const float dz = position.z - tested->position.z;
            if (std::sqrt(dx * dx + dz * dz) < visMOVE_ACROSS &&
                std::fabs(position.y - tested->position.y) < visMOVE_UP)
                return;
        }
        if (tested)
            *tested = TESTED{instance, position};
    }
    const bool two = (m_visFlags & visFLAG_TWO_CAMERAS) != 0;
    uint8_t bits = 0;
    for (int32_t i = 0; i < GetDomainCount(); ++i) {
        const visDOMAIN* domain = GetDomain(i);
        const uint32_t state = domain->GetState();
        if ((state & visDOM_DISABLED) || !(state & visDOM_SEEN) || !(domain->GetDescFlags() & visDOM_INCLUDE_ANIM) ||
            !domain->GetVolume().ContainsPoint(position, nullptr))
            continue;
        if (state & visDOM_SEEN_CAMERA0)
            bits |= objVIS_CAMERA0;
        if (state & visDOM_SEEN_CAMERA1)
            bits |= objVIS_CAMERA1;
        // With two cameras different domains may supply the two bits, so the search goes on until
        // both are found; otherwise the first domain that matches ends it.
        if (two ? bits == kSeenByBoth : bits != 0)
            break;
    }
    // A moving instance that no domain accepted is hidden. There is no exemption for one outside
    // all domains, unlike the static objects that no domain lists.
    SetInstanceBits(*instance, bits != 0 ? bits : objVIS_NO_CAMERA);
}

void visSYSTEM::ApplyVisibility(objSCENE& scene)
{
    dsVECTOR<m3dOBJECT*>& statics = scene.staticObjects;
    // Objects some domain lists are hidden until a seen domain shows them;
    // the others stay seen by both cameras.
    dsVECTOR<uint8_t> listed;
    listed.Resize(statics.Count(), 0);
    // Indices past the end of the table are skipped here; they are removed from a list only
    // further down, when its domain is seen.
    for (int32_t i = 0; i < GetDomainCount(); ++i)
        for (uint16_t index : GetDomain(i)->GetStaticList())
            if (int32_t(index) < listed.Count())
                listed[index] = 1;
    for (int32_t i = 0; i < statics.Count(); ++i)
        if (m3dOBJECT* object = statics[i])
            listed[i] ? HideObject(*object) : ShowObject(*object);
    // Follows the static pass on purpose: a registered object that is also a static in no domain's
    // list would otherwise stay shown while its domains are unseen.
    for (m3dOBJECT* object : m_registered)
        HideObject(*object);
    // Only listed instances are reset. A staying instance that no domain took keeps the bits it
    // already has.
    for (int32_t i = 0; i < GetDomainCount(); ++i)
        for (objINSTANCE* instance : GetDomain(i)->GetInstanceList())
            if (!IsExcluded(*instance))
                SetInstanceBits(*instance, objVIS_NO_CAMERA);

    // From here on bits are only added, so the order of the domains does not matter and an object
    // in several of them collects the cameras of all that are seen.
    for (int32_t i = 0; i < GetDomainCount(); ++i) {
        visDOMAIN* domain = GetDomain(i);
        const uint32_t state = domain->GetState();
        if ((state & visDOM_DISABLED) || !(state & visDOM_SEEN))
            continue;
        const uint8_t cameras = uint8_t(((state & visDOM_SEEN_CAMERA0) ? objVIS_CAMERA0 : 0) |
                                        ((state & visDOM_SEEN_CAMERA1) ? objVIS_CAMERA1 : 0));
        dsVECTOR<uint16_t>& list = domain->GetStaticList();
        // k advances only past a valid entry; after an erase the same place holds another one that
        // still has to be looked at.
        for (int32_t k = 0; k < list.Count();) {
            m3dOBJECT* object = int32_t(list[k]) < statics.Count() ? statics[list[k]] : nullptr;
            if (!object) {
                // The object left the level (or the table shrank).
                list.Erase(k);
                continue;
            }
            SeeObject(*object, cameras);
            ++k;
        }
        // SetInstanceBits replaces the whole group, so the camera bits from earlier domains are
        // passed in again and the hidden bit is masked off: 1 becomes 2 for camera 0, then 6 for
        // camera 1.
        for (objINSTANCE* instance : domain->GetInstanceList())
            if (!IsExcluded(*instance))
                SetInstanceBits(*instance, uint8_t((instance->GetVisState() & kSeenByBoth) | cameras));
        for (m3dOBJECT* object : domain->GetRegisteredList())
            SeeObject(*object, cameras);
    }
}

void visSYSTEM::ReportHidden(const objSCENE& scene) const
{
    const auto report = [](const char* name) {
        const dsSTRING line = dsStrFormat("vis: %s hidden from camera 0\n", name);
        osDebugPrint(line.CStr());
    };
    // Tests camera 0's bit alone, so an object that only camera 1 sees is named too.
    for (const m3dOBJECT* object : scene.staticObjects)
        if (object && !(object->byte & objVIS_CAMERA0))
            report(object->GetName());
    for (int32_t slot = 0; slot < objSCENE_INSTANCE_SLOTS; ++slot)
        if (const objINSTANCE* instance = scene.GetInstance(slot))
            if (!(instance->GetVisState() & objVIS_CAMERA0))
                report(instance->GetName().CStr());
}

void visSYSTEM::ShowEverything(objSCENE* scene)
{
    if (scene) {
        for (m3dOBJECT* object : scene->staticObjects)
            if (object)
                ShowObject(*object);
        // Includes moving and excluded instances; the update passes skip the excluded ones, which
        // therefore keep these bits.
        for (objINSTANCE* instance = scene->NextInstance(nullptr); instance; instance = scene->NextInstance(instance))
            SetInstanceBits(*instance, kSeenByBoth);
    }
    for (m3dOBJECT* object : m_registered)
        ShowObject(*object);
}

// --- queries ----------------------------------------------------------------------------------

bool visSYSTEM::IsItemVisible(const objINSTANCE* instance, int32_t staticIndex) const
{
    if (AnswersAll())
        return true;
    // A moving instance is in no domain's list, so its box is tested against the volumes instead.
    if (instance && !visIsStayingInstance(*instance)) {
        m3dBOX box;
        box.FromOBox(instance->GetOBoxUnlocked());
        return IsBoxInDomains(box, visDOM_SEEN);
    }
    for (int32_t i = 0; i < GetDomainCount(); ++i) {
        const visDOMAIN* domain = GetDomain(i);
        if (!(domain->GetState() & visDOM_SEEN))
            continue;
        // The range is checked before the cast to 16 bits; otherwise index 65536 would turn into 0
        // and answer for the first object. The index counts only when the instance is null.
        const bool listed = instance ? domain->GetInstanceList().FindFrom(const_cast<objINSTANCE*>(instance)) >= 0
                                     : staticIndex >= 0 && staticIndex <= 0xFFFF &&
                                           domain->GetStaticList().FindFrom(uint16_t(staticIndex)) >= 0;
        if (listed)
            return true;
    }
    return false;
}

bool visSYSTEM::IsPointVisible(const m3dV& point, visHINT* hint) const
{
    if (AnswersAll())
        return true;
    // The unset hint 0xFFFF fails this comparison at ordinary domain counts and goes straight to
    // the full search.
    if (hint && hint->domain < GetDomainCount()) {
        const visDOMAIN* domain = GetDomain(hint->domain);
        // A copy, so a failed test cannot alter the caller's hint. The domain passed the
        // visDOM_INCLUDE_ANIM test when the loop below stored it, so only its seen bit and volume
        // are tested again.
        uint16_t part = hint->part;
        if ((domain->GetState() & visDOM_SEEN) && domain->GetVolume().ContainsPoint(point, &part)) {
            hint->part = part;
            return true;
        }
    }
    for (int32_t i = 0; i < GetDomainCount(); ++i) {
        const visDOMAIN* domain = GetDomain(i);
        if (!(domain->GetState() & visDOM_SEEN) || !(domain->GetDescFlags() & visDOM_INCLUDE_ANIM))
            continue;
        uint16_t part = cdtDOMAIN_NO_HINT;
        if (domain->GetVolume().ContainsPoint(point, &part)) {
            if (hint) {
                hint->domain = uint16_t(i);
                hint->part = part;
            }
            return true;
        }
    }
    // The part keeps its old value, which is not read while the domain says none.
    if (hint)
        hint->domain = 0xFFFF;
    return false;
}

bool visSYSTEM::IsBoxInDomains(const m3dBOX& box, uint32_t mask) const
{
    if (AnswersAll())
        return true;
    for (int32_t i = 0; i < GetDomainCount(); ++i) {
        const visDOMAIN* domain = GetDomain(i);
        // One shared bit is enough. A mask of 0 matches no domain, so the answer is then false
        // unless AnswersAll applies.
        if ((domain->GetState() & mask) && domain->GetVolume().OverlapsBox(box))
            return true;
    }
    return false;
}

// --- registered objects -----------------------------------------------------------------------

int32_t visSYSTEM::RegisterObject(m3dOBJECT* object, int32_t position)
{
    visDOMAIN* domain = GetDomain(position);
    if (!object || !domain)
        return -1;
    dsVECTOR<m3dOBJECT*>& list = domain->GetRegisteredList();
    // An object may be registered with several domains; each lists it once, and m_registered holds
    // it once for all of them.
    if (list.FindFrom(object) < 0)
        list.Push(object);
    // Finds the first entry not below the object, which is either the object itself or the place
    // that keeps the order. With 0x10 and 0x30 present, 0x20 goes to place 1, and registering it
    // again answers 1. Later insertions and removals can shift that place. The object's byte is
    // not touched until the next recompute.
    m3dOBJECT** at = std::lower_bound(m_registered.begin(), m_registered.end(), object, LessAddress);
    const auto place = int32_t(at - m_registered.begin());
    if (at == m_registered.end() || *at != object)
        m_registered.Insert(place, object);
    return place;
}

void visSYSTEM::UnregisterObject(const m3dOBJECT* object)
{
    // Every registered object is in the sorted list: one not there is in no
    // domain (most static casters join none).
    m3dOBJECT** at = std::lower_bound(m_registered.begin(), m_registered.end(), object, LessAddress);
    if (at == m_registered.end() || *at != object)
        return;
    m_registered.Erase(int32_t(at - m_registered.begin()));
    // Goes through all domains, since the sorted list does not tell which of them hold the object.
    for (int32_t i = 0; i < GetDomainCount(); ++i) {
        dsVECTOR<m3dOBJECT*>& list = GetDomain(i)->GetRegisteredList();
        const int32_t k = list.FindFrom(const_cast<m3dOBJECT*>(object));
        if (k >= 0)
            list.Erase(k);
    }
}

visDOMAIN* visSYSTEM::GetDomain(int32_t position) const
{
    // The cast relies on this system's list holding visDOMAINs only, the class its kind is
    // registered with.
    return position >= 0 && position < GetDomainCount() ? static_cast<visDOMAIN*>(GetDomains()[position]) : nullptr;
}

int32_t visSYSTEM::GetDomainPosition(const visDOMAIN* domain) const
{
    return GetDomains().FindFrom(const_cast<gsDOMAIN*>(static_cast<const gsDOMAIN*>(domain)));
}

// --- the precomputed lists --------------------------------------------------------------------

bool visSYSTEM::LoadPrecomputed()
{
    if (m_precomputedTried)
        return HasPrecomputed();
    // Set before any step that can fail, so a missing or refused block is not tried again in this
    // level.
    m_precomputedTried = true;
    m_precomputedLoaded = 0;
    // Done before the block is read because each early return below leaves m_precomputed as it is
    // here.
    domResizeIndexLists(GetDomainCount(), m_precomputed.statics, m_precomputed.instances);
    const objSCENE* scene = objGetScene();
    const visBLOCK_SOURCE source = visGetBlockSource();
    dsVECTOR<uint8_t> bytes;
    if (!scene || !source || !source(bytes))
        return false;
    uint8_t stamp[visBLOCK_STAMP_SIZE];
    static_assert(sizeof(objSCENE_ID::words) == visBLOCK_STAMP_SIZE);
    // The scene's id serves as the stamp the block is read against; the assertion stops the build
    // if the two sizes ever differ.
    std::memcpy(stamp, scene->GetId().words, visBLOCK_STAMP_SIZE);
    // Read into a local, so a block that fails halfway leaves nothing behind in m_precomputed.
    visPRECOMPUTED lists;
    const visBLOCK_RESULT result = visReadBlock(bytes.begin(), size_t(bytes.Count()), stamp, GetDomainCount(),
                                                scene->staticObjects.Count(), lists);
    // Only a corrupt block is logged; with any other unsuccessful result the domains compute their
    // lists without a message.
    if (result == visBLOCK_CORRUPT)
        osLogOutput("vis: level \"%s\": its \"vis\" block is refused (%s); the lists are computed\n",
                    gsCurrentLevelName(), visBlockResultText(result));
    if (result != visBLOCK_READ)
        return false;
    m_precomputed = std::move(lists);
    m_precomputedLoaded = 1;
    return true;
}

bool visSYSTEM::TakePrecomputedStatics(int32_t position, dsVECTOR<uint16_t>& into)
{
    // HasPrecomputed is asked first because the lists are sized even without a block, and an empty
    // place must not pass for a domain that has no statics.
    if (!HasPrecomputed() || position < 0 || position >= m_precomputed.statics.Count())
        return false;
    // The swap leaves the caller's former contents in that place, so each position can be taken
    // meaningfully only once. An empty list still answers true.
    std::swap(into, m_precomputed.statics[position].indices);
    return true;
}

domVIS_INDEX_LIST* visSYSTEM::GetPrecomputedInstances(int32_t position)
{
    // Does not ask HasPrecomputed, so a non-null answer does not prove that a block was read. The
    // pointer holds until the lists are replaced or freed.
    return position >= 0 && position < m_precomputed.instances.Count() ? &m_precomputed.instances[position] : nullptr;
}

void visSYSTEM::FreePrecomputed()
{
    m_precomputed = visPRECOMPUTED();
    m_precomputedLoaded = 0;
}

// --- the program-wide system ------------------------------------------------------------------

visSYSTEM* visFindSystem() { return dynamic_cast<visSYSTEM*>(gSystem.Get()); }

void visSetSystem(visSYSTEM* system)
{
    gSystem.Set(system);
    entFarmSetVisibility(system);
}

int32_t visRegisterObject(m3dOBJECT* object, int32_t position)
{
    visSYSTEM* system = visFindSystem();
    return system ? system->RegisterObject(object, position) : -1;
}

bool visIsItemVisible(const objINSTANCE* instance, int32_t staticIndex)
{
    const visSYSTEM* system = visFindSystem();
    return !system || system->IsItemVisible(instance, staticIndex);
}

bool visIsPointVisible(const m3dV& point, visHINT* hint)
{
    const visSYSTEM* system = visFindSystem();
    return !system || system->IsPointVisible(point, hint);
}

bool visIsBoxInDomains(const m3dBOX& box, uint32_t mask)
{
    const visSYSTEM* system = visFindSystem();
    return !system || system->IsBoxInDomains(box, mask);
}

void visUpdateInstance(objINSTANCE* instance, bool force, bool skipMoveTest)
{
    if (visSYSTEM* system = visFindSystem())
        system->UpdateInstance(instance, force, skipMoveTest);
}

bool visRegisterDomainType()
{
    // A second call leaves the running system alone and does not start it again.
    if (visFindSystem())
        return true;
    gsDOMAIN_KIND_FACTORIES factories = gsDomainKindFactories<visDOMAIN_DESC, visDOMAIN, visSYSTEM>();
    // Replaces the factories' own copy step so that a plain gsDOMAIN_DESC can serve as a source.
    factories.copyDesc = &CopyVisDesc;
    gsDOMAIN_SYS* system = gsDomainRegisterWithSystem("dom_vis", "domain", "visibility", factories);
    auto* vis = dynamic_cast<visSYSTEM*>(system);
    // Reached with null or with a system of another class; deleting null does nothing.
    if (!vis) {
        delete system;
        return false;
    }
    // Set before Start, so code that runs during the start already finds the system.
    visSetSystem(vis);
    return vis->Start();
}

void visRemoveSystem()
{
    // The weak reference is null if the actor manager destroyed the system earlier; the removal is
    // then skipped, while the call below still clears the farm's pointer.
    if (iaIACTOR* system = gSystem.Get())
        iaMANAGER::Get().RemoveObject(system, nullptr);
    visSetSystem(nullptr);
}
