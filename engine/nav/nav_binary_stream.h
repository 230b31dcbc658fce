// Navigation data as a binary block: a navigation data stream
// (nav_data_io.h) over a memory file.
//
// The block is little-endian 32-bit words (tags, integers, IEEE floats) and
// strings (a 32-bit length, then the bytes, no terminator):
//   0 | 2 {3 waypoint} 4 | 14 {15 nav system, edge section} 16 | 1
// A waypoint: 5 name, then optional 6 matrix (16 floats), 7 distReach,
// 8 radiusHO, 9 flags, 10 towermanStrength, 11 refObject, 12 dirToRefObj,
// 13 dirToHOPlane. A nav system: 17 name, optional 18 (static) and 28
// (unblockable). Edge section: 19 {21 from {22 to 24 state [25 custom]} 23}
// 20, with custom data 26 smartObjName and 27 lenMul, each optional. The
// markers 0, 2, 4, 14, 16, 1, the closing 23 and 20 may be missing; a
// reader that finds another word steps back over it.
//
// Reading is bounded everywhere: every length, count and file index is
// checked against the bytes left and the waypoints read; the first fault
// ends the read, keeps what was read before it and is kept with its offset
// (Fault) and logged in one line. Names keep at most 127 characters.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/nav/nav_data_io.h"

// The bytes start as a block does (a tag word below 29), not as text.
bool navIsBinaryBlock(const uint8_t* bytes, int32_t size);

class navBINARY_STREAM : public navDATA_STREAM {
public:
    // Over the caller's bytes: the block read on loading, replaced by the
    // block written on saving. For one Load or Save.
    explicit navBINARY_STREAM(dsVECTOR<uint8_t>* block) : m_block(block) {}

    void BeginSave() override;
    void EndSave() override;
    void BeginSaveWayPoints() override;
    void SaveWayPoints(navDATA_IO_STATE& state) override;
    void BeginSaveNavSystems() override;
    void SaveNavSystems(navDATA_IO_STATE& state) override;
    void BeginLoad() override;
    void EndLoad() override;
    void BeginLoadWayPoints() override;
    void LoadWayPoints(navDATA_IO_STATE& state) override;
    void BeginLoadNavSystems() override;
    void LoadNavSystems(navDATA_IO_STATE& state) override;

    // The read met a fault: "offset N: PROBLEM"; empty when clean.
    const dsSTRING& Fault() const { return m_fault; }
    bool HasFault() const override { return !m_fault.IsEmpty(); }

private:
    // --- writing ---
    void Word(uint32_t w);
    void Float(float f);
    void String(const dsSTRING& s);

    // --- reading ---
    int32_t Left() const { return m_size - m_pos; }
    bool Fail(const char* problem);
    bool ReadWord(uint32_t& out);
    bool ReadFloat(float& out);
    // A string; with `cut`, only its first 127 characters (up to a NUL) kept.
    bool ReadString(dsSTRING& out, bool cut);
    // The next word is `tag`: consumed (true); otherwise left in place.
    bool Take(uint32_t tag);
    bool ReadWayPoint(navWP_DESC& d);
    bool ReadEdgeBody(navEDGE_DESC& e, int32_t fileCount);
    bool ReadFileIndex(int32_t& out, int32_t fileCount);
    // One pass over the edge groups; with a state, each edge goes to it.
    int32_t ReadEdgeGroups(navDATA_IO_STATE* state, int32_t fileCount);

    fioFILE_MEM m_file;
    dsVECTOR<uint8_t>* m_block;
    const uint8_t* m_data = nullptr;
    int32_t m_size = 0;
    int32_t m_pos = 0;
    dsSTRING m_fault;
    bool m_counting = false;   // the counting pass logs nothing
};
