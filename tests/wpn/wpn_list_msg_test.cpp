// The weapon list between machines: a host and a client machine of one
// in-process session, the hero under one network id on both, the host's
// full list and a recording replica on the client. The creation record,
// the five messages with their wire forms, cut records, classes that do
// not synchronise, owners without an identity, and dropped items.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/level/lvl_template_library.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_net_event.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/wpn/wpn_list.h"
#include "engine/wpn/wpn_list_domain.h"
#include "engine/wpn/wpn_list_msg.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Both machines register their hero under this one id. That shared id lets a message sent by the
// host's list reach the list of the client's entity.
constexpr int32_t kHeroNetId = 0x00000011;

// A state machine text with a single base state. It is spliced into the "gun" property of the
// weapon classes that SetUp derives.
const char kGunMachine[] = "descFsm { nameStateFactory = \"common\"\n states { UNDEF { type = \"base\" } } }\n";

// The replica side as the messages reach it.
class REPLICA final : public wpnLIST_BASE {
public:
    struct PLACE {
        int32_t slot;
        wpnWEAPON* weapon;
        std::string node;
    };
    // Any id that was announced earlier resolves to the one member weapon, and an unannounced id
    // gives null. A placement or removal that arrives with &weapon therefore proves that its id
    // was created first.
    wpnWEAPON* FindWeaponById(int32_t id) override
    {
        for (const int32_t known : created)
            if (known == id)
                return &weapon;
        return nullptr;
    }
    // Makes no weapon and returns null, but remembers the id so that FindWeaponById accepts it in
    // later messages. Because nothing is built, a creation message adds no instance to the scene
    // on the client side.
    wpnWEAPON* CreateWeaponFromRecord(const dsSTRING& className, int32_t id) override
    {
        classes.emplace_back(className.CStr());
        created.push_back(id);
        return nullptr;
    }
    // The known weapon adds 1 and any other pointer, null included, adds 100. A total of 1 thus
    // means exactly one removal with the right weapon, while one wrong removal already gives 100.
    void RemoveReplicaWeapon(wpnWEAPON* removed) override { removes += removed == &weapon ? 1 : 100; }
    void PlaceSlotWeapon(int32_t slot, wpnWEAPON* placed, const dsSTRING& node) override
    {
        places.push_back(PLACE{slot, placed, node.CStr()});
    }
    void OnShow() override { ++shows; }
    void OnHide() override { ++hides; }

    // Sums what the messages caused, so that a test can ask for plain silence with one comparison.
    // The created ids are left out because they grow together with classes.
    size_t Heard() const { return classes.size() + places.size() + size_t(removes + shows + hides); }

    wpnWEAPON weapon;
    std::vector<std::string> classes;
    std::vector<int32_t> created;
    std::vector<PLACE> places;
    int removes = 0;
    int shows = 0;
    int hides = 0;
};

