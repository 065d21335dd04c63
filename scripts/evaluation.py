"""What scripts/evaluate-follower and scripts/evaluate-accompaniment share: their command line, the
follow-eval folders and the halves of them, the passes over them, running the pieces side by side,
the pianist's tempo, percentiles and the table."""
import argparse
import concurrent.futures
import os
import subprocess

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

START_MODES = ("auto", "wait", "press")
START_TITLES = {
    "auto": "started automatically by the pianist's first notes (follow --start auto)",
    "wait": "Play and Follow pressed, waiting for the first note (follow --start wait)",
    "press": "Play and Follow pressed at the file's time 0 (follow --start press)",
}


class Pass:
    """One run over the pieces: how the musician starts, whether the piece tempo is set to the
    pianist's overall tempo (follow --tempo, as a musician sets the tempo slider before playing),
    and whether Adaptive following is on."""

    def __init__(self, start, set_tempo, adaptive):
        self.start, self.set_tempo, self.adaptive = start, set_tempo, adaptive

    def options(self, tempo):
        return (["--start", self.start] + (["--tempo", str(tempo)] if self.set_tempo else []) +
                (["--adaptive"] if self.adaptive else []))

    def stem(self, name):
        return "%s-%s%s%s" % (name, self.start, "-tempo" if self.set_tempo else "", "-adaptive" if self.adaptive else "")

    def title(self):
        return "%s, %s, Adaptive following %s" % (
            START_TITLES[self.start],
            "piece tempo set to the pianist's overall tempo (follow --tempo)" if self.set_tempo
            else "each piece at its own tempo", "on" if self.adaptive else "off")


def passes(args):
    """The passes the command line asks for, in table order."""
    return [Pass(start, set_tempo, adaptive) for adaptive in args.adaptive for start in args.start
            for set_tempo in (False, True)]


def run_all(jobs, work, items):
    """work(item) for every item, `jobs` at a time (each runs sonaverde-cli, which does the work),
    the results in the items' order."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        return list(pool.map(work, items))


def build_cli():
    subprocess.run(["cmake", "--preset", "release"], cwd=REPO, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "release", "--target", "sonaverde-cli", "-j8"], cwd=REPO,
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(REPO, "build", "release", "cli", "sonaverde-cli")


def word_list(allowed):
    def parse(text):
        words = [w for w in text.split(",") if w]
        for w in words:
            if w not in allowed:
                raise argparse.ArgumentTypeError("%s is not one of %s" % (w, ", ".join(allowed)))
        return words
    return parse


def command_line(doc):
    """The parsed arguments, the sonaverde-cli to run (built when --cli is not given), and the
    follow-eval folders that hold marked beats, in name order (with --half, every other one of them:
    half 1 the first, third, fifth..., half 2 the others). The output folder exists after it."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--cli", help="sonaverde-cli to run (default: build the release preset's)")
    parser.add_argument("--data", default=os.path.join(REPO, "..", "shared", "data", "follow-eval"))
    parser.add_argument("--out", default=os.path.join(REPO, "build", "follow-eval"))
    parser.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    parser.add_argument("--start", type=word_list(START_MODES), default=list(START_MODES),
                        help="start modes to run, comma-separated (default auto,wait,press)")
    parser.add_argument("--adaptive", type=word_list(("off", "on")), default=["off", "on"],
                        help="Adaptive following off, on or both (default off,on)")
    parser.add_argument("--half", type=int, choices=(0, 1, 2), default=0,
                        help="only one half of the pieces, for choosing constants on one and reporting on the other")
    parser.add_argument("--summary", action="store_true", help="only the overall row of each pass, in one table")
    parser.add_argument("--jobs", type=int, default=4, help="pieces run side by side (default 4)")
    args = parser.parse_args()
    args.adaptive = [a == "on" for a in args.adaptive]
    cli = args.cli or build_cli()
    os.makedirs(args.out, exist_ok=True)
    folders = sorted(d for d in os.listdir(args.data) if os.path.isfile(os.path.join(args.data, d, "beats.json")))
    if args.half:
        folders = folders[args.half - 1::2]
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
