/*
 * Checks histograms keyed by the two multiplayer id types, from creation by type name through
 * saving and loading, and the place of their registrators in the ring. One template runs the same
 * steps for both key types, using an in-memory object as both sink and source. The ring test
 * empties the registry before each registrator runs, so the single factory that appears identifies
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/mp/ds_statistics.h"
#include "engine/mp/mp_type_id_external.h"
#include "engine/net/net_message_id.h"
#include "tests/support/statistics_registry.h"

namespace {

// Keeps what Save hands over; replays it to Load.
class MEMORY_STATISTICS : public dsSTATISTICS_SINK, public dsSTATISTICS_SOURCE {
public:
    bool WriteCount(int32_t n) override
    {
        count = n;
        return true;
    }
    bool WriteValue(const dsDATA& value, int32_t n) override
    {
        entries.emplace_back(value, n);
        return true;
    }
    // Reading the count rewinds the replay, so a source can be loaded more than once without being
    // rebuilt. A Load that skipped this call would continue from where the last one ended.
    bool ReadCount(int32_t& n) override
    {
        n = count;
        next = 0;
        return true;
    }
    bool ReadValue(dsDATA& value, int32_t& n) override
    {
        // Running past the stored entries is reported as failure, so a reader asking for more
        // values than were saved gets false instead of an out-of-range access.
        if (next >= entries.size()) {
            return false;
        }
        value = entries[next].first;
        n = entries[next].second;
        ++next;
        return true;
    }

    // Starts at -1, which no saved histogram would report, so an untouched sink differs from one
    // that received an empty histogram.
    int32_t count = -1;
    std::vector<std::pair<dsDATA, int32_t>> entries;
    size_t next = 0;
};

using StatisticsTypesTest = tvxtest::STATISTICS_REGISTRY_TEST;

// The ids as plain ints, whatever the key type.
int32_t Plain(net::MESSAGE_ID v) { return v.id; }
// Overloads let the template compare keys as integers although the two types keep their number in
// differently named members.
int32_t Plain(mpDATA_TYPE_ID_EXTERNAL v) { return v.typeIndex; }

// Runs the full cycle for key type T. The object is made through its type name and then cast to
// the typed histogram, which proves that the name leads to the factory for T. The caller's
// registry must not already hold the ids used here, or the expected counts would be off.
template <class T>
void ExpectSavesAndLoads(dsSTATISTICS_REGISTRY& registry, const char* typeName, const dsDATA_TYPE& type)
{
    SCOPED_TRACE(typeName);
    dsSTATISTICS_BASE* made = registry.GetOrCreate(dsSTRID("Record::field"), dsSTRID(typeName), true);
    ASSERT_NE(made, nullptr);
    auto* s = dynamic_cast<dsSTATISTICS<T>*>(made);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->GetTypeName() == dsSTRID(typeName));
    // Compared by address: the histogram must refer to the one shared type description, not to an
    // equal copy.
    EXPECT_EQ(&s->GetDataType(), &type);
    EXPECT_EQ(s->GetValueSize(), 4);

    // -1 (none), 0 and a large id are distinct keys.
    EXPECT_FALSE(s->Add(T(-1), 5));
    EXPECT_TRUE(s->Add(T(-1), 2));
    EXPECT_FALSE(s->Add(T(0)));
    EXPECT_FALSE(s->Add(T(123456), 3));
    EXPECT_EQ(s->GetCount(), 3);
    EXPECT_EQ(s->GetValueCount(T(-1)), 7);
    EXPECT_TRUE(s->Remove(T(0)));
    EXPECT_FALSE(s->Remove(T(0)));
    EXPECT_FALSE(s->Contains(T(0)));

    MEMORY_STATISTICS memory;
    ASSERT_TRUE(s->Save(memory));
    EXPECT_EQ(memory.count, 2);
    // Collected into a sorted map, so the check does not depend on the order in which Save writes
    // the entries. The removed key 0 must be missing, which leaves -1 with 7 and 123456 with 3.
    std::map<int32_t, int32_t> saved;
    for (const auto& [value, n] : memory.entries) {
        ASSERT_EQ(value.GetType(), &type);
        saved[Plain(*static_cast<const T*>(value.GetConstData()))] = n;
    }
    EXPECT_EQ(saved, (std::map<int32_t, int32_t>{{-1, 7}, {123456, 3}}));

    dsSTATISTICS<T>* copy = registry.GetOrCreateTyped<T>(dsSTRID("Record::copy"));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->Load(memory));
    // The second Load replays the same two entries: the number of keys stays 2, while the counts
    // go from 7 to 14 and from 3 to 6.
    ASSERT_TRUE(copy->Load(memory));   // merges: counts double
    EXPECT_EQ(copy->GetCount(), 2);
    EXPECT_EQ(copy->GetValueCount(T(-1)), 14);
    EXPECT_EQ(copy->GetValueCount(T(123456)), 6);
}

}   // namespace

TEST_F(StatisticsTypesTest, MessageIdStatistics)
{
    ExpectSavesAndLoads<net::MESSAGE_ID>(registry, "net::MESSAGE_ID", net::GetMessageIdType());
}

TEST_F(StatisticsTypesTest, TypeIdExternalStatistics)
{
    ExpectSavesAndLoads<mpDATA_TYPE_ID_EXTERNAL>(registry, "mpDATA_TYPE_ID_EXTERNAL", mpGetTypeIdExternalType());
}

TEST_F(StatisticsTypesTest, RegistratorsFollowTheBasicSeven)
{
    // Each registrator of the ring, from the head, named by the factory it
    // makes: the two id types come right after the string id's, in order.
    const char* known[] = {"byte",
                           "short",
                           "word",
                           "int",
                           "dword",
                           "string",
                           "str_id",
                           "net::MESSAGE_ID",
                           "mpDATA_TYPE_ID_EXTERNAL",
                           "mpPACKED_STRUCTURE"};
    std::vector<std::string> ring;
    dsSTATISTICS_TYPE_REGISTRATOR_BASE* head = dsSTATISTICS_TYPE_REGISTRATOR_BASE::GetHead();
    ASSERT_NE(head, nullptr);
    dsSTATISTICS_TYPE_REGISTRATOR_BASE* r = head;
    do {
        // Clearing the factories does not touch the ring, so the walk can go on. Without it the
        // factories would pile up and the probe below could not tell which one this registrator
        // added.
        registry.DestroyAll();
        r->Register();
        ASSERT_EQ(registry.GetFactoryCount(), 1);
        // Stays "?" if the factory has none of the known names, which keeps the ring positions
        // aligned.
        std::string name = "?";
        for (const char* k : known) {
            if (registry.FindFactory(dsSTRID(k)) != nullptr) {
                name = k;
            }
        }
        ring.push_back(name);
        r = r->GetNext();
    } while (r != head && ring.size() < 100);

    const auto strId = std::find(ring.begin(), ring.end(), "str_id");
    ASSERT_NE(strId, ring.end());
    // Makes sure two more elements follow before they are read. With "str_id" at index 6 of 10, 6
    // + 2 = 8 is still inside.
    ASSERT_LT(strId - ring.begin() + 2, long(ring.size()));
    EXPECT_EQ(*(strId + 1), "net::MESSAGE_ID");
    EXPECT_EQ(*(strId + 2), "mpDATA_TYPE_ID_EXTERNAL");
}
