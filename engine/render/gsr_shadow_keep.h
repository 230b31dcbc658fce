// Kept cube-face maps: a point light's face is drawn into its tile of the
// size class's cube map only when what the tile would show differs from
// what it holds. Each drawing of a face leaves a digest of everything the
// drawing depends on (the light view, the map's size and bias, the
// light's caster bytes and static record, the shadow list's items of the
// view with their world matrices); a later frame whose digest is the same
// reuses the tile as it stands, with no target switch, clear or draw.
//
// A face is never kept when part of its drawing cannot be seen in the
// digest: items of deforming or changing geometry, items with a bone
// palette, per-object constants, a view of their own or screen-space
// placement, or while the effect system draws into the maps. Forget drops
// every kept tile: the targets were made again or given back (a lost
// device, a mode change), or the level's static records changed.
//
// A digest holds values only (an item's object address among them as a
// number, never followed): a kept tile is trusted only while every value
// its drawing read comes out the same.
//
// Render job, under the video lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/render/gsr_shadow_cube.h"
#include "engine/render/gsr_shadow_light.h"

struct vidDIP;

// A 64-bit digest (FNV-1a over the bytes added) and whether everything a
// drawing depends on went into it.
class gsSM_MAP_DIGEST {
public:
    void Add(const void* bytes, size_t size);
    void Add(uint32_t value) { Add(&value, sizeof value); }
    void Add(int32_t value) { Add(&value, sizeof value); }
    void Add(float value) { Add(&value, sizeof value); }
    void AddAddress(const void* address);
    uint64_t Value() const { return m_value; }
    // False once something the drawing depends on could not be added.
    bool Keepable() const { return m_keepable; }
    void SetUnkeepable() { m_keepable = false; }

private:
    uint64_t m_value = 0xcbf29ce484222325ull;
    bool m_keepable = true;
};

// Adds the items of `items[0 .. count)` that light view `view` draws (its
// shadow list entries, every stage, in list order): each item's identity
// (object, part, instance, shader, vertex data, material and state words,
// group, level) and, for an item drawn through the matrix list, its world
// matrix from the drawn side arrays. An item the digest cannot stand for
// (see above), or whose matrix lies outside the lists, makes the digest
// unkeepable. Answers the items added.
int32_t gsSmDigestViewItems(const vidDIP* items, int32_t count, int32_t view, gsSM_MAP_DIGEST& digest);

// What each tile of the cube maps holds.
class gsSM_KEPT_FACES {
public:
    // Whether the tile of face `face` (0-5) of size class `sizeClass` holds
    // a drawing of this digest (never for an unkeepable one).
    bool Holds(int32_t sizeClass, int32_t face, const gsSM_MAP_DIGEST& digest) const;
    // The tile was just drawn from this digest; an unkeepable digest leaves
    // the tile held by nothing.
    void Drawn(int32_t sizeClass, int32_t face, const gsSM_MAP_DIGEST& digest);
    // Every tile held by nothing.
    void Forget();
    // How many tiles hold a kept drawing.
    int32_t KeptCount() const;

private:
    struct TILE {
        bool kept = false;
        uint64_t digest = 0;
    };
    TILE m_tiles[gsSM_SIZE_CLASSES][gsSM_CUBE_FACES];
};
