// apMEM_SCAN: the scene memory scan behind the memory browser.
//
// A scan walks the loaded level and builds two record lists: one record per
// loaded texture with a mip chain, and one record per static-scene object
// and per template with its instances. Each record carries counts and
// memory estimates (bytes, from fixed per-structure weights, not heap
// measurements) split by the role of the objects involved. The scan also
// keeps, per texture name, the sizes the texture would have under each of
// the six budget modes, and the level's "HalfSize" list of the preload
// tweaks file.
//
// It reads the texture manager (txmGetManager), the scene (objGetScene) and
// the current level path; a missing manager or scene reads as empty. A scan
// changes no engine state. Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_sorted_array.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;
class objTEMPLATE;
class txmTEXTURE;

// Budget modes.
enum : int32_t {
    apMEM_BUDGET_512 = 0,
    apMEM_BUDGET_256 = 1,
    apMEM_BUDGET_128 = 2,
    apMEM_BUDGET_XENON = 3,
    apMEM_BUDGET_PS3 = 4,
    apMEM_BUDGET_CURRENT = 5,
    apMEM_BUDGET_COUNT = 6,
};

// Texture kinds (bit index in kind masks).
enum : int32_t {
    apMEM_TEX_TEXTURE = 0,
    apMEM_TEX_NORMALMAP = 1,
    apMEM_TEX_DETAIL = 2,
    apMEM_TEX_LIGHTMAP = 3,
    apMEM_TEX_CUBEMAP = 4,
    apMEM_TEX_KIND_COUNT = 5,
};

// Object categories (bit index in category masks, index of the per-category
// arrays).
enum : int32_t {
    apMEM_CAT_STATIC = 0,
    apMEM_CAT_SCENE_TPL = 1,
    apMEM_CAT_SCENE_TPL_INST = 2,
    apMEM_CAT_EXT_TPL = 3,
    apMEM_CAT_EXT_TPL_INST = 4,
    apMEM_CAT_COUNT = 5,
};

// Object record kinds.
enum : uint8_t {
    apMEM_OBJ_STATIC = 0,
    apMEM_OBJ_SCENE_TPL = 1,
    apMEM_OBJ_EXT_TPL = 3,
};

// Part selectors: which halves of an object record's pairs are summed.
inline constexpr int apMEM_PART_TPL = 1;
inline constexpr int apMEM_PART_INST = 2;
inline constexpr int apMEM_PART_BOTH = 3;

// The size of one texture under one budget mode.
struct apMEM_SIZE_REC {
    int32_t width;
    int32_t height;
    int32_t mipCount;
    int32_t memory;
    int32_t skipped;
    uint8_t clamped;   // the budget asked to skip at least as many levels as there are
    uint8_t bias;      // the texture's downsample-bias byte
};
inline constexpr apMEM_SIZE_REC apMEM_SIZE_UNKNOWN = {-1, -1, 0, 0, 0, 0, 0};

struct apMEM_SIZE_CACHE_ENTRY {
    dsSTRING name;   // lower case
    apMEM_SIZE_REC sizes[apMEM_BUDGET_COUNT];
};

struct apMEM_TEX_USE {
    objTEMPLATE* tpl;   // null for the static scene
    m3dOBJECT* object;
    int32_t subMesh;
};

struct apMEM_TEX_USE_ORDER {
    struct KEY {
        uintptr_t object;
        int32_t subMesh;
    };
    static KEY KeyOf(const apMEM_TEX_USE& u) { return {reinterpret_cast<uintptr_t>(u.object), u.subMesh}; }
    static int Compare(const KEY& a, const KEY& b)
    {
        int c = dsCompare3(a.object, b.object);
        return c ? c : dsCompare3(a.subMesh, b.subMesh);
    }
};

struct apMEM_TEX_REC {
    dsSTRING name;
    dsSORTED_VECTOR<apMEM_TEX_USE, apMEM_TEX_USE_ORDER> uses;   // emptied after each scan
    uint8_t kind = apMEM_TEX_TEXTURE;
    dsSTRING formatName;
    int32_t marker = 0;
    apMEM_SIZE_REC size = apMEM_SIZE_UNKNOWN;
    m3dV target = {0, 0, 0};
    m3dV offset = {0, 0, 0};
    bool hasTarget = false;
    int32_t categoryMask = 0;
    int32_t objects[apMEM_CAT_COUNT] = {};
    int32_t faces[apMEM_CAT_COUNT] = {};
    int32_t vertices[apMEM_CAT_COUNT] = {};
    int32_t geometryMemory[apMEM_CAT_COUNT] = {};

    // Sum of one per-category array over the categories of mask.
    static int32_t Sum(const int32_t (&values)[apMEM_CAT_COUNT], int32_t mask);
};

// {template part, instance part}.
struct apMEM_PAIR {
    int32_t tpl = 0;
    int32_t inst = 0;

