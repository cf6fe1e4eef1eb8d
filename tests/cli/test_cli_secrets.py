#!/usr/bin/env python3
"""camlinq-cli keeps the camera password from its children, and its log files
from other users: a copy of the tool beside a stand-in hardware-port tool that
records its environment. argv[1] is the tool."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile

CLI = sys.argv[1]
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


with tempfile.TemporaryDirectory() as work:
    tool = os.path.join(work, "camlinq-cli")
    shutil.copy2(CLI, tool)
    dump = os.path.join(work, "hwports-environment")
    helper = os.path.join(work, "camlinq-hwports")
    with open(helper, "w") as f:
        f.write("#!/bin/sh\nenv > '%s'\n" % dump)
    os.chmod(helper, 0o755)

    env = dict(os.environ, CAMLINQ_PASSWORD="s3cret-camera-password")
    old_umask = os.umask(0o022)
    try:
        result = subprocess.run([tool, "adapters"], env=env, capture_output=True, text=True, timeout=60)
    finally:
        os.umask(old_umask)
    check(result.returncode == 0, "adapters ran (%d: %s)" % (result.returncode, result.stderr.strip()))
    check(os.path.exists(dump), "the hardware-port tool was started")
    if os.path.exists(dump):
        with open(dump) as f:
            text = f.read()
        check("CAMLINQ_PASSWORD" not in text and "s3cret" not in text,
              "the child's environment holds no password")

    log_dir = os.path.expanduser("~/Documents/Orlu/Log/Camlinq")
    check(stat.S_IMODE(os.stat(log_dir).st_mode) == 0o700, "log folder is 0700")
    logs = [n for n in os.listdir(log_dir) if n.startswith("OrluCamlinqCli-")]
    check(len(logs) == 1, "one log file")
    for name in logs:
        mode = stat.S_IMODE(os.stat(os.path.join(log_dir, name)).st_mode)
        check(mode == 0o600, "log file %s is 0600 (%o)" % (name, mode))

sys.exit(1 if failures else 0)
