// One node of a parsed MIME message: its header lines, its raw (transfer-encoded) body, its
// decoded content and its sub-parts. The message (TMailMessage) is the root of the tree and owns
// every part in it; a part owns its sub-parts.
#pragma once

#include "platform/core/Stream.h"
#include "platform/core/StringList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TMailMessage;
class TMailPart;

enum TEncodingType : uint8_t { etBase64, etQuotedPrintable, etNoEncoding, et7Bit };

// Raises EListError for an index outside a part list.
[[noreturn]] void RaiseMailPartIndexError(int index);

// A list of parts in order. Holder is TMailPart* for a list that only refers to parts (the
// message's attachment list) and std::unique_ptr<TMailPart> for a list that owns them (a part's
// sub-parts). Either way the list is read as parts: Get, [] and iteration give TMailPart*.
template <class Holder> class TMailPartListOf {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises EListError for an index outside the list.
    TMailPart* Get(int index) const {
        if (index < 0 || index >= Count())
            RaiseMailPartIndexError(index);
        return std::to_address(FItems[static_cast<size_t>(index)]);
    }
    TMailPart* operator[](int index) const { return Get(index); }
    void Add(Holder part) { FItems.push_back(std::move(part)); }
    void Insert(int index, Holder part) {
        if (index < 0 || index > Count())
            RaiseMailPartIndexError(index);
        FItems.insert(FItems.begin() + index, std::move(part));
    }
    void Delete(int index) {
        Get(index);
        FItems.erase(FItems.begin() + index);
    }
    int IndexOf(const TMailPart* part) const {
        for (size_t i = 0; i < FItems.size(); ++i)
            if (std::to_address(FItems[i]) == part)
                return static_cast<int>(i);
        return -1;
    }
    // Takes the part out of the list and gives its holder back; an empty holder when it was not
    // listed.
    Holder Take(const TMailPart* part) {
        const int i = IndexOf(part);
        if (i < 0)
            return Holder();
        Holder taken = std::move(FItems[static_cast<size_t>(i)]);
        FItems.erase(FItems.begin() + i);
        return taken;
    }
    // Takes the part out of the list (a list that owns its parts destroys it); false when it was
    // not listed.
    bool Remove(const TMailPart* part) { return Take(part) != nullptr; }
    void Clear() { FItems.clear(); }

    class const_iterator {
    public:
        using Base = typename std::vector<Holder>::const_iterator;
        using iterator_category = std::forward_iterator_tag;
        using value_type = TMailPart*;
        using difference_type = std::ptrdiff_t;
        using pointer = TMailPart* const*;
        using reference = TMailPart*;
        const_iterator() = default;
        explicit const_iterator(Base at) : FAt(at) {}
        TMailPart* operator*() const { return std::to_address(*FAt); }
        const_iterator& operator++() {
            ++FAt;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(FAt++); }
        bool operator==(const const_iterator&) const = default;

    private:
        Base FAt;
    };
    const_iterator begin() const { return const_iterator(FItems.begin()); }
    const_iterator end() const { return const_iterator(FItems.end()); }

private:
    std::vector<Holder> FItems;
};

// The message's attachment list: parts that live in the tree.
using TMailPartList = TMailPartListOf<TMailPart*>;
// A part's sub-parts, which the part owns.
using TMailSubPartList = TMailPartListOf<std::unique_ptr<TMailPart>>;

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
    // ... the same with the bytes of such a file.
    void LoadFromText(std::string_view raw);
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

    // A file name for the part, from its name parameters, its Content-ID or its type: the last
    // component of a given name only, made a valid file name (ValidFileName); a given name that
    // leaves nothing usable (empty, "." or "..") gives way to the one made from the type.
    std::string GetFileName() const;
    // The Content-Type value in lower case, without parameters.
    std::string GetAttachInfo() const;
    // The type a mail reader gives the part: its Content-Type in lower case without parameters or,
    // without one that names a type, text/plain (message/rfc822 for a part of a digest).
    std::string GetContentType() const;
    std::string GetBoundary() const;

    // Fills Decoded from Body once after each fill; always true.
    bool Decode();
    // Gives the decoded content to write, and then gives up the part's data (its body and decoded
    // content are empty afterwards): base64 is decoded in the body's own memory, so that saving a
    // large part takes no second buffer of its size.
    void SaveDecoded(const std::function<void(std::string_view)>& write);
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
    const TMailSubPartList& SubPartList() const { return FSubPartList; }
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
    TMailSubPartList FSubPartList;
    TMailPart* FParentPart = nullptr;
    bool FIsDecoded = false;
    bool FIsEmbedded = false;
    uint64_t FHeaderVersion = 0;
};

} // namespace kx
