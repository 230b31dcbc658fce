// The engine control's debug displays, the network-type check and the
// login and e-mail checks of the online pages.
#include "engine/ds/ds_param_list.h"
#include "engine/levelsys/gs_engine_control.h"
#include "engine/levelsys/gs_engine_control_events.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_vector.h"

namespace {
// Three display switches each store a flag and fire one shared show event; UpdateHUDDebugInfo
// later reads those flags and sends the values to draw in a second event. CheckNetType stores a
// callback and has OnNetTypeVerified run it before returning. The e-mail check starts with the
// login check, so the same length and character limits hold for both.
const dsEVENT_INDEX gShowEvent("asShowHUDDebugInfo");
const dsEVENT_INDEX gUpdateEvent("asUpdateHUDDebugInfo");
// The longest login name or e-mail address the online service takes.
constexpr int kMaxLoginLength = 254;

dsDATA IntData(int value)
{
    dsDATA data;
    data.AssignInt(value);
    return data;
}

dsDATA StrIdData(dsSTRID value)
{
    dsDATA data;
    data.AssignStrId(value);
    return data;
}

bool HasOnlyPrintable(const dsSTRING& text)
{
    for (int i = 0; i < text.Length(); ++i) {
        const auto c = static_cast<unsigned char>(text.CStr()[i]);
        // The cast to unsigned char lets bytes from 0x80 up pass, as in UTF-8 text. As a signed
        // char such a byte would be negative and fail the test against 0x20.
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}
}   // namespace

void gsENGINE_CONTROL::FireShowHUDDebugInfo(bool show)
{
    dsFIXED_PARAM_LIST<1> params;
    params.Add(dsSTRID("show"), dsDATA::FromBool(show));
    gsEngineControlFire(gShowEvent, &params);
}

void gsENGINE_CONTROL::ShowCameraPosition(bool show)
{
    m_showCameraPosition = show;
    FireShowHUDDebugInfo(show);
}

void gsENGINE_CONTROL::ShowSoundsDbgInfo(bool show)
{
    m_showSoundsDbgInfo = show;
    FireShowHUDDebugInfo(show);
}

void gsENGINE_CONTROL::ShowMPDbgInfo(bool show)
{
    m_showMPDbgInfo = show;
    FireShowHUDDebugInfo(show);
}

void gsENGINE_CONTROL::UpdateHUDDebugInfo()
{
    if (!m_showCameraPosition && !m_showSoundsDbgInfo && !m_showMPDbgInfo)
        return;
    // The sounds switch alone shows a panel that needs no update.
    if (!m_showCameraPosition && !m_showMPDbgInfo)
        return;
    // Stays zero when the camera switch is off, so x, y and z still go out, as 0, next to a false
    // showCamPos.
    m3dV position{0.0f, 0.0f, 0.0f};
    if (m_showCameraPosition)
        gsGetCameraPosition(0, position);
    dsSTRING info;
    if (m_showMPDbgInfo) {
        info = m_mpDbgInfo;
        if (!m_managedHost.IsEmpty()) {
            info += "\nNew managed host is ";
            info += m_managedHost;
        }
    }
    dsFIXED_PARAM_LIST<6> params;
    params.Add(dsSTRID("showCamPos"), dsDATA::FromBool(m_showCameraPosition));
    // Truncated toward zero.
    params.Add(dsSTRID("x"), IntData(int(position.x)));
    params.Add(dsSTRID("y"), IntData(int(position.y)));
    params.Add(dsSTRID("z"), IntData(int(position.z)));
    params.Add(dsSTRID("showDbgInfo"), dsDATA::FromBool(m_showMPDbgInfo));
    params.Add(dsSTRID("info"), StrIdData(dsSTRID(info.CStr())));
    gsEngineControlFire(gUpdateEvent, &params);
}

void gsENGINE_CONTROL::CheckNetType(const dsSTRING& netType, const dsFUNC_PTR_BASE::REF& callback)
{
    (void)netType;
    m_netTypeCallback = callback;
    // The callback must be stored first, because this call reads the member. The null event leaves
    // m_netTypeError as it was.
    OnNetTypeVerified(nullptr);
}

void gsENGINE_CONTROL::OnNetTypeVerified(const dsEVENT* event)
{
    if (event)
        if (const dsDATA* error = event->FindParam(dsSTRID("errorId")))
            m_netTypeError = error->AsString();
    // Called at most once per CheckNetType.
    if (m_netTypeCallback.Get()) {
        // The callback may call CheckNetType and replace the member; this local reference still
        // names the function that ran, so the Reset below applies to that one.
        dsFUNC_PTR_BASE::REF callback = m_netTypeCallback;
        if (callback->IsValid()) {
            dsDATA ignored;
            callback->Call(nullptr, 0, &ignored);
        }
        callback->Reset();
    }
}

bool gsVerifyLoginText(const dsSTRING& text)
{
    return !text.IsEmpty() && text.Length() <= kMaxLoginLength && HasOnlyPrintable(text);
}

bool gsVerifyEmailText(const dsSTRING& text)
{
    if (!gsVerifyLoginText(text))
        return false;
    const char* s = text.CStr();
    const int at = text.FindSubstring("@");
    // Zero or less means no "@" or nothing before it. Two differing positions mean a second one:
    // "a@b@c" gives 1 and 3.
    if (at <= 0 || text.ReverseFind("@") != at)
        return false;
    const dsSTRING domain(s + at + 1);
    // An empty domain has no dot and is refused before its first character is read. For ".b.c" the
    // last dot is at 2 of 4 characters, which passes the position tests, so the leading dot needs
    // its own test.
    const int dot = domain.ReverseFind(".");
    // A domain with a dot inside it, no empty label and no spaces.
    if (dot <= 0 || dot == domain.Length() - 1 || domain.FindSubstring("..") >= 0 || domain.CStr()[0] == '.')
        return false;
    // The login check lets a space (0x20) through, so it is refused here for the whole address.
    return text.FindSubstring(" ") < 0;
}
