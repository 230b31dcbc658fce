// Animation layer descriptions: kinds, factory, text and binary forms.
#include "engine/anim/anm_layer_desc.h"

#include <cstring>
#include <memory>

#include "engine/anim/anm_aux_layer.h"
#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_main_layer.h"
#include "engine/anim/anm_noise_layers.h"
#include "engine/anim/anm_pose_layer.h"
#include "engine/anim/anm_wcs_layers.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// Indexed by the value of animLAYER_KIND, so the order must match the enum. The same strings are
// matched against a section's "Type" and stored at the head of the binary form, so a renamed entry
// no longer matches data written with the old name and such data falls back to NONE.
constexpr const char* kKindNames[] = {
    "MainMultiStitch",
    "MainMultiStitchNoTran",
    "AuxMultiStitch",
    "AuxWCSMultiStitch",
    "AuxWCSAdditiveMultiStitch",
    "AuxHierNoiseMultiStitch",
    "AuxAdditiveNoiseMultiStitch",
    "AuxNoiseMultiStitch",
    "BaseLayer",
    "PoseController",
};
constexpr int kKindCount = int(sizeof(kKindNames) / sizeof(kKindNames[0]));
// Holds only while NONE directly follows the last named kind. It compares counts, not order, so
// two swapped entries would still compile.
static_assert(kKindCount == int(animLAYER_KIND::NONE), "one name per kind");

// Every array element converted to text, appended in order.
void ReadList(const psSECTION& props, const char* key, dsVECTOR<dsSTRING>& out)
{
    const psARRAY array = props.GetArray(key);
    for (int i = 0; i < array.Count(); ++i)
        out.Push(array.GetString(i, dsSTRING()));
}

void ReadSet(const psSECTION& props, const char* key, animNAME_SET& out)
{
    // Goes through Add, so the set ends up sorted and free of duplicates whatever order the text
    // has.
    const psARRAY array = props.GetArray(key);
    for (int i = 0; i < array.Count(); ++i)
        out.Add(array.GetString(i, dsSTRING()));
}

void WriteList(fioFILE& file, const dsVECTOR<dsSTRING>& list)
{
    // A 4-byte count, then the strings; an empty list is just a zero count. The file overload of
    // ReadList expects exactly this layout.
    const int32_t count = list.Count();
    file.WriteSwapped(&count, 4, 4);
    for (const dsSTRING& s : list)
        fioWriteString(&file, s);
}

// A count is refused before anything is allocated when its strings, each
// at least a 4-byte length, could not fit in the bytes left.
bool LayerDescReadCount(fioFILE& file, int32_t& count)
{
    // The product is taken in 64 bits because a large count would wrap in 32: 0x40000000 * 4 is
    // 4294967296 here but would become 0 and pass. With 20 bytes left, a count of 5 passes and 6
    // is refused. The count is looked at only once all 4 bytes have been read.
    if (file.Read(&count, 4, 4) != 4 || count < 0 || int64_t(count) * 4 > file.GetBytesLeft())
        return fioFailList(file);
    return true;
}

bool ReadList(fioFILE& file, dsVECTOR<dsSTRING>& out)
{
    int32_t count = 0;
    if (!LayerDescReadCount(file, count))
        return false;
    // Strings are appended as they are read, so a failure partway leaves the earlier ones in the
    // list.
    for (int32_t i = 0; i < count; ++i) {
        dsSTRING s;
        if (!file.ReadString(s))
            return fioFailList(file);
        out.Push(s);
    }
    return true;
}

bool ReadSet(fioFILE& file, animNAME_SET& out)
{
    // Read into a temporary first, so a failed read leaves the set as it was. Adding one by one
    // sorts the names again instead of relying on the order in the file.
    dsVECTOR<dsSTRING> list;
    if (!ReadList(file, list))
        return false;
    for (const dsSTRING& s : list)
        out.Add(s);
    return true;
}

// fioFailList runs only when fewer than 4 bytes were read.
bool ReadInt(fioFILE& file, int32_t& value) { return file.Read(&value, 4, 4) == 4 || fioFailList(file); }

