/*
 * Drives the refVector type mostly as a script would: Call runs a method by name on a dsDATA, and
 * Of and Ints then read the vector behind it directly. Find and Sort call back into TEST_ORDER, a
 * C++ object lent to the script side, whose fields record how many comparisons ran and let a
 * comparison alter the vector while it is being sorted. The fixture sets up the builtin types
 * before each test, while OrderType registers the callback type on first use.
 */
#include "engine/ds/ds_ref_vector.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "tests/support/typed_data.h"

// A script-side object for Find and Sort: comparison and predicate methods
// that count their calls, and one that changes a victim vector while it
// compares.
struct TEST_ORDER {
    // Raised by Ascending, Meddle and Drop but not by Descending, so call counts mean something
    // only with those three.
    int calls = 0;
    // Not owned. While it is set, Meddle changes this vector on every call, not just the first.
    dsREF_VECTOR* victim = nullptr;
    bool clearVictim = false;
    dsDATA* dropHolder = nullptr;

    int Ascending(const dsDATA& a, const dsDATA& b)
    {
        ++calls;
        // The sign of the difference is the order: 3 and 1 give 2, so 3 sorts after 1. This needs
        // operands whose difference fits an int, as the small test values do.
        return a.AsInt() - b.AsInt();
    }
    int Descending(const dsDATA& a, const dsDATA& b) { return b.AsInt() - a.AsInt(); }
    // True when the element is above the extra value.
    bool Above(const dsDATA& element, const dsDATA& extra) { return element.AsInt() > extra.AsInt(); }
    // A text result, which no bool read in mode 1 accepts.
    dsSTRING Word(const dsDATA&, const dsDATA&) { return dsSTRING("yes"); }
    // Grows or empties the victim, then compares ascending.
    int Meddle(const dsDATA& a, const dsDATA& b)
    {
        ++calls;
        if (victim) {
            if (clearVictim)
                victim->Clear();
            else
                victim->Push(dsDATA(0));
        }
        return a.AsInt() - b.AsInt();
    }
    // Empties the value that holds the sorted vector, then compares ascending.
    int Drop(const dsDATA& a, const dsDATA& b)
    {
        ++calls;
        // The pointer is reset after the first clear, so later comparisons in the same sort leave
        // the holder alone. The clear can take away the holder's reference while the sort is still
        // running.
        if (dropHolder) {
            dropHolder->Clear();
            dropHolder = nullptr;
        }
        return a.AsInt() - b.AsInt();
    }
};

namespace ds_data {
template <>
struct REF_TRAITS<TEST_ORDER> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refTestOrder";
};
}   // namespace ds_data

namespace {

using VREF = dsREF_VECTOR::REF;
using ORDER_REF = ds_data::REF_TYPE<TEST_ORDER>;
using ORDER_TYPE = ds_data::dsDATA_TYPE_IMPL<ORDER_REF>;
using ds_data_call::Handler;

// The method table is given the addresses of these handlers, so they need static storage to stay
// valid after OrderType returns.
const Handler<false, TEST_ORDER, int, const dsDATA&, const dsDATA&> kAscending(&TEST_ORDER::Ascending);
const Handler<false, TEST_ORDER, int, const dsDATA&, const dsDATA&> kDescending(&TEST_ORDER::Descending);
const Handler<false, TEST_ORDER, bool, const dsDATA&, const dsDATA&> kAbove(&TEST_ORDER::Above);
const Handler<false, TEST_ORDER, dsSTRING, const dsDATA&, const dsDATA&> kWord(&TEST_ORDER::Word);
const Handler<false, TEST_ORDER, int, const dsDATA&, const dsDATA&> kMeddle(&TEST_ORDER::Meddle);
const Handler<false, TEST_ORDER, int, const dsDATA&, const dsDATA&> kDrop(&TEST_ORDER::Drop);

const dsDATA_TYPE& OrderType()
{
    // A static local is initialised once, on the first call, so the type is registered and the
    // methods are added a single time however many values the tests make. Registration comes
    // before the methods are added and before Instance is returned.
    static const bool registered = [] {
        ORDER_TYPE::Register();
        auto& table = ds_data::RefMethods<TEST_ORDER>();
        table.Add(dsSTRID("Ascending"), &kAscending);
        table.Add(dsSTRID("Descending"), &kDescending);
        table.Add(dsSTRID("Above"), &kAbove);
        table.Add(dsSTRID("Word"), &kWord);
        table.Add(dsSTRID("Meddle"), &kMeddle);
        table.Add(dsSTRID("Drop"), &kDrop);
        return true;
    }();
    (void)registered;
    return ORDER_TYPE::Instance();
}

// A value lending `order` to scripts.
dsDATA OrderValue(TEST_ORDER& order)
{
    // The handle is borrowed, so `order` must outlive every value made from it. In return, the
    // counts raised by script calls land in the caller's own object, where the test can read them.
    const ORDER_REF handle = ORDER_REF::Wrap(&order, dsREF_BORROWED);
    dsDATA value;
    value.AssignTyped(&OrderType(), &handle);
    return value;
}

using tvxtest::Str;

class RefVectorTest : public ::testing::Test {
protected:
    void SetUp() override { dsEnsureBuiltinTypes(); }

