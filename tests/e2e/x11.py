"""What every desktop driver needs of the X server: waits, commands, the window tree, input
and pictures, through xdotool, xwininfo, xprop and ImageMagick. No accessibility bus, so the
drivers of the Windows build under Wine import it as well as those of the Linux build.

The drivers and the accessibility part (desktop_driver.py) import it as `x11`; a driver
outside this folder is started by its launcher with this folder on PYTHONPATH.
"""
import re
import subprocess
import time

# The settings dialog's title, which both builds give its window.
DIALOG_TITLE = "Tessarine - 設定"
# Few colours keep a kept picture small; the text stays smooth.
FEWER_COLOURS = ("-dither", "None", "-colors", "256")


def wait_for(condition, timeout=60.0, step=0.1):
    """The first true value of condition() within timeout seconds, else None."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= end:
            return None
        time.sleep(step)


def sh(*args, env=None):
    return subprocess.run(args, capture_output=True, text=True, env=env, timeout=300).stdout


# The window tree.

def xwininfo(wid, *extra):
    return sh("xwininfo", *extra, "-id", str(wid))


def visible(*query):
    """The windows on show that an xdotool search finds."""
    return [int(w) for w in sh("xdotool", "search", "--onlyvisible", *query).split()]


def windows_of(pid):
    return visible("--pid", str(pid))


def geometry(wid):
    """(x, y, width, height) of a window on the root, or None once it is gone."""
    info = xwininfo(wid)
    found = [re.search(key + r":\s+(-?\d+)", info) for key in
             ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
    return tuple(int(m.group(1)) for m in found) if all(found) else None


def viewable(wid):
    return "IsViewable" in xwininfo(wid)


def parent_of(wid):
    m = re.search(r"Parent window id: (0x[0-9a-f]+)", xwininfo(wid, "-tree"))
    return int(m.group(1), 16) if m else 0


def root_window():
    return int(re.search(r"Window id: (0x[0-9a-f]+)", sh("xwininfo", "-root")).group(1), 16)


def stacking():
    """The root window's children, top first (no window manager reparents them)."""
    out = sh("xwininfo", "-root", "-children")
    return [int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-f]+) ", out, re.M)]


def above(upper, lower):
    order = stacking()
    return upper in order and lower in order and order.index(upper) < order.index(lower)


def window_icon_size(wid):
    """(width, height) of the first image of a window's _NET_WM_ICON, None without one."""
    out = sh("xprop", "-id", str(wid), "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON")
    m = re.search(r"_NET_WM_ICON = (\d+), (\d+)", out)
    return (int(m.group(1)), int(m.group(2))) if m else None


def dialog_windows(pid):
    """Every X window of the program that carries the dialog's title."""
    named = set(visible("--name", DIALOG_TITLE))
    return [w for w in windows_of(pid) if w in named]


def dialog_window(pid):
    """The X window of the program's settings dialog, while it shows."""
    return next(iter(dialog_windows(pid)), None)


# Pointer and keyboard.

def click(x, y, button=1):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", str(button)],
                   timeout=60)


def keys_in(wid, *names):
    """Gives the window the keyboard, then types the keys one by one, as a user would."""
    subprocess.run(["xdotool", "windowfocus", "--sync", str(wid)], timeout=60)
    for name in names:
        subprocess.run(["xdotool", "key", name], timeout=60)
        time.sleep(0.3)


def pointer_window():
    m = re.search(r"WINDOW=(\d+)", sh("xdotool", "getmouselocation", "--shell"))
    return int(m.group(1)) if m else None


def park_pointer():
    # Away from every window, so no hover effect changes a picture.
    subprocess.run(["xdotool", "mousemove", "--sync", "5", "200"], timeout=60)


# Pictures.

def grab(wid=None):
    """The window's, or the whole screen's, pixels as xwd writes them, or None once the window
    has gone. Not `import -window`: given a window that has just gone, it grabs the server and
    waits for a click to choose another, which holds every client of the display."""
    args = ["xwd", "-silent"] + (["-id", str(wid)] if wid else ["-root"])
    r = subprocess.run(args, capture_output=True, timeout=120)
    return r.stdout if r.returncode == 0 and r.stdout else None


def screenshot(path, region=None, fewer_colours=False):
    """The whole screen, or the region (x, y, width, height) of it, as a PNG."""
    args = ["convert", "xwd:-", "+set", "comment"]
    if region:
        args += ["-crop", "%dx%d+%d+%d" % (region[2], region[3], region[0], region[1]), "+repage"]
    if fewer_colours:
        args += [*FEWER_COLOURS, "PNG8:" + path]
    else:
        args += [path]
    subprocess.run(args, input=grab(), check=True, timeout=120)


