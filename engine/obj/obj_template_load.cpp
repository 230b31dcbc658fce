// The template file readers: objTEMPLATE::Load and LoadBasic.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/geom/obj_edge.h"
#include "engine/geom/obj_export_text.h"
#include "engine/geom/obj_scene_overrides.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_chunks.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/obj/obj_object_record.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"
#include "engine/physkit/phys_interface.h"
#include "engine/ps/ps_text_reader.h"

namespace {

constexpr int32_t kTemplateNameSize = 64;
// The property text that marks the object giving a template its static box.
constexpr const char* kStaticBoxMarker = "cdt_cdtbox_static";
// The bound of walks up an object tree.
constexpr int kMaxTreeDepth = 4096;
// The most poses one part's box is sampled from in steps of one frame.
constexpr int32_t kMaxPartSamples = 100000;
constexpr int32_t kAffixSize = 1024;

bool ReadU8(fioFILE& file, uint8_t& value) { return file.Read(&value, 1, 1) == 1; }
bool TplReadU32(fioFILE& file, uint32_t& value) { return file.Read(&value, 4, 4) == 4; }

// A zero-terminated string of at most size bytes; false when the file ends
// first.
bool ReadText(fioFILE& file, char* buffer, int32_t size)
{
    buffer[0] = 0;
    if (file.GetBytesLeft() < 1)
        return objChunkFail(file);
    file.ReadCString(buffer, size);
    return !file.HasError();
}

// An optional chunk handed to its reader (or stepped over); true when it
// is absent.
bool ReadOptional(fioFILE& file, uint16_t id, objTEMPLATE& tpl)
{
    fioCHUNK c;
    if (!objChunkPeek(file, id, c))
        return !file.HasError();
    return objChunkDispatch(file, c, &tpl, nullptr);
}

// An optional chunk passed over whatever it holds.
bool SkipOptional(fioFILE& file, uint16_t id)
{
    fioCHUNK c;
    if (!objChunkPeek(file, id, c))
        return !file.HasError();
    if (file.GetFlags() & fioFLAG_SIZELESS_CHUNKS)
        return objChunkFail(file);
    return objChunkFinish(file, c);
}

// An optional chunk holding one length-prefixed text, kept in slot (made
// on first need); true when it is absent.
bool ReadOptionalText(fioFILE& file, uint16_t id, dsSTRING*& slot)
{
    fioCHUNK c;
    if (!objChunkPeek(file, id, c))
        return !file.HasError();
    dsSTRING text;
    if (!file.ReadString(text) || !objChunkFinish(file, c))
        return objChunkFail(file);
    if (!slot)
        slot = new dsSTRING;
    *slot = text;
    return true;
}

// An optional chunk 442: the template's parameter section, named after the
// template. Text that does not parse leaves the script as it was; only a
// read error fails the load.
bool ReadScript(fioFILE& file, objTEMPLATE& tpl)
{
    dsSTRING name;
    name.Format("Template %s script", tpl.name.CStr());
    objReadExportText(file, tpl.script, name.CStr());
    return !file.HasError();
}

// The header (741) inside chunk 740: signature, name, type name.
bool ReadHeader(fioFILE& file, objTEMPLATE& tpl, const char* givenName, fioCHUNK& outer, uint32_t& signature)
{
    fioCHUNK header;
    if (!objChunkPeek(file, objCHUNK_TEMPLATE, outer)) {
        // A file too short for the first header ends before the template.
        if (!file.HasError() && file.GetBytesLeft() < file.GetChunkHeaderBytes())
            fioReadListHeader(file, outer);
        return false;
    }
    if (!objChunkPeek(file, objCHUNK_TEMPLATE_HEADER, header))
        return false;
    char name[kTemplateNameSize];
    char typeName[kTemplateNameSize];
    if (!TplReadU32(file, signature) || !ReadText(file, name, kTemplateNameSize) ||
        !ReadText(file, typeName, kTemplateNameSize))
        return objChunkFail(file);
    if (givenName) {
        const size_t length = strnlen(givenName, objTEMPLATE_GIVEN_NAME_MAX);
        tpl.name = dsSTRING(givenName, int32_t(length));
    } else {
        tpl.name = dsSTRING(name);
    }
    tpl.typeName = dsSTRING(typeName);
    return objChunkFinish(file, header);
}

// Chunk 790: a version byte, then one option (version 1) or two (version 2).
bool ReadOptions(fioFILE& file, objTEMPLATE& tpl)
{
    fioCHUNK c;
    if (!objChunkPeek(file, objCHUNK_OPTIONS, c))
        return !file.HasError();
    uint8_t version = 0, a = 0, b = 0;
    if (!ReadU8(file, version))
        return objChunkFail(file);
    if (version == 1 || version == 2) {
        if (!ReadU8(file, a))
            return objChunkFail(file);
        tpl.flags = a ? tpl.flags | objTPL_OPTION_A : tpl.flags & ~objTPL_OPTION_A;
    }
    if (version == 2) {
        if (!ReadU8(file, b))
            return objChunkFail(file);
        tpl.flags = b ? tpl.flags | objTPL_ANIM_READY : tpl.flags & ~objTPL_ANIM_READY;
    }
    return objChunkFinish(file, c);
}

// Chunk 776: the word 1, then the minimum and maximum corners.
bool ReadBounds(fioFILE& file, objTEMPLATE& tpl, const fioCHUNK& c)
{
    uint32_t kind = 0;
    float corners[6];
    if (!TplReadU32(file, kind) || kind != 1 || file.Read(corners, 24, 4) != 24)
        return objChunkFail(file);
    tpl.bounds.min = m3dV{corners[0], corners[1], corners[2]};
    tpl.bounds.max = m3dV{corners[3], corners[4], corners[5]};
    return objChunkFinish(file, c);
}

// The steps of a full load up to the end marker; false on the first
// failure (what was read stays in the template).
bool LoadSteps(fioFILE& file, objTEMPLATE& tpl, const char* givenName, bool readTextures, objPARAM_POOL* sceneScripts,
               objOVERRIDE_GROUP*& group)
{
    fioCHUNK outer, c;
    uint32_t signature = 0;
    if (!ReadHeader(file, tpl, givenName, outer, signature))
        return false;
    objSCENE_OVERRIDES* overrides = objGetSceneOverrides();
    group = overrides ? overrides->FindGroup(tpl.name.CStr()) : nullptr;
    if (!ReadOptions(file, tpl) || signature != objTEMPLATE_MARKER)
        return false;
    if (readTextures && !objReadTextureList(file))
        return false;

    objOBJECT_READ_ARGS args;
    args.fileName = tpl.name.CStr();
    args.sections = sceneScripts;
    if (group)
        args.overrides = &group->objects;
    m3dOBJECT* root = objReadObject(file, args);
    if (!root)
        return false;
    tpl.AdoptRoot(root);

    // The object-track table goes to the reader installed for it
    // (objInstallTrackChunks).
    if (!tpl.SkipChunk750(file) || !ReadOptional(file, objCHUNK_ANIM, tpl) || !tpl.ReadMaterialTable(file) ||
        !tpl.SkipLegacyBounds(file))
        return false;

    if (!ReadScript(file, tpl))
        return false;
    if (objChunkPeek(file, objCHUNK_SCRIPT_INDEX, c)) {
        uint32_t index = 0;
        if (!TplReadU32(file, index) || !objChunkFinish(file, c))
            return objChunkFail(file);
        // An index outside the scene's list names no script.
        if (sceneScripts && index < uint32_t(sceneScripts->Count()))
            tpl.script = sceneScripts->Get(int32_t(index)).section;
    }
    if (file.HasError() || !ReadScript(file, tpl))
        return false;

    if (!ReadOptional(file, objCHUNK_GROUPS, tpl) || !tpl.ReadLodTable(file))
        return false;

    if (objChunkPeek(file, objCHUNK_AFFIXES, c)) {
        char text[kAffixSize];
        if (!ReadText(file, text, kAffixSize) || !objChunkFinish(file, c))
            return false;
        dsSTRING affixes(text);
        affixes.Compact();
        tpl.SetAffixes(affixes);
    } else {
        if (file.HasError())
            return false;
        tpl.SetAffixes(tpl.script.IsNull() ? dsSTRING() : tpl.script.GetStringDef("affixes", dsSTRING()));
    }

    if (objChunkPeek(file, objCHUNK_MATRIX_TABLE, c)) {
        if (!tpl.ReadMatrixTable(file))
            return false;
        // The list's end marker may lie after the chunk's recorded end.
        if (!(file.GetFlags() & fioFLAG_SIZELESS_CHUNKS) && file.GetPosition() < c.end)
            file.SetPosition(c.end);
    }
    if (file.HasError())
        return false;

    if (objChunkPeek(file, objCHUNK_BOUNDS, c)) {
        if (!ReadBounds(file, tpl, c))
            return false;
    } else {
        if (file.HasError())
            return false;
        tpl.flags |= objTPL_NO_BOUNDS;
    }
    if (tpl.flags & objTPL_NO_BOUNDS) {
        tpl.ComputeStaticBox(true);
        tpl.flags &= ~objTPL_NO_BOUNDS;
    }

    if (!ReadOptionalText(file, objCHUNK_EXTRA_NAME, tpl.extraName))
        return false;
    if (objChunkPeek(file, objCHUNK_EXTRA_BYTES, c)) {
        int32_t count = 0;
        if (file.Read(&count, 4, 4) != 4 || (count > 0 && count > file.GetBytesLeft()))
            return objChunkFail(file);
        if (count > 0) {
            if (!tpl.extraBytes)
                tpl.extraBytes = new dsVECTOR<uint8_t>;
            tpl.extraBytes->Resize(count);
            file.Read(tpl.extraBytes->Data(), count, 1);
        }
        if (!objChunkFinish(file, c))
            return false;
    }
    if (file.HasError())
        return false;

    if (!tpl.ReadCollisionMeshes(file))
        return false;
    if (!ReadOptionalText(file, objCHUNK_786, tpl.auxText) || !ReadOptional(file, objCHUNK_PLATFORMS, tpl))
        return false;

    if (!objChunkReadHeader(file, c) || c.id != fioCHUNK_END_ID)
        return objChunkFail(file);
    // Whatever the template chunk holds after its end marker is passed over.
    if (!(file.GetFlags() & fioFLAG_SIZELESS_CHUNKS) && file.GetPosition() < outer.end)
        file.SetPosition(outer.end);
    return !file.HasError();
}

}   // namespace

