#pragma once

#include <sys/stat.h>

namespace vivo {

// The process that holds the device `node` (as stat gives it for the device's path), or 0
// when none can be found: the holder of a flock on it, as /proc/locks lists them (this
// process too, for a lock taken through another opening), or else another process with it
// open, as /proc/PID/fd shows the processes this one may look into (all of them for root).
long portHolder(const struct stat& node);

}  // namespace vivo
