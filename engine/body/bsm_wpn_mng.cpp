/*
 * Runs one weapon action at a time for a body: shooting, a reload, a melee blow or a grenade
 * throw. Events reach the handlers, which decide whether the action may start or stop and pass it
 * to SetWeaponAction; that stores the kind, has PlayKind choose the sequence and raises a change
 * record. A received record goes through OnWeaponChangeApply, which plays the kind without raising
 * another. Update and PostUpdate raise the properties that belong to the current kind, and
 * PostUpdate returns a finished action to none. Exit leaves notes in the body's shared state block
 * for the next Enter.
 */
#include "engine/body/bsm_wpn_mng.h"

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_names.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gWpnMngMap = nullptr;

fsmSTATE* NewWpnMng() { return new bfsmWPN_MNG(); }
fsmSTATE_DESC* NewWpnMngDesc() { return new bfsmWPN_MNG_DESC(); }

// The "animation" tables by kind.
struct KIND_NAME {
    const char* name;
    int32_t kind;
};
// None and shooting have no table: PlayKind takes their sequence from the action's own resolved
// list.
constexpr KIND_NAME kTables[] = {{"recharge", bfsmWPN_RECHARGE},
                                 {"mini_reload", bfsmWPN_MINI_RELOAD},
                                 {"melee", bfsmWPN_MELEE},
                                 {"melee_stay", bfsmWPN_MELEE_STAY},
                                 {"grenade", bfsmWPN_GRENADE}};

// The re-request of a reload that is to play again.
constexpr uint32_t kReplayFlags = 5;

// Each name is a function-local static, built on the first call and returned by reference after
// that.
#define TVX_WPN_NAME(VAR, TEXT)                                                                                        \
    const fsmNAME_ID& VAR()                                                                                            \
    {                                                                                                                  \
        static const fsmNAME_ID id(TEXT);                                                                              \
        return id;                                                                                                     \
    }
TVX_WPN_NAME(NameBodyShooting, "body_shooting")
TVX_WPN_NAME(NameBodyMelee, "body_melee")
TVX_WPN_NAME(NameAfReloading, "af_reloading")
TVX_WPN_NAME(NameBodyReloading, "body_reloading")
TVX_WPN_NAME(NameBodyReloadingEnd, "body_reloading_end")
#undef TVX_WPN_NAME

bool IsReload(int32_t kind) { return kind == bfsmWPN_RECHARGE || kind == bfsmWPN_MINI_RELOAD; }
bool IsMelee(int32_t kind) { return kind == bfsmWPN_MELEE || kind == bfsmWPN_MELEE_STAY; }

}   // namespace

// --- the change record ----------------------------------------------------------------------------

void bfsmWPN_MNG_CHANGE_REC::Write(ds::BIT_STREAM& stream) const { stream.Write(uint32_t(kind) & 7u, 3); }

// Three bits can carry 0 to 7, so a value above the last action is refused, as is a short stream;
// kind then keeps its value.
bool bfsmWPN_MNG_CHANGE_REC::Read(ds::BIT_STREAM& stream, fsmSTATE& /*owner*/)
{
    uint32_t value = 0;
    if (!stream.Read(value, 3) || value > uint32_t(bfsmWPN_ACTION_MAX))
        return false;
    kind = int32_t(value);
    return true;
}

// --- the description --------------------------------------------------------------------------------

const fsmEVENT_MAP* bfsmWPN_MNG_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gWpnMngMap, &bfsmANIM_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmWPN_MNG;
        // The inherited handlers go first. The change-apply event is both removed here and bound
        // again below, so removing it after the binding would drop this state's own handler too.
        map.RemoveEventHandlers(fsmGetChangeApplyEventId());
        map.RemoveEventHandlers(bsmGetPlayAnimEventId());
        map.RemoveEventHandlers(bsmGetPlayAnimSetPlayRateEventId());
        map.RemoveEventHandlers(bsmGetActionEventId());
        map.AddEventHandler(bsmGetWpnStartShootingEventId(), fsmBindEvent<S, &S::OnStartShooting>());
        map.AddEventHandler(bsmGetWpnStopShootingEventId(), fsmBindEvent<S, &S::OnStopShooting>());
        // Stop and end share one handler; whichever comes second finds nothing left to stop.
        map.AddEventHandler(bsmGetWpnEndShootingEventId(), fsmBindEvent<S, &S::OnStopShooting>());
        map.AddEventHandler(bsmGetWpnReloadEventId(), fsmBindEvent<S, &S::OnReload>());
        map.AddEventHandler(bsmGetWpnMiniReloadEventId(), fsmBindEvent<S, &S::OnMiniReload>());
        map.AddEventHandler(bsmGetWpnThrowGrenadeEventId(), fsmBindEvent<S, &S::OnThrowGrenade>());
        map.AddEventHandler(bsmGetWpnReloadSkipEventId(), fsmBindEvent<S, &S::OnReloadSkip>());
        map.AddEventHandler(bsmGetWpnMeleeEventId(), fsmBindEvent<S, &S::OnMelee>());
        map.AddEventHandler(bsmGetWpnMeleeStayEventId(), fsmBindEvent<S, &S::OnMeleeStay>());
        map.AddEventHandler(bsmGetWpnSkipRechargeEventId(), fsmBindEvent<S, &S::OnSkipRecharge>());
        map.AddEventHandler(bsmGetWpnSkipMeleeEventId(), fsmBindEvent<S, &S::OnSkipMelee>());
        map.AddEventHandler(fsmGetChangeApplyEventId(), fsmBindEvent<S, &S::OnWeaponChangeApply>());
    });
}

