// animANIMATION: a loaded animation file (the animation data): its name,
// its node tree, its sequences, its flag word and its dictionary map, over
// the template the file holds; and the channel records and the track table
// that channel binding and the players read.
//
// A loaded file is a template (objTEMPLATE, read by the object library's
// template reader): its object tree is the data's node tree, each node's
// nodeId naming its track in the template's animation (objTEMPLATE_ANIM,
// the sequence block); the template's sequences become the data's
// sequences (animSEQUENCE ranges over that block, their clip). The
// dictionary map is the block's remap table: from a skeleton dictionary's
// bone index to the data's own track (-1: none), so that an object whose
// nodes carry dictionary indices samples the right track whatever the
// order of the file's nodes (anm_skel_dict.h). Once remapped, the node tree
// is released: the tracks and the map stay.
//
// A channel animates the object of its name: the record holds the name and
// the channel's own parts, the object's track (position, rotation, scale
// and visibility, each a constant or an owned spline), released with the
// record. Channels are kept in name order; channels of equal names keep the
// order they were added in.
//
// The track table is a list of pairs {name, track}: the name a player looks
// a track up by, and the track, which the animation owns.
//
// An animation's address identifies it in the templates' binding lists
// (anm_channel_bind.h); destroying it drops its entries from every list, so
// a later animation at the same address is bound afresh.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/obj_track.h"

class m3dOBJECT;
class objTEMPLATE;

// One channel: the name of the object it animates and that object's track.
struct animCHANNEL {
    dsSTRING name;
    objTRACK track;
};

// One pair of the track table.
struct animTRACK_ENTRY {
    dsSTRING name;
    objTRACK* track = nullptr;   // owned by the animation
};

// The sequence of a stored sequence record (chunk 765, obj_track.h): its
// name and frames, its loop offset, frame span and length (the record's
// three further values, as float bits), its markers as events and the
// direction flags, over the clip. The events share the markers' texts; their
// lists come from `arena` when one is given (a bank's), else the heap.
// The tags of the marker texts met while many sequences are made (a
// bank's), so that a text repeated across them is parsed once: the last
// kTexts distinct texts.
struct animEVENT_TAGS_SEEN {
    static constexpr int32_t kTexts = 8;
    struct ENTRY {
        dsSTRING text;
        dsVECTOR<dsSTRID> tags;
    };
    // The tags of text, null when it is not among the entries.
    const dsVECTOR<dsSTRID>* Find(const dsSTRING& text) const;
    // The entry whose text is these `length` characters, -1 for none.
    int32_t IndexOf(const char* chars, size_t length) const;
    // Keeps text's tags, in place of the oldest entry once all are used.
    void Add(const dsSTRING& text, const dsVECTOR<dsSTRID>& tags);

    ENTRY entries[kTexts];
    int32_t count = 0;
    int32_t next = 0;   // the oldest entry once all are used
};

// With `seen`, the events of marker texts it holds copy their tags from it
// and the tags of the others are added to it.
m3dANIM_RANGE animRangeFromRecord(const objANIM_SEQUENCE& record, const m3dANIM_CLIP* clip, dsARENA* arena = nullptr,
                                  animEVENT_TAGS_SEEN* seen = nullptr);
// The same made in `range`, which must be a new (default) range: a bank's
// ranges are made where they lie, not moved there.
void animRangeFromRecord(m3dANIM_RANGE& range, const objANIM_SEQUENCE& record, const m3dANIM_CLIP* clip, dsARENA* arena,
                         animEVENT_TAGS_SEEN* seen);

// Bits of the flag word.
inline constexpr uint32_t animDATA_REMAPPED = 0x10000000;   // the dictionary map is built (bit 28)

class animANIMATION {
public:
    // An animation without a file: no sequences, an empty sequence block.
    animANIMATION();
    // The data of a loaded template, which it takes over (deleted with it;
    // null counts as an empty template). The sequences are the ranges of
    // the template's sequences over its animation (made when it has none).
    animANIMATION(const char* name, objTEMPLATE* tpl);
    // Drops the animation's entries from every template's binding list.
    ~animANIMATION();
    animANIMATION(const animANIMATION&) = delete;
    animANIMATION& operator=(const animANIMATION&) = delete;

    // Adds a channel at its place in name order (after the channels of an
    // equal name) and answers it; valid until the next AddChannel. A null
    // name counts as empty.
    animCHANNEL& AddChannel(const char* name);
    int32_t GetChannelCount() const { return m_channels.Count(); }
    // Channel i; null outside 0 .. count - 1.
    const animCHANNEL* GetChannel(int32_t i) const;
    const dsVECTOR<animCHANNEL>& GetChannels() const { return m_channels; }

    // Appends a pair {name, new empty track} to the track table and answers
    // the track. A null name counts as empty.
    objTRACK* AddTrack(const char* name);
    const dsVECTOR<animTRACK_ENTRY>& GetTracks() const { return m_tracks; }
    // The track of pair `index`; null for an index with bit 15 set (a
    // negative 16-bit index) or one past the end of the table.
    objTRACK* GetTrackAt(uint16_t index) const;

    // --- the animation data ----------------------------------------------------
    const dsSTRING& GetName() const { return m_name; }
    // The file's node tree; null once released (or without a template).
    m3dOBJECT* GetNodeTree() const;
    // Deletes the node tree (and the node names with it); the tracks, the
    // sequences and the map stay.
    void ReleaseNodeTree();
    // The template the data came from; null without one.
    objTEMPLATE* GetTemplate() const { return m_template; }

    int32_t GetSequenceCount() const { return m_sequences.Count(); }
    // Sequence i; null outside 0 .. count - 1.
    m3dANIM_RANGE* GetSequence(int32_t i);
    const m3dANIM_RANGE* GetSequence(int32_t i) const;
    // The index of the first sequence of exactly that name; -1 when none
    // (or for null).
    int32_t FindSequence(const char* name) const;

    uint32_t GetFlags() const { return m_flags; }
    void SetFlagsOn(uint32_t bits) { m_flags |= bits; }
    bool IsRemapped() const { return (m_flags & animDATA_REMAPPED) != 0; }

    // The sequence block: the tracks, the root motion and the map.
    objTEMPLATE_ANIM& GetClip() { return *m_clip; }
    const objTEMPLATE_ANIM& GetClip() const { return *m_clip; }
    // The dictionary map: bone index -> track index, -1 none; empty until
    // remapped (a node's index is then its track).
    dsVECTOR<int16_t>& GetDictionaryMap() { return m_clip->remap; }
    const dsVECTOR<int16_t>& GetDictionaryMap() const { return m_clip->remap; }
    // The track of a node's index: through the map when it has entries (an
    // index outside it has none), else the index itself; null for a track
    // outside the block's tracks.
    const objTRACK* FindTrack(int32_t nodeIndex) const;

private:
    dsSTRING m_name;
    objTEMPLATE* m_template = nullptr;       // owned; null without a file
    objTEMPLATE_ANIM* m_clip = nullptr;      // the template's, else m_ownClip
    objTEMPLATE_ANIM* m_ownClip = nullptr;   // owned; without a template
    dsVECTOR<m3dANIM_RANGE> m_sequences;
    uint32_t m_flags = 0;
    dsVECTOR<animCHANNEL> m_channels;
    dsVECTOR<animTRACK_ENTRY> m_tracks;
};
