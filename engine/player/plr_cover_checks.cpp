/*
 * Registers and runs the cover triggers and conditions, which act on the cover user that
 * hoHIDEOUT_SYS finds for the context's user entity. A descriptor takes its tuning from a section
 * in DeclareFields; later Execute or Evaluate gets only the context and looks the cover up afresh,
 * so no cover pointer is kept between calls. The polyline check turns its points into world
 * positions through CheckBaseEdge and ResolveRefPoint, then tests the segments between them in
 * order. It can also read the neighbour cache of plr_cover_moves, so its answer depends on what
 * was cached there before.
 */
#include "engine/player/plr_cover_checks.h"

#include <cstring>
#include <string>
#include <unordered_set>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/cover/ho_user.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/dbg_debug.h"
#include "engine/player/plr_cover_moves.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// The cast relies on gCtrlKeyUser being filled with a useUSER and nothing else; callers must test
// the result for null.
const useUSER* CheckUser(ctrlCONTEXT& context) { return static_cast<const useUSER*>(context.Lookup(gCtrlKeyUser)); }

hoUSER* CheckCoverUser(ctrlCONTEXT& context)
{
    const useUSER* user = CheckUser(context);
    return user ? hoHIDEOUT_SYS::GetCoverUser(user->owner) : nullptr;
}

// The checks that measure along an edge use this stricter lookup. ho_drag and ho_reached go
// through CheckCoverUser and so also work on a user who is not in valid cover.
hoUSER* CheckValidCover(ctrlCONTEXT& context)
{
    hoUSER* cover = CheckCoverUser(context);
    return cover && cover->IsValidCover() ? cover : nullptr;
}

// Rows 0 to 2 are read as a frame's axes and row 3 as its position.
m3dV CheckRow(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

// Repeated calls do no harm: a name that is already known keeps its class. The last lookup makes a
// registration that did not take come back as false.
template <class DESC>
bool RegisterCheck(BRAND_FACTORY* brand, const char* name)
{
    if (!brand->FindDesc("base"))
        return false;
    if (!brand->FindDesc(name))
        RegisterClass<DESC>(name, "base", brand);
    return brand->FindDesc(name) != nullptr;
}

}   // namespace

void plrReadSide(const psSECTION& section, bool& right, const char* context)
{
    if (!section.HasKey("side"))
        return;
    const dsSTRING text = section.GetStringDef("side", dsSTRING(right ? "right" : "left"));
    // The comparison is exact, including case, and runs before the check for "left" so that an
    // unknown text has already set right to false when it is logged.
    right = std::strcmp(text.CStr(), "right") == 0;
    if (right || std::strcmp(text.CStr(), "left") == 0)
        return;
    // The set lasts for the whole run and is shared by the callers, so a wrong text is printed
    // with the context that met it first and not again for later ones.
    static std::unordered_set<std::string> logged;
    if (logged.insert(text.CStr()).second)
        dbgPrint("%s: side '%s' is neither \"left\" nor \"right\"; it reads as left", context ? context : "",
                 text.CStr());
}

// --- triggers --------------------------------------------------------------------------

void plrTRIG_HO_DRAG::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    speed = section.GetFloatDef("speed", speed);
}

bool plrTRIG_HO_DRAG::Execute(ctrlCONTEXT& context)
{
    hoUSER* cover = CheckCoverUser(context);
    if (!cover)
        return false;
    // The step scales with frame time: at speed 5 and a frame of 0.02 seconds the position grows
    // by 0.1. A negative speed moves towards the left end.
    cover->SetEdgePosition(cover->GetEdgePosition() + speed * gsFRAME_STATE::GetFrameTime());
    return true;
}

bool plrTRIG_HO_ANGLES_DEBUG::Execute(ctrlCONTEXT& /*context*/) { return true; }

// --- conditions ------------------------------------------------------------------------

void plrCOND_HO_REACHED::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    snapDist = section.GetFloatDef("snapDist", snapDist);
    snapAngle = section.GetFloatDef("snapAngle", snapAngle);
}

bool plrCOND_HO_REACHED::Evaluate(ctrlCONTEXT& context)
{
    const hoUSER* cover = CheckCoverUser(context);
    // The distance limit is inclusive, so the default snapDist of 0 passes only when no distance
    // remains. The angle counts either way: with the default 90, -90 passes and 91 does not.
    return cover && cover->IsReady() && cover->remainingDistance <= snapDist &&
           m3dAbs(cover->remainingAngle) <= snapAngle;
}

