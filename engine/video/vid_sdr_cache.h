// The shader cache: the single owner of every device shader the renderer
// uses.
//
// A caller describes what it draws as a shader pair: a render pass (0-34),
// the pass's variant mask (192 bits, bit j selecting define j of the pass)
// and a selector byte of its own. FindOrAddPair turns that into a small pair
// number; GetPair turns the number into a vertex and a pixel shader object.
// Behind each object stands a shader slot: one kind of one pass with the
// mask reduced to the defines of that kind, so pairs whose masks differ only
// in pixel defines share the vertex slot. A slot's bytecode comes from the
// pass's local archive (".sdrc"), then its prebuilt archive (".sdc"), then
// the compiler; what had to be compiled is added to the local archive.
//
// Tables are fixed arrays inside the object: 8,192 pairs (found through a
// fixed open-addressing hash of their keys), 2,048 slots and a
// deferred-release ring of 4,096 records. A new pair beyond the table gets
// -1 (GetPair of -1 answers null shaders), no free slot leaves the kind
// null, a full ring releases at once; nothing is written past a table.
// A variant with no slot, or in no archive while the cache has no
// compiler, is named on stderr once (vid_sdr_report.h); so is one whose
// source the compiler cannot read or preprocess.
// NextFrame keeps at least 512 slots free by evicting the least recently
// used ones, drains the ring, counts the frame (10000 after construction)
// and saves the local archives every 60 seconds of an injectable
// millisecond clock.
//
// Locks: lock B guards the pair search, lock A everything else. One order
// everywhere: the video lock, then B, then A. FindOrAddPair takes B and A
// only to append; operations that touch device shaders take the video lock
// (when a driver runs) before A.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/os_lock.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_sdrc.h"
#include "engine/video/vid_sdrc_archive.h"

struct vidMTL_VARIANT;
struct vidPASS_OBJ;

class vid_sdrCACHE final : public vid_sdrc::ARCHIVE_OWNER {
public:
    static constexpr int32_t MAX_PAIRS = 8192;
    static constexpr int32_t MAX_SLOTS = 2048;
    static constexpr int32_t RING_SIZE = 4096;
    static constexpr int32_t MIN_FREE_SLOTS = 512;
    static constexpr uint32_t FIRST_FRAME = 10000;
    static constexpr uint32_t SAVE_INTERVAL_MS = 60000;
    static constexpr uint16_t NO_SLOT = 0xFFFF;
    static constexpr int32_t PAIR_HASH_SIZE = 2 * MAX_PAIRS;   // a power of two
    static constexpr uint8_t FREE_KIND = 2;

    struct PAIR {
        uint32_t mask[vid_sdrc::SDR_MASK_WORDS];
        uint16_t slot[2];   // per kind; NO_SLOT until realised
        uint8_t pass;       // vidPASS_NONE in an unused entry
        uint8_t selector;
    };
    struct SLOT {
        uint32_t mask[vid_sdrc::SDR_MASK_WORDS];   // reduced to the kind's defines
        void* shader;                              // null until created or when refused
        uint32_t lastUsed;                         // frame of the last request
        int32_t binaryIndex;                       // prebuilt archive index or -1
        uint8_t pass;                              // vidPASS_NONE marks a free slot
        uint8_t kind;                              // FREE_KIND in a free slot
        uint8_t reserved;
    };
    // A millisecond clock (32 bits, wrapping).
    using CLOCK = uint32_t (*)();

    vid_sdrCACHE();
    // Destroys the compiler and the archives without saving; clears the
    // global pointer when it points here.
    ~vid_sdrCACHE();
    vid_sdrCACHE(const vid_sdrCACHE&) = delete;
    vid_sdrCACHE& operator=(const vid_sdrCACHE&) = delete;

    // Stores the directories (a leading ".\" or "./" becomes the current
    // directory; each ends in a backslash; an empty or null local directory
    // stays empty: no local archive is read or written) and the compiler,
    // which the cache owns and points at its settings.
    void Init(const char* localDirectory, const char* sourceDirectory, const char* prebuildDirectory,
              vid_sdrc::SDR_COMPILER* compiler);
    // Video lock, then A. Same name and profiles: a changed option byte
    // releases the device shaders. Otherwise all four are stored, the
    // device shaders released and the archives rebuilt.
    void SetPlatform(const char* name, const char* vertexProfile, const char* pixelProfile, uint8_t optionBits);
    // Under A. The same text does nothing; otherwise the level name becomes
    // the text's file part without extension and the archives are rebuilt.
    void SetLevel(const char* levelPath);
    // Under A. Saves and reopens every pass's local archive and reloads its
    // prebuilt archive (registering the packages on the first rebuild).
    void RebuildArchives();

