// The end of the last test pair in the running program, in either order: the block that
// begins the pair ends with its own section, the block that ends it writes the raw latency
// summary table (against an expected table made by tests/data/raw_summary_golden.py, and for
// 2, 4 and 6 test blocks with and without practice, the columns of the blocks that ran), then
// the six-block listing; without the option the raw latency summary file gains nothing, and a
// file that refuses the table keeps it for its next write.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "scoring/scoring_fixture.h"
#include "support/app_run.h"
#include "support/block_run.h"
#include "support/golden.h"
#include "support/scripted_participant.h"

namespace kolt {
namespace {

using enum Block_Key;

using test::Count;
using test::Golden;

// The participant of the expected table: block b (1 to 8 in Block_Key order) ends the trial of
// type t with target exemplar k after 300 + 40 b + 13 t + 7 k ms and answers the type's c-th
// trial wrong first where (b + t + c) mod 3 = 0. The first practice pair, which fails, is
// 2000 ms slower and wrong elsewhere.
std::int64_t Latency(int b, int type, int k, bool failing) {
    return 300 + 40 * b + 13 * type + 7 * k + (failing ? 2000 : 0);
}

enum class Practice { None, Passes, Fails_Once };

struct Last_Pair_Run : test::App_Run {
    Last_Pair_Run(bool consistent_first, bool raw_summary, int blocks_of_test = 2,
                  Practice practice_run = Practice::Fails_Once)
        : practice(practice_run), test_blocks(blocks_of_test) {
        Start({.N = 6,
               .Order = consistent_first ? "Option1" : "Option2",
               .Test_Blocks = test_blocks == 2   ? "Option9"
                              : test_blocks == 4 ? "Option10"
                                                 : "Option11",
               .Positions = "Option8",
               .Min_Percent = "50"},
              [&](Setup_Screen& setup) {
                  setup.Click(raw_summary ? "Option20" : "Option19");
                  if (practice == Practice::None) setup.Click("Option18");
              });
        head = outside.files.Content(Raw_Summary_File_Name);
    }

    void Run_Block(bool failing) {
        const std::string form = app.Current()->Name();
        const int b = std::stoi(form.substr(4)) - 5;  // Form6 (Con_Prac) to Form13 (Incon_Test3)
        const auto key = static_cast<Block_Key>(b - 1);
        test::Scripted_Participant participant(
            outside.time, [this] { return app.Current(); }, app.Run().Settings,
            test::Told_Rule(key, app.Run().Settings));
        participant.Start_Block();
        std::array<int, 5> count{};
        for (int trial = 1; trial <= 24; ++trial) {
            const test::Seen_Trial seen = participant.Answer_Trial({});
            const int type = test::Type_Seen(seen);
            const int k = std::stoi(seen.Target.substr(3));
            const int c = ++count[static_cast<std::size_t>(type)];
            const std::int64_t ms = Latency(b, type, k, failing);
            const bool wrong = (b + type + c) % 3 == (failing ? 1 : 0);
            participant.Answer_Trial(wrong ? test::Wrong_Then_Right(150, ms)
                                           : test::Right_After(ms));
        }
        participant.Leave_Feedback();
    }

    // The practice pairs (a failed one and the practise-again screen first, when asked for)
    // and the test pairs. The files refuse every write from the last block on when
    // `refused_at_end`.
    void Run_Experiment(bool refused_at_end = false) {
        if (practice == Practice::Fails_Once) {
            Run_Block(true);
            Run_Block(true);
            ASSERT_EQ(app.Current()->Name(), "Form14");
            app.Current()->Key_Press({' ', false});
        }
        const int blocks = (practice == Practice::None ? 0 : 2) + test_blocks;
        for (int block = 0; block < blocks; ++block) {
            if (block == blocks - 1) outside.files.refuse_writes = refused_at_end;
            Run_Block(false);
        }
        ASSERT_EQ(app.Current()->Name(), "Form4");
    }

