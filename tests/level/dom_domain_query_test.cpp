/*
 * Checks the queries that find domain objects in a node tree, sort visible objects, test instances
 * against a volume and size index lists. The fixture builds small trees from property texts and
 * owns their nodes, while the tests work with raw pointers into them. A query result is compared
 * with expected values, and output arguments are preset or reused so that an untouched or stale
 * one shows. The test that installs a scene must also withdraw it, because the scene is a local
 * variable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/level/dom_domain_query.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"

namespace {

class DomainQueryTest : public ::testing::Test {
protected:
    // A node with that property text, the last child of parent (null: none).
    m3dOBJECT* Node(const char* properties, m3dOBJECT* parent = nullptr)
    {
        // Growth of the vector moves the unique_ptrs, not the nodes, so pointers handed out
        // earlier stay valid until TearDown. A parent must exist before its child, which makes
        // creation order the reverse of a safe unlink order.
        m_nodes.push_back(std::make_unique<m3dOBJECT>());
        m3dOBJECT* node = m_nodes.back().get();
        node->properties = dsSTRING(properties);
        if (parent)
            m3dOBJECT::LinkToParent(node, parent);
        return node;
    }
    void TearDown() override
    {
        // Children first, so that no node is freed while linked.
        for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it)
            (*it)->Unlink();
        m_nodes.clear();
    }
    // "vis" appears twice with different values, so a lookup that took the last match would give
    // "3" instead of "2".
    static dsVECTOR<domDOMAIN_TYPE> Types()
    {
        dsVECTOR<domDOMAIN_TYPE> types;
        types.Push(domDOMAIN_TYPE{dsSTRING("trigger"), dsSTRING("1")});
        types.Push(domDOMAIN_TYPE{dsSTRING("vis"), dsSTRING("2")});
        types.Push(domDOMAIN_TYPE{dsSTRING("vis"), dsSTRING("3")});
        return types;
    }

    std::vector<std::unique_ptr<m3dOBJECT>> m_nodes;
};

TEST_F(DomainQueryTest, ADomainBlockMarksTheObjectAndEverythingBelowIt)
{
    m3dOBJECT* root = Node("");
    m3dOBJECT* domain = Node("domain\ntype\nvis\n\n", root);
    m3dOBJECT* inner = Node("other\nkey\nvalue\n\n", domain);
    m3dOBJECT* deeper = Node("", inner);
    // Shares its first six letters with "domain", so a prefix comparison would wrongly mark it.
    m3dOBJECT* sibling = Node("domainx\ntype\nvis\n\n", root);
    struct CASE {
        const m3dOBJECT* object;
        bool expected;
    };
    for (const CASE& c : {CASE{root, false}, CASE{domain, true}, CASE{inner, true}, CASE{deeper, true},
                          CASE{sibling, false}, CASE{nullptr, false}})
        EXPECT_EQ(domHasDomainBlock(c.object), c.expected) << (c.object ? c.object->properties.CStr() : "null");
}

// The lookup reports two things separately: the return value says whether the object counts as a
// domain, and the output gets the value of the matching type.
TEST_F(DomainQueryTest, TheTypeIsTheFirstMatchAndANestedDomainIsNeverADomain)
{
    const dsVECTOR<domDOMAIN_TYPE> types = Types();
    m3dOBJECT* root = Node("");
    m3dOBJECT* outer = Node("domain\ntype\ntrigger\n\n", root);
    // The empty node in between puts the outer domain two levels up, so checking the direct parent
    // alone would not be enough.
    m3dOBJECT* nested = Node("domain\ntype\nvis\n\n", Node("", outer));
    m3dOBJECT* unknown = Node("domain\ntype\nwater\n\n", root);
    m3dOBJECT* plain = Node("lod\nn\n1\n\n", root);

    dsSTRING value("unset");
    EXPECT_TRUE(domGetDomainType(types, outer, value));
    EXPECT_STREQ(value.CStr(), "1");

    // Below another domain: false, yet the value (the first "vis") is stored.
    value = "unset";
    EXPECT_FALSE(domGetDomainType(types, nested, value));
    EXPECT_STREQ(value.CStr(), "2");

    // An unlisted type, a node with no domain block and null must each leave the output as it was.
    for (const m3dOBJECT* none : {unknown, plain, static_cast<m3dOBJECT*>(nullptr)}) {
        value = "unset";
        EXPECT_FALSE(domGetDomainType(types, none, value));
        EXPECT_STREQ(value.CStr(), "unset");
    }
}

}   // namespace

namespace {
struct ACCEPT_ALL : objNODE_FILTER {
    bool Accept(const m3dOBJECT*) const override { return true; }
};
struct ACCEPT_NAMED : objNODE_FILTER {
    bool Accept(const m3dOBJECT* node) const override { return node->name != nullptr; }
};
// A box volume around a point, half size 0.05.
struct NEAR_POINT : domPOINT_VOLUME {
    explicit NEAR_POINT(m3dV at) : point(at) {}
    bool ContainsPoint(const m3dV& p) const override
    {
        return std::fabs(p.x - point.x) < 0.05f && std::fabs(p.y - point.y) < 0.05f && std::fabs(p.z - point.z) < 0.05f;
    }
    m3dV point;
};
}   // namespace

// Domain objects and their children are never listed, whatever the filter.
TEST_F(DomainQueryTest, VisibleObjectsLeaveDomainsOut)
{
    objSCENE scene;
    m3dOBJECT* wall = Node("");
    m3dOBJECT* domain = Node("domain\ntype\nvis\n");
    m3dOBJECT* inside = Node("", domain);
    m3dOBJECT* rock = Node("rock\n");
    rock->SetName("rock");
    for (m3dOBJECT* node : {wall, domain, inside, rock})
        scene.staticObjects.Push(node);
    objSetScene(&scene);
    dsVECTOR<uint16_t> indices;
    // Results are positions in staticObjects: wall 0, domain 1, inside 2, rock 3. Dropping the
    // domain and its child leaves 0 and 3.
    domCollectVisObjects(ACCEPT_ALL(), indices);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), (std::vector<uint16_t>{0, 3}));
    // The same vector is passed again and must be refilled, not appended to; otherwise it would
    // hold 0, 3, 3.
    domCollectVisObjects(ACCEPT_NAMED(), indices);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), std::vector<uint16_t>{3});
    // The nodes belong to the fixture, which frees them later. With no scene set, the query must
    // still empty the list, which holds 3 from the call before.
    scene.staticObjects.Clear();
    objSetScene(nullptr);
    domCollectVisObjects(ACCEPT_ALL(), indices);
    EXPECT_EQ(indices.Count(), 0);
}

// A plain instance is tested 0.1 above its position; one flagged to be
// tested at its position, at its position.
TEST_F(DomainQueryTest, APlainInstanceIsTestedJustAboveItsPosition)
{
    objSCENE scene;
    objINSTANCE* instance = scene.CreateInstance(nullptr, nullptr);
    ASSERT_NE(instance, nullptr);
    m3dMATR placed;
    placed.SetIdentity();
    placed.SetTranslation(4.0f, 2.0f, -1.0f);
    instance->SetMatrix(placed);
    const m3dV point = domInstanceReferencePoint(*instance);
    EXPECT_NEAR(point.x, 4.0f, 1e-5f);
    EXPECT_NEAR(point.y, 2.1f, 1e-5f);
    EXPECT_NEAR(point.z, -1.0f, 1e-5f);
    EXPECT_TRUE(domTestInstance(instance, NEAR_POINT(m3dV{4.0f, 2.1f, -1.0f})));
    // The unraised position is 0.1 below the tested point, outside the 0.05 box, so this must
    // fail.
    EXPECT_FALSE(domTestInstance(instance, NEAR_POINT(m3dV{4.0f, 2.0f, -1.0f})));
    EXPECT_FALSE(domTestInstance(nullptr, NEAR_POINT(m3dV{4.0f, 2.1f, -1.0f})));

    // The matrix is unchanged; the flag alone brings y from 2.1 back to 2.0.
    instance->SetFlags2On(0x400);
    EXPECT_NEAR(domInstanceReferencePoint(*instance).y, 2.0f, 1e-5f);
}

TEST(DomainIndexLists, BothListsTakeTheCount)
{
    dsVECTOR<domVIS_INDEX_LIST> first;
    dsVECTOR<domVIS_INDEX_LIST> second;
    first.Resize(5);
    first[0].indices.Push(7);
    first[4].indices.Push(9);
    // One list shrinks from 5 to 2 and keeps the index in entry 0, while the other grows from 0 to
    // 2 with empty entries.
    domResizeIndexLists(2, first, second);
    ASSERT_EQ(first.Count(), 2);
    ASSERT_EQ(second.Count(), 2);
    EXPECT_EQ(first[0].indices.Count(), 1);
    EXPECT_EQ(second[1].indices.Count(), 0);
    // A negative count is treated as zero and empties both lists.
    domResizeIndexLists(-3, first, second);
    EXPECT_EQ(first.Count(), 0);
    EXPECT_EQ(second.Count(), 0);
}
