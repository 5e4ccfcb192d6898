"""Drives the real korvatelle executable under Xvfb from outside, as a person would: keys and
mouse through xdotool (XTEST), screenshots through ImageMagick, message texts through OCR
(Tesseract), and X client messages for what xdotool cannot do (the close box, dropping a file,
reading the clipboard)."""

import os
import re
import shutil
import subprocess
import tempfile
import time

from Xlib import X, Xatom, display as xdisplay, protocol


class Timeout(Exception):
    pass


def wait_until(predicate, timeout=15.0, interval=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise Timeout(f"timed out waiting for {what}")


class XServer:
    """One Xvfb server for a test class."""

    def __init__(self, width=1280, height=1024):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        self.display = f":{number}"
        self.x = xdisplay.Display(self.display)

    def close(self):
        self.x.close()
        self.process.terminate()
        self.process.wait(10)


class App:
    """One run of the program with its own HOME, so placement, registration and recovery copies
    stay private. Without wait_window, a question asked before the window shows can be answered
    first; find the window afterwards."""

    def __init__(self, server, executable, args=(), home=None, extra_env=None, wait_window=True):
        self.server = server
        self.home = home or tempfile.mkdtemp(prefix="korvatelle-home-")
        env = dict(os.environ)
        env.update({
            "DISPLAY": server.display, "QT_QPA_PLATFORM": "xcb", "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_RUNTIME_DIR": self.home, "LANG": "C.UTF-8",
        })
        env.update(extra_env or {})
        env.pop("WAYLAND_DISPLAY", None)
        self.env = env
        self.process = subprocess.Popen([executable, *args], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.window = self.find_window(r" / [0-9]+ ページ - [0-9]+%") if wait_window else None

    # --- windows -------------------------------------------------------------------------
    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True,
                                timeout=30)
        if check and result.returncode != 0:
            raise RuntimeError(f"xdotool {args}: {result.stderr}")
        return result.stdout.strip()

    def find_window(self, pattern, timeout=20.0):
        def search():
            out = self.xdotool("search", "--onlyvisible", "--name", pattern, check=False)
            ids = [int(w) for w in out.split()]
            return ids[-1] if ids else None
        return wait_until(search, timeout, what=f"a window named {pattern!r}")

    def windows_named(self, pattern):
        out = self.xdotool("search", "--onlyvisible", "--name", pattern, check=False)
        return [int(w) for w in out.split()]

    def title(self, window=None):
        return self.xdotool("getwindowname", window or self.window)

    def wait_title(self, pattern, timeout=15.0):
        return wait_until(lambda: re.search(pattern, self.title()) and self.title(), timeout,
                          what=f"title matching {pattern!r} (last: {self.title()!r})")

    def geometry(self, window=None):
        out = self.xdotool("getwindowgeometry", "--shell", window or self.window)
        values = dict(line.split("=") for line in out.splitlines())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def focus(self, window=None):
        self.xdotool("windowfocus", "--sync", window or self.window)

    # --- input ---------------------------------------------------------------------------
    def key(self, *keys, window=None):
        self.focus(window)
        self.xdotool("key", "--delay", 60, *keys)
        time.sleep(0.2)

    def type(self, text, window=None):
        self.focus(window)
        self.xdotool("type", "--delay", 30, text)
        time.sleep(0.2)

    def click(self, x, y, button=1):
        self.xdotool("mousemove", "--sync", x, y, "click", button)
        time.sleep(0.2)

    def drag(self, x0, y0, x1, y1, steps=8):
        self.xdotool("mousemove", "--sync", x0, y0, "mousedown", 1)
        for i in range(1, steps + 1):
            self.xdotool("mousemove", "--sync", x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
            time.sleep(0.03)
        self.xdotool("mouseup", 1)
        time.sleep(0.3)

    def wheel(self, x, y, up, ctrl=False, notches=1):
        self.xdotool("mousemove", "--sync", x, y)
        if ctrl:
            self.xdotool("keydown", "ctrl")
        self.xdotool("click", "--repeat", notches, "--delay", 80, 4 if up else 5)
        if ctrl:
            self.xdotool("keyup", "ctrl")
        time.sleep(0.3)

    # --- the close box ---------------------------------------------------------------------
    def request_close(self, window=None):
        """What a window manager sends when the close box is clicked: WM_DELETE_WINDOW."""
        x = self.server.x
        target = x.create_resource_object("window", window or self.window)
        protocols = x.intern_atom("WM_PROTOCOLS")
        delete = x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=target, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        target.send_event(event, event_mask=X.NoEventMask)
        x.flush()
        time.sleep(0.3)

    # --- reading what a window shows ---------------------------------------------------------
    def read_window(self, window, skip_left=0, skip_bottom=0, psm=6, languages="jpn"):
        """The text a window shows, read from its picture by OCR (Japanese model), without spaces.
        skip_left and skip_bottom cut off pixels that are not text (an icon, a row of buttons),
        which would otherwise confuse the recogniser. psm is Tesseract's page segmentation: 6
        reads one block, 3 also finds the buttons' labels apart from the message. languages adds
        models for text that mixes scripts, such as a file name in a Japanese sentence."""
        _, _, w, h = self.geometry(window)
        with tempfile.TemporaryDirectory() as folder:
            png = os.path.join(folder, "window.png")
            subprocess.run(["import", "-display", self.server.display, "-window", str(window), png], check=True,
                           timeout=30, env=self.env)
            subprocess.run(["convert", png, "-crop", f"{w - skip_left}x{h - skip_bottom}+{skip_left}+0", "+repage",
                            "-resize", "200%", "-colorspace", "Gray", png], check=True, timeout=30)
            out = subprocess.run(["tesseract", png, "-", "-l", languages, "--psm", str(psm)], capture_output=True,
                                 text=True, check=True, timeout=60)
        return re.sub(r"\s+", "", out.stdout)

    def clipboard_text(self, timeout=10.0):
        """The CLIPBOARD selection as UTF-8 text, asked of its owner as a pasting client asks."""
        d = self.server.x
        requestor = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        target = d.intern_atom("UTF8_STRING")
        prop = d.intern_atom("KORVATELLE_E2E_CLIPBOARD")
        requestor.convert_selection(d.intern_atom("CLIPBOARD"), target, prop, X.CurrentTime)
        d.flush()
        deadline = time.monotonic() + timeout
        try:
            while time.monotonic() < deadline:
                while d.pending_events():
                    event = d.next_event()
                    if event.type == X.SelectionNotify and event.requestor.id == requestor.id:
                        if event.property == X.NONE:
                            return None
                        value = requestor.get_full_property(prop, X.AnyPropertyType)
                        return bytes(value.value).decode("utf-8") if value else None
                time.sleep(0.05)
        finally:
            requestor.destroy()
            d.flush()
        raise Timeout("timed out waiting for the clipboard")

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=15.0):
        return self.process.wait(timeout)

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait(10)

    # --- pictures ------------------------------------------------------------------------
    def screenshot(self, path):
        subprocess.run(["import", "-display", self.server.display, "-window", "root", path], check=True,
                       timeout=30, env=self.env)
        return path


def region_mean(png, x, y, w, h):
    """Mean brightness 0..1 of a region."""
    out = subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-colorspace", "Gray",
                          "-format", "%[fx:mean]", "info:"], capture_output=True, text=True, check=True)
    return float(out.stdout)


