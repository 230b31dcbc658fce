// The preload manager: the lists of data loaded ahead of the levels.
//
// One instance, created with the other singletons before start-up and
// reached through gsGetPreloadMng.
//
// The least the shell needs: the object, its global and its start-up
// steps. The level subsystem
// builds the preload lists in place.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/level/gs_package_file.h"
#include "engine/ps/ps_section.h"

class fioFILE;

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
    virtual ~gsPRELOAD_MNG() = default;

    // The start-up steps of the preload lists (level/gs_preload_startup.cpp):
    // each answers success and loads nothing yet. Init initialises the
    // manager; ReadGenerator reads "Preload.genLsa" into the list generator
    // when one exists; LoadList loads one named list ("initial_ps",
    // "initial_textures", "initial_tpls"); ReadPaths reads the preload paths
    // and the generated user-interface texture list; Finish ends the
    // start-up lists.
    bool Init();
    bool ReadGenerator();
    bool LoadList(const char* name);
    bool ReadPaths();
    void Finish();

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
    // The name given to the last LoadList call.
    dsSTRING m_currentListName;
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

    // The name of the last "Scene" block loaded.
    dsSTRING m_currentSceneName;

private:
    // "Debug.SkipShaderCacheFromPak", read at the first shader cache; -1
    // until then.
    int8_t m_skipShaderCacheFromPak = -1;

    // The handlers of the kinds ProcessBlock dispatches.
    bool ReadListBlock(const char* name, fioFILE& stream);
    bool ReadTextureBlock(const char* name, int kind, fioFILE& stream);
    bool ReadTemplateBlock(const char* name, fioFILE& stream);
    bool ReadMovieBlock(const char* name, fioFILE& stream, bool loadingScreen);
    void PurgeTemplates();
    void PurgeTextures();
};

gsPRELOAD_MNG* gsGetPreloadMng();
void gsSetPreloadMng(gsPRELOAD_MNG* manager);