void bfsmWPN_MNG_DESC::Load(psSECTION section, const char* label)
{
    bfsmACTION_DESC::Load(section, label);
    // The current value is the default, so a section without the key keeps what was loaded or
    // copied before.
    isKeepShooting = section.GetBoolDef("isKeepShooting", isKeepShooting ? 1 : 0) != 0;
    if (!section.HasKey("animation"))
        return;
    const psSECTION animation = section.GetSectionDef("animation");
    for (const KIND_NAME& entry : kTables) {
        if (!animation.HasKey(entry.name))
            continue;
        TABLE* table = nullptr;
        for (TABLE& have : tables)
            if (have.kind == entry.kind)
                table = &have;
        // A table of the same kind is loaded over, not replaced: groups and keys from an earlier
        // Load or a Copy stay unless the new section redefines them.
        if (!table) {
            table = &tables.emplace_back();
            table->kind = entry.kind;
        }
        table->table.Load(animation.GetSectionDef(entry.name));
    }
}

// The casts are unchecked: both descriptions must be of this class, which the registration at the
// end of the file ties to the "wpn_mng" kind.
void bfsmWPN_MNG_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    bfsmACTION_DESC::Copy(source, destination);
    const auto& from = static_cast<const bfsmWPN_MNG_DESC&>(source);
    auto& to = static_cast<bfsmWPN_MNG_DESC&>(destination);
    to.tables = from.tables;
    to.isKeepShooting = from.isKeepShooting;
}

// --- the state ---------------------------------------------------------------------------------------

int32_t bfsmWPN_MNG::GetWeaponActionClass() const
{
    if (m_kind == bfsmWPN_SHOOTING)
        return 1;
    if (IsReload(m_kind))
        return 2;
    if (IsMelee(m_kind))
        return 3;
    return m_kind == bfsmWPN_GRENADE ? 4 : 0;
}

void bfsmWPN_MNG::BindAnimations(const objBODY_SET& set)
{
    bfsmACTION_STATE::BindAnimations(set);
    const bfsmWPN_MNG_DESC* desc = WpnDesc();
    // The tables are bound once and later calls keep those references. Without a description the
    // mark stays clear, so a later call can still bind them.
    if (m_tablesBound || !desc)
        return;
    m_tablesBound = true;
    for (const bfsmWPN_MNG_DESC::TABLE& table : desc->tables) {
        TABLE& bound = m_tables.emplace_back();
        bound.kind = table.kind;
        bound.refs.Resolve(table.table, set);
    }
}

// Chooses and starts the sequence for m_kind, which the caller must have set already. It sends
// nothing, so callers that must not raise a change record use it directly.
void bfsmWPN_MNG::PlayKind()
{
    animSEQ_REF sequence;
    if (m_kind == bfsmWPN_NONE || m_kind == bfsmWPN_SHOOTING) {
        if (!m_resolved.IsEmpty())
            sequence = m_resolved[0];
    } else if (const bfsmBODY_DATA* data = Data()) {
        // The first animation of the tool's group in the kind's table.
        for (const TABLE& table : m_tables) {
            // Only the current tool's own group counts; there is no fallback to "COMMON" here.
            const animVARIANT_REFS::GROUP* group =
                table.kind == m_kind ? table.refs.FindGroup(data->states.tool) : nullptr;
            // Keys with empty lists are passed over: with a: [] and b: [s1, s2] the choice is s1.
            // No random draw is made.
            for (int32_t k = 0; group && k < group->keys.Count() && !sequence.IsValid(); ++k)
                if (group->keys[k].items.Count() > 0)
                    sequence = group->keys[k].items[0];
        }
    }
    if (sequence.IsValid()) {
        Play(sequence, 0, false);
        if (m_kind != bfsmWPN_NONE)
            ReportSequence("plays its weapon action with", sequence);
    } else {
        // Nothing to play: the action is over as soon as it starts.
        m_sequence = animSEQ_REF();
        m_done = true;
        m_reached = true;
    }
}

