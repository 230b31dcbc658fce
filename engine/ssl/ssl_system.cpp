/*
 * Keeps the registries of a script run time and routes its diagnostics to one process-wide
 * callback. Types and classes sit in vectors sorted by id, objects in a creation-order list plus a
 * second list sorted by name, and lookups in the sorted lists are mostly binary searches.
 * CreateObject, RemoveObject and RestoreObject keep both object lists, the dead flag and the hooks
 * in step. Init must run before scripts need the basic types or the global object, and Term
 * empties everything again. Operations that change a registry reset the last status first, while
 * const lookups leave it alone.
 */
#include "engine/ssl/ssl_system.h"

#include <cstring>

#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/os/ds_stopwatch.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_delayed.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_object.h"
#include "engine/ssl/ssl_stack.h"

namespace {

sslLOG_CALLBACK g_logCallback = nullptr;
// Shared by the whole process like the callback, not kept per run time.
int g_logIndent = 0;

// The random generators of the script functions, seeded from the
// millisecond clock before the program's entry point.
m3dRAND g_intRandom{dsGetTimeMs()};
// Copies the state of the generator above, so it must stay defined after it: objects in one source
// file are initialised in order of definition.
m3dRAND g_floatRandom{g_intRandom.state};

struct CLASS_ENTRY {
    dsSTRID name;
    sslCLASS_REF cls;
};

struct TYPE_ENTRY {
    dsSTRID name;
    const dsDATA_TYPE* type;
};

// Orders ids by the address of their text, not by spelling. The order can differ between runs, so
// nothing may depend on it beyond lookup.
uintptr_t Key(dsSTRID id) { return reinterpret_cast<uintptr_t>(id.GetStr()); }

// Position of `name` in a vector sorted by id identity, or where it would go.
template <class ENTRY>
int32_t LowerBoundById(const dsVECTOR<ENTRY>& items, dsSTRID name)
{
    // The answer lies in [lo, hi]. Callers must still check that the result is below Count() and
    // that the entry there has the same name, since a missing name gives only its insertion place.
    int32_t lo = 0, hi = items.Count();
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (Key(items[mid].name) < Key(name))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}   // namespace

m3dRAND& sslGetIntRandom() { return g_intRandom; }
m3dRAND& sslGetFloatRandom() { return g_floatRandom; }

void sslSeedRandom(uint32_t seed)
{
    // Both generators get the same state but advance separately, so draws from one never shift the
    // sequence of the other.
    g_intRandom.state = seed;
    g_floatRandom.state = seed;
}

void sslSetLogCallback(sslLOG_CALLBACK callback) { g_logCallback = callback; }
sslLOG_CALLBACK sslGetLogCallback() { return g_logCallback; }

void sslLogError(const char* text, int line)
{
    // Goes straight to the callback: no indent, prefix, suffix or frame report is added, and a
    // null text arrives as an empty one.
    if (g_logCallback)
        g_logCallback(sslLOG_ERROR, text ? text : "", line);
}

// --- standalone functions -------------------------------------------------------------

sslSTANDALONE_FUNC::~sslSTANDALONE_FUNC() { delete function; }

void sslSTANDALONE_FUNC::Reset(sslFUNC* compiled)
{
    // Passing the function already held must not delete it, or the pointer stored next would
    // dangle.
    if (compiled != function)
        delete function;
    function = compiled;
}

// --- the run time ---------------------------------------------------------------------

struct sslSystem::LISTS {
    dsVECTOR<sslOBJ_REF> all;        // live objects in creation order
    // An object whose name was taken is in `all` but not here, so this list can be shorter and
    // never holds two equal names.
    dsVECTOR<sslOBJ_REF> named;      // live named objects, sorted by name (unsigned bytes)
    dsVECTOR<CLASS_ENTRY> classes;   // sorted by id identity
    dsVECTOR<TYPE_ENTRY> types;      // sorted by id identity
    sslSTACK stack;
    sslOBJ_REF global;
    sslOBJECT_HOOK created = nullptr;
    sslOBJECT_HOOK removed = nullptr;
    dsSTRING logPrefix;
    // Used up by the next line that Log really writes; the prefix stays until it is replaced.
    dsSTRING logSuffix;
    int framesSinceReport = 0;
    float secondsSinceReport = 0.0f;
    int totalFrames = 0;
    float totalSeconds = 0.0f;
    int runningDepth = 0;

