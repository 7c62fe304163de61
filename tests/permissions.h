#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Root reads, writes and deletes whatever the permission bits say. While one of these lives, the
// process gives up the two capabilities that let it, so that a file without read permission, or a
// folder without write permission, refuses root as it refuses anyone else. active() is false when
// they could not be dropped.
class RespectPermissions {
public:
    RespectPermissions() {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_active = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~RespectPermissions() {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    RespectPermissions(const RespectPermissions &) = delete;
    RespectPermissions &operator=(const RespectPermissions &) = delete;
    bool active() const { return m_active; }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};
