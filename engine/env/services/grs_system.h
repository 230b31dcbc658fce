// The grass system as the render passes see it: for the object instance of
// a grass patch, the patch's vertex constants (float4 rows) and the integer
// grass type of its patch, which the grass pass loads for each patch draw.
//
// The least form: a table of patches that whoever builds them sets (tests
// by hand; nothing in the program sets it yet) and the grass pass asks. The
// grass system, once built, rebuilds a patch's rows once per frame before
// handing them out, in place of this table.
//
// Set on the main thread between frames, while no render job runs; the
// render jobs only read it. The rows handed out stay valid until their
// patch is set again or the table is cleared.
#pragma once

#include <cstdint>

class m3dOBJECT;

class grsSYSTEM {
public:
    // The rows of the instance's patch (count float4 rows, four floats
    // each); null with count 0 for an instance that is no patch (null
    // among them).
    static const float* GetPatchConstants(const m3dOBJECT* instance, int32_t& count);
    // The grass type of the instance's patch; 0 for no patch.
    static int32_t GetTypeValue(const m3dOBJECT* instance);

    // Makes the instance a patch with a copy of `count` rows (none for a
    // count below 1 or null rows) and the type, replacing what it had.
    // False for a null instance.
    static bool SetPatch(const m3dOBJECT* instance, const float* rows, int32_t count, int32_t type);
    // Forgets every patch.
    static void ClearPatches();
};
