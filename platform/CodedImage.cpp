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

// A placeholder found in the file: its eight bytes, and the object holding its stream's length
// when the length is written as a reference (0 when it is not).
struct TPlaceholderObject {
    std::array<std::uint8_t, 8> Token{};
    long long LengthObject = 0;
};

// The placeholder an object is, or none.
std::optional<TPlaceholderObject> PlaceholderOf(std::string_view object) {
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
    TPlaceholderObject found;
    if (const size_t length = dict.find("/Length "); length != std::string_view::npos) {
        const std::string rest(dict.substr(length + 8, 32));
        long long number = 0, generation = -1;
        char r = 0;
        if (std::sscanf(rest.c_str(), "%lld %lld %c", &number, &generation, &r) == 3 && r == 'R')
            found.LengthObject = number;
    }
    if (dict.find("/Filter") == std::string_view::npos) {
        if (data->size() < found.Token.size())
            return std::nullopt;
        std::copy_n(data->begin(), found.Token.size(), found.Token.begin());
        return found;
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
    if (result != Z_STREAM_END || produced != found.Token.size())
        return std::nullopt;
    std::copy_n(out, found.Token.size(), found.Token.begin());
    return found;
}

// The start of the image object that stands for a coded image; its data and the object's end
// follow.
std::string CodedObjectHead(long long number, const TCodedImage& image) {
    const std::string w = std::to_string(image.Width), h = std::to_string(image.Height);
    std::string head =
        std::to_string(number) + " 0 obj\n<</Type/XObject/Subtype/Image/Width " + w + "/Height " + h;
    if (image.Coding == TCodedImage::jpeg) {
        head += image.Components == 1 ? "/BitsPerComponent 8/ColorSpace/DeviceGray"
                                      : "/BitsPerComponent 8/ColorSpace/DeviceRGB";
        head += "/Filter/DCTDecode";
    } else {
        // White runs are white: the filter's 0 is black, as the fax page's pixels mean it.
        head += "/BitsPerComponent 1/ColorSpace/DeviceGray/Filter/CCITTFaxDecode/DecodeParms<</K ";
        // Group 3's lines say themselves whether they are one- or two-dimensional; no block end
        // is looked for after the page's rows.
        head += image.Coding == TCodedImage::ccittGroup4       ? "-1"
                : image.Coding == TCodedImage::ccittGroup3OneD ? "0/EndOfBlock false"
                                                               : h + "/EndOfBlock false";
        if (image.EncodedByteAlign)
            head += "/EncodedByteAlign true";
        head += "/Columns " + w + "/Rows " + h + ">>";
    }
    head += "/Length " + std::to_string(image.Data.size()) + ">>\nstream\n";
    return head;
}

// Writes to a file descriptor through a buffer, counting what was written.
class TFileOutput {
public:
    explicit TFileOutput(int fd) : FFd(fd) {}
    void Put(std::string_view bytes) {
        FWritten += bytes.size();
        if (FBuffer.size() + bytes.size() > BufferSize) {
            Flush();
            if (bytes.size() > BufferSize) {
                WriteAll(bytes);
                return;
            }
        }
        FBuffer.append(bytes);
    }
    bool Flush() {
        WriteAll(FBuffer);
        FBuffer.clear();
        return FOk;
    }
    size_t Written() const { return FWritten; }

private:
    static constexpr size_t BufferSize = 1 << 16;
    void WriteAll(std::string_view bytes) {
        while (FOk && !bytes.empty()) {
            const ssize_t put = ::write(FFd, bytes.data(), bytes.size());
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                FOk = false;
                break;
            }
            bytes.remove_prefix(size_t(put));
        }
    }
    int FFd;
    bool FOk = true;
    size_t FWritten = 0;
    std::string FBuffer;
};

// True for a stream object ("N 0 obj << ... >> stream ... endstream endobj").
bool IsStreamObject(std::string_view object) {
    const size_t end = object.rfind("endstream");
    return end != std::string_view::npos && object.find("endobj", end) != std::string_view::npos;
}

// What an object holds between "N G obj" and "endobj"; none when it is not written so.
std::optional<std::string_view> ObjectBody(std::string_view object) {
    const size_t start = object.find("obj");
    const size_t end = object.rfind("endobj");
    if (start == std::string_view::npos || end == std::string_view::npos || end < start + 3)
        return std::nullopt;
    std::string_view body = object.substr(start + 3, end - start - 3);
    while (!body.empty() && IsSpace(body.front()))
        body.remove_prefix(1);
    while (!body.empty() && IsSpace(body.back()))
        body.remove_suffix(1);
    if (body.empty())
        return std::nullopt;
    return body;
}

// The entries of the trailer's dictionary but its size, each after a blank; empty when there
// is no dictionary.
std::string TrailerEntries(std::string_view trailer) {
    const size_t open = trailer.find("<<");
    const size_t close = trailer.rfind(">>");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return {};
    std::string entries(trailer.substr(open + 2, close - open - 2));
    if (const size_t at = entries.find("/Size"); at != std::string::npos) {
        size_t end = at + 5;
        while (end < entries.size() &&
               (IsSpace(entries[end]) || (entries[end] >= '0' && entries[end] <= '9')))
            ++end;
        entries.erase(at, end - at);
    }
    for (char& c : entries)
        if (IsSpace(c))
            c = ' ';
    return " " + entries;
}

