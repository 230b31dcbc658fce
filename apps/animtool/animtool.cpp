// animtool commands: a transition description compiled over named layers,
// and a transition cache, listed as the cells that differ from the default;
// layer descriptions read back; a blend tree's fade followed frame by frame;
// the template parameter schema; an animation bank (an animation project
// is animtool_project.cpp's).
#include "apps/animtool/animtool.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/anim_transition.h"
#include "engine/anim/anm_bank.h"
#include "engine/anim/anm_blend_tree.h"
#include "engine/anim/anm_layer_desc.h"
#include "engine/anim/anm_lipsync.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/anim/anm_tran_cache.h"
#include "engine/anim/anm_tran_desc.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_iter.h"
#include "engine/ps/ps_text_reader.h"

namespace {

// Goes to out with exit code 0 when help is asked for, and to err with exit code 2 when the
// arguments do not fit a command. Failures in the work itself return 1 with their own message.
const char kUsage[] = "usage: animtool tran DESC.ps SEQ,SEQ,... [SEQ,...] [-set NAME] | animtool abd FILE.abd | "
                      "animtool layers FILE.ps | animtool blend REQUESTED LENGTH [FPS] | animtool schema | "
                      "animtool bank FILE.abk | animtool project FILE.ps | animtool variants FILE.ps [SECTION] | "
                      "animtool lipsync FILE.spl\n";

// The frames animtool blend follows a fade at most.
constexpr int32_t kBlendMaxFrames = 100000;

// The file's bytes; false with the reason on err.
bool ReadFile(const char* path, std::vector<char>& bytes, std::FILE* err)
{
    int32_t size = 0;
    int readError = 0;
    // A null buffer is the sign of failure, with the reason in readError; size is used only once
    // the buffer is known to be there.
    char* data = osReadWholeFileBytes(path, &size, &readError);
    if (!data) {
        std::fprintf(err, "animtool: %s: cannot read: %s\n", path, osErrorText(readError));
        return false;
    }
    bytes.assign(data, data + size);
    // The bytes are copied into the vector first, so the buffer can be released here and callers
    // have nothing to free.
    dsFree(data);
    return true;
}

// The first section of a parameter script's text; false with the reason
// written when the text does not parse or holds no section.
bool FirstSection(const char* path, const std::vector<char>& bytes, psSECTION& file, psSECTION& first, std::FILE* err)
{
    psPARSER parser;
    if (!parser.Parse(bytes.data(), bytes.data() + bytes.size(), file)) {
        // The parser keeps the line it stopped at, so the message has the form path(line): reason.
        std::fprintf(err, "animtool: %s(%d): %s\n", path, parser.GetLine(), parser.GetError().CStr());
        return false;
    }
    // The iterator is limited to entries of the section kind, so anything else at the top level
    // ahead of the first section is passed over.
    psSECTION_ITERATOR it(file, PS_KIND_SECTION);
    if (it.IsEnd()) {
        std::fprintf(err, "animtool: %s: no section\n", path);
        return false;
    }
    first = it.GetSection();
    return true;
}

// The slot's name: the layer's sequence, "~UNDEF~" for the last slot, else
// its number.
std::string SlotName(const std::vector<std::string>* names, int32_t slot, int32_t n)
{
    // The last slot is tested before the names, so it prints as undefined even if a name stands at
    // that index. With names {idle, walk} and n = 3, slot 1 gives walk and slot 2 gives ~UNDEF~. A
    // null list, or a slot outside it, falls back to the number.
    if (slot == n - 1)
        return "~UNDEF~";
    if (names && slot >= 0 && slot < int32_t(names->size()))
        return (*names)[size_t(slot)];
    return std::to_string(slot);
}

// Serves both tran, which has sequence names to pass, and abd, which passes null and so gets slot
// numbers. Layers follow the order of set.tables.
void PrintTable(const animTRANSITION_SET& set, const std::vector<std::vector<std::string>>* layers, std::FILE* out)
{
    for (int32_t l = 0; l < set.tables.Count(); ++l) {
        const animTRANSITION_TABLE& t = set.tables[l];
        const int32_t n = t.GetStateCount();
        std::fprintf(out, "layer %d: %d states\n", int(l), int(n));
        // The defaults are built anew for each layer because the table's size depends on that
        // layer's state count, and the two tables are compared index by index.
        animTRANSITION_TABLE defaults;
        defaults.Create(n);
        defaults.InitDefaults();
        // A table beyond the given name lists gets null and prints numbers instead of reading past
        // the end.
        const std::vector<std::string>* names = layers && l < int32_t(layers->size()) ? &(*layers)[size_t(l)] : nullptr;
        for (int32_t b = 0; b < n; ++b)
            for (int32_t a = 0; a < n; ++a) {
                // The column a is the state left and the row b the state entered: with n = 3,
                // going from 2 to 1 is cell 2 + 1 * 3 = 5. The outer loop runs over b, so the
                // output is grouped by the state entered.
                const animTRANSITION_CELL& c = *t.GetCell(a + b * n);
                const animTRANSITION_CELL& d = *defaults.GetCell(a + b * n);
                if (c == d)
                    continue;
                animTRANSITION x;
                // Cells are compared in their stored form and decoded only when they differ.
                c.Decode(x);
                // A target of -1 means no slot and prints as a dash; SlotName would turn it into
                // the text "-1".
                const std::string next = x.target == -1 ? "-" : SlotName(names, x.target, n);
                std::fprintf(out, "%s -> %s %.3f %s %s %s\n", SlotName(names, a, n).c_str(),
                             SlotName(names, b, n).c_str(), double(x.time), next.c_str(), animTranModeName(x.tran),
                             animTranBlendName(x.blend));
            }
    }
}

int RunTran(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    const char* path = argv[2];
    std::vector<std::vector<std::string>> layers;
    const char* setName = nullptr;
    for (int i = 3; i < argc; ++i) {
        // The option may stand before, between or after the layer lists, but only once and with a
        // value after it; otherwise the usage is printed.
        if (std::strcmp(argv[i], "-set") == 0) {
            if (i + 1 >= argc || setName) {
                std::fputs(kUsage, err);
                return 2;
            }
            // Stepping i here consumes the value, which would otherwise be taken for another layer
            // list on the next turn.
            setName = argv[++i];
            continue;
        }
        // Each remaining argument opens a layer, even one that yields no names, so a layer's
        // number is its position among the lists.
        std::vector<std::string>& names = layers.emplace_back();
        std::string list = argv[i];
        size_t start = 0;
        // The bound includes start == size, where substr is still valid and gives an empty name:
        // "a," yields "a", then an empty piece that is dropped. Dropped pieces take no slot, so
        // "a,,b" puts a in slot 0 and b in slot 1.
        while (start <= list.size()) {
            const size_t comma = list.find(',', start);
            const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!name.empty())
                names.push_back(name);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    std::vector<char> bytes;
    if (!ReadFile(path, bytes, err))
        return 1;
    // Checked after the file is read, so an unreadable file exits with 1 even when the layer lists
    // are missing too.
    if (layers.empty()) {
        std::fputs(kUsage, err);
        return 2;
    }
    psSECTION file, first;
    if (!FirstSection(path, bytes, file, first, err))
        return 1;
    // An empty cache path means the name cannot be used for a set. Testing it before the load lets
    // the message name the set rather than the script.
    if (setName && animTranCachePath(setName).IsEmpty()) {
        std::fprintf(err, "animtool: %s: not a set name\n", setName);
        return 1;
    }
    animSEQ_TABLE sequences;
    dsVECTOR<int32_t> counts;
    for (size_t l = 0; l < layers.size(); ++l) {
        for (size_t s = 0; s < layers[l].size(); ++s) {
            // Each name is bound to the layer and slot given by its place on the command line. For
            // "idle,walk run", walk gets layer 0 slot 1 and run gets layer 1 slot 0. PrintTable
            // looks names up by the same two indices, so the orders must stay in step.
            animSEQ_TABLE_ENTRY& e = sequences.entries.PushDefault();
            e.name = dsSTRING(layers[l][s].c_str());
            e.layer = int32_t(l);
            e.slot = int32_t(s);
        }
        counts.Push(int32_t(layers[l].size()));
    }
    animTRANSITION_SET set;
    animTRAN_LOADER loader;
    // The loader is given pointers to these locals, so set, sequences and counts have to outlive
    // the animTranLoad call.
    loader.table = &set;
    loader.sequences = &sequences;
    loader.layers = &counts;
    if (setName)
        loader.setName = dsSTRING(setName);
    if (!animTranLoad(loader, first)) {
        std::fprintf(err, "animtool: %s: %s\n", path, loader.error.CStr());
        return 1;
    }
    PrintTable(set, &layers, out);
    return 0;
}

int RunAbd(const char* path, std::FILE* out, std::FILE* err)
{
    std::vector<char> bytes;
    if (!ReadFile(path, bytes, err))
        return 1;
    fioFILE_MEM file;
    file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    animTRANSITION_SET set;
    if (!animTranCacheReadFile(file, INT32_MIN, nullptr, set)) {
        std::fprintf(err, "animtool: %s: not a transition cache\n", path);
        return 1;
    }
    int32_t version = 0;
    // The version is copied straight from the four bytes at offset 8, in the host's byte order. It
    // is fetched only after the reader has accepted the file; memcpy avoids reading an integer
    // through a char pointer.
    std::memcpy(&version, bytes.data() + 8, 4);
    std::fprintf(out, "version %d\n", int(version));
    PrintTable(set, nullptr, out);
    return 0;
}

void PrintList(const char* key, const dsVECTOR<dsSTRING>& list, std::FILE* out)
{
    // Each value brings its own separator, giving "key = a, b"; an empty list still prints its key
    // and the equals sign.
    std::fprintf(out, "  %s =", key);
    for (int32_t i = 0; i < list.Count(); ++i)
        std::fprintf(out, "%s %s", i == 0 ? "" : ",", list[i].CStr());
    std::fputc('\n', out);
}

void PrintLayer(const dsSTRID& name, const animLAYER_DESC& desc, std::FILE* out)
{
    std::fprintf(out, "layer \"%s\": %s\n", name.GetStr(),
                 desc.Kind() == animLAYER_KIND::NONE ? "(none)" : desc.KindId().GetStr());
    // The casts are separate tests rather than an else chain, so a description whose class matches
    // several of them prints each matching block.
    if (const auto* roots = dynamic_cast<const animLAYER_DESC_ROOTS*>(&desc)) {
        PrintList("RootObjectNameList", roots->rootNames, out);
        PrintList("RootObjectNameExclList", roots->exclNames.names, out);
        PrintList("RootObjectNameInclList", roots->inclNames.names, out);
        PrintList("affIncl", roots->affect.include, out);
        PrintList("affExcl", roots->affect.exclude, out);
    }
    if (const auto* anims = dynamic_cast<const animLAYER_DESC_ANIMS*>(&desc))
        PrintList("AnimList", anims->animNames, out);
    if (const auto* main = dynamic_cast<const animLAYER_DESC_MAIN*>(&desc))
        std::fprintf(out, "  MaxTreeDepth = %d\n", int(main->maxTreeDepth));
    if (const auto* aux = dynamic_cast<const animLAYER_DESC_AUX*>(&desc))
        std::fprintf(out, "  MaxTreeDepth = %d\n  Weight = %.3f\n  BlendTime = %.3f\n", int(aux->maxTreeDepth),
                     double(aux->weight), double(aux->blendTime));
    if (const auto* excl = dynamic_cast<const animLAYER_DESC_AUX_EXCL*>(&desc))
        PrintList("listObjExlAdditive", excl->additiveExclNames, out);
}

// Each element of the first section's "LayerList", read, written in the
// binary form and read back before it is printed.
int RunLayers(const char* path, std::FILE* out, std::FILE* err)
{
    std::vector<char> bytes;
    if (!ReadFile(path, bytes, err))
        return 1;
    psSECTION file, first;
    if (!FirstSection(path, bytes, file, first, err))
        return 1;
    const psARRAY list = first.GetArray("LayerList");
    for (int i = 0; i < list.Count(); ++i) {
        const psSECTION element = list.GetSection(i);
        if (element.IsNull()) {
            std::fprintf(err, "animtool: %s: LayerList element %d is not a section\n", path, i);
            return 1;
        }
        // The name comes back beside the description and is not part of what is written below, so
        // the printout takes the name from here and the fields from the copy read back.
        const animNAMED_LAYER_DESC named = animReadLayerDesc(element);
        fioFILE_MEM written;
        written.OpenWrite(0, fioFLAG_WRITE);
        animWriteLayerDescFile(written, *named.desc);
        fioFILE_MEM back;
        // The reader works on the writer's buffer, so written has to stay in scope and untouched
        // until the description has been read.
        back.OpenBuffer(written.GetBuffer(), written.GetSize(), fioFLAG_READ);
        animLAYER_DESC_PTR reread(animReadLayerDescFile(back));
        // Null means the binary form could not be read. Layers before this one have already been
        // printed by then.
        if (!reread) {
            std::fprintf(err, "animtool: %s: layer %d does not read back\n", path, i);
            return 1;
        }
        PrintLayer(named.name, *reread, out);
    }
    return 0;
}

// A number with nothing after it; false for anything else.
bool ParseNumber(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    // end == text means no number was found, and a character left at end rejects text such as
    // "30fps". The finite test is needed because strtod accepts "inf" and "nan" and returns
    // infinity for an overflow such as "1e999".
    return end != text && *end == 0 && std::isfinite(out);
}

// Two sequences of one length, the transition between them the requested
// blend time with an interruption and a fade.
class BLEND_TABLE final : public animTREE_OWNER {
public:
    BLEND_TABLE(float requested, float length) : m_requested(requested)
    {
        // Both sequences get the same frames and duration, and the direction is updated once the
        // range is filled in.
        for (m3dANIM_RANGE& r : m_ranges) {
            r.endFrame = 30.0f;
            r.duration = length;
            r.UpdateDirection();
        }
    }
    m3dANIM_RANGE* GetSequence(const animHANDLE& h) const override
    {
        // Only handles {0, -1} and {1, -1} exist in this table. The cast is there because the
        // interface hands out a mutable range from a const method.
        return h.sub == -1 && (h.index == 0 || h.index == 1) ? const_cast<m3dANIM_RANGE*>(&m_ranges[h.index]) : nullptr;
    }
    float GetPlayRateBase(const animHANDLE&) const override { return 1.0f; }
    int32_t GetSequenceCount() const override { return 2; }
    // The answer is the same whichever sequence is being left, and the target is the requested
    // sequence itself.
    bool GetTransition(const animHANDLE&, const animHANDLE& to, objBODY_TRANSITION& out) const override
    {
        out.cell.time = m_requested;
        out.cell.tran = animTRAN_INTERRUPT;
        out.cell.blend = animBLEND_LAST_BEGINNING;
        out.target = to.index;
        return true;
    }
    bool GetSequenceLength(const animHANDLE& h, float& seconds, bool& isFake) const override
    {
        // GetSequence decides which handles are valid; for the others the outputs are left
        // untouched.
        const m3dANIM_RANGE* r = GetSequence(h);
        if (!r)
            return false;
        seconds = r->duration;
        isFake = false;
        return true;
    }

private:
    float m_requested;
    m3dANIM_RANGE m_ranges[2];
};

// A tree plays the first sequence, is asked for the second and steps at
// FPS until the fade collapses: the fade's blend time and minimum step,
// then per frame its elapsed time and weight.
int RunBlend(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    double requested = 0.0, length = 0.0, fps = 30.0;
    // The count is tested first, which keeps the later argv reads in bounds. Length and fps must
    // be above zero, the latter because the frame step divides by it; fps stays at 30 when it is
    // not given.
    if (argc < 4 || argc > 5 || !ParseNumber(argv[2], requested) || !ParseNumber(argv[3], length) ||
        (argc == 5 && !ParseNumber(argv[4], fps)) || length <= 0.0 || fps <= 0.0) {
        std::fputs(kUsage, err);
        return 2;
    }
    // Declared before the tree, which is given its address, so the table is destroyed after it.
    BLEND_TABLE table{float(requested), float(length)};
    animBLEND_TREE tree(&table);
    tree.maxDepth = 1;
    tree.request.Play(animHANDLE{0, -1}, animSTART_CYCLIC, 0.0f);
    // Applied at once so that the first sequence is already playing when the second is requested.
    // The second request is left for the tree's update in the loop, which starts the fade.
    tree.ApplyRequest();
    tree.request.Play(animHANDLE{1, -1}, animSTART_CYCLIC, 0.0f);
    const float dt = float(1.0 / fps);
    for (int32_t frame = 1; frame <= kBlendMaxFrames; ++frame) {
        uint32_t flags = 0;
        tree.Update(dt, flags);
        // While the fade runs it is the tree's root. A root of another type means it has
        // collapsed; if that happens on frame 1, no blend line is printed.
        const auto* fade = dynamic_cast<const animFADE_NODE*>(tree.GetRoot());
        if (!fade) {
            std::fprintf(out, "collapses at frame %d\n", int(frame));
            return 0;
        }
        // The fade's settings are printed once, from the first frame. A negative minimum step
        // stands for none set and is shown as 0.005.
        if (frame == 1)
            std::fprintf(out, "blend %g min-step %g\n", double(fade->blendTime),
                         double(fade->minStep >= 0.0f ? fade->minStep : 0.005f));
        std::fprintf(out, "frame %d elapsed %g weight %g\n", int(frame), double(fade->elapsed), double(fade->weight));
    }
    // Reached only when the frame limit runs out; at 30 fps, 100000 frames are about 3333 seconds
    // of playing time.
    std::fprintf(err, "animtool: the fade does not collapse within %d frames\n", int(kBlendMaxFrames));
    return 1;
}

// The template parameter schema, one slot a line.
int RunSchema(std::FILE* out)
{
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    // The rows hold references, so the schema's lists are walked in place. Numbering restarts at 0
    // for each kind, so a slot is identified by kind and number together.
    const struct {
        const char* kind;
        const dsVECTOR<dsSTRING>& names;
    } lists[] = {{"bool", schema.boolNames}, {"float", schema.floatNames}, {"id", schema.stringNames}};
    for (const auto& list : lists)
        for (int32_t i = 0; i < list.names.Count(); ++i)
            std::fprintf(out, "%s %d %s\n", list.kind, int(i), list.names[i].CStr());
    // Enumerations print their values on the same line, in order, so a value's position after the
    // name is its index.
    for (int32_t i = 0; i < schema.enums.Count(); ++i) {
        std::fprintf(out, "enum %d %s", int(i), schema.enums[i].name.CStr());
        for (const dsSTRING& value : schema.enums[i].values)
            std::fprintf(out, " %s", value.CStr());
        std::fputc('\n', out);
    }
    return 0;
}

// A bank's sequences, then its path, layer and property counts.
// A phoneme spline file: each channel's key count and last key, the rate
// and the duration. A damaged stream says so on stderr (exit 1) after what
// was read.
int RunLipSync(const char* path, std::FILE* out, std::FILE* err)
{
    std::vector<char> bytes;
    if (!ReadFile(path, bytes, err))
        return 1;
    fioFILE_MEM file;
    // An empty file is passed as a null buffer of size 0, as data() on an empty vector need not
    // return null.
    file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    animLIPSYNC_FILE spl;
    spl.Read(file);
    // Channels without a spline are skipped but keep their number, so the printed numbers can have
    // gaps.
    for (int32_t i = 0; i < animPHONEME_COUNT; ++i)
        if (spl.splines[i])
            std::fprintf(out, "channel %d keys %d last %g\n", int(i), spl.splines[i]->GetKeyCount(),
                         double(spl.LastKey(i)));
    std::fprintf(out, "rate %d\nduration %g\n", int(spl.sampleRate), double(spl.Duration()));
    // Tested last so that the channels read before the damage still reach the output; the file's
    // position shows where reading stopped.
    if (!spl.complete) {
        std::fprintf(err, "animtool: %s: damaged, read up to offset %d\n", path, int(file.GetPosition()));
        return 1;
    }
    return 0;
}

int RunBank(const char* path, std::FILE* out, std::FILE* err)
{
    std::vector<char> bytes;
    if (!ReadFile(path, bytes, err))
        return 1;
    fioFILE_MEM file;
    file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    auto loader = std::make_unique<animBANK_LOADER>();
    // The owner is identified by address, so the value does not matter here. Being static, the
    // address stays valid after the function returns.
    static const int kOwner = 0;
    loader->owner = &kOwner;
    animBANK_REGISTRY& registry = animGetBankRegistry();
    // Ownership of the loader moves to the registry, so further down it is reached through the
    // bank. A negative index means the load failed.
    const int32_t index = registry.LoadBankFromStream(path, std::move(loader), file);
    if (index < 0) {
        std::fprintf(err, "animtool: %s: not a bank\n", path);
        return 1;
    }
    const animLOADED_BANK& bank = *registry.GetBank(index);
    for (int32_t i = 0; i < bank.GetSequenceCount(); ++i) {
        // The handle's second field carries the bank's index in the registry, narrowed to 16 bits.
        const m3dANIM_RANGE* s = bank.GetSequence({i, int16_t(index)});
        // A sequence that the bank does not supply still gets a line, so the numbers printed match
        // the bank's own.
        if (!s) {
            std::fprintf(out, "sequence %d: left out\n", int(i));
            continue;
        }
        std::fprintf(out, "sequence %d \"%s\": frames %g-%g span %g length %g flags 0x%x\n", int(i), s->name.CStr(),
                     double(s->startFrame), double(s->endFrame), double(s->frameLength), double(s->duration),
                     unsigned(s->flags));
    }
    std::fprintf(out, "paths %d, layers %d, properties %d\n", int(bank.paths.Count()),
                 int(bank.GetLoader()->layers.Count()), int(bank.GetLoader()->propertySections));
    // Must come after the last use of bank, which is a reference to what the registry holds.
    registry.Clear();
    return 0;
}

}   // namespace

int animtoolRun(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, out);
        return 0;
    }
    // The argument count is tested along with the name, so argv[2] is known to exist when a
    // command reads it. A known command with the wrong count falls through to the usage at the
    // end.
    if (argc >= 3 && std::strcmp(argv[1], "tran") == 0)
        return RunTran(argc, argv, out, err);
    if (argc == 3 && std::strcmp(argv[1], "abd") == 0)
        return RunAbd(argv[2], out, err);
    if (argc == 3 && std::strcmp(argv[1], "layers") == 0)
        return RunLayers(argv[2], out, err);
    // The looser count is enough here because RunBlend checks its own arguments before reading
    // them.
    if (argc >= 2 && std::strcmp(argv[1], "blend") == 0)
        return RunBlend(argc, argv, out, err);
    if (argc == 2 && std::strcmp(argv[1], "schema") == 0)
        return RunSchema(out);
    if (argc == 3 && std::strcmp(argv[1], "project") == 0)
        return animtoolRunProject(argv[2], out, err);
    // The section is optional and is passed on as null when it is not given.
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "variants") == 0)
        return animtoolRunVariants(argv[2], argc == 4 ? argv[3] : nullptr, out, err);
    if (argc == 3 && std::strcmp(argv[1], "bank") == 0)
        return RunBank(argv[2], out, err);
    if (argc == 3 && std::strcmp(argv[1], "lipsync") == 0)
        return RunLipSync(argv[2], out, err);
    std::fputs(kUsage, err);
    return 2;
}
