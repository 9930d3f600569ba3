/*
 * Writes and reads components in a binary stream of tagged values: a signature, then the
 * component's class name and name, a list of its properties ended by a null tag, and an empty list
 * of children. Properties are found and set through Qt's meta-object system; fonts, pens and
 * brushes go out as dotted sub-properties such as Font.Color, and colours and enumerations as
 * identifiers where a name exists, with every multi-byte number little-endian. TReader checks
 * lengths against what is left in the stream before reading, routes bad names and values through
 * Error so that an OnError handler can let reading go on past them, and skips the children it
 * finds. A depth counter bounds nested lists and components.
 */
#include "platform/graphics/ComponentStream.h"

#include "platform/core/Component.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsObjects.h"

#include <QMetaEnum>
#include <QMetaProperty>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

namespace {

// Every stream starts with these four bytes; ReadSignature rejects a stream that does not.
constexpr char Signature[4] = {'T', 'P', 'F', '0'};
// Lists and components inside each other deeper than this are taken as a damaged stream.
constexpr int MaxDepth = 32;

// Compares ignoring case for ASCII letters only; other bytes, including those of UTF-8 sequences,
// must match exactly. All property, sub-property and identifier names read back are matched this
// way.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

struct TNamedValue {
    std::int32_t Value;
    const char* Name;
};

// Serves both directions: NameOf returns the first entry with a given value, so a value listed
// twice would always be written by its first name, and a colour with no entry is written as a
// plain integer.
constexpr std::array<TNamedValue, 46> ColorNames{{
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {SystemColor(COLOR_INFOTEXT), "clInfoText"},
    {SystemColor(COLOR_INFOBK), "clInfoBk"},
    {SystemColor(COLOR_HOTLIGHT), "clHotLight"},
    {SystemColor(COLOR_GRADIENTACTIVECAPTION), "clGradientActiveCaption"},
    {SystemColor(COLOR_GRADIENTINACTIVECAPTION), "clGradientInactiveCaption"},
    {std::int32_t(0x1FFFFFFF), "clNone"},
    {std::int32_t(0x20000000), "clDefault"},
}};

// Character sets are written by name when one matches; any other value is written as an integer,
// which the reader takes in 0..255.
constexpr std::array<TNamedValue, 19> CharsetNames{{
    {ANSI_CHARSET, "ANSI_CHARSET"},
    {DEFAULT_CHARSET, "DEFAULT_CHARSET"},
    {SYMBOL_CHARSET, "SYMBOL_CHARSET"},
    {MAC_CHARSET, "MAC_CHARSET"},
    {SHIFTJIS_CHARSET, "SHIFTJIS_CHARSET"},
    {HANGEUL_CHARSET, "HANGEUL_CHARSET"},
    {130, "JOHAB_CHARSET"},
    {GB2312_CHARSET, "GB2312_CHARSET"},
    {CHINESEBIG5_CHARSET, "CHINESEBIG5_CHARSET"},
    {GREEK_CHARSET, "GREEK_CHARSET"},
    {TURKISH_CHARSET, "TURKISH_CHARSET"},
    {VIETNAMESE_CHARSET, "VIETNAMESE_CHARSET"},
    {HEBREW_CHARSET, "HEBREW_CHARSET"},
    {ARABIC_CHARSET, "ARABIC_CHARSET"},
    {BALTIC_CHARSET, "BALTIC_CHARSET"},
    {RUSSIAN_CHARSET, "RUSSIAN_CHARSET"},
    {THAI_CHARSET, "THAI_CHARSET"},
    {EASTEUROPE_CHARSET, "EASTEUROPE_CHARSET"},
    {OEM_CHARSET, "OEM_CHARSET"},
}};

// Linear search by value; nullptr when no entry matches, which the callers take as the cue to
// write an integer.
template <std::size_t N> const char* NameOf(const std::array<TNamedValue, N>& table, std::int32_t value) {
    for (const TNamedValue& e : table)
        if (e.Value == value)
            return e.Name;
    return nullptr;
}

// Case-insensitive lookup of a name; leaves value untouched and returns false when the name is
// unknown.
template <std::size_t N>
bool ValueOf(const std::array<TNamedValue, N>& table, const std::string& name, std::int32_t& value) {
    for (const TNamedValue& e : table)
        if (SameText(e.Name, name)) {
            value = e.Value;
            return true;
        }
    return false;
}

// Each of these arrays is indexed by the enum value it names: the writer uses the value as the
// index and the reader casts the found index back to the enum, so their order must follow the enum
// declarations. For FontStyleNames the index is the bit number in TFontStyles.
constexpr std::array<const char*, 4> FontStyleNames{"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
constexpr std::array<const char*, 3> FontPitchNames{"fpDefault", "fpVariable", "fpFixed"};
constexpr std::array<const char*, 7> PenStyleNames{"psSolid",      "psDash",  "psDot",        "psDashDot",
                                                   "psDashDotDot", "psClear", "psInsideFrame"};
constexpr std::array<const char*, 16> PenModeNames{
    "pmBlack",       "pmWhite",      "pmNop",         "pmNot",        "pmCopy",  "pmNotCopy",
    "pmMergePenNot", "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge",
    "pmMask",        "pmNotMask",    "pmXor",         "pmNotXor"};
constexpr std::array<const char*, 8> BrushStyleNames{"bsSolid",    "bsClear",     "bsHorizontal",
                                                     "bsVertical", "bsFDiagonal", "bsBDiagonal",
                                                     "bsCross",    "bsDiagCross"};

// Index of the first name matching case-insensitively, or -1 when none does.
template <std::size_t N> int IndexOfName(const std::array<const char*, N>& names, const std::string& name) {
    for (std::size_t i = 0; i < N; ++i)
        if (SameText(names[i], name))
            return int(i);
    return -1;
}

// A property holds a colour when its name says so, as the class library's colour properties do.
bool IsColorProperty(std::string_view name) {
    // E.g. BorderColor and color match, Colour does not; integer properties that match are written
    // and read with colour identifiers.
    constexpr std::string_view suffix = "Color";
    return name.size() >= suffix.size() && SameText(name.substr(name.size() - suffix.size()), suffix);
}

// One value as read, before it is given to a property.
struct TRawValue {
    TValueType Type = vaNull;
    std::int64_t Int = 0;
    std::string Text; // strings, words, binary data
    std::vector<std::string> Set;
};

} // namespace

// Returns false and leaves ident as it was when the value has no name in the table.
bool ColorToIdent(std::int32_t color, std::string& ident) {
    const char* name = NameOf(ColorNames, color);
    if (!name)
        return false;
    ident = name;
    return true;
}

bool IdentToColor(const std::string& ident, std::int32_t& color) {
    return ValueOf(ColorNames, ident, color);
}

// ---- writing -------------------------------------------------------------------------------------------

TWriter::TWriter(TStream& stream, int /*bufferSize*/) : FStream(stream) {}

void TWriter::WriteBytes(const void* data, std::size_t count) {
    FStream.WriteBuffer(data, std::int64_t(count));
}

// A tag is a single byte holding the TValueType.
void TWriter::WriteValue(TValueType value) {
    const std::uint8_t b = value;
    WriteBytes(&b, 1);
}

void TWriter::WriteSignature() {
    WriteBytes(Signature, sizeof Signature);
}

// The signature precedes the root component only.
void TWriter::WriteRootComponent(TComponent& root) {
    WriteSignature();
    WriteComponent(root);
}

void TWriter::WriteComponent(TComponent& component) {
    WriteStr(component.ClassName());
    WriteStr(component.GetName());
    WriteProperties(component);
    // Null tag ending the property list.
    WriteListEnd();
    // The objects own no components that are written with them: the list of children is empty.
    WriteListEnd();
}

// A short string: one length byte, then the bytes. Longer values are cut to their first 255 bytes,
// e.g. a 300-byte value loses its last 45.
void TWriter::WriteStr(const std::string& value) {
    const std::size_t n = std::min<std::size_t>(value.size(), 255);
    const std::uint8_t len = std::uint8_t(n);
    WriteBytes(&len, 1);
    WriteBytes(value.data(), n);
}

// Picks the narrowest of four tags that holds the value and writes it little-endian: 5 goes as
// vaInt8 05, 200 as vaInt16 C8 00, -200 as vaInt16 38 FF, 70000 as vaInt32.
void TWriter::WriteInteger(std::int64_t value) {
    if (value >= -128 && value <= 127) {
        WriteValue(vaInt8);
        const std::int8_t v = std::int8_t(value);
        WriteBytes(&v, 1);
    } else if (value >= -32768 && value <= 32767) {
        WriteValue(vaInt16);
        const std::int16_t v = std::int16_t(value);
        const std::uint8_t b[2] = {std::uint8_t(v & 0xFF), std::uint8_t((v >> 8) & 0xFF)};
        WriteBytes(b, 2);
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        WriteValue(vaInt32);
        const auto v = std::uint32_t(std::int32_t(value));
        const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                   std::uint8_t(v >> 24)};
        WriteBytes(b, 4);
    } else {
        WriteValue(vaInt64);
        const auto v = std::uint64_t(value);
        std::uint8_t b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = std::uint8_t(v >> (8 * i));
        WriteBytes(b, 8);
    }
}

