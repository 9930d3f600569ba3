// The attributes of a tag as the tokenizer reads them, with the style that the tag's STYLE
// attribute gives, parsed on demand.
#pragma once

#include "html/text/HtmlSymbols.h"
#include "html/text/HtmlUtil.h"

#include <memory>
#include <string>

namespace kx {

class TProperties;
class TStringList;

// One attribute of a tag. Text holds the value's bytes in the document's code page.
class TAttribute {
public:
    TAttribute(Symb sym, int value, std::string name, std::string text)
        : Symbol(sym), Name(std::move(name)), IntValue(value), Text(std::move(text)) {}
    Symb Symbol;
    std::string Name; // as read, upper case
    int IntValue;
    std::string Text;
};

// The attributes of one tag, with the style parsed from its STYLE attribute.
class TAttributeList : public TFreeList<TAttribute> {
public:
    TAttributeList();
    ~TAttributeList() override;

    // The first attribute with this symbol, or nullptr.
    TAttribute* Find(Symb sym) const;
    bool Find(Symb sym, TAttribute*& attribute) const {
        attribute = Find(sym);
        return attribute != nullptr;
    }
    // A copy of the attributes (the parsed style is not copied; GetStyle parses it again).
    std::unique_ptr<TAttributeList> Clone() const;
    // One line "NAME=value" per attribute, in order.
    std::unique_ptr<TStringList> CreateStringList() const;
    // CLASS in lower case, or empty.
    std::string GetClass() const;
    // ID in lower case, or empty; computed once per tag.
    std::string GetID();
    // TITLE as written, or empty.
    std::string GetTitle() const;
    // The style of the STYLE attribute, parsed anew on each call (the list keeps it); nullptr
    // without one.
    TProperties* GetStyle();
    void Clear() override;

private:
    std::unique_ptr<TProperties> FProp;
    std::string FSaveID;
};

} // namespace kx
