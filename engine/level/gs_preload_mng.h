// The preload manager: the lists of data loaded ahead of the levels.
//
// One instance, created with the other singletons before start-up and
// reached through gsGetPreloadMng.
//
// The least the shell needs: the object, its global and its start-up
// steps. The level subsystem
// builds the preload lists in place.
#pragma once

class fioFILE;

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
};

gsPRELOAD_MNG* gsGetPreloadMng();
void gsSetPreloadMng(gsPRELOAD_MNG* manager);
