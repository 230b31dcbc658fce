/*
 * Drives the shader compiler over small fixture shaders and checks the blobs, log text and stderr
 * lines it produces. The fixture puts four passes in the global pass table and sends debug output
 * to a string. A test then picks a shader kind, a pass slot and a define mask, compiles, and reads
 * the blob back through the null platform's blob reader. Later tests hand blobs to a null Direct3D
 * device and look at what a draw records. Since the pass table, the print sink and the file system
 * outlive a test, setup and teardown must stay paired.
 */
#include "engine/video/d3d9/d3d_sdr_compiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/fio/fio_system.h"
#include "engine/os/dbg_debug.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/vid_pass.h"
#include "platform/d3d9/d3d9_null.h"
#include "platform/d3d9/d3d9_shader_blob.h"
#include "tests/support/byte_pass.h"
#include "tests/support/source_path.h"

namespace {

// A pass of the shader fixtures in tests/data/shaders, named by its shader.
class SdrcTestPass final : public tvxtest::BYTE_PASS {
public:
    explicit SdrcTestPass(const char* shaderName) : BYTE_PASS(shaderName)
    {
        // The second argument is the bit number in the mask, so mask 0x1 selects SKIN and 0x2
        // selects FOG. The flags name the shader kinds that know the define.
        vidRegisterPassDefine(EditDefines(), 0, "SKIN", vidDEFINE_VERTEX);
        vidRegisterPassDefine(EditDefines(), 1, "FOG", vidDEFINE_VERTEX | vidDEFINE_PIXEL);
        // Bit 40 lies beyond the first 32-bit word. The masks in these tests set bits in word 0
        // only, so this define must not show up in any expected list.
        vidRegisterPassDefine(EditDefines(), 40, "UNUSED", vidDEFINE_PIXEL);
    }
};

// Global because the sink is a plain function pointer with no room for a context argument. It
// grows until it is cleared, so a test that needs only the latest messages clears it first.
std::string gSdrcLog;
void SdrcLogSink(const char* text) { gSdrcLog += text; }

// Passes 0-3 over the fixtures; settings pointing at their folder.
struct SdrcCompilerTest : ::testing::Test {
    void SetUp() override
    {
        // The slot number is what the tests later pass to Compile as the pass.
        vidSetPass(0, &basic);
        vidSetPass(1, &missingInclude);
        vidSetPass(2, &absent);
        vidSetPass(3, &loop);
        // The trailing slash is part of the setting: the message for an unreadable source quotes
        // the folder with it.
        settings.sourceDirectory = (tvxtest::SourcePath("tests/data/shaders").string() + "/").c_str();
        settings.profiles[0] = "vs_3_0";
        settings.profiles[1] = "ps_3_0";
        // The compiler works from the fixture's own settings object, so a test can change a
        // profile between two compiles without calling SetSettings again.
        compiler.SetSettings(&settings);
        gSdrcLog.clear();
        dbgSetPrintSink(SdrcLogSink);
        // The file system is shared by the whole process, so teardown compares with this starting
        // count and not with zero.
        loadedBefore = fioSYSTEM::Get().GetLoadedCount();
    }
    void TearDown() override
    {
        dbgSetPrintSink(nullptr);
        // The table points at passes that are members of the fixture and die right after TearDown,
        // so it is emptied first.
        vidClearPasses();
        // Every buffer the compiler loaded went back to the file system.
        EXPECT_EQ(fioSYSTEM::Get().GetLoadedCount(), loadedBefore);
    }

    // Compiles and reads the blob back.
    bool CompileBlob(int32_t kind, int32_t pass, std::vector<uint32_t> words, dsVECTOR<uint8_t>& out,
                     vid_sdrc::INCLUDE_LIST* includes = nullptr)
    {
        // Tests write only the words they care about; resize fills the rest with zeros up to the
        // length Compile reads. The vector is taken by value for this.
        words.resize(vid_sdrc::SDR_MASK_WORDS);
        return compiler.Compile(kind, pass, words.data(), out, "level_one", includes);
    }
    static std::string Code(const dsVECTOR<uint8_t>& blob, d3d9SHADER_BLOB_INFO& info)
    {
        // An unreadable blob yields a marker text, so a later comparison fails with something
        // legible.
        if (!d3d9ReadShaderBlob(blob.begin(), size_t(blob.Count()), info))
            return "<no blob>";
        // The code holds embedded zero bytes, so the string is built from pointer and size, not as
        // a C string.
        return std::string(reinterpret_cast<const char*>(info.code), info.codeSize);
    }

