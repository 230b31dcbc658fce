// The water entity: the class "water" (parent "entity"). It turns parts of
// its 3D instance into water surfaces for the water pass
// (engine/pass/vid_pass_water.h, which draws them from their materials'
// "water" records) and answers whether a point lies in its water, by the
// vertical extent of the fog domains ("dom_fog", env/fog_system.h) its
// parts name.
//
// Its life:
//   start (Init)    the entity's start, then the first free slot of the
//                   water table (at most envMAX_WATER entities; one more
//                   keeps no slot but still sets up its parts), entity flag
//                   entFLAG_WATER, params (0.3, 0.3, 0 ...), ready 1
//   update          time = the game's time (gsFRAME_STATE::GetGameTime)
//   level start     the part scan below, then ready 1
//   terminate       the table slot cleared, then the entity's own end
//
// The part scan: the instance's root gets the hide bit envWATER_ROOT_FLAG
// on its whole tree; the surfaces are emptied; then every object of the
// instance's tree, in pre-order, whose property text is not empty:
//   - a block "domain" whose "type" is "fog": the fog domain named like the
//     object (case-insensitive, fogFindSystem()->FindDomain) is linked when
//     it exists (a missing one is skipped);
//   - else a block "fog_view": left alone;
//   - else SetupWaterPart with the object's parameter section linked over
//     the instance's (the instance's alone when the object has none); a
//     false answer ends the scan.
//
// SetupWaterPart (object, section): the object's hide word loses
// envWATER_HIDE_CLEAR and gains envWATER_HIDE_SET (shown, out of the
// collision queries, frozen in place); its collision words lose
// envWATER_COLLISION_CLEAR (low word) and gain envWATER_COLLISION_SET_HIGH
// (high word); level = the world height of its vertex 0; from
// "WATER" { reflCubemap (""), maxAmp (0) } its geometry's box grows by
// maxAmp on every side; the description's texNormal and texEmbmRefl and
// the cube map reflCubemap (texture flag envWATER_CUBE_TEXTURE) are
// fetched from the texture manager and held while the entity lives; the
// object and its subtree lose the not-drawn state bit (entOBJ_HIDDEN_RENDER)
// and it is drawn at opacity 1/255 (the water pass blends it); it joins
// the surfaces. True.
//
// IsPointInWater (point, tolerance, height out): true at the first linked
// domain still alive, in link order, for which bottom < point.y < top + tolerance and
// whose outline holds the point; height (when asked) is that domain's top.
// A point exactly at the bottom is not in the water; one at the top is when
// the tolerance is above 0.
//
// With diagnostic output on, the scan says
// "water: NAME: N surface(s), M fog domain(s)".
//
// waterRegister (env_startup.h) registers the class.
//
// Class description keys (after the entity's): "texDuDv", "texNormal",
// "texEmbmRefl" (strings, empty by default); update priority 46 unless the
// section gives an accepted one (36 to 54).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/video/txm_texture.h"

class gsDOMAIN;
class m3dOBJECT;
class psSECTION;

inline constexpr const char* envWATER_CLASS = "water";
inline constexpr int32_t envWATER_PRIORITY = 46;
// The most water entities the table holds.
inline constexpr int32_t envMAX_WATER = 30;
inline constexpr int32_t envWATER_PARAM_COUNT = 18;

// The bits the set-up changes on an object (see the file comment).
inline constexpr uint32_t envWATER_ROOT_FLAG = 0x1000;           // hide word, the instance's tree
inline constexpr uint32_t envWATER_HIDE_CLEAR = 0x04000FBF;      // hide word
inline constexpr uint32_t envWATER_HIDE_SET = 0x40800;           // hide word: collision off, frozen
inline constexpr uint32_t envWATER_COLLISION_CLEAR = 0xC0;       // flags64[0]
inline constexpr uint32_t envWATER_COLLISION_SET_HIGH = 0x280;   // flags64[1]
inline constexpr uint32_t envWATER_CUBE_TEXTURE = 0x1000;        // texture flag of a cube map
inline constexpr uint8_t envWATER_OPACITY = 1;                   // of 255

class entWATER_DESC : public entity {
public:
    entWATER_DESC();
    entWATER_DESC(const entWATER_DESC&) = default;
    entWATER_DESC& operator=(const entWATER_DESC&) = default;
    ~entWATER_DESC() override;

    const dsSTRING& GetTexDuDv() const { return m_texDuDv; }
    const dsSTRING& GetTexNormal() const { return m_texNormal; }
    const dsSTRING& GetTexEmbmRefl() const { return m_texEmbmRefl; }

protected:
    // The entity keys, then the three texture names; priority 46 unless the
    // section has one.
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    dsSTRING m_texDuDv;
    dsSTRING m_texNormal;
    dsSTRING m_texEmbmRefl;
};

class entWATER : public entENTITY {
public:
    entWATER();
    ~entWATER() override;

    // --- actor operations (see the file comment) ---
    bool Init(intptr_t data) override;
    void Term() override;
    void Update() override;
    bool LevelStart() override;

    // --- the water's own operations ---
    // The part scan of the file comment over the bound instance (nothing
    // without one); ready 1.
    void ScanParts();
    virtual bool SetupWaterPart(m3dOBJECT* part, const psSECTION& section);
    virtual bool IsPointInWater(const m3dV& point, float tolerance, float* surfaceHeight) const;

    const float* GetParams() const { return m_params; }
    float GetTime() const { return m_time; }
    const dsVECTOR<m3dOBJECT*>& GetParts() const { return m_parts; }
    // The linked domains; an entry whose domain has gone answers null.
    const dsVECTOR<dsWEAK_REF<gsDOMAIN>>& GetFogDomains() const { return m_fogDomains; }
    float GetLevel() const { return m_level; }
    int32_t IsReady() const { return m_ready; }
    // The table slot, -1 when the entity holds none.
    int32_t GetSlot() const;

private:
    void ReleaseTextures();

    float m_params[envWATER_PARAM_COUNT] = {};
    float m_time = 0.0f;
    dsVECTOR<m3dOBJECT*> m_parts;                  // not owned: the instance's
    dsVECTOR<dsWEAK_REF<gsDOMAIN>> m_fogDomains;   // the fog system's
    float m_level = 0.0f;
    int32_t m_ready = 1;
    dsVECTOR<txmTEXTURE_REF> m_textures;   // held so they stay loaded
};

// The table entry of the slot (null when free or out of range).
entWATER* envGetWater(int32_t slot);
// Every registered water entity whose ready is set, in table order: true at
// the first whose IsPointInWater is.
bool envIsPointInWater(const m3dV& point, float tolerance, float* surfaceHeight);
