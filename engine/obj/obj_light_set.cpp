// An object's light list: entries, position and the ray tests.
#include "engine/obj/obj_light_set.h"

#include <cmath>
#include <utility>

#include "engine/col/cdt_filter.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/fio/fio_file.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/obj/obj_scene.h"

namespace {

// The low 24 bits of an entry name the light and the top byte holds its flags, so every comparison
// of entries has to mask with this first.
constexpr uint32_t kKeyMask = 0xFFFFFF;
constexpr float kMoveEpsilon = 1e-6f;
// Five units squared, compared with LengthSq so that no square root is needed.
constexpr float kCopyRangeSq = 25.0f;

// Id 5 of kind 2 gives 0x020005; TestEntry takes the two apart again the same way.
uint32_t Key(uint16_t lightId, uint8_t kind) { return uint32_t(lightId) | (uint32_t(kind) << 16); }

}   // namespace

bool objLightRayHits(const objLIGHT& light, const m3dV& point, const objINSTANCE* ignored)
{
    objSCENE* scene = objGetScene();
    if (!scene || !light.desc)
        return false;
    // Whatever blocks light, of every group; the first hit answers.
    cdtFILTER filter(0, ~0u, cdtTYPE_LIGHT, const_cast<objINSTANCE*>(ignored));
    // IsSegmentClear answers true for a free path, so the result is turned round to mean a hit.
    return !scene->IsSegmentClear(light.desc->GetPosition(), point, &filter, nullptr);
}

void objLIGHT_SET::SetPosition(const m3dV& point)
{
    dsLOCK_GUARD guard(&m_lock);
    // The comparison is with the stored point, which a skipped move leaves alone. Tiny moves in
    // one direction therefore add up until they reach the threshold.
    if (std::fabs(point.x - m_position.x) < kMoveEpsilon && std::fabs(point.y - m_position.y) < kMoveEpsilon &&
        std::fabs(point.z - m_position.z) < kMoveEpsilon)
        return;
    m_position = point;
    ++m_moves;
    // The hit bit stays, so readers keep the last result until the retest. Lights still wanted
    // must pass through FindOrAdd again before the next Compact, which drops entries without the
    // in-use bit.
    for (uint32_t& e : m_entries)
        e &= ~(objLSET_TESTED | objLSET_IN_USE);
}

m3dV objLIGHT_SET::GetPosition()
{
    dsLOCK_GUARD guard(&m_lock);
    return m_position;
}

int32_t objLIGHT_SET::FindLocked(uint32_t key) const
{
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if ((m_entries[i] & kKeyMask) == key)
            return i;
    return -1;
}

// Search and append share one lock, so two threads asking for the same light cannot enter it
// twice. The result is the masked bit, 0 or objLSET_HIT, not 0 or 1.
uint32_t objLIGHT_SET::FindOrAdd(uint16_t lightId, uint8_t kind)
{
    const uint32_t key = Key(lightId, kind);
    dsLOCK_GUARD guard(&m_lock);
    const int32_t i = FindLocked(key);
    if (i >= 0) {
        m_entries[i] |= objLSET_IN_USE;
        return m_entries[i] & objLSET_HIT;
    }
    m_entries.Push(key | objLSET_IN_USE | objLSET_NEW);
    return 0;
}

uint32_t objLIGHT_SET::FindOrAdd(const objLIGHT* light)
{
    if (!light || !light->desc)
        return 0;
    return FindOrAdd(light->desc->id, light->desc->kind);
}

// Packs in place and keeps the order: kept never passes i, so no unread entry is overwritten.
// Indices taken before this call may name another light afterwards.
void objLIGHT_SET::Compact()
{
    dsLOCK_GUARD guard(&m_lock);
    int32_t kept = 0;
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i] & objLSET_IN_USE)
            m_entries[kept++] = m_entries[i];
    m_entries.Resize(kept);
}

