/*
 * Answers from a macro that the build must define whether automation is allowed.
 */
#include "shell/automation_policy.hpp"

#ifndef VELTRANA_ALLOW_AUTOMATION
#error "build this file with VELTRANA_ALLOW_AUTOMATION set to 0 or 1"
#endif

namespace veltrana::shell {

bool automation_allowed() { return VELTRANA_ALLOW_AUTOMATION != 0; }

}  // namespace veltrana::shell
