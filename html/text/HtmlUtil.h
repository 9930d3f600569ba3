// The shared types of the HTML engine: the owning list, the text token that carries UTF-16 units
// with the source positions they came from and the byte collector that feeds it, link targets, the
// list that maps anchor names and element ids to positions, the image cache, the float indent
// manager's base, text measuring for form controls, file-name conversion and UTF-16 helpers.
#pragma once

#include "html/text/HtmlSymbols.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Metafile.h"

#include <QRgb>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

class TCanvas;
class TGraphic;
class TBitmap;
class TStringList;

// A list that owns its items: clearing or destroying it frees them.
template <class T> class TFreeList {
public:
    TFreeList() = default;
    TFreeList(const TFreeList&) = delete;
    TFreeList& operator=(const TFreeList&) = delete;
    virtual ~TFreeList() = default;

    int Count() const { return static_cast<int>(FItems.size()); }
    T* operator[](int i) const { return FItems[static_cast<std::size_t>(i)].get(); }
    T* Items(int i) const { return (*this)[i]; }
    T* Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }
    int Add(std::unique_ptr<T> item) {
        FItems.push_back(std::move(item));
        return Count() - 1;
    }
    void Insert(int i, std::unique_ptr<T> item) { FItems.insert(FItems.begin() + i, std::move(item)); }
    void Delete(int i) { FItems.erase(FItems.begin() + i); }
    // Removes item i without freeing it.
    std::unique_ptr<T> Extract(int i) {
        std::unique_ptr<T> item = std::move(FItems[static_cast<std::size_t>(i)]);
        FItems.erase(FItems.begin() + i);
        return item;
    }
    int IndexOf(const T* item) const {
        for (std::size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].get() == item)
                return static_cast<int>(i);
        return -1;
    }
    virtual void Clear() { FItems.clear(); }

protected:
    std::vector<std::unique_ptr<T>> FItems;
};

// The target of a link.
class TUrlTarget {
public:
    std::string Url;
    std::string Target;
    int LinkId = 0;
    int TabIndex = 0;
    // Sets both texts and gives the link a new identity.
    void Assign(const std::string& anUrl, const std::string& aTarget);
    void Copy(const TUrlTarget& ut);
    void Clear();
};

// Bytes gathered with the source positions they came from.
class TCharCollection {
public:
    TCharCollection();
    void Add(char c, int index);
    void Concat(const TCharCollection& other);
    int GetSize() const { return FSize; }
    std::string GetAsString() const { return FChars.substr(0, static_cast<std::size_t>(FSize)); }
    std::string_view Chars() const {
        return std::string_view(FChars.data(), static_cast<std::size_t>(FSize));
    }
    const int* Indices() const { return FIndices.data(); }
    void Clear();

private:
    std::string FChars;
    std::vector<int> FIndices;
    int FSize = 0;
};

// A run of text as UTF-16 units, each with the source index it came from.
class TokenObj {
public:
    TokenObj();
    void AddUnicodeChar(char16_t ch, int index);
    // Converts the collected bytes in a code page and appends the units with the source index of
    // the byte where each character starts.
    void AddString(const TCharCollection& collection, int codePage);
    void Concat(const TokenObj& other);
    // Deletes unit n (1-based).
    void Remove(int n);
    // Replaces unit n (1-based).
    void Replace(int n, char16_t ch);
    void Clear();
    int Count() const { return FLeng; }
    const std::u16string& GetString();
    const char16_t* Units() const { return FC.data(); }
    const int* Indices() const { return FI.data(); }
    char16_t Unit(int i) const { return FC[static_cast<std::size_t>(i)]; } // 0-based
    int Index(int i) const { return FI[static_cast<std::size_t>(i)]; }     // 0-based

private:
    void Grow(int needed);
    std::vector<char16_t> FC;
    std::vector<int> FI;
    int FLeng = 0;
    std::u16string FCache;
    bool FCacheValid = true;
};

// Anything an ID or anchor name can point to.
class TIDNameList;

