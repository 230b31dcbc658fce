// Picture block compression: a picture of any convertible format into one
// of the block formats, face by face, mip level by mip level, depth slice
// by depth slice, through the texture-compression kit (platform/texcompress).
//
// Targets: 12 "OXT1" (opaque: alpha read as 255), 13 "AXT1" (alpha below
// 128 transparent), 14/15 "XT2 "/"XT3 " (both written as DXT3 blocks),
// 16/17 "XT4 "/"XT5" (both DXT5), 36 "DXN" (two channels: green, red) and
// 37 "DXT5A" (red). The source goes to the kit as "ARGB8888" pixels: format
// 0 as it is, "XRGB8888" (22) with its unused byte read as opaque, any other
// through pctConvertFormat.
#pragma once

#include <cstdint>

#include "engine/picture/pct_convert.h"
#include "engine/picture/pct_picture.h"

// A new picture with the source's sides, depth, levels and image count in
// the target format, owned by the caller; the source is unchanged. Null
// for a null picture, one without pixels, one of 3 x 3 pixels or less, a
// target outside the list above, or a failed conversion or allocation.
// A "DXN" picture asked for "XT5" is the one exception: it is rewritten in
// place (pctConvertDxnToXt5) and the same picture comes back. The progress,
// when given, is told after each level with (levels done, levels in all),
// counted over every image: the last report is (total, total).
pctPICTURE* pctCompressPicture(pctPICTURE* picture, int32_t target, pctPROGRESS* progress = nullptr);
// The same picture as a copy, never in place (a "DXN" source for "XT5" is
// cloned first): what pctConvertFormat answers for a block target.
pctPICTURE* pctCompressCopy(const pctPICTURE* picture, int32_t target, pctPROGRESS* progress = nullptr);

// The target chosen by alpha: 12 for a format without alpha; with alpha,
// 13 when every alpha of level 0 is 0-3 or 252-255, else 17 when preferXt5,
// else 15. Null as pctCompressPicture.
pctPICTURE* pctCompressPictureAuto(pctPICTURE* picture, bool preferXt5);
