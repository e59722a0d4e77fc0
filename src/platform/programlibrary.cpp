/*
 * Finds a helper library by trying a fixed list of folders in order and returns the first matching
 * entry point it resolves, or null.
 */
#include "platform/programlibrary.h"

#include "platform/programdir.h"

#include <QDir>
#include <QLibrary>
#include <QString>
#include <QStringList>

namespace tidelark {

QFunctionPointer resolveProgramLibrary(const char* name, const char* entry) {
    const QString programFolder = QString::fromStdString(executableDirectory().string());
    QStringList folders{programFolder, QDir(programFolder).filePath(QStringLiteral("../lib/tidelark"))};
#ifdef TIDELARK_PROGRAM_LIBRARY_DIR
    folders << QStringLiteral(TIDELARK_PROGRAM_LIBRARY_DIR); // a copy run from its build tree
#endif
    for (const QString& folder : folders) {
        QLibrary library(QDir(folder).filePath(QString::fromLatin1(name)));
        library.setLoadHints(QLibrary::PreventUnloadHint);
        // resolve() loads the file itself; a folder whose copy is missing or lacks the entry moves
        // the search on.
        if (const QFunctionPointer resolved = library.resolve(entry)) {
            return resolved;
        }
    }
    return nullptr;
}

} // namespace tidelark
