// Animation banks: the file reader, the base loader, the registry, the
// bank's named sections and the binding to a template.
#include "engine/anim/anm_bank.h"

#include <cstring>
#include <utility>
#include <vector>

#include "engine/anim/anm_animation.h"
#include "engine/anim/anm_bank_record.h"
#include "engine/anim/anm_root_motion.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/anim/anm_tran_desc.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fio_system.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"

namespace {

// The least bytes of a sequence record (a chunk header) and of a path
// (its name's length and its list's end marker).
constexpr int32_t kSequenceBytes = 6;
constexpr int32_t kPathBytes = 10;
constexpr int32_t kBankCellBytes = 3;

bool BankReadCount(fioFILE& file, const fioCHUNK& chunk, int32_t& count, int32_t entryBytes)
{
    return fioChunkRoom(file, chunk) >= 4 && file.Read(&count, 4, 4) == 4 && count >= 0 &&
           int64_t(count) * entryBytes <= fioChunkRoom(file, chunk);
}

// Leaves the chunk at its end whatever its reader did.
void BankLeaveChunk(fioFILE& file, const fioCHUNK& chunk)
{
    file.SetFlags(file.GetFlags() & ~fioFLAG_READ_ERROR);
    if (chunk.end >= 0)
        file.SetPosition(chunk.end);
}

struct BANK_SECTION {
    dsSTRING name;
    dsSTRING type;
    psSECTION section;
};

dsVECTOR<BANK_SECTION>& BankSections()
{
    static auto* sections = new dsVECTOR<BANK_SECTION>();
    return *sections;
}

}   // namespace

// --- named sections ---------------------------------------------------------------

void animRegisterBankSection(const char* name, const char* type, const psSECTION& section)
{
    for (BANK_SECTION& s : BankSections())
        if (std::strcmp(s.name.CStr(), name) == 0 && std::strcmp(s.type.CStr(), type) == 0) {
            s.section = section;
            return;
        }
    BankSections().Push(BANK_SECTION{dsSTRING(name), dsSTRING(type), section});
}

psSECTION animFindBankSection(const char* name, const char* type)
{
    if (!name || !*name)
        return psSECTION();
    for (const BANK_SECTION& s : BankSections())
        if (std::strcmp(s.name.CStr(), name) == 0 && std::strcmp(s.type.CStr(), type) == 0)
            return s.section;
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return psSECTION();
    const psSECTION loaded = loader->LoadFile(name, name, type);
    if (!loaded.IsNull())
        animRegisterBankSection(name, type, loaded);
    return loaded;
}

void animClearBankSections() { BankSections().Destroy(); }

// --- the base loader --------------------------------------------------------------

std::unique_ptr<animBANK_LOADER> animBANK_LOADER::MakeLoader() const
{
    auto loader = std::make_unique<animBANK_LOADER>();
    loader->owner = owner;
    return loader;
}

const animSEQ_PROP_NAMES& animBANK_LOADER::CreatePropertyApplier() const { return animTPL_FLAGS::Get(); }

void animBANK_LOADER::ApplyProperties(const psSECTION& section, animSEQ_PROPS& record)
{
    const animSEQ_PROP_NAMES& schema = CreatePropertyApplier();
    record.registry = &schema;
    if (!common.IsNull())
        animSeqPropsParse(schema, common, record);
    if (!section.IsNull())
        animSeqPropsParse(schema, section, record);
    schema.Finish(record);
}

bool animBANK_LOADER::ReadExtensionChunk(const fioCHUNK& chunk, fioFILE& file)
{
    dsSTRING name;
    switch (chunk.id) {
    case animBANK_CHUNK_LAYERS: {
        if (!animReadBankString(file, chunk, name))
            return false;
        const psARRAY list = animFindBankSection(name.CStr(), "bank_layers").GetArray("LayerList");
        for (int i = 0; i < list.Count(); ++i) {
            const psSECTION element = list.GetSection(i);
            if (!element.IsNull())
                layers.Push(animReadLayerDesc(element));
        }
        return true;
    }
    case animBANK_CHUNK_COMMON_PROPS:
        if (!animReadBankString(file, chunk, name))
            return false;
        common = animFindBankSection(name.CStr(), "bank_seq_props_common");
        return true;
    case animBANK_CHUNK_SEQ_PROPS:
        // The names follow the sequences, one each, in their order.
        if (!bank || !bank->sequencesRead)
            return false;
        for (animSEQ_PROPS& record : bank->sequences) {
            if (!animReadBankString(file, chunk, name))
                return false;
            if (!owner || !record.sequence)
                continue;
            const psSECTION section = animFindBankSection(name.CStr(), "bank_seq_props");
            if (!section.IsNull())
                ++propertySections;
            ApplyProperties(section, record);
        }
        return true;
    default: return false;
    }
}

