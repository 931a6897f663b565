#pragma once

namespace veltrana::shell {

// Whether WebDriver may drive this executable. Each executable links exactly one answer: the shipped
// program never allows it; veltrana_config_app_automation, built for the end-to-end tests, does.
bool automation_allowed();

}  // namespace veltrana::shell
