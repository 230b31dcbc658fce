// The class-description registry: registration, parsing order, making
// descriptions by name, description files and the list of brands.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/ssl/ssl_test_support.h"
#include "tests/support/error_capture.h"
#include "tests/support/memory_files.h"

namespace {

// A count that belongs to one object: copies start again at 0.
struct OWN_COUNT {
    OWN_COUNT() = default;
    OWN_COUNT(const OWN_COUNT&) {}
    OWN_COUNT& operator=(const OWN_COUNT&) { return *this; }
    int n = 0;
};

// Reads "value" over what it inherited and counts its own parses; every
// parse builds the description's script class when it still needs one.
class TEST_DESC : public sslDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override
    {
        sslDESC::DeclareFields(section, context);
        value = section.GetIntDef("value", value);
        lastContext = context;
        ++parses.n;
    }
    void ParseScripts(const psSECTION& section, const char* context) override
    {
        sslDESC::ParseScripts(section, context);
        BuildClass(false, false);
    }

    int value = 0;
    OWN_COUNT parses;
    std::string lastContext;
};

// A description class of its own, derived from TEST_DESC.
class EXTRA_DESC : public TEST_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override
    {
        TEST_DESC::DeclareFields(section, context);
        extra = section.GetIntDef("extra", extra);
    }
    int extra = 0;
};

// A description class unrelated to TEST_DESC.
class OTHER_DESC : public sslDESC {
public:
    int other = 5;
};

// Reads "value", then, when "from" names a parsed class of gSourceBrand,
// that class's value plus one. "from" is a source (parsed first); "nested"
// names a class that the parse asks the registry to parse from inside.
BRAND* gSourceBrand = nullptr;
int gSourceDepth = 0;
int gSourceMaxDepth = 0;

class SOURCED_DESC : public TEST_DESC {
public:
    void ListSources(const psSECTION& section, dsVECTOR<dsSTRING>& names) const override
    {
        const dsSTRING from = section.GetStringDef("from", dsSTRING());
        if (!from.IsEmpty())
            names.Push(from);
    }
    void DeclareFields(const psSECTION& section, const char* context) override
    {
        gSourceMaxDepth = std::max(gSourceMaxDepth, ++gSourceDepth);
        TEST_DESC::DeclareFields(section, context);
        for (const char* key : {"from", "nested"}) {
            BRAND_ENTRY* entry = gSourceBrand->FindDesc(section.GetStringDef(key, dsSTRING()).CStr());
            if (!entry)
                continue;
            gSourceBrand->ParseDescTree(entry);
            if (entry->isParsed && entry != GetEntry())
                value = dynamic_cast<TEST_DESC*>(entry->prototype.Get())->value + 1;
        }
        --gSourceDepth;
    }
};

// A brand whose description files have another extension.
class GS_BRAND : public BRAND {
public:
    GS_BRAND(const char* name, const char* extension) : BRAND(name, false), ext(extension) {}
    dsSTRING GetExtension() const override { return dsSTRING(ext); }
    const char* ext;
};

using FILES = tvxtest::MEMORY_FILES;

psSECTION Section(const char* text) { return psLOADER::Get()->ParseText(dsSTRING(text), "x", "", "mem"); }

TEST_DESC* Proto(const BRAND_ENTRY* entry)
{
    return entry ? dynamic_cast<TEST_DESC*>(entry->prototype.Get()) : nullptr;
}

class Brand : public ssl_test::SslTest {
protected:
    void SetUp() override
    {
        SslTest::SetUp();
        psLoaderCreate();
        psLOADER::Get()->SetIncludePreprocessor(&files);
        brand = new BRAND("test", false);
    }
    void TearDown() override
    {
        BRAND_LIST::Destroy();
        psLOADER::Get()->SetIncludePreprocessor(nullptr);
        psLoaderDestroy();
        SslTest::TearDown();
    }

    BRAND_ENTRY* Register(const char* name, const char* parent, const char* text = nullptr)
    {
        BRAND_ENTRY* entry = brand->CreateEntry();
        entry->createFunc = &BrandCreateDesc<TEST_DESC>;
        entry->copyFunc = &BrandCopyDesc<TEST_DESC>;
        return brand->AddDesc(entry, name, parent, text ? Section(text) : psSECTION());
    }

