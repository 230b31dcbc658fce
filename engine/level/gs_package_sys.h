// The package system: the additional content packs that the platform's
// content-package service (platform/plt_content_packs.h) installs beside
// the game. It enumerates the packs, reads each one's description
// ("gs_pkg_desc.cls" in the pack's folder: "name", the multiplayer maps
// under "maps"."multiplayer", the menu textures in "textures"."immediate"),
// loads the pack's strings into the game's string table, keeps the maps each
// pack provides, loads the packs' menu textures and tells the preload
// manager in which pack folder a map lies.
//
// It exists only when the service does (gsInitPackages); on this platform
// there is none, so gsGetPackageSys is null and every lookup that would ask
// it finds nothing. The first level start requests one enumeration and one
// menu-texture pass; the service's "content changed" state requests a new
// enumeration. The service is polled once an update.
//
// Main thread only (its update and the main loop's texture load).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_string.h"

class pltCONTENT_PACKS;

class gsPACKAGE_SYS {
public:
    // State bits.
    static constexpr uint32_t IDLE = 0x1;
    static constexpr uint32_t ENUMERATION_RUNNING = 0x2;
    static constexpr uint32_t ENUMERATION_REQUESTED = 0x4;
    static constexpr uint32_t READING_DESCRIPTIONS = 0x8;
    static constexpr uint32_t TEXTURES_REQUESTED = 0x10;
    static constexpr uint32_t TEXTURES_RUNNING = 0x20;
    static constexpr uint32_t SMALL_CLEANUP_PENDING = 0x40;
    static constexpr uint32_t TEXTURES_MOUNTED = 0x100;
    static constexpr uint32_t FIRST_LEVEL_SEEN = 0x200;

    // Created idle over the service (borrowed; it outlives the system).
    explicit gsPACKAGE_SYS(pltCONTENT_PACKS& service);
    gsPACKAGE_SYS(const gsPACKAGE_SYS&) = delete;
    gsPACKAGE_SYS& operator=(const gsPACKAGE_SYS&) = delete;
    virtual ~gsPACKAGE_SYS();

    // Whether a mounted pack waits for its menu textures (the main loop
    // then calls LoadMenuTextures).
    virtual bool HasPendingWork() const { return (m_flags & TEXTURES_MOUNTED) != 0; }
    // Loads the menu textures of the mounted pack: each picture
    // "<folder>\textures\<name>.pct" into a texture of that name made with
    // the fixed flag, unless it is already loaded; the pack holds a
    // reference on each. Releases the mount. Nothing unless HasPendingWork.
    virtual void LoadMenuTextures();

    // The actor's update: polls the service and moves the state machine on;
    // once the first menu-texture pass has ended, the "_small" clean-up.
    void Update();
    // The level started: the first time, one enumeration and one
    // menu-texture pass are requested.
    void OnLevelStarted();
    // True while not idle or while an enumeration runs.
    bool IsBusy() const { return !(m_flags & IDLE) || (m_flags & ENUMERATION_RUNNING); }

    // The folder (with a trailing '\') of the first current pack whose maps
    // include `name` (its extension ignored), mounted for the map; empty
    // when no pack has the map.
    dsSTRING FindPackFolder(const char* name);
    // Releases the mount a FindPackFolder answer names.
    void ReleasePackFolder(const char* folder);

    uint32_t GetFlags() const { return m_flags; }
    int GetPackCount() const;
    const dsSTRING& GetPackName(int index) const;
    // The textures the pack holds (loaded by LoadMenuTextures).
    int GetPackTextureCount(int index) const;

    struct PACK;

private:
    void ReadDescription();
    void FinishEnumeration();
    // Mounts the next current pack from `from` on that has menu texture
    // names and none loaded; false (the pass ends) when there is none or
    // its mount fails.
    bool MountNextTexturePack(int from);
    void EndTexturePass();
    void CleanUpSmallTextures();

    pltCONTENT_PACKS& m_service;
    std::vector<PACK> m_discovered;
    std::vector<PACK> m_current;
    uint32_t m_flags = IDLE;
    int m_index = -1;
    dsSTRING m_folder;
};

gsPACKAGE_SYS* gsGetPackageSys();
void gsSetPackageSys(gsPACKAGE_SYS* system);
