/*
 * Adds the player's own rules to the shared health. TakeDamage filters a hit and lets callbacks
 * alter it before the base sees it; ApplyDamage scales the amount, adjusts the regeneration clock
 * and decides whether the base may apply it; Update advances that clock, heals and lets recent
 * damage fade. The clock, m_timeSinceDamage, links these steps: -1 means it is stopped, and from 0
 * upwards it counts seconds. Changes are announced through the owner's state machine property, and
 * the last part exposes a few controls to scripts.
 */
#include "engine/player/plr_fireable.h"

#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/prop_find.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_unit.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/appstate/lvl_timer.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_native.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_processor.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_log_output.h"
#include "engine/player/plr_camera.h"
#include "engine/ps/ps_section.h"
#include "engine/sound/snd_player_effects.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// Serves both as the tolerance for recognising the clock's -1 mark and as the limit below which a
// stun factor counts as zero.
constexpr float kRegenTiny = 0.000001f;
constexpr float kHealthNoticeInterval = 0.5f;

// An engine variable the filter reads, by name (the manager keeps one
// index per name); an unset variable, or no event manager, reads false.
bool VarIsTrue(const char* name)
{
    if (!dsEVENT_MGR::IsCreated())
        return false;
    const int32_t index = dsEVENT_MGR::RegisterVarByText(name, false);
    return index >= 0 && dsEVENT_MGR::GetVar(index).AsBool();
}

propBASE* TreeOf(iaIACTOR* actor) { return actor ? actor->GetContainer() : nullptr; }

}   // namespace

// The same mask object serves GetClassMask, the tree searches and the registration at the end,
// which is what lets a search recognise this class.
dsCLASS_MASK plrFIREABLE_DESC::s_classMask;

const dsCLASS_MASK& plrFIREABLE_DESC::GetClassMask() const { return s_classMask; }

void plrFIREABLE_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propFIREABLE_DESC::ReadParams(section, context);
    // The half-life is never inherited.
    recentDamageHalflife = 1.0f;
    // A null section still ends with a half-life of 1.0, because the reset comes before this
    // return.
    if (section.IsNull())
        return;
    // The current value is the default for these keys, so an absent key keeps what the description
    // already holds. The half-life is the exception and falls back to 1.0.
    regenSpeed = section.GetFloatDef("regenSpeed", regenSpeed);
    timeBeginRegen = section.GetFloatDef("timeBeginRegen", timeBeginRegen);
    recentDamageHalflife = section.GetFloatDef("recentDamageHalflife", 1.0f);
    timeHitStateSparse = section.GetFloatDef("timeHitStateSparse", timeHitStateSparse);
    lowHealthGodMode = section.GetFloatDef("lowHealthGodMode", lowHealthGodMode);
    lowHealthGodModeDuration = section.GetFloatDef("lowHealthGodModeDuration", lowHealthGodModeDuration);
    heartBeatStartHealthLevel = section.GetFloatDef("heartBeatStartHealthLevel", heartBeatStartHealthLevel);
    desaturationStartHealthLevel = section.GetFloatDef("desaturationStartHealthLevel", desaturationStartHealthLevel);
    fullDesaturationHealthLevel = section.GetFloatDef("fullDesaturationHealthLevel", fullDesaturationHealthLevel);
    isAcceptDamageFromPlayer = section.GetBoolDef("isAcceptDamageFromPlayer", isAcceptDamageFromPlayer ? 1 : 0) != 0;
}

plrFIREABLE* plrFindFireable(iaIACTOR* actor)
{
    return dynamic_cast<plrFIREABLE*>(propFindByMask(TreeOf(actor), plrFIREABLE_DESC::s_classMask));
}

const plrFIREABLE_DESC* plrFIREABLE::PlayerDesc() const
{
    return dynamic_cast<const plrFIREABLE_DESC*>(FireableDesc());
}

propFSM* plrFIREABLE::Fsm()
{
    // The flag records that the search was made, not that it succeeded, so a missing property is
    // not searched for on every call. One added to the owner after the first call is therefore not
    // noticed; UseProcessor works the same way.
    if (!m_fsmLooked) {
        m_fsmLooked = true;
        m_fsm = dynamic_cast<propFSM*>(propFindFsm(TreeOf(GetOwner())));
    }
    return m_fsm;
}

