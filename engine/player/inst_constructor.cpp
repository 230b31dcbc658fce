#include "engine/player/inst_constructor.h"

#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/ia_script_natives.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_native.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_stand_in.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physkit/phys_deferred_release.h"
#include "engine/physkit/phys_system.h"
#include "engine/player/inst_constr_mgr.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The kind flag the always-validate objects and their parents get.
constexpr uint32_t kInstValidateAnim = 0x2;

// A text key read as one of its names (stored as the name's index); a
// missing key or another text keeps value.
void InstReadChoice(const psSECTION& section, const char* key, const char* const* names, int count, uint8_t& value)
{
    dsSTRING text;
    if (!section.GetString(key, text))
        return;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(text.CStr(), names[i]) == 0) {
            value = uint8_t(i);
            return;
        }
}

// --- the member script functions -------------------------------------------------------

using INST_METHOD = void (*)(propINST_CONSTRUCTOR& property, int count, dsDATA* arguments);

struct INST_NATIVE {
    const char* signature;
    INST_METHOD method;
};

// True when count covers needed; else the count error is reported.
bool InstHasArguments(int count, int needed)
{
    if (count >= needed)
        return true;
    ds_data_call::ReportMissingArguments(needed);
    return false;
}

void InstChangeSkin(propINST_CONSTRUCTOR& property, int count, dsDATA* arguments)
{
    if (!InstHasArguments(count, 1))
        return;
    objINSTANCE* instance = property.GetInstance();
    if (!instance)
        return;
    dsVECTOR<int16_t> list;
    // A change of skin never deletes objects.
    instCONSTR_MGR::Get().ApplyPreset(iaArgString(count, arguments, 0).CStr(), instance, list, false);
    property.CollisionStep(list);
}

void InstHideSkin(propINST_CONSTRUCTOR& property, int, dsDATA*)
{
    instCONSTR_MGR::Get().HideAll(property.GetInstance());
}

void InstShowSkinPart(propINST_CONSTRUCTOR& property, int count, dsDATA* arguments)
{
    if (!InstHasArguments(count, 2))
        return;
    objINSTANCE* instance = property.GetInstance();
    const dsSTRING name = iaArgString(count, arguments, 0);
    m3dOBJECT* part =
        instance && !name.IsEmpty() ? m3dOBJECT::FindByName(instance->GetRootObject(), name.CStr()) : nullptr;
    if (part)
        instCONSTR_MGR::SetSubtreeHidden(part, !iaArgBool(count, arguments, 1, false), nullptr, 0);
}

void InstSetSkinColor(propINST_CONSTRUCTOR& property, int count, dsDATA* arguments)
{
    if (!InstHasArguments(count, 1))
        return;
    objINSTANCE* instance = property.GetInstance();
    if (!instance)
        return;
    // Every node with geometry (SetColor passes over the others).
    const uint32_t colour = uint32_t(iaArgInt(count, arguments, 0));
    m3dOBJECT::Walk(instance->GetRootObject(), [colour](m3dOBJECT* node) {
        node->SetColor(colour, 0);
        return true;
    });
}

// In registration order.
constexpr INST_NATIVE kInstNatives[] = {
    {"ChangeSkin(presetName : string)", &InstChangeSkin},
    {"HideSkin()", &InstHideSkin},
    {"ShowSkinPart(partName : string, show : bool)", &InstShowSkinPart},
    {"SetSkinColor(color : int)", &InstSetSkinColor},
};

// The constructor of the script object's native owner: an actor's tree
// (actor form) or the tree below a property.
propINST_CONSTRUCTOR* InstPropertyOf(void* owner, bool actorForm)
{
    if (!owner)
        return nullptr;
    propBASE* root = actorForm ? static_cast<iaIACTOR*>(owner)->GetContainer() : static_cast<propBASE*>(owner);
    return dynamic_cast<propINST_CONSTRUCTOR*>(propFindByMask(root, propINST_CONSTRUCTOR_DESC::s_classMask));
}

