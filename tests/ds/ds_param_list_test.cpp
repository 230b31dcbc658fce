/*
 * Tests the growable parameter list, its fixed-size counterpart, and the two value types that
 * carry a list inside a dsDATA: ParamList, which copies its list, and refParamList, which shares
 * it through a counted handle. The early tests call the lists directly and check storage,
 * duplicate keys, aliasing and misses. The later ones wrap lists in values and go through the type
 * object, as a script call does, with ids as keys.
 */
#include "engine/ds/ds_param_list.h"

#include <thread>

#include <gtest/gtest.h>

#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "tests/support/self_assign.h"
#include "tests/support/typed_data.h"

namespace {

using REF = dsVECTOR_PARAM_LIST::REF;

// Some tests spell these names out again as text, in FindByName and as string keys, so a renamed
// id must be changed there too.
const dsSTRID kA("params.test.a");
const dsSTRID kB("params.test.b");
const dsSTRID kX("params.test.x");
const dsSTRID kNested("params.test.nested");

using tvxtest::Str;
dsDATA IdOf(dsSTRID id)
{
    dsDATA d;
    d.SetStrId(id);
    return d;
}

// Stores a given handle in a value. Reset would create a fresh list instead, so this is the way to
// get a value around a borrowed list or an empty handle.
dsDATA RefValue(const REF& handle)
{
    dsDATA d;
    d.AssignTyped(&dsGetRefParamListType(), &handle);
    return d;
}

// Neither this cast nor the one below checks the type: the value must hold a refParamList here and
// a plain ParamList there. The reference points into the value and must not outlive it.
const REF& HandleOf(const dsDATA& value) { return *static_cast<const REF*>(value.GetConstData()); }
dsVECTOR_PARAM_LIST* ParamListOf(dsDATA& value) { return static_cast<dsVECTOR_PARAM_LIST*>(value.GetData()); }

// A script-style call on a refParamList value.
bool Call(dsDATA& list, const char* name, dsDATA* arguments, int count, dsDATA* result)
{
    // The type object does the dispatch and works on the value's raw storage word; false means the
    // name, the argument count or the handle was refused.
    return list.GetType()->CallFunction(dsSTRID(name), list.Word(), arguments, count, result);
}

// The invariant of the cached view.
void ExpectViewMatchesStorage(const dsVECTOR_PARAM_LIST& list)
{
    // Items() is null exactly when the list is empty, even if storage is still allocated, so it
    // says nothing about capacity.
    if (list.Count() == 0)
        EXPECT_EQ(list.Items(), nullptr);
    else
        EXPECT_NE(list.Items(), nullptr);
}

TEST(dsVECTOR_PARAM_LIST, EmptyAgainAfterAddAndEraseKeepsCapacity)
{
    dsVECTOR_PARAM_LIST list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Items(), nullptr);
    EXPECT_EQ(list.Capacity(), 0);

    list.AddInt(kA, 1);
    EXPECT_EQ(list.Count(), 1);
    ExpectViewMatchesStorage(list);
    list.Erase(kA);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Items(), nullptr);
    // Erasing the last entry keeps its slot for reuse, although the view is null again.
    EXPECT_EQ(list.Capacity(), 1);

    list.Erase(kA);   // absent: nothing
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IndexOf(kA), -1);
    EXPECT_EQ(list.FindEntry(kA), nullptr);
}

TEST(dsVECTOR_PARAM_LIST, RepeatedKeysFindTheFirstAndEraseOneAtATime)
{
    dsVECTOR_PARAM_LIST list;
    list.AddInt(kA, 1);
    list.AddBool(kB, true);
    list.AddInt(kA, 2);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Find(kA)->AsInt(), 1);
    EXPECT_EQ(list.IndexOf(kA), 0);
    EXPECT_EQ(list.FindByName("params.test.b"), &list.Items()[1]);
    // A lookup by name or by FindEntry reports a miss as null, unlike Find, which returns a
    // placeholder value.
    EXPECT_EQ(list.FindByName("params.test.never.interned"), nullptr);

    // Erase removes the first match and leaves the duplicate, so the key now finds 2 where it
    // found 1 before.
    list.Erase(kA);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Find(kA)->AsInt(), 2);
    EXPECT_EQ(list.Items()[0].name, kB);   // later entries moved down
    ExpectViewMatchesStorage(list);
}

