/*
 * Works out which surface kind a hit met and picks the end-effect object that answers for it. Read
 * builds the objects from a section and keeps them in one vector, sorted and unique by type id,
 * which the lookups search by halving. A hit's kind comes from eeGetEndEffectType, and Find then
 * applies the fallbacks, so FindForHit and FindForTexture differ only in where the id comes from.
 */
#include "engine/fx/ee_set.h"

#include <algorithm>
#include <functional>

#include "engine/actor/brand.h"
#include "engine/col/cdt_result.h"
#include "engine/env/mat_database.h"
#include "engine/fx/ee_bone_registry.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ps_section.h"

namespace {

// Orders by the address of the interned string, not by alphabet. std::less gives a total order
// even for unrelated pointers. Insert and FindExact must share this order, or the binary search
// misses objects.
bool IdLess(const dsREF_PTR<eeBASE>& object, dsSTRID id)
{
    return std::less<const char*>()(object->typeId.GetStr(), id.GetStr());
}

}   // namespace

BRAND* eeGetRegistry() { return BRAND_LIST::Instance()->FindBrand("end_effects"); }

dsSTRID eeGetEndEffectType(const cdtRESULT& hit)
{
    // A node with an "end_effect_type" block overrides the material. Bones are tried only for hits
    // that name no node on an instance with a skeleton.
    if (const m3dOBJECT* node = hit.GetObject()) {
        objPROP_TEXT text(node->properties);
        if (text.SelectBlock("end_effect_type", false)) {
            dsSTRING type;
            text.GetString("type", type);
            return dsSTRID(type);
        }
    } else if (const objINSTANCE* instance = hit.GetInstance(); instance && instance->GetSkeleton()) {
        const dsSTRID bone = eeGetBoneEndEffectType(hit);
        if (bone.IsValid())
            return bone;
    }
    return matDATABASE::GetHitEndEffect(hit);
}

void eeSET::Read(const psSECTION& section)
{
    BRAND* registry = eeGetRegistry();
    if (section.IsNull() || !registry)
        return;
    for (int i = 0; i < section.Count(); ++i) {
        const psSECTION item = psSECTION::FromData(section.GetValueAt(i));
        if (item.IsNull())
            continue;
        const dsSTRING className = item.GetStringDef("type", dsSTRING());
        // Tested first so that an entry without a class, or with one the registry does not know,
        // is skipped and the rest still load.
        if (className.IsEmpty() || registry->FindIndex(className.CStr()) < 0)
            continue;
        const dsREF_PTR<dscDESC> desc = registry->InitDescByName(className.CStr(), item, "end_effect", nullptr);
        // A description of a class not derived from eeBASE is dropped here.
        if (eeBASE* object = dynamic_cast<eeBASE*>(desc.Get()))
            Insert(dsREF_PTR<eeBASE>(object));
    }
}

void eeSET::Insert(const dsREF_PTR<eeBASE>& object)
{
    if (!object)
        return;
    const auto at = std::lower_bound(m_objects.begin(), m_objects.end(), object->typeId, &IdLess);
    // An object of the same type id is replaced, so reading a second section overrides single
    // kinds and keeps the others.
    if (at != m_objects.end() && (*at)->typeId == object->typeId)
        *at = object;
    else
        m_objects.insert(at, object);
}

eeBASE* eeSET::FindExact(dsSTRID typeId) const
{
    const auto at = std::lower_bound(m_objects.begin(), m_objects.end(), typeId, &IdLess);
    return at != m_objects.end() && (*at)->typeId == typeId ? at->Get() : nullptr;
}

eeBASE* eeSET::Find(dsSTRID typeId) const
{
    static const dsSTRID none("none");
    static const dsSTRID playerGod("player_god");
    static const dsSTRID player("player");
    static const dsSTRID defaultType("default");
    // "none" asks for no effect, so it must return before the fallback to "default".
    if (typeId == none)
        return nullptr;
    eeBASE* object = FindExact(typeId);
    // "player_god" tries its own object, then that of "player", then "default"; the result is null
    // only if none of them exists.
    if (!object && typeId == playerGod)
        object = FindExact(player);
    return object ? object : FindExact(defaultType);
}

eeBASE* eeSET::FindForHit(const cdtRESULT& hit) const { return Find(eeGetEndEffectType(hit)); }

eeBASE* eeSET::FindForTexture(const txmTEXTURE* texture, uint32_t high, uint32_t low) const
{
    return Find(matDATABASE::GetTextureEndEffect(texture, high, low));
}
