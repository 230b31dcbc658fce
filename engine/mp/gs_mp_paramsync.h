// Script parameter lists and value vectors across the network.
//
// A parameter list (dsVECTOR_PARAM_LIST) or value vector (dsREF_VECTOR)
// travels value by value, each value through the handler registered for
// its type. Types are named on the wire and in the signature file by their
// registration index (dsDATA_TYPE::GetTypeIndex): many types share one
// operator-table id (0), so the index is what tells them apart; it is
// positional like every multiplayer identifier, equal on machines that
// register the same types in the same order.
//
// Wire forms:
//   list     bool "paramSyncMode"; true: int "paramSyncListId" (the
//            signature's index) and the bare values in signature order;
//            false: byte "paramSyncLength" (the count), then per entry the
//            type index as 16 raw bits (byte-swapped on swapping streams),
//            the name as a keyed string id, the value.
//   vector   the count as 8 raw bits, then per element the 16-bit type
//            index and the value.
//   typed    int "dataPackContainerTypeId" (-1: an empty value, nothing
//            follows), then the value by its type's default packer, or its
//            record bit form for a type without one.
// The keys are those names joined with "_gs_mp_paramsync".
//
// Signatures: the ordered names and type indices of a list, read on first
// use from the parameter script "mp_paramsync.ps" (a root of anonymous
// sections, each with "numcalls" and one anonymous section per parameter
// holding "name" and "type"). A list that matches one travels in the short
// form; every other list in the explicit one. A missing file leaves the
// table empty.
//
// Refusals: a list or vector of more than 255 entries, or one holding a
// value of a type without handler (or that its handler cannot write), is
// refused by the packer: false with a line on stderr, and the caller sends
// nothing; nothing is cut silently. A reader answers false for a type index
// no handler has, a signature index outside the table, a count above the
// bits left, nesting deeper than kParamSyncMaxDepth or an overflowing
// stream, and counts the drop (GetDropCount); the output is then as it was.
//
// Script objects travel as stubs: "ssl_object_stub" (type id 26) holds the
// network entity id of a synchronised entity (-1: none). ConvertParamList /
// ConvertValueVector copy a list deeply (nested lists and vectors rebuilt,
// the source untouched) turning objects into stubs (ObjectToStub) or back
// (StubToObject; an id that names no live entity stays a stub). What an
// object's entity id is, and which object an id names, is the actors'
// knowledge: they install it with SetEntityHooks; without hooks every
// object is a stub of -1 and every stub stays one.
//
// mpPARAM_MESSAGE_DATA (the record "MESSAGE_DATA") is a shared parameter
// list whose record form is the list's wire form.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/ds/ds_string.h"

// Lists nested in lists (or vectors) deeper than this are refused.
inline constexpr int kParamSyncMaxDepth = 8;
// The most entries an explicit list or a vector carries.
inline constexpr int32_t kParamSyncMaxCount = 255;
// The operator-table id of the stub type.
inline constexpr int mpTYPE_ID_OBJECT_STUB = 26;

// One parameter of a signature: its name and type index (-1 untyped).
struct mpPARAM_SLOT {
    dsSTRID name;
    int32_t typeIndex = -1;
};

struct mpPARAM_SIGNATURE {
    std::vector<mpPARAM_SLOT> slots;
    int32_t useCount = 1;   // "numcalls"
};

// How one data type's values travel. Context is the sender's opaque value,
// handed on unchanged (-1 when it has none).
class mpPARAM_HANDLER {
public:
    virtual ~mpPARAM_HANDLER() = default;
    // Fills `out` (which the caller emptied); false when the stream does not
    // hold a whole value.
    virtual bool Unpack(int32_t context, ds::BIT_STREAM& stream, dsDATA& out) = 0;
    // False when the value has no wire form here.
    virtual bool Pack(int32_t context, ds::BIT_STREAM& stream, const dsDATA& value) = 0;
    virtual void PrepareOutgoing(dsDATA& value) { (void)value; }
    virtual void FinishIncoming(dsDATA& value) { (void)value; }
};

