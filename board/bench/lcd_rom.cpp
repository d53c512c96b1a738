#include "lcd_rom.h"

namespace Board {
} // namespace Board
