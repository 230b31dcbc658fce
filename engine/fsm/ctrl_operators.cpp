/*
 * Puts the condition, trigger and controller classes into their registries by name, and holds the
 * helpers that read shared keys and make script calls. Registration first fetches the registries
 * and gives up when one is null, then adds the names that are not there yet, so it can be
 * repeated. The helpers split the work of a script call: the readers fill a recipient key and a
 * parameter list from a section, and the call later resolves that key in the context and passes
 * the list on.
 */
#include "engine/fsm/ctrl_operators.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_base.h"
#include "engine/ds/ds_data.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_conditions.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_place_checker.h"
#include "engine/fsm/ctrl_triggers.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// The class mask of "ctrl_place_checker".
dsCLASS_MASK gPlaceCheckerMask;

// The cast to ctrlBASE fixes which base address the void pointer carries, so code that turns it
// back must cast to ctrlBASE first.
void* CreatePlaceChecker() { return static_cast<ctrlBASE*>(new ctrlPLACE_CHECKER()); }

// Registers the class unless the registry has it.
template <class DESC>
void RegisterKind(BRAND_FACTORY* brand, const char* name, const char* parent)
{
    if (!brand->FindDesc(name))
        RegisterClass<DESC>(name, parent, brand);
}

}   // namespace

bool ctrlRegisterWpnCmdTrigger()
{
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    if (!triggers)
        return false;
    RegisterKind<ctrlTRIG_WPN_CMD>(triggers, "wpn_cmd", "event");
    return true;
}

bool ctrlRegisterOperators()
{
    BRAND_FACTORY* conditions = ctrlGetConditionBrand();
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    BRAND_KIND* controllers = ctrlGetControllerBrand();
    // All three registries are checked before the first registration, so a false return leaves
    // them unchanged.
    if (!conditions || !triggers || !controllers)
        return false;

    RegisterKind<ctrlCOND_FLAGS>(conditions, "flags", "base");
    RegisterKind<ctrlCOND_INPUT>(conditions, "input", "base");
    RegisterKind<ctrlCOND_DBG_INPUT>(conditions, "dbg_input", "base");
    RegisterKind<ctrlCOND_AF>(conditions, "af", "base");
    RegisterKind<ctrlCOND_NOT>(conditions, "not", "operator");
    RegisterKind<ctrlCOND_ANIM_EVENT>(conditions, "anim_event", "base");
    RegisterKind<ctrlCOND_PLACE_CHECKER>(conditions, "place_checker", "base");
    RegisterKind<ctrlCOND_SSL>(conditions, "ssl", "base");
    RegisterKind<ctrlCOND_KINECT>(conditions, "kinect", "base");
    // The result can be ignored: its only failure is a null condition registry, ruled out above.
    ctrlRegisterDirectionCondition();

    RegisterKind<ctrlTRIG_FLAGS>(triggers, "flags", "base");
    RegisterKind<ctrlTRIG_EXT_FLAGS>(triggers, "ext_flags", "base");
    RegisterKind<ctrlTRIG_EVENT>(triggers, "event", "base");
    RegisterKind<ctrlTRIG_SML_STATE>(triggers, "sml_state", "base");
    RegisterKind<ctrlTRIG_SSL>(triggers, "ssl", "base");
    RegisterKind<ctrlTRIG_RELEASE_INPUT>(triggers, "release_input", "base");
    // Placed after "event", which "wpn_cmd" names as its parent.
    ctrlRegisterWpnCmdTrigger();
    RegisterKind<ctrlTRIG_UI>(triggers, "ui", "base");
    RegisterKind<ctrlTRIG_GOAL>(triggers, "goal", "base");
    RegisterKind<ctrlTRIG_HINT_BASE>(triggers, "hint_base", "base");
    RegisterKind<ctrlTRIG_HINT>(triggers, "hint", "hint_base");
    RegisterKind<ctrlTRIG_HINT_SSL>(triggers, "hint_ssl", "hint_base");
    RegisterKind<ctrlTRIG_SET_EFFECT>(triggers, "set_effect", "base");
    RegisterKind<ctrlTRIG_STRM_NOTIFY_ZOOM>(triggers, "strm_notify_zoom", "base");
    RegisterKind<ctrlTRIG_LOG>(triggers, "log", "base");
    RegisterKind<ctrlTRIG_DBG_SHOW_FLAGS>(triggers, "dbg_show_flags", "base");
    RegisterKind<ctrlTRIG_DBG_DRAW_TEXT>(triggers, "dbg_draw_text", "base");

    // The description is the plain one; only the created object is of the place checker's own
    // class.
    if (!controllers->FindDesc("ctrl_place_checker"))
        BrandRegisterKindClass(controllers, "ctrl_place_checker", "ctrl_plain", &BrandCreateDesc<ctrlPLAIN_DESC>,
                               &BrandCopyDesc<ctrlPLAIN_DESC>, &CreatePlaceChecker, gPlaceCheckerMask,
                               &ctrlGetPlainMask());
    return true;
}