using mpPARAM_HANDLER_REF = std::shared_ptr<mpPARAM_HANDLER>;

// A handler for a record type that writes its own bit form (its type's
// WriteBits and ReadBits, as multiplayer records do); a read that runs out
// of bits or that the record refuses fails.
mpPARAM_HANDLER_REF mpMakeRecordParamHandler(const dsDATA_TYPE& type);

// The stub a script object travels as.
struct mpOBJECT_STUB {
    int32_t netId = -1;
};

namespace ds_data {
template <>
struct REF_TRAITS<mpOBJECT_STUB> {
    static constexpr int typeId = mpTYPE_ID_OBJECT_STUB;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "ssl_object_stub";
};
}   // namespace ds_data

using mpOBJECT_STUB_REF = ds_data::REF_TYPE<mpOBJECT_STUB>;

// The stub type, registered on first call.
const dsDATA_TYPE& mpGetObjectStubType();
dsDATA mpMakeObjectStub(int32_t netId);
// The id a stub value holds; -1 for a stub without block; false for any
// other value.
bool mpObjectStubId(const dsDATA& value, int32_t& netId);

// What the actors know of entities.
struct mpPARAM_ENTITY_HOOKS {
    // The network entity id of a script object's synchronised entity; -1
    // when it is no entity or has no syncable-entity property.
    int32_t (*netIdOf)(const dsDATA& object) = nullptr;
    // The script object of the live synchronised entity with the id; false
    // when there is none.
    bool (*objectOf)(int32_t netId, dsDATA& object) = nullptr;
};

class mpPARAM_SYNC {
public:
    // The registry; the first call registers the basic handlers and loads
    // the signatures.
    static mpPARAM_SYNC& Instance();

    // The handler of a type index; a new one replaces the old.
    void RegisterHandler(mpPARAM_HANDLER_REF handler, int32_t typeIndex);
    mpPARAM_HANDLER_REF FindHandler(int32_t typeIndex) const;
    // The handlers of the data system's own types (bool, int, dword, float,
    // double, byte, short, word, str_id, string, null, refParamList,
    // refVector, refBitSet, refRawData, ParamList, the script object and
    // the stub). Run by the first Instance; again is harmless.
    void RegisterBasicHandlers();

    // --- signatures ----------------------------------------------------------
    // Replaces the table with "mp_paramsync.ps" read through the parameter
    // script loader (empty when it cannot be read); the file's text, as the
    // include preprocessor expanded it, is kept for the statistics signature.
    void LoadSignatures();
    // The table from a parameter-script text (tests, tools).
    void LoadSignaturesFromText(const dsSTRING& text);
    const std::vector<mpPARAM_SIGNATURE>& GetSignatures() const { return m_signatures; }
    void SetSignatures(std::vector<mpPARAM_SIGNATURE> table) { m_signatures = std::move(table); }
    // The table as parameter-script text, and written to a file.
    static dsSTRING SignaturesText(const std::vector<mpPARAM_SIGNATURE>& table);
    static bool SaveSignatures(const std::vector<mpPARAM_SIGNATURE>& table, const char* path);
    // Appends the list's signature unless one matches it (an empty list adds
    // nothing); a development tool for writing the file.
    static void RecordSignature(std::vector<mpPARAM_SIGNATURE>& table, const dsPARAM_LIST_VIEW& list);
    // The index of the first matching signature; -1 when none matches.
    static int32_t FindSignature(const std::vector<mpPARAM_SIGNATURE>& table, const dsPARAM_LIST_VIEW& list);

    // --- packing -------------------------------------------------------------
    bool PackParamList(int32_t context, const dsPARAM_LIST_VIEW& list, ds::BIT_STREAM& stream);
    // Appends the received entries to `out`.
    bool UnpackParamList(int32_t context, dsVECTOR_PARAM_LIST& out, ds::BIT_STREAM& stream);
    bool PackValueVector(int32_t context, const dsREF_VECTOR& vector, ds::BIT_STREAM& stream);
    // Makes `out` the received elements.
    bool UnpackValueVector(int32_t context, dsREF_VECTOR& out, ds::BIT_STREAM& stream);
    static bool PackTypedValue(const dsDATA& value, ds::BIT_STREAM& stream);
    // An index of -1 empties `value`.
    static bool UnpackTypedValue(dsDATA& value, ds::BIT_STREAM& stream);