void InstDispatch(bool actorForm, int32_t index, void* owner, int count, dsDATA* arguments, dsDATA*)
{
    if (propINST_CONSTRUCTOR* property = InstPropertyOf(owner, actorForm))
        kInstNatives[index].method(*property, count, arguments);
}

using INST_NATIVES = iaSCRIPT_NATIVES<kInstNatives, &InstDispatch>;

// "StartSkinMode(mode : bool)" on "inst_constr_mgr".
void InstStartSkinMode(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    if (InstHasArguments(count, 1))
        instCONSTR_MGR::Get().SetSkinMode(iaArgBool(count, arguments, 0, false));
}

// The manager's script object, once.
void InstCreateScriptObject()
{
    instCONSTR_MGR& manager = instCONSTR_MGR::Get();
    sslSystem* system = sslGetSystem();
    if (!system || !manager.GetScriptObject().IsNull())
        return;
    const sslCLASS_REF cls = system->CreateClass(sslCLASS_REF());
    if (cls.IsNull())
        return;
    cls.AddCbFuncEx("StartSkinMode(mode : bool)", &InstStartSkinMode, instCONSTR_SCRIPT_OBJECT, nullptr);
    manager.SetScriptObject(system->CreateObject(cls, instCONSTR_SCRIPT_OBJECT, &manager));
}

}   // namespace

// --- the description ------------------------------------------------------------------

dsCLASS_MASK propINST_CONSTRUCTOR_DESC::s_classMask;

TVX_STAND_IN("propINST_CONSTRUCTOR_DESC",
             "the model hook is built only for the facial, emotion and blink bone lists (inst_model_data.cpp, "
             "without their registration with the skin): no finger bones, bone-to-mesh and anchor maps of the "
             "skin, no special-mesh table and no always-validate objects; GetExcludedBones with them");

const dsCLASS_MASK& propINST_CONSTRUCTOR_DESC::GetClassMask() const { return s_classMask; }

void propINST_CONSTRUCTOR_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propENT_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    section.GetString("presetName", m_presetName);
    section.GetString("cdtSkeleton", m_cdtSkeleton);
    static const char* const kSkeletonTypes[] = {"off", "only_obb", "full"};
    InstReadChoice(section, "cdtSkeletonType", kSkeletonTypes, 3, m_cdtSkeletonType);
    section.GetString("nameRag", m_nameRag);
    m_dynamicSkin = section.GetBoolDef("dynamicskin", m_dynamicSkin) != 0;
    m_removeObj = section.GetBoolDef("removeObj", m_removeObj) != 0;
    // The entity class's section holds "properties", which holds this one.
    const psSECTION owner = section.GetParent().GetParent();
    const psSECTION anim = owner.IsNull() ? psSECTION() : owner.GetSectionDef("ANIM_PROP");
    if (!anim.IsNull())
        m_removeFingers = anim.GetBoolDef("removeFingers", m_removeFingers) != 0;
    static const char* const kFacialTypes[] = {"full", "lipsync", "lipsync_blink", "off"};
    InstReadChoice(section, "typeFacial", kFacialTypes, 4, m_typeFacial);
}

bool propINST_CONSTRUCTOR_DESC::BuildClass(bool argument, bool force)
{
    const bool built = propDESC::BuildClass(argument, force);
    const sslCLASS_REF cls = GetClass();
    return (cls.IsNull() || RegisterNatives(cls) != 0) && built;
}

int propINST_CONSTRUCTOR_DESC::RegisterNatives(const sslCLASS_REF& cls)
{
    // A class of the owner's holds actors; one of the description's own
    // property trees.
    const bool actorForm = GetOwnerDesc() && SharesOwnerClass() && !IsCreateSslObject();
    return INST_NATIVES::Bind(cls, actorForm, propINST_CONSTRUCTOR_CLASS) ? 1 : 0;
}

// --- the property ---------------------------------------------------------------------

