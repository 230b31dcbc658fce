/*
 * Writes navigation data to a memory file as tagged words and reads it back through a
 * bounds-checked cursor. On saving, BeginSave opens the file, the section calls append to it, and
 * EndSave copies the result into the caller's block. On loading, BeginLoad sets up the data
 * pointer, size and position that the read helpers share, and Fail moves the position to the end
 * so that later reads stop by themselves. Waypoints have to be loaded before nav systems, because
 * edges name them by index and each index is checked against their count.
 */
#include "engine/nav/nav_binary_stream.h"

#include <cmath>
#include <cstring>

#include "engine/os/os_log_output.h"

namespace {

// These values are the stored format, so changing one makes existing blocks unreadable.
// kUnblockable has to stay the largest, as navIsBinaryBlock uses it as the upper bound of a first
// word.
enum : uint32_t {
    kBegin = 0,
    kEnd = 1,
    kWayPoints = 2,
    kWayPoint = 3,
    kWayPointsEnd = 4,
    kName = 5,
    kMatrix = 6,
    kDistReach = 7,
    kRadiusHO = 8,
    kFlags = 9,
    kTowerman = 10,
    kRefObject = 11,
    kDirToRefObj = 12,
    kDirToHOPlane = 13,
    kSystems = 14,
    kSystem = 15,
    kSystemsEnd = 16,
    kSystemName = 17,
    kStatic = 18,
    kEdges = 19,
    kEdgesEnd = 20,
    kGroup = 21,
    kEdge = 22,
    kGroupEnd = 23,
    kState = 24,
    kCustom = 25,
    kSmartObj = 26,
    kLenMul = 27,
    kUnblockable = 28,
};

}   // namespace

bool navIsBinaryBlock(const uint8_t* bytes, int32_t size)
{
    // The size test comes first so that four bytes exist to look at. Bytes 28, 0, 0, 0 pass and
    // 29, 0, 0, 0 do not; ordinary text has no zero bytes in places 1 to 3 and fails there.
    return size >= 4 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0 && bytes[0] <= kUnblockable;
}

// --- writing -------------------------------------------------------------------------

