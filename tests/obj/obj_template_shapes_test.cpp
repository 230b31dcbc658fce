// Which templates and objects get exact collision shapes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/colgeom/cdt_mesh.h"
#include "engine/fio/fio_dir_cache.h"
#include "engine/fio/fio_system.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "tests/support/data_runtime.h"

namespace {

// The loader lives only for this call, so the returned section has to stay usable without it; the
// eligibility test stores it in a template after the loader is gone.
psSECTION ShSection(const char* text)
{
    psLOADER loader;
    return loader.ParseText(dsSTRING(text), "params", "", "mem");
}

// Sets only a face count and makes no geometry, so the shape checks are driven by faceCount and
// not by real triangles. With a null parent the node stays a root, which the tests hand to
// AdoptRoot.
m3dOBJECT* ShNode(m3dOBJECT* parent, const char* name, int32_t faces, const char* properties = "")
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->SetName(name);
    o->faceCount = faces;
    o->properties = properties;
    if (parent)
        parent->AddChild(o);
    return o;
}

TEST(TemplateShapesTest, EligibilityOfTemplates)
{
    struct CASE {
        const char* name;
        const char* section;
        const char* properties;
        bool cached;
        bool blob;
        uint32_t flags;
        bool expected;
    };
    // The rows pin which rule wins: a cached record outranks cdt_off_all, that property outranks
    // isExactCDT, cdt_on_none outranks a blob, and objTPL_NO_SHAPES refuses even a cached record
    // together with isExactCDT.
    const CASE cases[] = {
        {"nothing says so", "other = 1\n", "", false, false, 0, false},
        {"isExactCDT", "ANIM_PROP = { isExactCDT = 1 }\n", "", false, false, 0, true},
        {"isExactCDT outside ANIM_PROP", "isExactCDT = 1\n", "", false, false, 0, false},
        {"cached records alone", "", "", true, false, 0, true},
        {"physics blob", "", "", false, true, 0, true},
        {"cdt_off_all refuses", "ANIM_PROP = { isExactCDT = 1 }\n", "cdt_off_all\n\n", false, false, 0, false},
        {"cdt_on_none refuses a blob", "", "cdt_on_none\n\n", false, true, 0, false},
        {"cached wins over cdt_off_all", "", "cdt_off_all\n\n", true, false, 0, true},
        {"no-shapes flag", "ANIM_PROP = { isExactCDT = 1 }\n", "", true, false, objTPL_NO_SHAPES, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        objTEMPLATE tpl;
        tpl.AdoptRoot(ShNode(nullptr, "root", 2));
        if (*c.section)
            tpl.script = ShSection(c.section);
        tpl.propertyText = c.properties;
        // An empty mesh is enough, since the presence of a record decides and not what it holds.
        if (c.cached)
            tpl.collisionMeshes.Push(new cdtMESH);
        if (c.blob) {
            tpl.blobList = new objTPL_BLOB_LIST;
            // The entry's name decides; a single byte that is no physics data still makes the
            // template eligible.
            tpl.blobList->AddCopy("hkxData", "x", 1);
        }
        tpl.flags |= c.flags;
        EXPECT_EQ(tpl.NeedsCollisionShapes(), c.expected);
        // With no object and no matrix the free function gives the answer for the template alone,
        // so it must agree with the method.
        EXPECT_EQ(objTemplateShapesTest(tpl, nullptr, nullptr), c.expected);
        tpl.FreeCollisionMeshes();
    }
}

TEST(TemplateShapesTest, ObjectScalesAreAxisRowLengths)
{
    objTEMPLATE tpl;
    m3dOBJECT* root = ShNode(nullptr, "root", 2);
    tpl.AdoptRoot(root);
    tpl.collisionMeshes.Push(new cdtMESH);
    // Checked first because an ineligible template would refuse objects too, and the rows that
    // expect a refusal would then pass for the wrong reason.
    ASSERT_TRUE(tpl.NeedsCollisionShapes());
    struct CASE {
        const char* name;
        float sx, sy, sz;
        bool accepted;
    };
    // The tolerance around 1 lies between 0.00005 and 0.0002. A row's length drops the sign, so -1
    // measures 1 and passes, while the flat row measures 0 and fails even though the other two
    // axes are 1.
    const CASE cases[] = {
        {"unit", 1, 1, 1, true},
        {"1.00005", 1.00005f, 1.00005f, 1.00005f, true},
        {"1.0002", 1.0002f, 1.0002f, 1.0002f, false},
        {"non-uniform", 1, 1, 1.5f, false},
        {"uniform 2", 2, 2, 2, false},
        {"mirrored unit", -1, 1, 1, true},
        {"flat", 1, 0, 1, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        m3dMATR m;
        m.SetScaling(c.sx, c.sy, c.sz);
        m.m[3][0] = 5.0f;   // the position does not matter
        EXPECT_EQ(tpl.AcceptShapeObject(*root, m), c.accepted);
        EXPECT_EQ(objTemplateShapesTest(tpl, root, &m), c.accepted);
    }
    // An object without a matrix is refused, unlike the call with neither, which asks about the
    // template only.
    EXPECT_FALSE(objTemplateShapesTest(tpl, root, nullptr));
    tpl.FreeCollisionMeshes();
}

TEST(TemplateShapesTest, ObjectsExcludedFromShapes)
{
    objTEMPLATE tpl;
    m3dOBJECT* root = ShNode(nullptr, "root", 2);
    m3dOBJECT* domain = ShNode(root, "volume", 2, "domain_water\nsize\n3\n\n");
    // Has faces and no properties of its own, so its exclusion can only come from the domain node
    // above it.
    m3dOBJECT* inside = ShNode(domain, "inside", 2);
    m3dOBJECT* plain = ShNode(root, "plain", 2);
    m3dOBJECT* empty = ShNode(root, "empty", 0);
    m3dOBJECT* skin = ShNode(root, "skin", 2);
    skin->flags |= m3dOBJ_SKIN;
    m3dOBJECT* off = ShNode(root, "off", 2);
    off->hideFlags |= m3dHIDE_COLLISION_OFF;
    m3dOBJECT* none = ShNode(root, "none", 2, "cdt_no_collision\n\n");
    m3dOBJECT* dominant = ShNode(root, "dominant", 2, "do_not\n\n");
    tpl.AdoptRoot(root);
    tpl.collisionMeshes.Push(new cdtMESH);
    ASSERT_TRUE(tpl.NeedsCollisionShapes());
    // A unit scale rules out the matrix as the reason for any refusal below.
    m3dMATR unit;
    unit.SetIdentity();
    EXPECT_TRUE(tpl.AcceptShapeObject(*plain, unit));
    EXPECT_TRUE(tpl.AcceptShapeObject(*dominant, unit));   // "do_not" does not begin with "dom"
    // Each node breaks one rule, and both the object's own check and the template's must notice
    // it.
    for (const m3dOBJECT* o : {domain, inside, empty, skin, off, none}) {
        SCOPED_TRACE(o->GetName());
        EXPECT_TRUE(o->IsExcludedFromShapes());
        EXPECT_FALSE(tpl.AcceptShapeObject(*o, unit));
    }

    // Once one object is a special mesh, only special meshes get shapes.
    m3dOBJECT* special = ShNode(root, "special", 2, "cdt_special_mesh\n\n");
    ASSERT_TRUE(tpl.NeedsCollisionShapes());
    EXPECT_TRUE(tpl.HasSpecialMeshObjects());
    EXPECT_TRUE(tpl.AcceptShapeObject(*special, unit));
    // The same node and matrix were accepted above; adding the special node to the tree is the
    // only change.
    EXPECT_FALSE(tpl.AcceptShapeObject(*plain, unit));
    tpl.FreeCollisionMeshes();
}

TEST(TemplateShapesTest, APhysicsFileInTheConfiguredFolderMakesATemplateEligible)
{
    ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_obj_shapes"));
    psLoaderCreate();
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/tvx_hkx_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the first case looks for it.
    std::ofstream(folder + "/crate.hkx") << "physics";

    struct CASE {
        const char* name;
        const char* templateName;
        bool folderSet;
        bool blob;   // a blob list without "hkxData"
        const char* properties;
        bool expected;
    };
    // For "models\\crate.tpl" the folder part is dropped and the extension swapped, which gives
    // crate.hkx in the configured folder. No row sets a script or cached meshes, so the file alone
    // can make a template eligible.
    const CASE cases[] = {
        {"file present", "crate", true, false, "", true},
        {"extension replaced", "crate.tpl", true, false, "", true},
        {"folder part ignored", "models\\crate.tpl", true, false, "", true},
        {"no such file", "barrel", true, false, "", false},
        {"no folder configured", "crate", false, false, "", false},
        {"a blob list is not looked past", "crate", true, true, "", false},
        {"cdt_off_all still refuses", "crate", true, false, "cdt_off_all\n\n", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on every pass because the configuration is global and would keep the previous row's
        // folder.
        apConfigGetGlobal()->SetString("Physics.pathHKX", c.folderSet ? folder.c_str() : "", false);
        objTEMPLATE tpl;
        tpl.SetName(c.templateName);
        tpl.AdoptRoot(ShNode(nullptr, "root", 2));
        tpl.propertyText = c.properties;
        if (c.blob) {
            // A list that lacks "hkxData" still ends the search, so crate.hkx is not consulted
            // although it exists.
            tpl.blobList = new objTPL_BLOB_LIST;
            tpl.blobList->AddCopy("other", "x", 1);
        }
        EXPECT_EQ(tpl.NeedsCollisionShapes(), c.expected);
    }
    // A preloaded physics file (a block the file cache holds) counts with
    // no folder configured.
    apConfigGetGlobal()->SetString("Physics.pathHKX", "", false);
    // The record's name must be the template's name with its extension replaced: preloaded.tpl
    // looks for preloaded.hkx.
    fioSYSTEM::Get().AddRecord("preloaded.hkx", "hkx", 3, 0, false);
    objTEMPLATE preloaded;
    preloaded.SetName("preloaded.tpl");
    preloaded.AdoptRoot(ShNode(nullptr, "root", 2));
    EXPECT_TRUE(preloaded.NeedsCollisionShapes());
    // Empties the cache of the record added above, then takes the configuration and the loader
    // down in the reverse order of their creation.
    fioSYSTEM::Get().ClearCache();
    apConfigDestroyGlobal();
    psLoaderDestroy();
    fioDirCacheFreeAll();
    // The file goes first, as rmdir removes only an empty folder.
    std::remove((folder + "/crate.hkx").c_str());
    rmdir(folder.c_str());
}

}   // namespace
