// The sniper rifle's pointer: found as the weapon entity's effect
// "pointer", its beam and spot against the ground, the sky, the bend toward
// a target off the muzzle, a remote holder's received end, the flare a
// second local player sees down the beam; and the flare manager.
#include "engine/player/ws_sniper_ray.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/env/env_flares.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/level/lvl_template_library.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/ws_plr_weapon_sync.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/wpn/wpn_list.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// Builds a gun with a muzzle node, a holder and a scripted aim, then moves the aim, the cameras or
// the holder's host and reads the pointer's beam, spot and flare. The aim travels from AIM through
// AnswerAim into the weapon's target request, and the ray asks the weapon for it. The weapon keeps
// a shot direction from its last requests, so a test that needs a certain direction makes those
// requests before it asks the ray. The last test runs two machines over a loopback session to see
// what the ray sends. The muzzle stands 1.5 above the ground plane at y = 0.
const m3dV kMuzzle = {0.0f, 1.5f, 0.0f};

// The weapon's aim target as the shooting state would answer it; none
// while `valid` is false.
struct AIM {
    m3dV point = {0.0f, 0.0f, 0.0f};
    bool valid = false;
};

// Subscribed to the weapon's target request with an AIM as context; both untyped pointers are cast
// back here, so the subscription must pass exactly these types. Without a valid aim the request is
// left untouched, as if nobody had answered.
void AnswerAim(void* context, void* data)
{
    const auto* aim = static_cast<AIM*>(context);
    if (aim->valid)
        static_cast<wpnTARGET_REQUEST*>(data)->hit.SetPoint(aim->point);
}

