#pragma once

#include <cstdint>

struct stat;

// A file's identity, length and times: what tells one state of a file from the next without reading it.
namespace platform {

// As stat gives them; a stamp of a name that is a link is the link's own (mode tells).
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t mtimeSec = 0;
    int64_t mtimeNsec = 0;
    int64_t ctimeSec = 0;
    int64_t ctimeNsec = 0;
    uint32_t mode = 0;
    uint64_t links = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
    bool operator==(const FileStamp &o) const {
        return device == o.device && inode == o.inode && size == o.size && mtimeSec == o.mtimeSec &&
               mtimeNsec == o.mtimeNsec && ctimeSec == o.ctimeSec && ctimeNsec == o.ctimeNsec &&
               mode == o.mode && links == o.links && uid == o.uid && gid == o.gid;
    }
    bool operator!=(const FileStamp &o) const { return !(*this == o); }
    bool isRegular() const;
};

FileStamp StampOf(const struct stat &st);

} // namespace platform
