"""What scripts/evaluate-follower and scripts/evaluate-accompaniment share: their command line, the
follow-eval folders, the two passes over them, the pianist's tempo, percentiles and the table."""
import argparse
import os
import subprocess

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Each evaluation runs twice: at each piece's own tempo, then with the piece tempo set to the
# pianist's overall tempo (follow --tempo), as a musician sets the tempo slider before playing.
PASSES = ((False, "program defaults (each piece at its own tempo)"),
          (True, "piece tempo set to the pianist's overall tempo (follow --tempo)"))


def build_cli():
    subprocess.run(["cmake", "--preset", "release"], cwd=REPO, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "release", "--target", "sonaverde-cli", "-j8"], cwd=REPO,
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(REPO, "build", "release", "cli", "sonaverde-cli")


def command_line(doc):
    """The parsed arguments, the sonaverde-cli to run (built when --cli is not given), and the
    follow-eval folders that hold marked beats, in name order. The output folder exists after it."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--cli", help="sonaverde-cli to run (default: build the release preset's)")
    parser.add_argument("--data", default=os.path.join(REPO, "..", "shared", "data", "follow-eval"))
    parser.add_argument("--out", default=os.path.join(REPO, "build", "follow-eval"))
    parser.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    args = parser.parse_args()
    cli = args.cli or build_cli()
    os.makedirs(args.out, exist_ok=True)
    folders = sorted(d for d in os.listdir(args.data) if os.path.isfile(os.path.join(args.data, d, "beats.json")))
    return args, cli, folders


def percentile(sorted_values, p):
    if not sorted_values:
        return float("nan")
    k = (len(sorted_values) - 1) * p / 100.0
    lo = int(k)
    hi = min(lo + 1, len(sorted_values) - 1)
    return sorted_values[lo] + (sorted_values[hi] - sorted_values[lo]) * (k - lo)


def pianist_tempo(beats):
    """The pianist's overall tempo as a percentage of the score's: first to last beat, score over
    performance (both lists start and end on the same beats, aligned or not)."""
    score, perf = beats["score_beats"], beats["performance_beats"]
    return round(100 * (score[-1] - score[0]) / (perf[-1] - perf[0]))


def print_table(title, header, table, markdown):
    """The rows of cells under the header, as Markdown or as aligned plain text."""
    if markdown:
        print("%s%s:\n" % (title[0].upper(), title[1:]))
        print("| " + " | ".join(header) + " |")
        print("|" + "---|" * len(header))
        for r in table:
            print("| " + " | ".join(r) + " |")
    else:
        print(title)
        widths = [max(len(header[i]), *(len(r[i]) for r in table)) for i in range(len(header))]
        print("  ".join(h.ljust(w) for h, w in zip(header, widths)))
        for r in table:
            print("  ".join(c.ljust(w) for c, w in zip(r, widths)))
