// The skin compound post-pass of a template: the objects whose parts went
// into compounds give up their geometry, and the test whether a template
// still needs the compound pass.
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_skin_utils.h"
#include "engine/obj/obj_template.h"

bool objTEMPLATE::HasCompoundSkin() const
{
    if (flags & objTPL_SKIN_COMPOUNDS_BUILT)
        return true;
    return m3dOBJECT::FindIf(root, [](const m3dOBJECT* o) { return (o->flags & m3dOBJ_SKIN_ALT) != 0; }) != nullptr;
}
