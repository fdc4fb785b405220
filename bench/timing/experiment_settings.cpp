#include "experiment_settings.h"

#include <algorithm>
#include <array>

namespace kolt::timing_bench {
namespace {

// The first sets' words are short, the second sets' long; so are the two response options.
const std::array<const char*, 12> Sample1_Words = {"sun", "joy", "fun", "hug", "pal", "gem",
                                                   "win", "tea", "pie", "toy", "kit", "ace"};
const std::array<const char*, 12> Sample2_Words = {
    "disappointment", "embarrassment", "misunderstanding", "uncomfortable",
    "disagreement",   "helplessness",  "irritability",     "hopelessness",
    "restlessness",   "carelessness",  "worthlessness",    "heartbreaking"};
const std::array<const char*, 12> Target1_Words = {"cat", "dog", "cow", "pig", "hen", "elk",
                                                   "yak", "owl", "bat", "rat", "fox", "ant"};
const std::array<const char*, 12> Target2_Words = {
    "refrigerator", "constellation", "encyclopedia", "microprocessor",
    "wheelbarrows", "screwdrivers",  "kaleidoscope", "skateboarder",
    "stethoscopes", "marshmallows",  "grasshoppers", "thunderstorms"};
const char* const Response1 = "Same";
const char* const Response2 = "Different kinds";

}  // namespace

double Scale_From_1024x768(const Options& o) {
    return std::min(o.Width / 1024.0, o.Height / 768.0);
}

std::string Picture_Name(const char* set, int k) {
    return std::string(set) + "_" + std::to_string(k + 1) + ".jpg";
}

std::string Settings_Record(const Options& o) {
    std::string record;
    const auto text = [&](const std::string& t) { record += "\"" + t + "\","; };
    const auto number = [&](int n) { record += std::to_string(n) + ","; };
    const auto words = [&](const std::array<const char*, 12>& list, const char* set) {
        for (int k = 0; k < 12; ++k)
            text(k >= o.N     ? ""
                 : o.Pictures ? Picture_Name(set, k)
                              : list[static_cast<std::size_t>(k)]);
    };
    words(Sample1_Words, "sample1");
    words(Sample2_Words, "sample2");
    text(Response1);
    text(Response2);
    words(Target1_Words, "target1");
    words(Target2_Words, "target2");
    // Consistent first; word or picture samples and targets; a maximum run of trial types of 3
    // (code 4); criteria 80 %, 2000 ms, 3 pairs; moving positions with a maximum run of 4 (code
    // 5).
    const int words_not_pictures = o.Pictures ? 0 : 1;
    for (const int n : {1, 0, words_not_pictures, 1 - words_not_pictures, words_not_pictures,
                        1 - words_not_pictures, 1, 0, 80, 2000, 3, 4, 0, 5})
        number(n);
    number(o.Test_Blocks);
    // No training, no incompatible task or its sequence; latency feedback on every block.
    for (const int n : {0, 0, 0, 1}) number(n);
    text("Press d when the word and the animal go together, k when they do not");
    text("Now the other way round: press k when they go together, d when they do not");
    text("Too Slow!");
    text(std::to_string(o.Too_Slow_Ms));
    // Practice blocks; no raw latency summary.
    record += "0,0\r\n";
    return record;
}

}  // namespace kolt::timing_bench
