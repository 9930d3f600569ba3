// Moving files: a printed file into its type's move folder, and the moves the e-mail intake leaves
// for the end of a profile's collection. A name taken in the target folder gives the file a free
// one beside it; nothing is written over.
#include "server/JobEngine.h"

#include "platform/core/Files.h"
#include "server/JobEngineHelpers_p.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace kx {

using namespace engine;

namespace {

void Wait(int ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

bool JobEngine::MoveToDir(const std::string& baseName, const std::string& folder,
                          const std::string& targetName, const std::string& moveFolder,
                          const std::string& typeWord, bool withMarker,
                          std::pair<std::string, std::string>* failure) {
    const std::string source =
        WithDelim(folder) + baseName + (withMarker ? FLockMarker + typeWord : typeWord);
    auto fail = [&](const std::string& message, const std::string& subject) {
        if (failure)
            *failure = {message, subject};
        else
            WriteErrorLog(message, subject);
        return false;
    };
    if (!IsRegularFile(source)) {
        if (IsSymbolicLink(source))
            return fail("A symbolic link is not moved.", source);
        return false;
    }
    if (const int attr = FileGetAttr(source); attr != -1 && (attr & faReadOnly))
        FileSetAttr(source, attr & ~faReadOnly);
    // The printed file stays, and the line names it.
    if (!DirectoryExists(moveFolder))
        return fail("Directory doesn't exist. (" + moveFolder + ") The printed file waits for it.", source);
    const std::string target = WithDelim(moveFolder) + targetName + "." + typeWord;
    if (IsSymbolicLink(target))
        WriteErrorLog("A symbolic link stands at the target name; the file takes a free name beside it.",
                      target);
    // An archived file of the same name stays: the new one takes a free name beside it.
    for (int attempt = 1;; ++attempt) {
        if (!MoveRegularFile(source, target, TNameClash::FreeName).empty())
            return true;
        const int error = errno;
        if ((error != EBUSY && error != ETXTBSY && error != EAGAIN) || attempt >= Waits.MoveTries)
            return fail("Cannot move the printed file to " + moveFolder + ": " + OpenErrorText(error),
                        source);
        Wait(Waits.MoveRetry);
    }
}

void JobEngine::DoPendingMoves(std::vector<std::string>& moves) {
    for (const std::string& move : moves) {
        const size_t bar = move.find('|');
        if (bar == std::string::npos)
            continue;
        const std::string source = move.substr(0, bar);
        if (IsRegularFile(source) &&
            MoveRegularFile(source, move.substr(bar + 1), TNameClash::FreeName).empty())
            WriteErrorLog("Cannot move the file to " + move.substr(bar + 1) + ": " + OpenErrorText(errno),
                          source);
    }
    moves.clear();
}

} // namespace kx
