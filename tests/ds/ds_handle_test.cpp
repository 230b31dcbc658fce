/*
 * Checks reference-counted object handles, both used directly and stored in dsDATA values whose
 * runtime type dispatches methods and properties by name. A small bag class that counts its live
 * instances stands in for a handled object, so ownership shows up as a change in that count.
 * BagType() registers the bag and its members once, BagValue() wraps a handle in a value, and
 * Call() goes through the type's function table. Registration and the member tables are shared by
 * the tests, so a test must not depend on another having run first. The last tests cover the
 * quoted type names and the m3dV handle type.
 */
#include "engine/ds/ds_handle.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ds/ds_optable.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_log_output.h"
#include "tests/support/self_assign.h"

// A test-only handled object: a bag of ints that counts its live instances.
struct TEST_BAG {
    // Tests compare this with a reading taken at their start, so the absolute value does not
    // matter.
    static inline int live = 0;
    int items[8] = {};
    int count = 0;
    int limit = 8;

    TEST_BAG() { ++live; }
    ~TEST_BAG() { --live; }

    int Count() const { return count; }
    // Appends v unless the bag is at its limit.
    void Push(int v)
    {
        if (count < limit)
            items[count++] = v;
    }
};

namespace ds_data {
// Must be declared before anything instantiates the handle type for TEST_BAG, or the program is
// ill-formed. Having no type id means no operator row, and dsTYPE_INDEX_ASSIGN asks registration
// to pick an index; TypeWithoutOperatorRowConvertsAndComparesNothing checks both effects.
template <>
struct REF_TRAITS<TEST_BAG> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refTestBag";
};
}   // namespace ds_data

