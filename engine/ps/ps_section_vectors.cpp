// The vector, colour and curve getters of sections.
#include "engine/ds/ds_ref.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_vectors.h"

// --- records ---------------------------------------------------------------------------------

bool psSECTION::GetVector2(const char* path, m3dV2& out, int flags) const
{
    // GetValue walks own keys, links, then parents as the flags allow, and returns a copy. A
    // missing key, and also a null or empty path, comes back as an empty value instead of stopping
    // here, so the converter must cope with one and its answer is the result.
    return psDataToVector2(GetValue(path, flags), out);
}

bool psSECTION::GetVector(const char* path, m3dV& out, int flags) const
{
    return psDataToVector(GetValue(path, flags), out);
}

bool psSECTION::GetIntVector(const char* path, m3dVI& out, int flags) const
{
    return psDataToIntVector(GetValue(path, flags), out);
}

bool psSECTION::GetQuat(const char* path, m3dQUAT& out, int flags) const
{
    return psDataToQuat(GetValue(path, flags), out);
}

bool psSECTION::GetColor(const char* path, m3dCOLOR& out, int flags) const
{
    return psDataToColor(GetValue(path, flags), out);
}

m3dV2 psSECTION::GetVector2Def(const char* path, const m3dV2& def, int flags) const
{
    m3dV2 out = def;
    // The conversion's result is dropped on purpose of the signature: out already holds def, so
    // def comes back intact only as long as a failing converter leaves its output alone. The other
    // Def getters rest on the same rule.
    psDataToVector2(GetValue(path, flags), out);
    return out;
}

m3dV psSECTION::GetVectorDef(const char* path, const m3dV& def, int flags) const
{
    m3dV out = def;
    psDataToVector(GetValue(path, flags), out);
    return out;
}

m3dVI psSECTION::GetIntVectorDef(const char* path, const m3dVI& def, int flags) const
{
    m3dVI out = def;
    psDataToIntVector(GetValue(path, flags), out);
    return out;
}

// Goes through the same conversion as GetColor, so a change to psDataToColor reaches both.
m3dCOLOR psSECTION::GetVector4Def(const char* path, const m3dCOLOR& def, int flags) const
{
    m3dCOLOR out = def;
    psDataToColor(GetValue(path, flags), out);
    return out;
}

// --- curves the caller owns --------------------------------------------------------------------

bool psSECTION::ReadSpline(const char* path, m3dSPL_LINEAR1D& spline, int flags) const
{
    // Converts straight into the caller's curve, with no temporary to fall back on if the
    // conversion fails partway.
    return psDataToSpline(GetValue(path, flags), spline);
}

bool psSECTION::ReadColorSpline(const char* path, m3dSPL_COLOR& spline, int flags) const
{
    return psDataToColorSpline(GetValue(path, flags), spline);
}

// The caller owns the returned curve and must delete it; null means the read failed.
m3dSPL_LINEAR1D* psSECTION::NewSpline(const char* path, int flags) const
{
    // Made before the key is looked up, so even a missing key costs an allocation, undone below.
    auto* spline = new m3dSPL_LINEAR1D();
    if (!ReadSpline(path, *spline, flags)) {
        delete spline;
        return nullptr;
    }
    return spline;
}

m3dSPL_COLOR* psSECTION::NewColorSpline(const char* path, int flags) const
{
    auto* spline = new m3dSPL_COLOR();
    if (!ReadColorSpline(path, *spline, flags)) {
        delete spline;
        return nullptr;
    }
    return spline;
}

// --- shared curves -----------------------------------------------------------------------------

namespace {

// Fills a new shared curve of class T from the key with CONVERT and hands
// it to the holder. A missing key or empty value fails before any curve is
// made; a failed conversion releases the new curve. The holder changes only
// on success.
template <class T, bool (*CONVERT)(const dsDATA&, T&)>
bool ReadSharedCurve(const psSECTION& section, const char* path, dsREF_COUNT_PTR<T>& holder, int flags)
{
    // One lookup serves both the empty test and the conversion.
    const dsDATA value = section.GetValue(path, flags);
    if (value.IsEmpty())
        return false;
    // Every call that gets here makes a new curve: two reads of one key give two separate objects,
    // and sharing begins only when the holder is copied.
    auto* curve = new dsREF_OBJECT<T>();
    if (!CONVERT(value, *curve)) {
        curve->Release();
        return false;
    }
    // No Release follows on this path, so the curve's lifetime is the holder's from here on.
    holder = curve;
    return true;
}

}   // namespace

bool psSECTION::GetSpline(const char* path, dsREF_COUNT_PTR<m3dSPL_LINEAR1D>& holder, int flags) const
{
    return ReadSharedCurve<m3dSPL_LINEAR1D, psDataToSpline>(*this, path, holder, flags);
}

bool psSECTION::GetSpline3(const char* path, dsREF_COUNT_PTR<m3dSPL_LINEAR3D>& holder, int flags) const
{
    return ReadSharedCurve<m3dSPL_LINEAR3D, psDataToSpline3>(*this, path, holder, flags);
}

bool psSECTION::GetQuatSpline(const char* path, dsREF_COUNT_PTR<m3dSPL_QUAT>& holder, int flags) const
{
    return ReadSharedCurve<m3dSPL_QUAT, psDataToQuatSpline>(*this, path, holder, flags);
}

// Unlike ReadColorSpline, which uses the same converter, this never passes it an empty value.
bool psSECTION::GetColorSpline(const char* path, dsREF_COUNT_PTR<m3dSPL_COLOR>& holder, int flags) const
{
    return ReadSharedCurve<m3dSPL_COLOR, psDataToColorSpline>(*this, path, holder, flags);
}
