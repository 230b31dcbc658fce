/*
 * Keeps the HUD in step with the gravity link by remembering the values sent last and firing pipe
 * events on a difference. UpdateHud is the one step, reached from Process in the UI pass and from
 * the handler of the global event. It finds the weapon through a cached weak reference, then
 * compares charges, energy and upgrade stage in turn and stores each as shown. ResetDisplay puts
 * the remembered values back to -1. The stage and its new flag are read from context keys that the
 * upgrade controller sets.
 */
#include "game/gravlink/ctrl_plr_gravlink_ui.h"

#include <cmath>

#include "engine/attack/wpn_clip.h"
#include "engine/fsm/fsm_names.h"
#include "engine/online/gs_player_list.h"
#include "engine/ssl/ds_pipe.h"
#include "game/gravlink/ctrl_plr_gravlink_upgrade.h"
#include "game/gravlink/gvl_conditions.h"
#include "game/gravlink/wpn_gravlink.h"

namespace {

// One tolerance serves three tests: whether a value changed, whether the shown value is still the
// -1 mark, and whether the energy is zero.
constexpr float kSame = 0.000001f;

dsCLASS_MASK gUiMask;

// Registered before any context is made (a context has slots only for the
// keys that exist when it is built).
const ctrlCONTEXT_KEY gChargesKey = ctrlCONTEXT_KEY::Registered(dsSTRID("par_charges"));
const ctrlCONTEXT_KEY gEnergyKey = ctrlCONTEXT_KEY::Registered(dsSTRID("par_energy"));

// The context variable of the key (a list of the call's own when the
// context cannot hold it).
dsVECTOR_PARAM_LIST& ParamVariable(ctrlCONTEXT& context, const ctrlCONTEXT_KEY& key, dsVECTOR_PARAM_LIST& scratch)
{
    dsVECTOR_PARAM_LIST* list = gvlContextVariable<dsVECTOR_PARAM_LIST>(context, key);
    // The scratch list belongs to the caller, so the reference stays valid after the return; a
    // list local to this function would dangle.
    return list ? *list : scratch;
}

// The cast to ctrlBASE comes before the pointer turns into void*, because the address of a base
// part can differ from that of the whole object, and void* no longer knows the type.
void* CreateUi() { return static_cast<ctrlBASE*>(new gvlCTRL_UI()); }

}   // namespace

gvlCTRL_UI::gvlCTRL_UI() : m_handler(*this) {}

gvlCTRL_UI::~gvlCTRL_UI()
{
    // The handler is a member of this object, so the event manager has to let go of it before the
    // object is gone.
    if (m_eventIndex >= 0)
        dsEVENT_MGR::Unsubscribe(m_eventIndex, &m_handler, 0);
}

void gvlCTRL_UI::HANDLER::HandleEvent(const dsEVENT* /*event*/) { m_owner.UpdateHud(); }

bool gvlCTRL_UI::Attach(ctrlCONTEXT* parent)
{
    if (m_eventIndex < 0)
        m_eventIndex = dsEVENT_MGR::RegisterEventByText("OnHUDUpdateRequest");
    if (m_eventIndex >= 0)
        dsEVENT_MGR::Subscribe(m_eventIndex, &m_handler, 0);
    ResetDisplay();
    return ctrlPLAIN::Attach(parent);
}

void gvlCTRL_UI::Detach()
{
    // The next attachment may belong to another weapon, so the search starts afresh.
    m_gravlink.Set(nullptr);
    ctrlPLAIN::Detach();
}

void gvlCTRL_UI::ResetDisplay()
{
    // -1 means that nothing has been shown yet. UpdateHud recognises it by adding 1 and comparing
    // with zero, so this number and those tests must change together.
    shownCharges = -1.0f;
    shownEnergy = -1.0f;
    shownStage = -1;
    energyRunOut = false;
    rechargeShown = false;
    SetOutput("gvl_ui_focus_off");
}

void gvlCTRL_UI::Process()
{
    ctrlPLAIN::Process();
    if (m_context.GetPass() & ctrlPASS_UI)
        UpdateHud();
}

wpnGRAVLINK* gvlCTRL_UI::Gravlink()
{
    // The search runs only while the weak reference is empty, so a weapon that has gone away is
    // looked for again at the next step.
    if (!m_gravlink.Get())
        m_gravlink.Set(gvlFindGravlink(m_context));
    return m_gravlink.Get();
}

void gvlCTRL_UI::SetOutput(const char* flag)
{
    const int index = fsmNameIndex(dsSTRID(flag));
    // A name without an index, or with one beyond the set's capacity, is dropped without a
    // message.
    if (index >= 0 && index < STRID_FLAGS::CAPACITY)
        m_context.GetPendingFlags().Set(uint32_t(index));
}

void gvlCTRL_UI::Fire(const char* event, dsVECTOR_PARAM_LIST& params)
{
    static const dsSTRID kPlayerId("player_id");
    static const dsSTRID kHud("hud");
    // A context list is reused from one event to the next and may still hold the id of the last
    // one. Erasing it first puts the current id at the end.
    params.Erase(kPlayerId);
    params.AddInt(kPlayerId, m_player);
    if (dsPIPE_MGR* pipes = dsGetPipeMgr())
        pipes->FireEvent(kHud, dsSTRID(event), params);
}

