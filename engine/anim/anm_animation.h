// animANIMATION: the least form of an animation that channel binding and
// the players need: its channel records and its track table.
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

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/obj/obj_track.h"
#include "engine/os/os_stand_in.h"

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

TVX_STAND_IN("animANIMATION",
             "an animation: its channel records and track table only; no sequences, playing or bank loading");
class animANIMATION {
public:
    animANIMATION() = default;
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

private:
    dsVECTOR<animCHANNEL> m_channels;
    dsVECTOR<animTRACK_ENTRY> m_tracks;
};
