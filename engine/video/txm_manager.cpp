/*
 * Keeps the engine's textures in one table by name and carries them from request to binding.
 * GetTexture finds a texture or creates, registers and describes it; RequestLoad,
 * LoadTextureFromStream or a bind brings in its content. Destroying a texture only empties its
 * slot and marks the table dirty, and Upkeep sorts and trims it before work that needs name order.
 * Changes that can alter the answer to a name lookup raise a shared generation number.
 * LoadPictureForTexture and AdaptPicture turn a picture file into the form a texture needs, with
 * DropCount deciding from size lists and quality how many top mip levels go.
 */
#include "engine/video/txm_manager.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <string>

#include "engine/os/os_file.h"
#include "engine/os/os_stand_in.h"
#include "engine/os/os_sysinfo.h"
#include "engine/picture/pct_convert.h"
#include "engine/picture/pct_file.h"
#include "engine/picture/pct_picture.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_caps.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_render_targets.h"

namespace {

// The position is the platform number of SIZE_LISTS. DropCount reads list 0 for modes 0 to 2, list
// 1 for mode 3 and list 2 for mode 4, so the order matters.
constexpr const char* kPlatforms[] = {"pc", "xenon", "ps3"};

// The two-channel block formats and the formats they load as where the
// device may not take them.
constexpr uint32_t kFormatDxn = 36, kFormatDxt5a = 37;
constexpr int32_t kFormatXt5 = 17, kFormatOxt1 = 12;
constexpr int32_t kManagerFormatArgb8888 = 0;

// Textures the purge leaves alone whatever their use count: kept, fixed,
// generated and render targets.
constexpr uint32_t kNeverPurged = txmFLAG_KEPT | txmFLAG_FIXED_DROP | txmFLAG_GENERATED | txmFLAG_NO_MIPS;
// Textures UnloadAll leaves loaded: kept, generated and render targets.
constexpr uint32_t kNeverUnloaded = txmFLAG_KEPT | txmFLAG_GENERATED | txmFLAG_NO_MIPS;
// A texture with content to bind.
constexpr uint32_t kUsable = txmFLAG_LOADED | txmFLAG_GENERATED;

// The size-list keys in reading order with the value each gives its names:
// the "smaller" keys first, so that a name under both kinds ends with the
// "larger" key's value.
struct SIZE_KEY {
    const char* key;
    // Mip levels to add to the drop count. DropCount uses positive values in modes 0, 1, 3 and 4
    // and negative ones only in mode 2.
    int8_t value;
};
constexpr SIZE_KEY kSizeKeys[] = {
    {"size_1x2", 1}, {"size_1x4", 2}, {"size_1x8", 3}, {"size_2x1", -1}, {"size_4x1", -2}, {"size_8x1", -3},
};

// Names in the table compare without regard to case; empty slots sort last.
bool NameBefore(const txmTEXTURE* a, const txmTEXTURE* b)
{
    // True only for a texture against an empty slot. Two empty slots compare as equal, which
    // std::sort needs of its ordering.
    if (!a || !b)
        return a && !b;
    return strcasecmp(a->GetName().CStr(), b->GetName().CStr()) < 0;
}

txmMATERIAL_REGISTRAR gMaterialRegistrar = nullptr;

// Raised with release order and read with acquire order, so a thread that sees a new number also
// sees the writes made before it was raised. The number does not make the table itself usable from
// several threads.
std::atomic<uint32_t> gTxmRegistryGeneration{0};

void TxmRegistryChanged() { gTxmRegistryGeneration.fetch_add(1, std::memory_order_release); }

}   // namespace

// The former manager is not deleted here. The generation rises because names looked up through it
// may now give other textures.
void txmSetManager(txmMANAGER* manager)
{
    gTxmManager = manager;
    TxmRegistryChanged();
}

uint32_t txmRegistryGeneration() { return gTxmRegistryGeneration.load(std::memory_order_acquire); }

// This decides whether a lookup-only GetTexture may return null, so a remembered null can be out
// of date once it changes.
void txmMANAGER::SetCreationAllowed(bool allowed)
{
    m_creationAllowed = allowed ? 1 : 0;
    TxmRegistryChanged();
}

