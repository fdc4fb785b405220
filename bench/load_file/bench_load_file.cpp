// The time from "Load File" on the instruction screen to the text in its box or the alert that
// refuses the file, in the program's own window and with its own layout check, for the example
// files, files with photos, files near the scan's bounds and files the scan or the check refuses.
// Beside it, the check alone: what the box's own layout costs beyond what the check measured.
//
//   bench_load_file [--load] [--repeat N] [--only WORDS]
//   bench_load_file --memory [--repeat N]
//
// Run it on an X display (make bench-load-file runs it on an Xvfb of its own). --load runs a
// busy loop on every core meanwhile; --only runs only the files whose description holds WORDS.
// Each line gives the median and the largest of N loads, and the median processor time of the
// check alone (its process's, every thread's). --memory loads a 12 MP photo at its own size and
// the example HTML file in turn, N loads (8 by default), and gives the program's resident memory
// after each: a text the box no longer shows should leave nothing behind.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "screens/instruction_screen.h"
#include "ui/checks/qt_layout_check.h"
#include "ui/program.h"

namespace {

using namespace kolt;
using namespace kolt::Instruction_Controls;

std::string Repeat(const std::string& part, std::size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
}

std::string Read(const char* path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

struct Case {
    const char* what;
    const char* name;
    std::string text;
};

// A photo as a camera's export holds it: a progressive JPEG of smooth colour with sensor noise,
// about 0.4 bytes a pixel.
bool Write_Photo(const std::filesystem::path& path, int width, int height) {
    QImage photo(width, height, QImage::Format_RGB32);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525 + 1013904223;
            const int n = static_cast<int>(noise >> 27) - 16;
            line[x] = qRgb(std::clamp(40 + 180 * x / width + n, 0, 255),
                           std::clamp(90 + 100 * y / height + n, 0, 255),
                           std::clamp(160 - 60 * x / width + n, 0, 255));
        }
    }
    QImageWriter writer(QString::fromStdString(path.string()));
    writer.setQuality(90);
    writer.setProgressiveScanWrite(true);
    return writer.write(photo);
}

std::string Photos(const std::filesystem::path& folder, const char* name, int count,
                   const char* size) {
    std::string html = "<p>Look at the photos.</p>";
    for (int i = 0; i < count; ++i)
        html += "<p><img src=\"" +
                (folder / (std::string(name) + std::to_string(i) + ".jpg")).string() + "\"" + size +
                "></p>";
    return html;
}

