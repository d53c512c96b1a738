"""The module ppi against a headless ppi-board of the test's own.

Needs PPI_BOARD_PROGRAM (the board), PPI_BENCH_DIR (the example benches), the module on
PYTHONPATH and libppi.so.1 where the loader finds it.
"""

import errno
import json
import math
import os
import pathlib
import pydoc
import tempfile
import threading
import time
import unittest

import ppi
from headless_board import HeadlessBoard

BENCH_DIR = pathlib.Path(os.environ["PPI_BENCH_DIR"])
RESET_STATE = "OK 0x9B 0x00 0x00 0x00"


class BoardTest(unittest.TestCase):
    """One board for the class; each test starts from a reset 8255 and an empty bench."""

    @classmethod
    def setUpClass(cls):
        cls.board = HeadlessBoard().start()
        cls.addClassCleanup(cls.board.stop)
        cls.empty_bench = tempfile.NamedTemporaryFile("w", suffix=".json")
        json.dump({"banco": 1, "perifericos": []}, cls.empty_bench)
        cls.empty_bench.flush()
        cls.addClassCleanup(cls.empty_bench.close)

    def setUp(self):
        self.p = ppi.Ppi(self.board.port)
        self.addCleanup(self.p.close)
        self.p.hold = 0
        self.p.load(self.empty_bench.name)
        self.p.reset()

    def state(self):
        return self.board.request("STATE")


class WriteAndRead(BoardTest):
    def test_names_in_any_case_and_codes_reach_their_registers(self):
        self.p.write("control", 0x80)
        cases = [("PORTA", 0xA5, 1), ("portb", 0x3C, 2), ("PortC", 0x0F, 3),
                 (ppi.PORTA, 0x5A, 1), (1, 0xC3, 2), (13, 0xF0, 3)]
        for register, byte, field in cases:
            with self.subTest(register=register):
                self.p.write(register, byte)
                self.assertEqual(self.state().split()[field + 1], "0x%02X" % byte)
                self.assertEqual(self.p.read(register), byte)
        self.assertEqual(self.state().split()[1], "0x80")

    def test_a_port_set_as_input_reads_its_pins(self):
        self.p.write("CONTROL", 0x9B)
        for register in ("PORTA", "PORTB", "PORTC"):
            with self.subTest(register=register):
                self.assertEqual(self.p.read(register), 0xFF)

    def test_bad_arguments_are_refused_before_the_port_is_touched(self):
        self.p.write("CONTROL", 0x80)
        self.p.write("PORTB", 0x55)
        before = self.state()
        # A value that does not do is a ValueError, with the library's reason; a value of
        # another type a TypeError.
        calls = [
            ("write", ("PORTD", 1), ValueError), ("write", ("", 1), ValueError),
            ("write", (2, 1), ValueError), ("write", (2**40, 1), ValueError),
            ("write", ("PORTA", 256), ValueError), ("write", ("PORTA", -1), ValueError),
            ("write", ("PORTA", 2**64), ValueError),
            ("write", (None, 1), TypeError), ("write", ("PORTA", 1.0), TypeError),
            ("write", ("PORTA", "1"), TypeError), ("write", ("PORTA", "0x55"), TypeError),
            ("write", ("PORTA", True), TypeError),
            ("read", ("CONTROL",), ValueError), ("read", (5,), ValueError), ("read", ("PORT B",), ValueError),
            ("show", ("",), ValueError), ("show", ("nombre con espacios",), ValueError),
            ("show", ("a" * 17,), ValueError), ("show", ("lcd\nRESET",), ValueError),
            ("show", ("lcd\0",), ValueError), ("show", ("ñu",), ValueError), ("show", (1,), TypeError),
            ("set", ("sw", "1 0"), ValueError), ("set", ("sw", ""), ValueError),
            ("set", ("sw", "1\nRESET"), ValueError), ("set", ("sw", "\xa0"), ValueError),
            ("set", ("sw", "ñ"), ValueError), ("set", ("s w", "1"), ValueError),
            ("set", ("sw", None), TypeError), ("set", ("sw", True), TypeError),
            ("press", ("bt", "0", -1), ValueError), ("press", ("bt", "0", 60001), ValueError),
            ("press", ("bt", "0", 2**40), ValueError),
            ("press", ("bt", "", 100), ValueError), ("press", ("bt", "#\nRESET", 100), ValueError),
            ("press", ("bt", "0", 1.5), TypeError), ("press", ("bt", 1.0), TypeError),
            ("load", ("",), ValueError), ("load", ("banco.json\nRESET",), ValueError),
            ("load", ("banco.json\0",), ValueError), ("load", (None,), TypeError),
        ]
        for method, arguments, expected in calls:
            with self.subTest(call="%s%r" % (method, arguments)):
                with self.assertRaises(expected) as raised:
                    getattr(self.p, method)(*arguments)
                self.assertNotIsInstance(raised.exception, OSError)
                if expected is ValueError:
                    self.assertTrue(str(raised.exception))
        self.assertEqual(self.state(), before)

    def test_the_port_comes_from_ppi_port_when_none_is_given(self):
        saved = os.environ.get("PPI_PORT")
        os.environ["PPI_PORT"] = self.board.port
        try:
            with ppi.Ppi() as p:
                p.hold = 0
                p.write("CONTROL", 0x80)
                p.write("PORTA", 0x42)
        finally:
            if saved is None:
                del os.environ["PPI_PORT"]
            else:
                os.environ["PPI_PORT"] = saved
        self.assertEqual(self.state(), "OK 0x80 0x42 0x00 0x00")