    // The pair number of (mask, pass, selector), appended when new; -1 for
    // a pass outside 0-34 or when the pair table is full.
    int32_t FindOrAddPair(const uint32_t* mask, int32_t pass, uint8_t selector);
    // Realises both shaders when needed, stamps their slots with the frame
    // and answers them (either may be null). False, both null, for a pair
    // number not handed out.
    bool GetPair(int32_t pair, void** vertexShader, void** pixelShader, PAIR* entry = nullptr);
    // True when the pair's slot of that kind has been loaded (also when the
    // device refused the object).
    bool RealiseShader(int32_t pair, int32_t kind);

    // Once per frame: evicts down to MIN_FREE_SLOTS free, drains the
    // release ring, counts the frame and runs the timed save. Takes the
    // video lock only when it releases device objects.
    void NextFrame();
    void SaveArchives();
    // Frees the listed passes' slots (objects through the release ring) and
    // resets their prebuilt archives; empties the stamp cache.
    void FlushPasses(const int32_t* passes, int32_t count);
    // Video lock, B, A: releases every object, frees every slot and empties
    // the pair table; pair numbers restart at 0 (a new record generation,
    // vid_draw_data.h).
    void FlushAll();
    // Video lock, then A: releases every object and frees every slot; pairs
    // keep their keys with both slot references cleared.
    void ReleaseDeviceShaders();
    void ClearStamps();
    // CRC-32 of the source file's bytes, cached by lower-case name; 0 (not
    // cached) when it cannot be read.
    uint32_t GetSourceStamp(const char* fileName) override;

    // The clock of the timed save (null: the monotonic clock).
    void SetClock(CLOCK clock);

    // --- inspection --------------------------------------------------------
    uint32_t GetFrame() const { return m_frame; }
    int32_t GetPairCount() const { return m_pairCount; }
    int32_t GetUsedSlotCount() const { return m_slotIndexCount; }
    int32_t GetFreeSlotCount() const { return m_freeCount; }
    int32_t GetRingCount() const { return m_ringCount; }
    const PAIR& GetPairEntry(int32_t pair) const { return m_pairs[pair]; }
    const SLOT& GetSlot(int32_t slot) const { return m_slots[slot]; }
    const dsSTRING& GetLevelName() const { return m_levelName; }
    const dsSTRING& GetPlatformName() const { return m_platformName; }
    const dsSTRING& GetLocalDirectory() const { return m_localDirectory; }
    const dsSTRING& GetSourceDirectory() const { return m_settings.sourceDirectory; }
    const dsSTRING& GetPrebuildDirectory() const { return m_prebuildDirectory; }
    uint8_t GetOptionBits() const { return m_optionBits; }
    int32_t GetRebuildCount() const { return m_rebuildCount; }
    vid_sdrc::LOCAL_ARCHIVE* GetLocalArchive(int32_t pass) const;
    vid_sdrc::PREBUILD_ARCHIVE* GetPrebuildArchive(int32_t pass) const;

    // --- the level's shader list (vid_sdr_cache_scene.cpp) ---------------------------------------
    //
    // While a level's shader list is recorded, the material setup reports
    // each object and material it sets up; each distinct one becomes an
    // entry section: "scene_obj" (the object's name, "__" and the material
    // number; "INVALIDOBJNAME__<number>" for a name with control
    // characters), "shaders" (for each pass of the material's variant whose
    // variants go to the level cache, its record written by WriteParams
    // under "<pass>__<key high>_<key low>#<position>", "%s__%08x_%08x#%02d")
    // and "obj" (the object record's text form). Entries are told apart by
    // their "scene_obj" text, the material key and a CRC-32 of the object
    // record's canonical form (vidPassObjCrc). The list is saved as
    // "split_%04d" sections of the file "<level>.splits".

