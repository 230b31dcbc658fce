// Configuration objects and the global configuration.
//
// The program's settings live in one global configuration built at start-up
// from two layers: a base (the text built into the program, named
// "game_default", see ap_config_builtin.h) and the machine's local copy in
// the save folder, which holds only the keys whose values differ from the
// base. The local layer is the configuration's own section; the base is its
// first linked section, so a key missing locally reads from the base.
// Settings are read and written by a dotted name of section and key
// ("Video.VIDEO_SizeX"); a missing key reads as not found and nothing is
// written back. Saving writes the local layer only when it differs from the
// base.
//
// A configuration text starts with a header section "cfg_header": "type"
// ("base" or "diff"), "version" (of a base), "base" (in a local copy: the
// name of its base) and "state_list" (dotted names whose values are mirrored
// into event-manager variables, so that scripts and subsystems can watch
// them change; while the event manager runs, reads of those names answer the
// variable and writes set it).
//
// Classes:
//   apCONFIG              the layers, reads, writes and saving; loads and
//                         saves nothing itself (a user configuration derives
//                         its own storage from it);
//   apCONFIG_FILE         configuration files in the save folder;
//   apCONFIG_PACKED_FILE  as the file class, and the name "game_default"
//                         answers the built-in base; a local copy always
//                         gets a "diff" header whose base is "game_default".
//
// Threads: a configuration belongs to the main thread. Only reads of
// state-list names (ReadStateVar) may come from other threads.
//
// A configuration travels as a script value of type "refCONFIG", a shared
// handle without script methods or properties.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_string.h"
#include "engine/os/os_lock.h"
#include "engine/ps/ps_section.h"

class psARRAY;

// Flag bits of a configuration.
enum {
    apCONFIG_MODIFIED = 1,    // changed since the last save
    apCONFIG_FROM_BASE = 2,   // created from the base; no local copy was used
};

// The languages as "lang.cfg", the "Language" settings value and
// apConfigSetLanguage number them. The system-information layer numbers its
// language index differently (osGetLanguageIndex: en, fr, es, it, de); the
// two convert with apConfigLanguageToOsIndex and apConfigLanguageFromOsIndex.
enum apCONFIG_LANGUAGE {
    apLANGUAGE_ENGLISH = 0,
    apLANGUAGE_FRENCH = 1,
    apLANGUAGE_ITALIAN = 2,
    apLANGUAGE_GERMAN = 3,
    apLANGUAGE_SPANISH = 4,
};

class apCONFIG {
public:
    apCONFIG();
    virtual ~apCONFIG();
    apCONFIG(const apCONFIG&) = delete;
    apCONFIG& operator=(const apCONFIG&) = delete;

    // --- operations a derived configuration may replace ----------------------

    // Writes the current value of every state-list variable into the own
    // section. False without a section or without the event manager.
    virtual bool CommitState();
    // Rebuilds the state map from "cfg_header.state_list": each name becomes
    // an event-manager variable (no change event) holding the name's value.
    // Only with a section and a running event manager; false otherwise.
    virtual bool LoadStateList();
    // Called when a configuration is created from its base alone; false.
    virtual bool OnCreatedFromBase(const char* ownName, const psSECTION& base, psSECTION& section);
    // Reads the configuration called `name` into `out`; this class has no
    // storage and answers false.
    virtual bool Load(const char* name, psSECTION& out);
    // Writes `section` under `name`; false here.
    virtual bool Save(const char* name, psSECTION& section);
    // Removes the stored copy `name`, so that a later load finds none; true
    // when none is left. False here.
    virtual bool DiscardCopy(const char* name);
    // The name of the base of a local copy; empty here.
    virtual dsSTRING GetBaseName(const psSECTION& section);
    // Records the base's name in a local copy's header; nothing here.
    virtual void SetBaseName(const char* name, psSECTION& section);
    // Removes the key "Debug" from the own section (own keys only), so that
    // debugging switches never reach a saved copy. The list is not used.
    virtual void RemoveDebugSection(const psARRAY& list);

