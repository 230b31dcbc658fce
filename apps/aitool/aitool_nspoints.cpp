// aitool nspoints (aitool_nspoints.h).
#include "apps/aitool/aitool_nspoints.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "apps/aitool/aitool_file.h"
#include "engine/ai/ai_ns_record.h"
#include "engine/nav/nav_manager.h"

namespace {

// Counts a nav system's points around a position and prints the total, the number selected as best
// and the highest kind. Arguments are checked before navigation is loaded; the name then gives the
// index the record is initialised with before it gathers and selects. Bad arguments return 2, a
// failed load or unknown name 1, a printed result 0.
bool ReadCoordinate(const char* text, float& out)
{
    char* end = nullptr;
    // strtod sets errno on a range error but doesn't clear it on success, so a stale value would
    // reject a good number.
    errno = 0;
    const double value = std::strtod(text, &end);
    // "12x" stops at the x and fails; an empty text leaves end at text.
    if (end == text || *end != '\0' || errno != 0 || !std::isfinite(value) || std::fabs(value) > 1.0e7)
        return false;
    out = float(value);
    return true;
}

}   // namespace

int aitoolNsPoints(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage)
{
    m3dV point;
    if (argc != 7 || !ReadCoordinate(argv[4], point.x) || !ReadCoordinate(argv[5], point.y) ||
        !ReadCoordinate(argv[6], point.z)) {
        std::fputs(usage, err);
        return 2;
    }
    const char* name = argv[3];
    aitoolNAV_SCOPE nav;
    navMANAGER& manager = nav.manager;
    bool binary = false;
    int status = 1;
    if (aitoolLoadNavigation(argv[2], manager, binary, err)) {
        const int32_t index = manager.FindSystem(name);
        if (index < 0) {
            std::fprintf(err, "aitool: %s: no such nav system\n", name);
        } else {
            aiNS_RECORD record;
            record.Init(int16_t(index));
            record.GatherAround(point);
            dsVECTOR<uint16_t> best;
            m3dV where;
            record.SelectBest(best, where);
            int32_t kind = aiNS_KIND_GATHERED;
            if (record.GetPointCount() > 0) {
                // Kinds 0, 2, 1 give 2; without points the initial value is printed.
                kind = 0;
                for (const aiNS_POINT& p : record.GetPoints())
                    kind = std::max(kind, p.kind);
            }
            std::fprintf(out, "nspoints: %s: %d points, best %d of kind %d\n", name, record.GetPointCount(),
                         best.Count(), kind);
            status = 0;
        }
    }
    return status;
}