    template <class DESC>
    BRAND_ENTRY* RegisterAs(const char* name, const char* parent, const char* text)
    {
        BRAND_ENTRY* entry = brand->CreateEntry();
        entry->createFunc = &BrandCreateDesc<DESC>;
        entry->copyFunc = &BrandCopyDesc<DESC>;
        return brand->AddDesc(entry, name, parent, Section(text));
    }

    FILES files;
    BRAND* brand = nullptr;
};

TEST_F(Brand, NamesMatchRegardlessOfCase)
{
    Register("Rifle", "null");
    Register("pistol", "null");
    Register("BOW", "null");
    for (const char* name : {"rifle", "RIFLE", "Rifle", "rIfLe"})
        EXPECT_NE(brand->FindDesc(name), nullptr) << name;
    EXPECT_EQ(brand->FindDesc("rifles"), nullptr);
    EXPECT_EQ(brand->FindDesc(""), nullptr);
    EXPECT_EQ(brand->FindDesc(nullptr), nullptr);
    EXPECT_EQ(brand->FindIndex("missing"), -1);
    // Sorted without regard to case; names keep the order of registration.
    ASSERT_EQ(brand->GetEntryCount(), 3);
    EXPECT_EQ(brand->GetEntry(0)->name, "BOW");
    EXPECT_EQ(brand->GetEntry(1)->name, "pistol");
    EXPECT_EQ(brand->GetEntry(2)->name, "Rifle");
    EXPECT_EQ(brand->GetNames()[0], "Rifle");
    EXPECT_EQ(brand->GetNames()[2], "BOW");
}

// "zeta" sorts after its child "alpha", so ParseAll meets the child first.
TEST_F(Brand, ParentIsParsedFirstAndOnce)
{
    BRAND_ENTRY* parent = Register("zeta", "null", "value = 4");
    BRAND_ENTRY* child = Register("alpha", "ZETA", "");
    BRAND_ENTRY* second = Register("beta", "zeta", "value = 9");
    ASSERT_EQ(child->parent, parent);
    ASSERT_EQ(second->parent, parent);
    EXPECT_FALSE(parent->isParsed);

    brand->ParseAll();
    for (const BRAND_ENTRY* e : {parent, child, second}) {
        EXPECT_TRUE(e->isParsed) << e->name.CStr();
        EXPECT_EQ(Proto(e)->parses.n, 1) << e->name.CStr();
        EXPECT_EQ(Proto(e)->GetEntry(), e) << e->name.CStr();
        EXPECT_TRUE(brand->GetPendingSection(e->name.CStr()).IsNull());
    }
    EXPECT_EQ(Proto(child)->value, 4);    // inherited
    EXPECT_EQ(Proto(second)->value, 9);   // its own
    EXPECT_EQ(Proto(child)->lastContext, "Parsing alpha");

    // Each class derives its script class from its parent's.
    const sslCLASS_REF parentClass = Proto(parent)->GetClass();
    ASSERT_FALSE(parentClass.IsNull());
    EXPECT_TRUE(parentClass->base.IsNull());
    EXPECT_EQ(Proto(child)->GetClass()->base, parentClass);
    EXPECT_EQ(Proto(second)->GetClass()->base, parentClass);
    EXPECT_NE(Proto(child)->GetClass(), Proto(second)->GetClass());

    brand->ParseAll();
    EXPECT_EQ(Proto(parent)->parses.n, 1);
}

TEST_F(Brand, ParentLinksFollowNamesAtRegistration)
{
    // Registered before its parent: no parent, and it stays so.
    BRAND_ENTRY* early = Register("early", "later");
    BRAND_ENTRY* later = Register("later", "null");
    EXPECT_EQ(early->parent, nullptr);
    EXPECT_EQ(later->parent, nullptr);

    // Exactly "null" leaves the parent as it is; other spellings are names.
    BRAND_ENTRY* nullClass = Register("Null", "null");
    BRAND_ENTRY* child = Register("child", "NULL");
    EXPECT_EQ(child->parent, nullClass);
    Register("child", "null");   // kept entry: parent untouched
    EXPECT_EQ(child->parent, nullClass);
}