bool ReadFloat(fioFILE& file, float& value) { return file.Read(&value, 4, 4) == 4 || fioFailList(file); }

}   // namespace

const char* animLayerKindName(animLAYER_KIND kind)
{
    const int i = int(kind);
    // NONE equals kKindCount and so gives "", never null; callers can use the result as a string
    // without a check.
    return i < kKindCount ? kKindNames[i] : "";
}

animLAYER_KIND animLayerKindFromName(const char* name)
{
    // The comparison is case-sensitive and the name must not be null. Both "" and
    // "mainmultistitch" match nothing and give NONE.
    for (int i = 0; i < kKindCount; ++i)
        if (std::strcmp(name, kKindNames[i]) == 0)
            return animLAYER_KIND(i);
    return animLAYER_KIND::NONE;
}

// --- name sets -----------------------------------------------------------------------------

void animNAME_SET::Add(const dsSTRING& name)
{
    // Finds the first name that sorts after the new one and inserts there, keeping strcmp order.
    // Adding "B" to {"A", "C"} passes "A", stops at "C" and inserts at index 1. A name already
    // present is dropped, and one greater than all others goes to the end.
    int32_t at = 0;
    while (at < names.Count()) {
        const int c = std::strcmp(names[at].CStr(), name.CStr());
        if (c == 0)
            return;
        if (c > 0)
            break;
        ++at;
    }
    names.Insert(at, name);
}

bool animNAME_SET::Contains(const char* name) const
{
    for (const dsSTRING& s : names)
        if (std::strcmp(s.CStr(), name) == 0)
            return true;
    return false;
}

// --- base ----------------------------------------------------------------------------------

animLAYER_DESC::animLAYER_DESC(animLAYER_KIND kind)
    : m_kind(kind), m_kindId(kind == animLAYER_KIND::NONE ? dsSTRID() : dsSTRID(animLayerKindName(kind)))
{
}

animLAYER_DESC::~animLAYER_DESC() = default;

// The base has no fields. The three empty forms let derived classes call their parent first
// without a special case at the top of the chain.
void animLAYER_DESC::ReadSection(const psSECTION&) {}

void animLAYER_DESC::WriteFile(fioFILE&) const {}

// Answers true so that the && chains of the derived classes go on to their own fields.
bool animLAYER_DESC::ReadFile(fioFILE&) { return true; }

// Reached for BASE_LAYER and for NONE, thus also for an unrecognised type name: the layer is a
// plain body part, and the instance, index and forced flag are not used.
objBODY_PART* animLAYER_DESC::CreateLayer(objINSTANCE*, int32_t, bool) const { return new objBODY_PART(); }

// --- roots ---------------------------------------------------------------------------------

void animLAYER_DESC_ROOTS::ReadSection(const psSECTION& props)
{
    animLAYER_DESC::ReadSection(props);
    ReadList(props, "RootObjectNameList", rootNames);
    ReadSet(props, "RootObjectNameExclList", exclNames);
    ReadSet(props, "RootObjectNameInclList", inclNames);
    affect.Read(props);
}

void animLAYER_DESC_ROOTS::WriteFile(fioFILE& file) const
{
    // The binary form has no keys: fields are known by position alone, the parent's first. Any
    // field added or moved here needs the same change in ReadFile, and shifts everything the
    // derived classes write after it.
    animLAYER_DESC::WriteFile(file);
    WriteList(file, rootNames);
    WriteList(file, exclNames.names);
    WriteList(file, inclNames.names);
    WriteList(file, affect.exclude);
    WriteList(file, affect.include);
}

bool animLAYER_DESC_ROOTS::ReadFile(fioFILE& file)
{
    // Stops at the first failure, leaving the fields read so far filled in; animReadLayerDescFile
    // then discards the whole description.
    return animLAYER_DESC::ReadFile(file) && ReadList(file, rootNames) && ReadSet(file, exclNames) &&
           ReadSet(file, inclNames) && ReadList(file, affect.exclude) && ReadList(file, affect.include);
}

