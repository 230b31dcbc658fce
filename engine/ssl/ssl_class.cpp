/*
 * Builds a script class as a flat member table: the constructor finalises the base and copies its
 * entries as inherited, and later additions go after them, so an index taken from a base names the
 * same member in a derived class. Only own names are hashed; FindMember walks the bases for the
 * rest. Adders that return a status check the flags and the name, then hand a new member object to
 * AppendMember. Overrides and redefined constants swap the entry in place and renew the serial.
 * The destructor frees what non-inherited entries own.
 */
#include "engine/ssl/ssl_class.h"

#include <cstring>
#include <utility>

#include "engine/ssl/ssl_object.h"

namespace {

std::atomic<int32_t> g_liveClasses{0};
std::atomic<uint32_t> gLastClassSerial{0};

// The next class serial; 0 is skipped when the count wraps.
uint32_t NextSerial()
{
    // fetch_add returns the old count, so 1 is added to get the new one. After 0xFFFFFFFF the sum
    // wraps to 0, the loop draws again and returns 1.
    uint32_t serial = gLastClassSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    while (serial == 0)
        serial = gLastClassSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    return serial;
}

// Base chains are built one class at a time and cannot loop; the bound
// guards against a corrupted chain.
constexpr int kMaxBaseDepth = 256;

// The lowest set bit of a non-zero mask.
int LowestBit(uint32_t mask)
{
    // Needs a set bit, or the loop would not end; AddEvent calls it only for a non-zero mask. Mask
    // 0x14 (binary 10100) is shifted twice and gives 2.
    int bit = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++bit;
    }
    return bit;
}

}   // namespace

int32_t sslGetLiveClassCount() { return g_liveClasses.load(std::memory_order_relaxed); }

// --- construction and lifetime -----------------------------------------------------

sslCLASS::sslCLASS(const sslCLASS_REF& baseClass, sslSystem* owner)
    : serial(NextSerial()), system(owner), base(baseClass)
{
    if (sslCLASS* b = base.Get()) {
        // Finalising comes before the copy: a member the base gained later would take an index
        // already used here, and the two tables would disagree.
        b->Finalize();
        if (!system)
            system = b->system;
        members.Reserve(b->members.Count());
        for (const sslMEMBER& m : b->members) {
            // The copy shares the base's member object through the union pointer; the inherited
            // mark is what keeps the destructor from freeing it a second time.
            sslMEMBER copy = m;
            copy.inherited = 1;
            members.Push(copy);
            // Inherited stored variables count too, so this class's slots continue after the
            // base's: with 3 in the base, the first one added here gets slot 3.
            if (m.kind == MK_STORED_MEMBER)
                ++storedCount;
        }
        // The base's table is borrowed, without the owning flag; AddEvent replaces it by a private
        // copy before the first write.
        bitEvents = b->bitEvents;
    } else {
        bitEvents = new int[sslBIT_EVENT_COUNT];
        for (int i = 0; i < sslBIT_EVENT_COUNT; ++i)
            bitEvents[i] = -1;
        flags |= sslCLASS_OWNS_BIT_EVENTS;
    }
    g_liveClasses.fetch_add(1, std::memory_order_relaxed);
}

sslCLASS::~sslCLASS()
{
    for (sslMEMBER& m : members) {
        if (m.inherited)
            continue;
        switch (m.kind) {
        case MK_CB_FUNC: delete m.cbFunc; break;
        case MK_SSL_FUNC: delete m.func; break;
        case MK_EVENT: {
            // Only this class's records; the rest of the chain is a base's.
            sslEVENT_HANDLER* record = m.handler;
            // OverrideEvent puts newer records in front, so this class's own come first and the
            // walk can stop at the first one owned by another class.
            while (record && record->owner == this) {
                sslEVENT_HANDLER* next = record->next;
                delete record;
                record = next;
            }
            break;
        }
        default: delete m.var; break;
        }
        m.any = nullptr;
    }
    if (flags & sslCLASS_OWNS_BIT_EVENTS)
        delete[] bitEvents;
    bitEvents = nullptr;
    g_liveClasses.fetch_sub(1, std::memory_order_relaxed);
}

void sslCLASS::Finalize()
{
    if (flags & sslCLASS_FINALIZED)
        return;
    flags |= sslCLASS_FINALIZED | sslCLASS_LAYOUT_FIXED;
    names.ShrinkToFit();
    members.ShrinkToFit();
    globalEventNames.ShrinkToFit();
}

