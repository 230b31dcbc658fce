// plrtool: the player's data as the game reads it.
//
//   plrtool camdesc FILE.ps [-switch A B]
//   plrtool timeeffect FILE.ps NAME
//   plrtool buckshot SEED COUNT X Y Z SPREAD
//   plrtool preset PRESETS.ps FILE.tpl PRESET X Y Z NAME
//   plrtool look [FILE.ps] -stick X Y -frames N -dt S
//   plrtool blend KIND SPEED MAXSPEED P Q DT
//   plrtool shake FILE.ps PRESET -frames N -dt S
//
// Reads the first section of FILE.ps as the class database reads a player
// camera's description and prints one line per mode, in the
// description's order:
//   mode NAME parent PARENT fov F base (X, Y, Z) tran BASE INTEREST FOV DIST
// (PARENT "-" for none; each tran the name of the block's default
// transition, "-" for the built-in one), then one line per transition in
// the list's order:
//   transition NAME KIND speed S maxSpeed M [compensateRoot] [exclusive]
// With -switch A B it prints instead the mode a camera in mode A switches
// to when B is asked for ("mode NAME": B, or "default" for an unknown B),
// then one line per block, "BLOCK TRAN KIND": the transition that block
// takes from A (B's "tranList" entry for A, else its "tran"; "-" the
// built-in one, "none" for a block without one, which changes at once).
// timeeffect reads FILE.ps as the section of a "time_effect" class (each key
// an effect, its curve the key "spline" of its section) and prints
// "NAME: T s of game time", the game time the effect NAME spans (0 for an
// unknown name).
// A missing or unreadable file prints its error, exit 1; so does one that
// does not parse (the loader's report) and, for camdesc, one whose first
// value is no section.
//
// buckshot prints the pellet directions a receiver of a multi-pellet shot
// makes, one "X Y Z" line each to three decimals (none for count 0): the
// shot's direction (X, Y, Z) and spread in degrees as the message carries
// them, the pellets drawn from SEED (0-255), COUNT (0-255) of them.
// Arguments that are no such numbers print the usage, exit 1.
//
// preset reads PRESETS.ps as the record "inst_constructor.ps" and applies
// the appearance preset PRESET to an instance of the template FILE.tpl
// named NAME at (X, Y, Z), as the host of a game does, and prints the
// objects with geometry it shows, one name a line in the template's order:
// the same for the same place and name on every run. A missing, unreadable
// or unparsable file prints its error, exit 1.
//
// look reads the section "plr_input" of FILE.ps (the defaults without a
// file) as a player input's description and holds the game-pad stick at
// (X, Y) for N frames of S seconds (X the horizontal deflection, positive
// turning left; Y the vertical, positive looking down), printing per frame
// "frame F: accel A yaw Y pitch P": the acceleration factor after the
// frame and the frame's turn in degrees. blend moves P toward Q over DT by
// a camera blend kind KIND ("instant", "proportional",
// "linear"; any other text is instant) and prints the new value.
//
// shake reads the section "shakes" of FILE.ps as a camera's shake presets
// and runs the preset PRESET for N frames of S seconds from the random
// generator's start, printing per frame
//   t T pos (X, Y, Z) rot (X, Y, Z) aim (A, B) pad (L, R)
// the time, the preset's translation, its rotation in degrees (camera and
// player shake together), its aim delta and its two vibration levels. A
// preset the file lacks (or refused) prints "plrtool: PRESET: no such
// shake", exit 1.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_tool_main.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fx/cam_shake.h"
#include "engine/input/inp_action.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/player/inst_constr_mgr.h"
#include "engine/player/plr_cam_desc.h"
#include "engine/player/plr_input.h"
#include "engine/player/plr_time_effect.h"
#include "engine/player/ws_plr_weapon_sync.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

