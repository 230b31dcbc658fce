// Camera shakes: the controller that holds the shakes of one camera owner
// (the cinematics hold one), advances them with the frame time and tells how
// strong they are now.
//
// A shake has a time envelope and an amplitude. Its envelope, x seconds
// after its start (after delayStart), rises from 0 to 1 over growTime (at
// once when growTime <= 0), holds 1 until growTime + keepTime (for ever when
// keepTime < 0), then falls to 0 over reduceTime (at once when reduceTime <=
// 0). A one-shot shake leaves the controller once its envelope has ended.
//
// Main thread only.
#pragma once

#include <vector>

class m3dCAMERA;

struct camSHAKE_TIMES {
    float growTime = 0.0f;
    float keepTime = 0.0f;
    float reduceTime = 0.0f;
    float delayStart = 0.0f;
    bool disabled = false;
};

// The envelope of `times` at `seconds` after the shake was added, in 0..1.
float camShakeEnvelope(const camSHAKE_TIMES& times, float seconds);

class camSHAKE_CONTROLLER {
public:
    // Adds a shake of one component with that amplitude.
    void AddShake(const camSHAKE_TIMES& times, float amplitude, bool oneShot);
    // Advances every shake by the frame time; ended one-shots leave.
    void Advance(float frameTime);
    // The strongest enabled shake now: its amplitude times its envelope.
    float GetStrength() const;
    int GetShakeCount() const { return static_cast<int>(m_shakes.size()); }
    // Moves the camera by the shakes' signal.
    void Apply(m3dCAMERA& camera) const;

private:
    struct SHAKE {
        camSHAKE_TIMES times;
        float amplitude;
        bool oneShot;
        float age;
    };
    std::vector<SHAKE> m_shakes;
};
