/*
 * Implements the string lists: TStrings builds every bulk operation, search, name=value access and
 * text form on the few virtual primitives a concrete list supplies, and TStringList supplies them
 * over a vector of line/object pairs, kept in order by binary search when sorted. Line comparison
 * goes through the virtual CompareStrings, which by default folds UTF-8 case with the decoder and
 * folding helpers. Bulk changes hold the list in its update state, a nesting counter, so that
 * TStringList raises OnChanging once when the outermost BeginUpdate starts and OnChange once when
 * the matching EndUpdate ends. Outside an update, each single edit raises both events around
 * itself.
 */
#include "platform/core/StringList.h"

#include "platform/core/Stream.h"

#include <QChar>
#include <utility>

namespace kx {

namespace {

// Message formats for Error; only this one holds %d, so the index passed with the other two never
// appears in the text.
const char* const SListIndexError = "List index out of bounds (%d)";
const char* const SSortedListError = "Operation not allowed on sorted list";
const char* const SDuplicateString = "String list does not allow duplicates";

// Next code point of a UTF-8 byte string. A byte that does not start a valid sequence stands
// for itself as U+DC80..U+DCFF, which no valid sequence decodes to, so distinct byte strings
// never decode to the same code points.
char32_t NextCodePoint(std::string_view s, size_t& i) {
    // Example: "é" is C3 A9, so length is 2, cp starts as 0x03 and becomes (0x03 << 6) | 0x29 =
    // 0xE9.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, minimum = 0x10000;
    }
    // A lead byte of 0x80 or above that starts no sequence, or whose sequence runs past the end,
    // becomes 0xDC00 + b0, which lies in 0xDC80..0xDCFF; only that one byte is consumed.
    if (length == 0 || i + length > s.size()) {
        ++i;
        return 0xDC00 + b0;
    }
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xDC00 + b0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms are refused here: C0 80 gives cp 0, below the minimum 0x80, so it yields
    // 0xDCC0. Values above U+10FFFF and surrogates are refused the same way.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xDC00 + b0;
    }
    i += length;
    return cp;
}

// ASCII is folded here without calling QChar.
char32_t Fold(char32_t cp) {
    if (cp < 0x80)
        return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    // Surrogates, including the 0xDC80..0xDCFF byte substitutes, are returned unchanged, so a
    // stray byte only ever equals the same stray byte.
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return cp;
    return QChar::toCaseFolded(cp);
}

// Keeps a list in its update state while a bulk change runs, also when it throws.
class TUpdateGuard {
public:
    explicit TUpdateGuard(TStrings& strings) : FStrings(strings) { FStrings.BeginUpdate(); }
    ~TUpdateGuard() { FStrings.EndUpdate(); }
    TUpdateGuard(const TUpdateGuard&) = delete;
    TUpdateGuard& operator=(const TUpdateGuard&) = delete;

private:
    TStrings& FStrings;
};

// Every control byte, and the space, counts as blank; bytes of 0x80 and above do not.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Doubles every quote inside the text: a"b with quote " becomes "a""b".
std::string QuotedStr(const std::string& s, char quote) {
    std::string result(1, quote);
    for (char c : s) {
        result += c;
        if (c == quote)
            result += quote;
    }
    result += quote;
    return result;
}

// Reads a quoted item starting at the opening quote; doubled quotes stand for one. An item
// without its closing quote takes the rest of the text.
std::string ExtractQuoted(const std::string& text, size_t& i, char quote) {
    std::string result;
    // Skips the opening quote; on return i stands just past the closing quote, or at the end of
    // the text.
    ++i;
    while (i < text.size()) {
        if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                result += quote;
                i += 2;
                continue;
            }
            ++i;
            return result;
        }
        result += text[i++];
    }
    return result;
}

} // namespace

