/*
 * Decides whether a user can reach a place by running cheap geometric tests before segment
 * queries. Parameters are first read from a section, then their point names are resolved to object
 * paths, either by scene path or on a given instance. smtReachTest reads the matrices from those
 * paths and hands them to smtReachTestAt, which holds all the test logic. The mode bits choose
 * which groups of tests run, and the caches decide whether an obstacle test uses a stored result
 * or asks the collision world.
 */
#include "engine/fsm/smt_reach.h"

#include <cstring>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"

namespace {

// Angles at or above this switch their test off.
constexpr float kAngleOff = 180.0f;
// The box test: the box centre within 60 degrees of the start's forward.
constexpr float kBoxMinCos = 0.5f;
// The obstacle segment toward the user: from one unit above the user to
// 0.2 above the start.
constexpr float kUserRise = 1.0f;
constexpr float kStartRise = 0.2f;
// The collision world's filter of the obstacle tests.
constexpr uint32_t kObstacleQueryFlags = 2;
constexpr uint32_t kObstacleGroupMask = 0xFFFF9777u;
constexpr uint64_t kObstacleTypeMask = 1;
// The length of NAME_MARKER without its terminating zero; the two must change together.
constexpr size_t kMarkerLength = 6;

// The tests below take row 1 as the up axis, row 2 as forward and row 3 as the position.
m3dV Row(const m3dMATR& matrix, int row) { return {matrix.m[row][0], matrix.m[row][1], matrix.m[row][2]}; }

bool StartsWithMarker(const dsSTRING& name)
{
    return std::strncmp(name.CStr(), smtREACH_PARAMS::NAME_MARKER, kMarkerLength) == 0;
}

void SetFlag(uint8_t& flags, uint8_t bit, bool on) { flags = on ? uint8_t(flags | bit) : uint8_t(flags & ~bit); }

void ReadFlag(const psSECTION& section, const char* key, uint8_t& flags, uint8_t bit)
{
    // The current bit is passed as the default, so an absent key writes back the value it already
    // had.
    SetFlag(flags, bit, section.GetBoolDef(key, (flags & bit) != 0) != 0);
}

void ReadName(const psSECTION& section, const char* key, dsSTRING& name)
{
    dsSTRING value;
    if (section.GetString(key, value))
        name = value;
}

void Replace(dsSTRING& stored, const char* given)
{
    // Null and the empty string both keep the stored name, so a caller cannot clear a name this
    // way.
    if (given && *given)
        stored = dsSTRING(given);
}

// The world filter of an obstacle test: it ignores the user's instance and
// also refuses the start's.
class REACH_FILTER : public cdtFILTER {
public:
    // The user is handed to the base filter, while the start's instance is kept here for the extra
    // check in AcceptInstance.
    REACH_FILTER(objINSTANCE* user, objINSTANCE* start)
        : cdtFILTER(kObstacleQueryFlags, kObstacleGroupMask, kObstacleTypeMask, user), m_start(start)
    {
    }
    bool AcceptInstance(objINSTANCE* instance) override
    {
        return instance != m_start && cdtFILTER::AcceptInstance(instance);
    }

private:
    objINSTANCE* m_start;
};

// Whether something lies on the segment: a cache answers by its stored
// result, or with a fresh query (mode 8) through its filter; without one
// the collision world is asked.
bool IsBlocked(const smtREACH_CACHE* cache, uint32_t mode, const m3dV& from, const m3dV& to, objINSTANCE* user,
               objINSTANCE* start)
{
    // The stored result answers without looking at the segment, so whoever owns the cache must
    // have filled it for the same two points.
    if (cache && (mode & smtREACH_MODE_FRESH) == 0)
        return cache->hit.IsValid();
    REACH_FILTER world(user, start);
    // A cache's own filter replaces the world filter entirely, and with it the exclusion of the
    // user and the start object. The fresh result stays local; the cache is not updated.
    cdtFILTER* filter = cache && cache->filter ? cache->filter : &world;
    cdtRESULT hit;
    return cdtWORLD::CastSegment(from, to, filter, &hit) && hit.IsValid();
}

}   // namespace

