/*
 * Turns an instance's current scale or opacity into a float parameter. objCreateValueSource picks
 * the class from the section's text and has Load fill it. Each Evaluate then reads the node afresh
 * and stores nothing, so the value follows the instance.
 */
#include "engine/obj/obj_value_source.h"

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"

bool objVALUE_SOURCE::IsOff(const objINSTANCE* instance)
{
    // The null test comes first, so callers may dereference the instance once this returns false.
    return !instance || (instance->GetFlags() & objVALUE_SOURCE_OFF_STATES) != 0;
}

const m3dOBJECT* objVALUE_SOURCE::SourceNode(const objINSTANCE& instance)
{
    return instance.GetObjectCount() > 0 ? instance.GetObject(0) : instance.GetRootObject();
}

void objSCALE_VALUE_SOURCE::Load(const psSECTION& section)
{
    section.GetFloat("mult", mult);
    section.GetFloat("defValue", defValue);
    // A missing key reads as "x" and so sets axis to 0.
    const dsSTRING value = section.GetStringDef("value", dsSTRING("x"));
    if (value == "x")
        axis = 0;
    else if (value == "y")
        axis = 1;
    else if (value == "z")
        axis = 2;
}

float objSCALE_VALUE_SOURCE::Evaluate(const objINSTANCE* instance) const
{
    // The default is not multiplied: mult 2 with defValue 1 gives 1.
    if (IsOff(instance))
        return defValue;
    const m3dOBJECT* node = SourceNode(*instance);
    // axis is a public field, so it is checked before it indexes scale.
    if (!node || axis < 0 || axis > 2)
        return defValue;
    float scale[3] = {1.0f, 1.0f, 1.0f};
    if (node->localMatrix)
        node->localMatrix->GetScale(scale[0], scale[1], scale[2]);
    // A z scale of 1.5 with mult 2 gives 3.
    return scale[axis] * mult;
}

void objVISIBILITY_VALUE_SOURCE::Load(const psSECTION& section)
{
    section.GetFloat("mult", mult);
    section.GetFloat("defValue", defValue);
}

float objVISIBILITY_VALUE_SOURCE::Evaluate(const objINSTANCE* instance) const
{
    if (IsOff(instance))
        return defValue;
    const m3dOBJECT* node = SourceNode(*instance);
    if (node && node->geom)
        return node->geom->opacity * mult;
    // Missing geometry counts as opacity 1.
    return mult;
}

objVALUE_SOURCE_HANDLE objCreateValueSource(const psSECTION& section)
{
    const dsSTRING kind = section.GetStringDef("lnrType", dsSTRING());
    objVALUE_SOURCE* source = nullptr;
    if (kind == "scale")
        source = new objSCALE_VALUE_SOURCE();
    else if (kind == "visibility")
        source = new objVISIBILITY_VALUE_SOURCE();
    if (!source)
        return {};
    source->Load(section);
    return objVALUE_SOURCE_HANDLE(source);
}
