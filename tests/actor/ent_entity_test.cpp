// The entity: its start values, instance scale, static entities without
// updates, termination, class text, suspension modes, placing, the notice
// record and the saved state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_log_output.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/actor/ent_state_support.h"

namespace {

using entity_test::EntityTest;
using entity_test::LISTENER;

// The first half looks at an entity that is only constructed, the second at one that StartEntity
// has taken through its init, so a start value can be told from one that init sets.
TEST_F(EntityTest, ANewEntityAndItsInit)
{
    entENTITY fresh;
    EXPECT_EQ(fresh.GetEntityFlags(), 0xC00u);
    EXPECT_EQ(fresh.GetUpdatePriority(), 70);
    EXPECT_FLOAT_EQ(fresh.GetTimeScale(), 1.0f);
    EXPECT_EQ(fresh.GetEffectColor(), 0xFFFFFFFFu);
    EXPECT_EQ(fresh.GetInstance(), nullptr);

    // The frame's time scale is set before the entity starts, because init copies it: the entity
    // ends up with 0.25 where the constructor left 1.0. The update priority stays 70 through init.
    gsFRAME::SetTimeScale(0.25f);
    entENTITY* entity = StartEntity("entity", "crate_01");
    ASSERT_NE(entity, nullptr);
    EXPECT_FLOAT_EQ(entity->GetTimeScale(), 0.25f);
    EXPECT_EQ(entity->GetUpdatePriority(), 70);
    // The instance names the entity and the entity the instance.
    EXPECT_EQ(entity->GetInstance()->GetEntity(), entity);
    EXPECT_TRUE(entity->GetInstance()->GetFlags() & objINST_ENTITY_BOUND);
    EXPECT_EQ(std::string(entity->GetName().CStr()), "crate_01");
    EXPECT_NE(entity->GetHandle(), -1);
}

// The colour is packed with alpha in the top byte, then red, green and blue. A component is scaled
// by 255 and cut, not rounded: 0.5 gives 127.5, stored as 0x7F. In the second row red 2 clamps to
// FF, green -1 and blue NaN become 00 and alpha 0.5 gives 7F, hence 0x7FFF0000.
TEST_F(EntityTest, TheEffectColourClampsEachComponentToOneAndNaNToZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct CASE {
        float r, g, b, a;
        uint32_t color;
    };
    const CASE cases[] = {
        {1, 0.5f, 0, 1, 0xFFFF7F00u},
        {2, -1, nan, 0.5f, 0x7FFF0000u},
        {1e10f, -1e10f, 0, nan, 0x00FF0000u},
    };
    for (const CASE& c : cases) {
        entENTITY entity;
        entity.SetEffectColor(c.r, c.g, c.b, c.a);
        EXPECT_EQ(entity.GetEffectColor(), c.color) << std::hex << c.color;
    }
}

// Both class scales multiply into the instance scale, so 2 and 3 give 6 on each axis. A single
// number stands for all three axes, while a bracketed triple sets them one by one.
TEST_F(EntityTest, InitScalesTheInstance)
{
    struct CASE {
        const char* what;
        const char* section;
        float x, y, z;
    };
    // clang-format off
    const CASE cases[] = {
        {"both scales", "scaleInst = 2\nscaleEffect = 3", 6, 6, 6},
        {"effect scale over a unit instance scale", "scaleInst = [1 1 1]\nscaleEffect = 3", 3, 3, 3},
        {"instance scale alone", "scaleInst = [1 2 3]", 1, 2, 3},
        {"scales within 1e-6 of 1 change nothing", "scaleInst = 1.0000001\nscaleEffect = 0.9999999", 1, 1, 1},
    };
    // clang-format on
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row derives a class under a name of its own (scaled0, scaled1 and so on), so no row
        // starts from the section of another.
        const std::string cls = "scaled" + std::to_string(n++);
        Derive(cls.c_str(), "entity", c.section);
        entENTITY* entity = Make(cls.c_str(), cls.c_str());
        ASSERT_NE(entity, nullptr);
        // The entity is made but not yet started here. Setting the instance to unit scale first
        // means that whatever is read after StartObject comes from the two class scales alone.
        entity->GetInstance()->SetScale(1.0f, 1.0f, 1.0f, false);
        ASSERT_TRUE(iaMANAGER::Get().StartObject(entity, 0));
        const m3dV scale = entity->GetInstance()->GetScale();
        EXPECT_FLOAT_EQ(scale.x, c.x);
        EXPECT_FLOAT_EQ(scale.y, c.y);
        EXPECT_FLOAT_EQ(scale.z, c.z);
    }
}

