// Test support for actors: a fixture with the script run time, the
// parameter-script loader, both class registries and an empty actor
// manager; actor classes derived from section texts; a counting property
// class ("t_count") whose Init can fail.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/app/gs_frame.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_object.h"
#include "engine/ssl/ssl_system.h"

namespace actor_test {

// What the counting properties saw, over all of them.
struct COUNTS {
    int preUpdate = 0;
    int update = 0;
    int postUpdate = 0;
    int init = 0;
};
inline COUNTS gCounts;

class COUNT_DESC : public propDESC {
public:
    void ReadParams(const psSECTION& section, const char* context) override
    {
        propDESC::ReadParams(section, context);
        initOk = section.GetBoolDef("initOk", initOk);
    }
    int initOk = 1;
};

class COUNT_PROP : public propBASE {
public:
    bool Init() override
    {
        ++gCounts.init;
        const auto* desc = dynamic_cast<const COUNT_DESC*>(GetDesc());
        return !desc || desc->initOk;
    }
    void PreUpdate() override { ++gCounts.preUpdate; }
    void Update() override { ++gCounts.update; }
    void PostUpdate() override { ++gCounts.postUpdate; }
};

class IaActorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gCounts = COUNTS{};
        gsFRAME::ResetState();
        apResetState(0);
        iaMANAGER::Get().Init();
        sys = sslGetSystem();
        sys->Init();
        psLoaderCreate();
        ASSERT_TRUE(iaRegisterActorClasses());
        brand = iaGetActorBrand();
        ASSERT_NE(brand, nullptr);
        static dsCLASS_MASK countMask;
        RegisterKindClass<COUNT_DESC, COUNT_PROP>("t_count", "prop_base", propGetBrand(), countMask,
                                                  &propDESC::s_classMask);
    }
    void TearDown() override
    {
        gsFRAME::ResetState();
        apResetState(0);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().ClearQueues();
        iaMANAGER::Get().NextFrame();
        EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), 0);
        iaReleaseActorClasses();
        BRAND_LIST::Destroy();
        psLoaderDestroy();
        sys->Term();
    }

    psSECTION Section(const std::string& text)
    {
        return psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "x", "", "mem");
    }

    // Registers the class `name` under `parent` with the section text.
    void Derive(const char* name, const char* parent, const std::string& text)
    {
        ASSERT_NE(brand->DeriveDesc(name, parent, Section(text)), nullptr) << name;
    }

    // The parsed prototype description of a class.
    iactor* Desc(const char* name)
    {
        BRAND_ENTRY* entry = brand->FindDesc(name);
        if (!entry)
            return nullptr;
        brand->ParseDescTree(entry);
        return dynamic_cast<iactor*>(entry->prototype.Get());
    }

    // A started actor of the class, named; null when it does not start.
    iaIACTOR* Start(const char* cls, const char* name)
    {
        iaIACTOR* actor = iaCreateActorByClass(cls);
        if (!actor)
            return nullptr;
        actor->SetName(dsSTRING(name));
        if (!iaMANAGER::Get().StartObject(actor, 0)) {
            delete actor;
            return nullptr;
        }
        return actor;
    }

    // A level starts: the running flag, then message 1012 to every actor.
    void StartLevel()
    {
        apSetState(APP_LEVEL_RUNNING);
        iaMANAGER::Get().Broadcast(iaMSG_LEVEL_STARTED, 0);
    }

    // One frame as the frame jobs run it (the current scene's instance grids
    // file what moved before the update pass); `during` runs after the
    // update pass, as the actors' own handlers would.
    void RunFrame(const std::function<void()>& during = nullptr)
    {
        iaMANAGER& manager = iaMANAGER::Get();
        manager.DeliverQueued();
        manager.Purge();
        manager.Flush();
        if (objSCENE* scene = objGetScene())
            scene->RefreshInstanceGrid();
        manager.UpdateAll(nullptr);
        if (during)
            during();
        manager.Flush();
        manager.NextFrame();
    }

    // A script variable of the actor's script object, as an int.
    static int IntVar(const iaIACTOR& actor, const char* name)
    {
        dsDATA value;
        if (!actor.GetSslObj().GetVarByName(dsSTRID(name), value).IsOk())
            return -1000;
        int out = -1000;
        value.GetInt(out, dsCONV_EXPLICIT);
        return out;
    }

    sslSystem* sys = nullptr;
    BRAND_KIND* brand = nullptr;
};

}   // namespace actor_test
