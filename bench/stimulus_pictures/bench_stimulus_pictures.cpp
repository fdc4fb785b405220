// START with picture stimuli, in the program's own window: how long START takes to check the
// pictures, the longest the window's event loop went unanswered meanwhile, the decodings the
// program itself made (none is right), what the program holds after START, and the most the
// program and its checks held together meanwhile.
//
//   bench_stimulus_pictures [--targets] PICTURE...
//
// The pictures fill the sample boxes, six or twelve a list (with --targets the target boxes
// too); the other boxes get words. Run it on an X display of the size of the lab's screens, e.g.
// `Xvfb :N -screen 0 1920x1080x24` and DISPLAY=:N QT_QPA_PLATFORM=xcb. An alert START shows is
// printed and answered. Then the checks alone, as START runs them, on the same window.
//
//   bench_stimulus_pictures --kinds [--paeth] [NAME WIDTHxHEIGHT]...
//
// Each way KOLT decodes a picture (Picture_Kind_Bounds: a PNG of 8-bit RGB, of RGBA, ...), checked
// as START checks it on a window of 1920 x 1080: by default, for each kind a busy picture of its
// bound's size, the largest it shows, and one a row larger, the first it refuses; else the
// pictures named (names below) at the sizes given. A PNG's rows are filtered by the difference
// from the left pixel; --paeth filters each by Paeth's predictor, the slowest to undo, as
// libpng's writer does for every row of this picture, and as the kinds' bounds are set by. Each
// line gives the file's size, and the outcome and processor time of each of three checks of it
// (getrusage of the ended check, its start-up of some 40 ms included), and the least of those
// times. Run it on one core (taskset -c 12) with QT_QPA_PLATFORM=offscreen, as the bounds are
// measured, and one bench at a time: several at once on other cores slowed each other's checks
// by up to a half here. A picture of hundreds of megapixels takes a minute to write.
#include <sys/resource.h>
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kind_pictures.h"
#include "setup/setup_screen.h"
#include "ui/checks/qt_layout_check.h"
#include "ui/checks/qt_picture_check.h"
#include "ui/pictures/pictures.h"
#include "ui/program.h"

namespace {

using namespace kolt;

// A line of /proc/self/status in MB ("VmRSS", "VmHWM").
long Status_Mb(const char* key) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(static_cast<qsizetype>(std::string(key).size()) + 1)
                       .trimmed()
                       .split(' ')
                       .value(0)
                       .toLong() /
                   1024;
    return -1;
}

