#include "port_setting.h"

#include <cerrno>
#include <cstdlib>

#include "port_error.h"

namespace PpiBus {
namespace {

constexpr std::string_view BoardPrefix = "board:";

const char* const AcceptedForms =
    "Defina PPI_PORT con una de estas formas: vacía o \"board\" (placa virtual), "
    "\"board:RUTA\" (placa virtual en el socket RUTA), una ruta como \"/dev/parport0\" "
    "(controlador ppdev) o \"io\" (E/S directa en 0x378).";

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
