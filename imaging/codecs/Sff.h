// SFF ("Structured Fax File") documents: a 20-byte file header, then per page a page-header
// record followed by one record per scan line, each line in the one-dimensional Modified
// Huffman code of group 3 fax. TSFFFile splits a file into pages; each page is a TSFFGraphic
// that decodes its lines into a one-bit bitmap when it is first drawn or measured (pages of 98
// lines per inch get every line twice). Writing SFF is refused.
#pragma once

#include "imaging/ImagingError.h"
#include "platform/graphics/Graphic.h"

#include <memory>
#include <string>
#include <vector>

namespace kx {

class TBitmap;

// The data of one page: the page-header record and all line records up to the next page
// header, and the number of scan lines they hold. Shared by the pages assigned to each other.
class TSFFImage {
public:
    std::string PageData;
    int LineCount = 0;

    // The page-header record (its 254 byte) and the first line record; both raise ESFF
    // "Die SFF-Graphic ist leer" when there is no page data.
    const std::uint8_t* GetPageHeader() const;
    const std::uint8_t* GetPixelData() const;
    void FreeHandle() {}
};

class TSFFGraphic : public TGraphic {
public:
    TSFFGraphic();
    ~TSFFGraphic() override;

    const char* ClassName() const override { return "TSFFGraphic"; }
    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TSFFGraphic>(); }

    // The decoded page's size (decoding on first use); 0 without page data.
    int Width() const override;
    int Height() const override;
    int GetWidth() const { return Width(); }
    int GetHeight() const { return Height(); }
    // Raise ESFF "Die Größe einer SFF-Graphic kann nicht geändert werden".
    void SetWidth(int width) override;
    void SetHeight(int height) override;
    bool Empty() const override;
    bool GetEmpty() const { return Empty(); }

    void Draw(TCanvas& canvas, const TRect& rect) override;
    // Reads one page from its page header (or from the file header in front of the first page)
    // and leaves the stream on the next page header.
    void LoadFromStream(TStream& stream) override;
    // Raises ESFF "Das Schreiben einer SFF-Graphic wird nicht unterstützt".
    void SaveToStream(TStream& stream) override;
    // Another page shares its data; anything else goes to the base class.
    void Assign(const TGraphic& source) override;
    // A TBitmap receives the decoded page; other destinations raise EConvertError.
    void AssignTo(TGraphic& dest) const;
    // Raise ESFF "Zwischenablage unterstützt keine SFF-Graphic".
    void LoadFromClipboardFormat();
    void SaveToClipboardFormat();

    // Reads one page: size 0 does nothing, a negative size reads on to the next page header,
    // a positive size reads that many bytes as the page.
    void ReadStream(std::int64_t size, TStream& stream);
    // The stored form: a 32-bit byte count and the page data.
    void ReadData(TStream& stream);
    void WriteData(TStream& stream) const;

    // The decoded page (decoded on first demand).
    TBitmap& GetBitmap() const;
    // 98 or 196 lines per inch, 0 when the page names neither.
    int GetResolutionVertical() const;
    // 203 dots per inch, or 0.
    int GetResolutionHorizontal() const;
    int GetLineLength() const;
    int GetLineCount() const;
    void NewImage();
    void NewBitmap();
    const TSFFImage& Image() const { return *FImage; }

private:
    void Decompress() const;
    std::shared_ptr<TSFFImage> FImage;
    std::unique_ptr<TBitmap> FBitmap;
};

class TSFFFile {
public:
    TSFFFile();
    virtual ~TSFFFile();
    TSFFFile(const TSFFFile&) = delete;
    TSFFFile& operator=(const TSFFFile&) = delete;

    // Reads the file's pages (nothing when the name is the current one). A file that is not
    // SFF raises Exception "SFF-File ist ungültig".
    void SetFilename(const std::string& name);
    const std::string& GetFilename() const { return FFilename; }
    int GetPageCount() const { return int(FPages.size()); }
    // The page of index 0 .. count - 1, else nullptr.
    TSFFGraphic* GetGraphics(int index) const;
    void ClearPageList();
    // The 20 bytes of the file header as read.
    const std::string& Header() const { return FHeader; }

protected:
    virtual std::unique_ptr<TStream> CreateStream(const std::string& name);
    void ScanPages();

private:
    std::vector<std::unique_ptr<TSFFGraphic>> FPages;
    std::string FHeader;
    std::string FFilename;
};

} // namespace kx