    // --- reads and writes ------------------------------------------------------

    // The value of a dotted name: the live variable for a state-list name
    // while the event manager runs, else the own section's lookup (own keys,
    // then the base). Empty when missing.
    dsDATA Get(const char* name) const;
    // Sets a value. With existingOnly, a state-list name sets its variable
    // (the section follows at the next CommitState), and any other name must
    // already be found in either layer. The value is stored in the own
    // section, replacing an own key of that name. Success sets
    // apCONFIG_MODIFIED.
    bool Set(const char* name, const dsDATA& value, bool existingOnly);

    // Typed reads: a value converts in typed-read mode, and, when that fails
    // and the value is not empty, in explicit mode. False (out untouched)
    // when missing or not convertible. The two-part forms join section and
    // key with ".".
    // Every read answers false for a null name; the two-part forms also for
    // a null section or key, without joining anything.
    bool GetBool(const char* name, bool& out) const;
    bool GetInt(const char* name, int& out) const;
    bool GetFloat(const char* name, float& out) const;
    bool GetString(const char* name, dsSTRING& out) const;
    bool GetInt(const char* section, const char* key, int& out) const;
    bool GetBool(const char* section, const char* key, bool& out) const;
    bool GetString(const char* section, const char* key, dsSTRING& out) const;

    // Typed writes through Set.
    bool SetInt(const char* name, int value, bool existingOnly);
    bool SetFloat(const char* name, float value, bool existingOnly);
    bool SetBool(const char* name, bool value, bool existingOnly);
    bool SetString(const char* name, const char* value, bool existingOnly);

    // The current value of a state-list variable. False when the event
    // manager is not running or the name is not in the state list; an unset
    // variable gives true with an empty value. Safe on any thread.
    bool ReadStateVar(const char* name, dsDATA& out) const;
    // The variable index of a state-list name, or -1. Safe on any thread.
    int32_t FindStateVar(const char* name) const;

    // --- loading and saving ----------------------------------------------------

    // Null section, empty names, empty state map, base version -1.
    void Reset();
    // Loads the local copy `ownName` (its header must say "diff"), then its
    // base (which must be a "base" with a version), links the base under the
    // own section and loads the state list. Clears both flag bits. False
    // when any step fails.
    bool LoadDiff(const char* ownName);
    // Loads the base `baseName` alone and starts an empty own section named
    // `ownName` over it; sets apCONFIG_FROM_BASE. False when the base does
    // not load as a base.
    bool LoadBase(const char* baseName, const char* ownName);
    // "cfg_header.type" is "base" and "cfg_header.version" is set (not -1);
    // the version becomes the base version.
    bool IsBaseConfig(const psSECTION& section);
    bool IsDiffConfig(const psSECTION& section) const;
    // Gives the own section a "cfg_header" {type "diff", version = the base
    // version} unless it has one, then records the base name (SetBaseName).
    void MakeDiffHeader();
    // Commits the state, then compares the own section with its base: when
    // every own key (the header aside) has an equal value in the base,
    // nothing is saved and the result is false; a configuration changed
    // since its last save then discards its stored copy (DiscardCopy), whose
    // values were all set back to the base's and would otherwise return at
    // the next load. Otherwise, when it changed since the last save or
    // came from the base alone (else the stored copy holds it already), the
    // "Debug" section is removed and the own section saved under `name`;
    // true on success, which clears apCONFIG_MODIFIED. A failed save answers false and keeps the flag, so
    // the change is not forgotten.
    bool SaveIfChanged(const char* name);
    // CommitState, then LoadStateList.
    bool ReloadState();

    // --- state -------------------------------------------------------------------

    const psSECTION& GetSection() const { return m_section; }
    uint32_t GetFlags() const { return m_flags; }
    const dsSTRING& GetOwnName() const { return m_ownName; }
    const dsSTRING& GetLoadedBaseName() const { return m_baseName; }
    int32_t GetBaseVersion() const { return m_baseVersion; }

protected:
    psSECTION m_section;
    // Interned name text -> event-manager variable index; read by other
    // threads through ReadStateVar, so changed under m_stateLock.
    dsHASH_MAP<const char*, int32_t> m_stateMap;
    mutable osCRITICAL_SECTION m_stateLock;
    uint32_t m_flags = 0;
    dsSTRING m_ownName;
    dsSTRING m_baseName;
    int32_t m_baseVersion = -1;
};

