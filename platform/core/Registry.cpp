/*
 * Emulates the registry with one text store file under the user's configuration folder: each root
 * key is a tree of TRegNode keys holding typed values. Each TRegistry owns its own TRegistryStore,
 * which rereads the file in Refresh whenever the file's identity or first-line stamp changed, so
 * objects and processes see each other's changes only through the file. Every change goes through
 * Modify, which takes an exclusive flock on a lock file, refreshes, applies the change to the
 * newest tree and saves it to a temporary file renamed over the store. TRegistry itself only
 * tracks the root, the open key's path and a read-only flag, and resolves every key name against
 * them.
 */
#include "platform/core/Registry.h"

#include "platform/core/Convert.h"

#include "platform/core/StringList.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <pwd.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kx {

namespace {

// ---- the key tree ---------------------------------------------------------------------------------

struct TRegValue {
    std::string Name;
    // rdUnknown also marks a missing value in GetDataType; a value parsed from the file always
    // gets one of the four types ParseValueLine knows.
    TRegDataType Type = rdUnknown;
    std::string Data; // string bytes, four little-endian bytes for an integer, or the binary data
};

// One key with the spelling it was created with; children are owned through unique_ptr, so erasing
// a map entry drops the whole subtree.
struct TRegNode {
    std::string Name;
    std::map<std::string, std::unique_ptr<TRegNode>> Keys; // by folded name
    std::vector<TRegValue> Values;                         // in the order they were made

    // Linear search by folded name; null when the key has no such value.
    TRegValue* FindValue(const std::string& name);
};

// Names compare without regard to case, Unicode-aware for UTF-8 names.
std::string Fold(const std::string& name) {
    // Pure ASCII names are lowercased byte by byte, e.g. "SoftWare" gives "software"; a name with
    // any byte of 0x80 or above is folded whole through QString as UTF-8.
    bool ascii =
        std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string folded = name;
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return folded;
    }
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded().toStdString();
}

// Folds every stored name on each call, so the cost grows with the number of values in the key.
TRegValue* TRegNode::FindValue(const std::string& name) {
    const std::string folded = Fold(name);
    for (auto& v : Values)
        if (Fold(v.Name) == folded)
            return &v;
    return nullptr;
}

