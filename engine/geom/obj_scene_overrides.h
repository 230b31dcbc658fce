// The scene override set (objSCENE_OVERRIDES): the placement and parameters
// of a scene's template objects, instances and root objects, recorded by
// name in the file named after the scene with "_u" appended.
//
// objLoadSceneOverrides reads such a file and makes it the process-wide
// current set (one pointer of the loading thread). While a scene loads with
// a current set, the object readers give root objects, template objects and
// instances the recorded sections, affixes and matrices of their names; the
// template loader takes its group's section, texts and file tables. The
// scene loader drops the set when its stamp differs from the scene's chunk
// 960 and deletes it at the end of the load.
//
// The file (little-endian; a string is a 32-bit length and its characters,
// no terminator; a section is its parameter-script text as a string):
//   version 257; the scene stamp (four 32-bit words); the scene name; the
//   scene section; a byte 1 and the camera record (chunk 940), or a byte 0;
//   the group count and the groups (name, section, affixes, extra name, the
//   object count and the object records, the object-track table as chunk
//   744 and the material table as chunk 742); the instance count and the
//   instance records (name, section, affixes, alternative name, template
//   name, world matrix); the root-object count and the object records
//   (name, affixes, section, local matrix). A matrix is 16 floats.
//
// Every list is sorted by byte-wise name comparison and searched by
// bisection; an empty or null name searches for the empty name.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_section.h"

class fioFILE;
class m3dOBJECT;
class objSCENE;
class m3dCAMERA;

// One object of a template's tree or of the scene's root tree.
struct objOVERRIDE_OBJECT {
    dsSTRING name;
    psSECTION params;   // the object's script section
    dsSTRING affixes;   // the object's property text
    m3dMATR matrix{};   // local matrix
};

// One placed instance.
struct objOVERRIDE_INSTANCE {
    dsSTRING name;
    psSECTION params;
    dsSTRING affixes;        // the instance's property text
    dsSTRING altName;        // the instance's alternative name
    dsSTRING templateName;   // the name of the template it places
    m3dMATR matrix{};        // world matrix
};

// A name-sorted list of owned records {name, record}; the name shares the
// record's string.
template <class RECORD>
class objOVERRIDE_LIST {
public:
    struct ENTRY {
        dsSTRING name;
        RECORD* record;
    };

    objOVERRIDE_LIST() = default;
    ~objOVERRIDE_LIST() { Clear(); }
    objOVERRIDE_LIST(const objOVERRIDE_LIST&) = delete;
    objOVERRIDE_LIST& operator=(const objOVERRIDE_LIST&) = delete;

    // Takes ownership of the record and appends it (the list is unsorted
    // until Sort).
    RECORD& Add(RECORD* record);
    // Files every record under its name as it is now and orders the entries
    // by byte-wise name comparison (stable).
    void Sort();
    // On a sorted list: removes every entry whose name occurs more than
    // once (all of them, not only the extra ones).
    void RemoveDuplicateNames();
    // Bisection in a sorted list; null when no entry has the name.
    RECORD* Find(const char* name) const;
    // Deletes every record.
    void Clear();

    int32_t Count() const { return m_entries.Count(); }
    RECORD& operator[](int32_t i) const { return *m_entries[i].record; }

private:
    dsVECTOR<ENTRY> m_entries;
};

using objOVERRIDE_OBJECT_LIST = objOVERRIDE_LIST<objOVERRIDE_OBJECT>;
using objOVERRIDE_INSTANCE_LIST = objOVERRIDE_LIST<objOVERRIDE_INSTANCE>;

// One template of the scene (flag objTPL_FROM_SCENE).
struct objOVERRIDE_GROUP {
    dsSTRING name;
    psSECTION params;     // the template's script section
    dsSTRING affixes;     // the template's affix text
    dsSTRING extraName;   // the template's extra name (chunk 779)
    // Holds the template's material table and object-track table (the file
    // tables of its template file); nothing else of it is used. The template
    // loader swaps them into the template of the group's name
    // (objTEMPLATE::SwapFileTables).
    objTEMPLATE tables;
    objOVERRIDE_OBJECT_LIST objects;   // the template's objects by name

