"""What the independent walks of the scoring chains share: records as the data file writes
them, the trial-type words of the labels, the statistics every chain takes alike and the record
groups that the practice and the test chain write alike. It shares no code with the program.
"""
import math
from decimal import Decimal

LIMIT = 10000
S68 = "*" * 68
S69 = "*" * 69
# The trial-type words of the labels, in Trial_Type order.
WORD = ["Sample1_Con", "Sample1_Incon", "Sample2_Incon", "Sample2_Con"]
SHORT = ["S1-Con", "S1-Incon", "S2-Incon", "S2-Con"]
CAPTION = ["Sample1-Consistent", "Sample1-Inconsistent", "Sample2-Inconsistent",
           "Sample2-Consistent"]
TARGET = ["Sample1_Consistent Target: ", "Sample1_Inconsistent Target: ",
          "Sample2_Inconsistent Target: ", "Sample2_Consistent Target: "]
POOLED = ["Sample1 with Con Targets:", "Sample1 with Incon Targets:",
          "Sample2 with Incon Targets:", "Sample2 with Con Targets:"]
SPLIT_POOLED = ["S1_Con", "S1_Incon", "S2_Incon", "S2_Con"]
ARRAY = ["Sample 1 Con Target", "Sample 1 Incon Target", "Sample 2 Incon Target",
         "Sample 2 Con Target"]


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

    def text(self):
        return "".join(line + "\r\n" for line in self.lines)


def kept(values):
    return [x for x in values if x <= LIMIT]


def log10(x):
    return math.log(x) / math.log(10)


def block_statistics(values):
    """Step one's statistics of one block and trial type: the latencies above the limit left
    out, an empty entry a kept 0."""
    values = [0 if x is None else x for x in values]
    e = sum(1 for x in values if x > LIMIT)
    total = sum(kept(values))
    mean = total / (len(values) - e)
    ss = 0.0
    for x in kept(values):
        ss += (x - mean) * (x - mean)
    var = ss / ((len(values) - 1) - e)
    return dict(e=e, kept=len(values) - e, sum=total, mean=mean, ss=ss, var=var,
                sd=math.sqrt(var))


def half_mean(values):
    """Step four's odd or even raw mean: 0 when every latency of the half is left out."""
    c = sum(1 for x in values if x > LIMIT)
    total = sum(kept(values))
    return dict(sum=total, mean=0.0 if c == len(values) else total / (len(values) - c),
                values=values)


def split_halves(targets, latencies):
    """A type's trials in presentation order cut into the odd (1st, 3rd, ...) and the even
    (2nd, 4th, ...) half, each a list of (target, latency)."""
    rows = list(zip(targets, latencies))
    return rows[0::2], rows[1::2]


def pooled_banner(out):
    out.e(2); out.t(S68); out.t(S68); out.e(2)
    out.t("In the following data all D scores are calculated using Cohen's")
    out.t("   pooled standard deviations, not Greenwald's regular SD.")
    out.t("         Greenwald's D scores are reported subsequently")
    out.e(2); out.t(S68); out.t(S68); out.e(2)


def raw_means_and_statistics(out, stats, names):
    """Step one's raw-mean listing and the nine records of each block and trial type."""
    out.e(3)
    out.t("Raw Mean Latencies (Latencies > 10,000 Removed)")
    for i, name in enumerate(names):
        if i:
            out.e()
        for t in range(4):
            out.v("Mean_%s_%s: " % (name, WORD[t]), stats[name, t]["mean"])
    for name in names:
        for t in range(4):
            s = stats[name, t]
            out.e(3)
            out.t("%s_%s: " % (name, WORD[t]))
            out.v("Sum: ", s["sum"]); out.v("Mean: ", s["mean"])
            out.v("Sum of Squares: ", s["ss"]); out.v("Variance: ", s["var"])
            out.v("Standard Deviation: ", s["sd"])


def split_half_method(out, method_line):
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
    out.t(method_line)
    out.t("combined.")
    out.e()
    out.t("This method of calculating split-half reliability was derived from:")
    # The program's own wording of the reference (its four lines are the implementer's).
    out.t("A journal article by two authors (in press when this method was adopted) on the")
    out.t("split-half reliability of relational response latencies: odd and even trials")
    out.t("scored apart for each trial-type and pair of test blocks; their odd-even")
    out.t("correlation across participants is stepped up by Spearman-Brown: 2r / (1 + r).")
    out.e(3)


