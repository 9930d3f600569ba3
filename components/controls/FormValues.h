// The value encoding of binary form descriptions, as far as list-valued properties need it: each
// value is a type byte and its data (integers in 1, 2 or 4 little-endian bytes, strings with a
// length prefix, booleans as the type byte alone), a list is a list byte, values and a null byte.
#pragma once

#include "platform/core/Exception.h"

#include <cstdint>
#include <string>

namespace kx {

enum TFormValueKind : uint8_t {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaString = 6,
    vaFalse = 8,
    vaTrue = 9,
    vaLString = 12,
    vaUTF8String = 20,
};

class TFormValueWriter {
public:
    void WriteListBegin() { FData += char(vaList); }
    void WriteListEnd() { FData += char(vaNull); }
    void WriteInteger(int32_t value);
    void WriteBoolean(bool value) { FData += char(value ? vaTrue : vaFalse); }
    void WriteString(const std::string& value);
    // A property name: a length byte and the name.
    void WritePropName(const std::string& name);
    const std::string& Data() const { return FData; }

private:
    std::string FData;
};

// Reads values back; damaged or short data raises EReadError "Invalid property value".
class TFormValueReader {
public:
    explicit TFormValueReader(const std::string& data) : FData(data) {}
    void ReadListBegin();
    void ReadListEnd();
    bool EndOfList() const;
    int32_t ReadInteger();
    bool ReadBoolean();
    std::string ReadString();
    std::string ReadPropName();
    bool AtEnd() const { return FPos >= FData.size(); }

private:
    uint8_t Byte();
    TFormValueKind Type();
    std::string Bytes(size_t count);
    const std::string& FData;
    size_t FPos = 0;
};

} // namespace kx
