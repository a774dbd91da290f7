// Bookmarks: the outline tree and its destinations.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "pdftest.h"

using namespace pdftest;
using pdf::qdrPDF;

namespace {
// Titles of an outline list, children in brackets.
QString tree(const QJsonArray& items) {
    QStringList out;
    for (const QJsonValue& v : items) {
        const QJsonObject o = v.toObject();
        QString t = o.value(QStringLiteral("title")).toString();
        const QJsonArray kids = o.value(QStringLiteral("kids")).toArray();
        if (!kids.isEmpty()) t += QLatin1Char('[') + tree(kids) + QLatin1Char(']');
        out << t;
    }
    return out.join(QLatin1Char(','));
}
} // namespace

TEST_F(PdfTest, BookmarksBecomeAnOutlineTree) {
    beginPlain();
    w->PDFUseOutlines(true);
    ASSERT_TRUE(w->PDFSetBookmark(QStringLiteral("A"), 0, 5));
    ASSERT_TRUE(w->PDFSetBookmark(QStringLiteral("B (x)"), 0, 100));
    ASSERT_TRUE(w->PDFEndPage() && w->PDFNewPage());
    ASSERT_TRUE(w->PDFSetBookmark(QStringLiteral("C"), 1, 200));
    ASSERT_TRUE(w->PDFSetBookmark(QStringLiteral("C1"), 2, 210));
    ASSERT_TRUE(w->PDFSetBookmark(QStringLiteral("C2"), 2, 220));
    ASSERT_TRUE(w->PDFTextOut(QByteArray("x"), 10, 300));
    ASSERT_TRUE(w->PDFSetBookmark(QStringLiteral("D"), 0)); // at the current position: 310
    // Levels that do not follow are refused and add nothing.
    EXPECT_FALSE(w->PDFSetBookmark(QStringLiteral("bad"), 2));
    EXPECT_FALSE(w->PDFSetBookmark(QStringLiteral("bad"), -1));
    EXPECT_EQ(w->outlines().size(), 6u);
    endAndCheck();

    const QJsonObject json = QJsonDocument::fromJson(pdfcheck::qpdfJson(file)).object();
    const QJsonArray outlines = json.value(QStringLiteral("outlines")).toArray();
    EXPECT_EQ(tree(outlines), QStringLiteral("A,B (x)[C[C1,C2]],D"));

    const QByteArray f = readAll(file);
    // Objects: 1 info, 2-5 streams, 6-7 fonts, 8 pages, 9 resources, 10-11 page objects,
    // 12-17 items A, B, C, C1, C2, D, 18 root, 19 catalog.
    for (const char* part : {"12 0 obj\r\n<</Title (A)\r\n/Parent 18 0 R\r\n/Next 13 0 R\r\n/Dest [10 0 R /XYZ 0 836.89 null]\r\n/Count 0>>",
                             "13 0 obj\r\n<</Title (B \\(x\\))\r\n/Parent 18 0 R\r\n/Prev 12 0 R\r\n/Next 17 0 R\r\n/First 14 0 R\r\n/Last 14 0 R\r\n",
                             "14 0 obj\r\n<</Title (C)\r\n/Parent 13 0 R\r\n/First 15 0 R\r\n/Last 16 0 R\r\n/Dest [11 0 R",
                             "16 0 obj\r\n<</Title (C2)\r\n/Parent 14 0 R\r\n/Prev 15 0 R\r\n",
                             "17 0 obj\r\n<</Title (D)\r\n/Parent 18 0 R\r\n/Prev 13 0 R\r\n/Dest [11 0 R /XYZ 0 531.89 null]",
                             "18 0 obj\r\n<</Type /Outlines /First 12 0 R\r\n/Last 17 0 R>>",
                             "/Outlines 18 0 R\r\n/PageMode /UseOutlines"})
        EXPECT_TRUE(f.contains(part)) << part;
}

// The root's last entry is the last bookmark of the top level, also when a
// nested one comes after it.
TEST_F(PdfTest, TheRootEndsAtItsLastTopLevelBookmark) {
    begin();
    w->PDFUseOutlines(true);
    ASSERT_TRUE(w->PDFSetBookmark(QStringLiteral("A"), 0, 5));
    ASSERT_TRUE(w->PDFSetBookmark(QStringLiteral("B"), 0, 50));
    ASSERT_TRUE(w->PDFSetBookmark(QStringLiteral("B1"), 1, 60));
    endAndCheck();
    const QJsonObject json = QJsonDocument::fromJson(pdfcheck::qpdfJson(file)).object();
    EXPECT_EQ(tree(json.value(QStringLiteral("outlines")).toArray()), QStringLiteral("A,B[B1]"));
    // Items A, B, B1 are objects 9 to 11, the root 12.
    const QByteArray f = readAll(file);
    EXPECT_TRUE(f.contains("10 0 obj\r\n<</Title (B)\r\n/Parent 12 0 R\r\n/Prev 9 0 R\r\n/First 11 0 R\r\n/Last 11 0 R\r\n"));
    EXPECT_TRUE(f.contains("<</Type /Outlines /First 9 0 R\r\n/Last 10 0 R>>"));
}

TEST_F(PdfTest, OneBookmarkIsBothEndsOfTheRoot) {
    begin();
    w->PDFUseOutlines(true);
    ASSERT_TRUE(w->PDFSetBookmark(QStringLiteral("Only"), 0, 5));
    endAndCheck();
    const QByteArray f = readAll(file);
    EXPECT_TRUE(f.contains("9 0 obj\r\n<</Title (Only)\r\n/Parent 10 0 R\r\n/Dest [8 0 R /XYZ 0 837.00 null]\r\n/Count 0>>"));
    EXPECT_TRUE(f.contains("<</Type /Outlines /First 9 0 R\r\n/Last 9 0 R>>"));
}
