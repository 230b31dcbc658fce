/*
 * Runs script calls after a delay, counts them down frame by frame, and carries them through a
 * save file. ScheduleDelayed moves the arguments from the value stack into a heap record through
 * Capture; UpdateDelayed and AdvanceDelayed hand time to Step, which makes the call once the delay
 * is used up. Since a call can re-enter these methods, the walks raise delayed->updating: finished
 * records are then just freed (object null), and the outermost UpdateDelayed or AdvanceDelayed
 * deletes them at its end. Save and Load share a chunk order with the object first, because
 * argument types are looked up through the object's class.
 */
#include "engine/ssl/ssl_delayed.h"

#include <cstring>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/fio/fio_file.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_object.h"
#include "engine/ssl/ssl_stack.h"
#include "engine/ssl/ssl_system.h"

namespace {

// Longest argument type name a record may carry, terminator included.
constexpr int32_t kSavedTypeNameSize = 32;
// Fewest bytes one saved argument takes (four chunk headers and a one-byte
// type name) and one saved record inside the list (its chunk header, the end
// offset and an end chunk); counts read from a file are bounded by them.
constexpr int32_t kMinArgumentBytes = 4 * 6 + 1;
// The sum is 16, so with 160 bytes left in the file LoadDelayed reserves room for at most 10
// records, whatever count the file states.
constexpr int32_t kMinRecordBytes = 6 + 4 + 6;

// The event manager's variable "SyncContext" (registered on first use); -1
// while the manager is missing. Looked up on every use, since the manager
// and its table may be rebuilt.
int32_t SyncContextVar() { return dsEVENT_MGR::RegisterVar(dsSTRID("SyncContext"), true); }

// Sets the variable to `value`; an empty value leaves it unset.
void SetSyncContext(int32_t var, const dsDATA& value)
{
    if (value.IsEmpty())
        dsEVENT_MGR::ClearVarSlot(var);
    else
        dsEVENT_MGR::SetVar(var, value);
}

void WriteInt(fioFILE* file, int32_t value) { file->WriteSwapped(&value, 4, 4); }

bool ReadInt(fioFILE* file, int32_t& value) { return file->Read(&value, 4, 4) == 4; }

// Moves on to the end of a chunk that was read, never backwards.
void FinishChunk(fioFILE* file, const fioCHUNK& chunk)
{
    if (chunk.end > file->GetPosition())
        file->SetPosition(chunk.end);
}

// A chunk whose end does not lie after its header cannot be passed over.
bool IsBroken(const fioCHUNK& chunk) { return chunk.end < chunk.start + 6; }

// The run time whose type names apply to the object: its class's own system, or the global one
// where the class names none. Null for a null object or one without a class, which Save takes as
// "nothing to write".
sslSystem* SystemOfObject(const sslOBJ_REF& object)
{
    const sslCLASS* cls = object.IsNull() ? nullptr : object->GetClass();
    if (!cls)
        return nullptr;
    return cls->system ? cls->system : sslGetSystem();
}

}   // namespace

// --- one record ----------------------------------------------------------------------

sslRESULT sslDELAYED_CALL::Capture(const sslOBJ_REF& target, const sslOBJ_REF& boundObject, int index, float delay,
                                   dsSTRID groupName, int count, sslSTACK& stack)
{
    sslRESULT r;
    const int32_t var = SyncContextVar();
    // A missing manager or an unset variable both leave the context empty, and Step then unsets
    // the variable for the call instead of setting it.
    if (var < 0 || !dsEVENT_MGR::GetVarCopy(var, syncContext))
        syncContext.Clear();
    object = target;
    bound = boundObject;
    funcIndex = index;
    timeLeft = delay;
    group = groupName;
    holdCount = 0;
    if (count < 0)
        count = 0;
    // More arguments than the stack holds would make the loop below read past its bottom, so the
    // count is cut to what is there.
    if (count > stack.Count())
        count = stack.Count();
    arguments.Clear();
    arguments.Resize(count);
    // The last argument lies on top, so the array is filled from its end: for three arguments the
    // first value read goes into arguments[2], the last into arguments[0].
    for (int i = count - 1; i >= 0; --i) {
        r = stack.ReadValue(stack.Top(), arguments[i]);
        if (!r.IsOk()) {
            // Argument i is still on the stack here, so i + 1 values go. If the read fails at i =
            // 1 of 3, one was popped before and two are popped now, and the caller finds the stack
            // as after a successful capture.
            for (; i >= 0; --i)
                stack.Pop();
            arguments.Clear();
            // The object stays set while the index says there is nothing to run. The next Step
            // reports the record finished, and the walk can still take the pending flag off the
            // object.
            funcIndex = -1;
            return r;
        }
        stack.Pop();
    }
    return r;
}

