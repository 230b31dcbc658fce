#include "engine/level/dom_domain_query.h"

#include "engine/obj/m3d_object.h"
#include "engine/os/os_log_output.h"
#include "engine/proptext/obj_prop_text.h"

namespace {
bool HasOwnDomainBlock(const m3dOBJECT& object)
{
    objPROP_TEXT text(object.properties);
    return text.SelectBlock("domain", false);
}

// Whether an object above `object` has a "domain" block.
bool AncestorHasDomainBlock(const m3dOBJECT* object)
{
    int depth = 0;
    for (const m3dOBJECT* node = object->parent; node; node = node->parent) {
        if (++depth > domMAX_ANCESTORS) {
            osLogOutput("domain: parent chain longer than %d; possible loop\n", domMAX_ANCESTORS);
            return false;
        }
        if (HasOwnDomainBlock(*node))
            return true;
    }
    return false;
}
}   // namespace

bool domHasDomainBlock(const m3dOBJECT* object)
{
    if (!object)
        return false;
    return HasOwnDomainBlock(*object) || AncestorHasDomainBlock(object);
}

bool domGetDomainType(const dsVECTOR<domDOMAIN_TYPE>& types, const m3dOBJECT* object, dsSTRING& outValue)
{
    if (!object)
        return false;
    objPROP_TEXT text(object->properties);
    if (!text.SelectBlock("domain", false))
        return false;
    dsSTRING type;
    text.GetString("type", type);
    bool matched = false;
    for (int32_t i = 0; i < types.Count() && !matched; ++i) {
        if (types[i].name == type) {
            outValue = types[i].value;
            matched = true;
        }
    }
    return matched && !AncestorHasDomainBlock(object);
}