// Whether an entity is updated is decided from its class: the two base classes and a class with
// isNoUpdate stay still, while properties, script functions or simply being a derived class of its
// own bring updates.
TEST_F(EntityTest, EntitiesThatNeedNoUpdateAreNeverUpdated)
{
    Derive("simple", "entity", "");
    Derive("crate", "entity", "");
    // The two counted classes differ only in isNoUpdate, so the shared counter at the end can show
    // which of them ran. Both derive from "simple", which by itself gets no updates, so the
    // property is what makes the difference.
    Derive("counted", "simple", "properties {\n c {\n  type = \"t_count\"\n }\n}\n");
    Derive("counted_still", "simple", "isNoUpdate = true\nproperties {\n c {\n  type = \"t_count\"\n }\n}\n");
    Derive("scripted", "simple", "#ssl_begin\nfunc Shout\nend\n#ssl_end\n");
    struct CASE {
        const char* cls;
        bool updated;
    };
    // clang-format off
    const CASE cases[] = {
        {"entity", false},          // static: no properties, program or own functions
        {"simple", false},
        {"crate", true},            // a class of its own
        {"counted", true},          // properties
        {"counted_still", false},   // "isNoUpdate" wins over the properties
        {"scripted", true},         // a script function of its own
    };
    // clang-format on
    std::vector<entENTITY*> entities;
    for (const CASE& c : cases) {
        entENTITY* entity = StartEntity(c.cls, (std::string(c.cls) + "_1").c_str());
        ASSERT_NE(entity, nullptr) << c.cls;
        // The entities are kept in the order of the table, which lets the later loop pair
        // entities[i] with cases[i].
        entities.push_back(entity);
    }
    StartLevel();
    for (int frame = 0; frame < 3; ++frame)
        RunFrame();
    for (size_t i = 0; i < entities.size(); ++i) {
        SCOPED_TRACE(cases[i].cls);
        EXPECT_EQ((entities[i]->GetFlags() & iaFLAG_NO_UPDATE) == 0, cases[i].updated);
    }
    // One counting property updated three times; the still one never.
    EXPECT_EQ(actor_test::gCounts.update, 3);
}

TEST_F(EntityTest, TerminationTellsTheListenersOnceThenRemovesTheInstance)
{
    entENTITY* entity = StartEntity("entity", "barrel_02");
    ASSERT_NE(entity, nullptr);
    objINSTANCE* instance = entity->GetInstance();
    // The instance count is taken while the barrel still exists, so the later check for one less
    // shows that exactly its instance went away, with nothing else removed or added.
    const int32_t before = m_scene->GetInstanceCount();

    LISTENER* listener = new LISTENER();
    ASSERT_TRUE(iaMANAGER::Get().StartObject(listener, 0));
    iaMANAGER::Get().AddListener(entMSG_TERMINATED, listener);
    // The lookup has to happen inside the callback: by the time RunFrame returns the instance is
    // already gone, and only this flag can show that listeners were told before the removal.
    bool instanceThere = false;
    listener->onMessage = [&](int32_t id, intptr_t) {
        if (id == entMSG_TERMINATED)
            instanceThere = m_scene->FindInstance("barrel_02") == instance;
    };

    // Queued for the next frame.
    entity->Terminate(0.0f);
    // The first frame after Terminate sends nothing. The second sends the message and removes the
    // instance, so both effects are checked only after two frames.
    RunFrame();
    EXPECT_TRUE(listener->ids.empty());
    RunFrame();
    ASSERT_EQ(listener->ids, std::vector<int32_t>{entMSG_TERMINATED});
    // The entity has been terminated by now, so its pointer is used only as an address to compare
    // and is not followed.
    EXPECT_EQ(listener->senders[0], entity);
    EXPECT_TRUE(instanceThere);
    EXPECT_EQ(m_scene->FindInstance("barrel_02"), nullptr);
    EXPECT_EQ(m_scene->GetInstanceCount(), before - 1);
    // One more frame shows that the message is not repeated: the list still holds the single
    // entry.
    RunFrame();
    EXPECT_EQ(listener->ids.size(), 1u);
}

TEST_F(EntityTest, SelfTerminationMessageQueuesTheEnd)
{
    entENTITY* entity = StartEntity("entity", "gib_1");
    ASSERT_NE(entity, nullptr);
    // The message is handled within the call, so the queued flag can be read straight after it.
    // The instance stays in the scene until the frames have run, two of them as with a direct
    // Terminate.
    iaSendMessage(entity, entMSG_SELF_TERMINATE, 0, nullptr);
    EXPECT_TRUE(entity->GetFlags() & iaFLAG_TERM_QUEUED);
    EXPECT_NE(m_scene->FindInstance("gib_1"), nullptr);
    RunFrame();
    RunFrame();
    EXPECT_EQ(m_scene->FindInstance("gib_1"), nullptr);
}

