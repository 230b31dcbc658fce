// cdtLEVEL_DATA: the level's collision data as the physics layer's static
// collision reads it, made from the level's static objects
// (lvlSTATIC_WORLD): one collision object per static object, its id the
// object's index, its two flag words the object's collision words
// (m3dOBJECT::flags64), its mesh the object's geometry; and an
// identification block of four words: a CRC-32 over every object's
// vertex and face counts, positions and face indices, the object count,
// the triangle total and the vertex total.
//
// An object that is not collidable (IsCollidable) is left out: its id stays
// its own, and it takes no part in the identification block either. Ids
// are 16-bit: objects past 65,535 are left out. The data points at
// the static world's objects and lives no longer than they do. Main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class lvlSTATIC_WORLD;
class m3dOBJECT;

struct cdtLEVEL_OBJECT {
    uint16_t id = 0;
    uint32_t flags[2] = {};
    const m3dOBJECT* object = nullptr;
};

class cdtLEVEL_DATA {
public:
    static constexpr int32_t MAX_OBJECTS = 65536;

    // The data of the static world's objects (null entries are left out,
    // keeping the ids of the others).
    explicit cdtLEVEL_DATA(const lvlSTATIC_WORLD& world);

    int32_t GetObjectCount() const { return int32_t(m_objects.size()); }
    // The object of that id; null outside the table or for a left-out one.
    const cdtLEVEL_OBJECT* GetObject(int32_t id) const
    {
        return id >= 0 && id < GetObjectCount() && m_objects[size_t(id)].object ? &m_objects[size_t(id)] : nullptr;
    }
    // Whether a static object collides: on the same terms as a template's
    // shapes take an object (m3dOBJECT::IsExcludedFromShapes), so that a
    // domain's node (a trigger volume: a "dom..." block on it or above it),
    // an object without faces and one whose collision is off are none.
    static bool IsCollidable(const m3dOBJECT& object);
    // The id of an object of the table; -1 for another.
    int32_t FindId(const m3dOBJECT* object) const;
    const uint32_t* GetIdentification() const { return m_identification; }

private:
    std::vector<cdtLEVEL_OBJECT> m_objects;
    uint32_t m_identification[4] = {};
};
