// The lights that reach a lighting sample.
#include "engine/obj/obj_light_set.h"

#include "engine/os/os_stand_in.h"

void objLIGHT_SET::Add(const objLIGHT* light)
{
    if (light && !Includes(light))
        m_lights.Push(light);
}

TVX_STAND_IN("objLIGHT_SET::Refresh", "the asynchronous test of which lights reach a lighting sample's point, run "
                                      "for the sample's refresh requests");
void objLIGHT_SET::Refresh() {}
