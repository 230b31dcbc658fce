/*
 * Reads the base values of physical category records and looks those records up by class name in
 * their registry. A record is filled by DeclareFields, which goes through ReadBaseKeys and
 * ReadCollisionLayer; the switches and the collision layer end up packed in one flag byte.
 * propCreatePhysCategoryBrand has to run before a look-up can succeed, because
 * propFindPhysCategory only uses a registry that exists. The look-up parses the class before it
 * hands out the record.
 */
#include "engine/props/prop_phys_category.h"

#include <algorithm>
#include <bit>

#include "engine/actor/brand.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/ps/ps_section.h"

void propPHYS_CATEGORY::DeclareFields(const psSECTION& section, const char*) { ReadBaseKeys(section); }

void propPHYS_CATEGORY::ReadBaseKeys(const psSECTION& section)
{
    nameDisp = section.GetStringDef("nameDisp", nameDisp);
    velocity = section.GetFloatDef("velocity", velocity);
    radius = section.GetFloatDef("radius", radius);
    soundVelocity = section.GetFloatDef("soundVelocity", soundVelocity);
    noCollisionThrowDist = section.GetFloatDef("noCollisionThrowDist", noCollisionThrowDist);
    cdtLinVelMax = section.GetFloatDef("cdtLinVelMax", cdtLinVelMax);
    cdtAngVelMax = section.GetFloatDef("cdtAngVelMax", cdtAngVelMax);
    velAfterFlyCdtCoef = section.GetFloatDef("velAfterFlyCdtCoef", velAfterFlyCdtCoef);
    nameDmgTypeThrown = section.GetStringDef("nameDmgTypeThrown", nameDmgTypeThrown);
    maxLinVelStopByTouchRagdoll = section.GetFloatDef("maxLinVelStopByTouchRagdoll", maxLinVelStopByTouchRagdoll);
    maxLinVelThrownRagdoll = section.GetFloatDef("maxLinVelThrownRagdoll", maxLinVelThrownRagdoll);
    section.GetByteFlag("isUseMultipleDamage", &flags, propPHYS_CAT_MULTIPLE_DAMAGE, -1);
    section.GetByteFlag("isNeedBeforeCdtEvent", &flags, propPHYS_CAT_BEFORE_CDT_EVENT, -1);
    ReadCollisionLayer(section);
    typeName = section.GetStrIdDef("physCategoryType", typeName);
    noCollisionThrowDist = std::clamp(noCollisionThrowDist, 0.0f, 1.0f);
}

void propPHYS_CATEGORY::ReadCollisionLayer(const psSECTION& section)
{
    // Without the key the flag byte stays untouched, so an inherited layer and its "given" bit
    // survive.
    if (!section.HasKey("collisionLayer"))
        return;
    int layer = 0;
    dsSTRING name;
    if (section.GetString("collisionLayer", name)) {
        // A group bit of 0x20 gives layer 5. Zero needs its own case: countr_zero would return 32,
        // which does not fit the five layer bits.
        const uint32_t bit = cdtGroupFromName(name.CStr());
        layer = bit ? std::countr_zero(bit) : 0;
    } else if (int number = 0; section.GetInt("collisionLayer", number) && number >= 0 && number < 32) {
        layer = number;
    }
    // The old layer is cleared first, or its bits would mix with the new ones. Layer 5 becomes
    // 0x28, and with the "given" bit 0x2C; the two low switches are kept.
    flags = static_cast<uint8_t>((flags & ~propPHYS_CAT_LAYER_MASK) | propPHYS_CAT_LAYER_GIVEN |
                                 (layer << propPHYS_CAT_LAYER_SHIFT));
}

int propPHYS_CATEGORY::GetCollisionLayer() const
{
    return (flags & propPHYS_CAT_LAYER_GIVEN) ? (flags & propPHYS_CAT_LAYER_MASK) >> propPHYS_CAT_LAYER_SHIFT : -1;
}

BRAND_FACTORY* propGetPhysCategoryBrand()
{
    // Existing, unlike the Instance call below, may give null, which is passed on as "no
    // registry".
    BRAND_LIST* list = BRAND_LIST::Existing();
    return list ? dynamic_cast<BRAND_FACTORY*>(list->FindBrand(propPHYS_CATEGORY_BRAND)) : nullptr;
}

BRAND_FACTORY* propCreatePhysCategoryBrand()
{
    // A registry already under the name is never replaced; if it is of another kind the cast makes
    // the result null.
    if (BRAND* existing = BRAND_LIST::Instance()->FindBrand(propPHYS_CATEGORY_BRAND))
        return dynamic_cast<BRAND_FACTORY*>(existing);
    auto* brand = new BRAND_FACTORY(propPHYS_CATEGORY_BRAND, false);
    brand->AddListFile(propPHYS_CATEGORY_FILE);
    RegisterClass<propPHYS_CATEGORY>("base", "null", brand);
    return brand;
}

propPHYS_CATEGORY* propFindPhysCategory(const char* name)
{
    BRAND_FACTORY* brand = propGetPhysCategoryBrand();
    BRAND_ENTRY* entry = brand && name ? brand->FindDesc(name) : nullptr;
    if (!entry)
        return nullptr;
    // Parsing comes before the prototype is read, so the record reflects its class files. The cast
    // gives null for a prototype that is not a physical category.
    brand->ParseDescTree(entry);
    return dynamic_cast<propPHYS_CATEGORY*>(entry->prototype.Get());
}
