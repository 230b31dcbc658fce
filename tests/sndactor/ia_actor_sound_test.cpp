// The actors' sounds over a recording sound system: volumes in decibels,
// unknown ids, the group rules, prefixes, voice lines with subtitles, the
// front end's pauses, and the co-op messages with their record.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_base.h"
#include "engine/ds/ds_event.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/sndactor/gs_music_sys.h"
#include "engine/sndactor/gs_sound_mgr.h"
#include "engine/sndactor/snd_actor_sync.h"
#include "engine/sound/snd_actor_msg.h"
#include "engine/sound/snd_sound_list.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// A sound that tells its listeners of its start and its stop.
struct HEARD_SOUND final : snd::BUFFER {
    explicit HEARD_SOUND(dsSTRID id, const snd::PLAY_PARAMS& params) : params(params) { m_id = id; }
    void Play() override
    {
        m_flags |= snd::BUFFER_PLAYING;
        Notify(0);
    }
    void Stop(bool) override
    {
        if (!(m_flags & snd::BUFFER_PLAYING))
            return;
        m_flags = (m_flags & ~snd::BUFFER_PLAYING) | snd::BUFFER_FINISHED;
        Notify(1);
    }
    void Pause(bool pause) override { paused = pause; }
    void SetVolume(float v) override { volume = v; }
    void Notify(int32_t kind)
    {
        snd::NOTIFICATION notice;
        notice.kind = kind;
        notice.sound = this;
        for (int32_t i = 0; i < params.listenerCount; ++i)
            params.listeners[i].callback(&notice, params.listeners[i].user);
    }
    snd::PLAY_PARAMS params;
    float volume = 1.0f;
    bool paused = false;
};

// Knows every id but "unknown"; ids beginning "loop" loop.
struct HEARING_SYSTEM final : snd::SYSTEM {
    bool GetInfo(dsSTRID id, snd::SOUND_INFO* info, dsVECTOR<dsSTRING>*) override
    {
        if (id == dsSTRID("unknown"))
            return false;
        info->id = id;
        info->length = std::string(id.GetStr()).rfind("loop", 0) == 0 ? -1 : 1500;
        return true;
    }
    snd::BUFFER* GetBuffer(dsSTRID id, const snd::PLAY_PARAMS* params) override
    {
        if (id == dsSTRID("unknown"))
            return nullptr;
        sounds.push_back(std::make_unique<HEARD_SOUND>(id, *params));
        sounds.back()->AddBufferRef();
        return sounds.back().get();
    }
    HEARD_SOUND* Last() { return sounds.empty() ? nullptr : sounds.back().get(); }
    int Playing(const char* id) const
    {
        int n = 0;
        for (const auto& s : sounds)
            n += s->GetId() == dsSTRID(id) && s->TestFlags(snd::BUFFER_PLAYING);
        return n;
    }
    std::vector<std::unique_ptr<HEARD_SOUND>> sounds;
};

std::vector<std::string> gSubsShown, gSubsHidden;
void Show(dsSTRID id) { gSubsShown.emplace_back(id.GetStr()); }
void Hide(dsSTRID id) { gSubsHidden.emplace_back(id.GetStr()); }

std::vector<int32_t> gSoundNotices;
void Notice(const snd::NOTIFICATION* n, void*) { gSoundNotices.push_back(n->kind); }

constexpr const char* kSounds = "sounds = {\n"
                                "  sounds_list = { fx_door = {}; vo_line1 = {}; vo_intro_a = {}; vo_intro_b = {};"
                                " vo_other = {}; shot = {}; loop_hum = {}; keep = { isNoDestroy = 1 }; alarm = {};"
                                " reply = {} }\n"
                                "  sound_groups = {\n"
                                "    guns = { maxNumPlayed = 1; sndList = [\"shot\"] }\n"
                                "    talk = { sndList = [\"vo_*\"]; addNext = [\"talk\"] }\n"
                                "    alarms = { sndList = [\"alarm\"]; skip = [\"replies\"] }\n"
                                "    replies = { sndList = [\"reply\"] }\n"
                                "  }\n"
                                "}\n";