    // A refVector value holding a new vector of the given ints.
    static dsDATA MakeVector(std::initializer_list<int> ints)
    {
        VREF handle = VREF::Create();
        for (int i : ints)
            handle->Append(dsDATA(i));
        // The local handle goes away on return, which leaves the returned value as the only
        // holder. The test that drops the last reference depends on this.
        return dsMakeRefVectorData(handle);
    }

    // The handle read here is a temporary, so the reference is good only while `value` or another
    // handle keeps the vector alive.
    static dsREF_VECTOR& Of(const dsDATA& value) { return *dsDataToRefVector(value); }

    // The elements read as ints (a non-int element reads as its mode-2 int).
    static std::vector<int> Ints(const dsDATA& value)
    {
        std::vector<int> out;
        const dsREF_VECTOR& vector = Of(value);
        for (int i = 0; i < vector.GetCount(); ++i)
            out.push_back(vector.GetItem(i)->AsInt());
        return out;
    }

    // Calls the script method `name` with copies of `arguments`.
    static bool Call(dsDATA& self, const char* name, std::initializer_list<dsDATA> arguments = {},
                     dsDATA* result = nullptr)
    {
        // The elements of an initializer list are const, so they are copied into an array that can
        // be passed as mutable data. Without arguments the count passed is 0 and the pointer may
        // be null.
        std::vector<dsDATA> array(arguments);
        return self.GetType()->CallFunction(dsSTRID(name), self.Word(), array.data(), static_cast<int>(array.size()),
                                            result);
    }
};

TEST_F(RefVectorTest, TypeIsRegisteredUnderItsQuotedName)
{
    const dsDATA_TYPE& type = dsGetRefVectorType();
    EXPECT_EQ(dsGetTypeByIndex(dsTYPE_INDEX_REF_VECTOR), &type);
    EXPECT_EQ(type.GetTypeId(), dsTYPE_ID_REF_VECTOR);
    EXPECT_STREQ(type.GetTypeName(), "\"refVector\"");
    // Nine letters plus the two quote characters make 11.
    EXPECT_EQ(std::strlen(type.GetTypeName()), 11u);
    for (const char* name :
         {"Count", "Last", "Erase", "Get", "Set", "Find", "Push", "Pop", "Clear", "Sort", "Remove", "Clone", "ref_New"})
        EXPECT_TRUE(type.HasFunction(dsSTRID(name))) << name;
    EXPECT_FALSE(type.HasFunction(dsSTRID("Length")));
}

TEST_F(RefVectorTest, PushCountLastPopAndGrowth)
{
    // "ref_New" makes a new vector whatever the handle called on holds.
    dsDATA empty;
    dsDATA v;
    dsDATA result;
    // The method is looked up on the type itself, because `empty` has not been given a type to
    // ask.
    ASSERT_TRUE(dsGetRefVectorType().CallFunction(dsSTRID("ref_New"), empty.Word(), nullptr, 0, &v));
    ASSERT_EQ(v.GetType(), &dsGetRefVectorType());

    // Last answers an index, not an element: -1 for an empty vector, and 4 once five elements are
    // in. Pop on an empty vector is accepted and does nothing.
    ASSERT_TRUE(Call(v, "Last", {}, &result));
    EXPECT_EQ(result.AsInt(), -1);
    ASSERT_TRUE(Call(v, "Pop"));
    EXPECT_EQ(Of(v).GetCount(), 0);

    // Capacity follows max(2 x capacity, count + 1).
    const int capacities[] = {1, 2, 4, 4, 8};
    // Starting from capacity 0, the pushes give max(0, 1) = 1, max(2, 2) = 2 and max(4, 3) = 4.
    // The fourth still fits, and the fifth gives max(8, 5) = 8.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(Call(v, "Push", {dsDATA(i * 10)}));
        EXPECT_EQ(Of(v).GetCapacity(), capacities[i]);
    }
    ASSERT_TRUE(Call(v, "Count", {}, &result));
    EXPECT_EQ(result.AsInt(), 5);
    ASSERT_TRUE(Call(v, "Last", {}, &result));
    EXPECT_EQ(result.AsInt(), 4);