// SetUp goes from the bottom up: property and effect classes, the flare record, the flare manager,
// the derived descriptions, then the entities that use them. The ray is looked up last, when the
// gun has its node, its weapon and its holder.
class SniperRay : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterFsm());
        ASSERT_TRUE(sfxRegisterDescRegistry());
        ASSERT_TRUE(wsRegisterSniperRay());
        // The flare's record, found through the include search, in a folder
        // of this process's own (ctest may run the program's runs side by
        // side).
        m_records = std::filesystem::path(testing::TempDir()) / ("tvx_sniper_flare_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_records);
        std::ofstream(m_records / wsSNIPER_FLARE) << "distVisible = 200\n";
        // TearDown removes the directory by this same string, before it deletes the folder.
        psGetIncludePreprocessor().AddSearchDirectory(m_records.c_str(), false);
        // The ray's flare is counted by this manager, which the tests reach through
        // gsFLARE_MNG::Get(), so it has to stand before a ray is made.
        m_flares = std::make_unique<gsFLARE_MNG>();
        sfxInstallEntityEffects();
        // The beam starts at the node "muzzle" and the spot is made from the class t_spot. With
        // isShowNoCD off, an aim that hits nothing gives no beam.
        Derive("t_sniper", "entity",
               "sfx {\n pointer {\n  parentDesc = \"sfx_sniper_rifle_ray\"\n  namePtrObj = \"muzzle\"\n"
               "  nameCdtPointer = \"t_spot\"\n  isShowNoCD = false\n }\n}\n");
        objTEMPLATE* spotTemplate = m_scene->AllocTemplate();
        spotTemplate->SetName("spot_tpl");
        // The class t_spot names this template, so it must be in the library before a spot is
        // created.
        lvlTEMPLATE_LIBRARY::Get().Add("spot_tpl", "", psSECTION(), spotTemplate);
        Derive("t_spot", "entity", "nameTpl = \"spot_tpl\"");
        Derive("t_synced", "entity", "properties {\n sync { type = \"prop_syncable_entity\" }\n}\n");
        gsClearCameras();
        // One camera for each of two views: camera 0 is placed behind the gun here, camera 1 is
        // placed by the flare test.
        gsAddCamera();
        gsAddCamera();
        gsGetCamera(0)->SetPositionV({0.0f, 2.0f, -3.0f});

        m_player = StartEntity("t_synced", "player_1");
        ASSERT_NE(m_player, nullptr);
        gsGetPlayerList().AddEntity(m_player, sslOBJ_REF(), true);
        m_gun = StartEntity("t_sniper", "gun");
        ASSERT_NE(m_gun, nullptr);
        m3dOBJECT* muzzle = m3dOBJECT::Create();
        muzzle->SetName("muzzle");
        // The node is given no offset of its own, so moving the gun's instance to kMuzzle puts the
        // beam's start there too.
        m_gun->GetInstance()->AdoptTree(muzzle);
        m3dMATR at;
        at.SetIdentity();
        at.SetTranslation(kMuzzle.x, kMuzzle.y, kMuzzle.z);
        m_gun->GetInstance()->SetMatrix(at);
        m_weapon = new wpnWEAPON();
        m_gun->GetContainer()->AppendPlain(m_weapon);
        m_weapon->Attach(m_gun, propCREATE_CONTEXT());
        m_weapon->SetHolder(m_player);
        m_weapon->Subscribe(wpnTargetRequestId(), &AnswerAim, &m_aim);
        // The shot leaves the muzzle along +z.
        m3dV origin = kMuzzle;
        m_weapon->RequestOrigin(origin);
        // From the origin (0, 1.5, 0) to this point the direction is (0, 0, 10), straight along
        // +z. The request below makes the weapon take it over.
        Aim({0.0f, 1.5f, 10.0f});
        wpnTARGET_REQUEST first;
        m_weapon->RequestTarget(first);

        m_world.groundY = 0.0f;
        objSetPhysWorld(&m_world);
        m_ray = wsFindSniperRay(*m_weapon);
        ASSERT_NE(m_ray, nullptr);
    }
    void TearDown() override
    {
        objSetPhysWorld(nullptr);
        // Undoes MakeHolderRemote whether or not the test called it, so that the shared entity map
        // carries no session into the next test.
        mpENTITY_MAP::Get().Release(kRemoteId);
        mpENTITY_MAP::Get().SetLocalClientId(-1);
        mpENTITY_MAP::Get().SetSessionRunning(false);
        gsGetPlayerList().Clear();
        gsClearCameras();
        // The entities and their rays go before the flare manager is reset below, because a ray
        // holds a flare that the manager counts.
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        EntityTest::TearDown();
        entSetEffectsFactory(nullptr);
        m_flares.reset();
        psGetIncludePreprocessor().RemoveSearchDirectory(m_records.c_str());
        std::filesystem::remove_all(m_records);
        lvlTEMPLATE_LIBRARY::Get().Clear();
        sfxReleaseDescRegistry();
    }

    // Changes just the stored answer. The weapon learns of the new point with its next target
    // request, made by the test or by the ray.
    void Aim(const m3dV& point)
    {
        m_aim.point = point;
        m_aim.valid = true;
    }
    // The holder becomes a player another machine hosts (client 1's id
    // while this machine is client 0 of a running session).
    void MakeHolderRemote()
    {
        // The record is a member because the map is given its address and TearDown releases it
        // after the test body has ended.
        m_record.netId = kRemoteId;
        m_record.entity = m_player;
        ASSERT_TRUE(mpENTITY_MAP::Get().Register(&m_record));
        mpENTITY_MAP::Get().SetLocalClientId(0);
        mpENTITY_MAP::Get().SetSessionRunning(true);
    }

    // The client sits above bit 16 and the entity number below it: client 1 and number 5 give
    // 65536 + 5 = 65541. With client 0 the id would be plain 5.
    static constexpr int32_t kRemoteId = (1 << 16) | 5;
    entENTITY* m_player = nullptr;
    entENTITY* m_gun = nullptr;
    wpnWEAPON* m_weapon = nullptr;
    wsSNIPER_RAY* m_ray = nullptr;
    std::filesystem::path m_records;
    std::unique_ptr<gsFLARE_MNG> m_flares;
    AIM m_aim;
    mpSYNC_RECORD m_record;
    phystest::TEST_WORLD m_world;
};