void TWriter::WriteBoolean(bool value) {
    WriteValue(value ? vaTrue : vaFalse);
}

// Pure 7-bit text of at most 255 bytes uses the one-byte length of vaString; longer 7-bit text
// goes as vaLString, and anything with a byte of 0x80 or above as vaUTF8String, both with a
// four-byte little-endian length.
void TWriter::WriteString(const std::string& value) {
    const bool ascii = std::all_of(value.begin(), value.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii && value.size() <= 255) {
        WriteValue(vaString);
        WriteStr(value);
        return;
    }
    WriteValue(ascii ? vaLString : vaUTF8String);
    const auto n = std::uint32_t(value.size());
    const std::uint8_t b[4] = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16),
                               std::uint8_t(n >> 24)};
    WriteBytes(b, 4);
    WriteBytes(value.data(), value.size());
}

// Identifiers are short strings, so a name longer than 255 bytes is cut by WriteStr.
void TWriter::WriteIdent(const std::string& ident) {
    WriteValue(vaIdent);
    WriteStr(ident);
}

// Raw bytes after a four-byte little-endian length, read back by the QByteArray case of
// ReadPropertyValue.
void TWriter::WriteBinary(const std::string& data) {
    WriteValue(vaBinary);
    const auto n = std::uint32_t(data.size());
    const std::uint8_t b[4] = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16),
                               std::uint8_t(n >> 24)};
    WriteBytes(b, 4);
    WriteBytes(data.data(), data.size());
}

