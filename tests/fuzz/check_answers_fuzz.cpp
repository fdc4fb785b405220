// What a check process says, of any bytes, read as the program reads it: through Try of the
// layout check of an instruction text and of START's picture check, with the check's words
// played in place of a process (Play_Checks), piece by piece from the event loop as its pipe
// would give them, then its end (a played check reads as the same words said by a process:
// Layout_Check.WordsPlayedAreReadAsAProcessSaysThem). The program's reading stays within its
// memory under the sanitizers, and keeps its own rules: a check that failed says why, only a text
// that fits hands pictures on, the results follow the paths and end at the first refused, and a
// picture is held exactly when it was shown.
//
// The first two bytes say how the words come; the rest is what the check says:
//   byte 0, bit 0: the layout check (0) or the picture check (1);
//           bits 1-3: its end: exit 0, 3 (out of memory), 1 or 2, or killed by SIGKILL, SIGXCPU
//           or SIGSEGV;
//           bits 4-7: its pieces: 0 all at once, n pieces of 2^(n-1) bytes;
//   byte 1: layout: the text's length, in 16s (what bounds its answer's lines and words);
//           picture: the pictures asked for (1 or 2, its lowest bit: one check each on any
//           computer of two processors, every check playing the same words) and the window the
//           boxes are on (none, 1024x768, 1920x1080 or 3840x2160: its bits 2 and 3).
#include <QApplication>
#include <QByteArray>
#include <QWidget>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/checks/check_process.h"
#include "ui/checks/qt_layout_check.h"
#include "ui/checks/qt_picture_check.h"
#include "ui/pictures/document_pictures.h"
#include "ui/pictures/stimulus_pictures.h"

namespace {

struct End {
    bool Crashed;
    int Code;
};
constexpr End Ends[] = {{false, 0},      {false, kolt::Out_Of_Memory_Exit},
                        {false, 1},      {false, 2},
                        {true, SIGKILL}, {true, SIGXCPU},
                        {true, SIGSEGV}, {false, 0}};

void Layout_Check(const std::string& text) {
    kolt::Qt_Layout_Check check;
    const kolt::Layout_Check_Result result = check.Try(text, true);
    using O = kolt::Layout_Check_Outcome;
    // A check that failed says why; only a text that fits has pictures to show.
    if (result.Outcome == O::Failed && result.Reason.empty()) std::abort();
    if (result.Outcome != O::Fits && result.Pictures) std::abort();
    if (result.Outcome == O::Picture_Refused && result.Reason.empty()) std::abort();
}

void Picture_Check(int pictures, int window) {
    static const QSize windows[] = {{}, {1024, 768}, {1920, 1080}, {3840, 2160}};
    // The program's one window, at the size the input picks.
    static QWidget view;
    kolt::Stimulus_Pictures held;
    kolt::Qt_Picture_Check check(held);
    if (window > 0) {
        view.resize(windows[window]);
        check.Set_View(&view);
    }
    std::vector<std::string> paths;
    for (int i = 0; i < pictures; ++i) paths.push_back("picture" + std::to_string(i) + ".png");
    const std::vector<kolt::Picture_Result> results = check.Try(paths);
    // The results follow the paths and end with the first one refused; a picture not checked
    // says why.
    if (results.size() > paths.size()) std::abort();
    for (std::size_t i = 0; i < results.size(); ++i) {
        const bool shown = results[i].Outcome == kolt::Picture_Outcome::Shown;
        if (!shown && i + 1 != results.size()) std::abort();
        if (results[i].Outcome == kolt::Picture_Outcome::Not_Checked && results[i].Reason.empty())
            std::abort();
        if (shown != held.Holds(QString::fromStdString(paths[i]))) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const unsigned how = data[0];
    const unsigned more = data[1];
    const QByteArray said(reinterpret_cast<const char*>(data + 2),
                          static_cast<qsizetype>(size - 2));
    const End end = Ends[(how >> 1) & 7];
    kolt::Played_Check played{{}, end.Crashed, end.Code};
    const unsigned pieces = how >> 4;
    const qsizetype piece = pieces == 0 ? said.size() : qsizetype{1} << (pieces - 1);
    for (qsizetype at = 0; at < said.size(); at += piece)
        played.Pieces.push_back(said.mid(at, piece));
    kolt::Play_Checks(std::move(played));
    if (how & 1)
        Picture_Check(1 + static_cast<int>(more & 1), static_cast<int>((more >> 2) & 3));
    else
        Layout_Check(std::string(16 * (more + 1), 'x'));
    kolt::Play_Checks(std::nullopt);
    // What Qt left to delete once its loop came round again (the timers of the checks' clocks)
    // is deleted now, as the program's loop would.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
