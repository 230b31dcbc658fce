// Record plans: a record's fields resolved once, then written and read
// without a key lookup per field, one record or many in one call.
//
// A plan of record type R lists R's fields in wire order, each a member
// and its key (Field), and raw bit steps the record writes itself (Bits:
// an entity id, a bit pattern; they must write bits only, no keyed
// fields). Writing a record through the plan gives exactly the bits of
// BeginWriteStruct (structure key), each field packed under its key
// (PACKER_REGISTRY::PackValueField) and the bit steps in order, then
// EndWriteStruct; reading mirrors it.
//
// The plan resolves each key's packer on first use and again whenever the
// registry changes (its generation moves on). When the structure's packer
// opens without state (the default one) the fields are written straight
// with their packers, as the registry itself would, and a field whose
// packer is its type's default kind is written with the type's form
// (mp_packer_forms.h) inline, with no call (on an unswapped stream with
// room for the whole record, such fields between two calls go out as one
// write run, the room checked once; on reading, the fixed-width fields
// between two other steps are one read run where an unswapped stream holds
// all their bits, the bounds checked once); any other structure packer
// takes the per-field path through the registry. A change to the registry
// made while a WriteAll or ReadAll runs is seen from the next call.
//
// A plan is used by one thread at a time (it keeps its resolution), as a
// stream is. Readers answer false when the stream cannot deliver a field;
// the record's fields read so far keep their values, the others are left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/mp_packer_forms.h"
#include "engine/mp/mp_packer_kinds.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_structure_packer.h"

namespace mp {

template <class R>
class PACK_PLAN {
public:
    using BITS_WRITE = void (*)(ds::BIT_STREAM&, const R&);
    using BITS_READ = bool (*)(ds::BIT_STREAM&, R&);

    explicit PACK_PLAN(dsSTRID structureKey) : m_structureKey(structureKey) {}

    // Appends a field: the member and the key it packs under.
    template <PACKED_VALUE T>
    PACK_PLAN& Field(T R::*member, dsSTRID key)
    {
        R probe{};
        const auto* base = reinterpret_cast<const unsigned char*>(&probe);
        const auto* at = reinterpret_cast<const unsigned char*>(&(probe.*member));
        STEP step{};
        step.key = key;
        step.offset = size_t(at - base);
        step.type = &ds_data::dsDATA_TYPE_IMPL<T>::Instance();
        step.write = &WriteField<T>;
        step.read = &ReadField<T>;
        step.resolve = &ResolveField<T>;
        m_steps.Push(step);
        m_generation = 0;
        return *this;
    }
    // Appends raw bits the record writes and reads itself.
    PACK_PLAN& Bits(BITS_WRITE write, BITS_READ read)
    {
        STEP step{};
        step.bitsWrite = write;
        step.bitsRead = read;
        m_steps.Push(step);
        return *this;
    }

    void Write(ds::BIT_STREAM& stream, const R& record) { WriteAll(stream, &record, 1); }
    bool Read(ds::BIT_STREAM& stream, R& record) { return ReadAll(stream, &record, 1); }

    void WriteAll(ds::BIT_STREAM& stream, const R* records, size_t count)
    {
        if (!Resolve()) {
            for (size_t i = 0; i < count; ++i)
                WriteThroughRegistry(stream, records[i]);
            return;
        }
        for (size_t i = 0; i < count; ++i)
            WriteRecord(stream, records[i]);
    }

    // False at the first record that does not read whole.
    bool ReadAll(ds::BIT_STREAM& stream, R* records, size_t count)
    {
        if (!Resolve()) {
            for (size_t i = 0; i < count; ++i)
                if (!ReadThroughRegistry(stream, records[i]))
                    return false;
            return true;
        }
        for (size_t i = 0; i < count; ++i) {
            if (!ReadRecord(stream, records[i])) {
                PACKER_REGISTRY::ReadFailedOn(stream);
                return false;
            }
        }
        return true;
    }

    // Whether the last resolution writes the fields straight (for tests).
    bool IsStraight() { return Resolve(); }

private:
    struct STEP {
        dsSTRID key;
        size_t offset;
        const dsDATA_TYPE* type;
        PACKER* packer;   // the key's packer, a PACKER_TPL of the field's type
        bool direct;      // the type's default kind: its form inline
        uint8_t form;     // the fixed form a straight write runs in place
        // The bits of the fixed-width steps from here to the next other
        // step (0: this one is not fixed-width).
        uint32_t readRunBits;
        void (*write)(const STEP&, ds::BIT_STREAM&, const R&);
        bool (*read)(const STEP&, ds::BIT_STREAM&, R&);
        void (*resolve)(STEP&, PACKER_REGISTRY&);
        void (*registryWrite)(const STEP&, ds::BIT_STREAM&, const R&);
        bool (*registryRead)(const STEP&, ds::BIT_STREAM&, R&);
        BITS_WRITE bitsWrite;
        BITS_READ bitsRead;
    };

