// Material selection and switching over the part records of scene objects.
#include "engine/draw/vid_mtl_switch.h"

#include <cstring>

#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_mtl_setup.h"
#include "engine/draw/vid_ord.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_mtl_key.h"
#include "engine/video/vid_mtl_layer.h"
#include "engine/video/vid_mtl_lib.h"
#include "engine/video/vid_mtl_variant.h"

namespace {

// State flag of an object whose render records are built; switching clears
// it so that the records follow the new variants.
constexpr uint16_t kSwitchRecordsBuilt = 0x100;

// The name of the variants a material without a name of its own selects.
constexpr const char* kSwitchDefaultName = "default";

uint32_t SwitchDefaultCrc() { return vidMtlNameCrc(kSwitchDefaultName, int32_t(std::strlen(kSwitchDefaultName))); }

uint32_t SwitchNameCrc(const char* name) { return vidMtlNameCrc(name, int32_t(std::strlen(name))); }

// The geometry parts of an object with render data, paired with their
// records: calls visit(part record, geometry part) for each pair.
template <class VISIT>
void SwitchEachOrder(const m3dOBJECT* object, VISIT visit)
{
    if (!object)
        return;
    vidORD* ord = vidORD::Of(object);
    m3dGEOM_PARTS* parts = object->GetParts();
    if (!ord || !parts)
        return;
    // The two lists may differ in length, and only indices present in both are paired: 3 records
    // and 5 geometry parts visit 0 to 2. Null entries on either side are skipped.
    const int32_t count = ord->partCount < int32_t(parts->count) ? ord->partCount : int32_t(parts->count);
    for (int32_t i = 0; i < count; ++i)
        if (ord->parts[i] && parts->items[i])
            visit(*ord->parts[i], *parts->items[i]);
}

// Whether the walks apply their operation to the object: it has render data
// and at least one geometry part.
bool SwitchDrawsGeometry(const m3dOBJECT* object)
{
    const m3dGEOM_PARTS* parts = object->GetParts();
    return vidORD::Of(object) && parts && parts->count > 0;
}

template <class APPLY>
void SwitchWalk(m3dOBJECT* root, APPLY apply)
{
    m3dOBJECT::Walk(root, [&](m3dOBJECT* object) {
        // The visitor answers true for objects without geometry too, so a mere grouping object is
        // passed over in the same way as one that draws.
        if (SwitchDrawsGeometry(object))
            apply(object);
        return true;
    });
}

int32_t SwitchFindExact(const vidORD_PART& order, uint64_t key)
{
    return vidMtlFindVariant(order.variants, order.variantCount, vidMTL_KEY::FromValue(key));
}

int32_t SwitchFindByName(const vidORD_PART& order, uint32_t crc)
{
    return vidMtlFindVariantByName(order.variants, order.variantCount, crc);
}

void SwitchSetCurrent(vidORD_PART& order, int32_t index)
{
    // A failed lookup (-1) changes nothing. This is what lets the switching calls leave a part
    // without the wanted variant as it is.
    if (index >= 0)
        order.currentVariant = vidMtlVariantByte(index);
}

// The index for a material CRC value: for a value without high word the
// overridden variant of that name, else (or failing that) the exact key.
int32_t SwitchFindForValue(const vidORD_PART& order, uint64_t value)
{
    // For the value 0x1234ABCD the first search wants that low word with any nonzero high word;
    // only if it fails does the exact search look for the variant with high word 0. A value with a
    // high word goes straight to the exact search.
    int32_t index = -1;
    if ((value >> 32) == 0)
        index = SwitchFindByName(order, uint32_t(value));
    if (index < 0)
        index = SwitchFindExact(order, value);
    return index;
}

void SwitchClearRecordsBuilt(m3dOBJECT* root)
{
    // Visits every object of the tree, not just those with geometry as SwitchWalk does.
    m3dOBJECT::Walk(root, [](m3dOBJECT* object) {
        object->stateFlags = uint16_t(object->stateFlags & ~kSwitchRecordsBuilt);
        return true;
    });
}

}   // namespace

// --- lookups -----------------------------------------------------------------------------------

int32_t vidMtlFindVariantByName(const vidMTL_VARIANT* table, uint32_t count, uint32_t crc)
{
    for (uint32_t i = 0; table && i < count; ++i)
        if (table[i].keyLow == crc && table[i].keyHigh != 0)
            return int32_t(i);
    return -1;
}

bool vidMtlIsOwnTexture(const txmTEXTURE* texture)
{
    if (!texture)
        return false;
    const txmMANAGER* manager = txmGetManager();
    // Without a texture manager there is no default texture to compare with, so any texture that
    // is not null counts as the part's own.
    return !manager || texture != manager->GetBuiltIn(txmBUILT_IN_FLAT_DIR_LIGHTMAP);
}

