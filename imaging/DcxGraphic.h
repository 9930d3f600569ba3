// TDcxGraphic: DCX files, a table of page offsets in front of PCX pages. Written files reserve
// 1,024 table entries, so that up to 1,023 pages can be appended.
#pragma once

#include "imaging/PcxGraphic.h"

namespace kx {

class TDcxGraphic : public TPcxGraphic {
public:
    static constexpr std::uint32_t Magic = 987654321;
    static constexpr int TableEntries = 1024;

    const char* ClassName() const override { return "TDcxGraphic"; }
    std::unique_ptr<TDibGraphic> NewDibInstance() const override { return std::make_unique<TDcxGraphic>(); }

    bool CanRead(TStream& stream) const override;
    int GetImageCount(TStream& stream) override;
    // Page index counts from 1 (0 is taken as 1).
    void SingleLoadFromStream(TStream& stream, int index) override;
    // A new DCX file with this image as its only page.
    void SaveToStream(TStream& stream) override;
    // Adds this image as the next page (an empty stream becomes a new file).
    void AppendToStream(TStream& stream) override;

    // Raises EDcxError "The DCX file header is not valid" unless the stream starts with the magic.
    void CheckHeader(TStream& stream);
    // Copies the PCX bytes of page index into target.
    void GetPcxStream(TStream& stream, TStream& target, int index);
    // Enters the stream's size as the next page's offset in the table.
    void AddImageInHeader(TStream& stream);
};

} // namespace kx