def dark_fraction(png, x, y, w, h, threshold=0.35):
    """Share of pixels in a region darker than threshold: text or drawn content."""
    out = subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-colorspace", "Gray",
                          "-threshold", f"{threshold * 100}%", "-negate", "-format", "%[fx:mean]", "info:"],
                         capture_output=True, text=True, check=True)
    return float(out.stdout)


def pixels(png, x, y, w, h):
    """RGB triples of a region, row by row."""
    out = subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "txt:-"],
                         capture_output=True, text=True, check=True)
    result = []
    for line in out.stdout.splitlines()[1:]:
        match = re.search(r"\((\d+),(\d+),(\d+)", line)
        if match:
            result.append(tuple(int(v) for v in match.groups()))
    return result


def colourful_fraction(png, x, y, w, h):
    """Share of pixels in a region that are not grey: rendered picture content."""
    region = pixels(png, x, y, w, h)
    return sum(1 for rgb in region if max(rgb) - min(rgb) > 40) / max(1, len(region))


def column(png, x, y0, y1):
    """RGB triples of one pixel column from y0 to y1 (exclusive)."""
    return pixels(png, x, y0, 1, y1 - y0)


def drop_files(server, target_window, paths, x, y):
    """Drops files on target_window at root position (x, y) through the X drag-and-drop protocol,
    acting as the drag source."""
    d = server.x
    root = d.screen().root
    source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    atoms = {name: d.intern_atom(name) for name in (
        "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished", "XdndLeave",
        "XdndSelection", "XdndActionCopy", "text/uri-list")}
    uri_list = "".join("file://" + p.replace(" ", "%20") + "\r\n" for p in paths).encode()
    # The drop goes to the top-level window that advertises XdndAware.
    target = d.create_resource_object("window", target_window)
    source.set_selection_owner(atoms["XdndSelection"], X.CurrentTime)

    def send(message, data):
        event = protocol.event.ClientMessage(window=target, client_type=atoms[message], data=(32, data))
        target.send_event(event, event_mask=X.NoEventMask)
        d.flush()

    version = 5
    send("XdndEnter", [source.id, version << 24, atoms["text/uri-list"], 0, 0])
    send("XdndPosition", [source.id, 0, (x << 16) | y, X.CurrentTime, atoms["XdndActionCopy"]])
    deadline = time.monotonic() + 10
    dropped = False
    finished = False
    while time.monotonic() < deadline and not finished:
        while d.pending_events():
            event = d.next_event()
            if event.type == X.ClientMessage and event.client_type == atoms["XdndStatus"] and not dropped:
                send("XdndDrop", [source.id, 0, X.CurrentTime, 0, 0])
                dropped = True
            elif event.type == X.ClientMessage and event.client_type == atoms["XdndFinished"]:
                finished = True
            elif event.type == X.SelectionRequest:
                requestor = event.requestor
                requestor.change_property(event.property, event.target, 8, uri_list)
                notify = protocol.event.SelectionNotify(time=event.time, requestor=requestor,
                                                        selection=event.selection, target=event.target,
                                                        property=event.property)
                requestor.send_event(notify)
                d.flush()
        time.sleep(0.05)
    source.destroy()
    d.flush()
    return finished


def executable(name):
    build = os.environ.get("KORVATELLE_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
    return os.path.abspath(os.path.join(build, name))


def have_tools():
    return all(shutil.which(tool) for tool in ("Xvfb", "xdotool", "import", "convert", "tesseract"))
