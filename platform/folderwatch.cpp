#include "platform/folderwatch.h"

#include "platform/fileio.h"

#include <QSocketNotifier>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/inotify.h>
#include <sys/vfs.h>
#endif

namespace platform {

bool FolderStampOf(const QString &folder, FileStamp &stamp) {
    struct stat st;
    if (::stat(NativeFolder(folder).constData(), &st) != 0)
        return false;
    stamp = StampOf(st);
    return true;
}

int64_t NowSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

bool NotificationsTrusted(const QString &folder) {
    return NotificationsTrusted(NativeFolder(folder));
}

bool NotificationsTrusted(const QByteArray &nativeFolder) {
#ifdef __linux__
    struct statfs fs;
    if (::statfs(nativeFolder.isEmpty() ? "." : nativeFolder.constData(), &fs) != 0)
        return false;
    // File systems whose every change passes through this kernel: disks, memory, USB sticks and discs.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x01021994UL: // tmpfs
    case 0x858458F6UL: // ramfs
    case 0x58465342UL: // xfs
    case 0x9123683EUL: // btrfs
    case 0xF2F52010UL: // f2fs
    case 0x3153464AUL: // jfs
    case 0x52654973UL: // reiserfs
    case 0x2FC12FC1UL: // zfs
    case 0x3434UL:     // nilfs2
    case 0xCA451A4EUL: // bcachefs
    case 0x4D44UL:     // vfat, msdos
    case 0x2011BAB0UL: // exfat
    case 0x5346544EUL: // ntfs
    case 0x7366746EUL: // ntfs3
    case 0x482BUL:     // hfsplus
    case 0x9660UL:     // iso9660
    case 0x15013346UL: // udf
    case 0x73717368UL: // squashfs
        return true;
    default:
        return false;
    }
#else
    Q_UNUSED(nativeFolder);
    return false;
#endif
}

FolderWatch::FolderWatch() = default;

FolderWatch::~FolderWatch() {
    stop();
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void FolderWatch::setOnPending(std::function<void()> onPending) {
    m_onPending = std::move(onPending);
    listen();
}

void FolderWatch::listen() {
    if (!m_onPending || m_fd < 0)
        return;
    if (!m_notifier) {
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
            // The queue stays readable until it is taken: heard once, until then.
            m_notifier->setEnabled(false);
            if (m_onPending)
                m_onPending();
        });
    }
    m_notifier->setEnabled(true);
}

bool FolderWatch::watch(const QString &folder) {
    stop();
#ifdef __linux__
    // One queue serves every folder in turn: closing a queue waits until the kernel has let go of its
    // watches, a pause at every change of folder.
    if (m_fd < 0)
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return false;
    listen();
    m_watchId =
        ::inotify_add_watch(m_fd, NativeFolder(folder).constData(),
                            IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    return m_watchId >= 0;
#else
    Q_UNUSED(folder);
    return false;
#endif
}

void FolderWatch::stop() {
#ifdef __linux__
    if (m_watchId >= 0)
        ::inotify_rm_watch(m_fd, m_watchId);
#endif
    m_watchId = -1;
}

FolderWatch::Changes FolderWatch::take() {
    Changes changes;
#ifdef __linux__
    if (m_watchId < 0) {
        changes.any = changes.all = true;
        return changes;
    }
    alignas(struct inotify_event) char chunk[16384];
    for (;;) {
        const ssize_t filled = ::read(m_fd, chunk, sizeof chunk);
        if (filled < 0 && errno == EINTR)
            continue;
        if (filled <= 0) {
            // EAGAIN: the queue is empty. Anything else: the watch can no longer be trusted.
            if (filled < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                changes.any = changes.all = true;
            break;
        }
        for (ssize_t at = 0; at < filled;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(chunk + at);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            // What is left in the queue from an earlier watch is of another folder. Watch numbers are
            // not given out again while the queue lives.
            if (event->wd != m_watchId && !(event->mask & IN_Q_OVERFLOW))
                continue;
            changes.any = true;
            // A change of the folder itself (no name) may change what can be listed in it.
            if (event->len == 0 ||
                (event->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)))
                changes.all = true;
            else if (event->len > 0)
                changes.names.emplace_back(event->name);
        }
    }
    if (changes.all) {
        // The watch may be gone; the owner sets a new one.
        changes.names.clear();
    }
    listen();
#else
    changes.any = changes.all = true;
#endif
    return changes;
}

} // namespace platform
