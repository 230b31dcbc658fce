// The string dictionaries over an in-process session of three machines.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_types_string.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_str_sync.h"
#include "engine/mp/mp_str_sync_trial.h"
#include "engine/mp/mp_strid_dictionaries.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"

namespace {

// Machines 0 (host), 1 and 2, each with its dictionary, connected.
struct STRSYNC_NET {
    mpMACHINE machines[3];
    mpLOOPBACK_SESSION session;
    std::unique_ptr<mpSTR_SYNC> syncs[3];

    STRSYNC_NET()
    {
        // Machine 0 joins as the host. The session has its three members before the first
        // dictionary connects to it.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(session.Join(machines[i], i, i == 0));
        dsVECTOR<dsSTRING> dictionary;
        // Given out of order and with a double: sorting and merging makes "alpha" index 0 and
        // "zeta" index 1, and the tests count on these numbers.
        dictionary.Push(dsSTRING("zeta"));
        dictionary.Push(dsSTRING("alpha"));
        dictionary.Push(dsSTRING("alpha"));
        for (int i = 0; i < 3; ++i) {
            syncs[i] = std::make_unique<mpSTR_SYNC>(machines[i]);
            syncs[i]->SetDictionary(dictionary, "test");
            syncs[i]->Connect(&session);
        }
    }
    ~STRSYNC_NET()
    {
        // Each dictionary was built on its machine and connected to the session, so it is
        // destroyed before the machine leaves. Leaving it to the members' own destruction would be
        // too late, since that comes after this body.
        for (auto& sync : syncs)
            sync.reset();
        for (auto& machine : machines)
            session.Leave(machine);
    }

    // Machine `from` writes the text for `to`; answers the stream.
    std::unique_ptr<ds::BIT_STREAM> Write(int from, int to, const char* text)
    {
        auto stream = std::make_unique<ds::BIT_STREAM>(uint32_t(64 + std::strlen(text)));
        // The scopes set the current machine and name the peer. Confirmation is kept for each
        // peer, so the same text can go inline to one and as an id to another.
        mpMACHINE_SCOPE scope(machines[from]);
        mpSTR_SYNC_PEER_SCOPE peer(mpSTR_SYNC_ROLE::WRITE_FOR, to, &session);
        syncs[from]->WriteString(*stream, text);
        return stream;
    }
    bool Read(int at, int from, const ds::BIT_STREAM& written, dsSTRING& out)
    {
        // Reads from a fresh stream over the written bytes, so one written stream can be read
        // several times and at different machines.
        ds::BIT_STREAM in(written.GetData(), written.GetByteSize());
        mpMACHINE_SCOPE scope(machines[at]);
        mpSTR_SYNC_PEER_SCOPE peer(mpSTR_SYNC_ROLE::READ_FROM, from, &session);
        return syncs[at]->ReadString(in, out);
    }
    void Update(int at)
    {
        {
            // The scope closes before Pump, so delivery does not run inside the sender's scope.
            // One Pump carries both the announcement and its answer: after a single Update the
            // sender can already use the id towards that peer.
            mpMACHINE_SCOPE scope(machines[at]);
            syncs[at]->Update();
        }
        session.Pump();
    }
};

// The first bits of a stream: marker, form bit, 16-bit word.
struct STRSYNC_FORM {
    uint32_t bits;
    uint32_t marker;
    uint32_t form;
    uint32_t word;
};

STRSYNC_FORM FormOf(const ds::BIT_STREAM& written)
{
    // A marker of 1 is followed by a form bit (1 static index, 0 dynamic id) and the 16-bit
    // number, 18 bits in total. With marker 0 there is no form bit, word is the text length and
    // the characters follow, so an inline text of n bytes takes 17 + 8n bits.
    ds::BIT_STREAM in(written.GetData(), written.GetByteSize());
    STRSYNC_FORM form{written.GetBitPos(), 0, 0, 0};
    in.Read(form.marker, 1);
    if (form.marker)
        in.Read(form.form, 1);
    in.Read(form.word, 16);
    return form;
}

}   // namespace

