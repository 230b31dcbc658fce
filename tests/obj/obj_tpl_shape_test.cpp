// Template collision shapes over a recording stand-in for the physics kit:
// which objects get bodies, how the cache records are offered and dropped,
// the registered set over the world's life, and the records written back.
#include "engine/obj/obj_tpl_shape.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/col/cdt_result.h"
#include "engine/colgeom/cdt_mesh.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_shape_kit.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_loader.h"

namespace {

// Offers what it was given back as its tree, so records round-trip.
class FAKE_BODY : public physCOLLISION_BODY {
public:
    // Whatever bytes arrive here come out again in WriteAccelData, so a test can follow a payload
    // from record to body and back.
    explicit FAKE_BODY(std::vector<uint8_t> tree) : physCOLLISION_BODY(4), tree(std::move(tree)) {}
    int32_t Collect(const m3dBOX&, physTRIANGLE_COLLECTOR&) override { return 0; }
    bool BindVertexData(const m3dOBJECT& object) override
    {
        // Only the address is kept, which lets a test see which object the body was last bound to.
        bound = &object;
        return true;
    }
    // The counter belongs to the kit, and CreateBody sets the pointer straight after construction;
    // it is null until then, so removal must not come earlier.
    void RemoveFromWorld() override { ++*removals; }
    void WriteAccelData(float info[4], dsVECTOR<uint8_t>& payload) const override
    {
        // A marker value that the record test looks for in info[0].
        info[0] = 7.0f;
        for (uint8_t b : tree)
            payload.Push(b);
    }
    std::vector<uint8_t> tree;
    const m3dOBJECT* bound = nullptr;
    int* removals = nullptr;
};

class FAKE_KIT : public physSHAPE_KIT {
public:
    // Constructing a kit puts it in force and destroying it sets the kit back to null. Two kits
    // must not overlap, since the end of either would clear the setting for both.
    FAKE_KIT() { objSetShapeKit(this); }
    ~FAKE_KIT() override { objSetShapeKit(nullptr); }
    physCOLLISION_BODY* CreateBody(const m3dOBJECT& object, const uint8_t* payload, int32_t payloadSize,
                                   bool& usedCache) override
    {
        // A call without a payload is logged as an empty vector, so offered and built stay in
        // step: entry i of both describes the same call.
        std::vector<uint8_t> given;
        if (payload)
            given.assign(payload, payload + payloadSize);
        offered.push_back(given);
        built.push_back(object.nodeIndex);
        // A payload alone does not count as used. With acceptsCache off the body is still made,
        // but the caller is told that the cache did not serve.
        usedCache = payload && acceptsCache;
        // The refusal comes after the logging, so a refused object still shows up in built and
        // offered.
        if (object.faceCount == 13)   // a mesh the kit cannot take
            return nullptr;
        // With no payload the tree is a single byte, the node index: node 2 gets {2}, which the
        // record test later reads back.
        FAKE_BODY* body = new FAKE_BODY(given.empty() ? std::vector<uint8_t>{uint8_t(object.nodeIndex)} : given);
        body->removals = &removals;
        return body;
    }
    bool SphereCastOBox(const m3dV&, float, const m3dV&, float, const m3dOBOX&, m3dV&) override { return false; }
    bool IsWorldReady() const override { return worldReady; }
    bool IsTearingDown() const override { return tearingDown; }

    std::vector<std::vector<uint8_t>> offered;
    std::vector<int16_t> built;
    bool acceptsCache = true;
    // Registering builds nothing while this is false, yet BuildCollisionShapes(true) called
    // directly does build, as the first three tests rely on.
    bool worldReady = false;
    bool tearingDown = false;
    int removals = 0;
};

m3dOBJECT* TsNode(m3dOBJECT* parent, int16_t nodeIndex, int32_t faces)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->nodeIndex = nodeIndex;
    o->faceCount = faces;
    // A node without a parent stays loose until it is handed to AdoptRoot.
    if (parent)
        parent->AddChild(o);
    return o;
}