// The six roots every store holds; their order is the order Clear creates them and Save writes
// them, and their names start every key header.
constexpr std::array<std::pair<HKEY, const char*>, 6> RootNames{{
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
    {HKEY_USERS, "HKEY_USERS"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
    {HKEY_DYN_DATA, "HKEY_DYN_DATA"},
}};

// ---- the store file format ------------------------------------------------------------------------
//
//   KXREG 1
//   [HKEY_CURRENT_USER\SOFTWARE\Tervox\KestrelixPro]
//   "ErrorPath"=sz:"/srv/errors"
//   "PollSecs"=dword:0000000a
//   "Blob"=hex:01,ff
//   "Path"=expand_sz:"$HOME/x"
//
// One line per key (every key has its header, so empty keys survive) and one per value. Quoted texts
// escape '\' '"' and control bytes (\xHH); key names escape '%' and control bytes as %HH. Lines that
// do not parse are skipped, together with the values under a damaged key header.

bool IsControl(unsigned char c) {
    // Bytes of 0x80 and above are not control bytes and are written as they are.
    return c < 0x20 || c == 0x7f;
}

const char HexDigits[] = "0123456789abcdef";

// Two lowercase hex digits, most significant first: 10 gives "0a", 255 gives "ff".
void AppendHexByte(std::string& out, unsigned char c) {
    out += HexDigits[c >> 4];
    out += HexDigits[c & 15];
}

// Needs two hex digits at pos; a string too short, or a character for which HexDigitValue gives a
// negative value, fails without changing out.
bool ReadHexByte(const std::string& s, size_t pos, unsigned char& out) {
    if (pos + 2 > s.size())
        return false;
    int hi = HexDigitValue(s[pos]), lo = HexDigitValue(s[pos + 1]);
    if (hi < 0 || lo < 0)
        return false;
    out = static_cast<unsigned char>(hi * 16 + lo);
    return true;
}

// Escapes only backslash, double quote and control bytes: a"b followed by a newline becomes
// "a\"b\x0a" with the surrounding quotes.
std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (ch == '\\' || ch == '"') {
            out += '\\';
            out += ch;
        } else if (IsControl(c)) {
            out += "\\x";
            AppendHexByte(out, c);
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

// Reads a quoted text starting at pos; pos ends after the closing quote.
bool Unquote(const std::string& s, size_t& pos, std::string& out) {
    // Accepts only the escapes Quote writes; an unknown escape, a truncated \x or a missing
    // closing quote fails, leaving a partial text in out.
    if (pos >= s.size() || s[pos] != '"')
        return false;
    ++pos;
    out.clear();
    while (pos < s.size()) {
        char ch = s[pos++];
        if (ch == '"')
            return true;
        if (ch != '\\') {
            out += ch;
            continue;
        }
        if (pos >= s.size())
            return false;
        char esc = s[pos++];
        if (esc == '\\' || esc == '"') {
            out += esc;
        } else if (esc == 'x') {
            unsigned char c;
            if (!ReadHexByte(s, pos, c))
                return false;
            out += static_cast<char>(c);
            pos += 2;
        } else {
            return false;
        }
    }
    return false;
}

// Backslash needs no escape because it separates names in a header and names in the tree come from
// split paths; "50%" becomes "50%25".
std::string EscapeKeyName(const std::string& name) {
    std::string out;
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        if (ch == '%' || IsControl(c)) {
            out += '%';
            AppendHexByte(out, c);
        } else {
            out += ch;
        }
    }
    return out;
}

// Reverses EscapeKeyName; a '%' without two hex digits after it, or a name that comes out empty,
// marks the header as damaged.
bool UnescapeKeyName(const std::string& s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        unsigned char c;
        if (!ReadHexByte(s, i + 1, c))
            return false;
        out += static_cast<char>(c);
        i += 2;
    }
    return !out.empty();
}

