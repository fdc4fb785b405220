#!/usr/bin/env python3
"""Writes the expected practice scoring sections of the data tests' practice pair.

The pair is the one of tests/data/golden: a seeded consistent practice block and a hand-built
inconsistent one, N = 6. Its latencies are read from the expected files of those blocks (their
per-type listings in presentation order, and the pair's listing by target), and the eight
scoring sections are laid out here line by line as the practice chain's description gives them,
with its formulas, for either block that can end the pair. This walk shares no code with the
program: it is the independent check of the program's output.

    python3 tests/scoring/practice_scoring_golden.py
"""
import math
import os
from decimal import Decimal

HERE = os.path.dirname(os.path.abspath(__file__))
GOLDEN = os.path.join(HERE, "..", "data", "golden")
N = 6
H = N // 2
LIMIT = 10000
S68 = "*" * 68
S69 = "*" * 69
SHORT = ["S1-Con", "S1-Incon", "S2-Incon", "S2-Con"]
WORD = ["Sample1_Con", "Sample1_Incon", "Sample2_Incon", "Sample2_Con"]
CAPTION = ["Sample1-Consistent", "Sample1-Inconsistent", "Sample2-Inconsistent",
           "Sample2-Consistent"]
TARGET = ["Sample1_Consistent Target: ", "Sample1_Inconsistent Target: ",
          "Sample2_Inconsistent Target: ", "Sample2_Consistent Target: "]
POOLED = ["Sample1 with Con Targets:", "Sample1 with Incon Targets:",
          "Sample2 with Incon Targets:", "Sample2 with Con Targets:"]
SPLIT_POOLED = ["S1_Con", "S1_Incon", "S2_Incon", "S2_Con"]
ARRAY = ["Sample 1 Con Target", "Sample 1 Incon Target", "Sample 2 Incon Target",
         "Sample 2 Con Target"]

# The two rows of the practice scoring titles, by the block that ends the pair.
ROWS = {
    "con": dict(
        difference_title="Final Con Prac Block Subtracted from Final Incon Prac Block",
        lines_before_d=3,
        d_title="Final Con Prac Block Subtracted from Final Incon Prac Block:",
        method_line="way that single D scores are calculated for the odd and even trials",
        con_label="Prac Con Block", incon_label="Prac Incon Block",
        odd_average="Odd: Final Con and Incon Prac Blocks: ",
        even_average="Even: Final Con and Incon Prac Blocks: ",
        means_separator=0, log_separator_empty_line=False, raw_means_separator=2,
        zero={"Odd": "All Odd Trials Final Con/ Incon Prac KOLT Scores = 0",
              "Even": "All Even Trials Final Con/ Incon Prac KOLT Scores = 0"}),
    "incon": dict(
        difference_title="Final Consistent Prac Block Subtracted from Final Inconsistent Prac Block",
        lines_before_d=2,
        d_title="Final Consistent Prac Block Subtracted from Final Inconsistent Prac Block:",
        method_line="way that single D scores were calculated above for the odd and even trials",
        con_label="Con Prac Block", incon_label="Incon Prac Block",
        odd_average="Odd: Con and Incon Prac Blocks: ",
        even_average="Even: Con and Incon Prac Blocks: ",
        means_separator=2, log_separator_empty_line=True, raw_means_separator=0,
        zero={"Odd": "All Odd Trials Final Con/Incon Prac KOLT Scores = 0",
              "Even": "All Even Trials Final Con/Incon Prac KOLT Scores = 0"}),
}


def fmt(x):
    """A number as the data file writes it: whole numbers as digits, doubles in the shortest
    form that reads back the same, with a point and without an exponent."""
    if isinstance(x, int):
        return str(x)
    if x == 0:
        return "0"
    if 1e-5 <= abs(x) < 1e15:
        text = format(Decimal(repr(x)), "f")
        return text.rstrip("0").rstrip(".") if "." in text else text
    return repr(x)


