// Class-description registries: BRAND, its entries and the list of brands.
//
// A BRAND keeps one family of data-driven classes (actor classes, properties,
// script classes, controllers, ...). Each class has a BRAND_ENTRY holding its
// name, its parent's entry, the functions that make and copy descriptions
// of the class (actor/dsc_desc.h) and a prototype description. A class is
// registered in code (RegisterClass below, optionally with a description
// file of its own name) or from data (DeriveDesc, a class that names its
// parent). Registration only stores the class and its parameter section;
// each class is parsed once, later, parent before child (ParseDescTree,
// ParseAll): the child's prototype starts as a copy of the parent's
// prototype and then reads its own section over it. New descriptions of a
// class are made from its prototype (InitDescByName).
//
// Copying a description copies the whole object, script class slot
// included, so a child's prototype receives its parent's script class when
// it is parsed and derives its own class from it (actor/dsc_desc.h).
//
// Class names within a brand match regardless of ASCII letter case; the
// entries are kept sorted that way for binary search. The parent links are
// data and may form a loop (through replacements); every walk along them is
// bounded and a loop is cut where it closes.
//
// Two kinds of brand add to the base: BRAND_KIND gives every class
// registered in code a class mask (os/ds_class_mask.h) and an
// object-create function for the run-time object the class describes;
// BRAND_FACTORY keeps the sections of many classes in shared list files.
//
// BRAND_LIST keeps every brand by name (case-sensitive). A brand adds itself
// when it is constructed and takes itself out when it is destroyed. The list
// also reloads the description files of the reloadable brands with a file
// name prefix, a postfix and a set of preprocessor symbols, and keeps the
// macro files whose sections "#set.path" references read.
//
// Main thread only; no locks.
#pragma once

#include <cstdint>

#include "engine/actor/dsc_desc.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/ds_class_mask.h"
#include "engine/ps/ps_section.h"

class psARRAY;
class psLOADER;

// Makes a new description of a class (count 0, see dsc_desc.h).
using BRAND_CREATE_FUNC = dscDESC* (*)();
// Copies every parameter of `source` into `destination`.
using BRAND_COPY_FUNC = void (*)(dscDESC* destination, const dscDESC* source);

// The longest chain of classes ParseDescTree walks through parents and
// sources, and how deep parses started inside a parse may nest.
inline constexpr int brandMAX_CHAIN = 4096;
inline constexpr int brandMAX_NESTED_PARSES = 64;

// Entry tags.
enum : int32_t {
    BRAND_TAG_NONE = 0,
    BRAND_TAG_LEVEL = 1,    // registered from a level's class database
    BRAND_TAG_COMMON = 2,   // registered from the common class database
};

class BRAND_ENTRY {
public:
    BRAND_ENTRY() = default;
    BRAND_ENTRY(const BRAND_ENTRY&) = delete;
    BRAND_ENTRY& operator=(const BRAND_ENTRY&) = delete;
    // Calls the prototype's UnregisterClass, then releases it.
    virtual ~BRAND_ENTRY();
    // Takes the other entry's copy and create functions (a class derived
    // from data makes and copies descriptions as its parent does).
    virtual void CopyFrom(const BRAND_ENTRY& other);

    BRAND_COPY_FUNC copyFunc = nullptr;
    BRAND_CREATE_FUNC createFunc = nullptr;
    // True for entries made by a registration function; DeriveDesc clears it.
    bool isCodeRegistered = true;
    bool isParsed = false;
    dsSTRING name;
    BRAND_ENTRY* parent = nullptr;
    // Made by the create function when the entry is registered; its entry
    // link points back at this entry.
    dsREF_PTR<dscDESC> prototype;
    int32_t tag = BRAND_TAG_NONE;

private:
    friend class BRAND;
    // Set while the prototype reads its section, so a parse that asks for
    // its own class again does not start over.
    bool m_parsing = false;
    // Set while the entry is on the chain ParseDescTree walks, and while
    // ParseDescTree refuses it (a link to it closed a loop or made the
    // chain too long): a parse that asks for it then gets it unparsed.
    bool m_walking = false;
    bool m_refused = false;
};

class BRAND {
public:
    // Stores the name and the replace flag and adds the brand to the list
    // (BRAND_LIST::Instance). A brand whose name is already in the list is
    // not added; it works on its own and its creator deletes it.
    BRAND(const char* name, bool replace);
    // Deletes every entry and takes the brand out of the list when it is
    // the brand listed under its name.
    virtual ~BRAND();
    BRAND(const BRAND&) = delete;
    BRAND& operator=(const BRAND&) = delete;

