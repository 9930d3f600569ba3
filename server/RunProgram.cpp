/*
 * Runs an outside program through QProcess with stdout and stderr merged. A failed start, a
 * timeout, a crash or a nonzero exit each become an EOSError.
 */
#include "server/RunProgram.h"

#include "platform/core/Files.h"

#include <QProcess>
#include <QStringList>

namespace kx {

std::string RunProgram::GetShortPath(const std::string& path) {
    return ExtractShortPathName(path);
}

void RunProgram::Run(const std::string& program, const std::vector<std::string>& args, int timeoutMs) {
    QProcess process;
    QStringList list;
    for (const std::string& arg : args)
        list << QString::fromStdString(arg);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString(program), list);
    if (!process.waitForStarted(timeoutMs))
        throw EOSError("Cannot start " + program);
    // timeoutMs is counted again from the start, so a run can last almost twice it before being
    // killed.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits briefly for the killed process so it is reaped before the throw; the wait's result
        // is ignored.
        process.waitForFinished(5000);
        throw EOSError(program + " did not finish");
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // With merged channels this holds stderr and stdout together.
        std::string output = process.readAll().trimmed().toStdString();
        throw EOSError(program + " failed" + (output.empty() ? std::string() : ": " + output));
    }
}

} // namespace kx
