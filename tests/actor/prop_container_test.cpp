// Property containers: inherited child lists, script objects of named
// children, the forwarded lifecycle and the state records.
#include <functional>
#include <memory>

#include "engine/mp/mp_packer_registry.h"
#include "tests/actor/prop_test_support.h"

namespace {

using namespace prop_test;

using PropContainer = PropTest;

// The base of the inheritance cases: two plain children and a named one.
constexpr const char kBase[] = "base { parentDesc = \"prop_container\"\nproperties {\n"
                               "  first { type = \"t_a\"\nvalue = 1 }\n"
                               "  second { type = \"t_c\"\nvalue = 2 }\n"
                               "  gun { type = \"t_c\"\ncreateSslObject = true\nvalue = 5 }\n"
                               "} }\n";
// A base whose plain child is of the derived class "t_b".
constexpr const char kBaseB[] =
    "base_b { parentDesc = \"prop_container\"\nproperties { bee { type = \"t_b\"\nvalue = 3 } } }\n";

// Each table row becomes a class of its own derived from "base" or "base_b", and the parsed child
// lists are compared as text. The parents are compared again at the end, so an edit that reached a
// shared child description would show there.
TEST_F(PropContainer, DerivedContainersEditTheInheritedChildLists)
{
    // The field `children` is the text put inside the "properties" section of the derived class,
    // and `expected` is what Lists prints for its prototype.
    struct CASE {
        const char* what;
        const char* parent;
        const char* children;
        const char* expected;
    };
    // Plain children are matched by class and named ones by name. In the first row "again" is of
    // class "t_a", so it takes the place of "first" with the new name and value 9. In the second
    // "up" gives no value, and since T_DESC::ReadParams uses the current value as its default, the
    // 1 of "first" stays.
    const CASE cases[] = {
        {"a plain child of a class already present is re-parameterised in place", "base",
         "again { type = \"t_a\"\nvalue = 9 }", "again:t_a:9,second:t_c:2 | gun:t_c:5"},
        {"a more derived class upgrades the child and keeps its values", "base", "up { type = \"t_b\" }",
         "up:t_b:1,second:t_c:2 | gun:t_c:5"},
        {"a base class of an existing child changes nothing", "base_b", "plain_a { type = \"t_a\"\nvalue = 7 }",
         "bee:t_b:3 | "},
        {"\"replace\" moves the new child to the end", "base",
         "newc { type = \"t_a\"\nreplace = \"first\"\nvalue = 8 }", "second:t_c:2,newc:t_a:8 | gun:t_c:5"},
        {"a named child of an unrelated class replaces the old one under its name", "base",
         "gun { type = \"t_a\"\ncreateSslObject = true\nvalue = 6 }", "first:t_a:1,second:t_c:2 | gun:t_a:6"},
        {"a named child of the same class is re-parameterised and keeps the rest", "base",
         "gun { type = \"t_c\"\ncreateSslObject = true }", "first:t_a:1,second:t_c:2 | gun:t_c:5"},
        {"a named child of a derived class keeps the inherited values", "base_b",
         "bee { type = \"t_b\"\ncreateSslObject = true\nvalue = 4 }\npet { type = \"t_a\"\ncreateSslObject = true }",
         "bee:t_b:3 | bee:t_b:4,pet:t_a:0"},
        {"\"remove\" of a declared name takes it from both lists", "base",
         "second { remove = true }\ngun { remove = true }", "first:t_a:1 | "},
        {"\"remove\" of an undeclared name changes nothing", "base", "ghost { remove = true }",
         "first:t_a:1,second:t_c:2 | gun:t_c:5"},
        {"an unregistered \"type\" changes nothing", "base", "junk { type = \"no_such\"\nvalue = 3 }",
         "first:t_a:1,second:t_c:2 | gun:t_c:5"},
        {"a child without \"type\" is of the class its name names", "base_b", "t_c { value = 4 }",
         "bee:t_b:3,t_c:t_c:4 | "},
    };

    // All texts are stored before Start, because the files present by then serve as the ".prop"
    // files of the classes.
    files.files["base.prop"] = kBase;
    files.files["base_b.prop"] = kBaseB;
    int n = 0;
    for (const CASE& c : cases) {
        // The eleven rows give "derived0" to "derived10". The loop after Start counts again from
        // zero, so both loops must walk the table in the same order for a name to meet its own
        // expectation.
        const std::string name = "derived" + std::to_string(n++);
        files.files[name + ".prop"] =
            name + " { parentDesc = \"" + c.parent + "\"\nproperties { " + c.children + " } }\n";
    }
    Start();
    // The parents are registered before the rows, as each derived class names one of them in
    // "parentDesc".
    ASSERT_NE(Derive("base"), nullptr);
    ASSERT_NE(Derive("base_b"), nullptr);
    n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "derived" + std::to_string(n++);
        ASSERT_NE(Derive(name.c_str()), nullptr);
        EXPECT_EQ(Lists(Proto<propCONTAINER_DESC>(name.c_str())), c.expected);
    }
    // The parents' own lists are never changed by their derived classes.
    EXPECT_EQ(Lists(Proto<propCONTAINER_DESC>("base")), "first:t_a:1,second:t_c:2 | gun:t_c:5");
    EXPECT_EQ(Lists(Proto<propCONTAINER_DESC>("base_b")), "bee:t_b:3 | ");
}

