// MIME types of file-name extensions and back, from the system's table (/etc/mime.types) with a
// small built-in table for systems without one.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// MIME type of a file name's extension; "application/octet-stream" when unknown.
std::string GetMimeType(std::string_view fileName);
// The extension (with its dot) registered for a MIME type; empty when unknown.
std::string GetMimeExtension(std::string_view mimeType);

} // namespace kx
