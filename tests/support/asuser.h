// While it lives, the calling thread meets permission bits as an ordinary user does: root's power
// to read and write anywhere is taken from its effective set, and given back from the permitted
// one at the end. Nothing to take for a user without it.
#pragma once

#include <linux/capability.h>

class WithoutOverridingPermissions {
public:
    WithoutOverridingPermissions();
    ~WithoutOverridingPermissions();
    WithoutOverridingPermissions(const WithoutOverridingPermissions&) = delete;
    WithoutOverridingPermissions& operator=(const WithoutOverridingPermissions&) = delete;

    bool IsActive() const { return m_active; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};  // 0: this thread
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};