// Walks every property of the object's meta-object, base classes included, writing only what could
// be read back and set again.
void TWriter::WriteProperties(QObject& object) {
    const QMetaObject* meta = object.metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        // The name is part of the component's header; a property that a subclass declares again
        // is written once, as the subclass has it.
        if (std::string_view(p.name()) == "objectName" || meta->indexOfProperty(p.name()) != i)
            continue;
        // Properties that cannot be both read and written, or that are marked not stored, are left
        // out.
        if (!p.isReadable() || !p.isWritable() || !p.isStored())
            continue;
        // An object implementing TStoredProperties also decides property by property whether it is
        // written.
        if (const auto* stored = dynamic_cast<const TStoredProperties*>(&object);
            stored && !stored->IsPropertyStored(p))
            continue;
        WriteProperty(object, p);
    }
}

void TWriter::WriteProperty(QObject& object, const QMetaProperty& property) {
    // Most values are written under the property's own name. Fonts, pens, brushes and byte arrays
    // instead go out as one or more dotted entries, each read back by ReadPropertyValue as a
    // separate write of the property.
    const QVariant value = property.read(&object);
    const std::string name = property.name();
    const QMetaType type = property.metaType();
    // Writes key followed by the colour's identifier, or by an integer when ColorToIdent has no
    // name for it.
    auto colour = [&](const std::string& key, std::int32_t c) {
        WriteStr(key);
        std::string ident;
        if (ColorToIdent(c, ident))
            WriteIdent(ident);
        else
            WriteInteger(c);
    };

    // A font always writes Charset, Color, Height, Name and Style, and writes Pitch only when it
    // differs from fpDefault. The reader starts from the font the property already holds, so a
    // Pitch left out keeps the value the object has.
    if (type == QMetaType::fromType<TFont>()) {
        const TFont f = value.value<TFont>();
        WriteStr(name + ".Charset");
        if (const char* cs = NameOf(CharsetNames, f.Charset()))
            WriteIdent(cs);
        else
            WriteInteger(f.Charset());
        colour(name + ".Color", f.Color());
        WriteStr(name + ".Height");
        WriteInteger(f.Height());
        WriteStr(name + ".Name");
        WriteString(f.Name());
        if (f.Pitch() != fpDefault) {
            WriteStr(name + ".Pitch");
            WriteIdent(FontPitchNames[std::size_t(f.Pitch())]);
        }
        WriteStr(name + ".Style");
        // A set is a vaSet tag, one short string per member bit, and an empty string as the end.
        WriteValue(vaSet);
        for (std::size_t b = 0; b < FontStyleNames.size(); ++b)
            if (f.Style() & (1u << b))
                WriteStr(FontStyleNames[b]);
        WriteStr({});
        return;
    }
    // Only values that differ from black, pmCopy, psSolid and width 1 are written. On reading, the
    // pen the object already has supplies the rest, so an object whose pen starts from other
    // values keeps those.
    if (type == QMetaType::fromType<TPen>()) {
        const TPen pen = value.value<TPen>();
        if (pen.Color() != clBlack)
            colour(name + ".Color", pen.Color());
        if (pen.Mode() != pmCopy) {
            WriteStr(name + ".Mode");
            WriteIdent(PenModeNames[std::size_t(pen.Mode())]);
        }
        if (pen.Style() != psSolid) {
            WriteStr(name + ".Style");
            WriteIdent(PenStyleNames[std::size_t(pen.Style())]);
        }
        if (pen.Width() != 1) {
            WriteStr(name + ".Width");
            WriteInteger(pen.Width());
        }
        return;
    }
    // Same scheme as the pen: only a colour other than white and a style other than bsSolid are
    // written.
    if (type == QMetaType::fromType<TBrush>()) {
        const TBrush brush = value.value<TBrush>();
        if (brush.Color() != clWhite)
            colour(name + ".Color", brush.Color());
        if (brush.Style() != bsSolid) {
            WriteStr(name + ".Style");
            WriteIdent(BrushStyleNames[std::size_t(brush.Style())]);
        }
        return;
    }
    // Byte arrays go under a Data sub-name, the only form the reader accepts for them.
    if (type == QMetaType::fromType<QByteArray>()) {
        const QByteArray data = value.toByteArray();
        WriteStr(name + ".Data");
        WriteBinary(std::string(data.constData(), std::size_t(data.size())));
        return;
    }
    // Only keys whose value is a single bit are written, so a key combining bits, or zero, is
    // never named. E.g. with keys A=1, B=2 and AB=3, the value 3 goes out as A and B.
    if (property.isFlagType()) {
        const QMetaEnum e = property.enumerator();
        const int bits = value.toInt();
        WriteStr(name);
        WriteValue(vaSet);
        for (int k = 0; k < e.keyCount(); ++k) {
            const int v = e.value(k);
            if (v != 0 && (v & (v - 1)) == 0 && (bits & v) == v)
                WriteStr(e.key(k));
        }
        WriteStr({});
        return;
    }
    // A value with no key of its own is written as a plain integer; the reader takes an integer
    // only when it maps to a key.
    if (property.isEnumType()) {
        const QMetaEnum e = property.enumerator();
        const char* key = e.valueToKey(value.toInt());
        WriteStr(name);
        if (key)
            WriteIdent(key);
        else
            WriteInteger(value.toInt());
        return;
    }
    switch (type.id()) {
    case QMetaType::Bool:
        WriteStr(name);
        WriteBoolean(value.toBool());
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // Integers whose property name ends in Color go through the colour table, so a named
        // colour goes out as its identifier.
        if (IsColorProperty(name))
            colour(name, std::int32_t(value.toLongLong()));
        else {
            WriteStr(name);
            WriteInteger(value.toLongLong());
        }
        return;
    // The QString is written as UTF-8, which WriteString tags as vaUTF8String as soon as it holds
    // a non-ASCII character.
    case QMetaType::QString:
        WriteStr(name);
        WriteString(value.toString().toStdString());
        return;
    default:
        // A type the binary form has no place for is not written.
        return;
    }
}