namespace {

// The box around every vertex of node's subtree, node's parent being placed
// by parent (a node's matrix is its local matrix times its parent's); false
// when no node of it has vertex positions.
bool SubtreeBox(m3dOBJECT* node, const m3dMATR& parent, m3dBOX& box)
{
    box.Reset();
    bool any = false;
    struct ITEM {
        m3dOBJECT* node;
        m3dMATR parent;
    };
    dsVECTOR<ITEM> stack;
    if (node)
        stack.Push(ITEM{node, parent});
    for (int32_t seen = 0; !stack.IsEmpty() && seen < 1000000; ++seen) {
        ITEM item = stack.Last();
        stack.Pop();
        m3dMATR matrix;
        m3dMATR::Mul(item.node->GetLocal(), item.parent, matrix);
        for (int32_t i = 0; i < item.node->vertexCount; ++i) {
            m3dV v;
            if (!item.node->GetVertex(i, v))
                break;
            matrix.TransformPoint(v);
            box.AddPoint(v);
            any = true;
        }
        if (m3dOBJECT* child = item.node->firstChild)
            for (m3dOBJECT* c = child; c; c = item.node->NextChild(c))
                stack.Push(ITEM{c, matrix});
    }
    return any;
}

// The template-space matrix of node's parent: the local matrices from the
// parent up to the root.
m3dMATR ParentMatrix(const m3dOBJECT* node)
{
    m3dMATR matrix;
    matrix.SetIdentity();
    int depth = 0;
    for (m3dOBJECT* p = node->parent; p && depth < kMaxTreeDepth; p = p->parent, ++depth) {
        m3dMATR next;
        m3dMATR::Mul(matrix, p->GetLocal(), next);
        matrix = next;
    }
    return matrix;
}

}   // namespace

