// envtool: a level's scene environment as the game builds it.
//
//   envtool vis FILE.lg [-camera X Y Z]
//
// Loads the level's scene, builds its visibility domains as level start
// does (every "visibility" domain node of the static scene) and prints one
// line per domain, in the system's order:
//
//   DOMAIN: N static, M instances, links A B
//
// (N the static objects and M the instances its lists hold, then the names
// of the domains it links; "links" alone when none). With -camera the
// camera stands at X Y Z for one update, then each static object it leaves
// hidden is printed as "hidden: NAME". A file that does not read or is not
// a scene is an error, exit 1.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/actor/dom_system.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_tool_main.h"
#include "engine/env/vis_system.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_file.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"

namespace {

const char kEnvtoolUsage[] = "usage: envtool vis FILE.lg [-camera X Y Z]\n"
                             "  vis   the level's visibility domains; with -camera, what that camera leaves hidden\n";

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

int Vis(const char* path, const m3dV* camera, std::FILE* out, std::FILE* err)
{
    fioFILE_MEM file;
    errno = 0;
    if (!file.LoadFile(path)) {
        std::fprintf(err, "envtool: %s: cannot read: %s\n", path, osErrorText(errno != 0 ? errno : EIO));
        return 1;
    }
    objSCENE scene;
    fioClearEarlyEnd();
    objSetLoadFile(&file, true);
    const bool loaded = scene.Load() != 0 && scene.staticRoot != nullptr;
    objSetLoadFile(nullptr, false);
    if (!loaded) {
        std::fprintf(err, "envtool: %s: not a scene\n", path);
        return 1;
    }
    // The actor run time the domains are made in, then the base domain
    // system and the visibility domains' type, as start-up registers them.
    iaMANAGER::Get().Init();
    sslGetSystem()->Init();
    psLoaderCreate();
    int code = 1;
    gsDOMAIN_SYS* domains = nullptr;
    if (iaRegisterActorClasses())
        domains =
            gsDomainRegisterWithSystem("domain", "iactor", "domain", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
    if (domains && domains->Start() && visRegisterDomainType() && visFindSystem()) {
        visSYSTEM& system = *visFindSystem();
        objSetScene(&scene);
        scene.RebuildObjectTable();
        gsDomainWalkLevelScene(scene.staticRoot);
        apSetState(APP_LEVEL_RUNNING);
        iaMANAGER::Get().Broadcast(iaMSG_LEVEL_STARTED, 0);
        for (int32_t i = 0; i < system.GetDomainCount(); ++i)
            PrintDomain(*system.GetDomain(i), out);
        if (camera) {
            system.SetCameras(true, camera, nullptr);
            system.UpdateVisibility(&scene);
            for (const m3dOBJECT* object : scene.staticObjects)
                if (object && (object->byte & objVIS_CAMERA0) == 0)
                    std::fprintf(out, "hidden: %s\n", object->GetName());
        }
        iaMANAGER::Get().Broadcast(iaMSG_LEVEL_ENDED, 0);
        objSetScene(nullptr);
        code = 0;
    } else {
        std::fprintf(err, "envtool: the visibility domains could not be registered\n");
    }
    return code;
}

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kEnvtoolUsage, out);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "vis") == 0)
        return Vis(argv[2], nullptr, out, err);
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
