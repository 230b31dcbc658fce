// The lava gun: its attack's motion report read from "sfx_lava", the rules
// it feeds its stream by (the aim turned onto the target, the pull toward
// the ideal arc, the two sounds by the stream's length) and the weapon that
// makes, feeds and releases the stream, or says once that it cannot.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/atk_desc.h"
#include "engine/attack/prop_fireable.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/level/lvl_template_library.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/sound/snd_system.h"
#include "game/fx/dro_fx_registration.h"
#include "game/fx/dro_lavagun.h"
#include "game/fx/dro_sfx_flush.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// A looping sound that only records that it plays.
struct LAVA_HEARD_SOUND final : snd::BUFFER {
    explicit LAVA_HEARD_SOUND(dsSTRID id) { m_id = id; }
    void Play() override { m_flags |= snd::BUFFER_PLAYING; }
    // Clears the playing bit as well as setting the finished one, so a stopped sound drops out of
    // the count made by Playing.
    void Stop(bool) override { m_flags = (m_flags & ~snd::BUFFER_PLAYING) | snd::BUFFER_FINISHED; }
};

// Knows every id; every sound loops.
struct LAVA_HEARING_SYSTEM final : snd::SYSTEM {
    bool GetInfo(dsSTRID id, snd::SOUND_INFO* info, dsVECTOR<dsSTRING>*) override
    {
        info->id = id;
        info->length = -1;
        return true;
    }
    snd::BUFFER* GetBuffer(dsSTRID id, const snd::PLAY_PARAMS*) override
    {
        // Every request makes a new sound, which the vector owns for the system's whole life.
        // Holding them by unique_ptr keeps the returned pointers good when the vector grows, and
        // stopped sounds remain in it to be counted as silent.
        sounds.push_back(std::make_unique<LAVA_HEARD_SOUND>(id));
        sounds.back()->AddBufferRef();
        return sounds.back().get();
    }
    int Playing(const char* id) const
    {
        int n = 0;
        // Counts the sounds that have this id and are playing; each comparison adds 0 or 1. A
        // sound started twice would show as 2, so the tests can also catch doubles.
        for (const auto& sound : sounds)
            n += sound->GetId() == dsSTRID(id) && sound->TestFlags(snd::BUFFER_PLAYING);
        return n;
    }
    std::vector<std::unique_ptr<LAVA_HEARD_SOUND>> sounds;
};

m3dV LavaDownGravity(const m3dV&) { return m3dV{0.0f, -9.81f, 0.0f}; }

// The least state machine a gun here is given: one state of type "wpn_shoot". AddLavaGun puts each
// test's own keys after it.
constexpr const char kLavaHand[] =
    "descFsm {\n nameStateFactory = \"common\"\n states {\n  UNDEF { type = \"wpn_shoot\" }\n }\n}\n";

class droLavaGun : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(atkRegisterAttacks());
        ASSERT_TRUE(atkRegisterFireable());
        ASSERT_TRUE(propRegisterFsm());
        ASSERT_TRUE(droRegisterSfxFlush());
        ASSERT_TRUE(droRegisterLavaGun());
        // The motion read from "sfx_lava" is kept between calls and outlives a test. It is
        // forgotten both here and in TearDown, so no test sees what another one read.
        droLavaGunForgetMotion();
        objTEMPLATE* tpl = m_scene->AllocTemplate();
        tpl->SetName("t_lava_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("t_lava_tpl", "", psSECTION(), tpl);
    }
    void TearDown() override
    {
        droLavaGunForgetMotion();
        // The frame time and the template library are global, so both are put back. The actors are
        // removed, and the manager is stepped once, before the library holding their template is
        // cleared.
        gsFRAME_STATE::SetFrameTime(0.0f);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
    }
    // A lava gun of the hand text plus `keys` on an item of class
    // `itemClass` (a plain entity by default).
    droWPN_LAVAGUN* AddLavaGun(const char* cls, const std::string& keys, const char* itemClass = "entity")
    {
        BRAND_KIND* brand = propGetBrand();
        brand->DeriveDesc(cls, droWPN_LAVAGUN_CLASS, Section(std::string(kLavaHand) + keys));
        BRAND_ENTRY* entry = brand->FindDesc(cls);
        if (!entry)
            return nullptr;
        brand->ParseDescTree(entry);
        auto* weapon = dynamic_cast<droWPN_LAVAGUN*>(propCreateObject(entry));
        if (!weapon)
            return nullptr;
        entENTITY* item = StartEntity(itemClass, "lava_item");
        weapon->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        weapon->Attach(item, propCREATE_CONTEXT{});
        // The answer is kept until the gun is in the item's container, so a gun whose Init failed
        // is still handed over there, and the caller merely gets null.
        const bool ready = weapon->Init();
        item->GetContainer()->AppendPlain(weapon);
        return ready ? weapon : nullptr;
    }
};

