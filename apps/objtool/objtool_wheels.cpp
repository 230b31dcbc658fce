// objtool's value-controller command: "wheels FILE.cls CLASS DIST [MODEL]"
// reads the section CLASS of the class file, binds each record of its
// "ws_vehicle" "controls" to the model (MODEL, else the class's "nameTpl"
// with ".tpl" beside the class file), moves the model DIST along its forward
// axis (z, the way a vehicle drives) in one step of 1 s and prints one line
// per controller: its node, its kind and its value, "%.1f". The probe
// direction is the class's "shootRayX/Y/Z" ((0, -1, 0)) in the model's
// frame. A record naming no node prints "objtool: NODE: no node", one whose
// kind needs a reference node it does not find "objtool: NODE: no reference
// node REF", both on stderr with the other records still printed, exit 1.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "apps/objtool/objtool.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/world/ws_value_ctrl.h"

namespace {

// The class file parsed into `file`; false with the reason written.
bool ParseClassFile(const char* path, psSECTION& file, std::FILE* err)
{
    int32_t size = 0;
    int readError = 0;
    const std::unique_ptr<char, void (*)(void*)> bytes(osReadWholeFileBytes(path, &size, &readError), dsFree);
    if (!bytes) {
        std::fprintf(err, "objtool: %s: cannot read: %s\n", path, osErrorText(readError != 0 ? readError : EIO));
        return false;
    }
    psPARSER parser;
    parser.SetMacroResolver(&psLOADER::ResolveMacro, psLOADER::Get());
    file.Create();
    if (parser.Parse(bytes.get(), bytes.get() + size, file))
        return true;
    std::fprintf(err, "objtool: %s(%d): %s\n", path, parser.GetLine(), parser.GetError().CStr());
    return false;
}

bool LoadModel(const char* path, objTEMPLATE& tpl, std::FILE* err)
{
    fioFILE_MEM file;
    fioClearEarlyEnd();
    if (!objtoolReadFile(path, file, err))
        return false;
    objSetLoadFile(&file, true);
    const bool ok = tpl.Load(nullptr, true, nullptr);
    objSetLoadFile(nullptr, false);
    if (!ok)
        objtoolPrintRefused(path, "not a template", err);
    return ok;
}

int Wheels(const char* clsPath, const char* className, const char* distText, const char* modelPath, std::FILE* out,
           std::FILE* err)
{
    char* end = nullptr;
    const float dist = std::strtof(distText, &end);
    if (end == distText || *end != '\0') {
        std::fprintf(err, "objtool: %s: not a distance\n", distText);
        return 2;
    }
    psLoaderCreate();
    psSECTION file;
    if (!ParseClassFile(clsPath, file, err))
        return 1;
    const psSECTION cls = file.GetSectionDef(className);
    if (cls.IsNull()) {
        std::fprintf(err, "objtool: %s: no class %s\n", clsPath, className);
        return 1;
    }
    std::string model;
    if (modelPath) {
        model = modelPath;
    } else {
        dsSTRING nameTpl;
        if (!cls.GetString("nameTpl", nameTpl) || nameTpl.IsEmpty()) {
            std::fprintf(err, "objtool: %s: class %s names no template\n", clsPath, className);
            return 1;
        }
        const std::string path = clsPath;
        const size_t slash = path.find_last_of('/');
        model = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + nameTpl.CStr() + ".tpl";
    }
    objTEMPLATE tpl;
    if (!LoadModel(model.c_str(), tpl, err))
        return 1;
    m3dOBJECT* root = tpl.root;
    if (!root) {
        std::fprintf(err, "objtool: %s: no objects\n", model.c_str());
        return 1;
    }

    const psSECTION own = cls.GetSectionDef("ws_vehicle");
    m3dV probe{0.0f, -1.0f, 0.0f};
    own.GetFloat("shootRayX", probe.x);
    own.GetFloat("shootRayY", probe.y);
    own.GetFloat("shootRayZ", probe.z);
    std::vector<wsVALUE_CTRL_PARAMS> records;
    const psARRAY controls = own.GetArray("controls");
    for (int i = 0; i < controls.Count(); ++i)
        records.emplace_back().Read(controls.GetSection(i));

    root->UpdateSubtree();
    int status = 0;
    std::vector<std::unique_ptr<wsVALUE_CTRL>> bound;
    for (const wsVALUE_CTRL_PARAMS& params : records) {
        std::unique_ptr<wsVALUE_CTRL> ctrl = wsCreateValueCtrl(params.ctrlType);
        const bool accepted = ctrl->Bind(&params, root);
        if (!accepted) {
            std::fprintf(err, "objtool: %s: no reference node %s\n", params.ctrlObjName.CStr(),
                         params.refObjName.CStr());
            status = 1;
        } else if (!ctrl->GetCtrlNode()) {
            std::fprintf(err, "objtool: %s: no node\n", params.ctrlObjName.CStr());
            status = 1;
        }
        ctrl->SetProbeAxis(probe);
        bound.push_back(accepted && ctrl->GetCtrlNode() ? std::move(ctrl) : nullptr);
    }

    // Forward is the model's z row.
    m3dMATR placement = root->GetLocal();
    m3dV forward{placement.m[2][0], placement.m[2][1], placement.m[2][2]};
    if (!forward.Normalize())
        forward = m3dV{0.0f, 0.0f, 1.0f};
    placement.m[3][0] += forward.x * dist;
    placement.m[3][1] += forward.y * dist;
    placement.m[3][2] += forward.z * dist;
    root->AllocLocalMatrix() = placement;
    root->UpdateSubtree();
    for (size_t i = 0; i < bound.size(); ++i) {
        if (!bound[i])
            continue;
        bound[i]->Tick(1.0f);
        std::fprintf(out, "%s %s %.1f\n", records[i].ctrlObjName.CStr(), records[i].ctrlType.CStr(),
                     double(bound[i]->GetValue()));
    }
    return status;
}

}   // namespace

int objtoolWheels(const char* const* args, std::FILE* out, std::FILE* err)
{
    return Wheels(args[0], args[1], args[2], nullptr, out, err);
}

int objtoolWheelsOfModel(const char* const* args, std::FILE* out, std::FILE* err)
{
    return Wheels(args[0], args[1], args[2], args[3], out, err);
}