const char kPlrtoolUsage[] = "usage: plrtool camdesc FILE.ps [-switch A B] | plrtool timeeffect FILE.ps NAME\n"
                             "       plrtool buckshot SEED COUNT X Y Z SPREAD\n"
                             "       plrtool preset PRESETS.ps FILE.tpl PRESET X Y Z NAME\n"
                             "       plrtool look [FILE.ps] -stick X Y -frames N -dt S\n"
                             "       plrtool blend KIND SPEED MAXSPEED P Q DT\n"
                             "       plrtool shake FILE.ps PRESET -frames N -dt S\n"
                             "  camdesc   the modes and transitions of the camera description in FILE.ps;\n"
                             "            with -switch, the mode and transitions of a switch from A to B\n"
                             "  timeeffect  the game time the time effect NAME of FILE.ps spans\n"
                             "  buckshot  the pellet directions a receiver of the shot makes (SEED, COUNT 0-255)\n"
                             "  preset    the objects the preset shows on the instance NAME at (X, Y, Z)\n"
                             "  look      the player input's turn per frame with the stick held at (X, Y)\n"
                             "  blend     the next value of P moving toward Q by a camera blend kind\n"
                             "  shake     the shake preset PRESET of FILE.ps's \"shakes\", frame by frame\n";

// The whole text as a finite number.
bool ParseNumber(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(out);
}

bool ParseByte(const char* text, uint8_t& out)
{
    double value = 0.0;
    if (!ParseNumber(text, value) || value < 0.0 || value > 255.0 || value != std::floor(value))
        return false;
    out = uint8_t(value);
    return true;
}

int Buckshot(const char* const* argv, std::FILE* out, std::FILE* err)
{
    MP_BUCKSHOT_REC sent;
    double x = 0.0, y = 0.0, z = 0.0, spread = 0.0;
    if (!ParseByte(argv[0], sent.seed) || !ParseByte(argv[1], sent.count) || !ParseNumber(argv[2], x) ||
        !ParseNumber(argv[3], y) || !ParseNumber(argv[4], z) || !ParseNumber(argv[5], spread)) {
        std::fputs(kPlrtoolUsage, err);
        return 1;
    }
    sent.direction = {float(x), float(y), float(z)};
    sent.spread = float(spread);
    // Through the message's wire form, as a receiver reads it.
    const m3dBOX box = wsBuckshotBox();
    ds::BIT_STREAM stream(64);
    sent.Write(stream, box);
    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    MP_BUCKSHOT_REC received;
    if (!received.Read(reader, box)) {
        std::fputs("plrtool: the shot does not read back\n", err);
        return 1;
    }
    dsVECTOR<m3dV> pellets;
    wsBuckshotDirections(received, pellets);
    for (const m3dV& p : pellets)
        std::fprintf(out, "%.3f %.3f %.3f\n", double(p.x), double(p.y), double(p.z));
    return 0;
}

const char* NameOr(dsSTRID name, const char* none) { return name.IsEmpty() ? none : name.GetStr(); }

const char* TranName(const camBLEND* transition) { return transition ? NameOr(transition->GetName(), "-") : "-"; }

void PrintDesc(const wsCAM_DESC& desc, std::FILE* out)
{
    for (const wsCAM_MODE& mode : desc.GetModes()) {
        const m3dV& base = mode.base.values[0];
        std::fprintf(out, "mode %s parent %s fov %g base (%g, %g, %g) tran %s %s %s %s\n", NameOr(mode.name, "-"),
                     NameOr(mode.parent, "-"), double(mode.fov.values[0]), double(base.x), double(base.y),
                     double(base.z), TranName(mode.base.transition.Get()), TranName(mode.interest.transition.Get()),
                     TranName(mode.fov.transition.Get()), TranName(mode.dist.transition.Get()));
    }
    const camBLEND_LIST& list = desc.GetTransitions();
    for (int32_t i = 0; i < list.Count(); ++i) {
        const camBLEND* t = list[i];
        std::fprintf(out, "transition %s %s speed %g maxSpeed %g%s%s\n", TranName(t), camBlendKindName(t->GetKind()),
                     double(t->GetSpeed()), double(t->GetMaxSpeed()), t->IsCompensateRoot() ? " compensateRoot" : "",
                     t->IsCompensateRootExclusive() ? " exclusive" : "");
    }
}

