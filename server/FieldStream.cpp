/*
 * Keeps numbered text fields in a linked list in insertion order, with an array that maps each
 * number from 0 to 255 to its first field. SetField appends to the list and fills the array;
 * FindField reads the array or walks the list, and NextField steps the list's own cursor after
 * Rewind. IDFieldSeparatorStream turns a separator-joined text into fields (Parse) and fields back
 * into that text (Write), each between the Lock and Unlock hooks.
 */
#include "server/FieldStream.h"

#include <cstring>
#include <memory>
#include <string>

namespace kx {

FieldStream::FieldStream(bool uniqueNumbers) : FFields(false, false), FUniqueNumbers(uniqueNumbers) {}

FieldStream::~FieldStream() {
    FFields.Clear(true);
}

namespace {

bool Indexed(int number) {
    return number >= 0 && number < 256;
}

} // namespace

void FieldStream::Clear() {
    FFields.Clear(true);
    // The array is reset together with the list, so it never points at a deleted field.
    FIndex.fill(nullptr);
}

FSField* FieldStream::NewField(int number, const char* text) {
    return new FSField(number, text);
}

void FieldStream::SetField(int number, const char* text) {
    // With unique numbers, the old field and its array slot go first, so the new field takes the
    // slot.
    if (FUniqueNumbers)
        if (FSField* old = FindField(number)) {
            FFields.Remove(old, true);
            if (Indexed(number))
                FIndex[size_t(number)] = nullptr;
        }
    // Should Append throw, the unique_ptr still deletes the field.
    std::unique_ptr<FSField> field(NewField(number, text));
    FFields.Append(field.get());
    // Only an empty slot is filled, so with repeated numbers the array keeps the earliest field of
    // that number.
    if (Indexed(number) && !FIndex[size_t(number)])
        FIndex[size_t(number)] = field.get();
    field.release(); // owned by the list from now on
}

FSField* FieldStream::FindField(int number) const {
    if (Indexed(number))
        return FIndex[size_t(number)];
    // Walks without the cursor, so a loop over Rewind/NextField may look fields up.
    for (QLinkEntry* e = FFields.First(); e; e = e->NextEntry()) {
        auto* field = static_cast<FSField*>(e);
        if (field->Id() == number)
            return field;
    }
    return nullptr;
}

const char* FieldStream::GetField(int number, DynString& dest) const {
    if (const FSField* field = FindField(number))
        return dest.Assign(
            std::string_view(field->Value().Data(), static_cast<size_t>(field->Value().Length())));
    dest.Clear();
    return dest.Data();
}

bool FieldStream::NextField(int& number, DynString& value) {
    // Uses the list's cursor, so a walk must start with Rewind.
    auto* field = static_cast<FSField*>(FFields.Next());
    if (!field)
        return false;
    number = field->Id();
    value.Assign(field->Text());
    return true;
}

IDFieldSeparatorStream::IDFieldSeparatorStream(bool uniqueNumbers) : FieldStream(uniqueNumbers) {}

int IDFieldSeparatorStream::Parse(std::string_view text) {
    // find returns npos when there is no NUL, and the min then keeps the whole text.
    std::string copy(text.substr(0, std::min(text.size(), text.find('\0'))));
    Lock();
    Clear();
    size_t start = 0;
    auto addPiece = [&](size_t end) {
        // An empty piece (two separators in a row) names no field.
        if (end > start) {
            // The piece's first byte is the number and the rest is the value: "\x02ab\x01\x03c"
            // gives field 2 "ab" and field 3 "c"; a one-byte piece gives an empty value.
            std::string value = copy.substr(start + 1, end - start - 1);
            SetField(static_cast<unsigned char>(copy[start]), value.c_str());
        }
        start = end + 1;
    };
    for (size_t i = 0; i < copy.size(); ++i)
        if (copy[i] == FSeparator)
            addPiece(i);
    // A final piece with no separator after it is still taken.
    if (start < copy.size())
        addPiece(copy.size());
    Unlock();
    return Count();
}

int IDFieldSeparatorStream::Write(DynString& dest) {
    Lock();
    dest.Clear();
    Rewind();
    int number = 0;
    // Each value passes through FScratch because NextField copies into a DynString.
    while (NextField(number, FScratch)) {
        dest.AppendChar(static_cast<char>(number & 0xFF));
        dest.Append(std::string_view(FScratch.Data(), static_cast<size_t>(FScratch.Length())));
        dest.AppendChar(FSeparator);
    }
    if (!FKeepTrailing && dest.Length() > 0)
        dest.CutRight(1);
    Unlock();
    return Count();
}

} // namespace kx
