// What the AI benchmarks build their worlds on: the run time started once
// (bench/bench_run_time.h) and an empty scene (bounds of 1000 each way, its
// instance grid, the current scene) holding the template of a solid with a
// collision mesh for the units' and targets' instances.
#pragma once

#include "bench/bench_run_time.h"
#include "engine/colgeom/cdt_mesh.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"

struct aiBENCH_SCENE {
    objSCENE* scene;
    objTEMPLATE* solid;
};

// The scene lives as long as the process (benchmarks keep their world).
inline aiBENCH_SCENE aiBenchScene()
{
    auto* scene = new objSCENE();
    objSetScene(scene);
    const m3dBOX bounds = {{-1000, -1000, -1000}, {1000, 1000, 1000}};
    scene->SetBounds(&bounds);
    scene->BuildInstanceGrid();
    objTEMPLATE* solid = scene->AllocTemplate();
    solid->collisionMeshes.Push(new cdtMESH());
    return {scene, solid};
}