TEST(dsVECTOR_PARAM_LIST, GrowthDoublesAndCopiesAreExact)
{
    dsVECTOR_PARAM_LIST list;
    const int expected[] = {1, 2, 4, 4, 8};
    for (int i = 0; i < 5; ++i) {
        // AddInt appends without looking for the key, so five adds of kA make five entries.
        // Capacity goes 0, 1, 2, 4 and is doubled again to 8 by the fifth.
        list.AddInt(kA, i);
        EXPECT_EQ(list.Capacity(), expected[i]);
    }
    dsVECTOR_PARAM_LIST copy(list);
    EXPECT_EQ(copy.Count(), 5);
    // A copy allocates for the count, 5, and not for the source's capacity of 8.
    EXPECT_EQ(copy.Capacity(), 5);
    EXPECT_NE(copy.Items(), list.Items());
    EXPECT_EQ(copy.Items()[4].value.AsInt(), 4);

    dsVECTOR_PARAM_LIST empty;
    // Assigning an empty list gives the storage up, whereas Erase and Clear keep it.
    copy = empty;
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_EQ(copy.Items(), nullptr);
    EXPECT_EQ(copy.Capacity(), 0);

    tvxtest::SelfAssign(copy);
    // Moving a list onto itself must not empty it, though an ordinary move does empty its source,
    // as shown below.
    tvxtest::SelfMove(list);
    EXPECT_EQ(list.Count(), 5);

    dsVECTOR_PARAM_LIST moved(static_cast<dsVECTOR_PARAM_LIST&&>(list));
    EXPECT_EQ(moved.Count(), 5);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Items(), nullptr);
}

TEST(dsVECTOR_PARAM_LIST, ValuesThatAliasTheListSurviveGrowth)
{
    // Each append reads a value held by the list itself while the storage
    // reallocates.
    dsVECTOR_PARAM_LIST list;
    list.Add(kA, Str("first"));
    // The argument refers to an entry of the same list. Storage is reallocated when the count
    // passes 1, 2 and 4, so the value has to be copied before the old block is released.
    for (int i = 0; i < 6; ++i)
        list.Add(kB, list.Items()[0].value);
    list.SetValue(kX, *list.Find(kA));
    list.MergeEntry(list.Items()[0]);
    // One first entry, six copies and the new kX make 8; merging entry 0 into its own key adds
    // nothing.
    EXPECT_EQ(list.Count(), 8);
    EXPECT_STREQ(list.Find(kX)->AsString().CStr(), "first");

    // Assigning from a list that one of this list's own values owns.
    dsVECTOR_PARAM_LIST outer;
    dsDATA inner;
    inner.Reset(&dsGetParamListType());
    ParamListOf(inner)->AddInt(kB, 9);
    outer.Add(kNested, inner);
    // The source list lives inside an entry that this assignment destroys, so its contents must be
    // copied before the old entries go. Afterwards kB is the sole entry and the nested one is
    // gone.
    outer.Assign(*static_cast<dsVECTOR_PARAM_LIST*>(outer.Find(kNested)->GetData()));
    ASSERT_EQ(outer.Count(), 1);
    EXPECT_EQ(outer.Find(kB)->AsInt(), 9);
}

