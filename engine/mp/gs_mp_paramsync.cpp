/*
 * Packs script parameter lists and value vectors into a bit stream for the network and rebuilds
 * them on arrival. Outgoing data is copied with script objects turned into stubs, prepared, then
 * written value by value through the handler registered for each type index; incoming data takes
 * the same steps in reverse. A list whose names and types match an entry of the signature table
 * travels as that entry's index and bare values, so both ends need the same table in the same
 * order. The singleton holds handlers, table, nesting depth and drop count, and container handlers
 * call back into it for nested data.
 */
#include "engine/mp/gs_mp_paramsync.h"

#include <cstdio>
#include <mutex>

#include "engine/ds/ds_raw_data.h"
#include "engine/ds/ds_value_stream.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fio_system.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_typed_value.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// The source name is the second half of each packer key. The file name serves for reading the
// signature table and as the name given to the parser.
constexpr const char* kParamSyncSource = "gs_mp_paramsync";
constexpr const char* kParamSyncFile = "mp_paramsync.ps";
// The fewest bits an explicit entry or a vector element takes: its type.
constexpr uint32_t kParamSyncEntryBits = 16;

// Keys under which the packer registry is asked for each field. Reader and writer must use the
// same key for the same field, since the registry picks the packer from it. The typeId key belongs
// to PackTypedValue and UnpackTypedValue; lists and vectors write their type indices with
// ParamSyncWrite16 instead.
struct PARAM_SYNC_KEYS {
    dsSTRID mode = mp::PackerKey("paramSyncMode", kParamSyncSource);
    dsSTRID length = mp::PackerKey("paramSyncLength", kParamSyncSource);
    dsSTRID listId = mp::PackerKey("paramSyncListId", kParamSyncSource);
    dsSTRID typeId = mp::PackerKey("dataPackContainerTypeId", kParamSyncSource);
    dsSTRID name = mp::PackerKey("paramSyncName", kParamSyncSource);
    dsSTRID value = mp::PackerKey("paramSyncValue", kParamSyncSource);
};

const PARAM_SYNC_KEYS& ParamSyncKeys()
{
    // Built on the first call, so the PackerKey calls are not part of this file's static
    // initialisation. The language makes that first call thread-safe.
    static const PARAM_SYNC_KEYS keys;
    return keys;
}

// A value with no type gives -1. FindHandler has nothing for -1, so the packers refuse such a
// value before they write.
int32_t ParamSyncTypeIndex(const dsDATA& value) { return value.GetType() ? value.GetType()->GetTypeIndex() : -1; }

// Swaps the two bytes when the stream asks for it: 0x1234 becomes (0x34 << 8) | 0x12 = 0x3412.
// ParamSyncRead16 applies the same swap, which undoes it, so the two must change together.
void ParamSyncWrite16(ds::BIT_STREAM& stream, uint32_t value)
{
    // Cuts to 16 bits first, as the swap's right shift would otherwise bring higher bits down into
    // the result.
    value &= 0xFFFFu;
    if (stream.GetByteSwap())
        value = ((value & 0xFFu) << 8) | (value >> 8);
    stream.Write(value, 16);
}

bool ParamSyncRead16(ds::BIT_STREAM& stream, uint32_t& value)
{
    // On a failed read the function returns before the swap, so value must not be used unless the
    // result is true.
    if (!stream.Read(value, 16))
        return false;
    if (stream.GetByteSwap())
        value = ((value & 0xFFu) << 8) | (value >> 8);
    return true;
}

// Lets a reader check a count from the wire before it loops or allocates. With 10 bytes of
// capacity and 30 bits consumed, 80 - 30 = 50 bits are left: three entries of at least 16 bits
// (48) pass, four (64) are refused. A position past the end gives 0 rather than a wrapped
// difference.
uint32_t ParamSyncBitsLeft(const ds::BIT_STREAM& stream)
{
    // Widened to 64 bits before the multiplication, so a large capacity in bytes does not overflow
    // when turned into bits.
    const uint64_t total = uint64_t(stream.GetCapacity()) * 8;
    return total > stream.GetBitPos() ? uint32_t(total - stream.GetBitPos()) : 0;
}

// Holds one nesting level; Entered is false past the limit.
class PARAM_SYNC_DEPTH {
public:
    // Counts up even when the limit is passed, because the destructor counts down in every case.
    // Callers must therefore test Entered and leave, never skip the guard. Packing and unpacking,
    // lists and vectors all share the one counter, so a vector inside a list is level 2.
    explicit PARAM_SYNC_DEPTH(mpPARAM_SYNC& sync) : m_depth(sync.Depth()) { ++m_depth; }
    ~PARAM_SYNC_DEPTH() { --m_depth; }
    PARAM_SYNC_DEPTH(const PARAM_SYNC_DEPTH&) = delete;
    PARAM_SYNC_DEPTH& operator=(const PARAM_SYNC_DEPTH&) = delete;
    bool Entered() const { return m_depth <= kParamSyncMaxDepth; }

private:
    int32_t& m_depth;
};

// --- handlers of the data system's types -----------------------------------------------------

// A scalar or text through its type's default packer.
class PARAM_DEFAULT_HANDLER final : public mpPARAM_HANDLER {
public:
    // Keeps a reference to the type, which must outlive the handler; the instances made here refer
    // to types obtained from dsGetTypeByIndex.
    explicit PARAM_DEFAULT_HANDLER(const dsDATA_TYPE& type) : m_type(type) {}
    bool Pack(int32_t, ds::BIT_STREAM& stream, const dsDATA& value) override
    {
        // A handler is found by type index but writes for one exact type object; on a mismatch it
        // refuses with nothing written.
        if (value.GetType() != &m_type)
            return false;
        mp::PACKER_REGISTRY::PackData(ParamSyncKeys().value, stream, value);
        return !stream.IsOverflow();
    }
    bool Unpack(int32_t, ds::BIT_STREAM& stream, dsDATA& out) override
    {
        // Gives out its type before reading, since the wire carries the type index, or the
        // signature implies it, outside the handler's own bits.
        out.Reset(&m_type);
        return mp::PACKER_REGISTRY::UnpackData(ParamSyncKeys().value, stream, out) && !stream.IsOverflow();
    }

private:
    const dsDATA_TYPE& m_type;
};

// The null value: nothing on the wire.
class PARAM_NULL_HANDLER final : public mpPARAM_HANDLER {
public:
    // Accepts any value and consumes no bits; in an explicit list the entry still costs its 16-bit
    // type and its name.
    bool Pack(int32_t, ds::BIT_STREAM&, const dsDATA&) override { return true; }
    bool Unpack(int32_t, ds::BIT_STREAM&, dsDATA& out) override
    {
        out.Reset(dsGetTypeByIndex(dsTYPE_INDEX_NULL));
        return true;
    }
};