TEST(StrSync, StaticStringsAreTheirIndexToEveryPeerAndWhenDisconnected)
{
    STRSYNC_NET net;
    EXPECT_EQ(net.syncs[0]->GetStaticCount(), 2);   // sorted, duplicates merged
    // Two clients, the writer itself and no peer at all. A static index means the same at each
    // machine holding this dictionary, so the target makes no difference, and machine 1 can read
    // every one of these streams.
    for (int to : {1, 2, 0, -1}) {
        const auto stream = net.Write(0, to, "zeta");
        const STRSYNC_FORM form = FormOf(*stream);
        EXPECT_EQ(form.bits, 18u);
        EXPECT_EQ(form.marker, 1u);
        EXPECT_EQ(form.form, 1u);
        EXPECT_EQ(form.word, 1u);   // "alpha" 0, "zeta" 1
        dsSTRING back;
        ASSERT_TRUE(net.Read(1, 0, *stream, back));
        EXPECT_STREQ(back.CStr(), "zeta");
    }
    net.syncs[0]->Disconnect();
    EXPECT_EQ(FormOf(*net.Write(0, 1, "alpha")).bits, 18u);
    EXPECT_EQ(net.syncs[0]->GetRecordCount(), 0);
}

// A string id remembered in its full form while no dictionary lives goes
// by the dictionary while one does, and in full again after.
TEST(StrSync, AStringIdWrittenInFullBeforeTheDictionaryTakesItsIndexOnceOneLives)
{
    const auto bitsOf = [](auto&& write) {
        ds::BIT_STREAM out(64);
        write(out);
        return out.GetBitPos();
    };
    const dsSTRID zeta("zeta");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(bitsOf([&](ds::BIT_STREAM& s) { mpSTRID_DICTIONARIES::PackStrId(s, zeta); }), 17u + 32u);
    {
        STRSYNC_NET net;
        mpMACHINE_SCOPE scope(net.machines[0]);
        mpSTR_SYNC_PEER_SCOPE peer(mpSTR_SYNC_ROLE::WRITE_FOR, 1, &net.session);
        ds::BIT_STREAM out(64);
        mpSTRID_DICTIONARIES::PackStrId(out, zeta);
        const STRSYNC_FORM form = FormOf(out);
        EXPECT_EQ(form.bits, 18u);
        EXPECT_EQ(form.marker, 1u);
        EXPECT_EQ(form.form, 1u);
        EXPECT_EQ(form.word, 1u);
    }
    EXPECT_EQ(bitsOf([&](ds::BIT_STREAM& s) { mpSTRID_DICTIONARIES::PackStrId(s, zeta); }), 17u + 32u);
}

TEST(StrSync, TheEmptyStringGoesInlineAsAZeroLength)
{
    STRSYNC_NET net;
    // Twelve writes with an update after each are well past the four uses that queue other
    // strings, so the empty string must stay inline however often it is used.
    for (int i = 0; i < 12; ++i) {
        const STRSYNC_FORM form = FormOf(*net.Write(0, 1, ""));
        EXPECT_EQ(form.bits, 17u);
        EXPECT_EQ(form.marker, 0u);
        EXPECT_EQ(form.word, 0u);
        net.Update(0);
    }
}

TEST(StrSync, WritesGoInlineUntilTheIdIsConfirmed)
{
    struct CASE {
        int writes;          // before the update
        bool confirmed;      // the announcement and its answer arrive
        uint32_t nextBits;   // of the write after them
    };
    // "bravo" has five bytes: 17 + 40 = 57 bits inline, against 18 as an id.
    const uint32_t inlineBits = 17 + 8 * 5;
    // The fourth use queues the string and Update sends the announcement. After three writes there
    // is nothing to announce, and after four without an update the next write still goes inline.
    // The seven-write case shows that further writes before the update stay inline as well.
    const CASE cases[] = {
        {3, true, inlineBits},    // 3 uses: not queued
        {4, false, inlineBits},   // queued, never announced
        {4, true, 18},            // confirmed: the dynamic id
        {7, true, 18},
    };
    for (const CASE& c : cases) {
        STRSYNC_NET net;
        for (int i = 0; i < c.writes; ++i)
            EXPECT_EQ(FormOf(*net.Write(0, 1, "bravo")).bits, inlineBits);
        if (c.confirmed)
            net.Update(0);
        const auto stream = net.Write(0, 1, "bravo");
        const STRSYNC_FORM form = FormOf(*stream);
        EXPECT_EQ(form.bits, c.nextBits) << c.writes << " writes";
        dsSTRING back;
        ASSERT_TRUE(net.Read(1, 0, *stream, back));
        EXPECT_STREQ(back.CStr(), "bravo");
        if (c.nextBits == 18) {
            EXPECT_EQ(form.form, 0u);
            EXPECT_EQ(form.word, 0u);
        }
    }
}

