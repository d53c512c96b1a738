#pragma once

namespace Board {

class Ppi8255 {
};

} // namespace Board
