#pragma once

#include <QFunctionPointer>

namespace tidelark {

// The program keeps what it needs only now and then (the ring's audio stack, the
// network) in libraries of its own, loaded when first needed, so that a start maps
// no more than the panel needs. Finds the library `name` ("tidelark_ring" for
// libtidelark_ring.so) beside the executable in a build, in lib/tidelark under an
// installed copy's prefix, or in the build tree, and resolves its C entry point.
// The library stays loaded for the rest of the run: what it made, and the threads
// it started, must not lose their code. Null when no copy of it is found or has
// the entry. Callable from any thread.
QFunctionPointer resolveProgramLibrary(const char* name, const char* entry);

} // namespace tidelark
