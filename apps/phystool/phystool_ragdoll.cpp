/*
 * Drops one ragdoll template of an asset onto the ground, or hangs it from a keyframed bone, and
 * prints where its bones end up. The template is loaded from the raw bytes, added to the system's
 * library and then instantiated by name. Bones are made dynamic before the steps run, and the
 * ragdoll is destroyed before the ground leaves the world.
 */
#include "apps/phystool/phystool_ragdoll.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "apps/phystool/phystool_world.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/physkit/phys_asset.h"
#include "engine/physkit/phys_ragdoll.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_system_hk.h"

namespace {

// Rejects trailing text and non-finite values, so "90" passes and "90f" does not.
bool Number(const char* text, float& value)
{
    char* end = nullptr;
    value = std::strtof(text, &end);
    return end != text && *end == '\0' && std::isfinite(value);
}

}   // namespace

int phystoolRagdoll(int argc, const char* const* argv, const std::vector<uint8_t>& bytes, std::FILE* out,
                    std::FILE* err)
{
    if (argc < 3) {
        std::fputs("phystool: ragdoll needs an asset file\n", err);
        return 1;
    }
    std::string name;
    std::string pivot;
    int frames = 150;
    for (int i = 3; i < argc; ++i) {
        float n = 0.0f;
        // Takes the next word whatever it is, even one starting with '-'; it is checked against
        // the bones once the ragdoll exists.
        if (std::strcmp(argv[i], "-pivot") == 0 && i + 1 < argc) {
            pivot = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "-frames") == 0 && i + 1 < argc && Number(argv[i + 1], n) && n >= 0.0f &&
            n <= 100000.0f && n == std::floor(n)) {
            frames = int(n);
            ++i;
            continue;
        }
        // The name counts only directly after the asset: "Bob -frames 10" is accepted, "-frames 10
        // Bob" is an error.
        if (i == 3 && argv[i][0] != '-') {
            name = argv[i];
            continue;
        }
        std::fprintf(err, "phystool: bad ragdoll argument \"%s\"\n", argv[i]);
        return 1;
    }
    physASSET asset;
    std::string problem;
    // The parsed asset serves only as a check here; the template is loaded from the bytes again.
    if (!physReadAsset(bytes.data(), bytes.size(), asset, &problem)) {
        std::fprintf(err, "phystool: %s\n", problem.c_str());
        return 1;
    }

    physSYSTEM_HK system;
    const std::unique_ptr<physRIGID_OBJECT> ground = phystoolStartWorldOnGround(system);
    physRAGDOLL_LIBRARY* library = system.GetRagdollLibrary();
    std::unique_ptr<physRAGDOLL_TEMPLATE> tpl =
        library ? library->LoadTemplate(name, bytes.data(), int32_t(bytes.size())) : nullptr;
    if (!tpl) {
        std::fprintf(err, "phystool: the asset holds no ragdoll template \"%s\"\n", name.c_str());
        return 1;
    }
    // Copied before the move empties tpl. With no NAME given, this is the only place the chosen
    // template's name is known.
    const std::string held = tpl->name;
    library->Add(std::move(tpl));

    std::unique_ptr<physRAGDOLL> ragdoll(system.CreateRagdoll(held.c_str(), nullptr));
    int status = 0;
    if (!ragdoll || ragdoll->GetBoneCount() <= 0 || !ragdoll->GetKitBody(0)) {
        std::fprintf(err, "phystool: no ragdoll can be made of \"%s\"\n", held.c_str());
        status = 1;
    } else if (!pivot.empty() && ragdoll->FindBone(pivot.c_str()) < 0) {
        std::fprintf(err, "phystool: the ragdoll has no bone \"%s\"\n", pivot.c_str());
        status = 1;
    } else {
        ragdoll->AddToWorld();
        // Must come before the pivot is keyframed, since it would otherwise release that bone too.
        ragdoll->SetAllBonesKeyframed(false);
        // The pivot bone stays where the template put it: the rest hangs.
        if (!pivot.empty())
            ragdoll->SetBoneKeyframedByName(pivot.c_str(), true);
        for (int f = 0; f < frames; ++f)
            system.Step(physNOMINAL_SUBSTEP);
        for (int32_t i = 0; i < ragdoll->GetBoneCount(); ++i) {
            // Bones without a body print no line.
            if (!ragdoll->GetKitBody(i))
                continue;
            m3dMATR at;
            ragdoll->GetBoneTransform(i, at);
            std::fprintf(out, "bone %s %.3f %.3f %.3f %s\n", ragdoll->GetBoneName(i), double(at.m[3][0]),
                         double(at.m[3][1]), double(at.m[3][2]), ragdoll->IsBoneAwake(i) ? "awake" : "asleep");
        }
        ragdoll->RemoveFromWorld(false);
    }
    ragdoll.reset();
    if (ground)
        system.RemoveFromWorld(ground.get());
    return status;
}
