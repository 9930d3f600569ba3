/*
 * Maps numeric ids to interface texts. RteLoadResourceString binary-searches a compiled-in table
 * that is sorted by id. LocalizedString adds the GlobalLanguage offset to the id and falls back to
 * the plain id when the offset id yields nothing. RteString goes through the replaceable
 * RteLoadStr hook, which by default leads to LocalizedString. RteUndoString calls LocalizedString
 * directly, so a replaced hook does not affect it. An unknown id gives an empty string, never an
 * error.
 */
#include "richtext/model/store/RteStrings.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace kx {

namespace {

// One table row. Text points to a string literal, so the row holds no ownership and the table can
// be constexpr.
struct TStringEntry {
    int Id;
    const char* Text;
};

// Sorted by id: the English captions from 52000 and messages from 56501, then the translations the
// program carries (language L at the English id + 200 x L).
constexpr TStringEntry StringTable[] = {
    {52000, "OK"},
    {52001, "Cancel"},
    {52002, "Help"},
    {52003, "Update"},
    {52010, "Insert Table"},
    {52011, "Number of Columns:"},
    {52012, "Number of Rows:"},
    {52013, "Borders:"},
    {52014, "Width:"},
    {52016, "Page Layout"},
    {52017, "Papersize"},
    {52018, "Width"},
    {52019, "Height"},
    {52020, "Margins"},
    {52021, "Top"},
    {52022, "Left"},
    {52023, "Bottom"},
    {52024, "Right"},
    {52025, "Custom Size"},
    {52026, "Orientation"},
    {52027, "&Portrait"},
    {52028, "&Landscape"},
    {52029, "&Printer"},
    {52030, "Lines"},
    {52031, "Left"},
    {52032, "Right"},
    {52033, "Top"},
    {52034, "Bottom"},
    {52035, "All"},
    {52036, "Draw Box"},
    {52037, "Double"},
    {52038, "Dotted"},
    {52039, "Color"},
    {52040, "Width"},
    {52041, "Space"},
    {52042, "Lines"},
    {52043, "Style"},
    {52044, "Shading"},
    {52045, "Borders"},
    {52050, "Paragraph Format"},
    {52051, "Alignment"},
    {52052, "Indentation"},
    {52053, "Left"},
    {52054, "First Line"},
    {52055, "Right"},
    {52056, "Spacing"},
    {52057, "Before"},
    {52058, "Linespacing"},
    {52059, "Value"},
    {52060, "After"},
    {52061, "multiple"},
    {52062, "at least"},
    {52063, "exactly"},
    {52070, "Tabs"},
    {52071, "Default tabstop:"},
    {52072, "&Delete"},
    {52073, "Delete &All"},
    {52074, "Tabstop"},
    {52075, "&Insert"},
    {52076, "&Alignment"},
    {52077, "Left"},
    {52078, "Right"},
    {52079, "Center"},
    {52080, "Decimal"},
    {52085, "Bullets"},
    {52090, "Symbol"},
    {52091, "Font"},
    {52100, "Find"},
    {52101, "Fi&nd what:"},
    {52102, "Match &whole word only"},
    {52103, "Match &case"},
    {52104, "Direction"},
    {52105, "&Up"},
    {52106, "&Down"},
    {52107, "&Find Next"},
    {52108, "Replace"},
    {52109, "Re&place with:"},
    {52110, "&Replace"},
    {52111, "Replace &All"},
    {56501,
     "RTF files (*.rtf)|*.RTF|HTML files (*.htm,*.html)|*.HTM;*.HTML|Text files (*.txt)|*.TXT|All files "
     "(*.*)|*.*"},
    {56502, "Do you want to abort operation?"},
    {56503, "Ready"},
    {56504, "reading ..."},
    {56505, "writing ..."},
    {56506, "formatting ..."},
    {56507, "formatting ..."},
    {56508, "initialize memory"},
    {56509, "no text selected"},
    {56510, "RICH"},
    {56511, "PLAIN"},
    {56512, "Internal Error"},
    {56513, "Delete all tab stops?"},
    {56518, "Graphic Files (*.BMP,*.WMF)|*.BMP;*.WMF"},
    {56519, "Graphic Files (*.BMP,*.WMF,*.JPG,*.GIF)|*.BMP;*.WMF;*.JPG;*.GIF"},
    {56520, "Textfiles (*.TXT)|*.TXT"},
    {56521, "Cannot use other objects than of type TRteObject."},
    {56522, "Graphic support was not linked. Please include unit RteEmOBJ to project."},
    {56523, "Delete the object"},
    {56524, "Insert new object"},
    {56525, "Save changed text?"},
    {56526, "Discard changes?"},
    {56527, "property NextToolBar was used recursively"},
    {56528, "Wrong ScreenResMode in object "},
    {56529, "Text not found"},
    {56530, "Insertpoint not defined. Provide tag or fieldname"},
    {56531, "This property is not yet supported"},
    {56532, "Please use only bitmaps"},
    {56533, "cannot append text to <self>"},
    {56534, "All colors in palette in use"},
    {56535, "Text-Writer class not found "},
    {56536, "Text-Reader class not found "},
    {56537, "Incorrect IO Class :"},
    {56538, "Mode not supported"},
    {56541, "Changes"},
    {56542, "Input"},
    {56543, "Delete"},
    {56544, "Attribute Modification"},
    {56545, "Indent Modification"},
    {56546, "Spacing Modification"},
    {56547, "Alignment Modification"},
    {56548, "Tabs Modification"},
    {56549, "Border Modification"},
    {56550, "Deletion"},
    {56551, "Drag and Drop"},
    {56552, "Paste"},
    {56560, "Left"},
    {56561, "Right"},
    {56562, "Centered"},
    {56563, "Justified"},
    {56564, "Yes"},
    {56565, "No"},
    {56729, "Text wurde nicht gefunden"},
    {58129, "Text nebyl nalezen"},
};

// The binary search in RteLoadResourceString depends on this order. An entry added out of order
// stops the build instead of making lookups silently miss. Equal ids pass this check, and lookup
// then returns the first of them.
static_assert(std::is_sorted(std::begin(StringTable), std::end(StringTable),
                             [](const TStringEntry& a, const TStringEntry& b) { return a.Id < b.Id; }));

// A text that the chosen language lacks is shown in English.
std::string LocalizedString(int id) {
    // GlobalLanguage is added to the id directly, so it holds the offset 200 x L. For example, id
    // 56529 with GlobalLanguage 200 looks up 56729, "Text wurde nicht gefunden".
    std::string text = RteLoadResourceString(id + GlobalLanguage);
    // The fallback fires when the offset id has no entry. For example, 52000 with GlobalLanguage
    // 200 finds nothing at 52200 and returns 52000's "OK". With GlobalLanguage 0 the first lookup
    // already used the plain id, so it is not repeated.
    if (text.empty() && GlobalLanguage != 0)
        text = RteLoadResourceString(id);
    return text;
}

// The default RteLoadStr. It matches the TRteLoadStr shape by writing the result into text instead
// of returning it.
void DefaultLoadStr(int id, std::string& text) {
    text = LocalizedString(id);
}

} // namespace

// 0 selects the untranslated texts. Any other value is an id offset, not a language index.
int GlobalLanguage = 0;
// Can be replaced to supply texts from elsewhere. RteString checks it for null before calling.
TRteLoadStr RteLoadStr = DefaultLoadStr;

std::string RteLoadResourceString(int id) {
    auto it = std::lower_bound(std::begin(StringTable), std::end(StringTable), id,
                               [](const TStringEntry& e, int key) { return e.Id < key; });
    // lower_bound gives the first entry whose id is not below the key, so the equality test
    // rejects the next higher id when the wanted one is absent.
    if (it != std::end(StringTable) && it->Id == id)
        return it->Text;
    return {};
}

std::string RteString(int id) {
    std::string text;
    // A null hook leaves text empty, so RteString then returns "".
    if (RteLoadStr)
        RteLoadStr(id, text);
    return text;
}

std::string RteUndoString(TRteUndoKind kind) {
    // The undo captions start at 56541 in the table, so a kind whose value is 0 maps to 56540.
    // That id has no entry, and the result is an empty string.
    return LocalizedString(56540 + int(kind));
}

} // namespace kx
