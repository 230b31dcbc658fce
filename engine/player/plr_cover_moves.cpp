/*
 * Moves a user out of, over and between covers by sending events to its body machine. Changing
 * cover takes two steps: a condition searches for a candidate and stores it in a cache held by the
 * context, then a trigger takes it out and sends the change. Each cache has one slot per side, and
 * the ordinary change and the change-out use separate caches, so neither overwrites the other's
 * find. A trigger run without its condition finds an empty slot and answers false. Leaving by a
 * roll, jumping over and changing along a wall work without a cache and do any search themselves.
 */
#include "engine/player/plr_cover_moves.h"

#include <cstring>
#include <memory>
#include <new>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/cover/ho_interaction.h"
#include "engine/cover/ho_user.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/obj/obj_instance.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_cover_checks.h"
#include "engine/player/plr_cover_entry.h"
#include "engine/player/plr_input_conditions.h"
#include "engine/ps/ps_section.h"

namespace {

// The values of the free-space test.
constexpr float kSpaceSide = 0.2f, kSpaceHeight = 0.5f, kSpaceDepth = 0.3f;
// The rays across the cover.
constexpr float kJumpRay = 10.0f;

// For a cover frame the code uses row 0 as the axis along the edge, 1 as up, 2 as the normal
// toward the user's side and 3 as the position.
m3dV MoveRow(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

useUSER* MoveUser(ctrlCONTEXT& context) { return static_cast<useUSER*>(context.Lookup(gCtrlKeyUser)); }

hoUSER* MoveCover(const useUSER* user) { return user ? hoHIDEOUT_SYS::GetCoverUser(user->owner) : nullptr; }

// Non-null only for a non-null user, so callers that test the cover may dereference user without a
// test of its own.
hoUSER* MoveValidCover(const useUSER* user)
{
    hoUSER* cover = MoveCover(user);
    return cover && cover->IsValidCover() ? cover : nullptr;
}

// Each name instantiates its own function and so its own static key, made on the first call. The
// name must be an array with static storage to serve as a template argument.
template <const char* NAME>
const ctrlCONTEXT_KEY& CacheKey()
{
    static const ctrlCONTEXT_KEY key = ctrlCONTEXT_KEY::Registered(dsSTRID(NAME));
    return key;
}
constexpr char kChangeCache[] = "hoChangeCtrlCache";
constexpr char kChangeOutCache[] = "hoChangeOutCtrlCache";

// Creates the cache on first use and leaves it to the context, which frees it through the deleter.
// Null when the allocation or the hand-over fails, so callers must test it.
template <const char* NAME>
plrCHANGE_CACHE* Cache(ctrlCONTEXT& context)
{
    const ctrlCONTEXT_KEY& key = CacheKey<NAME>();
    if (auto* cache = static_cast<plrCHANGE_CACHE*>(context.GetOwnValue(key.index)))
        return cache;
    auto* cache = new (std::nothrow) plrCHANGE_CACHE();
    if (cache && !context.SetOwnedValue(key, cache, [](void* value) { delete static_cast<plrCHANGE_CACHE*>(value); })) {
        delete cache;
        return nullptr;
    }
    return cache;
}

// Sends the event with a handle list of the candidate's cover user.
void SendWithCoverUser(const useUSER& user, const char* event, hoCANDIDATE* candidate, bool setSide = false,
                       bool right = false)
{
    // The callers neither delete nor use the candidate after handing it in here.
    dsREF_PTR<hoUSER> cover = hoHIDEOUT_SYS::GetCoverUser(candidate, user.owner);
    // Set before the event goes out, so the receiver already finds the new side on the cover user.
    if (setSide)
        cover->SetSide(right);
    hoHANDLE_LIST list;
    list.users.Push(cover);
    plrSendBodyEvent(user, dsSTRID(event), &list);
}

// The link onto the cover's frame turned about its up: the body moves and
// turns toward it (position and orientation, up to 30 units and 320
// degrees a second), held as the body's interaction.
void AttachJumpLink(const useUSER& user, const m3dMATR& frame)
{
    // Just past half a turn: about an up of (0,1,0), the row (1,0,0) gets x = cos 182 = -0.9994,
    // with about 0.035 left on z.
    constexpr float kTurn = 182.0f;
    const m3dV up = MoveRow(frame, 1);
    m3dV axis = up;
    // An up row of zero length gives no axis to turn about; then no link is sent.
    if (!axis.Normalize())
        return;
    m3dQUAT turn;
    turn.SetAxisAngleDeg(kTurn, axis);
    navPLACE_DESC desc;
    // Copies the position row too; the loop below replaces only the three axis rows.
    desc.target = frame;
    for (int row = 0; row < 3; ++row) {
        m3dV turned;
        turn.Rotate(MoveRow(frame, row), turned);
        desc.target.m[row][0] = turned.x;
        desc.target.m[row][1] = turned.y;
        desc.target.m[row][2] = turned.z;
    }
    desc.hasTarget = true;
    desc.snapFlags = navSNAP_ORIENT | navSNAP_POSITION;
    desc.velLinearMax = 30.0f;
    desc.velAngularMax = 320.0f;
    bfsmATTACH_ITRC_RECORD record;
    // Shared ownership lets a receiver that copies the pointer keep the link after this local
    // record is gone.
    record.interaction = std::make_shared<plrJUMP_LINK>(desc);
    plrSendBodyEvent(user, dsSTRID("action__attach_itrc"), &record);
}

template <class DESC>
bool RegisterMove(BRAND_FACTORY* brand, const char* name)
{
    if (!brand->FindDesc("base"))
        return false;
    // A name registered earlier is kept and counts as success; only a missing "base" or a failed
    // registration gives false.
    if (!brand->FindDesc(name))
        RegisterClass<DESC>(name, "base", brand);
    return brand->FindDesc(name) != nullptr;
}

}   // namespace

// The cache owns what is still in its slots; a slot emptied by Take is null, and deleting null
// does nothing.
plrCHANGE_CACHE::~plrCHANGE_CACHE()
{
    delete slots[0];
    delete slots[1];
}

// Takes ownership of the candidate. Null empties the slot, and storing the pointer already held
// must not delete it, hence the comparison.
void plrCHANGE_CACHE::Store(bool right, hoCANDIDATE* candidate)
{
    hoCANDIDATE*& slot = slots[right ? 1 : 0];
    if (slot != candidate)
        delete slot;
    slot = candidate;
}

plrCHANGE_CACHE* plrChangeCache(ctrlCONTEXT& context) { return Cache<kChangeCache>(context); }

// Ownership passes to the caller, who must delete the candidate or hand it on; a second call for
// the same side gives null.
hoCANDIDATE* plrCHANGE_CACHE::Take(bool right)
{
    hoCANDIDATE* candidate = slots[right ? 1 : 0];
    slots[right ? 1 : 0] = nullptr;
    return candidate;
}

// --- leaving and jumping ------------------------------------------------------------------

bool plrTRIG_HO_LEAVE_ROLL::Execute(ctrlCONTEXT& context)
{
    const useUSER* user = MoveUser(context);
    const hoUSER* cover = MoveValidCover(user);
    objINSTANCE* instance = user ? entInstanceOf(user->owner) : nullptr;
    if (!cover || !instance)
        return false;
    const m3dMATR frame = cover->GetFrame();
    const m3dV x = MoveRow(frame, 0);
    const float angle = m3dV::SignedAngleAroundAxisDeg(user->direction, MoveRow(frame, 2), MoveRow(frame, 1));
    // A direction more than 90 degrees off the normal points into the cover, so the roll goes
    // along the edge instead: 120 gives -x, -120 gives x, and 45 keeps the user's own direction.
    const m3dV roll = angle > 90.0f ? -x : (angle < -90.0f ? x : user->direction);
    m3dMATR world;
    instance->GetMatrix(world);
    // The event carries a world position, not a direction: the instance's position plus the roll
    // vector.
    m3dV target = MoveRow(world, 3) + roll;
    plrSendBodyEvent(*user, dsSTRID("move_floor__roll"), &target);
    return true;
}

void plrTRIG_HO_JUMP_OVER::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    enterAfterJump = section.GetBoolDef("enterAfterJump", enterAfterJump);
    // A missing key or an unknown text keeps the current jumpType.
    if (section.HasKey("jumpType")) {
        const dsSTRING text = section.GetStringDef("jumpType", dsSTRING());
        if (std::strcmp(text.CStr(), "short") == 0)
            jumpType = JUMP_SHORT;
        else if (std::strcmp(text.CStr(), "long") == 0)
            jumpType = JUMP_LONG;
        else if (std::strcmp(text.CStr(), "auto") == 0)
            jumpType = JUMP_AUTO;
    }
}

