// The sound configuration: "sound_config.ps" read into a snd::CONFIG record
// (projects, platforms, localizations and their language map, per-platform
// autoload banks, the game's sound categories and their volumes, listener
// and voice-over values, the DSP and effect sections), with the record's two
// lookups. Its users build one on the stack, have it read, take what they
// need and drop it.
//
// Main thread only (the parameter-script loader's).
#pragma once

#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

#include <cstdint>

namespace snd {

struct CONFIG {
    struct PROJECT {
        dsSTRING name;
        bool localized = false;
    };
    struct GROUP {
        dsSTRING name;
        dsVECTOR<int32_t> projects;   // indices into projects, repeats kept
    };
    struct CATEGORY {
        dsSTRING name;
        dsSTRING path;   // the enclosing keys, each followed by "/"
        dsVECTOR<dsSTRING> items;
    };

    // Per platform index: 0 "PC", 1 "X360", 2 "PS3".
    psARRAY autoloadBanks[3];
    int32_t sizeLimit[3];   // set by ReadSoundConfig
    float minListenerSpeed = 0.0f;
    float maxListenerSpeed = 0.0f;
    dsSTRING lastError;
    bool missing = false;   // set by ReadSoundConfig: no file was found
    dsVECTOR<PROJECT> projects;
    dsVECTOR<dsSTRING> platforms;
    dsVECTOR<dsSTRING> localizations;   // ascending byte order, no duplicates
    dsHASH_MAP<dsSTRING, dsSTRING> languageMap;
    dsSTRING defaultLocalization;
    dsVECTOR<GROUP> projectGroups;
    dsVECTOR<CATEGORY> categories;
    dsHASH_MAP<dsSTRING, float> categoryVolumes;   // linear gains
    psSECTION dspList;
    psSECTION effectsList;
    float voiceVolume = 0.0f;        // decibels
    float voiceStartTime = 200.0f;   // milliseconds
    float voiceStopTime = 1000.0f;   // milliseconds
};

// Reads "sound_config.ps" (the sound folder's, sndSoundPathText, when it has
// one; else the game's record) through the parameter-script loader into a fresh
// record: true when the whole file was read, else false after the first
// error with its message in lastError (the record keeps what came before):
// "sound_config.ps(LINE): MESSAGE" for a file that does not parse; missing
// set when there is no file.
bool ReadSoundConfig(CONFIG& config);
// The same over a root section already loaded (null: the load failed).
bool ReadSoundConfigSection(CONFIG& config, const psSECTION& root);

// The steps of the reader, each on the same record.
void ReadLocalizations(CONFIG& config, const psSECTION& section);
void ReadSoundCategories(CONFIG& config, const psSECTION& section, const dsSTRING& path);
// Expands the "<name>" references among the categories' items.
void ResolveCategoryReferences(CONFIG& config);
bool ReadProjectGroups(CONFIG& config, const psSECTION& section);

// The localization of a game language code, or the default one.
dsSTRING SelectLocalization(const char* language, const CONFIG& config);
// True when an entry names the bank: exactly, or as a file-name mask
// (an entry holding "*"), compared without regard to case.
bool IsAutoloadBank(const psARRAY& banks, const char* bankName);

}   // namespace snd
