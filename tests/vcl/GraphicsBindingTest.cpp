// The binding unit Graphics: what it declares, in order and by kind; script
// tables drawing on real bitmaps (read back pixel by pixel), BMP and ICO
// files written and read by scripts, and the limits on what a script asks for.
#include <map>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "script/BindingTables.h"
#include "script/RecordingAdapter.h"
#include "support/TestEnvironment.h"
#include "vcl/Graphics.h"
#include "vcl/RAI2BindGraphics.h"

namespace {

using scripttest::FixtureLines;

// One character per pixel: '.' white, '#' black, r g b red, lime, blue,
// '?' anything else.
char PixelChar(platform::TColor c)
{
    switch (c) {
    case platform::clWhite: return '.';
    case platform::clBlack: return '#';
    case platform::clRed: return 'r';
    case platform::clLime: return 'g';
    case platform::clBlue: return 'b';
    default: return '?';
    }
}

// Row(Canvas, Y, X1, X2): the pixels X1 .. X2 - 1 of row Y.
void Row(Variant& result, TArgs& args)
{
    vcl::TCanvas& canvas = bind::ObjectRef<vcl::TCanvas>(args, 0);
    const int y = bind::ArgInt(args, 1);
    std::string row;
    for (int x = bind::ArgInt(args, 2); x < bind::ArgInt(args, 3); ++x)
        row += PixelChar(canvas.Pixel(x, y));
    result = Variant(row);
}

// Count(Canvas, Color, Left, Top, Right, Bottom): pixels of that colour.
void Count(Variant& result, TArgs& args)
{
    vcl::TCanvas& canvas = bind::ObjectRef<vcl::TCanvas>(args, 0);
    int n = 0;
    for (int y = bind::ArgInt(args, 3); y < bind::ArgInt(args, 5); ++y)
        for (int x = bind::ArgInt(args, 2); x < bind::ArgInt(args, 4); ++x)
            n += canvas.Pixel(x, y) == bind::ArgInt(args, 1);
    result = Variant(n);
}

TRAI2Adapter& GraphicsHost()
{
    static TRAI2Adapter host;
    if (host.FunList.Count() == 0) {
        scripttest::DeclareScriptLayerUnits(host);
        RegisterGraphicsBindings(host);
        host.DeclareFunction("", "Row", Row, 4, {varEmpty, varEmpty, varEmpty, varEmpty}, varEmpty);
        host.DeclareFunction("", "Count", Count, 6, {varEmpty, varEmpty, varEmpty, varEmpty, varEmpty, varEmpty},
                             varEmpty);
    }
    return host;
}

// Runs Source in a fresh program in the current folder; its error or "".
std::string RunIn(const std::string& source)
{
    scripttest::TCorpusProgram f(nullptr, &GraphicsHost());
    scripttest::SetStatementBudget(f, 1000000);
    return scripttest::RunCase(f, source).second;
}

TEST(GraphicsBindings, EveryDeclarationInItsOrderAndByKind)
{
    const std::vector<std::string> expected = FixtureLines("graphics-order.txt");
    ASSERT_EQ(expected.size(), 252u) << "missing order fixture graphics-order.txt";
    scripttest::TRecordingAdapter recorder;
    RegisterGraphicsBindings(recorder);
    EXPECT_EQ(recorder.Tally,
              (std::map<std::string, int>{{"class", 9}, {"constant", 62}, {"getter", 133}, {"setter", 48}}));
    std::vector<std::string> seen;
    for (const std::string& s : recorder.Seen)
        seen.push_back("Graphics " + s);
    EXPECT_EQ(seen, expected);
}

TEST(GraphicsBindings, DrawingTable) { scripttest::RunBindingTable("bind-graphics.txt", GraphicsHost()); }
TEST(GraphicsBindings, PicturesTable) { scripttest::RunBindingTable("bind-pictures.txt", GraphicsHost()); }

// Bitmaps of each pixel format a script writes are PC bitmaps to file(1)
// with that many bits per pixel where BMP has them, and read back equal.
TEST(GraphicsBindings, ScriptWrittenBitmapsArePcBitmapsAndReloadEqual)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const struct {
        const char* Format;
        const char* Bits;  // what file(1) reports
        const char* ReadBack;
    } cases[] = {
        {"pf1bit", "21 x 9 x 1,", "1"},    {"pf4bit", "21 x 9 x 4,", "2"},   {"pf8bit", "21 x 9 x 8,", "3"},
        {"pf24bit", "21 x 9 x 24,", "6"}, {"pf32bit", "21 x 9 x 24,", "6"}, {"pfDevice", "21 x 9 x 24,", "6"},
    };
    for (const auto& c : cases) {
        const std::string format = c.Format;
        const std::string error = RunIn(
            "var B, R: TBitmap; C: TCanvas;\nbegin\n  B := TBitmap.Create;\n  B.Width := 21;\n  B.Height := 9;\n"
            "  B.PixelFormat := " + format + ";\n  C := B.Canvas;\n  C.Brush.Color := 0;\n"
            "  C.FillRect(Rect(2, 1, 9, 5));\n  C.Pen.Color := $0000FF;\n  C.MoveTo(0, 8);\n  C.LineTo(21, 0);\n"
            "  B.SaveToFile('" + format + ".bmp');\n  R := TBitmap.Create;\n  R.LoadFromFile('" + format + ".bmp');\n"
            "  Print(R.PixelFormat);\n  Print(R.Width * 100 + R.Height);\n  R.Free;\n  B.Free;\nend;");
        EXPECT_EQ(error, "") << format;
        EXPECT_EQ(scripttest::Printed(), std::string(c.ReadBack) + "\n2109\n") << format;

        QProcess file;
        file.start("file", {"-b", QString::fromStdString(format + ".bmp")});
        ASSERT_TRUE(file.waitForFinished(kvtest::kWaitCap)) << "file(1) is missing: install the package file";
        const std::string kind = file.readAllStandardOutput().toStdString();
        EXPECT_NE(kind.find("PC bitmap"), std::string::npos) << format << ": " << kind;
        EXPECT_NE(kind.find(c.Bits), std::string::npos) << format << ": " << kind;

        // Saved again after the reload, the file holds the same pixels.
        RunIn("var B: TBitmap; begin B := TBitmap.Create; B.LoadFromFile('" + format +
              ".bmp'); B.SaveToFile('again.bmp'); B.Free; end;");
        const QImage first(QString::fromStdString(format + ".bmp"));
        const QImage again("again.bmp");
        ASSERT_FALSE(first.isNull()) << format;
        EXPECT_EQ(first.convertToFormat(QImage::Format_RGB32), again.convertToFormat(QImage::Format_RGB32))
            << format;
        // The red line survived in every format that holds red (black in one bit).
        const QRgb mid = first.pixel(10, 4);
        EXPECT_EQ(format == "pf1bit" ? qRgb(0, 0, 0) : qRgb(255, 0, 0), mid | 0xFF000000u) << format;
        EXPECT_EQ(qRgb(0, 0, 0), first.pixel(3, 2) | 0xFF000000u) << format;
    }
    QDir::setCurrent(home);
}

