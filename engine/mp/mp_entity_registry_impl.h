// The network manager's private state, shared by its filing
// (mp_entity_id.cpp) and its registry operations (mp_entity_registry.cpp).
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/mp/gs_mp_event_domain.h"
#include "engine/mp/mp_entity_alloc.h"
#include "engine/mp/mp_entity_id.h"

struct mpENTITY_MAP::IMPL {
    // A farm entity registered before the world began.
    struct STATIC_ENTRY {
        mpSYNC_RECORD* object = nullptr;
        dsSTRING name;
    };
    struct HISTORY_ENTRY {
        mpWORLD_HISTORY kind = mpWORLD_HISTORY::DOMAIN_STARTED;
        int32_t client = -1;
    };
    // Node-based: a record keeps its address while others come and go.
    std::unordered_map<int32_t, mpENTITY_RECORD> byId;
    mpID_ALLOCATOR own;
    mpID_ALLOCATOR farm;
    std::vector<STATIC_ENTRY> staticList;
    std::vector<HISTORY_ENTRY> history;
    // The world's event domain: member index -> id (-1 once retired).
    std::vector<int32_t> domain;
    // The machine's event domain (mp_world_sync.h), built on first use.
    std::unique_ptr<mpMANAGED_EVENT_DOMAIN> eventDomain;
    int32_t worldListenerId = -1;
};
