// psLOADER: loading and saving parameter scripts, symbols, macro sets.

#include "engine/ps/ps_loader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/fio/fio_dir_cache.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_text_reader.h"

namespace {

psLOADER* g_loader = nullptr;

const char* Text(const char* text) { return text ? text : ""; }

// The file-name part of a name: after its last '\' or '/'.
const char* FileNamePart(const char* name)
{
    const char* part = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/')
            part = p + 1;
    return part;
}

// The entry of the line map that holds expanded line `line` (0-based): the
// one whose stretch covers it, else the last one starting at or before it
// (the line after the last line feed). Null for an empty map.
const psLINE_MAP_ENTRY* FindLine(const psLINE_MAP& lineMap, int line)
{
    const psLINE_MAP_ENTRY* before = nullptr;
    for (const psLINE_MAP_ENTRY& entry : lineMap) {
        if (entry.firstLine <= line && line <= entry.lastLine)
            return &entry;
        if (entry.firstLine <= line)
            before = &entry;
    }
    return before;
}

}   // namespace

psLOADER::psLOADER() = default;
psLOADER::~psLOADER() = default;

psLOADER* psLOADER::Get() { return g_loader; }

void psLoaderCreate()
{
    if (g_loader != nullptr)
        return;
    g_loader = new psLOADER;
    g_loader->AddSymbol("TEST");
    g_loader->AddSymbol("_PC");
    g_loader->AddSymbol("_RETAIL");
}

void psLoaderDestroy()
{
    delete g_loader;
    g_loader = nullptr;
}

// --- loading -----------------------------------------------------------------------------------

psSECTION psLOADER::LoadFile(const char* fileName, const char* sectionName, const char* hint)
{
    fileName = Text(fileName);
    m_error.Clear();

    // The file's own directory is searched first, for the file and for what
    // it includes.
    const char* part = FileNamePart(fileName);
    dsSTRING directory(".");
    if (part != fileName) {
        // Without its separator; a file at the root keeps the root's.
        const int length = static_cast<int>(part - fileName) - 1;
        directory = dsSTRING(fileName, length > 0 ? length : 1);
    }
    bool inserted = false;
    if (GetIncludePreprocessor() == &psGetIncludePreprocessor())
        inserted = psGetIncludePreprocessor().AddSearchDirectory(directory.CStr(), false);

    psSECTION section;
    dsSTRING text;
    if (!GetIncludePreprocessor()->ReadFile(fileName, text)) {
        // A file that is nowhere is "Can't open file"; one that is there but
        // cannot be read (a folder, a FIFO, a device in its place) keeps the
        // reason the preprocessor gave.
        const dsSTRING& reason = GetIncludePreprocessor()->GetError();
        if (reason.IsEmpty() || strncmp(reason.CStr(), "Can't open file", 15) == 0)
            m_error = dsStrFormat("Can't open file %s\n%s", fileName, Text(hint));
        else
            m_error = dsStrFormat("%s\n%s", reason.CStr(), Text(hint));
    } else {
        section = ParseText(text, sectionName, hint, fileName);
        if (section.IsNull())
            m_error += dsStrFormat("\nwhile loading file %s", fileName);
    }

    if (inserted)
        psGetIncludePreprocessor().RemoveSearchDirectory(directory.CStr());
    return section;
}

psSECTION psLOADER::LoadPakRecord(const char* recordName, const char* sectionName, const char* hint, psLINE_MAP* lines)
{
    recordName = Text(recordName);
    m_error.Clear();
    dsSTRING text;
    INCLUDE_PREPROCESSOR* preprocessor = GetIncludePreprocessor();
    if (!preprocessor->ReadFile(recordName, text)) {
        // Nothing was expanded: the caller's map names no file of this load
        // (nor of an earlier one).
        if (lines)
            lines->Clear();
        m_error = preprocessor->GetError();
        if (m_error.IsEmpty())
            m_error = dsStrFormat("Can't read ps-pak-record %s", recordName);
        return psSECTION();
    }
    psSECTION section = ParseText(text, sectionName, hint, recordName, lines);
    if (section.IsNull())
        m_error += dsStrFormat("\nwhile loading ps-pak-record %s", recordName);
    return section;
}

psSECTION psLOADER::LoadFromPak(fioFILE* file, const char* sectionName, const char* hint)
{
    m_error.Clear();
    // The stored string whole (a 4-byte length, then the bytes): a zero
    // byte in it is then reported by the reader with its line, where reading
    // it as an engine string would cut the text there and load the part
    // before it as if it were all.
    dsSTRING text;
    int32_t length = 0;
    bool ok = file != nullptr && file->Read(&length, 4, 4) == 4 && length >= 0 && length <= file->GetBytesLeft();
    if (ok && length > 0)
        ok = file->Read(text.AllocBuffer(length, length), length) == length;
    if (!ok) {
        m_error = "Can't read the text while loading from pak";
        return psSECTION();
    }
    psSECTION section = ParseText(text, sectionName, hint, "<pack>");
    if (section.IsNull())
        m_error += " while loading from pak";
    return section;
}

