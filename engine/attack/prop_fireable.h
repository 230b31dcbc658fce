// "main": the health property of anything that can be hurt, and "main_rb",
// its variant for plain physics props, whose hits change nothing.
//
// propFIREABLE (a synchronised property, under "prop_syncable") keeps the
// base, maximum and current health (absolute; it may fall below 0) and a
// state word (propFIREABLE_STATE_*: invulnerable, dead, death pending,
// damage blocked, revitalize mode, friendly fire; "dead" is either dead
// bit). It is the damage receiver (dmgRECEIVER) that propFindFireable
// reaches.
//
// A hit (TakeDamage) counts only while the level runs (APP_LEVEL_RUNNING),
// not while invulnerable (unless "isAcceptInvulnerableDamage") or blocked;
// its amount and impulse are scaled by the description's two sensitivity
// tables and dropped when both fall below 1e-6. RouteDamage keeps it among
// the recent hits (their pushes on the owner's physics bodies run at the
// next Update, dmg_impulse.h) and routes it by the network roles of the
// receiver and the attacker: applied here, dropped, or meant for the
// owner's machine (see RouteOf); a hit that found the owner alive is then
// reported to the living AI unit that dealt it (ReportToAttacker).
// ApplyDamage takes the amount off the health (no "OnHpChanged" or death
// while invulnerable), raises "OnHit" (once per collision capsule per frame
// unless "isSendAllDmgSSL"; the pellets of a "SHOTGUN" or "SHOTGUN_03" are
// merged into one "OnHit" and one reaction at the next Update) and dies at
// 0. A dead entity still takes hits, without a second "OnDeath".
//
// Script events on the property's script object: "OnTryHitDamage",
// "OnHit", "OnHpChanged", "OnDeath", "OnRevitalize"; the engine event
// "OnEntityHealthChanged" {"entity", "health" (a fraction of the maximum)}.
// Health to scripts is a percentage of the maximum (GetHealth), rounded.
//
// On death the owner's explosive property (propEXPLOSIVE) explodes when
// "isExplodeOnDeath"; else, without "isKeepEntAlive", the owner is removed.
//
// The description reads "hp", "isInvulnerable", "isAcceptInvulnerableDamage",
// "isKeepEntAlive", "isRevitalize", "isSendAllDmgSSL", "contactVelMax",
// "isExplodeOnDeath", "objDetector", "shoot_through" {"spreadAngle",
// "maxDist", "probability", "dmgTypes", "scorchmarks"}, "dmg_sensitivity",
// "imp_sensitivity", "dmg_obj" and "hit_system" (one hit-strength entry per
// sub-section, dmg_hit_strength.h; a new entry whose "parent" names an
// entry held starts from its settings) after the propDESC keys; a missing key
// keeps the value held (so derived classes inherit), a present list
// replaces the list, a table a derived class changes is its own copy.
//
// propRB ("main_rb") applies nothing; its description adds "impMaxImpact"
// (default 2,000,000), kept for the physics code that compares impacts.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/actor/prop_base.h"
#include "engine/attack/dmg_hit_strength.h"
#include "engine/attack/dmg_sensitivity.h"
#include "engine/damage/dmg_damage.h"
#include "engine/damage/dmg_impulse.h"
#include "engine/damage/dmg_simple_damage.h"
#include "engine/ds/ds_own_member.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/mp_sync_holder.h"
#include "engine/mpactor/prop_syncable.h"

class BRAND_KIND;
class entHIT_INFO;
class mpSYNC_INTERFACE;
class iaIACTOR;
class m3dOBJECT;
class psSECTION;
class sslCLASS;
class sslOBJECT;
class sslOBJ_REF;
struct objPRIM;

