#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace tidelark {

// The update archive while a download runs: created when missing, its contents
// kept when present, held so that no other download can open it at the same
// time, and every write goes to its end.
class ExclusiveAppendFile {
public:
    ExclusiveAppendFile();
    ~ExclusiveAppendFile();
    ExclusiveAppendFile(const ExclusiveAppendFile&) = delete;
    ExclusiveAppendFile& operator=(const ExclusiveAppendFile&) = delete;

    // False when the file cannot be created or opened, or another holder has it.
    bool open(const std::filesystem::path& path);
    bool isOpen() const { return held_ != nullptr; }
    // The bytes the file holds now; -1 when it is not open or cannot be asked.
    std::int64_t length() const;
    // Writes all the bytes at the end of the file; false when they could not all be written.
    bool append(const char* data, std::size_t size);
    void close();

private:
    // The open file and its hold, as each operating system keeps them.
    struct Held;
    std::unique_ptr<Held> held_;
};

} // namespace tidelark