// The shared list form. The nested list goes back through the singleton, so its level adds to the
// same depth counter and its values go through the same handlers.
class PARAM_LIST_HANDLER final : public mpPARAM_HANDLER {
public:
    bool Pack(int32_t context, ds::BIT_STREAM& stream, const dsDATA& value) override
    {
        // A null reference is written as an empty list, so the receiver gets a list with no
        // entries and not a null one.
        const dsVECTOR_PARAM_LIST::REF list = dsDataToParams(value);
        static const dsVECTOR_PARAM_LIST kEmpty;
        return mpPARAM_SYNC::Instance().PackParamList(context, list.Get() ? *list.Get() : kEmpty, stream);
    }
    bool Unpack(int32_t context, ds::BIT_STREAM& stream, dsDATA& out) override
    {
        // Filled aside and assigned only on success, so out keeps its value when the nested list
        // cannot be read.
        dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
        if (!mpPARAM_SYNC::Instance().UnpackParamList(context, *list, stream))
            return false;
        out.AssignTyped(&dsGetRefParamListType(), &list);
        return true;
    }
    // Hands the list itself on, not a copy, so the handlers of its values change those values in
    // place. A null list is passed over.
    void PrepareOutgoing(dsDATA& value) override
    {
        if (dsVECTOR_PARAM_LIST::REF list = dsDataToParams(value); list.Get())
            mpPARAM_SYNC::Instance().PrepareOutgoingList(*list);
    }
    void FinishIncoming(dsDATA& value) override
    {
        if (dsVECTOR_PARAM_LIST::REF list = dsDataToParams(value); list.Get())
            mpPARAM_SYNC::Instance().FinishIncomingList(*list);
    }
};

// "ParamList", the owned form: the same wire form as the shared one.
class PARAM_OWNED_LIST_HANDLER final : public mpPARAM_HANDLER {
public:
    bool Pack(int32_t context, ds::BIT_STREAM& stream, const dsDATA& value) override
    {
        // The type is tested before the cast, because GetConstData returns untyped storage. A
        // value of another type is written as an empty list.
        const auto* list = value.GetType() == &dsGetParamListType()
                               ? static_cast<const dsVECTOR_PARAM_LIST*>(value.GetConstData())
                               : nullptr;
        static const dsVECTOR_PARAM_LIST kEmpty;
        return mpPARAM_SYNC::Instance().PackParamList(context, list ? *list : kEmpty, stream);
    }
    bool Unpack(int32_t context, ds::BIT_STREAM& stream, dsDATA& out) override
    {
        dsVECTOR_PARAM_LIST list;
        if (!mpPARAM_SYNC::Instance().UnpackParamList(context, list, stream))
            return false;
        out.AssignTyped(&dsGetParamListType(), &list);
        return true;
    }
};

// The vector counterpart of the list handler, with the same treatment of null (sent as empty), the
// same shared depth counter and the same in-place preparation.
class PARAM_VECTOR_HANDLER final : public mpPARAM_HANDLER {
public:
    bool Pack(int32_t context, ds::BIT_STREAM& stream, const dsDATA& value) override
    {
        const dsREF_VECTOR::REF vector = dsDataToRefVector(value);
        static const dsREF_VECTOR kEmpty;
        return mpPARAM_SYNC::Instance().PackValueVector(context, vector.Get() ? *vector.Get() : kEmpty, stream);
    }
    bool Unpack(int32_t context, ds::BIT_STREAM& stream, dsDATA& out) override
    {
        dsREF_VECTOR::REF vector = dsREF_VECTOR::REF::Create();
        if (!mpPARAM_SYNC::Instance().UnpackValueVector(context, *vector, stream))
            return false;
        out = dsMakeRefVectorData(vector);
        return true;
    }
    void PrepareOutgoing(dsDATA& value) override
    {
        if (dsREF_VECTOR::REF vector = dsDataToRefVector(value); vector.Get())
            mpPARAM_SYNC::Instance().PrepareOutgoingVector(*vector);
    }
    void FinishIncoming(dsDATA& value) override
    {
        if (dsREF_VECTOR::REF vector = dsDataToRefVector(value); vector.Get())
            mpPARAM_SYNC::Instance().FinishIncomingVector(*vector);
    }
};

// A type with a typed-value file form (bit sets, raw data): that form's
// bytes behind a 16-bit count.
class PARAM_FILE_FORM_HANDLER final : public mpPARAM_HANDLER {
public:
    explicit PARAM_FILE_FORM_HANDLER(const dsDATA_TYPE& type) : m_type(type) {}
    bool Pack(int32_t, ds::BIT_STREAM& stream, const dsDATA& value) override
    {
        // The value is serialised to memory first because its length has to precede it on the
        // wire. A type mismatch, a failed write or a form above 65535 bytes returns false before
        // the stream is touched.
        fioFILE_MEM file;
        if (value.GetType() != &m_type || !file.OpenWrite(256, fioFLAG_WRITE) ||
            !dsWriteTypedValue(&file, value, false) || file.GetSize() > 0xFFFF)
            return false;
        const int32_t size = file.GetSize();
        stream.Write(uint32_t(size), 16);
        stream.WriteBits(file.GetBuffer(), uint32_t(size) * 8);
        return !stream.IsOverflow();
    }
    bool Unpack(int32_t, ds::BIT_STREAM& stream, dsDATA& out) override
    {
        uint32_t size = 0;
        // The length is compared with the bits that are left before the buffer is allocated, so a
        // false length cannot cause a large allocation. 65535 * 8 fits easily in 32 bits.
        if (!stream.Read(size, 16) || size * 8 > ParamSyncBitsLeft(stream))
            return false;
        // At least one byte, so that data() gives a usable pointer for a length of 0. The buffer
        // is declared before the file that reads from it and so outlives it.
        std::vector<uint8_t> bytes(size ? size : 1);
        if (size && !stream.ReadBits(bytes.data(), size * 8))
            return false;
        fioFILE_MEM file;
        if (!file.OpenBuffer(bytes.data(), int32_t(size), fioFLAG_READ))
            return false;
        dsDATA read;
        read.Reset(&m_type);
        // The form must use up exactly the announced bytes: a length of 12 with a value that ends
        // after 10 is refused, as the two ends would then disagree about the form.
        if (!dsReadTypedValue(&file, read, m_type.GetTypeIndex()) || file.GetPosition() != int32_t(size))
            return false;
        out = read;
        return true;
    }

private:
    const dsDATA_TYPE& m_type;
};

