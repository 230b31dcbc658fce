// Data pipes: named one-way channels of events to one reader each.
//
// Any part of the program fires events (an event id with a parameter list)
// into a pipe by name; the pipe's one reader, usually a script object,
// receives them. Events fired while no live reader is attached wait in the
// pipe, in firing order, and are handed to the reader that registers next,
// so a script that starts late still sees what happened before it. Each
// delivery says whether it is the last one waiting ("is last"): a live
// reader's events arrive one by one with is last = true, a backlog arrives
// with is last = true only on its final entry.
//
//   dsPipeMgrCreate();
//   dsGetPipeMgr()->CreatePipe(dsSTRID("save_reports"));
//   dsGetPipeMgr()->FireEvent(dsSTRID("save_reports"), dsSTRID("OnSaved"), params);
//
// The one global manager, dsPIPE_MGR, holds the pipes sorted by the address
// of their interned name and offers them to scripts through the object
// "sslPipesMgr" (FireEvent, RegisterReader, UnregisterReader, IsPipeEmpty,
// ClearPipe; see dsPipeMgrRegisterScript).
//
// A reader sits in a shared holder (a dsPIPE_READER_REF, counted; an owned
// reader is deleted with the last reference). A pipe without a reader holds
// a plain dsPIPE_READER, which is never alive.
//
// Readers may call back into the pipes while they receive: firing into the
// same pipe during a backlog queues behind it (order is kept), and a reader
// may unregister, clear or create pipes from inside a delivery.
//
// A pipe may bound its waiting events (SetQueueLimit): once that many
// wait, each new one drops the oldest, and the first drop is reported once
// on the engine's error output, naming the pipe. Unbounded by default.
//
// No locks: pipes are used on one thread, the main thread, where scripts run.
#pragma once

#include <cstdint>

#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_obj_ref.h"

// The base of readers: never alive and refuses every event. A pipe holds
// one when it has no reader.
class dsPIPE_READER {
public:
    dsPIPE_READER() = default;
    dsPIPE_READER(const dsPIPE_READER&) = delete;
    dsPIPE_READER& operator=(const dsPIPE_READER&) = delete;
    virtual ~dsPIPE_READER() = default;

    // Whether the reader can take events now.
    virtual bool IsAlive() const { return false; }
    // Hands over one event; true when the reader took it.
    virtual bool Deliver(dsSTRID /*event*/, const dsPARAM_LIST_VIEW& /*parameters*/, bool /*isLast*/) { return false; }
};

// The shared holder of a reader: dsREF_OWNED deletes the reader with the
// last reference, dsREF_BORROWED leaves it to its owner.
using dsPIPE_READER_REF = ds_data::REF_TYPE<dsPIPE_READER>;

// A script reader: calls the function `function` of a script object with
// one "params" argument {"name" = event id, "pipeEmpty" = is last, "arg" =
// a shared handle on a copy of the event's parameters}.
class dsPIPE_READER_SSL : public dsPIPE_READER {
public:
    dsPIPE_READER_SSL(const sslOBJ_REF& object, dsSTRID function) : object(object), function(function) {}

    // Alive while the object is set and not removed from the script system
    // and the function name is not the null id.
    bool IsAlive() const override;
    // False when not alive; otherwise true when the call by name succeeded.
    bool Deliver(dsSTRID event, const dsPARAM_LIST_VIEW& parameters, bool isLast) override;

    const sslOBJ_REF& GetObject() const { return object; }
    dsSTRID GetFunction() const { return function; }

private:
    sslOBJ_REF object;
    dsSTRID function;
};

// A native reader: calls a member function of an object of class T, which
// returns whether it took the event. Alive while both are set. The object
// is borrowed: its owner unregisters the reader before the object goes.
template <class T>
class dsPIPE_CLASS_FUNC_CB : public dsPIPE_READER {
public:
    using FUNCTION = bool (T::*)(dsSTRID event, const dsPARAM_LIST_VIEW& parameters, bool isLast);

    dsPIPE_CLASS_FUNC_CB(T* object, FUNCTION function) : object(object), function(function) {}

    bool IsAlive() const override { return object != nullptr && function != nullptr; }
    bool Deliver(dsSTRID event, const dsPARAM_LIST_VIEW& parameters, bool isLast) override
    {
        return IsAlive() && (object->*function)(event, parameters, isLast);
    }

private:
    T* object;
    FUNCTION function;
};

// One named pipe: the waiting events and the reader holder.
class dsPIPE {
public:
    explicit dsPIPE(dsSTRID name);
    dsPIPE(const dsPIPE&) = delete;
    dsPIPE& operator=(const dsPIPE&) = delete;
    // Releases the waiting events and the reader holder.
    virtual ~dsPIPE();

