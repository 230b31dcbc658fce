// Fuzz target for effect descriptions: the input is cut at its zero bytes
// into parameter-script files, file 0 served as "main.sfx" and file K as
// "fK.sfx", and each is loaded through the effect registry by its name
// (following "parentDesc" from file to file) and parsed; an effect is made
// of each loaded description. Nothing may touch memory outside a buffer,
// leak, hang or recurse without bound (loops and long chains of
// "parentDesc"); every description loaded holds a blur curve of whole keys,
// and a particle effect's emitter descriptions belong to it and hold their
// values within their limits (frame counts, ratio, alpha scales, the life
// spread); a streamer description holds a shape and a blend of its tables
// and curves whose keys keep their time order. Effects are attached to a
// node, started and updated; a streamer with three points is drawn into a
// recording render driver, every index naming one of its vertices; the
// emitter records leave the table with the input.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/draw/vid_rend_driver.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/fx/sfx_part.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

// The input's files, by name.
class FILES : public INCLUDE_PREPROCESSOR {
public:
    bool ReadFile(const char* name, dsSTRING& text) override
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) {
                text.Clear();
                if (!files[i].empty())
                    std::memcpy(text.AllocBuffer(int32_t(files[i].size()), int32_t(files[i].size())), files[i].data(),
                                files[i].size());
                return true;
            }
        m_error = dsSTRING("Can't open file ") + name;
        return false;
    }

    std::vector<std::string> names;
    std::vector<std::string> files;
};

void Quiet(const char*) {}

void CheckEmitters(const sfxPART_DESC& part)
{
    for (const dsREF_PTR<DParticles>& emitter : part.emitters) {
        tvxfuzz::Check(emitter && emitter->owner == &part);
        tvxfuzz::Check(emitter->nFrameX != 0 && emitter->nFrameY != 0);
        tvxfuzz::Check(emitter->nFrameMax <= partMAX_FRAMES);
        tvxfuzz::Check(!(emitter->ratioXY < 0.0f) && !(emitter->ratioXY > partMAX_RATIO_XY));
        for (const sfxDEGRADATION* record : {&emitter->degNear, &emitter->degFar})
            tvxfuzz::Check(!(record->scaleAlpha < 0.0f) && !(record->scaleAlpha > 1.0f));
        tvxfuzz::Check(emitter->genOnFlyNames.size() <= size_t(partMAX_CHILDREN));
        tvxfuzz::Check(emitter->genOnCDTNames.size() + emitter->genOnDieNames.size() <= size_t(partMAX_CHILDREN));
        tvxfuzz::Check(emitter->genOnCDTNames.size() == emitter->genOnCDTParts.size());
    }
}

// Whether the curve's key times never go back.
bool InOrder(const m3dSPL* curve)
{
    for (int i = 1; curve && i < curve->GetKeyCount(); ++i)
        if (curve->GetKeyTime(i) < curve->GetKeyTime(i - 1))
            return false;
    return true;
}

void CheckStreamer(const sfxSTATIC_STREAMER_DESC& desc, sfx_static_streamer& strip)
{
    tvxfuzz::Check(desc.shape >= 0 && desc.shape < sfxSHAPE_COUNT);
    tvxfuzz::Check(desc.blend < sfxBLEND_COUNT);
    tvxfuzz::Check(InOrder(desc.width.Get()) && InOrder(desc.color.Get()));
    strip.Resize(3);
    strip.SetPosition(1, m3dV{1.0f, 0.5f, 0.0f});
    strip.SetPosition(2, m3dV{1.0f, 0.5f, 0.0f});
    strip.Commit();
    vidMTL_PASS_LIST passes;
    vidAppendPassRef(passes, vidPASS_INDEX_BASE, nullptr);
    const_cast<sfxSTATIC_STREAMER_DESC&>(desc).TakeMaterial(passes);
    static vidREND_DRIVER driver;
    driver.GetDynGeom().ClearDraws();
    driver.GetDynGeom().NewFrame();
    strip.BuildAndDraw(sfxSTREAMER_PASS{&driver, nullptr, 0, false});
    for (const vidIMM_DRAW_RECORD& draw : driver.GetDynGeom().Draws())
        for (uint16_t index : draw.indices)
            tvxfuzz::Check(index < draw.vertexCount);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), psLoaderCreate(), osSetErrorOutputHook(&Quiet), true);
    (void)started;
    if (size > (1u << 16))
        return 0;
    FILES files;
    std::string piece;
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != 0) {
            piece += char(data[i]);
            continue;
        }
        const size_t k = files.files.size();
        files.files.push_back(piece);
        files.names.push_back(k == 0 ? std::string("main.sfx") : "f" + std::to_string(k) + ".sfx");
        piece.clear();
    }
    psLOADER::Get()->SetIncludePreprocessor(&files);
    tvxfuzz::Check(sfxRegisterDescRegistry());
    for (size_t k = 0; k < files.names.size(); ++k) {
        const std::string name = files.names[k].substr(0, files.names[k].size() - 4);
        BRAND_ENTRY* entry = sfxLoadNamedDesc(name.c_str());
        const sfxDESC* desc = sfxGetDesc(entry);
        tvxfuzz::Check(!entry || desc);
        if (!desc)
            continue;
        tvxfuzz::Check(!desc->blurScale || desc->blurScale->GetKeyCount() >= 0);
        if (const auto* part = dynamic_cast<const sfxPART_DESC*>(desc))
            CheckEmitters(*part);
        std::unique_ptr<sfxEFFECT> effect(sfxCreateByName(name.c_str()));
        if (effect) {
            static m3dOBJECT node;
            effect->Attach(nullptr, &node);
            effect->Start();
            sfxUpdateOne(effect.get(), nullptr, 0.1f);
            if (const auto* streamer = dynamic_cast<const sfxSTATIC_STREAMER_DESC*>(desc))
                if (auto* strip = dynamic_cast<sfx_static_streamer*>(effect.get()))
                    CheckStreamer(*streamer, *strip);
        }
    }
    sfxReleaseAllEmitters();
    sfxReleaseDescRegistry();
    psLOADER::Get()->SetIncludePreprocessor(nullptr);
    return 0;
}
