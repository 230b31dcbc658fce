// The four link functions of the global AI table on the AI manager's class:
// registered once, linking and unlinking through the AI system's
// navigation manager, and nothing changed (the operation answering false)
// for names the level lacks.
#include <gtest/gtest.h>

#include <memory>

#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/ai/ai_global_table_support.h"

namespace {

// Builds an AI system that owns a navigation manager, and a script object on top of it. Call goes
// through the script function and Operation straight to the AI system, so a test can compare the
// two routes on the same links.
class AiNavScript : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_system = std::make_unique<aiSYSTEM>();
        m_manager = std::make_unique<ai_test::MANAGER_OBJECT>(*m_system);
        ASSERT_FALSE(m_manager->Get().IsNull());
        auto manager = std::make_unique<navMANAGER>();
        // The raw pointer is taken before ownership moves to the AI system below; it stays usable
        // until TearDown destroys m_system.
        m_nav = manager.get();
        m_nav->Reset();
        m_system->SetNavManager(std::move(manager));
        aiSetSystem(m_system.get());
        for (const char* name : {"a", "b", "c"}) {
            navNODE node{dsSTRING(name)};
            node.flags = navNODE_ACTIVE;
            ASSERT_GE(m_nav->AddWaypoint(node), 0);
        }
        m_ns = m_nav->AddSystem("ns");
        // Only a joins the system. Linking a to b must therefore bring b in, while b and c, both
        // outside, give NavLink nothing to start from.
        m_ns->AddNode(uint16_t(m_nav->FindWaypoint("a")));
    }
    void TearDown() override
    {
        // The global pointer is cleared before the system it names is destroyed, and the script
        // object goes before the system it was built on.
        aiSetSystem(nullptr);
        m_manager.reset();
        m_system.reset();
        IaActorTest::TearDown();
    }

    // The link functions answer nothing to scripts.
    void Call(const char* name, std::initializer_list<const char*> texts)
    {
        // Room for four texts, the most a link function is given here: system, two waypoints and
        // an object name.
        dsDATA arguments[4];
        int count = 0;
        for (const char* t : texts)
            arguments[count++] = dsDATA(dsSTRING(t));
        // True says that the call was carried out, not that a link changed: the cases with unknown
        // names pass this check as well.
        EXPECT_TRUE(m_manager->Call(name, arguments, count, nullptr)) << name;
    }
    // The AI system's operation of the function's name.
    bool Operation(const char* name, const char* system, const char* a, const char* b)
    {
        const dsSTRING f(name);
        if (f == "NavLink")
            return m_system->NavLink(system, a, b, "");
        if (f == "NavLinkSingle")
            return m_system->NavLinkSingle(system, a, b, "");
        if (f == "NavUnLink")
            return m_system->NavUnLink(system, a, b);
        // Any name not matched above ends here, so a new function needs its own branch.
        return m_system->NavUnLinkSingle(system, a, b);
    }
    // Asks for one direction only; a two-way link takes two calls. A waypoint outside the system
    // counts as not linked.
    bool Linked(const char* from, const char* to) const
    {
        const navGRAPH& g = m_ns->Graph();
        return g.HasOpenEdge(g.FindById(m_nav->FindWaypoint(from)), g.FindById(m_nav->FindWaypoint(to)));
    }

    std::unique_ptr<aiSYSTEM> m_system;
    std::unique_ptr<ai_test::MANAGER_OBJECT> m_manager;
    navMANAGER* m_nav = nullptr;
    navSYSTEM* m_ns = nullptr;
};

TEST_F(AiNavScript, RegisteringTwiceFindsTheFunctions)
{
    aiGLOBAL_DESC* desc = ai_test::ManagerDesc();
    ASSERT_NE(desc, nullptr);
    const int members = desc->GetClass().GetMemberCount();
    // The functions are already on the class, so registering again has to succeed while the member
    // count stays the same.
    EXPECT_TRUE(desc->RegisterScriptMethods());
    EXPECT_EQ(desc->GetClass().GetMemberCount(), members);
    for (const char* name : {"NavLink", "NavLinkSingle", "NavUnLink", "NavUnLinkSingle"})
        EXPECT_GE(desc->GetClass().FindMember(dsSTRID(name)), 0) << name;
    // Not on the script run time's global class.
    EXPECT_LT(sslGetSystem()->GetGlobalObject().GetClass().FindMember(dsSTRID("NavLink")), 0);
}

TEST_F(AiNavScript, TheFourFunctionsEditTheLinks)
{
    // b was not in the system before this call; NavLink adds it and opens both directions.
    Call("NavLink", {"ns", "a", "b"});
    EXPECT_TRUE(Linked("a", "b") && Linked("b", "a"));
    // The optional fourth text ends up as smtObjName in the edge's data. c joins through b, which
    // the call above brought in.
    Call("NavLinkSingle", {"ns", "b", "c", "door"});
    EXPECT_TRUE(Linked("b", "c"));
    EXPECT_FALSE(Linked("c", "b"));
    EXPECT_EQ(m_ns->EdgeDataBetween(m_nav->FindWaypoint("b"), m_nav->FindWaypoint("c"))->smtObjName, dsSTRING("door"));
    // Takes away a -> b and leaves b -> a, which the next two checks tell apart.
    Call("NavUnLinkSingle", {"ns", "a", "b"});
    EXPECT_FALSE(Linked("a", "b"));
    EXPECT_TRUE(Linked("b", "a"));
    // The two-way removal also works where just one direction, b -> c, exists.
    Call("NavUnLink", {"ns", "b", "c"});
    EXPECT_FALSE(Linked("b", "c"));
    // The operations themselves answer whether they did it.
    EXPECT_TRUE(m_system->NavLinkSingle("ns", "a", "b", ""));
    EXPECT_TRUE(m_system->NavUnLink("ns", "a", "b"));
}

TEST_F(AiNavScript, UnknownNamesAnswerFalseAndChangeNothing)
{
    struct CASE {
        const char* function;
        const char* system;
        const char* a;
        const char* b;
    };
    // Each case runs by both routes. The node count must stay 1 after each, so a refused link does
    // not leave its valid end or a new waypoint in the system.
    const CASE cases[] = {
        {"NavLink", "ns", "a", "nowhere"},   {"NavLink", "elsewhere", "a", "b"},
        {"NavLink", "ns", "b", "c"},           // neither is in the system
        {"NavUnLinkSingle", "ns", "a", "c"},   // c is not in the system
        {"NavUnLink", "ns", "", ""},
    };
    for (const CASE& c : cases) {
        Call(c.function, {c.system, c.a, c.b});
        EXPECT_EQ(m_ns->NodeCount(), 1);
        EXPECT_FALSE(Operation(c.function, c.system, c.a, c.b)) << c.function << " " << c.a << " " << c.b;
        EXPECT_EQ(m_ns->NodeCount(), 1);
    }
    // Only the global pointer goes; m_system and the graph still exist, so the checks below can
    // read them. The script call itself still succeeds.
    aiSetSystem(nullptr);
    Call("NavLink", {"ns", "a", "b"});   // no AI system at all
    EXPECT_FALSE(Linked("a", "b"));
    EXPECT_EQ(m_ns->NodeCount(), 1);
}

}   // namespace
