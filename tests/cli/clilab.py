"""What the camlinq-cli lab tests share: the tool, the lab's record, the
tool's environment and its log files. argv[1] of a test is the tool."""

import json
import os
import subprocess
import sys

CLI = sys.argv[1] if len(sys.argv) > 1 else "camlinq-cli"
RECORD = os.environ.get("CAMLINQ_LAB_RECORD", "")
LOG_DIR = os.path.expanduser("~/Documents/Orlu/Log/Camlinq")


def env_with(password):
    """This environment, with CAMLINQ_PASSWORD set to password or removed (None)."""
    env = dict(os.environ)
    env.pop("CAMLINQ_PASSWORD", None)
    if password is not None:
        env["CAMLINQ_PASSWORD"] = password
    return env


def run(*args, password=None, stdin="", timeout=90):
    return subprocess.run([CLI, *args], input=stdin, capture_output=True, text=True, env=env_with(password),
                          timeout=timeout)


def records():
    """Every event the lab recorded so far."""
    with open(RECORD, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def cli_log_text():
    """All the tool's log files, one after the other."""
    text = ""
    for name in os.listdir(LOG_DIR):
        if name.startswith("OrluCamlinqCli-"):
            with open(os.path.join(LOG_DIR, name), encoding="latin-1") as f:
                text += f.read()
    return text