// A script object: its synchronised entity's network id (the null id for
// anything else); the receiver's live object of that id, else empty.
class PARAM_OBJECT_HANDLER final : public mpPARAM_HANDLER {
public:
    bool Pack(int32_t, ds::BIT_STREAM& stream, const dsDATA& value) override
    {
        const mpPARAM_ENTITY_HOOKS& hooks = mpPARAM_SYNC::Instance().GetEntityHooks();
        // Without the hook each object is written as the null id, so the list still goes out and
        // the receiver finds no object for that entry.
        mpWriteEntityId(stream, hooks.netIdOf ? hooks.netIdOf(value) : mpENTITY_ID_NONE);
        return !stream.IsOverflow();
    }
    bool Unpack(int32_t, ds::BIT_STREAM& stream, dsDATA& out) override
    {
        int32_t id = mpENTITY_ID_NONE;
        // Only an unreadable id is a failure. An id that is null or that objectOf cannot resolve
        // still returns true and leaves out as it came in, which is an empty dsDATA from the
        // unpack loops here. One missing entity thus does not cost the whole list.
        if (!mpReadEntityId(stream, id))
            return false;
        const mpPARAM_ENTITY_HOOKS& hooks = mpPARAM_SYNC::Instance().GetEntityHooks();
        dsDATA object;
        if (id != mpENTITY_ID_NONE && hooks.objectOf && hooks.objectOf(id, object))
            out = object;
        return true;
    }
};

// A stub: its id as 32 raw bits.
class PARAM_STUB_HANDLER final : public mpPARAM_HANDLER {
public:
    bool Pack(int32_t, ds::BIT_STREAM& stream, const dsDATA& value) override
    {
        // Stays -1 when the value is not a stub, as mpObjectStubId then leaves it alone.
        int32_t id = -1;
        mpObjectStubId(value, id);
        // Goes through uint32_t so that -1 travels as 0xFFFFFFFF and comes back as -1 in Unpack.
        // Both directions swap under the same stream flag.
        uint32_t word = uint32_t(id);
        if (stream.GetByteSwap())
            word = __builtin_bswap32(word);
        stream.Write(word, 32);
        return !stream.IsOverflow();
    }
    bool Unpack(int32_t, ds::BIT_STREAM& stream, dsDATA& out) override
    {
        uint32_t word = 0;
        if (!stream.Read(word, 32))
            return false;
        if (stream.GetByteSwap())
            word = __builtin_bswap32(word);
        out = mpMakeObjectStub(int32_t(word));
        return true;
    }
};

// A record in its own bit form.
class PARAM_RECORD_HANDLER final : public mpPARAM_HANDLER {
public:
    // Handler for one record type; others obtain it through mpMakeRecordParamHandler and pass it
    // to RegisterHandler under the type's index.
    explicit PARAM_RECORD_HANDLER(const dsDATA_TYPE& type) : m_type(type) {}
    bool Pack(int32_t, ds::BIT_STREAM& stream, const dsDATA& value) override
    {
        if (value.GetType() != &m_type)
            return false;
        m_type.WriteBits(value.Word(), &stream, nullptr);
        return !stream.IsOverflow();
    }
    bool Unpack(int32_t, ds::BIT_STREAM& stream, dsDATA& out) override
    {
        // A record reports a form it could not read by counting it.
        const uint64_t failures = mpRecordReadFailures();
        // ReadBits returns no result that is used here, so success is judged by two signs: the
        // stream has not overflowed and the failure counter has not moved since it was sampled.
        // The counter must be sampled before the read. The record is read aside, so a bad one
        // never reaches out.
        dsDATA read;
        read.Reset(&m_type);
        m_type.ReadBits(&stream, read.Word(), nullptr);
        if (stream.IsOverflow() || mpRecordReadFailures() != failures)
            return false;
        out = read;
        return true;
    }

private:
    const dsDATA_TYPE& m_type;
};

// --- signatures --------------------------------------------------------------------------------

bool ParamSyncSlotMatches(const mpPARAM_SLOT& slot, const dsPARAM& entry)
{
    // Name and type must both agree, as neither is sent when a signature is used.
    return slot.name == entry.name && slot.typeIndex == ParamSyncTypeIndex(entry.value);
}

// Turns the parsed table into signatures. A signature's position in the result is the id sent on
// the wire, so inserting or reordering sections in the file changes the ids of those that follow.
std::vector<mpPARAM_SIGNATURE> ParamSyncTableFromSection(const psSECTION& root)
{
    std::vector<mpPARAM_SIGNATURE> table;
    for (int i = 0; i < root.Count(); ++i) {
        psSECTION signatureSection;
        // Entries that are not sections are passed over and take no id: section, number, section
        // gives ids 0 and 1.
        if (!psDataToSection(root.GetValueAt(i), signatureSection))
            continue;
        mpPARAM_SIGNATURE& signature = table.emplace_back();
        for (int j = 0; j < signatureSection.Count(); ++j) {
            psSECTION slotSection;
            // Skips plain values inside a signature, such as the "numcalls" number that
            // SignaturesText writes ahead of the slots. Counting it as a slot would make the
            // signature match no list of the right length.
            if (!psDataToSection(signatureSection.GetValueAt(j), slotSection))
                continue;
            dsSTRING name = slotSection.GetStringDef("name", dsSTRING());
            // Names are cut to 127 characters before they are hashed to an id, so a longer name in
            // the file matches only a parameter whose name is the cut form.
            if (name.Length() > 127)
                name = dsSTRING(name.CStr(), 127);
            // A slot without a type gets -1, for which no handler exists; UnpackParamList then
            // fails on that signature.
            signature.slots.push_back(mpPARAM_SLOT{dsSTRID(name.CStr()), slotSection.GetIntDef("type", -1)});
        }
    }
    return table;
}

}   // namespace

mpPARAM_HANDLER_REF mpMakeRecordParamHandler(const dsDATA_TYPE& type)
{
    return std::make_shared<PARAM_RECORD_HANDLER>(type);
}

// --- the stub type -------------------------------------------------------------------------------

template class ds_data::dsDATA_TYPE_IMPL<mpOBJECT_STUB_REF>;

const dsDATA_TYPE& mpGetObjectStubType()
{
    static std::once_flag once;
    // Registers the type once, before the first use of its instance, whichever thread comes first.
    // Code must take the type from this function rather than from Instance directly, or it may
    // find it unregistered.
    std::call_once(once, [] { ds_data::dsDATA_TYPE_IMPL<mpOBJECT_STUB_REF>::Register(); });
    return ds_data::dsDATA_TYPE_IMPL<mpOBJECT_STUB_REF>::Instance();
}