void ExpectNear(const m3dV& got, const m3dV& want, float tolerance)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST_F(SniperRay, TheWeaponsPointerIsFoundOnceWithItsNodeSpotAndFlare)
{
    EXPECT_EQ(m_ray->GetName(), dsSTRID("pointer"));
    EXPECT_EQ(m_ray->GetOwner(), m_gun);
    EXPECT_TRUE(m_ray->HasStartNode());
    ASSERT_NE(m_ray->GetSpot(), nullptr);
    EXPECT_STREQ(m_ray->GetSpot()->GetName().CStr(), "sniper_pointer");
    ASSERT_NE(m_ray->GetFlare(), nullptr);
    EXPECT_EQ(m_ray->GetFlare()->GetName(), wsSNIPER_FLARE);
    // A second search must answer the ray that exists already; a new one would bring a second
    // flare and raise the count below.
    EXPECT_EQ(wsFindSniperRay(*m_weapon), m_ray);
    EXPECT_EQ(gsFLARE_MNG::Get()->GetFlareCount(), 1);

    // Started by its entity's list, a pointer is bound to that entity.
    entENTITY* second = Make("t_sniper", "gun_2");
    // Made but not yet started, so that the muzzle node is in the model by the time the effects
    // look for it.
    ASSERT_NE(second, nullptr);
    m3dOBJECT* muzzle = m3dOBJECT::Create();
    muzzle->SetName("muzzle");
    second->GetInstance()->AdoptTree(muzzle);
    ASSERT_TRUE(iaMANAGER::Get().StartObject(second, 0));
    auto* ray = dynamic_cast<wsSNIPER_RAY*>(sfxFindByName(second, "pointer"));
    ASSERT_NE(ray, nullptr);
    EXPECT_EQ(ray->GetOwner(), nullptr);
    second->GetEffects()->Start(dsSTRID("pointer"));
    EXPECT_EQ(ray->GetOwner(), second);
    EXPECT_TRUE(ray->HasStartNode());
}

TEST_F(SniperRay, OnTheGroundTheSpotSitsJustAboveItAndTheBeamEndsThere)
{
    m_ray->Start();
    Aim({0.0f, 0.0f, 6.0f});
    // The first target request in SetUp left the shot level; the ray asks for the target itself,
    // and the beam ends at the new point.
    m_ray->UpdateGeometry();
    const dsVECTOR<sfxPOINTER_VERTEX> beam = m_ray->Vertices();
    ASSERT_EQ(beam.Count(), 2);
    ExpectNear(beam[0].position, kMuzzle, 1e-4f);
    // The ground's normal is up: 0.01 above the hit.
    ExpectNear(beam[1].position, {0.0f, 0.01f, 6.0f}, 1e-3f);
    m3dV spot;
    m_ray->GetSpot()->GetInstance()->GetPos(spot);
    ExpectNear(spot, {0.0f, 0.01f, 6.0f}, 1e-3f);

    // The sky: no beam without "isShowNoCD", and the spot hides.
    Aim({0.0f, 30.0f, 6.0f});
    wpnTARGET_REQUEST turn;
    m_weapon->RequestTarget(turn);   // the shot turns up first
    // From the muzzle the shot now rises by 28.5 over 6 and never meets the ground. The beam is
    // emptied, while the spot entity stays and is merely flagged hidden.
    m_ray->UpdateGeometry();
    EXPECT_EQ(m_ray->VertexCount(), 0);
    EXPECT_TRUE(m_ray->GetSpot()->GetEntityFlags() & entFLAG_HIDDEN);
    m_ray->Stop();
    EXPECT_EQ(m_ray->VertexCount(), 0);
}