    // Starts recording: the list is emptied. Ended by EndSceneList; the
    // entries stay until the next start.
    void BeginSceneList();
    void EndSceneList();
    bool IsRecordingSceneList() const { return m_sceneRecording; }
    // Records one object's material while recording. False, nothing
    // recorded, when not recording, when no object-record writer is
    // installed (vidSetPassObjWriter) or a record cannot be written; true
    // also for an entry already listed.
    bool RecordSceneMaterial(const char* objectName, int32_t material, const vidMTL_VARIANT& variant,
                             const vidPASS_OBJ& object);
    int32_t GetSceneListCount() const;
    // The list as one section of "split_0000", "split_0001", ... sections.
    psSECTION GetSceneList() const;
    // Writes the list to "<folder><level>.splits" (the level name of
    // SetLevel); false when it cannot be written.
    bool SaveSceneList(const char* folder) const;

private:
    struct PASS_SET {
        vid_sdrc::LOCAL_ARCHIVE* local = nullptr;
        vid_sdrc::PREBUILD_ARCHIVE* prebuild = nullptr;
    };
    struct STAMP {
        dsSTRING name;
        uint32_t stamp;
    };
    struct RING_RECORD {
        void* shader;
        uint32_t frame;
        uint8_t kind;
    };

    void RebuildArchivesLocked();
    void ReleaseDeviceShadersLocked();
    // The slot of that key, found or taken from the free stack; NO_SLOT
    // when none is free.
    uint16_t FindOrCreateSlot(int32_t kind, int32_t pass, const uint32_t* pairMask);
    // Names a variant no source gives (vid_sdr_report.h), its mask reduced
    // to the kind's defines.
    void ReportMissingVariant(int32_t kind, int32_t pass, const uint32_t* mask, const char* what);
    bool LoadSlotShader(uint16_t slot);
    // Clears a slot and pushes it on the free stack (its index entry is the
    // caller's).
    void FreeSlot(uint16_t slot);
    void ReleaseObject(uint8_t kind, void* shader);
    void DrainRing(bool all);
    // Under A: whether fewer slots than MIN_FREE_SLOTS are free while some
    // are in use (the frame evicts), and whether the oldest ring record has
    // waited its frames at `frame`.
    bool EvictionDue() const;
    bool RingHeadDue(uint32_t frame) const;
    // Under A: true when the next NextFrame evicts or drains a due ring
    // record (device objects go, under the video lock).
    bool FrameReleasesObjects() const;
    // Under A: counts the frame, drains the due ring records and runs the
    // timed save.
    void AdvanceFrame();
    void ClearAllSlots();
    void ClearSlotReferences(const bool* evicted);

    osCRITICAL_SECTION m_lockA;
    osCRITICAL_SECTION m_lockB;
    PASS_SET m_passes[vidPASS_COUNT];
    uint32_t m_frame = FIRST_FRAME;
    dsSTRING m_localDirectory;
    dsSTRING m_prebuildDirectory;
    dsSTRING m_platformName;
    dsSTRING m_levelName;
    vid_sdrc::COMPILE_SETTINGS m_settings;   // source directory and profiles
    uint8_t m_optionBits = 0;
    dsVECTOR<STAMP> m_stamps;   // sorted by name
    vid_sdrc::SDR_COMPILER* m_compiler = nullptr;
    int32_t m_rebuildCount = 0;

    CLOCK m_clock = nullptr;
    bool m_saveClockStarted = false;
    uint32_t m_saveClockStart = 0;

    int32_t m_pairCount = 0;
    PAIR m_pairs[MAX_PAIRS];
    // Pair numbers by the hash of (pass, selector, mask), open addressing
    // with linear probing; 0xFFFF empty. At most half full.
    uint16_t m_pairHash[PAIR_HASH_SIZE];

    SLOT m_slots[MAX_SLOTS];
    int32_t m_slotIndexCount = 0;
    uint16_t m_slotIndex[MAX_SLOTS];   // used slots by (kind, pass, binary index, reserved, mask)
    int32_t m_freeCount = 0;
    uint16_t m_freeStack[MAX_SLOTS];   // top at m_freeCount - 1
    uint64_t m_evictScratch[MAX_SLOTS];

    // The level's shader list: the entries' keys and sections, in order.
    struct SCENE_ENTRY {
        dsSTRING key;
        psSECTION section;
    };
    bool m_sceneRecording = false;
    dsVECTOR<SCENE_ENTRY> m_sceneEntries;

    RING_RECORD m_ring[RING_SIZE];
    int32_t m_ringRead = 0;
    int32_t m_ringWrite = 0;
    int32_t m_ringCount = 0;
};

// The cache the video setup made (null: none). Setting it starts a new
// record generation (vid_draw_data.h).
vid_sdrCACHE* vidGetShaderCache();
void vidSetShaderCache(vid_sdrCACHE* cache);
// The frame end of the running cache (the render driver base's hook):
// NextFrame; 1, or 0 when there is no cache.
int vidShaderCacheEndFrame();
