/*
 * Supplies class sections from shared list files, both to bulk registration from data and to the
 * look-up of a single class. Both paths go through GetListSection, so they share one loaded
 * section per file until ParseAll drops it. Bulk registration passes over classes marked
 * "isCodeRegister", but their sections still reach BrandRegisterClass through the LoadDescFile
 * override.
 */
#include "engine/actor/brand.h"

#include "engine/ps/ps_loader.h"

BRAND_FACTORY::BRAND_FACTORY(const char* name, bool replace) : BRAND(name, replace) {}

void BRAND_FACTORY::AddListFile(const char* fileName)
{
    if (!fileName || !*fileName)
        return;
    LIST_FILE& file = m_listFiles.PushDefault();
    file.fileName = dsSTRING(fileName);
}

psSECTION BRAND_FACTORY::LoadListFile(const char* fileName)
{
    psLOADER* loader = psLOADER::Get();
    if (!loader || !fileName || !*fileName)
        return psSECTION();
    const dsSTRING hint = dsStrConcat("while loading factory brand list in", dsSTRING(fileName));
    const psSECTION root = loader->LoadPakRecord(fileName, "root", hint.CStr());
    if (root.IsEmpty())
        return psSECTION();
    return psSECTION::FromData(root.GetValueAt(0));
}

// The list file's section, loaded on first use and kept until ParseAll.
psSECTION BRAND_FACTORY::GetListSection(int index)
{
    LIST_FILE& file = m_listFiles[index];
    // A failed load leaves the section null, so the next look-up tries the file again.
    if (file.section.IsNull())
        file.section = LoadListFile(file.fileName.CStr());
    return file.section;
}

void BRAND_FACTORY::RegisterListedClasses()
{
    for (int f = 0; f < m_listFiles.Count(); ++f) {
        const psSECTION list = GetListSection(f);
        // A missing list file costs only its own classes.
        if (list.IsEmpty())
            continue;
        for (int i = 0; i < list.Count(); ++i) {
            const psSECTION classSection = psSECTION::FromData(list.GetValueAt(i));
            if (classSection.IsNull())
                continue;
            if (classSection.GetBoolDef("isCodeRegister", 0))
                continue;
            const dsSTRING parent = classSection.GetStringDef("parentDesc", dsSTRING());
            // The parent must already be in the brand: if B names A and is listed before it, B is
            // reported and skipped unless A was registered earlier.
            DeriveListedDesc(classSection.GetName().GetStr(), parent.CStr(), classSection,
                             m_listFiles[f].fileName.CStr());
        }
    }
}

void BRAND_FACTORY::ParseAll()
{
    BRAND::ParseAll();
    for (LIST_FILE& file : m_listFiles)
        file.section.Release();
}

bool BRAND_FACTORY::LoadDescFile(const char* name, psSECTION& out)
{
    if (!name || !*name)
        return false;
    for (int f = 0; f < m_listFiles.Count(); ++f) {
        const psSECTION list = GetListSection(f);
        if (list.IsNull())
            continue;
        psSECTION classSection;
        // The first match wins: for a class in files 0 and 2, file 2 is not consulted.
        if (list.ReadSection(name, classSection, PS_FIND_OWN_ONLY) && !classSection.IsNull()) {
            out = classSection;
            return true;
        }
    }
    return BRAND::LoadDescFile(name, out);
}
