// The level-object restorer: records made into named entities, the names
// counted from 0 each level, a held stream that a second one does not
// replace, the file beside the level file, and records that make nothing.
#include "engine/world/ws_level_objects.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/level/lvl_template_library.h"
#include "engine/obj/obj_slo_file.h"
#include "engine/obj/obj_template.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class WsLevelObjects : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(entRegisterCreation());
        objTEMPLATE* object = m_scene->AllocTemplate();
        object->SetName("crate_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("crate_tpl", "", psSECTION(), object);
        Derive("crate", "entity", "nameTpl = \"crate_tpl\"");
    }
    void TearDown() override
    {
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
    }

    // A file of records of those classes, each at x = its index.
    static void Records(fioFILE_MEM& file, std::initializer_list<const char*> classes)
    {
        std::vector<objSLO_RECORD> records;
        for (const char* cls : classes) {
            objSLO_RECORD& record = records.emplace_back();
            record.placement.SetTranslation(float(records.size() - 1), 0.0f, 0.0f);
            record.className = cls;
        }
        file.OpenWrite(0, fioFLAG_WRITE | fioFLAG_READ);
        EXPECT_TRUE(objWriteSloFile(file, records.data(), int32_t(records.size())));
        file.SetPosition(0);
    }

    // The entity of that name; null when none.
    static entENTITY* Named(const char* name)
    {
        iaMANAGER& manager = iaMANAGER::Get();
        iaPOSITION position;
        for (manager.First(position); position.object; manager.Next(position))
            if (auto* entity = dynamic_cast<entENTITY*>(position.object))
                if (std::string(entity->GetName().CStr()) == name)
                    return entity;
        return nullptr;
    }
};

TEST_F(WsLevelObjects, RecordsBecomeEntitiesNamedFromZeroEachLevel)
{
    wsLEVEL_OBJECTS restorer;
    fioFILE_MEM first, second;
    Records(first, {"crate", "crate"});
    restorer.AcceptStream(first);
    EXPECT_TRUE(restorer.HoldsRecords());
    // A second stream while one is held is not taken.
    Records(second, {"crate", "crate", "crate"});
    restorer.AcceptStream(second);
    restorer.ReadRecords();
    EXPECT_FALSE(restorer.HoldsRecords());
    EXPECT_EQ(restorer.GetSpawnCounter(), 2);
    entENTITY* a = Named("slo_0");
    entENTITY* b = Named("slo_1");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Named("slo_2"), nullptr);
    m3dV at;
    b->GetInstance()->GetPos(at);
    EXPECT_FLOAT_EQ(at.x, 1.0f);
    // Made as received world state is, the state word as it was after.
    EXPECT_FALSE(apTestState(APP_APPLYING_HOST_STATE));

    // The level's end: the next level counts from 0 again.
    restorer.DefaultMessage(iaMSG_LEVEL_ENDED, 0, nullptr);
    EXPECT_EQ(restorer.GetSpawnCounter(), 0);
    restorer.AcceptStream(second);
    EXPECT_TRUE(restorer.HoldsRecords());
}

TEST_F(WsLevelObjects, AClassThatCannotBeMadeMakesNothingButTakesItsNumber)
{
    wsLEVEL_OBJECTS restorer;
    fioFILE_MEM file;
    Records(file, {"no_such_class", "crate"});
    restorer.AcceptStream(file);
    restorer.ReadRecords();
    EXPECT_EQ(Named("slo_0"), nullptr);
    EXPECT_NE(Named("slo_1"), nullptr);
}

TEST_F(WsLevelObjects, TheFileBesideTheLevelFileIsRead)
{
    const std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / ("ws_level_objects_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    fioFILE_MEM records;
    Records(records, {"crate"});
    ASSERT_TRUE(records.SaveFile((folder / "level.slo").c_str()));

    wsLEVEL_OBJECTS restorer;
    restorer.LoadFromDisk((folder / "other.lg").c_str());
    EXPECT_FALSE(restorer.HoldsRecords());
    restorer.LoadFromDisk((folder / "level.lg").c_str());
    EXPECT_TRUE(restorer.HoldsRecords());
    restorer.ReadRecords();
    EXPECT_NE(Named("slo_0"), nullptr);
    // Nothing held: reading makes nothing.
    restorer.ReadRecords();
    EXPECT_EQ(restorer.GetSpawnCounter(), 0);
    std::filesystem::remove_all(folder);
}

}   // namespace