dsDATA psLOADER::ResolveMacro(const char* name, dsSTRING& error, void* context)
{
    psLOADER* loader = static_cast<psLOADER*>(context);
    dsDATA value = loader->GetMacro(name);
    if (value.IsEmpty())
        error = loader->m_error;
    return value;
}

psSECTION psLOADER::ParseText(const dsSTRING& text, const char* sectionName, const char* hint, const char* fileName,
                              psLINE_MAP* lines)
{
    fileName = Text(fileName);
    m_error.Clear();

    INCLUDE_PREPROCESSOR* preprocessor = GetIncludePreprocessor();
    dsSTRING expanded;
    psLINE_MAP own;
    psLINE_MAP& lineMap = lines ? *lines : own;
    lineMap.Clear();
    if (!preprocessor->Process(text, expanded, lineMap, fileName)) {
        m_error = preprocessor->GetError() + "\n";
        if (hint != nullptr && hint[0] != 0)
            m_error += dsStrFormat("\nHint: %s", hint);
        return psSECTION();
    }

    dsVECTOR<const char*> symbols;
    for (const dsSTRING& symbol : m_symbols)
        symbols.Push(symbol.CStr());

    psPARSER parser;
    parser.SetMacroResolver(&psLOADER::ResolveMacro, this);
    psSECTION section;
    if (!parser.Parse(expanded.CStr(), expanded.CStr() + expanded.Length(), section, symbols.Data(), symbols.Count())) {
        // The fault is reported against the file its line came from: the
        // file being parsed gives the empty name.
        const int line = parser.GetLine() - 1;
        const psLINE_MAP_ENTRY* entry = FindLine(lineMap, line);
        const char* where = "";
        int fileLine = line + 1;
        if (entry != nullptr) {
            fileLine = entry->fileLine + (line - entry->firstLine) + 1;
            if (!(entry->fileName == lineMap[0].fileName))
                where = FileNamePart(entry->fileName.CStr());
        }
        const dsSTRING excerpt = parser.GetExcerpt();
        m_error = dsStrFormat("%s (%i) : %s\n%s", where, fileLine, parser.GetError().CStr(), excerpt.CStr());
        return psSECTION();
    }
    section.SetName(Text(sectionName));
    return section;
}

bool psLOADER::SaveFile(const psSECTION& section, const char* fileName)
{
    fileName = Text(fileName);
    m_error.Clear();
    fioFILE_DISK file;
    if (!file.Open(fileName, fioFLAG_WRITE, 0)) {
        m_error = dsStrFormat("Can't open file %s for writing", fileName);
        return false;
    }
    const dsSTRING text = section.ToText();
    file.Write(text.CStr(), text.Length());
    if (!file.Close()) {
        m_error = dsStrFormat("Can't write file %s", fileName);
        return false;
    }
    return true;
}

// --- macro sets --------------------------------------------------------------------------------

namespace {

uintptr_t Address(dsSTRID id) { return reinterpret_cast<uintptr_t>(id.GetStr()); }

}   // namespace

// The first entry named `name` (the sets are sorted by the interned text's
// address); -1 when there is none.
int psLOADER::FindMacroSet(dsSTRID name) const
{
    int low = 0;
    int high = m_macroSets.Count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (Address(m_macroSets[middle].name) < Address(name))
            low = middle + 1;
        else
            high = middle;
    }
    return low < m_macroSets.Count() && m_macroSets[low].name == name ? low : -1;
}

dsDATA psLOADER::GetMacro(const char* name)
{
    name = Text(name);
    const char* dot = std::strchr(name, '.');
    if (dot != nullptr) {
        if (dot == name)
            return dsDATA();
        const dsSTRING setName(name, static_cast<int>(dot - name));
        const dsSTRID id(setName.CStr(), true);
        const int i = id.IsValid() ? FindMacroSet(id) : -1;
        if (i >= 0) {
            dsDATA value = m_macroSets[i].section.GetValue(dot + 1);
            if (!value.IsEmpty())
                return value;
        }
    }
    m_error = dsSTRING("undefined macro reference '#") + name + "'";
    return dsDATA();
}

void psLOADER::AddMacroSet(dsSTRID name, const psSECTION& section) { AddMacroSet(name, section, 1); }

