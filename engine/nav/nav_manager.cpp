/*
 * Holds the tables of waypoints, nav systems and pooled strings, and offers free functions that
 * reach them through the current AI host. A waypoint's id is its index in the waypoint table, and
 * m_names leads from the name back to that id, so adding and renaming must update both. Removing a
 * waypoint marks its entry instead of erasing it, which keeps the ids after it valid. The free
 * functions need a host set by navSetAiHost; without one they answer null, -1 or false, or do
 * nothing.
 */
#include "engine/nav/nav_manager.h"

#include <cctype>
#include <cstring>

#include "engine/m3d/m3d_scalar.h"
#include "engine/os/os_log_output.h"

namespace {

// Not owned: nothing here deletes the host, so whoever sets it must replace or clear it before it
// goes away.
navAI_HOST* gHost = nullptr;

void SetReason(dsSTRING* error, const dsSTRING& text)
{
    if (error)
        *error = text;
}

// Makes a null name the same key as an empty one.
dsSTRING NameOf(const char* name) { return dsSTRING(name ? name : ""); }

// A waypoint new in the table: a fixed shape's moves raise the placement
// stamp from now on (a copy's did not), and the table changed.
void TrackPlace(navNODE& node)
{
    if (auto* fixed = dynamic_cast<navSHAPE_FIXED*>(node.GetShape()))
        fixed->SetTracked();
    navTouchPlacements();
}

}   // namespace

navMANAGER::navMANAGER()
{
    // A system's id equals its slot, a rule Reset and AddSystem keep up.
    for (int32_t i = 0; i < navMAX_SYSTEMS; ++i)
        m_systems[i].id = int16_t(i);
    // The neighbour searches score a node by its distance: 99 (the search
    // radius) at 10 for the ordinary ones, at 30 for compound and unsystemed
    // nodes.
    m3dSplineFromText("0;0|10;99", searchCurve);
    m3dSplineFromText("0;0|10;99", secondSearchCurve);
    m3dSplineFromText("0;0|30;99", searchCurveSpecial);
}

navMANAGER::~navMANAGER()
{
    // Frees the pages only. A string with an allocation of its own stays until FreeString is
    // called for it.
    FreePool();
    navTouchPlacements();
}

void navMANAGER::Reset(bool withoutVirtual)
{
    withoutVirtual = withoutVirtual || (flags & navMANAGER_NO_VIRTUAL);
    // Has to run before the count is zeroed, as it covers just the slots in use. The id is written
    // after Reinitialise so that it matches the slot again.
    for (int32_t i = 0; i < m_systemCount; ++i) {
        m_systems[i].Reinitialise();
        m_systems[i].id = int16_t(i);
    }
    m_systemCount = 0;
    m_transitions.Clear();
    m_waypoints.Clear();
    navTouchPlacements();
    m_names.Clear();
    m_refusedWaypoints = 0;
    m_tempBlocks.Clear();
    FreePool();
    // With the pages gone, the pool must look full: the next pooled string then opens a new page
    // instead of asking for the last of none.
    m_poolUsed = navPOOL_PAGE;
    m_autolinkQueue.Clear();
    m_movedHideouts.Clear();
    m_linkGroups.Clear();
    m_pendingBlockers.Clear();
    m_blockerRecords.Clear();
    m_appliedBlockers.Clear();
    m_removedBlockers.Clear();
    workCounter = peakWork = 0;
    dynamicLinksChanged = transitionsDirty = initialScanDone = 0;
    updateFlags = 0;
    // The two virtual waypoints take ids 0 and 1, so ordinary ones start at 2, which
    // navLATTICE::WaypointId relies on with its i + 2.
    if (!withoutVirtual) {
        // Placed again by every query: not tracked (caches of places take
        // them afresh each time).
        m_waypoints.Push(navNODE(dsSTRING(navWP_SOURCE)));
        m_names.Set(dsSTRING(navWP_SOURCE), 0);
        m_waypoints.Push(navNODE(dsSTRING(navWP_DEST)));
        m_names.Set(dsSTRING(navWP_DEST), 1);
    }
}

void navMANAGER::ResetKeepSpecial()
{
    const uint32_t before = flags;
    // Raised for this one Reset and then restored. The table is left empty, so the next waypoint
    // added gets id 0.
    flags |= navMANAGER_NO_VIRTUAL;
    Reset();
    flags = before;
}

