// The item-id side of a weapon list: the weapon list property of a
// character (found with propFindWpnList) gives each of its weapon items an
// id, by which the dispatch parameters name a weapon on the wire, and keeps
// each gun type's upgrade grade, whose splash-radius factors the sphere
// damage dispatch reads. The weapon inventory's list implements it; a list
// that does not leaves its weapons without ids and upgrades.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"

class entENTITY;
class propBASE;

// The upgrade grade of one gun type: the splash-radius factors that
// "GiveSplashRadiusUpgrade" sets (inner, outer; 1 leaves a radius as it is).
struct wpnGRADE {
    float incSplashRadiusInner = 1.0f;
    float incSplashRadius = 1.0f;
};

class wpnITEM_LIST {
public:
    virtual ~wpnITEM_LIST() = default;
    // The id of the weapon item whose entity is `item`; -1 when the list does
    // not hold it.
    virtual int32_t GetItemId(const entENTITY* item) const = 0;
    // The entity of the item with the id; null when the list has none.
    virtual entENTITY* GetItemById(int32_t id) const = 0;
    // The current upgrade grade of the gun type; null when the list has
    // none for it.
    virtual const wpnGRADE* GetGrade(dsSTRID gunType) const;
};

// The item list of the entity's weapon list; null when it has none.
wpnITEM_LIST* wpnFindItemList(const entENTITY* owner);
// The entity carries a weapon property (it is a weapon item).
bool wpnIsWeaponItem(const entENTITY* entity);
