// The lights that reach a lighting sample.
#include "engine/obj/obj_light_set.h"

#include "engine/col/cdt_filter.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_scene.h"

void objLIGHT_SET::Add(const objLIGHT* light)
{
    if (light && !Includes(light))
        m_lights.Push(light);
}

void objLIGHT_SET::Refresh(const m3dV& point, const dsVECTOR<const objLIGHT*>& candidates, objINSTANCE* ignored)
{
    m_lights.Clear();
    objSCENE* scene = objGetScene();
    for (const objLIGHT* light : candidates) {
        if (!light || !light->desc || !(light->sampleFlags & objLIGHT_IN_LIGHT_SET))
            continue;
        // Whatever blocks light, of every group; the first hit answers.
        cdtFILTER filter(0, ~0u, cdtTYPE_LIGHT, ignored);
        if (!scene || scene->IsSegmentClear(light->desc->GetPosition(), point, &filter, nullptr))
            Add(light);
    }
}