// The limit counts the separator too. The long class name has 26 characters and the bar makes 27,
// which leaves room for 4 of the template name: "temp" out of "template_01".
TEST_F(EntityTest, ClassNameTextJoinsClassAndTemplateUpTo31Characters)
{
    struct CASE {
        const char* cls;
        const char* tpl;
        const char* text;
    };
    Derive("door", "entity", "");
    Derive("a_rather_long_class_name_x", "entity", "");
    // clang-format off
    const CASE cases[] = {
        {"door", "door_tpl", "door|door_tpl"},
        {"door", "", "door|"},
        {"a_rather_long_class_name_x", "template_01", "a_rather_long_class_name_x|temp"},
    };
    // clang-format on
    for (const CASE& c : cases) {
        entENTITY* entity = Make(c.cls, "n");
        ASSERT_NE(entity, nullptr);
        // The template name is set on the instance, and the text is built from it at the time of
        // the call. An empty name still leaves the bar, as in "door|".
        entity->GetInstance()->SetTemplateName(c.tpl);
        const dsSTRING first = entity->ClassNameText();
        EXPECT_EQ(std::string(first.CStr()), c.text);
        // Each call has a text of its own.
        entity->GetInstance()->SetTemplateName("other");
        EXPECT_EQ(std::string(first.CStr()), c.text);
        // The entity came from Make and was not handed to the manager with StartObject, so the
        // test deletes it itself.
        delete entity;
    }
    // Without a class and an instance there is nothing to join, and the text falls back to the
    // entity's own name, without a bar.
    entENTITY bare;
    bare.SetName(dsSTRING("bare"));
    EXPECT_EQ(std::string(bare.ClassNameText().CStr()), "bare");
}

// Modes 0 and 1 each have a bit of their own in the instance flags: 0x80 for mode 0 and 0x100 for
// mode 1. The two are set and cleared independently of each other.
TEST_F(EntityTest, SuspensionModes)
{
    entENTITY* entity = StartEntity("entity", "lamp_1");
    ASSERT_NE(entity, nullptr);
    objINSTANCE* instance = entity->GetInstance();
    const uint32_t flags = instance->GetFlags();
    // A mode other than 0 or 1 changes no flag and is answered with the mode less one: 2 gives 1
    // and 5 gives 4. The handled modes return 0 from SetSuspended.
    EXPECT_EQ(entity->SetSuspended(2), 1);
    EXPECT_EQ(entity->ClearSuspended(5), 4);
    EXPECT_EQ(instance->GetFlags(), flags);

    EXPECT_EQ(entity->SetSuspended(0), 0);
    EXPECT_EQ(entity->SetSuspended(1), 0);
    // 0x180 is both bits together, so setting mode 1 has not replaced mode 0. Clearing mode 0 then
    // has to leave 0x100 standing.
    EXPECT_EQ(instance->GetFlags(), flags | 0x180);
    entity->ClearSuspended(0);
    EXPECT_EQ(instance->GetFlags(), flags | 0x100);
    entity->ClearSuspended(1);
    EXPECT_EQ(instance->GetFlags(), flags);
}

TEST_F(EntityTest, LevelMessagesHideAndMove)
{
    Derive("ghost", "entity", "ENTITY {\n isHidden = true\n}");
    entENTITY* ghost = StartEntity("ghost", "ghost_1");
    entENTITY* plain = StartEntity("entity", "plain_1");
    ASSERT_TRUE(ghost && plain);
    // The hidden state is checked after this broadcast, on one entity whose class has isHidden and
    // one without, so the message by itself must hide nothing.
    iaMANAGER::Get().Broadcast(iaMSG_LEVEL_AFTER_START, 0);
    EXPECT_TRUE(ghost->GetEntityFlags() & entFLAG_HIDDEN);
    // A hidden entity's instance carries flag 0x1.
    EXPECT_TRUE(ghost->GetInstance()->GetFlags() & 0x1u);
    EXPECT_FALSE(plain->GetEntityFlags() & entFLAG_HIDDEN);
    EXPECT_FALSE(plain->GetInstance()->GetFlags() & 0x1u);
    ghost->Show();
    EXPECT_FALSE(ghost->GetInstance()->GetFlags() & 0x1u);

    // A matrix message is combined into the instance's world matrix.
    m3dMATR step;
    step.SetIdentity();
    step.SetTranslation(1.0f, 0.0f, 2.0f);
    // The message data is the address of the matrix, so step has to stay alive during the call. It
    // is sent twice because one message could not tell combining from replacing: two steps of (1,
    // 0, 2) add up to x 2 and z 4, where replacing would leave 1 and 2.
    iaSendMessage(plain, entMSG_MATRIX, reinterpret_cast<intptr_t>(&step), nullptr);
    iaSendMessage(plain, entMSG_MATRIX, reinterpret_cast<intptr_t>(&step), nullptr);
    m3dV position;
    plain->GetInstance()->GetPos(position);
    EXPECT_FLOAT_EQ(position.x, 2.0f);
    EXPECT_FLOAT_EQ(position.z, 4.0f);
}

