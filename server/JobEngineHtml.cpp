// HTML jobs: the page is loaded into a hidden HTML viewer with the profile's margins and printed
// on the printer the printing pass set up; the viewer's handlers draw the page-number and
// file-name texts in the header or footer and answer its picture requests from the job's folder.
//
// A page names its pictures as it likes, and anyone may drop a page into a collection folder:
// a picture is read (and then moved, copied or deleted) only when it lies inside the job's folder,
// also after links in the folder are followed, is a regular file and is no other job's locked
// file. Any other name gets an empty answer, so that the viewer does not look for the file itself.
#include "server/JobEngine.h"

#include "html/viewer/HtmlViewer.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Files.h"
#include "platform/core/Finally.h"
#include "platform/core/StopSignals.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"
#include "platform/printing/Printer.h"
#include "server/JobEngineHelpers_p.h"
#include "server/ServerLogs.h"
#include "server/SettingsLL.h"

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

namespace {

// A profile's margin in millimetres, as the viewer takes it: centimetres.
double MarginCm(SettingsLLEntry& profile, int field) {
    return DynString(profile.FieldText(field)).ToFloat() * 0.1;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Where a picture the page names lies inside the folder, and its name; when it cannot be used,
// why not (Reason), and no file.
struct TPicturePlace {
    std::string File;
    std::string Name;
    std::string Reason;
};

const char* const PictureOutside = "outside the job's folder";
const char* const PictureAbsent = "File does not exist";

TPicturePlace PlaceInFolder(const std::string& folder, const std::string& candidate) {
    namespace fs = std::filesystem;
    const fs::path base = fs::path(folder).lexically_normal();
    const fs::path file = fs::path(candidate).lexically_normal();
    const fs::path relative = file.lexically_relative(base);
    if (folder.empty() || relative.empty() || *relative.begin() == ".." || *relative.begin() == "." ||
        !file.has_filename())
        return {{}, {}, PictureOutside};
    // A subfolder may be a link to anywhere: where the file really lies is what counts. A folder
    // that is not there holds no picture.
    std::error_code error;
    const fs::path realBase = fs::canonical(base, error);
    if (error)
        return {{}, {}, PictureAbsent};
    const fs::path realFolder = fs::canonical(file.parent_path(), error);
    if (error)
        return {{}, {}, PictureAbsent};
    const fs::path inside = realFolder.lexically_relative(realBase);
    if (inside.empty() || *inside.begin() == "..")
        return {{}, {}, PictureOutside};
    // The name inside the job's folder ("images/a b.png"), which the move folder keeps.
    return {
        (realFolder / file.filename()).string(), (inside / file.filename()).lexically_normal().string(), {}};
}

// The pictures a page could not use, each once, in one error-log line. A page that names
// thousands of them gets the first ones and their number.
std::string UnusedPicturesLine(const std::vector<std::pair<std::string, std::string>>& pictures) {
    constexpr std::size_t Named = 20;
    std::string line = "Pictures not printed: ";
    for (std::size_t i = 0; i < pictures.size() && i < Named; ++i) {
        if (i > 0)
            line += "; ";
        line += pictures[i].first;
        if (!pictures[i].second.empty())
            line += ": " + pictures[i].second;
    }
    if (pictures.size() > Named)
        line += "; and " + std::to_string(pictures.size() - Named) + " more";
    return line;
}

} // namespace

THTMLViewer& JobEngine::HTMLViewer() {
    if (FHTMLViewer)
        return *FHTMLViewer;
    // The viewer as the server's window holds it: hidden, white, the standard fonts, margins of
    // 2 cm until a job sets them, backgrounds printed and near-white text printed grey.
    auto viewer = std::make_unique<THTMLViewer>(nullptr);
    viewer->hide();
    viewer->PrintOnly = true;
    viewer->SetDefBackground(clWhite);
    viewer->SetBorderStyle(htFocused);
    viewer->HistoryMaxCount = 0;
    viewer->DefFontName = "Times New Roman";
    viewer->SetDefPreFontName("Courier New");
    viewer->NoSelect = false;
    viewer->CharSet = DEFAULT_CHARSET;
    viewer->PrintMarginLeft = viewer->PrintMarginRight = viewer->PrintMarginTop = viewer->PrintMarginBottom =
        2.0;
    viewer->SetPrintScale(1.0);
    viewer->SetOptions(htOpt(htPrintTableBackground) | htOpt(htPrintBackground) |
                       htOpt(htPrintMonochromeBlack));
    viewer->OnPrintHeader = [this](void* sender, TCanvas& canvas, int page, int w, int h, bool& stop) {
        HTMLViewerPrintHeader(sender, canvas, page, w, h, stop);
    };
    viewer->OnPrintFooter = [this](void* sender, TCanvas& canvas, int page, int w, int h, bool& stop) {
        HTMLViewerPrintFooter(sender, canvas, page, w, h, stop);
        // A stop of the server ends the page's print after this sheet; nothing of it is handed over.
        stop = stop || StopRequested();
    };
    viewer->SetOnImageRequest([this](void* sender, const std::string& source, TMemoryStream*& stream) {
        HTMLViewerImageRequest(sender, source, stream);
    });
    viewer->SetOnImageUnreadable([this](void*, const std::string& source, const std::string& reason) {
        HTMLViewerImageUnreadable(source, reason);
    });
    FImageStream = std::make_unique<TMemoryStream>();
    FHTMLViewer = std::move(viewer);
    return *FHTMLViewer;
}

bool JobEngine::PrintHTML(const std::string& path, const TJobSettings& s, SettingsLLEntry& profile) {
    // Whatever the outcome, the page goes with its job; the printing pass gives the memory back
    // to the system when it ends.
    TFinally release([this] {
        FHTMLViewer.reset();
        FImageStream.reset();
    });
    return RunPrintRoutine(path, [&] {
        THTMLViewer& viewer = HTMLViewer();
        viewer.Clear();
        viewer.SetServerRoot(profile.FieldText(sfFolder));
        viewer.PrintMarginTop = MarginCm(profile, sfHtmlMarginTop);
        viewer.PrintMarginLeft = MarginCm(profile, sfHtmlMarginLeft);
        viewer.PrintMarginRight = MarginCm(profile, sfHtmlMarginRight);
        viewer.PrintMarginBottom = MarginCm(profile, sfHtmlMarginBottom);
        FHtmlJob.PageText = profile.FieldText(sfHtmlPageText);
        FHtmlJob.FileText = s.FileNameText;
        FHtmlJob.ShortFileName = s.ShortFileName;
        FHtmlJob.KeepImages = s.KeepImages;
        FHtmlJob.ServerRoot = viewer.ServerRoot();
        FHtmlJob.PartsFolder = engine::FieldStr(profile, sfAttachmentMoveFolder);
        {
            const std::string name = ExtractFileName(path);
            std::error_code error;
            FHtmlJob.OwnFolder =
                std::filesystem::weakly_canonical(
                    engine::PageFilesFolder(ExtractFilePath(path), name.substr(0, name.find(FLockMarker))),
                    error)
                    .string();
        }
        viewer.PrintHeaderHeight = HtmlPageLineRoom('H');
        viewer.PrintFooterHeight = HtmlPageLineRoom('F');
        FHtmlJob.UnusedPictures.clear();
        FHtmlJob.PictureFiles.clear();
        // What the page could not give is logged also when its printing fails.
        TFinally report([&] { ReportHtmlJob(viewer); });
        TFileStream file(path, fmOpenRead | fmNoFollow);
        // The job carries the file's name, not the title the page gives itself.
        const std::string title = ExtractFileName(FCurrentJobFileName);
        Printer().SetTitle(title);
        viewer.PrintTitle = title;
        viewer.LoadFromStream(file, "");
        viewer.Print(1, 9999);
        if (viewer.PrintJobId() > 0)
            FJobIds.push_back(viewer.PrintJobId());
    });
}

void JobEngine::HTMLViewerPrintHeader(void*, TCanvas& canvas, int numPage, int, int, bool&) {
    DrawHtmlPageLine(canvas, 'H', numPage);
}

void JobEngine::HTMLViewerPrintFooter(void*, TCanvas& canvas, int numPage, int, int, bool&) {
    DrawHtmlPageLine(canvas, 'F', numPage);
}

std::string JobEngine::HtmlPageLine(char position, int numPage) const {
    std::string line;
    const std::string& page = FHtmlJob.PageText;
    if (!page.empty() && page[0] == position)
        line += page.substr(1) + " " + std::to_string(numPage) + " ";
    const std::string& fileText = FHtmlJob.FileText;
    if (!fileText.empty() && fileText[0] == position) {
        std::string name = FCurrentJobFileName;
        if (FHtmlJob.ShortFileName) {
            name = ExtractFileName(name);
            if (const size_t dot = name.rfind('.'); dot != std::string::npos)
                name.erase(dot);
        }
        line += fileText.substr(1) + " " + name + " ";
    }
    return line;
}

void JobEngine::DrawHtmlPageLine(TCanvas& canvas, char position, int numPage) {
    const std::string line = HtmlPageLine(position, numPage);
    if (line.empty())
        return;
    SetFooterFont(canvas);
    canvas.TextOut(PageLineInset, PageLineInset, QString::fromStdString(line));
}

int JobEngine::HtmlPageLineRoom(char position) {
    const std::string line = HtmlPageLine(position, 1);
    if (line.empty())
        return 0;
    // Measured as the viewer's print canvas sizes it. Below the line, half its inset keeps it off
    // the text.
    QImage sample(1, 1, QImage::Format_RGB32);
    TCanvas canvas(&sample, THTMLViewer::PrintFontPixelsPerInch, THTMLViewer::PrintFontPixelsPerInch);
    SetFooterFont(canvas);
    return PageLineInset + canvas.TextHeight(QString::fromStdString(line)) + PageLineInset / 2;
}

void JobEngine::NotePictureUnused(const std::string& source, const std::string& reason,
                                  const std::string& file) {
    // Each picture once, under the name the log gives it: a page may name its pictures at any
    // length, and a data: URL holds the picture itself. Only a file of the page's own folder is
    // the page's to save.
    const std::string shown = LogName(source);
    auto& pictures = FHtmlJob.UnusedPictures;
    for (const auto& picture : pictures)
        if (picture.Name == shown)
            return;
    const bool own = !file.empty() && std::filesystem::path(file).parent_path() == FHtmlJob.OwnFolder;
    pictures.push_back({shown, reason, own ? file : std::string()});
}

void JobEngine::ReportHtmlJob(const THTMLViewer& viewer) {
    const std::string& page = FCurrentJobFileName;
    if (!viewer.UnknownCharset().empty())
        WriteErrorLog(
            "Unknown character set \"" + viewer.UnknownCharset() + "\"; the page is read without it.", page);
    if (!FHtmlJob.UnusedPictures.empty()) {
        // A picture of the page's own folder (a message's) that it cannot show goes no further with
        // the page: it is saved now, whatever becomes of the page, and its line says where.
        std::vector<std::pair<std::string, std::string>> pictures;
        for (const auto& picture : FHtmlJob.UnusedPictures) {
            std::string reason = picture.Reason;
            if (!picture.File.empty() && IsRegularFile(picture.File)) {
                while (!reason.empty() && reason.back() == ' ')
                    reason.pop_back();
                std::string error;
                const std::string now = SavePictureNotShown(picture.File, FHtmlJob.PartsFolder, error);
                reason +=
                    std::string(reason.empty() ? "" : " ") + "(" + (now != picture.File ? "saved" : "kept") +
                    " as " + now +
                    (error.empty() ? "" : "; it cannot be moved to " + FHtmlJob.PartsFolder + ": " + error) +
                    ")";
            }
            pictures.emplace_back(picture.Name, reason);
        }
        WriteErrorLog(UnusedPicturesLine(pictures), page);
    }
    if (viewer.PrintCutWidth() > 0)
        WriteErrorLog("The page is too wide for the paper even at " +
                          std::to_string(static_cast<int>(THTMLViewer::MinimumFitScale * 100)) + " %; " +
                          std::to_string(viewer.PrintCutWidth()) + " pixels at its right are cut.",
                      page);
}

void JobEngine::HTMLViewerImageRequest(void*, const std::string& source, TMemoryStream*& stream) {
    // The answer is always this stream, empty when nothing was read: without one the viewer
    // would read the named file itself.
    if (!FImageStream)
        FImageStream = std::make_unique<TMemoryStream>();
    FImageStream->Clear();
    stream = FImageStream.get();
    // A picture given in the page itself is not shown (nor read from a file of that name).
    if (IsDataUrl(source)) {
        NotePictureUnused(source, {});
        return;
    }
    const std::string& root = FHtmlJob.ServerRoot;
    std::string name = source;
    if (name.find_first_of("/\\") != std::string::npos) {
        // A file URL gives its path; drive letters ("C|") do not exist here.
        if (const size_t url = name.find("file:///"); url != std::string::npos)
            name.erase(url, 7);
        ReplaceAll(name, "%20", " ");
        for (char& c : name)
            if (c == '\\')
                c = PathDelim;
        if (name[0] != PathDelim)
            name = root + PathDelim + name;
    } else {
        name = root + PathDelim + name;
    }
    const TPicturePlace place = PlaceInFolder(root, name);
    std::string reason = place.Reason;
    if (reason.empty()) {
        if (ExtractFileName(place.File).find(FLockMarker) != std::string::npos)
            reason = "another job's file";
        else if (IsSymbolicLink(place.File))
            reason = "a link";
        else if (!IsRegularFile(place.File)) {
            std::error_code error;
            const bool there = std::filesystem::symlink_status(place.File, error).type() !=
                               std::filesystem::file_type::not_found;
            reason = there && !error ? "not a file" : PictureAbsent;
        }
    }
    if (!reason.empty()) {
        NotePictureUnused(source, reason);
        return;
    }
    try {
        TFileStream file(place.File, fmOpenRead | fmNoFollow);
        CheckAllocation("picture file", std::uint64_t(std::max<std::int64_t>(file.Size(), 0)));
        FImageStream->LoadFromStream(file);
    } catch (const Exception& e) {
        FImageStream->Clear();
        NotePictureUnused(source, e.Message(), place.File);
        return;
    }
    // A picture without pixels is refused at its header: the viewer sizes nothing for it.
    std::int64_t width = 0, height = 0;
    if (PictureSize(FImageStream->Memory(), std::size_t(FImageStream->Size()), width, height))
        if (std::string empty = NoPixelsReason(width, height); !empty.empty()) {
            FImageStream->Clear();
            NotePictureUnused(source, empty, place.File);
            return;
        }
    FHtmlJob.PictureFiles[source] = place.File;
    // A picture is used once: moved (or copied) to the move folder under its own name, else
    // deleted, unless the profile leaves pictures where they are; all this once the page has
    // printed (a page that fails or waits keeps its pictures for its next try). A file of that
    // name in the move folder stays: the picture takes a free name beside it. A picture of the
    // page's own folder (an e-mail message's) belongs to the page alone: it goes into the move
    // folder itself, else it is deleted, whatever the profile does with pictures.
    PrintJournal::TAfterPrint after{place.File, FHtmlMoveFolder, FHtmlJob.KeepImages,
                                    std::filesystem::path(place.Name).parent_path().string()};
    if (std::filesystem::path(place.File).parent_path() == FHtmlJob.OwnFolder)
        after = {place.File, FHtmlMoveFolder, false, {}};
    else if (FHtmlMoveFolder.empty() && FHtmlJob.KeepImages)
        return;
    if (std::none_of(FJobFiles.begin(), FJobFiles.end(),
                     [&](const PrintJournal::TAfterPrint& f) { return f.Source == place.File; }))
        FJobFiles.push_back(std::move(after));
}

void JobEngine::HTMLViewerImageUnreadable(const std::string& source, const std::string& reason) {
    // Like a picture that was never read, it is neither moved nor deleted with the page.
    const auto file = FHtmlJob.PictureFiles.find(source);
    NotePictureUnused(source, reason, file != FHtmlJob.PictureFiles.end() ? file->second : std::string());
    if (file != FHtmlJob.PictureFiles.end())
        std::erase_if(FJobFiles,
                      [&](const PrintJournal::TAfterPrint& f) { return f.Source == file->second; });
}

} // namespace kx
