// phystool: builds a physics world and steps it by the given frame times,
// or drops one body onto the ground, or checks a static collision cache or
// a physics asset, or packs one from its text form or prints it as that text.
//
//   phystool step [-bounds X0 Y0 Z0 X1 Y1 Z1] T...
//   phystool drop sphere R | cylinder R H | capsule R H [-mass M] [-frames N] [-snapshot FILE]
//   phystool cache FILE
//   phystool asset check FILE
//   phystool asset pack TEXT OUT
//   phystool asset print FILE
//   phystool break ASSET [-impulse X Y Z] [-frames N]
//   phystool ragdoll ASSET [NAME] [-frames N] [-pivot BONE]
//
// step prints per frame "frame N: T s, substeps K, world time W" and then
// the world's broad-phase box. drop makes one dynamic body from a body
// description (its lowest point 2 above the ground; a capsule stands on
// its axis of length H) over a fixed ground, a cylinder of radius 100
// whose top is y = 0, steps N frames of 1/30 s (default 90) and prints
// "position X Y Z" and "asleep yes|no" (a size below the kit's least,
// physMIN_SHAPE_SIZE, is refused with it); with -snapshot it then writes the
// world as a physics asset to FILE (exit 1 when none was written). A bad
// argument prints its error,
// exit 1; so do level bounds the world had to mend (logged: not finite, or
// inverted). cache prints the cache's version, then per group "group G:
// members N, triangles T, tree B bytes", then "valid"; a file that is no
// whole cache prints what it read and the first problem, exit 1. asset
// check prints per physics system "system S \"NAME\": bodies B,
// constraints C", per breakable tree "breakable S.B: P pieces, L leaves",
// per ragdoll template "ragdoll \"NAME\": bones N", then "valid"; bytes
// that are no whole, sound asset print "invalid: PROBLEM", exit 1. asset
// pack reads an asset's text form (a parameter script, see
// engine/physkit/phys_asset_text.h) and writes its bytes to OUT; asset
// print writes an asset's text form to standard output. Text that is no
// whole, sound asset, or bytes that are none, print "phystool: PROBLEM" on
// the error stream, exit 1, and pack then writes nothing. pack replaces OUT
// as the engine replaces its files: a FIFO or device there is refused, and
// a write that fails (a full disk) leaves the old file whole.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "apps/phystool/phystool_break.h"
#include "apps/phystool/phystool_ragdoll.h"
#include "engine/ds/ds_tool_main.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/physkit/phys_asset.h"
#include "engine/physkit/phys_asset_text.h"
#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_static_collision.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world.h"