void navMANAGER::SoftReset()
{
    // Nodes and systems are reset in place, so the ids and names held elsewhere still fit.
    for (navNODE& node : m_waypoints)
        node.ClearAndReset();
    for (int32_t i = 0; i < m_systemCount; ++i)
        m_systems[i].ResetState();
    m_movedHideouts.Clear();
}

bool navMANAGER::StartLevel(bool sameLevel, const dsVECTOR<uint8_t>& block, const dsSTRING& text, dsSTRING* error)
{
    // The same level keeps its tables; block and text are not read.
    if (sameLevel) {
        SoftReset();
        return true;
    }
    Reset();
    const bool loaded = LoadSceneWaypoints(block, text, error);
    // Reset turned the pool on for loading. From here on each new string gets its own allocation,
    // also after a failed load.
    SetStringPool(false);
    return loaded;
}

int32_t navMANAGER::FindWaypoint(const char* name)
{
    if (!name)
        name = "";
    const size_t length = std::strlen(name);
    // The length is checked before it is narrowed to 32 bits; a name too long for that counts as
    // not found.
    const int16_t* id = length <= size_t(INT32_MAX) ? m_names.Find(name, int32_t(length)) : nullptr;
    return id ? *id : -1;
}

int32_t navMANAGER::GetNodeId(const navNODE* node) const
{
    if (!node || m_waypoints.IsEmpty())
        return -1;
    const navNODE* first = m_waypoints.Data();
    // Only a pointer into the table has an id; a copy of a waypoint gives -1 even when its name is
    // known.
    if (node < first || node >= first + m_waypoints.Count())
        return -1;
    return int32_t(node - first);
}

int32_t navMANAGER::AddWaypoint(const navNODE& node, dsSTRING* error)
{
    const dsSTRING name = node.GetName();
    // Checked before the name, so a full table is the reason given even for a duplicate.
    if (m_waypoints.Count() >= navMAX_WAYPOINTS) {
        SetReason(error, dsStrFormat("waypoint \"%s\" refused: the table holds %d waypoints (ids 0 to %d)", name.CStr(),
                                     navMAX_WAYPOINTS, navMAX_WAYPOINTS - 1));
        return -1;
    }
    if (m_names.Find(name)) {
        SetReason(error, dsStrFormat("waypoint \"%s\" exists already", name.CStr()));
        return -1;
    }
    const int32_t id = m_waypoints.Push(node);
    // Applied to the table's own entry, not to the caller's node, which stays untracked.
    TrackPlace(m_waypoints[id]);
    m_names.Set(name, int16_t(id));
    return id;
}

int32_t navMANAGER::FindOrAddWaypoint(const char* name, dsSTRING* error)
{
    const dsSTRING key = NameOf(name);
    // Comes before the capacity check, so known names are still found in a full table.
    if (const int16_t* found = m_names.Find(key))
        return *found;
    if (m_waypoints.Count() >= navMAX_WAYPOINTS) {
        dsSTRING reason;
        // Called for its reason text alone: the table is full, so it returns before adding
        // anything.
        AddWaypoint(navNODE(key), &reason);
        // One line for a full table, not one per name a huge file adds.
        if (m_refusedWaypoints++ == 0)
            osLogOutput("navigation: %s (further waypoints past the table are refused without a line)", reason.CStr());
        SetReason(error, reason);
        return -1;
    }
    // A fixed shape at the origin, moved in.
    const int32_t id = m_waypoints.Push(navNODE(key));
    TrackPlace(m_waypoints[id]);
    m_names.Set(key, int16_t(id));
    return id;
}

void navMANAGER::OnWaypointRenamed(navNODE* node, const dsSTRING& oldName)
{
    const int32_t id = GetNodeId(node);
    if (id < 0)
        return;
    // The node must carry its new name already when this is called.
    const dsSTRING name = node->GetName();
    if (name == oldName)
        return;
    const int16_t* old = m_names.Find(oldName);
    // The old name is dropped only while it still leads to this waypoint; another one may have
    // taken it since, and its entry must stay.
    if (old && *old == id)
        m_names.Remove(oldName);
    m_names.Set(name, int16_t(id));
}

void navMANAGER::RegisterName(navNODE* node)
{
    const int32_t id = GetNodeId(node);
    if (id >= 0)
        m_names.Set(node->GetName(), int16_t(id));
}

void navMANAGER::RemoveWaypoint(int32_t id)
{
    navNODE* node = GetWaypointAt(id);
    if (!node)
        return;
    // The entry stays in the table, because erasing it would shift every later id. The systems
    // then each drop the node from their own graph.
    node->flags |= navNODE_DELETED;
    node->ConvertShape(navShapeToFixed);
    for (int32_t i = 0; i < m_systemCount; ++i)
        m_systems[i].RemoveNode(id);
}

