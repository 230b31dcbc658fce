/*
 * Ambient blocks are filled from parameter sections and handed to the light manager. Start-up
 * reads the package record into the one shared default block and registers the script function.
 * Each later script call is unpacked by NativeSetAmbient and goes through gsSetAmbient, which
 * reads the call's section over a copy of that default.
 */
#include "engine/env/env_ambient.h"

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_strid.h"
#include "engine/env/sky/env_linear_colour.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

constexpr const char* kAmbientSides[6] = {"Xpos", "Xneg", "Ypos", "Yneg", "Zpos", "Zneg"};
constexpr const char* kSetAmbient =
    "vidSetAmbient(camIdx : int, domainID : object, psParams : psSECTION, useInterpolation : bool)";

gsAMBIENT_BLOCK gDefaultAmbient;

// The side from four numbers; false, the side untouched, for anything else.
bool ReadAmbientSide(const psSECTION& cube, const char* key, float side[4])
{
    psARRAY values;
    if (!cube.ReadArray(key, values) || values.Count() != 4)
        return false;
    // The numbers are gathered in a local first, so a third value that fails to convert leaves the
    // side as it was, not half written.
    float rgba[4];
    for (int i = 0; i < 4; ++i)
        if (!values.Get(i).GetFloat(rgba[i], dsCONV_TYPED_READ))
            return false;
    float linear[4];
    envLinearColour(m3dCOLOR{rgba[0], rgba[1], rgba[2], rgba[3]}, linear);
    // Alpha is held to 0-255 before scaling: 255 gives an intensity of 64, 300 gives 64 as well,
    // and -5 gives 0, which makes the whole side black.
    const float alpha = rgba[3] < 0.0f ? 0.0f : rgba[3] > 255.0f ? 255.0f : rgba[3];
    const float intensity = alpha * 0.003921569f * 64.0f;
    for (int c = 0; c < 3; ++c)
        side[c] = linear[c] * intensity;
    side[3] = intensity;
    return true;
}

void NativeSetAmbient(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    // Arguments left out fall back to camera -1, an empty section and no interpolation.
    int camera = -1;
    if (count > 0 && arguments && !arguments[0].GetInt(camera, dsCONV_EXPLICIT))
        camera = -1;
    const psSECTION params = count > 2 && arguments ? psSECTION::FromData(arguments[2]) : psSECTION();
    bool interpolate = false;
    if (count > 3 && arguments && !arguments[3].GetBool(interpolate, dsCONV_EXPLICIT))
        interpolate = false;
    gsSetAmbient(camera, params, interpolate);
}

}   // namespace

int gsReadAmbient(gsAMBIENT_BLOCK& block, const psSECTION& section)
{
    struct CUBE {
        const char* name;
        int first;
    };
    static constexpr CUBE kCubes[2] = {{"indoor", gsAMBIENT_BLOCK::kIndoor}, {"outdoor", gsAMBIENT_BLOCK::kOutdoor}};
    int refused = 0;
    for (const CUBE& c : kCubes) {
        const psSECTION cube = section.GetSectionDef(c.name);
        if (cube.IsNull() || cube.IsEmpty())
            continue;
        // A missing key is passed over before the read, so only a key that is present with a bad
        // value counts as refused.
        for (int s = 0; s < 6; ++s)
            if (cube.HasKey(kAmbientSides[s]) && !ReadAmbientSide(cube, kAmbientSides[s], block.colours[c.first + s]))
                ++refused;
    }
    return refused;
}

gsAMBIENT_BLOCK& gsGetDefaultAmbient() { return gDefaultAmbient; }

void gsSetAmbient(int camera, const psSECTION& params, bool interpolate)
{
    // Working on a copy keeps the default intact, so settings from one call do not carry over into
    // the next.
    gsAMBIENT_BLOCK block = gDefaultAmbient;
    gsReadAmbient(block, params);
    // SetAmbient's last argument has the opposite sense of interpolate, hence the negation.
    if (objLIGHT_MNG* lights = objLIGHT_MNG::Get())
        lights->SetAmbient(camera, block, !interpolate);
}

bool gsRegisterAmbient()
{
    if (psLOADER* loader = psLOADER::Get()) {
        const psSECTION record = loader->LoadPakRecord(gsAMBIENT_RECORD, "", "");
        const int refused = gsReadAmbient(gDefaultAmbient, record);
        if (refused > 0)
            osErrorOutput("ambient: %s: %d sides that are not four numbers keep their values\n", gsAMBIENT_RECORD,
                          refused);
    }
    if (sslSystem* system = sslGetSystem()) {
        const sslCLASS_REF global = system->GetGlobalObject().GetClass();
        // The member look-up keeps a repeated registration from adding the function twice.
        if (!global.IsNull() && global.FindMember(dsSTRID("vidSetAmbient")) < 0)
            global.AddCbFuncEx(kSetAmbient, &NativeSetAmbient, "main", nullptr);
    }
    return true;
}