// A property that takes every matrix it is offered.
class MATRIX_TAKER : public propBASE {
public:
    // Returning true tells the caller that the matrix is taken, and the instance is then left
    // where it was.
    bool OnSetMatrix(const m3dMATR& matrix) override
    {
        taken = matrix;
        ++count;
        return true;
    }
    // The property object is created from the class text and the test holds no pointer to it, so
    // what it received is kept in static members. They outlive a test, which is why the count is
    // reset before use.
    static inline m3dMATR taken;
    static inline int count = 0;
};

TEST_F(EntityTest, SetWorldMatrixGoesToAPropertyBeforeTheInstance)
{
    // The registration gets this mask by reference. Being static, it does not go out of scope with
    // the test body.
    static dsCLASS_MASK takerMask;
    RegisterKindClass<propDESC, MATRIX_TAKER>("t_taker", "prop_base", propGetBrand(), takerMask,
                                              &propDESC::s_classMask);
    // The type name in the property block must match the one registered above, so the registration
    // comes before the class is derived and started.
    Derive("placed", "entity", "properties {\n t {\n  type = \"t_taker\"\n }\n}\n");
    MATRIX_TAKER::count = 0;

    m3dMATR moved;
    moved.SetIdentity();
    moved.SetTranslation(4.0f, 5.0f, 6.0f);

    entENTITY* taking = StartEntity("placed", "p1");
    entENTITY* plain = StartEntity("entity", "p2");
    ASSERT_NE(taking, nullptr);
    ASSERT_NE(plain, nullptr);
    m3dV before;
    taking->GetInstance()->GetPos(before);

    entSetWorldMatrix(taking, moved, false);
    entSetWorldMatrix(plain, moved, false);
    // Both entities were given the matrix, but only "placed" has the property, so one call is
    // expected. Row 3 of the matrix holds the translation, which makes m[3][0] the x of 4.
    EXPECT_EQ(MATRIX_TAKER::count, 1);
    EXPECT_FLOAT_EQ(MATRIX_TAKER::taken.m[3][0], 4.0f);
    m3dV kept;
    taking->GetInstance()->GetPos(kept);
    // The taking entity's instance must still be at the position read before the call, while the
    // plain one has moved to the matrix's translation.
    EXPECT_FLOAT_EQ(kept.x, before.x);
    EXPECT_FLOAT_EQ(kept.y, before.y);
    m3dV placed;
    plain->GetInstance()->GetPos(placed);
    EXPECT_FLOAT_EQ(placed.x, 4.0f);
    EXPECT_FLOAT_EQ(placed.z, 6.0f);
    // A null entity is accepted. Nothing is checked afterwards, as the call only has to return.
    entSetWorldMatrix(nullptr, moved, false);
}