// ---- reading -------------------------------------------------------------------------------------------

TReader::TReader(TStream& stream, int /*bufferSize*/) : FStream(stream) {}

// Bytes left from the current position; 0 when the stream reports a position below zero or past
// its size, so such a stream reads as exhausted.
std::int64_t TReader::Remaining() {
    const std::int64_t pos = FStream.Position();
    const std::int64_t size = FStream.Size();
    return pos < 0 || size < pos ? 0 : size - pos;
}

// Every read is checked here first, so a damaged length or count raises EReadError instead of
// reading past the end.
void TReader::ReadBytes(void* data, std::int64_t count) {
    if (count < 0 || count > Remaining())
        throw EReadError("Stream read error");
    FStream.ReadBuffer(data, count);
}

void TReader::ReadSignature() {
    char sig[4] = {};
    // A stream shorter than the signature is reported as a format error, not a read error.
    if (Remaining() < 4)
        throw EReadError("Invalid stream format");
    ReadBytes(sig, 4);
    if (std::memcmp(sig, Signature, 4) != 0)
        throw EReadError("Invalid stream format");
}

TValueType TReader::ReadValue() {
    std::uint8_t b = 0;
    ReadBytes(&b, 1);
    // vaDouble is the highest tag accepted; any larger byte is taken as damage.
    if (b > vaDouble)
        throw EReadError("Invalid property value");
    return TValueType(b);
}