// An icon read through a picture keeps its pixels, transparency included,
// when the script writes it out again.
TEST(GraphicsBindings, IconsRoundTripThroughScripts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage source(16, 16, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    for (int i = 0; i < 16; ++i) {
        source.setPixel(i, i, qRgba(200, 30, 40, 255));
        source.setPixel(15 - i, i, qRgba(10, 20, 250, 255));
    }
    ASSERT_TRUE(source.save(dir.filePath("in.ico"), "ico"));
    const QString home = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const std::string error =
        RunIn("var P: TPicture; I: TIcon; S: TMemoryStream; F: TFileStream;\nbegin\n  P := TPicture.Create;\n"
              "  P.LoadFromFile('in.ico');\n  Print(P.Graphic.ClassName);\n  Print(P.Width * 100 + P.Height);\n"
              "  S := TMemoryStream.Create;\n  P.Icon.SaveToStream(S);\n  S.Position := 0;\n  I := TIcon.Create;\n"
              "  I.LoadFromStream(S);\n  S.Free;\n  P.Free;\n  F := TFileStream.Create('out.ico', $FF00);\n"
              "  I.SaveToStream(F);\n  F.Free;\n  Print(I.Transparent);\n  I.Free;\nend;");
    EXPECT_EQ(error, "");
    EXPECT_EQ(scripttest::Printed(), "TIcon\n1616\nTrue\n");
    const QImage out("out.ico", "ico");
    ASSERT_FALSE(out.isNull());
    EXPECT_EQ(out.convertToFormat(QImage::Format_ARGB32), source);
    QDir::setCurrent(home);
}

} // namespace

