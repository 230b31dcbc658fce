// Test support for controllers: the controller registries over files served
// from memory, a trigger kind that records what runs, a condition kind with
// a fixed answer, and readers that turn parameter-script text into
// descriptions.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actor/brand.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/support/memory_files.h"

namespace ctrltest {

// What the probes executed, in order, by name.
inline std::vector<std::string> gRuns;

// A trigger that records its name when it executes and answers "result"
// (default true).
class PROBE_DESC : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override
    {
        ctrlDESC::DeclareFields(section, context);
        result = section.GetBoolDef("result", result) != 0;
    }
    bool Execute(ctrlCONTEXT& /*context*/) override
    {
        gRuns.push_back(name.GetStr());
        return result;
    }
    bool result = true;
};

// A condition that answers "value" (default true) and records its name.
class FIXED_CONDITION_DESC : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override
    {
        ctrlCONDITION_DESC::DeclareFields(section, context);
        value = section.GetBoolDef("value", value) != 0;
    }
    bool Evaluate(ctrlCONTEXT& /*context*/) override { return value; }
    bool value = true;
};

// Files by bare name, as the file search finds them.
struct FILES : tvxtest::MEMORY_FILES {
    FILES() { ignoreFolders = true; }
};

// The registries with "probe" (trigger) and "fixed" (condition) added; list
// files and class files come from `m_files`, which a test fills before
// Register.
class CtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gRuns.clear();
        psLoaderCreate();
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
    }
    void TearDown() override
    {
        ctrlUnregisterDescriptions();
        psLOADER::Get()->SetIncludePreprocessor(nullptr);
        psLoaderDestroy();
    }

    void Register()
    {
        ASSERT_TRUE(ctrlRegisterDescriptions());
        RegisterClass<PROBE_DESC>("probe", "base", ctrlGetTriggerBrand());
        RegisterClass<FIXED_CONDITION_DESC>("fixed", "base", ctrlGetConditionBrand());
    }

    // The first section of the text.
    static psSECTION Section(const std::string& text)
    {
        const psSECTION root = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "root", "", "test.ps");
        psSECTION first;
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), first)) << text;
        return first;
    }

    // A trigger read from the first section of the text (its class is its
    // "type", else its name).
    static dsREF_PTR<ctrlDESC> Trigger(const std::string& text, const ctrlDESC* templateDesc = nullptr)
    {
        const psSECTION section = Section(text);
        return ctrlCreateTrigger(section.GetName(), section, "test", templateDesc);
    }

    // Registers the controller class of "<name>.ctrl" (from `m_files`) and
    // returns its description.
    ctrlPLAIN_DESC* PlainClass(const char* name)
    {
        EXPECT_NE(ctrlRegisterClassFile(name), nullptr) << name;
        return dynamic_cast<ctrlPLAIN_DESC*>(ctrlFindClass(name));
    }

    FILES m_files;
};

// The names of a list's children, in order.
inline std::vector<std::string> ChildNames(const ctrlLIST_DESC& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.children.Count(); ++i)
        names.push_back(list.children[i].name.GetStr());
    return names;
}

}   // namespace ctrltest
