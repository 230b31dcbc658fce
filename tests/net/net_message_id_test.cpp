/*
 * Checks the message id type as the data system sees it: registered once even when threads race
 * for it, usable as a value, but refusing text, conversion, comparison, operators and file access.
 * The tests build values through the type object, then call the type's own functions on the stored
 * word. The last test uses the id directly as a hash map key, without the data system.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_optable.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/net/net_message_id.h"

namespace {

// Fetches the type through GetMessageIdType, so a caller needs no registration step of its own.
dsDATA MessageIdData(int32_t id)
{
    const net::MESSAGE_ID value(id);
    dsDATA data;
    data.AssignTyped(&net::GetMessageIdType(), &value);
    return data;
}

// The cast is unchecked: the data must already hold a net::MESSAGE_ID.
int32_t HeldId(const dsDATA& data) { return static_cast<const net::MESSAGE_ID*>(data.GetConstData())->id; }

}   // namespace

TEST(netMessageId, ConcurrentFirstUseRegistersOneType)
{
    // The vector has its full size before the threads start, and each thread writes only its own
    // element, so no lock is needed. The joins must come before the elements are read.
    std::vector<const dsDATA_TYPE*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &net::GetMessageIdType(); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    const dsDATA_TYPE& type = net::GetMessageIdType();
    for (const dsDATA_TYPE* s : seen) {
        EXPECT_EQ(s, &type);
    }
    EXPECT_GE(type.GetTypeIndex(), int(dsTYPE_INDEX_FIRST_FREE));
    EXPECT_EQ(dsGetTypeByIndex(type.GetTypeIndex()), &type);
    EXPECT_STREQ(type.GetTypeName(), "net::MESSAGE_ID");
    EXPECT_EQ(type.GetTypeId(), 0);
}

TEST(netMessageId, ValueWithoutRegistrationCall)
{
    // A value made straight from the type object is usable, and the type is
    // then in the table.
    dsDATA data;
    data.Reset(&ds_data::dsDATA_TYPE_IMPL<net::MESSAGE_ID>::Instance());
    EXPECT_EQ(HeldId(data), -1);   // the default is no message type
    EXPECT_EQ(dsGetTypeByIndex(data.GetType()->GetTypeIndex()), data.GetType());
    EXPECT_EQ(net::MESSAGE_ID(), net::MESSAGE_ID(-1));

    dsDATA copy(MessageIdData(12));
    data = copy;
    EXPECT_EQ(HeldId(data), 12);
}

TEST(netMessageId, OpaqueToTheDataSystem)
{
    for (int32_t id : {-1, 0, 7}) {
        const dsDATA data = MessageIdData(id);
        dsSTRING text;
        data.GetType()->ToText(text, data.Word());
        EXPECT_STREQ(text.CStr(), "undef") << id;

        // The 123 here and the "kept" below are markers: a refused conversion must leave the
        // caller's output as it was.
        int asInt = 123;
        EXPECT_FALSE(data.GetInt(asInt, dsCONV_EXPLICIT)) << id;
        EXPECT_EQ(asInt, 123);
        dsSTRING asText("kept");
        EXPECT_FALSE(data.GetString(asText, dsCONV_EXPLICIT)) << id;
        dsDATA converted(data);
        EXPECT_FALSE(converted.ConvertTo(&dsGetIntType(), dsCONV_EXPLICIT)) << id;
        EXPECT_EQ(converted.GetType(), data.GetType());

        // The result is -1 even for equal ids, so it means "not comparable" here and must not be
        // read as "less than".
        EXPECT_EQ(data.Compare(MessageIdData(id)), -1) << id;   // not even equal to itself
        EXPECT_EQ(data.Compare(dsMakeIntData(id)), -1) << id;
        dsDATA result;
        EXPECT_EQ(data.GetType()->BinaryOp(dsOP_ADD, data.Word(), data.Word(), data.GetType(), &result), -1);
        EXPECT_EQ(data.GetType()->UnaryOp(0, data.Word(), &result), -1);
        EXPECT_TRUE(result.IsEmpty());
        EXPECT_EQ(data.GetType()->GetMTSafeAnalog(), nullptr);
    }
}

TEST(netMessageId, NoFileForm)
{
    const dsDATA data = MessageIdData(7);
    fioFILE_MEM out;
    ASSERT_TRUE(out.OpenWrite(64, fioFLAG_WRITE));
    EXPECT_FALSE(data.GetType()->Write(data.Word(), &out));
    EXPECT_EQ(out.GetSize(), 0);
    EXPECT_EQ(out.GetPosition(), 0);

    // Eight bytes are more than the four of an id, so the refusal cannot come from short input.
    // Neither the read position nor the target's id may move.
    unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    fioFILE_MEM in;
    ASSERT_TRUE(in.OpenBuffer(bytes, sizeof(bytes), fioFLAG_READ));
    dsDATA target = MessageIdData(3);
    EXPECT_FALSE(target.GetType()->Read(&in, target.Word()));
    EXPECT_EQ(in.GetPosition(), 0);
    EXPECT_EQ(HeldId(target), 3);
}

TEST(netMessageId, DestroyLeavesTheWordZero)
{
    // Raw storage for one data word, filled with 0xAB first, so that zeros found after Destroy
    // must have been written by the type and not left over.
    alignas(uintptr_t) unsigned char word[sizeof(uintptr_t)];
    std::memset(word, 0xAB, sizeof(word));
    const dsDATA_TYPE& type = net::GetMessageIdType();
    type.ConstructDefault(word);
    EXPECT_EQ(static_cast<const net::MESSAGE_ID*>(type.GetConstData(word))->id, -1);
    type.Destroy(word);
    for (unsigned char b : word) {
        EXPECT_EQ(b, 0);
    }
}

TEST(netMessageId, HashKeyIsTheId)
{
    dsHASH_MAP<net::MESSAGE_ID, int> counts;
    // Ids -1 to 99 make 101 entries. Inserting 5 again changes its value from 10 to 1000 and
    // leaves the count at 101.
    for (int32_t id = -1; id < 100; ++id) {
        counts.Insert(net::MESSAGE_ID(id), id * 2);
    }
    counts.Insert(net::MESSAGE_ID(5), 1000);   // replaces
    EXPECT_EQ(counts.Count(), 101);
    ASSERT_NE(counts.FindValue(net::MESSAGE_ID(-1)), nullptr);
    EXPECT_EQ(*counts.FindValue(net::MESSAGE_ID(-1)), -2);
    EXPECT_EQ(*counts.FindValue(net::MESSAGE_ID(5)), 1000);
    EXPECT_EQ(counts.FindValue(net::MESSAGE_ID(100)), nullptr);
}
