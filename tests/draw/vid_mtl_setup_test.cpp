#include "engine/draw/vid_mtl_setup.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_mtl_setup_memo.h"
#include "engine/draw/vid_mtl_switch.h"
#include "engine/draw/vid_ord.h"
#include "engine/draw/vid_tex_usage.h"
#include "engine/ds/ds_ref.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_mtl_key.h"
#include "engine/video/vid_mtl_layer.h"
#include "engine/video/vid_mtl_lib.h"
#include "engine/video/vid_mtl_variant.h"
#include "engine/video/vid_pass.h"
#include "tests/support/byte_pass.h"
#include "tests/support/memory_files.h"

namespace {

// Records every registration the setup hands to the game material database.
class MtlSetupDb final : public vidGAME_MATERIAL_DB {
public:
    void SetTextureGameMaterial(const psSECTION& layer, txmTEXTURE* texture) override
    {
        const char* name = layer.GetName().GetStr();
        calls.emplace_back(name ? name : "", texture);
    }

    std::vector<std::pair<std::string, txmTEXTURE*>> calls;
};

uint32_t SetupNameCrc(const char* text) { return vidMtlNameCrc(text, int32_t(std::strlen(text))); }

class VidMtlSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        psLoaderCreate();
        m_previous = psLOADER::Get()->SetIncludePreprocessor(&m_records);
        txmSetManager(&m_manager);
        vidClearPasses();
        vidMTL_LIB::Get().Reset();
        vidMTL_LIB::Get().Init();
    }
    void TearDown() override
    {
        vidSetMaterialDb(nullptr);
        for (m3dOBJECT* o : m_objects) {
            if (vidORD* ord = vidORD::Of(o))
                for (int32_t i = 0; i < ord->partCount; ++i)
                    vidMtlFreeVariants(ord->parts[i]->variants, ord->parts[i]->variantCount);
            m3dOBJECT::Destroy(o);
        }
        vidMTL_LIB::Get().GetVariantCache().Clear();
        vidMTL_LIB::Get().Reset();
        ClearDrawData();
        vidClearPasses();
        txmSetManager(nullptr);
        psLOADER::Get()->SetIncludePreprocessor(m_previous);
        psLoaderDestroy();
    }

    txmTEXTURE* Texture(const char* name) { return m_manager.GetTexture(name, 0); }

    // An object with faces and one part per texture, each part with one base
    // layer of that texture, material-name CRC nameCrc and global type.
    m3dOBJECT* Object(std::initializer_list<txmTEXTURE*> textures, uint32_t nameCrc = 0, int32_t type = 0)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        m_objects.push_back(o);
        o->CreateGeometry();
        o->faceCount = 1;
        o->geom->desc->parts = new m3dGEOM_PARTS();
        o->geom->desc->parts->Resize(int32_t(textures.size()));
        int32_t i = 0;
        for (txmTEXTURE* t : textures) {
            vidMTL_LAYERS& layers = o->geom->desc->parts->items[i++]->layers;
            layers.AddNew(vidMTL_BASE, t, 0, nullptr, -1);
            layers[0].SetNameCrc(nameCrc);
            layers[0].value2 = type;
        }
        return o;
    }

    static vidORD_PART& Part(m3dOBJECT* o, int32_t i) { return *vidORD::Of(o)->GetPart(i); }

    tvxtest::MEMORY_FILES m_records;
    INCLUDE_PREPROCESSOR* m_previous = nullptr;
    txmMANAGER m_manager;
    tvxtest::BYTE_PASS m_pass{"own"};   // its render flags the test sets
    std::vector<m3dOBJECT*> m_objects;
};