// A property that completes its owner's play requests: half the volume and
// a listener of its own, and it notes each id it was asked about.
class SOUND_FILLER : public propBASE {
public:
    void CollectSoundCallbacks(dsSTRID soundId, propSOUND_CALLBACKS* callbacks) override
    {
        asked.emplace_back(soundId.GetStr());
        callbacks->params->volume *= 0.5f;
        callbacks->Add(&Heard, nullptr);
    }
    static void Heard(const snd::NOTIFICATION* n, void*) { heard.push_back(n->kind); }
    static inline std::vector<std::string> asked;
    static inline std::vector<int32_t> heard;
};

class ActorSound : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        ASSERT_TRUE(dsEVENT_MGR::Create());
        snd::SetSystem(&m_system);
        m_front = new gsSOUND_MGR;
        sndSUBTITLE_HOOKS hooks;
        hooks.show = &Show;
        hooks.hide = &Hide;
        sndSetSubtitleHooks(hooks);
        gSubsShown.clear();
        gSubsHidden.clear();
        gSoundNotices.clear();
        Derive("speaker", "iactor", kSounds);
        m_actor = Start("speaker", "bob");
        ASSERT_NE(m_actor, nullptr);
        StartLevel();
        RunFrame();
    }
    void TearDown() override
    {
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().ClearQueues();
        iaMANAGER::Get().NextFrame();
        delete m_front;
        sndSetSubtitleHooks(sndSUBTITLE_HOOKS());
        snd::SetSystem(nullptr);
        dsEVENT_MGR::Destroy();
        IaActorTest::TearDown();
    }
    static void SetVar(const char* name, bool on)
    {
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText(name, false), dsDATA::FromBool(on));
    }
    sndPLAY_PARAMS Play(const char* id)
    {
        sndPLAY_PARAMS params;
        m_actor->PlaySoundEx(dsSTRID(id), &params, "", false);
        return params;
    }

    HEARING_SYSTEM m_system;
    gsSOUND_MGR* m_front = nullptr;
    iaIACTOR* m_actor = nullptr;
};

}   // namespace

TEST_F(ActorSound, DecibelsBecomeLinearVolumesAndUnknownIdsGiveStatusThree)
{
    const struct {
        float db;
        float linear;
    } cases[] = {{0.0f, 1.0f}, {-6.0f, 0.501f}, {-20.0f, 0.1f}};
    for (const auto& c : cases) {
        m_actor->PlaySound("fx_door", "", c.db);
        ASSERT_NE(m_system.Last(), nullptr);
        EXPECT_NEAR(m_system.Last()->volume, c.linear, 0.001f) << c.db;
    }
    m_actor->PlaySoundVolume("fx_door", -6.0f);
    EXPECT_NEAR(m_system.Last()->volume, 0.501f, 0.001f);

    const size_t made = m_system.sounds.size();
    sndPLAY_PARAMS params;
    params.AddListener(&Notice, nullptr);
    EXPECT_EQ(m_actor->PlaySoundEx(dsSTRID("unknown"), &params, "", false), nullptr);
    EXPECT_EQ(params.status, sndPLAY_PARAMS::NO_DESC);
    EXPECT_EQ(gSoundNotices, std::vector<int32_t>{2});
    EXPECT_EQ(m_system.sounds.size(), made);

    // A blocked actor plays nothing: status 1.
    m_actor->SetFlags(iaFLAG_SOUND_BLOCK);
    EXPECT_EQ(Play("fx_door").status, sndPLAY_PARAMS::REFUSED);
    m_actor->ClearFlags(iaFLAG_SOUND_BLOCK);
}