TEST_F(Brand, SecondRegistrationWithoutReplaceKeepsTheFirstEntry)
{
    BRAND_ENTRY* first = Register("gun", "null", "value = 1");
    BRAND_ENTRY* kept = Register("GUN", "null", "value = 2");
    EXPECT_EQ(kept, first);
    EXPECT_EQ(brand->GetEntryCount(), 1);
    EXPECT_EQ(brand->GetNames().Count(), 1);
    EXPECT_EQ(first->name, "gun");
    brand->ParseAll();
    EXPECT_EQ(Proto(first)->value, 2);
}

TEST_F(Brand, ReplacementRelinksPrototypeAndChildren)
{
    brand->SetReplace(true);
    BRAND_ENTRY* old = Register("base", "null", "value = 1");
    BRAND_ENTRY* child = Register("child", "base", "");
    const dsREF_PTR<dscDESC> oldPrototype = old->prototype;

    BRAND_ENTRY* fresh = Register("BASE", "null", "value = 2");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(brand->FindDesc("base"), fresh);
    EXPECT_EQ(brand->GetEntryCount(), 2);
    EXPECT_EQ(brand->GetNames().Count(), 2);
    EXPECT_EQ(oldPrototype->GetEntry(), fresh);
    EXPECT_EQ(child->parent, fresh);

    brand->ParseAll();
    EXPECT_EQ(Proto(child)->value, 2);
    EXPECT_EQ(Proto(child)->GetClass()->base, Proto(fresh)->GetClass());
}

// Replacements can close a loop of parents; parsing still ends, each class
// parsed once.
TEST_F(Brand, ParentLoopsDoNotHang)
{
    brand->SetReplace(true);
    Register("a", "null", "value = 1");
    Register("b", "a", "");
    BRAND_ENTRY* a = Register("a", "b", "value = 3");   // a -> b -> a
    BRAND_ENTRY* b = brand->FindDesc("b");
    ASSERT_EQ(a->parent, b);
    ASSERT_EQ(b->parent, a);
    // A class naming itself as parent while it is replaced takes its
    // predecessor's parent.
    Register("self", "null");
    BRAND_ENTRY* self = Register("self", "self");
    EXPECT_EQ(self->parent, nullptr);

    tvxtest::ERROR_CAPTURE errors;
    brand->ParseAll();
    EXPECT_EQ(errors.Lines(), std::vector<std::string>{"test: the classes loop: a -> b -> a; b is parsed without a\n"});
    for (const BRAND_ENTRY* e : {a, b, self}) {
        EXPECT_TRUE(e->isParsed);
        EXPECT_EQ(Proto(e)->parses.n, 1);
    }
    EXPECT_EQ(Proto(a)->value, 3);

    const dsREF_PTR<dscDESC> made = brand->InitDescByName("b", psSECTION(), "made", nullptr);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetEntry(), b);
}

// The classes a class reads from are parsed before it, walked without one
// parse inside another however long the chain; a chain longer than
// brandMAX_CHAIN is cut and said so, the class before the cut parsed
// without the next one.
TEST_F(Brand, SourcesAreParsedFirstAndLongChainsAreCut)
{
    gSourceBrand = brand;
    gSourceMaxDepth = 0;
    const int count = brandMAX_CHAIN * 2 + 2000;
    char name[16];
    char text[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "c%05d", i);
        std::snprintf(text, sizeof text, "from = \"c%05d\"", i + 1);
        RegisterAs<SOURCED_DESC>(name, "null", i + 1 < count ? text : "value = 0");
    }
    tvxtest::ERROR_CAPTURE errors;
    brand->ParseAll();
    EXPECT_EQ(gSourceMaxDepth, 1);
    // Walked in name order from c00000: a cut after every brandMAX_CHAIN.
    ASSERT_EQ(errors.Lines().size(), 2u);
    EXPECT_EQ(errors.Lines()[0], "test: a chain of classes is longer than 4096: c00000 -> c00001 -> c00002 -> ... "
                                 "(4091 more) -> c04094 -> c04095 -> c04096; c04095 is parsed without c04096\n");
    EXPECT_EQ(Proto(brand->FindDesc("c04095"))->value, 0);
    EXPECT_EQ(Proto(brand->FindDesc("c00000"))->value, 4095);
    EXPECT_EQ(Proto(brand->FindDesc("c08192"))->value, count - 1 - 8192);
    for (int i = 0; i < brand->GetEntryCount(); ++i)
        EXPECT_EQ(Proto(brand->GetEntry(i))->parses.n, 1);
}

