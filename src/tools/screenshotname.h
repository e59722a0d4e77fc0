#pragma once

#include "platform/clock.h"

#include <string>

namespace tidelark {

// The name a screenshot is saved under (GBK): the date as "2011年11月6日", the
// time without a space as "9时5分7秒", or shorter when it ends in zeros
// ("9时5分" at second 0, "9时" on the hour, nothing at midnight), then ".jpg".
// Numbers have no leading zeros. Two shots with the same name replace each other.
std::string screenshotFileName(const LocalDateTime& t);

} // namespace tidelark