// The state word of a health property.
enum : uint32_t {
    propFIREABLE_INVULNERABLE = 0x1,
    propFIREABLE_DEAD = dmgHEALTH_DYING,           // 0x2
    propFIREABLE_DEATH_PENDING = dmgHEALTH_DEAD,   // 0x4: dies with the last hit at the next Update
    propFIREABLE_DAMAGE_BLOCKED = 0x10,            // also keeps destructible pieces whole
    propFIREABLE_REVITALIZE = 0x20,
    propFIREABLE_FRIENDLY_FIRE = 0x40,
    propFIREABLE_INVULNERABLE_PHYS = 0x10000,   // destructible bodies: no physical hits
};
// The old name of the damage-blocked bit, which destructible pieces test.
inline constexpr uint32_t propFIREABLE_PIECES_GUARD = propFIREABLE_DAMAGE_BLOCKED;
// The messages of the interface "propFIREABLE" (propFireableInterface).
enum : int32_t {
    propFIREABLE_MSG_DIE = 4,
    propFIREABLE_MSG_REVITALIZE = 5,
    propFIREABLE_MSG_DAMAGE = 6,
    propFIREABLE_MSG_NOTIFY_HEALTH = 7,
};

// The hit-event bit that silences "OnHit" (set by derived properties).
inline constexpr uint32_t propFIREABLE_NO_ON_HIT = 0x100;

class propFIREABLE_DESC : public propSYNCABLE_DESC {
public:
    // The mask of "main" (propKIND_FIREABLE).
    const dsCLASS_MASK& GetClassMask() const override;
    // The propDESC keys, then the keys above in their order.
    void ReadParams(const psSECTION& section, const char* context) override;
    // The propDESC build, then RegisterNatives on the class built.
    bool BuildClass(bool argument, bool force) override;
    // The base step, then (once, unless skipNatives) the health natives and
    // events (prop_fireable_natives.cpp): "Die", "IsInvulnerable",
    // "SetInvulnerable", "IsDead", "Hp", "Hit", "AcceptDamage", "HitCounts"
    // (what a direct hit on a named model node counts), "Revitalize", "GetHitStrength", "SetHealth", "SetMaxHealth",
    // "GetMaxHealth", "SetHealthGod", "GetHealth", "GetHealthAbs",
    // "IsRevitalizeMode", "SetRevitalizeMode", "IsFriendlyFire",
    // "SetFriendlyFire"; "OnDeath", "OnAIKill", "OnHpChanged", "OnHit",
    // "OnTryHitDamage", "OnBleed", "OnRevitalize". A native reaches the
    // first "main" of the calling entity's tree (of the property itself
    // when it has a class of its own); without one, or with too few
    // arguments, it does nothing and answers its type's empty value.
    int RegisterNatives(const sslCLASS_REF& cls) override;
    // The entries of the native list (natives and events).
    static int32_t CountNatives();
    bool HasScriptInterface() const override { return true; }
    // The "hit_system" entry of that name; null when none.
    const dmgHIT_SYSTEM_ENTRY* FindHitSystem(dsSTRID name) const;

    bool skipNatives = false;
    dsVECTOR<dsSTRING> damageObjects;   // "dmg_obj"
    dsVECTOR<dmgHIT_SYSTEM_ENTRY> hitSystem;
    dsSTRING objDetector;
    dmgSTRENGTH_TABLE damageStrength{"dmg_sensitivity"};
    float baseHealth = 0.0f;   // "hp"
    dmgSTRENGTH_TABLE impulseStrength{"imp_sensitivity"};
    bool isInvulnerable = false;
    bool isAcceptInvulnerableDamage = false;
    bool isRevitalize = false;
    int32_t isKeepEntAlive = 1;
    // Read for derived health properties; no limit of its own.
    float contactVelMax = 0.0f;
    bool isExplodeOnDeath = true;
    bool isSendAllDmgSSL = false;
    // "shoot_through": the decal ray behind the entity.
    float spreadAngle = 120.0f;
    float maxDist = 5.0f;
    float probability = 1.0f;
    dsVECTOR<dsSTRING> decalDamageTypes;   // "dmgTypes"
    dsVECTOR<dsSTRING> decalNames;         // "scorchmarks"

private:
    bool m_nativesBound = false;
};

// What an explosive property does on its owner's death (propEXPL,
// prop_expl.h, implements it), and whether it went off already.
class propEXPLOSIVE {
public:
    virtual ~propEXPLOSIVE() = default;
    virtual void Explode(iaIACTOR* killer) = 0;
    virtual bool HasExploded() const = 0;
};

