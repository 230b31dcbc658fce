// lvlSTATIC_WORLD: the loaded level's static scene: the objects of the
// level geometry that no instance owns, by index, and the count the level
// keeps with them (the number of static objects the level file declared).
//
// The level loader makes it from the level tree (each object at its node
// index, the scene's object table) when the level's scene is in place,
// before the physics world is made from it, and drops it before the level
// tree goes; lvlGetStaticWorld answers null in between.
//
// The level system's state word is gsGetLevelState (gs_level.h).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class m3dOBJECT;

class lvlSTATIC_WORLD {
public:
    // The object of that index; null outside 0..GetObjectCount()-1.
    m3dOBJECT* GetObject(int32_t index) const
    {
        return index >= 0 && index < m_objects.Count() ? m_objects[index] : nullptr;
    }
    int32_t GetObjectCount() const { return m_objects.Count(); }
    // The object gets the next index; the world does not own it.
    void AddObject(m3dOBJECT* object) { m_objects.Push(object); }
    // Each object of a level's static table (null entries keep their
    // index) marked a level object, colliding as its property blocks say
    // (every type when it has none), then added: what the level loader
    // publishes and the tools that build a level's collision without it.
    void AddLevelObjects(const dsVECTOR<m3dOBJECT*>& objects);
    void ClearObjects() { m_objects.Clear(); }

    int32_t GetCount() const { return m_count; }
    void SetCount(int32_t count) { m_count = count; }

    // The level file the objects were read from, beside which the level's
    // caches lie; "" when the level has none on disk.
    const char* GetFilePath() const { return m_filePath.CStr(); }
    void SetFilePath(const char* path) { m_filePath = path ? path : ""; }

private:
    dsVECTOR<m3dOBJECT*> m_objects;
    int32_t m_count = 0;
    dsSTRING m_filePath;
};

// The static world of the loaded level; null without one. Not owned.
lvlSTATIC_WORLD* lvlGetStaticWorld();
void lvlSetStaticWorld(lvlSTATIC_WORLD* world);
