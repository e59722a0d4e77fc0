// Kill-point child: opens the schedule table (a table made before the raw key,
// which the open rekeys) and kills itself with SIGKILL just before its Nth
// change to the disk: a write, a truncation, a sync, or a file deleted. A kill
// between two such calls leaves the disk as a kill just before the second, so
// the points 1, 2, ... stand for every moment a kill could land. With N = 0 it
// is never killed and prints how many changes the open made.
//
//   tablerekey_child <table file> <N>

#include "store/scheduledatabase.h"

#include <sqlcipher/sqlite3.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

sqlite3_vfs* real = nullptr;
long long changes = 0;
long long killAt = 0;

void aboutToChangeTheDisk() {
    if (++changes == killAt) {
        ::raise(SIGKILL);
    }
}

// A file of the counting VFS: the real file follows it in the same allocation.
struct CountedFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* realOf(sqlite3_file* file) {
    return reinterpret_cast<CountedFile*>(file)->real;
}

int closeFile(sqlite3_file* file) {
    return realOf(file)->pMethods->xClose(realOf(file));
}
int readFile(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return realOf(file)->pMethods->xRead(realOf(file), buffer, amount, offset);
}
int writeFile(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    aboutToChangeTheDisk();
    return realOf(file)->pMethods->xWrite(realOf(file), buffer, amount, offset);
}
int truncateFile(sqlite3_file* file, sqlite3_int64 size) {
    aboutToChangeTheDisk();
    return realOf(file)->pMethods->xTruncate(realOf(file), size);
}
int syncFile(sqlite3_file* file, int flags) {
    aboutToChangeTheDisk();
    return realOf(file)->pMethods->xSync(realOf(file), flags);
}
int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    return realOf(file)->pMethods->xFileSize(realOf(file), size);
}
int lockFile(sqlite3_file* file, int level) {
    return realOf(file)->pMethods->xLock(realOf(file), level);
}
int unlockFile(sqlite3_file* file, int level) {
    return realOf(file)->pMethods->xUnlock(realOf(file), level);
}
int checkReservedLock(sqlite3_file* file, int* reserved) {
    return realOf(file)->pMethods->xCheckReservedLock(realOf(file), reserved);
}
int fileControl(sqlite3_file* file, int op, void* arg) {
    return realOf(file)->pMethods->xFileControl(realOf(file), op, arg);
}
int sectorSize(sqlite3_file* file) {
    return realOf(file)->pMethods->xSectorSize(realOf(file));
}
int deviceCharacteristics(sqlite3_file* file) {
    return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
}

// Version 1: no shared memory (the table is never in WAL mode) and no mmap.
const sqlite3_io_methods kCountedMethods = {
    .iVersion = 1,
    .xClose = closeFile,
    .xRead = readFile,
    .xWrite = writeFile,
    .xTruncate = truncateFile,
    .xSync = syncFile,
    .xFileSize = fileSize,
    .xLock = lockFile,
    .xUnlock = unlockFile,
    .xCheckReservedLock = checkReservedLock,
    .xFileControl = fileControl,
    .xSectorSize = sectorSize,
    .xDeviceCharacteristics = deviceCharacteristics,
    .xShmMap = nullptr,
    .xShmLock = nullptr,
    .xShmBarrier = nullptr,
    .xShmUnmap = nullptr,
    .xFetch = nullptr,
    .xUnfetch = nullptr,
};

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* counted = reinterpret_cast<CountedFile*>(file);
    counted->real = reinterpret_cast<sqlite3_file*>(counted + 1);
    const int rc = real->xOpen(real, name, counted->real, flags, outFlags);
    counted->base.pMethods = counted->real->pMethods != nullptr ? &kCountedMethods : nullptr;
    return rc;
}
int deleteFile(sqlite3_vfs*, const char* name, int syncDir) {
    aboutToChangeTheDisk();
    return real->xDelete(real, name, syncDir);
}
int accessFile(sqlite3_vfs*, const char* name, int flags, int* result) {
    return real->xAccess(real, name, flags, result);
}
int fullPathnameOf(sqlite3_vfs*, const char* name, int size, char* out) {
    return real->xFullPathname(real, name, size, out);
}
int randomBytes(sqlite3_vfs*, int size, char* out) {
    return real->xRandomness(real, size, out);
}
int sleepFor(sqlite3_vfs*, int microseconds) {
    return real->xSleep(real, microseconds);
}
int timeNow(sqlite3_vfs*, double* now) {
    return real->xCurrentTime(real, now);
}
int lastErrorOf(sqlite3_vfs*, int size, char* out) {
    return real->xGetLastError(real, size, out);
}

} // namespace

int main(int argc, char** argv) {
    using tidelark::ScheduleDatabase;
    if (argc != 3) {
        return 64;
    }
    killAt = std::atoll(argv[2]);
    real = sqlite3_vfs_find(nullptr);
    if (real == nullptr) {
        return 5;
    }
    static sqlite3_vfs counting = {
        .iVersion = 1,
        .szOsFile = static_cast<int>(sizeof(CountedFile)) + real->szOsFile,
        .mxPathname = real->mxPathname,
        .pNext = nullptr,
        .zName = "counting",
        .pAppData = nullptr,
        .xOpen = openFile,
        .xDelete = deleteFile,
        .xAccess = accessFile,
        .xFullPathname = fullPathnameOf,
        .xDlOpen = nullptr,
        .xDlError = nullptr,
        .xDlSym = nullptr,
        .xDlClose = nullptr,
        .xRandomness = randomBytes,
        .xSleep = sleepFor,
        .xCurrentTime = timeNow,
        .xGetLastError = lastErrorOf,
        .xCurrentTimeInt64 = nullptr,
        .xSetSystemCall = nullptr,
        .xGetSystemCall = nullptr,
        .xNextSystemCall = nullptr,
    };
    if (sqlite3_vfs_register(&counting, 1) != SQLITE_OK) {
        return 5;
    }
    ScheduleDatabase table;
    if (table.open(argv[1]) != ScheduleDatabase::OpenResult::Opened) {
        return 2;
    }
    table.close();
    const std::string report = std::to_string(changes) + "\n";
    if (::write(STDOUT_FILENO, report.data(), report.size()) != static_cast<ssize_t>(report.size())) {
        return 4;
    }
    return 0;
}
