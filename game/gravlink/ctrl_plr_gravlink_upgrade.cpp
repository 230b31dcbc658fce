/*
 * Carries a gravity-link upgrade from the actor's state machine to the weapon, the context flags
 * and the HUD. Follow keeps a single subscription to the current actor's machine, and the callback
 * runs Apply, which stores the upgrade and refits the clip. Process checks the actor again and
 * raises the stored flags anew on each run. The addresses of the stage and new fields go into a
 * context on Attach, so both Detach and the destructor clear those keys.
 */
#include "game/gravlink/ctrl_plr_gravlink_upgrade.h"

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/wpn_clip.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "game/gravlink/prop_grap_mng.h"
#include "game/gravlink/wpn_gravlink.h"

namespace {

dsCLASS_MASK gUpgradeMask;

void* CreateUpgrade() { return static_cast<ctrlBASE*>(new gvlCTRL_UPGRADE()); }

}   // namespace

// Registered before any context is made (a context has slots only for the
// keys that exist when it is built).
const ctrlCONTEXT_KEY gvlUpgradeStageKey = ctrlCONTEXT_KEY::Registered(dsSTRID("gvl_upgrade"));
const ctrlCONTEXT_KEY gvlUpgradeNewKey = ctrlCONTEXT_KEY::Registered(dsSTRID("gvl_upgrade_new"));

gvlCTRL_UPGRADE::~gvlCTRL_UPGRADE()
{
    Unsubscribe();
    // Detach sets m_published to null, so this runs only for a controller destroyed while still
    // attached.
    if (m_published) {
        m_published->ClearValue(gvlUpgradeStageKey);
        m_published->ClearValue(gvlUpgradeNewKey);
    }
}

bool gvlCTRL_UPGRADE::Attach(ctrlCONTEXT* parent)
{
    const bool attached = ctrlBASE::Attach(parent);
    m_published = parent ? parent : &m_context;
    m_published->SetValue(gvlUpgradeStageKey, &upgradeStage);
    m_published->SetValue(gvlUpgradeNewKey, &upgradeNew);
    Follow();
    return attached;
}

void gvlCTRL_UPGRADE::Detach()
{
    if (m_published) {
        m_published->ClearValue(gvlUpgradeStageKey);
        m_published->ClearValue(gvlUpgradeNewKey);
        m_published = nullptr;
    }
    Unsubscribe();
    ctrlBASE::Detach();
}

void gvlCTRL_UPGRADE::Unsubscribe()
{
    if (propFSM* fsm = m_fsm.Get())
        fsm->Unsubscribe(this);
    m_fsm.Set(nullptr);
}

void gvlCTRL_UPGRADE::Follow()
{
    iaIACTOR* actor = GetActor();
    auto* fsm = actor ? dynamic_cast<propFSM*>(propFindFsm(actor->GetContainer())) : nullptr;
    // The same machine as before, or none both times, needs no work. That lets Process call this
    // on every run without subscribing twice.
    if (fsm == m_fsm.Get())
        return;
    Unsubscribe();
    if (!fsm)
        return;
    // The lambda captures nothing; the pointer given as the last argument comes back to it as
    // self. Unsubscribe passes the same pointer to name this subscription.
    fsm->Subscribe(
        gvlSetUpgradeEventId(),
        [](void* self, void* data) {
            static_cast<gvlCTRL_UPGRADE*>(self)->Apply(static_cast<gvlUPGRADE_EVENT*>(data));
        },
        this);
    m_fsm.Set(fsm);
}

void gvlCTRL_UPGRADE::Process()
{
    Follow();
    if (upgradeFlags.IsEmpty())
        return;
    STRID_FLAGS set;
    set.ClearAll();
    for (dsSTRID name : upgradeFlags) {
        const int index = fsmNameIndex(name);
        if (index >= 0 && index < STRID_FLAGS::CAPACITY)
            set.Set(uint32_t(index));
    }
    ctrlCONTEXT* owner = m_context.GetParent() ? m_context.GetParent() : &m_context;
    owner->GetPendingFlags() |= set;
}

void gvlCTRL_UPGRADE::Apply(const gvlUPGRADE_EVENT* upgrade)
{
    if (!upgrade)
        return;
    // The names replace those of the earlier upgrade. An upgrade without flags leaves the list
    // empty, and Process then raises nothing.
    upgradeFlags.Clear();
    for (dsSTRID name : upgrade->flags)
        upgradeFlags.Push(name);
    upgradeStage = upgrade->stage;
    upgradeNew = upgrade->isNew;
    iaIACTOR* actor = GetActor();
    wpnGRAVLINK* weapon = actor ? propFindGravlink(actor->GetContainer()) : nullptr;
    wpnCLIP* clip = weapon ? weapon->GetClip(0) : nullptr;
    // The stage, the new flag and the names are stored by now, so they take effect even when there
    // is no weapon to refit.
    if (!clip)
        return;
    // Counted from the description and not from the present capacity: 3 in the description and a
    // bonus of 2 give 5, and the same event again gives 5, not 7.
    clip->capacity = float(upgrade->chargeBonus) + clip->GetDesc().capacity;
    clip->InitAmount();
    weapon->SetGravlinkRefillLimitDefault();
}

bool gvlRegisterUpgradeController()
{
    BRAND_KIND* controllers = ctrlGetControllerBrand();
    if (!controllers)
        return true;
    if (!controllers->FindDesc("ctrl_plr_gravlink_upgrade"))
        BrandRegisterKindClass(controllers, "ctrl_plr_gravlink_upgrade", "ctrl_base", &BrandCreateDesc<ctrlBASE_DESC>,
                               &BrandCopyDesc<ctrlBASE_DESC>, &CreateUpgrade, gUpgradeMask, &ctrlGetBaseMask());
    return controllers->FindDesc("ctrl_plr_gravlink_upgrade") != nullptr;
}
