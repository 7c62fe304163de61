"""A real X server (Xvfb) with the program in it, driven from outside with xdotool."""
import os
import shutil
import subprocess
import tempfile
import time

from Xlib import X, display as xdisplay, error as xerror, protocol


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
        # Qt answers the window manager's ping by sending it back to the root window, to clients that
        # listen for its structure's events.
        self._x.screen().root.change_attributes(event_mask=X.StructureNotifyMask)
        self._x.sync()
        self._pings = 0
        # Characters given keys of their own by _give_keys, with their key codes.
        self._keys = {}
        # The window of the last step, for settling when the focus is on no window that answers.
        self._last_window = None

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

    def window_manager_running(self):
        """Whether a window manager runs on the server: one that says so on the root window
        (_NET_SUPPORTING_WM_CHECK), as every EWMH window manager does."""
        check = self._x.intern_atom("_NET_SUPPORTING_WM_CHECK")
        value = self._x.screen().root.get_full_property(check, X.AnyPropertyType)
        return bool(value and value.value)

    def geometry(self, window):
        """(x, y, width, height) of a window's client area, x and y on the screen. (xdotool's
        getwindowgeometry adds the frame's offset once more for a window that a window manager framed.)"""
        try:
            target = self._x.create_resource_object("window", window)
            size = target.get_geometry()
            origin = self._x.screen().root.translate_coords(target, 0, 0)
        except xerror.XError as error:
            raise RuntimeError(f"window {window}: {error}") from None
        return origin.x, origin.y, size.width, size.height

    def _ping(self, window, timeout):
        """One round trip of the window manager's ping (_NET_WM_PING) to window: True when answered, None
        when the window is gone, False when no answer came in time."""
        failed = []
        target = self._x.create_resource_object("window", window)
        self._pings += 1
        stamp = self._pings
        ping = self._x.intern_atom("_NET_WM_PING")
        event = protocol.event.ClientMessage(window=target, client_type=self._x.intern_atom("WM_PROTOCOLS"),
                                             data=(32, [ping, stamp, window, 0, 0]))
        target.send_event(event, event_mask=X.NoEventMask,
                          onerror=lambda *error: failed.append(error) or True)
        self._x.sync()
        end = time.monotonic() + timeout
        check = time.monotonic() + 0.5
        while not failed and time.monotonic() < end:
            while self._x.pending_events():
                answer = self._x.next_event()
                if answer.type == X.ClientMessage and list(answer.data[1][:2]) == [ping, stamp]:
                    return True
            if time.monotonic() > check:
                # A window that went away meanwhile will never answer.
                try:
                    target.get_geometry()
                except xerror.XError:
                    return None
                check = time.monotonic() + 0.5
            time.sleep(0.005)
        return None if failed else False

    def settle(self, window=None, timeout=60.0):
        """Waits until the program that owns window (by default the window with the keyboard focus) has
        handled every event sent to it so far, however slow it is: Qt answers the ping from its GUI
        thread, in the order of its events. A second round trip lets Qt deliver the input it queued while
        it read the first."""
        if window is not None:
            self._last_window = window
            return bool(self._ping(window, timeout) and self._ping(window, timeout))
        # The focus window may go away as it handles the input (a box closed by its key): the focus has
        # then moved on, to another window of the same program, or to none (no window manager gives it
        # back), and then the last window stepped in stands for the program.
        for _ in range(5):
            focus = self.xdotool("getwindowfocus", check=False)
            target = int(focus) if focus.isdigit() and self._answers_pings(int(focus)) else self._last_window
            if target is None:
                return False
            answered = self._ping(target, timeout)
            if answered:
                answered = self._ping(target, timeout)
            if answered is not None:
                return bool(answered)
        return False

    def _answers_pings(self, window):
        """Whether window says it answers the window manager's ping (every Qt top-level window does)."""
        try:
            protocols = self._x.create_resource_object("window", window).get_wm_protocols()
        except xerror.XError:
            return False
        return self._x.intern_atom("_NET_WM_PING") in (protocols or [])

    @staticmethod
    def wait_until(condition, what, timeout=60.0):
        """Waits until condition() holds; what names it in the error when it never does."""
        end = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > end:
                raise TimeoutError(what)
            time.sleep(0.05)

    def wait_window(self, name, size=None, timeout=60.0, gone=False):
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
        """Click at client coordinates of a window, once the program has seen the pointer arrive there,
        and wait until it has handled the click."""
        self._last_window = window
        wx, wy, _, _ = self.geometry(window)
        self.xdotool("mousemove", "--sync", wx + x, wy + y)
        self.settle(window)
        self.xdotool("click", button)
        self.settle(window)

    def drag(self, window, points, button=1):
        wx, wy, _, _ = self.geometry(window)
        x, y = points[0]
        self.xdotool("mousemove", "--sync", wx + x, wy + y)
        self.settle(window)
        self.xdotool("mousedown", button)
        for x, y in points[1:]:
            self.xdotool("mousemove", "--sync", wx + x, wy + y)
            self.settle(window)
        self.xdotool("mouseup", button)
        self.settle(window)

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
            # Both ends have said their piece of the drag-and-drop protocol before the button goes up.
            self.settle(window)
            self.settle(from_window)
            self.xdotool("mouseup", 1)
            process.wait(60)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        self.settle(window)
        return process.returncode

    def _give_keys(self, text):
        """Gives every character of text that the keyboard map lacks a key of its own, for as long as the
        server runs. xdotool would otherwise map such a character to a spare key only while it types it,
        and a program that reads the map after that (one slowed by load or a sanitizer) gets another
        character or none."""
        missing = sorted({c for c in text if ord(c) > 0x7E and c not in self._keys})
        if not missing:
            return
        first = self._x.display.info.min_keycode
        mapping = self._x.get_keyboard_mapping(first, self._x.display.info.max_keycode - first + 1)
        spare = [first + i for i, syms in enumerate(mapping) if not any(syms)]
        for c in missing:
            if not spare:
                return
            keysym = ord(c) if ord(c) < 0x100 else 0x01000000 + ord(c)
            code = spare.pop()
            self._x.change_keyboard_mapping(code, [[keysym, keysym] + [0] * (len(mapping[0]) - 2)])
            self._keys[c] = code
        self._x.sync()
        # The program with the focus has read the new map before the first key comes.
        self.settle()

    def type(self, text):
        self._give_keys(text)
        self.xdotool("type", "--delay", 40, text)
        self.settle()

    def key(self, *keys):
        """Presses keys in the window with the focus and waits until its program has handled them."""
        self.xdotool("key", "--delay", 40, *keys)
        self.settle()

    def move(self, window, x, y):
        self.xdotool("windowmove", "--sync", window, x, y)
        self.settle(window)

    def close_window(self, window):
        """Ask a window to close, as a window manager's close box does."""
        w = self._x.create_resource_object("window", window)
        protocols = self._x.intern_atom("WM_PROTOCOLS")
        delete = self._x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        # A window that is gone already has nothing to close.
        w.send_event(event, event_mask=X.NoEventMask, onerror=lambda *error: True)
        self._x.flush()


class Program:
    """The built program, started in a snack folder of its own with a settings folder of its own."""

    def __init__(self, desktop, binary, folder, config, args=(), env=None, preexec=None, wrapper=()):
        self.desktop = desktop
        env = dict(desktop.env, XDG_CONFIG_HOME=str(config), HOME=str(config), **(env or {}))
        self.process = subprocess.Popen([*wrapper, binary, *args], cwd=folder, env=env, preexec_fn=preexec,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def main_window(self, timeout=60.0):
        return self.desktop.wait_window("^Tastrell２．０$", size=(500, 260), timeout=timeout)

    def stop(self, timeout=60.0):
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