// The steps of a hit a class of health property may have its own version
// of (propFireableOwnSteps).
enum : uint32_t {
    propFIREABLE_STEP_INVULNERABLE = 0x1,   // IsInvulnerable
    propFIREABLE_STEP_BLOCKED = 0x2,        // IsDamageBlocked
    propFIREABLE_STEP_SCALE = 0x4,          // ScaleDamage, ScaleImpulse
    propFIREABLE_STEP_ROUTE = 0x8,          // RouteDamage
    propFIREABLE_STEP_ON_DAMAGE = 0x10,     // OnDamage
    propFIREABLE_STEP_APPLY = 0x20,         // ApplyDamage
    propFIREABLE_STEP_NOTIFY = 0x40,        // NotifyHealthChanged
    propFIREABLE_STEP_REACT = 0x80,         // ReactToHit
    propFIREABLE_STEPS_ALL = 0xff,
};

// Where a hit goes (RouteDamage).
enum class propFIREABLE_ROUTE : uint8_t { APPLY, DROP, FORWARD, EVENT, EVENT_IF_MODE_1 };

class propFIREABLE : public propSYNCABLE, public dmgRECEIVER {
public:
    // Base, maximum and current health from "hp"; the state from
    // "isInvulnerable" and "isRevitalize"; the damage objects and the
    // detector resolved in the owner's model.
    bool Init() override;
    // Empties this frame's capsules and decal count, merges the pellets of
    // the last frame into one "OnHit" and reaction, carries out a pending
    // death, fades the hit strength, pushes the owner's bodies with the
    // recent hits, and every
    // 0.5 s drops the recent hits older than 0.5 s.
    void Update() override;
    // The network state: the base health as a 32-bit float (byte-swapped
    // when the stream asks); read back as base, maximum and current health
    // (NotifyHealthChanged with the change; a short or non-finite value
    // changes nothing).
    void WriteState(ds::BIT_STREAM& stream) override;
    void ReadState(ds::BIT_STREAM& stream) override;

    uint32_t GetHealthState() const override { return m_state; }

    // The health operations, in their slot order.
    // Entry of the damage dispatchers (see the top).
    void TakeDamage(const dmgDAMAGE& damage) override;
    // One zone: {0, the owner's model root (null without an instance), the
    // owner}.
    int32_t CollectHitTargets(dmgCANDIDATE* out, int32_t capacity) override;
    // Whether a hit on the record's object counts: alive, the damage table
    // counts some of 2,000,000 of the type, and the object is one of the
    // damage objects (any, null too, when "dmg_obj" names none).
    bool AcceptsHitObject(const dmgTYPE* type, bool directHit, const entHIT_INFO& hit) const override;
    // Whether "OnHit" reports the amount as 0 [false].
    virtual bool IsDamageAmountHidden(const dmgSIMPLE_DAMAGE& damage) const;
    // The hit strength's reaction: "death" with "OnAcceptDeath" for a hit
    // on the dead or one that killed (whose sparse timer is stopped first),
    // else "wound" with "OnAcceptWound"; evaluated when "hit_system" has an
    // entry of that name ("alive" unless it was dead).
    virtual void ReactToHit(const dmgSIMPLE_DAMAGE& damage, bool wasDead);
    // Called for every routed hit [nothing].
    virtual void OnDamage(const dmgDAMAGE& damage);
    // Nothing when dead; else dead, "OnDeath", then explode, stay or go.
    virtual void DieFromDamage(const dmgSIMPLE_DAMAGE& damage);
    // DieFromDamage with the default type, health + 1e-6, the owner as
    // shooter and sender.
    virtual void Die();
    // The script's "Die(nameSeq)": how to die, for properties that know
    // kinds of death; Die here.
    virtual void DieByKind(const char* kind)
    {
        (void)kind;
        Die();
    }
    // The health in percent of the maximum, rounded: 0 below a maximum of
    // 1e-6 or a negative health.
    virtual int32_t GetHealth() const;
    // TakeDamage of max(percent, 0) of the maximum (at most the maximum),
    // of the named type ("" or unknown: "default"), without sources.
    virtual void Hit(int32_t percent, dsSTRID typeName);
    // Keeps the hit among the recent ones and as the last hit, OnDamage,
    // then by RouteOf, then ReportToAttacker.
    virtual void RouteDamage(const dmgDAMAGE& damage);
    // TakeDamage of a copy.
    virtual void AcceptDamage(const dmgDAMAGE& damage);
    // The hit on this machine (see the top).
    virtual void ApplyDamage(const dmgSIMPLE_DAMAGE& damage);
    // Its own bit, or the flag "fireable_invulnerable" or "hit_expl" among
    // those the owner's use processor's state machine reported this frame.
    // Inline: a hit asks twice, and most receivers' owners have no use
    // processor.
    virtual bool IsInvulnerable() const
    {
        return (m_state & propFIREABLE_INVULNERABLE) != 0 || (GetOwner() && IsReportedInvulnerable());
    }
    virtual void SetInvulnerable(bool on);
    virtual bool IsDamageBlocked() const { return (m_state & propFIREABLE_DAMAGE_BLOCKED) != 0; }
    virtual void SetDamageBlocked(bool on) { SetState(propFIREABLE_DAMAGE_BLOCKED, on); }
    virtual bool IsRevitalizeMode() const { return (m_state & propFIREABLE_REVITALIZE) != 0; }
    virtual void SetRevitalizeMode(bool on) { SetState(propFIREABLE_REVITALIZE, on); }
    // Health to the maximum, alive again, "OnRevitalize".
    virtual void Revitalize();
    virtual bool IsFriendlyFire() const { return (m_state & propFIREABLE_FRIENDLY_FIRE) != 0; }
    virtual void SetFriendlyFire(bool on) { SetState(propFIREABLE_FRIENDLY_FIRE, on); }
    // "OnHpChanged" (the percentage, the loss in percent) and
    // "OnEntityHealthChanged".
    virtual void NotifyHealthChanged(float change);

