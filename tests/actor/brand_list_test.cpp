// The class-description registry's lists and reloads: classes registered
// from class lists, kind brands with class masks, factory brands with list
// files, macro files, and reloading every class with a prefix, a postfix and
// preprocessor symbols.
#include <map>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/ssl/ssl_test_support.h"
#include "tests/support/error_capture.h"
#include "tests/support/memory_files.h"

namespace {

// Reads "value" and "text" over what it inherited and counts its parses.
class VALUE_DESC : public sslDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override
    {
        sslDESC::DeclareFields(section, context);
        value = section.GetIntDef("value", value);
        text = section.GetStringDef("text", dsSTRING(text.c_str())).CStr();
        ++parses;
    }
    int value = 0;
    std::string text;
    int parses = 0;
};

class LIST_OTHER_DESC : public VALUE_DESC {};

// Run-time objects of the kind brand's classes.
struct THING {
    virtual ~THING() = default;
    virtual int Kind() const { return 1; }
};
struct OTHER_THING : THING {
    int Kind() const override { return 2; }
};

// Finds files by name alone, as the file search does.
struct NAME_FILES : tvxtest::MEMORY_FILES {
    NAME_FILES() { ignoreFolders = true; }
};

VALUE_DESC* ValueProto(const BRAND_ENTRY* entry)
{
    return entry ? dynamic_cast<VALUE_DESC*>(entry->prototype.Get()) : nullptr;
}

psARRAY Names(const char* list)
{
    const psSECTION section = psLOADER::Get()->ParseText(dsSTRING("names = [") + list + "]", "x", "", "mem");
    return section.GetArray("names");
}

dsVECTOR<dsSTRING> Macros(std::initializer_list<const char*> names)
{
    dsVECTOR<dsSTRING> out;
    for (const char* name : names)
        out.Push(dsSTRING(name));
    return out;
}

class BrandLists : public ssl_test::SslTest {
protected:
    void SetUp() override
    {
        SslTest::SetUp();
        psLoaderCreate();
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
        brand = new BRAND("classes", false);
    }
    void TearDown() override
    {
        BRAND_LIST::Destroy();
        psLOADER::Get()->SetIncludePreprocessor(nullptr);
        psLoaderDestroy();
        SslTest::TearDown();
    }

    NAME_FILES m_files;
    BRAND* brand = nullptr;
};

// --- class lists ---------------------------------------------------------------------------

