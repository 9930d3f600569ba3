// How the RTF reader reads lists. Word processors describe their lists in the list table
// ({\*\listtable{\list{\listlevel\levelnfc23{\leveltext\'01\u-3913 ?;}\f3 ...}\listid7}}) and
// number them through the list override table ({\*\listoverridetable{\listoverride\listid7\ls1}});
// a list paragraph names its list and level (\ls1\ilvl0). Most writers also give each paragraph its
// mark as text ({\listtext ...}), which is read as the paragraph's first characters. A list
// paragraph without that text gets the mark its level makes: the level text with its numbers, in
// the level's font, and the tab or blank that follows it. The tables themselves are no text.
#include "richtext/model/reading/RteRTFReader.h"

#include "platform/graphics/FontResolver.h"

#include <algorithm>

namespace kx {

namespace {

// The largest first number of a list level, and how far past it a list counts: bounds that keep
// the numbers within an int whatever a document claims.
constexpr int MaxListStart = 32767;
constexpr int MaxListItems = 100000000;

// Bounds of what a document's list tables may make the reader keep.
constexpr std::size_t MaxLists = 1024;
constexpr std::size_t MaxListLevels = 9;
constexpr std::size_t MaxLevelText = 64;
constexpr std::size_t MaxListOverrides = 4096;

std::u32string Roman(int n, bool upper) {
    static const std::pair<int, const char*> parts[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    std::u32string out;
    n = std::clamp(n, 1, 3999);
    for (const auto& [value, text] : parts)
        for (; n >= value; n -= value)
            for (const char* c = text; *c; ++c)
                out.push_back(char32_t(upper ? *c - 'a' + 'A' : *c));
    return out;
}

std::u32string Letters(int n, bool upper) {
    // A, B, ... Z, AA, BB, ... as word processors count with letters.
    n = std::clamp(n, 1, 780);
    const char32_t letter = char32_t((upper ? 'A' : 'a') + (n - 1) % 26);
    return std::u32string(std::size_t((n - 1) / 26 + 1), letter);
}

std::u32string NumberText(int n, int format) {
    switch (format) {
    case 1:
        return Roman(n, true);
    case 2:
        return Roman(n, false);
    case 3:
        return Letters(n, true);
    case 4:
        return Letters(n, false);
    case 22: {
        const std::string digits = std::string(n >= 0 && n < 10 ? "0" : "") + std::to_string(n);
        return std::u32string(digits.begin(), digits.end());
    }
    default: {
        const std::string digits = std::to_string(n);
        return std::u32string(digits.begin(), digits.end());
    }
    }
}

} // namespace

ecErrCode TRteRtfReader::ListKeyword(std::string_view name, int param) {
    const bool listTable = Rds == rdsListTable || Rds == rdsListLevelText;
    if (name == "listtable" || name == "listoverridetable") {
        if (Rds != rdsSkip && Rds != rdsShape) {
            Rds = rdsListTable;
            FListOverrideRead = name == "listoverridetable";
        }
        return ecOK;
    }
    if (listTable) {
        TListDef* list = FLists.empty() || FListOverrideRead ? nullptr : &FLists.back();
        TListLevel* level = list && !list->Levels.empty() ? &list->Levels.back() : nullptr;
        if (name == "list") {
            if (!FListOverrideRead && FLists.size() < MaxLists)
                FLists.emplace_back();
        } else if (name == "listlevel") {
            // A level of the list being read (the replaced levels of an override are not kept).
            if (list && list->Levels.size() < MaxListLevels)
                list->Levels.emplace_back();
        } else if (name == "listid") {
            if (FListOverrideRead)
                FListOverrideId = param;
            else if (list)
                list->Id = param;
        } else if (name == "listoverride") {
            FListOverride = FListOverrideId = 0;
        } else if (name == "ls") {
            FListOverride = param;
        } else if ((name == "levelnfc" || name == "levelnfcn") && level) {
            level->Format = param;
        } else if (name == "levelstartat" && level) {
            level->Start = std::clamp(param, 0, MaxListStart);
        } else if (name == "levelfollow" && level) {
            level->Follow = param;
        } else if (name == "leveltext") {
            if (level)
                level->Text.clear();
            Rds = level ? rdsListLevelText : rdsListTable;
        } else {
            // Names, level numbers and the rest of the tables are no text: they stay in this
            // destination; other words (\u and its kind) are read as anywhere else.
            return ecWrongArgument;
        }
        if (FListOverrideRead && FListOverride > 0 && FListOverrideId != 0 &&
            (FListOverrides.size() < MaxListOverrides || FListOverrides.count(FListOverride)))
            FListOverrides[FListOverride] = FListOverrideId;
        return ecOK;
    }
    const bool inText = Rds == rdsNorm || Rds == rdsField || Rds == rdsHeader || Rds == rdsFooter;
    if (name == "ls") {
        if (inText)
            FListNumber = std::max(param, 0);
        return ecOK;
    }
    if (name == "ilvl") {
        if (inText)
            FListLevel = std::clamp(param, 0, int(MaxListLevels) - 1);
        return ecOK;
    }
    if (name == "listtext") {
        // The paragraph's own mark: it is read as text, and no other is made.
        FListTextSeen = true;
        return ecOK;
    }
    return ecWrongArgument;
}

void TRteRtfReader::ListProp(int prop, int param) {
    if (prop != ipropFont || FLists.empty() || FListOverrideRead || FLists.back().Levels.empty())
        return;
    if (param >= 0 && param < int(FontMap.size()))
        FLists.back().Levels.back().Font = FontMap[std::size_t(param)];
}

void TRteRtfReader::ListLevelChar(int ch) {
    if (FLists.empty() || FLists.back().Levels.empty() || ch < 0)
        return;
    std::u32string& text = FLists.back().Levels.back().Text;
    if (text.size() < MaxLevelText)
        text.push_back(char32_t(ch));
}

void TRteRtfReader::ListMark() {
    FListTextSeen = true;
    const auto over = FListOverrides.find(FListNumber);
    if (over == FListOverrides.end())
        return;
    const auto list =
        std::find_if(FLists.begin(), FLists.end(), [&](const TListDef& l) { return l.Id == over->second; });
    if (list == FLists.end() || list->Levels.empty())
        return;
    const int levelNo = std::min(FListLevel, int(list->Levels.size()) - 1);
    const TListLevel& level = list->Levels[std::size_t(levelNo)];
    // The numbers go on per list: a level counts on, the levels below it start again. A count is
    // kept as the number plus one, so that 0 is a level not begun (a list may start at 0).
    std::array<int, 9>& counts = FListCounters[FListNumber];
    int& count = counts[std::size_t(levelNo)];
    count = count == 0 ? level.Start + 1 : std::min(count, MaxListStart + MaxListItems) + 1;
    for (std::size_t i = std::size_t(levelNo) + 1; i < counts.size(); ++i)
        counts[i] = 0;
    if (level.Format == 255 || level.Text.empty())
        return;

    std::u32string mark;
    const std::size_t length = std::min<std::size_t>(level.Text[0], level.Text.size() - 1);
    for (std::size_t i = 1; i <= length; ++i) {
        const char32_t c = level.Text[i];
        if (c < MaxListLevels) {
            const std::size_t n = std::size_t(c);
            const TListLevel& of = n < list->Levels.size() ? list->Levels[n] : level;
            mark += NumberText(counts[n] != 0 ? counts[n] - 1 : of.Start, of.Format);
        } else {
            mark.push_back(c);
        }
    }
    TAttr attr = CurAttr;
    if (level.Font >= 0) {
        attr.Font = std::uint8_t(level.Font);
    } else {
        // A symbol font's character without the font: the character that font shows there.
        for (char32_t& c : mark)
            if (c >= 0xF020 && c <= 0xF0FF)
                c = MapSymbolChar(TSymbolMapping::Symbol, c);
    }
    for (const char32_t c : mark)
        if (c >= 32)
            StoreText(c, attr);
    if (level.Follow == 0)
        StoreText(RteTabChar, CurAttr);
    else if (level.Follow == 1)
        StoreText(U' ', CurAttr);
}

} // namespace kx