TEST_F(droLavaGun, TheAttackTellsHowFastLavaFliesOnlyWithAnSfxLavaClass)
{
    droATK_LAVAGUN attack;
    atkDISPATCH_INFO info;
    // A value that the call would not write itself, so that "left alone" can be told from "set to
    // 0".
    info.flags = 0x7F;
    EXPECT_FALSE(attack.GetDispatchInfo(info));
    EXPECT_EQ(info.flags, 0x7F);   // untouched
    // The failed lookup is remembered. The first call answers false and touches nothing; this one
    // answers true with no flags, meaning neither speed nor acceleration is known.
    EXPECT_TRUE(attack.GetDispatchInfo(info));
    EXPECT_EQ(info.flags, 0);
    // With the class the report is its motion, read once.
    droLavaGunForgetMotion();
    Derive(droLAVA_FLUSH_CLASS, droSFX_FLUSH_CLASS, "pointsSpeedMin = 10\npointsSpeedMax = 20\npointsAccel = 4\n");
    ASSERT_TRUE(attack.GetDispatchInfo(info));
    EXPECT_EQ(info.flags, atkDISPATCH_INFO::HAS_SPEED | atkDISPATCH_INFO::HAS_ACCELERATION);
    // The speed told is the middle of the range: (10 + 20) / 2 = 15.
    EXPECT_FLOAT_EQ(info.speed, 15.0f);
    EXPECT_FLOAT_EQ(info.acceleration, 4.0f);
    // Nothing is dispatched: the shot answers true.
    EXPECT_TRUE(attack.Attack(atkSHOT_CONTEXT()));
}

TEST_F(droLavaGun, TheAimTurnsOntoATargetTenDegreesOffButNotTwenty)
{
    const m3dV focus{1.0f, 2.0f, 3.0f};
    const m3dV target = focus + m3dV{0.0f, 0.0f, 10.0f};
    struct CASE {
        float degrees;
        bool turned;
    };
    for (const CASE& c : {CASE{10.0f, true}, CASE{20.0f, false}, CASE{0.0f, true}}) {
        m3dQUAT turn;
        turn.SetAxisAngleDeg(c.degrees, m3dV{0.0f, 1.0f, 0.0f});
        m3dV direction;
        // The direction is given a length of 2 on purpose: the result must have length 1 whether
        // or not it was turned.
        turn.Rotate(m3dV{0.0f, 0.0f, 2.0f}, direction);
        const m3dV aimed = droLavaGunCorrectAim(focus, direction, target);
        EXPECT_NEAR(aimed.Length(), 1.0f, 1e-5f) << c.degrees;
        // The target lies straight along z from the focus, so for a unit vector this product is
        // the cosine of the angle left. Turned onto the target it is 1; at 20 degrees, left as it
        // was, it is about 0.94.
        const float toTarget = m3dV::Dot(aimed, m3dV{0.0f, 0.0f, 1.0f});
        if (c.turned)
            EXPECT_NEAR(toTarget, 1.0f, 1e-5f) << c.degrees;
        else
            EXPECT_NEAR(toTarget, std::cos(c.degrees * 3.14159265f / 180.0f), 1e-4f) << c.degrees;
    }
}

TEST_F(droLavaGun, TheArcPullPutsEveryPointButTheNewestOnTheArcAtOneAndMovesNoneAtZero)
{
    const m3dV focus{0.0f, 1.0f, 0.0f};
    const m3dV velocity{0.0f, 0.0f, 10.0f};
    for (float coeff : {1.0f, 0.0f}) {
        dsVECTOR<droFLUSH_POINT> points;
        for (int i = 0; i < 4; ++i) {
            droFLUSH_POINT point;
            // Ages run 0.3, 0.2, 0.1, 0: the oldest point comes first and the newest last, as in a
            // stream.
            point.age = 0.3f - 0.1f * float(i);
            point.position = m3dV{0.5f, 3.0f, float(i)};
            points.Push(point);
        }
        // The points are moved in place, so the starting positions are copied first.
        const dsVECTOR<droFLUSH_POINT> before = points;
        droLavaGunAlignPoints(points, focus, velocity, 8.0f, coeff, &LavaDownGravity);
        for (int i = 0; i < 3; ++i) {
            const float t = before[i].age;
            // On the arc within its plane; sideways (x) the point stays.
            const m3dV ideal{before[i].position.x, 1.0f - 4.0f * t * t, 10.0f * t};
            const m3dV expected = coeff == 1.0f ? ideal : before[i].position;
            EXPECT_LT((points[i].position - expected).Length(), 1e-4f) << coeff << " " << i;
        }
        // Even at full pull the newest point keeps its place. Its ideal would be the focus itself,
        // at age 0, but it stays at height 3.
        EXPECT_LT((points[3].position - before[3].position).Length(), 1e-6f) << coeff;
    }
}

