#include "bench_log.h"

namespace Board {
} // namespace Board
