#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

// The system calls of the file writer, each through one function here, so that a test can fail any one
// of them, cut a write short, or stop the process before it: the writer's fault-injection test runs a
// save once per call and checks what the disk holds afterwards. Without a hook each is the plain call.
namespace platform::sys {

enum class Call {
    Open,
    OpenAt,
    Close,
    Fstat,
    Fstatat,
    Fcntl,
    Pread,
    Pwrite,
    Write,
    Ftruncate,
    Fsync,
    Fchown,
    Fchmod,
    CreateNew,
    Rename,
    Unlink,
    Mkdir,
    Opendir,
    Realpath,
    Flistxattr,
    Fgetxattr,
    Fsetxattr,
};

// What a hook tells the call it is asked about.
struct Verdict {
    int err = 0;         // non-zero: the call fails with this errno and does nothing
    bool short_ = false; // a write or read moves only half of what it was asked to (at least one byte)
};

// Asked before every call; a hook that stops the process (_exit) stands for a crash just before it.
using Hook = Verdict (*)(Call call, void *context);
void SetHook(Hook hook, void *context);
const char *CallName(Call call);

int open(const char *path, int flags, mode_t mode = 0);
int openat(int folder, const char *name, int flags, mode_t mode = 0);
int close(int fd);
int fstat(int fd, struct stat *st);
int fstatat(int folder, const char *name, struct stat *st, int flags);
int fcntlLock(int fd, int command, struct flock *lock);
ssize_t pread(int fd, void *data, size_t size, off_t offset);
ssize_t pwrite(int fd, const void *data, size_t size, off_t offset);
ssize_t write(int fd, const void *data, size_t size);
int ftruncate(int fd, off_t size);
int fsync(int fd);
int fchown(int fd, uid_t owner, gid_t group);
int fchmod(int fd, mode_t mode);
// A new file of that exact name, opened for reading and writing; EEXIST where anything has the name
// (a symbolic link included).
int createNew(const char *path, mode_t mode);
int rename(const char *from, const char *to);
// A rename that fails with EEXIST where something already has the new name.
int renameNoReplace(const char *from, const char *to);
int unlink(const char *path);
int unlinkat(int folder, const char *name);
int mkdir(const char *path, mode_t mode);
DIR *opendir(const char *path);
// The path with every symbolic link resolved, into resolved (PATH_MAX bytes); nullptr with errno.
char *realpath(const char *path, char *resolved);
ssize_t flistxattr(int fd, char *names, size_t size);
ssize_t fgetxattr(int fd, const char *name, void *value, size_t size);
int fsetxattr(int fd, const char *name, const void *value, size_t size);

} // namespace platform::sys
