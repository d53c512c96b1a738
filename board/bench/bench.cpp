#include "bench.h"

namespace Board {
} // namespace Board