// Little-endian: data 0a 00 00 00 gives 10; shorter data leaves the missing high bytes zero.
std::uint32_t IntegerBits(const std::string& data) {
    std::uint32_t v = 0;
    for (size_t i = 0; i < 4 && i < data.size(); ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    return v;
}

// Always four bytes, lowest first, the inverse of IntegerBits.
std::string IntegerData(std::uint32_t v) {
    std::string data(4, '\0');
    for (size_t i = 0; i < 4; ++i)
        data[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    return data;
}

// Writes the header, the values in creation order and then each subkey recursively in folded-name
// order, so roots and empty keys each get a header line.
void WriteNode(std::string& out, const TRegNode& node, const std::string& path) {
    out += '[';
    out += path;
    out += "]\n";
    for (const auto& v : node.Values) {
        out += Quote(v.Name);
        switch (v.Type) {
        case rdString:
            out += "=sz:" + Quote(v.Data);
            break;
        case rdExpandString:
            out += "=expand_sz:" + Quote(v.Data);
            break;
        case rdInteger: {
            out += "=dword:";
            // Eight hex digits, most significant byte first: 10 gives 0000000a, and -1 stored by
            // WriteInteger gives ffffffff.
            std::uint32_t bits = IntegerBits(v.Data);
            for (int shift = 24; shift >= 0; shift -= 8)
                AppendHexByte(out, static_cast<unsigned char>((bits >> shift) & 0xff));
            break;
        }
        default: {
            // Any other type, rdBinary included, is written as comma-separated bytes; empty data
            // leaves nothing after "hex:".
            out += "=hex:";
            for (size_t i = 0; i < v.Data.size(); ++i) {
                if (i)
                    out += ',';
                AppendHexByte(out, static_cast<unsigned char>(v.Data[i]));
            }
            break;
        }
        }
        out += '\n';
    }
    for (const auto& [folded, child] : node.Keys)
        WriteNode(out, *child, path + '\\' + EscapeKeyName(child->Name));
}

// Accepts only the exact form WriteNode writes; any deviation, such as text after a string's
// closing quote, rejects the whole line.
bool ParseValueLine(const std::string& line, TRegValue& value) {
    size_t pos = 0;
    if (!Unquote(line, pos, value.Name))
        return false;
    if (pos >= line.size() || line[pos] != '=')
        return false;
    // The type is the text between '=' and the first ':' after it; the name was already consumed,
    // so a ':' inside the name cannot end the type.
    const size_t colon = line.find(':', pos + 1);
    if (colon == std::string::npos)
        return false;
    const std::string type = line.substr(pos + 1, colon - pos - 1);
    pos = colon + 1;
    if (type == "sz" || type == "expand_sz") {
        value.Type = type == "sz" ? rdString : rdExpandString;
        return Unquote(line, pos, value.Data) && pos == line.size();
    }
    if (type == "dword") {
        // Exactly eight hex digits, read most significant first and stored little-endian through
        // IntegerData.
        if (line.size() - pos != 8)
            return false;
        std::uint32_t bits = 0;
        for (size_t i = 0; i < 4; ++i) {
            unsigned char c;
            if (!ReadHexByte(line, pos + 2 * i, c))
                return false;
            bits = (bits << 8) | c;
        }
        value.Type = rdInteger;
        value.Data = IntegerData(bits);
        return true;
    }
    if (type == "hex") {
        value.Type = rdBinary;
        value.Data.clear();
        while (pos < line.size()) {
            unsigned char c;
            if (!ReadHexByte(line, pos, c))
                return false;
            value.Data += static_cast<char>(c);
            pos += 2;
            // Bytes need single commas between them and no trailing comma: "01,ff" parses, while
            // "01,ff," and "01ff" do not.
            if (pos < line.size()) {
                if (line[pos] != ',' || pos + 1 == line.size())
                    return false;
                ++pos;
            }
        }
        return true;
    }
    return false;
}

// ---- the file -------------------------------------------------------------------------------------

struct TFileIdentity {
    // Known is false when the file could not be opened or examined; two unknown identities compare
    // equal, so a store that stays missing is not rebuilt on every call.
    bool Known = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    struct timespec Modified {};
    std::string Stamp; // first line of the file

    // Stamp is left empty here; Refresh reads it from the file and Save sets the one it wrote.
    static TFileIdentity Of(const struct stat& st) {
        TFileIdentity id;
        id.Known = true;
        id.Device = st.st_dev;
        id.Inode = st.st_ino;
        id.Size = st.st_size;
        id.Modified = st.st_mtim;
        return id;
    }
    bool operator==(const TFileIdentity& o) const {
        return Known == o.Known && Device == o.Device && Inode == o.Inode && Size == o.Size &&
               Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec &&
               Stamp == o.Stamp;
    }
};

// A file descriptor closed when it goes out of scope.
class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    // Gives up ownership so the caller can close the descriptor itself and check the result, as
    // Save does.
    int Release() { return std::exchange(FFd, -1); }

private:
    int FFd;
};

// Repeats write until every byte is out, retrying after EINTR; any other error returns false.
bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Save runs the hook, when one is set, after the temporary file is complete and before it replaces
// the store.
std::function<void()>& SaveHook() {
    static std::function<void()> hook;
    return hook;
}

// XDG_CONFIG_HOME counts only when absolute; otherwise HOME/.config, then the password entry's
// home, and /tmp when nothing else is known.
std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0])
        return std::string(home) + "/.config";
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return std::string(pw->pw_dir) + "/.config";
    return "/tmp";
}

} // namespace

// Computed on every call, so a changed environment moves later reads and writes to another file,
// which Refresh then treats as a different store.
std::string RegistryStorePath() {
    return ConfigHome() + "/kestrelix/registry";
}

// Replaces the one process-wide hook; an empty function turns it off.
void SetRegistrySaveHook(std::function<void()> hook) {
    SaveHook() = std::move(hook);
}