// Peeks at the next tag by reading it and stepping back one byte. At the end of the stream it
// throws like any read, so a list must be closed by a null tag.
TValueType TReader::NextValue() {
    const TValueType v = ReadValue();
    FStream.Seek(-1, soCurrent);
    return v;
}

bool TReader::EndOfList() {
    return NextValue() == vaNull;
}

void TReader::ReadListEnd() {
    if (ReadValue() != vaNull)
        throw EReadError("Invalid property value");
}

// A length byte and up to 255 bytes, mirroring WriteStr.
std::string TReader::ReadStr() {
    std::uint8_t len = 0;
    ReadBytes(&len, 1);
    std::string s(len, '\0');
    ReadBytes(s.data(), len);
    return s;
}

std::int64_t TReader::ReadInteger() {
    const TValueType t = ReadValue();
    // Assembles n little-endian bytes from the highest down, then the cast to the signed width
    // sign-extends: vaInt16 bytes 38 FF give 0xFF38, which is -200.
    auto bytes = [&](int n) {
        std::uint8_t b[8] = {};
        ReadBytes(b, n);
        std::uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | b[i];
        return v;
    };
    switch (t) {
    case vaInt8:
        return std::int8_t(bytes(1));
    case vaInt16:
        return std::int16_t(bytes(2));
    case vaInt32:
        return std::int32_t(bytes(4));
    case vaInt64:
        return std::int64_t(bytes(8));
    default:
        throw EReadError("Invalid property value");
    }
}

// Accepts every string tag the format has: short strings, long 8-bit and UTF-8 strings taken byte
// for byte, and UTF-16 strings converted to UTF-8.
std::string TReader::ReadString() {
    const TValueType t = ReadValue();
    auto length = [&]() {
        std::uint8_t b[4] = {};
        ReadBytes(b, 4);
        return std::int64_t(std::uint32_t(b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24)));
    };
    switch (t) {
    case vaString:
        return ReadStr();
    case vaLString:
    case vaUTF8String: {
        const std::int64_t n = length();
        // The length is compared with what is left before the buffer is allocated, so a damaged
        // length of up to 4 GiB cannot force a large allocation.
        if (n > Remaining())
            throw EReadError("Stream read error");
        std::string s(std::size_t(n), '\0');
        ReadBytes(s.data(), n);
        return s;
    }
    case vaWString: {
        const std::int64_t n = length();
        // Two bytes per unit, hence the half of Remaining.
        if (n > Remaining() / 2)
            throw EReadError("Stream read error");
        std::u16string w(std::size_t(n), u'\0');
        for (auto& c : w) {
            std::uint8_t b[2];
            ReadBytes(b, 2);
            c = char16_t(b[0] | (b[1] << 8));
        }
        return QString::fromStdU16String(w).toStdString();
    }
    default:
        throw EReadError("Invalid property value");
    }
}

// The boolean, nil and null tags read as the words they stand for, so a caller reading an
// identifier also accepts these tags.
std::string TReader::ReadIdent() {
    const TValueType t = ReadValue();
    switch (t) {
    case vaIdent:
        return ReadStr();
    case vaFalse:
        return "False";
    case vaTrue:
        return "True";
    case vaNil:
        return "nil";
    case vaNull:
        return "Null";
    default:
        throw EReadError("Invalid property value");
    }
}

bool TReader::ReadBoolean() {
    const TValueType t = ReadValue();
    if (t == vaTrue || t == vaFalse)
        return t == vaTrue;
    throw EReadError("Invalid property value");
}

