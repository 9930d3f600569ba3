#include "server/PrintJournal.h"

#include "platform/core/Files.h"
#include "server/CrashNote.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

namespace kx {

namespace {

constexpr const char* Header = "KXJOURNAL 1";
// A line this long is no line of ours.
constexpr std::size_t LongestLine = 64 * 1024;
// The file is rewritten once it holds this many lines, most of them settled.
constexpr std::size_t CompactAfter = 4096;
// After a failed write, room for this much is asked for before a job is handed over.
constexpr std::size_t ShortRecord = 4096;

std::string Escape(const std::string& text) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == '%') {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        if (i + 2 >= text.size())
            return false;
        const auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        if (error != std::errc() || end != text.data() + i + 3)
            return false;
        out += static_cast<char>(value);
        i += 2;
    }
    return true;
}

template <typename T> bool Number(const std::string& text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::uint32_t Checksum(std::string_view payload) {
    return std::uint32_t(
        crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(payload.data()), payload.size()));
}

// The fields of a line whose checksum holds; false for any other line.
bool SplitLine(std::string_view line, std::vector<std::string>& fields) {
    if (line.size() < 10 || line[8] != ' ')
        return false;
    std::uint32_t sum = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + 8, sum, 16);
    const std::string_view payload = line.substr(9);
    if (error != std::errc() || end != line.data() + 8 || sum != Checksum(payload))
        return false;
    fields.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = payload.find('\t', start);
        std::string field;
        if (!Unescape(payload.substr(start, tab == std::string_view::npos ? tab : tab - start), field))
            return false;
        fields.push_back(std::move(field));
        if (tab == std::string_view::npos)
            return true;
        start = tab + 1;
    }
}

// One more run counted, the count kept where an int ends.
void CountOneMore(int& count) {
    if (count < std::numeric_limits<int>::max())
        ++count;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = ENOSPC;
            return false;
        }
        done += std::size_t(put);
    }
    return true;
}

} // namespace

PrintJournal::PrintJournal(std::string path, TLog log) : FPath(std::move(path)), FLog(std::move(log)) {
    Read();
    // Entries whose file went, or is another file now, are over.
    for (auto it = FEntries.begin(); it != FEntries.end();) {
        const bool handedOver = !it->second.Jobs.empty() || it->second.Printed;
        it = handedOver && StillThere(it->first, it->second.File) ? std::next(it) : FEntries.erase(it);
    }
    for (auto it = FWork.begin(); it != FWork.end();) {
        const bool noted = it->second.Ended > 0 || it->second.Crashed > 0 || it->second.GivenUp;
        it = noted && StillThere(it->first, it->second.File) ? std::next(it) : FWork.erase(it);
    }
    // A message that is no longer under its locked name went its way, unless it is still under the
    // name it was delivered as (noted on its way in, not locked yet).
    for (auto it = FMessages.begin(); it != FMessages.end();) {
        TFileId now;
        const bool keep = ReadFileId(it->first, now) ||
                          (!it->second.Delivered.empty() && ReadFileId(it->second.Delivered, now)) ||
                          !DirectoryExists(ExtractFilePath(it->first));
        it = keep ? std::next(it) : FMessages.erase(it);
    }
    if (!FUnusable)
        Rewrite();
}

PrintJournal::~PrintJournal() {
    CrashNote::Disarm();
}

const PrintJournal::TEntry* PrintJournal::Find(const std::string& locked) const {
    const auto found = FEntries.find(locked);
    return found == FEntries.end() ? nullptr : &found->second;
}

bool PrintJournal::StillThere(const std::string& path, const TFileId& id) {
    TFileId now;
    return ReadFileId(path, now) ? now == id : !DirectoryExists(ExtractFilePath(path));
}

bool PrintJournal::ReadFileId(const std::string& path, TFileId& id) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    id.Device = std::uint64_t(st.st_dev);
    id.Inode = std::uint64_t(st.st_ino);
    id.Size = std::int64_t(st.st_size);
    id.ModifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