objBODY_PART* animLAYER_DESC_ROOTS::CreateLayer(objINSTANCE* instance, int32_t layerIndex, bool forcedOnly) const
{
    // Null for a kind without a runtime layer, which is passed on to the caller.
    animLAYER_RUNTIME* layer = animCreateLayerRuntime(Kind());
    if (layer)
        SetupLayer(*layer, instance, layerIndex, forcedOnly);
    return layer;
}

void animLAYER_DESC_ROOTS::SetupLayer(animLAYER_RUNTIME& layer, objINSTANCE* instance, int32_t, bool forcedOnly) const
{
    // Set before the null check, so the layer records its instance either way. Without one it gets
    // no body set and no nodes from here, while derived setups still apply their plain values such
    // as the tree depth.
    layer.instance = instance;
    if (!instance)
        return;
    // A pose controller is not tied to the body set.
    if (Kind() != animLAYER_KIND::POSE_CONTROLLER)
        layer.SetBodySet(anmGetBodySet(instance));
    layer.nodes.AddRoots(*instance, rootNames, exclNames, affect, forcedOnly);
    layer.nodes.AddIncluded(*instance, inclNames);
    layer.nodes.SetFirstRoot(*instance);
}

// --- anims ---------------------------------------------------------------------------------

void animLAYER_DESC_ANIMS::ReadSection(const psSECTION& props)
{
    animLAYER_DESC_ROOTS::ReadSection(props);
    ReadList(props, "AnimList", animNames);
}

void animLAYER_DESC_ANIMS::WriteFile(fioFILE& file) const
{
    animLAYER_DESC_ROOTS::WriteFile(file);
    WriteList(file, animNames);
}

bool animLAYER_DESC_ANIMS::ReadFile(fioFILE& file)
{
    return animLAYER_DESC_ROOTS::ReadFile(file) && ReadList(file, animNames);
}

void animLAYER_DESC_ANIMS::SetupLayer(animLAYER_RUNTIME& layer, objINSTANCE* instance, int32_t layerIndex,
                                      bool forcedOnly) const
{
    // Must come first: it gives the layer the body set that is fetched on the next line.
    animLAYER_DESC_ROOTS::SetupLayer(layer, instance, layerIndex, forcedOnly);
    objBODY_SET* set = layer.GetBodySet();
    if (!set)
        return;
    // Assigns each listed sequence to this layer's index in the character's body set. This is the
    // one step of the setup chain that uses layerIndex.
    for (const dsSTRING& name : animNames)
        set->SetPartLayer(set->FindKeyByName(name.CStr()), layerIndex);
}

// --- main ----------------------------------------------------------------------------------

void animLAYER_DESC_MAIN::ReadSection(const psSECTION& props)
{
    animLAYER_DESC_ANIMS::ReadSection(props);
    // The current value serves as the default, so a section without the key leaves the field
    // unchanged.
    maxTreeDepth = props.GetIntDef("MaxTreeDepth", maxTreeDepth);
}

void animLAYER_DESC_MAIN::WriteFile(fioFILE& file) const
{
    animLAYER_DESC_ANIMS::WriteFile(file);
    file.WriteSwapped(&maxTreeDepth, 4, 4);
}

bool animLAYER_DESC_MAIN::ReadFile(fioFILE& file)
{
    return animLAYER_DESC_ANIMS::ReadFile(file) && ReadInt(file, maxTreeDepth);
}

void animLAYER_DESC_MAIN::SetupLayer(animLAYER_RUNTIME& layer, objINSTANCE* instance, int32_t layerIndex,
                                     bool forcedOnly) const
{
    animLAYER_DESC_ANIMS::SetupLayer(layer, instance, layerIndex, forcedOnly);
    // Applied after the parent's setup and independent of it, so it also takes effect when there
    // is no instance or body set.
    layer.maxTreeDepth = maxTreeDepth;
}

// --- aux -----------------------------------------------------------------------------------

void animLAYER_DESC_AUX::ReadSection(const psSECTION& props)
{
    animLAYER_DESC_ANIMS::ReadSection(props);
    maxTreeDepth = props.GetIntDef("MaxTreeDepth", maxTreeDepth);
    weight = props.GetFloatDef("Weight", weight);
    blendTime = props.GetFloatDef("BlendTime", blendTime);
}

