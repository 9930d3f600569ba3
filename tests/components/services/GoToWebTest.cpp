/*
 * Tests of TGoToWeb, which finds the default web browser in XDG desktop entries and hands a
 * TBrowserCommand to a replaceable launcher. SetUp saves the four XDG variables and points them
 * into a temporary folder, then swaps in a launcher that stores the command in Launched. TearDown
 * puts back both the launcher and the variables. Each test writes desktop entries and a
 * mimeapps.list default, then checks the program path, the parsed parameters and the command that
 * Execute or SendEMail produced.
 */
#include "components/services/GoToWeb.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

using namespace kx;

namespace {

// A desktop of its own: configuration and application folders in a temporary folder, and a
// launcher that only records what it would run.
class GoToWebTest : public testing::Test {
protected:
    // The old values are kept first so that TearDown can restore each variable exactly, and can
    // unset the ones that were absent, leaving the process environment as it was.
    void SetUp() override {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            const char* old = std::getenv(name);
            FOld[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        setenv("XDG_CONFIG_HOME", (FDir / "config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (FDir / "etc").c_str(), 1);
        setenv("XDG_DATA_HOME", (FDir / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (FDir / "share").c_str(), 1);
        std::filesystem::create_directories(FDir / "data/applications");
        std::filesystem::create_directories(FDir / "share/applications");
        std::filesystem::create_directories(FDir / "config");
        // SetBrowserLauncher returns the launcher it replaces, which FFormer keeps for TearDown.
        // The recorder returns true, so Execute reports success without starting any program.
        FFormer = SetBrowserLauncher([this](const TBrowserCommand& c) {
            Launched = c;
            return true;
        });
        // BrowserParameters is shared state filled by the browser lookup; clearing it stops one
        // test's parameters from showing up in the next.
        BrowserParameters.clear();
    }
    void TearDown() override {
        SetBrowserLauncher(FFormer);
        for (auto& [name, value] : FOld)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    // Writes a minimal application entry whose Exec line is the command the lookup splits into
    // program and parameters.
    void Desktop(const std::string& folder, const std::string& id, const std::string& exec) {
        test::WriteFileBytes(FDir / (folder + "/" + id),
                             "[Desktop Entry]\nType=Application\nExec=" + exec + "\n");
    }
    // Names id as the text/html handler in the user's mimeapps.list under XDG_CONFIG_HOME.
    void Default(const std::string& id) {
        test::WriteFileBytes(FDir / "config/mimeapps.list",
                             "[Default Applications]\ntext/html=" + id + ";\n");
    }

    test::TempDir FDir;
    std::map<std::string, std::optional<std::string>> FOld;
    TBrowserLauncher FFormer;
    std::optional<TBrowserCommand> Launched;
};

} // namespace

// The application folders are empty and there is no mimeapps.list, so nothing is found and neither
// call reaches the launcher.
TEST_F(GoToWebTest, NoRegistrationStartsNothing) {
    TGoToWeb web(nullptr);
    web.SetUrl("http://example.org/");
    EXPECT_EQ(TGoToWeb::BrowserPath(), "");
    EXPECT_FALSE(TGoToWeb::IsAnyBrowser());
    EXPECT_FALSE(web.Execute());
    EXPECT_FALSE(web.SendEMail());
    EXPECT_FALSE(Launched);
}

TEST_F(GoToWebTest, TheRegisteredCommandIsSplitAndTheAddressHandedOver) {
    // The quotes around a program path that contains a blank are removed, and the %u placeholder
    // is dropped from the parameters; Execute later adds the address after them.
    Desktop("data/applications", "browser.desktop", "\"/opt/My Browser/browser\" -nohome \"%u\"");
    Default("browser.desktop");
    EXPECT_EQ(TGoToWeb::BrowserPath(), "/opt/My Browser/browser");
    EXPECT_EQ(BrowserParameters, "-nohome");
    EXPECT_FALSE(TGoToWeb::IsAnyBrowser()); // no such program here

    TGoToWeb web(nullptr);
    web.SetUrl("http://example.org/");
    ASSERT_TRUE(web.Execute());
    EXPECT_EQ(Launched->Program, "/opt/My Browser/browser");
    EXPECT_EQ(Launched->Target, "http://example.org/");
    EXPECT_EQ(Launched->Arguments, "-nohome http://example.org/");
    // The default browser state gives ShowCmd 3, and gwNormal below gives 1.
    EXPECT_EQ(Launched->ShowCmd, 3);

    web.SetBrowserState(TGoToWeb::gwNormal);
    web.SetEMail("desk@example.org");
    ASSERT_TRUE(web.SendEMail());
    // No subject was set, so the mailto address ends in an empty subject.
    EXPECT_EQ(Launched->Target, "mailto:desk@example.org?subject=");
    EXPECT_EQ(Launched->ShowCmd, 1);
}

TEST_F(GoToWebTest, AMissingDefaultFallsBackToTheListedApplications) {
    // The default names an entry that does not exist, so the lookup falls back to mimeinfo.cache.
    // There it skips missing.desktop, which has no file, and takes sh.desktop.
    Default("gone.desktop");
    Desktop("share/applications", "sh.desktop", "/bin/sh");
    test::WriteFileBytes(FDir / "share/applications/mimeinfo.cache",
                         "[MIME Cache]\ntext/html=missing.desktop;sh.desktop;\n");
    EXPECT_EQ(TGoToWeb::BrowserPath(), "/bin/sh");
    EXPECT_EQ(BrowserParameters, "");
    EXPECT_TRUE(TGoToWeb::IsAnyBrowser());
    TGoToWeb web(nullptr);
    web.SetUrl("http://x/");
    // The subject does not show up in the browser arguments checked below.
    web.SetEMailSubject("Hi");
    ASSERT_TRUE(web.Execute());
    EXPECT_EQ(Launched->Arguments, " http://x/"); // no parameters: a blank before the address
}

TEST_F(GoToWebTest, AFailedLaunchIsFalse) {
    Desktop("data/applications", "b.desktop", "browser %U");
    Default("b.desktop");
    // The launcher throws instead of returning; Execute turns the exception into false.
    SetBrowserLauncher([](const TBrowserCommand&) -> bool { throw Exception("cannot start"); });
    TGoToWeb web(nullptr);
    EXPECT_FALSE(web.Execute());
}