    // The fixed forms a straight write or read runs in place, without a
    // call (a string id's write in place since it goes out as remembered
    // words).
    enum : uint8_t {
        kFormCall,
        kFormByte,
        kFormShort,
        kFormWord,
        kFormInt,
        kFormDword,
        kFormBool,
        kFormFloat,
        kFormStrId
    };
    template <class T>
    static constexpr uint8_t FormOf()
    {
        if constexpr (std::is_same_v<T, uint8_t>)
            return kFormByte;
        else if constexpr (std::is_same_v<T, int16_t>)
            return kFormShort;
        else if constexpr (std::is_same_v<T, uint16_t>)
            return kFormWord;
        else if constexpr (std::is_same_v<T, int32_t>)
            return kFormInt;
        else if constexpr (std::is_same_v<T, uint32_t>)
            return kFormDword;
        else if constexpr (std::is_same_v<T, bool>)
            return kFormBool;
        else if constexpr (std::is_same_v<T, float>)
            return kFormFloat;
        else if constexpr (std::is_same_v<T, dsSTRID>)
            return kFormStrId;
        else
            return kFormCall;
    }

    // The largest number of bits a step writes in a run (0: it takes a call).
    static uint32_t RunBitsOf(const STEP& step)
    {
        switch (step.form) {
        case kFormByte: return DEFAULT_FORM<uint8_t>::kBits;
        case kFormShort: return DEFAULT_FORM<int16_t>::kBits;
        case kFormWord: return DEFAULT_FORM<uint16_t>::kBits;
        case kFormInt: return DEFAULT_FORM<int32_t>::kBits;
        case kFormDword: return DEFAULT_FORM<uint32_t>::kBits;
        case kFormBool: return DEFAULT_FORM<bool>::kBits;
        case kFormFloat: return DEFAULT_FORM<float>::kBits;
        case kFormStrId: return mpSTRID_DICTIONARIES::kRememberedBits;
        default: return 0;
        }
    }

    // A straight record: steps that take a call are called; where the
    // stream has room for all of the record's fields and is unswapped, the
    // fields in place between them run with one check; else step by step.
    void WriteRecord(ds::BIT_STREAM& stream, const R& record)
    {
        const STEP* step = m_steps.begin();
        const STEP* const end = m_steps.end();
        while (step != end) {
            if (step->form == kFormCall) {
                step->bitsWrite ? step->bitsWrite(stream, record) : step->write(*step, stream, record);
                ++step;
                continue;
            }
            // A swapped stream has no run: its steps go one by one.
            if (!ds::BIT_STREAM::WRITE_RUN::Fits(stream, m_runBits)) {
                for (; step != end; ++step)
                    WriteStep(*step, stream, record);
                return;
            }
            ds::BIT_STREAM::WRITE_RUN run(stream);
            step = WriteRun(run, step, end, record);
            run.End();
            // A field in place the run could not take (a string id the
            // thread does not remember) goes by its own path.
            if (step != end && step->form != kFormCall) {
                WriteStep(*step, stream, record);
                ++step;
            }
        }
    }
    template <class T>
    static void PutForm(ds::BIT_STREAM::WRITE_RUN& run, const R& record, size_t offset)
    {
        run.Put(DEFAULT_FORM<T>::Word(At<T>(record, offset)), DEFAULT_FORM<T>::kBits);
    }
    // Writes the steps from `step` on into the run; the first that takes a
    // call (or end).
    static const STEP* WriteRun(ds::BIT_STREAM::WRITE_RUN& run, const STEP* step, const STEP* end, const R& record)
    {
        for (; step != end; ++step) {
            switch (step->form) {
            case kFormByte: PutForm<uint8_t>(run, record, step->offset); break;
            case kFormShort: PutForm<int16_t>(run, record, step->offset); break;
            case kFormWord: PutForm<uint16_t>(run, record, step->offset); break;
            case kFormInt: PutForm<int32_t>(run, record, step->offset); break;
            case kFormDword: PutForm<uint32_t>(run, record, step->offset); break;
            case kFormBool: PutForm<bool>(run, record, step->offset); break;
            case kFormFloat: PutForm<float>(run, record, step->offset); break;
            case kFormStrId: {
                const auto* words = mpSTRID_DICTIONARIES::RememberedWords(At<dsSTRID>(record, step->offset));
                if (!words)
                    return step;
                mpSTRID_DICTIONARIES::PutRememberedWords(run, *words);
                break;
            }
            default: return step;
            }
        }
        return end;
    }

