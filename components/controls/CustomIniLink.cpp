/*
 * Keeps each storage's link list and each link's FStorage pointer in step, so a link sits in at
 * most one storage at a time. Adding, removing, moving with SetStorage and destroying either side
 * all go through AddLink and RemoveLink, which update both ends together.
 */
#include "components/controls/CustomIniLink.h"

#include <algorithm>

namespace kx {

TIniLinkStorage::~TIniLinkStorage() {
    ClearLinks();
}

void TIniLinkStorage::AddLink(TCustomIniLink* link) {
    if (!link || std::find(FLinkList.begin(), FLinkList.end(), link) != FLinkList.end())
        return;
    // Taking the link over removes it from its old storage first, so no two lists hold it.
    if (link->FStorage && link->FStorage != this)
        link->FStorage->RemoveLink(link);
    FLinkList.push_back(link);
    link->FStorage = this;
}

void TIniLinkStorage::RemoveLink(TCustomIniLink* link) {
    if (!link)
        return;
    std::erase(FLinkList, link);
    // Only this storage's pointer is cleared, so removing a link that has already moved elsewhere
    // leaves its new storage intact.
    if (link->FStorage == this)
        link->FStorage = nullptr;
}

void TIniLinkStorage::NotifyLinks(TLinkNotify operation) {
    // The loop runs over a copy because a handler may remove links from FLinkList while it runs.
    const std::vector<TCustomIniLink*> links = FLinkList;
    for (TCustomIniLink* link : links) {
        // A link removed by an earlier handler is not called.
        if (std::find(FLinkList.begin(), FLinkList.end(), link) == FLinkList.end())
            continue;
        if (operation == lnSave)
            link->SaveToIni();
        else
            link->LoadFromIni();
    }
}

void TIniLinkStorage::ClearLinks() {
    while (!FLinkList.empty())
        RemoveLink(FLinkList.back());
}

TCustomIniLink::~TCustomIniLink() {
    SetStorage(nullptr);
}

void TCustomIniLink::SetStorage(TIniLinkStorage* value) {
    if (FStorage == value)
        return;
    if (FStorage)
        FStorage->RemoveLink(this);
    // AddLink sets FStorage, so the link's pointer is never set directly here.
    if (value)
        value->AddLink(this);
}

std::string TCustomIniLink::GetRootSection() const {
    if (!FStorage)
        return "";
    const std::string section = FStorage->LinkSection();
    // A section "Main" gives "Main\"; an empty section stays empty rather than becoming "\".
    return section.empty() ? section : section + "\\";
}

} // namespace kx