    // Registers the classes of the brand's list files. Nothing here.
    virtual void RegisterListedClasses();
    // The extension of the family's description files: ".cls" here.
    virtual dsSTRING GetExtension() const;
    // ParseDescTree for every entry in sorted order, with the loading
    // keep-alive before the 1st, 11th, 21st, ... entry.
    virtual void ParseAll();
    // Loads "<name><extension>" through the global parameter-script loader
    // (record name "root"). False when the extension is empty, there is no
    // loader, the file cannot be read, does not parse or has no keys, or its
    // first key does not hold a section. Otherwise that section goes to
    // `out`; true. A file that is read but cannot be used is reported
    // through the engine's error output (dscReportLoadError); one that cannot
    // be read is not, since a class registered in code may have none.
    virtual bool LoadDescFile(const char* name, psSECTION& out);
    // A new, empty entry; families whose entries carry more fields return a
    // larger record.
    virtual BRAND_ENTRY* CreateEntry();

    // Registers `entry` (which the brand takes over) under `name`:
    // the section becomes the name's pending section (replacing one stored
    // before); unless the parent name is exactly "null" the parent becomes
    // the entry registered under that name (null when none); a new
    // prototype is made and linked to the entry. With the replace flag the
    // entry takes the place of an entry of the same name: the old entry's
    // prototype and the entries that named it as parent are pointed at the
    // new entry, and the old entry is retired. Descriptions made from it
    // name it as their entry, so it stays allocated, with its name and
    // functions but without prototype or parent, until the brand is
    // deleted. Without the flag a name already registered keeps its entry
    // (which will parse with the new section), and the given entry is
    // deleted. An entry the brand already holds may be registered again
    // under its own name (its parent, prototype and section are renewed).
    // Returns the entry now registered under the name: `entry`, or the
    // entry that was kept; null for a null entry, or for an entry the brand
    // holds under another name (nothing changes).
    BRAND_ENTRY* AddDesc(BRAND_ENTRY* entry, const char* name, const char* parentName, const psSECTION& section);
    // Index of the entry whose name equals `name` ignoring ASCII case; -1.
    int FindIndex(const char* name) const;
    // That entry, or null.
    BRAND_ENTRY* FindDesc(const char* name) const;
    // Registers a class derived from data: a new entry (CreateEntry) with
    // the parent's functions, not code-registered, under `name` with the
    // parent and the section. Null when the parent is not registered.
    // Returns what AddDesc returns.
    BRAND_ENTRY* DeriveDesc(const char* name, const char* parentName, const psSECTION& section);
    // A new description of the named class: the class is parsed first, the
    // template (or, without one, the class's prototype) is copied into the
    // new description, whose entry link then names the class's entry, and
    // the section is parsed into it with the context. Null when the name is
    // not registered or the class makes no description. The caller holds
    // the only reference.
    dsREF_PTR<dscDESC> InitDescByName(const char* name, const psSECTION& section, const char* context,
                                      const dscDESC* templateDesc);
    // Parses the entry once: first every class it reads from (its parent
    // and its prototype's ListSources of its pending section), each with
    // the classes it reads from in turn, walked without recursion; then the
    // parent's prototype is copied into the entry's prototype and the
    // prototype reads the entry's pending section with the context
    // "Parsing <name>". A link that closes a loop, or that would make the
    // chain longer than brandMAX_CHAIN classes, is cut, reported through
    // the engine's error output with the classes of the chain, and the
    // class that names it is parsed without it (a parse that looks the
    // class up meanwhile finds it unparsed). Parses started from inside a
    // parse nest at most brandMAX_NESTED_PARSES deep; a deeper one is
    // refused the same way. Nothing for a parsed entry or one being parsed.
    void ParseDescTree(BRAND_ENTRY* entry);
    // Deletes every entry tagged BRAND_TAG_LEVEL and drops its name from the
    // names; entries that named one as parent are left without a parent.
    // Pending sections stay.
    void RemoveTagged();

