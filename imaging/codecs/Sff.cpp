#include "imaging/codecs/Sff.h"

#include "imaging/ImageDataCheck.h"
#include "imaging/codecs/MhTools_p.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Files.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kx {

namespace {

const char* const InvalidFile = "SFF-File ist ungültig";
const char* const EmptyGraphic = "Die SFF-Graphic ist leer";
const char* const IllegalLineCoding = "illegal line coding";
const char* const BitStreamEnd = "Vorzeitiges BitStreamEnde";

// The reader's text for data that ends too early, and what ended.
ESFF BitStreamEnded(const std::string& what) {
    return ESFF(std::string(BitStreamEnd) + " (" + what + ")");
}

// Reads a stream through a window of bytes, recording the bytes consumed while asked to. With
// a byte budget (a page of known size) the end of the budget ends the page; otherwise the end
// of the stream in the middle of a page is a damaged file.
class TWindowReader {
public:
    TWindowReader(TStream& stream, std::int64_t size)
        : FStream(stream), FBudget(size),
          FWindow(size < 0 ? 32768 : std::size_t(std::min<std::int64_t>(size, 32768))) {
        FBufferStart = stream.Position();
    }

    // Fills the window; false when the budget is used up.
    bool Fill() {
        FBufferStart += std::int64_t(FCount);
        std::size_t want = FWindow.size();
        if (FBudget >= 0) {
            if (FBudget == 0)
                return false;
            want = std::size_t(std::min<std::int64_t>(FBudget, std::int64_t(want)));
        }
        const std::int64_t got = FStream.Read(FWindow.data(), std::int64_t(want));
        if (got <= 0)
            throw ESFF(InvalidFile);
        if (FBudget >= 0)
            FBudget -= got;
        FCount = std::size_t(got);
        FPos = 0;
        return true;
    }
    std::size_t Buffered() const { return FCount; }
    const std::uint8_t* Window() const { return FWindow.data(); }
    // The next byte, or -1 at the end of a page of known size.
    int Next() {
        if (FPos >= FCount && !Fill())
            return -1;
        const std::uint8_t b = FWindow[FPos++];
        if (FRecording)
            FRecord.push_back(char(b));
        return b;
    }
    // Skips n bytes; false at the end of a page of known size.
    bool Skip(std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i)
            if (Next() < 0)
                return false;
        return true;
    }
    std::int64_t Position() const { return FBufferStart + std::int64_t(FPos); }
    void StartRecording() {
        FRecording = true;
        FRecord.clear();
    }
    std::string& Record() { return FRecord; }

private:
    TStream& FStream;
    std::int64_t FBudget;
    std::vector<std::uint8_t> FWindow;
    std::size_t FCount = 0;
    std::size_t FPos = 0;
    std::int64_t FBufferStart = 0;
    bool FRecording = false;
    std::string FRecord;
};

// Bits of one coded line, least significant bit of each byte first.
class TBitReader {
public:
    TBitReader(const std::uint8_t* data, std::size_t bytes) : FData(data), FBits(bytes * 8) {}
    std::uint16_t Peek16() const {
        std::uint16_t v = 0;
        for (int i = 0; i < 16; ++i) {
            const std::size_t p = FPos + std::size_t(i);
            if (p < FBits && ((FData[p >> 3] >> (p & 7)) & 1))
                v = std::uint16_t(v | 1u << i);
        }
        return v;
    }
    void Consume(int bits) {
        if (FPos + std::size_t(bits) > FBits)
            throw BitStreamEnded("the bits of a coded line ran out");
        FPos += std::size_t(bits);
    }

private:
    const std::uint8_t* FData;
    std::size_t FBits;
    std::size_t FPos = 0;
};

// Sets the pixels from..to-1 of a row white (bit set; the first pixel is the top bit).
void SetWhite(std::uint8_t* row, int from, int to) {
    for (int x = from; x < to; ++x)
        row[x >> 3] = std::uint8_t(row[x >> 3] | (0x80 >> (x & 7)));
}

