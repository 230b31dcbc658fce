// The class-tree walk on a builder that records its calls: the order of
// the calls, what a class without sequences or with a sequence tree that
// is no folder gives, the parameters of holding sections, procedural
// entries and their pivots, and the parent project.
#include "engine/anim/anm_class_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace {

class RECORDER final : public animPROJECT_BUILDER {
public:
    void PrescanGraph(const psSECTION&) override { calls.push_back("prescan"); }
    void SetSkeletonDictionary(const char* n) override { calls.push_back(std::string("dict ") + n); }
    bool BeginClass(const char* n, bool streamed) override
    {
        calls.push_back(std::string("class ") + n + (streamed ? " streamed" : ""));
        return std::string(n) != refused;
    }
    int32_t BeginHolding(const char* n) override
    {
        calls.push_back(std::string("holding ") + n);
        return holdings++;
    }
    int32_t AddHoldingFile(const char* n) override
    {
        calls.push_back(std::string("file ") + n);
        return 0;
    }
    int32_t RegisterSequence(const char* n) override
    {
        calls.push_back(std::string("sequence ") + n);
        return 0;
    }
    int32_t BeginSequenceHolding(const char* n) override
    {
        calls.push_back(std::string("in ") + n);
        return 0;
    }
    void SetParentProject(const char* n) override { calls.push_back(std::string("parent ") + n); }
    void SetBoolParam(const char* k, bool v) override { calls.push_back(std::string("bool ") + k + (v ? "=1" : "=0")); }
    void SetIntParam(const char* k, int32_t v) override
    {
        calls.push_back("int " + std::string(k) + "=" + std::to_string(v));
    }
    void SetFloatParam(const char* k, float v) override
    {
        calls.push_back("float " + std::string(k) + "=" + std::to_string(int(v * 10)));
    }
    void SetStringParamLate(const char* k, const char* v) override
    {
        calls.push_back(std::string("late ") + k + "=" + v);
    }
    void SetStringParam(const char* k, const char* v) override
    {
        calls.push_back(std::string("string ") + k + "=" + v);
    }
    void AddLayer(const psSECTION& s) override
    {
        calls.push_back("layer " + std::string(s.GetStringDef("Name", dsSTRING()).CStr()));
    }
    int32_t AddProcAnim(const char* n, float, float panMax, float, float, float height) override
    {
        calls.push_back("proc " + std::string(n) + " " + std::to_string(int(panMax)) + " " +
                        std::to_string(int(height)));
        return 0;
    }
    void AddPivot(const char* bone, int32_t axis, float weight, float angle) override
    {
        calls.push_back("pivot " + std::string(bone) + (axis ? " pan " : " tilt ") + std::to_string(int(weight * 10)) +
                        " " + std::to_string(int(angle)));
    }
    void LoadGraph(const psSECTION&) override { calls.push_back("graph"); }

    std::vector<std::string> calls;
    std::string refused;
    int32_t holdings = 0;
};

std::vector<std::string> Walk(const std::string& text, const char* refused = "")
{
    psPARSER parser;
    psSECTION root;
    EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root)) << text;
    RECORDER r;
    r.refused = refused;
    animLoadClassTree(r, root);
    return r.calls;
}

}   // namespace

