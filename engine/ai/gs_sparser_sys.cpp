#include "engine/ai/gs_sparser_sys.h"

#include <algorithm>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_registration.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The entity flag a tracked entity carries.
constexpr uint32_t kTrackedFlag = 0x200;
constexpr int32_t kSparserPriority = 70;

// The class named `name` or one of its ancestors is `ancestor`; the
// distance up the chain (0: itself), or -1.
int32_t AncestorDistance(const char* name, const char* ancestor)
{
    BRAND_KIND* brand = iaGetActorBrand();
    const BRAND_ENTRY* entry = brand && name ? brand->FindDesc(name) : nullptr;
    for (int32_t depth = 0; entry && depth < brandMAX_CHAIN; ++depth, entry = entry->parent)
        if (entry->name == ancestor)
            return depth;
    return -1;
}

const char* ClassNameOf(const entENTITY* entity)
{
    const dscDESC* desc = entity ? entity->GetDesc() : nullptr;
    const BRAND_ENTRY* entry = desc ? desc->GetEntry() : nullptr;
    return entry ? entry->name.CStr() : nullptr;
}

void NativeAddObject(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    auto* system = owner ? dynamic_cast<gsSPARSER_SYS*>(static_cast<iaIACTOR*>(owner)) : nullptr;
    if (!system || count < 2 || !arguments)
        return;
    const sslOBJ_REF object = dsDataToSslRef(arguments[0]);
    void* native = object ? object.GetNative() : nullptr;
    auto* entity = native ? dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(native)) : nullptr;
    system->AddObject(entity, arguments[1].AsInt());
}

void NativeCreateSparserSys(int, dsDATA*, sslOBJ_REF, dsDATA*, sslOBJ_REF) { gsSPARSER_SYS::Create(); }

}   // namespace

// --- gsSPARSER_DESC ------------------------------------------------------------------------

dsCLASS_MASK gsSPARSER_DESC::s_classMask;

void gsSPARSER_DESC::GetClassMask(dsCLASS_MASK& out) const { out = s_classMask; }

void gsSPARSER_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    iactor::DeclareFields(section, context);
    if (psLOADER* loader = psLOADER::Get())
        ReadRules(loader->LoadPakRecord("sparser_sys", "", ""));
}

void gsSPARSER_DESC::ReadRules(const psSECTION& record)
{
    const psSECTION classes = record.GetSectionDef("classes");
    for (int i = 0; i < classes.Count(); ++i) {
        gsSPARSER_RULE_PARAMS params;
        psSECTION rule;
        if (psDataToSection(classes.GetValueAt(i), rule)) {
            rule.GetInt("objMaxNum", params.objMaxNum);
            rule.GetFloat("radVisibility", params.radVisibility);
            rule.GetInt("objMaxNear", params.objMaxNear);
            rule.GetFloat("radObjMaxNear", params.radObjMaxNear);
            params.isCamera = rule.GetBoolDef("isCamera", params.isCamera) != 0;
            params.className = classes.GetKeyName(i);
        }
        rules.Insert(0, params);
    }
}

bool gsSPARSER_DESC::RegisterScriptMethods()
{
    if (!iactor::RegisterScriptMethods())
        return false;
    if (m_methodsBound)
        return true;
    m_methodsBound = true;
    const sslCLASS_REF cls = GetClass();
    return !cls.IsNull() &&
           cls.AddCbFunc("AddObject(obj : object, piority : int = 0)", &NativeAddObject, "sparser_sys", nullptr).IsOk();
}

// --- gsSPARSER_SYS -------------------------------------------------------------------------

gsSPARSER_SYS* gsSPARSER_SYS::s_instance = nullptr;

gsSPARSER_SYS::~gsSPARSER_SYS()
{
    if (s_instance == this)
        s_instance = nullptr;
}

gsSPARSER_SYS* gsSPARSER_SYS::Create()
{
    if (gsSPARSER_SYS* old = s_instance) {
        s_instance = nullptr;
        iaMANAGER::Get().RemoveObject(old, nullptr);
    }
    auto* system = dynamic_cast<gsSPARSER_SYS*>(iaCreateActorByClass("sparser_sys"));
    if (!system)
        return nullptr;
    system->SetName(dsSTRING("sparserSys"));
    system->SetUpdatePriority(kSparserPriority);
    s_instance = system;
    if (!iaMANAGER::Get().StartObject(system, 0)) {
        s_instance = nullptr;
        delete system;
        return nullptr;
    }
    return system;
}

bool gsSPARSER_SYS::LevelStart()
{
    m_rules.Clear();
    const auto* desc = dynamic_cast<const gsSPARSER_DESC*>(GetClassDesc());
    if (desc) {
        for (const gsSPARSER_RULE_PARAMS& params : desc->rules) {
            // Sorted by the identity of the interned name; of two equal
            // keys the first kept is the later one of the section.
            const auto at = std::lower_bound(m_rules.begin(), m_rules.end(), params.className,
                                             [](const gsSPARSER_RULE& rule, dsSTRID key) {
                                                 return uintptr_t(rule.key.GetStr()) < uintptr_t(key.GetStr());
                                             });
            if (at != m_rules.end() && at->key == params.className)
                continue;
            gsSPARSER_RULE rule;
            rule.key = params.className;
            rule.params = params;
            m_rules.Insert(int32_t(at - m_rules.begin()), rule);
        }
    }
    return iaIACTOR::LevelStart();
}