// Writes two lower-case digits per byte, high half first: 0x2f becomes "2f". The expected strings
// in the tests are therefore read in byte order.
std::string Hex(const uint8_t* bytes, uint32_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint32_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// Works for any record type with a Write method taking a stream, so the message records share one
// way of being compared with their expected bytes.
template <class RECORD>
std::string WireOf(const RECORD& record)
{
    ds::BIT_STREAM stream(512);
    record.Write(stream);
    return Hex(stream.GetData(), stream.GetByteSize());
}

// The outer "weapons" block is deliberately left open: each class text appends its own closing
// brace, and quiet_hero first adds isNoSync inside the block. The default upgrade of 1 selects the
// first entry of grades, so the rifle on the back is made from rifle_g1 and not from rifle_cls.
const char kHeroList[] = " weapons {\n type = \"wpn_list\"\n"
                         "  slots {\n back { objName = \"spine\"\n defaultWpn = \"rifle\"\n defaultUpgrade = 1 }\n"
                         "   right_hand { objName = \"hand\"\n isActive = true }\n  }\n"
                         "  weapons {\n rifle { class_name = \"rifle_cls\"\n slotActive = \"right_hand\"\n"
                         "   slotTakeOff = [\"back\"]\n grades = [\"rifle_g1\"] }\n  }\n";

// Runs a host and a client inside one process. Code acts on whichever machine the innermost
// mpMACHINE_SCOPE names, so tests open a host scope around list changes and let m_session.Pump()
// carry the messages over. Both machines share the one m_scene, which matters wherever instances
// are counted.
class WpnListMsg : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        ASSERT_TRUE(wpnRegisterWeapon());
        ASSERT_TRUE(wpnRegisterListClasses());
        // Static, so the mask outlives the call that takes it and is the same object for each test
        // of the fixture.
        static dsCLASS_MASK replicaMask;
        RegisterKindClass<wpnLIST_BASE_DESC, REPLICA>("t_wpn_replica", "wpn_list_base", propGetBrand(), replicaMask,
                                                      &propGetKindMask(propKIND_WPN_LIST_BASE));
        // Each weapon class gets its own object template, named after it: rifle_cls uses
        // rifle_cls_tpl. Only ref_rifle also carries an owner reference property. The template
        // goes into the library before the class that names it is derived.
        for (const char* cls : {"rifle_cls", "rifle_g1", "item_cls", "ref_rifle"}) {
            objTEMPLATE* object = m_scene->AllocTemplate();
            const std::string name = std::string(cls) + "_tpl";
            object->SetName(name.c_str());
            lvlTEMPLATE_LIBRARY::Get().Add(name.c_str(), "", psSECTION(), object);
            Derive(cls, "entity",
                   "nameTpl = \"" + name + "\"\nproperties {\n gun {\n type = \"weapon\"\n wpnType = \"rifle\"\n " +
                       kGunMachine + " }\n" +
                       (std::strcmp(cls, "ref_rifle") == 0 ? " ref { type = \"prop_mp_owner_ref\" }\n" : "") + "}\n");
        }
        Derive("hero", "entity",
               std::string("properties {\n ident { type = \"prop_syncable_entity\" }\n") + kHeroList + " }\n}\n");
        Derive("quiet_hero", "entity",
               std::string("properties {\n ident { type = \"prop_syncable_entity\" }\n") + kHeroList +
                   "  isNoSync = true\n }\n}\n");
        // Swaps the upgrade class for ref_rifle, so weapons made at grade 1 carry an owner
        // reference. The searched name must stay present in kHeroList: if find failed, replace
        // would throw on the invalid position.
        std::string refList = kHeroList;
        refList.replace(refList.find("rifle_g1"), std::strlen("rifle_g1"), "ref_rifle");
        Derive("ref_hero", "entity",
               std::string("properties {\n ident { type = \"prop_syncable_entity\" }\n") + refList + " }\n}\n");
        // The same list without the ident property, which makes this hero an owner that has no
        // network identity.
        Derive("lone_hero", "entity", std::string("properties {\n") + kHeroList + " }\n}\n");
        // The slots stand in the same order as in kHeroList, back as 0 and right_hand as 1,
        // because messages name a slot by its index.
        Derive("hero_replica", "entity",
               "properties {\n ident { type = \"prop_syncable_entity\" }\n weapons { type = \"t_wpn_replica\"\n"
               "  slots { back { }\n right_hand { } }\n }\n}\n");
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
        {
            // The entity map belongs to the current machine, so the scope is what makes this the
            // client's map. The id 0 matches the one the host joined with above.
            mpMACHINE_SCOPE scope(m_clientMachine);
            mpENTITY_MAP::Get().SetHostClientId(0);
        }
    }
    // The machines leave the session first, then the entities go, and the template library is
    // cleared only after that, since the entities were built from its templates.
    void TearDown() override
    {
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
    }

    // Starts an entity on the given machine and registers it there under kHeroNetId. Since the id
    // is fixed, a test calls this at most once per machine. Entities that need no network record
    // are started with StartEntity instead.
    entENTITY* Make(mpMACHINE& machine, const char* cls, const char* name)
    {
        mpMACHINE_SCOPE scope(machine);
        entENTITY* entity = StartEntity(cls, name);
        EXPECT_NE(entity, nullptr) << name;
        if (!entity)
            return nullptr;
        // The map is given a raw pointer to the record. Holding each record in its own unique_ptr
        // keeps that address stable when the vector grows, and the member keeps it alive until
        // after TearDown.
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = kHeroNetId;
        m_records.back()->entity = entity;
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
        return entity;
    }
    // The host's hero with its defaults made and the replica's on the client.
    wpnLIST* Host(const char* cls = "hero")
    {
        // The client's entity is made before the host's hero, so a receiver is already registered
        // when the host's list can first send. The cast also checks that the derived class really
        // produced the recording list.
        m_replica = dynamic_cast<REPLICA*>(
            propFindWpnListBase(Make(m_clientMachine, "hero_replica", "hero_client")->GetContainer()));
        EXPECT_NE(m_replica, nullptr);
        entENTITY* hero = Make(m_hostMachine, cls, "hero_host");
        // StartLevel has to run with the host current, since it is the step that gives the hero's
        // list its default weapon.
        mpMACHINE_SCOPE scope(m_hostMachine);
        StartLevel();
        return hero ? wpnFindList(hero) : nullptr;
    }
    // Writes the creation record on the host; the list is synchronised then.
    std::vector<uint8_t> WriteRecord(wpnLIST& list)
    {
        // Several tests ignore the returned bytes and call this only for its side effect: until
        // WriteState has run, the list keeps its changes to itself. The bytes are copied out
        // because the stream is local.
        mpMACHINE_SCOPE scope(m_hostMachine);
        ds::BIT_STREAM stream(512);
        list.WriteState(stream);
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize());
    }

    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
    // Not owned: it points into the client's entity and is set by Host(). Tests that never call
    // Host() leave it null.
    REPLICA* m_replica = nullptr;
    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
};

