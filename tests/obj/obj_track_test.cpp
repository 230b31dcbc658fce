// Object animation tracks: the track record and its chunk list, the
// template's track table through the loader, and the compression passes
// (folding, resampling, packing by "spl_opt").
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/fio/fio_file_mem.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/obj_track.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/obj/obj_load_files.h"

namespace {

using objtest::BUILDER;
using objtest::BYTES;
using objtest::LOAD_FILE;

// A spline of the kind with keys at the given times, each key's value
// components all set by value(i).
m3dSPL* MakeSpline(int kind, const std::vector<float>& times, const std::function<float(int)>& value)
{
    // The caller owns the result and either stores it in a track or passes it to SplineChunk,
    // which deletes it. In these tests kind 0 carries visibility, kind 2 position and scale, and
    // kind 7 rotation.
    m3dSPL* s = m3dSplCreate(kind, int(times.size()));
    for (int i = 0; i < int(times.size()); ++i) {
        // The time goes first and the value components follow, so the array has room for nine of
        // them; the unused ones stay zero.
        float key[10] = {times[size_t(i)]};
        // Each component is shifted by 0.25 from the one before, so swapped or dropped components
        // show up: a value of 3 gives 3, 3.25 and 3.5.
        for (int c = 0; c < s->GetComponentCount(); ++c)
            key[c + 1] = value(i) + 0.25f * float(c);
        s->SetKeyRaw(i, key);
    }
    return s;
}

std::vector<float> Frames(int first, int last)
{
    std::vector<float> t;
    // Both ends are included: Frames(0, 4) gives five times.
    for (int f = first; f <= last; ++f)
        t.push_back(float(f));
    return t;
}

// Climbs by 0.6 a key and drops back every seventh: key 6 gives 3.6 and key 7 gives 0.7. The
// values are neither constant nor on one line, so folding must leave such a spline alone.
float Wave(int i) { return 0.5f * float(i % 7) + 0.1f * float(i); }

// One track's chunk list, written by `body`, closed by an end marker.
template <class BODY>
BYTES TrackList(BODY body)
{
    BUILDER b;
    body(b);
    b.EndMarker();
    return b.Take();
}

// The number of floats is not checked against the id, which lets the tests write constants that
// are too short or too long, or ids that the reader does not know.
void Floats(BUILDER& b, uint16_t id, std::initializer_list<float> values)
{
    b.Begin(id);
    for (float f : values)
        b.F32(f);
    b.End();
}

void SplineChunk(BUILDER& b, uint16_t id, const m3dSPL* s)
{
    b.Begin(id);
    b.Spline(s);
    b.End();
    // Takes ownership of the spline, so callers can pass MakeSpline's result directly but must not
    // use it afterwards.
    delete s;
}

int ReadTrack(const BYTES& bytes, objTRACK& track)
{
    // The file lives only for this call, so tests that also look at its error state open a
    // LOAD_FILE of their own.
    LOAD_FILE file(bytes);
    return track.Read(file.File());
}

TEST(ObjTrack, ChunksSetTheirChannelsAndFlags)
{
    objTRACK posOnly;
    ASSERT_EQ(ReadTrack(TrackList([](BUILDER& b) { Floats(b, objCHUNK_TRACK_POS, {1, 2, 3}); }), posOnly), 1);
    // 0x1 marks a constant and 0x2 the position channel.
    EXPECT_EQ(posOnly.flags, 0x3);
    EXPECT_EQ(posOnly.pos.y, 2.0f);
    EXPECT_EQ(posOnly.posSpline, nullptr);
    EXPECT_EQ(posOnly.rotSpline, nullptr);
    EXPECT_EQ(posOnly.scaleSpline, nullptr);
    EXPECT_EQ(posOnly.visSpline, nullptr);

    objTRACK all;
    const BYTES every = TrackList([](BUILDER& b) {
        SplineChunk(b, objCHUNK_TRACK_POS_SPLINE, MakeSpline(2, Frames(0, 4), Wave));
        // The second float lands in rot.x, as checked below, so the scalar part comes first in the
        // chunk.
        Floats(b, objCHUNK_TRACK_ROT, {0, 1, 0, 0});
        SplineChunk(b, objCHUNK_TRACK_ROT_SPLINE, MakeSpline(7, Frames(0, 2), Wave));
        SplineChunk(b, objCHUNK_TRACK_SCALE_SPLINE, MakeSpline(2, Frames(0, 3), Wave));
        Floats(b, objCHUNK_TRACK_VIS, {0.5f});
        SplineChunk(b, objCHUNK_TRACK_VIS_SPLINE, MakeSpline(0, Frames(0, 1), Wave));
    });
    ASSERT_EQ(ReadTrack(every, all), 1);
    // Here 0x1 comes from the rotation constant, while 0x2, 0x4, 0x8 and 0x20 stand for position,
    // rotation, scale and visibility.
    EXPECT_EQ(all.flags, 0x1 | 0x2 | 0x4 | 0x8 | 0x20);
    ASSERT_NE(all.posSpline, nullptr);
    EXPECT_EQ(all.posSpline->GetKeyCount(), 5);
    ASSERT_NE(all.rotSpline, nullptr);
    EXPECT_EQ(all.rotSpline->GetKind(), 7);
    EXPECT_EQ(all.rot.x, 1.0f);
    EXPECT_EQ(all.visibility, 0.5f);
    ASSERT_NE(all.visSpline, nullptr);

    // A copy owns splines of its own; reading again starts afresh.
    objTRACK copy(all);
    EXPECT_NE(copy.posSpline, all.posSpline);
    EXPECT_EQ(copy.posSpline->GetKeyCount(), 5);
    ASSERT_EQ(ReadTrack(TrackList([](BUILDER& b) { Floats(b, objCHUNK_TRACK_VIS, {0.25f}); }), all), 1);
    // A visibility constant sets its own bit without 0x1, unlike the position constant above. Bits
    // left from the first read would show here too.
    EXPECT_EQ(all.flags, 0x20);
    EXPECT_EQ(all.posSpline, nullptr);
    // The copy still has all five bits, 0x1 + 0x2 + 0x4 + 0x8 + 0x20 = 0x2F, so rereading the
    // source did not reach into it.
    EXPECT_EQ(copy.flags, 0x2F);
}

TEST(ObjTrack, BadListsFailTheTrack)
{
    const std::pair<const char*, BYTES> cases[] = {
        {"unknown chunk 900", TrackList([](BUILDER& b) {
             // A valid chunk comes first, to show that a channel already read does not rescue the
             // list.
             Floats(b, objCHUNK_TRACK_POS, {1, 2, 3});
             Floats(b, 900, {1});
         })},
        {"short constant", TrackList([](BUILDER& b) {
             // Two floats where a rotation takes four.
             Floats(b, objCHUNK_TRACK_ROT, {1, 0});
         })},
        {"rotation spline of 3 values",
         TrackList([](BUILDER& b) { SplineChunk(b, objCHUNK_TRACK_ROT_SPLINE, MakeSpline(2, Frames(0, 3), Wave)); })},
        {"position spline of 1 value",
         TrackList([](BUILDER& b) { SplineChunk(b, objCHUNK_TRACK_POS_SPLINE, MakeSpline(0, Frames(0, 3), Wave)); })},
        {"unreadable spline", TrackList([](BUILDER& b) { Floats(b, objCHUNK_TRACK_VIS_SPLINE, {0}); })},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        LOAD_FILE file(bytes);
        objTRACK track;
        EXPECT_EQ(track.Read(file.File()), 0);
        // A failure has to show in both places, the return value and the file's error state, since
        // a caller may look at only one of them.
        EXPECT_TRUE(file.File().HasError());
    }
    // Without its end marker the list is cut short.
    BUILDER b;
    Floats(b, objCHUNK_TRACK_POS, {1, 2, 3});
    objTRACK open;
    EXPECT_EQ(ReadTrack(b.Take(), open), 0);
}

// A track as Write lays it out reads back the same from memory (its plain
// chunks and spline records taken where they lie) as through the general
// chunk loop (the other byte order), and a constant chunk longer than its
// floats, which only the loop takes, gives the same channel.
TEST(ObjTrack, ATrackAsWrittenReadsAsTheChunkLoopReadsIt)
{
    objTRACK track;
    track.pos = m3dV{1, 2, 3};
    track.rot = m3dQUAT{0.5f, 0.5f, -0.5f, 0.5f};
    track.scale = m3dV{2, 2, 2};
    track.visibility = 0.75f;
    track.posSpline = MakeSpline(2, Frames(0, 4), Wave);
    track.rotSpline = MakeSpline(7, Frames(0, 2), Wave);
    track.visSpline = MakeSpline(0, Frames(0, 3), Wave);
    // Scale and the constant bit are left out on purpose; the flags read back below contain both.
    track.flags = objTRACK_POS | objTRACK_ROT | objTRACK_VIS;
    // The same track goes through both byte orders. Writer and reader must be given the same flag,
    // or every number would be read with its bytes reversed.
    for (uint32_t order : {0u, uint32_t(fioFLAG_SWAP)}) {
        SCOPED_TRACE(order);
        fioFILE_MEM out;
        out.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS | order);
        track.Write(out);
        // Write does not close the chunk list itself; without this marker the read would fail as
        // cut short.
        out.WriteEndChunk();
        out.Close();
        LOAD_FILE file(BYTES(out.GetBuffer(), out.GetBuffer() + out.GetSize()), SIZE_MAX, order);
        objTRACK back;
        ASSERT_EQ(back.Read(file.File()), 1);
        // The read has to stop exactly behind the end marker, neither leaving bytes over nor
        // running past them.
        EXPECT_TRUE(file.File().IsEof());
        // The flags follow from the chunks found, not from the flags the track had: the scale
        // constant was written although track.flags has no scale bit.
        EXPECT_EQ(back.flags, objTRACK_CONSTANT | objTRACK_POS | objTRACK_ROT | objTRACK_SCALE | objTRACK_VIS);
        // Compared bit for bit, since a round trip involves no arithmetic that could justify a
        // tolerance.
        EXPECT_EQ(std::memcmp(&back.pos, &track.pos, sizeof(m3dV)), 0);
        EXPECT_EQ(std::memcmp(&back.rot, &track.rot, sizeof(m3dQUAT)), 0);
        EXPECT_EQ(std::memcmp(&back.scale, &track.scale, sizeof(m3dV)), 0);
        EXPECT_EQ(back.visibility, 0.75f);
        EXPECT_EQ(back.scaleSpline, nullptr);
        for (const auto& [got, want] :
             {std::pair{back.posSpline, track.posSpline}, std::pair{back.rotSpline, track.rotSpline},
              std::pair{back.visSpline, track.visSpline}}) {
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->GetKind(), want->GetKind());
            // The sizes must agree before the memcmp below, which reads that many bytes from both.
            ASSERT_EQ(got->GetDataSize(), want->GetDataSize());
            EXPECT_EQ(std::memcmp(got->GetData(), want->GetData(), size_t(want->GetDataSize())), 0);
        }
    }
    objTRACK padded;
    // The fourth float, 99, has to be skipped with the rest of the chunk; otherwise it would be
    // taken for the head of the next one.
    ASSERT_EQ(ReadTrack(TrackList([](BUILDER& b) { Floats(b, objCHUNK_TRACK_SCALE, {4, 5, 6, 99}); }), padded), 1);
    EXPECT_EQ(padded.flags, objTRACK_CONSTANT | objTRACK_SCALE);
    EXPECT_EQ(padded.scale.z, 6.0f);
}