void txmSetMaterialRegistrar(txmMATERIAL_REGISTRAR registrar)
{
    gMaterialRegistrar = registrar;
    // Textures made before it was installed (those the start-up loads) are
    // told now.
    if (registrar)
        txmDescribeTextures(registrar);
}

// The range walked here points into the table's storage, so tell must not create or destroy
// textures.
void txmDescribeTextures(const std::function<void(const psSECTION&, const txmTEXTURE*)>& tell)
{
    if (!gTxmManager)
        return;
    for (txmTEXTURE* texture : gTxmManager->BeginTextures()) {
        if (!texture || (texture->flags & txmFLAG_GENERATED))
            continue;
        psSECTION file;
        // The returned description is dropped; only the section is wanted, and it stays null when
        // the texture's own file did not read.
        ReadDescriptionFor(texture->GetName().CStr(), &file);
        if (!file.IsNull())
            tell(file, texture);
    }
}

txmMANAGER::txmMANAGER() : m_extension("pct") { m_textures.Reserve(kReservedTextures); }

txmMANAGER::~txmMANAGER()
{
    // The table's references go while their textures still exist.
    delete m_renderTargets;
    m_renderTargets = nullptr;
    // The references go first, while their textures exist; the textures
    // are destroyed whatever their use counts.
    for (int i = txmBUILT_IN_COUNT - 1; i >= 0; --i)
        m_builtIns[i].Release();
    for (int32_t i = 0; i < m_textures.Count(); ++i) {
        // Slots further on may already be empty, because destroying a texture takes its halves
        // with it.
        if (txmTEXTURE* texture = m_textures[i]) {
            texture->useCount.store(0, std::memory_order_relaxed);
            DestroyTextureAt(i);
        }
    }
    m_index.Clear();
    // Another manager may have been installed meanwhile; its pointer must survive this destructor.
    if (gTxmManager == this)
        gTxmManager = nullptr;
}

txmTEXTURE* txmMANAGER::CreateTexture(const char* name, uint32_t flags) { return new txmTEXTURE(name, flags); }

// Empty slots sort to the end and are cut off there: b, empty, a becomes a, b. Table positions and
// ranges taken before a sort no longer hold after it.
void txmMANAGER::Upkeep()
{
    if (!m_dirty)
        return;
    std::sort(m_textures.begin(), m_textures.end(), NameBefore);
    int32_t used = m_textures.Count();
    while (used > 0 && !m_textures[used - 1])
        --used;
    m_textures.Truncate(used);
    m_dirty = false;
}

// Needs a sorted table without empty slots, since each slot probed is dereferenced. Returns the
// first position whose name is not below name, or Count() when there is none, which is also where
// Register inserts.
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

// A clean table is searched by name and the pointer then compared, so another texture of the same
// name does not match. A dirty one is scanned by pointer alone, without sorting, because
// DestroyTextureAt and PurgeUnused count on slots staying where they are.
int32_t txmMANAGER::IndexOf(const txmTEXTURE* texture) const
{
    if (!texture)
        return -1;
    if (!m_dirty) {
        const int32_t i = LowerBound(texture->GetName().CStr());
        return i < m_textures.Count() && m_textures[i] == texture ? i : -1;
    }
    for (int32_t i = 0; i < m_textures.Count(); ++i)
        if (m_textures[i] == texture)
            return i;
    return -1;
}

// Does not look for a texture of the same name; GetTexture calls it only after FindTexture found
// none.
void txmMANAGER::Register(txmTEXTURE* texture)
{
    // A dirty table is sorted at the next lookup anyway.
    if (m_dirty)
        m_textures.Push(texture);
    else
        m_textures.Insert(LowerBound(texture->GetName().CStr()), texture);
    m_index.Insert(texture);
    TxmRegistryChanged();
}

txmTEXTURE* txmMANAGER::FindTexture(const char* name)
{
    if (!name || !*name)
        return nullptr;
    Upkeep();
    return m_index.Find(name);
}

