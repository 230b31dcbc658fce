// The texture manager: every texture of the program by name, the folder
// their picture files are looked up in, the converting loader with its cache
// of converted pictures, binding to sampler stages, the frame counter, the
// purge of textures nobody holds, the bulk preload of flagged textures, and
// the size lists that decide how many top mip levels a texture drops when it
// loads.
//
// The table holds the textures sorted by name (without regard to case);
// destroying a texture leaves an empty slot and marks the table dirty, and
// the next lookup or walk sorts it again and trims the empty tail. A hash
// index beside it (txmNAME_INDEX) answers the name lookups. The manager
// owns its textures.
//
// A new texture takes its description at creation: a generated texture
// (0x40) the default of its name's suffix, any other the description file
// named after it, else that default.
//
// Folders: SetFolders gives the texture folder; the cache folder is
// txmTextureCacheFolder of it, in the user's cache folder (never beside the
// data). A picture in one of the two-channel block formats (36, 37) that
// the running driver's settings do not allow (vidSETTINGS::normalMapMode 0)
// is converted (36 to 17, 37 to 12) and the result written to the cache
// folder as NAME + "_cached.pct"; the next load reads the cached picture
// unless the source file is newer. Without a cache folder (no HOME or XDG
// cache folder) the conversion runs on every load and nothing is written.
//
// Resolution policy: how many top mip levels a texture drops when its
// picture loads (DropCount). It follows the quality mode (from the video
// settings' texture quality, "Video.VIDEO_TextureQuality", of the running
// driver), the texture's description (ultra-high resolution, the detail
// usage) and the size lists. Size lists: one per platform, "pc", "xenon" and
// "ps3", each a sorted list of {lower-case name, value}. Names listed under
// "size_1x2", "size_1x4" and "size_1x8" drop 1, 2 and 3 more levels; those
// under "size_2x1", "size_4x1" and "size_8x1" get 1, 2 and 3 levels back.
// Quality modes: 0 low, 1 medium, 2 high (the "pc" list), 3 the "xenon"
// list, 4 the "ps3" list.
//
// Main thread (or the loading thread) only: the registry takes no lock.
// Purging and file loads take the video lock.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/ds/ds_sorted_array.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/video/txm_name_index.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver_interface.h"

class fioFILE;
class psSECTION;
class txmRENDER_TARGET_TABLE;
class txmTEXTURE;
struct pctHEADER;
struct pctPICTURE;

// Bits of the manager's mode flags.
inline constexpr uint32_t txmMODE_SPLIT_VIEW = 0x8000;     // the renderer draws one view of a split display
inline constexpr uint32_t txmMODE_SECOND_HALF = 0x10000;   // ... and that view is the second

// The built-in textures' references, in the manager's order. The built-in
// textures fill all but the spares; the UI layer keeps its own texture in
// spare 3.
enum txmBUILT_IN {
    txmBUILT_IN_WHITE,
    txmBUILT_IN_BLACK,
    txmBUILT_IN_SPARE_1,
    txmBUILT_IN_FLAT_NORMAL_MAP,
    txmBUILT_IN_FLAT_DIR_LIGHTMAP,   // the default texture, bound in place of one that does not load
    txmBUILT_IN_WHITE_DIF_LIGHTMAP,
    txmBUILT_IN_GAMMA_LOOKUP,
    txmBUILT_IN_NM_Z_LOOKUP,
    txmBUILT_IN_SPARE_2,
    txmBUILT_IN_SSAO_NOISE,
    txmBUILT_IN_FOG_NOISE,
    txmBUILT_IN_MLAA_AREA_MAP,
    txmBUILT_IN_SPARE_3,
    txmBUILT_IN_COUNT
};

// The converted pictures' folder of a texture folder: "textures/KEY/" in
// the user's cache folder (osGetCacheFolder), KEY the hash of the texture
// folder's path from the root; empty without a cache folder.
dsSTRING txmTextureCacheFolder(const char* dataFolder);