TEST_F(VidMtlSetup, TransparentSortGroupFromPropertyMarkers)
{
    struct CASE {
        const char* text;
        uint8_t group;
    };
    const CASE cases[] = {
        {"", 7},   // no marker: as built
        {"sorting_transparent_group_first\n\n", 32},
        {"a\nb\nsorting_transparent_group_last\n\n", 224},
        {"sorting_transparent_group_first\n\nsorting_transparent_group_last\n\n", 224},
        {"sorting_transparent_group_first\n\nsorting_transparent_group_last\n\n"
         "sorting_transparent_group\ngroup_number\n300\n\n",
         44},
        {"sorting_transparent_group\nother\n1\n\n", 128},
        {"sorting_transparent_group_last\n\nsorting_transparent_group\n\n", 128},
    };
    for (const CASE& c : cases) {
        m3dOBJECT* o = Object({Texture("sort_tex")});
        o->properties = c.text;
        o->geom->transparentGroup = 7;
        vidMtlSetupObject(o, nullptr, dsSTRING(), nullptr);
        EXPECT_EQ(o->geom->transparentGroup, c.group) << c.text;
    }
}

TEST_F(VidMtlSetup, TintOfTheMatchingLayerPacksToArgb)
{
    m_records.files["tinted.td"] = "materials {\n"
                                   "  default { shaders { glt { tint = [128 64 32 255] } } }\n"
                                   "  shiny { shaders { glt { tint = [1 2 3 4] } } }\n"
                                   "}\n";
    struct CASE {
        uint32_t nameCrc;
        uint32_t tint;
    };
    const CASE cases[] = {
        {0, 0xFF804020u},                         // no name: the "default" layer
        {SetupNameCrc("shiny"), 0x04010203u},     // the layer of that name
        {SetupNameCrc("missing"), 0xFFFFFFFFu},   // no layer of that name: white
    };
    for (const CASE& c : cases) {
        m3dOBJECT* o = Object({Texture("tinted")}, c.nameCrc);
        vidMtlSetupObject(o, nullptr, dsSTRING(), nullptr);
        EXPECT_EQ(Part(o, 0).drawRecord.mtl.base.tint, c.tint) << c.nameCrc;
    }
}

TEST_F(VidMtlSetup, ReflectionCubeWinsOnlyWithPositiveIntensity)
{
    txmTEXTURE* detail = Texture("dtex");
    txmTEXTURE* cube = Texture("ctex");
    struct CASE {
        const char* name;
        const char* intensity;
        const char* cubeName;
        txmTEXTURE* detail;
        txmTEXTURE* cube;
        float value;
    };
    const CASE cases[] = {
        {"refl0", "0", "ctex", detail, nullptr, 4.0f},   // intensity 0: the detail texture and its density
        {"refl2", "2", "ctex", nullptr, cube, 2.0f},     // the cube and its intensity, no detail
        // A missing cube still drops the detail texture: neither is bound.
        {"reflmissing", "2", "nosuchcube", nullptr, nullptr, 2.0f},
    };
    for (const CASE& c : cases) {
        m_records.files[std::string(c.name) + ".td"] =
            std::string("materials { default { shaders { glt {\n"
                        "  tex { det = \"dtex\"\n refCube = \"") +
            c.cubeName + "\" }\n  detail { density = 4 }\n  reflection { intensity = " + c.intensity + " }\n} } } }\n";
        m3dOBJECT* o = Object({Texture(c.name)});
        vidMtlSetupObject(o, nullptr, dsSTRING(), nullptr);
        const vidPASS_OBJ& r = Part(o, 0).drawRecord;
        EXPECT_EQ(r.mtl.base.texDet.Get(), c.detail) << c.name;
        EXPECT_EQ(r.mtl.base.texRef.Get(), c.cube) << c.name;
        EXPECT_EQ(r.mtl.base.detailDens_RefIntens, c.value) << c.name;
    }
}

TEST_F(VidMtlSetup, ExtraLayersGetTheirSpecularAndNormalMapTextures)
{
    txmTEXTURE* specular = Texture("moss_spec");
    txmTEXTURE* normal = Texture("moss_nm");
    m_records.files["moss.td"] = "materials { default { shaders { glt { tint = [0 0 255 255] } } } }\n";
    m3dOBJECT* o = Object({Texture("ground")});
    vidMTL_LAYERS& layers = o->geom->desc->parts->items[0]->layers;
    layers.AddNew(vidMTL_LM, Texture("moss"), 1, nullptr, -1);
    layers.AddNew(vidMTL_LM, Texture("bare"), 1, nullptr, -1);   // no "_spec" or "_nm" texture
    vidMtlSetupObject(o, nullptr, dsSTRING(), nullptr);

    EXPECT_EQ(layers[1].texture[1], specular);
    EXPECT_EQ(layers[1].texture[2], normal);
    EXPECT_EQ(layers[2].texture[1], nullptr);
    EXPECT_EQ(layers[2].texture[2], nullptr);
    const vidPASS_OBJ& r = Part(o, 0).drawRecord;
    EXPECT_EQ(r.mtl.layer[0].tint, 0xFF0000FFu);
    EXPECT_EQ(r.mtl.layer[0].texNM.Get(), normal);
    EXPECT_EQ(r.mtl.layer[0].texSpec.Get(), specular);
    EXPECT_EQ(r.mtl.layer[1].tint, 0xFFFFFFFFu);
}

