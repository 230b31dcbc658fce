#include "engine/scripts/ssl_global_funcs.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_params.h"
#include "engine/ps/ps_section.h"
#include "engine/scripts/ssl_func_ptr.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

const sslMSG_MODE sslMsgModes[sslMSG_MODE_COUNT] = {
    {"pause", gsMODE_PAUSE},         {"freeze", gsMODE_FREEZE}, {"menu", gsMODE_MENU},
    {"cinematic", gsMODE_CINEMATIC}, {"fmv", gsMODE_FMV},       {"death", gsMODE_DEATH},
};

uint32_t sslFindMsgMode(const char* name)
{
    if (!name)
        return 0;
    std::string lower(name);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const sslMSG_MODE& mode : sslMsgModes)
        if (lower == mode.name)
            return mode.bit;
    return 0;
}

namespace {

// --- argument access ------------------------------------------------------------------

// Argument `i`, or null when the call passed fewer.
const dsDATA* Arg(int count, dsDATA* arguments, int i)
{
    return arguments && i >= 0 && i < count ? &arguments[i] : nullptr;
}

// Argument `i` read as a string (mode 2); false when missing or not convertible.
bool ArgString(int count, dsDATA* arguments, int i, dsSTRING& out)
{
    const dsDATA* value = Arg(count, arguments, i);
    return value && value->GetString(out, dsCONV_EXPLICIT);
}

int ArgInt(int count, dsDATA* arguments, int i)
{
    const dsDATA* value = Arg(count, arguments, i);
    return value ? value->AsInt() : 0;
}

float ArgFloat(int count, dsDATA* arguments, int i)
{
    const dsDATA* value = Arg(count, arguments, i);
    return value ? value->AsFloat() : 0.0f;
}

// The run time the called object belongs to; the process-wide one when the
// object has none.
sslSystem* SystemOf(const sslOBJ_REF& self)
{
    sslSystem* system = self.GetClass().GetSystem();
    return system ? system : sslGetSystem();
}

// --- callbacks --------------------------------------------------------------------------

// The callback form of every global function; not every one reads every
// argument.
#define SSL_GLOBAL_FUNC(name)                                                                                          \
    void name([[maybe_unused]] int count, [[maybe_unused]] dsDATA* arguments, [[maybe_unused]] sslOBJ_REF self,        \
              [[maybe_unused]] dsDATA* result, sslOBJ_REF)

// LogScreenPrint, LogScreenClear, bLog, bLogClient, SetDbgVar, DebugBreak,
// StrongAssert, STRONG_ASSERT: there is no screen log, and the assertion
// hooks of this configuration discard everything. The arguments are not
// read (bLog's values may be of any type).
void NoEffect(int, dsDATA*, sslOBJ_REF, dsDATA*, sslOBJ_REF) {}

// Log, LogErr: the message goes to the run time's log, which writes it only
// when a log callback is installed (the game installs one that shows lines
// on its debug output); without one the text is dropped.
SSL_GLOBAL_FUNC(LogMessage)
{
    dsSTRING message;
    if (ArgString(count, arguments, 0, message))
        SystemOf(self)->Log(message.CStr());
}

// True for no type, the null type, and an "object" value without an object.
SSL_GLOBAL_FUNC(IsVoid)
{
    const dsDATA* value = Arg(count, arguments, 0);
    bool isVoid = true;
    if (value && value->GetType() && value->GetType() != &dsGetNullType()) {
        isVoid = false;
        sslOBJ_REF object;
        if (value->GetType() == &dsGetSslObjectType() && dsDataGetSslRef(*value, object, dsCONV_TYPED_READ))
            isVoid = object.IsNull();
    }
    result->AssignBool(isVoid);
}

// True for a typed, non-null value; an "object" value also needs a live object.
SSL_GLOBAL_FUNC(IsValid)
{
    const dsDATA* value = Arg(count, arguments, 0);
    bool valid = value && value->GetType() && value->GetType() != &dsGetNullType();
    if (valid && value->GetType() == &dsGetSslObjectType()) {
        sslOBJ_REF object;
        valid = dsDataGetSslRef(*value, object, dsCONV_TYPED_READ) && !object.IsNull() && !object.IsDead();
    }
    result->AssignBool(valid);
}

SSL_GLOBAL_FUNC(IsType)
{
    dsSTRING name;
    if (!ArgString(count, arguments, 1, name)) {
        result->AssignBool(false);
        return;
    }
    const dsDATA* value = Arg(count, arguments, 0);
    const dsDATA_TYPE* type = value ? value->GetType() : nullptr;
    if (type)
        result->AssignBool(SystemOf(self)->FindType(name.CStr()) == type);
    else
        result->AssignBool(name == "void");
}

SSL_GLOBAL_FUNC(FindObject)
{
    dsSTRING name;
    sslOBJ_REF object;
    if (ArgString(count, arguments, 0, name))
        object = SystemOf(self)->FindObject(name);
    dsDataFromObjectRef(*result, object);
}

SSL_GLOBAL_FUNC(HasObject)
{
    dsSTRING name;
    result->AssignBool(ArgString(count, arguments, 0, name) && SystemOf(self)->HasObject(name.CStr()));
}

SSL_GLOBAL_FUNC(RndInt) { result->AssignInt(sslGetIntRandom().NextInt()); }

SSL_GLOBAL_FUNC(RndIntMax) { result->AssignInt(sslGetIntRandom().NextIndex(ArgInt(count, arguments, 0))); }

SSL_GLOBAL_FUNC(RndIntRange)
{
    result->AssignInt(sslGetIntRandom().NextIntRange(ArgInt(count, arguments, 0), ArgInt(count, arguments, 1)));
}

SSL_GLOBAL_FUNC(RndFloat) { result->AssignFloat(sslGetFloatRandom().NextFloat()); }

SSL_GLOBAL_FUNC(RndFloatMax) { result->AssignFloat(sslGetFloatRandom().NextFloatMax(ArgFloat(count, arguments, 0))); }

SSL_GLOBAL_FUNC(RndFloatRange)
{
    const float a = ArgFloat(count, arguments, 0);
    const float b = ArgFloat(count, arguments, 1);
    result->AssignFloat(sslGetFloatRandom().NextFloatRange(a, b));
}

SSL_GLOBAL_FUNC(IntFloat)
{
    float whole = 0.0f;
    std::modf(ArgFloat(count, arguments, 0), &whole);
    result->AssignFloat(whole);
}

SSL_GLOBAL_FUNC(FracFloat)
{
    float whole = 0.0f;
    result->AssignFloat(std::modf(ArgFloat(count, arguments, 0), &whole));
}

// The most negative int has no positive counterpart and stays as it is
// (two's-complement wrap, computed without overflow).
SSL_GLOBAL_FUNC(AbsInt)
{
    const int value = ArgInt(count, arguments, 0);
    result->AssignInt(value >= 0 ? value : static_cast<int>(0u - static_cast<uint32_t>(value)));
}

SSL_GLOBAL_FUNC(AbsFloat) { result->AssignFloat(std::fabs(ArgFloat(count, arguments, 0))); }

SSL_GLOBAL_FUNC(Cos) { result->AssignFloat(std::cos(ArgFloat(count, arguments, 0))); }

SSL_GLOBAL_FUNC(Sin) { result->AssignFloat(std::sin(ArgFloat(count, arguments, 0))); }

// A missing or null parameter list fires the event without parameters.
SSL_GLOBAL_FUNC(Fire)
{
    dsSTRING name;
    if (!ArgString(count, arguments, 0, name))
        return;
    const int32_t index = dsEVENT_MGR::RegisterEvent(dsSTRID(name));
    if (index < 0)
        return;
    const dsDATA* paramsValue = Arg(count, arguments, 1);
    const dsVECTOR_PARAM_LIST::REF params = paramsValue ? dsDataToParams(*paramsValue) : dsVECTOR_PARAM_LIST::REF();
    dsEVENT_MGR::FireEvent(index, params.Get());
}

SSL_GLOBAL_FUNC(GetState)
{
    dsSTRING name;
    if (!ArgString(count, arguments, 0, name))
        return;
    const int32_t index = dsEVENT_MGR::RegisterVar(dsSTRID(name), true);
    if (index >= 0)
        *result = dsEVENT_MGR::GetVar(index);
}

SSL_GLOBAL_FUNC(SetState)
{
    dsSTRING name;
    const dsDATA* value = Arg(count, arguments, 1);
    if (!value || !ArgString(count, arguments, 0, name))
        return;
    const int32_t index = dsEVENT_MGR::RegisterVar(dsSTRID(name), true);
    if (index >= 0)
        dsEVENT_MGR::SetVar(index, *value);
}

// The one debug section: created empty on first use, released at exit.
// Scripts cannot write keys into a section, so it stays empty.
const psSECTION& DebugSection()
{
    static const psSECTION section = [] {
        psSECTION created;
        created.Create();
        return created;
    }();
    return section;
}

SSL_GLOBAL_FUNC(GetDbgVar) { *result = dsDataFromSection(DebugSection()); }

SSL_GLOBAL_FUNC(gsMsgGetMode)
{
    const dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
    const uint32_t current = gsFRAME_STATE::GetMode();
    for (const sslMSG_MODE& mode : sslMsgModes)
        list->AddBool(dsSTRID(mode.name), (current & mode.bit) != 0);
    result->AssignTyped(&dsGetRefParamListType(), &list);
}

SSL_GLOBAL_FUNC(gsMsgIsMode)
{
    dsSTRING flag;
    const uint32_t bit = ArgString(count, arguments, 0, flag) ? sslFindMsgMode(flag.CStr()) : 0;
    result->AssignBool(bit != 0 && gsFRAME_STATE::TestMode(bit) != 0);
}

SSL_GLOBAL_FUNC(gsMsgSetMode)
{
    dsSTRING flag;
    if (ArgString(count, arguments, 0, flag))
        gsFRAME_STATE::SetPendingMode(sslFindMsgMode(flag.CStr()));
}

SSL_GLOBAL_FUNC(gsMsgResetMode)
{
    dsSTRING flag;
    if (ArgString(count, arguments, 0, flag))
        gsFRAME_STATE::ClearPendingMode(sslFindMsgMode(flag.CStr()));
}

SSL_GLOBAL_FUNC(gsGetPlayerCount) { result->AssignInt(gsGetPlayerList().GetCount()); }

// An index outside the list or an absent player leaves the result unset.
SSL_GLOBAL_FUNC(gsGetPlayer)
{
    if (!Arg(count, arguments, 0))
        return;
    if (const gsPLAYER* player = gsGetPlayerList().GetPlayer(ArgInt(count, arguments, 0)))
        dsDataFromObjectRef(*result, player->scriptObject);
}

SSL_GLOBAL_FUNC(CreateFuncPtr)
{
    const dsDATA* target = Arg(count, arguments, 0);
    dsSTRING name;
    ArgString(count, arguments, 1, name);
    *result = sslMakeFuncPtr(target ? *target : dsDATA(), name.CStr());
}

SSL_GLOBAL_FUNC(GetLinkStatus) { result->AssignBool(true); }

// The file-name part (after the last '\' or '/', else after the last ':'),
// cut at its last '.'.
SSL_GLOBAL_FUNC(fnmGetName)
{
    dsSTRING path;
    ArgString(count, arguments, 0, path);
    std::string_view name(path.CStr(), static_cast<size_t>(path.Length()));
    size_t cut = name.find_last_of("\\/");
    if (cut == std::string_view::npos)
        cut = name.find_last_of(':');
    if (cut != std::string_view::npos)
        name.remove_prefix(cut + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string_view::npos)
        name = name.substr(0, dot);
    result->AssignString(dsSTRING(name.data(), static_cast<int>(name.size())));
}

// Scales all four channels, alpha included, by c; each is truncated and cut
// to its low 8 bits without clamping. A channel whose scaled value is not a
// finite number within the 64-bit range packs as 0 (what the packed colour
// format has always given for it), so no conversion overflows.
SSL_GLOBAL_FUNC(AdjustColor)
{
    int argb = 0;
    float c = 0.0f;
    const dsDATA* colour = Arg(count, arguments, 0);
    const dsDATA* scale = Arg(count, arguments, 1);
    if (!colour || !colour->GetInt(argb, dsCONV_EXPLICIT)) {
        if (colour)
            *result = *colour;
        return;
    }
    if (!scale || !scale->GetFloat(c, dsCONV_EXPLICIT)) {
        result->AssignInt(argb);
        return;
    }
    m3dCOLOR rgba;
    rgba.SetARGB(static_cast<uint32_t>(argb));
    for (float* channel : {&rgba.r, &rgba.g, &rgba.b, &rgba.a}) {
        *channel *= c;
        if (!(std::fabs(*channel) < 9.0e18f))
            *channel = 0.0f;
    }
    result->AssignInt(static_cast<int>(rgba.GetARGB()));
}

SSL_GLOBAL_FUNC(PS2Params)
{
    const dsDATA* value = Arg(count, arguments, 0);
    if (!value || value->GetType() != &psGetSectionType())
        return;
    const dsVECTOR_PARAM_LIST::REF list = psSectionToParams(psSECTION::FromData(*value));
    result->AssignTyped(&dsGetRefParamListType(), &list);
}

SSL_GLOBAL_FUNC(PS2Vector)
{
    const dsDATA* value = Arg(count, arguments, 0);
    if (!value || value->GetType() != &psGetArrayType())
        return;
    const psARRAY& array = *static_cast<const psARRAY*>(value->GetConstData());
    *result = dsMakeRefVectorData(psArrayToVector(array));
}

// Every character of the set (by default backslash, bar and comma) becomes
// the first character of newChar. An empty newChar gives the zero
// character, and since engine strings end at a zero character the text then
// ends at the first replaced character.
SSL_GLOBAL_FUNC(StrReplaceCharsWith)
{
    dsSTRING text, chars, replacement;
    ArgString(count, arguments, 0, text);
    ArgString(count, arguments, 1, chars);
    ArgString(count, arguments, 2, replacement);
    std::string out(text.CStr(), static_cast<size_t>(text.Length()));
    const std::string_view set = chars.IsEmpty() ? std::string_view("\\|,") : std::string_view(chars.CStr());
    const char with = replacement.IsEmpty() ? '\0' : replacement[0];
    for (const char c : set)
        for (char& at : out)
            if (at == c)
                at = with;
    result->AssignString(dsSTRING(out.data(), static_cast<int>(out.size())));
}

#undef SSL_GLOBAL_FUNC

struct GLOBAL_FUNC {
    const char* signature;
    sslCB_FUNC_EX callback;
};

// Registration order; "STRONG_ASSERT (...)" follows separately.
const GLOBAL_FUNC kGlobalFuncs[] = {
    {"Log(message : string)", LogMessage},
    {"LogErr(message : string)", LogMessage},
    {"LogScreenPrint(message : string)", NoEffect},
    {"LogScreenClear()", NoEffect},
    {"bLog(message : string, p1, p2, p3, p4, p5)", NoEffect},
    {"bLogClient(clientId : int, message : string, p1, p2, p3, p4, p5)", NoEffect},
    {"IsVoid(val : *) : bool", IsVoid},
    {"IsValid(val : *) : bool", IsValid},
    {"IsType(val : *, type : string) : bool", IsType},
    {"FindObject(name : string) : object", FindObject},
    {"HasObject(name : string) : bool", HasObject},
    {"RndInt() : int", RndInt},
    {"RndIntMax(max : int) : int", RndIntMax},
    {"RndIntRange(a : int, b : int) : int", RndIntRange},
    {"RndFloat() : float", RndFloat},
    {"RndFloatMax(max : float) : float", RndFloatMax},
    {"RndFloatRange(a : float, b : float) : float", RndFloatRange},
    {"IntFloat(arg : float) : float", IntFloat},
    {"FracFloat(arg : float) : float", FracFloat},
    {"AbsInt(arg : int) : int", AbsInt},
    {"AbsFloat(arg : float) : float", AbsFloat},
    {"Cos(arg : float) : float", Cos},
    {"Sin(arg : float) : float", Sin},
    {"Fire(eventName: string, eventParams: params = null)", Fire},
    {"GetState(stateName: string) : *", GetState},
    {"SetState(stateName: string, eventParams: *)", SetState},
    {"GetDbgVar(dbgVarName: string): *", GetDbgVar},
    {"SetDbgVar(dbgVarName: string, dbgVarValue: string)", NoEffect},
    {"DebugBreak(breakFilter : string, breakMsg : string = \"\")", NoEffect},
    {"StrongAssert(isPassed : bool, breakMsg : string = \"\")", NoEffect},
    {"gsMsgGetMode() : params", gsMsgGetMode},
    {"gsMsgIsMode(flag: string) : bool", gsMsgIsMode},
    {"gsMsgSetMode(flag: string)", gsMsgSetMode},
    {"gsMsgResetMode(flag: string)", gsMsgResetMode},
    {"gsGetPlayerCount(): int", gsGetPlayerCount},
    {"gsGetPlayer(player_id: int): object", gsGetPlayer},
    {"CreateFuncPtr(obj: *, func_name: string): refFUNC_PTR", CreateFuncPtr},
    {"GetLinkStatus(): bool", GetLinkStatus},
    {"fnmGetName(n: string): string", fnmGetName},
    {"AdjustColor(argb: int, c: float): int", AdjustColor},
    {"PS2Params(ps: psSECTION): params", PS2Params},
    {"PS2Vector(ps: psARRAY): vector", PS2Vector},
    {"StrReplaceCharsWith(s: string, chars:string, newChar:string): string", StrReplaceCharsWith},
};

// Seeds both generators from TVX_SCRIPT_SEED when it holds a number (decimal,
// or hexadecimal with 0x) that fits 32 bits; anything else is ignored.
void SeedFromEnvironment()
{
    const char* text = std::getenv(sslRANDOM_SEED_ENV);
    if (!text || !*text)
        return;
    char* end = nullptr;
    errno = 0;
    const unsigned long long seed = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || *text == '-' || seed > 0xffffffffull)
        return;
    sslSeedRandom(static_cast<uint32_t>(seed));
}

