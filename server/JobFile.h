// A job file: a text in a collection folder that lists, one per line, files of that folder to be
// printed in its order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx {

// The names a job file's text lists, in order: any folder part before the name is dropped (listed
// files are always taken from the collection folder), empty lines are skipped. Lines end in LF,
// CR LF or CR.
std::vector<std::string> ListedFileNames(std::string_view text);

} // namespace kx