// One process's view of the store file: the key trees of all roots as last read or written, and the
// identity of the file they came from.
class TRegistryStore {
public:
    // FPath starts empty, so the first Refresh always reads the store.
    TRegistryStore() { Clear(); }

    // Reads the store again when the file on disk is not the one last read (another writer replaced it,
    // or the environment points to another store). The file's identity and the random stamp on its
    // first line tell; the stamp guards against a reused inode with an equal size and time.
    void Refresh() {
        // Identity, stamp and contents all come from one descriptor, so the parsed text belongs to
        // the file that was checked even if another writer renames a new store into place
        // meanwhile.
        const std::string path = RegistryStorePath();
        TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        TFileIdentity id;
        struct stat st {};
        if (fd.Get() >= 0 && ::fstat(fd.Get(), &st) == 0) {
            id = TFileIdentity::Of(st);
            char head[64];
            ssize_t n = ::pread(fd.Get(), head, sizeof head, 0);
            // At most the first 64 bytes, cut at the first line break; the stamp line Save writes
            // is 40 characters, so it fits.
            id.Stamp = std::string(head, static_cast<size_t>(std::max<ssize_t>(n, 0)));
            id.Stamp = id.Stamp.substr(0, id.Stamp.find('\n'));
        }
        if (path == FPath && id == FIdentity)
            return;
        Clear();
        FPath = path;
        FIdentity = id;
        // When the store cannot be opened every root is left empty.
        if (id.Known)
            Parse(ReadAll(fd.Get()));
    }

    // Null only for a handle that is not one of the six roots.
    TRegNode* Root(HKEY root) {
        auto it = FRoots.find(root);
        return it == FRoots.end() ? nullptr : it->second.get();
    }

    // An empty path gives the root itself; each part is looked up by its folded name, and a
    // missing part gives null.
    TRegNode* Find(HKEY root, const std::vector<std::string>& path) {
        TRegNode* node = Root(root);
        for (const auto& part : path) {
            if (!node)
                return nullptr;
            auto it = node->Keys.find(Fold(part));
            node = it == node->Keys.end() ? nullptr : it->second.get();
        }
        return node;
    }