bool plrTRIG_HO_JUMP_OVER::Execute(ctrlCONTEXT& context)
{
    const useUSER* user = MoveUser(context);
    const hoUSER* cover = MoveValidCover(user);
    if (!cover)
        return false;
    const m3dMATR frame = cover->GetFrame();
    const m3dV y = MoveRow(frame, 1), z = MoveRow(frame, 2), origin = MoveRow(frame, 3);
    objINSTANCE* own = entInstanceOf(user->owner);
    cdtFILTER first(0, 0xFFFFFFFFu, 4096, own);
    cdtFILTER second(1, 0xFFFFFFFFu, 4096, own);
    float landRatio = 0.0f;
    dsREF_PTR<hoUSER> behind;
    // A fixed short or long jump that does not enter cover afterwards needs neither ray.
    if (jumpType == JUMP_AUTO || enterAfterJump) {
        // Starts half a unit up and 0.2 out on the user's side, so that the ray runs through the
        // cover's plane from in front.
        const m3dV start = origin + y * 0.5f + z * 0.2f;
        const m3dV across = -z;
        cdtRESULT hit;
        if (cdtWORLD::CastRay(start, across, kJumpRay, &first, &hit) && hit.IsHit()) {
            // Restarts just past the first hit, so the second ray does not begin on the surface
            // already found.
            const m3dV beyond = *hit.GetPoint() + across * 0.01f;
            cdtRESULT land;
            if (cdtWORLD::CastRay(beyond, across, kJumpRay, &second, &land) && land.IsHit()) {
                landRatio = land.GetDist();
                if (enterAfterJump) {
                    hoENTRY_QUERY query;
                    // Looks half a unit beyond the second hit. With the normal along +z and the
                    // cover at z 0, the first ray starts at z 0.2; a hit at 0 restarts at -0.01,
                    // and a second hit at -0.6 puts the search at -1.1.
                    query.SetDirection(*land.GetPoint() + across * 0.5f, z, y, 0);
                    if (hoCANDIDATE* candidate = hoHIDEOUT_SYS::Search(query))
                        behind = hoHIDEOUT_SYS::GetCoverUser(candidate, user->owner);
                }
            }
        }
    }
    // If either ray misses, landRatio is still 0, and that is what the automatic choice compares.
    const bool jumpLong = jumpType == JUMP_LONG || (jumpType == JUMP_AUTO && landRatio >= kLongRatio);
    if (!jumpLong) {
        // The short jump has an event for each side and asks for a ready cover before reading the
        // side; the long jump has no sides.
        if (cover->IsReady()) {
            const char* event =
                cover->IsRight()
                    ? (enterAfterJump ? "hideout__sit_right_jump_short_ho" : "hideout__sit_right_jump_short")
                    : (enterAfterJump ? "hideout__sit_left_jump_short_ho" : "hideout__sit_left_jump_short");
            plrSendBodyEvent(*user, dsSTRID(event), nullptr);
        }
    } else {
        plrSendBodyEvent(*user, dsSTRID(enterAfterJump ? "hideout__jump_long_ho" : "hideout__jump_long"), nullptr);
    }
    if (enterAfterJump)
        AttachJumpLink(*user, frame);
    // Set only when both rays hit and the search found a cover; it is sent last, after the jump
    // event and the link.
    if (behind) {
        hoHANDLE_LIST list;
        list.users.Push(behind);
        plrSendBodyEvent(*user, dsSTRID("floor_hideout__set_itrc"), &list);
    }
    return true;
}