dsDATA mpMakeObjectStub(int32_t netId)
{
    mpOBJECT_STUB_REF handle = mpOBJECT_STUB_REF::Create();
    handle->netId = netId;
    dsDATA value;
    value.AssignTyped(&mpGetObjectStubType(), &handle);
    return value;
}

bool mpObjectStubId(const dsDATA& value, int32_t& netId)
{
    // The result tells whether the value is a stub at all, not whether its id is usable: a stub
    // with a null handle returns true with -1. For any other type netId is left unchanged, so
    // callers set it beforehand.
    if (value.GetType() != &mpGetObjectStubType())
        return false;
    const auto* handle = static_cast<const mpOBJECT_STUB_REF*>(value.GetConstData());
    netId = handle && handle->Get() ? handle->Get()->netId : -1;
    return true;
}

// --- the registry ------------------------------------------------------------------------------

mpPARAM_SYNC& mpPARAM_SYNC::Instance()
{
    // Made on first use and never deleted, so it stays valid for code that runs during shutdown.
    // Handlers and signatures are in place before anyone sees it. The two setup calls must not
    // call Instance themselves, as re-entering the initialisation of a static is undefined.
    static mpPARAM_SYNC* sync = [] {
        auto* made = new mpPARAM_SYNC();
        made->RegisterBasicHandlers();
        made->LoadSignatures();
        return made;
    }();
    return *sync;
}

// A later registration for the same index replaces the earlier one. An index outside 0 to
// dsTYPE_INDEX_COUNT - 1 is ignored without a message, and the type then counts as having no
// network form.
void mpPARAM_SYNC::RegisterHandler(mpPARAM_HANDLER_REF handler, int32_t typeIndex)
{
    if (typeIndex < 0 || typeIndex >= dsTYPE_INDEX_COUNT)
        return;
    // Grows only as far as needed; the gaps hold empty references, which FindHandler returns like
    // an index out of range. Registering index 5 first makes six slots, 0-4 empty.
    if (m_handlers.size() <= size_t(typeIndex))
        m_handlers.resize(size_t(typeIndex) + 1);
    m_handlers[size_t(typeIndex)] = std::move(handler);
}

// Takes any integer, including a type index straight from the wire, and returns an empty reference
// when nothing is registered. Callers test the result instead of checking the range themselves.
mpPARAM_HANDLER_REF mpPARAM_SYNC::FindHandler(int32_t typeIndex) const
{
    return typeIndex >= 0 && size_t(typeIndex) < m_handlers.size() ? m_handlers[size_t(typeIndex)]
                                                                   : mpPARAM_HANDLER_REF();
}

// Types not listed here need a handler from elsewhere through RegisterHandler, or a list that
// holds them is refused.
void mpPARAM_SYNC::RegisterBasicHandlers()
{
    static const int kDefaultPacked[] = {
        dsTYPE_INDEX_BOOL, dsTYPE_INDEX_INT,   dsTYPE_INDEX_DWORD, dsTYPE_INDEX_FLOAT, dsTYPE_INDEX_DOUBLE,
        dsTYPE_INDEX_BYTE, dsTYPE_INDEX_SHORT, dsTYPE_INDEX_WORD,  dsTYPE_INDEX_STRID, dsTYPE_INDEX_STRING};
    for (int index : kDefaultPacked)
        if (const dsDATA_TYPE* type = dsGetTypeByIndex(index))
            RegisterHandler(std::make_shared<PARAM_DEFAULT_HANDLER>(*type), index);
    RegisterHandler(std::make_shared<PARAM_NULL_HANDLER>(), dsTYPE_INDEX_NULL);
    RegisterHandler(std::make_shared<PARAM_LIST_HANDLER>(), dsTYPE_INDEX_REF_PARAM_LIST);
    RegisterHandler(std::make_shared<PARAM_OWNED_LIST_HANDLER>(), dsTYPE_INDEX_PARAM_LIST);
    RegisterHandler(std::make_shared<PARAM_VECTOR_HANDLER>(), dsTYPE_INDEX_REF_VECTOR);
    for (int index : {int(dsTYPE_INDEX_REF_BIT_SET), int(dsTYPE_INDEX_REF_RAW_DATA)})
        if (const dsDATA_TYPE* type = dsGetTypeByIndex(index))
            RegisterHandler(std::make_shared<PARAM_FILE_FORM_HANDLER>(*type), index);
    RegisterHandler(std::make_shared<PARAM_OBJECT_HANDLER>(), dsGetSslObjectType().GetTypeIndex());
    // Asking for the stub type also registers it, so its index is valid at this point.
    RegisterHandler(std::make_shared<PARAM_STUB_HANDLER>(), mpGetObjectStubType().GetTypeIndex());
}

// Reads the table through the loader's include preprocessor and keeps the expanded text in
// m_signatureText. The old table is dropped first, so without a loader, or when the file cannot be
// read or expanded, it ends up empty and lists go out in the explicit form with types and names.
void mpPARAM_SYNC::LoadSignatures()
{
    m_signatures.clear();
    m_signatureText = dsSTRING();
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return;
    INCLUDE_PREPROCESSOR* preprocessor = loader->GetIncludePreprocessor();
    dsSTRING raw;
    dsSTRING expanded;
    psLINE_MAP lines;
    if (!preprocessor || !preprocessor->ReadFile(kParamSyncFile, raw) ||
        !preprocessor->Process(raw, expanded, lines, kParamSyncFile))
        return;
    m_signatureText = expanded;
    const psSECTION root = loader->ParseText(expanded, "mp_paramsync", nullptr, kParamSyncFile);
    m_signatures = ParamSyncTableFromSection(root);
}

// Replaces the table from text already in memory, without the preprocessor, and leaves
// m_signatureText as it was. Both ends must change tables together, as ids from one mean nothing
// in the other.
void mpPARAM_SYNC::LoadSignaturesFromText(const dsSTRING& text)
{
    m_signatures.clear();
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return;
    m_signatures = ParamSyncTableFromSection(loader->ParseText(text, "mp_paramsync", nullptr, kParamSyncFile));
}

// Writes the form that ParamSyncTableFromSection reads: one unnamed section for each signature,
// holding "numcalls" and then one unnamed section for each slot with its name and type. Order is
// kept, so ids survive a save and a load.
dsSTRING mpPARAM_SYNC::SignaturesText(const std::vector<mpPARAM_SIGNATURE>& table)
{
    psSECTION root;
    for (const mpPARAM_SIGNATURE& signature : table) {
        psSECTION section;
        dsDATA calls;
        calls.AssignInt(signature.useCount);
        section.SetValue("numcalls", calls);
        for (const mpPARAM_SLOT& slot : signature.slots) {
            psSECTION slotSection;
            dsDATA name;
            name.AssignString(dsSTRING(slot.name.GetStr() ? slot.name.GetStr() : ""));
            dsDATA type;
            type.AssignInt(slot.typeIndex);
            slotSection.SetValue("name", name);
            slotSection.SetValue("type", type);
            section.SetValue("", dsDataFromSection(slotSection));
        }
        root.SetValue("", dsDataFromSection(section));
    }
    return root.ToText();
}