bool sslDELAYED_CALL::Step(float seconds)
{
    // Tested before the holds, so that a record whose object has died is cleared away even while
    // it is held.
    if (object.IsNull() || object.IsDead() || funcIndex < 0)
        return true;
    // A held record returns before the subtraction: its time stands still and goes on from the
    // same value after the release.
    if ((object.GetFlags() & sslOBJ_HOLD_DELAYED) || holdCount > 0)
        return false;
    // With 0.05 left and frames of 0.03, the first Step leaves 0.02 and waits, the second reaches
    // -0.01 and runs the call. A delay of 0 runs at the first Step with a positive time.
    timeLeft -= seconds;
    if (timeLeft > 0.0f)
        return false;

    // The call works on copies: it may control, clear or reload the list
    // (and with it this record) while it runs.
    const sslOBJ_REF target(object);
    const sslOBJ_REF caller(bound);
    const int index = funcIndex;
    const dsDATA context(syncContext);
    dsVECTOR<dsDATA> values;
    values.Resize(arguments.Count());
    // The values are moved out, not copied, so the record has no arguments of its own from here
    // on; the call reads them from the local array.
    for (int i = 0; i < arguments.Count(); ++i)
        values[i] = static_cast<dsDATA&&>(arguments[i]);
    arguments.Clear();

    const int32_t var = SyncContextVar();
    dsDATA saved;
    // What the variable holds now is kept apart from whether it was set at all, so that afterwards
    // an unset variable is unset again and not left with an empty value.
    const bool hadValue = var >= 0 && dsEVENT_MGR::GetVarCopy(var, saved);
    if (var >= 0)
        SetSyncContext(var, context);
    dsDATA result;
    target.CallFuncByIdx(index, values.Data(), values.Count(), &result, &caller);
    if (var >= 0) {
        if (hadValue)
            dsEVENT_MGR::SetVar(var, saved);
        else
            dsEVENT_MGR::ClearVarSlot(var);
    }
    // The object is null after this, which is the mark by which the walks find the records to
    // delete. The call may already have freed the record through ControlDelayed or ClearDelayed;
    // freeing it twice does no harm.
    Free();
    return true;
}

void sslDELAYED_CALL::Free()
{
    object.Release();
    bound.Release();
    funcIndex = -1;
    holdCount = 0;
    group = dsSTRID();
}

sslRESULT sslDELAYED_CALL::Save(fioFILE* file, sslSAVE_HANDLER& handler) const
{
    sslRESULT r;
    const sslSystem* system = SystemOfObject(object);
    if (!system) {
        // Even a free record gets its end chunk, so that Load reads it as a record without chunks
        // and LoadDelayed drops it for its null object.
        file->WriteEndChunk();
        return r.SetCode(sslST_NO_RUN_TIME, "no self");
    }
    fioCHUNK chunk;
    // This chunk has to come first: Load takes the system from it, and without a system it reads
    // each argument as the null type.
    file->BeginChunk(sslDC_CHUNK_OBJECT, &chunk);
    handler.WriteObject(file, object);
    file->EndChunk(&chunk);
    if (!bound.IsNull()) {
        file->BeginChunk(sslDC_CHUNK_BOUND, &chunk);
        handler.WriteObject(file, bound);
        file->EndChunk(&chunk);
    }
    file->BeginChunk(sslDC_CHUNK_FUNC_INDEX, &chunk);
    WriteInt(file, funcIndex);
    file->EndChunk(&chunk);
    file->BeginChunk(sslDC_CHUNK_TIME_LEFT, &chunk);
    file->WriteSwapped(&timeLeft, 4, 4);
    file->EndChunk(&chunk);
    // Hold count and group are written only when set. Load starts with Free, so a missing chunk
    // leaves 0 and no group.
    if (holdCount != 0) {
        file->BeginChunk(sslDC_CHUNK_HOLD, &chunk);
        WriteInt(file, holdCount);
        file->EndChunk(&chunk);
    }
    if (group.IsValid()) {
        file->BeginChunk(sslDC_CHUNK_GROUP, &chunk);
        fioWriteString(file, group.GetStr(), static_cast<int32_t>(std::strlen(group.GetStr())));
        file->EndChunk(&chunk);
    }
    file->BeginChunk(sslDC_CHUNK_ARG_COUNT, &chunk);
    WriteInt(file, arguments.Count());
    file->EndChunk(&chunk);
    for (int i = 0; i < arguments.Count(); ++i) {
        const dsDATA& value = arguments[i];
        // The argument chunk itself is empty and serves as a marker. Its type, its value and an
        // end chunk follow it as chunks of their own, and Load reads them in exactly this order.
        file->BeginChunk(sslDC_CHUNK_ARG, &chunk);
        file->EndChunk(&chunk);
        // A value whose type has no registered name is saved under the null type's name, since the
        // reader finds types by name alone.
        dsSTRID typeName = system->FindTypeName(value.GetType());
        if (!typeName.IsValid())
            typeName = system->FindTypeName(&dsGetNullType());
        file->BeginChunk(sslDC_CHUNK_ARG_TYPE, &chunk);
        file->WriteCString(typeName.IsValid() ? typeName.GetStr() : "void");
        file->EndChunk(&chunk);
        file->BeginChunk(sslDC_CHUNK_ARG_VALUE, &chunk);
        // Only values of a named type are written: the reader makes the
        // others a value of the null type, which has no bytes.
        if (!value.IsEmpty() && system->FindTypeName(value.GetType()).IsValid())
            value.GetType()->Write(value.Word(), file);
        file->EndChunk(&chunk);
        file->WriteEndChunk();
    }
    file->WriteEndChunk();
    return r;
}

