// aitool: the AI's navigation as the game builds it.
//   aitool grid W H    builds a W x H lattice of waypoints one apart (waypoint
//                      i at (i mod W, 0, i div W)), links neighbours both ways
//                      in the nav system "grid" through the NavLink operation
//                      and prints the system's node and edge counts
//   aitool path -grid W H FROM TO [-block ID...]
//                      the path a query finds on that lattice from node FROM
//                      to node TO, the -block nodes blocked first: its point
//                      count and its cost
// Exit codes: 0 done, 1 refused input, 2 usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apps/aitool/aitool_grid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/nav/nav_path.h"

namespace {

const char kUsage[] = "usage: aitool grid W H | aitool path -grid W H FROM TO [-block ID...]\n";

// A whole number from 1 up; false for anything else.
bool ReadCount(const char* text, long long& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return *end == '\0' && out >= 1 && out <= 1000000000LL;
}

// A whole number from 0 up; false for anything else.
bool ReadIndex(const char* text, long long& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return *end == '\0' && out >= 0 && out <= 1000000000LL;
}

int Grid(int argc, char** argv)
{
    long long w = 0, h = 0;
    if (argc != 4 || !ReadCount(argv[2], w) || !ReadCount(argv[3], h)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    aitoolGRID grid;
    dsSTRING error;
    if (!grid.Build(w, h, error)) {
        std::fprintf(stderr, "aitool: %s\n", error.CStr());
        return 1;
    }
    std::printf("nav system %s: %d nodes, %d edges\n", aitoolGRID_SYSTEM, grid.NodeCount(), grid.EdgeCount());
    return 0;
}

int Path(int argc, char** argv)
{
    // aitool path -grid W H FROM TO [-block ID...]
    long long w = 0, h = 0, from = -1, to = -1;
    if (argc < 7 || std::strcmp(argv[2], "-grid") != 0 || !ReadCount(argv[3], w) || !ReadCount(argv[4], h) ||
        !ReadIndex(argv[5], from) || !ReadIndex(argv[6], to)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    dsVECTOR<int32_t> blocked;
    for (int i = 7; i < argc; ++i) {
        long long id = -1;
        if (i == 7 && std::strcmp(argv[i], "-block") == 0)
            continue;
        if (std::strcmp(argv[7], "-block") != 0 || !ReadIndex(argv[i], id)) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        blocked.Push(int32_t(id));
    }
    aitoolGRID grid;
    dsSTRING error;
    if (!grid.Build(w, h, error)) {
        std::fprintf(stderr, "aitool: %s\n", error.CStr());
        return 1;
    }
    for (long long id : {from, to})
        if (id >= w * h) {
            std::fprintf(stderr, "aitool: no node %lld in the grid\n", id);
            return 1;
        }
    for (int32_t id : blocked)
        if (!grid.Block(id)) {
            std::fprintf(stderr, "aitool: no node %d in the grid\n", id);
            return 1;
        }
    navPATH path;
    float cost = 0.0f;
    if (!grid.FindPath(int32_t(from), int32_t(to), path, cost)) {
        std::fprintf(stderr, "aitool: no path from %lld to %lld\n", from, to);
        return 1;
    }
    std::printf("path %lld -> %lld: %d points, cost %.3f\n", from, to, path.Count(), cost);
    return 0;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "grid") == 0)
        return Grid(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "path") == 0)
        return Path(argc, argv);
    std::fputs(kUsage, stderr);
    return 2;
}
