// Camera modes: the named placements of the player camera's description
// (wsCAM_DESC, plr_cam_desc.h) and their blocks.
//
// A mode (wsCAM_MODE, a plain record copied by value) says where the pivot
// sits ("base"), where the camera looks ("interest"), how wide it sees
// ("fov") and how far it stays ("dist"), and how far the view may turn. Each
// of the four is a block (wsCAM_BLOCK): its value, the transition the
// camera takes to it by default ("tran") and the transitions it takes when
// it comes from a given mode ("tranList", sorted by the previous mode's
// name, one entry per name). "interest" and "dist" hold three values (at a
// vertical angle of 0, 90 and -90 degrees; camPITCH_FLOAT, camPITCH_VECTOR).
//
// Mode keys (each keeps the current, inherited value when missing):
//   base { value tran tranList }          pivot offset, vector ("tran" missing:
//                                         the inherited transition, else the head)
//   interest { center_value up_value down_value tran tranList }   vectors, zero when missing
//   fov { value tran tranList }           degrees; a mode never keeps one below 1e-6 (60)
//   dist { center_value up_value down_value tran tranList }       floats, zero when missing
//   maxHorAngle, maxVertAngle (both vertical limits), maxVertAngleUp,
//   maxVertAngleDown                      degrees, 0: no limit
//   statusPreset                          "auto"
//   itrc_dropViewAngles itrc_useInstPos extroot_useItrcMatr
//   stopWorldRotation itrc_followUpOnly   flag bits 0x1 0x2 0x8 0x10 0x20
//   itrc_speedFollowView                  up-frame speed, negative: at once (-1)
//   shake { name scale time_limits }      the mode's shake
// A "tranList" element is a section {modeFrom, tran}; one whose "tran"
// names no transition is dropped, and so is one for a modeFrom the list
// holds already (inherited entries included).
//
// Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/fx/cam_shake_desc.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/player/plr_cam_blend.h"

class psSECTION;

// Mode flag bits.
enum : uint8_t {
    wsCAM_MODE_DROP_VIEW_ANGLES = 0x01,    // "itrc_dropViewAngles"
    wsCAM_MODE_USE_INST_POS = 0x02,        // "itrc_useInstPos"
    wsCAM_MODE_EXTROOT_ITRC_MATR = 0x08,   // "extroot_useItrcMatr"
    wsCAM_MODE_STOP_WORLD_ROT = 0x10,      // "stopWorldRotation"
    wsCAM_MODE_FOLLOW_UP_ONLY = 0x20,      // "itrc_followUpOnly"
};

// One transition of a block by the mode the camera comes from.
struct wsCAM_TRAN_ENTRY {
    dsSTRID modeFrom;
    camBLEND_PTR transition;
};

// What every block holds beside its value.
struct wsCAM_BLOCK_TRANS {
    camBLEND_PTR transition;             // "tran"; null until read
    dsVECTOR<wsCAM_TRAN_ENTRY> byMode;   // "tranList", sorted by modeFrom

    // The entry for the mode, else the default transition (may be null).
    camBLEND* For(dsSTRID modeFrom) const;
    // "tran" and "tranList" of the block's section against the list.
    void Read(const psSECTION& section, const camBLEND_LIST& list);
};

// A block of N values of type VALUE: one ("value") or three (centre, up,
// down).
template <class VALUE, int N>
struct wsCAM_BLOCK : wsCAM_BLOCK_TRANS {
    VALUE values[N] = {};
};

using wsCAM_BLOCK_BASE = wsCAM_BLOCK<m3dV, 1>;
using wsCAM_BLOCK_INTEREST = wsCAM_BLOCK<m3dV, 3>;
using wsCAM_BLOCK_FOV = wsCAM_BLOCK<float, 1>;
using wsCAM_BLOCK_DIST = wsCAM_BLOCK<float, 3>;

struct wsCAM_MODE {
    // Defaults: status preset "auto", flags "itrc_useInstPos", up-frame speed
    // -1, shake scale 1, everything else zero or empty.
    wsCAM_MODE();

    // Reads the mode's section over the values it holds (its parent's or
    // the defaults) against the description's transitions.
    void Read(const psSECTION& section, const camBLEND_LIST& list);

    dsSTRID name;
    dsSTRID parent;   // "parent" as read by the description; null for none
    wsCAM_BLOCK_BASE base;
    wsCAM_BLOCK_INTEREST interest;
    wsCAM_BLOCK_FOV fov;
    wsCAM_BLOCK_DIST dist;
    dsSTRID statusPreset;
    uint8_t flags = wsCAM_MODE_USE_INST_POS;
    float speedFollowView = -1.0f;
    float maxHorAngle = 0.0f;
    float maxVertAngleUp = 0.0f;
    float maxVertAngleDown = 0.0f;
    dsSTRID shakeName;
    float shakeScale = 1.0f;
    // Default (the mode gives none): the preset keeps its own limits.
    camSHAKE_TIME_LIMITS shakeTimes;
};

// Pitch-dependent values: the centre at a pitch of 0, up at 90 and down at
// -90 degrees. Get clamps the pitch into [-90, 90] and runs linearly from
// the centre to up above 0, from down to the centre at 0 and below
// (vectors per component). ReadParams: "center_value", "up_value" and
// "down_value", each 0 when missing. A mode's "interest" and "dist" blocks
// hold one each, as values {centre, up, down}. Get stays inline: the mode
// selection evaluates the blocks every frame.
struct camPITCH_FLOAT {
    float center = 0.0f;
    float up = 0.0f;
    float down = 0.0f;
    void ReadParams(const psSECTION& section);
    float Get(float pitch) const
    {
        const float a = std::clamp(pitch, -90.0f, 90.0f) / 90.0f;
        return a > 0.0f ? center + (up - center) * a : center + (center - down) * a;
    }
};

struct camPITCH_VECTOR {
    m3dV center = {0.0f, 0.0f, 0.0f};
    m3dV up = {0.0f, 0.0f, 0.0f};
    m3dV down = {0.0f, 0.0f, 0.0f};
    void ReadParams(const psSECTION& section);
    // camPITCH_FLOAT::Get per component, the pitch's fraction worked out
    // once.
    m3dV Get(float pitch) const
    {
        const float a = std::clamp(pitch, -90.0f, 90.0f) / 90.0f;
        if (a > 0.0f)
            return {center.x + (up.x - center.x) * a, center.y + (up.y - center.y) * a,
                    center.z + (up.z - center.z) * a};
        return {center.x + (center.x - down.x) * a, center.y + (center.y - down.y) * a,
                center.z + (center.z - down.z) * a};
    }
};
