/*
 * Checks the byte buffer dsRAW_BUFFER and the script type named "refRawData", whose values hold
 * counted handles to one dsRAW_DATA vector. The buffer tests compare addresses as well as
 * contents, because equal bytes alone do not show whether two buffers share a block. The type
 * tests read the handle straight out of a dsDATA through GetConstData and watch its reference
 * count as values are copied and destroyed.
 */
#include "engine/ds/ds_raw_data.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/ds/ds_types_scalar.h"
#include "engine/fio/fio_file_mem.h"

namespace {

const unsigned char kBytes[5] = {1, 2, 3, 4, 5};

// Size and null are checked before memcmp, so the compare never runs past the buffer or reads
// through null. An empty buffer therefore never matches, not even with size 0.
bool Holds(const dsRAW_BUFFER& b, const void* bytes, int32_t size)
{
    return b.GetSize() == size && b.GetData() && std::memcmp(b.GetData(), bytes, static_cast<size_t>(size)) == 0;
}

// --- dsRAW_BUFFER ----------------------------------------------------------------------

TEST(dsRawBuffer, CopiesAreDeep)
{
    dsRAW_BUFFER a(kBytes, 5);
    EXPECT_TRUE(a.OwnsData());
    dsRAW_BUFFER b(a);
    EXPECT_TRUE(Holds(b, kBytes, 5));
    EXPECT_NE(b.GetData(), a.GetData());
    // Writing through b must leave a's first byte at 1, which a shared block could not do.
    static_cast<unsigned char*>(b.GetData())[0] = 9;
    EXPECT_TRUE(Holds(a, kBytes, 5));

    dsRAW_BUFFER c;
    c = a;
    EXPECT_TRUE(Holds(c, kBytes, 5));
    EXPECT_NE(c.GetData(), a.GetData());

    // Empty stays empty, whichever way it is copied.
    const dsRAW_BUFFER empty;
    dsRAW_BUFFER d(empty);
    EXPECT_EQ(d.GetData(), nullptr);
    EXPECT_EQ(d.GetSize(), 0);
    // c already owns five bytes here, so this assignment must also drop them and the ownership
    // flag.
    c = empty;
    EXPECT_EQ(c.GetData(), nullptr);
    EXPECT_EQ(c.GetSize(), 0);
    EXPECT_FALSE(c.OwnsData());
}

TEST(dsRawBuffer, SelfAssignmentAndSelfCopyKeepTheBytes)
{
    dsRAW_BUFFER a(kBytes, 5);
    dsRAW_BUFFER& same = a;
    a = same;
    EXPECT_TRUE(Holds(a, kBytes, 5));
    // Copying from its own bytes: the copy is made before they are freed.
    a.CopyFrom(static_cast<unsigned char*>(a.GetData()) + 2, 3);
    // kBytes + 2 for three bytes is {3, 4, 5}, so the buffer shrinks from 5 to 3 although its
    // source lay in the block being replaced.
    EXPECT_TRUE(Holds(a, kBytes + 2, 3));
}

TEST(dsRawBuffer, AttachedBytesAreNeverFreed)
{
    unsigned char local[4] = {7, 7, 7, 7};
    {
        dsRAW_BUFFER a;
        a.Attach(local, 4);
        EXPECT_EQ(a.GetData(), local);
        EXPECT_FALSE(a.OwnsData());
        dsRAW_BUFFER copy(a);   // an owned copy of someone else's bytes
        EXPECT_TRUE(copy.OwnsData());
        EXPECT_NE(copy.GetData(), local);
        a.Free();
        EXPECT_EQ(a.GetData(), nullptr);
        // Free has already let go of the array, so it is attached again to make the destructor,
        // too, meet bytes it does not own.
        a.Attach(local, 4);
    }   // destroying the attached buffer leaves `local` alone
    EXPECT_EQ(local[0], 7);
}

TEST(dsRawBuffer, AllocateAndMove)
{
    dsRAW_BUFFER a;
    EXPECT_EQ(a.Allocate(0), nullptr);
    EXPECT_EQ(a.GetSize(), 0);
    void* data = a.Allocate(16);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(a.GetSize(), 16);
    EXPECT_TRUE(a.OwnsData());

    dsRAW_BUFFER b(std::move(a));
    // A move hands over the block itself, so the address returned by Allocate must turn up in b
    // and later in c.
    EXPECT_EQ(b.GetData(), data);
    EXPECT_EQ(a.GetData(), nullptr);
    dsRAW_BUFFER c(kBytes, 5);
    c = std::move(b);
    EXPECT_EQ(c.GetData(), data);
    EXPECT_EQ(c.GetSize(), 16);
}

// --- "refRawData" -------------------------------------------------------------------------

TEST(dsRawDataType, IdentityAndRegistration)
{
    const dsDATA_TYPE& type = dsGetRawDataRefType();
    EXPECT_EQ(type.GetTypeId(), dsTYPE_ID_REF_RAW_DATA);
    EXPECT_EQ(type.GetTypeIndex(), dsTYPE_INDEX_REF_RAW_DATA);
    EXPECT_EQ(dsGetTypeByIndex(dsTYPE_INDEX_REF_RAW_DATA), &type);
    EXPECT_STREQ(type.GetTypeName(), "\"refRawData\"");
    // The quotes are part of the name: ten letters plus two quote characters make 12.
    EXPECT_EQ(std::strlen(type.GetTypeName()), 12u);
}

TEST(dsRawDataType, ValuesShareOneVector)
{
    dsDATA a;
    a.Reset(&dsGetRawDataRefType());
    // This refers to the handle inside a's own storage and is not a counted copy, so it adds
    // nothing to GetRefCount and is valid only while a keeps this value.
    const dsRAW_DATA_REF& handle = *static_cast<const dsRAW_DATA_REF*>(a.GetConstData());
    ASSERT_NE(handle.Get(), nullptr);
    EXPECT_EQ(handle.Get()->Count(), 0);
    EXPECT_EQ(handle.GetMode(), dsREF_OWNED);
    handle->Push(42);
    {
        dsDATA b(a);
        EXPECT_EQ(handle.GetRefCount(), 2);
        const dsRAW_DATA_REF& other = *static_cast<const dsRAW_DATA_REF*>(b.GetConstData());
        EXPECT_TRUE(other.SharesWith(handle));
        EXPECT_EQ((*other)[0], 42);
    }
    EXPECT_EQ(handle.GetRefCount(), 1);
}

TEST(dsRawDataType, BorrowedVectorOutlivesItsValues)
{
    dsRAW_DATA bytes;
    bytes.Push(1);
    {
        // The vector is a local of this test, so a handle that owned it would delete memory that
        // never came from new. Borrowed mode leaves the lifetime with the test.
        const dsRAW_DATA_REF lent = dsRAW_DATA_REF::Wrap(&bytes, dsREF_BORROWED);
        dsDATA value;
        value.AssignTyped(&dsGetRawDataRefType(), &lent);
    }
    EXPECT_EQ(bytes.Count(), 1);
}

TEST(dsRawDataType, NoFileFormNoConversionsNoThreadSafety)
{
    dsDATA value;
    value.Reset(&dsGetRawDataRefType());
    fioFILE_MEM f;
    ASSERT_TRUE(f.OpenWrite(0, fioFLAG_WRITE));
    EXPECT_FALSE(value.GetType()->Write(value.Word(), &f));
    EXPECT_FALSE(value.GetType()->Read(&f, value.Word()));
    // The size is checked after both refusals, so a Write that fails after putting out some bytes
    // would be caught.
    EXPECT_EQ(f.GetSize(), 0);
    EXPECT_FALSE(value.IsMTSafe());
    dsSTRING text;
    value.GetType()->ToText(text, value.Word());
    EXPECT_STREQ(text.CStr(), "undef");
    dsDATA copy(value);
    EXPECT_FALSE(copy.ConvertTo(&dsGetIntType(), dsCONV_EXPLICIT));
    EXPECT_EQ(copy.GetType(), &dsGetRawDataRefType());
}

TEST(dsRawDataType, RefNewMakesANewVector)
{
    dsDATA value;
    value.Reset(&dsGetRawDataRefType());
    dsDATA result;
    ASSERT_TRUE(value.GetType()->CallFunction(dsSTRID("ref_New"), value.Word(), nullptr, 0, &result));
    ASSERT_EQ(result.GetType(), &dsGetRawDataRefType());
    const dsRAW_DATA_REF& fresh = *static_cast<const dsRAW_DATA_REF*>(result.GetConstData());
    // Only `result` holds the new vector, hence a count of 1; the value the method was called on
    // keeps its own.
    EXPECT_EQ(fresh.GetRefCount(), 1);
    EXPECT_FALSE(fresh.SharesWith(*static_cast<const dsRAW_DATA_REF*>(value.GetConstData())));
}

}   // namespace
