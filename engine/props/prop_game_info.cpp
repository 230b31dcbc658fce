/*
 * Gives an entity its gameplay identity: a team, sizes and marks read from the description, plus
 * highlighting and target filters. Script calls find the property through the kind's class mask
 * and pass their arguments to its methods. Init and OnLevelStarted both take the team from the
 * description, while most other fixed values are read from the description on each request. The
 * filters look the property up again from whatever instance a search hits, so they see the current
 * state of the colouring switch.
 */
#include "engine/props/prop_game_info.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/gs_highlight.h"
#include "engine/attack/prop_fireable.h"
#include "engine/col/cdt_filter.h"
#include "engine/colactor/cdt_flag_property.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"

namespace {

template <bool OWNER_TREE>
propGAME_INFO* GameInfoTarget(const sslOBJ_REF& self)
{
    return propNativeTarget<propGAME_INFO, OWNER_TREE>(self, propGetKindMask(propKIND_GAME_INFO));
}

template <bool OWNER_TREE>
void HighlightNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    propGAME_INFO* info = GameInfoTarget<OWNER_TREE>(self);
    if (!info || count < 3 || !arguments)
        return;
    // The local keeps the text alive while Highlight uses the pointer into it.
    const dsSTRING obj = arguments[1].AsString();
    info->Highlight(arguments[0].AsBool(), obj.CStr(), arguments[2].AsInt());
}

template <bool OWNER_TREE>
void GetTeamNative(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const propGAME_INFO* info = GameInfoTarget<OWNER_TREE>(self);
    // Script always gets a string: without the property it is empty, as it is for a null team.
    if (result)
        *result = dsDATA::FromString(info ? info->GetTeamText() : dsSTRING());
}

template <bool OWNER_TREE>
void SetTeamIdNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    propGAME_INFO* info = GameInfoTarget<OWNER_TREE>(self);
    if (!info || count < 1 || !arguments)
        return;
    const dsSTRING team = arguments[0].AsString();
    info->SetTeamID(dsSTRID(team.CStr()));
}

template <bool OWNER_TREE>
void EnableCursorColorizeNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    propGAME_INFO* info = GameInfoTarget<OWNER_TREE>(self);
    if (info && count >= 1 && arguments)
        info->EnableCursorColorize(arguments[0].AsBool());
}

void FillGameInfoNatives(sslNATIVE_LIST& list)
{
    sslAddNative(list, &HighlightNative<true>, &HighlightNative<false>, 0,
                 "Highlight(is : bool = true, obj : string = \"\", camera: int = -1)");
    sslAddNative(list, &GetTeamNative<true>, &GetTeamNative<false>, 0, "GetTeam() : string");
    sslAddNative(list, &SetTeamIdNative<true>, &SetTeamIdNative<false>, 0, "SetTeamID(teamID : string)");
    sslAddNative(list, &EnableCursorColorizeNative<true>, &EnableCursorColorizeNative<false>, 0,
                 "EnableCursorColorize(is : bool)");
}

// The list is constant-initialised with just the address of its fill function, so it does not
// depend on the order in which static objects are constructed.
constinit sslNATIVE_LIST gGameInfoNatives{&FillGameInfoNatives};

// The two 32-bit type masks of a filter as its one 64-bit mask.
constexpr uint64_t TypeMasks(uint32_t first, uint32_t second) { return uint64_t(second) << 32 | first; }

