#include "game/fx/dro_cone_checker.h"

#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"

namespace {

// The line of sight from a player to the tip: what blocks a look, the
// owner's own instance aside.
constexpr uint32_t kConeQueryFlags = 2;
constexpr uint32_t kConeGroupMask = 0xFFFF9777u;
constexpr uint64_t kConeTypeMask = (uint64_t{0xC0} << 32) | 0x04000FBFu;
// A corner exactly on the cone's boundary is inside: the rounding of the
// angle and the distance must not push it out.
constexpr float kConeSlack = 1e-4f;

template <bool OWNER_TREE>
void ConeEnableNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    auto* checker = propNativeTarget<droCONE_CHECKER, OWNER_TREE>(self, droCONE_CHECKER_DESC::s_classMask);
    if (checker && count >= 1 && arguments)
        checker->Enable(arguments[0].AsBool());
}

void FillConeNatives(sslNATIVE_LIST& list)
{
    sslAddNative(list, &ConeEnableNative<true>, &ConeEnableNative<false>, 0, "Enable(isEnable : bool)");
    sslAddNative(list, nullptr, nullptr, 0, "OnPlrEnterCone(plr : object)");
}

constinit sslNATIVE_LIST gConeNatives{&FillConeNatives};

// What may block the look: neither the owner's instance nor the player's
// own (the line starts inside the player's body).
class CONE_SIGHT_FILTER final : public cdtFILTER {
public:
    CONE_SIGHT_FILTER(objINSTANCE* owner, const objINSTANCE* player)
        : cdtFILTER(kConeQueryFlags, kConeGroupMask, kConeTypeMask, owner), m_player(player)
    {
    }
    bool AcceptInstance(objINSTANCE* instance) override
    {
        return instance != m_player && cdtFILTER::AcceptInstance(instance);
    }

private:
    const objINSTANCE* m_player;
};

m3dV ConeRowZ(const m3dMATR& matrix) { return m3dV{matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]}; }
m3dV ConeRowPos(const m3dMATR& matrix) { return m3dV{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]}; }

}   // namespace

dsCLASS_MASK droCONE_CHECKER_DESC::s_classMask;

const dsCLASS_MASK& droCONE_CHECKER_DESC::GetClassMask() const { return s_classMask; }

void droCONE_CHECKER_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propENT_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    section.GetFloat("coneAngle", coneAngle);
    section.GetFloat("coneDist", coneDist);
    nameConeTrk = section.GetStringDef("nameConeTrk", nameConeTrk);
}

sslNATIVE_LIST& droCONE_CHECKER_DESC::Natives() const { return gConeNatives; }

bool droCONE_CHECKER::GetCone(m3dV& tip, m3dV& axis) const
{
    objINSTANCE* instance = entInstanceOf(GetOwner());
    m3dOBJECT* root = instance ? instance->GetRootObject() : nullptr;
    if (!root)
        return false;
    const auto* desc = dynamic_cast<const droCONE_CHECKER_DESC*>(GetDesc());
    const dsSTRING name = desc && !desc->nameConeTrk.IsEmpty() ? desc->nameConeTrk : instance->GetName();
    m3dOBJECT* node = name.IsEmpty() ? nullptr : m3dOBJECT::FindByName(root, name.CStr());
    m3dMATR world;
    if (node) {
        node->GetWorldMatrix(instance, &world);
        tip = ConeRowPos(world);
    } else {
        instance->GetMatrix(world);
        const m3dOBOX box = instance->GetOBox();
        box.GetCenter(tip);
    }
    axis = ConeRowZ(world);
    axis.NormalizeOrUp();
    return true;
}

bool droCONE_CHECKER::IsInCone(objINSTANCE* player) const
{
    const auto* desc = dynamic_cast<const droCONE_CHECKER_DESC*>(GetDesc());
    m3dV tip;
    m3dV axis;
    if (!player || !desc || !GetCone(tip, axis))
        return false;
    const m3dOBOX box = player->GetOBox();
    m3dV corners[8];
    box.GetCorners(corners);
    const float reachSq = desc->coneDist * desc->coneDist * (1.0f + kConeSlack);
    for (const m3dV& corner : corners) {
        const m3dV toCorner = corner - tip;
        if (toCorner.LengthSq() > reachSq)
            continue;
        if (m3dV::AngleDeg(toCorner, axis) > desc->coneAngle * (1.0f + kConeSlack) + kConeSlack)
            continue;
        m3dV centre;
        box.GetCenter(centre);
        CONE_SIGHT_FILTER filter(entInstanceOf(GetOwner()), player);
        return cdtWORLD::IsSegmentClear(centre, tip, &filter);
    }
    return false;
}

void droCONE_CHECKER::Update()
{
    propENT::Update();
    iaIACTOR* owner = GetOwner();
    if (!m_enabled || !owner) {
        m_inside = 0;
        return;
    }
    static const dsSTRID kEnterCone("OnPlrEnterCone");
    const gsPLAYER_LIST& players = gsGetPlayerList();
    const uint64_t before = m_inside;
    m_inside = 0;
    for (int32_t i = 0; i < players.GetCount(); ++i) {
        const gsPLAYER* player = players.GetPlayer(i);
        if (!player || !player->local || !player->entity || !IsInCone(entInstanceOf(player->entity)))
            continue;
        const uint64_t bit = i < 64 ? uint64_t{1} << i : 0;
        m_inside |= bit;
        if (bit && !(before & bit) && osDebugOutputOn())
            osDebugPrint(dsStrFormat("dro_cone_checker: %.100s enters the cone of %.100s\n",
                                     player->entity->GetName().CStr(), owner->GetName().CStr())
                             .CStr());
        // The script may end the owner or disable the checker.
        const sslOBJ_REF object = owner->GetSslObj();
        if (object.IsNull())
            return;
        dsDATA argument;
        dsDataFromObjectRef(argument, player->entity->GetSslObj());
        object.HandleEventByName(kEnterCone, 1, &argument);
        if (!m_enabled)
            return;
    }
}

bool droRegisterConeChecker()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand || !brand->FindDesc("prop_ent"))
        return !brand;
    if (brand->FindDesc(droCONE_CHECKER_CLASS))
        return true;
    return RegisterKindClass<droCONE_CHECKER_DESC, droCONE_CHECKER>(droCONE_CHECKER_CLASS, "prop_ent", brand,
                                                                    droCONE_CHECKER_DESC::s_classMask,
                                                                    &propENT_DESC::s_classMask) != nullptr;
}