// Pins the exact bytes of three records, then checks that the item record survives a round trip
// and that no shortened form passes as complete. A change of field order or width shows up in the
// literals first.
TEST_F(WpnListMsg, TheRecordsHaveTheirWireForms)
{
    MP_SWITCH_WEAPON_DATA place;
    place.weaponId = 3;
    place.slotId = 1;
    place.slotObjName = dsSTRING("hand");
    MP_CREATE_WEAPON_DATA create;
    create.weaponId = 2;
    create.className = dsSTRING("rifle_g1");
    MP_CREATE_WEAPON_ITEM_DATA item;
    item.className = dsSTRING("item_cls");
    item.ammoValue = 12;
    // Exact angles (0) and a position on the quantisation grid's centre,
    // so that the bytes do not depend on rounding.
    item.transform.SetIdentity();
    item.creator = kHeroNetId;
    EXPECT_EQ(WireOf(place), "0007040000002000400b732303");
    EXPECT_EQ(WireOf(create), "00054000904b33632bfb3a8b01");
    EXPECT_EQ(WireOf(item), "1000d2e8cadabec6d8e618000000000001000100010000000000000001000000004600");
    // The byte comparison is done, so the transform can now take values that exercise position and
    // rotation. They come back only approximately, hence the tolerance of 0.05 below.
    item.transform.SetPosEulerScale(10.0f, -20.0f, 30.0f, 0.0f, 90.0f, 0.0f, 1.0f, 1.0f, 1.0f);

    // Each reads back whole; every cut form fails.
    ds::BIT_STREAM stream(512);
    item.Write(stream);
    const uint32_t bytes = stream.GetByteSize();
    // The range includes the full size, so the loop covers both outcomes: sizes 0 to bytes - 1
    // must fail and only size == bytes may succeed. The overflow flag is checked along with Read's
    // result, since either one marks a short record.
    for (uint32_t size = 0; size <= bytes; ++size) {
        ds::BIT_STREAM cut(stream.GetData(), size);
        MP_CREATE_WEAPON_ITEM_DATA read;
        const bool whole = read.Read(cut) && !cut.IsOverflow();
        EXPECT_EQ(whole, size == bytes) << size;
        if (whole) {
            EXPECT_STREQ(read.className.CStr(), "item_cls");
            EXPECT_EQ(read.ammoValue, 12);
            EXPECT_EQ(read.creator, kHeroNetId);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(read.transform.m[r][c], item.transform.m[r][c], 0.05f) << r << c;
        }
    }
}

// A transform with a NaN or infinite angle must be refused on reading, although the record has the
// right length and its other fields are intact.
TEST_F(WpnListMsg, AnItemRecordThatIsNotFiniteIsDropped)
{
    MP_CREATE_WEAPON_ITEM_DATA item;
    item.className = dsSTRING("item_cls");
    ds::BIT_STREAM stream(512);
    item.Write(stream);
    // The angles start at bit 161 (the class's marker bit, length and text,
    // the ammo, the 48 bits of the position): each of them in turn made no
    // number.
    const uint32_t nanBits = 0x7FC00000u;
    const float infinity = std::numeric_limits<float>::infinity();
    for (int angle = 0; angle < 3; ++angle)
        for (const bool useNan : {true, false}) {
            // A fresh copy each round, so exactly one angle is broken at a time and a reader that
            // checked only one of them would be caught.
            std::vector<uint8_t> bytes(stream.GetData(), stream.GetData() + stream.GetByteSize());
            // The angles are 32 bits wide and lie at bits 161, 193 and 225. The start depends on
            // the length of the class name "item_cls", so using another name in this test moves
            // it. The casts to void pointers only give both branches of the conditional a common
            // type.
            ds::CopyBits(bytes.data(), 161 + 32 * uint32_t(angle),
                         static_cast<const uint8_t*>(useNan ? static_cast<const void*>(&nanBits) : &infinity), 0, 32);
            ds::BIT_STREAM in(bytes.data(), uint32_t(bytes.size()));
            MP_CREATE_WEAPON_ITEM_DATA read;
            EXPECT_FALSE(read.Read(in)) << angle << useNan;
        }
    // The unpatched bytes must still read, which shows that the refusals above came from the
    // patched angle and not from the record as such.
    ds::BIT_STREAM whole(stream.GetData(), stream.GetByteSize());
    MP_CREATE_WEAPON_ITEM_DATA read;
    EXPECT_TRUE(read.Read(whole));
}

// Checks the record that brings a newcomer up to date: first the slot table, then one entry per
// slot with its weapon, if any. Writing it also switches the list to synchronised, as the two
// checks around WriteRecord show.
TEST_F(WpnListMsg, TheCreationRecordListsTheSlotsAndTheGradeZeroClasses)
{
    wpnLIST* list = Host();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->FindSlotWeapon(dsSTRID("back")), nullptr);
    EXPECT_FALSE(list->IsSynchronised());
    const std::vector<uint8_t> bytes = WriteRecord(*list);
    EXPECT_TRUE(list->IsSynchronised());
    EXPECT_EQ(Hex(bytes.data(), uint32_t(bytes.size())),
              "020000000800c4c2c6d65000904b3b43a3fb420b73232b000000b00400b93433b6b2af31b63905007370696e6500");

    ds::BIT_STREAM in(bytes.data(), uint32_t(bytes.size()));
    WPN_CREATION_RECORD record;
    ASSERT_TRUE(wpnReadCreationRecord(in, record));
    ASSERT_EQ(record.slotTable.size(), 2u);
    EXPECT_STREQ(record.slotTable[1].name.GetStr(), "right_hand");
    EXPECT_TRUE(record.slotTable[1].isActive);
    ASSERT_EQ(record.slots.size(), 2u);
    // The back holds a grade-1 rifle: written with the kind's grade-0 class.
    EXPECT_TRUE(record.slots[0].hasWeapon);
    EXPECT_STREQ(record.slots[0].weapon.className.CStr(), "rifle_cls");
    EXPECT_STREQ(record.slots[0].nodeName.CStr(), "spine");
    // The live weapon really is of the upgraded class, so the "rifle_cls" read above was chosen by
    // the writer and not simply copied from the entity.
    auto* entity = dynamic_cast<entENTITY*>(list->FindSlotWeapon(dsSTRID("back"))->GetOwner());
    EXPECT_STREQ(entity->GetCreatedClassName().CStr(), "rifle_g1");
    EXPECT_FALSE(record.slots[1].hasWeapon);
    // The empty hand is one bit: a record cut before it fails.
    for (size_t size = 0; size < bytes.size(); ++size) {
        ds::BIT_STREAM cut(bytes.data(), uint32_t(size));
        WPN_CREATION_RECORD partial;
        EXPECT_FALSE(wpnReadCreationRecord(cut, partial)) << size;
    }
}

