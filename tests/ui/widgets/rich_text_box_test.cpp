// The instruction screen's rich-text box with what hostile or huge instruction files hold.
#include "ui/widgets/rich_text_box.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "screens/instruction_text_bounds.h"
#include "support/virtual_platform.h"
#include "ui/checks/check_process.h"
#include "ui/checks/qt_layout_check.h"
#include "ui/pictures/document_pictures.h"
#include "ui/pictures/picture_files.h"
#include "ui/pictures/pictures.h"
#include "ui/widgets/bounded_document.h"

namespace kolt {
namespace {

// Lays the box's text out and paints it, as showing it on the screen does.
void Lay_Out_And_Paint(Rich_Text_Box& box) {
    box.document()->documentLayout()->documentSize();
    QImage canvas(box.size(), QImage::Format_ARGB32);
    box.render(&canvas);
}

QByteArray Read_All(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Qt lays out a stretch without a place to break the line in a time that grows with the
// square of its length (a 1 MB line of one letter took minutes): a text with such a stretch is
// wrapped anywhere, ordinary text keeps its wrapping at words.
TEST(Rich_Text_Box, ATextWithAStretchTooLongToBreakIsWrappedAnywhere) {
    // A stretch runs from one place to break to the next, the blank after a word included.
    const std::string at_bound(Max_Unbroken_Stretch - 1, 'x');
    const std::string over(Max_Unbroken_Stretch, 'x');
    const std::string half(Max_Unbroken_Stretch / 2 + 1, 'x');
    std::string ideographs;
    for (int i = 0; i < 1000; ++i) ideographs += "\xE6\x8C\x89";  // a line may break between them
    const auto word = QTextOption::WrapAtWordBoundaryOrAnywhere;
    const auto anywhere = QTextOption::WrapAnywhere;
    const struct {
        const char* what;
        std::string text;
        bool rich;
        QTextOption::WrapMode wrap;
    } cases[] = {
        {"instructions", "Press d for similar\nand k for opposite words.", false, word},
        {"a stretch at the bound", at_bound + " " + at_bound, false, word},
        {"a stretch over it", "Press " + over + " now", false, anywhere},
        {"back to words", "Press d", false, word},
        {"over it across HTML tags", "<p>" + half + "<b>" + half + "</b></p>", true, anywhere},
        {"HTML tags between words", "<p>" + half + " <b>" + half + "</b></p>", true, word},
        {"text without blanks that breaks anywhere", ideographs, false, word},
        {"a long stretch", std::string(200'000, 'x'), false, anywhere},
    };
    Rich_Text_Box box;
    box.resize(600, 400);
    for (const auto& c : cases) {
        box.Show_Text(c.text, c.rich);
        Lay_Out_And_Paint(box);
        EXPECT_EQ(box.wordWrapMode(), c.wrap) << c.what;
        EXPECT_EQ(box.document()->defaultTextOption().wrapMode(), c.wrap) << c.what;
    }
}

// Showing the text the box shows already, as it was put in or as the researcher typed it,
// changes nothing: a large text would be laid out again at every event of the screen.
TEST(Rich_Text_Box, TheTextItShowsAlreadyIsLeftAsItIs) {
    Rich_Text_Box box;
    int changes = 0;
    QObject::connect(&box, &QTextEdit::textChanged, [&] { ++changes; });
    box.Show_Text("<p>Press <b>d</b></p>", true);
    EXPECT_EQ(box.toPlainText(), "Press d");
    const int shown = changes;
    box.Show_Text("<p>Press <b>d</b></p>", true);
    EXPECT_EQ(changes, shown);
    box.Show_Text("<p>Press <b>d</b></p>", false);  // the same text, now as plain text
    EXPECT_EQ(box.toPlainText(), "<p>Press <b>d</b></p>");
    box.insertPlainText("typed ");
    box.Typed(box.toPlainText().toStdString());
    const int typed = changes;
    box.Show_Text(box.toPlainText().toStdString(), false);
    EXPECT_EQ(changes, typed);
    EXPECT_EQ(box.toPlainText(), "typed <p>Press <b>d</b></p>");
}

// A text the box no longer shows leaves nothing behind: three texts with their pictures shown one
// after another leave one document, the last, and the first text's pictures are freed. (Kept, a
// text with a phone's photo at its own size took 46 MB a load.)
TEST(Rich_Text_Box, ATextReplacedLeavesNothingBehind) {
    Rich_Text_Box box;
    std::weak_ptr<const Shown_Pictures> first;
    for (int i = 0; i < 3; ++i) {
        auto pictures = std::make_shared<Shown_Pictures>();
        QPixmap photo(40, 30);
        photo.fill(Qt::blue);
        pictures->Add("photo.jpg", std::make_shared<const Shown_Picture>(
                                       Shown_Picture{photo.size(), std::move(photo)}));
        if (i == 0) first = pictures;
        box.Show_Text("<p>Text " + std::to_string(i) + "</p><img src=\"photo.jpg\">", true,
                      std::move(pictures));
        Lay_Out_And_Paint(box);
    }
    const QList<QTextDocument*> documents = box.findChildren<QTextDocument*>();
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents.front(), box.document());
    EXPECT_EQ(box.toPlainText().left(6), "Text 2");
    EXPECT_TRUE(first.expired());
}

std::string Repeat(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

// Counts the changes of a box's viewport width while the box holds a long text: each lays the
// text out again at the new width.
class Long_Text_Resizes final : public QObject {
  public:
    explicit Long_Text_Resizes(Rich_Text_Box& box) : box_(box) {
        box.viewport()->installEventFilter(this);
    }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Resize) return false;
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->size().width() != resize->oldSize().width() &&
            box_.document()->characterCount() > Surely_Scrolling_Characters)
            ++count;
        return false;
    }

  private:
    Rich_Text_Box& box_;
};

// A long text shown on the screen is laid out once, at the width it keeps, as in its check: a
// box that found only after the layout that the text needs the scroll bar laid it all out
// again, narrower. A short text leaves the box without a scroll bar.
TEST(Rich_Text_Box, ALongTextIsLaidOutAtTheWidthItKeeps) {
    Rich_Text_Box box;
    box.resize(657, 729);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const Long_Text_Resizes resizes(box);
    for (const bool rich : {false, true}) {
        box.Show_Text("Press d.", rich);
        Lay_Out_And_Paint(box);
        QCoreApplication::processEvents();
        EXPECT_FALSE(box.verticalScrollBar()->isVisible()) << rich;
        box.Show_Text(Repeat("Press d for words on the left. ", 1000), rich);
        Lay_Out_And_Paint(box);
        QCoreApplication::processEvents();
        EXPECT_TRUE(box.verticalScrollBar()->isVisible()) << rich;
    }
    EXPECT_EQ(resizes.count, 0);
}

// A table of two cells, each holding the same table one level less deep.
std::string Table_Tree(int levels) {
    if (levels == 0) return "x";
    const std::string inner = Table_Tree(levels - 1);
    return "<table border=1><tr><td>" + inner + "</td><td>" + inner + "</td></tr></table>";
}

// The files that the instruction screen's scan lets through at the edge of every bound: each
// comes through its layout check and the box lays it out and paints it. (Beyond the bounds Qt
// took from seconds to minutes, or overflowed its stack; how long these take is measured by the
// instruction text benchmark and from outside, not tested.)
TEST(Rich_Text_Box, TheLargestTextsLetThroughAreShown) {
    // One text at the edge of every bound at once.
    std::string everything = Table_Tree(Max_Table_Nesting);
    const auto measure = [&] { return Measure_Instruction_Text(everything, true); };
    everything += "<table><tr>" + Repeat("<td>c", Max_Table_Cells - measure().Table_Cells) +
                  "</table>" + Repeat("<div>", Max_Element_Nesting - 2) + "d";
    everything += Repeat("<p>x", Max_Text_Blocks - measure().Blocks);
    everything += Repeat("<b>x</b>", Max_Elements - measure().Elements);
    const struct {
        const char* what;
        std::string text;
        bool rich;
    } cases[] = {
        {"tables in every cell", Table_Tree(Max_Table_Nesting), true},
        {"cells in a row", "<table border=1><tr>" + Repeat("<td>ab", Max_Table_Cells), true},
        {"nested elements", Repeat("<div>", Max_Element_Nesting) + "x", true},
        {"inline elements", Repeat("<b>x</b> ", Max_Elements), true},
        {"headings", Repeat("<h1>Press d</h1>", Max_Text_Blocks - 1), true},
        {"every bound at once", everything, true},
        {"plain lines", Repeat(std::string(500, 'w') + " word\n", Max_Text_Blocks - 1), false},
    };
    Qt_Layout_Check check(Layout_Check_Ms * 20);  // its time is measured, not tested
    for (const auto& c : cases) {
        ASSERT_EQ(Instruction_Text_Refusal(c.text, c.rich, check), std::nullopt) << c.what;
        Rich_Text_Box box;
        box.resize(630, 700);
        box.Show_Text(c.text, c.rich);
        Lay_Out_And_Paint(box);
    }
}

int Table_Nesting(const QTextFrame* frame) {
    int deepest = 0;
    for (const QTextFrame* child : frame->childFrames())
        deepest = std::max(deepest, Table_Nesting(child));
    return deepest + (qobject_cast<const QTextTable*>(frame) ? 1 : 0);
}

// The instruction screen's scan decides before Qt reads the text: it must never count fewer
// levels of tables than Qt builds, whatever hides a tag from one or the other.
TEST(Rich_Text_Box, QtNeverNestsTablesDeeperThanTheScanCounts) {
    const std::string cell = "<table><tr><td>a";
    const char* between[] = {
        "</table>",
        "<style></table></style>",
        "<title></table></title>",
        "<script></table></script>",
        "<!-- </table> -->",
        "<!---></table>-->",
        "<!--x--!></table>-->",
        "<!></table>",
        "<p title='</table>'>",
        "<p title=</table>>",
        "<a href=x</table>",
        "</ table>",
        "</TABLE>",
        "</table foo>",
        "</tablex>",
        "<![CDATA[</table>]]>",
        "<?x </table> ?>",
        "<pre></table></pre>",
        "</td></td></tr>",
        "</td></tr></table></td>",
        "<td>",
        "<tr>",
        "<th>",
        "<caption>",
        "<tbody>",
        "<p title=\"",
    };
    for (const char* middle : between) {
        for (const std::string& text :
             {cell + cell + middle + cell, std::string(middle) + cell + cell,
              cell + middle + middle + cell + cell}) {
            QTextDocument document;
            document.setHtml(QString::fromStdString(text));
            EXPECT_LE(Table_Nesting(document.rootFrame()),
                      Measure_Instruction_Text(text, true).Table_Nesting)
                << text;
        }
    }
}

QString Local(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// A picture of one colour, written by Qt's own writer (a JPEG progressive, as a camera's export).
void Write_Picture(const std::filesystem::path& path, QSize size, QColor colour) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QImageWriter writer(Local(path));
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(picture)) << path;
}

std::string Little_Endian16(int value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// A GIF of one colour (Qt writes none): its LZW codes of 2-bit pixels, each a run one pixel
// longer than the one before, keep a picture of 25 megapixels within a few kilobytes.
void Write_Gif(const std::filesystem::path& path, QSize size, QColor colour) {
    // Its table of colours: the colour, then black.
    std::string colours(6, '\0');
    colours[0] = static_cast<char>(colour.red());
    colours[1] = static_cast<char>(colour.green());
    colours[2] = static_cast<char>(colour.blue());
    std::string gif = "GIF89a" + Little_Endian16(size.width()) + Little_Endian16(size.height()) +
                      std::string("\x80\x00\x00", 3) + colours;
    gif += "," + Little_Endian16(0) + Little_Endian16(0) + Little_Endian16(size.width()) +
           Little_Endian16(size.height()) + std::string(1, '\0');
    std::string data;
    std::uint32_t held = 0;
    int count = 0;
    int bits = 3;
    const auto put = [&](std::uint32_t code) {
        held |= code << count;
        count += bits;
        while (count >= 8) {
            data += static_cast<char>(held & 0xFF);
            held >>= 8;
            count -= 8;
        }
    };
    // Code 4 clears the table of runs, 5 ends; code 4 + n stands for a run of n (n > 1).
    std::int64_t left = static_cast<std::int64_t>(size.width()) * size.height();
    std::uint32_t next = 6;
    std::int64_t longest = 1;
    put(4);
    while (left > 0) {
        const std::int64_t run = std::min(longest, left);
        put(run == 1 ? 0 : static_cast<std::uint32_t>(4 + run));
        left -= run;
        if (left == 0) break;
        if (next == 4095) {
            put(4);
            bits = 3;
            next = 6;
            longest = 1;
            continue;
        }
        if (next == (1u << bits)) ++bits;
        ++next;
        ++longest;
    }
    put(5);
    if (count > 0) data += static_cast<char>(held & 0xFF);
    gif += '\x02';
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::string block = data.substr(at, 255);
        gif += static_cast<char>(block.size()) + block;
    }
    std::ofstream(path, std::ios::binary) << gif + std::string(1, '\0') + ";";
}

// The box's viewport painted on a canvas of `ratio` device pixels a pixel.
QImage Painted(Rich_Text_Box& box, qreal ratio = 1) {
    box.document()->documentLayout()->documentSize();
    QImage canvas(box.viewport()->size() * ratio, QImage::Format_RGB32);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::white);
    box.viewport()->render(&canvas);
    return canvas;
}