void PrintSwitch(const wsCAM_DESC& desc, const char* from, const char* to, std::FILE* out)
{
    const dsSTRID previous(from);
    const wsCAM_MODE* mode = desc.FindMode(dsSTRID(to));
    if (!mode)
        mode = desc.FindMode(dsSTRID("default"));
    std::fprintf(out, "mode %s\n", NameOr(mode->name, "-"));
    const wsCAM_BLOCK_TRANS* blocks[] = {&mode->base, &mode->interest, &mode->fov, &mode->dist};
    const char* names[] = {"base", "interest", "fov", "dist"};
    for (int i = 0; i < 4; ++i) {
        const camBLEND* t = blocks[i]->For(previous);
        if (t)
            std::fprintf(out, "%s %s %s\n", names[i], TranName(t), camBlendKindName(t->GetKind()));
        else
            std::fprintf(out, "%s none instant\n", names[i]);
    }
}

// The file's text parsed, with the loader made for it (the caller destroys
// it); a null section after the reason is on err.
psSECTION ParseFile(const char* path, std::FILE* err)
{
    int32_t size = 0;
    int readError = 0;
    char* data = osReadWholeFileBytes(path, &size, &readError);
    psLoaderCreate();
    if (!data) {
        std::fprintf(err, "plrtool: %s: cannot read: %s\n", path, osErrorText(readError));
        return psSECTION();
    }
    const dsSTRING text(data, size);
    dsFree(data);
    const psSECTION root = psLOADER::Get()->ParseText(text, "root", nullptr, path);
    if (root.IsNull()) {
        const dsSTRING& reason = psLOADER::Get()->GetError();
        std::fprintf(err, "plrtool: %s: %s\n", path, reason.IsEmpty() ? "does not parse" : reason.CStr());
    }
    return root;
}

int TimeEffect(const char* path, const char* name, std::FILE* out, std::FILE* err)
{
    const psSECTION root = ParseFile(path, err);
    int status = 1;
    if (!root.IsNull()) {
        wsTIME_EFFECT_DESC desc;
        desc.ReadEffects(root);
        std::fprintf(out, "%s: %g s of game time\n", name, double(desc.GetIngameEffectTime(desc.Find(name))));
        status = 0;
    }
    psLoaderDestroy();
    return status;
}

int CamDesc(const char* path, const char* from, const char* to, std::FILE* out, std::FILE* err)
{
    int status = 0;
    const psSECTION root = ParseFile(path, err);
    const psSECTION first = root.IsNull() || root.Count() == 0 ? psSECTION() : psSECTION::FromData(root.GetValueAt(0));
    if (root.IsNull()) {
        status = 1;
    } else if (first.IsNull()) {
        std::fprintf(err, "plrtool: %s: not a camera description (its first value is no section)\n", path);
        status = 1;
    } else {
        wsCAM_DESC desc;
        desc.ReadParams(first, path);
        if (from)
            PrintSwitch(desc, from, to, out);
        else
            PrintDesc(desc, out);
    }
    psLoaderDestroy();
    return status;
}