// Skips one value of any tag without interpreting it, recursing into lists and collections; used
// to pass over properties that are unknown or could not be set.
void TReader::SkipValue() {
    // Depth past MaxDepth is taken as a damaged stream; the counter is cleared so that a later
    // read starts from zero.
    if (++FDepth > MaxDepth) {
        FDepth = 0;
        throw EReadError("Invalid stream format");
    }
    // Lowers the depth again however the call ends, including by an exception.
    struct TLeave {
        int& Depth;
        ~TLeave() {
            if (Depth > 0)
                --Depth;
        }
    } leave{FDepth};
    // Moves past n bytes after checking them against what is left.
    auto skip = [&](std::int64_t n) {
        if (n < 0 || n > Remaining())
            throw EReadError("Stream read error");
        FStream.Seek(n, soCurrent);
    };
    auto length = [&]() {
        std::uint8_t b[4] = {};
        ReadBytes(b, 4);
        return std::int64_t(std::uint32_t(b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24)));
    };
    const TValueType t = ReadValue();
    switch (t) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
        return;
    case vaList:
        while (!EndOfList())
            SkipValue();
        ReadListEnd();
        return;
    case vaInt8:
        skip(1);
        return;
    case vaInt16:
        skip(2);
        return;
    case vaInt32:
    // vaSingle shares the four-byte case, and the other 8-byte number tags share vaInt64's;
    // vaExtended takes 10.
    case vaSingle:
        skip(4);
        return;
    case vaInt64:
    case vaCurrency:
    case vaDate:
    case vaDouble:
        skip(8);
        return;
    case vaExtended:
        skip(10);
        return;
    case vaString:
    case vaIdent:
        ReadStr();
        return;
    case vaBinary:
    case vaLString:
    case vaUTF8String:
        skip(length());
        return;
    case vaWString: {
        const std::int64_t n = length();
        // Length in UTF-16 units, two bytes each.
        skip(n * 2);
        return;
    }
    case vaSet:
        // Members are short strings up to an empty one.
        while (!ReadStr().empty()) {
        }
        return;
    case vaCollection:
        // Each collection item may start with an integer and then holds a list of properties, each
        // skipped by name and value.
        while (!EndOfList()) {
            const TValueType next = NextValue();
            if (next == vaInt8 || next == vaInt16 || next == vaInt32)
                ReadInteger();
            if (ReadValue() != vaList)
                throw EReadError("Invalid property value");
            while (!EndOfList())
                SkipProperty();
            ReadListEnd();
        }
        ReadListEnd();
        return;
    }
}

// A property is its name as a short string followed by its value.
void TReader::SkipProperty() {
    ReadStr();
    SkipValue();
}

// Lets OnError decide. When the handler sets handled, reading goes on and the caller skips what
// caused the error; otherwise EReadError is thrown.
void TReader::Error(const std::string& message) {
    bool handled = false;
    if (OnError)
        OnError(*this, message, handled);
    if (!handled)
        throw EReadError(message);
}

void TReader::ReadRootComponent(TComponent& root) {
    // The depth count starts from zero for each root, whatever an earlier failed read left in it.
    FDepth = 0;
    ReadSignature();
    ReadComponentBody(root);
}

void TReader::ReadComponentBody(TComponent& component) {
    // A prefix byte F0-FF carries flags of inherited and inline components, and a position.
    if (Remaining() > 0) {
        std::uint8_t b = 0;
        ReadBytes(&b, 1);
        if ((b & 0xF0) == 0xF0) {
            if (b & 0x02) // the child position follows
                ReadInteger();
        } else {
            FStream.Seek(-1, soCurrent);
        }
    }
    // Kept in ComponentClassName; it is not compared with the component's class here.
    ComponentClassName = ReadStr();
    const std::string name = ReadStr();
    // A name the component refuses goes through Error, so a handler can let the rest of the
    // component be read.
    try {
        component.SetName(name);
    } catch (const Exception& e) {
        Error(e.Message());
    }
    while (!EndOfList())
        ReadProperty(component);
    // The first null ends the properties; the one below ends the list of children.
    ReadListEnd();
    // Components the object owns are not read: objects create their own parts.
    while (!EndOfList())
        SkipComponent();
    ReadListEnd();
}

// Reads past a child component the way ReadComponentBody reads the root, together with its own
// nested children, counting depth so that deep nesting ends as a format error.
void TReader::SkipComponent() {
    if (++FDepth > MaxDepth)
        throw EReadError("Invalid stream format");
    std::uint8_t b = 0;
    ReadBytes(&b, 1);
    if ((b & 0xF0) == 0xF0) {
        if (b & 0x02)
            ReadInteger();
    } else {
        FStream.Seek(-1, soCurrent);
    }
    ReadStr();
    ReadStr();
    while (!EndOfList())
        SkipProperty();
    ReadListEnd();
    while (!EndOfList())
        SkipComponent();
    ReadListEnd();
    --FDepth;
}