usePROCESSOR* plrFIREABLE::UseProcessor()
{
    if (!m_useLooked) {
        m_useLooked = true;
        m_useProcessor = useFindProcessor(GetOwner());
    }
    return m_useProcessor;
}

// The data travels as an untyped pointer, so an id must be sent with the same type each time. This
// is why the health notices cast to propFIREABLE* first: a receiver has to cast back to exactly
// the type that was sent. Without a state machine the notice is dropped.
void plrFIREABLE::NotifyCallbacks(const char* id, void* data)
{
    if (propFSM* fsm = Fsm())
        fsm->Notify(dsSTRID(id), data);
}

void plrFIREABLE::NotifyHealth()
{
    ++m_notifications;
    SendHealth();
}

bool plrFIREABLE::Init()
{
    const bool ok = propFIREABLE::Init();
    // The stopped mark: nothing regenerates until a hit starts the clock. The script's
    // regeneration switch is not reset here.
    m_timeSinceDamage = -1.0f;
    m_damageSens = 1.0f;
    m_recentDamage = 0.0f;
    m_elapsed = 0.0f;
    m_lowHealthOpen = false;
    m_windowStart = 0.0f;
    m_previousHealth = GetHealthAbs();
    NotifyCallbacks("cb_health_changed", static_cast<propFIREABLE*>(this));
    return ok;
}

float plrFIREABLE::GetRegenDelay() const
{
    const plrFIREABLE_DESC* desc = PlayerDesc();
    return desc ? desc->timeBeginRegen : 2.0f;
}

void plrFIREABLE::Update()
{
    propFIREABLE::Update();
    const plrFIREABLE_DESC* desc = PlayerDesc();
    const float dt = gsFRAME_STATE::GetFrameTime();
    usePROCESSOR* processor = UseProcessor();
    // Returning here also freezes the clock and the fading of recent damage while the player is
    // dead. The use processor is enabled again by the first update that finds the player alive.
    if (IsDead()) {
        m_notifyTimer = -1.0f;
        if (processor)
            processor->SetDisabled(true);
        return;
    }
    if (processor)
        processor->SetDisabled(false);
    const bool counting = std::fabs(m_timeSinceDamage + 1.0f) >= kRegenTiny;
    if (counting)
        m_timeSinceDamage += dt;
    // With a delay of 2 s, a speed of 3 and frames of 0.02 s, each frame after the clock passes
    // 2.0 adds 0.06 health. The comparison is strict, so a clock standing exactly at the delay
    // does not heal yet.
    if (desc && m_regenEnabled && counting && m_timeSinceDamage > GetRegenDelay()) {
        SetHealthAbs(GetHealthAbs() + desc->regenSpeed * dt);
        NotifyCallbacks("cb_health_changed", static_cast<propFIREABLE*>(this));
        bool full = false;
        // Reaching the maximum exactly does not stop the clock; only exceeding it does, and the
        // excess is then cut off.
        if (GetHealthAbs() > GetMaxHealth()) {
            SetHealthAbs(GetMaxHealth());
            m_timeSinceDamage = -1.0f;
            full = true;
        }
        // The timer rests at -1 outside regeneration, so the first healing frame sends at once and
        // later ones wait for the interval to run out. Reaching the maximum between two sends
        // forces one more, and the else keeps a single frame from sending twice.
        m_notifyTimer -= dt;
        if (m_notifyTimer < 0.0f) {
            m_notifyTimer = kHealthNoticeInterval;
            NotifyHealth();
        } else if (full) {
            NotifyHealth();
        }
    } else {
        m_notifyTimer = -1.0f;
    }
    const float halflife = desc ? desc->recentDamageHalflife : 1.0f;
    if (halflife > 0.0f) {
        // Dividing by 2^(dt / halflife) makes the decay independent of the frame rate. With a
        // half-life of 1 s, a frame of 0.5 s divides by about 1.414, so 10 becomes 7.07 and a
        // second such frame brings it to 5.
        m_recentDamage /= std::exp2(dt / halflife);
    } else {
        // No half-life: nothing is remembered (and nothing divides by it).
        m_recentDamage = 0.0f;
        if (!m_halflifeReported) {
            m_halflifeReported = true;
            osLogOutput("plr_fireable: \"recentDamageHalflife\" %g is not above 0; recent damage is not kept",
                        double(halflife));
        }
    }
    m_elapsed += dt;
    m_previousHealth = GetHealthAbs();
}