// Returns false and leaves everything running when the kind is already current or out of range, so
// asking again does not restart an action. Whether one action may interrupt another is left to the
// handlers.
bool bfsmWPN_MNG::SetWeaponAction(int32_t kind, bool send)
{
    if (kind == m_kind || kind < bfsmWPN_NONE || kind > bfsmWPN_ACTION_MAX)
        return false;
    // A new action takes over from shooting carried across Enter; left set, the mark would make
    // PostUpdate cancel the new action.
    m_keepShootingPending = false;
    m_kind = kind;
    PlayKind();
    // PlayKind marks an action without a sequence as done. A throw must not end that way: it stays
    // until a stop event or another action replaces it.
    if (kind == bfsmWPN_GRENADE)
        m_done = false;
    if (send && SendsSync()) {
        auto record = std::make_unique<bfsmWPN_MNG_CHANGE_REC>();
        record->kind = kind;
        fsmRaiseChange(*this, std::move(record));
    }
    return true;
}

std::unique_ptr<fsmSYNC_RECORD> bfsmWPN_MNG::CreateChangeRecord() { return std::make_unique<bfsmWPN_MNG_CHANGE_REC>(); }

void bfsmWPN_MNG::Update(float dt)
{
    bfsmBODY_DATA* data = Data();
    if (!data)
        return;
    if (m_kind == bfsmWPN_SHOOTING || m_kind == bfsmWPN_GRENADE)
        RaiseProperty(NameBodyShooting());
    if (IsMelee(m_kind)) {
        RaiseProperty(NameBodyMelee());
        data->states.standing = false;
    }
    // A throw without a sequence skips the base update and just waits, still raising its shooting
    // property above.
    if (m_kind == bfsmWPN_GRENADE && !m_sequence.IsValid())
        return;
    // Set ahead of the base update so that it runs with these flags. Only the full reload is
    // requested again, not the mini one.
    if (m_kind == bfsmWPN_RECHARGE && m_sequence.IsValid() && (data->states.flags & bfsmBODY_RESTART_RELOAD) != 0)
        if (const objBODY_SET* set = AnimationSet(); set && set->KeyQueryD(m_sequence) != 0)
            m_flags = kReplayFlags;
    bfsmACTION_STATE::Update(dt);
}

void bfsmWPN_MNG::PostUpdate()
{
    bfsmACTION_STATE::PostUpdate();
    const objBODY_SET* set = AnimationSet();
    if (m_kind == bfsmWPN_RECHARGE && m_sequence.IsValid() && set && set->GetLockedList().Count() > 0)
        RaiseProperty(NameAfReloading());
    if (IsMelee(m_kind))
        RaiseProperty(NameBodyMelee());
    if (IsReload(m_kind)) {
        RaiseProperty(NameBodyReloading());
        // Raised before the finished action is reset below; after the reset the kind is no longer
        // a reload and the end would go unreported.
        if (m_done)
            RaiseProperty(NameBodyReloadingEnd());
    }
    // The throw shows the grenade in the hand at its action frame: the frame
    // the animation reports one of the sequence's events (kinds 0 to 25).
    constexpr uint32_t kActionFrames = 0x3FFFFFF;
    if (m_kind == bfsmWPN_GRENADE && m_sequence.IsValid() && set &&
        set->GetEventMarks().AnyRaised(m_sequence, kActionFrames))
        RaiseProperty(gBfsmNameBodyShowGrenade);
    // Relies on the enum's order: the kinds that end by themselves must be numbered from
    // bfsmWPN_RECHARGE up.
    if (m_kind >= bfsmWPN_RECHARGE && m_done)
        SetWeaponAction(bfsmWPN_NONE, true);
    // Shooting carried over by Enter ends at the first PostUpdate unless another action has
    // replaced it. The kind is written directly, so no change record goes out.
    if (m_keepShootingPending) {
        m_keepShootingPending = false;
        if (m_kind != bfsmWPN_NONE) {
            m_kind = bfsmWPN_NONE;
            PlayKind();
        }
    }
}

void bfsmWPN_MNG::Enter()
{
    bfsmACTION_STATE::Enter();
    m_kind = bfsmWPN_NONE;
    m_keepShootingPending = false;
    // The tables must be bound before any action starts, as PlayKind searches them.
    if (const objBODY_SET* set = AnimationSet())
        BindAnimations(*set);
    bfsmBODY_DATA* data = Data();
    if (!data)
        return;
    bfsmSTATE_BLOCK& states = data->states;
    // A reload is taken up again only when the previous state left in this same frame: left in
    // frame 100, it resumes on entering in 100 but not in 101.
    if (IsReload(states.rememberedWeaponAction) && states.rememberedWeaponFrame == gsFRAME_STATE::GetFrameCounter())
        SetWeaponAction(states.rememberedWeaponAction, true);
    // Cleared whether used or not, so the note serves one Enter at most.
    states.rememberedWeaponAction = bfsmWPN_NONE;
    states.rememberedWeaponFrame = -1;
    if ((states.flags & bfsmBODY_KEEP_SHOOTING) != 0) {
        m_keepShootingPending = true;
        m_kind = bfsmWPN_SHOOTING;
        PlayKind();
    }
}