namespace {

using BAG_REF = ds_data::REF_TYPE<TEST_BAG>;
using BAG_TYPE = ds_data::dsDATA_TYPE_IMPL<BAG_REF>;

// "Count" (const): result = count. "Push" (non-const): appends its first
// argument read as int; with no argument it does nothing. Static handlers:
// the handle tables do not own theirs.
const ds_data_call::Handler<true, TEST_BAG, int> kCount(&TEST_BAG::Count);
// The first template argument says whether the method is const. A handler made with false is
// refused on a read-only handle.
const ds_data_call::Handler<false, TEST_BAG, void, int> kPush(&TEST_BAG::Push);
// Wraps the same method as kPush but is a separate object, used to try to replace a registered
// name.
const ds_data_call::Handler<false, TEST_BAG, void, int> kSecondPush(&TEST_BAG::Push);

// "limit": read and write.
struct LIMIT_PROPERTY final : ds_data::REF_PROPERTY<TEST_BAG> {
    void Get(const TEST_BAG* bag, dsDATA* result) const override { result->AssignInt(bag->limit); }
    bool Set(TEST_BAG* bag, const dsDATA* value) const override
    {
        int v = 0;
        // The upper bound is the size of items: with a larger limit, Push would write past the
        // array. The bag is changed only after both the conversion and the range check pass, so a
        // refused value leaves the old limit.
        if (!value->GetInt(v, dsCONV_ASSIGN) || v < 0 || v > 8)
            return false;
        bag->limit = v;
        return true;
    }
};

const LIMIT_PROPERTY kLimit;

// Registers the bag's type and members once.
const dsDATA_TYPE& BagType()
{
    // A function-local static is initialized once, on the first call. Tests that use the member
    // tables before making a value call BagType() themselves, so each also works when run alone.
    static const bool registered = [] {
        BAG_TYPE::Register();
        ds_data::RefMethods<TEST_BAG>().Add(dsSTRID("Count"), &kCount);
        ds_data::RefMethods<TEST_BAG>().Add(dsSTRID("Push"), &kPush);
        ds_data::RefProperties<TEST_BAG>().Add(dsSTRID("limit"), &kLimit);
        return true;
    }();
    (void)registered;
    return BAG_TYPE::Instance();
}

dsDATA BagValue(const BAG_REF& handle)
{
    dsDATA value;
    // The value takes its own reference, so the handle passed in may be a temporary that dies at
    // the end of the caller's statement.
    value.AssignTyped(&BagType(), &handle);
    return value;
}

// The cast is unchecked: the value must hold a BAG_REF, so test the value's type first where it is
// in doubt. The reference is good only while the value keeps its handle.
const BAG_REF& HandleOf(const dsDATA& value) { return *static_cast<const BAG_REF*>(value.GetConstData()); }

// Returns whether the call was made, not what the method did. The method's own result goes to the
// result value, which may be null when it is not wanted.
bool Call(dsDATA& value, const char* name, dsDATA* arguments, int count, dsDATA* result)
{
    return value.GetType()->CallFunction(dsSTRID(name), value.Word(), arguments, count, result);
}

TEST(dsREF_TYPE, LastHandleDestroysOnlyAnOwnedObject)
{
    struct CASE {
        int mode;
        bool destroyed;
    };
    for (const CASE c : {CASE{dsREF_OWNED, true}, CASE{dsREF_BORROWED, false}, CASE{dsREF_READ_ONLY, false}}) {
        SCOPED_TRACE(c.mode);
        const int before = TEST_BAG::live;
        TEST_BAG* object = new TEST_BAG();
        {
            dsDATA first = BagValue(BAG_REF::Wrap(object, c.mode));
            {
                dsDATA a(first), b(first), cc(first);
                // One reference for first and one for each of the three copies. The temporary from
                // Wrap is already gone, or this would read 5.
                EXPECT_EQ(HandleOf(first).GetRefCount(), 4);
            }
            EXPECT_EQ(HandleOf(first).GetRefCount(), 1);
            EXPECT_EQ(TEST_BAG::live, before + 1);
            EXPECT_EQ(HandleOf(first).IsReadOnly(), c.mode == dsREF_READ_ONLY);
        }
        EXPECT_EQ(TEST_BAG::live, before + (c.destroyed ? 0 : 1));
        // In the two modes that do not own the object it outlives its last handle, so the test
        // must free it. In the owned case this would be a second delete.
        if (!c.destroyed)
            delete object;
        EXPECT_EQ(TEST_BAG::live, before);
    }
    TEST_BAG onStack;
    // Modes other than the three named ones give an empty handle. Nothing then owns the stack
    // object, which must not be deleted.
    EXPECT_TRUE(BAG_REF::Wrap(&onStack, 3).IsEmpty());
    EXPECT_TRUE(BAG_REF::Wrap(&onStack, -1).IsEmpty());
}

TEST(dsREF_TYPE, AssignmentSharesAndReleases)
{
    const int before = TEST_BAG::live;
    BAG_REF a = BAG_REF::Create();
    BAG_REF b = BAG_REF::Create();
    EXPECT_EQ(TEST_BAG::live, before + 2);

    tvxtest::SelfAssign(a);   // same block: no count change
    EXPECT_EQ(a.GetRefCount(), 1);
    BAG_REF c(a);
    // c already shares a's block, so the count stays at 2 instead of rising to 3.
    c = a;
    EXPECT_EQ(a.GetRefCount(), 2);

    b = a;   // b's old object goes, a's block gains one
    EXPECT_EQ(TEST_BAG::live, before + 1);
    EXPECT_EQ(a.GetRefCount(), 3);
    EXPECT_TRUE(b.SharesWith(a));

    // The cast selects the move constructor, which takes over c's reference. The count stays at 3,
    // now held by a, b and moved.
    BAG_REF moved(static_cast<BAG_REF&&>(c));
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_EQ(a.GetRefCount(), 3);
    a.Release();
    b.Release();
    EXPECT_EQ(TEST_BAG::live, before + 1);
    // The third and last reference goes here, and only now is the object destroyed.
    moved.Release();
    EXPECT_EQ(TEST_BAG::live, before);
}

TEST(dsREF_TYPE, ValueAssignmentOfTheSameBlockKeepsTheCount)
{
    dsDATA a = BagValue(BAG_REF::Create());
    dsDATA b(a);
    b = a;
    a = b;
    EXPECT_EQ(HandleOf(a).GetRefCount(), 2);
    // Source and target are the very same word, so the references taken and released must cancel
    // out.
    BagType().Assign(a.Word(), a.Word());
    EXPECT_EQ(HandleOf(a).GetRefCount(), 2);
}

TEST(dsREF_TYPE, RefNewOnAnEmptyHandleMakesAnOwnedObject)
{
    const int before = TEST_BAG::live;
    // The handle holds no object, yet ref_New must still run on it, unlike Count, which is refused
    // on an empty handle. BagType() never adds this name itself; the type supplies it.
    dsDATA empty = BagValue(BAG_REF());
    dsDATA result;
    ASSERT_TRUE(BagType().HasFunction(dsSTRID("ref_New")));
    ASSERT_TRUE(Call(empty, "ref_New", nullptr, 0, &result));
    ASSERT_EQ(result.GetType(), &BagType());
    EXPECT_EQ(HandleOf(result).GetRefCount(), 1);
    EXPECT_EQ(HandleOf(result).GetMode(), dsREF_OWNED);
    EXPECT_NE(HandleOf(result).Get(), nullptr);
    EXPECT_EQ(TEST_BAG::live, before + 1);
    // result holds the sole reference, so clearing it destroys the new bag.
    result.Clear();
    EXPECT_EQ(TEST_BAG::live, before);
}

TEST(dsREF_TYPE, ReadOnlyHandleAllowsOnlyConstMethodsAndReads)
{
    TEST_BAG bag;
    struct CASE {
        int mode;
        bool writable;
    };
    for (const CASE c : {CASE{dsREF_BORROWED, true}, CASE{dsREF_READ_ONLY, false}}) {
        SCOPED_TRACE(c.mode);
        // Both cases share one bag, so the changes left by the writable pass must be undone before
        // the read-only pass.
        bag.count = 0;
        bag.limit = 8;
        dsDATA value = BagValue(BAG_REF::Wrap(&bag, c.mode));
        dsDATA argument = dsMakeIntData(4);
        dsDATA result;

        EXPECT_TRUE(Call(value, "Count", nullptr, 0, &result));
        EXPECT_EQ(result.AsInt(), 0);
        // The return value and the bag must agree: with a read-only handle the call reports false
        // and count stays 0.
        EXPECT_EQ(Call(value, "Push", &argument, 1, nullptr), c.writable);
        EXPECT_EQ(bag.count, c.writable ? 1 : 0);

        dsDATA limit;
        EXPECT_TRUE(BagType().GetProperty(dsSTRID("limit"), value.Word(), &limit));
        EXPECT_EQ(limit.AsInt(), 8);
        dsDATA three = dsMakeIntData(3);
        // The borrowed case moves limit from 8 to 3; the read-only case must leave it at 8
        // although 3 is a valid value.
        EXPECT_EQ(BagType().SetProperty(dsSTRID("limit"), value.Word(), &three), c.writable);
        EXPECT_EQ(bag.limit, c.writable ? 3 : 8);
    }
}

TEST(dsREF_TYPE, UnknownMembersAndMissingObjectsAreRefused)
{
    BagType();
    dsDATA value = BagValue(BAG_REF::Create());
    // 77 is a marker: no refused call below may write to result, which is checked again at the end
    // of the test.
    dsDATA result = dsMakeIntData(77);
    EXPECT_FALSE(BagType().HasFunction(dsSTRID("Pop")));
    EXPECT_FALSE(Call(value, "Pop", nullptr, 0, &result));
    EXPECT_EQ(result.AsInt(), 77);
    EXPECT_TRUE(BagType().HasProperty(dsSTRID("limit")));
    EXPECT_FALSE(BagType().HasProperty(dsSTRID("size")));
    EXPECT_FALSE(BagType().GetProperty(dsSTRID("size"), value.Word(), &result));
    EXPECT_FALSE(BagType().SetProperty(dsSTRID("size"), value.Word(), &result));

    // A too-short call still counts as made.
    EXPECT_TRUE(Call(value, "Push", nullptr, 0, nullptr));
    EXPECT_EQ(HandleOf(value)->count, 0);

    // A handle with no object (empty, or a borrowed null) refuses methods
    // and properties instead of touching memory.
    for (BAG_REF none : {BAG_REF(), BAG_REF::Wrap(nullptr, dsREF_BORROWED)}) {
        dsDATA noObject = BagValue(none);
        EXPECT_FALSE(Call(noObject, "Count", nullptr, 0, &result));
        EXPECT_FALSE(BagType().GetProperty(dsSTRID("limit"), noObject.Word(), &result));
        EXPECT_FALSE(BagType().SetProperty(dsSTRID("limit"), noObject.Word(), &result));
    }
    EXPECT_EQ(result.AsInt(), 77);
}

std::vector<std::string> gHandleLog;

TEST(dsREF_TYPE, RefusalsLogTheirReasonWithTheName)
{
    // Registration comes before the hook is installed, so nothing it might log can end up in the
    // expected list.
    BagType();
    const osOUTPUT_HOOK previous = osSetLogOutputHook([](const char* text) { gHandleLog.emplace_back(text); });
    gHandleLog.clear();
    TEST_BAG bag;
    dsDATA readOnly = BagValue(BAG_REF::Wrap(&bag, dsREF_READ_ONLY));
    dsDATA argument = dsMakeIntData(4);
    dsDATA result;
    EXPECT_FALSE(BagType().GetProperty(dsSTRID("size"), readOnly.Word(), &result));
    EXPECT_FALSE(BagType().SetProperty(dsSTRID("size"), readOnly.Word(), &argument));
    EXPECT_FALSE(BagType().SetProperty(dsSTRID("limit"), readOnly.Word(), &argument));
    EXPECT_FALSE(Call(readOnly, "Pop", nullptr, 0, &result));
    EXPECT_FALSE(Call(readOnly, "Push", &argument, 1, &result));
    // What succeeds logs nothing.
    EXPECT_TRUE(Call(readOnly, "Count", nullptr, 0, &result));
    EXPECT_TRUE(BagType().GetProperty(dsSTRID("limit"), readOnly.Word(), &result));
    // Put the former hook back before comparing. The checks above are EXPECT rather than ASSERT,
    // so a failure cannot return early and leave the test's hook installed.
    osSetLogOutputHook(previous);
    // One entry per refusal, in call order. The second shows that an unknown name is reported as
    // not found even when the object is also read-only.
    EXPECT_EQ(gHandleLog, (std::vector<std::string>{
                              "EH<dsDATA>: property 'size' not found",
                              "EH<dsDATA>: property 'size' not found",
                              "EH<dsDATA>: property 'limit' write in RO object",
                              "EH<dsDATA>: func 'Pop' not found",
                              "EH<dsDATA>: non-const method 'Push' call of RO object",
                          }));
    EXPECT_EQ(bag.count, 0);
    EXPECT_EQ(bag.limit, 8);
}

TEST(dsREF_TYPE, DuplicateRegistrationKeepsTheFirstHandler)
{
    BagType();
    // Count is already taken, so this Add must change nothing. The table is shared, and a replaced
    // handler would break the other tests that call Count.
    ds_data::RefMethods<TEST_BAG>().Add(dsSTRID("Count"), &kSecondPush);
    dsDATA value = BagValue(BAG_REF::Create());
    dsDATA result;
    EXPECT_TRUE(Call(value, "Count", nullptr, 0, &result));
    // An int result proves that the first handler ran, since Push returns void.
    EXPECT_EQ(result.GetType(), &dsGetIntType());
}

TEST(dsREF_TYPE, MemberTableFindsEveryNameInAnyInsertionOrder)
{
    struct NOTHING final : ds_data_call::HandlerBase<TEST_BAG> {
        bool IsConst() const override { return true; }
        void Call(TEST_BAG*, dsDATA*, int, dsDATA*) const override {}
    };
    // The handlers do nothing; their forty distinct addresses serve as the identities that Find
    // must return.
    static const NOTHING handlers[40];
    ds_data::REF_MEMBER_TABLE<ds_data_call::HandlerBase<TEST_BAG>> table;
    // 17 and 40 have no common factor, so i * 17 % 40 yields each number from 0 to 39 once, in
    // mixed order: 0, 17, 34, 11 and so on.
    for (int i = 0; i < 40; ++i)
        table.Add(dsSTRID(("handle.table.name." + std::to_string((i * 17) % 40)).c_str()), &handlers[i]);
    EXPECT_EQ(table.Count(), 40);
    for (int i = 0; i < 40; ++i) {
        const dsSTRID name(("handle.table.name." + std::to_string((i * 17) % 40)).c_str());
        EXPECT_EQ(table.Find(name), &handlers[i]) << i;
    }
    EXPECT_EQ(table.Find(dsSTRID("handle.table.absent")), nullptr);
    EXPECT_EQ(table.Find(dsSTRID()), nullptr);
}

TEST(dsREF_TYPE, TypeWithoutOperatorRowConvertsAndComparesNothing)
{
    dsDATA a = BagValue(BAG_REF::Create());
    dsDATA b(a);
    EXPECT_EQ(BagType().GetTypeId(), 0);
    // A failed conversion must leave the value as it was, still a bag handle.
    EXPECT_FALSE(a.ConvertTo(&dsGetIntType(), dsCONV_EXPLICIT));
    EXPECT_EQ(a.GetType(), &BagType());
    // Even two handles to the same object give -1, because this type has no comparison.
    EXPECT_EQ(a.Compare(b), -1);
    dsDATA result;
    EXPECT_EQ(a.ApplyBinaryOp(dsOP_ADD, b, result), -1);
    EXPECT_FALSE(a.IsMTSafe());
    dsSTRING text;
    BagType().ToText(text, a.Word());
    EXPECT_STREQ(text.CStr(), "undef");
    // The index was picked at registration, from the range after the fixed ones, and must lead
    // back to the same type object.
    EXPECT_GE(BagType().GetTypeIndex(), dsTYPE_INDEX_FIRST_FREE);
    EXPECT_EQ(dsGetTypeByIndex(BagType().GetTypeIndex()), &BagType());
}

TEST(dsREF_TYPE, DestroyReleasesAndClearsTheWord)
{
    const int before = TEST_BAG::live;
    dsDATA value = BagValue(BAG_REF::Create());
    // Works on the raw storage behind the value's back. The word must end up zero, or the value's
    // destructor would release the same block a second time.
    BagType().Destroy(value.Word());
    uintptr_t word;
    // memcpy reads the storage as an integer without breaking the aliasing rules.
    std::memcpy(&word, value.Word(), sizeof(word));
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(TEST_BAG::live, before);
    // Leave a valid (empty) handle for the value's own destructor.
}

TEST(dsREF_TYPE, QuotedTypeNames)
{
    struct CASE {
        const char* name;
        size_t length;
    };
    // The quote marks are part of each name and of its length: refVector has 9 letters, plus 2
    // quotes makes 11.
    for (const CASE c : {CASE{dsREF_PARAM_LIST_TYPE_NAME, 14}, CASE{dsREF_VECTOR_TYPE_NAME, 11},
                         CASE{dsREF_RAW_DATA_TYPE_NAME, 12}, CASE{dsM3DV_TYPE_NAME, 6}}) {
        SCOPED_TRACE(c.name);
        // Must stop the test on a mismatch, because the length is used as an index below.
        ASSERT_EQ(std::strlen(c.name), c.length);
        EXPECT_EQ(c.name[0], '"');
        EXPECT_EQ(c.name[c.length - 1], '"');
    }
    EXPECT_STREQ(dsREF_VECTOR_TYPE_NAME, "\"refVector\"");
    EXPECT_STREQ(dsGetRefParamListType().GetTypeName(), "\"refParamList\"");
    EXPECT_STREQ(dsGetM3dVRefType().GetTypeName(), "\"m3dV\"");
}

TEST(dsREF_TYPE, M3dVHandleIsRegisteredAndStartsAtZero)
{
    const dsDATA_TYPE& type = dsGetM3dVRefType();
    EXPECT_EQ(type.GetTypeId(), dsTYPE_ID_M3DV);
    EXPECT_EQ(type.GetTypeIndex(), dsTYPE_INDEX_M3DV);
    EXPECT_EQ(dsGetTypeByIndex(dsTYPE_INDEX_M3DV), &type);

    dsDATA value;
    // Resetting to this type creates a zeroed vector at once, whereas a default-constructed
    // BAG_REF is empty.
    value.Reset(&type);
    const auto& handle = *static_cast<const ds_data::REF_TYPE<m3dV>*>(value.GetConstData());
    ASSERT_NE(handle.Get(), nullptr);
    EXPECT_EQ(handle->x, 0.0f);
    EXPECT_EQ(handle->y, 0.0f);
    EXPECT_EQ(handle->z, 0.0f);
    // The handle is const but its target is not, so this write goes through. The copy made next
    // shares the object and sees 2.5.
    handle->y = 2.5f;
    dsDATA copy(value);
    EXPECT_EQ(static_cast<const ds_data::REF_TYPE<m3dV>*>(copy.GetConstData())->Get()->y, 2.5f);
    EXPECT_TRUE(type.HasFunction(dsSTRID("ref_New")));
    EXPECT_FALSE(type.HasFunction(dsSTRID("Length")));
}

}   // namespace
