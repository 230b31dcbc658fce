// Animation variant tables: the data-driven choice of a body state's
// animations. A parameter-script section names groups (a posture, a cover
// side, a weapon kind); each group maps keys to lists of interchangeable
// animation names; "COMMON" fills in for a missing group and a missing
// key.
//
// animVARIANT_TABLE is the text form. Load reads a section whose
// sub-sections are the groups, in order; a group's "parent" (a group the
// table holds already: a parent defined later inherits nothing) gives it a
// copy of that group's keys first; then each key of the group section
// (the "parent" key too) replaces its list with the value's elements as
// texts (a key the group redefines replaces only that key's list).
//
// animVARIANT_REFS is the resolved form: each group resolved once through
// an animation set (objBODY_SET::FindKeyByName), names the set does not
// know dropped, the others kept in text order. Lookups compare interned
// ids; a list found, even empty, ends a fallback:
//   Collect          (group, key), (group, "COMMON"), ("COMMON", key),
//                    ("COMMON", "COMMON"), each step only with the ids it
//                    needs valid
//   CollectChannel   (group, "channel"), else ("COMMON", "channel")
//   CollectAuxChange ("change_aux_animation", key), or for a null key
//                    ("change_aux_animation", "COMMON")
//
// animPickVariant draws one reference of a key's list (or of "COMMON"'s)
// with the shared random generator (m3dSharedRand). animDirectionalTime
// maps a heading onto a 360-degree directional sequence. bfsmPushAnimRequest
// queues a reference for the animation part's next frame.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/anim/anm_body_key.h"
#include "engine/ds/ds_sorted_array.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class objBODY_SET;
class psSECTION;
struct bfsmPART_CONTROL;

// A sequence of an animation set: {index, source}; {-1, -1} is none.
using animSEQ_REF = objBODY_KEY;

// Whether the sequence plays once: its template says so, and so does every
// sequence of a set without templates.
bool bfsmPlaysOnce(const objBODY_SET& set, const animSEQ_REF& sequence);

// The ids "COMMON", "channel" and "change_aux_animation".
dsSTRID animVariantCommonId();
dsSTRID animVariantChannelId();
dsSTRID animVariantAuxChangeId();

template <class ITEM>
struct animVARIANT_KEY {
    dsSTRID key;
    dsVECTOR<ITEM> items;
};

template <class ITEM>
struct animVARIANT_GROUP {
    dsSTRID group;
    dsVECTOR<animVARIANT_KEY<ITEM>> keys;

    // The key's entry; null when absent.
    const animVARIANT_KEY<ITEM>* FindKey(dsSTRID id) const
    {
        for (const animVARIANT_KEY<ITEM>& entry : keys)
            if (entry.key == id)
                return &entry;
        return nullptr;
    }
};

class animVARIANT_TABLE {
public:
    using GROUP = animVARIANT_GROUP<dsSTRING>;

    void Load(const psSECTION& section);
    void LoadGroup(GROUP& group, const psSECTION& section);
    // The external projects the names refer to ("prefix|name").
    void CollectProjects(dsSORTED_STRING_VECTOR& out) const;

    const GROUP* FindGroup(dsSTRID id) const;
    int32_t GetGroupCount() const { return groups.Count(); }

    dsVECTOR<GROUP> groups;
};

class animVARIANT_REFS {
public:
    using GROUP = animVARIANT_GROUP<animSEQ_REF>;

    void Resolve(const animVARIANT_TABLE& table, const objBODY_SET& set);
    // Nothing when the group has keys already.
    void ResolveGroup(GROUP& resolved, const animVARIANT_TABLE::GROUP& raw, const objBODY_SET& set);

    // The list of (group, key); null when either is missing.
    const dsVECTOR<animSEQ_REF>* Find(dsSTRID group, dsSTRID key) const;
    void Collect(dsSTRID group, dsSTRID key, dsVECTOR<animSEQ_REF>& out) const;
    void CollectChannel(dsSTRID group, dsVECTOR<animSEQ_REF>& out) const;
    void CollectAuxChange(dsSTRID key, dsVECTOR<animSEQ_REF>& out) const;

    const GROUP* FindGroup(dsSTRID id) const;

    dsVECTOR<GROUP> groups;
};

// One reference of the key's list in a group (or of its "COMMON" list),
// drawn with the shared random generator; null without a list or for an
// empty one.
const animSEQ_REF* animPickVariant(const animVARIANT_REFS::GROUP& group, dsSTRID key);
// The phase (0..1) of a heading on a directional sequence: 0 degrees 1,
// 90 0.75, 180 0.5, -90 0.25.
float animDirectionalPhase(float degrees);
// The playback time of that phase of the reference's sequence in the set
// (its start frame + phase x its frame length); 0 for a reference the set
// does not hold.
float animDirectionalTime(const animSEQ_REF& reference, const objBODY_SET& set, float degrees);
// Appends a request {time, mode, weight} holding the reference (none for
// index -1) to the control record's requests.
void bfsmPushAnimRequest(const animSEQ_REF& reference, float time, bfsmPART_CONTROL& control, int32_t mode,
                         float weight);