// --- changing covers ----------------------------------------------------------------------

void plrCOND_TRY_CHANGE_HIDEOUT::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    plrReadSide(section, right, context);
}

bool plrCOND_TRY_CHANGE_HIDEOUT::Evaluate(ctrlCONTEXT& context)
{
    const useUSER* user = MoveUser(context);
    const hoUSER* cover = MoveValidCover(user);
    objINSTANCE* instance = user ? entInstanceOf(user->owner) : nullptr;
    plrCHANGE_CACHE* cache = Cache<kChangeCache>(context);
    if (!cover || !instance || !cache)
        return false;
    m3dMATR world;
    instance->GetMatrix(world);
    const m3dV up = MoveRow(world, 1);
    hoENTRY_QUERY query;
    if (const plrCAMERA_BASE* camera = plrFindUserCamera(context)) {
        m3dMATR view;
        camera->GetViewMatrix(view);
        m3dV look = MoveRow(view, 2);
        // Removes the part along up, leaving a level direction: (0,-0.6,0.8) with up (0,1,0)
        // becomes (0,0,0.8), then (0,0,1). A view straight up or down leaves nothing to normalize,
        // and the query gets no direction.
        look = look - up * m3dV::Dot(look, up);
        if (look.Normalize())
            query.SetDirection(MoveRow(world, 3), look, up, hoQUERY_NEIGHBOUR);
    }
    // Repeated because SetDirection is skipped without a camera or a level direction, and the
    // search needs the flag either way.
    query.flags |= hoQUERY_NEIGHBOUR;
    const m3dMATR frame = cover->GetFrame();
    const m3dV x = MoveRow(frame, 0);
    hoCANDIDATE* candidate = hoHIDEOUT_SYS::FindAdjacent(&query, *cover, right ? x : -x, 6);
    if (candidate) {
        const float s = right ? 1.0f : -1.0f;
        const m3dMATR to = candidate->GetEntryFrame();
        // The segment runs one up row above both covers, between their facing ends. Going right
        // from an axis-aligned cover at the origin to one at (3,0,0), it goes from (0.5,1,0) to
        // (2.5,1,0.5), the last 0.5 being along the new cover's normal.
        const m3dV start = MoveRow(frame, 3) + MoveRow(frame, 1) + x * (0.5f * s);
        const m3dV end = MoveRow(to, 3) + MoveRow(to, 1) - MoveRow(to, 0) * (0.5f * s) + MoveRow(to, 2) * 0.5f;
        static cdtFILTER filter(0, 0xFFFF9777u, 1);
        // The candidate needs both room to stand and a clear way there; the segment is not tested
        // when the room is lacking.
        if (!candidate->FreeSpaceTest(kSpaceSide, kSpaceHeight, kSpaceDepth) ||
            !cdtWORLD::IsSegmentClear(start, end, &filter)) {
            delete candidate;
            candidate = nullptr;
        }
    }
    // Stored even when null, so a failed search also drops the candidate of an earlier one.
    cache->Store(right, candidate);
    return candidate != nullptr;
}