    Practice practice;
    int test_blocks;
    std::string head;  // what START wrote to the raw latency summary file
};

TEST(Raw_Latency_Summary, TableOfTheLastPracticePairAndTheTestBlocksInEitherOrder) {
    const std::string table = Golden("raw_summary_n6_two_test_blocks.csv");
    for (const bool consistent_first : {true, false}) {
        SCOPED_TRACE(consistent_first ? "consistent first" : "inconsistent first");
        Last_Pair_Run run(consistent_first, true);
        ASSERT_TRUE(run.head.ends_with("\"Participant Name or Code: \",\"P01\"\r\n"));
        run.Run_Experiment();
        EXPECT_EQ(run.outside.files.Content(Raw_Summary_File_Name), run.head + table);
        EXPECT_FALSE(run.app.Run().Files.Has_Unwritten(Raw_Summary_File_Name));

        // The block that begins the last pair ends with its raw section; the one that ends it
        // goes on with the six-block listing.
        const std::string data = run.outside.files.Content(Data_File_Name);
        const std::string con = "\"THIRD TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES\"\r\n";
        const std::string incon = "\"THIRD TEST BLOCK -- INCONSISTENT RELATIONAL RESPONSES\"\r\n";
        const std::string& first = consistent_first ? con : incon;
        const std::string& second = consistent_first ? incon : con;
        const std::size_t first_at = data.find(first);
        const std::size_t second_at = data.find(second);
        ASSERT_NE(first_at, std::string::npos);
        ASSERT_NE(second_at, std::string::npos);
        const std::string next_subject = "\"Subject Name: \",\"P01\"\r\n";
        const std::size_t raw_end = data.rfind("\"Overall Raw Mean Latency: \",", second_at);
        ASSERT_GT(raw_end, first_at);
        EXPECT_EQ(data.find("\r\n\"\"\r\n", raw_end) + 6, second_at - next_subject.size());
        const std::size_t ending_raw = data.find("\"Overall Raw Mean Latency: \",", second_at);
        const std::size_t listing =
            data.find("\"Test Block Raw Latencies Arranged According to Trial-Type: \"", second_at);
        EXPECT_EQ(data.find("\r\n", ending_raw) + 2 + 4 * std::string("\"\"\r\n").size(), listing);
        // Each block of the pair under its own labels, with what it keeps for the summary.
        for (const auto& [key, word] :
             {std::pair{Con_Test3, "Con"}, std::pair{Incon_Test3, "Incon"}}) {
            const Block_Results& kept = run.app.Run().Results_Of(key);
            const std::string label = std::string("\"$Third ") + word + " Test Block ";
            EXPECT_EQ(Count(data, label + "Median Latency: \"," +
                                      std::to_string(*kept.Block_Median_Latency_Ms) + "\r\n"),
                      1u);
            EXPECT_EQ(Count(data, label + "Percent Correct: \"," +
                                      std::to_string(*kept.Block_Percent_Correct) + "\r\n"),
                      1u);
        }

        // The listing takes both blocks of the last pair by target: entry (t - 1) N + k.
        for (const auto& [heading, b] : {std::pair{"\"Consistent Test Block 3:\"", 7},
                                         std::pair{"\"Inconsistent Test Block 3:\"", 8}}) {
            std::size_t at = data.find(heading, listing);
            ASSERT_NE(at, std::string::npos);
            for (int type = 1; type <= 4; ++type) {
                at = data.find("\r\n", data.find("Targets:\"", at)) + 2;  // the type heading
                for (int k = 1; k <= 6; ++k) {
                    const std::size_t end = data.find("\r\n", at);
                    EXPECT_EQ(data.substr(at, end - at), std::to_string(Latency(b, type, k, false)))
                        << heading << " type " << type << " target " << k;
                    at = end + 2;
                }
            }
        }
    }
}

// Which blocks' columns the table fills, for each number of test blocks with and without
// practice, in both orders: a block that ran fills its four columns from its last run (its
// latency by target, 0 beyond N; its accuracy by place, nothing beyond N), and every other
// block's columns stay empty.
TEST(Raw_Latency_Summary, ColumnsOfTheBlocksThatRan) {
    const struct {
        int test_blocks;
        Practice practice;
        bool consistent_first;
        const char* blocks;  // one mark per block in column order: # ran, - never ran
    } cases[] = {
        {2, Practice::None, true, "------##"},       {4, Practice::None, false, "----####"},
        {6, Practice::None, true, "--######"},       {2, Practice::Passes, false, "##----##"},
        {4, Practice::Passes, true, "##--####"},     {6, Practice::Passes, false, "########"},
        {2, Practice::Fails_Once, true, "##----##"}, {4, Practice::Fails_Once, false, "##--####"},
        {6, Practice::Fails_Once, true, "########"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.test_blocks) + " test blocks, practice " +
                     std::to_string(static_cast<int>(c.practice)) + ", " +
                     (c.consistent_first ? "consistent" : "inconsistent") + " first");
        Last_Pair_Run run(c.consistent_first, true, c.test_blocks, c.practice);
        run.Run_Experiment();
        const std::string file = run.outside.files.Content(Raw_Summary_File_Name);
        ASSERT_TRUE(file.starts_with(run.head));
        const std::vector<std::string> lines = test::Lines_Of(file.substr(run.head.size()));
        ASSERT_EQ(lines.size(), 29u);
        for (int k = 1; k <= 12; ++k) {
            const std::string kk = std::to_string(k);
            std::string latencies = "\"Target " + kk + " Raw Latency\"";
            std::string accuracies = "\"Target " + kk + " Accuracy:\"";
            for (int b = 1; b <= 8; ++b)
                for (int type = 1; type <= 4; ++type) {
                    const bool ran = c.blocks[b - 1] == '#';
                    latencies += ',';
                    accuracies += ',';
                    if (!ran) continue;
                    latencies += k <= 6 ? std::to_string(Latency(b, type, k, false)) : "0";
                    if (k <= 6) accuracies += (b + type + k) % 3 == 0 ? "\"Wrong\"" : "\"Correct\"";
                }
            EXPECT_EQ(lines.at(static_cast<std::size_t>(2 + k)), latencies);
            EXPECT_EQ(lines.at(static_cast<std::size_t>(15 + k)), accuracies);
        }
    }
}

TEST(Raw_Latency_Summary, NoTableWithoutTheOption) {
    Last_Pair_Run run(true, false);
    EXPECT_EQ(run.head, "");
    run.Run_Experiment();
    EXPECT_EQ(run.outside.files.Content(Raw_Summary_File_Name), "");
    EXPECT_TRUE(run.app.Run().Files.Files_With_Unwritten().empty());
    for (const Block_Key key : {Con_Prac, Incon_Prac, Con_Test3, Incon_Test3})
        for (const auto& cell : run.app.Run().Results_Of(key).Raw_Summary) EXPECT_FALSE(cell);
}

// A file that refuses the table leaves nothing of it lost: it is kept and written whole at
// the next write that succeeds.
TEST(Raw_Latency_Summary, ARefusedFileKeepsTheTable) {
    Last_Pair_Run run(true, true);
    run.Run_Experiment(true);
    EXPECT_EQ(run.outside.files.Content(Raw_Summary_File_Name), run.head);
    EXPECT_TRUE(run.app.Run().Files.Has_Unwritten(Raw_Summary_File_Name));
    run.outside.files.refuse_writes = false;
    EXPECT_TRUE(run.app.Run().Files.Retry(Raw_Summary_File_Name));
    EXPECT_EQ(run.outside.files.Content(Raw_Summary_File_Name),
              run.head + Golden("raw_summary_n6_two_test_blocks.csv"));
}

}  // namespace
}  // namespace kolt