    // Each element's handler, in order (elements without one are left).
    void PrepareOutgoingList(dsPARAM_LIST_VIEW& list);
    void FinishIncomingList(dsPARAM_LIST_VIEW& list);
    void PrepareOutgoingVector(dsREF_VECTOR& vector);
    void FinishIncomingVector(dsREF_VECTOR& vector);

    // --- script objects --------------------------------------------------------
    void SetEntityHooks(const mpPARAM_ENTITY_HOOKS& hooks) { m_hooks = hooks; }
    const mpPARAM_ENTITY_HOOKS& GetEntityHooks() const { return m_hooks; }

    // Received lists and vectors refused.
    uint64_t GetDropCount() const { return m_drops; }
    void CountDrop() { ++m_drops; }
    // The expanded text of "mp_paramsync.ps" at the last load (empty when
    // it was not read).
    const dsSTRING& GetSignatureText() const { return m_signatureText; }

    // Internal to the handlers: the nesting depth guard.
    int32_t& Depth() { return m_depth; }

private:
    mpPARAM_SYNC() = default;

    std::vector<mpPARAM_HANDLER_REF> m_handlers;   // by type index
    std::vector<mpPARAM_SIGNATURE> m_signatures;
    mpPARAM_ENTITY_HOOKS m_hooks;
    dsSTRING m_signatureText;
    uint64_t m_drops = 0;
    int32_t m_depth = 0;
};

// Converters of the deep conversion.
using mpPARAM_CONVERTER = void (*)(dsDATA& destination, const dsDATA& source);
void mpObjectToStub(dsDATA& destination, const dsDATA& source);
void mpStubToObject(dsDATA& destination, const dsDATA& source);
void mpConvertParamList(dsVECTOR_PARAM_LIST& out, mpPARAM_CONVERTER converter, const dsPARAM_LIST_VIEW& source);
void mpConvertValueVector(dsREF_VECTOR& out, mpPARAM_CONVERTER converter, const dsREF_VECTOR& source);

// "MESSAGE_DATA": a shared parameter list. A default one shares the
// process-wide empty list; Read always fills a list of its own.
class mpPARAM_MESSAGE_DATA {
public:
    mpPARAM_MESSAGE_DATA();
    // A refParamList value: the list converted to stubs; any other value
    // (or an empty list) gives the empty list.
    void Set(const dsDATA& value);
    // The list, finished and converted back to objects, as a refParamList.
    void Get(dsDATA& value) const;
    const dsVECTOR_PARAM_LIST::REF& GetList() const { return m_list; }
    // The list's wire form (context -1); false when the packer refused it.
    bool Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);

private:
    dsVECTOR_PARAM_LIST::REF m_list;
};

// The one sending path of parameter lists: the list converted to stubs,
// prepared and packed into `bytes` (replaced). False (the caller sends
// nothing) when it is refused or does not fit `maxBytes`.
bool mpPackParamsForSend(const dsPARAM_LIST_VIEW& list, std::vector<uint8_t>& bytes, uint32_t maxBytes);
// The receiving twin: the list read from exactly those bytes, finished and
// converted back to objects, appended to `out`; false (counted) otherwise.
bool mpUnpackReceivedParams(const uint8_t* bytes, uint32_t size, dsVECTOR_PARAM_LIST& out);
// The same two for a value vector (the vector coding): objects travel as
// stubs and come back as the same objects; the received values replace
// `out`.
bool mpPackValuesForSend(const dsREF_VECTOR& values, std::vector<uint8_t>& bytes, uint32_t maxBytes);
bool mpUnpackReceivedValues(const uint8_t* bytes, uint32_t size, dsREF_VECTOR& out);
