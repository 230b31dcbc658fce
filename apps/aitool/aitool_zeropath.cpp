/*
 * Turns a path over waypoints read from a .ps file into jumps and prints them, with the plans that
 * group them on request. aitoolZeroPath checks the arguments and keeps the loader alive around
 * ZeroPathRun, whose result becomes the exit code. The jump list is built, cut, printed and
 * planned in that order, so both the printed count and the plans reflect the cut.
 */
#include "apps/aitool/aitool_zeropath.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/aitool/aitool_file.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "game/ai/dro_bhv_zero_path.h"
#include "game/ai/dro_ho_user.h"
#include "game/cover/dro_ho_zero_graph.h"

namespace {

int ZeroPathRun(const char* file, float cut, bool plans, std::FILE* out, std::FILE* err)
{
    const psSECTION root = aitoolReadPs(file, err);
    if (root.IsNull())
        return 1;
    droHO_ZERO_GRAPH graph;
    std::vector<int32_t> path;
    std::string problem;
    if (!droLoadZeroGraph(root, graph, path, problem)) {
        std::fprintf(err, "aitool: %s: %s\n", file, problem.c_str());
        return 1;
    }
    // The unit starts at the path's first waypoint, its enemy unknown.
    droHO_RANK_CONTEXT context;
    context.eye = graph.At(path.front())->point;
    std::vector<droZERO_JUMP> jumps;
    droBuildZeroJumps(graph, context, path, droWALL_JUMP_RULES(), jumps);
    // The jump-length cut sees with the navigation's visibility test; the
    // tool has no level, so nothing stands between two waypoints.
    if (cut > 0.0f) {
        // The lambda holds the graph by reference, which works because the graph is declared
        // before the context and so outlives it.
        context.visible = [&graph](int32_t from, int32_t to) {
            return droHoWaypointsSeeEachOther(graph, from, to, nullptr);
        };
        droBHV_ZERO_PATH::CutByJumpLength(graph, context, cut, jumps);
    }
    std::fprintf(out, "jumps: %d\n", int(jumps.size()));
    for (const droZERO_JUMP& jump : jumps)
        std::fprintf(out, "%s -> %s %s\n", graph.At(jump.from)->name.c_str(), graph.At(jump.to)->name.c_str(),
                     droJumpKindName(jump.kind));
    if (!plans)
        return 0;
    // The multi-jump plans of a body that may jump from walls: free at the
    // start unless it starts on a wall hideout, on a wall after a plan that
    // lands on one.
    std::vector<droJUMP_PLAN> list;
    droJUMP_BODY body;
    body.wallJump = true;
    // An empty jump list has no front to look at, so it counts as not on a wall.
    body.onWall = !jumps.empty() && (graph.At(jumps.front().from)->flags & droHO_WALL_HIDEOUT);
    // Each plan consumes its count of jumps: with five jumps, plans of 3 and 2 move next through
    // 0, 3 and 5. A plan of no jumps must end the loop, as next would never advance; the plans
    // made so far are still printed.
    for (int32_t next = 0; next < int32_t(jumps.size());) {
        const droJUMP_PLAN plan = droPlanJumps(graph, jumps, next, body, false);
        if (plan.count < 1)
            break;
        list.push_back(plan);
        next += plan.count;
        body.onWall = (graph.At(plan.targets.back())->flags & droHO_WALL_HIDEOUT) != 0;
    }
    std::fprintf(out, "plans: %d\n", int(list.size()));
    for (const droJUMP_PLAN& plan : list) {
        std::string targets;
        for (int32_t target : plan.targets)
            targets += (targets.empty() ? "" : ", ") + graph.At(target)->name;
        std::fprintf(out, "%s: %s\n", droJumpEventName(plan.event), targets.c_str());
    }
    return 0;
}

}   // namespace

int aitoolZeroPath(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage)
{
    // Zero stands for "no -cut given", which works because the parsing below refuses zero as a
    // length.
    float cut = 0.0f;
    bool plans = false;
    if (argc < 3) {
        std::fputs(usage, err);
        return 2;
    }
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "-plan") == 0 && !plans) {
            plans = true;
            continue;
        }
        // A repeated -plan also lands here and gets the usage, as do a second -cut and a -cut
        // without a value.
        if (std::strcmp(argv[i], "-cut") != 0 || cut > 0.0f || i + 1 >= argc) {
            std::fputs(usage, err);
            return 2;
        }
        char* end = nullptr;
        cut = std::strtof(argv[++i], &end);
        // "3m" fails on the text left after the number; "nan" needs the finite test, since it
        // would pass the comparison with zero.
        if (end == argv[i] || *end || !std::isfinite(cut) || cut <= 0.0f) {
            std::fprintf(err, "aitool: zeropath: -cut wants a length above 0, not \"%s\"\n", argv[i]);
            return 2;
        }
    }
    sslGetSystem()->Init();
    psLoaderCreate();
    // ZeroPathRun's sections and graph are locals, so they are gone before the loader is
    // destroyed.
    const int code = ZeroPathRun(argv[2], cut, plans, out, err);
    psLoaderDestroy();
    return code;
}