    static void WriteStep(const STEP& step, ds::BIT_STREAM& stream, const R& record)
    {
        switch (step.form) {
        case kFormByte: DEFAULT_FORM<uint8_t>::Write(stream, At<uint8_t>(record, step.offset)); return;
        case kFormShort: DEFAULT_FORM<int16_t>::Write(stream, At<int16_t>(record, step.offset)); return;
        case kFormWord: DEFAULT_FORM<uint16_t>::Write(stream, At<uint16_t>(record, step.offset)); return;
        case kFormInt: DEFAULT_FORM<int32_t>::Write(stream, At<int32_t>(record, step.offset)); return;
        case kFormDword: DEFAULT_FORM<uint32_t>::Write(stream, At<uint32_t>(record, step.offset)); return;
        case kFormBool: DEFAULT_FORM<bool>::Write(stream, At<bool>(record, step.offset)); return;
        case kFormFloat: DEFAULT_FORM<float>::Write(stream, At<float>(record, step.offset)); return;
        case kFormStrId: DEFAULT_FORM<dsSTRID>::Write(stream, At<dsSTRID>(record, step.offset)); return;
        default: step.bitsWrite ? step.bitsWrite(stream, record) : step.write(step, stream, record); return;
        }
    }

    // A straight record read: where an unswapped stream holds all the bits
    // of the fixed-width fields from a step to the next other step, they are
    // read as one run, the bounds checked once (each would read whole on
    // its own there); every other step reads on its own.
    bool ReadRecord(ds::BIT_STREAM& stream, R& record) const
    {
        const STEP* step = m_steps.begin();
        const STEP* const end = m_steps.end();
        while (step != end) {
            if (step->readRunBits != 0 && !stream.GetByteSwap() &&
                ds::BIT_STREAM::READ_RUN::Fits(stream, step->readRunBits)) {
                ds::BIT_STREAM::READ_RUN run(stream);
                step = ReadRun(run, step, end, record);
                run.End();
                continue;
            }
            if (!ReadStep(*step, stream, record))
                return false;
            ++step;
        }
        return true;
    }
    template <class T>
    static void GetForm(ds::BIT_STREAM::READ_RUN& run, R& record, size_t offset)
    {
        At<T>(record, offset) = DEFAULT_FORM<T>::FromWord(run.Get(DEFAULT_FORM<T>::kBits));
    }
    // Reads the fixed-width steps from `step` on from the run; the first
    // other step (or end).
    static const STEP* ReadRun(ds::BIT_STREAM::READ_RUN& run, const STEP* step, const STEP* end, R& record)
    {
        for (; step != end; ++step) {
            switch (step->form) {
            case kFormByte: GetForm<uint8_t>(run, record, step->offset); break;
            case kFormShort: GetForm<int16_t>(run, record, step->offset); break;
            case kFormWord: GetForm<uint16_t>(run, record, step->offset); break;
            case kFormInt: GetForm<int32_t>(run, record, step->offset); break;
            case kFormDword: GetForm<uint32_t>(run, record, step->offset); break;
            case kFormBool: GetForm<bool>(run, record, step->offset); break;
            case kFormFloat: GetForm<float>(run, record, step->offset); break;
            default: return step;
            }
        }
        return end;
    }

    template <class T>
    static bool ReadForm(ds::BIT_STREAM& stream, T& out)
    {
        if (DEFAULT_FORM<T>::Read(stream, out))
            return true;
        out = T();
        return false;
    }
    // False when the step could not read whole: a fixed form that reads
    // has not overflowed the stream; the stream of any other step is asked.
    static bool ReadStep(const STEP& step, ds::BIT_STREAM& stream, R& record)
    {
        switch (step.form) {
        case kFormByte: return ReadForm(stream, At<uint8_t>(record, step.offset));
        case kFormShort: return ReadForm(stream, At<int16_t>(record, step.offset));
        case kFormWord: return ReadForm(stream, At<uint16_t>(record, step.offset));
        case kFormInt: return ReadForm(stream, At<int32_t>(record, step.offset));
        case kFormDword: return ReadForm(stream, At<uint32_t>(record, step.offset));
        case kFormBool: return ReadForm(stream, At<bool>(record, step.offset));
        case kFormFloat: return ReadForm(stream, At<float>(record, step.offset));
        case kFormStrId: return ReadForm(stream, At<dsSTRID>(record, step.offset)) && !stream.IsOverflow();
        default:
            return (step.bitsRead ? step.bitsRead(stream, record) : step.read(step, stream, record)) &&
                   !stream.IsOverflow();
        }
    }

