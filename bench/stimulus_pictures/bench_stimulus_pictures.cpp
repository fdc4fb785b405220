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

}  // namespace

int main(int argc, char** argv) {
    if (const auto check = Run_As_Check(argc, argv)) return *check;
    QApplication application(argc, argv);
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
