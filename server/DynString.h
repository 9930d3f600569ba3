// DynString: the server's growable byte string. Every path, field value, job row and log line of
// the server is built in one. The text is always NUL-terminated inside a buffer whose capacity
// grows in steps of at least the grow step; a scan cursor supports searching and tokenising.
//
// Errors are thrown as ServerError: 100 for a position or length outside the text, 101 when the
// buffer cannot be allocated. File operations report by their return value only.
#pragma once

#include "server/ServerError.h"

#include <cstdarg>
#include <memory>
#include <string>
#include <string_view>

namespace kx {

class DynString {
public:
    // What the string throws: ServerError 100 or 101, shared with the server's other helpers.
    using iErr = ServerError;

    // An initial size of 0 or less becomes 64; the grow step is the initial size but at least 16.
    explicit DynString(const char* text = nullptr, int initialSize = 64);
    DynString(const DynString& other);
    DynString& operator=(const DynString& other);
    ~DynString();

    const char* Data() const { return FData.get(); }
    int Length() const { return FLength; }
    int ScanPos() const { return FScanPos; }
    int Capacity() const { return FCapacity; }
    int GrowStep() const { return FGrowStep; }
    std::string Str() const { return std::string(FData.get(), static_cast<size_t>(FLength)); }
    bool Empty() const { return FLength == 0; }

    void Clear();
    const char* Assign(const char* text);
    const char* Assign(std::string_view text);
    DynString& operator=(const char* text) {
        Assign(text);
        return *this;
    }
    DynString& operator=(std::string_view text) {
        Assign(text);
        return *this;
    }
    // Appends the text (nullptr appends nothing); returns the data.
    const char* Append(const char* text);
    const char* Append(std::string_view text);
    DynString& operator+=(const char* text) {
        Append(text);
        return *this;
    }
    DynString& operator+=(std::string_view text) {
        Append(text);
        return *this;
    }
    void AppendChar(char c);
    // Appends the character unless the text is non-empty and already ends with it.
    void EnsureEndsWith(char c);

    // The character at the position; NUL at the length and beyond (and for a negative position).
    char CharAt(int pos) const;
    // Pointer into the text for 0 <= pos <= length, else 100.
    const char* PtrAt(int pos) const;
    // Stores the character for 0 <= pos < length; a negative position or one beyond the length is 100.
    void SetCharAt(char c, int pos);
    // Destination becomes the characters [from, to) when the range lies inside the text, else empty.
    const char* Mid(int from, int to, DynString& dest) const;
    // The same into a caller's buffer of bufferSize bytes (cut to fit, always NUL-terminated).
    char* CopyRange(int from, int to, char* buffer, int bufferSize) const;
    void Delete(int pos, int count);
    // Inserts before the character at the position; 0 <= pos <= length, else 100.
    void Insert(int pos, const char* text);
    void Truncate(int length, bool compact = false);
    void CutRight(int count, bool compact = false);
    void Grow(int n);
    void Compact();
    bool Equals(const char* text) const;
    void ReplaceChar(char from, char to);
    void RemoveAll(char c);

    // The number of bytes the formatted text needs, with its NUL.
    static int FormatLength(const char* format, va_list args);
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormatV(const char* format, va_list args);
    void AssignInt(int value);

    long ToInt() const;
    double ToFloat() const;
    // True when the first character is 1, t or y in either case.
    bool ToBool() const;

    void BeginScan(int start = 0);
    // Searches from the scan position. Found: the position becomes the match's start, and with
    // skip it moves past the match and every CR and LF right after it; returns the match.
    const char* FindNext(const char* text, bool skip);
    // The characters from the scan position to the next separator or the end, or nullptr when
    // the position is at or beyond the end. Opens a scan when none is open.
    const char* NextToken(char separator);
    void EndScan();

    // Reads the whole file; -1 when it cannot be opened, 1 after a full read, 0 after a short one.
    // Without nulToBlank the text ends at the first NUL byte.
    int ReadFile(const std::string& path, bool nulToBlank = false);
    // Appends the text to the file; -1 when the file cannot be opened.
    int AppendToFile(const std::string& path) const;
    // Creates or empties the file and writes the text; -1 for an empty text or when it cannot be opened.
    int WriteFile(const std::string& path) const;
    // Every CR LF, lone CR and lone LF becomes LF (counted); a final LF is added when missing.
    int NormalizeLines();
    // Normalises the line ends, then writes every one as CR LF.
    const char* ToCRLF();

private:
    void Allocate(int capacity);
    void EnsureFree(int needed);

    std::unique_ptr<char[]> FData;
    std::string FToken;
    bool FScanOpen = false;
    int FScanPos = 0;
    int FCapacity = 0;
    int FGrowStep = 0;
    int FLength = 0;
    int FInitialSize = 0;
};

bool DynStringEqual(const DynString& a, const DynString& b);

// Copies the characters from pos up to the separator (at most bufferSize - 1 of them) into the
// buffer and advances pos by the copied count + 1; nullptr (and an empty buffer) at the end.
char* ExtractToken(const char* text, int& pos, char separator, char* buffer, int bufferSize);

// Copies a file byte for byte: 0 done, -1 source not readable, -2 target not writable or the copy
// incomplete. A file is never copied onto itself.
int CopyFileBytes(const std::string& source, const std::string& target);
// Copies, then deletes the source: 0 done, -1 the source could not be deleted, else the copy's code.
int MoveFileByCopy(const std::string& source, const std::string& target);

} // namespace kx