// Configuration files in the save folder.
//
// A local copy that exists but cannot be read (no permission, a folder, a
// FIFO or device in its place) is never written over: the configuration
// starts on the defaults, says so on stderr, and refuses to save under that
// name for the rest of the run. Only regular files are read; a symbolic
// link is written through to the file it leads to.
class apCONFIG_FILE : public apCONFIG {
public:
    // Reads the file `name` (its file-name part, in the save folder; a
    // missing file reads as empty text) and parses it into `out`, which is
    // null when the text does not parse (the loader's report is kept, see
    // GetParseError). The local copy (the own name) that exists but cannot
    // be read reads as empty text; stderr then gets "cannot read PATH:
    // REASON; your settings are kept, defaults used this run" and the name is
    // protected (IsProtected). True whenever a name is given and the loader
    // exists.
    bool Load(const char* name, psSECTION& out) override;
    // Removes "cfg_header" from the section (own keys) and writes the rest as
    // parameter-script text to the file `name` in the save folder. The
    // write's result: false when the file could not be written, when the
    // configuration is read-only or the name is protected.
    bool Save(const char* name, psSECTION& section) override;
    // Deletes the file `name` in the save folder; true when it is gone.
    // False when read-only or protected.
    bool DiscardCopy(const char* name) override;
    // "cfg_header.base"; unless absolute, prefixed with the folder of the
    // own name. Empty when there is none.
    dsSTRING GetBaseName(const psSECTION& section) override;
    // Sets "cfg_header.base" to the name.
    void SetBaseName(const char* name, psSECTION& section) override;

    // A read-only configuration reads and never writes: no save, no kept
    // copy, no removal, and the save folder is looked up without being
    // created (osLocateSaveFolder). Off by default.
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool IsReadOnly() const { return m_readOnly; }
    // The own name is protected after it could not be read, or after it was
    // unusable and no copy of it could be kept: it is not saved over.
    bool IsProtected() const { return m_protected; }
    void SetProtected(bool value) { m_protected = value; }
    // The first line of the loader's report when the own name last loaded
    // did not parse; empty otherwise.
    const dsSTRING& GetParseError() const { return m_parseError; }

    // The path in the save folder of a configuration file name (its
    // file-name part) as wide text. False when there is no save folder,
    // no file name, or the path does not fit. `create` false looks the save
    // folder up without creating it.
    static bool GetSavePath(const char* name, char16_t* out, int capacity, bool create = true);
    // At most this many corrupt copies of one file are kept.
    static constexpr int kMaxBadCopies = 5;
    // Keeps the bytes of the file `name` in the save folder under a new name
    // beside it: "<name>.bad", then "<name>.bad.1" ... "<name>.bad.4"; a copy
    // with the same bytes already kept is reused, and when all are taken the
    // last is replaced when it is a file (the earliest copies hold the
    // settings from before things went wrong). A copy is always a new file
    // (osWriteNewFile): a symbolic link at one of the names is passed over
    // and left as it is, never written through. `keptAs` receives the path.
    // False when the file cannot be read or no copy could be made.
    static bool KeepBadCopy(const char* name, dsSTRING* keptAs = nullptr);

private:
    bool m_readOnly = false;
    bool m_protected = false;
    dsSTRING m_parseError;
};

// The global configuration's class: the name "game_default" is the built-in
// base.
class apCONFIG_PACKED_FILE : public apCONFIG_FILE {
public:
    // "game_default" gives the built-in base. Any other name loads as a file,
    // and the own section then gets a "diff" header (MakeDiffHeader).
    bool Load(const char* name, psSECTION& out) override;
    // Refuses a null section and the built-in base's name.
    bool Save(const char* name, psSECTION& section) override;
    // Refuses the built-in base's name.
    bool DiscardCopy(const char* name) override;
    // "cfg_header.base" as it stands.
    dsSTRING GetBaseName(const psSECTION& section) override;
    // Sets "cfg_header.base" to "game_default", whatever the name.
    void SetBaseName(const char* name, psSECTION& section) override;
};