TEST_F(BrandLists, RegisterClassListDerivesEachNewClassFromItsFile)
{
    m_files.files["coded.cls"] = "coded { parentDesc = \"base\"\n value = 9 }";
    RegisterClass<VALUE_DESC>("base", "null", brand);
    BRAND_ENTRY* coded = RegisterClass<LIST_OTHER_DESC>("coded", "null", brand);
    m_files.files["a.cls"] = "a { parentDesc = \"base\"\n value = 2 }";
    m_files.files["b.cls"] = "b { parentDesc = \"A\" }";   // parent listed just before
    m_files.files["orphan.cls"] = "orphan { parentDesc = \"missing\" }";
    m_files.files["noparent.cls"] = "noparent { value = 1 }";
    m_files.files["late.cls"] = "late { parentDesc = \"later\" }";   // parent listed after it
    m_files.files["later.cls"] = "later { parentDesc = \"base\" }";
    m_files.files["garbled.cls"] = "garbled {\n parentDesc = \"base\"\n}\ngarbage {{{\n";
    m_files.files["unclosed.cls"] = "unclosed {\n parentDesc = \"base\n}\n";

    int calls = 0;
    static int* counter;
    counter = &calls;
    const apKEEP_ALIVE_HOOK previous = apSetKeepAliveHook([](float) { ++*counter; });
    std::vector<std::string> errors;
    {
        const tvxtest::ERROR_CAPTURE capture;
        EXPECT_TRUE(BRAND::RegisterClassList(brand,
                                             Names("\"CODED\" \"a\" \"b\" \"nofile\" \"orphan\" \"noparent\" "
                                                   "\"A\" \"late\" \"later\" \"\" \"a\" \"garbled\" \"unclosed\""),
                                             BRAND_TAG_COMMON, "test.clsdb"));
        errors = capture.Lines();
    }
    apSetKeepAliveHook(previous);
    EXPECT_EQ(calls, 2);   // before the 1st and the 11th name
    // Each class left out says why, in list order: a file that is not there
    // or not usable (those by the file's own name and line), a parent that
    // is not registered or not named.
    const std::vector<std::string> expected = {
        "test.clsdb: class nofile has no description: Can't open file nofile.cls; skipped\n",
        "test.clsdb: class orphan: its parent class missing is not registered (a listed parent must come first); "
        "skipped\n",
        "test.clsdb: class noparent names no parent class (\"parentDesc\"); skipped\n",
        "test.clsdb: class late: its parent class later is not registered (a listed parent must come first); "
        "skipped\n",
        "garbled.cls(",
        "unclosed.cls(2): control character 0x0A inside a quoted string",
    };
    ASSERT_EQ(errors.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(errors[i].rfind(expected[i], 0), 0u) << errors[i];
    // (The brace that never closes is found at the end of the text.)
    EXPECT_NE(errors[4].find("): closing '}' not found"), std::string::npos) << errors[4];

    // A class registered in code is never replaced by a listed file.
    EXPECT_EQ(brand->FindDesc("coded"), coded);
    EXPECT_TRUE(coded->isCodeRegistered);
    EXPECT_EQ(coded->tag, BRAND_TAG_NONE);

    BRAND_ENTRY* a = brand->FindDesc("a");
    BRAND_ENTRY* b = brand->FindDesc("b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(a->isCodeRegistered);
    EXPECT_EQ(a->parent, brand->FindDesc("base"));
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(a->tag, BRAND_TAG_COMMON);
    EXPECT_EQ(b->tag, BRAND_TAG_COMMON);
    // A missing file or a parent that is not registered: not registered.
    for (const char* name : {"nofile", "orphan", "noparent", "late", "garbled", "unclosed"})
        EXPECT_EQ(brand->FindDesc(name), nullptr) << name;
    EXPECT_NE(brand->FindDesc("later"), nullptr);

    brand->ParseAll();
    EXPECT_EQ(ValueProto(b)->value, 2);   // from its parent's file
    EXPECT_EQ(ValueProto(coded)->value, 9);

    // Names already held keep their entries and their tags.
    EXPECT_TRUE(BRAND::RegisterClassList(brand, Names("\"a\""), BRAND_TAG_LEVEL));
    EXPECT_EQ(brand->FindDesc("a"), a);
    EXPECT_EQ(a->tag, BRAND_TAG_COMMON);
    EXPECT_FALSE(BRAND::RegisterClassList(nullptr, Names("\"a\""), BRAND_TAG_LEVEL));
}

TEST_F(BrandLists, LoadClassListFileRegistersIntoTheDesignatedBrand)
{
    BRAND* devices = new BRAND("devices", false);
    RegisterClass<VALUE_DESC>("device", "null", devices);
    m_files.files["pad.cls"] = "pad { parentDesc = \"device\"\n value = 3 }";
    m_files.files["devices.ps"] = "classList = [\"pad\" \"wheel\"]";
    m_files.files["nolist.ps"] = "other = 1";

    // Nothing designated yet.
    EXPECT_FALSE(BRAND::LoadClassListFile("devices.ps"));
    BRAND::SetClassListBrand(devices);
    EXPECT_EQ(BRAND::GetClassListBrand(), devices);
    EXPECT_FALSE(BRAND::LoadClassListFile("missing.ps"));
    EXPECT_TRUE(BRAND::LoadClassListFile("nolist.ps"));
    EXPECT_TRUE(BRAND::LoadClassListFile("devices.ps"));
    BRAND_ENTRY* pad = devices->FindDesc("pad");
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->tag, BRAND_TAG_NONE);
    EXPECT_EQ(brand->FindDesc("pad"), nullptr);

    // A deleted brand is no longer the one designated.
    delete devices;
    EXPECT_EQ(BRAND::GetClassListBrand(), nullptr);
    EXPECT_FALSE(BRAND::LoadClassListFile("devices.ps"));
}

// --- kind brands ---------------------------------------------------------------------------

TEST_F(BrandLists, KindBrandGivesObjectsAndMasks)
{
    BRAND_KIND* kinds = new BRAND_KIND("kinds", false);
    static dsCLASS_MASK rootMask, childMask, otherMask;
    rootMask = childMask = otherMask = dsCLASS_MASK();

    BRAND_ENTRY* root = RegisterKindClass<VALUE_DESC, THING>("root", "null", kinds, rootMask, nullptr);
    BRAND_ENTRY* child = RegisterKindClass<LIST_OTHER_DESC, OTHER_THING>("child", "root", kinds, childMask, &rootMask);
    // A second class of the same description class keeps its mask.
    BRAND_ENTRY* twin = RegisterKindClass<LIST_OTHER_DESC, OTHER_THING>("twin", "root", kinds, childMask, &rootMask);
    BRAND_ENTRY* other = RegisterKindClass<VALUE_DESC, THING>("other", "child", kinds, otherMask, &childMask);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(kinds->GetKindCount(), 3);
    EXPECT_TRUE(childMask.Includes(rootMask));
    EXPECT_TRUE(otherMask.Includes(childMask));
    EXPECT_FALSE(rootMask.Includes(childMask));
    EXPECT_FALSE(childMask.Includes(otherMask));
    EXPECT_EQ(child->parent, root);
    EXPECT_EQ(other->parent, child);

    // Every entry carries the object-create function; a class derived from
    // data takes its parent's.
    m_files.files["derived.cls"] = "derived { parentDesc = \"child\" }";
    BRAND::RegisterClassList(kinds, Names("\"derived\""), BRAND_TAG_LEVEL);
    for (const char* name : {"root", "child", "derived"}) {
        const BRAND_KIND_ENTRY* entry = dynamic_cast<BRAND_KIND_ENTRY*>(kinds->FindDesc(name));
        ASSERT_NE(entry, nullptr) << name;
        ASSERT_NE(entry->objectCreateFunc, nullptr) << name;
        THING* thing = static_cast<THING*>(entry->objectCreateFunc());
        EXPECT_EQ(thing->Kind(), std::string(name) == "root" ? 1 : 2) << name;
        delete thing;
    }
    EXPECT_EQ((RegisterKindClass<VALUE_DESC, THING>("x", "null", nullptr, rootMask, nullptr)), nullptr);
}

TEST_F(BrandLists, AKeptMaskThatCollidesInALaterRegistryIsAssignedAnew)
{
    // Roots all carry bit 0; below root: first, and child below first.
    static dsCLASS_MASK root, first, child, newcomer;
    root = first = child = newcomer = dsCLASS_MASK();
    BRAND_KIND* earlier = new BRAND_KIND("kinds_earlier", false);
    RegisterKindClass<VALUE_DESC, THING>("root", "null", earlier, root, nullptr);
    RegisterKindClass<VALUE_DESC, THING>("first", "root", earlier, first, &root);
    RegisterKindClass<LIST_OTHER_DESC, OTHER_THING>("child", "first", earlier, child, &first);
    const dsCLASS_MASK keptChild = child;

    // A later registry meets a new class first: it takes the bit the kept
    // classes held, so they take bits of their own.
    const auto registerAll = [&](BRAND_KIND* brand) {
        RegisterKindClass<VALUE_DESC, THING>("root", "null", brand, root, nullptr);
        RegisterKindClass<VALUE_DESC, THING>("newcomer", "root", brand, newcomer, &root);
        RegisterKindClass<VALUE_DESC, THING>("first", "root", brand, first, &root);
        RegisterKindClass<LIST_OTHER_DESC, OTHER_THING>("child", "first", brand, child, &first);
    };
    BRAND_KIND* later = new BRAND_KIND("kinds_later", false);
    registerAll(later);
    EXPECT_FALSE(first.Includes(newcomer));
    EXPECT_FALSE(newcomer.Includes(first));
    EXPECT_TRUE(child.Includes(first));
    EXPECT_FALSE(child.Includes(newcomer));
    EXPECT_TRUE(newcomer.Includes(root) && first.Includes(root));
    EXPECT_NE(dsCLASS_MASK::Compare(child, keptChild), 0);

    // In the same order the kept masks stay.
    const dsCLASS_MASK before = child;
    registerAll(new BRAND_KIND("kinds_again", false));
    EXPECT_EQ(dsCLASS_MASK::Compare(child, before), 0);
}

TEST_F(BrandLists, ARegistryMadeAgainGivesNoNewClassAKeptBit)
{
    // The first registry of the name gives the root and a child their bits.
    static dsCLASS_MASK rootMask, keptMask, newMask;
    auto* first = new BRAND_KIND("kinds_again", false);
    RegisterKindClass<VALUE_DESC, THING>("root", "null", first, rootMask, nullptr);
    RegisterKindClass<LIST_OTHER_DESC, OTHER_THING>("kept", "root", first, keptMask, &rootMask);
    delete first;
    // The second registers a new class before the kept one comes back.
    auto* second = new BRAND_KIND("kinds_again", false);
    RegisterKindClass<VALUE_DESC, THING>("root", "null", second, rootMask, nullptr);
    RegisterKindClass<VALUE_DESC, THING>("new", "root", second, newMask, &rootMask);
    RegisterKindClass<LIST_OTHER_DESC, OTHER_THING>("kept", "root", second, keptMask, &rootMask);
    EXPECT_FALSE(newMask.Includes(keptMask));
    EXPECT_FALSE(keptMask.Includes(newMask));
    delete second;
}

// --- factory brands ------------------------------------------------------------------------

TEST_F(BrandLists, FactoryBrandFindsClassesInItsListFiles)
{
    BRAND_FACTORY* factory = new BRAND_FACTORY("triggers", false);
    m_files.files["first.fac"] = "list {\n"
                                 "  base { isCodeRegister = true\n value = 1 }\n"
                                 "  timer { parentDesc = \"base\"\n value = 5 }\n"
                                 "  relay { parentDesc = \"timer\"\n text = \"first\" }\n"
                                 "  stray { parentDesc = \"nothing\" }\n"
                                 "}\n";
    m_files.files["second.fac"] = "list {\n"
                                  "  pulse { parentDesc = \"base\"\n value = 8 }\n"
                                  "}\n";
    m_files.files["own.cls"] = "own { value = 4 }";
    factory->AddListFile("missing.fac");
    factory->AddListFile("first.fac");
    factory->AddListFile("second.fac");
    factory->AddListFile("");
    EXPECT_EQ(factory->GetListFileCount(), 3);

    EXPECT_TRUE(BRAND_FACTORY::LoadListFile("missing.fac").IsNull());
    EXPECT_EQ(BRAND_FACTORY::LoadListFile("first.fac").GetName(), dsSTRID("list"));

    // Code registration reads its section from the list; a class the lists
    // lack reads a file of its own.
    BRAND_ENTRY* base = RegisterClass<VALUE_DESC>("base", "null", factory);
    BRAND_ENTRY* own = RegisterClass<VALUE_DESC>("own", "base", factory);
    factory->RegisterListedClasses();

    // "base" stays the code's entry; a class whose parent is unknown is not
    // registered; a missing list file costs only its own classes.
    EXPECT_EQ(factory->FindDesc("base"), base);
    EXPECT_TRUE(base->isCodeRegistered);
    EXPECT_EQ(factory->FindDesc("stray"), nullptr);
    ASSERT_NE(factory->FindDesc("pulse"), nullptr);
    BRAND_ENTRY* relay = factory->FindDesc("relay");
    ASSERT_NE(relay, nullptr);
    EXPECT_EQ(relay->parent, factory->FindDesc("timer"));
    EXPECT_FALSE(relay->isCodeRegistered);

    // The list files were read once each while cached.
    EXPECT_EQ(m_files.reads["first.fac"], 2);   // LoadListFile above, then the cache
    factory->ParseAll();
    EXPECT_EQ(ValueProto(base)->value, 1);
    EXPECT_EQ(ValueProto(own)->value, 4);
    EXPECT_EQ(ValueProto(relay)->value, 5);
    EXPECT_EQ(ValueProto(relay)->text, "first");
    EXPECT_EQ(ValueProto(factory->FindDesc("pulse"))->value, 8);

    // ParseAll dropped the cached lists: a later look-up reads them again.
    psSECTION out;
    EXPECT_TRUE(factory->LoadDescFile("pulse", out));
    EXPECT_EQ(out.GetIntDef("value", 0), 8);
    EXPECT_EQ(m_files.reads["second.fac"], 2);
    // A key of the list's root is not a class of the list.
    EXPECT_FALSE(factory->LoadDescFile("list", out));
}

// --- macro files ---------------------------------------------------------------------------

TEST_F(BrandLists, MacroFileGivesValuesToReferences)
{
    BRAND_LIST* list = BRAND_LIST::Instance();
    m_files.files["game_macro.ps"] = "weapons { rifle = 25 }";
    m_files.files["rifle.cls"] = "rifle { value = #game_macro.weapons.rifle }";

    EXPECT_FALSE(list->LoadMacroFile("missing_macro.ps"));
    EXPECT_FALSE(list->LoadMacroFile(""));
    EXPECT_FALSE(list->LoadMacroFile(".ps"));
    EXPECT_TRUE(list->GetMacroFiles().IsEmpty());

    ASSERT_TRUE(list->LoadMacroFile("data\\game_macro.ps"));
    ASSERT_EQ(list->GetMacroFiles().Count(), 1);
    EXPECT_EQ(list->GetMacroFiles()[0].macroId, dsSTRID("game_macro"));
    BRAND_ENTRY* rifle = RegisterClass<VALUE_DESC>("rifle", "null", brand);
    brand->ParseAll();
    EXPECT_EQ(ValueProto(rifle)->value, 25);

    // Loading the set's file again replaces the set; one record is kept.
    m_files.files["game_macro.ps"] = "weapons { rifle = 30 }";
    ASSERT_TRUE(list->LoadMacroFile("game_macro.ps"));
    EXPECT_EQ(list->GetMacroFiles().Count(), 1);
    EXPECT_EQ(psSECTION::FromData(psLOADER::Get()->GetMacro("game_macro.weapons")).GetIntDef("rifle", 0), 30);
}

// --- reloading -----------------------------------------------------------------------------

class BrandReload : public BrandLists {
protected:
    void SetUp() override
    {
        BrandLists::SetUp();
        list = BRAND_LIST::Instance();
        brand->SetReloadable(true);
        m_files.files["base.cls"] = "base { value = 1 }";
        m_files.files["gun.cls"] = "gun { parentDesc = \"base\"\n value = 2 }";
        m_files.files["rifle.cls"] = "rifle { parentDesc = \"gun\" }";
        m_files.files["mp_gun.cls"] = "gun { parentDesc = \"base\"\n value = 20 }";
        m_files.files["base_mp.cls"] = "base { value = 10 }";
        base = RegisterClass<VALUE_DESC>("base", "null", brand);
        BRAND::RegisterClassList(brand, Names("\"gun\" \"rifle\""), BRAND_TAG_LEVEL);
        brand->ParseAll();
    }

    BRAND_LIST* list = nullptr;
    BRAND_ENTRY* base = nullptr;
};

TEST_F(BrandReload, NothingHappensWithoutAChange)
{
    BRAND_ENTRY* gun = brand->FindDesc("gun");
    const std::map<std::string, int> reads = m_files.reads;
    list->Reload();
    list->SetReloadParams("", "", dsVECTOR<dsSTRING>());
    list->Reload();
    EXPECT_EQ(m_files.reads, reads);
    EXPECT_EQ(brand->FindDesc("gun"), gun);
    EXPECT_EQ(ValueProto(base)->parses, 1);

    // The same macros in another order are no change either.
    list->SetReloadParams("mp_", "", Macros({"B", "A"}));
    list->Reload();
    gun = brand->FindDesc("gun");
    const int parses = ValueProto(base)->parses;
    list->SetReloadParams("mp_", "", Macros({"A", "B"}));
    list->Reload();
    EXPECT_EQ(brand->FindDesc("gun"), gun);
    EXPECT_EQ(ValueProto(base)->parses, parses);
    ASSERT_EQ(list->GetMacros().Count(), 2);
    EXPECT_EQ(list->GetMacros()[0], "A");
}

TEST_F(BrandReload, PrefixAndPostfixChooseTheFiles)
{
    BRAND_ENTRY* oldGun = brand->FindDesc("gun");
    const dsREF_PTR<dscDESC> made = brand->InitDescByName("gun", psSECTION(), "made", nullptr);
    BRAND* fixed = new BRAND("fixed", false);   // not reloadable
    BRAND_ENTRY* fixedEntry = RegisterClass<VALUE_DESC>("base", "null", fixed);
    fixed->ParseAll();

    list->SetReloadParams("mp_", "", dsVECTOR<dsSTRING>());
    list->Reload();
    EXPECT_EQ(list->GetPrefix(), "mp_");
    // A class derived from data is replaced from the prefixed file, keeps
    // its database's tag and its children follow it; a description made
    // from the old entry still names that entry, which stays readable.
    BRAND_ENTRY* gun = brand->FindDesc("gun");
    ASSERT_NE(gun, nullptr);
    EXPECT_NE(gun, oldGun);
    EXPECT_FALSE(gun->isCodeRegistered);
    EXPECT_EQ(gun->tag, BRAND_TAG_LEVEL);
    EXPECT_EQ(gun->parent, base);
    ASSERT_EQ(made->GetEntry(), oldGun);
    EXPECT_EQ(oldGun->name, "gun");
    EXPECT_EQ(oldGun->prototype.Get(), nullptr);
    BRAND_ENTRY* rifle = brand->FindDesc("rifle");
    EXPECT_EQ(rifle->parent, gun);
    EXPECT_EQ(rifle->tag, BRAND_TAG_LEVEL);
    EXPECT_TRUE(rifle->isParsed);
    EXPECT_EQ(ValueProto(rifle)->value, 20);
    // No "mp_base.cls": the code class reads its plain file again, and only
    // the reloadable brand was touched.
    EXPECT_EQ(brand->FindDesc("base"), base);
    EXPECT_TRUE(base->isParsed);
    EXPECT_EQ(ValueProto(base)->value, 1);
    EXPECT_EQ(ValueProto(base)->parses, 1);   // a new prototype, parsed once
    EXPECT_EQ(fixed->FindDesc("base"), fixedEntry);
    EXPECT_EQ(ValueProto(fixedEntry)->parses, 1);
    EXPECT_FALSE(brand->GetReplace());

    // A postfix; the prefix goes back to none. A code class's parent never
    // changes; a derived class without "parentDesc" keeps its parent.
    m_files.files["base_mp.cls"] = "base { parentDesc = \"gun\"\n value = 10 }";
    m_files.files["rifle_mp.cls"] = "rifle { value = 7 }";
    list->SetReloadParams("", "_mp", dsVECTOR<dsSTRING>());
    list->Reload();
    EXPECT_EQ(base->parent, nullptr);
    EXPECT_EQ(ValueProto(base)->value, 10);
    rifle = brand->FindDesc("rifle");
    EXPECT_EQ(rifle->parent, brand->FindDesc("gun"));
    EXPECT_EQ(ValueProto(rifle)->value, 7);
    EXPECT_EQ(ValueProto(brand->FindDesc("gun"))->value, 2);
}

TEST_F(BrandReload, ReplaceFlagIsRestored)
{
    brand->SetReplace(true);
    list->SetReloadParams("mp_", "", dsVECTOR<dsSTRING>());
    list->Reload();
    EXPECT_TRUE(brand->GetReplace());
}

TEST_F(BrandReload, SymbolsAndMacroFilesFollowTheRequestedMacros)
{
    psLOADER* loader = psLOADER::Get();
    m_files.files["set_macro.ps"] = "#ifdef HARD\ndamage = 50\n#else\ndamage = 5\n#endif\n";
    m_files.files["gun.cls"] = "gun { parentDesc = \"base\"\n value = #set_macro.damage }";
    ASSERT_TRUE(list->LoadMacroFile("set_macro.ps"));
    loader->AddSymbol("SHARED");

    list->SetReloadParams("", "", Macros({"HARD", "SHARED", "_PC"}));
    list->Reload();
    EXPECT_TRUE(loader->HasSymbol("HARD"));
    EXPECT_EQ(ValueProto(brand->FindDesc("gun"))->value, 50);

    // Symbols defined by others stay defined when the list drops them.
    list->SetReloadParams("", "", Macros({"EASY"}));
    list->Reload();
    EXPECT_FALSE(loader->HasSymbol("HARD"));
    EXPECT_TRUE(loader->HasSymbol("EASY"));
    EXPECT_TRUE(loader->HasSymbol("SHARED"));
    EXPECT_TRUE(loader->HasSymbol("_PC"));
    EXPECT_EQ(ValueProto(brand->FindDesc("gun"))->value, 5);

    // A macro file that no longer loads keeps the set it gave.
    m_files.files.erase("set_macro.ps");
    list->SetReloadParams("", "", Macros({"HARD"}));
    list->Reload();
    EXPECT_EQ(ValueProto(brand->FindDesc("gun"))->value, 5);
    EXPECT_FALSE(loader->HasSymbol("EASY"));
}

}   // namespace
