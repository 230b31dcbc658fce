// objLIGHT_SET: which lights reach a lighting sample (obj_light_sample.h).
// A light whose sample flag (objLIGHT_IN_LIGHT_SET, objLIGHT::sampleFlags)
// is set lights a sample only while the sample's set holds it; other
// lights need no set.
//
// The least form: the set holds the lights that were added to it, and a
// refresh that tests which lights reach the sample's point does not run
// yet (objLIGHT_SET::Refresh), so a fresh set holds none. Not locked: its
// sample guards it.
#pragma once

#include "engine/ds/ds_vector.h"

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
    // Tests which lights reach the sample: nothing yet (a stand-in).
    void Refresh();

private:
    dsVECTOR<const objLIGHT*> m_lights;
};