TEST_F(EntityTest, TransportAlongADirectionPlacesAnOrthonormalFrameWithTheNearestUp)
{
    entENTITY* entity = StartEntity("entity", "mover");
    ASSERT_NE(entity, nullptr);
    const m3dV position{1.0f, 2.0f, 3.0f};
    const m3dV worldUp{0.0f, 1.0f, 0.0f};
    constexpr float kTolerance = 1e-5f;
    // The directions are not unit length, so TransportPosDir has to normalise them. The last two
    // run along world up and straight against it, where no nearest up exists. One entity serves
    // all rows, so each call must replace the earlier frame and not add to it.
    for (const m3dV& direction : {m3dV{1.0f, 0.0f, 0.0f}, m3dV{1.0f, 1.0f, 0.0f}, m3dV{0.0f, -2.0f, 3.0f},
                                  m3dV{0.3f, 9.0f, -0.2f}, m3dV{0.0f, 1.0f, 0.0f}, m3dV{0.0f, -5.0f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << direction.x << " " << direction.y << " " << direction.z);
        entity->TransportPosDir(position, direction);
        m3dMATR placed;
        entity->GetInstance()->GetMatrix(placed);
        // Rows 0 to 2 of the matrix are the x, y and z axes, with z as the forward, and row 3 is
        // the position.
        const m3dV x{placed.m[0][0], placed.m[0][1], placed.m[0][2]};
        const m3dV y{placed.m[1][0], placed.m[1][1], placed.m[1][2]};
        const m3dV z{placed.m[2][0], placed.m[2][1], placed.m[2][2]};
        m3dV forward = direction;
        forward.Normalize();
        // The forward is kept, the frame is right-handed and orthonormal.
        EXPECT_NEAR((z - forward).Length(), 0.0f, kTolerance);
        EXPECT_NEAR(y.Length(), 1.0f, kTolerance);
        EXPECT_NEAR(m3dV::Dot(y, z), 0.0f, kTolerance);
        // With y and z of unit length and perpendicular, the cross product settles x completely:
        // its length, its right angles and the handedness. That is why x needs no check of its
        // own.
        EXPECT_NEAR((m3dV::Cross(y, z) - x).Length(), 0.0f, kTolerance);
        EXPECT_NEAR(placed.m[3][0], position.x, kTolerance);
        EXPECT_NEAR(placed.m[3][2], position.z, kTolerance);
        // Up is world up made perpendicular to the forward, where it can be.
        m3dV nearest = worldUp - forward * m3dV::Dot(forward, worldUp);
        // When the direction lies along world up the difference is zero and Normalize returns
        // false. Any up perpendicular to the forward is then accepted, and the checks above still
        // hold the frame to being orthonormal.
        if (nearest.Normalize()) {
            EXPECT_NEAR((y - nearest).Length(), 0.0f, kTolerance);
        }
    }
}

TEST_F(EntityTest, TheNoticeCarriesItsTrueSizeAndTexts)
{
    Derive("talker", "entity", "");
    entENTITY* entity = StartEntity("talker", "radio_1");
    ASSERT_NE(entity, nullptr);
    entity->GetInstance()->SetTemplateName("radio_tpl");
    LISTENER* listener = new LISTENER();
    ASSERT_TRUE(iaMANAGER::Get().StartObject(listener, 0));
    iaMANAGER::Get().AddListener(entMSG_NOTICE, listener);
    std::vector<std::string> seen;
    listener->onMessage = [&](int32_t id, intptr_t data) {
        if (id != entMSG_NOTICE)
            return;
        // The message data is the address of the notice. The texts are copied into strings within
        // the callback, so nothing points into the record once the call is over.
        const auto* notice = reinterpret_cast<const entNOTICE*>(data);
        EXPECT_EQ(notice->header.tag, iaMSG_DATA_TAG);
        EXPECT_EQ(notice->header.size, sizeof(entNOTICE));
        EXPECT_TRUE(iaValidMessageData(notice));
        EXPECT_EQ(notice->soundWords[0], -1);
        // The four parts are name, class text, text and the x of the position cut to a whole
        // number, so one string comparison covers the whole record.
        seen.push_back(std::string(notice->name.CStr()) + "/" + notice->classText.CStr() + "/" + notice->text.CStr() +
                       "/" + std::to_string(static_cast<int>(notice->position[0])));
    };

    // A counted text block: the count word, then the text.
    const char text[] = "help";
    // The block is 9 bytes: 4 for the count word and 5 for "help" with its closing zero, which
    // sizeof(text) includes. It is passed on with a count of one and is not used here again.
    void* block = dsMalloc(sizeof(int32_t) + sizeof(text));
    const int32_t one = 1;
    std::memcpy(block, &one, sizeof(one));
    std::memcpy(static_cast<char*>(block) + sizeof(one), text, sizeof(text));
    const float source[3] = {7.0f, 0.0f, 0.0f};
    entity->ReleaseRef(source, block);
    // Without a source and a block the notice is still sent: the text is empty and the position is
    // 0, which gives the double slash and the closing 0 in the second expected string.
    entity->ReleaseRef(nullptr, nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"radio_1/talker|radio_tpl/help/7", "radio_1/talker|radio_tpl//0"}));
}

// --- saved state ------------------------------------------------------------------------------

using entity_test::LoadSavedState;
using entity_test::SavedState;

// The chunk ids of saved bytes, in order, up to the end mark.
std::vector<int> ChunkIds(const std::vector<uint8_t>& bytes)
{
    std::vector<int> ids;
    size_t at = 0;
    // A chunk header is 6 bytes: a 16-bit id and a 32-bit end, counted from the start of the bytes
    // and not from the chunk. The fields may lie unaligned, so they are read with memcpy.
    while (at + 6 <= bytes.size()) {
        uint16_t id;
        int32_t end;
        std::memcpy(&id, &bytes[at], 2);
        std::memcpy(&end, &bytes[at + 2], 4);
        ids.push_back(id);
        // An end that does not lie behind the chunk's own start would keep the walk in place or
        // send it backwards, so it stops there, as it does at the end mark.
        if (id == fioCHUNK_END_ID || end <= static_cast<int32_t>(at))
            break;
        at = static_cast<size_t>(end);
    }
    return ids;
}

