// The scene of the cached-query tests: two unit cubes at x = 5 and x = 10
// with their collision shapes, the delay world as the collision world, and
// a request of the record's kind along +x through the cubes' middles.
#pragma once

#include "engine/col/cdt_delay.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "tests/support/cdt_scene_fixture.h"

template <class REQUEST>
class CdtTwoCubes : public phystest::CurrentSceneFixture {
protected:
    void SetUp() override
    {
        CurrentSceneFixture::SetUp();
        cdtSetWorld(&m_world);
        objTEMPLATE* cube = CubeTemplate({{0, 0, 0}});
        m_near = Place(cube, m3dV{5, 0, 0});
        m_far = Place(cube, m3dV{10, 0, 0});
        m_request.from = {0, 0.5f, 0.5f};
        m_request.to = {20, 0.5f, 0.5f};
        m_request.filter = dsWEAK_REF<cdtFILTER>(&m_filter);
    }
    void TearDown() override
    {
        Frame();   // whatever a test left queued, before the world goes
        cdtSetWorld(nullptr);
        CurrentSceneFixture::TearDown();
    }

    void MoveTo(objINSTANCE* instance, float x)
    {
        instance->SetPosition(m3dV{x, 0, 0});
        m_scene.RefreshInstanceGrid();
    }
    // Runs the frame's deferred jobs and collects them.
    void Frame()
    {
        m_world.RunDeferred();
        m_world.CollectDeferred();
    }

    cdtDELAY_WORLD m_world{nullptr};
    cdtFILTER m_filter{0, ~0u, ~uint64_t(0)};
    REQUEST m_request;
    objINSTANCE* m_near = nullptr;
    objINSTANCE* m_far = nullptr;
};
