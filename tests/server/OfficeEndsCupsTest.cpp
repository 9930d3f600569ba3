// A DOC conversion the server was killed in: the office program keeps temporary folders of its own
// (lu*.tmp) while it works, which its end at the kill leaves behind. They live inside the server's
// private folder of the conversion, which the next start removes: nothing of the killed conversion
// stays in the temporary folder, and the document prints once.
#include "ExactlyOnceCups.h"
#include "platform/printing/OleAutomation.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kx::test {
namespace {

class OfficeEndsCups : public ExactlyOnceCups {};

// The entries under the temporary folder (at any depth) whose names begin and end so.
std::vector<std::string> FoldersNamed(const TempDir& tmp, const std::string& prefix,
                                      const std::string& suffix = {}) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(tmp.Path(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (const std::string name = it->path().filename().string();
            name.starts_with(prefix) && name.ends_with(suffix))
            found.push_back(it->path().string());
    return found;
}

TEST_F(OfficeEndsCups, AConversionKilledWithTheServerLeavesNothingInTheTemporaryFolder) {
    if (FindOfficeProgram().empty())
        GTEST_SKIP() << "LibreOffice is not installed";
    CountingScheduler cups;
    auto fields = Profile(Moved);
    fields[sfDocPrinter] = "kx-count";
    fields[sfDocMoveFolder] = Moved;
    World.WriteSettings();
    World.WriteProfiles({fields});
    const TempDir tmp;
    {
        ServerProcess server(Output(), tmp.Path());
        Drop(In + "/letter.doc", ReadFileBytes(FixturePath("server/letter.doc")));
        // Killed while the office program works: its temporary folder is there.
        ASSERT_TRUE(WaitWhileWorking(
            cups, [&] { return !FoldersNamed(tmp, "lu", ".tmp").empty(); }, OfficeStillMs))
            << World.ErrorLog();
        server.Kill();
    }
    // The office program ends with the server, leaving its folder.
    ASSERT_TRUE(WaitWhileWorking(
        cups, [&] { return ProcessesNaming(tmp.Path()) == 0; }, OfficeStillMs));
    ASSERT_FALSE(FoldersNamed(tmp, "lu", ".tmp").empty());

    ServerProcess server(Output(), tmp.Path());
    ExpectMovedEachOnce(cups, 1, OfficeStillMs);
    EXPECT_TRUE(WaitWhileWorking(
        cups,
        [&] { return FoldersNamed(tmp, "lu", ".tmp").empty() && FoldersNamed(tmp, "kx-office-").empty(); }))
        << "left: " << ::testing::PrintToString(FoldersNamed(tmp, "lu", ".tmp")) << " "
        << ::testing::PrintToString(FoldersNamed(tmp, "kx-office-"));
}

} // namespace
} // namespace kx::test