// Follows one description through its whole use: parsed into two lists, made into properties,
// initialised and destroyed. The event log gives the order of the last two steps.
TEST_F(PropContainer, ChildrenAreCreatedPlainFirstAndNoCreateChildrenGetNoProperty)
{
    // "n1" is written first but has a script object of its own, so it goes to the named list and
    // is made and initialised after the plain children.
    files.files["kids.prop"] = "kids { parentDesc = \"prop_container\"\nproperties {\n"
                               "  n1 { type = \"t_c\"\ncreateSslObject = true }\n"
                               "  p1 { type = \"t_a\" }\n"
                               "  skip { type = \"t_c\"\nisNoCreateProperty = true }\n"
                               "  sub { type = \"inner\" }\n"
                               "} }\n";
    files.files["inner.prop"] = "inner { parentDesc = \"prop_container\"\nproperties { deep { type = \"t_b\" } } }\n";
    Start();
    // "inner" has to be known before "kids" is parsed, since a child whose "type" is not
    // registered is left out of the lists.
    ASSERT_NE(Derive("inner"), nullptr);
    ASSERT_NE(Derive("kids"), nullptr);
    // The -1 of "sub" is what Lists prints for a description that is not a T_DESC. The description
    // of "inner" is a container's and has no value to show.
    EXPECT_EQ(Lists(Proto<propCONTAINER_DESC>("kids")), "p1:t_a:0,skip:t_c:0,sub:inner:-1 | n1:t_c:0");

    // The owner is declared before the container that refers to it, so it is destroyed after the
    // container.
    iaIACTOR owner;
    std::unique_ptr<propCONTAINER> c(MakeContainer("kids", &owner));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->GetPlainProperties().Count(), 2);   // "skip" is described but not made
    ASSERT_EQ(c->GetNamedProperties().Count(), 1);
    // "skip" leaves no gap: the descriptions are p1, skip, sub, but the properties are p1, sub,
    // which puts "sub" at index 1.
    const propBASE* sub = c->GetPlainProperties()[1];
    ASSERT_TRUE(sub->IsContainer());
    const propCONTAINER* inner = static_cast<const propCONTAINER*>(sub);
    ASSERT_EQ(inner->GetPlainProperties().Count(), 1);
    const propBASE* deep = inner->GetPlainProperties()[0];
    // The owner is handed down through the nested container unchanged, while the parent is the
    // nearest container: "inner" for "deep" and the outer one for "sub".
    EXPECT_EQ(deep->GetOwner(), &owner);
    EXPECT_EQ(deep->GetParentContainer(), inner);
    EXPECT_EQ(sub->GetParentContainer(), c.get());
    EXPECT_EQ(dsCLASS_MASK::Compare(deep->GetClassMask(), B_DESC::mask), 0);

    EXPECT_TRUE(c->Init());
    // "sub" is a plain propCONTAINER and logs nothing itself. The "init:deep" in its place shows
    // that it forwarded the call to its own child.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"init:p1", "init:deep", "init:n1"}));
    gEvents.clear();
    c.reset();
    // The plain children p1, sub are deleted from the last to the first, so "deep" goes with "sub"
    // before "p1", and the named list follows. No "term" event appears, as destruction alone does
    // not call Term on the children.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"~deep", "~p1", "~n1"}));
}