int psLOADER::AddMacroSet(dsSTRID name, const psSECTION& section, int mode)
{
    int at = FindMacroSet(name);
    if (at >= 0) {
        if (mode == 0) {
            m_macroSets[at].section = section;
            return 0;
        }
        if (mode == 1)
            return 0;
        if (mode != 3)
            return -1;
        // A second entry goes after those of the same name, so lookups keep
        // finding the first.
        while (at < m_macroSets.Count() && m_macroSets[at].name == name)
            ++at;
    } else {
        at = 0;
        while (at < m_macroSets.Count() && Address(m_macroSets[at].name) < Address(name))
            ++at;
    }
    m_macroSets.Insert(at, MACRO_SET{name, section});
    return 0;
}

void psLOADER::RemoveMacroSet(dsSTRID name)
{
    const int i = FindMacroSet(name);
    if (i >= 0)
        m_macroSets.Erase(i);
}

// --- symbols -----------------------------------------------------------------------------------

void psLOADER::AddSymbol(const char* text) { m_symbols.Push(dsSTRING(text)); }

void psLOADER::RemoveSymbol(const char* text)
{
    for (int i = 0; i < m_symbols.Count(); ++i) {
        if (m_symbols[i] == Text(text)) {
            m_symbols.Erase(i);
            return;
        }
    }
}

bool psLOADER::HasSymbol(const char* text) const
{
    for (const dsSTRING& symbol : m_symbols)
        if (symbol == Text(text))
            return true;
    return false;
}

// --- include preprocessor ----------------------------------------------------------------------

INCLUDE_PREPROCESSOR* psLOADER::GetIncludePreprocessor() const
{
    return m_preprocessor != nullptr ? m_preprocessor : &psGetIncludePreprocessor();
}

INCLUDE_PREPROCESSOR* psLOADER::SetIncludePreprocessor(INCLUDE_PREPROCESSOR* preprocessor)
{
    INCLUDE_PREPROCESSOR* previous = GetIncludePreprocessor();
    m_preprocessor = preprocessor;
    return previous;
}

void psLOADER::AddSearchDirectory(const char* directory, bool atEnd)
{
    if (GetIncludePreprocessor() == &psGetIncludePreprocessor())
        psGetIncludePreprocessor().AddSearchDirectory(Text(directory), atEnd);
}

void psLOADER::RemoveSearchDirectory(const char* directory)
{
    if (GetIncludePreprocessor() == &psGetIncludePreprocessor())
        psGetIncludePreprocessor().RemoveSearchDirectory(Text(directory));
}

// --- start-up from the configuration -----------------------------------------------------------

namespace {

// The text of section.key, "." when missing or not text.
dsSTRING ConfigDirectory(const apCONFIG* config, const char* key)
{
    dsSTRING directory;
    if (config == nullptr || !config->GetString("Level", key, directory))
        directory = ".";
    return directory;
}

bool ConfigFlag(const apCONFIG* config, const char* key)
{
    int value = 0;
    return config != nullptr && config->GetInt("CONFIG", key, value) && value != 0;
}

}   // namespace

void psLoaderSetSearchDirectoriesFromConfig(const apCONFIG* config)
{
    const char* const keys[] = {"pathPS", "pathCommonPS"};
    for (const char* key : keys) {
        const dsSTRING directory = ConfigDirectory(config, key);
        fioDirCacheAddRoot(directory.CStr());
        if (psLOADER* loader = psLOADER::Get())
            loader->AddSearchDirectory(directory.CStr(), true);
        else
            psGetIncludePreprocessor().AddSearchDirectory(directory.CStr(), true);
    }
}

void psLoaderAddConfigSymbols(const apCONFIG* config)
{
    psLOADER* loader = psLOADER::Get();
    if (loader == nullptr)
        return;
    if (ConfigFlag(config, "isLowViolence"))
        loader->AddSymbol("_LOW_VIOLENCE");
    if (ConfigFlag(config, "isLowResParticles"))
        loader->AddSymbol("_LR_PARTICLES");
}

void psLoaderSetSearchDirectoriesFromConfig() { psLoaderSetSearchDirectoriesFromConfig(apConfigGetGlobal()); }

void psLoaderAddConfigSymbols() { psLoaderAddConfigSymbols(apConfigGetGlobal()); }

dsSTRING psLoadErrorLine(const char* fileName, const dsSTRING& error)
{
    const char* text = error.CStr();
    const int length = int(std::strcspn(text, "\r\n"));
    if (length == 0)
        return dsSTRING();
    const dsSTRING first(text, length);
    int line = 0;
    int used = 0;
    if (std::sscanf(first.CStr(), " (%d) : %n", &line, &used) == 1 && used > 0)
        return dsStrFormat("%s(%d): %s", fileName, line, first.CStr() + used);
    return dsStrFormat("%s: %s", fileName, first.CStr());
}
