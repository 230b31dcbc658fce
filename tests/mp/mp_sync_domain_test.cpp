// The sync domain's package and send: the wire form of MSG_PACKAGE (an
// empty package, records, basic values that keep their value), hostile
// packages refused, the descriptive name, masks without the low 32 bits,
// and the interface added to the dispatcher once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_message_data.h"
#include "engine/mp/mp_pack_keyed.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_sync_domain.h"

namespace {

// Serialises a package and hands back just the bytes written, which the tests then read back or
// damage. The overflow check does not stop the test, so an overflowing package is reported as a
// failure but its bytes are still returned.
std::vector<uint8_t> SyncdomBytes(const MSG_PACKAGE& package)
{
    ds::BIT_STREAM stream(4096u);
    package.Write(stream);
    EXPECT_FALSE(stream.IsOverflow());
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize());
}

// Reads a package from raw bytes and passes on the result of Read. The read depth belongs to the
// registry and not to the stream, so it is checked here after failed reads as well as good ones: a
// struct left open by one refused package would still count as open for the next read.
bool SyncdomRead(const std::vector<uint8_t>& bytes, MSG_PACKAGE& out)
{
    ds::BIT_STREAM stream(bytes.data(), uint32_t(bytes.size()));
    const bool ok = out.Read(stream);
    EXPECT_EQ(mp::PACKER_REGISTRY::GetReadDepth(), 0);
    return ok;
}

template <class T>
dsDATA SyncdomRec(const T& record)
{
    dsDATA data;
    data.AssignTyped(&mpRecordType<T>(), &record);
    return data;
}

}   // namespace

TEST(MpSyncDomain, AnEmptyPackageWritesTheIdAndMinusOneOnlyAndReadsBackEmpty)
{
    mpRegisterEventDomainRecords();
    MSG_PACKAGE package;
    package.id = mpEventDomainIds().msgClientRequest;
    const std::vector<uint8_t> bytes = SyncdomBytes(package);
    // Read by hand: the id, the type index -1, and the stream is spent.
    ds::BIT_STREAM stream(bytes.data(), uint32_t(bytes.size()));
    // The calls must follow the order of the wire form, and each key must match the one used for
    // writing: open the struct, take the id, take the type index, close the struct.
    ASSERT_TRUE(mp::PACKER_REGISTRY::BeginReadStruct(mp::PackerKey("MSG_PACKAGE", "gs_mp_sync_domain"), stream));
    dsSTRING id;
    ASSERT_TRUE(
        mp::PACKER_REGISTRY::UnpackStringField(mp::PackerKey("MSG_PACKAGE::id", "gs_mp_sync_domain"), stream, id));
    EXPECT_STREQ(id.CStr(), "msgClientRequest");
    int32_t typeIndex = 0;
    ASSERT_TRUE(mpUnpackKeyedTypeId(mp::PACKER_REGISTRY::Instance(), stream,
                                    mp::PackerKey("msgPackageTypeId", "gs_mp_sync_domain"), &typeIndex));
    EXPECT_EQ(typeIndex, -1);
    EXPECT_TRUE(mp::PACKER_REGISTRY::EndReadStruct(mp::PackerKey("MSG_PACKAGE", "gs_mp_sync_domain"), stream));
    EXPECT_EQ(stream.GetByteSize(), uint32_t(bytes.size())) << "nothing follows the type index";
    MSG_PACKAGE back;
    // The target starts with a record in it, so the test shows that reading an empty package
    // clears old data and does not merely leave the field alone.
    back.data = SyncdomRec(EXEC_ID_REF{3});
    ASSERT_TRUE(SyncdomRead(bytes, back));
    EXPECT_EQ(back.id, package.id);
    EXPECT_TRUE(back.data.IsEmpty());
}

TEST(MpSyncDomain, RecordsAndBasicValuesArriveAsSent)
{
    mpRegisterEventDomainRecords();
    struct CASE {
        const char* name;
        dsDATA data;
    };
    // The values are picked to show a lost sign or a narrowed field: -123456 needs more than 16
    // bits and a sign, and the 65000 in the record below is above 32767, the largest signed 16 bit
    // value.
    const dsDATA number(-123456);
    const dsDATA text(dsSTRING("lava"));
    const std::vector<CASE> cases = {
        {"record", SyncdomRec(MIGRATION_STATE{1, 65000})},
        {"int", number},
        {"string", text},
    };
    for (const CASE& c : cases) {
        MSG_PACKAGE package;
        package.id = dsSTRID("msgTest");
        package.data = c.data;
        // A new target for each case, so a value left by the case before cannot pass for one that
        // arrived.
        MSG_PACKAGE back;
        ASSERT_TRUE(SyncdomRead(SyncdomBytes(package), back)) << c.name;
        EXPECT_STREQ(back.id.GetStr(), "msgTest") << c.name;
        EXPECT_TRUE(mpMessageDataEqual(back.data, c.data)) << c.name;
    }
}