bool objLIGHT_SET::AnyChanged(bool clear)
{
    dsLOCK_GUARD guard(&m_lock);
    bool changed = false;
    // There is no early exit, because with clear the loop has to reach every entry.
    for (uint32_t& e : m_entries) {
        changed |= (e & objLSET_CHANGED) != 0;
        if (clear)
            e &= ~objLSET_CHANGED;
    }
    return changed;
}

// An empty list counts as fully tested.
bool objLIGHT_SET::AllTested()
{
    dsLOCK_GUARD guard(&m_lock);
    for (uint32_t e : m_entries)
        if (!(e & objLSET_TESTED))
            return false;
    return true;
}

// Prefers an untested entry that has not had its turn in this round. If the untested ones all
// carry the round bit, that bit is cleared everywhere and the second pass returns the first of
// them. With entry 0 tested and entry 1 untested but marked, pass one finds only the mark and pass
// two returns 1.
int32_t objLIGHT_SET::PickNextLocked()
{
    for (int pass = 0; pass < 2; ++pass) {
        bool roundOnly = false;
        for (int32_t i = 0; i < m_entries.Count(); ++i) {
            const uint32_t e = m_entries[i];
            if (e & objLSET_TESTED)
                continue;
            if (!(e & objLSET_ROUND))
                return i;
            roundOnly = true;
        }
        if (!roundOnly)
            return -1;
        // Only entries tested in this round remain: a new round begins.
        for (uint32_t& e : m_entries)
            e &= ~objLSET_ROUND;
    }
    return -1;
}

bool objLIGHT_SET::TestEntry(int32_t i, const objINSTANCE* ignored)
{
    uint32_t key;
    uint32_t moves;
    m3dV point;
    {
        dsLOCK_GUARD guard(&m_lock);
        // The index was picked under an earlier lock, so the list may have shrunk since. False
        // ends the loop in TestNext.
        if (i < 0 || i >= m_entries.Count())
            return false;
        key = m_entries[i] & kKeyMask;
        moves = m_moves;
        point = m_position;
    }
    // The light, resolved and tested outside the lock. A light that has
    // gone reaches nothing.
    bool hit = true;
    // Without a manager hit also stays true, and the entry counts as blocked.
    if (const objLIGHT_MNG* manager = objLIGHT_MNG::Get()) {
        objLIGHT_HANDLE handle;
        handle.index = uint16_t(key & 0xFFFF);
        handle.kind = uint8_t(key >> 16);
        if (objLIGHT* light = manager->GetLight(handle)) {
            hit = objLightRayHits(*light, point, ignored);
            light->Release();
        }
    }
    dsLOCK_GUARD guard(&m_lock);
    // The entry may have moved (Compact) or gone meanwhile.
    const int32_t at = FindLocked(key);
    // The result has no entry to go to, but the test was made, so TestNext counts it and goes on.
    if (at < 0)
        return true;
    uint32_t& e = m_entries[at];
    const bool old = (e & objLSET_HIT) != 0;
    // The round bit is set even if the list moved during the test, so that other entries get their
    // turn before this one is repeated.
    e = (e & ~(objLSET_HIT | objLSET_NEW)) | (hit ? objLSET_HIT : 0) | objLSET_ROUND;
    // The changed bit is only ever added here: a result that flips twice between two clearing
    // calls still reads as changed. A new entry starts without a hit, so a first test that hits
    // counts as a change.
    if (old != hit)
        e |= objLSET_CHANGED;
    // A result for an old position is kept as an estimate, but the entry stays untested and will
    // be picked again.
    if (moves == m_moves)
        e |= objLSET_TESTED;
    return true;
}

int32_t objLIGHT_SET::TestNext(int32_t n, const objINSTANCE* ignored)
{
    int32_t made = 0;
    while (made < n) {
        int32_t i;
        {
            dsLOCK_GUARD guard(&m_lock);
            i = PickNextLocked();
        }
        if (i < 0 || !TestEntry(i, ignored))
            break;
        ++made;
    }
    return made;
}

