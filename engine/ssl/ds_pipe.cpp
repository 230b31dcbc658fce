/*
 * Events go into a pipe found by name and come out at its single reader, either at once or through
 * a linked queue that is drained when a reader registers. The manager does the lookup and forwards
 * to the pipe; script calls reach the same methods through a table of handlers whose callbacks
 * recover the manager from the script object. A reader can call back in during a delivery, so the
 * code holds its own references and unlinks entries before handing them over. Create the global
 * manager first, then register its script object, and destroy it last.
 */
#include "engine/ssl/ds_pipe.h"

#include <new>

#include "engine/ds/ds_native.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/os/os_log_output.h"
#include "engine/ssl/ssl_system.h"

// --- readers -----------------------------------------------------------------------

bool dsPIPE_READER_SSL::IsAlive() const { return !object.IsNull() && !object.IsDead() && function.IsValid(); }

bool dsPIPE_READER_SSL::Deliver(dsSTRID event, const dsPARAM_LIST_VIEW& parameters, bool isLast)
{
    if (!IsAlive())
        return false;
    static const dsSTRID kName("name");
    static const dsSTRID kPipeEmpty("pipeEmpty");
    static const dsSTRID kArg("arg");

    using REF = dsVECTOR_PARAM_LIST::REF;
    // The script gets its own counted copy, so it can keep the list after the queued entry or the
    // caller's list is gone.
    REF copy = REF::Wrap(new dsVECTOR_PARAM_LIST(parameters), dsREF_OWNED);
    REF report = REF::Create();
    report->AddStrId(kName, event);
    report->AddBool(kPipeEmpty, isLast);
    report->AddRefParams(kArg, copy);

    dsDATA argument;
    argument.AssignTyped(&dsGetRefParamListType(), &report);
    dsDATA result;
    // The call may release this reader's registration: hold the object.
    const sslOBJ_REF target = object;
    return target.CallFuncByName(function, &argument, 1, &result).IsOk();
}

// --- pipes -------------------------------------------------------------------------

struct dsPIPE::ENTRY {
    ENTRY* previous;
    ENTRY* next;
    dsSTRID event;
    // A copy, since the event may wait long after the caller's list has gone.
    dsVECTOR_PARAM_LIST parameters;
};

dsPIPE::dsPIPE(dsSTRID name) : name(name), reader(MakeNoReader()) {}

// Entries are raw heap nodes that the queue owns, so they must be deleted by hand.
dsPIPE::~dsPIPE() { Clear(); }

dsPIPE_READER_REF dsPIPE::MakeNoReader() { return dsPIPE_READER_REF::Wrap(new dsPIPE_READER(), dsREF_OWNED); }

int dsPIPE::FireEvent(dsSTRID event, const dsPARAM_LIST_VIEW& parameters)
{
    // Direct delivery needs an empty queue, otherwise this event would overtake older ones. The
    // draining test covers the final backlog entry: it is already popped, so count is 0 while its
    // delivery still runs.
    if (!draining && count == 0 && IsReaderAlive()) {
        // The delivery may replace the holder: keep this reader meanwhile.
        const dsPIPE_READER_REF held = reader;
        return held->Deliver(event, parameters, true) ? 1 : 0;
    }
    // Makes room before appending, so the new event is always kept. With a limit of 2 and A, B
    // waiting, firing C drops A and leaves B, C.
    while (m_queueLimit > 0 && count >= m_queueLimit) {
        if (m_dropped++ == 0)
            osErrorOutput("pipe \"%s\": %d events wait for a reader: the oldest are dropped\n", name.GetStr(),
                          m_queueLimit);
        delete PopFront();
    }
    ENTRY* entry = new ENTRY{last, nullptr, event, dsVECTOR_PARAM_LIST(parameters)};
    if (last)
        last->next = entry;
    else
        first = entry;
    last = entry;
    ++count;
    return 1;
}

// Unlinks the oldest entry and passes its ownership to the caller, who must delete it.
dsPIPE::ENTRY* dsPIPE::PopFront()
{
    ENTRY* entry = first;
    if (!entry)
        return nullptr;
    first = entry->next;
    // When the last entry leaves, the tail must be cleared too, or the next append would write
    // through a deleted entry.
    if (first)
        first->previous = nullptr;
    else
        last = nullptr;
    --count;
    return entry;
}

bool dsPIPE::RegisterReader(dsPIPE_READER_REF holder)
{
    // Only a live reader blocks registration; one whose script object was removed is simply
    // replaced.
    if (IsReaderAlive()) {
        holder.Release();
        return false;
    }
    reader = static_cast<dsPIPE_READER_REF&&>(holder);
    // Hand over the backlog one entry at a time, so that the reader may fire,
    // clear or unregister from inside a delivery. Events it fires meanwhile
    // queue behind the backlog and are handed over in turn.
    const dsPIPE_READER_REF held = reader;
    draining = true;
    // Checked afresh for each entry, because the delivery before it may have unregistered or
    // replaced the reader, or ended its life. What remains then stays queued.
    while (first && reader.SharesWith(held) && held->IsAlive()) {
        // Unlinked before delivery, so a reader that clears the pipe cannot delete the entry it is
        // being given.
        ENTRY* entry = PopFront();
        // The count is already lowered by the pop: three waiting events see 2, 1 and 0, so only
        // the third is marked last. If the reader fires another during that third one, it follows,
        // marked last as well.
        held->Deliver(entry->event, entry->parameters, count == 0);
        delete entry;
    }
    draining = false;
    return true;
}

