// fxtool: effect descriptions as the game reads them.
//
//   fxtool sfx FILE.sfx [DIR]
//
// Loads FILE.sfx through the effect registry as the game loads an effect
// that an entity names: the description named after the file, under the
// class its "parentDesc" names (another ".sfx" file of DIR, by default the
// file's own folder, when that is no registered kind), and prints one line:
// `NAME: PARENT < ... < sfx_base, timeLife T`, with `, N emitter(s)` for a
// particle effect and then one line per emitter: `EMITTER: maxParticles M,
// intensity I, life L, degNear NEAR-FAR, degFar NEAR-FAR` (each range from
// its nearer radius to its farther one). A file that cannot be read or is not a ".sfx" file, and
// a description the registry refuses (its line says why), is an error
// (exit 1).
//
//   fxtool particles FILE.sfx [-frames N] [-threads T]
//
// Loads the particle effect as `sfx` does, makes and starts its emitter
// records on a node at the origin and steps them N frames (default 60) of
// 1/60 second headless: one
// 80-degree camera 10 units away, the particle update and the collision job
// of every frame. Prints one line per emitter: `NAME: N live, C collisions`.
// With -threads (1 to 7) the update runs as the game runs it, the job
// "part_update" on T job threads of the job manager; every emitter draws
// its own random numbers, so the lines are the same on any count.
// An effect of another kind is an error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/ds/ds_tool_main.h"
#include "engine/fx/part_cdt.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/part_system.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/fx/sfx_part.h"
#include "engine/jbm/jbm_job.h"
#include "engine/jbm/jbm_manager.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_loader.h"