void gsSPARSER_SYS::LevelEnd()
{
    m_rules.Clear();
    iaIACTOR::LevelEnd();
}

gsSPARSER_RULE* gsSPARSER_SYS::FindKey(dsSTRID key)
{
    if (key.IsEmpty())
        return nullptr;
    for (gsSPARSER_RULE& rule : m_rules)
        if (rule.key == key)
            return &rule;
    return nullptr;
}

gsSPARSER_RULE* gsSPARSER_SYS::FindNearestAncestor(const char* className)
{
    gsSPARSER_RULE* nearest = nullptr;
    int32_t best = -1;
    for (gsSPARSER_RULE& rule : m_rules) {
        const int32_t distance = rule.key.IsEmpty() ? -1 : AncestorDistance(className, rule.key.GetStr());
        if (distance >= 0 && (best < 0 || distance < best)) {
            best = distance;
            nearest = &rule;
        }
    }
    return nearest;
}

gsSPARSER_RULE* gsSPARSER_SYS::FindRule(const entENTITY* entity)
{
    if (!entity)
        return nullptr;
    if (objINSTANCE* instance = entity->GetInstance())
        if (gsSPARSER_RULE* rule = FindKey(dsSTRID(instance->GetTemplateName().CStr(), true)))
            return rule;
    return FindNearestAncestor(ClassNameOf(entity));
}

gsSPARSER_RULE* gsSPARSER_SYS::FindClassRule(dsSTRID className)
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (className.IsEmpty() || !brand || !brand->FindDesc(className.GetStr()))
        return nullptr;
    if (gsSPARSER_RULE* rule = FindKey(className))
        return rule;
    return FindNearestAncestor(className.GetStr());
}

void gsSPARSER_SYS::AddObject(entENTITY* entity, int32_t priority)
{
    gsSPARSER_RULE* rule = FindRule(entity);
    if (!rule)
        return;
    dsVECTOR<gsSPARSER_ITEM>& objects = rule->objects;
    for (int i = objects.Count() - 1; i >= 0; --i)
        if (!objects[i].entity.Get())
            objects.Erase(i);
    if (rule->params.objMaxNum >= 0 && objects.Count() + 1 > rule->params.objMaxNum)
        MakeRoom(*rule);
    entity->SetEntityFlags(kTrackedFlag);
    gsSPARSER_ITEM item;
    item.entity.Set(entity);
    item.timeAdded = gsFRAME_STATE::GetGameTime();
    item.priority = priority;
    objects.Push(item);
}

TVX_STAND_IN("gsSPARSER_SYS::MakeRoom",
             "removes the tracked object least useful to the players (unseen by every camera, else by age, priority "
             "and distance), through its host or the world synchronisation for synchronised classes: the oldest "
             "goes, removed here");
void gsSPARSER_SYS::MakeRoom(gsSPARSER_RULE& rule)
{
    for (gsSPARSER_ITEM& item : rule.objects) {
        if (item.removed)
            continue;
        item.removed = true;
        if (entENTITY* entity = item.entity.Get())
            iaMANAGER::Get().RemoveObject(entity, this);
        return;
    }
}

bool gsSPARSER_SYS::MayAddNear(dsSTRID className, const m3dV& point)
{
    gsSPARSER_RULE* rule = FindClassRule(className);
    if (!rule || rule->params.objMaxNear == -1)
        return true;
    const float radius = rule->params.radObjMaxNear;
    int32_t near = 0;
    dsVECTOR<gsSPARSER_ITEM>& objects = rule->objects;
    for (int i = objects.Count() - 1; i >= 0; --i) {
        entENTITY* entity = objects[i].entity.Get();
        if (!entity) {
            objects.Erase(i);
            continue;
        }
        m3dV position{0.0f, 0.0f, 0.0f};
        if (objINSTANCE* instance = entity->GetInstance())
            instance->GetPos(position);
        if ((position - point).LengthSq() < radius * radius)
            ++near;
    }
    return near <= rule->params.objMaxNear;
}

// --- registration --------------------------------------------------------------------------

bool sparserRegister()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("iactor"))
        return false;
    if (!brand->FindDesc("sparser_sys"))
        BrandRegisterKindClass(brand, "sparser_sys", "iactor", &BrandCreateDesc<gsSPARSER_DESC>,
                               &BrandCopyDesc<gsSPARSER_DESC>, &iaCreateActorObject<gsSPARSER_SYS>,
                               gsSPARSER_DESC::s_classMask, &iactor::ClassMask());
    if (sslSystem* system = sslGetSystem())
        system->GetGlobalObject().GetClass().AddCbFuncEx("CreateSparserSys ()", &NativeCreateSparserSys, nullptr,
                                                         nullptr);
    return brand->FindDesc("sparser_sys") != nullptr;
}
