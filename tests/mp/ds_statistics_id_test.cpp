/*
 * Checks how a statistics id behaves as a typed value inside dsDATA: it can be stored, copied and
 * assigned, but has no operators, conversions, file form or readable text. The tests wrap ids with
 * Make and read them back with Held, or call the type object directly on a value's word.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_types_string.h"
#include "engine/mp/ds_statistics.h"

namespace {

class dsSTATISTICS_ID_TYPE : public ::testing::Test {
protected:
    void SetUp() override
    {
        dsRegisterStatisticsIdType();
        dsRegisterStatisticsIdType();   // idempotent
    }

    static dsDATA Make(dsSTATISTICS_ID id)
    {
        dsDATA data;
        data.AssignTyped(&dsGetStatisticsIdType(), &id);
        return data;
    }
    // The cast is unchecked, so the data must hold a statistics id; call it only on values of that
    // type.
    static dsSTATISTICS_ID Held(const dsDATA& data)
    {
        return *static_cast<const dsSTATISTICS_ID*>(data.GetConstData());
    }
};

TEST_F(dsSTATISTICS_ID_TYPE, IsRegisteredAtItsReservedIndex)
{
    const dsDATA_TYPE& type = dsGetStatisticsIdType();
    EXPECT_EQ(dsGetTypeByIndex(dsTYPE_INDEX_STATISTICS_ID), &type);
    EXPECT_EQ(type.GetTypeIndex(), dsTYPE_INDEX_STATISTICS_ID);
    EXPECT_EQ(type.GetTypeId(), 0);
    EXPECT_STREQ(type.GetTypeName(), "dsSTATISTICS_ID");
    EXPECT_TRUE(type.IsMTSafe(nullptr));
}

TEST_F(dsSTATISTICS_ID_TYPE, CarriesTheIdThroughCopiesAndAssignments)
{
    dsDATA fresh;
    fresh.Reset(&dsGetStatisticsIdType());
    EXPECT_FALSE(Held(fresh).IsValid());   // default: the null id

    const dsDATA a = Make(dsSTRID("stat.health"));
    dsDATA b = a;
    EXPECT_EQ(b.GetType(), &dsGetStatisticsIdType());
    EXPECT_TRUE(Held(b) == dsSTRID("stat.health"));
    b = Make(dsSTRID("stat.ammo"));
    EXPECT_TRUE(Held(b) == dsSTRID("stat.ammo"));
    // The copy was assigned a new id, and the source must still hold the old one.
    EXPECT_TRUE(Held(a) == dsSTRID("stat.health"));

    // Destruction clears the word.
    dsDATA c = Make(dsSTRID("stat.ammo"));
    // Destroys the value behind the back of its owner, which will destroy it once more when it
    // goes out of scope.
    dsGetStatisticsIdType().Destroy(c.Word());
    // Starts as 1 so that the zero found below must have been copied from the word.
    uintptr_t word = 1;
    std::memcpy(&word, c.Word(), sizeof word);
    EXPECT_EQ(word, 0u);
    dsGetStatisticsIdType().ConstructDefault(c.Word());   // leave a valid value for ~dsDATA
}

TEST_F(dsSTATISTICS_ID_TYPE, HasNoOperatorsConversionsOrFileForm)
{
    const dsDATA a = Make(dsSTRID("stat.a"));
    const dsDATA same = Make(dsSTRID("stat.a"));
    const dsDATA number(7);
    // Even two equal ids give -1, so here the result means that no comparison exists, not that one
    // id is smaller.
    EXPECT_EQ(a.Compare(same), -1);
    EXPECT_EQ(a.Compare(number), -1);
    dsDATA result;
    EXPECT_EQ(a.ApplyBinaryOp(0, same, result), -1);
    EXPECT_EQ(a.ApplyBinaryOp(0, number, result), -1);
    EXPECT_EQ(dsGetStatisticsIdType().UnaryOp(0, a.Word(), &result), -1);

    dsDATA converted = a;
    EXPECT_FALSE(converted.ConvertTo(&dsGetStringType(), dsCONV_EXPLICIT));
    // A refused conversion must leave the value as it was.
    EXPECT_TRUE(Held(converted) == dsSTRID("stat.a"));
    dsSTRID asId;
    EXPECT_FALSE(a.GetStrId(asId, dsCONV_EXPRESSION));

    // The type refuses file access whatever the file is, so none is needed here.
    EXPECT_FALSE(dsGetStatisticsIdType().Write(a.Word(), nullptr));
    EXPECT_FALSE(dsGetStatisticsIdType().Read(nullptr, converted.Word()));
}

TEST_F(dsSTATISTICS_ID_TYPE, TextIsAlwaysUndef)
{
    for (const dsSTATISTICS_ID id : {dsSTATISTICS_ID(), dsSTATISTICS_ID(dsSTRID("stat.speed"))}) {
        dsSTRING text;
        // The temporary made here lives until the end of the full statement, so its word is valid
        // during the call.
        dsGetStatisticsIdType().ToText(text, Make(id).Word());
        EXPECT_TRUE(text == "undef");
    }
}

}   // namespace
