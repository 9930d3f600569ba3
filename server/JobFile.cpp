/*
 * Splits a job file's text into the file names it lists, one per line.
 */
#include "server/JobFile.h"

namespace kx {

std::vector<std::string> ListedFileNames(std::string_view text) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A CR LF pair is one line ending, so "a\r\nb" gives "a" and "b" with no empty line
        // between.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        if (const size_t slash = line.find_last_of("/\\"); slash != std::string_view::npos)
            line.remove_prefix(slash + 1);
        if (!line.empty())
            names.emplace_back(line);
    }
    return names;
}

} // namespace kx
