// The particle simulation of an emitter record: emission counts, ageing,
// compaction, distance fading, children, the linked emitter, surface
// emission, plane and world collisions.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/col/cdt_result.h"
#include "engine/fx/part_cdt.h"
#include "engine/fx/part_desc.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/os/os_heap.h"

namespace {

// Drives emitter records by hand, frame by frame, and compares their counts, ages, positions and
// colours with figures worked out in advance or with a plain reference step. The base fixture
// builds records on a fixed seed, so random outcomes repeat, and its particles are either placed
// by hand or born through Emit. UpdateParticles ages and moves them, Compact trims the ring, and
// Update runs a whole frame with emission. The collision fixtures mostly call Collide directly; a
// world query asked in one frame is answered in the next through slots shared by the records, so
// the begin, queue, prepare and read steps must keep their order.
constexpr float kDt = 0.016f;

// Holds one reference to each record while the emitter table holds its own, so a record stays
// valid for the test whatever the table does. TearDown drops the test's references first and then
// empties the table.
class PartUpdate : public ::testing::Test {
protected:
    // The emitter table is global to the process, so records left in it would otherwise carry over
    // into the next test.
    void SetUp() override { sfxReleaseAllEmitters(); }
    void TearDown() override
    {
        for (partEMITTER* record : m_records)
            record->Release();
        sfxReleaseAllEmitters();
    }
    // A record of a description of its own (the test holds both), on a
    // fixed seed, with life 1 and no spreads.
    partEMITTER* Record()
    {
        // The record keeps a plain pointer to its description, so this reference is what the test
        // relies on to keep it alive. The member is destroyed after TearDown, when the records
        // have already been released.
        m_descs.push_back(dsREF_PTR<DParticles>(new DParticles()));
        DParticles* desc = m_descs.back().Get();
        desc->timeLife = partVALUE(1.0f, 0.0f);
        desc->size = partVALUE(0.1f, 0.0f);
        // Finish runs after the fields are written. Tests that change the frame animation fields
        // afterwards call it again before they step the record.
        desc->Finish();
        m_records.push_back(new partEMITTER());
        partEMITTER* record = m_records.back();
        record->desc = desc;
        // Equal seeds give equal draws: two records set up alike emit alike, and a tolerance that
        // holds once holds on each run.
        record->random.state = 1234;
        return record;
    }
    // The record sees its description as const, but Record() created the object as non-const, so
    // writing through this cast is well defined.
    DParticles& Desc(partEMITTER* record) { return *const_cast<DParticles*>(record->desc); }
    // A live particle appended at `at` moving at `v`.
    partPARTICLE& Particle(partEMITTER* record, const m3dV& at, const m3dV& v)
    {
        // The returned reference points into the ring's storage. A later push may grow that
        // storage and leave the reference dangling, so use it before adding more particles or
        // fetch the particle again with At.
        partPARTICLE* p = record->particles.Push();
        p->position = at;
        p->velocity = v;
        // Age is a fraction of life, and a particle is alive up to and including age 1. With an
        // inverse life of 1, age equals the seconds lived at time factor 1.
        p->inverseLife = 1.0f;
        return *p;
    }

