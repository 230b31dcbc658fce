// Test support for the visibility system: visibility domains made without
// the actor registry, each over a flat footprint (the box's x and z at its
// lowest y, reaching its height up), listed in a system of the test's own.
#pragma once

#include <memory>
#include <vector>

#include "engine/env/vis_system.h"
#include "engine/obj/m3d_object.h"

namespace vis_test {

class DOMAINS {
public:
    ~DOMAINS()
    {
        // The domains go first: the nodes are their volumes' sources.
        m_domains.clear();
        m_nodes.clear();
    }

    // A domain of the flags over the box (a box without extent: one
    // without a volume), named `name` when given.
    visDOMAIN* Add(visSYSTEM& system, uint32_t flags, const m3dBOX& box, const char* name = nullptr)
    {
        auto node = std::make_unique<m3dOBJECT>();
        node->SetName(name ? name : "vis");
        node->CreateGeometry();
        node->ResizePositions(4);
        node->ResizeFaces(2);
        const float y = box.min.y;
        const m3dV corners[4] = {
            {box.min.x, y, box.min.z}, {box.min.x, y, box.max.z}, {box.max.x, y, box.max.z}, {box.max.x, y, box.min.z}};
        for (int32_t v = 0; v < 4; ++v)
            node->SetVertex(v, corners[v]);
        const int32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int32_t f = 0; f < 2; ++f)
            for (int32_t c = 0; c < 3; ++c)
                node->SetFaceVertexIndex(f, c, faces[f][c]);
        auto* desc = new visDOMAIN_DESC();
        desc->SetFlags(flags);
        desc->SetHeight(box.max.y - box.min.y);
        auto domain = std::make_unique<visDOMAIN>();
        domain->SetClassDesc(desc);
        domain->SetName(dsSTRING(node->GetName()));
        domain->GetVolume().sourceObject = node.get();
        system.AdoptDomain(domain.get());
        domain->BuildVolume();
        m_nodes.push_back(std::move(node));
        m_domains.push_back(std::move(domain));
        return m_domains.back().get();
    }

private:
    std::vector<std::unique_ptr<m3dOBJECT>> m_nodes;
    std::vector<std::unique_ptr<visDOMAIN>> m_domains;
};

}   // namespace vis_test
