// Template and scene files written in memory for the loader tests and the
// objtool fixtures.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_chunks.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_object_record.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"

namespace objtest {

using BYTES = std::vector<uint8_t>;

// Runs `save` with a fresh memory file as the current object file: its
// result in `result`, the bytes written returned.
template <class SAVE>
BYTES SavedBytes(SAVE save, int* result = nullptr)
{
    fioFILE_MEM file;
    file.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    objSetLoadFile(&file, false);
    const int r = int(save());
    objSetLoadFile(nullptr, false);
    if (result)
        *result = r;
    file.Close();
    return BYTES(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

// The ids of the top-level chunks, in file order (end markers included).
inline std::vector<int> TopLevelIds(const BYTES& bytes)
{
    fioFILE_MEM file;
    file.OpenBuffer(const_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()), fioFLAG_READ);
    std::vector<int> ids;
    while (file.GetBytesLeft() > 0) {
        fioCHUNK c;
        ids.push_back(file.ReadChunkHeader(&c));
        if (file.HasError())
            break;
        if (c.id != fioCHUNK_END_ID)
            file.SetPosition(c.end);
    }
    return ids;
}

// Chunks opened and closed in nesting order; the ends are patched when the
// bytes are taken (with fioFLAG_SIZELESS_CHUNKS in flags: headers of ids
// alone).
class BUILDER {
public:
    explicit BUILDER(uint32_t flags = 0) { m_file.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS | flags); }

    void Begin(uint16_t id)
    {
        m_open.emplace_back();
        m_file.BeginChunk(id, &m_open.back());
    }
    void End()
    {
        m_file.EndChunk(&m_open.back());
        m_open.pop_back();
    }
    void EndMarker() { m_file.WriteEndChunk(); }
    void U8(uint8_t v) { m_file.WriteSwapped(&v, 1, 1); }
    void U32(uint32_t v) { m_file.WriteSwapped(&v, 4, 4); }
    void F32(float v) { m_file.WriteSwapped(&v, 4, 4); }
    void CStr(const char* text) { m_file.WriteCString(text); }
    void Str(const char* text) { fioWriteString(&m_file, text, int32_t(std::strlen(text))); }
    void Tree(m3dOBJECT* root) { objWriteObjectTree(m_file, root); }
    // A spline record (the word -1 and its chunk list).
    void Spline(const m3dSPL* spline) { m_file.WriteSpline(spline); }
    // A chunk holding one zero-terminated text.
    void TextChunk(uint16_t id, const char* text)
    {
        Begin(id);
        CStr(text);
        End();
    }

    BYTES Take()
    {
        m_file.Close();
        return BYTES(m_file.GetBuffer(), m_file.GetBuffer() + m_file.GetSize());
    }

private:
    fioFILE_MEM m_file;
    std::vector<fioCHUNK> m_open;
};

// Two objects: "crate" with the child "lid" one unit up.
inline m3dOBJECT* CrateTree()
{
    m3dOBJECT* root = m3dOBJECT::Create();
    root->SetName("crate");
    m3dOBJECT* lid = m3dOBJECT::Create();
    lid->SetName("lid");
    lid->nodeIndex = 1;
    lid->AllocLocalMatrix().SetTranslation(0.0f, 1.0f, 0.0f);
    root->AddChild(lid);
    return root;
}

// The start of a template: chunk 740 opened, its header 741.
inline void TemplateHeader(BUILDER& b, const char* name, const char* typeName = "box",
                           uint32_t signature = objTEMPLATE_MARKER)
{
    b.Begin(objCHUNK_TEMPLATE);
    b.Begin(objCHUNK_TEMPLATE_HEADER);
    b.U32(signature);
    b.CStr(name);
    b.CStr(typeName);
    b.End();
}

// Chunk 341: per texture its 342 name and, after it, 344 renames in a 343.
inline void TextureList(BUILDER& b, const std::vector<std::vector<const char*>>& textures)
{
    b.Begin(objCHUNK_TEX_LIST);
    b.U32(uint32_t(textures.size()));
    for (const auto& names : textures) {
        b.TextChunk(objCHUNK_TEX_NAME, names[0]);
        if (names.size() > 1) {
            b.Begin(objCHUNK_TEX_RENAMES);
            b.U32(uint32_t(names.size() - 1));
            for (size_t i = 1; i < names.size(); ++i)
                b.TextChunk(objCHUNK_TEX_RENAME, names[i]);
            b.End();
        }
    }
    b.EndMarker();
    b.End();
}

inline void Tree(BUILDER& b)
{
    m3dOBJECT* tree = CrateTree();
    b.Tree(tree);
    m3dOBJECT::DeleteTree(tree);
}

inline void Bounds(BUILDER& b, const float (&corners)[6])
{
    b.Begin(objCHUNK_BOUNDS);
    b.U32(1);
    for (float f : corners)
        b.F32(f);
    b.End();
}

// The end marker of the template and the end of chunk 740.
inline void TemplateEnd(BUILDER& b)
{
    b.EndMarker();
    b.End();
}

// crate.tpl: the crate tree with a texture list (one renamed texture) and
// bounds.
inline BYTES CrateFile()
{
    BUILDER b;
    TemplateHeader(b, "crate", "box");
    TextureList(b, {{"crate_side"}, {"crate_lid_old", "crate_lid"}});
    Tree(b);
    Bounds(b, {-1.0f, 0.0f, -1.0f, 1.0f, 2.0f, 1.0f});
    TemplateEnd(b);
    return b.Take();
}

// The group list (541) without tables: the chunk a scene file ends with.
inline void SceneGroupList(BUILDER& b)
{
    b.Begin(objCHUNK_GROUPS);
    b.U32(0);
    b.End();
}

// small.scn: the scene header, a template list of one crate, a static tree
// of three objects, a text and the group list (flags: the builder's).
inline BYTES SmallSceneFile(uint32_t flags = 0)
{
    BUILDER b(flags);
    b.Begin(objCHUNK_SCENE_HEADER);
    for (uint32_t w : {1u, 2u, 3u, 4u})
        b.U32(w);
    b.End();
    b.Begin(objCHUNK_TEMPLATES);
    b.U32(1);
    TemplateHeader(b, "crate", "box");
    Tree(b);
    TemplateEnd(b);
    b.EndMarker();
    b.End();
    m3dOBJECT* ground = m3dOBJECT::Create();
    ground->SetName("ground");
    m3dOBJECT* rock = m3dOBJECT::Create();
    rock->SetName("rock");
    rock->nodeIndex = 1;
    m3dOBJECT* moss = m3dOBJECT::Create();
    moss->SetName("moss");
    moss->nodeIndex = 2;
    ground->AddChild(rock);
    rock->AddChild(moss);
    b.Tree(ground);
    m3dOBJECT::DeleteTree(ground);
    b.Begin(objCHUNK_SCENE_TEXT);
    b.Str("small");
    b.End();
    b.EndMarker();
    SceneGroupList(b);
    return b.Take();
}

// The bytes (the first `keep` of them) as the current object file for the
// length of a call, opened with fioFLAG_READ and flags.
class LOAD_FILE {
public:
    explicit LOAD_FILE(const BYTES& bytes, size_t keep = SIZE_MAX, uint32_t flags = 0) : m_bytes(bytes)
    {
        if (keep < m_bytes.size())
            m_bytes.resize(keep);
        m_file.OpenBuffer(m_bytes.empty() ? nullptr : m_bytes.data(), int32_t(m_bytes.size()), fioFLAG_READ | flags);
        objSetLoadFile(&m_file, true);
    }
    ~LOAD_FILE() { objSetLoadFile(nullptr, false); }
    LOAD_FILE(const LOAD_FILE&) = delete;
    LOAD_FILE& operator=(const LOAD_FILE&) = delete;
    fioFILE_MEM& File() { return m_file; }

private:
    BYTES m_bytes;
    fioFILE_MEM m_file;
};

// A template file of the crate tree; `body` writes the chunks between the
// tree and the end marker (flags: the builder's).
template <class BODY>
BYTES CrateTemplateWith(BODY body, const char* name = "crate", uint32_t flags = 0)
{
    BUILDER b(flags);
    TemplateHeader(b, name);
    Tree(b);
    body(b);
    TemplateEnd(b);
    return b.Take();
}

// Loads a template from the bytes; the loader's result.
inline int LoadTemplate(const BYTES& bytes, objTEMPLATE& tpl, const char* name = nullptr, bool textures = false,
                        objPARAM_POOL* scripts = nullptr)
{
    LOAD_FILE file(bytes);
    return tpl.Load(name, textures, scripts);
}

// Installs the animation track chunks' reader and writer for the life of
// the object and takes them out again, so that the tests after it in the
// program load templates without them.
struct TRACK_CHUNKS {
    TRACK_CHUNKS() { objInstallTrackChunks(); }
    ~TRACK_CHUNKS()
    {
        objSetChunkReader(objCHUNK_ANIM, false, nullptr);
        objSetChunkWriter(objCHUNK_ANIM, false, nullptr);
    }
    TRACK_CHUNKS(const TRACK_CHUNKS&) = delete;
    TRACK_CHUNKS& operator=(const TRACK_CHUNKS&) = delete;
};

}   // namespace objtest
