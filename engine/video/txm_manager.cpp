#include "engine/video/txm_manager.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/obj/pct_file.h"
#include "engine/os/os_file.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_render_targets.h"

namespace {

txmMANAGER* gManager = nullptr;

constexpr const char* kPlatforms[] = {"pc", "xenon", "ps3"};

// The size-list keys in reading order with the value each gives its names:
// the "smaller" keys first, so that a name under both kinds ends with the
// "larger" key's value.
struct SIZE_KEY {
    const char* key;
    int8_t value;
};
constexpr SIZE_KEY kSizeKeys[] = {
    {"size_1x2", 1}, {"size_1x4", 2}, {"size_1x8", 3}, {"size_2x1", -1}, {"size_4x1", -2}, {"size_8x1", -3},
};

// Names in the table compare without regard to case; empty slots sort last.
bool NameBefore(const txmTEXTURE* a, const txmTEXTURE* b)
{
    if (!a || !b)
        return a && !b;
    return strcasecmp(a->GetName().CStr(), b->GetName().CStr()) < 0;
}

// The file-name part of a name: what follows its last '/' or '\'.
const char* FilePart(const char* name)
{
    const char* part = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\')
            part = p + 1;
    return part;
}

}   // namespace

txmMANAGER* txmGetManager() { return gManager; }
void txmSetManager(txmMANAGER* manager) { gManager = manager; }

txmMANAGER::~txmMANAGER()
{
    // The table's references go while their textures still exist.
    delete m_renderTargets;
    m_renderTargets = nullptr;
    for (txmTEXTURE* texture : m_textures)
        delete texture;
    if (gManager == this)
        gManager = nullptr;
}

txmTEXTURE* txmMANAGER::CreateTexture(const char* name, uint32_t flags) { return new txmTEXTURE(name, flags); }

void txmMANAGER::Upkeep()
{
    if (!m_dirty)
        return;
    std::stable_sort(m_textures.begin(), m_textures.end(), NameBefore);
    int32_t used = m_textures.Count();
    while (used > 0 && !m_textures[used - 1])
        --used;
    m_textures.Truncate(used);
    m_dirty = false;
}