bool dsPIPE::UnregisterReader()
{
    if (!IsReaderAlive())
        return false;
    // The swap also ends a running backlog loop, since the pipe's holder no longer matches the one
    // that loop keeps.
    reader = MakeNoReader();
    return true;
}

bool dsPIPE::IsEmpty() const { return count == 0; }

void dsPIPE::Clear()
{
    while (ENTRY* entry = PopFront())
        delete entry;
}

// --- the manager ---------------------------------------------------------------------

dsPIPE_MGR::~dsPIPE_MGR()
{
    // The script object carries a native pointer to this manager, so it is removed before the
    // pipes go.
    if (!scriptObject.IsNull()) {
        if (sslSystem* system = scriptObject.GetClass().GetSystem())
            system->RemoveObject(scriptObject);
        scriptObject.Release();
    }
    // Taken out of the list before deletion: a reader released with its pipe
    // finds no pipes left to call.
    dsVECTOR<dsPIPE*> doomed(static_cast<dsVECTOR<dsPIPE*>&&>(pipes));
    for (dsPIPE* pipe : doomed)
        delete pipe;
}

int32_t dsPIPE_MGR::LowerBound(dsSTRID name) const
{
    // Compares addresses, not text, so the order is not alphabetical. With three pipes and the
    // second one's name as key, the range shrinks from 0..3 to 0..1 to 1..1 and the result is 1.
    const char* key = name.GetStr();
    int32_t low = 0;
    int32_t high = pipes.Count();
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (pipes[middle]->GetName().GetStr() < key)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

dsPIPE* dsPIPE_MGR::FindPipe(dsSTRID name) const
{
    const int32_t at = LowerBound(name);
    // The lower bound may be one past the end or a different name, so both are checked.
    if (at < pipes.Count() && pipes[at]->GetName() == name)
        return pipes[at];
    return nullptr;
}

bool dsPIPE_MGR::CreatePipe(dsSTRID name)
{
    if (!name.IsValid())
        return false;
    const int32_t at = LowerBound(name);
    if (at < pipes.Count() && pipes[at]->GetName() == name)
        return false;
    dsPIPE* pipe = new dsPIPE(name);
    // Inserting at the lower bound keeps the list sorted, which the binary search relies on.
    pipes.Insert(at, pipe);
    return true;
}

int dsPIPE_MGR::FireEvent(dsSTRID name, dsSTRID event, const dsPARAM_LIST_VIEW& parameters)
{
    dsPIPE* pipe = FindPipe(name);
    return pipe ? pipe->FireEvent(event, parameters) : -1;
}

bool dsPIPE_MGR::RegisterReader(dsSTRID name, dsPIPE_READER_REF holder)
{
    dsPIPE* pipe = FindPipe(name);
    if (!pipe) {
        holder.Release();
        return false;
    }
    return pipe->RegisterReader(static_cast<dsPIPE_READER_REF&&>(holder));
}

bool dsPIPE_MGR::RegisterScriptReader(dsSTRID name, sslOBJ_REF object, dsSTRID function)
{
    // Tested first so that no reader is built for a name without a pipe.
    if (!FindPipe(name))
        return false;
    return RegisterReader(name, dsPIPE_READER_REF::Wrap(new dsPIPE_READER_SSL(object, function), dsREF_OWNED));
}

bool dsPIPE_MGR::UnregisterReader(dsSTRID name)
{
    dsPIPE* pipe = FindPipe(name);
    return pipe && pipe->UnregisterReader();
}

bool dsPIPE_MGR::IsPipeEmpty(dsSTRID name) const
{
    // False therefore means either waiting events or no such pipe; FindPipe tells them apart.
    const dsPIPE* pipe = FindPipe(name);
    return pipe && pipe->IsEmpty();
}

void dsPIPE_MGR::ClearPipe(dsSTRID name)
{
    if (dsPIPE* pipe = FindPipe(name))
        pipe->Clear();
}

void dsPIPE_MGR::ScriptFireEvent(dsSTRID name, dsSTRID event, ds_data::REF_TYPE<dsVECTOR_PARAM_LIST> parameters)
{
    if (const dsVECTOR_PARAM_LIST* list = parameters.Get()) {
        // The pipe copies what it keeps; the handle keeps the list alive
        // through a delivery that drops the script's own handles.
        FireEvent(name, event, *list);
    } else {
        FireEvent(name, event, dsVECTOR_PARAM_LIST());
    }
    parameters.Release();
}

// --- the global manager and its script object ---------------------------------------

namespace {

dsPIPE_MGR* g_pipeMgr = nullptr;

// One script function of the manager: its handler, where the member index
// of its binding goes and its signature. An entry without a handler is bound
// as an event.
struct SCRIPT_ENTRY {
    const ds_data_call::HandlerBase<dsPIPE_MGR>* handler;
    sslCB_FUNC_EX callback;
    int* place;
    const char* signature;
};

// Raising this needs another -1 in the array below, or the new slot starts at 0 and looks like a
// bound member.
constexpr int kScriptEntryCount = 5;
int g_scriptFuncIndex[kScriptEntryCount] = {-1, -1, -1, -1, -1};

const SCRIPT_ENTRY* GetScriptEntries();

// The native callback of entry I: runs its handler on the object's manager
// (nothing when the object has none).
template <int I>
void ScriptCallback(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    dsPIPE_MGR* manager = static_cast<dsPIPE_MGR*>(self.GetNative());
    if (manager)
        GetScriptEntries()[I].handler->Call(manager, arguments, count, result);
}

// The registration list, built on first use and kept until program exit.
const SCRIPT_ENTRY* GetScriptEntries()
{
    using ds_data_call::Handler;
    using LIST = ds_data::REF_TYPE<dsVECTOR_PARAM_LIST>;
    static const Handler<false, dsPIPE_MGR, void, dsSTRID, dsSTRID, LIST> fireEvent(&dsPIPE_MGR::ScriptFireEvent);
    static const Handler<false, dsPIPE_MGR, bool, dsSTRID, sslOBJ_REF, dsSTRID> registerReader(
        &dsPIPE_MGR::RegisterScriptReader);
    static const Handler<false, dsPIPE_MGR, bool, dsSTRID> unregisterReader(&dsPIPE_MGR::UnregisterReader);
    static const Handler<true, dsPIPE_MGR, bool, dsSTRID> isPipeEmpty(&dsPIPE_MGR::IsPipeEmpty);
    static const Handler<false, dsPIPE_MGR, void, dsSTRID> clearPipe(&dsPIPE_MGR::ClearPipe);
    // A row's position must match its callback's template number, because ScriptCallback looks its
    // handler up by that number. Moving a row alone would run another row's handler with the wrong
    // arguments.
    static const SCRIPT_ENTRY entries[kScriptEntryCount] = {
        {&fireEvent, &ScriptCallback<0>, &g_scriptFuncIndex[0],
         "FireEvent(pipe: string, eventName: string, p: params)"},
        {&registerReader, &ScriptCallback<1>, &g_scriptFuncIndex[1],
         "RegisterReader(pipe: string, obj: object, name: string): bool"},
        {&unregisterReader, &ScriptCallback<2>, &g_scriptFuncIndex[2], "UnregisterReader(pipe: string): bool"},
        {&isPipeEmpty, &ScriptCallback<3>, &g_scriptFuncIndex[3], "IsPipeEmpty(pipe: string): bool"},
        {&clearPipe, &ScriptCallback<4>, &g_scriptFuncIndex[4], "ClearPipe(pipe: string)"},
    };
    return entries;
}

}   // namespace

void dsPipeMgrCreate()
{
    if (!g_pipeMgr)
        g_pipeMgr = new dsPIPE_MGR();
}

bool dsPipeMgrRegisterScript()
{
    if (!g_pipeMgr)
        return false;
    if (!g_pipeMgr->GetScriptObject().IsNull())
        return true;
    sslSystem* system = sslGetSystem();
    const sslCLASS_REF cls = system->CreateClass(sslCLASS_REF());
    bool ok = !cls.IsNull();
    const SCRIPT_ENTRY* entries = GetScriptEntries();
    for (int i = 0; i < kScriptEntryCount; ++i) {
        const SCRIPT_ENTRY& entry = entries[i];
        int index = -1;
        // With an empty class each binding is refused with a status, so the loop still fills every
        // place with -1.
        const sslRESULT status = entry.handler ? cls.AddCbFuncEx(entry.signature, entry.callback, "", &index)
                                               : cls.AddEvent(entry.signature, "", &index);
        if (!status.IsOk()) {
            index = -1;
            ok = false;
        }
        *entry.place = index;
    }
    // The manager passed here is what ScriptCallback gets back from GetNative.
    const sslOBJ_REF object = system->CreateObject(cls, "sslPipesMgr", g_pipeMgr);
    if (object.IsNull())
        return false;
    g_pipeMgr->SetScriptObject(object);
    return ok;
}

void dsPipeMgrDestroy()
{
    dsPIPE_MGR* manager = g_pipeMgr;
    // Cleared before deletion, so anything that asks for the global manager during teardown gets
    // null instead of a half-destroyed one.
    g_pipeMgr = nullptr;
    delete manager;
}

dsPIPE_MGR* dsGetPipeMgr() { return g_pipeMgr; }

int dsPipeMgrGetScriptFuncIndex(int entry)
{
    return entry >= 0 && entry < kScriptEntryCount ? g_scriptFuncIndex[entry] : -1;
}
