// A unit's native script function called from a script: one million
// "GetBHV()" calls from a loop of the unit's class script (the unit table's
// callback, then aiUNIT::GetBHV on the top of the unit's behaviour stack),
// beside the same operation reached from Lua 5.4 through a C function that
// takes the unit as a light userdata. Both loops keep the last answer in a
// local; the ratio ours / Lua is the figure to watch.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench/ai_bench_world.h"
#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_families.h"
#include "engine/ds/ds_data.h"
#include "engine/obj/obj_instance.h"
#include "engine/ssl/ssl_obj_ref.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

constexpr int kCalls = 1000000;

constexpr const char* kUnitClass = "subsystems { best = \"FULL\" }\n"
                                   "#ssl_begin\n"
                                   "func BhvLoop(n : int) : int\n"
                                   "  var i : int\n"
                                   "  var s : string\n"
                                   "  for i := 1 to n\n"
                                   "    s := GetBHV()\n"
                                   "  end\n"
                                   "  return n\n"
                                   "end\n"
                                   "#ssl_end\n";

constexpr const char* kLuaProgram = "function bhvloop(u, n)\n"
                                    "  local s\n"
                                    "  for i = 1, n do s = GetBHV(u) end\n"
                                    "  return n\n"
                                    "end\n";

[[noreturn]] void ScriptBenchDie(const char* what)
{
    std::fprintf(stderr, "bench_ai_script: %s\n", what);
    std::abort();
}

// A behaviour that stays on the stack doing nothing (the game's factory
// makes it for every kind the engine has no class of).
struct SCRIPT_BENCH_BEHAVIOUR : bhvBASE {
    using bhvBASE::bhvBASE;
    void Update() override {}
};

bhvBASE* ScriptBenchMake(int32_t kind, aiUNIT* unit)
{
    (void)kind;
    return new SCRIPT_BENCH_BEHAVIOUR(unit);
}

// One unit whose stack holds a STAY named "patrol".
aiUNIT& ScriptBenchUnit()
{
    static aiUNIT* unit = nullptr;
    if (unit)
        return *unit;
    BenchStartRunTime();
    iaRegisterActorClasses();
    entRegisterEntityClasses();
    aiRegisterUnitClasses();
    bhvRegisterFamilies();
    static aiSYSTEM system;
    aiSetSystem(&system);
    bhvSetGameFactory(&ScriptBenchMake);
    psLOADER loader;
    iaGetActorBrand()->DeriveDesc("bench_script_unit", "ai_brain",
                                  loader.ParseText(dsSTRING(kUnitClass), "bench", "", "mem"));
    unit = dynamic_cast<aiUNIT*>(iaCreateActorByClass("bench_script_unit"));
    const aiBENCH_SCENE made = aiBenchScene();
    objINSTANCE* instance = made.scene->CreateInstance(made.solid, nullptr);
    instance->Show();
    if (unit)
        unit->SetInstance(instance);
    if (!unit || !iaMANAGER::Get().StartObject(unit, 0))
        ScriptBenchDie("the unit does not start");
    unit->InitSubsystems();
    auto* stack = dynamic_cast<bhvSTACK*>(unit->GetSubsystems().best.Get());
    if (!stack || unit->GetSslObj().IsNull())
        ScriptBenchDie("the unit has no stack or no script");
    bhvPARAMS params;
    params.kind = bhvSTAY_KIND;
    stack->PushByParams(params, true, "patrol");
    stack->Settle();
    if (!(unit->GetBHV() == dsSTRING("patrol")))
        ScriptBenchDie("the stack's top is not the named behaviour");
    return *unit;
}

int ScriptBenchLuaGetBHV(lua_State* l)
{
    const auto* unit = static_cast<const aiUNIT*>(lua_touserdata(l, 1));
    const dsSTRING name = unit ? unit->GetBHV() : dsSTRING();
    lua_pushlstring(l, name.CStr(), static_cast<size_t>(name.Length()));
    return 1;
}

lua_State* ScriptBenchLua()
{
    static lua_State* state = [] {
        lua_State* l = luaL_newstate();
        luaL_openlibs(l);
        lua_register(l, "GetBHV", &ScriptBenchLuaGetBHV);
        if (luaL_dostring(l, kLuaProgram) != LUA_OK)
            ScriptBenchDie("the Lua program does not load");
        return l;
    }();
    return state;
}

void BM_Ssl_GetBHV(benchmark::State& state)
{
    aiUNIT& unit = ScriptBenchUnit();
    for (auto _ : state) {
        dsDATA argument = dsMakeIntData(kCalls);
        dsDATA result;
        if (!unit.GetSslObj().CallFuncByName(dsSTRID("BhvLoop"), &argument, 1, &result).IsOk())
            ScriptBenchDie("the script loop failed");
        benchmark::DoNotOptimize(result);
    }
}

void BM_Lua_GetBHV(benchmark::State& state)
{
    aiUNIT& unit = ScriptBenchUnit();
    lua_State* l = ScriptBenchLua();
    for (auto _ : state) {
        lua_getglobal(l, "bhvloop");
        lua_pushlightuserdata(l, &unit);
        lua_pushinteger(l, kCalls);
        if (lua_pcall(l, 2, 1, 0) != LUA_OK)
            ScriptBenchDie("the Lua loop failed");
        lua_pop(l, 1);
    }
}

BENCHMARK(BM_Ssl_GetBHV)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Lua_GetBHV)->Unit(benchmark::kMillisecond)->Iterations(3);

}   // namespace