    // Runs a change under the store's lock on the newest store and saves the result when the change
    // reports that it changed something. Returns false when the change failed or could not be saved.
    bool Modify(const std::function<bool(bool& changed)>& change) {
        // The lock file lives beside the store and is never replaced, so every writer locks the
        // same file while the store itself is swapped by rename; a failed folder creation shows up
        // as a failed open below.
        const std::string path = RegistryStorePath();
        const std::string folder = std::filesystem::path(path).parent_path().string();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        TFd lock(::open((folder + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (lock.Get() < 0)
            return false;
        // Blocks until other writers finish, retrying an interrupted wait; the lock is released
        // when the descriptor closes on return.
        while (::flock(lock.Get(), LOCK_EX) != 0)
            if (errno != EINTR)
                return false;
        // Refreshing under the lock applies the change to the newest store, so concurrent writers
        // keep each other's changes.
        Refresh();
        bool changed = false;
        if (!change(changed))
            return false;
        // Nothing is written when the change reported no change, e.g. CreateKey of a key that
        // already exists.
        if (!changed)
            return true;
        if (Save(path, folder))
            return true;
        FIdentity = TFileIdentity(); // the tree no longer matches the file: read it again next time
        FPath.clear();
        return false;
    }

private:
    void Clear() {
        FRoots.clear();
        for (const auto& [root, name] : RootNames) {
            auto node = std::make_unique<TRegNode>();
            node->Name = name;
            FRoots[root] = std::move(node);
        }
    }

    // pread from offset 0 reads the whole file whatever the descriptor's position; an error other
    // than EINTR ends the text where it stopped.
    static std::string ReadAll(int fd) {
        std::string text;
        char buffer[65536];
        for (off_t offset = 0;;) {
            ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
            offset += n;
        }
        return text;
    }

    // Lines end at LF with an optional CR before it; blank lines, '#' lines and the "KXREG " stamp
    // line are skipped.
    void Parse(const std::string& text) {
        TRegNode* current = nullptr;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty() || line.front() == '#' || line.rfind("KXREG ", 0) == 0)
                continue;
            if (line.front() == '[') {
                // A damaged header gives null, so the values below it are dropped until the next
                // valid header.
                current = ParseKeyHeader(line);
                continue;
            }
            TRegValue value;
            if (!current || !ParseValueLine(line, value))
                continue;
            // A value name repeated in one key keeps its first position and its last data.
            if (TRegValue* existing = current->FindValue(value.Name))
                *existing = std::move(value);
            else
                current->Values.push_back(std::move(value));
        }
    }

    // Creates the key of a header line and returns it; null for a damaged header.
    TRegNode* ParseKeyHeader(const std::string& line) {
        // Example: "[HKEY_USERS\a%25b\c]" walks from the HKEY_USERS root to "a%b" and then "c",
        // creating both when needed; a repeated header returns the same node. The root name must
        // match exactly, case included.
        if (line.size() < 2 || line.back() != ']')
            return nullptr;
        const std::string inner = line.substr(1, line.size() - 2);
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;) {
            size_t sep = inner.find('\\', start);
            parts.push_back(inner.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
            if (sep == std::string::npos)
                break;
            start = sep + 1;
        }
        TRegNode* node = nullptr;
        for (const auto& [root, name] : RootNames)
            if (parts[0] == name)
                node = Root(root);
        if (!node)
            return nullptr;
        std::vector<std::string> names;
        for (size_t i = 1; i < parts.size(); ++i) {
            std::string name;
            if (!UnescapeKeyName(parts[i], name))
                return nullptr;
            names.push_back(std::move(name));
        }
        for (const auto& name : names) {
            auto& child = node->Keys[Fold(name)];
            if (!child) {
                child = std::make_unique<TRegNode>();
                child->Name = name;
            }
            node = child.get();
        }
        return node;
    }

    // The first line carries 16 random bytes as 32 hex digits, so a later file with the same
    // inode, size and time but other contents still compares unequal in Refresh.
    bool Save(const std::string& path, const std::string& folder) {
        std::string stamp = "KXREG 1 ";
        std::random_device random;
        for (int i = 0; i < 4; ++i) {
            const unsigned word = random();
            for (int shift = 0; shift < 32; shift += 8)
                AppendHexByte(stamp, static_cast<unsigned char>((word >> shift) & 0xff));
        }
        std::string text = stamp + "\n";
        for (const auto& [root, name] : RootNames)
            WriteNode(text, *Root(root), name);

        // mkstemp makes a unique file in the store's own folder, so the rename below stays within
        // one file system and replaces the store in one step.
        std::string temp = folder + "/.registry-XXXXXX";
        TFd fd(::mkstemp(temp.data()));
        if (fd.Get() < 0)
            return false;
        if (!WriteAll(fd.Get(), text) || ::fsync(fd.Get()) != 0 || ::close(fd.Release()) != 0) {
            ::unlink(temp.c_str());
            return false;
        }
        if (SaveHook())
            SaveHook()();
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            ::unlink(temp.c_str());
            return false;
        }
        // Syncing the folder makes the rename itself durable; a failure here is not reported.
        TFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.Get() >= 0)
            ::fsync(dir.Get());
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return false;
        // Recording the new file's identity and stamp lets the next Refresh skip rereading this
        // store's own write.
        FPath = path;
        FIdentity = TFileIdentity::Of(st);
        FIdentity.Stamp = stamp;
        return true;
    }

    // Keyed by root handle; every root in RootNames is present after Clear.
    std::map<HKEY, std::unique_ptr<TRegNode>> FRoots;
    std::string FPath;
    TFileIdentity FIdentity;
};

// ---- TRegistry ------------------------------------------------------------------------------------