TEST_F(SniperRay, ATargetPastFifteenDegreesBendsTheBeamFifteenTwentiethsOfTheWay)
{
    const float angle = 20.0f * 3.14159265f / 180.0f;
    // Ten units from the muzzle at 20 degrees the target is about (3.42, 1.5, 9.40), against (0,
    // 1.5, 10) straight ahead. The beam goes 15/20 of the way between them, to about (2.57, 1.5,
    // 9.55).
    const m3dV target = kMuzzle + m3dV{std::sin(angle), 0.0f, std::cos(angle)} * 10.0f;
    const m3dV ahead = kMuzzle + m3dV{0.0f, 0.0f, 10.0f};
    Aim(target);
    // The shot direction is read before the target is asked.
    m3dV origin = kMuzzle;
    m_weapon->RequestOrigin(origin);
    // A target straight ahead is requested first to leave the shot along +z. Had the weapon
    // already turned to the real target, the angle would be 0 and nothing would bend.
    m_aim.point = {0.0f, 1.5f, 10.0f};
    wpnTARGET_REQUEST straight;
    m_weapon->RequestTarget(straight);
    Aim(target);
    m3dV end;
    ASSERT_TRUE(m_ray->GetPointerEnd(end));
    ExpectNear(end, ahead + (target - ahead) * (15.0f / 20.0f), 1e-3f);

    // Within fifteen degrees the beam ends at the target.
    m_weapon->RequestOrigin(origin);
    m_aim.point = {0.0f, 1.5f, 10.0f};
    m_weapon->RequestTarget(straight);
    const float small = 10.0f * 3.14159265f / 180.0f;
    const m3dV near = kMuzzle + m3dV{std::sin(small), 0.0f, std::cos(small)} * 10.0f;
    Aim(near);
    ASSERT_TRUE(m_ray->GetPointerEnd(end));
    ExpectNear(end, near, 1e-4f);
}

TEST_F(SniperRay, ARemoteHoldersBeamFollowsTheReceivedPoint)
{
    Aim({0.0f, 1.5f, 10.0f});
    // The received point is stored and the ray started even while the holder is local; who hosts
    // the holder decides later which point is used.
    wsApplyReceivedPointer(*m_weapon, {0.5f, 1.5f, 30.0f}, true);
    EXPECT_TRUE(m_ray->flags & sfxFLAG_PLAYING);
    m3dV end;
    ASSERT_TRUE(m_ray->GetPointerEnd(end));
    // This machine's holder aims himself.
    ExpectNear(end, {0.0f, 1.5f, 10.0f}, 1e-4f);
    MakeHolderRemote();
    // Same ray and same stored point as before: with the holder hosted by client 1, the received
    // end now wins over the local aim.
    ASSERT_TRUE(m_ray->GetPointerEnd(end));
    ExpectNear(end, {0.5f, 1.5f, 30.0f}, 1e-4f);
    wsApplyReceivedPointer(*m_weapon, {0.5f, 1.5f, 30.0f}, false);
    EXPECT_FALSE(m_ray->flags & sfxFLAG_PLAYING);
}

