/*
 * Keeps the cover users of the characters, moves a character into its cover, and passes entry
 * searches to whichever search is installed. A candidate that a search returns is turned into a
 * listed user in the entering state, and Carry, called once a frame, brings the body to the edge
 * until the user is in cover and ready. Leave ends that state, but the user stays listed until it
 * is destroyed. The user list, the installed search and the settings are shared by all callers,
 * without locking.
 */
#include "engine/cover/ho_user.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/actor/ia_actor.h"
#include "engine/cover/ho_hideout_sys.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/os_crash.h"

namespace {

dsVECTOR<hoUSER*>& Users()
{
    // Built on the first call, so it exists before the first user is added. It holds plain
    // pointers and keeps no user alive.
    static dsVECTOR<hoUSER*> users;
    return users;
}

m3dV UserRow(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

// v without its part along the unit axis.
m3dV UserFlatten(const m3dV& v, const m3dV& axis) { return v - axis * m3dV::Dot(v, axis); }

// "cover: NAME WHAT at OBJECT" and the rest of the line, with TVX_DEBUG_OUTPUT.
void UserReport(const hoUSER& user, const char* what, const char* rest)
{
    if (!osDebugOutputOn())
        return;
    const dsSTRING name = user.GetOwner() ? user.GetOwner()->GetName() : dsSTRING("?");
    char line[256];
    std::snprintf(line, sizeof line, "cover: %s %s at %s%s\n", name.CStr(), what,
                  user.objectName.IsEmpty() ? "?" : user.objectName.CStr(), rest);
    osDebugPrint(line);
}

}   // namespace

hoUSER::hoUSER(const iaIACTOR* owner) : m_owner(owner)
{
    m_frame.SetIdentity();
    Users().Push(this);
}

hoUSER::~hoUSER()
{
    dsVECTOR<hoUSER*>& users = Users();
    for (int32_t i = users.Count() - 1; i >= 0; --i)
        if (users[i] == this) {
            users.Erase(i);
            break;
        }
}

m3dMATR hoUSER::GetFrame() const
{
    m3dMATR frame = m_frame;
    // Moves the origin along row x. With the origin at (1, 0, 0), x = (0, 0, 1) and position 2,
    // the point is (1, 0, 2).
    for (int i = 0; i < 3; ++i)
        frame.m[3][i] += frame.m[0][i] * m_edgePosition;
    return frame;
}

bool hoUSER::GetNormal(m3dV& out) const
{
    out = {m_frame.m[2][0], m_frame.m[2][1], m_frame.m[2][2]};
    const float length = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z);
    // The negated test also catches a length that is not a number. On failure out holds the raw
    // row, not a unit vector.
    if (!(length > 0.000001f) || !std::isfinite(length))
        return false;
    out = out * (1.0f / length);
    return true;
}

void hoUSER::SetEdgePosition(float position)
{
    // std::clamp needs its low bound not above its high one, so the bounds are sorted first in
    // case the left one is the larger.
    const float low = std::min(usableLeft, usableRight);
    const float high = std::max(usableLeft, usableRight);
    m_edgePosition = std::clamp(position, low, high);
}

void hoUSER::GetEdgeDistances(float& left, float& right, bool withOffsets) const
{
    // On an edge of length 2 with bounds 0.3 and 1.7, position 0.5 gives 0.5 and 1.5, or 0.2 and
    // 1.2 with the offsets.
    left = m_edgePosition - (withOffsets ? usableLeft : 0.0f);
    right = (withOffsets ? usableRight : edgeLength) - m_edgePosition;
}

bool hoUSER::IsHeld() const
{
    return m_active && hideoutEnabled && (m_state == hoUSER_STATE_ENTERING || m_state == hoUSER_STATE_IN_COVER);
}