class txmMANAGER {
public:
    // Room of the path buffers ResolveFile fills.
    static constexpr int MAX_PATH = 512;
    // Slots reserved in the table at construction.
    static constexpr int32_t kReservedTextures = 3072;

    txmMANAGER();
    txmMANAGER(const txmMANAGER&) = delete;
    txmMANAGER& operator=(const txmMANAGER&) = delete;
    // Destroys every texture (whatever its use count) and clears the
    // manager global when it names this manager.
    virtual ~txmMANAGER();

    // --- the registry -----------------------------------------------------

    // The texture of a name, created, registered and given its description
    // when missing. A lookup-only request creates a missing texture only
    // when flags has 0x40 (generated) or creation is allowed. The flags are
    // added to the texture's flag word; a texture whose load failed is
    // given another try when the request's cube flag differs from its own.
    // Null for a null or empty name, a missing one not to be created, or
    // when the texture object cannot be made.
    txmTEXTURE* GetTexture(const char* name, uint32_t flags, bool lookupOnly = false);
    // The texture of a name (without regard to case), null when absent.
    txmTEXTURE* FindTexture(const char* name);
    // Destroys one registered texture: its split halves first, then it is
    // unloaded and deleted and its slot emptied. False when the index is
    // out of range, the slot empty, or the texture not the manager's.
    bool DestroyTextureAt(int32_t index);
    bool DestroyTexture(txmTEXTURE* texture);

    // When set, lookup-only requests create missing textures too.
    void SetCreationAllowed(bool allowed);
    bool GetCreationAllowed() const { return m_creationAllowed != 0; }

    // Walks the textures in name order, skipping empty slots.
    class ITERATOR {
    public:
        ITERATOR(txmTEXTURE* const* at, txmTEXTURE* const* end) : m_at(at), m_end(end) { Skip(); }
        txmTEXTURE* operator*() const { return *m_at; }
        ITERATOR& operator++()
        {
            ++m_at;
            Skip();
            return *this;
        }
        bool operator!=(const ITERATOR& other) const { return m_at != other.m_at; }

    private:
        void Skip()
        {
            while (m_at != m_end && !*m_at)
                ++m_at;
        }
        txmTEXTURE* const* m_at;
        txmTEXTURE* const* m_end;
    };
    struct RANGE {
        ITERATOR first, last;
        ITERATOR begin() const { return first; }
        ITERATOR end() const { return last; }
    };
    // Sorts the table when it is dirty and answers the walk over it. The
    // walk is void once a texture is created or destroyed.
    RANGE BeginTextures();
    int32_t GetTextureCount();

    // --- folders and files ------------------------------------------------

    // The texture folder (the value of "Path" in section "TexPath"): sets
    // the extension "pct", the cache folder (txmTextureCacheFolder) and
    // bindLoadedOnly. Returns 1.
    int SetFolders(const char* folder);
    const dsSTRING& GetDataFolder() const { return m_dataFolder; }
    const dsSTRING& GetExtension() const { return m_extension; }
    const dsSTRING& GetCacheFolder() const { return m_cacheFolder; }

    // Looks the picture file NAME.EXTENSION up in the texture folder (the
    // working folder when none is set); only the file-name part of name is
    // used, and "." and ".." are refused. True with its path in out (at most
    // capacity - 1 characters) when the file exists; false, out empty, when
    // it does not or the path does not fit.
    bool ResolveFile(const char* name, char* out, int capacity) const;
    bool ResolveFile(const char* name, dsSTRING& out) const;

    // Loads a texture from its file: 1 when it is loaded (or generated, a
    // render target, or marked missing before), else whether the texture's
    // LoadFromFile succeeds for the folder its file was found in. A file
    // that is not found marks the texture missing and answers 0.
    int RequestLoad(txmTEXTURE* texture);
    // Loads a texture from an open stream (the level preload's packages):
    // 0 for a loaded, generated or render-target texture, else 1 when the
    // texture's LoadFromStream succeeds, which clears its failed flag.
    int LoadTextureFromStream(txmTEXTURE* texture, fioFILE* file, int32_t extra);

