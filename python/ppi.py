"""Control PPI desde Python: ciclos de escritura y lectura de un 8255 y el banco de la placa.

El módulo ``ppi`` hace desde un programa propio lo mismo que el botón «Escribir» de la
ventana de control y que ``ppi-write``: cada escritura es un ciclo completo sobre el
puerto paralelo (la dirección del registro en A1 A0, el byte en D0-D7 y el strobe /WR
mantenido el tiempo de espera), y cada lectura un ciclo con /RD. El puerto se elige como
en los programas, con la variable ``PPI_PORT`` o con el argumento ``port``: la placa
virtual ``ppi-board`` (lo normal), ``board:RUTA`` (una placa que escucha en RUTA),
``/dev/parport0`` (un puerto real con ppdev) o ``io`` (E/S directa).

Ejemplo, con una placa virtual en marcha (``ppi-board &``)::

    import ppi

    with ppi.Ppi() as p:
        p.hold = 0.001                  # 1 ms de /WR en lugar de 50 ms
        p.write("CONTROL", 0x80)        # modo 0: A, B y C como salidas
        p.write("PORTB", 0x55)
        print(p.read("PORTB"))          # 85

Los registros se nombran PORTA, PORTB, PORTC y CONTROL (en mayúsculas o minúsculas) o
por su código (``ppi.PORTA`` = 9, ``ppi.PORTB`` = 1, ``ppi.PORTC`` = 13, ``ppi.CONTROL`` = 5).

Errores: un argumento de un tipo que no es el suyo (un texto donde va un número) lanza
``TypeError``, y uno que no vale (un registro que no existe, un byte fuera de 0-255)
``ValueError``; ninguno de los dos toca el puerto. Un fallo del puerto o de la placa lanza
``ppi.PortError``, un ``OSError`` con ``errno`` y el mensaje de los programas (el puerto,
el motivo y qué hacer). Tras un error el objeto sigue sirviendo: la siguiente llamada
vuelve a intentarlo.

Con la placa virtual, además, ``show`` lee lo que muestra una pieza del banco (un LCD,
un display, un motor...), ``load`` pone otro banco, ``set`` y ``press`` manejan las
entradas (interruptores, pulsadores, teclado, ADC) y ``reset`` pulsa el RESET del 8255.

Necesita la biblioteca ``libppi.so.1`` (paquete ``libppi1``). Varios hilos pueden usar el
mismo objeto ``Ppi``: sus llamadas se hacen por turnos, cada una entera. Varios objetos son
independientes.
"""

import ctypes
import decimal
import errno as _errno
import math
import os
import threading

__all__ = ["Ppi", "PortError", "PORTA", "PORTB", "PORTC", "CONTROL"]

# The register codes: A1 A0 and the strobe's bit as the write cycle puts them on 0x37A.
PORTA = 9
PORTB = 1
PORTC = 13
CONTROL = 5

_REGISTERS = {"PORTA": PORTA, "PORTB": PORTB, "PORTC": PORTC, "CONTROL": CONTROL}
_SHOW_MAX = 512          # the longest SHOW text, with its NUL

try:
    _lib = ctypes.CDLL("libppi.so.1", use_errno=True)
except OSError as error:
    raise ImportError("no se encuentra la biblioteca libppi.so.1 (%s): instale el paquete "
                      "libppi1" % error) from error


def _declare(name, restype, *argtypes):
    function = getattr(_lib, name)
    function.restype = restype
    function.argtypes = list(argtypes)
    return function


_handle = ctypes.c_void_p
_open = _declare("ppi_open", _handle, ctypes.c_char_p)
_close = _declare("ppi_close", None, _handle)
_write = _declare("ppi_write", ctypes.c_int, _handle, ctypes.c_int, ctypes.c_int)
_read = _declare("ppi_read", ctypes.c_int, _handle, ctypes.c_int)
_set_hold_us = _declare("ppi_set_hold_us", ctypes.c_int, _handle, ctypes.c_long)
_get_hold_us = _declare("ppi_get_hold_us", ctypes.c_long, _handle)
_error = _declare("ppi_error", ctypes.c_char_p, _handle)
_show = _declare("ppi_show", ctypes.c_int, _handle, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t)
_set = _declare("ppi_set", ctypes.c_int, _handle, ctypes.c_char_p, ctypes.c_char_p)
_press = _declare("ppi_press", ctypes.c_int, _handle, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int)
_load = _declare("ppi_load", ctypes.c_int, _handle, ctypes.c_char_p)
_reset = _declare("ppi_reset", ctypes.c_int, _handle)


class PortError(OSError):
    """Un fallo del puerto o de la placa virtual.

    ``errno`` dice el tipo de fallo (por ejemplo ``errno.ENOENT`` para una pieza que no
    está en el banco, ``errno.EBUSY`` para una placa ocupada por otro programa,
    ``errno.ETIMEDOUT`` para una placa que no contesta) y ``strerror``, como ``str()``,
    el mensaje de los programas: el puerto, el motivo y qué hacer.
    """

    def __str__(self):
        """El mensaje, sin el número de ``errno`` delante."""
        return self.strerror or ""