// --- the global configuration ------------------------------------------------------

// Creates the global configuration object when none exists and loads it
// (apConfigInit). On success the object becomes public (apConfigGetGlobal),
// answers the file system's "Debug.LoadFromDisk" query and the language
// texts of the system-information layer. On failure the object is deleted
// and the result is false. The engine passes "game.cfg".
// With readOnly the object never writes (apCONFIG_FILE::SetReadOnly): a
// tool that only shows the settings leaves every file as it was.
bool apConfigCreateGlobal(const char* fileName, bool readOnly = false);
// Loads the global object: the local copy is the file name with "_local"
// inserted before its extension ("game_local.cfg"; appended to a name
// without one). Temporaries of that name left by an interrupted save are
// removed first. When the local copy cannot be used, it is kept under a new
// name (apCONFIG_FILE::KeepBadCopy), one line on stderr says why and where
// it went, and the file itself is loaded as the base, failing that the
// built-in base; then the language is chosen (apConfigLoadLanguage), and a
// configuration changed or created from its base is saved if it differs
// from the base. False without an object or when no base loads.
bool apConfigInit(const char* fileName);
// The public global configuration; null before a successful
// apConfigCreateGlobal and after apConfigDestroyGlobal.
apCONFIG* apConfigGetGlobal();
// Commits and reloads the state list of the global object (run once the
// event manager exists).
void apConfigReloadState();
// apCONFIG::SaveIfChanged with the own name; false without a global object
// or while saves are held.
bool apConfigSaveGlobal();
// Holds (or lets go) apConfigSaveGlobal: a run whose command line set
// values for itself alone keeps them out of the saved copy.
void apConfigHoldSaves(bool held);
// Clears the public pointer, removes the hooks and deletes the object.
void apConfigDestroyGlobal();
// The own name ("game_local.cfg"); empty without a global object.
dsSTRING apConfigGetFileName();
// The local copy's name for a configuration file name.
dsSTRING apConfigLocalName(const char* fileName);

// Set section.key on the global object: an existing key (in either layer,
// or a state-list name) first, else a new one. Nothing without an object.
void apConfigSetInt(const char* section, const char* key, int value);
void apConfigSetFloat(const char* section, const char* key, float value);
void apConfigSetString(const char* section, const char* key, const char* value);

// Chooses the language: "Language" of "lang.cfg" in the working directory
// when it reads as an integer from 0 to 4 (apCONFIG_LANGUAGE), else the
// "Language" settings value (osReadRegistryLanguage).
void apConfigLoadLanguage();
// Writes "Language.Language" and "Language.LangShort" for an
// apCONFIG_LANGUAGE (any other value: english) and makes the
// system-information layer read the language again.
void apConfigSetLanguage(int language);
// Between apCONFIG_LANGUAGE and osGetLanguageIndex's numbering; values
// outside 0-4 give 0 (english).
int apConfigLanguageToOsIndex(int language);
int apConfigLanguageFromOsIndex(int osIndex);

// --- the "refCONFIG" script value ---------------------------------------------------

// The value type "refCONFIG" (type id 0, registration index
// dsTYPE_INDEX_REF_CONFIG); registered on the first call.
const dsDATA_TYPE& apGetConfigRefType();
// Registers "refCONFIG" in the type table once; safe to call again.
void apRegisterConfigType();
// A "refCONFIG" value on `config` (dsREF_BORROWED or dsREF_READ_ONLY lend
// it; dsREF_OWNED hands over an object made with new). Empty for a null
// configuration or a bad mode.
dsDATA apConfigMakeRef(apCONFIG* config, int mode);
// The configuration a "refCONFIG" value holds; null for any other value.
apCONFIG* apConfigFromData(const dsDATA& value);