    const dsSTRING& GetName() const { return m_name; }
    bool GetReplace() const { return m_replace; }
    void SetReplace(bool replace) { m_replace = replace; }
    bool IsReloadable() const { return m_reloadable; }
    void SetReloadable(bool reloadable) { m_reloadable = reloadable; }
    // Entries in sorted order.
    int GetEntryCount() const { return m_entries.Count(); }
    BRAND_ENTRY* GetEntry(int index) const
    {
        return index >= 0 && index < m_entries.Count() ? m_entries[index] : nullptr;
    }
    // Class names in the order of their first registration.
    const dsVECTOR<dsSTRING>& GetNames() const { return m_names; }
    // The section waiting to be parsed for the name (null when none).
    psSECTION GetPendingSection(const char* name) const;

    // Registers from their description files the listed classes the brand
    // does not hold yet: each file's "parentDesc" names the parent
    // (DeriveDesc), and a new entry still untagged takes `tag`. A name
    // already registered (in code or before) is skipped, as is one whose
    // file does not load or whose parent is not registered; each such class
    // is reported through the engine's error output, prefixed with
    // `listedIn` (the file that names the classes) when given. Keeps the
    // window answering before every tenth name. False for a null brand.
    static bool RegisterClassList(BRAND* brand, const psARRAY& names, int32_t tag, const char* listedIn = nullptr);
    // DeriveDesc for a class named in a list (`listedIn`, the file that
    // names it, or null): a class whose parent is missing (none named, or
    // one not registered yet, as when it names itself or two classes name
    // each other) is reported through the engine's error output, and null
    // is answered.
    BRAND_ENTRY* DeriveListedDesc(const char* name, const char* parentName, const psSECTION& section,
                                  const char* listedIn);
    // Reports, through the engine's error output, a listed class skipped
    // because its description file cannot be read (LoadDescFile reports a
    // file that was read but cannot be used); nothing when the file reads.
    void ReportUnreadDescFile(const char* name, const char* listedIn) const;
    // Loads a class-list file (record name "root") and registers the classes
    // of its array "classList" in the class-list brand, untagged. False when
    // the file does not load or no class-list brand is designated.
    static bool LoadClassListFile(const char* path);
    // The brand LoadClassListFile registers into; set by the subsystem that
    // calls it. A brand that is deleted stops being the class-list brand.
    static void SetClassListBrand(BRAND* brand);
    static BRAND* GetClassListBrand();

private:
    struct PENDING;

    // Index at which `name` would be inserted to keep the order.
    int LowerBound(const char* name) const;
    // Appends the classes the entry reads from while it parses: its parent,
    // then the registered classes its prototype's ListSources names.
    void ListSources(BRAND_ENTRY* entry, dsVECTOR<BRAND_ENTRY*>& out) const;
    void ParseOne(BRAND_ENTRY* entry);
    void RemoveName(const dsSTRING& name);
    void Retire(BRAND_ENTRY* entry);

    PENDING* m_pending;
    dsVECTOR<BRAND_ENTRY*> m_entries;
    // Entries replaced by others (AddDesc), deleted with the brand.
    dsVECTOR<BRAND_ENTRY*> m_retired;
    dsVECTOR<dsSTRING> m_names;
    dsSTRING m_name;
    bool m_replace;
    bool m_reloadable = false;
};

// The registration step of one class: a new entry of the brand whose
// functions make and copy descriptions with `create` and `copy`, the class's
// own description file when there is one (LoadDescFile; else a null
// section), registered under the name with the parent name (AddDesc).
// Returns the entry registered under the name; null for a null brand.
BRAND_ENTRY* BrandRegisterClass(BRAND* brand, const char* name, const char* parentName, BRAND_CREATE_FUNC create,
                                BRAND_COPY_FUNC copy);

template <class DESC>
dscDESC* BrandCreateDesc()
{
    return new DESC();
}

// Assigns the DESC part of one description to another. Nothing when either
// is not a DESC (a parent registered under a name whose class does not
// match), or when both are the same object.
template <class DESC>
void BrandCopyDesc(dscDESC* destination, const dscDESC* source)
{
    DESC* to = dynamic_cast<DESC*>(destination);
    const DESC* from = dynamic_cast<const DESC*>(source);
    if (to && from && to != from)
        *to = *from;
}

// Registers the description class DESC under `name` with the parent name
// ("null" for none) in the brand. DESC is default-constructible and
// copy-assignable.
template <class DESC>
BRAND_ENTRY* RegisterClass(const char* name, const char* parentName, BRAND* brand)
{
    return BrandRegisterClass(brand, name, parentName, &BrandCreateDesc<DESC>, &BrandCopyDesc<DESC>);
}