    // The converting loader: reads folder\NAME.EXTENSION (only the file-name
    // part of name), converts a picture of format 36 or 37 the device may not
    // take through the cache folder, and fits the result to the texture
    // (AdaptPicture). Null when a picture cannot be read or fitted. The
    // caller owns the picture.
    pctPICTURE* LoadPictureForTexture(const char* folder, const char* name, txmTEXTURE& texture, const char* extension,
                                      bool keepParameters);
    // Fits a picture to a texture. With keepParameters (the texture is
    // created) the texture's size, format and mip count are the target;
    // otherwise the resolution policy's top levels are dropped from the
    // picture (as far as it allows), the count dropped is stored in the
    // texture, and the picture's own parameters are the target. A size that
    // differs (other than by whole mip levels of the picture) is resized, a
    // format converted, and a changed size or mip count gets its mip chain
    // rebuilt in linear space. Answers the fitted picture, which may be the
    // one given; null on failure, when the picture given is freed.
    pctPICTURE* AdaptPicture(pctPICTURE* picture, txmTEXTURE& texture, bool keepParameters);

    // True when the running driver's settings allow the two-channel block
    // formats 36 and 37 (so pictures in them load as they are); true
    // without a driver.
    static bool TwoChannelFormatsAllowed();

    // --- frames, purge and bulk preload -----------------------------------

    virtual void NextFrame() { ++m_frameCounter; }
    uint32_t GetFrameCounter() const { return m_frameCounter; }

    uint32_t GetModeFlags() const { return m_modeFlags; }
    void SetModeFlags(uint32_t flags) { m_modeFlags = flags; }
    // While set, binding a texture that is not loaded binds nothing.
    bool GetBindLoadedOnly() const { return m_bindLoadedOnly != 0; }
    void SetBindLoadedOnly(bool on) { m_bindLoadedOnly = on ? 1 : 0; }

    // Destroys, under the video lock, every texture that is not kept
    // (0x80), not fixed (0x4000), neither generated nor a render target
    // (0x240) and whose use count is 0 or less. Answers the number
    // destroyed.
    int32_t PurgeUnused();
    // Loads every registered texture flagged for preload (0x2000) that is
    // not loaded, in table order. A texture that fails goes to onFail (when
    // given) and is counted; after each texture onProgress (when given) is
    // told its table index and stops the preload by answering 0. Answers
    // the failures.
    using PRELOAD_FAIL_FN = void (*)(txmTEXTURE* texture, void* context);
    using PRELOAD_PROGRESS_FN = int (*)(int32_t index, void* context);
    int32_t PreloadFlagged(PRELOAD_FAIL_FN onFail, PRELOAD_PROGRESS_FN onProgress, void* context = nullptr);
    // Unloads every loaded texture that is not kept, generated or a render
    // target, so that each loads again under changed rules (texture
    // quality, the two-channel formats).
    void UnloadAll();
    // After a light map loaded: the first directional (0x4000) and diffuse
    // (0x2000) light maps of the table, both loaded, square, of equal size
    // and format 0, become one picture, the diffuse rows above the
    // directional ones, uploaded into the diffuse texture; the directional
    // one is unloaded. Anything else leaves both as they are.
    void MergeLightmaps();

    // Around a device reset: ReleaseDeviceObjects before, then
    // RestoreDeviceObjects (render targets first; answers 1).
    virtual int RestoreDeviceObjects();
    virtual void ReleaseDeviceObjects();