// --- one object --------------------------------------------------------------------------------

void vidMtlReleaseVariants(m3dOBJECT* object)
{
    SwitchEachOrder(object, [](vidORD_PART& order, m3dGEOM_PART&) {
        vidMtlFreeVariants(order.variants, order.variantCount);
        // The index must go with the table, or it would still point at an entry that has been
        // freed.
        order.currentVariant = vidMTL_VARIANT::NONE;
    });
}

void vidMtlSelectVariant(const m3dOBJECT* object, vidORD_PART& order, const vidMTL_LAYER& base,
                         const dsSTRING& prefixText)
{
    const dsSTRING text = vidMTL_KEY::ObjectMaterialText(prefixText, object ? object->properties : dsSTRING());
    const uint64_t key = vidMTL_KEY::FromText(text);
    // Key 0 means that the text names no material. A text that does name one, but one this part
    // has no variant of, also falls through to the base layer's material below.
    if (key != 0) {
        const int32_t index = SwitchFindExact(order, key);
        if (index >= 0) {
            SwitchSetCurrent(order, index);
            return;
        }
    }
    uint32_t name = vidMtlIsOwnTexture(base.texture[0]) ? base.GetNameCrc() : 0;
    if (name == 0)
        name = SwitchDefaultCrc();
    // The hash keeps the text's overrides in force although the name comes from the layer. Parts
    // with the same text but different base layers thus look for different keys.
    const uint64_t fallback = name + vidMTL_KEY::OverrideHash(vidMTL_KEY::OverrideText(text));
    const int32_t index = SwitchFindExact(order, fallback);
    // A miss stores index 0 and does not keep the old index, unlike SwitchSetCurrent. Restoring a
    // part therefore drops what a script chose even when no variant matches.
    order.currentVariant = index >= 0 ? vidMtlVariantByte(index) : 0;
}

void vidMtlApplyParams(m3dOBJECT* object, const dsSTRING& paramText)
{
    if (!object || !object->geom)
        return;
    // The text is the same for all parts, so its key and hash are worked out once; only the
    // fallback to the layer's name differs from part to part.
    const dsSTRING text = vidMTL_KEY::ObjectMaterialText(paramText, object->properties);
    const uint64_t textKey = vidMTL_KEY::FromText(text);
    const uint64_t overrideHash = vidMTL_KEY::OverrideHash(vidMTL_KEY::OverrideText(text));
    SwitchEachOrder(object, [&](vidORD_PART& order, m3dGEOM_PART& part) {
        const vidMTL_LAYER* base = part.layers.FindByKind(vidMTL_BASE);
        if (!base)
            return;
        uint64_t key = textKey;
        // Only the layer's name decides here; whether its texture is the default one is not asked,
        // as vidMtlSelectVariant does. A nameless layer looks for plain "default", without the
        // override hash.
        if (key == 0)
            key = base->GetNameCrc() != 0 ? base->GetNameCrc() + overrideHash : uint64_t(SwitchDefaultCrc());
        SwitchSetCurrent(order, SwitchFindExact(order, key));
    });
}

void vidMtlSetMaterialCrc(m3dOBJECT* object, uint64_t key)
{
    // The CRC has no high word, so SwitchFindForValue tries an overridden "default" variant before
    // the plain one.
    if (key == 0)
        key = SwitchDefaultCrc();
    SwitchEachOrder(
        object, [&](vidORD_PART& order, m3dGEOM_PART&) { SwitchSetCurrent(order, SwitchFindForValue(order, key)); });
}

void vidMtlReplaceMaterial(const char* target, m3dOBJECT* object, const char* current)
{
    if (!object || !object->geom)
        return;
    const uint32_t targetCrc = SwitchNameCrc(target && *target ? target : kSwitchDefaultName);
    // With no current name there is nothing to compare, so every part that has the target
    // switches.
    if (!current || !*current) {
        vidMtlSetMaterialCrc(object, targetCrc);
        return;
    }
    const uint32_t currentCrc = SwitchNameCrc(current);
    SwitchEachOrder(object, [&](vidORD_PART& order, m3dGEOM_PART&) {
        // A part showing no variant counts as showing a material it has no
        // variant of (both are -1).
        const int32_t shown = vidMtlVariantIndex(order.currentVariant);
        // A material can be shown through its overridden or its plain variant, and either counts.
        // If the current name is found at 2 by name and at 0 exactly, a part showing 0 or 2
        // switches and one showing 1 stays.
        if (shown != SwitchFindByName(order, currentCrc) && shown != SwitchFindExact(order, currentCrc))
            return;
        SwitchSetCurrent(order, SwitchFindForValue(order, targetCrc));
    });
}