void animLAYER_DESC_AUX::WriteFile(fioFILE& file) const
{
    animLAYER_DESC_ANIMS::WriteFile(file);
    file.WriteSwapped(&maxTreeDepth, 4, 4);
    file.WriteSwapped(&weight, 4, 4);
    file.WriteSwapped(&blendTime, 4, 4);
}

bool animLAYER_DESC_AUX::ReadFile(fioFILE& file)
{
    // Depth, weight and blend time, in the order WriteFile stores them.
    return animLAYER_DESC_ANIMS::ReadFile(file) && ReadInt(file, maxTreeDepth) && ReadFloat(file, weight) &&
           ReadFloat(file, blendTime);
}

void animLAYER_DESC_AUX::SetupLayer(animLAYER_RUNTIME& layer, objINSTANCE* instance, int32_t layerIndex,
                                    bool forcedOnly) const
{
    animLAYER_DESC_ANIMS::SetupLayer(layer, instance, layerIndex, forcedOnly);
    layer.maxTreeDepth = maxTreeDepth;
    // The weight is where the fader is heading, not a weight applied at once by this line.
    layer.fader.target = weight;
    // A negative blend time means none was given and keeps the fader's own times. Zero counts as
    // given: 0.0 and 0.3 are both stored, -1.0 is not.
    if (blendTime >= 0.0f) {
        // Both are set, so the current fade and the default one start out with the same length.
        layer.fader.defaultBlendTime = blendTime;
        layer.fader.blendTime = blendTime;
    }
}

// --- aux with the additive exclusion list --------------------------------------------------

void animLAYER_DESC_AUX_EXCL::ReadSection(const psSECTION& props)
{
    animLAYER_DESC_AUX::ReadSection(props);
    ReadList(props, "listObjExlAdditive", additiveExclNames);
}

void animLAYER_DESC_AUX_EXCL::WriteFile(fioFILE& file) const
{
    animLAYER_DESC_AUX::WriteFile(file);
    // Follows the aux fields in the file, so those must be read completely before this list can be
    // found.
    WriteList(file, additiveExclNames);
}

bool animLAYER_DESC_AUX_EXCL::ReadFile(fioFILE& file)
{
    return animLAYER_DESC_AUX::ReadFile(file) && ReadList(file, additiveExclNames);
}

void animLAYER_DESC_AUX_EXCL::SetupLayer(animLAYER_RUNTIME& layer, objINSTANCE* instance, int32_t layerIndex,
                                         bool forcedOnly) const
{
    // The parent's setup fills the node list, so it has to run before nodes can be marked by name.
    animLAYER_DESC_AUX::SetupLayer(layer, instance, layerIndex, forcedOnly);
    // The parent accepts a null instance, but the marking below dereferences it.
    if (!instance)
        return;
    for (const dsSTRING& name : additiveExclNames)
        layer.nodes.MarkByName(*instance, name.CStr(), animNODE_NO_ADDITIVE, true);
}

// --- pose ----------------------------------------------------------------------------------

void animLAYER_DESC_POSE::SetupLayer(animLAYER_RUNTIME& layer, objINSTANCE* instance, int32_t layerIndex,
                                     bool forcedOnly) const
{
    animLAYER_DESC_ROOTS::SetupLayer(layer, instance, layerIndex, forcedOnly);
    // This description has no weight of its own to read, so the fader always aims at full weight.
    layer.fader.target = 1.0f;
}

// --- factory and element -------------------------------------------------------------------

