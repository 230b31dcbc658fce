#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/level/dom_domain_query.h"
#include "engine/obj/m3d_object.h"

namespace {

class DomainQueryTest : public ::testing::Test {
protected:
    // A node with that property text, the last child of parent (null: none).
    m3dOBJECT* Node(const char* properties, m3dOBJECT* parent = nullptr)
    {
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
    m3dOBJECT* sibling = Node("domainx\ntype\nvis\n\n", root);
    struct CASE {
        const m3dOBJECT* object;
        bool expected;
    };
    for (const CASE& c : {CASE{root, false}, CASE{domain, true}, CASE{inner, true}, CASE{deeper, true},
                          CASE{sibling, false}, CASE{nullptr, false}})
        EXPECT_EQ(domHasDomainBlock(c.object), c.expected) << (c.object ? c.object->properties.CStr() : "null");
}

TEST_F(DomainQueryTest, TheTypeIsTheFirstMatchAndANestedDomainIsNeverADomain)
{
    const dsVECTOR<domDOMAIN_TYPE> types = Types();
    m3dOBJECT* root = Node("");
    m3dOBJECT* outer = Node("domain\ntype\ntrigger\n\n", root);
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

    for (const m3dOBJECT* none : {unknown, plain, static_cast<m3dOBJECT*>(nullptr)}) {
        value = "unset";
        EXPECT_FALSE(domGetDomainType(types, none, value));
        EXPECT_STREQ(value.CStr(), "unset");
    }
}

}   // namespace