// Follows a list across the switch to synchronised: nothing is sent before it, and afterwards
// creation, placement, removal, hiding and showing each reach the replica.
TEST_F(WpnListMsg, ASynchronisedListSendsItsChangesToTheReplica)
{
    wpnLIST* list = Host();
    ASSERT_NE(list, nullptr);
    m_session.Pump();
    EXPECT_EQ(m_replica->Heard(), 0u);   // not synchronised yet: nothing went out
    WriteRecord(*list);

    std::vector<wpnWEAPON*> made;
    {
        // The scope ends before the pump, so list changes run as the host while delivery is left
        // to the session. Kind 0 is the rifle, the only kind in kHeroList.
        mpMACHINE_SCOPE scope(m_hostMachine);
        for (int i = 0; i < 3; ++i)
            made.push_back(list->CreateWeaponOfKind(0, -1));
    }
    ASSERT_EQ(made.size(), 3u);
    for (size_t i = 0; i < made.size(); ++i) {
        ASSERT_NE(made[i], nullptr);
        // The ids start at 1 here because the default rifle was made by the same list before these
        // three.
        EXPECT_EQ(made[i]->GetWeaponId(), int32_t(i) + 1);
    }
    m_session.Pump();
    EXPECT_EQ(m_replica->created, (std::vector<int32_t>{1, 2, 3}));
    // A creation message names the class actually made, rifle_g1, unlike the creation record,
    // which writes the kind's grade-0 class.
    EXPECT_EQ(m_replica->classes, (std::vector<std::string>{"rifle_g1", "rifle_g1", "rifle_g1"}));

    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        list->SetSlotWeapon(list->FindSlotIndex(dsSTRID("right_hand")), made[1]);
        list->DestroyWeapon(made[2]);
        list->HideWeapon();
        list->ShowWeapon();
    }
    m_session.Pump();
    // Four changes were made but only one is a placement: destroying, hiding and showing must not
    // arrive as extra slot changes.
    ASSERT_EQ(m_replica->places.size(), 1u);
    EXPECT_EQ(m_replica->places[0].slot, 1);
    EXPECT_EQ(m_replica->places[0].weapon, &m_replica->weapon);
    EXPECT_EQ(m_replica->places[0].node, "hand");
    EXPECT_EQ(m_replica->removes, 1);
    EXPECT_EQ(m_replica->hides, 1);
    EXPECT_EQ(m_replica->shows, 1);
    EXPECT_EQ(m_session.GetDropCount(), 0);
}

// A weapon with an owner reference has no network id of its own. It is addressed by the owner's id
// together with a slot number, and that slot number is the weapon's id in the list.
TEST_F(WpnListMsg, AWeaponWithAnOwnerReferenceSpeaksUnderTheOwnersIdAndItsPair)
{
    wpnLIST* list = Host("ref_hero");
    ASSERT_NE(list, nullptr);
    WriteRecord(*list);
    // Stays open to the end of the test, so the payload is both prepared and resolved on the
    // host's own entity map without a pump.
    mpMACHINE_SCOPE scope(m_hostMachine);
    wpnWEAPON* weapon = list->CreateWeaponOfKind(0, -1);
    ASSERT_NE(weapon, nullptr);
    propMP_OWNER_REF* reference = mpFindOwnerRef(weapon->GetOwner());
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetRefNetId(), kHeroNetId);
    EXPECT_EQ(reference->GetSlot(), uint32_t(weapon->GetWeaponId()));
    propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(list->GetOwner());
    ASSERT_NE(identity, nullptr);
    // The lookup also has to work in the other direction: from the owner's identity and the slot
    // number back to the same reference object.
    EXPECT_EQ(mpGetInterfaceSlot(*identity, reference->GetSlot()), reference);
    // A message of the weapon finds the weapon's own tree on the receiver.
    mpPAYLOAD payload;
    EXPECT_EQ(mpPrepareActorPayload(weapon->GetOwner(), payload), 1);
    EXPECT_EQ(mpFindContextTarget(payload, propGetKindMask(propKIND_MP_OWNER_REF)), reference);
}

// Sends every proper prefix of a message's bytes through the real session and expects the replica
// to hear nothing at all. The full size is excluded, since a whole message would be acted on.
TEST_F(WpnListMsg, EveryCutMessageIsDropped)
{
    wpnLIST* list = Host();
    ASSERT_NE(list, nullptr);
    WriteRecord(*list);
    MP_SWITCH_WEAPON_DATA place;
    place.weaponId = 1;
    place.slotId = 1;
    place.slotObjName = dsSTRING("hand");
    MP_CREATE_WEAPON_DATA create;
    create.weaponId = 1;
    create.className = dsSTRING("rifle_cls");
    ds::BIT_STREAM placeBytes(64);
    place.Write(placeBytes);
    ds::BIT_STREAM createBytes(64);
    create.Write(createBytes);
    // Pairs each message with the bytes to shorten. The removal has no record built for it here
    // and borrows the prefixes of the placement.
    const struct {
        int32_t message;
        const ds::BIT_STREAM* bytes;
    } cases[] = {
        {wpnMSG_SWITCH_WEAPON, &placeBytes}, {wpnMSG_CREATE_WEAPON, &createBytes}, {wpnMSG_REMOVE_WEAPON, &placeBytes}};
    for (const auto& c : cases)
        for (uint32_t size = 0; size < c.bytes->GetByteSize(); ++size) {
            mpMACHINE_SCOPE scope(m_hostMachine);
            wpnSendListMessage(*list, c.message, c.bytes->GetData(), size);
        }
    // One pump delivers what all the rounds queued, so a single accepted prefix in any of them
    // would make the count below non-zero.
    m_session.Pump();
    EXPECT_EQ(m_replica->Heard(), 0u);
}