TEST_F(PropContainer, InitStopsAtTheFirstFailureAndSetMatrixAtTheFirstTaker)
{
    // "b" both fails Init and accepts the matrix, so one description serves both walks. "c" would
    // accept the matrix too, which shows that the walk ends at "b" and does not just run out of
    // takers.
    files.files["chain.prop"] = "chain { parentDesc = \"prop_container\"\nproperties {\n"
                                "  a { type = \"t_c\" }\n"
                                "  b { type = \"t_a\"\ninitOk = false\nplaced = true }\n"
                                "  c { type = \"t_grav\"\nplaced = true }\n"
                                "  d { type = \"t_c\"\ncreateSslObject = true }\n"
                                "} }\n";
    Start();
    ASSERT_NE(Derive("chain"), nullptr);
    // Plain children are matched by class, so each is of a class of its own.
    ASSERT_EQ(Lists(Proto<propCONTAINER_DESC>("chain")), "a:t_c:0,b:t_a:0,c:t_grav:0 | d:t_c:0");
    iaIACTOR owner;
    std::unique_ptr<propCONTAINER> c(MakeContainer("chain", &owner));
    ASSERT_NE(c, nullptr);

    // "a" succeeds and "b" returns false, so neither "c" nor the named "d" is asked.
    EXPECT_FALSE(c->Init());
    EXPECT_EQ(gEvents, (std::vector<std::string>{"init:a", "init:b"}));
    gEvents.clear();
    // Here the meaning of the result is reversed: false from "a" lets the walk go on, and true
    // from "b" ends it and becomes the result of the container.
    EXPECT_TRUE(c->OnSetMatrix(m3dMATR()));
    EXPECT_EQ(gEvents, (std::vector<std::string>{"matrix:a", "matrix:b"}));
}

