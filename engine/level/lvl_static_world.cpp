/*
 * Marks a level's objects and files them into the static world, and holds the single global
 * pointer to that world; setting the pointer frees nothing it replaces.
 */
#include "engine/level/lvl_static_world.h"

#include "engine/obj/m3d_object.h"

void lvlSTATIC_WORLD::AddLevelObjects(const dsVECTOR<m3dOBJECT*>& objects)
{
    for (m3dOBJECT* object : objects) {
        if (object) {
            object->flags |= m3dOBJ_LEVEL_OBJECT;
            object->ApplyCollisionBlocks(object->properties);
        }
        AddObject(object);
    }
}

namespace {
lvlSTATIC_WORLD* gStaticWorld = nullptr;
}   // namespace

lvlSTATIC_WORLD* lvlGetStaticWorld() { return gStaticWorld; }

void lvlSetStaticWorld(lvlSTATIC_WORLD* world) { gStaticWorld = world; }