void objLIGHT_SET::TestAll(const objINSTANCE* ignored)
{
    // Bounded: each entry is tested at most once per round, and a list
    // moved meanwhile is not chased.
    int32_t limit;
    {
        dsLOCK_GUARD guard(&m_lock);
        limit = m_entries.Count();
        for (uint32_t& e : m_entries)
            e &= ~objLSET_ROUND;
    }
    // The lock is released before this call, since TestNext takes it itself and casts its rays
    // outside it.
    TestNext(limit, ignored);
    dsLOCK_GUARD guard(&m_lock);
    for (uint32_t& e : m_entries)
        e &= ~(objLSET_ROUND | objLSET_NEW | objLSET_CHANGED);
}

// The two locks are taken one after the other, never together, so two lists copying from each
// other cannot deadlock.
bool objLIGHT_SET::CopyResults(objLIGHT_SET& other)
{
    if (&other == this)
        return AllTested();
    dsVECTOR<uint32_t> theirs;
    m3dV theirPosition;
    {
        dsLOCK_GUARD guard(&other.m_lock);
        theirs.Assign(other.m_entries);
        theirPosition = other.m_position;
    }
    dsLOCK_GUARD guard(&m_lock);
    // A distance of exactly 5 still passes: an offset of (3, 4, 0) gives 25.
    if ((theirPosition - m_position).LengthSq() > kCopyRangeSq)
        return false;
    bool allFound = true;
    bool allTested = true;
    for (uint32_t t : theirs)
        allTested &= (t & objLSET_TESTED) != 0;
    // Matches are written as they are found, so the list may be partly updated when the answer is
    // false. Tested and changed bits stay as they were.
    for (uint32_t& e : m_entries) {
        bool found = false;
        for (uint32_t t : theirs) {
            if ((t & kKeyMask) == (e & kKeyMask)) {
                e = (e & ~objLSET_HIT) | (t & objLSET_HIT);
                found = true;
                break;
            }
        }
        allFound &= found;
    }
    return allFound && allTested;
}

void objLIGHT_SET::CopyFrom(objLIGHT_SET& other)
{
    if (&other == this)
        return;
    dsVECTOR<uint32_t> theirs;
    m3dV theirPosition;
    {
        dsLOCK_GUARD guard(&other.m_lock);
        theirs.Assign(other.m_entries);
        theirPosition = other.m_position;
    }
    dsLOCK_GUARD guard(&m_lock);
    m_entries = std::move(theirs);
    m_position = theirPosition;
    // A test of this list still under way then sees a different count and does not mark its entry
    // tested for the new position.
    ++m_moves;
}

void objLIGHT_SET::Reset()
{
    dsLOCK_GUARD guard(&m_lock);
    m_entries.Clear();
}

int32_t objLIGHT_SET::Count()
{
    dsLOCK_GUARD guard(&m_lock);
    return m_entries.Count();
}

// Untested new entries are included, as their hit bit is still 0.
int32_t objLIGHT_SET::CountReaching()
{
    dsLOCK_GUARD guard(&m_lock);
    int32_t n = 0;
    for (uint32_t e : m_entries)
        if ((e & objLSET_IN_USE) && !(e & objLSET_HIT))
            ++n;
    return n;
}

void objLIGHT_SET::Write(fioFILE& file)
{
    dsLOCK_GUARD guard(&m_lock);
    const int32_t count = m_entries.Count();
    file.WriteSwapped(&count, 4, 4);
    for (uint32_t e : m_entries) {
        // Flags are run-time state and stay out of the file. Two entries take 4 + 8 + 12 = 24
        // bytes.
        const uint32_t key = e & kKeyMask;
        file.WriteSwapped(&key, 4, 4);
    }
    const float p[3] = {m_position.x, m_position.y, m_position.z};
    file.WriteSwapped(p, 12, 4);
}
