/*
 * Looks up named nodes of an entity's model once, in Init, and from then on answers two questions
 * about the shape they place. GetBounds gives a coarse box for the search and Contains tests one
 * entity's oriented box. Both read the nodes' world matrices on every call, so the shape follows
 * the model as it moves. The entity and node pointers are plain ones and must stay valid as long
 * as the shape is used.
 */
#include "engine/attack/dmg_model.h"

#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/damage/dsp_params.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

// The world position of a node: the translation of its world matrix.
m3dV PositionOf(m3dOBJECT* node)
{
    m3dMATR world;
    node->GetWorldMatrix(nullptr, &world);
    return m3dV{world.m[3][0], world.m[3][1], world.m[3][2]};
}

// The entity's instance box grown by `by` on every side; false without an
// instance.
bool GrownBox(entENTITY* entity, float by, m3dOBOX& out)
{
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    if (!instance)
        return false;
    out = instance->GetOBox();
    // Growing the box lets callers test a point or segment instead of a sphere or cylinder.
    // Corners are generous: with `by` 1, a point 0.9 past a corner on all three axes is about 1.56
    // away and still inside.
    out.Inflate(by);
    return true;
}

}   // namespace

bool dmgMODEL::Init(entENTITY* owner, float reach, const char*, const char*)
{
    entity = owner;
    radius = reach;
    return entity != nullptr;
}

void dmgMODEL::FillParams(dspPARAMS& params) const
{
    if (!entity)
        return;
    params.sender.Set(entity);
    params.shooter.Set(entity);
    if (objINSTANCE* instance = entity->GetInstance())
        instance->GetPos(params.origin);
}

m3dOBJECT* dmgMODEL::FindObject(const char* text) const
{
    if (!entity || !text || !text[0])
        return nullptr;
    return m3dOBJECT::FindByPrefix(entity->GetRootObject(), text, int32_t(std::strlen(text)));
}

bool dmgMODEL_SPHERE::Init(entENTITY* owner, float reach, const char* objOrig, const char* objBase)
{
    if (!dmgMODEL::Init(owner, reach, objOrig, objBase))
        return false;
    centre = FindObject(objOrig);
    return centre != nullptr;
}

bool dmgMODEL_SPHERE::GetBounds(m3dBOX& out) const
{
    if (!centre)
        return false;
    const m3dV at = PositionOf(centre);
    const m3dV half{radius, radius, radius};
    out.min = at - half;
    out.max = at + half;
    return true;
}

bool dmgMODEL_SPHERE::Contains(entENTITY* other) const
{
    m3dOBOX box;
    return centre && GrownBox(other, radius, box) && box.Contains(PositionOf(centre));
}

bool dmgMODEL_CYLINDER::Init(entENTITY* owner, float reach, const char* objOrig, const char* objBase)
{
    if (!dmgMODEL::Init(owner, reach, objOrig, objBase))
        return false;
    start = FindObject(objOrig);
    end = FindObject(objBase);
    return start != nullptr;
}

bool dmgMODEL_CYLINDER::GetBounds(m3dBOX& out) const
{
    // Init succeeds with the start object alone, so the end is tested here and in Contains.
    if (!start || !end)
        return false;
    const m3dV a = PositionOf(start);
    const m3dV b = PositionOf(end);
    const m3dV middle = (a + b) * 0.5f;
    const float length = (b - a).Length();
    // The larger value counts whole, not halved: a = (0,0,0), b = (4,0,0) and radius 1 give middle
    // (2,0,0) and half 4, so x runs from -2 to 6.
    const float half = radius > length ? radius : length;
    out.min = middle - m3dV{half, half, half};
    out.max = middle + m3dV{half, half, half};
    return true;
}

bool dmgMODEL_CYLINDER::Contains(entENTITY* other) const
{
    m3dOBOX box;
    if (!start || !end || !GrownBox(other, radius, box))
        return false;
    const m3dV a = PositionOf(start);
    m3dV axis = PositionOf(end) - a;
    // Taken before Normalize, which makes the axis a unit vector; the ray needs the real length to
    // end at b. Coinciding ends give no direction and fall back to the point test.
    const float length = axis.Length();
    if (!axis.Normalize())
        return box.Contains(a);
    return box.IntersectRay(a, axis, length, nullptr, nullptr, nullptr) != 0;
}

std::unique_ptr<dmgMODEL> dmgCreateModel(const char* name)
{
    if (name && std::strcmp(name, "cylinder") == 0)
        return std::make_unique<dmgMODEL_CYLINDER>();
    return std::make_unique<dmgMODEL_SPHERE>();
}