int Preset(const char* const* argv, std::FILE* out, std::FILE* err)
{
    double at[3] = {};
    for (int i = 0; i < 3; ++i)
        if (!ParseNumber(argv[3 + i], at[i])) {
            std::fputs(kPlrtoolUsage, err);
            return 1;
        }
    const psSECTION record = ParseFile(argv[0], err);
    int status = 1;
    fioFILE_MEM file;
    objTEMPLATE tpl;
    if (record.IsNull()) {
    } else if (!file.LoadFile(argv[1])) {
        std::fprintf(err, "plrtool: %s: cannot read\n", argv[1]);
    } else {
        objSetLoadFile(&file, true);
        const bool loaded = tpl.Load(nullptr, true, nullptr);
        objSetLoadFile(nullptr, false);
        if (!loaded) {
            std::fprintf(err, "plrtool: %s: not a template\n", argv[1]);
        } else {
            instCONSTR_MGR& manager = instCONSTR_MGR::Get();
            manager.AddPresets(record);
            objSCENE scene;
            objINSTANCE* instance = scene.CreateInstance(&tpl, nullptr);
            instance->SetName(argv[6]);
            instance->SetPosition(m3dV{float(at[0]), float(at[1]), float(at[2])});
            dsVECTOR<int16_t> collision;
            manager.ApplyPreset(argv[2], instance, collision, false);
            m3dOBJECT::Walk(instance->GetRootObject(), [out](m3dOBJECT* object) {
                if (object->geom && !(object->hideFlags & m3dHIDE_NODE))
                    std::fprintf(out, "%s\n", object->GetName());
                return true;
            });
            scene.RemoveInstance(instance);
            manager.Clear();
            status = 0;
        }
    }
    psLoaderDestroy();
    return status;
}

// argv: [FILE.ps] -stick X Y -frames N -dt S.
int Look(int count, const char* const* argv, std::FILE* out, std::FILE* err)
{
    const char* path = count == 8 ? argv[0] : nullptr;
    const char* const* rest = argv + (path ? 1 : 0);
    double x = 0.0, y = 0.0, frames = 0.0, dt = 0.0;
    if (std::strcmp(rest[0], "-stick") != 0 || !ParseNumber(rest[1], x) || !ParseNumber(rest[2], y) ||
        std::strcmp(rest[3], "-frames") != 0 || !ParseNumber(rest[4], frames) || frames < 0.0 || frames > 1e6 ||
        frames != std::floor(frames) || std::strcmp(rest[5], "-dt") != 0 || !ParseNumber(rest[6], dt) || dt < 0.0) {
        std::fputs(kPlrtoolUsage, err);
        return 1;
    }
    psSECTION section;
    if (path) {
        const psSECTION root = ParseFile(path, err);
        if (root.IsNull()) {
            psLoaderDestroy();
            return 1;
        }
        section = root.GetSectionDef("plr_input");
    } else {
        psLoaderCreate();
    }
    inpRegisterInputActions();
    {
        dsREF_PTR<plrINPUT_DESC> desc(new plrINPUT_DESC());
        desc->ReadParams(section, path ? path : "defaults");
        plrINPUT input;
        input.SetDesc(desc.Get());
        gsiCONTEXT::REF context = gsiCONTEXT::REF::Create();
        const auto hold = [&context](const char* name, double value) {
            gsiCOMMAND* command = context->AddCmd(dsSTRID(name));
            command->value = float(value);
            command->state = value != 0.0 ? gsiCMD_ON : 0u;
        };
        hold("rotate_left", x > 0.0 ? x : 0.0);
        hold("rotate_right", x < 0.0 ? -x : 0.0);
        hold("look_down", y > 0.0 ? y : 0.0);
        hold("look_up", y < 0.0 ? -y : 0.0);
        input.SetContext(context);
        gsFRAME_STATE::SetFrameTime(float(dt));
        for (int f = 1; f <= int(frames); ++f) {
            input.ReadLook();
            const m3dV delta = input.GetLookDelta();
            std::fprintf(out, "frame %d: accel %g yaw %g pitch %g\n", f, double(input.GetAccelFactor()),
                         double(delta.y), double(delta.x));
            input.PostUpdate();
        }
    }
    inpUnregisterInputActions();
    psLoaderDestroy();
    return 0;
}

