#include "engine/video/vid_mtl_pass_ref.h"

#include "engine/video/vid_pass.h"

vidMTL_PASS_REF::vidMTL_PASS_REF(const vidMTL_PASS_REF& other) { *this = other; }

vidMTL_PASS_REF& vidMTL_PASS_REF::operator=(const vidMTL_PASS_REF& other)
{
    if (&other == this)
        return *this;
    Reset();
    if (other.pass < 0)
        return *this;
    pass = other.pass;
    vidPASS* owner = vidGetPass(other.pass);
    if (owner && other.data) {
        data = owner->NewMaterialData();
        if (data)
            owner->CopyMaterialData(data, other.data);
    }
    return *this;
}

vidMTL_PASS_REF& vidMTL_PASS_REF::operator=(vidMTL_PASS_REF&& other) noexcept
{
    if (&other != this) {
        Reset();
        pass = other.pass;
        data = other.data;
        other.pass = -1;
        other.data = nullptr;
    }
    return *this;
}

void vidMTL_PASS_REF::Reset() noexcept
{
    if (data) {
        if (vidPASS* owner = vidGetPass(pass))
            owner->FreeMaterialData(data);
        data = nullptr;
    }
    pass = -1;
}
