/*
 * Connects UI classes with their script members and turns description files into frames. Parsing a
 * class description runs DeclareFields, which registers the frame natives and fills gFrameMembers,
 * the index table through which UI_FRAME raises its events. CreateFrame finds a description file,
 * looks its type up in gRegistry, has the class tree parsed, and only then calls the factory and
 * fills in the frame. The registry must therefore be set with UI_SetClassBrand and hold the class
 * before a frame can be made.
 */
#include "engine/ui/ui_frame_desc.h"

#include <cstring>

#include "engine/ds/ds_native.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/scripts/ssl_member_natives.h"
#include "engine/scripts/ssl_ps_loader.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/ui/ui_frame.h"

namespace ui_new {

namespace {

// Only stored and handed out here; setting another registry does not delete the previous one.
UI_CLASS_BRAND* gRegistry = nullptr;

// --- the frame script class ----------------------------------------------------------

// The shared member index table: one index per member of the frame script
// class, the same in every UI class's script class.
int gFrameMembers[UI_FRAME_MEMBER_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

dsDATA ParamsValue(const dsVECTOR_PARAM_LIST::REF& list)
{
    dsDATA value;
    value.AssignTyped(&dsGetRefParamListType(), &list);
    return value;
}

void StartNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    // The natives share this pattern: the template arguments of sslCallOwner give the result type
    // and then the script argument types, and must agree with the signature text in
    // FillFrameMembers. The lambda receives the frame that SslInit passed as `this` when it
    // created the script object.
    sslCallOwner<UI_FRAME, void>(self, count, arguments, result, [](UI_FRAME& frame) { frame.Start(); });
}

void IsEnabledNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_FRAME, bool>(self, count, arguments, result, [](UI_FRAME& frame) { return frame.IsStarted(); });
}

void FinishNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_FRAME, void>(self, count, arguments, result, [](UI_FRAME& frame) { frame.Finish(); });
}

void GetPlayerIdNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_FRAME, int32_t>(self, count, arguments, result,
                                    [](UI_FRAME& frame) { return frame.GetPlayerIdForScript(); });
}

void LockToPrimaryNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_FRAME, void, bool>(self, count, arguments, result,
                                       [](UI_FRAME& frame, bool lock) { frame.LockToPrimary(lock); });
}

void GetParamsNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_FRAME, dsDATA>(self, count, arguments, result,
                                   [](UI_FRAME& frame) { return ParamsValue(frame.GetParams()); });
}

void GetDataNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_FRAME, dsDATA, dsSTRID>(self, count, arguments, result, [](UI_FRAME&, dsSTRID name) {
        sslPS_LOADER* loader = sslGetPSLoader();
        // Without a loader the script gets a value made from a default section instead of a failed
        // call.
        return dsDataFromSection(loader ? loader->GetPS(name, true) : psSECTION());
    });
}

void ClearDataCacheNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_FRAME, void>(self, count, arguments, result, [](UI_FRAME&) {});
}

void CreateObjectNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    // The signature text defaults `name` to "", and UI_FRAME::CreateObject answers an empty name
    // with a generated one.
    sslCallOwner<UI_FRAME, sslOBJ_REF, dsSTRID, dsSTRING>(
        self, count, arguments, result,
        [](UI_FRAME& frame, dsSTRID type, const dsSTRING& name) { return frame.CreateObject(type, name); });
}

void TermObjectNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_FRAME, void, sslOBJ_REF>(
        self, count, arguments, result, [](UI_FRAME& frame, const sslOBJ_REF& object) { frame.TermObject(object); });
}

// The byte position of a member's slot in gFrameMembers. UI_FRAME_START is 3, so with a four-byte
// int its index is written at byte 12.
constexpr size_t MemberOffset(int member) { return static_cast<size_t>(member) * sizeof(int); }

void FillFrameMembers(sslNATIVE_LIST& list)
{
    // The three events have no native function, since their bodies come from script; they are
    // listed so that each gets an index for RaiseEvent.
    sslAddNative(list, nullptr, nullptr, MemberOffset(UI_FRAME_ON_INIT), "OnInit()");
    sslAddNative(list, nullptr, nullptr, MemberOffset(UI_FRAME_ON_UPDATE), "OnUpdate()");
    sslAddNative(list, nullptr, nullptr, MemberOffset(UI_FRAME_ON_TERM), "OnTerm()");
    sslAddNative(list, &StartNative, &StartNative, MemberOffset(UI_FRAME_START), "Start()");
    sslAddNative(list, &IsEnabledNative, &IsEnabledNative, MemberOffset(UI_FRAME_IS_ENABLED), "IsEnabled(): bool");
    sslAddNative(list, &FinishNative, &FinishNative, MemberOffset(UI_FRAME_FINISH), "Finish()");
    sslAddNative(list, &GetPlayerIdNative, &GetPlayerIdNative, MemberOffset(UI_FRAME_GET_PLAYER_ID),
                 "GetPlayerId(): int");
    sslAddNative(list, &LockToPrimaryNative, &LockToPrimaryNative, MemberOffset(UI_FRAME_LOCK_TO_PRIMARY),
                 "LockToPrimary(lock :bool)");
    sslAddNative(list, &GetParamsNative, &GetParamsNative, MemberOffset(UI_FRAME_GET_PARAMS), "GetParams(): params");
    sslAddNative(list, &GetDataNative, &GetDataNative, MemberOffset(UI_FRAME_GET_DATA),
                 "GetData(name: string): psSECTION");
    sslAddNative(list, &ClearDataCacheNative, &ClearDataCacheNative, MemberOffset(UI_FRAME_CLEAR_DATA_CACHE),
                 "ClearDataCache()");
    sslAddNative(list, &CreateObjectNative, &CreateObjectNative, MemberOffset(UI_FRAME_CREATE_OBJECT),
                 "CreateObject(type: string, name: string := \"\"): object");
    sslAddNative(list, &TermObjectNative, &TermObjectNative, MemberOffset(UI_FRAME_TERM_OBJECT),
                 "TermObject(obj: object)");
}