namespace {

// Splits at backslashes and drops empty parts: "\a\\b\" gives a and b, and an empty key or a lone
// backslash gives no parts.
std::vector<std::string> SplitKey(const std::string& key) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= key.size()) {
        size_t sep = key.find('\\', start);
        if (sep == std::string::npos)
            sep = key.size();
        if (sep > start)
            parts.push_back(key.substr(start, sep - start));
        start = sep + 1;
    }
    return parts;
}

// Joins with single backslashes and no leading one, the form FCurrentPath is kept in.
std::string JoinKey(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty())
            out += '\\';
        out += p;
    }
    return out;
}

[[noreturn]] void ReadError(const std::string& name) {
    throw ERegistryException("Invalid data type for '" + name + "'");
}

[[noreturn]] void GetDataError(const std::string& name) {
    throw ERegistryException("Failed to get data for '" + name + "'");
}

} // namespace

TRegistry::TRegistry() : FStore(std::make_unique<TRegistryStore>()) {}

TRegistry::~TRegistry() = default;

// Another root closes the open key, whose path means nothing under the new root; setting the same
// root keeps it open.
void TRegistry::SetRootKey(HKEY value) {
    if (value == FRootKey)
        return;
    CloseKey();
    FRootKey = value;
}

// Turns a key argument into a path below the root key: a leading "\" starts at the root, anything
// else continues from the open key.
std::vector<std::string> TRegistry::ResolvePath(const std::string& key, bool& relative) const {
    // With "Software" open, "App\X" resolves to Software, App, X, while "\App" resolves to App
    // alone; with no key open a relative key starts at the root.
    relative = key.empty() || key[0] != '\\';
    std::vector<std::string> path;
    if (relative && FKeyOpen)
        path = SplitKey(FCurrentPath);
    for (auto& part : SplitKey(relative ? key : key.substr(1)))
        path.push_back(std::move(part));
    return path;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    bool relative;
    std::vector<std::string> path = ResolvePath(key, relative);
    FStore->Refresh();
    TRegNode* node = FStore->Find(FRootKey, path);
    // Creation is refused for a relative key below a read-only open key; CreateKey throws on
    // failure, which becomes false here.
    if (!node && canCreate && !(relative && FKeyOpen && FReadOnly)) {
        try {
            CreateKey(key);
            node = FStore->Find(FRootKey, path);
        } catch (const ERegistryException&) {
            return false;
        }
    }
    if (!node)
        return false;
    FKeyOpen = true;
    // A key opened through OpenKey is always writable, even one reached relative to a read-only
    // key.
    FReadOnly = false;
    FCurrentPath = JoinKey(path);
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    bool relative;
    std::vector<std::string> path = ResolvePath(key, relative);
    FStore->Refresh();
    if (!FStore->Find(FRootKey, path))
        return false;
    FKeyOpen = true;
    // Later writes and value deletions through this object fail while FReadOnly is set.
    FReadOnly = true;
    FCurrentPath = JoinKey(path);
    return true;
}

void TRegistry::CloseKey() {
    FKeyOpen = false;
    FReadOnly = false;
    FCurrentPath.clear();
}

// Checks existence without changing the open key.
bool TRegistry::KeyExists(const std::string& key) {
    bool relative;
    std::vector<std::string> path = ResolvePath(key, relative);
    FStore->Refresh();
    return FStore->Find(FRootKey, path) != nullptr;
}

