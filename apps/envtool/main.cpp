// envtool: a level's scene environment as the game builds it.
//
//   envtool vis FILE.lg [-camera X Y Z]
//   envtool grass FILE.lg DATA
//   envtool sky FILE.ps
//   envtool light FILE.ps [TYPES.cls]
//   envtool fog FOLDER [FILE.lg]
//   envtool flare FILE.ps
//   envtool cubemap DATA LEVEL
//
// Loads the level as far as its visibility needs: the scene, its object
// records on their templates (read from the DATABASE folder beside the
// level's folder), the visibility domains of its static tree, then the
// level start, which takes the domains' static lists from the level's
// "vis" block beside it (FILE.vis, read as the renderer reads it) or
// computes them from the volumes. Prints one line per domain, in the
// system's order:
//
//   DOMAIN: N static, M instances, links A B
//
// (N the static objects and M the instances its lists hold, then the names
// of the domains it links; "links" alone when none). With -camera the
// camera stands at X Y Z for the level's first frame, then each static
// object and instance it leaves hidden is printed as "hidden: NAME". A
// file that does not read or is not a scene is an error, exit 1; a "vis"
// block that is refused is one line, the lists computed, exit 1.
//
// "grass" generates the level's grass as the game does when the level has
// no stored grass: the grass types and texture list read from the data
// folder DATA ("grass_types", "mtl_grass_incl"), their templates from the
// DATABASE folder, the level's static collision and visibility domains,
// and prints
//
//   grass: N instances in M batches (types: NAME ...)
//
// (the types used, in the order the level first used them).
//
// "sky" reads the file's "sky" as the game reads "sky_data.ps" and
// prints its sun and the tables computed from it:
//
//   sun pitch P azimuth A, Rayleigh scale R, Mie scale M, horizon (r g b)
//
// (the horizon the average Rayleigh in-scatter of the horizon ring). An
// atmosphere refused is one line "sky: FILE: REASON", as the game says it;
// a file that does not read is an error, exit 1.
//
// "light" reads each top-level section of the file as a light description
// named by the section and prints it as read, with the logic type's
// priority and limit from the light manager's class file TYPES (its first
// section's "LogicTypes"; without it, or for a type it lacks, those a
// render light then takes):
//
//   NAME: TYPE, radius R, colour (R G B A) | colour spline N keys, logic "L" (priority P, max M)
//
// A "lightType" or "smResolution" the tables lack is one line on stderr
// naming the description, as the game says it, and exit 1; a file that
// does not read is an error, exit 1.
//
// "fog" reads FOLDER's "sky_data.ps" and "fog_data.ps" as the game reads
// them and, with a level, builds its sky-fog presets and fog volumes as
// the fog system does when the level starts; it prints each preset as
// "preset NAME:" and its fog's dump (one "key: value" line each), or, for
// no preset, "no presets; the fog data's fog:" and that fog's, then
// "fog volumes: N (NAMES)". A data file that is missing counts as empty;
// a FOLDER that is not a folder, a file that does not read, or a level
// that is not a scene, is an error, exit 1.
//
// "flare" reads the file as the flare record of its base name, as
// gsFlareCreateByName reads one, and prints its description as read:
//
//   NAME: texture T, distVisible D, fade F, lensFlare L|none
//
// A record that reads as an empty section makes no flare in the game: one
// line, exit 1, as does a file that does not read.
//
// "cubemap" runs the game headless on the data folder DATA (its "main.ssl"
// loads the level) for a few frames of the running level, as the game
// starts, with the OpenGL device where one draws: each cube-map probe of
// the level without a texture is captured as the level starts (anew:
// captures an earlier run left are not read), its six faces written under
// the user's cache folder (prebuild/textures/cube/).
// The game's own lines come first; then for each probe of the level named
// LEVEL that was captured
//
//   NAME: 6 faces written
//
// (0 faces when it drew nothing). A DATA without "main.ssl", or a LEVEL
// without a capture, is an error, exit 1.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "apps/torvexion/entry.h"
#include "engine/actor/dom_system.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/app/gs_command_line.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_startup.h"
#include "engine/ds/ds_tool_main.h"
#include "engine/env/env_cubemap.h"
#include "engine/env/env_flare_desc.h"
#include "engine/env/env_light_desc.h"
#include "engine/env/env_light_manager.h"
#include "engine/env/fog_system.h"
#include "engine/env/grass/grs_generate.h"
#include "engine/env/grass/grs_level.h"
#include "engine/env/grass/grs_types.h"
#include "engine/env/sky/fog_params.h"
#include "engine/env/sky/gsr_fog_volumes.h"
#include "engine/env/sky/gsr_sky.h"
#include "engine/env/sky/gsr_sky_params.h"
#include "engine/env/sky/gsr_sky_scatter.h"
#include "engine/env/vis_system.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fnm_name.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_level_path.h"
#include "engine/level/gs_level_template_load.h"
#include "engine/level/lvl_template_library.h"
#include "engine/levelsys/gs_level_objects.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_file.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_sysinfo.h"
#include "engine/os/os_thread.h"
#include "engine/physkit/phys_scene_ray_world.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gsr_vis_block.h"
#include "engine/ssl/ssl_system.h"
#include "engine/video/txm_manager.h"
#include "platform/plt_window.h"