bool plrCOND_CHANGE_HIDEOUT_IS_HIGH::Evaluate(ctrlCONTEXT& context)
{
    plrCHANGE_CACHE* cache = Cache<kChangeCache>(context);
    // This uses the candidate up: a second evaluation, or "ho_change_floor" on the same side,
    // finds the slot empty until "try_change_hideout" has stored a new one. An empty slot counts
    // as high.
    hoCANDIDATE* candidate = cache ? cache->Take(right) : nullptr;
    const bool high = !candidate || !(candidate->edgeFlags & hoCANDIDATE::EDGE_LOW);
    delete candidate;
    return high;
}

bool plrCOND_TRY_HO_CHANGE_OUT::Evaluate(ctrlCONTEXT& context)
{
    const useUSER* user = MoveUser(context);
    const hoUSER* cover = MoveValidCover(user);
    plrCHANGE_CACHE* cache = Cache<kChangeOutCache>(context);
    if (!cover || !cache)
        return false;
    // Searches with no query and no direction, so the side is told by the last argument alone.
    // Only free space is tested here, not the way to it.
    hoCANDIDATE* candidate = hoHIDEOUT_SYS::FindAdjacent(nullptr, *cover, m3dV{0.0f, 0.0f, 0.0f}, right ? 8 : 7);
    if (candidate && !candidate->FreeSpaceTest(kSpaceSide, kSpaceHeight, kSpaceDepth)) {
        delete candidate;
        candidate = nullptr;
    }
    cache->Store(right, candidate);
    return candidate != nullptr;
}