namespace {

const char kFxtoolUsage[] = "usage: fxtool sfx FILE.sfx [DIR]\n"
                            "       fxtool particles FILE.sfx [-frames N] [-threads T]\n"
                            "  sfx        the effect description FILE.sfx gives: its kinds and keys\n"
                            "  particles  its emitters stepped N frames headless (on T job threads):\n"
                            "             live particles, collisions\n";

// The particle update as the frame queues it.
class UPDATE_JOB final : public jbmJOB {
public:
    UPDATE_JOB() : jbmJOB("part_update") {}
    void Run(int threadIndex) override { partRunUpdate(threadIndex); }
};

// Job threads of -threads; 0 runs the update on the calling thread alone.
int gJobThreads = 0;

constexpr float kStepSeconds = 1.0f / 60.0f;
constexpr float kCameraDistance = 10.0f;
// The near-plane window width of an 80-degree camera at near distance 1.
constexpr float kCameraWindow = 1.6782f;

// The text of a file; false, with `error` set, when it cannot be read.
bool ReadText(const std::string& path, std::string& text, int& error)
{
    int32_t size = 0;
    char* data = osReadWholeFileBytes(path.c_str(), &size, &error);
    if (!data)
        return false;
    text.assign(data, size_t(size));
    dsFree(data);
    return true;
}

// Serves the file under its own name and the other ".sfx" files of the
// folder by theirs.
class EFFECT_FILES : public INCLUDE_PREPROCESSOR {
public:
    EFFECT_FILES(std::string name, std::string text, std::string folder)
        : m_name(std::move(name)), m_text(std::move(text)), m_folder(std::move(folder))
    {
    }
    bool ReadFile(const char* path, dsSTRING& text) override
    {
        std::string name = path;
        const size_t slash = name.find_last_of("\\/");
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
        std::string read;
        int error = 0;
        if (name == m_name)
            read = m_text;
        else if (!ReadText(m_folder + "/" + name, read, error)) {
            m_error = dsSTRING("Can't open file ") + path;
            return false;
        }
        text = dsSTRING(read.data(), int32_t(read.size()));
        return true;
    }

private:
    std::string m_name;
    std::string m_text;
    std::string m_folder;
};

// What a command does with the loaded description; its exit status.
typedef int (*DESC_ACTION)(const char* name, BRAND_ENTRY* entry, std::FILE* out, std::FILE* err, int frames);

// Loads FILE.sfx through the effect registry and hands the description to
// the action; 1 when the file or the description cannot be had.
int WithDesc(const char* path, const char* folder, std::FILE* err, DESC_ACTION action, std::FILE* out, int frames)
{
    std::string file = path;
    const size_t slash = file.find_last_of('/');
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    const std::string dir = folder ? folder : slash == std::string::npos ? "." : file.substr(0, slash);
    std::string text;
    int error = 0;
    if (!ReadText(file, text, error)) {
        std::fprintf(err, "fxtool: %s: cannot read: %s\n", path, osErrorText(error));
        return 1;
    }
    const size_t extension = std::strlen(sfxDESC_EXTENSION);
    if (base.size() <= extension || base.compare(base.size() - extension, extension, sfxDESC_EXTENSION) != 0) {
        std::fprintf(err, "fxtool: %s: not an effect file (its name does not end in %s)\n", path, sfxDESC_EXTENSION);
        return 1;
    }
    const std::string name = base.substr(0, base.size() - extension);

    EFFECT_FILES files(base, text, dir);
    psLoaderCreate();
    psLOADER::Get()->SetIncludePreprocessor(&files);
    int status = 1;
    if (!sfxRegisterDescRegistry()) {
        std::fprintf(err, "fxtool: the effect registry could not be made\n");
    } else if (BRAND_ENTRY* entry = sfxLoadNamedDesc(name.c_str())) {
        status = action(name.c_str(), entry, out, err, frames);
    }
    sfxReleaseDescRegistry();
    BRAND_LIST::Destroy();
    psLOADER::Get()->SetIncludePreprocessor(nullptr);
    psLoaderDestroy();
    return status;
}

int PrintDesc(const char* name, BRAND_ENTRY* entry, std::FILE* out, std::FILE*, int)
{
    const sfxDESC* desc = sfxGetDesc(entry);
    std::string line = std::string(name) + ":";
    const char* separator = " ";
    int links = 0;
    for (const BRAND_ENTRY* up = entry->parent; up && links < brandMAX_CHAIN; up = up->parent, ++links) {
        line += separator;
        line += up->name.CStr();
        separator = " < ";
    }
    std::fprintf(out, "%s, timeLife %g", line.c_str(), double(desc->timeLife));
    if (const auto* part = dynamic_cast<const sfxPART_DESC*>(desc))
        std::fprintf(out, ", %d emitter%s", int(part->emitters.size()), part->emitters.size() == 1 ? "" : "s");
    std::fprintf(out, "\n");
    if (const auto* part = dynamic_cast<const sfxPART_DESC*>(desc))
        for (const dsREF_PTR<DParticles>& emitter : part->emitters)
            std::fprintf(out, "%s: maxParticles %d, intensity %g, life %g, degNear %g-%g, degFar %g-%g\n",
                         emitter->name.IsEmpty() ? "?" : emitter->name.GetStr(), int(emitter->maxParticles),
                         double(emitter->intensity.value), double(emitter->timeLife.value),
                         double(emitter->degNear.radEnd), double(emitter->degNear.radStart),
                         double(emitter->degFar.radStart), double(emitter->degFar.radEnd));
    return 0;
}

// The effect's records made and started, stepped `frames` frames.
int StepParticles(const char* name, BRAND_ENTRY* entry, std::FILE* out, std::FILE* err, int frames)
{
    sfxDESC* desc = sfxGetDesc(entry);
    auto* part = dynamic_cast<sfxPART_DESC*>(desc);
    if (!part) {
        std::fprintf(err, "fxtool: %s: not a particle effect\n", name);
        return 1;
    }
    sfxEFFECT* made = part->CreateEffect(dsSTRID(name));
    auto* effect = dynamic_cast<sfxPART*>(made);
    if (!effect) {
        delete made;
        std::fprintf(err, "fxtool: %s: the effect could not be made\n", name);
        return 1;
    }
    m3dOBJECT node;
    node.AllocWorldMatrix();
    effect->SetNode(&node);
    effect->OnAttach(nullptr, nullptr);
    effect->OnStart();
    m3dCAMERA camera;
    camera.SetNear(1.0f);
    camera.SetWindowWidth(kCameraWindow);
    camera.SetPosition(0.0f, 0.0f, kCameraDistance);
    partCAMERA_SET cameras;
    cameras.cameras[0] = &camera;
    cameras.count = 1;
    jbmMANAGER& jobs = jbmMANAGER::Get();
    UPDATE_JOB update;
    if (gJobThreads > 0)
        jobs.InitWithCount(gJobThreads, 0);
    const uint32_t mask = (1u << jobs.GetWorkerCount()) - 1u;
    for (int frame = 0; frame < frames; ++frame) {
        partPrepareUpdate(cameras, kStepSeconds);
        if (gJobThreads > 0) {
            jobs.AddJob(mask, &update);
            jobs.WaitJobs(mask);
        } else {
            partRunUpdate(0);
        }
        partLaunchCollisionJob(0);
        if (gJobThreads > 0)
            jobs.WaitJobs(mask);
    }
    if (gJobThreads > 0)
        jobs.Shutdown();
    for (int32_t i = 0; i < effect->GetRecordCount(); ++i) {
        const partEMITTER* record = effect->GetRecord(i);
        int32_t live = 0;
        for (int32_t p = 0; p < record->particles.count; ++p)
            live += record->particles.At(p).age <= 1.0f;
        std::fprintf(out, "%s: %d live, %d collisions\n", record->name.IsEmpty() ? "?" : record->name.GetStr(),
                     int(live), int(record->collisionTotal));
    }
    delete effect;
    sfxReleaseAllEmitters();
    return 0;
}

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kFxtoolUsage, out);
        return 0;
    }
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "sfx") == 0)
        return WithDesc(argv[2], argc == 4 ? argv[3] : nullptr, err, PrintDesc, out, 0);
    if (argc >= 3 && std::strcmp(argv[1], "particles") == 0) {
        int frames = 60;
        for (int i = 3; i < argc; i += 2) {
            const bool isFrames = std::strcmp(argv[i], "-frames") == 0;
            const bool isThreads = std::strcmp(argv[i], "-threads") == 0;
            if ((!isFrames && !isThreads) || i + 1 >= argc) {
                std::fputs(kFxtoolUsage, err);
                return 1;
            }
            const long most = isFrames ? 1000000 : jbmMAX_WORKERS;
            char* end = nullptr;
            const long n = std::strtol(argv[i + 1], &end, 10);
            if (!end || *end != '\0' || n < (isFrames ? 0 : 1) || n > most) {
                std::fprintf(err, "fxtool: %s wants a count from %d to %ld, not %s\n", argv[i], isFrames ? 0 : 1, most,
                             argv[i + 1]);
                return 1;
            }
            (isFrames ? frames : gJobThreads) = int(n);
        }
        return WithDesc(argv[2], nullptr, err, StepParticles, out, frames);
    }
    std::fputs(kFxtoolUsage, err);
    return 1;
}

}   // namespace

int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
