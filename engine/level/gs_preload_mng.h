// The preload manager: where the game's bulk data comes from, and the lists
// of data loaded ahead of the levels.
//
// One instance, created with the other singletons before start-up and
// reached through gsGetPreloadMng. Every level, and the "initial" sets of
// start-up, is described by a preload list: per block kind the names of
// the blocks it needs. The blocks come from archives (".q3darc", opened
// once by ReadConfig: the built-in mode), from one package (".q3dpak") per
// list in the package folder, or from loose files named by a ".lsa" list;
// with no mode set nothing is preloaded and every subsystem loads its
// files on demand.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fio/fio_file.h"
#include "engine/level/gs_package_file.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_section.h"

class arcARCHIVE;
class objSCENE;

// Texture flag: named in a "TexturesInfo" record of the list just loaded.
inline constexpr uint32_t gsTXM_IN_TEXTURE_INFO = 0x40000000;
// Template flags: loaded by an initial list (never purged); the purge
// candidate mark, used only inside PurgeUnlisted.
inline constexpr uint32_t gsTPL_INITIAL_LIST = 0x100;
inline constexpr uint32_t gsTPL_PURGE_MARK = 0x8000000;

class gsPRELOAD_MNG {
public:
    gsPRELOAD_MNG() = default;
    gsPRELOAD_MNG(const gsPRELOAD_MNG&) = delete;
    gsPRELOAD_MNG& operator=(const gsPRELOAD_MNG&) = delete;
    // Releases the archives, puts back the file-open hook it replaced and
    // takes its level-group test out.
    virtual ~gsPRELOAD_MNG();

    // The name lists and archives give block kind `kind`: "SceneData" for 1,
    // ..., "LoadingScreenGfx" for 21; "" for 0 (the list itself) and for
    // every kind outside 1..21. The game's manager adds its own kinds.
    virtual const char* GetKindName(int kind) const;

    // Hands one block of a preload list, package or archive (its bytes from
    // the stream's position to its end) to the subsystem that owns its
    // kind. False stops the package being read; archive loading ignores it.
    virtual bool ProcessBlock(const char* name, int kind, fioFILE& stream);

    // Whether the current list names `name` under the kind's array; true
    // when no list is current.
    virtual bool IsListed(const char* name, int kind) const;

    // Frees what the previous level loaded and the current list no longer
    // names.
    virtual void PurgeUnlisted();

    // --- Configuration, archives and list loading (gs_preload_startup.cpp,
    // gs_preload_lists.cpp, gs_preload_loose.cpp) ---

    // Reads section "Preload" of the global configuration: the modes, the
    // folders, the missing-file hook (installed when "missMsg" or
    // "missFail" is set), and in archive mode opens the main archive
    // ("arcName" under "arcPath") and the localized one ("arcNameLoc";
    // none when empty). Installs PackageExists as the level-group test.
    // False only when archive mode is on and the main archive does not
    // open.
    virtual bool ReadConfig() { return ReadConfigFrom(apConfigGetGlobal()); }
    // The same from `config` (null: every key missing).
    bool ReadConfigFrom(const apCONFIG* config);
    // The list generator's setting ("genLsa") is not acted on: true.
    bool ReadGenerator() { return true; }
    // Loads the list `name` and the blocks it names in the configured mode
    // (names starting "initial" are the start-up sets, all others levels).
    // False when the list's package or archive entry is missing, a block
    // of a package fails, or a "Scene" or "Templates" block does not load
    // (GetLoadError says why); with no mode set true, loading nothing.
    virtual bool LoadList(const char* name);
    // Reads "auto_gen_ui_tex_list.ps": the UI texture names (its "paths",
    // file names without extension, sorted, no duplicates). Always true.
    bool LoadUiTextureList();
    // After the initial lists of start-up; nothing in the base class.
    virtual void OnInitialListsLoaded() {}
    // Reads the level group at `path`, or "<its base name>.lg" found in
    // `sceneFolder` through the directory cache, into the object library's
    // scene (gsReadLevelGroup). False when no file is found or it does not
    // load (GetLoadError says why).
    virtual bool LoadScene(const char* path, const char* sceneFolder);
    // Reads a package's directory and hands its blocks to ProcessBlock.
    // Filtered, only the first entry of this language (or untagged) per
    // name the current list names, in offset order. False for a directory
    // that does not fit the stream (before any block runs), a block that
    // fails or a requested stop.
    virtual bool ReadPackage(fioFILE& stream, bool filterByList);
    // The kind-0 entry `name` of the main archive made the current list
    // (through ProcessBlock), then every block it names from the main,
    // texture or localized archive. False when the entry is missing or
    // refused, or a "Scene" or "Templates" block it names does not load;
    // other blocks that fail are passed over.
    virtual bool LoadFromArchive(const char* name);
    // Loads every name of the kind's array from loose files.
    virtual bool LoadKindLoose(int kind);
    // After the video device was reset, in archive mode: the textures the
    // current batch's lists name, then the initial textures that are not
    // resident, handed again to ProcessBlock from the first of the main,
    // texture and localized archives that holds them. Nothing otherwise.
    void ReloadArchiveTextures();
    // gsPACKAGE_LOADED, gsPACKAGE_MISSING or gsPACKAGE_FAILED.
    int LoadPackage(const char* name, bool filterByList);
    // The packages "additional_paks.ps" names for the list `name`.
    void LoadAdditionalPackages(const char* name);
    // LoadKindLoose for every kind, the missing-file hook let through.
    bool LoadAllKindsLoose();
    // Section "PC" of "<loose-list folder>\<name>.lsa"; null when missing.
    psSECTION ReadLooseList(const char* name);
    // Opens the texture archive (gsTextureArchiveName, the running driver's
    // vendor); a missing one leaves it null.
    void OpenTextureArchive();
    // Whether a package (package-folder mode) or kind-0 archive entry
    // (archive mode) of that name exists; else false with "missFail" set,
    // else whether "<name>.lg" lies in the scene folder.
    bool PackageExists(const char* name) const;

