// File-type icons by extension from the desktop's icon theme: the index
// depends on the extension alone, a name without one gets the folder, and
// the small and large lists show the same images at 16 and 32 pixels.
#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "utils/SysImageList.h"

namespace {

TEST(SysImageList, IconIndexDependsOnTheExtensionOnly)
{
    const int txt = GetFileIconIndex("notes.txt");
    EXPECT_EQ(GetFileIconIndex("/no/such/folder/Other.TXT"), txt);
    EXPECT_EQ(GetFileIconIndex("C:\\Downloads\\readme.txt"), txt);
    EXPECT_NE(GetFileIconIndex("picture.png"), txt);
    EXPECT_EQ(GetFileIconIndex("picture.png"), GetFileIconIndex("other.PNG"));

    // No extension: the folder; an unknown type: any file (index 0).
    const int folder = GetFileIconIndex("");
    EXPECT_EQ(GetFileIconIndex("Makefile"), folder);
    EXPECT_EQ(GetFileIconIndex("/tmp/a.dir/name"), folder);
    EXPECT_NE(folder, 0);
    EXPECT_EQ(GetFileIconIndex("data.zzqqx"), 0);

    TShFileInfo info;
    GetShellFileInfo("letter.txt", info);
    EXPECT_EQ(info.IconIndex, txt);
    EXPECT_FALSE(info.TypeName.empty());
}

TEST(SysImageList, SmallAndLargeListsShowTheSameImages)
{
    const int txt = GetFileIconIndex("notes.txt");
    TSysImageList small, large;
    large.ImageType = itLarge;
    EXPECT_EQ(small.Count(), 0); // nothing until attached
    small.Loaded();
    large.Loaded();
    EXPECT_TRUE(small.ShareImages());
    EXPECT_EQ(small.Count(), large.Count());
    EXPECT_GT(small.Count(), txt);
    EXPECT_EQ(small.Width(), 16);
    EXPECT_EQ(large.Height(), 32);
    for (int i : {0, GetFileIconIndex(""), txt}) {
        const QPixmap s = small.Image(i), l = large.Image(i);
        ASSERT_FALSE(s.isNull()) << i;
        EXPECT_EQ(s.size(), QSize(16, 16)) << i;
        EXPECT_EQ(l.size(), QSize(32, 32)) << i;
        // The large image scaled down looks like the small one.
        const QImage a = s.toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage b = l.toImage().scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32);
        int opaqueA = 0, opaqueB = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                opaqueA += qAlpha(a.pixel(x, y)) > 128;
                opaqueB += qAlpha(b.pixel(x, y)) > 128;
            }
        EXPECT_GT(opaqueA, 0) << i;
        EXPECT_NEAR(opaqueA, opaqueB, 64) << i;
    }
    EXPECT_TRUE(small.Image(-1).isNull());
    EXPECT_TRUE(small.Image(small.Count()).isNull());
}

} // namespace
