/*
 * Keeps the registry of input device classes, creates bindings from them, and holds helpers for
 * the priority-ordered context list and the stored focus device. The root class is registered
 * first, because classes from the list file inherit its instance factory through CopyFrom.
 * Descriptions are parsed on demand: CreateDeviceBinding and GetParsedDesc both run ParseDescTree
 * before they touch an entry's prototype. File texts and reported commands accumulate in the
 * registry, so later loads and reports build on earlier ones.
 */
#include "engine/input/gsi_device_classes.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "engine/input/gsi_declared_commands.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"

namespace {

// How the include preprocessor begins the report of a file that is there
// but cannot be read.
constexpr char kUnreadable[] = "Can't read file ";

// Only a published pointer: setting or replacing it deletes nothing, so whoever publishes a
// registry must clear this before destroying it.
gsiDEVICE_CLASSES* gDeviceClasses = nullptr;

gsiDEVICE_BINDING* CreateBinding() { return new gsiDEVICE_BINDING(); }

}   // namespace

// Passes the instance factory from one entry to another. The registry is taken only when this
// entry has none, so an entry made by CreateEntry keeps the registry that made it. For a source of
// another entry type only the base part is copied.
void gsiDEVICE_CLASS_ENTRY::CopyFrom(const BRAND_ENTRY& other)
{
    BRAND_ENTRY::CopyFrom(other);
    if (const auto* entry = dynamic_cast<const gsiDEVICE_CLASS_ENTRY*>(&other)) {
        instanceFactory = entry->instanceFactory;
        if (!registry)
            registry = entry->registry;
    }
}

gsiDEVICE_CLASSES::gsiDEVICE_CLASSES() : BRAND(gsiDEVICE_CLASSES_NAME, false) {}

dsSTRING gsiDEVICE_CLASSES::GetExtension() const { return dsSTRING(".ps"); }

BRAND_ENTRY* gsiDEVICE_CLASSES::CreateEntry()
{
    auto* entry = new gsiDEVICE_CLASS_ENTRY();
    entry->registry = this;
    return entry;
}

// The base load alone decides success. If the second read fails the class still loads, and
// FindClassText then has no text for it, or the one from an earlier load.
bool gsiDEVICE_CLASSES::LoadDescFile(const char* name, psSECTION& out)
{
    if (!BRAND::LoadDescFile(name, out))
        return false;
    // Read again for its lines: the base keeps only the parsed section.
    dsSTRING text;
    psLOADER* loader = psLOADER::Get();
    if (loader && loader->GetIncludePreprocessor() &&
        loader->GetIncludePreprocessor()->ReadFile((dsSTRING(name) + GetExtension()).CStr(), text)) {
        // Names are compared without letter case and a reload replaces the stored text, so each
        // class has a single entry.
        for (CLASS_TEXT& known : m_texts)
            if (strcasecmp(known.className.CStr(), name) == 0) {
                known.text = text;
                return true;
            }
        m_texts.Push(CLASS_TEXT{dsSTRING(name), text});
    }
    return true;
}

// The pointer leads into m_texts, and a later LoadDescFile of the same class replaces the text
// behind it; do not keep it across loads.
const dsSTRING* gsiDEVICE_CLASSES::FindClassText(const char* className) const
{
    for (const CLASS_TEXT& known : m_texts)
        if (className && strcasecmp(known.className.CStr(), className) == 0)
            return &known.text;
    return nullptr;
}

gsiDEVICE_CLASS_ENTRY* gsiDEVICE_CLASSES::RegisterRootClass()
{
    BRAND_ENTRY* entry = BrandRegisterClass(this, gsiDEVICE_ROOT_CLASS, "null", &BrandCreateDesc<gsiDEVICE_DESC>,
                                            &BrandCopyDesc<gsiDEVICE_DESC>);
    // The cast also covers a failed registration: a null entry stays null, and null is returned.
    auto* device = dynamic_cast<gsiDEVICE_CLASS_ENTRY*>(entry);
    // BrandRegisterClass receives only the description functions, so the instance factory is set
    // here. It must be in place before classes derive from the root, or they would copy a null
    // factory and CreateDeviceBinding would give them no binding.
    if (device)
        device->instanceFactory = &CreateBinding;
    return device;
}