    SdrcTestPass basic{"sdrc_basic"};
    SdrcTestPass missingInclude{"sdrc_missing"};
    SdrcTestPass absent{"sdrc_absent"};
    SdrcTestPass loop{"sdrc_loop"};
    vid_sdrc::COMPILE_SETTINGS settings;
    d3dSDR_COMPILER compiler;
    int32_t loadedBefore = 0;
};

std::vector<std::string> SdrcNames(const vid_sdrc::INCLUDE_LIST& list)
{
    // Plain std::string copies let EXPECT_EQ compare the whole list and print it on failure.
    std::vector<std::string> names;
    for (const dsSTRING& name : list)
        names.emplace_back(name.CStr());
    return names;
}

TEST_F(SdrcCompilerTest, MaskBitsDefineTheirNamesAsOne)
{
    dsVECTOR<uint8_t> plain, skinned;
    // Kind 0 is the vertex shader and takes profiles[0]; kind 1 is the pixel shader and takes
    // profiles[1].
    ASSERT_TRUE(CompileBlob(0, 0, {0}, plain)) << gSdrcLog;
    d3d9SHADER_BLOB_INFO info;
    std::string code = Code(plain, info);
    EXPECT_EQ(info.kind, d3d9SHADER_VERTEX);
    EXPECT_TRUE(info.defines.empty());
    // The code starts with the profile and the shader name, each closed by a zero byte: 7 + 11 =
    // 18 bytes. The explicit length keeps the literal from ending at its first zero.
    EXPECT_EQ(code.substr(0, 18), std::string("vs_3_0\0sdrc_basic\0", 18));
    EXPECT_NE(code.find("float4x3 world;"), std::string::npos);
    EXPECT_EQ(code.find("fog"), std::string::npos);
    EXPECT_NE(code.find("return ((position) * 2.0);"), std::string::npos);
    // The line is checked in two halves because the figure between them varies from run to run.
    EXPECT_NE(gSdrcLog.find("Compiled shader sdrc_basic.vsh ("), std::string::npos);
    EXPECT_NE(gSdrcLog.find("s, level_one)\n"), std::string::npos);

    // Bits 0 and 1 and a bit without a define (5).
    ASSERT_TRUE(CompileBlob(0, 0, {0x23}, skinned));
    code = Code(skinned, info);
    // The defines come back sorted by name, not by bit: SKIN is bit 0 but follows FOG. Bit 5 adds
    // nothing and does not fail the compile.
    EXPECT_EQ(info.defines, (std::vector<std::string>{"FOG", "SKIN"}));
    EXPECT_NE(code.find("float4x3 bones[48];"), std::string::npos);
    EXPECT_NE(code.find("float fogDensity;"), std::string::npos);

    dsVECTOR<uint8_t> pixel;
    ASSERT_TRUE(CompileBlob(1, 0, {0x2}, pixel));
    code = Code(pixel, info);
    EXPECT_EQ(info.kind, d3d9SHADER_PIXEL);
    EXPECT_EQ(code.substr(0, 7), std::string("ps_3_0\0", 7));
    EXPECT_NE(code.find("return float4(1, 1, 1, 1);"), std::string::npos);
}

TEST_F(SdrcCompilerTest, EqualInputsGiveEqualBytes)
{
    dsVECTOR<uint8_t> a, b, otherMask, otherProfile;
    ASSERT_TRUE(CompileBlob(0, 0, {0x3}, a));
    ASSERT_TRUE(CompileBlob(0, 0, {0x3}, b));
    ASSERT_EQ(a.Count(), b.Count());
    EXPECT_EQ(std::memcmp(a.begin(), b.begin(), size_t(a.Count())), 0);
    ASSERT_TRUE(CompileBlob(0, 0, {0x1}, otherMask));
    // Only the profile changes here, with the mask of the first two compiles, so a difference can
    // come from nothing else.
    settings.profiles[0] = "vs_2_0";
    ASSERT_TRUE(CompileBlob(0, 0, {0x3}, otherProfile));
    // The sizes are compared first; memcmp runs only when they are equal and so cannot read past a
    // shorter blob.
    for (const dsVECTOR<uint8_t>* other : {&otherMask, &otherProfile})
        EXPECT_TRUE(other->Count() != a.Count() || std::memcmp(other->begin(), a.begin(), size_t(a.Count())) != 0);
}

TEST_F(SdrcCompilerTest, IncludeListNamesEachFileOnceByItsFilePart)
{
    // sdrc_basic.vsh includes "common/sdrc_common.fxh" and "sdrc_common.fxh".
    vid_sdrc::INCLUDE_LIST includes;
    dsVECTOR<uint8_t> out;
    ASSERT_TRUE(CompileBlob(0, 0, {0}, out, &includes));
    // Both include paths end in the same file part, so the second adds no entry.
    EXPECT_EQ(SdrcNames(includes), (std::vector<std::string>{"sdrc_basic.vsh", "sdrc_common.fxh"}));

    // The main file is listed before anything can fail.
    vid_sdrc::INCLUDE_LIST failed;
    EXPECT_FALSE(CompileBlob(0, 1, {0}, out, &failed));
    EXPECT_EQ(SdrcNames(failed), (std::vector<std::string>{"sdrc_missing.vsh"}));
}

TEST_F(SdrcCompilerTest, FailuresLeaveTheOutputAndLogTheReason)
{
    // Each row breaks one thing: an include that does not exist, a source that does not exist, a
    // file nested past the limit, and an empty profile on a pass that otherwise compiles.
    const struct {
        int32_t pass;
        const char* vertexProfile;
        const char* logged;
    } cases[] = {
        {1, "vs_3_0", "sdrc_missing.vsh(2): cannot open include file \"sdrc_no_such_file.fxh\""},
        {2, "vs_3_0", "sdrc_absent.vsh: cannot read the source from"},
        {3, "vs_3_0", "includes nested deeper than 32"},
        {0, "", "sdrc_basic.vsh: no shader profile to compile for"},
    };
    for (const auto& c : cases) {
        settings.profiles[0] = c.vertexProfile;
        gSdrcLog.clear();
        dsVECTOR<uint8_t> out;
        // Two known bytes go in first, so a compile that clears or partly fills the output before
        // failing is caught.
        out.Push(7);
        out.Push(9);
        EXPECT_FALSE(CompileBlob(0, c.pass, {0x3}, out)) << c.logged;
        ASSERT_EQ(out.Count(), 2);
        EXPECT_EQ(out[0], 7);
        EXPECT_EQ(out[1], 9);
        EXPECT_NE(gSdrcLog.find("COMPILATION ERROR\n"), std::string::npos) << gSdrcLog;
        EXPECT_NE(gSdrcLog.find(c.logged), std::string::npos) << gSdrcLog;
    }
    // No settings, or no pass in the slot: nothing to compile.
    dsVECTOR<uint8_t> out;
    // SetUp fills slots 0 to 3 only, so slot 20 is empty.
    EXPECT_FALSE(CompileBlob(0, 20, {0}, out));
    compiler.SetSettings(nullptr);
    EXPECT_FALSE(CompileBlob(0, 0, {0}, out));
    EXPECT_EQ(out.Count(), 0);
}

// Whatever the debug output does, a variant that cannot be made is named on
// stderr with its defines, once.
TEST_F(SdrcCompilerTest, AFailureIsNamedOnStderrOncePerVariant)
{
    // With the sink gone, the text can reach the test only through stderr.
    dbgSetPrintSink(nullptr);
    const std::string folder = tvxtest::SourcePath("tests/data/shaders").string() + "/";
    testing::internal::CaptureStderr();
    dsVECTOR<uint8_t> out;
    // Same pass, kind and mask twice must print one line. The masks here differ from the 0x3 used
    // on these passes by the failure test, so its reports cannot swallow one expected here.
    EXPECT_FALSE(CompileBlob(0, 2, {0x1}, out));
    EXPECT_FALSE(CompileBlob(0, 2, {0x1}, out));
    EXPECT_FALSE(CompileBlob(1, 2, {0x2}, out));
    EXPECT_FALSE(CompileBlob(0, 1, {0x2}, out));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "shader sdrc_absent.vsh: cannot read the source from \"" + folder + "\" (defines SKIN)\n" +
                  "shader sdrc_absent.psh: cannot read the source from \"" + folder + "\" (defines FOG)\n" +
                  "shader sdrc_missing.vsh(2): cannot open include file \"sdrc_no_such_file.fxh\" (defines FOG)\n");
}