std::vector<Case> Cases(const std::filesystem::path& folder) {
    const std::string words = "Press d for words on the left and k for words on the right. ";
    return {
        {"HTML: a 12 MP photo at width 600", "photo_12.html",
         Photos(folder, "photo_12_", 1, " width=600")},
        {"HTML: a 24 MP photo at width 600", "photo_24.html",
         Photos(folder, "photo_24_", 1, " width=600")},
        {"HTML: six 12 MP photos at width 600", "photos_12.html",
         Photos(folder, "photo_12_", 6, " width=600")},
        {"HTML: six 24 MP photos at 200 x 133", "photos_24.html",
         Photos(folder, "photo_24_", 6, " width=200 height=133")},
        {"HTML: a 12 MP photo at its own size", "photo_12_own.html",
         Photos(folder, "photo_12_", 1, "")},
        {"example text", "sample_instructions.txt",
         Read(KOLT_ASSETS_DIR "/settings/sample_instructions.txt")},
        {"example HTML", "sample_instructions.html",
         Read(KOLT_ASSETS_DIR "/settings/sample_instructions.html")},
        {"word processor's HTML export", "export.html",
         Read(KOLT_BENCH_UI_DATA_DIR "/word_processor_export.html")},
        {"HTML: 9,990 bold words in one paragraph", "bold.html",
         "<p>" + Repeat("<b>word</b> ", 9'990) + "</p>"},
        {"HTML: 1 MB paragraph", "paragraph.html",
         "<p>" + Repeat(words, 1024 * 1023 / words.size())},
        {"text: 100 kB in one line", "line_100k.txt", Repeat(words, 100 * 1024 / words.size())},
        {"text: 1 MB in one line", "line_1m.txt", Repeat(words, 1024 * 1023 / words.size())},
        {"text: 1 MB in 1,999 lines", "lines_1m.txt",
         Repeat(Repeat(words, 1024 * 1023 / 1999 / words.size()) + "\n", 1999)},
        {"text: 1,999 short lines", "short_lines.txt", Repeat(words + "\n", 1999)},
        // Within the scan's bounds (one line), yet Qt's layout takes seconds over it.
        {"text: a letter with 300,000 accents", "accents.txt", "a" + Repeat("\u0301", 300'000)},
        {"text: 1 MB of Thai, no spaces", "thai.txt",
         Repeat("\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22", 1024 * 1023 / 21)},
        {"text: 1 MB of eight scripts", "scripts.txt",
         Repeat("a\u05d0\u0627\u0e01\u4e00\u0915\u0bae\u10d0 ", 1024 * 1023 / 22)},
        {"scan refuses: 1 MB of nested tables", "tables.html",
         Repeat("<table><tr><td>", 1024 * 1024 / 15)},
        {"scan refuses: 2,001 lines", "lines.txt", Repeat("x\n", 2001)},
    };
}

// The process's resident memory in MB.
long Resident_Mb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong() / 1024;
    return -1;
}

double Elapsed_Ms(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// The processor time of the processes this one started that have ended (a check's included,
// once it ended: the program waits for it).
double Children_Processor_Ms() {
    rusage used{};
    getrusage(RUSAGE_CHILDREN, &used);
    return static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e3;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A busy loop on every core, for as long as the object lives.
class Busy_Cores {
  public:
    explicit Busy_Cores(bool on) {
        const unsigned cores = on ? std::max(1u, std::thread::hardware_concurrency()) : 0;
        for (unsigned i = 0; i < cores; ++i) {
            const pid_t pid = fork();
            if (pid == 0)
                for (;;) __asm__ volatile("" ::: "memory");
            if (pid > 0) children_.push_back(pid);
        }
    }
    ~Busy_Cores() {
        for (const pid_t pid : children_) kill(pid, SIGKILL);
        for (const pid_t pid : children_) waitpid(pid, nullptr, 0);
    }

  private:
    std::vector<pid_t> children_;
};

// Notes when the watched widget was painted.
class Paint_Watch final : public QObject {
  public:
    bool painted = false;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

class Bench {
  public:
    Bench(const std::filesystem::path& folder)
        : program_(folder, Program_Config{}, std::make_unique<Null_Marker_Port>()) {
        program_.Start(Screen_Id::Instruction);
        view_ = program_.View();
        if (!QTest::qWaitForWindowExposed(view_)) std::fprintf(stderr, "the window never showed\n");
        name_ = view_->findChild<QLineEdit*>(File_Name_Box);
        load_ = view_->findChild<QPushButton*>(Load_File_Button);
        box_ = view_->findChild<QTextEdit*>(Instruction_Box);
        box_->viewport()->installEventFilter(&watch_);
        check_.Set_View(view_);
        // An alert is closed as soon as it shows; the time it showed is kept.
        QObject::connect(&alert_poll_, &QTimer::timeout, [this] {
            if (QWidget* alert = QApplication::activeModalWidget()) {
                if (!alert_ms_) alert_ms_ = Elapsed_Ms(clock_);
                alert->close();
            }
        });
        alert_poll_.start(1);
    }

    // Milliseconds from the click to the first paint of the text, or to the alert; whether it
    // was an alert.
    std::pair<double, bool> Load(const char* name, bool reset = true) {
        if (reset) {
            Load_Unmeasured("reset.txt");  // the box shows another text, which it lays out anew
            QTest::qWait(200);
        }
        Type_Name(name);
        watch_.painted = false;
        alert_ms_ = 0;
        clock_.start();
        QTest::mouseClick(load_, Qt::LeftButton);
        // The screen repaints while the check runs: only a paint after the text was put in
        // counts.
        watch_.painted = false;
        while (!alert_ms_ && !watch_.painted)
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        QApplication::processEvents();  // the paint itself
        return {alert_ms_ ? alert_ms_ : Elapsed_Ms(clock_), alert_ms_ != 0};
    }

    // Milliseconds on the clock, and of the check process's processor time.
    std::pair<double, double> Check_Alone(const std::string& text, bool rich) {
        const double before = Children_Processor_Ms();
        QElapsedTimer clock;
        clock.start();
        (void)check_.Try(text, rich);
        return {Elapsed_Ms(clock), Children_Processor_Ms() - before};
    }

  private:
    // As the researcher types it: the screen takes what was typed, not what was set.
    void Type_Name(const char* name) {
        name_->setText(name);
        emit name_->textEdited(name_->text());
    }

    void Load_Unmeasured(const char* name) {
        Type_Name(name);
        QTest::mouseClick(load_, Qt::LeftButton);
        QApplication::processEvents();
    }

    Program program_;
    Screen_View* view_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPushButton* load_ = nullptr;
    QTextEdit* box_ = nullptr;
    Paint_Watch watch_;
    Qt_Layout_Check check_;
    QTimer alert_poll_;
    QElapsedTimer clock_;
    double alert_ms_ = 0;
};

bool Is_Html(const std::string& name) {
    return name.ends_with(".html");
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto check = Run_As_Check(argc, argv)) return *check;
    QApplication application(argc, argv);
    bool load = false;
    bool memory = false;
    int repeat = 0;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--load") load = true;
        if (argument == "--memory") memory = true;
        if (argument == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        if (argument == "--only" && i + 1 < argc) only = argv[++i];
    }
    QTemporaryDir folder;
    const std::filesystem::path path(folder.path().toStdString());
    if (!Write_Photo(path / "photo_12_0.jpg", 4000, 3000) ||
        !Write_Photo(path / "photo_24_0.jpg", 6000, 4000))
        return 1;
    for (int i = 1; i < 6; ++i)
        for (const char* name : {"photo_12_", "photo_24_"})
            std::filesystem::copy_file(path / (name + std::string("0.jpg")),
                                       path / (name + std::to_string(i) + ".jpg"));
    const auto cases = Cases(path);
    for (const Case& c : cases) {
        QFile file(QString::fromStdString((path / c.name).string()));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(c.text.data(), static_cast<qint64>(c.text.size())) !=
                static_cast<qint64>(c.text.size()))
            return 1;
    }
    QFile reset(QString::fromStdString((path / "reset.txt").string()));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("Another text.") < 0) return 1;
    reset.close();

    Bench bench(path);
    if (memory) {
        const int loads = repeat > 0 ? repeat : 8;
        std::printf("Resident memory after each load, MB (before the first: %ld)\n", Resident_Mb());
        for (int i = 0; i < loads; ++i) {
            const char* name = i % 2 == 0 ? "photo_12_own.html" : "sample_instructions.html";
            const auto [ms, alerted] = bench.Load(name, false);
            QTest::qWait(500);
            std::printf("%2d %-26s %6ld MB  %5.0f ms%s\n", i + 1, name, Resident_Mb(), ms,
                        alerted ? "  (alert)" : "");
            std::fflush(stdout);
        }
        return 0;
    }
    if (repeat == 0) repeat = 5;
    const Busy_Cores busy(load);
    std::printf("From Load File to the text or the alert (%s; %d loads each), ms\n",
                load ? "a busy loop on every core" : "quiet", repeat);
    std::printf("%-42s %9s %9s %9s %9s %9s  %s\n", "file", "median", "largest", "check med",
                "check max", "check cpu", "answer");
    for (const Case& c : cases) {
        if (std::string(c.what).find(only) == std::string::npos) continue;
        std::vector<double> loads, checks, processor;
        int alerts = 0;
        for (int i = 0; i < repeat; ++i) {
            const auto [ms, alerted] = bench.Load(c.name);
            loads.push_back(ms);
            alerts += alerted ? 1 : 0;
            const auto [trial_ms, trial_processor_ms] = bench.Check_Alone(c.text, Is_Html(c.name));
            checks.push_back(trial_ms);
            processor.push_back(trial_processor_ms);
        }
        std::printf("%-42s %9.0f %9.0f %9.0f %9.0f %9.0f  %d of %d alerts\n", c.what, Median(loads),
                    *std::max_element(loads.begin(), loads.end()), Median(checks),
                    *std::max_element(checks.begin(), checks.end()), Median(processor), alerts,
                    repeat);
        std::fflush(stdout);
    }
    return 0;
}