    // Raises "OnTryHitDamage" (the type's name, the script's own copy).
    void OnTryHitDamage(const dmgDAMAGE& damage) override;
    // The value scaled by the damage or impulse table for the hit.
    float ScaleDamage(const dmgDAMAGE& damage, float value, uint32_t extra = 0) const override
    {
        (void)extra;
        return DamageStrength(damage, value);
    }
    float ScaleImpulse(const dmgDAMAGE& damage, float value, uint32_t extra = 0) const override
    {
        (void)extra;
        return ImpulseStrength(damage, value);
    }
    // True for a null capsule or with "isSendAllDmgSSL"; else whether the
    // capsule is new to this frame's set (then kept).
    bool MarkCapsuleHit(const objPRIM* capsule);
    // The route of a hit from its receiver and attacker roles (0-2 and 0-5).
    static propFIREABLE_ROUTE RouteOf(int receiverRole, int attackerRole);
    // Inline: a receiver without an owner (or network identity) is role 0.
    int ReceiverRole() const { return GetOwner() ? OwnerRole() : 0; }
    static int AttackerRole(const dmgDAMAGE& damage);

    bool IsDead() const { return (m_state & (propFIREABLE_DEAD | propFIREABLE_DEATH_PENDING)) != 0; }
    float GetHealthAbs() const { return m_health; }
    float GetMaxHealth() const { return m_maxHealth; }
    float GetBaseHealth() const { return m_baseHealth; }
    // Nothing when dead; else not invulnerable and health = percent of the
    // maximum (150 gives 1.5 times it); no events.
    virtual void SetHealth(int32_t percent);
    // Nothing when dead; else maximum and health = percent of the base.
    void SetMaxHealth(float percent);
    m3dOBJECT* GetDetector() const override { return m_detector; }
    uint32_t GetHitEventFlags() const { return m_hitEventFlags; }
    void SetHitEventFlags(uint32_t flags) { m_hitEventFlags = flags; }
    int32_t CountRecentHits() const { return m_recentHits.Count(); }
    // More than one "hit_system" entry.
    bool HasHitSystem() const;
    dmgHIT_STRENGTH& GetHitStrength() { return *m_hitStrength.Get(); }
    // The handle scripts share (they may keep it past the property).
    const dmgHIT_STRENGTH_REF& GetHitStrengthRef() const { return m_hitStrength; }