// Two children of one class differ only in whether they get a script object. The test follows them
// from compilation through creation and calls to Term.
TEST_F(PropContainer, NamedChildrenHaveLinkedScriptObjectsAndPlainOnesShareTheContainers)
{
    // The doubled backslashes leave the two characters \n in the ".prop" text, so the line breaks
    // of the script are escapes inside one quoted string.
    files.files["loud_kind.prop"] = "loud_kind { parentDesc = \"t_c\"\ncreateSslObject = true"
                                    "\nssl_programm = \"func shout() : int\\n  return 3\\nend\\n\" }\n";
    // "gun" takes createSslObject = true from its class, while "quiet" turns it off and so lands
    // in the plain list.
    files.files["holder.prop"] = "holder { parentDesc = \"prop_container\"\nproperties {\n"
                                 "  quiet { type = \"loud_kind\"\ncreateSslObject = false }\n"
                                 "  gun { type = \"loud_kind\" }\n"
                                 "} }\n";
    Start();
    ASSERT_NE(Derive("loud_kind"), nullptr);
    ASSERT_NE(Derive("holder"), nullptr);
    propCONTAINER_DESC* holder = Proto<propCONTAINER_DESC>("holder");
    ASSERT_EQ(Lists(holder), "quiet:loud_kind:0 | gun:loud_kind:0");

    // The actor's class description owns the container's; every plain text
    // compiles into the actor's class.
    dsREF_PTR<OWNER_DESC> actorDesc(new OWNER_DESC());
    actorDesc->SetClass(sys->CreateClass(sslCLASS_REF()));
    // The owner description is set before CompileScripts, which needs it to find the class that
    // receives the text of "quiet" and the member for "gun".
    holder->SetOwnerDesc(actorDesc.Get());
    EXPECT_TRUE(holder->CompileScripts("class holder"));
    EXPECT_TRUE(gScriptLog.empty());
    const sslCLASS_REF actorClass = actorDesc->GetClass();
    // "shout" can only come from the text of "quiet", because the text of "gun" belongs to the
    // class of its own object. The member "gun" is the variable that later refers to that object.
    EXPECT_GE(actorClass.FindMember(dsSTRID("shout")), 0);
    EXPECT_GE(actorClass.FindMember(dsSTRID("gun")), 0);
    // Compiling again adds no second member and compiles no child again.
    EXPECT_TRUE(holder->CompileScripts("class holder"));

    // The object is created after the scripts are compiled, so its class already has "shout" and
    // "gun" by then.
    const sslOBJ_REF hero = sys->CreateObject(actorDesc->GetClass(), "hero", nullptr);
    iaIACTOR owner;
    // MakeContainer sets the script object before it creates the children. "quiet" takes over that
    // object, and the object of "gun" is linked to it.
    std::unique_ptr<propCONTAINER> c(MakeContainer("holder", &owner, hero));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->GetPlainProperties().Count(), 1);
    ASSERT_EQ(c->GetNamedProperties().Count(), 1);
    propBASE* quiet = c->GetPlainProperties()[0];
    propBASE* gun = c->GetNamedProperties()[0];
    EXPECT_EQ(quiet->GetSslObj(), hero);

    const sslOBJ_REF gunObject = gun->GetSslObj();
    ASSERT_FALSE(gunObject.IsNull());
    EXPECT_NE(gunObject, hero);
    // The object of a named child is registered under the owner's name, a dot and the child's
    // name.
    EXPECT_EQ(sys->FindObject("hero.gun"), gunObject);
    dsDATA value;
    // The link runs both ways: the variable "owner" of the child's object refers to the hero, and
    // the variable "gun" of the hero refers to the child's object.
    ASSERT_EQ(gunObject.GetVarByName(dsSTRID("owner"), value).code, 0);
    EXPECT_EQ(dsDataToSslRef(value), hero);
    ASSERT_EQ(hero.GetVarByName(dsSTRID("gun"), value).code, 0);
    EXPECT_EQ(dsDataToSslRef(value), gunObject);
    ASSERT_EQ(gunObject.CallFuncByName(dsSTRID("shout"), nullptr, 0, &value).code, 0);
    EXPECT_EQ(value.AsInt(), 3);
    // The same text answers on both objects, for "gun" through its own class and for the hero
    // through the text of "quiet".
    ASSERT_EQ(hero.CallFuncByName(dsSTRID("shout"), nullptr, 0, &value).code, 0);
    EXPECT_EQ(value.AsInt(), 3);

    c->Term();
    // The plain child shares the actor's object and leaves it alone.
    EXPECT_FALSE(hero.IsDead());
    // Term kills the object that belongs to "gun", frees its name and leaves the hero's variable
    // in place but null, so a script that reads it finds no dead object.
    EXPECT_TRUE(gunObject.IsDead());
    EXPECT_TRUE(sys->FindObject("hero.gun").IsNull());
    ASSERT_EQ(hero.GetVarByName(dsSTRID("gun"), value).code, 0);
    EXPECT_TRUE(dsDataToSslRef(value).IsNull());
    EXPECT_EQ(gEvents, (std::vector<std::string>{"term:quiet", "term:gun"}));
}

// A record with one entry whose name is `name` and whose data is 16 bits of
// `data`; `count` is the count written first.
ds::BIT_STREAM Record(const char* name, uint32_t data, uint32_t count = 1)
{
    // The count takes 8 bits and precedes the entries. Callers pass a larger one than the single
    // entry to build a record that ends too early.
    ds::BIT_STREAM stream(64);
    stream.Write(count, 8);
    // The name is packed under the key of the container's own records, so ReadList can unpack it.
    // The 16 bits after it match what TPROP::ReadState takes.
    mp::PACKER_REGISTRY::Pack(propCONTAINER_STATE_KEY, stream, dsSTRING(name));
    stream.Write(data, 16);
    return stream;
}

