/*
 * Checks every value before a unit exists, so a bad one late in the line prints no results, then
 * applies the pairs in order to one shared unit. A refused key neither stops the run nor changes
 * the exit code 0.
 */
#include "apps/aitool/aitool_setpar.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_modifiers.h"
#include "engine/ai/ai_subsystems.h"
#include "engine/ai/ai_unit.h"

namespace {

// The whole text as a finite number.
bool ReadValue(const char* text, float& out)
{
    char* end = nullptr;
    errno = 0;
    out = std::strtof(text, &end);
    // Overflow such as 1e50 sets errno; isfinite turns away "inf" and "nan", which strtof accepts.
    return end != text && *end == '\0' && errno == 0 && std::isfinite(out);
}

}   // namespace

int aitoolSetPar(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage)
{
    // Tool and verb count too: 4 is one pair, 5 lacks a value.
    bool good = argc >= 4 && argc % 2 == 0;
    float value = 0.0f;
    for (int i = 3; good && i < argc; i += 2)
        good = ReadValue(argv[i], value);
    if (!good) {
        std::fputs(usage, err);
        return 2;
    }
    aiUNIT unit;
    unit.SetBody(new aiBODY(&unit));
    unit.GetSubsystems().isa.Reset(new aiISA_FULL(&unit));
    for (int i = 2; i + 1 < argc; i += 2) {
        ReadValue(argv[i + 1], value);
        if (!unit.SetPar(argv[i], value)) {
            std::fprintf(out, "%s: refused\n", argv[i]);
            continue;
        }
        // Starts as the input, which is printed if the call leaves it untouched.
        float stored = value;
        aiGetStateModifier(argv[i], unit.GetState(), stored);
        std::fprintf(out, "%s = %g\n", argv[i], static_cast<double>(stored));
    }
    unit.GetSubsystems().Clear();
    return 0;
}