TEST(AnmClassTree, AClassReportsEverythingInItsOrder)
{
    const std::vector<std::string> calls = Walk(
        "Properties { ParentProject = \"base.ps\"; nameDictSkel = \"skel\" }\n"
        "Classes {\n"
        " hero {\n"
        "  Sequences { _TYPE_ = \"FOLDER\"\n"
        "   walk { _TYPE_ = \"SEQUENCE\"; normal { ROOT_MOVE = yes; COUNT = 3; PLAY_RATE = 1.5; MOTION = \"LOOP\" } }\n"
        "   extra { _TYPE_ = \"FOLDER\"; run { _TYPE_ = \"SEQUENCE\" } }\n"
        "   odd { _TYPE_ = \"OTHER\"; hidden { _TYPE_ = \"SEQUENCE\" } }\n"
        "  }\n"
        "  Holdings { normal { Templates = [\"a.anm\", \"b.anm\"] } }\n"
        "  AnimLayers { LayerList = [ { Name = base; Type = MainMultiStitch } ] }\n"
        "  ProcAnim {\n"
        "   aim { Properties { PanMaxAngle = 45.0 }\n"
        "    Pivots { spine { PanEnabled = yes; TiltEnabled = yes; Pan { Weight = 0.5; Angle = 30.0 }\n"
        "                     Tilt { Weight = 0.2; Angle = 10.0 } }\n"
        "             neck { PanEnabled = yes } } }\n"
        "   bare { Pivots { head { PanEnabled = yes; Pan { Weight = 1.0 } } } }\n"
        "  }\n"
        "  animTranGraph { x = 1 }\n"
        " }\n"
        " other { disableStreaming = yes }\n"
        "}\n");
    const std::vector<std::string> expected = {
        "dict skel",
        "class hero streamed",
        "parent base.ps",
        "sequence walk",
        "sequence run",
        "holding normal",
        "file a.anm",
        "file b.anm",
        "layer base",
        "proc aim 45 -1",
        "pivot spine pan 5 30",    // pan first
        "pivot spine tilt 2 10",   // the neck has no "Pan" section; "bare" no "Properties"
        "sequence walk",
        "in normal",
        "bool ROOT_MOVE=1",
        "int COUNT=3",
        "float PLAY_RATE=15",
        "string MOTION=LOOP",
        "late MOTION=LOOP",   // strings twice; the node's own "_TYPE_" never
        "sequence run",
        "prescan",
        "graph",
        "class other",
        "parent base.ps",   // every accepted class
    };
    EXPECT_EQ(calls, expected);
}

TEST(AnmClassTree, ClassesWithoutASequenceFolderGiveNothing)
{
    struct CASE {
        const char* cls;
        std::vector<std::string> calls;
    } cases[] = {
        {"c { Holdings { h { Templates = [\"a\"] } }; animTranGraph { x = 1 } }", {"dict ", "class c streamed"}},
        {"c { Sequences { } ; Holdings { h { } } }", {"dict ", "class c streamed"}},
        {"c { Sequences { _TYPE_ = \"SEQUENCE\"; s { _TYPE_ = \"SEQUENCE\" } } }",
         {"dict ", "class c streamed", "prescan", "graph"}},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Walk(std::string("Classes { ") + c.cls + " }"), c.calls) << c.cls;
    // A refused class is skipped whole; an empty document does nothing.
    EXPECT_EQ(Walk("Properties { ParentProject = \"p\" }\nClasses { a { Sequences { _TYPE_ = \"FOLDER\"; s { _TYPE_ = "
                   "\"SEQUENCE\" } } } }",
                   "a"),
              (std::vector<std::string>{"dict ", "class a streamed"}));
    EXPECT_TRUE(Walk("").empty());
}

// Inherited keys reach the walk as a key iteration finds them: a holding
// section linked to defaults reports the inherited keys first and its own
// key of the same name instead of the inherited one; a sequence node whose
// folder is linked gets the linked folder's holding sections of that
// sequence before its own.
TEST(AnmClassTree, LinkedSectionsReportWhatTheyInherit)
{
    const std::string text = "defaults { ROOT_MOVE = yes; PLAY_RATE = 2.0 }\n"
                             "more { walk { _TYPE_ = \"SEQUENCE\"; fast { COUNT = 2 } } }\n"
                             "Classes { hero {\n"
                             " Sequences { _TYPE_ = \"FOLDER\"\n"
                             "  walk { _TYPE_ = \"SEQUENCE\"; normal { PLAY_RATE = 1.5; MOTION = \"LOOP\" } }\n"
                             " }\n"
                             "} }\n";
    psPARSER parser;
    psSECTION root;
    ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root));
    root.GetSectionDef("Classes.hero.Sequences.walk.normal").LinkSection(root.GetSectionDef("defaults"));
    root.GetSectionDef("Classes.hero.Sequences").LinkSection(root.GetSectionDef("more"));
    RECORDER r;
    animLoadClassTree(r, root);
    const std::vector<std::string> expected = {
        "dict ",
        "class hero streamed",
        "sequence walk",   // the linked folder's "walk" gives way to the own one
        "sequence walk",
        "in fast",   // inherited through the folder's link
        "int COUNT=2",
        "in normal",
        "bool ROOT_MOVE=1",     // from the linked defaults
        "float PLAY_RATE=15",   // the own key, not the inherited 2.0
        "string MOTION=LOOP",
        "late MOTION=LOOP",
        "prescan",
        "graph",
    };
    EXPECT_EQ(r.calls, expected);
}