    // Position of `name` among the named objects, or where it would go.
    int32_t LowerBound(const char* name, bool* found) const
    {
        // Needs a non-null name. With "a" and "c" listed, looking for "b" tries index 1, then 0,
        // and ends at 1 with `found` false: inserting there keeps the order.
        int32_t lo = 0, hi = named.Count();
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            const int c = std::strcmp(named[mid].Get()->name.CStr(), name);
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        *found = lo < named.Count() && std::strcmp(named[lo].Get()->name.CStr(), name) == 0;
        return lo;
    }

    // Enters a live object under its name when the name is free; false when
    // another object holds it.
    bool EnterName(const sslOBJ_REF& object)
    {
        const char* name = object.Get()->name.CStr();
        bool found = false;
        const int32_t at = LowerBound(name, &found);
        if (found)
            return false;
        // Inserting at the lower bound keeps the list sorted, which every later search relies on.
        named.Insert(at, object);
        return true;
    }
};

sslSystem::sslSystem() : lists(new LISTS), delayed(new sslDELAYED_LIST) {}

sslSystem::~sslSystem()
{
    // Term uses both the lists and the delayed calls, so it has to run before either is deleted.
    Term();
    delete delayed;
    delete lists;
}

int sslSystem::Init()
{
    lastStatus = sslRESULT();
    struct BASIC {
        const char* name;
        const dsDATA_TYPE* type;
    };
    const BASIC basics[] = {
        {"void", &dsGetNullType()},
        {"int", &dsGetIntType()},
        {"bool", &dsGetBoolType()},
        {"float", &dsGetFloatType()},
        {"string", &dsGetStringType()},
        {"wstring", &dsGetWStringType()},
        {"object", &dsGetSslObjectType()},
        {"psSECTION", dsGetTypeByIndex(dsTYPE_INDEX_PS_SECTION)},
        {"psARRAY", dsGetTypeByIndex(dsTYPE_INDEX_PS_ARRAY)},
    };
    for (const BASIC& b : basics)
        if (b.type)   // the parameter-script types exist only when linked in
            RegisterType(dsSTRID(b.name), b.type);
    // On a repeated Init the basic names are already registered and each RegisterType fails
    // harmlessly; this clears the status those failures leave.
    lastStatus = sslRESULT();
    lists->framesSinceReport = lists->totalFrames = 0;
    lists->secondsSinceReport = lists->totalSeconds = 0.0f;
    lists->runningDepth = 0;
    // A second Init without Term keeps the existing global object and class, with whatever was
    // added to them.
    if (lists->global.IsNull()) {
        // The null base makes this a root class. The run time finds the global object through its
        // own reference, not by name.
        const sslCLASS_REF globalClass = CreateClass(sslCLASS_REF());
        NameClass(dsSTRID("__global"), globalClass);
        lists->global = CreateObject(globalClass, "__global", nullptr);
    }
    return 1;
}

void sslSystem::Term()
{
    // Comes first, while the objects are still listed, because clearing the delayed calls also
    // clears a flag on every live object.
    ClearDelayed(true);
    lists->global.Release();
    // Dead objects hold no values, so references between objects (cycles
    // included) cannot keep them alive.
    for (sslOBJ_REF& o : lists->all) {
        // Objects are marked and emptied before the list lets go of them, so one that outlives
        // Term through another reference is seen as dead. The removed hook is not called here.
        o.Get()->flags |= sslOBJ_DEAD;
        o.Get()->ResetValues();
    }
    lists->all.Destroy();
    lists->named.Destroy();
    lists->classes.Destroy();
    lists->types.Destroy();
    lists->stack.Clear();
    // Counted only after all lists are dropped, so the run time's own references do not show up in
    // the report.
    const int32_t classes = sslGetLiveClassCount();
    const int32_t objects = sslGetLiveObjectCount();
    if (classes == 0 && objects == 0)
        return;
    const dsSTRING report =
        dsStrFormat("%i sslCLASSes and %i sslOBJECTS still active on sslSystem::Term", classes, objects);
    Log(report.CStr());
}

// --- type names -------------------------------------------------------------------------

bool sslSystem::RegisterType(dsSTRID name, const dsDATA_TYPE* type)
{
    lastStatus = sslRESULT();
    const int32_t at = LowerBoundById(lists->types, name);
    // The bound check must come first: a name that sorts after every entry gives `at` equal to
    // Count().
    if (at < lists->types.Count() && lists->types[at].name == name) {
        lastStatus.SetCode(sslST_NAME, "type '%s' already exists", name.GetStr());
        return false;
    }
    lists->types.Insert(at, TYPE_ENTRY{name, type});
    return true;
}

const dsDATA_TYPE* sslSystem::FindType(dsSTRID name) const
{
    // Types are few; the scan is the lookup.
    for (const TYPE_ENTRY& t : lists->types)
        if (t.name == name)
            return t.type;
    return nullptr;
}

const dsDATA_TYPE* sslSystem::FindType(const char* name) const
{
    // The lookup does not intern the text, so text that was never interned gives an invalid id and
    // cannot be a type name.
    const dsSTRID id(name, true);
    return id.IsValid() ? FindType(id) : nullptr;
}

dsSTRID sslSystem::FindTypeName(const dsDATA_TYPE* type) const
{
    // Follows the id order of the list, so a type registered under two names answers the one whose
    // id sorts lower.
    for (const TYPE_ENTRY& t : lists->types)
        if (t.type == type)
            return t.name;
    return dsSTRID();
}

// --- classes ----------------------------------------------------------------------------

sslCLASS_REF sslSystem::CreateClass(const sslCLASS_REF& base)
{
    lastStatus = sslRESULT();
    return sslCLASS_REF(new sslCLASS(base, this));
}

sslRESULT sslSystem::NameClass(dsSTRID name, const sslCLASS_REF& cls)
{
    lastStatus = sslRESULT();
    if (!name.IsValid() || cls.IsNull())
        return sslRESULT();
    const int32_t at = LowerBoundById(lists->classes, name);
    if (at < lists->classes.Count() && lists->classes[at].name == name) {
        const dsSTRING line = dsStrFormat("WARNING: Redirecting name <%s> to a new class", name.GetStr());
        Log(line.CStr());
        // Only the name moves to the new class; objects created earlier keep the class they refer
        // to.
        lists->classes[at].cls = cls;
    } else {
        lists->classes.Insert(at, CLASS_ENTRY{name, cls});
    }
    return sslRESULT();
}

void sslSystem::UnnameClass(dsSTRID name)
{
    lastStatus = sslRESULT();
    if (!name.IsValid())
        return;
    const int32_t at = LowerBoundById(lists->classes, name);
    if (at < lists->classes.Count() && lists->classes[at].name == name) {
        // Drops the registry's reference only; the class lives on while objects or other holders
        // refer to it.
        lists->classes.Erase(at);
    } else {
        const dsSTRING line = dsStrFormat("WARNING: Unknown class to unname <%s>", name.GetStr());
        Log(line.CStr());
    }
}

sslCLASS_REF sslSystem::FindClass(dsSTRID name) const
{
    const int32_t at = LowerBoundById(lists->classes, name);
    if (at < lists->classes.Count() && lists->classes[at].name == name)
        return lists->classes[at].cls;
    return sslCLASS_REF();
}

void sslSystem::DropClass(const sslCLASS_REF& cls)
{
    lastStatus = sslRESULT();
    // The list is sorted by name, not by class, so finding a class takes a full scan.
    for (int32_t i = 0; i < lists->classes.Count(); ++i) {
        if (lists->classes[i].cls == cls) {
            lists->classes.Erase(i);
            // Stops at the first match, so a class entered under two names keeps the other one.
            return;
        }
    }
}

// --- objects ----------------------------------------------------------------------------

sslOBJ_REF sslSystem::CreateObject(const sslCLASS_REF& cls, const char* name, void* native)
{
    lastStatus = sslRESULT();
    if (!cls) {
        const dsSTRING text = dsStrFormat("Trying to create object('%s') with no class", name ? name : "");
        sslLogError(text.CStr(), 0);
        return sslOBJ_REF();
    }
    sslOBJ_REF object(new sslOBJECT(name ? name : "", cls));
    // Set before the hook runs, so the hook already sees the native owner.
    object.Get()->native = native;
    // The hook runs before the object is listed: FindObject and GetObjectCount do not know it yet.
    if (lists->created)
        lists->created(object);
    lists->all.Push(object);
    // On a clash the object keeps its own name text and stays in `all`, but FindObject goes on
    // answering the earlier holder.
    if (name && *name && !lists->EnterName(object)) {
        const dsSTRING line = dsStrFormat("object '%s' already exists, new one added as unnamed", name);
        Log(line.CStr());
    }
    return object;
}

void sslSystem::RemoveObject(const sslOBJ_REF& object)
{
    lastStatus = sslRESULT();
    sslOBJECT* o = object.Get();
    if (!o)
        return;
    if (o->flags & sslOBJ_DEAD) {
        const dsSTRING line = dsStrFormat("can't remove object '%s': already dead", o->name.CStr());
        Log(line.CStr());
        return;
    }
    // Keep the object alive while the lists drop it: `object` may be one of
    // their entries.
    sslOBJ_REF keep(object);
    // Called while the object is still live and listed, so the hook can read its values before
    // they are reset.
    if (lists->removed)
        lists->removed(keep);
    o->flags |= sslOBJ_DEAD;
    o->ResetValues();
    for (int32_t i = 0; i < lists->all.Count(); ++i) {
        if (lists->all[i] == keep) {
            // Needs the index as it was before the erase, so that open script iterations can be
            // corrected for the entries that move down by one.
            lists->stack.AdjustIterators(i);
            lists->all.Erase(i);
            break;
        }
    }
    // Compares identity, not names, because another live object may hold the same name. Going
    // backwards keeps the remaining indices valid after an erase.
    for (int32_t i = lists->named.Count() - 1; i >= 0; --i) {
        if (lists->named[i] == keep)
            lists->named.Erase(i);
    }
}

void sslSystem::RestoreObject(const sslOBJ_REF& object)
{
    lastStatus = sslRESULT();
    sslOBJECT* o = object.Get();
    if (!o)
        return;
    if (!(o->flags & sslOBJ_DEAD)) {
        const dsSTRING line = dsStrFormat("can't restore object '%s': not dead", o->name.CStr());
        Log(line.CStr());
        return;
    }
    // Only the flag is undone: the values reset by RemoveObject do not come back.
    o->flags &= ~sslOBJ_DEAD;
    if (lists->created)
        lists->created(object);
    // Joins at the end, so the object's place in creation order is lost.
    lists->all.Push(object);
    // With the name taken, the object is still live and listed, just not reachable by name.
    if (!o->name.IsEmpty() && !lists->EnterName(object)) {
        const dsSTRING line = dsStrFormat("Can't restore object '%s': same name already exists", o->name.CStr());
        Log(line.CStr());
    }
}

sslOBJ_REF sslSystem::FindObject(const char* name) const
{
    // Empty names are never entered, so this answers at once and also keeps null away from the
    // string comparison.
    if (!name || !*name)
        return sslOBJ_REF();
    bool found = false;
    const int32_t at = lists->LowerBound(name, &found);
    return found ? lists->named[at] : sslOBJ_REF();
}

sslOBJ_REF sslSystem::GetObject(const char* name)
{
    lastStatus = sslRESULT();
    sslOBJ_REF found = FindObject(name);
    if (found.IsNull())
        lastStatus.SetCode(sslST_NAME, "unknown object name '%s'", name ? name : "");
    return found;
}

sslOBJ_REF sslSystem::NextObject(int& position, const sslCLASS_REF& filter) const
{
    for (;;) {
        // Advances before reading, so an iteration starts at -1. With three objects the calls
        // visit 0, 1 and 2, then leave 3 and answer null; a start below -1 ends at once.
        ++position;
        if (position < 0 || position >= lists->all.Count()) {
            // Clamping keeps a finished iteration finished: further calls do not let the position
            // grow.
            position = lists->all.Count();
            return sslOBJ_REF();
        }
        const sslOBJ_REF& o = lists->all[position];
        if (o.Get()->flags & sslOBJ_DEAD)
            continue;
        if (filter && !IsDerivedFrom(o.Get()->cls.Get(), filter.Get()))
            continue;
        return o;
    }
}

sslOBJ_REF sslSystem::FindObjectIf(const sslOBJECT_PREDICATE& predicate) const
{
    for (const sslOBJ_REF& o : lists->all)
        if (predicate.Test(o))
            return o;
    return sslOBJ_REF();
}

int sslSystem::GetObjectCount() const { return lists->all.Count(); }

sslOBJ_REF sslSystem::GetGlobalObject() const { return lists->global; }
sslOBJECT* sslSystem::GetGlobalObjectPointer() const { return lists->global.Get(); }

void sslSystem::SetObjectHooks(sslOBJECT_HOOK created, sslOBJECT_HOOK removed)
{
    // One pair of hooks per run time: a new pair replaces the old, and null switches a hook off.
    // Term leaves them set.
    lists->created = created;
    lists->removed = removed;
}

sslSTACK& sslSystem::GetStack() { return lists->stack; }

// --- diagnostics ------------------------------------------------------------------------

void sslSystem::Log(const char* text)
{
    // Returning here uses nothing up: the pending frame counts and the suffix wait for the first
    // line written once a callback is set.
    if (!g_logCallback)
        return;
    if (lists->framesSinceReport != 0) {
        g_logCallback(sslLOG_INFO, "", 0);
        // After two frames of 0.5 seconds from a fresh Init this reads "-  1.00 sec(s)  2 frame(s)
        // passed  [ totals: 1.00 / 2]-". Only the counts since the last report are then zeroed;
        // the totals run on.
        const dsSTRING report =
            dsStrFormat("-  %.2f sec(s)  %i frame(s) passed  [ totals: %.2f / %i]-", lists->secondsSinceReport,
                        lists->framesSinceReport, lists->totalSeconds, lists->totalFrames);
        g_logCallback(sslLOG_INFO, report.CStr(), 0);
        lists->framesSinceReport = 0;
        lists->secondsSinceReport = 0.0f;
    }
    dsSTRING line;
    for (int i = 0; i < g_logIndent; ++i)
        line = line + "  ";
    line = line + lists->logPrefix + (text ? text : "") + lists->logSuffix;
    // Cleared before the callback runs, so a line logged from inside the callback does not carry
    // the suffix again.
    lists->logSuffix = dsSTRING();
    g_logCallback(sslLOG_INFO, line.CStr(), 0);
}

void sslSystem::LogIndent() { ++g_logIndent; }

void sslSystem::LogUnindent()
{
    // Stops at zero, so a surplus unindent does not swallow a later indent.
    if (g_logIndent > 0)
        --g_logIndent;
}

void sslSystem::CountFrame(float seconds)
{
    // Only counts; the report is written when Log next has a line, so quiet frames add up into
    // one.
    ++lists->framesSinceReport;
    ++lists->totalFrames;
    lists->secondsSinceReport += seconds;
    lists->totalSeconds += seconds;
}

void sslSystem::SetLogAffixes(const char* prefix, const char* suffix)
{
    lists->logPrefix = prefix ? prefix : "";
    lists->logSuffix = suffix ? suffix : "";
}

void sslSystem::RaiseRunningDepth() { ++lists->runningDepth; }

void sslSystem::LowerRunningDepth()
{
    if (lists->runningDepth > 0)
        --lists->runningDepth;
}

int sslSystem::GetRunningDepth() const { return lists->runningDepth; }

sslSystem* sslGetSystem()
{
    static dsIMMORTAL<sslSystem> system;
    // Since the object is never destroyed, its destructor does not call Term at exit; a caller
    // that wants the leftover report must call Term itself.
    return &system.object;
}