TEST_F(VidMtlSetup, TextureFilterHandlesOnlyItsPartsAndReselectsNothing)
{
    m_records.files["filtered.td"] = "materials { default { shaders { glt { tint = [0 255 0 255] } } } }\n";
    m_records.files["other.td"] = "materials { default { shaders { glt { tint = [255 0 0 255] } } } }\n";
    txmTEXTURE* filtered = Texture("filtered");
    m3dOBJECT* o = Object({filtered, Texture("other")});
    vidORD* ord = vidORD::Ensure(o);
    ASSERT_NE(ord, nullptr);
    ord->GetPart(0)->currentVariant = 9;
    ord->GetPart(1)->currentVariant = 9;
    ord->GetPart(1)->drawRecord.mtl.base.tint = 12345;

    vidMtlSetupObject(o, filtered, dsSTRING(), nullptr);
    EXPECT_EQ(Part(o, 0).currentVariant, 9);   // variants built, none reselected
    EXPECT_GT(Part(o, 0).variantCount, 0u);
    EXPECT_EQ(Part(o, 0).drawRecord.mtl.base.tint, 0xFF00FF00u);
    EXPECT_EQ(Part(o, 1).currentVariant, 9);   // the other texture's part untouched
    EXPECT_EQ(Part(o, 1).variantCount, 0u);
    EXPECT_EQ(Part(o, 1).drawRecord.mtl.base.tint, 12345u);

    // Without a filter every part is set up and selected.
    vidMtlSetupObject(o, nullptr, dsSTRING(), nullptr);
    EXPECT_NE(Part(o, 1).currentVariant, 9);
    EXPECT_GT(Part(o, 1).variantCount, 0u);
    EXPECT_EQ(Part(o, 1).drawRecord.mtl.base.tint, 0xFFFF0000u);
}

TEST_F(VidMtlSetup, TerrainTextureRegistersTheLayerOfItsGameMaterial)
{
    m_records.files["terrain_tex.td"] = "materials {\n"
                                        "  grass { game_material = \"g_grass\" }\n"
                                        "  rock { game_material = \"g_rock\" }\n"
                                        "}\n";
    MtlSetupDb db;
    vidSetMaterialDb(&db);
    txmTEXTURE* terrain = Texture("terrain_tex");
    struct CASE {
        uint32_t nameCrc;
        const char* layer;
    };
    const CASE cases[] = {
        {SetupNameCrc("mud"), "grass"},     // no layer's game material matches: the first layer
        {SetupNameCrc("g_rock"), "rock"},   // the layer whose game material has the CRC
        {0, "grass"},                       // CRC 0: the first layer
    };
    for (const CASE& c : cases) {
        db.calls.clear();
        vidMtlSetupObject(Object({terrain}, c.nameCrc, 1), nullptr, dsSTRING(), nullptr);
        // The game-material registration is the last one (the variant build
        // registers the gathered layers first).
        ASSERT_FALSE(db.calls.empty());
        EXPECT_EQ(db.calls.back().first, c.layer) << c.nameCrc;
        EXPECT_EQ(db.calls.back().second, terrain);
    }

    // Not terrain (type 0): only the variant build hands over its layers,
    // every one in order, whatever the name CRC.
    db.calls.clear();
    vidMtlSetupObject(Object({terrain}, SetupNameCrc("g_rock"), 0), nullptr, dsSTRING(), nullptr);
    ASSERT_EQ(db.calls.size(), 2u);
    EXPECT_EQ(db.calls[0].first, "grass");
    EXPECT_EQ(db.calls[1].first, "rock");

    // Without a database nothing is registered and nothing fails.
    vidSetMaterialDb(nullptr);
    db.calls.clear();
    vidMtlSetupObject(Object({terrain}, 0, 1), nullptr, dsSTRING(), nullptr);
    EXPECT_TRUE(db.calls.empty());
}

