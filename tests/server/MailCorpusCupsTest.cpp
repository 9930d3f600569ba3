// Messages of every kind mail readers meet (character sets, alternatives, related pages, nested
// containers, signed mail, delivery reports, forwards) print, on the private scheduler, what
// Python's email package reads from them: every word of From, To, Cc and Subject and the first
// 300 words of the text it takes as the body (the HTML text where there is one, as the page
// shows HTML first). The messages and what Python read from them lie in fixtures/mail/corpus.
#include "server/JobEngine.h"

#include "PrintedPages.h"
#include "ServerFixture.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

namespace kx {
namespace {

namespace fs = std::filesystem;

// The words of a text: runs of letters and digits, as Python's "[^\W_]+" finds them.
std::vector<std::string> Words(const std::string& utf8) {
    std::vector<std::string> words;
    QString word;
    const QString text = QString::fromStdString(utf8);
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool letter = i < text.size() && (text[i].isLetterOrNumber() || text[i].isSurrogate());
        if (letter) {
            word += text[i];
        } else if (!word.isEmpty()) {
            words.push_back(word.toStdString());
            word.clear();
        }
    }
    return words;
}

class MailCorpusCups : public test::CupsTest {
protected:
    std::unique_ptr<test::ServerWorld> World = std::make_unique<test::ServerWorld>();
    std::unique_ptr<test::TestPrinter> Out = std::make_unique<test::TestPrinter>("kx-mailcorpus");
};

TEST_F(MailCorpusCups, EveryMessagePrintsWhatPythonsEmailPackageReads) {
    const std::string corpus = test::FixturePath("mail/corpus");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(corpus))
        if (entry.path().extension() == ".eml")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty()) << corpus;

    const std::string in = World->Folder("in");
    for (const std::string& name : names)
        test::DropFile(in + "/" + name + ".eml", test::ReadFileBytes(corpus + "/" + name + ".eml"));
    auto profile = test::ServerWorld::Profile("M", in);
    profile[sfMailEnabled] = "1";
    profile[sfMailPattern] = "*.eml";
    profile[sfMailTextBefore] = "<FONT face=Arial><FONT size=2>";
    profile[sfMailTextAfter] = "</FONT></FONT>";
    profile[sfHtmlPattern] = "*.htm?";
    test::ServerWorld::PrintHtmlOn(profile, Out->Name(), {20, 20, 20, 20});
    auto engine = World->StartEngine({profile});
    // One message a pass.
    for (size_t pass = 0; pass < 2 * names.size(); ++pass) {
        const auto left = test::FilesIn(in);
        if (std::none_of(left.begin(), left.end(), [](const std::string& n) { return n.ends_with(".eml"); }))
            break;
        engine->CollectJobs(false);
    }
    ASSERT_TRUE(test::PrintUntilAnswered(*engine, 180000)) << World->ErrorLog();

    const char* labels[] = {"From", "To", "Cc", "Subject", "Body"};
    std::printf("%-30s %-10s %-10s %-10s %-10s %-10s\n", "message", "From", "To", "Cc", "Subject", "Body");
    for (const std::string& name : names) {
        const std::string pdf = test::JobOutput(*Out, name + "_eml.HTML");
        if (pdf.empty()) {
            ADD_FAILURE() << name << " did not print\n" << World->ErrorLog();
            continue;
        }
        // The page's words with how often each occurs.
        std::map<std::string, int> page;
        for (const std::string& word : Words(ReadPdfText(pdf)))
            ++page[word];
        std::istringstream expected(test::ReadFileBytes(corpus + "/" + name + ".expected"));
        std::string line, row;
        for (const char* label : labels) {
            std::getline(expected, line);
            std::map<std::string, int> want;
            for (const std::string& word : Words(line))
                ++want[word];
            std::string missing;
            int total = 0, found = 0;
            for (const auto& [word, count] : want) {
                total += count;
                found += std::min(count, page[word]);
                if (page[word] < count)
                    missing += " " + word;
            }
            EXPECT_TRUE(missing.empty()) << name << ", " << label << " lacks:" << missing << "\n"
                                         << ReadPdfText(pdf);
            char cell[32];
            std::snprintf(cell, sizeof cell, "%d/%d", found, total);
            row += std::string(cell) + std::string(11 - std::min<size_t>(10, std::strlen(cell)), ' ');
        }
        std::printf("%-30s %s\n", name.c_str(), row.c_str());
    }
}

} // namespace
} // namespace kx