bool mpPARAM_SYNC::SaveSignatures(const std::vector<mpPARAM_SIGNATURE>& table, const char* path)
{
    const dsSTRING text = SignaturesText(table);
    std::FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file)
        return false;
    // Opened as binary and compared by byte count, so a partial write is noticed.
    const bool written = std::fwrite(text.CStr(), 1, size_t(text.Length()), file) == size_t(text.Length());
    // fclose comes first in the condition so that the file is closed even after a short write; its
    // own failure also counts, since buffered data may only reach the disk there.
    return std::fclose(file) == 0 && written;
}

// Adds the list's shape to the given table once. Empty lists are left out, and so is a shape
// already present, which keeps the existing ids stable because new signatures go to the end.
void mpPARAM_SYNC::RecordSignature(std::vector<mpPARAM_SIGNATURE>& table, const dsPARAM_LIST_VIEW& list)
{
    if (list.Count() == 0 || FindSignature(table, list) >= 0)
        return;
    mpPARAM_SIGNATURE& signature = table.emplace_back();
    for (const dsPARAM& entry : list)
        signature.slots.push_back(mpPARAM_SLOT{entry.name, ParamSyncTypeIndex(entry.value)});
}

// Returns the first signature with the same length and the same names and types in the same order,
// or -1. A table entry (a int, b float) matches a list a=1, b=2.0 but not b=2.0, a=1. The search
// is linear, and PackParamList runs it for each list, nested ones included.
int32_t mpPARAM_SYNC::FindSignature(const std::vector<mpPARAM_SIGNATURE>& table, const dsPARAM_LIST_VIEW& list)
{
    for (size_t i = 0; i < table.size(); ++i) {
        const mpPARAM_SIGNATURE& signature = table[i];
        if (signature.slots.size() != size_t(list.Count()))
            continue;
        bool matches = true;
        for (int32_t j = 0; j < list.Count() && matches; ++j)
            matches = ParamSyncSlotMatches(signature.slots[size_t(j)], list.Items()[j]);
        if (matches)
            return int32_t(i);
    }
    return -1;
}

// --- packing -----------------------------------------------------------------------------------

bool mpPARAM_SYNC::PackParamList(int32_t context, const dsPARAM_LIST_VIEW& list, ds::BIT_STREAM& stream)
{
    // Wire form: a bool, then either the signature id and the bare values, or the count and for
    // each entry its 16-bit type, its name and its value. UnpackParamList must follow this order
    // exactly. After a false result the stream may hold part of the list, so the caller must
    // discard it.
    PARAM_SYNC_DEPTH depth(*this);
    if (!depth.Entered()) {
        std::fprintf(stderr, "mp: a parameter list nested deeper than %d levels is not sent\n", kParamSyncMaxDepth);
        return false;
    }
    const PARAM_SYNC_KEYS& keys = ParamSyncKeys();
    const int32_t signature = FindSignature(m_signatures, list);
    // The limit applies only to the explicit form, which sends its count; with a signature the
    // length comes from the table.
    if (signature < 0 && list.Count() > kParamSyncMaxCount) {
        std::fprintf(stderr, "mp: a parameter list of %d entries (at most %d) is not sent\n", list.Count(),
                     kParamSyncMaxCount);
        return false;
    }
    // Every value must have a handler before anything is written.
    for (const dsPARAM& entry : list) {
        // This pass is what lets the loops below call FindHandler(...)->Pack without a test. It
        // looks at the outer values only; a nested container is checked when its own turn comes,
        // by which time bits have been written.
        if (!FindHandler(ParamSyncTypeIndex(entry.value))) {
            std::fprintf(stderr, "mp: parameter '%s' of type %s has no network form; the list is not sent\n",
                         entry.name.GetStr() ? entry.name.GetStr() : "",
                         entry.value.GetType() ? entry.value.GetType()->GetTypeName() : "(none)");
            return false;
        }
    }
    mp::PACKER_REGISTRY::PackBoolField(keys.mode, stream, signature >= 0);
    if (signature >= 0) {
        mp::PACKER_REGISTRY::PackIntField(keys.listId, stream, signature);
        for (const dsPARAM& entry : list)
            if (!FindHandler(ParamSyncTypeIndex(entry.value))->Pack(context, stream, entry.value))
                return false;
        return !stream.IsOverflow();
    }
    // The count goes out as one byte, so kParamSyncMaxCount must not exceed 255 or the cast would
    // cut it.
    mp::PACKER_REGISTRY::Instance().PackWith(keys.length, stream, uint8_t(list.Count()));
    for (const dsPARAM& entry : list) {
        const int32_t type = ParamSyncTypeIndex(entry.value);
        ParamSyncWrite16(stream, uint32_t(type));
        mp::PACKER_REGISTRY::PackStrId(keys.name, stream, entry.name);
        if (!FindHandler(type)->Pack(context, stream, entry.value)) {
            std::fprintf(stderr, "mp: parameter '%s' cannot be written; the list is not sent\n",
                         entry.name.GetStr() ? entry.name.GetStr() : "");
            return false;
        }
    }
    return !stream.IsOverflow();
}

