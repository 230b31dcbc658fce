// The animation class-tree walk.
#include "engine/anim/anm_class_tree.h"

#include "engine/ps/ps_array.h"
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

// Calls visit on each child section of section, in document order.
template <class VISIT>
void ForEachNode(const psSECTION& section, VISIT visit)
{
    for (psSECTION_ITERATOR it(section, PS_KIND_SECTION); !it.IsEnd(); it.Next()) {
        const psSECTION child = it.GetSection();
        if (!child.IsNull())
            visit(child);
    }
}

void RegisterSequences(animPROJECT_BUILDER& b, const psSECTION& node, int32_t depth)
{
    if (depth > kMaxTreeDepth || node.IsNull() || node.IsEmpty() || !NodeHasName(node))
        return;
    const dsSTRING type = NodeType(node);
    if (type == "FOLDER") {
        ForEachNode(node, [&](const psSECTION& child) { RegisterSequences(b, child, depth + 1); });
    } else if (type == "SEQUENCE") {
        b.sequenceName = dsSTRING(NodeName(node));
        b.sequenceIndex = b.RegisterSequence(NodeName(node));
    }
}

// The keys of a holding section by kind, each kind in document order:
// bools, ints, floats, strings, and the strings again. One pass over the
// section gathers them.
void ReportParams(animPROJECT_BUILDER& b, const psSECTION& holding)
{
    struct PARAM {
        const char* key;
        int kind;
        dsDATA value;
    };
    dsVECTOR<PARAM> params;
    for (psSECTION_ITERATOR it(holding, -1); !it.IsEnd(); it.Next()) {
        dsDATA value = it.GetValue();
        const int kind = psValueKind(value);
        if (kind == PS_KIND_BOOL || kind == PS_KIND_INT || kind == PS_KIND_FLOAT || kind == PS_KIND_STRING)
            params.Push(PARAM{it.GetKeyName().GetStr(), kind, value});
    }
    for (const PARAM& p : params)
        if (p.kind == PS_KIND_BOOL) {
            int value = 0;
            psDataToBool(p.value, value);
            b.SetBoolParam(p.key, value != 0);
        }
    for (const PARAM& p : params)
        if (p.kind == PS_KIND_INT) {
            int value = 0;
            psDataToInt(p.value, value);
            b.SetIntParam(p.key, value);
        }
    for (const PARAM& p : params)
        if (p.kind == PS_KIND_FLOAT) {
            float value = 0.0f;
            psDataToFloat(p.value, value);
            b.SetFloatParam(p.key, value);
        }
    dsSTRING text;
    for (const PARAM& p : params)
        if (p.kind == PS_KIND_STRING) {
            dsDataToString(p.value, text);
            b.SetStringParam(p.key, text.CStr());
        }
    for (const PARAM& p : params)
        if (p.kind == PS_KIND_STRING) {
            dsDataToString(p.value, text);
            b.SetStringParamLate(p.key, text.CStr());
        }
}

void ApplySequenceParams(animPROJECT_BUILDER& b, const psSECTION& node, int32_t depth)
{
    if (depth > kMaxTreeDepth || node.IsNull() || node.IsEmpty() || !NodeHasName(node))
        return;
    const dsSTRING type = NodeType(node);
    if (type == "FOLDER") {
        ForEachNode(node, [&](const psSECTION& child) { ApplySequenceParams(b, child, depth + 1); });
        return;
    }
    if (type != "SEQUENCE")
        return;
    b.sequenceName = dsSTRING(NodeName(node));
    b.sequenceIndex = b.RegisterSequence(NodeName(node));
    if (b.sequenceIndex < 0)
        return;
    ForEachNode(node, [&](const psSECTION& holding) {
        if (!NodeHasName(holding))
            return;
        b.holdingSectionName = dsSTRING(NodeName(holding));
        b.sequenceHoldingIndex = b.BeginSequenceHolding(NodeName(holding));
        ReportParams(b, holding);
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
    if (folder)
        RegisterSequences(b, sequences, 0);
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
    if (folder)
        ApplySequenceParams(b, sequences, 0);
    const psSECTION graph = cls.GetSectionDef("animTranGraph");
    b.PrescanGraph(graph);
    b.LoadGraph(graph);
}