int32_t txmMANAGER::LowerBound(const char* name) const
{
    int32_t low = 0, high = m_textures.Count();
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (strcasecmp(m_textures[middle]->GetName().CStr(), name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

txmTEXTURE* txmMANAGER::FindTexture(const char* name)
{
    if (!name || !*name)
        return nullptr;
    Upkeep();
    const int32_t i = LowerBound(name);
    if (i < m_textures.Count() && strcasecmp(m_textures[i]->GetName().CStr(), name) == 0)
        return m_textures[i];
    return nullptr;
}

txmTEXTURE* txmMANAGER::GetTexture(const char* name, uint32_t flags, bool lookupOnly)
{
    txmTEXTURE* texture = FindTexture(name);
    if (!texture) {
        if (!name || !*name || lookupOnly)
            return nullptr;
        texture = CreateTexture(name, flags);
        if (!texture)
            return nullptr;
        m_textures.Insert(LowerBound(name), texture);
    }
    texture->flags |= flags;
    return texture;
}

bool txmMANAGER::DestroyTexture(txmTEXTURE* texture)
{
    if (!texture)
        return false;
    for (txmTEXTURE*& slot : m_textures) {
        if (slot == texture) {
            delete texture;
            slot = nullptr;
            m_dirty = true;
            return true;
        }
    }
    return false;
}

txmMANAGER::RANGE txmMANAGER::BeginTextures()
{
    Upkeep();
    txmTEXTURE* const* first = m_textures.begin();
    txmTEXTURE* const* last = m_textures.end();
    return {ITERATOR(first, last), ITERATOR(last, last)};
}

int32_t txmMANAGER::GetTextureCount()
{
    Upkeep();
    return m_textures.Count();
}

bool txmMANAGER::ResolveFile(const char* name, char* out, int capacity) const
{
    if (!out || capacity <= 0)
        return false;
    out[0] = '\0';
    if (!name)
        return false;
    const char* file = FilePart(name);
    if (!*file || std::strcmp(file, ".") == 0 || std::strcmp(file, "..") == 0)
        return false;
    const char* separator = m_searchFolder.IsEmpty() ? "" : "\\";
    const int length =
        std::snprintf(out, static_cast<size_t>(capacity), "%s%s%s.pct", m_searchFolder.CStr(), separator, file);
    if (length < 0 || length >= capacity || !osFileExists(out)) {
        out[0] = '\0';
        return false;
    }
    return true;
}

bool txmMANAGER::ResolveFile(const char* name, dsSTRING& out) const
{
    char path[MAX_PATH];
    const bool found = ResolveFile(name, path, MAX_PATH);
    out = path;
    return found;
}

int txmMANAGER::RequestLoad(txmTEXTURE* texture)
{
    if (!texture)
        return 0;
    if (texture->flags & (txmFLAG_LOADED | txmFLAG_GENERATED | txmFLAG_NO_MIPS | txmFLAG_MISSING))
        return 1;
    char path[MAX_PATH];
    if (!ResolveFile(texture->GetName().CStr(), path, MAX_PATH)) {
        texture->flags |= txmFLAG_MISSING;
        return 0;
    }
    return LoadFromFile(*texture, path);
}

TVX_STAND_IN(
    "txmMANAGER::LoadFromFile",
    "the texture loader: reads a texture's picture header and its size figures; no picture data, no device texture");
int txmMANAGER::LoadFromFile(txmTEXTURE& texture, const char* path)
{
    pctHEADER header;
    if (!pctReadPictureInfo(path, header))
        return 0;
    const int32_t drop = std::min(DropCountForPicture(texture, 0, header), header.levels - 1);
    texture.width = static_cast<int16_t>(std::max(header.width >> drop, 1));
    texture.height = static_cast<int16_t>(std::max(header.height >> drop, 1));
    texture.format = static_cast<int16_t>(header.format);
    texture.mipLevels = static_cast<uint8_t>(header.levels - drop);
    texture.memorySize = static_cast<int32_t>(pctMemory(header) - pctMipMemory(header, drop));
    texture.droppedLevels = static_cast<uint8_t>(drop);
    texture.flags |= txmFLAG_LOADED;
    return 1;
}

void txmMANAGER::SIZE_LISTS::ReadKeys(const psSECTION& section, LIST& list)
{
    for (const SIZE_KEY& k : kSizeKeys) {
        psARRAY names;
        if (!section.ReadArray(k.key, names, PS_FIND_OWN_ONLY))
            continue;
        for (int i = 0; i < names.Count(); ++i) {
            ENTRY entry{names.GetString(i, dsSTRING()), k.value};
            if (entry.name.IsEmpty())
                continue;
            entry.name.MakeLower();
            list.Insert(entry, dsSORTED_REPLACE);
        }
    }
}

void txmMANAGER::SIZE_LISTS::Read(const psSECTION& section)
{
    for (int p = 0; p < kPlatformCount; ++p) {
        LIST& list = m_lists[p];
        list.Destroy();
        if (section.IsNull())
            continue;
        const psSECTION platform = section.GetSectionDef(kPlatforms[p], PS_FIND_OWN_ONLY);
        if (!platform.IsNull())
            ReadKeys(platform, list);
        if (list.IsEmpty())
            ReadKeys(section, list);
    }
}

int32_t txmMANAGER::SIZE_LISTS::Value(int platform, const char* name) const
{
    if (platform < 0 || platform >= kPlatformCount || !name)
        return 0;
    dsSTRING key(name);
    key.MakeLower();
    const int32_t i = m_lists[platform].Find(key.CStr());
    return i < 0 ? 0 : m_lists[platform][i].value;
}

int txmMANAGER::TextureQualitySetting()
{
    const vidDRIVER* driver = vidGetDriver();
    return driver ? driver->GetCurrentSettings().textureQuality : 0;
}

int txmMANAGER::QualityMode()
{
    const int setting = TextureQualitySetting();
    return setting == 1 || setting == 2 ? setting : 0;
}

int32_t txmMANAGER::DropCount(const char* name, bool ultraHiRes, bool isDetail, int32_t width, int32_t height, int mode,
                              const SIZE_LISTS& lists)
{
    if (mode < 0 || mode > 4)
        return 0;
    const int32_t listed = lists.Value(mode <= 2 ? 0 : mode - 2, name);
    int32_t count = ultraHiRes ? 1 : 0;
    switch (mode) {
    case 0:
        if (listed > 0)
            count += listed;
        if (!isDetail && (width >> count) > 256 && (height >> count) > 256)
            count += 1;
        break;
    case 1:
        if (listed > 0)
            count += listed;
        break;
    case 2:
        if (listed < 0)
            count += listed;
        break;
    default:
        if (listed > 0)
            count += listed;
        if (TextureQualitySetting() == 0)
            count += 1;
        break;
    }
    return count < 0 ? 0 : count;
}

namespace {

// A picture side shifted left, held at the largest side when it would not fit.
int32_t ShiftedSide(int32_t side, int shift)
{
    if (side <= 0 || shift <= 0)
        return side;
    if (shift >= 31)
        return INT32_MAX;
    const int64_t shifted = int64_t(side) << shift;
    return shifted > INT32_MAX ? INT32_MAX : int32_t(shifted);
}

bool IsDropFixed(const txmTEXTURE& texture)
{
    return (texture.flags & txmFLAG_FIXED_DROP) && (texture.flags & txmFLAG_LOADED);
}

}   // namespace

int32_t txmMANAGER::DropCountForPicture(const txmTEXTURE& texture, int shift, const pctHEADER& picture) const
{
    if (IsDropFixed(texture))
        return texture.droppedLevels;
    return DropCount(texture.GetName().CStr(), texture.desc.ultraHiRes == 1,
                     (texture.desc.usage & txmUSAGE_DETAIL) != 0, ShiftedSide(picture.width, shift),
                     ShiftedSide(picture.height, shift), QualityMode(), m_sizeLists);
}

int32_t txmMANAGER::DropCountForHeader(int mode, const txmTEXTURE& texture, const pctHEADER& header) const
{
    // "..." names no texture, so no list entry applies to a fixed count.
    const char* name = IsDropFixed(texture) ? "..." : texture.GetName().CStr();
    return DropCount(name, texture.desc.ultraHiRes == 1, (texture.desc.usage & txmUSAGE_DETAIL) != 0, header.width,
                     header.height, mode, m_sizeLists);
}

TVX_STAND_IN("txmMANAGER::LoadPictureForTexture",
             "the converting loader: reads the picture file as it is; no format conversion, no cache");
pctPICTURE* txmMANAGER::LoadPictureForTexture(const char* folder, const char* name, txmTEXTURE& texture,
                                              const char* extension, bool keepParameters)
{
    if (!name || !*name)
        return nullptr;
    dsSTRING path(folder ? folder : "");
    if (!path.IsEmpty())
        path += "\\";
    path += name;
    path += ".";
    path += extension ? extension : "pct";
    pctPICTURE* picture = pctLoadPicture(path.CStr());
    return picture ? AdaptPicture(picture, texture, keepParameters) : nullptr;
}

TVX_STAND_IN("txmMANAGER::AdaptPicture", "fitting a picture to a texture: the picture is taken as it is");
pctPICTURE* txmMANAGER::AdaptPicture(pctPICTURE* picture, txmTEXTURE& /*texture*/, bool /*keepParameters*/)
{
    return picture;
}

TVX_STAND_IN("txmMANAGER::MergeLightmaps", "the lightmap merge: does nothing");
void txmMANAGER::MergeLightmaps() {}