bool plrFIREABLE::RejectsDamage(const dmgDAMAGE& damage)
{
    if (gsFRAME_STATE::TestMode(gsMODE_CINEMATIC))
        return true;
    const plrFIREABLE_DESC* desc = PlayerDesc();
    iaIACTOR* owner = GetOwner();
    iaIACTOR* sender = damage.params.sender.Get();
    const bool coop = VarIsTrue("IsCoop");
    if (sender && sysIsLocalPlayer(sender)) {
        bool ownIndirect = false;
        if (coop) {
            // In co-op, damage from the other local player stops here. The player's own indirect
            // hits skip the gun rule below, while own direct hits still go through it.
            if (sender != owner)
                return true;
            ownIndirect = !damage.params.isDirectHit;
        }
        // Outside co-op ownIndirect stays false, so with isAcceptDamageFromPlayer off a local
        // player's gun damage is dropped whether direct or not. Damage that names no gun type
        // passes this rule.
        if (!ownIndirect && desc && !desc->isAcceptDamageFromPlayer && !damage.params.typeGun.IsEmpty())
            return true;
    }
    if (sender && owner && VarIsTrue("HackCheckFF") && VarIsTrue("IsMP") && !coop) {
        const auto* mine = dynamic_cast<const propGAME_INFO_IFACE*>(propFindGameInfo(TreeOf(owner)));
        const auto* theirs = dynamic_cast<const propGAME_INFO_IFACE*>(propFindGameInfo(TreeOf(sender)));
        // Comparing the two properties lets a player's own damage through, which the team relation
        // alone might class as friendly. If either side has no game info the rule does not apply.
        if (mine && theirs && mine != theirs &&
            gsTEAMS::Get().GetRelation(mine->GetTeam(), theirs->GetTeam()) == gsTEAM_FRIEND)
            return true;
    }
    // Damage without a sender can be dropped only by the cinematic test at the top.
    return sender && aiIsAlly(sender);
}

void plrFIREABLE::TakeDamage(const dmgDAMAGE& damage)
{
    if (RejectsDamage(damage))
        return;
    // The argument is constant, and the modifier callbacks need a copy they can scale.
    dmgDAMAGE hit = damage;
    // The stun comes before the type test below, so a type that does no harm can still stun. An
    // amount of 20 with a factor of 0.5 gives an intensity of 10.
    if (std::fabs(hit.stun) >= kRegenTiny)
        sndStunEffect(hit.amount * hit.stun);
    if (hit.type && hit.type->IsNoKillPlayer())
        return;
    plrDMG_MODIFIER modifier{&hit, 0};
    NotifyCallbacks("cb_dmg_modifier", &modifier);
    propFIREABLE::TakeDamage(hit);
}

void plrFIREABLE::OnDamage(const dmgDAMAGE& damage)
{
    // The base version is not called: without a state machine to receive the event, this method
    // does nothing with the hit.
    propFSM* fsm = Fsm();
    if (!fsm)
        return;
    static const dsSTRID hitApply("hit__apply");
    static const dsSTRID dmgKey("dmg");
    dsVECTOR_PARAM_LIST params;
    params.Add(dmgKey, dmgMakeSimpleDamageValue(dmgSIMPLE_DAMAGE(damage)));
    fsm->SendEvent(hitApply, &params);
}