bool mpPARAM_SYNC::UnpackParamList(int32_t context, dsVECTOR_PARAM_LIST& out, ds::BIT_STREAM& stream)
{
    PARAM_SYNC_DEPTH depth(*this);
    // Reads into a list of its own and chains each step through ok, so that after the first
    // failure nothing more is read. Bits already consumed are not given back: after a false result
    // the stream position has no meaning for the caller.
    const PARAM_SYNC_KEYS& keys = ParamSyncKeys();
    dsVECTOR_PARAM_LIST read;
    bool ok = depth.Entered();
    bool mode = false;
    ok = ok && mp::PACKER_REGISTRY::UnpackBoolField(keys.mode, stream, mode) && !stream.IsOverflow();
    if (ok && mode) {
        int32_t index = -1;
        // The id comes from the wire and is checked for sign before it is turned into size_t, then
        // against the table; only then is the table indexed.
        ok = mp::PACKER_REGISTRY::UnpackIntField(keys.listId, stream, index) && !stream.IsOverflow() && index >= 0 &&
             size_t(index) < m_signatures.size();
        if (ok) {
            for (const mpPARAM_SLOT& slot : m_signatures[size_t(index)].slots) {
                const mpPARAM_HANDLER_REF handler = FindHandler(slot.typeIndex);
                dsDATA value;
                ok = handler && handler->Unpack(context, stream, value) && !stream.IsOverflow();
                if (!ok)
                    break;
                // The name comes from the table, as this form carries none.
                read.Add(slot.name, value);
            }
        }
    } else if (ok) {
        uint8_t count = 0;
        // An explicit count is accepted only if the remaining bits could hold that many types.
        // With 100 bits left, 6 entries (96) go on to be read and 7 (112) are refused at once.
        ok = mp::PACKER_REGISTRY::Instance().UnpackWith(keys.length, stream, count) && !stream.IsOverflow() &&
             uint32_t(count) * kParamSyncEntryBits <= ParamSyncBitsLeft(stream);
        for (uint32_t i = 0; ok && i < count; ++i) {
            uint32_t type = 0;
            dsSTRID name;
            ok = ParamSyncRead16(stream, type) && mp::PACKER_REGISTRY::UnpackStrId(keys.name, stream, name) &&
                 !stream.IsOverflow();
            // The type is any value from 0 to 65535 here; FindHandler turns one outside the table
            // into an empty reference, which ends the loop.
            const mpPARAM_HANDLER_REF handler = ok ? FindHandler(int32_t(type)) : mpPARAM_HANDLER_REF();
            dsDATA value;
            ok = handler && handler->Unpack(context, stream, value) && !stream.IsOverflow();
            if (ok)
                read.Add(name, value);
        }
    }
    if (!ok) {
        // Counted once, at the outermost list.
        if (m_depth == 1)
            CountDrop();
        return false;
    }
    // Entries reach out only once the whole list has been read, and are added without clearing it
    // first. Callers that want just the received entries pass an empty list.
    for (const dsPARAM& entry : read)
        out.Add(entry.name, entry.value);
    return true;
}

bool mpPARAM_SYNC::PackValueVector(int32_t context, const dsREF_VECTOR& vector, ds::BIT_STREAM& stream)
{
    // Wire form: an 8-bit count, then a 16-bit type and the value for each item. There are no
    // names and no signature form. As with lists, a false result may leave part of the vector in
    // the stream.
    PARAM_SYNC_DEPTH depth(*this);
    if (!depth.Entered()) {
        std::fprintf(stderr, "mp: a vector nested deeper than %d levels is not sent\n", kParamSyncMaxDepth);
        return false;
    }
    if (vector.GetCount() > kParamSyncMaxCount) {
        std::fprintf(stderr, "mp: a vector of %d values (at most %d) is not sent\n", vector.GetCount(),
                     kParamSyncMaxCount);
        return false;
    }
    // The same check ahead of the first write as for lists; the write loop relies on it when it
    // uses the handler untested.
    for (int32_t i = 0; i < vector.GetCount(); ++i) {
        if (!FindHandler(ParamSyncTypeIndex(*vector.GetItem(i)))) {
            const dsDATA_TYPE* type = vector.GetItem(i)->GetType();
            std::fprintf(stderr, "mp: vector value %d of type %s has no network form; the vector is not sent\n", i,
                         type ? type->GetTypeName() : "(none)");
            return false;
        }
    }
    stream.Write(uint32_t(vector.GetCount()), 8);
    for (int32_t i = 0; i < vector.GetCount(); ++i) {
        const dsDATA& value = *vector.GetItem(i);
        const int32_t type = ParamSyncTypeIndex(value);
        ParamSyncWrite16(stream, uint32_t(type));
        if (!FindHandler(type)->Pack(context, stream, value)) {
            std::fprintf(stderr, "mp: vector value %d cannot be written; the vector is not sent\n", i);
            return false;
        }
    }
    return !stream.IsOverflow();
}

bool mpPARAM_SYNC::UnpackValueVector(int32_t context, dsREF_VECTOR& out, ds::BIT_STREAM& stream)
{
    PARAM_SYNC_DEPTH depth(*this);
    uint32_t count = 0;
    // The order matters: the depth is tested before anything is read, and the count is compared
    // with the bits left only after it was read. 255 * 16 = 4080, so the product cannot overflow.
    bool ok = depth.Entered() && stream.Read(count, 8) && count * kParamSyncEntryBits <= ParamSyncBitsLeft(stream);
    dsREF_VECTOR read;
    for (uint32_t i = 0; ok && i < count; ++i) {
        uint32_t type = 0;
        ok = ParamSyncRead16(stream, type);
        const mpPARAM_HANDLER_REF handler = ok ? FindHandler(int32_t(type)) : mpPARAM_HANDLER_REF();
        dsDATA value;
        ok = handler && handler->Unpack(context, stream, value) && !stream.IsOverflow();
        if (ok)
            read.Push(value);
    }
    if (!ok) {
        if (m_depth == 1)
            CountDrop();
        return false;
    }
    // Replaces the whole content of out, unlike UnpackParamList, which adds to it. On failure out
    // is untouched.
    out = read;
    return true;
}

bool mpPARAM_SYNC::PackTypedValue(const dsDATA& value, ds::BIT_STREAM& stream)
{
    // A single value outside the handler system: its type index as an int field, then its bits. It
    // needs no registered handler and takes no part in the depth count. An untyped value is just
    // the index -1.
    const dsDATA_TYPE* type = value.GetType();
    mp::PACKER_REGISTRY::PackIntField(ParamSyncKeys().typeId, stream, type ? type->GetTypeIndex() : -1);
    if (!type)
        return !stream.IsOverflow();
    // UnpackTypedValue makes the same choice between the default packer and the type's own bits.
    // Nothing on the wire tells which was used, so both ends must have the same default packers
    // registered.
    if (mp::PACKER_REGISTRY::Instance().GetDefaultPacker(*type))
        mp::PACKER_REGISTRY::PackData(ParamSyncKeys().value, stream, value);
    else
        type->WriteBits(value.Word(), &stream, nullptr);
    return !stream.IsOverflow();
}

bool mpPARAM_SYNC::UnpackTypedValue(dsDATA& value, ds::BIT_STREAM& stream)
{
    int32_t index = -1;
    if (!mp::PACKER_REGISTRY::UnpackIntField(ParamSyncKeys().typeId, stream, index) || stream.IsOverflow())
        return false;
    // Any negative index means no type, and the value is cleared, which is a success.
    if (index < 0) {
        value.Clear();
        return true;
    }
    // The upper bound is tested before the lookup because the index comes from the wire; an
    // unknown type fails, as the length of its bits cannot be known.
    const dsDATA_TYPE* type = index < dsTYPE_INDEX_COUNT ? dsGetTypeByIndex(index) : nullptr;
    if (!type)
        return false;
    dsDATA read;
    read.Reset(type);
    if (mp::PACKER_REGISTRY::Instance().GetDefaultPacker(*type)) {
        if (!mp::PACKER_REGISTRY::UnpackData(ParamSyncKeys().value, stream, read))
            return false;
    } else {
        type->ReadBits(&stream, read.Word(), nullptr);
    }
    if (stream.IsOverflow())
        return false;
    // Assigned last, so the caller's value survives each failure above. Such failures are not
    // added to the drop count here.
    value = read;
    return true;
}