bool smtREACH_PARAMS::Read(const psSECTION& section)
{
    distReach = section.GetFloatDef("distReach", distReach);
    angleReach = section.GetFloatDef("angleReach", angleReach);
    angleSegment = section.GetFloatDef("angleSegment", angleSegment);
    distAngleSegmentIgnore = section.GetFloatDef("distAngleSegmentIgnore", distAngleSegmentIgnore);
    ReadFlag(section, "constraintOrient", flags, smtREACH_CONSTRAINT_ORIENT);
    ReadFlag(section, "constraintPos", flags, smtREACH_CONSTRAINT_POS);
    ReadFlag(section, "isCheckObstacle2User", flags, smtREACH_OBSTACLE_TO_USER);
    ReadFlag(section, "isCheckObstacle2Point", flags, smtREACH_OBSTACLE_TO_POINT);
    ReadFlag(section, "useBBox", flags, smtREACH_USE_BBOX);
    ReadFlag(section, "isInertiaIgnored", flags, smtREACH_INERTIA_IGNORED);
    ReadFlag(section, "calcFromCenter", flags, smtREACH_FROM_CENTRE);
    int always = 0;
    // The flag is touched only when the section supplies the key.
    if (section.GetBool("alwaysReachable", always))
        SetFlag(flags, smtREACH_ALWAYS, always != 0);
    ReadName(section, "nameStartPoint", nameStartPoint);
    ReadName(section, "nameObstaclePoint1", nameObstaclePoint1);
    ReadName(section, "nameObstaclePoint2", nameObstaclePoint2);
    return true;
}

void smtREACH_PARAMS::ResolveByName(const char* start, const char* obstacle1, const char* obstacle2,
                                    const char* baseName)
{
    // Names are replaced before resolving, so all three paths are rebuilt from the stored names,
    // including those for which nothing was given.
    Replace(nameStartPoint, start);
    Replace(nameObstaclePoint1, obstacle1);
    Replace(nameObstaclePoint2, obstacle2);
    const dsSTRING base(baseName ? baseName : "");
    const auto resolve = [&base](gsOBJ_PATH& path, const dsSTRING& name) {
        // Resetting first keeps an old target from surviving when the combined path is empty.
        path.Reset();
        dsSTRING full = base;
        // With the base "door", "#name#/use_point" gives "door/use_point", the slash coming from
        // the name itself; "use_point" without the marker gives just "door".
        if (StartsWithMarker(name))
            full += name.CStr() + kMarkerLength;
        if (!full.IsEmpty())
            path.SetByPath(full.CStr());
    };
    resolve(startPoint, nameStartPoint);
    resolve(obstaclePoint1, nameObstaclePoint1);
    resolve(obstaclePoint2, nameObstaclePoint2);
}

void smtResolvePathOnEntity(gsOBJ_PATH& path, const dsSTRING& name, objINSTANCE* instance)
{
    path.Reset();
    if (!instance)
        return;
    // Skips the marker and one separator, whichever character that is: "#name#/seat" looks up
    // "seat". The length check keeps the bare marker from being read past its end.
    if (StartsWithMarker(name) && size_t(name.Length()) > kMarkerLength)
        path.SetByNodeName(instance, name.CStr() + kMarkerLength + 1);
    else
        path.SetObject(instance);
}

void smtREACH_PARAMS::ResolveOnEntity(const char* start, const char* obstacle1, const char* obstacle2,
                                      objINSTANCE* instance)
{
    Replace(nameStartPoint, start);
    Replace(nameObstaclePoint1, obstacle1);
    Replace(nameObstaclePoint2, obstacle2);
    // With a null instance the three paths end up empty, although the names above have still been
    // replaced.
    smtResolvePathOnEntity(startPoint, nameStartPoint, instance);
    smtResolvePathOnEntity(obstaclePoint1, nameObstaclePoint1, instance);
    smtResolvePathOnEntity(obstaclePoint2, nameObstaclePoint2, instance);
}