TEST_F(EntityTest, SavedStateRoundTrips)
{
    // The class starts with 2 locks, and the state is written as a difference from that. A count
    // of 5 or 0 gets a chunk, while an unchanged 2 gets none. 0 is a real value here, so the table
    // uses -1 for "leave alone".
    Derive("locked", "entity", "nmbLocks = 2");
    struct CASE {
        const char* what;
        bool hide;
        int32_t locks;   // -1: as the class starts it
        std::vector<int> chunks;
    };
    const CASE cases[] = {
        {"nothing to say", false, -1, {fioCHUNK_END_ID}},
        {"hidden", true, -1, {entCHUNK_HIDDEN, fioCHUNK_END_ID}},
        {"another lock count", false, 5, {entCHUNK_LOCKS, fioCHUNK_END_ID}},
        {"lock count 0", true, 0, {entCHUNK_HIDDEN, entCHUNK_LOCKS, fioCHUNK_END_ID}},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "saved" + std::to_string(n++);
        entENTITY* source = StartEntity("locked", name.c_str());
        ASSERT_NE(source, nullptr);
        StartLevel();
        ASSERT_EQ(source->GetLockCount(), 2);
        if (c.hide)
            source->Hide();
        if (c.locks >= 0)
            source->SetLockCount(c.locks);
        const std::vector<uint8_t> bytes = SavedState(*source);
        EXPECT_EQ(ChunkIds(bytes), c.chunks);

        entENTITY* target = StartEntity("locked", (name + "_copy").c_str());
        ASSERT_NE(target, nullptr);
        // The copy starts from the class's own count. A row without a lock chunk must leave the 2
        // alone, and a 5 or a 0 can only have come from the saved bytes.
        target->SetLockCount(2);
        EXPECT_EQ(LoadSavedState(*target, bytes), static_cast<int32_t>(bytes.size()));
        EXPECT_EQ((target->GetEntityFlags() & entFLAG_HIDDEN) != 0, c.hide);
        // Loading has to bring back both the entity's flag and the flag on its instance, since it
        // is a copy that was never hidden by a call.
        EXPECT_EQ((target->GetInstance()->GetFlags() & 0x1u) != 0, c.hide);
        EXPECT_EQ(target->GetLockCount(), c.locks >= 0 ? c.locks : 2);
        // Each row starts the level again, so the running state is cleared before the next one.
        apClearState(APP_LEVEL_RUNNING);
    }
}

// Chunk 245 (physics state, which the physics property keeps in its own
// chunk 241) is never written; a save holding one is told on the log and
// passed over, and the chunks behind it still read.
TEST_F(EntityTest, APhysicsChunk245IsToldAndPassedOver)
{
    Derive("locked245", "entity", "nmbLocks = 2");
    entENTITY* target = StartEntity("locked245", "old_save");
    ASSERT_NE(target, nullptr);
    fioFILE_MEM file;
    ASSERT_TRUE(file.OpenWrite(256, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS));
    fioCHUNK chunk;
    const int32_t physics = 0x12345678;
    const int32_t locks = 7;
    // The bytes are put together by hand because SavedState does not write this chunk. It stands
    // in front of the lock chunk, so the 7 is reached only if the reader passes over exactly its 4
    // bytes of body.
    file.BeginChunk(entCHUNK_PHYSICS, &chunk);
    file.Write(&physics, 4);
    file.EndChunk(&chunk);
    file.BeginChunk(entCHUNK_LOCKS, &chunk);
    file.Write(&locks, 4);
    file.EndChunk(&chunk);
    file.WriteEndChunk();
    const int32_t size = file.GetSize();
    ASSERT_TRUE(file.Close());
    const std::vector<uint8_t> bytes(file.GetBuffer(), file.GetBuffer() + size);
    // The hook is a plain function pointer, so the lambda cannot capture. It can reach a static
    // local, which is cleared first because it keeps its text between runs.
    static std::string logged;
    logged.clear();
    const osOUTPUT_HOOK old = osSetLogOutputHook([](const char* text) { logged += text ? text : ""; });
    EXPECT_EQ(LoadSavedState(*target, bytes), size);
    // The earlier hook is put back before the checks, so the string holds only what was logged
    // during the load.
    osSetLogOutputHook(old);
    EXPECT_EQ(target->GetLockCount(), 7);
    EXPECT_NE(logged.find("entity old_save: the save's physics chunk 245 is passed over"), std::string::npos) << logged;
}

// The tree root { house { door, window }, fence } as a template of the
// scene, and started entities whose instances are made of it.
class HouseTest : public EntityTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the template is allocated from m_scene. The nodes are
        // added parent first, and the tree read depth first gives root, house, door, window,
        // fence, the order in which the saved marks appear.
        EntityTest::SetUp();
        m3dOBJECT* root = Node("root", nullptr);
        m3dOBJECT* house = Node("house", root);
        Node("door", house);
        Node("window", house);
        Node("fence", root);
        m_template = m_scene->AllocTemplate();
        m_template->SetName("house_tpl");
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

    entENTITY* StartHouse(const char* name)
    {
        entENTITY* entity = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
        objINSTANCE* instance = m_scene->CreateInstance(m_template, nullptr);
        if (!entity || !instance)
            return nullptr;
        instance->SetName(name);
        instance->Show();
        // The instance is attached before StartObject, so the entity starts with the house tree
        // already in place. If the start fails, the entity is deleted here and the caller gets
        // null.
        entity->SetInstance(instance);
        if (!iaMANAGER::Get().StartObject(entity, 0)) {
            delete entity;
            return nullptr;
        }
        return entity;
    }

    static m3dOBJECT* Find(entENTITY* entity, const char* name)
    {
        return m3dOBJECT::FindByName(entity->GetInstance()->GetRootObject(), name);
    }
    static bool Hidden(entENTITY* entity, const char* name)
    {
        const m3dOBJECT* object = Find(entity, name);
        // All three bits are needed: the two in hideFlags (0x100000 and 0x40000) and 0x100 in
        // stateFlags. The object is used without a null check, so the name must be one in the
        // tree.
        return (object->hideFlags & 0x140000u) == 0x140000u && (object->stateFlags & 0x100u);
    }

    objTEMPLATE* m_template = nullptr;
};