// constinit makes the compiler prove constant initialization, so the list is ready before any
// dynamic initializer runs.
constinit sslNATIVE_LIST gFrameNatives{&FillFrameMembers};

// --- finding a description ---------------------------------------------------------

// The section of one description file; null when the file is not there
// or does not parse (then reported, and `faulty` set).
psSECTION LoadDescriptionFile(const dsSTRING& fileName, const char* name, bool& faulty)
{
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return psSECTION();
    psSECTION section = loader->LoadPakRecord(fileName.CStr(), name, "CreateUI");
    // The 15 characters compared are the whole of "Can't open file". An absent file is an ordinary
    // outcome, because FindDescription tries two names, so it is neither reported nor marked
    // faulty.
    if (section.IsNull() && std::strncmp(loader->GetError().CStr(), "Can't open file", 15) != 0) {
        // The loader's text names the line first; what it adds after the
        // first line end repeats the file.
        const dsSTRING& error = loader->GetError();
        const char* end = std::strchr(error.CStr(), '\n');
        const dsSTRING first = end ? dsSTRING(error.CStr(), static_cast<int>(end - error.CStr())) : error;
        const char* body = first.CStr();
        // Moves the line number next to the file name. For "menu.uif" and the text " (12) : bad
        // token", `close` is body + 4, so the precision is 4 - 2 = 2 and prints "12", and close +
        // 4 skips ") : ". The output is "menu.uif(12): bad token".
        if (std::strncmp(body, " (", 2) == 0 && std::strstr(body, ") : ")) {
            const char* close = std::strstr(body, ") : ");
            osErrorOutput("%s(%.*s): %s\n", fileName.CStr(), static_cast<int>(close - body - 2), body + 2, close + 4);
        } else {
            osErrorOutput("%s: %s\n", fileName.CStr(), first.IsEmpty() ? "cannot be read" : body);
        }
        faulty = true;
    }
    return section;
}

bool HasKeys(const psSECTION& section) { return !section.IsNull() && !section.IsEmpty(); }

// LoadFrameDescription, with the file that gave the section (or the last
// one tried) and whether a file was faulty.
psSECTION FindDescription(const char* name, dsSTRING& fileName, bool& faulty)
{
    faulty = false;
    fileName = dsStrFormat("%s_pc.uif", name);
    // For "hud" this tries "hud_pc.uif" and then "hud.uif". A first file that is absent, faulty or
    // without keys leads on to the second, so `faulty` can be set even though a usable section is
    // returned; it matters only when the result is null.
    psSECTION section = LoadDescriptionFile(fileName, name, faulty);
    if (HasKeys(section))
        return section;
    fileName = dsStrFormat("%s.uif", name);
    section = LoadDescriptionFile(fileName, name, faulty);
    // A section without keys becomes a default one, so CreateFrame needs to test only IsNull.
    return HasKeys(section) ? section : psSECTION();
}

}   // namespace

int UI_GetFrameMemberIndex(int member)
{
    // Both ends are checked, so UI_FRAME_MEMBER_COUNT itself gives -1 rather than a read past the
    // table.
    return member >= 0 && member < UI_FRAME_MEMBER_COUNT ? gFrameMembers[member] : -1;
}

// --- UI_FRAME_DESC -----------------------------------------------------------------

UI_FRAME_DESC::~UI_FRAME_DESC() = default;

const char* UI_FRAME_DESC::GetClassName() const
{
    const BRAND_ENTRY* entry = GetEntry();
    return entry ? entry->name.CStr() : "";
}

void UI_FRAME_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    // The order matters: the base step comes first, then the frame members, and the class file's
    // script last, so that its text is compiled into a class that already has them.
    sslDESC::DeclareFields(section, context);
    const char* className = GetClassName();
    if (!RegisterNatives(className))
        return;
    const dsSTRING code = section.GetStringDef("ssl", dsSTRING());
    if (!code.IsEmpty()) {
        BuildClass(false, false);
        GetClass().ParseScript(code.CStr(), className);
    }
}