    // Why the last LoadList, or the LoadScene after it, failed ("no list
    // \"farm\" in out.q3darc", "scene \"farm\": ends early at byte 800
    // (...)"); empty when neither did. Paths in it have '/' between their
    // parts.
    const dsSTRING& GetLoadError() const { return m_loadError; }
    // Whether a "Scene" or "Templates" block of the last list did not load
    // (its data is damaged or has no room): the level must not load. Such
    // a block fails the list in every mode.
    bool HasRefusedBlock() const { return m_refusedBlock; }

    // Whether blocks come packed (packages or archives); also counting the
    // loose lists.
    bool UsesPackedData() const { return usePaks || useArc; }
    bool UsesAnyMode() const { return usePaks || useArc || m_useLsa; }

    const psSECTION& GetCurrentList() const { return m_currentList; }
    void SetCurrentList(const psSECTION& list) { m_currentList = list; }
    const dsVECTOR<psSECTION>& GetBatchLists() const { return m_batchLists; }
    arcARCHIVE* GetMainArchive() const { return m_mainArchive; }
    arcARCHIVE* GetLocalizedArchive() const { return m_localizedArchive; }
    arcARCHIVE* GetTextureArchive() const { return m_textureArchive; }
    const dsSTRING& GetPackageFolder() const { return m_packageFolder; }
    const dsSTRING& GetCurrentListName() const { return m_currentListName; }
    bool IsInitialList() const { return m_initialList != 0; }
    const dsVECTOR<dsSTRING>& GetUiTextureNames() const { return m_uiTextureNames; }
    // The scene folder PackageExists searches for level groups.
    void SetSceneFolder(const char* folder) { m_sceneFolder = folder ? folder : ""; }

    // Whether data comes from packages and from archives; both off until
    // the preload configuration is read.
    bool usePaks = false;
    bool useArc = false;

    // --- The block handlers' state (gs_preload_blocks.cpp) ---

    // The texture-info record of that name (byte order of the names); null
    // when the last "TexturesInfo" block had none.
    const gsTEXTURE_INFO_RECORD* FindTextureInfo(const char* name) const;
    const dsVECTOR<gsTEXTURE_INFO_RECORD>& GetTextureInfoRecords() const { return m_textureInfoRecords; }
    // Inserts in name order; false (nothing changes) when the name is there.
    bool InsertTextureInfo(const gsTEXTURE_INFO_RECORD& record);
    const dsSTRING& GetCurrentSceneName() const { return m_currentSceneName; }

protected:
    // The missing-file policy: 1 lets the open go on, 0 refuses it.
    int CheckOpen(const char* path, uint32_t mode, int32_t readAhead) const;