// base is the part of the path that must already exist: the open key for a relative name, nothing
// for an absolute one; it is looked up again under the lock, so a base deleted by another writer
// fails the change.
bool TRegistry::CreateKey(const std::string& key) {
    bool relative;
    std::vector<std::string> path = ResolvePath(key, relative);
    const std::vector<std::string> base =
        relative && FKeyOpen ? SplitKey(FCurrentPath) : std::vector<std::string>();
    const bool allowed = !(relative && FKeyOpen && FReadOnly);
    bool ok = allowed && FStore->Modify([&](bool& changed) {
        TRegNode* node = FStore->Find(FRootKey, base);
        if (!node) // the open key was deleted meanwhile
            return false;
        // Creates each missing part below base and marks the store changed only when a node was
        // added.
        for (size_t i = base.size(); i < path.size(); ++i) {
            auto& child = node->Keys[Fold(path[i])];
            if (!child) {
                child = std::make_unique<TRegNode>();
                child->Name = path[i];
                changed = true;
            }
            node = child.get();
        }
        return true;
    });
    // Failure throws ERegistryException, so the result is always true.
    if (!ok)
        throw ERegistryException("Failed to create key " + key);
    return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
    bool relative;
    std::vector<std::string> path = ResolvePath(key, relative);
    // An empty key, which would mean the root or the open key itself, and relative keys below a
    // read-only open key are refused.
    if (SplitKey(relative ? key : key.substr(1)).empty() || (relative && FKeyOpen && FReadOnly))
        return false;
    return FStore->Modify([&](bool& changed) {
        // The key has at least one part here, so path is never empty and dropping its last part
        // gives the parent.
        std::vector<std::string> parentPath(path.begin(), path.end() - 1);
        TRegNode* parent = FStore->Find(FRootKey, parentPath);
        if (!parent)
            return false;
        // Erasing the map entry removes the whole subtree; a key that was not there gives false
        // and nothing is saved.
        changed = parent->Keys.erase(Fold(path.back())) > 0;
        return changed;
    });
}

namespace {

// Refreshes first so every read sees the newest file; with no key open the root node is used.
TRegNode* OpenNode(TRegistryStore& store, HKEY root, bool keyOpen, const std::string& currentPath) {
    store.Refresh();
    return store.Find(root, keyOpen ? SplitKey(currentPath) : std::vector<std::string>());
}

} // namespace

// Names are collected before strings is touched; they come in folded-name order with their stored
// spelling.
void TRegistry::GetKeyNames(TStrings& strings) {
    std::vector<std::string> names = GetKeyNames();
    TStringsUpdate update(strings);
    strings.Clear();
    for (const auto& name : names)
        strings.Add(name);
}

// Value names come in the order the values were created.
void TRegistry::GetValueNames(TStrings& strings) {
    std::vector<std::string> names = GetValueNames();
    TStringsUpdate update(strings);
    strings.Clear();
    for (const auto& name : names)
        strings.Add(name);
}

std::vector<std::string> TRegistry::GetKeyNames() {
    std::vector<std::string> names;
    if (TRegNode* node = OpenNode(*FStore, FRootKey, FKeyOpen, FCurrentPath))
        for (const auto& [folded, child] : node->Keys)
            names.push_back(child->Name);
    return names;
}

std::vector<std::string> TRegistry::GetValueNames() {
    std::vector<std::string> names;
    if (TRegNode* node = OpenNode(*FStore, FRootKey, FKeyOpen, FCurrentPath))
        for (const auto& v : node->Values)
            names.push_back(v.Name);
    return names;
}

bool TRegistry::ValueExists(const std::string& name) {
    return GetDataType(name) != rdUnknown;
}

TRegDataType TRegistry::GetDataType(const std::string& name) {
    TRegNode* node = OpenNode(*FStore, FRootKey, FKeyOpen, FCurrentPath);
    const TRegValue* value = node ? node->FindValue(name) : nullptr;
    return value ? value->Type : rdUnknown;
}

// Text sizes count one more byte, as for a terminating null: "abc" gives 4; an integer gives 4; a
// missing value gives -1.
int TRegistry::GetDataSize(const std::string& name) {
    TRegNode* node = OpenNode(*FStore, FRootKey, FKeyOpen, FCurrentPath);
    const TRegValue* value = node ? node->FindValue(name) : nullptr;
    if (!value)
        return -1;
    const bool text = value->Type == rdString || value->Type == rdExpandString;
    return static_cast<int>(value->Data.size()) + (text ? 1 : 0);
}