bool UI_FRAME_DESC::RegisterNatives(const char* className)
{
    (void)className;
    // The flag is copied with the description, so a class that starts as a copy of its parent's
    // description skips this and inherits the members. Registering again would overwrite the index
    // table shared by every class.
    if (m_nativesRegistered)
        return true;
    m_nativesRegistered = 1;
    // The class must exist before GetClass hands it to the registration below.
    BuildClass(false, false);
    return sslRegisterNativeList(gFrameNatives, gFrameMembers, sizeof gFrameMembers, GetClass(), true) != 0;
}

// --- the registry --------------------------------------------------------------------

void UI_CLASS_ENTRY::CopyFrom(const BRAND_ENTRY& other)
{
    BRAND_ENTRY::CopyFrom(other);
    // With an entry of another kind the cast gives null and the factory stays as it was.
    if (const auto* entry = dynamic_cast<const UI_CLASS_ENTRY*>(&other))
        frameFactory = entry->frameFactory;
}

UI_CLASS_BRAND::UI_CLASS_BRAND() : BRAND("uicls", false) {}

dsSTRING UI_CLASS_BRAND::GetExtension() const { return dsSTRING(".uicls"); }

// The entry must be of this type, because UI_AddClass and CreateFrame cast to it to reach the
// factory.
BRAND_ENTRY* UI_CLASS_BRAND::CreateEntry() { return new UI_CLASS_ENTRY(); }

UI_CLASS_BRAND* UI_GetClassBrand() { return gRegistry; }

void UI_SetClassBrand(UI_CLASS_BRAND* registry) { gRegistry = registry; }

UI_CLASS_ENTRY* UI_AddClass(UI_CLASS_BRAND* registry, const char* name, const char* parentName,
                            BRAND_CREATE_FUNC createDesc, BRAND_COPY_FUNC copyDesc, UI_FRAME_FACTORY factory)
{
    // A null result of the registration passes through the cast as null, so the factory is set
    // only on a real entry.
    auto* entry = dynamic_cast<UI_CLASS_ENTRY*>(BrandRegisterClass(registry, name, parentName, createDesc, copyDesc));
    if (entry)
        entry->frameFactory = factory;
    return entry;
}

// --- frames from descriptions ----------------------------------------------------------

psSECTION LoadFrameDescription(const char* name)
{
    dsSTRING fileName;
    bool faulty = false;
    return FindDescription(name ? name : "", fileName, faulty);
}

UI_FRAME* CreateFrame(const char* descriptionName, const char* instanceName, UI_FRAME_HOST* host, int32_t user,
                      bool reportMissing)
{
    if (!descriptionName)
        descriptionName = "";
    dsSTRING fileName;
    bool faulty = false;
    const psSECTION section = FindDescription(descriptionName, fileName, faulty);
    if (section.IsNull()) {
        // A faulty file has already had its line from LoadDescriptionFile, so a second one is held
        // back.
        if (!faulty && reportMissing)
            osErrorOutput("%s: no frame description (%s_pc.uif, %s.uif)\n", descriptionName, descriptionName,
                          descriptionName);
        return nullptr;
    }
    const dsSTRING type = section.GetStringDef("type", dsSTRING());
    UI_CLASS_BRAND* registry = gRegistry;
    auto* entry = registry ? dynamic_cast<UI_CLASS_ENTRY*>(registry->FindDesc(type.CStr())) : nullptr;
    if (!entry) {
        osErrorOutput("%s: \"type\" \"%s\" names no UI class\n", fileName.CStr(), type.CStr());
        return nullptr;
    }
    // Parsing comes before the prototype is used, since it is what runs DeclareFields and so
    // prepares the script class that SslInit later takes from the description.
    registry->ParseDescTree(entry);
    auto* desc = dynamic_cast<UI_FRAME_DESC*>(entry->prototype.Get());
    // A prototype of another kind and an entry without a factory end the same way, with no frame
    // and one error line.
    UI_FRAME* frame = desc && entry->frameFactory ? entry->frameFactory() : nullptr;
    if (!frame) {
        osErrorOutput("%s: the UI class %s makes no frames\n", fileName.CStr(), entry->name.CStr());
        return nullptr;
    }
    // The fields are filled before Init, so a class's override can already use its host, user,
    // names and description.
    frame->m_desc = desc;
    frame->m_instanceName = dsSTRID(instanceName ? instanceName : "");
    frame->m_descriptionName = dsSTRID(descriptionName);
    frame->m_host = host;
    frame->m_playerId = user;
    frame->m_scriptSource = section.GetStringDef("ssl", dsSTRING());
    frame->m_started = false;
    frame->m_inputEnabled = section.GetBoolDef("input_enabled", 1) != 0;
    frame->Init(section);
    return frame;
}

}   // namespace ui_new
