#include "dac.h"

namespace Board {
} // namespace Board
