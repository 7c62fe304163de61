#pragma once

#include "platform/filestamp.h"

#include <QByteArray>
#include <QString>

class QSocketNotifier;

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the file system says about a folder and its files between two looks at it: the kernel's change
// notifications where they can be trusted, and each file's identity and times where they cannot.
namespace platform {

// The stamp of a folder, following links ("" is the process's current folder).
bool FolderStampOf(const QString &folder, FileStamp &stamp);
// Seconds since the epoch by the system clock.
int64_t NowSeconds();

// Whether the kernel reports every change of the folder's files to a watcher on this machine: true for
// the local disk file systems, false for network shares, FUSE and anything not known to be local,
// where another machine or a user-space server can change files without a notification.
bool NotificationsTrusted(const QString &folder);
// The same by the system's bytes for the folder's path ("" is the process's current folder).
bool NotificationsTrusted(const QByteArray &nativeFolder);

// A watch on one folder's entries (inotify). Not copyable; stops watching when destroyed.
class FolderWatch {
public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    // Starts watching folder, dropping any earlier watch; false when no watch can be set. What the
    // earlier watch had not yet taken is dropped with it.
    bool watch(const QString &folder);
    void stop();
    bool watching() const { return m_watchId >= 0; }

    // What changed since the last call: nothing, the named entries, or anything (the kernel's queue
    // ran over, or the folder itself was removed, moved or unmounted).
    struct Changes {
        bool any = false;
        bool all = false;
        std::vector<std::string> names; // bare names as the system gives them
    };
    Changes take();

    // Called from the event loop when the kernel has something for the watch, once until the next take:
    // the owner takes the changes when it suits it (a list in the middle of a scan, a box open).
    void setOnPending(std::function<void()> onPending);

private:
    void listen();

    int m_fd = -1;
    int m_watchId = -1;
    std::function<void()> m_onPending;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace platform