namespace {

const char kPhystoolUsage[] = "usage: phystool step [-bounds X0 Y0 Z0 X1 Y1 Z1] T...\n"
                              "       phystool drop sphere R | cylinder R H | capsule R H [-mass M] [-frames N]\n"
                              "                     [-snapshot FILE]\n"
                              "       phystool cache FILE\n"
                              "       phystool asset check FILE | pack TEXT OUT | print FILE\n"
                              "       phystool break ASSET [-impulse X Y Z] [-frames N]\n"
                              "       phystool ragdoll ASSET [NAME] [-frames N] [-pivot BONE]\n"
                              "  step   builds a world (level bounds X0..Z1, else none) and steps it by\n"
                              "         each frame time T in seconds\n"
                              "  drop   drops one body onto a fixed ground (top y = 0) for N frames of 1/30 s\n"
                              "         (default 90); prints its position and whether it sleeps; -snapshot\n"
                              "         writes the world then as a physics asset to FILE\n"
                              "  cache  checks a static collision cache file and prints its groups\n"
                              "  asset  checks a physics asset (\".hkx\") and prints what it holds, packs\n"
                              "         one from its text form, or prints one as that text\n"
                              "  break  breaks an asset's breakable on a ground once at its centre, steps N frames\n"
                              "         (default 90) and prints each piece, where it is and whether it sleeps\n"
                              "  ragdoll drops the ragdoll of template NAME (the first without) onto a ground,\n"
                              "         steps N frames (default 150) and prints each bone, where it is and\n"
                              "         whether it sleeps; -pivot keeps bone BONE where it is (a chain hangs)\n";

// A finite number taking the whole text; false otherwise.
bool ParseNumber(const char* text, float& value)
{
    char* end = nullptr;
    const float parsed = std::strtof(text, &end);
    if (end == text || *end || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

int Step(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    float bounds[6] = {};
    bool hasBounds = false;
    std::vector<float> frames;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-bounds") == 0) {
            if (hasBounds) {
                std::fprintf(err, "phystool: -bounds given twice\n");
                return 1;
            }
            if (argc - i - 1 < 6) {
                std::fprintf(err, "phystool: -bounds needs six numbers\n");
                return 1;
            }
            for (int k = 0; k < 6; ++k) {
                if (!ParseNumber(argv[i + 1 + k], bounds[k])) {
                    std::fprintf(err, "phystool: bad bound \"%s\"\n", argv[i + 1 + k]);
                    return 1;
                }
            }
            hasBounds = true;
            i += 6;
            continue;
        }
        float frame = 0.0f;
        if (!ParseNumber(argv[i], frame) || frame < 0.0f) {
            std::fprintf(err, "phystool: bad frame time \"%s\" (seconds, 0 or more)\n", argv[i]);
            return 1;
        }
        frames.push_back(frame);
    }
    if (frames.empty()) {
        std::fprintf(err, "phystool: no frame times\n");
        return 1;
    }
    physSYSTEM_HK system;
    system.InitKit();
    system.CreateWorld(hasBounds ? bounds : nullptr);
    const physKIT_WORLD* world = system.GetKitWorld();
    if (!world) {
        std::fprintf(err, "phystool: no world was built\n");
        return 1;
    }
    for (size_t n = 0; n < frames.size(); ++n) {
        system.Step(frames[n]);
        std::fprintf(out, "frame %zu: %g s, substeps %d, world time %.6f\n", n + 1, double(frames[n]),
                     system.GetLastSubstepCount(), system.GetWorldTime());
    }
    const m3dV& low = world->GetBroadPhaseMin();
    const m3dV& high = world->GetBroadPhaseMax();
    std::fprintf(out, "broad phase: %g %g %g .. %g %g %g\n", double(low.x), double(low.y), double(low.z),
                 double(high.x), double(high.y), double(high.z));
    system.DestroyWorld();
    return 0;
}

// The ground's height (centred, so that its top is y = 0 at -height / 2)
// and the rounding of cylinders.
constexpr float kGroundHeight = 1.0f;
constexpr float kCylinderRounding = 0.025f;

bool ReadFile(const char* path, std::vector<uint8_t>& bytes, std::FILE* err);

int Drop(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc < 4) {
        std::fprintf(err, "phystool: drop needs a shape and its sizes\n");
        return 1;
    }
    const char* kind = argv[2];
    const int sizes = std::strcmp(kind, "sphere") == 0                                            ? 1
                      : (std::strcmp(kind, "cylinder") == 0 || std::strcmp(kind, "capsule") == 0) ? 2
                                                                                                  : 0;
    if (sizes == 0) {
        std::fprintf(err, "phystool: unknown shape \"%s\" (sphere, cylinder or capsule)\n", kind);
        return 1;
    }
    float size[2] = {};
    if (argc < 3 + sizes) {
        std::fprintf(err, "phystool: %s needs %d size%s\n", kind, sizes, sizes > 1 ? "s" : "");
        return 1;
    }
    for (int k = 0; k < sizes; ++k)
        if (!ParseNumber(argv[3 + k], size[k]) || !(size[k] >= physMIN_SHAPE_SIZE)) {
            std::fprintf(err, "phystool: bad size \"%s\" (the kit's least size is %g)\n", argv[3 + k],
                         double(physMIN_SHAPE_SIZE));
            return 1;
        }
    float mass = 1.0f;
    long frames = 90;
    const char* snapshot = nullptr;
    for (int i = 3 + sizes; i < argc; ++i) {
        if (std::strcmp(argv[i], "-snapshot") == 0 && i + 1 < argc) {
            snapshot = argv[++i];
        } else if (std::strcmp(argv[i], "-mass") == 0 && i + 1 < argc) {
            if (!ParseNumber(argv[++i], mass) || !(mass > 0.0f)) {
                std::fprintf(err, "phystool: bad mass \"%s\" (above 0)\n", argv[i]);
                return 1;
            }
        } else if (std::strcmp(argv[i], "-frames") == 0 && i + 1 < argc) {
            char* end = nullptr;
            frames = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end || frames < 0 || frames > 1000000) {
                std::fprintf(err, "phystool: bad frame count \"%s\" (0 to 1000000)\n", argv[i]);
                return 1;
            }
        } else {
            std::fprintf(err, "phystool: unknown argument \"%s\"\n", argv[i]);
            return 1;
        }
    }
    physSYSTEM_HK system;
    system.InitKit();
    system.CreateWorld(nullptr);
    std::unique_ptr<physSHAPE> groundShape(system.CreateCylinderShape(100.0f, kGroundHeight));
    std::unique_ptr<physSHAPE> shape;
    // The body's origin above its lowest point.
    float lift = 0.0f;
    if (sizes == 1) {
        shape.reset(system.CreateSphereShape(size[0]));
        lift = size[0];
    } else if (kind[1] == 'y') {
        shape.reset(system.CreateCylinderShape(size[0], size[1]));
        lift = kCylinderRounding < size[1] * 0.5f ? size[1] * 0.5f : 0.01f + kCylinderRounding;
    } else {
        shape.reset(system.CreateCapsuleShape(m3dV{0, 0, 0}, m3dV{0, size[1], 0}, size[0]));
        lift = size[0];
    }
    physBODY_DESC groundDesc;
    groundDesc.motionKind = physDESC_MOTION_FIXED;
    groundDesc.transform.m[3][1] = -kGroundHeight * 0.5f;
    physBODY_DESC desc;
    desc.mass = mass;
    desc.transform.m[3][1] = 2.0f + lift;
    std::unique_ptr<physRIGID_OBJECT> ground(system.CreateRigidBody(&groundDesc, groundShape.get(), nullptr));
    std::unique_ptr<physRIGID_OBJECT> body(system.CreateRigidBody(&desc, shape.get(), nullptr));
    if (!ground || !body) {
        std::fprintf(err, "phystool: the bodies could not be made\n");
        return 1;
    }
    system.AddToWorld(ground.get());
    system.AddToWorld(body.get());
    for (long n = 0; n < frames; ++n)
        system.Step(1.0f / 30.0f);
    m3dMATR at;
    body->GetProxy()->GetTransform(at);
    std::fprintf(out, "position %.4f %.4f %.4f\nasleep %s\n", double(at.m[3][0]), double(at.m[3][1]),
                 double(at.m[3][2]), body->GetProxy()->IsActive() ? "no" : "yes");
    if (snapshot) {
        if (!system.SaveSnapshot(snapshot, 1)) {
            std::fprintf(err, "phystool: no snapshot written to \"%s\"\n", snapshot);
            return 1;
        }
    }
    body.reset();
    ground.reset();
    system.DestroyWorld();
    return 0;
}

