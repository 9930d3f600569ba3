#include "platform/CodedImage.h"

#include <zlib.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

namespace kx {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// Reads a decimal number at pos (after white space); pos moves past it.
std::optional<long long> NumberAt(const std::string& text, size_t& pos) {
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    const size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        ++pos;
    if (pos == start || pos - start > 18)
        return std::nullopt;
    return std::strtoll(text.c_str() + start, nullptr, 10);
}

// The bytes of a stream object's data: from after "stream" and its line end up to "endstream".
std::optional<std::string_view> StreamData(std::string_view object, size_t dictEnd) {
    size_t start = object.find("stream", dictEnd);
    const size_t end = object.rfind("endstream");
    if (start == std::string_view::npos || end == std::string_view::npos || end < start)
        return std::nullopt;
    start += 6;
    if (start < object.size() && object[start] == '\r')
        ++start;
    if (start < object.size() && object[start] == '\n')
        ++start;
    return object.substr(start, end > start ? end - start : 0);
}

// The eight bytes a placeholder's image data holds, or none when the object is no placeholder.
std::optional<std::array<std::uint8_t, 8>> PlaceholderToken(std::string_view object) {
    const size_t dictEnd = object.find("stream");
    if (dictEnd == std::string_view::npos)
        return std::nullopt;
    const std::string_view dict = object.substr(0, dictEnd);
    for (const char* key : {"/Subtype /Image", "/Width 8\n", "/Height 8\n", "/BitsPerComponent 1\n"})
        if (dict.find(key) == std::string_view::npos)
            return std::nullopt;
    const auto data = StreamData(object, dictEnd);
    if (!data)
        return std::nullopt;
    std::array<std::uint8_t, 8> token{};
    if (dict.find("/Filter") == std::string_view::npos) {
        if (data->size() < token.size())
            return std::nullopt;
        std::copy_n(data->begin(), token.size(), token.begin());
        return token;
    }
    if (dict.find("/Filter /FlateDecode") == std::string_view::npos)
        return std::nullopt;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    std::uint8_t out[16] = {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data->data()));
    z.avail_in = static_cast<uInt>(data->size());
    z.next_out = out;
    z.avail_out = sizeof out;
    const int result = inflate(&z, Z_FINISH);
    const uLong produced = z.total_out;
    inflateEnd(&z);
    if (result != Z_STREAM_END || produced != token.size())
        return std::nullopt;
    std::copy_n(out, token.size(), token.begin());
    return token;
}

// The image object that stands for a coded image.
std::string CodedObject(long long number, const TCodedImage& image) {
    const std::string w = std::to_string(image.Width), h = std::to_string(image.Height);
    std::string dict = "<<\n/Type /XObject\n/Subtype /Image\n/Width " + w + "\n/Height " + h + "\n";
    if (image.Coding == TCodedImage::jpeg) {
        dict += "/BitsPerComponent 8\n/ColorSpace ";
        dict += image.Components == 1 ? "/DeviceGray" : "/DeviceRGB";
        dict += "\n/Filter /DCTDecode\n";
    } else {
        // White runs are white: 0 is black to the filter's reader, as the fax page's pixels say.
        const char* k = image.Coding == TCodedImage::ccittGroup4 ? "-1"
                        : image.Coding == TCodedImage::ccittGroup3OneD ? "0"
                                                                        : h.c_str();
        dict += "/BitsPerComponent 1\n/ColorSpace /DeviceGray\n/Filter /CCITTFaxDecode\n/DecodeParms << /K ";
        dict += k;
        dict += " /Columns " + w + " /Rows " + h + " /EndOfBlock false";
        if (image.EncodedByteAlign)
            dict += " /EncodedByteAlign true";
        dict += " >>\n";
    }
    dict += "/Length " + std::to_string(image.Data.size()) + "\n>>\n";
    return std::to_string(number) + " 0 obj\n" + dict + "stream\n" + image.Data + "\nendstream\nendobj\n";
}

} // namespace