TEST_F(ActorSound, GroupRulesLimitReplaceSkipAndQueue)
{
    // guns: one at a time, the older one stopped.
    EXPECT_EQ(Play("shot").status, sndPLAY_PARAMS::STARTED);
    EXPECT_EQ(Play("shot").status, sndPLAY_PARAMS::STARTED);
    EXPECT_EQ(m_system.Playing("shot"), 1);
    // alarms skip replies while an alarm plays.
    EXPECT_EQ(Play("alarm").status, sndPLAY_PARAMS::STARTED);
    EXPECT_EQ(Play("reply").status, sndPLAY_PARAMS::REFUSED);
    // The same looping sound does not start twice.
    EXPECT_EQ(Play("loop_hum").status, sndPLAY_PARAMS::STARTED);
    EXPECT_EQ(Play("loop_hum").status, sndPLAY_PARAMS::REFUSED);
    // talk queues talk: the second line starts when the first ended.
    EXPECT_EQ(Play("vo_line1").status, sndPLAY_PARAMS::STARTED);
    EXPECT_EQ(Play("vo_other").status, sndPLAY_PARAMS::QUEUED);
    EXPECT_EQ(m_system.Playing("vo_other"), 0);
    sndSOUND_LIST& list = m_actor->GetSoundList();
    for (sndSOUND_ENTRY* e = list.GetHead(); e; e = e->nextEntry)
        if (e->desc->GetId() == dsSTRID("vo_line1"))
            e->sound->Stop(true);
    list.Update(m_actor, nullptr, 0.016f);
    EXPECT_EQ(m_system.Playing("vo_other"), 1);
}