// Decodes one line of width pixels into row (black where no white run lies).
void DecodeLine(const std::uint8_t* data, std::size_t bytes, int width, std::uint8_t* row) {
    std::memset(row, 0, std::size_t((width + 7) / 8));
    TBitReader bits(data, bytes);
    bool black = false;
    int pos = 0;
    while (pos < width) {
        std::uint16_t code = bits.Peek16();
        if (code == 0) // the bits ran out, or a line end in the middle of the line
            throw BitStreamEnded("a coded line ends after " + std::to_string(pos) + " of its " +
                                 std::to_string(width) + " pixels");
        int length = 0, run = 0;
        if (!MHSearchTerminationCode(code, length, run, black)) {
            int makeUp = 0;
            if (!MHSearchMakeUp(code, length, makeUp, black))
                throw ESFF("weder MakeUp noch TerminationCode");
            bits.Consume(length);
            code = bits.Peek16();
            // Runs beyond 2,623 pixels repeat the longest make-up code.
            while (!MHSearchTerminationCode(code, length, run, black)) {
                int more = 0;
                if (makeUp < 2560 || !MHSearchMakeUp(code, length, more, black) || more > width)
                    throw ESFF("MakeUp ohne TerminationCode");
                makeUp += more;
                bits.Consume(length);
                code = bits.Peek16();
            }
            run += makeUp;
        }
        bits.Consume(length);
        const int end = std::min(pos + run, width);
        if (!black)
            SetWhite(row, pos, end);
        pos += run;
        black = !black;
    }
}

std::uint16_t Get16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

} // namespace

// ---- TSFFImage ----

const std::uint8_t* TSFFImage::GetPageHeader() const {
    if (PageData.empty())
        throw ESFF(EmptyGraphic);
    return reinterpret_cast<const std::uint8_t*>(PageData.data());
}

const std::uint8_t* TSFFImage::GetPixelData() const {
    const std::uint8_t* header = GetPageHeader();
    const std::size_t first = std::size_t(header[1]) + 2;
    return first <= PageData.size() ? header + first : nullptr;
}

// ---- TSFFGraphic ----

TSFFGraphic::TSFFGraphic() : FImage(std::make_shared<TSFFImage>()), FBitmap(std::make_unique<TBitmap>()) {}

TSFFGraphic::~TSFFGraphic() = default;

int TSFFGraphic::Width() const {
    if (FImage->PageData.empty())
        return 0;
    return GetBitmap().Width();
}

int TSFFGraphic::Height() const {
    if (FImage->PageData.empty())
        return 0;
    return GetBitmap().Height();
}

void TSFFGraphic::SetWidth(int) {
    throw ESFF("Die Größe einer SFF-Graphic kann nicht geändert werden");
}

void TSFFGraphic::SetHeight(int) {
    throw ESFF("Die Größe einer SFF-Graphic kann nicht geändert werden");
}

bool TSFFGraphic::Empty() const {
    return FImage->PageData.empty() && FBitmap->Empty();
}

void TSFFGraphic::Draw(TCanvas& canvas, const TRect& rect) {
    if (!FImage->PageData.empty())
        canvas.StretchDraw(rect, GetBitmap());
}

void TSFFGraphic::LoadFromStream(TStream& stream) {
    ReadStream(-1, stream);
}

void TSFFGraphic::SaveToStream(TStream&) {
    throw ESFF("Das Schreiben einer SFF-Graphic wird nicht unterstützt");
}

void TSFFGraphic::LoadFromClipboardFormat() {
    throw ESFF("Zwischenablage unterstützt keine SFF-Graphic");
}

void TSFFGraphic::SaveToClipboardFormat() {
    throw ESFF("Zwischenablage unterstützt keine SFF-Graphic");
}

