/*
 * Holds a character's table of droppable items and turns its entries into entities in the scene.
 * ReadParams merges script sub-sections into a table sorted by class id, and BuildClass binds the
 * script function, whose calls pass through ItemListDispatch and wpnFindItemList to ThrowAllItems.
 * That draws for each entry and leaves the creation, placing, kick and ammunition of each item to
 * DropItem. Registration and the tree search share s_classMask, so the kind has to be registered
 * before a list can be found.
 */
#include "engine/attack/wpn_item_list.h"

#include <algorithm>
#include <cstdio>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_script_natives.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_sorted_array.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/physactor/phys_prop.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_iter.h"
#include "engine/ssl/ssl_obj_ref.h"

dsCLASS_MASK wpnITEM_LIST_DESC::s_classMask;

namespace {

// Drops made by this process; never reset.
int32_t gItemDrops = 0;

constexpr int32_t kItemNameMax = 63;

// The calling object's property tree: an actor's container, or the property
// the script object belongs to.
void ItemListDispatch(bool actorForm, int32_t, void* owner, int, dsDATA*, dsDATA*)
{
    if (!owner)
        return;
    // The void pointer carries no type of its own, so actorForm alone decides which cast is valid.
    propBASE* root = actorForm ? static_cast<iaIACTOR*>(owner)->GetContainer() : static_cast<propBASE*>(owner);
    if (wpnITEM_LIST* list = wpnFindItemList(root))
        list->ThrowAllItems();
}

struct ITEM_LIST_NATIVE {
    const char* signature;
};

const ITEM_LIST_NATIVE kItemListNatives[] = {{"ThrowAllItems()"}};

using ITEM_LIST_NATIVES = iaSCRIPT_NATIVES<kItemListNatives, &ItemListDispatch>;

// The item's script function `name` with the arguments when its class has
// it; false when it has not or the call failed.
bool CallItemScript(const sslOBJ_REF& object, const char* name, dsDATA* arguments, int count, dsDATA* result)
{
    const dsSTRID member(name);
    // Looked up first, so that a class without the function gives a plain false and no call is
    // attempted.
    if (!object || object.GetClass().FindMember(member) < 0)
        return false;
    return object.CallFuncByName(member, arguments, count, result).IsOk();
}

}   // namespace

const dsCLASS_MASK& wpnITEM_LIST_DESC::GetClassMask() const { return s_classMask; }

void wpnITEM_LIST_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propSYNCABLE_DESC::ReadParams(section, context);
    // Visits sub-sections only; plain keys at this level are left to the base class, which has
    // read the section above.
    for (psSECTION_ITERATOR it(section, PS_KIND_SECTION); !it.IsEnd(); it.Next()) {
        const psSECTION entry = it.GetSection();
        ITEM item;
        item.className = it.GetKeyName();
        if (item.className.IsEmpty())
            continue;
        // Missing keys take these defaults, not the values of an entry read earlier: a later entry
        // that gives only "count" sets the probability back to 0 and so stops the drops of that
        // class.
        item.throwProbability = entry.GetFloatDef("throwProbability", 0.0f);
        item.ammoCoeff = entry.GetFloatDef("ammoCoeff", 1.0f);
        item.count = entry.GetIntDef("count", 1);
        // The search uses the table's own order, which keeps one entry per class; ThrowAllItems
        // therefore draws once for a class however often it was listed.
        const auto at = std::lower_bound(m_items.begin(), m_items.end(), item.className, [](const ITEM& a, dsSTRID id) {
            return dsSORT_BY_ID::Compare(a.className, id) < 0;
        });
        if (at != m_items.end() && at->className == item.className)
            *at = item;
        else
            m_items.insert(at, item);
    }
}

bool wpnITEM_LIST_DESC::BuildClass(bool argument, bool force)
{
    const bool built = propSYNCABLE_DESC::BuildClass(argument, force);
    // Fetched after the base build, which may have made the class; the natives need one to bind
    // to. The return value reports the base build alone.
    const sslCLASS_REF cls = GetClass();
    if (!cls.IsNull())
        RegisterNatives(cls);
    return built;
}

int wpnITEM_LIST_DESC::RegisterNatives(const sslCLASS_REF& cls)
{
    const int base = propSYNCABLE_DESC::RegisterNatives(cls);
    if (skipNatives || cls.IsNull())
        return base;
    // The function reaches the list through the entity's tree when the
    // property speaks through its owner's class.
    return ITEM_LIST_NATIVES::Bind(cls, SharesOwnerClass(), "item_list") ? base : 0;
}

