// aitool: the AI's navigation as the game builds it.
//   aitool grid W H    builds a W x H lattice of waypoints one apart (waypoint
//                      i at (i mod W, 0, i div W)), links neighbours both ways
//                      in the nav system "grid" through the NavLink operation
//                      and prints the system's node and edge counts
// Exit codes: 0 done, 1 refused input, 2 usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apps/aitool/aitool_grid.h"
#include "engine/ds/ds_string.h"

namespace {

const char kUsage[] = "usage: aitool grid W H\n";

// A whole number from 1 up; false for anything else.
bool ReadCount(const char* text, long long& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return *end == '\0' && out >= 1 && out <= 1000000000LL;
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

}   // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "grid") == 0)
        return Grid(argc, argv);
    std::fputs(kUsage, stderr);
    return 2;
}