TEST_F(ActorSound, APrefixStopsEveryIdThatBeginsWithIt)
{
    // Played without the set's groups, so that both play.
    sndPLAY_PARAMS a, b, c;
    sndSOUND_DESC* da = m_actor->FindSoundDesc(dsSTRID("vo_intro_a"));
    sndSOUND_DESC* db = m_actor->FindSoundDesc(dsSTRID("vo_intro_b"));
    sndSOUND_DESC* dc = m_actor->FindSoundDesc(dsSTRID("fx_door"));
    sndSOUND_LIST& list = m_actor->GetSoundList();
    ASSERT_NE(list.PlayDesc(m_actor, nullptr, da, &a, dsSTRID(), nullptr), nullptr);
    ASSERT_NE(list.PlayDesc(m_actor, nullptr, db, &b, dsSTRID(), nullptr), nullptr);
    ASSERT_NE(list.PlayDesc(m_actor, nullptr, dc, &c, dsSTRID(), nullptr), nullptr);
    da->Release();
    db->Release();
    dc->Release();
    m_actor->StopSound(dsSTRID("vo_intro_*"));
    EXPECT_EQ(m_system.Playing("vo_intro_a"), 0);
    EXPECT_EQ(m_system.Playing("vo_intro_b"), 0);
    EXPECT_EQ(m_system.Playing("fx_door"), 1);
    list.Update(m_actor, nullptr, 0.016f);
    EXPECT_EQ(list.Count(), 1);
    // Stopping what does not play does nothing.
    m_actor->StopSound(dsSTRID("shot"));
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(ActorSound, VoiceLinesShowTheirSubtitleWhileTheyPlay)
{
    m_actor->ShowMsg("vo_line1", 0.0f, "", false, true);
    EXPECT_EQ(gSubsShown, std::vector<std::string>{"vo_line1"});
    EXPECT_TRUE(gSubsHidden.empty());
    m_actor->MuteSound("vo_line1", "");
    EXPECT_EQ(gSubsHidden, std::vector<std::string>{"vo_line1"});
    m_actor->ShowMsg("fx_door", 0.0f, "", false, true);
    EXPECT_EQ(m_system.Playing("fx_door"), 1);
    m_actor->ShowMsg("vo_other", 0.0f, "", false, false);
    EXPECT_EQ(gSubsShown.size(), 1u);
}

TEST_F(ActorSound, TheFrontEndPausesEveryActorsSounds)
{
    Play("fx_door");
    Play("keep");
    HEARD_SOUND* door = m_system.sounds[0].get();
    HEARD_SOUND* keep = m_system.sounds[1].get();
    m_front->PauseAll(false, false);
    EXPECT_TRUE(door->paused);
    EXPECT_TRUE(keep->paused);
    EXPECT_TRUE(sndIsPaused());
    m_front->ResumeAll();
    EXPECT_FALSE(door->paused);
    EXPECT_FALSE(sndIsPaused());
    // A stopping pause drops the sounds that must play to their end, and
    // then only looping sounds start.
    m_front->PauseAll(true, false);
    EXPECT_EQ(m_actor->GetSoundList().Count(), 1);
    EXPECT_FALSE(keep->TestFlags(snd::BUFFER_PLAYING));
    EXPECT_EQ(Play("fx_door").status, sndPLAY_PARAMS::REFUSED);
    EXPECT_EQ(Play("loop_hum").status, sndPLAY_PARAMS::STARTED);
    // The music actor's sounds start all the same.
    gsMUSIC_SYS* music = gsCreateMusicSystem();
    ASSERT_NE(music, nullptr);
    m_front->SetMusic(music);
    iaIACTOR* musicActor = music;
    sndSOUND_DESC* sting = m_actor->FindSoundDesc(dsSTRID("fx_door"));
    sndPLAY_PARAMS stingParams;
    EXPECT_NE(musicActor->GetSoundList().PlayDesc(musicActor, nullptr, sting, &stingParams, dsSTRID(), nullptr),
              nullptr);
    EXPECT_EQ(stingParams.status, sndPLAY_PARAMS::STARTED);
    sting->Release();
    iaIACTOR::ClearSounds(musicActor);
    m_front->ResumeAll();
    // Removing an actor hands a sound that must play to its end over.
    Play("keep");
    iaIACTOR::ClearSounds(m_actor);
    EXPECT_EQ(m_front->GetOwnSoundCount(), 1);
}

TEST_F(ActorSound, PriorityRangesNeedTwoKnownNames)
{
    m_actor->SetSoundPriorityRange(dsSTRID("low"), dsSTRID("loud"));
    EXPECT_EQ(m_actor->GetSoundList().GetPriority(0), -1);
    m_actor->SetSoundPriorityRange(dsSTRID("low"), dsSTRID("high"));
    EXPECT_EQ(m_actor->GetSoundList().GetPriority(0), 0);
    EXPECT_EQ(m_actor->GetSoundList().GetPriority(1), 2);
    m_actor->OnFrameTime(16);
    EXPECT_EQ(m_actor->GetSoundList().GetPriority(0), -1);
}

// ---- co-op

TEST_F(ActorSound, OnTheCoopHostPlaysGoThroughTheMessagesAndPlayOnReceipt)
{
    mpMACHINE machine;
    mpMACHINE_SCOPE scope(machine);
    iaIACTOR_SYNC::Instance();
    mpENTITY_MAP::Get().SetLocalClientId(0);
    mpENTITY_MAP::Get().SetJoinedClientMask(1);
    mpDISPATCHER::Instance().RegisterAllInterfaces();
    ASSERT_GE(iaIACTOR_SYNC::Register(), 0);

    SetVar("IsCoop", true);
    SetVar("IsHost", true);
    ASSERT_TRUE(iaSoundNeedsSync());
    // Delivered locally without a session, at the message's volume.
    m_actor->PlaySound("fx_door", "", -10.0f);
    ASSERT_EQ(m_system.sounds.size(), 1u);
    EXPECT_NEAR(m_system.Last()->volume, 0.316f, 0.001f);
    m_actor->ShowMsg("vo_line1", 0.0f, "", false, true);
    EXPECT_EQ(gSubsShown, std::vector<std::string>{"vo_line1"});
    m_actor->MuteSound("vo_*", "");
    EXPECT_EQ(m_system.Playing("vo_line1"), 0);
    EXPECT_EQ(m_system.Playing("fx_door"), 1);

    // Split screen plays at once.
    SetVar("IsSplitScreen", true);
    EXPECT_FALSE(iaSoundNeedsSync());
    m_actor->PlaySound("shot", "", 0.0f);
    EXPECT_EQ(m_system.Playing("shot"), 1);
    SetVar("IsSplitScreen", false);
    // Another sync context than "host" plays at once too.
    dsDATA context;
    context.AssignStrId(dsSTRID("sync"));
    dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("SyncContext", false), context);
    EXPECT_FALSE(iaSoundNeedsSync());
}

