// Lens flares: up to two flare sources per camera slot, drawn as a chain of
// sprites along the line from the source through the screen centre, with
// an optional central glow, shaped by the source's distance from the
// screen centre (in screen widths). The flare types come from the
// parameter record "lens_flares" (LoadParams), one sub-section per type; a
// source naming a type that is not there adds a default type, which has no
// sprites and draws nothing.
//
// Each sprite and the glow is one draw of render pass 0 over a quad the
// vertex program places: vertex 22 (centre x, y in pixels, half extents),
// vertex 24 z, w the rotation (cos, sin), vertex 25 (depth, red, green,
// blue; the vertex colour 0-1); pixel 44 the source's tint (the fourth
// component 0); the sprite's texture on sampler 0.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/postproc/gsr_pp_effect.h"
#include "engine/postproc/gsr_pp_params.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_texture.h"

class vidDRIVER;
struct gsrPP_VIEW;

struct gsrFLARE_SPRITE {
    txmTEXTURE_REF texture;
    float offset = 0.0f;
    float offsetRot = 0.0f;
    float localRot = 0.0f;
    float size = 0.0f;
    float sizeRatio = 1.0f;
    float lookAtSource = 1.0f;
    float colour[3] = {255.0f, 255.0f, 255.0f};
    float alpha = 255.0f;   // already multiplied by "transp"
};

struct gsrFLARE_TYPE {
    std::vector<gsrFLARE_SPRITE> sprites;
    txmTEXTURE_REF central;
    float invisibleAtMin = 0.16f;
    float mostVisibleAt = 0.5f;
    float invisibleAtMax = 0.8f;
    float startIncreaseSizeAt = 0.2f;
    float increaseTwiceAt = 1.0f;
};

class gsrPP_LENS_FLARE : public gsrPP_EFFECT {
public:
    void Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags) override;
    // Adds the types of the record's sub-sections (a name met before keeps
    // its first definition).
    void LoadParams(const psSECTION& section);
    // Draws the slot's sources onto the bound target.
    void Draw(vidDRIVER& driver, const gsrPP_VIEW& view);
    // One source at pixel (x, y) of the view's frame.
    void DrawSource(vidDRIVER& driver, const gsrPP_VIEW& view, float x, float y, const gsrFLARE_SOURCE& source);

    const gsrFLARE_TYPE* FindType(const char* name) const;
    size_t GetTypeCount() const { return m_types.size(); }
    const gsrPP_LENS_FLARE_PARAMS& GetRecord(int32_t slot) const { return m_slots[slot == 1 ? 1 : 0]; }

private:
    std::map<std::string, gsrFLARE_TYPE> m_types;
    gsrPP_LENS_FLARE_PARAMS m_slots[2];
};