// --- lookup ---------------------------------------------------------------------------

int32_t sslCLASS::NameSlot(dsSTRID name) const
{
    // Needs at least one slot: with a count of 0 the mask would be all ones. With 8 slots it is 7,
    // which covers slots 0 to 7 only because the count is a power of two.
    const uint32_t mask = static_cast<uint32_t>(names.Count() - 1);
    // Fibonacci hashing of the id's address: its high bits mix every bit.
    const uint64_t key = reinterpret_cast<uintptr_t>(name.GetStr());
    uint32_t slot = static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    // Linear probing with wrap-around; it ends because EnterName leaves at least half of the slots
    // free. From slot 7 of 8 the next one tried is 0.
    while (names[slot].index >= 0 && names[slot].name != name)
        slot = (slot + 1) & mask;
    return static_cast<int32_t>(slot);
}

void sslCLASS::EnterName(dsSTRID name, int index)
{
    // Grows before the table would pass half full: the first name makes 8 slots, names 2 to 4 fit
    // (2 * 4 is not above 8), and the fifth makes 16.
    if (2 * (nameCount + 1) > names.Count()) {
        const dsVECTOR<sslNAME_ENTRY> old = std::move(names);
        names.Resize(old.Count() < 4 ? 8 : 2 * old.Count());
        for (const sslNAME_ENTRY& entry : old)
            if (entry.index >= 0)
                names[NameSlot(entry.name)] = entry;
    }
    sslNAME_ENTRY& slot = names[NameSlot(name)];
    if (slot.index < 0)
        ++nameCount;
    slot = sslNAME_ENTRY{name, index};
}

int sslCLASS::FindOwn(dsSTRID name) const
{
    if (names.IsEmpty())
        return -1;
    const sslNAME_ENTRY& slot = names[NameSlot(name)];
    return slot.index >= 0 ? slot.index : -1;
}

int sslCLASS::FindMember(dsSTRID name) const
{
    // An index found in a base is valid here as well, because the constructor copied the base's
    // entries in order from index 0; an overridden member keeps that index too.
    const sslCLASS* c = this;
    for (int depth = 0; c && depth < kMaxBaseDepth; ++depth, c = c->base.Get()) {
        const int index = c->FindOwn(name);
        if (index >= 0)
            return index;
    }
    return -1;
}

bool IsDerivedFrom(const sslCLASS* cls, const sslCLASS* base)
{
    for (int depth = 0; cls && depth < kMaxBaseDepth; ++depth, cls = cls->base.Get()) {
        if (cls == base)
            return true;
    }
    return false;
}

dsSTRID sslCLASS::GetMemberName(int index) const
{
    const sslMEMBER* m = GetMember(index);
    return m ? m->name : dsSTRID();
}

sslFUNC_DESC* sslCLASS::GetFuncDesc(int index) const
{
    const sslMEMBER* m = GetMember(index);
    if (!m || !m->any)
        return nullptr;
    switch (m->kind) {
    case MK_CB_FUNC: return m->cbFunc->Desc();
    case MK_SSL_FUNC: return m->func->desc;
    // Overriding records share the descriptor of the record below them, so the newest one answers
    // for the whole chain.
    case MK_EVENT: return m->handler->desc;
    default: return nullptr;
    }
}

bool sslCLASS::IsFunction(int index) const
{
    const sslMEMBER* m = GetMember(index);
    return m && (m->kind == MK_CB_FUNC || m->kind == MK_SSL_FUNC);
}

bool sslCLASS::IsSslFunction(int index) const
{
    const sslMEMBER* m = GetMember(index);
    return m && m->kind == MK_SSL_FUNC;
}

bool sslCLASS::IsEvent(int index) const
{
    const sslMEMBER* m = GetMember(index);
    return m && m->kind == MK_EVENT;
}

bool sslCLASS::IsOwnEvent(int index) const
{
    const sslMEMBER* m = GetMember(index);
    // Looks at the newest record only, so an event declared in a base counts as own once
    // OverrideEvent has run for it here.
    return m && m->kind == MK_EVENT && m->handler && m->handler->owner == this;
}

bool sslCLASS::IsVar(int index) const
{
    const sslMEMBER* m = GetMember(index);
    return m && (m->kind == MK_CB_PROPERTY || m->kind == MK_STORED_MEMBER);
}

bool sslCLASS::IsConst(int index) const
{
    const sslMEMBER* m = GetMember(index);
    return m && (m->kind == MK_CONST || m->kind == MK_REDEFINABLE_CONST);
}

