// The programs of the script-language-beside-Lua comparison and the two
// sides that run them, shared by the benchmark (ssl_lua_bench.cpp) and the
// one-call driver that instruction counts are taken with
// (ssl_lua_count.cpp).
#pragma once

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstdio>
#include <cstdlib>

#include "engine/ds/ds_startup.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/os/os_thread.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace sslbench {

// The programs pass arguments as scripts do: fib an expression of its
// argument, calls a local and a member of the object (its step), each read
// through the object in both languages.
inline const char kSslProgram[] = "var count : int\n"
                                  "var last : int\n"
                                  "var step : int = 1\n"
                                  "func fib(n : int) : int\n"
                                  "  if n < 2\n"
                                  "    return n\n"
                                  "  end\n"
                                  "  return fib(n - 1) + fib(n - 2)\n"
                                  "end\n"
                                  "func loop(n : int) : int\n"
                                  "  var s : int = 0\n"
                                  "  var i : int\n"
                                  "  for i := 1 to n\n"
                                  "    s := s + i - s / 2\n"
                                  "  end\n"
                                  "  return s\n"
                                  "end\n"
                                  "func concat(n : int) : string\n"
                                  "  var s : string = \"\"\n"
                                  "  var i : int\n"
                                  "  for i := 1 to n\n"
                                  "    s := s + \"x\"\n"
                                  "  end\n"
                                  "  return s\n"
                                  "end\n"
                                  "func add(k : int, d : int)\n"
                                  "  count := count + d\n"
                                  "  last := k\n"
                                  "end\n"
                                  "func calls(n : int) : int\n"
                                  "  var i : int\n"
                                  "  for i := 1 to n\n"
                                  "    self.add(i, step)\n"
                                  "  end\n"
                                  "  return count\n"
                                  "end\n"
                                  "func floats(n : int) : int\n"
                                  "  var acc : float = 0.0\n"
                                  "  var x : float = 0.0\n"
                                  "  var h : float = 0.000001\n"
                                  "  var i : int\n"
                                  "  for i := 1 to n\n"
                                  "    acc := acc + x * x * h\n"
                                  "    x := x + h\n"
                                  "  end\n"
                                  "  return n\n"
                                  "end\n"
                                  "func mix(a : int, b : int, c : int) : int\n"
                                  "  return a + b - c\n"
                                  "end\n"
                                  "func calls3(n : int) : int\n"
                                  "  var i : int = 0\n"
                                  "  var s : int = 0\n"
                                  "  while i < n\n"
                                  "    s := mix(s, i, 1)\n"
                                  "    i := i + 1\n"
                                  "  end\n"
                                  "  return s\n"
                                  "end\n"
                                  "func chain(n : int) : int\n"
                                  "  var s : string = \"\"\n"
                                  "  var i : int\n"
                                  "  for i := 1 to n\n"
                                  "    s := s + \"a\" + \"b\" + \"c\"\n"
                                  "  end\n"
                                  "  return n\n"
                                  "end\n";

// Each function here has the name and the steps of its namesake in kSslProgram, because one name
// string selects the program on either side; a change to one text needs the same change in the
// other. The // operator keeps s an integer, where a plain / in Lua would turn it into a float.
// For n = 3, loop takes s through 1, 3 and 5. Counter may stay local because obj holds it as its
// metatable, while obj and the functions are globals. The count in obj carries over: two runs of
// calls(1000000) return 1000000, then 2000000.
inline const char kLuaProgram[] = "function fib(n)\n"
                                  "  if n < 2 then return n end\n"
                                  "  return fib(n - 1) + fib(n - 2)\n"
                                  "end\n"
                                  "function loop(n)\n"
                                  "  local s = 0\n"
                                  "  for i = 1, n do s = s + i - s // 2 end\n"
                                  "  return s\n"
                                  "end\n"
                                  "function concat(n)\n"
                                  "  local s = ''\n"
                                  "  for i = 1, n do s = s .. 'x' end\n"
                                  "  return s\n"
                                  "end\n"
                                  "local Counter = {}\n"
                                  "Counter.__index = Counter\n"
                                  "function Counter:add(k, d) self.count = self.count + d; self.last = k end\n"
                                  "obj = setmetatable({count = 0, last = 0, step = 1}, Counter)\n"
                                  "function calls(n)\n"
                                  "  local o = obj\n"
                                  "  for i = 1, n do o:add(i, o.step) end\n"
                                  "  return o.count\n"
                                  "end\n"
                                  "function floats(n)\n"
                                  "  local acc, x, h = 0.0, 0.0, 0.000001\n"
                                  "  for i = 1, n do acc = acc + x * x * h; x = x + h end\n"
                                  "  return n\n"
                                  "end\n"
                                  "function mix(a, b, c) return a + b - c end\n"
                                  "function calls3(n)\n"
                                  "  local i, s = 0, 0\n"
                                  "  while i < n do s = mix(s, i, 1); i = i + 1 end\n"
                                  "  return s\n"
                                  "end\n"
                                  "function chain(n)\n"
                                  "  local s = ''\n"
                                  "  for i = 1, n do s = s .. 'a' .. 'b' .. 'c' end\n"
                                  "  return n\n"
                                  "end\n";