TEST(MpSyncDomain, HostilePackagesAreRefusedAndLeaveNothingOpen)
{
    mpRegisterEventDomainRecords();
    MSG_PACKAGE good;
    good.id = dsSTRID("msgTest");
    good.data = SyncdomRec(CLIENT_ONLINE_STATE{2, 5});
    const std::vector<uint8_t> bytes = SyncdomBytes(good);
    // A type index that names no type.
    std::vector<uint8_t> noType;
    {
        // Built by hand with the same keys and the same order as a good package, so the type index
        // is the one thing wrong with it and the refusal can have no other cause.
        ds::BIT_STREAM stream(4096u);
        mp::PACKER_REGISTRY::BeginWriteStruct(mp::PackerKey("MSG_PACKAGE", "gs_mp_sync_domain"), stream);
        mp::PACKER_REGISTRY::PackStringField(mp::PackerKey("MSG_PACKAGE::id", "gs_mp_sync_domain"), stream,
                                             dsSTRING("msgTest"));
        const int32_t bad = 100000;
        mpPackKeyedTypeId(mp::PACKER_REGISTRY::Instance(), stream,
                          mp::PackerKey("msgPackageTypeId", "gs_mp_sync_domain"), &bad);
        mp::PACKER_REGISTRY::EndWriteStruct(mp::PackerKey("MSG_PACKAGE", "gs_mp_sync_domain"), stream);
        noType.assign(stream.GetData(), stream.GetData() + stream.GetByteSize());
    }
    // The package with the bad type index must stay at position 0, because the last check in the
    // loop below finds it by that position. The zero and 0xFF buffers have the length of the good
    // package, so they fail or pass on content and not on size.
    std::vector<std::vector<uint8_t>> hostile = {
        noType, {}, std::vector<uint8_t>(bytes.size(), 0), std::vector<uint8_t>(bytes.size(), 0xFF)};
    // Adds each proper prefix of the good package, from one byte up to one byte short of the
    // whole. A package of 10 bytes would give 9 of them. The empty prefix is in the list already.
    for (size_t cut = 1; cut < bytes.size(); ++cut)
        hostile.emplace_back(bytes.begin(), bytes.begin() + ptrdiff_t(cut));
    for (size_t i = 0; i < hostile.size(); ++i) {
        MSG_PACKAGE back;
        const bool ok = SyncdomRead(hostile[i], back);
        // A damaged buffer may still happen to parse, so success is allowed here. What is required
        // is that a refused read leaves neither an id nor data behind, so a caller cannot pick up
        // half a package.
        if (!ok) {
            EXPECT_FALSE(back.id.IsValid()) << i;
            EXPECT_TRUE(back.data.IsEmpty()) << i;
        }
        EXPECT_FALSE(i == 0 && ok) << "a type index that names no type";
    }
}

TEST(MpSyncDomain, ThePackageNameAddsTheInnerIdOfADomainRecord)
{
    mpRegisterEventDomainRecords();
    MSG_PACKAGE package;
    package.id = mpEventDomainIds().msgDomainMessage;
    DOMAIN_MSG inner;
    inner.id = dsSTRID("evtOpenDoor");
    package.data = SyncdomRec(inner);
    // The name is the package id, a hyphen and the id held inside the record. DOMAIN_MSG is tried
    // here and DOMAIN_EVENT below.
    EXPECT_EQ(mpSyncDomainPackageName(package), "msgDomainMessage-evtOpenDoor");
    DOMAIN_EVENT event;
    event.id = dsSTRID("evtLava");
    package.id = mpEventDomainIds().msgEvent;
    package.data = SyncdomRec(event);
    EXPECT_EQ(mpSyncDomainPackageName(package), "msgEvent-evtLava");
    package.data = SyncdomRec(EXEC_ID_REF{1});
    // The package id is still msgEvent, so the suffix depends on the record that is held: an
    // EXEC_ID_REF adds nothing and no hyphen is left at the end.
    EXPECT_EQ(mpSyncDomainPackageName(package), "msgEvent");
}

TEST(MpSyncDomain, AMaskWithOnlyHighBitsSendsNothingAndTheIndexIsAddedOnce)
{
    mpRegisterEventDomainRecords();
    MSG_PACKAGE package;
    package.id = dsSTRID("msgTest");
    // With no client in the mask the result is 0.
    EXPECT_EQ(mpSendDomainPackage(0, package), 0);
    mpSYNC_DOMAIN domain;
    domain.Reset(1);
    EXPECT_EQ(domain.GetLocalClient(), 1);
    // Bits 32 to 63 are set and the low 32 are clear. The mask as a whole is not zero, so a plain
    // test against zero would not catch this case.
    const uint64_t high = 0xFFFFFFFF00000000ull;
    domain.Send(&high, dsSTRID("msgTest"), nullptr);
    // Such a send counts neither as sent nor as dropped.
    EXPECT_EQ(domain.GetSentCount(), 0u);
    EXPECT_EQ(domain.GetDropCount(), 0u);
    // Another test in the same process may have added the interface already, so the count may grow
    // by one or stay as it is. That is why the check below uses an upper limit and not an exact
    // number.
    const int32_t before = mpDISPATCHER::Instance().GetInterfaceCount();
    const int32_t first = mpSyncDomainIndex();
    const int32_t second = mpSyncDomainIndex();
    EXPECT_EQ(first, second);
    EXPECT_LE(mpDISPATCHER::Instance().GetInterfaceCount(), before + 1);
    EXPECT_EQ(mpDISPATCHER::Instance().GetInterface(first), &mpSyncDomainInterface());
}