    std::vector<dsREF_PTR<DParticles>> m_descs;
    std::vector<partEMITTER*> m_records;
};

// A rate of 10 over 0.016 s is 0.16 particles a frame, or one every 6.25 frames: gaps of 6 with a
// 7 now and then, and 16 births in 100 frames. The fraction left over has to carry from call to
// call, or no frame would ever reach a whole particle.
TEST_F(PartUpdate, DeterministicIntensityTenEmitsOneParticleEverySixOrSevenFrames)
{
    std::vector<int> patterns[2];
    // Two separate records on the same seed must give the same frames, which shows that nothing
    // outside the record affects the count.
    for (std::vector<int>& frames : patterns) {
        partEMITTER* record = Record();
        Desc(record).flags |= partDESC_DETERM_INTENSITY;
        record->rate = 10.0f;
        for (int frame = 0; frame < 100; ++frame) {
            const int32_t n = record->CountToEmit(kDt);
            ASSERT_LE(n, 1);
            if (n == 1)
                frames.push_back(frame);
        }
    }
    ASSERT_EQ(patterns[0].size(), 16u);
    EXPECT_EQ(patterns[0], patterns[1]);
    for (size_t i = 1; i < patterns[0].size(); ++i) {
        const int gap = patterns[0][i] - patterns[0][i - 1];
        EXPECT_TRUE(gap == 6 || gap == 7) << "gap " << gap << " at " << i;
    }
}

TEST_F(PartUpdate, RandomIntensityKeepsTheMean)
{
    partEMITTER* record = Record();
    record->rate = 10.0f;
    int emitted = 0;
    std::vector<int> perFrame;
    for (int frame = 0; frame < 10000; ++frame) {
        perFrame.push_back(record->CountToEmit(kDt));
        emitted += perFrame.back();
    }
    // The mean is 0.16 x 10000 = 1600. For a Poisson count of that mean the standard deviation is
    // 40, so the tolerance is three of them.
    EXPECT_NEAR(emitted, 1600, 120);
    // Not the fixed pattern: some gaps are neither 6 nor 7 frames.
    int last = -1;
    bool otherGap = false;
    for (int frame = 0; frame < int(perFrame.size()); ++frame)
        if (perFrame[size_t(frame)] > 0) {
            // The first emission has no earlier one to measure from, so the gap is tested only
            // once last holds a frame number.
            otherGap |= last >= 0 && frame - last != 6 && frame - last != 7;
            last = frame;
        }
    EXPECT_TRUE(otherGap);
}

TEST_F(PartUpdate, AnIntensityCurveAveragesItsEndsAndTheKeysBetween)
{
    partEMITTER* record = Record();
    Desc(record).flags |= partDESC_DETERM_INTENSITY;
    record->rateCurve = std::make_unique<m3dSPL_LINEAR1D>();
    // Four keys as pairs of time and value: the rate climbs from 0 to 100 at time 1, falls back to
    // 0 at time 2 and stays there.
    const float keys[] = {0.0f, 0.0f, 1.0f, 100.0f, 2.0f, 0.0f, 3.0f, 0.0f};
    record->rateCurve->SetKeysRaw(4, keys);
    // The emitter time marks the end of the step, so a step of 2 covers times 0.5 to 2.5. The rate
    // is the plain mean of the samples, (50 + 100 + 0 + 0) / 4, and not the area under the curve,
    // which would give 87.5 particles instead of 75.
    record->emitterTime = 2.5f;
    // Ends 50 and 0, keys 100 and 0: 37.5 a second over 2 seconds.
    EXPECT_EQ(record->CountToEmit(2.0f), 75);
}

TEST_F(PartUpdate, MaxParticlesKeepsTheNewestAndTrimsTheDeadAtTheOldestEnd)
{
    partEMITTER* record = Record();
    // Index 0 is the oldest particle. Eight are pushed against a limit of 5, so Compact drops the
    // three at the front and x runs from 3 to 7.
    Desc(record).maxParticles = 5;
    for (int i = 0; i < 8; ++i)
        Particle(record, m3dV{float(i), 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 0.0f});
    record->Compact();
    ASSERT_EQ(record->particles.count, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(record->particles.At(i).position.x, float(i + 3));

    // A dead particle behind a live one stays until it reaches the end.
    record->particles.At(1).age = partAGE_KILLED;
    record->Compact();
    EXPECT_EQ(record->particles.count, 5);
    // Once the oldest dies too, the trim removes it and goes on through the killed one waiting
    // behind it: 5 - 2 = 3. It stops at the first live particle.
    record->particles.At(0).age = 1.5f;
    record->Compact();
    EXPECT_EQ(record->particles.count, 3);
    for (int i = 0; i < 3; ++i)
        record->particles.At(i).age = 2.0f;
    record->Compact();
    EXPECT_EQ(record->particles.count, 0);
    // Emptying the ring also puts its head back to the start of the storage.
    EXPECT_EQ(record->particles.head, 0);
}

TEST_F(PartUpdate, TheRingGrowsByHalfAndKeepsBirthOrderAcrossTheWrap)
{
    partEMITTER* record = Record();
    partPARTICLE_RING& ring = record->particles;
    for (int i = 0; i < 8; ++i)
        Particle(record, m3dV{float(i), 0.0f, 0.0f}, m3dV{});
    // With the three oldest gone the head sits at slot 3. The next three pushes wrap into the
    // freed slots, and the fourth finds the ring full and makes it grow while its contents are
    // wrapped.
    for (int i = 0; i < 3; ++i)
        ring.At(i).age = 2.0f;
    record->Compact();
    for (int i = 8; i < 12; ++i)
        Particle(record, m3dV{float(i), 0.0f, 0.0f}, m3dV{});
    // Storage goes from 8 to 12 slots. A growth that copied the slots as they lie, without
    // unrolling the wrap, would break the birth order checked below.
    EXPECT_EQ(ring.items.size(), 12u);
    ASSERT_EQ(ring.count, 9);
    for (int i = 0; i < ring.count; ++i)
        EXPECT_EQ(ring.At(i).position.x, float(i + 3));
}

TEST_F(PartUpdate, TheTimeFactorSlowsMotionAndAgesSlowParticlesByHalfAsMuchAgain)
{
    struct CASE {
        float timeFactor;
        float ageing;   // of the frame time
        float motion;
    };
    // Ageing is 1.5 times the motion for factors under 0.5, so 0.4 ages at 0.6. Over 0.1 s at an
    // inverse life of 0.5 the age gains 0.03, while a speed of 10 moves the particle 0.4 instead
    // of 1.
    const CASE cases[] = {{1.0f, 1.0f, 1.0f}, {0.4f, 0.6f, 0.4f}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.timeFactor);
        partEMITTER* record = Record();
        DParticles& desc = Desc(record);
        desc.speedFrame = 1.0f;
        // Far above the fraction of a frame played here, so the animation neither wraps nor kills
        // the particle.
        desc.nFrameMax = 100;
        desc.Finish();
        partPARTICLE& p = Particle(record, m3dV{0.0f, 0.0f, 0.0f}, m3dV{10.0f, 0.0f, 0.0f});
        p.inverseLife = 0.5f;
        p.rotationSpeed = 2.0f;
        p.timeFactor = c.timeFactor;
        record->UpdateParticles(0.1f);
        EXPECT_NEAR(p.age, 0.5f * 0.1f * c.ageing, 1e-6f);
        EXPECT_NEAR(p.angle, 2.0f * 0.1f * c.ageing, 1e-6f);
        EXPECT_NEAR(p.frame, 0.1f * c.ageing, 1e-6f);
        EXPECT_NEAR(p.position.x, 10.0f * 0.1f * c.motion, 1e-5f);
    }
}

// The particle step written out plainly, one particle at a time in birth
// order with every option tested per particle: what the record's loop
// must match under every mix of the description's options.
void PartReferenceStep(std::vector<partPARTICLE>& particles, const DParticles& d, const m3dV& f, float k, float dt)
{
    for (partPARTICLE& p : particles) {
        // The motion time is fixed from the age before this step. A particle that passes age 1
        // during the frame still makes its full last move, and one already dead gets a zero step.
        const float e = p.age <= 1.0f ? p.timeFactor * dt : 0.0f;
        // The ageing time jumps at the threshold: a factor of 0.5 ages at 0.5, while 0.49 ages at
        // 0.735. Rotation, its friction and the animation run on this time; velocity and position
        // run on e.
        const float g = p.timeFactor >= 0.5f ? e : 1.5f * e;
        p.age += p.inverseLife * g;
        // Cleared before the stuck test, so stuck particles lose their old query number as well.
        p.queryIndex = 0;
        // A stuck particle goes on ageing and so still dies, but it no longer turns, animates or
        // moves.
        if (p.flags & partPARTICLE_STUCK)
            continue;
        if (d.frictionRot != 0.0f) {
            const float slow = d.frictionRot * g;
            // Friction pulls the spin towards zero from either side and clamps there, so a slow
            // spin stops instead of reversing. At friction 3 and g 0.016, a speed of 5 drops to
            // 4.952 and one of 0.03 becomes 0.
            p.rotationSpeed = p.rotationSpeed > 0.0f ? std::max(0.0f, p.rotationSpeed - slow)
                                                     : std::min(0.0f, p.rotationSpeed + slow);
        }
        p.angle += p.rotationSpeed * g;
        if (d.flags & partDESC_FRAME_ANIMATION) {
            p.frame += d.speedFrame * g;
            // The cycle subtracts the length once and keeps the fraction: 15.64 + 0.64 = 16.28
            // becomes 0.28. That is enough while a step is shorter than the whole animation.
            // Without cycling the particle is killed here, yet it still makes this frame's move
            // because e was taken earlier.
            if (p.frame >= float(d.nFrameMax)) {
                if (d.flags & partDESC_ANIM_TEX_FRAME_CYCLE)
                    p.frame -= float(d.nFrameMax);
                else
                    p.age = partAGE_KILLED;
            }
        }
        // Velocity is updated first and the position then uses the new value. Swapping the two
        // lines, or regrouping the sums, would change the low bits that the comparison checks.
        p.velocity = p.velocity + (f - p.velocity * k) * e;
        p.position = p.position + p.velocity * e;
        if (d.flags & partDESC_UPDATE_PART_DIR) {
            p.direction = p.velocity;
            p.direction.NormalizeOrUp();
        }
    }
}

void PartExpectNear(const m3dV& got, const m3dV& want, float within)
{
    EXPECT_NEAR(got.x, want.x, within);
    EXPECT_NEAR(got.y, want.y, within);
    EXPECT_NEAR(got.z, want.z, within);
}

// Compares bit patterns because a float comparison treats 0.0 and -0.0 as equal.
void PartExpectSame(const m3dV& got, const m3dV& want)
{
    EXPECT_EQ(std::bit_cast<uint32_t>(got.x), std::bit_cast<uint32_t>(want.x));
    EXPECT_EQ(std::bit_cast<uint32_t>(got.y), std::bit_cast<uint32_t>(want.y));
    EXPECT_EQ(std::bit_cast<uint32_t>(got.z), std::bit_cast<uint32_t>(want.z));
}

// Runs the record's own loop and the reference step side by side on copies of the same particles,
// then compares them index by index. This relies on UpdateParticles leaving dead particles in the
// ring, so that index i means the same particle on both sides.
TEST_F(PartUpdate, EveryMixOfOptionsStepsParticlesAsThePlainStepDoes)
{
    struct CASE {
        const char* what;
        float frictionRot;
        float speedFrame;
        bool cycled;
        bool updateDir;
        // Some particles marked colliding, stuck ones among them, while
        // the record's collision gate is closed: they move as the others.
        bool collidingGateClosed = false;
        // The same with the gate open but no plane and no world queries.
        bool collidingNothingToStrike = false;
    };
    const CASE cases[] = {
        {"no options", 0.0f, 0.0f, true, false},
        {"direction", 0.0f, 0.0f, true, true},
        {"friction", 3.0f, 0.0f, true, false},
        {"cycled frames", 0.0f, 40.0f, true, false},
        {"frames to death", 0.0f, 40.0f, false, true},
        {"all", 3.0f, 40.0f, true, true},
        {"colliding, gate closed", 0.0f, 0.0f, true, false, true},
        {"all, colliding, gate closed", 3.0f, 40.0f, true, true, true},
        {"colliding, nothing to strike", 0.0f, 0.0f, true, false, false, true},
        {"all, colliding, nothing to strike", 3.0f, 40.0f, true, true, false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        partEMITTER* record = Record();
        DParticles& desc = Desc(record);
        desc.frictionRot = c.frictionRot;
        desc.speedFrame = c.speedFrame;
        desc.nFrameMax = 16;
        // Gravity is the one force here and goes to the reference step as f, with the record's
        // drag as k.
        desc.gravity = m3dV{0.0f, -9.8f, 0.0f};
        if (c.cycled)
            desc.flags |= partDESC_ANIM_TEX_FRAME_CYCLE;
        else
            desc.flags &= ~partDESC_ANIM_TEX_FRAME_CYCLE;
        if (c.updateDir)
            desc.flags |= partDESC_UPDATE_PART_DIR;
        else
            desc.flags &= ~partDESC_UPDATE_PART_DIR;
        desc.Finish();
        record->drag = 0.7f;
        // The gate is a flag of the record, apart from the particle's own colliding flag. The
        // inverted mask is an int, hence the cast back to the 16-bit field.
        if (c.collidingGateClosed)
            record->flags &= uint16_t(~partFLAG_COLLISIONS);
        // A ring that wraps: the oldest ten die and ten more are born.
        for (int i = 0; i < 40; ++i)
            Particle(record, m3dV{float(i), 1.0f, -float(i)}, m3dV{});
        for (int i = 0; i < 10; ++i)
            record->particles.At(i).age = 2.0f;
        record->Compact();
        for (int i = 0; i < 10; ++i)
            Particle(record, m3dV{float(i), 2.0f, 0.0f}, m3dV{});
        partPARTICLE_RING& ring = record->particles;
        // Ten deaths move the head to slot 10 and the ten births land in the freed slots at the
        // front, so the loop has to step across the end of the storage.
        ASSERT_GT(ring.head + ring.count, int32_t(ring.items.size()));
        std::vector<partPARTICLE> expected;
        for (int i = 0; i < ring.count; ++i) {
            partPARTICLE& p = ring.At(i);
            // The different periods spread the options over the forty particles, so that slow,
            // stuck, colliding and fast-spinning ones meet in many combinations.
            p.velocity = m3dV{float(i % 5) - 2.0f, float(i % 3) * 4.0f, 0.5f * float(i % 7)};
            p.inverseLife = 0.2f + 0.05f * float(i % 4);
            p.timeFactor = i % 3 == 0 ? 0.4f : 1.0f;
            p.rotationSpeed = i % 2 ? 5.0f : -5.0f;
            p.frame = float(i % 16);
            // Negative zeros among them: the motion's four-float stores
            // must hand back the direction's first float bit for bit.
            p.direction = m3dV{i % 4 == 0 ? -0.0f : 0.6f, 0.8f, 0.0f};
            // Ages at the edges of life among them: exactly 1 (still
            // alive) and a negative zero.
            p.age = i == 7 ? 1.5f : i == 13 ? 1.0f : i == 17 ? -0.0f : 0.1f * float(i % 9);
            if (i % 11 == 0)
                p.flags |= partPARTICLE_STUCK;
            if ((c.collidingGateClosed || c.collidingNothingToStrike) && i % 2 == 0)
                p.flags |= partPARTICLE_COLLIDES;
            // A stale query number, so that the zero expected after the run proves the step clears
            // it.
            p.queryIndex = 3;
            expected.push_back(p);
        }
        // Six frames at 40 animation frames a second advance a full-speed particle by 3.84. Live
        // ones that start at 13, 14 or 15 therefore pass 16 and take the wrap or the kill, while
        // the others do not.
        for (int frame = 0; frame < 6; ++frame) {
            record->UpdateParticles(kDt);
            PartReferenceStep(expected, desc, desc.gravity, record->drag, kDt);
        }
        m3dBOX box;
        box.Reset();
        for (int i = 0; i < ring.count; ++i) {
            SCOPED_TRACE(i);
            const partPARTICLE& got = ring.At(i);
            const partPARTICLE& want = expected[size_t(i)];
            // Dead and stuck particles count towards the expected box too, since they are still in
            // the ring.
            box.AddPoint(want.position);
            // The loop's shortcuts for the common particle must give the
            // plain step's values to the bit: the same products and sums.
            PartExpectSame(got.position, want.position);
            PartExpectSame(got.velocity, want.velocity);
            // Direction may differ in its last bits because it can come from a normalisation; the
            // other values compared here must match exactly.
            PartExpectNear(got.direction, want.direction, 1e-5f);
            if (!c.updateDir) {
                EXPECT_EQ(std::bit_cast<uint32_t>(got.direction.x), std::bit_cast<uint32_t>(want.direction.x));
            }
            EXPECT_EQ(std::bit_cast<uint32_t>(got.age), std::bit_cast<uint32_t>(want.age));
            EXPECT_EQ(std::bit_cast<uint32_t>(got.angle), std::bit_cast<uint32_t>(want.angle));
            EXPECT_EQ(std::bit_cast<uint32_t>(got.rotationSpeed), std::bit_cast<uint32_t>(want.rotationSpeed));
            EXPECT_EQ(std::bit_cast<uint32_t>(got.frame), std::bit_cast<uint32_t>(want.frame));
            EXPECT_EQ(got.queryIndex, 0);
        }
        // The box is widened by the largest particle size times the record's scale, so that it
        // encloses what is drawn and not just the centres.
        box.Inflate(record->scale * desc.maxSize + 2e-6f);
        PartExpectNear(record->box.min, box.min, 1e-4f);
        PartExpectNear(record->box.max, box.max, 1e-4f);
    }
}

TEST_F(PartUpdate, AnUncycledAnimationKillsTheParticleAtItsLastFrame)
{
    partEMITTER* record = Record();
    DParticles& desc = Desc(record);
    desc.nFrameMax = 16;
    // At 32 frames a second a step of 0.05 s advances 1.6 frames, so frame 16 is reached on the
    // tenth step. The age is then only about 0.05, which rules out a natural death; the bound of
    // 100 keeps a failing run from looping for ever.
    desc.speedFrame = 32.0f;
    desc.flags &= ~partDESC_ANIM_TEX_FRAME_CYCLE;
    desc.Finish();
    partPARTICLE& p = Particle(record, m3dV{}, m3dV{});
    p.inverseLife = 0.1f;
    int frames = 0;
    while (p.age <= 1.0f && frames < 100) {
        record->UpdateParticles(0.05f);
        ++frames;
    }
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(p.age, partAGE_KILLED);
}

TEST_F(PartUpdate, ADeathChildFiresOncePerParticle)
{
    partEMITTER* parent = Record();
    partEMITTER* child = Record();
    ASSERT_TRUE(parent->AttachChild(child, partCHILD_DEATH, 3));
    // Age 0.99 passes 1 in the first of the four steps. The three later steps see a particle that
    // is already dead and must not fire the child again, so it stays at 3 births.
    Particle(parent, m3dV{1.0f, 2.0f, 3.0f}, m3dV{}).age = 0.99f;
    Particle(parent, m3dV{}, m3dV{}).age = 0.0f;   // keeps the dead one in the ring
    parent->particles.At(1).inverseLife = 0.01f;
    for (int frame = 0; frame < 4; ++frame)
        parent->UpdateParticles(0.1f);
    // The dead particle is still counted: stepping alone does not trim the ring.
    EXPECT_EQ(parent->particles.count, 2);
    EXPECT_EQ(child->particles.count, 3);
    // The child record itself has been moved to the place where the particle died.
    EXPECT_EQ(child->position.x, 1.0f);
    EXPECT_EQ(child->position.z, 3.0f);
}

// A flight child emits its own rate's share of particles at every live
// particle of its parent, each frame, where that particle is now; a dead
// particle still in the ring (killed, or past its life but not yet at the
// oldest end) emits none.
TEST_F(PartUpdate, AFlightChildEmitsAtEveryLiveParticleOfItsParent)
{
    partEMITTER* parent = Record();
    partEMITTER* child = Record();
    Desc(child).flags |= partDESC_DETERM_INTENSITY;
    child->rate = 20.0f;   // 2 per parent particle in a frame of 0.1
    ASSERT_TRUE(parent->AttachChild(child, partCHILD_FLIGHT, 0));
    // Starts at x = 1 and moves 1 in the frame. Finding the births near 2 shows that the parent's
    // particle is stepped before the child emits.
    Particle(parent, m3dV{1.0f, 0.0f, 0.0f}, m3dV{10.0f, 0.0f, 0.0f});
    Particle(parent, m3dV{-5.0f, 0.0f, 0.0f}, m3dV{});
    Particle(parent, m3dV{}, m3dV{}).age = partAGE_KILLED;
    parent->UpdateParticles(0.1f);
    // Two live particles with 2 births each. The killed one adds none, and the births lie grouped
    // by parent particle in ring order.
    ASSERT_EQ(child->particles.count, 4);
    // Born over the frame around the parent's particle after its step.
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(child->particles.At(i).position.x, 2.0f, 0.05f) << i;
        EXPECT_NEAR(child->particles.At(2 + i).position.x, -5.0f, 0.05f) << i;
    }
    parent->UpdateParticles(0.1f);
    EXPECT_EQ(child->particles.count, 8);
    EXPECT_NEAR(child->particles.At(7).position.x, -5.0f, 0.05f);
}

// The linked emitter draws its master's particles in colours of its own:
// each frame it holds exactly the master's live particles (positions,
// ages, sizes), keeps the colour it drew for a particle while that
// particle lives, and draws the new ones' from its own description.
TEST_F(PartUpdate, TheLinkedEmitterFollowsItsMastersParticlesInItsOwnColours)
{
    partEMITTER* master = Record();
    partEMITTER* linked = Record();
    Desc(master).speedNorm = partVALUE(1.0f, 0.0f);
    Desc(master).flags |= partDESC_DETERM_INTENSITY;
    Desc(master).timeLife = partVALUE(0.5f, 0.0f);
    master->rate = 40.0f;
    // Blue, its red spread widely: each particle's own.
    const float colour[4] = {100.0f, 0.0f, 255.0f, 255.0f};
    // Red is drawn from 100 with a spread of 100, so a colour drawn afresh in a later frame would
    // almost surely show up as a change.
    const float spread[4] = {100.0f, 0.0f, 0.0f, 0.0f};
    std::copy(colour, colour + 4, Desc(linked).color.value);
    std::copy(spread, spread + 4, Desc(linked).color.disp);
    linked->ComputeColorScale();
    ASSERT_TRUE(master->AttachChild(linked, partCHILD_LINKED, 0));
    EXPECT_EQ(master->linked, linked);
    const partCAMERA_SET none;
    master->Start();
    float oldestAge = -1.0f;
    uint32_t oldestColour = 0;
    int32_t kept = 0;
    for (int frame = 0; frame < 60; ++frame) {
        // Only the master is updated; the linked record is filled as part of that update.
        master->Update(none, kDt);
        const partPARTICLE_RING& own = master->particles;
        const partPARTICLE_RING& copy = linked->particles;
        ASSERT_EQ(copy.count, own.count) << "frame " << frame;
        for (int32_t i = 0; i < own.count; ++i) {
            ASSERT_EQ(copy.At(i).age, own.At(i).age) << "frame " << frame << ", particle " << i;
            ASSERT_EQ(copy.At(i).position.x, own.At(i).position.x);
            ASSERT_EQ(copy.At(i).position.y, own.At(i).position.y);
            ASSERT_EQ(copy.At(i).size, own.At(i).size);
            // The mask leaves out the red byte, bits 16 to 23, which differs by particle. What
            // remains must be full alpha, no green and full blue.
            ASSERT_EQ(copy.At(i).color & 0xFF00FFFFu, 0xFF0000FFu);
        }
        if (copy.count == 0)
            continue;
        // The oldest particle of the last frame, one frame older: its colour
        // is the one drawn for it then.
        if (std::fabs(copy.At(0).age - (oldestAge + 2.0f * kDt)) < 1e-5f) {
            EXPECT_EQ(copy.At(0).color, oldestColour) << "frame " << frame;
            ++kept;
        }
        oldestAge = copy.At(0).age;
        oldestColour = copy.At(0).color;
    }
    // Makes sure the colour comparison above really ran, since it is skipped in frames where the
    // oldest particle changed.
    EXPECT_GT(kept, 20);
    // Over 60 frames the half-second particles died and were trimmed in both.
    EXPECT_GT(master->particles.count, 0);
    EXPECT_LT(master->particles.count, 40);
}

// On a surface ("areaEmission" switched to the attachment's triangles)
// the particles are born on the triangles, in proportion to their areas,
// and with "isEmitByNormal" leave along the triangle's normal.
TEST_F(PartUpdate, ASurfaceEmitterBirthsOnItsTrianglesByAreaAlongTheirNormals)
{
    partEMITTER* record = Record();
    Desc(record).flags |= partDESC_AREA_EMISSION | partDESC_EMIT_BY_NORMAL | partDESC_NO_PHYS_ON_START;
    Desc(record).speedNorm = partVALUE(1.0f, 0.0f);
    // Two triangles in the plane y = 0 facing up: one of area 0.5 on
    // x in [0, 1], one of area 1.5 on x in [10, 13].
    const partTRIANGLE small{{m3dV{0, 0, 0}, m3dV{0, 0, 1}, m3dV{1, 0, 0}}};
    const partTRIANGLE large{{m3dV{10, 0, 0}, m3dV{10, 0, 1}, m3dV{13, 0, 0}}};
    ASSERT_TRUE(record->SetSurfaceTriangle(2, 0, small, false));
    ASSERT_TRUE(record->SetSurfaceTriangle(2, 1, large, false));
    // With a frame time of 0 the births get no head start, so they still lie on the triangles when
    // they are checked.
    ASSERT_TRUE(record->Emit(4000, 0.0f, 1.0f));
    int32_t onSmall = 0, onLarge = 0;
    for (int32_t i = 0; i < record->particles.count; ++i) {
        const partPARTICLE& p = record->particles.At(i);
        ASSERT_NEAR(p.position.y, 0.0f, 1e-5f) << i;
        // For a right triangle with legs 1 and 1, a point is inside when x + z is at most 1. The
        // large one is tested the same way after its x is shifted by 10 and divided by its leg of
        // 3.
        const bool inSmall = p.position.x >= 0.0f && p.position.z >= 0.0f && p.position.x + p.position.z <= 1.0001f;
        const bool inLarge =
            p.position.x >= 10.0f && p.position.z >= 0.0f && (p.position.x - 10.0f) / 3.0f + p.position.z <= 1.0001f;
        ASSERT_TRUE(inSmall || inLarge) << p.position.x << ", " << p.position.z;
        ++(inSmall ? onSmall : onLarge);
        EXPECT_NEAR(p.velocity.y, 1.0f, 1e-5f);
    }
    // One birth in four on the small triangle, within a few standard
    // deviations (about 27 of 4,000).
    EXPECT_NEAR(double(onSmall), 1000.0, 100.0);
    EXPECT_EQ(onSmall + onLarge, 4000);
}

TEST_F(PartUpdate, TheDistanceToAZoomedCameraFadesTheEmitter)
{
    struct CASE {
        float windowWidth;
        float intensity;
    };
    // The camera stays 30 away in both cases and only its window narrows. Half the width at the
    // same near distance is a twofold zoom, which makes the emitter count as closer, so the fade
    // to 0.65 disappears.
    const CASE cases[] = {{1.6782f, 0.65f}, {0.8391f, 1.0f}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.windowWidth);
        m3dCAMERA camera;
        camera.SetNear(1.0f);
        camera.SetWindowWidth(c.windowWidth);
        camera.SetPosition(0.0f, 0.0f, 30.0f);
        partCAMERA_SET cameras;
        cameras.cameras[0] = &camera;
        cameras.count = 1;
        partEMITTER* record = Record();
        record->Start();
        record->UpdateDegradation(cameras, kDt);
        EXPECT_NEAR(record->intensityDegradation, c.intensity, 1e-4f);
        EXPECT_NEAR(record->sizeDegradation, 1.0f, 1e-6f);
    }
}

