#include "bench_file.h"

namespace Board {
} // namespace Board
