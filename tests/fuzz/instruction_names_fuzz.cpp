// "Load File" on the instruction screen with an instruction text of any bytes, as the
// researcher's click reaches it, and what the text names resolved as the program resolves it:
// its pictures by data: address (in base 64 or percent-encoded) or by local path, its style
// sheets, the pictures Qt itself asks for. The text's check runs in this process the way its own
// process runs it (Run_Layout_Check: the text laid out in the check's box, the pictures' sizes
// noted, each picture decoded at its drawn size), and a text that came through is then shown, as
// the instruction box shows it, with the pictures the check decoded. The working folder holds a
// few files of each kind a name may reach (pictures, a style sheet, a link, a folder, a pipe, an
// empty file, text that is no picture), so that local names find something.
//
// Bounded so that each input is fast: a picture larger than a megapixel at its own size, or drawn
// larger than that, is refused here before its decoding (the pictures target decodes large ones).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "model/experiment.h"
#include "platform/platform.h"
#include "screens/instruction_screen.h"
#include "support/virtual_platform.h"
#include "ui/pictures/document_pictures.h"
#include "ui/widgets/bounded_document.h"
#include "ui/widgets/rich_text_box.h"

namespace {

// The instruction box's size on a window of 1024 by 768, as the check takes it without a window.
constexpr int Box_Width = 657;
constexpr int Box_Height = 729;
constexpr std::int64_t Most_Fuzzed_Pixels = std::int64_t{1} << 20;

std::int64_t Area(QSize size) {
    return std::int64_t{size.width()} * size.height();
}

// The check's work, in this process: what Run_Layout_Check does between its limits.
class Check_Here final : public kolt::Layout_Check {
  public:
    kolt::Layout_Check_Result Try(const std::string& text, bool rich) override {
        using O = kolt::Layout_Check_Outcome;
        kolt::Rich_Text_Box box(nullptr, kolt::Document_Pictures_Mode::In_Check);
        box.resize(Box_Width, Box_Height);
        box.Show_Text(text, rich);
        box.document()->documentLayout()->documentSize();
        auto* document = static_cast<kolt::Bounded_Document*>(box.document());
        kolt::Instruction_Pictures& pictures = *document->Pictures_In_Check();
        document->Note_Drawn_Sizes(1.0);
        auto shown = std::make_shared<kolt::Shown_Pictures>();
        for (const kolt::Instruction_Pictures::Picture& picture : pictures.Pictures()) {
            const std::string name = picture.Names.front().toStdString();
            if (Area(picture.Natural) > Most_Fuzzed_Pixels ||
                Area(picture.Pixels) > Most_Fuzzed_Pixels)
                return {O::Picture_Refused, "is larger than the fuzz target decodes", name};
            kolt::Picture_Decoding decoding = pictures.Decode(picture);
            if (decoding.Refused) return {O::Picture_Refused, "cannot be shown", name};
            if (decoding.Image.isNull()) std::abort();  // shown, so decoded
            auto decoded = std::make_shared<const kolt::Shown_Picture>(kolt::Shown_Picture{
                picture.Natural, QPixmap::fromImage(std::move(decoding.Image))});
            for (const QString& each : picture.Names) shown->Add(each, decoded);
        }
        if (pictures.Spent() > kolt::Instruction_Pictures_Bytes) std::abort();
        return {O::Fits, {}, {}, 0, 0, std::move(shown)};
    }
};

struct Outside {
    kolt::test::Virtual_Platform fake;
    Check_Here check;
    kolt::Platform platform{fake.time,     fake.time,   fake.random, fake.time,
                            fake.port,     fake.alerts, fake.files,  fake.display,
                            fake.pictures, check,       fake.log};
};

void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A few files of every kind a name may reach, in the working folder.
void Write_Named_Files(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    QImage picture(8, 6, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 6; ++y) picture.setPixelColor(x, y, Qt::red);
    const QString at = QString::fromStdString(folder.string()) + "/";
    picture.save(at + "picture.png");
    QImage photo(16, 12, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    photo.save(at + "photo.jpg");
    QImage large(2000, 2000, QImage::Format_Mono);  // past the bound: refused undecoded
    large.fill(0);
    large.save(at + "large.png");
    fs::create_directory(folder / "sub");
    fs::copy_file(folder / "picture.png", folder / "sub" / "picture.png");
    fs::create_symlink("picture.png", folder / "link.png");
    fs::create_directory(folder / "folder.png");
    mkfifo((folder / "pipe.png").c_str(), 0600);
    Write(folder / "empty.png", "");
    Write(folder / "text.png", "Press d");
    std::ifstream in(folder / "picture.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Write(folder / "cut.png", png.substr(0, png.size() / 2));
    Write(folder / "style.css", "p { color: #336699 }\nimg { margin: 2px }\n");
}

void Load_And_Show(Outside& outside, const std::string& text);

Outside& The_Outside() {
    static Outside outside;
    return outside;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(*argc, *argv);
    Write_Named_Files(The_Outside().fake.files.Folder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Outside& outside = The_Outside();
    // A name without a folder lies in the working folder, as the instruction file does: the
    // folder of the named files, for each input alone (the fuzzer's own paths are its caller's).
    static const int caller_folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (caller_folder < 0 || chdir(outside.fake.files.Folder().c_str()) != 0) std::abort();
    Load_And_Show(outside, text);
    // What Qt left for the event loop (the deletions it deferred, its caches' clean-ups) runs
    // as the program's loop would run it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    if (fchdir(caller_folder) != 0) std::abort();
    return 0;
}

namespace {

void Load_And_Show(Outside& outside, const std::string& text) {
    outside.fake.files.Replace("instructions.html", text);
    outside.fake.alerts.shown.clear();
    kolt::Experiment experiment(outside.platform, {});
    kolt::Instruction_Screen screen(experiment);
    screen.Load();
    screen.Edit_Text(kolt::Instruction_Controls::File_Name_Box, "instructions.html");
    screen.Click(kolt::Instruction_Controls::Load_File_Button);
    const kolt::Control& shown = screen[kolt::Instruction_Controls::Instruction_Box];
    if (shown.Text != text) return;  // refused, with an alert
    // Shown as the instruction box shows it: its style sheets read again, its pictures those
    // the check decoded.
    kolt::Rich_Text_Box box;
    box.resize(Box_Width, Box_Height);
    box.Show_Text(shown.Text, shown.Rich_Text,
                  std::dynamic_pointer_cast<const kolt::Shown_Pictures>(shown.Decoded_Pictures));
    box.document()->documentLayout()->documentSize();
    QImage canvas(320, 240, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    box.document()->drawContents(&painter, QRectF(canvas.rect()));
}

}  // namespace
