#include "engine/obj/obj_template.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("objTEMPLATE", "the object library: the template fields the memory scan reads");
int32_t objPART_TABLE::MemEstimate() const
{
    int32_t bytes = 72;
    for (int32_t size : entrySizes)
        bytes += size;
    bytes += 68 * partCount + 2 * secondCount;
    bytes += secondBlockBytes && blockBytes ? secondBlockBytes : (blockBytes ? blockBytes : secondBlockBytes);
    return bytes;
}