void TSFFGraphic::Assign(const TGraphic& source) {
    if (const auto* other = dynamic_cast<const TSFFGraphic*>(&source)) {
        if (other == this)
            return;
        FImage = other->FImage;
        FBitmap = std::make_unique<TBitmap>();
        if (!other->FBitmap->Empty())
            FBitmap->Assign(*other->FBitmap);
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

void TSFFGraphic::AssignTo(TGraphic& dest) const {
    if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
        bitmap->Assign(GetBitmap());
        return;
    }
    throw EConvertError(std::string("Cannot assign a TSFFGraphic to a ") + dest.ClassName());
}

void TSFFGraphic::NewImage() {
    FImage = std::make_shared<TSFFImage>();
}

void TSFFGraphic::NewBitmap() {
    FBitmap = std::make_unique<TBitmap>();
}

void TSFFGraphic::ReadStream(std::int64_t size, TStream& stream) {
    if (size == 0)
        return;
    NewImage();
    NewBitmap();
    TWindowReader in(stream, size);
    if (!in.Fill())
        throw ESFF(InvalidFile);
    if (in.Window()[0] != 254) {
        // The window starts with the file header: skip to the first page.
        const std::uint8_t* h = in.Window();
        if (in.Buffered() < 20 || std::memcmp(h, "Sfff", 4) != 0 || h[4] != 1 || Get16(h + 6) != 0)
            throw ESFF(InvalidFile);
        if (!in.Skip(Get16(h + 10)))
            throw ESFF(InvalidFile);
    }
    in.StartRecording();
    const int first = in.Next();
    const int length = in.Next();
    if (first == 254 && length == 0)
        return; // the end of the document
    if (first != 254 || length < 16 || !in.Skip(length))
        throw ESFF(InvalidFile);
    // What the page will be decoded into: one bit per pixel, every line twice at low resolution.
    const auto* header = reinterpret_cast<const std::uint8_t*>(in.Record().data());
    // A page without pixels is refused at its header, before its lines are read.
    const int width = Get16(header + 6);
    if (width == 0)
        throw ESFF("The picture has no pixels: its lines are 0 pixels long.");
    const int linesPerRow = header[2] == 0 ? 2 : 1;
    std::int64_t lines = 0;
    for (;;) {
        const std::int64_t at = in.Position();
        const int c = in.Next();
        if (c < 0)
            break; // a page of known size ends with its bytes
        if (c == 254) {
            in.Record().pop_back();
            stream.Seek(at, soBeginning);
            break;
        }
        bool ok = true;
        if (c == 0) {
            const int lo = in.Next(), hi = in.Next();
            ok = lo >= 0 && hi >= 0 && in.Skip(lo | hi << 8);
            ++lines;
        } else if (c <= 216) {
            ok = in.Skip(c);
            ++lines;
        } else if (c <= 253) {
            lines += c - 216;
        } else {
            const int n = in.Next();
            if (n == 0)
                throw ESFF(IllegalLineCoding);
            ok = n > 0 && in.Skip(n);
        }
        if (!ok)
            throw ESFF(InvalidFile);
        // The page's lines and its data in memory stay within the allocation limit (and its
        // bitmap's rows within int).
        if (lines * linesPerRow > INT32_MAX)
            throw ESFF(InvalidFile);
        CheckImageAllocation("SFF page", width, lines * linesPerRow, 1);
        CheckAllocation("SFF page data", in.Record().size());
    }
    FImage->PageData = std::move(in.Record());
    FImage->LineCount = int(lines);
    Changed();
}

void TSFFGraphic::ReadData(TStream& stream) {
    std::uint8_t b[4];
    stream.ReadBuffer(b, 4);
    const std::int64_t count = std::int64_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                            std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
    ReadStream(count, stream);
}

void TSFFGraphic::WriteData(TStream& stream) const {
    const auto n = std::uint32_t(FImage->PageData.size());
    const std::uint8_t b[4] = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16),
                               std::uint8_t(n >> 24)};
    stream.WriteBuffer(b, 4);
    stream.WriteString(FImage->PageData);
}

TBitmap& TSFFGraphic::GetBitmap() const {
    if (FBitmap->Empty())
        Decompress();
    return *FBitmap;
}

int TSFFGraphic::GetResolutionVertical() const {
    const std::uint8_t* h = FImage->GetPageHeader();
    return h[2] == 0 ? 98 : (h[2] == 1 ? 196 : 0);
}

int TSFFGraphic::GetResolutionHorizontal() const {
    return FImage->GetPageHeader()[3] == 0 ? 203 : 0;
}

int TSFFGraphic::GetLineLength() const {
    const std::uint8_t* h = FImage->GetPageHeader();
    return FImage->PageData.size() >= 8 ? Get16(h + 6) : 0;
}

int TSFFGraphic::GetLineCount() const {
    return FImage->LineCount;
}