sslRESULT sslDELAYED_CALL::Load(fioFILE* file, sslSAVE_HANDLER& handler)
{
    sslRESULT r;
    Free();
    arguments.Clear();
    const sslSystem* system = nullptr;
    // Every failure leaves the record free.
    auto fail = [this, &r]() -> sslRESULT& {
        Free();
        arguments.Clear();
        return r;
    };
    fioCHUNK chunk;
    while (file->HasMoreChunks(&chunk)) {
        switch (chunk.id) {
        case sslDC_CHUNK_OBJECT:
            // A record is useless without its object, so this ends the load, while a scheduling
            // object that does not resolve (next case) is simply left null.
            if (!handler.ReadObject(file, object) || object.IsNull())
                return fail().SetCode(sslST_BAD_RECORD, "Failed to load self ptr");
            system = SystemOfObject(object);
            break;
        case sslDC_CHUNK_BOUND:
            if (!handler.ReadObject(file, bound))
                bound.Release();
            break;
        case sslDC_CHUNK_FUNC_INDEX: ReadInt(file, funcIndex); break;
        case sslDC_CHUNK_TIME_LEFT: file->Read(&timeLeft, 4, 4); break;
        case sslDC_CHUNK_HOLD: ReadInt(file, holdCount); break;
        case sslDC_CHUNK_GROUP: {
            dsSTRING name;
            if (file->ReadString(name))
                group = dsSTRID(name);
            break;
        }
        case sslDC_CHUNK_ARG_COUNT: {
            int32_t count = 0;
            ReadInt(file, count);
            // The stated count serves to reserve memory and nothing else; the real number comes
            // from the argument chunks met. With 100 bytes left there is room for 4 arguments of
            // 25 bytes, so a count of 1000 is cut to 4.
            const int32_t room = file->GetBytesLeft() / kMinArgumentBytes;
            if (count > room)
                count = room;
            if (count > 0)
                arguments.Reserve(arguments.Count() + count);
            break;
        }
        case sslDC_CHUNK_ARG: {
            // Counted from 1, for the error messages below.
            const int number = arguments.Count() + 1;
            fioCHUNK part;
            // Steps past the marker chunk, so that the next header read is that of the type chunk.
            FinishChunk(file, chunk);
            char typeName[kSavedTypeNameSize] = {};
            const dsDATA_TYPE* type = nullptr;
            if (file->ReadChunkHeader(&part) == sslDC_CHUNK_ARG_TYPE) {
                file->ReadCString(typeName, kSavedTypeNameSize);
                // A name that the system does not know gives no type and fails the whole record:
                // its value could not be read, and dropping one argument would shift those after
                // it.
                type = system ? system->FindType(typeName) : &dsGetNullType();
                FinishChunk(file, part);
            }
            if (!type || file->HasError())
                return fail().SetCode(sslST_BAD_RECORD,
                                      "Can't read parameter %i type while loading delayed function %s : %i", number,
                                      object.GetNameForLog(), funcIndex);
            dsDATA value;
            // The value takes its type before the read, because type->Read fills the value's own
            // word. The null type has no bytes and skips that read.
            value.Reset(type);
            bool read = file->ReadChunkHeader(&part) == sslDC_CHUNK_ARG_VALUE;
            if (read && type != &dsGetNullType())
                read = type->Read(file, value.Word());
            if (read && !file->HasError()) {
                FinishChunk(file, part);
                // The argument must close with its end chunk. Left unread, it would be taken for
                // the end of the whole record by the loop above, and the remaining arguments would
                // be lost.
                read = file->ReadChunkHeader(&part) == fioCHUNK_END_ID && !file->HasError();
            }
            if (!read)
                return fail().SetCode(sslST_BAD_RECORD,
                                      "Can't read parameter %i data while loading delayed function %s : %i", number,
                                      object.GetNameForLog(), funcIndex);
            arguments.Push(static_cast<dsDATA&&>(value));
            // The file already stands past the argument's end chunk, so the common FinishChunk
            // below is not needed.
            continue;
        }
        default:
            // Unknown ids are passed over by their chunk's end, which works only if that end lies
            // behind the header.
            if (IsBroken(chunk))
                return fail().SetCode(sslST_BAD_RECORD, "broken chunk %i in a delayed function", chunk.id);
            break;
        }
        FinishChunk(file, chunk);
    }
    if (file->HasError())
        return fail().SetCode(sslST_BAD_RECORD, "delayed function record ends early");
    return r;
}

