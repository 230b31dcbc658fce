// Channel binding: which channel of an animation drives each object of a
// template, worked out once per template and animation, and the lookups and
// range-tested reads the animation players use.
//
// Each template keeps a binding list (made on the first bind, held in the
// template's animBindings slot and released with the template): entries
// {animation, channel per object} sorted by the animation's address. The
// channel array has one entry per object index of the template (node
// index); -1 means no channel drives the object.
//
// The list is keyed by the animation's address, so an animation that is
// destroyed drops its entries from every list (animDropBindings, which
// ~animANIMATION calls): a later animation at the same address is bound
// afresh, never handed the old one's channels.
//
// This lives in the animation library, not beside the template: the
// binding reads the animation's channels, and the object library does not
// link the animation library. The template holds only an owned slot.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

class animANIMATION;
class objINSTANCE;
class objTEMPLATE;

// One binding-list entry.
struct animBINDING {
    const animANIMATION* animation = nullptr;   // the key; not owned
    dsVECTOR<int16_t> channels;                 // by object index; -1 none
};

// A track found by name: {index in the track table, -1}; {-1, -1} none.
struct animTRACK_REF {
    int32_t index = -1;
    int32_t sub = -1;
};

// Makes sure the template of the instance has an entry for the animation:
// the list is made when missing; a missing entry is inserted at its sorted
// place with one channel per object (the larger of the tree's node count
// and its highest node index + 1), each filled by animFindChannelByName
// with the object's name (empty when it has none). An existing entry is
// answered as it is: nothing is searched again. Null without an animation,
// instance or template. The entry stays valid until the animation or the
// template's loaded data goes.
const animBINDING* animBindToInstance(const animANIMATION* animation, const objINSTANCE* instance);
// The same for a template itself.
const animBINDING* animBindToTemplate(const animANIMATION* animation, objTEMPLATE* tpl);
// The template's entry for the animation; null when there is none.
const animBINDING* animFindBinding(const objTEMPLATE* tpl, const animANIMATION* animation);
// The number of entries of the template's binding list (0 without one).
int32_t animGetBindingCount(const objTEMPLATE* tpl);
// Removes the animation's entries from every template's binding list.
void animDropBindings(const animANIMATION* animation);

// The index of the first channel whose name equals name, searched from the
// first channel in order; -1 when none does (or without an animation). A
// null name counts as empty.
int32_t animFindChannelByName(const animANIMATION* animation, const char* name);
// The first pair of the animation's track table whose name equals name:
// {its index, -1}; {-1, -1} when none does.
animTRACK_REF animFindTrack(const animANIMATION* animation, const char* name);

// Range-tested reads of the players' arrays.
// Entry i's value; a value-initialised one (0) outside the array.
template <class T>
T animValueAt(const dsVECTOR<T>& items, int32_t i)
{
    return i >= 0 && i < items.Count() ? items[i] : T();
}
// Entry i; null outside the array.
template <class T>
T* animElementAt(dsVECTOR<T>& items, int32_t i)
{
    return i >= 0 && i < items.Count() ? &items[i] : nullptr;
}
template <class T>
const T* animElementAt(const dsVECTOR<T>& items, int32_t i)
{
    return i >= 0 && i < items.Count() ? &items[i] : nullptr;
}
// The second member of a pair (the track of the track table's pair i) is
// animANIMATION::GetTrackAt.