    ASSERT_TRUE(Call(v, "Pop"));
    EXPECT_EQ(Ints(v), (std::vector<int>{0, 10, 20, 30}));
    ASSERT_TRUE(Call(v, "Clear"));
    EXPECT_EQ(Of(v).GetCount(), 0);
    // Clear drops the elements but keeps the storage, so the capacity stays at 8.
    EXPECT_EQ(Of(v).GetCapacity(), 8);
}

TEST_F(RefVectorTest, EraseRemovesARangeAndClipsOrIgnoresBadOnes)
{
    struct CASE {
        int start;
        int n;
        std::vector<int> left;
    };
    // The row {2, 10} removes only the two elements from index 2 on. In the row {1, INT_MAX} the
    // sum start + n does not fit an int, so the clipping has to work from the three elements left
    // at index 1.
    const CASE cases[] = {
        {1, 2, {1, 4}},                                // [a, b, c, d] -> [a, d]
        {0, 0, {1, 2, 3, 4}},                          // n = 0 does nothing
        {2, 10, {1, 2}},                               // runs past the end: clipped
        {1, INT_MAX, {1}},    {-1, 2, {1, 2, 3, 4}},   // outside the array: nothing
        {4, 1, {1, 2, 3, 4}}, {INT_MAX, 1, {1, 2, 3, 4}}, {0, -3, {1, 2, 3, 4}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ", " << c.n);
        // Each row gets a fresh vector, so an earlier erase cannot affect a later one.
        dsDATA v = MakeVector({1, 2, 3, 4});
        ASSERT_TRUE(Call(v, "Erase", {dsDATA(c.start), dsDATA(c.n)}));
        EXPECT_EQ(Ints(v), c.left);
    }
}

TEST_F(RefVectorTest, GetAndSetStayInsideTheArray)
{
    dsDATA v = MakeVector({5});
    dsDATA result;

    // Set replaces the type along with the value, so an int element becomes a string.
    ASSERT_TRUE(Call(v, "Set", {dsDATA(0), Str("five")}));
    ASSERT_EQ(Of(v).GetItem(0)->GetType(), &dsGetStringType());
    ASSERT_TRUE(Call(v, "Get", {dsDATA(0)}, &result));
    ASSERT_EQ(result.GetType(), &dsGetStringType());
    EXPECT_STREQ(result.AsString().CStr(), "five");

    // Get copies: changing the copy leaves the element.
    result.AssignInt(1);
    EXPECT_EQ(Of(v).GetItem(0)->GetType(), &dsGetStringType());

    // With one element, 1 is the first index past the end.
    for (int index : {-1, 1, 1000, INT_MIN}) {
        SCOPED_TRACE(index);
        // The preset 7 makes sure that an empty result comes from this Get and is not left over
        // from the round before.
        result.AssignInt(7);
        ASSERT_TRUE(Call(v, "Get", {dsDATA(index)}, &result));
        EXPECT_TRUE(result.IsEmpty());
        // A Set outside the array still counts as a successful call, and it does not grow the
        // vector to reach the index.
        ASSERT_TRUE(Call(v, "Set", {dsDATA(index), dsDATA(9)}));
        EXPECT_EQ(Of(v).GetCount(), 1);
    }
    EXPECT_EQ(Of(v).GetItem(1), nullptr);
    EXPECT_EQ(Of(v).GetItem(-1), nullptr);
}