void plrFIREABLE::ApplyDamage(const dmgSIMPLE_DAMAGE& damage)
{
    const plrFIREABLE_DESC* desc = PlayerDesc();
    dmgSIMPLE_DAMAGE scaled = damage;
    // With a sensitivity of 0.5 a hit of 30 becomes 15, and that is the figure the callbacks, the
    // recent damage and the base all receive.
    scaled.amount *= m_damageSens;
    plrDMG_APPLIED applied;
    applied.amount = scaled.amount;
    applied.type = scaled.type;
    // Points at a local, so it is valid only while the callbacks run.
    applied.damage = &scaled;
    NotifyCallbacks("bfsm__dmg_applied", &applied);
    // Added before the low-health window is checked, so hits the window absorbs still count as
    // recent damage.
    m_recentDamage += scaled.amount;

    // Damage in cover, not shooting and not peeking, leaves a running
    // regeneration alone.
    const usePROCESSOR* processor = UseProcessor();
    bool restart = true;
    if (processor) {
        // The indices are looked up once, on the first call that gets here. A name without an
        // index is negative and tests as not set; without that guard the cast to unsigned would
        // turn it into a huge bit number.
        static const int hideout = fsmNameIndex(dsSTRID("hideout"));
        static const int minizoom = fsmNameIndex(dsSTRID("floor_ho_minizoom"));
        static const int shooting = fsmNameIndex(dsSTRID("body_shooting"));
        const STRID_FLAGS& flags = processor->GetReportedFlags();
        const auto test = [&flags](int index) { return index >= 0 && flags.Test(uint32_t(index)); };
        // Hideout alone gives false; hideout with shooting or with the minizoom gives true, as
        // does being out of cover. With no use processor the clock restarts on every hit.
        restart = !test(hideout) || test(minizoom) || test(shooting);
    }
    // In cover a running clock is left alone, but a stopped one would never heal the new damage,
    // so it is set to the delay. With a delay of 2 s it becomes 2.0, and the next frame of 0.02 s
    // takes it to 2.02, past the strict test in Update.
    if (restart)
        m_timeSinceDamage = 0.0f;
    else if (std::fabs(m_timeSinceDamage + 1.0f) < kRegenTiny)
        m_timeSinceDamage = GetRegenDelay();

    // The low-health window.
    const float lowHealth = desc ? desc->lowHealthGodMode : 0.0f;
    const float duration = desc ? desc->lowHealthGodModeDuration : 0.0f;
    const float now = lvlTIMER::GetTime();
    // Take a threshold of 10 and a duration of 3 s. A hit at time 50 with health already at 8
    // opens the window and is absorbed, as are hits before 53. A hit at 53.5 closes the window and
    // is applied, and the next one can open it again. Health is tested before the hit is
    // subtracted, so a blow from 40 down to 5 is not absorbed.
    if (m_lowHealthOpen) {
        if (now - m_windowStart < duration)
            return;
        m_lowHealthOpen = false;
        m_windowStart = 0.0f;
    } else if (GetHealthAbs() <= lowHealth) {
        m_lowHealthOpen = true;
        m_windowStart = now;
        return;
    }
    propFIREABLE::ApplyDamage(scaled);
}

void plrFIREABLE::NotifyHealthChanged(float change)
{
    propFIREABLE::NotifyHealthChanged(change);
    NotifyCallbacks("cb_health_changed", static_cast<propFIREABLE*>(this));
}

void plrFIREABLE::DieFromDamage(const dmgSIMPLE_DAMAGE& damage)
{
    // A second killing hit must not repeat the script event, the callbacks and the death message.
    if (IsDead())
        return;
    sndDeathMute();
    // Set before the script and the callbacks run, so they meet an owner already marked dead.
    SetFlags(GetFlags() | propFIREABLE_DEAD);
    if (iaIACTOR* owner = GetOwner()) {
        const sslOBJ_REF object = owner->GetSslObj();
        static const dsSTRID onDeath("OnDeath");
        if (const int index = FindEvent(object, onDeath); index >= 0) {
            // Damage without a type passes an empty name, so the handler gets two arguments either
            // way.
            dsDATA arguments[2] = {dsDATA::FromString(damage.type ? damage.type->GetName() : dsSTRING("")),
                                   dmgMakeSimpleDamageValue(damage)};
            object.HandleEvent(index, 2, arguments);
        }
    }
    // The callbacks receive a pointer they could write through. They get a copy, so the death
    // message below still carries the original damage.
    dmgSIMPLE_DAMAGE killing = damage;
    NotifyCallbacks("bfsm__die", &killing);
    if (iaIACTOR* owner = GetOwner())
        owner->SetStateBit("LOW_HEALTH_STOP");
    SendDie(damage);
}