TEST(dsVECTOR_PARAM_LIST, MissValueIsStableAndEmptiedAtEachMiss)
{
    dsVECTOR_PARAM_LIST list;
    list.AddInt(kA, 1);
    dsDATA* miss = list.Find(kB);
    ASSERT_NE(miss, nullptr);
    EXPECT_TRUE(miss->IsEmpty());
    // The placeholder is writable, but what is written to it lasts until this thread's next miss.
    // A caller that wants to keep such a value must copy it.
    miss->AssignString(dsSTRING("left behind"));
    EXPECT_EQ(list.Find(kX), miss);
    EXPECT_TRUE(miss->IsEmpty());

    // Another thread has a miss value of its own: its misses neither share
    // nor clear this thread's.
    miss->AssignInt(5);
    dsDATA* otherMiss = nullptr;
    std::thread other([&] {
        otherMiss = list.Find(kB);
        otherMiss->AssignInt(6);
        // This second miss empties the other thread's 6, while the 5 stored by the first thread
        // must stay.
        otherMiss = list.Find(kB);
    });
    other.join();
    EXPECT_NE(otherMiss, miss);
    EXPECT_EQ(miss->AsInt(), 5);
}

TEST(dsFIXED_PARAM_LIST, FillsInPlaceAndServesTheLookups)
{
    dsFIXED_PARAM_LIST<2> fixed;
    EXPECT_EQ(fixed.Count(), 0);
    // The slots are part of the object, so the view is non-null even at count 0; the null rule of
    // the growable list does not hold here.
    EXPECT_NE(fixed.Items(), nullptr);
    EXPECT_EQ(fixed.FindEntry(kA), nullptr);
    EXPECT_TRUE(fixed.Find(kA)->IsEmpty());

    // Append hands back the new slot for the caller to fill, or null once both slots are taken, so
    // the result needs a check before use.
    dsDATA* first = fixed.Append(kA);
    ASSERT_NE(first, nullptr);
    first->AssignInt(3);
    EXPECT_TRUE(fixed.Add(kB, Str("two")));
    EXPECT_EQ(fixed.Append(kX), nullptr);   // full: nothing written
    EXPECT_EQ(fixed.Count(), 2);
    EXPECT_EQ(fixed.Find(kA)->AsInt(), 3);
    EXPECT_EQ(fixed.IndexOf(kB), 1);
    EXPECT_EQ(fixed.IndexOf(kX), -1);

    // Where a list is only read, the fixed form serves.
    dsVECTOR_PARAM_LIST copy(fixed);
    dsVECTOR_PARAM_LIST merged;
    merged.AddInt(kA, 0);
    merged.Merge(fixed);
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_EQ(merged.Find(kA)->AsInt(), 3);
    EXPECT_STREQ(merged.Find(kB)->AsString().CStr(), "two");
}

TEST(dsVECTOR_PARAM_LIST, SettersKeepOrReplaceTheEntryType)
{
    dsVECTOR_PARAM_LIST list;
    list.AddInt(kA, 1);

    // Mode 0 has no text parsing: the int entry keeps its type and value.
    list.SetString(kA, dsSTRING("5"));
    EXPECT_EQ(list.Find(kA)->GetType(), &dsGetIntType());
    EXPECT_EQ(list.Find(kA)->AsInt(), 1);
    list.SetString(kB, dsSTRING("text"));
    EXPECT_EQ(list.Find(kB)->GetType(), &dsGetStringType());
    list.SetString(kB, dsSTRING("more"));
    EXPECT_STREQ(list.Find(kB)->AsString().CStr(), "more");

    // Merge converts into the existing type; SetValue takes the new type.
    dsVECTOR_PARAM_LIST source;
    source.Add(kA, dsDATA::FromFloat(1.5f));
    source.AddInt(kX, 7);
    list.Merge(source);
    // The float 1.5 is converted to int on the way in, because the existing entry decides the
    // type.
    EXPECT_EQ(list.Find(kA)->GetType(), &dsGetIntType());
    EXPECT_EQ(list.Find(kX)->AsInt(), 7);   // missing key appended
    list.SetValue(kA, dsDATA::FromFloat(1.5f));
    EXPECT_EQ(list.Find(kA)->GetType(), &dsGetFloatType());
    EXPECT_EQ(list.Count(), 3);

    // An int merges into a float entry; an empty source empties an entry.
    dsVECTOR_PARAM_LIST more;
    more.AddInt(kA, 4);
    more.Add(kX, dsDATA());
    list.Merge(more);
    EXPECT_EQ(list.Find(kA)->GetType(), &dsGetFloatType());
    EXPECT_EQ(list.Find(kA)->AsFloat(), 4.0f);
    // FindEntry is needed here: Find would return an empty value for a missing key too, and could
    // not show that the entry still exists.
    EXPECT_TRUE(list.FindEntry(kX)->value.IsEmpty());

    list.Merge(list);   // merging a list into itself changes nothing
    EXPECT_EQ(list.Count(), 3);

    list.AddStrId(kNested, kB);
    EXPECT_EQ(list.Find(kNested)->AsStrId(), kB);
}