// Covers two separate reasons for silence: a list class marked isNoSync, which writes an empty
// record and never becomes synchronised, and a hero without an identity property.
TEST_F(WpnListMsg, ClassesThatDoNotSynchroniseAndOwnersWithoutIdentitySendNothing)
{
    wpnLIST* quiet = Host("quiet_hero");
    ASSERT_NE(quiet, nullptr);
    EXPECT_TRUE(WriteRecord(*quiet).empty());
    EXPECT_FALSE(quiet->IsSynchronised());
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        quiet->SetSlotWeapon(0, nullptr);
        quiet->ShowWeapon();
    }
    // The queue is examined before any pump, so a message that was sent but later ignored by the
    // client would still be noticed.
    EXPECT_EQ(m_session.GetQueuedCount(), 0);

    entENTITY* lone = nullptr;
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        // Started directly and not through Make, so no network record is registered for this hero
        // either.
        lone = StartEntity("lone_hero", "lone_1");
    }
    ASSERT_NE(lone, nullptr);
    wpnLIST* list = wpnFindList(lone);
    WriteRecord(*list);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        list->ShowWeapon();
        list->SetSlotWeapon(0, nullptr);
    }
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
}

// The item is announced once on the host and must then exist on both machines.
TEST_F(WpnListMsg, ADroppedItemAppearsOnEveryMachine)
{
    wpnLIST* list = Host();
    ASSERT_NE(list, nullptr);
    // The class declares a SetAmmo script function with one integer parameter, so the item has
    // somewhere to take the ammo count from.
    Derive("item_only", "entity",
           "nameTpl = \"item_cls_tpl\"\n#ssl_begin\nvar ammo : int\n"
           "func SetAmmo(a : int)\n  ammo := a\nend\n#ssl_end\n");
    MP_CREATE_WEAPON_ITEM_DATA item;
    item.className = dsSTRING("item_only");
    item.ammoValue = 5;
    item.transform.SetPosEulerScale(1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    item.creator = kHeroNetId;
    const int32_t before = m_scene->GetInstanceCount();
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        EXPECT_TRUE(wpnSendCreateWeaponItem(item));
    }
    m_session.Pump();
    // Both machines build into the same scene, so one item on the host and one on the client raise
    // the count by 2.
    EXPECT_EQ(m_scene->GetInstanceCount(), before + 2);
}

// Calls the entity map directly instead of going through the session, so each event runs on the
// host alone and an accepted item adds one instance, not two.
TEST_F(WpnListMsg, TheListsDomainListenerCreatesOnlyItsOwnItemEvent)
{
    wpnLIST_DOMAIN_LISTENER& listener = wpnLIST_DOMAIN_LISTENER::Instance();
    {
        // A world that never had it: the lists built below hand it over.
        mpMACHINE_SCOPE scope(m_hostMachine);
        // Taking the listener out first means that the lists built next have to register it
        // themselves. Otherwise an earlier registration could hide a list that does not.
        mpENTITY_MAP::Get().RemoveEventListener(&listener);
    }
    // The host builds two lists (the hero's and the quiet one's).
    wpnLIST* list = Host();
    ASSERT_NE(list, nullptr);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        ASSERT_NE(StartEntity("quiet_hero", "quiet_host"), nullptr);
    }
    // This variant has no script at all: an item class without SetAmmo must still produce its
    // item.
    Derive("item_only", "entity", "nameTpl = \"item_cls_tpl\"\n");
    MP_CREATE_WEAPON_ITEM_DATA item;
    item.className = dsSTRING("item_only");
    item.ammoValue = 3;
    item.transform.SetPosEulerScale(1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    mpMACHINE_SCOPE scope(m_hostMachine);
    ds::BIT_STREAM stream(512);
    item.Write(stream);
    const std::vector<uint8_t> payload(stream.GetData(), stream.GetData() + stream.GetByteSize());
    const std::vector<uint8_t> cut(payload.begin(), payload.begin() + payload.size() / 2);
    // made and dropped are increases over the values taken just before the event, so the cases do
    // not depend on their order.
    struct CASE {
        const char* what;
        const char* event;
        std::vector<uint8_t> payload;
        int32_t made;
        uint32_t dropped;
    };
    // The first case would make two items if each of the two lists had added the listener. The
    // second shows that a foreign event is ignored without being counted as dropped, whereas an
    // unreadable or empty record under the listener's own event is counted.
    const CASE cases[] = {
        {"its own event, once though two lists joined", "evtMP_CREATE_WEAPON_ITEM", payload, 1, 0},
        {"another event with the same record", "evtSomethingElse", payload, 0, 0},
        {"a cut record", "evtMP_CREATE_WEAPON_ITEM", cut, 0, 1},
        {"no record", "evtMP_CREATE_WEAPON_ITEM", {}, 0, 1},
    };
    for (const CASE& c : cases) {
        const int32_t before = m_scene->GetInstanceCount();
        const uint32_t dropped = listener.GetDroppedCount();
        mpENTITY_MAP::Get().ExecuteDomainEvent(1, dsSTRID(c.event), c.payload);
        EXPECT_EQ(m_scene->GetInstanceCount(), before + c.made) << c.what;
        EXPECT_EQ(listener.GetDroppedCount(), dropped + c.dropped) << c.what;
    }
}