TEST_F(SniperRay, ASecondLocalPlayerSeesTheFlareOnlyLookingDownTheBeam)
{
    entENTITY* viewer = StartEntity("entity", "player_2");
    gsGetPlayerList().AddEntity(viewer, sslOBJ_REF(), true);
    ASSERT_EQ(sysGetLocalPlayerCount(), 2);
    const m3dV target = {0.0f, 0.0f, 40.0f};
    Aim(target);
    m3dV beam = target - kMuzzle;
    beam.Normalize();
    // About the x axis: the beam turned by degrees, 10 along it.
    const auto eyeAt = [&](float degrees) {
        // The beam lies in the y-z plane, so a turn about x moves the eye off it by exactly the
        // given angle. At 10 units 0.3 degrees is about 0.052 to the side and 0.42 about 0.073;
        // the flare's limit lies between them.
        const float a = degrees * 3.14159265f / 180.0f;
        const m3dV turned = {beam.x, beam.y * std::cos(a) - beam.z * std::sin(a),
                             beam.y * std::sin(a) + beam.z * std::cos(a)};
        return kMuzzle + turned * 10.0f;
    };
    struct CASE {
        float degrees;
        bool shown;
    };
    for (const CASE& c : {CASE{0.0f, true}, CASE{0.3f, true}, CASE{0.42f, false}, CASE{5.0f, false}}) {
        SCOPED_TRACE(c.degrees);
        // View 1 belongs to the second player, so this camera alone decides whether the flare
        // shows.
        gsGetCamera(1)->SetPositionV(eyeAt(c.degrees));
        // The ray is not started in this test; with two local players this call by itself brings
        // both the beam and the flare up to date.
        m_ray->UpdateVisibility();
        gsFLARE* flare = m_ray->GetFlare();
        EXPECT_EQ((flare->View(1).flags & gsFLARE_VIEW_ENABLED) != 0, c.shown);
        EXPECT_FALSE(flare->View(0).flags & gsFLARE_VIEW_ENABLED) << "never in the holder's own view";
        if (c.shown)
            ExpectNear(flare->GetPosition(), kMuzzle, 1e-4f);
    }
    // The texture coordinates of the two vertices: 0 and 0.7.
    const dsVECTOR<sfxPOINTER_VERTEX> vertices = m_ray->Vertices();
    ASSERT_EQ(vertices.Count(), 2);
    EXPECT_EQ(vertices[0].u, 0.0f);
    EXPECT_NEAR(vertices[1].u, 0.7f, 1e-6f);
}

TEST_F(SniperRay, ALonePlayerHoldingItUpdatesNothingAndARayWithoutItsNodeDrawsNothing)
{
    Aim({0.0f, 0.0f, 6.0f});
    // The one local player holds the gun himself, so there is no other view to serve and the beam
    // stays empty although the aim is valid.
    m_ray->UpdateVisibility();
    EXPECT_EQ(m_ray->VertexCount(), 0);
    // A ray whose owner's model lacks the node.
    dsREF_PTR<wsSNIPER_RAY_DESC> desc(new wsSNIPER_RAY_DESC());
    // The description is declared ahead of the effect made from it, so it is released after the
    // effect.
    desc->namePtrObj = dsSTRING("no_such_node");
    desc->nameCdtPointer = dsSTRID("t_spot");
    std::unique_ptr<sfxEFFECT> made(desc->CreateEffect(dsSTRID("pointer")));
    auto* other = dynamic_cast<wsSNIPER_RAY*>(made.get());
    ASSERT_NE(other, nullptr);
    // This effect is in no entity's list, so it is bound to the gun by hand. The missing node is
    // noted here, and Start and the update must then cope without it.
    other->Init(m_gun);
    EXPECT_FALSE(other->HasStartNode());
    EXPECT_EQ(other->GetSpot(), nullptr) << "no spot without the node";
    other->Start();
    other->UpdateVisibility();
    EXPECT_EQ(other->VertexCount(), 0);
}

// A weapon list that knows one weapon by id.
class RAY_WEAPON_LIST final : public wpnLIST_BASE {
public:
    // The id 3 must match the one the test gives the holder's weapon; it is how the receiving
    // machine finds a weapon for the pointer message.
    wpnWEAPON* FindWeaponById(int32_t id) override { return id == 3 ? &weapon : nullptr; }
    wpnWEAPON weapon;
};

// The pointers a machine was told of; the host (client 0) owns the holders.
class SEEN_POINTERS final : public wsPLR_WEAPON_SYNC_TARGETS {
public:
    struct SEEN {
        m3dV point;
        bool visible;
    };
    // Names client 0 as the owner of any entity, which makes the host the rightful sender in the
    // first half of the test.
    int32_t GetOwnerClient(const entENTITY&) override { return 0; }
    void ApplyPointer(wpnWEAPON&, const m3dV& point, bool visible) override { seen.push_back({point, visible}); }
    int32_t GetPelletCount(dsSTRID) override { return 0; }
    void FirePellet(const MP_BUCKSHOT_REC&, const m3dV&) override {}
    std::vector<SEEN> seen;
};