// RegisterClass<DESC> once its parent is in the brand, unless the name is
// there already. False when the parent is missing or the class could not
// be registered.
template <class DESC>
bool RegisterClassBelow(const char* name, const char* parentName, BRAND* brand)
{
    if (!brand->FindDesc(parentName))
        return false;
    if (!brand->FindDesc(name))
        RegisterClass<DESC>(name, parentName, brand);
    return brand->FindDesc(name) != nullptr;
}

// Makes the run-time object a class of a BRAND_KIND describes. The family
// knows the object's base class (a property, an entity) and converts the
// result back to it.
using BRAND_OBJECT_CREATE_FUNC = void* (*)();

// The entry of a BRAND_KIND: adds the object-create function, which
// CopyFrom passes on with the description functions.
class BRAND_KIND_ENTRY : public BRAND_ENTRY {
public:
    // Also takes the object-create function and the update flag.
    void CopyFrom(const BRAND_ENTRY& other) override;

    BRAND_OBJECT_CREATE_FUNC objectCreateFunc = nullptr;
    // Set at registration for an actor class whose own message handlers
    // handle the update message (iaMSG_UPDATE): the update pass then
    // delivers it through them (iaIACTOR::DeliverUpdate) rather than in
    // one call; classes derived from data take it from their parent.
    bool updateThroughHandlers = false;
};

// A brand whose entries are BRAND_KIND_ENTRY records and whose classes
// registered in code get a class mask each from the brand's kind counter.
class BRAND_KIND : public BRAND {
public:
    BRAND_KIND(const char* name, bool replace);

    BRAND_ENTRY* CreateEntry() override;
    // When `mask` is still all zero: the parent's mask (none for a root)
    // plus the next bit of the brand's counter (dsCLASS_MASK::AllocKind).
    // A mask already assigned is kept, so a description class registered
    // under several names carries one mask; the counter then moves past
    // its highest bit (a class registered again by a later registry of
    // the same process keeps its bits, and new classes get fresh ones).
    // A kept mask that no longer fits this registry, because it lacks its
    // parent's bits or another class of this registry holds its own bit
    // (the classes registered in another order), is assigned anew.
    void AssignMask(dsCLASS_MASK& mask, const dsCLASS_MASK* parentMask);
    int32_t GetKindCount() const { return m_kindCounter; }

private:
    int32_t m_kindCounter = 0;
    // The mask that holds each bit as its own in this registry; null: none.
    const dsCLASS_MASK* m_bitOwners[128] = {};
};

// RegisterClass in a BRAND_KIND: registers the class, then gives the entry
// now registered under the name the object-create function and assigns
// `mask` (the description class's static mask) when it is still zero.
// Returns that entry; null for a null brand.
BRAND_ENTRY* BrandRegisterKindClass(BRAND_KIND* brand, const char* name, const char* parentName,
                                    BRAND_CREATE_FUNC create, BRAND_COPY_FUNC copy,
                                    BRAND_OBJECT_CREATE_FUNC objectCreate, dsCLASS_MASK& mask,
                                    const dsCLASS_MASK* parentMask);

template <class OBJECT>
void* BrandCreateObject()
{
    return new OBJECT();
}

// Registers description class DESC, whose run-time objects are OBJECT, in a
// kind brand (see BrandRegisterKindClass).
template <class DESC, class OBJECT>
BRAND_ENTRY* RegisterKindClass(const char* name, const char* parentName, BRAND_KIND* brand, dsCLASS_MASK& mask,
                               const dsCLASS_MASK* parentMask)
{
    return BrandRegisterKindClass(brand, name, parentName, &BrandCreateDesc<DESC>, &BrandCopyDesc<DESC>,
                                  &BrandCreateObject<OBJECT>, mask, parentMask);
}

// A brand whose classes are listed in list files: each file's first
// top-level section holds one sub-section per class, named by the class,
// with "parentDesc" and, for a class its code registers, "isCodeRegister".
// A class's section is looked up in the list files first and in a file of
// its own (name plus extension) after. The list sections are cached from
// the first look-up until the next ParseAll.
class BRAND_FACTORY : public BRAND {
public:
    BRAND_FACTORY(const char* name, bool replace);

    // Appends a list file; files are searched in the order they were added.
    void AddListFile(const char* fileName);
    int GetListFileCount() const { return m_listFiles.Count(); }

    // The first top-level value of the file (record name "root") as a
    // section; null when the file does not load or that value is not one.
    static psSECTION LoadListFile(const char* fileName);

