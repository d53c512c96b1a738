// PPI_PORT parsing: any value gives a PortSetting that matches it, or a PortError that names
// the value and lists the accepted forms. Nothing else may come out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "port_error.h"
#include "port_setting.h"
#include "serial_speed.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckSetting(std::string_view value, const PpiBus::PortSetting& setting)
{
    using Kind = PpiBus::PortSetting::Kind;
    constexpr std::string_view BoardPrefix = "board:";
    switch (setting.kind) {
    case Kind::Board:
        Require(!setting.path.empty());
        if (value.starts_with(BoardPrefix))
            Require(setting.path == value.substr(BoardPrefix.size()));
        else
            Require(value.empty() || value == "board");
        break;
    case Kind::Ppdev:
        Require(setting.path == value);
        Require(value.find('/') != std::string_view::npos);
        Require(!value.starts_with(BoardPrefix));
        break;
    case Kind::DirectIo:
        Require(value == "io");
        Require(setting.path.empty());
        break;
    case Kind::Serial:
        Require(value.starts_with("serial:"));
        Require(!setting.path.empty());
        Require(PpiBus::SerialSpeedKnown(setting.baud));
        break;
    default:
        Require(false);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string_view value(reinterpret_cast<const char*>(bytes), size);
    try {
        CheckSetting(value, PpiBus::ParsePortSetting(value));
    } catch (const PpiBus::PortError& error) {
        // A refused value is named in the message, with the forms the user can write.
        Require(error.Port().find(std::string(PpiBus::PortVariable) + "=") == 0);
        Require(!error.Reason().empty());
        Require(error.Fix().find(PpiBus::PortVariable) != std::string::npos);
        Require(!PpiBus::Describe(error).empty());
    }
    // Any other exception escapes and libFuzzer reports it as a crash.
    return 0;
}