namespace {

const char kEnvtoolUsage[] =
    "usage: envtool vis FILE.lg [-camera X Y Z]\n"
    "       envtool grass FILE.lg DATA\n"
    "       envtool sky FILE.ps\n"
    "       envtool light FILE.ps [TYPES.cls]\n"
    "       envtool fog FOLDER [FILE.lg]\n"
    "       envtool flare FILE.ps\n"
    "       envtool cubemap DATA LEVEL\n"
    "  vis   the level's visibility domains; with -camera, what that camera leaves hidden\n"
    "  grass the level's grass generated, its grass types read from the data folder DATA\n"
    "  sky   the sky's sun, the scales of its tables and its horizon\n"
    "  light the file's light descriptions as read, with their logic types from TYPES\n"
    "  fog   the fog of FOLDER's fog data and, with a level, its sky-fog presets and fog volumes\n"
    "  flare the file's flare description as read\n"
    "  cubemap the game run headless on DATA; the cube-map probes of LEVEL captured\n";

// A parameter script read as every tool reads one: only a regular file
// below 2 GB (a FIFO would wait for ever, a device never end). Null, the
// reason on err, when it does not read.
psSECTION LoadScript(psLOADER& loader, const char* fileName, std::FILE* err)
{
    int32_t size = 0;
    int readError = 0;
    char* bytes = osReadWholeFileBytes(fileName, &size, &readError);
    if (!bytes) {
        std::fprintf(err, "envtool: %s: cannot read: %s\n", fileName, osErrorText(readError));
        return psSECTION();
    }
    dsFree(bytes);
    const psSECTION section = loader.LoadFile(fileName, "", "");
    if (section.IsNull())
        std::fprintf(err, "envtool: %s: %s\n", fileName, loader.GetError().CStr());
    return section;
}

// The engine's log lines of a light description, counted.
int gLightLogLines = 0;
std::FILE* gLightErr = nullptr;
void LightLog(const char* text)
{
    ++gLightLogLines;
    std::fputs(text ? text : "", gLightErr ? gLightErr : stderr);
}

// The light descriptions of a parameter script: 0, or 1 when a file does
// not read or a description named a type or resolution the tables lack.
int PrintLights(const char* fileName, const char* typesName, std::FILE* out, std::FILE* err)
{
    psLOADER loader;
    const psSECTION file = LoadScript(loader, fileName, err);
    if (file.IsNull())
        return 1;
    dsHASH_MAP<dsSTRING, gsLIGHT_LOGIC_TYPE> types;
    if (typesName) {
        const psSECTION typesFile = LoadScript(loader, typesName, err);
        if (typesFile.IsNull())
            return 1;
        const psSECTION cls = typesFile.Count() > 0 ? psSECTION::FromData(typesFile.GetValueAt(0)) : psSECTION();
        psSECTION logic;
        if (!cls.IsNull() && cls.ReadSection("LogicTypes", logic) && !logic.IsNull())
            gsReadLightLogicTypes(logic, types);
    }
    gLightLogLines = 0;
    gLightErr = err;
    const osOUTPUT_HOOK oldHook = osSetLogOutputHook(&LightLog);
    for (int i = 0; i < file.Count(); ++i) {
        const psSECTION section = psSECTION::FromData(file.GetValueAt(i));
        if (section.IsNull())
            continue;
        const char* name = file.GetKeyName(i).GetStr();
        gsLIGHT_DESC desc;
        desc.Read(section, name);
        std::fprintf(out, "%s: %s, radius %.1f, ", name, gsLightTypeName(desc.lightType), double(desc.radius));
        const m3dSPL_COLOR* spline = desc.colorSpline.Get();
        if (spline && spline->GetKeyCount() != 1) {
            std::fprintf(out, "colour spline %d keys", spline->GetKeyCount());
        } else {
            float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            if (spline)
                spline->Evaluate(0.0f, c);
            std::fprintf(out, "colour (%.4g %.4g %.4g %.4g)", double(c[0]), double(c[1]), double(c[2]), double(c[3]));
        }
        const gsLIGHT_LOGIC_TYPE* type = types.FindValue(desc.logicType);
        std::fprintf(out, ", logic \"%s\" (priority %d, max %d)\n", desc.logicType.CStr(), type ? type->priority : 0,
                     type ? type->maxLights : 4);
    }
    osSetLogOutputHook(oldHook);
    gLightErr = nullptr;
    return gLightLogLines > 0 ? 1 : 0;
}

// The sky of a parameter script: 0, or 1 when it does not read or its
// atmosphere is refused.
int PrintSky(const char* fileName, std::FILE* out, std::FILE* err)
{
    psLOADER loader;
    const psSECTION section = LoadScript(loader, fileName, err);
    if (section.IsNull())
        return 1;
    gsrSKY_PARAMS sky;
    dsSTRING refusal;
    if (!gsrReadSkyParams(section, sky, &refusal)) {
        std::fprintf(err, "sky: %s: %s\n", fileName, refusal.CStr());
        return 1;
    }
    gsrSKY_TABLES tables;
    gsrSkyComputeTables(sky, gsrSKY_TABLE_SIZE, tables);
    const gsrSKY_INSCATTER horizon = gsrSkyHorizon(sky, gsrSKY_TABLE_SIZE);
    std::fprintf(out, "sun pitch %.1f azimuth %.1f, Rayleigh scale %.4g, Mie scale %.4g, horizon (%.4g %.4g %.4g)\n",
                 double(sky.sunPitch), double(sky.sunAzimuth), double(tables.rayleighScale), double(tables.mieScale),
                 double(horizon.rayleigh[0]), double(horizon.rayleigh[1]), double(horizon.rayleigh[2]));
    return 0;
}

// The flare record of a file, named by its base name: 0, or 1 when it does
// not read or is empty.
int PrintFlare(const char* fileName, std::FILE* out, std::FILE* err)
{
    psLOADER loader;
    const psSECTION section = LoadScript(loader, fileName, err);
    if (section.IsNull())
        return 1;
    char name[fioMAX_PATH];
    if (!fioGetNameNoExt(fileName, name))
        std::snprintf(name, sizeof name, "%s", fileName);
    if (section.IsEmpty()) {
        std::fprintf(err, "envtool: %s: the flare record is empty; it makes no flare\n", fileName);
        return 1;
    }
    gsFLARE_DESC desc;
    desc.Load(section);
    std::fprintf(out, "%s: texture %s, distVisible %g, fade %g, lensFlare %s\n", name,
                 desc.textureName.IsEmpty() ? "none" : desc.textureName.CStr(), double(desc.distVisible),
                 double(desc.fadeDuration), desc.lensFlare.IsEmpty() ? "none" : desc.lensFlare.CStr());
    return 0;
}

// A whole finite number; false for anything else.
bool ParseFloat(const char* text, float& value)
{
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !(d > -1e30 && d < 1e30))
        return false;
    value = float(d);
    return true;
}