// --- the bank ---------------------------------------------------------------------

animKEY_BLOCKS::~animKEY_BLOCKS()
{
    for (float* block : m_blocks)
        dsFree(block);
}

float* animKEY_BLOCKS::Add(int64_t bytes)
{
    float* block = static_cast<float*>(dsMalloc(size_t(bytes > 0 ? bytes : 1)));
    m_blocks.Push(block);
    return block;
}

animLOADED_BANK::animLOADED_BANK(std::unique_ptr<animBANK_LOADER> loader) : m_loader(std::move(loader))
{
    if (!m_loader)
        m_loader = std::make_unique<animBANK_LOADER>();
    m_loader->bank = this;
}

animLOADED_BANK::~animLOADED_BANK()
{
    // The arena's blocks go back together, chunk by chunk.
    dsARENA_FREE_BATCH batch;
    sequences.Destroy();
    ranges.Destroy();
    paths.Destroy();
}

m3dANIM_RANGE* animLOADED_BANK::GetSequence(const animHANDLE& handle) const
{
    if (handle.index < 0 || handle.index >= sequences.Count())
        return nullptr;
    return sequences[handle.index].sequence;
}

float animLOADED_BANK::GetPlayRateBase(const animHANDLE& handle) const
{
    if (handle.index < 0 || handle.index >= sequences.Count())
        return 1.0f;
    const float rate = sequences[handle.index].values.GetFloat(animTPL_FLAGS::Get().playRate);
    return rate > 0.0f ? rate : 1.0f;
}

const objTRACK* animLOADED_BANK::FindPath(const char* name) const
{
    for (int32_t i = 0; i < paths.Count(); ++i)
        if (std::strcmp(paths[i].CStr(), name) == 0)
            return &clip.tracks[i];
    return nullptr;
}

int32_t animLOADED_BANK::FindSequence(const char* name) const
{
    for (int32_t i = 0; i < ranges.Count(); ++i)
        if (sequences[i].sequence && std::strcmp(ranges[i].name.CStr(), name) == 0)
            return i;
    return -1;
}

// A bank holds its sequences by the hundred: the record's reading and the
// range's making are built into the loop (the calls this file can see).
[[gnu::flatten]] bool animLOADED_BANK::ReadSequences(fioFILE& file, const fioCHUNK& chunk)
{
    int32_t count = 0;
    // A count the chunk cannot hold is refused before anything is made.
    if (sequencesRead) {
        osLogOutput("animation bank: a second sequence list is left out");
        return true;
    }
    if (!BankReadCount(file, chunk, count, kSequenceBytes)) {
        osLogOutput("animation bank: a sequence count the chunk cannot hold; no sequences read");
        return true;
    }
    ranges.Resize(count);
    sequences.Resize(count);
    sequencesRead = true;
    // One record read into again and again; the names, texts and event
    // lists go to the bank's arena.
    objTEMPLATE_MATERIAL record;
    animEVENT_TAGS_SEEN seen;
    for (int32_t i = 0; i < count && fioChunkRoom(file, chunk) > 0; ++i) {
        const int32_t at = file.GetPosition();
        if (!animReadBankObject(file, record, &m_arena, &seen)) {
            osLogOutput("animation bank: sequence %d does not read; it is left out", int(i));
            fioCHUNK other;
            // A record that is no 765 is passed over by its own end.
            if (file.GetPosition() == at && !(fioReadListHeader(file, other) && fioSkipListChunk(file, other)))
                return true;
            continue;
        }
        m3dANIM_RANGE& range = ranges[i];
        animRangeFromRecord(range, record, &clip, &m_arena, &seen);
        // Equal frames are valid too, though of neither direction; the
        // bank's clip is sampled through the template's shared clips.
        range.flags |= m3dRANGE_VALID | m3dRANGE_SHARED_CLIP;
        sequences[i].sequence = &range;
        // The record is read into afresh next: its name moves on.
        sequences[i].name = std::move(record.name);
    }
    return true;
}

