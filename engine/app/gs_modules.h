// The module registry: named engine modules started parent first.
//
// Code that brings a group of classes or managers enters a module here at
// program start, through a global gsMODULE_REGISTRAR: an id, the id of the
// module it must start after (its parent), a link id, a display name and a
// start and a release callback. The game's initialisation runs the start pass
// (gsStartModules, the whole of apAPPLICATION::GameInit) once every engine
// system exists; the shut-down runs the release pass (gsReleaseModules, the
// whole of apAPPLICATION::ReleaseGameManagers) in the reverse order.
//
// Module ids compare without regard to ASCII letter case; a second module
// under an id already present is ignored. A module named as another
// module's link id is skipped by both passes. A parent id that names no
// module leaves the module without parent.
//
// gsMODULE_REGISTRY holds one table; the functions gs*Modules work on the
// process's table, which registrars fill before main. Tests build their own.
//
// Main thread only (registrars run before main, single-threaded).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_string.h"

// A start or release callback: the module's display name and its parent's
// ("" without parent). False stops the pass.
typedef bool (*gsMODULE_FUNC)(const char* displayName, const char* parentDisplayName);

struct gsMODULE {
    dsSTRING id;
    dsSTRING parentId;
    dsSTRING linkId;
    dsSTRING displayName;
    gsMODULE_FUNC start = nullptr;
    gsMODULE_FUNC release = nullptr;
    // Resolved by each start pass; null without (a known) parent.
    gsMODULE* parent = nullptr;
};

class gsMODULE_REGISTRY {
public:
    gsMODULE_REGISTRY() = default;
    ~gsMODULE_REGISTRY();
    gsMODULE_REGISTRY(const gsMODULE_REGISTRY&) = delete;
    gsMODULE_REGISTRY& operator=(const gsMODULE_REGISTRY&) = delete;

    // Inserts a module in id order. Null texts read as empty. False (nothing
    // changes) when the id is empty or already present in any letter case.
    bool Add(const char* id, const char* parentId, const char* linkId, const char* displayName, gsMODULE_FUNC start,
             gsMODULE_FUNC release);
    // The start pass: adds the built-in modules "BRAND::iactor" and
    // "BRAND::entity" (child of the first; neither has callbacks), resolves
    // parents and link counts, orders the modules so that each comes after
    // its whole parent chain, and calls the start callback of every module
    // that is not linked, in that order. False as soon as a callback answers
    // false; true otherwise.
    bool Start();
    // The release pass over the order of the last start pass, last first:
    // the release callback of every module not linked. False as soon as one
    // answers false. Nothing before the first start pass.
    bool Release();

    // The module registered under the id (any letter case), or null.
    const gsMODULE* Find(const char* id) const;
    int GetCount() const { return int(m_modules.size()); }
    // Modules in id order.
    const gsMODULE* GetModule(int index) const;

private:
    struct ORDER_ENTRY {
        gsMODULE* module;
        int32_t linkCount;
    };

    int LowerBound(const char* id) const;
    bool IsAncestor(const gsMODULE* ancestor, const gsMODULE* module) const;

    // Owned records, sorted by id; records never move once made, so parent
    // pointers and order entries stay valid.
    std::vector<gsMODULE*> m_modules;
    std::vector<ORDER_ENTRY> m_order;
};

// The process's registry (made on first use, so registrars may run in any
// order before main).
gsMODULE_REGISTRY& gsGetModuleRegistry();

// The process registry's operations.
void gsAddModule(const char* id, const char* parentId, const char* linkId, const char* displayName, gsMODULE_FUNC start,
                 gsMODULE_FUNC release);
bool gsStartModules();
bool gsReleaseModules();

// A global object of this type enters one module when it is constructed.
struct gsMODULE_REGISTRAR {
    gsMODULE_REGISTRAR(const char* id, const char* parentId, const char* linkId, const char* displayName,
                       gsMODULE_FUNC start, gsMODULE_FUNC release)
    {
        gsAddModule(id, parentId, linkId, displayName, start, release);
    }
};