TEST_F(PartUpdate, AStoppedRecordEmitsNothingAndItsParticlesLiveOut)
{
    partEMITTER* record = Record();
    record->rate = 100.0f;
    const partCAMERA_SET none;
    record->Start();
    for (int frame = 0; frame < 10; ++frame)
        record->Update(none, kDt);
    ASSERT_GT(record->particles.count, 0);
    // Stopping ends the births but leaves the living particles alone, so from here on the count
    // can only stay or fall.
    record->Stop();
    const int32_t held = record->particles.count;
    record->Update(none, kDt);
    EXPECT_LE(record->particles.count, held);
    // A life of 1 s lasts 62.5 frames, so 70 are enough for the youngest particle to die and be
    // trimmed.
    for (int frame = 0; frame < 70 && record->HasParticles(); ++frame)
        record->Update(none, kDt);
    EXPECT_FALSE(record->HasParticles());
}

TEST_F(PartUpdate, AnEmissionSpreadsItsBirthsOverTheFrame)
{
    partEMITTER* record = Record();
    Desc(record).speedNorm = partVALUE(1.0f, 0.0f);
    record->Start();
    ASSERT_TRUE(record->Emit(5, 0.1f, 1.0f));
    ASSERT_EQ(record->particles.count, 5);
    // Five births over 0.1 s get ages 0, 0.025, 0.05, 0.075 and 0.1. Inside one emission the later
    // index is thus the older particle, the reverse of the order between emissions.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(record->particles.At(i).age, 0.1f * float(i) / 4.0f, 1e-6f);
    // The oldest has moved along the emission direction for its head start.
    EXPECT_NEAR(record->particles.At(4).position.Length(), 0.1f, 1e-5f);
}

