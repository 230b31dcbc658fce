// Converters from parameter-script values to vectors, colours and curves.
#include "engine/ps/ps_vectors.h"

#include <cstdio>
#include <cstring>

#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_old.h"

namespace {

// The array a value holds, or null when it holds something else.
const psARRAY* AsArray(const dsDATA& value)
{
    if (value.GetType() != &psGetArrayType())
        return nullptr;
    return static_cast<const psARRAY*>(value.GetConstData());
}

// The text of an old-format value, or null when it holds something else.
const char* AsOldText(const dsDATA& value)
{
    if (value.GetType() != &psGetOldType())
        return nullptr;
    return static_cast<const psOLD*>(value.GetConstData())->text.CStr();
}

// Reads the first n elements of `array` as floats into `out`; false when
// the array is shorter or one of them does not convert.
bool ReadFloats(const psARRAY& array, int n, float* out)
{
    if (array.Count() < n)
        return false;
    for (int i = 0; i < n; ++i) {
        if (!psDataToFloat(array.Get(i), out[i]))
            return false;
    }
    return true;
}

// Reads up to `n` numbers from old-format text into `out`: the first from
// the start, each further one from after the next ",". Returns how many
// were read when the text has no further "," (or n were read), and -1 when
// a number does not read: a "," promises a number after it.
int ReadOldNumbers(const char* text, int n, float* out)
{
    if (!text)
        return -1;
    const char* p = text;
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            p = std::strchr(p, ',');
            if (!p)
                return i;
            ++p;
        }
        if (std::sscanf(p, "%f", &out[i]) != 1)
            return -1;
    }
    return n;
}

// Colour from three numbers (r, g, b; opaque) or four (a, r, g, b).
m3dCOLOR ColorFrom(const float* e, int n)
{
    if (n == 3)
        return {e[0], e[1], e[2], 255.0f};
    return {e[1], e[2], e[3], e[0]};
}

}   // namespace

// --- old-format text -----------------------------------------------------------------------

bool psOldToVector2(const char* text, m3dV2& out)
{
    float e[2];
    if (ReadOldNumbers(text, 2, e) != 2)
        return false;
    out = {e[0], e[1]};
    return true;
}

bool psOldToVector(const char* text, m3dV& out)
{
    float e[3];
    if (ReadOldNumbers(text, 3, e) != 3)
        return false;
    out = {e[0], e[1], e[2]};
    return true;
}

bool psOldToColor(const char* text, m3dCOLOR& out)
{
    float e[4];
    const int n = ReadOldNumbers(text, 4, e);
    if (n < 3)
        return false;
    out = ColorFrom(e, n);
    return true;
}

// --- records ---------------------------------------------------------------------------------

bool psDataToVector2(const dsDATA& value, m3dV2& out)
{
    if (const psARRAY* array = AsArray(value)) {
        float e[2];
        if (!ReadFloats(*array, 2, e))
            return false;
        out = {e[0], e[1]};
        return true;
    }
    return psOldToVector2(AsOldText(value), out);
}

bool psDataToVector(const dsDATA& value, m3dV& out)
{
    if (const psARRAY* array = AsArray(value)) {
        float e[3];
        if (!ReadFloats(*array, 3, e))
            return false;
        out = {e[0], e[1], e[2]};
        return true;
    }
    return psOldToVector(AsOldText(value), out);
}

bool psDataToIntVector(const dsDATA& value, m3dVI& out)
{
    const psARRAY* array = AsArray(value);
    if (!array || array->Count() < 3)
        return false;
    int e[3];
    for (int i = 0; i < 3; ++i) {
        if (!psDataToInt(array->Get(i), e[i]))
            return false;
    }
    out = {e[0], e[1], e[2]};
    return true;
}

bool psDataToQuat(const dsDATA& value, m3dQUAT& out)
{
    const psARRAY* array = AsArray(value);
    float e[4];
    if (!array || !ReadFloats(*array, 4, e))
        return false;
    out = {e[3], e[0], e[1], e[2]};
    return true;
}

