// What the AI benchmarks build their worlds on: the run time started once
// (bench/bench_run_time.h) and an empty scene (bounds of 1000 each way, its
// instance grid, the current scene) holding the template of a solid with a
// collision mesh for the units' and targets' instances; units and targets
// placed in it with a team.
#pragma once

#include "bench/bench_run_time.h"
#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/colgeom/cdt_mesh.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/props/prop_game_info.h"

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

// The entity joins the team through a game-information property of its own.
inline void aiBenchGiveTeam(entENTITY& entity, const char* team)
{
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("game_info");
    propGetBrand()->ParseDescTree(entry);
    auto* info = dynamic_cast<propGAME_INFO*>(propCreateObject(entry));
    info->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
    info->Attach(&entity, propCREATE_CONTEXT{});
    entity.GetContainer()->AppendPlain(info);
    info->SetTeam(dsSTRID(team));
}

// An actor of the class on a shown instance of `solid` at `at`, started, in
// the team.
template <class T>
T* aiBenchPlace(objSCENE& scene, objTEMPLATE* solid, const char* cls, const m3dV& at, const char* team)
{
    auto* actor = dynamic_cast<T*>(iaCreateActorByClass(cls));
    objINSTANCE* instance = scene.CreateInstance(solid, nullptr);
    instance->Show();
    actor->SetInstance(instance);
    iaMANAGER::Get().StartObject(actor, 0);
    instance->SetPosition(at);
    aiBenchGiveTeam(*actor, team);
    return actor;
}
