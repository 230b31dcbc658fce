// The template collision test the engine services ask before a node of an
// instance counts as solid.
#include "engine/col/cdt_world.h"

#include <gtest/gtest.h>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tpl_shape.h"

namespace {

TEST(CdtTemplateAcceptsObject, NodesWithShapesOnlyOnceATemplateHasShapes)
{
    objTEMPLATE tpl;
    m3dOBJECT two, one;
    two.nodeIndex = 2;
    one.nodeIndex = 1;
    // Without shapes every node is seen.
    EXPECT_TRUE(cdtTemplateAcceptsObject(&tpl, &one));
    EXPECT_FALSE(cdtTemplateAcceptsObject(&tpl, nullptr));

    cdtTPL_SHAPE* shape = new cdtTPL_SHAPE;
    shape->desc = new cdtSHAPE_DESC;
    shape->desc->nodeIndices.Push(2);
    tpl.shapes.Push(shape);
    EXPECT_TRUE(cdtTemplateAcceptsObject(&tpl, &two));
    EXPECT_FALSE(cdtTemplateAcceptsObject(&tpl, &one));
}

}   // namespace