void navMANAGER::BlockWaypointTemporarily(navNODE* node)
{
    const int32_t id = GetNodeId(node);
    if (id < 0)
        return;
    node->flags |= navNODE_TEMP_BLOCKED;
    m_tempBlocks.Push(TEMP_BLOCK{int16_t(id), navTEMP_BLOCK_TIME});
}

void navMANAGER::UpdateTemporaryBlocks(float dt)
{
    // Compacts in place: kept never exceeds i, so no entry is overwritten before it is read. This
    // must precede the countdown, which indexes the waypoints by id without a check.
    int32_t kept = 0;
    for (int32_t i = 0; i < m_tempBlocks.Count(); ++i)
        if (GetWaypointAt(m_tempBlocks[i].id))
            m_tempBlocks[kept++] = m_tempBlocks[i];
    m_tempBlocks.Resize(kept);
    for (TEMP_BLOCK& block : m_tempBlocks) {
        m3dCountDown(block.secondsLeft, dt);
        if (block.secondsLeft <= 1e-6f) {
            m_waypoints[block.id].flags &= ~navNODE_TEMP_BLOCKED;
            // The entry is not erased while the loop runs; the -1 lets the compaction of the next
            // call drop it.
            block.id = -1;
        }
    }
}

// Differs from aiGetLinkGroupName in two ways: the mark matches in either case, and a name whose
// last bar is its first character goes on to the mark search.
dsSTRING navMANAGER::WaypointGroupName(const navNODE& node)
{
    const dsSTRING name = node.GetName();
    const char* text = name.CStr();
    const int32_t length = name.Length();
    for (int32_t i = length - 1; i >= 0; --i) {
        if (text[i] == '|') {
            if (i > 0)
                return dsSTRING(text, i);
            break;
        }
    }
    static constexpr char kMark[] = "_HSM_";
    constexpr int32_t kMarkLength = int32_t(sizeof(kMark) - 1);
    // Goes from the last possible place backwards, so the last mark wins: "Gate_hsm_2" gives
    // "Gate". A name shorter than the mark starts below 0 and skips the loop.
    for (int32_t i = length - kMarkLength; i >= 0; --i) {
        int32_t k = 0;
        // The cast matters, since toupper is undefined for negative character values.
        while (k < kMarkLength && std::toupper(static_cast<unsigned char>(text[i + k])) == kMark[k])
            ++k;
        if (k == kMarkLength)
            return i > 0 ? dsSTRING(text, i) : dsSTRING();
    }
    return dsSTRING();
}

void navMANAGER::CollectWaypoints(dsVECTOR<int16_t>& out, const char* namePrefix)
{
    const size_t prefixLength = namePrefix ? std::strlen(namePrefix) : 0;
    navSEARCH_WAYPOINT_ITERATOR it(*this);
    for (it.Begin(); !it.IsEnd(); it.Advance()) {
        const dsSTRING name = it.Node()->GetName();
        // A null or empty prefix takes every waypoint the iterator visits. The results are added
        // to what out already holds.
        if (prefixLength == 0 || std::strncmp(name.CStr(), namePrefix, prefixLength) == 0)
            out.Push(int16_t(it.Index()));
    }
}

// --- the string pool --------------------------------------------------------------------

void navMANAGER::FreePool()
{
    for (char* page : m_poolPages)
        delete[] page;
    m_poolPages.Clear();
}

// On marks the current page as full, so the next string opens a new one. Existing pages are kept
// either way, and FreeString still recognises their strings.
void navMANAGER::SetStringPool(bool on) { m_poolUsed = on ? navPOOL_PAGE : navPOOL_OFF; }

char* navMANAGER::AllocString(const char* text)
{
    if (!text)
        return nullptr;
    const int32_t size = int32_t(std::strlen(text)) + 1;
    char* out = nullptr;
    // A string that would not fit a page, terminator included, gets its own allocation even while
    // the pool is on.
    if (m_poolUsed == navPOOL_OFF || size >= navPOOL_PAGE) {
        out = new char[size];
    } else {
        // Leaves the last byte of a page unused; the longest pooled string, navPOOL_PAGE - 1 bytes
        // with its terminator, just fits a fresh page.
        if (size + m_poolUsed > navPOOL_PAGE - 1) {
            m_poolPages.Push(new char[navPOOL_PAGE]);
            m_poolUsed = 0;
        }
        out = m_poolPages.Last() + m_poolUsed;
        m_poolUsed += size;
    }
    std::memcpy(out, text, size_t(size));
    return out;
}