void mpPARAM_SYNC::PrepareOutgoingList(dsPARAM_LIST_VIEW& list)
{
    // Changes the entries in place and reaches nested containers through their handlers, so the
    // list should be one the caller may alter; mpPackParamsForSend passes its converted copy.
    // Values without a handler are passed over and only refused when packed.
    for (dsPARAM& entry : list)
        if (const mpPARAM_HANDLER_REF handler = FindHandler(ParamSyncTypeIndex(entry.value)))
            handler->PrepareOutgoing(entry.value);
}

void mpPARAM_SYNC::FinishIncomingList(dsPARAM_LIST_VIEW& list)
{
    // Run it after the whole list has been read and before stubs are turned back into objects, as
    // the receiving functions below do.
    for (dsPARAM& entry : list)
        if (const mpPARAM_HANDLER_REF handler = FindHandler(ParamSyncTypeIndex(entry.value)))
            handler->FinishIncoming(entry.value);
}

void mpPARAM_SYNC::PrepareOutgoingVector(dsREF_VECTOR& vector)
{
    for (int32_t i = 0; i < vector.GetCount(); ++i)
        if (const mpPARAM_HANDLER_REF handler = FindHandler(ParamSyncTypeIndex(*vector.GetItem(i))))
            handler->PrepareOutgoing(*vector.GetItem(i));
}

void mpPARAM_SYNC::FinishIncomingVector(dsREF_VECTOR& vector)
{
    for (int32_t i = 0; i < vector.GetCount(); ++i)
        if (const mpPARAM_HANDLER_REF handler = FindHandler(ParamSyncTypeIndex(*vector.GetItem(i))))
            handler->FinishIncoming(*vector.GetItem(i));
}

// --- conversion ------------------------------------------------------------------------------------

void mpObjectToStub(dsDATA& destination, const dsDATA& source)
{
    // Anything but a script object is passed through unchanged. An object becomes a stub with its
    // network id, or -1 when no hook is set, so the copy refers to it by number.
    if (source.GetType() != &dsGetSslObjectType()) {
        destination = source;
        return;
    }
    const mpPARAM_ENTITY_HOOKS& hooks = mpPARAM_SYNC::Instance().GetEntityHooks();
    destination = mpMakeObjectStub(hooks.netIdOf ? hooks.netIdOf(source) : -1);
}

void mpStubToObject(dsDATA& destination, const dsDATA& source)
{
    int32_t id = -1;
    const mpPARAM_ENTITY_HOOKS& hooks = mpPARAM_SYNC::Instance().GetEntityHooks();
    dsDATA object;
    // A stub that cannot be resolved stays a stub, so the receiver can still read its id; values
    // that are not stubs pass through the same branch. Id -1 is never looked up.
    if (mpObjectStubId(source, id) && id != -1 && hooks.objectOf && hooks.objectOf(id, object))
        destination = object;
    else
        destination = source;
}

namespace {

void ParamSyncConvertValue(dsDATA& out, mpPARAM_CONVERTER converter, const dsDATA& value, int depth);

void ParamSyncConvertList(dsVECTOR_PARAM_LIST& out, mpPARAM_CONVERTER converter, const dsPARAM_LIST_VIEW& source,
                          int depth)
{
    // Clears out before it reads source, so the two must be different lists; mpConvertParamList
    // sees to that by converting into a local one.
    out.Clear();
    for (const dsPARAM& entry : source) {
        dsDATA converted;
        ParamSyncConvertValue(converted, converter, entry.value, depth);
        out.Add(entry.name, converted);
    }
}

void ParamSyncConvertVector(dsREF_VECTOR& out, mpPARAM_CONVERTER converter, const dsREF_VECTOR& source, int depth)
{
    out.Clear();
    for (int32_t i = 0; i < source.GetCount(); ++i) {
        dsDATA converted;
        ParamSyncConvertValue(converted, converter, *source.GetItem(i), depth);
        out.Push(converted);
    }
}

// Copies one value, running the converter on script objects and stubs and rebuilding nested shared
// lists and vectors, so the source containers are not changed. One converter thus serves either
// direction. An owned "ParamList" is not descended into and takes the last branch.
void ParamSyncConvertValue(dsDATA& out, mpPARAM_CONVERTER converter, const dsDATA& value, int depth)
{
    const dsDATA_TYPE* type = value.GetType();
    if (type == &dsGetSslObjectType() || type == &mpGetObjectStubType()) {
        converter(out, value);
    } else if (type == &dsGetRefParamListType() && depth < kParamSyncMaxDepth) {
        const dsVECTOR_PARAM_LIST::REF nested = dsDataToParams(value);
        dsVECTOR_PARAM_LIST::REF copy = dsVECTOR_PARAM_LIST::REF::Create();
        if (nested.Get())
            ParamSyncConvertList(*copy, converter, *nested, depth + 1);
        out.AssignTyped(&dsGetRefParamListType(), &copy);
    } else if (type == &dsGetRefVectorType() && depth < kParamSyncMaxDepth) {
        const dsREF_VECTOR::REF nested = dsDataToRefVector(value);
        dsREF_VECTOR::REF copy = dsREF_VECTOR::REF::Create();
        if (nested.Get())
            ParamSyncConvertVector(*copy, converter, *nested, depth + 1);
        out = dsMakeRefVectorData(copy);
    } else {
        // Deeper containers are shared as they are; the packer refuses
        // them.
        out = value;
    }
}

}   // namespace

void mpConvertParamList(dsVECTOR_PARAM_LIST& out, mpPARAM_CONVERTER converter, const dsPARAM_LIST_VIEW& source)
{
    // Built aside: `source` may be `out`.
    dsVECTOR_PARAM_LIST built;
    ParamSyncConvertList(built, converter, source, 0);
    out = std::move(built);
}

void mpConvertValueVector(dsREF_VECTOR& out, mpPARAM_CONVERTER converter, const dsREF_VECTOR& source)
{
    // Built aside for the same reason as the list: the conversion clears its target first, so out
    // may be the same vector as source.
    dsREF_VECTOR built;
    ParamSyncConvertVector(built, converter, source, 0);
    out = built;
}

