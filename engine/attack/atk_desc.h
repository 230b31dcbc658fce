// Attack descriptors: how one attack of a weapon turns a prepared shot into
// an effect in the world, kept in the registry "attacks" (a BRAND, replace
// flag set).
//
// The weapon fills a shot context (atkSHOT_CONTEXT) and calls its attack's
// Attack: the descriptor works on a copy, scatters the direction within a
// cone (ApplySpread), decides whether the shot's trail shows and hands the
// copy to its attack dispatcher (engine/damage dsp_desc.h), found by name.
//
// Keys of `atk_base` (atkDESC; a missing key keeps the current value, the
// template's or the default):
//   "dispatcher"             name of a registered dispatcher; a non-empty
//                            value replaces the dispatcher (an unknown name
//                            leaves none), empty keeps it
//   "spreadAngle" (0)        largest tilt of a shot, degrees
//   "shootAmmo" (1)          ammunition a shot takes from its clip
//   "hiddenPjlFreq" (0)      above 0: only every n-th shot shows its trail
//   "minDistShowTrails" (3)  an aim point nearer than this hides the trail
//   "attackFocusLocatorName" the weapon model's node the weapon aims from
//
// Trails: a shot hides its trail when its aim point is nearer than
// minDistShowTrails to its origin, or when hiddenPjlFreq > 0, the shot
// counter is above 1 and not a multiple of it. The counter starts at 1,
// belongs to the descriptor (weapons sharing it share the rhythm) and after
// the 100000th shot starts again at 0.
//
// Spread: GetSpread is spreadAngle x the shooter's upgrade grade factor for
// the weapon's type (the weapon list's, wpnFindGrade) x the
// weapon's spread scale. An instant dispatcher's shot casts its aim ray
// again along the new direction (length 1000, type mask 0x20, ignoring the
// shooter's instance; a shot without a shooter ignores nothing).
//
// `atk_melee_base` and `atk_melee` (registered parent `atk_base` each) are
// the close-range attacks of atk_melee.h.
//
// Main thread only; descriptors are counted (dscDESC).
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/actor/dsc_desc.h"
#include "engine/col/cdt_result.h"
#include "engine/damage/dsp_desc.h"
#include "engine/damage/wpn_list_items.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class BRAND;
class cdtFILTER;
class entENTITY;
class objINSTANCE;
class psSECTION;
class wpnWEAPON;

// The record of one shot.
class atkSHOT_CONTEXT {
public:
    enum : uint32_t {
        // `strength` and `gravity` hold values a weapon's preparation set.
        FLAG_STRENGTH_SET = 0x1,
        FLAG_GRAVITY_SET = 0x2,
        // The projectile gets its time to the aim point and launch flag 0x8000.
        FLAG_TIMED_LAUNCH = 0x10,
        FLAG_ORIGIN_GIVEN = 0x20,
        FLAG_DIRECTION_GIVEN = 0x40,
        // The projectile gets launch flag 0x40000.
        FLAG_LAUNCH_MARK = 0x80,
        // The projectile gets its time to the aim point.
        FLAG_TIMED = 0x400,
    };

    // The aim with every byte zero, as cdtRESULT::Clear leaves it (inline:
    // each shot makes a context).
    atkSHOT_CONTEXT() { std::memset(static_cast<void*>(&aimResult), 0, sizeof(aimResult)); }

    uint32_t flags = 0;
    wpnWEAPON* weapon = nullptr;
    // The entity that owns the weapon, and the character using it.
    entENTITY* sender = nullptr;
    entENTITY* shooter = nullptr;
    float scale = 1.0f;
    // The attack's index in the weapon's list; 0xFFFF (-1): none.
    int16_t attackIndex = -1;
    m3dV origin{0.0f, 0.0f, 0.0f};
    m3dV direction{0.0f, 0.0f, 0.0f};
    // What the aim ray met; its point is the aim point even without a hit.
    cdtRESULT aimResult;
    float ammo = 1.0f;
    // Above 0: the launch speed of a thrown object.
    float speedOverride = 0.0f;
    // A push's strength and the shooter's gravity (read only with their
    // flags set).
    float strength = 0.0f;
    float gravity = 0.0f;
    bool hideTrail = false;
    bool sync = true;
    uint32_t userValue = 0;
};
// The name other subsystems give the same record.
using atkCONTEXT = atkSHOT_CONTEXT;

class atkDESC : public dscDESC {
public:
    static constexpr int32_t SHOT_COUNTER_WRAP = 100000;
    static constexpr float AIM_RAY_LENGTH = 1000.0f;
    static constexpr uint64_t AIM_RAY_TYPES = 0x20;

    atkDESC() = default;
    atkDESC(const atkDESC&) = default;
    atkDESC& operator=(const atkDESC&) = default;
    ~atkDESC() override;

    // The registry's parse slot: ReadParams.
    void DeclareFields(const psSECTION& section, const char* context) override;
    virtual void ReadParams(const psSECTION& section);
    // Fires one shot (see the top) on a copy of the context; true.
    virtual bool Attack(const atkSHOT_CONTEXT& context);
    // One shot along the context's direction as it is (no spread): the
    // trail decision, the dispatch and the shot counter.
    void Fire(atkSHOT_CONTEXT& shot);
    // The dispatcher's Dispatch; nothing without a dispatcher.
    virtual void Dispatch(atkSHOT_CONTEXT& context);
    // The dispatcher's report into `info`; false (info unchanged) without a
    // dispatcher.
    virtual bool GetDispatchInfo(atkDISPATCH_INFO& info);
    // The context's weapon's spread scale; 1.0 without a weapon.
    virtual float GetSpreadScale(const atkSHOT_CONTEXT& context);
    // Tilts the direction within GetSpread degrees; nothing below 1e-6. An
    // instant shot casts its aim ray again through GetRayFilter.
    virtual void ApplySpread(atkSHOT_CONTEXT& context);
    // The filter of the attack's rays for a shooter (null: none): one
    // object per class, rewritten by each call, so it is used before the
    // next. Here query flags 0, every group, type mask AIM_RAY_TYPES,
    // ignoring the shooter's instance.
    virtual cdtFILTER& GetRayFilter(entENTITY* shooter);
    float GetSpread(const atkSHOT_CONTEXT& context);

    dsREF_PTR<dspDESC> dispatcher;
    float spreadAngle = 0.0f;
    float shootAmmo = 1.0f;
    int32_t hiddenPjlFreq = 0;
    int32_t shotCounter = 1;
    float minDistShowTrails = 3.0f;
    dsSTRING attackFocusLocatorName;
};

// The shooter's upgrade grade for the weapon's type (wpnFindGrade): what
// multiplies the spread and a projectile's launch speed; 1.0 each unless the
// context has a shooter and a weapon and the shooter's weapon list answers.
wpnGRADE atkGetGradeFactors(const atkSHOT_CONTEXT& context);

// Makes the registry "attacks" with `atk_base`, `atk_melee_base` and
// `atk_melee` (once); true.
bool atkRegisterAttacks();
// Destroys the registry with its prototypes (descriptors held elsewhere
// live on).
void atkUnregisterAttacks();
// The registry; null outside registration.
BRAND* atkGetAttackRegistry();
// A new descriptor of the class (empty: `atk_base`) from the template (null:
// the class's prototype) with the section read over it; null for a class
// the registry does not hold or without a registry.
dsREF_PTR<atkDESC> atkCreateAttack(const char* className, const psSECTION& section, const atkDESC* templateDesc);
