/*
 * Drops two capabilities from the calling thread's effective set and restores the saved sets at
 * the end of the scope.
 */
#include "tests/support/asuser.h"

#include <sys/syscall.h>
#include <unistd.h>

WithoutOverridingPermissions::WithoutOverridingPermissions()
{
    if (::syscall(SYS_capget, &m_header, m_saved) != 0)
        return;
    __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    m_active = ::syscall(SYS_capset, &m_header, lowered) == 0;
}

WithoutOverridingPermissions::~WithoutOverridingPermissions()
{
    // Restores only after a successful lowering, as m_saved may otherwise never have been filled.
    if (m_active)
        ::syscall(SYS_capset, &m_header, m_saved);
}
