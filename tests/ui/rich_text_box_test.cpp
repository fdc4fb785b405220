// The instruction screen's rich-text box with what hostile or huge instruction files hold.
#include "ui/rich_text_box.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <set>

#include "sequence/instruction_text_bounds.h"
#include "support/virtual_platform.h"
#include "ui/bounded_document.h"
#include "ui/document_pictures.h"
#include "ui/pictures.h"
#include "ui/qt_layout_trial.h"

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

// A picture that the text or a screen names comes only from a regular file within the bound: a
// device, a pipe or a folder would give bytes without end or block, and a huge file fills the
// memory.
TEST(Rich_Text_Box, PicturesComeOnlyFromRegularFilesWithinTheBound) {
    test::Temp_Folder_Files folder;
    const std::filesystem::path dir = folder.Folder();
    const std::filesystem::path picture =
        std::string(KOLT_ASSETS_DIR) + "/pictures/start_emblem.png";
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.png");
    // A picture that reads well, with more bytes after it than the bound allows.
    std::filesystem::copy_file(picture, dir / "huge.png");
    std::filesystem::resize_file(dir / "huge.png", Max_Picture_Bytes + 1);
    const auto local = [](const std::filesystem::path& path) {
        return QString::fromStdString(path.string());
    };
    const struct {
        QString source;
        bool shows;
    } cases[] = {
        {local(picture), true},
        {QUrl::fromLocalFile(local(picture)).toString(), true},
        {"data:image/png;base64," + Read_All(picture).toBase64(), true},
        {"/dev/zero", false},
        {"file:///dev/zero", false},
        {"/dev/urandom", false},
        {local(dir / "pipe"), false},
        {local(dir / "folder.png"), false},
        {local(dir / "huge.png"), false},
    };
    QString html = "<p>";
    for (const auto& c : cases) html += "<img src=\"" + c.source + "\">";
    html += "</p>";

    Accept_Picture(Picture_Digest(Read_All(picture)));  // as the text's trial layout would
    Rich_Text_Box box;
    box.resize(600, 400);
    box.Show_Text(html.toStdString(), true);
    Lay_Out_And_Paint(box);
    // A picture that is not read shows nothing: a transparent dot.
    const QSize picture_size = QImage(local(picture)).size();
    ASSERT_GT(picture_size.width(), 1);
    for (const auto& c : cases) {
        const QPixmap shown = qvariant_cast<QPixmap>(
            box.document()->resource(QTextDocument::ImageResource, QUrl(c.source)));
        EXPECT_EQ(shown.size(), c.shows ? picture_size : QSize(1, 1)) << c.source.toStdString();
    }
    // The screens' own pictures (stimuli, picture buttons) are read by the same rule.
    for (const auto& c : cases) {
        if (c.source.contains(':')) continue;
        EXPECT_EQ(Bounded_Picture(c.source).size(), c.shows ? picture_size : QSize(0, 0))
            << c.source.toStdString();
    }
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

std::string Repeat(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

// A table of two cells, each holding the same table one level less deep.
std::string Table_Tree(int levels) {
    if (levels == 0) return "x";
    const std::string inner = Table_Tree(levels - 1);
    return "<table border=1><tr><td>" + inner + "</td><td>" + inner + "</td></tr></table>";
}

// The files that the instruction screen's scan lets through at the edge of every bound: each
// comes through its trial layout and the box lays it out and paints it. (Beyond the bounds Qt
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
    Qt_Layout_Trial trial(Layout_Trial_Ms * 20);  // its time is measured, not tested
    for (const auto& c : cases) {
        ASSERT_EQ(Instruction_Text_Refusal(c.text, c.rich, trial), std::nullopt) << c.what;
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

// A picture named many ways is read and decoded once; pictures past the budget show nothing.
TEST(Document_Pictures, EachFileIsDecodedOnceAndAllWithinTheBudget) {
    test::Temp_Folder_Files folder;
    const std::filesystem::path dir = folder.Folder();
    const auto save = [&](const char* name, int side) {
        QImage picture(side, side, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(QString::fromStdString((dir / name).string())));
    };
    save("a.png", 100);  // 40,000 bytes decoded
    save("b.png", 100);
    save("c.png", 100);
    std::filesystem::create_directory(dir / "sub");
    const QString a = QString::fromStdString((dir / "a.png").string());
    const QString folder_path = QString::fromStdString(dir.string());
    const QString spellings[] = {a, folder_path + "/./a.png", folder_path + "//a.png",
                                 folder_path + "/sub/../a.png"};
    Document_Pictures pictures(true, 100'000);
    for (const QString& name : spellings) {
        EXPECT_EQ(pictures.File(name).size(), QSize(100, 100)) << name.toStdString();
        EXPECT_EQ(pictures.File(name).cacheKey(), pictures.File(a).cacheKey());
    }
    EXPECT_EQ(pictures.Files_Decoded(), 1);
    EXPECT_EQ(pictures.Spent(), 40'000u);
    EXPECT_FALSE(pictures.File(folder_path + "/b.png").isNull());
    EXPECT_TRUE(pictures.File(folder_path + "/c.png").isNull());  // over the budget
    EXPECT_TRUE(pictures.Bytes(Read_All(dir / "c.png")).isNull());
    EXPECT_EQ(pictures.Spent(), 80'000u);
    EXPECT_EQ(pictures.Files_Decoded(), 2);
}

// In a text, the names of one picture (with a query, "./", doubled separators) share one
// decoded picture.
TEST(Rich_Text_Box, OnePictureUnderManyNamesIsOnePicture) {
    const QString picture = QString(KOLT_ASSETS_DIR) + "/pictures/start_emblem.png";
    const QStringList names = {picture,
                               picture + "?K",
                               picture + "?L#x",
                               QString(picture).replace("/pictures/", "/pictures/./"),
                               QString(picture).replace("/pictures/", "//pictures//"),
                               QUrl::fromLocalFile(picture).toString()};
    QString html;
    for (const QString& name : names) html += "<img src=\"" + name + "\">";
    // As a trial layout of the text would have found it.
    Accept_Picture(Picture_Digest(Bounded_File_Bytes(picture, Max_Picture_Bytes)));
    Rich_Text_Box box;
    box.resize(600, 400);
    box.Show_Text(html.toStdString(), true);
    Lay_Out_And_Paint(box);
    std::set<qint64> shared;
    for (const QString& name : names) {
        const QPixmap shown = qvariant_cast<QPixmap>(
            box.document()->resource(QTextDocument::ImageResource, QUrl(name)));
        EXPECT_GT(shown.width(), 1) << name.toStdString();
        shared.insert(shown.cacheKey());
    }
    EXPECT_EQ(shared.size(), 1u);
}

}  // namespace
}  // namespace kolt
