// kestrelix-seed FOLDER [PARTS]: gives a profile file that holds no profile the run command's
// default profile "Inbox": FOLDER as its collection folder, every file type printing on the default
// printer under the extension of the type (.tif and .tiff, .htm and .html), e-mail
// messages ("*.eml") taken from FOLDER and printed as their pages, no move folders (printed files
// and messages are deleted) but PARTS, when given, as the folder that the parts of a message which
// print as no job of their own go to; every other field at the value a new profile gets. It writes
// through the server's own profile store, into the profile file of the program's directory
// ($KESTRELIX_HOME when set).
//
// A profile file that holds profiles, or that cannot be read, is never touched. Exit codes:
//   0  the default profile was written
//   1  the profile file cannot be read or written; it is left as it was
//   2  the file holds profiles, one of which collects from FOLDER; left as it was
//   3  the file holds profiles, none of which collects from FOLDER; left as it was
// "--help" (or "-h") prints the usage and exits with 0; any other argument that starts with "-",
// or a wrong number of arguments, prints it and exits with 1. Neither writes anything.
#include "platform/core/Files.h"
#include "server/SettingsLL.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using kx::SettingsLL;
using kx::SettingsLLEntry;

enum ExitCode { Written = 0, Unusable = 1, FolderServed = 2, OtherProfiles = 3 };

// The folder without its closing '/', so that "a/" and "a" are one folder.
std::string SameFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Writes the whole buffer to a new file beside the target and renames it over the target, so
// that no reader ever sees half a profile file.
bool WriteWhole(const std::string& path, const uint8_t* bytes, int length) {
    const std::string temp = path + ".seed-tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    int done = 0;
    while (done < length) {
        const ssize_t put = ::write(fd, bytes + done, static_cast<size_t>(length - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<int>(put);
    }
    const bool ok = done == length && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

int Seed(const std::string& folder, const std::string& parts) {
    const std::string file = kx::ProgramDir() + "kestrelixpro.dat";
    SettingsLL profiles;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        std::string data;
        try {
            if (!std::filesystem::is_regular_file(file))
                throw std::runtime_error("not a file");
            std::ifstream in(file, std::ios::binary);
            in.exceptions(std::ios::badbit);
            if (!in)
                throw std::runtime_error("cannot open");
            data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::exception&) {
            std::cerr << "The profile file " << file << " cannot be read: it is left as it is.\n";
            return Unusable;
        }
        // An empty file holds no profile; anything else must be a whole profile list.
        if (!data.empty()) {
            try {
                profiles.Deserialize(reinterpret_cast<const uint8_t*>(data.data()),
                                     static_cast<int>(data.size()), true);
            } catch (...) {
                std::cerr << "The profile file " << file << " is damaged: it is left as it is.\n";
                return Unusable;
            }
        }
    } else if (ec) {
        std::cerr << "The profile file " << file << " cannot be read: it is left as it is.\n";
        return Unusable;
    }

    if (profiles.Count() > 0) {
        kx::DynString value;
        for (kx::QLinkEntry* e = profiles.First(); e; e = e->NextEntry())
            if (SameFolder(static_cast<SettingsLLEntry*>(e)->GetField(kx::sfFolder, value)) ==
                SameFolder(folder))
                return FolderServed;
        std::cout << "The profile file " << file << " holds " << profiles.Count()
                  << (profiles.Count() == 1 ? " profile" : " profiles") << ": it is left as it is.\n";
        return OtherProfiles;
    }

    auto entry = std::make_unique<SettingsLLEntry>();
    for (int n = kx::SettingsFieldFirst; n <= kx::SettingsFieldLast; ++n)
        if (const auto value = kx::SettingsFieldDefault(n))
            entry->SetField(n, value->c_str());
    // Every printer field is "default" already, and every move folder empty.
    entry->SetField(kx::sfName, "Inbox");
    entry->SetField(kx::sfFolder, folder.c_str());
    // A pattern field holds one wild-card pattern, matched as Windows matches it, so a type takes
    // two extensions only where one pattern gives them without taking other kinds of files: "?"
    // at the end stands for one character or none, so TIFF takes .tif and .tiff as HTML's
    // default takes .htm and .html. JPEG and WMF keep their defaults: a pattern for .jpg and
    // .jpeg, or .wmf and .emf, would take "photo.jp.png" or "model.amf" too.
    entry->SetField(kx::sfTifPattern, "*.tif?");
    // Messages too: each prints as its page, its parts are saved beside it and those of a printed
    // type print as their own jobs in the same pass; the others go to the parts folder.
    entry->SetField(kx::sfMailEnabled, "1");
    entry->SetField(kx::sfAttachmentMoveFolder, parts.c_str());
    profiles.Append(entry.release());

    const uint8_t* bytes = nullptr;
    int length = 0;
    try {
        length = profiles.Serialize(bytes);
    } catch (...) {
        std::cerr << "The default profile cannot be written.\n";
        return Unusable;
    }
    const bool written = WriteWhole(file, bytes, length);
    profiles.FreeBuffer();
    if (!written) {
        std::cerr << "The profile file " << file << " cannot be written.\n";
        return Unusable;
    }
    return Written;
}

} // namespace

int main(int argc, char** argv) {
    const char* usage =
        "usage: kestrelix-seed FOLDER [PARTS]\n"
        "Gives a profile file without profiles the default profile \"Inbox\", which prints\n"
        "every file and e-mail message dropped into FOLDER on the default printer; the parts\n"
        "of a message that print as no job of their own go to PARTS. (A folder whose name\n"
        "starts with \"-\" is given as ./-name.)\n";
    // An option is never a folder: asked for help, or given anything else, nothing is written.
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << usage;
        return Written;
    }
    const auto folderArgument = [](const char* text) { return *text && text[0] != '-'; };
    if (argc < 2 || argc > 3 || !folderArgument(argv[1]) || (argc == 3 && !folderArgument(argv[2]))) {
        std::cerr << usage;
        return Unusable;
    }
    return Seed(SameFolder(kx::ExpandFileName(argv[1])),
                argc == 3 ? SameFolder(kx::ExpandFileName(argv[2])) : "");
}