sslDELAYED_LIST::~sslDELAYED_LIST()
{
    for (sslDELAYED_CALL* call : calls)
        delete call;
}

// --- the run time's list -------------------------------------------------------------

int sslSystem::GetDelayedCount() const { return delayed->calls.Count(); }

sslSAVE_HANDLER* sslSystem::GetSaveContext() const { return delayed->saveContext; }

// Takes the pending flag off the object unless another record still has a call for it. `except` is
// the record about to be freed: it still names the object at this point and would otherwise keep
// the flag set. It is compared as a pointer and not read through.
void sslSystem::DropPendingFlag(const sslOBJ_REF& object, const void* except)
{
    if (object.IsNull())
        return;
    for (const sslDELAYED_CALL* call : delayed->calls)
        if (call != except && call->object == object && call->funcIndex >= 0)
            return;
    object->flags &= ~sslOBJ_HAS_DELAYED;
}

sslRESULT sslSystem::ScheduleDelayed(const sslOBJ_REF& object, int index, const sslOBJ_REF& bound, float delay,
                                     int count, sslSTACK& stack, dsSTRID group)
{
    sslRESULT r;
    if (object.IsNull() || !(object.GetFlags() & sslOBJ_ACCEPTS_DELAYED)) {
        // A refused call still uses up its arguments, so the stack is at the same height for the
        // script whether or not the call was accepted.
        for (int i = 0; i < count; ++i)
            stack.Pop();
        if (object.IsNull())
            return r.SetCode(sslST_RUN_ERROR, "delayed call on <null> object");
        return r.SetCode(sslST_RUN_ERROR, "delayed calls on object '%s' is not supported", object.GetNameForLog());
    }
    object->flags |= sslOBJ_HAS_DELAYED;
    sslDELAYED_CALL* call = new sslDELAYED_CALL;
    // The record enters the list before Capture and stays there if Capture fails; the returned
    // status tells the caller, and the next UpdateDelayed clears the record away.
    delayed->calls.Push(call);
    return call->Capture(object, bound, index, delay, group, count, stack);
}

void sslSystem::UpdateDelayed(float seconds)
{
    RaiseRunningDepth();
    ++delayed->updating;
    // Records appended by the calls run here wait for the next frame; the
    // array may grow meanwhile, so it is walked by index.
    const int count = delayed->calls.Count();
    for (int i = 0; i < count && i < delayed->calls.Count(); ++i) {
        sslDELAYED_CALL* call = delayed->calls[i];
        // Set again for every record, because a ControlDelayed made by the call before it resets
        // the affixes.
        SetLogAffixes("*", " (delayed)");
        if (!call->Step(seconds))
            continue;
        if (!call->object.IsNull())
            DropPendingFlag(call->object, call);
        call->Free();
    }
    SetLogAffixes(nullptr, nullptr);
    // Nested walks leave the deleting to the outermost one, which may still hold a pointer to a
    // record. Going from the end means that Erase does not disturb the entries yet to be checked.
    if (--delayed->updating == 0) {
        for (int i = delayed->calls.Count() - 1; i >= 0; --i) {
            if (delayed->calls[i]->object.IsNull()) {
                delete delayed->calls[i];
                delayed->calls.Erase(i);
            }
        }
    }
    LowerRunningDepth();
    CountFrame(seconds);
}

