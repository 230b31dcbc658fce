#include "engine/player/inst_constructor.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/ia_script_natives.h"
#include "engine/actor/prop_find.h"
#include "engine/col/cdt_bone_mesh.h"
#include "engine/col/cdt_box_set.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_native.h"
#include "engine/level/gs_level_hooks.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"
#include "engine/phys/phys_cmd.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physkit/phys_deferred_release.h"
#include "engine/physkit/phys_ragdoll.h"
#include "engine/physkit/phys_system.h"
#include "engine/player/inst_constr_mgr.h"
#include "engine/player/plr_team_appearance.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The kind flag the always-validate objects and their parents get.
constexpr uint32_t kInstValidateAnim = 0x2;
// The hide flags that keep a special mesh's visual object out of the
// collection.
constexpr uint32_t kInstHiddenFlags = 0x041100DF;

// --- the ragdoll ---------------------------------------------------------------------

// Puts a ragdoll the constructor made into the physics world, its bodies
// (still keyframed, as a new ragdoll is) where the instance's animated pose
// has its bones: made where its asset lays them out, they would otherwise
// stand about the world's origin, or never be simulated at all.
class INST_RAGDOLL_ENTRY_CMD final : public physCMD {
public:
    void ApplyToTarget(physCMD_TARGET* target) override
    {
        auto* ragdoll = static_cast<physRAGDOLL_BASE*>(target);
        ragdoll->AddToWorld();
        ragdoll->MatchAnimation();
    }
};

// The debug output's lines of a ragdoll let go in the physics world: where
// its root came to be, and where the instance's part of that bone (the
// visible body's) is.
void InstReportRelease(objINSTANCE& instance, physRAGDOLL_BASE& ragdoll)
{
    if (!ragdoll.IsInWorld())
        return;
    m3dMATR root;
    root.SetIdentity();
    ragdoll.GetBoneTransform(0, root);
    char line[256];
    std::snprintf(line, sizeof line, "inst_constructor: %s lets its ragdoll go, its root at (%.2f, %.2f, %.2f)\n",
                  instance.GetName().CStr(), root.m[3][0], root.m[3][1], root.m[3][2]);
    osDebugPrint(line);
    auto* bound = dynamic_cast<physRAGDOLL*>(&ragdoll);
    m3dOBJECT* part = bound ? bound->GetBonePart(0) : nullptr;
    m3dMATR world;
    if (!part || !part->GetWorldMatrix(&instance, &world))
        return;
    std::snprintf(line, sizeof line, "inst_constructor: %s's %s at (%.2f, %.2f, %.2f)\n", instance.GetName().CStr(),
                  part->GetName(), world.m[3][0], world.m[3][1], world.m[3][2]);
    osDebugPrint(line);
}

// --- the special meshes --------------------------------------------------------------

// The bone named as name ignoring case; -1 when none is.
int32_t InstBoneNamed(const std::vector<std::string>& bones, const char* name)
{
    if (!name || !*name)
        return -1;
    for (size_t i = 0; i < bones.size(); ++i)
        if (strcasecmp(bones[i].c_str(), name) == 0)
            return int32_t(i);
    return -1;
}

// The carrier's ragdoll bone: its own name's (exact), else its nearest
// ancestor's that names one.
int32_t InstRagdollBone(const std::vector<std::string>& bones, const m3dOBJECT& carrier, bool& exact)
{
    exact = false;
    int32_t bone = InstBoneNamed(bones, carrier.GetName());
    if (bone >= 0) {
        exact = true;
        return bone;
    }
    for (const m3dOBJECT* a = carrier.parent; a && bone < 0; a = a->parent)
        bone = InstBoneNamed(bones, a->GetName());
    return bone;
}

// The visual object of a collision object named "NAME_cdt...": the object
// named NAME; without "_cdt" none (-1). False when NAME names no object.
bool InstVisualObject(m3dOBJECT* root, const char* name, int16_t& visual)
{
    visual = -1;
    const char* last = nullptr;
    for (const char* at = std::strstr(name, "_cdt"); at; at = std::strstr(at + 1, "_cdt"))
        last = at;
    if (!last)
        return true;
    const std::string base(name, size_t(last - name));
    const m3dOBJECT* found = base.empty() ? nullptr : m3dOBJECT::FindByName(root, base.c_str());
    if (!found)
        return false;
    visual = found->nodeIndex;
    return true;
}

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

