// physSTATIC_COLLISION: the level's static collision objects as at most
// three mesh shapes with their trees (the static groups), the trees kept
// in a cache file of the level in the user's cache folder, and the queries against the level
// geometry dispatched to the groups.
//
// Group membership, on an object's two flag words: group 0 the first word
// has 0x04; group 1 it lacks 0x04; group 2 the second word has 0x08, or
// the first has 0x01 or 0x02 and lacks 0x04. An object joins only when the
// shape builder accepts it. A query searches group 0, then the filter's
// second group: group 2 for query level 8; none for a type mask whose low
// word is 0 or 0x04 and whose high word is 0; group 1 when the low word
// exceeds 7 or the high word is not 0; else group 2. A hit's index is the
// hit object's id.
//
// The cache (physReadStaticCache, physWriteStaticCache) is used only when
// it reads whole and every group's members match the level's now (ids,
// triangle counts, index sums and vertex sums) and its trees read back;
// anything else builds fresh and rewrites it.
//
// One exists while the kit runs; Build at world creation, Clear at its
// destruction. Built and cleared on the main thread; the queries read it
// only, from any thread, between the two.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/physkit/phys_shape_builder.h"

class cdtFILTER;
class cdtLEVEL_DATA;
struct m3dOBOX;
struct physMESH_HIT_TABLE;
struct cdtRESULT;
struct cdtSWEEP_RESULT;

// The collision layer of the level's fixed bodies made of the groups.
inline constexpr int32_t physLEVEL_BODY_LAYER = 31;

// The chunk id and version of the cache file.
inline constexpr uint16_t physSTATIC_CACHE_CHUNK = 240;
inline constexpr uint8_t physSTATIC_CACHE_VERSION = 19;

// What a cache file holds.
struct physSTATIC_CACHE {
    enum { GROUP_COUNT = 3 };
    struct MEMBER {
        uint16_t id = 0;
        int32_t triangles = 0;
        int32_t indexSum = 0;
        float vertexSum = 0.0f;
        bool operator==(const MEMBER& o) const;
    };
    struct GROUP {
        std::vector<MEMBER> members;
        int32_t totalTriangles = 0;
        float info[4] = {1e10f, 1e10f, 1e10f, 1e10f};
        // The tree bytes behind their checked header.
        std::vector<uint8_t> code;
    };
    uint32_t identification[4] = {};
    GROUP groups[GROUP_COUNT];
};

// Reads a cache of size bytes whose member ids lie below objectCount;
// false with the first problem in problem (when given) for anything that
// is not one whole cache of this version with three groups.
bool physReadStaticCache(const uint8_t* data, size_t size, int32_t objectCount, physSTATIC_CACHE& out,
                         std::string* problem);
void physWriteStaticCache(const physSTATIC_CACHE& cache, dsVECTOR<uint8_t>& out);

// The cache file of a level: "static_collision/NAME-KEY.cdt" in the user's
// cache folder (osGetCacheFolder), NAME the level file's base name (letters,
// digits, '_' and '-'), KEY the CRC-32 of its path from the root in hex, so
// that every level file has its own and none is ever written beside the
// data; "" (no cache) when levelPath names no regular file (the level
// loader resolves a bare level name to its file first) or there is no
// cache folder.
std::string physStaticCachePath(const char* levelPath);

// One static group.
class physSTATIC_GROUP {
public:
    // 5 until the shape is built, then 4.
    int32_t kind = 5;
    std::unique_ptr<physSHAPE> tree;
    // The members' object ids in the order of the mesh's subparts.
    std::vector<uint16_t> members;
    // One mark per level object: 1 for a member.
    std::vector<uint8_t> marks;
    std::vector<physMESH_PART> parts;

    // The queries on the tree; a hit's index is the object id. out is
    // written only on a hit (the tree's queries leave it alone on a miss),
    // its instance kept.
    bool RayCast(const m3dV& from, const m3dV& direction, float length, cdtFILTER* filter, cdtRESULT& out) const;
    bool SphereTest(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT& out) const;
    bool SphereCast(const m3dV& from, float radius, const m3dV& to, cdtFILTER* filter, cdtSWEEP_RESULT& out) const;
    // The tree's gathering near centre (object: the caller's, passed on).
    void GatherNear(const m3dV& centre, float radius, const m3dOBJECT* object, physMESH_HIT_TABLE& table,
                    cdtFILTER* filter) const;
    // The triangles the box touches (phys_box_query.h).
    void CollectBoxHits(const m3dOBOX& box, physMESH_HIT_TABLE& table, cdtFILTER* filter) const;
};

class physSTATIC_COLLISION {
public:
    enum { GROUP_COUNT = physSTATIC_CACHE::GROUP_COUNT };

    // Whether the object with these flag words belongs to the group.
    static bool IsMember(int32_t group, const uint32_t flags[2]);
    // The second group a filter searches; -1 for none.
    static int32_t SecondGroup(const cdtFILTER* filter);

    // The cache file's path ("" for none: nothing is read or written).
    void SetCachePath(std::string path) { m_cachePath = std::move(path); }
    const std::string& GetCachePath() const { return m_cachePath; }

    // (Re)builds the three groups of the level with the builder, from the
    // cache when it fits, else afresh, rewriting the cache. False without
    // level data.
    bool Build(const cdtLEVEL_DATA* level, physSHAPE_BUILDER& builder);
    // Deletes the groups.
    void Clear();
    // The cache file read at the last Build; false for none or one that
    // failed to read.
    bool LoadedCache() const { return m_loaded; }
    // Whether the last Build took every tree from the cache.
    bool UsedCache() const { return m_usedCache; }
    // Whether the last Build wrote the cache file.
    bool WroteCache() const { return m_wrote; }

    // False, logging it and removing the cache file so the next load
    // rebuilds, when object (without an instance) is a member of a group.
    bool CheckNotStatic(const m3dOBJECT* object);

    const physSTATIC_GROUP* GetGroup(int32_t group) const
    {
        return group >= 0 && group < GROUP_COUNT ? m_groups[group].get() : nullptr;
    }

    // The nearest hit over the searched groups (out filled); false without
    // one. Each group's hit narrows the question for the next.
    bool RayCast(const m3dV& from, const m3dV& direction, float length, cdtFILTER* filter, cdtRESULT* out) const;
    bool SphereTest(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT* out) const;
    bool SphereCast(const m3dV& from, float radius, const m3dV& to, cdtFILTER* filter, cdtSWEEP_RESULT* out) const;
    // The table emptied, then groups 0 and 1 gather the triangles near
    // centre into it, under their object ids.
    void GatherNear(const m3dV& centre, float radius, const m3dOBJECT* object, physMESH_HIT_TABLE& table,
                    cdtFILTER* filter) const;
    // The table emptied, then every group adds the triangles the box touches.
    void GatherAll(const m3dOBOX& box, physMESH_HIT_TABLE& table, cdtFILTER* filter) const;

private:
    void MakeGroups(const cdtLEVEL_DATA& level, physSHAPE_BUILDER& builder);
    bool CacheFits(const physSTATIC_CACHE& cache) const;
    void WriteCache(const cdtLEVEL_DATA& level);

    std::unique_ptr<physSTATIC_GROUP> m_groups[GROUP_COUNT];
    const cdtLEVEL_DATA* m_level = nullptr;
    std::string m_cachePath;
    bool m_loaded = false;
    bool m_usedCache = false;
    bool m_wrote = false;
};