bool ctrlRegisterDirectionCondition()
{
    BRAND_FACTORY* conditions = ctrlGetConditionBrand();
    if (!conditions)
        return false;
    RegisterKind<ctrlCOND_DIRECTION_INST>(conditions, "input_check_dir_inst", "base");
    return true;
}

bool ctrlRegisterTimingCondition()
{
    BRAND_FACTORY* conditions = ctrlGetConditionBrand();
    if (!conditions)
        return false;
    RegisterKind<ctrlCOND_TIMING>(conditions, "timing", "and");
    return true;
}

// --- shared by the kinds ------------------------------------------------------------------

void ctrlReadRecipient(const psSECTION& section, ctrlCONTEXT_KEY& key)
{
    const dsSTRING text = section.GetStringDef("recipient", dsSTRING());
    if (!text.IsEmpty())
        key = ctrlCONTEXT_KEY::Registered(dsSTRID(text.CStr()));
}

void ctrlReadParams(const psSECTION& section, dsVECTOR_PARAM_LIST& params)
{
    psSECTION list;
    if (!section.ReadSection("params", list))
        return;
    // Entries the section does not name stay: a=1, b=2 read with b=5, c=3 gives a=1, b=5, c=3.
    for (int i = 0; i < list.Count(); ++i)
        params.SetValue(list.GetKeyName(i), list.GetValueAt(i));
}

bool ctrlReadStrIdArray(const psSECTION& section, const char* path, dsVECTOR<dsSTRID>& names, bool append)
{
    psARRAY array;
    if (!section.ReadArray(path, array))
        return false;
    // Reached only once the array was read, so an absent key keeps the old names, while an empty
    // array without append clears them. With names a, b and array c, the result is c, or a, b, c
    // when appending.
    if (!append)
        names.Truncate(0);
    for (int i = 0; i < array.Count(); ++i)
        names.Push(array.GetStrId(i, dsSTRID("")));
    return true;
}

bool ctrlCallRecipientScript(ctrlCONTEXT& context, const ctrlCONTEXT_KEY& recipient, dsSTRID function,
                             dsVECTOR_PARAM_LIST& params, dsDATA* result)
{
    static const dsSTRID kUsable("usable");
    static const dsSTRID kUser("user");
    void* value = context.Lookup(recipient);
    if (!value)
        return false;
    // Context values are untyped, so the recipient's id alone picks the cast. Whoever publishes
    // "usable" must store a propBASE pointer, and under any other recipient name an iaIACTOR
    // pointer.
    const sslOBJ_REF object = recipient.id == kUsable ? static_cast<propBASE*>(value)->GetSslObj()
                                                      : static_cast<iaIACTOR*>(value)->GetSslObj();
    if (!object)
        return false;
    // The list asks for the user by already having a "user" entry; its value is overwritten.
    // Without that entry "ent_user" is not looked up and may be missing.
    dsPARAM* userParam = params.FindEntry(kUser);
    if (userParam) {
        const iaIACTOR* user = static_cast<const iaIACTOR*>(context.Lookup(gCtrlKeyEntUser));
        if (!user)
            return false;
        userParam->value = user->GetSslObj().ToData();
    }
    const bool called = object.CallFuncByNameParams(function, params, result).IsOk();
    // The entry is looked up afresh rather than through the pointer from before the call. It is
    // cleared whether or not the call succeeded, so the caller's list does not keep the user's
    // script object.
    if (dsPARAM* after = params.FindEntry(kUser))
        after->value.Clear();
    return called;
}
