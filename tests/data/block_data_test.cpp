// The data section of a block: whole sections byte for byte against the expected files in
// golden/ (seeded runs of both practice blocks, and a hand-built inconsistent practice
// block), the practice pair's listing in either order, what the section keeps in
// Block_Results, the clipping of latencies, the test form, equal stimulus texts, a data file
// that refuses its records, and the section written exactly once on every way out of a
// practice block, and the training block's section.
#include "data/block_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "block/block_screen_parameters.h"
#include "model/experiment.h"
#include "support/block_run.h"
#include "support/golden.h"

namespace kolt {
namespace {

using enum Block_Key;

using test::Count;
using test::Golden;

std::string Data(test::Block_Run& run) {
    return run.outside.files.Content(Data_File_Name);
}

// The seeded runs' script: trials 5 and 12 answered wrong first, one trial under 300 ms, two
// over 3000 ms, the two bounds themselves and one over 10 s.
test::Trial_Script Golden_Script(int trial) {
    switch (trial) {
        case 3:
            return test::Right_After(250);
        case 5:
            return test::Wrong_Then_Right(400, 1250);
        case 8:
            return test::Right_After(3400);
        case 12:
            return test::Wrong_Then_Right(700, 3001);
        case 15:
            return test::Right_After(300);
        case 18:
            return test::Right_After(3000);
        case 22:
            return test::Right_After(10500);
        default:
            return test::Right_After(480 + 13 * trial);
    }
}

// A practice block of the expected files, from its instructions (read for 1537 ms) to the
// space bar on its feedback.
void Run_Block(test::Block_Run& run) {
    run.Open();
    run.participant.Start_Block(1537);
    run.participant.Answer_Block(Golden_Script);
    run.participant.Leave_Feedback();
}

// A block as the engine leaves it when its feedback is left, built by hand: trial i has the
// trial code codes[i - 1] and the latency latency(i), shows exemplar (5i mod N) + 1 of its
// sample set, the first option at the left in odd trials, and is "Wrong" where listed.
Block_State Finished_Block(const Experiment_Settings& s, const std::vector<int>& codes,
                           const std::function<std::int64_t(int)>& latency,
                           const std::vector<int>& wrong = {}) {
    const int n = Number_Of_Samples_Of(s);
    Block_State state;
    state.Trial_Number = static_cast<int>(codes.size()) + 1;
    state.Trials.resize(codes.size() + 2);
    for (int i = 1; i <= static_cast<int>(codes.size()); ++i) {
        Trial_Record& t = state.Trials[static_cast<std::size_t>(i)];
        t.Trial_Code = codes[static_cast<std::size_t>(i - 1)];
        t.Trial_Type = (t.Trial_Code - 1) / n + 1;
        t.Target_Index = (t.Trial_Code - 1) % n + 1;
        t.Sample_Set = t.Trial_Type <= 2 ? 1 : 2;
        const Stimulus_List& samples = t.Sample_Set == 1 ? s.Sample1_Stimuli : s.Sample2_Stimuli;
        const Stimulus_List& targets =
            t.Trial_Type % 2 == 1 ? s.Target1_Stimuli : s.Target2_Stimuli;
        t.Sample_Set_Text = Text_Of(samples[1]);
        t.Target = Text_Of(targets[static_cast<std::size_t>(t.Target_Index)]);
        t.Sample_Shown = "s" + std::to_string(t.Sample_Set) + "_" + std::to_string(5 * i % n + 1);
        t.Layout = i % 2 == 1 ? 1 : 2;
        t.Response_Layout =
            i % 2 == 1 ? "Left: similar  Right: opposite" : "Left: opposite  Right: similar";
        t.Accuracy = std::find(wrong.begin(), wrong.end(), i) != wrong.end() ? "Wrong" : "Correct";
        t.Latency_Ms = latency(i);
    }
    return state;
}

// The inconsistent practice block of the expected files (N = 6): trial i has the code
// (7i mod 24) + 1; trials 4 and 20 wrong; 120 ms, 4200 ms, 12000 ms and the two bounds among
// the latencies.
Block_State Hand_Built_Incon_Prac(const Experiment_Settings& s) {
    std::vector<int> codes;
    for (int i = 1; i <= 24; ++i) codes.push_back(7 * i % 24 + 1);
    Block_State state = Finished_Block(s, codes,
                                       [](int i) -> std::int64_t {
                                           switch (i) {
                                               case 2:
                                                   return 120;
                                               case 9:
                                                   return 4200;
                                               case 16:
                                                   return 12000;
                                               case 21:
                                                   return 300;
                                               case 23:
                                                   return 3000;
                                               default:
                                                   return 400 + 37 * i;
                                           }
                                       },
                                       {4, 20});
    state.Instruction_Read_Time = 2.345;
    state.Median_Latency_Ms = 735;
    state.Percent_Correct = 92;
    return state;
}

// Each block begins its pair here, so its section ends with its raw latencies.
TEST(Block_Data, PracticeSectionsFromSeededRuns) {
    const struct {
        Block_Key key;
        int n;
        int incompatible_task;
        const char* golden;
    } cases[] = {
        {Con_Prac, 6, 0, "con_prac_n6.csv"},
        {Con_Prac, 12, 0, "con_prac_n12.csv"},
        {Incon_Prac, 6, 0, "incon_prac_run_n6.csv"},
        {Incon_Prac, 12, 1, "incon_prac_run_n12_incompatible.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        Experiment_Settings settings = test::Block_Settings(c.n);
        settings.Consistent_First = c.key == Con_Prac ? 1 : 0;
        settings.Inconsistent_First = 1 - settings.Consistent_First;
        settings.Incompatible_Task = c.incompatible_task;
        test::Block_Run run(settings, c.key);
        Run_Block(run);
        EXPECT_EQ(Data(run), Golden(c.golden));
    }

    // What N = 6 keeps for later, against the expected file's rows and listings.
    test::Block_Run run(test::Block_Settings(6));
    Run_Block(run);
    const Block_State& state = run.State();
    EXPECT_EQ(state.Adjusted_Latency_Sum, 24831);
    const Block_Results& kept = run.experiment.Results_Of(Con_Prac);
    EXPECT_EQ(kept.Block_Median_Latency_Ms, 675);
    EXPECT_EQ(kept.Block_Percent_Correct, 92);
    // Entry (t - 1) N + k is the trial of type t with target k.
    for (int i = 1; i <= 24; ++i) {
        const Trial_Record& t = state.Trials[static_cast<std::size_t>(i)];
        EXPECT_EQ(
            kept.Raw_By_Type[static_cast<std::size_t>((t.Trial_Type - 1) * 6 + t.Target_Index)],
            t.Latency_Ms)
            << "trial " << i;
    }
    for (std::size_t entry = 25; entry <= 48; ++entry) EXPECT_FALSE(kept.Raw_By_Type[entry]);
    // Sample1-Inconsistent in presentation order: trials 5, 8, 12, 18, 19, 20.
    const std::vector<std::optional<std::int32_t>> type2_latencies = {1250, 3400, 3001,
                                                                      3000, 727,  740};
    const std::vector<std::optional<std::string>> type2_accuracy = {
        "Wrong", "Correct", "Wrong", "Correct", "Correct", "Correct"};
    const std::vector<std::optional<std::string>> type2_targets = {"t2_2", "t2_1", "t2_3",
                                                                   "t2_6", "t2_5", "t2_4"};
    for (std::size_t c = 1; c <= 6; ++c) {
        EXPECT_EQ(kept.Type_Latencies[2][c], type2_latencies[c - 1]) << c;
        EXPECT_EQ(kept.Type_Accuracy[2][c], type2_accuracy[c - 1]) << c;
        EXPECT_EQ(kept.Type_Targets[2][c], type2_targets[c - 1]) << c;
    }
    for (std::size_t type = 1; type <= 4; ++type)
        for (std::size_t c = 7; c <= 12; ++c) EXPECT_FALSE(kept.Type_Latencies[type][c]);
    // Without the raw summary option nothing of it is kept.
    for (const auto& cell : kept.Raw_Summary) EXPECT_FALSE(cell);
    // Nothing of any other block.
    EXPECT_FALSE(run.experiment.Results_Of(Incon_Prac).Block_Median_Latency_Ms);
}

TEST(Block_Data, PracticePairEndsWithItsListingAndScoringInEitherOrder) {
    for (const bool consistent_first : {true, false}) {
        SCOPED_TRACE(consistent_first ? "consistent first" : "inconsistent first");
        Experiment_Settings settings = test::Block_Settings(6);
        settings.Consistent_First = consistent_first ? 1 : 0;
        settings.Inconsistent_First = consistent_first ? 0 : 1;
        test::Block_Run run(settings);
        Block_State& incon = run.experiment.Block(Incon_Prac);
        const auto inconsistent_block = [&] {
            incon = Hand_Built_Incon_Prac(settings);
            Write_Block_Records(run.experiment, Incon_Prac, incon);
        };
        if (!consistent_first) inconsistent_block();
        Run_Block(run);
        if (consistent_first) inconsistent_block();

        // The block that begins the pair ends with its raw section; the one that ends it adds
        // the listing of both blocks, the consistent one first, and the pair's practice
        // scoring, with the titles of the block that ends the pair.
        const std::string con = Golden("con_prac_n6.csv");
        const std::string incon_section = Golden("incon_prac_n6.csv");
        const std::string listing = Golden("practice_pair_listing_n6.csv");
        const std::string scoring = Golden(consistent_first ? "practice_scoring_after_incon_n6.csv"
                                                            : "practice_scoring_after_con_n6.csv");
        EXPECT_EQ(Data(run), consistent_first ? con + incon_section + listing + scoring
                                              : incon_section + con + listing + scoring);
        EXPECT_FALSE(run.experiment.Files.Has_Unwritten(Data_File_Name));
        EXPECT_EQ(run.experiment.Results_Of(Incon_Prac).Block_Median_Latency_Ms, 735);
        EXPECT_EQ(incon.Adjusted_Latency_Sum, 25673);
    }
}

TEST(Block_Data, LatenciesAreListedWholeAndClippedForTheAdjustedLists) {
    struct Case {
        std::int64_t latency_ms;
        std::int32_t listed;
        std::int32_t adjusted;
    } cases[] = {
        {0, 0, 300},          {299, 299, 300},
        {300, 300, 300},      {1234, 1234, 1234},
        {3000, 3000, 3000},   {3001, 3001, 3000},
        {10500, 10500, 3000}, {5'000'000'000, 2'147'483'647, 3000},
    };
    const Experiment_Settings settings = test::Block_Settings(6);
    std::vector<int> codes;
    for (int code = 1; code <= 24; ++code) codes.push_back(code);
    Block_State state = Finished_Block(settings, codes, [&](int i) {
        return cases[static_cast<std::size_t>(i - 1) % std::size(cases)].latency_ms;
    });
    test::Virtual_Platform outside;
    Experiment experiment(outside.platform, Program_Config{});
    experiment.Settings = settings;
    Write_Block_Records(experiment, Con_Prac, state);
    std::int64_t sum = 0;
    for (int i = 1; i <= 24; ++i) {
        const Case& c = cases[static_cast<std::size_t>(i - 1) % std::size(cases)];
        const Trial_Record& t = state.Trials[static_cast<std::size_t>(i)];
        EXPECT_EQ(t.Trial_Latency_Ms, c.listed) << c.latency_ms;
        EXPECT_EQ(t.Adjusted_Latency, c.adjusted) << c.latency_ms;
        sum += c.adjusted;
    }
    EXPECT_EQ(state.Adjusted_Latency_Sum, sum);

    // Adjust_Latencies adds to the sum it finds.
    state.Adjusted_Latency_Sum = 50;
    Adjust_Latencies(state);
    EXPECT_EQ(state.Adjusted_Latency_Sum, 50 + sum);

    // Every trial counts in the mean, a clipped one with its clipped value.
    for (const auto& [latency, mean] :
         {std::pair<std::int64_t, const char*>{3500, "3000"}, {100, "300"}}) {
        test::Virtual_Platform again;
        Experiment one_latency(again.platform, Program_Config{});
        one_latency.Settings = settings;
        Block_State block = Finished_Block(settings, codes, [&](int) { return latency; });
        Write_Block_Records(one_latency, Con_Prac, block);
        EXPECT_EQ(Count(again.files.Content(Data_File_Name),
                        std::string("\"Mean Adjusted Response Latency: \",") + mean + "\r\n"),
                  1u);
    }

    // A block without trials has no mean: every mean is 0.
    test::Virtual_Platform empty_platform;
    Experiment empty(empty_platform.platform, Program_Config{});
    empty.Settings = settings;
    Block_State no_trials;
    Write_Block_Records(empty, Con_Prac, no_trials);
    const std::string written = empty_platform.files.Content(Data_File_Name);
    for (const char* line : {"\"Mean Adjusted Response Latency: \",0\r\n",
                             "\"Overall Mean Log: \",0\r\n", "\"Overall Raw Mean Latency: \",0\r\n",
                             "\"Adjusted Mean for Sample1 with Consistent Target: \",0\r\n"})
        EXPECT_EQ(Count(written, line), 1u) << line;
}

std::string Replace_All(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The test form is the practice section without its preamble, under the block's own texts,
// and ends with its raw section whatever the order; the raw summary cells are kept only with
// the option.
TEST(Block_Data, TestFormAndTheRawSummary) {
    for (const int raw_summary : {0, 1}) {
        for (const int consistent_first : {0, 1}) {
            SCOPED_TRACE("raw summary " + std::to_string(raw_summary) + ", consistent first " +
                         std::to_string(consistent_first));
            Experiment_Settings settings = test::Block_Settings(8);
            settings.Produce_Raw_Summary = raw_summary;
            settings.Consistent_First = consistent_first;
            settings.Inconsistent_First = 1 - consistent_first;
            std::vector<int> codes;
            for (int i = 1; i <= 32; ++i) codes.push_back(11 * i % 32 + 1);
            const auto latency = [](int i) -> std::int64_t { return 350 + 71 * i; };

            test::Virtual_Platform outside;
            Experiment experiment(outside.platform, Program_Config{});
            experiment.Settings = settings;
            Block_State test_block = Finished_Block(settings, codes, latency, {3});
            Write_Block_Records(experiment, Con_Test1, test_block);

            test::Virtual_Platform practice_platform;
            Experiment practice(practice_platform.platform, Program_Config{});
            practice.Settings = settings;
            practice.Settings.Consistent_First = 1;  // the practice block that ends its section
            practice.Settings.Inconsistent_First = 0;
            Block_State practice_block = Finished_Block(settings, codes, latency, {3});
            Write_Block_Records(practice, Con_Prac, practice_block);

            std::string expected = practice_platform.files.Content(Data_File_Name);
            expected.erase(0, expected.find("\"Subject Name: \""));
            const Block_Screen_Parameters& prac = Parameters_Of(Con_Prac);
            const Block_Screen_Parameters& test = Parameters_Of(Con_Test1);
            for (const auto& [from, to] : {std::pair{prac.Data_Title, test.Data_Title},
                                           {prac.Median_Line_Label, test.Median_Line_Label},
                                           {prac.Percent_Line_Label, test.Percent_Line_Label},
                                           {prac.Type_List_Prefix, test.Type_List_Prefix}})
                expected = Replace_All(expected, from, to);
            const std::string written = outside.files.Content(Data_File_Name);
            EXPECT_EQ(written, expected);
            EXPECT_TRUE(
                written.starts_with("\"Subject Name: \",\"P01\"\r\n"
                                    "\"FIRST TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES\"\r\n"));
            EXPECT_TRUE(written.ends_with("\"Overall Raw Mean Latency: \",1521.5\r\n\"\"\r\n"));

            const Block_Results& kept = experiment.Results_Of(Con_Test1);
            for (std::size_t cell = 1; cell <= 48; ++cell) {
                if (raw_summary == 0) {
                    EXPECT_FALSE(kept.Raw_Summary[cell]) << cell;
                    continue;
                }
                // Target numbers 1..8 and 13..20 of each sample set are in use.
                const std::size_t k = (cell - 1) % 24 + 1;
                const bool used = k <= 8 || (k >= 13 && k <= 20);
                ASSERT_TRUE(kept.Raw_Summary[cell]) << cell;
                EXPECT_EQ(*kept.Raw_Summary[cell] > 0, used) << cell;
            }
            for (std::size_t entry = 1; entry <= 48; ++entry)
                EXPECT_EQ(kept.Raw_By_Type[entry].has_value(), entry <= 32) << entry;
        }
    }
}

// Equal texts in the stimulus lists change only what is written as text: every trial keeps
// the slot and the per-type list of the type and target it was set up with, and no list
// takes a thirteenth entry.
TEST(Block_Data, TrialsKeepTheirPlacesWhateverTheTexts) {
    const Experiment_Settings distinct = test::Block_Settings(12);
    Experiment_Settings equal = distinct;
    equal.Sample2_Stimuli[1] = "s1_1";
    for (std::size_t k = 1; k <= 12; ++k) equal.Target2_Stimuli[k] = distinct.Target1_Stimuli[k];

    std::vector<int> codes;
    for (int i = 1; i <= 48; ++i) codes.push_back(29 * i % 48 + 1);
    const auto latency = [](int i) -> std::int64_t { return 310 + 53 * i; };
    const auto write = [&](const Experiment_Settings& settings, test::Virtual_Platform& outside) {
        auto experiment = std::make_unique<Experiment>(outside.platform, Program_Config{});
        experiment->Settings = settings;
        Block_State state = Finished_Block(settings, codes, latency);
        Write_Block_Records(*experiment, Con_Prac, state);
        return experiment;
    };
    test::Virtual_Platform distinct_platform;
    test::Virtual_Platform equal_platform;
    const auto with_distinct = write(distinct, distinct_platform);
    const auto with_equal = write(equal, equal_platform);

    const Block_Results& kept = with_equal->Results_Of(Con_Prac);
    EXPECT_EQ(kept.Raw_By_Type, with_distinct->Results_Of(Con_Prac).Raw_By_Type);
    EXPECT_EQ(kept.Type_Latencies, with_distinct->Results_Of(Con_Prac).Type_Latencies);
    // Each list holds its own type's twelve trials, in presentation order.
    std::array<std::size_t, 5> count{};
    for (int i = 1; i <= 48; ++i) {
        const int type = (codes[static_cast<std::size_t>(i - 1)] - 1) / 12 + 1;
        const auto t = static_cast<std::size_t>(type);
        ++count[t];
        EXPECT_EQ(kept.Type_Latencies[t][count[t]], latency(i)) << "trial " << i;
    }
    // From the adjusted latencies by target on, the sections are the same line for line.
    const std::string mark = "\"Adjusted Reaction Times for Each Trial Type\"";
    const std::string equal_data = equal_platform.files.Content(Data_File_Name);
    const std::string distinct_data = distinct_platform.files.Content(Data_File_Name);
    ASSERT_NE(equal_data.find(mark), std::string::npos);
    EXPECT_EQ(equal_data.substr(equal_data.find(mark)),
              distinct_data.substr(distinct_data.find(mark)));

    // Even records that claim one type for every trial fill no list past its twelfth entry.
    test::Virtual_Platform outside;
    Experiment experiment(outside.platform, Program_Config{});
    experiment.Settings = distinct;
    Block_State one_type = Finished_Block(distinct, std::vector<int>(48, 5), latency);
    Write_Block_Records(experiment, Con_Prac, one_type);
    const Block_Results& one = experiment.Results_Of(Con_Prac);
    EXPECT_EQ(one.Type_Latencies[1][12], latency(12));
    EXPECT_FALSE(one.Type_Latencies[2][1]);
    EXPECT_EQ(Count(outside.files.Content(Data_File_Name), "\"t1_5   \","), 12u);
}

TEST(Block_Data, ARefusedDataFileLosesNoSection) {
    Experiment_Settings settings = test::Block_Settings(6);
    settings.Consistent_First = 0;
    settings.Inconsistent_First = 1;
    test::Virtual_Platform outside;
    Experiment experiment(outside.platform, Program_Config{});
    experiment.Settings = settings;
    outside.files.refuse_writes = true;
    Block_State incon = Hand_Built_Incon_Prac(settings);
    Write_Block_Records(experiment, Incon_Prac, incon);
    EXPECT_EQ(outside.files.Content(Data_File_Name), "");
    EXPECT_TRUE(experiment.Files.Has_Unwritten(Data_File_Name));
    // What the section keeps does not wait for the file.
    EXPECT_EQ(experiment.Results_Of(Incon_Prac).Block_Percent_Correct, 92);

    // The next section's write brings the kept one first.
    outside.files.refuse_writes = false;
    std::vector<int> codes;
    for (int code = 1; code <= 24; ++code) codes.push_back(code);
    Block_State next = Finished_Block(settings, codes, [](int i) { return 500 + i; });
    Write_Block_Records(experiment, Con_Test1, next);
    const std::string data = outside.files.Content(Data_File_Name);
    EXPECT_TRUE(data.starts_with(Golden("incon_prac_n6.csv")));
    EXPECT_EQ(Count(data, "\"FIRST TEST BLOCK -- CONSISTENT RELATIONAL RESPONSES\""), 1u);
    EXPECT_FALSE(experiment.Files.Has_Unwritten(Data_File_Name));
}

// On every way out of a practice block its section is written once, and the pair's listing
// once when the block ends the pair: before the next screen opens, or after it on the failure
// paths of the practice criteria.
TEST(Block_Data, WrittenOncePerBlockOnEveryWayOutOfPractice) {
    struct Case {
        const char* what;
        Block_Key key;
        int consistent_first;
        std::int16_t exposures_before;
        std::int16_t other_percent;  // the pair's other block
        Next_Screen next;
        bool written_before_next;
    } cases[] = {
        {"the block begins the pair", Con_Prac, 1, 0, 0, {Screen_Id::Block, Incon_Prac}, true},
        {"the pair passes", Con_Prac, 0, 1, 95, {Screen_Id::Block, Incon_Test1}, true},
        {"the pair fails", Con_Prac, 0, 1, 50, {Screen_Id::Practise_Again_Practice}, false},
        {"the last allowed pair fails", Con_Prac, 0, 3, 50, {Screen_Id::Lock}, false},
        {"inconsistent begins the pair", Incon_Prac, 0, 0, 0, {Screen_Id::Block, Con_Prac}, true},
        {"inconsistent ends a passed pair",
         Incon_Prac,
         1,
         1,
         95,
         {Screen_Id::Block, Con_Test1},
         true},
        {"inconsistent ends a failed pair",
         Incon_Prac,
         1,
         1,
         50,
         {Screen_Id::Practise_Again_Practice},
         false},
    };
    const std::string listing = "\"Test Block Raw Latencies Arranged According to Trial-Type: \"";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Parameters_Of(c.key).Form_Name) + ": " + c.what);
        Experiment_Settings settings = test::Block_Settings(6);
        settings.Consistent_First = c.consistent_first;
        settings.Inconsistent_First = 1 - c.consistent_first;
        test::Block_Run run(settings, c.key);
        Practice_State& practice = run.experiment.Practice;
        practice.Exposure_Count = c.exposures_before;
        (c.key == Con_Prac ? practice.Inconsistent_Practice_Percent
                           : practice.Consistent_Practice_Percent) = c.other_percent;
        (c.key == Con_Prac ? practice.Inconsistent_Practice_Median
                           : practice.Consistent_Practice_Median) = 700;
        std::vector<std::string> data_at_hand_over;
        Block_End ending(run.experiment, [&](const Next_Screen& next) {
            run.opened.push_back(next);
            data_at_hand_over.push_back(Data(run));
        });
        run.screen = std::make_unique<Block_Screen>(run.experiment, c.key, ending);
        run.screen->Load();
        run.participant.Start_Block();
        run.participant.Answer_Block([](int) { return test::Right_After(650); });
        EXPECT_EQ(Data(run), "");
        run.participant.Leave_Feedback();

        const std::string title = '"' + std::string(Parameters_Of(c.key).Data_Title) + '"';
        ASSERT_EQ(run.opened, std::vector<Next_Screen>{c.next});
        EXPECT_EQ(Count(data_at_hand_over[0], title), c.written_before_next ? 1u : 0u);
        const std::string data = Data(run);
        EXPECT_EQ(Count(data, title), 1u);
        const bool ends_pair = (c.key == Con_Prac) != (c.consistent_first == 1);
        EXPECT_EQ(Count(data, listing), ends_pair ? 1u : 0u);
        // Another space bar reaches no handler: still one section.
        run.participant.Press(' ');
        EXPECT_EQ(Count(Data(run), title), 1u);
    }
}

// The training block's section of a seeded block, against an expected file made by a separate
// walk of the training screen's section from the trials the participant saw: the latencies
// exactly as the participant gave them (the boundary cases 300 and 3001 ms included), the
// reading time in single precision, no per-type listings, and nothing kept for later steps,
// the raw summary's cells included.
TEST(Block_Data, TrainingSectionOfASeededBlock) {
    Experiment_Settings settings = test::Block_Settings(6);
    settings.Training_Block = 1;
    settings.Consistent_First = 0;
    settings.Inconsistent_First = 0;
    settings.Number_Of_Test_Blocks = 0;
    settings.Produce_Raw_Summary = 1;
    test::Block_Run run(settings, Training, 7);
    Run_Block(run);
    EXPECT_EQ(Data(run), Golden("training_n6.csv"));
    EXPECT_EQ(run.experiment.Practice.Consistent_Practice_Percent, 92);
    EXPECT_EQ(run.experiment.Practice.Consistent_Practice_Median, 675);
    EXPECT_EQ(run.State().Adjusted_Latency_Sum, 24831);
    for (const Block_Results& kept : run.experiment.Results) {
        EXPECT_FALSE(kept.Block_Median_Latency_Ms);
        EXPECT_FALSE(kept.Raw_By_Type[1]);
        EXPECT_FALSE(kept.Raw_Summary[1]);
    }
}

// The reading time the training clock keeps in single precision is written as the whole
// milliseconds the participant took, where the product of the single and 1000 is not them.
TEST(Block_Data, TrainingReadingTimeInWholeMilliseconds) {
    Experiment_Settings settings = test::Block_Settings(6);
    settings.Training_Block = 1;
    for (const std::int64_t read_ms : {502, 127, 1001, 64004, 1537}) {
        test::Block_Run run(settings, Training);
        run.Open();
        run.participant.Start_Block(read_ms);
        run.participant.Answer_Block([](int) { return test::Right_After(600); });
        run.participant.Leave_Feedback();
        EXPECT_EQ(
            Count(Data(run), "\"Time To Read Instructions: \"," + std::to_string(read_ms) + "\r\n"),
            1u);
    }
}

}  // namespace
}  // namespace kolt
