#include "engine/ai/gs_sparser_sys.h"

#include <algorithm>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ai/ai_registration.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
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

// A radius below 0 other than -1 (no radius) would count every object as
// unseen, or count a near radius by its square: it reads as no radius, said
// once with the class.
void NoRadiusWhenNegative(float& radius, const char* key, dsSTRID className)
{
    if (radius >= 0.0f || radius == -1.0f)
        return;
    osDebugPrint(dsStrFormat("sparser_sys: %s: \"%s\" %g is negative, read as no radius\n", className.GetStr(), key,
                             double(radius))
                     .CStr());
    radius = -1.0f;
}

// The class named `name` is `ancestor` or derives from it.
bool ClassIsKindOf(const char* name, const char* ancestor) { return AncestorDistance(name, ancestor) >= 0; }

// How a rule's entities leave: the first "prop_syncable_entity" of the
// class's prototype decides (none, or one made no property of: locally).
int32_t RemovalModeOf(dsSTRID className)
{
    BRAND_KIND* brand = iaGetActorBrand();
    BRAND_ENTRY* entry = brand && !className.IsEmpty() ? brand->FindDesc(className.GetStr()) : nullptr;
    if (!entry || !ClassIsKindOf(className.GetStr(), "iactor"))
        return gsSPARSER_RULE::REMOVE_LOCAL;
    // Its properties are known once the class is parsed.
    brand->ParseDescTree(entry);
    const auto* desc = dynamic_cast<const iactor*>(entry->prototype.Get());
    const propCONTAINER_DESC* container = desc ? desc->GetContainerDesc() : nullptr;
    if (!container)
        return gsSPARSER_RULE::REMOVE_LOCAL;
    const dsCLASS_MASK& syncable = propGetKindMask(propKIND_SYNCABLE_ENTITY);
    for (const auto* children : {&container->GetPlainChildren(), &container->GetNamedChildren()})
        for (const dsREF_PTR<propDESC>& child : *children) {
            if (!child || !child->GetClassMask().Includes(syncable))
                continue;
            if (child->IsNoCreate())
                return gsSPARSER_RULE::REMOVE_LOCAL;
            return child->IsNetworkManaged() ? gsSPARSER_RULE::REMOVE_WORLD_SYNC : gsSPARSER_RULE::REMOVE_BY_HOST;
        }
    return gsSPARSER_RULE::REMOVE_LOCAL;
}

// The entry's score for the camera: -1 when unseen by it (beyond the
// visibility radius, or outside its view with the camera test on).
float Score(const gsSPARSER_ITEM& item, const gsSPARSER_RULE_PARAMS& params, const m3dCAMERA& camera, float now)
{
    float base = (now - item.timeAdded) * 0.2f + float(item.priority) * 10.0f;
    m3dV centre{0.0f, 0.0f, 0.0f};
    if (objINSTANCE* instance = entInstanceOf(item.entity.Get()))
        instance->GetCenter(centre);
    const float d = (camera.GetPosition() - centre).Length();
    if (params.radVisibility != -1.0f) {
        if (d > params.radVisibility)
            return -1.0f;
        base += d - params.radVisibility;
    }
    if (params.isCamera && camera.GetFrustum().IsPointOutside(centre))
        return -1.0f;
    return base;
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
        ReadRules(loader->LoadPakRecord("sparser_sys.ps", "", ""));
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
            NoRadiusWhenNegative(params.radVisibility, "radVisibility", params.className);
            NoRadiusWhenNegative(params.radObjMaxNear, "radObjMaxNear", params.className);
        }
        rules.Insert(0, params);
    }
}

bool gsSPARSER_DESC::RegisterScriptMethods()
{
    if (!iactor::RegisterScriptMethods())
        return false;
    // A class of the description's own: the one it shares with "iactor"
    // is built already.
    if (!BeginOwnBinding(m_methodsBound, true))
        return true;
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
            rule.removalMode = RemovalModeOf(params.className);
            m_rules.Insert(int32_t(at - m_rules.begin()), rule);
        }
    }
    BuildClassIndex();
    return iaIACTOR::LevelStart();
}

