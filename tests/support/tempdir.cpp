/*
 * TempDir makes a uniquely named directory under the system temporary folder with mkdtemp and
 * removes it recursively on destruction; fileBytes reads a whole file in binary.
 */
#include "support/tempdir.h"

#include <fstream>
#include <iterator>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tidelark::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tidelark-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace tidelark::testing