# The arguments are the library's to judge (it refuses a bad one with EINVAL, which _call
# makes a ValueError); here they are only made into what its C calls take.

def _is_integer(value):
    return isinstance(value, int) and not isinstance(value, bool)


def _c_number(value, what, ctype=ctypes.c_int):
    """An integer as the C type takes it: one that does not fit is out of every range."""
    if not _is_integer(value):
        raise TypeError("%s no válido %r: debe ser un entero" % (what, value))
    half = 1 << (8 * ctypes.sizeof(ctype) - 1)
    if not -half <= value < half:
        raise ValueError("%s fuera de rango: %r" % (what, value))
    return value


def _text(what, value):
    """A text as a C string: UTF-8, with no NUL inside (C would end it there)."""
    if isinstance(value, os.PathLike):
        value = os.fspath(value)
    if isinstance(value, bytes):
        raw = value
    elif isinstance(value, str):
        raw = os.fsencode(value)
    else:
        raise TypeError("%s no válido %r: debe ser un texto" % (what, value))
    if b"\0" in raw:
        raise ValueError("%s no válido %r: no puede llevar el carácter nulo" % (what, value))
    return raw


def _register(register):
    if isinstance(register, str):
        code = _REGISTERS.get(register.upper())
        if code is None:
            raise ValueError("registro desconocido %r: use PORTA, PORTB, PORTC o CONTROL" % register)
        return code
    if not _is_integer(register):
        raise TypeError("registro no válido %r: use PORTA, PORTB, PORTC o CONTROL, o sus "
                        "códigos 9, 1, 13 y 5" % (register,))
    return _c_number(register, "registro")


def _word(what, value):
    """A value as the board reads it: an integer in decimal, a float without an exponent."""
    if _is_integer(value):
        value = str(value)
    elif isinstance(value, float):
        value = format(decimal.Decimal(repr(value)), "f")
    elif not isinstance(value, str):
        raise TypeError("%s no válido %r: debe ser un texto o un número" % (what, value))
    return _text(what, value)


def _microseconds(seconds):
    if not (_is_integer(seconds) or isinstance(seconds, float)):
        raise TypeError("espera no válida %r: debe ser un número de segundos" % (seconds,))
    if isinstance(seconds, float) and not math.isfinite(seconds):
        raise ValueError("espera no válida %r: debe ser un número de segundos de 0 a 60" % (seconds,))
    us = seconds * 1_000_000 if _is_integer(seconds) else round(seconds * 1e6)
    return _c_number(us, "espera", ctypes.c_long)