// A loop of sources is named where it closes and cut there; a class that
// names itself is a loop of one.
TEST_F(Brand, SourceLoopsAreNamedAndCut)
{
    gSourceBrand = brand;
    RegisterAs<SOURCED_DESC>("a", "null", "from = \"b\"");
    RegisterAs<SOURCED_DESC>("b", "null", "from = \"c\"");
    RegisterAs<SOURCED_DESC>("c", "null", "value = 10\nfrom = \"a\"");
    RegisterAs<SOURCED_DESC>("self", "null", "value = 4\nfrom = \"self\"");
    tvxtest::ERROR_CAPTURE errors;
    brand->ParseAll();
    EXPECT_EQ(errors.Lines(),
              (std::vector<std::string>{"test: the classes loop: a -> b -> c -> a; c is parsed without a\n",
                                        "test: the classes loop: self -> self; self is parsed without "
                                        "self\n"}));
    EXPECT_EQ(Proto(brand->FindDesc("c"))->value, 10);
    EXPECT_EQ(Proto(brand->FindDesc("a"))->value, 12);
    EXPECT_EQ(Proto(brand->FindDesc("self"))->value, 4);
}

// Parses a parse asks for of classes it did not name as sources nest, at
// most brandMAX_NESTED_PARSES deep: the one beyond is refused, named with
// the chain of parses, and parsed later from outside.
TEST_F(Brand, NestedParsesAreBounded)
{
    gSourceBrand = brand;
    gSourceMaxDepth = 0;
    char name[16];
    char text[32];
    const int count = brandMAX_NESTED_PARSES + 10;
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "n%03d", i);
        std::snprintf(text, sizeof text, "nested = \"n%03d\"", i + 1);
        RegisterAs<SOURCED_DESC>(name, "null", text);
    }
    tvxtest::ERROR_CAPTURE errors;
    brand->ParseAll();
    EXPECT_EQ(gSourceMaxDepth, brandMAX_NESTED_PARSES);
    ASSERT_EQ(errors.Lines().size(), 1u);
    EXPECT_EQ(errors.Lines()[0], "test: classes parsed while other classes parse nest deeper than 64: n000 -> n001 -> "
                                 "n002 -> ... (59 more) -> n062 -> n063 -> n064; n064 is left unparsed\n");
    for (int i = 0; i < brand->GetEntryCount(); ++i)
        EXPECT_TRUE(brand->GetEntry(i)->isParsed);
    EXPECT_EQ(Proto(brand->FindDesc("n063"))->value, 0);
    EXPECT_EQ(Proto(brand->FindDesc("n000"))->value, 63);
}

