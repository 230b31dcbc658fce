// A weapon list for tests below the weapon lists: a property of the weapon
// list kind that answers one grade for every gun type and holds no items.
// A test registers the two as a kind class of propKIND_WPN_LIST_BASE.
#pragma once

#include "engine/actor/brand.h"
#include "engine/actor/prop_base.h"
#include "engine/actor/prop_find.h"
#include "engine/damage/wpn_list_items.h"

namespace weapon_test {

class FAKE_WEAPONS_DESC : public propDESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return propGetKindMask(propKIND_WPN_LIST_BASE); }
};

class FAKE_WEAPONS : public propBASE, public wpnLIST_ITEMS {
public:
    int32_t GetItemId(const entENTITY*) const override { return -1; }
    entENTITY* GetItemById(int32_t) const override { return nullptr; }
    bool GetGrade(dsSTRID, wpnGRADE& out) const override
    {
        out = grade;
        return true;
    }
    void OnAmmoTypeChanged(dsSTRID) override {}

    wpnGRADE grade;
};

}   // namespace weapon_test