// The pictures a check's answer carries to the box.
std::shared_ptr<const Shown_Pictures> Pictures_Of(const Layout_Check_Result& result) {
    return std::dynamic_pointer_cast<const Shown_Pictures>(result.Pictures);
}

// Each picture a text names is decoded once, in its check, at the size the box draws it (never
// larger than its own), and the box shows the image the check handed back: the box shows it
// with the file gone, so the program decoded no picture file. A picture that cannot be shown
// has the text refused, naming that picture and what to do.
TEST(Rich_Text_Box, PicturesAreShownAsTheirCheckDecodedThemOrNamed) {
    test::Temp_Folder_Files folder;
    const std::filesystem::path dir = folder.Folder();
    Write_Picture(dir / "photo.jpg", {4000, 3000}, Qt::blue);
    Write_Picture(dir / "small.png", {200, 100}, Qt::blue);
    // A phone's photo, and the largest pictures the budget takes at their own size (46, 95 and
    // 124 MB of pixels), each handed back in thousands of pieces under a short text.
    Write_Picture(dir / "phone.jpg", {4032, 3024}, Qt::blue);
    Write_Gif(dir / "large.gif", {5000, 5000}, Qt::blue);
    Write_Picture(dir / "large.png", {5700, 5700}, Qt::blue);
    QImage wide(6000, 6000, QImage::Format_Mono);  // 144 MB shown at its own size
    wide.fill(0);
    ASSERT_TRUE(wide.save(Local(dir / "wide.png")));
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.png");
    std::filesystem::copy_file(dir / "small.png", dir / "huge.png");
    std::filesystem::resize_file(dir / "huge.png", Max_Picture_File_Bytes + 1);
    std::ofstream(dir / "text.png") << "Press d";
    const QByteArray small = Read_All(dir / "small.png");
    std::ofstream(dir / "cut.png", std::ios::binary) << small.left(small.size() - 20).toStdString();
    const QByteArray photo = Read_All(dir / "photo.jpg");
    std::ofstream(dir / "cut.jpg", std::ios::binary) << photo.left(photo.size() / 2).toStdString();
    std::ofstream(dir / "motion.jpg", std::ios::binary) << test::Motion_Photo(photo.toStdString());
    Write_Picture(dir / "photo.bmp", {800, 600}, Qt::blue);
    std::ofstream(dir / "cut.bmp", std::ios::binary)
        << test::Cut(Read_All(dir / "photo.bmp").toStdString(), 0.6);
    const std::string gif =
        test::Gif({800, 600}, {800, 600}, 2, std::string("\0\0\xff", 3) + std::string(9, '\0'),
                  [](int, int) { return 0; });
    std::ofstream(dir / "photo.gif", std::ios::binary) << gif;
    std::ofstream(dir / "cut.gif", std::ios::binary) << test::Cut(gif, 0.6);
    std::ofstream(dir / "no_trailer.gif", std::ios::binary) << gif.substr(0, gif.size() - 1);
    std::ofstream(dir / "top_down.bmp", std::ios::binary)
        << test::Top_Down_Bmp(Read_All(dir / "photo.bmp").toStdString());
    ASSERT_TRUE(test::Line_Drawing(400, 300).save(Local(dir / "drawing.png")));
    // Longer than any picture handed back may be on a side, within every other bound (16 MB).
    QImage strip(40000, 100, QImage::Format_RGB32);
    strip.fill(Qt::blue);
    ASSERT_TRUE(strip.save(Local(dir / "strip.png")));
    // A phone's 50-megapixel photo, of one grey, and a 48-megapixel interlaced PNG (its header
    // alone), which its decoder decodes whole.
    std::ofstream(dir / "phone50.jpg", std::ios::binary) << test::Flat_Jpeg(8160, 6120, false);
    std::ofstream(dir / "phone48.png", std::ios::binary) << test::Png_Header(8064, 6048, true);
    const std::string data = "data:image/png;base64," + small.toBase64().toStdString();
    const std::string cannot_read = "cannot be read: it is missing, no regular file, or larger";
    const struct {
        const char* what;
        std::string source;
        std::string size;               // as the HTML gives it
        QSize decoded;                  // shown: the image handed back
        std::string reason;             // refused: how the reason begins
        QRgb colour = qRgb(0, 0, 255);  // shown: its corners'
        int grey = 0;                   // shown: the fewest pixels of grey it holds
    } cases[] = {
        {"a 12-megapixel progressive JPEG at a width",
         (dir / "photo.jpg").string(),
         " width=400",
         {400, 300},
         ""},
        {"the same at a height", (dir / "photo.jpg").string(), " height=150", {200, 150}, ""},
        {"a PNG at its own size", (dir / "small.png").string(), "", {200, 100}, ""},
        {"a PNG stretched", (dir / "small.png").string(), " width=400 height=400", {200, 100}, ""},
        {"a phone's photo at its own size", (dir / "phone.jpg").string(), "", {4032, 3024}, ""},
        {"a 5000 x 5000 GIF at its own size", (dir / "large.gif").string(), "", {5000, 5000}, ""},
        {"a 5700 x 5700 PNG at its own size", (dir / "large.png").string(), "", {5700, 5700}, ""},
        {"a data: address", data, "", {200, 100}, ""},
        {"beyond the budget at its own size",
         (dir / "wide.png").string(),
         "",
         {},
         "would take 138 MB as the box shows it, more than is left of the 128 MB"},
        {"a missing file", (dir / "missing.png").string(), "", {}, cannot_read},
        {"a device", "/dev/zero", "", {}, cannot_read},
        {"a device by its address", "file:///dev/urandom", "", {}, cannot_read},
        {"a pipe", (dir / "pipe").string(), "", {}, cannot_read},
        {"a folder", (dir / "folder.png").string(), "", {}, cannot_read},
        {"a file past the bound", (dir / "huge.png").string(), "", {}, cannot_read},
        {"no picture", (dir / "text.png").string(), "", {}, "holds no picture KOLT can read"},
        {"a PNG cut short", (dir / "cut.png").string(), "", {}, "could not be decoded"},
        {"a JPEG cut short", (dir / "cut.jpg").string(), " width=400", {}, "could not be decoded"},
        {"a motion photo", (dir / "motion.jpg").string(), " width=400", {400, 300}, ""},
        {"a BMP", (dir / "photo.bmp").string(), " width=400", {400, 300}, ""},
        {"a BMP cut short", (dir / "cut.bmp").string(), " width=400", {}, "could not be decoded"},
        {"a GIF", (dir / "photo.gif").string(), " width=400", {400, 300}, ""},
        {"a GIF cut short", (dir / "cut.gif").string(), " width=400", {}, "could not be decoded"},
        {"a GIF without its trailer",
         (dir / "no_trailer.gif").string(),
         " width=400",
         {400, 300},
         ""},
        {"a BMP stored top down", (dir / "top_down.bmp").string(), " width=400", {400, 300}, ""},
        {"a 1-bit line drawing at a width",
         (dir / "drawing.png").string(),
         " width=100",
         {100, 75},
         "",
         qRgb(255, 255, 255),
         1000},  // its lines, some 1,400 pixels, each a quarter black
        {"a picture 40000 pixels wide at its own size",
         (dir / "strip.png").string(),
         "",
         {},
         "would be wider or taller than 32,768 pixels as the box shows it"},
        {"the same at a width",
         (dir / "strip.png").string(),
         " width=400 height=10",
         {400, 10},
         ""},
        {"a width of more digits than any size holds",
         (dir / "small.png").string(),
         " width=100888888888888888888888888888888888888888888",
         {200, 100},
         ""},
        {"a 50-megapixel baseline JPEG at a width",
         (dir / "phone50.jpg").string(),
         " width=400",
         {400, 300},
         "",
         qRgb(128, 128, 128)},
        {"a 48-megapixel PNG at a width",
         (dir / "phone48.png").string(),
         " width=400",
         {},
         "takes more memory to decode than a picture may"},
    };
    Qt_Layout_Check check(Layout_Check_Ms * 20);  // its time is measured, not tested
    for (const auto& c : cases) {
        const std::string html = "<p><img src=\"" + c.source + "\"" + c.size + "></p><p>After";
        const Layout_Check_Result result = check.Try(html, true);
        if (!c.reason.empty()) {
            EXPECT_EQ(result.Outcome, Layout_Check_Outcome::Picture_Refused) << c.what;
            EXPECT_EQ(result.Picture, c.source) << c.what;
            EXPECT_TRUE(result.Reason.starts_with(c.reason)) << c.what << ": " << result.Reason;
            continue;
        }
        ASSERT_EQ(result.Outcome, Layout_Check_Outcome::Fits) << c.what << ": " << result.Reason;
        const std::filesystem::path file(c.source);
        const bool on_disk = c.source.front() == '/';
        if (on_disk) std::filesystem::rename(file, dir / "gone");
        const int decodings = Decodings();
        Rich_Text_Box box;
        box.resize(600, 600);
        box.Show_Text(html, true, Pictures_Of(result));
        const QImage canvas = Painted(box);
        EXPECT_EQ(Decodings(), decodings) << c.what;
        if (on_disk) std::filesystem::rename(dir / "gone", file);
        const Shown_Picture* shown =
            static_cast<Bounded_Document*>(box.document())->Shown(QString::fromStdString(c.source));
        ASSERT_NE(shown, nullptr) << c.what;
        EXPECT_EQ(shown->Pixels.size(), c.decoded) << c.what;
        EXPECT_GE(test::Grey_Pixels(shown->Pixels.toImage()), c.grey) << c.what;
        const QPoint corner = box.document()
                                  ->documentLayout()
                                  ->blockBoundingRect(box.document()->begin())
                                  .topLeft()
                                  .toPoint();
        EXPECT_TRUE(test::Near(canvas.pixel(corner + QPoint(2, 2)), c.colour)) << c.what;
        // Its far corner, or the box's when it is larger than the box.
        const QSize seen = c.decoded.boundedTo(canvas.size() - QSize(corner.x(), corner.y()));
        EXPECT_TRUE(test::Near(canvas.pixel(corner + QPoint(seen.width() - 3, seen.height() - 3)),
                               c.colour))
            << c.what;
    }
}

