// The object side of the buffer manager's rebuild: every tree released by
// the render driver and its prepared bits cleared.

#include "engine/draw/obj_vbuf_release.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/draw/rend_driver.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/video/vid_vbuf_mng.h"

namespace {

// Builds four separate object trees and checks which of them a scene release visits, in what
// order, and which state bits each node keeps. A recording driver logs node names, so the whole
// walk compares as one list. One test calls the release directly with an array of registered
// trees; the other reaches it through the function pointer installed for the buffer manager. The
// fixture sets the same bits on all nodes first, so a skipped node shows up with its old value.
class VbufReleaseDriver : public rendDRIVER {
public:
    void ReleaseObjectBuffers(m3dOBJECT* o) override { log.push_back(o->name ? o->name : ""); }
    std::vector<std::string> log;
};

m3dOBJECT* VbufNode(const char* name, m3dOBJECT* parent = nullptr)
{
    m3dOBJECT* o = new m3dOBJECT();
    o->SetName(name);
    if (parent)
        parent->AddChild(o);
    return o;
}

void VbufSetState(m3dOBJECT* root, uint16_t bits)
{
    root->stateFlags = bits;
    // Next runs before Current is tested, so the loop starts at the first descendant; the root has
    // to be written on its own above.
    for (m3dOBJECT_ITER it(root); it.Next(), it.Current();)
        it.Current()->stateFlags = bits;
}

// A scene with a root "level" (child "floor"), a template "crate" (child
// "lid") with one instance renamed "crate#1", and a registered tree
// "extra" (child "part"); every node has state bits 0x7FF.
class VbufReleaseScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_level = VbufNode("level");
        VbufNode("floor", m_level);
        m_scene.staticRoot = m_level;
        m_crate = VbufNode("crate");
        VbufNode("lid", m_crate);
        m3dOBJECT::Renumber(m_crate, 0);
        objTEMPLATE* tpl = m_scene.AllocTemplate();
        tpl->SetName("crate");
        tpl->root = m_crate;
        m_instance = m_scene.CreateInstance(tpl, nullptr);
        ASSERT_NE(m_instance, nullptr);
        m_instance->GetRootObject()->SetName("crate#1");
        m_extra = VbufNode("extra");
        VbufNode("part", m_extra);
        for (m3dOBJECT* root : Roots())
            VbufSetState(root, 0x7FF);
    }
    void TearDown() override
    {
        // The scene is a fixture member and outlives this function, so it lets go of the level
        // tree before that tree is deleted.
        m_scene.staticRoot = nullptr;
        m3dOBJECT::DeleteTree(m_level);
        m3dOBJECT::DeleteTree(m_crate);
        m3dOBJECT::DeleteTree(m_extra);
    }
    std::vector<m3dOBJECT*> Roots() const { return {m_level, m_crate, m_instance->GetRootObject(), m_extra}; }
    // Every node's state bits, root by root in pre-order.
    std::vector<uint16_t> States() const
    {
        std::vector<uint16_t> states;
        for (m3dOBJECT* root : Roots()) {
            states.push_back(root->stateFlags);
            for (m3dOBJECT_ITER it(root); it.Next(), it.Current();)
                states.push_back(it.Current()->stateFlags);
        }
        return states;
    }

    objSCENE m_scene;
    m3dOBJECT* m_level = nullptr;
    m3dOBJECT* m_crate = nullptr;
    m3dOBJECT* m_extra = nullptr;
    objINSTANCE* m_instance = nullptr;
};

TEST_F(VbufReleaseScene, RegisteredThenInstancesTemplatesAndTheRootLoseTheirPreparedBits)
{
    VbufReleaseDriver driver;
    m3dOBJECT* registered[2] = {m_extra, nullptr};
    // The count of 2 includes the null slot, which has to be passed over without a log entry.
    objReleaseSceneTrees(&driver, &m_scene, registered, 2);
    const std::vector<std::string> expected = {"extra", "part", "crate#1", "lid", "crate", "lid", "level", "floor"};
    EXPECT_EQ(driver.log, expected);
    // Eight values are four roots with one child each. Clearing 0x700 from 0x7FF leaves 0x0FF, so
    // the lower eight bits must survive.
    EXPECT_EQ(States(), std::vector<uint16_t>(8, 0x0FF));
}

TEST_F(VbufReleaseScene, TheInstalledHookIsWhatTheBufferManagerCalls)
{
    VbufReleaseDriver driver;
    objInstallSceneTreeRelease(&driver);
    vidRELEASE_SCENE_TREES hook = vidGetReleaseSceneTrees();
    ASSERT_NE(hook, nullptr);
    hook(&m_scene, nullptr, 0);
    // The hook is process-wide and the driver is a local, so it is uninstalled before the driver
    // goes out of scope.
    objInstallSceneTreeRelease(nullptr);
    EXPECT_EQ(vidGetReleaseSceneTrees(), nullptr);
    // Without registered trees three remain (instance, template, level) with two nodes each, which
    // gives six entries; "extra" keeps its bits.
    EXPECT_EQ(driver.log.size(), 6u);
    EXPECT_EQ(m_extra->stateFlags, 0x7FF);
    EXPECT_EQ(m_level->stateFlags, 0x0FF);
}

}   // namespace