TEST_F(SdrcCompilerTest, NullDeviceShowsTheSortedDefinesOfItsShaders)
{
    auto* system = new d3d9NULL_SYSTEM();
    auto* driver = new d3dDRIVER(system, 0, D3DDEVTYPE_HAL);
    ASSERT_TRUE(driver->StartDriver());
    const int32_t mode = driver->FindBestMode(1024, 768);
    ASSERT_TRUE(mode >= 0 && driver->SetMode(mode, nullptr, 0, 0) && driver->Open());
    vid_sdrc::SDR_COMPILER* made = driver->CreateShaderCompiler();
    // Pointing the variable at itself makes it non-null, so the null found later must have been
    // written by CreateShader.
    ASSERT_NE(made, nullptr);
    made->SetSettings(&settings);

    const uint32_t vsMask[6] = {0x3}, psMask[6] = {0x2};
    dsVECTOR<uint8_t> vsBlob, psBlob;
    ASSERT_TRUE(made->Compile(0, 0, vsMask, vsBlob, "", nullptr));
    ASSERT_TRUE(made->Compile(1, 0, psMask, psBlob, "", nullptr));
    void* vs = nullptr;
    void* ps = nullptr;
    ASSERT_TRUE(made->CreateShader(0, 0, vsMask, vsBlob, vs));
    ASSERT_TRUE(made->CreateShader(1, 0, psMask, psBlob, ps));
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(ps, nullptr);

    // A refusal leaves a null shader and still answers true; so does a
    // blob of the other kind. Each is named on stderr once.
    void* refused = &refused;
    // (A mask no other test of the program reports.)
    const uint32_t skinOnly[6] = {0x1};
    testing::internal::CaptureStderr();
    // The failure applies to the next vertex shader creation, so the call below is refused
    // although its blob is valid.
    system->FailNext(d3d9OP_CreateVertexShader, D3DERR_INVALIDCALL);
    EXPECT_TRUE(made->CreateShader(0, 0, skinOnly, vsBlob, refused));
    EXPECT_EQ(refused, nullptr);
    // A pixel blob is offered as a vertex shader. The repeat with the same mask must add no second
    // stderr line.
    EXPECT_TRUE(made->CreateShader(0, 0, psMask, psBlob, refused));
    EXPECT_EQ(refused, nullptr);
    EXPECT_TRUE(made->CreateShader(0, 0, psMask, psBlob, refused));
    const std::string name = vidGetPass(0)->GetName();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "shader " + name + ".vsh: the device does not compile it (defines SKIN)\n" + "shader " + name +
                  ".vsh: the device does not compile it (defines FOG)\n");

    d3d9DEVICE* device = system->Device();
    // One float3 position at offset 0 gives a stride of 12 bytes, and the nine floats below make
    // three vertices.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, d3d9DECL_END};
    d3d9VERTEX_DECLARATION* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    device->SetVertexDeclaration(declaration);
    device->SetVertexShader(static_cast<d3d9VERTEX_SHADER*>(vs));
    device->SetPixelShader(static_cast<d3d9PIXEL_SHADER*>(ps));
    const float triangle[9] = {};
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    system->SetRecording(false, true);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, 12), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ASSERT_FALSE(system->Snapshots().empty());
    const d3d9DRAW_SNAPSHOT& shot = system->Snapshots().back();
    // The names have travelled from the mask through the blob and the device's shader object into
    // the record of the draw.
    EXPECT_EQ(shot.vsDefines, (std::vector<std::string>{"FOG", "SKIN"}));
    EXPECT_EQ(shot.psDefines, (std::vector<std::string>{"FOG"}));

    // Bound objects are referenced by the device, so they are unbound before release; otherwise
    // the live count below would not reach zero.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(nullptr);
    declaration->Release();
    EXPECT_TRUE(made->ReleaseShader(0, vs));
    EXPECT_TRUE(made->ReleaseShader(1, ps));
    EXPECT_TRUE(made->ReleaseShader(1, nullptr));
    // The compiler goes before the driver, and the system last, because its live object count is
    // read after both are gone.
    delete made;
    delete driver;
    EXPECT_EQ(system->LiveObjects(), 0u);
    system->Release();
}