std::string Deflated(std::string_view bytes) {
    uLongf size = compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  uLong(bytes.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    out.resize(size);
    return out;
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
    if (!xrefAt || *xrefAt < 0 || size_t(*xrefAt) >= startXref ||
        pdf.compare(size_t(*xrefAt), 4, "xref") != 0)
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
    struct TObject {
        long long Offset, Number;
        std::string_view Bytes;
        const TCodedImage* Image = nullptr; // the coded image that replaces it
    };
    std::vector<TObject> objects;
    for (const auto& [number, offset] : offsets) {
        if (offset <= 0 || offset >= *xrefAt)
            return false;
        objects.push_back({offset, number, {}});
    }
    std::sort(objects.begin(), objects.end(),
              [](const TObject& a, const TObject& b) { return a.Offset < b.Offset; });
    for (size_t i = 0; i < objects.size(); ++i) {
        const size_t end = i + 1 < objects.size() ? size_t(objects[i + 1].Offset) : size_t(*xrefAt);
        objects[i].Bytes =
            std::string_view(pdf).substr(size_t(objects[i].Offset), end - size_t(objects[i].Offset));
    }

    // The placeholders, and the length objects that only their streams used.
    std::vector<bool> used(images.size(), false);
    std::map<long long, bool> dropped;
    size_t replaced = 0;
    for (TObject& object : objects) {
        const auto placeholder = PlaceholderOf(object.Bytes);
        if (!placeholder)
            continue;
        for (size_t k = 0; k < images.size(); ++k) {
            if (!used[k] && images[k].Token == placeholder->Token) {
                used[k] = true;
                ++replaced;
                object.Image = &images[k].Image;
                if (placeholder->LengthObject > 0)
                    dropped[placeholder->LengthObject] = true;
                break;
            }
        }
    }
    if (replaced != images.size())
        return false;

    // The rewritten file keeps its objects small, as the coded images are: every object that is
    // not a stream goes into one compressed object stream, and the table of objects is a
    // compressed stream too (both PDF 1.5).
    std::string packed;                   // the object stream's objects, after its index
    std::string index;                    // object number and place in packed, per packed object
    std::map<long long, int> packedIndex; // object number -> place in the object stream
    for (const TObject& object : objects) {
        if (dropped.count(object.Number) || object.Image || IsStreamObject(object.Bytes))
            continue;
        const auto body = ObjectBody(object.Bytes);
        if (!body)
            return false;
        index += std::to_string(object.Number) + " " + std::to_string(packed.size()) + " ";
        packedIndex[object.Number] = int(packedIndex.size());
        packed.append(*body);
        packed += '\n';
    }
    const long long objectStream = size, xrefStream = size + 1;
    const std::string trailerEntries =
        TrailerEntries(std::string_view(pdf).substr(trailer, startXref - trailer));
    if (trailerEntries.empty())
        return false;

    // The spool file is this process's own (made exclusively): it is written over in place,
    // never through a name that someone else could have put there.
    const int fd = ::open(pdfPath.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    TFileOutput out(fd);
    std::string header(std::string_view(pdf).substr(0, size_t(objects.front().Offset)));
    if (header.compare(0, 7, "%PDF-1.") == 0 && header.size() > 7 && header[7] < '5')
        header[7] = '5';
    out.Put(header);
    std::map<long long, size_t> newOffsets;
    for (const TObject& object : objects) {
        if (dropped.count(object.Number) || packedIndex.count(object.Number))
            continue;
        newOffsets[object.Number] = out.Written();
        if (object.Image) {
            out.Put(CodedObjectHead(object.Number, *object.Image));
            out.Put(object.Image->Data);
            out.Put("\nendstream\nendobj\n");
        } else {
            out.Put(object.Bytes);
        }
    }
    newOffsets[objectStream] = out.Written();
    const std::string objects1 = Deflated(index + packed);
    out.Put(std::to_string(objectStream) + " 0 obj\n<</Type/ObjStm/N " + std::to_string(packedIndex.size()) +
            "/First " + std::to_string(index.size()) + "/Filter/FlateDecode/Length " +
            std::to_string(objects1.size()) + ">>\nstream\n");
    out.Put(objects1);
    out.Put("\nendstream\nendobj\n");

    // The table: per object its kind (0 free, 1 at an offset, 2 in the object stream), the offset
    // or the object stream's number, and the generation or the place in the object stream.
    const size_t table = out.Written();
    newOffsets[xrefStream] = table;
    std::string entries;
    auto field = [&entries](std::uint64_t value, int bytes) {
        for (int b = bytes - 1; b >= 0; --b)
            entries += char((value >> (8 * b)) & 0xFF);
    };
    for (long long n = 0; n <= xrefStream; ++n) {
        if (const auto packedAt = packedIndex.find(n); packedAt != packedIndex.end()) {
            field(2, 1), field(std::uint64_t(objectStream), 4), field(std::uint64_t(packedAt->second), 2);
        } else if (const auto at = newOffsets.find(n); at != newOffsets.end()) {
            if (at->second > 0xFFFFFFFFu)
                break;
            field(1, 1), field(at->second, 4), field(0, 2);
        } else {
            field(0, 1), field(0, 4), field(n == 0 ? 0xFFFF : 0, 2);
        }
    }
    if (packedIndex.size() > 0xFFFF || entries.size() != size_t(xrefStream + 1) * 7) {
        ::close(fd);
        return false;
    }
    const std::string table1 = Deflated(entries);
    out.Put(std::to_string(xrefStream) + " 0 obj\n<</Type/XRef/Size " + std::to_string(xrefStream + 1) +
            "/W[1 4 2]/Filter/FlateDecode/Length " + std::to_string(table1.size()) + trailerEntries +
            ">>\nstream\n");
    out.Put(table1);
    out.Put("\nendstream\nendobj\nstartxref\n" + std::to_string(table) + "\n%%EOF\n");
    const bool written = out.Flush();
    return ::close(fd) == 0 && written;
}

} // namespace kx
