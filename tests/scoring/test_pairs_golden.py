#!/usr/bin/env python3
"""Writes the expected end of the data file and the summary page of the scored test-pair run.

The run (tests/app/block_flow_test_pairs_test.cpp, ScoringOfSixTestBlocksAgainstAnIndependentWalk): N = 6,
the consistent block first, one practice pair, six test blocks, moving positions, minimum
percent correct 50. Its participant ends the trial of type t with target exemplar k in block b
(1 to 8: Con_Prac, Incon_Prac, Con_Test1, Incon_Test1, Con_Test2, Incon_Test2, Con_Test3,
Incon_Test3) after latency(b, t, k) ms and answers the type's c-th trial wrong first where
(b + t + c) mod 4 = 0.

Which target came when is the run's own (a seeded shuffle): it is read from
tests/data/golden/test_pairs_trials_n6.csv, the trial rows of every block section in the
order the blocks ran, and every row is checked against the participant above. From those
trials alone this walk lays out, record by record as their descriptions give them, the
six-block listing, the eight steps of the test scoring chain and the summary page. It shares
no code with the program: it is the independent check of the program's output.

    python3 tests/scoring/test_pairs_golden.py
"""
import os

from scoring_walk import (ARRAY, S69, SPLIT_POOLED, TARGET, WORD, Out, block_statistics,
                          differences_and_averages, fmt, half_group, half_mean, inclusive_banner,
                          inclusive_cell, log_listing, odd_even_means, pooled_banner,
                          pooled_sd_listing, raw_means_and_statistics, split_d, split_d_averages,
                          split_half_method, split_halves, split_listings, split_pooled_sd,
                          totals_and_means)

HERE = os.path.dirname(os.path.abspath(__file__))
GOLDEN = os.path.join(HERE, "..", "data", "golden")
N = 6
H = N // 2
TRIALS = 4 * N
S71 = "*" * 71

# The eight blocks in Block_Key order, with the title of their data section.
BLOCKS = ["Con_Prac", "Incon_Prac", "Con_Test1", "Incon_Test1", "Con_Test2", "Incon_Test2",
          "Con_Test3", "Incon_Test3"]
TITLES = {
    "Final Prac BLOCK -- CONSISTENT RELATIONAL RESPONSES": "Con_Prac",
    "Final Practice BLOCK -- INCONSISTENT RELATIONAL RESPONSES": "Incon_Prac",
    "FIRST TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES": "Con_Test1",
    "FIRST TEST BLOCK -- INCONSISTENT RELATIONAL RESPONSES": "Incon_Test1",
    "SECOND TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES": "Con_Test2",
    "SECOND TEST BLOCK -- INCONSISTENT RELATIONAL RESPONSES": "Incon_Test2",
    "THIRD TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES": "Con_Test3",
    "THIRD TEST BLOCK -- INCONSISTENT RELATIONAL RESPONSES": "Incon_Test3",
}
# The test pairs, all run with six test blocks.
PAIRS = [("Test1", "Con_Test1", "Incon_Test1", "First", 1),
         ("Test2", "Con_Test2", "Incon_Test2", "Second", 2),
         ("Test3", "Con_Test3", "Incon_Test3", "Third", 3)]
WORDS = {p: word for p, _, _, word, _ in PAIRS}
TEST_BLOCKS = ["Con_Test1", "Incon_Test1", "Con_Test2", "Incon_Test2", "Con_Test3", "Incon_Test3"]
# The block that ends the last test pair with the consistent block first.
ENDING_RULE = "inconsistent"

SUBTRACTED = "%s Consistent Test Block Subtracted from %s Inconsistent Test Block"
BY_SD = "and then divided by associated standard deviation:"
TYPE_HEADING = ["Sample 1 Consistent Targets:", "Sample 1 Inconsistent Targets:",
                "Sample 2 Inconsistent Targets:", "Sample 2 Consistent Targets:"]


def latency(b, t, k):
    special = {(2, 4, 6): 10000, (4, 3, 2): 12000, (5, 1, 5): 250, (6, 4, 1): 10002,
               (8, 2, 3): 3400}
    if (b, t, k) in special:
        return special[b, t, k]
    return 2 * (230 + 29 * b + 41 * t + 13 * k + (7 * b * t + 5 * k * k) % 23)