txmTEXTURE* txmMANAGER::GetTexture(const char* name, uint32_t flags, bool lookupOnly)
{
    if (!name || !*name)
        return nullptr;
    txmTEXTURE* texture = FindTexture(name);
    if (!texture) {
        // A lookup-only request still creates the texture while creation is allowed or when it
        // asks for a generated one.
        if (lookupOnly && !(flags & txmFLAG_GENERATED) && !m_creationAllowed)
            return nullptr;
        texture = CreateTexture(name, flags);
        if (!texture)
            return nullptr;
        Register(texture);
        // A generated texture has no file of its own to describe it.
        psSECTION file;
        texture->ApplyDescription((flags & txmFLAG_GENERATED) ? DefaultDescriptionFor(name)
                                                              : ReadDescriptionFor(name, &file));
        if (gMaterialRegistrar && !file.IsNull())
            gMaterialRegistrar(file, texture);
    }
    // The search that failed was for the other kind, flat or cube, so the mark is dropped and the
    // next RequestLoad searches again.
    if ((texture->flags & txmFLAG_MISSING) && ((texture->flags ^ flags) & txmFLAG_CUBE))
        texture->flags &= ~txmFLAG_MISSING;
    // Flags are only added here: a request without a flag does not take it from a texture that has
    // it.
    texture->flags |= flags;
    return texture;
}

bool txmMANAGER::DestroyTextureAt(int32_t index)
{
    if (index < 0 || index >= m_textures.Count() || !m_textures[index])
        return false;
    txmTEXTURE* texture = m_textures[index];
    // The slot is emptied first, so a half that names its parent again
    // (a bad chain) finds nothing to destroy twice.
    m_index.Remove(texture);
    m_textures[index] = nullptr;
    // Must be set before the halves are looked up. IndexOf then compares pointers only, so if both
    // halves are the same texture, the second search finds nothing and does not touch the deleted
    // object.
    m_dirty = true;
    TxmRegistryChanged();
    // Halves go with their parent whatever their own use counts.
    for (txmTEXTURE* half : {texture->half1, texture->half2})
        if (half && half != texture)
            DestroyTextureAt(IndexOf(half));
    texture->half1 = texture->half2 = nullptr;
    texture->Unload();
    delete texture;
    return true;
}

bool txmMANAGER::DestroyTexture(txmTEXTURE* texture) { return DestroyTextureAt(IndexOf(texture)); }

// Textures come in name order. The range is good only until the table next changes.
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

// Empty when no cache folder can be had; LoadPictureForTexture then converts without saving the
// result.
dsSTRING txmTextureCacheFolder(const char* dataFolder)
{
    char folder[osMAX_PATH];
    return osGetKeyedCacheFolder("textures", dataFolder, folder, sizeof folder) ? dsSTRING(folder) : dsSTRING();
}

int txmMANAGER::SetFolders(const char* folder)
{
    m_dataFolder = folder ? folder : "";
    m_extension = "pct";
    m_cacheFolder = txmTextureCacheFolder(m_dataFolder.CStr());
    // From here on a bind skips a texture without content instead of loading it on the spot.
    m_bindLoadedOnly = 1;
    return 1;
}

bool txmMANAGER::ResolveFile(const char* name, dsSTRING& out) const
{
    if (txmTextureFilePath(m_dataFolder.CStr(), name, m_extension.CStr(), out) && osFileExists(out.CStr()))
        return true;
    // The path may already have been written to out although no such file exists, so it is
    // cleared.
    out = "";
    return false;
}

bool txmMANAGER::ResolveFile(const char* name, char* out, int capacity) const
{
    if (!out || capacity <= 0)
        return false;
    out[0] = '\0';
    dsSTRING path;
    // The terminating zero needs room too: a capacity of 10 takes a path of at most 9 characters.
    // A longer one fails and leaves out empty, not cut short.
    if (!ResolveFile(name, path) || path.Length() >= capacity)
        return false;
    std::memcpy(out, path.CStr(), size_t(path.Length()) + 1);
    return true;
}

// Answers 1 for a texture that needs no load and also for one already marked missing; the search
// that first fails answers 0. The mark keeps later binds from searching the disk again.
int txmMANAGER::RequestLoad(txmTEXTURE* texture)
{
    if (!texture)
        return 0;
    if (texture->flags & (txmFLAG_LOADED | txmFLAG_GENERATED | txmFLAG_NO_MIPS | txmFLAG_MISSING))
        return 1;
    dsSTRING path;
    if (!texture->FindFile(m_dataFolder.CStr(), m_extension.CStr(), path)) {
        texture->flags |= txmFLAG_MISSING;
        return 0;
    }
    // The folder part of the path found: up to its last separator.
    int32_t end = path.Length();
    while (end > 0 && path.CStr()[end - 1] != '\\' && path.CStr()[end - 1] != '/')
        --end;
    // The separator itself is left out: "a/b/c.pct" ends the scan at 4 and gives "a/b". A path
    // without a separator gives an empty folder.
    const dsSTRING folder(path.CStr(), end > 0 ? end - 1 : 0);
    return texture->LoadFromFile(folder.CStr(), m_extension.CStr()) ? 1 : 0;
}