TEST_F(HouseTest, HiddenAndShownObjectsSurviveSaveAndLoad)
{
    // The marks in the table follow one pattern: 1 is hidden, 2 is changed by a call, 4 is that no
    // marks for children follow. A hidden door is 7 and one shown again is 6. An untouched house
    // is 4 if nothing below it changed and 0 if its children must be read.
    struct CASE {
        const char* what;
        std::vector<const char*> hide;   // HideObj in order
        std::vector<const char*> show;   // then ShowObj
        std::vector<uint8_t> marks;      // root, house, door, window, fence as far as written
        std::vector<const char*> hidden;
    };
    const CASE cases[] = {
        {"nothing changed", {}, {}, {}, {}},
        {"the door", {"door"}, {}, {0x0, 0x0, 0x7, 0x4, 0x4}, {"door"}},
        {"the fence: the house's children are left out", {"fence"}, {}, {0x0, 0x4, 0x7}, {"fence"}},
        {"the door, shown again", {"door"}, {"door"}, {0x0, 0x0, 0x6, 0x4, 0x4}, {}},
        // Hiding the house after its door keeps the door's mark reachable.
        {"the door, then the house", {"door", "house"}, {}, {0x0, 0x3, 0x7, 0x4, 0x4}, {"door", "house"}},
        {"the root", {"root"}, {}, {0x7}, {"root"}},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "house" + std::to_string(n++);
        entENTITY* source = StartHouse(name.c_str());
        ASSERT_NE(source, nullptr);
        for (const char* object : c.hide)
            source->HideObj(object);
        for (const char* object : c.show)
            source->ShowObj(object);
        const std::vector<uint8_t> bytes = SavedState(*source);
        if (c.marks.empty()) {
            EXPECT_EQ(ChunkIds(bytes), std::vector<int>{fioCHUNK_END_ID});
        } else {
            ASSERT_EQ(ChunkIds(bytes), (std::vector<int>{entCHUNK_MARKS, fioCHUNK_END_ID}));
            // Six header bytes in front and the six bytes of the end mark behind are taken off,
            // leaving one byte per written object. For the hidden door that is 17 bytes in all
            // with 5 marks.
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 6, bytes.end() - 6), c.marks);
        }

        // A fresh entity whose door was hidden by hand: the saved state
        // decides for the objects it names.
        entENTITY* target = StartHouse((name + "_copy").c_str());
        ASSERT_NE(target, nullptr);
        const bool shownAgain = !c.show.empty();
        // In the row where the door is shown again, the copy's door is hidden first. Otherwise it
        // would be visible anyway and the loaded mark would prove nothing.
        if (shownAgain)
            target->HideObj("door");
        EXPECT_EQ(LoadSavedState(*target, bytes), static_cast<int32_t>(bytes.size()));
        for (const char* object : {"root", "house", "door", "window", "fence"}) {
            // The names are compared as strings, because comparing two char pointers would compare
            // addresses. Objects below a hidden one are expected as not hidden: hiding marks the
            // named object alone.
            const bool expected = std::find_if(c.hidden.begin(), c.hidden.end(), [&](const char* h) {
                                      return std::string(h) == object;
                                  }) != c.hidden.end();
            EXPECT_EQ(Hidden(target, object), expected) << object;
        }
        // What was saved can be saved again the same way.
        if (!shownAgain) {
            EXPECT_EQ(SavedState(*target), bytes);
        }
    }
}

TEST_F(HouseTest, ObjectMarksOfAnotherTreeOrCutShortReadOnlyWhatIsThere)
{
    entENTITY* source = StartHouse("big_house");
    ASSERT_NE(source, nullptr);
    // The window and the fence come fourth and fifth in the order of the marks, so a chunk cut to
    // two bytes ends before either of them.
    source->HideObj("window");
    source->HideObj("fence");
    const std::vector<uint8_t> saved = SavedState(*source);
    ASSERT_EQ(ChunkIds(saved), (std::vector<int>{entCHUNK_MARKS, fioCHUNK_END_ID}));

    // An instance without objects takes nothing and reads to the end.
    entENTITY* bare = StartEntity("entity", "bare_house");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(LoadSavedState(*bare, saved), static_cast<int32_t>(saved.size()));

    // The chunk's bytes cut to two: the root and the house only.
    std::vector<uint8_t> cut = {0xF3, 0x00, 8, 0, 0, 0, 0x0, 0x0};
    const std::vector<uint8_t> end(saved.end() - 6, saved.end());
    cut.insert(cut.end(), end.begin(), end.end());
    entENTITY* target = StartHouse("small_house");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(LoadSavedState(*target, cut), static_cast<int32_t>(cut.size()));
    EXPECT_FALSE(Hidden(target, "window"));
    EXPECT_FALSE(Hidden(target, "fence"));
    EXPECT_TRUE(Find(target, "house")->flags & 0x40000000u);
}