class Out:
    def __init__(self):
        self.lines = []

    def t(self, text):
        self.lines.append('"%s"' % text)

    def e(self, count=1):
        self.lines.extend(['""'] * count)

    def v(self, label, value):
        self.lines.append('"%s",%s' % (label, fmt(value)))

    def num(self, value):
        self.lines.append(fmt(value))

    def entry(self, value):
        self.lines.append("" if value is None else fmt(value))


def read_lines(name):
    with open(os.path.join(GOLDEN, name), "rb") as f:
        return f.read().decode("utf-8").split("\r\n")


def type_lists(name):
    """Targets and latencies of each trial type in presentation order."""
    lines = read_lines(name)
    at = lines.index('"Trials listed in order of presentation separately for each trial-type"')
    targets, latencies = [], []
    for t in range(4):
        rows = lines[at + 2 + t * (N + 1): at + 2 + t * (N + 1) + N]
        targets.append([r.split('",')[0][1:-3] for r in rows])
        latencies.append([int(r.split('",')[1]) for r in rows])
    return targets, latencies


def raw_by_type():
    lines = read_lines("practice_pair_listing_n6.csv")
    result = {}
    for block, heading in (("con", '"Consistent Final Practice Block:"'),
                           ("incon", '"Inconsistent Final Practice Block:"')):
        at = lines.index(heading)
        result[block] = [[int(x) for x in lines[at + 2 + t * (N + 1): at + 2 + t * (N + 1) + N]]
                         for t in range(4)]
    return result


def kept(values):
    return [x for x in values if x <= LIMIT]


def log10(x):
    return math.log(x) / math.log(10)


