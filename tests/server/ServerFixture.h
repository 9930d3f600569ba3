// A private world for one server: program folder, per-user settings, runtime folder and CUPS
// user settings (HOME and the client's server root) in a temporary folder, so that a server under
// test never sees the user's real files, profiles or default printer. Each test runs in a process
// of its own (ctest), and the environment is given back at the end.
#pragma once

#include "components/services/PZListModel.h"
#include "platform/core/FolderLock.h"
#include "platform/core/Registry.h"
#include "server/JobEngine.h"
#include "server/SettingsLL.h"
#include "support/CupsTest.h"
#include "support/TestSupport.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kx::test {

class ServerWorld {
public:
    ServerWorld() {
        for (const char* dir : {"home", "config", "run", "errors"})
            std::filesystem::create_directories(FRoot.Path() / dir);
        std::filesystem::permissions(FRoot.Path() / "run", std::filesystem::perms::owner_all);
        Set("KESTRELIX_HOME", Home());
        Set("XDG_CONFIG_HOME", FRoot / "config");
        Set("XDG_RUNTIME_DIR", FRoot / "run");
        Set("HOME", Home());
        // As root the client keeps the user's default printer in the server root's lpoptions.
        Set("CUPS_SERVERROOT", Home());
    }
    ~ServerWorld() {
        for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
            if (it->second.has_value())
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

    std::string Home() const { return FRoot / "home"; }
    std::string Errors() const { return FRoot / "errors"; }
    std::string ProfileFile() const { return Home() + "/kestrelixpro.dat"; }
    std::string Folder(const std::string& name) const {
        std::filesystem::create_directories(FRoot.Path() / name);
        return FRoot / name;
    }
    std::string ErrorLog() const {
        const std::string path = Errors() + "/kestrelix_errors.err";
        return std::filesystem::exists(path) ? ReadFileBytes(path) : std::string();
    }

    // What changes while a server of this world works: the names in the folders, and the sizes of
    // its job journal and error log.
    std::string WorkMark(const std::vector<std::string>& folders) const {
        std::string mark;
        for (const std::string& folder : folders) {
            std::error_code ec;
            for (auto it = std::filesystem::directory_iterator(folder, ec);
                 !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
                mark += "/" + it->path().filename().string();
        }
        for (const std::string& file : {Home() + "/kestrelixpro.jnl", Errors() + "/kestrelix_errors.err"}) {
            std::error_code ec;
            mark += ":" + std::to_string(std::filesystem::file_size(file, ec));
        }
        return mark;
    }

    // Waits until the condition holds for as long as a server of this world goes on with its work
    // in the folders; false when nothing of it changed for stillMs, as on a hang.
    bool WaitWhileWorking(const std::function<bool()>& condition,
                          const std::vector<std::string>& folders = {}, int stillMs = ServerStillMs) const {
        return WaitWhileChanging(
            condition, [&] { return WorkMark(folders); }, stillMs);
    }

    // General settings in the registry store.
    void WriteSettings(int pollSecs = 1, int maxInSpoolers = 0) const {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        reg.OpenKey("\\SOFTWARE\\Tervox\\KestrelixPro", true);
        reg.WriteString("ErrorPath", Errors());
        reg.WriteInteger("PollSecs", pollSecs);
        reg.WriteInteger("MaxInSpoolers", maxInSpoolers);
        reg.WriteString("Language", "");
    }

    // A profile that prints nothing but the types given (field -> value for everything else).
    static std::map<int, std::string> Profile(const std::string& name, const std::string& folder) {
        std::map<int, std::string> fields = {{sfName, name}, {sfFolder, folder}};
        for (int f : {sfTifPrinter, sfRtfPrinter, sfTxtPrinter, sfBmpPrinter, sfJpgPrinter, sfPngPrinter,
                      sfGifPrinter, sfWmfPrinter, sfHtmlPrinter, sfPdfPrinter, sfDocPrinter})
            fields[f] = "NONE";
        fields[sfTifPattern] = "*.tif";
        fields[sfRtfPattern] = "*.rtf";
        fields[sfTxtPattern] = "*.txt";
        fields[sfBmpPattern] = "*.bmp";
        fields[sfJpgPattern] = "*.jpg";
        fields[sfPngPattern] = "*.png";
        fields[sfGifPattern] = "*.gif";
        fields[sfWmfPattern] = "*.wmf";
        fields[sfHtmlPattern] = "*.htm";
        return fields;
    }

    // A profile "T" whose TXT files print on the default printer without a paper size, with a
    // print log.
    static std::map<int, std::string> TxtProfile(const std::string& folder) {
        auto fields = Profile("T", folder);
        fields[sfTxtPrinter] = "default";
        fields[sfTxtUsePaperSize] = "0";
        fields[sfPrintLog] = "1";
        return fields;
    }

    // HTML files of the profile print on the printer on A4 with the margins (mm: top, left, right,
    // bottom), whatever their length.
    static void PrintHtmlOn(std::map<int, std::string>& fields, const std::string& printer,
                            std::array<int, 4> margins) {
        fields[sfHtmlPrinter] = printer;
        fields[sfHtmlUsePaperSize] = "1";
        fields[sfHtmlPaperWidth] = "210";
        fields[sfHtmlPaperHeight] = "297";
        const int marginFields[] = {sfHtmlMarginTop, sfHtmlMarginLeft, sfHtmlMarginRight, sfHtmlMarginBottom};
        for (size_t i = 0; i < margins.size(); ++i)
            fields[marginFields[i]] = std::to_string(margins[i]);
        fields[sfHtmlMinLength] = "-1";
    }

    void WriteProfiles(const std::vector<std::map<int, std::string>>& profiles) const {
        SettingsLL list;
        for (const auto& fields : profiles) {
            auto* entry = new SettingsLLEntry;
            for (const auto& [number, value] : fields)
                entry->SetField(number, value.c_str());
            list.Append(entry);
        }
        const uint8_t* bytes = nullptr;
        const int length = list.Serialize(bytes);
        WriteFileBytes(ProfileFile(), std::string(reinterpret_cast<const char*>(bytes), size_t(length)));
    }

    // A server made after the settings and these profiles were written; a failed move is not
    // retried, so that a test never waits for one.
    template <class TEngine = JobEngine>
    std::unique_ptr<TEngine> StartEngine(const std::vector<std::map<int, std::string>>& profiles) const {
        WriteSettings();
        WriteProfiles(profiles);
        auto engine = std::make_unique<TEngine>();
        engine->Waits.MoveRetry = 0;
        return engine;
    }

private:
    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    TempDir FRoot;
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

// A job engine whose TXT routine and e-mail intake the test decides.
class ScriptedEngine : public JobEngine {
public:
    std::function<bool(const std::string&)> OnTxt;
    std::function<void()> OnMail;
    bool PrintTXT(const std::string& path, const TJobSettings& s) override {
        return OnTxt ? OnTxt(path) : JobEngine::PrintTXT(path, s);
    }
    bool CollectEMail(SettingsLLEntry& profile, std::vector<std::string>& moves) override {
        if (OnMail)
            OnMail();
        return JobEngine::CollectEMail(profile, moves);
    }
};

// Puts a file into a collection folder as a finished delivery: written, and last changed a
// minute ago, so that the next collection pass takes it (a file that changed within the poll
// interval waits for a later pass).
inline void Settle(const std::string& path) {
    std::filesystem::last_write_time(path,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
}
inline void DropFile(const std::string& path, const std::string& bytes) {
    WriteFileBytes(path, bytes);
    Settle(path);
}

// A PDF file of one page holding the text, as a program would deliver it.
inline std::string OnePagePdf(const std::string& text) {
    TempDir dir;
    {
        QPdfWriter writer(QString::fromStdString(dir / "page.pdf"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.drawText(500, 500, QString::fromStdString(text));
    }
    return ReadFileBytes(dir / "page.pdf");
}

// Runs printing passes until no job waits for the scheduler's answer any more, for as long as jobs
// go on being printed and answered; false when none was for stillMs.
template <class TEngine> bool PrintUntilAnswered(TEngine& engine, int stillMs = ServerStillMs) {
    engine.ProcessJobs(false, true);
    return WaitWhileChanging(
        [&] { return engine.JobsInPrint() == 0; },
        [&] { return std::to_string(engine.JobsInPrint()) + "/" + std::to_string(engine.Jobs().Count()); },
        stillMs, [&] { engine.ProcessJobs(false, true); });
}

// A server of these profiles that has collected and printed everything queued.
template <class TEngine = JobEngine>
std::unique_ptr<TEngine> CollectAndPrint(const ServerWorld& world,
                                         const std::vector<std::map<int, std::string>>& profiles) {
    auto engine = world.StartEngine<TEngine>(profiles);
    engine->CollectJobs(false);
    EXPECT_TRUE(PrintUntilAnswered(*engine));
    return engine;
}

// The names in a folder, without the lock file of the server that serves it.
inline std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != TFolderLock::LockFileName)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace kx::test