bool sslCLASS::IsRedefinableConst(int index) const
{
    const sslMEMBER* m = GetMember(index);
    return m && m->kind == MK_REDEFINABLE_CONST;
}

sslRESULT sslCLASS::GetConstByIndex(int index, dsDATA& out) const
{
    sslRESULT r;
    const sslMEMBER* m = GetMember(index);
    if (!m)
        return r.SetCode(sslST_RUN_ERROR, "index %i is not in range", index);
    if (m->kind != MK_CONST && m->kind != MK_REDEFINABLE_CONST)
        return r.SetCode(sslST_RUN_ERROR, "element '%s' is not a const", m->name.GetStr());
    out = static_cast<const sslCONST*>(m->var)->value;
    return r;
}

int sslCLASS::GetBitEvent(int bit) const
{
    return bit >= 0 && bit < sslBIT_EVENT_COUNT && bitEvents ? bitEvents[bit] : -1;
}

// --- adding members -----------------------------------------------------------------

int sslCLASS::AppendMember(dsSTRID name, uint8_t kind, void* object)
{
    sslMEMBER entry;
    entry.name = name;
    entry.kind = kind;
    entry.inherited = 0;
    entry.any = object;
    const int index = members.Push(entry);
    EnterName(name, index);
    return index;
}

sslRESULT sslCLASS::CanAddFunction(dsSTRID name) const
{
    sslRESULT r;
    if (flags & sslCLASS_FINALIZED)
        return r.SetCode(sslST_REFUSED, "class is finalized, can't add ssl-func '%s'", name.GetStr());
    // The search covers the bases, so a derived class can't hide a base's function by adding one
    // of the same name; it has to go through OverrideFunction.
    if (FindMember(name) >= 0)
        return r.SetCode(sslST_NAME, nullptr);
    return r;
}

sslRESULT sslCLASS::AddNativeFunc(dsSTRID name, sslCB_FUNC_MEMBER callback, sslCB_FUNC** out)
{
    const sslRESULT r = CanAddFunction(name);
    if (!r.IsOk())
        return r;
    sslCB_FUNC* function = new sslCB_FUNC(this, 0);
    function->memberCallback = callback;
    AppendNativeFuncEntry(name, function);
    if (out)
        *out = function;
    return r;
}

sslRESULT sslCLASS::AddNativeFuncStatic(dsSTRID name, sslCB_FUNC_EX callback, sslCB_FUNC** out)
{
    const sslRESULT r = CanAddFunction(name);
    if (!r.IsOk())
        return r;
    sslCB_FUNC* function = new sslCB_FUNC(this, sslFUNC_STATIC);
    function->staticCallback = callback;
    AppendNativeFuncEntry(name, function);
    if (out)
        *out = function;
    return r;
}

void sslCLASS::AppendNativeFuncEntry(dsSTRID name, sslCB_FUNC* function) { AppendMember(name, MK_CB_FUNC, function); }

sslRESULT sslCLASS::AddSslFunc(dsSTRID name, sslFUNC** out)
{
    sslRESULT r;
    if (flags & sslCLASS_FINALIZED)
        return r.SetCode(sslST_REFUSED, "class is finalized, can't add ssl-func '%s'", name.GetStr());
    if (FindMember(name) >= 0)
        return r.SetCode(sslST_NAME, "can't create ssl-func '%s' name already in use", name.GetStr());
    sslFUNC* function = new sslFUNC();
    function->owner = this;
    AppendMember(name, MK_SSL_FUNC, function);
    if (out)
        *out = function;
    return r;
}

sslRESULT sslCLASS::OverrideFunction(int index, sslFUNC** out)
{
    sslRESULT r;
    sslMEMBER* m = index >= 0 && index < members.Count() ? &members[index] : nullptr;
    if (!m || (m->kind != MK_CB_FUNC && m->kind != MK_SSL_FUNC))
        return r.SetCode(sslST_REFUSED, "can't overide %s' - it's not a function", m ? m->name.GetStr() : "");
    if (flags & sslCLASS_FINALIZED)
        return r.SetCode(sslST_REFUSED, "class is finalized, can't add ssl-func");
    sslFUNC* function = new sslFUNC();
    function->owner = this;
    // Taken from the old record while it still exists, and shared without ownership; the owning
    // flag is moved below if an own record held it.
    function->SetDesc(GetFuncDesc(index), false);
    // An own entry (a function of this class overridden again) is replaced
    // and freed; an inherited one belongs to the base.
    if (!m->inherited) {
        if (m->kind == MK_CB_FUNC) {
            // The shared descriptor must outlive the native record.
            if (m->cbFunc->flags & sslFUNC_OWNS_DESC) {
                m->cbFunc->flags &= ~sslFUNC_OWNS_DESC;
                function->flags |= sslFUNC_OWNS_DESC;
            }
            delete m->cbFunc;
        } else {
            if (m->func->OwnsDesc()) {
                m->func->flags &= ~sslFUNC_OWNS_DESC;
                function->flags |= sslFUNC_OWNS_DESC;
            }
            delete m->func;
        }
    }
    m->kind = MK_SSL_FUNC;
    m->inherited = 0;
    m->func = function;
    // Call sites that resolved the old record hold the old serial; a new one makes them look
    // again.
    Renew();
    if (out)
        *out = function;
    return r;
}

