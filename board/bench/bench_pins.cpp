#include "bench_pins.h"

namespace Board {
} // namespace Board