void wpnITEM_LIST::ThrowAllItems()
{
    const auto* desc = dynamic_cast<const wpnITEM_LIST_DESC*>(GetDesc());
    if (!desc)
        return;
    for (const wpnITEM_LIST_DESC::ITEM& item : desc->GetItems()) {
        const float draw = m3dSharedRand().NextFloatRange(0.0f, 100.0f);
        // The draw stays below 100, so a probability of 100 wins each time and 0 never does. At
        // 25, a draw of 24.9 drops and 25.0 does not.
        if (draw >= item.throwProbability)
            continue;
        // One draw decides for all copies together: they drop as a group or not at all.
        for (int32_t i = 0; i < item.count; ++i)
            DropItem(item.className, item.ammoCoeff);
    }
}

entENTITY* wpnITEM_LIST::DropItem(dsSTRID className, float ammoCoeff)
{
    auto* owner = dynamic_cast<entENTITY*>(GetOwner());
    if (!owner)
        return nullptr;
    // Only the machine that hosts the owner drops; without a session every
    // owner is this machine's.
    const propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(owner);
    // All three conditions must hold to refuse the drop: an owner without a syncable entity drops
    // here even during a session.
    if (identity && mpENTITY_MAP::Get().IsSessionRunning() && !identity->IsHostedHere())
        return nullptr;

    entINST_PARAMS params;
    if (objINSTANCE* instance = owner->GetInstance())
        instance->GetMatrix(params.matrix);
    else
        params.matrix.SetIdentity();
    // The scale goes before the move, because the move is along the matrix's own axes: an owner
    // scaled by 2 would otherwise have its items raised by 2.0 and not 1.0.
    params.matrix.RemoveScale();
    params.matrix.Translate(0.0f, 1.0f, 0.0f, 1);
    // A negative client id counts as 0, which keeps a minus sign out of the item's name.
    const int32_t client = std::max(mpENTITY_MAP::Get().GetLocalClientId(), 0);
    char suffix[48];
    // Client 1 and drop 12 give "_itm112". Two 32-bit numbers take at most 11 characters each, so
    // with the four of "_itm" and the terminator 27 of the 48 bytes are enough.
    std::snprintf(suffix, sizeof(suffix), "_itm%d%d", int(client), int(gItemDrops++));
    dsSTRING name = owner->GetName();
    name += suffix;
    params.name = name.Substr(0, kItemNameMax);
    params.section.Create();
    params.section.SetValue("isActivate", dsDATA::FromBool(true));
    params.paramsPresent = true;
    entENTITY* item = entCreateEntity(objGetScene(), className.GetStr(), nullptr, &params, 0);
    if (!item)
        return nullptr;
    if (objINSTANCE* instance = item->GetInstance())
        instance->SetMatrix(params.matrix, 0);

    // An item without this property stays where it was placed and still gets its ammunition below.
    if (auto* phys = dynamic_cast<propPHYS*>(propFindPhys(item->GetContainer()))) {
        phys->Activate();
        phys->RandomKick("main", 1.0f, 35.0f, 'y');
    }

    const sslOBJ_REF object = item->GetSslObj();
    dsDATA result;
    int32_t ammo = 0;
    if (CallItemScript(object, "GetDefaultAmmo", nullptr, 0, &result) && !result.IsEmpty())
        ammo = result.AsInt();
    // The cast cuts towards zero: a default of 25 with a factor of 0.5 gives 12. Without
    // "GetDefaultAmmo" the amount is 0, which is still passed to "SetAmmo".
    ammo = int32_t(float(ammo) * ammoCoeff);
    // A negative amount skips both script calls, but the entity exists by now and is returned as
    // made.
    if (ammo < 0)
        return item;
    dsDATA amount{int(ammo)};
    CallItemScript(object, "SetAmmo", &amount, 1, nullptr);
    dsDATA thrower;
    dsDataFromObjectRef(thrower, owner->GetSslObj());
    // Called after "SetAmmo", so that the item's script handles the throw with its ammunition
    // already set.
    CallItemScript(object, "OnThrow", &thrower, 1, nullptr);
    return item;
}

wpnITEM_LIST* wpnFindItemList(propBASE* root)
{
    return dynamic_cast<wpnITEM_LIST*>(propFindByMask(root, wpnITEM_LIST_DESC::s_classMask));
}

bool wpnRegisterItemList()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    if (!brand->FindDesc("prop_syncable"))
        return false;
    // The check lets this function be called again without registering the kind twice.
    if (!brand->FindDesc("item_list"))
        RegisterKindClass<wpnITEM_LIST_DESC, wpnITEM_LIST>(
            "item_list", "prop_syncable", brand, wpnITEM_LIST_DESC::s_classMask, &propGetKindMask(propKIND_SYNCABLE));
    // Asked again rather than assumed, so the answer reflects whether the registration took
    // effect.
    return brand->FindDesc("item_list") != nullptr;
}