TEST_F(RefVectorTest, TooFewArgumentsChangeNothing)
{
    struct CASE {
        const char* method;
        int given;
        const char* text;
    };
    const CASE cases[] = {
        {"Erase", 1, "Not enough arguments, 2 expected"},  {"Get", 0, "Not enough arguments, 1 expected"},
        {"Set", 1, "Not enough arguments, 2 expected"},    {"Find", 2, "Not enough arguments, 3 expected"},
        {"Push", 0, "Not enough arguments, 1 expected"},   {"Sort", 1, "Not enough arguments, 2 expected"},
        {"Remove", 0, "Not enough arguments, 1 expected"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.method);
        dsDATA v = MakeVector({3, 1, 2});
        // The array holds two arguments in every row, but only the first c.given are announced to
        // the call.
        dsDATA arguments[2] = {dsDATA(0), dsDATA(1)};
        dsDATA result(42);
        // Without this, the text left by the previous row could satisfy the check, since several
        // rows expect the same message.
        ds_data_call::ClearLastDiagnostic();
        // A shortage of arguments does not make the call return false. It shows only in the
        // diagnostic, while the preset 42 and the elements stay as they were.
        EXPECT_TRUE(v.GetType()->CallFunction(dsSTRID(c.method), v.Word(), arguments, c.given, &result));
        EXPECT_STREQ(ds_data_call::GetLastDiagnostic(), c.text);
        EXPECT_EQ(result.AsInt(), 42);
        EXPECT_EQ(Ints(v), (std::vector<int>{3, 1, 2}));
    }
}

TEST_F(RefVectorTest, RemoveErasesOnlyTheFirstEqualElement)
{
    dsDATA v = MakeVector({1, 2, 3, 2});
    // The 2 at index 1 goes, and the other 2 moves down from index 3 to index 2.
    ASSERT_TRUE(Call(v, "Remove", {dsDATA(2)}));
    EXPECT_EQ(Ints(v), (std::vector<int>{1, 3, 2}));

    // Nothing equal, and an empty value compares with nothing.
    ASSERT_TRUE(Call(v, "Remove", {dsDATA(7)}));
    ASSERT_TRUE(Call(v, "Remove", {dsDATA()}));
    EXPECT_EQ(Ints(v), (std::vector<int>{1, 3, 2}));
}

TEST_F(RefVectorTest, FindAnswersTheFirstElementThePredicateAccepts)
{
    TEST_ORDER order;
    dsDATA object = OrderValue(order);
    dsDATA v = MakeVector({1, 1, 1, 7, 1, 9});
    dsDATA result;

    // The predicate gets each element with the extra value 5: the three 1s fail and the 7 at index
    // 3 is the first to pass. With 9 as the extra value even the last element fails, because 9 > 9
    // is false.
    ASSERT_TRUE(Call(v, "Find", {object, Str("Above"), dsDATA(5)}, &result));
    EXPECT_EQ(result.AsInt(), 3);
    ASSERT_TRUE(Call(v, "Find", {object, Str("Above"), dsDATA(9)}, &result));
    EXPECT_EQ(result.AsInt(), -1);

    struct CASE {
        const char* why;
        dsDATA object;
        const char* method;
    };
    const CASE misses[] = {
        {"no such method", object, "Missing"},
        {"result not a bool", object, "Word"},
        {"object without methods", dsDATA(3), "Above"},
        {"empty object", dsDATA(), "Above"},
    };
    for (const CASE& c : misses) {
        SCOPED_TRACE(c.why);
        result.AssignInt(100);
        // All elements are above 0, so a working predicate would accept index 0. A result of -1
        // therefore comes from the bad object or method, and the preset 100 shows that Find wrote
        // it.
        ASSERT_TRUE(Call(v, "Find", {c.object, Str(c.method), dsDATA(0)}, &result));
        EXPECT_EQ(result.AsInt(), -1);
    }
}