void plrCOND_HO_CHECK_SPACE::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    spaceMin = section.GetFloatDef("spaceMin", spaceMin);
    spaceMax = section.GetFloatDef("spaceMax", spaceMax);
    if (section.HasKey("side")) {
        const dsSTRING text = section.GetStringDef("side", dsSTRING());
        // "both" has to be caught here, because plrReadSide knows only two sides and would log it
        // and read it as left.
        if (std::strcmp(text.CStr(), "both") == 0) {
            side = SIDE_BOTH;
        } else {
            bool right = side == SIDE_RIGHT;
            plrReadSide(section, right, context);
            side = right ? SIDE_RIGHT : SIDE_LEFT;
        }
    }
    // The flag is read as a number: 0 turns it off, any other value turns it on, and a missing key
    // keeps the current setting.
    useOffset = section.GetFloatDef("useOffset", useOffset ? 1.0f : 0.0f) != 0.0f;
}

bool plrCOND_HO_CHECK_SPACE::Evaluate(ctrlCONTEXT& context)
{
    const hoUSER* cover = CheckValidCover(context);
    if (!cover)
        return false;
    float left = 0.0f, right = 0.0f;
    cover->GetEdgeDistances(left, right, useOffset);
    // With 2 to the left and 3 to the right, SIDE_BOTH gives 5. A spaceMin of 5 then fails, since
    // the comparison below is strict at both ends.
    const float value = side == SIDE_LEFT ? left : (side == SIDE_RIGHT ? right : left + right);
    return spaceMin < value && value < spaceMax;
}

plrCOND_HO_CHECK_CDT::plrCOND_HO_CHECK_CDT() : filter(2, 0xFFFF9777u, 1) {}

void plrCOND_HO_CHECK_CDT::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    psARRAY array;
    // Without a "points" array the current points stay. An array that is present replaces them
    // entirely, and an empty one leaves a check that is true.
    if (!section.ReadArray("points", array))
        return;
    points.Truncate(0);
    for (int i = 0; i < array.Count(); ++i) {
        const psSECTION entry = array.GetSection(i);
        // A fresh point for each entry keeps values from leaking from one entry to the next: a
        // missing key gets the default of hoREF_POINT, not the previous point's value.
        hoREF_POINT point;
        point.base = entry.GetStrIdDef("base", point.base);
        point.pos = entry.GetStrIdDef("pos", point.pos);
        point.offset = entry.GetVectorDef("offset", point.offset);
        point.rad = entry.GetFloatDef("rad", point.rad);
        points.Push(point);
    }
}