    dsSTRING m_looseListFolder;
    dsSTRING m_packageFolder;
    // The name given to the last LoadList call.
    dsSTRING m_currentListName;
    dsSTRING m_sceneFolder;
    // Sorted by name, no two of one name; replaced by each "TexturesInfo".
    dsVECTOR<gsTEXTURE_INFO_RECORD> m_textureInfoRecords;
    // Sorted, no duplicates (LoadUiTextureList).
    dsVECTOR<dsSTRING> m_uiTextureNames;
    // 1 while the list being loaded is an initial list (its name begins
    // with "initial").
    int m_initialList = 1;
    // Set after construction and after additional packages were loaded: the
    // next list block skips PurgeUnlisted; a non-initial list clears it.
    uint8_t m_skipNextPurge = 1;
    // The list of the last list loaded; null when none.
    psSECTION m_currentList;
    // The lists gathered while the last list was loaded (archive mode and
    // packages).
    dsVECTOR<psSECTION> m_batchLists;
    int32_t m_useLsa = 0;
    int32_t m_missMsg = 0;
    int32_t m_missFail = 0;
    fioOPEN_HOOK m_previousHook = nullptr;
    bool m_hookInstalled = false;
    int32_t m_hookBypass = 0;
    arcARCHIVE* m_mainArchive = nullptr;
    arcARCHIVE* m_localizedArchive = nullptr;
    arcARCHIVE* m_textureArchive = nullptr;
    int32_t m_textureArchiveOpened = 0;
    // The texture archive's name for other adapters and for ATI-class ones
    // (gsTextureArchiveName of the configuration read).
    dsSTRING m_textureArchiveNames[2];
    float m_progressStart = 0.0f;
    float m_progressEnd = 0.0f;

    // The name of the last "Scene" block loaded.
    dsSTRING m_currentSceneName;
    dsSTRING m_loadError;
    bool m_refusedBlock = false;

private:
    // The block of that kind and name, from the first of the main, texture
    // and localized archives that holds it, handed to ProcessBlock.
    void ProcessFromArchives(const dsSTRING& name, int kind);
    static int MissingFileHook(const char* path, uint32_t mode, int32_t readAhead);
    void MarkInitialTextures();
    void PushCurrentList();
    // "Debug.SkipShaderCacheFromPak", read at the first shader cache; -1
    // until then.
    int8_t m_skipShaderCacheFromPak = -1;

    // A list that failed: the first reason becomes the load error. False.
    bool FailList(const dsSTRING& reason);
    // A "Scene" or "Templates" block that did not load: the first reason
    // becomes the load error, the list is refused. False.
    bool RefuseBlock(const dsSTRING& reason);
    // The handlers of the kinds ProcessBlock dispatches.
    bool ReadListBlock(const char* name, fioFILE& stream);
    bool ReadTextureBlock(const char* name, int kind, fioFILE& stream);
    bool ReadTemplateBlock(const char* name, fioFILE& stream);
    bool ReadMovieBlock(const char* name, fioFILE& stream, bool loadingScreen);
    void PurgeTemplates();
    void PurgeTextures();
};

// LoadPackage's answers.
constexpr int gsPACKAGE_LOADED = 0;
constexpr int gsPACKAGE_MISSING = 1;
constexpr int gsPACKAGE_FAILED = 2;

// Texture flags the initial texture set sets: in the set of start-up (the
// bit that also fixes a texture's resolution and keeps it from purges,
// txmFLAG_FIXED_DROP) and excluded from it by "exclude_initial.ps"
// (txmFLAG_PRELOAD). A stay-resident texture, never loaded again from a
// block, is one with txmFLAG_LOADED.
constexpr uint32_t gsTEXTURE_INITIAL = 0x4000;
constexpr uint32_t gsTEXTURE_NOT_INITIAL = 0x2000;

// Loads the template of that name for a loose list (the level system
// installs it: it finds the template's file in the level's template folder
// and prepares it); false when it cannot. Unset, loose lists load no
// templates.
using gsLOOSE_TEMPLATE_LOADER = bool (*)(const char* name);
void gsSetLooseTemplateLoader(gsLOOSE_TEMPLATE_LOADER loader);

// The block kinds' numbers the lists' loops run over; kind 6 is "Textures".
constexpr int gsPRELOAD_KIND_COUNT = 32;
constexpr int gsPRELOAD_KIND_TEXTURES = 6;
constexpr int gsPRELOAD_KIND_SOUND_DATA = 8;
constexpr int gsPRELOAD_KIND_MEMORY_WAVEBANKS = 10;
constexpr int gsPRELOAD_KIND_TEMPLATES = 12;
constexpr int gsPRELOAD_KIND_STRINGS = 14;

// The texture archive's name: "arcNameTex" of section "Preload", else the
// stem of "arcName" (or "varnholde.q3darc") with "_nv." before its
// extension; then the vendor part (from the last '_' to the last '.')
// becomes "_ati" for an ATI-class adapter and "_nv" for any other. A name
// without '_' before its extension gets the vendor part before it.
dsSTRING gsTextureArchiveName(const apCONFIG* config, bool atiAdapter);

gsPRELOAD_MNG* gsGetPreloadMng();
void gsSetPreloadMng(gsPRELOAD_MNG* manager);