TEST_F(SniperRay, StartAndStopTellTheOtherMachinesOnlyFromTheHoldersHost)
{
    ASSERT_TRUE(wpnRegisterListClasses());
    static dsCLASS_MASK listMask;
    RegisterKindClass<wpnLIST_BASE_DESC, RAY_WEAPON_LIST>("t_ray_list", "wpn_list_base", propGetBrand(), listMask,
                                                          &propGetKindMask(propKIND_WPN_LIST_BASE));
    Derive("t_ray_holder", "entity", "properties {\n weapons { type = \"t_ray_list\" }\n}\n");
    const m3dBOX bounds = {{-100.0f, -100.0f, -100.0f}, {100.0f, 100.0f, 100.0f}};
    m_scene->SetBounds(&bounds);
    m_weapon->SetWeaponId(3);
    Aim({0.0f, 0.0f, 6.0f});

    SEEN_POINTERS targets;
    wsSetPlrWeaponSyncTargets(&targets);
    mpLOOPBACK_SESSION session;
    mpMACHINE host;
    mpMACHINE client;
    ASSERT_TRUE(session.Join(host, 0, true));
    ASSERT_TRUE(session.Join(client, 1, false));
    // Both machines know the holder by the same id 5, whose client part is 0, the host. Behind it
    // stands a different entity on each machine.
    mpSYNC_RECORD onHost{5, m_player, nullptr};
    mpSYNC_RECORD onClient{5, nullptr, nullptr};
    {
        // Inside a scope mpENTITY_MAP::Get() answers for that machine, so a record must be
        // registered and released under the scope of the same machine.
        mpMACHINE_SCOPE scope(client);
        onClient.entity = StartEntity("t_ray_holder", "holder_copy");
        ASSERT_NE(onClient.entity, nullptr);
        ASSERT_TRUE(mpENTITY_MAP::Get().Register(&onClient));
    }
    {
        mpMACHINE_SCOPE scope(host);
        ASSERT_TRUE(mpENTITY_MAP::Get().Register(&onHost));
        m_ray->Start();
        m_ray->Stop();
    }
    // Delivers what the host sent; the targets are read after this. Start and Stop give one
    // message each, in that order.
    session.Pump();
    ASSERT_EQ(targets.seen.size(), 2u);
    EXPECT_TRUE(targets.seen[0].visible);
    EXPECT_FALSE(targets.seen[1].visible);
    ExpectNear(targets.seen[0].point, {0.0f, 0.0f, 6.0f}, 0.01f);

    // A holder the other machine hosts: its pointer here tells nobody.
    targets.seen.clear();
    {
        mpMACHINE_SCOPE scope(host);
        // The record is released under its old id before the id changes, since the map knows it by
        // 5. The new id, 65541, belongs to client 1, so the host may no longer speak for this
        // holder.
        mpENTITY_MAP::Get().Release(5);
        onHost.netId = (1 << 16) | 5;
        ASSERT_TRUE(mpENTITY_MAP::Get().Register(&onHost));
        m_ray->Start();
        m_ray->Stop();
        mpENTITY_MAP::Get().Release(onHost.netId);
    }
    session.Pump();
    EXPECT_TRUE(targets.seen.empty());
    {
        // The client's record is a local variable still registered under 5, so it must leave the
        // map before the test returns.
        mpMACHINE_SCOPE scope(client);
        mpENTITY_MAP::Get().Release(5);
    }
    session.Leave(client);
    session.Leave(host);
    // The targets live on this test's stack, so the global pointer is cleared before they go.
    wsSetPlrWeaponSyncTargets(nullptr);
}

}   // namespace