    template <class T>
    static const T& At(const R& record, size_t offset)
    {
        return *reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(&record) + offset);
    }
    template <class T>
    static T& At(R& record, size_t offset)
    {
        return *reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(&record) + offset);
    }

    template <class T>
    static void WriteField(const STEP& step, ds::BIT_STREAM& stream, const R& record)
    {
        const T& value = At<T>(record, step.offset);
        if (step.direct)
            DEFAULT_FORM<T>::Write(stream, value);
        else if (step.packer)
            static_cast<PACKER_TPL<T>*>(step.packer)->LockedPack(stream, value);
        else
            PACKER_REGISTRY::Pack<T>(step.key, stream, value);
    }
    template <class T>
    static bool ReadField(const STEP& step, ds::BIT_STREAM& stream, R& record)
    {
        T& out = At<T>(record, step.offset);
        if (step.direct) {
            const bool ok = DEFAULT_FORM<T>::Read(stream, out) && !stream.IsOverflow();
            if (!ok)
                out = T();
            return ok;
        }
        if (step.packer)
            return static_cast<PACKER_TPL<T>*>(step.packer)->LockedUnpack(stream, out);
        return PACKER_REGISTRY::Unpack<T>(step.key, stream, out);
    }
    template <class T>
    static void ResolveField(STEP& step, PACKER_REGISTRY& registry)
    {
        bool typed = false;
        PACKER* packer = registry.ResolvePacker(step.key, *step.type, dsSTRID(), typed);
        step.packer = typed ? packer : nullptr;
        step.direct = typed && IsDefaultKind<T>(packer);
        step.form = step.direct ? FormOf<T>() : uint8_t(kFormCall);
        step.registryWrite = &RegistryWriteField<T>;
        step.registryRead = &RegistryReadField<T>;
    }
    template <class T>
    static void RegistryWriteField(const STEP& step, ds::BIT_STREAM& stream, const R& record)
    {
        PACKER_REGISTRY::PackValueField<T>(step.key, stream, At<T>(record, step.offset));
    }
    template <class T>
    static bool RegistryReadField(const STEP& step, ds::BIT_STREAM& stream, R& record)
    {
        return PACKER_REGISTRY::UnpackValueField<T>(step.key, stream, At<T>(record, step.offset));
    }

    // Brings the resolution up to date; whether the fields go straight.
    bool Resolve()
    {
        PACKER_REGISTRY& registry = PACKER_REGISTRY::Instance();
        if (m_generation != 0 && m_generation == registry.GetGeneration())
            return m_straight;
        // The structure's packer as the first BeginWriteStruct would make it.
        PACKER* keyed = registry.FindPacker(m_structureKey);
        STRUCTURE_PACKER_BASE* structure =
            keyed ? keyed->AsStructurePacker() : registry.CreateStructurePacker(m_structureKey);
        const uint32_t generation = registry.GetGeneration();
        m_straight = structure && structure->OpensWithoutState();
        m_runBits = 0;
        for (STEP& step : m_steps) {
            if (step.resolve)
                step.resolve(step, registry);
            m_runBits += RunBitsOf(step);
        }
        // Each fixed-width step's read run: its bits and those of the
        // fixed-width steps after it up to the next other step.
        uint32_t readRun = 0;
        for (int32_t i = m_steps.Count(); i-- > 0;) {
            STEP& step = m_steps[i];
            const bool fixed = step.form != kFormCall && step.form != kFormStrId;
            readRun = fixed ? readRun + RunBitsOf(step) : 0;
            step.readRunBits = readRun;
        }
        m_generation = generation;
        return m_straight;
    }

    void WriteThroughRegistry(ds::BIT_STREAM& stream, const R& record)
    {
        PACKER_REGISTRY::BeginWriteStruct(m_structureKey, stream);
        for (const STEP& step : m_steps)
            step.bitsWrite ? step.bitsWrite(stream, record) : step.registryWrite(step, stream, record);
        PACKER_REGISTRY::EndWriteStruct(m_structureKey, stream);
    }
    bool ReadThroughRegistry(ds::BIT_STREAM& stream, R& record)
    {
        if (!PACKER_REGISTRY::BeginReadStruct(m_structureKey, stream))
            return false;
        const int depth = PACKER_REGISTRY::GetReadDepth();
        bool ok = true;
        for (const STEP& step : m_steps) {
            ok = step.bitsRead ? step.bitsRead(stream, record) : step.registryRead(step, stream, record);
            if (!ok || stream.IsOverflow()) {
                ok = false;
                break;
            }
        }
        if (PACKER_REGISTRY::GetReadDepth() >= depth)
            ok = PACKER_REGISTRY::EndReadStruct(m_structureKey, stream) && ok;
        return ok;
    }

    dsSTRID m_structureKey;
    dsVECTOR<STEP> m_steps;
    uint32_t m_generation = 0;
    uint32_t m_runBits = 0;   // the most bits a record's runs write
    bool m_straight = false;
};

}   // namespace mp