    // Whether a hit on the object counts by "dmg_obj" alone.
    bool IsDamageObject(const m3dOBJECT* object) const;
    // The damage table counts some of a hit of 2,000,000 of its type on its
    // object (at least 1e-6; dmgSTRENGTH_TABLE::IsSensitive).
    bool HasStrength(const dmgDAMAGE& damage) const;
    // Invulnerable, or no damage strength for the hit (HasStrength).
    bool Rejects(const dmgDAMAGE& damage) const;
    // The scale as the damage or impulse table counts the hit (for
    // `object`, else the hit object); the scale itself without a table.
    // Inline: each hit asks for both.
    __attribute__((always_inline)) float DamageStrength(const dmgDAMAGE& damage, float scale,
                                                        const m3dOBJECT* object = nullptr) const
    {
        const propFIREABLE_DESC* desc = FireableDesc();
        return desc ? desc->damageStrength.Evaluate(damage, scale, object) : scale;
    }
    __attribute__((always_inline)) float ImpulseStrength(const dmgDAMAGE& damage, float scale,
                                                         const m3dOBJECT* object = nullptr) const
    {
        const propFIREABLE_DESC* desc = FireableDesc();
        return desc ? desc->impulseStrength.Evaluate(damage, scale, object) : scale;
    }
    uint32_t GetFlags() const { return m_state; }
    void SetFlags(uint32_t flags) { m_state = flags; }
    // The hit steps (propFIREABLE_STEP_*) this property's class has its own
    // version of, as propMakeFireable found them; all for a property made
    // otherwise. With none, a hit runs this class's steps in one pass,
    // without a call between them; else each step through the class.
    uint32_t GetOwnSteps() const { return m_ownSteps; }

