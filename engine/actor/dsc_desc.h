// Class descriptions: the objects that carry the parameters of a class.
//
// dscDESC is the root of every description. A description belongs to a
// class registered in a class-description registry (actor/brand.h), which
// makes one prototype per class and new descriptions from it. The registry
// reads a class's parameter section into a description with Parse, which
// runs the two virtual steps DeclareFields (read the parameters) and
// ParseScripts (compile script texts) in that order.
//
// sslDESC adds the class's script class. The class slot is the base of the
// next build: BuildClass derives a new class from whatever the slot holds
// and stores it there. DeclareFields clears the built flag, so the first
// build after each parse derives a further class, and builds without a
// parse in between do nothing unless forced.
//
// A derived description receives its parent's class through the registry's
// copy function: copying a description assigns the whole object, the class
// slot and built flag included. A child's prototype starts as a copy of its
// parent's prototype, so it holds the parent's class with the built flag set
// until its own DeclareFields clears the flag; its first build then derives
// from the parent's class.
//
// Counting: descriptions are dsREF_COUNT objects and follow that type's
// rule: a new description has count 0 and the first dsREF_PTR takes it to 1.
// The registry holds its prototypes in dsREF_PTR; the last release deletes
// the description through its virtual destructor.
//
// Main thread only (the counts are interlocked, as dsREF_COUNT's are).
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_obj_ref.h"

class psSECTION;
class BRAND_ENTRY;

class dscDESC : public dsREF_COUNT {
public:
    dscDESC() = default;
    // Copying a description copies its parameters, the entry link included;
    // the copy keeps its own count (dsREF_COUNT's copy rule).
    dscDESC(const dscDESC&) = default;
    dscDESC& operator=(const dscDESC&) = default;
    ~dscDESC() override;

    // Called on a prototype by its registry entry just before the entry
    // releases it. Nothing here; a description that entered its class under
    // a name elsewhere takes it out again.
    virtual void UnregisterClass();
    // Reads the class's parameter keys from the section (null: every key
    // missing). `context` names what is being read, for diagnostics. Nothing
    // here.
    virtual void DeclareFields(const psSECTION& section, const char* context);
    // Compiles the class's script texts from the section. Nothing here.
    virtual void ParseScripts(const psSECTION& section, const char* context);
    // Appends the names of the classes of the same registry whose parsed
    // descriptions this one reads while it parses the section (beyond its
    // parent): the registry parses them first, so that a chain of such
    // references is walked without one parse inside another. Nothing here.
    virtual void ListSources(const psSECTION& section, dsVECTOR<dsSTRING>& names) const;

    // DeclareFields, then ParseScripts, with the same section and context.
    void Parse(const psSECTION& section, const char* context);

    // The registry entry of the description's class; null until a registry
    // sets it.
    BRAND_ENTRY* GetEntry() const { return m_entry; }
    void SetEntry(BRAND_ENTRY* entry) { m_entry = entry; }

private:
    BRAND_ENTRY* m_entry = nullptr;
};

class sslDESC : public dscDESC {
public:
    sslDESC() = default;
    sslDESC(const sslDESC&) = default;
    sslDESC& operator=(const sslDESC&) = default;
    // Releases the class reference.
    ~sslDESC() override;

    // Clears the built flag, so that the next build makes a new class.
    // Derived descriptions call it first, then read their own keys.
    void DeclareFields(const psSECTION& section, const char* context) override;

    // A copy of the class reference (null before the first build of a
    // description that received no class).
    virtual sslCLASS_REF GetClass() const;
    // Registers the class's native functions and events on `cls`. Returns 1
    // here; derived descriptions return 0 when a binding fails.
    virtual int RegisterNatives(const sslCLASS_REF& cls);
    // When `force` is false and NeedsBuild (argument) is false, does
    // nothing and returns false. Otherwise creates a new class whose base is
    // the class now in the slot (the base is finalised; a null slot gives a
    // class without base), stores it in the slot in place of the base, sets
    // the built flag and returns true. The class belongs to the base's run
    // time, or to the process-wide one (sslGetSystem) when there is no base.
    virtual bool BuildClass(bool argument, bool force);
    // True while the built flag is clear.
    virtual bool NeedsBuild(bool argument) const;
    // For a description that adds script functions of its own, once per
    // class level (`bound` is that level's flag): false when they are bound
    // already; otherwise sets `bound`, builds the class they go to
    // (BuildClass(false, force)) and returns true.
    bool BeginOwnBinding(uint8_t& bound, bool force = false);

    bool IsBuilt() const { return m_built != 0; }

protected:
    // For derived descriptions that hand their class slot to another owner
    // (a property that shares its owner's class).
    void SetClass(const sslCLASS_REF& cls) { m_class = cls; }
    void SetBuilt(bool built) { m_built = built ? 1 : 0; }

private:
    uint8_t m_built = 0;
    sslCLASS_REF m_class;
};
