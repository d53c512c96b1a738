#include "port_setting.h"

#include <cerrno>
#include <cstdlib>

#include "numbers.h"
#include "port_error.h"
#include "serial_speed.h"

namespace PpiBus {
namespace {

constexpr std::string_view BoardPrefix = "board:";
constexpr std::string_view SerialPrefix = "serial:";

const char* const AcceptedForms =
    "Defina PPI_PORT con una de estas formas: vacía o \"board\" (placa virtual), "
    "\"board:RUTA\" (placa virtual en el socket RUTA), una ruta como \"/dev/parport0\" "
    "(controlador ppdev), \"io\" (E/S directa en 0x378) o \"serial:DISPOSITIVO[@BAUDIOS]\" "
    "(puente USB con un Arduino, como serial:/dev/ttyUSB0).";

PortSetting ParseSerial(std::string_view value)
{
    std::string_view device = value.substr(SerialPrefix.size());
    unsigned baud = DefaultBridgeBaud;
    if (const auto at = device.rfind('@'); at != std::string_view::npos) {
        const std::string_view digits = device.substr(at + 1);
        const auto parsed = Wire::ParseNumber(digits, 0xFFFFFFFEu);
        if (digits.empty() || digits.starts_with("0x") || digits.starts_with("0X") || !parsed ||
            !SerialSpeedKnown(*parsed))
            throw PortError("PPI_PORT=" + std::string(value),
                            "velocidad no admitida tras \"@\": \"" + std::string(digits) + "\"",
                            "Defina PPI_PORT=serial:DISPOSITIVO@BAUDIOS con una velocidad de la lista: " +
                                SerialSpeedList() + " (sin @, " + std::to_string(DefaultBridgeBaud) + ").");
        baud = *parsed;
        device = device.substr(0, at);
    }
    if (device.empty())
        throw PortError("PPI_PORT=" + std::string(value), "falta el dispositivo tras \"serial:\"", AcceptedForms);
    return {PortSetting::Kind::Serial, std::string(device), baud};
}

} // namespace

PortSetting ParsePortSetting(std::string_view value)
{
    if (value.empty() || value == "board")
        return {PortSetting::Kind::Board, DefaultBoardSocketPath()};
    if (value.starts_with(BoardPrefix)) {
        auto path = value.substr(BoardPrefix.size());
        if (path.empty())
            throw PortError("PPI_PORT=" + std::string(value), "falta la ruta del socket tras \"board:\"",
                            AcceptedForms);
        return {PortSetting::Kind::Board, std::string(path)};
    }
    if (value == "io")
        return {PortSetting::Kind::DirectIo, {}};
    if (value.starts_with(SerialPrefix))
        return ParseSerial(value);
    if (value.find('/') != std::string_view::npos)
        return {PortSetting::Kind::Ppdev, std::string(value)};
    throw PortError("PPI_PORT=" + std::string(value), "valor no reconocido", AcceptedForms);
}

PortSetting PortSettingFromEnvironment()
{
    const char* value = std::getenv(PortVariable);
    return ParsePortSetting(value ? value : "");
}

} // namespace PpiBus