// Walks both strings a code point at a time, so "ABC" against "abd" stops at c/d and gives -1.
// Order follows code point values, not a locale. When one string is a prefix of the other, the
// shorter one sorts first.
int CompareTextIgnoreCase(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t ca = Fold(NextCodePoint(a, i));
        const char32_t cb = Fold(NextCodePoint(b, j));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// Only texts equal after folding reach the second walk. Example: "a" against "A": 'a' is lower
// case and 'A' is not, so the result is -1. Two differing code points with the same lower case
// state fall back to code point order.
int CompareTextWithCase(std::string_view a, std::string_view b) {
    const int folded = CompareTextIgnoreCase(a, b);
    if (folded != 0)
        return folded;
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t ca = NextCodePoint(a, i);
        const char32_t cb = NextCodePoint(b, j);
        if (ca == cb)
            continue;
        const bool lowerA = ca <= 0x10FFFF && QChar::isLower(ca);
        const bool lowerB = cb <= 0x10FFFF && QChar::isLower(cb);
        if (lowerA != lowerB)
            return lowerA ? -1 : 1;
        return ca < cb ? -1 : 1;
    }
    return 0;
}

// --------------------------------------------------------------------------------------- TStrings

void TStrings::Error(const std::string& format, int index) {
    // Only the first %d is replaced by the index; the function never returns.
    std::string message = format;
    const size_t p = message.find("%d");
    if (p != std::string::npos)
        message.replace(p, 2, std::to_string(index));
    throw EStringListError(message);
}

void TStrings::Put(int index, const std::string& s) {
    // The default replacement is delete then insert, carried out as one update; the line's object
    // is read first so the new line keeps it.
    TUpdateGuard guard(*this);
    void* object = GetObject(index);
    Delete(index);
    InsertObject(index, s, object);
}

void* TStrings::GetObject(int) const {
    return nullptr;
}

void TStrings::PutObject(int, void*) {}

void TStrings::InsertObject(int index, const std::string& s, void* object) {
    Insert(index, s);
    PutObject(index, object);
}

int TStrings::Add(const std::string& s) {
    const int index = Count();
    Insert(index, s);
    return index;
}

int TStrings::AddObject(const std::string& s, void* object) {
    const int index = Add(s);
    PutObject(index, object);
    return index;
}

void TStrings::Exchange(int index1, int index2) {
    TUpdateGuard guard(*this);
    // The first line and its object are saved before Put overwrites index1.
    const std::string s1 = Get(index1);
    void* o1 = GetObject(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, s1);
    PutObject(index2, o1);
}

void TStrings::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex)
        return;
    // newIndex is checked against the count before the delete. A valid index is at most Count()-1,
    // and that is still a legal insert position once the list is one shorter. curIndex is checked
    // by Get.
    if (newIndex < 0 || newIndex >= Count())
        Error(SListIndexError, newIndex);
    TUpdateGuard guard(*this);
    const std::string s = Get(curIndex);
    void* object = GetObject(curIndex);
    Delete(curIndex);
    InsertObject(newIndex, s, object);
}

int TStrings::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(Get(i), s) == 0)
            return i;
    return -1;
}

int TStrings::IndexOfName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& s = Get(i);
        const size_t p = s.find(FNameValueSeparator);
        // Lines without the separator never match. The name is compared with CompareStrings, so by
        // default case is ignored.
        if (p != std::string::npos && CompareStrings(s.substr(0, p), name) == 0)
            return i;
    }
    return -1;
}