bool gsiDEVICE_CLASSES::LoadClassList(const char* fileName)
{
    psLOADER* loader = psLOADER::Get();
    if (!loader || !fileName || !*fileName)
        return false;
    // A game without the file runs without device classes: said on the log
    // output only. A file that is there but does not parse is an error.
    dsSTRING text;
    INCLUDE_PREPROCESSOR* files = loader->GetIncludePreprocessor();
    if (!files || !files->ReadFile(fileName, text)) {
        // One that is there but cannot be read ("Can't read file PATH:
        // REASON": a folder, a FIFO, a file too large) is an error.
        const char* report = files ? files->GetError().CStr() : "";
        // The last colon is taken because the path may contain colons itself. A report that does
        // not start with the prefix leaves this null and counts as a missing file.
        const char* colon =
            std::strncmp(report, kUnreadable, sizeof kUnreadable - 1) == 0 ? std::strrchr(report, ':') : nullptr;
        // For "Can't read file a.ps: REASON" the prefix is 16 characters and the colon stands at
        // 20, so 20 - 16 = 4 characters, "a.ps", are printed as the path, and colon + 2 starts the
        // reason.
        if (colon && colon[1] == ' ')
            osErrorOutput("%.*s: cannot read: %s\n", int(colon - report - (sizeof kUnreadable - 1)),
                          report + sizeof kUnreadable - 1, colon + 2);
        else
            osLogOutput("%s: no device file, so no device classes\n", fileName);
        return false;
    }
    const psSECTION root = loader->ParseText(text, "root", "while loading the device classes", fileName);
    if (root.IsNull()) {
        dscReportLoadError(fileName, *loader);
        return false;
    }
    const psARRAY names = root.GetArray("classList", PS_FIND_OWN_ONLY);
    return RegisterClassList(this, names, BRAND_TAG_NONE, fileName);
}

gsiBINDING_REF gsiDEVICE_CLASSES::CreateDeviceBinding(const char* className)
{
    BRAND_ENTRY* entry = FindDesc(className ? className : "");
    if (!entry)
        return gsiBINDING_REF();
    // Must come before the prototype is read below, as the binding is to carry the parsed
    // description.
    ParseDescTree(entry);
    auto* device = dynamic_cast<gsiDEVICE_CLASS_ENTRY*>(entry);
    auto* desc = dynamic_cast<gsiDEVICE_DESC*>(entry->prototype.Get());
    if (!device || !device->instanceFactory || !desc)
        return gsiBINDING_REF();
    gsiBINDING_REF binding(device->instanceFactory());
    if (!binding)
        return binding;
    // The binding refers to the class's own prototype, not to a copy, so changing the description
    // through one binding shows in the others that share it.
    binding->description = dsREF_PTR<gsiDEVICE_DESC>(desc);
    // The registered spelling, which may differ in letter case from the name the caller passed.
    binding->className = entry->name;
    return binding;
}

gsiDEVICE_DESC* gsiDEVICE_CLASSES::GetParsedDesc(int index)
{
    BRAND_ENTRY* entry = GetEntry(index);
    if (!entry)
        return nullptr;
    ParseDescTree(entry);
    return dynamic_cast<gsiDEVICE_DESC*>(entry->prototype.Get());
}