// The item appears when the random draw is not below throwProbability. With 0 no draw can be below
// it, so an item is made, and with 100 the draw is below it, so none is.
TEST_F(WpnListMsg, AThrownWeaponDropsUnlessTheDrawIsBelowItsThrowProbability)
{
    wpnLIST* list = Host();
    ASSERT_NE(list, nullptr);
    WriteRecord(*list);
    Derive("item_only", "entity",
           "nameTpl = \"item_cls_tpl\"\n#ssl_begin\nvar ammo : int\n"
           "func SetAmmo(a : int)\n  ammo := a\nend\n#ssl_end\n");
    struct CASE {
        float throwProbability;
        int32_t items;   // made on the two machines
    };
    // The value goes from 0 to 100 and back to 0, which shows that the description is read at each
    // throw and that an earlier throw leaves nothing behind.
    for (const CASE& c : {CASE{0.0f, 2}, CASE{100.0f, 0}, CASE{0.0f, 2}}) {
        int32_t before = 0;
        {
            mpMACHINE_SCOPE scope(m_hostMachine);
            const int32_t back = list->FindSlotIndex(dsSTRID("back"));
            // A throw empties the slot, so the second and third rounds need a new weapon. The
            // first round uses the default rifle.
            if (!list->GetSlotWeapon(back))
                list->SetSlotWeapon(back, list->CreateWeaponOfKind(0, -1));
            wpnWEAPON* weapon = list->GetSlotWeapon(back);
            ASSERT_NE(weapon, nullptr);
            // The kind's class description, shared by its weapons.
            auto* desc = const_cast<wpnWEAPON_DESC*>(weapon->GetWeaponDesc());
            desc->itemClass = dsSTRING("item_only");
            desc->throwProbability = c.throwProbability;
            // The generator is set to the same state in each round, so the rounds differ only in
            // the probability.
            m3dSharedRand().state = 42u;
            // Taken after the slot was refilled, so the replacement weapon does not count as an
            // item.
            before = m_scene->GetInstanceCount();
            list->ThrowWeapon(dsSTRING("back"), false);
            // The slot is emptied in either case; the probability decides only whether an item is
            // left in the world.
            EXPECT_EQ(list->GetSlotWeapon(back), nullptr) << c.throwProbability;
        }
        m_session.Pump();
        EXPECT_EQ(m_scene->GetInstanceCount() - before, c.items) << c.throwProbability;
    }
}

}   // namespace

// --- the replica ---------------------------------------------------------------------------------

namespace {

// One slot entry of a hand-written creation record.
struct RECORD_WEAPON {
    // With has left false the entry is written as its flag alone, and the other fields are never
    // looked at.
    bool has = false;
    int32_t id = -1;
    const char* className = "";
    const char* node = "";
};

// A creation record as a peer could send it: the slot table with its claimed
// count, then the weapon entries with theirs.
std::vector<uint8_t> CreationRecord(int32_t tableCount, const std::vector<std::pair<const char*, bool>>& table,
                                    int32_t weaponCount, const std::vector<RECORD_WEAPON>& weapons)
{
    const dsSTRID key("wpn_test_key");
    ds::BIT_STREAM stream(512);
    // Writes the count as claimed by the caller, not table.size(), which lets a test announce
    // 100000 or -1 slots while supplying two.
    mp::PACKER_REGISTRY::Pack(key, stream, tableCount);
    for (const auto& [name, active] : table) {
        mp::PACKER_REGISTRY::PackStrId(key, stream, dsSTRID(name));
        mp::PACKER_REGISTRY::PackBool(stream, active);
    }
    mp::PACKER_REGISTRY::Pack(key, stream, weaponCount);
    for (const RECORD_WEAPON& weapon : weapons) {
        mp::PACKER_REGISTRY::PackBool(stream, weapon.has);
        // An empty slot ends after its flag, matching the one-bit entry that the host's list
        // writes for an empty hand.
        if (!weapon.has)
            continue;
        MP_CREATE_WEAPON_DATA data;
        data.weaponId = weapon.id;
        data.className = dsSTRING(weapon.className);
        data.Write(stream);
        mp::PACKER_REGISTRY::Pack(key, stream, dsSTRING(weapon.node));
    }
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize());
}

}   // namespace

