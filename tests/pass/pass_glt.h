// Test support of the lit-object pass: a "glt" section from parameter-script
// text over the keys every record needs, and a fixture with the pass, the
// test textures and the texture manager's built-ins "__white__", "__black__"
// and "flat_nm".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/pass/vid_pass_glt.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "tests/pass/pass_record.h"
#include "tests/pass/pass_textures.h"

namespace tvxtest {

// The keys without which a "glt" section does not read: the enums and the
// twelve textures.
inline constexpr const char* kGltTextureKeys[vidGLT_TEX_COUNT] = {
    "NM",     "specular",    "det",           "refCube",      "heightDetMask", "brightRefMask",
    "mpMask", "refCubeAuto", "detailDiffuse", "diffOverride", "layerOverride", "dirt0Override",
};

// Sets key in the sub-section `group` (made when missing) unless it is there.
inline void GltDefault(psSECTION& section, const char* group, const char* key, const char* value)
{
    psSECTION sub;
    if (!section.ReadSection(group, sub)) {
        sub.Create();
        sub.SetValue(key, dsDATA::FromString(dsSTRING(value)));
        section.SetValue(group, dsDataFromSection(sub));
    } else if (!sub.HasKey(key)) {
        sub.SetValue(key, dsDATA::FromString(dsSTRING(value)));
    }
}

// The section of the parameter-script text `text` and, in "tex",
// `textures`; unless `required` is false, every required key the text does
// not give is added ("none", "combiner_0", "lambert", "phong",
// "automatic", empty texture names).
inline psSECTION GltSection(const std::string& text, const std::string& textures = "", bool required = true)
{
    psSECTION section = KindParse(text + "\ntex {\n" + textures + "\n}\n");
    if (!required)
        return section;
    if (!section.HasKey("blendMode"))
        section.SetValue("blendMode", dsDATA::FromString(dsSTRING("none")));
    if (!section.HasKey("finalCombiner"))
        section.SetValue("finalCombiner", dsDATA::FromString(dsSTRING("combiner_0")));
    GltDefault(section, "diffuse", "model", "lambert");
    GltDefault(section, "specular", "model", "phong");
    GltDefault(section, "reflection", "source", "automatic");
    for (const char* key : kGltTextureKeys)
        GltDefault(section, "tex", key, "");
    return section;
}

// The pass's record: made, filled and freed by the pass.
struct GLT_RECORD {
    explicit GLT_RECORD(const vidPASS& p) : pass(p), params(static_cast<vidPASS_GLT_PARAMS*>(p.CreateParams())) {}
    ~GLT_RECORD() { pass.DestroyParams(params); }
    GLT_RECORD(const GLT_RECORD&) = delete;
    GLT_RECORD& operator=(const GLT_RECORD&) = delete;
    vidPASS_GLT_PARAMS* operator->() { return params; }
    vidPASS_GLT_PARAMS& operator*() { return *params; }

    const vidPASS& pass;
    vidPASS_GLT_PARAMS* params;
};

class PassGlt : public PassTextures {
protected:
    void SetUp() override
    {
        PassTextures::SetUp();
        Manager()->SetBuiltIn(txmBUILT_IN_WHITE, Make("__white__"));
        Manager()->SetBuiltIn(txmBUILT_IN_BLACK, Make("__black__"));
        Manager()->SetBuiltIn(txmBUILT_IN_FLAT_NORMAL_MAP, Make("flat_nm"));
    }
    // Reads the section into the record; the result of ReadParams.
    bool Read(vidPASS_GLT_PARAMS& record, const psSECTION& section, const char* baseName = "",
              objPROP_TEXT* overrides = nullptr)
    {
        return pass.ReadParams(&record, section, overrides, baseName);
    }

public:
    const vidPASS& pass = *vidGetPassGlt();
};

}   // namespace tvxtest
