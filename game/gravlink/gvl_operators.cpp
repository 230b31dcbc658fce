/*
 * Turns the gravity link's targets into events, highlights, flags, hints and script calls when the
 * controller runs one of its triggers. Except for the script call, the operators start from the
 * weapon or its clip, found through the context; targets are asked for with Notify, and the
 * subscribed conductor state writes a pointer into the variable passed along. An answer still null
 * afterwards means no target. The highlighted object is remembered in context variables, so an
 * "on" run and a later "off" run share it.
 */
#include "game/gravlink/gvl_operators.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/attack/gs_highlight.h"
#include "engine/attack/wpn_clip.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_state.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_section.h"
#include "game/cover/dro_hideout_sys.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravlink/gvl_conditions.h"
#include "game/gravlink/wpn_gravlink.h"

namespace {

constexpr uint32_t kGravlinkMode = 2;
constexpr uint32_t kManipulatorMode = 3;

// Registered before any context is made (a context has slots only for the
// keys that exist when it is built).
const ctrlCONTEXT_KEY gKeyBody = ctrlCONTEXT_KEY::Registered(dsSTRID("body"));
const ctrlCONTEXT_KEY gKeyWeapon = ctrlCONTEXT_KEY::Registered(dsSTRID("wpn_prop"));
const ctrlCONTEXT_KEY gKeyHighlight = ctrlCONTEXT_KEY::Registered(dsSTRID("highlight_target"));
const ctrlCONTEXT_KEY gKeyTransparent = ctrlCONTEXT_KEY::Registered(dsSTRID("transparent_target"));

// The pointer is borrowed: the answering state owns the hideout and may replace it, so use it at
// once and never keep or delete it.
hoEDGE_HIDEOUT* WallTarget(wpnGRAVLINK& weapon)
{
    hoEDGE_HIDEOUT* answer = nullptr;
    weapon.Notify(gvlRequestWallTargetEventId(), &answer);
    return answer;
}

// A value that names the weapon among the highlight callers.
int32_t ValueOf(const wpnGRAVLINK& weapon)
{
    // Folds the upper half of the address into the lower; the 1 keeps the value from being 0. For
    // 0x00007FF612345670 that is 0x12345670 ^ 0x00007FF6 = 0x12342986, then 0x12342987.
    const auto bits = reinterpret_cast<uintptr_t>(&weapon);
    return int32_t(uint32_t(bits ^ (bits >> 32)) | 1u);
}

void SwitchHighlight(ctrlCONTEXT& context, wpnGRAVLINK& weapon, const ctrlCONTEXT_KEY& key, uint32_t mode, bool on)
{
    entHIT_INFO* variable = gvlContextVariable<entHIT_INFO>(context, key);
    if (!variable)
        return;
    entHIT_INFO& shown = *variable;
    // Off works from the stored hit, not the weapon's present target, which may have changed
    // since. Clearing it matters: otherwise the next "on" for the same entity would match it below
    // and return without highlighting.
    if (!on) {
        gvlHighlightObject(shown, mode, false);
        shown.Clear();
        return;
    }
    entHIT_INFO* answer = nullptr;
    weapon.Notify(gvlRequestTargetEventId(), &answer);
    // Without a usable answer the old highlight stays; only an "off" run or another entity
    // replaces it.
    if (!answer || !answer->IsValid() || !answer->GetEntity() || answer->IsEntityDead() ||
        answer->GetEntity() == shown.GetEntity())
        return;
    // The old object must be switched off before the assignment, because the variable is the only
    // record of it.
    gvlHighlightObject(shown, mode, false);
    shown = *answer;
    gvlHighlightObject(shown, mode, true);
}

void SetNamed(STRID_FLAGS& flags, const char* name, bool on)
{
    const int index = fsmNameIndex(dsSTRID(name));
    // A name without a usable index leaves the flags as they are.
    if (index < 0 || index >= STRID_FLAGS::CAPACITY)
        return;
    if (on)
        flags.Set(uint32_t(index));
    else
        flags.Clear(uint32_t(index));
}

}   // namespace