// Shows (or hides) the part named name and its subtree; an empty name or
// one that names no object changes nothing.
void InstShowPart(objINSTANCE* instance, const char* name, bool show)
{
    m3dOBJECT* part = instance && name && *name ? m3dOBJECT::FindByName(instance->GetRootObject(), name) : nullptr;
    if (part)
        instCONSTR_MGR::SetSubtreeHidden(part, !show, nullptr, 0,
                                         instCONSTR_MGR::Get().FindInstanceModelData(instance));
}

// Every node with geometry of the instance takes the colour (SetColor
// passes over the others).
void InstSetColour(objINSTANCE* instance, uint32_t colour)
{
    if (!instance)
        return;
    m3dOBJECT::Walk(instance->GetRootObject(), [colour](m3dOBJECT* node) {
        node->SetColor(colour, 0);
        return true;
    });
}

void InstShowSkinPart(propINST_CONSTRUCTOR& property, int count, dsDATA* arguments)
{
    if (!InstHasArguments(count, 2))
        return;
    objINSTANCE* instance = property.GetInstance();
    InstShowPart(instance, iaArgString(count, arguments, 0).CStr(), iaArgBool(count, arguments, 1, false));
    instRefreshParts(instance);
}

void InstSetSkinColor(propINST_CONSTRUCTOR& property, int count, dsDATA* arguments)
{
    if (InstHasArguments(count, 1))
        InstSetColour(property.GetInstance(), uint32_t(iaArgInt(count, arguments, 0)));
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

// Kind flag m3dOBJ_ANIMATED up from the object, to the first that has it.
void InstValidateUp(m3dOBJECT* object)
{
    for (; object && !(object->flags & kInstValidateAnim); object = object->parent)
        object->flags |= kInstValidateAnim;
}

// The property tree of the constructor's owner; null without an owner.
propBASE* InstOwnerTree(const propINST_CONSTRUCTOR& property)
{
    iaIACTOR* owner = property.GetOwner();
    return owner ? owner->GetContainer() : nullptr;
}

// Whether the tree holds a property of the class (or of one derived from
// it); false when the class is not registered.
bool InstHasClass(propBASE* root, const char* className)
{
    BRAND_KIND* brand = propGetBrand();
    const BRAND_ENTRY* entry = brand ? brand->FindDesc(className) : nullptr;
    const auto* prototype = entry ? dynamic_cast<const propDESC*>(entry->prototype.Get()) : nullptr;
    return prototype && propFindByMask(root, prototype->GetClassMask()) != nullptr;
}

void InstClearModelData(void*, const gsLEVEL_HOOK_ARGS&) { instCONSTR_MGR::Get().ClearModelData(); }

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

const instSPECIAL_MESH_ENTRY* propINST_CONSTRUCTOR_DESC::FindSpecialMeshEntry(int16_t meshObject) const
{
    const auto at =
        std::lower_bound(m_specialMeshes.begin(), m_specialMeshes.end(), meshObject,
                         [](const instSPECIAL_MESH_ENTRY& entry, int16_t index) { return entry.meshObject < index; });
    return at != m_specialMeshes.end() && at->meshObject == meshObject ? &*at : nullptr;
}

const cdtSPECIAL_MESH* propINST_CONSTRUCTOR_DESC::FindSpecialMesh(int16_t meshObject) const
{
    const instSPECIAL_MESH_ENTRY* entry = FindSpecialMeshEntry(meshObject);
    return entry ? entry->record.get() : nullptr;
}

void propINST_CONSTRUCTOR_DESC::PrepareTemplateOnce(const objTEMPLATE& tpl)
{
    for (const dsSTRING& name : m_preparedTemplates)
        if (name == tpl.name)
            return;
    m_preparedTemplates.push_back(tpl.name);
    PrepareTemplate(tpl);
}

void propINST_CONSTRUCTOR_DESC::PrepareTemplate(const objTEMPLATE& tpl)
{
    instCONSTR_MGR::Get().PrepareModel(tpl);
    std::vector<std::string> bones;
    physSYSTEM* system = physGetSystem();
    const physRAGDOLL_DESC* ragdoll =
        system && !m_nameRag.IsEmpty() ? system->GetRagdollDesc(m_nameRag.CStr()) : nullptr;
    if (ragdoll && ragdoll->kit)
        for (const physASSET_BONE& bone : ragdoll->kit->ragdoll.bones)
            bones.push_back(bone.name);
    FillSpecialMeshes(tpl, bones);
    m3dOBJECT::Walk(tpl.root, [this](m3dOBJECT* object) {
        if (!object->properties.IsEmpty() && objPROP_TEXT(object->properties).SelectBlock("force_validate_anim", false))
            m_alwaysValidate.Push(object->nodeIndex);
        return true;
    });
}

bool propINST_CONSTRUCTOR_DESC::GetExcludedBones(std::vector<bool>& mask, const objTEMPLATE& model) const
{
    const instMODEL_DATA* data = instCONSTR_MGR::Get().FindModelData(model);
    if (!data)
        return false;
    bool any = false;
    const auto set = [&](const dsVECTOR<uint16_t>& bones) {
        for (uint16_t bone : bones) {
            if (mask.size() <= bone)
                mask.resize(size_t(bone) + 1, false);
            mask[bone] = true;
            any = true;
        }
    };
    const uint8_t facial = m_typeFacial;
    if (facial == instFACIAL_LIPSYNC || facial == instFACIAL_LIPSYNC_BLINK || facial == instFACIAL_OFF)
        set(data->emotionBones);
    if (facial == instFACIAL_LIPSYNC || facial == instFACIAL_OFF)
        set(data->blinkBones);
    if (facial == instFACIAL_OFF)
        set(data->facialBones);
    set(data->deformingMeshes);
    if (m_removeFingers)
        set(data->fingerBones);
    return any;
}

void propINST_CONSTRUCTOR_DESC::FillSpecialMeshes(const objTEMPLATE& tpl, const std::vector<std::string>& ragdollBones)
{
    m3dOBJECT::Walk(tpl.root, [&](m3dOBJECT* object) {
        objPROP_TEXT text(object->properties);
        if (!object->geom || !text.SelectBlock("cdt_special_mesh", false))
            return true;
        const m3dOBJECT* carrier = object->parent;
        while (carrier && carrier->geom)
            carrier = carrier->parent;
        int16_t visual = -1;
        if (!carrier || !InstVisualObject(tpl.root, object->GetName(), visual))
            return true;
        dsSTRING name, material;
        text.GetString("name", name);
        text.GetString("material", material);
        if (material.IsEmpty() && text.SelectBlock("end_effect_type", false))
            text.GetString("type", material);
        bool exact = false;
        const int32_t bone = InstRagdollBone(ragdollBones, *carrier, exact);
        auto record = std::make_shared<cdtSPECIAL_MESH>();
        if (!record->Init(tpl, *object, carrier->nodeIndex, bone, exact, dsSTRID(name), material.CStr()))
            return true;
        const auto at = std::lower_bound(
            m_specialMeshes.begin(), m_specialMeshes.end(), object->nodeIndex,
            [](const instSPECIAL_MESH_ENTRY& entry, int16_t index) { return entry.meshObject < index; });
        // The first record of an index stays.
        if (at == m_specialMeshes.end() || at->meshObject != object->nodeIndex)
            m_specialMeshes.insert(at, instSPECIAL_MESH_ENTRY{object->nodeIndex, std::move(record), visual});
        return true;
    });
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

objINSTANCE* propINST_CONSTRUCTOR::GetInstance() const { return entInstanceOf(GetOwner()); }

bool propINST_CONSTRUCTOR::Init()
{
    if (!propENT::Init())
        return false;
    objINSTANCE* instance = GetInstance();
    const propINST_CONSTRUCTOR_DESC* desc = Desc();
    if (!instance || !desc)
        return true;
    if (auto* own = dynamic_cast<propINST_CONSTRUCTOR_DESC*>(GetDesc()); own && instance->GetTemplateRef())
        own->PrepareTemplateOnce(*instance->GetTemplateRef());
    dsVECTOR<int16_t> list;
    propBASE* root = desc->IsDynamicSkin() && plrTEAM_APPEARANCE::IsVersusMatch() ? InstOwnerTree(*this) : nullptr;
    if (root && InstHasClass(root, "prop_sync_server")) {
        // The local player: the user's team look.
        dsVECTOR<dsSTRING> names;
        plrTEAM_APPEARANCE::GetTeamPartNames(names);
        ShowOnly(names, list);
        int32_t colour = 0;
        if (plrTEAM_APPEARANCE::GetTeamColor(colour))
            InstSetColour(instance, uint32_t(colour));
    } else if (root && InstHasClass(root, "prop_sync_base")) {
        // A replicated player: what its machine announced.
        ShowOnly(plrTEAM_APPEARANCE::GetReceivedPartNames(), list);
    } else {
        instCONSTR_MGR::Get().ApplyPreset(desc->GetPresetName().CStr(), instance, list, desc->IsRemoveObj());
    }
    CollisionStep(list);
    return true;
}

void propINST_CONSTRUCTOR::ShowOnly(const dsVECTOR<dsSTRING>& names, dsVECTOR<int16_t>& list)
{
    objINSTANCE* instance = GetInstance();
    if (!instance)
        return;
    instCONSTR_MGR::Get().HideAll(instance);
    // A list cannot name more parts than the model has objects: the rest of
    // a longer one (a peer's bad record) is left out.
    int32_t count = names.Count();
    if (count > instance->GetObjectCount()) {
        osLogOutput("inst_constructor: %d part names for the %d objects of \"%s\"; the rest are left out", count,
                    instance->GetObjectCount(), instance->GetName().CStr());
        count = instance->GetObjectCount();
    }
    for (int32_t i = 0; i < count; ++i)
        InstShowPart(instance, names[i].CStr(), true);
    instRefreshParts(instance);
    instCollectCollisionObjects(instance, nullptr, 0, list);
}

void propINST_CONSTRUCTOR::CollisionStep(const dsVECTOR<int16_t>& list)
{
    objINSTANCE* instance = GetInstance();
    const propINST_CONSTRUCTOR_DESC* desc = Desc();
    if (!instance || !desc)
        return;
    // Each always-validated object and its parents, up to the first that
    // has the flag already.
    for (int16_t index : desc->GetAlwaysValidate())
        InstValidateUp(instance->GetObject(index));
    if (!physGetRagdoll(instance) && !desc->GetNameRag().IsEmpty())
        if (physSYSTEM* system = physGetSystem()) {
            system->CreateRagdoll(desc->GetNameRag().CStr(), instance);
            if (physRAGDOLL_BASE* made = physGetRagdoll(instance))
                physCMD::SubmitToTarget(made, new INST_RAGDOLL_ENTRY_CMD());
        }
    if (desc->GetCdtSkeletonType() == instSKELETON_OFF)
        return;
    auto set = std::make_unique<cdtBOX_SET>();
    for (int16_t index : list)
        if (const instSPECIAL_MESH_ENTRY* entry = desc->FindSpecialMeshEntry(index))
            set->Add(entry->record);
    if (set->Count() == 0)
        return;
    set->SetBoxesOnly(desc->GetCdtSkeletonType() == instSKELETON_ONLY_OBB);
    // The listed objects and their parents follow the animation.
    for (int16_t index : list)
        InstValidateUp(instance->GetObject(index));
    cdtBOX_SET::Attach(instance, std::move(set));
    // The set stands for the collision meshes: the instance's copies go.
    {
        instDELETION deletion(instance);
        for (const instSPECIAL_MESH_ENTRY& entry : desc->GetSpecialMeshes())
            deletion.Delete(instance->GetObject(entry.meshObject));
    }
    instRefreshParts(instance);
}

void propINST_CONSTRUCTOR::Term()
{
    objINSTANCE* instance = GetInstance();
    cdtBOX_SET::Release(instance);
    const propINST_CONSTRUCTOR_DESC* desc = Desc();
    physRAGDOLL_BASE* ragdoll = instance ? physGetRagdoll(instance) : nullptr;
    if (ragdoll && desc && !desc->GetNameRag().IsEmpty()) {
        InstReportRelease(*instance, *ragdoll);
        physSetRagdoll(instance, nullptr);
        physDEFERRED_RELEASE::Release(ragdoll);
    }
    propENT::Term();
}

// --- the searches ----------------------------------------------------------------------

void instCollectCollisionObjects(objINSTANCE* instance, const uint8_t* marks, int32_t markCount,
                                 dsVECTOR<int16_t>& list)
{
    entENTITY* entity = instance ? instance->GetEntity() : nullptr;
    auto* property = entity ? dynamic_cast<propINST_CONSTRUCTOR*>(
                                  propFindByMask(entity->GetContainer(), propINST_CONSTRUCTOR_DESC::s_classMask))
                            : nullptr;
    const propINST_CONSTRUCTOR_DESC* desc = property ? property->Desc() : nullptr;
    if (!desc)
        return;
    std::vector<bool> listed(size_t(instance->GetObjectCount()), false);
    for (const instSPECIAL_MESH_ENTRY& entry : desc->GetSpecialMeshes()) {
        const int16_t index = entry.meshObject;
        if (index < 0 || index >= instance->GetObjectCount() || !instance->GetObject(index) || listed[size_t(index)])
            continue;
        if (entry.visualObject != -1) {
            const m3dOBJECT* visual = instance->GetObject(entry.visualObject);
            if (!visual || (visual->hideFlags & kInstHiddenFlags))
                continue;
            if (marks && (entry.visualObject >= markCount || !marks[entry.visualObject]))
                continue;
        }
        listed[size_t(index)] = true;
        list.Push(index);
    }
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
    gsAddLevelHook(gsLEVEL_HOOK_MODEL_DATA_CLEAR, &InstClearModelData, nullptr);
    return true;
}