void gsSPARSER_SYS::BuildClassIndex()
{
    m_classIndex.Clear();
    BRAND_KIND* brand = iaGetActorBrand();
    auto registered = [brand](dsSTRID name) { return brand && !name.IsEmpty() && brand->FindDesc(name.GetStr()); };
    for (int32_t j = 0; j < m_rules.Count(); ++j) {
        const dsSTRID nj = m_rules[j].key;
        int32_t depth = 0;
        for (CLASS_ENTRY& k : m_classIndex) {
            const dsSTRID nk = m_rules[k.rule].key;
            if (registered(nj) && ClassIsKindOf(nj.GetStr(), nk.GetStr()))
                depth = k.depth + 1;
            else if (registered(nk) && ClassIsKindOf(nk.GetStr(), nj.GetStr()))
                ++k.depth;
        }
        int32_t at = 0;
        while (at < m_classIndex.Count() && m_classIndex[at].depth < depth)
            ++at;
        m_classIndex.Insert(at, CLASS_ENTRY{j, depth});
    }
}

void gsSPARSER_SYS::LevelEnd()
{
    m_classIndex.Clear();
    m_rules.Clear();
    iaIACTOR::LevelEnd();
}

gsSPARSER_RULE* gsSPARSER_SYS::FindKey(dsSTRID key)
{
    if (key.IsEmpty())
        return nullptr;
    const auto at = std::lower_bound(m_rules.begin(), m_rules.end(), key, [](const gsSPARSER_RULE& rule, dsSTRID k) {
        return uintptr_t(rule.key.GetStr()) < uintptr_t(k.GetStr());
    });
    return at != m_rules.end() && at->key == key ? &*at : nullptr;
}

gsSPARSER_RULE* gsSPARSER_SYS::FindNearestAncestor(const char* className)
{
    // The deepest entries last: searched from the end.
    for (int32_t i = m_classIndex.Count() - 1; i >= 0; --i) {
        gsSPARSER_RULE& rule = m_rules[m_classIndex[i].rule];
        if (!rule.key.IsEmpty() && ClassIsKindOf(className, rule.key.GetStr()))
            return &rule;
    }
    return nullptr;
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

void gsSPARSER_SYS::MakeRoom(gsSPARSER_RULE& rule)
{
    const int32_t cameras = gsGetCameraCount();
    const float now = gsFRAME_STATE::GetGameTime();
    gsSPARSER_ITEM* best = nullptr;
    float bestAverage = 0.0f;
    int32_t marked = 0;
    for (gsSPARSER_ITEM& item : rule.objects) {
        if (item.removed) {
            ++marked;
            continue;
        }
        if (cameras == 0) {
            Remove(rule, item);
            return;
        }
        float sum = 0.0f;
        bool unseen = true;
        for (int32_t c = 0; c < cameras; ++c) {
            const float score = Score(item, rule.params, *gsGetCamera(c), now);
            unseen = unseen && score == -1.0f;
            sum += score;
        }
        if (unseen) {
            Remove(rule, item);
            return;
        }
        const float average = sum / float(cameras);
        if (!best || average > bestAverage) {
            best = &item;
            bestAverage = average;
        }
    }
    if (best && rule.objects.Count() - marked >= rule.params.objMaxNum)
        Remove(rule, *best);
}

void gsSPARSER_SYS::Remove(gsSPARSER_RULE& rule, gsSPARSER_ITEM& item)
{
    entENTITY* entity = item.entity.Get();
    if (!entity)
        return;
    if (rule.removalMode == gsSPARSER_RULE::REMOVE_BY_HOST) {
        const propSYNCABLE_ENTITY* syncable = mpFindSyncableEntity(entity);
        if (!syncable || !syncable->IsHostedHere())
            return;
    } else if (rule.removalMode == gsSPARSER_RULE::REMOVE_WORLD_SYNC) {
        // Every machine destroys it once the world synchronisation says so;
        // the entry leaves the list when the entity is gone.
        const int32_t netId = mpGetEntityNetId(entity);
        if (mpENTITY_MAP::Get().IsHost() && netId != mpENTITY_ID_NONE && mpFindSyncableEntity(entity))
            mpENTITY_MAP::Get().DestroyEntity(netId);
        return;
    }
    item.removed = true;
    iaMANAGER::Get().RemoveObject(entity, this);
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
        // No radius (negative): nothing lies inside it.
        if (radius >= 0.0f && (position - point).LengthSq() < radius * radius)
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
