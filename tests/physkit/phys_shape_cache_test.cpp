// Template collision shapes through a template file: the shapes' cache
// records written with the template and read back build their bodies from
// the cache, answering as the built ones; a template saved again without
// shapes keeps its records.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/col/cdt_result.h"
#include "engine/colgeom/cdt_mesh.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_shape_kit.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tpl_shape.h"
#include "engine/physkit/phys_system.h"
#include "engine/ps/ps_loader.h"
#include "tests/obj/obj_load_files.h"
#include "tests/physkit/phys_mesh_fixture.h"

namespace {

objtest::BYTES Saved(objTEMPLATE& tpl)
{
    fioFILE_MEM out;
    EXPECT_TRUE(out.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS));
    objSetLoadFile(&out, false);
    EXPECT_EQ(tpl.Save(false), 1);
    objSetLoadFile(nullptr, false);
    out.Close();
    return objtest::BYTES(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

TEST(TemplateShapeCacheFile, RecordsReadBackBuildWithoutARebuild)
{
    physSYSTEM system;
    objTEMPLATE source;
    source.SetName("plate");
    m3dOBJECT* plate = m3dOBJECT::Create();
    plate->SetName("plate");
    phystest::FillGrid(*plate, 8, phystest::PLAIN16);
    source.AdoptRoot(plate);
    psLOADER loader;
    source.script = loader.ParseText(dsSTRING("ANIM_PROP = { isExactCDT = 1 }\n"), "params", "", "mem");
    source.BuildCollisionShapes(true);
    ASSERT_EQ(source.shapes.Count(), 1);
    EXPECT_FALSE(source.shapes[0]->fromCache);

    // Saving stores the geometry in another vertex and face order, for
    // which the tree made before the save does not hold: the first reader
    // rebuilds, and the records it saves fit from then on.
    const objtest::BYTES original = Saved(source);
    objTEMPLATE rebuilt;
    ASSERT_EQ(objtest::LoadTemplate(original, rebuilt), 1);
    rebuilt.BuildCollisionShapes(true);
    ASSERT_EQ(rebuilt.shapes.Count(), 1);
    EXPECT_FALSE(rebuilt.shapes[0]->fromCache);
    const objtest::BYTES bytes = Saved(rebuilt);
    objTEMPLATE copy;
    ASSERT_EQ(objtest::LoadTemplate(bytes, copy), 1);
    ASSERT_EQ(copy.collisionMeshes.Count(), 1);
    EXPECT_FALSE(copy.collisionMeshes[0]->bytes.IsEmpty());
    copy.BuildCollisionShapes(true);
    ASSERT_EQ(copy.shapes.Count(), 1);
    EXPECT_TRUE(copy.shapes[0]->fromCache);
    for (float x = 0.05f; x < 8.0f; x += 0.9f) {
        SCOPED_TRACE(x);
        cdtRESULT a, b;
        const m3dV from{x, 3.0f, 7.9f - x}, to{x, -3.0f, 7.9f - x};
        physCOLLISION_BODY* built = rebuilt.shapes[0]->body;
        physCOLLISION_BODY* cached = copy.shapes[0]->body;
        ASSERT_TRUE(built->RayCast(rebuilt.shapes[0]->source, from, to, nullptr, &a));
        ASSERT_TRUE(cached->RayCast(copy.shapes[0]->source, from, to, nullptr, &b));
        EXPECT_EQ(a.face, b.face);
        EXPECT_EQ(a.dist, b.dist);
    }

    // Read and saved again without building: the records stay as they were.
    objTEMPLATE unbuilt;
    ASSERT_EQ(objtest::LoadTemplate(bytes, unbuilt), 1);
    const objtest::BYTES again = Saved(unbuilt);
    objTEMPLATE reread;
    ASSERT_EQ(objtest::LoadTemplate(again, reread), 1);
    ASSERT_EQ(reread.collisionMeshes.Count(), 1);
    const cdtMESH& first = *copy.collisionMeshes[0];
    const cdtMESH& second = *reread.collisionMeshes[0];
    EXPECT_EQ(first.nodeIndex, second.nodeIndex);
    EXPECT_EQ(0, std::memcmp(first.vertexSum, second.vertexSum, sizeof first.vertexSum));
    ASSERT_EQ(first.bytes.Count(), second.bytes.Count());
    EXPECT_EQ(0, std::memcmp(first.bytes.Data(), second.bytes.Data(), size_t(first.bytes.Count())));
}

TEST(TemplateShapeCacheFile, WorldCreationBuildsAndTeardownReleases)
{
    physSYSTEM system;
    objTEMPLATE tpl;
    m3dOBJECT* plate = m3dOBJECT::Create();
    phystest::FillGrid(*plate, 2, phystest::PLAIN16);
    tpl.AdoptRoot(plate);
    psLOADER loader;
    tpl.script = loader.ParseText(dsSTRING("ANIM_PROP = { isExactCDT = 1 }\n"), "params", "", "mem");
    tpl.RegisterCollisionShapes();
    EXPECT_TRUE(tpl.shapes.IsEmpty());
    system.OnWorldCreated();
    EXPECT_EQ(tpl.shapes.Count(), 1);
    system.OnWorldDestroyed();
    EXPECT_TRUE(tpl.shapes.IsEmpty());
    EXPECT_TRUE(cdtIsTemplateRegistered(&tpl));
    EXPECT_EQ(system.GetFlags(), 0);
}

}   // namespace
