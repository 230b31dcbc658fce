// Test support for the developer options pages: a fixture that shows one
// page alone in its dialog, as the options window does, over a fresh
// application configuration and a user's options held in memory.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/devtools/ap_options_page.h"
#include "engine/ps/ap_config.h"
#include "platform/plt_controls.h"
#include "tests/app/shell_test_support.h"
#include "tests/support/memory_config.h"

namespace tvxtest {

// The page's dialog made and shown (WM_USER) as the window shows its pages;
// null when the dialog could not be made.
inline pltDIALOG* ShowOptionsPage(int resourceId, apOPTIONS_PAGE* page)
{
    pltDIALOG* dialog = pltDIALOG::Create(resourceId, nullptr, &apOptionsPageProc, reinterpret_cast<intptr_t>(page));
    if (dialog)
        dialog->SendMessage(pltWM_USER, 0, 0);
    return dialog;
}

template <typename PAGE>
class OptionsPageTest : public ::testing::Test {
protected:
    // `publishUser`: `user` is published as the user's options the pages
    // bind to; a page that reaches the user's options another way is
    // tested without it.
    explicit OptionsPageTest(bool publishUser = true) : m_publishUser(publishUser) {}

    void SetUp() override
    {
        shelltest::StartProcessServices();
        apConfigDestroyGlobal();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        if (m_publishUser)
            apSetOptionsUserConfig(&user);
        page = std::make_unique<PAGE>();
    }
    void TearDown() override
    {
        pltDestroyDialog(dialog);
        dialog = nullptr;
        page.reset();
        apSetOptionsUserConfig(nullptr);
        apConfigDestroyGlobal();
        pltClearDialogTemplates();
    }
    // Makes the page's dialog and shows it.
    void Show()
    {
        dialog = ShowOptionsPage(PAGE::kResourceId, page.get());
        ASSERT_NE(dialog, nullptr);
    }
    static apCONFIG& Global() { return *apConfigGetGlobal(); }

    MEMORY_CONFIG user;
    std::unique_ptr<PAGE> page;
    pltDIALOG* dialog = nullptr;

private:
    const bool m_publishUser;
};

}   // namespace tvxtest
