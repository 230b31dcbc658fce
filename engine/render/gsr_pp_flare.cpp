/*
 * Reads flare types from parameter sections and draws each slot's sources with them. Set stores a
 * slot's record; Draw later projects its sources to pixels and passes each to DrawSource, which
 * finds the type by name and turns the source's distance from the screen centre into brightness
 * and size. The type map is shared by both slots and also grows while drawing, when a source names
 * an unknown type. The target must be bound beforehand, since the quads go to whatever is bound.
 */
#include "engine/render/gsr_pp_flare.h"

#include <algorithm>
#include <cmath>

#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section_iter.h"
#include "engine/render/gsr_pp_draw.h"
#include "engine/video/txm_manager.h"

namespace {

constexpr int32_t kFlarePass = 0;
constexpr int32_t kFlareMode = 0;
constexpr uint32_t kFlareTextureFlags = 160;
constexpr uint32_t kFlareSampler = 0;
// Serves both as the least gap between a type's successive distances and as the limit below which
// a clip-space w counts as zero.
constexpr float kFlareTiny = 0.000001f;
constexpr int kMaxTextureName = 127;

txmTEXTURE* LoadTexture(const psSECTION& section)
{
    char name[kMaxTextureName + 1] = {};
    // A missing and an empty name both mean no texture, and the texture manager is then not asked.
    if (!section.GetText("texture", name, int(sizeof name)) || !name[0])
        return nullptr;
    txmMANAGER* textures = txmGetManager();
    return textures ? textures->GetTexture(name, kFlareTextureFlags) : nullptr;
}

gsrFLARE_TYPE ReadType(const psSECTION& section)
{
    gsrFLARE_TYPE type;
    psSECTION central = section.GetSectionDef("centralFlare");
    if (!central.IsNull())
        type.central.Assign(LoadTexture(central));
    type.invisibleAtMin = std::max(section.GetFloatDef("invisibleAtMin", type.invisibleAtMin), 0.0f);
    // Each distance is pushed above the one before it, because DrawSource divides by their
    // differences. With invisibleAtMin 0.6 and mostVisibleAt left at 0.5, mostVisibleAt becomes
    // 0.600001.
    type.mostVisibleAt =
        std::max(section.GetFloatDef("mostVisibleAt", type.mostVisibleAt), type.invisibleAtMin + kFlareTiny);
    type.invisibleAtMax =
        std::max(section.GetFloatDef("invisibleAtMax", type.invisibleAtMax), type.mostVisibleAt + kFlareTiny);
    type.startIncreaseSizeAt = std::max(section.GetFloatDef("startIncreaseSizeAt", type.startIncreaseSizeAt), 0.0f);
    type.increaseTwiceAt =
        std::max(section.GetFloatDef("increaseTwiceAt", type.increaseTwiceAt), type.startIncreaseSizeAt + kFlareTiny);
    const psARRAY sprites = section.GetArray("sprites");
    for (int i = 0; i < sprites.Count(); ++i) {
        const psSECTION s = sprites.GetSection(i);
        if (s.IsNull())
            continue;
        // A sprite without a texture is dropped here, so the drawing loop need not test for one.
        txmTEXTURE* texture = LoadTexture(s);
        if (!texture)
            continue;
        gsrFLARE_SPRITE sprite;
        sprite.texture.Assign(texture);
        sprite.offset = s.GetFloatDef("offset", 0.0f);
        sprite.offsetRot = s.GetFloatDef("offsetRot", 0.0f);
        sprite.localRot = s.GetFloatDef("localRot", 0.0f);
        sprite.size = s.GetFloatDef("size", 0.0f);
        sprite.sizeRatio = s.GetFloatDef("sizeRatio", 1.0f);
        sprite.lookAtSource = s.GetFloatDef("lookAtSource", 1.0f);
        const psARRAY colour = s.GetArray("color");
        for (int c = 0; c < 3; ++c)
            sprite.colour[c] = colour.GetFloat(c, 255.0f);
        // With a fourth colour component of 255 and a transp of 0.5, alpha is 127.5, which halves
        // the sprite's colour when drawn.
        sprite.alpha = colour.GetFloat(3, 255.0f) * s.GetFloatDef("transp", 1.0f);
        type.sprites.push_back(sprite);
    }
    return type;
}

// One quad of pass 0: centre, half extents, rotation, depth and colour
// (0-1).
void FlareDrawQuad(vidDRIVER& driver, int32_t slot, const char* step, txmTEXTURE* texture, float x, float y,
                   float halfX, float halfY, float rotation, float depth, const float colour[3])
{
    // Constants and texture must be set before the draw below. The tint in the pixel register is
    // not set here; DrawSource sets it once for all quads of a source.
    gsrPpConstant(driver, true, gsrPP_VS_QUAD, x, y, halfX, halfY);
    gsrPpConstant(driver, true, gsrPP_VS_OFFSET, 0.0f, 0.0f, std::cos(rotation), std::sin(rotation));
    gsrPpConstant(driver, true, gsrPP_VS_SPRITE, depth, colour[0], colour[1], colour[2]);
    gsrPpTexture(driver, kFlareSampler, texture);
    gsrPpDrawBound(driver, step, slot, kFlarePass, kFlareMode);
}

}   // namespace