def half_group(out, label, r):
    """Step five's statistics of one odd or even half of one block and trial type, with its
    thirteen records; `r` is the half's step-four mean."""
    e = sum(1 for x in r["values"] if x > LIMIT)
    ss = 0.0
    for x in kept(r["values"]):
        ss += (x - r["mean"]) * (x - r["mean"])
    h = len(r["values"])
    var = 0.0 if h - 1 - e < 1 or r["mean"] == 0 or ss == 0 else ss / (h - 1 - e)
    out.e(3)
    out.t("If Sum = Mean, and Variance & SD = 0, too many 10,000+ latencies")
    out.t("If Sum of Squares = Variance there were only two latencies < 10,000")
    out.t("If Sum of Squares, Variance and SD = 0 all latencies were the same")
    out.e()
    out.t(label)
    out.v("Sum: ", r["sum"]); out.v("Mean: ", r["mean"])
    out.v("Sum of Squares: ", ss); out.v("Variance: ", var)
    out.v("Standard Deviation: ", math.sqrt(var))
    return dict(e=e, ss=ss)


def split_pooled_sd(con, incon, h):
    """Step five's pooled SD of two halves: 0 when either sum of squares is 0."""
    if con["ss"] == 0 or incon["ss"] == 0:
        return 0.0
    return math.sqrt((con["ss"] + incon["ss"]) / ((h - con["e"]) + (h - incon["e"]) - 2))


def split_d(con_mean, incon_mean, sd):
    return (incon_mean - con_mean) / sd if incon_mean != 0 and con_mean != 0 and sd != 0 else 0.0


def available(out, scores, label, zero_line):
    """Step five's average over the scores that are not 0, or the line that says there is
    none."""
    count = sum(1 for s in scores if s != 0)
    out.lines.append('"Available D_KOLT scores = ",%d' % count)
    if count == 0:
        out.t(zero_line)
    else:
        out.v(label, sum(scores) / count)


def inclusive_banner(out, half=None):
    """The head of step six (all trials), seven (odd) or eight (even), N = 6."""
    out.e(2); out.t(S68); out.t(S68); out.e(2)
    if half is None:
        out.t("The following data involves calculating the D scores using Greenwald's")
        out.t("            inclusive (non-pooled) standard deviations. ")
    elif half == "Odd":
        out.t("The following data involves calculating the D scores for odd and")
        out.t("then for even trials using Greenwald's inclusive (non-pooled)")
        out.t("standard deviations.")
    else:
        out.t("The following data involves calculating the D scores for even trials")
        out.t("using Greenwald's inclusive (non-pooled) standard deviations.")
    out.e(2); out.t(S68); out.t(S68); out.e(2)


def inclusive_cell(out, label, values):
    """Steps six to eight: the statistics of one pair's pooled list, empty entries counting as
    kept latencies of 0 ms, with their five records; returns the SD."""
    values = [0 if x is None else x for x in values]
    e = sum(1 for x in values if x > LIMIT)
    total = float(sum(kept(values)))
    mean = total / (len(values) - e)
    ss = 0.0
    for x in kept(values):
        ss += (x - mean) * (x - mean)
    var = ss / (len(values) - 1 - e)
    sd = math.sqrt(var)
    out.e(3)
    out.t(label)
    out.v("Sum: ", total); out.v("Mean: ", mean)
    out.v("Variance: ", var); out.v("Standard Deviation: ", sd)
    return sd


def half_listing(out, heading, blocks, write_block):
    """Step two's raw or clipped listing: for each type its even then its odd half, each pair's
    consistent and inconsistent block under their labels. `blocks` holds (consistent key and
    label, inconsistent key and label) per pair; write_block(half, key, t) writes a block's
    half."""
    out.t(heading)
    out.e()
    for t in range(4):
        for half in ("Even", "Odd"):
            out.t("%s Trials for %s:" % (half, CAPTION[t]))
            out.e()
            for (con, con_label), (incon, incon_label) in blocks:
                out.t(con_label)
                write_block(half, con, t)
                out.e()
                out.t(incon_label)
                write_block(half, incon, t)
                out.e()
    out.e(3)


