/*
 * Maps file-name extensions to MIME types and back through one table built on first use, under
 * std::call_once, from /etc/mime.types and then from the built-in pairs. Lookups lower-case their
 * key and never change the table afterwards.
 */
#include "mail/MimeTypes.h"

#include <cctype>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace kx {

namespace {

std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

struct TMimeTable {
    std::map<std::string, std::string> TypeOfExt; // "pdf" -> "application/pdf"
    std::map<std::string, std::string> ExtOfType; // "application/pdf" -> "pdf"

    // emplace keeps an existing key, so the first pair added wins: system entries beat built-in
    // ones, and a type with several extensions maps back to its first, e.g. text/html gives html,
    // not htm, from the built-in pairs alone.
    void Add(const std::string& type, const std::string& ext) {
        TypeOfExt.emplace(ext, type);
        ExtOfType.emplace(type, ext);
    }
};

// Used when the system has no table: the types mail commonly carries.
const char* const BuiltIn[][2] = {
    {"text/plain", "txt"},
    {"text/html", "html"},
    {"text/html", "htm"},
    {"text/rtf", "rtf"},
    {"text/csv", "csv"},
    {"text/xml", "xml"},
    {"text/calendar", "ics"},
    {"text/x-vcard", "vcf"},
    {"image/jpeg", "jpg"},
    {"image/jpeg", "jpeg"},
    {"image/gif", "gif"},
    {"image/png", "png"},
    {"image/bmp", "bmp"},
    {"image/tiff", "tif"},
    {"image/tiff", "tiff"},
    {"image/svg+xml", "svg"},
    {"application/pdf", "pdf"},
    {"application/rtf", "rtf"},
    {"application/zip", "zip"},
    {"application/msword", "doc"},
    {"application/postscript", "ps"},
    {"application/x-gzip", "gz"},
    {"application/vnd.ms-excel", "xls"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
    {"message/rfc822", "eml"},
    {"audio/mpeg", "mp3"},
    {"video/mp4", "mp4"},
};

const TMimeTable& Table() {
    static TMimeTable table;
    static std::once_flag once;
    std::call_once(once, [] {
        // A missing file reads no lines and leaves only the built-in pairs; in each line the first
        // word is the type and every further word an extension of it.
        std::ifstream in("/etc/mime.types");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream words(line);
            std::string type, ext;
            if (!(words >> type))
                continue;
            type = Lower(type);
            while (words >> ext)
                table.Add(type, Lower(ext));
        }
        // The built-in entries only fill what the system table lacks.
        for (const auto& entry : BuiltIn)
            table.Add(entry[0], entry[1]);
    });
    return table;
}

} // namespace

std::string GetMimeType(std::string_view fileName) {
    // Only a dot after the last slash starts an extension: dir.v2/readme gives
    // application/octet-stream, while Report.PDF looks up pdf.
    size_t dot = fileName.find_last_of("./");
    if (dot != std::string_view::npos && fileName[dot] == '.') {
        const auto& map = Table().TypeOfExt;
        auto it = map.find(Lower(fileName.substr(dot + 1)));
        if (it != map.end())
            return it->second;
    }
    return "application/octet-stream";
}

std::string GetMimeExtension(std::string_view mimeType) {
    const auto& map = Table().ExtOfType;
    auto it = map.find(Lower(mimeType));
    if (it == map.end())
        return {};
    return "." + it->second;
}

} // namespace kx
