/*
 * String functions on URLs and file names: ParseURL splits a URL into protocol, user, password,
 * host, port and path, and GetProtocol, and through it Combine and Normalize, build on that split.
 * GetBase and Combine resolve a page's relative names against its location. Normalize and
 * IsFullURL tidy or test user-typed addresses. HTMLExpandFilename turns a document's name for a
 * file into a local path with the server root, base and current-file folder. No function keeps
 * state between calls.
 */
#include "html/text/UrlSubs.h"

#include "html/text/HtmlUtil.h"
#include "platform/core/Files.h"

namespace kx {

namespace {

constexpr std::size_t npos = std::string::npos;

// Only the text is lower-cased, so the prefix must already be lower-case; every caller here passes
// one.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    const std::string p(prefix);
    return s.size() >= p.size() && LowerAscii(s.substr(0, p.size())) == p;
}

// Everything before the first "?"; a URL without "?" comes back whole.
std::string WithoutQuery(const std::string& url) {
    const std::size_t q = url.find('?');
    return q == npos ? url : url.substr(0, q);
}

} // namespace

std::string GetBase(const std::string& url) {
    std::string s = WithoutQuery(TrimAscii(url));
    const std::size_t dd = s.find("//");
    const std::size_t from = dd == npos ? 1 : dd + 2;
    const std::size_t slash = s.rfind('/');
    if (slash != npos && slash >= from)
        return s.substr(0, slash + 1);
    return s + "/";
}

std::string Combine(std::string base, std::string aPath) {
    base = TrimAscii(base);
    const std::string proto = GetProtocol(base);
    // a: index of the "/" that ends the root part of the base, or npos.
    std::size_t a = npos;
    if (StartsWithNoCase(base, "file:///")) {
        a = base.find('/', 8);
        if (a == npos)
            a = 7;
    } else if (const std::size_t p = base.find("://"); p != npos) {
        a = base.find('/', p + 3);
        if (a == npos) {
            // A bare host: the root ends at the "/" appended below.
            a = base.size();
        }
    } else {
        a = base.find('/');
    }
    // The base must end in "/" so that a relative path can be appended directly; a base with no
    // "/" at all gets one, and the root index then points at it.
    if (a != npos) {
        if (base.empty() || base.back() != '/')
            base += '/';
    } else {
        base += '/';
        a = base.size() - 1;
    }
    aPath = TrimAscii(aPath);
    std::string result;
    // Three cases: a relative path is appended to the base; "//host/x" keeps only the base's
    // protocol ("http:" + "//host/x"); "/x" replaces everything after the root slash.
    if (aPath.empty() || aPath[0] != '/')
        result = base + aPath;
    else if (aPath.size() > 1 && aPath[1] == '/')
        result = proto == "file" ? "file:///" + aPath : proto + ":" + aPath;
    else
        result = base.substr(0, a + 1) + aPath.substr(1);

    for (std::size_t p = result.find("/../"); p != npos; p = result.find("/../")) {
        if (p > a) {
            const std::size_t q = result.rfind('/', p - 1);
            // With no earlier "/", or only one at index 0, the loop stops and the remaining "/../"
            // stays.
            if (q == npos || q < 1)
                break;
            result.erase(q + 1, p + 4 - (q + 1));
        } else {
            result.erase(p + 1, 3);
        }
    }
    for (std::size_t p = result.find("/./"); p != npos; p = result.find("/./"))
        result.erase(p + 1, 2);
    return result;
}

std::string Normalize(const std::string& url) {
    std::string s = TrimAscii(url);
    std::string query;
    if (const std::size_t q = s.find('?'); q != npos) {
        query = s.substr(q);
        s.erase(q);
    }
    if (StartsWithNoCase(s, "file://"))
        s = DosToHTML(s);
    if (GetProtocol(s).empty())
        s = "http://" + s;
    for (std::size_t p = s.find("/./"); p != npos; p = s.find("/./"))
        s.erase(p + 1, 2);
    const std::size_t dd = s.find("//");
    if (dd != npos && s.find('/', dd + 2) == npos)
        s += '/';
    return s + query;
}

bool IsFullURL(const std::string& url) {
    const std::string s = WithoutQuery(url);
    // When the text has no "/", slash is npos and any "://" counts as coming before it. The
    // "mailto:" test reads the whole URL, query included.
    const std::size_t p = s.find("://");
    const std::size_t slash = s.find('/');
    if (p != npos && p < slash)
        return true;
    return LowerAscii(url).find("mailto:") != npos;
}

std::string GetProtocol(const std::string& url) {
    std::string proto, user, password, host, port, path;
    ParseURL(WithoutQuery(url), proto, user, password, host, port, path);
    return LowerAscii(proto);
}

