// The AI weapon handler: how an AI unit uses the weapons of its weapon list.
//
// aiWEAPON_HANDLER is the unit's weapon user (wpnUSER_BASE, engine/ai/
// ai_wpn_user_base.h). It keeps the weapons the unit holds, a table of at
// most MAX_ATTACKS attacks taken from them in registration order (each with
// its weapon's index, the weapon's attack and its mode), the weapon the unit
// has been told to use, and which weapons may be used now: the current
// slot's, and those the unit wears (wpnAiIsWorn) in any slot. It keeps the
// unit's weapon user (ai_weapon_user.h) told: of each weapon it holds, which
// are active, which are gone; and has it refresh its aim points when that
// changes. Init finds the unit's
// weapon list, registers the weapons it already holds, starts the unit's
// use of them (StartUse) and follows its events: "wpn_deleted" removes the weapon and its attacks,
// "wpn_activate" and "wpn_deactivate" register a weapon not yet held and
// mark it active or not. Term lets the list go. Each held weapon has its AI
// runtime (wpn_ai_runtime.h) with the unit as its user, so the unit's
// strikes drive the weapon's state machine. The behaviours' shoot requests
// reach the unit's strike choice through it, and the strike chosen starts.
//
// wpnRegisterAiWeaponHandler installs the creation hook through which every
// AI unit's body controller gets its handler (the weapons library builds on
// the AI, so the AI cannot make one itself).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ai/ai_wpn_user_base.h"
#include "engine/ds/ds_ref.h"

class aiUNIT;
class aiWPN_USABLE_DESC;
class iaIACTOR;
class wpnLIST_BASE;
class wpnAI_RUNTIME;
class wpnWEAPON;
struct wpnATTACK;

// The attack flag bit: the attack's weapon may be used now.
inline constexpr uint32_t wpnAI_ATTACK_USABLE = 0x400000;

class aiWEAPON_HANDLER : public wpnUSER_BASE {
public:
    static constexpr int32_t MAX_ATTACKS = 50;

    // A held weapon.
    struct ENTRY {
        dsWEAK_REF<wpnWEAPON> weapon;
        bool active = false;   // the list activated it
        bool enabled = true;   // every held weapon without a chosen one, else only that one
        bool uniformMode = false;
        // The weapon's attack mode: its usage description's aim check
        // ("typeIsAimedCheck"), 1 without one.
        int32_t mode = 1;
        std::shared_ptr<wpnAI_RUNTIME> runtime;
    };
    // An attack of a held weapon.
    struct ATTACK {
        int32_t weapon = -1;   // index in the weapons; -1 for a free record
        const wpnATTACK* attack = nullptr;
        // The aim check of the first strike of the weapon's usage drawing on
        // the attack; 4 (the weapon's mode) without one.
        int32_t mode = 4;
        uint32_t flags = 0;   // wpnAI_ATTACK_...
        void Reset() { *this = ATTACK(); }
    };

    explicit aiWEAPON_HANDLER(aiUNIT* unit) : m_unit(unit) {}
    ~aiWEAPON_HANDLER() override;

    void Init() override;
    void Term() override;
    // Null: false. With a weapon chosen, whether it is this one; otherwise
    // this becomes the chosen one (held, active, the only enabled one);
    // false for an object that is no weapon.
    bool ChooseWeapon(iaIACTOR* weapon) override;
    // Forgets the chosen weapon: it is inactive and no longer held, every
    // other one enabled.
    void DropWeapon(iaIACTOR* weapon) override;
    bool HasNoWeapons() const override { return m_weapons.empty(); }
    // "ai weapon handler, N weapon(s) held".
    void Describe(dsSTRING& out) const override;
    // The aim value of the unit's current strike: the cosine its aim test
    // asks for ("coeffAim"); unset (888.0) without a current strike.
    float AimValue() const override;
    // The distance from where the held weapon at the index checks its aim
    // to the point into *out: the weapon's own place for the weapon's mode
    // 0 or 3 (by the weapon, always aimed; the unit's without an
    // instance), the unit's for 1 and 2 and for an index that holds no
    // weapon (mode 1). False without a unit or an out value.
    bool AttackRange(int index, const m3dV& point, float* out) const override;
    // The unit's current strike's name; null without one.
    dsSTRID CurrentAttackName() const override;
    // A behaviour's shoot request: whether the unit's strike choice keeps a
    // strike for it; taking it starts the chosen strike (ai_shoot_choice.h)
    // when a strike may start now.
    bool AcceptsShoot(const aiSHOOT_REQUEST& request) const override;
    bool TakeShoot(const aiSHOOT_REQUEST& request) override;
    // The unit's weapon user may start a strike: none is current, it is
    // enabled and none of its weapons is busy.
    bool MayStartShot() const override;
    // A strike is current; finished when none is.
    bool IsBusy() const override;
    bool ShotFinished() const override { return !IsBusy(); }
    // The unit's weapon user enabled, with every strike slot's own enable
    // bit; stopping also ends the current strike.
    void StartUse() override;
    void StopUse() override;

