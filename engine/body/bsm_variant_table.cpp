// Animation variant tables.
#include "engine/body/bsm_variant_table.h"

#include <cmath>

#include "engine/anim/anm_anim_ref.h"
#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_body.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"

namespace {

// A linear scan; the first match wins. The pointer aims into the vector's own storage, so it must
// not be kept across a push to that vector.
template <class GROUP>
const GROUP* FindIn(const dsVECTOR<GROUP>& groups, dsSTRID id)
{
    for (const GROUP& group : groups)
        if (group.group == id)
            return &group;
    return nullptr;
}

// A key's name as an interned id; invalid for a key without one.
dsSTRID KeyId(const psSECTION& section, int i) { return section.GetKeyName(i); }

}   // namespace

// The id is interned on the first call and reused after, so lookups compare ids and not text.
dsSTRID animVariantCommonId()
{
    static const dsSTRID id("COMMON");
    return id;
}

dsSTRID animVariantChannelId()
{
    static const dsSTRID id("channel");
    return id;
}

dsSTRID animVariantAuxChangeId()
{
    static const dsSTRID id("change_aux_animation");
    return id;
}

// --- the text form ------------------------------------------------------------------------

const animVARIANT_TABLE::GROUP* animVARIANT_TABLE::FindGroup(dsSTRID id) const { return FindIn(groups, id); }

// Merges into what the table already holds: a second section naming a known group adds to that
// group instead of making another, so group ids stay unique.
void animVARIANT_TABLE::Load(const psSECTION& section)
{
    for (int i = 0; i < section.Count(); ++i) {
        const dsSTRID name = KeyId(section, i);
        if (!name.IsValid() || name.IsEmpty())
            continue;
        psSECTION body;
        // A value that is no section still makes its group, only without keys of its own.
        if (!psDataToSection(section.GetValueAt(i), body))
            body = psSECTION();
        GROUP* group = const_cast<GROUP*>(FindGroup(name));
        if (!group) {
            // The push may move the groups, so the parent is looked up only after it; a parent
            // pointer taken earlier could dangle.
            GROUP& made = groups.PushDefault();
            made.group = name;
            group = &made;
        }
        dsSTRING parentName;
        if (!body.IsNull() && body.GetString("parent", parentName) && !parentName.IsEmpty()) {
            // Find only looks the text up and interns nothing: a name without an id cannot be that
            // of a loaded group.
            const dsSTRID parentId = dsSTRID_TABLE::Get().Find(parentName.CStr());
            if (const GROUP* parent = parentId.IsValid() ? FindGroup(parentId) : nullptr) {
                // A group that names itself as parent keeps its keys as they are.
                if (parent != group) {
                    const dsVECTOR<animVARIANT_KEY<dsSTRING>> copy = parent->keys;
                    // The assignment replaces the whole key list, so keys the group had from an
                    // earlier Load are gone when it names a parent.
                    group->keys = copy;
                }
            }
        }
        LoadGroup(*group, body);
    }
}

// Lays the section over the keys already there. With inherited a: [x, y] and b: [z], a section
// holding a: [w] leaves a: [w] and b: [z].
void animVARIANT_TABLE::LoadGroup(GROUP& group, const psSECTION& section)
{
    if (section.IsNull())
        return;
    for (int i = 0; i < section.Count(); ++i) {
        const dsSTRID name = KeyId(section, i);
        if (!name.IsValid() || name.IsEmpty())
            continue;
        animVARIANT_KEY<dsSTRING>* entry = nullptr;
        for (animVARIANT_KEY<dsSTRING>& have : group.keys)
            if (have.key == name)
                entry = &have;
        if (!entry) {
            entry = &group.keys.PushDefault();
            entry->key = name;
        }
        psARRAY list;
        // A value that is no array gives an empty list, but the key remains: a lookup then finds
        // that empty list and does not fall back.
        if (!psDataToArray(section.GetValueAt(i), list))
            list = psARRAY();
        const int count = list.IsNull() ? 0 : list.Count();
        entry->items.Clear();
        entry->items.Reserve(count);
        for (int k = 0; k < count; ++k)
            entry->items.Push(list.GetString(k, dsSTRING()));
    }
}

void animVARIANT_TABLE::CollectProjects(dsSORTED_STRING_VECTOR& out) const
{
    for (const GROUP& group : groups)
        for (const animVARIANT_KEY<dsSTRING>& key : group.keys)
            gmCollectExternalProjects(key.items, out);
}

// --- the resolved form --------------------------------------------------------------------

const animVARIANT_REFS::GROUP* animVARIANT_REFS::FindGroup(dsSTRID id) const { return FindIn(groups, id); }

// Groups pair with the table's by index, not by id, so later calls need the same table, at most
// with groups added at its end. The array only grows, and groups that already have keys are left
// alone.
void animVARIANT_REFS::Resolve(const animVARIANT_TABLE& table, const objBODY_SET& set)
{
    if (groups.Count() < table.groups.Count())
        groups.Resize(table.groups.Count());
    for (int32_t i = 0; i < table.groups.Count(); ++i) {
        groups[i].group = table.groups[i].group;
        ResolveGroup(groups[i], table.groups[i], set);
    }
}

