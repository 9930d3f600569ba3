// E-mail intake: a profile that takes messages converts one message file per collection pass into
// an HTML page with a header block (From, To, CC, Sent, Subject, Attachments), saves the message's
// parts beside the page, queues the page as an HTML job and prints it at once.
//
// Names, for a message file M in the collection folder F: the message is locked as F/B, B being M
// with every dot turned into "_" (when B, B.html or the page's folder is taken, B becomes a free
// "B (2)"); the page is F/B.html and each part F/B_NAME, NAME being the part's own file name, cut to
// fit and numbered ("NAME (2).ext") when another part or a file in the folder has it. The parts the
// page shows by "cid:" links go into the page's own folder F/.B_files instead, out of the type scans'
// way: they never print as jobs of their own, and the page finds them whenever it prints. They go
// with the page's job once it has printed. No file is written over. Everything the
// message puts on the page (header values, the title, the text body, part names) is HTML-escaped, and every
// character beyond ASCII is written as a character reference, so the page reads right whatever character set
// it declares. The page and the parts are never written through a symbolic link.
#include "server/JobEngine.h"

#include "components/services/PZListModel.h"
#include "mail/MailCodecs.h"
#include "mail/MailMessage.h"
#include "platform/core/Files.h"
#include "server/CollectionWatch.h"
#include "server/JobEngineHelpers_p.h"
#include "server/MailPage.h"
#include "server/ServerLogs.h"
#include "server/SettingsLL.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kx {

using namespace engine;

namespace {

// Writes the whole text to the file (created or emptied), never through a symbolic link; raises
// EFCreateError when that fails.
void WriteNewFile(const std::string& path, std::string_view bytes) {
    TFileHandle file(OpenRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC));
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (file.Valid() && left > 0) {
        const ssize_t n = ::write(file.Get(), data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data += n;
        left -= static_cast<size_t>(n);
    }
    const int error = errno;
    if (!file.Valid() || left > 0 || !file.Close())
        throw EFCreateError("Cannot create file \"" + path + "\". " + OpenErrorText(error));
}

} // namespace

bool JobEngine::CollectEMail(SettingsLLEntry& profile, std::vector<std::string>& pendingMoves) {
    pendingMoves.clear();
    // A message that a run left on its way goes first.
    if (ResumeMessage(profile, pendingMoves))
        return true;
    const int ownFolder = FieldInt(profile, sfMailUseOwnFolder);
    const std::string folder = FieldStr(profile, ownFolder == 1 ? sfMailFolder : sfFolder);
    if (folder.empty())
        return false;
    const TFileMask mask(FieldStr(profile, sfMailPattern));
    // The messages ready to be taken, in the folder's order.
    std::vector<std::pair<size_t, std::string>> messages;
    {
        TFolderListing& listing = Listing(folder);
        if (listing.Unchanged)
            return false;
        for (size_t i = 0; i < listing.Names.size(); ++i) {
            const std::string& name = listing.Names[i];
            if (listing.Taken[i] || name.find(FLockMarker) != std::string::npos || !mask.Matches(name))
                continue;
            // A message still being written waits for a later pass; a link is never one.
            TSearchRec rec;
            if (!CandidateFile(folder, name, rec) || !ReadyToTake(folder, rec))
                continue;
            messages.emplace_back(i, name);
        }
    }
    // One message per pass: the first one that is taken. One that cannot be locked (no free name
    // left, the rename refused) is passed over, so that it never holds up the messages behind it;
    // the next pass tries it again. The folder is read again by the next pass, which follows at
    // once when more messages wait behind the one taken.
    for (size_t m = 0; m < messages.size(); ++m) {
        const auto& [index, message] = messages[m];
        Listing(folder).Taken[index] = true; // the listing is as read: nothing was taken yet
        FWatch->FolderPending(WithDelim(folder));
        ProcessEMail(profile, message, pendingMoves, ownFolder);
        const std::string path = WithDelim(folder) + message;
        if (FileExists(path) || IsSymbolicLink(path))
            continue; // not taken
        if (m + 1 < messages.size())
            FWakePending = true;
        return true;
    }
    return !messages.empty();
}

