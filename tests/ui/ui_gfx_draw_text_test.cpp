// Free text through the kit: one kit text a string drawn in a frame, kept
// while it is drawn, dropped after a frame without it; the interface is
// published while the UI runs.
#include <gtest/gtest.h>

#include <memory>

#include "engine/props/ui_draw_text.h"
#include "engine/ui/ui_gfx_draw_text.h"
#include "engine/ui/ui_gfx_manager.h"
#include "tests/ui/ui_test_support.h"

using namespace ui_new;

namespace {

constexpr const char* kDrawTextFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class UiGfxDrawText : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        StartUi();
        GFX_MANAGER* manager = GFX_GetManager();
        ASSERT_TRUE(manager);
        manager->SetRenderer(&m_renderer);
        std::vector<uint8_t> bytes;
        pltUI_DISK_FILE_OPENER disk;
        ASSERT_EQ(disk.Read(kDrawTextFont, pltUI_FONT_MAX_BYTES, bytes), pltUI_OPEN_OK);
        manager->GetLoader().GetFontLib()->AddFont(pltUI_FONT::Create("sans", std::move(bytes), nullptr));
        m_text = static_cast<UI_GFX_DRAW_TEXT*>(uiGetDrawTextInterface());
        ASSERT_TRUE(m_text);
        m_text->SetFont("sans", 20.0f);
    }
    void TearDown() override
    {
        if (GFX_MANAGER* manager = GFX_GetManager())
            manager->SetRenderer(nullptr);
        UiTest::TearDown();
    }
    void Draw(const char16_t* text) { m_text->Draw(dsWSTRING(text), 10.0f, 10.0f, 200.0f, 30.0f); }

    uitest::GLYPH_COUNTER m_renderer;
    UI_GFX_DRAW_TEXT* m_text = nullptr;
};

}   // namespace

TEST_F(UiGfxDrawText, ATextIsKeptWhileItIsDrawnAndDroppedAfterAFrameWithoutIt)
{
    // Frame 1: "ammo" twice, "hp" once.
    Draw(u"ammo");
    Draw(u"ammo");
    Draw(u"hp");
    ASSERT_EQ(m_text->GetItemCount(), 3);
    const pltUI_DRAW_TEXT* first = m_text->GetKitText(0);
    const pltUI_DRAW_TEXT* second = m_text->GetKitText(1);
    EXPECT_NE(first, second);
    m_text->BeginFrame();
    EXPECT_EQ(m_text->GetGlyphsDrawn(), 10u);
    EXPECT_EQ(m_renderer.quads, 10u);
    m_text->EndFrame();
    EXPECT_EQ(m_text->GetItemCount(), 3);

    // Frame 2: the two "ammo"s again, moved: the same kit texts.
    m_text->Draw(dsWSTRING(u"ammo"), 50.0f, 50.0f, 200.0f, 30.0f);
    m_text->Draw(dsWSTRING(u"ammo"), 50.0f, 90.0f, 200.0f, 30.0f);
    EXPECT_EQ(m_text->GetItemCount(), 3);
    EXPECT_EQ(m_text->GetKitText(0), first);
    EXPECT_EQ(m_text->GetKitText(1), second);
    EXPECT_EQ(first->GetRect().top, 50.0f);
    EXPECT_EQ(second->GetRect().top, 90.0f);
    m_text->BeginFrame();
    EXPECT_EQ(m_text->GetGlyphsDrawn(), 8u);
    m_text->EndFrame();
    // "hp" was not drawn in frame 2: gone at its end.
    EXPECT_EQ(m_text->GetItemCount(), 2);

    // Frame 3 draws nothing: everything goes.
    m_text->BeginFrame();
    EXPECT_EQ(m_text->GetGlyphsDrawn(), 0u);
    m_text->EndFrame();
    EXPECT_EQ(m_text->GetItemCount(), 0);
}

TEST_F(UiGfxDrawText, ColourStyleShadowAndMeasure)
{
    m_text->SetColor(0x11, 0x22, 0x33, 0x80);
    m_text->SetShadow(true);
    Draw(u"A");
    m_text->SetShadow(false);
    m_text->BeginFrame();
    m_text->EndFrame();
    EXPECT_EQ(m_renderer.quads, 2u);   // the shadow and the letter
    EXPECT_EQ(m_renderer.lastColor, 0x11223380u);
    EXPECT_TRUE(m_text->GetKitText(0)->HasShadow());

    // Measuring a text never drawn keeps its item until the frame ends.
    float w = 0.0f, h = 0.0f;
    m_text->Measure(dsWSTRING(u"Ammo"), w, h);
    EXPECT_GT(w, 20.0f);
    EXPECT_GT(h, 15.0f);
    EXPECT_EQ(m_text->GetItemCount(), 2);
    m_text->SetStyle(1, 2);   // bold, centred
    float bold = 0.0f;
    m_text->Measure(dsWSTRING(u"Ammo"), bold, h);
    EXPECT_EQ(bold, w) << "the size measured first is kept";
    m_text->EndFrame();
    EXPECT_EQ(m_text->GetItemCount(), 0);
    m_text->Measure(dsWSTRING(u""), w, h);
    EXPECT_EQ(w, 0.0f);
    EXPECT_EQ(h, 0.0f);
    m_text->SetFont("nowhere", 20.0f);
    m_text->Measure(dsWSTRING(u"Ammo"), w, h);
    EXPECT_EQ(w, 0.0f);
}

TEST_F(UiGfxDrawText, TheInterfaceIsPublishedWhileTheUiRuns)
{
    EXPECT_EQ(uiGetDrawTextInterface(), m_text);
    ui_new::UI_Shutdown();
    EXPECT_EQ(uiGetDrawTextInterface(), nullptr);
}
