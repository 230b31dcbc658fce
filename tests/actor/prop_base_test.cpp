// The property base and its descriptions: the registry's root classes and
// masks, "createSslObject" inheritance, script texts along a class chain,
// weak references and owner state bits.
#include "tests/actor/prop_test_support.h"

namespace {

using namespace prop_test;

using PropBase = PropTest;

// Includes is directional, so the chain is checked both ways: prop_entcontainer covers
// prop_container, which covers prop_base, but prop_container covers neither prop_entcontainer nor
// prop_ent.
TEST_F(PropBase, TheRootClassesAreRegisteredWithNestedMasks)
{
    Start();
    for (const char* name : {"prop_base", "prop_container", "prop_ent", "prop_entcontainer", "prop_sfx"}) {
        SCOPED_TRACE(name);
        // The cast gives null both for an unknown name and for a description of another type. The
        // ASSERT then leaves the whole test, not just this pass, before entry is dereferenced.
        const BRAND_KIND_ENTRY* entry = dynamic_cast<const BRAND_KIND_ENTRY*>(brand->FindDesc(name));
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(entry->objectCreateFunc, nullptr);
        EXPECT_NE(Proto(name), nullptr);
    }
    EXPECT_EQ(brand->GetExtension(), dsSTRING(".prop"));
    EXPECT_TRUE(brand->IsReloadable());

    const dsCLASS_MASK& base = Proto("prop_base")->GetClassMask();
    const dsCLASS_MASK& container = Proto("prop_container")->GetClassMask();
    const dsCLASS_MASK& entContainer = Proto("prop_entcontainer")->GetClassMask();
    const dsCLASS_MASK& ent = Proto("prop_ent")->GetClassMask();
    EXPECT_FALSE(base.IsEmpty());
    EXPECT_TRUE(entContainer.Includes(container));
    EXPECT_TRUE(container.Includes(base));
    EXPECT_FALSE(container.Includes(entContainer));
    EXPECT_FALSE(container.Includes(ent));
    EXPECT_TRUE(Proto("prop_sfx")->GetClassMask().Includes(ent));

    // A second registration in the same process keeps the registry and its
    // masks; classes new to it get bits of their own.
    ASSERT_TRUE(iaRegisterActorClasses());
    EXPECT_EQ(propGetBrand(), brand);
}

// The kind count is taken as a plain number before the registry is destroyed, so it can be
// compared with that of the registry built by the second Start.
TEST_F(PropBase, ClassesRegisteredByALaterRegistryGetFreshBits)
{
    Start();
    const int kinds = brand->GetKindCount();
    BRAND_LIST::Destroy();
    // As a second start-up in one process: the roots keep their masks.
    Start();
    EXPECT_EQ(brand->GetKindCount(), kinds);
    // Static storage outlives the test body, but it is initialised only once per process; the
    // assignment below resets the mask when the test is repeated.
    static dsCLASS_MASK fresh;
    fresh = dsCLASS_MASK();
    RegisterKindClass<T_DESC, TPROP>("t_fresh", "prop_base", brand, fresh, &propDESC::s_classMask);
    // Compare yields 0 for equal masks. Equality here would mean that the new class got nothing
    // beyond its parent's mask.
    EXPECT_FALSE(dsCLASS_MASK::Compare(fresh, propDESC::s_classMask) == 0);
    for (const char* other : {"t_a", "t_b", "t_c", "prop_container", "prop_ent", "t_fsm"})
        EXPECT_FALSE(fresh.Includes(Proto(other)->GetClassMask())) << other;
}

TEST_F(PropBase, CreateSslObjectIsInheritedUnlessTheChildSaysOtherwise)
{
    // p_on turns both flags on over t_a, where they are off. p_keep names neither flag, so the
    // true values in its row can only come from p_on.
    files.files["p_on.prop"] = "p_on { parentDesc = \"t_a\"\ncreateSslObject = true\nisNoCreateProperty = true }\n";
    files.files["p_keep.prop"] = "p_keep { parentDesc = \"p_on\"\nvalue = 3 }\n";
    // The parent has true here, so a written false must be told apart from a flag that is left
    // out.
    files.files["p_off.prop"] =
        "p_off { parentDesc = \"p_on\"\ncreateSslObject = false\nisNoCreateProperty = false }\n";
    Start();
    for (const char* name : {"p_on", "p_keep", "p_off"})
        ASSERT_NE(Derive(name), nullptr) << name;

    struct CASE {
        const char* cls;
        bool createSslObject;
        bool noCreate;
    };
    const CASE cases[] = {
        {"t_a", false, false},
        {"p_on", true, true},
        {"p_keep", true, true},
        {"p_off", false, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.cls);
        const propDESC* proto = Proto(c.cls);
        ASSERT_NE(proto, nullptr);
        EXPECT_EQ(proto->IsCreateSslObject(), c.createSslObject);
        EXPECT_EQ(proto->IsNoCreate(), c.noCreate);
        // Expected in every row, so it does not depend on createSslObject.
        EXPECT_TRUE(proto->SharesOwnerClass());
    }
}

TEST_F(PropBase, ScriptTextsOfAClassChainCompileParentFirstAndSurviveAnError)
{
    files.files["s_one.prop"] =
        "s_one { parentDesc = \"t_a\"\nssl_programm = \"func one() : int\\n  return 1\\nend\\n\" }\n";
    // two() calls one() from the parent's text, so it compiles only if that text went first; the
    // result is 1 + 1 = 2.
    files.files["s_two.prop"] =
        "s_two { parentDesc = \"s_one\"\nssl_programm = \"func two() : int\\n  return one() + 1\\nend\\n\" }\n";
    // The parameter list is never closed, which puts a failing text in the middle of the chain of
    // s_after.
    files.files["s_bad.prop"] = "s_bad { parentDesc = \"s_one\"\nssl_programm = \"func broken(\\n\" }\n";
    files.files["s_after.prop"] =
        "s_after { parentDesc = \"s_bad\"\nssl_programm = \"func four() : int\\n  return 4\\nend\\n\" }\n";
    Start();
    for (const char* name : {"s_one", "s_two", "s_bad", "s_after"})
        ASSERT_NE(Derive(name), nullptr) << name;

    propDESC* two = Proto("s_two");
    // One text from s_one and one from s_two. Compiling empties the list, so the count has to be
    // read beforehand.
    ASSERT_EQ(two->GetScripts().Count(), 2);
    EXPECT_TRUE(two->CompileScripts("class s_two"));
    EXPECT_EQ(two->GetScripts().Count(), 0);
    // This has to be checked before s_after is compiled, because its broken ancestor writes to the
    // same log.
    EXPECT_TRUE(gScriptLog.empty());
    sslOBJ_REF object = sys->CreateObject(two->GetClass(), "", nullptr);
    dsDATA result;
    ASSERT_EQ(object.CallFuncByName(dsSTRID("two"), nullptr, 0, &result).code, 0);
    EXPECT_EQ(result.AsInt(), 2);

    propDESC* after = Proto("s_after");
    ASSERT_EQ(after->GetScripts().Count(), 3);
    // The call reports success although one of the three texts fails; the failure shows only in
    // the log, in a hint that carries the name passed in.
    EXPECT_TRUE(after->CompileScripts("class s_after"));
    bool hinted = false;
    for (const std::string& line : gScriptLog)
        hinted = hinted || line == "Hint: class s_after";
    EXPECT_TRUE(hinted);
    object = sys->CreateObject(after->GetClass(), "", nullptr);
    // four() comes after the broken text and one() before it, so together they show that the error
    // stops neither. Their different results, 4 and 1, would expose a stale value in result.
    ASSERT_EQ(object.CallFuncByName(dsSTRID("four"), nullptr, 0, &result).code, 0);
    EXPECT_EQ(result.AsInt(), 4);
    ASSERT_EQ(object.CallFuncByName(dsSTRID("one"), nullptr, 0, &result).code, 0);
    EXPECT_EQ(result.AsInt(), 1);
}

TEST_F(PropBase, AWeakReferenceToADeletedPropertyReadsNull)
{
    Start();
    propBASE* property = Make("t_a", "weak");
    ASSERT_NE(property, nullptr);
    dsWEAK_REF<propBASE> weak(property);
    // The copy is taken while the property lives, and must read null after the delete just as the
    // first reference does.
    dsWEAK_REF<propBASE> copy = weak;
    EXPECT_EQ(weak.Get(), property);
    delete property;
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_EQ(copy.Get(), nullptr);
}

TEST_F(PropBase, OwnerStateBitsStopAt63)
{
    Start();
    // Declared before the property, so it is destroyed after it and the property never outlives
    // its owner.
    iaIACTOR owner;
    std::unique_ptr<propBASE> property(Make("t_a", "bits"));
    property->SetOwnerStateBit(5);   // no owner yet: nothing
    EXPECT_FALSE(owner.GetStateBits().Any());
    property->Attach(&owner, propCREATE_CONTEXT{});
    EXPECT_EQ(property->GetOwner(), &owner);

    property->SetOwnerStateBit(0);
    property->SetOwnerStateBit(63);
    property->SetOwnerStateBit(64);
    property->SetOwnerStateBit(1000);
    EXPECT_EQ(owner.GetStateBits().words[0], 1u);
    // The bits lie in 32-bit words: 63 is word 1, bit 31, hence 0x80000000. Bits 64 and 1000 must
    // leave both words alone.
    EXPECT_EQ(owner.GetStateBits().words[1], 0x80000000u);
    EXPECT_FALSE(owner.GetStateBits().Test(64));
    // If 64 wrapped round to 0, this would clear bit 0, which is tested below.
    property->ClearOwnerStateBit(64);
    property->ClearOwnerStateBit(63);
    EXPECT_EQ(owner.GetStateBits().words[1], 0u);
    EXPECT_TRUE(owner.GetStateBits().Test(0));
    EXPECT_EQ(owner.GetStateBits().actor, &owner);
}

TEST_F(PropBase, ADescriptionGivesItsMaskAndNameAndNoneGivesTheRoot)
{
    Start();
    std::unique_ptr<propBASE> property(Make("t_b", "named"));
    EXPECT_EQ(dsCLASS_MASK::Compare(property->GetClassMask(), B_DESC::mask), 0);
    EXPECT_TRUE(property->GetClassMask().Includes(A_DESC::mask));
    EXPECT_STREQ(property->GetName().GetStr(), "named");
    // Without a description the mask falls back to that of propDESC and the name becomes invalid,
    // so both getters must cope with null.
    property->SetDesc(nullptr);
    EXPECT_EQ(dsCLASS_MASK::Compare(property->GetClassMask(), propDESC::s_classMask), 0);
    EXPECT_FALSE(property->GetName().IsValid());
}

}   // namespace