    // The built-in references (txmBUILT_IN); null until the built-in
    // textures are made. Assigning counts a use of the texture.
    txmTEXTURE* GetBuiltIn(int which) const
    {
        return which >= 0 && which < txmBUILT_IN_COUNT ? m_builtIns[which].Get() : nullptr;
    }
    void SetBuiltIn(int which, txmTEXTURE* texture);
    // Built-in textures (txm_builtin.cpp): makes or finds the built-in
    // textures, fills them and assigns the references; 1 when all succeeded.
    int CreateBuiltInTextures();

    // --- resolution policy --------------------------------------------------

    // The running driver's texture-quality setting (0 without a driver) and
    // the quality mode it selects: 1 and 2 select the modes of those
    // numbers, anything else mode 0.
    static int TextureQualitySetting();
    static int QualityMode();

    // The three size lists, "pc", "xenon" and "ps3".
    class SIZE_LISTS {
    public:
        // Refills the lists from the sub-sections "pc", "xenon" and "ps3" of
        // section; a platform whose sub-section gives no name reads the keys
        // of section itself. A null section empties the lists.
        void Read(const psSECTION& section);
        // The value a list gives a name, matched without regard to case (0
        // when unlisted); platform 0 "pc", 1 "xenon", 2 "ps3".
        int32_t Value(int platform, const char* name) const;

    private:
        struct ENTRY {
            dsSTRING name;   // lower case
            int8_t value;
        };
        struct ORDER {
            using KEY = const char*;
            static KEY KeyOf(const ENTRY& e) { return e.name.CStr(); }
            static int Compare(const char* a, const char* b) { return dsSORT_BY_TEXT<dsSTRING>::Compare(a, b); }
        };
        using LIST = dsSORTED_VECTOR<ENTRY, ORDER>;
        static constexpr int kPlatformCount = 3;

        static void ReadKeys(const psSECTION& section, LIST& list);

        LIST m_lists[kPlatformCount];
    };

    // Replaces the manager's size lists with those of section (the level
    // preload hands over its section of "txm_downsample").
    void ReadSizeLists(const psSECTION& section) { m_sizeLists.Read(section); }
    const SIZE_LISTS& GetSizeLists() const { return m_sizeLists; }
    // The value the manager's size lists give a name (0 when unlisted).
    int32_t ListedValue(int platform, const char* name) const { return m_sizeLists.Value(platform, name); }

    // The rule: how many top mip levels a texture of this name, size and
    // description drops at quality mode 0-4; never negative, 0 for another
    // mode.
    static int32_t DropCount(const char* name, bool ultraHiRes, bool isDetail, int32_t width, int32_t height, int mode,
                             const SIZE_LISTS& lists);
    // The drop count when the texture loads picture (its header), whose
    // sides are shifted left by shift first, at the current quality mode. A
    // loaded texture whose drop count is fixed (0x4000) keeps the count it
    // has.
    int32_t DropCountForPicture(const txmTEXTURE& texture, int shift, const pctHEADER& picture) const;
    // The drop count at an explicit mode for a picture of header's size (the
    // memory statistics ask for every mode). A loaded texture whose drop
    // count is fixed answers to no list entry.
    int32_t DropCountForHeader(int mode, const txmTEXTURE& texture, const pctHEADER& header) const;

    // Render targets (vid_render_targets.h): the 25-entry table and the
    // device objects around a reset.
    // Fills the table (after the device exists and after a mode change); 1.
    int32_t CreateRenderTargets();
    // A free target of a TXM_RTMGR_ kind lent to user, or null; its return.
    txmTEXTURE* AcquireRenderTarget(uint32_t kind, const char* user);
    void ReleaseRenderTarget(txmTEXTURE* texture);
    // The first target of a kind without lending it; null when none.
    txmTEXTURE* FindRenderTarget(uint32_t kind);
    // The names the scene passes borrow under.
    txmTEXTURE* AcquireScratchTarget(uint32_t kind, const char* user) { return AcquireRenderTarget(kind, user); }
    void ReleaseScratchTarget(txmTEXTURE* texture) { ReleaseRenderTarget(texture); }
    txmRENDER_TARGET_TABLE& GetRenderTargets();

protected:
    // Makes the texture object of a new name (of the platform's class);
    // null when it cannot.
    virtual txmTEXTURE* CreateTexture(const char* name, uint32_t flags);

private:
    void Upkeep();
    int32_t LowerBound(const char* name) const;
    void Register(txmTEXTURE* texture);
    int32_t IndexOf(const txmTEXTURE* texture) const;