// Replaces the recording list with the real wpnLIST_MP and feeds it creation records, either
// handwritten or from a host's list. The base fixture still supplies the session and the host
// hero.
class WpnListReplica : public WpnListMsg {
protected:
    void SetUp() override
    {
        WpnListMsg::SetUp();
        // Unlike hero_replica, this class declares no slots: the list has to build them from the
        // record it reads.
        Derive("hero_mp", "entity",
               "properties {\n ident { type = \"prop_syncable_entity\" }\n weapons { type = \"wpn_list_mp\" }\n}\n");
    }
    // A replica of a hero on the client, fed the record; null when none.
    // The registered one is the host's hero's (under its network id).
    wpnLIST_MP* Replica(const std::vector<uint8_t>& record, bool* accepted = nullptr, bool registered = false)
    {
        // The running number keeps entity names distinct when one test builds many replicas, as
        // the loops over cut records do.
        const std::string name = "hero_mp_" + std::to_string(++m_count);
        entENTITY* hero = nullptr;
        // Only an entity made through Make is registered under the hero's network id, so only a
        // registered replica receives what the host sends after the record.
        if (registered) {
            hero = Make(m_clientMachine, "hero_mp", name.c_str());
        } else {
            mpMACHINE_SCOPE scope(m_clientMachine);
            hero = StartEntity("hero_mp", name.c_str());
        }
        auto* replica = hero ? dynamic_cast<wpnLIST_MP*>(propFindWpnListBase(hero->GetContainer())) : nullptr;
        if (!replica)
            return nullptr;
        mpMACHINE_SCOPE scope(m_clientMachine);
        ds::BIT_STREAM in(record.data(), uint32_t(record.size()));
        // A refused record does not turn the result into null: the replica is returned either way,
        // and accepted tells whether the record was taken.
        const bool read = replica->ReadReplicaCreationRecord(in);
        if (accepted)
            *accepted = read;
        return replica;
    }
    // Records the names of the list events the replica raises.
    void Listen(wpnLIST_BASE& list)
    {
        for (const char* name : {"wpn_created", "wpn_deleted", "wpn_activate", "wpn_deactivate"}) {
            // The list keeps the bare address of the listener, so each one is allocated on its own
            // and stays put when m_listeners grows. The vector is a member and so outlives the
            // entities, which TearDown removes.
            m_listeners.push_back(std::make_unique<LISTENER>(LISTENER{&m_heard, name}));
            list.Subscribe(
                wpnListEventId(name),
                [](void* self, void*) {
                    auto* listener = static_cast<LISTENER*>(self);
                    listener->heard->push_back(listener->name);
                },
                m_listeners.back().get());
        }
    }

    struct LISTENER {
        std::vector<std::string>* heard;
        std::string name;
    };
    std::vector<std::unique_ptr<LISTENER>> m_listeners;
    // One vector shared by the four listeners, so it keeps the order in which events with
    // different names were raised.
    std::vector<std::string> m_heard;
    int m_count = 0;
};