TEST_F(VidMtlSetup, PassesOfTheCurrentVariantGiveRenderFlagsAndMayAskForLightData)
{
    tvxtest::BYTE_PASS& pass = m_pass;
    vidSetPass(2, &pass);
    m_records.files["classed.td"] = "materials { default { shaders { own { } } } }\n";
    // An object whose render data holds a counted object of its own is not
    // marked, whatever its passes ask.
    struct CASE {
        uint8_t renderFlags;
        bool attached;
        bool ownList;
    };
    for (const CASE c : {CASE{0x7F, false, false}, CASE{0x80, false, true}, CASE{0x80, true, false}}) {
        pass.renderFlags = c.renderFlags;
        pass.renderFlagCalls = 0;
        m3dOBJECT* o = Object({Texture("classed")});
        if (c.attached) {
            auto* held = new dsREF_COUNT();
            held->AddRef();
            vidORD::Ensure(o)->object = held;
        }
        o->stateFlags = 0x100;   // records built: cleared by the setup
        vidMtlSetupObject(o, nullptr, dsSTRING(), nullptr);
        ASSERT_NE(Part(o, 0).CurrentVariant(), nullptr);
        EXPECT_EQ(pass.renderFlagCalls, 1);
        EXPECT_EQ((o->flags & vidMTL_OBJ_OWN_DRAW_LIST) != 0, c.ownList);
        EXPECT_EQ(o->stateFlags & 0x100, 0);
    }
}

TEST_F(VidMtlSetup, FindLayerByGameMaterialCrc)
{
    m_records.files["gm.td"] = "materials { a { x = 1 }\n b { game_material = \"stone\" }\n"
                               " c { game_material = \"stone\" } }\n";
    vidMTL_LAYER_LIST layers;
    vidMtlCollectLayers(vidMTL_LIB::Get(), layers, dsSTRING("gm"), 0, dsSTRING());
    ASSERT_EQ(layers.Count(), 3);
    EXPECT_EQ(vidMtlFindLayerByGameMaterialCrc(layers, SetupNameCrc("stone")), 1);
    EXPECT_EQ(vidMtlFindLayerByGameMaterialCrc(layers, SetupNameCrc("wood")), 0);
    EXPECT_EQ(vidMtlFindLayerByGameMaterialCrc(layers, 0), 0);
}

TEST_F(VidMtlSetup, TreeWalkVisitsObjectsWithFacesOnceAndTheHooksRunIt)
{
    m_records.files["walk.td"] = "materials { default { shaders { glt { tint = [1 1 1 1] } } } }\n";
    m3dOBJECT* root = Object({Texture("walk")});
    m3dOBJECT* a = Object({Texture("walk")});
    m3dOBJECT* b = Object({Texture("walk")});
    m3dOBJECT* c = Object({Texture("walk")});
    c->faceCount = 0;   // no faces: left alone
    root->AddChild(a);
    root->AddChild(b);
    a->AddChild(c);
    for (m3dOBJECT* o : {root, a, b, c})
        o->properties = "sorting_transparent_group_first\n\n";

    rendSetVideoHooks({});
    vidInstallMaterialSetup();
    ASSERT_NE(rendGetVideoHooks().setupMaterials, nullptr);
    rendGetVideoHooks().setupMaterials(root);
    rendSetVideoHooks({});

    for (m3dOBJECT* o : {root, a, b})
        EXPECT_EQ(o->geom->transparentGroup, 32);
    EXPECT_EQ(c->geom->transparentGroup, 0);
    EXPECT_EQ(vidORD::Of(c), nullptr);
    // Children unlinked before destruction so the ring does not dangle.
    c->Unlink();
    b->Unlink();
    a->Unlink();
}

