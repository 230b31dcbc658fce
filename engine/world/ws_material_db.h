// wsMATERIAL_DB: the game-material database, which tells effects, physics
// impacts and projectiles what kind of surface a hit landed on.
//
// It keeps one record per game material (wsGAME_MATERIAL: ricochet factor,
// dust flag, end effect), filled from the record "mtl_db" of the parameter
// script "materials.ps":
//
//   mtlMETAL { ricochet = 0.8 isThrowingDust = true endEffect = "ee_metal" }
//   mtlGLASS { isThrowingDust = true }
//
// Each section names a material; its missing keys keep the record's values
// (ricochet 0, no dust, end effect "default"). A second section of a name
// (or of a name with the same hash) is ignored. Names are kept only as
// their CRC-32 hashes (zlib's, started from 0): two names of one hash are
// one material. The five built-ins have the fixed ids 0-4 (wsMTL_DEFAULT
// ... wsMTL_METAL); other names take the next ids in the order they are
// first met, in "materials.ps" or in texture descriptions.
//
// A hit maps to a material id (-1 for none) by its entity (water, a local
// player, a character with animated collision boxes), by a "game_material"
// block of the hit object's property text (its "type" named as "mtl" +
// TYPE in upper case), or by the texture of the hit face, which texture
// descriptions assign to a material with their key "game_material", per
// set: the set of an assignment is the CRC-32 of the description
// section's name ("default" for a section without one). Texture lookups
// and the value getters answer material 0 for what they do not find.
//
// One database runs in the game: wsStartMaterialDb makes it, starts the
// material domains (engine/env/mat_domain.h), loads "materials.ps" and
// installs its lookups where the engine asks them (the materials at a hit,
// the domains' names, the projectiles' ricochet, the textures' loading, the
// damage script's "GetHitMaterial").
// At a level's end the texture assignments are dropped, unless the same
// level is loaded again; the materials stay.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_object.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_section.h"

class entHIT_INFO;
class txmTEXTURE;
struct cdtRESULT;

// The built-in materials' ids.
enum : int32_t {
    wsMTL_NONE = -1,
    wsMTL_DEFAULT = 0,
    wsMTL_FLESH = 1,
    wsMTL_AI_FLESH = 2,
    wsMTL_WATER = 3,
    wsMTL_METAL = 4,
    wsMTL_BUILT_IN_COUNT = 5,
};

// The built-ins' names in id order.
inline constexpr const char* wsMTL_BUILT_IN_NAMES[wsMTL_BUILT_IN_COUNT] = {"mtlDEFAULT", "mtlFLESH", "mtlAI_FLESH",
                                                                           "mtlWATER", "mtlMETAL"};

// The file and record the database loads.
inline constexpr const char wsMTL_FILE[] = "materials.ps";
inline constexpr const char wsMTL_RECORD[] = "mtl_db";

struct wsGAME_MATERIAL {
    int32_t loaded = 0;   // 1 once a section of the file filled it
    bool isThrowingDust = false;
    float ricochet = 0.0f;
    dsSTRID endEffect{"default"};
};

class wsMATERIAL_DB : public iaOBJECT {
public:
    // The built-ins, and the default set's entry for no texture.
    wsMATERIAL_DB();
    // Clears the running database's pointer when it is this one.
    ~wsMATERIAL_DB() override;

    // The CRC-32 of the name's bytes (0 for null).
    static uint32_t HashName(const char* name);

    // The id of the named material, made with the values of a new record
    // when the name is new.
    int32_t GetOrAddMaterial(const char* name);
    // Loads the record "mtl_db" of the file through the parameter-script
    // loader; false (the records unchanged) when it does not load.
    bool Load(const char* fileName);
    // Fills the records from the sections of a loaded "mtl_db" record;
    // the record is kept for GetMaterialName.
    void LoadRecord(const psSECTION& record);
    // A material's name for logs and tools, found again from its hash: a
    // built-in's, else the first key of a loaded record that names it; ""
    // for a name only texture descriptions gave, and for an id of none.
    dsSTRING GetMaterialName(int32_t id) const;

