#include "file_error.h"

#include <cerrno>
#include <cstring>

namespace Capture {

std::string FileErrorReason(int error)
{
    switch (error) {
    case ENOSPC: return "el disco está lleno";
    case EDQUOT: return "se agotó la cuota de disco";
    case EACCES:
    case EPERM: return "no hay permiso para escribir ahí";
    case EISDIR: return "es una carpeta, no un archivo";
    case ENOENT: return "la carpeta no existe";
    case ENOTDIR: return "una parte de la ruta no es una carpeta";
    case EROFS: return "el sistema de archivos es de solo lectura";
    case EFBIG: return "el archivo es demasiado grande";
    case EIO: return "error de entrada/salida del disco";
    case ENAMETOOLONG: return "la ruta es demasiado larga";
    default: break;
    }
    return std::string("error del sistema: ") + std::strerror(error);
}

} // namespace Capture