ds::BIT_STREAM ReaderOf(const ds::BIT_STREAM& written)
{
    // The size is in whole bytes, so a few unused bits may follow the last entry. A full read is
    // therefore checked against the writer's bit position and not against the end of the data.
    return ds::BIT_STREAM(written.GetData(), written.GetByteSize());
}

// Checks first the smallest record, then a full write and read between two containers of the same
// class.
TEST_F(PropContainer, StateRecordsRoundTripAndListsThatWriteNothingAreACountOfZero)
{
    files.files["quiet_box.prop"] =
        "quiet_box { parentDesc = \"prop_container\"\nproperties { t_a {}\nt_c { createSslObject = true } } }\n";
    files.files["busy_box.prop"] = "busy_box { parentDesc = \"prop_container\"\nproperties {\n"
                                   "  t_a { writes = true }\n"
                                   "  t_c { value = 1 }\n"
                                   "  t_grav { writes = true }\n"
                                   "  t_b { writes = true\ncreateSslObject = true }\n"
                                   "} }\n";
    Start();
    ASSERT_NE(Derive("quiet_box"), nullptr);
    ASSERT_NE(Derive("busy_box"), nullptr);
    iaIACTOR owner;

    std::unique_ptr<propCONTAINER> quiet(MakeContainer("quiet_box", &owner));
    ds::BIT_STREAM empty(16);
    quiet->WriteState(empty);
    // Two counts of 8 bits, one for each list, make up the 16 bits. Both are written even when no
    // property has anything to say.
    ASSERT_EQ(empty.GetBitPos(), 16u);
    EXPECT_EQ(empty.GetData()[0], 0);
    EXPECT_EQ(empty.GetData()[1], 0);

    std::unique_ptr<propCONTAINER> from(MakeContainer("busy_box", &owner));
    std::unique_ptr<propCONTAINER> to(MakeContainer("busy_box", &owner));
    ASSERT_EQ(from->GetPlainProperties().Count(), 3);
    // The plain children t_a, t_c, t_grav get the states 10, 11 and 12. The 11 is never sent,
    // since "t_c" has no "writes".
    int n = 10;
    for (propBASE* p : from->GetPlainProperties())
        static_cast<TPROP*>(p)->state = n++;
    static_cast<TPROP*>(from->GetNamedProperties()[0])->state = 77;

    ds::BIT_STREAM stream(64);
    from->WriteState(stream);
    EXPECT_EQ(stream.GetData()[0], 2);   // "t_c" writes nothing
    ds::BIT_STREAM reader = ReaderOf(stream);
    // WriteState puts the plain list before the named one, so the same reader must be passed on in
    // that order.
    EXPECT_TRUE(to->ReadList(reader, to->GetPlainProperties()));
    EXPECT_TRUE(to->ReadList(reader, to->GetNamedProperties()));
    EXPECT_EQ(reader.GetBitPos(), stream.GetBitPos());
    EXPECT_FALSE(reader.IsOverflow());
    // Index 1 is "t_c", which had no entry and keeps the initial -1. The other two receive 10 and
    // 12.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<TPROP*>(to->GetPlainProperties()[i])->state,
                  i == 1 ? -1 : static_cast<TPROP*>(from->GetPlainProperties()[i])->state);
    }
    EXPECT_EQ(static_cast<TPROP*>(to->GetNamedProperties()[0])->state, 77);
    EXPECT_TRUE(gPropLog.empty());
}