// A record is taken whole or not at all: after a refusal the replica has neither slots nor
// weapons, even if the fault lay behind entries that could already be read.
TEST_F(WpnListReplica, ARecordBuildsTheSlotsAndAHostileOneBuildsNone)
{
    const std::vector<std::pair<const char*, bool>> table = {{"back", false}, {"right_hand", true}};
    struct CASE {
        const char* what;
        std::vector<uint8_t> record;
        bool accepted;
    };
    const RECORD_WEAPON none;
    const RECORD_WEAPON rifle{true, 4, "rifle_cls", "spine"};
    // Same id as the rifle above but meant for the other slot. Each entry is valid alone; only the
    // pair breaks the rule that an id occurs once.
    const RECORD_WEAPON again{true, 4, "rifle_cls", "hand"};
    const CASE cases[] = {
        {"no weapons", CreationRecord(2, table, 2, {none, none}), true},
        {"more slots than the bytes hold", CreationRecord(100000, table, 2, {none, none}), false},
        {"a negative slot count", CreationRecord(-1, table, 2, {none, none}), false},
        {"more weapon entries than slots", CreationRecord(2, table, 3, {none, none, none}), false},
        {"a weapon id twice", CreationRecord(2, table, 2, {rifle, again}), false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        bool accepted = false;
        wpnLIST_MP* replica = Replica(c.record, &accepted);
        ASSERT_NE(replica, nullptr);
        EXPECT_EQ(accepted, c.accepted);
        if (!c.accepted) {
            EXPECT_TRUE(replica->GetSlots().empty());
            EXPECT_TRUE(replica->GetWeapons().empty());
            continue;
        }
        ASSERT_EQ(replica->GetSlots().size(), 2u);
        EXPECT_EQ(replica->GetSlots()[1].name, dsSTRID("right_hand"));
        EXPECT_FALSE(replica->IsActiveSlot(0));
        EXPECT_TRUE(replica->IsActiveSlot(1));
        // Index 2 is one past the last slot and must answer false.
        EXPECT_FALSE(replica->IsActiveSlot(2));
        EXPECT_EQ(replica->GetSlotWeapon(0), nullptr);
        EXPECT_EQ(replica->GetSlotWeapon(1), nullptr);
    }
    // Every cut of a record with a weapon is refused and makes nothing.
    const std::vector<uint8_t> whole = CreationRecord(2, table, 2, {rifle, none});
    for (size_t size = 0; size < whole.size(); ++size) {
        // Starts as true, the opposite of the expected result, so the check passes only if the
        // reading really reported a refusal.
        bool accepted = true;
        // Each prefix goes to a newly built replica, so nothing accepted in one round can affect
        // the next.
        wpnLIST_MP* replica = Replica(std::vector<uint8_t>(whole.begin(), whole.begin() + long(size)), &accepted);
        ASSERT_NE(replica, nullptr);
        EXPECT_FALSE(accepted) << size;
        // Also holds for prefixes long enough to contain part of the rifle's entry: no weapon from
        // it may stay behind.
        EXPECT_TRUE(replica->GetWeapons().empty()) << size;
    }
}

// Swaps the weapons of an inactive and an active slot, then makes and removes a loose one,
// watching the raised events at each stage.
TEST_F(WpnListReplica, PlacedWeaponsAreArmedOrDisarmedAndRemovedOnesLeaveAnEmptyEntry)
{
    const std::vector<std::pair<const char*, bool>> table = {{"back", false}, {"right_hand", true}};
    wpnLIST_MP* replica =
        Replica(CreationRecord(2, table, 2, {{true, 4, "rifle_cls", "spine"}, {true, 5, "rifle_cls", "hand"}}));
    ASSERT_NE(replica, nullptr);
    ASSERT_EQ(replica->GetWeapons().size(), 2u);
    wpnWEAPON* back = replica->GetSlotWeapon(0);
    wpnWEAPON* hand = replica->GetSlotWeapon(1);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(replica->FindWeaponById(4), back);
    EXPECT_EQ(replica->FindWeaponById(5), hand);
    EXPECT_EQ(replica->FindWeaponById(6), nullptr);

    // Subscribed only after the record was read, so the two weapons it built do not appear among
    // the events.
    Listen(*replica);
    std::vector<std::string>& events = m_heard;
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        // Emptying the inactive slot raises no event. Weapon 4 then enters the active slot and is
        // activated, and weapon 5 goes to the back and is deactivated. Both stay in the weapon
        // list while briefly in no slot, so the pointers taken earlier remain usable.
        replica->PlaceSlotWeapon(0, nullptr, dsSTRING("spine"));
        replica->PlaceSlotWeapon(1, back, dsSTRING("hand"));
        replica->PlaceSlotWeapon(0, hand, dsSTRING("spine"));
        EXPECT_EQ(events, (std::vector<std::string>{"wpn_activate", "wpn_deactivate"}));
        events.clear();
        // A weapon in no slot: made, then removed.
        wpnWEAPON* loose = replica->CreateWeaponFromRecord(dsSTRING("rifle_cls"), 9);
        ASSERT_NE(loose, nullptr);
        replica->RemoveReplicaWeapon(loose);
        EXPECT_EQ(events, (std::vector<std::string>{"wpn_created", "wpn_deleted"}));
        EXPECT_EQ(replica->FindWeaponById(9), nullptr);
        // The removed weapon's entry stays in the list as null, so the size remains 3 and the
        // entries before it keep their positions.
        ASSERT_EQ(replica->GetWeapons().size(), 3u);
        EXPECT_EQ(replica->GetWeapons()[2].Get(), nullptr);
        // Script functions do nothing on a replica.
        replica->CreateWeapon(dsSTRING("rifle"), true, false);
        // The size is still 3, counting the null entry: the script call neither added an entry nor
        // reused the empty one.
        EXPECT_EQ(replica->GetWeapons().size(), 3u);
    }
    iaMANAGER::Get().NextFrame();
    EXPECT_EQ(replica->GetSlotWeapon(1), back);
    EXPECT_EQ(replica->GetSlotWeapon(0), hand);
}

// The full path with real lists on both ends: the creation record sets up the replica, and later
// changes follow as messages.
TEST_F(WpnListReplica, TheOwnersSwitchShowsInTheReplicasSlot)
{
    // Host() is not used here because it would register the recording replica under the hero's id
    // on the client, where the real one has to stand.
    entENTITY* hero = Make(m_hostMachine, "hero", "hero_host");
    ASSERT_NE(hero, nullptr);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        StartLevel();
    }
    wpnLIST* list = wpnFindList(hero);
    ASSERT_NE(list, nullptr);
    // The record is written before the replica exists and read by it at once. Writing it also
    // makes the list synchronised, so the changes below are sent.
    wpnLIST_MP* replica = Replica(WriteRecord(*list), nullptr, true);
    ASSERT_NE(replica, nullptr);
    // A: the default rifle on the back, made before the list synchronised.
    wpnWEAPON* first = replica->GetSlotWeapon(0);
    ASSERT_NE(first, nullptr);
    // Ids are the common ground between the machines: the two weapons are different objects but
    // carry the same number.
    EXPECT_EQ(first->GetWeaponId(), list->FindSlotWeapon(dsSTRID("back"))->GetWeaponId());
    EXPECT_EQ(replica->GetSlotWeapon(1), nullptr);
    // B: a new weapon, announced, then switched into the hand.
    wpnWEAPON* made = nullptr;
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        made = list->CreateWeaponOfKind(0, -1);
        ASSERT_NE(made, nullptr);
        // Creation and placement are queued together and delivered by one pump. The placement
        // refers to the weapon by id, so it succeeds only because the creation is handled first.
        list->SetSlotWeapon(list->FindSlotIndex(dsSTRID("right_hand")), made);
    }
    m_session.Pump();
    wpnWEAPON* shown = replica->GetSlotWeapon(1);
    ASSERT_NE(shown, nullptr);
    // Rules out that the hand was filled by moving the rifle from the back.
    EXPECT_NE(shown, first);
    EXPECT_EQ(shown->GetWeaponId(), made->GetWeaponId());
    EXPECT_EQ(replica->FindWeaponById(made->GetWeaponId()), shown);
    EXPECT_EQ(m_session.GetDropCount(), 0);
}