bool psDataToColor(const dsDATA& value, m3dCOLOR& out)
{
    if (const psARRAY* array = AsArray(value)) {
        const int n = array->Count() >= 4 ? 4 : 3;
        float e[4];
        if (!ReadFloats(*array, n, e))
            return false;
        out = ColorFrom(e, n);
        return true;
    }
    return psOldToColor(AsOldText(value), out);
}

// --- curves ----------------------------------------------------------------------------------

bool psDataToSpline(const dsDATA& value, m3dSPL_LINEAR1D& spline)
{
    const psARRAY* array = AsArray(value);
    if (!array) {
        // A curve text "x;y|x;y|...".
        const dsSTRING text = value.AsString();
        if (std::strchr(text.CStr(), ';'))
            return m3dSplineFromText(text.CStr(), spline);
        float y = 0.0f;
        psDataToFloat(value, y);
        spline.SetKeyCount(1);
        spline.SetKey(0, 0.0f, y);
        return true;
    }
    const int count = array->Count();
    if (count % 2 != 0)
        return false;
    const int keys = count / 2;
    spline.SetKeyCount(keys);
    for (int i = 0; i < keys; ++i)
        spline.SetKey(i, array->GetFloat(2 * i, 0.0f), array->GetFloat(2 * i + 1, 0.0f));
    return true;
}

bool psDataToSpline3(const dsDATA& value, m3dSPL_LINEAR3D& spline)
{
    const psARRAY* array = AsArray(value);
    if (!array) {
        m3dV v = m3dVZero;
        psDataToVector(value, v);
        spline.SetKeyCount(1);
        spline.SetKey(0, 0.0f, v);
        return true;
    }
    const int count = array->Count();
    if (count % 4 != 0)
        return false;
    const int keys = count / 4;
    spline.SetKeyCount(keys);
    for (int i = 0; i < keys; ++i) {
        const int at = 4 * i;
        const m3dV v = {array->GetFloat(at + 1, 0.0f), array->GetFloat(at + 2, 0.0f), array->GetFloat(at + 3, 0.0f)};
        spline.SetKey(i, array->GetFloat(at, 0.0f), v);
    }
    return true;
}

bool psDataToQuatSpline(const dsDATA& value, m3dSPL_QUAT& spline)
{
    const psARRAY* array = AsArray(value);
    if (!array) {
        m3dQUAT identity;
        identity.SetIdentity();
        spline.SetKeyCount(1);
        spline.SetKey(0, 0.0f, identity);
        return true;
    }
    const int count = array->Count();
    if (count % 5 != 0)
        return false;
    const int keys = count / 5;
    spline.SetKeyCount(keys);
    for (int i = 0; i < keys; ++i) {
        const int at = 5 * i;
        // Written x, y, z, w; kept as written (not normalised).
        const m3dQUAT q = {array->GetFloat(at + 4, 0.0f), array->GetFloat(at + 1, 0.0f), array->GetFloat(at + 2, 0.0f),
                           array->GetFloat(at + 3, 0.0f)};
        spline.SetKey(i, array->GetFloat(at, 0.0f), q);
    }
    return true;
}

bool psDataToColorSpline(const dsDATA& value, m3dSPL_COLOR& spline)
{
    const psARRAY* array = AsArray(value);
    if (!array)
        return false;
    const int count = array->Count();
    if (count == 3 || count == 4) {
        // A single colour: read it before touching the curve, so that a
        // colour that does not convert leaves the curve as it was.
        m3dCOLOR c;
        if (!psDataToColor(value, c))
            return false;
        spline.SetKeyCount(1);
        spline.SetKey(0, 0.0f, c);
        return true;
    }
    if (count < 5 || count % 5 != 0)
        return false;
    const int keys = count / 5;
    spline.SetKeyCount(keys);
    for (int i = 0; i < keys; ++i) {
        const int at = 5 * i;
        const float e[4] = {array->GetFloat(at + 1, 0.0f), array->GetFloat(at + 2, 0.0f), array->GetFloat(at + 3, 0.0f),
                            array->GetFloat(at + 4, 0.0f)};
        spline.SetKey(i, array->GetFloat(at, 0.0f), ColorFrom(e, 4));
    }
    return true;
}