void vidMtlRestoreMaterials(m3dOBJECT* object)
{
    if (!object)
        return;
    const dsSTRING prefix = object->instance ? object->instance->GetPropertyText() : dsSTRING();
    SwitchEachOrder(object, [&](vidORD_PART& order, m3dGEOM_PART& part) {
        // A part without a base layer keeps its index, since the selection needs a layer to fall
        // back on.
        if (const vidMTL_LAYER* base = part.layers.FindByKind(vidMTL_BASE))
            vidMtlSelectVariant(object, order, *base, prefix);
    });
}

// --- trees -------------------------------------------------------------------------------------

void vidMtlReleaseTree(m3dOBJECT* root)
{
    SwitchWalk(root, [](m3dOBJECT* o) { vidMtlReleaseVariants(o); });
}

void vidMtlApplyParamsTree(m3dOBJECT* root, const dsSTRING& paramText)
{
    SwitchWalk(root, [&](m3dOBJECT* o) { vidMtlApplyParams(o, paramText); });
}

void vidMtlSetMaterialTree(m3dOBJECT* root, const char* materialName)
{
    const uint32_t crc = SwitchNameCrc(materialName ? materialName : "");
    SwitchWalk(root, [&](m3dOBJECT* o) { vidMtlSetMaterialCrc(o, crc); });
}

void vidMtlReplaceMaterialTree(m3dOBJECT* root, const char* current, const char* target)
{
    // The single-object call takes the target first and the current name last. Both are plain
    // strings, so swapping them would still compile and would switch the materials the wrong way
    // round.
    SwitchWalk(root, [&](m3dOBJECT* o) { vidMtlReplaceMaterial(target, o, current); });
}

void vidMtlRestoreTree(m3dOBJECT* root)
{
    SwitchWalk(root, [](m3dOBJECT* o) { vidMtlRestoreMaterials(o); });
}

void vidApplyMaterialSet(objINSTANCE* instance, const dsSTRING& paramText)
{
    if (instance)
        vidMtlApplyParamsTree(instance->GetRootObject(), paramText);
}

// --- script switching --------------------------------------------------------------------------

void vidMtlScriptSetMaterial(m3dOBJECT* object, const char* materialName)
{
    if (!object)
        return;
    // An empty name is not looked up as a material: it undoes earlier switches by selecting again
    // from the texts.
    if (materialName && *materialName)
        vidMtlSetMaterialTree(object, materialName);
    else
        vidMtlRestoreTree(object);
    // Done after the switch and for the whole tree, whether or not any part changed its variant.
    SwitchClearRecordsBuilt(object);
}

void vidMtlScriptChangeMaterial(m3dOBJECT* object, const char* current, const char* target)
{
    if (!object)
        return;
    // Restoring ignores the current name: with an empty target every part with a base layer is
    // selected again, not only those showing that material.
    if (target && *target)
        vidMtlReplaceMaterialTree(object, current, target);
    else
        vidMtlRestoreTree(object);
    SwitchClearRecordsBuilt(object);
}

// --- texture reload ----------------------------------------------------------------------------

void vidMtlReloadTexture(txmTEXTURE* texture, rendDRIVER* driver)
{
    if (!texture)
        return;
    vidMTL_LIB& lib = vidMTL_LIB::Get();
    // Both must be forgotten before the setups below, which could otherwise pick up variants and a
    // material made from the texture's former state. It happens before the scene check, so a scene
    // loaded later does not meet them either.
    lib.GetVariantCache().Clear();
    lib.RemoveGlobalMaterial(texture->GetName().CStr());
    objSCENE* scene = objGetScene();
    if (!scene)
        return;
    const dsSTRING noPrefix;
    if (scene->staticRoot) {
        vidMtlSetupTree(scene->staticRoot, texture, noPrefix);
        // Only the static root is prepared again here; the trees of templates and instances just
        // get their setup.
        if (driver)
            driver->PrepareObjectTree(scene->staticRoot);
    }
    for (objTEMPLATE* tpl = scene->NextTemplate(nullptr); tpl; tpl = scene->NextTemplate(tpl))
        if (tpl->IsUsed() && tpl->root)
            vidMtlSetupTree(tpl->root, texture, noPrefix);
    // The instance list is a ring: stop on coming back to the head.
    objINSTANCE* head = scene->NextInstance(nullptr);
    // An empty list gives a null head and the loop does not start. A list of one instance comes
    // back to the head after one pass.
    for (objINSTANCE* instance = head; instance;) {
        // An instance without a root object is skipped, but the step to the next one still runs.
        if (m3dOBJECT* root = instance->GetRootObject())
            vidMtlSetupTree(root, texture, vidMTL_KEY::MaterialText(instance->GetPropertyText()));
        instance = scene->NextInstance(instance);
        if (instance == head)
            break;
    }
}
