#include "engine/actor/brand.h"
#include "engine/fio/fnm_name.h"

#include <cstring>

#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"

namespace {

BRAND_LIST* g_brandList = nullptr;

// The macro set a macro file is registered under: the file's base name,
// without its folder and without anything from its first '.' on.
dsSTRID MacroSetId(const char* fileName)
{
    const char* base = fileName;
    for (const char* c = fileName; *c; ++c) {
        if (*c == '\\' || *c == '/' || *c == ':')
            base = c + 1;
    }
    int length = 0;
    while (base[length] && base[length] != '.')
        ++length;
    if (length == 0)
        return dsSTRID();
    return dsSTRID(dsSTRING(base, length));
}

bool SameList(const dsVECTOR<dsSTRING>& a, const dsVECTOR<dsSTRING>& b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

}   // namespace

BRAND_LIST* BRAND_LIST::Instance()
{
    if (!g_brandList)
        g_brandList = new BRAND_LIST();
    return g_brandList;
}

BRAND_LIST* BRAND_LIST::Existing() { return g_brandList; }

void BRAND_LIST::Destroy()
{
    BRAND_LIST* list = g_brandList;
    if (!list)
        return;
    // Each brand leaves the array before it is deleted; its destructor then
    // finds nothing to remove.
    while (!list->m_brands.IsEmpty()) {
        BRAND* brand = list->m_brands.Last();
        list->m_brands.Pop();
        delete brand;
    }
    g_brandList = nullptr;
    delete list;
}

int BRAND_LIST::LowerBound(const char* name) const
{
    const dsSTRING key(name);
    int low = 0;
    int high = m_brands.Count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (m_brands[middle]->GetName().Compare(key) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool BRAND_LIST::AddBrand(BRAND* brand)
{
    if (!brand)
        return false;
    const int at = LowerBound(brand->GetName().CStr());
    if (at < m_brands.Count() && m_brands[at]->GetName() == brand->GetName())
        return false;
    m_brands.Insert(at, brand);
    return true;
}

void BRAND_LIST::RemoveBrand(BRAND* brand)
{
    if (!brand)
        return;
    const int at = LowerBound(brand->GetName().CStr());
    if (at < m_brands.Count() && m_brands[at] == brand)
        m_brands.Erase(at);
}

BRAND* BRAND_LIST::FindBrand(const char* name) const
{
    const int at = LowerBound(name);
    if (at < m_brands.Count() && m_brands[at]->GetName() == (name ? name : ""))
        return m_brands[at];
    return nullptr;
}

// --- macro files and reloading ------------------------------------------------------------------

bool BRAND_LIST::LoadMacroFile(const char* fileName)
{
    psLOADER* loader = psLOADER::Get();
    if (!loader || !fileName || !*fileName)
        return false;
    const dsSTRID id = MacroSetId(fileName);
    if (!id.IsValid())
        return false;
    const psSECTION section = loader->LoadPakRecord(fileName, "", "");
    if (section.IsNull()) {
        dscReportLoadError(fileName, *loader);
        return false;
    }
    loader->AddMacroSet(id, section, 0);
    // One record per set: loading a file of the same set again replaces it.
    for (BRAND_MACRO_FILE& file : m_macroFiles) {
        if (file.macroId == id) {
            file.fileName = dsSTRING(fileName);
            return true;
        }
    }
    BRAND_MACRO_FILE& file = m_macroFiles.PushDefault();
    file.macroId = id;
    file.fileName = dsSTRING(fileName);
    return true;
}

void BRAND_LIST::SetReloadParams(const char* prefix, const char* postfix, const dsVECTOR<dsSTRING>& macros)
{
    m_requestedPrefix = dsSTRING(prefix ? prefix : "");
    m_requestedPostfix = dsSTRING(postfix ? postfix : "");
    m_requestedMacros = macros;
    // Sorted, so that two lists of the same names compare equal.
    for (int i = 1; i < m_requestedMacros.Count(); ++i) {
        for (int j = i; j > 0 && m_requestedMacros[j].Compare(m_requestedMacros[j - 1]) < 0; --j) {
            const dsSTRING swap = m_requestedMacros[j];
            m_requestedMacros[j] = m_requestedMacros[j - 1];
            m_requestedMacros[j - 1] = swap;
        }
    }
}

// Takes out the symbols the list defined for the previous reload and
// defines those of the current list that the loader does not have. A symbol
// defined by someone else (the loader's own "_PC") is never taken out.
void BRAND_LIST::ApplyMacros(psLOADER& loader)
{
    for (const dsSTRING& macro : m_definedMacros)
        loader.RemoveSymbol(macro.CStr());
    m_definedMacros = dsVECTOR<dsSTRING>();
    for (const dsSTRING& macro : m_macros) {
        if (macro.IsEmpty() || loader.HasSymbol(macro.CStr()))
            continue;
        loader.AddSymbol(macro.CStr());
        m_definedMacros.Push(macro);
    }
}

// Reads every macro file again under the new symbols. A file that no longer
// loads keeps the set it gave before.
void BRAND_LIST::ReloadMacroFiles(psLOADER& loader)
{
    for (const BRAND_MACRO_FILE& file : m_macroFiles) {
        const psSECTION section = loader.LoadPakRecord(file.fileName.CStr(), "", "");
        if (section.IsNull())
            continue;
        loader.RemoveMacroSet(file.macroId);
        loader.AddMacroSet(file.macroId, section, 0);
    }
}

// Registers every class of the brand again from its description file, in the
// order the classes were first registered. Replacing an entry points its
// children and its prototype at the new entry (BRAND::AddDesc), so parents
// met earlier in the walk are found under their names.
void BRAND_LIST::ReloadBrand(BRAND& brand)
{
    const bool replace = brand.GetReplace();
    brand.SetReplace(true);
    const dsVECTOR<dsSTRING> names = brand.GetNames();
    for (const dsSTRING& name : names) {
        BRAND_ENTRY* entry = brand.FindDesc(name.CStr());
        if (!entry)
            continue;
        const dsSTRING fileName = m_prefix + name + m_postfix;
        psSECTION section;
        if (!brand.LoadDescFile(fileName.CStr(), section) && fileName != name)
            brand.LoadDescFile(name.CStr(), section);

        if (entry->isCodeRegistered) {
            // The parent of a class registered in code never changes.
            const dsSTRING parentName = entry->parent ? entry->parent->name : dsSTRING("null");
            const dsSTRING ownName = entry->name;
            entry->isParsed = false;
            brand.AddDesc(entry, ownName.CStr(), parentName.CStr(), section);
            continue;
        }
        if (section.IsEmpty())
            continue;
        dsSTRING parentName;
        if (!section.GetString("parentDesc", parentName) && entry->parent)
            parentName = entry->parent->name;
        // The new entry stays in the database the old one came from, so
        // that a level's classes still leave with the level.
        const int32_t tag = entry->tag;
        BRAND_ENTRY* fresh = brand.DeriveDesc(name.CStr(), parentName.CStr(), section);
        if (fresh && fresh->tag == BRAND_TAG_NONE)
            fresh->tag = tag;
    }
    brand.SetReplace(replace);
}

void BRAND_LIST::Reload()
{
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return;
    bool changed = false;
    if (m_requestedPrefix != m_prefix) {
        m_prefix = m_requestedPrefix;
        changed = true;
    }
    if (m_requestedPostfix != m_postfix) {
        m_postfix = m_requestedPostfix;
        changed = true;
    }
    if (!SameList(m_requestedMacros, m_macros)) {
        m_macros = m_requestedMacros;
        changed = true;
    }
    if (!changed)
        return;

    ApplyMacros(*loader);
    ReloadMacroFiles(*loader);
    for (int i = 0; i < m_brands.Count(); ++i) {
        if (m_brands[i]->IsReloadable())
            ReloadBrand(*m_brands[i]);
    }
    for (int i = 0; i < m_brands.Count(); ++i)
        m_brands[i]->ParseAll();
}

void dscReportLoadError(const char* fileName, const psLOADER& loader)
{
    if (!fileName)
        fileName = "";
    dsSTRING text = loader.GetError();
    // The record loader's last line names the file again: the report
    // begins with it.
    const int record = text.FindSubstring("\nwhile loading ps-pak-record ");
    if (record >= 0)
        text = dsSTRING(text.CStr(), record);
    while (!text.IsEmpty() && (text[text.Length() - 1] == '\n' || text[text.Length() - 1] == '\r'))
        text = dsSTRING(text.CStr(), text.Length() - 1);
    // A fault in the file itself comes as " (LINE) : MESSAGE": the loader
    // leaves the name of the file it was asked for out.
    const char* body = text.CStr();
    if (std::strncmp(body, " (", 2) == 0) {
        const char* close = std::strstr(body, ") : ");
        if (close) {
            const dsSTRING line(body + 2, static_cast<int>(close - body - 2));
            osErrorOutput("%s(%s): %s\n", fileName, line.CStr(), close + 4);
            return;
        }
    }
    if (text.IsEmpty())
        text = dsSTRING("cannot be loaded");
    osErrorOutput("%s: %s%s\n", fileName, text.CStr(), dscSearchedFolders(text, loader).CStr());
}

dsSTRING dscSearchedFolders(const dsSTRING& error, const psLOADER& loader)
{
    dsSTRING searched;
    if (loader.GetIncludePreprocessor() != &psGetIncludePreprocessor() ||
        std::strncmp(error.CStr(), "Can't open file", 15) != 0)
        return searched;
    for (const dsSTRING& directory : psGetIncludePreprocessor().GetSearchDirectories()) {
        searched += searched.IsEmpty() ? " (folders searched: " : ", ";
        searched += fioMessagePath(directory.CStr());
    }
    searched += searched.IsEmpty() ? " (no folders to search)" : ")";
    return searched;
}
