"""The package tests run on what scripts/package.sh has made. A test whose package is missing ends
with CTest's skip status and says why, so that ctest after a plain build passes; scripts/test.sh
makes every package and sets MIVO_PACKAGES_REQUIRED, and there a missing package fails the test.
"""

import os
import sys
from pathlib import Path

# Every package test's SKIP_RETURN_CODE.
SKIP_STATUS = 77


def skip(reason):
    print(f"skipped: {reason}", file=sys.stderr)
    sys.exit(SKIP_STATUS)


def require(*packages):
    missing = [str(package) for package in packages if not Path(package).is_file()]
    if not missing:
        return
    reason = f"{', '.join(missing)} not made: scripts/package.sh makes the packages"
    if os.environ.get("MIVO_PACKAGES_REQUIRED"):
        sys.exit(reason)
    skip(reason)