std::string GetURLExtension(const std::string& url) {
    const std::string s = WithoutQuery(url);
    // The dot must lie within the last six characters. For "page.html" (9 characters) start is 3
    // and the dot at 4 gives "html"; a longer extension yields an empty result.
    const std::size_t start = s.size() > 6 ? s.size() - 6 : 0;
    const std::size_t dot = s.rfind('.');
    if (dot == npos || dot < start)
        return {};
    return s.substr(dot + 1);
}

std::string GetURLFilenameAndExt(const std::string& url) {
    // The query is not removed, so "a/b.htm?x" gives "b.htm?x".
    const std::size_t slash = url.rfind('/');
    if (slash == npos)
        return url;
    return url.substr(slash + 1, 255);
}

void ParseURL(const std::string& url, std::string& proto, std::string& user, std::string& password,
              std::string& host, std::string& port, std::string& path) {
    // All outputs are cleared first, so a caller sees empty parts for anything the URL lacks, and
    // every part is empty for an empty URL.
    proto.clear();
    user.clear();
    password.clear();
    host.clear();
    port.clear();
    path.clear();
    if (url.empty())
        return;
    std::size_t start = 0;
    if (const std::size_t p = url.find("://"); p != npos) {
        proto = url.substr(0, p);
        start = p + 3;
    } else if (url[0] == '/') {
        proto = "http";
        if (url.size() < 2 || url[1] != '/') {
            path = url;
            return;
        }
        start = 2;
    } else if (StartsWithNoCase(url, "http:")) {
        proto = "http";
        if (url.size() > 6 && url[6] != '/') {
            path = url.substr(5);
            return;
        }
        start = std::min<std::size_t>(6, url.size());
    } else if (StartsWithNoCase(url, "mailto:")) {
        proto = "mailto";
        // For "mailto:me@host" the authority is "me@host", which the code below splits into user
        // "me" and host "host".
        start = url.find(':') + 1;
    }
    const std::size_t slash = url.find('/', start);
    const std::string authority = url.substr(start, slash == npos ? npos : slash - start);
    // The path keeps its leading "/".
    if (slash != npos)
        path = url.substr(slash);
    // The last ":" and "@" are used. For "u:p@h:80" the colon at 5 comes after the "@" at 3,
    // giving port "80", host "h", user "u" and password "p". A colon only before the "@" belongs
    // to the user part, and the host is everything after the "@".
    const std::size_t colon = authority.rfind(':');
    const std::size_t at = authority.rfind('@');
    if (colon == npos && at == npos) {
        host = authority;
        return;
    }
    if (colon != npos && (at == npos || colon > at)) {
        port = authority.substr(colon + 1);
        const std::size_t hostStart = at == npos ? 0 : at + 1;
        host = authority.substr(hostStart, colon - hostStart);
        if (at == npos)
            return;
    } else {
        host = authority.substr(at + 1);
    }
    const std::string userPart = authority.substr(0, at);
    const std::size_t c = userPart.find(':');
    if (c == npos) {
        user = userPart;
    } else {
        user = userPart.substr(0, c);
        password = userPart.substr(c + 1);
    }
}

std::string DosToHTML(std::string fName) {
    // Paths use "/" already; only stray backslashes need turning.
    for (char& c : fName)
        if (c == '\\')
            c = '/';
    return fName;
}

std::string DosToHtmlNoSharp(const std::string& fName) {
    std::string r;
    // "%23" is the percent-encoded form of "#", so the result carries no fragment separator.
    for (char c : fName) {
        if (c == '#')
            r += "%23";
        else
            r += c;
    }
    return r;
}

std::string HTMLExpandFilename(const std::string& filename, const std::string& serverRoot,
                               const std::string& base, const std::string& currentFile) {
    const std::size_t p = filename.find("://");
    if (p != npos && p > 0 && LowerAscii(filename).find("file://") == npos)
        return filename;
    std::string result = HTMLServerToDos(TrimAscii(filename), serverRoot);
    // A name rooted at "/" after the server-root mapping is made absolute on its own, without the
    // base or current file.
    if (!result.empty() && result[0] == '/')
        return ExpandFileName(result);
    // The base is compared lower-cased, so "DosPath" in any case keeps the name as it stands. A
    // document base wins over the current file's folder.
    if (LowerAscii(base) != "dospath") {
        const std::string folder =
            !base.empty() ? ExtractFilePath(HTMLToDos(base)) : ExtractFilePath(currentFile);
        return ExpandFileName(folder + result);
    }
    return result;
}

} // namespace kx