void gsrPP_LENS_FLARE::Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags)
{
    gsrPP_EFFECT::Set(slot, record, flags);
    m_slots[gsrPpSlot(slot)].AssignFrom(record);
}

void gsrPP_LENS_FLARE::LoadParams(const psSECTION& section)
{
    for (psSECTION_ITERATOR it(section, PS_KIND_SECTION); !it.IsEnd(); it.Next()) {
        const char* name = it.GetKeyName().GetStr();
        // Testing the name before ReadType avoids loading a duplicate's textures. A default type
        // that DrawSource added under this name also counts as present and is not replaced.
        if (!name || m_types.count(name))
            continue;
        m_types.emplace(name, ReadType(it.GetSection()));
    }
}

const gsrFLARE_TYPE* gsrPP_LENS_FLARE::FindType(const char* name) const
{
    // Unlike DrawSource, a failed lookup adds nothing. The pointer stays valid while further types
    // are added, since std::map does not move its elements.
    const auto found = m_types.find(name ? name : "");
    return found == m_types.end() ? nullptr : &found->second;
}

void gsrPP_LENS_FLARE::Draw(vidDRIVER& driver, const gsrPP_VIEW& view)
{
    const gsrPP_LENS_FLARE_PARAMS& record = m_slots[gsrPpSlot(view.slot)];
    if (record.sources[0].intensity == 0.0f && record.sources[1].intensity == 0.0f)
        return;
    for (const gsrFLARE_SOURCE& source : record.sources) {
        if (source.intensity == 0.0f)
            continue;
        const float p[4] = {source.position[0], source.position[1], source.position[2], 1.0f};
        float clip[4] = {};
        // The position is a row vector multiplied by the matrix, so row 3 holds the translation.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                clip[c] += p[r] * view.viewProjection.m[r][c];
        // A source in the camera plane has no screen position.
        if (std::fabs(clip[3]) < kFlareTiny)
            continue;
        // Maps -1 to 1 onto the frame with y turned downwards: on 1920 x 1080, a projected (0.5,
        // 0.5) lands at pixel (1440, 270).
        const float x = (clip[0] / clip[3] + 1.0f) * 0.5f * float(view.width);
        const float y = (1.0f - clip[1] / clip[3]) * 0.5f * float(view.height);
        DrawSource(driver, view, x, y, source);
    }
}

