// Edge highlighting: the strip that marks the wall edge where the player's
// aimed jump would land, and the walk along the edges that shapes it.
//
// sfx_streamer_highlight, a static streamer (engine/fx), holds the strip:
// a point list resampled from a polyline (about one point per unit of
// length), each point with its share of the strip's length from the first
// (0) to the last (1); the object it lies on, whose moves it follows point
// by point (point x old world matrix^-1 x new world matrix); and the views
// it is drawn in (bit i: view i; all at first). The point list is changed
// and read under the streamer's lock, so that a renderer thread may read it
// while the game changes it.
//
// droHighlightWalk collects the strip's polyline around a place on an
// edge: half the length each way, bending round a joint into the first
// neighbour only while the joint's angle stays within 80 degrees forward
// and 75 degrees backward (any angle on a record marked by edge markers).
//
// The hideout system (dro_hideout_sys) keeps one highlight entry per
// viewer, with its timers and priority, and finds the viewer's strip by the
// effect names of its description.
//
// Main thread, except the point list (under the lock).
#pragma once

#include <cstdint>

#include "engine/actor/ent_entity.h"
#include "engine/cover/ho_edge.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_lock.h"

class m3dOBJECT;

// One point of a strip: its position and its share of the strip's length.
using droSTRIP_POINT = sfxSTREAMER_POINT;

class sfx_streamer_highlight : public sfx_static_streamer {
public:
    explicit sfx_streamer_highlight(sfxDESC* desc = nullptr, dsSTRID name = dsSTRID());
    // Forgets the object it lies on, then the streamer's own.
    ~sfx_streamer_highlight() override;
    sfx_streamer_highlight(const sfx_streamer_highlight&) = delete;
    sfx_streamer_highlight& operator=(const sfx_streamer_highlight&) = delete;

    // The strip rebuilt from the polyline: its first point, then for each
    // segment n + 1 evenly spaced points up to its end (n the segment's
    // length truncated; 1 for a lone segment shorter than 1); then each
    // point's share of the length (Commit). Null or empty: no points.
    void SetPoints(const dsVECTOR<m3dV>* polyline);
    // The strip lies on the object (null: on nothing), owned by the entity
    // (null for the level's static objects): its world matrix now is
    // remembered.
    void Attach(m3dOBJECT* object, entENTITY* owner);
    // Drawn only in the views of the view mask (the streamer's hidden bit
    // of the view cleared first).
    void Render(int32_t view) override;
    // Follows the object's move since the last call (nothing once the
    // owner is gone or without an object), in place of scrolling.
    using sfx_static_streamer::Update;
    void Update() override;
    // Whether view i draws the strip.
    bool IsDrawnInView(int32_t view) const { return view >= 0 && view < 8 && ((viewMask >> view) & 1u) != 0; }

    uint8_t viewMask = 0xFF;

private:
    m3dOBJECT* m_object = nullptr;
    bool m_hasOwner = false;
    dsWEAK_REF<entENTITY> m_owner;
    m3dMATR m_matrix;
};

// The class description of "sfx_streamer_highlight": a plain streamer's.
class droHIGHLIGHT_STRIP_DESC : public sfxSTATIC_STREAMER_DESC {
public:
    sfxEFFECT* CreateEffect(dsSTRID name) override;
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    static dsCLASS_MASK& ClassMask();
};

// Registers "sfx_streamer_highlight" under "sfx_static_streamer" in the
// effect registry; false without the registry.
bool droRegisterHighlightStrip();

// The polyline of a strip of `length` centred at the place: the points
// walking backward (reversed), then those walking forward, each way half
// the length.
void droHighlightWalk(const hoEDGE_REF& place, float length, dsVECTOR<m3dV>& polyline);
