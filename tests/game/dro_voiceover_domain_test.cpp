// The voice-over domain and the one registration of domain classes in
// their family's system: the short name bound in the live "domain_sys" (a
// level node of the kind "voiceover" becomes a "dom_voiceover"), nothing
// bound before that system lives, a class with a system of its own never
// looking at its parents', and a root class under "null".
#include "game/coop/dro_voiceover_domain.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/actor/dom_system.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_startup.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/dom_register.h"
#include "engine/obj/m3d_object.h"
#include "engine/props/prop_game_info.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

class DroVoiceOverDomain : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterGameInfo());
        ASSERT_TRUE(entRegisterEntityClasses());
        ASSERT_TRUE(gsDomainRegisterAll());
        ASSERT_NE(gsGetDomainSystem(), nullptr);
    }
    void TearDown() override
    {
        gsDomainShutdown();
        IaActorTest::TearDown();
    }
    // The class the system gives a level node marked with the kind; "" for
    // none.
    static std::string ClassOfKind(const gsDOMAIN_SYS* system, const char* kind)
    {
        m3dOBJECT node;
        node.properties = dsSTRING((std::string("domain\ntype\n") + kind + "\n").c_str());
        dsSTRING className;
        return system && system->MatchNode(&node, className) ? className.CStr() : "";
    }
};

TEST_F(DroVoiceOverDomain, ItsKindIsBoundInTheLiveDomainSystem)
{
    gsDOMAIN_SYS* system = gsGetDomainSystem();
    EXPECT_EQ(ClassOfKind(system, domVOICEOVER_KIND), "");
    ASSERT_TRUE(domRegisterVoiceOver());
    EXPECT_EQ(ClassOfKind(system, domVOICEOVER_KIND), domVOICEOVER_CLASS);
    const BRAND_ENTRY* entry = iaGetActorBrand()->FindDesc(domVOICEOVER_CLASS);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->parent, nullptr);
    EXPECT_EQ(entry->parent->name, dsSTRING("domain"));
    // The engine's own kinds went through the same operation.
    EXPECT_EQ(ClassOfKind(system, "tpt"), "dom_tpt");
}

TEST_F(DroVoiceOverDomain, BeforeTheSystemLivesTheClassIsRegisteredAndNoKindBound)
{
    gsDomainShutdown();
    ASSERT_EQ(gsGetDomainSystem(), nullptr);
    EXPECT_EQ(domRegisterSystemClass(domVOICEOVER_CLASS, "domain", domVOICEOVER_KIND), nullptr);
    EXPECT_TRUE(domRegisterVoiceOver());
    EXPECT_NE(iaGetActorBrand()->FindDesc(domVOICEOVER_CLASS), nullptr);
}

TEST_F(DroVoiceOverDomain, AClassWithItsOwnSystemClassNeverLooksAtItsParents)
{
    static dsCLASS_MASK mask;
    ASSERT_NE((iaRegisterActorClass<gsDOMAIN_SYS_DESC, gsDOMAIN_SYS>(iaGetActorBrand(), "t_own_sys", mask)), nullptr);
    // "t_own_sys" has no live actor: nothing is bound, not even in
    // "domain_sys" above it.
    EXPECT_EQ(domRegisterSystemClass("t_own", "domain", "own"), nullptr);
    EXPECT_EQ(ClassOfKind(gsGetDomainSystem(), "own"), "");
    // Its child finds "t_own_sys" first as well.
    EXPECT_EQ(domRegisterSystemClass("t_own_child", "t_own", "own_child"), nullptr);
    EXPECT_EQ(ClassOfKind(gsGetDomainSystem(), "own_child"), "");
}

TEST_F(DroVoiceOverDomain, ANullParentMakesARootClass)
{
    EXPECT_EQ(domRegisterSystemClass("t_root", "null", "root"), nullptr);
    const BRAND_ENTRY* entry = iaGetActorBrand()->FindDesc("t_root");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->parent, nullptr);
    EXPECT_EQ(ClassOfKind(gsGetDomainSystem(), "root"), "");
}

}   // namespace