class Hold(BoardTest):
    def test_the_hold_is_in_seconds_to_the_microsecond(self):
        with ppi.Ppi(self.board.port) as p:
            self.assertEqual(p.hold, 0.05)
            for seconds in (0, 0.001, 0.0015, 1e-6, 2, 60):
                with self.subTest(seconds=seconds):
                    p.hold = seconds
                    self.assertIsInstance(p.hold, float)
                    self.assertEqual(p.hold, seconds)

    def test_a_hold_is_rounded_to_the_nearest_microsecond(self):
        for seconds, held in ((2.9e-6, 3e-6), (0.0000014, 1e-6)):
            with self.subTest(seconds=seconds):
                self.p.hold = seconds
                self.assertEqual(self.p.hold, held)

    def test_a_hold_out_of_range_is_refused_and_the_old_one_stays(self):
        self.p.hold = 0.002
        cases = [(-1e-6, ValueError), (60.000001, ValueError), (61, ValueError),
                 (10**400, ValueError), (-10**400, ValueError), (1e300, ValueError),
                 (math.inf, ValueError), (math.nan, ValueError),
                 ("0.1", TypeError), (None, TypeError), (True, TypeError)]
        for seconds, expected in cases:
            with self.subTest(seconds=seconds):
                with self.assertRaises(expected):
                    self.p.hold = seconds
                self.assertEqual(self.p.hold, 0.002)


class Bench(BoardTest):
    def test_a_loaded_bench_shows_its_parts(self):
        self.p.load(str(BENCH_DIR / "lcd-4bits.json"))
        self.assertEqual(self.board.request("BENCH"), "OK lcd")
        self.assertEqual(self.p.show("lcd"), 'lcd "                " "                "')

    def test_a_relative_path_or_a_path_object_is_loaded_from_the_current_folder(self):
        here = os.getcwd()
        os.chdir(BENCH_DIR)
        try:
            self.p.load("motor.json")
            self.assertEqual(self.board.request("BENCH"), "OK motor")
            self.p.load(pathlib.Path("multiplexado.json"))
            self.assertEqual(self.board.request("BENCH"), "OK display")
        finally:
            os.chdir(here)

    def test_the_segments_written_are_what_a_part_shows(self):
        self.p.load(BENCH_DIR / "digito.json")
        name = self.board.request("BENCH").split()[1]
        self.p.write("CONTROL", 0x80)
        self.p.write("PORTB", 0x5B)
        self.assertRegex(self.p.show(name), r'^7seg "2"')

    def test_a_bench_that_cannot_be_used_leaves_the_old_one(self):
        self.p.load(BENCH_DIR / "motor.json")
        with tempfile.NamedTemporaryFile("w", suffix=".json") as bad:
            bad.write('{"banco": 1, "perifericos": [{"nombre": "x", "tipo": "nada"}]}')
            bad.flush()
            with self.assertRaises(ValueError) as raised:
                self.p.load(bad.name)
        self.assertIn(os.path.basename(bad.name), str(raised.exception))
        self.assertEqual(self.board.request("BENCH"), "OK motor")

    def test_reset_puts_the_8255_as_at_power_on(self):
        self.p.write("CONTROL", 0x80)
        self.p.write("PORTB", 0x55)
        self.p.reset()
        self.assertEqual(self.state(), RESET_STATE)

    def test_the_inputs_are_set_and_pressed_as_a_person_would(self):
        bench = {"banco": 1, "perifericos": [
            {"nombre": "sw", "tipo": "interruptores", "pines": "PA0-PA3"},
            {"nombre": "bt", "tipo": "pulsadores", "pines": "PB0-PB1"}]}
        with tempfile.NamedTemporaryFile("w", suffix=".json") as file:
            json.dump(bench, file)
            file.flush()
            try:
                self.p.load(file.name)
            except ppi.PortError as error:
                self.skipTest("this board has no input parts: %s" % error)
        self.p.write("CONTROL", 0x92)        # mode 0, A and B inputs
        self.p.set("sw", "1010")
        self.assertEqual(self.p.show("sw"), "interruptores 1010")
        self.assertEqual(self.p.read("PORTA") & 0x0F, 0x0A)
        self.p.press("bt", 1, ms=60000)
        self.assertEqual(self.p.show("bt"), "pulsadores 10")
        self.assertEqual(self.p.read("PORTB") & 0x03, 0x01)