TEST(StrSync, AnotherPeerGetsTheSameIdAfterItsOwnFirstWrite)
{
    STRSYNC_NET net;
    for (int i = 0; i < 4; ++i)
        net.Write(0, 1, "bravo");
    net.Update(0);
    // Used more than 3 times already: the first write to 2 queues it.
    EXPECT_EQ(FormOf(*net.Write(0, 2, "bravo")).marker, 0u);
    // The id belongs to the string, the confirmation to the peer: the string keeps id 0, but
    // machine 2 has to accept it before the short form is used towards it.
    net.Update(0);
    const auto stream = net.Write(0, 2, "bravo");
    EXPECT_EQ(FormOf(*stream).bits, 18u);
    EXPECT_EQ(FormOf(*stream).word, 0u);
    dsSTRING back;
    ASSERT_TRUE(net.Read(2, 0, *stream, back));
    EXPECT_STREQ(back.CStr(), "bravo");
    // Client 1 knows the id from 0, not from 2.
    EXPECT_FALSE(net.Read(1, 2, *stream, back));
}

TEST(StrSync, AnUnconfirmedStringIsAnnouncedAgainAfterTenUses)
{
    STRSYNC_NET net;
    for (int i = 0; i < 4; ++i)
        net.Write(0, 1, "bravo");
    // The announcement is lost.
    mpSTR_SYNC::SetLossFilter([](void*) { return true; }, nullptr);
    net.Update(0);
    // The filter is static and so shared by the three dictionaries; it has to be taken away before
    // the next message that should arrive.
    mpSTR_SYNC::SetLossFilter(nullptr, nullptr);
    // For peer 1 the status reads 1 while queued, 2 once announced and 3 when confirmed.
    EXPECT_EQ(net.syncs[0]->FindRecord("bravo")->status[1], 2);
    // The update visited it once: 5 uses. Four more stay announced, the
    // tenth queues it again.
    for (int i = 0; i < 4; ++i)
        net.Write(0, 1, "bravo");
    EXPECT_EQ(net.syncs[0]->FindRecord("bravo")->status[1], 2);
    net.Write(0, 1, "bravo");
    EXPECT_EQ(net.syncs[0]->FindRecord("bravo")->status[1], 1);
    net.Update(0);
    EXPECT_EQ(net.syncs[0]->FindRecord("bravo")->status[1], 3);
    EXPECT_EQ(FormOf(*net.Write(0, 1, "bravo")).bits, 18u);
}

TEST(StrSync, RefusedFormsFailTheReadAndAreCounted)
{
    STRSYNC_NET net;
    // A dynamic id 7 that client 2 never announced.
    ds::BIT_STREAM dynamic(8);
    dynamic.Write(1, 1);
    dynamic.Write(0, 1);
    dynamic.Write(7, 16);
    // Starts filled, so that the check below shows a refused read empties the text and does not
    // merely leave it alone.
    dsSTRING back("kept?");
    EXPECT_FALSE(net.Read(0, 2, dynamic, back));
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_EQ(net.syncs[0]->GetRefusals().dynamicId, 1u);
    // The same form with no current peer.
    {
        ds::BIT_STREAM in(dynamic.GetData(), dynamic.GetByteSize());
        // Without a peer scope the reader cannot tell whose id 7 is meant, and this is counted
        // apart from an unknown id.
        mpMACHINE_SCOPE scope(net.machines[0]);
        EXPECT_FALSE(net.syncs[0]->ReadString(in, back));
    }
    EXPECT_EQ(net.syncs[0]->GetRefusals().noPeer, 1u);
    // A static index at the dictionary's size.
    ds::BIT_STREAM index(8);
    index.Write(1, 1);
    index.Write(1, 1);
    // The dictionary has two strings, so 1 is the last index and 2 the first one refused.
    index.Write(2, 16);
    EXPECT_FALSE(net.Read(0, 1, index, back));
    EXPECT_EQ(net.syncs[0]->GetRefusals().staticIndex, 1u);
    // A cut stream.
    ds::BIT_STREAM cut(1);
    // One bit is written but a whole byte is passed on: marker and form can be read, the 16-bit
    // number cannot.
    cut.Write(1, 1);
    EXPECT_FALSE(net.Read(0, 1, cut, back));
}