// Unlike RequestLoad it answers 0 for a texture already loaded, and a missing mark does not stop
// it: the stream can supply what no file did, and success clears the mark.
int txmMANAGER::LoadTextureFromStream(txmTEXTURE* texture, fioFILE* file, int32_t extra)
{
    if (!texture || (texture->flags & (txmFLAG_LOADED | txmFLAG_GENERATED | txmFLAG_NO_MIPS)))
        return 0;
    if (!texture->LoadFromStream(file, extra))
        return 0;
    texture->flags &= ~txmFLAG_MISSING;
    return 1;
}

int32_t txmMANAGER::PurgeUnused()
{
    const vidRUNNING_DRIVER_LOCK video;
    int32_t destroyed = 0;
    // Destroying empties slots without moving any, so the index stays valid throughout. Halves
    // destroyed along with a parent are not counted.
    for (int32_t i = 0; i < m_textures.Count(); ++i) {
        const txmTEXTURE* texture = m_textures[i];
        if (!texture || (texture->flags & kNeverPurged) || texture->GetRefCount() > 0)
            continue;
        if (DestroyTextureAt(i))
            ++destroyed;
    }
    return destroyed;
}

// Textures not flagged for preload, or already loaded, are passed over without a progress call.
// onProgress gets the table position, also after a failed load, and ends the walk by returning
// false; the failures so far are still returned.
int32_t txmMANAGER::PreloadFlagged(PRELOAD_FAIL_FN onFail, PRELOAD_PROGRESS_FN onProgress, void* context)
{
    Upkeep();
    int32_t failures = 0;
    for (int32_t i = 0; i < m_textures.Count(); ++i) {
        txmTEXTURE* texture = m_textures[i];
        if (!texture || !(texture->flags & txmFLAG_PRELOAD) || (texture->flags & txmFLAG_LOADED))
            continue;
        if (!RequestLoad(texture)) {
            if (onFail)
                onFail(texture, context);
            ++failures;
        }
        if (onProgress && !onProgress(i, context))
            break;
    }
    return failures;
}

int txmMANAGER::RestoreDeviceObjects()
{
    // Render targets first, then every other texture.
    for (int pass = 0; pass < 2; ++pass)
        for (txmTEXTURE* texture : m_textures)
            if (texture && ((texture->flags & txmFLAG_NO_MIPS) != 0) == (pass == 0))
                texture->RestoreDeviceObject();
    return 1;
}

void txmMANAGER::ReleaseDeviceObjects()
{
    // The render targets' pixels go with their device objects.
    if (m_renderTargets)
        m_renderTargets->MarkContentsLost();
    for (txmTEXTURE* texture : m_textures)
        if (texture)
            texture->ReleaseDeviceObject();
}

// The textures stay registered, so a later load can fill them again. Those with a fixed drop count
// are unloaded here although PurgeUnused spares them.
void txmMANAGER::UnloadAll()
{
    for (txmTEXTURE* texture : m_textures)
        if (texture && (texture->flags & txmFLAG_LOADED) && !(texture->flags & kNeverUnloaded))
            texture->Unload();
}