// The first channels of a track as Write lays them out (a constant, then
// its spline) are taken in one step: lists that depart from that layout in
// the ways below read from memory as the chunk loop reads them (the other
// byte order), to the same answer, channels and splines.
TEST(ObjTrack, ChannelsReadTheSameInAnyLayout)
{
    using BODY = std::function<void(BUILDER&)>;
    // The pieces are functions rather than ready bytes because each case is written twice, once
    // per byte order, and SplineChunk uses up a fresh spline every time.
    const auto pos = [](BUILDER& b) { Floats(b, objCHUNK_TRACK_POS, {1, 2, 3}); };
    const auto posSpline = [](BUILDER& b) {
        SplineChunk(b, objCHUNK_TRACK_POS_SPLINE, MakeSpline(2, Frames(0, 4), Wave));
    };
    const auto rot = [](BUILDER& b) { Floats(b, objCHUNK_TRACK_ROT, {0.5f, 0.5f, -0.5f, 0.5f}); };
    const auto rotSpline = [](BUILDER& b) {
        SplineChunk(b, objCHUNK_TRACK_ROT_SPLINE, MakeSpline(7, Frames(0, 2), Wave));
    };
    const auto tail = [](BUILDER& b) {
        Floats(b, objCHUNK_TRACK_SCALE, {2, 2, 2});
        Floats(b, objCHUNK_TRACK_VIS, {0.75f});
    };
    const std::pair<const char*, BODY> cases[] = {
        {"as written", [&](BUILDER& b) { pos(b), posSpline(b), rot(b), rotSpline(b), tail(b); }},
        {"a spline chunk with bytes after its record",
         [&](BUILDER& b) {
             pos(b);
             // Written by hand because SplineChunk would close the chunk right after the record;
             // the extra word must lie inside it, so the reader has to move on by the chunk's size
             // and not the record's.
             b.Begin(objCHUNK_TRACK_POS_SPLINE);
             m3dSPL* s = MakeSpline(2, Frames(0, 3), Wave);
             b.Spline(s);
             delete s;
             b.U32(7);
             b.End();
             rot(b), rotSpline(b), tail(b);
         }},
        {"a record past its spline chunk's end",
         [&](BUILDER& b) {
             pos(b);
             b.Begin(objCHUNK_TRACK_POS_SPLINE);
             // The chunk is closed while empty, so the record that follows lies outside it. A
             // reader that took the record without looking at the chunk's size would accept it.
             b.End();
             m3dSPL* s = MakeSpline(2, Frames(0, 3), Wave);
             b.Spline(s);
             delete s;
         }},
        {"a constant longer than its floats",
         [&](BUILDER& b) {
             Floats(b, objCHUNK_TRACK_POS, {1, 2, 3, 4});
             posSpline(b), rot(b), rotSpline(b);
         }},
        {"a position spline of one value",
         [&](BUILDER& b) {
             pos(b);
             SplineChunk(b, objCHUNK_TRACK_POS_SPLINE, MakeSpline(0, Frames(0, 3), Wave));
         }},
        {"an unreadable spline", [&](BUILDER& b) { pos(b), Floats(b, objCHUNK_TRACK_POS_SPLINE, {0}); }},
        {"the rotation spline after the position", [&](BUILDER& b) { pos(b), rotSpline(b), tail(b); }},
        {"no position spline", [&](BUILDER& b) { pos(b), rot(b), rotSpline(b); }},
        {"no rotation spline", [&](BUILDER& b) { pos(b), posSpline(b), rot(b), tail(b); }},
        {"two position splines", [&](BUILDER& b) { pos(b), posSpline(b), posSpline(b), rot(b); }},
        {"a scale spline after the channels",
         [&](BUILDER& b) {
             // The channels up to here are laid out as written, so the switch to the general loop
             // has to happen in mid-list without losing what was already read.
             pos(b), posSpline(b), rot(b), rotSpline(b);
             Floats(b, objCHUNK_TRACK_SCALE, {2, 2, 2});
             SplineChunk(b, objCHUNK_TRACK_SCALE_SPLINE, MakeSpline(2, Frames(0, 2), Wave));
             Floats(b, objCHUNK_TRACK_VIS, {0.75f});
         }},
        {"the channels and the end marker alone", [&](BUILDER& b) { pos(b), posSpline(b), rot(b), rotSpline(b); }},
        {"the rotation first", [&](BUILDER& b) { rot(b), rotSpline(b), pos(b), posSpline(b); }},
    };
    for (const auto& [what, body] : cases) {
        SCOPED_TRACE(what);
        objTRACK tracks[2];
        int results[2] = {};
        bool errors[2] = {};
        for (int general = 0; general < 2; ++general) {
            // Pass 0 uses the plain byte order, which may be read straight from memory; pass 1
            // swaps it, which forces the chunk loop.
            const uint32_t order = general ? uint32_t(fioFLAG_SWAP) : 0u;
            BUILDER b(order);
            body(b);
            b.EndMarker();
            LOAD_FILE file(b.Take(), SIZE_MAX, order);
            results[general] = tracks[general].Read(file.File());
            errors[general] = file.File().HasError();
        }
        // Only agreement is asked for here, not success: some of these lists are malformed, and
        // both ways must then refuse them alike.
        EXPECT_EQ(results[0], results[1]);
        EXPECT_EQ(errors[0], errors[1]);
        // After a failed read the channels are not compared, as only the answer and the error
        // state have to match.
        if (results[0] != 1 || results[1] != 1)
            continue;
        const objTRACK& fast = tracks[0];
        const objTRACK& loop = tracks[1];
        EXPECT_EQ(fast.flags, loop.flags);
        EXPECT_EQ(std::memcmp(&fast.pos, &loop.pos, sizeof(m3dV)), 0);
        EXPECT_EQ(std::memcmp(&fast.rot, &loop.rot, sizeof(m3dQUAT)), 0);
        EXPECT_EQ(std::memcmp(&fast.scale, &loop.scale, sizeof(m3dV)), 0);
        EXPECT_EQ(fast.visibility, loop.visibility);
        for (const auto& [a, b] :
             {std::pair{fast.posSpline, loop.posSpline}, std::pair{fast.rotSpline, loop.rotSpline},
              std::pair{fast.scaleSpline, loop.scaleSpline}, std::pair{fast.visSpline, loop.visSpline}}) {
            // Either both readers made this spline or neither did; a null pair then has nothing
            // left to compare.
            ASSERT_EQ(a == nullptr, b == nullptr);
            if (!a)
                continue;
            EXPECT_EQ(a->GetKind(), b->GetKind());
            ASSERT_EQ(a->GetDataSize(), b->GetDataSize());
            EXPECT_EQ(std::memcmp(a->GetData(), b->GetData(), size_t(a->GetDataSize())), 0);
        }
    }
}