void animVARIANT_REFS::ResolveGroup(GROUP& resolved, const animVARIANT_TABLE::GROUP& raw, const objBODY_SET& set)
{
    if (!resolved.keys.IsEmpty())
        return;
    resolved.keys.Resize(raw.keys.Count());
    for (int32_t k = 0; k < raw.keys.Count(); ++k) {
        animVARIANT_KEY<animSEQ_REF>& key = resolved.keys[k];
        // The key is kept even when the set knows none of its names; its empty list then still
        // ends a fallback in Collect.
        key.key = raw.keys[k].key;
        for (const dsSTRING& name : raw.keys[k].items) {
            const animSEQ_REF ref = set.FindKeyByName(name.CStr());
            if (ref.index != -1)
                key.items.Push(ref);
        }
    }
}

// Null (no such list) and a pointer to an empty list differ: the callers go on to their next
// choice only on null.
const dsVECTOR<animSEQ_REF>* animVARIANT_REFS::Find(dsSTRID group, dsSTRID key) const
{
    const GROUP* found = FindGroup(group);
    const animVARIANT_KEY<animSEQ_REF>* entry = found ? found->FindKey(key) : nullptr;
    return entry ? &entry->items : nullptr;
}

void animVARIANT_REFS::Collect(dsSTRID group, dsSTRID key, dsVECTOR<animSEQ_REF>& out) const
{
    out.Clear();
    const dsSTRID common = animVariantCommonId();
    const bool hasGroup = group.IsValid() && !group.IsEmpty();
    const bool hasKey = key.IsValid() && !key.IsEmpty();
    const dsVECTOR<animSEQ_REF>* list = nullptr;
    if (hasGroup && hasKey)
        list = Find(group, key);
    // The group's own default comes before the common group's exact key. If "crouch" has only
    // "COMMON" and the common group has "idle", asking for (crouch, idle) gives crouch's "COMMON"
    // list.
    if (!list && hasGroup)
        list = Find(group, common);
    if (!list && hasKey)
        list = Find(common, key);
    if (!list)
        list = Find(common, common);
    if (list)
        for (const animSEQ_REF& ref : *list)
            out.Push(ref);
}

void animVARIANT_REFS::CollectChannel(dsSTRID group, dsVECTOR<animSEQ_REF>& out) const
{
    out.Clear();
    const dsVECTOR<animSEQ_REF>* list =
        group.IsValid() && !group.IsEmpty() ? Find(group, animVariantChannelId()) : nullptr;
    if (!list)
        list = Find(animVariantCommonId(), animVariantChannelId());
    if (list)
        for (const animSEQ_REF& ref : *list)
            out.Push(ref);
}

void animVARIANT_REFS::CollectAuxChange(dsSTRID key, dsVECTOR<animSEQ_REF>& out) const
{
    out.Clear();
    const bool hasKey = key.IsValid() && !key.IsEmpty();
    // "COMMON" stands in only for a null or empty key. A valid key without a list gives an empty
    // result.
    const dsVECTOR<animSEQ_REF>* list = Find(animVariantAuxChangeId(), hasKey ? key : animVariantCommonId());
    if (list)
        for (const animSEQ_REF& ref : *list)
            out.Push(ref);
}

const animSEQ_REF* animPickVariant(const animVARIANT_REFS::GROUP& group, dsSTRID key)
{
    const animVARIANT_KEY<animSEQ_REF>* entry = group.FindKey(key);
    // Only a missing key falls back; a key present with an empty list gives null.
    if (!entry)
        entry = group.FindKey(animVariantCommonId());
    if (!entry || entry->items.IsEmpty())
        return nullptr;
    const int32_t n = entry->items.Count();
    return &entry->items[m3dSharedRand().NextIntRange(0, n - 1)];
}

float animDirectionalPhase(float degrees)
{
    // Wraps the heading into [-180, 180): 270 becomes 270 - 360 = -90, and 180 becomes -180.
    const float angle = degrees - std::floor((degrees + 180.0f) / 360.0f) * 360.0f;
    // Headings from 0 up run down from 1, negative ones up from 0: 45 gives 1 - 0.125 = 0.875, and
    // -45 gives 0.125. The phase therefore jumps between 1 and 0 at heading 0.
    return angle >= 0.0f ? 1.0f - angle / 360.0f : -angle / 360.0f;
}

float animDirectionalTime(const animSEQ_REF& reference, const objBODY_SET& set, float degrees)
{
    const m3dANIM_RANGE* range = set.GetSequence(reference);
    if (!range)
        return 0.0f;
    // The phase is turned into a frame first: start frame 10, length 40 and heading 90 give 10 +
    // 0.75 x 40 = frame 40.
    return range->TimeOfFrame(range->startFrame + animDirectionalPhase(degrees) * range->frameLength);
}

void bfsmPushAnimRequest(const animSEQ_REF& reference, float time, bfsmPART_CONTROL& control, int32_t mode,
                         float weight)
{
    bfsmANIM_REQUEST request;
    request.time = time;
    request.mode = mode;
    request.weight = weight;
    // Without a reference the request is queued all the same, carrying just its time, mode and
    // weight.
    if (reference.index != -1) {
        request.refs[0] = reference;
        request.count = 1;
    }
    control.requests.push_back(request);
}

bool bfsmPlaysOnce(const objBODY_SET& set, const animSEQ_REF& sequence)
{
    const animSEQ_PROPS* props = set.GetTemplateProps(sequence);
    if (!props)
        return true;
    const animTPL_FLAGS& flags = animTPL_FLAGS::Get();
    // The first cycling entry picks the property byte, the third is the value that byte must have
    // for a sequence that plays once.
    return props->values.GetByte(flags.cycling[0]) == flags.cycling[2];
}
