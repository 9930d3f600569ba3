/*
 * Loads a PDF spool file as QPdfWriter lays it out and splits it into numbered objects by its
 * cross-reference table. Callers then read, replace or drop objects, and Write puts the result out
 * with every non-stream object packed into one compressed object stream, indexed by a compressed
 * cross-reference stream. A small tokenizer (SkipPdfSpace, SkipPdfToken, SkipValue) underlies the
 * dictionary and array helpers, which return views into the text they are given. The order is
 * Read, then Replace or Drop, then Write.
 */
#include "platform/printing/SpoolPdf_p.h"

#include "platform/core/AllocationBudget.h"

#include <zlib.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kx {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsDelimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

} // namespace

// A comment runs up to its line end, which is then skipped as white space; the result is s.size()
// at the end of the text.
size_t SkipPdfSpace(std::string_view s, size_t pos) {
    while (pos < s.size()) {
        if (IsSpace(s[pos])) {
            ++pos;
        } else if (s[pos] == '%') {
            while (pos < s.size() && s[pos] != '\n' && s[pos] != '\r')
                ++pos;
        } else {
            break;
        }
    }
    return pos;
}

// Literal strings end by their parenthesis depth, dictionaries and arrays by skipping their items
// in turn, and anything left open ends at s.size().
size_t SkipPdfToken(std::string_view s, size_t pos) {
    if (pos >= s.size())
        return s.size();
    const char c = s[pos];
    // In (a\)(b)) the escaped ')' is passed over, the depth goes 1, 2, 1, 0, and the end is just
    // past the last ')'.
    if (c == '(') {
        int depth = 0;
        for (; pos < s.size(); ++pos) {
            if (s[pos] == '\\')
                ++pos;
            else if (s[pos] == '(')
                ++depth;
            else if (s[pos] == ')' && --depth == 0)
                return pos + 1;
        }
        return s.size();
    }
    // Keys and values are skipped a token at a time until '>>'; min keeps an unclosed dictionary
    // within the text.
    if (c == '<' && pos + 1 < s.size() && s[pos + 1] == '<') {
        pos = SkipPdfSpace(s, pos + 2);
        while (pos < s.size() && s.compare(pos, 2, ">>") != 0)
            pos = SkipPdfSpace(s, SkipPdfToken(s, pos));
        return std::min(pos + 2, s.size());
    }
    if (c == '<') {
        const size_t end = s.find('>', pos);
        return end == std::string_view::npos ? s.size() : end + 1;
    }
    if (c == '[') {
        pos = SkipPdfSpace(s, pos + 1);
        while (pos < s.size() && s[pos] != ']')
            pos = SkipPdfSpace(s, SkipPdfToken(s, pos));
        return std::min(pos + 1, s.size());
    }
    // A stray closer is a one-character token, so loops that call this always move forward.
    if (c == ')' || c == '>' || c == ']' || c == '{' || c == '}')
        return pos + 1;
    ++pos; // a name's slash, or the first character of a number or keyword
    // In /Type/Page the name /Type ends at the second slash, a delimiter.
    while (pos < s.size() && !IsSpace(s[pos]) && !IsDelimiter(s[pos]))
        ++pos;
    return pos;
}