TEST_F(EntityTest, CountersSurviveAndUnknownChunksAreSkipped)
{
    entENTITY* source = StartEntity("entity", "farmhouse");
    ASSERT_NE(source, nullptr);
    source->SetCounter("eggs", 12);
    source->SetCounter("cows", -3);
    // Setting a name again replaces its value and adds no second entry, so eggs is 14 and the
    // loaded entity has two counters, not three.
    source->SetCounter("eggs", 14);
    const std::vector<uint8_t> saved = SavedState(*source);
    EXPECT_EQ(ChunkIds(saved), (std::vector<int>{entCHUNK_COUNTERS, fioCHUNK_END_ID}));

    // An unknown chunk in front, with a body the reader must not read.
    std::vector<uint8_t> bytes = {0xE7, 0x03, 0, 0, 0, 0, 'x', 'y', 'z'};
    const int32_t shift = static_cast<int32_t>(bytes.size());
    const int32_t unknownEnd = shift;
    std::memcpy(&bytes[2], &unknownEnd, 4);
    // The saved chunks move back by the unknown chunk: their ends too.
    std::vector<uint8_t> moved = saved;
    // The walk goes by the old end, since the bytes in moved still lie where they were, and only
    // the stored value gets the shift added. The end mark's own end is shifted as well before the
    // loop stops.
    for (size_t at = 0; at + 6 <= moved.size();) {
        uint16_t id;
        int32_t end;
        std::memcpy(&id, &moved[at], 2);
        std::memcpy(&end, &moved[at + 2], 4);
        const int32_t shifted = end + shift;
        std::memcpy(&moved[at + 2], &shifted, 4);
        if (id == fioCHUNK_END_ID)
            break;
        at = static_cast<size_t>(end);
    }
    bytes.insert(bytes.end(), moved.begin(), moved.end());

    entENTITY* target = StartEntity("entity", "farmhouse_2");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(LoadSavedState(*target, bytes), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(target->GetCounter("eggs"), 14);
    EXPECT_EQ(target->GetCounter("cows"), -3);
    EXPECT_EQ(target->GetCounters().Count(), 2);
    // A counter that was never set reads as 0.
    EXPECT_EQ(target->GetCounter("pigs"), 0);
}

TEST_F(EntityTest, ATruncatedStateIsNeverReadPastItsEnd)
{
    entENTITY* source = StartEntity("entity", "cut");
    ASSERT_NE(source, nullptr);
    source->Hide();
    // Names of different length and several kinds of chunk put the cuts at many different places:
    // in a header, in a name, in a value and between two chunks.
    source->SetCounter("a_counter_with_a_long_name", 7);
    source->SetCounter("b", 8);
    source->SetLockCount(3);
    const std::vector<uint8_t> saved = SavedState(*source);

    // Every shorter prefix: the reader stops inside the bytes (ASan checks
    // that it never touches the byte after them) and keeps what it read in
    // whole chunks.
    for (size_t length = 0; length < saved.size(); ++length) {
        SCOPED_TRACE(length);
        // This entity is not started and has no instance, so a hidden chunk must load without one.
        // Its lock count begins at 0 and becomes 3 only if the lock chunk was read whole, so any
        // other number would be a half-read value.
        entENTITY target;
        std::vector<uint8_t> cut(saved.begin(), saved.begin() + static_cast<ptrdiff_t>(length));
        fioFILE_MEM file;
        // The bytes go into a block of exactly their length, so that a read one past the end
        // leaves the allocation. For length 0 one byte is allocated and the copy is left out.
        uint8_t* heap = static_cast<uint8_t*>(dsMalloc(length ? length : 1));
        if (length)
            std::memcpy(heap, cut.data(), length);
        ASSERT_TRUE(file.OpenBuffer(heap, static_cast<int32_t>(length), fioFLAG_READ));
        target.LoadState(&file);
        EXPECT_LE(target.GetCounters().Count(), 2);
        EXPECT_TRUE(target.GetLockCount() == 0 || target.GetLockCount() == 3);
        file.Close();
        // The file only reads from the buffer and the test still owns it, so it is freed here,
        // after Close.
        dsFree(heap);
    }
}

}   // namespace
