#include "engine/video/vid_light_consts.h"

#include <cmath>

namespace {

vidLIGHT_TABLE gLightTable;
vidSPECULAR_FIT_ROW gSpecularFit[vidSPECULAR_FIT_ROWS];

constexpr double kDegToRadLight = 0.017453292;
// Below this the two cone cosines count as one: the edge becomes a step.
constexpr double kSpotMinSpread = 1e-6;
// The fit's tolerances: the width of an error search bracket and the
// difference of the two errors at which the crossing is accepted.
constexpr double kFitBracket = 0.0001;
constexpr double kFitBalance = 0.0001;
// Bisection of a double interval stops moving long before this; the bound
// keeps a fit that never balances from looping for ever.
constexpr int kFitMaxSteps = 200;

// (o + s·t)^4 − t^n, the fourth power taken as 0 where o + s·t < 0.
double SpecFitError(double s, double o, int32_t n, double t)
{
    const double l = o + s * t;
    const double p = l < 0.0 ? 0.0 : l * l * l * l;
    return p - std::pow(t, n);
}

// The derivative of SpecFitError over t.
double SpecFitErrorSlope(double s, double o, int32_t n, double t)
{
    const double l = o + s * t;
    const double dp = l < 0.0 ? 0.0 : 4.0 * s * l * l * l;
    const double dn = n == 0 ? 0.0 : n * std::pow(t, n - 1);
    return dp - dn;
}

// The largest |error| on [lo, hi], by bisection towards where |error|
// grows (the derivative's sign, turned over where the error is negative).
double SpecFitMaxError(double s, double o, int32_t n, double lo, double hi)
{
    for (int step = 0; step < kFitMaxSteps && hi - lo > kFitBracket; ++step) {
        const double m = 0.5 * (lo + hi);
        const double slope = SpecFitErrorSlope(s, o, n, m);
        const bool grows = SpecFitError(s, o, n, m) >= 0.0 ? slope > 0.0 : slope < 0.0;
        if (grows)
            lo = m;
        else
            hi = m;
    }
    return std::fabs(SpecFitError(s, o, n, 0.5 * (lo + hi)));
}

}   // namespace

vidLIGHT_TABLE& vidGetLightTable() { return gLightTable; }

const vidLIGHT_RECORD& vidLightPaddingRecord()
{
    static const vidLIGHT_RECORD padding = [] {
        vidLIGHT_RECORD r;
        r.v[3] = 1.0f;
        return r;
    }();
    return padding;
}

void vidSpotTerms(float coneAngleDeg, float coneFactor, float& scale, float& offset)
{
    const double outer = coneAngleDeg * kDegToRadLight;
    const double inner = outer * coneFactor;
    const double cosOuter = std::cos(outer * 0.5);
    double spread = std::cos(inner * 0.5) - cosOuter;
    if (std::fabs(spread) < kSpotMinSpread)
        spread = spread < 0.0 ? -kSpotMinSpread : kSpotMinSpread;
    scale = float(1.0 / spread);
    offset = float(-cosOuter / spread);
}

int32_t vidSpecularFitExponent(int32_t row)
{
    if (row < 0 || row >= vidSPECULAR_FIT_ROWS)
        return -1;
    if (row <= 8)
        return row * 2;
    if (row <= 16)
        return 16 + (row - 8) * 4;
    return 48 + (row - 16) * 8;
}

vidSPECULAR_FIT_ROW vidFitSpecularExponent(int32_t exponent)
{
    const int32_t n = exponent;
    double lo = 0.0, hi = 1.0, c = 0.5;
    double s = 0.0, o = 1.0;
    for (int step = 0; step < kFitMaxSteps; ++step) {
        s = (std::pow(c, n / 4.0) - 1.0) / (c - 1.0);
        o = 1.0 - s;
        const double below = SpecFitMaxError(s, o, n, 0.0, c);
        const double above = SpecFitMaxError(s, o, n, c, 1.0);
        if (std::fabs(below - above) <= kFitBalance)
            break;
        if (above > below)
            lo = c;
        else
            hi = c;
        c = 0.5 * (lo + hi);
    }
    return {float(s), float(o)};
}

void BuildSpecularFitTable()
{
    for (int32_t row = 0; row < vidSPECULAR_FIT_ROWS; ++row)
        gSpecularFit[row] = vidFitSpecularExponent(vidSpecularFitExponent(row));
}

const vidSPECULAR_FIT_ROW* vidGetSpecularFitTable() { return gSpecularFit; }

int32_t vidSpecularFitRowIndex(int32_t exponent)
{
    int32_t i = exponent / 2;
    if (i >= 8) {
        const int32_t q = (i - 8) / 2;
        i = q >= 8 ? 16 + (q - 8) / 2 : 8 + q;
    }
    if (i > 22)
        return 23;
    if (i < 1)
        return 0;
    return i;
}

const vidSPECULAR_FIT_ROW& SpecularFitRow(int32_t exponent) { return gSpecularFit[vidSpecularFitRowIndex(exponent)]; }
