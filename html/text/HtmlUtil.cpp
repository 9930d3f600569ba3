/*
 * Gathers helpers shared across the HTML code: ASCII and UTF-16 string routines, token buffers, a
 * name-to-object registry, a reference-counted image cache, an indent manager for floating images,
 * text measuring and wrapping, file-name decoding, drawing helpers, a process-wide palette and
 * selection-text collectors. Token text goes from TCharCollection, which gathers bytes with their
 * source indices, through TokenObj::AddString, which converts the bytes with a code page and gives
 * each UTF-16 unit the index of its source byte. TIDNameList and TIDObject point at each other: a
 * registered object removes its entries when destroyed, and the list clears the object's back
 * pointer when the object leaves. The palette state is built once, on first use, and then shared.
 */
#include "html/text/HtmlUtil.h"

#include "html/text/HtmlCharsets.h"
#include "platform/core/StringList.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/graphics/Graphic.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace kx {

// ---------------------------------------------------------------------------------------------
// ASCII helpers

std::string UpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = UpCaseAscii(c);
    return r;
}

std::string LowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = LowCaseAscii(c);
    return r;
}

// Bytes up to and including space are trimmed, control bytes among them. Bytes of 0x80 and above
// stay, because of the unsigned cast. The result is a view into s, so s must outlive it.
std::string_view TrimmedAscii(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

// An owning copy of TrimmedAscii's result, for callers that outlive the source text.
std::string TrimAscii(std::string_view s) {
    return std::string(TrimmedAscii(s));
}

// ---------------------------------------------------------------------------------------------
// TUrlTarget

namespace {
// A process-wide counter, so every Assign gets an id no other link has had before.
std::atomic<int> NextLinkId{0};
}

void TUrlTarget::Assign(const std::string& anUrl, const std::string& aTarget) {
    Url = anUrl;
    Target = aTarget;
    // Post-increment, so the first link gets 0, then 1, and so on. Note that Clear also sets 0.
    // TabIndex is left as it was.
    LinkId = NextLinkId++;
}

// Copies the LinkId as well, so the copy counts as the same link rather than a new one.
void TUrlTarget::Copy(const TUrlTarget& ut) {
    Url = ut.Url;
    Target = ut.Target;
    LinkId = ut.LinkId;
    TabIndex = ut.TabIndex;
}

void TUrlTarget::Clear() {
    Url.clear();
    Target.clear();
    LinkId = 0;
    TabIndex = 0;
}

// ---------------------------------------------------------------------------------------------
// TCharCollection and TokenObj

TCharCollection::TCharCollection() {
    // Both arrays start with 300 slots and are always kept the same length, so one position
    // addresses a byte and its index together. FSize counts the slots in use.
    FChars.resize(300);
    FIndices.resize(300);
}

void TCharCollection::Add(char c, int index) {
    // Grows to the larger of size+50 and twice the size, for example 300 to 600.
    if (FSize >= static_cast<int>(FChars.size())) {
        const std::size_t n = std::max<std::size_t>(FChars.size() + 50, FChars.size() * 2);
        FChars.resize(n);
        FIndices.resize(n);
    }
    FChars[static_cast<std::size_t>(FSize)] = c;
    FIndices[static_cast<std::size_t>(FSize)] = index;
    ++FSize;
}

void TCharCollection::Concat(const TCharCollection& other) {
    // Grows only when needed, to the need plus 50. Example: 280 used plus 40 from the other
    // collection gives 320, which is more than 300, so both arrays become 370.
    const std::size_t need = static_cast<std::size_t>(FSize + other.FSize);
    if (need > FChars.size()) {
        FChars.resize(need + 50);
        FIndices.resize(need + 50);
    }
    std::copy_n(other.FChars.data(), other.FSize, FChars.data() + FSize);
    std::copy_n(other.FIndices.data(), other.FSize, FIndices.data() + FSize);
    FSize += other.FSize;
}

// Keeps the allocated slots for reuse.
void TCharCollection::Clear() {
    FSize = 0;
}

TokenObj::TokenObj() {
    FC.resize(300);
    FI.resize(300);
}

// Example: needed 301 with 300 slots gives max(351, 600) = 600. FC and FI grow together, so they
// stay the same length.
void TokenObj::Grow(int needed) {
    if (needed > static_cast<int>(FC.size())) {
        const std::size_t n = std::max<std::size_t>(static_cast<std::size_t>(needed) + 50, FC.size() * 2);
        FC.resize(n);
        FI.resize(n);
    }
}

// Marks the cached string stale. GetString rebuilds it on demand.
void TokenObj::AddUnicodeChar(char16_t ch, int index) {
    Grow(FLeng + 1);
    FC[static_cast<std::size_t>(FLeng)] = ch;
    FI[static_cast<std::size_t>(FLeng)] = index;
    ++FLeng;
    FCacheValid = false;
}

// Converts the bytes with the code page and gives each resulting UTF-16 unit the source index of
// the byte where its character starts. An empty collection adds nothing.
void TokenObj::AddString(const TCharCollection& collection, int codePage) {
    const std::string_view bytes = collection.Chars();
    if (bytes.empty())
        return;
    const int* src = collection.Indices();
    const std::u16string units = MultibyteToWideString(codePage, bytes);
    const int n = static_cast<int>(units.size());
    Grow(FLeng + n);
    char16_t* c = FC.data() + FLeng;
    int* ind = FI.data() + FLeng;
    std::copy(units.begin(), units.end(), c);
    // Equal counts are taken to mean one unit per byte, so the indices copy straight across.
    if (units.size() == bytes.size()) {
        std::copy_n(src, n, ind);
    } else {
        // Walk the bytes character by character: each unit takes the index of the byte where its
        // character starts; both halves of a surrogate pair take the same one.
        std::size_t pos = 0;
        // Starts from the first byte's index. Once pos passes the end, any remaining units reuse
        // the last index read. Example: UTF-8 C3 A9 at indices 10 and 11 gives one unit with index
        // 10.
        int last = src[0];
        for (int i = 0; i < n; ++i) {
            if (pos < bytes.size())
                last = src[pos];
            ind[i] = last;
            const bool highSurrogate =
                units[static_cast<std::size_t>(i)] >= 0xD800 && units[static_cast<std::size_t>(i)] <= 0xDBFF;
            if (!highSurrogate && pos < bytes.size()) {
                const int len = CharByteLength(codePage, bytes, pos);
                // CharByteLength returns 0 at a zero byte, and that ends the walk over the bytes.
                pos = len == 0 ? bytes.size() : pos + static_cast<std::size_t>(len);
            }
        }
    }
    FLeng += n;
    FCacheValid = false;
}

// Appends the other token's units and indices. Its cache is not used, and ours is marked stale.
void TokenObj::Concat(const TokenObj& other) {
    Grow(FLeng + other.FLeng);
    std::copy_n(other.FC.data(), other.FLeng, FC.data() + FLeng);
    std::copy_n(other.FI.data(), other.FLeng, FI.data() + FLeng);
    FLeng += other.FLeng;
    FCacheValid = false;
}

// n is 1-based, and out-of-range values are ignored. A zero is pushed after the erase so FC and FI
// keep their length, which Grow compares against. A valid cache is edited in step rather than
// rebuilt.
void TokenObj::Remove(int n) {
    if (n < 1 || n > FLeng)
        return;
    FC.erase(FC.begin() + (n - 1));
    FI.erase(FI.begin() + (n - 1));
    FC.push_back(0);
    FI.push_back(0);
    --FLeng;
    if (FCacheValid)
        FCache.erase(static_cast<std::size_t>(n - 1), 1);
}

// 1-based, like Remove. An out-of-range n does nothing. A valid cache is patched at the same
// place.
void TokenObj::Replace(int n, char16_t ch) {
    if (n < 1 || n > FLeng)
        return;
    FC[static_cast<std::size_t>(n - 1)] = ch;
    if (FCacheValid)
        FCache[static_cast<std::size_t>(n - 1)] = ch;
}

// An empty cache is valid for a length of 0, so no rebuild is needed after this.
void TokenObj::Clear() {
    FLeng = 0;
    FCache.clear();
    FCacheValid = true;
}

// Rebuilds from the first FLeng units only when stale. The returned reference points at the cache,
// so after AddString, AddUnicodeChar or Concat it shows the old text until GetString is called
// again.
const std::u16string& TokenObj::GetString() {
    if (!FCacheValid) {
        FCache.assign(FC.data(), static_cast<std::size_t>(FLeng));
        FCacheValid = true;
    }
    return FCache;
}

// ---------------------------------------------------------------------------------------------
// Positions and names

int TChPosObj::GetYPosition() {
    // Maps CharPos to a document position with FindDocPos, then to coordinates with CursorToXY,
    // and keeps only y. It gives 0 with no root, a negative position or a failed conversion.
    if (!Root)
        return 0;
    const int pos = Root->FindDocPos(CharPos, false);
    int x = 0, y = 0;
    if (pos >= 0 && Root->CursorToXY(nullptr, pos, x, y))
        return y;
    return 0;
}

// Binary search under CompareTextIgnoreCase, which needs FItems sorted that way; Insert keeps that
// order. When the name is absent, index is the place where it would go.
bool TIDNameList::Find(const std::string& name, int& index) const {
    auto it = std::lower_bound(FItems.begin(), FItems.end(), name, [](const TEntry& e, const std::string& n) {
        return CompareTextIgnoreCase(e.Name, n) < 0;
    });
    index = static_cast<int>(it - FItems.begin());
    return it != FItems.end() && CompareTextIgnoreCase(it->Name, name) == 0;
}

int TIDNameList::IndexOf(const std::string& name) const {
    int i = 0;
    return Find(name, i) ? i : -1;
}

// Removes the object's entries so the list holds no pointer to a destroyed object.
TIDObject::~TIDObject() {
    if (FIDRegistry)
        FIDRegistry->RemoveObject(this);
}

// A name that is already present, compared without case, is replaced, not duplicated. The old
// object loses its back pointer only if it is not the new object and no other entry still names
// it.
void TIDNameList::Insert(const std::string& name, TIDObject* object, std::unique_ptr<TChPosObj> owned) {
    int i = 0;
    if (Find(name, i)) {
        // Frees a position object; others belong to the document and only leave the list.
        TIDObject* old =
            FItems[static_cast<std::size_t>(i)].Owned ? nullptr : FItems[static_cast<std::size_t>(i)].Object;
        FItems.erase(FItems.begin() + i);
        if (old && old != object &&
            std::none_of(FItems.begin(), FItems.end(), [old](const TEntry& e) { return e.Object == old; }))
            old->FIDRegistry = nullptr;
    }
    // Owned position objects get no back pointer, so their destructor, run when the entry is
    // erased, does not call back into the list.
    if (object && !owned)
        object->FIDRegistry = this;
    FItems.insert(FItems.begin() + i, TEntry{name, object, std::move(owned)});
}

// Removes every unowned entry for the object, because one object may be registered under several
// names.
void TIDNameList::RemoveObject(const TIDObject* object) {
    std::erase_if(FItems, [object](const TEntry& e) { return !e.Owned && e.Object == object; });
}

// Back pointers are cleared first, so objects that outlive the list do not call RemoveObject on it
// later. The owned position objects are freed with the entries.
void TIDNameList::Clear() {
    for (TEntry& e : FItems)
        if (!e.Owned && e.Object)
            e.Object->FIDRegistry = nullptr;
    FItems.clear();
}

void TIDNameList::AddObject(const std::string& name, TIDObject* object) {
    Insert(name, object, nullptr);
}

// The list owns the new position object; Insert also gets its raw pointer to store as the entry's
// Object.
void TIDNameList::AddChPosObject(const std::string& name, int pos) {
    auto obj = std::make_unique<TChPosObj>(FRoot, pos);
    TIDObject* raw = obj.get();
    Insert(name, raw, std::move(obj));
}

// ---------------------------------------------------------------------------------------------
// Image cache

TBitmapItem::TBitmapItem(std::unique_ptr<TGraphic> image, std::unique_ptr<TBitmap> mask, Transparency tr)
    : Transp(tr), MImage(std::move(image)), Mask(std::move(mask)) {}
TBitmapItem::~TBitmapItem() = default;

TStringBitmapList::TStringBitmapList() = default;
TStringBitmapList::~TStringBitmapList() = default;

// Case-insensitive binary search that returns the first entry with the name, or -1.
int TStringBitmapList::IndexOf(const std::string& name) const {
    auto it = std::lower_bound(FItems.begin(), FItems.end(), name, [](const TEntry& e, const std::string& n) {
        return CompareTextIgnoreCase(e.Name, n) < 0;
    });
    if (it != FItems.end() && CompareTextIgnoreCase(it->Name, name) == 0)
        return static_cast<int>(it - FItems.begin());
    return -1;
}

// upper_bound places a new entry after any existing equal names, so IndexOf still finds the oldest
// one. A new item starts with one use counted. The return value is the insertion index.
int TStringBitmapList::AddObject(const std::string& name, std::unique_ptr<TBitmapItem> item) {
    auto it = std::upper_bound(FItems.begin(), FItems.end(), name, [](const std::string& n, const TEntry& e) {
        return CompareTextIgnoreCase(n, e.Name) < 0;
    });
    if (item)
        ++item->UsageCount;
    it = FItems.insert(it, TEntry{name, std::move(item)});
    return static_cast<int>(it - FItems.begin());
}

// Unknown names and entries without an item are ignored. The same holds for DecUsage.
void TStringBitmapList::IncUsage(const std::string& name) {
    const int i = IndexOf(name);
    if (i >= 0 && Objects(i))
        ++Objects(i)->UsageCount;
}

void TStringBitmapList::DecUsage(const std::string& name) {
    const int i = IndexOf(name);
    if (i >= 0 && Objects(i))
        --Objects(i)->UsageCount;
}

// i must be a valid index with an item. Taking the image marks it as just used (AccessCount 0) and
// counts one more user.
TGraphic* TStringBitmapList::GetImage(int i) {
    TBitmapItem* item = Objects(i);
    item->AccessCount = 0;
    ++item->UsageCount;
    return item->MImage.get();
}

// Each call ages every item by one. An item goes once it is older than FMaxCache and has no users.
// Example: with FMaxCache 4, an unused item left alone for 5 calls reaches 5 and is erased. The
// loop runs backwards so erasing does not skip entries.
void TStringBitmapList::BumpAndCheck() {
    for (int i = Count() - 1; i >= 0; --i) {
        TBitmapItem* item = Objects(i);
        ++item->AccessCount;
        if (item->AccessCount > FMaxCache && item->UsageCount < 1)
            FItems.erase(FItems.begin() + i);
    }
}

// Prunes at once with the new limit before storing it, so a lower limit takes effect without
// waiting for BumpAndCheck.
void TStringBitmapList::SetCacheCount(int n) {
    for (int i = Count() - 1; i >= 0; --i) {
        TBitmapItem* item = Objects(i);
        if (item->AccessCount > n && item->UsageCount <= 0)
            FItems.erase(FItems.begin() + i);
    }
    FMaxCache = n;
}

// Drops every unused item, however recently it was accessed.
void TStringBitmapList::PurgeCache() {
    for (int i = Count() - 1; i >= 0; --i)
        if (Objects(i)->UsageCount < 1)
            FItems.erase(FItems.begin() + i);
}

void TStringBitmapList::Clear() {
    FItems.clear();
}

// ---------------------------------------------------------------------------------------------
// IndentManagerBasic

void IndentManagerBasic::Clear() {
    R.Clear();
    L.Clear();
    CurrentID = nullptr;
}

// Sets new edges but keeps the indent records.
void IndentManagerBasic::Reset(int lf, int rt) {
    LfEdge = lf;
    RtEdge = rt;
    CurrentID = nullptr;
}

// Takes the largest X among left records whose band YT <= y < YB covers y and that belong to no ID
// or to CurrentID. X is relative to LfEdge. Example: LfEdge 10 with covering records 50 and 80
// gives 90. With no covering record the sentinel stays and LfEdge itself is returned.
int IndentManagerBasic::LeftIndent(int y) const {
    int result = -99999;
    for (int i = 0; i < L.Count(); ++i) {
        const IndentRec* r = L[i];
        if (y >= r->YT && y < r->YB && (r->ID == nullptr || r->ID == CurrentID))
            result = std::max(result, r->X);
    }
    return result == -99999 ? LfEdge : result + LfEdge;
}

// Takes the smallest covering X and adds LfEdge to it. With no covering record, RtEdge is
// returned. Example: LfEdge 10 and records 400 and 350 give 360.
int IndentManagerBasic::RightSide(int y) const {
    int result = 99999;
    for (int i = 0; i < R.Count(); ++i) {
        const IndentRec* r = R[i];
        if (y >= r->YT && y < r->YB && (r->ID == nullptr || r->ID == CurrentID))
            result = std::min(result, r->X);
    }
    return result == 99999 ? RtEdge : result + LfEdge;
}

// xLeft is stored as given, so LeftIndent reads it relative to LfEdge. The bottom 9999999 leaves
// the band open downward. The returned value is what FreeLeftIndentRec takes.
int IndentManagerBasic::SetLeftIndent(int xLeft, int y) {
    return L.Add(std::make_unique<IndentRec>(IndentRec{xLeft, y, 9999999, CurrentID}));
}

int IndentManagerBasic::SetRightIndent(int xRight, int y) {
    return R.Add(std::make_unique<IndentRec>(IndentRec{xRight, y, 9999999, CurrentID}));
}

// Indices out of range are ignored. The same holds for FreeRightIndentRec.
void IndentManagerBasic::FreeLeftIndentRec(int i) {
    if (i >= 0 && i < L.Count())
        L.Delete(i);
}

void IndentManagerBasic::FreeRightIndentRec(int i) {
    if (i >= 0 && i < R.Count())
        R.Delete(i);
}

// Counts only records without an ID, which are the ones UpdateTable adds. With none, it returns 0.
int IndentManagerBasic::ImageBottom() const {
    int result = 0;
    for (int i = 0; i < L.Count(); ++i)
        if (!L[i]->ID)
            result = std::max(result, L[i]->YB);
    for (int i = 0; i < R.Count(); ++i)
        if (!R[i]->ID)
            result = std::max(result, R[i]->YB);
    return result;
}

// One past the lowest image bottom on each side. For example, a left image ending at YB 120 gives
// cl 121. A side with no image gives 0, since -1 + 1 = 0.
void IndentManagerBasic::GetClearY(int& cl, int& cr) const {
    cl = -1;
    cr = -1;
    for (int i = 0; i < L.Count(); ++i)
        if (!L[i]->ID)
            cl = std::max(cl, L[i]->YB);
    for (int i = 0; i < R.Count(); ++i)
        if (!R[i]->ID)
            cr = std::max(cr, R[i]->YB);
    ++cl;
    ++cr;
}

// On each side, finds the nearest image bottom below y. A side with none reports y itself and
// defers to the other side. Example: y 50, left bottoms 80 and 120, right bottom 100 gives 80.
// With no images at all it returns y.
int IndentManagerBasic::GetNextWiderY(int y) const {
    auto next = [y](const TFreeList<IndentRec>& list) {
        int result = 9999999;
        bool found = false;
        for (int i = 0; i < list.Count(); ++i) {
            const IndentRec* r = list[i];
            if (!r->ID && r->YB > y && r->YB < result) {
                result = r->YB;
                found = true;
            }
        }
        return found ? result : y;
    };
    const int cl = next(L);
    const int cr = next(R);
    if (cl == y)
        return cr;
    if (cr == y)
        return cl;
    return std::min(cl, cr);
}

void IndentManagerBasic::UpdateTable(int y, int iw, int ih, JustifyType justify) {
    // Only Left and Right justification add a record. For Left, X = iw - LfEdge makes LeftIndent
    // return iw within [y, y+ih). For Right, RightSide drops by iw: with RtEdge 600 and no
    // records, it becomes 500 there.
    if (justify == JustifyType::Left)
        L.Add(std::make_unique<IndentRec>(IndentRec{iw - LfEdge, y, y + ih, nullptr}));
    else if (justify == JustifyType::Right)
        // Records hold X relative to the left edge, as RightSide reads them.
        R.Add(std::make_unique<IndentRec>(IndentRec{RightSide(y) - iw - LfEdge, y, y + ih, nullptr}));
}

// ---------------------------------------------------------------------------------------------
// Measuring and drawing

int GetXExtent(TCanvas& canvas, const char16_t* p, int n) {
    // Zero or negative counts give 0. Otherwise the first n units are measured with the canvas
    // font.
    if (n <= 0)
        return 0;
    return canvas.TextWidth(QString::fromUtf16(p, n));
}

// Both results are 0 when the width or max is not positive.
int FitText(TCanvas& canvas, const char16_t* s, int max, int width, int& extent) {
    extent = 0;
    if (width <= 0 || max <= 0)
        return 0;
    // The widths of growing prefixes rise with the count, so the largest count whose prefix fits
    // is found by halving.
    return LargestFittingCount(1, max, width, extent, [&](int n) { return GetXExtent(canvas, s, n); });
}

// Splits on single spaces and draws each line when the next word would overflow x2 - x1. A word
// wider than the box alone still gets its own line. Lines stop once the next one would pass y2,
// and the remaining text is dropped. The brush is cleared so nothing paints behind the text, and
// the old style and alignment are restored at the end.
void WrapText(TCanvas& canvas, int x1, int y1, int x2, int y2, const std::u16string& s) {
    const TBrushStyle savedStyle = canvas.Brush.Style();
    const unsigned savedAlign = canvas.SetTextAlign(TA_LEFT | TA_TOP);
    canvas.Brush.SetStyle(bsClear);
    const int lineHeight = canvas.TextHeight(QStringLiteral("A"));
    const TRect rect{x1, y1, x2, y2};
    std::u16string rest = s;
    std::u16string line;
    int y = y1;
    while (!rest.empty() && y2 >= y + lineHeight) {
        // Removes the space left in front of rest by the last split, together with any units below
        // 33.
        rest = WideTrim(rest);
        if (rest.empty())
            break;
        const std::size_t space = rest.find(u' ');
        std::u16string word = space == std::u16string::npos ? rest : rest.substr(0, space);
        rest = space == std::u16string::npos ? std::u16string() : rest.substr(space);
        const std::u16string candidate = line + word;
        if (canvas.TextWidth(QString::fromStdU16String(candidate)) > x2 - x1) {
            if (!line.empty()) {
                canvas.TextRect(rect, x1, y, QString::fromStdU16String(line));
                y += lineHeight;
            }
            line = word + u" ";
        } else {
            line = candidate + u" ";
        }
    }
    // Draws the last partial line when it still fits vertically.
    if (!line.empty() && y2 >= y + lineHeight)
        canvas.TextRect(rect, x1, y, QString::fromStdU16String(line));
    canvas.Brush.SetStyle(savedStyle);
    canvas.SetTextAlign(savedAlign);
}

// ---------------------------------------------------------------------------------------------
// File names

namespace {

// Gives -1 for anything that is not a hex digit, which stops the decoding in HTMLToDos.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = UpCaseAscii(c);
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Removes "." and ".." segments of the part after the root so that it stays below the root.
std::string ClampedRelative(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Using <= lets the segment after the last slash be handled, even when it is empty. Example:
    // "/a/../../b/./c/" gives "/b/c/": ".." with nothing left to pop is ignored, and the trailing
    // slash is kept. An empty result becomes "/".
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string seg = path.substr(start, slash - start);
        if (seg == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    if (!path.empty() && path.back() == '/')
        out += "/";
    return out.empty() ? "/" : out;
}

} // namespace

std::string HTMLToDos(const std::string& fileName) {
    std::string s = fileName;
    // Percent escapes; the search starts from the beginning each time.
    for (;;) {
        const std::size_t p = s.find('%');
        // Decoding stops at the first '%' that sits at position 0, lacks two following characters
        // or is followed by non-hex digits. Escapes after it stay as they are.
        if (p == std::string::npos || p == 0 || p + 2 >= s.size())
            break;
        const int h1 = HexValue(s[p + 1]);
        const int h2 = HexValue(s[p + 2]);
        if (h1 < 0 || h2 < 0)
            break;
        s[p] = char(h1 * 16 + h2);
        s.erase(p + 1, 2);
    }
    if (s.find('/') != std::string::npos) {
        const std::string lower = LowerAscii(s);
        std::size_t p = lower.find("file:///");
        if (p != std::string::npos) {
            s.erase(p, 7); // keep the slash that begins the absolute path
        } else if ((p = lower.find("file://")) != std::string::npos) {
            s.erase(p, 7);
        }
    }
    return s;
}

// A path with a single leading slash, not "//", is taken as relative to root. Example: root
// "C:/site/" and "/a/../b.htm" give "C:/site/b.htm". Other paths come back decoded and trimmed.
std::string HTMLServerToDos(const std::string& fileName, const std::string& root) {
    std::string result = TrimAscii(HTMLToDos(fileName));
    if (!result.empty() && !root.empty() && result[0] == '/' && (result.size() < 2 || result[1] != '/')) {
        std::string r = root;
        // Trailing slashes of the root are dropped, but a root of "/" stays, because
        // ClampedRelative supplies the joining slash.
        while (r.size() > 1 && r.back() == '/')
            r.pop_back();
        result = r + ClampedRelative(result);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// UTF-16 helpers

std::u16string WideTrim(const std::u16string& s) {
    // Every unit below 33, space and control characters, is trimmed from both ends.
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] < 33)
        ++b;
    while (e > b && s[e - 1] < 33)
        --e;
    return s.substr(b, e - b);
}

// 1-based position, or 0 when not found. An empty sub is found at position 1.
int WidePos(const std::u16string& sub, const std::u16string& s) {
    const std::size_t p = s.find(sub);
    return p == std::u16string::npos ? 0 : static_cast<int>(p) + 1;
}

// Qt's full Unicode case mapping, so the result can be longer than the input. The same holds for
// WideLowerCase1.
std::u16string WideUpperCase1(const std::u16string& s) {
    return QString::fromStdU16String(s).toUpper().toStdU16String();
}

std::u16string WideLowerCase1(const std::u16string& s) {
    return QString::fromStdU16String(s).toLower().toStdU16String();
}

// Compares the two strings after upper-casing both with WideUpperCase1.
bool WideSameText1(const std::u16string& a, const std::u16string& b) {
    return WideUpperCase1(a) == WideUpperCase1(b);
}

bool WideSameStr1(const std::u16string& a, const std::u16string& b) {
    return a == b;
}

// ---------------------------------------------------------------------------------------------
// Drawing helpers

bool MonochromeDevice(TCanvas& canvas) {
    // True only for one bit per pixel on one plane.
    return canvas.GetDeviceCaps(BITSPIXEL) == 1 && canvas.GetDeviceCaps(PLANES) == 1;
}

// The caller's brush color and style are restored after the fill.
void FillRectWhite(TCanvas& canvas, int x1, int y1, int x2, int y2) {
    const TColor color = canvas.Brush.Color();
    const TBrushStyle style = canvas.Brush.Style();
    canvas.Brush.SetColor(clWhite);
    canvas.Brush.SetStyle(bsSolid);
    canvas.FillRect(TRect{x1, y1, x2, y2});
    canvas.Brush.SetColor(color);
    canvas.Brush.SetStyle(style);
}

void FormControlRect(TCanvas& canvas, int x1, int y1, int x2, int y2, bool raised, bool printMonoBlack,
                     bool disabled) {
    // The black one-pixel frame is used only when printMonoBlack is asked for and the device
    // really is monochrome.
    const bool mono = printMonoBlack && MonochromeDevice(canvas);
    // Moves the right and bottom edges in by one, so the fill and frame stay inside the given
    // bounds.
    --x2;
    --y2;
    const TColor brushColor = canvas.Brush.Color();
    const TBrushStyle brushStyle = canvas.Brush.Style();
    canvas.Brush.SetStyle(bsSolid);
    // Disabled controls get the button-face fill, except on the monochrome path, which always
    // fills white.
    canvas.Brush.SetColor(disabled && !mono ? clBtnFace : clWhite);
    canvas.FillRect(TRect{x1, y1, x2, y2});
    canvas.Brush.SetColor(brushColor);
    canvas.Brush.SetStyle(brushStyle);

    const TPenStyle penStyle = canvas.Pen.Style();
    const int penWidth = canvas.Pen.Width();
    canvas.Pen.SetStyle(psInsideFrame);
    if (mono) {
        canvas.Pen.SetWidth(1);
        canvas.Pen.SetColor(clBlack);
    } else {
        canvas.Pen.SetWidth(2);
        canvas.Pen.SetColor(raised ? clSilver : clBtnShadow);
    }
    // Left and top edges come first in one color, then the right and bottom edges in the other:
    // silver then shadow when raised, and the reverse when sunken.
    canvas.MoveTo(x1, y2);
    canvas.LineTo(x1, y1);
    canvas.LineTo(x2, y1);
    if (!mono)
        canvas.Pen.SetColor(raised ? clBtnShadow : clSilver);
    canvas.LineTo(x2, y2);
    canvas.LineTo(x1, y2);
    canvas.Pen.SetStyle(penStyle);
    canvas.Pen.SetWidth(penWidth);
}

// ---------------------------------------------------------------------------------------------
// Palettes

namespace {

// The palette-related state shared by ColorBits, ThePalette, SetThePalette, FreeThePalette and
// CopyPalette.
struct TPaletteState {
    bool Initialized = false;
    int Bits = 24;
    std::unique_ptr<TLogPalette> Palette;
};

// Filled in once, on the first call. The screen depth is read only when a QGuiApplication with a
// primary screen exists, and is 24 otherwise. Depths fall into 4, 8 or 24, so for example 16
// counts as 24. Only the 8-bit case gets a palette, built over an all-black system palette.
TPaletteState& PaletteState() {
    static TPaletteState state;
    if (!state.Initialized) {
        state.Initialized = true;
        int depth = 24;
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen())
            depth = QGuiApplication::primaryScreen()->depth();
        state.Bits = depth <= 4 ? 4 : depth <= 8 ? 8 : 24;
        if (state.Bits == 8)
            state.Palette = MakeThePalette(std::vector<QRgb>(256, qRgb(0, 0, 0)));
    }
    return state;
}

} // namespace

int ColorBits() {
    return PaletteState().Bits;
}

const TLogPalette* ThePalette() {
    return PaletteState().Palette.get();
}

// Keeps the first 10 system entries. Entries 10 to 224 hold a 6x6x6 color cube without white, and
// entries 225 to 245 hold 21 grays. Entries 246 to 255 keep the system colors, or black when fewer
// were given. A longer input is cut to 256.
std::unique_ptr<TLogPalette> MakeThePalette(const std::vector<QRgb>& systemPalette) {
    auto pal = std::make_unique<TLogPalette>();
    pal->Entries = systemPalette;
    pal->Entries.resize(256, qRgb(0, 0, 0));
    static const int levels[6] = {55, 115, 165, 205, 235, 255};
    std::size_t k = 10;
    for (int b = 0; b < 6; ++b)
        for (int g = 0; g < 6; ++g)
            for (int r = 0; r < 6; ++r) {
                if (r == 5 && g == 5 && b == 5)
                    continue; // white stays where the system keeps it
                pal->Entries[k++] = qRgb(levels[r], levels[g], levels[b]);
            }
    for (int i = 1; i <= 24; ++i) {
        // Skipped because these grays (165, 205 and 235) are already in the cube as equal r, g and
        // b.
        if (i == 7 || i == 15 || i == 21)
            continue;
        const int v = 5 * i + 130;
        pal->Entries[k++] = qRgb(v, v, v);
    }
    // Replaces the last gray written (5*24+130 = 250) with near-white.
    pal->Entries[245] = qRgb(255, 255, 254);
    return pal;
}

void SetGlobalPalette(const TLogPalette* /*value*/) {}

// Accepted only at 8 bits or fewer and only when not null. Otherwise the palette passed in is
// destroyed on return.
void SetThePalette(std::unique_ptr<TLogPalette> value) {
    TPaletteState& state = PaletteState();
    if (state.Bits <= 8 && value)
        state.Palette = std::move(value);
}

void FreeThePalette() {
    PaletteState().Palette.reset();
}

// Gives null above 8 bits, or for a null or empty source. At most 256 entries are copied.
std::unique_ptr<TLogPalette> CopyPalette(const TLogPalette* source) {
    if (ColorBits() > 8 || !source || source->Entries.empty())
        return nullptr;
    auto copy = std::make_unique<TLogPalette>();
    copy->Entries.assign(source->Entries.begin(),
                         source->Entries.begin() +
                             static_cast<std::ptrdiff_t>(std::min<std::size_t>(256, source->Entries.size())));
    return copy;
}

// ---------------------------------------------------------------------------------------------
// ThtMetaFile

ThtMetaFile::ThtMetaFile() = default;
ThtMetaFile::~ThtMetaFile() = default;

// Built once: a later call returns at once, and either getter builds both the bitmap and the mask.
// Sizes are at least 1 so an empty picture still gives valid bitmaps. The image is drawn over
// black.
void ThtMetaFile::Construct() {
    if (FBitmap)
        return;
    const int w = std::max(1, Width());
    const int h = std::max(1, Height());
    FBitmap = std::make_unique<TBitmap>();
    FBitmap->SetSize(w, h);
    TCanvas& c = FBitmap->Canvas();
    c.Brush.SetColor(clBlack);
    c.Brush.SetStyle(bsSolid);
    c.FillRect(TRect{0, 0, w, h});
    c.StretchDraw(TRect{0, 0, w, h}, *this);

    FMask = std::make_unique<TBitmap>();
    FMask->SetSize(w, h);
    TCanvas& m = FMask->Canvas();
    m.StretchDraw(TRect{0, 0, w, h}, *this);
    // Drawn again in the destination-invert mode: what the picture covers turns dark.
    m.CopyMode = cmDstInvert;
    m.CopyRect(TRect{0, 0, w, h}, m, TRect{0, 0, w, h});
    m.CopyMode = cmSrcCopy;
    FMask->SetMonochrome(true);
}

TBitmap* ThtMetaFile::GetBitmap() {
    Construct();
    return FBitmap.get();
}

TBitmap* ThtMetaFile::GetMask() {
    Construct();
    return FMask.get();
}

// ---------------------------------------------------------------------------------------------
// Selection collectors

void SelTextCount::AddText(const char16_t* p, int size) {
    // Units with the values 2 and 4 are not counted.
    for (int i = 0; i < size; ++i)
        if (p[i] != 2 && p[i] != 4)
            ++Leng;
}

// Counts a CR LF pair after the text, two units.
void SelTextCount::AddTextCR(const char16_t* p, int size) {
    AddText(p, size);
    static const char16_t crlf[2] = {u'\r', u'\n'};
    AddText(crlf, 2);
}

int SelTextCount::Terminate() {
    return Leng;
}

SelTextBuf::SelTextBuf(char16_t* buffer, int bufferLeng) : Buffer(buffer), BufferLeng(bufferLeng) {}

void SelTextBuf::AddText(const char16_t* p, int size) {
    // Stops one short of the buffer so Terminate has room for the zero. The rest of the text is
    // dropped. Units 2, 4 and 8 are skipped.
    for (int i = 0; i < size && Leng < BufferLeng - 1; ++i)
        if (p[i] != 2 && p[i] != 4 && p[i] != 8)
            Buffer[Leng++] = p[i];
}

// Writes the terminating zero unless the buffer is empty. Returns the copied length plus one for
// the terminator.
int SelTextBuf::Terminate() {
    if (BufferLeng > 0)
        Buffer[std::min(Leng, BufferLeng - 1)] = 0;
    return Leng + 1;
}

// A negative length becomes 0. The store has one unit more than BufferLeng, and Buffer points into
// it, so the collector never writes outside memory it owns.
ClipBuffer::ClipBuffer(int leng) : SelTextBuf(nullptr, std::max(0, leng)) {
    FStore.assign(static_cast<std::size_t>(BufferLeng) + 1, 0);
    Buffer = FStore.data();
}

int ClipBuffer::Terminate() {
    const int result = SelTextBuf::Terminate();
    FText.assign(Buffer, static_cast<std::size_t>(Leng));
    // The clipboard is set only when a GUI application is running, but FText is filled in any
    // case.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(QString::fromStdU16String(FText));
    return result;
}

// ---------------------------------------------------------------------------------------------
// Memory blocks

std::unique_ptr<AllocRec> Allocate(int size) {
    // Negative sizes give null. A size of 0 still gets one zeroed byte, so Ptr is not null. ASize
    // keeps the size asked for. A failed allocation throws std::bad_alloc.
    if (size < 0)
        return nullptr;
    auto ar = std::make_unique<AllocRec>();
    ar->Ptr = std::calloc(static_cast<std::size_t>(std::max(size, 1)), 1);
    if (!ar->Ptr)
        throw std::bad_alloc();
    ar->ASize = size;
    ar->Global = size >= 65280;
    return ar;
}

// Frees the block. The record itself goes when ar leaves scope.
void DeAllocate(std::unique_ptr<AllocRec> ar) {
    if (ar)
        std::free(ar->Ptr);
}

// ---------------------------------------------------------------------------------------------
// Zero-terminated UTF-16 helpers

int StrLenW(const char16_t* p) {
    // A null pointer counts as an empty string.
    if (!p)
        return 0;
    int n = 0;
    while (p[n])
        ++n;
    return n;
}

// Returns the first match, by a direct scan. A null string, a null or empty substring, or a
// substring longer than the string gives null.
const char16_t* StrPosW(const char16_t* str, const char16_t* subStr) {
    if (!str || !subStr || !*subStr)
        return nullptr;
    const int n = StrLenW(str), m = StrLenW(subStr);
    if (m > n)
        return nullptr;
    for (int i = 0; i + m <= n; ++i)
        if (std::char_traits<char16_t>::compare(str + i, subStr, static_cast<std::size_t>(m)) == 0)
            return str + i;
    return nullptr;
}

const char16_t* StrScanW(const char16_t* str, char16_t chr) {
    if (!str)
        return nullptr;
    for (const char16_t* p = str;; ++p) {
        // The match test comes before the end test, so a chr of 0 returns the terminator's
        // address.
        if (*p == chr)
            return p;
        if (!*p)
            return nullptr;
    }
}

// Returns the last occurrence before the terminator, or the terminator itself when chr is 0, or
// null when the character is not found.
const char16_t* StrRScanW(const char16_t* str, char16_t chr) {
    if (!str)
        return nullptr;
    const char16_t* found = nullptr;
    for (const char16_t* p = str;; ++p) {
        if (*p == chr)
            found = p;
        if (!*p)
            return found;
    }
}

} // namespace kx
