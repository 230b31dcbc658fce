#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_compress_faces.h"
#include "engine/obj/obj_template.h"

namespace {

// The names of the objects the installed compressor was called on.
std::vector<std::string> gCfCompressed;

// Installs the recording compressor (and no exact collision test) for a
// scope.
struct CF_SCOPE {
    objFACE_COMPRESSOR previous;
    CF_SCOPE()
    {
        gCfCompressed.clear();
        previous = objSetFaceCompressor([](m3dOBJECT* o) { gCfCompressed.push_back(o->GetName()); });
    }
    ~CF_SCOPE()
    {
        objSetFaceCompressor(previous);
        objSetExactCollisionTest(nullptr);
    }
};

// root(0) { a(1) { a1(2) }, dom(3) { dom1(4) }, bill(5), src(6), c1(7), c2(8) }
// src's two parts went into the compounds c1 and c2 (compound skins).
struct CF_TEMPLATE {
    objTEMPLATE tpl;
    std::vector<m3dOBJECT*> objects;

    CF_TEMPLATE()
    {
        tpl.SetName("crate_02");
        const char* names[] = {"root", "a", "a1", "dom", "dom1", "bill", "src", "c1", "c2"};
        const int parents[] = {-1, 0, 1, 0, 3, 0, 0, 0, 0};
        for (int i = 0; i < 9; ++i) {
            m3dOBJECT* o = m3dOBJECT::Create();
            o->nodeIndex = int16_t(i);
            o->SetName(names[i]);
            if (i == 0)
                tpl.AdoptRoot(o);
            else
                m3dOBJECT::LinkToParent(o, objects[size_t(parents[i])]);
            objects.push_back(o);
        }
        objects[3]->properties = dsSTRING("domain\n");
        objects[5]->properties = dsSTRING("lod\nlevel\n1\n\nanim_object_billboard\n");
        m3dOBJECT* src = objects[6];
        src->flags |= m3dOBJ_PARTS_IN_COMPOUNDS;
        src->CreateGeometry();
        m3dGEOM_PARTS* parts = src->NewParts();
        parts->Resize(2);
        parts->items[0]->index = 7;
        parts->items[1]->index = 8;
        objects[7]->flags |= m3dOBJ_SKIN_ALT;
        objects[8]->flags |= m3dOBJ_SKIN_ALT;
    }
};

TEST(ObjCompressFaces, ObjectsThatMayChange)
{
    CF_SCOPE scope;
    CF_TEMPLATE t;
    t.tpl.CompressFaces(t.objects[0]);
    // The domain and the billboard keep their faces; the domain's child is
    // still compressed; without collision data no compound is protected.
    std::vector<std::string> want = {"root", "a", "a1", "dom1", "src", "c1", "c2"};
    std::sort(want.begin(), want.end());
    std::sort(gCfCompressed.begin(), gCfCompressed.end());
    EXPECT_EQ(gCfCompressed, want);

    // A subtree: its start included.
    gCfCompressed.clear();
    t.tpl.CompressFaces(t.objects[1]);
    EXPECT_EQ(gCfCompressed, (std::vector<std::string>{"a", "a1"}));
}

TEST(ObjCompressFaces, TemplatesLeftAlone)
{
    struct TEMPLATE_CASE {
        const char* name;
        const char* affixes;
        bool compressed;
    };
    const TEMPLATE_CASE cases[] = {
        {"tall_grass_02", "", false},
        {"grass", "", false},
        {"Tall_Grass", "", true},   // the test is case-sensitive
        {"crate", "lod export_no_face_compression", false},
        {"crate", "export_face_compression", true},
    };
    for (const TEMPLATE_CASE& c : cases) {
        CF_SCOPE scope;
        CF_TEMPLATE t;
        t.tpl.SetName(c.name);
        t.tpl.SetAffixes(dsSTRING(c.affixes));
        t.tpl.CompressFaces(t.objects[0]);
        EXPECT_EQ(!gCfCompressed.empty(), c.compressed) << c.name << " / " << c.affixes;
    }
}

TEST(ObjCompressFaces, ExactCollisionProtectsItsObjectsAndTheirCompounds)
{
    CF_SCOPE scope;
    CF_TEMPLATE t;
    // The collision data uses src, which went into c1 and c2 by its parts,
    // and a1 (asked with its template matrix).
    t.objects[1]->AllocLocalMatrix().SetTranslation(0, 0, 7);
    objSetExactCollisionTest([](const objTEMPLATE&, const m3dOBJECT* o, const m3dMATR* matrix) {
        if (!o)
            return true;
        const std::string name = o->GetName();
        return name == "src" || (name == "a1" && matrix && matrix->m[3][2] == 7.0f);
    });
    t.tpl.CompressFaces(t.objects[0]);
    EXPECT_EQ(gCfCompressed, (std::vector<std::string>{"root", "a", "dom1"}));

    // A compound only the other part names stays open to compression.
    gCfCompressed.clear();
    t.objects[6]->GetParts()->items[1]->index = 7;
    t.tpl.CompressFaces(t.objects[0]);
    EXPECT_EQ(gCfCompressed, (std::vector<std::string>{"root", "a", "dom1", "c2"}));
}

TEST(ObjCompressFaces, WithoutACompressorNothingHappens)
{
    CF_TEMPLATE t;
    const objFACE_COMPRESSOR previous = objSetFaceCompressor(nullptr);
    t.tpl.CompressFaces(t.objects[0]);
    t.tpl.CompressFaces(nullptr);
    t.objects[1]->CompressFaces();
    objSetFaceCompressor(previous);
    EXPECT_EQ(t.objects[6]->GetParts()->items[0]->index, 7);
}

}   // namespace
