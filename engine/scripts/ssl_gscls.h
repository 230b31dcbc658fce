// The script classes of running scripts and their class files.
//
// Script instances (scripts/ssl_instance.h) are objects of classes declared
// in a class-description registry of their own, sslGSCLS_BRAND ("gscls"),
// whose class files are parameter scripts named "<class>.gscls". The script
// start-up declares the two roots, "ssl_base" (no parent) and "ssl_obj"
// (below "ssl_base"); other subsystems declare further classes below
// "ssl_obj". Each entry pairs the class with a description and with a
// factory for the native object that owns each instance.
//
// A class file's section (the first section of its root record) holds:
//   ssl         script text compiled into the class when it is parsed
//   sslName     name of the script object of instances without script
//               text of their own (inherited; empty: the instance's name)
//   isCritical  critical flag such instances set on the class (inherited)
//
// Descriptions are parsed once, parent first (BRAND::ParseDescTree), at the
// latest when the first instance of the class or of a class below it is
// made. The natives of "ssl_obj" ("GetUserId(): int", "GetScriptId(): int")
// are registered once per level of description, on the class built there.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/brand.h"
#include "engine/actor/dsc_desc.h"
#include "engine/ds/ds_string.h"

class sslBASE_INSTANCE;

// Makes a new native instance object, not yet initialised.
using sslINSTANCE_FACTORY = sslBASE_INSTANCE* (*)();

// An entry of the "gscls" registry: the BRAND entry and the instance
// factory (null: the class makes no instances).
class sslGSCLS_ENTRY : public BRAND_ENTRY {
public:
    sslINSTANCE_FACTORY instanceFactory = nullptr;
};

class sslGSCLS_BRAND : public BRAND {
public:
    // The registry "gscls", replace flag false, marked as a script-class
    // registry.
    sslGSCLS_BRAND();
    ~sslGSCLS_BRAND() override;

    // ".gscls".
    dsSTRING GetExtension() const override;
    // A new, empty sslGSCLS_ENTRY (no instance factory).
    BRAND_ENTRY* CreateEntry() override;

    bool IsScriptClassBrand() const { return m_scriptClasses; }

private:
    bool m_scriptClasses = false;
};

// Description of "ssl_base" and of classes whose instances need no ids.
class sslBASE_DESC : public sslDESC {
public:
    sslBASE_DESC() = default;
    sslBASE_DESC(const sslBASE_DESC&) = default;
    sslBASE_DESC& operator=(const sslBASE_DESC&) = default;
    ~sslBASE_DESC() override;

    // Clears the built flag, registers the natives (stopping when that
    // fails), compiles "ssl" into a class built for it (the class name is
    // the hint of compile errors; the status is not checked), then reads
    // "sslName" and "isCritical" over the current values.
    void DeclareFields(const psSECTION& section, const char* context) override;

    using sslDESC::RegisterNatives;
    // Once per description: builds the class when needed and registers the
    // natives of this level on it. True when every one registered.
    virtual bool RegisterNatives(const char* className);

    const dsSTRING& GetSslName() const { return m_sslName; }
    bool IsCritical() const { return m_isCritical != 0; }
    bool AreNativesRegistered() const { return m_nativesRegistered != 0; }

    // The description's class name (from its registry entry); "" without one.
    const char* GetClassName() const;

private:
    uint8_t m_nativesRegistered = 0;
    dsSTRING m_sslName;
    uint8_t m_isCritical = 0;
};

// Description of "ssl_obj" and the classes below it: adds the natives
// "GetUserId(): int" and "GetScriptId(): int".
class sslOBJ_DESC : public sslBASE_DESC {
public:
    sslOBJ_DESC() = default;
    sslOBJ_DESC(const sslOBJ_DESC&) = default;
    sslOBJ_DESC& operator=(const sslOBJ_DESC&) = default;
    ~sslOBJ_DESC() override;

    using sslBASE_DESC::RegisterNatives;
    // The "ssl_base" step, then once for this level: builds the class and
    // registers the two getters on it.
    bool RegisterNatives(const char* className) override;

private:
    uint8_t m_objNativesRegistered = 0;
};

// Declares a class described by sslBASE_DESC (or sslOBJ_DESC) under `name`
// with `parentName` ("null" for none): a new entry of the registry, the
// class file "<name>.gscls" when there is one, registered with
// BRAND::AddDesc. Returns the entry now registered under the name (never
// null for a registry); the caller stores the instance factory in it.
sslGSCLS_ENTRY* sslAddBaseClass(sslGSCLS_BRAND* registry, const char* name, const char* parentName);
sslGSCLS_ENTRY* sslAddObjClass(sslGSCLS_BRAND* registry, const char* name, const char* parentName);

// The process-wide registry (null before the script start-up and after
// its shut-down).
sslGSCLS_BRAND* sslGetGsclsBrand();
void sslSetGsclsBrand(sslGSCLS_BRAND* registry);