void gsrPP_LENS_FLARE::DrawSource(vidDRIVER& driver, const gsrPP_VIEW& view, float x, float y,
                                  const gsrFLARE_SOURCE& source)
{
    const std::string name(source.flareType.CStr() ? source.flareType.CStr() : "");
    const auto found = m_types.find(name);
    if (found == m_types.end()) {
        m_types.emplace(name, gsrFLARE_TYPE{});
        return;
    }
    const gsrFLARE_TYPE& type = found->second;
    const float w = float(view.width);
    const float h = float(view.height);
    if (w <= 0.0f)
        return;
    const float dx = w * 0.5f - x;
    const float dy = h * 0.5f - y;
    // With x as the first argument the angle is measured from the vertical: 0 when the centre lies
    // straight below the source.
    const float a = std::atan2(dx, dy);
    // Both axes are divided by the width, so distance does not stretch with the aspect ratio. A
    // source at (1440, 270) on 1920 x 1080 has dx -480, dy 270 and d about 0.287.
    const float d = std::sqrt((dx / w) * (dx / w) + (dy / w) * (dy / w));
    float v = 0.0f;
    float c = 0.0f;
    // c is the closeness to the centre, v the strength of the chain; at most one is above 0. With
    // the defaults, d 0.08 gives c 0.5, d 0.287 gives v about 0.37, and d 0.65 gives v 0.5 on the
    // way down. Past invisibleAtMax both stay 0.
    if (d <= type.invisibleAtMax) {
        if (d < type.invisibleAtMin)
            c = 1.0f - d / type.invisibleAtMin;
        else if (d < type.mostVisibleAt)
            v = (d - type.invisibleAtMin) / (type.mostVisibleAt - type.invisibleAtMin);
        else
            v = (type.invisibleAtMax - d) / (type.invisibleAtMax - type.mostVisibleAt);
    }
    // The size factor is 1 up to startIncreaseSizeAt, 2 at increaseTwiceAt, and keeps growing
    // linearly beyond.
    const float s =
        std::max(0.0f, (d - type.startIncreaseSizeAt) / (type.increaseTwiceAt - type.startIncreaseSizeAt)) + 1.0f;
    float tint[3] = {source.colour[0] / 255.0f, source.colour[1] / 255.0f, source.colour[2] / 255.0f};
    const float mean = (tint[0] + tint[1] + tint[2]) / 3.0f;
    // Scaling all three components alike limits the mean to 4 and keeps the hue: (12, 6, 6) has
    // mean 8 and becomes (6, 3, 3).
    if (mean > 4.0f)
        for (float& t : tint)
            t *= 4.0f / mean;
    gsrPpConstant(driver, false, gsrPP_PS_PARAMS, tint[0], tint[1], tint[2], 0.0f);
    for (const gsrFLARE_SPRITE& sprite : type.sprites) {
        // Offset 0 is the source, 1 the screen centre and 2 the mirrored point beyond it;
        // offsetRot turns that line about the source.
        const float cx = x + sprite.offset * (dx * std::cos(sprite.offsetRot) + dy * std::sin(sprite.offsetRot));
        const float cy = y + sprite.offset * (dy * std::cos(sprite.offsetRot) - dx * std::sin(sprite.offsetRot));
        // Both half extents derive from the width, so a sizeRatio of 1 gives a square. Size 0.05
        // at width 1920 and s 1 gives 96, a quad 192 pixels wide.
        const float p = w * sprite.size * s;
        const float n = sprite.sizeRatio * p;
        const float rotation = sprite.lookAtSource * a + sprite.localRot;
        // Sprites away from the source fade with v, up to 4 times the intensity. One sitting on
        // the source ignores v: it keeps the plain intensity and rises to 3 times that at the
        // screen centre.
        const float brightness =
            sprite.offset != 0.0f ? source.intensity * 4.0f * v : source.intensity * (1.0f + 2.0f * c);
        float colour[3];
        for (int i = 0; i < 3; ++i)
            colour[i] = std::clamp(sprite.colour[i] * brightness * sprite.alpha / 255.0f, 0.0f, 255.0f) / 255.0f;
        FlareDrawQuad(driver, view.slot, "pp_flare_sprite", sprite.texture.Get(), cx, cy, p, n, rotation,
                      1.0f - 0.1f * sprite.offset, colour);
    }
    if (type.central && c > 0.0f) {
        // The half extent runs from 0.3 of the width as the glow appears to 0.6 with the source at
        // the centre. The grey reaches full white once intensity times c is 0.5.
        const float half = w * (c + 1.0f) * 0.5f * 0.6f;
        const float g = std::clamp(source.intensity * c * 2.0f * 255.0f, 0.0f, 255.0f) / 255.0f;
        const float grey[3] = {g, g, g};
        FlareDrawQuad(driver, view.slot, "pp_flare_glow", type.central.Get(), x, y, half, half, 0.0f, 1.0f, grey);
    }
}