// A load's setup keeps the loading screen alive between objects; the same
// setup run by a frame's scene preparation calls nothing: no window message
// is pumped and no service runs while the frame walks the scene.
int gKeepAliveCalls = 0;

TEST_F(VidMtlSetup, KeepsALoadAliveButNotAFramesScenePreparation)
{
    m_records.files["kept.td"] = "materials { default { shaders { glt { tint = [1 2 3 255] } } } }\n";
    const apKEEP_ALIVE_HOOK previous = apSetKeepAliveHook([](float) { ++gKeepAliveCalls; });
    gKeepAliveCalls = 0;
    {
        objSCENE scene;
        m3dOBJECT* root = Object({Texture("kept")});   // the fixture's to free, not the scene's
        scene.staticRoot = root;
        m3dOBJECT* crate = Object({Texture("kept")});
        m3dOBJECT* lid = Object({Texture("kept")});
        crate->AddChild(lid);
        objTEMPLATE* tpl = scene.AllocTemplate();
        tpl->SetName("crate");
        tpl->root = crate;

        vidMtlSetupTree(crate, nullptr, dsSTRING());   // the level load's template setup
        EXPECT_EQ(gKeepAliveCalls, 2);
        objINSTANCE* instance = scene.CreateInstance(tpl, nullptr);
        ASSERT_NE(instance, nullptr);

        rendSetVideoHooks({});
        vidInstallMaterialSetup();
        rendDRIVER driver;
        gKeepAliveCalls = 0;
        driver.PrepareSceneForRendering(&scene);
        driver.FinishScene(&scene);
        rendSetVideoHooks({});
        EXPECT_EQ(gKeepAliveCalls, 0);
        EXPECT_FALSE(apKeepAlivePaused());
        // The setup did run there: the scene root's part has its variants.
        ASSERT_NE(vidORD::Of(root), nullptr);
        EXPECT_GT(Part(root, 0).variantCount, 0u);

        // Out of the frame the keep-alive works again.
        gKeepAliveCalls = 0;
        vidMtlSetupTree(crate, nullptr, dsSTRING());
        EXPECT_EQ(gKeepAliveCalls, 2);
        lid->Unlink();
        scene.staticRoot = nullptr;
    }
    apSetKeepAliveHook(previous);
}

// The scale a draw record keeps comes from its object's world matrix: an
// instance's objects with faces under nodes without (a rig's root, a joint)
// carry the scales of the nodes above them.
TEST_F(VidMtlSetup, DrawRecordsTakeTheWorldScaleUnderNodesWithoutFaces)
{
    m_records.files["scaled.td"] = "materials { default { shaders { glt { tint = [1 1 1 1] } } } }\n";
    auto scaled = [this](float s) {
        m3dOBJECT* o = m3dOBJECT::Create();
        m_objects.push_back(o);
        m3dMATR& local = o->AllocLocalMatrix();
        local.SetIdentity();
        local.m[0][0] = local.m[1][1] = local.m[2][2] = s;
        return o;
    };
    m3dOBJECT* rig = scaled(3.0f);
    m3dOBJECT* joint = scaled(2.0f);
    m3dOBJECT* body = Object({Texture("scaled")});
    m3dOBJECT* hand = Object({Texture("scaled")});
    rig->AddChild(body);
    rig->AddChild(joint);
    joint->AddChild(hand);
    m3dOBJECT::Renumber(rig, 0);
    {
        objSCENE scene;
        objTEMPLATE* tpl = scene.AllocTemplate();
        tpl->SetName("rig");
        tpl->root = rig;
        vidMtlSetupTree(rig, nullptr, dsSTRING());
        objINSTANCE* instance = scene.CreateInstance(tpl, nullptr);
        ASSERT_NE(instance, nullptr);

        rendSetVideoHooks({});
        vidInstallMaterialSetup();
        rendDRIVER driver;
        driver.PrepareSceneForRendering(&scene);
        driver.FinishScene(&scene);
        rendSetVideoHooks({});
        std::map<int32_t, m3dOBJECT*> clones;
        m3dOBJECT::Walk(instance->GetRootObject(), [&clones](m3dOBJECT* o) {
            clones[o->nodeIndex] = o;
            return true;
        });
        for (const auto& [object, scale] : {std::pair{body, 3.0f}, std::pair{hand, 6.0f}}) {
            m3dOBJECT* clone = clones[object->nodeIndex];
            ASSERT_NE(clone, nullptr);
            ASSERT_NE(vidORD::Of(clone), nullptr);
            EXPECT_NEAR(Part(clone, 0).drawRecord.scale, scale, 1e-4f);
        }
    }
    hand->Unlink();
    joint->Unlink();
    body->Unlink();
}