// Refused whenever the open key is read-only; a missing value gives false and nothing is saved.
bool TRegistry::DeleteValue(const std::string& name) {
    if (FReadOnly)
        return false;
    const std::vector<std::string> path = FKeyOpen ? SplitKey(FCurrentPath) : std::vector<std::string>();
    return FStore->Modify([&](bool& changed) {
        TRegNode* node = FStore->Find(FRootKey, path);
        if (!node)
            return false;
        const std::string folded = Fold(name);
        auto it = std::find_if(node->Values.begin(), node->Values.end(),
                               [&](const TRegValue& v) { return Fold(v.Name) == folded; });
        if (it == node->Values.end())
            return false;
        node->Values.erase(it);
        changed = true;
        return true;
    });
}

// A missing value reads as an empty text; a value of another type throws.
std::string TRegistry::ReadString(const std::string& name) {
    TRegNode* node = OpenNode(*FStore, FRootKey, FKeyOpen, FCurrentPath);
    const TRegValue* value = node ? node->FindValue(name) : nullptr;
    if (!value)
        return {};
    if (value->Type != rdString && value->Type != rdExpandString)
        ReadError(name);
    return value->Data;
}

// Unlike ReadString, a missing value throws too; the four stored bytes are taken as a signed int.
int TRegistry::ReadInteger(const std::string& name) {
    TRegNode* node = OpenNode(*FStore, FRootKey, FKeyOpen, FCurrentPath);
    const TRegValue* value = node ? node->FindValue(name) : nullptr;
    if (!value)
        GetDataError(name);
    if (value->Type != rdInteger)
        ReadError(name);
    return static_cast<int>(IntegerBits(value->Data));
}

bool TRegistry::ReadBool(const std::string& name) {
    return ReadInteger(name) != 0;
}

// Returns the number of bytes copied; a missing value gives 0, while a wrong type, a too small
// buffer or a null buffer for non-empty data throws.
int TRegistry::ReadBinaryData(const std::string& name, void* buffer, int bufSize) {
    TRegNode* node = OpenNode(*FStore, FRootKey, FKeyOpen, FCurrentPath);
    const TRegValue* value = node ? node->FindValue(name) : nullptr;
    if (!value)
        return 0;
    const int size = static_cast<int>(value->Data.size());
    if (value->Type != rdBinary || size > bufSize || (size > 0 && !buffer))
        ReadError(name);
    if (size > 0)
        std::memcpy(buffer, value->Data.data(), static_cast<size_t>(size));
    return size;
}

// An existing value, matched without regard to case, keeps its name and position but takes the new
// type and data; a new one is appended. Every write saves the store even when nothing differs, and
// a read-only key or a failed save throws.
void TRegistry::WriteValue(const std::string& name, TRegDataType type, std::string data) {
    const std::vector<std::string> path = FKeyOpen ? SplitKey(FCurrentPath) : std::vector<std::string>();
    bool ok = !FReadOnly && FStore->Modify([&](bool& changed) {
        TRegNode* node = FStore->Find(FRootKey, path);
        if (!node) // the open key was deleted meanwhile
            return false;
        if (TRegValue* existing = node->FindValue(name)) {
            existing->Type = type;
            existing->Data = std::move(data);
        } else {
            node->Values.push_back(TRegValue{name, type, std::move(data)});
        }
        changed = true;
        return true;
    });
    if (!ok)
        throw ERegistryException("Failed to set data for '" + name + "'");
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    WriteValue(name, rdString, value);
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
    WriteValue(name, rdExpandString, value);
}

// Stored as its 32 bits, so -1 goes to the file as ffffffff and reads back as -1.
void TRegistry::WriteInteger(const std::string& name, int value) {
    WriteValue(name, rdInteger, IntegerData(static_cast<std::uint32_t>(value)));
}

void TRegistry::WriteBool(const std::string& name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

// A negative size, or a null buffer with data to copy, throws; a size of zero stores an empty
// binary value.
void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int bufSize) {
    if (bufSize < 0 || (bufSize > 0 && !buffer))
        throw ERegistryException("Failed to set data for '" + name + "'");
    std::string data;
    if (bufSize > 0)
        data.assign(static_cast<const char*>(buffer), static_cast<size_t>(bufSize));
    WriteValue(name, rdBinary, std::move(data));
}

} // namespace kx
