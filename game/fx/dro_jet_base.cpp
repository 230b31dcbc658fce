/*
 * Keeps one part of an entity's model at the spot where a ray along the instance's up axis meets
 * level geometry. The class descriptor parses the part's name and a vertical shift; Init resolves
 * the name to a pointer once, and Update casts the ray and moves the part. The ray goes through
 * one replaceable function shared by the jets, with the collision world as the default.
 * Registration ties descriptor and entity to the class name and needs the entity classes
 * registered first.
 */
#include "game/fx/dro_jet_base.h"

#include <cmath>
#include <cstdio>

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"
#include "game/fx/dro_fx_registration.h"

dsCLASS_MASK droJET_BASE::s_classMask;

namespace {

// The level's own geometry of type 4 only: no instance, no group.
constexpr uint32_t kJetQueryFlags = CDTQ_NO_INSTANCES;
constexpr uint64_t kJetTypes = 0x4u;

bool JetCastRay(const m3dV& origin, const m3dV& direction, float length, cdtFILTER* filter, m3dV& point)
{
    cdtRESULT result;
    if (!cdtWORLD::CastRay(origin, direction, length, filter, &result) || !result.IsHit())
        return false;
    point = *result.GetPoint();
    return true;
}

droJET_RAY_TEST& JetRayTest()
{
    static droJET_RAY_TEST test = &JetCastRay;
    return test;
}

}   // namespace

bool droJET_BASE_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    objName = section.GetStringDef("objName", objName);
    // Parsed into a copy, so that a NaN or infinite value leaves the inherited shift in force.
    float shift = objShiftY;
    if (section.GetFloat("objShiftY", shift)) {
        if (std::isfinite(shift))
            objShiftY = shift;
        else
            std::fprintf(stderr, "butcher_jet_base: %s: objShiftY is not a number; kept %g\n", context ? context : "?",
                         double(objShiftY));
    }
    return true;
}

void droJET_BASE::SetRayTest(droJET_RAY_TEST test) { JetRayTest() = test ? test : &JetCastRay; }

const droJET_BASE_DESC& droJET_BASE::Keys() const
{
    // Used when the descriptor is of another type: an empty part name and a shift of 0, so Init
    // looks for no part.
    static const droJET_BASE_DESC defaults;
    const auto* keys = dynamic_cast<const droJET_BASE_DESC*>(GetDesc());
    return keys ? *keys : defaults;
}

bool droJET_BASE::Init(intptr_t data)
{
    if (!entENTITY::Init(data))
        return false;
    const droJET_BASE_DESC& keys = Keys();
    objINSTANCE* instance = GetInstance();
    m_marker = instance && !keys.objName.IsEmpty() ? instance->FindObject(keys.objName.CStr()) : nullptr;
    if (!m_marker && !keys.objName.IsEmpty())
        std::fprintf(stderr, "butcher_jet_base: %s: no part \"%s\" in its model; it marks nothing\n", GetName().CStr(),
                     keys.objName.CStr());
    return true;
}

void droJET_BASE::Update()
{
    entENTITY::Update();
    objINSTANCE* instance = GetInstance();
    if (!m_marker || !instance)
        return;
    m3dV origin, up;
    instance->GetPos(origin);
    instance->GetUp(up);
    // A zero up axis gives no direction to cast along, and the ray test expects a unit one.
    if (!up.Normalize() || !origin.IsFinite())
        return;
    cdtFILTER filter(kJetQueryFlags, 0, kJetTypes, instance);
    m3dV hit;
    if (!JetRayTest()(origin, up, droJET_RAY_LENGTH, &filter, hit))
        return;
    m3dMATR place;
    // With a hit at height 2 and a shift of 0.5 the part goes to 2.5; x and z stay those of the
    // hit.
    place.SetTranslation(hit.x, hit.y + Keys().objShiftY, hit.z);
    // The instance's world matrix brought up to date before the marker's
    // local placement is worked out from it.
    m3dMATR world;
    instance->GetMatrix(world);
    m_marker->SetWorldPlacement(place, false);
}

bool droRegisterJet()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return true;
    if (!entRegisterEntityClasses())
        return false;
    if (!brand->FindDesc(droJET_BASE_CLASS))
        BrandRegisterKindClass(brand, droJET_BASE_CLASS, "entity", &BrandCreateDesc<droJET_BASE_DESC>,
                               &BrandCopyDesc<droJET_BASE_DESC>, &iaCreateActorObject<droJET_BASE>,
                               droJET_BASE::s_classMask, &entity::ClassMask());
    // Success is read back from the registry, so a class that was there already counts too.
    return brand->FindDesc(droJET_BASE_CLASS) != nullptr;
}
