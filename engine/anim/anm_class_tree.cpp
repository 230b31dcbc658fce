// The animation class-tree walk.
#include "engine/anim/anm_class_tree.h"

#include <cstring>

#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_bool.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_iter.h"

namespace {

// Nesting deeper than this is left out (a document cannot loop, but it can
// nest beyond any sensible tree).
constexpr int32_t kMaxTreeDepth = 256;

const char* NodeName(const psSECTION& section) { return section.GetName().GetStr(); }

bool NodeHasName(const psSECTION& section) { return section.GetName().IsValid() && !section.GetName().IsEmpty(); }

dsSTRING NodeType(const psSECTION& node) { return node.GetStringDef("_TYPE_", dsSTRING()); }

// True when no section from this one up to its root has links: a key
// iteration then visits the section's own keys alone, in their order, and
// the walk reads them by index instead of gathering them.
bool InheritsNothing(const psSECTION& section)
{
    for (psSECTION s = section; !s.IsNull(); s = s.GetParent())
        if (s.GetLinkCount() > 0)
            return false;
    return true;
}

// The same for a child section that a key of `parent` holds, `parentOwn`
// being the answer for the parent: a child owned by the parent asks only
// itself.
bool ChildInheritsNothing(const psSECTION& child, const psSECTION& parent, bool parentOwn)
{
    if (child.GetLinkCount() > 0)
        return false;
    return child.GetParent().IsSame(parent) ? parentOwn : InheritsNothing(child);
}

// Calls visit(child, childOwn) on each child section of section, in
// document order; `own`: the section inherits nothing (InheritsNothing).
template <class VISIT>
void ForEachNode(const psSECTION& section, bool own, VISIT visit)
{
    if (own) {
        const int count = section.Count();
        for (int i = 0; i < count; ++i) {
            const psSECTION child = psSECTION::FromData(section.GetValueAt(i));
            if (!child.IsNull())
                visit(child, ChildInheritsNothing(child, section, true));
        }
        return;
    }
    for (psSECTION_ITERATOR it(section, PS_KIND_SECTION); !it.IsEnd(); it.Next()) {
        const psSECTION child = it.GetSection();
        if (!child.IsNull())
            visit(child, ChildInheritsNothing(child, section, false));
    }
}

template <class VISIT>
void ForEachNode(const psSECTION& section, VISIT visit)
{
    ForEachNode(section, InheritsNothing(section), [&](const psSECTION& child, bool) { visit(child); });
}

void RegisterSequences(animPROJECT_BUILDER& b, const psSECTION& node, bool own, int32_t depth)
{
    if (depth > kMaxTreeDepth || node.IsNull() || node.IsEmpty() || !NodeHasName(node))
        return;
    const dsSTRING type = NodeType(node);
    if (type == "FOLDER") {
        ForEachNode(node, own,
                    [&](const psSECTION& child, bool childOwn) { RegisterSequences(b, child, childOwn, depth + 1); });
    } else if (type == "SEQUENCE") {
        b.sequenceName = dsSTRING(NodeName(node));
        b.sequenceIndex = b.RegisterSequence(NodeName(node));
    }
}

// Sets the string's text in its own block when that is unshared and has
// room (the walk names one holding section after another).
void SetText(dsSTRING& out, const char* text)
{
    const int length = int(std::strlen(text));
    char* chars = out.GetBuffer(length);
    std::memcpy(chars, text, size_t(length));
    chars[length] = 0;
    out.ReleaseBuffer();
}

// A parameter of a holding section, as ReportParams gathers them: a
// number read at once, a string held with its text.
struct WALK_PARAM {
    const char* key;
    int kind;
    int number;   // a bool's or an int's value
    float real;
    dsDATA value;   // a string
    const char* text;
};

// Kept across the holdings of one walk, so that their lists reuse one block,
// with the value types of the kinds reported (psValueKind's).
struct WALK_SCRATCH {
    dsVECTOR<WALK_PARAM> params;
    const dsDATA_TYPE* boolType = &psGetBoolType();
    const dsDATA_TYPE* intType = &dsGetIntType();
    const dsDATA_TYPE* floatType = &dsGetFloatType();
    const dsDATA_TYPE* stringType = &dsGetStringType();
};

void GatherParam(WALK_SCRATCH& scratch, const char* key, dsDATA&& value)
{
    const dsDATA_TYPE* type = value.GetType();
    const int kind = type == nullptr              ? PS_KIND_OTHER
                     : type == scratch.boolType   ? PS_KIND_BOOL
                     : type == scratch.intType    ? PS_KIND_INT
                     : type == scratch.floatType  ? PS_KIND_FLOAT
                     : type == scratch.stringType ? PS_KIND_STRING
                                                  : PS_KIND_OTHER;
    if (kind == PS_KIND_OTHER)
        return;
    WALK_PARAM& p = scratch.params.PushDefault();
    p.key = key;
    p.kind = kind;
    p.number = 0;
    p.real = 0.0f;
    p.text = "";
    if (kind == PS_KIND_BOOL) {
        psDataToBool(value, p.number);
    } else if (kind == PS_KIND_INT) {
        psDataToInt(value, p.number);
    } else if (kind == PS_KIND_FLOAT) {
        psDataToFloat(value, p.real);
    } else {
        // The string is read where it lies (the block stays put while the
        // value is held, wherever the list moves it).
        p.value = static_cast<dsDATA&&>(value);
        p.text = static_cast<const dsSTRING*>(p.value.GetConstData())->CStr();
    }
}

// The keys of a holding section by kind, each kind in document order:
// bools, ints, floats, strings, and the strings again. One pass over the
// section gathers them.
void ReportParams(animPROJECT_BUILDER& b, const psSECTION& holding, bool own, WALK_SCRATCH& scratch)
{
    dsVECTOR<WALK_PARAM>& params = scratch.params;
    params.Clear();
    if (own) {
        const int count = holding.Count();
        for (int i = 0; i < count; ++i)
            GatherParam(scratch, holding.GetKeyName(i).GetStr(), holding.GetValueAt(i));
    } else {
        for (psSECTION_ITERATOR it(holding, -1); !it.IsEnd(); it.Next())
            GatherParam(scratch, it.GetKeyName().GetStr(), it.GetValue());
    }
    for (const WALK_PARAM& p : params)
        if (p.kind == PS_KIND_BOOL)
            b.SetBoolParam(p.key, p.number != 0);
    for (const WALK_PARAM& p : params)
        if (p.kind == PS_KIND_INT)
            b.SetIntParam(p.key, p.number);
    for (const WALK_PARAM& p : params)
        if (p.kind == PS_KIND_FLOAT)
            b.SetFloatParam(p.key, p.real);
    for (const WALK_PARAM& p : params)
        if (p.kind == PS_KIND_STRING)
            b.SetStringParam(p.key, p.text);
    for (const WALK_PARAM& p : params)
        if (p.kind == PS_KIND_STRING)
            b.SetStringParamLate(p.key, p.text);
}

void ApplySequenceParams(animPROJECT_BUILDER& b, const psSECTION& node, bool own, WALK_SCRATCH& scratch, int32_t depth)
{
    if (depth > kMaxTreeDepth || node.IsNull() || node.IsEmpty() || !NodeHasName(node))
        return;
    const dsSTRING type = NodeType(node);
    if (type == "FOLDER") {
        ForEachNode(node, own, [&](const psSECTION& child, bool childOwn) {
            ApplySequenceParams(b, child, childOwn, scratch, depth + 1);
        });
        return;
    }
    if (type != "SEQUENCE")
        return;
    b.sequenceName = dsSTRING(NodeName(node));
    b.sequenceIndex = b.RegisterSequence(NodeName(node));
    if (b.sequenceIndex < 0)
        return;
    ForEachNode(node, own, [&](const psSECTION& holding, bool holdingOwn) {
        if (!NodeHasName(holding))
            return;
        SetText(b.holdingSectionName, NodeName(holding));
        b.sequenceHoldingIndex = b.BeginSequenceHolding(NodeName(holding));
        ReportParams(b, holding, holdingOwn, scratch);
    });
}

void AddPivots(animPROJECT_BUILDER& b, const psSECTION& pivots)
{
    ForEachNode(pivots, [&](const psSECTION& pivot) {
        if (!NodeHasName(pivot))
            return;
        const struct {
            const char* flag;
            const char* axis;
            int32_t code;
        } axes[] = {{"PanEnabled", "Pan", 1}, {"TiltEnabled", "Tilt", 0}};
        for (const auto& a : axes) {
            const psSECTION values = pivot.GetSectionDef(a.axis);
            if (pivot.GetBoolDef(a.flag, 0) && !values.IsNull() && !values.IsEmpty())
                b.AddPivot(NodeName(pivot), a.code, values.GetFloatDef("Weight", 0.0f),
                           values.GetFloatDef("Angle", 0.0f));
        }
    });
}

}   // namespace

