#!/usr/bin/env python3
"""One Camlinq per user, with the real binaries: racing starts, a copy
killed with -9, a copy that does not answer, another user's squatting, and
no System V IPC left.

Run by ctest inside the network lab and a private PID namespace (only this
test's copies are there), on the offscreen platform.
argv[1] is the Camlinq binary, argv[2] camlinq-cli.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

APP = sys.argv[1]
CLI = sys.argv[2]
RUNTIME = os.environ["XDG_RUNTIME_DIR"]
ENV = dict(os.environ, QT_QPA_PLATFORM="offscreen")
RUNNING = "Camlinq is already running.\n"
OTHER_UID = 61000 + os.getpid() % 1000


def wait_until(predicate, timeout, step=0.02):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def copies():
    """Camlinq processes of this PID namespace that have not ended."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as stat:
                text = stat.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        state = text[text.rindex(")") + 2]
        if name == "Camlinq" and state not in "ZX":
            found.append(int(entry))
    return found


def cli(*args, env=None):
    started = time.monotonic()
    done = subprocess.run([CLI, *args], env=env or ENV, capture_output=True, text=True, timeout=20)
    return done, time.monotonic() - started


# A sanitized build (the suite then sets ASAN_OPTIONS) waits three times as long
# for a running copy's answer, as it takes that much longer to start.
SLOW_BUILD = 3 if os.environ.get("ASAN_OPTIONS") else 1


def cli_once_up(*args, timeout=60):
    """The command as soon as a copy takes it: a copy just started, slow under a
    sanitizer or on a busy machine, may not listen yet when the tool's 3 s end."""
    deadline = time.monotonic() + timeout
    while True:
        done, seconds = cli(*args)
        if done.returncode == 0 or time.monotonic() >= deadline:
            return done, seconds