void bfsmWPN_MNG::Exit()
{
    bfsmACTION_STATE::Exit();
    bfsmBODY_DATA* data = Data();
    if (!data)
        return;
    // Every running kind is noted, though Enter takes up only reloads.
    if (m_kind != bfsmWPN_NONE) {
        data->states.rememberedWeaponAction = m_kind;
        data->states.rememberedWeaponFrame = gsFRAME_STATE::GetFrameCounter();
    }
    const bfsmWPN_MNG_DESC* desc = WpnDesc();
    if (desc && desc->isKeepShooting)
        data->states.flags |= bfsmBODY_KEEP_SHOOTING;
}

// A missing sequence counts as finished too, so a throw waiting without one does not hold the
// state even though m_done is false.
bool bfsmWPN_MNG::IsFinished()
{
    const bfsmWPN_MNG_DESC* desc = WpnDesc();
    return (desc && desc->isAlwaysSkippable) || !m_sequence.IsValid() || m_done;
}

// Shooting starts only from none; it never cuts into a reload, a melee blow or a throw.
void bfsmWPN_MNG::OnStartShooting()
{
    if (m_kind == bfsmWPN_NONE)
        SetWeaponAction(bfsmWPN_SHOOTING, true);
}

// This is also what ends a throw that has no sequence.
void bfsmWPN_MNG::OnStopShooting()
{
    if (m_kind == bfsmWPN_SHOOTING || m_kind == bfsmWPN_GRENADE)
        SetWeaponAction(bfsmWPN_NONE, true);
}

// A reload may interrupt shooting, but not a melee blow, a throw or a mini reload.
void bfsmWPN_MNG::OnReload()
{
    if (m_kind == bfsmWPN_NONE || m_kind == bfsmWPN_SHOOTING)
        SetWeaponAction(bfsmWPN_RECHARGE, true);
}

// No condition here: a mini reload replaces whatever other action runs, as the two melee handlers
// below do.
void bfsmWPN_MNG::OnMiniReload() { SetWeaponAction(bfsmWPN_MINI_RELOAD, true); }

void bfsmWPN_MNG::OnThrowGrenade()
{
    if (m_kind == bfsmWPN_NONE)
        SetWeaponAction(bfsmWPN_GRENADE, true);
}

void bfsmWPN_MNG::OnReloadSkip()
{
    if (m_kind != bfsmWPN_RECHARGE)
        return;
    // The animation is stopped on its layer before the kind changes, because PlayKind then
    // overwrites m_sequence. Without a layer the stop is left out, but the action still ends.
    if (objBODY_SET* set = AnimationSet(); set && m_sequence.IsValid())
        if (const int32_t layer = set->GetPartIndexCached(m_sequence); layer >= 0)
            set->Apply(animCMD_STOP(layer, m_sequence));
    SetWeaponAction(bfsmWPN_NONE, true);
}

void bfsmWPN_MNG::OnMelee() { SetWeaponAction(bfsmWPN_MELEE, true); }

void bfsmWPN_MNG::OnMeleeStay() { SetWeaponAction(bfsmWPN_MELEE_STAY, true); }

// Ends both reload kinds and, unlike OnReloadSkip, sends no stop command to the layer itself.
void bfsmWPN_MNG::OnSkipRecharge()
{
    if (IsReload(m_kind))
        SetWeaponAction(bfsmWPN_NONE, true);
}

void bfsmWPN_MNG::OnSkipMelee()
{
    if (IsMelee(m_kind))
        SetWeaponAction(bfsmWPN_NONE, true);
}

void bfsmWPN_MNG::OnWeaponChangeApply(fsmSYNC_RECORD* record)
{
    const auto* change = dynamic_cast<const bfsmWPN_MNG_CHANGE_REC*>(record);
    // A null record, one of another type or a kind out of range changes nothing.
    if (!change || change->kind < bfsmWPN_NONE || change->kind > bfsmWPN_ACTION_MAX)
        return;
    // Written directly instead of through SetWeaponAction: that would raise a record in answer to
    // a record. It also means a kind that is already current is played again.
    m_kind = change->kind;
    PlayKind();
}

void bfsmAddWpnMngKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("wpn_mng", &NewWpnMng, &NewWpnMngDesc, &bfsmWPN_MNG_DESC::Copy);
}
