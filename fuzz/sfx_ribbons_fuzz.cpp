// Fuzz target for the ribbon effects: the input is one parameter text, read
// as a triangle-trail description, as a pointer-trajectory description and
// as an object-emitter description.
// The trail is bound on a small tree (a root with a tip and a base), started
// and run 60 frames while its objects move, hidden and shown between; each
// frame ages it, builds its ribbon into a small batch and samples. The
// trajectory scrolls along a path of five points and queries it (with no
// collision world the query runs at once). Nothing may touch memory outside
// a buffer, hang or leak; the trail holds whole pairs, ages in [0, 1], a
// scroll in [0, 1) and a ribbon whose every index names one of its
// vertices; the trajectory's scroll stays in [0, 1] and it never reports a
// hit without a world to hit. The object emitter takes its pool from a
// small tree and follows 40 steps of a particle ring that grows, shrinks
// and ages (counts, ages and speeds from the input's bytes), posing its
// pieces after each: its records never outnumber the particles, and every
// piece is in the pool, in one record, or in neither, never in two.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/col/cdt_world.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/sfx_emitter_prop.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/fx/sfx_pointer_trajectory.h"
#include "engine/fx/sfx_triangle_trail.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

void Quiet(const char*) {}

m3dOBJECT* RibbonTree()
{
    static m3dOBJECT* root = [] {
        m3dOBJECT* r = m3dOBJECT::Create();
        r->SetName("blade");
        for (const char* name : {"tip", "base"}) {
            m3dOBJECT* child = m3dOBJECT::Create();
            child->SetName(name);
            r->AddChild(child);
        }
        return r;
    }();
    return root;
}

void RibbonPlace(m3dOBJECT* node, float x, float y)
{
    m3dMATR world;
    world.SetIdentity();
    world.m[3][0] = x;
    world.m[3][1] = y;
    node->SetWorldPlacement(world, false);
}

void RunTrail(const psSECTION& section)
{
    if (!sfxGetDescRegistry()->DeriveDesc("fuzz_ribbon_trail", "sfx_triangle_trail", section))
        return;
    std::unique_ptr<sfxEFFECT> effect(sfxCreateByName("fuzz_ribbon_trail"));
    auto* trail = dynamic_cast<sfx_triangle_trail*>(effect.get());
    tvxfuzz::Check(effect == nullptr || trail != nullptr);
    if (!trail)
        return;
    trail->Attach(nullptr, RibbonTree());
    trail->Start();
    sfxSTREAMER_VERTEX vertices[64];
    uint16_t indices[3 * 64];
    for (int32_t frame = 0; frame < 60; ++frame) {
        m3dOBJECT* tip = RibbonTree()->firstChild;
        RibbonPlace(tip, std::sin(float(frame) * 0.3f), 1.0f);
        if (m3dOBJECT* base = RibbonTree()->NextChild(tip))
            RibbonPlace(base, float(frame) * 0.05f, 0.0f);
        trail->Age(0.05f);
        sfxSTREAMER_BATCH batch;
        batch.vertices = vertices;
        batch.indices = indices;
        batch.vertexCapacity = 64;
        batch.triangleCapacity = 64;
        if (trail->BuildTriangles(m3dV{0.0f, 0.5f, -3.0f}, batch))
            for (int32_t i = 0; i < batch.triangleCount * 3; ++i)
                tvxfuzz::Check(indices[i] < batch.vertexCount);
        trail->Sample();
        tvxfuzz::Check(trail->PointCount() % 2 == 0);
        for (int32_t i = 0; i < trail->PointCount(); ++i) {
            const float age = trail->Point(i).age;
            tvxfuzz::Check(age >= 0.0f && age <= 1.0f);
        }
        tvxfuzz::Check(trail->GetScroll() >= 0.0f && trail->GetScroll() < 1.0f);
        if (frame == 30)
            trail->Hide(-1);
        if (frame == 31)
            trail->Show(-1);
    }
    trail->Stop();
}