// One message on its way through the stages below: its names, what was read from it and the
// files written for it.
struct JobEngine::TMailJob {
    TMailJob(SettingsLLEntry& profile, const std::string& name)
        : Profile(profile), Folder(FieldStr(profile, sfFolder)), Dir(WithDelim(Folder)), Name(name),
          MessagePath(Dir + name) {}

    SettingsLLEntry& Profile;
    std::string Folder;      // the collection folder as the profile names it
    std::string Dir;         // ... with its delimiter
    std::string Name;        // the message file's name in the collection folder
    std::string MessagePath; // the message file as delivered
    std::string BaseName;    // the locked message's name: Name with its dots as "_", or a free one
    std::string BasePath;
    std::string FilesFolder; // the page's own folder, for the pictures it shows
    std::string Working;     // the file the running stage reads or writes (the message while empty)
    bool PageQueued = false; // the page is a job of its own

    bool CharsetLogged = false;         // a character set without converter was logged
    std::vector<std::string> PartNames; // each part's file name beside the page
    std::vector<bool> Inlined;          // the part is a picture the page shows
    std::vector<std::string> PartPaths; // the parts saved so far
    std::string PagePath;

    void SetBase(const std::string& basePath) {
        BasePath = basePath;
        BaseName = ExtractFileName(basePath);
        FilesFolder = PageFilesFolder(Dir, BaseName);
    }
    // Where the part of that index lies: in the page's folder when the page shows it.
    std::string PartPath(size_t i, const std::string& name) const {
        return i < Inlined.size() && Inlined[i] ? WithDelim(FilesFolder) + BaseName + "_" + name
                                                : BasePath + "_" + name;
    }

    // The subject of an error-log line: the file worked on, always naming the message.
    std::string Subject() const {
        if (Working.empty() || Working == MessagePath)
            return MessagePath;
        if (Working == BasePath)
            return MessagePath + ", locked as " + BasePath;
        // A part's name is the message's: the log shows it at a readable length.
        return ExtractFilePath(Working) + LogName(ExtractFileName(Working)) + " of the message " +
               MessagePath;
    }
};

namespace {

// A name that any entry of the folder has: a file, a link or a folder.
bool NameTaken(const std::string& path) {
    return FileExists(path) || IsSymbolicLink(path) || DirectoryExists(path);
}

// How many numbered names ("B (2)" ...) the lock of a message tries.
constexpr int MaxLockNames = 1000;

} // namespace

void JobEngine::ProcessEMail(SettingsLLEntry& profile, const std::string& fileName,
                             std::vector<std::string>& pendingMoves, int ownFolder) {
    TMailJob job(profile, fileName);
    if (ownFolder == 1 && !FetchMessage(job))
        return;
    Status("Loading email " + job.Name, true);
    if (!LockMessage(job))
        return; // tried again by the next pass
    HandleMessage(job, pendingMoves);
}

void JobEngine::HandleMessage(TMailJob& job, std::vector<std::string>& pendingMoves) {
    // The message's way ends here unless its page waits to print: a later pass finishes it then.
    bool ended = true;
    try {
        if (!job.PageQueued) {
            // Reading the message and writing its page and parts is the work a crash of the
            // server is counted against.
            job.Working = job.BasePath;
            const std::string subject = job.Subject();
            job.Working.clear();
            if (!BeginWork(job.BasePath, subject)) {
                // Kept locked, as a message that cannot be read is.
                FJournal->MessageDone(job.BasePath);
                return;
            }
            {
                const PrintJournal::TWorkScope work{*FJournal, job.BasePath};
                LoadMessage(job);
                NameParts(job);
                NoteMessage(job); // before anything of them is written
                WritePage(job);
                EndIfAsked("page", job.MessagePath);
                SaveParts(job);
            }
            // Everything the page and the parts need is in their files now.
            FMsg.reset();
            PrintPage(job);
        }
        QueueAttachmentMoves(job, pendingMoves);
        switch (PageOutcome(job)) {
        case TPageOutcome::Waiting:
            ended = false;
            break;
        case TPageOutcome::Left:
            MoveMessage(job);
            break;
        case TPageOutcome::Printed:
            SavePicturesNotShown(job);
            MoveMessage(job);
            break;
        case TPageOutcome::Failed:
            // Not filed as handled: the message stays locked, with its line, beside its page.
            job.Working = job.BasePath;
            WriteErrorLog("The page of the message did not print; the message stays locked.", job.Subject());
            if (FJournal->GivenUp(LockedPath("HTML", job.BaseName, job.Folder)))
                RemoveInlineParts(job); // the page never prints again
            break;
        }
    } catch (const Exception& e) {
        WriteErrorLog(e.Message(), job.Subject());
    }
    // Whatever the outcome, the message's memory goes with it.
    FMsg.reset();
    FJournal->Forget(job.BasePath);
    if (ended)
        FJournal->MessageDone(job.BasePath);
}

