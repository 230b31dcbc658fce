// Fuzz target for cinematics and movies. The first byte's low bit picks
// what the input after two bytes is: 0 a cinematic description, the
// parameter section of a cinematic actor, played by the cinematics system
// over a host of three entities with body sets and animations (their
// scripts are compiled, not run) until it stops or 900 updates have gone,
// the second byte's bits pressing stop or pause on the way and
// interrupting it at the end; 1 a movie file, opened by the movie system,
// played, advanced, decoded and uploaded for a few frames.
// Nothing may touch memory outside a buffer, leak or hang.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/appstate/gs_frame_state.h"
#include "engine/level/fmv_system.h"
#include "engine/level/gs_vavozu_sys.h"
#include "engine/ssl/ssl_system.h"
#include "fuzz/fuzz_data_system.h"
#include "tests/level/gs_vavozu_fake_host.h"
#include "tests/movie/movie_planes.h"

namespace {

// The fake host of the tests, but scripts are not run: the target reads
// and plays descriptions, the script compiler has its own target.
class HOST final : public vavozu_test::FAKE_HOST {
public:
    void RunScript(void*, const sslSTANDALONE_FUNC&) override {}
};

void PlayCinematic(const std::string& text, uint8_t input)
{
    HOST host;
    vavozu_test::FAKE_ENTITY& actor = host.Add("cine", text);
    for (const char* name : {"hero", "door", "cam"}) {
        vavozu_test::FAKE_ENTITY& entity = host.Add(name);
        entity.body = std::make_unique<vavozu_test::FAKE_BODY_SET>();
        entity.body->AddAnim("walk", 40.0f);
        entity.body->AddAnim("open", 5.0f);
        entity.nodes["vavozu___camera"] = m3dMATR{};
        actor.nodes[name] = m3dMATR{};
    }
    vavozu_test::gFakeTicks = 0;
    gsVAVOZU_SYS system(&host, vavozu_test::FakeClock());
    gsSetVavozuSys(&system);
    system.StartLocal({&actor, dsSTRING("cine")});
    for (int update = 0; update < 900 && system.IsRunning(); ++update) {
        if (update == 30 && (input & 1))
            host.input = gsVAVOZU_INPUT::STOP;
        if (update == 40 && (input & 4))
            host.input = gsVAVOZU_INPUT::PAUSE;
        vavozu_test::gFakeTicks += 1000;
        system.Update();
        host.input = gsVAVOZU_INPUT::NONE;
    }
    if (system.IsRunning() && (input & 2))
        system.Interrupt(nullptr, true);
    gsSetVavozuSys(nullptr);
    gsFRAME_STATE::SetCurrentMode(0);
    gsFRAME_STATE::ClearPendingMode(~0u);
}

void PlayMovie(const uint8_t* bytes, size_t size)
{
    static const std::string folder = tvxtest::MovieFolder("fuzz_fmv");
    static const bool made = (mkdir(folder.c_str(), 0700), true);
    (void)made;
    const std::string path = folder + "/m.bik";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fwrite(bytes, 1, size, file);
    std::fclose(file);
    fmv::SYSTEM_IMPL* system = fmv::SYSTEM_IMPL::Create(folder.c_str(), &tvxtest::MakePlaneTexture);
    if (system) {
        fmv::OPEN_PARAMS params;
        params.movieName = dsSTRING("m");
        if (fmv::BUFFER* buffer = system->OpenBuffer(params)) {
            buffer->Play(true);
            for (int frame = 0; frame < 8; ++frame) {
                system->Advance(0.1f);
                system->UpdateAll();
                system->UploadAll();
            }
            system->ReleaseBuffer(buffer);
            system->Advance(0.1f);
        }
        delete system;
    }
    tvxtest::ReleasePlaneTextures();
    unlink(path.c_str());
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), sslGetSystem()->Init(), true);
    (void)started;
    if (size < 2 || size > (1u << 16))
        return 0;
    if (data[0] & 1)
        PlayMovie(data + 2, size - 2);
    else
        PlayCinematic(std::string(reinterpret_cast<const char*>(data + 2), size - 2), data[1]);
    return 0;
}