# The run's trials, block by block.
class Block:
    def __init__(self, key):
        self.key = key
        self.b = BLOCKS.index(key) + 1
        self.trials = []  # (type 0..3, target k 1..N, target text, latency, accuracy)

    def type_targets(self, t):
        return [target for (tt, _, target, _, _) in self.trials if tt == t]

    def type_latencies(self, t):
        return [ms for (tt, _, _, ms, _) in self.trials if tt == t]

    def raw_by_type(self, t):
        """The type's latencies in the order of its target exemplars."""
        by_target = {k: ms for (tt, k, _, ms, _) in self.trials if tt == t}
        return [by_target[k] for k in range(1, N + 1)]

    def percent_correct(self):
        correct = sum(1 for trial in self.trials if trial[4] == "Correct")
        return round(100 * (correct / TRIALS))

    def median_ms(self):
        seconds = sorted(ms / 1000 for (_, _, _, ms, _) in self.trials)
        return round(1000 * ((seconds[TRIALS // 2 - 1] + seconds[TRIALS // 2]) / 2))


def read_trials():
    with open(os.path.join(GOLDEN, "test_pairs_trials_n6.csv"), "rb") as f:
        lines = f.read().decode("utf-8").split("\r\n")
    assert lines[-1] == ""
    blocks, order = {}, []
    for line in lines[:-1]:
        items = [item.strip('"') for item in line.split(",")]
        if len(items) == 1:
            block = Block(TITLES[items[0]])
            blocks[block.key] = block
            order.append(block.key)
            continue
        number, sample, target = int(items[1]), items[2].rstrip(), items[3].rstrip()
        ms, accuracy = int(items[5]), items[6]
        assert number == len(block.trials) + 1
        sample_set, target_set = int(sample[1]), int(target[1])
        t = {(1, 1): 0, (1, 2): 1, (2, 1): 2, (2, 2): 3}[sample_set, target_set]
        k = int(target[3:])
        c = sum(1 for trial in block.trials if trial[0] == t) + 1
        # The participant of the run, to the letter.
        assert ms == latency(block.b, t + 1, k), line
        assert accuracy == ("Wrong" if (block.b + t + 1 + c) % 4 == 0 else "Correct"), line
        block.trials.append((t, k, target, ms, accuracy))
    assert order == BLOCKS, order
    for block in blocks.values():
        assert len(block.trials) == TRIALS
        for t in range(4):
            assert sorted(k for (tt, k, _, _, _) in block.trials if tt == t) == \
                list(range(1, N + 1))
    return blocks


def pair_listing(out, headings, values, before_each):
    """The pairs' difference or D scores under their heading lines, an empty text between two
    pairs or before each."""
    for i, (p, _, _, word, _) in enumerate(PAIRS):
        if i or before_each:
            out.e()
        for heading in headings:
            out.t(heading.replace("%s", word))
        for t in range(4):
            out.v(TARGET[t], values[p, t])


def test_chain(blocks):
    out = Out()
    raw = {(key, t): blocks[key].raw_by_type(t) for key in TEST_BLOCKS for t in range(4)}

    # The six-block listing.
    out.e(3)
    out.t("Test Block Raw Latencies Arranged According to Trial-Type: ")
    out.e()
    headings = ["Consistent Test Block 1:", "Inconsistent Test Block 1:",
                "Consistent Test Block 2:", "Inconsistent Test Block 2:",
                "Consistent Test Block 3:", "Inconsistent Test Block 3:"]
    for i, key in enumerate(TEST_BLOCKS):
        if i:
            out.e()
        out.t(headings[i])
        for t in range(4):
            out.t(TYPE_HEADING[t])
            for x in raw[key, t]:
                out.num(x)

    # Step one: raw means, SD statistics, pooled SDs and pooled-SD D scores.
    pooled_banner(out)
    cell = {(key, t): block_statistics(raw[key, t]) for key in TEST_BLOCKS for t in range(4)}
    raw_means_and_statistics(out, cell, TEST_BLOCKS)
    pooled = pooled_sd_listing(out, cell, [(p, con, incon, word + " Pair of Test Blocks")
                                           for p, con, incon, word, _ in PAIRS])
    difference = {(p, t): cell[incon, t]["mean"] - cell[con, t]["mean"]
                  for p, con, incon, _, _ in PAIRS for t in range(4)}
    out.t("Difference Scores For Each Trial-Type Per Testing Block:")
    out.e()
    pair_listing(out, [SUBTRACTED], difference, False)
    d = {key: difference[key] / pooled[key] for key in difference}
    out.e(3)
    out.t("D-KOLT Scores For Each Trial-Type Per Testing Block:")
    out.e()
    pair_listing(out, [SUBTRACTED + ":", "and then divided by associated pooled standard deviation:"],
                 d, False)
    final_sections(out, d, "$Overall D-KOLT Scores For Each Trial-Type:", None)
    out.e(3)
    for _ in range(19):
        out.t(S69)

    # Step two: the split-half lists.
    split = {}
    for key in TEST_BLOCKS:
        for t in range(4):
            split["Odd", key, t], split["Even", key, t] = split_halves(
                blocks[key].type_targets(t), blocks[key].type_latencies(t))
    adjusted = {key: [min(max(x, 300), 3000) for _, x in rows] for key, rows in split.items()}
    split_half_method(out, "way that single D scores were calculated above for the odd and even "
                      "trials" if ENDING_RULE == "inconsistent" else
                      "way that single D scores are calculated for the odd and even trials")

    blocks_listed = [((con, "%s Con Block" % word), (incon, "%s Incon Block" % word))
                     for _, con, incon, word, _ in PAIRS]
    split_listings(out, split, adjusted, blocks_listed)
    totals = {}
    for key, values in adjusted.items():
        total = 0.0
        for x in values:
            total += x
        totals[key] = total
    means = {key: total / H for key, total in totals.items()}
    block_values = totals_and_means(out, totals, means,
                                    [(p, con, incon) for p, con, incon, _, _ in PAIRS])

    def differences(values, what):
        differences_and_averages(
            out, values, what, [(p, con, incon, number) for p, con, incon, _, number in PAIRS],
            lambda half, p: "%s: %s Con and Incon Test Blocks: " % (half, WORDS[p]), "Six")

    differences(means, "")

    # Step three: base-10 logs of the clipped lists, the even groups first.
    log_means = log_listing(out, adjusted, blocks_listed, H)
    block_values("Even", log_means)
    out.e()
    block_values("Odd", log_means)
    out.e(2)
    differences(log_means, "Log ")

    # Step four: odd and even raw means without latencies above 10,000 ms.
    raw_half = odd_even_means(out, split)
    for half in ("Odd", "Even"):
        if half == "Even":
            out.e()
        for p, con, incon, _, _ in PAIRS:
            for key, side in ((con, "Con"), (incon, "Incon")):
                if side == "Incon":
                    out.e()
                for t in range(4):
                    out.v("%s_Mean_%s_%s_%s: " % (half, side, p, WORD[t]),
                          raw_half[half, key, t]["mean"])
            if half == "Odd" or p != "Test3":
                out.e()

    # Step five: odd/even SD statistics and pooled D scores.
    out.e(3)
    group = {}
    for half in ("Odd", "Even"):
        for p, con, incon, _, _ in PAIRS:
            for key, side in ((con, "Con"), (incon, "Incon")):
                for t in range(4):
                    group[half, key, t] = half_group(
                        out, "%s_%s_%s_%s: " % (half, side, p, WORD[t]), raw_half[half, key, t])
    split_pooled, split_ds = {}, {}
    for half in ("Odd", "Even"):
        for p, con, incon, _, _ in PAIRS:
            for t in range(4):
                sd = split_pooled_sd(group[half, con, t], group[half, incon, t], H)
                split_pooled[half, p, t] = sd
                split_ds[half, p, t] = split_d(raw_half[half, con, t]["mean"],
                                               raw_half[half, incon, t]["mean"], sd)
    out.e(3)
    out.t("Pooled standard deviations for each trial-type calculated across")
    out.t("each pair of consistent and inconsistent test blocks for odd and.")
    out.t("even trials. A pooled SD of zero indicates insufficent data.")
    out.e()
    for half in ("Odd", "Even"):
        for p, _, _, word, _ in PAIRS:
            for t in range(4):
                out.t("Pooled SD for %s Trials For %s Pair of Test Blocks for %s Targets:"
                      % (half, word, SPLIT_POOLED[t]))
                out.num(split_pooled[half, p, t])
                out.e()

    def by_half_and_pair(values, titles, after_half):
        for half in ("Odd", "Even"):
            for p, _, _, word, _ in PAIRS:
                for title in titles(half, p, word):
                    out.t(title)
                for t in range(4):
                    out.v("%s_%s" % (half, TARGET[t]), values[half, p, t])
                out.e()
            out.e(after_half)

    out.e(3)
    out.t("Difference Scores For Each Trial-Type Per Testing Block:")
    out.e()
    by_half_and_pair({(half, p, t): raw_half[half, incon, t]["mean"] - raw_half[half, con, t]["mean"]
                      for half in ("Odd", "Even") for p, con, incon, _, _ in PAIRS
                      for t in range(4)},
                     lambda half, p, word: ["%s%s Con Test Block Subtracted from %s Incon Test Block"
                                            % (half + " " if p == "Test1" else "", word, word)], 1)
    out.e(3)
    out.t("D-KOLT Scores For Odd and Even Trials for Each Trial-Type Per Testing Block:")
    out.t("If D-KOLT Score = 0 this Indicates Insufficient Data to Calculate Score:")
    out.t("or the Difference Between Con and Incon Means was Zero:")
    out.e()
    by_half_and_pair(split_ds, lambda half, p, word: [
        (SUBTRACTED + ":").replace("%s", word),
        "and then divided by associated pooled standard deviation:"], 0)
    out.e(2)
    split_d_averages(out, split_ds, [
        (p, "%s Trials " + word + " Con and Incon Test Block Pair: ",
         "All %s Trials " + word + " Con/Incon Test KOLT Scores = 0")
        for p, _, _, word, _ in PAIRS])

    # Steps six to eight: D scores with the inclusive SD of both blocks of a pair.
    stem = {"Test1": "First_Test_Blocks", "Test2": "Second_Test_Blocks",
            "Test3": "Third_Test_Blocks"}

    def pair_cells(array_label, arrays):
        for p, _, _, _, number in PAIRS:
            for t in range(4):
                out.t(array_label % (number, number, ARRAY[t]))
                for x in arrays[p, t]:
                    out.entry(x)
        return {(p, t): inclusive_cell(out, "%s_%s: " % (stem[p], WORD[t]), arrays[p, t])
                for p, _, _, _, _ in PAIRS for t in range(4)}

    inclusive_banner(out)
    out.e(3)
    out.t("Array of Raw Mean Latencies for each pair of test blocks")
    sds = pair_cells("Array for Con Test %d and Incon Test %d: %s",
                     {(p, t): raw[con, t] + raw[incon, t]
                      for p, con, incon, _, _ in PAIRS for t in range(4)})
    out.e(3)
    out.t("Difference Scores For Each Trial-Type Per Testing Block:")
    pair_listing(out, [SUBTRACTED], difference, True)
    d = {key: difference[key] / sds[key] for key in difference}
    out.e(3)
    out.t("D-KOLT Scores For Each Trial-Type Per Testing Block:")
    pair_listing(out, [SUBTRACTED + ":", BY_SD], d, True)
    store = {"All": dict(pairs=d, overall=final_sections(
        out, d, "$Overall D-KOLT Scores For Each Trial-Type:", None))}

    for half in ("Odd", "Even"):
        inclusive_banner(out, half)
        out.t("Array of Raw %s-Trial Latencies for each pair of test blocks" % half)
        sds = pair_cells("Array for " + half + " Con Test %d and Incon Test %d: %s",
                         {(p, t): raw_half[half, con, t]["values"]
                          + raw_half[half, incon, t]["values"]
                          for p, con, incon, _, _ in PAIRS for t in range(4)})
        diff = {(p, t): raw_half[half, incon, t]["mean"] - raw_half[half, con, t]["mean"]
                for p, con, incon, _, _ in PAIRS for t in range(4)}
        out.e(3)
        out.t("Difference Scores For Each Trial-Type Per Testing Block:")
        out.e()
        for p, _, _, word, _ in PAIRS:
            prefix = "Odd " if half == "Odd" and p == "Test1" else ""
            out.t("%s%s Con Test Block Subtracted from %s Incon Test Block" % (prefix, word, word))
            for t in range(4):
                out.v("%s_%s" % (half, TARGET[t]), diff[p, t])
            out.e(2 if p == "Test3" else 1)
        d = {key: diff[key] / sds[key] for key in diff}
        out.e(3)
        out.t("%s Trial D-KOLT Scores For Each Trial-Type Per Testing Block:" % half)
        out.e()
        pair_listing(out, [SUBTRACTED + ":", BY_SD], d, False)
        store[half] = dict(pairs=d, overall=final_sections(
            out, d, "$%s trial Overall D-KOLT Scores For Each Trial-Type:" % half,
            "%s TRIALS" % half.upper()))
    return out.text(), store


def pair_type_sum(values, half=None):
    """The sum of the twelve scores of the pairs and types, in pair and then type order."""
    total = 0.0
    for p, _, _, _, _ in PAIRS:
        for t in range(4):
            total += values[p, t] if half is None else values[half, p, t]
    return total


def final_sections(out, d, type_heading, ending):
    """The D scores' means by type, by pair and over all (steps one, six, seven and eight);
    returns the type means."""
    out.e(3)
    out.t(type_heading)
    out.t("The 3 D-KOLT scores for each trial-type are summed and divided by 3")
    out.e()
    overall = [(d["Test1", t] + d["Test2", t] + d["Test3", t]) / 3 for t in range(4)]
    for t in range(4):
        out.v(TARGET[t], overall[t])
    out.e(3)
    out.t("Overall D-KOLT Scores For Each Pair of Con and Incon Test Blocks:")
    out.t("The 4 D-KOLT scores from each block are summed and divided by 4")
    out.e()
    for p, _, _, word, _ in PAIRS:
        out.v("%s Con and Incon Test Block Pair: " % word,
              (d[p, 0] + d[p, 1] + d[p, 2] + d[p, 3]) / 4)
    if ending:
        out.e(2)
        out.t(ending)
    else:
        out.e(3)
    out.t("Final Overall D-KOLT Score:")
    out.v("The 12 D-KOLT scores for each trial-type per testing block are summed and divided "
          "by 12: ", pair_type_sum(d) / 12)
    return overall


def practice_d_scores(blocks):
    """The practice pair's D scores over the inclusive SD, on all, odd and even trials, as the
    practice chain leaves them in the store."""
    con, incon = blocks["Con_Prac"], blocks["Incon_Prac"]
    scratch = Out()
    scores = {}
    for subset in ("All", "Odd", "Even"):
        d = []
        for t in range(4):
            if subset == "All":
                con_values, incon_values = con.raw_by_type(t), incon.raw_by_type(t)
                con_mean = block_statistics(con_values)["mean"]
                incon_mean = block_statistics(incon_values)["mean"]
            else:
                first = 0 if subset == "Odd" else 1
                con_values = con.type_latencies(t)[first::2]
                incon_values = incon.type_latencies(t)[first::2]
                con_mean, incon_mean = half_mean(con_values)["mean"], half_mean(incon_values)["mean"]
            d.append((incon_mean - con_mean) / inclusive_cell(scratch, "", con_values + incon_values))
        scores[subset] = d
    return scores


def summary_page(blocks, store, practice):
    out = Out()
    for _ in range(3):
        out.t(S71)
    out.e()
    out.t("                            KOLT 2012 Program")
    # The program's own credit lines.
    out.t("  Procedure and software by the KOLT project")
    out.t("                   2012 additions by the KOLT project")
    out.t("                         KOLT Data Summary File")
    out.e(2)
    for _ in range(3):
        out.t(S71)
    out.e()
    out.t("KOLT Paramenter Summary")
    out.e()
    out.lines.append('"Participant Name or Code: ","P01"')
    out.e()
    out.t("Sample Stimuli Were Words")
    out.t("Target Stimuli Were Words")
    out.t("The Practice and Testing KOLT was Selected")
    out.t("The Consistent-First Sequence was Selected")
    out.v("Number of Test Blocks Selected was: ", 6)
    out.v("Minimum Percent Correct Practice Criterion was: ", 50)
    out.v("Maximum Median Latency Practice Criterion was: ", 2000)
    out.v("Maximum Number of Training or Practice Exposures was: ", 3)
    out.t("No Response Latency Feedback")
    out.t("The Trial Type Parameter was Selected")
    out.lines.append('"Maximum Run of Same Trial Type was","2"')
    out.t("Position of Response Options was Set to Moving")
    out.lines.append('"Maximum Run of Response Options in Same Position was: ","No maximum"')
    # The setup screen's rule text, which the run left as it stands in both boxes.
    rule = ("During the next phase the previously correct and wrong answers are reversed. "
            "Please try to avoid the red X")
    out.lines.append('"The consistent responding rule was: ","%s"' % rule)
    out.lines.append('"The inconsistent responding rule was: ","%s"' % rule)
    out.lines.append('"The Latency Feedback Message presented to participants was: ","Too Slow!"')
    out.lines.append('"Latency Feedback Delay was: ","2000"')
    out.e()
    out.t("The Stimuli used were: ")
    out.lines.append('"Sample 1","Sample 2","Target 1","Target 2"')
    for k in range(1, 13):
        cells = ["s1_%d" % k, "s2_%d" % k, "t1_%d" % k, "t2_%d" % k] if k <= N else [""] * 4
        out.lines.append(",".join('"%s"' % c for c in cells))
    out.e()
    out.e(2)
    out.t(S71); out.t(S71)
    out.e(2)
    out.t("Output Summary")
    out.e()
    out.lines.append('"Participant Name or Code: ","P01"')
    out.e()
    out.t("Accuracies and latencies on each block")
    out.lines.append('"","Percent correct (%)","Median Latencies (ms)"')
    labels = ["Final consistent practice block: ", "Final inconsistent practice block: ",
              "First consistent test block: ", "First inconsistent test block: ",
              "Second consistent test block: ", "Second inconsistent test block: ",
              "Third consistent test block: ", "Third inconsistent test block: "]
    for label, key in zip(labels, BLOCKS):
        out.lines.append('"%s",%d,%d' % (label, blocks[key].percent_correct(),
                                          blocks[key].median_ms()))
    out.e(2)
    heading = ('"","","","Final Practice Block","First test block Dscores",'
               '"Second test block Dscores","Third test block Dscores",'
               '"Mean Dscores (Test Blocks Only)"')
    rows = [("Sample1 Target1, e.g.: ", "s1_1", "t1_1"), ("Sample1 Target2, e.g.: ", "s1_1", "t2_1"),
            ("Sample2 Target1, e.g.: ", "s2_1", "t1_1"), ("Sample2 Target2, e.g.: ", "s2_1", "t2_1")]
    for subset, title in (("All", "Dscores"),
                          ("Odd", "Dscores for Odd trials (to calculate split-half reliability)"),
                          ("Even", "Dscores for Even trials (to calculate split-half reliability)")):
        out.t(title)
        out.lines.append(heading)
        for t, (label, sample, target) in enumerate(rows):
            values = [practice[subset][t]] + [store[subset]["pairs"][p, t]
                                              for p in ("Test1", "Test2", "Test3")]
            values.append(store[subset]["overall"][t])
            out.lines.append('"%s","%s","%s",%s' % (label, sample, target,
                                                    ",".join(fmt(x) for x in values)))
        out.e()
    out.t(S71); out.t(S71)
    return out.text()


def main():
    blocks = read_trials()
    chain, store = test_chain(blocks)
    summary = summary_page(blocks, store, practice_d_scores(blocks))
    for name, text in (("test_pairs_scoring_n6.csv", chain), ("test_pairs_summary_n6.csv", summary)):
        path = os.path.join(GOLDEN, name)
        with open(path, "wb") as f:
            f.write(text.encode("utf-8"))
        print(path, text.count("\r\n"), "lines")


if __name__ == "__main__":
    main()