// root 0 (2 faces), 2 (2 faces), 1 (no faces), 3 (scaled by 2), 4 (a mesh
// the kit refuses); eligible through "isExactCDT".
void TsTemplate(objTEMPLATE& tpl)
{
    // Nodes 1 and 3 never reach the kit, while node 4 reaches it and is turned down. Two shapes
    // remain, so a shape's position is not its node index: node 2 is shapes[1].
    m3dOBJECT* root = TsNode(nullptr, 0, 2);
    TsNode(root, 2, 2);
    TsNode(root, 1, 0);
    TsNode(root, 3, 2)->AllocLocalMatrix().SetScaling(2.0f, 2.0f, 2.0f);
    TsNode(root, 4, 13);
    tpl.AdoptRoot(root);
    psLOADER loader;
    // The script is parsed from memory. Without this property a template is not taken into the
    // registered set, as the registry test shows with a bare root.
    tpl.script = loader.ParseText(dsSTRING("ANIM_PROP = { isExactCDT = 1 }\n"), "params", "", "mem");
}

cdtMESH* TsRecord(int16_t node, int32_t faces, const std::vector<uint8_t>& tree)
{
    cdtMESH* record = new cdtMESH;
    record->nodeIndex = uint16_t(node);
    record->faceCount = faces;
    // Sealing puts a header with a checksum before the tree, so a later change to the bytes is
    // noticed when they are opened.
    cdtSealMeshData(tree.data(), int32_t(tree.size()), record->bytes);
    return record;
}

TEST(TemplateShapeBuild, OneShapePerAcceptedObjectInNodeIndexOrder)
{
    objTEMPLATE tpl;
    TsTemplate(tpl);
    // Without a kit nothing is built.
    EXPECT_EQ(tpl.BuildCollisionShapes(true), 1);
    EXPECT_TRUE(tpl.shapes.IsEmpty());

    FAKE_KIT kit;
    tpl.BuildCollisionShapes(true);
    // Three calls but two shapes: node 4 was asked for and gave no body.
    EXPECT_EQ(kit.built, (std::vector<int16_t>{0, 2, 4}));
    ASSERT_EQ(tpl.shapes.Count(), 2);
    EXPECT_EQ(tpl.shapes[0]->GetNodeIndex(), 0);
    EXPECT_EQ(tpl.shapes[1]->GetNodeIndex(), 2);
    EXPECT_EQ(tpl.shapes[1]->desc->kind, cdtSHAPE_DESC::KIND_OBJECT_MESH);
    EXPECT_EQ(tpl.shapes[1]->desc->body, tpl.shapes[1]->body);
    // Built once.
    tpl.BuildCollisionShapes(true);
    // Still three calls, so a second build does not retry the refused node 4 either.
    EXPECT_EQ(kit.built.size(), 3u);

    // Resolving binds the body to the object standing for the shape.
    EXPECT_EQ(tpl.shapes[1]->ResolveObject(nullptr, nullptr), tpl.shapes[1]->source);
    // The downcast holds because the fake kit creates no other kind of body.
    EXPECT_EQ(static_cast<FAKE_BODY*>(tpl.shapes[1]->body)->bound, tpl.shapes[1]->source);

    // tpl is declared before kit and so outlives it. Releasing here lets the bodies count their
    // removal while the kit's counter still exists.
    tpl.ReleaseCollisionShapes();
    EXPECT_TRUE(tpl.shapes.IsEmpty());
    EXPECT_EQ(kit.removals, 2);
}

