// The run command's seeding program: a profile file without profiles gets the default profile
// "Inbox", every other file is left as it is; and the real server prints what is dropped into
// the seeded folder on the default printer.
#include "../server/PrintedPages.h"
#include "../server/ServerFixture.h"

#include "platform/core/Files.h"
#include "server/SettingsLL.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>

namespace kx {
namespace {

using test::FilesIn;
using test::ReadFileBytes;
using test::ServerWorld;
using test::WriteFileBytes;

std::string BuildProgram(const char* name) {
    // The test program lives in <build>/tests, the programs in <build>.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / name).string();
}

int Seed(const std::string& folder, const std::string& parts = "") {
    QProcess seed;
    seed.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList arguments{QString::fromStdString(folder)};
    if (!parts.empty())
        arguments << QString::fromStdString(parts);
    seed.start(QString::fromStdString(BuildProgram("kestrelix-seed")), arguments);
    // A small program: only a hang takes it this long.
    if (!seed.waitForFinished(test::ServerStillMs) || seed.exitStatus() != QProcess::NormalExit)
        return -1;
    return seed.exitCode();
}

std::vector<std::map<int, std::string>> ReadProfiles(const std::string& file) {
    const std::string data = ReadFileBytes(file);
    SettingsLL list;
    list.Deserialize(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int>(data.size()), true);
    std::vector<std::map<int, std::string>> profiles;
    DynString value;
    for (QLinkEntry* e = list.First(); e; e = e->NextEntry()) {
        std::map<int, std::string> fields;
        for (int n = 0; n <= SettingsFieldLast; ++n)
            if (static_cast<SettingsLLEntry*>(e)->Fields().FindField(n))
                fields[n] = static_cast<SettingsLLEntry*>(e)->GetField(n, value);
        profiles.push_back(fields);
    }
    return profiles;
}

TEST(SeedProfile, WritesTheDefaultProfileOnlyIntoAFileWithoutProfiles) {
    const auto serverList = [] {
        SettingsLL list;
        const uint8_t* bytes = nullptr;
        const int length = list.Serialize(bytes);
        return std::string(reinterpret_cast<const char*>(bytes), size_t(length));
    }();
    // Without a file, with an empty file and with the empty list the server writes at its first start.
    for (const std::optional<std::string>& before :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>(serverList)}) {
        ServerWorld world;
        const std::string inbox = world.Folder("inbox"), parts = world.Folder("parts");
        if (before)
            WriteFileBytes(world.ProfileFile(), *before);
        ASSERT_EQ(Seed(inbox + "/", parts + "/"), 0);
        const auto profiles = ReadProfiles(world.ProfileFile());
        ASSERT_EQ(profiles.size(), 1u);
        const auto& p = profiles.front();
        EXPECT_EQ(p.at(sfName), "Inbox");
        EXPECT_EQ(p.at(sfFolder), inbox);
        // Messages are taken from the folder too, and their parts that print no job go to the
        // parts folder.
        EXPECT_EQ(p.at(sfMailEnabled), "1");
        EXPECT_EQ(p.at(sfMailPattern), "*.eml");
        EXPECT_EQ(p.at(sfMailUseOwnFolder), "0");
        EXPECT_EQ(p.at(sfAttachmentMoveFolder), parts);
        // TIFF takes .tiff too.
        EXPECT_EQ(p.at(sfTifPattern), "*.tif?");
        for (int n = SettingsFieldFirst; n <= SettingsFieldLast; ++n) {
            if (n == sfName || n == sfFolder || n == sfMailEnabled || n == sfAttachmentMoveFolder ||
                n == sfTifPattern)
                continue;
            const auto value = SettingsFieldDefault(n);
            EXPECT_EQ(p.count(n) ? std::optional<std::string>(p.at(n)) : std::nullopt, value) << n;
        }
        for (int f : {sfTifPrinter, sfRtfPrinter, sfTxtPrinter, sfBmpPrinter, sfJpgPrinter, sfPngPrinter,
                      sfGifPrinter, sfWmfPrinter, sfHtmlPrinter, sfPdfPrinter, sfDocPrinter})
            EXPECT_EQ(p.at(f), "default") << f;
        for (int f : {sfTifMoveFolder, sfRtfMoveFolder, sfTxtMoveFolder, sfBmpMoveFolder, sfJpgMoveFolder,
                      sfPngMoveFolder, sfGifMoveFolder, sfWmfMoveFolder, sfHtmlMoveFolder, sfPdfMoveFolder,
                      sfDocMoveFolder})
            EXPECT_EQ(p.at(f), "") << f;
    }