    // With a live reader and nothing waiting, delivers at once (is last =
    // true) and returns 1 when the reader took the event, 0 when it did not.
    // Otherwise queues a copy of the parameters behind the waiting events
    // (dropping the oldest when the queue limit is reached) and returns 1.
    virtual int FireEvent(dsSTRID event, const dsPARAM_LIST_VIEW& parameters);
    // With a live reader already attached, releases `holder` and returns
    // false (the first reader keeps the pipe). Otherwise takes the holder,
    // delivers the waiting events in order (is last = true on the final one)
    // and returns true. Should the reader stop being alive during that, the
    // rest stay queued; should it register another reader meanwhile, that
    // one receives the rest.
    virtual bool RegisterReader(dsPIPE_READER_REF holder);
    // With a live reader, drops its holder for a plain dsPIPE_READER and
    // returns true; false otherwise.
    virtual bool UnregisterReader();
    // True when no event is waiting.
    virtual bool IsEmpty() const;
    // Drops every waiting event.
    virtual void Clear();

    dsSTRID GetName() const { return name; }
    // Number of waiting events.
    int32_t GetQueuedCount() const { return count; }
    // The most events that wait (0: no bound); lowering it below the number
    // waiting drops nothing until the next event is queued.
    void SetQueueLimit(int32_t limit) { m_queueLimit = limit > 0 ? limit : 0; }
    int32_t GetQueueLimit() const { return m_queueLimit; }
    // Events dropped for the limit so far.
    int64_t GetDroppedCount() const { return m_dropped; }
    // The current holder (a plain reader when none registered).
    const dsPIPE_READER_REF& GetReader() const { return reader; }

private:
    struct ENTRY;

    bool IsReaderAlive() const { return reader.Get() && reader->IsAlive(); }
    // Takes the first waiting entry off the queue; null when empty.
    ENTRY* PopFront();
    // Holder of a new plain reader.
    static dsPIPE_READER_REF MakeNoReader();

    dsSTRID name;
    int32_t count = 0;
    int32_t m_queueLimit = 0;
    int64_t m_dropped = 0;
    ENTRY* first = nullptr;
    ENTRY* last = nullptr;
    dsPIPE_READER_REF reader;
    // Set while a backlog is being handed over: events fired meanwhile queue
    // behind it.
    bool draining = false;
};

// All pipes, by name. One global instance (dsPipeMgrCreate); independent
// instances serve tests.
class dsPIPE_MGR {
public:
    dsPIPE_MGR() = default;
    dsPIPE_MGR(const dsPIPE_MGR&) = delete;
    dsPIPE_MGR& operator=(const dsPIPE_MGR&) = delete;
    // Removes the script object from the script system and destroys every
    // pipe.
    ~dsPIPE_MGR();

    // A new empty pipe; false, nothing changed, when the name is taken or is
    // the null id.
    bool CreatePipe(dsSTRID name);
    // The pipe's FireEvent; -1 when no pipe has that name.
    int FireEvent(dsSTRID name, dsSTRID event, const dsPARAM_LIST_VIEW& parameters);
    // The pipe's RegisterReader; without such a pipe the holder is released
    // and the result is false.
    bool RegisterReader(dsSTRID name, dsPIPE_READER_REF holder);
    // Registers a new dsPIPE_READER_SSL (owned by its holder) on the pipe.
    bool RegisterScriptReader(dsSTRID name, sslOBJ_REF object, dsSTRID function);
    // Forwarded to the pipe; false, or nothing, without such a pipe.
    bool UnregisterReader(dsSTRID name);
    bool IsPipeEmpty(dsSTRID name) const;
    void ClearPipe(dsSTRID name);

    // The pipe of that name; null when none. Valid until the manager goes.
    dsPIPE* FindPipe(dsSTRID name) const;
    int32_t GetPipeCount() const { return pipes.Count(); }

    // Script form of FireEvent: the parameters are the list the handle holds
    // (an empty list when it holds none); the handle is released afterwards.
    void ScriptFireEvent(dsSTRID name, dsSTRID event, ds_data::REF_TYPE<dsVECTOR_PARAM_LIST> parameters);

    // The script object "sslPipesMgr" (null until dsPipeMgrRegisterScript).
    const sslOBJ_REF& GetScriptObject() const { return scriptObject; }
    void SetScriptObject(const sslOBJ_REF& object) { scriptObject = object; }

private:
    // Index of the first pipe whose name is not ordered before `name`.
    int32_t LowerBound(dsSTRID name) const;

    // Pipes live on the heap so that a pipe stays put while a reader
    // creates another pipe from inside a delivery.
    dsVECTOR<dsPIPE*> pipes;
    sslOBJ_REF scriptObject;
};

// Creates the global manager; nothing when it exists. Run once at start-up.
void dsPipeMgrCreate();
// Gives the global manager its script object "sslPipesMgr" of a new script
// class bound to the five script functions. False when a function failed to
// bind (the others are still bound) or the object could not be created;
// false without a global manager; true, nothing done, when it already has
// its object.
bool dsPipeMgrRegisterScript();
// Removes the script object, destroys every pipe and the global manager.
void dsPipeMgrDestroy();
// The global manager; null before dsPipeMgrCreate and after dsPipeMgrDestroy.
dsPIPE_MGR* dsGetPipeMgr();

// Member index of each script function of the last registration, in the
// order FireEvent, RegisterReader, UnregisterReader, IsPipeEmpty, ClearPipe;
// -1 for one that failed to bind. For tests and diagnostics.
int dsPipeMgrGetScriptFuncIndex(int entry);