    int32_t Sum(int part) const { return ((part & apMEM_PART_TPL) ? tpl : 0) + ((part & apMEM_PART_INST) ? inst : 0); }
};

struct apMEM_OBJ_REC {
    dsSTRING name;
    uint8_t kind = apMEM_OBJ_STATIC;
    dsSORTED_STRING_VECTOR instanceNames;
    dsSORTED_PTR_VECTOR<apMEM_TEX_REC*> textures[apMEM_TEX_KIND_COUNT];
    int32_t textureMemory[apMEM_TEX_KIND_COUNT] = {};
    m3dV target = {0, 0, 0};
    m3dV offset = {0, 0, 0};
    bool hasTarget = false;
    apMEM_PAIR objects, structure, animation, skin, geometry, faces, vertices;

    // structure + animation + skin + geometry of the selected parts.
    int32_t TotalMemory(int part) const
    {
        return structure.Sum(part) + animation.Sum(part) + skin.Sum(part) + geometry.Sum(part);
    }
};

class apMEM_SCAN {
public:
    // The preload tweaks file, relative to the working directory.
    static constexpr const char* TWEAKS_FILE = "..\\preload\\pb_tweaks.ini";

    apMEM_SCAN() = default;
    ~apMEM_SCAN();
    apMEM_SCAN(const apMEM_SCAN&) = delete;
    apMEM_SCAN& operator=(const apMEM_SCAN&) = delete;

    // Rebuilds all records. With force, or when the level path changed
    // since the last scan, the size cache is emptied and the tweaks list read
    // again first.
    void Scan(bool force);
    // The size of a texture name under the current budget mode; all six
    // modes are computed and cached on first use. Unknown (and not cached)
    // when the texture manager has no texture of that name.
    apMEM_SIZE_REC SizeFor(const char* name);
    // Drops the texture's cached sizes and refills its record, if any. For a
    // texture that was downsampled or reloaded.
    void RefreshTexture(txmTEXTURE* texture);
    // Deletes all records and empties the texture map.
    void Clear();

    int32_t GetBudgetMode() const { return m_mode; }
    void SetBudgetMode(int32_t mode) { m_mode = mode >= 0 && mode < apMEM_BUDGET_COUNT ? mode : apMEM_BUDGET_CURRENT; }

    const dsVECTOR<apMEM_TEX_REC*>& GetTextureRecords() const { return m_textures; }
    const dsVECTOR<apMEM_OBJ_REC*>& GetObjectRecords() const { return m_objects; }
    const dsSORTED_STRING_VECTOR& GetTweaks() const { return m_tweaks; }
    // The record of a texture, null when it has none.
    apMEM_TEX_REC* FindRecord(const txmTEXTURE* texture) const;
    int32_t CachedSizeCount() const { return m_sizeCache.Count(); }

    // Index memory and vertex memory of an object under a budget mode.
    static int32_t IndexMemory(const m3dOBJECT& object);
    static int32_t VertexMemory(const m3dOBJECT& object, int32_t mode);

private:
    struct MAP_ENTRY {
        txmTEXTURE* texture;
        apMEM_TEX_REC* record;
    };
    struct MAP_ORDER {
        using KEY = uintptr_t;
        static KEY KeyOf(const MAP_ENTRY& e) { return reinterpret_cast<uintptr_t>(e.texture); }
        static int Compare(KEY a, KEY b) { return dsCompare3(a, b); }
    };
    struct CACHE_ORDER {
        using KEY = const char*;
        static KEY KeyOf(const apMEM_SIZE_CACHE_ENTRY& e) { return e.name.CStr(); }
        static int Compare(const char* a, const char* b) { return dsSORT_BY_TEXT<dsSTRING>::Compare(a, b); }
    };

    void ReadTweaks(const char* levelPath);
    void FillTextureRecord(apMEM_TEX_REC& record, txmTEXTURE& texture);
    void BookTree(apMEM_OBJ_REC& record, m3dOBJECT* root, bool instancePart, objTEMPLATE* tpl);
    void BookObject(apMEM_OBJ_REC& record, m3dOBJECT& object, bool instancePart, objTEMPLATE* tpl);
    void AddInstanceName(apMEM_OBJ_REC& record, const char* name);
    void CountCategories(apMEM_TEX_REC& record);

    int32_t m_mode = apMEM_BUDGET_CURRENT;
    dsVECTOR<apMEM_TEX_REC*> m_textures;
    dsVECTOR<apMEM_OBJ_REC*> m_objects;
    dsSORTED_VECTOR<MAP_ENTRY, MAP_ORDER> m_map;
    dsSTRING m_lastLevel;
    dsSORTED_STRING_VECTOR m_tweaks;
    dsSORTED_VECTOR<apMEM_SIZE_CACHE_ENTRY, CACHE_ORDER> m_sizeCache;
};
