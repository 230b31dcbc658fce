/*
 * Tests the self-linking ring of start-up nodes and the type tables that are ready once
 * dsDataRuntimeInit has run that ring. A node joins its ring when constructed and leaves it when
 * destroyed, so the ring is shared static state, and a test's nodes must be gone before a later
 * test expects Head() to be null. The tests that read the tables call dsDataRuntimeInit themselves
 * and so don't depend on run order; this relies on a repeated call leaving the tables unchanged.
 */
#include "engine/ds/ds_startup.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_optable.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// --- the ring ------------------------------------------------------------------------

struct STARTUP_NODE : ds::SELF_LINKED<STARTUP_NODE> {
    // Linking is the work of the base, which is constructed before id is set; this constructor
    // adds only the number that Walk reports.
    explicit STARTUP_NODE(int n) : id(n) {}
    int id;
};

// Turns the ring into a list of ids in ForEach order, so that one comparison checks membership and
// order together.
std::vector<int> Walk()
{
    std::vector<int> ids;
    STARTUP_NODE::ForEach([&](STARTUP_NODE& node) { ids.push_back(node.id); });
    return ids;
}

TEST(dsSelfLinked, LinkingAndWalkOrder)
{
    EXPECT_EQ(STARTUP_NODE::Head(), nullptr);
    EXPECT_TRUE(Walk().empty());
    {
        STARTUP_NODE only(1);
        EXPECT_EQ(STARTUP_NODE::Head(), &only);
        EXPECT_EQ(only.Next(), &only);
        EXPECT_EQ(only.Previous(), &only);
        EXPECT_EQ(Walk(), std::vector<int>({1}));
    }
    // The inner scope has destroyed the sole node, and unlinking it must bring Head() back to
    // null, not leave it pointing at a dead object.
    EXPECT_EQ(STARTUP_NODE::Head(), nullptr);

    STARTUP_NODE a(1);
    STARTUP_NODE b(2);
    STARTUP_NODE c(3);
    STARTUP_NODE d(4);
    EXPECT_EQ(STARTUP_NODE::Head(), &a);   // the oldest stays the head
    EXPECT_EQ(a.Next(), &b);
    EXPECT_EQ(a.Previous(), &d);
    // The head, then from the newest back to the head's next.
    EXPECT_EQ(Walk(), std::vector<int>({1, 4, 3, 2}));
}

TEST(dsSelfLinked, Unlinking)
{
    // Nodes 1 and 3 live on the heap so that they can leave the ring at a chosen moment while 2
    // and 4 stay linked.
    auto* a = new STARTUP_NODE(1);
    STARTUP_NODE b(2);
    auto* c = new STARTUP_NODE(3);
    STARTUP_NODE d(4);
    delete c;   // a middle node
    EXPECT_EQ(b.Next(), &d);
    EXPECT_EQ(d.Previous(), &b);
    EXPECT_EQ(Walk(), std::vector<int>({1, 4, 2}));

    delete a;   // the head passes to its next node
    EXPECT_EQ(STARTUP_NODE::Head(), &b);
    EXPECT_EQ(Walk(), std::vector<int>({2, 4}));
    EXPECT_EQ(b.Previous(), &d);
    EXPECT_EQ(d.Next(), &b);
}

// --- start-up ------------------------------------------------------------------------

struct COUNTING_INIT final : dsDATA_RUNTIME_INIT {
    // A counter, not a flag, so that a node run twice by one pass fails the test as well.
    void Run() override { ++runs; }
    int runs = 0;
};

TEST(dsDataRuntimeInit, RunsEveryNode)
{
    // The program's own registrator is in the ring already.
    ASSERT_NE(dsDATA_RUNTIME_INIT::Head(), nullptr);
    COUNTING_INIT first;
    COUNTING_INIT second;
    dsDataRuntimeInit();
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(second.runs, 1);
    EXPECT_EQ(dsGetStringType().GetMTSafeAnalog(), &dsGetStrIdType());
}

// Every built-in type of the data system with its registration index, and
// the two types registered right after them at fixed indices.
struct BUILTIN {
    int index;
    const dsDATA_TYPE* type;
};

// Pairs indices with the addresses the type getters return. The checks compare those pointers, so
// a getter must give the same object on each call.
std::vector<BUILTIN> Builtins()
{
    return {
        {1, &dsGetNullType()},
        {2, &dsGetCharType()},
        {3, &dsGetByteType()},
        {4, &dsGetShortType()},
        {5, &dsGetWordType()},
        {6, &dsGetIntType()},
        {7, &dsGetDwordType()},
        {8, &dsGetBoolType()},
        {9, &dsGetFloatType()},
        {10, &dsGetDoubleType()},
        {11, &dsGetStringType()},
        {12, &dsGetWStringType()},
        {13, &dsGetInt64Type()},
        {14, &dsGetStrIdType()},
        {18, &dsGetRefParamListType()},
        {24, &dsGetParamListType()},
        {dsTYPE_INDEX_SSL_OBJECT, &dsGetSslObjectType()},
        {dsTYPE_INDEX_M3DV, &dsGetM3dVRefType()},
    };
}

