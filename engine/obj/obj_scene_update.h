// The scene update data (objSCENE_UPDATE): replacements read from the file
// named after a scene with "_u" appended, loaded before the scene, held in
// one process-wide pointer of the loading thread. It carries the 16-byte
// header that the scene's chunk 960 must repeat (else the scene load drops
// it) and entries found by template name; a template loaded while an entry
// of its name exists ends with the entry's script, affixes, extra name and
// animation. A scene load deletes the data at its end.
//
// The scene's script list (objSCENE_SCRIPTS): the sections of chunk 1154,
// which templates of the scene take by index (chunk 444).
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_section.h"

// A template's animation (engine/obj/obj_track.h).
struct objTEMPLATE_ANIM;

struct objSCENE_UPDATE_ENTRY {
    dsSTRING name;                      // the template's name
    psSECTION script;                   // replaces the template's script
    dsSTRING affixes;                   // replaces its affixes
    dsSTRING text;                      // replaces its extra name
    objTEMPLATE_ANIM* anim = nullptr;   // exchanged with its animation; owned
};

class objSCENE_UPDATE {
public:
    // The first word of an update file.
    static constexpr uint32_t kFileTag = 257;

    objSCENE_UPDATE() = default;
    ~objSCENE_UPDATE();
    objSCENE_UPDATE(const objSCENE_UPDATE&) = delete;
    objSCENE_UPDATE& operator=(const objSCENE_UPDATE&) = delete;

    // Opens the file at path and reads it as the current object file (the
    // previous one is restored). True when it opened and its first 4-byte
    // word is kFileTag; the 16-byte header follows.
    bool Read(const char* path);
    // The entry of a template name (case-insensitive); null when none.
    objSCENE_UPDATE_ENTRY* Find(const char* name);
    objSCENE_UPDATE_ENTRY& AddEntry(const char* name);

    uint32_t header[4] = {0, 0, 0, 0};

private:
    dsVECTOR<objSCENE_UPDATE_ENTRY*> m_entries;
};

// The process-wide update data; null when none is loaded.
objSCENE_UPDATE* objGetSceneUpdate();
// Replaces the update data (the old one is deleted; null: none).
void objSetSceneUpdate(objSCENE_UPDATE* data);
// Loads the update data of the scene at scenePath from the file named
// scenePath + "_u" (just "_u" for a null or empty path): the old data goes
// first; true, the data kept, when the file reads; false, no data, when it
// is missing or not update data.
bool objLoadSceneUpdate(const char* scenePath);
// Deletes the update data, if any.
void objFreeSceneUpdate();

struct objSCENE_SCRIPTS {
    dsVECTOR<psSECTION> sections;
    dsVECTOR<uint8_t> taken;   // one mark per section, set when a template took it

    // The section at index, marked taken; false (nothing marked) out of range.
    bool Take(int32_t index, psSECTION& out);
};
