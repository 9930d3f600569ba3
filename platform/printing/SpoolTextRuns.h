// TSpoolTextRuns: the glyph runs that the printer's canvas puts into the spool file by a mark.
// QPdfWriter writes every glyph of a run as a show of its own, placed by itself, and compresses
// it; for a page of text that costs more than everything else the page takes, and the spool
// file's rewrite then reads it all back to make one string of each line. Instead the canvas gives
// the writer a mark for each run (glyph 0, placed at a height that numbers the run) and the
// run's glyphs that the writer has not had in that font yet, so that the font's subset holds
// them; the run itself is kept here, and the rewrite puts it in place of its mark.
#pragma once

#include <QFont>
#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

class TSpoolTextRuns {
public:
    TSpoolTextRuns();

    // What the writer is given for a recorded run: the mark's height and the glyphs after it.
    struct TMark {
        double Y = 0;
        std::vector<std::uint32_t> Drawn;
    };
    // Records a run of the font's glyphs, placed along the base line (x in the painter's units;
    // the writer keeps them to 1/64 unit), with the character each glyph stands for (none: not
    // known). Glyphs of another face than the font's own (one that stands in for characters the
    // font lacks) name that face, in a way that tells every face apart. False when it cannot be
    // recorded (a glyph number or place out of range, too many runs, runs beyond the allocation
    // limit): the writer is then given the whole run.
    bool Add(const QFont& font, std::span<const std::uint32_t> glyphs, std::span<const double> places,
             TMark& mark, std::span<const char32_t> chars = {}, const QString& face = {});
    // Forgets every run and every font (a new document).
    void Clear();
    bool Empty() const { return FRuns.empty(); }
    size_t Count() const { return FRuns.size(); }

    // For the rewrite: the height that the mark of the run numbered 0 stands at in the writer's
    // text space (the run numbered n stands n higher); the glyphs of a run with their places in
    // text space, and the glyphs drawn after its mark. The writer maps a glyph of its fonts back to
    // its character only below U+10000: for each glyph drawn after the mark, the character beyond
    // those that it stands for (0 for any other).
    struct TPlacedGlyph {
        std::uint16_t Glyph = 0;
        double X = 0;
    };
    std::uint32_t Base() const { return FBase; }
    void Read(size_t run, std::vector<TPlacedGlyph>& glyphs) const;
    std::span<const std::uint16_t> Drawn(size_t run) const;
    std::span<const char32_t> DrawnBeyond(size_t run) const;

private:
    struct TRun {
        std::uint64_t First = 0;                 // in the bytes
        std::uint32_t Count = 0;                 // glyphs
        std::uint32_t DrawnFirst = 0, Drawn = 0; // in FDrawn
    };
    void Put(std::uint64_t value);
    std::uint64_t Get(std::uint64_t& at) const;
    const std::uint8_t* Block(std::uint64_t index) const;

    std::uint32_t FBase = 0;
    std::vector<TRun> FRuns;
    // Each glyph as its number and how its step from the place before differs from the step
    // before it (places in 1/64 units, as the writer keeps them; the run's first step from 0),
    // in variable-length bytes: evenly stepped text takes 2 or 3 bytes a glyph. In blocks, so
    // that the store grows without copying, each packed with zlib once full.
    struct TBlock {
        std::string Data;
        bool Packed = false;
    };
    std::vector<TBlock> FBlocks;
    std::vector<std::uint8_t> FOpen; // the block being filled
    std::uint64_t FBytes = 0;
    struct TUnpacked {
        std::uint64_t Index = UINT64_MAX;
        std::vector<std::uint8_t> Bytes;
    };
    mutable std::array<TUnpacked, 2> FUnpacked;
    mutable size_t FNextUnpacked = 0;
    mutable const std::uint8_t* FReading = nullptr;
    mutable std::uint64_t FReadingIndex = 0;
    std::vector<std::uint16_t> FDrawn;
    std::vector<char32_t> FDrawnBeyond; // by FDrawn's index
    // The glyphs the writer has had, by font.
    std::unordered_map<QString, std::vector<bool>> FSeen;
    QFont FLastFont;
    std::vector<bool>* FLastSeen = nullptr;
};

} // namespace kx
