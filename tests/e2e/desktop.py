"""A real X server (Xvfb) with the program in it, driven from outside with xdotool."""
import os
import shutil
import subprocess
import tempfile
import time

from Xlib import X, display as xdisplay, protocol


class Desktop:
    def __init__(self, width=1024, height=768):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb", LANG="C.UTF-8",
                        LC_ALL="C.UTF-8")
        self.env.pop("WAYLAND_DISPLAY", None)
        self._x = xdisplay.Display(self.display)

    def close(self):
        self._x.close()
        self.xvfb.terminate()
        self.xvfb.wait(10)

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True)
        if check and result.returncode != 0:
            raise RuntimeError(f"xdotool {args}: {result.stderr.strip()}")
        return result.stdout.strip()

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", str(path)], env=self.env, check=False)

    def windows(self, name):
        """Visible windows whose title matches the regular expression name."""
        out = self.xdotool("search", "--onlyvisible", "--name", name, check=False)
        return [int(w) for w in out.split()] if out else []

    def windows_of_class(self, name):
        """Visible windows whose class matches the regular expression name, as a tool that addresses a
        program by its class finds them."""
        out = self.xdotool("search", "--onlyvisible", "--class", name, check=False)
        return [int(w) for w in out.split()] if out else []

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.splitlines())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def wait_window(self, name, size=None, timeout=10.0, gone=False):
        """The first visible window titled name (of the given size), or None once it is gone."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            found = [w for w in self.windows(name) if size is None or self.geometry(w)[2:] == size]
            if gone and not found:
                return None
            if found and not gone:
                return found[0]
            time.sleep(0.1)
        raise TimeoutError(f"window {name!r} {'still there' if gone else 'not found'}")

    def click(self, window, x, y, button=1):
        """Click at client coordinates of a window."""
        wx, wy, _, _ = self.geometry(window)
        self.xdotool("mousemove", "--sync", wx + x, wy + y)
        time.sleep(0.05)
        self.xdotool("click", button)
        time.sleep(0.25)

    def drag(self, window, points, button=1):
        wx, wy, _, _ = self.geometry(window)
        x, y = points[0]
        self.xdotool("mousemove", "--sync", wx + x, wy + y)
        self.xdotool("mousedown", button)
        for x, y in points[1:]:
            self.xdotool("mousemove", "--sync", wx + x, wy + y)
            time.sleep(0.03)
        self.xdotool("mouseup", button)
        time.sleep(0.25)

    def drop(self, source, url, window, x, y, text=None):
        """Drags url (bytes, percent-encoded) from the drag source program onto client coordinates of a
        window, as from a file manager, and waits for the drag to end. With text instead of a url, drags
        that plain text, as from an editor."""
        args = ["--text", text] if text is not None else [url]
        process = subprocess.Popen([source, *args], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            from_window = self.wait_window("^dragsource$")
            fx, fy, fw, fh = self.geometry(from_window)
            wx, wy, _, _ = self.geometry(window)
            start, end = (fx + fw // 2, fy + fh // 2), (wx + x, wy + y)
            self.xdotool("mousemove", "--sync", *start)
            self.xdotool("mousedown", 1)
            for step in range(1, 21):
                self.xdotool("mousemove", "--sync", *(a + (b - a) * step // 20 for a, b in zip(start, end)))
                time.sleep(0.03)
            time.sleep(0.3)
            self.xdotool("mouseup", 1)
            process.wait(10)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        time.sleep(0.5)
        return process.returncode

    def type(self, text):
        # xdotool types a character the keyboard map lacks by mapping it to a spare key for the moment;
        # a program that reads the map only after the next change loses the character. Such text goes
        # slower, so that a program slowed by load or a sanitizer keeps up.
        self.xdotool("type", "--delay", 40 if text.isascii() else 150, text)
        time.sleep(0.25)

    def key(self, *keys):
        self.xdotool("key", "--delay", 40, *keys)
        time.sleep(0.25)

    def move(self, window, x, y):
        self.xdotool("windowmove", "--sync", window, x, y)
        time.sleep(0.3)

    def close_window(self, window):
        """Ask a window to close, as a window manager's close box does."""
        w = self._x.create_resource_object("window", window)
        protocols = self._x.intern_atom("WM_PROTOCOLS")
        delete = self._x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        w.send_event(event, event_mask=X.NoEventMask)
        self._x.flush()


class Program:
    """The built program, started in a snack folder of its own with a settings folder of its own."""

    def __init__(self, desktop, binary, folder, config, args=(), env=None, preexec=None, wrapper=()):
        self.desktop = desktop
        env = dict(desktop.env, XDG_CONFIG_HOME=str(config), HOME=str(config), **(env or {}))
        self.process = subprocess.Popen([*wrapper, binary, *args], cwd=folder, env=env, preexec_fn=preexec,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def main_window(self, timeout=15.0):
        return self.desktop.wait_window("^Tastrell２．０$", size=(500, 260), timeout=timeout)

    def stop(self, timeout=10.0):
        if self.process.poll() is None:
            for w in self.desktop.windows("^Tastrell２．０$"):
                self.desktop.close_window(w)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode


def tools_present():
    return all(shutil.which(t) for t in ("Xvfb", "xdotool", "import"))
