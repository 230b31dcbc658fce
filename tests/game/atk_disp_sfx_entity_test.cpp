// The attack dispatcher "dsp_sfx_entity": a shot spawns its class at the
// shot's origin with the weapon's entity as creation data (a shock wave
// takes the weapon and aims from it), and removes it after its life; a shot
// without a weapon's entity or of an unknown class makes nothing.
#include <gtest/gtest.h>

#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/attack/atk_desc.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/atk_disp_sfx_entity.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/level/lvl_template_library.h"
#include "engine/obj/obj_scene.h"
#include "game/fx/dro_fx_registration.h"
#include "game/fx/sfx_shockwave_hg.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Each test starts from the same setup: the dispatchers and the shock wave class registered, a
// class "t_wave" that can be spawned, and a gun entity carrying a weapon. A test derives a
// dispatcher through Attack, fires one shot with Dispatch, and asks FindWave what now exists among
// the managed objects.
class DroShockwaveAttack : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(dspRegisterDispatchers());
        ASSERT_TRUE(droRegisterShockwave());
        // The model goes into the template library under the same string that the derived class
        // gives as nameTpl. The two names have to stay equal, as the string is the only link
        // between class and model.
        objTEMPLATE* model = m_scene->AllocTemplate();
        model->SetName("t_wave_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("t_wave_tpl", "", psSECTION(), model);
        Derive("t_wave", droSFX_SHOCKWAVE_CLASS, "nameTpl = \"t_wave_tpl\"\n");
        m_gun = StartEntity("entity", "gun");
        ASSERT_NE(m_gun, nullptr);
        m_weapon = new wpnWEAPON();
        // The weapon joins the gun's container before it is attached, and no code in the fixture
        // deletes it.
        m_gun->GetContainer()->AppendPlain(m_weapon);
        m_weapon->Attach(m_gun, propCREATE_CONTEXT());
    }
    void TearDown() override
    {
        // The held reference is dropped while the dispatchers are still registered, so that no
        // description outlives its registration.
        m_held = nullptr;
        dspUnregisterDispatchers();
        EntityTest::TearDown();
    }
    dspSFX_ENTITY* Attack(const char* name, const std::string& text)
    {
        EXPECT_NE(dspGetDispatcherRegistry()->DeriveDesc(name, dspSFX_ENTITY_CLASS, Section(text)), nullptr);
        // The reference is kept in the fixture because the caller gets a plain pointer. The next
        // call replaces it, so a pointer from an earlier call should not be used after that.
        m_held = dspFindDispatcher(name);
        return dynamic_cast<dspSFX_ENTITY*>(m_held.Get());
    }
    static droSFX_SHOCKWAVE* FindWave()
    {
        // Stays null when the walk meets no wave, and ends as the last one met when there are
        // several.
        droSFX_SHOCKWAVE* found = nullptr;
        iaMANAGER& manager = iaMANAGER::Get();
        manager.Flush();
        iaPOSITION position;
        for (manager.First(position); position.object; manager.Next(position))
            if (auto* wave = dynamic_cast<droSFX_SHOCKWAVE*>(position.object))
                found = wave;
        return found;
    }

    entENTITY* m_gun = nullptr;
    wpnWEAPON* m_weapon = nullptr;
    dsREF_PTR<dspDESC> m_held;
};

TEST_F(DroShockwaveAttack, AShotSpawnsTheWaveWithItsWeaponAtTheOrigin)
{
    dspSFX_ENTITY* attack = Attack("t_wave_attack", "nameClass = \"t_wave\"\ntimeLife = 2\n");
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(attack->timeLife, 2.0f);
    atkSHOT_CONTEXT shot;
    shot.weapon = m_weapon;
    shot.sender = m_gun;
    shot.origin = {1.0f, 0.5f, -2.0f};
    shot.direction = {0.0f, 0.0f, 1.0f};
    attack->Dispatch(shot);
    droSFX_SHOCKWAVE* wave = FindWave();
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->GetHolder(), m_gun);   // nobody holds the gun: it aims the wave
    EXPECT_NEAR(wave->GetOrigin().x, 1.0f, 1e-5f);
    EXPECT_NEAR(wave->GetOrigin().z, -2.0f, 1e-5f);
}

TEST_F(DroShockwaveAttack, AShotWithoutAWeaponOrOfAnUnknownClassMakesNothing)
{
    struct CASE {
        const char* text;
        bool withWeapon;
    };
    // One row for each reason to refuse: a known class without a weapon, a weapon with an unknown
    // class, and a weapon with no class named at all.
    const CASE cases[] = {
        {"nameClass = \"t_wave\"\n", false},
        {"nameClass = \"t_no_such_wave\"\n", true},
        {"", true},
    };
    int index = 0;
    for (const CASE& c : cases) {
        // The index is raised before use, giving t_attack_1 to t_attack_3, so each row derives a
        // dispatcher under a name of its own.
        dspSFX_ENTITY* attack = Attack(("t_attack_" + std::to_string(++index)).c_str(), c.text);
        ASSERT_NE(attack, nullptr);
        atkSHOT_CONTEXT shot;
        shot.weapon = c.withWeapon ? m_weapon : nullptr;
        shot.sender = c.withWeapon ? m_gun : nullptr;
        shot.direction = {0.0f, 0.0f, 1.0f};
        // Capturing starts right before the shot, so the message looked for must come from
        // Dispatch and not from the setup. Only the dispatcher's class name is looked for, which
        // leaves the wording free.
        testing::internal::CaptureStderr();
        attack->Dispatch(shot);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("dsp_sfx_entity"), std::string::npos) << c.text;
        EXPECT_EQ(FindWave(), nullptr) << c.text;
    }
}

}   // namespace