// A "= null" default in a signature reads as no default (the empty value),
// which a call refuses for a typed parameter. Fire's parameter list gets the
// null value as its default instead: it converts to a new, empty list, so
// Fire(name) fires the event with no parameters.
void GiveNullDefault(const sslCLASS_REF& cls, int memberIndex, int paramIndex)
{
    const sslMEMBER* member = cls->GetMember(memberIndex);
    if (!member || member->kind != MK_CB_FUNC || !member->cbFunc || !member->cbFunc->Desc())
        return;
    sslFUNC_DESC& desc = *member->cbFunc->Desc();
    if (paramIndex < desc.GetParamCount() && desc.params[paramIndex].defaultValue.IsEmpty())
        desc.params[paramIndex].defaultValue.Reset(&dsGetNullType());
}

}   // namespace

bool sslRegisterGlobalFunctions(sslSystem& system)
{
    SeedFromEnvironment();
    ds_data::RegisterFuncPtrType();
    const sslOBJ_REF global = system.GetGlobalObject();
    global.SetAcceptsDelayed(true);
    const sslCLASS_REF cls = global.GetClass();
    // Each is bound by its name, its signature read at its first use: most
    // runs call few of them. Fire's is read now, for its default.
    for (const GLOBAL_FUNC& f : kGlobalFuncs) {
        int index = -1;
        if (f.callback == Fire) {
            if (!cls.AddCbFuncEx(f.signature, f.callback, nullptr, &index).IsOk())
                return false;
            GiveNullDefault(cls, index, 1);
        } else if (!cls.AddCbFuncExOnFirstUse(f.signature, f.callback, &index).IsOk()) {
            return false;
        }
    }
    cls.AddCbFuncExOnFirstUse("STRONG_ASSERT (val : bool, info : string = \"\")", NoEffect, nullptr);
    return true;
}

bool sslRegisterGlobalFunctions() { return sslRegisterGlobalFunctions(*sslGetSystem()); }
