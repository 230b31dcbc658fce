// The reciprocal-square-root estimate of test builds (TVX_RSQRT_MODES, the
// build option of that name). Processors of different makes give different bits
// for the estimate instruction; TVX_RSQRT_ESTIMATE moves the estimate to either
// end of its specified error, so that a test that holds the bits of one
// processor fails on every machine:
//   unset   the processor's instruction, as the game runs it
//   "low"   the exact value times (1 - 1.5 x 2^-12)
//   "high"  the exact value times (1 + 1.5 x 2^-12)
//   "exact" the exact value rounded once to float
//   "unlisted" a fatal stop: ctest runs a test program that is not run
//           under "low" and "high" with this, so that a program that comes
//           to reach the estimate says so (tests/CMakeLists.txt)
#if defined(TVX_RSQRT_MODES)

#include "engine/m3d/m3d_scalar.h"
#include "engine/os/os_fatal.h"

#include <cstdlib>
#include <cstring>

namespace {

enum class RsqrtMode { Processor, Low, High, Exact, Unlisted };

RsqrtMode ReadMode()
{
    const char* text = std::getenv("TVX_RSQRT_ESTIMATE");
    if (text == nullptr || text[0] == '\0')
        return RsqrtMode::Processor;
    if (std::strcmp(text, "low") == 0)
        return RsqrtMode::Low;
    if (std::strcmp(text, "high") == 0)
        return RsqrtMode::High;
    if (std::strcmp(text, "exact") == 0)
        return RsqrtMode::Exact;
    if (std::strcmp(text, "unlisted") == 0)
        return RsqrtMode::Unlisted;
    // A misspelt mode would quietly test the processor's table instead.
    osFatal("TVX_RSQRT_ESTIMATE must be low, high, exact or unlisted");
}

}   // namespace

float m3dRsqrtEstimateForTests(float x)
{
    static const RsqrtMode mode = ReadMode();
    constexpr double kError = 1.5 / 4096.0;
    switch (mode) {
    case RsqrtMode::Processor: break;
    case RsqrtMode::Low: return static_cast<float>((1.0 - kError) / std::sqrt(static_cast<double>(x)));
    case RsqrtMode::High: return static_cast<float>((1.0 + kError) / std::sqrt(static_cast<double>(x)));
    case RsqrtMode::Exact: return static_cast<float>(1.0 / std::sqrt(static_cast<double>(x)));
    case RsqrtMode::Unlisted:
        osFatal("this test program reaches the reciprocal-square-root estimate, whose bits differ between "
                "processors: give its ctest registration RSQRT (tvx_add_tests, torvexion_check, tvx_tool_case "
                "or the runner's -DRSQRT), so that ctest also runs it with the estimate at both ends of its error");
    }
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
    return static_cast<float>(1.0 / std::sqrt(static_cast<double>(x)));
#endif
}

#endif