    objOVERRIDE_OBJECT* FindObject(const char* objectName) const { return objects.Find(objectName); }
};

using objOVERRIDE_GROUP_LIST = objOVERRIDE_LIST<objOVERRIDE_GROUP>;

class objSCENE_OVERRIDES {
public:
    // The first word of an override file.
    static constexpr uint32_t FILE_VERSION = 257;

    objSCENE_OVERRIDES() = default;
    ~objSCENE_OVERRIDES();
    objSCENE_OVERRIDES(const objSCENE_OVERRIDES&) = delete;
    objSCENE_OVERRIDES& operator=(const objSCENE_OVERRIDES&) = delete;

    // Reads an override file at the file's position (the file is the
    // current object file while it reads; the previous one is restored).
    // False on a version other than FILE_VERSION, a truncated file or a
    // count or length past the bytes left; the lists are sorted after.
    bool Read(fioFILE& file);
    // Writes the set in the file form, the lists in their current order;
    // false when the file reports a write error. The group tables are
    // written from where they are: saving twice writes the same bytes.
    bool Write(fioFILE& file) const;
    // Fills the set from a loaded scene (the set is emptied first): its
    // stamp, name, section and camera record (taken over from the scene);
    // a group per template with objTPL_FROM_SCENE (its tables moved into
    // the group, its objects in pre-order); a record per instance; the root
    // tree's objects. Lists end sorted; names that occur more than once in
    // a group or among the root objects are removed.
    void Capture(objSCENE& scene);
    // Empties the set (every record deleted, strings and sections released).
    void Clear();

    objOVERRIDE_GROUP* FindGroup(const char* groupName) const { return groups.Find(groupName); }
    objOVERRIDE_INSTANCE* FindInstance(const char* instanceName) const { return instances.Find(instanceName); }
    // The object record of the name in the group's list, or in the root
    // list for a null group.
    objOVERRIDE_OBJECT* FindObject(const objOVERRIDE_GROUP* group, const char* objectName) const
    {
        return group ? group->FindObject(objectName) : rootObjects.Find(objectName);
    }

    uint32_t stamp[4] = {0, 0, 0, 0};   // the scene's chunk 960
    dsSTRING sceneName;
    psSECTION sceneParams;
    m3dCAMERA* camera = nullptr;   // owned; null: none
    objOVERRIDE_GROUP_LIST groups;
    objOVERRIDE_INSTANCE_LIST instances;
    objOVERRIDE_OBJECT_LIST rootObjects;
};

// The record writers of the file form.
void objWriteOverrideObject(const objOVERRIDE_OBJECT& record, fioFILE& file);
void objWriteOverrideInstance(const objOVERRIDE_INSTANCE& record, fioFILE& file);
void objWriteOverrideGroup(const objOVERRIDE_GROUP& record, fioFILE& file);

// The process-wide current set; null when none.
objSCENE_OVERRIDES* objGetSceneOverrides();
// Replaces the current set (the old one is deleted; null: none).
void objSetSceneOverrides(objSCENE_OVERRIDES* overrides);
// Reads the override file of the scene at scenePath (scenePath + "_u"; just
// "_u" for a null or empty path) into a new current set: the old set goes
// first. False, no set current, when the file is missing or does not read.
bool objLoadSceneOverrides(const char* scenePath);
// Writes the current-format file of the set to path; false when it cannot
// be created or written.
bool objSaveSceneOverrides(const objSCENE_OVERRIDES& overrides, const char* path);
// A new set captured from the scene (objSCENE_OVERRIDES::Capture); the
// caller owns it.
objSCENE_OVERRIDES* objCaptureSceneOverrides(objSCENE& scene);

// The three kinds of list are built in obj_scene_overrides.cpp.
extern template class objOVERRIDE_LIST<objOVERRIDE_OBJECT>;
extern template class objOVERRIDE_LIST<objOVERRIDE_INSTANCE>;
extern template class objOVERRIDE_LIST<objOVERRIDE_GROUP>;
