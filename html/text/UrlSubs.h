// Text functions on URLs and the resolution of the names a page uses (images, backgrounds, style
// sheets, links) into local paths or full URLs.
#pragma once

#include <string>

namespace kx {

// The URL up to and including its last path "/", or URL + "/" when it has none.
std::string GetBase(const std::string& url);
// A path resolved against a base, with "/../" and "/./" removed.
std::string Combine(std::string base, std::string aPath);
// The URL with a protocol, without "/./", with a "/" after a bare host; the query is kept.
std::string Normalize(const std::string& url);
// True when "://" comes before the first "/" (query ignored) or the URL contains "mailto:".
bool IsFullURL(const std::string& url);
// The lower-cased protocol; empty when none.
std::string GetProtocol(const std::string& url);
// The extension among the last six characters before any "?", without the dot.
std::string GetURLExtension(const std::string& url);
// The text after the last "/" (at most 255 characters), or the URL itself.
std::string GetURLFilenameAndExt(const std::string& url);
void ParseURL(const std::string& url, std::string& proto, std::string& user, std::string& password,
              std::string& host, std::string& port, std::string& path);
// A local path in URL form.
std::string DosToHTML(std::string fName);
// Every "#" becomes "%23".
std::string DosToHtmlNoSharp(const std::string& fName);

// A document's name for a file as a local path: remote URLs come back unchanged; a name beginning
// with "/" is placed under the server root when one is set; other relative names are taken from the
// folder of the document's base (unless the base is "DosPath") or of the current file.
std::string HTMLExpandFilename(const std::string& filename, const std::string& serverRoot,
                               const std::string& base, const std::string& currentFile);

} // namespace kx