    // The id of a name hash; -1 when no material has it.
    int32_t FindMaterial(uint32_t nameHash, uint32_t subKey = 0) const;
    // The material assigned to the texture in the set (a set hash of 0:
    // the default set); 0 when there is none.
    int32_t GetTextureMaterial(const txmTEXTURE* texture) const;
    int32_t GetTextureMaterial(const txmTEXTURE* texture, uint32_t setHash, uint32_t subKey) const;
    // The ids at a collision hit: engine/env/mat_database.h, the domains'
    // first, then this database's answer for the surface.
    static void CollectHitMaterials(const cdtRESULT& hit, dsVECTOR<int32_t>& list);
    // The material at a hit; -1 for none (see the top).
    int32_t GetHitMaterial(const entHIT_INFO& hit) const;

    // The values of a material; those of material 0 for -1 or an id out
    // of range.
    const wsGAME_MATERIAL& GetRecord(int32_t id) const;
    dsSTRID GetEndEffect(uint32_t nameHash, uint32_t subKey = 0) const;
    dsSTRID GetTextureEndEffect(const txmTEXTURE* texture) const;
    dsSTRID GetTextureEndEffect(const txmTEXTURE* texture, uint32_t setHash, uint32_t subKey) const;
    dsSTRID GetHitEndEffect(const cdtRESULT& hit) const;
    float GetHitRicochet(const cdtRESULT& hit) const;

    // Assigns the texture to the material its description section names
    // with "game_material" ("metal" and "METAL" both name "mtlMETAL"), in
    // the set of the section's name; nothing without the key.
    void RegisterTexture(const psSECTION& section, const txmTEXTURE* texture);

    int32_t GetCount() const { return m_materials.Count(); }
    int32_t GetTextureCount() const { return m_textures.Count(); }

    // iaMSG_LEVEL_ENDED: OnLevelEnded with the application's same-level
    // state.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // Unless the same level loads again: the texture assignments dropped
    // (the default set's entry for no texture made again).
    void OnLevelEnded(bool sameLevel);

private:
    struct NAME_ENTRY {
        uint32_t hash;
        uint32_t subKey;
        int32_t id;
    };
    struct TEXTURE_ENTRY {
        const txmTEXTURE* texture;
        uint32_t setHash;
        uint32_t subKey;
        int32_t id;
    };

    // The built-ins (present already: nothing) and the default entry.
    void AddBuiltIns();
    // The first place whose key is not below the given one.
    int32_t NameLowerBound(uint32_t nameHash, uint32_t subKey) const;
    int32_t TextureLowerBound(const txmTEXTURE* texture, uint32_t setHash, uint32_t subKey) const;
    // The place of the key's entry; -1 when none.
    int32_t FindTexture(const txmTEXTURE* texture, uint32_t setHash, uint32_t subKey) const;
    void SetTexture(const txmTEXTURE* texture, uint32_t setHash, uint32_t subKey, int32_t id, bool replace);
    // The texture the hit face shows; null for none.
    static const txmTEXTURE* HitTexture(const entHIT_INFO& hit);

    dsVECTOR<TEXTURE_ENTRY> m_textures;   // sorted by (texture, sub-key, set hash)
    dsVECTOR<NAME_ENTRY> m_names;         // sorted by (sub-key, hash)
    dsVECTOR<wsGAME_MATERIAL> m_materials;
    dsVECTOR<psSECTION> m_records;   // the loaded "mtl_db" records, for the names
};

// The running database; null before wsStartMaterialDb and after the
// release.
wsMATERIAL_DB* wsGetMaterialDb();
// The shared world's registration step: makes and starts the database
// (update priority 20) with the material domains, loads "materials.ps" and
// installs the lookups. A running one is kept. False when the actor
// manager refuses it.
bool wsStartMaterialDb();
// Removes the lookups, the material domains and the database.
void wsReleaseMaterialDb();