TEST_F(RefVectorTest, SortPicksTheExchangeSortUpToOneHundredElements)
{
    // The exchange sort compares every pair once: n(n-1)/2 calls. The heap
    // sort with its check makes far fewer, unless the check fails and the
    // exchange sort follows (more).
    struct CASE {
        int n;
        bool exchange;
    };
    for (const CASE c : {CASE{2, true}, CASE{100, true}, CASE{101, false}, CASE{500, false}}) {
        SCOPED_TRACE(c.n);
        dsDATA v = MakeVector({});
        // 37 has no common factor with 2, 100, 101 or 500, so each value below n appears once. For
        // n = 100 the vector starts 0, 37, 74, 11.
        for (int i = 0; i < c.n; ++i)
            Of(v).Append(dsDATA((i * 37) % c.n));   // a permutation of 0..n-1
        TEST_ORDER order;
        ASSERT_TRUE(Call(v, "Sort", {OrderValue(order), Str("Ascending")}));

        std::vector<int> expected;
        for (int i = 0; i < c.n; ++i)
            expected.push_back(i);
        EXPECT_EQ(Ints(v), expected);
        // For n = 100 this is 100 * 99 / 2 = 4950, which must be met exactly; for n = 101 it is
        // 5050, and the count must stay below it.
        const int pairs = c.n * (c.n - 1) / 2;
        if (c.exchange)
            EXPECT_EQ(order.calls, pairs);
        else
            EXPECT_LT(order.calls, pairs);
    }
}

TEST_F(RefVectorTest, SortUsesEachCallsOwnMethodAndIgnoresMissingOnes)
{
    TEST_ORDER order;
    dsDATA object = OrderValue(order);
    // One size on each side of the 100-element limit, so both sorts are covered. 7 has no common
    // factor with either, and for n = 5 the vector starts as 0, 2, 4, 1, 3.
    for (const int n : {5, 150}) {
        SCOPED_TRACE(n);
        dsDATA v = MakeVector({});
        for (int i = 0; i < n; ++i)
            Of(v).Append(dsDATA((i * 7) % n));
        ASSERT_TRUE(Call(v, "Sort", {object, Str("Descending")}));
        std::vector<int> ints = Ints(v);
        EXPECT_EQ(ints.front(), n - 1);
        EXPECT_EQ(ints.back(), 0);
        // Sorting the same vector the other way would fail if the comparison method of the
        // previous call were kept.
        ASSERT_TRUE(Call(v, "Sort", {object, Str("Ascending")}));
        ints = Ints(v);
        EXPECT_EQ(ints.front(), 0);
        EXPECT_EQ(ints.back(), n - 1);

        ASSERT_TRUE(Call(v, "Sort", {object, Str("Descending")}));
        // The vector is in descending order here. A sort with an unknown method or an empty object
        // still returns true and must leave that order alone.
        const std::vector<int> before = Ints(v);
        ASSERT_TRUE(Call(v, "Sort", {object, Str("Missing")}));
        ASSERT_TRUE(Call(v, "Sort", {dsDATA(), Str("Ascending")}));
        EXPECT_EQ(Ints(v), before);

        // No int result counts as equal: the heap sort still moves elements
        // (it is not stable), but every one stays.
        ASSERT_TRUE(Call(v, "Sort", {object, Str("Word")}));
        std::vector<int> after = Ints(v);
        // Both sides are sorted before the compare, so only the contents are checked and not the
        // order.
        std::sort(after.begin(), after.end());
        std::vector<int> expected = before;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(after, expected);
    }
}

TEST_F(RefVectorTest, SortStopsWhenTheComparisonResizesTheVector)
{
    for (const bool clear : {false, true}) {
        for (const int n : {10, 200}) {
            SCOPED_TRACE(testing::Message() << (clear ? "clear " : "grow ") << n);
            dsDATA v = MakeVector({});
            // The values run downwards, from n to 1, so the vector is out of order when the first
            // comparison is made.
            for (int i = 0; i < n; ++i)
                Of(v).Append(dsDATA(n - i));
            TEST_ORDER order;
            order.victim = &Of(v);
            order.clearVictim = clear;
            ASSERT_TRUE(Call(v, "Sort", {OrderValue(order), Str("Meddle")}));
            // The sort gives up after the comparison that changed the count. That single Meddle
            // call leaves one extra element, 11 for n = 10, or none at all when it clears.
            EXPECT_EQ(order.calls, 1);
            EXPECT_EQ(Of(v).GetCount(), clear ? 0 : n + 1);
        }
    }
}

