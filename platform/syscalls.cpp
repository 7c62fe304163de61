/*
 * Passes file calls through to the system, but lets one installed hook see each call first and
 * make it fail. Every wrapper asks Allowed before the real call; a refusal leaves errno set and
 * returns the call's usual failure value, so callers handle it like a kernel error. For reads and
 * writes the hook's verdict can also cut the transfer short. With no hook set, the calls go
 * straight through.
 */
#include "platform/syscalls.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::sys {

namespace {
// Shared by the whole process and read without a lock, so the hook has to be set while no other
// thread is inside a wrapper.
Hook g_hook = nullptr;
void *g_context = nullptr;

// The hook's verdict on a call; false with errno set when the call is to fail.
bool Allowed(Call call, Verdict *verdict = nullptr) {
    if (!g_hook)
        return true;
    const Verdict v = g_hook(call, g_context);
    // Copied out before the error check, since a call that goes ahead may still have to be
    // shortened. Without a hook the caller's verdict stays as it was constructed.
    if (verdict)
        *verdict = v;
    if (v.err == 0)
        return true;
    errno = v.err;
    return false;
}

// Half of size, at least one byte, for a transfer the hook cuts short.
size_t Shortened(const Verdict &verdict, size_t size) {
    // A size of 9 becomes 4 and a size of 1 stays 1, because a read of 0 bytes would look like the
    // end of the file. A size of 0 stays 0.
    return verdict.short_ ? std::max<size_t>(size / 2, std::min<size_t>(size, 1)) : size;
}
} // namespace

// A null hook turns the checks off again. The context is only handed back to the hook, so its
// owner must keep it alive while the hook is set.
void SetHook(Hook hook, void *context) {
    g_hook = hook;
    g_context = context;
}

const char *CallName(Call call) {
    switch (call) {
    case Call::Open:
        return "open";
    case Call::OpenAt:
        return "openat";
    case Call::Close:
        return "close";
    case Call::Fstat:
        return "fstat";
    case Call::Fstatat:
        return "fstatat";
    case Call::Fcntl:
        return "fcntl";
    case Call::Pread:
        return "pread";
    case Call::Pwrite:
        return "pwrite";
    case Call::Write:
        return "write";
    case Call::Ftruncate:
        return "ftruncate";
    case Call::Fsync:
        return "fsync";
    case Call::Fchown:
        return "fchown";
    case Call::Fchmod:
        return "fchmod";
    case Call::CreateNew:
        return "open(O_CREAT|O_EXCL)";
    case Call::Rename:
        return "rename";
    case Call::Unlink:
        return "unlink";
    case Call::Mkdir:
        return "mkdir";
    case Call::Opendir:
        return "opendir";
    case Call::Realpath:
        return "realpath";
    case Call::Flistxattr:
        return "flistxattr";
    case Call::Fgetxattr:
        return "fgetxattr";
    case Call::Fsetxattr:
        return "fsetxattr";
    }
    // Reached only by a value outside the cases above.
    return "?";
}

int open(const char *path, int flags, mode_t mode) {
    return Allowed(Call::Open) ? ::open(path, flags, mode) : -1;
}

int openat(int folder, const char *name, int flags, mode_t mode) {
    return Allowed(Call::OpenAt) ? ::openat(folder, name, flags, mode) : -1;
}