int32_t gsiDEVICE_CLASSES::ReportUnreadCommands()
{
    // New places are appended behind this index, which separates them from those of earlier calls.
    // With 5 known and 2 added, only entries 5 and 6 are sorted and printed, and 2 is returned.
    const int32_t known = m_unreadReported.Count();
    for (int i = 0; i < GetEntryCount(); ++i) {
        const gsiDEVICE_DESC* desc = GetParsedDesc(i);
        if (!desc)
            continue;
        const dsSTRID ownFile(GetEntry(i)->name + GetExtension());
        for (const gsiCONTEXT_DESC& record : desc->contexts)
            for (const gsiLAYOUT& layout : record.layouts)
                for (const gsiLAYOUT_CMD& command : layout.commands) {
                    // A record without a file name is attributed to the class's own file, its name
                    // plus ".ps".
                    const UNREAD_PLACE place{record.fileName.IsEmpty() ? ownFile : record.fileName, command.line,
                                             record.name, layout.name, command.name};
                    // The search covers earlier calls and this one, so a parent's record that
                    // several classes inherit yields equal places and is stored once.
                    if (!gsiIsDeclaredCommand(command.name) && m_unreadReported.FindFrom(place) < 0)
                        m_unreadReported.Push(place);
                }
    }
    // The tables are in name-id order, which differs from run to run: the
    // reports go by file and line.
    UNREAD_PLACE* fresh = m_unreadReported.begin() + known;
    // Sorting starts at `fresh`, so places already reported keep their positions. Places that
    // agree in file, line and command but differ in context or layout compare as equal, and their
    // relative order is unspecified.
    std::sort(fresh, m_unreadReported.end(), [](const UNREAD_PLACE& a, const UNREAD_PLACE& b) {
        if (const int order = strcmp(a.fileName.GetStr(), b.fileName.GetStr()))
            return order < 0;
        if (a.line != b.line)
            return a.line < b.line;
        return strcmp(a.command.GetStr(), b.command.GetStr()) < 0;
    });
    for (const UNREAD_PLACE* place = fresh; place != m_unreadReported.end(); ++place) {
        const dsSTRING where = place->line > 0 ? dsStrFormat("%s(%d)", place->fileName.GetStr(), place->line)
                                               : dsSTRING(place->fileName.GetStr());
        osErrorOutput("%s: context %s, layout %s: no part of the game reads the command \"%s\"\n", where.CStr(),
                      place->context.GetStr(), place->layout.IsEmpty() ? "(unnamed)" : place->layout.GetStr(),
                      place->command.GetStr());
    }
    return m_unreadReported.Count() - known;
}

gsiDEVICE_CLASSES* gsiGetDeviceClasses() { return gDeviceClasses; }
void gsiSetDeviceClasses(gsiDEVICE_CLASSES* classes) { gDeviceClasses = classes; }

gsiBINDING_REF gsiCreateDeviceBinding(dsSTRID className)
{
    return gDeviceClasses ? gDeviceClasses->CreateDeviceBinding(className.GetStr()) : gsiBINDING_REF();
}

// The list must already be ascending, and an empty handle counts as priority 0. Inserting 20 into
// 10, 20, 20, 30 probes index 2 first, finds an equal and inserts there, between the two.
// Inserting 25 finds no equal and ends with low = 3, before the 30. Which equal is met depends on
// the list's length, so do not rely on an order among equals.
int32_t gsiInsertContext(gsiCONTEXT_LIST& list, const gsiCONTEXT::REF& context)
{
    const int32_t priority = context.Get() ? context.Get()->GetPriority() : 0;
    int32_t low = 0;
    int32_t high = list.Count();
    int32_t at = -1;
    while (low < high) {
        const int32_t middle = (low + high) >> 1;
        const gsiCONTEXT* listed = list[middle].Get();
        const int32_t other = listed ? listed->GetPriority() : 0;
        if (other < priority) {
            low = middle + 1;
        } else if (other > priority) {
            high = middle;
        } else {
            at = middle;
            break;
        }
    }
    if (at < 0)
        at = low;
    list.Insert(at, context);
    return at;
}

// Compares identity, not priority, so a linear scan finds a context wherever it stands. A null
// `context` finds the first empty handle.
int32_t gsiFindContext(const gsiCONTEXT_LIST& list, const gsiCONTEXT* context)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list[i].Get() == context)
            return i;
    return -1;
}

bool gsiSetFocusDeviceSetting(dsSTRID kind, bool existingOnly)
{
    apCONFIG* config = apConfigGetGlobal();
    if (!config)
        return false;
    dsDATA value;
    value.AssignStrId(kind);
    return config->Set(gsiFOCUS_DEVICE_KEY, value, existingOnly);
}

bool gsiGetFocusDeviceSetting(dsSTRID& out)
{
    const apCONFIG* config = apConfigGetGlobal();
    if (!config)
        return false;
    const dsDATA value = config->Get(gsiFOCUS_DEVICE_KEY);
    if (value.IsEmpty())
        return false;
    dsSTRID kind;
    // The typed read is tried first and the explicit conversion only when it fails. Both write to
    // a local, so `out` changes only on success.
    if (!value.GetStrId(kind, dsCONV_TYPED_READ) && !value.GetStrId(kind, dsCONV_EXPLICIT))
        return false;
    out = kind;
    return true;
}
