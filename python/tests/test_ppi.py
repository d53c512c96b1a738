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
        calls = [
            ("write", ("PORTD", 1)), ("write", ("", 1)), ("write", (2, 1)), ("write", (None, 1)),
            ("write", ("PORTA", 256)), ("write", ("PORTA", -1)), ("write", ("PORTA", 1.0)),
            ("write", ("PORTA", "1")), ("write", ("PORTA", True)),
            ("read", ("CONTROL",)), ("read", (5,)), ("read", ("PORT B",)),
            ("show", ("",)), ("show", ("nombre con espacios",)), ("show", ("a" * 17,)),
            ("show", ("lcd\nRESET",)), ("show", (1,)),
            ("set", ("sw", "1 0")), ("set", ("sw", "")), ("set", ("sw", "1\nRESET")),
            ("set", ("sw", None)), ("set", ("s w", "1")),
            ("press", ("bt", "0", 0)), ("press", ("bt", "0", 60001)), ("press", ("bt", "0", 1.5)),
            ("press", ("bt", "", 100)), ("press", ("bt", "#\nRESET", 100)),
            ("load", ("",)), ("load", ("banco.json\nRESET",)), ("load", (None,)),
        ]
        for method, arguments in calls:
            with self.subTest(call="%s%r" % (method, arguments)):
                with self.assertRaises(ValueError) as raised:
                    getattr(self.p, method)(*arguments)
                self.assertNotIsInstance(raised.exception, OSError)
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

    def test_a_hold_out_of_range_is_refused_and_the_old_one_stays(self):
        self.p.hold = 0.002
        for seconds in (-1e-6, 60.000001, math.inf, math.nan, "0.1", None, True):
            with self.subTest(seconds=seconds):
                with self.assertRaises(ValueError):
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
            with self.assertRaises(ppi.PortError) as raised:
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

    def test_a_bad_port_argument_is_refused(self):
        for port in (5, b"board", "board\nOUT 0x378 0"):
            with self.subTest(port=port):
                with self.assertRaises(ValueError):
                    ppi.Ppi(port)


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