TEST(StrSync, RefusedMessagesChangeNothing)
{
    STRSYNC_NET net;
    mpSTR_SYNC& sync = *net.syncs[0];
    struct CASE {
        const char* what;
        int sender;
        std::string bytes;
    };
    ds::BIT_STREAM good(16);
    mpSTR_SYNC::WriteAssignId(good, dsSTRING("hello"), 3);
    const std::string goodBytes(reinterpret_cast<const char*>(good.GetData()), good.GetByteSize());
    std::string longer = goodBytes;
    longer[0] = char(0xFF);   // length 255 with 5 bytes there
    std::string nul = goodBytes;
    nul[3] = '\0';
    const CASE cases[] = {
        {"client 32", 32, goodBytes},       {"client -1", -1, goodBytes}, {"cut", 1, goodBytes.substr(0, 4)},
        {"length past the end", 1, longer}, {"zero byte inside", 1, nul}, {"trailing byte", 1, goodBytes + "x"},
        {"empty", 1, std::string()},
    };
    uint32_t refused = 0;
    for (const CASE& c : cases) {
        mpMACHINE_SCOPE scope(net.machines[0]);
        sync.OnAssignIdRecord(c.sender, c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_EQ(sync.GetRefusals().message, ++refused) << c.what;
        EXPECT_EQ(sync.FindPeerString(1, 3), nullptr) << c.what;
    }
    net.session.Pump();
    // An over-long text (past what one record carries).
    ds::BIT_STREAM huge(8000);
    mpSTR_SYNC::WriteAssignId(huge, dsSTRING(std::string(mpSTR_SYNC_MAX_DYNAMIC_TEXT + 1, 'a').c_str()), 4);
    sync.OnAssignIdRecord(1, huge.GetData(), huge.GetByteSize());
    EXPECT_EQ(sync.GetRefusals().message, ++refused);
    // A confirmation from 32 or of the wrong size.
    const uint8_t id[3] = {0, 0, 0};
    sync.OnIdAcceptedRecord(32, id, 2);
    sync.OnIdAcceptedRecord(1, id, 3);
    EXPECT_EQ(sync.GetRefusals().message, refused + 2);
    // The good one is taken.
    {
        mpMACHINE_SCOPE scope(net.machines[0]);
        sync.OnAssignIdRecord(1, goodBytes.data(), uint32_t(goodBytes.size()));
    }
    // The same bytes were refused from senders 32 and -1, so being taken now shows that the sender
    // was the cause then, and that the refusals had no lasting effect.
    ASSERT_NE(sync.FindPeerString(1, 3), nullptr);
    EXPECT_STREQ(sync.FindPeerString(1, 3)->CStr(), "hello");
    net.session.Pump();
}

TEST(StrSync, AConfirmationOfAnUnknownIdChangesNothing)
{
    STRSYNC_NET net;
    for (int i = 0; i < 4; ++i)
        net.Write(0, 1, "bravo");
    mpSTR_SYNC::SetLossFilter([](void*) { return true; }, nullptr);
    net.Update(0);
    mpSTR_SYNC::SetLossFilter(nullptr, nullptr);
    // Only id 0 has been given out, so 9 belongs to no string. The real announcement is still
    // unanswered, and the status must stay at 2 instead of moving to confirmed.
    net.syncs[0]->OnIdAccepted(1, 9);
    EXPECT_EQ(net.syncs[0]->FindRecord("bravo")->status[1], 2);
    EXPECT_EQ(net.syncs[0]->FindRecord("bravo")->id, 0);
}

TEST(StrSync, AfterReconnectingTheFirstIdIsZeroAgain)
{
    STRSYNC_NET net;
    for (const char* text : {"one", "two"})
        for (int i = 0; i < 4; ++i)
            net.Write(0, 1, text);
    net.Update(0);
    EXPECT_EQ(net.syncs[0]->GetIdsGiven(), 2u);
    // The records are dropped and numbering starts again with the next connection, so machine 1
    // still holds an old text under id 0 until the new announcement reaches it.
    net.syncs[0]->Disconnect();
    EXPECT_EQ(net.syncs[0]->GetRecordCount(), 0);
    net.syncs[0]->Connect(&net.session);
    for (int i = 0; i < 4; ++i)
        net.Write(0, 1, "three");
    net.Update(0);
    EXPECT_EQ(net.syncs[0]->FindRecord("three")->id, 0);
    // The peer's new text replaces the old one under id 0.
    const auto stream = net.Write(0, 1, "three");
    dsSTRING back;
    ASSERT_TRUE(net.Read(1, 0, *stream, back));
    EXPECT_STREQ(back.CStr(), "three");
}

TEST(StrSync, NoRecordForThisMachineAnotherSessionNoPeerOrAReadersScope)
{
    STRSYNC_NET net;
    mpLOOPBACK_SESSION other;
    // Six rounds are more than the four uses after which a string would be queued. The first three
    // targets are the writer itself, no peer, and an index the session does not have; the scope
    // after them names a session this dictionary is not connected to.
    for (int i = 0; i < 6; ++i) {
        net.Write(0, 0, "self");
        net.Write(0, -1, "self");
        net.Write(0, 40, "self");
        auto stream = std::make_unique<ds::BIT_STREAM>(64);
        mpMACHINE_SCOPE scope(net.machines[0]);
        mpSTR_SYNC_PEER_SCOPE peer(mpSTR_SYNC_ROLE::WRITE_FOR, 1, &other);
        net.syncs[0]->WriteString(*stream, "self");
        EXPECT_EQ(FormOf(*stream).marker, 0u);
        // A write while a message of client 1 is read (the reader's scope).
        mpSTR_SYNC_PEER_SCOPE reading(mpSTR_SYNC_ROLE::READ_FROM, 1, &net.session);
        // Appended to the same stream and judged by the record count after the loop, since FormOf
        // looks at the first string only.
        net.syncs[0]->WriteString(*stream, "self");
    }
    EXPECT_EQ(net.syncs[0]->GetRecordCount(), 0);
}

TEST(StrSync, IdsAreNeverReusedWithinAConnection)
{
    STRSYNC_NET net;
    for (int i = 0; i < 4; ++i)
        net.Write(0, 1, "early");
    net.Update(0);
    ASSERT_EQ(FormOf(*net.Write(0, 1, "early")).bits, 18u);
    // Every id is given: a new string stays inline, the old one keeps its id.
    net.syncs[0]->SetIdsGiven(uint32_t(mpSTR_SYNC_MAX_IDS));
    // The counter is set by hand, so the test need not send 65536 strings. Thirty-six writes and
    // three updates give the new string ample chance to be queued and announced, and it must still
    // end without an id.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(FormOf(*net.Write(0, 1, "late")).marker, 0u);
        net.Update(0);
    }
    EXPECT_FALSE(net.syncs[0]->FindRecord("late")->hasId);
    EXPECT_EQ(FormOf(*net.Write(0, 1, "early")).bits, 18u);
    // The last id is usable.
    net.syncs[0]->SetIdsGiven(uint32_t(mpSTR_SYNC_MAX_IDS - 1));
    // One id is left, 65535, which the fourth use and the update give to this string; it fills the
    // 16-bit number completely.
    for (int i = 0; i < 4; ++i)
        net.Write(0, 1, "last");
    net.Update(0);
    const auto stream = net.Write(0, 1, "last");
    EXPECT_EQ(FormOf(*stream).word, 0xFFFFu);
    dsSTRING back;
    ASSERT_TRUE(net.Read(1, 0, *stream, back));
    EXPECT_STREQ(back.CStr(), "last");
}