namespace {

// Hostile files: a bitmap header claiming 100,000 x 100,000 pixels, a size
// field past the data, and an icon directory claiming a huge image, are
// refused with an error and leave the graphic as it was.
TEST(GraphicsBindings, HostilePictureFilesAreRefused)
{
    QByteArray huge("BM", 2);
    const auto le32 = [](QByteArray& b, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    le32(huge, 14 + 40 + 16);  // file size
    le32(huge, 0);
    le32(huge, 14 + 40);  // pixel data offset
    le32(huge, 40);
    le32(huge, 100000);
    le32(huge, 100000);
    huge.append("\x01\x00\x18\x00", 4);  // planes, 24 bits
    for (int i = 0; i < 6; ++i)
        le32(huge, 0);
    huge.append(QByteArray(16, '\0'));
    QByteArray truncated = huge;
    truncated[2] = char(0xFF);  // the size claims more than there is
    truncated[3] = char(0xFF);

    const struct {
        const char* Name;
        QByteArray Data;
        const char* Error;
    } cases[] = {
        {"huge", huge, "EInvalidGraphicOperation: Image size 100000 x 100000 is too large\n"},
        {"truncated", truncated, "EReadError: Stream read error\n"},
        {"empty", QByteArray(), "EReadError: Stream read error\n"},
    };
    for (const auto& c : cases) {
        rtl::TMemoryStream s;
        if (!c.Data.isEmpty())
            s.WriteBuffer(c.Data.constData(), c.Data.size());
        s.SetPosition(0);
        vcl::TBitmap b;
        b.SetSize(3, 2);
        std::string error;
        try {
            b.LoadFromStream(s);
        } catch (const rtl::Exception& e) {
            error = e.ClassName() + ": " + e.Message + "\n";
        }
        EXPECT_EQ(error, c.Error) << c.Name;
        EXPECT_EQ(b.Width() * 10 + b.Height(), 32) << c.Name;
    }
}

} // namespace

namespace {

// All pictures together hold at most MaxLivePixels: with the room taken
// (by a share alone, so nothing big is made) a bitmap and an icon are
// refused and keep what they had; once it is given back they grow again.
TEST(GraphicsBindings, PicturesShareOneBoundedPixelBudget)
{
    vcl::TBitmap bitmap;
    bitmap.SetSize(4, 4);
    const int64_t before = vcl::TPixelShare::InUse();
    {
        vcl::TPixelShare taken;
        taken.Hold(1, vcl::MaxLivePixels - before);
        EXPECT_THROW(bitmap.SetSize(8, 8), vcl::EInvalidGraphicOperation);
        EXPECT_EQ(bitmap.Width() * 10 + bitmap.Height(), 44);
        vcl::TIcon icon;
        QImage small(2, 2, QImage::Format_ARGB32);
        small.fill(Qt::red);
        EXPECT_THROW(icon.SetImage(small), vcl::EInvalidGraphicOperation);
        EXPECT_TRUE(icon.Empty());
        bitmap.SetSize(2, 2);  // shrinking always fits
        EXPECT_THROW(taken.Hold(1, vcl::MaxLivePixels), vcl::EInvalidGraphicOperation);
    }
    bitmap.SetSize(8, 8);
    EXPECT_EQ(bitmap.Width(), 8);
    EXPECT_EQ(vcl::TPixelShare::InUse(), before - 16 + 64);
}

} // namespace