// Takes the first texture of each usage in name order and stacks them into one picture, diffuse
// above directional: two of 512 by 512 become one of 512 by 1024. The diffuse texture receives the
// result and the directional one is left unloaded. If any condition fails, both keep their
// content.
void txmMANAGER::MergeLightmaps()
{
    Upkeep();
    txmTEXTURE* directional = nullptr;
    txmTEXTURE* diffuse = nullptr;
    for (txmTEXTURE* texture : m_textures) {
        if (!texture)
            continue;
        if (!directional && (texture->desc.usage & txmUSAGE_LIGHTMAP_DIR))
            directional = texture;
        if (!diffuse && (texture->desc.usage & txmUSAGE_LIGHTMAP_DIF))
            diffuse = texture;
        if (directional && diffuse)
            break;
    }
    // One texture carrying both usages is found twice and has nothing to be merged with.
    if (!directional || !diffuse || directional == diffuse)
        return;
    if (!(directional->flags & txmFLAG_LOADED) || !(diffuse->flags & txmFLAG_LOADED))
        return;
    // Rows of both are copied by the diffuse one's count and length: both
    // must have its size and the merged picture's 4-byte pixels.
    const int32_t width = diffuse->width, height = diffuse->height;
    if (width != height || directional->width != width || directional->height != height ||
        diffuse->format != kManagerFormatArgb8888 || directional->format != kManagerFormatArgb8888)
        return;
    pctPICTURE* merged = pctPICTURE::CreateWithFormat(kManagerFormatArgb8888, width, height * 2);
    if (!merged)
        return;
    // Rows are copied one by one because a locked surface's pitch can be larger than its row of
    // pixels.
    const size_t rowBytes = size_t(width) * 4;
    int32_t diffusePitch = 0, directionalPitch = 0;
    const uint8_t* top = diffuse->Lock(0, 0, diffusePitch);
    const uint8_t* bottom = directional->Lock(0, 0, directionalPitch);
    const bool copied = top && bottom;
    if (copied) {
        for (int32_t y = 0; y < height; ++y) {
            std::memcpy(pctPICTURE::PixelAddress(merged, 0, y), top + size_t(y) * size_t(diffusePitch), rowBytes);
            std::memcpy(pctPICTURE::PixelAddress(merged, 0, height + y), bottom + size_t(y) * size_t(directionalPitch),
                        rowBytes);
        }
    }
    // One lock may have succeeded without the other, so each is undone separately, and before the
    // textures are unloaded.
    if (top)
        diffuse->Unlock(0);
    if (bottom)
        directional->Unlock(0);
    if (copied) {
        diffuse->Unload();
        directional->Unload();
        diffuse->Upload(merged, false);
    }
    // The merged picture is freed here whether or not it was uploaded.
    pctPICTURE::Delete(merged);
}

void txmMANAGER::SetBuiltIn(int which, txmTEXTURE* texture)
{
    if (which >= 0 && which < txmBUILT_IN_COUNT) {
        m_builtIns[which].Assign(texture);
        TxmRegistryChanged();
    }
}

// The texture must not be null. Pending content is uploaded first, then missing content is loaded
// or replaced by a built-in, and last a half may take the texture's place.
void txmBindTextureChecked(txmMANAGER& manager, txmTEXTURE* texture, vidDRIVER_INTERFACE& states, uint32_t sampler,
                           uint32_t flags, int32_t lodOverride, bool stamp)
{
    if ((texture->flags & txmFLAG_UPLOAD_PENDING) && texture->keptPicture)
        texture->Upload(texture->keptPicture, false);
    // Leaves without calling SetTexture, so the sampler keeps what it had.
    if (manager.GetBindLoadedOnly() && !(texture->flags & kUsable))
        return;
    if (!(texture->flags & (kUsable | txmFLAG_MISSING)))
        manager.RequestLoad(texture);
    // The built-in may itself be unset, which is why texture is tested for null from here on.
    if (!(texture->flags & kUsable))
        texture = manager.GetBuiltIn(txmBUILT_IN_FLAT_DIR_LIGHTMAP);
    // Stamped before the halves are considered, so the frame goes to the whole texture or the
    // built-in, not to a half.
    if (texture && stamp)
        texture->lastUsedFrame = int32_t(manager.GetFrameCounter());
    const vidDRIVER* driver = nullptr;
    if (texture && texture->half1 && (manager.GetModeFlags() & txmMODE_SPLIT_VIEW) && (driver = vidGetDriver()) &&
        driver->HasModeRequest(vidREQUEST_HALF_HEIGHT_DEPTH | vidREQUEST_HALF_WIDTH_DEPTH, 0)) {
        // Without a second half the first one serves both views.
        const bool second = (manager.GetModeFlags() & txmMODE_SECOND_HALF) && texture->half2;
        txmTEXTURE* half = second ? texture->half2 : texture->half1;
        // The half is bound in its parent's place and so takes over the parent's current flags2.
        half->flags2 = texture->flags2;
        texture = half;
    }
    states.SetTexture(texture, sampler, flags, lodOverride);
}