// Everything the setup writes of an object and of the object it links, as
// words: per part its variant table, the shown variant, the record's layer
// parameters and the layers' textures; the object's flags and sort group,
// its texture usage list and whether that is its source's.
std::vector<uint64_t> SetupWrites(const m3dOBJECT* o)
{
    std::vector<uint64_t> words;
    auto add = [&words](uint64_t w) { words.push_back(w); };
    auto pointer = [&add](const void* p) { add(uint64_t(reinterpret_cast<uintptr_t>(p))); };
    auto params = [&](const vidMTL_LAYER_PARAMS& p) {
        add(*p.tint);
        uint32_t value;
        std::memcpy(&value, p.value, sizeof value);
        add(value);
        pointer(p.detail->Get());
        pointer(p.cube->Get());
    };
    for (const m3dOBJECT* object : {o, static_cast<const m3dOBJECT*>(o->geom->source)}) {
        const vidORD* ord = object ? vidORD::Of(object) : nullptr;
        if (!ord)
            continue;
        for (int32_t i = 0; i < ord->partCount; ++i) {
            vidORD_PART& part = ord->Part(i);
            add(part.variantCount);
            for (uint32_t v = 0; v < part.variantCount; ++v) {
                const vidMTL_VARIANT& variant = part.variants[v];
                add(variant.Key().Value());
                add(variant.passCount);
                for (const vidMTL_VARIANT::SLOT& slot : variant.slots)
                    add(uint64_t(slot.pass) << 16 | slot.data);
            }
            add(part.currentVariant);
            params(vidMTL_LAYER_PARAMS::OfBase(part.drawRecord));
            for (int32_t j = 0; j < 3; ++j)
                params(vidMTL_LAYER_PARAMS::OfExtra(part.drawRecord, j));
        }
        if (const m3dGEOM_PARTS* parts = object->GetParts())
            for (int32_t i = 0; i < parts->count; ++i)
                for (int32_t l = 0; l < parts->items[i]->layers.Count(); ++l)
                    for (txmTEXTURE* t : parts->items[i]->layers[l].texture)
                        pointer(t);
        add(object->flags);
        add(object->stateFlags);
        add(object->geom->transparentGroup);
        if (const vidTEX_USAGE_LIST* list = vidGetTextureUsage(object)) {
            for (int32_t e = 0; e < list->Count(); ++e) {
                pointer((*list)[e].texture);
                add((*list)[e].orders);
                add(uint64_t(std::bit_cast<uint32_t>((*list)[e].value1)) << 32 |
                    std::bit_cast<uint32_t>((*list)[e].value2));
            }
            add(std::bit_cast<uint32_t>(list->rating));
            add(object->geom->source && list == vidGetTextureUsage(object->geom->source));
        }
    }
    return words;
}