// An entry carries a class name and no index, so the reader has to choose a property. The rows
// show that the first one related in either direction gets the data, even if an exact match
// follows.
TEST_F(PropContainer, AnEntryGoesToTheFirstPropertyOfARelatedClass)
{
    Start();
    struct CASE {
        const char* what;
        const char* entry;
        std::vector<const char*> classes;   // the list, in order; each writes
        int reader;                         // index of the property that reads, -1 none
    };
    // In the second row the entry "t_a" meets t_c, which is unrelated, then t_b, which derives
    // from it. Index 1 reads the data and the exact "t_a" at index 2 gets nothing.
    const CASE cases[] = {
        {"the entry's own class", "t_a", {"t_c", "t_a", "t_a"}, 1},
        {"a class derived from the entry's", "t_a", {"t_c", "t_b", "t_a"}, 1},
        {"an ancestor of the entry's class", "t_b", {"t_c", "t_a", "t_b"}, 1},
        {"no related class", "t_b", {"t_c", "t_grav"}, -1},
        {"a name that is no class", "nosuch", {"t_a"}, -1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        gPropLog.clear();
        propCONTAINER box;
        // Each property needs "writes", because TPROP::ReadState takes no bits without it and the
        // entry would count as unread.
        for (const char* cls : c.classes)
            box.AppendPlain(Make(cls, cls, "writes = true"));
        const ds::BIT_STREAM written = Record(c.entry, 0x1234);
        ds::BIT_STREAM reader = ReaderOf(written);
        EXPECT_EQ(box.ReadList(reader, box.GetPlainProperties()), c.reader >= 0);
        // Every state is checked and not just the reader's, so an entry delivered twice or to the
        // wrong property is seen too.
        for (int i = 0; i < box.GetPlainProperties().Count(); ++i)
            EXPECT_EQ(static_cast<TPROP*>(box.GetPlainProperties()[i])->state, i == c.reader ? 0x1234 : -1) << i;
        if (c.reader < 0) {
            EXPECT_EQ(gPropLog, (std::vector<std::string>{std::string("property ") + c.entry + " was not found"}));
        } else {
            EXPECT_TRUE(gPropLog.empty());
        }
    }
}

// Covers three records that cannot be read to the end: an entry nobody reads, a missing entry and
// an incomplete name. Each makes ReadList return false.
TEST_F(PropContainer, AnUnreadEntryEndsTheRecordAndAShortRecordIsNotReadPast)
{
    Start();
    propCONTAINER box;
    box.AppendPlain(Make("t_a", "t_a", "writes = true"));
    box.AppendPlain(Make("t_c", "t_c", "writes = false"));

    // "t_c" is present but reads nothing: its data cannot be skipped, so the
    // record ends there and a following entry is not misread.
    ds::BIT_STREAM written(64);
    written.Write(2, 8);
    mp::PACKER_REGISTRY::Pack(propCONTAINER_STATE_KEY, written, dsSTRING("t_c"));
    written.Write(0xBEEF, 16);
    mp::PACKER_REGISTRY::Pack(propCONTAINER_STATE_KEY, written, dsSTRING("t_a"));
    written.Write(0x0101, 16);
    ds::BIT_STREAM reader = ReaderOf(written);
    EXPECT_FALSE(box.ReadList(reader, box.GetPlainProperties()));
    // The "t_a" entry was present and readable but came after the unread one, so its 0x0101 must
    // not arrive.
    EXPECT_EQ(static_cast<TPROP*>(box.GetPlainProperties()[0])->state, -1);
    EXPECT_EQ(gPropLog, (std::vector<std::string>{"property t_c was not found"}));

    // A count larger than the entries present.
    const ds::BIT_STREAM shortRecord = Record("t_a", 0x55, 3);
    reader = ReaderOf(shortRecord);
    // The count says 3 but one entry is there. That entry is delivered and its 0x55 stays, and the
    // failure comes when the next one is looked for.
    EXPECT_FALSE(box.ReadList(reader, box.GetPlainProperties()));
    EXPECT_EQ(static_cast<TPROP*>(box.GetPlainProperties()[0])->state, 0x55);
    EXPECT_LE(reader.GetBitPos(), shortRecord.GetByteSize() * 8);

    // A name cut short.
    ds::BIT_STREAM cut(8);
    cut.Write(1, 8);
    // Count and name together have just 24 bits, too few for a complete name, so no class can be
    // looked up.
    cut.Write(40, 16);
    reader = ReaderOf(cut);
    EXPECT_FALSE(box.ReadList(reader, box.GetPlainProperties()));
}

// The count field has 8 bits, so 255 is the largest number of entries a list can announce.
TEST_F(PropContainer, MoreThan255WritersRecordTheFirst255AndSayTheRestWereLeftOut)
{
    Start();
    propCONTAINER from;
    propCONTAINER to;
    for (int i = 0; i < 300; ++i) {
        from.AppendPlain(Make("t_a", "t_a", "writes = true"));
        to.AppendPlain(Make("t_a", "t_a", "writes = true"));
        static_cast<TPROP*>(from.GetPlainProperties()[i])->state = i;
    }
    ds::BIT_STREAM stream(64);
    from.WriteList(stream, from.GetPlainProperties());
    EXPECT_EQ(stream.GetData()[0], 255);
    ASSERT_EQ(gPropLog.size(), 1u);
    // 300 writers less the 255 recorded leave 45, and the single log line must contain that
    // number.
    EXPECT_NE(gPropLog[0].find("45"), std::string::npos);

    // Every entry names "t_a", so each goes to the first property of the
    // list; what matters is that the whole record reads and nothing more.
    ds::BIT_STREAM reader = ReaderOf(stream);
    EXPECT_TRUE(to.ReadList(reader, to.GetPlainProperties()));
    EXPECT_EQ(reader.GetBitPos(), stream.GetBitPos());
    // The first property is overwritten by one entry after another and ends with the last one
    // recorded. That is the 255th, whose state is 254.
    EXPECT_EQ(static_cast<TPROP*>(to.GetPlainProperties()[0])->state, 254);
}

TEST_F(PropContainer, DumpHeadsEachNonEmptyTextWithItsClass)
{
    // Returns an empty text for the property called "quiet" and one line for any other, so both
    // outcomes occur in one list.
    struct DUMPER : TPROP {
        void Dump(dsSTRING& out) override { out = dsSTRING(Name() == "quiet" ? "" : "x=1\n"); }
    };
    Start();
    propCONTAINER box;
    for (const char* name : {"loud", "quiet"}) {
        // The object is created directly, because Make would create the registered TPROP. The
        // description still comes from "t_b", and that class name is what the heading shows.
        DUMPER* d = new DUMPER();
        dsREF_PTR<dscDESC> desc = brand->InitDescByName("t_b", psSECTION(), "", nullptr);
        static_cast<propDESC*>(desc.Get())->SetName(dsSTRID(name));
        d->SetDesc(static_cast<propDESC*>(desc.Get()));
        box.AppendNamed(d);
    }
    // The old content must be gone afterwards: Dump replaces the string and does not append to it.
    dsSTRING out("stale");
    box.Dump(out);
    EXPECT_STREQ(out.CStr(), "----t_b----\nx=1\n");
}

}   // namespace

