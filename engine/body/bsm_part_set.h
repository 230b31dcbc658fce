// bfsmPART_SET: the parts a character's body is assembled from, by
// category, each list keyed by the kind name that made the part, beside
// the body parameters; and the shared default animation part
// (chrDefaultAnimPart).
//
// A character's set is made over its entity's instance. A kind is made
// once per set (GetOrCreate asks the category's factory, bsm_part_kinds.h,
// the first time); Term releases every part (the body's term). The set
// also keeps the two AI flags the network reports for the character.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/body/bsm_body.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"

class bfsmANIM_PART;
class objINSTANCE;

class bfsmPART_SET {
public:
    // params: the character's body parameters (not owned; may be null).
    bfsmPART_SET(objINSTANCE* instance, const bfsmBODY_PARAMS* params) : m_instance(instance), m_params(params) {}
    bfsmPART_SET(const bfsmPART_SET&) = delete;
    bfsmPART_SET& operator=(const bfsmPART_SET&) = delete;

    // The part made under that kind name; null when none.
    bfsmPART* Find(bfsmPART_CATEGORY category, dsSTRID kind) const;
    // Keeps the part under the kind name; false (the part dropped) when the
    // name has one already, or for a null part or a category out of range.
    bool Add(bfsmPART_CATEGORY category, dsSTRID kind, std::unique_ptr<bfsmPART> part);
    // The part of the kind, made for body by the category's factory the
    // first time; null for a kind no factory answers.
    bfsmPART* GetOrCreate(bfsmPART_CATEGORY category, dsSTRID kind, bfsmBODY& body);
    int32_t Count(bfsmPART_CATEGORY category) const;
    // Releases every part.
    void Term();

    // The two AI flags read from the network.
    void SetAiFlags(bool first, bool second) { m_aiFlags = uint8_t((first ? 1 : 0) | (second ? 2 : 0)); }
    uint8_t GetAiFlags() const { return m_aiFlags; }

    objINSTANCE* GetInstance() const { return m_instance; }
    const bfsmBODY_PARAMS* GetParams() const { return m_params; }

private:
    struct ENTRY {
        dsSTRID kind;
        std::unique_ptr<bfsmPART> part;
    };
    objINSTANCE* m_instance;
    const bfsmBODY_PARAMS* m_params;
    std::vector<ENTRY> m_lists[bfsmPART_CATEGORY_COUNT];
    uint8_t m_aiFlags = 0;
};

// The shared default animation part (the base, doing nothing), made on
// first use; the same one every call.
dsSHARED_PTR<bfsmANIM_PART> chrDefaultAnimPart();