void TReader::ReadProperty(QObject& object) {
    // Splits the name at the first dot: Font.Color gives Font and Color, and a plain Caption gives
    // an empty sub-name.
    const std::string fullName = ReadStr();
    const std::size_t dot = fullName.find('.');
    const std::string name = fullName.substr(0, dot);
    const std::string subName = dot == std::string::npos ? std::string() : fullName.substr(dot + 1);
    const QMetaObject* meta = object.metaObject();
    int index = -1;
    // Searches from the last property down, matching case-insensitively, so a property a subclass
    // declares again is found in its derived form. objectName is never set from here, since the
    // name comes from the header.
    for (int i = meta->propertyCount() - 1; i >= 0 && index < 0; --i)
        if (SameText(meta->property(i).name(), name) && name != "objectName")
            index = i;
    // The skip runs only when OnError handled the error; the unknown value is then skipped whole.
    if (index < 0) {
        Error("Property " + fullName + " does not exist");
        SkipValue();
        return;
    }
    const QMetaProperty p = meta->property(index);
    // Remembered so that a value that fails halfway can be skipped from its start.
    const std::int64_t start = FStream.Position();
    QVariant value;
    try {
        value = ReadPropertyValue(object, p, subName);
    } catch (const EReadError&) {
        // A value of the wrong kind: it is skipped as a whole when the error is handled.
        FStream.Seek(start, soBeginning);
        Error("Invalid property value of " + fullName);
        SkipValue();
        return;
    }
    // A value that read correctly but that the property refuses is reported after the stream has
    // moved past it, so no skip is needed.
    if (!value.isValid() || !p.write(&object, value))
        Error("Invalid property value of " + fullName);
}

