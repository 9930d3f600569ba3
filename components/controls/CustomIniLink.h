// Links let a control keep values of its own in the storage of a window's placement. The
// placement (the form storage of the desktop services) lives in a library above this one, so the
// controls see it only as a TIniLinkStorage: it keeps its links and calls each of them when it
// saves or restores, while its ini file or registry object is open.
#pragma once

#include <string>
#include <vector>

namespace kx {

class TCustomIniLink;
class TIniFile;
class TRegIniFile;

class TIniLinkStorage {
public:
    TIniLinkStorage() = default;
    // Lets every link go, so that none is left with a storage that no longer exists.
    virtual ~TIniLinkStorage();
    TIniLinkStorage(const TIniLinkStorage&) = delete;
    TIniLinkStorage& operator=(const TIniLinkStorage&) = delete;

    // Takes the link over from the storage it had; a link is kept once.
    void AddLink(TCustomIniLink* link);
    void RemoveLink(TCustomIniLink* link);

    // The open storage objects: one of them while the storage saves or restores, none between.
    virtual TIniFile* LinkIniFile() const = 0;
    virtual TRegIniFile* LinkRegIniFile() const = 0;
    // The storage's section as set (not its default), or empty.
    virtual std::string LinkSection() const = 0;

protected:
    enum TLinkNotify { lnSave, lnLoad };
    // Calls every link; a link may leave the storage from its handler.
    void NotifyLinks(TLinkNotify operation);
    void ClearLinks();

private:
    std::vector<TCustomIniLink*> FLinkList;
};

class TCustomIniLink {
public:
    TCustomIniLink() = default;
    virtual ~TCustomIniLink();
    TCustomIniLink(const TCustomIniLink&) = delete;
    TCustomIniLink& operator=(const TCustomIniLink&) = delete;

    virtual void SaveToIni() = 0;
    virtual void LoadFromIni() = 0;

    TIniLinkStorage* LinkStorage() const { return FStorage; }
    // Moves the link from its storage to another (or to none).
    void SetStorage(TIniLinkStorage* value);
    // The storage's open ini file or registry object; none without a storage or between operations.
    TIniFile* IniFile() const { return FStorage ? FStorage->LinkIniFile() : nullptr; }
    TRegIniFile* RegIniFile() const { return FStorage ? FStorage->LinkRegIniFile() : nullptr; }
    // The storage's section as set followed by "\", or empty.
    std::string GetRootSection() const;

private:
    friend class TIniLinkStorage;
    TIniLinkStorage* FStorage = nullptr;
};

} // namespace kx
