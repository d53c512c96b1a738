#include "lcd.h"

namespace Board {
} // namespace Board
