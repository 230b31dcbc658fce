/*
 * Turns the parameter lists of two events into writes on one object inside the HUD movie. Each
 * handler finds that object, converts its parameters to kit values and checks their kinds in table
 * order, which is also the order in which the movie receives them. The first check that fails ends
 * the call with false, before anything has been written.
 */
#include "engine/ui/ui_gfx_markers.h"

#include "engine/ds/ds_strid.h"
#include "engine/ui/ui_gfx_values.h"

namespace ui_new {

namespace {

constexpr const char kMarkerManager[] = "_level0.topHUD.hud.entMarkMgr";

// What a parameter must convert to.
enum class KIND { TEXT, BOOL, NUMBER, TEXT_OR_NUMBER };

struct PARAM {
    const char* name;
    KIND kind;
};

// Looks at the value after its conversion to the kit's type, so engine types that convert to the
// same kit type are accepted alike.
bool HasKind(const pltUI_VALUE& value, KIND kind)
{
    switch (kind) {
    case KIND::TEXT: return value.IsString();
    case KIND::BOOL: return value.IsBool();
    case KIND::NUMBER: return value.IsNumber();
    case KIND::TEXT_OR_NUMBER: return value.IsString() || value.IsNumber();
    }
    return false;
}

// The parameter converted into `out`; false when the list lacks it or it
// converts to another kind.
bool Read(const dsPARAM_LIST_VIEW& params, const PARAM& param, pltUI_VALUE& out)
{
    const dsPARAM* entry = params.FindEntry(dsSTRID(param.name));
    if (!entry)
        return false;
    out = GFX_ToKitValueSimple(entry->value);
    return HasKind(out, param.kind);
}

// An optional parameter: absent is fine (false in `present`), present
// must be of its kind.
bool ReadOptional(const dsPARAM_LIST_VIEW& params, const PARAM& param, pltUI_VALUE& out, bool& present)
{
    // Presence is asked for separately because Read answers false both for an absent entry and for
    // one of the wrong kind, and only the second is an error here.
    present = params.FindEntry(dsSTRID(param.name)) != nullptr;
    return !present || Read(params, param, out);
}

// A path that resolves is not enough: it could name a plain value, while the handlers need an
// object with methods and members.
bool FindManager(const pltUI_VIEW& view, pltUI_VALUE& manager)
{
    return view.GetVariable(kMarkerManager, manager) && manager.IsManaged();
}

}   // namespace

bool droENT_MARKER_ADD_HANDLER::Call(pltUI_VIEW& view, const char*, const dsPARAM_LIST_VIEW& params)
{
    static constexpr PARAM kRequired[] = {{"name", KIND::TEXT}, {"type", KIND::TEXT}, {"onlyForVisible", KIND::BOOL}};
    static constexpr PARAM kIconName{"iconName", KIND::TEXT};
    static constexpr PARAM kIconColor{"iconColor", KIND::TEXT_OR_NUMBER};
    pltUI_VALUE manager;
    if (!FindManager(view, manager))
        return false;
    // Room for the three required parameters and the two optional ones.
    pltUI_VALUE arguments[5];
    size_t count = 0;
    for (const PARAM& p : kRequired)
        if (!Read(params, p, arguments[count++]))
            return false;
    bool present = false;
    if (!ReadOptional(params, kIconName, arguments[count], present))
        return false;
    // The slot counts only when a value was read into it; otherwise the next optional parameter is
    // written to the same slot and no gap reaches the movie.
    count += present ? 1 : 0;
    if (!ReadOptional(params, kIconColor, arguments[count], present))
        return false;
    count += present ? 1 : 0;
    manager.Invoke("uiEntityMarkerAdd", arguments, count);
    return true;
}

bool droENT_MARKER_UPDATE_HANDLER::Call(pltUI_VIEW& view, const char*, const dsPARAM_LIST_VIEW& params)
{
    static constexpr PARAM kRequired[] = {
        {"name", KIND::TEXT},       {"visible", KIND::BOOL},
        {"distance", KIND::NUMBER}, {"isInViewFrustum", KIND::BOOL},
        {"rotation", KIND::NUMBER}, {"rotateOrScale", KIND::NUMBER},
        {"x", KIND::NUMBER},        {"y", KIND::NUMBER},
    };
    static constexpr PARAM kIconName{"iconName", KIND::TEXT};
    pltUI_VALUE manager;
    pltUI_VALUE updates;
    // The order matters: the member can only be read from a manager that was found, and the array
    // test needs the member.
    if (!FindManager(view, manager) || !manager.GetMember("markerUpdates", updates) || !updates.IsArray())
        return false;
    // Every value is read before the movie is touched.
    pltUI_VALUE values[9];
    size_t count = 0;
    for (const PARAM& p : kRequired)
        if (!Read(params, p, values[count++]))
            return false;
    bool present = false;
    if (!ReadOptional(params, kIconName, values[count], present))
        return false;
    count += present ? 1 : 0;
    // The inner array is filled completely before it is appended, so a failed PushBack leaves the
    // movie's list without a partial update.
    const pltUI_VALUE update = view.CreateArray();
    for (size_t i = 0; i < count; ++i)
        if (!update.PushBack(values[i]))
            return false;
    if (!updates.PushBack(update))
        return false;
    // With 18 updates waiting, this call makes 19 and stops here; the next makes 20 and goes on to
    // the batch call.
    if (updates.GetArraySize() < GFX_MARKER_BATCH)
        return true;
    return manager.Invoke("uiEntityMarkerBatchUpdate", nullptr, 0);
}

void GFX_RegisterMarkerHandlers()
{
    GFX_RegisterCallHandler("uiEntityMarkerAdd", new droENT_MARKER_ADD_HANDLER());
    GFX_RegisterCallHandler("uiEntityMarkerUpdate", new droENT_MARKER_UPDATE_HANDLER());
}

}   // namespace ui_new
