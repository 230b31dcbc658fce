// The animation side's default channel lookup of a node.
#include "engine/obj/obj_anim_side.h"

#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"

// A given range decides alone: its result is returned even when null, with no fallback to the
// template. Otherwise a missing instance, template or animation gives null.
const objTRACK* objANIM_SIDE::DefaultNodeChannel(const m3dOBJECT& node, const m3dANIM_RANGE* range)
{
    if (range)
        return node.FindRangeChannel(*range);
    const objTEMPLATE* tpl = node.instance ? node.instance->GetTemplateRef() : nullptr;
    return tpl && tpl->anim ? tpl->anim->GetChannel(node.nodeId) : nullptr;
}