def picture(wid=None):
    """(width, height, RGB bytes) of a window, or of the whole screen; None once it has gone."""
    image = grab(wid)
    if image is None:
        return None
    data = subprocess.run(["convert", "xwd:-", "+set", "comment", "-depth", "8", "ppm:-"],
                          input=image, capture_output=True, timeout=120).stdout
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not m:
        return None
    w, h = int(m.group(1)), int(m.group(2))
    return w, h, data[m.end():m.end() + 3 * w * h]


def settled(capture, timeout, step):
    """The last of captures taken every step seconds once two in a row agree (what they show
    has finished painting), else None."""
    shots = [capture()]

    def agree():
        shots.append(capture())
        return shots[-1] and shots[-1] == shots[-2]

    return shots[-1] if wait_for(agree, timeout, step) else None


def settled_picture(wid, timeout=30):
    """A picture of the window once two in a row agree (it has finished painting)."""
    return settled(lambda: picture(wid), timeout, 0.5)


def differing_share(a, b):
    """The share of pixels in which two pictures differ; 1.0 when their sizes differ."""
    if not a or not b or a[:2] != b[:2]:
        return 1.0
    da, db = a[2], b[2]
    n = a[0] * a[1]
    return sum(1 for i in range(0, 3 * n, 3) if da[i:i + 3] != db[i:i + 3]) / n


def text_bands(pic, edge=4):
    """The runs of rows of a picture that hold anything but its background: (top, height).

    The edges (borders) are left out, and so are columns marked in nearly every row (the
    gutter line of a menu), so that only text and separator lines count.
    """
    w, h, data = pic
    counts = {}
    for i in range(0, len(data), 3):
        counts[data[i:i + 3]] = counts.get(data[i:i + 3], 0) + 1
    background = max(counts, key=counts.get)
    marked = [[data[3 * (y * w + x):3 * (y * w + x) + 3] != background for x in range(w)]
              for y in range(h)]
    rows = range(edge, h - edge)
    steady = {x for x in range(w) if sum(marked[y][x] for y in rows) > 0.9 * len(rows)}
    bands, top = [], None
    for y in rows:
        ink = any(marked[y][x] for x in range(edge, w - edge) if x not in steady)
        if ink and top is None:
            top = y
        elif not ink and top is not None:
            bands.append((top, y - top))
            top = None
    if top is not None:
        bands.append((top, h - edge - top))
    return bands


def colour_box(pic, rgb, solid=40):
    """The bounding box (x, y, width, height) of the rows that hold at least `solid` pixels of
    exactly that colour (a filled button, not a link's text in the same colour)."""
    w, h, data = pic
    want = bytes(rgb)
    rows = []
    for y in range(h):
        row = data[3 * y * w:3 * (y + 1) * w]
        xs = [x for x in range(w) if row[3 * x:3 * x + 3] == want]
        if len(xs) >= solid:
            rows.append((y, xs[0], xs[-1]))
    if not rows:
        return None
    x0, x1 = min(r[1] for r in rows), max(r[2] for r in rows)
    return x0, rows[0][0], x1 - x0 + 1, rows[-1][0] - rows[0][0] + 1


def filled_box(pic, rgb, run=60):
    """The box (x, y, width, height) of the tallest stack of rows that each hold a run of at
    least `run` pixels of exactly that colour: a filled button, not text in its colour."""
    w, h, data = pic
    want = bytes(rgb)
    rows = {}
    for y in range(h):
        row = data[3 * y * w:3 * (y + 1) * w]
        best = length = 0
        first = last = None
        for x in range(w):
            if row[3 * x:3 * x + 3] == want:
                length += 1
                if length >= run:
                    first = x - length + 1 if first is None else first
                    last = x
            else:
                length = 0
        if last is not None:
            rows[y] = (first, last)
    best = None
    for y in sorted(rows):
        if y - 1 in rows:
            continue
        end = y
        while end + 1 in rows:
            end += 1
        if best is None or end - y > best[1] - best[0]:
            best = (y, end)
    if not best:
        return None
    x0 = min(rows[y][0] for y in range(best[0], best[1] + 1))
    x1 = max(rows[y][1] for y in range(best[0], best[1] + 1))
    return x0, best[0], x1 - x0 + 1, best[1] - best[0] + 1