class SingleInstance(unittest.TestCase):
    def tearDown(self):
        for pid in copies():
            os.kill(pid, signal.SIGKILL)
        wait_until(lambda: not copies(), 5)

    def start(self, *args, env=None):
        return subprocess.Popen([APP, *args], env=env or ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True)

    def test_racing_starts_leave_one_copy(self):
        # As login autostart and a camlinq: link at the same instant.
        for round_ in range(20):
            with self.subTest(round=round_):
                first, second = self.start("-hide"), self.start("camlinq:?arg1=-HIDE")
                ended = wait_until(lambda: [p for p in (first, second) if p.poll() is not None], 60)
                self.assertEqual(len(ended), 1, "no copy or both copies ended")
                out, err = ended[0].communicate(timeout=5)
                self.assertEqual((ended[0].returncode, out, err), (0, RUNNING, ""))
                runner = second if ended[0] is first else first
                time.sleep(0.2)
                self.assertIsNone(runner.poll())
                self.assertEqual(copies(), [runner.pid])
                done, _ = cli("quit")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(runner.wait(30), 0)
                runner.communicate(timeout=5)

    def test_copy_killed_with_9_does_not_keep_the_next_out(self):
        app = self.start()
        done, _ = cli_once_up("show")
        self.assertEqual(done.returncode, 0, done.stderr)
        app.kill()
        app.communicate(timeout=30)
        # Its lock file and socket stay behind; neither may count.
        self.assertTrue(os.path.exists(os.path.join(RUNTIME, "camlinq.lock")))
        self.assertTrue(os.path.exists(os.path.join(RUNTIME, "camlinq.sock")))
        next_app = self.start()
        done, _ = cli_once_up("show")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIsNone(next_app.poll())
        done, _ = cli("quit")
        self.assertEqual(done.returncode, 0, done.stderr)
        out, _ = next_app.communicate(timeout=30)
        self.assertEqual((next_app.returncode, out), (0, ""))

    # A holder that does not answer (here: stopped) and then ends leaves the
    # start that waited for it running; one that stays leaves the copy there.
    def test_holder_that_does_not_answer(self):
        holder = self.start()
        done, _ = cli_once_up("show")
        self.assertEqual(done.returncode, 0, done.stderr)
        os.kill(holder.pid, signal.SIGSTOP)
        try:
            started = time.monotonic()
            refused = self.start()
            out, err = refused.communicate(timeout=60)
            self.assertEqual((refused.returncode, out), (0, RUNNING))
            self.assertEqual(err, "Camlinq: the running copy did not answer.\n")
            self.assertGreaterEqual(time.monotonic() - started, 7.5 * SLOW_BUILD)  # 3 s hand-over + 5 s wait

            successor = self.start()
            time.sleep(4 * SLOW_BUILD)  # it has given up handing over and waits for the lock
            holder.kill()
            holder.communicate(timeout=30)
        finally:
            if holder.poll() is None:
                os.kill(holder.pid, signal.SIGCONT)
        done, _ = cli("show")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIsNone(successor.poll())
        self.assertEqual(copies(), [successor.pid])
        done, _ = cli("quit")
        self.assertEqual(done.returncode, 0, done.stderr)
        out, _ = successor.communicate(timeout=30)
        self.assertEqual((successor.returncode, out), (0, ""))

    # A stopped copy holds the quit in its socket: said as sent but not
    # confirmed (not as a failure to send), and the copy ends once resumed.
    def test_cli_quit_against_stopped_copy(self):
        app = self.start()
        done, _ = cli_once_up("show")
        self.assertEqual(done.returncode, 0, done.stderr)
        os.kill(app.pid, signal.SIGSTOP)
        try:
            done, _ = cli("quit")
            self.assertEqual(done.returncode, 1)
            self.assertIn("sent Close_Program to Camlinq, but it did not confirm it within 3 s", done.stderr)
            self.assertNotIn("did not take the command", done.stderr)
        finally:
            os.kill(app.pid, signal.SIGCONT)
        out, _ = app.communicate(timeout=30)
        self.assertEqual((app.returncode, out), (0, ""))

    def test_no_system_v_ipc(self):
        for binary in (APP, CLI):
            with self.subTest(binary=os.path.basename(binary)):
                imports = subprocess.run(["nm", "-D", "--undefined-only", binary], capture_output=True, text=True,
                                         timeout=30, check=True).stdout
                for name in ("semget", "semop", "semtimedop", "shmget", "shmat", "msgget", "ftok",
                             "QSharedMemory", "QSystemSemaphore"):
                    self.assertNotIn(name, imports)

    # Without $XDG_RUNTIME_DIR the folder lives under the temp folder, where
    # another user could prepare it first: it is refused, the app still runs
    # and camlinq-cli says why instead of handing the command to a stranger.
    # Without XDG_RUNTIME_DIR: another user's folder at the temp folder's
    # name (which any user can make first) is never looked at; the runtime
    # folder is under the user's cache folder, and one there that is not
    # the user's own is refused.
    def test_other_users_folder_is_refused(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to act as a second user")
        tmp = tempfile.mkdtemp(prefix="single-tmp.")
        cache = tempfile.mkdtemp(prefix="single-cache.")
        try:
            os.chown(tmp, OTHER_UID, OTHER_UID)
            os.chown(tmp, os.getuid(), os.getgid())
        except OSError:
            shutil.rmtree(tmp)
            shutil.rmtree(cache)
            self.skipTest("needs root outside a user namespace to act as a second user")
        os.chmod(tmp, 0o1777)
        os.chmod(cache, 0o755)
        try:
            squatted = os.path.join(tmp, f"camlinq-runtime-{os.getuid()}")
            os.mkdir(squatted, 0o777)
            os.chown(squatted, OTHER_UID, OTHER_UID)
            env = {k: v for k, v in ENV.items() if k != "XDG_RUNTIME_DIR"}
            env["TMPDIR"] = tmp
            env["XDG_CACHE_HOME"] = cache
            app = self.start(env=env)
            deadline = time.monotonic() + 60
            while True:
                done, _ = cli("show", env=env)
                if done.returncode == 0 or time.monotonic() >= deadline:
                    break
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(os.listdir(squatted), [])
            own = os.path.join(cache, "camlinq-runtime")
            self.assertEqual(os.stat(own).st_mode & 0o7777, 0o700)
            self.assertIn("camlinq.sock", os.listdir(own))
            done, _ = cli("quit", env=env)
            self.assertEqual(done.returncode, 0, done.stderr)
            _, err = app.communicate(timeout=30)
            self.assertEqual(app.returncode, 0)
            self.assertNotIn("no single-instance lock", err)

            # The cache folder's runtime folder taken by another user first: refused.
            shutil.rmtree(own)
            os.mkdir(own, 0o700)
            os.chown(own, OTHER_UID, OTHER_UID)
            app = self.start(env=env)
            time.sleep(1.5)
            self.assertIsNone(app.poll())
            done, seconds = cli("show", env=env)
            self.assertEqual(done.returncode, 1)
            self.assertLess(seconds, 2)
            self.assertIn(f"belongs to user {OTHER_UID}", done.stderr)
            app.terminate()
            _, err = app.communicate(timeout=30)
            self.assertEqual(app.returncode, 0)
            self.assertIn("no single-instance lock or command channel", err)
            self.assertIn(f"belongs to user {OTHER_UID}", err)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
            shutil.rmtree(cache, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