TEST_F(PartUpdate, ASteadyEmitterAllocatesNothingAfterItsFirstSecond)
{
    partEMITTER* record = Record();
    Desc(record).timeLife = partVALUE(0.8f, 0.0f);
    record->rate = 60.0f;
    record->rateSpread = 10.0f;
    const partCAMERA_SET none;
    record->Start();
    // One second is longer than the 0.8 s life, so deaths have begun to balance births at about 60
    // x 0.8 = 48 particles and the ring has reached its working size. After that, births must
    // reuse freed slots.
    for (int frame = 0; frame < 60; ++frame)
        record->Update(none, 1.0f / 60.0f);
    const int64_t before = dsHeapGetAllocationCount();
    for (int frame = 0; frame < 240; ++frame)
        record->Update(none, 1.0f / 60.0f);
    EXPECT_EQ(dsHeapGetAllocationCount(), before);
    EXPECT_GT(record->particles.count, 0);
}

// --- collisions ---------------------------------------------------------------------------

class PartCollide : public PartUpdate {
protected:
    // A record colliding with the plane y = 0.
    partEMITTER* PlaneRecord(float resilience, float friction, int32_t maxNCdt, float radius)
    {
        partEMITTER* record = Record();
        DParticles& desc = Desc(record);
        desc.cdtResilience = resilience;
        desc.cdtFriction = friction;
        desc.maxNCdt = maxNCdt;
        desc.cdtRadius = radius;
        // Only makes the record able to collide; the tests also mark the single particle, because
        // Collide wants both.
        record->flags2 |= partFLAG2_COLLIDES;
        record->SetPlane(0, partPLANE{m3dV{0.0f, 0.0f, 0.0f}, m3dV{0.0f, 1.0f, 0.0f}}, 1);
        return record;
    }
};

