#include "bench_mount.h"

namespace Board {
} // namespace Board