TEST(StrSync, AStaticDictionaryPastSixteenBitsKeepsTheFirstStrings)
{
    mpMACHINE machine;
    mpSTR_SYNC sync(machine);
    dsVECTOR<dsSTRING> many;
    // The six-digit padding makes the sorted order equal to the numeric one, so s065535 has index
    // 65535 and the ten strings from s065536 on are dropped. The s065541 written below is one of
    // those and goes inline.
    for (int i = 0; i < mpSTR_SYNC_MAX_IDS + 10; ++i)
        many.Push(dsStrFormat("s%06d", i));
    sync.SetDictionary(many, "big.ps");
    EXPECT_EQ(sync.GetStaticCount(), mpSTR_SYNC_MAX_IDS);
    ds::BIT_STREAM out(64);
    sync.WriteString(out, dsStrFormat("s%06d", mpSTR_SYNC_MAX_IDS + 5));
    EXPECT_EQ(FormOf(out).marker, 0u);
    ds::BIT_STREAM first(64);
    sync.WriteString(first, dsSTRING("s065535"));
    EXPECT_EQ(FormOf(first).word, 0xFFFFu);
}

TEST(StrSync, DictionaryElementsThatAreNotStringsAreLeftOutAndCounted)
{
    mpMACHINE machine;
    mpSTR_SYNC sync(machine);
    psARRAY strings;
    strings.Append(dsDATA(dsSTRING("b")));
    strings.Append(dsDATA(7));
    strings.Append(dsDATA(dsSTRING("a")));
    strings.Append(dsDATA(true));
    sync.SetDictionary(strings, "mp_strid_dict.ps");
    EXPECT_EQ(sync.GetStaticCount(), 2);
    EXPECT_EQ(sync.FindStatic("a"), 0);
    EXPECT_EQ(sync.FindStatic("b"), 1);
    EXPECT_EQ(sync.GetRefusals().dictionary, 2u);
}