namespace {

// Records the operations that reach it, each as "NAME:op".
class RECORDER : public TPROP {
public:
    // The name in front of the operation tells the plain property from the named one, as both are
    // of the same class.
    void Note(const char* op) { gEvents.push_back(Name() + ":" + op); }
    void Update() override { Note("Update"); }
    void OnValue(const dsDATA&) override { Note("OnValue"); }
    void ChangeSuspendMask(uint32_t, uint32_t) override { Note("ChangeSuspendMask"); }
    bool AdjustSuspendableMask(uint32_t* mask) override
    {
        // Only "named" sets bit 0x10 and returns true. "plain" returns false and leaves the mask
        // alone, so the walk must go on after a refusal to get the bit.
        Note("Adjust");
        return Name() == "named" && (*mask |= 0x10) != 0;
    }
    void OnManagedStartHost() override { Note("StartHost"); }
    void OnManagedMessage(const dsDATA&, const dsDATA&, const dsDATA&) override { Note("Message"); }
    bool IsFarmable() override
    {
        // Returns false, the opposite of what the container is expected to answer, so a forwarded
        // call would change the result as well as the log.
        Note("IsFarmable");
        return false;
    }
};

// Private descriptions for entity templates.
class PRIVATE_DESC : public T_KIND<5> {
public:
    // Asks for a description of its own for each template. The flag set by MakePrivate then shows
    // which of two descriptions was prepared.
    bool NeedsPrivateDesc() const override { return true; }
    void MakePrivate(const dsDATA&, const dsDATA&) override { madePrivate = true; }
    uint32_t Query(const dsDATA&) const override { return 0x4; }
    bool madePrivate = false;
};

}   // namespace

