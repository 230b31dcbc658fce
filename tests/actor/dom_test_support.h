// Test support for domains: the actor fixture with the plain domain kind
// and its m_system registered, players with game-information properties in
// the player list, flat square volumes, and a domain class whose script
// counts the domain's events.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_system.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ds/ds_data.h"
#include "engine/level/gs_level.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/online/gs_player_list.h"
#include "engine/props/prop_game_info.h"
#include "tests/actor/ia_actor_test_support.h"

namespace dom_test {

// Counters of the four events; "trail" gets idx + 1 appended (as a
// decimal digit) for each object event, entering first, leaving as 10 x.
inline const char kDomScript[] = "#ssl_begin\n"
                                 "var enters : int\n"
                                 "var leaves : int\n"
                                 "var objEnters : int\n"
                                 "var objLeaves : int\n"
                                 "var trail : int\n"
                                 "override event OnEnter\n  enters := enters + 1\nend\n"
                                 "override event OnLeave\n  leaves := leaves + 1\nend\n"
                                 "override event OnObjectEnter\n  objEnters := objEnters + 1\n"
                                 "  trail := trail * 10 + idx + 1\nend\n"
                                 "override event OnObjectLeave\n  objLeaves := objLeaves + 1\n"
                                 "  trail := trail * 10 + idx + 1\nend\n"
                                 "#ssl_end\n";

// The square [x0, x0 + 4] x [0, 4] at height y as one mesh node of two
// triangles, facing up (or down).
inline std::unique_ptr<m3dOBJECT> SquareNode(const char* name, float y = 0.0f, bool down = false, float x0 = 0.0f)
{
    auto node = std::make_unique<m3dOBJECT>();
    node->SetName(name);
    node->CreateGeometry();
    node->ResizePositions(6);
    node->ResizeFaces(2);
    const m3dV up[6] = {{0, y, 0}, {0, y, 4}, {4, y, 0}, {4, y, 0}, {0, y, 4}, {4, y, 4}};
    const m3dV dn[6] = {{0, y, 0}, {4, y, 0}, {0, y, 4}, {4, y, 0}, {4, y, 4}, {0, y, 4}};
    for (int32_t v = 0; v < 6; ++v) {
        m3dV corner = down ? dn[v] : up[v];
        corner.x += x0;
        node->SetVertex(v, corner);
        node->SetFaceVertexIndex(v / 3, v % 3, v);
    }
    return node;
}

inline const m3dV kInside = {2.0f, 1.0f, 2.0f};
inline const m3dV kOutside = {10.0f, 1.0f, 10.0f};

class DomTest : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        gsGetPlayerList().Clear();
        gsGetDomainViews() = gsDOMAIN_VIEWS();
        gsSetLevelStateBits(~0u, false);
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterGameInfo());
        m_system =
            gsDomainRegisterWithSystem("domain", "iactor", "domain", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
        ASSERT_NE(m_system, nullptr);
        ASSERT_TRUE(m_system->Start());
        Derive("t_dom", "domain", kDomScript);
    }
    void TearDown() override
    {
        gsGetPlayerList().Clear();
        gsSetDomainNet(nullptr);
        IaActorTest::TearDown();
        m_infos.clear();
        m_nodes.clear();
    }

    // Appends a player standing at `at` with up vector `up`; its index.
    int32_t AddPlayer(const m3dV& at, const m3dV& up = {0.0f, 1.0f, 0.0f}, bool local = true)
    {
        auto info = std::make_unique<propGAME_INFO>();
        info->SetPosition(at);
        info->SetUp(up);
        gsPLAYER player;
        player.gameInfo = info.get();
        player.local = local;
        m_infos.push_back(std::move(info));
        return gsGetPlayerList().AddPlayerRecord(player);
    }
    void Move(int32_t player, const m3dV& at) { gsGetPlayerList().GetPlayer(player)->gameInfo->SetPosition(at); }

    // A started domain of the class over a new square node, listed in the
    // m_system.
    gsDOMAIN* MakeDomain(const char* cls = "t_dom", const char* name = "dom1")
    {
        m_nodes.push_back(SquareNode(name));
        m_system->AddDomain(cls, m_nodes.back().get());
        return m_system->FindDomain(name);
    }

    static int Var(const gsDOMAIN* domain, const char* name) { return IntVar(*domain, name); }
    // enters, leaves, objEnters, objLeaves.
    static std::vector<int> Counts(const gsDOMAIN* domain)
    {
        return {Var(domain, "enters"), Var(domain, "leaves"), Var(domain, "objEnters"), Var(domain, "objLeaves")};
    }
    static std::vector<int32_t> Inside(const gsDOMAIN* domain)
    {
        return std::vector<int32_t>(domain->GetInsideList().begin(), domain->GetInsideList().end());
    }

    gsDOMAIN_SYS* m_system = nullptr;
    std::vector<std::unique_ptr<propGAME_INFO>> m_infos;
    std::vector<std::unique_ptr<m3dOBJECT>> m_nodes;
};

}   // namespace dom_test
