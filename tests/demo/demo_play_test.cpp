// The demo played: the game program runs the demo level at a fixed frame
// step with its input played back onto fake devices (-play-input), and the
// walker, its camera and its pistol do what each control asks; the
// soldiers fight it.
//
// Each case is one run of the game on the null device with the
// diagnostics on; what the run did is read back from its lines: the
// player's line once a second ("player: walker at (X, Y, Z), view yaw Y
// pitch P"), the pistol's ("wpn: walker fires ..., clip N of M"), the
// crate's ("crate: hit by bullet, health H"), the walker's cover's
// ("cover: walker takes cover at ..."), its roll's ("body: walker rolls
// ...") and the soldiers' ("soldier: NAME ...", "ai: NAME takes cover at
// ..."). The runs go side by side.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/game_home.h"
#include "tests/support/run_program.h"

namespace {

// The walker's place and view at one of its once-a-second lines.
struct SAMPLE {
    double x = 0.0, y = 0.0, z = 0.0;
    double yaw = 0.0, pitch = 0.0;
};

// What a run printed that the checks read.
struct PLAYED {
    int exit = -1;
    std::string log;
    std::vector<SAMPLE> samples;
    std::vector<std::string> lines;

    // The index of the first line from `from` on that starts with `prefix`;
    // -1 when none does.
    int Find(const std::string& prefix, int from = 0) const
    {
        for (int i = from; i < int(lines.size()); ++i)
            if (lines[size_t(i)].rfind(prefix, 0) == 0)
                return i;
        return -1;
    }
};

PLAYED Parse(int exit, const std::string& log)
{
    PLAYED played;
    played.exit = exit;
    played.log = log;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // The script log marks delayed lines with a leading '*'.
        if (!line.empty() && line[0] == '*')
            line.erase(0, 1);
        SAMPLE s;
        if (std::sscanf(line.c_str(), "player: walker at (%lf, %lf, %lf), view yaw %lf pitch %lf", &s.x, &s.y, &s.z,
                        &s.yaw, &s.pitch) == 5)
            played.samples.push_back(s);
        played.lines.push_back(line);
    }
    return played;
}

