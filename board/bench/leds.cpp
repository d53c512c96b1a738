#include "leds.h"

namespace Board {
} // namespace Board