bool JobEngine::ResumeMessage(SettingsLLEntry& profile, std::vector<std::string>& pendingMoves) {
    const std::string dir = WithDelim(FieldStr(profile, sfFolder));
    std::vector<std::pair<std::string, PrintJournal::TMessage>> noted;
    for (const auto& message : FJournal->Messages())
        if (ExtractFilePath(message.first) == dir)
            noted.push_back(message);
    // The first one that can go on: a message whose page waits to print waits with it, and does
    // not hold up the messages behind it.
    for (const auto& [locked, note] : noted) {
        TMailJob job(profile, ExtractFileName(note.Delivered));
        job.SetBase(locked);
        // A page that was locked as a job is one, whether the note of it came before the end or not.
        job.PageQueued = note.PageQueued || IsRegularFile(LockedPath("HTML", job.BaseName, job.Folder));
        if (!job.PageQueued && !IsRegularFile(locked) && !IsSymbolicLink(locked)) {
            // Noted on its way into the collection folder (from the profile's mail folder): locked
            // now when it arrived, else it is still where it came from, or gone.
            if (!IsRegularFile(job.MessagePath) || !RenameFile(job.MessagePath, locked)) {
                FJournal->MessageDone(locked);
                continue;
            }
        }
        for (const auto& [name, shown] : note.Parts) {
            job.PartNames.push_back(name);
            job.Inlined.push_back(shown);
        }
        if (job.PageQueued) {
            if (PageOutcome(job) == TPageOutcome::Waiting)
                continue;
            for (size_t i = 0; i < job.PartNames.size(); ++i)
                job.PartPaths.push_back(job.PartPath(i, job.PartNames[i]));
        } else {
            // Read again from the start: what was written of its page (whole or cut off) and
            // parts goes first, beside the page and in its folder. The names were free when the
            // message was locked, so they are its own.
            std::vector<std::string> written = {job.BasePath + ".html"};
            for (const auto& part : note.Parts) {
                written.push_back(job.BasePath + "_" + part.first);
                written.push_back(WithDelim(job.FilesFolder) + job.BaseName + "_" + part.first);
            }
            for (const std::string& path : written)
                if (IsRegularFile(path))
                    DeleteFile(path);
            if (DirectoryExists(job.FilesFolder) && !IsSymbolicLink(job.FilesFolder))
                ::rmdir(job.FilesFolder.c_str());
            job.Inlined.clear();
            job.PartNames.clear();
        }
        Status("Loading email " + job.Name, true);
        HandleMessage(job, pendingMoves);
        FListings.erase(dir);
        FWatch->FolderPending(dir);
        // The next one follows with the next pass, at once.
        FWakePending = true;
        return true;
    }
    return false;
}

void JobEngine::NoteMessage(const TMailJob& job) {
    PrintJournal::TMessage message{job.MessagePath, job.PageQueued, {}};
    for (size_t i = 0; i < job.PartNames.size(); ++i)
        message.Parts.emplace_back(job.PartNames[i], i < job.Inlined.size() && job.Inlined[i]);
    FJournal->MessageAt(job.BasePath, message);
}

bool JobEngine::FetchMessage(TMailJob& job) {
    // The message joins the collection folder, beside an earlier one of the same name. Its names
    // there are chosen first and noted in the journal before the move, so that a start finishes a
    // message that a run left there unlocked: the collection folder is not scanned for messages.
    const std::string source = WithDelim(FieldStr(job.Profile, sfMailFolder)) + job.Name;
    const std::string name = job.Name;
    std::string moved;
    int error = 0;
    for (int n = 1; moved.empty() && n <= MaxLockNames; ++n) {
        job.Name = ExtractFileName(NumberedFileName(name, n));
        job.MessagePath = job.Dir + job.Name;
        if (NameTaken(job.MessagePath) || !ChooseLockName(job))
            continue;
        NoteMessage(job);
        moved = MoveRegularFile(source, job.MessagePath, TNameClash::Fail);
        error = errno;
        if (moved.empty())
            FJournal->MessageDone(job.BasePath);
        if (error != EEXIST)
            break;
    }
    if (moved.empty()) {
        // Logged once: the message is tried again on every pass.
        if (error != ENOENT && FWatch->FirstNotice(source))
            WriteErrorLog("Cannot move the message to " + job.Folder + ": " + OpenErrorText(error), source);
        return false;
    }
    EndIfAsked("fetched", job.MessagePath);
    return true;
}

