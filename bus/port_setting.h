#pragma once
// PPI_PORT: which backend the seam binds to, and where the virtual board listens.
//
//   unset, empty, "board"   virtual board at DefaultBoardSocketPath()
//   "board:PATH"            virtual board listening at PATH
//   a path ("/dev/parport0") Linux parallel-port driver (ppdev)
//   "io"                    direct I/O on 0x378-0x37A
//   "serial:DEVICE[@BAUD]"  the USB bridge (an Arduino flashed with our firmware) on DEVICE

#include <string>
#include <string_view>

#include "socket_path.h"

namespace PpiBus {

inline constexpr const char* PortVariable = "PPI_PORT";
// The bridge's speed unless "@BAUD" names another.
inline constexpr unsigned DefaultBridgeBaud = 1'000'000;

struct PortSetting {
    enum class Kind { Board,
                      Ppdev,
                      DirectIo,
                      Serial };
    Kind kind = Kind::Board;
    // socket path for Board, device path for Ppdev and Serial, empty for DirectIo
    std::string path;
    unsigned baud = 0; // Serial only: the line's speed

    friend bool operator==(const PortSetting&, const PortSetting&) = default;
};

// Throws PortError naming the value and listing the accepted forms.
PortSetting ParsePortSetting(std::string_view value);
PortSetting PortSettingFromEnvironment();

using Wire::CheckPrivateDirectory;
using Wire::CheckSocketDirectory;
using Wire::DefaultBoardSocketPath;
using Wire::OwnSocketDirectory;

} // namespace PpiBus