    // Files that hold profiles, or that cannot be read, stay byte for byte as they were.
    ServerWorld world;
    const std::string inbox = world.Folder("inbox");
    const struct {
        const char* Name;
        std::vector<std::map<int, std::string>> Profiles; // written when Bytes is empty
        std::string Bytes;
        int Exit;
    } kept[] = {
        {"serves the folder", {ServerWorld::Profile("Mine", inbox)}, "", 2},
        {"other folders", {ServerWorld::Profile("A", "/a"), ServerWorld::Profile("B", "/b")}, "", 3},
        // A record of five bytes with three behind it.
        {"damaged",
         {},
         std::string("\xF0\x01\x05\x00\x00\x00"
                     "abc",
                     9),
         1},
        {"not a profile file", {}, "just text", 1},
    };
    for (const auto& c : kept) {
        SCOPED_TRACE(c.Name);
        if (c.Bytes.empty())
            world.WriteProfiles(c.Profiles);
        else
            WriteFileBytes(world.ProfileFile(), c.Bytes);
        const std::string before = ReadFileBytes(world.ProfileFile());
        EXPECT_EQ(Seed(inbox), c.Exit);
        EXPECT_EQ(ReadFileBytes(world.ProfileFile()), before);
    }
    // A profile file that is a folder cannot be read either.
    std::filesystem::remove(world.ProfileFile());
    std::filesystem::create_directory(world.ProfileFile());
    EXPECT_EQ(Seed(inbox), 1);
    EXPECT_TRUE(std::filesystem::is_directory(world.ProfileFile()));
}

// The seeded profile takes the extensions the README lists, each as its type, and no other name:
// the type that takes a name is the first, in the order the collection pass scans them, whose
// pattern matches it.
TEST(SeedProfile, TakesExactlyTheExtensionsTheReadmeLists) {
    ServerWorld world;
    const std::string inbox = world.Folder("inbox");
    ASSERT_EQ(Seed(inbox), 0);
    const auto profiles = ReadProfiles(world.ProfileFile());
    ASSERT_EQ(profiles.size(), 1u);
    const auto& p = profiles.front();
    const std::pair<const char*, std::string> scans[] = {{"EML", p.at(sfMailPattern)},
                                                         {"TIFF", p.at(sfTifPattern)},
                                                         {"RTF", p.at(sfRtfPattern)},
                                                         {"TXT", p.at(sfTxtPattern)},
                                                         {"BMP", p.at(sfBmpPattern)},
                                                         {"JPG", p.at(sfJpgPattern)},
                                                         {"PNG", p.at(sfPngPattern)},
                                                         {"GIF", p.at(sfGifPattern)},
                                                         {"WMF", p.at(sfWmfPattern)},
                                                         {"HTML", p.at(sfHtmlPattern)},
                                                         {"PDF", "*.pdf"},
                                                         {"DOC", "*.doc"}};
    const auto takenAs = [&](const std::string& name) -> std::string {
        for (const auto& [type, pattern] : scans)
            if (MatchesMask(name, pattern))
                return type;
        return "";
    };
    const std::pair<const char*, const char*> names[] = {
        {"fax.tif", "TIFF"}, {"fax.tiff", "TIFF"}, {"SCAN.TIF", "TIFF"},     {"a.rtf", "RTF"},
        {"a.txt", "TXT"},    {"a.bmp", "BMP"},     {"photo.jpg", "JPG"},     {"a.png", "PNG"},
        {"a.gif", "GIF"},    {"a.wmf", "WMF"},     {"a.htm", "HTML"},        {"a.html", "HTML"},
        {"a.pdf", "PDF"},    {"a.doc", "DOC"},     {"a.eml", "EML"},         {"fax.tifx", "TIFF"},
        {"a.jp.png", "PNG"}, {"a.tif.png", "PNG"}, {"notes.png.txt", "TXT"}, {"x.tiffy", ""},
        {"y.htmlx", ""},     {"odd.amf", ""},      {"photo.jpeg", ""},       {"picture.emf", ""},
        {"a.jpe", ""}};
    for (const auto& [name, type] : names)
        EXPECT_EQ(takenAs(name), type) << name;
}

// An option is never taken for a folder: help is printed, and nothing is written.
TEST(SeedProfile, OptionsPrintTheUsageAndWriteNothing) {
    const struct {
        std::vector<std::string> Arguments;
        int Exit;
        bool OnStandardOutput;
    } cases[] = {
        {{"--help"}, 0, true}, {{"-h"}, 0, true}, {{"-x"}, 1, false},          {{"--folder=/tmp"}, 1, false},
        {{"-"}, 1, false},     {{}, 1, false},    {{"a", "b", "c"}, 1, false}, {{"a", "-p"}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.empty() ? "(none)" : c.Arguments.front());
        ServerWorld world;
        QStringList arguments;
        for (const std::string& a : c.Arguments)
            arguments << QString::fromStdString(a);
        QProcess seed;
        seed.setWorkingDirectory(QString::fromStdString(world.Folder("cwd")));
        seed.start(QString::fromStdString(BuildProgram("kestrelix-seed")), arguments);
        ASSERT_TRUE(seed.waitForFinished(test::ServerStillMs));
        EXPECT_EQ(seed.exitCode(), c.Exit);
        const std::string out = seed.readAllStandardOutput().toStdString();
        const std::string err = seed.readAllStandardError().toStdString();
        EXPECT_TRUE((c.OnStandardOutput ? out : err).starts_with("usage: kestrelix-seed FOLDER [PARTS]\n"))
            << out << err;
        EXPECT_FALSE(std::filesystem::exists(world.ProfileFile()));
        EXPECT_TRUE(FilesIn(world.Folder("cwd")).empty());
    }
}

class SeedProfileCups : public test::CupsTest {};

TEST_F(SeedProfileCups, TheServerPrintsWhatIsDroppedIntoTheSeededFolder) {
    ServerWorld world;
    test::TestPrinter printer("kx-seed");
    const std::string inbox = world.Folder("inbox"), parts = world.Folder("parts");
    world.WriteSettings();
    ASSERT_EQ(Seed(inbox, parts), 0);

    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The server's default printer: the test's own.
    env.insert("PRINTER", QString::fromStdString(printer.Name()));
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::ForwardedChannels);
    server.start(QString::fromStdString(BuildProgram("kestrelix")), {});
    ASSERT_TRUE(server.waitForStarted(30000));