TEST_F(Brand, InitDescByNameStartsFromPrototypeOrTemplate)
{
    BRAND_ENTRY* parent = Register("parent", "null", "value = 4");
    BRAND_ENTRY* entry = Register("gun", "parent", "");
    EXPECT_FALSE(brand->InitDescByName("nothing", psSECTION(), "ctx", nullptr));

    // Parses the class (and its parent) first.
    const dsREF_PTR<dscDESC> plain = brand->InitDescByName("GUN", psSECTION(), "ctx", nullptr);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(entry->isParsed);
    EXPECT_TRUE(parent->isParsed);
    EXPECT_EQ(plain->GetRefCount(), 1);
    TEST_DESC* desc = dynamic_cast<TEST_DESC*>(plain.Get());
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->value, 4);
    EXPECT_EQ(desc->GetEntry(), entry);
    EXPECT_EQ(desc->lastContext, "ctx");
    // Its own class, derived from the prototype's.
    EXPECT_EQ(desc->GetClass()->base, Proto(entry)->GetClass());

    const dsREF_PTR<dscDESC> over = brand->InitDescByName("gun", Section("value = 8"), "ctx", nullptr);
    EXPECT_EQ(dynamic_cast<TEST_DESC*>(over.Get())->value, 8);
    EXPECT_EQ(Proto(entry)->value, 4);

    // A template of another class: copied, but the link names this class.
    BRAND_ENTRY* other = Register("other", "null", "value = 11");
    brand->ParseDescTree(other);
    const dsREF_PTR<dscDESC> fromTemplate = brand->InitDescByName("gun", psSECTION(), "ctx", other->prototype.Get());
    EXPECT_EQ(dynamic_cast<TEST_DESC*>(fromTemplate.Get())->value, 11);
    EXPECT_EQ(fromTemplate->GetEntry(), entry);
    EXPECT_EQ(Proto(entry)->parses.n, 1);
}

TEST_F(Brand, DeriveDescTakesTheParentsFunctions)
{
    RegisterClass<EXTRA_DESC>("extra", "null", brand);
    EXPECT_EQ(brand->DeriveDesc("orphan", "missing", Section("value = 1")), nullptr);
    EXPECT_EQ(brand->FindDesc("orphan"), nullptr);

    BRAND_ENTRY* derived = brand->DeriveDesc("derived", "EXTRA", Section("extra = 6"));
    ASSERT_NE(derived, nullptr);
    EXPECT_FALSE(derived->isCodeRegistered);
    EXPECT_EQ(derived->parent, brand->FindDesc("extra"));
    EXPECT_EQ(derived->parent->name, "extra");
    brand->ParseAll();
    EXPECT_EQ(dynamic_cast<EXTRA_DESC*>(derived->prototype.Get())->extra, 6);
}

// The parent's copy function writes only into descriptions of its own
// class or one derived from it; any other child is left as made.
TEST_F(Brand, CopyOnlyIntoDescriptionsOfTheParentsKind)
{
    RegisterAs<TEST_DESC>("plain", "null", "value = 5");
    BRAND_ENTRY* big = RegisterAs<EXTRA_DESC>("big", "plain", "extra = 2");
    BRAND_ENTRY* small = RegisterAs<TEST_DESC>("small", "big", "");
    BRAND_ENTRY* odd = RegisterAs<OTHER_DESC>("odd", "plain", "");
    ASSERT_EQ(small->parent, big);
    brand->ParseAll();

    const EXTRA_DESC* bigDesc = dynamic_cast<EXTRA_DESC*>(big->prototype.Get());
    EXPECT_EQ(bigDesc->value, 5);
    EXPECT_EQ(bigDesc->extra, 2);
    EXPECT_EQ(Proto(small)->value, 0);
    EXPECT_EQ(Proto(small)->parses.n, 1);
    EXPECT_EQ(dynamic_cast<OTHER_DESC*>(odd->prototype.Get())->other, 5);
    EXPECT_TRUE(odd->isParsed);
}