int close(int fd) {
    // A failed close still lets the descriptor go, as the kernel does.
    if (!Allowed(Call::Close)) {
        // The real close may overwrite errno, so the hook's error is kept across it.
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return ::close(fd);
}

int fstat(int fd, struct stat *st) {
    return Allowed(Call::Fstat) ? ::fstat(fd, st) : -1;
}

int fstatat(int folder, const char *name, struct stat *st, int flags) {
    return Allowed(Call::Fstatat) ? ::fstatat(folder, name, st, flags) : -1;
}

int fcntlLock(int fd, int command, struct flock *lock) {
    return Allowed(Call::Fcntl) ? ::fcntl(fd, command, lock) : -1;
}

ssize_t pread(int fd, void *data, size_t size, off_t offset) {
    Verdict verdict;
    // Allowed fills the verdict before Shortened reads it, as the condition is evaluated first.
    return Allowed(Call::Pread, &verdict) ? ::pread(fd, data, Shortened(verdict, size), offset) : -1;
}

ssize_t pwrite(int fd, const void *data, size_t size, off_t offset) {
    Verdict verdict;
    return Allowed(Call::Pwrite, &verdict) ? ::pwrite(fd, data, Shortened(verdict, size), offset) : -1;
}

ssize_t write(int fd, const void *data, size_t size) {
    Verdict verdict;
    return Allowed(Call::Write, &verdict) ? ::write(fd, data, Shortened(verdict, size)) : -1;
}

int ftruncate(int fd, off_t size) {
    return Allowed(Call::Ftruncate) ? ::ftruncate(fd, size) : -1;
}

int fsync(int fd) {
    return Allowed(Call::Fsync) ? ::fsync(fd) : -1;
}

int fchown(int fd, uid_t owner, gid_t group) {
    return Allowed(Call::Fchown) ? ::fchown(fd, owner, group) : -1;
}

int fchmod(int fd, mode_t mode) {
    return Allowed(Call::Fchmod) ? ::fchmod(fd, mode) : -1;
}

int createNew(const char *path, mode_t mode) {
    // O_EXCL makes the call fail with EEXIST when the name is taken, even by a dangling symbolic
    // link.
    return Allowed(Call::CreateNew) ? ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)
                                    : -1;
}

int rename(const char *from, const char *to) {
    return Allowed(Call::Rename) ? ::rename(from, to) : -1;
}

// Asks the hook under Call::Rename, so a hook cannot tell it from a plain rename.
int renameNoReplace(const char *from, const char *to) {
    if (!Allowed(Call::Rename))
        return -1;
#ifdef SYS_renameat2
    const int rc =
        static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1 /* NOREPLACE */));
    // Only EINVAL and ENOSYS lead on to the link below; any other error, such as EEXIST for a
    // taken name, is the answer.
    if (rc == 0 || (errno != EINVAL && errno != ENOSYS))
        return rc;
#endif
    // A file system without it: a second name for the new file fails where the name is taken.
    if (::link(from, to) != 0)
        return -1;
    ::unlink(from);
    return 0;
}

int unlink(const char *path) {
    return Allowed(Call::Unlink) ? ::unlink(path) : -1;
}

int unlinkat(int folder, const char *name) {
    // Shares Call::Unlink with unlink. With flags of 0 it removes no directories.
    return Allowed(Call::Unlink) ? ::unlinkat(folder, name, 0) : -1;
}

int mkdir(const char *path, mode_t mode) {
    return Allowed(Call::Mkdir) ? ::mkdir(path, mode) : -1;
}

DIR *opendir(const char *path) {
    return Allowed(Call::Opendir) ? ::opendir(path) : nullptr;
}

char *realpath(const char *path, char *resolved) {
    return Allowed(Call::Realpath) ? ::realpath(path, resolved) : nullptr;
}

ssize_t flistxattr(int fd, char *names, size_t size) {
    return Allowed(Call::Flistxattr) ? ::flistxattr(fd, names, size) : -1;
}

ssize_t fgetxattr(int fd, const char *name, void *value, size_t size) {
    return Allowed(Call::Fgetxattr) ? ::fgetxattr(fd, name, value, size) : -1;
}

int fsetxattr(int fd, const char *name, const void *value, size_t size) {
    // Flags of 0 create the attribute or replace its value.
    return Allowed(Call::Fsetxattr) ? ::fsetxattr(fd, name, value, size, 0) : -1;
}

} // namespace platform::sys
