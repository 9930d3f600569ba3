// The chunks of a PNG file as the HTML engine's PNG unit keeps them: one object per chunk in file
// order, a class for each chunk type the unit understands (header, palette, image data, end,
// gamma, transparency, texts, time) and a registry from four-character types to those classes.
// Unknown ancillary chunks stay plain chunks; their data is kept as read.
#pragma once

#include "platform/core/DateTime.h"
#include "platform/core/Stream.h"

#include <QRgb>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace kx {

class TChunk;
class TChunkGAMA;
class TChunkIHDR;
class TChunkList;
class TPNGImage;

// Four characters in file order.
using TChunkType = std::array<char, 4>;
TChunkType ChunkTypeOf(const char* text);

// A chunk class: its type and how to make an empty chunk of it for a list.
struct TChunkClass {
    std::type_index Type;
    std::function<std::unique_ptr<TChunk>(TChunkList* owner)> Make;
    friend bool operator==(const TChunkClass& a, const TChunkClass& b) { return a.Type == b.Type; }
};
template <class T> TChunkClass ChunkClassOf() {
    return {typeid(T), [](TChunkList* owner) { return std::unique_ptr<TChunk>(std::make_unique<T>(owner)); }};
}

struct TChunkClassInfo {
    TChunkType ChunkType;
    TChunkClass ChunkClass;
};
using pChunkClassInfo = TChunkClassInfo*;

// The registry of chunk classes; one for the whole program.
class TChunkClasses {
public:
    void Add(const TChunkType& chunkType, const TChunkClass& chunkClass);
    // Raises the chunk-class index error outside 0..count-1.
    pChunkClassInfo GetItem(int index);
    pChunkClassInfo Item(int index) { return GetItem(index); }
    int GetCount() const { return static_cast<int>(FItems.size()); }
    int Count() const { return GetCount(); }
    int IndexOfClass(const TChunkClass& chunkClass) const;
    int IndexOfType(const TChunkType& chunkType) const;

private:
    std::vector<std::unique_ptr<TChunkClassInfo>> FItems;
};
// The registry, with the unit's chunk classes (and the picture format "PNG") registered on first
// use.
TChunkClasses& ChunkClasses();

class TChunk {
public:
    explicit TChunk(TChunkList* owner);
    virtual ~TChunk();
    TChunk(const TChunk&) = delete;
    TChunk& operator=(const TChunk&) = delete;

    // What the chunk does once the whole file is read (decoding, tables); nothing here.
    virtual void DoAction() {}
    // Copies the data and the type.
    virtual void Assign(const TChunk& chunk);
    // Writes length, type, data and CRC; a chunk whose type's fourth character is not an upper
    // case letter is not written.
    virtual void SaveToStream(TStream& stream);

    int GetIndex() const;
    int GetSize() const { return static_cast<int>(const_cast<TMemoryStream&>(FData).Size()); }
    // Chunk 0 of the list (nullptr when it is not a header).
    TChunkIHDR* GetIHDR() const;
    TChunkGAMA* GetGAMA() const;
    TPNGImage* GetBitmap() const;

    TChunkList* Owner() const { return FOwner; }
    TMemoryStream& Data() { return FData; }
    const TMemoryStream& Data() const { return FData; }
    const std::uint8_t* Bytes() const { return static_cast<const std::uint8_t*>(FData.Memory()); }
    TChunkType ChunkType{};
    // Replaces the data by these bytes.
    void SetBytes(const std::string& bytes);
    std::string DataString() const;

private:
    TChunkList* FOwner;
    TMemoryStream FData;
};

class TChunkIHDR : public TChunk {
public:
    explicit TChunkIHDR(TChunkList* owner);
    void SaveToStream(TStream& stream) override;

    std::uint32_t GetWidth() const;
    std::uint32_t GetHeight() const;
    // Store big-endian and resize the image when its size differs.
    void SetWidth(std::uint32_t value);
    void SetHeight(std::uint32_t value);
    // 0 bit depth, 1 colour type, 2 compression, 3 filter, 4 interlace; others: 0 / no effect.
    std::uint8_t GetValue(int index) const;
    void SetValue(int index, std::uint8_t value);
    std::uint8_t BitDepth() const { return GetValue(0); }
    std::uint8_t ColorType() const { return GetValue(1); }
    std::uint8_t Interlace() const { return GetValue(4); }
};

class TChunkPLTE : public TChunk {
public:
    explicit TChunkPLTE(TChunkList* owner);
    ~TChunkPLTE() override;
    // The palette of the data (at most 256 entries, through the gamma table; 16 for a 2-bit image
    // with fewer), kept by the chunk. A length that is not a multiple of 3 raises the palette
    // error.
    const std::vector<QRgb>& GetPalette();
    void SaveToStream(TStream& stream) override;

private:
    std::vector<QRgb> FPalette;
};

class TChunkIDAT : public TChunk {
public:
    explicit TChunkIDAT(TChunkList* owner);
    // Decodes the image data into the owner image. Data that cannot fill the rows the header
    // claims is refused before the image is sized; data that ends early leaves the image the rows
    // it gave whole (and is refused when it gave none).
    void DoAction() override;
    // Encodes the owner image as the chunk's data, then writes the chunk.
    void SaveToStream(TStream& stream) override;