animLAYER_RUNTIME* animCreateLayerRuntime(animLAYER_KIND kind)
{
    // The caller owns the new layer. There is no default case: the two kinds without a runtime
    // class are listed by name and end in the null return.
    switch (kind) {
    case animLAYER_KIND::MAIN_MULTI_STITCH: return new animMAIN_LAYER();
    case animLAYER_KIND::MAIN_MULTI_STITCH_NO_TRAN: return new animMAIN_LAYER_NO_TRAN();
    case animLAYER_KIND::AUX_MULTI_STITCH: return new animAUX_LAYER();
    case animLAYER_KIND::AUX_WCS_MULTI_STITCH: return new animAUX_WCS_LAYER();
    case animLAYER_KIND::AUX_WCS_ADDITIVE_MULTI_STITCH: return new animAUX_WCS_ADD_LAYER();
    case animLAYER_KIND::AUX_HIER_NOISE_MULTI_STITCH: return new animAUX_HIER_NOISE_LAYER();
    case animLAYER_KIND::AUX_ADDITIVE_NOISE_MULTI_STITCH: return new animAUX_ADD_NOISE_LAYER();
    case animLAYER_KIND::AUX_NOISE_MULTI_STITCH: return new animAUX_NOISE_LAYER();
    case animLAYER_KIND::POSE_CONTROLLER: return new animPOSE_LAYER();
    case animLAYER_KIND::BASE_LAYER:
    case animLAYER_KIND::NONE: break;
    }
    return nullptr;
}

animLAYER_DESC* animCreateLayerDesc(dsSTRID kindName)
{
    // A name that is not in the table becomes NONE and yields the base description, so the result
    // is never null and both readers below use it without a check.
    const animLAYER_KIND kind = animLayerKindFromName(kindName.GetStr());
    switch (kind) {
    case animLAYER_KIND::MAIN_MULTI_STITCH: return new animLAYER_DESC_MAIN(kind);
    // Takes the sequence list but no "MaxTreeDepth", so the setup leaves that layer's depth at its
    // own initial value.
    case animLAYER_KIND::MAIN_MULTI_STITCH_NO_TRAN: return new animLAYER_DESC_ANIMS(kind);
    case animLAYER_KIND::AUX_MULTI_STITCH:
    case animLAYER_KIND::AUX_NOISE_MULTI_STITCH: return new animLAYER_DESC_AUX(kind);
    case animLAYER_KIND::AUX_WCS_MULTI_STITCH:
    case animLAYER_KIND::AUX_WCS_ADDITIVE_MULTI_STITCH:
    case animLAYER_KIND::AUX_HIER_NOISE_MULTI_STITCH:
    case animLAYER_KIND::AUX_ADDITIVE_NOISE_MULTI_STITCH: return new animLAYER_DESC_AUX_EXCL(kind);
    case animLAYER_KIND::POSE_CONTROLLER: return new animLAYER_DESC_POSE(kind);
    case animLAYER_KIND::BASE_LAYER:
    case animLAYER_KIND::NONE: break;
    }
    return new animLAYER_DESC(kind);
}

animNAMED_LAYER_DESC animReadLayerDesc(const psSECTION& element)
{
    const dsSTRING type = element.GetStringDef("Type", dsSTRING());
    dsSTRING name = element.GetStringDef("Name", dsSTRING());
    // An element without a "Name" goes by the name of its section.
    if (name.Length() == 0)
        name = dsStrIdToString(element.GetName());
    psSECTION props = element.GetSectionDef("Props");
    // "Props" may be left out: an empty section takes its place, so ReadSection can run as usual
    // and the fields keep their defaults.
    if (props.IsNull())
        props.Create();
    animNAMED_LAYER_DESC named;
    named.name = dsSTRID(name);
    animLAYER_DESC* desc = animCreateLayerDesc(dsSTRID(type));
    desc->ReadSection(props);
    named.desc.Reset(desc);
    return named;
}

void animWriteLayerDescFile(fioFILE& file, const animLAYER_DESC& desc)
{
    // The kind name goes first because the reader needs it to choose the class before it can
    // interpret the fields that follow.
    fioWriteString(&file, desc.KindId().GetStr(), int32_t(std::strlen(desc.KindId().GetStr())));
    desc.WriteFile(file);
}

animLAYER_DESC* animReadLayerDescFile(fioFILE& file)
{
    dsSTRING kind;
    if (!file.ReadString(kind)) {
        fioFailList(file);
        return nullptr;
    }
    // Held by a unique_ptr so that a failed ReadFile frees the half-filled description; on success
    // release hands ownership to the caller.
    std::unique_ptr<animLAYER_DESC> desc(animCreateLayerDesc(dsSTRID(kind)));
    if (!desc->ReadFile(file))
        return nullptr;
    return desc.release();
}