// Ends the process at the first failure, so no timing or count is reported for a program that did
// not run. As it never returns, callers need no return value or recovery after it.
[[noreturn]] inline void Die(const char* what)
{
    std::fprintf(stderr, "bench_ssl_lua: %s\n", what);
    std::abort();
}

// The script side: one run time, the program compiled into one object.
struct SSL_SIDE {
    // Compiles the class before making the object from it, so the object has the script's
    // variables, with step at 1, and its functions. A failed parse ends the process here, so a
    // finished SSL_SIDE has a compiled program.
    SSL_SIDE()
    {
        osSetThreadIndex(0);
        dsDataRuntimeInit();
        system.Init();
        cls = system.CreateClass(sslCLASS_REF());
        if (!cls.ParseScript(kSslProgram, nullptr).IsOk())
            Die("the script program does not compile");
        // This one object serves every later Call, so count and last keep their values between
        // calls, as the fields of obj do on the Lua side.
        object = system.CreateObject(cls, "bench", nullptr);
    }
    // Passes exactly one int, which fits fib, loop, concat, calls, floats, calls3 and chain; add
    // and mix take more arguments and are reached only from within the script. The type of the
    // result depends on the program: concat gives a string, the others an int, so check it before
    // AsInt when the name is not fixed.
    dsDATA Call(const char* name, int n)
    {
        dsDATA argument = dsMakeIntData(n);
        dsDATA result;
        // The name is turned into an id and looked up on each call, a cost paid once per run and
        // not per step of the program's loop. LuaCall likewise finds its function by name each
        // time.
        if (!object.CallFuncByName(dsSTRID(name), &argument, 1, &result).IsOk())
            Die("a script call failed");
        return result;
    }

    // Declared before cls and object, so it is constructed first and would be destroyed last,
    // after the references to what it created.
    sslSystem system;
    sslCLASS_REF cls;
    sslOBJ_REF object;
};

// The first call pays for set-up and compilation; later ones just return the same object, with the
// script state that earlier calls left in it.
inline SSL_SIDE& Ssl()
{
    static SSL_SIDE* side = new SSL_SIDE();   // lives to the end of the process
    return *side;
}

// Creates the state and loads the program on the first call, then returns that same state, so
// globals persist from one LuaCall to the next.
inline lua_State* Lua()
{
    static lua_State* state = [] {
        lua_State* l = luaL_newstate();
        // Must come before the program runs, since its top level calls setmetatable from the base
        // library.
        luaL_openlibs(l);
        // Loading also runs the chunk once, and that run is what defines the global functions and
        // obj.
        if (luaL_dostring(l, kLuaProgram) != LUA_OK)
            Die("the Lua program does not load");
        return l;
    }();
    return state;
}

// Leaves the Lua stack as it found it: the function and n are pushed, lua_pcall replaces both with
// one result, and the pop removes that. The result is dropped, so callers learn only that the call
// succeeded.
inline void LuaCall(const char* name, int n)
{
    lua_State* l = Lua();
    // An unknown name pushes nil here, and the failure shows up when lua_pcall tries to call it.
    lua_getglobal(l, name);
    // Pushed as an integer so that fib computes n - 1 and n - 2 in integer arithmetic, as the
    // script side does; a float argument would make the whole recursion float.
    lua_pushinteger(l, n);
    if (lua_pcall(l, 1, 1, 0) != LUA_OK)
        Die("a Lua call failed");
    // Without this, every run would leave a value on the stack, and the long string from concat
    // would stay reachable.
    lua_pop(l, 1);
}

}   // namespace sslbench
