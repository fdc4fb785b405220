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
import os

from scoring_walk import (ARRAY, S69, SPLIT_POOLED, TARGET, WORD, Out, block_statistics,
                          differences_and_averages, half_group, inclusive_banner, inclusive_cell,
                          log_listing, odd_even_means, pooled_banner, pooled_sd_listing,
                          raw_means_and_statistics, split_d, split_d_averages, split_half_method,
                          split_halves, split_listings, split_pooled_sd, totals_and_means)

HERE = os.path.dirname(os.path.abspath(__file__))
GOLDEN = os.path.join(HERE, "..", "data", "golden")
N = 6
H = N // 2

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
        zero="All %s Trials Final Con/ Incon Prac KOLT Scores = 0"),
    "incon": dict(
        difference_title="Final Consistent Prac Block Subtracted from Final Inconsistent Prac Block",
        lines_before_d=2,
        d_title="Final Consistent Prac Block Subtracted from Final Inconsistent Prac Block:",
        method_line="way that single D scores were calculated above for the odd and even trials",
        con_label="Con Prac Block", incon_label="Incon Prac Block",
        odd_average="Odd: Con and Incon Prac Blocks: ",
        even_average="Even: Con and Incon Prac Blocks: ",
        means_separator=2, log_separator_empty_line=True, raw_means_separator=0,
        zero="All %s Trials Final Con/Incon Prac KOLT Scores = 0"),
}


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


def practice_scoring(row):
    con_targets, con_types = type_lists("con_prac_n6.csv")
    incon_targets, incon_types = type_lists("incon_prac_n6.csv")
    raw = raw_by_type()
    out = Out()

    # Step one: pooled-SD D scores. The six blocks; the test blocks never ran: empty entries
    # count as kept latencies of 0 ms.
    blocks = [("Con_Test1", None), ("Incon_Test1", None), ("Con_Test2", None),
              ("Incon_Test2", None), ("Con_Prac", raw["con"]), ("Incon_Prac", raw["incon"])]
    stats = {(name, t): block_statistics(lists[t] if lists else [0] * N)
             for name, lists in blocks for t in range(4)}
    pooled_banner(out)
    raw_means_and_statistics(out, stats, [name for name, _ in blocks])
    pairs = [("Test1", "Con_Test1", "Incon_Test1", "First Pair of Test Blocks",
              "First Consistent Test Block Subtracted from First Inconsistent Test Block"),
             ("Test2", "Con_Test2", "Incon_Test2", "Second Pair of Test Blocks",
              "Second Consistent Test Block Subtracted from Second Inconsistent Test Block"),
             ("Prac", "Con_Prac", "Incon_Prac", "Final Pair of Prac Blocks",
              row["difference_title"])]
    pooled = pooled_sd_listing(out, stats,
                               [(p, con, incon, words) for p, con, incon, words, _ in pairs])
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
            split["Odd", block, t], split["Even", block, t] = split_halves(targets[t],
                                                                           latencies[t])
    adjusted = {key: [min(max(x, 300), 3000) for _, x in rows] for key, rows in split.items()}
    split_half_method(out, row["method_line"])
    blocks = [(("con", row["con_label"]), ("incon", row["incon_label"]))]
    split_listings(out, split, adjusted, blocks)
    totals = {key: float(sum(values)) for key, values in adjusted.items()}
    means = {key: total / H for key, total in totals.items()}
    pairs = [("Prac", "con", "incon")]
    block_values = totals_and_means(out, totals, means, pairs, row["means_separator"])

    def differences(values, log):
        differences_and_averages(
            out, values, "Log " if log else "", [("Prac", "con", "incon", 3)],
            lambda half, _: row["odd_average" if half == "Odd" else "even_average"], "Two",
            "" if log and row["log_separator_empty_line"] else '""')

    differences(means, False)

    # Step three: base-10 logs of the clipped lists.
    log_means = log_listing(out, adjusted, blocks, H)
    block_values("Even", log_means)
    out.e()
    block_values("Odd", log_means)
    out.e(2)
    differences(log_means, True)

    # Step four: odd and even raw means without latencies above 10,000 ms.
    raw_half = odd_even_means(out, split)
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
                cell[half, block, t] = half_group(
                    out, "%s_%s_Prac_%s: " % (half, side, WORD[t]), raw_half[half, block, t])
    split_pooled, split_ds = {}, {}
    for half in ("Odd", "Even"):
        for t in range(4):
            sd = split_pooled_sd(cell[half, "con", t], cell[half, "incon", t], H)
            split_pooled[half, t] = sd
            split_ds[half, t] = split_d(raw_half[half, "con", t]["mean"],
                                        raw_half[half, "incon", t]["mean"], sd)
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
            out.v("%s_%s" % (half, TARGET[t]), split_ds[half, t])
        out.e(1 if half == "Odd" else 3)

    scores = {(half, p, t): 0.0 for half in ("Odd", "Even") for p in ("Test1", "Test2")
              for t in range(4)}
    scores.update({(half, "Prac", t): split_ds[half, t] for half in ("Odd", "Even")
                   for t in range(4)})
    split_d_averages(out, scores, [
        ("Test1", "%s Trials First Con and Incon Test Block Pair: ",
         "All %s Trials First Con/Incon Test KOLT Scores = 0"),
        ("Test2", "%s Trials Second Con and Incon Test Block Pair: ",
         "All %s Trials Second Con/Incon Test KOLT Scores = 0"),
        ("Prac", "%s Trials Final Con and Incon Prac Block Pair: ",
         row["zero"])])

    # Steps six to eight: D scores with the inclusive SD of both blocks of a pair.
    def pair_statistics(arrays, labels):
        return {(stem, t): inclusive_cell(out, "%s_%s: " % (stem, WORD[t]), arrays[k])
                for k, (stem, t) in enumerate(labels)}

    stems = [(stem, t) for stem in ("First_Test_Blocks", "Second_Test_Blocks",
                                     "Final_Prac_Blocks") for t in range(4)]
    numbers = ["1", "2", "3"]
    inclusive_banner(out)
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
        inclusive_banner(out, half)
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