void plrFIREABLE::Revitalize()
{
    sndStunReset();
    m_previousHealth = GetHealthAbs();
    propFIREABLE::Revitalize();
    iaIACTOR* owner = GetOwner();
    if (owner)
        owner->SetStateBit("LOW_HEALTH_STOP");
    // A body drawn dead is drawn as it is again.
    if (auto* entity = dynamic_cast<entENTITY*>(owner); entity && entity->GetInstance()) {
        objINSTANCE* instance = entity->GetInstance();
        // Other render modes are left alone, so a revival does not undo an effect that has nothing
        // to do with death.
        if (instance->GetRenderMode() == objRENDER_MODE_DEAD) {
            instance->SetRenderMode(objRENDER_MODE_NORMAL);
            instance->Refresh();
        }
    }
    // Sent last, when the base revival and the render mode are already done.
    NotifyCallbacks("cb_health_changed", static_cast<propFIREABLE*>(this));
}

void plrFIREABLE::SetInvulnerable(bool on)
{
    propFIREABLE::SetInvulnerable(on);
    if (!dsEVENT_MGR::IsCreated())
        return;
    static const dsSTRID isOn("isOn");
    static const dsSTRID playerId("player_id");
    dsDATA index;
    index.AssignInt(sysGetLocalPlayerIndex(GetOwner()));
    dsVECTOR_PARAM_LIST params;
    params.Add(isOn, dsDATA::FromBool(IsInvulnerable()));
    params.Add(playerId, index);
    const int32_t event = dsEVENT_MGR::RegisterEventByText("GodModeToggle");
    // A negative index means the event could not be registered, and then nothing is fired.
    if (event >= 0)
        dsEVENT_MGR::FireEvent(event, &params);
}

void plrFIREABLE::SetHealth(int32_t percent)
{
    propFIREABLE::SetHealth(percent);
    NotifyCallbacks("cb_health_changed", static_cast<propFIREABLE*>(this));
}

void plrFIREABLE::DbgRevitalize()
{
    iaIACTOR* owner = GetOwner();
    const auto* camera = dynamic_cast<const plrCAMERA_BASE*>(propFindPlayerCamera(TreeOf(owner)));
    if (!camera)
        return;
    // The body stands where the owner's instance is and faces along the
    // camera's view, with the view's up.
    plrREVITALIZE_BODY record;
    // An owner without an instance leaves the position at the origin, and the callbacks are still
    // told.
    if (auto* entity = dynamic_cast<entENTITY*>(owner); entity && entity->GetInstance())
        entity->GetInstance()->GetPos(record.position);
    m3dMATR view;
    camera->GetViewMatrix(view);
    // Row 2 of the view matrix is the facing and row 1 the up vector. An identity matrix gives (0,
    // 0, 1) and (0, 1, 0), the same as the record's defaults.
    record.direction = {view.m[2][0], view.m[2][1], view.m[2][2]};
    record.up = {view.m[1][0], view.m[1][1], view.m[1][2]};
    // The body is placed before the revival. The record is a local, so a callback must copy
    // whatever it wants to keep.
    NotifyCallbacks("bfsm__revitalize_body", &record);
    Revitalize();
    // A body the gibs took apart is made whole ("ResetBody()", the gib
    // body's script function), and the owner's class hears the revival:
    // the handler of its revival slot (an entity's "Show()").
    if (propBASE* gibs = propFindGibs(TreeOf(owner))) {
        static const dsSTRID resetBody("ResetBody");
        dsDATA ignored;
        gibs->GetSslObj().CallFuncByName(resetBody, nullptr, 0, &ignored);
        iaRaiseDescHandler(*owner, iaHANDLER_SUSPEND_BIT_CLEARED);
    }
}

// --- script functions ---------------------------------------------------

