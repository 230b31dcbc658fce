// Reading a scene's object tree (objReadObject) beside reading the same
// file's bytes with plain fread, the limit any reader of the file has.
//
// The file is generated once into the temporary folder: an object list of
// 640 objects, each of 1,024 vertices (float positions and normals, two
// texture-coordinate sets, one 4-byte set, one wide set) and 2,000
// triangles with one part whose layers name the sets, about 50 MB. The
// object side loads the whole file into a memory file
// (fioFILE_MEM::LoadFile, the buffer reused from one load to the next),
// reads the tree from it and deletes it; the disk side reads the tree
// straight from a disk file opened as the file system opens one it finds on
// disk (read only, default read-ahead block); the fread side reads the file
// into a reused buffer. All report the file's bytes per second.
//
// The C library's heap is told to keep freed memory mapped (trim and mmap
// thresholds raised): otherwise deleting a 50 MB tree gives the top of the
// heap back to the system and the next read faults every page in again, a
// cost the fread side, reading into one buffer, never pays (on a busy
// machine those faults take longer than the whole read).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_object_record.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_mtl_layer.h"

namespace {

constexpr int32_t kSceneObjects = 640;
constexpr int32_t kSceneVertices = 1024;
constexpr int32_t kSceneFaces = 2000;

m3dOBJECT* SceneMakeObject(int32_t index)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->SetName(("piece_" + std::to_string(index)).c_str());
    o->nodeIndex = int16_t(index);
    o->CreateGeometry();
    o->ResizePositions(kSceneVertices);
    o->ResizeNormals(kSceneVertices);
    o->ResizeTexCoordSet(0, kSceneVertices);
    o->ResizeTexCoordSet(1, kSceneVertices);
    o->ResizeIntSet(0, kSceneVertices);
    o->ResizeVec4Set(0, kSceneVertices);
    for (int32_t i = 0; i < kSceneVertices; ++i) {
        const float x = float(i % 32), z = float(i / 32);
        o->SetVertex(i, m3dV{x + float(index), 0.1f * x * z, z});
        o->SetNormal(i, m3dV{0, 1, 0});
        o->SetTexCoord(0, i, m3dV2{x / 32, z / 32});
        o->SetTexCoord(1, i, m3dV2{z / 32, x / 32});
        o->SetIntSetValue(0, i, 0xFF808080u);
        const float tangent[4] = {1, 0, 0, 1};
        o->SetVec4(0, i, tangent);
    }
    o->ResizeFaces(kSceneFaces);
    for (int32_t f = 0; f < kSceneFaces; ++f)
        for (int32_t c = 0; c < 3; ++c)
            o->SetFaceVertexIndex(f, c, (f / 2 + c + (f & 1) * 32) % kSceneVertices);
    m3dGEOM_PARTS* parts = o->NewParts();
    parts->Resize(1);
    m3dGEOM_PART& part = *parts->items[0];
    part.faceCount = uint16_t(kSceneFaces);
    part.vertexCount = uint16_t(kSceneVertices);
    vidMTL_LAYER layer;
    layer.kind = 0;
    layer.setA0 = 0;
    layer.setA1 = 1;
    layer.setB0 = 0;
    layer.setC0 = 0;
    part.layers.Add(layer);
    o->ComputeLocalBox(nullptr);
    o->AllocLocalMatrix().SetTranslation(float(index), 0, 0);
    return o;
}

// The generated file, removed at exit.
struct SCENE_FILE {
    std::string path;
    int64_t bytes = 0;

    SCENE_FILE()
    {
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_THRESHOLD, 1 << 28);
        path = (std::filesystem::temp_directory_path() / "tvx_obj_scene_read_bench.scn").string();
        m3dOBJECT* root = SceneMakeObject(0);
        for (int32_t i = 1; i < kSceneObjects; ++i)
            m3dOBJECT::LinkToParent(SceneMakeObject(i), root);
        fioFILE_MEM file;
        file.OpenWrite(64 << 20, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
        objWriteObjectTree(file, root);
        file.Close();
        file.SaveFile(path.c_str());
        bytes = file.GetSize();
        m3dOBJECT::DeleteTree(root);
    }
    ~SCENE_FILE() { std::remove(path.c_str()); }
};

const SCENE_FILE& SceneFile()
{
    static const SCENE_FILE file;
    return file;
}

void BM_ObjectReader(benchmark::State& state)
{
    const SCENE_FILE& scene = SceneFile();
    // One memory file whose buffer every load reuses, as fread's side
    // reuses its buffer.
    fioFILE_MEM file;
    // A section held for the whole run, as a running program holds its
    // configuration: the section pool then keeps its storage instead of
    // giving it back whenever a layer's text section goes away.
    psSECTION held;
    held.Create();
    for (auto _ : state) {
        if (!file.LoadFile(scene.path.c_str())) {
            state.SkipWithError("cannot load the scene file");
            break;
        }
        file.Seek(0, 1);
        m3dOBJECT* tree = objReadObject(file, objOBJECT_READ_ARGS{});
        if (!tree || m3dOBJECT::CountNodes(tree) != kSceneObjects) {
            state.SkipWithError("the tree did not read back");
            m3dOBJECT::DeleteTree(tree);
            break;
        }
        benchmark::DoNotOptimize(tree);
        m3dOBJECT::DeleteTree(tree);
    }
    state.SetBytesProcessed(state.iterations() * scene.bytes);
    state.counters["file_MB"] = double(scene.bytes) / 1e6;
}
BENCHMARK(BM_ObjectReader)->Unit(benchmark::kMillisecond);

void BM_ObjectReaderDisk(benchmark::State& state)
{
    const SCENE_FILE& scene = SceneFile();
    psSECTION held;
    held.Create();
    for (auto _ : state) {
        // As the file system opens a file found on disk: read only, with
        // its default read-ahead block.
        fioFILE_DISK file;
        if (!file.Open(scene.path.c_str(), fioFLAG_READ, -1)) {
            state.SkipWithError("cannot open the scene file");
            break;
        }
        m3dOBJECT* tree = objReadObject(file, objOBJECT_READ_ARGS{});
        if (!tree || m3dOBJECT::CountNodes(tree) != kSceneObjects) {
            state.SkipWithError("the tree did not read back");
            m3dOBJECT::DeleteTree(tree);
            break;
        }
        benchmark::DoNotOptimize(tree);
        m3dOBJECT::DeleteTree(tree);
    }
    state.SetBytesProcessed(state.iterations() * scene.bytes);
}
BENCHMARK(BM_ObjectReaderDisk)->Unit(benchmark::kMillisecond);

void BM_PlainFread(benchmark::State& state)
{
    const SCENE_FILE& scene = SceneFile();
    std::vector<char> buffer(size_t(scene.bytes));
    for (auto _ : state) {
        std::FILE* f = std::fopen(scene.path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("cannot open the scene file");
            return;
        }
        const size_t read = std::fread(buffer.data(), 1, buffer.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(buffer.data());
        if (read != buffer.size()) {
            state.SkipWithError("short read");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * scene.bytes);
}
BENCHMARK(BM_PlainFread)->Unit(benchmark::kMillisecond);

}   // namespace