bool gvlHighlightObject(const entHIT_INFO& hit, uint32_t mode, bool on)
{
    if (!hit.IsValid() || !hit.GetEntity() || hit.IsEntityDead())
        return false;
    entENTITY* entity = hit.GetEntity();
    if (!droFindGravityProperty(entity) || dynamic_cast<const aiBRAIN_DESC*>(entity->GetDesc()))
        return false;
    gsHIGHLIGHT_REGISTRY* registry = gsHIGHLIGHT_REGISTRY::Instance();
    // The hit's own instance comes first; the entity's serves hits that carry none.
    objINSTANCE* instance = hit.GetInstance() ? hit.GetInstance() : entity->GetInstance();
    if (!registry || !instance)
        return false;
    const int32_t player = sysGetLocalPlayerIndex(entity);
    gsHIGHLIGHT_REQUEST request;
    request.object = instance->GetRootObject();
    request.mode = mode;
    request.side = player == 0 ? 1u : player == 1 ? 2u : 0u;
    request.set = on;
    registry->Set(request);
    return true;
}

bool gvlTRIG_EVENT_BODY_HO::Execute(ctrlCONTEXT& context)
{
    auto* body = static_cast<fsmSTATE*>(context.Lookup(gKeyBody));
    wpnGRAVLINK* weapon = gvlFindGravlink(context);
    dro_hideout_sys* system = droGetHideoutSys();
    if (!body || !weapon || !system)
        return false;
    hoEDGE_HIDEOUT* target = WallTarget(*weapon);
    if (!target || !target->IsValid())
        return false;
    // The target belongs to the state that answered, so the body gets a hideout of its own, made
    // from the same query and then given the target's place and flags.
    hoEDGE_HIDEOUT* hideout = system->CreateEdgeHideout(target->query);
    if (!hideout)
        return false;
    hideout->position = target->position;
    hideout->placement = target->placement;
    hideout->flags = target->flags;
    hoMOVER* mover = system->CreateMover(hideout);
    // Without a mover nothing else holds the new hideout, so it is deleted here.
    if (!mover) {
        delete hideout;
        return false;
    }
    // Handlers receive the address of this local pointer, valid only during the call. One that
    // wants to keep the mover has to copy the shared pointer.
    dsSHARED_PTR<hoMOVER> shared(mover);
    for (int32_t i = 0; i < events.Count(); ++i)
        body->HandleEvent(events[i], &shared);
    return true;
}

void gvlTRIG_HIGHLIGHT::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    // The order must follow gvlHIGHLIGHT_TYPE, since the index is cast to it: "gravlink_on" at 2
    // gives GRAVLINK_ON. Missing or unknown text keeps the default.
    static const char* const kNames[] = {"edge_on",      "edge_off",       "gravlink_on",
                                         "gravlink_off", "manipulator_on", "manipulator_off"};
    const dsSTRING text = section.GetStringDef("highlightType", dsSTRING());
    for (int i = 0; i < 6; ++i)
        if (text == kNames[i])
            type = gvlHIGHLIGHT_TYPE(i);
    priority = section.GetIntDef("edgeHighlightPriority", priority);
}

bool gvlTRIG_HIGHLIGHT::Execute(ctrlCONTEXT& context)
{
    wpnGRAVLINK* weapon = gvlFindGravlink(context);
    if (!weapon)
        return false;
    dro_hideout_sys* system = droGetHideoutSys();
    entENTITY* user = weapon->GetUserEntity();
    switch (type) {
    case gvlHIGHLIGHT_TYPE::EDGE_ON:
        if (hoEDGE_HIDEOUT* target = WallTarget(*weapon); target && target->IsValid() && system && user) {
            system->HighlightEdge(*target, user, priority, ValueOf(*weapon), false);
            return true;
        }
        // Losing the wall target also clears the edge, so repeated "edge_on" runs need no
        // "edge_off" in between.
        if (system && user)
            system->ClearEdgeHighlight(user, ValueOf(*weapon), false);
        return false;
    case gvlHIGHLIGHT_TYPE::EDGE_OFF:
        if (system && user)
            system->ClearEdgeHighlight(user, ValueOf(*weapon), false);
        return true;
    case gvlHIGHLIGHT_TYPE::GRAVLINK_ON:
    case gvlHIGHLIGHT_TYPE::GRAVLINK_OFF:
        // The two modes use separate variables, so one never overwrites the other's remembered
        // object. The result is true even when nothing was switched.
        SwitchHighlight(context, *weapon, gKeyHighlight, kGravlinkMode, type == gvlHIGHLIGHT_TYPE::GRAVLINK_ON);
        return true;
    case gvlHIGHLIGHT_TYPE::MANIPULATOR_ON:
    case gvlHIGHLIGHT_TYPE::MANIPULATOR_OFF:
        SwitchHighlight(context, *weapon, gKeyTransparent, kManipulatorMode, type == gvlHIGHLIGHT_TYPE::MANIPULATOR_ON);
        return true;
    }
    return false;
}

