// A template of plain objects under one root, the smallest tree the object
// tests need: the first object added is the root, every later one its child.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"

namespace objtest {

struct FLAT_TEMPLATE {
    objTEMPLATE tpl;
    std::vector<m3dOBJECT*> objects;

    // Objects indexed 0 .. count - 1.
    explicit FLAT_TEMPLATE(int32_t count = 0)
    {
        for (int32_t i = 0; i < count; ++i)
            Add(i);
    }
    // The next object, with node index `index` and, when given, a name.
    m3dOBJECT* Add(int32_t index, const char* name = nullptr)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        if (name)
            o->SetName(name);
        o->nodeIndex = int16_t(index);
        if (objects.empty())
            tpl.AdoptRoot(o);
        else
            m3dOBJECT::LinkToParent(o, objects[0]);
        objects.push_back(o);
        return o;
    }
};

}   // namespace objtest
