// One node of a parsed MIME message: its header lines, its raw (transfer-encoded) body, its
// decoded content and its sub-parts. The message (TMailMessage) is the root of the tree and owns
// every part in it; a part owns its sub-parts.
#pragma once

#include "platform/Stream.h"
#include "platform/StringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TMailMessage;
class TMailPart;

enum TEncodingType : uint8_t { etBase64, etQuotedPrintable, etNoEncoding, et7Bit };

// A list of parts that does not own them (sub-part lists and the message's attachment list).
class TMailPartList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises EListError for an index outside the list.
    TMailPart* Get(int index) const;
    TMailPart* operator[](int index) const { return Get(index); }
    void Add(TMailPart* part) { FItems.push_back(part); }
    void Insert(int index, TMailPart* part);
    void Delete(int index);
    int IndexOf(const TMailPart* part) const;
    // Takes the part out of the list; false when it was not listed.
    bool Remove(const TMailPart* part);
    void Clear() { FItems.clear(); }

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<TMailPart*> FItems;
};

class TMailPart {
public:
    // A part made by a message belongs to it; a part made on its own cannot be filled.
    explicit TMailPart(TMailMessage* ownerMessage = nullptr);
    virtual ~TMailPart();
    TMailPart(const TMailPart&) = delete;
    TMailPart& operator=(const TMailPart&) = delete;

    const std::string& Name() const { return FName; }
    void SetName(const std::string& name) { FName = name; }

    // Parses a text (lines end in CR LF) into this part: header (when withHeader), body and, for
    // multipart containers and uuencoded blocks, the tree of sub-parts.
    void Fill(std::string_view text, bool withHeader);
    // Reads a file as text lines (CR, LF and CR LF end a line), joins them with CR LF and parses it.
    void LoadFromFile(const std::string& fileName);
    // Writes Source with CR LF line ends.
    void SaveToFile(const std::string& fileName) const;
    // Parses the whole stream as it stands.
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
    // Folded header, an empty line and the body.
    std::string GetSource() const;
    void SetSource(std::string_view source) { Fill(source, true); }

    // Header fields: the first line that begins with the label and a colon, ignoring case.
    std::string GetLabelValue(std::string_view label) const;
    std::string GetLabelParamValue(std::string_view label, std::string_view param) const;
    // Keeps the field's parameters; an empty value deletes the field.
    void SetLabelValue(std::string_view label, std::string_view value);
    void SetLabelParamValue(std::string_view label, std::string_view param, std::string_view value);
    bool LabelExists(std::string_view label) const;
    bool LabelParamExists(std::string_view label, std::string_view param) const;

    // A file name for the part, from its name parameters, its Content-ID or its type.
    std::string GetFileName() const;
    // The Content-Type value in lower case, without parameters.
    std::string GetAttachInfo() const;
    std::string GetBoundary() const;

    // Fills Decoded from Body once after each fill; always true.
    bool Decode();
    // Fills Body from Decoded in the transfer encoding and labels it.
    void Encode(TEncodingType encoding);
    void EncodeText() { Encode(etQuotedPrintable); }
    void EncodeBinary() { Encode(etBase64); }
    // Takes the part out of its parent's sub-part list; the caller then owns it. Nothing (an empty
    // pointer) for the message itself or a part without parent.
    std::unique_ptr<TMailPart> Remove();

    TStringList& HeaderLines() { return FHeaderLines; }
    const TStringList& HeaderLines() const { return FHeaderLines; }
    TMemoryStream& Body() { return FBody; }
    TMemoryStream& Decoded() { return FDecoded; }
    const std::string& ParentBoundary() const { return FParentBoundary; }
    void SetParentBoundary(const std::string& boundary) { FParentBoundary = boundary; }
    TMailMessage* OwnerMessage() const { return FOwnerMessage; }
    const TMailPartList& SubPartList() const { return FSubPartList; }
    TMailPart* ParentPart() const { return FParentPart; }
    bool IsDecoded() const { return FIsDecoded; }
    bool IsEmbedded() const { return FIsEmbedded; }
    void SetIsEmbedded(bool value) { FIsEmbedded = value; }

    // A new, empty sub-part at the end of the sub-part list (owned by this part).
    TMailPart* AddSubPart();
    // Adopts a part as the last sub-part.
    TMailPart* AppendSubPart(std::unique_ptr<TMailPart> part);

    // Counts every change of the header lines, so that views of header fields know when to re-read.
    uint64_t HeaderVersion() const { return FHeaderVersion; }

    // The body or decoded content as bytes.
    std::string_view BodyView() const;
    std::string_view DecodedView() const;
    void SetBodyBytes(std::string_view bytes);
    void SetDecodedBytes(std::string_view bytes);

protected:
    // Destroys the sub-parts and empties header, body, decoded content and flags.
    void ResetPart();
    int HeaderIndex(std::string_view label) const;

private:
    void FillText(std::string_view text, bool withHeader, int depth);
    void FillUUEncoded(std::string_view text, size_t bodyStart, size_t firstBegin);
    void AddUUBlock(std::string_view block, const std::string& fileName, const std::string& boundary);
    void Progress(int64_t total, int64_t current, bool force);

    std::string FName;
    TStringList FHeaderLines;
    TMemoryStream FBody;
    TMemoryStream FDecoded;
    std::string FParentBoundary;
    TMailMessage* FOwnerMessage = nullptr;
    TMailPartList FSubPartList;
    TMailPart* FParentPart = nullptr;
    bool FIsDecoded = false;
    bool FIsEmbedded = false;
    uint64_t FHeaderVersion = 0;
};

} // namespace kx