TEST(TemplateShapeBuild, CacheRecordsAreOfferedOnlyWhenTheyStillFit)
{
    struct CASE {
        const char* name;
        int16_t node;
        int32_t faces;
        float sumX;
        bool damage;   // a byte of the sealed data changed
        bool kitAccepts;
        bool offered;   // the kit saw the payload
        bool kept;      // the record keeps its bytes
    };
    // A record that is not used loses its bytes, whichever check turned it down. In the last row
    // the kit does see the payload, but refuses it, so offered is true and kept is false.
    const CASE cases[] = {
        {"fits", 0, 2, 0.0f, false, true, true, true},
        {"other node", 2, 2, 0.0f, false, true, false, false},
        {"other face count", 0, 3, 0.0f, false, true, false, false},
        {"vertex sum off", 0, 2, 0.01f, false, true, false, false},
        {"vertex sum within the tolerance", 0, 2, 0.00005f, false, true, true, true},
        {"checksum fails", 0, 2, 0.0f, true, true, false, false},
        {"the kit refuses it", 0, 2, 0.0f, false, false, true, false},
    };
    const std::vector<uint8_t> tree = {1, 2, 3, 4, 5};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        FAKE_KIT kit;
        kit.acceptsCache = c.kitAccepts;
        objTEMPLATE tpl;
        TsTemplate(tpl);
        cdtMESH* record = TsRecord(c.node, c.faces, tree);
        // The two off-sum rows bracket the tolerance: 0.00005 passes and 0.01 does not.
        record->vertexSum[0] = c.sumX;
        // Flips one bit in the third payload byte, 3 becoming 2, and leaves the stored checksum as
        // it was.
        if (c.damage)
            record->bytes[cdtMESH_DATA_HEADER_BYTES + 2] ^= 1;
        tpl.collisionMeshes.Push(record);
        tpl.BuildCollisionShapes(true);
        ASSERT_FALSE(kit.offered.empty());
        EXPECT_EQ(kit.offered[0] == tree, c.offered);
        EXPECT_TRUE(kit.offered[1].empty());   // shape 1 has no record
        // The record itself must survive the build even when it is turned down, since it is read
        // here; dropping means emptying its bytes.
        EXPECT_EQ(!record->bytes.IsEmpty(), c.kept);
        // A rejected record costs only the cache: both shapes are built all the same.
        ASSERT_EQ(tpl.shapes.Count(), 2);
        EXPECT_EQ(tpl.shapes[0]->fromCache, c.offered && c.kitAccepts);
    }
}

TEST(TemplateShapeBuild, RecordsWrittenFromTheShapes)
{
    FAKE_KIT kit;
    objTEMPLATE tpl;
    TsTemplate(tpl);
    // Without shapes the records stay as read.
    tpl.collisionMeshes.Push(TsRecord(9, 1, {42}));
    // Node 9 matches no object of the template, so its record could only survive by being left
    // alone.
    tpl.StoreShapeCache();
    ASSERT_EQ(tpl.collisionMeshes.Count(), 1);
    EXPECT_EQ(tpl.collisionMeshes[0]->nodeIndex, 9);

    tpl.BuildCollisionShapes(true);
    tpl.StoreShapeCache();
    // One record per shape replaces the old list, so the record of node 9 does not linger as a
    // third.
    ASSERT_EQ(tpl.collisionMeshes.Count(), 2);
    const cdtMESH& second = *tpl.collisionMeshes[1];
    EXPECT_EQ(second.nodeIndex, 2);
    EXPECT_EQ(second.faceCount, 2);
    EXPECT_EQ(second.info[0], 7.0f);
    const uint8_t* payload = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(cdtOpenMeshData(second.bytes.Data(), second.bytes.Count(), payload, size));
    ASSERT_EQ(size, 1);
    EXPECT_EQ(payload[0], 2);
    // Two shapes occupy indices 0 and 1, so index 2 is out of range and is answered with false.
    EXPECT_FALSE(tpl.WriteShapeCache(2, *tpl.collisionMeshes[0]));
}

