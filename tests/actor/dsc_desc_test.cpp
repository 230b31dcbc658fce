// Descriptions and their script classes: building, rebuilding and copying.
#include <string>
#include <vector>

#include "engine/actor/dsc_desc.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_system.h"
#include "tests/ssl/ssl_test_support.h"

namespace {

using ssl_test::SslTest;

// A description whose class slot a test can fill.
class SLOT_DESC : public sslDESC {
public:
    using sslDESC::SetClass;
};

// Records the order of the parse steps.
class ORDER_DESC : public dscDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override
    {
        steps.push_back(std::string("fields:") + context + ":" + std::to_string(section.GetIntDef("v", -1)));
    }
    void ParseScripts(const psSECTION& section, const char* context) override
    {
        steps.push_back(std::string("scripts:") + context + ":" + std::to_string(section.GetIntDef("v", -1)));
    }
    std::vector<std::string> steps;
};

using DescBuild = SslTest;

TEST_F(DescBuild, BuildingTwiceWithoutDeclaringFieldsMakesOneClass)
{
    const sslCLASS_REF root = system.CreateClass(sslCLASS_REF());
    dsREF_PTR<SLOT_DESC> desc(new SLOT_DESC());
    desc->SetClass(root);
    ASSERT_TRUE(desc->NeedsBuild(false));

    const int32_t before = sslGetLiveClassCount();
    EXPECT_TRUE(desc->BuildClass(false, false));
    const sslCLASS_REF built = desc->GetClass();
    ASSERT_FALSE(built.IsNull());
    EXPECT_NE(built, root);
    EXPECT_EQ(built->base, root);
    EXPECT_EQ(built.GetSystem(), &system);
    EXPECT_TRUE(root.GetFlags() & sslCLASS_FINALIZED);
    EXPECT_FALSE(desc->NeedsBuild(false));

    EXPECT_FALSE(desc->BuildClass(false, false));
    EXPECT_FALSE(desc->BuildClass(true, false));
    EXPECT_EQ(desc->GetClass(), built);
    EXPECT_EQ(sslGetLiveClassCount(), before + 1);
}

TEST_F(DescBuild, ForcedBuildDerivesFromTheCurrentClass)
{
    dsREF_PTR<SLOT_DESC> desc(new SLOT_DESC());
    desc->SetClass(system.CreateClass(sslCLASS_REF()));
    ASSERT_TRUE(desc->BuildClass(false, false));
    sslCLASS_REF previous = desc->GetClass();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(desc->BuildClass(false, true));
        const sslCLASS_REF current = desc->GetClass();
        EXPECT_NE(current, previous);
        EXPECT_EQ(current->base, previous);
        EXPECT_TRUE(desc->IsBuilt());
        previous = current;
    }
}

TEST_F(DescBuild, EmptySlotBuildsAClassWithoutBase)
{
    dsREF_PTR<sslDESC> desc(new sslDESC());
    EXPECT_TRUE(desc->GetClass().IsNull());
    EXPECT_TRUE(desc->NeedsBuild(false));
    ASSERT_TRUE(desc->BuildClass(false, false));
    const sslCLASS_REF cls = desc->GetClass();
    ASSERT_FALSE(cls.IsNull());
    EXPECT_TRUE(cls->base.IsNull());
    EXPECT_EQ(cls.GetSystem(), sslGetSystem());
}

// Declaring the fields again lets the next build derive a further class;
// the old class lives on while someone holds it.
TEST_F(DescBuild, DeclaringFieldsAgainDerivesAFurtherClass)
{
    dsREF_PTR<SLOT_DESC> desc(new SLOT_DESC());
    desc->SetClass(system.CreateClass(sslCLASS_REF()));
    ASSERT_TRUE(desc->BuildClass(false, false));
    const sslCLASS_REF first = desc->GetClass();

    desc->DeclareFields(psSECTION(), "again");
    EXPECT_TRUE(desc->NeedsBuild(false));
    EXPECT_EQ(desc->GetClass(), first);
    ASSERT_TRUE(desc->BuildClass(false, false));
    EXPECT_EQ(desc->GetClass()->base, first);
    EXPECT_TRUE(first.GetFlags() & sslCLASS_FINALIZED);
    EXPECT_FALSE(desc->BuildClass(false, false));

    // The slot held the only reference besides `first` and the new class's base.
    EXPECT_EQ(first->refCount.load(), 2);
}

// A copy takes the class and the built flag: a description copied from
// another uses its class until its own fields are declared, and then
// derives from it; the source keeps its class.
TEST_F(DescBuild, CopyCarriesTheClassToDeriveFrom)
{
    dsREF_PTR<SLOT_DESC> parent(new SLOT_DESC());
    parent->SetClass(system.CreateClass(sslCLASS_REF()));
    ASSERT_TRUE(parent->BuildClass(false, false));
    const sslCLASS_REF parentClass = parent->GetClass();

    dsREF_PTR<SLOT_DESC> child(new SLOT_DESC());
    *child = *parent;
    EXPECT_EQ(child->GetRefCount(), 1);
    EXPECT_EQ(child->GetClass(), parentClass);
    EXPECT_FALSE(child->BuildClass(false, false));

    child->Parse(psSECTION(), "child");
    ASSERT_TRUE(child->BuildClass(false, false));
    EXPECT_EQ(child->GetClass()->base, parentClass);
    EXPECT_EQ(parent->GetClass(), parentClass);
    EXPECT_FALSE(parent->NeedsBuild(false));
}

TEST(Desc, ParseDeclaresFieldsThenParsesScripts)
{
    psSECTION section;
    section.SetValue("v", dsDATA(3));
    dsREF_PTR<ORDER_DESC> desc(new ORDER_DESC());
    desc->Parse(section, "ctx");
    EXPECT_EQ(desc->steps, (std::vector<std::string>{"fields:ctx:3", "scripts:ctx:3"}));
}

}   // namespace
