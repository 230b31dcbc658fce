// objLIGHT_SET: an object's light list (a lighting sample's, obj_light_sample.h).
// It records the lights that reach the object with the result of a ray test
// between the list's position and each light, kept while the object does
// not move; the light visibility system (objLIGHT_REGISTRY, obj_light.h)
// refreshes the results a few tests at a time.
//
// An entry is 32 bits: light id (16 bits), light kind (8 bits: the light
// manager's list, objLIGHT_HANDLE) and the flag bits objLSET_... in the top
// byte. A light whose test met something (result bit set) does not reach
// the object; a new entry reaches it until tested.
//
// Every change happens under the list's own lock; the ray test runs
// outside it (the scene's objSCENE::IsSegmentClear with the light filter:
// whatever blocks light, cdtTYPE_LIGHT), so readers are never held up by a
// test.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_lock.h"

class fioFILE;
class objINSTANCE;
class objLIGHT;

inline constexpr uint32_t objLSET_HIT = 0x1000000;      // the ray test met something
inline constexpr uint32_t objLSET_TESTED = 0x2000000;   // tested at this position
inline constexpr uint32_t objLSET_ROUND = 0x4000000;    // tested in the current round
inline constexpr uint32_t objLSET_IN_USE = 0x8000000;
inline constexpr uint32_t objLSET_CHANGED = 0x10000000;   // the result changed
inline constexpr uint32_t objLSET_NEW = 0x20000000;

class objLIGHT_SET {
public:
    objLIGHT_SET() = default;
    objLIGHT_SET(const objLIGHT_SET&) = delete;
    objLIGHT_SET& operator=(const objLIGHT_SET&) = delete;

    // A move of 1e-6 or more on any axis stores the point; every entry then
    // loses its tested and in-use bits.
    void SetPosition(const m3dV& point);
    m3dV GetPosition();
    // Marks the light's entry in use (appending it, in use and new, when
    // missing); its result bit (0 for a new entry).
    uint32_t FindOrAdd(uint16_t lightId, uint8_t kind);
    // The light's entry by its description's id and kind; 0 without one.
    uint32_t FindOrAdd(const objLIGHT* light);
    // Keeps only the entries in use.
    void Compact();
    // Whether any entry's result changed; with clear, the changed bits go.
    bool AnyChanged(bool clear);
    bool AllTested();
    // Tests every untested entry, then clears the round, new and changed
    // bits. ignored: passed over by the tests (may be null).
    void TestAll(const objINSTANCE* ignored);
    // Up to n tests of entries not tested at this position, one round at a
    // time; the number made.
    int32_t TestNext(int32_t n, const objINSTANCE* ignored);
    // With other's position within 5 units, every entry takes other's
    // result for its light; whether all were found and other was fully
    // tested.
    bool CopyResults(objLIGHT_SET& other);
    // The list becomes a copy of other's entries and position (an
    // instance taking another's lighting).
    void CopyFrom(objLIGHT_SET& other);
    // Forgets every entry.
    void Reset();
    int32_t Count();
    // Entries in use whose light reaches the object.
    int32_t CountReaching();
    // The light id and kind of the entries, then the position.
    void Write(fioFILE& file);

private:
    // The entry of the next light to test, under the lock; -1 when none.
    int32_t PickNextLocked();
    int32_t FindLocked(uint32_t key) const;
    // One ray test of entry i outside the lock, the result stored after.
    bool TestEntry(int32_t i, const objINSTANCE* ignored);

    osCRITICAL_SECTION m_lock;
    m3dV m_position{2000000.0f, 2000000.0f, 2000000.0f};
    dsVECTOR<uint32_t> m_entries;
    uint32_t m_moves = 0;   // counts SetPosition moves, so a test can tell the list moved meanwhile
};

// The ray test of the light list: whether the segment between the light
// and point meets something of the current scene that blocks light, the
// ignored instance passed over. False without a scene or light record.
bool objLightRayHits(const objLIGHT& light, const m3dV& point, const objINSTANCE* ignored);