bool smtReachTestAt(smtREACH_CACHE* pointsCache, smtREACH_CACHE* userCache, smtREACH_PARAMS& params,
                    const m3dMATR& start, objINSTANCE* startObject, const m3dMATR& user, objINSTANCE* userInstance,
                    const smtPOSE_HINT* hint, uint32_t mode)
{
    if (params.flags & smtREACH_ALWAYS)
        return true;
    m3dV userPos = Row(user, 3);
    if ((params.flags & smtREACH_FROM_CENTRE) && hint)
        userPos = hint->centre;
    const m3dV startPos = Row(start, 3);
    const m3dV startForward = Row(start, 2);
    const bool place = (mode & smtREACH_MODE_PLACE) != 0;

    // An angle limit of 180 or more would accept any facing, so the test is skipped. Only the
    // hint's direction is flattened; the user's own forward axis is used as it is.
    if (place && params.angleReach < kAngleOff) {
        const m3dV facing = hint ? m3dV{hint->direction.x, 0.0f, hint->direction.z} : Row(user, 2);
        if (m3dV::AngleDeg(facing, startForward) > params.angleReach)
            return false;
    }
    // With the place bit set this branch gives the final answer, so the obstacle tests below do
    // not run. Without that bit, control goes on to them.
    if (params.flags & smtREACH_USE_BBOX) {
        if (place) {
            if (!startObject)
                return false;
            const m3dBOX box = startObject->GetBox();
            // Unlike in the branch without the box, a distReach of 0 does not switch the distance
            // test off here.
            if (m3dSqrt(box.DistanceSq(userPos)) > params.distReach)
                return false;
            m3dV centre;
            box.GetCenter(centre);
            m3dV toCentre = centre - userPos;
            // Normalizing fails when the user stands at the box centre, where there is no
            // direction to compare.
            if (!toCentre.Normalize())
                return false;
            return m3dV::CosAngle(toCentre, startForward) >= kBoxMinCos;
        }
    } else if (place) {
        // Runs from the start to the user, hence the comparison with the back axis. For a start at
        // the origin facing +z and a limit of 60, a user at (0, 0, -1) is 0 degrees off and
        // passes; one at (1, 0, 0) is 90 degrees off and fails.
        const m3dV fromStart = userPos - startPos;
        const float d = fromStart.Length();
        if (params.distReach > 0.0f && d > params.distReach)
            return false;
        // Close to the start a small step swings the direction widely. With the default of 0 the
        // strict comparison still skips a user exactly on the start, where the vector has no
        // direction.
        if (d > params.distAngleSegmentIgnore && params.angleSegment < kAngleOff) {
            const m3dV back = {-startForward.x, -startForward.y, -startForward.z};
            if (m3dV::AngleDeg(fromStart, back) > params.angleSegment)
                return false;
        }
    }
    if ((params.flags & smtREACH_OBSTACLE_TO_USER) && place) {
        m3dV up = Row(user, 1);
        // Normalized so that a scaled user matrix does not stretch the two offsets.
        up.NormalizeOrUp();
        const m3dV a = userPos + up * kUserRise;
        // Both ends rise along the user's up axis. With y up, a user at the origin and a start at
        // (0, 0, 2) give a segment from (0, 1, 0) to (0, 0.2, 2).
        const m3dV b = startPos + up * kStartRise;
        if (IsBlocked(userCache, mode, a, b, userInstance, startObject))
            return false;
    }
    // Depends on its own mode bit and not on the place bit, so a caller can ask for this test
    // alone.
    if ((params.flags & smtREACH_OBSTACLE_TO_POINT) && (mode & smtREACH_MODE_POINTS)) {
        m3dV p1;
        m3dV p2;
        params.obstaclePoint1.GetPosition(p1);
        params.obstaclePoint2.GetPosition(p2);
        if (IsBlocked(pointsCache, mode, p1, p2, userInstance, startObject))
            return false;
    }
    return true;
}

bool smtReachTest(smtREACH_CACHE* pointsCache, smtREACH_CACHE* userCache, smtREACH_PARAMS& params, objINSTANCE* user,
                  const smtPOSE_HINT* hint, uint32_t mode)
{
    gsOBJ_PATH& start = params.startPoint;
    m3dMATR s;
    // A start point that yields no matrix is measured from the identity, that is from the origin;
    // a null user is placed there too.
    if (!start.GetMatrix(s))
        s.SetIdentity();
    m3dMATR u;
    u.SetIdentity();
    if (user)
        user->GetMatrix(u);
    // The object is taken only while it is alive. A null one makes the box test fail and leaves
    // the world filter with only the user to ignore.
    objINSTANCE* startObject = start.IsInstanceAlive() ? start.GetInstance() : nullptr;
    return smtReachTestAt(pointsCache, userCache, params, s, startObject, u, user, hint, mode);
}

bool smtReachTestIfPlaced(smtREACH_CACHE* pointsCache, smtREACH_CACHE* userCache, smtREACH_PARAMS& params,
                          objINSTANCE* user, const smtPOSE_HINT* hint, uint32_t mode)
{
    gsOBJ_PATH& start = params.startPoint;
    // Has to come before smtReachTest, which would measure a missing start from the origin and
    // could refuse the user. A path without a weak owner is not checked for being alive.
    if (start.GetKind() == gsOBJ_PATH::KIND_NONE || (start.HasWeakOwner() && !start.IsInstanceAlive()))
        return true;
    return smtReachTest(pointsCache, userCache, params, user, hint, mode);
}
