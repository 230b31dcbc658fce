// bfsmPART_SET: the parts a character's body is assembled from, in four
// lists by category (animation, collision, movement, ragdoll), each keyed
// by part name and holding its parts by shared pointer (bsm_part_lists.h),
// beside the body parameters; and the shared default animation part
// (chrDefaultAnimPart).
//
// A character's set is made for its body and works on the instance the
// body animates (bfsmBODY::GetInstance, asked each time: the entity may
// change its instance after the body was built). A second part under one
// name replaces the first (which goes when the list held its only
// reference); Term releases every part and lets the body go (the body's
// term; a set still shared then has no instance). The set also keeps the
// two AI flags the network reports for the character.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/body/bsm_body.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"

class bfsmANIM_PART;
class objINSTANCE;

class bfsmPART_SET {
public:
    // body: the body the set is made for (not owned; may be null: no
    // instance); params: the character's body parameters (not owned; may
    // be null).
    bfsmPART_SET(const bfsmBODY* body, const bfsmBODY_PARAMS* params) : m_body(body), m_params(params) {}
    bfsmPART_SET(const bfsmPART_SET&) = delete;
    bfsmPART_SET& operator=(const bfsmPART_SET&) = delete;

    // Puts a new part under the name in its category's list (the list its
    // only owner); a null part or a category out of range changes nothing.
    void RegisterPart(bfsmPART_CATEGORY category, dsSTRID name, std::unique_ptr<bfsmPART> part);
    void RegisterPart(dsSTRID name, std::unique_ptr<cdtCHAR> part) { collision.RegisterPart(name, std::move(part)); }
    // The part under the name; null when none (a collision part: Collision).
    bfsmPART* Find(bfsmPART_CATEGORY category, dsSTRID name) const;
    cdtCHAR* Collision(dsSTRID name) const { return collision.Get(name); }
    int32_t Count(bfsmPART_CATEGORY category) const;
    // The part at a position of the category's list (name order); null out of range.
    bfsmPART* At(bfsmPART_CATEGORY category, int32_t index) const;
    cdtCHAR* CollisionAt(int32_t index) const;
    // Releases every part.
    void Term();

    // The two AI flags read from the network.
    void SetAiFlags(bool first, bool second) { m_aiFlags = uint8_t((first ? 1 : 0) | (second ? 2 : 0)); }
    uint8_t GetAiFlags() const { return m_aiFlags; }

    // The body's instance; null without a body or once Term let it go.
    objINSTANCE* GetInstance() const { return m_body ? m_body->GetInstance() : nullptr; }
    const bfsmBODY_PARAMS* GetParams() const { return m_params; }

    bfsmPART_LIST<bfsmPART> anim;
    bfsmPART_LIST<cdtCHAR> collision;
    bfsmPART_LIST<bfsmPART> movement;
    bfsmPART_LIST<bfsmPART> ragdoll;

private:
    // The list of a category other than collision; null for collision or out of range.
    bfsmPART_LIST<bfsmPART>* List(bfsmPART_CATEGORY category);
    const bfsmPART_LIST<bfsmPART>* List(bfsmPART_CATEGORY category) const;

    const bfsmBODY* m_body;
    const bfsmBODY_PARAMS* m_params;
    uint8_t m_aiFlags = 0;
};

// The shared default animation part (the base, doing nothing), made on
// first use; the same one every call.
dsSHARED_PTR<bfsmANIM_PART> chrDefaultAnimPart();