void navMANAGER::FreeString(char* text)
{
    if (!text)
        return;
    for (int32_t i = 0; i < m_poolPages.Count(); ++i) {
        char* page = m_poolPages[i];
        // The address alone tells a pooled string from a separate one, so pooled memory never
        // reaches the delete at the end.
        if (text < page || text >= page + navPOOL_PAGE)
            continue;
        const int32_t start = int32_t(text - page);
        // Room is given back only for the newest string of the last page: with 30 bytes used, a
        // string of 9 characters at 20 ends at 30, and the mark returns to 20. Others keep their
        // room until the pages are freed.
        if (i == m_poolPages.Count() - 1 && m_poolUsed != navPOOL_OFF &&
            start + int32_t(std::strlen(text)) + 1 == m_poolUsed)
            m_poolUsed = start;
        return;
    }
    delete[] text;
}

void navMANAGER::NoteUnsystemedLink(uint16_t id)
{
    dynamicLinksChanged = 1;
    navNODE* node = GetWaypointAt(id);
    // A transition waypoint only loses its done flag; for another waypoint, or an id without one,
    // the transitions as a whole are marked dirty.
    if (node && (node->flags & navNODE_TRANSITION))
        node->flags &= ~navNODE_TRANSITION_DONE;
    else
        transitionsDirty = 1;
}

int32_t navMANAGER::FindSystem(const char* name) const
{
    const dsSTRING text = NameOf(name);
    // Names are not checked for duplicates when systems are added, so the lowest index wins.
    for (int32_t i = 0; i < m_systemCount; ++i)
        if (m_systems[i].name == text)
            return i;
    return -1;
}

navSYSTEM* navMANAGER::GetSystemAt(int32_t index)
{
    return index >= 0 && index < navMAX_SYSTEMS && index < m_systemCount ? &m_systems[index] : nullptr;
}

navSYSTEM* navMANAGER::AddSystem(const char* name)
{
    if (m_systemCount >= navMAX_SYSTEMS)
        return nullptr;
    navSYSTEM& system = m_systems[m_systemCount];
    system.id = int16_t(m_systemCount);
    system.name = NameOf(name);
    // The graph needs this way back: navLinkNode takes its link limit from the owner, and
    // navBuildPath the system id of its points.
    system.Graph().owner = &system;
    ++m_systemCount;
    return &system;
}

// --- the current manager -------------------------------------------------------------

void navSetAiHost(navAI_HOST* host) { gHost = host; }
navAI_HOST* navGetAiHost() { return gHost; }
navMANAGER* navGetManager() { return gHost ? gHost->GetNavManager() : nullptr; }

navNODE* navGetNodeById(int32_t id)
{
    navMANAGER* manager = navGetManager();
    return manager ? manager->GetNodeById(id) : nullptr;
}

navSYSTEM* navGetSystemById(int32_t id)
{
    navMANAGER* manager = navGetManager();
    return manager ? manager->GetSystemAt(id) : nullptr;
}

navPENALTY_MAP* navGetPenaltyMap()
{
    navMANAGER* manager = navGetManager();
    return manager ? manager->GetPenaltyMap() : nullptr;
}

int32_t aiFindWaypointByName(const char* name)
{
    navMANAGER* manager = navGetManager();
    return manager ? manager->FindWaypoint(name) : -1;
}

int32_t aiFindOrCreateWaypoint(const char* name)
{
    navMANAGER* manager = navGetManager();
    return manager ? manager->FindOrAddWaypoint(name) : -1;
}

void aiRemoveWaypoint(int32_t id)
{
    if (navMANAGER* manager = navGetManager())
        manager->RemoveWaypoint(id);
}

navSYSTEM* aiFindNavSystemByName(const char* name)
{
    navMANAGER* manager = navGetManager();
    return manager ? manager->GetSystem(name) : nullptr;
}

bool navLinkByName(const char* system, const char* wpA, const char* wpB, bool doLink, bool twoWay,
                   const char* smtObjName, dsSTRING* error)
{
    // Also null when there is no current manager, so that case reports the same reason as an
    // unknown system.
    navSYSTEM* target = aiFindNavSystemByName(system);
    if (!target) {
        SetReason(error, dsStrFormat("no nav system \"%s\"", system ? system : ""));
        return false;
    }
    return target->Link(wpA, wpB, doLink, twoWay, smtObjName, error);
}