    dsSTRING m_dataFolder;
    dsSTRING m_extension;
    dsSTRING m_cacheFolder;
    int32_t m_creationAllowed = 0;
    dsVECTOR<txmTEXTURE*> m_textures;   // sorted by name; null marks an empty slot
    bool m_dirty = false;
    uint32_t m_frameCounter = 0;
    uint32_t m_modeFlags = 0;
    int32_t m_bindLoadedOnly = 0;
    txmNAME_INDEX m_index;
    txmTEXTURE_REF m_builtIns[txmBUILT_IN_COUNT];
    SIZE_LISTS m_sizeLists;
    // Render targets: made on first use, deleted by the destructor.
    txmRENDER_TARGET_TABLE* m_renderTargets = nullptr;
};

// The one texture manager; null when the video layer has made none. Set
// only through txmSetManager.
inline txmMANAGER* gTxmManager = nullptr;
inline txmMANAGER* txmGetManager() { return gTxmManager; }
void txmSetManager(txmMANAGER* manager);
// Counts the changes to what a lookup of a texture by name answers: a
// texture registered or destroyed, a built-in assigned, lookup-only
// creation switched, the manager replaced (any thread reads it).
uint32_t txmRegistryGeneration();

// Told each texture made with a description file of its own, with that
// file's section, as the texture is made, and on installation each such
// texture made before: the game-material database assigns textures to
// materials there. Null: none.
using txmMATERIAL_REGISTRAR = void (*)(const psSECTION& section, const txmTEXTURE* texture);
void txmSetMaterialRegistrar(txmMATERIAL_REGISTRAR registrar);
// Tells every texture made with a description file of its own, with that
// file's section read again; nothing without a texture manager.
void txmDescribeTextures(const std::function<void(const psSECTION& section, const txmTEXTURE* texture)>& tell);

// Every bind of txmBindTexture but the common one (a texture with content,
// no pending upload and no split halves), which it makes inline.
void txmBindTextureChecked(txmMANAGER& manager, txmTEXTURE* texture, vidDRIVER_INTERFACE& states, uint32_t sampler,
                           uint32_t flags, int32_t lodOverride, bool stamp);

// Binds a texture to a sampler through the render-state interface. A
// pending upload goes first. While the manager binds loaded textures only,
// one neither loaded nor generated leaves the sampler as it is; otherwise
// it is loaded on demand, and one that does not load binds the default
// texture (txmBUILT_IN_FLAT_DIR_LIGHTMAP). With stamp the bound texture
// takes the frame counter as its last-used frame. In split-view mode on a
// display mode that splits, the half being drawn is bound (with the
// texture's flags2). Null binds nothing to the sampler.
inline void txmBindTexture(txmTEXTURE* texture, vidDRIVER_INTERFACE& states, uint32_t sampler, uint32_t flags,
                           int32_t lodOverride, bool stamp)
{
    txmMANAGER* manager = gTxmManager;
    if (texture && manager) {
        if (!(texture->flags & (txmFLAG_LOADED | txmFLAG_GENERATED)) || (texture->flags & txmFLAG_UPLOAD_PENDING) ||
            texture->half1) {
            txmBindTextureChecked(*manager, texture, states, sampler, flags, lodOverride, stamp);
            return;
        }
        if (stamp)
            texture->lastUsedFrame = int32_t(manager->GetFrameCounter());
    }
    states.SetTexture(texture, sampler, flags, lodOverride);
}
