#include "seven_segment.h"

namespace Board {
} // namespace Board