TEST(dsVECTOR_PARAM_LIST, ParamListValueIsDeepRefParamListIsShared)
{
    dsDATA owned;
    owned.Reset(&dsGetParamListType());
    ParamListOf(owned)->AddInt(kA, 1);
    dsDATA ownedCopy(owned);
    ParamListOf(ownedCopy)->SetValue(kA, dsMakeIntData(2));
    ParamListOf(ownedCopy)->AddInt(kB, 3);
    EXPECT_EQ(ParamListOf(owned)->Find(kA)->AsInt(), 1);
    EXPECT_EQ(ParamListOf(owned)->Count(), 1);
    // The copy had grown to two entries; assignment replaces them with a fresh copy of the one in
    // the source and still does not share the list.
    ownedCopy = owned;   // assignment copies back
    EXPECT_EQ(ParamListOf(ownedCopy)->Count(), 1);
    EXPECT_NE(ParamListOf(ownedCopy), ParamListOf(owned));

    dsDATA shared;
    shared.Reset(&dsGetRefParamListType());
    dsDATA sharedCopy(shared);
    dsDATA value = dsMakeIntData(2);
    HandleOf(sharedCopy)->SetValue(kA, value);
    EXPECT_EQ(HandleOf(shared)->Find(kA)->AsInt(), 2);
    // Copying the value copied the handle and not the list, so a write through one is seen through
    // the other and the list has two owners.
    EXPECT_EQ(HandleOf(shared).GetRefCount(), 2);

    // dsDataToParams shares a refParamList's list; an int has none.
    REF read = dsDataToParams(shared);
    EXPECT_TRUE(read.SharesWith(HandleOf(shared)));
    EXPECT_TRUE(dsDataToParams(dsMakeIntData(1)).IsEmpty());
    EXPECT_TRUE(dsDataToParams(dsDATA()).IsEmpty());
}

TEST(dsVECTOR_PARAM_LIST, ValueTypesDescribeThemselves)
{
    const dsDATA_TYPE& plain = dsGetParamListType();
    const dsDATA_TYPE& ref = dsGetRefParamListType();
    EXPECT_EQ(plain.GetTypeId(), 13);
    EXPECT_EQ(plain.GetTypeIndex(), dsTYPE_INDEX_PARAM_LIST);
    EXPECT_STREQ(plain.GetTypeName(), "ParamList");
    EXPECT_EQ(dsGetTypeByIndex(dsTYPE_INDEX_PARAM_LIST), &plain);
    EXPECT_EQ(ref.GetTypeId(), 18);
    EXPECT_EQ(ref.GetTypeIndex(), dsTYPE_INDEX_REF_PARAM_LIST);
    // The quotation marks are part of this type's name, so a comparison by name must include them.
    EXPECT_STREQ(ref.GetTypeName(), "\"refParamList\"");
    EXPECT_EQ(dsGetTypeByIndex(dsTYPE_INDEX_REF_PARAM_LIST), &ref);

    dsDATA list;
    list.Reset(&plain);
    EXPECT_TRUE(list.IsMTSafe());   // empty
    ParamListOf(list)->AddInt(kA, 1);
    EXPECT_TRUE(list.IsMTSafe());
    // The answer depends on the entries: an int keeps the list safe to share between threads, one
    // string value makes it unsafe.
    ParamListOf(list)->Add(kB, Str("not safe"));
    EXPECT_FALSE(list.IsMTSafe());
    dsSTRING text;
    plain.ToText(text, list.Word());
    EXPECT_STREQ(text.CStr(), "undef");
    // The plain type offers scripts no functions or properties; those belong to the refParamList
    // type.
    EXPECT_FALSE(plain.HasFunction(dsSTRID("Get")));
    EXPECT_FALSE(plain.HasProperty(kA));
    EXPECT_FALSE(list.ConvertTo(&dsGetIntType(), dsCONV_EXPLICIT));
}

