// objLIGHT_SET: which lights reach a lighting sample (obj_light_sample.h).
// A light whose sample flag (objLIGHT_IN_LIGHT_SET, objLIGHT::sampleFlags)
// is set lights a sample only while the sample's set holds it; other
// lights need no set.
//
// Refresh makes the set anew for the sample's point: it holds the flagged
// lights from which a segment to the point meets nothing of the scene's
// collision that blocks light (collision type cdtTYPE_LIGHT), the sample's
// own instance left out. The sample queues its refreshes and the
// collision world's actor runs them once a frame (objRunLightSetRefreshes).
// Not locked: its sample guards it.
#pragma once

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class objINSTANCE;
class objLIGHT;

class objLIGHT_SET {
public:
    // Forgets every light.
    void Reset() { m_lights.Clear(); }
    void CopyFrom(const objLIGHT_SET& other) { m_lights.Assign(other.m_lights); }
    // Records that the light reaches the sample; a light held already
    // is not added twice.
    void Add(const objLIGHT* light);
    bool Includes(const objLIGHT* light) const { return m_lights.FindFrom(light) >= 0; }
    int32_t Count() const { return m_lights.Count(); }
    // The set becomes the lights of `candidates` subject to a set whose
    // way to point is clear in the current scene (all of them without a
    // scene), `ignored` (the sample's own instance, may be null) passed
    // over by the test.
    void Refresh(const m3dV& point, const dsVECTOR<const objLIGHT*>& candidates, objINSTANCE* ignored);

private:
    dsVECTOR<const objLIGHT*> m_lights;
};