bool EmbedCodedImages(const std::string& pdfPath, const std::vector<TCodedPlaceholder>& images) {
    std::string pdf;
    {
        std::ifstream in(pdfPath, std::ios::binary);
        if (!in)
            return false;
        pdf.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The cross-reference table that QPdfWriter ends its file with: where each object starts.
    const size_t startXref = pdf.rfind("startxref");
    if (startXref == std::string::npos)
        return false;
    size_t pos = startXref + 9;
    const auto xrefAt = NumberAt(pdf, pos);
    if (!xrefAt || *xrefAt < 0 || size_t(*xrefAt) >= startXref || pdf.compare(size_t(*xrefAt), 4, "xref") != 0)
        return false;
    const size_t trailer = pdf.find("trailer", size_t(*xrefAt));
    if (trailer == std::string::npos || trailer > startXref)
        return false;
    std::map<long long, long long> offsets; // object number -> offset, objects in use only
    long long size = 0;
    pos = size_t(*xrefAt) + 4;
    while (pos < trailer) {
        const auto first = NumberAt(pdf, pos);
        const auto count = NumberAt(pdf, pos);
        if (!first || !count || *count > 10'000'000)
            break;
        for (long long i = 0; i < *count; ++i) {
            const auto offset = NumberAt(pdf, pos);
            const auto generation = NumberAt(pdf, pos);
            while (pos < trailer && IsSpace(pdf[pos]))
                ++pos;
            if (!offset || !generation || pos >= trailer)
                return false;
            if (pdf[pos] == 'n')
                offsets[*first + i] = *offset;
            ++pos;
        }
        size = std::max(size, *first + *count);
        while (pos < trailer && IsSpace(pdf[pos]))
            ++pos;
    }
    if (offsets.empty())
        return false;
    // Each object runs up to the next one (or the table).
    std::vector<std::pair<long long, long long>> byOffset; // offset, number
    for (const auto& [number, offset] : offsets) {
        if (offset <= 0 || offset >= *xrefAt)
            return false;
        byOffset.emplace_back(offset, number);
    }
    std::sort(byOffset.begin(), byOffset.end());

    std::vector<bool> used(images.size(), false);
    size_t replaced = 0;
    std::string out = pdf.substr(0, size_t(byOffset.front().first));
    out.reserve(pdf.size() + [&] {
        size_t extra = 0;
        for (const TCodedPlaceholder& p : images)
            extra += p.Image.Data.size() + 256;
        return extra;
    }());
    std::map<long long, size_t> newOffsets;
    for (size_t i = 0; i < byOffset.size(); ++i) {
        const size_t begin = size_t(byOffset[i].first);
        const size_t end = i + 1 < byOffset.size() ? size_t(byOffset[i + 1].first) : size_t(*xrefAt);
        const std::string_view object(pdf.data() + begin, end - begin);
        newOffsets[byOffset[i].second] = out.size();
        if (replaced < images.size()) {
            if (const auto token = PlaceholderToken(object)) {
                const auto match = std::find_if(images.begin(), images.end(), [&](const TCodedPlaceholder& p) {
                    return !used[size_t(&p - images.data())] && p.Token == *token;
                });
                if (match != images.end()) {
                    used[size_t(match - images.begin())] = true;
                    ++replaced;
                    out += CodedObject(byOffset[i].second, match->Image);
                    continue;
                }
            }
        }
        out.append(object);
    }
    if (replaced != images.size())
        return false;

    const size_t table = out.size();
    out += "xref\n0 " + std::to_string(size) + "\n";
    char line[32];
    for (long long n = 0; n < size; ++n) {
        const auto found = newOffsets.find(n);
        if (found == newOffsets.end())
            std::snprintf(line, sizeof line, "%010d %05d f \n", 0, n == 0 ? 65535 : 0);
        else
            std::snprintf(line, sizeof line, "%010lld %05d n \n", static_cast<long long>(found->second), 0);
        out += line;
    }
    out.append(pdf, trailer, startXref - trailer);
    out += "startxref\n" + std::to_string(table) + "\n%%EOF\n";

    // The spool file is this process's own (made exclusively): it is written over in place,
    // never through a name that someone else could have put there.
    const int fd = ::open(pdfPath.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const char* data = out.data();
    size_t left = out.size();
    while (left > 0) {
        const ssize_t put = ::write(fd, data, left);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        data += put;
        left -= size_t(put);
    }
    if (::close(fd) != 0 || left != 0)
        return false;
    return true;
}

} // namespace kx