// Without a driver there is no setting to forbid them, so they count as allowed.
bool txmMANAGER::TwoChannelFormatsAllowed()
{
    const vidDRIVER* driver = vidGetDriver();
    return !driver || driver->GetCurrentSettings().normalMapMode != 0;
}

namespace {

// folder + separator (when folder is not empty and does not end in one) + file.

}   // namespace

// Reads only the header first, to choose between loading the file as it is and using a converted
// copy. The caller owns the picture returned; null means that a step failed.
pctPICTURE* txmMANAGER::LoadPictureForTexture(const char* folder, const char* name, txmTEXTURE& texture,
                                              const char* extension, bool keepParameters)
{
    dsSTRING path;
    if (!extension || !txmTextureFilePath(folder, name, extension, path))
        return nullptr;
    pctHEADER header;
    if (!pctReadPictureInfo(path.CStr(), header))
        return nullptr;

    pctPICTURE* picture = nullptr;
    const int32_t replacement = header.format == kFormatDxn     ? kFormatXt5
                                : header.format == kFormatDxt5a ? kFormatOxt1
                                                                : -1;
    if (replacement < 0 || TwoChannelFormatsAllowed()) {
        picture = pctLoadPicture(path.CStr());
    } else {
        // The name was accepted above, so its cached form is too.
        // Without a cache folder the picture is converted on every load.
        dsSTRING cachePath;
        // The picture "wall" is cached as "wall_cached" in the cache folder, under the same
        // extension.
        const bool cached =
            !m_cacheFolder.IsEmpty() &&
            txmTextureFilePath(m_cacheFolder.CStr(), (dsSTRING(name) + "_cached").CStr(), extension, cachePath);
        // When either time cannot be read the cached picture counts as current.
        if (cached && osFileExists(cachePath.CStr()) && !osFileIsNewer(path.CStr(), cachePath.CStr()))
            picture = pctLoadPicture(cachePath.CStr());
        // Also reached when a current cached file exists but does not load; it is then converted
        // and saved anew. A failed save does not matter, since the converted picture is already in
        // hand.
        if (!picture) {
            if (pctPICTURE* source = pctLoadPicture(path.CStr())) {
                picture = pctConvertFormat(source, replacement);
                pctPICTURE::Delete(source);
                if (picture && cached && osCreateDirectoryPath(m_cacheFolder.CStr()))
                    pctSavePicture(cachePath.CStr(), picture);
            }
        }
    }
    return picture ? AdaptPicture(picture, texture, keepParameters) : nullptr;
}

// Takes ownership of picture: it comes back, perhaps replaced, or is deleted and null returned.
// With keepParameters the texture's size, format and level count are the target. Otherwise the
// target is the picture's own after the drop, so the later steps change nothing.
pctPICTURE* txmMANAGER::AdaptPicture(pctPICTURE* picture, txmTEXTURE& texture, bool keepParameters)
{
    if (!picture)
        return nullptr;
    int32_t width, height, depth, format, levels;
    if (keepParameters) {
        width = texture.width;
        height = texture.height;
        depth = texture.depth;
        format = texture.format;
        levels = texture.mipLevels;
    } else {
        const int32_t wanted = DropCountForPicture(texture, 0, *picture);
        int32_t dropped = 0;
        while (dropped < wanted && pctPICTURE::DropTopLevel(picture))
            ++dropped;
        // The number really dropped, which is below the wanted one when the picture runs out of
        // levels. DropCountForPicture repeats it for a loaded texture with a fixed drop.
        texture.droppedLevels = uint8_t(dropped);
        width = picture->width;
        height = picture->height;
        depth = picture->depth;
        format = int32_t(picture->format);
        levels = picture->levels;
    }

    bool resized = false;
    if (width != picture->width || height != picture->height || (depth != 1 && depth != picture->depth)) {
        // A picture whose size is that of a lower level of the target is not resized. For a target
        // of 1024 by 512, a picture of 256 by 128 matches at i = 2, provided it has at least 3
        // levels. Its mip chain is still made again below.
        bool mipOfTarget = false;
        for (int32_t i = 0; i < picture->levels && i < 31 && !mipOfTarget; ++i)
            mipOfTarget = picture->width == (width >> i) && picture->height == (height >> i) &&
                          (depth == 1 || picture->depth == (depth >> i));
        if (!mipOfTarget) {
            pctPICTURE* sized = pctResize(picture, width, height, depth, -1);
            pctPICTURE::Delete(picture);
            if (!sized)
                return nullptr;
            picture = sized;
        }
        resized = true;
    }
    // A negative format asks for no conversion.
    if (format >= 0 && format != int32_t(picture->format)) {
        pctPICTURE* converted = pctConvertFormat(picture, format);
        pctPICTURE::Delete(picture);
        if (!converted)
            return nullptr;
        picture = converted;
    }
    if (resized || levels != picture->levels) {
        // 255 asks for the whole chain.
        if (!pctGenerateMips(picture, levels == 255 ? -1 : levels)) {
            pctPICTURE::Delete(picture);
            return nullptr;
        }
    }
    return picture;
}