def totals_and_means(out, totals, means, pairs, means_separator=2):
    """Step two's totals and means of the clipped halves, by type, pair and block; `pairs`
    holds (pair key, consistent key, inconsistent key)."""
    def block_values(half, values):
        for t in range(4):
            for p, con, incon in pairs:
                out.v("%s Con %s %s: " % (half, p, SHORT[t]), values[half, con, t])
                out.v("%s Incon %s %s: " % (half, p, SHORT[t]), values[half, incon, t])

    for heading, values, separator in (
            ("Adjusted (300-3000) Totals for Each Trial-Type for Odd and Even Trials", totals, 2),
            ("Adjusted (300-3000) Means for Each Trial-Type for Odd and Even Trials", means,
             means_separator)):
        out.t(heading)
        out.e()
        block_values("Even", values)
        out.e(separator)
        block_values("Odd", values)
        out.e(2)
    return block_values


def log_listing(out, adjusted, blocks, h):
    """Step three's logs of the clipped halves, the even groups first; returns the mean logs."""
    out.e(2)
    out.t("Adjusted Odd-Even Latencies Transformed to Logs for Statistical Analysis")
    out.e(2)
    log_means = {}
    for half in ("Even", "Odd"):
        for t in range(4):
            out.t("%s Trials for %s:" % (half, CAPTION[t]))
            out.e()
            for pair in blocks:
                for i, (key, label) in enumerate(pair):
                    out.t(label)
                    total = 0.0
                    for x in adjusted[half, key, t]:
                        out.num(log10(float(x)))
                        total += log10(float(x))
                    log_means[half, key, t] = total / h
                    out.e()
        out.e(3 if half == "Even" else 1)
    out.t("Adjusted (300-3000) Mean Logs for Each Trial-Type for Odd and Even Trials")
    out.e()
    return log_means


def differences_and_averages(out, values, what, pairs, pair_label, blocks_word,
                             separator='""'):
    """Steps two and three's differences of the mean clipped latencies or mean logs, with their
    averages by type, by pair and over all. `pairs` holds (pair key, consistent key,
    inconsistent key, pair number in the labels); pair_label(half, p) labels a pair's
    average; `blocks_word` names the number of test blocks in the final labels."""
    diff = {(half, p, t): values[half, incon, t] - values[half, con, t]
            for half in ("Odd", "Even") for p, con, incon, _ in pairs for t in range(4)}
    out.t("Difference Between Con and Incon %sMeans for Each Trial Type for Each Block" % what)
    out.t("for Odd and for Even Trials (Adjusted %sMean Con Substracted from Adjusted %sMean "
          "Incon" % (what, what))
    out.lines.append(separator)
    for half in ("Odd", "Even"):
        for p, _, _, number in pairs:
            for t in range(4):
                out.v("%s: Incon Test %d %s Minus Con Test %d %s: "
                      % (half, number, SHORT[t], number, SHORT[t]), diff[half, p, t])
    out.e(3)
    out.t("Overall %sDifference Scores For Each Trial-Type:" % what)
    out.t("With 6 Test Blocks the 3 Difference scores for each trial-type are summed and "
          "divided by 3")
    out.t("With 4 Test Blocks the 2 Difference scores for each trial-type are summed and "
          "divided by 2")
    out.t("With 2 Test Blocks the 1 Difference score for each trial-type is simply presented")
    for half in ("Odd", "Even"):
        for t in range(4):
            if len(pairs) == 1:
                out.v("%s: %s: " % (half, SHORT[t]), diff[half, pairs[0][0], t])
            else:
                total = diff[half, pairs[0][0], t]
                for p, _, _, _ in pairs[1:]:
                    total += diff[half, p, t]
                out.v("%s: %s: " % (half, SHORT[t]), total / len(pairs))
    out.e(3)
    out.t("Overall %sDifference Scores For Each Pair of Con and Incon Test Blocks:" % what)
    out.t("The 4 %sDifference scores from each pair of blocks are summed and divided by 4" % what)
    out.e()
    for half in ("Odd", "Even"):
        for p, _, _, _ in pairs:
            out.v(pair_label(half, p),
                  (diff[half, p, 0] + diff[half, p, 1] + diff[half, p, 2] + diff[half, p, 3]) / 4)
    out.e(3)
    out.t("Final Overall %sDifference Scores for Odd and Even Trials:" % what)
    out.t("The %sDifference Scores for Odd Trials are Summed and Divided by the Total" % what)
    out.t("Number of %sDifference Scores, and the Same is Applied to the Even Trials: " % what)
    out.e()
    scores = 4 * len(pairs)
    for half in ("Odd", "Even"):
        total = 0.0
        for p, _, _, _ in pairs:
            for t in range(4):
                total += diff[half, p, t]
        out.v("%s Trials Across %s Test Blocks (%d Scores %s by %d): "
              % (half, blocks_word, scores, "divided" if half == "Even" and not what else "Divided",
                 scores), total / scores)
    out.e(3)
    for _ in range(5):
        out.t(S69)


