/*
 * Derives the channel's path by appending ".sock", so "x.lock" becomes "x.lock.sock".
 */
#include "platform/instancechannel.h"

namespace tidelark {

std::filesystem::path InstanceChannel::socketFor(const std::filesystem::path& lockFile) {
    auto socket = lockFile;
    socket += ".sock";
    return socket;
}

} // namespace tidelark