// Anything an ID or anchor name can point to. An object that a name list refers to leaves that list
// when it is destroyed, so that the list never points to a freed object.
class TIDObject {
public:
    TIDObject() = default;
    TIDObject(const TIDObject&) {}
    TIDObject& operator=(const TIDObject&) { return *this; }
    virtual ~TIDObject();
    virtual int GetYPosition() = 0;

private:
    friend class TIDNameList;
    TIDNameList* FIDRegistry = nullptr;
};

// What a position in the text needs of the document root: the document position of a source index
// and its coordinates.
class TChPosRoot {
public:
    virtual ~TChPosRoot() = default;
    virtual int FindDocPos(int sourcePos, bool prev) = 0;
    virtual bool CursorToXY(TCanvas* canvas, int cursor, int& x, int& y) = 0;
};

// A position in the text.
class TChPosObj : public TIDObject {
public:
    TChPosObj(TChPosRoot* root, int charPos) : Root(root), CharPos(charPos) {}
    int GetYPosition() override;
    TChPosRoot* Root;
    int CharPos;
};

// Names (anchor names, element ids) to the objects they point to, sorted without regard to case.
// The last definition of a name wins. Position objects belong to the list, others to the document.
class TIDNameList {
public:
    explicit TIDNameList(TChPosRoot* root = nullptr) : FRoot(root) {}
    TIDNameList(const TIDNameList&) = delete;
    TIDNameList& operator=(const TIDNameList&) = delete;
    ~TIDNameList() { Clear(); }

    void AddObject(const std::string& name, TIDObject* object);
    void AddChPosObject(const std::string& name, int pos);
    bool Find(const std::string& name, int& index) const;
    int IndexOf(const std::string& name) const;
    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string& Names(int i) const { return FItems[static_cast<std::size_t>(i)].Name; }
    TIDObject* Objects(int i) const { return FItems[static_cast<std::size_t>(i)].Object; }
    // Takes every name that points to the object out of the list.
    void RemoveObject(const TIDObject* object);
    void Clear();

private:
    struct TEntry {
        std::string Name;
        TIDObject* Object;
        std::unique_ptr<TChPosObj> Owned;
    };
    void Insert(const std::string& name, TIDObject* object, std::unique_ptr<TChPosObj> owned);
    TChPosRoot* FRoot;
    std::vector<TEntry> FItems;
};

enum Transparency { NotTransp, LLCorner, TGif, TPng };

// An image of the cache with its mask; both are owned.
class TBitmapItem {
public:
    TBitmapItem(std::unique_ptr<TGraphic> image, std::unique_ptr<TBitmap> mask, Transparency tr);
    ~TBitmapItem();
    int AccessCount = 0; // loads since last use
    int UsageCount = 0;  // documents using it
    Transparency Transp;
    std::unique_ptr<TGraphic> MImage;
    std::unique_ptr<TBitmap> Mask;
};

// The image cache: names (sorted without regard to case) to cached images.
class TStringBitmapList {
public:
    TStringBitmapList();
    ~TStringBitmapList();
    TStringBitmapList(const TStringBitmapList&) = delete;
    TStringBitmapList& operator=(const TStringBitmapList&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string& Strings(int i) const { return FItems[static_cast<std::size_t>(i)].Name; }
    TBitmapItem* Objects(int i) const { return FItems[static_cast<std::size_t>(i)].Item.get(); }
    int IndexOf(const std::string& name) const;
    int AddObject(const std::string& name, std::unique_ptr<TBitmapItem> item);
    void IncUsage(const std::string& name);
    void DecUsage(const std::string& name);
    // Item i's image; it becomes young and gains a user.
    TGraphic* GetImage(int i);
    // Ages every item and drops old ones nobody uses; once per document load.
    void BumpAndCheck();
    void SetCacheCount(int n);
    int CacheCount() const { return FMaxCache; }
    void PurgeCache();
    void Clear();

private:
    struct TEntry {
        std::string Name;
        std::unique_ptr<TBitmapItem> Item;
    };
    std::vector<TEntry> FItems;
    int FMaxCache = 4;
};

// One float indent: X applies from YT to YB (exclusive); an owner of nullptr marks a float.
struct IndentRec {
    int X = 0;
    int YT = 0;
    int YB = 0;
    const void* ID = nullptr;
};

// How a line, a rule or a table is placed across its width.
enum class JustifyType { NoJustify, Left, Centered, Right, FullJustify };

// The left and right indents that floats cut into the text area.
class IndentManagerBasic {
public:
    IndentManagerBasic() = default;
    virtual ~IndentManagerBasic() = default;
    TFreeList<IndentRec> R; // right side
    TFreeList<IndentRec> L; // left side
    const void* CurrentID = nullptr;
    int LfEdge = 0;
    int RtEdge = 0;

