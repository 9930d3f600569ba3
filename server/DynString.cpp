/*
 * Holds a NUL-terminated text in a heap buffer that grows by at least the grow step and returns to
 * its initial size on Clear and Compact. Every write goes through Allocate, Grow or EnsureFree,
 * each of which keeps the NUL at FLength. Calls that change the text end any open scan; BeginScan,
 * FindNext and NextToken share the scan position and token. Free functions copy and move files and
 * cut tokens from plain C strings.
 */
#include "server/DynString.h"

#include "platform/core/Files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A POSIX file descriptor closed on scope exit.
class Fd {
public:
    explicit Fd(int fd) : FFd(fd) {}
    ~Fd() {
        if (FFd >= 0)
            ::close(FFd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return FFd; }
    // Closes now and reports whether the close succeeded.
    bool Close() {
        int fd = FFd;
        FFd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int FFd;
};

// Accepts anything that fstat reports as not a directory.
bool IsRegularFile(FILE* f) {
    struct stat st {};
    return ::fstat(::fileno(f), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace

DynString::DynString(const char* text, int initialSize) {
    if (initialSize <= 0)
        initialSize = 64;
    FInitialSize = initialSize;
    FGrowStep = std::max(initialSize, 16);
    Allocate(initialSize);
    Append(text);
}

// Takes the other string's initial size, not its capacity, so a copy starts small and grows only
// as far as the text needs.
DynString::DynString(const DynString& other) : DynString(nullptr, other.FInitialSize) {
    Append(std::string_view(other.Data(), static_cast<size_t>(other.Length())));
}

DynString& DynString::operator=(const DynString& other) {
    if (this != &other)
        Assign(std::string_view(other.Data(), static_cast<size_t>(other.Length())));
    return *this;
}

DynString::~DynString() = default;

// Drops the old contents; every caller passes a positive capacity, which leaves room for the NUL
// written here.
void DynString::Allocate(int capacity) {
    char* p = new (std::nothrow) char[static_cast<size_t>(capacity)];
    if (!p)
        throw ServerError(ServerError::NoMemory);
    FData.reset(p);
    FCapacity = capacity;
    FLength = 0;
    FData[0] = '\0';
}

void DynString::Grow(int n) {
    // Computed in long long so the sum cannot overflow before the check. Example: capacity 64,
    // step 64, n 10 gives 128; n 100 gives 164.
    long long newCapacity = static_cast<long long>(FCapacity) + std::max(n, FGrowStep);
    if (newCapacity > INT_MAX)
        throw ServerError(ServerError::NoMemory);
    char* p = new (std::nothrow) char[static_cast<size_t>(newCapacity)];
    if (!p)
        throw ServerError(ServerError::NoMemory);
    // Length + 1 copies the NUL as well.
    std::memcpy(p, FData.get(), static_cast<size_t>(FLength) + 1);
    FData.reset(p);
    FCapacity = static_cast<int>(newCapacity);
}

void DynString::EnsureFree(int needed) {
    if (FCapacity - FLength < needed)
        Grow(needed);
}

void DynString::Clear() {
    EndScan();
    // Reallocates only when the buffer has grown, so clearing a string of initial size keeps its
    // buffer.
    if (FCapacity != FInitialSize)
        Allocate(FInitialSize);
    FLength = 0;
    FData[0] = '\0';
}

const char* DynString::Assign(const char* text) {
    return Assign(text ? std::string_view(text) : std::string_view());
}

const char* DynString::Assign(std::string_view text) {
    // Clear may free the old buffer, so the text is copied first.
    std::string copy(text); // the text may live in this string's own buffer
    Clear();
    return Append(std::string_view(copy));
}

const char* DynString::Append(const char* text) {
    return Append(text ? std::string_view(text) : std::string_view());
}

const char* DynString::Append(std::string_view text) {
    EndScan();
    // Length + text + NUL must still fit an int.
    if (text.size() > static_cast<size_t>(INT_MAX - 1 - FLength))
        throw ServerError(ServerError::NoMemory);
    int len = static_cast<int>(text.size());
    std::less<const char*> before;
    // std::less gives a total order, so comparing pointers into unrelated buffers is defined.
    if (len > 0 && !before(text.data(), FData.get()) && before(text.data(), FData.get() + FCapacity)) {
        std::string copy(text); // growing would free the text we are copying
        return Append(std::string_view(copy));
    }
    // The + 1 reserves room for the NUL.
    EnsureFree(len + 1);
    if (len > 0)
        std::memcpy(FData.get() + FLength, text.data(), static_cast<size_t>(len));
    FLength += len;
    FData[FLength] = '\0';
    return FData.get();
}

void DynString::AppendChar(char c) {
    // A NUL is skipped because it would end the text early for every C-string reader.
    if (c != '\0')
        Append(std::string_view(&c, 1));
}

void DynString::EnsureEndsWith(char c) {
    if (FLength == 0 || FData[FLength - 1] != c)
        AppendChar(c);
}

char DynString::CharAt(int pos) const {
    if (pos < 0 || pos >= FLength)
        return '\0';
    return FData[pos];
}

const char* DynString::PtrAt(int pos) const {
    if (pos < 0 || pos > FLength)
        throw ServerError(ServerError::BadPosition);
    return FData.get() + pos;
}

void DynString::SetCharAt(char c, int pos) {
    if (pos < 0 || pos > FLength)
        throw ServerError(ServerError::BadPosition);
    // A position equal to the length is accepted but stores nothing, so the terminating NUL is
    // never overwritten.
    if (pos < FLength)
        FData[pos] = c;
}

const char* DynString::Mid(int from, int to, DynString& dest) const {
    // Example: on "abcdefg", from 2 to 5 gives "cde"; from 5 to 5 gives an empty destination.
    if (from >= 0 && from < to && from < FLength && to <= FLength)
        return dest.Assign(std::string_view(FData.get() + from, static_cast<size_t>(to - from)));
    dest.Clear();
    return dest.Data();
}

char* DynString::CopyRange(int from, int to, char* buffer, int bufferSize) const {
    if (!buffer || bufferSize <= 0)
        return buffer;
    buffer[0] = '\0';
    if (from >= 0 && from < to && from < FLength && to <= FLength) {
        // Example: a range of 5 characters into a 3-byte buffer copies 2 of them and the NUL.
        int n = std::min(to - from, bufferSize - 1);
        std::memcpy(buffer, FData.get() + from, static_cast<size_t>(n));
        buffer[n] = '\0';
    }
    return buffer;
}

void DynString::Delete(int pos, int count) {
    if (pos < 0 || pos > FLength || count <= 0)
        return;
    // A count past the end is cut: on "abcde", Delete(3, 9) removes "de".
    count = std::min(count, FLength - pos);
    std::memmove(FData.get() + pos, FData.get() + pos + count,
                 static_cast<size_t>(FLength - pos - count) + 1);
    FLength -= count;
}

void DynString::Insert(int pos, const char* text) {
    if (pos < 0 || pos > FLength)
        throw ServerError(ServerError::BadPosition);
    if (!text || !*text)
        return;
    // Growing may free the buffer the text lies in, so it is copied first.
    std::string copy(text); // the text may live in this string's own buffer
    if (copy.size() > static_cast<size_t>(INT_MAX - 1 - FLength))
        throw ServerError(ServerError::NoMemory);
    int len = static_cast<int>(copy.size());
    EnsureFree(len + 1);
    // The tail, with its NUL, moves right by the inserted length before the copy fills the gap.
    std::memmove(FData.get() + pos + len, FData.get() + pos, static_cast<size_t>(FLength - pos) + 1);
    std::memcpy(FData.get() + pos, copy.data(), static_cast<size_t>(len));
    FLength += len;
}

void DynString::Truncate(int length, bool compact) {
    EndScan();
    if (length < 0 || length > FLength)
        throw ServerError(ServerError::BadPosition);
    FLength = length;
    FData[FLength] = '\0';
    if (compact)
        Compact();
}

void DynString::CutRight(int count, bool compact) {
    // A count above the length empties the text rather than throwing: length 5 with count 9
    // truncates to 0.
    count = std::clamp(count, 0, FLength);
    Truncate(FLength - count, compact);
}

void DynString::Compact() {
    // Returns early only when the length reaches the capacity; otherwise the buffer is rebuilt.
    if (FLength >= FCapacity)
        return;
    std::string text(FData.get()); // the length is taken anew from the NUL
    // Example: initial size 64 and a 100-character text give Allocate(64), then Grow(101) to 64 +
    // 101 = 165.
    Allocate(FInitialSize);
    int len = static_cast<int>(text.size());
    EnsureFree(len + 1);
    std::memcpy(FData.get(), text.c_str(), static_cast<size_t>(len) + 1);
    FLength = len;
}

bool DynString::Equals(const char* text) const {
    // A nullptr never matches; strcmp compares only up to the first NUL on each side.
    return text && std::strcmp(FData.get(), text) == 0;
}

bool DynStringEqual(const DynString& a, const DynString& b) {
    return a.Equals(b.Data());
}

void DynString::ReplaceChar(char from, char to) {
    EndScan();
    std::replace(FData.get(), FData.get() + FLength, from, to);
}

void DynString::RemoveAll(char c) {
    if (FLength == 0)
        return;
    // std::remove shifts the kept characters forward and returns the new end, which becomes the
    // length.
    char* end = std::remove(FData.get(), FData.get() + FLength, c);
    FLength = static_cast<int>(end - FData.get());
    FData[FLength] = '\0';
    Compact();
}

int DynString::FormatLength(const char* format, va_list args) {
    va_list copy;
    // vsnprintf consumes the list, and the caller uses args again, so a copy is measured.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A format error yields 1, room for the NUL only.
    return n < 0 ? 1 : n + 1;
}

void DynString::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

void DynString::AppendFormatV(const char* format, va_list args) {
    // The buffer is sized by the formatter itself, so no conversion can write past it.
    int needed = FormatLength(format, args);
    if (needed > INT_MAX - FCapacity)
        throw ServerError(ServerError::NoMemory);
    // Grow adds at least needed bytes, so the free space always holds the formatted text and its
    // NUL. Example: "%d" with 42 needs 3.
    Grow(needed);
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(FData.get() + FLength, static_cast<size_t>(FCapacity - FLength), format, copy);
    va_end(copy);
    // The length is taken from the NUL that vsnprintf wrote.
    FLength = static_cast<int>(std::strlen(FData.get()));
    Compact();
}

void DynString::AssignInt(int value) {
    Clear();
    AppendFormat("%i", value);
}

long DynString::ToInt() const {
    // Base 10: leading blanks are skipped, digits are read up to the first non-digit, and a text
    // without digits gives 0.
    return std::strtol(FData.get(), nullptr, 10);
}

double DynString::ToFloat() const {
    return std::strtod(FData.get(), nullptr);
}

bool DynString::ToBool() const {
    if (FLength == 0)
        return false;
    // OR with 0x20 lowercases ASCII letters and leaves '1' (0x31) as it is: 'T' (0x54) becomes 't'
    // (0x74).
    char c = static_cast<char>(FData[0] | 0x20);
    return c == '1' || c == 't' || c == 'y';
}

void DynString::BeginScan(int start) {
    EndScan();
    FScanOpen = true;
    // Reserving the whole length means NextToken's assign never has to reallocate during the scan.
    FToken.reserve(static_cast<size_t>(FLength) + 1);
    FScanPos = std::clamp(start, 0, FLength);
}

const char* DynString::FindNext(const char* text, bool skip) {
    if (!text || FScanPos < 0 || FScanPos > FLength)
        return nullptr;
    // strstr stops at an embedded NUL; when nothing is found, the position stays where it was.
    const char* match = std::strstr(FData.get() + FScanPos, text);
    if (!match)
        return nullptr;
    FScanPos = static_cast<int>(match - FData.get());
    if (skip) {
        FScanPos += static_cast<int>(std::strlen(text));
        // Example: on "a\r\nb", FindNext("a", true) leaves the position at 3, on the b.
        while (FScanPos < FLength && (FData[FScanPos] == '\r' || FData[FScanPos] == '\n'))
            ++FScanPos;
    }
    return match;
}

const char* DynString::NextToken(char separator) {
    FScanOpen = true;
    if (FScanPos < 0 || FScanPos >= FLength)
        return nullptr;
    const char* start = FData.get() + FScanPos;
    const void* sep = std::memchr(start, separator, static_cast<size_t>(FLength - FScanPos));
    int len = sep ? static_cast<int>(static_cast<const char*>(sep) - start) : FLength - FScanPos;
    // The token is a copy in FToken and stays valid until the next token or EndScan.
    FToken.assign(start, static_cast<size_t>(len));
    // Example: "x,y" with ',' gives "x" (position 2), then "y" (position 3), then nullptr; "x,"
    // ends after "x" with no empty token.
    FScanPos = sep ? FScanPos + len + 1 : FLength;
    return FToken.c_str();
}

void DynString::EndScan() {
    FScanOpen = false;
    FToken.clear();
    // Frees the token's memory, not just its contents.
    FToken.shrink_to_fit();
    FScanPos = 0;
}

int DynString::ReadFile(const std::string& path, bool nulToBlank) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f || !IsRegularFile(f.get()))
        return -1;
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    // When the size cannot be read, nothing is read, and 0 read of 0 counts as a full read.
    if (ec)
        size = 0;
    if (size > static_cast<uintmax_t>(INT_MAX - 64))
        throw ServerError(ServerError::NoMemory);
    // The extra byte takes the NUL after the data.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size + 1]);
    if (!buffer)
        throw ServerError(ServerError::NoMemory);
    size_t got = size ? std::fread(buffer.get(), 1, size, f.get()) : 0;
    buffer[got] = '\0';
    size_t used = got;
    if (nulToBlank)
        std::replace(buffer.get(), buffer.get() + got, '\0', ' ');
    else
        used = std::strlen(buffer.get());
    Assign(std::string_view(buffer.get(), used));
    return got == size ? 1 : 0;
}

int DynString::AppendToFile(const std::string& path) const {
    FilePtr f(std::fopen(path.c_str(), "ab"));
    if (!f)
        return -1;
    // fwrite with a count of 1 returns 1 only when the whole block is written; an empty text
    // returns 0.
    return static_cast<int>(std::fwrite(FData.get(), static_cast<size_t>(FLength), 1, f.get()));
}

int DynString::WriteFile(const std::string& path) const {
    if (FLength == 0)
        return -1;
    FilePtr f(std::fopen(path.c_str(), "wb"));
    if (!f)
        return -1;
    return static_cast<int>(std::fwrite(FData.get(), static_cast<size_t>(FLength), 1, f.get()));
}

int DynString::NormalizeLines() {
    std::string out;
    out.reserve(static_cast<size_t>(FLength) + 1);
    int count = 0;
    for (int i = 0; i < FLength; ++i) {
        char c = FData[i];
        if (c == '\r') {
            // A CR LF pair is consumed as one line end and counted once.
            if (i + 1 < FLength && FData[i + 1] == '\n')
                ++i;
            out += '\n';
            ++count;
        } else if (c == '\n') {
            out += '\n';
            ++count;
        } else {
            out += c;
        }
    }
    // The added final LF is not counted: "a\r\nb\rc" becomes "a\nb\nc\n" and returns 2.
    if (out.empty() || out.back() != '\n')
        out += '\n';
    Assign(std::string_view(out));
    return count;
}

const char* DynString::ToCRLF() {
    NormalizeLines();
    std::string out;
    // Twice the length covers a text made only of line ends.
    out.reserve(static_cast<size_t>(FLength) * 2);
    for (int i = 0; i < FLength; ++i) {
        if (FData[i] == '\n')
            out += '\r';
        out += FData[i];
    }
    return Assign(std::string_view(out));
}

char* ExtractToken(const char* text, int& pos, char separator, char* buffer, int bufferSize) {
    if (!buffer || bufferSize <= 0)
        return nullptr;
    buffer[0] = '\0';
    if (!text)
        return nullptr;
    int len = static_cast<int>(std::strlen(text));
    if (pos < 0 || pos >= len)
        return nullptr;
    int n = 0;
    // The loop stops at the separator, the end of the text or the last byte the buffer can hold.
    while (pos + n < len && text[pos + n] != separator && n < bufferSize - 1) {
        buffer[n] = text[pos + n];
        ++n;
    }
    buffer[n] = '\0';
    // The position skips the copied characters and one more, so when the copy was cut at the
    // buffer, the next call starts one character past the cut. Example: "ab,cd" from 0 gives "ab"
    // and position 3, then "cd" and position 6, then nullptr.
    pos += n + 1;
    return buffer;
}

int CopyFileBytes(const std::string& source, const std::string& target) {
    // Only a regular file is copied, never through a link; the copy takes the target's place
    // when complete, so a full disk leaves the target as it was.
    if (!IsRegularFile(source))
        return -1;
    // Replacing the source by itself would gain nothing and risk it.
    std::error_code ec;
    // When the target does not exist yet, equivalent fails with ec set and returns false, so the
    // copy goes ahead.
    if (std::filesystem::equivalent(source, target, ec))
        return -2;
    // An empty result from CopyRegularFile counts as success.
    if (!CopyRegularFile(source, target, TNameClash::Replace).empty())
        return 0;
    // An ELOOP failure with a source that is no longer regular is reported as an unreadable
    // source; every other failure is -2.
    return errno == ELOOP && !IsRegularFile(source) ? -1 : -2;
}

int MoveFileByCopy(const std::string& source, const std::string& target) {
    int result = CopyFileBytes(source, target);
    if (result != 0)
        return result;
    // The source is deleted only after the copy returned 0.
    return ::unlink(source.c_str()) == 0 ? 0 : -1;
}

} // namespace kx