bool animLOADED_BANK::ReadPaths(fioFILE& file, const fioCHUNK& chunk)
{
    int32_t count = 0;
    if (!BankReadCount(file, chunk, count, kPathBytes)) {
        osLogOutput("animation bank: a path count the chunk cannot hold; no paths read");
        return true;
    }
    paths.Clear();
    clip.tracks.Clear();
    paths.Reserve(count);
    clip.tracks.Reserve(count);
    // The splines and their keys go to one block as large as the rest of
    // the chunk, which holds them and more (each spline record's framing
    // takes more bytes than its object); the splines borrow their keys
    // from it. What does not fit goes to the heap.
    const int64_t room = fioChunkRoom(file, chunk);
    fioKEY_BLOCK keys;
    keys.next = m_keys.Add(room);
    keys.end = keys.next + room / 4;
    file.SetSplineKeyBlock(&keys);
    for (int32_t i = 0; i < count; ++i) {
        dsSTRING name;
        objTRACK& track = clip.tracks.PushDefault();
        if (!animReadBankString(file, chunk, name, &m_arena) || track.Read(file) != 1 ||
            (chunk.end >= 0 && file.GetPosition() > chunk.end)) {
            osLogOutput("animation bank: path %d does not read; the paths end there", int(i));
            clip.tracks.Pop();
            break;
        }
        paths.Push(std::move(name));
    }
    file.SetSplineKeyBlock(nullptr);
    TakeRootPath();
    return true;
}

void animLOADED_BANK::TakeRootPath()
{
    for (int32_t i = 0; i < paths.Count(); ++i) {
        if (std::strcmp(paths[i].CStr(), "ROOT") != 0)
            continue;
        animTakeRootTrack(clip, i);
        return;
    }
}

void animLOADED_BANK::ReadNamedTransitions(fioFILE& file, const fioCHUNK& chunk)
{
    dsSTRING name;
    if (!animReadBankString(file, chunk, name))
        return;
    const psSECTION section = animFindBankSection(name.CStr(), "bank_trans");
    if (section.IsNull())
        return;
    animSEQ_TABLE table;
    for (int32_t i = 0; i < ranges.Count(); ++i)
        table.entries.Push(animSEQ_TABLE_ENTRY{ranges[i].name, 0, i});
    animTRAN_LOADER loader;
    loader.table = &transitions;
    loader.sequences = &table;
    if (!animTranLoad(loader, section))
        osLogOutput("animation bank: transitions \"%s\" do not compile: %s", name.CStr(), loader.error.CStr());
}

bool animLOADED_BANK::ReadTransitionTable(fioFILE& file, const fioCHUNK& chunk)
{
    // The cells must fit the chunk: n x n of them, n within a table's states.
    const int32_t at = file.GetPosition();
    int32_t n = 0;
    if (fioChunkRoom(file, chunk) < 4 || file.Read(&n, 4, 4) != 4 || n < 0 || n > animTRANSITION_MAX_STATES ||
        int64_t(n) * n * kBankCellBytes > fioChunkRoom(file, chunk)) {
        osLogOutput("animation bank: a transition table that its chunk cannot hold is left out");
        return true;
    }
    file.SetPosition(at);
    animTRANSITION_TABLE table;
    if (table.Read(file)) {
        transitions.tables.Destroy();
        transitions.tables.Push(table);
    }
    return true;
}

void animLOADED_BANK::ReadExtension(fioFILE& file, const fioCHUNK& chunk)
{
    for (;;) {
        fioCHUNK part;
        if (fioChunkRoom(file, chunk) < 2 || !fioReadListHeader(file, part) || part.id == fioCHUNK_END_ID ||
            (chunk.end >= 0 && part.end > chunk.end))
            break;
        if (!m_loader->ReadExtensionChunk(part, file)) {
            osLogOutput("animation bank: extension chunk %d is refused; the block ends there", int(part.id));
            break;
        }
        BankLeaveChunk(file, part);
    }
    m_loader->common = psSECTION();
}

bool animLOADED_BANK::ReadChunk(fioFILE& file, const fioCHUNK& chunk)
{
    switch (chunk.id) {
    case animBANK_CHUNK_SEQUENCES: return ReadSequences(file, chunk);
    case animBANK_CHUNK_PATHS: return ReadPaths(file, chunk);
    case animBANK_CHUNK_NAMED_TRANSITIONS: ReadNamedTransitions(file, chunk); return true;
    case animBANK_CHUNK_TRANSITIONS: return ReadTransitionTable(file, chunk);
    case animBANK_CHUNK_EXTENSION: ReadExtension(file, chunk); return true;
    default: return false;
    }
}

