/*
 * Copies what stat reports into a plain value of fixed-width fields that can be compared.
 */
#include "platform/filestamp.h"

#include <sys/stat.h>

namespace platform {

bool FileStamp::isRegular() const {
    // False for a stamp never filled in, since its mode is 0.
    return S_ISREG(mode);
}

FileStamp StampOf(const struct stat &st) {
    FileStamp stamp;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<int64_t>(st.st_size);
    // Seconds and nanoseconds are both kept, so two changes within one second can still differ.
    stamp.mtimeSec = static_cast<int64_t>(st.st_mtim.tv_sec);
    stamp.mtimeNsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
    stamp.ctimeSec = static_cast<int64_t>(st.st_ctim.tv_sec);
    stamp.ctimeNsec = static_cast<int64_t>(st.st_ctim.tv_nsec);
    stamp.mode = static_cast<uint32_t>(st.st_mode);
    stamp.links = static_cast<uint64_t>(st.st_nlink);
    stamp.uid = static_cast<uint32_t>(st.st_uid);
    stamp.gid = static_cast<uint32_t>(st.st_gid);
    return stamp;
}

} // namespace platform