int Blend(const char* const* argv, std::FILE* out, std::FILE* err)
{
    double speed = 0.0, maxSpeed = 0.0, p = 0.0, q = 0.0, dt = 0.0;
    if (!ParseNumber(argv[1], speed) || !ParseNumber(argv[2], maxSpeed) || !ParseNumber(argv[3], p) ||
        !ParseNumber(argv[4], q) || !ParseNumber(argv[5], dt)) {
        std::fputs(kPlrtoolUsage, err);
        return 1;
    }
    camBLEND_PTR transition = camCreateBlend(dsSTRING(argv[0]));
    transition->SetSpeed(float(speed), float(maxSpeed));
    float value = float(p);
    transition->BlendScalar(value, float(q), float(dt));
    std::fprintf(out, "%s: %g\n", camBlendKindName(transition->GetKind()), double(value));
    return 0;
}

// argv: FILE.ps PRESET -frames N -dt S.
int Shake(const char* const* argv, std::FILE* out, std::FILE* err)
{
    double frames = 0.0, dt = 0.0;
    if (std::strcmp(argv[2], "-frames") != 0 || !ParseNumber(argv[3], frames) || frames < 0.0 || frames > 1e6 ||
        frames != std::floor(frames) || std::strcmp(argv[4], "-dt") != 0 || !ParseNumber(argv[5], dt) || dt < 0.0) {
        std::fputs(kPlrtoolUsage, err);
        return 1;
    }
    const psSECTION root = ParseFile(argv[0], err);
    if (root.IsNull()) {
        psLoaderDestroy();
        return 1;
    }
    int status = 0;
    {
        camSHAKE_LIBRARY library;
        library.Load(root.GetSectionDef("shakes"));
        const int32_t index = library.Find(dsSTRID(argv[1]));
        if (index < 0) {
            std::fprintf(err, "plrtool: %s: no such shake\n", argv[1]);
            status = 1;
        } else {
            camSHAKE_PRESET preset(library[index], camSHAKE_TIME_LIMITS(), dsSTRID(), 1.0f, dsSTRID());
            for (int f = 1; f <= int(frames); ++f) {
                preset.Update(float(dt));
                m3dV pos;
                m3dV rot;
                preset.Evaluate(pos, rot);
                rot += preset.PlayerRotation();
                const m3dV2 aim = preset.AimDelta();
                const m3dV2 pad = preset.Vibration();
                // + 0.0: a zero of either sign prints as 0.000.
                const double values[] = {pos.x, pos.y, pos.z, rot.x, rot.y, rot.z, aim.u, aim.v, pad.u, pad.v};
                double shown[10];
                for (int i = 0; i < 10; ++i)
                    shown[i] = values[i] + 0.0;
                std::fprintf(out,
                             "t %.2f pos (%.3f, %.3f, %.3f) rot (%.3f, %.3f, %.3f) aim (%.3f, %.3f) pad (%.3f, %.3f)\n",
                             double(preset.GetTime()), shown[0], shown[1], shown[2], shown[3], shown[4], shown[5],
                             shown[6], shown[7], shown[8], shown[9]);
            }
        }
    }
    psLoaderDestroy();
    return status;
}

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kPlrtoolUsage, out);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "camdesc") == 0)
        return CamDesc(argv[2], nullptr, nullptr, out, err);
    if (argc == 6 && std::strcmp(argv[1], "camdesc") == 0 && std::strcmp(argv[3], "-switch") == 0)
        return CamDesc(argv[2], argv[4], argv[5], out, err);
    if (argc == 4 && std::strcmp(argv[1], "timeeffect") == 0)
        return TimeEffect(argv[2], argv[3], out, err);
    if (argc == 8 && std::strcmp(argv[1], "buckshot") == 0)
        return Buckshot(argv + 2, out, err);
    if (argc == 9 && std::strcmp(argv[1], "preset") == 0)
        return Preset(argv + 2, out, err);
    if ((argc == 9 || argc == 10) && std::strcmp(argv[1], "look") == 0)
        return Look(argc - 2, argv + 2, out, err);
    if (argc == 8 && std::strcmp(argv[1], "blend") == 0)
        return Blend(argv + 2, out, err);
    if (argc == 8 && std::strcmp(argv[1], "shake") == 0)
        return Shake(argv + 2, out, err);
    std::fputs(kPlrtoolUsage, err);
    return 1;
}

}   // namespace

int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