void gvlCTRL_UI::FireFlag(const char* event, bool value)
{
    dsVECTOR_PARAM_LIST params;
    params.AddBool(dsSTRID("num1"), value);
    Fire(event, params);
}

void gvlCTRL_UI::UpdateHud()
{
    wpnGRAVLINK* weapon = Gravlink();
    // Without the weapon's clip there is nothing to show.
    const wpnCLIP* clip = weapon ? weapon->GetClip(0) : nullptr;
    if (!clip)
        return;
    // Set before the first event of the step, since Fire adds m_player to each list.
    m_player = sysGetLocalPlayerIndex(weapon->GetHolder());
    static const dsSTRID kCharges("charges"), kEnergy("energy"), kNeedAnim("needAnim"), kNeedUpdate("needUpdate");
    const float charges = clip->capacity;
    if (std::fabs(shownCharges - charges) >= kSame) {
        dsVECTOR_PARAM_LIST scratch;
        dsVECTOR_PARAM_LIST& params = ParamVariable(m_context, gChargesKey, scratch);
        params.SetValue(kCharges, dsDATA::FromFloat(charges));
        // For the first display, |-1 + 1| is 0 and needAnim is false. Going from 2 to 3 charges
        // gives |2 + 1| = 3, and needAnim is true.
        params.SetValue(kNeedAnim, dsDATA(std::fabs(shownCharges + 1.0f) >= kSame));
        params.SetValue(kNeedUpdate, dsDATA(true));
        Fire("uiSetGravlinkCharges", params);
        shownCharges = charges;
    }
    const float energy = clip->ammo;
    const bool changed = std::fabs(shownEnergy - energy) >= kSame;
    // Must be taken before shownEnergy is overwritten. It keeps the first value from counting as a
    // rise: from -1 to 5 only the energy event goes out.
    const bool shown = std::fabs(shownEnergy + 1.0f) >= kSame;
    if (changed) {
        dsVECTOR_PARAM_LIST scratch;
        dsVECTOR_PARAM_LIST& params = ParamVariable(m_context, gEnergyKey, scratch);
        params.SetValue(kEnergy, dsDATA::FromFloat(energy));
        params.SetValue(kNeedUpdate, dsDATA(true));
        Fire("uiSetGravlinkEnergy", params);
        // While rechargeShown is set, further changes send the energy alone. Going 2, 3, 4, 4
        // fires the two rise events at 3, nothing extra at 4, and their false counterparts at the
        // second 4.
        if (!rechargeShown && shown) {
            if (energy > shownEnergy) {
                rechargeShown = true;
                FireFlag("uiOnGravlinkRecharge", true);
                FireFlag("uiShowWeaponHUD", true);
            } else {
                FireFlag("uiFlashWeaponHUD", false);
            }
        }
    } else if (rechargeShown && shown) {
        rechargeShown = false;
        FireFlag("uiOnGravlinkRecharge", false);
        FireFlag("uiShowWeaponHUD", false);
    }
    shownEnergy = energy;
    const bool empty = std::fabs(energy) < kSame;
    // energyRunOut remembers the side of zero seen last, so each output flag is raised at the
    // crossing and not in every pass.
    if (energyRunOut && !empty) {
        SetOutput("gvl_ui_update");
        energyRunOut = false;
    } else if (!energyRunOut && empty) {
        SetOutput("gvl_ui_energy_runout");
        energyRunOut = true;
    }
    const auto* stage = static_cast<const int32_t*>(m_context.Lookup(gvlUpgradeStageKey));
    // After a reset even stage 0 is sent, because it differs from -1. Without a published stage
    // this part is skipped.
    if (stage && *stage != shownStage) {
        const auto* isNew = static_cast<const bool*>(m_context.Lookup(gvlUpgradeNewKey));
        dsVECTOR_PARAM_LIST params;
        params.AddInt(dsSTRID("stage"), *stage);
        params.AddBool(kNeedAnim, isNew && *isNew);
        Fire("uiSetGravlinkStage", params);
        if (isNew && *isNew)
            Fire("uiFlashWeaponHUD", params);
        shownStage = *stage;
    }
}

bool gvlRegisterControllers()
{
    BRAND_KIND* controllers = ctrlGetControllerBrand();
    if (!controllers)
        return true;
    // The lookup by name keeps a repeated call from registering the class twice.
    if (!controllers->FindDesc("ctrl_plr_gravlink_ui"))
        BrandRegisterKindClass(controllers, "ctrl_plr_gravlink_ui", "ctrl_plain", &BrandCreateDesc<ctrlPLAIN_DESC>,
                               &BrandCopyDesc<ctrlPLAIN_DESC>, &CreateUi, gUiMask, &ctrlGetPlainMask());
    return controllers->FindDesc("ctrl_plr_gravlink_ui") && gvlRegisterUpgradeController();
}
