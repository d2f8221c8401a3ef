"""The program behind squid: see test_behind_proxy.sh. Usage: behind_proxy_driver.py
PROGRAM WORK_FOLDER"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

import desktop_driver as d
import x11
from checks import check

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(HERE, "..", "support")
SERVED = "fresh from the server"
ORIGIN = "tess-origin.test"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def file_with(path, text):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return text in f.read()
    except OSError:
        return False


def dialog(program):
    """The settings dialog while it shows; the test build carries its own name."""
    dlg = d.find(d.app(os.path.basename(program)), "dialog", x11.DIALOG_TITLE)
    return dlg if dlg is not None and d.showing(dlg) else None


def panel_shows(program, text):
    dlg = dialog(program)
    if dlg is None:
        return False
    return any(a.getRoleName() == "label" and text in (a.name or "")
               for a in d.descendants(dlg))


def main():
    program, work = sys.argv[1], sys.argv[2]
    children = []
    # squid, run as root, drops to its own user: its folder must be open to it, so it is
    # not under the private temporary folder.
    proxy_dir = tempfile.mkdtemp(prefix="tess-squid-", dir="/tmp")
    os.chmod(proxy_dir, 0o777)
    try:
        ports = os.path.join(work, "ports")
        children.append(subprocess.Popen(
            ["python3", os.path.join(SUPPORT, "fault_server.py"), ports,
             os.path.join(work, "requests"), "--watch-stdin"], stdin=subprocess.PIPE))
        if not check("the local server started",
                     x11.wait_for(lambda: os.path.exists(ports), 30)):
            return
        plain = int(open(ports).read().split()[0])
        proxy_port = free_port()
        with open(os.path.join(SUPPORT, "squid_test.conf")) as f:
            conf = (f.read().replace("@PORT@", str(proxy_port)).replace("@DIR@", proxy_dir)
                    .replace("@TLS_PORT@", "443"))
        with open(os.path.join(proxy_dir, "squid.conf"), "w") as f:
            f.write(conf)
        with open(os.path.join(proxy_dir, "hosts"), "w") as f:
            f.write("127.0.0.1 %s\n" % ORIGIN)
        children.append(subprocess.Popen(["/usr/sbin/squid", "-N", "-f",
                                          os.path.join(proxy_dir, "squid.conf")],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

        def proxy_listens():
            with socket.socket() as s:
                return s.connect_ex(("127.0.0.1", proxy_port)) == 0
        if not check("squid listens", x11.wait_for(proxy_listens, 60)):
            return

        d.connect()
        env = dict(os.environ)
        for name in ("https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "no_proxy", "NO_PROXY",
                     "all_proxy", "ALL_PROXY"):
            env.pop(name, None)
        env["http_proxy"] = "http://127.0.0.1:%d/" % proxy_port
        env["TESSARINE_TEST_ANNOUNCEMENTS_URL"] = "http://%s:%d/b1/ok/notices" % (ORIGIN, plain)
        out = open(os.path.join(work, "out"), "w")
        app = subprocess.Popen([program], cwd=work, env=env, stdout=out,
                               stderr=subprocess.STDOUT)
        children.append(app)
        if not check("the program's hooks are in place",
                     x11.wait_for(lambda: file_with(os.path.join(work, "out"), "hooks ready"),
                                  60)):
            return
        app.send_signal(signal.SIGUSR2)  # opens the settings dialog
        if not check("the settings dialog opened", d.wait_for(lambda: dialog(program), 60)):
            return
        check("the panel shows the list that came through the proxy",
              d.wait_for(lambda: panel_shows(program, SERVED), 60))
        check("squid forwarded the fetch as a plain GET",
              x11.wait_for(lambda: file_with(os.path.join(proxy_dir, "access.log"),
                                             "GET http://%s:%d/b1/" % (ORIGIN, plain)), 30))
        wid = d.wait_for(lambda: x11.dialog_window(app.pid), 60)
        if wid:
            x11.keys_in(wid, "Escape")
        check("the dialog closes", d.wait_for(lambda: dialog(program) is None, 60) is not None)
        app.send_signal(signal.SIGUSR1)  # quits as Exit does
        try:
            code = app.wait(60)
        except subprocess.TimeoutExpired:
            code = None
        check("the program ended with code 0 (%s)" % code, code == 0)
    finally:
        for child in reversed(children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(30)
                except subprocess.TimeoutExpired:
                    child.kill()
        shutil.rmtree(proxy_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
    import checks
    sys.exit(1 if checks.failed or not checks.passed else 0)