// One run of the demo for `frames` frames with the playback `input`; with
// routeCache the state machines take the package's route tables
// (-route-cache). With `done` the run is asked to end (a quit request, its
// usual shut-down) once what it printed so far satisfies it.
PLAYED Play(const std::string& name, const std::string& input, int frames, bool routeCache = false,
            const std::function<bool(const PLAYED&)>& done = {})
{
    const std::filesystem::path root =
        std::filesystem::path(testing::TempDir()) /
        ("demo_play_" + name + (routeCache ? "_routes_" : "_") + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::vector<std::string> environment = tvxtest::GameHomeEnvironment(root, 1280, 720);
    for (const char* entry : {"TVX_FRAME_STEP=0.03125", "TVX_DEBUG_OUTPUT=1", "TVX_VIDEO=null", "ALSOFT_DRIVERS=null"})
        environment.emplace_back(entry);
    environment.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
    const std::filesystem::path playback = root / "input.txt";
    std::ofstream(playback) << input;
    const std::filesystem::path log = root / "run.log";
    std::vector<std::string> arguments = {"-frames", std::to_string(frames), "-play-input", playback.string()};
    if (routeCache)
        arguments.push_back("-route-cache");
    const int exit = done ? tvxtest::RunProgramUntil(TVX_TORVEXION, arguments, log, environment,
                                                     [&done](const std::string& text) { return done(Parse(0, text)); })
                          : tvxtest::RunProgram(TVX_TORVEXION, arguments, log, environment);
    PLAYED played = Parse(exit, tvxtest::ReadTextFile(log));
    if (exit == 0)
        std::filesystem::remove_all(root);
    return played;
}

double Distance(const SAMPLE& a, const SAMPLE& b) { return std::hypot(b.x - a.x, b.z - a.z); }

// The degrees one count of mouse motion turns the view by in mouse mode:
// 10 x the motion's analog value (2.005 x 0.025062656 a count, the mouse's
// gain and scale) x the default look sensitivity 0.98.
constexpr double kDegreesPerCount = 10.0 * 2.005 * 0.025062656 * 0.98;

struct CASE {
    const char* name;
    int frames;
    const char* input;
    std::function<void(const PLAYED&)> check;
    // Where `frames` is only the case's upper bound: what the run must have
    // printed for the check, after which it may end.
    std::function<bool(const PLAYED&)> done = {};
};

// The walker stands at (-3, 0, -2.5) facing +z, its camera 6 m behind and
// 1.5 up; the crate's box spans x and z -0.5 to 0.5, y 0 to 1. Events fall
// between the once-a-second lines (frames 1, 33, 65, 97, ...).
const CASE kCases[] = {
    // Two seconds of move_forward: the walker runs along the view on the
    // floor, at least 2 m, and stops when the key is let go.
    {"forward", 130, "10 key W down\n74 key W up\n",
     [](const PLAYED& p) {
         ASSERT_GE(p.samples.size(), 4u);
         const SAMPLE& start = p.samples.front();
         const SAMPLE& end = p.samples.back();
         EXPECT_GE(end.z - start.z, 2.0) << "along the view";
         EXPECT_NEAR(end.x, start.x, 0.05) << "no drift sideways";
         EXPECT_NEAR(end.y, 0.0, 0.05) << "on the floor";
         EXPECT_NEAR(Distance(p.samples[p.samples.size() - 2], end), 0.0, 0.01) << "stands once let go";
     }},
    // The lamp's light zone: the light domain around the walker's start
    // turns it on while the walker stands there, and the one ahead off once
    // the walker runs into it.
    {"lamp_zone", 130, "10 key W down\n74 key W up\n",
     [](const PLAYED& p) {
         const int on = p.Find("light zones: lamp_zone on (views 3)");
         ASSERT_GE(on, 0);
         ASSERT_GE(p.samples.size(), 2u);
         EXPECT_NEAR(p.samples.front().z, -2.5, 0.05) << "on while standing at the start";
         EXPECT_GT(p.Find("light zones: lamp_zone off (views 3)", on), on) << "off again ahead";
     }},
    // The level's presets: loaded with the level, and the common domain
    // around the walker's start switches its two on while the walker
    // stands in it and off once the walker runs out of it. The time map
    // has no providers; the puddle behind the crate is water.
    {"presets", 130, "10 key W down\n74 key W up\n",
     [](const PLAYED& p) {
         EXPECT_GE(p.Find("time map: 0 providers"), 0);
         EXPECT_GE(p.Find("materials: demo_mtl_puddle: water"), 0);
         const int loaded = p.Find("presets: 3 types, 2 presets");
         ASSERT_GE(loaded, 0);
         const int zone = p.Find("presets: lightzones lamp_on on", loaded);
         ASSERT_GT(zone, loaded);
         EXPECT_EQ(p.Find("presets: ambient lamp_warm on", zone), zone + 1) << "in the level's order";
         EXPECT_EQ(p.Find("presets: lightzones lamp_on on", zone + 1), -1) << "one player, once";
         const int off = p.Find("presets: lightzones lamp_on off", zone);
         ASSERT_GT(off, zone) << "off once out of the domain";
         EXPECT_EQ(p.Find("presets: ambient lamp_warm off", off), off + 1);
     }},
    // The same two seconds with sprint held: faster than running, the
    // camera in its sprint mode while it lasts.
    {"sprint", 130, "10 key LShift down\n10 key W down\n74 key W up\n74 key LShift up\n",
     [](const PLAYED& p) {
         ASSERT_GE(p.samples.size(), 4u);
         // Running covers 3.5 m a second, sprinting 5.5.
         EXPECT_GT(Distance(p.samples.front(), p.samples.back()), 2.0 * 3.5 + 2.0);
         const int sprint = p.Find("camera: walker enters mode \"sprint\"");
         EXPECT_GE(sprint, 0);
         EXPECT_GT(p.Find("camera: walker enters mode \"default\"", sprint), sprint);
     }},
    // The pad's left stick pushed all the way forward moves it as the key.
    {"pad", 130, "5 pad attach\n10 pad axis left_y -1\n74 pad axis left_y 0\n",
     [](const PLAYED& p) {
         ASSERT_GE(p.samples.size(), 4u);
         EXPECT_NEAR(p.samples.back().z - p.samples.front().z, 2.0 * 3.5, 0.2);
         EXPECT_NEAR(p.samples.back().x, p.samples.front().x, 0.05);
     }},
    // Mouse motion to the right turns the view right (the yaw falls) by
    // 10 x its analog value x the sensitivity, whatever the frame time; the
    // first motion puts the input in mouse mode.
    {"mouse_look", 80, "20 mouse move 1 0\n50 mouse move 20 0\n",
     [](const PLAYED& p) {
         ASSERT_GE(p.samples.size(), 3u);
         EXPECT_NEAR(p.samples[2].yaw - p.samples[1].yaw, -20.0 * kDegreesPerCount, 0.05);
     }},
    // Motion toward the user looks down (the pitch grows) by as much.
    {"mouse_pitch", 80, "20 mouse move 0 1\n50 mouse move 0 20\n",
     [](const PLAYED& p) {
         ASSERT_GE(p.samples.size(), 3u);
         EXPECT_NEAR(p.samples[2].pitch - p.samples[1].pitch, 20.0 * kDegreesPerCount, 0.05);
     }},
    // Stepped left in front of the crate and looking down at it, a press of
    // fire shoots the pistol from the view: each bullet reaches the crate
    // through the dispatcher (its "OnHit" names the pistol that fired it)
    // and takes the pistol's 10 of its 1000 points; reload fills the clip
    // again, and the walker's body plays the reload.
    {"fire_and_reload", 130,
     "10 key A down\n37 key A up\n45 mouse move 0 1\n50 mouse move 0 30\n"
     "70 mouse button 0 down\n72 mouse button 0 up\n80 mouse button 0 down\n82 mouse button 0 up\n"
     "90 key R down\n92 key R up\n",
     [](const PLAYED& p) {
         const int fired = p.Find("wpn: walker fires walkerdemo_pistol, clip 5 of 6");
         ASSERT_GE(fired, 0) << "the first shot";
         // The crate's line gives its health (in percent) before the hit.
         const int hit = p.Find("crate: hit by bullet", fired);
         ASSERT_GT(hit, fired) << "the first bullet reaches the crate";
         EXPECT_EQ(p.Find("crate: shot by walkerdemo_pistol", hit), hit + 1);
         const int second = p.Find("wpn: walker fires walkerdemo_pistol, clip 4 of 6", hit);
         ASSERT_GT(second, hit);
         const int next = p.Find("crate: hit by bullet", second);
         ASSERT_GT(next, second) << "the second bullet reaches the crate";
         EXPECT_EQ(p.Find("crate: shot by walkerdemo_pistol", next), next + 1);
         double first = -1.0, then = -1.0;
         ASSERT_EQ(std::sscanf(p.lines[size_t(hit)].c_str(), "crate: hit by bullet, health %lf", &first), 1);
         ASSERT_EQ(std::sscanf(p.lines[size_t(next)].c_str(), "crate: hit by bullet, health %lf", &then), 1);
         EXPECT_LE(then, first - 1.0) << "the first bullet's 10 points";
         EXPECT_GT(p.Find("wpn: walker reloads walkerdemo_pistol, clip 6 of 6", second), second);
         // The body's weapon manager plays the reload.
         EXPECT_GT(p.Find("body: walker plays its weapon action with RELOAD_PISTOL", second), second);
     }},
    // The grenade command (G, the pad's left trigger): held, the walker
    // aims its grenade and the preview finds where it lands; let go, it
    // throws, and the thrown grenade goes off (after the crate's, which
    // went off before the first frame of the aim).
    {"grenade_key", 200, "40 key G down\n80 key G up\n",
     [](const PLAYED& p) {
         const int curve = p.Find("grenade curve: ");
         ASSERT_GE(curve, 0) << "the preview while aiming";
         EXPECT_GT(p.Find("grenade: OnExplode", curve), curve) << "the thrown grenade";
     }},
    {"grenade_pad", 200, "5 pad attach\n40 pad axis left_trigger 1\n80 pad axis left_trigger 0\n",
     [](const PLAYED& p) {
         const int curve = p.Find("grenade curve: ");
         ASSERT_GE(curve, 0) << "the preview while aiming";
         EXPECT_GT(p.Find("grenade: OnExplode", curve), curve) << "the thrown grenade";
     }},
    // Walked up to the crate, the cover command (Q) takes the crate's low
    // floor cover: carried in front of its edge, in cover once there;
    // pressed again, it leaves it.
    {"cover_crate", 180,
     "10 key A down\n37 key A up\n40 key W down\n52 key W up\n80 key Q down\n82 key Q up\n"
     "140 key Q down\n142 key Q up\n",
     [](const PLAYED& p) {
         const int taken = p.Find("cover: walker takes cover at crate/crate_cover (low, facing ");
         ASSERT_GE(taken, 0);
         EXPECT_GT(p.Find("cover: walker leaves cover at crate/crate_cover", taken), taken);
     }},
    // At the low wall beyond the guard's post (x 6 to 8, its near face at
    // z -1.15), reached by stepping left and walking up to it: the cover
    // command takes its cover, 0.3 in front of the edge; there the side
    // moves drag the walker along it at 1.5 a second (right first, as far
    // as the usable range goes: the edge's x 8 end less 1.51, then 16
    // frames left), and pulling away from the wall leaves it.
    {"cover_wall", 300,
     "10 key A down\n98 key A up\n100 key W down\n109 key W up\n130 key Q down\n132 key Q up\n"
     "160 key D down\n190 key D up\n200 key A down\n216 key A up\n240 key S down\n270 key S up\n",
     [](const PLAYED& p) {
         const int taken = p.Find("cover: walker takes cover at floor/cover_wall (low, ");
         ASSERT_GE(taken, 0);
         ASSERT_GE(p.samples.size(), 10u);
         EXPECT_NEAR(p.samples[5].z, -1.45, 0.01) << "in front of the edge";
         EXPECT_NEAR(p.samples[6].x, 8.0 - 1.51, 0.01) << "at the usable end on the right";
         EXPECT_NEAR(p.samples[6].z, -1.45, 0.01);
         EXPECT_NEAR(p.samples[7].x - p.samples[6].x, 16.0 / 32.0 * 1.5, 0.05) << "back left";
         EXPECT_NEAR(p.samples[7].z, -1.45, 0.01);
         EXPECT_GT(p.Find("cover: walker leaves cover at floor/cover_wall", taken), taken);
         EXPECT_LT(p.samples.back().z, -2.5) << "pulled away";
     }},
    // At the low wall, in its cover as above, the cover command with a side
    // move held rolls the walker along the edge (its roll: 2 m forward in
    // 0.6 s, turned along the edge): it comes back into the same cover
    // further along, at the usable end on the left (0.49 from the edge's
    // x 8 end), where the cover command leaves it.
    {"cover_roll", 270,
     "10 key A down\n98 key A up\n100 key W down\n109 key W up\n130 key Q down\n132 key Q up\n"
     "170 key A down\n172 key Q down\n174 key Q up\n175 key A up\n240 key Q down\n242 key Q up\n",
     [](const PLAYED& p) {
         const int taken = p.Find("cover: walker takes cover at floor/cover_wall (low, ");
         ASSERT_GE(taken, 0);
         const int rolled = p.Find("body: walker rolls front with HO_SIT_ROLL from (", taken);
         ASSERT_GT(rolled, taken);
         double x = 0.0, y = 0.0, z = 0.0;
         ASSERT_EQ(std::sscanf(p.lines[size_t(rolled)].c_str(),
                               "body: walker rolls front with HO_SIT_ROLL from (%lf, %lf, %lf)", &x, &y, &z),
                   3);
         EXPECT_NEAR(z, -1.45, 0.01) << "from its place in cover";
         ASSERT_GE(p.samples.size(), 8u);
         EXPECT_NEAR(p.samples[7].x, 8.0 - 0.49, 0.02) << "at the usable end on the left";
         EXPECT_GT(p.samples[7].x, x + 0.5) << "further along";
         EXPECT_NEAR(p.samples[7].z, -1.45, 0.01) << "in front of the edge";
         EXPECT_GT(p.Find("cover: walker leaves cover at floor/cover_wall", taken), rolled) << "in cover until then";
     }},
    // "2" takes the gravity link in hand (the pistol to the holster), a
    // step left puts the crate on the camera's line and fire held takes it
    // at its resting height (its centre 0.5 up), holds it on the aim line
    // and, let go, drops it from above a metre.
    {"gravity_link", 260,
     "20 key 2 down\n22 key 2 up\n30 key A down\n57 key A up\n110 mouse button 0 down\n200 mouse button 0 up\n",
     [](const PLAYED& p) {
         const int armed = p.Find("wpn: walker puts walkerdemo_gravlink in right_hand");
         ASSERT_GE(armed, 0);
         const int held = p.Find("gravlink: walker holds crate at (", armed);
         ASSERT_GT(held, armed);
         const int dropped = p.Find("gravlink: walker drops crate at (", held);
         ASSERT_GT(dropped, held);
         double x = 0.0, low = 0.0, high = 0.0, z = 0.0;
         ASSERT_EQ(std::sscanf(p.lines[size_t(held)].c_str(), "gravlink: walker holds crate at (%lf, %lf, %lf)", &x,
                               &low, &z),
                   3);
         ASSERT_EQ(std::sscanf(p.lines[size_t(dropped)].c_str(), "gravlink: walker drops crate at (%lf, %lf, %lf)", &x,
                               &high, &z),
                   3);
         EXPECT_NEAR(low, 0.5, 0.1) << "taken where it rests";
         EXPECT_GT(high, 1.0) << "lifted";
         // The pistol's fire stays out of it while the link is in hand.
         EXPECT_LT(p.Find("wpn: walker fires", armed), 0);
     }},
    // Left standing in the open, the walker is the soldiers' enemy (the two
    // units the level spawns behind the camera's start): each sees it and
    // shouts, and within 20 s the one that leads their group, once the
    // level's guard is dead (main kills it at 3 s), has walked to the low
    // wall's hideout, taken its cover and fires from it at the walker. Their
    // bullets reach the walker's health, 1.5 points each (15 % of their 10),
    // and each hit is heard by the soldier that fired it, the walker alive.
    // The bodies cross-fade and run at least ten of the body's state types.
    {"soldiers_fight", 640, "",
     [](const PLAYED& p) {
         const int seen = p.Find("soldier: guard_spawn__demo_soldier_spwn_");
         ASSERT_GE(seen, 0);
         EXPECT_NE(p.lines[size_t(seen)].find(" sees walker"), std::string::npos) << p.lines[size_t(seen)];
         EXPECT_GT(p.Find("sound: guard_spawn__demo_soldier_spwn_", seen), seen) << "a shout on seeing it";
         const int cover = p.Find("ai: guard_spawn__demo_soldier_spwn_");
         ASSERT_GT(cover, seen) << "a soldier takes cover";
         const std::string& line = p.lines[size_t(cover)];
         const std::string tail = " takes cover at floor/cover_wall (low)";
         ASSERT_GT(line.size(), tail.size());
         EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
         const std::string soldier = line.substr(4, line.size() - tail.size() - 4);
         const int fired = p.Find("soldier: " + soldier + " fires single", cover);
         ASSERT_GT(fired, cover) << "shoots from its cover";
         const int hit = p.Find("walker: hit by bullet, health ", fired);
         ASSERT_GT(hit, fired) << "its bullet reaches the walker";
         EXPECT_GT(p.Find("soldier: " + soldier + " hurt its enemy by 1.5", hit), hit) << "and it hears so";
         // The walker's health (in percent, before each hit) falls by 1.5 a
         // hit between them (regeneration waits 2 s after a hit).
         std::vector<double> health;
         for (const std::string& l : p.lines) {
             double h = 0.0;
             if (std::sscanf(l.c_str(), "walker: hit by bullet, health %lf", &h) == 1)
                 health.push_back(h);
         }
         ASSERT_GE(health.size(), 20u);
         EXPECT_NEAR(health.front(), 100.0, 0.5);
         EXPECT_NEAR(health[1], 98.5, 0.5);
         EXPECT_LT(health.back(), 80.0);
         EXPECT_LT(p.Find("walker: dies"), 0) << "not yet";
         // The shut-down's counts.
         int fades = 0, types = 0;
         for (const std::string& l : p.lines) {
             std::sscanf(l.c_str(), "anim: %d fade node", &fades);
             std::sscanf(l.c_str(), "body: %d of 45 state types ran", &types);
         }
         EXPECT_GE(fades, 1);
         EXPECT_GE(types, 10);
     }},
    // Left standing there longer, the walker falls to the soldiers' fire
    // within 55 s (the soldiers' spawn places come from the game's random
    // sequence, and where one stands in the other's line of fire some of
    // their bullets hit each other): the soldier whose bullet kills it
    // hears that it killed, and two seconds on the level starts again from
    // its start, the walker at full health. (It falls at about 40 s and is
    // shot anew a second after the restart: the run ends there, 1,800
    // frames its bound.)
    {"soldiers_kill_walker", 1800, "",
     [](const PLAYED& p) {
         const int dies = p.Find("walker: dies of bullet");
         ASSERT_GE(dies, 0);
         int killed = -1;
         for (const char* soldier : {"0", "1"})
             killed = std::max(killed, p.Find(std::string("soldier: guard_spawn__demo_soldier_spwn_") + soldier +
                                                  " hurt its enemy by 1.500000, killed 1",
                                              dies));
         EXPECT_GT(killed, dies) << "the soldier that killed it hears so";
         const int again = p.Find("main: the level demo starts again", dies);
         ASSERT_GT(again, dies);
         EXPECT_GT(p.Find("global: level start 2", again), again);
         EXPECT_GT(p.Find("walker: hit by bullet, health 100", again), again) << "alive again, shot anew";
     },
     [](const PLAYED& p) {
         const int dies = p.Find("walker: dies of bullet");
         const int again = dies < 0 ? -1 : p.Find("main: the level demo starts again", dies);
         const int start = again < 0 ? -1 : p.Find("global: level start 2", again);
         return start >= 0 && p.Find("walker: hit by bullet, health 100", start) >= 0 &&
                (p.Find("soldier: guard_spawn__demo_soldier_spwn_0 hurt its enemy by 1.500000, killed 1", dies) >= 0 ||
                 p.Find("soldier: guard_spawn__demo_soldier_spwn_1 hurt its enemy by 1.500000, killed 1", dies) >= 0);
     }},
    // The walker turned toward the wall's hideout (75 degrees to the right
    // of its start's view: the leading soldier takes its cover about 9.7 m
    // away, at (6.4, 0, 0), open to the walker's side) fires twice its clip
    // of six once the soldier is there (by 13 s): ten of the pistol's
    // 10-point bullets take the soldier's 100 points, it falls as a ragdoll
    // and its corpse starts.
    {"walker_kills_soldier", 640,
     "10 mouse move -1 0\n20 mouse move -152 0\n"
     "440 mouse button 0 down\n442 mouse button 0 up\n450 mouse button 0 down\n452 mouse button 0 up\n"
     "460 mouse button 0 down\n462 mouse button 0 up\n470 mouse button 0 down\n472 mouse button 0 up\n"
     "480 mouse button 0 down\n482 mouse button 0 up\n490 mouse button 0 down\n492 mouse button 0 up\n"
     "500 key R down\n502 key R up\n"
     "540 mouse button 0 down\n542 mouse button 0 up\n550 mouse button 0 down\n552 mouse button 0 up\n"
     "560 mouse button 0 down\n562 mouse button 0 up\n570 mouse button 0 down\n572 mouse button 0 up\n"
     "580 mouse button 0 down\n582 mouse button 0 up\n590 mouse button 0 down\n592 mouse button 0 up\n",
     [](const PLAYED& p) {
         const int cover = p.Find("ai: guard_spawn__demo_soldier_spwn_");
         ASSERT_GE(cover, 0);
         const std::string& line = p.lines[size_t(cover)];
         const std::string soldier = line.substr(4, line.find(" takes cover") - 4);
         const int hit = p.Find("soldier: " + soldier + " wounded, health 90", cover);
         ASSERT_GT(hit, cover) << "the first bullet wounds it";
         // Its body reacts and it shouts (the hit reaction plays at most
         // every half a second, the wounds come 10 frames apart).
         EXPECT_GT(p.Find("body: " + soldier + " reacts to a hit with HIT_CHEST", cover), cover);
         const int shout = p.Find("sound: " + soldier + " plays ex_guard", hit);
         ASSERT_GT(shout, hit);
         EXPECT_NE(p.lines[size_t(shout)].find("_hit_rnd"), std::string::npos) << p.lines[size_t(shout)];
         const int dies = p.Find("soldier: " + soldier + " dies of bullet", hit);
         ASSERT_GT(dies, hit);
         EXPECT_GT(p.Find("body: " + soldier + "'s ragdoll takes over", dies), dies);
         EXPECT_GT(p.Find("ai: unit " + soldier + " finished: its corpse starts", dies), dies);
     }},
};

TEST(DemoPlay, EachControlDoesWhatItSays)
{
    // Cases with the same input and frame count read one run (a case that
    // ends its run early has one of its own).
    std::map<std::tuple<std::string, int, std::string>, std::shared_future<PLAYED>> byInput;
    std::vector<std::shared_future<PLAYED>> runs;
    for (const CASE& c : kCases) {
        auto [run, added] = byInput.try_emplace({c.input, c.frames, c.done ? c.name : ""});
        if (added)
            run->second =
                std::async(std::launch::async, Play, std::string(c.name), std::string(c.input), c.frames, false, c.done)
                    .share();
        runs.push_back(run->second);
    }
    const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
    for (size_t i = 0; i < runs.size(); ++i) {
        const PLAYED& played = runs[i].get();
        SCOPED_TRACE(kCases[i].name);
        const int parts = result->total_part_count();
        EXPECT_EQ(played.exit, 0);
        EXPECT_GE(played.Find("player: walker reads its controls from \"input_ctx_game\" of user 0"), 0);
        kCases[i].check(played);
        // A case that failed shows its run.
        if (result->total_part_count() != parts)
            ADD_FAILURE() << played.log;
    }
}

// The walker's body machine on the route tables the build packed: it runs,
// takes cover and rolls along it as it does on routes of its own.
TEST(DemoPlay, OnThePackagedRoutesTheWalkerMovesTakesCoverAndRolls)
{
    std::vector<const CASE*> cases;
    for (const CASE& c : kCases)
        for (const char* name : {"forward", "cover_crate", "cover_roll"})
            if (std::string(c.name) == name)
                cases.push_back(&c);
    ASSERT_EQ(cases.size(), 3u);
    std::vector<std::future<PLAYED>> runs;
    for (const CASE* c : cases)
        runs.push_back(std::async(std::launch::async, Play, std::string(c->name), std::string(c->input), c->frames,
                                  true, std::function<bool(const PLAYED&)>()));
    for (size_t i = 0; i < runs.size(); ++i) {
        const PLAYED played = runs[i].get();
        SCOPED_TRACE(cases[i]->name);
        EXPECT_EQ(played.exit, 0);
        EXPECT_GE(played.Find("route cache: fsm_walker.ps: 6 states"), 0) << played.log;
        EXPECT_GE(played.Find("level demo: 1 state-machine route tables from the package"), 0);
        cases[i]->check(played);
    }
}

}   // namespace