def practice_scoring(row):
    con_targets, con_types = type_lists("con_prac_n6.csv")
    incon_targets, incon_types = type_lists("incon_prac_n6.csv")
    raw = raw_by_type()
    out = Out()

    # Step one: pooled-SD D scores. The six blocks; the test blocks never ran: empty entries
    # count as kept latencies of 0 ms.
    blocks = [("Con_Test1", None), ("Incon_Test1", None), ("Con_Test2", None),
              ("Incon_Test2", None), ("Con_Prac", raw["con"]), ("Incon_Prac", raw["incon"])]
    stats = {}
    for name, lists in blocks:
        for t in range(4):
            values = lists[t] if lists else [0] * N
            e = sum(1 for x in values if x > LIMIT)
            total = sum(kept(values))
            mean = total / (N - e)
            ss = 0.0
            for x in kept(values):
                ss += (x - mean) * (x - mean)
            var = ss / ((N - 1) - e)
            stats[name, t] = dict(e=e, sum=total, mean=mean, ss=ss, var=var, sd=math.sqrt(var))
    out.e(2); out.t(S68); out.t(S68); out.e(2)
    out.t("In the following data all D scores are calculated using Cohen's")
    out.t("   pooled standard deviations, not Greenwald's regular SD.")
    out.t("         Greenwald's D scores are reported subsequently")
    out.e(2); out.t(S68); out.t(S68); out.e(2)
    out.e(3)
    out.t("Raw Mean Latencies (Latencies > 10,000 Removed)")
    for i, (name, _) in enumerate(blocks):
        if i:
            out.e()
        for t in range(4):
            out.v("Mean_%s_%s: " % (name, WORD[t]), stats[name, t]["mean"])
    for name, _ in blocks:
        for t in range(4):
            s = stats[name, t]
            out.e(3)
            out.t("%s_%s: " % (name, WORD[t]))
            out.v("Sum: ", s["sum"]); out.v("Mean: ", s["mean"])
            out.v("Sum of Squares: ", s["ss"]); out.v("Variance: ", s["var"])
            out.v("Standard Deviation: ", s["sd"])
    pairs = [("Test1", "Con_Test1", "Incon_Test1", "First Pair of Test Blocks",
              "First Consistent Test Block Subtracted from First Inconsistent Test Block"),
             ("Test2", "Con_Test2", "Incon_Test2", "Second Pair of Test Blocks",
              "Second Consistent Test Block Subtracted from Second Inconsistent Test Block"),
             ("Prac", "Con_Prac", "Incon_Prac", "Final Pair of Prac Blocks",
              row["difference_title"])]
    pooled = {}
    for p, con, incon, _, _ in pairs:
        for t in range(4):
            c, i = stats[con, t], stats[incon, t]
            pooled[p, t] = math.sqrt((c["ss"] + i["ss"]) / ((N - c["e"]) + (N - i["e"]) - 2))
    out.e(3)
    out.t("Pooled standard deviations for each trial-type calculated across")
    out.t("each pair of consistent and inconsistent test blocks.")
    out.e()
    for p, _, _, words, _ in pairs:
        for t in range(4):
            out.t("Pooled SD for %s for %s" % (words, POOLED[t]))
            out.num(pooled[p, t])
            out.e()
        out.e(2 if p == "Prac" else 1)
    out.t("Difference Scores For Each Trial-Type Per Testing Block:")
    out.e()
    for k, (p, con, incon, _, title) in enumerate(pairs):
        if k:
            out.e()
        out.t(title)
        for t in range(4):
            out.v(TARGET[t], stats[incon, t]["mean"] - stats[con, t]["mean"])
    d = [(stats["Incon_Prac", t]["mean"] - stats["Con_Prac", t]["mean"]) / pooled["Prac", t]
         for t in range(4)]
    overall = (d[0] + d[1] + d[2] + d[3]) / 4
    out.e(row["lines_before_d"])
    out.t("D-KOLT Scores For Each Trial-Type Per Testing Block:")
    out.e(2)
    out.t(row["d_title"])
    out.t("and then divided by associated pooled standard deviation:")
    for t in range(4):
        out.v(TARGET[t], d[t])
    out.e(3)
    out.t("Overall D-KOLT Score For the Con and Incon Test Blocks:")
    out.t("The 4 D-KOLT scores are summed and divided by 4")
    out.e()
    out.v("Final Con and Incon Prac Block Pair: ", overall)
    out.e(3)
    out.t("Final Overall D-KOLT Score -- With only two test blocks the score is the same as above:")
    out.v("The 4 D-KOLT scores for each trial-type per testing block are summed and divided by 4: ",
          overall)
    out.e(3)
    for _ in range(19):
        out.t(S69)

    # Step two: the split-half listings. Entry k of a half is the type's trial 2k - 1 (odd) or
    # 2k (even) in presentation order.
    split = {}
    for block, targets, latencies in (("con", con_targets, con_types),
                                      ("incon", incon_targets, incon_types)):
        for t in range(4):
            split["Odd", block, t] = [(targets[t][2 * k], latencies[t][2 * k]) for k in range(H)]
            split["Even", block, t] = [(targets[t][2 * k + 1], latencies[t][2 * k + 1])
                                       for k in range(H)]
    adjusted = {key: [min(max(x, 300), 3000) for _, x in rows] for key, rows in split.items()}
    out.e(6)
    for line in (
            "Odd and even trials listed in order of presentation separately for each",
            "trial-type and test block. This facilitates calculation of split-half",
            "reliability. First, calculate separate mean latencies for odd and then",
            "even trials for each trial-type within each block (i.e., 2 blocks = 16",
            "means; 4 blocks = 32 means; 6 blocks = 48 means.) Difference scores* can",
            "then be calculated for each pair of consistent and inconsistent blocks",
            "for each trial type for both odd and even trials (i.e., 2 blocks = 8",
            "difference scores; 4 blocks = 16 difference scores; 6 blocks = 24",
            "difference scores). Each participant thus provides pairs of difference",
            "scores (one from odd trials and the other from even trials) for the same",
            "trial-types and same pairs of test blocks. These pairs of difference",
            "scores may be correlated using a Spearman-Brown correction (2 Blocks = 4",
            "correlations, one for each trial=type; 4 Blocks = 8 correlations, one for",
            "each trial type for each pair of test blocks; 6 Blocks = 12 correlations,",
            "one for each trial-type for each pair of test blocks). Each correlation",
            "thus provides a split-half reliability measure for a particular",
            "trial-type for each pair of test blocks."):
        out.t(line)
    out.e()
    out.t("*The difference scores may be calculated from 300-3000 adjusted latencies")
    out.t("or by calculating separate D measures for odd and even trials in the same")
    out.t(row["method_line"])
    out.t("combined.")
    out.e()
    out.t("This method of calculating split-half reliability was derived from:")
    # The program's own wording of the reference (its four lines are the implementer's).
    out.t("A journal article by two authors (in press when this method was adopted) on the")
    out.t("split-half reliability of relational response latencies: odd and even trials")
    out.t("scored apart for each trial-type and pair of test blocks. The full reference is")
    out.t("given with the program's documentation, not in this file.")
    out.e(3)
    groups = [(half, t) for t in range(4) for half in ("Even", "Odd")]
    out.t("Raw Latencies")
    out.e()
    for half, t in groups:
        out.t("%s Trials for %s:" % (half, CAPTION[t]))
        out.e()
        for block, label in (("con", row["con_label"]), ("incon", row["incon_label"])):
            if block == "incon":
                out.e()
            out.t(label)
            for target, x in split[half, block, t]:
                out.lines.append('"%s   ",%d' % (target, x))
        out.e()
    out.e(3)
    out.t("Adjusted (300-3000) Latencies")
    out.e()
    for half, t in groups:
        out.t("%s Trials for %s:" % (half, CAPTION[t]))
        out.e()
        for block, label in (("con", row["con_label"]), ("incon", row["incon_label"])):
            if block == "incon":
                out.e()
            out.t(label)
            for x in adjusted[half, block, t]:
                out.num(x)
        out.e()
    out.e()
    totals = {key: float(sum(values)) for key, values in adjusted.items()}
    means = {key: total / H for key, total in totals.items()}
    out.e(2)

    def block_values(half, values):
        for t in range(4):
            out.v("%s Con Prac %s: " % (half, SHORT[t]), values[half, "con", t])
            out.v("%s Incon Prac %s: " % (half, SHORT[t]), values[half, "incon", t])

    out.t("Adjusted (300-3000) Totals for Each Trial-Type for Odd and Even Trials")
    out.e()
    block_values("Even", totals)
    out.e(2)
    block_values("Odd", totals)
    out.e(2)
    out.t("Adjusted (300-3000) Means for Each Trial-Type for Odd and Even Trials")
    out.e()
    block_values("Even", means)
    out.e(row["means_separator"])
    block_values("Odd", means)
    out.e(2)

    def differences_and_averages(values, log):
        what = "Log " if log else ""
        out.t("Difference Between Con and Incon %sMeans for Each Trial Type for Each Block" % what)
        out.t("for Odd and for Even Trials (Adjusted %sMean Con Substracted from Adjusted %sMean "
              "Incon" % (what, what))
        if log and row["log_separator_empty_line"]:
            out.lines.append("")
        else:
            out.e()
        diff = {(half, t): values[half, "incon", t] - values[half, "con", t]
                for half in ("Odd", "Even") for t in range(4)}
        for half in ("Odd", "Even"):
            for t in range(4):
                out.v("%s: Incon Test 3 %s Minus Con Test 3 %s: " % (half, SHORT[t], SHORT[t]),
                      diff[half, t])
        out.e(3)
        out.t("Overall %sDifference Scores For Each Trial-Type:" % what)
        out.t("With 6 Test Blocks the 3 Difference scores for each trial-type are summed and "
              "divided by 3")
        out.t("With 4 Test Blocks the 2 Difference scores for each trial-type are summed and "
              "divided by 2")
        out.t("With 2 Test Blocks the 1 Difference score for each trial-type is simply presented")
        for half in ("Odd", "Even"):
            for t in range(4):
                out.v("%s: %s: " % (half, SHORT[t]), diff[half, t])
        average = {half: (diff[half, 0] + diff[half, 1] + diff[half, 2] + diff[half, 3]) / 4
                   for half in ("Odd", "Even")}
        out.e(3)
        out.t("Overall %sDifference Scores For Each Pair of Con and Incon Test Blocks:" % what)
        out.t("The 4 %sDifference scores from each pair of blocks are summed and divided by 4"
              % what)
        out.e()
        out.v(row["odd_average"], average["Odd"])
        out.v(row["even_average"], average["Even"])
        out.e(3)
        out.t("Final Overall %sDifference Scores for Odd and Even Trials:" % what)
        out.t("The %sDifference Scores for Odd Trials are Summed and Divided by the Total" % what)
        out.t("Number of %sDifference Scores, and the Same is Applied to the Even Trials: " % what)
        out.e()
        out.v("Odd Trials Across Two Test Blocks (4 Scores Divided by 4): ", average["Odd"])
        out.v("Even Trials Across Two Test Blocks (4 Scores %s by 4): "
              % ("Divided" if log else "divided"), average["Even"])
        out.e(3)
        for _ in range(5):
            out.t(S69)

    differences_and_averages(means, False)

    # Step three: base-10 logs of the clipped lists.
    out.e(2)
    out.t("Adjusted Odd-Even Latencies Transformed to Logs for Statistical Analysis")
    out.e(2)
    log_means = {}
    for half in ("Even", "Odd"):
        for t in range(4):
            out.t("%s Trials for %s:" % (half, CAPTION[t]))
            out.e()
            for block, label in (("con", row["con_label"]), ("incon", row["incon_label"])):
                if block == "incon":
                    out.e()
                out.t(label)
                total = 0.0
                for x in adjusted[half, block, t]:
                    out.num(log10(float(x)))
                    total += log10(float(x))
                log_means[half, block, t] = total / H
            out.e()
        out.e(3 if half == "Even" else 1)
    out.t("Adjusted (300-3000) Mean Logs for Each Trial-Type for Odd and Even Trials")
    out.e()
    block_values("Even", log_means)
    out.e()
    block_values("Odd", log_means)
    out.e(2)
    differences_and_averages(log_means, True)

    # Step four: odd and even raw means without latencies above 10,000 ms.
    raw_half = {}
    for (half, block, t), rows in split.items():
        values = [x for _, x in rows]
        c = sum(1 for x in values if x > LIMIT)
        total = sum(kept(values))
        raw_half[half, block, t] = dict(sum=total, mean=0.0 if c == H else total / (H - c),
                                        values=values)
    out.e(3)
    out.t("Raw Mean Latencies (Latencies > 10,000 Removed)")
    out.t("If mean = 0 then all odd or even latencies for that trial-type within")
    out.t("that block were greater than 10,000 ms.")
    out.e()
    for half in ("Odd", "Even"):
        if half == "Even":
            out.e(row["raw_means_separator"])
        for block, side in (("con", "Con"), ("incon", "Incon")):
            if block == "incon":
                out.e()
            for t in range(4):
                out.v("%s_Mean_%s_Prac_%s: " % (half, side, WORD[t]),
                      raw_half[half, block, t]["mean"])

    # Step five: odd/even pooled D scores.
    out.e(3)
    cell = {}
    for half in ("Odd", "Even"):
        for block, side in (("con", "Con"), ("incon", "Incon")):
            for t in range(4):
                r = raw_half[half, block, t]
                e = sum(1 for x in r["values"] if x > LIMIT)
                ss = 0.0
                for x in kept(r["values"]):
                    ss += (x - r["mean"]) * (x - r["mean"])
                if H - 1 - e < 1 or r["mean"] == 0 or ss == 0:
                    var = 0.0
                else:
                    var = ss / (H - 1 - e)
                cell[half, block, t] = dict(e=e, ss=ss)
                out.e(3)
                out.t("If Sum = Mean, and Variance & SD = 0, too many 10,000+ latencies")
                out.t("If Sum of Squares = Variance there were only two latencies < 10,000")
                out.t("If Sum of Squares, Variance and SD = 0 all latencies were the same")
                out.e()
                out.t("%s_%s_Prac_%s: " % (half, side, WORD[t]))
                out.v("Sum: ", r["sum"]); out.v("Mean: ", r["mean"])
                out.v("Sum of Squares: ", ss); out.v("Variance: ", var)
                out.v("Standard Deviation: ", math.sqrt(var))
    split_pooled, split_d = {}, {}
    for half in ("Odd", "Even"):
        for t in range(4):
            c, i = cell[half, "con", t], cell[half, "incon", t]
            sd = 0.0
            if c["ss"] != 0 and i["ss"] != 0:
                sd = math.sqrt((c["ss"] + i["ss"]) / ((H - c["e"]) + (H - i["e"]) - 2))
            split_pooled[half, t] = sd
            mc, mi = raw_half[half, "con", t]["mean"], raw_half[half, "incon", t]["mean"]
            split_d[half, t] = (mi - mc) / sd if mi != 0 and mc != 0 and sd != 0 else 0.0
    out.e(3)
    for half in ("Odd", "Even"):
        for t in range(4):
            out.t("Pooled SD for %s Trials For Final Pair of Prac Blocks for %s Targets:"
                  % (half, SPLIT_POOLED[t]))
            out.num(split_pooled[half, t])
            out.e()
    out.e(3)
    out.t("Difference Scores For Each Trial-Type Per Testing Block:")
    out.e()
    for half in ("Odd", "Even"):
        out.t("Final Con Prac Block Subtracted from Final Incon Prac Block")
        for t in range(4):
            out.v("%s_%s" % (half, TARGET[t]),
                  raw_half[half, "incon", t]["mean"] - raw_half[half, "con", t]["mean"])
        out.e(2 if half == "Odd" else 5)
    out.t("D-KOLT Scores For Odd and Even Trials for Each Trial-Type Per Testing Block:")
    out.t("If D-KOLT Score = 0 this Indicates Insufficient Data to Calculate Score:")
    out.t("or the Difference Between Con and Incon Means was Zero:")
    out.e()
    for half in ("Odd", "Even"):
        out.t(row["d_title"])
        out.t("and then divided by associated pooled standard deviation:")
        for t in range(4):
            out.v("%s_%s" % (half, TARGET[t]), split_d[half, t])
        out.e(1 if half == "Odd" else 3)

    def available(scores, label, zero_line):
        count = sum(1 for s in scores if s != 0)
        out.lines.append('"Available D_KOLT scores = ",%d' % count)
        if count == 0:
            out.t(zero_line)
        else:
            out.v(label, sum(scores) / count)

    out.t("Overall Odd and Even D-KOLT Scores For Each Trial-Type:")
    out.t("The D-KOLT scores for odd trials for each trial-type are summed and")
    out.t("divided by number of scores and the same is applied to the even trials:")
    out.e()
    for half in ("Odd", "Even"):
        for t in range(4):
            available([0.0, 0.0, split_d[half, t]], "%s_%s" % (half, TARGET[t]),
                      "All %s_%s KOLT Scores = 0" % (half, TARGET[t][:-len(" Target: ")]))
        out.e(2 if half == "Odd" else 3)
    out.t("Overall Odd/Even D-KOLT Scores For Each Pair of Con and Incon Test Blocks:")
    out.t("The D-KOLT scores from each block are summed and divided by number of scores")
    out.e()
    for half in ("Odd", "Even"):
        available([0.0] * 4, "%s Trials First Con and Incon Test Block Pair: " % half,
                  "All %s Trials First Con/Incon Test KOLT Scores = 0" % half)
        available([0.0] * 4, "%s Trials Second Con and Incon Test Block Pair: " % half,
                  "All %s Trials Second Con/Incon Test KOLT Scores = 0" % half)
        available([split_d[half, t] for t in range(4)],
                  "%s Trials Final Con and Incon Prac Block Pair: " % half, row["zero"][half])
        out.e(2 if half == "Odd" else 3)
    out.t("Final Overall D-KOLT Scores:")
    out.t("The odd/even D-KOLT scores for each trial-type per testing block are")
    out.t("summed and divided by the number of scores")
    available([0.0] * 8 + [split_d["Odd", t] for t in range(4)],
              "Overall Odd Trials D_KOLT Score: ", "All Odd Trial KOLT Scores = 0")
    out.e()
    available([0.0] * 8 + [split_d["Even", t] for t in range(4)],
              "Overall Even Trials D_KOLT Score: ", "All Even Trial KOLT Scores = 0")

    # Steps six to eight: D scores with the inclusive SD of both blocks of a pair.
    def pair_statistics(arrays, labels):
        sds = {}
        for k, (stem, t) in enumerate(labels):
            values = [0 if x is None else x for x in arrays[k]]
            e = sum(1 for x in values if x > LIMIT)
            total = float(sum(kept(values)))
            mean = total / (len(values) - e)
            ss = 0.0
            for x in kept(values):
                ss += (x - mean) * (x - mean)
            var = ss / (len(values) - 1 - e)
            sd = math.sqrt(var)
            sds[stem, t] = sd
            out.e(3)
            out.t("%s_%s: " % (stem, WORD[t]))
            out.v("Sum: ", total); out.v("Mean: ", mean)
            out.v("Variance: ", var); out.v("Standard Deviation: ", sd)
        return sds

    stems = [(stem, t) for stem in ("First_Test_Blocks", "Second_Test_Blocks",
                                     "Final_Prac_Blocks") for t in range(4)]
    numbers = ["1", "2", "3"]
    out.e(2); out.t(S68); out.t(S68); out.e(2)
    out.t("The following data involves calculating the D scores using Greenwald's")
    out.t("            inclusive (non-pooled) standard deviations. ")
    out.e(2); out.t(S68); out.t(S68); out.e(2)
    out.e(3)
    out.t("Array of Raw Mean Latencies for each pair of test blocks")
    arrays = []
    for k, (stem, t) in enumerate(stems):
        number = numbers[k // 4]
        out.t("Array for Con Test %s and Incon Test %s: %s" % (number, number, ARRAY[t]))
        array = raw["con"][t] + raw["incon"][t] if stem == "Final_Prac_Blocks" else [None] * (2 * N)
        for x in array:
            out.entry(x)
        arrays.append(array)
    sds = pair_statistics(arrays, stems)
    out.e(3)
    out.t("Difference Scores For Each Trial-Type Per Testing Block:")
    for title, con, incon in (
            ("First Consistent Test Block Subtracted from First Inconsistent Test Block",
             "Con_Test1", "Incon_Test1"),
            ("Second Consistent Test Block Subtracted from Second Inconsistent Test Block",
             "Con_Test2", "Incon_Test2"),
            (row["difference_title"], "Con_Prac", "Incon_Prac")):
        out.e()
        out.t(title)
        for t in range(4):
            out.v(TARGET[t], stats[incon, t]["mean"] - stats[con, t]["mean"])
    d = [(stats["Incon_Prac", t]["mean"] - stats["Con_Prac", t]["mean"])
         / sds["Final_Prac_Blocks", t] for t in range(4)]
    out.e(row["lines_before_d"])
    out.t("D-KOLT Scores For Each Trial-Type Per Testing Block:")
    out.e()
    out.t("Final Consistent Prac Block Subtracted from Final Inconsistent Prac Block:")
    out.t("and then divided by associated standard deviation:")
    for t in range(4):
        out.v(TARGET[t], d[t])
    out.e(3)
    out.t("Overall D-KOLT Scores For Each Pair of Con and Incon Test Blocks:")
    out.t("The 4 D-KOLT scores from each block are summed and divided by 4")
    out.e()
    out.v("Final Con and Incon Prac Block Pair: ", (d[0] + d[1] + d[2] + d[3]) / 4)
    stored = {"All": d}

    for half in ("Odd", "Even"):
        out.e(2); out.t(S68); out.t(S68); out.e(2)
        if half == "Odd":
            out.t("The following data involves calculating the D scores for odd and")
            out.t("then for even trials using Greenwald's inclusive (non-pooled)")
            out.t("standard deviations.")
        else:
            out.t("The following data involves calculating the D scores for even trials")
            out.t("using Greenwald's inclusive (non-pooled) standard deviations.")
        out.e(2); out.t(S68); out.t(S68); out.e(2)
        out.t("Array of Raw %s-Trial Latencies for each pair of test blocks" % half)
        arrays = []
        for k, (stem, t) in enumerate(stems):
            number = numbers[k // 4]
            out.t("Array for %s Con Test %s and Incon Test %s: %s" % (half, number, number, ARRAY[t]))
            if stem == "Final_Prac_Blocks":
                array = raw_half[half, "con", t]["values"] + raw_half[half, "incon", t]["values"]
            else:
                array = [None] * N
            for x in array:
                out.entry(x)
            arrays.append(array)
        sds = pair_statistics(arrays, stems)
        diff = [raw_half[half, "incon", t]["mean"] - raw_half[half, "con", t]["mean"]
                for t in range(4)]
        d = [diff[t] / sds["Final_Prac_Blocks", t] for t in range(4)]
        stored[half] = d
        mean = (d[0] + d[1] + d[2] + d[3]) / 4
        out.e(3)
        out.t("Difference Scores For Each Trial-Type Per Testing Block:")
        out.e()
        out.t("Final Con Prac Block Subtracted from Final Incon Prac Block")
        for t in range(4):
            out.v("%s_%s" % (half, TARGET[t]), diff[t])
        out.e(5)
        out.t("%s Trial D-KOLT Scores For Each Trial-Type Per Testing Block:" % half)
        out.e()
        out.t(row["d_title"])
        out.t("and then divided by associated standard deviation:")
        for t in range(4):
            out.v(TARGET[t], d[t])
        out.e(3)
        out.t("$%s trial Overall D-KOLT Scores For Each Trial-Type:" % half)
        out.t("The D-KOLT scores for each trial-type (should be same as above)")
        out.e()
        for t in range(4):
            out.v(TARGET[t], d[t])
        out.e(3)
        out.t("Overall D-KOLT Scores For Each Pair of Con and Incon Test Blocks:")
        out.t("The 4 D-KOLT scores from each block are summed and divided by 4")
        out.e()
        out.v("Final Con and Incon Prac Block Pair: ", mean)
        out.e(2)
        out.t("%s TRIALS" % half.upper())
        out.t("Final Overall D-KOLT Score (should be same as above):")
        out.v("The 4 D-KOLT scores for each trial-type per testing block are summed and divided "
              "by 4: ", mean)
    out.e(10)
    return out.lines, stored


def main():
    for ending in ("con", "incon"):
        lines, stored = practice_scoring(ROWS[ending])
        name = os.path.join(GOLDEN, "practice_scoring_after_%s_n6.csv" % ending)
        with open(name, "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("utf-8"))
        print(name, len(lines), "lines")
        for subset, d in stored.items():
            print("  %s: %s" % (subset, ", ".join(repr(x) for x in d)))


if __name__ == "__main__":
    main()