std::string PrintJournal::JobLabel(const std::string& locked) {
    TFileId id;
    if (!ReadFileId(locked, id))
        return {};
    const std::string key = locked + '\0' + std::to_string(id.Device) + ' ' + std::to_string(id.Inode) + ' ' +
                            std::to_string(id.Size) + ' ' + std::to_string(id.ModifiedNs);
    return QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha1)
        .toHex()
        .toStdString();
}

void PrintJournal::Read() {
    TFileHandle in(::open(FPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.Valid()) {
        if (errno != ENOENT)
            FLog("The job journal cannot be read: " + OpenErrorText(errno) +
                     "; the jobs it names count as never handed over.",
                 FPath);
        return;
    }
    std::size_t unreadable = 0;
    bool first = true, foreign = false;
    std::string line;
    bool tooLong = false;
    std::vector<std::string> fields;
    std::vector<std::string> open; // the files whose work began and did not end, the last one last
    auto take = [&](bool complete) {
        if (first) {
            first = false;
            foreign = tooLong || line != Header;
            (void)complete;
            return;
        }
        if (tooLong || !complete || !SplitLine(line, fields)) {
            ++unreadable;
            return;
        }
        ++FRecords;
        const std::string& type = fields[0];
        auto numbers = [&](std::size_t from, auto&... values) {
            std::size_t i = from;
            return ((i < fields.size() && Number(fields[i++], values)) && ...);
        };
        if (type == "S" && fields.size() == 7) {
            int job = 0;
            TFileId id;
            if (numbers(2, job, id.Device, id.Inode, id.Size, id.ModifiedNs) && job > 0) {
                TEntry& entry = FEntries[fields[1]];
                entry.Jobs.push_back(job);
                entry.File = id;
                return;
            }
        } else if (type == "A" && (fields.size() == 5 || fields.size() == 6) &&
                   (fields[4] == "0" || fields[4] == "1")) {
            // Lines of five fields come from a journal written before sub-folders were kept.
            FEntries[fields[1]].Files.push_back(
                {fields[2], fields[3], fields[4] == "1", fields.size() == 6 ? fields[5] : std::string()});
            return;
        } else if (type == "P" && fields.size() == 6) {
            TFileId id;
            if (numbers(2, id.Device, id.Inode, id.Size, id.ModifiedNs)) {
                TEntry& entry = FEntries[fields[1]];
                entry.Printed = true;
                entry.File = id;
                return;
            }
        } else if (type == "M" && fields.size() == 4) {
            if (const auto found = FEntries.find(fields[1]);
                found != FEntries.end() && found->second.Printed) {
                found->second.MoveFailure = {fields[2], fields[3]};
                return;
            }
        } else if (type == "D" && fields.size() == 2) {
            FEntries.erase(fields[1]);
            return;
        } else if (type == "U" && fields.size() == 3) {
            int id = 0;
            if (numbers(2, id)) {
                FSubscription = {fields[1], id};
                return;
            }
        } else if (ReadNote(fields, open)) {
            return;
        }
        --FRecords;
        ++unreadable;
    };
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got && !foreign; ++i) {
            if (buffer[i] == '\n') {
                take(true);
                line.clear();
                tooLong = false;
            } else if (line.size() < LongestLine) {
                line += buffer[i];
            } else {
                tooLong = true;
            }
        }
        if (foreign)
            break;
    }
    // The server writes the first line with the file: a file that ends before it is damaged.
    const bool headless = first && !foreign && (line.empty() || std::string_view(Header).starts_with(line));
    if (!foreign && !headless && (!line.empty() || tooLong))
        take(false); // the last line was cut off
    if (foreign || headless) {
        FEntries.clear();
        FWork.clear();
        FMessages.clear();
        FSubscription = {};
        FRecords = 0;
        in.Close();
        SetAside(headless ? "is empty or ends before its first line"
                          : "is not one of this program's, or of an older format");
        return;
    }
    // The run ended without a word while working on the file whose work it began last and did not
    // see end (a crash closes the work it notes).
    if (!open.empty())
        CountOneMore(FWork[open.back()].Ended);
    if (unreadable > 0)
        FLog("The job journal holds " + std::to_string(unreadable) + (unreadable == 1 ? " line" : " lines") +
                 " that cannot be read (cut off or damaged); what they recorded counts as never handed over.",
             FPath);
}

