// The physics bodies' saved state in the entity's saved state: the physics
// property writes its chunk 241 (then its end mark) when its instance has
// bodies, and it gives a fresh instance of the same template the bodies'
// flags and inverse masses and thins it out as the saved one was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physactor/phys_rb_link.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class PhysBodyState : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterPhys());
        Derive("crate", "entity", "properties {\n body {\n  type = \"phys\"\n }\n}\n");
        // root { lid, left, right }
        m3dOBJECT* root = Node("root", nullptr);
        for (const char* name : {"lid", "left", "right"})
            Node(name, root);
        m_template = m_scene->AllocTemplate();
        m_template->SetName("crate_tpl");
        m_template->AdoptRoot(root);
    }

    static m3dOBJECT* Node(const char* name, m3dOBJECT* parent)
    {
        m3dOBJECT* node = m3dOBJECT::Create();
        node->SetName(name);
        if (parent)
            parent->AddChild(node);
        return node;
    }

    // A started entity of the class whose instance has one body per part,
    // flags 0 and inverse mass 1.
    entENTITY* StartCrate(const char* cls, const char* name)
    {
        entENTITY* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass(cls));
        objINSTANCE* instance = m_scene->CreateInstance(m_template, nullptr);
        if (!entity || !instance)
            return nullptr;
        instance->SetName(name);
        entity->SetInstance(instance);
        auto* set = new physBODY_SET();
        for (const char* part : {"lid", "left", "right"}) {
            auto* body = new physBODY(instance);
            body->SetFlags(0);
            body->GetLink().SetNode(0, m3dOBJECT::FindByName(instance->GetRootObject(), part));
            body->GetMirror()->SetInverseMass(1.0f);
            set->Add(body);
        }
        physAttachBodySet(instance, set);
        if (!iaMANAGER::Get().StartObject(entity, 0)) {
            delete entity;
            return nullptr;
        }
        return entity;
    }

    static std::vector<uint8_t> Save(entENTITY& entity)
    {
        fioFILE_MEM file;
        EXPECT_TRUE(file.OpenWrite(256, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS));
        entity.SaveState(&file);
        const int32_t size = file.GetSize();
        EXPECT_TRUE(file.Close());
        return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + size);
    }

    static void Load(entENTITY& entity, std::vector<uint8_t> bytes)
    {
        fioFILE_MEM file;
        ASSERT_TRUE(file.OpenBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), fioFLAG_READ));
        entity.LoadState(&file);
        EXPECT_EQ(file.GetPosition(), static_cast<int32_t>(bytes.size()));
    }

    // The bodies as "part:flags:mass" texts.
    static std::vector<std::string> Bodies(entENTITY& entity)
    {
        std::vector<std::string> out;
        const physBODY_SET* set = physGetBodySet(entity.GetInstance());
        for (int32_t i = 0; set && i < set->Count(); ++i) {
            const physBODY* body = set->At(i);
            const m3dOBJECT* node = body->GetLink().GetNode(0);
            out.push_back(std::string(node ? node->GetName() : "-") + ":" + std::to_string(body->GetFlags()) + ":" +
                          std::to_string(static_cast<int>(body->GetMirror()->GetInverseMass())));
        }
        return out;
    }

    static uint16_t FirstChunk(const std::vector<uint8_t>& bytes)
    {
        uint16_t id = 0;
        std::memcpy(&id, bytes.data(), 2);
        return id;
    }

    objTEMPLATE* m_template = nullptr;
};

TEST_F(PhysBodyState, TheBodiesFlagsMassesAndThinningSurviveSaveAndLoad)
{
    entENTITY* source = StartCrate("crate", "crate_1");
    ASSERT_NE(source, nullptr);
    physBODY_SET* set = physGetBodySet(source->GetInstance());
    set->At(0)->SetFlags(physBODY_KEYFRAMED);
    set->At(2)->GetMirror()->SetInverseMass(7.0f);
    set->Remove(1);   // the left side broke away
    const std::vector<uint8_t> bytes = Save(*source);
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(FirstChunk(bytes), physRB_CHUNK_BODY_SET);
    // The chunk: the count and two records of index, flags and mass; then
    // the property's end mark and the entity's.
    EXPECT_EQ(bytes.size(), 6u + 4u + 2u * 12u + 6u + 6u);

    entENTITY* target = StartCrate("crate", "crate_2");
    ASSERT_NE(target, nullptr);
    Load(*target, bytes);
    EXPECT_EQ(Bodies(*target), (std::vector<std::string>{"lid:8192:1", "right:0:7"}));
}

TEST_F(PhysBodyState, NoChunkWithoutAPhysicsPropertyOrBodies)
{
    entENTITY* plain = StartCrate("entity", "plain_crate");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(FirstChunk(Save(*plain)), fioCHUNK_END_ID);

    entENTITY* empty = StartCrate("crate", "empty_crate");
    ASSERT_NE(empty, nullptr);
    physBODY_SET* set = physGetBodySet(empty->GetInstance());
    while (set->Count() > 0)
        set->Remove(0);
    EXPECT_EQ(FirstChunk(Save(*empty)), fioCHUNK_END_ID);
}

TEST_F(PhysBodyState, AStateCutShortOrOverCountedChangesNothing)
{
    entENTITY* source = StartCrate("crate", "cut_crate");
    ASSERT_NE(source, nullptr);
    physGetBodySet(source->GetInstance())->Remove(2);
    physGetBodySet(source->GetInstance())->At(0)->GetMirror()->SetInverseMass(3.0f);
    const std::vector<uint8_t> saved = Save(*source);

    // The chunk ends inside the second record: its count is more than its
    // bytes hold, so no record is taken and no body removed.
    std::vector<uint8_t> cut(saved.begin(), saved.begin() + 6 + 4 + 12 + 5);
    const int32_t chunkEnd = static_cast<int32_t>(cut.size());
    std::memcpy(&cut[2], &chunkEnd, 4);
    for (int mark = 2; mark > 0; --mark) {   // the property's end mark, then the entity's
        cut.insert(cut.end(), saved.end() - 6 * mark, saved.end() - 6 * (mark - 1));
        const int32_t markEnd = static_cast<int32_t>(cut.size());
        std::memcpy(&cut[cut.size() - 4], &markEnd, 4);
    }
    entENTITY* target = StartCrate("crate", "cut_crate_2");
    ASSERT_NE(target, nullptr);
    Load(*target, cut);
    EXPECT_EQ(Bodies(*target), (std::vector<std::string>{"lid:0:1", "left:0:1", "right:0:1"}));

    // So does a count far beyond them.
    std::vector<uint8_t> over = saved;
    const uint32_t huge = 1000000;
    std::memcpy(&over[6], &huge, 4);
    entENTITY* other = StartCrate("crate", "cut_crate_3");
    ASSERT_NE(other, nullptr);
    Load(*other, over);
    EXPECT_EQ(Bodies(*other), (std::vector<std::string>{"lid:0:1", "left:0:1", "right:0:1"}));
}

}   // namespace