// The per-frame setup of an instance's tree keeps the outcome of an
// unchanged object. Between two frames each writer of what the setup reads
// changes its input; the second frame's outcome must equal a full setup's
// (the same object set up again with its memo lapsed), and so must the
// registrations the game material database receives.
TEST_F(VidMtlSetup, AKeptSetupEqualsAFullOneAfterEachWriterBetweenFrames)
{
    tvxtest::BYTE_PASS& pass = m_pass;
    vidSetPass(2, &pass);
    m_records.files["kept_b.td"] = "materials { default { shaders { own { } glt { tint = [4 5 6 255] } } } }\n";
    m_records.files["kept_moss.td"] = "materials { default { shaders { glt { tint = [7 7 7 255] } } } }\n";
    const dsSTRING shinyText("vid.mtl\nmaterial_name\nshiny\n\n");
    txmTEXTURE* other = Texture("kept_b");
    struct CASE {
        const char* writer;
        std::function<void(m3dOBJECT* o, dsSTRING& prefix, MtlSetupDb& db)> change;
    };
    const CASE cases[] = {
        {"nothing", [](m3dOBJECT*, dsSTRING&, MtlSetupDb&) {}},
        {"a material changed and the library forgot it",
         [this](m3dOBJECT*, dsSTRING&, MtlSetupDb&) {
             m_records.files["kept_a.td"] =
                 "materials { default { shaders { own { } glt { tint = [0 0 1 255] } } } }\n";
             vidMTL_LIB::Get().ClearGlobalCache();
         }},
        {"a texture the setup looks up was made",
         [this](m3dOBJECT*, dsSTRING&, MtlSetupDb&) { Texture("kept_moss_spec"); }},
        {"lookups may make textures",
         [this](m3dOBJECT*, dsSTRING&, MtlSetupDb&) { m_manager.SetCreationAllowed(true); }},
        {"the pass data pools were cleared",
         [](m3dOBJECT*, dsSTRING&, MtlSetupDb&) {
             ClearDrawData();
             const uint8_t other = 0xA5;
             FindOrAddPassData(&other, 2);
         }},
        {"the prefix text names another material",
         [&shinyText](m3dOBJECT*, dsSTRING& prefix, MtlSetupDb&) { prefix = shinyText; }},
        {"the property text names another material",
         [&shinyText](m3dOBJECT* o, dsSTRING&, MtlSetupDb&) { o->properties = shinyText; }},
        {"the base layer shows another texture",
         [other](m3dOBJECT* o, dsSTRING&, MtlSetupDb&) { o->GetParts()->items[0]->layers[0].SetTexture(0, other); }},
        {"the variants were released", [](m3dOBJECT* o, dsSTRING&, MtlSetupDb&) { vidMtlReleaseVariants(o); }},
        {"the linked object's variants were released",
         [](m3dOBJECT* o, dsSTRING&, MtlSetupDb&) { vidMtlReleaseVariants(o->geom->source); }},
        {"a script showed another material",
         [](m3dOBJECT* o, dsSTRING&, MtlSetupDb&) { vidMtlSetMaterialTree(o, "shiny"); }},
        {"a layer parameter was written",
         [](m3dOBJECT* o, dsSTRING&, MtlSetupDb&) { Part(o, 0).drawRecord.mtl.base.tint = 0x12345678u; }},
        {"the linked object's texture usage was refreshed",
         [](m3dOBJECT* o, dsSTRING&, MtlSetupDb&) { vidMtlRefreshTextureUsage(o->geom->source); }},
        {"a texture usage list was rated",
         [](m3dOBJECT* o, dsSTRING&, MtlSetupDb&) { vidGetTextureUsage(o)->rating = 5.0f; }},
        {"a game material database was made", [](m3dOBJECT*, dsSTRING&, MtlSetupDb& db) { vidSetMaterialDb(&db); }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.writer);
        m_records.files["kept_a.td"] =
            "materials {\n"
            "  default { shaders { own { } glt { tex { det = \"kept_det\" } tint = [1 2 3 255] } } }\n"
            "  shiny { shaders { own { } glt { tint = [9 9 9 255] } } }\n"
            "}\n";
        vidMTL_LIB::Get().ClearGlobalCache();
        vidMTL_LIB::Get().GetVariantCache().Clear();
        m_manager.SetCreationAllowed(false);
        objSCENE scene;
        m3dOBJECT* source = Object({Texture("kept_a")});
        source->GetParts()->items[0]->layers.AddNew(vidMTL_LM, Texture("kept_moss"), 1, nullptr, -1);
        objTEMPLATE* tpl = scene.AllocTemplate();
        tpl->SetName("kept");
        tpl->root = source;
        vidMtlSetupTree(source, nullptr, dsSTRING());   // the level load's template setup
        objINSTANCE* instance = scene.CreateInstance(tpl, nullptr);
        ASSERT_NE(instance, nullptr);
        m3dOBJECT* o = instance->GetRootObject();
        ASSERT_EQ(o->geom->source, source);
        dsSTRING prefix;
        MtlSetupDb db;
        vidMtlSetupTree(o, nullptr, prefix);   // the frame before
        c.change(o, prefix, db);

        vidMtlSetupTree(o, nullptr, prefix);   // the frame after
        const std::vector<uint64_t> kept = SetupWrites(o);
        const size_t keptCalls = db.calls.size();
        vidMtlSetupMemoLapse(*o);
        db.calls.clear();
        vidMtlSetupTree(o, nullptr, prefix);
        EXPECT_EQ(kept, SetupWrites(o));
        EXPECT_EQ(keptCalls, db.calls.size());
        vidSetMaterialDb(nullptr);
    }
}