// A picture takes the place Qt's own handler gives it, so the participant sees what the text
// showed before its pictures were decoded in its check: at its own size, at the width or the
// height the HTML gives it (the other in proportion), or at both.
TEST(Rich_Text_Box, PicturesTakeThePlacesQtGivesThem) {
    test::Temp_Folder_Files folder;
    const std::filesystem::path dir = folder.Folder();
    Write_Picture(dir / "b.png", {120, 80}, Qt::blue);
    Write_Picture(dir / "wide.png", {900, 60}, Qt::darkBlue);
    std::string html = "<p>Press d</p>";
    for (const char* size : {"", " width=60", " height=40", " width=300 height=50"})
        html += "<p>x<img src=\"" + (dir / "b.png").string() + "\"" + size + ">y</p>";
    html += "<p><img src=\"" + (dir / "wide.png").string() + "\"> beyond the box</p>";
    QTextEdit qt_own;
    qt_own.resize(600, 500);
    qt_own.setHtml(QString::fromStdString(html));
    const Layout_Check_Result tried = Qt_Layout_Check(Layout_Check_Ms * 20).Try(html, true);
    ASSERT_EQ(tried.Outcome, Layout_Check_Outcome::Fits);
    Rich_Text_Box box;
    box.resize(600, 500);
    box.Show_Text(html, true, Pictures_Of(tried));
    for (QWidget* shown : {static_cast<QWidget*>(&qt_own), static_cast<QWidget*>(&box)}) {
        shown->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    }
    qt_own.document()->documentLayout()->documentSize();
    QImage expected(qt_own.viewport()->size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    qt_own.viewport()->render(&expected);
    EXPECT_EQ(Painted(box), expected);
}

// On a screen of two device pixels a pixel, Qt's own handler showed "a@2x.png" for "a.png"
// where one lay beside it: a file no check had decoded, so the box showed nothing. And the
// file is shown as it was at its last check.
TEST(Rich_Text_Box, TheFileATextNamesIsTheFileShown) {
    test::Temp_Folder_Files folder;
    const std::filesystem::path dir = folder.Folder();
    Write_Picture(dir / "a.png", {40, 40}, Qt::blue);
    Write_Picture(dir / "a@2x.png", {80, 80}, Qt::red);
    const std::string html = "<p><img src=\"" + (dir / "a.png").string() + "\"></p>";
    Layout_Check_Result tried = Qt_Layout_Check(Layout_Check_Ms * 20).Try(html, true);
    ASSERT_EQ(tried.Outcome, Layout_Check_Outcome::Fits);
    Rich_Text_Box box;
    box.resize(300, 200);
    box.Show_Text(html, true, Pictures_Of(tried));
    const QImage canvas = Painted(box, 2);
    const QPoint corner = box.document()
                              ->documentLayout()
                              ->blockBoundingRect(box.document()->begin())
                              .topLeft()
                              .toPoint();
    for (const QPoint in : {QPoint(2, 2), QPoint(37, 37)})
        EXPECT_EQ(canvas.pixel((corner + in) * 2), QColor(Qt::blue).rgb()) << in.x();
    // The same text checked again after its picture changed shows the picture as it is now.
    Write_Picture(dir / "a.png", {40, 40}, Qt::green);
    tried = Qt_Layout_Check(Layout_Check_Ms * 20).Try(html, true);
    ASSERT_EQ(tried.Outcome, Layout_Check_Outcome::Fits);
    box.Show_Text(html, true, Pictures_Of(tried));
    EXPECT_EQ(Painted(box).pixel(corner + QPoint(2, 2)), QColor(Qt::green).rgb());
}

// A text may name one picture in many ways (a query, "./", doubled separators, its address):
// its file is read once and decoded once, at the largest size the text draws it, and every
// name shows that one image. The pictures of a text together stay within one budget.
TEST(Instruction_Pictures, EachFileIsDecodedOnceAndAllWithinTheBudget) {
    test::Temp_Folder_Files folder;
    const std::filesystem::path dir = folder.Folder();
    Write_Picture(dir / "a.png", {100, 100}, Qt::blue);
    Write_Picture(dir / "b.png", {100, 100}, Qt::blue);
    std::filesystem::create_directory(dir / "sub");
    const QString a = Local(dir / "a.png");
    const QString names[] = {a,
                             a + "?K",
                             Local(dir) + "/./a.png",
                             Local(dir) + "//a.png",
                             Local(dir) + "/sub/../a.png",
                             QUrl::fromLocalFile(a).toString()};
    Instruction_Pictures pictures(80 * 50 * 4 + 10 * 10 * 4 - 1);
    for (const QString& name : names) EXPECT_EQ(pictures.Natural_Size(name), QSize(100, 100));
    pictures.Drawn_At(names[1], {80, 20});
    pictures.Drawn_At(names[2], {50, 50});
    pictures.Drawn_At(Local(dir / "b.png"), {10, 10});
    ASSERT_EQ(pictures.Pictures().size(), 2u);
    EXPECT_EQ(pictures.Pictures()[0].Names.size(), std::size(names));
    const Picture_Decoding first = pictures.Decode(pictures.Pictures()[0]);
    EXPECT_FALSE(first.Refused);
    EXPECT_EQ(first.Image.size(), QSize(80, 50));
    EXPECT_EQ(pictures.Spent(), 80u * 50 * 4);
    const Picture_Decoding second = pictures.Decode(pictures.Pictures()[1]);
    EXPECT_EQ(second.Refused, Picture_Refusal::Over_Budget);
    EXPECT_EQ(second.Shown_Bytes, 10u * 10 * 4);

    // Through a check, in a box, every name shows the one image.
    std::string html;
    for (const QString& name : names) html += "<img src=\"" + name.toStdString() + "\">";
    const Layout_Check_Result tried = Qt_Layout_Check(Layout_Check_Ms * 20).Try(html, true);
    ASSERT_EQ(tried.Outcome, Layout_Check_Outcome::Fits);
    Rich_Text_Box box;
    box.Show_Text(html, true, Pictures_Of(tried));
    std::set<qint64> shared;
    for (const QString& name : names)
        if (const Shown_Picture* shown =
                static_cast<Bounded_Document*>(box.document())->Shown(name))
            shared.insert(shown->Pixels.cacheKey());
    EXPECT_EQ(shared.size(), 1u);
}

// Each picture may take its own time, and all of them together a time of their own: past that,
// the text is refused for its pictures together, naming none of them (the one the time ran out
// on took no longer than the others), and saying how many and how long. (Here the time of all
// of them is 1 ms, less than any of them takes to decode.)
TEST(Rich_Text_Box, PicturesTogetherTooSlowNameNoneOfThem) {
    test::Temp_Folder_Files folder;
    const std::filesystem::path dir = folder.Folder();
    std::string html = "<p>Look at the pictures.</p>";
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        Write_Picture(dir / name, {4000, 3000}, Qt::blue);
        html += "<p><img src=\"" + (dir / name).string() + "\" width=400></p>";
    }
    const Layout_Check_Result slow =
        Qt_Layout_Check(Layout_Check_Ms * 20, Layout_Check_Bytes, 1).Try(html, true);
    EXPECT_EQ(slow.Outcome, Layout_Check_Outcome::Pictures_Too_Slow) << slow.Reason;
    EXPECT_EQ(slow.Picture, "");
    EXPECT_EQ(slow.Pictures_Named, 3);
    EXPECT_EQ(slow.Pictures_Limit_Ms, 1);
    EXPECT_EQ(slow.Pictures, nullptr);
    const Layout_Check_Result in_time = Qt_Layout_Check(Layout_Check_Ms * 20).Try(html, true);
    EXPECT_EQ(in_time.Outcome, Layout_Check_Outcome::Fits) << in_time.Reason;
}

