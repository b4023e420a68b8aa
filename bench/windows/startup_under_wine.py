"""Start-up of mivo.exe under wine with the runtime double: the time from the process's creation
to the first request answered (as the double measures it), each run and the median.

Usage: /usr/bin/python3 bench/windows/startup_under_wine.py [RUNS]   (after scripts/build_windows.sh)
"""

import statistics
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "windows"))
from wine_session import WineSession, read_record  # noqa: E402

BUILD = ROOT / "build-windows"


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    session = WineSession(BUILD / "tests" / "windows" / "wine-prefix")
    try:
        with tempfile.TemporaryDirectory() as scratch:
            times = []
            for run in range(1, runs + 1):
                record = Path(scratch) / f"record-{run}.txt"
                process = session.start(BUILD / "mivo.exe", runtime_folder=BUILD / "tests" / "windows" / "runtime",
                                        record=record)
                process.communicate(timeout=120)
                milliseconds = int(dict(read_record(record))["first_answer_ms"])
                times.append(milliseconds)
                print(f"run {run}: {milliseconds} ms")
            print(f"median: {statistics.median(times)} ms over {runs} runs")
    finally:
        session.close()
    print(f"mivo.exe: {(BUILD / 'mivo.exe').stat().st_size} bytes")


if __name__ == "__main__":
    main()
