// Field streams: ordered lists of numbered text fields with a text form. A profile keeps all its
// settings in one IDFieldSeparatorStream, and the profile file stores that text.
//
// Text form of an IDFieldSeparatorStream: per field in list order, the field number as one byte,
// the value and the separator byte (0x01). So a number must lie in 2-255 (0 ends the text, 1 is
// the separator) and a value must hold neither a NUL nor the separator.
#pragma once

#include "server/DynString.h"
#include "server/LinkList.h"

#include <array>
#include <string_view>

namespace kx {

class FSField : public QLinkEntry {
public:
    FSField(int id, const char* text) : FId(id), FText(text, 64) {}
    int Id() const { return FId; }
    const char* Text() const { return FText.Data(); }
    const DynString& Value() const { return FText; }

private:
    int FId;
    DynString FText;
};

class FieldStream {
public:
    // With unique numbers, setting a field replaces the field of that number.
    explicit FieldStream(bool uniqueNumbers);
    virtual ~FieldStream();
    FieldStream(const FieldStream&) = delete;
    FieldStream& operator=(const FieldStream&) = delete;

    // Replaces the fields by those of the text (up to its first NUL); returns the field count.
    virtual int Parse(std::string_view text) = 0;
    // Writes the text form into the destination; returns the field count.
    virtual int Write(DynString& dest) = 0;

    void Clear();
    // Appends the field at the end of the order, so a changed field moves to the end.
    void SetField(int number, const char* text);
    FSField* FindField(int number) const;
    // Copies the field's value into the destination (empty when there is no such field).
    const char* GetField(int number, DynString& dest) const;
    void Rewind() { FFields.Rewind(); }
    bool NextField(int& number, DynString& value);
    int Count() const { return FFields.Count(); }

protected:
    virtual void Lock() {}
    virtual void Unlock() {}
    virtual FSField* NewField(int number, const char* text);

private:
    QLinkList FFields;
    bool FUniqueNumbers;
    // The first field of each number that fits a byte (the numbers the text form can hold), so
    // that a look-up does not walk the list: the passes look fields up many times a second.
    std::array<FSField*, 256> FIndex{};
};

class IDFieldSeparatorStream : public FieldStream {
public:
    explicit IDFieldSeparatorStream(bool uniqueNumbers);

    int Parse(std::string_view text) override;
    int Write(DynString& dest) override;

    void SetSeparator(char separator) { FSeparator = separator; }
    // With keepTrailing cleared the very last separator is left off.
    void SetKeepTrailing(bool keepTrailing) { FKeepTrailing = keepTrailing; }

private:
    char FSeparator = '\x01';
    bool FKeepTrailing = true;
    DynString FScratch;
};

} // namespace kx
