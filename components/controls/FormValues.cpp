/*
 * The writer appends each value to one growing byte string, choosing the shortest integer width
 * and a short or long string form. The reader walks the same bytes with a position cursor and
 * throws EReadError on a wrong type byte or on data that ends early. A list is read as
 * ReadListBegin, then values while EndOfList is false, then ReadListEnd.
 */
#include "components/controls/FormValues.h"

namespace kx {

namespace {

[[noreturn]] void Invalid() {
    throw EReadError("Invalid property value");
}

} // namespace

void TFormValueWriter::WriteInteger(int32_t value) {
    // The shortest form wins: 100 takes two bytes (type, 64 hex), 1000 takes vaInt16 then E8 03
    // low byte first, and 70000 takes vaInt32 and four bytes.
    if (value >= -128 && value <= 127) {
        FData += char(vaInt8);
        // Only the low byte is kept; the reader sign-extends it, so -1 is stored as FF and reads
        // back as -1.
        FData += char(value);
    } else if (value >= -32768 && value <= 32767) {
        FData += char(vaInt16);
        for (int i = 0; i < 2; ++i)
            FData += char((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    } else {
        FData += char(vaInt32);
        for (int i = 0; i < 4; ++i)
            FData += char((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    }
}

void TFormValueWriter::WriteString(const std::string& value) {
    // Up to 255 bytes the length fits one byte; longer strings switch to vaLString with a
    // four-byte little-endian length.
    if (value.size() <= 255) {
        FData += char(vaString);
        FData += char(value.size());
    } else {
        FData += char(vaLString);
        const auto n = static_cast<uint32_t>(value.size());
        for (int i = 0; i < 4; ++i)
            FData += char((n >> (8 * i)) & 0xFF);
    }
    FData += value;
}

void TFormValueWriter::WritePropName(const std::string& name) {
    // Names are cut to 255 bytes so the length byte and the bytes written agree.
    FData += char(std::min<size_t>(name.size(), 255));
    FData += name.substr(0, 255);
}

uint8_t TFormValueReader::Byte() {
    if (FPos >= FData.size())
        Invalid();
    return static_cast<uint8_t>(FData[FPos++]);
}

TFormValueKind TFormValueReader::Type() {
    return static_cast<TFormValueKind>(Byte());
}

std::string TFormValueReader::Bytes(size_t count) {
    // Checking against the remaining bytes, not FPos + count, keeps a huge length from damaged
    // data from wrapping the sum.
    if (count > FData.size() - FPos)
        Invalid();
    std::string s = FData.substr(FPos, count);
    FPos += count;
    return s;
}

void TFormValueReader::ReadListBegin() {
    if (Type() != vaList)
        Invalid();
}

void TFormValueReader::ReadListEnd() {
    if (Type() != vaNull)
        Invalid();
}

// Peeks without advancing; ReadListEnd is what consumes the null byte.
bool TFormValueReader::EndOfList() const {
    if (FPos >= FData.size())
        throw EReadError("Invalid property value");
    return FData[FPos] == char(vaNull);
}

int32_t TFormValueReader::ReadInteger() {
    switch (Type()) {
    case vaInt8:
        return static_cast<int8_t>(Byte());
    case vaInt16: {
        const uint32_t lo = Byte(), hi = Byte();
        // The int16_t cast restores the sign: lo 18, hi FC gives FC18 hex, which is -1000.
        return static_cast<int16_t>(lo | (hi << 8));
    }
    case vaInt32: {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return static_cast<int32_t>(v);
    }
    default:
        Invalid();
    }
}

bool TFormValueReader::ReadBoolean() {
    const TFormValueKind t = Type();
    if (t != vaTrue && t != vaFalse)
        Invalid();
    return t == vaTrue;
}

std::string TFormValueReader::ReadString() {
    const TFormValueKind t = Type();
    if (t == vaString)
        return Bytes(Byte());
    // Both kinds carry a four-byte little-endian length before the bytes.
    if (t == vaLString || t == vaUTF8String) {
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i)
            n |= static_cast<uint32_t>(Byte()) << (8 * i);
        return Bytes(n);
    }
    Invalid();
}

// Property names have no type byte, only the length byte.
std::string TFormValueReader::ReadPropName() {
    return Bytes(Byte());
}

} // namespace kx
