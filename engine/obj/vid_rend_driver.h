// vidREND_DRIVER: the video layer's render driver over the render driver
// base, in its least form: the world-matrix slot, the draw state of the
// coloured drawing operations, the dynamic geometry buffer (recording, see
// vid_imm_draw.h) and the immediate drawing operations. The pixel-centre
// convention of screen quads is a property of the driver, so that a back
// end whose pixel centres lie on the grid does not offset them twice.
//
// It lives beside the render driver base in engine_obj, which links
// engine_video: a class derived from the base cannot sit in engine/video
// without a cycle between the two libraries.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/rend_driver.h"
#include "engine/obj/vid_imm_draw.h"

struct m3dOBOX;

// A point list of DrawPointPolygon.
struct vidPOINT_LIST {
    int32_t count = 0;
    const m3dV* points = nullptr;
};

class vidREND_DRIVER : public rendDRIVER {
public:
    vidREND_DRIVER();
    ~vidREND_DRIVER() override;

    // Slot 15: the world matrix (null: identity); nothing while the
    // immediate mode is off.
    void SetWorldMatrix(const m3dMATR* matrix) override;
    // vidImmDraw through the driver's dynamic geometry buffer.
    int DrawImmediate(const vidIMM_DRAW& draw) override;

    // Indexed triangle list, 3 indices a triangle.
    void DrawTriangles(const void* vertices, int32_t vertexCount, const uint16_t* indices, int32_t triangleCount,
                       uint32_t flags, int32_t variant, uint32_t tag);
    // With the world matrix cleared, without indices: kind 1 "POLY", kind 0
    // "TRIL", kind 2 "LINE", kind 3 "LINE".
    void DrawPolygon(const void* vertices, int32_t count, uint32_t flags, int32_t variant);
    void DrawTriangleList(const void* vertices, int32_t count, uint32_t flags, int32_t variant);
    void DrawLines(const void* vertices, int32_t count, uint32_t flags, int32_t variant);
    void DrawLineStrip(const void* vertices, int32_t count, uint32_t flags, int32_t variant);
    // The draw state (colour = the ARGB channels / 255, texture, value; the
    // texture held while the call runs), then the vertices as one polygon
    // "POLY" with the world matrix cleared.
    void DrawColoredPolygon(int32_t count, const vidIMM_VERTEX* vertices, int32_t value, uint32_t argb,
                            txmTEXTURE* texture);
    // Each point as {x, y, z, colour, 0, 0}, then DrawColoredPolygon.
    void DrawPointPolygon(const vidPOINT_LIST& points, int32_t value, uint32_t argb, txmTEXTURE* texture);
    // (x0, y0, u0, v0), (x0, y1, u0, v1), (x1, y1, u1, v1), (x1, y0, u1, v0)
    // at depth z, colour 0xFFFFFFFF.
    static void FillRectVertices(vidIMM_VERTEX out[4], float x0, float y0, float u0, float v0, float x1, float y1,
                                 float u1, float v1, float z);
    void DrawRect(float x0, float y0, float u0, float v0, float x1, float y1, float u1, float v1, float z,
                  int32_t value, uint32_t argb, txmTEXTURE* texture);
    // The box's eight corners as 12 triangles, format 1, tag "OBB ".
    void DrawOBox(const m3dOBOX& box);

    // The draw state with its format and the two further constants.
    void SetDrawState(const vidDRAW_STATE& state);
    const vidDRAW_STATE& GetDrawState() const { return m_dynGeom.GetState(); }

    void SetImmediateMode(bool on) { m_immediateMode = on; }
    bool IsImmediateMode() const { return m_immediateMode; }
    // What slot 15 last set (identity for null) and how often it was set.
    const m3dMATR& GetWorldMatrix() const { return m_world; }
    int32_t GetWorldMatrixSets() const { return m_worldSets; }

    vidPIXEL_CENTRE GetPixelCentre() const { return m_pixelCentre; }
    void SetPixelCentre(vidPIXEL_CENTRE centre) { m_pixelCentre = centre; }
    // vidMakeScreenQuad with this driver's pixel-centre convention.
    const float* MakeScreenQuad(vidSCREEN_VERTEX out[4], float width, float height, float z, float textureWidth,
                                float textureHeight, const float* source, const float* destination) const;

    vidDYNGEOM_BUFFER& GetDynGeom() { return m_dynGeom; }

private:
    void DrawUnindexed(int32_t kind, uint32_t tag, const void* vertices, int32_t count, uint32_t flags,
                       int32_t variant);

    vidDYNGEOM_BUFFER m_dynGeom;
    m3dMATR m_world;
    int32_t m_worldSets = 0;
    bool m_immediateMode = true;
    vidPIXEL_CENTRE m_pixelCentre = vidPIXEL_CENTRE::HALF_PIXEL_OFFSET;
};

// The coloured operations' default state: colour (1, 1, 1, 1), no texture.
void vidSetDefaultDrawState(vidREND_DRIVER& driver);