void PrintDomain(const visDOMAIN& domain, std::FILE* out)
{
    std::fprintf(out, "%s: %d static, %d instances, links", domain.GetName().CStr(), domain.GetStaticList().Count(),
                 domain.GetInstanceList().Count());
    for (const visDOMAIN* link : domain.GetLinks())
        std::fprintf(out, " %s", link->GetName().CStr());
    std::fputc('\n', out);
}

// The folder of the level's templates: DATABASE beside the level's folder,
// as the game's configuration places them (SCENES and DATABASE side by
// side).
dsSTRING TemplateFolder(const char* levelPath)
{
    char folder[fioMAX_PATH];
    if (!fioGetDirPart(levelPath, folder) || !folder[0])
        std::strcpy(folder, "./");
    return dsSTRING(folder) + "../DATABASE";
}

// The scene's template of the name, else the template read from its file
// in the folder; null when there is none or it does not read.
objTEMPLATE* FindTemplate(objSCENE& scene, const dsSTRING& folder, const dsSTRING& name)
{
    if (objTEMPLATE* found = scene.FindTemplate(name.CStr()))
        return found;
    char path[fioMAX_PATH];
    fioFILE_MEM file;
    if (!fioMakeFileName(folder.CStr(), name.CStr(), "tpl", path, false) || !file.LoadFile(path))
        return nullptr;
    return gsLevelLoadTemplateFromFile(scene, name.CStr(), file);
}

