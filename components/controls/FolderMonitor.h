// A component that watches a folder (and, by default, its sub-folders) through inotify and fires
// OnChange on the user-interface thread, optionally once per burst of changes after a delay.
// A worker thread waits for the notifications; it never touches the component itself.
#pragma once

#include "platform/core/Component.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QTimer;

namespace kx {

// Kinds of change watched, with the values of the system's change-notification flags;
// TFileChangeFilters is a set of them.
enum TFileChangeFilter : unsigned {
    fnFileName = 0x1,
    fnDirName = 0x2,
    fnAttributes = 0x4,
    fnSize = 0x8,
    fnLastWrite = 0x10,
    fnLastAccess = 0x20,
    fnCreation = 0x40,
    fnSecurity = 0x100,
};
using TFileChangeFilters = unsigned;

class TKxFolderMonitor : public TComponent {
    Q_OBJECT
public:
    explicit TKxFolderMonitor(TComponent* owner);
    ~TKxFolderMonitor() override;

    // True while a notification thread exists. Activating with a folder that does not exist leaves
    // the monitor inactive without an error; a folder that cannot be watched raises EWin32Error.
    bool GetActive() const;
    void SetActive(bool value);
    // 0: OnChange at once; otherwise once, this many milliseconds after the first change of a burst.
    uint32_t GetDelayTime() const;
    void SetDelayTime(uint32_t value);
    TFileChangeFilters GetFilter() const { return FFilter; }
    void SetFilter(TFileChangeFilters value);
    std::string GetFolderName() const { return FFolderName; }
    void SetFolderName(const std::string& value);
    bool GetMonitorSubtree() const { return FMonitorSubtree; }
    void SetMonitorSubtree(bool value);

    std::function<void(TComponent*)> OnChange;

    // Carries out an activation asked for while the component was being read.
    void Loaded() override;

protected:
    virtual void Changed();
    // Replaces the notification thread by one for the current settings (or none).
    virtual void ResetThread(bool active);

private:
    class TNotifyThread;
    // A thread watching the folder; raises EWin32Error when the folder cannot be watched.
    static std::unique_ptr<TNotifyThread> CreateNotifyThread(const std::string& folder, bool subtree,
                                                             TFileChangeFilters filter);
    void Notified();
    void FreeThread();

    std::unique_ptr<TNotifyThread> FThread;
    uint32_t FDelayTime = 0;
    QTimer* FDelayTimer = nullptr;
    TFileChangeFilters FFilter = fnFileName | fnDirName | fnSize | fnLastWrite;
    std::string FFolderName;
    bool FMonitorSubtree = true;
    bool FPendingActive = false;
};

} // namespace kx