bool JobEngine::ChooseLockName(TMailJob& job) {
    // The lock: the message under its base name, a free one when the name, the page's or the page
    // folder's is taken already.
    std::string baseName = job.Name;
    for (char& c : baseName)
        if (c == '.')
            c = '_';
    std::string basePath = job.Dir + baseName;
    for (int n = 2; NameTaken(basePath) || NameTaken(basePath + ".html") ||
                    NameTaken(PageFilesFolder(job.Dir, ExtractFileName(basePath)));
         ++n) {
        if (n > MaxLockNames)
            return false;
        basePath = NumberedFileName(job.Dir + baseName, n);
    }
    job.SetBase(basePath);
    return true;
}

bool JobEngine::LockMessage(TMailJob& job) {
    // A message fetched from the profile's mail folder has its lock name and its note already.
    if (job.BasePath.empty() && !ChooseLockName(job)) {
        // Logged once: the message waits for a name to come free.
        if (FWatch->FirstNotice(job.MessagePath))
            WriteErrorLog("The message cannot be locked: no free name is left for it.", job.MessagePath);
        return false;
    }
    const std::string basePath = job.BasePath;
    if (!IsRegularFile(job.MessagePath)) {
        FJournal->MessageDone(basePath);
        return false; // gone meanwhile: another server sharing the folder took it
    }
    // On record before the lock: a start finishes a message that a run left locked.
    NoteMessage(job);
    if (!RenameFile(job.MessagePath, basePath)) {
        const int error = errno;
        FJournal->MessageDone(basePath);
        if (error != ENOENT && FWatch->FirstNotice(job.MessagePath))
            WriteErrorLog("The message cannot be locked: " + OpenErrorText(error), job.MessagePath);
        return false;
    }
    EndIfAsked("locked", job.MessagePath);
    return true;
}

void JobEngine::LoadMessage(TMailJob& job) {
    // Made for each message and released as soon as it is handled. The message's own body is not
    // rebuilt from the parts it was read into: page and parts are made from the parts, and a
    // rebuilt copy would double the memory of a large message.
    FMsg = std::make_unique<TMailMessage>();
    FMsg->SetCharset("us-ascii");
    FMsg->SetTextEncoding(etQuotedPrintable);
    FMsg->LoadFromFile(job.BasePath);
    FMsg->FindParts();
}

void JobEngine::LogUnknownCharset(TMailJob& job, const std::string& charset) {
    // Once a message: the text still prints, read as Windows-1252.
    if (charset.empty() || job.CharsetLogged)
        return;
    job.CharsetLogged = true;
    WriteErrorLog("Unknown character set \"" + LogName(charset, 64) + "\": the text is read as Windows-1252.",
                  job.MessagePath);
}

void JobEngine::NameParts(TMailJob& job) {
    // The parts' file names: short enough for the base name to go in front and the lock's marker
    // behind, and each one free: a file already there or another part of the message makes it take a
    // number.
    const size_t taken = job.BaseName.size() + 1 + LockRoom;
    const size_t room = NAME_MAX > taken ? NAME_MAX - taken : 1;
    std::set<std::string> used;
    std::map<std::string, int> next; // per name: the number its next copy tries first
    for (TMailPart* part : FMsg->AttachList()) {
        const std::string own = part->GetFileName();
        std::string candidate = CutFileName(own, room);
        for (int& n = next.try_emplace(own, 2).first->second;
             used.count(candidate) || NameTaken(job.BasePath + "_" + candidate); ++n) {
            const size_t suffix = std::to_string(n).size() + 3;
            candidate = NumberedFileName(CutFileName(own, room > suffix ? room - suffix : 1), n);
        }
        used.insert(candidate);
        job.PartNames.push_back(candidate);
    }
}