sslRESULT sslCLASS::OverrideEvent(int index, sslEVENT_HANDLER** out)
{
    sslRESULT r;
    sslMEMBER* m = index >= 0 && index < members.Count() ? &members[index] : nullptr;
    if (!m || m->kind != MK_EVENT)
        return r.SetCode(sslST_REFUSED, "can't overide '%s' - it's not an event", m ? m->name.GetStr() : "");
    if (flags & sslCLASS_FINALIZED)
        return r.SetCode(sslST_REFUSED, "class is finalized, can't add ssl-func");
    sslEVENT_HANDLER* handler = new sslEVENT_HANDLER();
    handler->owner = this;
    handler->SetDesc(m->handler ? m->handler->desc : nullptr, false);
    // The earlier chain stays linked behind the new record, including records owned by a base; the
    // head is changed only in this class's entry.
    handler->next = m->handler;
    m->handler = handler;
    m->inherited = 0;
    Renew();
    if (out)
        *out = handler;
    return r;
}

sslRESULT sslCLASS::AddEvent(dsSTRID name, uint32_t bitMask, sslFUNC_DESC* descriptor, sslEVENT_HANDLER** out)
{
    sslRESULT r;
    if (flags & sslCLASS_FINALIZED) {
        delete descriptor;
        return r.SetCode(sslST_REFUSED, "class is finalized, can't add ssl-func '%s'", name.GetStr());
    }
    if (FindMember(name) >= 0) {
        delete descriptor;
        return r.SetCode(sslST_NAME, nullptr);
    }
    int bit = -1;
    if (bitMask != 0) {
        // Just the lowest bit is bound: a mask of 0x6 takes bit 1, and bit 2 stays as it was.
        bit = LowestBit(bitMask);
        // The table includes the base's bindings, so a bit that a base event holds counts as taken
        // here too.
        if (bitEvents[bit] != -1) {
            delete descriptor;
            return r.SetCode(sslST_DUPLICATE, "can't register bit-event '%s': bit %i already in use", name.GetStr(),
                             bit);
        }
        if (!(flags & sslCLASS_OWNS_BIT_EVENTS)) {
            // Copy before write: the borrowed table is a base's, and the copy starts with its
            // bindings. The old pointer is not freed, since this class doesn't own it.
            int* own = new int[sslBIT_EVENT_COUNT];
            std::memcpy(own, bitEvents, sizeof(int) * sslBIT_EVENT_COUNT);
            bitEvents = own;
            flags |= sslCLASS_OWNS_BIT_EVENTS;
        }
    }
    sslEVENT_HANDLER* record = new sslEVENT_HANDLER();
    record->owner = this;
    record->SetDesc(descriptor ? descriptor : new sslFUNC_DESC(name), true);
    const int index = AppendMember(name, MK_EVENT, record);
    if (bit >= 0)
        bitEvents[bit] = index;
    if (out)
        *out = record;
    return r;
}

sslRESULT sslCLASS::AddCbProperty(dsSTRID name, const dsDATA_TYPE* type, sslCB_PROP_MEMBER accessor)
{
    sslRESULT r;
    // Tests only the finalised flag, so a native-backed property can still be added after the
    // layout is fixed: it takes no stored slot.
    if (flags & sslCLASS_FINALIZED)
        return r.SetCode(sslST_REFUSED, "class is finalized, can't add ssl-func '%s'", name.GetStr());
    if (FindMember(name) >= 0)
        return r.SetCode(sslST_NAME, "can't create cb-property '%s' name already in use", name.GetStr());
    AppendMember(name, MK_CB_PROPERTY, new sslCB_PROPERTY(type, accessor, this));
    return r;
}