def odd_even_means(out, split):
    """Step four's odd and even raw means of every half (see half_mean) and the heading of their
    listing."""
    raw_half = {key: half_mean([x for _, x in rows]) for key, rows in split.items()}
    out.e(3)
    out.t("Raw Mean Latencies (Latencies > 10,000 Removed)")
    out.t("If mean = 0 then all odd or even latencies for that trial-type within")
    out.t("that block were greater than 10,000 ms.")
    out.e()
    return raw_half


def pooled_sd_listing(out, stats, pairs):
    """Step one's pooled SDs after Cohen of each pair and type, listed; `pairs` holds (pair
    key, consistent key, inconsistent key, the pair's words in the labels)."""
    pooled = {}
    for p, con, incon, _ in pairs:
        for t in range(4):
            c, i = stats[con, t], stats[incon, t]
            pooled[p, t] = math.sqrt((c["ss"] + i["ss"]) / (c["kept"] + i["kept"] - 2))
    out.e(3)
    out.t("Pooled standard deviations for each trial-type calculated across")
    out.t("each pair of consistent and inconsistent test blocks.")
    out.e()
    for k, (p, _, _, words) in enumerate(pairs):
        for t in range(4):
            out.t("Pooled SD for %s for %s" % (words, POOLED[t]))
            out.num(pooled[p, t])
            out.e()
        out.e(2 if k == len(pairs) - 1 else 1)
    return pooled


def split_listings(out, split, adjusted, blocks):
    """Step two's raw and clipped listings of the halves (see half_listing)."""
    def raw_rows(half, key, t):
        for target, x in split[half, key, t]:
            out.lines.append('"%s   ",%d' % (target, x))

    def clipped_rows(half, key, t):
        for x in adjusted[half, key, t]:
            out.num(x)

    half_listing(out, "Raw Latencies", blocks, raw_rows)
    half_listing(out, "Adjusted (300-3000) Latencies", blocks, clipped_rows)


def split_d_averages(out, d, pairs):
    """Step five's averages of the odd and even D scores that are not 0: by type over the
    pairs, by pair over the types, and over all. `d` maps (half, pair key, type) to a score;
    `pairs` holds (pair key, average label, no-score line), the half filled in for %s."""
    out.t("Overall Odd and Even D-KOLT Scores For Each Trial-Type:")
    out.t("The D-KOLT scores for odd trials for each trial-type are summed and")
    out.t("divided by number of scores and the same is applied to the even trials:")
    out.e()
    for half in ("Odd", "Even"):
        for t in range(4):
            available(out, [d[half, p, t] for p, _, _ in pairs], "%s_%s" % (half, TARGET[t]),
                      "All %s_%s KOLT Scores = 0" % (half, TARGET[t][:-len(" Target: ")]))
        out.e(2 if half == "Odd" else 3)
    out.t("Overall Odd/Even D-KOLT Scores For Each Pair of Con and Incon Test Blocks:")
    out.t("The D-KOLT scores from each block are summed and divided by number of scores")
    out.e()
    for half in ("Odd", "Even"):
        for p, label, zero_line in pairs:
            available(out, [d[half, p, t] for t in range(4)], label % half, zero_line % half)
        out.e(2 if half == "Odd" else 3)
    out.t("Final Overall D-KOLT Scores:")
    out.t("The odd/even D-KOLT scores for each trial-type per testing block are")
    out.t("summed and divided by the number of scores")
    for half in ("Odd", "Even"):
        if half == "Even":
            out.e()
        available(out, [d[half, p, t] for p, _, _ in pairs for t in range(4)],
                  "Overall %s Trials D_KOLT Score: " % half,
                  "All %s Trial KOLT Scores = 0" % half)