TEST(dsVECTOR_PARAM_LIST, ScriptMethodsAndProperties)
{
    const dsDATA_TYPE& type = dsGetRefParamListType();
    dsDATA p;
    p.Reset(&type);
    dsDATA result;

    dsDATA setArgs[] = {IdOf(kA), dsMakeIntData(1)};
    EXPECT_TRUE(Call(p, "Set", setArgs, 2, nullptr));
    dsDATA key = IdOf(kA);
    ASSERT_TRUE(Call(p, "Get", &key, 1, &result));
    EXPECT_EQ(result.GetType(), &dsGetIntType());
    EXPECT_EQ(result.AsInt(), 1);
    dsDATA textKey = Str("params.test.a");   // a string key converts to its id
    ASSERT_TRUE(Call(p, "Get", &textKey, 1, &result));
    EXPECT_EQ(result.AsInt(), 1);

    dsDATA missing = IdOf(kB);
    ASSERT_TRUE(Call(p, "IsPropExist", &missing, 1, &result));
    EXPECT_EQ(result.GetType(), &dsGetBoolType());
    EXPECT_FALSE(result.AsBool());
    // Get succeeds on a missing key and yields a null-type value, so IsPropExist is what tells an
    // absent key apart.
    ASSERT_TRUE(Call(p, "Get", &missing, 1, &result));
    EXPECT_EQ(result.GetType(), &dsGetNullType());

    // Properties are the entries.
    EXPECT_TRUE(type.HasProperty(kX));
    dsDATA property;
    ASSERT_TRUE(type.GetProperty(kA, p.Word(), &property));
    EXPECT_EQ(property.AsInt(), 1);
    ASSERT_TRUE(type.GetProperty(kB, p.Word(), &property));
    EXPECT_EQ(property.GetType(), &dsGetNullType());
    dsDATA written = Str("x");
    ASSERT_TRUE(type.SetProperty(kX, p.Word(), &written));
    // kX lands at index 1, right after kA, which shows that the earlier reads of the missing kB
    // added no entry.
    EXPECT_EQ(HandleOf(p)->IndexOf(kX), 1);

    // Wrong argument counts and unknown names fail and leave the result.
    result = dsMakeIntData(42);
    struct BAD {
        const char* name;
        int count;
    };
    // Three elements cover the largest count passed below, so no call is told of more arguments
    // than exist.
    dsDATA three[] = {IdOf(kA), IdOf(kA), IdOf(kA)};
    for (const BAD bad : {BAD{"Get", 0}, BAD{"Get", 2}, BAD{"Set", 1}, BAD{"Clear", 1}, BAD{"Remove", 0},
                          BAD{"IsPropExist", 3}, BAD{"Clone", 1}, BAD{"Push", 1}}) {
        SCOPED_TRACE(bad.name);
        EXPECT_FALSE(Call(p, bad.name, three, bad.count, &result));
    }
    EXPECT_EQ(result.AsInt(), 42);
    // kA and kX are both still there, so the refused Set, Clear and Remove calls changed nothing.
    EXPECT_EQ(HandleOf(p)->Count(), 2);
    for (const char* name : {"Get", "Set", "Clear", "Remove", "IsPropExist", "Clone"})
        EXPECT_TRUE(type.HasFunction(dsSTRID(name))) << name;
    EXPECT_FALSE(type.HasFunction(dsSTRID("ref_New")));

    // A key that is not an id-like value reads as the null id.
    dsDATA numberKey = dsMakeIntData(3);
    ASSERT_TRUE(Call(p, "Get", &numberKey, 1, &result));
    EXPECT_EQ(result.GetType(), &dsGetNullType());

    EXPECT_TRUE(Call(p, "Remove", &key, 1, nullptr));
    EXPECT_EQ(HandleOf(p)->IndexOf(kA), -1);
    // Read before Clear so it can be compared afterwards: Clear drops the entries and the view but
    // keeps the storage.
    const int capacity = HandleOf(p)->Capacity();
    EXPECT_TRUE(Call(p, "Clear", nullptr, 0, nullptr));
    EXPECT_EQ(HandleOf(p)->Count(), 0);
    EXPECT_EQ(HandleOf(p)->Items(), nullptr);
    EXPECT_EQ(HandleOf(p)->Capacity(), capacity);

    // No read-only check on this type.
    dsVECTOR_PARAM_LIST lent;
    // The handle borrows the local list, which is declared first and so outlives it. Set goes
    // through in spite of the read-only mode and its write reaches lent.
    dsDATA readOnly = RefValue(REF::Wrap(&lent, dsREF_READ_ONLY));
    EXPECT_TRUE(Call(readOnly, "Set", setArgs, 2, nullptr));
    EXPECT_EQ(lent.Count(), 1);

    // A handle without a list refuses everything.
    dsDATA none = RefValue(REF());
    // Clear is given its correct count of 0, so the refusal comes from the missing list and not
    // from the arguments.
    EXPECT_FALSE(Call(none, "Clear", nullptr, 0, nullptr));
    EXPECT_FALSE(type.GetProperty(kA, none.Word(), &property));
    EXPECT_FALSE(type.SetProperty(kA, none.Word(), &written));
}