const propINST_CONSTRUCTOR_DESC* propINST_CONSTRUCTOR::Desc() const
{
    return dynamic_cast<const propINST_CONSTRUCTOR_DESC*>(GetDesc());
}

objINSTANCE* propINST_CONSTRUCTOR::GetInstance() const
{
    auto* entity = dynamic_cast<entENTITY*>(GetOwner());
    return entity ? entity->GetInstance() : nullptr;
}

TVX_STAND_IN("propINST_CONSTRUCTOR::Init",
             "the team and received part lists of a versus match are not there: with \"dynamicskin\" the preset "
             "applies as in every other game");
bool propINST_CONSTRUCTOR::Init()
{
    if (!propENT::Init())
        return false;
    objINSTANCE* instance = GetInstance();
    const propINST_CONSTRUCTOR_DESC* desc = Desc();
    if (!instance || !desc)
        return true;
    dsVECTOR<int16_t> list;
    instCONSTR_MGR::Get().ApplyPreset(desc->GetPresetName().CStr(), instance, list, desc->IsRemoveObj());
    CollisionStep(list);
    return true;
}

TVX_STAND_IN("propINST_CONSTRUCTOR::CollisionStep",
             "special collision meshes: the records and the per-instance mesh sets are not there, so no set is "
             "attached and no collision object deleted");
void propINST_CONSTRUCTOR::CollisionStep(const dsVECTOR<int16_t>& list)
{
    (void)list;
    objINSTANCE* instance = GetInstance();
    const propINST_CONSTRUCTOR_DESC* desc = Desc();
    if (!instance || !desc)
        return;
    // Each always-validated object and its parents, up to the first that
    // has the flag already.
    for (int16_t index : desc->GetAlwaysValidate())
        for (m3dOBJECT* object = instance->GetObject(index); object && !(object->flags & kInstValidateAnim);
             object = object->parent)
            object->flags |= kInstValidateAnim;
    if (!physGetRagdoll(instance) && !desc->GetNameRag().IsEmpty())
        if (physSYSTEM* system = physGetSystem())
            system->CreateRagdoll(desc->GetNameRag().CStr(), instance);
}

void propINST_CONSTRUCTOR::Term()
{
    objINSTANCE* instance = GetInstance();
    const propINST_CONSTRUCTOR_DESC* desc = Desc();
    physRAGDOLL_BASE* ragdoll = instance ? physGetRagdoll(instance) : nullptr;
    if (ragdoll && desc && !desc->GetNameRag().IsEmpty()) {
        physSetRagdoll(instance, nullptr);
        physDEFERRED_RELEASE::Release(ragdoll);
    }
    propENT::Term();
}

// --- the searches ----------------------------------------------------------------------

TVX_STAND_IN("instCollectCollisionObjects",
             "the special-mesh table of a description is filled from its models, which are not prepared yet: "
             "nothing is collected");
void instCollectCollisionObjects(objINSTANCE* instance, const uint8_t* marks, int32_t markCount,
                                 dsVECTOR<int16_t>& list)
{
    (void)instance;
    (void)marks;
    (void)markCount;
    (void)list;
}

// --- the registration ----------------------------------------------------------------

bool instRegisterConstructor()
{
    instCONSTR_MGR& manager = instCONSTR_MGR::Get();
    if (!manager.IsStarted()) {
        manager.SetStarted(true);
        // A missing record leaves the manager empty; the start goes on.
        manager.LoadPresets(instCONSTR_FILE);
    }
    // Without the property registry there is no class to register in yet,
    // which is no failure of this step.
    BRAND_KIND* brand = propGetBrand();
    if (brand && brand->FindDesc("prop_ent") && !brand->FindDesc(propINST_CONSTRUCTOR_CLASS))
        RegisterKindClass<propINST_CONSTRUCTOR_DESC, propINST_CONSTRUCTOR>(
            propINST_CONSTRUCTOR_CLASS, "prop_ent", brand, propINST_CONSTRUCTOR_DESC::s_classMask,
            &propENT_DESC::s_classMask);
    InstCreateScriptObject();
    return true;
}