// An unchanged object is not set up again: its variants are neither built
// nor looked up, its materials not read; a frame still shows the variant
// the setup selected.
TEST_F(VidMtlSetup, AnUnchangedObjectKeepsItsSetupFromFrameToFrame)
{
    m_records.files["still.td"] = "materials {\n"
                                  "  default { shaders { glt { tint = [1 2 3 255] } } }\n"
                                  "  shiny { shaders { glt { tint = [9 9 9 255] } } }\n"
                                  "}\n";
    m3dOBJECT* o = Object({Texture("still")});
    vidMtlSetupTree(o, nullptr, dsSTRING());
    vidMTL_VARIANT_CACHE& cache = vidMTL_LIB::Get().GetVariantCache();
    const uint32_t lookups = cache.lookups;
    const int32_t loads = vidMTL_LIB::Get().GetRecordLoadCount();
    const uint8_t shown = Part(o, 0).currentVariant;
    vidMtlSetMaterialTree(o, "shiny");
    ASSERT_NE(Part(o, 0).currentVariant, shown);
    o->stateFlags |= 0x100;
    vidMtlSetupTree(o, nullptr, dsSTRING());
    EXPECT_EQ(cache.lookups, lookups);
    EXPECT_EQ(vidMTL_LIB::Get().GetRecordLoadCount(), loads);
    EXPECT_EQ(Part(o, 0).currentVariant, shown);
    EXPECT_EQ(o->stateFlags & 0x100, 0);
    // A setup of the object itself always runs in full.
    vidMtlSetupObject(o, nullptr, dsSTRING(), nullptr);
    EXPECT_EQ(cache.lookups, lookups + 1);
}

}   // namespace

namespace {

// The variant tables the setup builds belong to the part records: a copy of
// the render data gets a table of its own, and destroying either object
// frees its table (the leak checker watches both).
TEST(VidMtlSetupTables, PartRecordsOwnAndCopyTheirVariantTables)
{
    psLoaderCreate();
    txmMANAGER manager;
    txmSetManager(&manager);
    vidMTL_LIB::Get().Reset();
    vidMTL_LIB::Get().Init();
    m3dOBJECT* objects[2];
    for (m3dOBJECT*& o : objects) {
        o = m3dOBJECT::Create();
        o->CreateGeometry();
        o->faceCount = 1;
        o->geom->desc->parts = new m3dGEOM_PARTS();
        o->geom->desc->parts->Resize(1);
        o->geom->desc->parts->items[0]->layers.AddNew(vidMTL_BASE, manager.GetTexture("owned", 0), 0, nullptr, -1);
    }
    vidMtlSetupObject(objects[0], nullptr, dsSTRING(), nullptr);
    const vidORD_PART& from = *vidORD::Of(objects[0])->GetPart(0);
    ASSERT_GT(from.variantCount, 0u);
    vidORD::Of(objects[0])->CloneInto(objects[1]);
    const vidORD_PART& to = *vidORD::Of(objects[1])->GetPart(0);
    ASSERT_EQ(to.variantCount, from.variantCount);
    EXPECT_NE(to.variants, from.variants);
    EXPECT_EQ(to.variants[0].keyLow, from.variants[0].keyLow);
    EXPECT_EQ(to.currentVariant, from.currentVariant);
    for (m3dOBJECT* o : objects)
        m3dOBJECT::Destroy(o);
    vidMTL_LIB::Get().GetVariantCache().Clear();
    vidMTL_LIB::Get().Reset();
    ClearDrawData();
    txmSetManager(nullptr);
    psLoaderDestroy();
}

}   // namespace
