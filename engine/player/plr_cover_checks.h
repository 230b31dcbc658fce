// The cover movement triggers and cover checks that read the user's cover
// user alone (hoUSER, engine/cover/ho_user.h; hoHIDEOUT_SYS finds it by the
// user entity). Valid cover: a cover user that is active, in cover, on an
// enabled hideout.
//   ho_drag          (trigger) moves the user along its edge by "speed"
//                    (5) a second of frame time, within the usable bounds;
//                    false without a cover user;
//   ho_angles_debug  (trigger) true, nothing else;
//   ho_reached       the cover user is ready and within "snapDist" (0) and
//                    "snapAngle" (90, either way) of its target;
//   ho_check_space   valid cover and spaceMin < value < spaceMax (both
//                    exclusive; -2,000,000 and 2,000,000), the value the
//                    distance to the left or right edge end or, "side"
//                    "both" (the default), their sum; "useOffset" (true)
//                    measures to the usable bounds;
//   ho_check_cdt     nothing in the way along the polyline of "points"
//                    (sections: "base", "pos", "offset" [x, y, z], "rad"):
//                    a segment test, or a sphere sweep of the segment's
//                    first point's "rad"; fewer than two points: true. A
//                    point lies on the valid cover ("base" "itrc", the
//                    default) or on the neighbour try_change_hideout cached
//                    for a side ("itrc_change_right", "itrc_change_left",
//                    plr_cover_moves.h), at the player's height above the
//                    cover; a point whose cover is missing makes it false.
//
// "side" reads a text that is exactly "right" as right and anything else as
// left (descriptions rely on it: "Right" is left); a text other than "left"
// and "right" is logged once per text.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/col/cdt_filter.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/m3d/m3d_vector.h"

class psSECTION;

// Reads "side" into right (its current value when absent), as above.
void plrReadSide(const psSECTION& section, bool& right, const char* context);

class plrTRIG_HO_DRAG : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    float speed = 5.0f;
};

class plrTRIG_HO_ANGLES_DEBUG : public ctrlDESC {
public:
    bool Execute(ctrlCONTEXT& context) override;
};

class plrCOND_HO_REACHED : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    float snapDist = 0.0f;
    float snapAngle = 90.0f;
};

class plrCOND_HO_CHECK_SPACE : public ctrlCONDITION_DESC {
public:
    enum SIDE : uint8_t { SIDE_LEFT, SIDE_RIGHT, SIDE_BOTH };

    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    float spaceMin = -2000000.0f;
    float spaceMax = 2000000.0f;
    SIDE side = SIDE_BOTH;
    bool useOffset = true;
};

// One point of "ho_check_cdt".
struct hoREF_POINT {
    dsSTRID base{"itrc"};
    dsSTRID pos;
    m3dV offset = {0.0f, 0.0f, 0.0f};
    float rad = 0.0f;
};

class plrCOND_HO_CHECK_CDT : public ctrlCONDITION_DESC {
public:
    plrCOND_HO_CHECK_CDT();
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    dsVECTOR<hoREF_POINT> points;
    // Query flags 2, group mask 0xFFFF9777, type mask 1.
    cdtFILTER filter;
};

// Registers the classes above (kept when registered already); false when a
// parent is missing.
bool plrRegisterCoverChecks();
