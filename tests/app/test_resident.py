#!/usr/bin/env python3
"""The real Camlinq as a resident program: hidden start with its tray icon,
re-open by a second start, URL activation, camlinq-cli show and quit.

Run by ctest inside the network lab and a private PID and IPC namespace (only
this test's copies are there; no System V IPC may appear in it), under an
Xvfb and a tray host (trayer) of its own.
argv[1] is the Camlinq binary, argv[2] camlinq-cli.
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

APP = sys.argv[1]
CLI = sys.argv[2]
HOME = os.environ["HOME"]
LOG_DIR = os.path.join(HOME, "Documents", "Orlu", "Log", "Camlinq")
CRASH_RECORD = os.path.join(LOG_DIR, "crash")
WINDOW_SIZE = "891x664"

ENV = dict(os.environ)
ENV.pop("QT_QPA_PLATFORM", None)
# A private temp folder: nothing of ours lands in the machine's /tmp.
ENV["TMPDIR"] = tempfile.mkdtemp(prefix="resident-tmp.")


def wait_until(predicate, timeout, step=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def tree():
    return subprocess.run(["xwininfo", "-root", "-tree"], env=ENV, capture_output=True, text=True,
                          timeout=10).stdout


def main_window_state():
    """'absent' until the window was first shown, else 'IsViewable' or 'IsUnMapped'."""
    for line in tree().splitlines():
        if '("Camlinq" "Camlinq")' in line and f" {WINDOW_SIZE}+" in line:
            info = subprocess.run(["xwininfo", "-id", line.split()[0]], env=ENV, capture_output=True, text=True,
                                  timeout=10).stdout
            match = re.search(r"Map State: (\w+)", info)
            return match.group(1) if match else "unknown"
    return "absent"


def shown():
    return main_window_state() == "IsViewable"


def hidden():
    return main_window_state() in ("absent", "IsUnMapped")


def icon_docked():
    """The tray icon's window sits inside trayer's panel."""
    lines = tree().splitlines()
    for i, line in enumerate(lines):
        if '("panel" "trayer")' in line:
            depth = len(line) - len(line.lstrip())
            for inner in lines[i + 1:]:
                if len(inner) - len(inner.lstrip()) <= depth:
                    break
                if '("Camlinq" "Camlinq")' in inner:
                    return True
    return False


def run(program, *args, env=None, timeout=20):
    started = time.monotonic()
    done = subprocess.run([program, *args], env=env or ENV, capture_output=True, text=True, timeout=timeout)
    return done, time.monotonic() - started


def app_logs():
    return sorted(f for f in os.listdir(LOG_DIR) if f.startswith("OrluCamlinq-")) if os.path.isdir(LOG_DIR) else []


def cli_env():
    # The tool logs into a folder of its own here: its log system must not
    # be what removes the app's crash record in this test.
    env = dict(ENV)
    env["XDG_DOCUMENTS_DIR"] = os.path.join(HOME, "cli-documents")
    return env


def segments():
    out = subprocess.run(["ipcs", "-m"], capture_output=True, text=True, timeout=10).stdout
    return [line for line in out.splitlines() if re.match(r"0x[0-9a-f]+\s+\d+", line)]


class Resident(unittest.TestCase):
    # unittest runs tests in name order; the numbers keep the steps in order.
    app = None

    @classmethod
    def setUpClass(cls):
        cls.display_file = tempfile.TemporaryFile()
        cls.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(cls.display_file.fileno()), "-nolisten", "tcp",
                                     "-screen", "0", "1280x800x24"], pass_fds=[cls.display_file.fileno()],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def display():
            cls.display_file.seek(0)
            return cls.display_file.read().decode().strip()
        number = wait_until(display, 30)
        assert number, "Xvfb did not start"
        ENV["DISPLAY"] = ":" + number
        cls.trayer = None

    @classmethod
    def start_trayer(cls):
        cls.trayer = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                       "--height", "28", "--SetDockType", "true"], env=ENV,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        assert wait_until(lambda: '("panel" "trayer")' in tree(), 30), "trayer did not start"

    @classmethod
    def tearDownClass(cls):
        # Terminated first, so Xvfb removes its socket and lock file from /tmp.
        for process in (cls.app, cls.trayer, cls.xvfb):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(10)
        cls.display_file.close()
        shutil.rmtree(ENV["TMPDIR"], ignore_errors=True)

    @classmethod
    def start_app(cls, *args):
        logs_before = len(app_logs())
        with open(os.path.join(HOME, "camlinq.out"), "ab") as output:
            cls.app = subprocess.Popen([APP, *args], env=ENV, stdout=output, stderr=subprocess.STDOUT)
        assert wait_until(lambda: len(app_logs()) > logs_before, 30), "Camlinq wrote no log"

    @staticmethod
    def app_output():
        path = os.path.join(HOME, "camlinq.out")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")[-4000:]

    def state_and_output(self):
        """The window's state with what the app printed and logged, for a failure's message."""
        logs = app_logs()
        last_log = ""
        if logs:
            with open(os.path.join(LOG_DIR, logs[-1]), "rb") as f:
                last_log = f.read().decode("latin-1")[-3000:]
        alive = self.app is not None and self.app.poll() is None
        return (f"window {main_window_state()}, first copy {'running' if alive else 'ended'}, "
                f"logs {logs}, crash record {os.path.exists(CRASH_RECORD)}\n"
                f"--- output:\n{self.app_output()}\n--- last log:\n{last_log}")

    def quit_app(self):
        done, _ = run(CLI, "quit", env=cli_env())
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.app.wait(30), 0, self.app_output())

    def test_0_help_without_window_or_probe(self):
        env = dict(ENV)
        env.pop("DISPLAY", None)  # no display needed: nothing is shown
        logs_before = app_logs()
        done, _ = run(APP, "--help", env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(done.stdout.startswith("Usage: Camlinq [-hide | --version | --help | camlinq:URL]\n"))
        self.assertNotIn("already running", done.stdout)
        self.assertEqual(app_logs(), logs_before)

    def test_1_hidden_start_then_second_start_shows(self):
        # As at login: the program may come up before the desktop's tray.
        self.start_app("-hide")
        time.sleep(1.5)
        self.start_trayer()
        self.assertTrue(wait_until(icon_docked, 30), tree())
        time.sleep(0.5)
        self.assertEqual(main_window_state(), "absent", self.state_and_output())

        done, _ = run(APP)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, "Camlinq is already running.\n")
        self.assertEqual(done.stderr, "")
        self.assertTrue(wait_until(shown, 15), self.state_and_output())
        self.assertIsNone(self.app.poll())

    def test_2_url_hides_and_shows(self):
        for url, want in (("camlinq:?arg1=-hide", hidden), ("camlinq:?arg1=-HIDE", shown),
                          ("camlinq:?arg1=-hide", hidden), ("camlinq:", shown)):
            with self.subTest(url=url):
                done, _ = run(APP, url)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, "Camlinq is already running.\n")
                self.assertTrue(wait_until(want, 15), self.state_and_output())

    def test_3_cli_show(self):
        done, _ = run(APP, "camlinq:?arg1=-hide")
        self.assertTrue(wait_until(hidden, 15), self.state_and_output())
        # A second start that asks to stay hidden leaves the window alone.
        done, _ = run(APP, "-hide")
        self.assertEqual((done.returncode, done.stdout), (0, "Camlinq is already running.\n"))
        time.sleep(0.5)
        self.assertTrue(hidden())

        done, seconds = run(CLI, "show", env=cli_env())
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertLess(seconds, 2.5)
        self.assertTrue(wait_until(shown, 15), self.state_and_output())
        self.assertEqual(segments(), [])  # the channel is a socket, no segment

    def test_4_cli_quit_ends_it_in_order(self):
        # As in the run after a crash: the record goes with an orderly end.
        with open(CRASH_RECORD, "w", encoding="utf-8"):
            pass
        done, seconds = run(CLI, "quit", env=cli_env())
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertLess(seconds, 2.5)
        self.assertEqual(self.app.wait(30), 0, self.app_output())
        self.assertFalse(os.path.exists(CRASH_RECORD))
        self.assertEqual(segments(), [])

    def test_5_first_copy_started_with_url(self):
        self.start_app("camlinq:?arg1=-hide")
        self.assertTrue(wait_until(lambda: main_window_state() == "IsUnMapped", 30), self.state_and_output())
        self.quit_app()
        self.start_app("camlinq:?arg1=-HIDE")
        self.assertTrue(wait_until(shown, 30), self.state_and_output())
        self.quit_app()

    def test_6_cli_without_app(self):
        done, seconds = run(CLI, "show", env=cli_env())
        self.assertEqual(done.returncode, 1)
        self.assertGreaterEqual(seconds, 3.0)
        self.assertIn("Camlinq did not take the command within 3 s", done.stderr)
        self.assertEqual(segments(), [])  # no command left for a later start

    def test_7_opengl_driver_only_by_choice(self):
        def driver_loaded():
            with open(f"/proc/{self.app.pid}/maps", encoding="utf-8") as maps:
                return "libGLX_mesa" in maps.read()

        self.start_app()
        self.assertTrue(wait_until(shown, 30), self.state_and_output())
        self.assertFalse(driver_loaded())
        self.quit_app()
        # The user's own choice still loads it (where the machine has the driver).
        if not glob.glob("/usr/lib/*/libGLX_mesa.so.0"):
            print("QT_XCB_GL_INTEGRATION=xcb_glx not checked: no GL driver (libGLX_mesa) on this machine",
                  file=sys.stderr)
            return
        ENV["QT_XCB_GL_INTEGRATION"] = "xcb_glx"
        try:
            self.start_app()
            self.assertTrue(wait_until(shown, 30), self.state_and_output())
            self.assertTrue(driver_loaded())
            self.quit_app()
        finally:
            del ENV["QT_XCB_GL_INTEGRATION"]

    def test_8_dismissed_box_while_hidden_keeps_it_running(self):
        # The copy started after a crash offers the crash dialog; Cancel with the
        # window in the tray must leave the program (tray icon, bridge) running.
        with open(CRASH_RECORD, "w", encoding="utf-8"):
            pass
        self.start_app("-hide")

        def crash_dialog():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^OrluCamlinq$"], env=ENV,
                                   capture_output=True, text=True, timeout=10).stdout.split()
            return found[0] if found else None

        dialog = wait_until(crash_dialog, 30)
        self.assertTrue(dialog, self.state_and_output())
        self.assertEqual(main_window_state(), "absent")
        # "Cancel" (86, 147, 135 x 34 in the dialog), clicked as a user does.
        subprocess.run(["xdotool", "mousemove", "--window", dialog, "150", "164", "click", "1"], env=ENV,
                       check=True, timeout=10)
        self.assertTrue(wait_until(lambda: crash_dialog() is None, 15), self.state_and_output())
        time.sleep(1.5)
        self.assertIsNone(self.app.poll(), self.state_and_output())
        self.assertTrue(icon_docked(), tree())
        self.quit_app()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