int TStrings::IndexOfObject(const void* object) const {
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

void TStrings::AddStrings(const TStrings& strings) {
    TUpdateGuard guard(*this);
    const int count = strings.Count();
    for (int i = 0; i < count; ++i)
        AddObject(strings.Get(i), strings.GetObject(i));
}

void TStrings::Assign(const TStrings& source) {
    // Without this check, Clear would empty the source before it is copied.
    if (&source == this)
        return;
    TUpdateGuard guard(*this);
    Clear();
    // Only the text-format settings are copied along with the lines and objects.
    FDelimiter = source.FDelimiter;
    FQuoteChar = source.FQuoteChar;
    FNameValueSeparator = source.FNameValueSeparator;
    FStrictDelimiter = source.FStrictDelimiter;
    AddStrings(source);
}

bool TStrings::Equals(const TStrings& strings) const {
    if (Count() != strings.Count())
        return false;
    for (int i = 0; i < Count(); ++i)
        if (Get(i) != strings.Get(i))
            return false;
    return true;
}

std::string TStrings::Names(int index) const {
    const std::string& s = Get(index);
    const size_t p = s.find(FNameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStrings::Values(const std::string& name) const {
    const int index = IndexOfName(name);
    return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStrings::SetValue(const std::string& name, const std::string& value) {
    const int index = IndexOfName(name);
    // An empty value means removal; a missing name then does nothing.
    if (value.empty()) {
        if (index >= 0)
            Delete(index);
        return;
    }
    // Example: name k and value v with the default separator give the line k=v.
    const std::string line = name + FNameValueSeparator + value;
    if (index < 0) {
        Add(line);
        return;
    }
    // A sorted list refuses Put; the line then moves to its sorted place with its object.
    if (auto* list = dynamic_cast<TStringList*>(this); list && list->Sorted()) {
        TUpdateGuard guard(*this);
        void* object = GetObject(index);
        Delete(index);
        AddObject(line, object);
        return;
    }
    Put(index, line);
}

std::string TStrings::ValueFromIndex(int index) const {
    const std::string& s = Get(index);
    const size_t p = s.find(FNameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

std::string TStrings::Text() const {
    // Lines a and b give "a\nb\n". An empty list gives an empty string.
    std::string result;
    for (int i = 0; i < Count(); ++i) {
        result += Get(i);
        result += '\n';
    }
    return result;
}

// The text "a\r\nb" gives a and b, and "a\n\nb" gives a, an empty line and b. A final line end
// adds no empty line, so Text and SetText round-trip.
void TStrings::SetText(const std::string& text) {
    TUpdateGuard guard(*this);
    Clear();
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        while (i < text.size() && text[i] != '\r' && text[i] != '\n')
            ++i;
        Add(text.substr(start, i - start));
        if (i < text.size() && text[i] == '\r')
            ++i;
        if (i < text.size() && text[i] == '\n')
            ++i;
    }
}

std::string TStrings::GetDelimited(char delimiter, char quote, bool strict) const {
    // A single empty line is written as two quote characters so that it reads back as one empty
    // line. An empty list gives the empty string, which reads back as no lines.
    if (Count() == 1 && Get(0).empty())
        return std::string(2, quote);
    std::string result;
    for (int i = 0; i < Count(); ++i) {
        const std::string& s = Get(i);
        bool quoted = false;
        for (char c : s)
            if (c == '\0' || c == quote || c == delimiter || (!strict && IsBlank(c))) {
                quoted = true;
                break;
            }
        if (i > 0)
            result += delimiter;
        result += quoted ? QuotedStr(s, quote) : s;
    }
    return result;
}

void TStrings::SetDelimited(const std::string& text, char delimiter, char quote, bool strict) {
    TUpdateGuard guard(*this);
    Clear();
    const size_t n = text.size();
    size_t i = 0;
    // Outside strict mode, blanks around items are dropped and also separate items: "a b,c" gives
    // a, b and c.
    auto skipBlanks = [&] {
        if (!strict)
            while (i < n && IsBlank(text[i]))
                ++i;
    };
    skipBlanks();
    // Every round consumes at least one byte: a quoted item, an unquoted run or a delimiter.
    while (i < n) {
        std::string item;
        if (text[i] == quote) {
            item = ExtractQuoted(text, i, quote);
        } else {
            const size_t start = i;
            // In strict mode only the delimiter ends an unquoted item, so blanks stay inside it.
            while (i < n && (strict || !IsBlank(text[i])) && text[i] != delimiter)
                ++i;
            item = text.substr(start, i - start);
        }
        Add(item);
        skipBlanks();
        if (i < n && text[i] == delimiter) {
            // A delimiter at the very end stands for one more empty item: "a," gives a and an
            // empty line.
            if (i + 1 == n)
                Add(std::string());
            ++i;
            skipBlanks();
        }
    }
}

std::string TStrings::CommaText() const {
    return GetDelimited(',', '"', false);
}

void TStrings::SetCommaText(const std::string& text) {
    SetDelimited(text, ',', '"', false);
}

std::string TStrings::DelimitedText() const {
    return GetDelimited(FDelimiter, FQuoteChar, FStrictDelimiter);
}

void TStrings::SetDelimitedText(const std::string& text) {
    SetDelimited(text, FDelimiter, FQuoteChar, FStrictDelimiter);
}

void TStrings::BeginUpdate() {
    // Only the outermost call reaches SetUpdateState. It runs before the count rises, so handlers
    // that check UpdateCount still see 0.
    if (FUpdateCount == 0)
        SetUpdateState(true);
    ++FUpdateCount;
}

void TStrings::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored, so the count never goes negative.
    if (FUpdateCount <= 0)
        return;
    --FUpdateCount;
    if (FUpdateCount == 0)
        SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

void TStrings::LoadFromStream(TStream& stream) {
    TUpdateGuard guard(*this);
    const int64_t position = stream.GetPosition();
    const int64_t size = stream.GetSize();
    // Reads from the current position to the end. If the stream cannot report its position (-1),
    // or nothing is left, the list is simply cleared.
    SetText(position >= 0 && size > position ? stream.ReadString(size - position) : std::string());
}

void TStrings::SaveToStream(TStream& stream) const {
    stream.WriteString(Text());
}

void TStrings::LoadFromFile(const std::string& fileName) {
    // The share flag has no effect on Linux, as Stream.h states.
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TStrings::SaveToFile(const std::string& fileName) const {
    // fmCreate creates the file or truncates an existing one.
    TFileStream stream(fileName, fmCreate);
    SaveToStream(stream);
}

int TStrings::CompareStrings(const std::string& s1, const std::string& s2) const {
    return CompareTextIgnoreCase(s1, s2);
}

// ------------------------------------------------------------------------------------ TStringList

TStringList::~TStringList() {
    OnChange = nullptr;
    OnChanging = nullptr;
}

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        Error(SListIndexError, index);
}

const std::string& TStringList::Get(int index) const {
    CheckIndex(index);
    return FList[static_cast<size_t>(index)].FString;
}

void TStringList::Put(int index, const std::string& s) {
    // A sorted list accepts changes only through Add, AddObject and Delete, so that Find stays
    // valid.
    if (FSorted)
        Error(SSortedListError, 0);
    CheckIndex(index);
    // Every edit is bracketed by Changing and Changed; inside an update both stay silent.
    Changing();
    FList[static_cast<size_t>(index)].FString = s;
    Changed();
}

void* TStringList::GetObject(int index) const {
    CheckIndex(index);
    return FList[static_cast<size_t>(index)].FObject;
}

void TStringList::PutObject(int index, void* object) {
    CheckIndex(index);
    Changing();
    FList[static_cast<size_t>(index)].FObject = object;
    Changed();
}

void TStringList::Insert(int index, const std::string& s) {
    InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const std::string& s, void* object) {
    if (FSorted)
        Error(SSortedListError, 0);
    // Count() itself is a valid index here; inserting there appends.
    if (index < 0 || index > Count())
        Error(SListIndexError, index);
    InsertItem(index, s, object);
}

void TStringList::InsertItem(int index, const std::string& s, void* object) {
    Changing();
    FList.insert(FList.begin() + index, TStringItem{s, object});
    Changed();
}

int TStringList::Add(const std::string& s) {
    return AddObject(s, nullptr);
}

int TStringList::AddObject(const std::string& s, void* object) {
    // An unsorted list always appends. For a sorted list, Find supplies the match or the insertion
    // place. With dupIgnore, the index of the existing equal line is returned and nothing is
    // added. dupError throws. dupAccept inserts at the position Find returned.
    int index = Count();
    if (FSorted && Find(s, index)) {
        if (FDuplicates == dupIgnore)
            return index;
        if (FDuplicates == dupError)
            Error(SDuplicateString, 0);
    }
    InsertItem(index, s, object);
    return index;
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    Changing();
    FList.erase(FList.begin() + index);
    Changed();
}

void TStringList::Clear() {
    if (FList.empty())
        return;
    Changing();
    FList.clear();
    Changed();
}

void TStringList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    // The object moves with its line. No sorted check is made here.
    std::swap(FList[static_cast<size_t>(index1)], FList[static_cast<size_t>(index2)]);
    Changed();
}

void TStringList::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex)
        return;
    // Checked before anything changes, so that a refused move never loses the line.
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    if (FSorted)
        Error(SSortedListError, 0);
    Changing();
    TStringItem item = std::move(FList[static_cast<size_t>(curIndex)]);
    FList.erase(FList.begin() + curIndex);
    FList.insert(FList.begin() + newIndex, std::move(item));
    Changed();
}

int TStringList::IndexOf(const std::string& s) const {
    if (!FSorted)
        return TStrings::IndexOf(s);
    // A sorted list is searched by binary search with the list's own comparison, so case
    // sensitivity applies.
    int index = 0;
    return Find(s, index) ? index : -1;
}

bool TStringList::Find(const std::string& s, int& index) const {
    bool found = false;
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        // Writing the midpoint as low + (high - low) / 2 avoids the overflow that low + high could
        // cause.
        const int i = low + (high - low) / 2;
        const int c = CompareStrings(FList[static_cast<size_t>(i)].FString, s);
        if (c < 0) {
            low = i + 1;
        } else {
            high = i - 1;
            if (c == 0) {
                found = true;
                // With dupAccept the search continues to the left, so index ends at the first
                // equal line and new duplicates go in front of it. Otherwise it stops at the match
                // it hit. Example: list a, b, b, c and search for b: both modes give index 1.
                // Searching ab gives false with insertion place 1. Results hold only when the list
                // is in CompareStrings order.
                if (FDuplicates != dupAccept)
                    low = i;
            }
        }
    }
    index = low;
    return found;
}

void TStringList::SortItems(const TStringListSortCompare& compare) {
    // A merge sort of the indexes: the comparison sees the lines where they are, and a
    // comparison that is not consistent can only give an odd order, never a fault.
    const size_t n = FList.size();
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = static_cast<int>(i);
    std::vector<int> work(n);
    // Bottom-up passes over runs of width 1, 2, 4 and so on: five lines take passes of width 1, 2
    // and 4. The order and work vectors swap after each pass.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t left = 0; left < n; left += 2 * width) {
            const size_t mid = std::min(left + width, n);
            const size_t right = std::min(left + 2 * width, n);
            size_t a = left;
            size_t b = mid;
            size_t k = left;
            while (a < mid && b < right)
                work[k++] = compare(*this, order[b], order[a]) < 0 ? order[b++] : order[a++];
            while (a < mid)
                work[k++] = order[a++];
            while (b < right)
                work[k++] = order[b++];
        }
        order.swap(work);
    }
    std::vector<TStringItem> sorted;
    sorted.reserve(n);
    // Each item is moved exactly once into its new place; the old vector is then replaced.
    for (int i : order)
        sorted.push_back(std::move(FList[static_cast<size_t>(i)]));
    FList = std::move(sorted);
}