bool hoUSER::Carry(m3dMATR& placement, float dt)
{
    m3dV up = UserRow(placement, 1);
    if (!IsHeld() || !up.Normalize())
        return false;
    const m3dMATR frame = GetFrame();
    const m3dV out = UserRow(frame, 2);
    const m3dV position = UserRow(placement, 3);
    // Flattening the way leaves the character's height along its own up axis unchanged, even when
    // the edge lies higher or lower.
    const m3dV way = UserFlatten(UserRow(frame, 3) + out * standDistance - position, up);
    const float remaining = way.Length();
    const float step = hoApproachStep(remaining, dt, hoMOVE_WALK, 0.0f, false, 0.0f);
    // The test avoids dividing by zero when the character already stands at its place. With 1
    // remaining and a step of 0.25, it moves a quarter of the way and 0.75 is left.
    const m3dV moved = remaining > 0.0f ? position + way * (step / remaining) : position;
    remainingDistance = remaining - step;

    // Facing the cover: the forward turned about up towards the facing's
    // reverse, both in the plane across up.
    m3dV forward = UserFlatten(UserRow(placement, 2), up);
    m3dV toCover = UserFlatten(out * -1.0f, up);
    // Stays 0 when either direction has no part across up, so a turn that cannot be measured does
    // not hold up the entry.
    remainingAngle = 0.0f;
    if (forward.Normalize() && toCover.Normalize()) {
        const float angle = m3dV::SignedAngleAroundAxisDeg(forward, toCover, up);
        // With dt 0.02 the limit is 10 degrees: an angle of 25 turns by 10 and leaves 15.
        const float most = CARRY_TURN_SPEED * dt;
        const float turn = std::clamp(angle, -most, most);
        m3dRotateAroundAxis(m3dV{0.0f, 0.0f, 0.0f}, up, turn, forward, forward);
        remainingAngle = angle - turn;
    } else {
        forward = UserRow(placement, 2);
    }
    placement.SetLookDir(moved, forward, up);

    // Tested on what is left after this frame's move. A user already in cover is still carried but
    // skips this, so the report comes once per entry.
    if (m_state == hoUSER_STATE_ENTERING && remainingDistance < CARRY_REACH && std::fabs(remainingAngle) < CARRY_AIM) {
        m_state = hoUSER_STATE_IN_COVER;
        m_ready = true;
        char how[32];
        std::snprintf(how, sizeof how, " (%s, facing %s)", high ? "high" : "low", m_right ? "right" : "left");
        UserReport(*this, "takes cover", how);
    }
    return true;
}

void hoUSER::Rejoin(const m3dV& position)
{
    if (m_state != hoUSER_STATE_IN_COVER)
        return;
    // Measured from the edge's left end, hence m_frame and not GetFrame, whose origin is the
    // current point. With origin (1, 0, 0) and x = (1, 0, 0), position (3.5, 0, 1) gives 2.5
    // before clamping.
    SetEdgePosition(m3dV::Dot(position - UserRow(m_frame, 3), UserRow(m_frame, 0)));
}

void hoUSER::Leave()
{
    // The report comes before the reset because it depends on the state; a second Leave prints
    // nothing.
    if (m_active && (m_state == hoUSER_STATE_ENTERING || m_state == hoUSER_STATE_IN_COVER))
        UserReport(*this, "leaves cover", "");
    m_state = hoUSER_STATE_NONE;
    m_active = false;
    m_ready = false;
}

hoUSER* hoHIDEOUT_SYS::GetCoverUser(const iaIACTOR* owner)
{
    const dsVECTOR<hoUSER*>& users = Users();
    // Searched from the newest, so a fresh user hides an older one of the same owner that
    // something still references. An inactive user can be returned too.
    for (int32_t i = users.Count() - 1; i >= 0; --i)
        if (users[i]->GetOwner() == owner)
            return users[i];
    return nullptr;
}

// --- the entry search ----------------------------------------------------------------------

namespace {
// Set from outside and not owned: it must stay alive until SetSearch replaces or clears it.
hoSEARCH* gSearch = nullptr;
}   // namespace

// The default distance is read once here; later changes to the settings do not reach existing
// queries.
hoENTRY_QUERY::hoENTRY_QUERY() : distance(hoHIDEOUT_SYS::Settings().defaultDistance)
{
    placement.SetIdentity();
    userPlacement.SetIdentity();
}

void hoENTRY_QUERY::SetPlacements(const m3dMATR& userMatrix, const m3dMATR& view, bool isZeroGravity)
{
    placement = userMatrix;
    userPlacement = view;
    zeroGravity = isZeroGravity;
}

void hoENTRY_QUERY::SetRay(const m3dV& start, const m3dV& direction, const m3dV& up)
{
    rayStart = start;
    rayDirection = direction;
    rayUp = up;
    hasRay = true;
}