// Steps the pending calls of one object whose time left is close to `remaining`, leaving out the
// function named `skip`. The other records keep their time, and no frame is counted, unlike in
// UpdateDelayed.
void sslSystem::AdvanceDelayed(const sslOBJ_REF& object, float remaining, float tolerance, float seconds, dsSTRID skip)
{
    if (object.IsNull())
        return;
    RaiseRunningDepth();
    // A call run here may change the list: walk by index over the records
    // present at the start and delete nothing meanwhile (UpdateDelayed
    // removes the freed records).
    ++delayed->updating;
    const int count = delayed->calls.Count();
    for (int i = 0; i < count && i < delayed->calls.Count(); ++i) {
        sslDELAYED_CALL* call = delayed->calls[i];
        if (call->object != object || !call->IsPending())
            continue;
        // With remaining 2.0 and tolerance 0.1, a record with 2.05 left is stepped and one with
        // 2.2 is not. Being chosen is not enough to run: Step still has to use up the time left
        // with `seconds`.
        const float left = call->timeLeft - remaining;
        if (left > tolerance || left < -tolerance)
            continue;
        const sslCLASS* cls = object.GetClass().Get();
        if (skip.IsValid() && cls && cls->GetMemberName(call->funcIndex) == skip)
            continue;
        if (!call->Step(seconds))
            continue;
        if (!call->object.IsNull())
            DropPendingFlag(call->object, call);
        call->Free();
    }
    if (--delayed->updating == 0) {
        for (int i = delayed->calls.Count() - 1; i >= 0; --i) {
            if (delayed->calls[i]->object.IsNull()) {
                delete delayed->calls[i];
                delayed->calls.Erase(i);
            }
        }
    }
    LowerRunningDepth();
}

// Applies one control mode to the records that match both filters. A null object matches every
// object and an invalid group every group, so with neither given the whole list is meant.
void sslSystem::ControlDelayed(int mode, dsSTRID group, const sslOBJ_REF& object)
{
    RaiseRunningDepth();
    // A forced call may change the list: walk by index, over the records
    // present at the start, and delete nothing meanwhile.
    ++delayed->updating;
    const int count = delayed->calls.Count();
    for (int i = 0; i < count && i < delayed->calls.Count(); ++i) {
        sslDELAYED_CALL* call = delayed->calls[i];
        if (!object.IsNull() && call->object != object)
            continue;
        if (group.IsValid() && call->group != group)
            continue;
        switch (mode) {
        // Holds are counted: a record held twice needs two releases before its time runs again. A
        // release without a hold changes nothing, so the count does not fall below 0.
        case sslDELAYED_HOLD: ++call->holdCount; break;
        case sslDELAYED_RELEASE:
            if (call->holdCount > 0)
                --call->holdCount;
            break;
        case sslDELAYED_KILL:
        case sslDELAYED_FORCE:
            if (mode == sslDELAYED_FORCE) {
                // With the time at 0, a Step of one second gives -1, so neither the delay nor the
                // record's own hold count keeps the call back.
                call->timeLeft = 0.0f;
                call->holdCount = 0;
                call->Step(1.0f);
            }
            if (!call->object.IsNull())
                DropPendingFlag(call->object, call);
            // Both modes end with a free record that keeps its place in the list; the next
            // outermost UpdateDelayed or AdvanceDelayed walk deletes it.
            call->Free();
            break;
        default: break;
        }
    }
    --delayed->updating;
    SetLogAffixes(nullptr, nullptr);
    LowerRunningDepth();
}

void sslSystem::ClearDelayed(bool deleteRecords)
{
    int position = -1;
    // The flag goes from all objects at once, which spares a DropPendingFlag search through the
    // list for each record.
    for (sslOBJ_REF o = NextObject(position, sslCLASS_REF()); o; o = NextObject(position, sslCLASS_REF()))
        o->flags &= ~sslOBJ_HAS_DELAYED;
    // While the list is walked its records are only freed; the walk's end
    // deletes them.
    if (deleteRecords && delayed->updating == 0) {
        for (sslDELAYED_CALL* call : delayed->calls)
            delete call;
        delayed->calls.Destroy();
        return;
    }
    // The entries stay with null objects, so pointers and indexes held by a running walk remain
    // valid.
    for (sslDELAYED_CALL* call : delayed->calls)
        call->Free();
}