TEST(dsDataRuntimeInit, TablesAfterStartUp)
{
    dsDataRuntimeInit();

    for (const BUILTIN& b : Builtins()) {
        EXPECT_EQ(dsGetTypeByIndex(b.index), b.type) << b.index;
        EXPECT_EQ(b.type->GetTypeIndex(), b.index) << b.type->GetTypeName();
        // The string type is the one row with a thread-safe analog; for the other rows, the string
        // id and the wide string among them, it must be null.
        EXPECT_EQ(b.type->GetMTSafeAnalog(), b.type == &dsGetStringType() ? &dsGetStrIdType() : nullptr)
            << b.type->GetTypeName();
    }

    struct STREAM_ROW {
        int id;
        const dsDATA_TYPE* type;
    };
    // A null type means that the id has no stream reader, as for double and wide string, although
    // both are registered types. The last two rows take their expected value from the index table,
    // so this array must be built after start-up has run.
    const STREAM_ROW stream[] = {
        {0, nullptr},
        {dsTYPE_ID_NULL, nullptr},
        {dsTYPE_ID_CHAR, &dsGetCharType()},   // its writer emits a byte, so the reader takes it
        {dsTYPE_ID_BYTE, &dsGetByteType()},
        {dsTYPE_ID_SHORT, &dsGetShortType()},
        {dsTYPE_ID_WORD, &dsGetWordType()},
        {dsTYPE_ID_INT, &dsGetIntType()},
        {dsTYPE_ID_DWORD, &dsGetDwordType()},
        {dsTYPE_ID_BOOL, &dsGetBoolType()},
        {dsTYPE_ID_FLOAT, &dsGetFloatType()},
        {dsTYPE_ID_DOUBLE, nullptr},
        {dsTYPE_ID_STRING, &dsGetStringType()},
        {dsTYPE_ID_STRID, &dsGetStrIdType()},
        {dsTYPE_ID_WSTRING, nullptr},
        {dsTYPE_ID_PARAM_LIST, dsGetTypeByIndex(dsTYPE_INDEX_PARAM_LIST)},
        {dsTYPE_ID_REF_VECTOR, dsGetTypeByIndex(dsTYPE_INDEX_REF_VECTOR)},
    };
    for (const STREAM_ROW& row : stream)
        EXPECT_EQ(dsGetStreamType(row.id), row.type) << row.id;
    // Ids just outside both ends of the table must give null, not a read beyond it.
    EXPECT_EQ(dsGetStreamType(-1), nullptr);
    EXPECT_EQ(dsGetStreamType(dsTYPE_ID_COUNT), nullptr);
}

TEST(dsDataRuntimeInit, RunningTwiceGivesTheSameTables)
{
    dsDataRuntimeInit();
    std::vector<const dsDATA_TYPE*> before;
    // Both per-id tables go into one list: id k puts its stream type at 2k and its analog at 2k +
    // 1.
    for (int id = 0; id < dsTYPE_ID_COUNT; ++id) {
        before.push_back(dsGetStreamType(id));
        before.push_back(dsGetTypeAnalog(id));
    }
    dsDataRuntimeInit();
    std::vector<const dsDATA_TYPE*> after;
    for (int id = 0; id < dsTYPE_ID_COUNT; ++id) {
        after.push_back(dsGetStreamType(id));
        after.push_back(dsGetTypeAnalog(id));
    }
    EXPECT_EQ(before, after);
}

// A string crosses threads as the id of its text; a wide string cannot.
TEST(dsDataRuntimeInit, MakeMTSafe)
{
    dsDataRuntimeInit();

    dsDATA w;
    w.Reset(&dsGetWStringType());
    // The wide string type has no analog, so the conversion reports failure and must leave the
    // value with its old type.
    EXPECT_FALSE(w.MakeMTSafe());
    EXPECT_EQ(w.GetType(), &dsGetWStringType());

    dsDATA id;
    id.SetStrId(dsSTRID("kept"));
    EXPECT_TRUE(id.MakeMTSafe());
    EXPECT_EQ(id.AsStrId(), dsSTRID("kept"));

    dsDATA s(dsSTRING("crossing"));
    // The conversion happens in place: s changes its type from string to string id and then holds
    // the id of the same text.
    EXPECT_TRUE(s.MakeMTSafe());
    EXPECT_EQ(s.GetType(), &dsGetStrIdType());
    EXPECT_EQ(s.AsStrId(), dsSTRID("crossing"));
    EXPECT_TRUE(s.IsMTSafe());
}

}   // namespace