TEST_F(ActorSound, RecordsNameTheirActorByIdOrByName)
{
    MP_SHOW_MSG_REC byId;
    byId.uid = 5;
    byId.entName = dsSTRING("ignored");
    byId.str = dsSTRING("fx_door");
    byId.volume = -10.0f;
    MP_SHOW_MSG_REC byName;
    byName.entName = dsSTRING("bob");
    byName.str = dsSTRING("vo_line1");
    byName.showSubs = true;
    for (const MP_SHOW_MSG_REC* record : {&byId, &byName}) {
        ds::BIT_STREAM stream(512);
        record->Write(stream);
        ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
        bool flag = false;
        ASSERT_TRUE(mp::PACKER_REGISTRY::UnpackBool(reader, flag));
        EXPECT_EQ(flag, record->uid != -1);
        ds::BIT_STREAM again(stream.GetData(), stream.GetByteSize());
        MP_SHOW_MSG_REC back;
        ASSERT_TRUE(back.Read(again));
        EXPECT_EQ(back.uid, record->uid);
        EXPECT_EQ(back.entName, record->uid == -1 ? record->entName : dsSTRING());
        EXPECT_EQ(back.str, record->str);
        EXPECT_EQ(back.volume, record->volume);
        EXPECT_EQ(back.showSubs, record->showSubs);
        // Cut anywhere, it does not read.
        for (uint32_t bytes = 0; bytes + 1 < stream.GetByteSize(); ++bytes) {
            ds::BIT_STREAM cut(stream.GetData(), bytes);
            MP_SHOW_MSG_REC partial;
            EXPECT_FALSE(partial.Read(cut)) << bytes;
        }
    }
    // Two actors of one name: the first in the manager's order.
    iaIACTOR* twin = Start("speaker", "bob");
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(MP_SHOW_MSG_REC::FindActor(byName), m_actor);
    EXPECT_EQ(MP_SHOW_MSG_REC::FindActor(byId), nullptr);
    EXPECT_EQ(MP_SHOW_MSG_REC::FromActor(m_actor).uid, -1);
    EXPECT_EQ(MP_SHOW_MSG_REC::FromActor(m_actor).entName, dsSTRING("bob"));
    // A record whose actor is unknown plays nothing.
    iaIACTOR_SYNC::Receive(iaIACTOR_SYNC::MP_PLAY_SOUND, byId);
    EXPECT_TRUE(m_system.sounds.empty());
    iaIACTOR_SYNC::Receive(iaIACTOR_SYNC::MP_PLAY_SOUND, byName);
    ASSERT_EQ(m_system.sounds.size(), 1u);
}

// "By property" requests are completed by the owner's properties before the
// play; the plain operations leave the properties out.
TEST_F(ActorSound, ThePropertiesCompleteARequestMadeByProperty)
{
    static dsCLASS_MASK fillerMask;
    RegisterKindClass<propDESC, SOUND_FILLER>("t_sound_filler", "prop_base", propGetBrand(), fillerMask,
                                              &propDESC::s_classMask);
    Derive("filled_speaker", "iactor", std::string(kSounds) + "properties {\n f { type = \"t_sound_filler\" }\n}\n");
    iaIACTOR* speaker = Start("filled_speaker", "ann");
    ASSERT_NE(speaker, nullptr);
    SOUND_FILLER::asked.clear();
    SOUND_FILLER::heard.clear();

    speaker->PlaySoundByProp("fx_door");
    ASSERT_NE(m_system.Last(), nullptr);
    EXPECT_NEAR(m_system.Last()->volume, 0.5f, 1e-6f);
    EXPECT_EQ(SOUND_FILLER::asked, std::vector<std::string>{"fx_door"});
    EXPECT_EQ(SOUND_FILLER::heard, std::vector<int32_t>{0});

    // A voice line by property keeps both listeners: the property's and the
    // subtitle's.
    speaker->ShowMsg("vo_line1", 0.0f, "", true, true);
    EXPECT_EQ(gSubsShown, std::vector<std::string>{"vo_line1"});
    EXPECT_EQ(SOUND_FILLER::heard, (std::vector<int32_t>{0, 0}));

    // An unknown id still asks the properties, whose listener hears the
    // kind-2 notice.
    speaker->PlaySoundByProp("unknown");
    EXPECT_EQ(SOUND_FILLER::heard.back(), 2);

    SOUND_FILLER::asked.clear();
    speaker->PlaySound("shot", "", 0.0f);
    EXPECT_NEAR(m_system.Last()->volume, 1.0f, 1e-6f);
    EXPECT_TRUE(SOUND_FILLER::asked.empty());
    iaIACTOR::ClearSounds(speaker);
}

