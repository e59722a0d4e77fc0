/*
 * Builds a screenshot's file name from a local date and time: numbers without padding, each
 * followed by its unit held as GBK bytes, with the trailing time parts left off when they are
 * zero.
 */
#include "tools/screenshotname.h"

#include "text/gbk.h"

namespace tidelark {

std::string screenshotFileName(const LocalDateTime& t) {
    // The unit strings are converted to GBK once, on the first call, and reused after that.
    static const std::string year = gbk("年"), month = gbk("月"), day = gbk("日");
    static const std::string hour = gbk("时"), minute = gbk("分"), second = gbk("秒");
    std::string name = std::to_string(t.year) + year + std::to_string(t.month) + month + std::to_string(t.day) + day;
    if (t.second != 0) {
        name += std::to_string(t.hour) + hour + std::to_string(t.minute) + minute + std::to_string(t.second) + second;
    } else if (t.minute != 0) {
        name += std::to_string(t.hour) + hour + std::to_string(t.minute) + minute;
    } else if (t.hour != 0) {
        name += std::to_string(t.hour) + hour;
    }
    return name + ".jpg";
}

} // namespace tidelark
