/*
 * Hashes the draw items of one light view into a digest and remembers, for each cube tile, the
 * digest it was last drawn from. The caller builds a digest, asks Holds whether the tile can
 * stand, and after a real drawing reports the same digest through Drawn. An item that the hash
 * cannot fully describe marks the digest unkeepable, and that mark makes Holds refuse and Drawn
 * store the tile as not kept.
 */
#include "engine/render/gsr_shadow_keep.h"

#include "engine/draw/obj_submit.h"
#include "engine/draw/vid_dip.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/obj/m3d_object.h"

namespace {

constexpr uint64_t kFnvPrime = 0x100000001b3ull;
// The group word's bit of deforming geometry (vidDipGroupWord).
constexpr uint16_t kDeformingGroup = 0x2;
// Item flags whose drawing reads what the digest does not see: constants
// of the object's kind, bone palettes, a view of its own, screen placement.
constexpr uint16_t kUnseenItemFlags =
    objITEM_OBJECT_CONSTANTS | objITEM_PALETTE | objITEM_OWN_VIEW | objITEM_SCREEN_SPACE;

// The high byte of the group word is the view: group 0x0302 belongs to view 3.
bool ItemOfView(const vidDIP& item, int32_t view) { return (item.group >> 8) == view; }

// Whether the item's drawing depends on nothing but what DigestItem adds.
bool ItemSeen(const vidDIP& item)
{
    if ((item.group & kDeformingGroup) != 0 || (item.flags & kUnseenItemFlags) != 0 || item.paletteMatrices >= 0)
        return false;
    const m3dOBJECT* part = item.drawSource.part;
    // An item without a part passes, since there is no state flag to read.
    return !part || (part->stateFlags & vidRFLAG_CHANGING) == 0;
}

void DigestItem(const vidDIP& item, gsSM_MAP_DIGEST& digest)
{
    digest.AddAddress(item.object);
    digest.AddAddress(item.drawSource.part);
    digest.AddAddress(item.drawSource.instance);
    digest.AddAddress(item.drawSource.vertexData);
    digest.AddAddress(item.shader);
    digest.Add(item.drawSource.streamData);
    for (uint16_t value : item.drawSource.values)
        digest.Add(uint32_t(value));
    digest.Add(uint32_t(item.state1));
    digest.Add(uint32_t(item.state2));
    digest.Add(uint32_t(item.word));
    digest.Add(uint32_t(item.stateA) << 16 | item.stateB);
    digest.Add(uint32_t(item.group) << 16 | item.flags);
    digest.Add(uint32_t(item.kind) << 24 | uint32_t(item.entryIndex) << 16 | uint32_t(item.level) << 8 | item.opacity);
    digest.Add(uint32_t(item.geometryWord) << 16 | uint32_t(item.geometryByte) << 8 | item.alphaRef);
    digest.Add(item.materialWord);
    digest.Add(uint32_t(item.materialShort));
    digest.Add(item.params0);
    digest.Add(uint32_t(item.params1));
    digest.Add(item.params2);
    digest.Add(uint32_t(item.params3));
    // An item with no world matrix adds a fixed marker word where the matrix values would go.
    if ((item.flags & objITEM_TRANSFORM) == 0 || item.matrixIndex == 0xFFFF) {
        digest.Add(uint32_t(0xFFFFFFFFu));
        return;
    }
    // The thread number and then the matrix index are checked before use; a failure gives up the
    // reuse of the tile instead of reading past a list.
    if (item.thread >= vidGetDrawListThreadCount()) {
        digest.SetUnkeepable();
        return;
    }
    const vidMATRIX_LIST& matrices = vidDrawnPartMatrices(item.thread);
    if (item.matrixIndex >= matrices.size()) {
        digest.SetUnkeepable();
        return;
    }
    const m3dMATR& world = matrices[item.matrixIndex];
    // Floats are hashed by their bytes, so 0.0 and -0.0 count as different and merely cause a
    // redraw.
    for (const auto& row : world.m)
        for (float value : row)
            digest.Add(value);
}

}   // namespace

void gsSM_MAP_DIGEST::Add(const void* bytes, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i) {
        // The exclusive-or comes before the multiplication, and the result depends on byte order,
        // so the same items in another list order give another digest.
        m_value ^= p[i];
        m_value *= kFnvPrime;
    }
}

void gsSM_MAP_DIGEST::AddAddress(const void* address)
{
    // Widening to 64 bits makes an address add eight bytes whatever the pointer size.
    const uint64_t value = uint64_t(reinterpret_cast<uintptr_t>(address));
    Add(&value, sizeof value);
}

int32_t gsSmDigestViewItems(const vidDIP* items, int32_t count, int32_t view, gsSM_MAP_DIGEST& digest)
{
    int32_t added = 0;
    for (int32_t i = 0; items && i < count; ++i) {
        const vidDIP& item = items[i];
        if (!ItemOfView(item, view))
            continue;
        // The mark stays set for the rest of the digest; the item is still hashed and counted.
        if (!ItemSeen(item))
            digest.SetUnkeepable();
        DigestItem(item, digest);
        ++added;
    }
    // The count goes in even when it is 0, as with a null item list.
    digest.Add(added);
    return added;
}

bool gsSM_KEPT_FACES::Holds(int32_t sizeClass, int32_t face, const gsSM_MAP_DIGEST& digest) const
{
    if (sizeClass < 0 || sizeClass >= gsSM_SIZE_CLASSES || face < 0 || face >= gsSM_CUBE_FACES || !digest.Keepable())
        return false;
    const TILE& tile = m_tiles[sizeClass][face];
    // The kept flag is needed beside the value, because an empty tile stores digest 0, which a
    // real digest could also equal.
    return tile.kept && tile.digest == digest.Value();
}

void gsSM_KEPT_FACES::Drawn(int32_t sizeClass, int32_t face, const gsSM_MAP_DIGEST& digest)
{
    if (sizeClass < 0 || sizeClass >= gsSM_SIZE_CLASSES || face < 0 || face >= gsSM_CUBE_FACES)
        return;
    TILE& tile = m_tiles[sizeClass][face];
    // An unkeepable drawing overwrites the tile's earlier entry, since the older picture is gone.
    tile.kept = digest.Keepable();
    tile.digest = digest.Value();
}

void gsSM_KEPT_FACES::Forget()
{
    for (auto& row : m_tiles)
        for (TILE& tile : row)
            tile = TILE();
}

int32_t gsSM_KEPT_FACES::KeptCount() const
{
    int32_t kept = 0;
    for (const auto& row : m_tiles)
        for (const TILE& tile : row)
            kept += tile.kept ? 1 : 0;
    return kept;
}