void animLoadClassTree(animPROJECT_BUILDER& builder, const psSECTION& root)
{
    if (root.IsNull() || root.IsEmpty())
        return;
    const psSECTION classes = root.GetSectionDef("Classes");
    const dsSTRING parent = root.GetStringDef("Properties.ParentProject", dsSTRING());
    builder.SetSkeletonDictionary(root.GetStringDef("Properties.nameDictSkel", dsSTRING()).CStr());
    ForEachNode(classes, [&](const psSECTION& cls) {
        const bool streamed = !cls.GetBoolDef("disableStreaming", 0);
        if (!builder.BeginClass(NodeName(cls), streamed))
            return;
        if (parent.Length() > 0)
            builder.SetParentProject(parent.CStr());
        animLoadClass(builder, cls);
    });
}

void animLoadClass(animPROJECT_BUILDER& b, const psSECTION& cls)
{
    const psSECTION sequences = cls.GetSectionDef("Sequences");
    if (sequences.IsNull() || sequences.IsEmpty())
        return;
    // The tree's top is a folder, or no sequence counts.
    const bool folder = NodeType(sequences) == "FOLDER";
    const bool own = InheritsNothing(sequences);
    if (folder)
        RegisterSequences(b, sequences, own, 0);
    ForEachNode(cls.GetSectionDef("Holdings"), [&](const psSECTION& holding) {
        if (!NodeHasName(holding))
            return;
        b.holdingIndex = b.BeginHolding(NodeName(holding));
        const psARRAY files = holding.GetArray("Templates");
        for (int i = 0; i < files.Count(); ++i)
            b.AddHoldingFile(files.GetString(i, dsSTRING()).CStr());
    });
    const psARRAY layers = cls.GetSectionDef("AnimLayers").GetArray("LayerList");
    for (int i = 0; i < layers.Count(); ++i)
        b.AddLayer(layers.GetSection(i));
    ForEachNode(cls.GetSectionDef("ProcAnim"), [&](const psSECTION& entry) {
        const psSECTION props = entry.GetSectionDef("Properties");
        if (!NodeHasName(entry) || props.IsNull() || props.IsEmpty())
            return;
        b.procAnimIndex =
            b.AddProcAnim(NodeName(entry), props.GetFloatDef("PanMinAngle", 0.0f),
                          props.GetFloatDef("PanMaxAngle", 0.0f), props.GetFloatDef("TiltMinAngle", 0.0f),
                          props.GetFloatDef("TiltMaxAngle", 0.0f), props.GetFloatDef("HeightBase", -1.0f));
        AddPivots(b, entry.GetSectionDef("Pivots"));
    });
    if (folder) {
        WALK_SCRATCH scratch;
        ApplySequenceParams(b, sequences, own, scratch, 0);
    }
    const psSECTION graph = cls.GetSectionDef("animTranGraph");
    b.PrescanGraph(graph);
    b.LoadGraph(graph);
}