TEST_F(RefVectorTest, SortSurvivesTheComparisonDroppingTheLastReference)
{
    dsDATA v = MakeVector({3, 1, 2});
    TEST_ORDER order;
    order.dropHolder = &v;   // v holds the only reference to the vector
    // The first comparison empties v, so the running call needs its own hold on the vector until
    // it returns. Whether it goes on comparing afterwards is left open, hence the check for at
    // least one call.
    EXPECT_TRUE(Call(v, "Sort", {OrderValue(order), Str("Drop")}));
    EXPECT_GE(order.calls, 1);
    EXPECT_TRUE(v.IsEmpty());
}

TEST_F(RefVectorTest, CloneCopiesElementsAndSharesHandles)
{
    dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
    dsDATA listValue;
    listValue.AssignTyped(&dsGetRefParamListType(), &list);

    dsDATA v = MakeVector({1});
    Of(v).Append(listValue);
    dsDATA clone;
    // The list has three references before this call: the handle, listValue and the element in v.
    // Cloning copies the element's handle and not the list, which makes four.
    ASSERT_TRUE(Call(v, "Clone", {}, &clone));
    ASSERT_EQ(clone.GetType(), &dsGetRefVectorType());
    EXPECT_EQ(dsDataToRefVector(clone).GetRefCount(), 2);   // the value and the one just read
    EXPECT_EQ(dsDataToRefVector(clone).GetMode(), dsREF_OWNED);
    ASSERT_FALSE(dsDataToRefVector(clone).SharesWith(dsDataToRefVector(v)));

    ASSERT_EQ(Of(clone).GetCount(), 2);
    EXPECT_EQ(Of(clone).GetItem(0)->AsInt(), 1);
    EXPECT_TRUE(dsDataToParams(*Of(clone).GetItem(1)).SharesWith(list));
    EXPECT_EQ(list.GetRefCount(), 4);   // list, listValue and one element in each vector

    ASSERT_TRUE(Call(clone, "Push", {dsDATA(2)}));
    EXPECT_EQ(Of(v).GetCount(), 2);
    // This value is the last holder of the cloned vector, so clearing it destroys that vector and
    // its element, and the list's count drops by one.
    clone.Clear();
    EXPECT_EQ(list.GetRefCount(), 3);
}

TEST_F(RefVectorTest, ReadOnlyHandleAllowsOnlyCount)
{
    dsREF_VECTOR vector;
    vector.Append(dsDATA(4));
    // The vector is a local that the handle must not delete. It is declared before v and so
    // outlives it.
    dsDATA v = dsMakeRefVectorData(VREF::Wrap(&vector, dsREF_READ_ONLY));
    dsDATA result;

    ASSERT_TRUE(Call(v, "Count", {}, &result));
    EXPECT_EQ(result.AsInt(), 1);
    // Unlike a shortage of arguments, a method barred by the handle's mode makes the call return
    // false. Get is refused as well, although it only reads.
    EXPECT_FALSE(Call(v, "Push", {dsDATA(5)}));
    EXPECT_FALSE(Call(v, "Get", {dsDATA(0)}, &result));
    EXPECT_FALSE(Call(v, "Clear"));
    EXPECT_EQ(vector.GetCount(), 1);
}

TEST_F(RefVectorTest, ParamListEntryHoldsASharedVector)
{
    VREF vector = VREF::Create();
    vector->Append(dsDATA(8));
    dsVECTOR_PARAM_LIST list;
    list.AddRefVector(dsSTRID("items"), vector);
    EXPECT_EQ(vector.GetRefCount(), 2);

    dsDATA* entry = list.Find(dsSTRID("items"));
    ASSERT_EQ(entry->GetType(), &dsGetRefVectorType());
    EXPECT_TRUE(dsDataToRefVector(*entry).SharesWith(vector));

    // Copying the parameter list copies the entry's handle, so both lists refer to the same vector
    // and the count goes from 2 to 3.
    dsVECTOR_PARAM_LIST copy(list);
    EXPECT_EQ(vector.GetRefCount(), 3);
    list.Clear();
    copy.Clear();
    EXPECT_EQ(vector.GetRefCount(), 1);
}

}   // namespace