void TStringList::Sort() {
    CustomSort([](TStringList& list, int i, int j) {
        return list.CompareStrings(list.FList[static_cast<size_t>(i)].FString,
                                   list.FList[static_cast<size_t>(j)].FString);
    });
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
    // A sorted list is taken to be in order already. This is why SetSorted sorts before it sets
    // the flag, and why SetCaseSensitive clears the flag while it re-sorts.
    if (FSorted || FList.size() < 2)
        return;
    Changing();
    SortItems(compare);
    Changed();
}

void TStringList::SetSorted(bool value) {
    if (FSorted == value)
        return;
    if (value)
        Sort();
    // Turning sorting off only clears the flag; the lines keep their current order.
    FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
    if (FCaseSensitive == value)
        return;
    FCaseSensitive = value;
    // A sorted list is put in the new order at once, or Find would miss lines.
    if (FSorted) {
        // CustomSort does nothing while FSorted is true, so the flag is cleared for the sort and
        // then restored.
        FSorted = false;
        Sort();
        FSorted = true;
    }
}

int TStringList::CompareStrings(const std::string& s1, const std::string& s2) const {
    return FCaseSensitive ? CompareTextWithCase(s1, s2) : CompareTextIgnoreCase(s1, s2);
}

void TStringList::SetUpdateState(bool updating) {
    // Running through BeginUpdate and EndUpdate, this turns a bulk change into exactly one
    // OnChanging and one OnChange.
    if (updating)
        Changing();
    else
        Changed();
}

void TStringList::Changed() {
    // While an update is open, the per-edit notifications are suppressed.
    if (UpdateCount() == 0 && OnChange)
        OnChange(this);
}

void TStringList::Changing() {
    if (UpdateCount() == 0 && OnChanging)
        OnChanging(this);
}

} // namespace kx
