"""The tally of a driver's checks, for the drivers of both builds: each check says what it
looked at, and the driver's exit code follows the count of failures."""
import sys

passed = failed = 0


def check(what, ok):
    """Counts one check and says how it went; returns ok, so a driver goes on only when it
    held."""
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
    print("%s: %s" % ("ok" if ok else "FAIL", what), file=sys.stderr if not ok else sys.stdout,
          flush=True)
    return ok
