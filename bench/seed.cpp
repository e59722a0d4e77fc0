// Makes the schedule file of a teacher's ordinary week in a folder, for the
// start-up comparison: six classes on every school day, and today's classes
// around the present hour, some already taught and some still to come, so that
// a start finds a next class, as most starts in a school day do.
// Usage: tidelark_seed <folder>

#include "platform/clock.h"
#include "store/entryline.h"
#include "store/scheduledatabase.h"
#include "text/gbk.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Class {
    int hour;
    int minute;
    const char* name;
};

// 8:00 to 15:55 with the usual breaks.
const std::vector<Class> kSchoolDay{{8, 0, "七年级2班"},   {8, 55, "七年级3班"}, {10, 0, "八年级1班"},
                                    {10, 55, "七年级2班"}, {14, 0, "七年级3班"}, {14, 55, "八年级1班"}};

} // namespace

int main(int argc, char* argv[]) {
    using namespace tidelark;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "Tidelark.edb";
    std::filesystem::remove(file);

    ScheduleDatabase table;
    if (table.open(file) != ScheduleDatabase::OpenResult::Created) {
        std::fprintf(stderr, "cannot make %s\n", file.c_str());
        return 1;
    }
    const LocalDateTime now = SystemClock().now();
    const int today = now.weekday;
    std::vector<ScheduleDatabase::FieldWrite> writes;
    for (int day = 1; day <= 7; ++day) {
        std::vector<Class> classes;
        if (day == today) {
            // Three hours either side of now, within the day.
            for (int h = now.hour - 3; h <= now.hour + 3; ++h) {
                if (h >= 0 && h <= 23 && h != now.hour) {
                    classes.push_back({h, 0, "七年级2班"});
                }
            }
        } else if (day <= 5) {
            classes = kSchoolDay;
        }
        for (std::size_t i = 0; i < classes.size(); ++i) {
            const Class& c = classes[i];
            const int slot = static_cast<int>(i) + 1;
            const std::string lesson = gbk("第") + std::to_string(std::min(slot, 5)) + gbk("节");
            writes.push_back({slot, day,
                              ScheduleEntryLine::build(day, partOfDayText(partOfDayIndex(c.hour)), lesson, gbk(c.name),
                                                       c.hour, c.minute, slot)});
        }
    }
    if (!table.writeFields(writes)) {
        std::fprintf(stderr, "cannot write the week into %s\n", file.c_str());
        return 1;
    }
    return 0;
}