    // A PNG picture and a PDF file, made by the tools.
    test::TempDir made;
    test::RunTool("gs", {"-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r20", "-o", made / "a.png", "-c",
                         "showpage"});
    WriteFileBytes(made / "page.ps", "%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto "
                                     "(Seeded inbox page) show showpage\n");
    test::RunTool(
        "gs", {"-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-o", made / "b.pdf", made / "page.ps"});
    ASSERT_TRUE(std::filesystem::exists(made / "a.png") && std::filesystem::exists(made / "b.pdf"));
    std::filesystem::copy_file(made / "a.png", inbox + "/a.png");
    std::filesystem::copy_file(made / "b.pdf", inbox + "/b.pdf");
    // A fax under the long extension, a PNG whose name holds ".jp", and a page that prints the file
    // name in its header.
    test::RunTool("gs", {"-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffg4", "-r50", "-o", made / "fax.tiff",
                         made / "page.ps"});
    ASSERT_TRUE(std::filesystem::exists(made / "fax.tiff"));
    std::filesystem::copy_file(made / "fax.tiff", inbox + "/fax.tiff");
    std::filesystem::copy_file(made / "a.png", inbox + "/photo.jp.png");
    test::DropFile(inbox + "/page.htm",
                   "<html><body><p>Before the header line.</p><p>More text.</p></body></html>");
    // Files of other extensions stay as they are, a JPEG under the long one too.
    test::RunTool("gs", {"-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=jpeg", "-r50", "-o", made / "photo.jpeg",
                         made / "page.ps"});
    std::filesystem::copy_file(made / "photo.jpeg", inbox + "/photo.jpeg");
    const std::vector<std::string> left = {"odd.amf", "photo.jpeg", "x.tiffy", "y.htmlx"};
    for (const char* name : {"odd.amf", "x.tiffy", "y.htmlx"})
        test::DropFile(inbox + "/" + std::string(name), "not a picture");
    // A message with the picture and an archive attached: its page, then the picture as a job of
    // its own; the archive, which prints as nothing, goes to the parts folder.
    const QByteArray picture = QByteArray::fromStdString(test::ReadFileBytes(made / "a.png")).toBase64();
    test::DropFile(inbox + "/mail.eml",
                   "From: Sam <sam@example.com>\r\nTo: desk@example.com\r\nSubject: Seeded mail\r\n"
                   "Content-Type: multipart/mixed; boundary=\"M\"\r\n\r\n--M\r\n"
                   "Content-Type: text/plain\r\n\r\nThe message text of the seeded inbox.\r\n--M\r\n"
                   "Content-Type: image/png; name=\"pic.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                       picture.toStdString() +
                       "\r\n--M\r\nContent-Type: application/zip; name=\"files.zip\"\r\n\r\nPK\r\n--M--\r\n");