sslRESULT sslCLASS::AddCbPropertyStatic(dsSTRID name, const dsDATA_TYPE* type, sslCB_PROP_EX accessor)
{
    sslRESULT r;
    if (flags & sslCLASS_FINALIZED)
        return r.SetCode(sslST_REFUSED, "class is finalized, can't add ssl-func '%s'", name.GetStr());
    if (FindMember(name) >= 0)
        return r.SetCode(sslST_NAME, "can't create cb-property '%s' name already in use", name.GetStr());
    AppendMember(name, MK_CB_PROPERTY, new sslCB_PROPERTY(type, accessor, this));
    return r;
}

sslRESULT sslCLASS::CheckNewVar(dsSTRID name, const char* inUseFormat) const
{
    sslRESULT r;
    // Stricter than CanAddFunction: a fixed layout refuses as well. inUseFormat must hold a single
    // %s, filled with the name.
    if (flags & (sslCLASS_LAYOUT_FIXED | sslCLASS_FINALIZED))
        return r.SetCode(sslST_REFUSED, "class is finalized, can't add ssl-func '%s'", name.GetStr());
    if (FindMember(name) >= 0)
        return r.SetCode(sslST_NAME, inUseFormat, name.GetStr());
    return r;
}

sslRESULT sslCLASS::AddStoredMember(dsSTRID name, const dsDATA_TYPE* type, const dsDATA& defaultValue)
{
    const sslRESULT r = CheckNewVar(name, "can't create cb-property '%s' name already in use");
    if (!r.IsOk())
        return r;
    AppendMember(name, MK_STORED_MEMBER, new sslSTORED_MEMBER(type, defaultValue, storedCount, this));
    ++storedCount;
    return r;
}

sslRESULT sslCLASS::AddConst(dsSTRID name, const dsDATA& value)
{
    const sslRESULT r = CheckNewVar(name, "can't create const '%s' name already in use");
    if (!r.IsOk())
        return r;
    AppendMember(name, MK_CONST, new sslCONST(value, this));
    return r;
}

sslRESULT sslCLASS::SetRedefinableConst(dsSTRID name, const dsDATA& value)
{
    sslRESULT r;
    if (flags & (sslCLASS_LAYOUT_FIXED | sslCLASS_FINALIZED))
        return r.SetCode(sslST_REFUSED, "class is finalized, can't add ssl-func '%s'", name.GetStr());
    const int index = FindMember(name);
    if (index < 0) {
        AppendMember(name, MK_REDEFINABLE_CONST, new sslCONST(value, this));
        return r;
    }
    // The name may have been found in a base, yet the entry changed is this class's copy at the
    // same index; the base keeps its value.
    sslMEMBER& m = members[index];
    // Only a const may be redefined: another kind must not end up pointing
    // at a const object.
    if (m.kind != MK_CONST && m.kind != MK_REDEFINABLE_CONST)
        return r.SetCode(sslST_REFUSED, "can't redefine '%s': it's not a const", name.GetStr());
    // An inherited const is the base's to free, so old is null for it and the delete below does
    // nothing.
    sslBASE_VAR* old = m.inherited ? nullptr : m.var;
    // Built before the old const is deleted, so a value that refers into the old const can still
    // be read.
    m.var = new sslCONST(value, this);
    m.inherited = 0;
    delete old;
    Renew();
    return r;
}

void sslCLASS::Renew() { serial = NextSerial(); }

void sslCLASS::AddGlobalEventName()
{
    // Takes whichever member is last, so it has to be called right after the append of the event;
    // on an empty table nothing happens.
    if (members.Count() > 0)
        globalEventNames.Push(members[members.Count() - 1].name);
}

// --- bit events -----------------------------------------------------------------------

sslRESULT sslCLASS::RaiseBitEvents(sslOBJECT* object, uint32_t mask) const
{
    sslRESULT r;
    // The indices come from this class's table, so the object should be of this class or one
    // derived from it, where they mean the same members. For mask 0x5, bits 0 and 2 are raised in
    // that order.
    for (int bit = 0; bit < sslBIT_EVENT_COUNT && mask != 0; ++bit) {
        if (!(mask & (1u << bit)))
            continue;
        const int index = bitEvents ? bitEvents[bit] : -1;
        // A set bit with no event bound is passed over without an error.
        if (index == -1)
            continue;
        r = object->RaiseEventByIndex(index, 0, nullptr);
        if (!r.IsOk())
            return r;
    }
    return r;
}