// Cursor colouring: entities marked for it, or switched on, and alive.
class COLORIZE_FILTER final : public cdtFILTER {
public:
    // The second mask lands in the high half: 0x4000FBE and 0xC0 combine to 0xC004000FBE.
    explicit COLORIZE_FILTER(objINSTANCE* ignored) : cdtFILTER(0x10, 0x194, TypeMasks(0x4000FBE, 0xC0), ignored) {}
    bool AcceptInstance(objINSTANCE* instance) override
    {
        entENTITY* entity = instance ? instance->GetEntity() : nullptr;
        const propGAME_INFO* info = propFindGameInfoProperty(entity);
        if (!info)
            return false;
        const propGAME_INFO_DESC* desc = info->GameInfoDesc();
        // Either the description's fixed mark or the property's run-time switch is enough; an
        // entity with neither is refused.
        if (!(desc && desc->isCursorColorizeTarget) && !info->IsCursorColorizeOn())
            return false;
        const auto* health = dynamic_cast<const propFIREABLE*>(propFindFireable(entity->GetContainer()));
        // Only a fireable property that reports death refuses the entity; one without such a
        // property counts as alive.
        if (health && health->IsDead())
            return false;
        // The base class has the last word, so its own conditions still apply to an entity that
        // passed the tests above.
        return cdtFILTER::AcceptInstance(instance);
    }
};

// Target searches see through energy shields.
class SHIELD_FILTER final : public cdtFILTER {
public:
    explicit SHIELD_FILTER(objINSTANCE* ignored) : cdtFILTER(0x102, 0xFFFF9777u, TypeMasks(0x20, 0), ignored) {}
    bool AcceptInstance(objINSTANCE* instance) override
    {
        static const dsSTRID kShield("cdt_fl_spec_shield");
        if (entENTITY* entity = instance ? instance->GetEntity() : nullptr) {
            // The test only excludes: an entity without a flag property, or without this flag,
            // goes on to the base test.
            if (const cdtFLAG_PROPERTY* flags = cdtFindFlagProperty(entity); flags && flags->HasFlag(kShield))
                return false;
        }
        return cdtFILTER::AcceptInstance(instance);
    }
};

objINSTANCE* InstanceOf(const iaIACTOR* owner)
{
    const auto* entity = dynamic_cast<const entENTITY*>(owner);
    // A null owner and an actor that is not an entity both end as null here, which callers must
    // check.
    return entity ? entity->GetInstance() : nullptr;
}

}   // namespace

// Registration, this answer and the script lookup all use the same mask object; they have to
// agree, or script calls would not find the property.
const dsCLASS_MASK& propGAME_INFO_DESC::GetClassMask() const { return propGetKindMask(propKIND_GAME_INFO); }

sslNATIVE_LIST& propGAME_INFO_DESC::Natives() const { return gGameInfoNatives; }

void propGAME_INFO_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propSYNCABLE_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    // Interned as it is read: the team file names the teams it registers
    // by looking their ids up.
    if (dsSTRING text; section.GetString("teamID", text))
        team.Set(dsSTRID(text.CStr()));
    section.GetFloat("height", height);
    section.GetFloat("minHeightFlesh", minHeightFlesh);
    isCursorColorizeTarget = section.GetBoolDef("isCursorColorizeTarget", isCursorColorizeTarget) != 0;
    isAimAssistTarget = section.GetBoolDef("isAimAssistTarget", isAimAssistTarget) != 0;
    section.GetString("killerType", killerType);
    isForceColorizeInvulnerable = section.GetBoolDef("isForceColorizeInvulnerable", isForceColorizeInvulnerable) != 0;
}

uint32_t propHighlightSelector(int32_t camera)
{
    if (camera == 0)
        return 1;
    // Any other camera, including the script default of -1, gives 0.
    return camera == 1 ? 2 : 0;
}

bool propGAME_INFO::Init()
{
    if (const propGAME_INFO_DESC* desc = GameInfoDesc())
        m_team = desc->team;
    return propSYNCABLE::Init();
}

void propGAME_INFO::OnLevelStarted()
{
    propSYNCABLE::OnLevelStarted();
    const propGAME_INFO_DESC* desc = GameInfoDesc();
    if (!desc)
        return;
    // The team is stored here first because SetTeamID may only send it, with the store following
    // when the message arrives. A team set before the level start is replaced by the
    // description's.
    m_team = desc->team;
    SetTeamID(m_team.Get());
}