TEST_F(droLavaGun, TheSecondSoundJoinsAtTheMiddleOnceTheStreamIsLongerThanTheLeast)
{
    dsVECTOR<droFLUSH_POINT> points;
    // An empty stream has no place for a sound, so not even the first one is planned.
    EXPECT_FALSE(droLavaGunSoundPlan(points, 5.0f).first);
    for (int i = 0; i < 5; ++i) {
        droFLUSH_POINT point;
        point.position = m3dV{0.0f, 0.0f, 4.0f - float(i)};   // oldest farthest
        points.Push(point);
    }
    // The points span z from 4 to 0, so the stream is 4 long. That is under the least of 5, and
    // the single sound sits at the oldest point, the far end.
    droLAVA_SOUND_PLAN shortStream = droLavaGunSoundPlan(points, 5.0f);
    EXPECT_TRUE(shortStream.first);
    EXPECT_FLOAT_EQ(shortStream.firstAt.z, 4.0f);
    EXPECT_FALSE(shortStream.second);
    // Four metres long: above a least of 3.
    droLAVA_SOUND_PLAN longStream = droLavaGunSoundPlan(points, 3.0f);
    EXPECT_TRUE(longStream.first);
    ASSERT_TRUE(longStream.second);
    EXPECT_FLOAT_EQ(longStream.secondAt.z, 2.0f);   // point 5 / 2
}

TEST_F(droLavaGun, TheWeaponFeedsItsStreamWhileShootingAndReleasesItAtItsEnd)
{
    // Equal least and greatest speeds leave no spread in how fast the points fly.
    Derive("t_lava_stream", droSFX_FLUSH_CLASS,
           "nameTpl = \"t_lava_tpl\"\npointsSpeedMin = 10\npointsSpeedMax = 10\ntimeLife = 2\n");
    droWPN_LAVAGUN* gun = AddLavaGun("t_lava_gun", "nameFlush = \"t_lava_stream\"\n");
    ASSERT_NE(gun, nullptr);
    // Updates take their time step from this global frame time, which is not zero here so that the
    // stream has time to emit.
    gsFRAME_STATE::SetFrameTime(0.02f);
    gun->Update();
    EXPECT_EQ(gun->GetFlush(), nullptr);   // not shooting yet
    gun->Notify(dsSTRID("start_shoot"), nullptr);
    EXPECT_TRUE(gun->IsShooting());
    gun->Update();
    droSFX_FLUSH* flush = gun->GetFlush();
    ASSERT_NE(flush, nullptr);
    EXPECT_TRUE(flush->emitting);
    EXPECT_FALSE(flush->Points().IsEmpty());
    EXPECT_EQ(flush->owner.Get(), gun->GetOwnerEntity());
    gun->Notify(dsSTRID("stop_shoot"), nullptr);
    gun->Update();
    EXPECT_FALSE(flush->emitting);
    // Stopping ends the emission but not the stream: the gun keeps the same object, and the lava
    // already in the air flies on.
    EXPECT_EQ(gun->GetFlush(), flush);   // kept and fed
    // Ending the gun does not destroy the stream at once. It is marked as dying with the class's
    // timeLife of 2 left, which is why the pointer can still be read here.
    gun->Term();
    EXPECT_TRUE(flush->dying);
    EXPECT_FLOAT_EQ(flush->lifeLeft, 2.0f);
}

