#include "engine/actor/brand.h"

#include <cstring>

#include "engine/ds/ds_hash_map.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/os/dbg_debug.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// The brand LoadClassListFile registers into.
BRAND* g_classListBrand = nullptr;

char BrandFoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The class-name order: ASCII letters folded to lower case, then unsigned
// bytes compared. Null reads as empty.
int CompareNames(const char* a, const char* b)
{
    a = a ? a : "";
    b = b ? b : "";
    for (;; ++a, ++b) {
        const unsigned char ca = static_cast<unsigned char>(BrandFoldAscii(*a));
        const unsigned char cb = static_cast<unsigned char>(BrandFoldAscii(*b));
        if (ca != cb || ca == 0)
            return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

// Pending sections are keyed by the folded name, so that they follow the
// entries' case-insensitive matching.
dsSTRING PendingKey(const char* name)
{
    dsSTRING key(name ? name : "");
    for (int i = 0; i < key.Length(); ++i) {
        const char c = key[i];
        if (c != BrandFoldAscii(c))
            *key.WritableAt(i) = BrandFoldAscii(c);
    }
    return key;
}

}   // namespace

struct BRAND::PENDING {
    dsHASH_MAP<dsSTRING, psSECTION> sections;
};

// --- BRAND_ENTRY ------------------------------------------------------------------

BRAND_ENTRY::~BRAND_ENTRY()
{
    if (prototype)
        prototype->UnregisterClass();
    prototype.Release();
}

void BRAND_ENTRY::CopyFrom(const BRAND_ENTRY& other)
{
    copyFunc = other.copyFunc;
    createFunc = other.createFunc;
}

// --- BRAND: construction ------------------------------------------------------------

BRAND::BRAND(const char* name, bool replace) : m_pending(new PENDING), m_name(name ? name : ""), m_replace(replace)
{
    BRAND_LIST::Instance()->AddBrand(this);
}

BRAND::~BRAND()
{
    if (g_classListBrand == this)
        g_classListBrand = nullptr;
    if (BRAND_LIST* list = BRAND_LIST::Existing())
        list->RemoveBrand(this);
    // Entries are taken out of the array before they are deleted, so an
    // entry's destructor never sees itself listed.
    while (!m_entries.IsEmpty()) {
        BRAND_ENTRY* entry = m_entries.Last();
        m_entries.Pop();
        delete entry;
    }
    for (BRAND_ENTRY* retired : m_retired)
        delete retired;
    delete m_pending;
}

void BRAND::RegisterListedClasses() {}

dsSTRING BRAND::GetExtension() const { return dsSTRING(".cls"); }

BRAND_ENTRY* BRAND::CreateEntry() { return new BRAND_ENTRY(); }

// --- BRAND: lookup ----------------------------------------------------------------------

int BRAND::LowerBound(const char* name) const
{
    int low = 0;
    int high = m_entries.Count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (CompareNames(m_entries[middle]->name.CStr(), name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

int BRAND::FindIndex(const char* name) const
{
    if (!name)
        return -1;
    const int at = LowerBound(name);
    if (at < m_entries.Count() && CompareNames(m_entries[at]->name.CStr(), name) == 0)
        return at;
    return -1;
}

BRAND_ENTRY* BRAND::FindDesc(const char* name) const
{
    const int at = FindIndex(name);
    return at >= 0 ? m_entries[at] : nullptr;
}

psSECTION BRAND::GetPendingSection(const char* name) const
{
    const psSECTION* section = m_pending->sections.FindValue(PendingKey(name));
    return section ? *section : psSECTION();
}

// --- BRAND: registration ----------------------------------------------------------------

BRAND_ENTRY* BRAND::AddDesc(BRAND_ENTRY* entry, const char* name, const char* parentName, const psSECTION& section)
{
    if (!entry)
        return nullptr;
    // The name may be another entry's string that a replacement below
    // deletes: keep a copy.
    const dsSTRING ownName(name ? name : "");
    // An entry the brand holds is registered again only under its own name:
    // renaming it would break the order of the entries. A held entry is
    // the one listed under its name (names are unique).
    const int held = entry->name.IsEmpty() ? -1 : FindIndex(entry->name.CStr());
    if (held >= 0 && m_entries[held] == entry && CompareNames(entry->name.CStr(), ownName.CStr()) != 0) {
        dbgPrint("~Desc,Error~class %s can't be registered again as %s", entry->name.CStr(), ownName.CStr());
        return nullptr;
    }
    entry->name = ownName;
    m_pending->sections.Insert(PendingKey(ownName.CStr()), section);

    if (!parentName || std::strcmp(parentName, "null") != 0) {
        BRAND_ENTRY* parent = FindDesc(parentName);
        // A class is never its own parent.
        entry->parent = parent != entry ? parent : nullptr;
        // Registered before its parent, the class would silently lose what
        // it inherits.
        if (!parent && parentName && parentName[0])
            dbgPrint("~Desc,Error~class %s is registered under the unknown parent %s", ownName.CStr(), parentName);
    }

    dsREF_PTR<dscDESC> prototype(entry->createFunc ? entry->createFunc() : nullptr);
    if (prototype)
        prototype->SetEntry(entry);
    entry->prototype = prototype;

    const int at = FindIndex(ownName.CStr());
    if (at < 0) {
        m_entries.Insert(LowerBound(ownName.CStr()), entry);
        m_names.Push(ownName);
        return entry;
    }
    BRAND_ENTRY* old = m_entries[at];
    if (old == entry)
        return entry;
    if (!m_replace) {
        // The name keeps its entry; the registry does not take the new one.
        delete entry;
        return old;
    }
    m_entries[at] = entry;
    if (old->prototype)
        old->prototype->SetEntry(entry);
    // Children of the old entry now derive from the new one; the new entry,
    // when it named its own predecessor as parent, takes that one's parent.
    for (BRAND_ENTRY* other : m_entries) {
        if (other->parent == old)
            other->parent = other == entry ? old->parent : entry;
    }
    Retire(old);
    return entry;
}

// The entry leaves the registry, but descriptions made from it (InitDescByName)
// still name it: it keeps its memory, name and functions until the brand is
// deleted. Its class is unregistered and its prototype released now, as a
// deleted entry's would be.
void BRAND::Retire(BRAND_ENTRY* entry)
{
    if (entry->prototype)
        entry->prototype->UnregisterClass();
    entry->prototype.Release();
    entry->parent = nullptr;
    m_retired.Push(entry);
}

BRAND_ENTRY* BRAND::DeriveDesc(const char* name, const char* parentName, const psSECTION& section)
{
    const BRAND_ENTRY* parent = FindDesc(parentName);
    if (!parent)
        return nullptr;
    BRAND_ENTRY* entry = CreateEntry();
    if (!entry)
        return nullptr;
    entry->isCodeRegistered = false;
    entry->CopyFrom(*parent);
    const dsSTRING parentEntryName = parent->name;
    return AddDesc(entry, name, parentEntryName.CStr(), section);
}

void BRAND::RemoveName(const dsSTRING& name)
{
    for (int i = 0; i < m_names.Count(); ++i) {
        if (CompareNames(m_names[i].CStr(), name.CStr()) == 0) {
            m_names.Erase(i);
            return;
        }
    }
}

void BRAND::RemoveTagged()
{
    for (int i = m_entries.Count() - 1; i >= 0; --i) {
        if (i >= m_entries.Count())
            continue;
        BRAND_ENTRY* entry = m_entries[i];
        if (entry->tag != BRAND_TAG_LEVEL)
            continue;
        RemoveName(entry->name);
        entry->isParsed = false;
        m_entries.Erase(i);
        for (BRAND_ENTRY* other : m_entries) {
            if (other->parent == entry)
                other->parent = nullptr;
        }
        delete entry;
    }
}

// --- BRAND: parsing ------------------------------------------------------------------------

namespace {

// The classes being parsed on this thread, outermost first: the chain a
// refused nested parse names.
thread_local const BRAND_ENTRY* gParsing[brandMAX_NESTED_PARSES];
thread_local int gParsingDepth = 0;

// How many names a long chain shows at each end.
constexpr int kChainEnds = 3;

// "a -> b -> c": the names in order, the middle of a long chain left out.
dsSTRING ChainText(const dsVECTOR<const BRAND_ENTRY*>& chain)
{
    dsSTRING text;
    const int count = chain.Count();
    for (int i = 0; i < count; ++i) {
        if (count > 2 * kChainEnds + 1 && i == kChainEnds) {
            text += dsStrFormat(" -> ... (%d more)", count - 2 * kChainEnds);
            i = count - kChainEnds - 1;
            continue;
        }
        if (i > 0)
            text += " -> ";
        text += chain[i]->name;
    }
    return text;
}

}   // namespace

void BRAND::ListSources(BRAND_ENTRY* entry, dsVECTOR<BRAND_ENTRY*>& out) const
{
    if (entry->parent)
        out.Push(entry->parent);
    if (!entry->prototype)
        return;
    dsVECTOR<dsSTRING> names;
    entry->prototype->ListSources(GetPendingSection(entry->name.CStr()), names);
    for (const dsSTRING& name : names)
        if (BRAND_ENTRY* source = FindDesc(name.CStr()))
            out.Push(source);
}

void BRAND::ParseDescTree(BRAND_ENTRY* entry)
{
    if (!entry || entry->isParsed || entry->m_parsing || entry->m_walking || entry->m_refused)
        return;
    if (gParsingDepth >= brandMAX_NESTED_PARSES) {
        dsVECTOR<const BRAND_ENTRY*> chain;
        for (int i = 0; i < gParsingDepth; ++i)
            chain.Push(gParsing[i]);
        chain.Push(entry);
        osErrorOutput("%s: classes parsed while other classes parse nest deeper than %d: %s; %s is left unparsed\n",
                      m_name.CStr(), brandMAX_NESTED_PARSES, ChainText(chain).CStr(), entry->name.CStr());
        return;
    }
    // The chain from the entry to the class being walked, each class with
    // the classes it reads from (its sources, in `sources` from `first` on,
    // the next one to visit at `next`). A class is parsed once all of its
    // sources are, so the chain is walked here and never by parses nested
    // in one another.
    struct STEP {
        BRAND_ENTRY* entry;
        int32_t first;
        int32_t next;
    };
    dsVECTOR<STEP> chain;
    dsVECTOR<BRAND_ENTRY*> sources;
    dsVECTOR<BRAND_ENTRY*> refused;
    const auto enter = [&](BRAND_ENTRY* e) {
        e->m_walking = true;
        const int32_t first = sources.Count();
        ListSources(e, sources);
        chain.Push(STEP{e, first, first});
    };
    enter(entry);
    while (!chain.IsEmpty()) {
        STEP& top = chain.Last();
        if (top.next < sources.Count()) {
            BRAND_ENTRY* source = sources[top.next++];
            if (source->isParsed || source->m_parsing || source->m_refused)
                continue;
            if (!source->m_walking && chain.Count() < brandMAX_CHAIN) {
                enter(source);
                continue;
            }
            // A link back into the chain closes a loop; one more class would
            // make the chain too long. The class that names it does without.
            // (A class walked by an outer ParseDescTree, whose parse started
            // this one, closes a loop through that parse.)
            int from = 0;
            for (int i = 0; source->m_walking && i < chain.Count(); ++i)
                if (chain[i].entry == source)
                    from = i;
            dsVECTOR<const BRAND_ENTRY*> shown;
            for (int i = from; i < chain.Count(); ++i)
                shown.Push(chain[i].entry);
            shown.Push(source);
            if (source->m_walking)
                osErrorOutput("%s: the classes loop: %s; %s is parsed without %s\n", m_name.CStr(),
                              ChainText(shown).CStr(), top.entry->name.CStr(), source->name.CStr());
            else
                osErrorOutput("%s: a chain of classes is longer than %d: %s; %s is parsed without %s\n", m_name.CStr(),
                              brandMAX_CHAIN, ChainText(shown).CStr(), top.entry->name.CStr(), source->name.CStr());
            source->m_refused = true;
            refused.Push(source);
            continue;
        }
        BRAND_ENTRY* done = top.entry;
        sources.Truncate(top.first);
        chain.Pop();
        done->m_walking = false;
        ParseOne(done);
    }
    for (BRAND_ENTRY* e : refused)
        e->m_refused = false;
}

void BRAND::ParseOne(BRAND_ENTRY* entry)
{
    if (entry->isParsed || entry->m_parsing)
        return;
    // Held for the whole parse: the prototype lives on even if its entry
    // is given a new one meanwhile.
    const dsREF_PTR<dscDESC> prototype = entry->prototype;
    const BRAND_ENTRY* parent = entry->parent;
    // Only a parsed parent is copied: one that is not closes a loop of
    // parents or is itself still reading its section.
    if (parent && parent->isParsed && parent->prototype && prototype && parent->copyFunc)
        parent->copyFunc(prototype.Get(), parent->prototype.Get());
    if (prototype)
        prototype->SetEntry(entry);

    const dsSTRING key = PendingKey(entry->name.CStr());
    psSECTION section;
    if (const psSECTION* pending = m_pending->sections.FindValue(key))
        section = *pending;
    // Removed before the parse, so that a registration made while the
    // section is read keeps its own pending section.
    m_pending->sections.Remove(key);

    const dsSTRING context = dsStrFormat("Parsing %s", entry->name.CStr());
    entry->m_parsing = true;
    gParsing[gParsingDepth++] = entry;
    if (prototype)
        prototype->Parse(section, context.CStr());
    --gParsingDepth;
    entry->m_parsing = false;
    entry->isParsed = true;
}

void BRAND::ParseAll()
{
    for (int i = 0; i < m_entries.Count(); ++i) {
        if (i % 10 == 0)
            apKeepAliveDuringLoad(-1.0f);
        ParseDescTree(m_entries[i]);
    }
}

dsREF_PTR<dscDESC> BRAND::InitDescByName(const char* name, const psSECTION& section, const char* context,
                                         const dscDESC* templateDesc)
{
    BRAND_ENTRY* entry = FindDesc(name);
    if (!entry)
        return dsREF_PTR<dscDESC>();
    ParseDescTree(entry);
    if (!entry->createFunc)
        return dsREF_PTR<dscDESC>();
    dsREF_PTR<dscDESC> desc(entry->createFunc());
    if (!desc)
        return desc;
    const dscDESC* source = templateDesc ? templateDesc : entry->prototype.Get();
    if (source && entry->copyFunc)
        entry->copyFunc(desc.Get(), source);
    // After the copy, which brings the source's link along: the new
    // description is of this entry's class.
    desc->SetEntry(entry);
    desc->Parse(section, context);
    return desc;
}

// --- BRAND: description files -------------------------------------------------------------

bool BRAND::LoadDescFile(const char* name, psSECTION& out)
{
    const dsSTRING extension = GetExtension();
    psLOADER* loader = psLOADER::Get();
    if (extension.IsEmpty() || !loader || !name || !*name)
        return false;
    const dsSTRING fileName = dsStrConcat(name, extension);
    dsSTRING text;
    if (!loader->GetIncludePreprocessor()->ReadFile(fileName.CStr(), text))
        return false;
    const dsSTRING hint = dsStrConcat("while loading class description for ", dsSTRING(name));
    const psSECTION root = loader->ParseText(text, "root", hint.CStr(), fileName.CStr());
    if (root.IsNull()) {
        dscReportLoadError(fileName.CStr(), *loader);
        return false;
    }
    const psSECTION classSection = root.IsEmpty() ? psSECTION() : psSECTION::FromData(root.GetValueAt(0));
    if (classSection.IsNull()) {
        osErrorOutput("%s: no class description: the file's first key must hold the class's section\n",
                      fileName.CStr());
        return false;
    }
    out = classSection;
    return true;
}

// --- registration of a class in code ----------------------------------------------------------

BRAND_ENTRY* BrandRegisterClass(BRAND* brand, const char* name, const char* parentName, BRAND_CREATE_FUNC create,
                                BRAND_COPY_FUNC copy)
{
    if (!brand)
        return nullptr;
    BRAND_ENTRY* entry = brand->CreateEntry();
    if (!entry)
        return nullptr;
    entry->createFunc = create;
    entry->copyFunc = copy;
    psSECTION section;
    brand->LoadDescFile(name, section);
    return brand->AddDesc(entry, name, parentName, section);
}

// --- registration of listed classes ----------------------------------------------------------

void BRAND::ReportUnreadDescFile(const char* name, const char* listedIn) const
{
    psLOADER* loader = psLOADER::Get();
    const dsSTRING extension = GetExtension();
    if (!loader || extension.IsEmpty() || !name)
        return;
    INCLUDE_PREPROCESSOR* files = loader->GetIncludePreprocessor();
    const dsSTRING fileName = dsStrConcat(name, extension);
    dsSTRING text;
    if (files->ReadFile(fileName.CStr(), text))
        return;
    dsSTRING reason = files->GetError();
    if (reason.IsEmpty())
        reason = dsStrFormat("Can't open file %s", fileName.CStr());
    const dsSTRING prefix = listedIn && *listedIn ? dsStrFormat("%s: ", listedIn) : dsSTRING();
    osErrorOutput("%sclass %s has no description: %s%s; skipped\n", prefix.CStr(), name, reason.CStr(),
                  dscSearchedFolders(reason, *loader).CStr());
}

bool BRAND::RegisterClassList(BRAND* brand, const psARRAY& names, int32_t tag, const char* listedIn)
{
    if (!brand)
        return false;
    for (int i = 0; i < names.Count(); ++i) {
        if (i % 10 == 0)
            apKeepAliveDuringLoad(-1.0f);
        const dsSTRING name = names.GetString(i, dsSTRING());
        if (name.IsEmpty() || brand->FindDesc(name.CStr()))
            continue;
        psSECTION section;
        if (!brand->LoadDescFile(name.CStr(), section)) {
            brand->ReportUnreadDescFile(name.CStr(), listedIn);
            continue;
        }
        const dsSTRING parent = section.GetStringDef("parentDesc", dsSTRING());
        BRAND_ENTRY* entry = brand->DeriveListedDesc(name.CStr(), parent.CStr(), section, listedIn);
        if (!entry)
            continue;
        if (entry->tag == BRAND_TAG_NONE)
            entry->tag = tag;
    }
    return true;
}

BRAND_ENTRY* BRAND::DeriveListedDesc(const char* name, const char* parentName, const psSECTION& section,
                                     const char* listedIn)
{
    BRAND_ENTRY* entry = DeriveDesc(name, parentName, section);
    if (entry || FindDesc(parentName))
        return entry;
    const dsSTRING prefix = listedIn && *listedIn ? dsStrFormat("%s: ", listedIn) : dsSTRING();
    if (!parentName || !*parentName)
        osErrorOutput("%sclass %s names no parent class (\"parentDesc\"); skipped\n", prefix.CStr(), name);
    else
        osErrorOutput("%sclass %s: its parent class %s is not registered (a listed parent must come first); "
                      "skipped\n",
                      prefix.CStr(), name, parentName);
    return nullptr;
}

bool BRAND::LoadClassListFile(const char* path)
{
    psLOADER* loader = psLOADER::Get();
    if (!loader || !path || !*path)
        return false;
    dbgPrint("~Desc~Loading class description file %s", path);
    const psSECTION root = loader->LoadPakRecord(path, "root", "");
    if (root.IsNull() || !g_classListBrand)
        return false;
    const psARRAY names = root.GetArray("classList", PS_FIND_OWN_ONLY);
    return RegisterClassList(g_classListBrand, names, BRAND_TAG_NONE, path);
}

void BRAND::SetClassListBrand(BRAND* brand) { g_classListBrand = brand; }

BRAND* BRAND::GetClassListBrand() { return g_classListBrand; }