bool gvlTRIG_FLAGS::Execute(ctrlCONTEXT& context)
{
    auto* weapon = static_cast<wpnWEAPON*>(context.Lookup(gKeyWeapon));
    const wpnCLIP* clip = weapon ? weapon->GetClip(0) : nullptr;
    if (!clip || !context.Lookup(gCtrlKeyCtrl))
        return false;
    // The energy flags are written into the operator's own list for the length of the base call,
    // then the list is put back so that they don't pile up in the description.
    const STRID_FLAGS listed = set;
    // Each name is set or cleared, so the energy overrides a listed flag of the same name. With
    // capacity 10, ammo 0.5 sets only "wpn_empty_clip"; ammo 0 sets that and "gvl_no_energy"; ammo
    // 10 sets only "disable_gvl_reload".
    SetNamed(set, "wpn_empty_clip", clip->ammo < 1.0f);
    SetNamed(set, "disable_gvl_reload", std::fabs(clip->capacity - clip->ammo) < 0.000001f);
    SetNamed(set, "gvl_no_energy", clip->ammo < 0.000001f);
    const bool done = ctrlTRIG_FLAGS::Execute(context);
    set = listed;
    return done;
}

void gvlTRIG_TARGET_HO_HINT::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlTRIG_HINT_BASE::DeclareFields(section, context);
    for (auto [key, hint] : {std::pair{"hintJump", &hintJump}, std::pair{"hintExit", &hintExit}}) {
        psSECTION sub;
        // A missing section leaves the hint at its defaults, and a section may give just one of
        // the two values.
        if (section.ReadSection(key, sub) && !sub.IsNull()) {
            hint->name = sub.GetStrIdDef("name", hint->name);
            hint->priority = sub.GetIntDef("priority", hint->priority);
        }
    }
}

void gvlTRIG_TARGET_HO_HINT::GetHint(useHINT& out, ctrlCONTEXT& context)
{
    wpnGRAVLINK* weapon = gvlFindGravlink(context);
    hoEDGE_HIDEOUT* target = weapon ? WallTarget(*weapon) : nullptr;
    // Returning with the output untouched is how "no hint" is reported.
    if (!target)
        return;
    const hoEDGE* edge = target->position.GetEdge();
    // A place without an edge or an owner counts as no exit and gets the jump hint.
    const bool exit = edge && edge->Owner() && (edge->Owner()->flags & hoREC_EXIT);
    out = exit ? hintExit : hintJump;
}

void gvlTRIG_SSL_UI::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlTRIG_SSL::DeclareFields(section, context);
    paramsName = section.GetStrIdDef("paramsName", paramsName);
}

bool gvlTRIG_SSL_UI::Execute(ctrlCONTEXT& context)
{
    static const dsSTRID kNeedUpdate("needUpdate");
    // An empty or unregistered name gives no key, and the run ends as false.
    const ctrlCONTEXT_KEY* key = paramsName.IsEmpty() ? nullptr : ctrlCONTEXT_KEY::Find(paramsName);
    auto* list = key ? static_cast<dsVECTOR_PARAM_LIST*>(context.Lookup(*key)) : nullptr;
    dsPARAM* entry = list ? list->FindEntry(kNeedUpdate) : nullptr;
    if (!entry || !entry->value.AsBool())
        return false;
    // Cleared before the copy, so the script sees "needUpdate" as false, and a failed call is not
    // repeated until the flag is set again.
    entry->value = dsDATA(false);
    params.Assign(*list);
    dsDATA result;
    return ctrlCallRecipientScript(context, recipient, function, params, &result);
}

bool gvlRegisterOperators()
{
    BRAND_FACTORY* brand = ctrlGetTriggerBrand();
    if (!brand)
        return true;
    // Each is tried whatever became of the others.
    bool ok = RegisterClassBelow<gvlTRIG_EVENT_BODY_HO>("event_body_ho", "event", brand);
    // The call stands left of "&& ok" on purpose: the other way round, the first failure would
    // skip the remaining registrations.
    ok = RegisterClassBelow<gvlTRIG_HIGHLIGHT>("gvl_highlight", "base", brand) && ok;
    ok = RegisterClassBelow<gvlTRIG_FLAGS>("gvl_flags", "flags", brand) && ok;
    ok = RegisterClassBelow<gvlTRIG_TARGET_HO_HINT>("gvl_target_ho_hint", "hint_base", brand) && ok;
    ok = RegisterClassBelow<gvlTRIG_SSL_UI>("ssl_ui", "ssl", brand) && ok;
    return ok;
}