TEST(StrSync, ADictionaryRecordWhoseStringsAreNoArrayIsRefused)
{
    mpMACHINE machine;
    mpSTR_SYNC sync(machine);
    psLOADER loader;
    // A single string, a record without the key, and a number. Each text parses, which the assert
    // makes sure of, so the refusals come from SetDictionary, one for each.
    for (const char* text : {"strings = \"one\"\n", "other = [\"a\"]\n", "strings = 5\n"}) {
        const psSECTION record = loader.ParseText(dsSTRING(text), "", "", "mp_strid_dict.ps");
        ASSERT_FALSE(record.IsNull()) << loader.GetError().CStr();
        sync.SetDictionary(record, "mp_strid_dict.ps");
        EXPECT_EQ(sync.GetStaticCount(), 0) << text;
    }
    EXPECT_EQ(sync.GetRefusals().dictionary, 3u);
    const psSECTION good = loader.ParseText(dsSTRING("strings = [\"b\", \"a\", \"b\"]\n"), "", "", "x.ps");
    sync.SetDictionary(good, "x.ps");
    EXPECT_EQ(sync.GetStaticCount(), 2);
}

TEST(StrSync, TheSavedDictionaryHoldsTheStaticAndTheOftenUsedStrings)
{
    STRSYNC_NET net;
    // Four uses are enough to be saved and one is not. No update has run, so being announced or
    // confirmed plays no part.
    for (int i = 0; i < 4; ++i)
        net.Write(0, 1, "often");
    net.Write(0, 1, "rare");
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time from sharing a file.
    const fs::path path = fs::temp_directory_path() / ("tvx_strsync_" + std::to_string(getpid()) + ".ps");
    ASSERT_TRUE(net.syncs[0]->SaveDictionary(path.c_str()));
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // Removed before the asserts that follow, so a failing one leaves no file behind; the text is
    // already in memory.
    fs::remove(path);
    psLOADER loader;
    const psSECTION record = loader.ParseText(dsSTRING(text.str().c_str()), "", "", "saved.ps");
    ASSERT_FALSE(record.IsNull()) << loader.GetError().CStr();
    mpMACHINE machine;
    mpSTR_SYNC loaded(machine);
    loaded.SetDictionary(record, "saved.ps");
    EXPECT_EQ(loaded.GetStaticCount(), 3);
    // The merged list is sorted again, so "often" lands between the two old strings and "zeta"
    // moves from 1 to 2; an index holds only for the dictionary it was made from.
    EXPECT_EQ(loaded.FindStatic("alpha"), 0);
    EXPECT_EQ(loaded.FindStatic("often"), 1);
    EXPECT_EQ(loaded.FindStatic("zeta"), 2);
    EXPECT_EQ(loaded.FindStatic("rare"), -1);
}

