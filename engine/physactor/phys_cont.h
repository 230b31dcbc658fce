// propPHYS_CONT: the physical container, the property that gives an entity
// with a physics body its physical category (engine/props
// prop_phys_category.h) and, from the category's type name, a rank:
// 1 "superlightObj", 2 "lightObj", 3 "averageObj", 4 "heavyObj" and
// "aiBoss", 0 for any other type and without a category (phys_globals.h).
// The gravity property (game/gravity dro_prop_gravity.h) derives from it.
//
// The least form: the category and its rank. The collision events, impact
// damage, throw warnings and velocity limits are not here yet, and the
// class "phys_cont" is not registered on its own: its one user is the
// gravity property, registered under its own name.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_ref.h"
#include "engine/os/os_stand_in.h"
#include "engine/props/prop_phys_category.h"

class physCONT_DESC : public propDESC {
public:
    // The base keys, then the category: the key "type" of a sub-section
    // "physCategory", else the text key "physCategory"; a non-empty name is
    // looked up in the category registry (propFindPhysCategory). A name
    // the registry does not know leaves the class without a category.
    void ReadParams(const psSECTION& section, const char* context) override;

    // The class's category; null when none.
    propPHYS_CATEGORY* GetCategory() const { return m_category.Get(); }
    void SetCategory(propPHYS_CATEGORY* category) { m_category = dsREF_PTR<propPHYS_CATEGORY>(category); }

private:
    dsREF_PTR<propPHYS_CATEGORY> m_category;
};

TVX_STAND_IN("propPHYS_CONT", "the physical container: its category and rank only; no collision events, impact "
                              "damage, throw warnings or velocity limits");
class propPHYS_CONT : public propBASE {
public:
    // The category of the property's description (a physCONT_DESC); null
    // when it has none.
    propPHYS_CATEGORY* GetCategory() const;
    // 0..4 by the category's type name; 0 without a category.
    int32_t GetCategoryRank() const;
};
