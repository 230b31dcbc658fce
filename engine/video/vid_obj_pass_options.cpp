#include "engine/video/vid_obj_pass_options.h"

#include <strings.h>

namespace {

const char* const kCoordSpaceNames[] = {"local", "world", "screen", "proj"};
const char* const kSkinTypeNames[] = {"none", "dual_quat", "compound"};
const char* const kBillboardNames[] = {"none", "simple", "axis_y"};

// The position of the first table name equal to name, ignoring case; 0
// when none is.
template <size_t N>
uint8_t PassOptionFromName(const char* const (&names)[N], const char* name)
{
    if (name)
        for (size_t i = 0; i < N; ++i)
            if (strcasecmp(names[i], name) == 0)
                return uint8_t(i);
    return 0;
}

}   // namespace

vidOBJ_COORD_SPACE vidObjCoordSpaceFromName(const char* name)
{
    return vidOBJ_COORD_SPACE(PassOptionFromName(kCoordSpaceNames, name));
}

vidOBJ_SKIN_TYPE vidObjSkinTypeFromName(const char* name)
{
    return vidOBJ_SKIN_TYPE(PassOptionFromName(kSkinTypeNames, name));
}

vidOBJ_BILLBOARD vidObjBillboardFromName(const char* name)
{
    return vidOBJ_BILLBOARD(PassOptionFromName(kBillboardNames, name));
}
