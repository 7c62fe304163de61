"""A desktop session's services for the journeys that need them: a session bus (D-Bus), and a user to run
the session as. Screen readers reach programs through the session bus (AT-SPI); input methods talk to
programs over it too. Mozc, the Japanese converter, refuses to run as root: where the journeys run as root
(CI), the session and the program run as the unprivileged user nobody."""
import os
import pwd
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path


def unprivileged_user():
    """(uid, gid) to run the session as: nobody when running as root, else the current user."""
    if os.getuid() != 0:
        return os.getuid(), os.getgid()
    entry = pwd.getpwnam("nobody")
    return entry.pw_uid, entry.pw_gid


def give_to(path, uid, gid):
    """Hands a folder and everything in it to the session's user."""
    for root, dirs, files in os.walk(path):
        for name in [root] + [os.path.join(root, n) for n in dirs + files]:
            os.chown(name, uid, gid)


def unprivileged_home(config_files):
    """A home for the session's user in a temporary folder of its own, holding config_files ({path under
    the home's config folder: text}). Returns (the folder, the home, uid, gid)."""
    uid, gid = unprivileged_user()
    root = tempfile.TemporaryDirectory()
    home = os.path.join(root.name, "home")
    for name, text in config_files.items():
        path = Path(home, "config", name)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    give_to(root.name, uid, gid)
    os.chmod(root.name, 0o755)
    return root, home, uid, gid


class SessionBus:
    """A D-Bus session bus of its own, run as the session's user, and the environment that reaches it."""

    def __init__(self, env, home, uid=None, gid=None):
        self.uid = os.getuid() if uid is None else uid
        self.gid = os.getgid() if gid is None else gid
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        os.chown(runtime, self.uid, self.gid)
        self.env = dict(env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=runtime)
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--print-address={write_fd}"],
            pass_fds=(write_fd,), env=self.env, preexec_fn=self.preexec, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            address = pipe.readline().strip()
        if not address:
            self.process.kill()
            self.process.wait()
            raise RuntimeError("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.started = []

    def program_env(self):
        """The session's environment for a program given a home and a settings folder of its own."""
        return {k: v for k, v in self.env.items() if k not in ("HOME", "XDG_CONFIG_HOME")}

    def preexec(self):
        if (self.uid, self.gid) != (os.getuid(), os.getgid()):
            os.setgroups([])
            os.setgid(self.gid)
            os.setuid(self.uid)

    def run(self, *args, timeout=10):
        """Runs a command in the session and returns its output."""
        result = subprocess.run(args, env=self.env, preexec_fn=self.preexec, capture_output=True, text=True,
                                timeout=timeout)
        return result.returncode, result.stdout.strip()

    def start(self, *args):
        """Starts a service in the session; it is stopped with the session."""
        process = subprocess.Popen(args, env=self.env, preexec_fn=self.preexec, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.started.append(process)
        return process

    def close(self):
        for process in reversed(self.started + [self.process]):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        # Services that outlive the ones that started them (mozc's server, a bus started on demand) are
        # told by the session's own home folder in their environment.
        stop_processes_of(self.env["HOME"])


def stop_processes_of(home):
    """Ends the processes whose environment names home as their home folder: those a journey started
    with a home folder of its own, and whatever they left behind."""
    mark = b"HOME=" + os.fsencode(home)
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if mark in environ.read().split(b"\0"):
                    os.kill(int(entry), signal.SIGTERM)
        except OSError:
            continue


def missing(*tools):
    """The tools of the list that are not installed."""
    return [t for t in tools if not (shutil.which(t) or os.path.exists(t))]


def wait_for(check, timeout=60.0, step=0.2):
    """Polls check until it gives a true value (returned) or the time is up (None)."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(step)
    return None
