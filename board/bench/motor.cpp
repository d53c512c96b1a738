#include "motor.h"

namespace Board {
} // namespace Board