bool PrintJournal::ReadNote(const std::vector<std::string>& fields, std::vector<std::string>& open) {
    if (fields.size() < 2)
        return false;
    const std::string& type = fields[0];
    const std::string& path = fields[1];
    const auto fileId = [&](std::size_t from, TFileId& id) {
        return fields.size() == from + 4 && Number(fields[from], id.Device) &&
               Number(fields[from + 1], id.Inode) && Number(fields[from + 2], id.Size) &&
               Number(fields[from + 3], id.ModifiedNs);
    };
    const auto close = [&] { open.erase(std::remove(open.begin(), open.end(), path), open.end()); };
    TFileId id;
    int ended = 0;
    const bool workNote =
        type == "W" || type == "E" || type == "F" || type == "K" || type == "G" || type == "C";
    if (workNote && path.empty())
        return true; // a note that names no file is no note of work: it is dropped
    if (type == "W" && fileId(2, id)) {
        close();
        open.push_back(path);
        FWork[path].File = id;
    } else if (type == "E" && fields.size() == 2) {
        close();
    } else if (type == "F" && fields.size() == 2) {
        close();
        FWork.erase(path);
    } else if (type == "K" && fields.size() == 7 && Number(fields[2], ended) && ended > 0 && fileId(3, id)) {
        FWork[path].File = id;
        FWork[path].Ended = ended;
    } else if (type == "C" && fields.size() == 2) {
        // The crash handler's line: the run crashed while working on the file.
        close();
        CountOneMore(FWork[path].Crashed);
    } else if (type == "C" && fields.size() == 7 && Number(fields[2], ended) && ended > 0 && fileId(3, id)) {
        FWork[path].File = id;
        FWork[path].Crashed = ended;
    } else if (type == "G" && fileId(2, id)) {
        FWork[path].File = id;
        FWork[path].GivenUp = true;
    } else if (type == "L" && fields.size() >= 4 && fields.size() % 2 == 0 &&
               (fields[3] == "0" || fields[3] == "1")) {
        TMessage message{fields[2], fields[3] == "1", {}};
        for (std::size_t i = 4; i < fields.size(); i += 2) {
            if (fields[i + 1] != "0" && fields[i + 1] != "1")
                return false;
            message.Parts.emplace_back(fields[i], fields[i + 1] == "1");
        }
        FMessages[path] = std::move(message);
    } else if (type == "X" && fields.size() == 2) {
        FMessages.erase(path);
    } else {
        return false;
    }
    return true;
}

bool PrintJournal::SetAside(const std::string& why) {
    const std::string kept = MoveRegularFile(FPath, FPath + ".unused", TNameClash::FreeName);
    if (kept.empty()) {
        FUnusable = true;
        Fail(why + " and cannot be set aside", errno);
        return false;
    }
    FLog("The job journal " + why + "; it is kept as " + kept +
             " and a new one is begun. A locked file it named prints again unless the print scheduler holds "
             "a job of it.",
         FPath);
    return true;
}

std::string PrintJournal::Line(const std::vector<std::string>& fields) {
    std::string payload;
    for (const std::string& field : fields) {
        if (!payload.empty())
            payload += '\t';
        payload += Escape(field);
    }
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08X ", unsigned(Checksum(payload)));
    return sum + payload + '\n';
}

std::string PrintJournal::EntryLines(const std::string& locked, const TEntry& entry) const {
    std::string lines;
    for (const TAfterPrint& file : entry.Files)
        lines += Line({"A", locked, file.Source, file.Folder, file.Copy ? "1" : "0", file.SubFolder});
    for (const int job : entry.Jobs)
        lines += Line({"S", locked, std::to_string(job), std::to_string(entry.File.Device),
                       std::to_string(entry.File.Inode), std::to_string(entry.File.Size),
                       std::to_string(entry.File.ModifiedNs)});
    if (entry.Printed)
        lines += PrintedLines(locked, entry);
    return lines;
}