// Reads one value for property and converts it to the QVariant the property takes, throwing
// EReadError for a wrong tag, an unknown name or a number out of range. subName selects the part
// of a font, pen, brush or byte array.
QVariant TReader::ReadPropertyValue(QObject& object, const QMetaProperty& property,
                                    const std::string& subName) {
    const QMetaType type = property.metaType();
    // Accepts a colour identifier from ColorNames or an integer.
    auto readColor = [&]() -> std::int32_t {
        if (NextValue() == vaIdent) {
            std::int32_t c = 0;
            if (!IdentToColor(ReadIdent(), c))
                throw EReadError("Invalid property value");
            return c;
        }
        return std::int32_t(ReadInteger());
    };
    // For the enum name arrays: accepts a name or its index, e.g. pmXor and 14 both give the value
    // at index 14.
    auto readNamed = [&](const auto& names) {
        if (NextValue() == vaIdent) {
            const int i = IndexOfName(names, ReadIdent());
            if (i < 0)
                throw EReadError("Invalid property value");
            return i;
        }
        const std::int64_t v = ReadInteger();
        if (v < 0 || v >= std::int64_t(names.size()))
            throw EReadError("Invalid property value");
        return int(v);
    };
    auto readSet = [&]() {
        if (ReadValue() != vaSet)
            throw EReadError("Invalid property value");
        std::vector<std::string> names;
        for (std::string s = ReadStr(); !s.empty(); s = ReadStr())
            names.push_back(s);
        return names;
    };
    // Range checks keep out values the narrower targets could not hold, such as a charset above
    // 255.
    auto readInt = [&](std::int64_t lo, std::int64_t hi) {
        const std::int64_t v = ReadInteger();
        if (v < lo || v > hi)
            throw EReadError("Invalid property value");
        return v;
    };

    if (type == QMetaType::fromType<TFont>()) {
        // Starts from the font the property holds, changes the one part named by subName and hands
        // the whole font back; each dotted entry is a separate write of the property.
        TFont f = property.read(&object).value<TFont>();
        if (SameText(subName, "Charset")) {
            std::int32_t cs = 0;
            if (NextValue() == vaIdent) {
                if (!ValueOf(CharsetNames, ReadIdent(), cs))
                    throw EReadError("Invalid property value");
            } else {
                cs = std::int32_t(readInt(0, 255));
            }
            f.SetCharset(TFontCharset(cs));
        } else if (SameText(subName, "Color")) {
            f.SetColor(readColor());
        } else if (SameText(subName, "Height")) {
            f.SetHeight(int(readInt(-32768, 32767)));
        } else if (SameText(subName, "Size")) {
            f.SetSize(int(readInt(-32768, 32767)));
        } else if (SameText(subName, "Name")) {
            f.SetName(ReadString());
        } else if (SameText(subName, "Pitch")) {
            f.SetPitch(TFontPitch(readNamed(FontPitchNames)));
        } else if (SameText(subName, "Style")) {
            TFontStyles style = 0;
            for (const std::string& n : readSet()) {
                const int i = IndexOfName(FontStyleNames, n);
                if (i < 0)
                    throw EReadError("Invalid property value");
                style = TFontStyles(style | (1u << i));
            }
            f.SetStyle(style);
        } else {
            throw EReadError("Invalid property value");
        }
        return QVariant::fromValue(f);
    }
    if (type == QMetaType::fromType<TPen>()) {
        TPen pen = property.read(&object).value<TPen>();
        if (SameText(subName, "Color"))
            pen.SetColor(readColor());
        else if (SameText(subName, "Mode"))
            pen.SetMode(TPenMode(readNamed(PenModeNames)));
        else if (SameText(subName, "Style"))
            pen.SetStyle(TPenStyle(readNamed(PenStyleNames)));
        else if (SameText(subName, "Width"))
            pen.SetWidth(int(readInt(0, 10000)));
        else
            throw EReadError("Invalid property value");
        return QVariant::fromValue(pen);
    }
    if (type == QMetaType::fromType<TBrush>()) {
        TBrush brush = property.read(&object).value<TBrush>();
        if (SameText(subName, "Color"))
            brush.SetColor(readColor());
        else if (SameText(subName, "Style"))
            brush.SetStyle(TBrushStyle(readNamed(BrushStyleNames)));
        else
            throw EReadError("Invalid property value");
        return QVariant::fromValue(brush);
    }
    if (type == QMetaType::fromType<QByteArray>()) {
        // Only the Data sub-name with a vaBinary tag is accepted, matching WriteProperty.
        if (!SameText(subName, "Data") || ReadValue() != vaBinary)
            throw EReadError("Invalid property value");
        std::uint8_t b[4] = {};
        ReadBytes(b, 4);
        const std::int64_t n =
            std::int64_t(std::uint32_t(b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24)));
        if (n > Remaining())
            throw EReadError("Stream read error");
        QByteArray data(qsizetype(n), Qt::Uninitialized);
        ReadBytes(data.data(), n);
        return data;
    }
    // Past this point only plain names are valid; a dotted name on any other type is an error.
    if (!subName.empty())
        throw EReadError("Invalid property value");
    if (property.isFlagType()) {
        const QMetaEnum e = property.enumerator();
        int bits = 0;
        // Each member's name is turned into its value with keyToValue and the values are ORed
        // together; one unknown member rejects the whole set.
        for (const std::string& n : readSet()) {
            bool ok = false;
            const int v = e.keyToValue(n.c_str(), &ok);
            if (!ok)
                throw EReadError("Invalid property value");
            bits |= v;
        }
        return bits;
    }
    if (property.isEnumType()) {
        const QMetaEnum e = property.enumerator();
        // An identifier is matched to the enum's keys ignoring ASCII case; an integer must fit in
        // int and be a value with a key.
        if (NextValue() == vaIdent) {
            const std::string key = ReadIdent();
            for (int k = 0; k < e.keyCount(); ++k)
                if (SameText(e.key(k), key))
                    return e.value(k);
            throw EReadError("Invalid property value");
        }
        const std::int64_t v = ReadInteger();
        if (!e.valueToKey(int(v)) || v != std::int64_t(int(v)))
            throw EReadError("Invalid property value");
        return int(v);
    }
    switch (type.id()) {
    case QMetaType::Bool:
        return ReadBoolean();
    // Of the integer types only Int is read back; Int properties named like colours also take
    // identifiers.
    case QMetaType::Int:
        if (IsColorProperty(property.name()))
            return readColor();
        return int(readInt(INT32_MIN, INT32_MAX));
    // The UTF-8 bytes from ReadString become the QString.
    case QMetaType::QString:
        return QString::fromStdString(ReadString());
    default:
        throw EReadError("Invalid property value");
    }
}

} // namespace kx
