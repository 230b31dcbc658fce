/*
 * Turns class names into registry entries whose descriptions hold compiled script classes.
 * AddClass pairs a new entry with create and copy functions for one description type, loads the
 * class file's section and hands both to the registry. When a description reads its section,
 * DeclareFields registers the natives first, then compiles the class text, then reads the instance
 * defaults. The native lists and the registry pointer are shared by the whole process.
 */
#include "engine/scripts/ssl_gscls.h"

#include <cstddef>

#include "engine/ps/ps_section.h"
#include "engine/scripts/ssl_instance.h"
#include "engine/scripts/ssl_member_natives.h"
#include "engine/ssl/ssl_native_list.h"

namespace {

// Not an owning pointer: whoever created the registry deletes it, and its destructor clears this.
sslGSCLS_BRAND* g_registry = nullptr;

// --- member natives of "ssl_base" (none) and "ssl_obj" ------------------------------

// The member indices of the natives of "ssl_obj", filled at registration.
struct OBJ_NATIVE_INDICES {
    int getUserId = -1;
    int getScriptId = -1;
};
OBJ_NATIVE_INDICES g_objIndices;

// The instance behind an object of an "ssl_obj" class; null when the owner
// is an instance of another kind.
sslOBJ_INSTANCE* AsObjInstance(sslBASE_INSTANCE& instance) { return dynamic_cast<sslOBJ_INSTANCE*>(&instance); }

// Gives -1 when the owning instance is not an sslOBJ_INSTANCE, which can happen if a class below
// "ssl_obj" is given a factory for another kind.
void GetUserIdNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    // sslBASE_INSTANCE::Init passes itself as the owner when it creates the object, so the owner
    // is read back as that type and narrowed afterwards.
    sslCallOwner<sslBASE_INSTANCE, int>(self, count, arguments, result, [](sslBASE_INSTANCE& owner) {
        const sslOBJ_INSTANCE* instance = AsObjInstance(owner);
        return instance ? instance->GetUserId() : -1;
    });
}

void GetScriptIdNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<sslBASE_INSTANCE, int>(self, count, arguments, result, [](sslBASE_INSTANCE& owner) {
        const sslOBJ_INSTANCE* instance = AsObjInstance(owner);
        return instance ? instance->GetScriptId() : -1;
    });
}

void FillObjNatives(sslNATIVE_LIST& list)
{
    // The offset names the field of OBJ_NATIVE_INDICES that receives this native's index, so it
    // must belong to the same struct that RegisterNatives passes along with the list.
    sslAddNative(list, &GetUserIdNative, &GetUserIdNative, offsetof(OBJ_NATIVE_INDICES, getUserId), "GetUserId(): int");
    sslAddNative(list, &GetScriptIdNative, &GetScriptIdNative, offsetof(OBJ_NATIVE_INDICES, getScriptId),
                 "GetScriptId(): int");
}

constinit sslNATIVE_LIST g_baseNatives{nullptr};
constinit sslNATIVE_LIST g_objNatives{&FillObjNatives};

template <class DESC>
sslGSCLS_ENTRY* AddClass(sslGSCLS_BRAND* registry, const char* name, const char* parentName)
{
    if (!registry)
        return nullptr;
    BRAND_ENTRY* entry = registry->CreateEntry();
    entry->createFunc = &BrandCreateDesc<DESC>;
    entry->copyFunc = &BrandCopyDesc<DESC>;
    psSECTION section;
    // The result is not checked, because a class without a file is still declared.
    registry->LoadDescFile(name, section);
    // The entry that AddDesc returns is used rather than the one made above, since the name may
    // end up registered to another entry.
    return dynamic_cast<sslGSCLS_ENTRY*>(registry->AddDesc(entry, name, parentName, section));
}

}   // namespace

// --- sslGSCLS_BRAND -----------------------------------------------------------------

sslGSCLS_BRAND::sslGSCLS_BRAND() : BRAND("gscls", false) { m_scriptClasses = true; }

sslGSCLS_BRAND::~sslGSCLS_BRAND()
{
    // Deleting a registry that is not the current one leaves the current one in place.
    if (g_registry == this)
        g_registry = nullptr;
}

dsSTRING sslGSCLS_BRAND::GetExtension() const { return dsSTRING(".gscls"); }

BRAND_ENTRY* sslGSCLS_BRAND::CreateEntry() { return new sslGSCLS_ENTRY(); }

sslGSCLS_BRAND* sslGetGsclsBrand() { return g_registry; }

void sslSetGsclsBrand(sslGSCLS_BRAND* registry) { g_registry = registry; }

// --- sslBASE_DESC ---------------------------------------------------------------------

sslBASE_DESC::~sslBASE_DESC() = default;

const char* sslBASE_DESC::GetClassName() const
{
    const BRAND_ENTRY* entry = GetEntry();
    return entry ? entry->name.CStr() : "";
}

void sslBASE_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    sslDESC::DeclareFields(section, context);
    const char* className = GetClassName();
    // This virtual call reaches the most derived level. If it fails, the text stays uncompiled and
    // both instance defaults keep their values.
    if (!RegisterNatives(className))
        return;
    const dsSTRING text = section.GetStringDef("ssl", dsSTRING());
    if (!text.IsEmpty()) {
        // RegisterNatives builds nothing when its flags are already set, so the class must be
        // built here before text is parsed into it.
        BuildClass(false, false);
        GetClass().ParseScript(text.CStr(), className);
    }
    // The current value serves as the default, so a missing key keeps what was inherited: with
    // m_isCritical at 1 and no "isCritical" in the section, it stays 1.
    m_sslName = section.GetStringDef("sslName", m_sslName);
    m_isCritical = section.GetBoolDef("isCritical", m_isCritical) ? 1 : 0;
}

bool sslBASE_DESC::RegisterNatives(const char* className)
{
    (void)className;
    // The defaulted copy operations carry this flag along, so a copy of a registered description
    // returns here.
    if (m_nativesRegistered)
        return true;
    m_nativesRegistered = 1;
    BuildClass(false, false);
    return sslRegisterNativeList(g_baseNatives, nullptr, 0, GetClass(), true) != 0;
}

// --- sslOBJ_DESC -------------------------------------------------------------------------

sslOBJ_DESC::~sslOBJ_DESC() = default;

bool sslOBJ_DESC::RegisterNatives(const char* className)
{
    if (!sslBASE_DESC::RegisterNatives(className))
        return false;
    // This level needs a flag of its own: the base call above has already set m_nativesRegistered,
    // and testing that one would skip the two getters.
    if (m_objNativesRegistered)
        return true;
    m_objNativesRegistered = 1;
    BuildClass(false, false);
    return sslRegisterNativeList(g_objNatives, g_objIndices, GetClass(), true) != 0;
}

// --- declaring classes ----------------------------------------------------------------------

sslGSCLS_ENTRY* sslAddBaseClass(sslGSCLS_BRAND* registry, const char* name, const char* parentName)
{
    return AddClass<sslBASE_DESC>(registry, name, parentName);
}

sslGSCLS_ENTRY* sslAddObjClass(sslGSCLS_BRAND* registry, const char* name, const char* parentName)
{
    return AddClass<sslOBJ_DESC>(registry, name, parentName);
}
