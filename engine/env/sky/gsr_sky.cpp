#include "engine/env/sky/gsr_sky.h"

#include <algorithm>
#include <cstring>

#include "engine/env/services/env_sky_sun.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_lock.h"
#include "engine/os/os_log_output.h"
#include "engine/pass/vid_pass_fog.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/txm_manager.h"

namespace {

// The tables hold the square roots of linear light in bytes
// (gsrSkyRootTexel), read with no sRGB decode: an 8-bit filtered read is
// several times cheaper than a half-float one on a software rasteriser,
// and the sky squares the lookup back to linear light.
constexpr uint32_t kTableFlags = txmFLAG_GENERATED | txmFLAG_KEPT;
constexpr int32_t kPixelFormat = 0;   // A8R8G8B8

gsrSKY gSky;

// The record the main thread sets and the render job copies, and how many
// times it was set (the frame's copy notices a change by it).
osCRITICAL_SECTION gSharedLock;
gsrSKY_PARAMS gShared;
uint32_t gSharedChanges = 0;
uint32_t gFrameChanges = 0;

// Strings count their uses in plain integers: a record that crosses
// threads takes text blocks of its own.
void CopyAcrossThreads(gsrSKY_PARAMS& to, const gsrSKY_PARAMS& from)
{
    to = from;
    to.lensFlare = dsSTRING(from.lensFlare.CStr());
    to.skyTexture = dsSTRING(from.skyTexture.CStr());
}

psSECTION LoadRecord(const char* name)
{
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return psSECTION();
    const psSECTION record = loader->LoadPakRecord(name, "", "");
    // A file that is absent is no error: the sky keeps what it has.
    if (record.IsNull() && std::strncmp(loader->GetError().CStr(), "Can't open file", 15) != 0)
        osErrorOutput("sky: %s: %s\n", name, loader->GetError().CStr());
    return record;
}

txmTEXTURE* TakeTable(txmMANAGER& textures, const char* name, int32_t size)
{
    txmTEXTURE* table = textures.GetTexture(name, kTableFlags);
    if (!table)
        return nullptr;
    table->SetAddressModes(1, 1);
    table->Create(size, size, 1, kPixelFormat, 1, 1);
    return table;
}

void DestroyTable(txmTEXTURE*& table)
{
    if (txmMANAGER* textures = txmGetManager(); textures && table)
        textures->DestroyTexture(table);
    table = nullptr;
}

// Writes the table's texels as their roots (gsrSkyRootTexel). A
// texture of the table's name made otherwise (another size or format: Create
// leaves a made texture as it is) or locking with rows too short is left
// alone, said on stderr, rather than written past its rows.
void LoadTable(txmTEXTURE* table, const dsVECTOR<uint8_t>& texels, int32_t size)
{
    if (!table || size <= 0 || texels.Count() < size * size * 4)
        return;
    if (table->format != kPixelFormat || table->width != size || table->height != size) {
        osErrorOutput("sky: %s is not a %d x %d A8R8G8B8 table: not written\n", table->GetName().CStr(), size, size);
        return;
    }
    int32_t pitch = 0;
    uint8_t* rows = table->Lock(0, 0, pitch);
    if (!rows)
        return;
    if (pitch < size * 4) {
        table->Unlock(0);
        osErrorOutput("sky: %s locks with rows of %d bytes: not written\n", table->GetName().CStr(), pitch);
        return;
    }
    for (int32_t i = 0; i < size; ++i) {
        uint8_t* row = rows + int64_t(i) * pitch;
        for (int32_t j = 0; j < size; ++j)
            gsrSkyRootTexel(&texels[(i * size + j) * 4], row + j * 4);
    }
    table->Unlock(0);
}

}   // namespace

gsrSKY& gsrGetSky() { return gSky; }

gsSKY_SCRIPT_VALUES& gsSkyParams()
{
    static gsSKY_SCRIPT_VALUES values;
    return values;
}

gsrSKY_PARAMS gsrGetSkyParams()
{
    gsrSKY_PARAMS params;
    gSharedLock.Enter();
    CopyAcrossThreads(params, gShared);
    gSharedLock.Leave();
    return params;
}

void gsrSetSkyParams(const gsrSKY_PARAMS& params)
{
    gSharedLock.Enter();
    CopyAcrossThreads(gShared, params);
    ++gSharedChanges;
    gSharedLock.Leave();
    envSKY_SUN sun;
    const m3dV& toSun = params.sunDirection;
    const float light[3] = {-toSun.x, -toSun.y, -toSun.z};
    for (int c = 0; c < 3; ++c) {
        sun.direction[c] = light[c];
        sun.colour[c] = params.sunColour[c] * params.sunColourMultiplier;
    }
    envSetSkySun(sun);
}

void gsrSkyBeginFrame()
{
    gSharedLock.Enter();
    if (gFrameChanges != gSharedChanges) {
        CopyAcrossThreads(gSky.params, gShared);
        gFrameChanges = gSharedChanges;
        // Compared by what the build reads: a level start and its presets
        // set the same sky more than once, and a build is costly. A sky
        // texture released since (at a level's end) is taken again.
        const gsrSKY_PARAMS& built = gSky.builtFrom;
        const dsSTRING& texture = gSky.params.skyTexture;
        if (!gsrSkySameScatter(gSky.params, built) || !(texture == built.skyTexture) ||
            (!texture.IsEmpty() && !gSky.skyTexture.Get()))
            gSky.built = 0;
    }
    gSharedLock.Leave();
}