namespace {

// Plain digits only, no sign or point; at most 18, so strtoll cannot overflow.
bool IsInteger(std::string_view token) {
    return !token.empty() && token.size() <= 18 &&
           std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The end of the value at pos: a token, or a reference "n g R" as one value.
size_t SkipValue(std::string_view s, size_t pos) {
    // At 12 0 R this returns the end after R; in [1 2 3] at 1 it returns the end of 1, because the
    // third token is not R.
    const size_t end = SkipPdfToken(s, pos);
    if (!IsInteger(s.substr(pos, end - pos)))
        return end;
    const size_t second = SkipPdfSpace(s, end), secondEnd = SkipPdfToken(s, second);
    const size_t third = SkipPdfSpace(s, secondEnd), thirdEnd = SkipPdfToken(s, third);
    if (IsInteger(s.substr(second, secondEnd - second)) && s.substr(third, thirdEnd - third) == "R")
        return thirdEnd;
    return end;
}

// Reads a decimal number at pos (after white space); pos moves past it.
std::optional<long long> NumberAt(std::string_view text, size_t& pos) {
    // Skips white space but not comments; pos moves past the digits even when the number is
    // refused.
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    const size_t start = pos;
    long long value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        value = value * 10 + (text[pos++] - '0');
    if (pos == start || pos - start > 18)
        return std::nullopt;
    return value;
}

// What an object holds between "N G obj" and "endobj"; none when it is not written so.
std::optional<std::string_view> ObjectBody(std::string_view object) {
    // The first 'obj' follows the object's numbers, and text after the last 'endobj' is ignored.
    // Text holding only 'endobj' finds its 'obj' inside that word, so end < start + 3 refuses it.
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

bool IsStreamBody(std::string_view body) {
    return body.size() >= 9 && body.substr(body.size() - 9) == "endstream";
}

// The entries of the trailer's dictionary but its size, each after a blank; empty when there
// is no dictionary.
std::string TrailerEntries(std::string_view trailer) {
    // /Size and the digits after it go because Write gives its table its own /Size: /Size 42 /Root
    // 1 0 R leaves /Root 1 0 R. The leading blank keeps the first entry apart from the number
    // Write puts before it.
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

// Writes to a file descriptor through a buffer, counting what was written.
class TFileOutput {
public:
    explicit TFileOutput(int fd) : FFd(fd) {}
    // Every byte is counted at once, buffered or not, so Written is the offset of the next byte.
    // After a failed write nothing more is written, and Flush returns false.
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
    // Why a write failed (an errno value), 0 while none did.
    int Error() const { return FError; }

private:
    static constexpr size_t BufferSize = 1 << 16;
    void WriteAll(std::string_view bytes) {
        while (FOk && !bytes.empty()) {
            const ssize_t put = ::write(FFd, bytes.data(), bytes.size());
            if (put < 0 && errno == EINTR)
                continue;
            // A write that stores nothing is taken as a full disk (ENOSPC) rather than retried
            // forever.
            if (put <= 0) {
                FOk = false;
                FError = put < 0 ? errno : ENOSPC;
                break;
            }
            bytes.remove_prefix(size_t(put));
        }
    }
    int FFd;
    bool FOk = true;
    int FError = 0;
    size_t FWritten = 0;
    std::string FBuffer;
};

} // namespace

// ---- syntax ----

std::string_view BodyDict(std::string_view body) {
    // For a stream this is the dictionary before 'stream'; it is empty when the body does not
    // start with '<<'.
    const size_t start = SkipPdfSpace(body, 0);
    if (body.compare(start, 2, "<<") != 0)
        return {};
    return body.substr(start, SkipPdfToken(body, start) - start);
}

namespace {

// Where a key at the top level of a dictionary and its value are: the key's start, the value's
// start and end.
struct TEntrySpan {
    size_t Key, KeyEnd, Value, End;
};

// A reference counts as one value. The walk stops at a key that is not a name, or that makes no
// progress, so a malformed dictionary yields only the entries before that point.
std::vector<TEntrySpan> EntrySpans(std::string_view dict) {
    std::vector<TEntrySpan> spans;
    size_t pos = SkipPdfSpace(dict, 0);
    if (dict.compare(pos, 2, "<<") != 0)
        return spans;
    pos = SkipPdfSpace(dict, pos + 2);
    while (pos < dict.size() && dict.compare(pos, 2, ">>") != 0) {
        const size_t keyEnd = SkipPdfToken(dict, pos);
        const size_t valueStart = SkipPdfSpace(dict, keyEnd);
        const size_t valueEnd = SkipValue(dict, valueStart);
        if (valueEnd <= pos || dict[pos] != '/')
            break;
        spans.push_back({pos, keyEnd, valueStart, valueEnd});
        pos = SkipPdfSpace(dict, valueEnd);
    }
    return spans;
}

std::optional<TEntrySpan> FindEntry(std::string_view dict, std::string_view key) {
    for (const TEntrySpan& span : EntrySpans(dict))
        if (dict.substr(span.Key, span.KeyEnd - span.Key) == key)
            return span;
    return std::nullopt;
}

} // namespace

std::optional<std::string_view> DictValue(std::string_view dict, std::string_view key) {
    const auto entry = FindEntry(dict, key);
    if (!entry)
        return std::nullopt;
    return dict.substr(entry->Value, entry->End - entry->Value);
}

std::vector<std::pair<std::string_view, std::string_view>> DictEntries(std::string_view dict) {
    std::vector<std::pair<std::string_view, std::string_view>> entries;
    for (const TEntrySpan& span : EntrySpans(dict))
        entries.emplace_back(dict.substr(span.Key, span.KeyEnd - span.Key),
                             dict.substr(span.Value, span.End - span.Value));
    return entries;
}

// An existing entry is removed; then, unless value is empty, 'key value' and a line end go before
// the last '>>'. Example: /B 2 into <</A 1>> gives <</A 1/B 2, a line end, and >>.
std::string WithEntry(std::string_view dict, std::string_view key, std::string_view value) {
    std::string out(dict);
    if (const auto entry = FindEntry(dict, key))
        out.erase(entry->Key, entry->End - entry->Key);
    const size_t close = out.rfind(">>");
    if (!value.empty() && close != std::string::npos)
        out.insert(close, std::string(key) + " " + std::string(value) + "\n");
    return out;
}

// [3 0 R 5] gives 3 0 R and 5; the result is empty when the text does not start with '['.
std::vector<std::string_view> ArrayItems(std::string_view array) {
    std::vector<std::string_view> items;
    size_t pos = SkipPdfSpace(array, 0);
    if (pos >= array.size() || array[pos] != '[')
        return items;
    pos = SkipPdfSpace(array, pos + 1);
    while (pos < array.size() && array[pos] != ']') {
        const size_t end = SkipValue(array, pos);
        if (end <= pos)
            break;
        items.push_back(array.substr(pos, end - pos));
        pos = SkipPdfSpace(array, end);
    }
    return items;
}

// The value must be exactly n g R: 12 0 R gives 12, while 12 0 R 1 gives none.
std::optional<long long> RefNumber(std::string_view value) {
    const size_t firstEnd = SkipPdfToken(value, 0);
    const size_t second = SkipPdfSpace(value, firstEnd), secondEnd = SkipPdfToken(value, second);
    const size_t third = SkipPdfSpace(value, secondEnd);
    if (!IsInteger(value.substr(0, firstEnd)) || !IsInteger(value.substr(second, secondEnd - second)) ||
        value.substr(third) != "R")
        return std::nullopt;
    return std::strtoll(std::string(value.substr(0, firstEnd)).c_str(), nullptr, 10);
}

std::string Deflated(std::string_view bytes, int level) {
    // A window and a hash table no larger than the data needs: the same matches, without setting
    // up the quarter of a megabyte that zlib's largest window takes, which the few hundred bytes
    // of a page's dictionaries do not need.
    int windowBits = 9;
    // Picks the smallest window of 512 to 32768 bytes that covers the input, with a memory level
    // six below its bits, clamped to 1..8. Example: 300 bytes keep 9 and level 3; 5000 bytes give
    // 13 and level 7.
    while (windowBits < 15 && (size_t(1) << windowBits) < bytes.size())
        ++windowBits;
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, windowBits, std::clamp(windowBits - 6, 1, 8),
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out(deflateBound(&z, uLong(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    size_t left = bytes.size();
    int result = Z_OK;
    for (;;) {
        // In pieces that zlib's counts hold.
        if (z.avail_in == 0 && left > 0) {
            z.avail_in = uInt(std::min<size_t>(left, 1u << 30));
            left -= z.avail_in;
        }
        if (z.avail_out == 0) {
            const size_t used = out.size();
            out.resize(used * 2);
            z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            z.avail_out = uInt(out.size() - used);
        }
        // Z_FINISH is asked only once the last piece is handed over; anything but Z_STREAM_END
        // yields an empty string.
        result = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (result != Z_OK && result != Z_BUF_ERROR)
            break;
    }
    const size_t size = z.total_out;
    deflateEnd(&z);
    if (result != Z_STREAM_END)
        return {};
    out.resize(size);
    return out;
}

// Takes entries without their brackets and data that is already deflated; the body ends in
// endstream, so IsStreamBody knows it.
std::string FlateStreamBody(std::string_view entries, std::string_view data) {
    std::string body = "<<";
    body += entries;
    body += "/Filter/FlateDecode/Length " + std::to_string(data.size()) + ">>\nstream\n";
    body += data;
    body += "\nendstream";
    return body;
}

// ---- the file ----

bool TSpoolPdf::Read(const std::string& path) {
    {
        // The whole file goes into FData, and the stream is closed before parsing.
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        FData.assign(std::istreambuf_iterator<char>(in), {});
    }
    return Parse(FData);
}

bool TSpoolPdf::Parse(std::string_view pdf) {
    // The cross-reference table that QPdfWriter ends its file with: where each object starts.
    const size_t startXref = pdf.rfind("startxref");
    if (startXref == std::string::npos)
        return false;
    // The last startxref gives the table's offset, which must point at the word xref before it;
    // the trailer must lie between the two.
    size_t pos = startXref + 9;
    const auto xrefAt = NumberAt(pdf, pos);
    if (!xrefAt || *xrefAt < 0 || size_t(*xrefAt) >= startXref || pdf.substr(size_t(*xrefAt), 4) != "xref")
        return false;
    const size_t trailer = pdf.find("trailer", size_t(*xrefAt));
    if (trailer == std::string::npos || trailer > startXref)
        return false;
    std::map<long long, long long> offsets; // object number -> offset, objects in use only
    pos = size_t(*xrefAt) + 4;
    // Each subsection is a first number and a count, then an offset, a generation and n or f per
    // object. Example: 0 3 with entries 0 f, 9 n and 74 n records object 1 at 9 and object 2 at
    // 74, and FSize becomes 3.
    while (pos < trailer) {
        const auto first = NumberAt(pdf, pos);
        const auto count = NumberAt(pdf, pos);
        // A subsection head that cannot be read, or a count above ten million, ends the table;
        // what was read so far is kept.
        if (!first || !count || *count > 10'000'000)
            break;
        for (long long i = 0; i < *count; ++i) {
            const auto offset = NumberAt(pdf, pos);
            const auto generation = NumberAt(pdf, pos);
            while (pos < trailer && IsSpace(pdf[pos]))
                ++pos;
            if (!offset || !generation || pos >= trailer)
                return false;
            // Only in-use entries are kept; free ones still count towards FSize.
            if (pdf[pos] == 'n')
                offsets[*first + i] = *offset;
            ++pos;
        }
        FSize = std::max(FSize, *first + *count);
        while (pos < trailer && IsSpace(pdf[pos]))
            ++pos;
    }
    if (offsets.empty())
        return false;
    // Each object runs up to the next one (or the table).
    std::vector<std::pair<long long, long long>> byOffset; // offset, number
    for (const auto& [number, offset] : offsets) {
        // An offset of 0, or one at or past the table, cannot start an object.
        if (offset <= 0 || offset >= *xrefAt)
            return false;
        byOffset.emplace_back(offset, number);
    }
    std::sort(byOffset.begin(), byOffset.end());
    FObjects.clear();
    FIndex.clear();
    // Objects are taken in file order, each running from its offset to the next object's offset or
    // to the table.
    for (size_t i = 0; i < byOffset.size(); ++i) {
        const size_t start = size_t(byOffset[i].first);
        const size_t end = i + 1 < byOffset.size() ? size_t(byOffset[i + 1].first) : size_t(*xrefAt);
        const auto body = ObjectBody(pdf.substr(start, end - start));
        if (!body)
            return false;
        FIndex[byOffset[i].second] = FObjects.size();
        FObjects.push_back({byOffset[i].second, *body, std::nullopt, false});
    }
    // Everything before the first object, the %PDF version line included, is kept as the header.
    FHeader = std::string(pdf.substr(0, size_t(byOffset.front().first)));
    FTrailerEntries = TrailerEntries(pdf.substr(trailer, startXref - trailer));
    return !FTrailerEntries.empty();
}

// Null for a number not in the table; a dropped object is still found.
const TSpoolPdf::TObject* TSpoolPdf::Find(long long number) const {
    const auto at = FIndex.find(number);
    return at == FIndex.end() ? nullptr : &FObjects[at->second];
}

TSpoolPdf::TObject* TSpoolPdf::Find(long long number) {
    const auto at = FIndex.find(number);
    return at == FIndex.end() ? nullptr : &FObjects[at->second];
}

std::vector<long long> TSpoolPdf::Numbers() const {
    std::vector<long long> numbers;
    for (const TObject& object : FObjects)
        if (!object.Dropped)
            numbers.push_back(object.Number);
    return numbers;
}

// Empty for an unknown or dropped object; a replacement is shown in place of the text read.
std::string_view TSpoolPdf::Body(long long number) const {
    const TObject* object = Find(number);
    if (object == nullptr || object->Dropped)
        return {};
    return object->Replacement ? std::string_view(*object->Replacement) : object->Original;
}

// The bytes between the line end after 'stream' and 'endstream'. A /Length that is an integer, or
// that refers to a bare integer, trims them when it is not longer. Example: abc, a line end and
// /Length 3 give abc.
std::optional<std::string_view> TSpoolPdf::StreamData(long long number) const {
    const std::string_view body = Body(number);
    const std::string_view dict = BodyDict(body);
    if (dict.empty() || !IsStreamBody(body))
        return std::nullopt;
    size_t start = body.find("stream", size_t(dict.data() - body.data()) + dict.size());
    if (start == std::string_view::npos)
        return std::nullopt;
    start += 6;
    if (start < body.size() && body[start] == '\r')
        ++start;
    if (start < body.size() && body[start] == '\n')
        ++start;
    const size_t end = body.size() - 9;
    if (end < start)
        return std::nullopt;
    std::string_view data = body.substr(start, end - start);
    // The length, where it is known, cuts the line end before "endstream".
    if (const auto length = DictValue(dict, "/Length")) {
        std::string_view value = *length;
        if (const auto ref = RefNumber(value))
            value = BodyDict(Body(*ref)).empty() ? Body(*ref) : std::string_view();
        if (IsInteger(value)) {
            const long long size = std::strtoll(std::string(value).c_str(), nullptr, 10);
            if (size >= 0 && size_t(size) <= data.size())
                data = data.substr(0, size_t(size));
        }
    }
    return data;
}

// Unfiltered data is returned as it is. Only /FlateDecode without /DecodeParms is inflated; any
// other filter, or data that does not inflate to its end, gives none.
std::optional<std::string> TSpoolPdf::DecodedStream(long long number) const {
    const auto data = StreamData(number);
    if (!data)
        return std::nullopt;
    const auto filter = DictValue(BodyDict(Body(number)), "/Filter");
    if (!filter)
        return std::string(*data);
    if (*filter != "/FlateDecode" || DictValue(BodyDict(Body(number)), "/DecodeParms"))
        return std::nullopt;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    std::string out;
    size_t used = 0;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data->data()));
    z.avail_in = uInt(data->size());
    int result = Z_OK;
    while (result == Z_OK) {
        // Whenever under 4096 bytes are free, the buffer grows, first to four times the input plus
        // 4096, then by doubling; a size that FitsAllocationLimit refuses stops inflating.
        // Example: 1000 input bytes give 8096, then 16192.
        if (out.size() - used < 4096) {
            const size_t grown = std::max<size_t>(out.size() * 2, data->size() * 4 + 4096);
            if (!FitsAllocationLimit(grown)) {
                result = Z_MEM_ERROR;
                break;
            }
            out.resize(grown);
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        z.avail_out = uInt(out.size() - used);
        result = inflate(&z, Z_NO_FLUSH);
        used = out.size() - z.avail_out;
    }
    inflateEnd(&z);
    if (result != Z_STREAM_END)
        return std::nullopt;
    out.resize(used);
    return out;
}

// Unknown numbers are ignored. When the old body is a stream whose /Length refers to another
// object, that object is dropped as well.
void TSpoolPdf::Replace(long long number, std::string body) {
    TObject* object = Find(number);
    if (object == nullptr)
        return;
    const std::string_view old = Body(number);
    if (IsStreamBody(old))
        if (const auto length = DictValue(BodyDict(old), "/Length"))
            if (const auto ref = RefNumber(*length))
                Drop(*ref);
    object->Replacement = std::move(body);
}

// Dropped objects leave Numbers, Body and Write, and become free entries in the written table.
void TSpoolPdf::Drop(long long number) {
    if (TObject* object = Find(number))
        object->Dropped = true;
}

bool TSpoolPdf::Write(const std::string& path) const {
    // Every object that is not a stream goes into one compressed object stream, and the table
    // of objects is a compressed stream too.
    std::string packed;                   // the object stream's objects, after its index
    std::string index;                    // object number and place in packed, per packed object
    std::map<long long, int> packedIndex; // object number -> place in the object stream
    // Streams cannot go into an object stream, so they are written as objects of their own.
    for (const TObject& object : FObjects) {
        const std::string_view body = Body(object.Number);
        if (object.Dropped || IsStreamBody(body))
            continue;
        index += std::to_string(object.Number) + " " + std::to_string(packed.size()) + " ";
        packedIndex[object.Number] = int(packedIndex.size());
        packed.append(body);
        packed += '\n';
    }
    // An object's place in the object stream has two bytes in the table.
    if (packedIndex.size() > 0xFFFF)
        return false;
    // The two new objects take the numbers just past the largest the old table covered.
    const long long objectStream = FSize, xrefStream = FSize + 1;

    // Only an existing file is opened (no O_CREAT), and it is truncated; O_NOFOLLOW refuses a
    // symbolic link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    TFileOutput out(fd);
    std::string header = FHeader;
    // Object and cross-reference streams need PDF 1.5, so a lower 1.x header is raised to 1.5.
    if (header.compare(0, 7, "%PDF-1.") == 0 && header.size() > 7 && header[7] < '5')
        header[7] = '5';
    out.Put(header);
    std::map<long long, size_t> newOffsets;
    for (const TObject& object : FObjects) {
        if (object.Dropped || packedIndex.count(object.Number))
            continue;
        newOffsets[object.Number] = out.Written();
        out.Put(std::to_string(object.Number) + " 0 obj\n");
        out.Put(Body(object.Number));
        out.Put("\nendobj\n");
    }
    newOffsets[objectStream] = out.Written();
    const std::string objects = Deflated(index + packed, Z_BEST_COMPRESSION);
    // /First is where the first packed object starts, after the index. Example: objects 3 and 4,
    // the first 20 bytes long, give the index 3 0 4 21 and a blank, /N 2 and /First 9.
    out.Put(std::to_string(objectStream) + " 0 obj\n<</Type/ObjStm/N " + std::to_string(packedIndex.size()) +
            "/First " + std::to_string(index.size()) + "/Filter/FlateDecode/Length " +
            std::to_string(objects.size()) + ">>\nstream\n");
    out.Put(objects);
    out.Put("\nendstream\nendobj\n");

    // The table: per object its kind (0 free, 1 at an offset, 2 in the object stream), the offset
    // or the object stream's number, and the generation or the place in the object stream.
    const size_t table = out.Written();
    newOffsets[xrefStream] = table;
    std::string entries;
    // Writes big-endian bytes, so every table entry takes 1 + 4 + 2 = 7 bytes.
    auto field = [&entries](std::uint64_t value, int bytes) {
        for (int b = bytes - 1; b >= 0; --b)
            entries += char((value >> (8 * b)) & 0xFF);
    };
    for (long long n = 0; n <= xrefStream; ++n) {
        if (const auto packedAt = packedIndex.find(n); packedAt != packedIndex.end()) {
            field(2, 1), field(std::uint64_t(objectStream), 4), field(std::uint64_t(packedAt->second), 2);
        } else if (const auto at = newOffsets.find(n); at != newOffsets.end()) {
            // An offset past four bytes stops the table, and the size check below then fails the
            // write.
            if (at->second > 0xFFFFFFFFu)
                break;
            field(1, 1), field(at->second, 4), field(0, 2);
        } else {
            // Numbers without an object, dropped ones among them, are free; object 0 keeps
            // generation 65535.
            field(0, 1), field(0, 4), field(n == 0 ? 0xFFFF : 0, 2);
        }
    }
    if (entries.size() != size_t(xrefStream + 1) * 7) {
        ::close(fd);
        return false;
    }
    const std::string table1 = Deflated(entries, Z_BEST_COMPRESSION);
    // The table's own entry points at itself, and the old trailer's other entries follow its
    // Length.
    out.Put(std::to_string(xrefStream) + " 0 obj\n<</Type/XRef/Size " + std::to_string(xrefStream + 1) +
            "/W[1 4 2]/Filter/FlateDecode/Length " + std::to_string(table1.size()) + FTrailerEntries +
            ">>\nstream\n");
    out.Put(table1);
    out.Put("\nendstream\nendobj\nstartxref\n" + std::to_string(table) + "\n%%EOF\n");
    const bool written = out.Flush();
    const bool closed = ::close(fd) == 0;
    // errno is left as the write's error, since the close may have changed it.
    if (!written)
        errno = out.Error(); // the write's error, not the close's
    return closed && written;
}

} // namespace kx