TEST_F(PartCollide, APlaneCrossingBouncesOrStopsTheParticle)
{
    struct CASE {
        const char* name;
        // Share of the normal speed returned by the bounce: at 0.5 an approach of -4 leaves at +2.
        float resilience;
        // Share of the tangential speed that is kept, so 1 slides on unchanged and 0 loses it
        // entirely.
        float friction;
        // The crossing that brings the particle's count to this number stops it for good; -1 sets
        // no limit.
        int32_t maxNCdt;
        m3dV velocity;   // after
        bool stuck;
    };
    const CASE cases[] = {
        {"half the normal speed, all the tangential", 0.5f, 1.0f, -1, {2.0f, 2.0f, 0.0f}, false},
        {"no friction keeps only the normal part", 0.5f, 0.0f, -1, {0.0f, 2.0f, 0.0f}, false},
        {"maxNCdt 1 stops at the first crossing", 0.5f, 1.0f, 1, {0.0f, 0.0f, 0.0f}, true},
        {"maxNCdt 2 bounces once", 1.0f, 1.0f, 2, {2.0f, 4.0f, 0.0f}, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        partEMITTER* record = PlaneRecord(c.resilience, c.friction, c.maxNCdt, 0.5f);
        // Already at the end of its step: from y = 0.1 at a speed of -4 for 0.1 s it reaches -0.3.
        // Collide gets the start point separately and looks for a crossing between the two.
        partPARTICLE& p = Particle(record, m3dV{0.2f, -0.3f, 0.0f}, m3dV{2.0f, -4.0f, 0.0f});
        p.flags |= partPARTICLE_COLLIDES;
        EXPECT_TRUE(record->Collide(p, m3dV{0.0f, 0.1f, 0.0f}, 0.1f));
        EXPECT_EQ(p.collisionCount, 1);
        EXPECT_EQ((p.flags & partPARTICLE_STUCK) != 0, c.stuck);
        EXPECT_NEAR(p.velocity.x, c.velocity.x, 1e-5f);
        EXPECT_NEAR(p.velocity.y, c.velocity.y, 1e-5f);
        if (!c.stuck) {
            // The radius is 0.5, so after a bounce the particle's centre must lie at least that
            // far above the plane.
            EXPECT_GE(p.position.y, 0.5f - 1e-6f);
        }
    }
}

TEST_F(PartCollide, OnlyEligibleParticlesOfAnOpenGateCollide)
{
    // Three refusals in turn: the particle is not marked, then the gate is closed, then both allow
    // it but the step from 0.1 to 0.05 does not reach the plane. The radius of 0 keeps that last
    // step clear of it.
    partEMITTER* record = PlaneRecord(0.5f, 1.0f, -1, 0.0f);
    partPARTICLE& p = Particle(record, m3dV{0.0f, -0.3f, 0.0f}, m3dV{0.0f, -4.0f, 0.0f});
    EXPECT_FALSE(record->Collide(p, m3dV{0.0f, 0.1f, 0.0f}, 0.1f));
    p.flags |= partPARTICLE_COLLIDES;
    record->flags &= uint16_t(~partFLAG_COLLISIONS);
    EXPECT_FALSE(record->Collide(p, m3dV{0.0f, 0.1f, 0.0f}, 0.1f));
    // A refused call must leave the position as it was, even below the plane.
    EXPECT_EQ(p.position.y, -0.3f);
    record->flags |= partFLAG_COLLISIONS;
    p.position = m3dV{0.0f, 0.05f, 0.0f};
    EXPECT_FALSE(record->Collide(p, m3dV{0.0f, 0.1f, 0.0f}, 0.1f));
}

TEST_F(PartCollide, TheCollisionFrequencyPicksTheCollidingParticles)
{
    struct CASE {
        float frequency;
        int32_t colliding;
    };
    // Frequencies 0 and 1 leave nothing to chance, so the counts are exact. The mark is given at
    // birth, which is why the frequency and the record's flag are set before Emit.
    for (const CASE& c : {CASE{0.0f, 0}, CASE{1.0f, 50}}) {
        SCOPED_TRACE(c.frequency);
        partEMITTER* record = Record();
        Desc(record).cdtFrequency = c.frequency;
        record->flags2 |= partFLAG2_COLLIDES;
        record->Start();
        ASSERT_TRUE(record->Emit(50, kDt, 1.0f));
        int32_t colliding = 0;
        for (int32_t i = 0; i < record->particles.count; ++i)
            colliding += (record->particles.At(i).flags & partPARTICLE_COLLIDES) != 0;
        EXPECT_EQ(colliding, c.colliding);
    }
}

// Walks world queries through their two-frame life. Collide queues a segment and stores its number
// in the particle, the results are prepared and filled, and after the next partCdtBeginFrame
// Collide reads the answer. Numbers start at 1 for slot 0, and 0 means that no query was asked.
class PartCollideWorld : public PartUpdate {
protected:
    partEMITTER* WorldRecord()
    {
        partEMITTER* record = Record();
        record->flags2 |= partFLAG2_COLLIDES | partFLAG2_WORLD_QUERIES;
        Desc(record).cdtRadius = 0.25f;
        return record;
    }
    // One frame of the record as its update runs it.
    static void Frame(partEMITTER* record, partPARTICLE& p, bool& hit)
    {
        // The step's start is worked back from the velocity, because these tests do not move the
        // particle between frames.
        hit = record->Collide(p, p.position - p.velocity * 0.1f, 0.1f);
        // Collide accepts an earlier answer only if the record also ran in the frame before. As
        // these tests call Collide without the full update, they must stamp the frame themselves.
        record->lastUpdateFrame = partGetFrameCounter();
    }
    // The answer of query slot i: a face hit at the point, facing up.
    static void Answer(int32_t i, const m3dV& at)
    {
        cdtRESULT* result = partCdtResultSlot(i);
        ASSERT_NE(result, nullptr);
        result->Set(nullptr, 0, 1.0f, at, 0, cdtHIT | cdtKIND_FACE);
    }
};

TEST_F(PartCollideWorld, AWorldHitIsReadTheNextFrameAndStopsASlowParticle)
{
    struct CASE {
        const char* name;
        m3dV velocity;
        bool stuck;
        float y;
    };
    // The speeds are about 0.36 and 3.6, on either side of 0.5. The slow particle comes to rest at
    // the radius of 0.25 above the hit, the fast one at the hit itself.
    const CASE cases[] = {
        {"slower than 0.5 stops radius above the hit", {0.3f, -0.2f, 0.0f}, true, 0.25f},
        {"faster moves to the hit point", {3.0f, -2.0f, 0.0f}, false, 0.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        partEMITTER* record = WorldRecord();
        partPARTICLE& p = Particle(record, m3dV{0.0f, 0.1f, 0.0f}, c.velocity);
        p.flags |= partPARTICLE_COLLIDES;
        partCdtBeginFrame();
        bool hit = false;
        Frame(record, p, hit);
        // The first pass can only ask, since no answer exists yet.
        EXPECT_FALSE(hit);
        EXPECT_EQ(p.queryIndex, 1);
        // Must come before the answer is written, as it sets up the result slots for the queries
        // just queued.
        partCdtPrepareResults();
        Answer(0, m3dV{0.0f, 0.0f, 0.0f});
        partCdtBeginFrame();
        Frame(record, p, hit);
        EXPECT_TRUE(hit);
        EXPECT_EQ((p.flags & partPARTICLE_STUCK) != 0, c.stuck);
        EXPECT_NEAR(p.position.y, c.y, 1e-6f);
    }
}

TEST_F(PartCollideWorld, TheQueryPastTheFramesLimitIsNotAsked)
{
    partEMITTER* record = WorldRecord();
    partPARTICLE& p = Particle(record, m3dV{0.0f, 0.1f, 0.0f}, m3dV{0.0f, -1.0f, 0.0f});
    p.flags |= partPARTICLE_COLLIDES;
    partCdtBeginFrame();
    // Uses up the frame's whole allowance, so the record's own query is the first one over it.
    for (int32_t i = 0; i < partMAX_CDT_QUERIES; ++i)
        ASSERT_EQ(partCdtQueue(m3dV{}, m3dV{0.0f, 1.0f, 0.0f}), uint16_t(i + 1));
    bool hit = false;
    Frame(record, p, hit);
    EXPECT_EQ(p.queryIndex, 0);
    // The refused query is still counted as issued; preparing the results cuts the count back to
    // the limit, so no slot exists past the last accepted query.
    EXPECT_EQ(partCdtIssuedCount(), partMAX_CDT_QUERIES + 1);
    partCdtPrepareResults();
    EXPECT_EQ(partCdtIssuedCount(), partMAX_CDT_QUERIES);
    EXPECT_EQ(partCdtResultSlot(partMAX_CDT_QUERIES), nullptr);
}

TEST_F(PartCollideWorld, ARecordSkippedForAFrameIgnoresItsOldAnswers)
{
    // Numbering restarts with each frame, so both records get number 1. When the first record runs
    // again its particle still holds 1, but that slot now answers the other record's question.
    // Without the check on the last updated frame it would take a hit that is not its own.
    partEMITTER* skipped = WorldRecord();
    partEMITTER* other = WorldRecord();
    partPARTICLE& p = Particle(skipped, m3dV{0.0f, 0.1f, 0.0f}, m3dV{3.0f, -2.0f, 0.0f});
    partPARTICLE& q = Particle(other, m3dV{0.0f, 0.1f, 0.0f}, m3dV{3.0f, -2.0f, 0.0f});
    p.flags |= partPARTICLE_COLLIDES;
    q.flags |= partPARTICLE_COLLIDES;
    bool hit = false;
    partCdtBeginFrame();
    Frame(skipped, p, hit);
    partCdtPrepareResults();
    Answer(0, m3dV{});
    // The next frame only the other record runs; its query takes slot 0.
    partCdtBeginFrame();
    Frame(other, q, hit);
    partCdtPrepareResults();
    // This answer is a real hit, so reading it by mistake would show up in both checks below.
    Answer(0, m3dV{});
    partCdtBeginFrame();
    Frame(skipped, p, hit);
    EXPECT_FALSE(hit);
    EXPECT_EQ(p.collisionCount, 0);
}

TEST_F(PartCollideWorld, TheCollisionJobAnswersEveryQueuedSegment)
{
    partCdtBeginFrame();
    for (int i = 0; i < 5; ++i)
        partCdtQueue(m3dV{0.0f, 1.0f, 0.0f}, m3dV{0.0f, -1.0f, 0.0f});
    EXPECT_EQ(partCdtQueuedCount(0), 5);
    // Launching the job is enough here: the results can be read without a separate prepare call.
    partLaunchCollisionJob(0);
    // No scene: every query was answered, none hit.
    for (int i = 0; i < 5; ++i) {
        // A miss still has a result that reports no hit. Null is kept for numbers that were not
        // asked: 0, and 6 after five queries.
        ASSERT_NE(partCdtGetResult(uint16_t(i + 1)), nullptr);
        EXPECT_FALSE(partCdtGetResult(uint16_t(i + 1))->IsHit());
    }
    EXPECT_EQ(partCdtGetResult(6), nullptr);
    EXPECT_EQ(partCdtGetResult(0), nullptr);
}

}   // namespace
