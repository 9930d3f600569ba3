// Lookups in a tag's attributes and the style its STYLE attribute gives.
#include "html/styles/AttributeList.h"

#include "html/styles/CssParser.h"
#include "html/styles/StyleProps.h"
#include "platform/core/StringList.h"

namespace kx {

// The list's ownership of its attributes and their clearing come from TFreeList; the constructor
// and destructor add nothing of their own.
TAttributeList::TAttributeList() = default;
TAttributeList::~TAttributeList() = default;

// A linear scan in the order the attributes were added, so when a tag repeats an attribute, the
// first one wins and later duplicates are never returned.
TAttribute* TAttributeList::Find(Symb sym) const {
    for (const auto& a : FItems)
        if (a->Symbol == sym)
            return a.get();
    return nullptr;
}

// Each attribute is copied by value. FProp and FSaveID stay empty in the copy, so its GetID and
// GetStyle work from the copied attributes again.
std::unique_ptr<TAttributeList> TAttributeList::Clone() const {
    auto copy = std::make_unique<TAttributeList>();
    for (const auto& a : FItems)
        copy->Add(std::make_unique<TAttribute>(*a));
    return copy;
}

std::unique_ptr<TStringList> TAttributeList::CreateStringList() const {
    auto list = std::make_unique<TStringList>();
    for (const auto& a : FItems)
        list->Add(a->Name + "=" + a->Text);
    return list;
}

std::string TAttributeList::GetClass() const {
    const TAttribute* a = Find(ClassSy);
    return a ? LowerAscii(a->Text) : std::string();
}

// The lower-cased ID is cached in FSaveID. An ID that is absent or empty is not cached, so the
// scan runs again on each call. Clear must empty the cache, or the next tag read into the same
// list would report this tag's ID.
std::string TAttributeList::GetID() {
    if (!FSaveID.empty())
        return FSaveID;
    if (const TAttribute* a = Find(IDSy))
        FSaveID = LowerAscii(a->Text);
    return FSaveID;
}

std::string TAttributeList::GetTitle() const {
    const TAttribute* a = Find(TitleSy);
    return a ? a->Text : std::string();
}

// Each call replaces FProp with a freshly parsed set, which destroys the set an earlier call
// returned. A pointer from a previous call must not be kept across the next one.
TProperties* TAttributeList::GetStyle() {
    const TAttribute* a = Find(StyleSy);
    if (!a)
        return nullptr;
    FProp = std::make_unique<TProperties>();
    ParsePropertyStr(a->Text, *FProp);
    return FProp.get();
}

void TAttributeList::Clear() {
    FSaveID.clear();
    TFreeList<TAttribute>::Clear();
}

} // namespace kx
