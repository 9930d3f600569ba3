/*
 * Finds the character set an HTML page declares and decodes the page's bytes into code points.
 * RteHTMLDeclaredCharset tries a byte-order mark first, then an XML declaration at the very first
 * byte, then META elements before the first body tag within RteHTMLCharsetScan bytes.
 * RteHTMLDecode uses that answer both to choose the converter and to find where the text starts
 * and ends, which also tells the caller how many bytes were taken.
 */
#include "richtext/model/reading/RteHTMLCharset.h"

#include "platform/core/TextCodec.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Only s is folded to lower case, so word must be given in lower case.
bool StartsWithNoCase(const std::string& s, std::size_t at, const char* word) {
    const std::size_t n = std::strlen(word);
    if (s.size() - at < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (Lower(s[at + i]) != word[i])
            return false;
    return true;
}

// The characters a charset value may hold; a quote, ";", ">" or a blank ends the value.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
}

// The value after "<word>" (blanks, "=", blanks, an optional quote) inside [from, to).
std::string ValueAfter(const std::string& s, std::size_t from, std::size_t to, const char* word) {
    // Trace: in ` content="text/html; charset=utf-8"` the search meets "charset", passes "=",
    // collects "utf-8" and stops at the closing quote. A hit with no "=" after it keeps searching,
    // and a value stops at 40 characters.
    for (std::size_t i = from; i < to; ++i) {
        if (!StartsWithNoCase(s, i, word))
            continue;
        std::size_t j = i + std::strlen(word);
        while (j < to && (s[j] == ' ' || s[j] == '\t' || s[j] == '\r' || s[j] == '\n'))
            ++j;
        if (j >= to || s[j] != '=')
            continue;
        ++j;
        while (j < to &&
               (s[j] == ' ' || s[j] == '\t' || s[j] == '\r' || s[j] == '\n' || s[j] == '"' || s[j] == '\''))
            ++j;
        std::string value;
        while (j < to && IsNameChar(s[j]) && value.size() < 40)
            value += s[j++];
        if (!value.empty())
            return value;
    }
    return {};
}

} // namespace

std::string RteHTMLDeclaredCharset(const std::string& bytes) {
    // A byte-order mark decides alone; no declaration in the page is read then.
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0)
        return "UTF-8";
    if (bytes.size() >= 2 && std::memcmp(bytes.data(), "\xFF\xFE", 2) == 0)
        return "UTF-16LE";
    if (bytes.size() >= 2 && std::memcmp(bytes.data(), "\xFE\xFF", 2) == 0)
        return "UTF-16BE";
    const std::size_t end = std::min(bytes.size(), RteHTMLCharsetScan);
    // An XML declaration names the encoding of an XHTML page.
    if (StartsWithNoCase(bytes, 0, "<?xml")) {
        const std::size_t close = bytes.find("?>");
        const std::string value = ValueAfter(bytes, 5, std::min(close, end), "encoding");
        if (!value.empty())
            return value;
    }
    for (std::size_t i = 0; i < end; ++i) {
        if (bytes[i] != '<')
            continue;
        // A META element inside the body is not read.
        if (StartsWithNoCase(bytes, i, "<body"))
            break;
        if (!StartsWithNoCase(bytes, i, "<meta"))
            continue;
        // An unclosed META element is searched to the end of all bytes.
        std::size_t close = bytes.find('>', i);
        if (close == std::string::npos)
            close = bytes.size();
        // <meta charset="x"> and <meta http-equiv="Content-Type" content="text/html; charset=x">.
        const std::string value = ValueAfter(bytes, i + 5, close, "charset");
        if (!value.empty())
            return value;
        i = close;
    }
    return {};
}

std::u32string RteHTMLDecode(const std::string& bytes, std::size_t& consumed) {
    const std::string declared = RteHTMLDeclaredCharset(bytes);
    std::string name = NormalizeCharsetName(declared);
    const bool wide = name == "UTF-16LE" || name == "UTF-16BE";
    std::size_t begin = 0, end = bytes.size();
    consumed = bytes.size();
    // For UTF-16 the two bytes of the mark are skipped, and the text ends at the first pair of
    // zero bytes on an even offset; both of those bytes count as consumed.
    if (wide) {
        begin = 2;
        for (std::size_t i = begin; i + 1 < bytes.size(); i += 2)
            if (bytes[i] == 0 && bytes[i + 1] == 0) {
                end = i;
                consumed = i + 2;
                break;
            }
    } else {
        // Other sets end at the first NUL byte, which counts as consumed.
        if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos) {
            end = nul;
            consumed = nul + 1;
        }
        if (declared == "UTF-8" && bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0)
            begin = std::min<std::size_t>(3, end);
    }
    const std::string text = bytes.substr(begin, end - begin);
    // Without a declaration the bytes go to Utf8ToUtf32 with no charset conversion.
    if (declared.empty())
        return Utf8ToUtf32(text);
    // Pages labelled Latin-1 or ASCII use the bytes 0x80-0x9F as Windows-1252 does.
    if (name == "ISO-8859-1" || name == "US-ASCII" || name == "ASCII" || name == "ANSI_X3.4-1968")
        name = "WINDOWS-1252";
    return Utf8ToUtf32(ToUtf8(text, name));
}

} // namespace kx
