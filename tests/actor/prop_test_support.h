// Test support for properties: a fixture with the property registry, test
// property classes that record what reaches them, ".prop" fixtures served
// from memory, and a text form of a container description's child lists.
// (Keys of one section that share a line are separated by ";".)
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_base.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"
#include "tests/support/memory_files.h"

namespace prop_test {

// What the test properties saw, in order: "init:NAME", "matrix:NAME",
// "term:NAME", "~NAME".
inline std::vector<std::string> gEvents;
// Lines of the engine log and of the script log.
inline std::vector<std::string> gPropLog;
inline std::vector<std::string> gScriptLog;

// The parameters the test properties act on.
class T_DESC : public propDESC {
public:
    void ReadParams(const psSECTION& section, const char* context) override
    {
        propDESC::ReadParams(section, context);
        value = section.GetIntDef("value", value);
        initOk = section.GetBoolDef("initOk", initOk);
        placed = section.GetBoolDef("placed", placed);
        writes = section.GetBoolDef("writes", writes);
    }

    int value = 0;
    int initOk = 1;
    int placed = 0;
    int writes = 0;
};

// A description class with a class mask of its own.
template <int N, class BASE = T_DESC>
class T_KIND : public BASE {
public:
    const dsCLASS_MASK& GetClassMask() const override { return mask; }
    static inline dsCLASS_MASK mask;
};

using A_DESC = T_KIND<1>;           // "t_a", under "prop_base"
using B_DESC = T_KIND<2, A_DESC>;   // "t_b", under "t_a"
using C_DESC = T_KIND<3>;           // "t_c", under "prop_base", unrelated to "t_a"

// "t_grav": the target of the cached search.
class GRAV_DESC : public T_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return propGetKindMask(propKIND_GRAVITY); }
};

// "t_fsm" (a container class, so that a container can match) and
// "t_fsm2" under it: the target of propFindFsm.
class FSM_DESC : public propCONTAINER_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return propGetKindMask(propKIND_FSM); }
};
using FSM2_DESC = T_KIND<4, FSM_DESC>;

// Records its lifecycle; acts as its T_DESC says.
class TPROP : public propBASE {
public:
    ~TPROP() override { gEvents.push_back("~" + Name()); }

    const T_DESC* Desc() const { return dynamic_cast<const T_DESC*>(GetDesc()); }
    std::string Name() const { return GetName().GetStr(); }

    bool Init() override
    {
        gEvents.push_back("init:" + Name());
        return !Desc() || Desc()->initOk;
    }
    bool OnSetMatrix(const m3dMATR&) override
    {
        gEvents.push_back("matrix:" + Name());
        return Desc() && Desc()->placed;
    }
    void Term() override
    {
        gEvents.push_back("term:" + Name());
        propBASE::Term();
    }
    void WriteState(ds::BIT_STREAM& stream) override
    {
        if (Desc() && Desc()->writes)
            stream.Write(uint32_t(state), 16);
    }
    void ReadState(ds::BIT_STREAM& stream) override
    {
        uint32_t v = 0;
        if (Desc() && Desc()->writes && stream.Read(v, 16))
            state = int(v);
    }

    int state = -1;
};

// An actor class description: the class the owner's script object has.
class OWNER_DESC : public sslDESC {
public:
    using sslDESC::SetClass;
};

class PropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gEvents.clear();
        gPropLog.clear();
        gScriptLog.clear();
        sys = sslGetSystem();
        sys->Init();
        psLoaderCreate();
        psLOADER::Get()->SetIncludePreprocessor(&files);
        osSetLogOutputHook([](const char* text) { gPropLog.push_back(text ? text : ""); });
        sslSetLogCallback([](int, const char* text, int) { gScriptLog.push_back(text ? text : ""); });
    }
    void TearDown() override
    {
        sslSetLogCallback(nullptr);
        osSetLogOutputHook(nullptr);
        BRAND_LIST::Destroy();
        psLOADER::Get()->SetIncludePreprocessor(nullptr);
        psLoaderDestroy();
        sys->Term();
    }

    // The registry with its roots and the test classes; the files set by
    // then are the classes' ".prop" files.
    void Start()
    {
        ASSERT_TRUE(iaRegisterActorClasses());
        brand = propGetBrand();
        ASSERT_NE(brand, nullptr);
        RegisterKindClass<A_DESC, TPROP>("t_a", "prop_base", brand, A_DESC::mask, &propDESC::s_classMask);
        RegisterKindClass<B_DESC, TPROP>("t_b", "t_a", brand, B_DESC::mask, &A_DESC::mask);
        RegisterKindClass<C_DESC, TPROP>("t_c", "prop_base", brand, C_DESC::mask, &propDESC::s_classMask);
        RegisterKindClass<GRAV_DESC, TPROP>("t_grav", "prop_base", brand, propGetKindMask(propKIND_GRAVITY),
                                            &propDESC::s_classMask);
        RegisterKindClass<FSM_DESC, propCONTAINER>("t_fsm", "prop_container", brand, propGetKindMask(propKIND_FSM),
                                                   &propCONTAINER_DESC::s_classMask);
        RegisterKindClass<FSM2_DESC, propCONTAINER>("t_fsm2", "t_fsm", brand, FSM2_DESC::mask,
                                                    &propGetKindMask(propKIND_FSM));
    }

    // Registers the class of "<name>.prop" under its "parentDesc".
    BRAND_ENTRY* Derive(const char* name)
    {
        psSECTION section;
        if (!brand->LoadDescFile(name, section))
            return nullptr;
        return brand->DeriveDesc(name, section.GetStringDef("parentDesc", dsSTRING()).CStr(), section);
    }

    // The parsed prototype of a class.
    template <class DESC = propDESC>
    DESC* Proto(const char* name)
    {
        BRAND_ENTRY* entry = brand->FindDesc(name);
        if (!entry)
            return nullptr;
        brand->ParseDescTree(entry);
        return dynamic_cast<DESC*>(entry->prototype.Get());
    }

    psSECTION Section(const char* text) { return psLOADER::Get()->ParseText(dsSTRING(text), "x", "", "mem"); }

    // A property of the class with a new description read from `params`
    // under `name`; the caller owns it.
    propBASE* Make(const char* cls, const char* name, const char* params = "")
    {
        BRAND_ENTRY* entry = brand->FindDesc(cls);
        propBASE* property = propCreateObject(entry);
        if (!property)
            return nullptr;
        dsREF_PTR<dscDESC> desc = brand->InitDescByName(cls, Section(params), "test", nullptr);
        propDESC* pd = dynamic_cast<propDESC*>(desc.Get());
        if (pd)
            pd->SetName(dsSTRID(name));
        property->SetDesc(pd);
        return property;
    }

    // A container of the class made the way an actor makes its own: the
    // prototype as description, attached, children created.
    propCONTAINER* MakeContainer(const char* cls, iaIACTOR* owner, const sslOBJ_REF& object = sslOBJ_REF())
    {
        BRAND_ENTRY* entry = brand->FindDesc(cls);
        if (!entry)
            return nullptr;
        brand->ParseDescTree(entry);
        propCONTAINER* container = dynamic_cast<propCONTAINER*>(propCreateObject(entry));
        if (!container)
            return nullptr;
        container->SetSslObj(object);
        container->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        container->Attach(owner, propCREATE_CONTEXT{});
        container->CreateChildren();
        return container;
    }

    tvxtest::MEMORY_FILES files;
    sslSystem* sys = nullptr;
    BRAND_KIND* brand = nullptr;
};

inline std::string ClassOf(const propDESC& desc) { return desc.GetEntry() ? desc.GetEntry()->name.CStr() : "?"; }

// "name:class:value" of each child, plain list, " | ", named list.
inline std::string Lists(const propCONTAINER_DESC* desc)
{
    if (!desc)
        return "<none>";
    std::string out;
    for (int list = 0; list < 2; ++list) {
        const auto& children = list == 0 ? desc->GetPlainChildren() : desc->GetNamedChildren();
        if (list == 1)
            out += " | ";
        for (int i = 0; i < children.Count(); ++i) {
            const T_DESC* t = dynamic_cast<const T_DESC*>(children[i].Get());
            if (i)
                out += ",";
            out += std::string(children[i]->GetName().GetStr()) + ":" + ClassOf(*children[i]) + ":" +
                   std::to_string(t ? t->value : -1);
        }
    }
    return out;
}

}   // namespace prop_test