TEST(TemplateShapeBuild, SealedDataRefuseEveryDamage)
{
    const uint8_t payload[6] = {9, 8, 7, 6, 5, 4};
    dsVECTOR<uint8_t> sealed;
    cdtSealMeshData(payload, 6, sealed);
    ASSERT_EQ(sealed.Count(), cdtMESH_DATA_HEADER_BYTES + 6);
    const uint8_t* out = nullptr;
    int32_t size = -1;
    ASSERT_TRUE(cdtOpenMeshData(sealed.Data(), sealed.Count(), out, size));
    EXPECT_EQ(size, 6);
    EXPECT_EQ(0, std::memcmp(out, payload, 6));
    // Any changed byte (magic, version, pointer width, size, checksum,
    // payload) or a cut refuses the data.
    for (int32_t i = 0; i < sealed.Count(); ++i) {
        // Each round damages a fresh copy, so exactly one byte differs from the sealed data.
        dsVECTOR<uint8_t> damaged;
        for (uint8_t b : sealed)
            damaged.Push(b);
        damaged[i] ^= 0x10;
        EXPECT_FALSE(cdtOpenMeshData(damaged.Data(), damaged.Count(), out, size)) << "byte " << i;
        // A refusal also clears the out pointer, which held a valid payload address before the
        // first round.
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_FALSE(cdtOpenMeshData(sealed.Data(), sealed.Count() - 1, out, size));
    // Three bytes do not even fill the header, so the length has to be checked before any field is
    // read.
    EXPECT_FALSE(cdtOpenMeshData(sealed.Data(), 3, out, size));
}

TEST(TemplateShapeRegistry, ShapesFollowTheWorld)
{
    // Declared before the templates and so destroyed after them: bodies still alive at the end can
    // reach the removal counter.
    FAKE_KIT kit;
    objTEMPLATE waiting, late, never;
    TsTemplate(waiting);
    TsTemplate(late);
    never.AdoptRoot(TsNode(nullptr, 0, 2));   // not eligible
    EXPECT_EQ(waiting.RegisterCollisionShapes(), 1);
    // Registering again is harmless and gives the same answer.
    EXPECT_EQ(waiting.RegisterCollisionShapes(), 1);
    never.RegisterCollisionShapes();
    EXPECT_TRUE(cdtIsTemplateRegistered(&waiting));
    EXPECT_FALSE(cdtIsTemplateRegistered(&never));
    EXPECT_TRUE(waiting.shapes.IsEmpty());

    // The world comes: registered templates build; later ones at once.
    kit.worldReady = true;
    cdtBuildAllTemplateShapes();
    EXPECT_EQ(waiting.shapes.Count(), 2);
    late.RegisterCollisionShapes();
    EXPECT_EQ(late.shapes.Count(), 2);

    // Teardown releases them; they stay registered and build again.
    kit.tearingDown = true;
    cdtReleaseAllTemplateShapes();
    kit.tearingDown = false;
    EXPECT_TRUE(waiting.shapes.IsEmpty());
    EXPECT_TRUE(late.shapes.IsEmpty());
    EXPECT_TRUE(cdtIsTemplateRegistered(&waiting));
    cdtBuildAllTemplateShapes();
    EXPECT_EQ(late.shapes.Count(), 2);

    // Released outside a teardown, a template leaves the set; a template
    // that goes always leaves it.
    late.ReleaseCollisionShapes();
    EXPECT_FALSE(cdtIsTemplateRegistered(&late));
    {
        // Destroyed while registered and holding shapes. An entry left behind would point at a
        // dead object when the set is next walked.
        objTEMPLATE brief;
        TsTemplate(brief);
        brief.RegisterCollisionShapes();
        EXPECT_TRUE(cdtIsTemplateRegistered(&brief));
    }
    // Reset empties the template but keeps the object alive, so its address can still be looked up
    // afterwards.
    waiting.Reset();
    EXPECT_FALSE(cdtIsTemplateRegistered(&waiting));
}

}   // namespace
