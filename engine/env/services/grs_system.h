// The grass system as the render passes see it: the grass batches to draw
// this frame, and for each batch's render object its vertex constants
// (float4 rows, loaded from c20 on) and the number of instances of its
// stream (loaded into c19 as (count, 0, 0, 0)).
//
// The grass entity (engine/env/grass/grs_entity.h) hands them over once a
// frame before drawing: the draw list of the active batches, whose rows it
// refreshed that frame; a batch that leaves the active list loses its
// patch. Tests set patches by hand. The grass draw (engine/env/grass/
// grs_draw.h) draws the list after each view's opaque queue, one instanced
// draw a batch.
//
// Set on the main thread between frames, while no render job runs; the
// render jobs only read it. The rows handed out stay valid until their
// patch is set again, removed or the table is cleared.
#pragma once

#include <cstdint>

class m3dOBJECT;

class grsSYSTEM {
public:
    // The rows of the object's patch (count float4 rows, four floats each);
    // null with count 0 for an object that is no patch (null among them).
    // instanceCount, when given, receives GetInstanceCount's answer from
    // the same look-up.
    static const float* GetPatchConstants(const m3dOBJECT* object, int32_t& count, int32_t* instanceCount = nullptr);
    // The instance count of the object's patch; 0 for no patch.
    static int32_t GetInstanceCount(const m3dOBJECT* object);

    // Makes the object a patch with a copy of `count` rows (none for a
    // count below 1 or null rows) and the instance count, replacing what it
    // had. False for a null object.
    static bool SetPatch(const m3dOBJECT* object, const float* rows, int32_t count, int32_t instanceCount);
    // The object is no patch any more; nothing for one that is none.
    static void RemovePatch(const m3dOBJECT* object);
    // Forgets every patch and the draw list.
    static void ClearPatches();

    // The render objects of the grass to draw this frame (a copy is kept).
    static void SetDrawList(m3dOBJECT* const* objects, int32_t count);
    static m3dOBJECT* const* GetDrawList(int32_t& count);

    // The cut of the grass within the radius of a point (`all`: every
    // batch, not only the active ones), for code that marks the ground
    // (the decals). The grass registration installs it; Cut answers false,
    // doing nothing, without a cut or while no grass lives (the cut's own
    // answer).
    using CUT = bool (*)(float x, float y, float z, float radius, bool all);
    static void SetCut(CUT cut);
    static bool Cut(float x, float y, float z, float radius, bool all);
};