TEST_F(SdrcCompilerTest, WithoutADeviceShadersAreNull)
{
    dsVECTOR<uint8_t> blob;
    ASSERT_TRUE(CompileBlob(0, 0, {0}, blob));
    void* shader = &shader;
    // The call still answers true, so a caller must test the shader pointer and not the result
    // alone. The null mask is accepted here.
    EXPECT_TRUE(compiler.CreateShader(0, 0, nullptr, blob, shader));
    EXPECT_EQ(shader, nullptr);
}

TEST_F(SdrcCompilerTest, DeviceOutOfMemoryStopsTheProgram)
{
    // The threadsafe style starts the test again in a fresh process, so the child repeats the
    // compile above before it reaches the statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dsVECTOR<uint8_t> blob;
    ASSERT_TRUE(CompileBlob(0, 0, {0}, blob));
    EXPECT_DEATH(
        {
            auto* system = new d3d9NULL_SYSTEM();
            auto* driver = new d3dDRIVER(system, 0, D3DDEVTYPE_HAL);
            const int32_t mode = driver->FindBestMode(1024, 768);
            if (driver->StartDriver() && mode >= 0 && driver->SetMode(mode, nullptr, 0, 0) && driver->Open()) {
                // If any step of the setup fails, this block is skipped, the child does not die
                // and the test fails.
                system->FailNext(d3d9OP_CreateVertexShader, E_OUTOFMEMORY);
                void* shader = nullptr;
                compiler.CreateShader(0, 0, nullptr, blob, shader);
            }
        },
        "out of memory creating a shader");
}

}   // namespace
