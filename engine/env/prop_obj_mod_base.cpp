/*
 * Keeps the registry of object modifier classes, which come from code or from ".objmod" files that
 * name a parent class. objModCreateBrand has to run first; until then lookups find nothing and
 * registration fails. objModFindClass is the way in for file classes: it has ObjModLoad derive the
 * missing ones, parents first, and then parses the result. objModFindDesc and objModMakeDesc build
 * on it, while objModRootClass and propGetObjModifierParent read only what is already registered.
 * The base modifier itself does nothing and never counts as running.
 */
#include "engine/env/prop_obj_mod_base.h"

#include <string>
#include <vector>

#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_section.h"

namespace {

// The most ".objmod" files one lookup loads through their parents.
constexpr int kObjModMaxFileChain = 32;

class OBJ_MOD_BRAND final : public BRAND {
public:
    OBJ_MOD_BRAND() : BRAND(objMOD_BRAND_NAME, false) {}
    dsSTRING GetExtension() const override { return dsSTRING(".objmod"); }
};

// The registry as the brand list holds it (the list may delete it at
// shut-down, so no pointer of its own is kept).
OBJ_MOD_BRAND* ObjModBrand()
{
    BRAND_LIST* list = BRAND_LIST::Existing();
    // The cast also gives null when a registry of another type holds the name, so null does not
    // prove that the name is free.
    return list ? dynamic_cast<OBJ_MOD_BRAND*>(list->FindBrand(objMOD_BRAND_NAME)) : nullptr;
}

// The entry of the name, derived from its file when the registry lacks it.
// A refusal is reported once (reported set); a file that is not there is
// not reported here.
BRAND_ENTRY* ObjModLoad(const char* name, const char* context, std::vector<std::string>& chain, bool& reported)
{
    // The registry is used without a test here; objModFindClass makes sure that it exists.
    BRAND_ENTRY* entry = ObjModBrand()->FindDesc(name);
    if (entry)
        return entry;
    const std::string fileName = std::string(name) + ".objmod";
    // The chain holds the names whose files are still waiting for a parent. If a names b and b
    // names a, the second visit to a finds the chain {a, b} and stops.
    for (const std::string& loading : chain)
        if (loading == name) {
            osErrorOutput("%s: its parents loop back to it; the modifier is not made (%s)\n", fileName.c_str(),
                          context);
            reported = true;
            return nullptr;
        }
    // With 32 names waiting, a 33rd file is refused; a parent already registered is still found,
    // as the registry is asked first.
    if (int(chain.size()) >= kObjModMaxFileChain) {
        osErrorOutput("%s: too many parents; the modifier is not made (%s)\n", fileName.c_str(), context);
        reported = true;
        return nullptr;
    }
    psSECTION section;
    // reported stays unset, so the caller can tell a missing file from a refusal and word its own
    // message.
    if (!ObjModBrand()->LoadDescFile(name, section))
        return nullptr;
    const dsSTRING parent = section.GetStringDef("parentDesc", dsSTRING());
    if (parent.IsEmpty()) {
        osErrorOutput("%s: no \"parentDesc\"; the modifier is not made (%s)\n", fileName.c_str(), context);
        reported = true;
        return nullptr;
    }
    chain.push_back(name);
    // Parents are made before their children. If a names b and b names a registered class, b is
    // derived first and then a from b. The name is on the chain only during this call.
    BRAND_ENTRY* parentEntry = ObjModLoad(parent.CStr(), context, chain, reported);
    chain.pop_back();
    if (!parentEntry) {
        // A refusal further up has already been printed; only a parent that failed silently is
        // named here.
        if (!reported)
            osErrorOutput("%s: unknown parent \"%s\"; the modifier is not made (%s)\n", fileName.c_str(), parent.CStr(),
                          context);
        reported = true;
        return nullptr;
    }
    return ObjModBrand()->DeriveDesc(name, parentEntry->name.CStr(), section);
}

}   // namespace

void objMOD_DESC::DeclareFields(const psSECTION& section, const char*) { ReadParams(section); }

void objMOD_DESC::ReadParams(const psSECTION&) {}

