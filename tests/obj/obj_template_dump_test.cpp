/*
 * Compares the text that a template's info dump prints, and the template-space matrices, with what
 * small hand-built templates should give. Each dump runs with a print sink installed that gathers
 * the text in a global string, which the tests then search for whole lines. The dump is not
 * read-only: it also works out anew which objects count as bones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "engine/os/dbg_debug.h"
#include "tests/obj/obj_flat_template.h"

namespace {

// The sink takes nothing but the text, so a global is where it can leave it. Pieces are appended,
// as one dump may arrive in several calls.
std::string gDumped;

void DumpSink(const char* text) { gDumped += text; }

// A template of `count` plain objects indexed 0 .. count - 1 under the first.
struct DUMP_TEMPLATE : objtest::FLAT_TEMPLATE {
    explicit DUMP_TEMPLATE(int32_t count) : FLAT_TEMPLATE(count) { tpl.name = "shed"; }

    // The dump's text.
    std::string Dump()
    {
        // Some tests dump twice, and the second text must not start with the first.
        gDumped.clear();
        dbgSetPrintSink(DumpSink);
        tpl.DumpInfo();
        // Removes the sink again, so that later prints do not end up in the string.
        dbgSetPrintSink(nullptr);
        return gDumped;
    }
};

// Parts whose compound indices are `compounds`.
void DumpParts(m3dOBJECT& node, const std::vector<int16_t>& compounds)
{
    // Geometry that a test has already set up is kept, as parts are added to it and do not replace
    // it.
    if (!node.geom)
        node.CreateGeometry();
    m3dGEOM_PARTS* parts = node.NewParts();
    parts->Resize(int32_t(compounds.size()));
    for (size_t i = 0; i < compounds.size(); ++i)
        parts->items[i]->index = compounds[i];
}

}   // namespace

TEST(ObjTemplateDump, ObjectLinesLodAndCompressionNotes)
{
    DUMP_TEMPLATE t(4);
    m3dOBJECT& door = *t.objects[3];
    door.SetName("door");
    // The face count decides whether a line says NOGEOM, not the presence of geometry: in the next
    // test 'leg' has geometry but no faces and is marked.
    door.faceCount = 2;
    door.properties = "lod\nn\n1\n";
    door.CreateGeometry();
    door.geom->desc->format = 0x41;
    // The first number is the index of the object, door's 3; the other two come out as "LOD 2
    // last".
    t.tpl.lodList.Push(objLOD_ITEM{3, 2, 1});
    const std::string dump = t.Dump();
    // Position 0 means that the dump begins with this header, not just that it contains it.
    EXPECT_EQ(dump.find("-------------- TPL INFO --------------\nTemplate: shed\n"), 0u);
    EXPECT_NE(dump.find("\t// LOD 2 last\n\t// COMPR_VERT COMPR_FACE\n\tOBJ: [  3] 'door' (aff: lod|n=1)\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("\tOBJ *NOGEOM*: [  1] '' (aff: )\n"), std::string::npos) << dump;
}

TEST(ObjTemplateDump, CompoundSkinsListTheirBonesAndMismatches)
{
    // 2 is a compound skin naming bones 1 and 3; bone 1 has a part in
    // compound 2, bone 3 only parts in compounds 5 and 7.
    DUMP_TEMPLATE t(4);
    m3dOBJECT& skin = *t.objects[2];
    skin.SetName("body");
    skin.flags |= m3dOBJ_SKIN_ALT;
    skin.CreateGeometry();
    ASSERT_TRUE(skin.ResizePositions(2));
    ASSERT_TRUE(skin.ResizeSkinStreams(2));
    for (int32_t s = 0; s < 4; ++s) {
        // Four influences on one bone must give one line, so the skin lists two bones: entry 0 is
        // object 1 and entry 1 is object 3.
        skin.SetBoneIndex(0, s, 1);
        skin.SetBoneIndex(1, s, 3);
    }
    t.objects[1]->SetName("arm");
    t.objects[1]->faceCount = 4;
    DumpParts(*t.objects[1], {2});
    t.objects[3]->SetName("leg");
    DumpParts(*t.objects[3], {5, 7});
    t.objects[0]->flags |= m3dOBJ_BONE;   // a stale mark: nobody names object 0

    const std::string dump = t.Dump();
    // The mismatch note compares the skin's index, 2, with the compounds of each bone's parts.
    // 'arm' has a part in 2 and gets no note; 'leg' has only 5 and 7, so both are printed.
    EXPECT_NE(dump.find("\tSC: 'body'\n\t\tID: 2\n\t\tAffixes: \n"
                        "\t\t[ 0]    1 'arm'\t\n"
                        "\t\t[ 1]    3 'leg'\tNOGEOM \n\t\t\tSCID MISMATCH! 5 7 \n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("\tBone: [  1] 'arm' (aff: )\n"), std::string::npos) << dump;
    EXPECT_FALSE(t.objects[0]->flags & m3dOBJ_BONE);   // recomputed
    EXPECT_TRUE(t.objects[3]->flags & m3dOBJ_BONE);

    // A bone whose parts went into compounds prints its parts' compounds.
    t.objects[1]->flags |= m3dOBJ_PARTS_IN_COMPOUNDS;
    t.objects[1]->flags64[1] |= 0x400000;
    const std::string again = t.Dump();
    EXPECT_NE(again.find("\tSC Bone: 'arm'\n\t\tID: 1\n\t\tAffixes: \n\t\tEXCL_RND\n\t\tSCID[0] = 2\n"),
              std::string::npos)
        << again;
}

TEST(ObjTemplateDump, ExactCollisionNotesComeFromThePhysicsTest)
{
    DUMP_TEMPLATE t(2);
    t.objects[1]->faceCount = 1;
    objSetExactCollisionTest([](const objTEMPLATE&, const m3dOBJECT* object, const m3dMATR* matrix) {
        // Object 1 passes only if a matrix comes with it, so its note also proves that the dump
        // hands one over.
        return !object || (object->nodeIndex == 1 && matrix);
    });
    const std::string dump = t.Dump();
    // The test function is a global hook and is taken out before the checks, so it does not reach
    // other tests.
    objSetExactCollisionTest(nullptr);
    EXPECT_NE(dump.find("\t// CDT\n\tOBJ: [  1]"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("// CDT\n\tOBJ *NOGEOM*: [  0]"), std::string::npos) << dump;
}

TEST(ObjTemplateDump, TemplateSpaceMatricesChainLocalsButNotSkins)
{
    DUMP_TEMPLATE t(3);
    t.objects[0]->AllocLocalMatrix().SetTranslation(1.0f, 0.0f, 0.0f);
    t.objects[1]->AllocLocalMatrix().SetTranslation(0.0f, 2.0f, 0.0f);
    t.objects[2]->AllocLocalMatrix().SetTranslation(0.0f, 0.0f, 3.0f);
    t.objects[2]->flags |= m3dOBJ_SKIN;
    dsVECTOR<m3dMATR> matrices;
    t.tpl.ComputeTemplateMatrices(matrices);
    ASSERT_EQ(matrices.Count(), 3);
    // Object 1 hangs under object 0, so its matrix joins both locals: (1, 0, 0) and (0, 2, 0) give
    // (1, 2, 0).
    EXPECT_EQ(matrices[1].m[3][0], 1.0f);
    EXPECT_EQ(matrices[1].m[3][1], 2.0f);
    // Neither its own 3 along z nor its parent's translation may show.
    EXPECT_EQ(matrices[2].m[3][2], 0.0f);   // a skin: the identity
}