std::string PrintJournal::PrintedLines(const std::string& locked, const TEntry& entry) {
    std::string lines =
        Line({"P", locked, std::to_string(entry.File.Device), std::to_string(entry.File.Inode),
              std::to_string(entry.File.Size), std::to_string(entry.File.ModifiedNs)});
    if (!entry.MoveFailure.first.empty())
        lines += Line({"M", locked, entry.MoveFailure.first, entry.MoveFailure.second});
    return lines;
}

std::string PrintJournal::WorkLine(const char* type, const std::string& path, const TWork& work) {
    std::vector<std::string> fields = {type, path};
    if (std::string_view(type) == "K")
        fields.push_back(std::to_string(work.Ended));
    else if (std::string_view(type) == "C")
        fields.push_back(std::to_string(work.Crashed));
    fields.insert(fields.end(), {std::to_string(work.File.Device), std::to_string(work.File.Inode),
                                 std::to_string(work.File.Size), std::to_string(work.File.ModifiedNs)});
    return Line(fields);
}

std::string PrintJournal::MessageLine(const std::string& locked, const TMessage& message) {
    std::vector<std::string> fields = {"L", locked, message.Delivered, message.PageQueued ? "1" : "0"};
    for (const auto& [name, shown] : message.Parts) {
        fields.push_back(name);
        fields.push_back(shown ? "1" : "0");
    }
    return Line(fields);
}