// ---- saved state

namespace {

// The actor's saved state followed by a marker word, as written bytes.
std::vector<uint8_t> SavedWithMarker(iaIACTOR* actor, int32_t marker)
{
    fioFILE_MEM file;
    EXPECT_TRUE(file.OpenWrite(4096, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS));
    actor->SaveState(&file);
    file.WriteSwapped(&marker, 4, 4);
    const int32_t size = file.GetSize();
    file.Close();
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + size);
}

// Loads the bytes into the actor; the word after its state (or -1).
int32_t LoadAndReadMarker(iaIACTOR* actor, std::vector<uint8_t> bytes)
{
    fioFILE_MEM file;
    if (!file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ))
        return -1;
    actor->LoadState(&file);
    int32_t marker = -1;
    if (file.HasError() || file.Read(&marker, 4, 4) != 4)
        marker = -1;
    file.Close();
    return marker;
}

void PutWord(std::vector<uint8_t>& bytes, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(word >> (8 * i)));
}

}   // namespace

// The state of a sounding actor carries its sounds in a chunk of their own;
// loading it reads the chunk whole and restarts nothing, and a silent actor
// writes no chunk.
TEST_F(ActorSound, TheSavedSoundChunkIsReadWholeAndRestartsNothing)
{
    const std::vector<uint8_t> silent = SavedWithMarker(m_actor, 77);
    EXPECT_EQ(silent.size(), 4u);

    Play("loop_hum");
    Play("fx_door");
    const std::vector<uint8_t> sounding = SavedWithMarker(m_actor, 77);
    ASSERT_GT(sounding.size(), 6u);
    EXPECT_EQ(sounding[0] | sounding[1] << 8, iaCHUNK_SOUNDS);
    // count 1, "loop_hum"; count 1, "fx_door" with its position.
    EXPECT_EQ(sounding.size(), 6u + 4 + 4 + 8 + 4 + 4 + 7 + 4 + 4);

    iaIACTOR::ClearSounds(m_actor);
    const size_t made = m_system.sounds.size();
    EXPECT_EQ(LoadAndReadMarker(m_actor, sounding), 77);
    EXPECT_EQ(m_system.sounds.size(), made);
    EXPECT_EQ(m_actor->GetSoundList().Count(), 0);
    EXPECT_EQ(LoadAndReadMarker(m_actor, silent), 77);
}

// Damaged sound chunks: the read stops inside the chunk and goes on after
// it, whatever the counts and lengths say.
TEST_F(ActorSound, ADamagedSoundChunkEndsAtItsOwnEnd)
{
    struct CASE {
        const char* what;
        std::vector<uint32_t> words;   // the payload after the header
    };
    const CASE cases[] = {
        {"a count far past the payload", {0xFFFFFFFFu}},
        {"a string length past the chunk", {1, 0x7FFFFFFF}},
        {"a negative string length", {1, 0x80000000u}},
        {"the second list cut short", {0, 3, 4}},
        {"an empty payload", {}},
    };
    for (const CASE& c : cases) {
        std::vector<uint8_t> bytes = {uint8_t(iaCHUNK_SOUNDS & 0xFF), uint8_t(iaCHUNK_SOUNDS >> 8)};
        PutWord(bytes, uint32_t(6 + 4 * c.words.size()));
        for (uint32_t w : c.words)
            PutWord(bytes, w);
        PutWord(bytes, 77);
        EXPECT_EQ(LoadAndReadMarker(m_actor, bytes), 77) << c.what;
        EXPECT_EQ(m_actor->GetSoundList().Count(), 0) << c.what;
    }
    // A chunk whose end lies past the file ends the state there.
    std::vector<uint8_t> past = {uint8_t(iaCHUNK_SOUNDS & 0xFF), uint8_t(iaCHUNK_SOUNDS >> 8)};
    PutWord(past, 1000);
    PutWord(past, 0);
    EXPECT_EQ(LoadAndReadMarker(m_actor, past), -1);
    // Another chunk is left for the caller.
    std::vector<uint8_t> other = {240, 0};
    PutWord(other, 6);
    EXPECT_EQ(LoadAndReadMarker(m_actor, other), 240 | 6 << 16);
}
