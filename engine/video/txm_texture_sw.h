// txmTEXTURE_SW: a software texture. Its pixels live in memory as a picture
// with the texture's header (every level of every face) and it never
// touches the device: CreateDeviceObject allocates the picture,
// UploadLevels takes a picture's levels, ReadPixel and WritePixel reach
// level 0 texel by texel, Lock hands out a face's level with its row pitch
// as a device texture does, GetPicture hands out a view of the pixels.
//
// One thread uses it at a time (its owner's).
#pragma once

#include "engine/video/txm_texture.h"

class txmTEXTURE_SW : public txmTEXTURE {
public:
    explicit txmTEXTURE_SW(const char* name, uint32_t flags = 0) : txmTEXTURE(name, flags) {}
    ~txmTEXTURE_SW() override;

    // False outside the texture or its pixels (nothing read or written).
    bool ReadPixel(int32_t x, int32_t y, pctCOLOR& colour, int32_t face, int32_t layer) override;
    bool WritePixel(int32_t x, int32_t y, const pctCOLOR& colour, int32_t face, int32_t layer) override;
    // Pixels for the texture's header (the whole chain for mip level 255);
    // false when the header is no picture or memory runs out.
    bool CreateDeviceObject() override;
    // Takes a copy of the picture's levels; false when the picture's size,
    // faces or format are not the texture's.
    bool UploadLevels(const pctPICTURE* picture) override;
    // The first slice of a face's level and the bytes from one row (of
    // blocks, for a block format) to the next; null (pitch 0) without
    // pixels or outside the texture. Nothing to release: Unlock does
    // nothing.
    uint8_t* Lock(int32_t face, int32_t level, int32_t& pitch) override;
    bool GetPicture(pctPICTURE& view) override;
    bool DestroyDeviceObject() override;

private:
    pctPICTURE* m_pixels = nullptr;
};