// The level's object records as the level load places them, the last
// first: each on a new instance of its template, an entity bound to it
// when the record has a class. The entity is of the base class "entity":
// the level's own classes need the game's systems, and visibility asks of
// an instance only that an entity holds it and what its parameters say.
void CreateObjects(objSCENE& scene, const dsSTRING& folder)
{
    for (int32_t i = scene.instanceRecords.Count() - 1; i >= 0; --i) {
        const objINSTANCE_RECORD record = scene.instanceRecords[i];
        const dsSTRING name = gsLevelTemplateName(record.thirdName.CStr());
        objTEMPLATE* tpl = name.IsEmpty() ? nullptr : FindTemplate(scene, folder, name);
        lvlTEMPLATE* libraryTpl = tpl ? lvlTEMPLATE_LIBRARY::Get().Find(tpl->name.CStr()) : nullptr;
        if (!libraryTpl)
            continue;
        const dsSTRING className =
            record.script.IsNull() ? dsSTRING() : record.script.GetStringDef("class", dsSTRING());
        if (className.IsEmpty() && libraryTpl->className.IsEmpty()) {
            objINSTANCE* instance = scene.CreateInstance(tpl, nullptr);
            if (!instance)
                continue;
            instance->SetName(record.keyName.CStr());
            instance->SetTemplateName(tpl->name.CStr());
            instance->SetMatrix(record.matrix);
            instance->Show();
            continue;
        }
        entINST_PARAMS params;
        params.name = record.keyName;
        params.templateName = record.thirdName;
        params.matrix = record.matrix;
        params.section = record.script;
        params.paramsPresent = !record.script.IsNull();
        entCREATE_PARAMS create("entity", libraryTpl->name.CStr(), &params, 0);
        entCreateFromParams(&scene, create, libraryTpl);
    }
}

// The level's scene read from its file; false (with a line) when it
// does not read or is not a scene.
bool LoadScene(const char* path, objSCENE& scene, std::FILE* err)
{
    fioFILE_MEM file;
    errno = 0;
    if (!file.LoadFile(path)) {
        std::fprintf(err, "envtool: %s: cannot read: %s\n", path, osErrorText(errno != 0 ? errno : EIO));
        return false;
    }
    fioClearEarlyEnd();
    objSetLoadFile(&file, true);
    const bool loaded = scene.Load() != 0 && scene.staticRoot != nullptr;
    objSetLoadFile(nullptr, false);
    if (!loaded)
        std::fprintf(err, "envtool: %s: not a scene\n", path);
    return loaded;
}

