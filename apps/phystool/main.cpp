// phystool: builds a physics world and steps it by the given frame times.
//
//   phystool step [-bounds X0 Y0 Z0 X1 Y1 Z1] T...
//
// Prints per frame "frame N: T s, substeps K, world time W" and then the
// world's broad-phase box. A bad argument prints its error, exit 1; so do
// level bounds the world had to mend (logged: not finite, or inverted).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/ds/ds_tool_main.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world.h"

namespace {

const char kPhystoolUsage[] = "usage: phystool step [-bounds X0 Y0 Z0 X1 Y1 Z1] T...\n"
                              "  step   builds a world (level bounds X0..Z1, else none) and steps it by\n"
                              "         each frame time T in seconds\n";

// A finite number taking the whole text; false otherwise.
bool ParseNumber(const char* text, float& value)
{
    char* end = nullptr;
    const float parsed = std::strtof(text, &end);
    if (end == text || *end || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

int Step(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    float bounds[6] = {};
    bool hasBounds = false;
    std::vector<float> frames;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-bounds") == 0) {
            if (hasBounds) {
                std::fprintf(err, "phystool: -bounds given twice\n");
                return 1;
            }
            if (argc - i - 1 < 6) {
                std::fprintf(err, "phystool: -bounds needs six numbers\n");
                return 1;
            }
            for (int k = 0; k < 6; ++k) {
                if (!ParseNumber(argv[i + 1 + k], bounds[k])) {
                    std::fprintf(err, "phystool: bad bound \"%s\"\n", argv[i + 1 + k]);
                    return 1;
                }
            }
            hasBounds = true;
            i += 6;
            continue;
        }
        float frame = 0.0f;
        if (!ParseNumber(argv[i], frame) || frame < 0.0f) {
            std::fprintf(err, "phystool: bad frame time \"%s\" (seconds, 0 or more)\n", argv[i]);
            return 1;
        }
        frames.push_back(frame);
    }
    if (frames.empty()) {
        std::fprintf(err, "phystool: no frame times\n");
        return 1;
    }
    physSYSTEM_HK system;
    system.InitKit();
    system.CreateWorld(hasBounds ? bounds : nullptr);
    const physKIT_WORLD* world = system.GetKitWorld();
    if (!world) {
        std::fprintf(err, "phystool: no world was built\n");
        return 1;
    }
    for (size_t n = 0; n < frames.size(); ++n) {
        system.Step(frames[n]);
        std::fprintf(out, "frame %zu: %g s, substeps %d, world time %.6f\n", n + 1, double(frames[n]),
                     system.GetLastSubstepCount(), system.GetWorldTime());
    }
    const m3dV& low = world->GetBroadPhaseMin();
    const m3dV& high = world->GetBroadPhaseMax();
    std::fprintf(out, "broad phase: %g %g %g .. %g %g %g\n", double(low.x), double(low.y), double(low.z),
                 double(high.x), double(high.y), double(high.z));
    system.DestroyWorld();
    return 0;
}

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kPhystoolUsage, out);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "step") == 0)
        return Step(argc, argv, out, err);
    std::fputs(kPhystoolUsage, err);
    return 1;
}

}   // namespace

int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
