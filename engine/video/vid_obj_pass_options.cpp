/*
 * Turns option names into enumeration values: three typed lookups pass their own table and count
 * to one shared scan and cast the position it returns.
 */
#include "engine/video/vid_obj_pass_options.h"

#include <strings.h>

// The position here is cast straight to the enumeration, so reordering the names changes what
// existing text means.
const char* const vidOBJ_COORD_SPACE_NAMES[vidOBJ_COORD_SPACE_COUNT] = {"local", "world", "screen", "proj"};
const char* const vidOBJ_SKIN_TYPE_NAMES[vidOBJ_SKIN_TYPE_COUNT] = {"none", "dual_quat", "compound"};
const char* const vidOBJ_BILLBOARD_NAMES[vidOBJ_BILLBOARD_COUNT] = {"none", "simple", "axis_y"};

uint8_t vidPassNameIndex(const char* const* names, int32_t count, const char* name)
{
    if (name && names)
        for (int32_t i = 0; i < count; ++i)
            if (names[i] && strcasecmp(names[i], name) == 0)
                return uint8_t(i);
    // An unknown name such as "view" therefore reads as "local", just like a real match at
    // position 0.
    return 0;
}

vidOBJ_COORD_SPACE vidObjCoordSpaceFromName(const char* name)
{
    return vidOBJ_COORD_SPACE(vidPassNameIndex(vidOBJ_COORD_SPACE_NAMES, vidOBJ_COORD_SPACE_COUNT, name));
}

vidOBJ_SKIN_TYPE vidObjSkinTypeFromName(const char* name)
{
    return vidOBJ_SKIN_TYPE(vidPassNameIndex(vidOBJ_SKIN_TYPE_NAMES, vidOBJ_SKIN_TYPE_COUNT, name));
}

vidOBJ_BILLBOARD vidObjBillboardFromName(const char* name)
{
    return vidOBJ_BILLBOARD(vidPassNameIndex(vidOBJ_BILLBOARD_NAMES, vidOBJ_BILLBOARD_COUNT, name));
}