// The actor run time the domains are made in, then the base domain system
// and the visibility domains' type, as start-up registers them; the
// visibility system, null when it cannot be had.
visSYSTEM* StartDomains()
{
    iaMANAGER::Get().Init();
    sslGetSystem()->Init();
    psLoaderCreate();
    gsDOMAIN_SYS* domains = nullptr;
    if (iaRegisterActorClasses() && entInitEntities())
        domains =
            gsDomainRegisterWithSystem("domain", "iactor", "domain", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
    if (domains && domains->Start() && visRegisterDomainType())
        return visFindSystem();
    return nullptr;
}

int Grass(const char* path, const char* dataFolder, std::FILE* out, std::FILE* err)
{
    // The surfaces' textures by name, which the texture list is matched
    // against (no pictures are read).
    txmMANAGER textures;
    txmSetManager(&textures);
    objSCENE scene;
    if (!LoadScene(path, scene, err)) {
        txmSetManager(nullptr);
        return 1;
    }
    gsSetCurrentLevelPath(path);
    gsSetCurrentLevelName(gsLevelBaseName(path).CStr());
    if (!StartDomains()) {
        std::fprintf(err, "envtool: the visibility domains could not be registered\n");
        txmSetManager(nullptr);
        return 1;
    }
    psLOADER::Get()->AddSearchDirectory(dataFolder, true);
    grsClearTypeTable();
    grsLoadTextureList();
    grsLoadTypes();
    objSetScene(&scene);
    // The types' templates, as the level finds them by name.
    const dsSTRING folder = TemplateFolder(path);
    grsTYPE_TABLE& table = grsGetTypeTable();
    for (int32_t i = 0; i < table.count; ++i)
        FindTemplate(scene, folder, table.types[i].name);
    gsDomainWalkLevelScene(scene.staticRoot);
    scene.PrepareLevel();
    physSCENE_RAY_WORLD world(scene);
    objSetPhysWorld(&world);
    grsBATCH_LIST batches;
    grsGenerate(batches);
    std::fprintf(out, "grass: %d instances in %d batches (types:", grsCountInstances(batches), batches.Count());
    for (int32_t level = 0; level < table.usedTypes; ++level)
        for (int32_t i = 0; i < table.count; ++i)
            if (table.types[i].levelIndex == level)
                std::fprintf(out, " %s", table.types[i].name.CStr());
    std::fputs(")\n", out);
    objSetPhysWorld(nullptr);
    grsResetLevel();
    iaMANAGER::Get().RemoveAll();
    objSetScene(nullptr);
    txmSetManager(nullptr);
    return 0;
}

int Vis(const char* path, const m3dV* camera, std::FILE* out, std::FILE* err)
{
    objSCENE scene;
    if (!LoadScene(path, scene, err))
        return 1;
    // The level's name and path: the "vis" block is read beside it, as
    // the renderer reads it for the game.
    gsSetCurrentLevelPath(path);
    gsSetCurrentLevelName(gsLevelBaseName(path).CStr());
    visSetBlockSource(&gsrReadVisBlock);
    int code = 1;
    if (StartDomains()) {
        visSYSTEM& system = *visFindSystem();
        objSetScene(&scene);
        CreateObjects(scene, TemplateFolder(path));
        gsDomainWalkLevelScene(scene.staticRoot);
        scene.PrepareLevel();
        apSetState(APP_LEVEL_RUNNING);
        iaMANAGER::Get().Broadcast(iaMSG_LEVEL_STARTED, 0);
        for (int32_t i = 0; i < system.GetDomainCount(); ++i)
            PrintDomain(*system.GetDomain(i), out);
        if (camera) {
            // The first frame: the new instances marked, then the camera.
            scene.MarkNewInstances();
            system.SetCameras(true, camera, nullptr);
            system.UpdateVisibility(&scene);
            for (const m3dOBJECT* object : scene.staticObjects)
                if (object && (object->byte & objVIS_CAMERA0) == 0)
                    std::fprintf(out, "hidden: %s\n", object->GetName());
            for (int32_t slot = 0; slot < objSCENE_INSTANCE_SLOTS; ++slot)
                if (const objINSTANCE* instance = scene.GetInstance(slot))
                    if ((instance->GetVisState() & objVIS_CAMERA0) == 0)
                        std::fprintf(out, "hidden: %s\n", instance->GetName().CStr());
        }
        iaMANAGER::Get().Broadcast(iaMSG_LEVEL_ENDED, 0);
        iaMANAGER::Get().RemoveAll();
        objSetScene(nullptr);
        code = 0;
    } else {
        std::fprintf(err, "envtool: the visibility domains could not be registered\n");
    }
    visSetBlockSource(nullptr);
    return code;
}

// FOLDER/NAME as a parameter script into `section`: true (the section
// empty) for a file that is not there, false (with a line) for one that
// does not read.
bool LoadDataFile(const char* folder, const char* name, psSECTION& section, std::FILE* err)
{
    const dsSTRING path = dsSTRING(folder) + "/" + name;
    if (!osFileExists(path.CStr())) {
        // Missing counts as empty; an entry that is there but does not
        // resolve (a link to nowhere or to itself) is a file that does not read.
        struct stat entry {};
        if (lstat(path.CStr(), &entry) != 0)
            return true;
        std::fprintf(err, "envtool: %s: cannot be read\n", path.CStr());
        return false;
    }
    psLOADER loader;
    section = loader.LoadFile(path.CStr(), "", "");
    if (section.IsNull()) {
        std::fprintf(err, "envtool: %s: %s\n", path.CStr(), loader.GetError().CStr());
        return false;
    }
    return true;
}

int Fog(const char* folder, const char* level, std::FILE* out, std::FILE* err)
{
    if (const uint32_t attributes = osGetFileAttributes(folder);
        attributes == osATTR_INVALID || !(attributes & osATTR_DIRECTORY)) {
        std::fprintf(err, "envtool: %s: not a folder that can be read\n", folder);
        return 1;
    }
    gsrSKY& sky = gsrGetSky();
    if (!LoadDataFile(folder, "sky_data.ps", sky.skyData, err) ||
        !LoadDataFile(folder, "fog_data.ps", sky.fogData, err))
        return 1;
    gsrSKY_PARAMS params = gsrGetSkyParams();
    dsSTRING refusal;
    if (!sky.skyData.IsNull() && !gsrReadSkyParams(sky.skyData, params, &refusal))
        std::fprintf(err, "sky: %s/sky_data.ps: %s\n", folder, refusal.CStr());
    gsrSetSkyParams(params);
    objSCENE scene;
    if (level && !LoadScene(level, scene, err))
        return 1;
    iaMANAGER::Get().Init();
    sslGetSystem()->Init();
    psLoaderCreate();
    if (!iaRegisterActorClasses() || !entInitEntities()) {
        std::fprintf(err, "envtool: the actor classes could not be registered\n");
        return 1;
    }
    fogSYSTEM system;
    if (level) {
        objSetScene(&scene);
        CreateObjects(scene, TemplateFolder(level));
        scene.PrepareLevel();
    }
    system.RebuildPresets(level ? &scene : nullptr);
    dsSTRING text;
    if (system.GetPresets().Count() == 0) {
        text += "no presets; the fog data's fog:\n";
        fogDumpParams(text, system.GetCamera(0).current);
    }
    for (const fogPRESET& preset : system.GetPresets()) {
        text += dsStrFormat("preset %s:\n", preset.name.CStr());
        fogDumpParams(text, preset.fog);
    }
    const gsrFOG_VOLUMES& volumes = gsrGetFogVolumes();
    text += dsStrFormat("fog volumes: %d (", volumes.volumes.Count());
    for (int32_t i = 0; i < volumes.volumes.Count(); ++i)
        text += dsStrFormat("%s%s", i > 0 ? ", " : "", volumes.volumes[i].name);
    text += ")\n";
    std::fputs(text.CStr(), out);
    gsrClearFogVolumes();
    iaMANAGER::Get().RemoveAll();
    objSetScene(nullptr);
    return 0;
}

// The captures the game's run reported, with the level each was made in,
// and the level the tool asks for.
struct CUBE_CAPTURE {
    std::string level;
    std::string probe;
    int32_t faces = 0;
};
std::vector<CUBE_CAPTURE> gCubeCaptures;
std::string gCubeLevel;

void RecordCubeCapture(const char* probe, int32_t faces)
{
    gCubeCaptures.push_back({gsCurrentLevelName(), probe ? probe : "", faces});
}

// The game's run ends the process (pltExit): its captures are printed at
// its end, and none in the level makes the exit code 1.
void ReportCubeCaptures(int code)
{
    int found = 0;
    for (const CUBE_CAPTURE& capture : gCubeCaptures)
        if (capture.level == gCubeLevel) {
            std::fprintf(stdout, "%s: %d faces written\n", capture.probe.c_str(), int(capture.faces));
            ++found;
        }
    if (found == 0)
        std::fprintf(stderr, "envtool: %s: no cube-map probe was captured in the level\n", gCubeLevel.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(found == 0 && code == 0 ? 1 : code);
}

int Cubemap(const char* data, const char* level, std::FILE* err)
{
    // The folder as given, absolute: the game runs from its program's folder.
    std::string folder = data;
    char started[4096];
    if (folder.empty() || (folder[0] != '/' && getcwd(started, sizeof started)))
        folder = std::string(started) + "/" + folder;
    if (!osFileExists((folder + "/main.ssl").c_str())) {
        std::fprintf(err, "envtool: %s: no main.ssl: not a game data folder\n", data);
        return 1;
    }
    osSetThreadIndex(0);
    char program[4096];
    if (osGetExecutableFolder(program, sizeof program) && chdir(program) != 0) {
        // The run goes on in the folder it was started from.
    }
    // The game's configuration as its start-up makes it (which then keeps
    // it), its scripts and data read from the folder.
    dsDataRuntimeInit();
    psLoaderCreate();
    if (!apConfigCreateGlobal("game.cfg")) {
        std::fprintf(err, "envtool: no game configuration\n");
        return 1;
    }
    apConfigSetString("Level", "pathPS", folder.c_str());
    gCubeCaptures.clear();
    gCubeLevel = level;
    cubeSetCaptureReport(&RecordCubeCapture);
    // The tool takes the captures: what an earlier run left is not reused.
    cubeSetReadEarlierCaptures(false);
    pltSetExitHook(&ReportCubeCaptures);
    // The frames of the running level: the first one's update starts a
    // capture, the next draws its faces before its own update writes them.
    const char* const arguments[] = {"envtool", "-frames", "4"};
    RunGame(MakeStartupParams(gsJoinCommandLine(3, arguments)));
    // A run that returns ends as pltExit would.
    ReportCubeCaptures(0);
    return 1;
}

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kEnvtoolUsage, out);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "flare") == 0)
        return PrintFlare(argv[2], out, err);
    if (argc == 3 && std::strcmp(argv[1], "sky") == 0)
        return PrintSky(argv[2], out, err);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "light") == 0)
        return PrintLights(argv[2], argc == 4 ? argv[3] : nullptr, out, err);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "fog") == 0)
        return Fog(argv[2], argc == 4 ? argv[3] : nullptr, out, err);
    if (argc == 3 && std::strcmp(argv[1], "vis") == 0)
        return Vis(argv[2], nullptr, out, err);
    if (argc == 4 && std::strcmp(argv[1], "grass") == 0)
        return Grass(argv[2], argv[3], out, err);
    if (argc == 4 && std::strcmp(argv[1], "cubemap") == 0)
        return Cubemap(argv[2], argv[3], err);
    if (argc == 7 && std::strcmp(argv[1], "vis") == 0 && std::strcmp(argv[3], "-camera") == 0) {
        m3dV camera;
        if (!ParseFloat(argv[4], camera.x) || !ParseFloat(argv[5], camera.y) || !ParseFloat(argv[6], camera.z)) {
            std::fprintf(err, "envtool: vis: -camera takes three numbers\n");
            return 1;
        }
        return Vis(argv[2], &camera, out, err);
    }
    std::fputs(kEnvtoolUsage, err);
    return 1;
}

}   // namespace

int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
