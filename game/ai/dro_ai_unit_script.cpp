// The game AI unit's natives: the script functions of droAI_DESC's table,
// each calling the unit's operation of its name.
#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "game/ai/dro_ai_desc.h"
#include "game/ai/dro_ai_unit.h"

namespace {

// The pointer must have been an iaIACTOR* when it became void*, so it is turned back into exactly
// that first; casting straight to the unit would skip any base-class offset. Another kind of actor
// gives null.
droAI_UNIT* Owner(void* owner) { return dynamic_cast<droAI_UNIT*>(static_cast<iaIACTOR*>(owner)); }

float FloatArg(int count, dsDATA* arguments, int i)
{
    // A missing or unconvertible argument counts as 0, which the operations treat as too small:
    // ScanForManip without a distance does nothing.
    float value = 0.0f;
    if (i < count && !arguments[i].GetFloat(value, dsCONV_EXPLICIT))
        value = 0.0f;
    return value;
}

dsSTRING TextArg(int count, dsDATA* arguments, int i)
{
    // Returned by value, so a CStr() taken from it in a call lasts only until that call's
    // statement ends; the unit must copy any text it keeps.
    dsSTRING text;
    if (i < count)
        arguments[i].GetString(text, dsCONV_EXPLICIT);
    return text;
}

bool BoolArg(int count, dsDATA* arguments, int i)
{
    bool value = false;
    if (i < count && !arguments[i].GetBool(value, dsCONV_EXPLICIT))
        value = false;
    return value;
}

// Calls the unit's virtual directly, not through the script object as CallScriptBool does, so a
// script override that falls back on its native doesn't end up calling itself. With no result slot
// the question isn't asked.
template <bool (droAI_UNIT::*ASK)()>
void Ask(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count, (void)arguments, (void)caller;
    droAI_UNIT* unit = Owner(owner);
    if (result)
        result->AssignBool(unit ? (unit->*ASK)() : false);
}

// CALL becomes the body of an if without braces, so it must be a single statement; it may use
// unit, count and arguments. Its value is dropped and result stays untouched, so the script gets
// nothing back from WlnJumpSfx.
#define DRO_AI_NATIVE(NAME, CALL)                                                                                      \
    void NAME(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)                            \
    {                                                                                                                  \
        (void)count, (void)arguments, (void)result, (void)caller;                                                      \
        if (droAI_UNIT* unit = Owner(owner))                                                                           \
            CALL;                                                                                                      \
    }

DRO_AI_NATIVE(AddForManip, unit->AddForManip(TextArg(count, arguments, 0).CStr()))
DRO_AI_NATIVE(CancelManip, unit->CancelManip())
void SetCategoriesForManip(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    // Written out because it has an answer to return; an owner that isn't a game unit gives false.
    droAI_UNIT* unit = Owner(owner);
    const bool set = unit && unit->SetCategoriesForManip(TextArg(count, arguments, 0).CStr());
    if (result)
        result->AssignBool(set);
}
// Leaving out the text gives an empty string, which here means the stored categories. For
// EnableAutoScanManip below, the same omission only switches the scan off.
DRO_AI_NATIVE(ScanForManip, unit->ScanForManip(FloatArg(count, arguments, 0), TextArg(count, arguments, 1).CStr()))
DRO_AI_NATIVE(EnableAutoScanManip,
              unit->EnableAutoScanManip(FloatArg(count, arguments, 0), FloatArg(count, arguments, 1),
                                        TextArg(count, arguments, 2).CStr()))
DRO_AI_NATIVE(DisableAutoScanManip, unit->DisableAutoScanManip())
DRO_AI_NATIVE(ForgetAllManip, unit->ForgetAllManip())
DRO_AI_NATIVE(SetManipFnCurve, unit->SetManipFnCurve(TextArg(count, arguments, 0).CStr()))
DRO_AI_NATIVE(ForbidShootIn0SNS, unit->ForbidShootIn0SNS(FloatArg(count, arguments, 0)))
DRO_AI_NATIVE(WlnJumpSfx, unit->WlnJumpSfx(FloatArg(count, arguments, 0)))
DRO_AI_NATIVE(DBG_ThrowPlayer, unit->DBG_ThrowPlayer(FloatArg(count, arguments, 0), FloatArg(count, arguments, 1),
                                                     BoolArg(count, arguments, 2)))

#undef DRO_AI_NATIVE

}   // namespace

// Maps a function's index to its native. A new native needs its case here, or its index yields
// null like any unknown one.
sslCB_FUNC_MEMBER droAiNativeCallback(int32_t function)
{
    switch (function) {
    case droFN_IS_WANT_STRIKE_HIG: return &Ask<&droAI_UNIT::IsWantStrikeHiG>;
    case droFN_MAY_STRIKE_HIG: return &Ask<&droAI_UNIT::MayStrikeHiG>;
    case droFN_IS_WANT_STRIKE_LOWG: return &Ask<&droAI_UNIT::IsWantStrikeLowG>;
    case droFN_MAY_STRIKE_LOWG: return &Ask<&droAI_UNIT::MayStrikeLowG>;
    case droFN_ADD_FOR_MANIP: return &AddForManip;
    case droFN_CANCEL_MANIP: return &CancelManip;
    case droFN_SET_CATEGORIES_FOR_MANIP: return &SetCategoriesForManip;
    case droFN_SCAN_FOR_MANIP: return &ScanForManip;
    case droFN_ENABLE_AUTO_SCAN_MANIP: return &EnableAutoScanManip;
    case droFN_DISABLE_AUTO_SCAN_MANIP: return &DisableAutoScanManip;
    case droFN_FORGET_ALL_MANIP: return &ForgetAllManip;
    case droFN_SET_MANIP_FN_CURVE: return &SetManipFnCurve;
    case droFN_FORBID_SHOOT_IN_0SNS: return &ForbidShootIn0SNS;
    case droFN_WLN_JUMP_SFX: return &WlnJumpSfx;
    case droFN_DBG_THROW_PLAYER: return &DBG_ThrowPlayer;
    default: return nullptr;
    }
}