void JobEngine::WritePage(TMailJob& job) {
    TMailPageSettings settings;
    settings.MessageName = job.Name;
    settings.BaseName = job.BaseName;
    settings.PartNames = job.PartNames;
    settings.PictureFolder = ExtractFileName(job.FilesFolder) + "/";
    settings.PrintTitle = FieldBool(job.Profile, sfMailPrintTitle);
    settings.ProfileName = FieldStr(job.Profile, sfName);
    settings.TextBefore = FieldStr(job.Profile, sfMailTextBefore);
    settings.TextAfter = FieldStr(job.Profile, sfMailTextAfter);
    settings.UnknownCharset = [&](const std::string& charset) { LogUnknownCharset(job, charset); };
    settings.Trace = [this](const std::string& label, const std::string& text) { DebugTrace(label, text); };
    TMailPage page = BuildMailPage(*FMsg, settings);
    job.Inlined = std::move(page.Inlined);
    job.PagePath = job.BasePath + ".html";
    job.Working = job.PagePath;
    WriteNewFile(job.PagePath, page.Html);
}

void JobEngine::SaveParts(TMailJob& job) {
    // The parts beside the page, where the same pass's type scans may take them at once; the
    // pictures the page shows in its own folder. Each part's data goes as it is saved.
    const TMailPartList& parts = FMsg->AttachList();
    for (int i = 0; i < parts.Count(); ++i) {
        TMailPart* part = parts[i];
        const std::string partPath = job.PartPath(size_t(i), job.PartNames[size_t(i)]);
        job.Working = partPath;
        if (partPath.starts_with(WithDelim(job.FilesFolder)) && !DirectoryExists(job.FilesFolder) &&
            ::mkdir(job.FilesFolder.c_str(), 0777) != 0)
            throw EFCreateError("Cannot create folder \"" + job.FilesFolder + "\". " + OpenErrorText(errno));
        DebugTrace("for(iPart = 0; iPart < Msg->AttachList->Count; iPart++)", partPath);
        Status("Saving attachment " + partPath, true);
        part->SaveDecoded([&](std::string_view bytes) { WriteNewFile(partPath, bytes); });
        FWatch->MarkCompleted(partPath);
        job.PartPaths.push_back(partPath);
    }
    // The same pass's type scans read the folder again.
    FListings.erase(job.Dir);
    FWatch->FolderPending(job.Dir);
}

void JobEngine::PrintPage(TMailJob& job) {
    // The page prints now, unless the profile prints no HTML, or in a later pass when a printing
    // pass is running already.
    job.Working = job.PagePath;
    if (FieldStr(job.Profile, sfHtmlPrinter) == "NONE")
        return;
    DebugTrace("LocalMonitor(pE, SettingsLLEntry::HTMLExtn, ..", job.PagePath);
    if (!QueueFile(job.BaseName + ".html", job.Folder, "HTML", FieldStr(job.Profile, sfName)))
        return;
    job.PageQueued = true;
    NoteMessage(job);
    DebugTrace("ProcessJobs(true, true);", "before");
    ProcessJobs(true, true);
    DebugTrace("ProcessJobs(true, true);", "after");
}

JobEngine::TPageOutcome JobEngine::PageOutcome(const TMailJob& job) const {
    // A page that was never queued (the profile prints no HTML) is left beside the message.
    if (!job.PageQueued)
        return TPageOutcome::Left;
    // Printed (its file gone with it), or at the scheduler, whose answer its pictures wait for.
    const std::string locked = LockedPath("HTML", job.BaseName, job.Folder);
    if (FSubmitted.count(locked) != 0)
        return TPageOutcome::Printed;
    if (FindRow(locked) >= 0)
        return TPageOutcome::Waiting;
    // Else failed or given up, its file kept under its locked name.
    return IsRegularFile(locked) ? TPageOutcome::Failed : TPageOutcome::Printed;
}

