// The binary component stream: a component's class name, name and published properties (its
// Q_PROPERTY list) in the class library's binary form ("TPF0"), written by TWriter and read back
// by TReader. Embedded objects of the rich-text engine keep their settings in it.
//
// Values are tagged by a type byte (TValueType). Integers take the smallest of 8, 16 or 32 bits,
// strings are short strings up to 255 bytes, booleans and enumerations are written as words,
// sets as lists of member names, colours by their name when they have one. The platform's font,
// pen and brush are written as their own properties under the property's name ("Font.Height"),
// and a QByteArray property as a binary block named property + ".Data".
//
// Reading is bounded: every length is checked against the bytes left, nesting is limited, and a
// property the component does not know (or a value that does not fit its type) is reported to
// OnError, which may mark it handled; the value is then skipped and reading goes on.
#pragma once

#include "platform/core/Exception.h"

#include <QVariant>

#include <cstdint>
#include <functional>
#include <string>

class QMetaProperty;
class QObject;

namespace kx {

class TComponent;
class TStream;

enum TValueType : std::uint8_t {
    vaNull,
    vaList,
    vaInt8,
    vaInt16,
    vaInt32,
    vaExtended,
    vaString,
    vaIdent,
    vaFalse,
    vaTrue,
    vaBinary,
    vaSet,
    vaLString,
    vaNil,
    vaCollection,
    vaSingle,
    vaCurrency,
    vaDate,
    vaWString,
    vaInt64,
    vaUTF8String,
    vaDouble,
};

// A component whose published properties are stored only under conditions answers here which
// ones to write; without it every property is written.
class TStoredProperties {
public:
    virtual bool IsPropertyStored(const QMetaProperty& property) const = 0;

protected:
    ~TStoredProperties() = default;
};

// The colour names of the class library ("clBlack", "clWindow", ...).
bool ColorToIdent(std::int32_t color, std::string& ident);
bool IdentToColor(const std::string& ident, std::int32_t& color);

class TWriter {
public:
    // The buffer size is that of the class library's writer; the stream is written directly.
    TWriter(TStream& stream, int bufferSize);

    // "TPF0", then the component.
    void WriteRootComponent(TComponent& root);
    void WriteSignature();
    // Class name, name, the stored published properties and the (empty) list of children.
    void WriteComponent(TComponent& component);
    void WriteProperties(QObject& object);

    void WriteValue(TValueType value);
    void WriteInteger(std::int64_t value);
    void WriteBoolean(bool value);
    // A text (UTF-8): a short string, a long one beyond 255 bytes, UTF-8 tagged when not ASCII.
    void WriteString(const std::string& value);
    void WriteIdent(const std::string& ident);
    // A short string without type: a length byte and at most 255 bytes.
    void WriteStr(const std::string& value);
    void WriteBinary(const std::string& data);
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }

private:
    void WriteProperty(QObject& object, const QMetaProperty& property);
    void WriteBytes(const void* data, std::size_t count);

    TStream& FStream;
};

class TReader {
public:
    // Called for every error while reading a property; Handled = true skips it.
    using TReaderError = std::function<void(TReader& reader, const std::string& message, bool& handled)>;

    TReader(TStream& stream, int bufferSize);

    // Reads a component written by WriteRootComponent into root: its name and the properties.
    // A wrong signature raises EReadError "Invalid stream format".
    void ReadRootComponent(TComponent& root);
    void ReadSignature();
    // The next value's type without reading it.
    TValueType NextValue();
    TValueType ReadValue();
    bool EndOfList();
    void ReadListEnd();
    std::string ReadStr();
    std::int64_t ReadInteger();
    std::string ReadString();
    std::string ReadIdent();
    bool ReadBoolean();
    // Skips one value of any type.
    void SkipValue();

    TReaderError OnError;
    // The class name read with the component.
    std::string ComponentClassName;

private:
    void ReadComponentBody(TComponent& component);
    void ReadProperty(QObject& object);
    void SkipComponent();
    void SkipProperty();
    QVariant ReadPropertyValue(QObject& object, const QMetaProperty& property, const std::string& subName);
    void Error(const std::string& message);
    void ReadBytes(void* data, std::int64_t count);
    std::int64_t Remaining();

    TStream& FStream;
    int FDepth = 0;
};

} // namespace kx