void PrintJournal::Rewrite() {
    std::string text = std::string(Header) + '\n';
    std::size_t records = 0;
    if (FSubscription.Id > 0) {
        text += Line({"U", FSubscription.Scheduler, std::to_string(FSubscription.Id)});
        ++records;
    }
    for (const auto& [locked, entry] : FEntries) {
        text += EntryLines(locked, entry);
        records += entry.Files.size() + entry.Jobs.size() +
                   (entry.Printed ? (entry.MoveFailure.first.empty() ? 1 : 2) : 0);
    }
    for (const auto& [path, work] : FWork) {
        // A file given up needs no count; one counted may have both.
        std::vector<const char*> types;
        if (work.GivenUp)
            types = {"G"};
        if (!work.GivenUp && work.Ended > 0)
            types.push_back("K");
        if (!work.GivenUp && work.Crashed > 0)
            types.push_back("C");
        for (const char* type : types)
            text += WorkLine(type, path, work);
        records += types.size();
    }
    if (const auto working = FWork.find(FWorking); working != FWork.end()) {
        text += WorkLine("W", FWorking, working->second);
        ++records;
    }
    for (const auto& [locked, message] : FMessages) {
        text += MessageLine(locked, message);
        ++records;
    }
    // The new file is complete on the disk before it takes the journal's name, and the name is
    // on the disk before anything is appended.
    const std::string temp = FPath + ".new";
    ::unlink(temp.c_str());
    TFileHandle out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    int error = 0;
    if (!out.Valid() || !WriteAll(out.Get(), text) || ::fsync(out.Get()) != 0)
        error = errno != 0 ? errno : EIO;
    if (out.Valid() && !out.Close() && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), FPath.c_str()) != 0)
        error = errno;
    FFile.Close();
    if (error != 0) {
        Fail("cannot be written", error);
        ::unlink(temp.c_str());
        return; // the old file stays as it was; the next write tries again
    }
    TFileHandle folder(::open(ExtractFilePath(FPath).empty() ? "." : ExtractFilePath(FPath).c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid())
        ::fsync(folder.Get());
    FRecords = records;
    FSize = text.size();
    FFile = TFileHandle(::open(FPath.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!FFile.Valid()) {
        Fail("cannot be opened", errno);
        return;
    }
    Recovered();
}

void PrintJournal::Fail(const std::string& what, int error) {
    FError = error;
    if (FFailed)
        return;
    FFailed = true;
    FLog("The job journal " + what + ": " + OpenErrorText(error) + "; no job is handed over until it can be.",
         FPath);
}

void PrintJournal::Recovered() {
    if (!FFailed)
        return;
    FFailed = false;
    FLog("The job journal can be written again.", FPath);
}

std::string PrintJournal::Failure() const {
    if (FUnusable)
        return "a file that is no journal is in its place";
    return OpenErrorText(FError != 0 ? FError : EIO);
}

bool PrintJournal::Writable(const std::string& locked) {
    if (FUnusable)
        return false;
    if (!FFile.Valid()) {
        Rewrite(); // also when the file was never begun (a read-only folder at the start)
        if (!FFile.Valid())
            return false;
    }
    const auto tooLong = FTooLong.find(locked);
    if (!FFailed && tooLong == FTooLong.end())
        return true;
    // The file is whole, but the last record did not fit: room is asked for before a job is, as
    // much as the file's own record took when it was the one that did not fit (asking for less
    // would lay the file out and make its job at the scheduler only to cancel it again).
    return Reserve(std::max(ShortRecord, tooLong != FTooLong.end() ? tooLong->second : 0));
}

bool PrintJournal::Reserve(std::size_t bytes) {
    // Kept beyond the end of the file until it is written or the file is cut back.
    if (::fallocate(FFile.Get(), FALLOC_FL_KEEP_SIZE, off_t(FSize), off_t(bytes)) == 0)
        return true;
    int error = errno;
    if (error == EOPNOTSUPP || error == ENOSYS) {
        struct statvfs disk {};
        if (::fstatvfs(FFile.Get(), &disk) != 0 || std::uint64_t(disk.f_bavail) * disk.f_frsize >= bytes)
            return true;
        error = ENOSPC;
    }
    FError = error;
    return false;
}

bool PrintJournal::Append(const std::string& lines, bool durable) {
    if (!FFile.Valid() && !Writable())
        return false;
    if (!WriteAll(FFile.Get(), lines) || (durable && ::fdatasync(FFile.Get()) != 0)) {
        const int error = errno;
        // What was written of the lines is taken back: the next record begins its own line. A
        // file that cannot be cut back is written anew by the next write.
        if (::ftruncate(FFile.Get(), off_t(FSize)) != 0)
            FFile.Close();
        Fail("cannot be written", error);
        return false;
    }
    Recovered();
    FSize += lines.size();
    for (const char c : lines)
        FRecords += c == '\n' ? 1 : 0;
    return true;
}

bool PrintJournal::Submitted(const std::string& locked, int jobId, const std::vector<TAfterPrint>& files) {
    const auto found = FEntries.find(locked);
    TEntry entry = found != FEntries.end() ? found->second : TEntry{};
    TFileId id;
    if (ReadFileId(locked, id))
        entry.File = id;
    std::string lines;
    for (std::size_t i = entry.Files.size(); i < files.size(); ++i) {
        entry.Files.push_back(files[i]);
        lines += Line(
            {"A", locked, files[i].Source, files[i].Folder, files[i].Copy ? "1" : "0", files[i].SubFolder});
    }
    entry.Jobs.push_back(jobId);
    lines += Line({"S", locked, std::to_string(jobId), std::to_string(entry.File.Device),
                   std::to_string(entry.File.Inode), std::to_string(entry.File.Size),
                   std::to_string(entry.File.ModifiedNs)});
    // The record's room is taken before it is written: a disk that fills meanwhile cannot cut it.
    if (!Writable(locked) || !Reserve(lines.size())) {
        Fail("cannot be written", FError);
        FTooLong[locked] = lines.size();
        return false;
    }
    if (!Append(lines, true)) {
        FTooLong[locked] = lines.size();
        return false;
    }
    FTooLong.erase(locked);
    FEntries[locked] = std::move(entry);
    return true;
}

void PrintJournal::AfterPrint(const std::string& locked, const TAfterPrint& file) {
    const auto found = FEntries.find(locked);
    if (found == FEntries.end())
        return;
    found->second.Files.push_back(file);
    // Lost with a power loss, the file only stays where it is.
    Append(Line({"A", locked, file.Source, file.Folder, file.Copy ? "1" : "0", file.SubFolder}), false);
}

void PrintJournal::Printed(const std::string& locked, const std::pair<std::string, std::string>& failure) {
    TEntry& entry = FEntries[locked];
    if (entry.Printed) {
        MoveFailed(locked, failure);
        return;
    }
    entry.Printed = true;
    entry.MoveFailure = failure;
    TFileId id;
    if (ReadFileId(locked, id))
        entry.File = id;
    Append(PrintedLines(locked, entry), true);
}

void PrintJournal::MoveFailed(const std::string& locked, const std::pair<std::string, std::string>& failure) {
    const auto found = FEntries.find(locked);
    if (found == FEntries.end() || !found->second.Printed || found->second.MoveFailure == failure)
        return;
    found->second.MoveFailure = failure;
    // Lost with a power loss, the reason is only logged once more.
    Append(Line({"M", locked, failure.first, failure.second}), false);
}

void PrintJournal::Settled(const std::string& locked) {
    FTooLong.erase(locked);
    if (FEntries.erase(locked) == 0)
        return;
    // Lost with a power loss, the entry is found over at the next start: its file is gone, or the
    // scheduler tells what became of its jobs.
    Append(Line({"D", locked}), false);
    CompactWhenMostlyOver();
}

void PrintJournal::CompactWhenMostlyOver() {
    std::size_t live = 1 + FWork.size() + FMessages.size();
    for (const auto& [path, entry] : FEntries)
        live += entry.Files.size() + entry.Jobs.size() + 1;
    if (FRecords > CompactAfter && FRecords > 8 * live)
        Rewrite();
}

void PrintJournal::Subscribed(const std::string& scheduler, int id) {
    FSubscription = {scheduler, id};
    // On the disk with the next job handed over, which it serves.
    Append(Line({"U", scheduler, std::to_string(id)}), false);
}

void PrintJournal::WorkBegins(const std::string& path) {
    TWork& work = FWork[path];
    TFileId id;
    if (ReadFileId(path, id))
        work.File = id;
    FWorking = path;
    // Lost with a power loss, the file is only not counted for the run that then ended.
    Append(WorkLine("W", path, work), false);
    CrashNote::Arm(FPath, Line({"C", path}));
}

void PrintJournal::WorkEnds(const std::string& path) {
    if (FWorking != path)
        return;
    FWorking.clear();
    CrashNote::Disarm();
    if (const auto found = FWork.find(path); found != FWork.end() && found->second.Ended == 0 &&
                                             found->second.Crashed == 0 && !found->second.GivenUp)
        FWork.erase(found);
    Append(Line({"E", path}), false);
    // A file that waits (for its printer, for room in the scheduler's spool) begins and ends its
    // work on every pass, which may go on for days without any file settling.
    CompactWhenMostlyOver();
}

int PrintJournal::Ended(const std::string& path) const {
    const auto found = FWork.find(path);
    return found == FWork.end() ? 0 : found->second.Ended;
}

int PrintJournal::Crashed(const std::string& path) const {
    const auto found = FWork.find(path);
    return found == FWork.end() ? 0 : found->second.Crashed;
}

bool PrintJournal::GivenUp(const std::string& path) const {
    const auto found = FWork.find(path);
    return found != FWork.end() && found->second.GivenUp;
}

void PrintJournal::GiveUp(const std::string& path) {
    TWork& work = FWork[path];
    work.GivenUp = true;
    TFileId id;
    if (ReadFileId(path, id))
        work.File = id;
    if (FWorking == path) {
        FWorking.clear();
        CrashNote::Disarm();
    }
    Append(WorkLine("G", path, work), false);
}

void PrintJournal::Forget(const std::string& path) {
    const bool noted = FWork.erase(path) > 0 || FWorking == path;
    if (FWorking == path) {
        FWorking.clear();
        CrashNote::Disarm();
    }
    if (noted)
        Append(Line({"F", path}), false);
}

void PrintJournal::MessageAt(const std::string& locked, const TMessage& message) {
    FMessages[locked] = message;
    Append(MessageLine(locked, message), false);
}

void PrintJournal::MessageDone(const std::string& locked) {
    if (FMessages.erase(locked) > 0)
        Append(Line({"X", locked}), false);
}

} // namespace kx