void gsrLoadSkyDescriptions()
{
    gSky.tableSize = gsrSKY_TABLE_SIZE;
    if (txmMANAGER* textures = txmGetManager()) {
        gSky.rayleighTable = TakeTable(*textures, "__SKY_RAYLEIGH__", gSky.tableSize);
        gSky.mieTable = TakeTable(*textures, "__SKY_MIE__", gSky.tableSize);
    }
    // The tables were made anew: they take the next frame's build.
    gSky.built = 0;
    gsrSKY_PARAMS params = gsrGetSkyParams();
    params.skyTexture = dsSTRING();
    gsrSetSkyParams(params);
    gSky.skyDescription = LoadRecord("sky_desc.ps");
    gSky.fogDescription = LoadRecord("fog_desc.ps");
    gsrLoadSkyData();
}

void gsrLoadSkyData()
{
    gSky.skyData = LoadRecord("sky_data.ps");
    gSky.fogData = LoadRecord("fog_data.ps");
    if (gSky.skyData.IsNull())
        return;
    gsrSKY_PARAMS params = gsrGetSkyParams();
    dsSTRING refusal;
    if (gsrReadSkyParams(gSky.skyData, params, &refusal))
        gsrSetSkyParams(params);
    else
        osErrorOutput("sky: sky_data.ps: %s\n", refusal.CStr());
}

void gsrReleaseSkyTexture() { gSky.skyTexture.Release(); }

void gsrReleaseSky()
{
    DestroyTable(gSky.rayleighTable);
    DestroyTable(gSky.mieTable);
    gsrReleaseSkyTexture();
    gSky.skyDescription = psSECTION();
    gSky.skyData = psSECTION();
    gSky.fogDescription = psSECTION();
    gSky.fogData = psSECTION();
    gSky.built = 0;
}

void gsrBuildSkyTables()
{
    const gsrSKY_PARAMS& params = gSky.params;
    const gsrSKY_INSCATTER horizon = gsrSkyHorizon(params, gSky.tableSize);
    std::copy(horizon.rayleigh, horizon.rayleigh + 4, gSky.horizonRayleigh);
    std::copy(horizon.mie, horizon.mie + 4, gSky.horizonMie);
    gsrReleaseSkyTexture();
    if (!params.skyTexture.IsEmpty()) {
        if (txmMANAGER* textures = txmGetManager())
            gSky.skyTexture.Assign(textures->GetTexture(params.skyTexture.CStr(), 0));
        return;
    }
    gsrSKY_TABLES tables;
    gsrSkyComputeTables(params, gSky.tableSize, tables);
    gSky.rayleighScale = tables.rayleighScale;
    gSky.mieScale = tables.mieScale;
    LoadTable(gSky.rayleighTable, tables.rayleigh, tables.size);
    LoadTable(gSky.mieTable, tables.mie, tables.size);
}

void gsrBuildSkyDome() { gsrSkyComputeDome(gSky.params, gSky.domeVertices, gSky.domeIndices); }

void gsrEnsureSkyBuilt()
{
    if (gSky.built)
        return;
    gsrBuildSkyTables();
    gsrBuildSkyDome();
    gSky.builtFrom = gSky.params;
    gSky.built = 1;
    ++gSky.builds;
    if (osDebugOutputOn())
        osDebugPrint(dsStrFormat("sky: tables built %d x %d, sun pitch %.1f azimuth %.1f\n", gSky.tableSize,
                                 gSky.tableSize, double(gSky.params.sunPitch), double(gSky.params.sunAzimuth))
                         .CStr());
}

void gsrSkyFogPassParams(const gsrSKY& sky, vidPASS_FOG_PARAMS& record)
{
    const gsrSKY_PARAMS& p = sky.params;
    const m3dV& toSun = p.sunDirection;
    const float light[4] = {-toSun.x, -toSun.y, -toSun.z, 0.0f};
    std::copy(light, light + 4, record.skySunDir);
    for (int c = 0; c < 3; ++c) {
        const float w = p.wavelength[c];
        const float sun = p.sunColourMultiplier * p.sunColour[c];
        record.skyRayleighFactor[c] = w > 0.0f ? sky.rayleighScale * p.rayleighK * sun / (w * w * w * w) : 0.0f;
    }
    record.skyRayleighFactor[3] = 0.0f;
    for (int c = 0; c < 4; ++c)
        record.skyMieFactor[c] = p.sunColourMultiplier * p.sunColour[c] * p.mieK * sky.mieScale;
    const float g = p.mieG;
    const float phase[4] = {1.5f * (1.0f - g * g) / (2.0f + g * g), 1.0f + g * g, 2.0f * g, 0.0f};
    std::copy(phase, phase + 4, record.skyMiePhase);
    record.skyTextureIntensity = p.skyTextureIntensity * gsSkyParams().intensity.load(std::memory_order_relaxed);
    record.tex1.Assign(sky.rayleighTable);
    record.tex2.Assign(sky.mieTable);
    record.tex3.Assign(sky.skyTexture.Get());
}