    void Clear();
    void Reset(int lf, int rt);
    int LeftIndent(int y) const;
    int RightSide(int y) const;
    int SetLeftIndent(int xLeft, int y);
    int SetRightIndent(int xRight, int y);
    void FreeLeftIndentRec(int i);
    void FreeRightIndentRec(int i);
    int ImageBottom() const;
    void GetClearY(int& cl, int& cr) const;
    int GetNextWiderY(int y) const;
    void UpdateTable(int y, int iw, int ih, JustifyType justify);
};

// Width of the first n units of p on the canvas.
int GetXExtent(TCanvas& canvas, const char16_t* p, int n);
// How many of the first `max` units of s fit into `width` pixels; extent gets their width.
int FitText(TCanvas& canvas, const char16_t* s, int max, int width, int& extent);
// The largest count in lo - 1 .. hi whose width (widthOf(count), growing with the count) is at most
// width; lo - 1 is taken to fit. extent gets the width of the count found (unchanged for lo - 1).
template <class F> int LargestFittingCount(int lo, int hi, int width, int& extent, F widthOf) {
    int best = lo - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int w = widthOf(mid);
        if (w <= width) {
            best = mid;
            extent = w;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return best;
}
// Draws s word by word inside the rectangle, line by line while a line fits.
void WrapText(TCanvas& canvas, int x1, int y1, int x2, int y2, const std::u16string& s);

// A file name of a page as a local path: percent escapes decoded and a "file://" prefix removed.
std::string HTMLToDos(const std::string& fileName);
// As HTMLToDos; a name that then begins with "/" is placed under the server root when one is set,
// and cannot climb above it with "..".
std::string HTMLServerToDos(const std::string& fileName, const std::string& root);

// UTF-16 helpers.
std::u16string WideTrim(const std::u16string& s);
int WidePos(const std::u16string& sub, const std::u16string& s); // 1-based, 0 when absent
std::u16string WideUpperCase1(const std::u16string& s);
std::u16string WideLowerCase1(const std::u16string& s);
bool WideSameText1(const std::u16string& a, const std::u16string& b);
bool WideSameStr1(const std::u16string& a, const std::u16string& b);
inline int IntMin(int a, int b) {
    return a < b ? a : b;
}
inline int IntMax(int a, int b) {
    return a > b ? a : b;
}

// ---------------------------------------------------------------------------------------------
// Drawing helpers of form controls, rules and table borders

// A device of one bit per pixel in one plane.
bool MonochromeDevice(TCanvas& canvas);
// Fills the rectangle white; the brush is restored.
void FillRectWhite(TCanvas& canvas, int x1, int y1, int x2, int y2);
// The frame of a form control: filled white (button face when disabled), edges two pixels wide in
// silver and the button-shadow colour, or one pixel black on a monochrome printer.
void FormControlRect(TCanvas& canvas, int x1, int y1, int x2, int y2, bool raised, bool printMonoBlack,
                     bool disabled);
// ---------------------------------------------------------------------------------------------
// Palettes

// A logical palette made by the engine (at most 256 entries).
struct TLogPalette {
    std::vector<QRgb> Entries;
};
// The colour depth class of the screen: 4, 8 or 24.
int ColorBits();
// The engine's fixed palette on screens of 8 bits or fewer per pixel; nullptr otherwise.
const TLogPalette* ThePalette();
// Builds the fixed palette from the system palette: a 6 x 6 x 6 colour cube and greys from index 10.
std::unique_ptr<TLogPalette> MakeThePalette(const std::vector<QRgb>& systemPalette);
// Drops the engine's palette (made again on the next use on screens of 8 bits or fewer).
void FreeThePalette();
// Kept for callers that hand a palette over; the engine's palette is fixed.
void SetGlobalPalette(const TLogPalette* value);
// Replaces the engine's palette (screens of 8 bits or fewer per pixel; ignored on others).
void SetThePalette(std::unique_ptr<TLogPalette> value);
// A copy of the palette when the screen needs palettes (8 bits or fewer); nullptr otherwise or for
// an empty palette.
std::unique_ptr<TLogPalette> CopyPalette(const TLogPalette* source);
// A metafile that also gives itself as a bitmap on black and as a transparency mask, both made on
// first demand.
class ThtMetaFile : public TMetafile {
public:
    ThtMetaFile();
    ~ThtMetaFile() override;
    const char* ClassName() const override { return "ThtMetaFile"; }
    TBitmap* GetBitmap();
    TBitmap* GetMask();

private:
    void Construct();
    std::unique_ptr<TBitmap> FBitmap;
    std::unique_ptr<TBitmap> FMask;
};

// ---------------------------------------------------------------------------------------------
// Selection text collectors: the selection walk hands them text; marker units (2 form control,
// 4 image, 8 line break) are not text.

class SelTextCount {
public:
    virtual ~SelTextCount() = default;
    virtual void AddText(const char16_t* p, int size);
    void AddTextCR(const char16_t* p, int size);
    virtual int Terminate();

protected:
    int Leng = 0;
};

// Copies the text into the caller's buffer of bufferLeng units (the last one for the terminator).
class SelTextBuf : public SelTextCount {
public:
    SelTextBuf(char16_t* buffer, int bufferLeng);
    void AddText(const char16_t* p, int size) override;
    int Terminate() override;

protected:
    char16_t* Buffer;
    int BufferLeng;
};

// Collects the text in a buffer of its own and puts it on the clipboard as Unicode text.
class ClipBuffer : public SelTextBuf {
public:
    explicit ClipBuffer(int leng);
    int Terminate() override;
    const std::u16string& Text() const { return FText; }

private:
    std::vector<char16_t> FStore;
    std::u16string FText;
};

// ---------------------------------------------------------------------------------------------
// Large memory blocks

struct AllocRec {
    void* Ptr = nullptr;
    int ASize = 0;
    bool Global = false; // 65280 bytes and more
};
// A block of size bytes (zeroed); nullptr for a negative size.
std::unique_ptr<AllocRec> Allocate(int size);
void DeAllocate(std::unique_ptr<AllocRec> ar);

// ---------------------------------------------------------------------------------------------
// Zero-terminated UTF-16 helpers

int StrLenW(const char16_t* p);
const char16_t* StrPosW(const char16_t* str, const char16_t* subStr);
const char16_t* StrScanW(const char16_t* str, char16_t chr);
const char16_t* StrRScanW(const char16_t* str, char16_t chr);
using TByteSet = std::bitset<256>;
inline bool InSet(char16_t w, const TByteSet& s) {
    return w < 256 && s.test(w);
}

// ASCII case helpers of the parser: only a..z and A..Z are letters.
inline char UpCaseAscii(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
inline char LowCaseAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
std::string UpperAscii(std::string_view s);
std::string LowerAscii(std::string_view s);
std::string TrimAscii(std::string_view s);         // removes bytes up to the space at both ends
std::string_view TrimmedAscii(std::string_view s); // the same, without a copy

} // namespace kx
