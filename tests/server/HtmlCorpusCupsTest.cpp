// Real-world pages (HTML documentation of Debian packages, mails saved as HTML, pages in other
// character sets; tests/fixtures/html/corpus) printed by the server and compared with what Chromium
// prints of the same page: every word of Chromium's text must be on our pages, and the page
// counts must be close. Chromium's text and page counts were made by the folder's
// make_chromium_text.sh and are kept beside the pages.
#include "server/JobEngine.h"

#include "PrintedPages.h"
#include "ServerFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

namespace kx {
namespace {

namespace fs = std::filesystem;

std::map<std::string, int> WordCounts(const std::string& text) {
    std::map<std::string, int> counts;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        ++counts[word];
    return counts;
}

// The share of the peer's words (each as often as the peer has it) that our text holds too.
double WordSimilarity(const std::string& ours, const std::string& peer) {
    const std::map<std::string, int> have = WordCounts(ours);
    int total = 0, found = 0;
    for (const auto& [word, count] : WordCounts(peer)) {
        total += count;
        const auto at = have.find(word);
        found += at == have.end() ? 0 : std::min(count, at->second);
    }
    return total == 0 ? 1.0 : double(found) / total;
}

class HtmlCorpusCups : public test::CupsTest {};

TEST_F(HtmlCorpusCups, RealPagesPrintEveryWordChromiumPrintsOnAboutAsManyPages) {
    const std::string corpus = test::FixturePath("html/corpus");
    std::map<std::string, int> peerPages;
    {
        std::ifstream list(corpus + "/chromium/pages.txt");
        std::string name;
        int pages = 0;
        while (list >> name >> pages)
            peerPages[name] = pages;
    }
    ASSERT_GE(peerPages.size(), 20u);

    // Chromium's paper: US Letter with margins of 0.4 inch.
    test::ServerWorld world;
    test::TestPrinter out("kx-htmlcorpus");
    const std::string folder = world.Folder("corpus");
    for (const auto& [name, pages] : peerPages)
        test::DropFile(folder + "/" + name, test::ReadFileBytes(corpus + "/" + name));
    auto profile = test::ServerWorld::Profile("Corpus", folder);
    test::ServerWorld::PrintHtmlOn(profile, out.Name(), {10, 10, 10, 10});
    profile[sfHtmlPattern] = "*.html";
    profile[sfHtmlPaperWidth] = "216";
    profile[sfHtmlPaperHeight] = "279";
    auto engine = test::CollectAndPrint<JobEngine>(world, {profile});

    // The table of what was measured: the peer's distinct words, the share of its words on our
    // pages, and both page counts.
    std::cout << std::left << std::setw(30) << "page" << std::right << std::setw(8) << "words" << std::setw(8)
              << "same" << std::setw(7) << "ours" << std::setw(10) << "Chromium"
              << "\n";
    for (const auto& [name, pages] : peerPages) {
        const std::string title = name.substr(0, name.rfind('.')) + ".HTML";
        const std::string pdf = test::JobOutput(out, title);
        ASSERT_FALSE(pdf.empty()) << name << ": " << world.ErrorLog();
        const std::string ours = ReadPdfText(pdf);
        const std::string peer =
            test::ReadFileBytes(corpus + "/chromium/" + name.substr(0, name.rfind('.')) + ".txt");
        const double same = WordSimilarity(ours, peer);
        const int ourPages = ReadPdfInfo(pdf).Pages;
        std::cout << std::left << std::setw(30) << name << std::right << std::setw(8)
                  << WordCounts(peer).size() << std::setw(8) << std::fixed << std::setprecision(3) << same
                  << std::setw(7) << ourPages << std::setw(10) << pages << "\n";
        EXPECT_GE(same, 0.98) << name;
        EXPECT_LE(std::abs(ourPages - pages), std::max(1, pages / 20)) << name; // 5 % or one page
    }
}

} // namespace
} // namespace kx