void objTEMPLATE::ComputeBounds()
{
    m3dMATR id;
    id.SetIdentity();
    if (!SubtreeBox(root, id, bounds))
        bounds = m3dBOX{};
}

void objTEMPLATE::ComputeStaticBox(bool threeSamples)
{
    // The marker: the first object, depth first, whose property text holds
    // the marker text anywhere.
    m3dOBJECT* marker = nullptr;
    m3dOBJECT::Walk(root, [&marker](m3dOBJECT* node) {
        if (std::strstr(node->properties.CStr(), kStaticBoxMarker))
            marker = node;
        return marker == nullptr;
    });
    m3dOBJECT* boxed = marker ? marker : root;
    // The box of the marked subtree as the tree stands posed.
    auto posedBox = [boxed](m3dBOX& box) { return boxed && SubtreeBox(boxed, ParentMatrix(boxed), box); };

    // Each part's box over its time range, either way round.
    for (int32_t i = 0; i < GetPartCount(); ++i) {
        objANIM_SEQUENCE& part = *GetPart(i);
        part.box.Reset();
        if (!std::isfinite(part.startFrame) || !std::isfinite(part.endFrame))
            continue;   // no pose to sample: the box stays empty
        const float first = std::min(part.startFrame, part.endFrame);
        const float last = std::max(part.startFrame, part.endFrame);
        auto sample = [&](float t) {
            PoseAt(t, nullptr);
            m3dBOX box;
            if (posedBox(box))
                part.box.AddBox(box);
        };
        if (threeSamples) {
            sample(part.startFrame);
            sample((part.startFrame + part.endFrame) * 0.5f);
            sample(part.endFrame);
        } else {
            // Frame ranges come from files: the steps are bounded.
            int32_t steps = 0;
            for (float t = first; t <= last && steps < kMaxPartSamples; t = first + float(++steps))
                sample(t);
        }
    }

    PoseAt(0.0f, nullptr);
    if (!posedBox(bounds))
        bounds = m3dBOX{};
    // Every object's local box from its vertices, widened by 0.01.
    m3dOBJECT::Walk(root, [](m3dOBJECT* node) {
        node->ComputeLocalBox(nullptr);
        return true;
    });
}

