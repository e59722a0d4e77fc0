#include "store/tableopening.h"

#include "platform/clock.h"
#include "ui/dialogs.h"

#include <QString>

#include <cstdio>
#include <string>
#include <system_error>

namespace tidelark {

namespace {

const char* const kTableFile = "Tidelark.edb";

void tell(Dialogs& dialogs, const QString& text) {
    dialogs.message(nullptr, QStringLiteral("提示"), text, Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
}

// "Tidelark.edb.unreadable-20261212-091630": where an unreadable table is kept.
std::filesystem::path keptNameFor(const std::filesystem::path& table, const LocalDateTime& now) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour, now.minute,
                  now.second);
    auto kept = table;
    kept += std::string(".unreadable-") + stamp;
    for (int n = 2; std::filesystem::exists(kept); ++n) {
        kept = table;
        kept += std::string(".unreadable-") + stamp + "-" + std::to_string(n);
    }
    return kept;
}

// Moves a table file and, when there is one, its journal to a new name. All or
// nothing: a journal left behind under the old name would be taken for the new
// table's and deleted.
bool moveWithJournal(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) {
        return false;
    }
    const auto journal = ScheduleDatabase::journalOf(from);
    if (std::filesystem::exists(journal, ec)) {
        std::filesystem::rename(journal, ScheduleDatabase::journalOf(to), ec);
        if (ec) {
            std::filesystem::rename(to, from, ec);
            return false;
        }
    }
    return true;
}

// Keeps an unreadable table file under a new name and opens a new, empty one; returns where it was kept.
std::filesystem::path keepUnreadableTable(ScheduleDatabase& table, const std::filesystem::path& file,
                                          const Clock& clock, Dialogs& dialogs) {
    // Never write over the teacher's schedule: keep the file as it is under a
    // new name, with the journal of a write cut off half-way beside it (the one
    // copy that could restore it), tell where, and go on with a new, empty table.
    table.close();
    const QString where = QString::fromStdString(file.string());
    const auto kept = keptNameFor(file, clock.now());
    if (!moveWithJournal(file, kept)) {
        tell(dialogs,
             QStringLiteral("课程表文件无法读取，也无法另存：\n%1\n原文件保持不变，本次运行不会保存课程。").arg(where));
        return {};
    }
    const QString keptText = QString::fromStdString(kept.string());
    const QString head =
        QStringLiteral("课程表文件无法读取，可能已损坏或不是本程序的文件。\n原文件已原样保存为：\n%1\n");
    if (table.open(file) == ScheduleDatabase::OpenResult::Created) {
        tell(dialogs, (head + QStringLiteral("程序将使用一个新的空课程表。")).arg(keptText));
    } else {
        tell(dialogs, (head + QStringLiteral("但无法建立新的课程表文件，本次运行不会保存课程。")).arg(keptText));
    }
    return kept;
}

} // namespace

OpenedTable openScheduleTable(const std::filesystem::path& dataDirectory, const Clock& clock, Dialogs& dialogs) {
    OpenedTable opened{std::make_unique<ScheduleDatabase>(), {}};
    const auto file = dataDirectory / kTableFile;
    std::error_code ec;
    const bool existed = std::filesystem::exists(file, ec);
    const QString where = QString::fromStdString(file.string());
    switch (opened.table->open(file)) {
    case ScheduleDatabase::OpenResult::Opened:
    case ScheduleDatabase::OpenResult::Created:
        return opened;
    case ScheduleDatabase::OpenResult::Busy:
        // In use is not damaged: the file stays where it is, and the next start finds it.
        tell(dialogs, QStringLiteral("课程表文件正被其他程序占用，暂时无法打开：\n%1\n"
                                     "文件保持原样。本次运行不会保存课程，请关闭占用它的程序后重新启动本程序。")
                          .arg(where));
        return opened;
    case ScheduleDatabase::OpenResult::Unreadable:
        opened.keptUnreadable = keepUnreadableTable(*opened.table, file, clock, dialogs);
        return opened;
    case ScheduleDatabase::OpenResult::Failed:
        break;
    }
    if (existed) {
        tell(dialogs, QStringLiteral("课程表文件无法打开：\n%1\n文件保持原样，本次运行不会保存课程。").arg(where));
    } else {
        tell(dialogs, QStringLiteral("无法创建课程表文件：\n%1\n本次运行不会保存课程。").arg(where));
    }
    return opened;
}

} // namespace tidelark