    // Holds the weapon, tells the unit's weapon user of it (added, enabled),
    // takes its attacks with their modes while the table has room (one that
    // does not fit is not stored) and refreshes the unit's aim points; false
    // when it is held already.
    bool RegisterWeapon(wpnWEAPON* weapon);
    // Drops the weapon at the index with its attacks; the attacks of the
    // weapons after it are renumbered. The unit's weapon user holds the
    // weapon disabled (its strikes keep their weapon numbers); the aim
    // points are refreshed.
    void RemoveWeaponAt(int32_t index);
    // Each attack's usable bit follows whether its weapon may be used now:
    // it still exists, is active and enabled.
    void RefreshUsable();
    // A weapon's uniform mode: every attack of it has the weapon's mode (an
    // attack of mode 4 takes the weapon's).
    void RefreshUniformMode();
    bool IsUnknownWeapon(const wpnWEAPON* weapon) const { return FindWeapon(weapon) < 0; }
    // The weapon object at the index; null outside the weapons.
    wpnWEAPON* WeaponObjectAt(int32_t index) const;
    // The attack's weapon; null for a free record.
    wpnWEAPON* AttackWeapon(const ATTACK& attack) const;

    int32_t FindWeapon(const wpnWEAPON* weapon) const;
    const std::vector<ENTRY>& GetWeapons() const { return m_weapons; }
    int32_t GetAttackCount() const { return m_attackCount; }
    const ATTACK& GetAttack(int32_t index) const { return m_attacks[index]; }
    wpnWEAPON* GetChosen() const { return m_chosen.Get(); }
    wpnLIST_BASE* GetList() const { return m_list.Get(); }

    // The list's events, as they reach the handler.
    void OnDeleted(wpnWEAPON* weapon);
    void OnActivated(wpnWEAPON* weapon, bool active);

private:
    // The entry's active flag; the unit's weapon user enables or disables
    // the weapon with it.
    void SetActive(int32_t index, bool active);
    static int32_t AttackMode(const aiWPN_USABLE_DESC* usage, int32_t attack);
    void RefreshAiming();

    aiUNIT* m_unit;
    int32_t m_attackCount = 0;
    ATTACK m_attacks[MAX_ATTACKS];
    std::vector<ENTRY> m_weapons;
    dsWEAK_REF<wpnLIST_BASE> m_list;
    dsWEAK_REF<wpnWEAPON> m_chosen;
};

// The strikes of a weapon the unit's list gained after the unit took its
// weapons' strikes at its start (aiUNIT::PrepareWeapons): one strike slot
// each, usable as the others are. False when there is nothing to take: no
// list, no usage, the start not yet done (it takes them then), the weapon
// not in the list, or its strikes taken already.
bool wpnTakeLateWeaponStrikes(aiUNIT& unit, const wpnWEAPON& weapon);

// A weapon the unit wears rather than holds (a grappler on its back): its AI
// usage says "needInHandsToShoot = 0". Its strikes stay usable whichever
// slot of the list is current.
bool wpnAiIsWorn(const wpnWEAPON& weapon);

// Installs the creation hook of the AI units' weapon handlers.
void wpnRegisterAiWeaponHandler();