bool animLOADED_BANK::Read(fioFILE& file)
{
    // An empty file is an empty bank. Any other bank ends at its end
    // marker: a file cut before it (at a chunk boundary, or inside the
    // marker) would otherwise load as if it were whole.
    if (file.GetBytesLeft() == 0)
        return true;
    const int32_t headerBytes = file.GetChunkHeaderBytes();
    for (;;) {
        fioCHUNK chunk;
        if (file.GetBytesLeft() < headerBytes) {
            osLogOutput("animation bank: ends early at byte %d (no end marker)", int(file.GetPosition()));
            return false;
        }
        // A whole header whose end lies outside the file: a damaged file.
        if (!fioReadListHeader(file, chunk)) {
            osLogOutput("animation bank: a chunk header out of the file");
            return false;
        }
        if (chunk.id == fioCHUNK_END_ID)
            return true;
        if (!ReadChunk(file, chunk)) {
            osLogOutput("animation bank: unknown chunk %d", int(chunk.id));
            return false;
        }
        BankLeaveChunk(file, chunk);
    }
}

// --- the registry -----------------------------------------------------------------

animBANK_REGISTRY& animGetBankRegistry()
{
    static auto* registry = new animBANK_REGISTRY();
    return *registry;
}

const char* animBankExtension() { return ".abk"; }

int32_t animBANK_REGISTRY::LoadBankFromStream(const char* name, std::unique_ptr<animBANK_LOADER> loader, fioFILE& file)
{
    auto bank = std::make_shared<animLOADED_BANK>(std::move(loader));
    m_entries.Push(ENTRY{dsSTRING(name ? name : ""), bank});
    if (!bank->Read(file)) {
        m_entries.Pop();
        return -1;
    }
    return m_entries.Count() - 1;
}

int32_t animBANK_REGISTRY::LoadBank(const char* name, std::unique_ptr<animBANK_LOADER> loader)
{
    dsSTRING folder;
    const apCONFIG* config = apConfigGetGlobal();
    if (!name || !config || !config->GetString("Animation", "PathBank", folder) || folder.Length() == 0) {
        osLogOutput("animation bank \"%s\": no \"PathBank\" in section \"Animation\"", name ? name : "");
        return -1;
    }
    return LoadBankFromFolder(folder.CStr(), name, std::move(loader));
}

int32_t animBANK_REGISTRY::LoadBankFromFolder(const char* folder, const char* name,
                                              std::unique_ptr<animBANK_LOADER> loader)
{
    fioFILE* file = name ? fioSYSTEM::Get().Open(folder, name, animBankExtension() + 1, fioFLAG_READ) : nullptr;
    if (!file) {
        osLogOutput("animation bank \"%s\": cannot open it in \"%s\"", name ? name : "", folder);
        return -1;
    }
    // The file's bytes are read at once and the bank read from them: its
    // records and their fields then come from memory, not one read each.
    std::vector<unsigned char> bytes(size_t(file->GetSize()));
    const bool whole = file->ReadLarge(bytes.data(), int32_t(bytes.size())) == int32_t(bytes.size());
    const uint32_t order = file->GetFlags() & (fioFLAG_SWAP | fioFLAG_SIZELESS_CHUNKS);
    fioCloseFile(file);
    if (!whole) {
        osLogOutput("animation bank \"%s\": cannot read it in \"%s\"", name, folder);
        return -1;
    }
    fioFILE_MEM memory;
    memory.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ | order);
    return LoadBankFromStream(name, std::move(loader), memory);
}

void animBANK_REGISTRY::Clear() { m_entries.Destroy(); }

animLOADED_BANK* animBANK_REGISTRY::GetBank(int32_t index) const
{
    return index >= 0 && index < m_entries.Count() ? m_entries[index].bank.get() : nullptr;
}

const char* animBANK_REGISTRY::GetName(int32_t index) const
{
    return index >= 0 && index < m_entries.Count() ? m_entries[index].name.CStr() : "";
}

int32_t animBANK_REGISTRY::Find(const char* name) const
{
    for (int32_t i = 0; name && i < m_entries.Count(); ++i)
        if (std::strcmp(m_entries[i].name.CStr(), name) == 0)
            return i;
    return -1;
}

// --- binding ----------------------------------------------------------------------

void animBindBank(const animLOADED_BANK& bank, objTEMPLATE& tpl)
{
    objSHARED_CLIP entry;
    entry.key = &bank.clip;
    entry.clip = &bank.clip;
    entry.owner = bank.weak_from_this().lock();
    dsVECTOR<m3dOBJECT*> objects;
    m3dOBJECT::BuildIndexTable(tpl.root, objects);
    entry.remap.Resize(objects.Count(), int16_t(-1));
    for (int32_t i = 0; i < objects.Count(); ++i) {
        if (!objects[i])
            continue;
        for (int32_t p = 0; p < bank.paths.Count() && p < 32767; ++p)
            if (std::strcmp(bank.paths[p].CStr(), objects[i]->GetName()) == 0) {
                entry.remap[i] = int16_t(p);
                break;
            }
    }
    tpl.AddSharedClip(entry);
}
