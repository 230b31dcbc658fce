// vidRESOURCE_COLLECTOR: the list of textures a caller gathers from
// parameter records (vidPASS::CollectResources): the preloader lists what a
// level's materials draw with, the texture usage lists what an object's
// passes do.
//
// A growable list of counted texture references: each appended texture
// holds one use while it is listed, given back when the list is cleared or
// destroyed. It grows to the larger of twice its capacity and its count
// plus one. Null is never listed.
//
// Not locked: one list belongs to one thread at a time (the use counts
// themselves change atomically, so lists on several threads may share
// textures).
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/video/txm_texture.h"

class vidRESOURCE_COLLECTOR {
public:
    // Takes one use of the texture and lists it; null is ignored.
    void Append(txmTEXTURE* texture);
    int32_t Count() const { return m_textures.Count(); }
    // The texture at `index`; null outside the list.
    txmTEXTURE* Get(int32_t index) const;
    // Gives back every use and empties the list (its capacity stays).
    void Clear() { m_textures.Clear(); }

private:
    dsVECTOR<txmTEXTURE_REF> m_textures;
};
