// wsCAM_STATE_INFO: what the player camera knows of its owner's state each
// frame, filled by the camera controller from the owner's body and read by
// the camera's mode selection and composition.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

// Mode kinds: 0 and 1 are driven by the rig (free look, interest), 2 is a
// fixed camera transform (the animation's camera locator).
enum : int32_t {
    wsCAM_KIND_FREE = 0,
    wsCAM_KIND_INTEREST = 1,
    wsCAM_KIND_LOCATOR = 2,
};

// Bits of the flag byte.
enum : uint8_t {
    wsCAM_STATE_INTEREST = 0x01,       // an interest transform is present
    wsCAM_STATE_LOCATOR = 0x02,        // an animation camera locator is present
    wsCAM_STATE_AIM_POINT = 0x04,      // the aim point is given (aimPoint)
    wsCAM_STATE_ANIM_BLEND = 0x08,     // an animation blend factor is active
    wsCAM_STATE_CAM_BLEND = 0x10,      // "cam_blend" seen in the current animation
    wsCAM_STATE_LOCATOR_ROOT = 0x20,   // the locator is the animation's root
    wsCAM_STATE_ZERO_G_JUMP = 0x40,    // a zero-gravity jump
};

struct wsCAM_STATE_INFO {
    // Kinds 0, no names, no flags, identity transforms, no blend factor.
    wsCAM_STATE_INFO() { Reset(); }
    void Reset()
    {
        kind = previousKind = wsCAM_KIND_FREE;
        requestedMode = animShake = dsSTRID();
        flags = 0;
        bodyTransform.SetIdentity();
        interestTransform.SetIdentity();
        locatorTransform.SetIdentity();
        aimPoint = {0.0f, 0.0f, 0.0f};
        blendFactor = -1.0f;
        camBlendAnim = 0;
        camBlendTime = 0.0f;
    }

    int32_t kind;
    int32_t previousKind;
    dsSTRID requestedMode;
    dsSTRID animShake;
    uint8_t flags;
    m3dMATR bodyTransform;
    m3dMATR interestTransform;
    m3dMATR locatorTransform;
    m3dV aimPoint;
    // The mode blend factor; negative: none.
    float blendFactor;
    // The "cam_blend" marker: the animation's identity and time.
    uint32_t camBlendAnim;
    float camBlendTime;
};
