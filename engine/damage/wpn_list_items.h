// The item side of a weapon list, as the damage and attack code below the
// weapon lists sees it: the weapon list property of a character (either
// list kind, found with propFindWpnListBase) gives each of its weapon items
// an id, by which the dispatch parameters and the projectile records name a
// weapon on the wire, and answers each gun type's current upgrade grade,
// whose factors the shots (spread, projectile speed) and the sphere damage
// dispatch (splash radii) read; and it hears when a reload changed the
// ammunition of a type, for its weapons' displays. The weapon lists (engine/wpn/wpn_list.h)
// implement it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"

class entENTITY;

// The factors of one gun type's current grade (1 leaves a value as it is):
// the damage its projectiles carry ("GiveDamageUpgrade"), the spread and
// projectile speed of its shots, and the splash radii that
// "GiveSplashRadiusUpgrade" sets (inner, outer).
struct wpnGRADE {
    float damage = 1.0f;
    float spread = 1.0f;
    float projectileSpeed = 1.0f;
    float incSplashRadiusInner = 1.0f;
    float incSplashRadius = 1.0f;
    // Thrown objects of the type go off at their first contact.
    bool explodeOnCollision = false;
};

class wpnLIST_ITEMS {
public:
    virtual ~wpnLIST_ITEMS() = default;
    // The id of the weapon item whose entity is `item`; -1 when the list does
    // not hold it.
    virtual int32_t GetItemId(const entENTITY* item) const = 0;
    // The entity of the item with the id; null when the list has none.
    virtual entENTITY* GetItemById(int32_t id) const = 0;
    // The current grade of the gun type into `out`; false (out unchanged)
    // when the list keeps none for it.
    virtual bool GetGrade(dsSTRID gunType, wpnGRADE& out) const = 0;
    // The ammunition of the type changed (a weapon of the list reloaded).
    virtual void OnAmmoTypeChanged(dsSTRID ammoType) = 0;
};

// The item side of the entity's weapon list; null when it has none.
wpnLIST_ITEMS* wpnFindListItems(const entENTITY* owner);
// The current grade of the shooter's weapon list for the gun type; all
// factors 1 without a shooter, a list or a grade.
wpnGRADE wpnFindGrade(const entENTITY* shooter, dsSTRID gunType);
// The entity carries a weapon property (it is a weapon item).
bool wpnIsWeaponItem(const entENTITY* entity);