TEST(StrSync, ThePackersGoThroughTheMachinesDictionary)
{
    STRSYNC_NET net;
    const dsSTRID textKey = mp::PackerKey("STR_SYNC_TEST::text", "mp_str_sync_test");
    const dsSTRID idKey = mp::PackerKey("STR_SYNC_TEST::id", "mp_str_sync_test");
    ds::BIT_STREAM out(16);
    {
        mpMACHINE_SCOPE scope(net.machines[0]);
        // Both are static strings, 18 bits each and 36 together. They need no peer scope, just a
        // current machine whose dictionary is used; the reader goes by machine 1's, which has the
        // same strings.
        mp::PACKER_REGISTRY::Pack<dsSTRING>(textKey, out, dsSTRING("alpha"));
        mp::PACKER_REGISTRY::Pack<dsSTRID>(idKey, out, dsSTRID("zeta"));
    }
    EXPECT_EQ(out.GetBitPos(), 36u);
    ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
    mpMACHINE_SCOPE scope(net.machines[1]);
    dsSTRING text;
    dsSTRID id;
    ASSERT_TRUE(mp::PACKER_REGISTRY::Unpack<dsSTRING>(textKey, in, text));
    ASSERT_TRUE(mp::PACKER_REGISTRY::Unpack<dsSTRID>(idKey, in, id));
    EXPECT_STREQ(text.CStr(), "alpha");
    EXPECT_STREQ(id.GetStr(), "zeta");
}

namespace {

// The id a full-form text reads as through the general string path: its
// text up to the first zero byte, interned (the empty text the null id).
bool ReferenceStrId(ds::BIT_STREAM& in, dsSTRID& out)
{
    dsSTRING text;
    const bool ok = mpSTRID_DICTIONARIES::UnpackString(in, text);
    out = ok && !text.IsEmpty() ? dsSTRID(text.CStr()) : dsSTRID();
    return ok;
}

}   // namespace

