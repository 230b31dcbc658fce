// Test support for the animation properties: the entity fixture with the
// synchronised and animation property classes registered, and entities of
// a class bound to an instance whose template has animations ("idle",
// "walk", "open"), started so that the property made their manager.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actor/prop_find.h"
#include "engine/anim/anm_main_layer.h"
#include "engine/anim/prop_anim_object.h"
#include "engine/anim/prop_anim_startup.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/sml/sml_actor_kinds.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/anim/anm_set_fixture.h"

namespace anim_test {

class PropAnimTest : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterAnimManager());
    }
    void TearDown() override
    {
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        for (auto& fixture : m_sets)
            fixture->instance = nullptr;   // the entities took their instances
        m_sets.clear();
        smlSetAnimAccess(smlANIM_ACCESS());
        EntityTest::TearDown();
    }

    struct ANIMATED {
        entENTITY* entity = nullptr;
        objBODY_SET* set = nullptr;
        propANIM_MNG* prop = nullptr;
        // Layer 0's runtime layer; null without one.
        animTREE_LAYER* Layer0() const { return set ? dynamic_cast<animTREE_LAYER*>(set->GetPart(0)) : nullptr; }
        // How layer 0 plays: "cycle" (wraps), "hold" (manual: held where it
        // is) or "once"; "-" while it plays nothing.
        std::string Playback() const
        {
            const animSEQ_CURSOR* state = Layer0() ? Layer0()->GetSeqState() : nullptr;
            if (!state || !state->IsBound())
                return "-";
            if (state->flags & animCURSOR_CYCLIC)
                return "cycle";
            return (state->flags & animCURSOR_PAUSED) ? "hold" : "once";
        }
        std::string Playing() const
        {
            const objBODY_KEY key = set ? set->GetPartKey(0) : objBODY_KEY{-1, -1};
            const m3dANIM_RANGE* range = set ? set->FindPart(key) : nullptr;
            return range ? range->name.CStr() : "-";
        }
    };

    // A started entity of the class on an animated instance; the manager's
    // animations get a span of 1 s.
    ANIMATED Start(const char* cls, const char* name)
    {
        ANIMATED a;
        m_sets.push_back(
            std::make_unique<ANIM_SET_FIXTURE>(std::initializer_list<const char*>{"idle", "walk", "open"}, m_scene));
        ANIM_SET_FIXTURE& f = *m_sets.back();
        a.entity = dynamic_cast<entENTITY*>(iaCreateActorByClass(cls));
        EXPECT_NE(a.entity, nullptr) << cls;
        if (!a.entity)
            return a;
        a.entity->SetInstance(f.instance);
        a.entity->SetName(dsSTRING(name));
        f.instance->Show();
        EXPECT_TRUE(iaMANAGER::Get().StartObject(a.entity, 0));
        a.set = anmGetBodySet(f.instance);
        if (a.set) {
            f.set = a.set;
            f.SetDurations();
        }
        a.prop = dynamic_cast<propANIM_MNG*>(propFindByMask(a.entity->GetContainer(), propANIM_MNG_DESC::s_classMask));
        EXPECT_NE(a.prop, nullptr);
        return a;
    }

    sslRESULT Call(const ANIMATED& a, const char* function, std::vector<dsDATA> arguments, dsDATA* result = nullptr)
    {
        return a.entity->GetSslObj().CallFuncByName(dsSTRID(function), arguments.data(), int(arguments.size()), result);
    }
    static std::string StringVar(const ANIMATED& a, const char* name)
    {
        dsDATA value;
        if (!a.entity->GetSslObj().GetVarByName(dsSTRID(name), value).IsOk())
            return "<none>";
        return value.AsString().CStr();
    }

    std::vector<std::unique_ptr<ANIM_SET_FIXTURE>> m_sets;
};

inline dsDATA Text(const char* text) { return dsDATA::FromString(dsSTRING(text)); }
inline dsDATA Float(float value)
{
    dsDATA data;
    data.AssignFloat(value);
    return data;
}

}   // namespace anim_test