bool hoCANDIDATE::FreeSpaceTest(float /*side*/, float /*height*/, float /*depth*/) const { return true; }

m3dMATR hoCANDIDATE::GetEntryFrame() const
{
    m3dMATR frame = edgeFrame;
    for (int i = 0; i < 3; ++i)
        frame.m[3][i] += frame.m[0][i] * entryPosition;
    return frame;
}

void hoCANDIDATE::GetEdgeDistances(float& left, float& right, bool withOffsets) const
{
    left = entryPosition - (withOffsets ? usableLeft : 0.0f);
    right = (withOffsets ? usableRight : edgeLength) - entryPosition;
}

dsREF_PTR<hoUSER> hoHIDEOUT_SYS::GetCoverUser(hoCANDIDATE* candidate, const iaIACTOR* owner)
{
    if (!candidate)
        return dsREF_PTR<hoUSER>();
    dsREF_PTR<hoUSER> user(new hoUSER(owner));
    user->SetFrame(candidate->edgeFrame);
    user->edgeLength = candidate->edgeLength;
    user->usableLeft = candidate->usableLeft;
    user->usableRight = candidate->usableRight;
    user->high = candidate->IsHigh();
    user->objectName = candidate->objectName;
    user->standDistance = candidate->standDistance;
    user->damageFactor = candidate->protection;
    user->wideAngle = (candidate->edgeFlags & hoCANDIDATE::EDGE_LOW) != 0;
    user->linked = candidate->owner;
    user->place = candidate->place;
    // Comes after the usable bounds, since the position is clamped into them; with both still 0 it
    // would become 0.
    user->SetEdgePosition(candidate->entryPosition);
    user->SetState(hoUSER_STATE_ENTERING);
    user->SetActive(true);
    // Everything needed has been copied by now. The caller's pointer is dead after this call.
    delete candidate;
    return user;
}

void hoENTRY_QUERY::SetDirection(const m3dV& position, const m3dV& direction, const m3dV& up, uint32_t flag)
{
    // Up (0, 1, 0) and direction (0, 0, 1) give side (1, 0, 0). Nothing is normalised here, so up
    // and direction must be unit length and perpendicular for a proper frame.
    const m3dV side = m3dV::Cross(up, direction);
    const m3dV rows[4] = {side, up, direction, position};
    for (int r = 0; r < 4; ++r) {
        placement.m[r][0] = rows[r].x;
        placement.m[r][1] = rows[r].y;
        placement.m[r][2] = rows[r].z;
    }
    SetRay(position, direction, up);
    // The flag is added to those already set; userPlacement keeps its value, so the view does not
    // follow the new direction.
    flags |= flag;
}

hoCANDIDATE* hoSEARCH::FindAdjacent(const hoENTRY_QUERY* /*query*/, const hoUSER& /*from*/, const m3dV& /*direction*/,
                                    int32_t /*mode*/)
{
    return nullptr;
}

hoCANDIDATE* hoSEARCH::FindAlongWall(const hoUSER& /*from*/, float /*distance*/) { return nullptr; }

void hoHIDEOUT_SYS::SetSearch(hoSEARCH* search) { gSearch = search; }

hoSEARCH* hoHIDEOUT_SYS::GetSearch() { return gSearch; }

hoCANDIDATE* hoHIDEOUT_SYS::FindAdjacent(const hoENTRY_QUERY* query, const hoUSER& from, const m3dV& direction,
                                         int32_t mode)
{
    // Null means either no installed search or no cover found; the caller cannot tell which.
    return gSearch ? gSearch->FindAdjacent(query, from, direction, mode) : nullptr;
}

hoCANDIDATE* hoHIDEOUT_SYS::FindAlongWall(const hoUSER& from, float distance)
{
    return gSearch ? gSearch->FindAlongWall(from, distance) : nullptr;
}

hoCANDIDATE* hoHIDEOUT_SYS::Search(const hoENTRY_QUERY& query) { return gSearch ? gSearch->Search(query) : nullptr; }

hoHIDEOUT_SYS::SETTINGS& hoHIDEOUT_SYS::Settings()
{
    // One shared object, handed out by reference, so a write through it changes the settings for
    // all callers.
    static SETTINGS settings;
    return settings;
}