TEST(dsVECTOR_PARAM_LIST, CloneCopiesEntriesAndSharesNestedHandles)
{
    dsDATA p;
    p.Reset(&dsGetRefParamListType());
    dsDATA nestedShared;
    nestedShared.Reset(&dsGetRefParamListType());
    dsDATA nestedOwned;
    nestedOwned.Reset(&dsGetParamListType());
    HandleOf(p)->AddRefParams(kNested, HandleOf(nestedShared));
    HandleOf(p)->Add(kB, nestedOwned);
    HandleOf(p)->AddInt(kA, 1);

    dsDATA clone;
    ASSERT_TRUE(Call(p, "Clone", nullptr, 0, &clone));
    ASSERT_EQ(clone.GetType(), &dsGetRefParamListType());
    // The clone is a new list with a single owner, whatever the mode or count of the source
    // handle.
    EXPECT_EQ(HandleOf(clone).GetRefCount(), 1);
    EXPECT_EQ(HandleOf(clone).GetMode(), dsREF_OWNED);
    ASSERT_FALSE(HandleOf(clone).SharesWith(HandleOf(p)));

    dsVECTOR_PARAM_LIST& copy = *HandleOf(clone);
    ASSERT_EQ(copy.Count(), 3);
    copy.SetValue(kA, dsMakeIntData(2));
    EXPECT_EQ(HandleOf(p)->Find(kA)->AsInt(), 1);

    // The nested handle is shared by the source, the clone and the local.
    EXPECT_TRUE(HandleOf(*copy.Find(kNested)).SharesWith(HandleOf(nestedShared)));
    // A clone goes one level deep for handles: it copies the nested handle, so the count is 3 and
    // an entry added through one holder appears in the others.
    EXPECT_EQ(HandleOf(nestedShared).GetRefCount(), 3);
    HandleOf(nestedShared)->AddInt(kX, 5);
    EXPECT_EQ(HandleOf(*copy.Find(kNested))->Find(kX)->AsInt(), 5);

    // The nested ParamList value is a copy.
    EXPECT_NE(copy.Find(kB)->GetData(), HandleOf(p)->Find(kB)->GetData());
}

}   // namespace