sslRESULT sslSystem::SaveDelayed(fioFILE* file, sslSAVE_HANDLER& handler)
{
    delayed->saveContext = &handler;
    fioCHUNK chunk;
    file->BeginChunk(sslDL_CHUNK_COUNT, &chunk);
    // The count includes free records, which are written too, so the reader may end up with fewer
    // records than this.
    WriteInt(file, delayed->calls.Count());
    file->EndChunk(&chunk);
    for (const sslDELAYED_CALL* call : delayed->calls) {
        file->BeginChunk(sslDL_CHUNK_RECORD, &chunk);
        const int32_t at = file->GetPosition();
        // A placeholder, overwritten once the record's end is known. For a record beginning at 100
        // and ending at 180, 180 is written at 100 and the position is put back to 180. The end
        // offset lets LoadDelayed go on behind a record that it could not read.
        WriteInt(file, -1);
        call->Save(file, handler);
        const int32_t end = file->GetPosition();
        file->SetPosition(at);
        WriteInt(file, end);
        file->SetPosition(end);
        file->EndChunk(&chunk);
    }
    int position = -1;
    for (sslOBJ_REF o = NextObject(position, sslCLASS_REF()); o; o = NextObject(position, sslCLASS_REF())) {
        const sslCLASS* cls = o->GetClass();
        // Objects whose class has no stored values need no chunk.
        if (!cls || cls->storedCount == 0)
            continue;
        file->BeginChunk(sslDL_CHUNK_OBJECT_VALUES, &chunk);
        handler.WriteObject(file, o);
        o.SaveValues(file);
        file->EndChunk(&chunk);
    }
    file->WriteEndChunk();
    delayed->saveContext = nullptr;
    return sslRESULT();
}

sslRESULT sslSystem::LoadDelayed(fioFILE* file, sslSAVE_HANDLER& handler)
{
    delayed->saveContext = &handler;
    // Records are freed rather than deleted, since a load can be started by a delayed call while
    // the list is walked. The loaded records are added behind the old ones.
    ClearDelayed(false);
    fioCHUNK chunk;
    while (file->HasMoreChunks(&chunk)) {
        switch (chunk.id) {
        case sslDL_CHUNK_COUNT: {
            int32_t count = 0;
            ReadInt(file, count);
            const int32_t room = file->GetBytesLeft() / kMinRecordBytes;
            if (count > room)
                count = room;
            if (count > 0)
                delayed->calls.Reserve(delayed->calls.Count() + count);
            break;
        }
        case sslDL_CHUNK_RECORD: {
            // Stays at -1 if no offset can be read, which makes the jump below do nothing.
            int32_t end = -1;
            ReadInt(file, end);
            sslDELAYED_CALL* call = new sslDELAYED_CALL;
            const sslRESULT r = call->Load(file, handler);
            // A record without its object (saved free) is dropped as well.
            if (!r.IsOk() || call->object.IsNull()) {
                delete call;
            } else {
                // ClearDelayed took this flag off all objects, so each loaded record sets it again
                // on its own object.
                call->object->flags |= sslOBJ_HAS_DELAYED;
                delayed->calls.Push(call);
            }
            if (end > file->GetPosition()) {
                // A record that stopped early leaves the file's error flag.
                file->SetFlags(file->GetFlags() & ~fioFLAG_READ_ERROR);
                file->SetPosition(end);
            }
            break;
        }
        case sslDL_CHUNK_OBJECT_VALUES: {
            sslOBJ_REF o;
            // An object that does not resolve has its values skipped by FinishChunk below, and
            // loading goes on.
            if (handler.ReadObject(file, o) && !o.IsNull())
                o.LoadValues(file);
            break;
        }
        default: break;
        }
        // Without a usable end the next chunk cannot be found, so reading stops here; the records
        // loaded so far are kept.
        if (IsBroken(chunk))
            break;
        FinishChunk(file, chunk);
    }
    delayed->saveContext = nullptr;
    // The status is success in every case: a record that could not be read is just absent from the
    // list.
    return sslRESULT();
}
