// An instance's named collision items: read from "cdt_items" with their
// objects, removable flags, parts and links; lookups without interning; a
// link to nothing known or to itself links nothing; the part switches.
#include "engine/obj/obj_cdt_items.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace {

// A failed parse is reported together with its text, and the section is still returned, since a
// function with a result can't use ASSERT.
psSECTION CdtItemsParse(const std::string& text)
{
    psPARSER parser;
    psSECTION section;
    EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), section)) << text;
    return section;
}

// An instance whose tree is a root with "arm" (node 1) and "leg" (node 2).
class ObjCdtItems : public ::testing::Test {
protected:
    // Each test starts with no "cdt_items" section, so a test that wants items has to call
    // SetParams before BuildCollisionItems.
    void SetUp() override
    {
        m3dOBJECT* root = m3dOBJECT::Create();
        for (const char* part : {"arm", "leg"}) {
            m3dOBJECT* node = m3dOBJECT::Create();
            node->SetName(part);
            root->AddChild(node);
        }
        // Numbering from 0 gives root 0, "arm" 1 and "leg" 2; the expected objectIndex values
        // below depend on this order of the children.
        m3dOBJECT::Renumber(root, 0);
        m_instance.AdoptTree(root);
        m_instance.BuildObjectTable(false);
    }
    objINSTANCE m_instance;
};

TEST_F(ObjCdtItems, ItemsReadTheirObjectsPartsAndLinks)
{
    // "hand" links to "upper", which stands after it, so links can only be resolved once all items
    // are known. "bad" is a value and not a section, and makes no item.
    m_instance.SetParams(CdtItemsParse("cdt_items {\n"
                                       " hand { object = \"arm\"; link = \"upper\" }\n"
                                       " upper { object = \"arm\"; removable = true; part = 7 }\n"
                                       " self { object = \"leg\"; link = \"self\" }\n"
                                       " lost { object = \"no_such_node\"; link = \"no_such_item_xyz\" }\n"
                                       " palm { object = \"leg\" }\n"
                                       " bad = 3\n}\n"));
    cdtINSTANCE_ITEMS* items = m_instance.BuildCollisionItems();
    ASSERT_NE(items, nullptr);
    // A second call gives the same list back instead of building another.
    EXPECT_EQ(m_instance.BuildCollisionItems(), items);
    // An item that names no part takes its own position: "self" is item 2 and has part 2, while
    // "upper" keeps the 7 it states. An unknown object gives index -1, but the item stays in the
    // list.
    const struct {
        const char* name;
        int16_t object;
        bool removable;
        int32_t part;
        int32_t next;
    } expected[] = {
        {"hand", 1, false, 0, 1},   {"upper", 1, true, 7, -1}, {"self", 2, false, 2, -1},
        {"lost", -1, false, 3, -1}, {"palm", 2, false, 4, -1},
    };
    ASSERT_EQ(items->Count(), 5);
    for (int32_t i = 0; i < items->Count(); ++i) {
        const cdtINSTANCE_ITEM_DESC* desc = items->GetDesc(i);
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(desc->name, dsSTRID(expected[i].name)) << i;
        EXPECT_EQ(desc->objectIndex, expected[i].object) << i;
        EXPECT_EQ(desc->removable, expected[i].removable) << i;
        EXPECT_EQ(desc->partIndex, expected[i].part) << i;
        EXPECT_EQ(items->GetNext(i), expected[i].next) << i;
    }
    EXPECT_EQ(items->GetDesc(6), nullptr);
    EXPECT_EQ(items->GetNext(-1), -1);
    // Both items of a name, in order; unknown and empty names none.
    items->Add(cdtINSTANCE_ITEM_DESC{dsSTRID("hand"), 2, false, 9});
    // The added "hand" is item 5, behind the five that were read, so Collect gives 0 and then 5.
    dsVECTOR<int32_t> found;
    items->Collect("hand", found);
    ASSERT_EQ(found.Count(), 2);
    EXPECT_EQ(found[0], 0);
    EXPECT_EQ(found[1], 5);
    found.Clear();
    items->Collect("a capsule name no id was made for", found);
    items->Collect("", found);
    items->Collect(nullptr, found);
    EXPECT_TRUE(found.IsEmpty());
}

TEST_F(ObjCdtItems, NoSectionGivesNoItemsAndLinksAreChecked)
{
    EXPECT_EQ(m_instance.BuildCollisionItems(), nullptr);
    m_instance.SetParams(CdtItemsParse("cdt_items {\n}\n"));
    EXPECT_EQ(m_instance.BuildCollisionItems(), nullptr);

    cdtINSTANCE_ITEMS items;
    const int32_t a = items.Add(cdtINSTANCE_ITEM_DESC{dsSTRID("a"), 1, true, 0});
    const int32_t b = items.Add(cdtINSTANCE_ITEM_DESC{dsSTRID("b"), 2, false, 1});
    EXPECT_FALSE(items.Link(a, a));
    // With two items the indices are 0 and 1, so 2 is the first one out of range.
    EXPECT_FALSE(items.Link(a, 2));
    EXPECT_FALSE(items.Link(5, b));
    EXPECT_TRUE(items.Link(a, b));
    // Only a link from an item to itself is refused; a ring of two is accepted. Code that follows
    // GetNext until -1 would therefore not end on a and b.
    EXPECT_TRUE(items.Link(b, a));
    EXPECT_EQ(items.GetNext(items.GetNext(a)), a);
    // Linking to -1 succeeds and removes the link.
    EXPECT_TRUE(items.Link(a, -1));
    EXPECT_EQ(items.GetNext(a), -1);
    // Part switches.
    EXPECT_FALSE(items.AnyPartOff());
    items.SetPartOff(3);
    // Switching part 3 off twice needs only one RestoreParts, and the -1 after it leaves part 0
    // on.
    items.SetPartOff(3);
    items.SetPartOff(-1);
    EXPECT_TRUE(items.IsPartOff(3));
    EXPECT_FALSE(items.IsPartOff(0));
    items.RestoreParts();
    EXPECT_FALSE(items.AnyPartOff());
}

}   // namespace