// A track as written cut short anywhere fails, wherever in its chunks
// (constants, spline heads, keys, the end marker) the cut falls.
TEST(ObjTrack, ATrackCutShortAnywhereFails)
{
    objTRACK track;
    track.posSpline = MakeSpline(2, Frames(0, 3), Wave);
    track.rotSpline = MakeSpline(7, Frames(0, 2), Wave);
    track.flags = objTRACK_POS | objTRACK_ROT;
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    track.Write(out);
    out.WriteEndChunk();
    out.Close();
    const BYTES whole(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    objTRACK back;
    // The uncut track must read first, or the failures below would prove nothing about the cuts.
    ASSERT_EQ(ReadTrack(whole, back), 1);
    // Runs from an empty file up to one byte short of the whole, so the last round cuts into the
    // end marker.
    for (size_t n = 0; n < whole.size(); ++n) {
        LOAD_FILE file(BYTES(whole.begin(), whole.begin() + ptrdiff_t(n)));
        objTRACK cut;
        EXPECT_EQ(cut.Read(file.File()), 0) << n;
        EXPECT_TRUE(file.File().HasError()) << n;
    }
}

// --- the template's tracks ---------------------------------------------------------------

// The track table chunk 744 as the writer lays it out: each track's end
// marker after its 745 chunk.
void TrackTable(BUILDER& b, int32_t count, const std::vector<std::function<void(BUILDER&)>>& tracks)
{
    b.Begin(objCHUNK_ANIM);
    // The count is written as given and not taken from the list, so a case can claim more tracks
    // than it holds.
    b.U32(uint32_t(count));
    for (const auto& track : tracks) {
        b.Begin(objCHUNK_TRACK);
        b.U32(0);
        track(b);
        b.End();
        // This marker lies outside the track's own chunk, so the table reader has to step over it
        // before the next track.
        b.EndMarker();
    }
    b.End();
}

using objtest::LoadTemplate;

class ObjTrackTable : public ::testing::Test {
protected:
    // Built with the fixture and destroyed with it, so it is alive for the whole of each test that
    // loads a table.
    const objtest::TRACK_CHUNKS m_trackChunks;
};

TEST_F(ObjTrackTable, TemplatesLoadTheirTracks)
{
    const auto pos = [](BUILDER& b) { Floats(b, objCHUNK_TRACK_POS, {0, 1, 0}); };
    const auto moving = [](BUILDER& b) {
        SplineChunk(b, objCHUNK_TRACK_POS_SPLINE, MakeSpline(2, Frames(0, 9), Wave));
    };
    objTEMPLATE tpl;
    ASSERT_EQ(LoadTemplate(objtest::CrateTemplateWith([&](BUILDER& b) { TrackTable(b, 2, {pos, moving}); }), tpl), 1);
    ASSERT_NE(tpl.anim, nullptr);
    ASSERT_EQ(tpl.anim->GetTrackCount(), 2);
    // Tracks keep the order of the table: the constant one is first and the moving one second.
    EXPECT_EQ(tpl.anim->tracks[0].flags, 0x3);
    ASSERT_NE(tpl.anim->tracks[1].posSpline, nullptr);
    EXPECT_EQ(tpl.anim->tracks[1].posSpline->GetKeyCount(), 10);

    // A count of 0 makes no animation.
    objTEMPLATE none;
    ASSERT_EQ(LoadTemplate(objtest::CrateTemplateWith([](BUILDER& b) { TrackTable(b, 0, {}); }), none), 1);
    // The load still succeeds, so code that uses anim must be ready for null.
    EXPECT_EQ(none.anim, nullptr);
}

TEST_F(ObjTrackTable, BadTablesFailTheTemplate)
{
    const auto bad = [](BUILDER& b) { Floats(b, 900, {1}); };
    const auto good = [](BUILDER& b) { Floats(b, objCHUNK_TRACK_SCALE, {1, 1, 1}); };
    const std::pair<const char*, BYTES> cases[] = {
        {"a failing track", objtest::CrateTemplateWith([&](BUILDER& b) {
             // The good track comes first: one bad track fails the whole template, not just its
             // own entry.
             TrackTable(b, 2, {good, bad});
         })},
        {"fewer records than counted", objtest::CrateTemplateWith([&](BUILDER& b) { TrackTable(b, 2, {good}); })},
        {"a count the chunk cannot hold",
         objtest::CrateTemplateWith([&](BUILDER& b) { TrackTable(b, 1000000, {good}); })},
        {"another chunk in place of 745", objtest::CrateTemplateWith([](BUILDER& b) {
             b.Begin(objCHUNK_ANIM);
             b.U32(1);
             // The id is valid inside a track but not directly in the table, so a known chunk in
             // the wrong place is refused too.
             Floats(b, objCHUNK_TRACK_POS, {1, 2, 3});
             b.EndMarker();
             b.End();
         })},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        objTEMPLATE tpl;
        EXPECT_EQ(LoadTemplate(bytes, tpl), 0);
    }
}

// --- compression -------------------------------------------------------------------------

// A template without a file: `nodes` objects (node indices 0..n-1, all
// children of the first) and one empty track per object.
struct ANIMATED {
    objTEMPLATE tpl;
    explicit ANIMATED(int nodes, std::initializer_list<std::pair<float, float>> sequences = {})
    {
        m3dOBJECT* root = m3dOBJECT::Create();
        for (int i = 1; i < nodes; ++i) {
            m3dOBJECT* child = m3dOBJECT::Create();
            child->nodeIndex = int16_t(i);
            root->AddChild(child);
        }
        tpl.AdoptRoot(root);
        tpl.anim = new objTEMPLATE_ANIM;
        // One track per object, matched by position: track i belongs to the object with node index
        // i, so Track(i) and Object(i) go together.
        tpl.anim->tracks.Resize(nodes);
        for (const auto& [start, end] : sequences) {
            // The frames are stored as given, even with the end before the start, which the frame
            // range test makes use of.
            objANIM_SEQUENCE& s = tpl.anim->sequences.PushDefault();
            s.startFrame = start;
            s.endFrame = end;
        }
    }
    objTRACK& Track(int i) { return tpl.anim->tracks[i]; }
    // Looks the object up by node index, not by its place among the children.
    m3dOBJECT* Object(int i) { return m3dOBJECT::FindByIndex(tpl.root, i); }
};

TEST(ObjTrackCompress, FrameRangeSpansEverySequence)
{
    // Started at -1 so that a result of 0 shows the call wrote both values.
    float lo = -1.0f, hi = -1.0f;
    ANIMATED none(1);
    none.tpl.GetFrameRange(lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);
    // The second sequence runs backwards, so both ends of each have to be considered: the low 5 is
    // an end frame, and so is the high 40.
    ANIMATED two(1, {{10.0f, 40.0f}, {25.0f, 5.0f}});
    two.tpl.GetFrameRange(lo, hi);
    EXPECT_EQ(lo, 5.0f);
    EXPECT_EQ(hi, 40.0f);
}

TEST(ObjTrackCompress, FoldingTurnsConstantSplinesIntoConstants)
{
    ANIMATED a(1, {{0.0f, 10.0f}});
    objTRACK& t = a.Track(0);
    // Alternates between 3 and 3.001, close enough to count as constant. The folded x is 3, an
    // actual key's value and not the mean of about 3.0005.
    t.posSpline = MakeSpline(2, Frames(0, 10), [](int i) { return 3.0f + 0.001f * float(i % 2); });
    t.rotSpline = MakeSpline(7, Frames(0, 10), Wave);
    t.scaleSpline = MakeSpline(2, Frames(0, 10), [](int) { return 2.0f; });
    EXPECT_EQ(a.tpl.FoldConstantTracks(), 1);
    EXPECT_EQ(t.posSpline, nullptr);
    EXPECT_FLOAT_EQ(t.pos.x, 3.0f);
    EXPECT_FLOAT_EQ(t.pos.z, 3.5f);
    EXPECT_NE(t.rotSpline, nullptr);   // moving: kept
    EXPECT_EQ(t.scaleSpline, nullptr);
    // The second component, 2 plus the 0.25 shift from MakeSpline.
    EXPECT_FLOAT_EQ(t.scale.y, 2.25f);

    // Visibility: 0.5 everywhere stays as one key, 1 everywhere goes.
    struct CASE {
        float value;
        bool kept;
    };
    for (const CASE& c : {CASE{0.5f, true}, CASE{1.0f, false}}) {
        SCOPED_TRACE(c.value);
        ANIMATED v(1);
        v.Track(0).visSpline = MakeSpline(0, Frames(0, 20), [&c](int) { return c.value; });
        // Differs from both spline values, so an overwrite by the folding would be seen.
        v.Track(0).visibility = 0.75f;
        v.tpl.FoldConstantTracks();
        ASSERT_EQ(v.Track(0).visSpline != nullptr, c.kept);
        if (c.kept) {
            EXPECT_EQ(v.Track(0).visSpline->GetKeyCount(), 1);
            float out = 0.0f;
            // Frame 7 lies away from any surviving key time that matters: a single key must answer
            // for every frame.
            v.Track(0).visSpline->Evaluate(7.0f, &out);
            EXPECT_EQ(out, 0.5f);
        }
        EXPECT_EQ(v.Track(0).visibility, 0.75f);   // the constant is not touched
    }

    // A spline without keys holds nothing: it goes, the constant stays.
    ANIMATED e(1);
    e.Track(0).rot = m3dQUAT{0.0f, 0.0f, 1.0f, 0.0f};
    // With no keys there is no value to fold, so copying one into the constant would destroy the
    // rotation set above.
    e.Track(0).rotSpline = m3dSplCreate(7, 0);
    e.tpl.FoldConstantTracks();
    EXPECT_EQ(e.Track(0).rotSpline, nullptr);
    EXPECT_EQ(e.Track(0).rot.y, 1.0f);
}

TEST(ObjTrackCompress, ObjectsOfConstantTracksGetALocalMatrix)
{
    // Objects 1-3 carry kinds that take no matrix; object 4 keeps a
    // moving spline; object 0 and 5 have constants only.
    ANIMATED a(6);
    a.Object(1)->flags |= m3dOBJ_NO_MATRIX;
    a.Object(2)->flags |= m3dOBJ_SKIN;
    a.Object(3)->flags |= m3dOBJ_PARENT_MATRIX;
    a.Track(4).posSpline = MakeSpline(2, Frames(0, 5), Wave);
    // Visibility does not move an object, so a spline here does not stop object 5 from getting its
    // matrix, whereas the position spline of object 4 does.
    a.Track(5).visSpline = MakeSpline(0, Frames(0, 5), Wave);
    a.tpl.FoldConstantTracks();
    const bool expected[] = {true, false, false, false, false, true};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.Object(i)->localMatrix != nullptr, expected[i]);
    }
}