void plrTRIG_HO_CHANGE_FLOOR::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    plrReadSide(section, right, context);
}

bool plrTRIG_HO_CHANGE_FLOOR::Execute(ctrlCONTEXT& context)
{
    const useUSER* user = MoveUser(context);
    plrCHANGE_CACHE* cache = Cache<kChangeCache>(context);
    hoCANDIDATE* candidate = cache ? cache->Take(right) : nullptr;
    if (!candidate)
        return false;
    // The candidate has already left the cache, so it must be deleted here or nobody would own it.
    if (!user) {
        delete candidate;
        return false;
    }
    SendWithCoverUser(*user, "hideout__change", candidate);
    return true;
}

void plrTRIG_HO_CHANGE_FLOOR_ALONG_WALL::DeclareFields(const psSECTION& section, const char* context)
{
    plrTRIG_HO_CHANGE_FLOOR::DeclareFields(section, context);
    distMax = section.GetFloatDef("distMax", distMax);
}

bool plrTRIG_HO_CHANGE_FLOOR_ALONG_WALL::Execute(ctrlCONTEXT& context)
{
    const useUSER* user = MoveUser(context);
    const hoUSER* cover = MoveValidCover(user);
    // Having no cover or finding no candidate still answers true, unlike the other change
    // triggers.
    if (!cover)
        return true;
    // The sign carries the side: a distMax of 3 searches 3 to the right or -3 to the left.
    hoCANDIDATE* candidate = hoHIDEOUT_SYS::FindAlongWall(*cover, right ? distMax : -distMax);
    if (!candidate)
        return true;
    plrSendBodyEvent(*user, dsSTRID(right ? "floor_hideout__turn_right" : "floor_hideout__turn_left"), nullptr);
    SendWithCoverUser(*user, "hideout__change_along", candidate);
    return true;
}

bool plrTRIG_HO_CHANGE_OUT::Execute(ctrlCONTEXT& context)
{
    const useUSER* user = MoveUser(context);
    plrCHANGE_CACHE* cache = Cache<kChangeOutCache>(context);
    hoCANDIDATE* candidate = cache ? cache->Take(right) : nullptr;
    if (!candidate)
        return false;
    // Tested again because the space may have filled since the condition stored the candidate.
    if (!user || !candidate->FreeSpaceTest(kSpaceSide, kSpaceHeight, kSpaceDepth)) {
        delete candidate;
        return false;
    }
    // The user arrives on the opposite side: a change out to the right sets the left side on the
    // new cover.
    SendWithCoverUser(*user, "hideout__change_side", candidate, true, !right);
    return true;
}

bool plrRegisterCoverMoves()
{
    BRAND_FACTORY* conditions = ctrlGetConditionBrand();
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    if (!conditions || !triggers)
        return true;
    (void)CacheKey<kChangeCache>();
    (void)CacheKey<kChangeOutCache>();
    // These all sit directly under "base", so their order is free, but the first failure stops the
    // rest.
    return RegisterMove<plrTRIG_HO_JUMP_OVER>(triggers, "ho_jump_over") &&
           RegisterMove<plrTRIG_HO_CHANGE_FLOOR>(triggers, "ho_change_floor") &&
           RegisterMove<plrTRIG_HO_LEAVE_ROLL>(triggers, "ho_leave_roll") &&
           RegisterMove<plrTRIG_HO_CHANGE_FLOOR_ALONG_WALL>(triggers, "ho_change_floor_along_wall") &&
           RegisterMove<plrTRIG_HO_CHANGE_OUT>(triggers, "ho_change_out") &&
           RegisterMove<plrCOND_TRY_HO_CHANGE_OUT>(conditions, "try_ho_change_out") &&
           RegisterMove<plrCOND_TRY_CHANGE_HIDEOUT>(conditions, "try_change_hideout") &&
           RegisterMove<plrCOND_CHANGE_HIDEOUT_IS_HIGH>(conditions, "change_hideout_is_high");
}
