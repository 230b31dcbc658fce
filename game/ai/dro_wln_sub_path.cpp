// The wall-link sub-path provider of a unit's paths.
#include "game/ai/dro_wln_sub_path.h"

#include "engine/ai/ai_unit.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_wall_link.h"

bool droWLN_SUB_PATH_PROVIDER::BuildSubPath(const aiSMART_LINK_REQUEST& request, navPATH& subPath)
{
    navNODE* wall = request.waypoint >= 0 ? navGetNodeById(request.waypoint) : nullptr;
    const navPATH* route = request.route;
    if (!wall || !route || request.index < 0 || request.index >= route->Count() || !navIsWallLink(wall))
        return false;
    navWALL_SUB_PATH* sub = navWallSubPath(wall, true);
    if (!sub)
        return false;
    // Entry and exit come from the route's neighbours of the wall: with three points and index 1,
    // the centres of points 0 and 2. At index 0 the entry stays the unit's position; at the last
    // index the exit stays the wall's centre.
    m3dV entry = m_unit.GetPosition();
    if (request.index > 0)
        route->GetCenterAt(request.index - 1, entry);
    m3dV exit;
    wall->GetCenter(exit);
    if (request.index + 1 < route->Count())
        route->GetCenterAt(request.index + 1, exit);
    if (!navBuildWallSubPath(*wall, entry, exit, *sub)) {
        // A failed build leaves no points behind in the wall's sub-path, and the caller's path is
        // untouched.
        sub->path.Clear();
        return false;
    }
    subPath.AppendAll(sub->path);
    return true;
}