namespace {

// Walks the line records of a page, calling line(row, data, bytes) for each coded line, until the
// next page header, the end of the data or the page's line count (blank lines only advance the
// row: a new page is white). A record that runs past the data raises ESFF.
template <class TLine> void WalkLineRecords(const TSFFImage& image, TLine line) {
    const std::uint8_t* header = image.GetPageHeader();
    const std::uint8_t* p = image.GetPixelData();
    const std::uint8_t* end = header + image.PageData.size();
    int row = 0;
    while (p != nullptr && p < end && row < image.LineCount) {
        const int c = *p++;
        if (c >= 217 && c <= 253) {
            row += c - 216;
        } else if (c == 254) {
            break;
        } else if (c == 255) {
            if (p >= end || *p == 0)
                throw ESFF(IllegalLineCoding);
            p += 1 + *p;
        } else {
            std::size_t n = std::size_t(c);
            if (c == 0) {
                if (end - p < 2)
                    throw BitStreamEnded("the file ends inside the length of a line record");
                n = Get16(p);
                p += 2;
            }
            if (std::size_t(end - p) < n)
                throw BitStreamEnded("a line record of " + std::to_string(n) +
                                     " bytes runs past the end of the file");
            line(row, p, n);
            ++row;
            p += n;
        }
    }
}

} // namespace

void TSFFGraphic::Decompress() const {
    const TSFFImage& image = *FImage;
    if (image.LineCount == 0)
        return;
    const std::uint8_t* header = image.GetPageHeader();
    const int width = GetLineLength();
    if (width <= 0)
        return;
    const bool doubling = header[2] == 0;
    const int height = image.LineCount * (doubling ? 2 : 1);
    // Before the page is allocated: every record must lie within the data, and every coded line
    // must have the bits for a line of this width (a damaged header can claim any width), and
    // the page must fit the allocation limit at one bit per pixel.
    WalkLineRecords(image, [width](int, const std::uint8_t*, std::size_t bytes) {
        if (std::int64_t(width) > std::int64_t(bytes) * 8 * ModifiedHuffmanMaxPixelsPerBit)
            throw BitStreamEnded("a coded line of " + std::to_string(bytes) +
                                 " bytes cannot hold a line of " + std::to_string(width) + " pixels");
    });
    CheckImageAllocation("SFF page", width, height, 1);
    TBitmap& bitmap = *FBitmap;
    try {
        bitmap.SetPixelFormat(pf1bit);
        bitmap.SetPalette({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        bitmap.SetSize(width, height); // new pixels are white, as blank lines are
        const std::size_t rowBytes = std::size_t((width + 7) / 8);
        std::vector<std::uint8_t> line(rowBytes);
        auto store = [&](int row) {
            for (int k = 0; k < (doubling ? 2 : 1); ++k) {
                const int r = doubling ? 2 * row + k : row;
                if (r < height)
                    std::memcpy(bitmap.ScanLine(r), line.data(), rowBytes);
            }
        };
        WalkLineRecords(image, [&](int row, const std::uint8_t* data, std::size_t bytes) {
            DecodeLine(data, bytes, width, line.data());
            store(row);
        });
    } catch (...) {
        FBitmap->SetSize(0, 0);
        throw;
    }
}

// ---- TSFFFile ----

TSFFFile::TSFFFile() = default;

TSFFFile::~TSFFFile() {
    ClearPageList();
}

void TSFFFile::SetFilename(const std::string& name) {
    if (name == FFilename)
        return;
    ClearPageList();
    FFilename = name;
    if (!name.empty() && FileExists(name))
        ScanPages();
}

TSFFGraphic* TSFFFile::GetGraphics(int index) const {
    return index >= 0 && index < GetPageCount() ? FPages[std::size_t(index)].get() : nullptr;
}

void TSFFFile::ClearPageList() {
    FPages.clear();
}

std::unique_ptr<TStream> TSFFFile::CreateStream(const std::string& name) {
    return std::make_unique<TFileStream>(name, fmOpenRead | fmShareDenyWrite);
}

void TSFFFile::ScanPages() {
    std::unique_ptr<TStream> stream = CreateStream(FFilename);
    FHeader.assign(20, '\0');
    if (stream->Read(FHeader.data(), 20) != 20 || FHeader.compare(0, 4, "Sfff") != 0)
        throw Exception(InvalidFile);
    const auto* h = reinterpret_cast<const std::uint8_t*>(FHeader.data());
    stream->SetPosition(Get16(h + 10));
    for (;;) {
        std::uint8_t b[2];
        if (stream->Read(b, 2) != 2 || b[0] != 254)
            throw Exception(InvalidFile);
        if (b[1] == 0)
            break;
        stream->Seek(-2, soCurrent);
        auto page = std::make_unique<TSFFGraphic>();
        TSFFGraphic& added = *page;
        FPages.push_back(std::move(page));
        added.LoadFromStream(*stream);
    }
}

} // namespace kx