class Inputs(BoardTest):
    """The inputs as the library and the board take them, with the board's own defaults."""

    def setUp(self):
        super().setUp()
        bench = {"banco": 1, "perifericos": [
            {"nombre": "teclado", "tipo": "teclado", "filas": "PC0-PC3", "columnas": "PC4-PC7",
             "teclas": "123Ñ456€789C*0#D"},
            {"nombre": "adc", "tipo": "adc", "datos": "PA", "inicio": "PB0", "fin": "PB1"},
            {"nombre": "abcdefghijklmnop", "tipo": "leds", "pines": "PB7"}]}
        with tempfile.NamedTemporaryFile("w", suffix=".json") as file:
            json.dump(bench, file)
            file.flush()
            self.p.load(file.name)

    def test_a_key_is_held_a_second_unless_told_as_c_and_the_board_do(self):
        self.p.press("teclado", "5")
        time.sleep(0.4)  # past the 100 ms of a button, well inside a key's 1000 ms
        self.assertEqual(self.p.show("teclado"), 'teclado "5"')

    def test_keys_the_bench_names_outside_ascii_are_pressed(self):
        for key in ("Ñ", "€"):
            with self.subTest(key=key):
                self.p.press("teclado", key, ms=60000)
                self.assertIn(key, self.p.show("teclado"))

    def test_volts_are_sent_as_the_board_reads_them_however_small(self):
        for volts, shown in ((1e-05, "adc 0.00"), (2.5, "adc 2.50"), (4, "adc 4.00"), ("1.25", "adc 1.25")):
            with self.subTest(volts=volts):
                self.p.set("adc", volts)
                self.assertTrue(self.p.show("adc").startswith(shown), self.p.show("adc"))

    def test_a_part_name_of_sixteen_characters_is_the_benchs(self):
        self.assertEqual(self.p.show("abcdefghijklmnop"), "leds 0")