int objTEMPLATE::Load(const char* givenName, bool readTextures, objPARAM_POOL* sceneScripts)
{
    // Loaded objects are partitioned as they are finished (objInstallEdgeProcessing).
    objEDGE_PARTITIONING_SCOPE partitioned(true);
    fioFILE* file = objGetLoadFile();
    if (!file)
        return 0;
    fioClearEarlyEnd();
    objOVERRIDE_GROUP* group = nullptr;
    const bool ok = LoadSteps(*file, *this, givenName, readTextures, sceneScripts, group);
    if (readTextures)
        objFreeTextureTable();
    if (!ok) {
        // With chunk sizes a cut file fails at chunk 740, whose end lies past
        // it; without them, a step that failed with less than a header left
        // found the file ending before the end marker.
        if (!fioGetEarlyEnd() && file->HasSizelessChunks() && file->GetBytesLeft() < file->GetChunkHeaderBytes())
            fioFailEarlyEnd(*file, "no end marker of the template");
        return 0;
    }
    // The override group of the template's name replaces its section and
    // texts, and exchanges its material and object-track tables with the
    // template's.
    if (group) {
        script = group->params;
        SetAffixes(group->affixes);
        if (!extraName)
            extraName = new dsSTRING;
        *extraName = group->extraName;
        SwapFileTables(group->tables);
    }
    // Compounds reserve no node indices yet: they are built later.
    if (!(objGetLoadFlags() & objLOAD_KEEP_EXPORT_ROOTS))
        CollapseExportRoot(0);
    objRunTemplatePrepare(this);
    if (root && !root->params.IsNull())
        root->params.RemoveKey("#ssl");
    // The physics system loads the template's physics data.
    if (physINTERFACE* physics = physGetInterface())
        physics->OnTemplateLoaded(this);
    return 1;
}

int objTEMPLATE::LoadBasic(const char* givenName)
{
    fioFILE* file = objGetLoadFile();
    if (!file)
        return 0;
    fioFILE& f = *file;
    fioClearEarlyEnd();
    fioCHUNK outer, c;
    uint32_t signature = 0;
    if (!ReadHeader(f, *this, givenName, outer, signature) || !SkipOptional(f, objCHUNK_OPTIONS))
        return 0;
    // The texture list is required here, and passed over.
    if (!objChunkPeek(f, objCHUNK_TEX_LIST, c) && !objChunkPeek(f, objCHUNK_TEX_LIST_OLD, c))
        return 0;
    if ((f.GetFlags() & fioFLAG_SIZELESS_CHUNKS) || !objChunkFinish(f, c))
        return 0;
    if (signature != objTEMPLATE_MARKER)
        return 0;
    objOBJECT_READ_ARGS args;
    args.fileName = name.CStr();
    m3dOBJECT* tree = objReadObject(f, args);
    if (!tree)
        return 0;
    AdoptRoot(tree);
    if (!SkipChunk750(f) || !ReadOptional(f, objCHUNK_ANIM, *this) || !ReadMaterialTable(f))
        return 0;
    if (flags & objTPL_NO_BOUNDS) {
        ComputeStaticBox(true);
        flags &= ~objTPL_NO_BOUNDS;
    }
    return 1;
}