// A process's resident memory in kB, from its status file; 0 when it has ended.
long Resident_Kb(const std::filesystem::path& process) {
    std::ifstream status(process / "status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return 0;
}

// The resident memory of this process and its children (START's checks) together, sampled
// every 20 ms on a thread of its own, so that the window's event loop is not held up by it: its
// largest sum, the checks then, and the largest check. A check keeps what it took until it ends.
class Memory_Peak {
  public:
    Memory_Peak() : thread_([this] { Sample_Until_Stopped(); }) {}
    ~Memory_Peak() { Stop(); }
    Memory_Peak(const Memory_Peak&) = delete;
    Memory_Peak& operator=(const Memory_Peak&) = delete;
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    long Total_Mb() const { return total_kb_ / 1024; }
    int Checks() const { return checks_; }
    long Largest_Check_Mb() const { return largest_check_kb_ / 1024; }

  private:
    void Sample_Until_Stopped() {
        const std::string parent = std::to_string(getpid());
        while (!stop_) {
            long total = Resident_Kb("/proc/self");
            int checks = 0;
            for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
                std::ifstream stat_file(entry.path() / "stat");  // "pid (name) state parent ..."
                std::string stat;
                if (!std::getline(stat_file, stat) || stat.rfind(')') == std::string::npos)
                    continue;
                std::istringstream rest(stat.substr(stat.rfind(')') + 1));
                std::string state, its_parent;
                rest >> state >> its_parent;
                if (its_parent != parent) continue;
                const long check = Resident_Kb(entry.path());
                total += check;
                checks += check > 0;
                largest_check_kb_ = std::max(largest_check_kb_, check);
            }
            if (total > total_kb_) total_kb_ = total, checks_ = checks;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::atomic<bool> stop_ = false;
    long total_kb_ = 0;
    int checks_ = 0;
    long largest_check_kb_ = 0;
    std::thread thread_;
};

// The bench's pictures by name, each of a kind KOLT decodes its own way.
struct Named_Kind {
    const char* Name;
    bench::Kind_Picture Kind;
};
using Format = bench::Kind_Picture::Format;
const Named_Kind Named_Kinds[] = {
    {"rgb8", {Format::Png, 2, 8}},
    {"rgba8", {Format::Png, 6, 8}},
    {"rgb8-clear", {Format::Png, 2, 8, true}},
    {"grey-alpha8", {Format::Png, 4, 8}},
    {"grey8-clear", {Format::Png, 0, 8, true}},
    {"palette8-clear", {Format::Png, 3, 8, true}},
    {"palette1-clear", {Format::Png, 3, 1, true}},
    {"rgba16", {Format::Png, 6, 16}},
    {"rgb16-clear", {Format::Png, 2, 16, true}},
    {"grey-alpha16", {Format::Png, 4, 16}},
    {"grey1", {Format::Png, 0, 1}},
    {"palette8", {Format::Png, 3, 8}},
    {"grey8", {Format::Png, 0, 8}},
    {"jpeg", {Format::Jpeg}},
    {"photo-jpeg", {Format::Photo_Jpeg}},
    {"pbm", {Format::Pbm}},
    {"bmp1", {Format::Bmp}},
    {"xbm", {Format::Xbm}},
    {"gif", {Format::Gif}},
};

const char* Outcome_Name(Picture_Outcome outcome) {
    switch (outcome) {
        case Picture_Outcome::Shown:
            return "shown";
        case Picture_Outcome::Too_Large:
            return "too large";
        case Picture_Outcome::Too_Many_Pixels:
            return "too many pixels";
        case Picture_Outcome::Too_Slow:
            return "too slow";
        case Picture_Outcome::File_Too_Large:
            return "file too large";
        case Picture_Outcome::Not_Decoded:
            return "not decoded";
        default:
            return "refused";
    }
}

// The bench's picture of each kind: the slowest of those measured where several share a bound.
const char* Picture_Of(Picture_Kind kind) {
    switch (kind) {
        case Picture_Kind::Png_Rgb_Rows:
            return "rgb8";
        case Picture_Kind::Png_8_Bit_Rows:
            return "rgb8-clear";
        case Picture_Kind::Png_Palette_Rows:
            return "grey8-clear";
        case Picture_Kind::Png_16_Bit_Rows:
            return "rgb16-clear";
        case Picture_Kind::Png_Whole:
            return "grey1";
        case Picture_Kind::Jpeg:
            return "jpeg";
        case Picture_Kind::Bmp:
            return "bmp1";
        case Picture_Kind::Xbm:
            return "xbm";
        case Picture_Kind::Other:
            return "pbm";
        case Picture_Kind::Gif:  // no GIF has more pixels than its bound
            return nullptr;
    }
    return nullptr;
}

// The processor time of this process's children that have ended, in ms.
long Children_Processor_Ms() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
}

// Each kind and size checked as START checks it, on a window of 1920 x 1080 (--kinds).
int Check_Kinds(const std::vector<std::pair<std::string, QSize>>& pictures, bool paeth) {
    QTemporaryDir folder;
    QWidget view;
    view.resize(1920, 1080);
    for (const auto& [name, size] : pictures) {
        const auto named = std::find_if(std::begin(Named_Kinds), std::end(Named_Kinds),
                                        [&](const Named_Kind& k) { return name == k.Name; });
        if (named == std::end(Named_Kinds)) {
            std::printf("%s: no such kind\n", name.c_str());
            return 2;
        }
        const std::string path = folder.filePath("picture").toStdString();
        bench::Kind_Picture kind = named->Kind;
        kind.Paeth = paeth;
        const std::string failed =
            bench::Write_Kind_Picture(path, kind, size.width(), size.height());
        if (!failed.empty()) {
            std::printf("%s\n", failed.c_str());
            return 1;
        }
        // Checked three times: another program on the same cores slows a check, never speeds
        // it, so the least time is the picture's own.
        std::string outcomes;
        long least_ms = -1;
        for (int attempt = 0; attempt < 3; ++attempt) {
            Stimulus_Pictures held;
            Qt_Picture_Check check(held);
            check.Set_View(&view);
            const long before = Children_Processor_Ms();
            const std::vector<Picture_Result> results = check.Try({path});
            // The check ends once it has answered: its time is counted when it has.
            QTest::qWait(300);
            const long ms = Children_Processor_Ms() - before;
            if (least_ms < 0 || ms < least_ms) least_ms = ms;
            outcomes += std::string(attempt > 0 ? ", " : "") +
                        (results.empty() ? "none" : Outcome_Name(results[0].Outcome)) + " " +
                        std::to_string(ms);
        }
        std::printf(
            "%-15s %6d x %-6d %4.0f Mpx %3llu MB file: %s ms processor (least %ld)\n", name.c_str(),
            size.width(), size.height(), static_cast<double>(size.width()) * size.height() / 1e6,
            static_cast<unsigned long long>(QFileInfo(QString::fromStdString(path)).size() >> 20),
            outcomes.c_str(), least_ms);
        std::fflush(stdout);
        QFile::remove(QString::fromStdString(path));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto check = Run_As_Check(argc, argv)) return *check;
    QApplication application(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--kinds") {
        const bool paeth = argc > 2 && std::string(argv[2]) == "--paeth";
        std::vector<std::pair<std::string, QSize>> pictures;
        for (int i = paeth ? 3 : 2; i + 1 < argc; i += 2) {
            const QStringList sides = QString(argv[i + 1]).split('x');
            pictures.emplace_back(argv[i], QSize(sides.value(0).toInt(), sides.value(1).toInt()));
        }
        if (pictures.empty())
            for (const Picture_Kind_Bound& bound : Picture_Kind_Bounds)
                if (const char* name = Picture_Of(bound.Kind)) {
                    const auto side = static_cast<int>(bound.Side);
                    // The bench's XBM, of twelve values a line, holds no more within the
                    // 80 MB a picture file may be: the largest shown is one that does.
                    const int largest = bound.Kind == Picture_Kind::Xbm ? 10500 : side;
                    pictures.emplace_back(name, QSize(largest, largest));
                    pictures.emplace_back(name, QSize(side, side + 1));
                }
        return Check_Kinds(pictures, paeth);
    }
    bool targets = false;
    std::vector<QString> pictures;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--targets")
            targets = true;
        else
            pictures.push_back(QFileInfo(argv[i]).absoluteFilePath());
    }
    const int lists = targets ? 4 : 2;
    const int n = std::clamp(static_cast<int>(pictures.size()) / lists, 1, 12);
    QTemporaryDir folder;
    Program program(folder.path().toStdString(), Program_Config{},
                    std::make_unique<Null_Marker_Port>());
    program.Start(Screen_Id::Setup);
    Screen_View& view = *program.View();
    view.showFullScreen();
    if (!QTest::qWaitForWindowExposed(&view)) return 1;
    const auto type = [&](const std::string& name, const QString& text) {
        auto* edit = view.findChild<QLineEdit*>(QString::fromStdString(name));
        edit->clear();
        QTest::keyClicks(edit, text);
    };
    std::size_t next = 0;
    const auto fill = [&](std::string (*box)(int), bool with_pictures, const char* word) {
        for (int r = 1; r <= n; ++r)
            type(box(r), with_pictures && next < pictures.size()
                             ? pictures[next++]
                             : QString("%1%2").arg(word).arg(r));
    };
    fill(Setup_Screen::Sample1_Box, true, "pleasant");
    fill(Setup_Screen::Sample2_Box, true, "unpleasant");
    fill(Setup_Screen::Target1_Box, targets, "good");
    fill(Setup_Screen::Target2_Box, targets, "bad");
    type("Subject_Name_Box", "P01");
    type("Response1_text_box", "similar");
    type("Response2_text_box", "opposite");
    type("Min_Percent_Correct_Box", "80");
    type("Max_Median_Latency_Box", "2000");
    type("Max_Exposures_Box", "3");
    for (const char* option : {"Option15", targets ? "Option4" : "Option3", "Option1", "Option11",
                               "Option12", "Option5", "Option7"})
        QTest::mouseClick(view.findChild<QRadioButton*>(option), Qt::LeftButton);

    // The event loop's longest stretch without answering: a timer that should come every 10 ms.
    QElapsedTimer since_tick;
    qint64 longest_ms = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest_ms = std::max(longest_ms, since_tick.restart());
        // An alert is said and answered, so the bench goes on.
        if (auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::printf("alert: %s\n", qPrintable(alert->text()));
            alert->done(QMessageBox::Ok);
        }
    });
    const long before_mb = Status_Mb("VmRSS:");
    Memory_Peak memory;
    const int decodings = Decodings();
    QElapsedTimer start;
    start.start();
    since_tick.start();
    tick.start(10);
    QTest::mouseClick(view.findChild<QPushButton*>("Start_Experiment"), Qt::LeftButton);
    const qint64 start_ms = start.elapsed();
    longest_ms = std::max(longest_ms, since_tick.elapsed());
    tick.stop();
    QTest::qWait(200);
    std::printf("%zu pictures, %d a list, window %dx%d\n", pictures.size(), n, view.width(),
                view.height());
    std::printf("START: %lld ms; longest stretch without the event loop: %lld ms\n",
                static_cast<long long>(start_ms), static_cast<long long>(longest_ms));
    std::printf("started: %s; decodings in the program: %d\n",
                program.View()->objectName() == "Form3" ? "no (an alert?)" : "yes",
                Decodings() - decodings);
    memory.Stop();
    std::printf("program: %ld MB before START, %ld MB after, %ld MB at its peak\n", before_mb,
                Status_Mb("VmRSS:"), Status_Mb("VmHWM:"));
    std::printf(
        "program and checks together: %ld MB at their peak (%d checks then), the largest "
        "check %ld MB\n",
        memory.Total_Mb(), memory.Checks(), memory.Largest_Check_Mb());
    // The checks alone, as START runs them, on the same window.
    Stimulus_Pictures held;
    Qt_Picture_Check checks(held);
    checks.Set_View(program.View());
    std::vector<std::string> paths;
    for (const QString& picture : pictures) paths.push_back(picture.toStdString());
    QElapsedTimer alone;
    alone.start();
    const auto results = checks.Try(paths);
    const auto shown = std::count_if(results.begin(), results.end(), [](const Picture_Result& r) {
        return r.Outcome == Picture_Outcome::Shown;
    });
    std::printf("the checks alone: %lld ms, %d at once, %lld of %zu shown, %d decodings\n",
                static_cast<long long>(alone.elapsed()), Picture_Checks_At_Once(paths.size()),
                static_cast<long long>(shown), paths.size(), checks.Decodings());
    for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i].Outcome != Picture_Outcome::Shown)
            std::printf("  %s: outcome %d %s\n", paths[i].c_str(),
                        static_cast<int>(results[i].Outcome), results[i].Reason.c_str());
    return 0;
}