    // --- between machines (prop_fireable_mp.cpp) ---
    // The machine with the authority over the owner (its floating host
    // while one hosts it, else its maker) tells every other client of a
    // death (with its hit record) and of a revival; a hit for another
    // machine goes to the owner's host client; a health change to every
    // other client. Nothing without a "prop_syncable_entity", while this
    // machine has no client index, or while sends are held.
    void SendDie(const dmgSIMPLE_DAMAGE& damage);
    void SendRevitalize();
    void SendDamageToOwner(const dmgSIMPLE_DAMAGE& damage);
    void SendHealth();
    // A received health: ignored where this machine has the authority or
    // for a value that is not finite; else the health becomes it (within 0
    // and the maximum) and NotifyHealthChanged hears old minus new.
    void OnMpNotifyHealth(float value);
    // The route table's "event" cells: the hit record as the network event
    // "msg_propFIREABLE_Damage" about the owner's network entity, which the
    // machine that applies the receiver's hits takes (ApplyDamage, receiver
    // role 0); every other machine drops it. Nothing without a network id.
    void SendDamageEvent(const dmgSIMPLE_DAMAGE& damage);
    // "onManagedClientSync": the current health to the joining `client` as
    // the event "msg_propFIREABLE_Sync" (only that client takes it).
    void SendHealthSync(int32_t client);
    // "onManagedSync": the health becomes a finite value (within 0 and the
    // maximum); nothing else happens, no event.
    void OnMpSyncHealth(float value);
    // A client is being brought up to date: "onManagedClientSync" to the
    // handlers of this interface (and those it extends) with its index.
    void OnManagedSyncClient(int32_t client) override;
    // What the named handlers of the event channel are given to reach the
    // property (mpDispatchNamedEvent).
    class SYNC_HOLDER final : public mpSYNC_HOLDER {
    public:
        explicit SYNC_HOLDER(propFIREABLE& owner) : property(owner) {}
        SYNC_HOLDER(const SYNC_HOLDER&) = delete;
        SYNC_HOLDER& operator=(const SYNC_HOLDER&) = delete;
        mpSYNC_INTERFACE* GetSyncInterface() override;
        propFIREABLE& property;
    };
    SYNC_HOLDER& GetSyncHolder() { return m_syncHolder; }
    // Sends are held: mpIsSendHeld, or an owner with neither an owner
    // reference nor a syncable entity ("Missing prop_syncable_entity on
    // object NAME", once per property).
    bool IsMpSendHeld();

protected:
    // Inline: every step of a hit asks for it.
    __attribute__((always_inline)) const propFIREABLE_DESC* FireableDesc() const
    {
        return GetDesc() == m_descSeen.Get() ? m_fireableDesc : SeeDesc(GetDesc());
    }
    void SetState(uint32_t bits, bool on) { m_state = on ? (m_state | bits) : (m_state & ~bits); }
    // The absolute health, for derived properties that regain health.
    void SetHealthAbs(float health) { m_health = health; }
    // The recent hits, for a derived property's own pushes with them.
    dsVECTOR<dmgRECENT_HIT>& RecentHits() { return m_recentHits; }
    // The destructible pieces' share of a hit: the damage strength of the
    // amount off the health, kept at 0 and dead there; with report,
    // RaiseOnHitWith the type's name, that strength, the hit object's name,
    // the health left and the distance from the hit point to the sender's
    // instance (0 without one).
    void TakeHit(const dmgDAMAGE& damage, bool report);
    // The compact record of the hit being routed, which OnDamage and the
    // route's steps may read instead of building their own; null outside a
    // route.
    const dmgSIMPLE_DAMAGE* RoutedHit() const { return m_routed; }
    // "OnHit" of a compact hit (see the top).
    void RaiseOnHit(const dmgSIMPLE_DAMAGE& damage);
    // "OnHit" on the property's script object when its class has it, with
    // these values, an empty capsule and the hit as a compact damage.
    void RaiseOnHitWith(const dmgDAMAGE& damage, const dsSTRING& typeText, float amount, const char* objectName,
                        float health, float distance);
    // The position of the sender's entity's instance; false for another
    // sender or an entity without an instance.
    static bool SenderPosition(const dmgDAMAGE& damage, m3dV& out);
    // The member index of the event on the object's class; -1 without the
    // object or the event.
    static int FindEvent(const sslOBJ_REF& object, dsSTRID name);

private:
    template <class T>
    friend T* propMakeFireable();
    // The road of a hit: TakeDamage's, RouteDamage's, Route's and
    // ApplyDamage's work, calling the steps of this class directly (PLAIN,
    // for a class that overrides none of them) or through the class.
    template <bool PLAIN>
    void TakeDamageSteps(const dmgDAMAGE& damage);
    template <bool PLAIN>
    void RouteDamageSteps(const dmgDAMAGE& damage);
    template <bool PLAIN>
    void RouteSteps(const dmgDAMAGE& damage, const dmgSIMPLE_DAMAGE& simple);
    template <bool PLAIN>
    void ApplyDamageSteps(const dmgSIMPLE_DAMAGE& damage);
    // NotifyHealthChanged's and ReactToHit's work (not virtual, so the
    // plain road inlines them).
    void NotifyHealthChangedStep(float change);
    void ReactToHitStep(const dmgSIMPLE_DAMAGE& damage, bool wasDead);
    struct PELLET {
        dmgSIMPLE_DAMAGE damage;
        bool wasDead = false;
    };
    // The member indices of the health events on the script object's
    // class, found once for an object, its class and its member count (a
    // class only gains members, so a count seen again means the same
    // members).
    struct EVENT_INDICES {
        const sslOBJECT* object = nullptr;
        const sslCLASS* cls = nullptr;
        int32_t memberCount = -1;
        int onHit = -1;
        int onHpChanged = -1;
        int onDeath = -1;
        int onTryHitDamage = -1;
        int onRevitalize = -1;
    };
    // ReceiverRole of a receiver with an owner.
    int OwnerRole() const;
    // IsInvulnerable's question to the owner's use processor.
    bool IsReportedInvulnerable() const;
    // Casts a description not seen before; answers the fireable one.
    const propFIREABLE_DESC* SeeDesc(propDESC* desc) const;
    // RouteDamage's steps for the hit and its compact record: OnDamage,
    // the decal, by RouteOf, then the attacker's report.
    void Route(const dmgDAMAGE& damage, const dmgSIMPLE_DAMAGE& simple);
    // The cold roads, out of line so that a plain hit's calls stay small:
    // RouteDamage of a copy with the scaled amount and impulse, and the
    // route of a hit that came while another was routed.
    void RouteScaled(const dmgDAMAGE& damage, float amount, float impulse);
    void RouteNested(const dmgDAMAGE& damage);
    // ReactToHit's evaluation of the hit-strength entry (there are entries);
    // out of line, as most receivers have none.
    void EvaluateHitStrength(const propFIREABLE_DESC& desc, const dmgSIMPLE_DAMAGE& damage, bool wasDead, bool dying);
    // The event indices for `object` (the property's script object; all -1
    // without one).
    const EVENT_INDICES& Events(const sslOBJ_REF& object) { return object ? FindEvents(object) : s_noEvents; }
    const EVENT_INDICES& FindEvents(const sslOBJ_REF& object);
    static const EVENT_INDICES s_noEvents;
    // RaiseOnHit: whether a script handler ran (it may have changed the
    // property).
    bool RaiseOnHitEvent(const dmgSIMPLE_DAMAGE& damage);
    // A scorch mark behind the entity: a ray from the hit's origin along its
    // direction tilted at random; where it meets a surface, one of the
    // "scorchmarks" names picked at random ("null" lays none).
    void LeaveDecal(const propFIREABLE_DESC& desc, const dmgDAMAGE& damage);
    // The hit is on the owner's model part named "weapon".
    bool IsHitOnWeaponPart(const dmgDAMAGE& damage) const;
    // A routed hit that found the owner alive: the living AI unit that dealt
    // it (its sender, else its shooter) hears it (aiUNIT::OnHitReport), with
    // whether it killed.
    void ReportToAttacker(const dmgDAMAGE& damage);
    void SendMp(uint64_t mask, int32_t index, const void* record, uint32_t size);
    void SendHurt(uint64_t mask, int32_t index, const dmgSIMPLE_DAMAGE& damage);