objMOD_BASE* objMOD_DESC::CreateModifier() const
{
    auto* modifier = new objMOD_BASE();
    modifier->SetDesc(this);
    return modifier;
}

int32_t objMOD_BASE::Init(propMODIFIER_OWNER&) { return 0; }
void objMOD_BASE::Update(float) {}
void objMOD_BASE::Release() {}
void objMOD_BASE::Start() {}
void objMOD_BASE::Stop() {}
bool objMOD_BASE::IsRunning() const { return false; }
void objMOD_BASE::Event(const char*, const dsPARAM_LIST_VIEW&) {}

BRAND* objModGetBrand() { return ObjModBrand(); }

bool objModCreateBrand()
{
    OBJ_MOD_BRAND* brand = ObjModBrand();
    if (!brand) {
        // Tells the two reasons for a null registry apart: none was made yet, or the name belongs
        // to something else.
        if (BRAND_LIST::Instance()->FindBrand(objMOD_BRAND_NAME))
            return false;              // the name is another registry's
        brand = new OBJ_MOD_BRAND();   // the brand list holds it
        BrandRegisterClass(brand, propOBJ_MODIFIER_ROOT, "null", &BrandCreateDesc<objMOD_DESC>,
                           &BrandCopyDesc<objMOD_DESC>);
    }
    return brand->FindDesc(propOBJ_MODIFIER_ROOT) != nullptr;
}

bool objModRegisterClass(const char* name, const char* parent, BRAND_CREATE_FUNC create, BRAND_COPY_FUNC copy)
{
    OBJ_MOD_BRAND* brand = ObjModBrand();
    // A class can be registered once, and only after its parent. FindDesc loads no files, so a
    // parent from an ".objmod" file counts only if it was loaded before.
    if (!brand || !name || !*name || !parent || !create || !copy || brand->FindDesc(name) || !brand->FindDesc(parent))
        return false;
    return BrandRegisterClass(brand, name, parent, create, copy) != nullptr;
}

BRAND_ENTRY* objModFindClass(const char* name, const char* context, bool* reported)
{
    // The context serves the error messages only.
    if (!context)
        context = name ? name : "";
    // This return comes before *reported is written, so the flag keeps the value the caller gave
    // it.
    if (!ObjModBrand() || !name || !*name)
        return nullptr;
    std::vector<std::string> chain;
    bool said = false;
    BRAND_ENTRY* entry = ObjModLoad(name, context, chain, said);
    if (reported)
        *reported = said;
    // Parsing waits until the whole line of parents is in the registry, and also runs for an entry
    // that was there already.
    if (entry)
        ObjModBrand()->ParseDescTree(entry);
    return entry;
}

const objMOD_DESC* objModFindDesc(const char* name, const char* context)
{
    const BRAND_ENTRY* entry = objModFindClass(name, context);
    return entry ? dynamic_cast<const objMOD_DESC*>(entry->prototype.Get()) : nullptr;
}

const char* objModRootClass(const char* name)
{
    const BRAND_ENTRY* entry = ObjModBrand() ? ObjModBrand()->FindDesc(name) : nullptr;
    // The class itself is tested first, so a class registered in code is its own root. For a file
    // class a derived from a file class b, derived from a code class c, the answer is c.
    for (int steps = 0; entry && steps < brandMAX_CHAIN; ++steps, entry = entry->parent)
        if (entry->isCodeRegistered)
            return entry->name.CStr();
    return nullptr;
}

const char* propGetObjModifierParent(const char* name)
{
    const BRAND_ENTRY* entry = ObjModBrand() ? ObjModBrand()->FindDesc(name) : nullptr;
    return entry && entry->parent ? entry->parent->name.CStr() : nullptr;
}

dsREF_PTR<dscDESC> objModMakeDesc(const char* name, const psSECTION& section, const char* context)
{
    // Loads the class from its file if needed, and also turns away a missing registry or a null
    // name before both are used below.
    if (!objModFindClass(name, context))
        return dsREF_PTR<dscDESC>();
    return ObjModBrand()->InitDescByName(name, section, context ? context : name, nullptr);
}

// Without a registry this deletes null, which does nothing.
void propReleaseObjModifiers() { delete ObjModBrand(); }