void JobEngine::SavePicturesNotShown(TMailJob& job) {
    // The page's job takes the pictures it showed with it once the page has printed (at the
    // scheduler's answer when it is awaited); it saved those it could not show as it printed. A
    // picture still here that its job does not take was never shown (nor asked for by the page):
    // it is saved too, never deleted. The folder goes once empty.
    const std::string partsFolder = FieldStr(job.Profile, sfAttachmentMoveFolder);
    const auto pending = FSubmitted.find(LockedPath("HTML", job.BaseName, job.Folder));
    std::error_code error;
    for (size_t i = 0; i < job.PartPaths.size(); ++i) {
        if (i >= job.Inlined.size() || !job.Inlined[i] || !IsRegularFile(job.PartPaths[i]))
            continue;
        // Named by its real path, as the job names the pictures it read.
        const std::filesystem::path part(job.PartPaths[i]);
        const std::string file =
            (std::filesystem::canonical(part.parent_path(), error) / part.filename()).string();
        if (pending != FSubmitted.end() && !pending->second.Printed &&
            std::any_of(pending->second.Files.begin(), pending->second.Files.end(),
                        [&](const PrintJournal::TAfterPrint& f) { return f.Source == file; }))
            continue;
        job.Working = job.PartPaths[i];
        std::string failure;
        const std::string now = SavePictureNotShown(job.PartPaths[i], partsFolder, failure);
        if (!failure.empty())
            WriteErrorLog("Cannot move the picture to " + partsFolder + ": " + failure, job.Subject());
        else if (now != job.PartPaths[i])
            WriteErrorLog("The picture is saved with the message's parts as " + now + ".", job.Subject());
    }
    if (DirectoryExists(job.FilesFolder) && !IsSymbolicLink(job.FilesFolder))
        ::rmdir(job.FilesFolder.c_str());
}

std::string JobEngine::SavePictureNotShown(const std::string& file, const std::string& partsFolder,
                                           std::string& error) {
    error.clear();
    if (partsFolder.empty())
        return file;
    const std::string saved =
        MoveRegularFile(file, WithDelim(partsFolder) + ExtractFileName(file), TNameClash::FreeName);
    if (saved.empty()) {
        error = OpenErrorText(errno);
        return file;
    }
    return saved;
}

void JobEngine::RemoveInlineParts(TMailJob& job) {
    // A page given up never prints: the pictures it would have shown go as its job would have taken
    // them, to the HTML move folder, else they are deleted (the message, which holds them, stays
    // locked); their folder goes once empty.
    const std::string htmlMoveFolder = FieldStr(job.Profile, sfHtmlMoveFolder);
    const std::string locked = LockedPath("HTML", job.BaseName, job.Folder);
    for (size_t i = 0; i < job.PartPaths.size(); ++i) {
        if (i >= job.Inlined.size() || !job.Inlined[i] || !IsRegularFile(job.PartPaths[i]))
            continue;
        job.Working = job.PartPaths[i];
        MoveWhenPrinted(locked, {job.PartPaths[i], htmlMoveFolder, false, {}});
    }
    if (DirectoryExists(job.FilesFolder) && !IsSymbolicLink(job.FilesFolder))
        ::rmdir(job.FilesFolder.c_str());
}

void JobEngine::MoveMessage(TMailJob& job) {
    // The message goes to its move folder under its own name, else it is deleted; a message that
    // cannot be moved stays locked where it is.
    job.Working = job.BasePath;
    if (!IsRegularFile(job.BasePath))
        return; // moved already by a run that ended before it noted so
    if (const std::string moveFolder = FieldStr(job.Profile, sfMailMoveFolder); !moveFolder.empty()) {
        if (MoveRegularFile(job.BasePath, WithDelim(moveFolder) + job.Name, TNameClash::FreeName).empty())
            WriteErrorLog("Cannot move the message to " + moveFolder + ": " + OpenErrorText(errno),
                          job.Subject());
    } else {
        DeleteFile(job.BasePath);
    }
}

void JobEngine::QueueAttachmentMoves(TMailJob& job, std::vector<std::string>& pendingMoves) {
    // Attachments go to the attachment folder once the profile's type scans are done.
    const std::string attachFolder = FieldStr(job.Profile, sfAttachmentMoveFolder);
    if (attachFolder.empty())
        return;
    for (size_t i = 0; i < job.PartPaths.size(); ++i)
        if (!job.Inlined[i])
            pendingMoves.push_back(job.PartPaths[i] + "|" + WithDelim(attachFolder) +
                                   ExtractFileName(job.PartPaths[i]));
}

} // namespace kx