TEST_F(Brand, RegisterClassReadsTheDescriptionFile)
{
    files.files["rifle.cls"] = "rifle { value = 7 }\n";
    files.files["list.cls"] = "value = 7\n";   // first key not a section
    files.files["empty.cls"] = "\n";
    files.files["knife.gscls"] = "k { value = 3 }\n";

    BRAND_ENTRY* rifle = RegisterClass<TEST_DESC>("rifle", "null", brand);
    ASSERT_NE(rifle, nullptr);
    EXPECT_TRUE(rifle->isCodeRegistered);
    EXPECT_EQ(brand->GetPendingSection("RIFLE").GetIntDef("value", 0), 7);
    // A file that is there but holds no class section is reported; one that
    // is not there is not (a class registered in code may have none).
    struct CASE {
        const char* name;
        const char* error;   // null: none
    };
    const CASE cases[] = {
        {"list", "list.cls: no class description: the file's first key must hold the class's section\n"},
        {"empty", "empty.cls: no class description: the file's first key must hold the class's section\n"},
        {"missing", nullptr},
    };
    for (const CASE& c : cases) {
        psSECTION out;
        {
            const tvxtest::ERROR_CAPTURE errors;
            EXPECT_FALSE(brand->LoadDescFile(c.name, out)) << c.name;
            EXPECT_EQ(errors.Lines(), c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{})
                << c.name;
        }
        EXPECT_TRUE(out.IsNull()) << c.name;
        EXPECT_NE(RegisterClass<TEST_DESC>(c.name, "null", brand), nullptr) << c.name;
    }
    brand->ParseAll();
    EXPECT_EQ(Proto(rifle)->value, 7);
    EXPECT_EQ(Proto(brand->FindDesc("missing"))->value, 0);

    GS_BRAND* scripts = new GS_BRAND("gs", ".gscls");
    BRAND_ENTRY* knife = RegisterClass<TEST_DESC>("knife", "null", scripts);
    scripts->ParseAll();
    EXPECT_EQ(Proto(knife)->value, 3);
    GS_BRAND* none = new GS_BRAND("none", "");
    psSECTION out;
    EXPECT_FALSE(none->LoadDescFile("knife", out));
    EXPECT_EQ(RegisterClass<TEST_DESC>("x", "null", nullptr), nullptr);
}

TEST_F(Brand, RemoveTaggedDropsLevelClasses)
{
    BRAND_ENTRY* common = Register("common", "null", "value = 1");
    common->tag = BRAND_TAG_COMMON;
    BRAND_ENTRY* level = Register("level", "common", "value = 2");
    level->tag = BRAND_TAG_LEVEL;
    BRAND_ENTRY* child = Register("child", "level", "");
    child->tag = BRAND_TAG_COMMON;
    Register("level2", "null", "value = 3")->tag = BRAND_TAG_LEVEL;

    brand->RemoveTagged();
    EXPECT_EQ(brand->FindDesc("level"), nullptr);
    EXPECT_EQ(brand->FindDesc("level2"), nullptr);
    EXPECT_EQ(brand->GetEntryCount(), 2);
    ASSERT_EQ(brand->GetNames().Count(), 2);
    EXPECT_EQ(brand->GetNames()[0], "common");
    EXPECT_EQ(brand->GetNames()[1], "child");
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(brand->GetPendingSection("level").GetIntDef("value", 0), 2);
    brand->ParseAll();
    EXPECT_TRUE(child->isParsed);
}

TEST_F(Brand, KeepAliveEveryTenClasses)
{
    static int calls;
    calls = 0;
    const apKEEP_ALIVE_HOOK previous = apSetKeepAliveHook([](float progress) {
        EXPECT_EQ(progress, -1.0f);
        ++calls;
    });
    for (int i = 0; i < 21; ++i)
        Register(dsStrFormat("c%02d", i).CStr(), "null");
    brand->ParseAll();
    apSetKeepAliveHook(previous);
    EXPECT_EQ(calls, 3);
}

TEST_F(Brand, ListFindsBrandsByExactName)
{
    BRAND_LIST* list = BRAND_LIST::Instance();
    EXPECT_EQ(list->FindBrand("test"), brand);
    EXPECT_EQ(list->FindBrand("Test"), nullptr);
    EXPECT_EQ(list->FindBrand(nullptr), nullptr);

    BRAND* upper = new BRAND("Test", true);
    EXPECT_EQ(list->FindBrand("Test"), upper);
    EXPECT_EQ(list->GetCount(), 2);

    // A second brand of a listed name is not listed, and deleting it leaves
    // the listed one in place.
    BRAND* twin = new BRAND("test", false);
    EXPECT_EQ(list->FindBrand("test"), brand);
    delete twin;
    EXPECT_EQ(list->FindBrand("test"), brand);

    delete upper;
    EXPECT_EQ(list->FindBrand("Test"), nullptr);
    EXPECT_EQ(list->GetCount(), 1);
}

}   // namespace
