// The server's two logs. The error log "kestrelix_errors.err" in the error folder gets one line per
// failure ("message (subject)" and CR LF). The print log "print.log" in a job's collection folder
// gets one line per printed job; several servers may print from one shared folder, so a writer
// takes the log by renaming it to "print.tmp", appends and renames it back. On one machine an
// advisory lock on the folder orders the writers before they rename, so none ever gives up.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kx {

constexpr const char* ErrorLogName = "kestrelix_errors.err";

// The error log's line "message (subject)" without its line end. Both parts may carry names a
// file or a document gave (a file name, a picture, a subject of a message): their control
// characters and bytes that are not UTF-8 are escaped (EscapeControls), so that no name can start
// a line of its own or reach the terminal of whoever reads the log.
std::string ErrorLogLine(std::string_view message, std::string_view subject);

// Appends ErrorLogLine and CR LF to the error log in the folder (a '/' is added when missing),
// creating the file. Never throws: a line that cannot be written goes to standard error instead,
// and the result is false.
bool AppendErrorLogLine(const std::string& errorFolder, const std::string& message,
                        const std::string& subject) noexcept;

// A name or URL that a document gives (a picture, a part of a message, a character set), as a
// log line shows it: at most maxChars characters, a longer one cut in its middle with "…"; a data:
// URL, which holds the picture itself, as "a data: URL (not shown)"; control characters escaped,
// so that the line stays one line.
std::string LogName(std::string_view name, std::size_t maxChars = 100);
// Whether the name is a data: URL (blanks before it and the scheme's case aside).
bool IsDataUrl(std::string_view name);

// The print log's time stamp: local time as "%a %b %d %H:%M:%S %Y" with English day and month names.
std::string PrintLogTimeStamp();

// Appends "stamp cleanPath" CR LF to print.log in the folder (which ends with '/'), the path's
// control characters escaped as in the error log. Up to 20 tries
// to take the log, waiting retryWaitMs between tries that found it taken. False when the log could
// not be had; errorFolder's error log then tells so.
bool AppendPrintLogLine(const std::string& folder, const std::string& cleanPath,
                        const std::string& errorFolder, int retryWaitMs = 500);

} // namespace kx