    // Derives every class of every list file that its code does not
    // register; a list file that does not load is skipped.
    void RegisterListedClasses() override;
    // The base ParseAll, then the cached list sections are dropped.
    void ParseAll() override;
    // The class's sub-section of the first list file that has one; else the
    // base LoadDescFile.
    bool LoadDescFile(const char* name, psSECTION& out) override;

private:
    struct LIST_FILE {
        dsSTRING fileName;
        psSECTION section;
    };
    psSECTION GetListSection(int index);

    dsVECTOR<LIST_FILE> m_listFiles;
};

// Reports a parameter-script file that failed to load, with the loader's
// error text, through the engine's error output (os/os_log_output.h):
// "NAME(LINE): MESSAGE" and the faulty line for a fault in the file itself,
// "NAME: REPORT" for the rest (a fault in a file it includes, an include
// cycle, a file that cannot be opened, then with the folders searched).
void dscReportLoadError(const char* fileName, const psLOADER& loader);
// " (folders searched: A, B)" when the loader reads through the global
// preprocessor and `error` says a file could not be opened; else empty.
dsSTRING dscSearchedFolders(const dsSTRING& error, const psLOADER& loader);

// A macro file loaded by BRAND_LIST::LoadMacroFile: the macro set it is
// registered under and the file it came from.
struct BRAND_MACRO_FILE {
    dsSTRID macroId;
    dsSTRING fileName;
};

class BRAND_LIST {
public:
    // The list, created empty on first use.
    static BRAND_LIST* Instance();
    // The list when it exists; never creates it.
    static BRAND_LIST* Existing();
    // Deletes every brand still in the list, then the list.
    static void Destroy();

    // Inserts in name order; false (not added) when a brand of that name is
    // listed or the brand is null.
    bool AddBrand(BRAND* brand);
    // Removes the brand listed under the brand's name when it is this brand.
    void RemoveBrand(BRAND* brand);
    // The brand of exactly that name, or null.
    BRAND* FindBrand(const char* name) const;

    int GetCount() const { return m_brands.Count(); }
    BRAND* GetBrand(int index) const { return index >= 0 && index < m_brands.Count() ? m_brands[index] : nullptr; }

    // Loads a parameter file whose values "#<set>.<path>" references read:
    // the file's section is registered with the loader as the macro set
    // named by the file's base name (no folder, no extension:
    // "drovanet_macro.ps" gives "#drovanet_macro.path"), replacing a set of
    // that name, and the file is remembered so that Reload reads it again.
    // False (nothing changes) when there is no loader or the file does not
    // load; a file that does not load is reported (dscReportLoadError).
    bool LoadMacroFile(const char* fileName);
    // What the next Reload applies: a prefix and a postfix joined around
    // each class name to form its description file name, and preprocessor
    // symbols to define (kept sorted).
    void SetReloadParams(const char* prefix, const char* postfix, const dsVECTOR<dsSTRING>& macros);
    // Applies the requested prefix, postfix and symbols; when none of them
    // differs from what the last reload applied, nothing happens. Otherwise
    // the symbols the list defined before are taken out of the loader and
    // the new ones defined, the macro files are read again, every class of
    // every reloadable brand is registered again from its (prefixed)
    // description file, and every brand is parsed.
    void Reload();

    const dsSTRING& GetPrefix() const { return m_prefix; }
    const dsSTRING& GetPostfix() const { return m_postfix; }
    const dsVECTOR<dsSTRING>& GetMacros() const { return m_macros; }
    const dsVECTOR<BRAND_MACRO_FILE>& GetMacroFiles() const { return m_macroFiles; }

private:
    BRAND_LIST() = default;
    ~BRAND_LIST() = default;
    int LowerBound(const char* name) const;
    void ApplyMacros(psLOADER& loader);
    void ReloadMacroFiles(psLOADER& loader);
    void ReloadBrand(BRAND& brand);

    dsVECTOR<BRAND*> m_brands;
    dsSTRING m_prefix;
    dsSTRING m_postfix;
    dsSTRING m_requestedPrefix;
    dsSTRING m_requestedPostfix;
    dsVECTOR<dsSTRING> m_macros;
    dsVECTOR<dsSTRING> m_requestedMacros;
    // The symbols of m_macros that were not defined in the loader when the
    // list defined them: the only ones a later reload takes out again.
    dsVECTOR<dsSTRING> m_definedMacros;
    dsVECTOR<BRAND_MACRO_FILE> m_macroFiles;
};