TEST(ObjTrackCompress, NeedsResampleOverTheFrames)
{
    struct CASE {
        const char* what;
        std::vector<float> times;
        bool needs;
    };
    std::vector<float> skewed = Frames(0, 40);
    // Count and end times still fit; only one inner key is off, so checking the ends alone would
    // miss it.
    skewed[20] = 20.5f;
    // A spline may run past the range, as 0-50 does, but it must have a key on every whole frame
    // from 0 to 40: 0-39 lacks the last and 1-40 the first.
    const CASE cases[] = {
        {"frames 0-39", Frames(0, 39), true},
        {"uniform frames 0-40", Frames(0, 40), false},
        {"uniform frames 0-50", Frames(0, 50), false},
        {"frames 1-40", Frames(1, 40), true},
        {"one key", {0.0f}, true},
        {"a key off its frame", skewed, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m3dSPL* s = MakeSpline(0, c.times, Wave);
        EXPECT_EQ(m3dSPL::NeedsResample(s, 0.0f, 40.0f), c.needs);
        delete s;
    }
    // A channel without a spline has nothing to resample, so callers need no null check of their
    // own.
    EXPECT_FALSE(m3dSPL::NeedsResample(nullptr, 0.0f, 40.0f));
}

TEST(ObjTrackCompress, ResamplingCoversTheSequencesFromFrameZero)
{
    ANIMATED a(2, {{10.0f, 30.0f}, {20.0f, 40.0f}});
    a.Track(0).posSpline = MakeSpline(2, {10.0f, 20.0f, 40.0f}, Wave);
    m3dSPL* uniform = MakeSpline(0, Frames(0, 40), Wave);
    // The address is kept so that the test can tell an untouched spline from an equal replacement.
    a.Track(1).visSpline = uniform;
    // The answer is 1 for these two tracks, and 1 again below where nothing is resampled, so it is
    // not a count of the splines changed.
    EXPECT_EQ(a.tpl.ResampleTracks(), 1);
    const m3dSPL* pos = a.Track(0).posSpline;
    // The sequences span frames 10 to 40, but the keys start at 0: 41 keys, so that key i lies on
    // frame i.
    ASSERT_EQ(pos->GetKeyCount(), 41);
    EXPECT_EQ(pos->GetKeyTime(0), 0.0f);
    EXPECT_EQ(pos->GetKeyTime(40), 40.0f);
    EXPECT_TRUE(pos->HasUniformTimes());
    float v[3];
    // Frame 15 is halfway between the old keys at 10 and 20, whose values are 0 and 0.6, so 0.3 is
    // expected.
    pos->GetKeyValue(15, v);
    EXPECT_FLOAT_EQ(v[0], 0.5f * (Wave(0) + Wave(1)));
    EXPECT_EQ(a.Track(1).visSpline, uniform);   // already whole frames: kept

    // Without sequences nothing is resampled (frame 0 alone would lose
    // every key).
    ANIMATED none(1);
    none.Track(0).posSpline = MakeSpline(2, {0.0f, 2.5f, 7.0f}, Wave);
    EXPECT_EQ(none.tpl.ResampleTracks(), 1);
    EXPECT_EQ(none.Track(0).posSpline->GetKeyCount(), 3);
}

TEST(ObjTrackCompress, ReduceTrackKeysCountsTracks)
{
    ANIMATED a(3);
    // Integer division makes steps: keys 0-4 give 0, keys 5-9 give 1 and key 10 gives 2. Keys
    // inside a flat run add nothing and can go.
    a.Track(1).posSpline = MakeSpline(2, Frames(0, 10), [](int i) { return float(i / 5); });
    // The result counts all three tracks, including the two that have no spline.
    EXPECT_EQ(a.tpl.ReduceTrackKeys(0.5f), 3);
    EXPECT_LT(a.Track(1).posSpline->GetKeyCount(), 11);
}

psSECTION Script(const char* text)
{
    psSECTION s;
    s.Create();
    psPARSER parser;
    // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(parser.Parse(text, text + std::strlen(text), s));
    return s;
}

// A missing spline also counts as not packed, so a false result alone does not prove that the
// spline is still there.
bool Packed(const m3dSPL* s) { return s && (s->GetFlags() & m3dSPL::FLAG_PACKED); }

TEST(ObjTrackCompress, CompressionPacksByTheScript)
{
    // Every spline has a key on each frame of the 0-40 sequence, so resampling has no reason to
    // act and the packing decides the outcome.
    auto make = [](ANIMATED& a) {
        a.Track(0).posSpline = MakeSpline(2, Frames(0, 40), Wave);
        a.Track(0).rotSpline = MakeSpline(7, Frames(0, 40), Wave);
        a.Track(0).visSpline = MakeSpline(0, Frames(0, 40), Wave);
    };
    ANIMATED plain(1, {{0.0f, 40.0f}});
    make(plain);
    plain.tpl.CompressAnimation();
    EXPECT_TRUE(plain.tpl.flags & objTPL_ANIM_READY);
    EXPECT_TRUE(Packed(plain.Track(0).posSpline));
    EXPECT_TRUE(Packed(plain.Track(0).rotSpline));
    EXPECT_TRUE(Packed(plain.Track(0).visSpline));
    // Packed keys still give the animation.
    float v[3];
    plain.Track(0).posSpline->Evaluate(13.0f, v);
    // Packing loses some precision, hence the tolerance; the value expected here is 3 + 1.3 = 4.3.
    EXPECT_NEAR(v[0], Wave(13), 0.01f);

    // "flags" as an empty list: no chunks for that channel; an unknown word
    // is ignored.
    ANIMATED scripted(1, {{0.0f, 40.0f}});
    make(scripted);
    // Rotation is not mentioned and keeps its default packing. For visibility the ignored word
    // leaves no flag set, which has the same effect as the empty list.
    scripted.tpl.script = Script("spl_opt { translate { flags = [ ] }\n visibility { flags = \"WHATEVER\" } }\n");
    scripted.tpl.CompressAnimation();
    EXPECT_FALSE(Packed(scripted.Track(0).posSpline));
    // The spline is still there with all its keys, which the check above could not tell from a
    // lost one.
    EXPECT_EQ(scripted.Track(0).posSpline->GetKeyCount(), 41);
    EXPECT_TRUE(Packed(scripted.Track(0).rotSpline));
    EXPECT_FALSE(Packed(scripted.Track(0).visSpline));

    // Already packed: nothing happens, the flag stays clear.
    ANIMATED again(1, {{0.0f, 40.0f}});
    make(again);
    // Only the rotation is packed beforehand, yet that one spline makes the whole pass stand back:
    // the position stays unpacked as well.
    again.Track(0).rotSpline->PackSpline(m3dSPL_PACK_PARAMS(0x21, 0.00001f, 0.0001f, 0.005f));
    ASSERT_TRUE(Packed(again.Track(0).rotSpline));
    again.tpl.CompressAnimation();
    EXPECT_FALSE(again.tpl.flags & objTPL_ANIM_READY);
    EXPECT_FALSE(Packed(again.Track(0).posSpline));
}

TEST(ObjTrackCompress, ScriptChunkSizesStayWithinThePackersRange)
{
    ANIMATED a(1, {{0.0f, 40.0f}});
    a.Track(0).posSpline = MakeSpline(2, Frames(0, 40), Wave);
    // One bound is negative and the other huge; the sizes have to be brought into range before
    // packing, which must then still succeed.
    a.tpl.script = Script("spl_opt { translate { chunkSize = -5 2000000000 } }\n");
    a.tpl.CompressAnimation();
    EXPECT_TRUE(Packed(a.Track(0).posSpline));
    EXPECT_TRUE(a.tpl.flags & objTPL_ANIM_READY);
}

TEST(ObjTrackCompress, PackDefaults)
{
    m3dSPL_PACK_PARAMS p(0x33, 1.0f, 1.0f, 1.0f);
    // The constructor does not take this field, so it is changed by hand to show that SetDefaults
    // resets it too.
    p.chunkSizeMin = 11;
    p.SetDefaults();
    // The flags are cleared along with the rest, so a caller has to set its flags after
    // SetDefaults and not before.
    EXPECT_EQ(p.flags, 0u);
    EXPECT_EQ(p.chunkSizeMin, 4);
    EXPECT_EQ(p.chunkSizeMax, 64);
    EXPECT_FLOAT_EQ(p.errConst, 0.004f);
    EXPECT_FLOAT_EQ(p.errPack, 0.003f);
    EXPECT_FLOAT_EQ(p.errHalfrate, 0.005f);
}

}   // namespace