// The bytes of a regular file (a FIFO or device is never read); false with
// the error printed.
bool ReadFile(const char* path, std::vector<uint8_t>& bytes, std::FILE* err)
{
    int32_t size = 0;
    int readError = 0;
    char* data = osReadWholeFileBytes(path, &size, &readError);
    if (!data) {
        std::fprintf(err, "phystool: %s: cannot read: %s\n", path, osErrorText(readError));
        return false;
    }
    bytes.assign(data, data + size);
    dsFree(data);
    return true;
}

int Cache(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc != 3) {
        std::fputs("phystool: cache needs one file\n", err);
        return 1;
    }
    // A regular file only: a FIFO or device is never read.
    std::vector<uint8_t> bytes;
    if (!ReadFile(argv[2], bytes, err))
        return 1;
    physSTATIC_CACHE cache;
    std::string problem;
    // Without the level the ids are only held to 16 bits.
    const bool valid = physReadStaticCache(bytes.data(), bytes.size(), 65536, cache, &problem);
    if (!valid) {
        std::fprintf(out, "invalid: %s\n", problem.c_str());
        return 1;
    }
    std::fprintf(out, "version %d\n", int(physSTATIC_CACHE_VERSION));
    for (int g = 0; g < physSTATIC_CACHE::GROUP_COUNT; ++g)
        std::fprintf(out, "group %d: members %zu, triangles %d, tree %zu bytes\n", g, cache.groups[g].members.size(),
                     cache.groups[g].totalTriangles, cache.groups[g].code.size());
    std::fputs("valid\n", out);
    return 0;
}