namespace {

// The player health a native reaches: the first "plr_fireable" of the
// calling entity's tree, else of the property object itself.
template <bool ENTITY_TREE>
plrFIREABLE* PlayerFireableOf(const sslOBJ_REF& self)
{
    void* native = self ? self.GetNative() : nullptr;
    if (!native)
        return nullptr;
    // The native pointer is untyped, so the template argument must match the kind of object the
    // function was bound to: true reads it as an actor, false as a property. The wrong one would
    // misread the memory.
    propBASE* root = ENTITY_TREE ? static_cast<iaIACTOR*>(native)->GetContainer() : static_cast<propBASE*>(native);
    return dynamic_cast<plrFIREABLE*>(propFindByMask(root, plrFIREABLE_DESC::s_classMask));
}

// Whether the call gave its one argument; without it the call says so and
// changes nothing.
bool HasArgument(int count, const dsDATA* arguments)
{
    if (count >= 1 && arguments)
        return true;
    ds_data_call::ReportMissingArguments(1);
    return false;
}

template <bool E>
void SetDamageSens(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    // The object is checked first, so the missing-argument message appears only when there is a
    // player health to act on.
    if (plrFIREABLE* p = PlayerFireableOf<E>(self); p && HasArgument(count, arguments))
        p->SetDamageSens(arguments[0].AsFloat());
}

template <bool E>
void IsHealthRegenEnabled(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const plrFIREABLE* p = PlayerFireableOf<E>(self);
    // An object without player health answers false, and a caller that wants no result may pass
    // null.
    if (result)
        result->AssignBool(p && p->IsRegenEnabled());
}

template <bool E>
void SetHealthRegenEnabled(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (plrFIREABLE* p = PlayerFireableOf<E>(self); p && HasArgument(count, arguments))
        p->SetRegenEnabled(arguments[0].AsBool());
}

template <bool E>
void Stun(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    // The player health is only a condition here: the amount goes straight to the sound effect,
    // with no sensitivity applied and no health lost.
    if (PlayerFireableOf<E>(self) && HasArgument(count, arguments))
        sndStunEffect(arguments[0].AsFloat());
}

template <bool E>
void DbgRevitalize(int, dsDATA*, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (plrFIREABLE* p = PlayerFireableOf<E>(self))
        p->DbgRevitalize();
}

// Adds both versions of a handler under one signature, the entity one first and the property one
// second; swapping them would make the cast in PlayerFireableOf wrong. It relies on a variable
// called list where it is used.
#define TVX_PLR_NATIVE(handler, signature) sslAddNative(list, &handler<true>, &handler<false>, 0, signature)

void FillPlayerFireableNatives(sslNATIVE_LIST& list)
{
    TVX_PLR_NATIVE(SetDamageSens, "SetDamageSens(sensitivity : float = 1.0)");
    TVX_PLR_NATIVE(IsHealthRegenEnabled, "IsHealthRegenEnabled() : bool");
    TVX_PLR_NATIVE(SetHealthRegenEnabled, "SetHealthRegenEnabled(isOn : bool = true)");
    TVX_PLR_NATIVE(Stun, "Stun(amount : float)");
    TVX_PLR_NATIVE(DbgRevitalize, "DbgRevitalize()");
}

#undef TVX_PLR_NATIVE

// Constant initialisation puts the list in place before any dynamic initialiser runs, so start-up
// order does not matter to it.
constinit sslNATIVE_LIST gPlayerFireableNatives{&FillPlayerFireableNatives};

}   // namespace

int plrFIREABLE_DESC::RegisterNatives(const sslCLASS_REF& cls)
{
    const int base = propFIREABLE_DESC::RegisterNatives(cls);
    if (skipNatives || m_playerNativesBound || cls.IsNull())
        return base;
    // Set before the attempt, so a failed registration is not tried again on this description; the
    // call that failed returns 0.
    m_playerNativesBound = true;
    return sslRegisterNativeList(gPlayerFireableNatives, nullptr, 0, cls, SharesOwnerClass()) != 0 ? base : 0;
}

bool plrRegisterFireable()
{
    // The lambda captures nothing and works only with the brand it is handed. It ties the
    // description type to the property type and names "main" as the parent.
    return atkRegisterFireableSubclass("plr_fireable", [](BRAND_KIND* brand) {
        propRegisterFireableClass<plrFIREABLE_DESC, plrFIREABLE>(
            "plr_fireable", "main", brand, plrFIREABLE_DESC::s_classMask, &propGetKindMask(propKIND_FIREABLE));
    });
}
