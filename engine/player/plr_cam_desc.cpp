/*
 * Fills a camera description from its section and binds the script natives of its class. Reading
 * runs in dependency order: transitions come before modes, because a mode's blocks turn transition
 * names into references while they are read, and the fallback mode comes after both. Modes are
 * copied by value, so a child keeps what its parent held at that moment. Building the class leads
 * to the virtual native registration, where the derived description adds its own list to the base
 * one; a flag for each list stops a second binding.
 */
#include "engine/player/plr_cam_desc.h"

#include <cstring>

#include "engine/actor/prop_find.h"
#include "engine/player/plr_camera_natives.h"
#include "engine/player/plr_names.h"
#include "engine/ps/ps_section.h"

namespace {

// The mode appended when a description has none named "default".
wsCAM_MODE MakeDefaultMode(const camBLEND_LIST& transitions)
{
    // The four blocks share the list's head, so the list must hold its final transitions by now.
    // The interest and distance values stay zero.
    wsCAM_MODE mode;
    mode.name = plrGetNames().modeDefault;
    mode.fov.values[0] = 60.0f;
    mode.base.values[0] = {0.0f, 0.0f, 2.0f};
    camBLEND_PTR head(transitions.GetHead());
    mode.base.transition = mode.interest.transition = mode.fov.transition = mode.dist.transition = head;
    return mode;
}

// A curve of inline text ("x;y|x;y...") or, as every curve key, an array of
// pairs; a missing key or one that does not convert keeps the curve.
void ReadCurve(const psSECTION& section, const char* key, dsREF_COUNT_PTR<m3dSPL_LINEAR1D>& holder)
{
    dsSTRING text;
    // A semicolon marks inline text. A missing string, or one without a semicolon, goes to the
    // spline reader instead.
    if (!section.GetString(key, text) || !std::strchr(text.CStr(), ';')) {
        section.GetSpline(key, holder);
        return;
    }
    // The text is parsed into a new object, so a failed parse leaves the inherited curve in the
    // holder untouched.
    auto* curve = new dsREF_OBJECT<m3dSPL_LINEAR1D>();
    if (m3dSplineFromText(text.CStr(), *curve))
        holder = curve;
    else
        curve->Release();
}

}   // namespace

wsCAM_DESC::wsCAM_DESC() = default;

const dsCLASS_MASK& wsCAM_DESC::GetClassMask() const { return propGetKindMask(propKIND_PLAYER_CAMERA); }

const wsCAM_MODE* wsCAM_DESC::FindMode(dsSTRID name) const
{
    // The result points into m_modes, so a later Push or Erase can invalidate it.
    for (const wsCAM_MODE& mode : m_modes)
        if (mode.name == name)
            return &mode;
    return nullptr;
}

void wsCAM_DESC::ReadModes(const psSECTION& modes)
{
    for (int i = 0; i < modes.Count(); ++i) {
        const psSECTION section = psSECTION::FromData(modes.GetValueAt(i));
        if (section.IsNull())
            continue;
        const dsSTRID name = modes.GetKeyName(i);
        // The old definition goes before the parent is looked up, so a mode that names itself as
        // parent does not find that entry. A redefinition also moves to the end: reading a, b,
        // then a again leaves b, a.
        for (int32_t m = 0; m < m_modes.Count(); ++m)
            if (m_modes[m].name == name) {
                m_modes.Erase(m);
                break;
            }
        const dsSTRID parent = section.GetStrIdDef("parent", dsSTRID());
        const wsCAM_MODE* from = parent.IsEmpty() ? nullptr : FindMode(parent);
        // This is a full copy, transitions and "tranList" entries included, taken before Push can
        // move the elements that from points into.
        wsCAM_MODE mode = from ? *from : wsCAM_MODE();
        mode.parent = parent;
        mode.Read(section, m_transitions);
        m_modes.Push(mode);
    }
}

void wsCAM_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propENT_DESC::ReadParams(section, context);
    m_nameRefine = section.GetStrIdDef("nameRefine", m_nameRefine);
    m_nameRefineHideNearObj = section.GetStrIdDef("nameRefineHideNearObj", m_nameRefineHideNearObj);
    m_distCheckHide = section.GetFloatDef("distCheckHide", m_distCheckHide);
    m_distCheckShow = section.GetFloatDef("distCheckShow", m_distCheckShow);
    m_distCheckRadius = section.GetFloatDef("distCheckRadius", m_distCheckRadius);
    psSECTION part;
    if (section.ReadSection("shakes", part) && !part.IsNull())
        m_shakes.Load(part);
    if (section.ReadSection("trans", part) && !part.IsNull())
        for (int i = 0; i < part.Count(); ++i) {
            const psSECTION item = psSECTION::FromData(part.GetValueAt(i));
            if (item.IsNull())
                continue;
            camBLEND_PTR transition = camCreateBlend(item.GetStringDef("type", dsSTRING()));
            transition->ReadParams(item);
            // The key's name replaces the one ReadParams set. It must be final before Insert,
            // which places the entry by name; renaming it later would break the list's order.
            transition->SetName(part.GetKeyName(i));
            m_transitions.Insert(transition);
        }
    if (section.ReadSection("modes", part) && !part.IsNull())
        ReadModes(part);
    // An inherited "default" counts too, so reading a derived description does not append a second
    // one.
    if (!FindMode(plrGetNames().modeDefault))
        m_modes.Push(MakeDefaultMode(m_transitions));
    ReadCurve(section, "fov2sensHor", m_fov2sensHor);
    ReadCurve(section, "fov2sensVert", m_fov2sensVert);
    section.GetString("dbgCameraClass", m_dbgCameraClass);
    m_speedBlend0gJumpCam = section.GetFloatDef("speedBlend0gJumpCam", m_speedBlend0gJumpCam);
    m_timeBeforeBlend0gJumpCam = section.GetFloatDef("timeBeforeBlend0gJumpCam", m_timeBeforeBlend0gJumpCam);
}

bool wsCAM_DESC::IsActorForm() const { return GetOwnerDesc() && SharesOwnerClass() && !IsCreateSslObject(); }

bool wsCAM_DESC::BuildClass(bool argument, bool force)
{
    const bool built = propENT_DESC::BuildClass(argument, force);
    const sslCLASS_REF cls = GetClass();
    // The natives are registered even when the base build reported failure, because built is
    // tested last. A null class skips registration, and the result is then built alone.
    return (cls.IsNull() || RegisterNatives(cls) != 0) && built;
}

bool wsCAM_DESC::BindBaseNatives(const sslCLASS_REF& cls)
{
    if (m_nativesBound)
        return true;
    // Set before binding, so a refused entry is reported by the first call only; later calls
    // return true without trying again.
    m_nativesBound = true;
    return plrBindCameraBaseNatives(cls, natives, IsActorForm());
}

int wsCAM_DESC::RegisterNatives(const sslCLASS_REF& cls) { return BindBaseNatives(cls) ? 1 : 0; }

dsCLASS_MASK plrCAMERA_DESC::s_classMask;

const dsCLASS_MASK& plrCAMERA_DESC::GetClassMask() const { return s_classMask; }

int plrCAMERA_DESC::RegisterNatives(const sslCLASS_REF& cls)
{
    bool ok = BindBaseNatives(cls);
    if (!m_ownNativesBound) {
        m_ownNativesBound = true;
        // The bind call stands left of ok, so the camera's own natives are bound even when the
        // base list failed. The result is 1 only if both succeeded.
        ok = plrBindCameraNatives(cls, natives, IsActorForm()) && ok;
    }
    return ok ? 1 : 0;
}