void RunTrajectory(const psSECTION& section)
{
    if (!sfxGetDescRegistry()->DeriveDesc("fuzz_ribbon_pointer", "sfx_pointer_trajectory", section))
        return;
    std::unique_ptr<sfxEFFECT> effect(sfxCreateByName("fuzz_ribbon_pointer"));
    auto* pointer = dynamic_cast<sfxPOINTER_TRAJECTORY*>(effect.get());
    tvxfuzz::Check(effect == nullptr || pointer != nullptr);
    if (!pointer)
        return;
    for (int32_t i = 0; i < 5; ++i)
        pointer->Path().push_back(sfxPATH_POINT{m3dV{float(i), 0.0f, 0.0f}, 0.0f});
    cdtRESULT hit;
    int32_t segment = -1;
    for (int32_t frame = 0; frame < 20; ++frame) {
        pointer->ScrollTexture(0.05f * float(frame % 7));
        tvxfuzz::Check(pointer->GetScrollU() >= 0.0f && pointer->GetScrollU() <= 1.0f);
        tvxfuzz::Check(pointer->GetScrollV() >= 0.0f && pointer->GetScrollV() <= 1.0f);
        tvxfuzz::Check(!pointer->UpdateTrajectory(hit, segment, nullptr));
    }
}

// "body" > "pool" > four pieces, each with a child "tip" (the last with none).
m3dOBJECT* EmitterTree()
{
    static m3dOBJECT* root = [] {
        m3dOBJECT* body = m3dOBJECT::Create();
        body->SetName("body");
        m3dOBJECT* pool = m3dOBJECT::Create();
        pool->SetName("pool");
        body->AddChild(pool);
        for (int32_t i = 0; i < 4; ++i) {
            m3dOBJECT* piece = m3dOBJECT::Create();
            piece->SetName(i % 2 ? "odd" : "even");
            pool->AddChild(piece);
            if (i < 3) {
                m3dOBJECT* tip = m3dOBJECT::Create();
                tip->SetName("tip");
                piece->AddChild(tip);
            }
        }
        return body;
    }();
    return root;
}

void RunObjectEmitter(const psSECTION& section, const uint8_t* data, size_t size)
{
    dsREF_PTR<sfxEMITTER_PROP_DESC> desc(new sfxEMITTER_PROP_DESC());
    desc->ReadParams(section, "fuzz");
    sfxEMITTER_PROP prop;
    prop.SetDesc(desc.Get());
    if (!prop.SetupPieces(EmitterTree(), *desc))
        return;
    const int32_t pieces = prop.GetPieceCount();
    partPARTICLE_RING ring;
    for (int32_t step = 0; step < 40; ++step) {
        const uint8_t byte = size > 0 ? data[size_t(step) % size] : uint8_t(step);
        // Born this step (0-7), then the oldest that died (0-3).
        const int32_t born = byte & 7;
        for (int32_t i = 0; i < born; ++i)
            if (partPARTICLE* particle = ring.Push()) {
                particle->velocity = m3dV{float(int8_t(byte)), float(step % 3), 0.0f};
                particle->position = m3dV{float(step), 0.0f, 0.0f};
                particle->inverseLife = float(byte >> 4);
                particle->timeFactor = 1.0f;
            }
        for (int32_t i = 0; i < ring.count; ++i)
            ring.At(i).age += float(byte >> 5) * 0.25f;
        const int32_t died = std::min((byte >> 3) & 3, ring.count);
        ring.head = (ring.head + died) % std::max(1, int32_t(ring.items.size()));
        ring.count -= died;
        prop.Notify(ring, born);
        prop.PosePieces();
        tvxfuzz::Check(prop.GetRecordCount() <= ring.count);
        tvxfuzz::Check(prop.GetRecordCount() + prop.GetPoolCount() <= pieces);
        for (int32_t j = 0; j < prop.GetRecordCount(); ++j)
            for (int32_t p = 0; p < prop.GetPoolCount(); ++p)
                tvxfuzz::Check(prop.GetRecord(j).anim.front().object != prop.GetPoolPiece(p));
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), psLoaderCreate(), osSetErrorOutputHook(&Quiet), true);
    (void)started;
    if (size > (1u << 14))
        return 0;
    // No collision world: the path query runs at once and meets nothing.
    cdtSetWorld(nullptr);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const psSECTION section = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "fx", "", "fuzz.sfx");
    tvxfuzz::Check(sfxRegisterDescRegistry());
    RunTrail(section);
    RunTrajectory(section);
    RunObjectEmitter(section, data, size);
    return 0;
}
