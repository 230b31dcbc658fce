/*
 * Answers whether a named part of the owner's model is free of other instances. Init resolves the
 * listed names to model objects once; CheckVolume looks a name up in that table and asks the
 * collision world through a filter that skips the owner's instance. The script native finds its
 * checker by the class mask that volumeCheckerRegister hands to the registration.
 */
#include "engine/props/prop_volume_checker.h"

#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"

namespace {

// Every instance but the owner's counts in a volume.
class OTHERS_FILTER final : public cdtFILTER {
public:
    explicit OTHERS_FILTER(const objINSTANCE* own)
        : cdtFILTER(CDTQ_NO_PHYSICS_WORLD | CDTQ_STRICT_HIDDEN, ~0u, cdtTYPE_MASK_ALL), m_own(own)
    {
    }
    // Without an owner instance m_own is null, so no real instance is left out.
    bool AcceptInstance(objINSTANCE* instance) override { return instance != m_own; }

private:
    const objINSTANCE* m_own;
};

// "CheckVolume": the checker of the calling entity's tree (OWNER_TREE), else
// of the property object itself; true without one.
template <bool OWNER_TREE>
void CheckVolumeNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    auto* checker = propNativeTarget<propVOLUME_CHECKER, OWNER_TREE>(self, propVOLUME_CHECKER_DESC::s_classMask);
    dsSTRING name;
    // Without an argument the name stays empty and is looked up like any other.
    if (count >= 1 && arguments)
        arguments[0].GetString(name, dsCONV_EXPLICIT);
    if (result)
        result->AssignBool(!checker || checker->CheckVolume(name.CStr()));
}

void FillVolumeNatives(sslNATIVE_LIST& list)
{
    sslAddNative(list, &CheckVolumeNative<true>, &CheckVolumeNative<false>, 0,
                 "CheckVolume(volumeName : string = \"\") : bool");
}

// constinit forces constant initialization, so the list exists before any dynamic initializer
// could use it.
constinit sslNATIVE_LIST gVolumeNatives{&FillVolumeNatives};

}   // namespace

dsCLASS_MASK propVOLUME_CHECKER_DESC::s_classMask;

const dsCLASS_MASK& propVOLUME_CHECKER_DESC::GetClassMask() const { return s_classMask; }

void propVOLUME_CHECKER_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propENT_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    section.ReadStrings("volumeList", volumeList);
    section.ReadStrings("ignoreList", ignoreList);
}

sslNATIVE_LIST& propVOLUME_CHECKER_DESC::Natives() const { return gVolumeNatives; }

bool propVOLUME_CHECKER::Init()
{
    // Clearing first lets a repeated Init rebuild the table instead of adding to it. The entries
    // hold plain object pointers, valid only as long as the model's objects are.
    m_volumes.Clear();
    const auto* desc = dynamic_cast<const propVOLUME_CHECKER_DESC*>(GetDesc());
    objINSTANCE* instance = entInstanceOf(GetOwner());
    m3dOBJECT* root = instance ? instance->GetRootObject() : nullptr;
    if (desc && root)
        for (const dsSTRING& name : desc->volumeList)
            if (m3dOBJECT* object = m3dOBJECT::FindByName(root, name.CStr()))
                m_volumes.Push(VOLUME{name, object});
    return propENT::Init();
}

bool propVOLUME_CHECKER::CheckVolume(const char* name)
{
    const VOLUME* volume = nullptr;
    // The comparison is exact, case included, and the first match wins, so a name listed twice is
    // answered by its first entry. A null name matches nothing.
    for (const VOLUME& candidate : m_volumes)
        if (name && std::strcmp(candidate.name.CStr(), name) == 0) {
            volume = &candidate;
            break;
        }
    if (!volume)
        return true;
    m3dBOX box;
    volume->object->GetLocalBox(box);
    if (objINSTANCE* owner = volume->object->instance) {
        m3dMATR world;
        volume->object->GetWorldMatrix(owner, &world);
        m3dBOX local = box;
        local.FromTransformedBox(world, box);
    }
    OTHERS_FILTER filter(entInstanceOf(GetOwner()));
    // Room for one result is enough, as a single hit already means the volume is taken.
    objINSTANCE* found = nullptr;
    return cdtWORLD::CollectInBox(box, &filter, &found, 1) == 0;
}

bool volumeCheckerRegister()
{
    BRAND_KIND* brand = propGetBrand();
    // The parent kind has to be in the brand first; without it the registration fails rather than
    // creating an orphan.
    if (!brand || !brand->FindDesc("prop_ent"))
        return !brand;
    if (brand->FindDesc("volume_checker"))
        return true;
    return RegisterKindClass<propVOLUME_CHECKER_DESC, propVOLUME_CHECKER>("volume_checker", "prop_ent", brand,
                                                                          propVOLUME_CHECKER_DESC::s_classMask,
                                                                          &propENT_DESC::s_classMask) != nullptr;
}