TEST_F(droLavaGun, AGunWithoutAFlushClassFiresNothingAndSaysSoOnce)
{
    droWPN_LAVAGUN* gun = AddLavaGun("t_dry_gun", "nameFlush = \"t_no_such_stream\"\n");
    // A wrong stream name does not fail the gun's creation; it shows when the gun first tries to
    // make its stream.
    ASSERT_NE(gun, nullptr);
    gun->SetShooting(true);
    testing::internal::CaptureStderr();
    gun->Update();
    gun->Update();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gun->GetFlush(), nullptr);
    size_t lines = 0;
    // Counts how often the missing name appears in what two updates wrote. One hit means that the
    // second update stayed silent.
    for (size_t at = said.find("t_no_such_stream"); at != std::string::npos; at = said.find("t_no_such_stream", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << said;
}

TEST_F(droLavaGun, AnItemWithItsSoundsOffNeverStartsTheFarSoundButTheMiddleOneFollowsTheLength)
{
    LAVA_HEARING_SYSTEM system;
    // The global sound system now points to a local, so the actors have to go before it is taken
    // back at the end.
    snd::SetSystem(&system);
    Derive("t_lava_speaker", "entity", "sounds = {\n  sounds_list = { lava_far = {}; lava_mid = {} }\n}\n");
    Derive("t_lava_long", droSFX_FLUSH_CLASS, "nameTpl = \"t_lava_tpl\"\npointsSpeedMin = 10\npointsSpeedMax = 10\n");
    const std::string keys = "nameFlush = \"t_lava_long\"\nsoundSourceName1 = \"lava_far\"\n"
                             "soundSourceName2 = \"lava_mid\"\nsoundSourceDistMin = 1\n";
    for (const bool off : {false, true}) {
        droWPN_LAVAGUN* gun = AddLavaGun(off ? "t_lava_quiet" : "t_lava_loud", keys, "t_lava_speaker");
        ASSERT_NE(gun, nullptr);
        entENTITY* item = gun->GetOwnerEntity();
        if (off)
            item->SetEntityFlags(entFLAG_SOUND_DISABLED);
        gsFRAME_STATE::SetFrameTime(0.02f);
        gun->SetShooting(true);
        // This first update is there to make the stream. Its points are then replaced by known
        // ones, so that the length does not depend on what was emitted.
        gun->Update();
        droSFX_FLUSH* flush = gun->GetFlush();
        ASSERT_NE(flush, nullptr);
        // A stream two metres long from the nozzle at the origin, past the
        // least of 1.
        flush->Points().Clear();
        for (int i = 0; i < 5; ++i) {
            droFLUSH_POINT point;
            point.position = m3dV{0.0f, 0.0f, 2.0f - 0.5f * float(i)};
            flush->Points().Push(point);
        }
        // The points lie at z 2, 1.5, 1, 0.5 and 0, a length of 2 against a least of 1, so this
        // update asks for both sounds. The item's flag holds back the far one only.
        gun->Update();
        EXPECT_EQ(system.Playing("lava_far"), off ? 0 : 1) << off;
        EXPECT_EQ(system.Playing("lava_mid"), 1) << off;
        // Ending the gun stops both sounds. That also brings the counts back to 0 before the
        // second round, which uses the same system.
        gun->Term();
        EXPECT_EQ(system.Playing("lava_far"), 0) << off;
        EXPECT_EQ(system.Playing("lava_mid"), 0) << off;
    }
    iaMANAGER::Get().RemoveAll();
    iaMANAGER::Get().NextFrame();
    snd::SetSystem(nullptr);
}

TEST_F(droLavaGun, EveryShotCarriesTheFirstFlagAndTheSecondOnlyWithALastShotNode)
{
    droWPN_LAVAGUN* gun = AddLavaGun("t_flag_gun", "nameFlush = \"t_no_stream\"\n");
    ASSERT_NE(gun, nullptr);
    struct HEARD {
        int shots = 0;
        // Both flags start as the opposite of what is expected, so a report that never came or
        // left them unset would fail.
        bool flagA = false;
        bool flagB = true;
    } heard;
    gun->Subscribe(
        wpnShootEventId(),
        [](void* self, void* data) {
            auto* report = static_cast<const wpnSHOT_REPORT*>(data);
            auto* h = static_cast<HEARD*>(self);
            ++h->shots;
            h->flagA = report->flagA;
            h->flagB = report->flagB;
        },
        &heard);
    wpnCMD_DATA command;
    gun->SendCommand(dsSTRID("shoot"), command);
    EXPECT_EQ(heard.shots, 1);
    EXPECT_TRUE(heard.flagA);
    EXPECT_FALSE(heard.flagB);   // the item has no model, so no "last_shot"
    // The command carries the same two flags back to the sender as the event gave to its
    // listeners.
    EXPECT_EQ(command.flagA, 1);
    EXPECT_EQ(command.flagB, 0);
}

}   // namespace
