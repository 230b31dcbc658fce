// The texture manager: every texture of the program by name, the folder
// their picture files are looked up in, and the size lists that decide how
// many top mip levels a texture drops when it loads.
//
// The table holds the textures sorted by name (without regard to case);
// destroying a texture leaves an empty slot and marks the table dirty, and
// the next lookup or walk sorts it again and trims the empty tail. The
// manager owns its textures.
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
// This is the least the tools need: loading reads a picture's header and
// fills the texture's size figures; the video layer builds the device side
// (pixels, binding, streaming) on top by overriding CreateTexture and
// LoadFromFile.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_sorted_array.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class psSECTION;
class txmRENDER_TARGET_TABLE;
class txmTEXTURE;
struct pctHEADER;
struct pctPICTURE;

// Bits of the manager's mode flags (the renderer sets them while it draws
// the views of a split display).
inline constexpr uint32_t txmMODE_SPLIT_VIEW = 0x8000;
inline constexpr uint32_t txmMODE_SECOND_HALF = 0x10000;

class txmMANAGER {
public:
    // Room of the path buffers ResolveFile fills.
    static constexpr int MAX_PATH = 512;

    txmMANAGER() = default;
    txmMANAGER(const txmMANAGER&) = delete;
    txmMANAGER& operator=(const txmMANAGER&) = delete;
    virtual ~txmMANAGER();

    // The texture of a name, created and registered when missing unless
    // lookupOnly is set; the flags are added to its flag word. Null for a
    // null or empty name, or a missing one with lookupOnly.
    txmTEXTURE* GetTexture(const char* name, uint32_t flags, bool lookupOnly = false);
    // The texture of a name (without regard to case), null when absent.
    txmTEXTURE* FindTexture(const char* name);
    // Deletes a registered texture and empties its slot; false when the
    // texture is not the manager's.
    bool DestroyTexture(txmTEXTURE* texture);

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

    void SetSearchFolder(const char* folder) { m_searchFolder = folder ? folder : ""; }
    const char* GetSearchFolder() const { return m_searchFolder.CStr(); }

    // Looks the picture file "<name>.pct" up in the search folder (the
    // working folder when none is set); only the file-name part of name is
    // used, and "." and ".." are refused. True with its path in out (at most
    // capacity - 1 characters) when the file exists; false, out empty, when
    // it does not or the path does not fit.
    bool ResolveFile(const char* name, char* out, int capacity) const;
    bool ResolveFile(const char* name, dsSTRING& out) const;

    // Loads a texture from its file: 1 when it is loaded (or generated, a
    // render target, or marked missing before), else the result of
    // LoadFromFile. A file that does not resolve marks the texture missing
    // and answers 0.
    int RequestLoad(txmTEXTURE* texture);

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

    // What the texture object calls.
    // The mode flags (txmMODE_ bits).
    uint32_t GetModeFlags() const { return m_modeFlags; }
    void SetModeFlags(uint32_t modeFlags) { m_modeFlags = modeFlags; }
    // The converting loader: the picture "<folder>\<name>.<extension>" fitted
    // to texture (AdaptPicture); null when it does not read. The caller
    // frees the picture.
    pctPICTURE* LoadPictureForTexture(const char* folder, const char* name, txmTEXTURE& texture, const char* extension,
                                      bool keepParameters);
    // Fits a picture to a texture: the texture's own parameters with
    // keepParameters, else the picture's after the resolution policy's
    // dropped levels. Takes the picture; answers it or its replacement, or
    // null (the picture freed) when it cannot.
    pctPICTURE* AdaptPicture(pctPICTURE* picture, txmTEXTURE& texture, bool keepParameters);
    // Merges the loaded directional light map into the diffuse one.
    void MergeLightmaps();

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
    // Before a device reset: ReleaseDeviceObject on every texture. After
    // it: RestoreDeviceObject on every render target (0x200) first, then
    // on every other texture; 1.
    virtual void ReleaseDeviceObjects();
    virtual int32_t RestoreDeviceObjects();

protected:
    // Makes the texture object of a new name.
    virtual txmTEXTURE* CreateTexture(const char* name, uint32_t flags);
    // Loads a texture from the file at path: reads the picture header,
    // drops the levels the size lists and the quality mode ask for (keeping
    // one level at least) and fills the texture's size figures. 1 on
    // success; 0 when the header does not read.
    virtual int LoadFromFile(txmTEXTURE& texture, const char* path);

private:
    void Upkeep();
    int32_t LowerBound(const char* name) const;

    dsVECTOR<txmTEXTURE*> m_textures;   // sorted by name; null marks an empty slot
    bool m_dirty = false;
    dsSTRING m_searchFolder;
    SIZE_LISTS m_sizeLists;
    uint32_t m_modeFlags = 0;
    // Render targets: made on first use, deleted by the destructor.
    txmRENDER_TARGET_TABLE* m_renderTargets = nullptr;
};

// The one texture manager; null when the video layer has made none.
txmMANAGER* txmGetManager();
void txmSetManager(txmMANAGER* manager);
