// String lists as the class library has them: TStrings, the abstract list of strings with an
// object pointer per line and its text forms (lines, comma text, name=value pairs), and
// TStringList, the list that stores them, optionally sorted.
#pragma once

#include "platform/core/Exception.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TStream;
class TStrings;
class TStringList;

// Compares two byte strings without regard to case: ASCII and UTF-8 letters fold to one case
// (bytes that are not valid UTF-8 compare as themselves). The result is <0, 0 or >0.
int CompareTextIgnoreCase(std::string_view a, std::string_view b);
// Compares with regard to case but orders as people do: letters first by their folded form,
// so "a" < "B" < "b"; of two texts that differ only in case the lower case one comes first.
int CompareTextWithCase(std::string_view a, std::string_view b);

enum TDuplicates { dupIgnore, dupAccept, dupError };

using TStringsNotifyEvent = std::function<void(TStrings* sender)>;
// Compares the lines at two indexes: <0, 0 or >0.
using TStringListSortCompare = std::function<int(TStringList& list, int index1, int index2)>;

class TStrings {
public:
    TStrings() = default;
    TStrings(const TStrings&) = delete;
    TStrings& operator=(const TStrings&) = delete;
    virtual ~TStrings() = default;

    // The primitives a concrete list provides.
    virtual int Count() const = 0;
    virtual const std::string& Get(int index) const = 0;
    virtual void Put(int index, const std::string& s);
    virtual void* GetObject(int index) const;
    virtual void PutObject(int index, void* object);
    virtual void Insert(int index, const std::string& s) = 0;
    virtual void InsertObject(int index, const std::string& s, void* object);
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

    virtual int Add(const std::string& s);
    virtual int AddObject(const std::string& s, void* object);
    virtual void Exchange(int index1, int index2);
    virtual void Move(int curIndex, int newIndex);
    virtual int IndexOf(const std::string& s) const;
    int IndexOfName(const std::string& name) const;
    int IndexOfObject(const void* object) const;
    void AddStrings(const TStrings& strings);
    virtual void Assign(const TStrings& source);
    // Same lines in the same order, compared byte for byte.
    bool Equals(const TStrings& strings) const;

    const std::string& operator[](int index) const { return Get(index); }
    const std::string& Strings(int index) const { return Get(index); }
    void* Objects(int index) const { return GetObject(index); }

    // name=value lines: the name is the part before the first NameValueSeparator.
    std::string Names(int index) const;
    std::string Values(const std::string& name) const;
    // Sets the value of the line with this name, adding one when needed; an empty value deletes the line.
    void SetValue(const std::string& name, const std::string& value);
    std::string ValueFromIndex(int index) const;

    // Every line followed by a line feed; set accepts CR LF, LF or CR as line ends.
    std::string Text() const;
    virtual void SetText(const std::string& text);
    std::string CommaText() const;
    void SetCommaText(const std::string& text);
    std::string DelimitedText() const;
    void SetDelimitedText(const std::string& text);

    char Delimiter() const { return FDelimiter; }
    void SetDelimiter(char c) { FDelimiter = c; }
    char QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(char c) { FQuoteChar = c; }
    char NameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(char c) { FNameValueSeparator = c; }
    bool StrictDelimiter() const { return FStrictDelimiter; }
    void SetStrictDelimiter(bool value) { FStrictDelimiter = value; }

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    // Bytes as they are; the stream is read from its position to its end.
    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream) const;
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

    // Compares two lines as this list does (without regard to case unless a list says otherwise).
    virtual int CompareStrings(const std::string& s1, const std::string& s2) const;

protected:
    // Called with true when the first BeginUpdate begins, with false when the last EndUpdate ends.
    virtual void SetUpdateState(bool updating);
    [[noreturn]] static void Error(const std::string& format, int index);

private:
    std::string GetDelimited(char delimiter, char quote, bool strict) const;
    void SetDelimited(const std::string& text, char delimiter, char quote, bool strict);

    char FDelimiter = ',';
    char FQuoteChar = '"';
    char FNameValueSeparator = '=';
    bool FStrictDelimiter = false;
    int FUpdateCount = 0;
};

// Holds a list in its update state for a scope, so that an exception cannot leave it there.
class TStringsUpdate {
public:
    explicit TStringsUpdate(TStrings& strings) : FStrings(strings) { FStrings.BeginUpdate(); }
    ~TStringsUpdate() { FStrings.EndUpdate(); }
    TStringsUpdate(const TStringsUpdate&) = delete;
    TStringsUpdate& operator=(const TStringsUpdate&) = delete;

private:
    TStrings& FStrings;
};

class TStringList : public TStrings {
public:
    TStringList() = default;
    ~TStringList() override;

    int Count() const override { return static_cast<int>(FList.size()); }
    const std::string& Get(int index) const override;
    void Put(int index, const std::string& s) override;
    void* GetObject(int index) const override;
    void PutObject(int index, void* object) override;
    void Insert(int index, const std::string& s) override;
    void InsertObject(int index, const std::string& s, void* object) override;
    void Delete(int index) override;
    void Clear() override;

    int Add(const std::string& s) override;
    int AddObject(const std::string& s, void* object) override;
    void Exchange(int index1, int index2) override;
    void Move(int curIndex, int newIndex) override;
    int IndexOf(const std::string& s) const override;

    // Binary search of a sorted list: true when found; index is the match or the insertion place.
    virtual bool Find(const std::string& s, int& index) const;
    virtual void Sort();
    virtual void CustomSort(const TStringListSortCompare& compare);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates value) { FDuplicates = value; }
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value);

    int CompareStrings(const std::string& s1, const std::string& s2) const override;

    TStringsNotifyEvent OnChange;
    TStringsNotifyEvent OnChanging;

protected:
    void SetUpdateState(bool updating) override;
    virtual void Changed();
    virtual void Changing();

private:
    struct TStringItem {
        std::string FString;
        void* FObject = nullptr;
    };

    void CheckIndex(int index) const;
    void InsertItem(int index, const std::string& s, void* object);
    void SortItems(const TStringListSortCompare& compare);

    std::vector<TStringItem> FList;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = dupIgnore;
};

} // namespace kx