int AssetCheck(const std::vector<uint8_t>& bytes, std::FILE* out)
{
    physASSET asset;
    std::string problem;
    if (!physReadAsset(bytes.data(), bytes.size(), asset, &problem)) {
        std::fprintf(out, "invalid: %s\n", problem.c_str());
        return 1;
    }
    for (size_t i = 0; i < asset.systems.size(); ++i)
        std::fprintf(out, "system %zu \"%s\": bodies %zu, constraints %zu\n", i, asset.systems[i].name.c_str(),
                     asset.systems[i].bodies.size(), asset.systems[i].constraints.size());
    for (const physASSET_BREAKABLE& tree : asset.breakables) {
        size_t leaves = 0;
        for (size_t p = 0; p < tree.pieces.size(); ++p)
            leaves += physPieceChildren(tree, int32_t(p)).empty() ? 1 : 0;
        std::fprintf(out, "breakable %d.%d: %zu pieces, %zu leaves\n", int(tree.system), int(tree.body),
                     tree.pieces.size(), leaves);
    }
    for (const physASSET_RAGDOLL& ragdoll : asset.ragdolls)
        std::fprintf(out, "ragdoll \"%s\": bones %zu\n", ragdoll.name.c_str(), ragdoll.bones.size());
    std::fputs("valid\n", out);
    return 0;
}

int AssetPack(const std::vector<uint8_t>& text, const char* outPath, std::FILE* err)
{
    physASSET asset;
    std::string problem;
    const char* start = reinterpret_cast<const char*>(text.data());
    if (!physAssetFromText(start, start + text.size(), asset, &problem)) {
        std::fprintf(err, "phystool: %s\n", problem.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes;
    physWriteAsset(asset, bytes);
    // A replacement: a FIFO or device at OUT is refused, and a write that
    // fails leaves the old file whole.
    if (bytes.size() > size_t(INT32_MAX) || !osWriteWholeFile(outPath, bytes.data(), int32_t(bytes.size()))) {
        std::fprintf(err, "phystool: cannot write \"%s\": %s\n", outPath, osErrorText(errno));
        return 1;
    }
    return 0;
}

int AssetPrint(const std::vector<uint8_t>& bytes, std::FILE* out, std::FILE* err)
{
    physASSET asset;
    std::string problem;
    std::string text;
    if (!physReadAsset(bytes.data(), bytes.size(), asset, &problem) || !physAssetToText(asset, text, &problem)) {
        std::fprintf(err, "phystool: %s\n", problem.c_str());
        return 1;
    }
    std::fwrite(text.data(), 1, text.size(), out);
    return 0;
}

int Asset(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    const char* command = argc >= 3 ? argv[2] : "";
    const bool pack = std::strcmp(command, "pack") == 0;
    if (argc != (pack ? 5 : 4) || (!pack && std::strcmp(command, "check") != 0 && std::strcmp(command, "print") != 0)) {
        std::fputs("phystool: asset check FILE, asset pack TEXT OUT or asset print FILE\n", err);
        return 1;
    }
    std::vector<uint8_t> bytes;
    if (!ReadFile(argv[3], bytes, err))
        return 1;
    if (pack)
        return AssetPack(bytes, argv[4], err);
    if (std::strcmp(command, "print") == 0)
        return AssetPrint(bytes, out, err);
    return AssetCheck(bytes, out);
}

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kPhystoolUsage, out);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "step") == 0)
        return Step(argc, argv, out, err);
    if (argc >= 2 && std::strcmp(argv[1], "drop") == 0)
        return Drop(argc, argv, out, err);
    if (argc >= 2 && std::strcmp(argv[1], "cache") == 0)
        return Cache(argc, argv, out, err);
    if (argc >= 2 && std::strcmp(argv[1], "asset") == 0)
        return Asset(argc, argv, out, err);
    if (argc >= 2 && std::strcmp(argv[1], "break") == 0) {
        std::vector<uint8_t> bytes;
        if (argc >= 3 && !ReadFile(argv[2], bytes, err))
            return 1;
        return phystoolBreak(argc, argv, bytes, out, err);
    }
    if (argc >= 2 && std::strcmp(argv[1], "ragdoll") == 0) {
        std::vector<uint8_t> bytes;
        if (argc >= 3 && !ReadFile(argv[2], bytes, err))
            return 1;
        return phystoolRagdoll(argc, argv, bytes, out, err);
    }
    std::fputs(kPhystoolUsage, err);
    return 1;
}

}   // namespace

int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