// --- MESSAGE_DATA --------------------------------------------------------------------------------------

namespace {

const dsVECTOR_PARAM_LIST::REF& ParamSyncSharedEmptyList()
{
    // One list shared by all messages that have no content, held through a pointer that is never
    // freed. Nobody may add entries to it, as they would show up in every such message; Set and
    // Read replace m_list instead of filling it.
    static const dsVECTOR_PARAM_LIST::REF* empty = new dsVECTOR_PARAM_LIST::REF(dsVECTOR_PARAM_LIST::REF::Create());
    return *empty;
}

}   // namespace

mpPARAM_MESSAGE_DATA::mpPARAM_MESSAGE_DATA() : m_list(ParamSyncSharedEmptyList()) {}

void mpPARAM_MESSAGE_DATA::Set(const dsDATA& value)
{
    // Only the shared list type is taken. Any other type, or a null list, resets the message to
    // the empty list.
    const dsVECTOR_PARAM_LIST::REF source =
        value.GetType() == &dsGetRefParamListType() ? dsDataToParams(value) : dsVECTOR_PARAM_LIST::REF();
    if (!source.Get()) {
        m_list = ParamSyncSharedEmptyList();
        return;
    }
    dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
    // Converts into a fresh list, so the message does not follow later changes the caller makes to
    // its own list, and holds stubs in place of objects.
    mpConvertParamList(*list, &mpObjectToStub, *source);
    m_list = list;
}

void mpPARAM_MESSAGE_DATA::Get(dsDATA& value) const
{
    dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
    if (m_list.Get()) {
        // Works on the held list itself, so a second Get runs the handlers' FinishIncoming on the
        // same values again. The objects are resolved into a new list, and m_list keeps its stubs:
        // each Get looks the ids up afresh.
        mpPARAM_SYNC::Instance().FinishIncomingList(*m_list);
        mpConvertParamList(*list, &mpStubToObject, *m_list);
    }
    value.AssignTyped(&dsGetRefParamListType(), &list);
}

bool mpPARAM_MESSAGE_DATA::Write(ds::BIT_STREAM& stream) const
{
    static const dsVECTOR_PARAM_LIST kEmpty;
    return mpPARAM_SYNC::Instance().PackParamList(-1, m_list.Get() ? *m_list : kEmpty, stream);
}

bool mpPARAM_MESSAGE_DATA::Read(ds::BIT_STREAM& stream)
{
    // A list of its own, so a shared one is never filled in place.
    dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
    // A failed read returns before the assignment, so the message keeps its former list.
    if (!mpPARAM_SYNC::Instance().UnpackParamList(-1, *list, stream))
        return false;
    m_list = list;
    return true;
}

// --- the sending path ------------------------------------------------------------------------------------

bool mpPackParamsForSend(const dsPARAM_LIST_VIEW& list, std::vector<uint8_t>& bytes, uint32_t maxBytes)
{
    // Cleared first, so a false result leaves no bytes to send by mistake.
    bytes.clear();
    mpPARAM_SYNC& sync = mpPARAM_SYNC::Instance();
    dsVECTOR_PARAM_LIST converted;
    // Conversion comes before preparation because it makes the copy that PrepareOutgoingList may
    // then change; swapped, the caller's own list would be altered.
    mpConvertParamList(converted, &mpObjectToStub, list);
    sync.PrepareOutgoingList(converted);
    ds::BIT_STREAM stream(maxBytes);
    if (!sync.PackParamList(-1, converted, stream))
        return false;
    if (stream.IsOverflow() || stream.GetByteSize() > maxBytes) {
        std::fprintf(stderr, "mp: a parameter list of more than %u bytes is not sent\n", maxBytes);
        return false;
    }
    bytes.assign(stream.GetData(), stream.GetData() + stream.GetByteSize());
    return true;
}

bool mpUnpackReceivedParams(const uint8_t* bytes, uint32_t size, dsVECTOR_PARAM_LIST& out)
{
    // Reads, checks the size, finishes and resolves stubs, in that order; out is touched only
    // after all of it. A message that fails to unpack was already counted by UnpackParamList, so
    // no second count is made for it.
    mpPARAM_SYNC& sync = mpPARAM_SYNC::Instance();
    ds::BIT_STREAM stream(bytes, size);
    dsVECTOR_PARAM_LIST read;
    if (!sync.UnpackParamList(-1, read, stream))
        return false;
    // Nothing may follow but the last byte's padding.
    if (stream.GetByteSize() != size) {
        sync.CountDrop();
        return false;
    }
    sync.FinishIncomingList(read);
    dsVECTOR_PARAM_LIST converted;
    mpConvertParamList(converted, &mpStubToObject, read);
    // Adds to what out already holds, whereas mpUnpackReceivedValues replaces its target.
    for (const dsPARAM& entry : converted)
        out.Add(entry.name, entry.value);
    return true;
}

bool mpPackValuesForSend(const dsREF_VECTOR& values, std::vector<uint8_t>& bytes, uint32_t maxBytes)
{
    // The same steps as mpPackParamsForSend, in the same order and for the same reasons, on a
    // vector.
    bytes.clear();
    mpPARAM_SYNC& sync = mpPARAM_SYNC::Instance();
    dsREF_VECTOR converted;
    mpConvertValueVector(converted, &mpObjectToStub, values);
    sync.PrepareOutgoingVector(converted);
    ds::BIT_STREAM stream(maxBytes);
    if (!sync.PackValueVector(-1, converted, stream))
        return false;
    if (stream.IsOverflow() || stream.GetByteSize() > maxBytes) {
        std::fprintf(stderr, "mp: a value vector of more than %u bytes is not sent\n", maxBytes);
        return false;
    }
    bytes.assign(stream.GetData(), stream.GetData() + stream.GetByteSize());
    return true;
}

bool mpUnpackReceivedValues(const uint8_t* bytes, uint32_t size, dsREF_VECTOR& out)
{
    mpPARAM_SYNC& sync = mpPARAM_SYNC::Instance();
    ds::BIT_STREAM stream(bytes, size);
    dsREF_VECTOR read;
    if (!sync.UnpackValueVector(-1, read, stream))
        return false;
    // The exact-size rule of the list form applies here too: bytes beyond the vector mean the ends
    // disagree, and the whole message is dropped.
    if (stream.GetByteSize() != size) {
        sync.CountDrop();
        return false;
    }
    sync.FinishIncomingVector(read);
    // Writes out only now, after the read, the size check and the finishing step, so a refused
    // message leaves the caller's vector as it was.
    mpConvertValueVector(out, &mpStubToObject, read);
    return true;
}