TEST_F(PropContainer, OperationsReachBothListsOrThePlainOneAsTheirKindSays)
{
    Start();
    // "t_rec" reuses the description class and mask of "t_a" and changes only the property class
    // that is created.
    BRAND_ENTRY* entry = RegisterKindClass<A_DESC, RECORDER>("t_rec", "t_a", brand, A_DESC::mask, nullptr);
    ASSERT_NE(entry, nullptr);
    propCONTAINER box;
    box.AppendPlain(Make("t_rec", "plain"));
    box.AppendNamed(Make("t_rec", "named"));

    struct CASE {
        const char* what;
        std::function<void()> call;
        std::vector<std::string> reached;
    };
    // Declared before the table because a lambda there holds a reference to it. It is read after
    // the loop, when the calls have run.
    uint32_t mask = 0;
    const CASE cases[] = {
        {"update", [&] { box.Update(); }, {"plain:Update", "named:Update"}},
        {"a value", [&] { box.OnValue(dsDATA()); }, {"plain:OnValue", "named:OnValue"}},
        {"two masks", [&] { box.ChangeSuspendMask(1, 2); }, {"plain:ChangeSuspendMask", "named:ChangeSuspendMask"}},
        {"every property is asked for the suspendable mask",
         [&] { EXPECT_TRUE(box.AdjustSuspendableMask(&mask)); },
         {"plain:Adjust", "named:Adjust"}},
        {"managed notices reach plain properties only", [&] { box.OnManagedStartHost(); }, {"plain:StartHost"}},
        {"managed messages too", [&] { box.OnManagedMessage(dsDATA(), dsDATA(), dsDATA()); }, {"plain:Message"}},
        {"IsFarmable is not forwarded", [&] { EXPECT_TRUE(box.IsFarmable()); }, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        gEvents.clear();
        c.call();
        EXPECT_EQ(gEvents, c.reached);
    }
    // The bit was set by the named property, so the container passed the caller's own mask down.
    EXPECT_EQ(mask, 0x10u);
    gEvents.clear();
}

TEST_F(PropContainer, PrivateDescriptionsReplaceThePlainChildrenThatNeedThem)
{
    files.files["tpl_box.prop"] = "tpl_box { parentDesc = \"prop_container\"\nproperties {\n"
                                  "  t_priv { value = 2 }\n"
                                  "  t_a {}\n"
                                  "} }\n";
    Start();
    // Registered before "tpl_box" is parsed, since its child "t_priv" gives no "type" and is
    // looked up by its name.
    RegisterKindClass<PRIVATE_DESC, TPROP>("t_priv", "prop_base", brand, PRIVATE_DESC::mask, &propDESC::s_classMask);
    ASSERT_NE(Derive("tpl_box"), nullptr);
    propCONTAINER_DESC* box = Proto<propCONTAINER_DESC>("tpl_box");
    // This reference keeps the first description alive after the list has let go of it, so it can
    // still be compared and examined below.
    const dsREF_PTR<propDESC> shared = box->GetPlainChildren()[0];
    const propDESC* plain = box->GetPlainChildren()[1].Get();
    EXPECT_TRUE(box->NeedsPrivateDesc());
    EXPECT_EQ(box->Query(dsDATA()), 0x4u);

    box->MakePrivate(dsDATA(), dsDATA());
    const PRIVATE_DESC* made = dynamic_cast<const PRIVATE_DESC*>(box->GetPlainChildren()[0].Get());
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, shared.Get());
    EXPECT_TRUE(made->madePrivate);
    // The description that was there before stays as it was. Only the replacement is prepared, and
    // it carries over the value 2 and the name.
    EXPECT_FALSE(static_cast<const PRIVATE_DESC*>(shared.Get())->madePrivate);
    EXPECT_EQ(made->value, 2);
    EXPECT_STREQ(made->GetName().GetStr(), "t_priv");
    EXPECT_EQ(box->GetPlainChildren()[1].Get(), plain);
}