dsSTRING propGAME_INFO::GetTeamText() const
{
    const dsSTRID team = m_team.Get();
    return team.IsValid() ? dsSTRING(team.GetStr()) : dsSTRING();
}

void propGAME_INFO::Highlight(bool on, const char* obj, int32_t camera)
{
    gsHIGHLIGHT_REGISTRY* registry = gsHIGHLIGHT_REGISTRY::Instance();
    objINSTANCE* instance = InstanceOf(GetOwner());
    if (!registry || !instance)
        return;
    gsHIGHLIGHT_REQUEST request;
    request.mode = 1;
    request.side = propHighlightSelector(camera);
    request.set = on;
    // An empty or null name skips the search, and a name that is not found is then treated the
    // same way as no name.
    m3dOBJECT* named = obj && obj[0] ? m3dOBJECT::FindByName(instance->GetRootObject(), obj) : nullptr;
    // Switching on and off are not symmetric without a named object. For an instance of five
    // objects, on sends five requests, one per object, while off sends a single request for the
    // root.
    if (named || !on) {
        request.object = named ? named : instance->GetRootObject();
        registry->Set(request);
        return;
    }
    for (int32_t i = 0; i < instance->GetObjectCount(); ++i) {
        // The request is reused: mode, side and the on switch stay the same, and only the object
        // changes.
        request.object = instance->GetObject(i);
        registry->Set(request);
    }
}

float propGAME_INFO::GetHeight() const
{
    const propGAME_INFO_DESC* desc = GameInfoDesc();
    // The value comes from the description each time, with 0 when there is none.
    return desc ? desc->height : 0.0f;
}

float propGAME_INFO::GetMinHeightFlesh() const
{
    const propGAME_INFO_DESC* desc = GameInfoDesc();
    return desc ? desc->minHeightFlesh : 0.0f;
}

dsSTRING propGAME_INFO::GetKillerType() const
{
    const propGAME_INFO_DESC* desc = GameInfoDesc();
    return desc ? desc->killerType : dsSTRING();
}

bool propGAME_INFO::GetTargetPoint(m3dV& point, m3dV& direction) const
{
    objINSTANCE* instance = InstanceOf(GetOwner());
    if (!instance)
        return false;
    instance->GetPos(point);
    // The point is raised along y only: a position with y 1.0 gives 1.2. When the method returns
    // false, both outputs are left as they were.
    point.y += 0.2f;
    direction = m3dV{0.0f, 1.0f, 0.0f};
    return true;
}

cdtFILTER* propGAME_INFO::CreateColorizeFilter(objINSTANCE* ignored) const { return new COLORIZE_FILTER(ignored); }

cdtFILTER* propGAME_INFO::CreateShieldFilter(objINSTANCE* ignored) const { return new SHIELD_FILTER(ignored); }

bool propRegisterGameInfo()
{
    BRAND_KIND* brand = propGetBrand();
    // Unlike the distance sensor's registration, a missing registry is a failure here.
    // "prop_syncable" must already be registered, as it is named as the parent below.
    if (!brand || !brand->FindDesc("prop_syncable"))
        return false;
    // A repeated call stops here with success and does not register the class twice.
    if (brand->FindDesc("game_info"))
        return true;
    dsCLASS_MASK& mask = propGetKindMask(propKIND_GAME_INFO);
    return RegisterKindClass<propGAME_INFO_DESC, propGAME_INFO>("game_info", "prop_syncable", brand, mask,
                                                                &propGetKindMask(propKIND_SYNCABLE)) != nullptr;
}

propGAME_INFO* propFindGameInfoProperty(const iaIACTOR* actor)
{
    // The cast gives null when the actor's property is of a class not derived from this one.
    return dynamic_cast<propGAME_INFO*>(propGetGameInfo(actor));
}