class Ppi:
    """Una conexión con el 8255: la placa virtual o un puerto paralelo real.

    ``Ppi(port=None)``: ``port`` como ``PPI_PORT`` (``"board"``, ``"board:RUTA"``,
    ``"/dev/parport0"``, ``"io"``); sin él, el de ``PPI_PORT`` o la placa virtual por
    omisión. Crear el objeto no toca el puerto: se abre en el primer ciclo.

    Úselo con ``with`` para que la conexión se cierre al terminar::

        with ppi.Ppi() as p:
            p.write("PORTA", 0xFF)

    Un objeto cerrado lanza ``ValueError`` en cada llamada.
    """

    def __init__(self, port=None):
        """Prepara la conexión con ``port`` (o ``PPI_PORT``, o la placa virtual); no toca el puerto."""
        self._lock = threading.RLock()
        self._p = None
        if port is not None and not isinstance(port, str):
            raise TypeError("puerto no válido %r: debe ser un texto como \"board\", "
                            "\"board:RUTA\", \"/dev/parport0\" o \"io\"" % (port,))
        handle = _open(None if port is None else _text("puerto", port))
        if not handle:
            code = ctypes.get_errno()
            if code == _errno.EINVAL:
                raise ValueError((_error(None) or b"").decode("utf-8", "replace"))
            raise MemoryError("sin memoria para abrir el puerto")
        self._p = handle

    def __enter__(self):
        """Devuelve el propio objeto, para ``with ppi.Ppi() as p:``."""
        self._handle()
        return self

    def __exit__(self, *exception):
        """Cierra la conexión al salir del bloque ``with``, también tras un error."""
        self.close()
        return False

    def __del__(self):
        self.close()

    def __repr__(self):
        return "<ppi.Ppi %s>" % ("cerrado" if self._p is None else "abierto")

    def close(self):
        """Cierra la conexión. No escribe nada en el puerto; cerrar dos veces no es un error."""
        lock = getattr(self, "_lock", None)
        if lock is None:
            return
        with lock:  # not while another thread's call is using the handle
            handle, self._p = self._p, None
            # At interpreter exit the module's globals may already be gone.
            if handle and _close is not None:
                _close(handle)

    @property
    def closed(self):
        """``True`` una vez cerrada la conexión."""
        return self._p is None

    def _handle(self):
        if self._p is None:
            raise ValueError("la conexión con el PPI está cerrada")
        return self._p

    def _call(self, function, *arguments):
        """function on the handle: its result, or the library's failure as ValueError (EINVAL,
        a bad argument) or PortError, with its errno and message. Whole, while close waits."""
        with self._lock:
            handle = self._handle()
            result = function(handle, *arguments)
            if result >= 0:
                return result
            code = ctypes.get_errno() or _errno.EIO
            message = (_error(handle) or b"").decode("utf-8", "replace") or os.strerror(code)
        if code == _errno.EINVAL:
            raise ValueError(message)
        raise PortError(code, message)

    def write(self, register, byte):
        """Escribe ``byte`` (0-255) en ``register`` con un ciclo de escritura, como «Escribir».

        ``register``: ``"PORTA"``, ``"PORTB"``, ``"PORTC"`` o ``"CONTROL"`` (en cualquier
        caja) o su código. El ciclo dura la espera (``hold``, 50 ms si no se cambia)::

            p.write("CONTROL", 0x80)    # modo 0, todo salidas
            p.write("porta", 0b1010_0101)
        """
        self._call(_write, _register(register), _c_number(byte, "byte"))

    def read(self, register):
        """Lee ``register`` (PORTA, PORTB o PORTC) con un ciclo de lectura (/RD) y devuelve el byte.

        El registro CONTROL no se puede leer (el 8255 no lo permite)::

            p.write("CONTROL", 0x82)    # modo 0, B como entrada
            valor = p.read("PORTB")     # un entero de 0 a 255
        """
        return self._call(_read, _register(register))

    @property
    def hold(self):
        """La espera de /WR y /RD en segundos (``float``): 0.05 si no se cambia.

        Se puede poner de 0 a 60 s, con resolución de microsegundos; una espera corta
        sirve para multiplexar displays o mover un motor a su velocidad real::

            p.hold = 0.001      # 1 ms por ciclo
        """
        return self._call(_get_hold_us) / 1e6

    @hold.setter
    def hold(self, seconds):
        self._call(_set_hold_us, _microseconds(seconds))

    def show(self, name):
        """Devuelve lo que muestra ahora la pieza ``name`` del banco de la placa virtual.

        El texto empieza por el tipo de la pieza, como lo contesta la placa::

            p.show("lcd")       # 'lcd "HOLA MUNDO      " "                "'
            p.show("display")   # '7seg "25" brillo=48,47'
            p.show("motor")     # 'motor 96 0.0'

        Una pieza que no está en el banco lanza ``PortError`` con ``errno.ENOENT``.
        """
        part = _text("nombre de pieza", name)
        size = _SHOW_MAX
        while True:
            text = ctypes.create_string_buffer(size)
            length = self._call(_show, part, text, size)
            if length < size:
                return text.value.decode("utf-8", "replace")
            size = length + 1

    def set(self, name, value):
        """Pone la entrada ``name`` del banco en ``value``, como lo haría una persona.

        Interruptores: sus bits como los da ``show`` (``"1010"``, el de la derecha es la
        línea 0); un ADC: su tensión de entrada en voltios::

            p.set("interruptores", "1010")
            p.set("adc", 2.5)
        """
        self._call(_set, _text("nombre de pieza", name), _word("valor", value))

    def press(self, name, key, ms=None):
        """Pulsa ``key`` de la pieza ``name`` durante ``ms`` milisegundos (1-60000) y la suelta.

        Sin ``ms`` (o con 0), lo que la placa da por omisión: 100 ms un pulsador, 1000 ms una
        tecla, como ``pulsa`` en ``ppi-write``. Pulsadores: su línea (0-7) o su etiqueta;
        teclado: el carácter de la tecla. Vuelve en seguida, sin esperar a que se suelte::

            p.press("pulsadores", 0)
            p.press("teclado", "5", ms=1000)
        """
        if isinstance(key, float):
            raise TypeError("tecla no válida %r: debe ser un texto o un entero" % (key,))
        self._call(_press, _text("nombre de pieza", name), _word("tecla", key),
                   0 if ms is None else _c_number(ms, "duración"))

    def load(self, path):
        """Pone en la placa virtual el banco del fichero ``path`` (JSON), en lugar del que tenga.

        Una ruta relativa lo es a la carpeta actual. Un fichero que no sirve lanza
        ``ValueError`` con el motivo, y el banco de la placa queda como estaba::

            p.load("/usr/share/control-ppi/benches/lcd-4bits.json")
        """
        self._call(_load, _text("ruta", path))

    def reset(self):
        """Pulsa la entrada RESET del 8255: todos los puertos como entradas (modo 0x9B), latches a 0."""
        self._call(_reset)