    const auto outDir = std::filesystem::path(printer.OutputPath(0)).parent_path();
    auto jobs = [&] {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(outDir))
            if (e.path().extension() == ".pdf" && e.path().filename().string().rfind("job-", 0) == 0)
                files.push_back(e.path().string());
        return files;
    };
    auto listing = [&] {
        std::string text = "inbox:";
        for (const std::string& f : FilesIn(inbox))
            text += " " + f;
        return text + "; jobs: " + std::to_string(jobs().size()) + "; error log: " + world.ErrorLog();
    };
    // However long the jobs take, for as long as they go on.
    EXPECT_TRUE(test::WaitWhileChanging([&] { return jobs().size() == 7; }, listing, test::ServerStillMs))
        << listing();
    for (const char* title : {"mail_eml.HTML", "mail_eml_pic.PNG", "fax.TIFF", "photo_jp.PNG", "page.HTML"})
        EXPECT_EQ(test::JobsByTitle(printer.Name(), title).size(), 1u) << title << "\n" << listing();
    // The printer cannot print the top 36 pt of the page, where the profile's margin of 10 mm
    // lies: the file name printed in the header stands above the page's first line all the same.
    for (const auto& [title, first] :
         {std::pair{"page.HTML", "Before"}, std::pair{"mail_eml.HTML", "From:"}}) {
        const std::string pdf = test::JobOutput(printer, title);
        const auto words = test::PdfWords(pdf);
        const test::TPdfWord* file = test::FindWord(words, "File:");
        const test::TPdfWord* text = test::FindWord(words, first);
        ASSERT_TRUE(file && text) << title << ": " << ReadPdfText(pdf);
        EXPECT_LE(file->Y2, text->Y) << title << ": the file name at " << file->Y << "-" << file->Y2
                                     << " pt, the first line at " << text->Y << "-" << text->Y2 << " pt";
    }
    bool textFound = false, mailFound = false;
    for (const std::string& job : jobs()) {
        const std::string text = ReadPdfText(job);
        textFound = textFound || text.find("Seeded inbox page") != std::string::npos;
        mailFound = mailFound || (text.find("The message text of the seeded inbox.") != std::string::npos &&
                                  text.find("Attachments: pic.png, files.zip") != std::string::npos);
    }
    EXPECT_TRUE(textFound);
    EXPECT_TRUE(mailFound);
    // No move folders: printed files and the message are deleted, files of other extensions stay
    // under their names; the archive waits in the parts folder.
    EXPECT_TRUE(test::WaitWhileChanging([&] { return FilesIn(inbox) == left; }, listing, test::ServerStillMs))
        << listing();
    EXPECT_EQ(FilesIn(parts), std::vector<std::string>{"mail_eml_files.zip"});

    server.terminate();
    if (!server.waitForFinished(10000))
        server.kill();
}

} // namespace
} // namespace kx
