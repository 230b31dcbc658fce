// Animation files and object trees for the skeleton dictionary, project,
// registry and cinematic store tests.
//
// A tree is a list of nodes {name, parent, nodeId, forced}: node i links
// under node `parent` (-1: the root, which must come first); `forced`
// gives it the property block "export_force_animobj". An animation file
// made from a tree has one track per node id, whose constant position is
// (TrackX(id), 0, 0), so that the track a node reaches tells which node of
// the file it was; its sequences span frames [start, end] with a length of
// 1 s.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/anim/anm_animation.h"
#include "engine/anim/anm_data_loader.h"
#include "engine/anim/anm_startup.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace anim_test {

struct TREE_NODE {
    const char* name;
    int parent;
    int16_t nodeId;
    bool forced = true;
};

struct SEQUENCE_DESC {
    const char* name;
    float start;
    float end;
};

inline float TrackX(int id) { return float(id * 10 + 1); }

inline m3dOBJECT* MakeTree(const std::vector<TREE_NODE>& nodes)
{
    std::vector<m3dOBJECT*> made;
    for (const TREE_NODE& n : nodes) {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->SetName(n.name);
        o->nodeIndex = int16_t(made.size());
        o->nodeId = n.nodeId;
        if (n.forced)
            o->properties = dsSTRING("export_force_animobj\n");
        if (n.parent >= 0)
            m3dOBJECT::LinkToParent(o, made[size_t(n.parent)]);
        made.push_back(o);
    }
    return made.empty() ? nullptr : made[0];
}

// A template of the tree with one constant track per node id and the
// sequences (the caller owns it).
inline objTEMPLATE* MakeAnimTemplate(const std::vector<TREE_NODE>& nodes, const std::vector<SEQUENCE_DESC>& sequences)
{
    auto* tpl = new objTEMPLATE;
    tpl->AdoptRoot(MakeTree(nodes));
    tpl->anim = new objTEMPLATE_ANIM;
    int tracks = 0;
    for (const TREE_NODE& n : nodes)
        tracks = n.nodeId + 1 > tracks ? n.nodeId + 1 : tracks;
    tpl->anim->tracks.Resize(tracks);
    for (int i = 0; i < tracks; ++i) {
        objTRACK& track = tpl->anim->tracks[i];
        track.pos = m3dV{TrackX(i), 0.0f, 0.0f};
        track.flags = objTRACK_CONSTANT | objTRACK_POS;
    }
    for (const SEQUENCE_DESC& s : sequences) {
        objANIM_SEQUENCE& seq = tpl->anim->sequences.PushDefault();
        seq.name = s.name;
        seq.startFrame = s.start;
        seq.endFrame = s.end;
        const float length = 1.0f;
        std::memcpy(&seq.values[2], &length, 4);
    }
    return tpl;
}

// An instance owning a tree.
struct TREE_INSTANCE {
    objINSTANCE instance;
    explicit TREE_INSTANCE(const std::vector<TREE_NODE>& nodes) { instance.AdoptTree(MakeTree(nodes)); }

    m3dOBJECT* Find(const char* name) { return m3dOBJECT::FindByName(instance.root, name); }
    int16_t Id(const char* name)
    {
        m3dOBJECT* o = Find(name);
        return o ? o->nodeId : int16_t(-999);
    }
};

// The x of the track a node index reaches in the data; -1 when none.
inline float ReachedX(const animANIMATION& data, int32_t nodeIndex)
{
    const objTRACK* track = data.FindTrack(nodeIndex);
    return track ? track->pos.x : -1.0f;
}

inline psSECTION ParseText(const std::string& text)
{
    psPARSER parser;
    psSECTION root;
    EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root)) << text;
    return root;
}

// Writes the template as a template file (with its texture list, which the
// animation loader passes over); false when the file does not write.
inline bool SaveTemplateFile(objTEMPLATE& tpl, const std::string& path)
{
    fioFILE_DISK file;
    if (!file.Open(path.c_str(), fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS, 0))
        return false;
    objSetLoadFile(&file, false);
    const bool saved = tpl.Save(true) == 1;
    objSetLoadFile(nullptr, false);
    return file.Close() && saved;
}

// Clears the process-wide animation data loader before and after a test.
class AnimDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        animInit();
        objInstallTrackChunks();
        animGetDataLoader().Clear();
        animGetDataLoader().SetFolder("");
    }
    void TearDown() override
    {
        animGetDataLoader().Clear();
        animGetDataLoader().SetFolder("");
    }
    // Keeps a template as the loader's data of that name.
    static animANIMATION* AddFile(const char* name, const std::vector<TREE_NODE>& nodes,
                                  const std::vector<SEQUENCE_DESC>& sequences)
    {
        return animGetDataLoader().Adopt(name, MakeAnimTemplate(nodes, sequences));
    }
};

}   // namespace anim_test