// A later key replaces the value of an earlier one: a name under both "size_1x4" and "size_2x1" is
// first stored with 2 and ends with -1.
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
            // Lowered before the insertion, because the list is sorted by name and Value searches
            // it with a lower-case key.
            entry.name.MakeLower();
            list.Insert(entry, dsSORTED_REPLACE);
        }
    }
}

// A platform section that yields even one name hides the keys placed directly in section; those
// serve only platforms left with an empty list. A null section leaves every list empty.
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

// No key gives the value 0, so 0 clearly means not listed; a null name or an unknown platform
// gives it too.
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

// Gives only modes 0 to 2, with any other setting counting as 0. Modes 3 and 4 have to come from a
// caller, as through DropCountForHeader.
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
        // Both sides must still exceed 256 after the drops so far. An unlisted 1024 by 1024
        // ultra-high texture has 1, leaving 512 by 512, and goes to 2. A 2048 by 1024 one listed
        // with 2 leaves 512 by 256 and stays at 2.
        if (!isDetail && (width >> count) > 256 && (height >> count) > 256)
            count += 1;
        break;
    case 1:
        if (listed > 0)
            count += listed;
        break;
    case 2:
        // A negative entry can only cancel the ultra-high drop: 1 with -1 gives 0, and 1 with -3
        // gives -2, which the return raises to 0.
        if (listed < 0)
            count += listed;
        break;
    default:
        if (listed > 0)
            count += listed;
        // A missing driver also reads as setting 0 and so costs one more level.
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
    // Shifted in 64 bits so that the overflow can be seen: 2048 shifted by 21 is 2^32 and is held
    // at INT32_MAX.
    const int64_t shifted = int64_t(side) << shift;
    return shifted > INT32_MAX ? INT32_MAX : int32_t(shifted);
}

// The flag alone is not enough: until the texture is loaded there is no count to hold to, so its
// first load works one out.
bool IsDropFixed(const txmTEXTURE& texture)
{
    return (texture.flags & txmFLAG_FIXED_DROP) && (texture.flags & txmFLAG_LOADED);
}

}   // namespace

// The sides are scaled up by shift before the size test, so a side of 256 with shift 2 counts as
// 1024.
int32_t txmMANAGER::DropCountForPicture(const txmTEXTURE& texture, int shift, const pctHEADER& picture) const
{
    if (IsDropFixed(texture))
        return texture.droppedLevels;
    return DropCount(texture.GetName().CStr(), texture.desc.ultraHiRes == 1,
                     (texture.desc.usage & txmUSAGE_DETAIL) != 0, ShiftedSide(picture.width, shift),
                     ShiftedSide(picture.height, shift), QualityMode(), m_sizeLists);
}

// Works from a mode the caller names, not from the driver's setting. A fixed texture does not get
// its stored droppedLevels here; the ultra-high and size rules still apply to it.
int32_t txmMANAGER::DropCountForHeader(int mode, const txmTEXTURE& texture, const pctHEADER& header) const
{
    // "..." names no texture, so no list entry applies to a fixed count.
    const char* name = IsDropFixed(texture) ? "..." : texture.GetName().CStr();
    return DropCount(name, texture.desc.ultraHiRes == 1, (texture.desc.usage & txmUSAGE_DETAIL) != 0, header.width,
                     header.height, mode, m_sizeLists);
}