class Threads(BoardTest):
    def test_threads_sharing_one_object_take_turns_and_each_gets_its_own_errors(self):
        self.p.write("CONTROL", 0x80)
        wrong = []

        def writes(register, byte):
            try:
                for _ in range(100):
                    self.p.write(register, byte)
                    if self.p.read(register) != byte:
                        wrong.append("%s read %d" % (register, self.p.read(register)))
            except Exception as error:  # pylint: disable=broad-except
                wrong.append("%s: %r" % (register, error))

        def shows():
            for _ in range(100):
                try:
                    self.p.show("nadie")
                    wrong.append("show of no part did not fail")
                except ppi.PortError as error:
                    if error.errno != errno.ENOENT or "nadie" not in str(error):
                        wrong.append("show: %r" % error)

        threads = [threading.Thread(target=writes, args=("PORTA", 0xA5)),
                   threading.Thread(target=writes, args=("PORTB", 0x5A)),
                   threading.Thread(target=writes, args=("PORTC", 0x3C)),
                   threading.Thread(target=shows)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(wrong, [])
        self.assertEqual(self.state(), "OK 0x80 0xA5 0x5A 0x3C")

    def test_a_close_waits_for_the_call_another_thread_is_making(self):
        self.p.hold = 0.3
        writer = threading.Thread(target=self.p.write, args=("CONTROL", 0x80))
        writer.start()
        time.sleep(0.1)
        self.p.close()
        writer.join()
        self.assertTrue(self.p.closed)
        self.assertEqual(self.state().split()[1], "0x80")


class Errors(BoardTest):
    def test_a_part_not_on_the_bench_is_a_port_error_with_errno_and_message(self):
        with self.assertRaises(ppi.PortError) as raised:
            self.p.show("nadie")
        error = raised.exception
        self.assertIsInstance(error, OSError)
        self.assertEqual(error.errno, errno.ENOENT)
        self.assertTrue(error.strerror)
        self.assertEqual(str(error), error.strerror)
        # The handle stays usable.
        self.p.write("CONTROL", 0x80)
        self.assertEqual(self.state().split()[1], "0x80")

    def test_a_board_that_is_not_there_names_its_socket_and_the_next_call_binds_again(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "board.sock")
            with ppi.Ppi("board:" + path) as p:
                p.hold = 0
                with self.assertRaises(ppi.PortError) as raised:
                    p.write("PORTA", 1)
                self.assertIn(raised.exception.errno, (errno.ENOENT, errno.ECONNREFUSED))
                self.assertIn(path, str(raised.exception))
                with HeadlessBoard(socket_path=path):
                    p.write("CONTROL", 0x80)
                    p.write("PORTA", 0x24)
                    self.assertEqual(p.read("PORTA"), 0x24)

    def test_the_bench_calls_on_a_real_port_are_refused_before_it_is_opened(self):
        # The device is not there: opening it would be ENOENT, so ENOTSUP shows nothing was.
        with ppi.Ppi("/dev/parport-que-no-existe") as p:
            calls = [(p.show, ("lcd",)), (p.set, ("sw", "1")), (p.press, ("bt", "0")),
                     (p.load, (str(BENCH_DIR / "motor.json"),)), (p.reset, ())]
            for call, arguments in calls:
                with self.subTest(call=call.__name__):
                    with self.assertRaises(ppi.PortError) as raised:
                        call(*arguments)
                    self.assertEqual(raised.exception.errno, errno.ENOTSUP)
                    self.assertIn("/dev/parport-que-no-existe", str(raised.exception))
                    self.assertIn("necesitan la placa virtual", str(raised.exception))
            # A cycle does open it.
            with self.assertRaises(ppi.PortError) as raised:
                p.write("PORTA", 1)
            self.assertEqual(raised.exception.errno, errno.ENOENT)

    def test_a_bad_port_argument_is_refused_at_once_with_the_accepted_forms(self):
        cases = [("parport0", ValueError), ("lpt1", ValueError), ("board:", ValueError),
                 ("board\nOUT 0x378 0", ValueError), ("board\0", ValueError),
                 (5, TypeError), (b"board", TypeError)]
        for port, expected in cases:
            with self.subTest(port=port):
                with self.assertRaises(expected) as raised:
                    ppi.Ppi(port)
                if expected is ValueError and "\0" not in port:
                    self.assertIn("board:RUTA", str(raised.exception))


class Lifetime(BoardTest):
    def test_a_closed_connection_refuses_every_call(self):
        with ppi.Ppi(self.board.port) as p:
            self.assertFalse(p.closed)
        self.assertTrue(p.closed)
        p.close()
        calls = [(p.write, ("PORTA", 1)), (p.read, ("PORTA",)), (p.show, ("lcd",)),
                 (p.set, ("sw", "1")), (p.press, ("bt", "0")), (p.load, ("x.json",)),
                 (p.reset, ())]
        for call, arguments in calls:
            with self.subTest(call=call.__name__):
                with self.assertRaises(ValueError):
                    call(*arguments)
        with self.assertRaises(ValueError):
            p.hold = 0.001
        with self.assertRaises(ValueError):
            p.hold

    def test_a_with_block_closes_the_connection_after_an_error_too(self):
        with self.assertRaises(ppi.PortError):
            with ppi.Ppi(self.board.port) as p:
                p.show("nadie")
        self.assertTrue(p.closed)


class Manual(unittest.TestCase):
    def test_help_is_a_manual_with_an_example_and_every_call_explained(self):
        text = pydoc.render_doc(ppi, renderer=pydoc.plaintext)
        self.assertIn("with ppi.Ppi() as p:", text)
        self.assertIn("PortError", text)
        for name in ("Ppi", "PortError", "write", "read", "hold", "show", "set", "press",
                     "load", "reset", "close", "closed", "__init__"):
            with self.subTest(name=name):
                owner = ppi if name in ("Ppi", "PortError") else ppi.Ppi
                self.assertTrue(getattr(owner, name).__doc__, name)


if __name__ == "__main__":
    unittest.main()
