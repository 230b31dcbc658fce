/*
 * Checks how a class builds its member table and shares it with derived classes. Members are added
 * straight to the class or by reading a signature text, found by name as an index, and then
 * reached through that index in the base and in the derived class alike. The tests lean on one
 * rule: a derived class keeps the base's indices, so an override changes what an index holds in
 * the derived class while the base stays as it was. They also pin the status code of each refusal
 * and check that creating an object and finalizing the class close it in two steps.
 */
#include "engine/ssl/ssl_class.h"

#include <gtest/gtest.h>

#include "tests/ssl/ssl_test_support.h"

namespace {

using ssl_test::SslTest;

// Bound for its address and shape alone; no test here calls it.
void Nop(int, dsDATA*, sslOBJ_REF, dsDATA*, sslOBJ_REF) {}

// Adds nothing to SslTest, which supplies the `system` that creates the classes and objects below.
class SslClassTest : public SslTest {};

// Code that holds an index from the base can use it on a derived class, because inherited members
// keep their places.
TEST_F(SslClassTest, DerivedClassKeepsBaseIndices)
{
    sslCLASS_REF base = system.CreateClass(sslCLASS_REF());
    ASSERT_EQ(base->AddStoredMember(dsSTRID("hp"), &dsGetIntType(), dsMakeIntData(5)).code, 0);
    ASSERT_EQ(base->AddConst(dsSTRID("LIMIT"), dsMakeIntData(9)).code, 0);
    int fire = -1;
    ASSERT_EQ(base.AddCbFuncEx("Fire(x: int)", &Nop, "", &fire).code, 0);
    // Ids are case-sensitive: "HP" is another member.
    ASSERT_EQ(base->AddStoredMember(dsSTRID("HP"), nullptr, dsDATA()).code, 0);

    sslCLASS_REF derived = system.CreateClass(base);
    ASSERT_EQ(derived->AddStoredMember(dsSTRID("armor"), &dsGetIntType(), dsDATA()).code, 0);
    // All four kinds of entry are compared, the variable, the constant, the function and the
    // second variable, and the index must also be real: two lookups that both gave -1 would
    // otherwise compare equal.
    for (const char* name : {"hp", "LIMIT", "Fire", "HP"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(derived.FindMember(dsSTRID(name)), base.FindMember(dsSTRID(name)));
        EXPECT_GE(base.FindMember(dsSTRID(name)), 0);
    }
    EXPECT_NE(base.FindMember(dsSTRID("hp")), base.FindMember(dsSTRID("HP")));
    // Own members follow the inherited ones, so the first one gets the base's member count as its
    // index.
    EXPECT_EQ(derived.FindMember(dsSTRID("armor")), base.GetMemberCount());
    EXPECT_EQ(base.FindMember(dsSTRID("armor")), -1);
    // Counts hp, HP and armor. LIMIT and Fire are members too but add nothing to the stored count.
    EXPECT_EQ(derived->storedCount, 3);
    EXPECT_EQ(derived->GetMember(fire)->inherited, 1);
    EXPECT_TRUE(IsDerivedFrom(derived.Get(), base.Get()));
    EXPECT_FALSE(IsDerivedFrom(base.Get(), derived.Get()));

    dsDATA limit;
    EXPECT_EQ(derived->GetConstByIndex(derived.FindMember(dsSTRID("LIMIT")), limit).code, 0);
    EXPECT_EQ(limit.AsInt(), 9);
    // A function's index and the index one past the end are refused alike, with code 7.
    EXPECT_EQ(derived->GetConstByIndex(fire, limit).code, 7);
    EXPECT_EQ(derived->GetConstByIndex(derived.GetMemberCount(), limit).code, 7);
    EXPECT_EQ(derived->GetFuncDesc(fire)->GetParamCount(), 1);
    // A variable has no descriptor, so callers must expect null for a valid index that is not a
    // function.
    EXPECT_EQ(derived->GetFuncDesc(derived.FindMember(dsSTRID("hp"))), nullptr);
    EXPECT_FALSE(derived->GetMemberName(-1).IsValid());
}

// Two separate checks: a name in use gives code 4 whatever kind of member asks for it, and a class
// in the wrong state gives code 1.
TEST_F(SslClassTest, AddingMembersChecksStateAndNames)
{
    sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    ASSERT_EQ(cls->AddStoredMember(dsSTRID("v"), nullptr, dsDATA()).code, 0);
    EXPECT_EQ(cls->AddStoredMember(dsSTRID("v"), nullptr, dsDATA()).code, 4);
    EXPECT_EQ(cls->AddConst(dsSTRID("v"), dsDATA()).code, 4);
    EXPECT_EQ(cls->AddSslFunc(dsSTRID("v"), nullptr).code, 4);
    EXPECT_EQ(cls->AddEvent(dsSTRID("v"), 0, nullptr, nullptr).code, 4);

    // The first object fixes the layout: no more variables or constants,
    // functions and events may still come.
    sslOBJ_REF object = system.CreateObject(cls, "o", nullptr);
    EXPECT_NE(cls.GetFlags() & sslCLASS_LAYOUT_FIXED, 0);
    EXPECT_EQ(cls->AddStoredMember(dsSTRID("late"), nullptr, dsDATA()).code, 1);
    EXPECT_EQ(cls->AddConst(dsSTRID("LATE"), dsMakeIntData(1)).code, 1);
    // LATE does not exist yet, so setting it would add a constant, which the fixed layout forbids.
    EXPECT_EQ(cls->SetRedefinableConst(dsSTRID("LATE"), dsMakeIntData(1)).code, 1);
    EXPECT_EQ(cls->AddSslFunc(dsSTRID("f"), nullptr).code, 0);
    EXPECT_EQ(cls->AddEvent(dsSTRID("OnX"), 0, nullptr, nullptr).code, 0);
    EXPECT_EQ(cls->AddCbPropertyStatic(dsSTRID("p"), nullptr, nullptr).code, 0);

    // Finalizing also closes what the fixed layout left open: functions, events, static properties
    // and the override of the existing "f".
    cls.Finalize();
    EXPECT_EQ(cls->AddSslFunc(dsSTRID("g"), nullptr).code, 1);
    EXPECT_EQ(cls->AddEvent(dsSTRID("OnY"), 0x1, nullptr, nullptr).code, 1);
    EXPECT_EQ(cls->AddCbPropertyStatic(dsSTRID("q"), nullptr, nullptr).code, 1);
    EXPECT_EQ(cls->OverrideFunction(cls.FindMember(dsSTRID("f")), nullptr).code, 1);
    // A refused addition must not leave its name behind in the class.
    EXPECT_EQ(cls.FindMember(dsSTRID("g")), -1);
}

// An event takes the slot of the lowest bit in its mask. A derived class shares the base's slots
// until it adds a bit event of its own.
TEST_F(SslClassTest, BitEventsAreCopiedOnWrite)
{
    sslCLASS_REF base = system.CreateClass(sslCLASS_REF());
    int index = -1;
    // 0x6 is binary 110, so the event lands in slot 1 and slot 2 stays empty.
    ASSERT_EQ(base.AddEvent("OnHit(damage: int)", 0x6, "", &index).code, 0);
    EXPECT_EQ(base->GetBitEvent(1), index);
    EXPECT_EQ(base->GetBitEvent(2), -1);
    // The same lowest bit, in the class or a derived one, is taken.
    EXPECT_EQ(base.AddEvent("OnOther", 0x2, "", nullptr).code, 5);
    EXPECT_EQ(base.FindMember(dsSTRID("OnOther")), -1);

    sslCLASS_REF left = system.CreateClass(base);
    sslCLASS_REF right = system.CreateClass(base);
    // 0x2 is slot 1, taken through the base; 0x4 is slot 2, which the base's mask 0x6 left free.
    EXPECT_EQ(left.AddEvent("OnLeft", 0x2, "", nullptr).code, 5);
    int leftIndex = -1;
    ASSERT_EQ(left.AddEvent("OnLeft", 0x4, "", &leftIndex).code, 0);
    EXPECT_EQ(left->GetBitEvent(2), leftIndex);
    // The copy made for the derived class carries the inherited slot along.
    EXPECT_EQ(left->GetBitEvent(1), index);
    // Neither the base nor a sibling sees the derived class's bit.
    EXPECT_EQ(base->GetBitEvent(2), -1);
    EXPECT_EQ(right->GetBitEvent(2), -1);
    EXPECT_NE(left.GetFlags() & sslCLASS_OWNS_BIT_EVENTS, 0);
    EXPECT_EQ(right.GetFlags() & sslCLASS_OWNS_BIT_EVENTS, 0);

    // Mask 0 raises nothing and succeeds.
    sslOBJ_REF object = system.CreateObject(left, nullptr, nullptr);
    EXPECT_EQ(object.HandleBitEvents(0).code, 0);
    // Bits 1 and 2 are both filled in this class, by OnHit and OnLeft.
    EXPECT_EQ(object.HandleBitEvents(0x6).code, 0);
}

// Each override puts a new record in front of the inherited chain, so a walk from the most derived
// class meets grandchild, child and declaration in that order.
TEST_F(SslClassTest, EventOverridesChainNewestFirst)
{
    sslCLASS_REF base = system.CreateClass(sslCLASS_REF());
    sslEVENT_HANDLER* declared = nullptr;
    ASSERT_EQ(base->AddEvent(dsSTRID("OnUse"), 0, nullptr, &declared).code, 0);
    const int index = base.FindMember(dsSTRID("OnUse"));

    sslCLASS_REF child = system.CreateClass(base);
    sslEVENT_HANDLER* childHandler = nullptr;
    ASSERT_EQ(child->OverrideEvent(index, &childHandler).code, 0);
    sslCLASS_REF grandchild = system.CreateClass(child);
    sslEVENT_HANDLER* grandHandler = nullptr;
    ASSERT_EQ(grandchild->OverrideEvent(index, &grandHandler).code, 0);

    const sslEVENT_HANDLER* chain = grandchild->GetMember(index)->handler;
    ASSERT_EQ(chain, grandHandler);
    ASSERT_EQ(chain->next, childHandler);
    ASSERT_EQ(chain->next->next, declared);
    EXPECT_EQ(chain->next->next->next, nullptr);
    // One descriptor, owned by the declaring record.
    EXPECT_TRUE(declared->OwnsDesc());
    // Override records borrow the declaring record's descriptor. If one claimed ownership, the
    // shared descriptor would be freed more than once.
    EXPECT_FALSE(grandHandler->OwnsDesc());
    EXPECT_EQ(grandHandler->desc, declared->desc);
    EXPECT_TRUE(grandchild->IsOwnEvent(index));
    EXPECT_FALSE(base->IsOwnEvent(index) && child->GetMember(index)->handler == declared);
    // Overriding below must not change the record the base itself sees.
    EXPECT_EQ(base->GetMember(index)->handler, declared);

    // Code 1 covers both an index past the end and an index of the wrong kind: `index` names an
    // event, so it cannot be overridden as a function.
    EXPECT_EQ(grandchild->OverrideEvent(grandchild.GetMemberCount(), nullptr).code, 1);
    EXPECT_EQ(grandchild->OverrideFunction(index, nullptr).code, 1);
    // Releasing the classes frees each record once (the sanitizer checks).
}

// The override takes over the native's index in the derived class, so the kind at that index
// differs between the two classes.
TEST_F(SslClassTest, NativeFunctionOverriddenByScript)
{
    sslCLASS_REF base = system.CreateClass(sslCLASS_REF());
    int index = -1;
    ASSERT_EQ(base.AddCbFuncEx("Use(a: int = 3)", &Nop, "", &index).code, 0);
    sslCLASS_REF derived = system.CreateClass(base);
    sslFUNC* override = nullptr;
    ASSERT_EQ(derived->OverrideFunction(index, &override).code, 0);
    EXPECT_EQ(derived.GetMemberKind(index), MK_SSL_FUNC);
    EXPECT_EQ(base.GetMemberKind(index), MK_CB_FUNC);
    EXPECT_EQ(derived.FindMember(dsSTRID("Use")), index);
    // The script function borrows the native's descriptor, so the parameter "a" and its default 3
    // still hold for the override.
    EXPECT_EQ(override->desc, base->GetFuncDesc(index));
    EXPECT_FALSE(override->OwnsDesc());
    // Overriding the override again replaces it in place.
    sslFUNC* again = nullptr;
    ASSERT_EQ(derived->OverrideFunction(index, &again).code, 0);
    EXPECT_EQ(derived->GetMember(index)->func, again);
}

// One index can hold a different constant in each class: here the base ends with 2 and the derived
// class with 3.
TEST_F(SslClassTest, RedefinableConsts)
{
    sslCLASS_REF base = system.CreateClass(sslCLASS_REF());
    // A name that is new to the class is added by the same call that later replaces its value.
    ASSERT_EQ(base->SetRedefinableConst(dsSTRID("SPEED"), dsMakeIntData(1)).code, 0);
    ASSERT_EQ(base->AddStoredMember(dsSTRID("var"), nullptr, dsDATA()).code, 0);
    const int index = base.FindMember(dsSTRID("SPEED"));
    EXPECT_TRUE(base->IsRedefinableConst(index));
    // Redefined in the same class: replaced in place.
    ASSERT_EQ(base->SetRedefinableConst(dsSTRID("SPEED"), dsMakeIntData(2)).code, 0);

    sslCLASS_REF derived = system.CreateClass(base);
    ASSERT_EQ(derived->SetRedefinableConst(dsSTRID("SPEED"), dsMakeIntData(3)).code, 0);
    // A variable cannot be turned into a const.
    EXPECT_EQ(derived->SetRedefinableConst(dsSTRID("var"), dsMakeIntData(3)).code, 1);
    // The refused call must leave the inherited variable's kind unchanged.
    EXPECT_EQ(derived.GetMemberKind(derived.FindMember(dsSTRID("var"))), MK_STORED_MEMBER);

    dsDATA value;
    ASSERT_EQ(derived->GetConstByIndex(index, value).code, 0);
    EXPECT_EQ(value.AsInt(), 3);
    ASSERT_EQ(base->GetConstByIndex(index, value).code, 0);
    EXPECT_EQ(value.AsInt(), 2);
    EXPECT_EQ(derived.FindMember(dsSTRID("SPEED")), index);
}

TEST_F(SslClassTest, MemberRecordsAsBuilt)
{
    sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
    ASSERT_EQ(cls->AddConst(dsSTRID("N"), dsMakeIntData(4)).code, 0);
    ASSERT_EQ(cls->AddConst(dsSTRID("NONE"), dsDATA()).code, 0);
    // A constant takes its type from its value; an empty value leaves the type null.
    EXPECT_EQ(cls->GetMember(cls.FindMember(dsSTRID("N")))->var->type, &dsGetIntType());
    EXPECT_EQ(cls->GetMember(cls.FindMember(dsSTRID("NONE")))->var->type, nullptr);

    // A signature without a result is "void"; "*" leaves it open.
    int noResult = -1;
    int anyResult = -1;
    int typed = -1;
    ASSERT_EQ(cls.AddCbFuncEx("A()", &Nop, "", &noResult).code, 0);
    ASSERT_EQ(cls.AddCbFuncEx("B(): *", &Nop, "", &anyResult).code, 0);
    // After C++ unescaping, the default of "s" reads "a\"b" in the signature, which gives the text
    // a"b. "n" uses := and so has a default but no declared type.
    ASSERT_EQ(cls.AddCbFuncEx("C(x: float = -1.5, s: string = \"a\\\"b\", n := -2): int", &Nop, "", &typed).code, 0);
    EXPECT_EQ(cls->GetFuncDesc(noResult)->resultType, &dsGetNullType());
    EXPECT_EQ(cls->GetFuncDesc(anyResult)->resultType, nullptr);
    const sslFUNC_DESC* desc = cls->GetFuncDesc(typed);
    EXPECT_EQ(desc->resultType, &dsGetIntType());
    ASSERT_EQ(desc->GetParamCount(), 3);
    EXPECT_EQ(desc->GetParam(0).type, &dsGetFloatType());
    EXPECT_FLOAT_EQ(desc->GetParam(0).defaultValue.AsFloat(), -1.5f);
    EXPECT_EQ(desc->GetParam(1).type, &dsGetStringType());
    EXPECT_TRUE(desc->GetParam(1).defaultValue.AsString() == "a\"b");
    EXPECT_EQ(desc->GetParam(2).type, nullptr);
    EXPECT_EQ(desc->GetParam(2).defaultValue.AsInt(), -2);

    // "AddEventIfMissing" leaves an existing event alone.
    int event = -1;
    ASSERT_EQ(cls.AddEvent("OnGo(a)", 0, "", &event).code, 0);
    int again = -7;
    // The second text has two parameters and a space before the bracket, yet it still matches OnGo
    // by name. The index stays at -7 and the count of one parameter shows that the first signature
    // was kept.
    EXPECT_EQ(cls.AddEventIfMissing("OnGo (b, c)", 0, "", &again).code, 0);
    EXPECT_EQ(again, -7);
    EXPECT_EQ(cls.GetParamCount(event), 1);
    // "A" exists as a function, not as an event, so the name counts as taken.
    EXPECT_EQ(cls.AddEventIfMissing("A()", 0, "", &again).code, 4);
}

}   // namespace