namespace {

// The edge a reference point lies on: its frame with the origin at the
// point on the edge (the current one of the player's cover, the entry
// point of a neighbour), that point's position along the edge, the edge's
// length and usable bounds.
struct CHECK_EDGE {
    m3dMATR frame;
    float at = 0.0f;
    float length = 0.0f;
    float usableLeft = 0.0f;
    float usableRight = 0.0f;
};

// The edge of the point's base: the valid cover ("itrc") or the neighbour
// cached for that side ("itrc_change_right", "itrc_change_left"); false
// for any other base or a missing cover.
bool CheckBaseEdge(dsSTRID base, const hoUSER* valid, ctrlCONTEXT& context, CHECK_EDGE& out)
{
    static const dsSTRID kItrc("itrc"), kChangeRight("itrc_change_right"), kChangeLeft("itrc_change_left");
    if (base == kItrc) {
        if (!valid)
            return false;
        out.frame = valid->GetFrame();
        out.at = valid->GetEdgePosition();
        out.length = valid->edgeLength;
        out.usableLeft = valid->usableLeft;
        out.usableRight = valid->usableRight;
        return true;
    }
    if (base != kChangeRight && base != kChangeLeft)
        return false;
    // The neighbour is only borrowed from the cache, slot 1 for right and slot 0 for left; its
    // values are copied into out and the pointer is dropped.
    plrCHANGE_CACHE* cache = plrChangeCache(context);
    const hoCANDIDATE* neighbour = cache ? cache->slots[base == kChangeRight ? 1 : 0] : nullptr;
    if (!neighbour)
        return false;
    out.frame = neighbour->GetEntryFrame();
    out.at = neighbour->entryPosition;
    out.length = neighbour->edgeLength;
    out.usableLeft = neighbour->usableLeft;
    out.usableRight = neighbour->usableRight;
    return true;
}

// The point in the world; false when its cover is missing.
bool ResolveRefPoint(const hoREF_POINT& point, const hoUSER* valid, const useUSER* user, ctrlCONTEXT& context,
                     m3dV& out)
{
    CHECK_EDGE edge;
    if (!CheckBaseEdge(point.base, valid, context, edge))
        return false;
    m3dV origin = CheckRow(edge.frame, 3);
    // The player's height above the current cover, on whichever edge the
    // point lies.
    objINSTANCE* instance = user ? entInstanceOf(user->owner) : nullptr;
    // Only the part of the offset along the player's up axis is added, so a player 1.2 above the
    // cover's frame lifts the point by 1.2, while sideways distance has no effect. Without a valid
    // cover or an instance the point stays at the height of its edge frame.
    if (valid && instance) {
        m3dMATR world;
        instance->GetMatrix(world);
        const m3dV up = CheckRow(world, 1);
        origin = origin + up * m3dV::Dot(CheckRow(world, 3) - CheckRow(valid->GetFrame(), 3), up);
    }
    // The frame's origin sits at edge.at, so positions along the edge become offsets from there.
    // With at 3, length 10 and usable bounds 0.5 and 9.5, the ends lie at -3 and 7 and the usable
    // bounds at -2.5 and 6.5. Any other "pos", also an unset one, leaves 0, the origin itself.
    float m = 0.0f;
    static const dsSTRID kEndLeft("edge_end_left"), kEndRight("edge_end_right"), kPosLeft("edge_pos_left"),
        kPosRight("edge_pos_right");
    if (point.pos == kEndLeft)
        m = -edge.at;
    else if (point.pos == kEndRight)
        m = edge.length - edge.at;
    else if (point.pos == kPosLeft)
        m = edge.usableLeft - edge.at;
    else if (point.pos == kPosRight)
        m = edge.usableRight - edge.at;
    // offset.x runs along the edge and adds to the named position, so it shifts the point from
    // that end; y and z follow the other two axes of the edge's frame.
    out = origin + CheckRow(edge.frame, 0) * (point.offset.x + m) + CheckRow(edge.frame, 1) * point.offset.y +
          CheckRow(edge.frame, 2) * point.offset.z;
    return true;
}

}   // namespace

bool plrCOND_HO_CHECK_CDT::Evaluate(ctrlCONTEXT& context)
{
    if (points.Count() < 2)
        return true;
    const useUSER* user = CheckUser(context);
    const hoUSER* valid = CheckValidCover(context);
    // Three points give two segments. The first blocked or unresolvable one ends the check, so
    // later points are not even resolved.
    for (int32_t i = 0; i + 1 < points.Count(); ++i) {
        m3dV from, to;
        if (!ResolveRefPoint(points[i], valid, user, context, from) ||
            !ResolveRefPoint(points[i + 1], valid, user, context, to))
            return false;
        // The radius comes from the segment's start, so the last point's "rad" has no effect. Its
        // sign is ignored, and a value near zero selects the segment test instead of a sweep.
        const float radius = m3dAbs(points[i].rad);
        if (radius < 0.000001f) {
            if (!cdtWORLD::IsSegmentClear(from, to, &filter))
                return false;
        } else {
            cdtSWEEP_RESULT result;
            // A sweep counts as blocked only if the cast succeeds and its result reports a hit;
            // otherwise the segment passes.
            if (cdtWORLD::CastSphere(from, to, radius, &filter, &result) && result.IsHit())
                return false;
        }
    }
    return true;
}

bool plrRegisterCoverChecks()
{
    BRAND_FACTORY* conditions = ctrlGetConditionBrand();
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    // Missing factories are not a failure: nothing is registered and the caller still gets true.
    // False is kept for a class that could not be registered, and the chain below stops at the
    // first one.
    if (!conditions || !triggers)
        return true;
    return RegisterCheck<plrTRIG_HO_DRAG>(triggers, "ho_drag") &&
           RegisterCheck<plrCOND_HO_REACHED>(conditions, "ho_reached") &&
           RegisterCheck<plrTRIG_HO_ANGLES_DEBUG>(triggers, "ho_angles_debug") &&
           RegisterCheck<plrCOND_HO_CHECK_SPACE>(conditions, "ho_check_space") &&
           RegisterCheck<plrCOND_HO_CHECK_CDT>(conditions, "ho_check_cdt");
}