void navBINARY_STREAM::Word(uint32_t w)
{
    // Shifts make the layout independent of the machine's byte order: 258 is written as 2, 1, 0,
    // 0.
    const uint8_t bytes[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
    m_file.Write(bytes, 4);
}

void navBINARY_STREAM::Float(float f)
{
    uint32_t w;
    // The bit pattern is copied, not the value converted: 1.0f goes out as the word 0x3F800000.
    std::memcpy(&w, &f, 4);
    Word(w);
}

void navBINARY_STREAM::String(const dsSTRING& s)
{
    Word(uint32_t(s.Length()));
    m_file.Write(s.CStr(), s.Length());
}

void navBINARY_STREAM::BeginSave()
{
    m_file.OpenWrite(4096, fioFLAG_WRITE);
    Word(kBegin);
}

void navBINARY_STREAM::EndSave()
{
    Word(kEnd);
    const int32_t size = m_file.GetSize();
    // The caller's block is replaced only here and sized to exactly what was written, so no tail
    // of a longer earlier block remains.
    m_block->Resize(size);
    if (size > 0)
        std::memcpy(m_block->Data(), m_file.GetBuffer(), size_t(size));
    m_file.Close();
}

void navBINARY_STREAM::BeginSaveWayPoints() { Word(kWayPoints); }

void navBINARY_STREAM::SaveWayPoints(navDATA_IO_STATE& state)
{
    state.BeginWayPoints();
    navWP_DESC d;
    while (state.NextWayPoint(d)) {
        // The optional fields go out in the order in which ReadWayPoint tests for them. It tries
        // each tag once, so a field written out of turn would stop the load as an unknown word.
        Word(kWayPoint);
        Word(kName);
        String(d.name);
        if (d.hasMatrix) {
            Word(kMatrix);
            // Row by row: i = 6 is m[1][2]. The reader uses the same mapping.
            for (int i = 0; i < 16; ++i)
                Float(d.matrix.m[i / 4][i % 4]);
        }
        if (d.hasDistReach) {
            Word(kDistReach);
            Float(d.distReach);
        }
        if (d.hasRadiusHO) {
            Word(kRadiusHO);
            Float(d.radiusHO);
        }
        if (d.hasFlags) {
            Word(kFlags);
            // Transient flags are masked out, so they do not reach the block.
            Word(d.flags & ~navDATA_TRANSIENT_FLAGS);
        }
        if (d.hasTowermanStrength) {
            Word(kTowerman);
            Float(d.towermanStrength);
        }
        if (d.hasRefObject) {
            Word(kRefObject);
            String(d.refObject);
        }
        if (d.hasDirToRefObj) {
            Word(kDirToRefObj);
            Float(d.dirToRefObj.x);
            Float(d.dirToRefObj.y);
            Float(d.dirToRefObj.z);
        }
        if (d.hasDirToHOPlane) {
            Word(kDirToHOPlane);
            Float(d.dirToHOPlane.x);
            Float(d.dirToHOPlane.y);
            Float(d.dirToHOPlane.z);
        }
    }
    Word(kWayPointsEnd);
}

void navBINARY_STREAM::BeginSaveNavSystems() { Word(kSystems); }

void navBINARY_STREAM::SaveNavSystems(navDATA_IO_STATE& state)
{
    state.BeginNavSystems();
    navNS_DESC d;
    dsVECTOR<navEDGE_DESC> group;
    while (state.NextNavSystem(d)) {
        state.CollectEdges();
        Word(kSystem);
        Word(kSystemName);
        String(d.name);
        if (d.isStatic)
            Word(kStatic);
        if (d.isUnblockable)
            Word(kUnblockable);
        Word(kEdges);
        while (state.NextEdgeGroup(group)) {
            Word(kGroup);
            // The source index is written once for the whole group, which relies on a group
            // holding at least one edge and on its edges sharing the same source.
            Word(uint32_t(group[0].from));
            for (const navEDGE_DESC& e : group) {
                Word(kEdge);
                Word(uint32_t(e.to));
                Word(kState);
                Word(e.state);
                if (e.custom) {
                    Word(kCustom);
                    if (!e.custom->smartObjName.IsEmpty()) {
                        Word(kSmartObj);
                        String(e.custom->smartObjName);
                    }
                    // A multiplier closer to 1 than the epsilon is left out; on reading, the edge
                    // then keeps the value a new navEDGE_CUSTOM starts with.
                    if (std::fabs(e.custom->lenMul - 1.0f) >= navDATA_VALUE_EPSILON) {
                        Word(kLenMul);
                        Float(e.custom->lenMul);
                    }
                }
            }
            Word(kGroupEnd);
        }
        Word(kEdgesEnd);
    }
    Word(kSystemsEnd);
}

// --- reading -------------------------------------------------------------------------

bool navBINARY_STREAM::Fail(const char* problem)
{
    // Only the first fault is kept, so failures that follow from it cannot replace its offset.
    // Callers that have already consumed the offending word step m_pos back first, which makes the
    // offset point at that word.
    if (m_fault.IsEmpty()) {
        m_fault = dsStrFormat("offset %d: %s", m_pos, problem);
        if (!m_counting)
            osLogOutput("navigation block: %s", m_fault.CStr());
    }
    // Nothing after a fault is read.
    m_pos = m_size;
    return false;
}

bool navBINARY_STREAM::ReadWord(uint32_t& out)
{
    // With two bytes left this is a truncated word; with none left the block ends early.
    if (Left() < 4)
        return Fail(m_pos < m_size ? "truncated word" : "ends early");
    const uint8_t* p = m_data + m_pos;
    out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    m_pos += 4;
    return true;
}

bool navBINARY_STREAM::ReadFloat(float& out)
{
    uint32_t w;
    if (!ReadWord(w))
        return false;
    std::memcpy(&out, &w, 4);
    return true;
}

bool navBINARY_STREAM::ReadString(dsSTRING& out, bool cut)
{
    uint32_t length;
    if (!ReadWord(length))
        return false;
    // The comparison is unsigned, so a length of 0x80000000 or more cannot turn negative and slip
    // through; Left() is not negative because the position does not pass the size.
    if (length > uint32_t(Left())) {
        m_pos -= 4;
        return Fail(dsStrFormat("string length %u past the end", length).CStr());
    }
    const char* text = reinterpret_cast<const char*>(m_data + m_pos);
    int32_t keep = int32_t(length);
    if (cut) {
        keep = int32_t(strnlen(text, size_t(keep)));
        if (keep > navDATA_NAME_MAX)
            keep = navDATA_NAME_MAX;
    }
    out = dsSTRING(text, keep);
    // The cut shortens what is kept, not what is consumed: a stored length of 200 keeps at most
    // 127 characters, yet the position moves on by 200 to the next tag.
    m_pos += int32_t(length);
    return true;
}

bool navBINARY_STREAM::Take(uint32_t tag)
{
    // Too few bytes is a plain "no" here, not a fault. That is what lets callers ignore the result
    // for markers that may be missing.
    if (Left() < 4)
        return false;
    const uint8_t* p = m_data + m_pos;
    const uint32_t w = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    if (w != tag)
        return false;
    m_pos += 4;
    return true;
}

void navBINARY_STREAM::BeginLoad()
{
    m_fault.Clear();
    // A null or empty block gives size 0 and a null data pointer, which is not read from because
    // Left() is then 0.
    m_size = m_block ? m_block->Count() : 0;
    m_file.OpenBuffer(m_size > 0 ? m_block->Data() : nullptr, m_size, fioFLAG_READ);
    m_data = m_size > 0 ? m_file.GetBuffer() : nullptr;
    m_pos = 0;
    Take(kBegin);
}

void navBINARY_STREAM::EndLoad()
{
    Take(kEnd);
    // Bytes left over mean that no loading step accepted the word at this position; after a fault
    // the position is already at the end, so this is skipped. The position is put back before Fail
    // so the offset names the word itself. One to three stray bytes are reported by ReadWord as a
    // truncated word.
    if (m_pos < m_size) {
        uint32_t w = 0;
        const int32_t at = m_pos;
        if (ReadWord(w)) {
            m_pos = at;
            Fail(dsStrFormat("unknown word %u", w).CStr());
        }
    }
    m_file.Close();
    m_data = nullptr;
}

void navBINARY_STREAM::BeginLoadWayPoints() { Take(kWayPoints); }

bool navBINARY_STREAM::ReadWayPoint(navWP_DESC& d)
{
    // LoadWayPoints reuses one descriptor, so fields of the previous waypoint must not show
    // through where this record leaves them out.
    d.Reset();
    Take(kName);
    if (!ReadString(d.name, true))
        return false;
    if (Take(kMatrix)) {
        // The 64 bytes are checked in one go, so the sixteen reads below cannot fail and their
        // results need no test.
        if (Left() < 64)
            return Fail("matrix past the end");
        for (int i = 0; i < 16; ++i)
            ReadFloat(d.matrix.m[i / 4][i % 4]);
        d.hasMatrix = 1;
    }
    if (Take(kDistReach)) {
        if (!ReadFloat(d.distReach))
            return false;
        d.hasDistReach = 1;
    }
    if (Take(kRadiusHO)) {
        if (!ReadFloat(d.radiusHO))
            return false;
        d.hasRadiusHO = 1;
    }
    if (Take(kFlags)) {
        if (!ReadWord(d.flags))
            return false;
        d.hasFlags = 1;
    }
    if (Take(kTowerman)) {
        if (!ReadFloat(d.towermanStrength))
            return false;
        // Presence depends on the value here, not on the tag alone: a stored strength of 0 reads
        // as not given.
        d.hasTowermanStrength = d.towermanStrength > navDATA_VALUE_EPSILON ? 1 : 0;
    }
    if (Take(kRefObject)) {
        if (!ReadString(d.refObject, false))
            return false;
        d.hasRefObject = 1;
    }
    if (Take(kDirToRefObj)) {
        if (!ReadFloat(d.dirToRefObj.x) || !ReadFloat(d.dirToRefObj.y) || !ReadFloat(d.dirToRefObj.z))
            return false;
        d.hasDirToRefObj = 1;
    }
    if (Take(kDirToHOPlane)) {
        if (!ReadFloat(d.dirToHOPlane.x) || !ReadFloat(d.dirToHOPlane.y) || !ReadFloat(d.dirToHOPlane.z))
            return false;
        d.hasDirToHOPlane = 1;
    }
    return true;
}

void navBINARY_STREAM::LoadWayPoints(navDATA_IO_STATE& state)
{
    navWP_DESC d;
    while (Take(kWayPoint)) {
        // A record cut short is not applied.
        if (!ReadWayPoint(d))
            return;
        const dsSTRING name = d.name;
        state.AddWayPoint(d, name);
    }
    Take(kWayPointsEnd);
}

void navBINARY_STREAM::BeginLoadNavSystems() { Take(kSystems); }

bool navBINARY_STREAM::ReadFileIndex(int32_t& out, int32_t fileCount)
{
    uint32_t w;
    if (!ReadWord(w))
        return false;
    // With 10 waypoints the indices 0 to 9 pass; with none, every index is refused. Stepping back
    // makes the fault's offset that of the index.
    if (w >= uint32_t(fileCount)) {
        m_pos -= 4;
        return Fail(dsStrFormat("waypoint index %u past the %d waypoints", w, fileCount).CStr());
    }
    out = int32_t(w);
    return true;
}

bool navBINARY_STREAM::ReadEdgeBody(navEDGE_DESC& e, int32_t fileCount)
{
    if (!ReadFileIndex(e.to, fileCount))
        return false;
    Take(kState);
    if (!ReadWord(e.state))
        return false;
    // The caller reuses one descriptor for all edges. Without this reset an edge lacking custom
    // data would carry that of the edge before it.
    delete e.custom;
    e.custom = nullptr;
    if (Take(kCustom)) {
        e.custom = new navEDGE_CUSTOM;
        // A missing tag is no fault; only a tag that is present with an unreadable value ends the
        // edge.
        if (Take(kSmartObj) && !ReadString(e.custom->smartObjName, true))
            return false;
        if (Take(kLenMul) && !ReadFloat(e.custom->lenMul))
            return false;
    }
    return true;
}

int32_t navBINARY_STREAM::ReadEdgeGroups(navDATA_IO_STATE* state, int32_t fileCount)
{
    int32_t count = 0;
    navEDGE_DESC e;
    while (Take(kGroup)) {
        int32_t from = -1;
        if (!ReadFileIndex(from, fileCount))
            return count;
        while (Take(kEdge)) {
            e.from = from;
            if (!ReadEdgeBody(e, fileCount))
                return count;
            // An edge counts only after its whole body was read, so one cut short is neither
            // counted nor handed to the state. The count is returned on a fault as well.
            ++count;
            if (state)
                state->AddEdge(e);
        }
        Take(kGroupEnd);
    }
    return count;
}

void navBINARY_STREAM::LoadNavSystems(navDATA_IO_STATE& state)
{
    const int32_t fileCount = state.FileIndexCount();
    while (Take(kSystem)) {
        state.BeginNavSystem();
        navNS_DESC d;
        Take(kSystemName);
        // A system whose name cannot be read has been begun but is not committed.
        if (!ReadString(d.name, true))
            return;
        d.isStatic = Take(kStatic) ? 1 : 0;
        d.isUnblockable = Take(kUnblockable) ? 1 : 0;
        Take(kEdges);
        // Count first so the edge buffer is sized once; the second pass
        // meets any fault at the same place and keeps the edges before it.
        const int32_t start = m_pos;
        m_counting = true;
        const int32_t count = ReadEdgeGroups(nullptr, fileCount);
        m_counting = false;
        // Fail records and logs only while m_fault is empty, so a fault met while counting is
        // cleared for the second pass to report. Rewinding also undoes the jump to the end that
        // Fail made.
        m_fault.Clear();
        m_pos = start;
        state.ReserveEdges(count);
        ReadEdgeGroups(&state, fileCount);
        const bool faulted = HasFault();
        if (!faulted)
            Take(kEdgesEnd);
        // The system is committed even after a fault, with the edges read so far, and only then
        // does loading stop.
        state.CommitNavSystem(d);
        if (faulted)
            return;
    }
    Take(kSystemsEnd);
}