    // Bytes of a row of `width` pixels in the file; raises the colour-type error for unknown types.
    int GetBufferWidth(int width) const;
    int GetBufferWidth() const;
    // Bytes per complete pixel, the step of the row filters.
    int GetOffset() const;
    // The image's pixel format, palette and size from the header.
    void SetupPixelFormat();
    // Undoes a row's filter (None, Sub, Up, Average or Paeth) in place against the previous
    // (unfiltered) row; offset is the pixel step, width the row's bytes. Another filter raises the
    // filter-type error.
    void FilterRow(int filter, std::uint8_t* row, const std::uint8_t* previousRow, int offset,
                   int width) const;
    // Turns an unfiltered row of the file (samples as the file packs them) into the scan line.
    void DecodeNonInterlacedRow(std::uint8_t* scanLine, const std::uint8_t* row, int rowBytes,
                                TChunkGAMA* gamma) const;
    // The same for a row of an interlace pass (0..6), which holds only the pass's pixels: they go
    // to the columns firstColumn, firstColumn + columnStep, ... and no other pixel changes.
    void DecodeInterlacedRow(std::uint8_t* scanLine, const std::uint8_t* row, int pass, int rowBytes,
                             int firstColumn, int columnStep, TChunkGAMA* gamma) const;
    // The filtered form of a row by each filter of the set; gives the filter chosen.
    int EncodeFilterRow(const std::uint8_t* row, const std::uint8_t* previous,
                        std::array<std::vector<std::uint8_t>, 5>& buffers, int offset, int width) const;
    void EncodeImage();
};

class TChunkIEND : public TChunk {
public:
    explicit TChunkIEND(TChunkList* owner) : TChunk(owner) {}
};

class TChunkGAMA : public TChunk {
public:
    explicit TChunkGAMA(TChunkList* owner);
    // Fills the tables from the value.
    void DoAction() override;
    void Assign(const TChunk& chunk) override;
    // 100000 x gamma, big-endian; 0 when the data is short.
    std::uint32_t GetValue() const;
    void SetValue(std::uint32_t value);
    // The tables, filled on first use when DoAction has not run yet.
    const std::array<std::uint8_t, 256>& DecodeTable();
    const std::array<std::uint8_t, 256>& EncodeTable();

private:
    std::array<std::uint8_t, 256> FDecode{};
    std::array<std::uint8_t, 256> FEncode{};
    bool FReady = false;
};

class TChunkTRNS : public TChunk {
public:
    explicit TChunkTRNS(TChunkList* owner);
    // The transparent colour of an RGB image ($00BBGGRR). Another colour type raises the
    // colour-type error; data shorter than three samples raises the corrupted-data error.
    std::uint32_t GetRGBColor() const;
    void SaveToStream(TStream& stream) override;
};

class TChunkTEXT : public TChunk {
public:
    explicit TChunkTEXT(TChunkList* owner);
    // 0: the keyword, 1: the text.
    std::string GetValue(int index) const;
    void SetValue(int index, const std::string& value);
};

class TChunkZTXT : public TChunk {
public:
    explicit TChunkZTXT(TChunkList* owner);
    // 0: the keyword, 1: the text decompressed (at most as many bytes as the compressed data).
    std::string GetValue(int index) const;
    void SetValue(int index, const std::string& value);
};

class TChunkTIME : public TChunk {
public:
    // Seven bytes holding the current date and time.
    explicit TChunkTIME(TChunkList* owner);
    // Raises the tIME error unless the data is 7 bytes of a valid date and time.
    TDateTime GetDateTime() const;
    void SetDateTime(TDateTime value);
};

class TChunkList {
public:
    explicit TChunkList(TPNGImage* owner);
    ~TChunkList();
    TChunkList(const TChunkList&) = delete;
    TChunkList& operator=(const TChunkList&) = delete;

    // Frees the chunks, from the last to the first.
    void Clear();
    int GetCount() const { return static_cast<int>(FList.size()); }
    int Count() const { return GetCount(); }
    // Raises the chunk index error outside 0..count-1.
    TChunk* GetItem(int index) const;
    TChunk* Item(int index) const { return GetItem(index); }
    void Move(int curIndex, int newIndex);
    // Frees a chunk of this list; another list's chunk raises the not-child error.
    void Remove(TChunk* chunk);
    TChunk* AddItem(std::unique_ptr<TChunk> chunk);
    TChunk* AddClass(const TChunkClass& chunkClass);
    template <class T> T* Add() { return static_cast<T*>(AddClass(ChunkClassOf<T>())); }
    // The first chunk of exactly that class, or -1.
    int IndexOfClass(const TChunkClass& chunkClass) const;
    template <class T> T* Find() const {
        const int i = IndexOfClass(ChunkClassOf<T>());
        return i < 0 ? nullptr : static_cast<T*>(FList[std::size_t(i)].get());
    }
    int IndexOfChunk(const TChunk* chunk) const;
    // Reads one chunk at the stream's position (see the unit's rules for IDAT and unknown
    // chunks) and gives the chunk that holds its data.
    TChunk* AddStream(TStream& stream);

    TPNGImage* Owner() const { return FOwner; }

private:
    TPNGImage* FOwner;
    std::vector<std::unique_ptr<TChunk>> FList;
};

// CRC-32 of the PNG standard over the type followed by the data.
std::uint32_t ChunkCRC(const TChunkType& type, const void* data, std::size_t size);

} // namespace kx