// A string id read answers as the general string path for every full-form
// text: new and read again (remembered by its words), empty, of every short
// length and past the remembered form, with a zero byte inside, sharing a
// prefix or all but the last byte with a remembered text, after more texts
// than the thread remembers, at every lead, with following bits set or the
// buffer ending at the text, swapped or not, and under a live dictionary.
TEST(StrSync, AStringIdReadAnswersAsTheGeneralStringPath)
{
    // Several texts are easy to confuse: "walke" and "walkers" around "walker", and two of
    // thirteen bytes that differ in the last one. The explicit lengths keep the texts with a zero
    // byte whole; without them std::string would stop at the zero.
    std::vector<std::string> texts = {"",
                                      "a",
                                      "lamp",
                                      "crate",
                                      "walker",
                                      "walke",
                                      "walkers",
                                      "twelve_bytes",
                                      "thirteen_cha1",
                                      "thirteen_cha2",
                                      "fourteen_bytes",
                                      "sixteen_bytes_16",
                                      "seventeen_bytes17",
                                      std::string(300, 'q'),
                                      std::string("lamp\0post", 9),
                                      std::string("\0walker", 7),
                                      "\xff\xfe\x80\x7f"};
    for (int i = 0; i < 150; ++i)
        texts.push_back("t" + std::to_string(i));
    const auto check = [&](const char* what, bool swap, uint32_t lead, bool trailing) {
        // The second round reads each text again after the whole list has gone by, so it meets
        // texts the thread may still remember as well as those that the 150 numbered ones have
        // pushed out.
        for (int round = 0; round < 2; ++round) {
            for (const std::string& text : texts) {
                ds::BIT_STREAM out(1024);
                out.SetByteSwap(swap);
                out.Write(0x55, lead);
                out.WriteString16(text.data(), uint32_t(text.size()), 0, 1);
                if (trailing) {
                    // Set bits behind the text show up in the id if a read takes in more than the
                    // text's own bits, as reading by whole words could.
                    out.Write64(~uint64_t(0), 64);
                    out.Write64(~uint64_t(0), 64);
                }
                ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
                // Two readers over the same bytes, set up alike: one for the read under test, the
                // other for the reference. The position left behind must agree as well as the id,
                // or the next field would be read from the wrong bit.
                ds::BIT_STREAM general(out.GetData(), out.GetByteSize());
                in.SetByteSwap(swap);
                general.SetByteSwap(swap);
                in.SetBitPos(lead);
                general.SetBitPos(lead);
                dsSTRID id(dsSTRID("stale"));
                dsSTRID expected;
                ASSERT_TRUE(ReferenceStrId(general, expected)) << what;
                ASSERT_TRUE(mp::DEFAULT_FORM<dsSTRID>::Read(in, id)) << what << " '" << text << "'";
                EXPECT_EQ(id, expected) << what << " '" << text << "' swap " << swap << " lead " << lead;
                EXPECT_EQ(in.GetBitPos(), general.GetBitPos()) << what << " '" << text << "'";
            }
        }
    };
    for (bool swap : {false, true})
        for (uint32_t lead : {0u, 3u, 7u, 12u})
            for (bool trailing : {true, false})
                check("no dictionary", swap, lead, trailing);

    // Under a live dictionary every read goes by the dictionary, remembered
    // words or not.
    STRSYNC_NET net;
    mpMACHINE_SCOPE scope(net.machines[1]);
    mpSTR_SYNC_PEER_SCOPE peer(mpSTR_SYNC_ROLE::READ_FROM, 0, &net.session);
    check("live dictionary", false, 5, true);

    // A text cut short reads the null id and fails, remembered or not.
    ds::BIT_STREAM out(64);
    out.WriteString16("walker", 6, 0, 1);
    // The form is 17 + 48 = 65 bits in nine bytes, so dropping one byte takes away just the last
    // bit of the text.
    ds::BIT_STREAM in(out.GetData(), out.GetByteSize() - 1);
    dsSTRID id(dsSTRID("stale"));
    EXPECT_FALSE(mp::DEFAULT_FORM<dsSTRID>::Read(in, id));
    EXPECT_FALSE(id.IsValid());
}

TEST(StrSync, RandomWritesReadBackEqualWithLostAnnouncements)
{
    for (const uint32_t seed : {1u, 6u, 77u}) {
        // Nine runs, each seed at 0, 20 and 60 percent loss, under the same checks: a lost
        // announcement may cost bits but may not make a text read back wrong.
        for (const int loss : {0, 20, 60}) {
            mpSTR_SYNC_TRIAL_SETTINGS settings;
            settings.peers = 3;
            settings.strings = 40;
            settings.writes = 3000;
            settings.lossPercent = loss;
            settings.seed = seed;
            const mpSTR_SYNC_TRIAL_RESULT result = mpRunStrSyncTrial(settings);
            ASSERT_TRUE(result.joined);
            EXPECT_EQ(result.writes, 3000);
            EXPECT_EQ(result.wrong, 0) << "seed " << seed << " loss " << loss;
            EXPECT_EQ(result.overMarker, 0);
            // Each write is counted under one of the three forms, so the sum must come to 3000,
            // and static and dynamic forms must both have been used.
            EXPECT_EQ(result.staticForms + result.dynamicForms + result.inlineForms, result.writes);
            EXPECT_GT(result.staticForms, 0);
            EXPECT_GT(result.dynamicForms, 0);
            EXPECT_LT(result.bits, result.inlineBits);
        }
    }
}
