// Instruction files that Qt's HTML reader takes seconds or gigabytes over, in many spellings of
// the same nesting: each is refused, by the layout check whatever the scan reads, and by the
// scan already. Files a researcher writes or exports come through.
#include "ui/checks/qt_layout_check.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "screens/instruction_text_bounds.h"
#include "ui/checks/check_process.h"
#include "ui/pictures/document_pictures.h"

namespace kolt {
namespace {

std::string Repeat(const std::string& part, std::size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
}

// Filled up to 1 MB.
std::string Megabyte_Of(const std::string& part) {
    return Repeat(part, 1024 * 1024 / part.size());
}

std::string Read(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

struct Form {
    const char* what;
    std::string text;
    bool rich = true;
};

std::vector<Form> Costly_Forms() {
    const std::string tables = Repeat("<table><tr><td>", 22);
    std::string rules;
    for (int i = 0; i < 4'500; ++i)
        rules +=
            "div.c" + std::to_string(i) + " div { color: #" + std::to_string(100'000 + i) + " }\n";
    const std::string divs = Repeat("<div>", 97) + "x" + Repeat("</div>", 97);
    return {
        {"references without ';'", Repeat("&#65<table>&#65<tr>&#65<td>", 22)},
        {"hexadecimal references without ';'", Repeat("&#x41<table>&#x41<tr>&#x41<td>", 22)},
        {"references with ';'", Repeat("&#65;<table>&#x41;<tr>&#65;<td>", 22)},
        {"named references", Repeat("&amp<table>&amp;<tr>&nbsp<td>", 22)},
        {"comments", Repeat("<!-- <table> --><table><!--x--><tr><td>", 22)},
        {"upper-case tags", Repeat("<TABLE><Tr><tD>", 22)},
        {"bare rows and cells", Repeat("<tr><td><table>", 22)},
        {"bare cells", Repeat("<td><table><tr>", 22)},
        {"heading cells", Repeat("<table><tr><th>", 22)},
        {"a quote in a value that opens none", "<p title=don't>" + tables},
        {"a quote in an attribute's name", "<p x\"y>" + tables},
        {"a quote in an end tag", "</p x='>" + tables},
        {"quoted tag names", Repeat("<\"table\"><'tr'><td>", 22)},
        {"references in tag names", Repeat("<t&#97;ble><t&#x72;><td>", 22)},
        {"blanks in tags", Repeat("< table\t><tr\n><td >", 22)},
        {"elements of no name", Repeat("<@x>", 200'000)},
        {"processing instructions", Repeat("<?x>", 20'000)},
        {"columns spanned", Repeat("<table><tr><td colspan=99999>x</td></tr></table>", 100)},
        {"style rules over nested elements", "<style>" + rules + "</style>" + Repeat(divs, 20)},
        {"1 MB of nested elements", Megabyte_Of("<b>")},
        {"1 MB of nested tables", Megabyte_Of("<table><tr><td>")},
        {"1 MB of cells", "<table><tr>" + Megabyte_Of("<td>")},
        {"1 MB of empty lines", std::string(1024 * 1024, '\n'), false},
        {"1 MB of paragraphs", Megabyte_Of("<p>")},
    };
}

// The check alone refuses each of them, whatever the scan reads, as too slow or too large: a
// check that crashed (Qt uses some allocations unchecked, and crashed on them at the memory
// limit) would say nothing of the file. The scan refuses them too, at once and saying why.
TEST(Layout_Check, EveryCostlyFormIsRefused) {
    Qt_Layout_Check check;
    for (const Form& form : Costly_Forms()) {
        const Layout_Check_Result result = check.Try(form.text, form.rich);
        EXPECT_TRUE(result.Outcome == Layout_Check_Outcome::Too_Slow ||
                    result.Outcome == Layout_Check_Outcome::Too_Much_Memory)
            << form.what << ": " << static_cast<int>(result.Outcome) << " " << result.Reason;
        EXPECT_TRUE(Instruction_Text_Refusal(std::string_view(form.text), form.rich)) << form.what;
    }
}

// (How long a file takes is measured, not tested: here the time limit is set far off, and
// the memory limit holds.)
TEST(Layout_Check, FilesAResearcherWritesComeThrough) {
    Qt_Layout_Check check(Layout_Check_Ms * 20);
    const Form forms[] = {
        {"the example HTML file", Read(KOLT_ASSETS_DIR "/settings/sample_instructions.html")},
        {"the example text file", Read(KOLT_ASSETS_DIR "/settings/sample_instructions.txt"), false},
        {"a word processor's export", Read(KOLT_UI_TEST_DATA_DIR "/word_processor_export.html")},
    };
    for (const Form& form : forms) {
        ASSERT_FALSE(form.text.empty()) << form.what;
        EXPECT_EQ(Instruction_Text_Refusal(form.text, form.rich, check), std::nullopt) << form.what;
    }
}

// Out of memory, parts of Qt's text layout crashed on an allocation they did not check (the
// growth of the text's fragments): a check that reaches its memory limit says so, whichever
// allocation failed. (32 MB: reached in the fragments, as the full limit is under some loads.)
TEST(Layout_Check, ACheckOutOfMemoryNeverCrashes) {
    if (Under_Address_Sanitizer) GTEST_SKIP() << "no memory limit under the address sanitizer";
    for (const bool rich : {false, true}) {
        const std::string text = rich ? Megabyte_Of("<p>") : std::string(1024 * 1024, '\n');
        const Check_Run run = Run_Check(
            Layout_Check_Flag,
            {QString::number(32 << 20), "60000", rich ? "1" : "0", "657", "729",
             QGuiApplication::font().toString(), "1", "60000", QString::number(Picture_Check_Ms)},
            QByteArray::fromStdString(text), 60'000, 1 << 20);
        EXPECT_TRUE(run.Out_Of_Memory) << rich;
    }
}

// A text's check run by a shell script in place of the program.
Layout_Check_Result Try_As_Script(const QTemporaryDir& dir, const std::string& says,
                                  const std::string& text = "<p>a</p>") {
    const QString path = dir.filePath("check.sh");
    QFile::remove(path);
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) return {Layout_Check_Outcome::Failed, "no script"};
    script.write(QByteArray::fromStdString("#!/bin/sh\n" + says + "\n"));
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Set_Check_Program(path);
    Layout_Check_Result result = Qt_Layout_Check().Try(text, true);
    Set_Check_Program({});
    return result;
}

// A checking process that crashes, is killed or says what no check says gives no answer: a
// text checked so is never shown. Ended on a picture, it names that picture, unless the time
// of all the pictures ran out there: then it names none.
TEST(Layout_Check, ACheckThatCrashedIsNeverAnAcceptance) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string on_picture =
        "echo ready; echo try " + QByteArray("a.jpg").toHex().toStdString() + "; ";
    using O = Layout_Check_Outcome;
    const struct {
        const char* what;
        std::string script;
        Layout_Check_Outcome outcome;
        std::string reason;  // how it begins
    } cases[] = {
        {"a crash in the text's layout", "echo ready; kill -SEGV $$", O::Failed,
         "its checking process ended without an answer"},
        {"killed", "echo ready; kill -KILL $$", O::Failed, "its checking process ended without"},
        {"a picture's pixels cut short", "echo ready; echo image 10 10; echo done", O::Failed,
         Said_No_Picture},
        // Every picture came through: the process, not the picture, stopped on the way back.
        {"killed while it hands a picture back",
         on_picture + "echo image 10 10; printf 'pixels 10 10 4 40\\n'; head -c 200 /dev/zero; " +
             "kill -KILL $$",
         O::Failed, "its checking process stopped while handing back the text's pictures"},
        {"a crash on a picture", on_picture + "kill -SEGV $$", O::Picture_Refused,
         "could not be decoded: its checking process stopped on it"},
        {"out of memory on a picture", on_picture + "exit 3", O::Picture_Refused,
         "needs more memory to decode than KOLT allows. Please use a smaller picture"},
        {"out of time on a picture", on_picture + "echo slow", O::Picture_Refused,
         "takes too long to decode. Please use a smaller picture"},
        {"the pictures' time out on a picture", on_picture + "echo together 6",
         O::Pictures_Too_Slow, ""},
    };
    for (const auto& c : cases) {
        const Layout_Check_Result result = Try_As_Script(dir, c.script);
        EXPECT_EQ(result.Outcome, c.outcome) << c.what;
        EXPECT_TRUE(result.Reason.starts_with(c.reason)) << c.what << ": " << result.Reason;
        EXPECT_EQ(result.Picture, c.outcome == O::Picture_Refused ? "a.jpg" : "") << c.what;
        EXPECT_EQ(result.Pictures_Named, c.outcome == O::Pictures_Too_Slow ? 6 : 0) << c.what;
    }
}

// A checking process's answer is a few short lines, and pixels within a budget: one that writes
// a line without end, lines without end, or anything before it is ready, is stopped once past
// what an answer takes, and one that writes what is no answer is stopped there, as is one that
// hands back a picture larger than its own line declared, or pictures beyond the budget
// together; the text is not shown. (Without the bounds the program would hold all of it, and
// these would never end.)
TEST(Layout_Check, WhatACheckSaysIsBounded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* what;
        std::string script;
        std::string reason;
    } cases[] = {
        {"a line without end", "echo ready; cat /dev/zero", Said_Too_Long_A_Line},
        {"lines without end", "echo ready; yes try 00", Said_Too_Much},
        {"no pixels where they belong, without end", "echo ready; echo image 10 10; cat /dev/zero",
         Said_No_Picture},
        {"an answer no check gives", "echo ready; echo fine", Said_No_Answer},
        {"output before it is ready", "cat /dev/zero",
         "its checking process did not start as KOLT's checks do"},
        {"pixels beyond the size its line declared",
         "echo ready; echo image 10 10; printf 'pixels 11 10 4 44\\n'; head -c 440 /dev/zero; "
         "echo done",
         Said_No_Picture},
        {"pictures beyond the budget together",
         "echo ready; echo image 5000 5000; printf 'pixels 5000 5000 4 20000\\n'; "
         "head -c 100000000 /dev/zero; echo image 3000 3000; "
         "printf 'pixels 3000 3000 4 12000\\n'; head -c 36000000 /dev/zero; echo done",
         Said_No_Picture},
    };
    for (const auto& c : cases) {
        const Layout_Check_Result result = Try_As_Script(dir, c.script);
        EXPECT_EQ(result.Outcome, Layout_Check_Outcome::Failed) << c.what;
        EXPECT_EQ(result.Reason, c.reason) << c.what;
        EXPECT_EQ(result.Pictures, nullptr) << c.what;
    }
}

// What a check says is counted once, as it is taken, whatever the pieces it comes in: a photo at
// its own size under a short text, handed back in writes of 4 KB (and read in hundreds of pieces
// at least, as the pipe hands them over), is read whole. (Counted anew with each piece, the line
// that declared the picture once made a short text's answer too long.)
TEST(Layout_Check, APictureInManyPiecesIsReadWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string text =
        "<p>Look at the photo below.</p><p>Then press the space bar to begin.</p>"
        "<img src=\"photo.jpg\">";
    ASSERT_LE(text.size(), 100u);
    const Layout_Check_Result result =
        Try_As_Script(dir,
                      "echo ready; echo image 3600 3600; printf 'pixels 3600 3600 4 14400\\n'; "
                      "head -c 51840000 /dev/zero | dd bs=4096 iflag=fullblock 2>/dev/null; "
                      "echo name " +
                          QByteArray("photo.jpg").toHex().toStdString() + "; echo done",
                      text);
    ASSERT_EQ(result.Outcome, Layout_Check_Outcome::Fits) << result.Reason;
    const auto pictures = std::dynamic_pointer_cast<const Shown_Pictures>(result.Pictures);
    ASSERT_NE(pictures, nullptr);
    const Shown_Picture* photo = pictures->Find("photo.jpg");
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->Natural, QSize(3600, 3600));
    EXPECT_EQ(photo->Pixels.size(), QSize(3600, 3600));
}

// A check whose last answer came is done: its answer is taken at once and the process ended,
// whether or not it exits (here each would write a file after its answer, were it not ended).
TEST(Layout_Check, ACheckIsDoneOnceItAnswered) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString later = dir.filePath("later");
    const std::string on_picture =
        "echo ready; echo try " + QByteArray("a.jpg").toHex().toStdString() + "; ";
    using O = Layout_Check_Outcome;
    const struct {
        const char* what;
        std::string answer;
        Layout_Check_Outcome outcome;
    } cases[] = {
        {"done", "echo ready; echo done", O::Fits},
        {"a picture refused", on_picture + "echo refused 1 0 0", O::Picture_Refused},
        // Its kind is one KOLT knows (Picture_Kind_Bounds), or the answer is none.
        {"a picture refused for a kind unknown", on_picture + "echo refused 4 0 99", O::Failed},
        {"a picture too slow", on_picture + "echo slow", O::Picture_Refused},
        {"the pictures together too slow", on_picture + "echo together 2", O::Pictures_Too_Slow},
        {"the text too slow", "echo ready; echo slow", O::Too_Slow},
    };
    for (const auto& c : cases) {
        QFile::remove(later);
        const Layout_Check_Result result =
            Try_As_Script(dir, c.answer + "; sleep 2 </dev/null >/dev/null 2>&1; touch '" +
                                   later.toStdString() + "'");
        EXPECT_EQ(result.Outcome, c.outcome) << c.what << ": " << result.Reason;
        EXPECT_FALSE(QFile::exists(later)) << c.what;
    }
}

// A check's words played without a process (the fuzz target of the checks' readers plays them
// so) are read as the same words said by a process that then ends the same way: each in pieces
// of a few bytes, for an answer, a crash, a kill on the way back, out of memory and out of time.
// (A played check that ended otherwise than its process would make the fuzz target read what
// the program never reads.)
TEST(Layout_Check, WordsPlayedAreReadAsAProcessSaysThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string try_a = "ready\ntry " + QByteArray("a.jpg").toHex().toStdString() + "\n";
    const std::string picture = "image 2 1\npixels 2 1 4 8\n" + std::string(8, '\xff') + "name " +
                                QByteArray("a.jpg").toHex().toStdString() + "\n";
    const struct {
        const char* what;
        std::string words;
        bool crashed;
        int code;  // its exit code, or the signal that killed it
        Layout_Check_Outcome outcome;
    } cases[] = {
        {"an answer with a picture", try_a + picture + "done\n", false, 0,
         Layout_Check_Outcome::Fits},
        {"a crash on a picture", try_a, true, SIGSEGV, Layout_Check_Outcome::Picture_Refused},
        {"out of memory on a picture", try_a, false, Out_Of_Memory_Exit,
         Layout_Check_Outcome::Picture_Refused},
        {"out of time on a picture", try_a, true, SIGXCPU, Layout_Check_Outcome::Picture_Refused},
        {"killed on the way back", try_a + picture.substr(0, 30), true, SIGKILL,
         Layout_Check_Outcome::Failed},
        {"no answer", "ready\nfine\n", false, 0, Layout_Check_Outcome::Failed},
    };
    for (const auto& c : cases) {
        QFile words(dir.filePath("words"));
        ASSERT_TRUE(words.open(QIODevice::WriteOnly));
        words.write(QByteArray::fromStdString(c.words));
        words.close();
        const Layout_Check_Result said =
            Try_As_Script(dir, "cat '" + words.fileName().toStdString() + "'; " +
                                   (c.crashed ? "kill -" + std::to_string(c.code) + " $$"
                                              : "exit " + std::to_string(c.code)));
        Played_Check played{{}, c.crashed, c.code};
        for (std::size_t at = 0; at < c.words.size(); at += 3)
            played.Pieces.push_back(QByteArray::fromStdString(c.words.substr(at, 3)));
        Play_Checks(played);
        const Layout_Check_Result result = Qt_Layout_Check().Try("<p>a</p>", true);
        Play_Checks(std::nullopt);
        EXPECT_EQ(said.Outcome, c.outcome) << c.what << ": " << said.Reason;
        EXPECT_EQ(result.Outcome, said.Outcome) << c.what;
        EXPECT_EQ(result.Reason, said.Reason) << c.what;
        EXPECT_EQ(result.Picture, said.Picture) << c.what;
        EXPECT_EQ(result.Pictures != nullptr, said.Pictures != nullptr) << c.what;
    }
}

}  // namespace
}  // namespace kolt