// The check hands a text's pictures back only once every one of them came through: a text
// refused for its second picture has its first one's pixels never sent, so the program never
// holds them.
TEST(Rich_Text_Box, ARefusedTextsPicturesAreNeverHandedOver) {
    test::Temp_Folder_Files folder;
    const std::filesystem::path dir = folder.Folder();
    Write_Picture(dir / "first.png", {200, 100}, Qt::blue);
    const std::string html = "<p><img src=\"" + (dir / "first.png").string() +
                             "\"></p><p><img src=\"" + (dir / "second.png").string() + "\"></p>";
    const auto said = [&] {
        QByteArray all;
        Run_Check(Layout_Check_Flag,
                  {QString::number(Layout_Check_Bytes + Instruction_Pictures_Bytes +
                                   Layout_Check_Decoder_Bytes),
                   "60000", "1", "657", "729", QGuiApplication::font().toString(), "1", "60000",
                   QString::number(Picture_Check_Ms)},
                  QByteArray::fromStdString(html), 60'000, std::uint64_t{1} << 30,
                  [&](Check_Process& check) {
                      all += check.Run().Said;
                      check.Run().Said.clear();
                  });
        return all;
    };
    const QByteArray refused = said();  // the second picture is missing
    EXPECT_TRUE(refused.contains("refused ")) << refused.left(200).toStdString();
    EXPECT_FALSE(refused.contains("image ")) << refused.left(200).toStdString();
    EXPECT_FALSE(refused.contains("pixels "));
    Write_Picture(dir / "second.png", {200, 100}, Qt::blue);
    const QByteArray shown = said();
    EXPECT_FALSE(shown.contains("refused "));
    EXPECT_EQ(shown.count("\nimage "), 2);
    EXPECT_TRUE(shown.endsWith("done\n"));
}

}  // namespace
}  // namespace kolt