    // What a hit reads and writes comes first, in as few cache lines as it
    // fits (a frame's hits go round many receivers).
    float m_baseHealth = 0.0f;
    float m_maxHealth = 0.0f;
    uint32_t m_state = 0;
    float m_health = 0.0f;
    uint32_t m_hitEventFlags = 0;
    uint32_t m_ownSteps = propFIREABLE_STEPS_ALL;
    // The description seen last, held so that its address cannot be taken
    // by another description while the cast answer below is kept.
    mutable dsREF_PTR<propDESC> m_descSeen;
    mutable const propFIREABLE_DESC* m_fireableDesc = nullptr;
    // The record being routed; a hit routed within that route, newer than
    // the last hit, waits in m_newerHit until the outermost route ends.
    const dmgSIMPLE_DAMAGE* m_routed = nullptr;
    dsVECTOR<dmgRECENT_HIT> m_recentHits;
    bool m_hasNewerHit = false;
    // The hit a pending death dies of: the newest (the least hit before any).
    dmgSIMPLE_DAMAGE m_lastHit{dmgDAMAGE(nullptr, 0.000001f)};
    dmgSIMPLE_DAMAGE m_newerHit;
    dsVECTOR<m3dOBJECT*> m_damageObjects;
    dmgHIT_STRENGTH_REF m_hitStrength = dmgHIT_STRENGTH_REF::Create();
    dsVECTOR<const objPRIM*> m_capsulesHit;
    m3dOBJECT* m_detector = nullptr;
    float m_lastPrune = 0.0f;
    dsVECTOR<PELLET> m_pellets;
    int32_t m_shotgunDecals = 0;
    bool m_missingIdentityReported = false;
    SYNC_HOLDER m_syncHolder{*this};
    EVENT_INDICES m_events;
};

// The propFIREABLE_STEP_ bits of the hit steps class T has its own version
// of (declared in T or in a class between it and propFIREABLE), worked out
// at compile time.
template <class T>
constexpr uint32_t propFireableOwnSteps()
{
    using B = propFIREABLE;
    return dsOwnBit(&T::IsInvulnerable, &B::IsInvulnerable, propFIREABLE_STEP_INVULNERABLE) |
           dsOwnBit(&T::IsDamageBlocked, &B::IsDamageBlocked, propFIREABLE_STEP_BLOCKED) |
           dsOwnBit(&T::ScaleDamage, &B::ScaleDamage, propFIREABLE_STEP_SCALE) |
           dsOwnBit(&T::ScaleImpulse, &B::ScaleImpulse, propFIREABLE_STEP_SCALE) |
           dsOwnBit(&T::RouteDamage, &B::RouteDamage, propFIREABLE_STEP_ROUTE) |
           dsOwnBit(&T::OnDamage, &B::OnDamage, propFIREABLE_STEP_ON_DAMAGE) |
           dsOwnBit(&T::ApplyDamage, &B::ApplyDamage, propFIREABLE_STEP_APPLY) |
           dsOwnBit(&T::NotifyHealthChanged, &B::NotifyHealthChanged, propFIREABLE_STEP_NOTIFY) |
           dsOwnBit(&T::ReactToHit, &B::ReactToHit, propFIREABLE_STEP_REACT);
}

// A new health property of class T that knows which hit steps its class
// overrides (propFireableOwnSteps).
template <class T>
T* propMakeFireable()
{
    T* property = new T();
    property->m_ownSteps = propFireableOwnSteps<T>();
    return property;
}

// RegisterKindClass of a health property class OBJECT, whose objects are
// made by propMakeFireable.
template <class DESC, class OBJECT>
BRAND_ENTRY* propRegisterFireableClass(const char* name, const char* parentName, BRAND_KIND* brand, dsCLASS_MASK& mask,
                                       const dsCLASS_MASK* parentMask)
{
    return BrandRegisterKindClass(
        brand, name, parentName, &BrandCreateDesc<DESC>, &BrandCopyDesc<DESC>,
        []() -> void* { return propMakeFireable<OBJECT>(); }, mask, parentMask);
}

class propRB_DESC : public propFIREABLE_DESC {
public:
    // The mask of "main_rb", derived from the fireable's.
    const dsCLASS_MASK& GetClassMask() const override;
    // The fireable keys, then "impMaxImpact".
    void ReadParams(const psSECTION& section, const char* context) override;

    float impMaxImpact = 2000000.0f;
    static dsCLASS_MASK s_classMask;
};

// "main_rb": hits change nothing.
class propRB : public propFIREABLE {
public:
    void ApplyDamage(const dmgSIMPLE_DAMAGE& damage) override;
};

// The health "main": enters the damage script types
// (atkRegisterDamageScriptTypes), registers the synchronised classes when
// missing, binds "CreatePhysChain" and "CreatePhysChainDmg"
// (atkBindPhysChainFunctions) and registers "main" under "prop_syncable"
// (kind mask propKIND_FIREABLE) when missing; true once "main" is there,
// and true, nothing done, without the property registry.
bool atkRegisterFireable();
// atkRegisterFireable, then the subclass `name` through registerClass. A
// second registration of `name` is refused and logged (false). True,
// nothing done, without the property registry.
bool atkRegisterFireableSubclass(const char* name, void (*registerClass)(BRAND_KIND* brand));

// The interface "propFIREABLE": "MP_FIREABLE_DIE" (DieFromDamage of the hit
// record, its hit entity the receiver's owner), "MP_FIREABLE_REVITALIZE",
// "MP_FIREABLE_DAMAGE" (ApplyDamage, only where the route table applies it:
// receiver role 0) and "MP_FIREABLE_NOTIFY_HEALTH" (OnMpNotifyHealth), each
// registered for both context variants; a short record or a non-finite
// amount is dropped.
mpSYNC_INTERFACE& propFireableInterface();

// atkRegisterFireableSubclass of "main_rb" under "main".
bool atkRegisterRbProperty();

// Binds on the script system's global object (once) "CreatePhysChain
// (nameClass, maker)" and "CreatePhysChainDmg (nameClass, maker, dmg)": an
// entity of the class at the maker entity, named "_created_entity_N_NAME"
// (N counting from 1 for the program, NAME the maker's instance), placed at
// the maker's unscaled matrix and taking over its pose (entPHYS_CHAIN_CREATE);
// the second hands it the damage (AcceptDamage of its "main"). A maker that
// is no entity creates nothing and gives null. True without a global object.
bool atkBindPhysChainFunctions();
